/*
 * Paints colours, palettes or images into a 3-byte image through 8-bit coverage masks, and
 * combines, softens and remaps such masks. The public painters only check and prepare their colour
 * source, then go through PaintWhole for buffers of equal size or PaintAt for a mask placed at an
 * offset; both blend with Over, which updates image and alpha together. Softening builds a new
 * mask and swaps it in, while the tone curve changes a mask cell by cell in place. Failures are
 * recorded through Fail and return 0. Cell passes that fail midway keep the changes made to
 * earlier cells.
 */
#include "vector/render/stages/MaskStages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "platform/suite/aefilter/SoftEdge.h"
#include "platform/suite/aemath/Polynomial.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/render/stages/RenderRounding.h"

namespace {

// Function numbers of the error records.
enum {
    FN_PAINT_WHOLE = 1,
    FN_PAINT_AT = 2,
    FN_MERGE_AT = 3,
    FN_COMBINE = 4,
    FN_SOFTEN = 5,
    FN_BOX_SOFTEN = 6,
    FN_TONE = 7,
};

int Fail(int nCode, int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, STAGE_ERR_SEVERITY, STAGE_MODULE, nFunction, nPlace);
    return 0;
}

// Over compositing of one pixel (see the header).
inline void Over(BYTE* c, BYTE* a, int m, const BYTE* s) {
    if (m == 0)
        return;
    const int alpha = *a;
    // Under a zero alpha the stored colour means nothing, so it is replaced and not mixed in.
    if (alpha == 0) {
        c[0] = s[0];
        c[1] = s[1];
        c[2] = s[2];
        *a = static_cast<BYTE>(m);
        return;
    }
    const int d = (255 - alpha) * m + 255 * alpha;
    for (int k = 0; k < 3; ++k)
        c[k] = static_cast<BYTE>(c[k] + (s[k] - c[k]) * m * 255 / d);
    *a = static_cast<BYTE>(d / 255);
}

// A COLORREF keeps red in its lowest byte, so 0x00332211 gives the bytes 0x11, 0x22, 0x33 in red,
// green, blue order.
inline void ColorBytes(COLORREF cr, BYTE* s) {
    s[0] = static_cast<BYTE>(cr & 0xFF);
    s[1] = static_cast<BYTE>((cr >> 8) & 0xFF);
    s[2] = static_cast<BYTE>((cr >> 16) & 0xFF);
}

bool SizeOf(HBUF32 h, int bytes, int* w, int* hgt) {
    int b = 0;
    return h && buf32GetWHU(h, w, hgt, &b) && b == bytes;
}

// Locks of one stage, released when it ends.
class Locks {
public:
    ~Locks() {
        for (HBUF32 h : m_held)
            buf32Unlock(h);
    }
    // Only locks that were obtained are remembered, so the destructor gives back exactly those
    // when a stage stops halfway.
    BYTE* Lock(HBUF32 h, int mode) {
        void* mem = nullptr;
        if (!h || !buf32Lock(h, mode, &mem))
            return nullptr;
        m_held.push_back(h);
        return static_cast<BYTE*>(mem);
    }

private:
    std::vector<HBUF32> m_held;
};

// Source value of a painter at coverage pixel i of a run: the colour, a
// palette entry by index, or a source image pixel.
struct Source {
    const BYTE* color = nullptr; // 3 bytes
    const BYTE* table = nullptr; // with index
    const BYTE* index = nullptr;
    const BYTE* image = nullptr; // 3 bytes per pixel
    // An image wins over a table and a table over the plain colour. Table entries take 4 bytes
    // with the colour in the last three: index 5 reads bytes 21 to 23.
    const BYTE* At(size_t i) const {
        if (image)
            return image + 3 * i;
        if (table)
            return table + 4 * static_cast<size_t>(index[i]) + 1;
        return color;
    }
};

