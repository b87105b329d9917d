// The corner box between the frame view's scroll bars and the navigator it
// opens: a popup showing the whole frame, in which the main view's visible
// part is a tracker that scrolls the main view as it is dragged.
#include <algorithm>

#include "paintapp/document/FrbStrings.h"
#include "paintapp/tools/FrbView.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/UserDraw.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"

namespace {

// Draws the corner box between the scroll bars and runs the popup that scrolls the main view by
// dragging a tracker. OnSize places the box, and hit testing and painting use that rectangle.
// fnRun creates the popup; fnOpen fits an inner view to the frame, derives the tracker from the
// main view's scroll state, takes the mouse capture and clips the cursor. Mouse moves then go
// through fnTrack, which moves the tracker and scrolls the main view, until a button release or a
// cancel calls fnEnd. Destroying the window also deletes the viewer object.
constexpr int kModuleInput = 14031;
constexpr SIZE kInnerSize{200, 150};
CGlobalViewer* g_open = nullptr;

int Width(const RECT& r) {
    return int(r.right - r.left);
}
int Height(const RECT& r) {
    return int(r.bottom - r.top);
}

} // namespace

// ---- the corner box ---------------------------------------------------------------

void CFrbView::OnSize(UINT nType, int cx, int cy) {
    CScrollView::OnSize(nType, cx, cy);
    const DWORD style = GetStyle();
    // The corner is free only when both scroll bars show.
    m_bCornerShown = (style & WS_HSCROLL) && (style & WS_VSCROLL);
    if (!m_bCornerShown) {
        m_rcCorner = RECT{};
        return;
    }
    RECT client;
    GetClientRect(&client);
    // The client area ends where the scroll bars begin, so the box starts at its far corner and
    // lies outside it: a client of 300 by 200 with bars of 17 gives 300, 200, 317, 217.
    m_rcCorner = RECT{client.right, client.bottom, client.right + ::GetSystemMetrics(SM_CXVSCROLL),
                      client.bottom + ::GetSystemMetrics(SM_CYHSCROLL)};
}

LRESULT CFrbView::OnNcHitTest(CPoint point) {
    if (m_bCornerShown) {
        POINT p = point;
        ScreenToClient(&p);
        // The box is outside the client area, so without this answer its clicks would not arrive
        // as client mouse messages.
        if (PtInRect(&m_rcCorner, p))
            return HTCLIENT;
    }
    return CScrollView::OnNcHitTest(point);
}

