#pragma once
// Everything of the base area in one include.
#include "platform/base/Types.h"
#include "platform/base/Macros.h"
#include "platform/base/Geometry.h"
#include "platform/base/Color.h"
#include "platform/base/Time.h"
#include "platform/base/Strings.h"
#include "platform/base/CRand.h"