// The whole-buffer painters: image, coverage, index and alpha of one size.
int PaintWhole(HBUF32 hImage, HBUF32 hCover, HBUF32 hIndex, HBUF32 hAlpha, const BYTE* color,
               const BYTE* table) {
    int w = 0, h = 0, w2 = 0, h2 = 0;
    if (!SizeOf(hImage, 3, &w, &h))
        return Fail(STAGE_ERR_ARGUMENT, FN_PAINT_WHOLE, 1);
    // When there is no table the coverage mask is tested again in place of the index, so a null
    // hIndex passes.
    for (HBUF32 mask : {hCover, hAlpha, table ? hIndex : hCover})
        if (!SizeOf(mask, 1, &w2, &h2) || w2 != w || h2 != h)
            return Fail(STAGE_ERR_ARGUMENT, FN_PAINT_WHOLE, 2);
    Locks locks;
    // Each lock is tried only if the one before succeeded, so testing cover and index at the end
    // covers all four.
    BYTE* alpha = locks.Lock(hAlpha, BUF32_LOCK_READWRITE);
    BYTE* image = alpha ? locks.Lock(hImage, BUF32_LOCK_READWRITE) : nullptr;
    const BYTE* cover = image ? locks.Lock(hCover, BUF32_LOCK_READ) : nullptr;
    const BYTE* index = cover && table ? locks.Lock(hIndex, BUF32_LOCK_READ) : nullptr;
    if (!cover || (table && !index))
        return Fail(STAGE_ERR_MEMORY, FN_PAINT_WHOLE, 3);
    Source src;
    src.color = color;
    src.table = table;
    src.index = index;
    // One running index serves the four buffers, which works because their sizes were checked to
    // be equal.
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i)
        if (cover[i])
            Over(image + 3 * i, alpha + i, cover[i], src.At(i));
    return 1;
}

// A cell of a buffer, locked until the end of the scope.
class CellLock {
public:
    // A null handle or a failed lock leaves Ok false, and the destructor then unlocks nothing. x,
    // y, w and hgt receive the cell's rectangle within the buffer.
    CellLock(HBUF32 h, int cell) : m_h(h), m_cell(cell) {
        m_ok = h && buf32CellLock(h, cell, &m_mem, &x, &y, &w, &hgt);
    }
    ~CellLock() {
        if (m_ok)
            buf32CellUnlock(m_h, m_cell);
    }
    // A copy would unlock the same cell a second time.
    CellLock(const CellLock&) = delete;
    CellLock& operator=(const CellLock&) = delete;
    bool Ok() const { return m_ok; }
    BYTE* Mem() const { return static_cast<BYTE*>(m_mem); }
    int x = 0, y = 0, w = 0, hgt = 0;

private:
    HBUF32 m_h;
    int m_cell;
    void* m_mem = nullptr;
    bool m_ok = false;
};

// Largest cell and cell count of a buffer.
bool Cells(HBUF32 h, tagBUF32INFO* info) {
    return h && buf32GetInfo(h, info) && info->nCellNo > 0;
}

