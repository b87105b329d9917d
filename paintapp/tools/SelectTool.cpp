/*
 * Turns mouse and keyboard input on a frame view into new selections or into moves of the existing
 * one. A press goes through fnHitTestPress, which either starts a move with BeginMove or lets the
 * tool collect a rectangle, an ellipse or a point path in image coordinates. When the shape is
 * complete, the tool calls fnPutBack, then fnPrepare to open the undo entry and install a fresh
 * selection, then a mask builder, then fnFinish to commit or cancel; that order must hold. The
 * tools share one gesture state, g, and one set of options, so two gestures cannot overlap.
 */
#include "paintapp/tools/SelectTool.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndoEntry.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/SelCommands.h"
#include "paintapp/tools/SelUndo.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CException.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Input.h"

namespace {

// Turns the allocation exception into a null result, so callers can cancel their open undo entry
// with a plain check. The caught exception object is released through its own Delete.
CSelection* NewSelection() {
    try {
        return new CSelection;
    } catch (CMemoryException* x) {
        x->Delete();
    }
    return nullptr;
}

// Passed to c32SetDLLErrInfo with a number that differs at each call for the same module, so a
// reported failure can be told apart from the others.
constexpr int kModuleTools = 14606;
constexpr int kModuleTrack = 14608;

// The one gesture in progress.
struct Tracking {
    // Image coordinates, like the shape, the path and the last point, so a scroll during the
    // gesture does not shift them.
    POINT anchor{};
    // The shape as last drawn. ShowShape needs exactly these values to erase it again.
    RECT shape{};
    bool shapeShown = false;
    bool shapeIsRect = true;
    std::vector<POINT> path;
    // Separate from buttonDown because a lasso path stays open between presses, until a double
    // click or a cancel.
    bool pathActive = false;
    bool buttonDown = false;
    // Owned here while it is off its frame. fnPutBack returns it to the frame or deletes it.
    CSelection* aside = nullptr;
    CFrbView* asideView = nullptr;
    int asideFrame = 0;
    // a move
    bool moving = false;
    bool outline = false;
    // Moved pixels that have not been announced yet; EndMove announces them and clears this.
    bool pending = false;
    // Marks a move begun by an arrow key, so that a key release does not end a mouse drag.
    bool keyboard = false;
    // The image point the selection has followed so far; the next step is the difference from it.
    POINT last{};
    unsigned serial = 0; // push serial of the newest move step
    // Step of the arrow keys in pixels, from 1 to 10.
    int nudge = 0;
    CFrbUndoEntry entry; // the new selection's entry
    CWnd* timerOwner = nullptr; // the panel whose repeat timer runs a move
} g;

FrbSelectOptions s_options;

// With a null window SetRepeatTimer serves as the question whether a timer is running, so the stop
// is skipped when none is.
void StopTimerOf(CWnd* w) {
    if (SetRepeatTimer(nullptr, FALSE))
        SetRepeatTimer(w, FALSE);
}

// Gives null when the view, document, current frame or layer is missing or the layer cannot be
// loaded. Callers take null as nothing to work on, and must ask again after a step that may change
// the frame.
CFrameLayer* LayerOf(CFrbView* v) {
    CFrbDoc* d = v ? v->GetDocument() : nullptr;
    CFrameLayer* L = d && v->fnHasCurrentFrame() ? d->fnGetLayer(v->m_nCurFrame) : nullptr;
    return L && d->fnEnsureLoaded(L) ? L : nullptr;
}

// The rectangle travels as the hint argument, cast to an object pointer it is not. It must stay
// alive until fnUpdate returns, and an empty one causes no update.
void RepaintImage(CFrbView* v, const RECT& r) {
    if (FrbRectEmpty(r))
        return;
    v->fnSetUpdating(1);
    v->fnUpdate(nullptr, 1, reinterpret_cast<CObject*>(const_cast<RECT*>(&r)));
    v->fnSetUpdating(0);
}

// Keeps a point on a pixel of the frame: with w = 100 an x of 100 becomes 99 and -3 becomes 0.
// Width and height must be at least 1, or the clamp range is reversed.
POINT Clamp(POINT p, int w, int h) {
    return POINT{std::clamp<LONG>(p.x, 0, w - 1), std::clamp<LONG>(p.y, 0, h - 1)};
}

// XOR feedback of the shape (dotted, drawn twice to erase).
void DrawShape(CFrbView* v, const RECT& image, bool rect, HDC paintDC = nullptr) {
    // A paint context belongs to the caller and is not released below; without one the window's
    // own context is borrowed.
    HDC dc = paintDC ? paintDC : ::GetDC(v->m_hWnd);
    if (!dc)
        return;
    POINT a = v->fnImageToClient(POINT{image.left, image.top});
    POINT b = v->fnImageToClient(POINT{image.right, image.bottom});
    HPEN pen = ::CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    // R2_NOT inverts the screen pixels, so an identical second call restores them. The same
    // corners, shape kind and view position are needed for that, and the null brush keeps the
    // interior untouched.
    const int rop = ::SetROP2(dc, R2_NOT);
    if (rect)
        ::Rectangle(dc, a.x, a.y, b.x, b.y);
    else
        ::Ellipse(dc, a.x, a.y, b.x, b.y);
    ::SetROP2(dc, rop);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
    if (!paintDC)
        ::ReleaseDC(v->m_hWnd, dc);
}

void ShowShape(CFrbView* v, const RECT* next, bool rect) {
    // The old shape has to go before g.shape is overwritten, since its stored values are what
    // erases it. A null next just erases. Overlay bit 4 follows shapeShown.
    if (g.shapeShown) {
        DrawShape(v, g.shape, g.shapeIsRect);
        v->m_nOverlay &= ~4;
    }
    g.shapeShown = false;
    if (next) {
        g.shape = *next;
        g.shapeIsRect = rect;
        DrawShape(v, g.shape, rect);
        g.shapeShown = true;
        v->m_nOverlay |= 4;
    }
}

// Draws the whole path, so callers draw once to erase, change the path, and draw again. Fewer than
// two points draw nothing, which keeps that pairing right for the first point too.
void DrawPath(CFrbView* v, HDC paintDC = nullptr) {
    if (g.path.size() < 2)
        return;
    HDC dc = paintDC ? paintDC : ::GetDC(v->m_hWnd);
    if (!dc)
        return;
    std::vector<POINT> client;
    for (const POINT& p : g.path)
        client.push_back(v->fnImageToClient(p));
    // This mode gives back the former pixels when the same line is drawn a second time.
    const int rop = ::SetROP2(dc, R2_NOTXORPEN);
    ::Polyline(dc, client.data(), int(client.size()));
    ::SetROP2(dc, rop);
    if (!paintDC)
        ::ReleaseDC(v->m_hWnd, dc);
}

// Appends a point unless it repeats the last one.
bool Append(POINT p) {
    // A repeat counts as success, because the lasso cancels its gesture when this returns false.
    if (!g.path.empty() && g.path.back().x == p.x && g.path.back().y == p.y)
        return true;
    try {
        g.path.push_back(p);
    } catch (const std::bad_alloc&) {
        // The path keeps its earlier points when memory runs out; the caller decides whether to go
        // on.
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleTrack, 1, 1);
        return false;
    }
    return true;
}

