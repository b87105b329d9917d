// Painting: update regions (client coordinates, kept as regions of the
// drawing layer), WM_PAINT, BeginPaint/EndPaint, window DCs clipped to the
// visible part of the window, scrolling, and the top-level surfaces.

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/display/Display.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Regions.h"
#include "platform/gdi/SurfaceDC.h"
#include "platform/user/Input.h"
#include "platform/user/Paint.h"
#include "platform/user/ScreenLink.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

// One entry per DC handed out. Release needs it to know which window's surface to present and how
// much of it; a null hwnd marks a screen DC.
struct DcInfo {
    HWND hwnd;
    bool paint;
    RECT area; // what the DC can draw on, in surface pixels
};
// Guards g_dcs. It is not recursive, so no function may call Release or MakeWindowDC while holding
// it.
std::mutex g_dcMutex;
std::map<HDC, DcInfo> g_dcs;

// Three separate reasons for WM_PAINT: a pending region, a pending frame, or an internal request
// without any region. `update` is tested only as a pointer, which is why ChangeUpdate drops
// regions that become empty.
bool NeedsPaint(Window* w) {
    return !w->destroyed && IsReallyVisible(w) && (w->update || w->ncPaint || w->internalPaint);
}

// Depth first, with a parent found before its children, so backgrounds are painted before what
// lies on them. A hidden window cuts off its entire subtree. With a filter, that window and its
// descendants qualify.
Window* FindInTree(Window* w, HWND filter) {
    if (!(w->style & WS_VISIBLE))
        return nullptr;
    if (NeedsPaint(w) && (!filter || w->hwnd == filter || IsChild(filter, w->hwnd)))
        return w;
    for (Window* c : w->children)
        if (Window* r = FindInTree(c, filter))
            return r;
    return nullptr;
}

