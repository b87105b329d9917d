/*
 * Shows a whole document canvas reduced inside a small modal dialog and turns mouse movement over
 * it into live scrolling of the owner view. The dialog picks a reduction, creates the cell as its
 * child, and on first showing places both windows before starting the drag. From then on the cell
 * holds the mouse capture: each move shifts the rubber band and scrolls the owner. Whatever ends
 * the gesture goes through one function that posts a private message, and the dialog closes when
 * it arrives.
 */
#include "vectorapp/view/GlbViewer.h"

#include <algorithm>
#include <new>

#include "platform/mfc/CDC.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"

namespace {
constexpr UINT kCellId = 1621;

// The cast truncates towards zero, so half a unit is added in the direction of the sign: 2.5 gives
// 3 and -2.5 gives -3.
int RoundAway(double v) {
    return v >= 0 ? static_cast<int>(v + 0.5) : static_cast<int>(v - 0.5);
}

// Zooms of 2 and up enlarge, -2 and down reduce, and those between mean full size: 3 gives 3.0, -4
// gives 0.25, -1 gives 1.0.
double ScaleOf(int nZoom) {
    return nZoom >= 2 ? nZoom : nZoom <= -2 ? 1.0 / -nZoom : 1.0;
}

// Static, so the address stays valid however long the rubber band keeps it.
LOGPEN* BandPen() {
    static LOGPEN pen{PS_SOLID, {1, 0}, RGB(192, 192, 192)};
    return &pen;
}

// A client rectangle of a view as a document rectangle at its zoom.
CRectd ClientToDoc(CVxView* view, const RECT& rc) {
    const CPoint off = view->fnOffset();
    const int z = view->fnGetZoom();
    return CRectd(view->fnFrameToDocX(rc.left + off.x, z), view->fnFrameToDocY(rc.top + off.y, z),
                  view->fnFrameToDocX(rc.right + off.x, z), view->fnFrameToDocY(rc.bottom + off.y, z));
}
} // namespace

// ---------------------------------------------------------------- drag rectangle

CRect CGlbDragRect::fnToClient(const CRectd& rc) {
    if (!m_pCell)
        return CzDragRect::fnToClient(rc);
    const int z = m_pCell->fnGetZoom();
    const double s = ScaleOf(z);
    const CPoint off = m_pCell->fnOffset();
    const int l = m_pCell->fnDocToFrameX(rc.left, z) - off.x, t = m_pCell->fnDocToFrameY(rc.top, z) - off.y;
    // The size comes from the document width and height, not from converting the right and bottom
    // edges, so rounding the position cannot make the band grow or shrink as it moves. A width of
    // 100 at zoom -8 is 12.5, rounded to 13, plus 1.
    return CRect(l, t, l + RoundAway(rc.Width() * s) + 1, t + RoundAway(rc.Height() * s) + 1);
}

CPoint CGlbDragRect::fnToClient(const CPointd& pt) {
    if (!m_pCell)
        return CzDragRect::fnToClient(pt);
    const int z = m_pCell->fnGetZoom();
    const CPoint off = m_pCell->fnOffset();
    return CPoint(m_pCell->fnDocToFrameX(pt.x, z) - off.x, m_pCell->fnDocToFrameY(pt.y, z) - off.y);
}

// ---------------------------------------------------------------- cell

IMPLEMENT_DYNCREATE(CGlbViewCell, CVxView)

BEGIN_MESSAGE_MAP(CGlbViewCell, CVxView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_CHAR()
ON_WM_CANCELMODE()
ON_WM_KILLFOCUS()
ON_WM_SETFOCUS()
ON_WM_MOUSEACTIVATE()
ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CGlbViewCell::CGlbViewCell() : m_drag(BandPen()) {
    m_drag.m_pCell = this;
}

CGlbViewCell::~CGlbViewCell() = default;

// Takes the display mode, zoom and document from the owner before the window exists, then sizes
// the scroll range to the reduced canvas. If the window cannot be created the document pointer is
// cleared again and the caller still has the object.
BOOL CGlbViewCell::fnCreate(CVxView* pOwner, const RECT& rect, int nZoom, CWnd* pParent, UINT nID) {
    if (!pOwner)
        return FALSE;
    m_nDisplayMode = pOwner->m_nDisplayMode;
    m_nZoom = nZoom; // any reduction, beyond the views' -8
    m_pDocument = pOwner->GetDocument();
    m_pOwner = pOwner;
    if (!CWnd::Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, pParent, nID, nullptr)) {
        m_pDocument = nullptr;
        return FALSE;
    }
    const CSize canvas = fnGetCanvasSize(m_nZoom);
    fnSetScrollSizesTo(canvas.cx, canvas.cy);
    return TRUE;
}

int CGlbViewCell::OnCreate(LPCREATESTRUCT lpcs) {
    // Not counted among the document's views.
    if (CScrollView::OnCreate(lpcs) == -1)
        return -1;
    m_pSelf = this;
    return 0;
}