// Overlay bit 16 and pathActive are set together here and cleared by FreePath.
void StartPath(CFrbView* v, POINT image) {
    g.path.clear();
    g.pathActive = true;
    g.buttonDown = true;
    Append(image);
    v->m_nOverlay |= 16;
}

// Wipes the drawn path by repainting a rectangle far larger than the path instead of inverting it
// again. The points are gone afterwards, so bounds, count and PathBlock must be taken first.
void FreePath(CFrbView* v) {
    if (g.pathActive && v)
        RepaintImage(v, RECT{0, 0, 1 << 20, 1 << 20});
    g.path.clear();
    g.pathActive = false;
    g.buttonDown = false;
    if (v)
        v->m_nOverlay &= ~16;
}

// The path's bounds, the first point of largest x, grown by one with smooth.
RECT PathBounds(int grow, POINT* pRight) {
    // Needs at least one point. Right and bottom are exclusive: points (2,3) and (5,1) give
    // {2,1,6,4}, and with grow 1 {1,0,7,5}.
    RECT r{g.path[0].x, g.path[0].y, g.path[0].x + 1, g.path[0].y + 1};
    POINT right = g.path[0];
    for (const POINT& p : g.path) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x + 1);
        r.bottom = std::max(r.bottom, p.y + 1);
        // The strict comparison keeps the first of several points that share the largest x.
        if (p.x > right.x)
            right = p;
    }
    if (pRight)
        *pRight = right;
    return RECT{r.left - grow, r.top - grow, r.right + grow, r.bottom + grow};
}

// Copies the path into a movable block of 32-bit x, y pairs, 8 bytes a point and 13 zeroed bytes
// more, so 3 points take 37 bytes. The caller frees it with GlobalFree; null means the error is
// already recorded.
HGLOBAL PathBlock() {
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, g.path.size() * 8 + 13);
    auto* p = h ? static_cast<int32_t*>(::GlobalLock(h)) : nullptr;
    if (!p) {
        if (h)
            ::GlobalFree(h);
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleTrack, 2, 1);
        return nullptr;
    }
    for (size_t i = 0; i < g.path.size(); ++i) {
        p[2 * i] = int32_t(g.path[i].x);
        p[2 * i + 1] = int32_t(g.path[i].y);
    }
    ::GlobalUnlock(h);
    return h;
}

// Takes ownership from the frame, so the old selection neither draws nor takes part while a new
// shape is drawn. The frame index is kept because the view's current frame may differ when
// fnPutBack runs.
void SetAside(CFrameLayer* L, CFrbView* v) {
    g.aside = L->m_pSel;
    g.asideView = v;
    g.asideFrame = v->m_nCurFrame;
    L->m_pSel = nullptr;
    RepaintImage(v, FrbSelRect(g.aside));
}

// BeginSelectionMove: the step (29003 lifts the pixels, 29004 the outline
// only) and, for a selection that is not floating, its pixels lifted.
BOOL BeginMove(CFrbView* v, CSelectTool* pTool, bool keyboard, POINT image) {
    CFrameLayer* L = LayerOf(v);
    CFrbDoc* d = v->GetDocument();
    if (!L || !L->m_pSel)
        return FALSE;
    // Arrow keys pass no tool and therefore move the pixels even with outline only set. A floating
    // selection also moves with its pixels.
    const bool outline = pTool && s_options.bOutlineOnly && !L->m_pSel->m_bFloating;
    const UINT name = outline ? 29004 : 29003;
    CFrbUndoEntry entry;
    // The lift alters the selection, so the frame goes on with a copy while the undo record keeps
    // the untouched object.
    if (name == 29003 && !L->m_pSel->m_bFloating) {
        if (!entry.fnBegin(v, name, FrbSelMoveUndoProc, nullptr))
            return FALSE;
        auto* copy = NewSelection();
        if (!copy || !copy->fnCopy(*L->m_pSel)) {
            delete copy;
            entry.fnCancel();
            c32SetDLLErrInfo(nullptr, 1001, 2, kModuleTrack, 3, 1);
            return FALSE;
        }
        L->m_pSel = copy; // the record holds the former object
    } else {
        // One step for consecutive moves of the same selection on the frame.
        auto* latest = dynamic_cast<CFrbUndo*>(d->m_undo.fnGetLatestUndo(FALSE));
        const bool merge = d->m_bLastMove && latest && latest->m_nNameId == name &&
                           latest->m_pfnProc == FrbSelMoveUndoProc && latest->m_nFrame == v->m_nCurFrame &&
                           latest->m_nKind == 0 && d->m_undo.fnGetPushSerial() == g.serial &&
                           d->m_undo.fnGetStepSerial() < g.serial;
        if (!merge && !entry.fnBegin(v, name, FrbSelMoveUndoProc, reinterpret_cast<void*>(intptr_t(outline))))
            return FALSE;
    }
    if (!L->m_pSel->m_bFloating && !outline) {
        const RECT former = FrbSelRect(L->m_pSel);
        int warn = 1;
        const int lifted = FrbLiftSelection(*v, *L, &warn, TRUE, TRUE);
        // On failure the copy is deleted and the pointer cleared before the exchange, so the
        // record receives null and not a deleted object. FrbRestoreSelection uses up the record,
        // hence fnRelease and not fnCancel.
        if (lifted <= 0) {
            delete L->m_pSel;
            L->m_pSel = nullptr;
            if (entry.fnIsOpen()) {
                FrbRestoreSelection(entry.fnEntry(), d);
                entry.fnRelease();
            }
            return FALSE;
        }
        // The press was inside before the lift but may be outside what was lifted from the layer.
        // The selection is then centred on the pointer: bounds {10,10,20,20} and a press at
        // (12,30) move it by (-3,15).
        if (!keyboard && GetEditTarget() == 1) {
            BOOL inside = FALSE;
            SelHitTest(*L->m_pSel, image.x, image.y, &inside);
            if (!inside) {
                const RECT r = FrbSelRect(L->m_pSel);
                L->fnMoveSelection(image.x - (r.left + r.right) / 2, image.y - (r.top + r.bottom) / 2, FALSE, FALSE);
            }
        }
        if (pTool)
            pTool->fnUpdateButtons();
        // The area as it was before the lift, which the lifted selection may no longer cover.
        RepaintImage(v, former);
        g.pending = true;
    }
    // Not open when the move was joined to the former step. The serial is read after the commit,
    // so that it names this step for the next comparison.
    if (entry.fnIsOpen()) {
        entry.fnCommit(name);
        g.serial = d->m_undo.fnGetPushSerial();
        d->m_bLastMove = 1;
        d->fnFramesChanged(v->m_nCurFrame, 1, 0);
    }
    g.moving = true;
    g.outline = outline;
    g.keyboard = keyboard;
    g.last = image;
    return TRUE;
}

// The rectangle returned by fnMoveSelection is what needs repainting. An outline move changes no
// pixels, so it leaves nothing pending.
void MoveBy(CFrbView* v, int dx, int dy) {
    CFrameLayer* L = LayerOf(v);
    if (!L || !L->m_pSel || (!dx && !dy))
        return;
    const RECT r = L->fnMoveSelection(dx, dy, TRUE, TRUE);
    RepaintImage(v, r);
    if (!g.outline)
        g.pending = true;
}