// The offset painters: a cell pass over the coverage mask, with the image
// and alpha rectangles at the cell's place plus the offset copied out and
// back.
int PaintAt(HBUF32 hImage, HBUF32 hCover, HBUF32 hIndex, HBUF32 hSource, HBUF32 hAlpha, int nX, int nY,
            const BYTE* color, const BYTE* table) {
    tagBUF32INFO info{};
    int cw = 0, ch = 0, w = 0, h = 0;
    if (!SizeOf(hImage, 3, &w, &h) || !SizeOf(hAlpha, 1, &w, &h) || !SizeOf(hCover, 1, &cw, &ch) ||
        !Cells(hCover, &info))
        return Fail(STAGE_ERR_ARGUMENT, FN_PAINT_AT, 1);
    // The buffer read in step with the coverage: the index for a palette, the source image for an
    // image, and null for a plain colour. It must have the size of the coverage mask, because the
    // same cell number is locked in both and pixel i has to mean the same place.
    HBUF32 partner = table ? hIndex : hSource;
    if (partner) {
        int pw = 0, ph = 0;
        if (!SizeOf(partner, table ? 1 : 3, &pw, &ph) || pw != cw || ph != ch)
            return Fail(STAGE_ERR_ARGUMENT, FN_PAINT_AT, 2);
    } else if (table) {
        return Fail(STAGE_ERR_ARGUMENT, FN_PAINT_AT, 2);
    }
    // Sized once for the largest cell and reused; smaller cells are packed at the front with their
    // own width.
    std::vector<BYTE> image, alpha;
    try {
        image.resize(static_cast<size_t>(info.nMaxCellWidth) * info.nMaxCellHeight * 3);
        alpha.resize(static_cast<size_t>(info.nMaxCellWidth) * info.nMaxCellHeight);
    } catch (const std::bad_alloc&) {
        return Fail(STAGE_ERR_MEMORY, FN_PAINT_AT, 3);
    }
    for (int cell = 0; cell < info.nCellNo; ++cell) {
        CellLock cover(hCover, cell);
        if (!cover.Ok())
            return Fail(STAGE_ERR_MEMORY, FN_PAINT_AT, 4);
        // Made only when there is a partner. Being declared after cover, it is unlocked before it,
        // also when the loop continues early.
        std::unique_ptr<CellLock> other;
        if (partner) {
            other = std::make_unique<CellLock>(partner, cell);
            if (!other->Ok())
                return Fail(STAGE_ERR_MEMORY, FN_PAINT_AT, 5);
        }
        // The cell's place in the image, which may be negative. A 32-pixel-wide cell at 256 with
        // nX = -300 starts at -44 and ends at -12, so it is skipped.
        const int x = cover.x + nX, y = cover.y + nY;
        // Cells that miss the image entirely need no copies.
        if (x >= w || y >= h || x + cover.w <= 0 || y + cover.hgt <= 0)
            continue;
        // A cell that overlaps the image only partly is still copied as a full rectangle, which
        // keeps pixel i aligned with the coverage.
        buf32GetMem(hImage, x, y, cover.w, cover.hgt, image.data());
        buf32GetMem(hAlpha, x, y, cover.w, cover.hgt, alpha.data());
        Source src;
        src.color = color;
        src.table = table;
        if (table)
            src.index = other->Mem();
        else if (hSource)
            src.image = other->Mem();
        const BYTE* m = cover.Mem();
        const size_t n = static_cast<size_t>(cover.w) * cover.hgt;
        for (size_t i = 0; i < n; ++i)
            if (m[i])
                Over(image.data() + 3 * i, alpha.data() + i, m[i], src.At(i));
        buf32MergeMem(hImage, x, y, image.data(), cover.w, cover.hgt);
        buf32MergeMem(hAlpha, x, y, alpha.data(), cover.w, cover.hgt);
    }
    return 1;
}

} // namespace

int PaintColorThroughMask(HBUF32 hImage, COLORREF crColor, HBUF32 hCover, HBUF32 hAlpha) {
    BYTE s[3];
    ColorBytes(crColor, s);
    return PaintWhole(hImage, hCover, nullptr, hAlpha, s, nullptr);
}

int PaintPaletteThroughMask(HBUF32 hImage, const BYTE* pTable, HBUF32 hCover, HBUF32 hIndex, HBUF32 hAlpha) {
    // PaintWhole takes a null table to mean a plain colour, and there is no colour here either, so
    // Source::At would return null.
    if (!pTable)
        return Fail(STAGE_ERR_ARGUMENT, FN_PAINT_WHOLE, 4);
    return PaintWhole(hImage, hCover, hIndex, hAlpha, nullptr, pTable);
}

int PaintColorThroughMaskAt(HBUF32 hImage, COLORREF crColor, int nX, int nY, HBUF32 hCover, HBUF32 hAlpha) {
    BYTE s[3];
    ColorBytes(crColor, s);
    return PaintAt(hImage, hCover, nullptr, nullptr, hAlpha, nX, nY, s, nullptr);
}

int PaintPaletteThroughMaskAt(HBUF32 hImage, const BYTE* pTable, int nX, int nY, HBUF32 hCover, HBUF32 hIndex,
                              HBUF32 hAlpha) {
    // The same holds for PaintAt, which would otherwise drop the palette silently and be left with
    // no colour.
    if (!pTable)
        return Fail(STAGE_ERR_ARGUMENT, FN_PAINT_AT, 6);
    return PaintAt(hImage, hCover, hIndex, nullptr, hAlpha, nX, nY, nullptr, pTable);
}

