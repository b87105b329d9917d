// Dragging a bar between dock bars and floating frames.

#include <algorithm>

#include "platform/mfc/CDC.h"
#include "platform/mfc/CDockBar.h"
#include "platform/mfc/CGdiObject.h"
#include "platform/mfc/CMiniFrameWnd.h"
#include "platform/user/Modal.h"

namespace {

// Each entry ties a dock bar's id to its alignment bit. The bit is checked against what the bar
// allows and also decides which drag shape is tested.
struct DockSide {
    UINT nID;
    DWORD dwAlign;
};
// The order dock bars are tried in: the top and bottom ones first.
constexpr DockSide kSides[] = {{AFX_IDW_DOCKBAR_TOP, CBRS_ALIGN_TOP},
                               {AFX_IDW_DOCKBAR_BOTTOM, CBRS_ALIGN_BOTTOM},
                               {AFX_IDW_DOCKBAR_LEFT, CBRS_ALIGN_LEFT},
                               {AFX_IDW_DOCKBAR_RIGHT, CBRS_ALIGN_RIGHT}};

// Moves a rectangle so that the point lies inside it.
void AdjustRectangle(CRect& rect, CPoint pt) {
    // The right and bottom edges are exclusive, hence the + 1. With left 100, right 150 and pt.x
    // 180, dx is 31 and the rectangle becomes 131 to 181, so column 180 is its last one. With pt.x
    // 90, dx is -10.
    int dx = pt.x < rect.left ? pt.x - rect.left : pt.x >= rect.right ? pt.x - rect.right + 1 : 0;
    int dy = pt.y < rect.top ? pt.y - rect.top : pt.y >= rect.bottom ? pt.y - rect.bottom + 1 : 0;
    rect.OffsetRect(dx, dy);
}

} // namespace

// StartDrag and ToggleDocking read the dock site again, so a bar that gets its frame after this
// point still works.
CDockContext::CDockContext(CControlBar* pBar) : m_pBar(pBar), m_pDockSite(pBar->m_pDockSite) {}

CDockContext::~CDockContext() = default;

// Gives the first match in the order of kSides, so where a top and a left dock bar both overlap
// the drag, the top one takes the bar. Top and bottom are tested with the horizontal shape, left
// and right with the vertical one.
CDockBar* CDockContext::DockBarUnder(CRect rectScreen, DWORD* pdwAlign) const {
    *pdwAlign = 0;
    CFrameWnd* pSite = m_pDockSite ? m_pDockSite : m_pBar->m_pDockSite;
    if (!pSite)
        return nullptr;
    for (const DockSide& side : kSides) {
        if (!(m_dwDockStyle & side.dwAlign))
            continue;
        auto* pDockBar = static_cast<CDockBar*>(pSite->GetControlBar(side.nID));
        if (!pDockBar || !pDockBar->IsWindowVisible())
            continue;
        CRect rectBar;
        pDockBar->GetWindowRect(&rectBar);
        // An empty dock bar is a strip along its edge.
        if (rectBar.Width() == 0)
            rectBar.right++;
        if (rectBar.Height() == 0)
            rectBar.bottom++;
        CRect drag = (side.dwAlign & CBRS_ORIENT_HORZ) ? m_rectDragHorz : m_rectDragVert;
        (void)rectScreen;
        // IntersectRect fails for an empty rectangle. A dock bar without bars, say from y 50 to
        // 50, could not be hit unless it had been widened to 50 to 51.
        CRect overlap;
        if (overlap.IntersectRect(&rectBar, &drag)) {
            *pdwAlign = side.dwAlign;
            return pDockBar;
        }
    }
    return nullptr;
}

// The empty m_rectLast and zero m_sizeLast tell DrawFocusRect that no outline is on the screen
// yet. Without a device context the drag still runs, just undrawn.
void CDockContext::InitLoop() {
    m_rectLast.SetRectEmpty();
    m_sizeLast = CSize(0, 0);
    m_bDitherLast = FALSE;
    // The drag rectangle is drawn on the screen itself.
    HDC hDC = ::GetDCEx(nullptr, nullptr, DCX_WINDOW | DCX_CACHE);
    m_pDC = hDC ? CDC::FromHandle(hDC) : nullptr;
}