void CFrbView::OnNcPaint() {
    CScrollView::OnNcPaint();
    if (!m_bCornerShown)
        return;
    HDC dc = ::GetWindowDC(m_hWnd);
    if (!dc)
        return;
    RECT window;
    GetWindowRect(&window);
    // A window DC counts from the window's corner, while the box is in client coordinates; the
    // distance between the two origins shifts it.
    POINT origin{0, 0};
    ClientToScreen(&origin);
    RECT box = m_rcCorner;
    ::OffsetRect(&box, origin.x - window.left, origin.y - window.top);
    ::FillRect(dc, &box, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
    ::DrawEdge(dc, &box, EDGE_RAISED, BF_RECT);
    ::ReleaseDC(m_hWnd, dc);
}

// ---- the inner view ---------------------------------------------------------------

IMPLEMENT_DYNAMIC(CFrbViewEx, CFrbView)

BEGIN_MESSAGE_MAP(CFrbViewEx, CFrbView)
ON_WM_MOUSEACTIVATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CFrbViewEx::fnCreate(CWnd* pParent, const RECT& rect, CFrbView& main) {
    // The document is only shown: the view is not one of its views.
    m_pDocument = main.GetDocument();
    // The state is copied before Create, so that messages sent during creation already find the
    // document and frame.
    m_nCurFrame = main.m_nCurFrame;
    m_nBackMode = main.m_nBackMode;
    m_crMask = main.m_crMask;
    m_crGround = main.m_crGround;
    if (!Create(nullptr, nullptr, WS_CHILD, rect, pParent, 1, nullptr))
        return FALSE;
    // The smallest reduction at which the whole frame fits.
    const CFrbDoc* doc = GetDocument();
    RECT client;
    GetClientRect(&client);
    // A frame of 800 by 600 in a client of 200 by 150 stops at f 4. When nothing fits, the loop
    // ends with the reduction of 16 still set.
    for (int f = 1; f <= 16; ++f) {
        m_zoom = f == 1 ? FrbZoom{0, 1} : FrbZoom{2, f};
        const SIZE z = FrbZoomedSize(doc->m_nWidth, doc->m_nHeight, m_zoom);
        if (z.cx <= Width(client) && z.cy <= Height(client))
            break;
    }
    fnSetScrollSizes();
    return TRUE;
}

void CFrbViewEx::OnDraw(CDC* pDC) {
    CFrbView::OnDraw(pDC);
    d32IsInQueue(m_hWnd, TRUE);
}

int CFrbViewEx::OnMouseActivate(CWnd*, UINT, UINT) {
    // Goes straight to the default window procedure, past CView's handling, which would make this
    // the active view of the frame window.
    return int(Default());
}

void CFrbViewEx::OnDestroy() {
    // Done while the window handle is still valid, before the base class handles the destruction.
    d32DeleteQueue(m_hWnd);
    CScrollView::OnDestroy();
}

// ---- the navigator ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGlobalViewer, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_CANCELMODE()
END_MESSAGE_MAP()

CGlobalViewer* CGlobalViewer::fnGetOpen() {
    return g_open;
}

BOOL CGlobalViewer::fnRun(CFrbView* pMain, POINT ptScreen) {
    CGlobalViewer* viewer = nullptr;
    try {
        viewer = new CGlobalViewer;
    } catch (CMemoryException* x) {
        x->Delete();
    }
    if (!viewer || !viewer->fnOpen(pMain, ptScreen)) {
        // Once the window exists, destroying it deletes the object through PostNcDestroy, so a
        // delete as well would free it twice. Without a window only delete is left.
        if (viewer && viewer->m_hWnd)
            viewer->DestroyWindow(); // deletes it
        else
            delete viewer;
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleInput, 1, 1);
        return FALSE;
    }
    return TRUE;
}