int PaintImageThroughMask(HBUF32 hCover, HBUF32 hSource, HBUF32 hAlpha, HBUF32 hImage, int nX, int nY) {
    // With neither source nor colour PaintAt would accept the call and then blend from a null
    // pointer.
    if (!hSource)
        return Fail(STAGE_ERR_ARGUMENT, FN_PAINT_AT, 7);
    return PaintAt(hImage, hCover, nullptr, hSource, hAlpha, nX, nY, nullptr, nullptr);
}

// Keeps the larger value per pixel, so merging the same mask twice changes nothing more. A source
// of 90 raises 40 to 90 and leaves 120 alone.
int MergeMaskAt(HBUF32 hSource, HBUF32 hTarget, int nX, int nY) {
    tagBUF32INFO info{};
    int w = 0, h = 0;
    // The second SizeOf overwrites the first, so w and h end up as the target's size, which the
    // clipping test below needs.
    if (!SizeOf(hSource, 1, &w, &h) || !SizeOf(hTarget, 1, &w, &h) || !Cells(hSource, &info))
        return Fail(STAGE_ERR_ARGUMENT, FN_MERGE_AT, 1);
    std::vector<BYTE> target;
    try {
        target.resize(static_cast<size_t>(info.nMaxCellWidth) * info.nMaxCellHeight);
    } catch (const std::bad_alloc&) {
        return Fail(STAGE_ERR_MEMORY, FN_MERGE_AT, 2);
    }
    for (int cell = 0; cell < info.nCellNo; ++cell) {
        CellLock src(hSource, cell);
        if (!src.Ok())
            return Fail(STAGE_ERR_MEMORY, FN_MERGE_AT, 3);
        const int x = src.x + nX, y = src.y + nY;
        if (x >= w || y >= h || x + src.w <= 0 || y + src.hgt <= 0)
            continue;
        buf32GetMem(hTarget, x, y, src.w, src.hgt, target.data());
        const BYTE* s = src.Mem();
        const size_t n = static_cast<size_t>(src.w) * src.hgt;
        for (size_t i = 0; i < n; ++i)
            if (s[i] > target[i])
                target[i] = s[i];
        buf32MergeMem(hTarget, x, y, target.data(), src.w, src.hgt);
    }
    return 1;
}

// COMBINE_SELECT copies the source where the selector is above 0 and leaves other pixels alone, so
// without a selector it changes nothing. COMBINE_SELECT_OR_MAX takes the maximum elsewhere: with
// target 200 and source 50 a selected pixel becomes 50 and another stays 200. COMBINE_MAX does not
// use the selector's values.
int CombineMasks(HBUF32 hSource, HBUF32 hSelector, HBUF32 hTarget, int nMode) {
    int w = 0, h = 0, w2 = 0, h2 = 0;
    if (nMode != COMBINE_MAX && nMode != COMBINE_SELECT && nMode != COMBINE_SELECT_OR_MAX)
        return Fail(STAGE_ERR_ARGUMENT, FN_COMBINE, 1);
    if (!SizeOf(hSource, 1, &w, &h))
        return Fail(STAGE_ERR_ARGUMENT, FN_COMBINE, 2);
    // A missing selector is replaced by the target in this check; one that is given must match in
    // size, even for COMBINE_MAX.
    for (HBUF32 mask : {hTarget, hSelector ? hSelector : hTarget})
        if (!SizeOf(mask, 1, &w2, &h2) || w2 != w || h2 != h)
            return Fail(STAGE_ERR_ARGUMENT, FN_COMBINE, 3);
    Locks locks;
    BYTE* target = locks.Lock(hTarget, BUF32_LOCK_READWRITE);
    const BYTE* source = target ? locks.Lock(hSource, BUF32_LOCK_READ) : nullptr;
    const BYTE* selector = source && hSelector ? locks.Lock(hSelector, BUF32_LOCK_READ) : nullptr;
    if (!source || (hSelector && !selector))
        return Fail(STAGE_ERR_MEMORY, FN_COMBINE, 4);
    const size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        const bool selected = nMode != COMBINE_MAX && selector && selector[i];
        if (selected)
            target[i] = source[i];
        else if (nMode != COMBINE_SELECT)
            target[i] = std::max(target[i], source[i]);
    }
    return 1;
}