void CDockContext::EndLoop() {
    if (m_pDC) {
        ::ReleaseDC(nullptr, m_pDC->m_hDC);
        m_pDC = nullptr;
    }
}

// Each call hands DrawDragRect the previous outline along with the new one, so the old is erased
// in the same step. bRemoveRect sets the new thickness to zero, which leaves just the erasing.
void CDockContext::DrawFocusRect(BOOL bRemoveRect) {
    if (!m_pDC)
        return;
    // Over a dock bar: a thin rectangle of the docked shape; elsewhere a
    // thick one of the floating frame's.
    CRect rect;
    CSize size(1, 1);
    BOOL bDither = FALSE;
    if (m_dwOverDockStyle & CBRS_ORIENT_HORZ) {
        rect = m_rectDragHorz;
    } else if (m_dwOverDockStyle & CBRS_ORIENT_VERT) {
        rect = m_rectDragVert;
    } else {
        // The upright frame shape needs a style with vertical alignment bits and no horizontal
        // ones; a bar with both kinds gets the horizontal shape. EndDrag repeats this test so that
        // the bar floats where the outline was.
        rect = (m_dwStyle & CBRS_ORIENT_VERT) && !(m_dwStyle & CBRS_ORIENT_HORZ) ? m_rectFrameDragVert
                                                                                 : m_rectFrameDragHorz;
        size = CSize(3, 3);
        bDither = TRUE;
    }
    if (bRemoveRect)
        size = CSize(0, 0);
    m_pDC->DrawDragRect(&rect, size, m_rectLast.IsRectEmpty() && m_sizeLast.cx == 0 ? nullptr : &m_rectLast,
                        m_sizeLast);
    m_rectLast = rect;
    m_sizeLast = size;
    m_bDitherLast = bDither;
}

// Returns when the drag is over, since Track pumps messages in here. pt is in screen coordinates,
// like the window rectangle it is compared with.
void CDockContext::StartDrag(CPoint pt) {
    m_pDockSite = m_pBar->m_pDockSite;
    m_dwDockStyle = m_pBar->m_dwDockStyle;
    m_dwStyle = m_pBar->GetBarStyle();
    // The high bit means the key is down, so a Ctrl held before the drag began counts at once.
    m_bForceFrame = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    m_bDragging = TRUE;
    InitLoop();
    CRect rect;
    m_pBar->GetWindowRect(&rect);
    m_ptLast = pt;
    m_ptStart = pt;
    CSize sizeHorz = m_pBar->CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
    CSize sizeVert = m_pBar->CalcDynamicLayout(-1, LM_VERTDOCK);
    CSize sizeFloat = m_pBar->CalcDynamicLayout(-1, LM_HORZ | LM_MRUWIDTH);
    m_rectDragHorz = CRect(rect.TopLeft(), sizeHorz);
    m_rectDragVert = CRect(rect.TopLeft(), sizeVert);
    // The floating frame's rectangle: a small-caption frame around the bar
    // where it is (for a floating bar, its frame as it stands).
    m_rectFrameDragHorz = CRect(rect.TopLeft(), sizeFloat);
    m_rectFrameDragVert = CRect(rect.TopLeft(), sizeVert);
    ::AdjustWindowRectEx(&m_rectFrameDragHorz, WS_POPUP | WS_CAPTION | WS_THICKFRAME, FALSE, WS_EX_TOOLWINDOW);
    ::AdjustWindowRectEx(&m_rectFrameDragVert, WS_POPUP | WS_CAPTION | WS_THICKFRAME, FALSE, WS_EX_TOOLWINDOW);
    // The four shapes start at the bar's top left corner but differ in size, so the mouse may lie
    // outside some. For a bar at x 0 grabbed at x 300, a vertical shape 30 wide moves by 271 and
    // spans 271 to 301.
    AdjustRectangle(m_rectDragHorz, pt);
    AdjustRectangle(m_rectDragVert, pt);
    AdjustRectangle(m_rectFrameDragHorz, pt);
    AdjustRectangle(m_rectFrameDragVert, pt);
    DWORD align = 0;
    if (!m_bForceFrame)
        DockBarUnder(m_rectDragHorz, &align);
    m_dwOverDockStyle = align;
    DrawFocusRect();
    Track();
}