RECT ClientRectOf(Window* w) {
    return {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
}

// Adds (or removes) a region given in the window's client coordinates.
void ChangeUpdate(Window* w, HRGN region, bool validate) {
    // A null region means the whole client area, both here and when adding.
    if (validate) {
        if (!w->update)
            return;
        if (!region) {
            DeleteObject(w->update);
            w->update = nullptr;
            return;
        }
        // An emptied region is deleted rather than kept, or NeedsPaint would go on asking for
        // WM_PAINT with nothing to draw.
        if (CombineRgn(w->update, w->update, region, RGN_DIFF) == NULLREGION) {
            DeleteObject(w->update);
            w->update = nullptr;
        }
        return;
    }
    // Cuts the addition to the client area: in a client of 200 x 100, a region (150,50)-(300,200)
    // adds only (150,50)-(200,100). One lying fully outside adds nothing.
    RECT rc = ClientRectOf(w);
    HRGN add = CreateRectRgnIndirect(&rc);
    if (region)
        CombineRgn(add, add, region, RGN_AND);
    RECT box;
    if (GetRgnBox(add, &box) == NULLREGION) {
        DeleteObject(add);
        return;
    }
    if (!w->update) {
        // The window takes over `add` here, so this path must not delete it; further down it is
        // merged and freed.
        w->update = add;
        return;
    }
    CombineRgn(w->update, w->update, add, RGN_OR);
    DeleteObject(add);
}

// Applies the flags to one window and then to its children, translating the region on the way
// down. The region stays the caller's; ChangeUpdate only reads it. A window that is not really
// visible collects no damage, and neither does anything below it.
void Redraw(Window* w, HRGN region, UINT flags, bool top) {
    if (!IsReallyVisible(w))
        return;
    if (flags & RDW_INVALIDATE) {
        ChangeUpdate(w, region, false);
        if (flags & RDW_ERASE)
            w->erase = true;
        if (flags & RDW_FRAME)
            w->ncPaint = true;
    }
    if (flags & RDW_INTERNALPAINT)
        w->internalPaint = true;
    if (flags & RDW_VALIDATE) {
        ChangeUpdate(w, region, true);
        if (flags & RDW_NOERASE)
            w->erase = false;
        if (flags & RDW_NOFRAME)
            w->ncPaint = false;
    }
    if (flags & RDW_NOINTERNALPAINT)
        w->internalPaint = false;
    // Without an explicit flag, children are included only when the parent lacks WS_CLIPCHILDREN,
    // since such a parent draws over them. RDW_NOCHILDREN wins when both child flags are given.
    bool children = !(flags & RDW_NOCHILDREN) && ((flags & RDW_ALLCHILDREN) || !(w->style & WS_CLIPCHILDREN));
    (void)top;
    if (!children)
        return;
    for (Window* c : w->children) {
        if (!(c->style & WS_VISIBLE))
            continue;
        // Offset from the parent's client coordinates to the child's: the child's position plus
        // the width of its frame. With rect.left 20 and client.left 2, x = 30 in the parent is x =
        // 8 in the child.
        int dx = c->rect.left + c->client.left, dy = c->rect.top + c->client.top;
        HRGN sub = nullptr;
        // Each child gets its own shifted copy, because the same region is needed unshifted for
        // the next sibling.
        if (region) {
            sub = CreateRectRgn(0, 0, 0, 0);
            CombineRgn(sub, region, nullptr, RGN_COPY);
            OffsetRgn(sub, -dx, -dy);
        } else {
            RECT rc = ClientRectOf(w);
            sub = CreateRectRgnIndirect(&rc);
            OffsetRgn(sub, -dx, -dy);
        }
        // Child frames overlap the parent too.
        RECT crect = c->rect;
        OffsetRect(&crect, -dx, -dy);
        HRGN frame = CreateRectRgnIndirect(&crect);
        bool touchesFrame = CombineRgn(frame, frame, sub, RGN_AND) != NULLREGION;
        DeleteObject(frame);
        // A frame outside the region loses the frame flag. One that is touched gains it on
        // invalidation even if the caller did not ask, as the parent's repaint may run over it.
        UINT childFlags = flags;
        if (!touchesFrame)
            childFlags &= ~RDW_FRAME;
        else if (flags & RDW_INVALIDATE)
            childFlags |= RDW_FRAME;
        // From here down the entire subtree takes part, whatever the clipping style of the windows
        // in between.
        Redraw(c, sub, childFlags | RDW_ALLCHILDREN, false);
        DeleteObject(sub);
    }
}

// WM_PAINT runs program code that may destroy windows. The window is therefore looked up again
// after the message, and children are kept as handles and resolved one by one just before use.
void UpdateNow(Window* w, bool children) {
    HWND hwnd = w->hwnd;
    if (NeedsPaint(w))
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    if (!children || !(w = Get(hwnd)))
        return;
    std::vector<HWND> kids;
    for (Window* c : w->children)
        kids.push_back(c->hwnd);
    for (HWND k : kids)
        if (Window* c = Get(k))
            UpdateNow(c, true);
}

// The part of a window (or its client area) that may be drawn, in the
// surface's pixels.
HRGN VisibleRegion(Window* w, bool client, bool clipChildren, bool clipSiblings) {
    // A hidden child gets an empty region, but a hidden top-level window keeps its full rectangle
    // and can be drawn on its surface. In either case the caller owns the returned region.
    if (!IsReallyVisible(w) && w->parent)
        return CreateRectRgn(0, 0, 0, 0);
    POINT o = client ? ClientOriginInSurface(w) : WindowOriginInSurface(w);
    RECT r = client ? RECT{o.x, o.y, o.x + w->client.right - w->client.left,
                           o.y + w->client.bottom - w->client.top}
                    : RECT{o.x, o.y, o.x + w->rect.right - w->rect.left, o.y + w->rect.bottom - w->rect.top};
    HRGN rgn = CreateRectRgnIndirect(&r);
    // Walks up to the top-level window, cutting by each ancestor's client area. A child 100 wide
    // at x = 150 in a client 200 wide keeps its left 50 pixels.
    for (Window* a = w; a->parent; a = a->parent) {
        Window* p = a->parent;
        POINT po = ClientOriginInSurface(p);
        HRGN pr = CreateRectRgn(po.x, po.y, po.x + p->client.right - p->client.left,
                                po.y + p->client.bottom - p->client.top);
        CombineRgn(rgn, rgn, pr, RGN_AND);
        DeleteObject(pr);
        // The caller decides for the window itself; for its ancestors their own style counts.
        bool cs = a == w ? clipSiblings : (a->style & WS_CLIPSIBLINGS) != 0;
        if (cs) {
            // Siblings ahead of this one in the list lie above it and are cut out. The walk stops
            // at the window itself, so those below it take nothing away.
            for (Window* s : p->children) {
                if (s == a)
                    break;
                if (!(s->style & WS_VISIBLE))
                    continue;
                HRGN sr = CreateRectRgn(po.x + s->rect.left, po.y + s->rect.top, po.x + s->rect.right,
                                        po.y + s->rect.bottom);
                CombineRgn(rgn, rgn, sr, RGN_DIFF);
                DeleteObject(sr);
            }
        }
    }
    if (clipChildren) {
        POINT co = ClientOriginInSurface(w);
        for (Window* c : w->children) {
            if (!(c->style & WS_VISIBLE))
                continue;
            HRGN cr = CreateRectRgn(co.x + c->rect.left, co.y + c->rect.top, co.x + c->rect.right,
                                    co.y + c->rect.bottom);
            CombineRgn(rgn, rgn, cr, RGN_DIFF);
            DeleteObject(cr);
        }
    }
    return rgn;
}

// `extra` is relative to the DC's origin and is copied before it is shifted, so the caller keeps
// its region unchanged. Returns null when the top-level window has no surface.
HDC MakeWindowDC(Window* w, bool client, HRGN extra, bool paint) {
    Window* top = TopLevelOf(w);
    EnsureSurface(top);
    if (!top->surface)
        return nullptr;
    bool clipChildren = (w->style & WS_CLIPCHILDREN) != 0;
    bool clipSiblings = (w->style & WS_CLIPSIBLINGS) != 0;
    HRGN vis = VisibleRegion(w, client, clipChildren, clipSiblings);
    POINT o = client ? ClientOriginInSurface(w) : WindowOriginInSurface(w);
    if (extra) {
        HRGN e = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(e, extra, nullptr, RGN_COPY);
        OffsetRgn(e, o.x, o.y);
        CombineRgn(vis, vis, e, RGN_AND);
        DeleteObject(e);
    }
    HDC dc = kn::CreateSurfaceDC(top->surface, o, vis);
    // Remembers the bounding box of the drawable part, as Release has no region left to ask. An
    // L-shaped region is thus presented as its full rectangle.
    RECT area{};
    GetRgnBox(vis, &area);
    DeleteObject(vis);
    if (dc) {
        std::lock_guard<std::mutex> lock(g_dcMutex);
        g_dcs[dc] = {w->hwnd, paint, area};
    }
    return dc;
}

// Releases a window or screen DC; what it could draw on goes to the screen
// (the update region at EndPaint, the DC's window area at ReleaseDC).
void Release(HDC dc) {
    DcInfo info{};
    {
        // The entry is taken out under the lock, while deleting and presenting happen after it is
        // dropped. An unknown DC, null included, is ignored.
        std::lock_guard<std::mutex> lock(g_dcMutex);
        auto it = g_dcs.find(dc);
        if (it == g_dcs.end())
            return;
        info = it->second;
        g_dcs.erase(it);
    }
    kn::DeleteSurfaceDC(dc);
    if (!info.hwnd) {
        kn::Display().PresentScreen(info.area);
        return;
    }
    // The window may have been destroyed while the DC was out; then nothing is presented.
    if (Window* w = Get(info.hwnd))
        QueuePresent(TopLevelOf(w), info.area);
}

// Sends the pending WM_NCPAINT and WM_ERASEBKGND at once, WM_PAINT later.
void EraseNow(Window* w, bool children) {
    HWND hwnd = w->hwnd;
    if (!IsReallyVisible(w))
        return;
    if (w->ncPaint) {
        // Cleared before sending, so that a new frame request made by the handler survives. The
        // same order is used for `erase` below.
        w->ncPaint = false;
        SendMessageA(hwnd, WM_NCPAINT, 1, 0);
        if (!(w = Get(hwnd)))
            return;
    }
    // The update region itself stays, so WM_PAINT still follows; BeginPaint then finds `erase`
    // cleared and does not send a second WM_ERASEBKGND unless something sets it again.
    if (w->erase && w->update) {
        w->erase = false;
        HDC dc = MakeWindowDC(w, true, w->update, false);
        SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        Release(dc);
        if (!(w = Get(hwnd)))
            return;
    }
    if (!children)
        return;
    std::vector<HWND> kids;
    for (Window* c : w->children)
        kids.push_back(c->hwnd);
    for (HWND k : kids)
        if (Window* c = Get(k))
            EraseNow(c, true);
}

} // namespace

