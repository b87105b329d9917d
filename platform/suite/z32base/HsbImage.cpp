/*
 * Fills memory with a repeated value, copies rectangles between pixel buffers, paints the hue map
 * and builds palettes. Buffer pixels go through plain memory blocks that are completed first and
 * then handed to buf32MergeMem, which does the writing. The hue map gets its colours from
 * i32ColorspaceConvert, one line at a time. Both palette functions gather their entries in a
 * vector and end in MakePalette.
 */
#include "platform/suite/z32base/HsbImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/suite/z32base/Colorspace.h"

int mem32Fill(void* pDst, int nCount, const void* pValue, int nBytes) {
    if (!pDst || !pValue || nCount < 0 || nBytes < 1 || nBytes > 4)
        return 0;
    BYTE* out = static_cast<BYTE*>(pDst);
    for (int i = 0; i < nCount; ++i, out += nBytes)
        std::memcpy(out, pValue, nBytes);
    return 1;
}

int buf32MergeBuf(HBUF32 hSrc, int sx, int sy, int w, int h, HBUF32 hDst, int x, int y) {
    int sw = 0, sh = 0, sb = 0, dw = 0, dh = 0, db = 0;
    if (!hSrc || !hDst || w <= 0 || h <= 0 || !buf32GetWHU(hSrc, &sw, &sh, &sb) ||
        !buf32GetWHU(hDst, &dw, &dh, &db) || sb != db)
        return 0;
    // Keep the rectangle inside the source; the target drops what falls outside it.
    if (sx < 0) {
        // The target moves along with the clipped edge: sx = -3, w = 10, x = 5 becomes sx = 0, w =
        // 7, x = 8. sx is zeroed last because both adjustments need it.
        w += sx;
        x -= sx;
        sx = 0;
    }
    if (sy < 0) {
        h += sy;
        y -= sy;
        sy = 0;
    }
    w = std::min(w, sw - sx);
    h = std::min(h, sh - sy);
    // A rectangle wholly outside the source is a success with nothing to copy.
    if (w <= 0 || h <= 0)
        return 1;
    // The whole rectangle is read before any of it is written, so source and target may overlap in
    // one buffer.
    std::vector<BYTE> block(static_cast<size_t>(w) * h * sb);
    if (!buf32GetMem(hSrc, sx, sy, w, h, block.data()))
        return 0;
    return buf32MergeMem(hDst, x, y, block.data(), w, h);
}

int z32CreateHSBBarImage(HBUF32* phBuf, int nBytes, int nWidth, int nHeight) {
    if (!phBuf || nBytes != 3 || nWidth <= 0 || nHeight <= 0)
        return 0;
    HBUF32 target = *phBuf;
    int w = 0, h = 0, b = 0;
    // Only an exact match in size and depth is painted in place; otherwise *phBuf keeps its old
    // buffer until the new one is filled.
    const bool reuse = target && buf32GetWHU(target, &w, &h, &b) && w == nWidth && h == nHeight && b == 3;
    if (!reuse) {
        target = nullptr;
        if (!buf32Alloc(&target, 24, nWidth, nHeight, 0, nullptr))
            return 0;
    }
    // A square picture has its hue along x.
    const bool hueAlongX = nWidth >= nHeight;
    const int along = hueAlongX ? nWidth : nHeight;
    const int across = hueAlongX ? nHeight : nWidth;
    std::vector<int> hsb(static_cast<size_t>(along) * 3);
    std::vector<BYTE> line(static_cast<size_t>(along) * 3);
    std::vector<BYTE> picture(static_cast<size_t>(nWidth) * nHeight * 3);
    for (int j = 0; j < across; ++j) {
        // First half: saturation 0 -> 255 at brightness 255; second: brightness 255 -> 0.
        const int half = std::max(1, across / 2);
        int s, v;
        if (j < half) {
            // With 10 lines across, half is 5 and saturation runs 0, 51, 102, 153, 204; full
            // saturation comes with the first line of the second half.
            s = j * 255 / half;
            v = 255;
        } else {
            s = 255;
            // Counting one line less makes the last line black: for 10 lines rest is 4 and
            // brightness runs 255, 192, 128, 64, 0. The minimum of 1 prevents a division by zero
            // when there are two lines.
            const int rest = std::max(1, across - half - 1);
            v = 255 - (j - half) * 255 / rest;
        }
        for (int i = 0; i < along; ++i) {
            // i stays below along, so the hue stays below 360 and never wraps back to red at the
            // far end.
            hsb[3 * i] = i * 360 / along;
            hsb[3 * i + 1] = s;
            hsb[3 * i + 2] = v;
        }
        i32ColorspaceConvert(line.data(), hsb.data(), along, 3);
        for (int i = 0; i < along; ++i) {
            // The converted line becomes a row of the picture, or a column when the hue runs down
            // the height.
            const int px = hueAlongX ? i : j, py = hueAlongX ? j : i;
            std::memcpy(&picture[(static_cast<size_t>(py) * nWidth + px) * 3], &line[3 * i], 3);
        }
    }
    if (!buf32MergeMem(target, 0, 0, picture.data(), nWidth, nHeight)) {
        // Only a buffer allocated here is freed; a reused one still belongs to the caller.
        if (!reuse)
            buf32Free(target);
        return 0;
    }
    if (!reuse && *phBuf)
        buf32Free(*phBuf);
    *phBuf = target;
    return 1;
}

namespace {

HPALETTE MakePalette(const std::vector<PALETTEENTRY>& entries) {
    if (entries.empty() || entries.size() > 256)
        return nullptr;
    // LOGPALETTE already contains one entry, so the block has room for one more than is used.
    std::vector<BYTE> raw(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(raw.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(entries.size());
    std::copy(entries.begin(), entries.end(), log->palPalEntry);
    return CreatePalette(log);
}

} // namespace

HPALETTE disp32PalDuplicate(HPALETTE hPalette) {
    if (!hPalette)
        return nullptr;
    // With a null array the call only answers the number of entries.
    const UINT n = GetPaletteEntries(hPalette, 0, 0, nullptr);
    if (n == 0 || n > 256)
        return nullptr;
    std::vector<PALETTEENTRY> entries(n);
    if (GetPaletteEntries(hPalette, 0, n, entries.data()) != n)
        return nullptr;
    return MakePalette(entries);
}

HPALETTE disp32CreateColorPalette(int, int nKind, int nCount, int) {
    if (nKind != 3 || nCount < 1 || nCount > 256)
        return nullptr;
    std::vector<PALETTEENTRY> entries;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back(
                    {static_cast<BYTE>(r * 51), static_cast<BYTE>(g * 51), static_cast<BYTE>(b * 51), 0});
    // The cube gave 6 x 6 x 6 = 216 entries, so 40 greys complete the 256. Level 20 is 20 x 255 /
    // 39 = 130.
    for (int i = 0; i < 40; ++i) {
        const BYTE level = static_cast<BYTE>(i * 255 / 39);
        entries.push_back({level, level, level, 0});
    }
    // nCount is at most 256 here, so this can only shorten the list.
    entries.resize(nCount);
    return MakePalette(entries);
}