// The shapes move by the distance since the last point, which keeps the mouse at the same spot
// inside each one.
void CDockContext::Move(CPoint pt) {
    CSize offset = pt - m_ptLast;
    m_rectDragHorz.OffsetRect(offset);
    m_rectDragVert.OffsetRect(offset);
    m_rectFrameDragHorz.OffsetRect(offset);
    m_rectFrameDragVert.OffsetRect(offset);
    m_ptLast = pt;
    DWORD align = 0;
    if (!m_bForceFrame)
        DockBarUnder(m_rectDragHorz, &align);
    m_dwOverDockStyle = align;
    DrawFocusRect();
}

void CDockContext::OnKey(int nChar, BOOL bDown) {
    if (nChar == VK_CONTROL) {
        // Ctrl floats the bar wherever it is.
        if (m_bForceFrame == bDown)
            return;
        m_bForceFrame = bDown;
        // A move by zero leaves the shapes where they are but chooses the dock bar again and
        // redraws the outline.
        Move(m_ptLast);
    } else if (nChar == VK_ESCAPE && bDown) {
        CancelLoop();
    }
}

// Ends the drag from whichever side it is called; a second call finds m_bDragging clear and
// returns. The outline must be erased while EndLoop has not yet released the device context.
void CDockContext::CancelLoop() {
    if (!m_bDragging)
        return;
    DrawFocusRect(TRUE);
    m_bDragging = FALSE;
    // Capture that has passed to another window is left alone.
    if (m_pBar->m_hWnd && ::GetCapture() == m_pBar->m_hWnd)
        ::ReleaseCapture();
    EndLoop();
}

BOOL CDockContext::Track() {
    HWND hWnd = m_pBar->m_hWnd;
    ::SetCapture(hWnd);
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::Tracking;
    loop.window = hWnd;
    loop.owner = m_pDockSite ? m_pDockSite->m_hWnd : nullptr;
    kn::BeginModalLoop(loop);
    BOOL bDone = FALSE;
    // The drag may end through CancelLoop, the bar's window may be destroyed, or another window
    // may take the capture; each stops the loop.
    while (m_bDragging && ::IsWindow(hWnd) && ::GetCapture() == hWnd) {
        MSG msg;
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Idle work can itself end the drag, so the flag is tested again before waiting for a
            // message that might not come.
            if (!kn::ModalLoopIdle(loop) && m_bDragging)
                ::WaitMessage();
            continue;
        }
        // The quit message is posted again for the outer message loop, which would otherwise keep
        // running.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        switch (msg.message) {
        case WM_MOUSEMOVE:
            Move(msg.pt);
            break;
        case WM_LBUTTONUP:
            // The release point may differ from the last mouse move, and EndDrag uses the shapes
            // as they stand.
            Move(msg.pt);
            EndDrag();
            bDone = TRUE;
            break;
        case WM_RBUTTONDOWN:
        case WM_CANCELMODE:
            CancelLoop();
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
            OnKey(static_cast<int>(msg.wParam), msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN);
            break;
        default:
            if ((msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST))
                break; // input belongs to the drag
            ::DispatchMessageA(&msg);
            break;
        }
    }
    loop.ended = true;
    kn::EndModalLoop(loop, bDone ? 1 : 0);
    // Cleans up after a quit, a lost capture or a destroyed window. After EndDrag it does nothing.
    CancelLoop();
    return bDone;
}