namespace kn::user {

// Picks the next window of the queue's thread that needs painting, or null. The lock covers only
// the copying of the list; the search through the trees runs without it.
Window* FindWindowToPaint(MessageQueue& queue, HWND filter) {
    std::vector<Window*> tops;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (Window* t : s.topLevel)
            if (t->threadId == queue.threadId && !t->destroyed)
                tops.push_back(t);
    }
    for (Window* t : tops)
        if (Window* w = FindInTree(t, filter))
            return w;
    return nullptr;
}

void InvalidateWholeWindow(Window* w, bool frame, bool children) {
    Redraw(w, nullptr,
           RDW_INVALIDATE | RDW_ERASE | (frame ? RDW_FRAME : 0) |
               (children ? RDW_ALLCHILDREN : RDW_NOCHILDREN),
           true);
}

// Repaints what a child covered, with every visible child touching that area. A window without a
// parent has nothing to invalidate here.
void InvalidateParentArea(Window* w, const RECT& rectInParent) {
    Window* p = w->parent;
    if (!p)
        return;
    RECT r = rectInParent;
    HRGN rgn = CreateRectRgnIndirect(&r);
    Redraw(p, rgn, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN, true);
    DeleteObject(rgn);
}

// Drops the pending region, the DCs still out for this window and, for a top-level window, its
// surface. Nothing is presented, unlike in Release.
void ReleaseWindowPaintState(Window* w) {
    if (w->update) {
        DeleteObject(w->update);
        w->update = nullptr;
    }
    std::vector<HDC> dcs;
    {
        std::lock_guard<std::mutex> lock(g_dcMutex);
        // Collected first and erased afterwards, since erasing an entry would invalidate the
        // iterator of the running loop.
        for (auto& [dc, info] : g_dcs)
            if (info.hwnd == w->hwnd)
                dcs.push_back(dc);
        for (HDC dc : dcs)
            g_dcs.erase(dc);
    }
    for (HDC dc : dcs)
        kn::DeleteSurfaceDC(dc);
    if (!w->parent && w->surface)
        kn::Display().DestroyWindowSurface(w->hwnd);
}

