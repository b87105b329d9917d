#pragma once
// The media layer in one include: the interfaces programs use and the base
// classes filters are written with.

#include "platform/com/Com.h"
#include "platform/directshow/core/Streams.h"