// The timer is stopped before the check for a move, so it cannot outlast one that has already
// ended.
void EndMove(CFrbView* v) {
    if (g.timerOwner) {
        StopTimerOf(g.timerOwner);
        g.timerOwner = nullptr;
    }
    if (!g.moving)
        return;
    g.moving = false;
    CFrbDoc* d = v->GetDocument();
    // Moved pixels are announced here once for the whole gesture rather than at each step.
    if (g.pending && d) {
        d->fnFramesChanged(v->m_nCurFrame, 1, 0x101);
        d->fnUpdateFrameViews(v, v->m_nCurFrame, 0, nullptr);
    }
    g.pending = false;
}

// Scrolls towards the pointer with the selection taken off the frame, so
// that neither its old place nor the scroll draws its pixels.
void ScrollDetached(CFrbView* v, CFrameLayer* L) {
    // Until the last line this local is the sole holder of the object. A return added in between
    // would lose the selection.
    CSelection* sel = L->m_pSel;
    const RECT r = FrbSelRect(sel);
    L->m_pSel = nullptr;
    if (!g.outline)
        RepaintImage(v, r);
    FrbSetAutoScrollContinuing(AutoScroll(v, -1, -1, FALSE));
    L->m_pSel = sel;
}

} // namespace

void FrbTrackSelectionMove(CFrbView* pView, int x, int y) {
    CFrameLayer* L = LayerOf(pView);
    if (!L || !L->m_pSel)
        return;
    // Outside the view the frame is scrolled first and the pointer then pulled back to the client
    // edge, so the selection follows what has just come into view.
    if (NeedAutoScroll(pView, x, y)) {
        ScrollDetached(pView, L);
        RECT client{};
        pView->GetClientRect(&client);
        x = std::clamp<int>(x, client.left, client.right - 1);
        y = std::clamp<int>(y, client.top, client.bottom - 1);
    } else {
        FrbSetAutoScrollContinuing(FALSE);
    }
    const POINT image = Clamp(pView->fnClientToImage(POINT{x, y}), L->m_nWidth, L->m_nHeight);
    // Several screen pixels may fall on one image pixel when zoomed in; such moves are dropped.
    if (image.x == g.last.x && image.y == g.last.y)
        return;
    // From last (10,10) to (14,8) the selection moves by (4,-2). Storing the new point afterwards
    // keeps the steps from adding up twice.
    MoveBy(pView, image.x - g.last.x, image.y - g.last.y);
    g.last = image;
}