// Gives a top-level window a surface of its current size and does nothing for children, which draw
// on their top-level window's. Callers must still check `surface` for null.
void EnsureSurface(Window* w) {
    if (w->parent)
        return;
    ConnectDisplay();
    // At least one pixel each way, so a window of zero width or height still asks for a usable
    // surface.
    int width = std::max<int>(1, w->rect.right - w->rect.left);
    int height = std::max<int>(1, w->rect.bottom - w->rect.top);
    if (!w->surface) {
        w->surface = kn::Display().CreateWindowSurface(w->hwnd, width, height);
    } else if (w->surface->Width() != width || w->surface->Height() != height) {
        std::shared_ptr<Surface> s = kn::Display().ResizeWindowSurface(w->hwnd, width, height);
        // If resizing yields nothing, the old surface stays in use at its old size.
        if (s)
            w->surface = s;
    }
}

void PresentTopLevel(Window* w) {
    if (!w || w->parent || !w->surface)
        return;
    RECT all{0, 0, w->surface->Width(), w->surface->Height()};
    QueuePresent(w, all);
}

} // namespace kn::user

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN updateRegion, UINT flags) {
    // No window means every top-level window with its children. The handles are copied under the
    // lock and the lock is released before any redraw, which can send messages.
    if (!hwnd) {
        std::vector<HWND> tops;
        {
            UserState& s = State();
            std::lock_guard<std::mutex> lock(s.mutex);
            for (Window* t : s.topLevel)
                tops.push_back(t->hwnd);
        }
        for (HWND t : tops)
            RedrawWindow(t, update, updateRegion, flags | RDW_ALLCHILDREN);
        return TRUE;
    }
    Window* w = Get(hwnd);
    if (!w)
        return FALSE;
    HRGN rgn = nullptr;
    // A region takes precedence over the rectangle. With neither, `rgn` stays null and stands for
    // the whole client area.
    if (updateRegion) {
        rgn = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(rgn, updateRegion, nullptr, RGN_COPY);
    } else if (update) {
        rgn = CreateRectRgnIndirect(update);
    }
    Redraw(w, rgn, flags, true);
    if (rgn)
        DeleteObject(rgn);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        // RDW_UPDATENOW covers RDW_ERASENOW, because painting sends the frame and erase messages
        // on its way through BeginPaint.
        if (flags & RDW_UPDATENOW) {
            UpdateNow(w, (flags & RDW_ALLCHILDREN) != 0);
        } else if ((w = Get(hwnd))) {
            EraseNow(w, (flags & RDW_ALLCHILDREN) != 0);
        }
    }
    return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    return RedrawWindow(hwnd, rect, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    if (!region)
        return InvalidateRect(hwnd, nullptr, erase);
    return RedrawWindow(hwnd, nullptr, region, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}

// Validating part of the window leaves a pending erase and frame in place; only a null rectangle
// cancels them too. Children keep their own update regions.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return RedrawWindow(hwnd, rect, nullptr,
                        RDW_VALIDATE | RDW_NOCHILDREN | (rect ? 0 : RDW_NOERASE | RDW_NOFRAME));
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    return RedrawWindow(hwnd, nullptr, region, RDW_VALIDATE | RDW_NOCHILDREN | (region ? 0 : RDW_NOERASE));
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
    Window* w = Get(hwnd);
    if (!w)
        return FALSE;
    if (!w->update) {
        if (rect)
            SetRectEmpty(rect);
        return FALSE;
    }
    // Read before the erase below, whose message handlers may change or even destroy the window.
    if (rect)
        GetRgnBox(w->update, rect);
    if (erase && w->erase)
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
    return TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase) {
    Window* w = Get(hwnd);
    if (!w || !region)
        return ERROR;
    if (!w->update) {
        SetRectRgn(region, 0, 0, 0, 0);
        return NULLREGION;
    }
    // Copies the region out, so the caller's handle stays its own and the update region is not
    // consumed. The return value tells its kind, taken before any erase message is sent.
    int kind = CombineRgn(region, w->update, nullptr, RGN_COPY);
    if (erase && w->erase)
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_NOCHILDREN);
    return kind;
}

