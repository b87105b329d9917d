// The mask builders of the selection library: rectangles, ellipses, lassos,
// the magic wand, soft edges and similar colours, and how a new shape is
// combined with the selection it changes.

#include "platform/suite/z32sel/Z32Sel.h"

#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

constexpr int kModule = 17940;
// Largest mask side a builder makes: a damaged point list or rectangle
// fails cleanly instead of asking for a huge block.
constexpr int kMaxSide = 32768;

// Records the code with a function and a place number and returns 0, so that a builder can leave
// with its result. Every entry point has its own function number; the two wand calls share their
// code and pass 4 and 5 to stay apart.
int Fail(int nCode, int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, kModule, nFunction, nPlace);
    return 0;
}

// An 8-bit plane placed in image coordinates.
struct Plane {
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<BYTE> px;

    // All pixels start at 0, so a builder only writes those that belong to the shape. Callers
    // check the sides first; negative ones would become huge once converted to size_t.
    bool Make(int left, int top, int width, int height) {
        x = left;
        y = top;
        w = width;
        h = height;
        try {
            px.assign(size_t(width) * size_t(height), 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // No range check: i and j are plane coordinates and must be inside. Rows follow each other
    // without padding, which lets px be passed whole to the buffer calls.
    BYTE& at(int i, int j) { return px[size_t(j) * size_t(w) + size_t(i)]; }
    BYTE get(int i, int j) const { return px[size_t(j) * size_t(w) + size_t(i)]; }
    // Value at image point (ix, iy); 0 outside.
    BYTE image(int ix, int iy) const {
        int i = ix - x, j = iy - y;
        return i >= 0 && j >= 0 && i < w && j < h ? get(i, j) : 0;
    }
    RECT box() const { return RECT{x, y, x + w, y + h}; }
};

bool ValidSide(long long v) { return v > 0 && v <= kMaxSide; }

// Copies the mask out of its buffer, so the caller can go on working while the record's handle
// stays unchanged. The third value of buf32GetWHU counts bytes per pixel, hence 1 for an 8-bit
// mask.
bool ReadPlane(HBUF32 h, int x, int y, Plane& out) {
    int w = 0, hh = 0, bpp = 0;
    if (!buf32GetWHU(h, &w, &hh, &bpp) || bpp != 1 || !out.Make(x, y, w, hh))
        return false;
    return buf32GetMem(h, 0, 0, w, hh, out.px.data()) != 0;
}

// The box of the non-zero pixels; false when there is none.
bool SetBox(const Plane& p, RECT& r) {
    // The result is relative to the plane, not the image, with right and bottom exclusive, just as
    // Crop expects it. A single pixel at (3, 5) gives 3, 5, 4, 6.
    int left = p.w, top = p.h, right = -1, bottom = -1;
    for (int j = 0; j < p.h; ++j)
        for (int i = 0; i < p.w; ++i)
            if (p.get(i, j)) {
                left = std::min(left, i);
                right = std::max(right, i);
                top = std::min(top, j);
                bottom = j;
            }
    if (right < 0)
        return false;
    r = RECT{left, top, right + 1, bottom + 1};
    return true;
}

// The rectangle must be non-empty and inside the plane, as rows are copied without clipping. The
// new origin adds the plane's own: a plane at x = 100 cropped from column 3 starts at 103, so the
// pixels keep their place in the image.
bool Crop(Plane& p, const RECT& r) {
    Plane c;
    if (!c.Make(p.x + r.left, p.y + r.top, r.right - r.left, r.bottom - r.top))
        return false;
    for (int j = 0; j < c.h; ++j)
        std::copy_n(&p.at(r.left, r.top + j), c.w, &c.at(0, j));
    p = std::move(c);
    return true;
}

// An empty rectangle is passed over instead of being merged. Otherwise an empty box at 0, 0 would
// stretch a box of 10, 10, 20, 20 to the origin.
RECT Union(const RECT& a, const RECT& b) {
    if (a.right <= a.left || a.bottom <= a.top)
        return b;
    if (b.right <= b.left || b.bottom <= b.top)
        return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Combines the shape with the record's mask and stores the result (see the
// header for the rules).
int StoreShape(LPSELINFO pSel, int nCombine, Plane& shape, int nKind, int nFunction) {
    // Every builder ends here. The old mask is read even when it is to be replaced, so an
    // unreadable one stops the call. The shape may be moved from, so the caller must not use it
    // afterwards.
    Plane old;
    const bool hasOld = pSel->hMask != nullptr;
    if (hasOld && !ReadPlane(pSel->hMask, pSel->x, pSel->y, old))
        return Fail(3200, nFunction, 2);
    Plane result;
    if (nCombine == 0 || (nCombine == 1 && !hasOld)) {
        // Replacing, or adding to nothing, takes the shape as it is. Subtracting from nothing
        // matches none of the branches and leaves the result empty, which clears the record below.
        result = std::move(shape);
    } else if (nCombine == 1) {
        RECT u = Union(old.box(), shape.box());
        if (!result.Make(u.left, u.top, u.right - u.left, u.bottom - u.top))
            return Fail(1001, nFunction, 3);
        // The union can cover pixels in neither box, for instance between two distant shapes;
        // image() answers 0 there.
        for (int j = 0; j < result.h; ++j)
            for (int i = 0; i < result.w; ++i)
                result.at(i, j) = std::max(old.image(result.x + i, result.y + j), shape.image(result.x + i, result.y + j));
    } else if (hasOld) {
        result = std::move(old);
        for (int j = 0; j < result.h; ++j)
            for (int i = 0; i < result.w; ++i) {
                BYTE& d = result.at(i, j);
                // A soft shape removes only part: an old value of 200 under a shape value of 128
                // becomes 200 x 127 / 255 = 99.
                d = BYTE(d * (255 - shape.image(result.x + i, result.y + j)) / 255);
            }
    }
    RECT set{};
    const bool any = result.w > 0 && SetBox(result, set);
    // Only a subtraction is cut here. Replacing and adding keep the full box, even when the shape
    // has a rim of zeros.
    if (any && nCombine == 2 && !Crop(result, set))
        return Fail(1001, nFunction, 4);
    HBUF32 hNew = nullptr;
    if (any) {
        // The new buffer is allocated and filled before the old one is freed. Until then each
        // failure can return with the record as it was.
        if (!buf32Alloc(&hNew, 8, result.w, result.h, 0, nullptr) ||
            !buf32MergeMem(hNew, 0, 0, result.px.data(), result.w, result.h)) {
            if (hNew)
                buf32Free(hNew);
            return Fail(1001, nFunction, 5);
        }
    }
    // Taken from the record before its fields are overwritten, because rcSecond must also cover
    // the place where the old selection has to be painted over.
    const RECT oldBox = hasOld ? RECT{pSel->x, pSel->y, pSel->x + pSel->nWidth, pSel->y + pSel->nHeight} : RECT{};
    if (pSel->hMask)
        buf32Free(pSel->hMask);
    pSel->hMask = hNew;
    if (any) {
        pSel->x = result.x;
        pSel->y = result.y;
        pSel->nWidth = result.w;
        pSel->nHeight = result.h;
        pSel->rcBounds = result.box();
    } else {
        // x and y keep their old values for an empty result; the zero size and the null mask mark
        // it as empty.
        pSel->nWidth = pSel->nHeight = 0;
        pSel->rcBounds = RECT{};
    }
    pSel->nShape = nCombine == 0 ? nKind : SEL32_SHAPE_OTHER;
    pSel->rcSecond = Union(oldBox, pSel->rcBounds);
    return 1;
}

bool CheckCall(LPSELINFO pSel, int nCombine) { return pSel && nCombine >= 0 && nCombine <= 2; }

bool CheckRect(const RECT* r) {
    // The sides in 64 bits: a rectangle from -2e9 to 2e9 is refused, not wrapped.
    return r && ValidSide(static_cast<long long>(r->right) - r->left) &&
           ValidSide(static_cast<long long>(r->bottom) - r->top);
}

// The 3 x 3 average of p over p's box grown by nGrow on every side, cut to
// rcLimit when it is not empty.
bool Smooth3(Plane& p, int nGrow, const RECT* rcLimit) {
    // With nGrow 1 the values that spread past the old border are kept; with 0 they are dropped. A
    // lone pixel of 255 gives (255 + 4) / 9 = 28 to itself and its eight neighbours, and a full
    // neighbourhood gives (2295 + 4) / 9 = 255.
    RECT r{p.x - nGrow, p.y - nGrow, p.x + p.w + nGrow, p.y + p.h + nGrow};
    if (rcLimit) {
        r.left = std::max(r.left, rcLimit->left);
        r.top = std::max(r.top, rcLimit->top);
        r.right = std::min(r.right, rcLimit->right);
        r.bottom = std::min(r.bottom, rcLimit->bottom);
    }
    Plane out;
    if (!out.Make(r.left, r.top, r.right - r.left, r.bottom - r.top))
        return false;
    for (int j = 0; j < out.h; ++j)
        for (int i = 0; i < out.w; ++i) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += p.image(out.x + i + dx, out.y + j + dy);
            out.at(i, j) = BYTE((sum + 4) / 9);
        }
    // The sums read p throughout, so the result goes to a second plane and replaces p only at the
    // end.
    p = std::move(out);
    return true;
}

// The points of a movable block of int32 pairs.
bool ReadPoints(HGLOBAL hPoints, int nCount, std::vector<POINT>& out) {
    // A pair of int32 values takes 8 bytes, so a block of 24 bytes is refused for a count of 4.
    // The product is formed in size_t, so a large count does not overflow int.
    if (!hPoints || nCount < 1 || size_t(GlobalSize(hPoints)) < size_t(nCount) * 8)
        return false;
    const int32_t* p = static_cast<const int32_t*>(GlobalLock(hPoints));
    if (!p)
        return false;
    bool ok = true;
    try {
        out.resize(size_t(nCount));
        for (int i = 0; i < nCount; ++i)
            out[size_t(i)] = POINT{p[2 * i], p[2 * i + 1]};
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Reached after a failed allocation as well, since the exception is caught above; the block is
    // not left locked.
    GlobalUnlock(hPoints);
    return ok;
}

// Calls f(x, y) for every pixel of the straight line from a to b, both ends
// included.
template <class F> void Line(POINT a, POINT b, F&& f) {
    // Bresenham's line, with dy kept negative so that one error term serves all directions. It is
    // done in 64 bits because the difference of two int coordinates may not fit in an int.
    long long dx = std::llabs((long long)b.x - a.x), dy = -std::llabs((long long)b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    long long err = dx + dy;
    long long x = a.x, y = a.y;
    for (;;) {
        f(int(x), int(y));
        if (x == b.x && y == b.y)
            return;
        // Both tests use the same e2, so one step may move in x and y together. From (0, 0) to (2,
        // 1) err starts at 1 and the pixels are (0, 0), (1, 1) and (2, 1). Equal ends give one
        // pixel.
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// A source picture read once: 1 or 3 channels, and the optional layer mask.
struct Source {
    int w = 0, h = 0, n = 0;
    std::vector<BYTE> px;
    std::vector<BYTE> layer; // empty: every pixel takes part

    // Copies the pixels and keeps no handle, so a prepared search works on the picture as it was
    // at this moment. A layer mask must have exactly the source's size, because one index
    // addresses both.
    bool Read(HBUF32 hSource, HBUF32 hLayer) {
        if (!buf32GetWHU(hSource, &w, &h, &n) || (n != 1 && n != 3) || !ValidSide(w) || !ValidSide(h))
            return false;
        try {
            px.resize(size_t(w) * size_t(h) * size_t(n));
            if (hLayer)
                layer.resize(size_t(w) * size_t(h));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!buf32GetMem(hSource, 0, 0, w, h, px.data()))
            return false;
        if (hLayer) {
            int lw = 0, lh = 0, lb = 0;
            if (!buf32GetWHU(hLayer, &lw, &lh, &lb) || lw != w || lh != h || lb != 1)
                return false;
            if (!buf32GetMem(hLayer, 0, 0, w, h, layer.data()))
                return false;
        }
        return true;
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    size_t index(int x, int y) const { return size_t(y) * size_t(w) + size_t(x); }
    bool takesPart(size_t i) const { return layer.empty() || layer[i] != 0; }
    const BYTE* colour(size_t i) const { return &px[i * size_t(n)]; }
};

// Floods 4-connected from the seeds through pixels that pass the test,
// setting them to 255 in the frame-sized plane.
template <class T> void Flood(const Source& s, Plane& sel, std::vector<size_t>& stack, T&& passes) {
    // The caller marks its seeds and puts them on the stack. A pixel is marked before it is
    // pushed, so it enters the stack at most once and the loop ends. The stack is empty on return
    // and can be used again.
    while (!stack.empty()) {
        const size_t i = stack.back();
        stack.pop_back();
        const int x = int(i % size_t(s.w)), y = int(i / size_t(s.w));
        const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
        for (int k = 0; k < 4; ++k) {
            if (!s.inside(nx[k], ny[k]))
                continue;
            const size_t j = s.index(nx[k], ny[k]);
            // Pixels that are already selected are not entered again, so the area of an earlier
            // seed acts as a wall for a later one.
            if (sel.px[j] || !s.takesPart(j) || !passes(j))
                continue;
            sel.px[j] = 255;
            stack.push_back(j);
        }
    }
}

int MagicWand(LPSELINFO pSel, int nCombine, HGLOBAL hPoints, int nCount, int nSeedMode, int bSmooth, int nTolerance,
              HBUF32 hSource, HBUF32 hLayer, int nFunction) {
    if (!CheckCall(pSel, nCombine) || nTolerance < 0 || nTolerance > 255 || (nSeedMode != 0 && nSeedMode != 1))
        return Fail(3200, nFunction, 1);
    std::vector<POINT> pts;
    Source s;
    if (!ReadPoints(hPoints, nCount, pts) || !s.Read(hSource, hLayer))
        return Fail(3200, nFunction, 1);
    Plane sel;
    // The plane has the source's size and starts at 0, 0, so an index into the source is also the
    // index into sel.px. Flood relies on this.
    if (!sel.Make(0, 0, s.w, s.h))
        return Fail(1001, nFunction, 6);
    std::vector<size_t> stack;
    try {
        if (nSeedMode == 0) {
            // The points are taken in order. One outside the source, excluded by the layer mask or
            // already covered by an earlier flood is passed over without an error.
            for (const POINT& p : pts) {
                if (!s.inside(p.x, p.y))
                    continue;
                const size_t i = s.index(p.x, p.y);
                if (sel.px[i] || !s.takesPart(i))
                    continue;
                const BYTE* c = s.colour(i);
                sel.px[i] = 255;
                stack.push_back(i);
                // Each pixel is compared with the seed, not with its neighbour, so a slow gradient
                // cannot carry the selection away. From a seed of 100 with tolerance 10, a run of
                // 100, 108, 116 stops before 116.
                Flood(s, sel, stack, [&](size_t j) {
                    const BYTE* q = s.colour(j);
                    for (int k = 0; k < s.n; ++k)
                        if (std::abs(int(q[k]) - int(c[k])) > nTolerance)
                            return false;
                    return true;
                });
            }
        } else {
            // The limits start inverted, so the first pixel visited sets both. If the path has no
            // usable pixel they stay so, but the stack is then empty too and the range is not
            // tested.
            int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
            std::vector<size_t> path;
            auto visit = [&](int x, int y) {
                if (!s.inside(x, y))
                    return;
                const size_t i = s.index(x, y);
                if (!s.takesPart(i))
                    return;
                const BYTE* c = s.colour(i);
                for (int k = 0; k < s.n; ++k) {
                    lo[k] = std::min(lo[k], int(c[k]));
                    hi[k] = std::max(hi[k], int(c[k]));
                }
                path.push_back(i);
            };
            // The last point is joined to itself, not to the first: the path stays open, and a
            // single point still visits its pixel.
            for (size_t k = 0; k < pts.size(); ++k)
                Line(pts[k], pts[k + 1 < pts.size() ? k + 1 : k], visit);
            auto inRange = [&](size_t j) {
                const BYTE* q = s.colour(j);
                // A path with values from 90 to 120 and a tolerance of 5 accepts 85 to 125 in that
                // channel. All channels must pass.
                for (int k = 0; k < s.n; ++k)
                    if (int(q[k]) < lo[k] - nTolerance || int(q[k]) > hi[k] + nTolerance)
                        return false;
                return true;
            };
            // The whole path is visited before any flooding, because the range is complete only
            // then. Lines meet at their common points, so repeated pixels are filtered here.
            for (size_t i : path)
                if (!sel.px[i]) {
                    sel.px[i] = 255;
                    stack.push_back(i);
                }
            Flood(s, sel, stack, inRange);
        }
    } catch (const std::bad_alloc&) {
        return Fail(1001, nFunction, 7);
    }
    RECT set{};
    if (SetBox(sel, set)) {
        // Cropping first keeps the averaging to the selected area. The frame stops the growth by
        // one pixel at the source's borders.
        const RECT frame{0, 0, s.w, s.h};
        if (!Crop(sel, set) || (bSmooth && !Smooth3(sel, 1, &frame)))
            return Fail(1001, nFunction, 8);
    } else {
        // Nothing was selected. An empty plane goes to StoreShape, which clears the record when
        // replacing and leaves the old pixels when adding or subtracting.
        sel = Plane{};
    }
    return StoreShape(pSel, nCombine, sel, SEL32_SHAPE_WAND, nFunction);
}

bool Ask(SEL32PROGRESSPROC pfn, void* pData, int nDone, int nTotal) { return !pfn || pfn(nDone, nTotal, pData); }

} // namespace

int sel32RectMakeMask(LPSELINFO pSel, int, int nCombine, const RECT* pRect) {
    if (!CheckCall(pSel, nCombine) || !CheckRect(pRect))
        return Fail(3200, 1, 1);
    Plane shape;
    if (!shape.Make(pRect->left, pRect->top, pRect->right - pRect->left, pRect->bottom - pRect->top))
        return Fail(1001, 1, 2);
    std::fill(shape.px.begin(), shape.px.end(), BYTE(255));
    return StoreShape(pSel, nCombine, shape, SEL32_SHAPE_RECT, 1);
}

int sel32EllipseMakeMask(LPSELINFO pSel, int, int nCombine, const RECT* pRect, int bSmooth) {
    if (!CheckCall(pSel, nCombine) || !CheckRect(pRect))
        return Fail(3200, 2, 1);
    Plane shape;
    const int w = pRect->right - pRect->left, h = pRect->bottom - pRect->top;
    if (!shape.Make(pRect->left, pRect->top, w, h))
        return Fail(1001, 2, 2);
    // In units of 1/s pixel the ellipse has radii a = s w / 2 and b = s h / 2
    // about the box's centre; a sample (px, py) is inside when
    // px^2 b^2 + py^2 a^2 <= a^2 b^2 (with px, py the doubled offsets, so
    // everything stays an integer).
    const int s = bSmooth ? 4 : 1;
    using I = __int128;
    // With sides up to 32768 and s = 4, A and B reach 2^17 and the limit 2^68, which no longer
    // fits in 64 bits.
    const I A = I(s) * w, B = I(s) * h; // doubled radii
    const I limit = A * A * B * B;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            int inside = 0;
            for (int l = 0; l < s; ++l)
                for (int k = 0; k < s; ++k) {
                    // Offsets from the centre, doubled to stay whole. For a 4 x 4 box without
                    // smoothing, the corner has dx = dy = -3 and 144 + 144 = 288 > 256, so it is
                    // outside; its neighbour with dx = -1 gives 160 and is inside.
                    const I dx = I(2) * s * i + 2 * k + 1 - A, dy = I(2) * s * j + 2 * l + 1 - B;
                    if (dx * dx * B * B + dy * dy * A * A <= limit)
                        ++inside;
                }
            // 8 of 16 samples give (2040 + 8) / 16 = 128, and all 16 give exactly 255.
            shape.at(i, j) = BYTE(bSmooth ? (inside * 255 + 8) / 16 : inside * 255);
        }
    return StoreShape(pSel, nCombine, shape, SEL32_SHAPE_ELLIPSE, 2);
}

int sel32LassoMakeMask(LPSELINFO pSel, int, int nCombine, int bSmooth, HGLOBAL hPoints, int nCount, RECT rcBounds,
                       int, int, int, int) {
    std::vector<POINT> pts;
    if (!CheckCall(pSel, nCombine) || !CheckRect(&rcBounds) || !ReadPoints(hPoints, nCount, pts))
        return Fail(3200, 3, 1);
    Plane shape;
    if (!shape.Make(rcBounds.left, rcBounds.top, rcBounds.right - rcBounds.left, rcBounds.bottom - rcBounds.top))
        return Fail(1001, 3, 2);
    const size_t n = pts.size();
    std::vector<double> xs;
    try {
        for (int j = 0; j < shape.h; ++j) {
            const long long y = (long long)shape.y + j;
            xs.clear();
            for (size_t k = 0; k < n; ++k) {
                const POINT a = pts[k], b = pts[(k + 1) % n];
                // The lower end counts and the upper does not, so a corner where the outline
                // passes through a row is counted once and the pairs below stay matched. Level
                // edges never count, which also rules out a division by zero.
                if ((a.y <= y && y < b.y) || (b.y <= y && y < a.y))
                    xs.push_back(a.x + double(y - a.y) * double(b.x - a.x) / double(b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                // Pixels whose point lies in [xs[k], xs[k + 1]).
                long long from = (long long)std::ceil(xs[k]) - shape.x;
                // Crossings at 2.5 and 6.0 fill the pixels 3, 4 and 5. The end is exclusive, so
                // two areas that meet at a crossing do not share a pixel.
                long long to = (long long)std::ceil(xs[k + 1]) - shape.x;
                from = std::max(from, 0LL);
                to = std::min(to, (long long)shape.w);
                for (long long i = from; i < to; ++i)
                    shape.at(int(i), j) = 255;
            }
        }
    } catch (const std::bad_alloc&) {
        return Fail(1001, 3, 3);
    }
    // Drawn after the fill so that thin parts, level edges and single points, which may cover no
    // pixel by the even-odd rule, are selected as well. Parts outside the bounds are skipped pixel
    // by pixel.
    for (size_t k = 0; k < n; ++k)
        Line(pts[k], pts[(k + 1) % n], [&](int x, int y) {
            const int i = x - shape.x, j = y - shape.y;
            if (i >= 0 && j >= 0 && i < shape.w && j < shape.h)
                shape.at(i, j) = 255;
        });
    if (bSmooth && !Smooth3(shape, 0, nullptr))
        return Fail(1001, 3, 4);
    return StoreShape(pSel, nCombine, shape, SEL32_SHAPE_LASSO, 3);
}

int sel32MagicWandMakeMask(LPSELINFO pSel, int, int nCombine, HGLOBAL hPoints, int nCount, RECT, int, int,
                           int nSeedMode, int bSmooth, int nTolerance, int, HBUF32 hSource, int, int) {
    return MagicWand(pSel, nCombine, hPoints, nCount, nSeedMode, bSmooth, nTolerance, hSource, nullptr, 4);
}

int sel32MagicWandMakeMaskEx(LPSELINFO pSel, int, int nCombine, HGLOBAL hPoints, int nCount, RECT, int, int,
                             int nSeedMode, int bSmooth, int nTolerance, int, HBUF32 hSource, HBUF32 hLayerMask, int,
                             int) {
    // In the shared code a null layer mask means that all pixels take part, so a missing one is
    // refused here and not silently ignored.
    if (!hLayerMask)
        return Fail(3200, 5, 1);
    return MagicWand(pSel, nCombine, hPoints, nCount, nSeedMode, bSmooth, nTolerance, hSource, hLayerMask, 5);
}

int sel32CalcSelectBound(LPSELINFO pSel, const RECT* pRect, int nCombine, int) {
    if (!pSel || !pRect)
        return Fail(3200, 6, 1);
    // An empty rectangle is a success without effect, even for nCombine 0, where it would
    // otherwise wipe the bounds.
    if (pRect->right <= pRect->left || pRect->bottom <= pRect->top)
        return 1;
    if (nCombine == 0)
        pSel->rcBounds = *pRect;
    else if (nCombine == 1)
        pSel->rcBounds = Union(pSel->rcBounds, *pRect);
    return 1;
}

int sel32SoftEdgeMakeMask(LPSELINFO pSel, int, int nWidth, SEL32PROGRESSPROC pfnProgress, void* pData) {
    if (!pSel || !pSel->hMask || nWidth < 0 || nWidth > 150)
        return Fail(3200, 7, 1);
    if (nWidth == 0)
        return 1;
    Plane m;
    if (!ReadPlane(pSel->hMask, pSel->x, pSel->y, m))
        return Fail(3200, 7, 2);
    // A width of 3 gives r = 2, a window of 5 x 5 and n = 25; a width of 4 gives the same. At 150
    // the window has 151 x 151 pixels and its largest sum, 5814255, still fits in an int.
    const int r = (nWidth + 1) / 2, d = 2 * r + 1, n = d * d;
    const int ow = m.w + 2 * r, oh = m.h + 2 * r;
    Plane out;
    // Window sums along the rows (sums[j][i] for out column i covers mask
    // columns i - 2r .. i), then down the columns, each from prefix sums.
    std::vector<int> sums, prefix;
    try {
        sums.assign(size_t(ow) * size_t(m.h), 0);
        // One array serves both passes, so it is sized for the longer side plus one. Element 0 is
        // not written again and must stay 0 as the start of each running sum.
        prefix.assign(size_t(std::max(m.w, m.h)) + 1, 0);
    } catch (const std::bad_alloc&) {
        return Fail(1001, 7, 3);
    }
    if (!out.Make(m.x - r, m.y - r, ow, oh))
        return Fail(1001, 7, 3);
    auto window = [&](int last, int count) { // prefix sum of [last - 2r, last] within 0..count-1
        // Clipping the window is what counts outside pixels as 0. With r = 1 and four columns,
        // output column 0 covers only mask column 0, and output column 5 only mask column 3.
        const int hiEnd = std::min(last + 1, count), loEnd = std::max(last - 2 * r, 0);
        return hiEnd > loEnd ? prefix[size_t(hiEnd)] - prefix[size_t(loEnd)] : 0;
    };
    for (int j = 0; j < m.h; ++j) {
        for (int i = 0; i < m.w; ++i)
            prefix[size_t(i) + 1] = prefix[size_t(i)] + m.get(i, j);
        for (int i = 0; i < ow; ++i)
            sums[size_t(j) * size_t(ow) + size_t(i)] = window(i, m.w);
    }
    for (int i = 0; i < ow; ++i) {
        for (int j = 0; j < m.h; ++j)
            prefix[size_t(j) + 1] = prefix[size_t(j)] + sums[size_t(j) * size_t(ow) + size_t(i)];
        // The divisor is the full n at the border too, so the edge fades out. Half of n is added
        // to round to the nearest value.
        for (int j = 0; j < oh; ++j)
            out.at(i, j) = BYTE((window(j, m.h) + n / 2) / n);
        // The record is not touched before StoreShape, so stopping here leaves the old selection
        // whole.
        if (!Ask(pfnProgress, pData, i + 1, ow))
            return Fail(5200, 7, 4);
    }
    return StoreShape(pSel, 0, out, SEL32_SHAPE_OTHER, 7);
}

struct tagSEL32SIMILAR {
    Source source;
};

HSEL32SIMILAR sel32SimilarInit(HBUF32 hSource) { return sel32SimilarInitEx(hSource, nullptr); }

HSEL32SIMILAR sel32SimilarInitEx(HBUF32 hSource, HBUF32 hLayerMask) {
    // The handle owns copies of the pixels and of the layer mask, and the caller must end it with
    // sel32SimilarEnd. On a bad source the half-made object is deleted here, so null leaves
    // nothing to release.
    auto* h = new (std::nothrow) tagSEL32SIMILAR;
    if (!h) {
        Fail(1001, 8, 1);
        return nullptr;
    }
    if (!h->source.Read(hSource, hLayerMask)) {
        delete h;
        Fail(3200, 8, 2);
        return nullptr;
    }
    return h;
}

int sel32SimilarMakeMask(HSEL32SIMILAR hSimilar, LPSELINFO pSel, int nTolerance, int nSoftness, int bContiguous,
                         SEL32PROGRESSPROC pfnProgress, void* pData) {
    if (!hSimilar || !pSel || !pSel->hMask || nTolerance < 0 || nTolerance > 255 || nSoftness < 0 ||
        nSoftness > 150)
        return Fail(3200, 9, 1);
    const Source& s = hSimilar->source;
    Plane old;
    if (!ReadPlane(pSel->hMask, pSel->x, pSel->y, old))
        return Fail(3200, 9, 2);
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    bool any = false;
    for (int j = 0; j < old.h; ++j)
        for (int i = 0; i < old.w; ++i) {
            const int x = old.x + i, y = old.y + j;
            // Only firmly selected pixels set the colour range; a faint rim would widen it with
            // colours from outside the selection.
            if (old.get(i, j) < 128 || !s.inside(x, y) || !s.takesPart(s.index(x, y)))
                continue;
            const BYTE* c = s.colour(s.index(x, y));
            for (int k = 0; k < s.n; ++k) {
                lo[k] = std::min(lo[k], int(c[k]));
                hi[k] = std::max(hi[k], int(c[k]));
            }
            any = true;
        }
    if (!any)
        return Fail(3200, 9, 3);
    auto value = [&](size_t idx) -> BYTE {
        if (!s.takesPart(idx))
            return 0;
        const BYTE* c = s.colour(idx);
        int dist = 0;
        // The distance is 0 inside the range, because both differences are then 0 or less. The
        // worst channel decides.
        for (int k = 0; k < s.n; ++k)
            dist = std::max({dist, lo[k] - int(c[k]), int(c[k]) - hi[k]});
        if (dist <= nTolerance)
            return 255;
        if (dist <= nTolerance + nSoftness)
            return BYTE(255 * (nTolerance + nSoftness + 1 - dist) / (nSoftness + 1));
        return 0;
    };
    Plane sel;
    if (!sel.Make(0, 0, s.w, s.h))
        return Fail(1001, 9, 4);
    std::vector<size_t> stack;
    try {
        for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
                const size_t idx = s.index(x, y);
                if (!bContiguous) {
                    sel.px[idx] = std::max(value(idx), old.image(x, y));
                } else if (old.image(x, y)) {
                    sel.px[idx] = std::max(value(idx), old.image(x, y));
                    stack.push_back(idx);
                }
            }
            if (!bContiguous && !Ask(pfnProgress, pData, y + 1, s.h))
                return Fail(5200, 9, 5);
        }
        if (bContiguous) {
            // Flood from the old selection through pixels of non-zero value.
            while (!stack.empty()) {
                const size_t i = stack.back();
                stack.pop_back();
                const int x = int(i % size_t(s.w)), y = int(i / size_t(s.w));
                const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
                for (int k = 0; k < 4; ++k) {
                    if (!s.inside(nx[k], ny[k]))
                        continue;
                    const size_t j = s.index(nx[k], ny[k]);
                    // A non-zero value doubles as the visited mark. That holds because pixels with
                    // value 0 are neither stored nor pushed.
                    if (sel.px[j])
                        continue;
                    const BYTE v = value(j);
                    if (!v)
                        continue;
                    sel.px[j] = v;
                    stack.push_back(j);
                }
            }
            // The flood has no row order to report, so progress is asked once, when it is done;
            // answering 0 still discards the result.
            if (!Ask(pfnProgress, pData, s.h, s.h))
                return Fail(5200, 9, 5);
        }
    } catch (const std::bad_alloc&) {
        return Fail(1001, 9, 6);
    }
    // Parts of the old mask outside the source are kept as they were.
    Plane merged;
    RECT u = Union(sel.box(), old.box());
    if (!merged.Make(u.left, u.top, u.right - u.left, u.bottom - u.top))
        return Fail(1001, 9, 7);
    for (int j = 0; j < merged.h; ++j)
        for (int i = 0; i < merged.w; ++i)
            merged.at(i, j) = std::max(sel.image(merged.x + i, merged.y + j), old.image(merged.x + i, merged.y + j));
    RECT set{};
    // The old mask has at least one pixel of 128 or more at this point, so a box is always found
    // and only the memory for the crop can fail.
    if (!SetBox(merged, set) || !Crop(merged, set))
        return Fail(1001, 9, 8);
    // The old mask is already merged in, so the result replaces it; combining again is not needed.
    return StoreShape(pSel, 0, merged, SEL32_SHAPE_OTHER, 9);
}

int sel32SimilarEnd(HSEL32SIMILAR hSimilar) {
    // Frees the copied picture with the handle. Null is accepted, as delete ignores it.
    delete hSimilar;
    return 1;
}
