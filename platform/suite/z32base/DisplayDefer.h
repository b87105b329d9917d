#pragma once
// Between the display queue and the showing functions of this library.

#include "platform/base/Geometry.h"
#include "platform/base/Types.h"

// Queues the showing of rect (logical units of hdc) when hdc is a window's
// and that window defers its showings and is not repainting one now; false
// when the showing is to be drawn at once.
bool D32DeferShowing(HDC hdc, const RECT& rect);
