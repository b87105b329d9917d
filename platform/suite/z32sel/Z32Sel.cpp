/*
 * Combines and measures 8-bit selection masks and turns a mask's outline into a marquee that can
 * be drawn. Mask pixels are reached through a scoped lock, so every return path gives the buffer
 * back. sel32CreateMarquee stores an edge list in the marquee, drawing and edge queries read it,
 * and sel32FreeMarquee releases it. The mapping callback kept by sel32Init is shared by all
 * marquees and is used at drawing time, so it must be set before a view is drawn.
 */
#include "platform/suite/z32sel/Z32Sel.h"

#include "platform/gdi/Drawing.h"
#include "platform/user/User.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

SEL32RECTPROC s_pfnRect = nullptr;
SEL32POINTSPROC s_pfnPoints = nullptr;

// One side of a mask pixel, in mask coordinates. The ends run clockwise on the screen, with the
// selected pixel on the right-hand side.
struct Edge {
    int x1, y1, x2, y2;
};

// Locks an 8-bit buffer for the scope; pixels() is null on failure.
class Locked8 {
public:
    // Only a buffer with one byte per pixel is locked. The size may already be filled in when the
    // lock fails, so callers test pixels() before they use width() or height().
    Locked8(HBUF32 h, int mode) : h_(h) {
        int bpp = 0;
        if (h && buf32GetWHU(h, &w_, &h8_, &bpp) && bpp == 1 && buf32Lock(h, mode, &mem_))
            ok_ = true;
    }
    ~Locked8() {
        if (ok_)
            buf32Unlock(h_);
    }
    BYTE* pixels() const { return ok_ ? static_cast<BYTE*>(mem_) : nullptr; }
    int width() const { return w_; }
    int height() const { return h8_; }

private:
    HBUF32 h_;
    void* mem_ = nullptr;
    int w_ = 0, h8_ = 0;
    bool ok_ = false;
};

} // namespace

int sel32Init(int, SEL32RECTPROC pfnRect, SEL32POINTSPROC pfnPoints, const int*) {
    s_pfnRect = pfnRect;
    s_pfnPoints = pfnPoints;
    return 1;
}

int sel32CombineMask(HBUF32 hTarget, HBUF32 hSource, int nWidth, int nHeight, int x, int y, int nOperation) {
    if (nOperation != 2 && nOperation != 3 && nOperation != 5)
        return 0;
    Locked8 t(hTarget, BUF32_LOCK_READWRITE);
    Locked8 s(hSource, BUF32_LOCK_READ);
    if (!t.pixels() || !s.pixels() || nWidth <= 0 || nHeight <= 0 || nWidth > s.width() || nHeight > s.height())
        return 0;
    BYTE* tp = t.pixels();
    const BYTE* sp = s.pixels();
    for (int ty = 0; ty < t.height(); ++ty) {
        for (int tx = 0; tx < t.width(); ++tx) {
            // Target to source coordinates: with x = 10, target column 12 reads source column 2,
            // and column 9 gives -1, which lies outside.
            int sx = tx - x, sy = ty - y;
            bool in = sx >= 0 && sy >= 0 && sx < nWidth && sy < nHeight;
            BYTE& d = tp[size_t(ty) * size_t(t.width()) + size_t(tx)];
            if (!in) {
                if (nOperation == 3)
                    d = 0;
                continue;
            }
            // For a target value of 200 and a source value of 128, operation 2 gives 200 x 127 /
            // 255 = 99, operation 3 gives 100 and operation 5 gives 72. The divisions round down.
            int v = sp[size_t(sy) * size_t(s.width()) + size_t(sx)];
            if (nOperation == 2)
                d = BYTE(d * (255 - v) / 255);
            else if (nOperation == 3)
                d = BYTE(d * v / 255);
            else
                d = BYTE(d > v ? d - v : 0);
        }
    }
    return 1;
}

int sel32ShrinkMask(HBUF32 hMask, int* px, int* py, int* pnWidth, int* pnHeight, int, int) {
    Locked8 m(hMask, BUF32_LOCK_READ);
    if (!m.pixels())
        return 0;
    // Starts with an inverted box, so the first non-zero pixel sets all four sides; right stays -1
    // when there is none. Any value above 0 counts here, while the marquee starts at 128, so a
    // soft rim can lie outside the ants.
    int left = m.width(), top = m.height(), right = -1, bottom = -1;
    for (int y = 0; y < m.height(); ++y) {
        const BYTE* row = m.pixels() + size_t(y) * size_t(m.width());
        for (int x = 0; x < m.width(); ++x) {
            if (!row[x])
                continue;
            if (x < left)
                left = x;
            if (x > right)
                right = x;
            if (y < top)
                top = y;
            bottom = y;
        }
    }
    bool none = right < 0;
    if (px)
        *px = none ? 0 : left;
    if (py)
        *py = none ? 0 : top;
    if (pnWidth)
        *pnWidth = none ? 0 : right - left + 1;
    if (pnHeight)
        *pnHeight = none ? 0 : bottom - top + 1;
    return 1;
}

