/*
 * Paints the palette pages' pictures into image buffers and does the arithmetic for paging through
 * them and finding the cell under a point. The swatch and grey grids work out a hue, saturation
 * and brightness per cell, convert them to RGB, apply the colour filter and merge a solid block;
 * gradients are built row by row in one line buffer. A CLRGRIDLAYOUT is the state shared by the
 * paging functions: gfnSetGridLayout has to fill it before gfnNextGridPage advances it or
 * gfnHitTestCell reads it. gfnGetColorAt takes a colour back out of a finished picture.
 */
#include "colour/swatchbar/PaletteImages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/swatchbar/PaletteFile.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/suite/z32base/Colorspace.h"
#include "platform/suite/z32base/HsbImage.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/ColorFilter.h"

namespace {

void Record(int code, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, SWATCHBAR_MODULE, 1, place);
}

// The callers here give the hue in degrees and the other two parts on a scale of 0 to 255.
void HsbToRgb(int h, int s, int b, BYTE* rgb) {
    const int hsb[3] = {h, s, b};
    i32ColorspaceConvert(rgb, hsb, 1, 3);
}

void Filter(BYTE* rgb, int filter) {
    if (filter == 0)
        return;
    const COLORREF c = zlColorFilter(RGB(rgb[0], rgb[1], rgb[2]), filter, nullptr, FALSE);
    rgb[0] = GetRValue(c);
    rgb[1] = GetGValue(c);
    rgb[2] = GetBValue(c);
}

// Also turns away empty pictures, so the callers can divide w and h into cells. Both values count
// only after a true result.
bool Size24(HBUF32 image, int* w, int* h) {
    int bytes = 0;
    return image && buf32GetWHU(image, w, h, &bytes) && bytes == 3 && *w > 0 && *h > 0;
}

// One row of the hue bar: hues accumulated in single precision.
void MakeHueBar(HBUF32 image, int w, int h, BYTE* line) {
    // For 128 rows the step is about 2.8 degrees: row 0 has hue 0, row 64 hue 180 and row 127 hue
    // 356. The last row stays one step short of 359.
    const float step = 359.0f / static_cast<float>(h);
    float hue = 0.0f;
    for (int r = 0; r < h; ++r) {
        BYTE rgb[3];
        HsbToRgb(static_cast<int>(hue + 0.5f), 255, 255, rgb);
        mem32Fill(line, w, rgb, 3);
        buf32MergeMem(image, 0, r, line, w, 1);
        hue += step;
    }
}

void MakeSatBriField(HBUF32 image, int w, int h, int hue, int filter, BYTE* line) {
    // Saturation grows to the right from 0 and brightness falls downwards from 255, each stopping
    // one step before its end. With 128 columns the step is about 1.99 and the last column has
    // saturation 253.
    const float satStep = (255.0f - 0.0f) / static_cast<float>(w);
    const float briStep = (0.0f - 255.0f) / static_cast<float>(h);
    float bri = 255.0f;
    for (int r = 0; r < h; ++r) {
        float sat = 0.0f;
        for (int c = 0; c < w; ++c) {
            HsbToRgb(hue, static_cast<int>(sat + 0.5f), static_cast<int>(bri + 0.5f), line + 3 * c);
            Filter(line + 3 * c, filter);
            sat += satStep;
        }
        buf32MergeMem(image, 0, r, line, w, 1);
        bri += briStep;
    }
}

// The cell buffer is scratch space of exactly cw x ch pixels, allocated once by the grid function
// and overwritten for each cell before it is copied to (x, y).
bool FillCell(HBUF32 cell, HBUF32 image, int cw, int ch, int x, int y, const BYTE* rgb) {
    std::vector<BYTE> block(static_cast<size_t>(cw) * ch * 3);
    mem32Fill(block.data(), cw * ch, rgb, 3);
    return buf32MergeMem(cell, 0, 0, block.data(), cw, ch) && buf32MergeBuf(cell, 0, 0, cw, ch, image, x, y);
}

} // namespace

BOOL gfnMakeGradient(HBUF32 hImage, int nWidth, int nHeight, int nHue, int nFilter) {
    // The lock is the last condition tested, so a refused call holds none. From here on each way
    // out has to unlock the buffer, the failed allocation included.
    if (!hImage || nWidth <= 0 || nHeight <= 0 || !buf32Lock(hImage, BUF32_LOCK_READWRITE, nullptr))
        return FALSE;
    std::vector<BYTE> line;
    try {
        line.resize(static_cast<size_t>(nWidth) * 3);
    } catch (const std::bad_alloc&) {
        Record(1001, 21);
        buf32Unlock(hImage);
        return FALSE;
    }
    // A negative hue selects the hue bar, which is drawn without the filter; nFilter affects the
    // field alone.
    if (nHue < 0)
        MakeHueBar(hImage, nWidth, nHeight, line.data());
    else
        MakeSatBriField(hImage, nWidth, nHeight, nHue, nFilter, line.data());
    buf32Unlock(hImage);
    return TRUE;
}

