#pragma once
// The settings of the interactive drawing: a pen, the binary raster
// operation every drawing uses, and the sides of the node and control
// handles in client pixels. The first four fields are laid out as the
// platform's LOGPEN, so that a pen is made from the record itself.

#include <cstddef>

#include "platform/gdi/Gdi.h"

struct CLogDraw {
    UINT lopnStyle = PS_SOLID; // pen style of outlines and control lines
    POINT lopnWidth = {1, 1};  // pen width (x); the frame of a hollow handle is x wide and y high
    COLORREF lopnColor = 0xC0C0C0;
    INT nRop2 = R2_XORPEN;
    INT nNodeSize = 5; // side of a node handle, also its hit size
    INT nCtlSize = 5;  // side of a control handle, also its hit size

    LOGPEN* fnGetLogPen() { return reinterpret_cast<LOGPEN*>(this); }
    const LOGPEN* fnGetLogPen() const { return reinterpret_cast<const LOGPEN*>(this); }
    // R2_NOT, R2_XORPEN and R2_NOTXORPEN: a second drawing erases the first.
    bool fnIsSelfInverse() const { return nRop2 == R2_NOT || nRop2 == R2_XORPEN || nRop2 == R2_NOTXORPEN; }
};

static_assert(sizeof(CLogDraw) == 28, "CLogDraw is seven 32-bit fields");
static_assert(offsetof(CLogDraw, lopnStyle) == offsetof(LOGPEN, lopnStyle) &&
                  offsetof(CLogDraw, lopnWidth) == offsetof(LOGPEN, lopnWidth) &&
                  offsetof(CLogDraw, lopnColor) == offsetof(LOGPEN, lopnColor) &&
                  offsetof(CLogDraw, nRop2) == sizeof(LOGPEN),
              "CLogDraw begins with a LOGPEN");