// The result is larger by nRadius on each side, so its pixel (x, y) belongs to source pixel (x -
// n, y - n). Each pixel is the truncated mean of a square window: with radius 1 a lone 255 among
// zeros spreads as 28 over nine pixels.
int BoxSoftenMask(HBUF32 hSource, int nRadius, HBUF32* phOut) {
    int w = 0, h = 0;
    if (!phOut || nRadius < 1 || nRadius > 2 || !SizeOf(hSource, 1, &w, &h))
        return Fail(STAGE_ERR_ARGUMENT, FN_BOX_SOFTEN, 1);
    const int n = nRadius, span = 2 * n + 1, area = span * span;
    HBUF32 hOut = nullptr;
    if (!buf32Alloc(&hOut, 8, w + 2 * n, h + 2 * n, 1, nullptr))
        return Fail(STAGE_ERR_MEMORY, FN_BOX_SOFTEN, 2);
    tagBUF32INFO info{};
    std::vector<BYTE> scratch;
    // This lock is held across the whole cell loop and returned just before the handle goes out.
    bool ok = buf32Lock(hOut, BUF32_LOCK_READWRITE, nullptr) && Cells(hOut, &info);
    if (!ok) {
        buf32Free(hOut);
        return Fail(STAGE_ERR_MEMORY, FN_BOX_SOFTEN, 3);
    }
    // Room for the largest cell with 2n extra pixels on each side, so a 64-pixel cell at radius 2
    // needs 72.
    const int sw = info.nMaxCellWidth + 4 * n;
    try {
        scratch.resize(static_cast<size_t>(sw) * (info.nMaxCellHeight + 4 * n));
    } catch (const std::bad_alloc&) {
        buf32Free(hOut);
        return Fail(STAGE_ERR_MEMORY, FN_BOX_SOFTEN, 4);
    }
    for (int cell = 0; cell < info.nCellNo && ok; ++cell) {
        CellLock out(hOut, cell);
        if (!out.Ok()) {
            ok = false;
            break;
        }
        // Rows are packed to this cell's own width, so the row stride below is rw and not sw,
        // which belongs to the largest cell.
        const int rw = out.w + 4 * n, rh = out.hgt + 4 * n;
        // Starting 2n up and to the left combines the growth by n with the window's reach of n.
        // The window of output pixel (i, j) therefore begins at scratch column i and row j.
        buf32GetMemWithBC(hSource, out.x - 2 * n, out.y - 2 * n, rw, rh, scratch.data(), 0);
        BYTE* o = out.Mem();
        for (int j = 0; j < out.hgt; ++j)
            for (int i = 0; i < out.w; ++i) {
                int sum = 0;
                for (int v = 0; v < span; ++v) {
                    const BYTE* row = scratch.data() + static_cast<size_t>(j + v) * rw + i;
                    for (int u = 0; u < span; ++u)
                        sum += row[u];
                }
                o[static_cast<size_t>(j) * out.w + i] = static_cast<BYTE>(sum / area);
            }
    }
    // The buffer is freed out here and not inside the loop, where the cell lock would still be
    // alive.
    if (!ok) {
        buf32Free(hOut);
        return Fail(STAGE_ERR_MEMORY, FN_BOX_SOFTEN, 5);
    }
    buf32Unlock(hOut);
    *phOut = hOut;
    return 1;
}

// Replaces *phMask with a softened mask that is returned locked once, so the caller has to unlock
// it. The size can change, as the box version grows by nRadius on each side, so any stored width
// or height must be read again.
int SoftenMask(HBUF32* phMask, int nRadius) {
    if (!phMask || !*phMask || nRadius < 1)
        return Fail(STAGE_ERR_ARGUMENT, FN_SOFTEN, 1);
    HBUF32 hNew = nullptr;
    // BoxSoftenMask accepts only radius 1 and 2, so larger ones go to the soft-edge filter.
    if (nRadius >= 3) {
        // The soft-edge filter fails only when its mask cannot be made.
        if (!CreateSoftEdgeMask(*phMask, nRadius, AEFILTER_FADE_SMOOTH, AEFILTER_PLACE_GROWN, &hNew, 0))
            return Fail(STAGE_ERR_MEMORY, FN_SOFTEN, 2);
    } else if (!BoxSoftenMask(*phMask, nRadius, &hNew)) {
        return 0;
    }
    if (!buf32Lock(hNew, BUF32_LOCK_READWRITE, nullptr)) {
        buf32Free(hNew);
        return Fail(STAGE_ERR_MEMORY, FN_SOFTEN, 3);
    }
    // The old mask goes only after the new one exists and is locked; a failure before this leaves
    // *phMask valid and unchanged.
    buf32Free(*phMask);
    *phMask = hNew;
    return 1;
}