// Paints at once instead of waiting for the queue. Windows in the tree with nothing pending get no
// message.
BOOL UpdateWindow(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w)
        return FALSE;
    UpdateNow(w, true);
    return TRUE;
}

// Consumes the pending paint state and hands out a DC limited to it. A window procedure that
// handles WM_PAINT without this call or a validation keeps getting the message.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Window* w = Get(hwnd);
    if (!w || !ps)
        return nullptr;
    std::memset(ps, 0, sizeof(*ps));
    CaretWindowPainting(hwnd, true);
    // The frame goes first, while the update region is still in place; its handler may destroy the
    // window, hence the second lookup.
    if (w->ncPaint) {
        w->ncPaint = false;
        SendMessageA(hwnd, WM_NCPAINT, 1, 0);
        if (!(w = Get(hwnd)))
            return nullptr;
    }
    // The region is detached before the program draws. Anything invalidated from here on starts a
    // new region and brings another WM_PAINT, instead of being lost when this one is deleted.
    HRGN paint = w->update;
    w->update = nullptr;
    bool erase = w->erase;
    w->erase = false;
    w->internalPaint = false;
    // A paint caused only by the frame or an internal request has no region: the DC then clips
    // everything away and rcPaint is empty.
    if (!paint)
        paint = CreateRectRgn(0, 0, 0, 0);
    HDC dc = MakeWindowDC(w, true, paint, true);
    GetRgnBox(paint, &ps->rcPaint);
    RECT client = ClientRectOf(w);
    // The region may reach past the client area, for example after a scroll shifted it: a box
    // ending at x = 300 in a client 200 wide gives rcPaint.right = 200.
    IntersectRect(&ps->rcPaint, &ps->rcPaint, &client);
    DeleteObject(paint);
    ps->hdc = dc;
    // A zero answer means the handler did not erase, so fErase tells the program to do it. Sent
    // after `hdc` is made, since the handler draws on that same DC, within its clipping.
    if (erase && dc)
        ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