// Frees the mouse and drops the cell's display queue while the window handle is still valid. The
// document pointer, which fnCreate set directly, is cleared before the base class runs.
void CGlbViewCell::OnDestroy() {
    ::ClipCursor(nullptr);
    d32DeleteQueue(m_hWnd);
    m_pDocument = nullptr;
    m_pSelf = nullptr;
    CScrollView::OnDestroy();
}

BOOL CGlbViewCell::fnStartDrag() {
    CVxView* owner = m_pOwner;
    // The owner's visible part and the cell's canvas, in document units.
    m_rcVisible = ClientToDoc(owner, owner->fnCanvasRect());
    const CRectd canvas = ClientToDoc(this, fnCanvasRect());
    const double hw = m_rcVisible.Width() / 2, hh = m_rcVisible.Height() / 2;
    // The centre must stay half a visible part away from each canvas edge: a canvas from 0 to 1000
    // with 200 visible allows 100 to 900. Where the visible part is larger than the canvas,
    // std::max collapses the range to a single value instead of inverting it.
    const CRectd range(canvas.left + hw, canvas.top + hh, std::max(canvas.left + hw, canvas.right - hw),
                       std::max(canvas.top + hh, canvas.bottom - hh));
    CRect clip(m_drag.fnToClient(CPointd(range.left, range.top)), m_drag.fnToClient(CPointd(range.right, range.bottom)));
    // Even a range of a single point leaves a few pixels for the cursor to move in.
    clip.InflateRect(2, 2);
    CRect client;
    GetClientRect(&client);
    clip.IntersectRect(clip, client);
    ClientToScreen(&clip);
    ::ClipCursor(&clip);
    const CPointd centre((m_rcVisible.left + m_rcVisible.right) / 2, (m_rcVisible.top + m_rcVisible.bottom) / 2);
    CSized size(m_rcVisible.Width(), m_rcVisible.Height());
    {
        CClientDC dc(this);
        m_drag.fnOnLButtonDown(&dc, centre, TRUE, &size);
    }
    CPoint at = m_drag.fnToClient(centre);
    // Capture is taken before the cursor is moved, because OnMouseMove ignores moves that arrive
    // without it.
    SetCapture();
    ClientToScreen(&at);
    ::SetCursorPos(at.x, at.y);
    return TRUE;
}

void CGlbViewCell::OnMouseMove(UINT, CPoint point) {
    if (m_bEnded || !m_pOwner || ::GetCapture() != m_hWnd)
        return;
    // The mouse position is the centre of the visible part, whose size stays as measured at the
    // start of the drag. The owner scrolls to the top left corner: centre 500 with width 200 gives
    // left 400, converted at the owner's zoom and not the cell's.
    const CPointd centre = fnClientToDoc(point);
    const double w = m_rcVisible.Width(), h = m_rcVisible.Height();
    const CRectd moved(centre.x - w / 2, centre.y - h / 2, centre.x + w / 2, centre.y + h / 2);
    {
        CClientDC dc(this);
        m_drag.fnOnMouseMove(&dc, centre, 0);
    }
    CVxView* owner = m_pOwner;
    d32DeleteQueue(owner->m_hWnd);
    owner->fnInvalidate(nullptr, FALSE, FALSE);
    owner->fnScrollToPos(owner->fnDocToFrameX(moved.left, owner->fnGetZoom()),
                         owner->fnDocToFrameY(moved.top, owner->fnGetZoom()));
}

void CGlbViewCell::fnEnd() {
    if (m_bEnded)
        return;
    // Set first, because releasing the capture and closing the dialog can bring further messages,
    // such as the loss of focus, back into this function.
    m_bEnded = TRUE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // Posted and not sent, so the current handler returns before the dialog starts to destroy this
    // window.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_VX_GLBVIEWER_END, 0, 0);
}

void CGlbViewCell::OnLButtonUp(UINT, CPoint) {
    fnEnd();
}

void CGlbViewCell::OnCancelMode() {
    fnEnd();
    CScrollView::OnCancelMode();
}

void CGlbViewCell::OnKillFocus(CWnd* pNewWnd) {
    CScrollView::OnKillFocus(pNewWnd);
    fnEnd();
}

// These empty handlers keep focus, right button and keyboard messages from reaching the view's
// normal editing code.
void CGlbViewCell::OnSetFocus(CWnd*) {}
void CGlbViewCell::OnRButtonDown(UINT, CPoint) {}
void CGlbViewCell::OnRButtonUp(UINT, CPoint) {}
void CGlbViewCell::OnKeyDown(UINT, UINT, UINT) {}
void CGlbViewCell::OnKeyUp(UINT, UINT, UINT) {}
void CGlbViewCell::OnChar(UINT, UINT, UINT) {}