// Starts a move that follows the pointer without a pressed button, by placing the cursor on the
// selection's centre and capturing the mouse. It lifts no pixels and opens no undo entry itself,
// so a selection that is not floating moves as an outline. FrbEndFollowMode ends it.
BOOL FrbBeginFollowMode(CFrbView* pView) {
    CFrameLayer* L = LayerOf(pView);
    if (!L || !L->m_pSel || g.moving)
        return FALSE;
    const RECT r = FrbSelRect(L->m_pSel);
    const POINT centre = pView->fnImageToClient(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    POINT screen = centre;
    ::ClientToScreen(pView->m_hWnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    ResetAutoScroll();
    pView->SetCapture();
    ::SetCursor(::LoadCursor(nullptr, IDC_CROSS));
    pView->m_nMouseMode = 1;
    g.moving = true;
    g.outline = !L->m_pSel->m_bFloating;
    g.keyboard = false;
    g.pending = false;
    // Derived from the same client point the cursor was put on, so a mouse message from that spot
    // gives no movement.
    g.last = Clamp(pView->fnClientToImage(centre), L->m_nWidth, L->m_nHeight);
    return TRUE;
}

void FrbFollowMouse(CFrbView* pView, int x, int y) {
    if (pView->m_nMouseMode == 1 && g.moving)
        FrbTrackSelectionMove(pView, x, y);
}

void FrbEndFollowMode(CFrbView* pView) {
    // Without follow mode this returns at once, which leaves an ordinary drag alone.
    if (pView->m_nMouseMode != 1)
        return;
    pView->m_nMouseMode = 0;
    EndMove(pView);
    if (::GetCapture() == pView->m_hWnd)
        ::ReleaseCapture();
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

// Tells how far the view must scroll for a key move, as a positive amount on one side per axis.
// With the selection at {90,10,120,40}, visible {0,0,100,100} and a frame of 200 by 200, dx = 10
// takes the corner from x 90 to 100, just outside, so right = 10. With dx = 5 it stays at 95 and
// nothing scrolls.
RECT FrbKeyMoveScroll(const RECT& sel, const RECT& visible, int nWidth, int nHeight, int dx, int dy) {
    RECT part{std::max(sel.left, std::max<LONG>(0, visible.left)), std::max(sel.top, std::max<LONG>(0, visible.top)),
              std::min(sel.right, std::min<LONG>(nWidth, visible.right)),
              std::min(sel.bottom, std::min<LONG>(nHeight, visible.bottom))};
    if (part.right <= part.left || part.bottom <= part.top)
        return RECT{}; // nothing of it shows: no scrolling
    // The corner opposite to the move, moved and kept in the frame.
    const POINT ref{dx > 0 ? part.left : part.right - 1, dy > 0 ? part.top : part.bottom - 1};
    // At the frame's edge the corner stops there, so a visible edge does not cause a scroll beyond
    // the frame.
    const POINT to{std::clamp<LONG>(ref.x + dx, 0, nWidth - 1), std::clamp<LONG>(ref.y + dy, 0, nHeight - 1)};
    RECT scroll{};
    if (dx && (to.x < visible.left || to.x >= visible.right))
        (dx < 0 ? scroll.left : scroll.right) = std::abs(dx);
    if (dy && (to.y < visible.top || to.y >= visible.bottom))
        (dy < 0 ? scroll.top : scroll.bottom) = std::abs(dy);
    return scroll;
}

// Hands out the shared options themselves, so a change affects the selection tools at once.
FrbSelectOptions& FrbSelectToolOptions() {
    return s_options;
}

// A view of the live path; it becomes empty when FreePath runs.
const std::vector<POINT>& FrbSelectPath() {
    return g.path;
}

// Computes the shape's rectangle with exclusive right and bottom, from the anchor a and the
// pointer p, in a frame of W by H. Without bDrag the size is fixed and the anchor plays no part.
RECT FrbShapeRect(POINT a, POINT p, int W, int H, const FrbShapeOptions& o) {
    RECT r{};
    if (!o.bDrag) {
        // The size is capped at the frame, which the shift at the end relies on. A width of 5
        // centred on x = 10 gives 8 to 13.
        int w = std::min(o.nFixedWidth, W), h = std::min(o.nFixedHeight, H);
        if (o.bEqualSides)
            w = h = std::min(w, h);
        r = o.bFromCentre ? RECT{p.x - w / 2, p.y - h / 2, p.x - w / 2 + w, p.y - h / 2 + h}
                          : RECT{p.x, p.y, p.x + w, p.y + h};
    } else if (!o.bFromCentre && !o.bEqualSides) {
        // The added one includes the pixels under both points: (10,10) to (12,15) gives
        // {10,10,13,16}, and a lone click one pixel.
        return RECT{std::min(a.x, p.x), std::min(a.y, p.y), std::max(a.x, p.x) + 1, std::max(a.y, p.y) + 1};
    } else {
        int dx = std::abs(int(p.x - a.x)), dy = std::abs(int(p.y - a.y));
        const int sx = p.x < a.x ? -1 : 1, sy = p.y < a.y ? -1 : 1;
        if (o.bFromCentre) {
            // A centred shape reaches to both sides, so half the frame is the limit: W = 100 turns
            // dx = 70 into 50.
            if (2 * dx > W)
                dx = W / 2;
            if (2 * dy > H)
                dy = H / 2;
        }
        if (o.bEqualSides)
            dx = dy = std::min(dx, dy);
        // Centre (50,50) and pointer (57,46) with equal sides give dx = dy = 4 and the corners
        // (46,54) and (54,46). Sorted and grown by one that is {46,46,55,55}, 9 pixels a side with
        // the centre in the middle.
        const POINT from = o.bFromCentre ? POINT{a.x - sx * dx, a.y - sy * dy} : a;
        const POINT to{a.x + sx * dx, a.y + sy * dy};
        r = RECT{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
        if (r.right - r.left < W)
            ++r.right;
        if (r.bottom - r.top < H)
            ++r.bottom;
        // A square dragged from a corner is not shifted, since that would pull its fixed corner
        // off the anchor.
        if (!o.bFromCentre)
            return r;
    }
    // Back into the frame.
    if (r.right > W) {
        // Moves the shape without resizing it: 95 to 105 in a frame 100 wide becomes 90 to 100.
        // One side per axis is enough, because the shape is no larger than the frame.
        const int d = W - r.right;
        r.left += d;
        r.right += d;
    } else if (r.left < 0) {
        const int d = -r.left;
        r.left += d;
        r.right += d;
    }
    if (r.bottom > H) {
        const int d = H - r.bottom;
        r.top += d;
        r.bottom += d;
    } else if (r.top < 0) {
        const int d = -r.top;
        r.top += d;
        r.bottom += d;
    }
    return r;
}

// A alone gives 1 and S alone gives 2. Both keys, neither key or a held Ctrl give 0, a plain new
// selection.
int FrbCombineMode(bool bA, bool bS, bool bCtrl) {
    if (bCtrl || bA == bS)
        return 0;
    return bA ? 1 : 2;
}

// GetKeyState returns a negative value while a key is down, as of the message being handled.
// pnMode may be null if just the yes or no matters.
BOOL GetCombineKeys(int* pnMode) {
    const int m = FrbCombineMode(::GetKeyState('A') < 0, ::GetKeyState('S') < 0, ::GetKeyState(VK_CONTROL) < 0);
    if (pnMode)
        *pnMode = m;
    return m != 0;
}

// The result says whether the test could be made, and pbInside holds the answer. A failed lock
// leaves pbInside FALSE, so the callers here, which look at nothing else, treat it as outside.
BOOL SelHitTest(const CSelection& sel, int x, int y, BOOL* pbInside) {
    *pbInside = FALSE;
    const SELINFO& i = sel.m_info;
    const RECT& pr = i.rcSecond;
    if (!FrbRectEmpty(pr) && (x < pr.left || y < pr.top || x > pr.right || y > pr.bottom))
        return TRUE;
    if (!i.hMask || x < i.x || y < i.y || x >= i.x + i.nWidth || y >= i.y + i.nHeight)
        return TRUE;
    if (!buf32Lock(i.hMask, BUF32_LOCK_READ, nullptr))
        return FALSE;
    // The mask starts at the selection's corner: with i.x = 20, an x of 25 reads column 5. A
    // partly selected edge pixel counts as inside, since anything above zero does.
    const BYTE* p = buf32PointAddr(i.hMask, x - i.x, y - i.y);
    *pbInside = p && *p != 0;
    buf32Unlock(i.hMask);
    return p != nullptr;
}

// ---- the shared panel ------------------------------------------------------

int CSelectTool::fnHitTestPress(CFrbView* pView, int x, int y) {
    // Returns 0 when nothing may start, 1 when a move has begun, and 2 when the tool may draw a
    // new shape. The combine mode chosen here stays in the options until fnPrepare, the mask
    // builder and fnFinish read it, so releasing the key during the drag changes nothing.
    s_options.nCombine = 0;
    CFrameLayer* L = LayerOf(pView);
    if (!L)
        return 0;
    if (!L->m_pSel)
        return 2;
    int mode = 0;
    // A floating selection is not combined, so the keys are not asked for it.
    if (!L->m_pSel->m_bFloating)
        GetCombineKeys(&mode);
    s_options.nCombine = mode;
    // The existing selection stays on the frame here, as fnPrepare copies its mask as the start of
    // the combination.
    if (!L->m_pSel->m_bFloating && mode != 0)
        return 2;
    const POINT image = pView->fnClientToImage(POINT{x, y});
    BOOL inside = FALSE;
    SelHitTest(*L->m_pSel, image.x, image.y, &inside);
    if (!inside) {
        // A press outside hides the old selection but does not drop it; a cancelled gesture brings
        // it back through fnPutBack.
        SetAside(L, pView);
        return 2;
    }
    if (!BeginMove(pView, this, false, image)) {
        zlShowErrMessage(nullptr);
        return 0;
    }
    return 1;
}

void CSelectTool::fnPutBack(CFrbView* pView) {
    if (!g.aside)
        return;
    // Looks up the frame the selection came from, not the one the view shows now.
    CFrbDoc* d = g.asideView ? g.asideView->GetDocument() : nullptr;
    CFrameLayer* L = d ? d->fnGetLayer(g.asideFrame) : nullptr;
    // If that frame is gone or has a selection again, the one kept aside has no other owner and is
    // deleted.
    if (L && !L->m_pSel) {
        L->m_pSel = g.aside;
        if (pView)
            RepaintImage(pView, FrbSelRect(g.aside));
    } else {
        delete g.aside;
    }
    g.aside = nullptr;
}

// Opens the undo entry and puts a new selection on the frame, empty or a copy of the old mask when
// combining. On TRUE g.entry stays open and fnFinish must follow. fnPutBack has to run first, or
// the record would miss the former selection.
BOOL CSelectTool::fnPrepare(CFrbView* pView, const RECT* pBounds) {
    CFrameLayer* L = LayerOf(pView);
    if (!L)
        return FALSE;
    const int mode = s_options.nCombine;
    const UINT name = mode || (L->m_pSel && !L->m_pSel->m_bFloating) ? 29002 : 29001;
    if (!g.entry.fnBegin(pView, name, FrbSelChangeUndoProc, nullptr))
        return FALSE;
    auto* sel = NewSelection();
    bool ok = sel != nullptr;
    if (ok && mode && L->m_pSel && L->m_pSel->m_info.hMask) {
        sel->m_info = L->m_pSel->m_info;
        // The copied info still names the former selection's mask. Clearing it before the
        // duplication keeps a failed attempt from deleting a mask that belongs to the other
        // object.
        sel->m_info.hMask = nullptr;
        ok = buf32DupBuf(L->m_pSel->m_info.hMask, &sel->m_info.hMask) != 0;
        // The rectangle tools and the lasso know their bounds beforehand; the magic wand passes
        // null and skips this.
        if (ok && pBounds)
            ok = sel32CalcSelectBound(&sel->m_info, pBounds, mode, 5) != 0;
    }
    if (!ok) {
        delete sel;
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleTools, 1, 1);
        g.entry.fnCancel();
        return FALSE;
    }
    // Taken before the paste, while the former selection still has its place.
    const RECT former = FrbSelRect(L->m_pSel);
    // Floating pixels go into the layer before the frame lets go of their selection, or they would
    // be lost. The undo entry is already open at this point.
    if (L->fnHasFloating())
        L->fnPasteSelection();
    L->m_pSel = sel; // the former one belongs to the record
    RepaintImage(pView, former);
    return TRUE;
}

// Completes what fnPrepare began: clips the mask if asked, builds its marquee, and commits. bBuilt
// is the mask builder's result; zero rolls the step back.
BOOL CSelectTool::fnFinish(CFrbView* pView, BOOL bBuilt) {
    CFrameLayer* L = LayerOf(pView);
    CFrbDoc* d = pView->GetDocument();
    CSelection* sel = L ? L->m_pSel : nullptr;
    // The new selection is deleted and the frame's pointer cleared before the entry is cancelled,
    // so the frame is not left with a deleted object.
    auto fail = [&]() {
        if (L) {
            delete L->m_pSel;
            L->m_pSel = nullptr;
        }
        g.entry.fnCancel();
        zlShowErrMessage(nullptr);
        fnUpdateButtons();
        return FALSE;
    };
    if (!sel || !bBuilt)
        return fail();
    bool hasMask = sel->m_info.hMask != nullptr;
    // A clip that leaves nothing counts as no mask and takes the same path as an empty result
    // below.
    if (hasMask && GetEditTarget() == 1 && s_options.bLayerOnly) {
        BOOL empty = FALSE;
        hasMask = FrbClipSelection(*sel, *L, nullptr, &empty) != 0;
    }
    if (hasMask) {
        sel32FreeMarquee(&sel->m_marquee);
        if (!sel32CreateMarquee(&sel->m_info, &sel->m_marquee, 1, 0))
            return fail();
    } else if (s_options.nCombine == 2) {
        // In combine mode 2 an empty result is valid: the frame ends up without a selection, and
        // that is still committed as a step.
        delete L->m_pSel;
        L->m_pSel = nullptr;
    } else {
        // In the other modes an empty result is an error, and the former state comes back through
        // fail.
        c32SetDLLErrInfo(FrbString(28826).c_str(), 28826, 1, kModuleTools, 2, 1);
        return fail();
    }
    g.entry.fnCommit();
    d->fnFramesChanged(pView->m_nCurFrame, 1, 0);
    RepaintImage(pView, FrbSelRect(L->m_pSel));
    fnUpdateButtons();
    return TRUE;
}

BOOL CSelectTool::fnIsMoving() const {
    return g.moving;
}

void CSelectTool::fnTrackMove(CFrbView* pView, int x, int y) {
    FrbTrackSelectionMove(pView, x, y);
}

void CSelectTool::fnEndMove(CFrbView* pView) {
    EndMove(pView);
}

void CSelectTool::fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) {
    if (bCapture && g.moving) {
        // While this panel's timer runs, it does the tracking. Handling mouse messages as well
        // would make the scroll speed depend on how much the mouse moves.
        if (SetRepeatTimer(nullptr, FALSE) && g.timerOwner == this)
            return; // the timer goes on with the drag
        fnTrackMove(pView, x, y);
        RECT client{};
        pView->GetClientRect(&client);
        // Outside the view a resting pointer sends no messages, so a timer keeps the scroll going.
        // The owner is recorded for EndMove, and a timer already running is left alone.
        if (!PtInRect(&client, POINT{x, y}) && !SetRepeatTimer(nullptr, FALSE) && SetRepeatTimer(this, TRUE))
            g.timerOwner = this;
        return;
    }
    CTool::fnOnMouseMove(pView, nFlags, x, y, bCapture);
}

// Returns 1 once it has set a cursor and 0 to leave the choice to the caller, as outside the
// selection.
int CSelectTool::fnOnSetCursor(CFrbView* pView, CWnd*, UINT, UINT) {
    CFrameLayer* L = LayerOf(pView);
    if (!L || !L->m_pSel)
        return 0;
    POINT p;
    ::GetCursorPos(&p);
    ::ScreenToClient(pView->m_hWnd, &p);
    const bool floating = L->m_pSel->m_bFloating;
    if (!floating && ::GetKeyState(VK_CONTROL) >= 0) {
        if (::GetKeyState('A') < 0) {
            ::SetCursor(::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(207)));
            return 1;
        }
        if (::GetKeyState('S') < 0) {
            ::SetCursor(::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(208)));
            return 1;
        }
    }
    const POINT image = pView->fnClientToImage(p);
    BOOL inside = FALSE;
    SelHitTest(*L->m_pSel, image.x, image.y, &inside);
    if (!inside)
        return 0;
    ::SetCursor(::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(s_options.bOutlineOnly ? 206 : 205)));
    return 1;
}