// Releasing the DC is what queues the painted area for the screen.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (ps && ps->hdc)
        Release(ps->hdc);
    CaretWindowPainting(hwnd, false);
    return TRUE;
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    if (!hwnd) {
        std::shared_ptr<kn::Surface> screen = kn::Display().ScreenSurface();
        // The screen DC starts at 0,0 with no clip region; its area is the full screen, which
        // Release presents.
        HDC dc = kn::CreateSurfaceDC(screen, {0, 0}, nullptr);
        if (dc) {
            std::lock_guard<std::mutex> lock(g_dcMutex);
            g_dcs[dc] = {nullptr, false, RECT{0, 0, screen->Width(), screen->Height()}};
        }
        return dc;
    }
    Window* w = Get(hwnd);
    if (!w)
        return nullptr;
    bool client = !(flags & DCX_WINDOW);
    HRGN extra = nullptr;
    // An intersecting region narrows the visible region before the DC exists, and with it the area
    // presented later. An excluded one is only selected as a clip afterwards, so that area stays
    // as large as before.
    if (clip && (flags & DCX_INTERSECTRGN))
        extra = clip;
    HDC dc = MakeWindowDC(w, client, extra, false);
    if (dc && clip && (flags & DCX_EXCLUDERGN))
        ExtSelectClipRgn(dc, clip, RGN_DIFF);
    return dc;
}

HDC GetDC(HWND hwnd) {
    return GetDCEx(hwnd, nullptr, 0);
}

HDC GetWindowDC(HWND hwnd) {
    return GetDCEx(hwnd, nullptr, DCX_WINDOW);
}

// Goes by the DC alone and ignores the window. The check has its own scope because Release locks
// the same mutex again. Returns 0 for a DC not in the table, such as one already released.
int ReleaseDC(HWND, HDC dc) {
    {
        std::lock_guard<std::mutex> lock(g_dcMutex);
        if (!g_dcs.count(dc))
            return 0;
    }
    Release(dc);
    return 1;
}

HWND WindowFromDC(HDC dc) {
    std::lock_guard<std::mutex> lock(g_dcMutex);
    auto it = g_dcs.find(dc);
    // Null stands both for an unknown DC and for a screen DC.
    return it == g_dcs.end() ? nullptr : it->second.hwnd;
}

int ExcludeUpdateRgn(HDC dc, HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w)
        return ERROR;
    if (!w->update)
        return GetClipBox(dc, nullptr) ? SIMPLEREGION : NULLREGION;
    // Takes the pending area out of the DC's clipping, so that drawing now leaves those pixels to
    // the coming WM_PAINT.
    return ExtSelectClipRgn(dc, w->update, RGN_DIFF);
}

