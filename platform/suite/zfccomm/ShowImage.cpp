/*
 * Draws image buffers and bitmap resources into a device context. zlShowImageBuf has MakeDib copy
 * the buffer into a device-independent bitmap, then hands that to StretchDIBits, scaled or at its
 * own size. The copy is complete and the buffer unlocked before drawing starts. The clip region
 * set for the drawing is undone through SaveDC and RestoreDC.
 */
#include "platform/suite/zfccomm/ShowImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/user/User.h"

namespace {

// A bottom-up DIB of the buffer's pixels (blue, green, red, rows padded).
struct Dib {
    // Header and table lie in one block because GDI reads them together as a BITMAPINFO.
    std::vector<BYTE> info; // header and colour table
    std::vector<BYTE> bits;
};

// Fails on an empty buffer or a depth other than 1 or 3 bytes, leaving dib untouched.
bool MakeDib(HBUF32 buffer, HPALETTE palette, Dib* dib) {
    int w = 0, h = 0, bytes = 0;
    if (!buf32GetWHU(buffer, &w, &h, &bytes) || w <= 0 || h <= 0 || (bytes != 1 && bytes != 3))
        return false;
    BYTE* mem = nullptr;
    if (!buf32Lock(buffer, BUF32_LOCK_READ, reinterpret_cast<void**>(&mem)) || !mem) {
        buf32Unlock(buffer);
        return false;
    }
    const int colours = bytes == 1 ? 256 : 0;
    dib->info.assign(sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD), 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib->info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bytes * 8);
    header->biCompression = BI_RGB;
    header->biClrUsed = static_cast<DWORD>(colours);
    if (colours) {
        auto* table = reinterpret_cast<RGBQUAD*>(dib->info.data() + sizeof(BITMAPINFOHEADER));
        PALETTEENTRY entries[256] = {};
        const UINT n = palette ? GetPaletteEntries(palette, 0, 256, entries) : 0;
        for (int i = 0; i < 256; ++i) {
            if (palette) {
                // Indices past the end of the palette keep the zeros of the assign above and show
                // black.
                if (static_cast<UINT>(i) < n)
                    table[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
            } else {
                const BYTE v = static_cast<BYTE>(i);
                table[i] = {v, v, v, 0};
            }
        }
    }
    // DIB rows are padded to multiples of 4 bytes: 5 pixels of 3 bytes make 15, stored as 16.
    const size_t stride = (static_cast<size_t>(w) * bytes + 3) & ~size_t(3);
    dib->bits.assign(stride * h, 0);
    for (int row = 0; row < h; ++row) {
        const BYTE* src = mem + static_cast<size_t>(row) * w * bytes;
        // A positive biHeight means bottom-up rows, so the buffer's first row goes last.
        BYTE* dst = dib->bits.data() + stride * (h - 1 - row);
        if (bytes == 1) {
            std::memcpy(dst, src, w);
        } else {
            for (int x = 0; x < w; ++x) {
                // Red and blue change places, as a 24-bit DIB stores blue first.
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
    }
    buf32Unlock(buffer);
    return true;
}

} // namespace

BOOL zlShowImageBuf(HDC hdc, HBUF32 hBuf, const RECT* prc, int x, int y, HPALETTE hPalette, BOOL bStretch,
                    BOOL bClip) {
    if (!hdc || !hBuf || !prc)
        return FALSE;
    const int rw = prc->right - prc->left, rh = prc->bottom - prc->top;
    if (rw <= 0 || rh <= 0)
        return FALSE;
    Dib dib;
    if (!MakeDib(hBuf, hPalette, &dib))
        return FALSE;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.info.data());
    const int w = info->bmiHeader.biWidth, h = info->bmiHeader.biHeight;
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, prc->left, prc->top, prc->right, prc->bottom);
    if (bStretch) {
        StretchDIBits(hdc, prc->left, prc->top, rw, rh, 0, 0, w, h, dib.bits.data(), info, DIB_RGB_COLORS,
                      SRCCOPY);
    } else {
        // A start outside the buffer is moved to its edge. At x = w the width left is 0, so no
        // picture is drawn, though the background may still be filled.
        const int sx = std::clamp(x, 0, w), sy = std::clamp(y, 0, h);
        const int cw = std::min(rw, w - sx), ch = std::min(rh, h - sy);
        if (!bClip) {
            // The fill covers the whole rectangle and must come before the picture. A system
            // colour brush belongs to the system and is not deleted.
            HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
            RECT all = *prc;
            FillRect(hdc, &all, brush);
        }
        // The source y counts from the bottom of the DIB: with h = 100, sy = 10 and ch = 30 it is
        // 60, which is rows 10 to 39 from the top.
        if (cw > 0 && ch > 0)
            StretchDIBits(hdc, prc->left, prc->top, cw, ch, sx, h - sy - ch, cw, ch, dib.bits.data(), info,
                          DIB_RGB_COLORS, SRCCOPY);
    }
    RestoreDC(hdc, saved);
    return TRUE;
}

BOOL zlShowResBmp(HDC hdc, HINSTANCE hInstance, UINT nId, int x, int y) {
    if (!hdc)
        return FALSE;
    HBITMAP bitmap = LoadBitmapA(hInstance, MAKEINTRESOURCEA(nId));
    if (!bitmap)
        return FALSE;
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    HDC memory = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory context before it can be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return TRUE;
}