// Fills the table from a cubic Bezier curve running from (0, 0) to (N, N), with inner control
// points (x1, y1) and (N - c, N). At nPercent 100, c is 0, both inner points fall on the ends and
// the curve is the diagonal, so levels stay as they are. Smaller percentages push the points out
// and raise the middle levels.
int BuildToneCurve(BYTE* pTable, int nLength, int nPercent, double dRatio) {
    if (!pTable || nLength < 2 || nLength > 256)
        return Fail(STAGE_ERR_ARGUMENT, FN_TONE, 1);
    const double N = nLength - 1;
    // (100 - P) x pi / 600 for a soft edge wider than the line, else / 220.
    const double theta = (100 - nPercent) * (dRatio > 1.0 ? 0.005235987755983334 : 0.014279966607227272);
    const double c = N * (1.0 - nPercent * 0.01);
    const double x1 = c * std::cos(theta), y1 = c * std::sin(theta), x2 = N - c;
    // The control points turned into polynomial coefficients of t, constant term first. Both start
    // with 0 because the curve begins at the origin.
    double xc[4] = {0.0, 3 * x1, 3 * x2 - 6 * x1, N + 3 * (x1 - x2)};
    const double yc[4] = {0.0, 3 * y1, 3 * N - 6 * y1, N + 3 * (y1 - N)};
    // The ends are set directly, since a root at exactly t = 0 or t = 1 could come out just
    // outside the range through rounding.
    pTable[0] = 0;
    pTable[nLength - 1] = static_cast<BYTE>(nLength - 1);
    for (int i = 1; i < nLength - 1; ++i) {
        // With -i as the constant term, a root of the polynomial is a t where the curve's x equals
        // i. The y at that t is the new level.
        xc[0] = -i;
        double roots[3];
        tagROOTS r{0, roots};
        const int count = FindCubicRoot(3, xc, &r);
        int level = 0;
        // The first root between 0 and 1 is used, as others lie off the drawn part of the curve.
        // If there is none the level stays 0.
        for (int k = 0; k < count; ++k)
            if (roots[k] >= 0.0 && roots[k] <= 1.0) {
                level = std::clamp(renderround::RoundInt(PolyValue(3, yc, roots[k])), 0, 255);
                break;
            }
        pTable[i] = static_cast<BYTE>(level);
    }
    return 1;
}

// Remaps the mask in place, so a second call acts on levels that are already changed. The table
// has 256 entries, one for each byte value, and needs no range check. Zero pixels are skipped,
// which agrees with table[0] being 0.
int ApplyToneCurve(HBUF32 hMask, int nPercent, double dRatio) {
    std::array<BYTE, 256> table{};
    tagBUF32INFO info{};
    int w = 0, h = 0;
    if (!SizeOf(hMask, 1, &w, &h) || !Cells(hMask, &info))
        return Fail(STAGE_ERR_ARGUMENT, FN_TONE, 2);
    // The table is built before a cell is touched, so a failure here leaves the mask unchanged.
    if (!BuildToneCurve(table.data(), 256, nPercent, dRatio))
        return 0;
    for (int cell = 0; cell < info.nCellNo; ++cell) {
        CellLock m(hMask, cell);
        if (!m.Ok())
            return Fail(STAGE_ERR_MEMORY, FN_TONE, 3);
        BYTE* p = m.Mem();
        const size_t n = static_cast<size_t>(m.w) * m.hgt;
        for (size_t i = 0; i < n; ++i)
            if (p[i])
                p[i] = table[p[i]];
    }
    return 1;
}