BOOL CGlobalViewer::fnOpen(CFrbView* pMain, POINT ptScreen) {
    CFrbDoc* doc = pMain ? pMain->GetDocument() : nullptr;
    if (!doc || !pMain->fnHasCurrentFrame())
        return FALSE;
    m_pMain = pMain;
    const std::string title = FrbString(20010);
    // The size of 50 by 50 is provisional and the window stays hidden; the real size is known only
    // after the inner view has chosen its zoom.
    if (!CreateEx(0, AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_ARROW)), title.c_str(),
                  WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN, 0, 0, 50, 50, nullptr, nullptr))
        return FALSE;
    try {
        m_pInner = new CFrbViewEx;
    } catch (CMemoryException* x) {
        x->Delete();
        return FALSE;
    }
    if (!m_pInner->fnCreate(this, RECT{2, 2, 2 + kInnerSize.cx, 2 + kInnerSize.cy}, *pMain)) {
        delete m_pInner;
        m_pInner = nullptr;
        return FALSE;
    }
    RECT innerClient;
    m_pInner->GetClientRect(&innerClient);
    const SIZE client{Width(innerClient) + 4, Height(innerClient) + 4};
    const SIZE box = FrbZoomedSize(doc->m_nWidth, doc->m_nHeight, m_pInner->m_zoom);
    // Centres the box in the client: a box of 200 by 100 in 204 by 154 lies at 2, 27.
    const POINT boxAt{(client.cx - box.cx) / 2, (client.cy - box.cy) / 2};
    m_rcBox = RECT{0, 0, box.cx, box.cy}; // the inner view lies on the box

    // The tracker: the main view's visible part, scaled to the box.
    RECT image;
    pMain->fnGetImageRect(&image);
    m_sizeTotal = pMain->GetTotalSize();
    // Capped at the total size, as a picture smaller than the window would otherwise make the
    // tracker larger than the box.
    m_sizeVisible = SIZE{std::min<LONG>(Width(image), m_sizeTotal.cx), std::min<LONG>(Height(image), m_sizeTotal.cy)};
    const CPoint scroll = pMain->GetDeviceScrollPosition();
    // With a total width of 1600 and a box of 200, a scroll position of 400 gives a tracker left
    // of 50, and 800 visible pixels a width of 100.
    const int tx = MulDiv(scroll.x, box.cx, m_sizeTotal.cx), ty = MulDiv(scroll.y, box.cy, m_sizeTotal.cy);
    const int tw = std::max(1, MulDiv(m_sizeVisible.cx, box.cx, m_sizeTotal.cx));
    const int th = std::max(1, MulDiv(m_sizeVisible.cy, box.cy, m_sizeTotal.cy));
    m_rcTracker = RECT{tx, ty, tx + tw, ty + th};
    m_ptCentre = POINT{tx + tw / 2, ty + th / 2};

    // The window round the client, placed so that the tracker centre lies
    // under the point, and kept on the screen.
    RECT frame{0, 0, client.cx, client.cy};
    ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
    const POINT centreInClient{boxAt.x + m_ptCentre.x, boxAt.y + m_ptCentre.y};
    // AdjustWindowRectEx moved the frame's left and top out to negative values, so adding them
    // allows for the border and caption.
    POINT at{ptScreen.x - centreInClient.x + frame.left, ptScreen.y - centreInClient.y + frame.top};
    const int fw = Width(frame), fh = Height(frame);
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    // The unclamped place is kept, because the cursor must shift by the same distance as the
    // window to stay on the tracker centre.
    POINT moved = at;
    // For a window larger than the screen the upper bound becomes 0, since std::clamp needs it not
    // to be below the lower one.
    moved.x = std::clamp<LONG>(moved.x, 0, std::max(0, sw - fw));
    moved.y = std::clamp<LONG>(moved.y, 0, std::max(0, sh - fh));
    SetWindowPos(&CWnd::wndTopMost, moved.x, moved.y, fw, fh, SWP_NOACTIVATE);
    // From here the inner view covers exactly the box, so its client coordinates are box
    // coordinates, which the tracker relies on.
    m_pInner->MoveWindow(boxAt.x, boxAt.y, box.cx, box.cy, FALSE);
    m_pInner->fnSetScrollSizes();
    ::SetCursorPos(ptScreen.x + (moved.x - at.x), ptScreen.y + (moved.y - at.y));

    ShowWindow(SW_SHOWNOACTIVATE);
    m_pInner->ShowWindow(SW_SHOW);
    UpdateWindow();
    m_pInner->UpdateWindow();
    SetCapture();
    // The cursor stays where the tracker centre may go.
    POINT first{m_ptCentre.x - tx, m_ptCentre.y - ty}; // the centre's offset in the tracker
    // With a box 200 wide and a tracker 100 wide, the centre may run from 50 to 150; the right
    // edge is 151 because it is exclusive.
    RECT clip{first.x, first.y, box.cx - (tw - first.x) + 1, box.cy - (th - first.y) + 1};
    m_pInner->ClientToScreen(&clip);
    // An empty range would put the bounds in fnTrack's clamp the wrong way round.
    if (clip.right <= clip.left)
        clip.right = clip.left + 1;
    if (clip.bottom <= clip.top)
        clip.bottom = clip.top + 1;
    m_rcClip = clip;
    ::ClipCursor(&m_rcClip);
    MSG msg;
    // Throws away moves queued while the popup was set up, so that tracking starts from the
    // cursor's new place.
    while (::PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    fnDrawTracker();
    g_open = this;
    return TRUE;
}