int sel32CreateMarquee(const SELINFO* pSel, LPSELMARQUEE pMarquee, int, int) {
    if (!pSel || !pMarquee)
        return 0;
    Locked8 m(pSel->hMask, BUF32_LOCK_READ);
    if (!m.pixels())
        return 0;
    const int w = m.width(), h = m.height();
    // Points outside the mask count as not selected, so a selection that touches the mask's border
    // still gets a closed outline.
    auto on = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && m.pixels()[size_t(y) * size_t(w) + size_t(x)] >= 128;
    };
    std::vector<Edge> edges;
    try {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!on(x, y))
                    continue;
                // A side becomes an edge only where the neighbour is not selected. A single pixel
                // gives four edges; two side by side give six, as their common side is dropped
                // twice.
                if (!on(x, y - 1))
                    edges.push_back({x, y, x + 1, y});
                if (!on(x + 1, y))
                    edges.push_back({x + 1, y, x + 1, y + 1});
                if (!on(x, y + 1))
                    edges.push_back({x + 1, y + 1, x, y + 1});
                if (!on(x - 1, y))
                    edges.push_back({x, y + 1, x, y});
            }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    Edge* list = nullptr;
    if (!edges.empty()) {
        list = new (std::nothrow) Edge[edges.size()];
        if (!list)
            return 0;
        std::memcpy(list, edges.data(), edges.size() * sizeof(Edge));
    }
    // The marquee is written only now, after the list exists, so a failure leaves it as it was.
    // Clearing it also resets the phase and both colours, so sel32SetMarqueeColor has to come
    // after this call.
    std::memset(pMarquee, 0, sizeof(*pMarquee));
    pMarquee->pEdges = list;
    pMarquee->nEdges = int(edges.size());
    pMarquee->crFore = 0xFFFF00;
    return 1;
}

int sel32FreeMarquee(LPSELMARQUEE pMarquee) {
    if (!pMarquee)
        return 1;
    // The cast restores the type the list was allocated with, which delete[] needs. Clearing the
    // pointer and count makes a second call harmless.
    delete[] static_cast<Edge*>(pMarquee->pEdges);
    pMarquee->pEdges = nullptr;
    pMarquee->nEdges = 0;
    return 1;
}

int sel32SetMarqueeColor(COLORREF crFore, COLORREF crBack, LPSELMARQUEE pMarquee) {
    if (!pMarquee)
        return 0;
    pMarquee->crFore = crFore;
    pMarquee->crBack = crBack;
    return 1;
}

int sel32DrawMarquee(const RECT* pRect, LPSELMARQUEE pMarquee, HDC hdc, HWND hwnd, int, void* pObject) {
    // An empty marquee is accepted: nothing is drawn, yet the phase advances and the result is 1.
    if (!pRect || !pMarquee || (pMarquee->nEdges > 0 && !pMarquee->pEdges))
        return 0;
    HDC dc = hdc ? hdc : ::GetDC(hwnd);
    if (!dc)
        return 0;
    const int phase = pMarquee->nPhase & 7;
    auto ant = [&](LONG x, LONG y) {
        // With phase 0 the sums x + y of 0 to 3 are crFore and 4 to 7 crBack. At phase 1 the sum 3
        // changes to crBack, so the pattern moves towards smaller coordinates. The mask with 7
        // also works for negative sums.
        const bool fore = ((x + y + phase) & 7) < 4;
        ::SetPixel(dc, int(x), int(y), fore ? pMarquee->crFore : pMarquee->crBack);
    };
    const Edge* edges = static_cast<const Edge*>(pMarquee->pEdges);
    for (int i = 0; i < pMarquee->nEdges; ++i) {
        POINT a{pRect->left + edges[i].x1, pRect->top + edges[i].y1};
        POINT b{pRect->left + edges[i].x2, pRect->top + edges[i].y2};
        if (s_pfnRect && pObject)
            s_pfnRect(pObject, &a, &b, 0, 0);
        if (a.y == b.y) {
            const LONG from = std::min(a.x, b.x), to = std::max(a.x, b.x);
            // A reduced view can map both ends to one point; it also lands in this branch, where
            // from + 1 makes sure that one pixel is drawn.
            for (LONG x = from; x < std::max(to, from + 1); ++x)
                ant(x, a.y);
        } else {
            const LONG from = std::min(a.y, b.y), to = std::max(a.y, b.y);
            for (LONG y = from; y < to; ++y)
                ant(a.x, y);
        }
    }
    if (!hdc)
        ::ReleaseDC(hwnd, dc);
    pMarquee->nPhase = (phase + 1) & 7;
    return 1;
}

int sel32GetMarqueeEdge(const SELMARQUEE* pMarquee, int nIndex, int* px1, int* py1, int* px2, int* py2) {
    if (!pMarquee || nIndex < 0 || nIndex >= pMarquee->nEdges || !pMarquee->pEdges)
        return 0;
    const Edge& e = static_cast<const Edge*>(pMarquee->pEdges)[nIndex];
    if (px1)
        *px1 = e.x1;
    if (py1)
        *py1 = e.y1;
    if (px2)
        *px2 = e.x2;
    if (py2)
        *py2 = e.y2;
    return 1;
}