// Works on a private copy and merges it back at the end, so a failed read leaves the picture as it
// was. The result replaces the colours, and a second call would filter colours already filtered. A
// picture without 3 bytes per pixel is written back unchanged.
BOOL gfnFilterImage(HBUF32 hImage, int nFilter) {
    int w = 0, h = 0, bytes = 0;
    if (!hImage || !buf32GetWHU(hImage, &w, &h, &bytes) || w <= 0 || h <= 0)
        return FALSE;
    std::vector<BYTE> copy;
    try {
        copy.resize(static_cast<size_t>(w) * h * bytes);
    } catch (const std::bad_alloc&) {
        Record(1001, 10);
        return FALSE;
    }
    if (!buf32GetMem(hImage, 0, 0, w, h, copy.data()))
        return FALSE;
    if (bytes == 3)
        for (size_t i = 0; i + 2 < copy.size(); i += 3)
            Filter(&copy[i], nFilter);
    return buf32MergeMem(hImage, 0, 0, copy.data(), w, h);
}

BOOL gfnMakeSwatchGrid(HBUF32 hImage, int nC, int nU, int nD, int nFilter, int nH, int nS, int nB,
                       int nHueStep, int nSatStep, int nBriStep) {
    int w = 0, h = 0;
    if (!Size24(hImage, &w, &h) || nC < 0 || nU < 0 || nD < 0)
        return FALSE;
    // Rounded down: a width of 100 with 7 columns gives cells of 14 pixels and leaves 2 pixels at
    // the right edge unpainted.
    const int cw = w / (nC + 1), ch = h / (nU + nD + 1);
    if (cw <= 0 || ch <= 0)
        return FALSE;
    HBUF32 cell = nullptr;
    if (!buf32Alloc(&cell, 24, cw, ch, 0, nullptr))
        return FALSE;
    // With H = 30, C = 6 and a step of 15 the first hue is 30 - 45 = -15, wrapped to 345. The
    // columns then run 345, 360, 15, 30 and so on, which puts the base hue in the middle.
    int h0 = nH - (nC / 2) * nHueStep;
    if (h0 < 0)
        h0 += 360;
    // Both limits keep the grid from going below 85. With U = D = 5 and steps of 34, S = 255
    // starts at 85 and rises to 255, while B = 100 is lifted to 255 so that the last row ends at
    // 85.
    const int s0 = std::max(85, nS - nU * nSatStep);
    const int b = std::max(nB, nD * nBriStep + 85);
    BOOL ok = TRUE;
    for (int c = 0; c <= nC && ok; ++c) {
        int hue = h0 + c * nHueStep;
        if (hue > 360)
            hue -= 360;
        for (int r = 0; r <= nU + nD && ok; ++r) {
            // Row U is the turning point: it has the highest saturation at brightness B, and the
            // rows below keep that saturation while the brightness falls.
            const int sat = r <= nU ? s0 + r * nSatStep : s0 + nU * nSatStep;
            const int bri = r <= nU ? b : b - (r - nU) * nBriStep;
            BYTE rgb[3];
            HsbToRgb(hue, sat, bri, rgb);
            Filter(rgb, nFilter);
            ok = FillCell(cell, hImage, cw, ch, c * cw, r * ch, rgb);
        }
    }
    buf32Free(cell);
    return ok;
}

BOOL gfnMakeGrayGrid(HBUF32 hImage, int nColumns, int nRows, int nFilter) {
    int w = 0, h = 0;
    if (!Size24(hImage, &w, &h) || nColumns < 2 || nRows < 1)
        return FALSE;
    const int cw = w / nColumns, ch = h / nRows;
    if (cw <= 0 || ch <= 0)
        return FALSE;
    HBUF32 cell = nullptr;
    if (!buf32Alloc(&cell, 24, cw, ch, 0, nullptr))
        return FALSE;
    // Column k is the neutral one, with saturation 0. For 8 columns half is 4 and k is 3: column 0
    // gets hue 240 with saturation 21, column 7 hue 0 with saturation 28.
    const int half = nColumns / 2;
    const int k = nColumns % 2 == 0 ? half - 1 : half;
    BOOL ok = TRUE;
    for (int c = 0; c < nColumns && ok; ++c) {
        const int hue = c < k ? 240 : 0;
        const int sat = c < k ? (k - c) * 28 / half : (c - k) * 28 / half;
        for (int r = 0; r < nRows && ok; ++r) {
            // The brightness falls with the square of the row, slowly at first. For 8 rows the
            // divisor is 51, giving 255 in row 0, 175 in row 4 and 10 in row 7. The 2 keeps the
            // divisor above zero when there is a single row.
            const int bri = 255 - r * r * 255 / ((nRows - 1) * (nRows - 1) + 2);
            BYTE rgb[3];
            HsbToRgb(hue, sat, bri, rgb);
            Filter(rgb, nFilter);
            ok = FillCell(cell, hImage, cw, ch, c * cw, r * ch, rgb);
        }
    }
    buf32Free(cell);
    return ok;
}