int CSelectTool::fnOnKeyDown(CFrbView* pView, UINT nChar, UINT, UINT nFlags) {
    const bool captured = ::GetCapture() == pView->m_hWnd;
    // Escape drops a shape or path being drawn. During a move it falls through and is not handled
    // here.
    if (nChar == VK_ESCAPE && captured && !g.moving) {
        pView->SendMessage(WM_CANCELMODE);
        return 1;
    }
    // The four arrow codes are consecutive: left, up, right, down. They are ignored while the
    // mouse is captured, so a key cannot disturb a drag.
    if (nChar < VK_LEFT || nChar > VK_DOWN || captured)
        return 0;
    CFrameLayer* L = LayerOf(pView);
    if (!L || !L->m_pSel)
        return 0;
    // A nudge: one pixel, then one more per repeat up to ten.
    const bool repeat = (nFlags & 0x4000) != 0;
    // Bit 0x4000 says the key was already down. A held key therefore moves by 1, 2, 3 and so on up
    // to 10, and a new press starts at 1 again.
    g.nudge = repeat ? std::min(10, g.nudge + 1) : 1;
    // Repeats continue the move already begun, so holding a key opens one move and not one per
    // message.
    if (!g.moving && !BeginMove(pView, nullptr, true, POINT{})) {
        zlShowErrMessage(nullptr);
        return 1;
    }
    const int dx = nChar == VK_LEFT ? -g.nudge : nChar == VK_RIGHT ? g.nudge : 0;
    const int dy = nChar == VK_UP ? -g.nudge : nChar == VK_DOWN ? g.nudge : 0;
    // The view follows only when the selection's edge opposite to the move
    // would leave it, so the selection never leaves the view entirely.
    RECT client{};
    pView->GetClientRect(&client);
    const POINT a = pView->fnClientToImage(POINT{client.left, client.top});
    const POINT b = pView->fnClientToImage(POINT{client.right - 1, client.bottom - 1});
    // Worked out from the position before the move, so it must come ahead of MoveBy. The added
    // ones turn the last visible pixel into an exclusive edge.
    const RECT scroll = FrbKeyMoveScroll(FrbSelRect(L->m_pSel), RECT{a.x, a.y, b.x + 1, b.y + 1}, L->m_nWidth,
                                         L->m_nHeight, dx, dy);
    MoveBy(pView, dx, dy);
    if (scroll.left || scroll.top || scroll.right || scroll.bottom) {
        // Mapping two image points and taking their difference turns the distance into screen
        // pixels at the current zoom: 10 image pixels at double size scroll by 20.
        const POINT from = pView->fnImageToClient(POINT{0, 0});
        const POINT to = pView->fnImageToClient(
            POINT{LONG(scroll.right - scroll.left), LONG(scroll.bottom - scroll.top)});
        const CPoint pos = pView->GetDeviceScrollPosition();
        pView->ScrollToPosition(CPoint(std::max<LONG>(0, pos.x + to.x - from.x), std::max<LONG>(0, pos.y + to.y - from.y)));
        pView->UpdateWindow();
    }
    return 1;
}

