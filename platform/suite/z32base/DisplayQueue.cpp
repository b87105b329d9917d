// The suite's display queue and display facts.

#include "platform/suite/z32base/DisplayQueue.h"

#include <cmath>
#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <set>
#include <tuple>

#include "platform/gdi/DeviceContext.h"
#include "platform/suite/z32base/DisplayDefer.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {

constexpr int kModule = 19700; // this library in the suite's error record
constexpr int kFnAddQueue = 1;

// One tile waiting to be drawn: the part of its grid cell that was queued.
struct Tile {
    HWND hwnd;
    RECT rect;
    int kind;
    int factor;
    D32QUEUEREQ req;
    bool tiled; // on the window's tile grid (merged with later requests)
    long tx, ty;
    int tw, th;
    bool showing = false; // a deferred showing: served by repainting the rectangle
};

struct TileKey {
    HWND hwnd;
    long tx, ty;
    int tw, th;
    bool operator<(const TileKey& o) const {
        return std::tie(hwnd, tx, ty, tw, th) < std::tie(o.hwnd, o.tx, o.ty, o.tw, o.th);
    }
};

struct State {
    std::list<Tile> tiles; // in the order they were first queued
    std::map<TileKey, std::list<Tile>::iterator> index;
    HWND first = nullptr;
    double gamma[3] = {1.0, 1.0, 1.0};
    std::set<HWND> deferring; // windows whose later showings wait here
    HWND serving = nullptr;   // the window repainting a deferred showing now
};

State& Queue() {
    static State state;
    return state;
}

long FloorDiv(long a, long b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

void Erase(std::list<Tile>::iterator it) {
    State& s = Queue();
    if (it->tiled)
        s.index.erase(TileKey{it->hwnd, it->tx, it->ty, it->tw, it->th});
    s.tiles.erase(it);
}

void DropWindow(HWND hwnd) {
    auto& tiles = Queue().tiles;
    for (auto it = tiles.begin(); it != tiles.end();) {
        auto next = std::next(it);
        if (it->hwnd == hwnd)
            Erase(it);
        it = next;
    }
}

// The next tile to serve (of `only`, or of the first-served window first,
// else the oldest); tiles of windows that no longer exist are dropped.
bool TakeTile(HWND only, Tile* out) {
    State& s = Queue();
    for (;;) {
        auto pick = s.tiles.end();
        if (only) {
            pick = std::find_if(s.tiles.begin(), s.tiles.end(), [&](const Tile& t) { return t.hwnd == only; });
        } else {
            if (s.first)
                pick = std::find_if(s.tiles.begin(), s.tiles.end(), [&](const Tile& t) { return t.hwnd == s.first; });
            if (pick == s.tiles.end() && !s.tiles.empty())
                pick = s.tiles.begin();
        }
        if (pick == s.tiles.end())
            return false;
        if (!::IsWindow(pick->hwnd)) {
            DropWindow(pick->hwnd);
            continue;
        }
        *out = *pick;
        Erase(pick);
        return true;
    }
}

// Taken out before its callback runs, so that the callback may queue again;
// a callback that answers FALSE drops the rest of its window's tiles.
void Serve(Tile& t) {
    if (t.showing) {
        // The window draws the part now, its later showings at once.
        State& s = Queue();
        const HWND was = s.serving;
        s.serving = t.hwnd;
        ::RedrawWindow(t.hwnd, &t.rect, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        s.serving = was;
        return;
    }
    if (!t.req.cb(D32_CODE_DRAW, 0, &t.rect, t.req.user))
        DropWindow(t.hwnd);
}

} // namespace

BOOL d32AddQueue(HWND hwnd, const RECT* pRect, int nKind, int nFactor, const D32QUEUEREQ* pReq) {
    if (!hwnd || !pRect || !pReq || pReq->nOne != 1 || !pReq->cb || nKind < 0 || nKind > 2) {
        c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 1, kModule, kFnAddQueue, 1);
        return FALSE;
    }
    if (pRect->right <= pRect->left || pRect->bottom <= pRect->top)
        return TRUE;
    State& s = Queue();
    const int tw = pReq->tileW, th = pReq->tileH;
    if (tw <= 0 || th <= 0) {
        s.tiles.push_back(Tile{hwnd, *pRect, nKind, nFactor, *pReq, false, 0, 0, 0, 0});
        return TRUE;
    }
    const long tx0 = FloorDiv(pRect->left, tw), tx1 = FloorDiv(pRect->right - 1, tw);
    const long ty0 = FloorDiv(pRect->top, th), ty1 = FloorDiv(pRect->bottom - 1, th);
    for (long ty = ty0; ty <= ty1; ++ty)
        for (long tx = tx0; tx <= tx1; ++tx) {
            RECT part{static_cast<LONG>(std::max<long>(pRect->left, tx * tw)),
                      static_cast<LONG>(std::max<long>(pRect->top, ty * th)),
                      static_cast<LONG>(std::min<long>(pRect->right, (tx + 1) * tw)),
                      static_cast<LONG>(std::min<long>(pRect->bottom, (ty + 1) * th))};
            const TileKey key{hwnd, tx, ty, tw, th};
            auto found = s.index.find(key);
            if (found != s.index.end()) {
                // Queued again before it was drawn: one tile covering both.
                Tile& t = *found->second;
                t.rect.left = std::min(t.rect.left, part.left);
                t.rect.top = std::min(t.rect.top, part.top);
                t.rect.right = std::max(t.rect.right, part.right);
                t.rect.bottom = std::max(t.rect.bottom, part.bottom);
                t.kind = nKind;
                t.factor = nFactor;
                t.req = *pReq;
                continue;
            }
            s.tiles.push_back(Tile{hwnd, part, nKind, nFactor, *pReq, true, tx, ty, tw, th});
            s.index[key] = std::prev(s.tiles.end());
        }
    return TRUE;
}

