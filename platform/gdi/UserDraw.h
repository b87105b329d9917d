#pragma once
// Drawing helpers the window layer and the controls paint with: rectangles
// with brushes, 3-D edges, focus rectangles, frame controls and formatted
// text.

#include "platform/gdi/GdiTypes.h"

// A brush argument may also be a system colour index + 1, as the platform allows.
KN_EXPORT int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
KN_EXPORT int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
KN_EXPORT BOOL InvertRect(HDC dc, const RECT* rect);
// A dotted rectangle drawn with exclusive-or: drawing it twice restores the pixels.
KN_EXPORT BOOL DrawFocusRect(HDC dc, const RECT* rect);
KN_EXPORT BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);
KN_EXPORT BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);

// Formatted text in a rectangle; returns the height of the text drawn (or
// measured with DT_CALCRECT, which also sets the rectangle's right and bottom).
KN_EXPORT int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
inline int DrawText(HDC dc, LPCSTR text, int count, RECT* rect, UINT format) {
    return DrawTextA(dc, text, count, rect, format);
}