int CSelectTool::fnOnKeyUp(CFrbView* pView, UINT nChar, UINT, UINT) {
    // Ends a move begun by key and leaves a mouse drag alone. Releasing one arrow ends it even if
    // another is still held.
    if (nChar >= VK_LEFT && nChar <= VK_DOWN && g.moving && g.keyboard) {
        EndMove(pView);
        g.nudge = 0;
        return 1;
    }
    return 0;
}

BOOL CSelectTool::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED && id == 631) {
        m_bSmooth = IsDlgButtonChecked(631) == BST_CHECKED;
        return TRUE;
    }
    if (code == BN_CLICKED && id == 632) {
        s_options.bLayerOnly = IsDlgButtonChecked(632) == BST_CHECKED;
        // Switching the option on also clips the selection already there, as an undo step of its
        // own.
        if (s_options.bLayerOnly && GetEditTarget() == 1)
            FrbClipToLayer(FrbActiveView());
        fnUpdateButtons();
        return TRUE;
    }
    if (code == BN_CLICKED && id == 633) {
        s_options.bOutlineOnly = IsDlgButtonChecked(633) == BST_CHECKED;
        fnUpdateButtons();
        return TRUE;
    }
    return CTool::OnCommand(wParam, lParam);
}

void CSelectTool::fnUpdateButtons() {
    CFrameLayer* L = LayerOf(FrbActiveView());
    // Outline only needs a selection that is not floating; layer only the
    // paint layer as the edit target and outline only off.
    const bool outlineOk = L && L->m_pSel && !L->m_pSel->m_bFloating;
    // The options are reset as well as their buttons disabled, because the tools read the options.
    // This happens even without a panel window, and outline comes first since the layer option
    // depends on it.
    if (!outlineOk)
        s_options.bOutlineOnly = 0;
    const bool layerOk = GetEditTarget() == 1 && !s_options.bOutlineOnly;
    if (!layerOk)
        s_options.bLayerOnly = 0;
    if (!m_hWnd)
        return;
    auto set = [&](int id, bool enabled, int checked) {
        if (HWND b = ::GetDlgItem(m_hWnd, id)) {
            ::EnableWindow(b, enabled);
            ::SendMessage(b, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    };
    set(631, true, m_bSmooth);
    set(632, layerOk, s_options.bLayerOnly);
    set(633, outlineOk, s_options.bOutlineOnly);
}

LRESULT CSelectTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == 281) {
            CFrbView* view = FrbActiveView();
            // Stops when the view lost the capture or the move ended by another way, so that the
            // timer does not run on.
            if (!view || ::GetCapture() != view->m_hWnd || !g.moving) {
                SetRepeatTimer(this, FALSE);
                g.timerOwner = nullptr;
                return 0;
            }
            POINT c;
            ::GetCursorPos(&c);
            ::ScreenToClient(view->m_hWnd, &c);
            fnTrackMove(view, c.x, c.y);
            RECT client{};
            view->GetClientRect(&client);
            // Back inside the view, the mouse messages take over the tracking again.
            if (PtInRect(&client, c)) {
                SetRepeatTimer(this, FALSE);
                g.timerOwner = nullptr;
            }
            return 0;
        }
        break;
    case WM_FRB_DOCVIEW:
    case WM_FRB_FRAME:
    case WM_FRB_EDITTARGET:
        fnUpdateButtons();
        return 0;
    case WM_FRB_UNDO:
        if (wParam >= 1 && wParam <= 3)
            fnUpdateButtons();
        return 0;
    default:
        break;
    }
    return CTool::WindowProc(message, wParam, lParam);
}

// Cuts the selection down to the layer's content as one undo step. It refuses a floating
// selection, and on failure the step is cancelled and a message shown.
BOOL FrbClipToLayer(CFrbView* pView) {
    CFrameLayer* L = LayerOf(pView);
    if (!L || !L->m_pSel || L->m_pSel->m_bFloating)
        return FALSE;
    CFrbDoc* d = pView->GetDocument();
    CFrbUndoEntry entry;
    if (!entry.fnBegin(pView, 29002, FrbSelChangeUndoProc, nullptr)) {
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    // Still used after the exchange below: the record owns the object, so its old rectangle can be
    // read for the repaint.
    CSelection* former = L->m_pSel;
    auto* copy = NewSelection();
    if (!copy || !copy->fnCopy(*former)) {
        delete copy;
        entry.fnCancel();
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleTools, 4, 1);
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    L->m_pSel = copy; // the former one belongs to the record
    BOOL empty = FALSE;
    const BOOL clipped = FrbClipSelection(*copy, *L, nullptr, &empty);
    // The copied marquee outlines the mask before the clip and has to be built anew.
    sel32FreeMarquee(&copy->m_marquee);
    if (!clipped || !sel32CreateMarquee(&copy->m_info, &copy->m_marquee, 1, 0)) {
        delete copy;
        L->m_pSel = nullptr;
        entry.fnCancel();
        // Nothing left after the clip is a plain notice to the user; other failures show the
        // recorded error.
        if (empty)
            zlShowMessageText(nullptr, MB_OK | MB_ICONINFORMATION, FrbString(28202).c_str());
        else
            zlShowErrMessage(nullptr);
        return FALSE;
    }
    const RECT before = FrbSelRect(former), after = FrbSelRect(copy);
    entry.fnCommit();
    d->fnFramesChanged(pView->m_nCurFrame, 1, 0);
    // Covers the old and the new outline, so that no part of the larger one stays on screen.
    const RECT all = FrbRectUnion(before, after);
    d->fnUpdateFrameViews(nullptr, pView->m_nCurFrame, 1, reinterpret_cast<CObject*>(const_cast<RECT*>(&all)));
    return TRUE;
}

int CSelectTool::fnStopTracking(CFrbView* pView) {
    // Cancels a captured outline move; a move that carries pixels is left running. The answer is 1
    // in either case.
    if (::GetCapture() == pView->m_hWnd && g.moving && g.outline)
        pView->SendMessage(WM_CANCELMODE);
    return 1;
}

void CSelectTool::fnDrawOverlays(CFrbView* pView, HDC hdc) {
    // A repaint wipes the inverted outline while shapeShown still says it is there. Drawing it
    // again keeps the next erase from leaving a stray outline.
    if (g.shapeShown)
        DrawShape(pView, g.shape, g.shapeIsRect, hdc);
    if (g.pathActive)
        DrawPath(pView, hdc);
}

// ---- rectangle and ellipse ----------------------------------------------------

int CRectSelectTool::fnOnLButtonDown(CFrbView* pView, UINT, int x, int y) {
    if (!fnCheckOptions() || !zlCheckMinMemory(1, 0x80000))
        return 0;
    g.pending = false;
    const int hit = fnHitTestPress(pView, x, y);
    if (hit != 2)
        return hit;
    CFrbDoc* d = pView->GetDocument();
    g.anchor = pView->fnClientToImage(POINT{x, y});
    // With a fixed size the full shape shows from the press on; when dragging it starts as a small
    // shape at the anchor.
    const RECT r = FrbShapeRect(g.anchor, g.anchor, d->m_nWidth, d->m_nHeight, m_shape);
    ShowShape(pView, &r, m_bRectangle);
    // Client coordinates; x becomes -1 once the pointer has moved far enough to count as a drag.
    m_press = POINT{x, y};
    return 1;
}

void CRectSelectTool::fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) {
    // Up to 2 pixels of movement still count as a click. Coming back to the starting point does
    // not undo the mark.
    if (m_press.x != -1 && (std::abs(x - m_press.x) > 2 || std::abs(y - m_press.y) > 2))
        m_press.x = -1;
    if (!bCapture || g.moving || !g.shapeShown) {
        CSelectTool::fnOnMouseMove(pView, nFlags, x, y, bCapture);
        return;
    }
    CFrbDoc* d = pView->GetDocument();
    const RECT r = FrbShapeRect(g.anchor, pView->fnClientToImage(POINT{x, y}), d->m_nWidth, d->m_nHeight, m_shape);
    ShowShape(pView, &r, m_bRectangle);
}