void CDockContext::EndDrag() {
    DWORD over = m_dwOverDockStyle;
    CRect rectHorz = m_rectDragHorz, rectVert = m_rectDragVert;
    CRect rectFrame = (m_dwStyle & CBRS_ORIENT_VERT) && !(m_dwStyle & CBRS_ORIENT_HORZ) ? m_rectFrameDragVert
                                                                                         : m_rectFrameDragHorz;
    // The outline is drawn on the screen itself, so it is erased before docking or floating
    // repaints what lies beneath.
    CancelLoop();
    if (!m_pDockSite)
        return;
    // Remember where the bar was docked before it moves.
    if (m_pBar->m_pDockBar && !m_pBar->IsFloating()) {
        CRect rect;
        m_pBar->GetWindowRect(&rect);
        // Kept in the dock bar's client coordinates, the place stays right when the frame moves;
        // ToggleDocking turns it back into screen coordinates.
        m_pBar->m_pDockBar->ScreenToClient(&rect);
        m_uMRUDockID = static_cast<UINT>(m_pBar->m_pDockBar->GetDlgCtrlID());
        m_rectMRUDockPos = rect;
    }
    if (over) {
        DWORD align = 0;
        CDockBar* pDockBar = DockBarUnder((over & CBRS_ORIENT_HORZ) ? rectHorz : rectVert, &align);
        if (!pDockBar)
            return;
        CRect rect = (align & CBRS_ORIENT_HORZ) ? rectHorz : rectVert;
        m_pDockSite->DockControlBar(m_pBar, pDockBar, &rect);
        m_pDockSite->RecalcLayout();
    } else {
        m_ptMRUFloatPos = rectFrame.TopLeft();
        m_dwMRUFloatStyle = (m_dwStyle & CBRS_ORIENT_VERT) && !(m_dwStyle & CBRS_ORIENT_HORZ)
                                ? (CBRS_ALIGN_LEFT | (m_dwStyle & CBRS_FLOAT_MULTI))
                                : (CBRS_ALIGN_TOP | (m_dwStyle & CBRS_FLOAT_MULTI));
        m_pDockSite->FloatControlBar(m_pBar, m_ptMRUFloatPos, m_dwMRUFloatStyle);
    }
}

void CDockContext::ToggleDocking() {
    m_pDockSite = m_pBar->m_pDockSite;
    if (!m_pDockSite)
        return;
    if (m_pBar->IsFloating()) {
        // Back where it was docked last; a bar that cannot dock stays.
        m_dwDockStyle = m_pBar->m_dwDockStyle;
        if (!(m_dwDockStyle & CBRS_ALIGN_ANY))
            return;
        // An id of 0 means no docked place is remembered. Then, or when the frame has no such dock
        // bar, the choice is left to the frame.
        CDockBar* pDockBar = m_uMRUDockID ? static_cast<CDockBar*>(m_pDockSite->GetControlBar(m_uMRUDockID)) : nullptr;
        if (pDockBar) {
            CRect rect = m_rectMRUDockPos;
            pDockBar->ClientToScreen(&rect);
            m_pDockSite->DockControlBar(m_pBar, pDockBar, &rect);
        } else {
            m_pDockSite->DockControlBar(m_pBar, static_cast<UINT>(0));
        }
        m_pDockSite->RecalcLayout();
        return;
    }
    if (m_pBar->m_pDockBar) {
        CRect rect;
        m_pBar->GetWindowRect(&rect);
        m_pBar->m_pDockBar->ScreenToClient(&rect);
        m_uMRUDockID = static_cast<UINT>(m_pBar->m_pDockBar->GetDlgCtrlID());
        m_rectMRUDockPos = rect;
    }
    CPoint pt = m_ptMRUFloatPos;
    // A point of (-1, -1) means no floating place is remembered. The bar then opens 16 pixels
    // right of and below its present corner: from (200, 80) to (216, 96).
    if (pt.x < 0 || pt.y < 0) {
        CRect rect;
        m_pBar->GetWindowRect(&rect);
        pt = rect.TopLeft() + CSize(16, 16);
    }
    DWORD style = m_dwMRUFloatStyle ? m_dwMRUFloatStyle : CBRS_ALIGN_TOP;
    m_pDockSite->FloatControlBar(m_pBar, pt, style);
}