// Shifts the pixels on the surface, works out the strip left uncovered, moves the children and
// then invalidates the strip if asked. Returns the kind of the uncovered region, or ERROR for an
// unknown window.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   LPRECT updateRect, UINT flags) {
    Window* w = Get(hwnd);
    if (!w)
        return ERROR;
    RECT area = scroll ? *scroll : ClientRectOf(w);
    RECT client = ClientRectOf(w);
    IntersectRect(&area, &area, &client);
    // Pixels are both read and written inside `limit` only: the scrolled area cut to the client
    // area and to `clip`.
    RECT limit = area;
    if (clip)
        IntersectRect(&limit, &limit, clip);
    Window* top = TopLevelOf(w);
    EnsureSurface(top);
    if (top->surface && IsReallyVisible(w) && (dx || dy)) {
        // Move the pixels that stay visible, in an order that never reads a
        // pixel already overwritten.
        POINT o = ClientOriginInSurface(w);
        HRGN vis =
            VisibleRegion(w, true, (w->style & WS_CLIPCHILDREN) != 0, (w->style & WS_CLIPSIBLINGS) != 0);
        kn::Surface& s = *top->surface;
        // The destination is the shifted area cut back to the limit. With a limit of 0..100 and dy
        // = 10, rows 10..99 are written from rows 0..89.
        RECT dst = limit;
        OffsetRect(&dst, dx, dy);
        IntersectRect(&dst, &dst, &limit);
        int y0 = dst.top, y1 = dst.bottom, step = 1;
        // Moving down starts at the bottom row: 99 is filled from 89 first, so each source row is
        // read before it is overwritten. Moving up runs from the top.
        if (dy > 0) {
            y0 = dst.bottom - 1;
            y1 = dst.top - 1;
            step = -1;
        }
        for (int y = y0; y != y1; y += step) {
            int sy = y - dy + o.y, ty = y + o.y;
            if (sy < 0 || ty < 0 || sy >= s.Height() || ty >= s.Height())
                continue;
            // A copy of the source row makes the horizontal order irrelevant, which matters when
            // dy is 0 and a row is shifted onto itself.
            std::vector<uint32_t> row(s.Row(sy), s.Row(sy) + s.Width());
            for (int x = dst.left; x < dst.right; ++x) {
                int sx = x - dx + o.x, tx = x + o.x;
                if (sx < 0 || tx < 0 || sx >= s.Width() || tx >= s.Width())
                    continue;
                // Both ends must be visible, otherwise pixels of a covering sibling or a clipped
                // child would be dragged along or overwritten.
                if (PtInRegion(vis, tx, ty) && PtInRegion(vis, sx, sy))
                    s.Row(ty)[tx] = row[static_cast<size_t>(sx)];
            }
        }
        DeleteObject(vis);
        RECT moved = dst;
        OffsetRect(&moved, o.x, o.y);
        QueuePresent(top, moved);
    }
    // The uncovered part, and the moved old update region.
    HRGN uncovered = CreateRectRgnIndirect(&limit);
    // What the shifted area no longer covers within the limit: for 0..100 and dy = 10 the strip
    // 0..10, and for a shift larger than the limit all of it.
    RECT moved = limit;
    OffsetRect(&moved, dx, dy);
    HRGN movedRgn = CreateRectRgnIndirect(&moved);
    HRGN inLimit = CreateRectRgnIndirect(&limit);
    CombineRgn(movedRgn, movedRgn, inLimit, RGN_AND);
    CombineRgn(uncovered, uncovered, movedRgn, RGN_DIFF);
    DeleteObject(movedRgn);
    DeleteObject(inLimit);
    // Damage still waiting moves along with the picture, so the stale pixels are repainted where
    // they now are.
    if (w->update)
        OffsetRgn(w->update, dx, dy);
    if (update)
        CombineRgn(update, uncovered, nullptr, RGN_COPY);
    if (updateRect)
        GetRgnBox(uncovered, updateRect);
    if ((flags & SW_SCROLLCHILDREN) || (!scroll && !(flags & 0x8000))) {
        std::vector<HWND> kids;
        for (Window* c : w->children)
            kids.push_back(c->hwnd);
        // Done before the invalidation below, so that the uncovered strip is passed on to children
        // at their new positions. SWP_NOREDRAW keeps each move from causing a repaint of its own.
        for (HWND k : kids)
            if (Window* c = Get(k))
                SetWindowPos(k, nullptr, c->rect.left + dx, c->rect.top + dy, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    if (flags & SW_INVALIDATE)
        RedrawWindow(hwnd, nullptr, uncovered,
                     RDW_INVALIDATE | RDW_ALLCHILDREN | ((flags & SW_ERASE) ? RDW_ERASE : 0));
    RECT box;
    // NULLREGION here means nothing was uncovered, as with a shift of 0,0.
    int kind = GetRgnBox(uncovered, &box);
    DeleteObject(uncovered);
    return kind;
}

// The uncovered strip is always invalidated with erasing, and a null `scroll` moves the child
// windows too.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, SW_INVALIDATE | SW_ERASE) != ERROR;
}