int CRectSelectTool::fnOnLButtonUp(CFrbView* pView, UINT, int, int, BOOL bCapture) {
    if (!bCapture)
        return 0;
    if (g.moving) {
        fnEndMove(pView);
        return 0;
    }
    if (!g.shapeShown)
        return 0;
    const RECT shape = g.shape;
    // The outline is erased before the frame's selection changes, since a repaint in between would
    // upset the second inversion. The shape was copied first.
    ShowShape(pView, nullptr, m_bRectangle);
    fnPutBack(pView);
    CFrameLayer* L = LayerOf(pView);
    // A click without a drag draws nothing. With no combine key and a selection on the frame it
    // sends the view a command instead; a fixed-size shape skips this, as a click is how it is
    // placed.
    if (m_shape.bDrag && m_press.x != -1) {
        if (s_options.nCombine == 0 && L && L->m_pSel)
            pView->SendMessage(WM_COMMAND, 33118, 0);
        fnUpdateButtons();
        return 0;
    }
    if (!fnPrepare(pView, &shape)) {
        zlShowErrMessage(nullptr);
        return 0;
    }
    // Holds either an empty selection or a copy of the old mask, which the builder combines with
    // the shape according to nCombine.
    SELINFO& info = L->m_pSel->m_info;
    const int built = m_bRectangle ? sel32RectMakeMask(&info, 1, s_options.nCombine, &shape)
                                   : sel32EllipseMakeMask(&info, 1, s_options.nCombine, &shape, m_bSmooth);
    fnFinish(pView, built);
    return 0;
}

// A running move is ended, not taken back; its undo step remains. A shape being drawn is dropped
// and the old selection returns.
void CRectSelectTool::fnOnCancelMode(CFrbView* pView) {
    if (g.moving) {
        fnEndMove(pView);
        return;
    }
    ShowShape(pView, nullptr, m_bRectangle);
    fnPutBack(pView);
}

// ---- lasso ----------------------------------------------------------------

int CLassoTool::fnOnLButtonDown(CFrbView* pView, UINT, int x, int y) {
    CFrameLayer* L = LayerOf(pView);
    if (!L)
        return 0;
    if (g.pathActive) {
        // With a path already open, a press adds to it: a straight segment to the point, or a
        // traced edge when snapping.
        g.buttonDown = true;
        POINT p = Clamp(pView->fnClientToImage(POINT{x, y}), L->m_nWidth, L->m_nHeight);
        if (!fnSnapping()) {
            Append(p);
            return 0;
        }
        // The press moves to the strongest edge near it and the outline is
        // traced along the edges from the last point.
        if (!g.path.empty() && g.path.back().x == p.x && g.path.back().y == p.y)
            return 0;
        // Erases the path as it stands. The second DrawPath shows it with the new points, and both
        // are needed for the inversion to come out even.
        DrawPath(pView);
        const FrbEdgeSource src = fnEdgeSource(pView);
        std::vector<POINT> traced;
        const BOOL ok = SnapToEdge(src, p, m_nSnapWidth) && FollowEdge(src, g.path.back(), p, m_nSnapWidth, traced);
        // A failed trace or a lack of memory cancels the whole path.
        bool appended = ok;
        for (const POINT& q : traced)
            appended = appended && Append(q);
        DrawPath(pView);
        if (!appended)
            pView->SendMessage(WM_CANCELMODE);
        return 0;
    }
    if (!fnCheckOptions() || !zlCheckMinMemory(1, 0x80000))
        return 0;
    const int hit = fnHitTestPress(pView, x, y);
    if (hit != 2)
        return hit;
    StartPath(pView, Clamp(pView->fnClientToImage(POINT{x, y}), L->m_nWidth, L->m_nHeight));
    // Captures the mouse itself and returns 0, because the path has to outlive the button releases
    // between its points.
    pView->SetCapture();
    return 0;
}

void CLassoTool::fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) {
    if (g.moving) {
        CSelectTool::fnOnMouseMove(pView, nFlags, x, y, bCapture);
        return;
    }
    CFrameLayer* L = LayerOf(pView);
    if (!g.pathActive || !L) {
        CTool::fnOnMouseMove(pView, nFlags, x, y, bCapture);
        return;
    }
    // Freehand drawing while the button is down. With snapping on, just the presses add points.
    if (g.buttonDown && !fnSnapping()) {
        DrawPath(pView);
        if (!Append(Clamp(pView->fnClientToImage(POINT{x, y}), L->m_nWidth, L->m_nHeight)))
            pView->SendMessage(WM_CANCELMODE);
        DrawPath(pView);
    }
}

int CLassoTool::fnOnLButtonUp(CFrbView* pView, UINT, int, int, BOOL) {
    if (g.moving) {
        fnEndMove(pView);
        return 0;
    }
    // The path stays open; a double click closes it.
    g.buttonDown = false;
    return 0;
}

int CLassoTool::fnOnLButtonDblClk(CFrbView* pView, UINT, int, int) {
    if (!g.pathActive)
        return 0;
    // When snapping, the closing side also follows the edges. If that fails, the straight line
    // added below closes the outline.
    if (fnSnapping() && !g.path.empty()) {
        std::vector<POINT> traced;
        if (FollowEdge(fnEdgeSource(pView), g.path.back(), g.path.front(), m_nSnapWidth, traced))
            for (const POINT& q : traced)
                Append(q);
    }
    // Closes the outline by repeating the first point, which Append skips if the path already ends
    // there. A path of a single point thus stays at one and is dropped.
    Append(g.path.front());
    const bool enough = g.path.size() >= 2;
    POINT right{};
    const RECT bounds = enough ? PathBounds(m_bSmooth ? 1 : 0, &right) : RECT{};
    fnPutBack(pView);
    if (::GetCapture() == pView->m_hWnd)
        ::ReleaseCapture();
    if (!enough) {
        FreePath(pView);
        return 0;
    }
    // Block and count are taken before FreePath empties the points.
    HGLOBAL block = PathBlock();
    const int count = int(g.path.size());
    FreePath(pView);
    if (!block || !fnPrepare(pView, &bounds)) {
        if (block)
            ::GlobalFree(block);
        zlShowErrMessage(nullptr);
        return 0;
    }
    CFrameLayer* L = LayerOf(pView);
    const int built = sel32LassoMakeMask(&L->m_pSel->m_info, 1, s_options.nCombine, m_bSmooth, block, count, bounds,
                                         right.x, right.y, 1, 0);
    ::GlobalFree(block);
    fnFinish(pView, built);
    return 0;
}

