// Showing pixel buffers in device contexts.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/Dib.h"
#include "platform/suite/z32base/DisplayDefer.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"

// The record behind the handle: disp32ShowInit allocates it, disp32ShowData reads it and
// disp32ShowEnd deletes it. The rectangle is a copy, so the caller's need not outlive the opening
// call.
struct D32SHOW_ {
    HDC hdc;
    int bits;
    RECT rect;
    bool queued; // waits in the display queue instead of being drawn
};

namespace {
constexpr int kModule = 19700;
constexpr int kFnShowInit = 20;
constexpr int kFnShowData = 21;

BOOL Bad(int fn) {
    c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 1, kModule, fn, 1);
    return FALSE;
}
} // namespace

// Whether the showing waits is settled once, here: a zero nFlag skips D32DeferShowing altogether,
// and the answer holds for every later disp32ShowData on the handle.
BOOL disp32ShowInit(HDISP32SHOW* phShow, HDC hdc, int nBits, const RECT* pRect, int, int, int nFlag) {
    // Cleared before the checks, so a refused call leaves a null handle and not an old one.
    if (phShow)
        *phShow = nullptr;
    if (!phShow || !hdc || !pRect || pRect->right <= pRect->left || pRect->bottom <= pRect->top ||
        (nBits != 8 && nBits != 24))
        return Bad(kFnShowInit);
    *phShow = new D32SHOW_{hdc, nBits, *pRect, nFlag != 0 && D32DeferShowing(hdc, *pRect)};
    return TRUE;
}

BOOL disp32ShowInitEx(HDISP32SHOW* phShow, HDC hdc, int nBits, const RECT* pRect, int nReserved1, int nReserved2,
                      int nFlag, int, int) {
    return disp32ShowInit(phShow, hdc, nBits, pRect, nReserved1, nReserved2, nFlag);
}

BOOL disp32ShowData(HDISP32SHOW hShow, const void* pBits, int x, int y, int nHeight, int nRowBytes) {
    if (!hShow || !pBits || x < 0 || y < 0 || nHeight <= 0)
        return Bad(kFnShowData);
    const int bpp = hShow->bits / 8;
    const int w = hShow->rect.right - hShow->rect.left;
    // The width is always the rectangle's, while fewer rows than its height may be shown.
    const int h = std::min<int>(nHeight, hShow->rect.bottom - hShow->rect.top);
    // A row must reach the last pixel shown: with x = 10, a width of 100 and 24 bits, at least 330
    // bytes.
    if (nRowBytes < (x + w) * bpp)
        return Bad(kFnShowData);
    // The pixels are dropped, not kept: serving the queued rectangle repaints the window, which
    // has to supply them again. The argument checks come first, so a bad call fails whether queued
    // or not.
    if (hShow->queued)
        return TRUE;
    // A top-down 24-bit DIB of the shown part, blue first, rows padded.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    // The stride rounds each row up to a multiple of 4, as a DIB requires: 5 pixels take 15 bytes
    // and are stored in 16.
    std::vector<BYTE> dib(stride * static_cast<size_t>(h));
    const BYTE* src0 = static_cast<const BYTE*>(pBits);
    for (int row = 0; row < h; ++row) {
        const BYTE* src = src0 + static_cast<size_t>(y + row) * static_cast<size_t>(nRowBytes) +
                          static_cast<size_t>(x) * static_cast<size_t>(bpp);
        BYTE* dst = dib.data() + static_cast<size_t>(row) * stride;
        if (bpp == 1)
            for (int col = 0; col < w; ++col)
                dst[3 * col] = dst[3 * col + 1] = dst[3 * col + 2] = src[col];
        else
            for (int col = 0; col < w; ++col) {
                // The buffer has red first and the DIB blue first, so the outer bytes change
                // places.
                dst[3 * col] = src[3 * col + 2];
                dst[3 * col + 1] = src[3 * col + 1];
                dst[3 * col + 2] = src[3 * col];
            }
    }
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = w;
    // A negative height marks the rows as top-down, matching the order they were copied in.
    bmi.bmiHeader.biHeight = -h;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    // The call answers the number of lines set, so 0 means that nothing was drawn.
    const int lines = ::SetDIBitsToDevice(hShow->hdc, hShow->rect.left, hShow->rect.top, static_cast<DWORD>(w),
                                          static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h), dib.data(), &bmi,
                                          DIB_RGB_COLORS);
    return lines > 0 ? TRUE : FALSE;
}

// A null handle is refused without an error being recorded, unlike in the other calls.
BOOL disp32ShowEnd(HDISP32SHOW hShow) {
    if (!hShow)
        return FALSE;
    delete hShow;
    return TRUE;
}
