/*
 * Sweeps an 8-bit silhouette along a whole-pixel offset and produces the coverage and, on request,
 * a palette index per pixel. ExtrudeMasks drives the work: it closes diagonal gaps in the source,
 * lists the edge pixels for each step direction, stamps them position by position from the far
 * end, then stamps the whole silhouette once at the last position. The edge lists must come after
 * the gap closing, since they are read from the changed mask. SmoothMaskEdges then lowers stair
 * steps in a copy, and the far copy's own coverage is merged in last. The scope classes Lock and
 * Owned release locks and buffers on the early returns.
 */
#include "vector/render/stages/ExtrudeSweep.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/render/stages/RenderRounding.h"

namespace {

constexpr int ERR_MEMORY = 1001;

// Function numbers of the error records.
enum {
    FN_EXTRUDE = 1,
    FN_EDGES = 2,
    FN_GAPS = 3,
    FN_SMOOTH = 4,
};

// Returns 0 so that a caller can record the error and leave in one statement. nPlace tells apart
// the spots within a function.
int FailMemory(int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, ERR_MEMORY, 2, EXTRUDE_MODULE, nFunction, nPlace);
    return 0;
}

int FailLock(int nPlace) {
    c32SetDLLErrInfo(nullptr, ERR_MEMORY, 1, EXTRUDE_LOCK_MODULE, 3, nPlace);
    return 0;
}

// True only for an existing buffer with one byte per pixel, which the index arithmetic y * w + x
// below depends on.
bool MaskSize(HBUF32 h, int* w, int* hgt) {
    int b = 0;
    return h && buf32GetWHU(h, w, hgt, &b) && b == 1;
}

// A buffer's locks of one scope, all released at its end.
class Lock {
public:
    Lock() = default;
    ~Lock() { Release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    // The new lock is taken before the old one is dropped, so a failed Take leaves the lock held
    // so far in place.
    bool Take(HBUF32 h, int mode) {
        void* mem = nullptr;
        if (!h || !buf32Lock(h, mode, &mem))
            return false;
        Release();
        m_h = h;
        m_mem = static_cast<BYTE*>(mem);
        return true;
    }
    void Release() {
        if (m_h)
            buf32Unlock(m_h);
        m_h = nullptr;
        m_mem = nullptr;
    }
    BYTE* Mem() const { return m_mem; }

private:
    HBUF32 m_h = nullptr;
    BYTE* m_mem = nullptr;
};

// A buffer freed at the end of its scope unless handed out.
class Owned {
public:
    ~Owned() {
        // Unlocks until buf32Unlock returns 0, then frees, so locks still counted on the buffer do
        // not matter here.
        if (h) {
            while (buf32Unlock(h))
                ;
            buf32Free(h);
        }
    }
    HBUF32 Release() {
        HBUF32 r = h;
        h = nullptr;
        return r;
    }
    HBUF32 h = nullptr;
};

// For every cell of A: the rectangles of the targets C and D (either may be
// null) at the cell's place plus (ox, oy) are copied out, every pixel where
// A > 0 is changed by fn(a, b, c, d), and the rectangles are written back.
// B, when given, has A's size and cells.
template <class Fn>
int CellPass(HBUF32 hA, HBUF32 hB, HBUF32 hC, HBUF32 hD, int ox, int oy, int nPlace, Fn fn) {
    // The cells of A set the pace, and scratch sized for its largest cell serves them all. The
    // targets are reached through copied rectangles, so their own cell layout need not match that
    // of A, which the offset would shift anyway.
    tagBUF32INFO info{};
    if (!buf32GetInfo(hA, &info))
        return FailLock(nPlace);
    std::vector<BYTE> tc, td;
    try {
        const size_t cell = static_cast<size_t>(info.nMaxCellWidth) * info.nMaxCellHeight;
        if (hC)
            tc.resize(cell);
        if (hD)
            td.resize(cell);
    } catch (const std::bad_alloc&) {
        return FailMemory(FN_EXTRUDE, nPlace);
    }
    BYTE dummyC = 0, dummyD = 0;
    for (int cell = 0; cell < info.nCellNo; ++cell) {
        void* amem = nullptr;
        void* bmem = nullptr;
        int x = 0, y = 0, w = 0, h = 0;
        if (!buf32CellLock(hA, cell, &amem, &x, &y, &w, &h))
            return FailLock(nPlace);
        // B is locked second, so its failure has to give back the cell of A first. The place
        // number is one higher to tell the two failures apart.
        if (hB && !buf32CellLock(hB, cell, &bmem, nullptr, nullptr, nullptr, nullptr)) {
            buf32CellUnlock(hA, cell);
            return FailLock(nPlace + 1);
        }
        if (hC)
            buf32GetMem(hC, x + ox, y + oy, w, h, tc.data());
        if (hD)
            buf32GetMem(hD, x + ox, y + oy, w, h, td.data());
        const BYTE* a = static_cast<const BYTE*>(amem);
        const BYTE* b = static_cast<const BYTE*>(bmem);
        const size_t n = static_cast<size_t>(w) * h;
        for (size_t i = 0; i < n; ++i)
            if (a[i])
                fn(a[i], b ? b[i] : 0, hC ? &tc[i] : &dummyC, hD ? &td[i] : &dummyD);
        if (hC)
            buf32MergeMem(hC, x + ox, y + oy, tc.data(), w, h);
        if (hD)
            buf32MergeMem(hD, x + ox, y + oy, td.data(), w, h);
        if (hB)
            buf32CellUnlock(hB, cell);
        buf32CellUnlock(hA, cell);
    }
    return 1;
}

// Edge-list code of an offset: the direction of the step (sign of dx, dy).
int DirectionCode(int dx, int dy) {
    if (dy == 0)
        return dx > 0 ? 2 : 1;
    if (dx == 0)
        return dy > 0 ? 4 : 3;
    if (dx > 0)
        return dy > 0 ? 8 : 7;
    return dy > 0 ? 6 : 5;
}

} // namespace