// The click neither activates the window nor goes on as a button message, and the base class does
// not get to handle the activation.
int CGlbViewCell::OnMouseActivate(CWnd*, UINT, UINT) {
    return MA_NOACTIVATEANDEAT;
}

BOOL CGlbViewCell::OnSetCursor(CWnd*, UINT, UINT) {
    ::SetCursor(::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(IDC_VX_OVERVIEW)));
    return TRUE;
}

// The base class is not called, so the rubber band is the one overlay drawn here.
void CGlbViewCell::fnDrawOverlays(CDC* pDC, const RECT& rect) {
    m_drag.fnRedrawShape(pDC, &rect);
}

// ---------------------------------------------------------------- dialog

BOOL CGlbViewerDlg::s_bFailCell = FALSE;

BEGIN_MESSAGE_MAP(CGlbViewerDlg, CzDialog)
ON_WM_SHOWWINDOW()
ON_MESSAGE(WM_VX_GLBVIEWER_END, OnEndViewer)
END_MESSAGE_MAP()

CGlbViewerDlg::CGlbViewerDlg(CWnd* pParent) : CzDialog(IDD_GLOBAL_VIEWER, pParent) {}

// The owner is stored before DoModal because OnInitDialog needs it; a null owner ends the dialog
// with IDCANCEL.
INT_PTR CGlbViewerDlg::fnRun(CVxView* pOwner) {
    m_pOwner = pOwner;
    return DoModal();
}

// Tries one reduction after another and takes the first that is strictly smaller both ways. For a
// window 200 wide, a canvas width of 200 at -5 is refused and 167 at -6 is accepted. An empty
// canvas gives 0, which the dialog treats as failure.
int CGlbViewerDlg::fnChooseZoom(const CVxView* pOwner, int w, int h) {
    for (int z = -2; z >= -32766; --z) {
        const CSize c = pOwner->fnGetCanvasSize(z);
        if (c.cx <= 0 || c.cy <= 0)
            return 0;
        if (c.cx < w && c.cy < h)
            return z;
    }
    return 0;
}

BOOL CGlbViewerDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    CRect client;
    GetClientRect(&client);
    m_nClientWidth = client.Width();
    m_nClientHeight = client.Height();
    const int z = m_pOwner ? fnChooseZoom(m_pOwner, m_nClientWidth, m_nClientHeight) : 0;
    if (!z) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    CGlbViewCell* cell = nullptr;
    try {
        if (!s_bFailCell)
            cell = new CGlbViewCell;
    } catch (...) {
        cell = nullptr;
    }
    if (!cell) {
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_VIEWER, 0, 0);
        ShowLastError(m_hWnd);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    const CSize canvas = m_pOwner->fnGetCanvasSize(z);
    // A very long or narrow canvas may shrink to almost nothing one way, so the cell is at least 8
    // pixels each way. It is centred later, in OnShowWindow.
    const CRect rect(0, 0, std::max<LONG>(8, canvas.cx), std::max<LONG>(8, canvas.cy));
    if (!cell->fnCreate(m_pOwner, rect, z, this, kCellId)) {
        delete cell;
        EndDialog(IDCANCEL);
        return TRUE;
    }
    // Stored only after creation succeeds; OnShowWindow does nothing while it is null.
    m_pCell = cell;
    return TRUE;
}

void CGlbViewerDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
    CzDialog::OnShowWindow(bShow, nStatus);
    if (!bShow || m_bPlaced || !m_pCell)
        return;
    // Placing happens once, so showing the dialog again does not start a second drag.
    m_bPlaced = TRUE;
    // Centred on the cursor, within the work area, never above or left of 0.
    CRect outer(0, 0, m_nClientWidth, m_nClientHeight);
    ::AdjustWindowRectEx(&outer, static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)));
    POINT cursor{};
    ::GetCursorPos(&cursor);
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int x = cursor.x - outer.Width() / 2, y = cursor.y - outer.Height() / 2;
    // The lower limit is applied last, so a window wider than the work area starts at 0. With a
    // right edge of 1920, a width of 200 and the cursor at 1900, 1800 is cut to 1720.
    x = std::max(0, std::min<int>(x, work.right - outer.Width()));
    y = std::max(0, std::min<int>(y, work.bottom - outer.Height()));
    SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const CSize canvas = m_pCell->fnGetCanvasSize(m_pCell->fnGetZoom());
    m_pCell->SetWindowPos(nullptr, m_nClientWidth / 2 - canvas.cx / 2, m_nClientHeight / 2 - canvas.cy / 2, 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Must follow both moves, since the drag converts cell positions to screen coordinates for the
    // clip rectangle and the cursor.
    m_pCell->fnStartDrag();
}

LRESULT CGlbViewerDlg::OnEndViewer(WPARAM, LPARAM) {
    ::ClipCursor(nullptr);
    EndDialog(IDCANCEL);
    return 0;
}