BOOL CLassoTool::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == 701 && code == BN_CLICKED) {
        m_bSnap = IsDlgButtonChecked(701) == BST_CHECKED;
        return TRUE;
    }
    if (id == 702 && code == EN_CHANGE) {
        BOOL ok = FALSE;
        const int width = int(GetDlgItemInt(702, &ok, FALSE));
        // Other input, such as a field cleared while typing, leaves the former width in force.
        if (ok && width >= 1 && width <= 10)
            m_nSnapWidth = width;
        return TRUE;
    }
    return CSelectTool::OnCommand(wParam, lParam);
}

// Edit target 1 turns snapping off whatever the check box says.
BOOL CLassoTool::fnSnapping() const {
    return m_bSnap && GetEditTarget() != 1;
}

FrbEdgeSource CLassoTool::fnEdgeSource(CFrbView* pView) const {
    FrbEdgeSource src;
    src.pDoc = pView->GetDocument();
    src.nFrame = pView->m_nCurFrame;
    src.bMerge = GetEditTarget() != 2;
    return src;
}

void CLassoTool::fnOnCancelMode(CFrbView* pView) {
    if (g.moving) {
        fnEndMove(pView);
        return;
    }
    FreePath(pView);
    fnPutBack(pView);
    // The tool took the capture itself when the path began, so it gives it back here.
    if (::GetCapture() == pView->m_hWnd)
        ::ReleaseCapture();
}

// ---- magic wand -----------------------------------------------------------------

int CMagicWandTool::fnOnLButtonDown(CFrbView* pView, UINT, int x, int y) {
    if (!fnCheckOptions() || !zlCheckMinMemory(1, 0x80000))
        return 0;
    const int hit = fnHitTestPress(pView, x, y);
    if (hit != 2)
        return hit;
    CFrameLayer* L = LayerOf(pView);
    const POINT p = Clamp(pView->fnClientToImage(POINT{x, y}), L->m_nWidth, L->m_nHeight);
    StartPath(pView, p);
    if (m_bObject) {
        // Stays 0 if the mask cannot be read, which then counts as a click on an empty place.
        BYTE v = 0;
        buf32GetMem(L->m_mask, p.x, p.y, 1, 1, &v);
        if (v) {
            // An object is selected on the press alone, so 0 is returned. The other mode returns 1
            // and collects seed points until the button is released.
            fnOnLButtonUpObject(pView);
        } else {
            FreePath(pView);
            fnPutBack(pView);
            zlShowMessageText(nullptr, MB_OK | MB_ICONINFORMATION, FrbString(28201).c_str());
        }
        return 0;
    }
    return 1;
}

void CMagicWandTool::fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) {
    CFrameLayer* L = LayerOf(pView);
    if (bCapture && !g.moving && g.pathActive && L) {
        // The points gather as seeds and are not drawn while dragging.
        Append(Clamp(pView->fnClientToImage(POINT{x, y}), L->m_nWidth, L->m_nHeight));
        return;
    }
    CSelectTool::fnOnMouseMove(pView, nFlags, x, y, bCapture);
}

int CMagicWandTool::fnOnLButtonUp(CFrbView* pView, UINT, int, int, BOOL bCapture) {
    if (!bCapture)
        return 0;
    if (g.moving) {
        fnEndMove(pView);
        return 0;
    }
    if (!g.pathActive)
        return 0;
    fnBuild(pView, FALSE);
    return 0;
}

void CMagicWandTool::fnOnLButtonUpObject(CFrbView* pView) {
    fnBuild(pView, TRUE);
}

// Builds the selection from the seed points gathered in g.path, which must not be empty. The
// source is the layer mask for an object, else the layer image, the base video frame or the
// composed frame, by edit target.
BOOL CMagicWandTool::fnBuild(CFrbView* pView, BOOL bObject) {
    // Seed mode 1 needs the points as a closed outline, so the first one is repeated at the end.
    if (m_nSeedMode == 1 && !bObject)
        Append(g.path.front());
    HGLOBAL block = PathBlock();
    const int count = int(g.path.size());
    POINT right{};
    const RECT bounds = PathBounds(0, &right);
    const POINT click = g.path.front();
    FreePath(pView);
    fnPutBack(pView);
    // No bounds are passed, since the wand's area can reach beyond the points clicked.
    if (!block || !fnPrepare(pView, nullptr)) {
        if (block)
            ::GlobalFree(block);
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    CFrameLayer* L = LayerOf(pView);
    CFrbDoc* d = pView->GetDocument();
    SELINFO& info = L->m_pSel->m_info;
    const int target = GetEditTarget();
    int built = 0;
    if (bObject) {
        // The clicked mask pixel is set to 255 for the search and put back right after, whatever
        // the result. A tolerance of 254 from 255 spans 1 to 255 and so leaves out 0.
        BYTE old = 0, full = 255;
        buf32GetMem(L->m_mask, click.x, click.y, 1, 1, &old);
        buf32MergeMem(L->m_mask, click.x, click.y, &full, 1, 1);
        built = sel32MagicWandMakeMask(&info, 1, s_options.nCombine, block, count, bounds, right.x, right.y, 0,
                                       m_bSmooth, 254, 0, L->m_mask, 0, 0);
        buf32MergeMem(L->m_mask, click.x, click.y, &old, 1, 1);
    } else if (target == 1) {
        built = sel32MagicWandMakeMaskEx(&info, 1, s_options.nCombine, block, count, bounds, right.x, right.y,
                                         m_nSeedMode, m_bSmooth, m_nTolerance, 0, L->m_image, L->m_mask, 0, 0);
    } else {
        // Must outlive the wand call when it is the source, and is freed after it.
        CBuf composed;
        HBUF32 source = nullptr;
        CBuf* base = nullptr;
        // Target 2 reads the base video frame; the remaining targets read the frame composed into
        // the local buffer.
        if (target == 2) {
            if (pView->fnGetBaseVideoFrame(&base) && base)
                source = *base;
        } else if (d->fnGetFrameBuf(pView->m_nCurFrame, nullptr, TRUE, composed)) {
            source = composed;
        }
        // Without a source built stays 0, and fnFinish cancels the step and shows the error
        // recorded here.
        if (source)
            built = sel32MagicWandMakeMask(&info, 1, s_options.nCombine, block, count, bounds, right.x, right.y,
                                           m_nSeedMode, m_bSmooth, m_nTolerance, 0, source, 0, 0);
        else
            c32SetDLLErrInfo(nullptr, 1001, 2, kModuleTools, 3, 1);
        composed.bufFree();
    }
    ::GlobalFree(block);
    return fnFinish(pView, built);
}

void CMagicWandTool::fnOnCancelMode(CFrbView* pView) {
    if (g.moving) {
        fnEndMove(pView);
        return;
    }
    FreePath(pView);
    fnPutBack(pView);
}

int CMagicWandTool::fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message) {
    // The shared cursors for moving and combining come first; the wand's own is set when none of
    // them applies.
    if (CSelectTool::fnOnSetCursor(pView, pWnd, nHitTest, message))
        return 1;
    ::SetCursor(::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(204)));
    return 1;
}
