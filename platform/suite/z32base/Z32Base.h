#pragma once
// The buffer services in one include.

#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32base/Colorspace.h"
#include "platform/suite/z32base/HsbImage.h"
#include "platform/suite/z32base/Merge.h"
#include "platform/suite/z32base/Resample.h"
#include "platform/suite/z32base/Scale.h"