void d32DeleteQueue(HWND hwnd) {
    DropWindow(hwnd);
}

void d32SetFirstService(HWND hwnd) {
    Queue().first = hwnd;
}

BOOL d32IsInQueue(HWND hwnd, BOOL bDrawNow) {
    const auto& tiles = Queue().tiles;
    const bool any = std::any_of(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.hwnd == hwnd; });
    if (any && bDrawNow) {
        Tile t{};
        while (TakeTile(hwnd, &t))
            Serve(t);
    }
    return any ? TRUE : FALSE;
}

int d32DispatchQueue() {
    Tile t{};
    if (!TakeTile(nullptr, &t))
        return 0;
    Serve(t);
    return 1;
}

int d32QueueLength() {
    return static_cast<int>(Queue().tiles.size());
}

void d32DeferShowings(HWND hwnd, BOOL bDefer) {
    if (!hwnd)
        return;
    if (bDefer)
        Queue().deferring.insert(hwnd);
    else
        Queue().deferring.erase(hwnd);
}

bool D32DeferShowing(HDC hdc, const RECT& rect) {
    State& s = Queue();
    if (s.deferring.empty())
        return false;
    const HWND hwnd = ::WindowFromDC(hdc);
    if (!hwnd || hwnd == s.serving || !s.deferring.count(hwnd))
        return false;
    if (!::IsWindow(hwnd)) {
        s.deferring.erase(hwnd);
        return false;
    }
    // The rectangle in the window's client pixels.
    POINT corner[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ::LPtoDP(hdc, corner, 2);
    const RECT r{std::min(corner[0].x, corner[1].x), std::min(corner[0].y, corner[1].y),
                 std::max(corner[0].x, corner[1].x), std::max(corner[0].y, corner[1].y)};
    // One waiting showing per window, covering all its parts.
    for (Tile& t : s.tiles)
        if (t.showing && t.hwnd == hwnd) {
            t.rect = RECT{std::min(t.rect.left, r.left), std::min(t.rect.top, r.top),
                          std::max(t.rect.right, r.right), std::max(t.rect.bottom, r.bottom)};
            return true;
        }
    Tile t{hwnd, r, 0, 1, D32QUEUEREQ{}, false, 0, 0, 0, 0};
    t.showing = true;
    s.tiles.push_back(t);
    // A paint does not bring the program's idle time back; a message does.
    ::PostMessageA(hwnd, WM_NULL, 0, 0);
    return true;
}

int disp32GetDevInfo(int* pnKind, int* pnBitsPerPixel) {
    if (pnKind)
        *pnKind = DISP32_TRUECOLOR;
    if (pnBitsPerPixel)
        *pnBitsPerPixel = 24;
    return DISP32_TRUECOLOR;
}

int disp32SetDevType(int) {
    return DISP32_TRUECOLOR;
}

BOOL disp32NewScreenGamma(double dRed, double dGreen, double dBlue) {
    const double values[3] = {dRed, dGreen, dBlue};
    for (double v : values)
        if (!std::isfinite(v) || v < 0.1 || v > 10.0)
            return FALSE;
    State& s = Queue();
    for (int i = 0; i < 3; ++i)
        s.gamma[i] = values[i];
    return TRUE;
}

void disp32GetScreenGamma(double* pdRed, double* pdGreen, double* pdBlue) {
    const State& s = Queue();
    if (pdRed)
        *pdRed = s.gamma[0];
    if (pdGreen)
        *pdGreen = s.gamma[1];
    if (pdBlue)
        *pdBlue = s.gamma[2];
}