BOOL gfnMakePaletteGrid(HBUF32 hImage, int nPageWidth, int nBlocks, int nColumns, int nEntries) {
    int w = 0, h = 0, bytes = 0;
    if (!hImage || !buf32GetWHU(hImage, &w, &h, &bytes) || bytes != 1 || nBlocks <= 0 || nColumns <= 0)
        return FALSE;
    // With 256 entries, 2 blocks and 8 columns there are 16 rows. Entries left over by the
    // division get no cell.
    const int rows = nEntries / (nBlocks * nColumns);
    if (rows <= 0)
        return FALSE;
    const int cw = nPageWidth / nColumns, ch = h / rows;
    if (cw <= 0 || ch <= 0)
        return FALSE;
    std::vector<BYTE> block(static_cast<size_t>(cw) * ch);
    for (int b = 0; b < nBlocks; ++b)
        for (int c = 0; c < nColumns; ++c)
            for (int y = 0; y < rows; ++y) {
                // Block 1 begins at index (16 * 1 + 0) * 8 = 128 in that example. gfnHitTestCell
                // numbers its cells the same way, with the page in place of the block.
                const int index = (rows * b + y) * nColumns + c;
                std::fill(block.begin(), block.end(), static_cast<BYTE>(index));
                if (!buf32MergeMem(hImage, (b * nColumns + c) * cw, y * ch, block.data(), cw, ch))
                    return FALSE;
            }
    return TRUE;
}

void gfnSetGridLayout(CLRGRIDLAYOUT* pLayout, int nCellWidth, int nCellHeight, int nLineWidth, int nPageWidth,
                      int nPageCount) {
    if (!pLayout)
        return;
    *pLayout = {nCellWidth, nCellHeight, nLineWidth, nPageWidth, 0, nPageCount};
}

BOOL gfnNextGridPage(CLRGRIDLAYOUT* pLayout) {
    // This test also keeps a page count of 0 away from the modulus below.
    if (!pLayout || pLayout->nPageCount <= 1)
        return FALSE;
    pLayout->nCurPage = (pLayout->nCurPage + 1) % pLayout->nPageCount;
    return TRUE;
}

BOOL gfnHitTestCell(const CLRGRIDLAYOUT* pLayout, int nBufHeight, int x, int y, int* pnIndex, RECT* prcCell) {
    if (!pLayout)
        return FALSE;
    // The line belongs to the cell before it, so a point on a line hits the cell to its left or
    // above, and the rectangle handed out includes the line.
    const int cw = pLayout->nCellWidth + pLayout->nLineWidth;
    const int rh = pLayout->nCellHeight + pLayout->nLineWidth;
    if (cw <= 0 || rh <= 0)
        return FALSE;
    const int columns = pLayout->nPageWidth / cw;
    const int rows = nBufHeight / rh;
    if (columns == 0 || rows == 0)
        return FALSE;
    // A point beyond the whole cells names no entry of the page.
    if (x < 0 || y < 0 || x / cw >= columns || y / rh >= rows)
        return FALSE;
    const int page = pLayout->nCurPage;
    // On page 1 of a grid with 16 rows and 8 columns, row 2 and column 3 give (16 + 2) * 8 + 3 =
    // 147. Taking off the page's 128 leaves k = 19, which leads back to column 3 and row 2 for the
    // rectangle.
    const int index = (page * rows + y / rh) * columns + x / cw;
    const int k = index - page * rows * columns;
    if (pnIndex)
        *pnIndex = index;
    if (prcCell) {
        prcCell->left = (k % columns) * cw;
        prcCell->top = (k / columns) * rh;
        prcCell->right = prcCell->left + cw;
        prcCell->bottom = prcCell->top + rh;
    }
    return TRUE;
}

BOOL gfnGetColorAt(HBUF32 hImage, HPALETTE hPalette, int x, int y, BYTE* rgb) {
    if (!hImage || !rgb)
        return FALSE;
    if (!buf32Lock(hImage, BUF32_LOCK_READ, nullptr))
        return FALSE;
    const BYTE* p = buf32PointAddrChecked(hImage, x, y);
    int bytes = 0;
    buf32GetWHU(hImage, nullptr, nullptr, &bytes);
    // From the lock to the unlock there is no early return; each branch reports through ok, since
    // p points into the locked buffer.
    BOOL ok = FALSE;
    if (!p) {
        Record(1001, hPalette ? 19 : 18);
    } else if (hPalette) {
        PALETTEENTRY e{};
        if (GetPaletteEntries(hPalette, p[0], 1, &e) == 1) {
            rgb[0] = e.peRed;
            rgb[1] = e.peGreen;
            rgb[2] = e.peBlue;
            ok = TRUE;
        }
    } else if (bytes == 3) {
        std::memcpy(rgb, p, 3);
        ok = TRUE;
    } else {
        // A picture of another depth without a palette is read as grey, its first byte serving for
        // all three parts.
        rgb[0] = rgb[1] = rgb[2] = p[0];
        ok = TRUE;
    }
    buf32Unlock(hImage);
    return ok;
}