void CGlobalViewer::fnDrawTracker() {
    if (!m_pInner)
        return;
    HDC dc = ::GetDC(m_pInner->m_hWnd);
    if (!dc)
        return;
    HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(0, 255, 255));
    // With XOR, drawing the same rectangle a second time erases it. m_rcTracker may therefore
    // change only between an erasing and a redrawing call.
    const int rop = ::SetROP2(dc, R2_XORPEN);
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    const RECT& r = m_rcTracker;
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ::Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::SetROP2(dc, rop);
    ::DeleteObject(pen);
    ::ReleaseDC(m_pInner->m_hWnd, dc);
}

void CGlobalViewer::fnTrack(POINT ptScreen) {
    // Clamped here as well, because the cursor clip is shared by all programs and can be lifted by
    // another one.
    ptScreen.x = std::clamp<LONG>(ptScreen.x, m_rcClip.left, m_rcClip.right - 1);
    ptScreen.y = std::clamp<LONG>(ptScreen.y, m_rcClip.top, m_rcClip.bottom - 1);
    POINT p = ptScreen;
    m_pInner->ScreenToClient(&p);
    // No movement means no redraw, which avoids flicker and a needless scroll.
    if (p.x == m_ptCentre.x && p.y == m_ptCentre.y)
        return;
    fnDrawTracker();
    ::OffsetRect(&m_rcTracker, p.x - m_ptCentre.x, p.y - m_ptCentre.y);
    m_ptCentre = p;
    fnDrawTracker();
    // At the box's far edge exactly the last position; elsewhere scaled.
    const int boxW = Width(m_rcBox), boxH = Height(m_rcBox);
    // Rounding could miss the end: total 1601, visible 801 and box 200 give a tracker left of 100,
    // which scales to 801 although the last position is 800.
    const int x = m_rcTracker.right >= m_rcBox.right ? int(m_sizeTotal.cx - m_sizeVisible.cx)
                                                      : MulDiv(m_rcTracker.left, m_sizeTotal.cx, boxW);
    const int y = m_rcTracker.bottom >= m_rcBox.bottom ? int(m_sizeTotal.cy - m_sizeVisible.cy)
                                                        : MulDiv(m_rcTracker.top, m_sizeTotal.cy, boxH);
    m_pMain->ScrollToPosition(POINT{x, y});
    // Repaints at once, so the main view keeps up with the drag.
    m_pMain->UpdateWindow();
    d32IsInQueue(m_pMain->m_hWnd, TRUE);
}

void CGlobalViewer::fnEnd() {
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    ::ClipCursor(nullptr);
    // The object is deleted during this call, so neither this method nor its callers may use a
    // member afterwards.
    DestroyWindow();
}

void CGlobalViewer::OnMouseMove(UINT, CPoint point) {
    if (::GetCapture() != m_hWnd)
        return;
    POINT p = point;
    ClientToScreen(&p);
    fnTrack(p);
}

void CGlobalViewer::OnLButtonUp(UINT, CPoint) {
    fnEnd();
}

void CGlobalViewer::OnCancelMode() {
    // Ends the drag when Windows cancels it, for example for a dialog, so the cursor does not stay
    // clipped.
    if (::GetCapture() == m_hWnd)
        fnEnd();
}

void CGlobalViewer::PostNcDestroy() {
    // A viewer that failed in fnOpen was never entered in g_open and must not clear another one's
    // entry.
    if (g_open == this)
        g_open = nullptr;
    delete this;
}

BOOL CGlobalViewer::OnEraseBkgnd(CDC* pDC) {
    RECT client;
    GetClientRect(&client);
    ::FillRect(pDC->m_hDC, &client, static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)));
    return TRUE;
}

void CGlobalViewer::OnPaint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    // The window can be painted before the inner view exists or after that has gone.
    if (m_pInner && m_pInner->m_hWnd) {
        RECT box;
        m_pInner->GetWindowRect(&box);
        ScreenToClient(&box);
        ::InflateRect(&box, 2, 2); // the edge lies one pixel outside the box
        ::DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT);
    }
    ::EndPaint(m_hWnd, &ps);
}