POINT GetDirectionStep(int nCode) {
    switch (nCode) {
    case 1:
        return POINT{-1, 0};
    case 2:
        return POINT{1, 0};
    case 3:
        return POINT{0, -1};
    case 4:
        return POINT{0, 1};
    case 5:
        return POINT{-1, -1};
    case 6:
        return POINT{-1, 1};
    case 7:
        return POINT{1, -1};
    case 8:
        return POINT{1, 1};
    default:
        return POINT{0, 0};
    }
}

// Runs over the mask twice, first to count and then to collect, so that the one reserve is the
// only allocation and its failure is caught in one place. *pEdges is left alone until the first
// pass has succeeded.
int GetEdgePixels(HBUF32 hMask, int nCode, std::vector<POINT>* pEdges) {
    int w = 0, h = 0;
    if (!pEdges || !MaskSize(hMask, &w, &h))
        return FailMemory(FN_EDGES, 1);
    const POINT step = GetDirectionStep(nCode);
    // A neighbour outside the mask counts as empty, so set pixels on the border facing the step
    // are edges. With code 2 the row 0 5 5 0 5 gives x = 2 and x = 4.
    auto isEdge = [&](const BYTE* m, int x, int y) {
        if (!m[static_cast<size_t>(y) * w + x])
            return false;
        const int nx = x + step.x, ny = y + step.y;
        return nx < 0 || ny < 0 || nx >= w || ny >= h || !m[static_cast<size_t>(ny) * w + nx];
    };
    size_t count = 0;
    {
        Lock lock;
        if (!lock.Take(hMask, BUF32_LOCK_READ))
            return FailLock(1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                count += isEdge(lock.Mem(), x, y);
    }
    try {
        pEdges->clear();
        pEdges->reserve(count);
    } catch (const std::bad_alloc&) {
        return FailMemory(FN_EDGES, 2);
    }
    Lock lock;
    if (!lock.Take(hMask, BUF32_LOCK_READ))
        return FailLock(2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (isEdge(lock.Mem(), x, y))
                pEdges->push_back(POINT{x, y});
    return 1;
}

int CloseDiagonalGaps(HBUF32 hA, HBUF32 hB, int bXNeg, int bYNeg, int nKind) {
    int w = 0, h = 0;
    if (!MaskSize(hA, &w, &h))
        return FailLock(3);
    // The index mask takes part only for kind 0; otherwise hB is ignored, even when given.
    const bool index = nKind == 0 && hB;
    int bw = 0, bh = 0;
    if (index && (!MaskSize(hB, &bw, &bh) || bw != w || bh != h))
        return FailLock(4);
    Lock la, lb;
    if (!la.Take(hA, BUF32_LOCK_READWRITE) || (index && !lb.Take(hB, BUF32_LOCK_READWRITE)))
        return FailLock(5);
    // Without a 2 x 2 block there is no diagonal gap, so a mask one pixel wide or high is already
    // done.
    if (w < 2 || h < 2)
        return 1;
    BYTE* A = la.Mem();
    BYTE* B = index ? lb.Mem() : nullptr;
    // The scan runs toward rising x when bXNeg is set and toward falling x otherwise, and likewise
    // for y. The end column and row are left out as starting points because x + s and y + t must
    // stay inside the mask.
    const int s = bXNeg ? 1 : -1, t = bYNeg ? 1 : -1;
    const int x0 = bXNeg ? 0 : w - 1, x1 = bXNeg ? w - 1 : 0; // x1 is not visited
    const int y0 = bYNeg ? 0 : h - 1, y1 = bYNeg ? h - 1 : 0;
    for (int y = y0; y != y1; y += t) {
        BYTE* row = A + static_cast<size_t>(y) * w;
        const BYTE* next = A + static_cast<size_t>(y + t) * w;
        BYTE* irow = B ? B + static_cast<size_t>(y) * w : nullptr;
        for (int x = x0; x != x1; x += s) {
            const int c = row[x], c2 = row[x + s], u = next[x], u2 = next[x + s];
            // Two set pixels that touch only at a corner get a bridge in the current row: 9 0
            // above 0 7 becomes 9 9 above 0 7. The row is changed in place, so the filled pixel is
            // seen by the next step of the scan. The index goes along, so the new pixel has a
            // palette entry.
            if (c && u2 && !c2 && !u) {
                row[x + s] = static_cast<BYTE>(c);
                if (irow)
                    irow[x + s] = irow[x];
            } else if (c2 && u && !c && !u2) {
                row[x] = static_cast<BYTE>(c2);
                if (irow)
                    irow[x] = irow[x + s];
            }
        }
    }
    return 1;
}

// The values a and b belong to the pixels just outside the range, s - 1 and e. For s = 2, e = 5, a
// = 0, b = 255 the step is 63.75 and the limits are 63, 127 and 191. Taking the minimum means a
// ramp never raises a pixel, and an empty range writes nothing.
void RampRow(BYTE* pRow, int s, int e, int a, int b) {
    const double step = static_cast<double>(b - a) / (e - s + 1);
    for (int i = s; i < e; ++i) {
        const BYTE v = static_cast<BYTE>(static_cast<long long>(a + step * (i - s + 1)) & 0xFF);
        pRow[i] = std::min(pRow[i], v);
    }
}

void RampColumn(BYTE* pMem, int nWidth, int x, int s, int e, int a, int b) {
    const double step = static_cast<double>(b - a) / (e - s + 1);
    for (int i = s; i < e; ++i) {
        BYTE& p = pMem[static_cast<size_t>(i) * nWidth + x];
        const BYTE v = static_cast<BYTE>(static_cast<long long>(a + step * (i - s + 1)) & 0xFF);
        p = std::min(p, v);
    }
}

namespace {

// The edge smoothing of one line of n pixels: q is the line of the source,
// r its neighbour line (null outside the mask), both read with a stride;
// ramp lowers the target line. nHigh and nLow are the divisors of the run
// height (12 and 24 for rows, 6 and 12 for columns).
template <class Ramp>
void SmoothLine(const BYTE* q, const BYTE* r, size_t stride, int n, int nHigh, int nLow, Ramp ramp) {
    auto Q = [&](int i) { return static_cast<int>(q[i * stride]); };
    auto R = [&](int i) { return r ? static_cast<int>(r[i * stride]) : 0; };
    int x = 0;
    while (x < n) {
        if (!(Q(x) > 0 && R(x) == 0)) {
            ++x;
            continue;
        }
        const int i = x;
        int j = i;
        // The run ends where the line itself becomes empty or where the neighbour line becomes
        // covered.
        while (j < n && Q(j) > 0 && R(j) == 0)
            ++j;
        const int f = i > 0 ? Q(i - 1) : 0;
        const int e = j < n ? Q(j) : 0;
        // The ends differ, as where a stair step leaves the shape on one side and joins it on the
        // other, so one ramp spans the run. With f = 0, e = 255 and three pixels the limits are
        // 63, 127 and 191. Equal ends above 0 leave the run as it is.
        if (f != e) {
            ramp(i, j, f, e);
        } else if (f == 0) {
            // A run with nothing at either end rises and falls, and short runs peak lower. With
            // the row divisors 12 and 24, five pixels give g = 1530, and 1530 / 12 is under 255,
            // so the height is 1530 / 24 = 63. From eleven pixels on, g / 12 reaches 255 and the
            // height is full.
            const int g = (j - i + 1) * 255;
            const int height = g / nHigh >= 255 ? 255 : g / nLow;
            const int mid = (i + j) / 2;
            // The first ramp covers at most seven pixels and the second at most five; the middle
            // of a long run keeps its value. For i = 10, j = 15 and height 63, mid is 12 and the
            // limits are 15, 31, 47, then 42, 21.
            ramp(i, std::min(i + 6, mid) + 1, 0, height);
            ramp(std::max(j - 6, mid) + 1, j, height, 0);
        }
        // Pixel j ended the run, so it cannot start another and is skipped.
        x = j + 1;
    }
}

// Locked memory and width of two masks of the same size.
bool SmoothPair(HBUF32 hS, HBUF32 hT, BYTE** s, BYTE** t, int* w, int* h) {
    int tw = 0, th = 0;
    if (!MaskSize(hS, w, h) || !MaskSize(hT, &tw, &th) || tw != *w || th != *h)
        return false;
    void* ms = nullptr;
    void* mt = nullptr;
    if (!buf32Lock(hS, BUF32_LOCK_READ, &ms))
        return false;
    if (!buf32Lock(hT, BUF32_LOCK_READWRITE, &mt)) {
        buf32Unlock(hS);
        return false;
    }
    *s = static_cast<BYTE*>(ms);
    *t = static_cast<BYTE*>(mt);
    return true;
}

} // namespace

int SmoothRowEdges(HBUF32 hS, HBUF32 hT, int y, int nSide) {
    BYTE *s = nullptr, *t = nullptr;
    int w = 0, h = 0;
    if (!SmoothPair(hS, hT, &s, &t, &w, &h))
        return FailLock(6);
    // A row outside the mask is no error: nothing is changed and the result is 1.
    if (y >= 0 && y < h) {
        const int ny = y + nSide;
        // Beyond the border there is no neighbour row. The null pointer reads as zeros in
        // SmoothLine, so a set border row counts as exposed.
        const BYTE* r = ny >= 0 && ny < h ? s + static_cast<size_t>(ny) * w : nullptr;
        BYTE* o = t + static_cast<size_t>(y) * w;
        SmoothLine(s + static_cast<size_t>(y) * w, r, 1, w, 12, 24,
                   [&](int a, int b, int va, int vb) { RampRow(o, a, b, va, vb); });
    }
    buf32Unlock(hT);
    buf32Unlock(hS);
    return 1;
}

int SmoothColumnEdges(HBUF32 hS, HBUF32 hT, int x, int nSide) {
    BYTE *s = nullptr, *t = nullptr;
    int w = 0, h = 0;
    if (!SmoothPair(hS, hT, &s, &t, &w, &h))
        return FailLock(7);
    if (x >= 0 && x < w) {
        const int nx = x + nSide;
        const BYTE* r = nx >= 0 && nx < w ? s + nx : nullptr;
        // The stride of w turns the column into a line of h pixels. The divisors are half those of
        // the rows, so six pixels already reach full height: 7 * 255 / 6 is 297.
        SmoothLine(s + x, r, static_cast<size_t>(w), h, 6, 12,
                   [&](int a, int b, int va, int vb) { RampColumn(t, w, x, a, b, va, vb); });
    }
    buf32Unlock(hT);
    buf32Unlock(hS);
    return 1;
}

int SmoothMaskEdges(HBUF32 hSource, HBUF32* phOut) {
    int w = 0, h = 0;
    if (!phOut || !MaskSize(hSource, &w, &h))
        return FailMemory(FN_SMOOTH, 1);
    *phOut = nullptr;
    // Declared before the locks, so on an early return they are released first and the copy is
    // freed after them.
    Owned out;
    if (!buf32DupBuf(hSource, &out.h))
        return FailMemory(FN_SMOOTH, 2);
    Lock ls, lt;
    if (!ls.Take(hSource, BUF32_LOCK_READ) || !lt.Take(out.h, BUF32_LOCK_READWRITE))
        return FailLock(8);
    // Each pass reads the unchanged source and only takes minima in the copy, so the order of the
    // row and column passes does not affect the result.
    for (int y = 0; y < h; ++y)
        if (!SmoothRowEdges(hSource, out.h, y, -1) || !SmoothRowEdges(hSource, out.h, y, 1))
            return 0;
    for (int x = 0; x < w; ++x)
        if (!SmoothColumnEdges(hSource, out.h, x, -1) || !SmoothColumnEdges(hSource, out.h, x, 1))
            return 0;
    ls.Release();
    lt.Release();
    *phOut = out.Release();
    return 1;
}

int ExtrudeMasks(HBUF32 hA, HBUF32 hB, HBUF32* phC, HBUF32* phD, int dx, int dy, int nKind, int bAntiAlias) {
    // Cleared before the checks, so the failure returns below leave both results null.
    if (phC)
        *phC = nullptr;
    if (phD)
        *phD = nullptr;
    int w = 0, h = 0;
    const bool palette = nKind == EXTRUDE_PALETTE_ALONG || nKind == EXTRUDE_PALETTE_AWAY;
    const bool along = nKind == EXTRUDE_PALETTE_ALONG;
    // A zero offset has to be refused because the step count n would be 0 and is divided by later.
    // phD matters only for the palette kinds.
    if (!phC || (palette && !phD) || (nKind != EXTRUDE_SINGLE && !palette) || (dx == 0 && dy == 0) ||
        !MaskSize(hA, &w, &h) || (along && !hB)) {
        c32SetDLLErrInfo(nullptr, 3200, 2, EXTRUDE_MODULE, FN_EXTRUDE, 1);
        return 0;
    }
    // Computed in 64 bits, since the sum can exceed an int. A width of 100 with dx = -30 gives
    // 130.
    const long long wideW = static_cast<long long>(w) + std::abs(static_cast<long long>(dx));
    const long long wideH = static_cast<long long>(h) + std::abs(static_cast<long long>(dy));
    if (wideW > 0x7FFFFFFF || wideH > 0x7FFFFFFF)
        return FailMemory(FN_EXTRUDE, 2);
    // 1. Diagonal gaps closed, so that no step slips through them.
    if (!CloseDiagonalGaps(hA, along ? hB : nullptr, dx < 0, dy < 0, nKind))
        return 0;
    // 2. The sweep mask and, for a palette, the sweep index.
    const int W = static_cast<int>(wideW), H = static_cast<int>(wideH);
    // Buffers are declared before their locks: destruction runs in reverse, so the locks go first.
    Owned C1, D1, C;
    Lock lockC1, lockD1;
    if (palette && (!buf32Alloc(&D1.h, 8, W, H, 1, nullptr)))
        return FailMemory(FN_EXTRUDE, 3);
    if (palette && !lockD1.Take(D1.h, BUF32_LOCK_READWRITE))
        return FailLock(10);
    if (!buf32Alloc(&C1.h, 8, W, H, 1, nullptr))
        return FailMemory(FN_EXTRUDE, 4);
    if (!lockC1.Take(C1.h, BUF32_LOCK_READWRITE))
        return FailLock(11);
    // 3. Edge lists of the three step directions.
    std::vector<POINT> listX, listY, listDiag;
    // Only the lists the line can ask for are built; a purely horizontal offset needs listX alone.
    // Their points are in hA's coordinates and get a position added when stamped.
    if (dx != 0 && !GetEdgePixels(hA, dx > 0 ? 2 : 1, &listX))
        return 0;
    if (dy != 0 && !GetEdgePixels(hA, dy > 0 ? 4 : 3, &listY))
        return 0;
    if (dx != 0 && dy != 0 && !GetEdgePixels(hA, DirectionCode(dx, dy), &listDiag))
        return 0;
    // 4. Steps and the far end.
    const int n = std::max(std::abs(dx), std::abs(dy));
    // Place of the far copy in the result. For (-3, 5) it is (0, 5), while the object lies at (3,
    // 0).
    const int sx = std::max(dx, 0), sy = std::max(dy, 0);
    Lock lockA, lockB;
    if (!lockA.Take(hA, BUF32_LOCK_READ) || (along && !lockB.Take(hB, BUF32_LOCK_READ)))
        return FailLock(12);
    const BYTE* B = along ? lockB.Mem() : nullptr;
    // 5. Index of the far end.
    if (palette && !CellPass(hA, along ? hB : nullptr, nullptr, D1.h, sx, sy, 20,
                             [&](BYTE, BYTE b, BYTE*, BYTE* d) { *d = along ? b : 255; }))
        return 0;
    // 6. The sweep: edge pixels stamped at every position from the far end.
    auto position = [&](int k) {
        return POINT{renderround::RoundInt(sx - static_cast<double>(k) * dx / n),
                     renderround::RoundInt(sy - static_cast<double>(k) * dy / n)};
    };
    // With anti-aliasing the last stamped position is k = n - 1, one step short of the object's
    // own place; without it k = n is included.
    const int m = bAntiAlias ? n : n + 1;
    int level = 255;
    for (int k = 0; k < m; ++k) {
        const POINT p = position(k), q = position(k + 1);
        // Falls from 255 at the far end: with n = 4 the levels are 255, 191, 127, 63, and 0 if k =
        // 4 is reached.
        level = (n - k) * 255 / n;
        // The move to the next position selects the edges: same y means a horizontal step, same x
        // a vertical one. At k = n the extrapolated position n + 1 still gives a valid direction.
        const std::vector<POINT>& list = p.y == q.y ? listX : p.x == q.x ? listY : listDiag;
        for (const POINT& e : list) {
            const int x = p.x + e.x, y = p.y + e.y;
            if (x < 0 || y < 0 || x >= W || y >= H)
                continue;
            *buf32PointAddr(C1.h, x, y) = 255;
            // Later stamps overwrite earlier ones, so where positions overlap the index nearest
            // the object wins.
            if (palette)
                *buf32PointAddr(D1.h, x, y) =
                    along ? B[static_cast<size_t>(e.y) * w + e.x] : static_cast<BYTE>(level);
        }
    }
    // 7. The whole silhouette at the last position.
    const POINT last = position(m - 1);
    if (!CellPass(hA, along ? hB : nullptr, C1.h, palette ? D1.h : nullptr, last.x, last.y, 30,
                  [&](BYTE, BYTE b, BYTE* c, BYTE* d) {
                      *c = 255;
                      *d = along ? b : static_cast<BYTE>(level);
                  }))
        return 0;
    // 8. Staircase edges ramped down, or a plain copy.
    lockC1.Release();
    if (bAntiAlias) {
        if (!SmoothMaskEdges(C1.h, &C.h))
            return 0;
    } else if (!buf32DupBuf(C1.h, &C.h)) {
        return FailMemory(FN_EXTRUDE, 5);
    }
    // 9. The far copy's own coverage, anti-aliased edges included.
    Lock lockC;
    if (!lockC.Take(C.h, BUF32_LOCK_READWRITE))
        return FailLock(13);
    // Taking the larger value brings back coverage that the ramps lowered: 63 under a source value
    // of 200 becomes 200, while 255 over 40 stays.
    if (!CellPass(hA, nullptr, C.h, nullptr, sx, sy, 40, [](BYTE a, BYTE, BYTE* c, BYTE*) {
            if (a > *c)
                *c = a;
        }))
        return 0;
    // Both results are unlocked before they are handed out; C1 is freed with its owner.
    lockC.Release();
    lockD1.Release();
    *phC = C.Release();
    if (palette)
        *phD = D1.Release();
    return 1;
}
