#pragma once
// Pictures of the suite's libraries drawn into a device context.

#include "platform/base/Export.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/user/UserTypes.h"

// Draws the image buffer (24-bit red, green, blue pixels, or 8-bit palette
// indices shown with hPalette, or grey without one) into the rectangle.
// bStretch 1: the whole buffer scaled to the rectangle, (x, y) ignored;
// 0: the buffer at its own size from source pixel (x, y), cut at the
// rectangle. bClip 1: nothing is drawn outside the rectangle (the part
// the buffer leaves uncovered keeps what was there); 0: the same, and the
// uncovered part is filled with the window colour. TRUE when drawn.
KN_EXTERN_C BOOL zlShowImageBuf(HDC hdc, HBUF32 hBuf, const RECT* prc, int x, int y, HPALETTE hPalette,
                                BOOL bStretch, BOOL bClip);

// Draws bitmap resource nId of the module at (x, y) at its own size. TRUE
// when the bitmap was found and drawn.
KN_EXTERN_C BOOL zlShowResBmp(HDC hdc, HINSTANCE hInstance, UINT nId, int x, int y);
