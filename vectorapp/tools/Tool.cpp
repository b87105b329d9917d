/*
 * Supplies the default behaviour that tools inherit: the dialog in the option bar, cursor keys,
 * selection handles, scrolling during a drag, and the layout of bar controls. Canvas feedback is
 * drawn by XOR, so one drawing routine both shows and hides it, and a hide must meet the same
 * zoom, offset and points as its show. Document points are zoomed to frame pixels, then the scroll
 * offset is taken off to reach client pixels. When a drag leaves the window, fnCheckAutoScroll
 * takes the first step and starts the tool timer, and OnTimer repeats it while the view holds the
 * capture.
 */
#include "vectorapp/tools/Tool.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CDialogBar.h"
#include "platform/mfc/CFrameWnd.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfcdlgbr/CzDialogBar.h"
#include "platform/user/User.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/PathQuery.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/view/VxView.h"

IMPLEMENT_DYNAMIC(CTool, CDialog)

BEGIN_MESSAGE_MAP(CTool, CDialog)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_TIMER()
END_MESSAGE_MAP()

int CTool::s_nScrollTicks = 0;
// While above 0, each LayoutBarControls call on a live window takes one off and fails with error
// 1001 recorded, before any control is moved.
int g_vxFailLayoutNext = 0;

namespace {
// XORed into the screen, 192 flips the top two bits of each colour channel: white 255 becomes 63,
// black 0 becomes 192 and mid-grey 128 becomes 64, so marks show on all of these.
constexpr COLORREF kMarkGrey = RGB(192, 192, 192);
} // namespace

// A zoom of 2 or more multiplies and one of -2 or less divides: 10 at zoom 4 gives 40, at zoom -4
// it gives 2.5. The values -1, 0 and 1 all mean unscaled. Passing the negated zoom therefore
// undoes the scaling, which fnOnMouseMove uses to get from pixels back to document units.
double ZoomScale(double value, int nZoom) {
    if (nZoom >= 2)
        return value * nZoom;
    if (nZoom <= -2)
        return value / -nZoom;
    return value;
}

// Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3; a bare cast would cut both
// towards zero.
int VxRoundAway(double v) {
    return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

int ZoomScaleRound(double value, int nZoom) {
    return VxRoundAway(ZoomScale(value, nZoom));
}

CVxView* CTool::fnView(CView* pView) {
    return dynamic_cast<CVxView*>(pView);
}

// ---------------------------------------------------------------- dialog

BOOL CTool::PreTranslateMessage(MSG* pMsg) {
    // Inside a dialog bar the message takes the bar's route instead of the plain dialog's, in a
    // fixed order: tooltips first, then the help mode test, then dialog input.
    CWnd* parent = GetParent();
    auto* bar = dynamic_cast<CDialogBar*>(parent);
    if (!bar)
        return CDialog::PreTranslateMessage(pMsg);
    if (bar->GetBarStyle() & (CBRS_TOOLTIPS | CBRS_FLYBY))
        if (CWnd::PreTranslateMessage(pMsg))
            return TRUE;
    // In help mode the message is left untranslated, so that the dialog's keyboard handling does
    // not consume it.
    if (CFrameWnd* top = GetTopLevelFrame(); top && top->m_bHelpMode)
        return FALSE;
    const UINT m = pMsg->message;
    if ((m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE) &&
        (pMsg->wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0)
        return FALSE;
    return PreTranslateInput(pMsg);
}

// Only moves the control values into the members. The base class's OnOK is not called because it
// would end the dialog, which has to stay up as the content of the bar.
void CTool::OnOK() {
    UpdateData(TRUE);
}

// Left empty so that Escape does not close the dialog inside the bar.
void CTool::OnCancel() {}

void CTool::OnPaint() {
    CPaintDC dc(this);
    fnDrawBar(&dc);
}

// Hands a press on the dialog's own surface to the bar around it. The point goes through screen
// coordinates because dialog and bar have different client origins. FALSE means there is no live
// bar, and the callers then fall back to the dialog's default handling.
BOOL CTool::fnForwardToBar(UINT message, UINT nFlags, CPoint point) {
    auto* bar = dynamic_cast<CzDialogBar*>(GetParent());
    if (!bar || !bar->m_hWnd)
        return FALSE;
    ClientToScreen(&point);
    bar->ScreenToClient(&point);
    bar->SendMessage(message, nFlags, MAKELPARAM(point.x, point.y));
    return TRUE;
}

void CTool::OnLButtonDown(UINT nFlags, CPoint point) {
    if (!fnForwardToBar(WM_LBUTTONDOWN, nFlags, point))
        CDialog::OnLButtonDown(nFlags, point);
}

void CTool::OnLButtonDblClk(UINT nFlags, CPoint point) {
    if (!fnForwardToBar(WM_LBUTTONDBLCLK, nFlags, point))
        CDialog::OnLButtonDblClk(nFlags, point);
}

void CTool::OnCmdOK() {
    OnOK();
}

void CTool::OnCmdCancel() {
    OnCancel();
}

UINT CTool::OnHelpHitTest(LPARAM lParam) {
    // The casts to short keep the sign, so points left of or above the window stay negative
    // instead of becoming values near 65535.
    const CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    const INT_PTR id = m_hWnd ? OnToolHitTest(pt, nullptr) : -1;
    // The control under the point wins, else the tool itself: with no control hit, tool 508
    // (0x1FC) gives 0x501FC. A tool without an id gives 0, no help context.
    if (id > 0)
        return 0x50000 + static_cast<UINT>(id);
    return m_nToolId ? 0x50000 + static_cast<UINT>(m_nToolId) : 0;
}

// ---------------------------------------------------------------- defaults

BOOL CTool::fnCreateBar(CWnd* pParent) {
    // The tool id doubles as the id of the dialog template, so a tool using this default needs a
    // dialog resource of the same number.
    return Create(static_cast<UINT>(m_nToolId), pParent);
}

BOOL CTool::fnActivate(BOOL bOn) {
    if (CVxView* view = VxCurrentView()) {
        if (bOn)
            fnShowHandles(view, nullptr, nullptr);
        else
            fnHideHandles(view, nullptr, nullptr);
    }
    return TRUE;
}

// Deactivation is ignored, since the switch is handled completely when the next view is activated.
// At that moment VxCurrentView may still name the view being left, which is how its handles are
// found and taken off before the new view gets its own.
void CTool::fnOnViewActivate(CView* pView, BOOL bActive) {
    if (!bActive)
        return;
    if (CVxView* old = VxCurrentView(); old && old != pView)
        fnHideHandles(old, nullptr, nullptr);
    if (pView)
        fnShowHandles(pView, nullptr, nullptr);
}

BOOL CTool::fnHasSelection(CView* pView) {
    auto* doc = pView ? dynamic_cast<CVxDoc*>(pView->GetDocument()) : nullptr;
    return doc && doc->m_objs.fnGetSelObjNo() > 0;
}

void CTool::fnShowHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    CVxView* view = fnView(pView);
    if (!view || !view->m_hWnd)
        return;
    if (pDC) {
        fnDrawSelHandles(view, pDC, TRUE, pClip);
        return;
    }
    // Without a DC from the caller a temporary one for the view's client area is used and released
    // on return.
    CClientDC dc(view);
    fnDrawSelHandles(view, &dc, TRUE, pClip);
}

// Drawing the same XOR squares a second time restores the pixels. Hiding must therefore come
// before the selection, zoom or offset changes, or the old squares stay and new ones appear.
void CTool::fnHideHandles(CView* pView, CDC* pDC, const RECT* pClip) {
    fnShowHandles(pView, pDC, pClip);
}

BOOL CTool::fnCanDraw(CView*, CDC*, const RECT&) {
    return TRUE;
}
void CTool::fnDrawUnder(CView*, BYTE*, const RECT&) {}
void CTool::fnDrawOver(CView*, CDC*, const RECT&) {}

void CTool::fnOnLButtonDown(CView* pView, UINT, int, int) {
    if (pView && pView->m_hWnd)
        pView->SetFocus();
    // Each press starts with clean scroll state, so directions blocked during the last drag do not
    // hold back this one.
    fnResetAutoScroll();
}

void CTool::fnOnMouseMove(CView* pView, UINT, int x, int y) {
    CVxView* view = fnView(pView);
    if (!view || view != VxCurrentView())
        return;
    CVxStatusBar* bar = VxStatusBar();
    if (!bar)
        return;
    const CPoint off = view->fnOffset();
    const int z = view->fnGetZoom();
    const CPointd origin = view->fnGetDocOrigin();
    // The scroll offset turns the client point into a frame point and the negated zoom turns that
    // into document scale: x 50 with offset 100 at zoom 2 gives 75. The document origin and the
    // ruler's zero point are then taken off for display.
    const double fx = ZoomScale(off.x + x, -z), fy = ZoomScale(off.y + y, -z);
    const CPointd ruler = view->m_rulers.m_origin;
    bar->fnShowPosition(fx - origin.x - ruler.x, fy - origin.y - ruler.y, 0, nullptr, 0);
}

void CTool::fnOnLButtonUp(CView*, UINT, int, int) {
    // The drag is over, so the timer that repeats the auto-scroll is stopped. An override that
    // does not call this leaves stopping to OnTimer, which does it once the capture is gone.
    if (m_hWnd)
        SetToolTimer(m_hWnd, FALSE);
}

void CTool::fnOnLButtonDblClk(CView*, UINT, int, int) {}

// Arrow keys move the mouse pointer itself, one pixel at first and faster while the key is held,
// scrolling the view when the pointer would leave the canvas. Nothing happens during a mouse
// capture or with the pointer off the canvas. The result is FALSE even when the pointer has moved.
BOOL CTool::fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT) {
    CVxView* view = fnView(pView);
    if (!view || view != VxCurrentView() || ::GetCapture())
        return FALSE;
    if (nKey != VK_LEFT && nKey != VK_UP && nKey != VK_RIGHT && nKey != VK_DOWN)
        return FALSE;
    // With a repeat count of 1 per message the steps run 1, 2, 3 and so on up to 20 pixels;
    // fnOnKeyUp sets the counter back to 0.
    int step = static_cast<int>(nRepeat) + m_nKeyRepeat;
    if (step > 20)
        step = 20;
    ++m_nKeyRepeat;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(view->m_hWnd, &cursor);
    const CRect canvas = view->fnCanvasRect();
    if (!canvas.PtInRect(cursor))
        return FALSE;
    CPoint pt(cursor);
    switch (nKey) {
    case VK_LEFT:
        pt.x -= step;
        // The view scrolls by just the part of the step that passes the edge: 5 pixels beyond the
        // left edge scrolls by -5, and the pointer is then held at the edge below.
        if (pt.x < canvas.left)
            view->fnScrollBy(pt.x - canvas.left, 0);
        break;
    case VK_RIGHT:
        pt.x += step;
        if (pt.x >= canvas.right)
            view->fnScrollBy(pt.x - canvas.right, 0);
        break;
    case VK_UP:
        pt.y -= step;
        if (pt.y < canvas.top)
            view->fnScrollBy(0, pt.y - canvas.top);
        break;
    default:
        pt.y += step;
        if (pt.y >= canvas.bottom)
            view->fnScrollBy(0, pt.y - canvas.bottom);
        break;
    }
    // PtInRect leaves out the right and bottom edges, so the last allowed pixel is one less there.
    // A pointer placed on the edge itself would fail the canvas test at the next key.
    pt.x = std::max<int>(canvas.left, std::min<int>(pt.x, canvas.right - 1));
    pt.y = std::max<int>(canvas.top, std::min<int>(pt.y, canvas.bottom - 1));
    POINT screen = pt;
    ::ClientToScreen(view->m_hWnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    return FALSE;
}

BOOL CTool::fnIsModified(CView* pView) {
    CDocument* doc = pView ? pView->GetDocument() : nullptr;
    return doc && doc->IsModified();
}

BOOL CTool::fnOnChar(CView*, UINT, UINT, UINT) {
    return FALSE;
}

BOOL CTool::fnOnKeyUp(CView*, UINT, UINT, UINT) {
    m_nKeyRepeat = 0;
    return FALSE;
}

// Ends an interrupted drag as if the button had been released at the present pointer position, so
// a tool's own button-up code does the tidying. Without the capture in this view there is no drag
// to end.
void CTool::fnOnCancelMode(CView* pView) {
    if (!pView || !pView->m_hWnd || ::GetCapture() != pView->m_hWnd)
        return;
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(pView->m_hWnd, &cursor);
    fnOnLButtonUp(pView, 0, cursor.x, cursor.y);
}

BOOL CTool::fnOnSetCursor(CView*, CWnd*, UINT, UINT) {
    return TRUE;
}
void CTool::fnOnScroll(CView*, int, int) {}
void CTool::fnOnDocChange(CView*) {}
void CTool::fnOnMoveSel(CView*, const CPointd&) {}

LRESULT CTool::fnOnNotify(CWnd*, int nCode, WPARAM wParam, LPARAM) {
    // Code 0 asks for a new layout; the low word of wParam chooses the large buttons.
    if (nCode == 0)
        fnRecalcLayout(LOWORD(wParam) != 0, 0);
    return 0;
}

BOOL CTool::fnFinish(BOOL) {
    return TRUE;
}
BOOL CTool::fnOnDelete() {
    return FALSE;
}

int CTool::fnToolHitTest(CPoint point, void* pInfo) {
    if (!m_hWnd)
        return -1;
    return static_cast<int>(CWnd::OnToolHitTest(point, static_cast<TOOLINFO*>(pInfo)));
}

void CTool::fnOnAutoScroll(int, int) {}
void CTool::fnBeginScroll(CView*) {}
void CTool::fnEndScroll(CView*) {}
void CTool::fnOffsetTracking(CPoint) {}

// Draws a groove at the left edge of each control listed in m_separators: a shadow line with a
// highlight line one pixel to its right. Ids without a control in the dialog are skipped.
void CTool::fnDrawBar(CDC* pDC) {
    if (!pDC || !m_hWnd)
        return;
    CRect client;
    GetClientRect(&client);
    for (INT_PTR i = 0; i < m_separators.GetSize(); ++i) {
        HWND item = ::GetDlgItem(m_hWnd, m_separators[i]);
        if (!item)
            continue;
        CRect r;
        ::GetWindowRect(item, &r);
        ScreenToClient(&r);
        CPen shadow(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
        CPen light(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
        CPen* old = pDC->SelectObject(&shadow);
        pDC->MoveTo(r.left, 0);
        pDC->LineTo(r.left, client.bottom - 1);
        pDC->SelectObject(&light);
        pDC->MoveTo(r.left + 1, 0);
        pDC->LineTo(r.left + 1, client.bottom - 1);
        // The old pen must be back before the two local pens are destroyed at the end of this
        // pass, as GDI does not delete a pen that is still selected.
        pDC->SelectObject(old);
    }
}

int CTool::fnRecalcLayout(BOOL bLarge, int) {
    if (!m_hWnd)
        return 0;
    SIZE size{};
    // The window is resized only when the layout succeeded; on failure it keeps its size. Its
    // position is never touched here.
    if (LayoutBarControls(this, bLarge, &size))
        SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

// ---------------------------------------------------------------- handles

int CTool::fnGetSelHandleDocPoints(CView* pView, CPointd* pOut, BOOL bCorners) {
    if (!pOut || !fnHasSelection(pView))
        return 0;
    auto* doc = dynamic_cast<CVxDoc*>(pView->GetDocument());
    if (!doc)
        return 0;
    // Corners run clockwise from the top left, then the midpoints of the top, right, bottom and
    // left edges. The caller's array needs room for 4 points with bCorners and for 8 without.
    const CRectd r = doc->m_objs.fnGetSelRect();
    pOut[0] = CPointd(r.left, r.top);
    pOut[1] = CPointd(r.right, r.top);
    pOut[2] = CPointd(r.right, r.bottom);
    pOut[3] = CPointd(r.left, r.bottom);
    if (bCorners)
        return 4;
    // For an empty rectangle the half extents are 0, so the midpoints fall on corners.
    const double hw = r.IsRectEmpty() ? 0.0 : (r.right - r.left) / 2;
    const double hh = r.IsRectEmpty() ? 0.0 : (r.bottom - r.top) / 2;
    pOut[4] = CPointd(r.left + hw, r.top);
    pOut[5] = CPointd(r.right, r.top + hh);
    pOut[6] = CPointd(r.left + hw, r.bottom);
    pOut[7] = CPointd(r.left, r.top + hh);
    return 8;
}

int CTool::fnGetSelHandles(CView* pView, CPoint* pOut, BOOL bCorners) {
    CVxView* view = fnView(pView);
    CPointd doc[8];
    const int n = view ? fnGetSelHandleDocPoints(view, doc, bCorners) : 0;
    if (!pOut || n == 0)
        return 0;
    const CPointd origin = view->fnGetDocOrigin();
    const CPoint off = view->fnOffset();
    const int z = view->fnGetZoom();
    // Rounding comes before the offset is subtracted, so a handle keeps its frame pixel however
    // far the view is scrolled. At zoom 1, 10.5 with offset 20 gives 11 - 20 = -9; rounding last
    // would turn -9.5 into -10 and shift the square by a pixel.
    for (int i = 0; i < n; ++i)
        pOut[i] = CPoint(ZoomScaleRound(doc[i].x + origin.x, z) - off.x, ZoomScaleRound(doc[i].y + origin.y, z) - off.y);
    return n;
}

void CTool::fnDrawSelHandles(CView* pView, CDC* pDC, BOOL bCorners, const RECT* pClip) {
    CPoint pts[8];
    const int n = fnGetSelHandles(pView, pts, bCorners);
    if (n > 0)
        fnXorHandles(pView, pDC, pts, n, pClip);
}

namespace {

// The DC's state around one piece of XOR feedback, clipped to the rectangle.
class XorScope {
public:
    // SaveDC keeps the caller's clip region and drawing mode, and the destructor puts them back.
    // The clip is intersected, so it can only narrow what the DC already allows.
    XorScope(CDC* pDC, const RECT& clip) : m_dc(pDC) {
        m_saved = m_dc->SaveDC();
        m_dc->IntersectClipRect(&clip);
        m_dc->SetROP2(R2_XORPEN);
    }
    ~XorScope() { m_dc->RestoreDC(m_saved); }
    // A copy would restore the same saved state a second time, so copying is ruled out.
    XorScope(const XorScope&) = delete;
    XorScope& operator=(const XorScope&) = delete;

private:
    CDC* m_dc;
    int m_saved;
};

CRect ClipOf(CVxView* view, const RECT* pClip) {
    return pClip ? CRect(*pClip) : view->fnCanvasRect();
}

} // namespace

void CTool::fnXorHandles(CView* pView, CDC* pDC, const CPoint* pPoints, int nCount, const RECT* pClip) {
    CVxView* view = fnView(pView);
    if (!view || !pDC || !pPoints || nCount <= 0)
        return;
    XorScope scope(pDC, ClipOf(view, pClip));
    // The inside-frame pen is as wide as the 7-pixel box, so the outline alone fills the square: a
    // point at 100 covers 97 to 103. The null brush keeps the interior from being painted as well,
    // which under XOR would disturb the result.
    CPen pen(PS_INSIDEFRAME, 7, kMarkGrey);
    CPen* old = pDC->SelectObject(&pen);
    HGDIOBJ oldBrush = pDC->SelectObject(::GetStockObject(NULL_BRUSH));
    for (int i = 0; i < nCount; ++i)
        pDC->Rectangle(pPoints[i].x - 3, pPoints[i].y - 3, pPoints[i].x + 4, pPoints[i].y + 4);
    // The pen is destroyed before the scope restores the DC, because locals go in reverse order,
    // so it has to be deselected by hand here.
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(old);
}

void CTool::fnXorDocHandles(CView* pView, CDC* pDC, const CPointd* pPoints, int nCount, const RECT* pClip,
                            COLORREF cr) {
    CVxView* view = fnView(pView);
    if (!view || !view->m_hWnd || !pPoints || nCount <= 0)
        return;
    // Declared ahead of the XorScope so that it outlives it: the scope restores the DC's state in
    // its destructor, and the DC must still exist then.
    std::unique_ptr<CClientDC> own;
    if (!pDC) {
        own = std::make_unique<CClientDC>(view);
        pDC = own.get();
    }
    std::vector<CPoint> pts(static_cast<size_t>(nCount));
    // All points are converted with the view's current zoom and offset, so a second call erases
    // the first only if neither has changed in between.
    for (int i = 0; i < nCount; ++i)
        pts[i] = view->fnFrameToClient(view->fnDocToFramePoint(pPoints[i], view->fnGetZoom()));
    XorScope scope(pDC, ClipOf(view, pClip));
    CPen pen(PS_INSIDEFRAME, 7, cr);
    CPen* old = pDC->SelectObject(&pen);
    HGDIOBJ oldBrush = pDC->SelectObject(::GetStockObject(NULL_BRUSH));
    for (const CPoint& p : pts)
        pDC->Rectangle(p.x - 3, p.y - 3, p.x + 4, p.y + 4);
    pDC->SelectObject(oldBrush);
    pDC->SelectObject(old);
}

void CTool::fnXorDocOutline(CView* pView, CDC* pDC, const RECT* pClip, const CPointd* pPoints, int nCount) {
    CVxView* view = fnView(pView);
    if (!view || !view->m_hWnd || !pPoints || nCount < 2 || !pClip)
        return;
    std::unique_ptr<CClientDC> own;
    if (!pDC) {
        own = std::make_unique<CClientDC>(view);
        pDC = own.get();
    }
    // The segments are cut to the canvas, never to the clip: cut to each
    // clip, a line redrawn in pieces (tile by tile, or a partial repaint)
    // would not put its pixels where the whole line put them, and the XOR
    // that hides it would leave dots behind. The clip only masks.
    const CRectd cutDoc = view->fnClientToDocRect(view->fnCanvasRect());
    const tagDRECT dr{cutDoc.left, cutDoc.top, cutDoc.right, cutDoc.bottom};
    XorScope scope(pDC, *pClip);
    CPen pen(PS_SOLID, 1, kMarkGrey);
    CPen* old = pDC->SelectObject(&pen);
    // The index wraps, so the last point is joined to the first and the outline is closed.
    for (int i = 0; i < nCount; ++i) {
        const tagDPOINT a = pPoints[i], b = pPoints[(i + 1) % nCount];
        tagDPOINT c0{}, c1{};
        // Only a result of 2, both ends of a visible piece, is drawn; other segments are skipped.
        if (zpathGetDrawingLine(&a, &b, &dr, &c0, &c1) != 2)
            continue;
        const CPoint p0 = view->fnDocToClient(CPointd(c0)), p1 = view->fnDocToClient(CPointd(c1));
        pDC->MoveTo(p0);
        // LineTo leaves out its end pixel, so a corner shared by two segments is not painted by
        // the one that ends there. Painted twice under XOR, it would vanish.
        pDC->LineTo(p1);
    }
    pDC->SelectObject(old);
}

// ---------------------------------------------------------------- auto-scroll

void CTool::fnResetAutoScroll() {
    m_bScrollActive = FALSE;
    m_nScrollDirs = 0;
    m_nScrollBlocked = 0;
    m_nLastX = m_nLastY = 0;
}

// TRUE says that the point is outside the client area, even if the view cannot scroll that way.
// Where it can, the first step is taken at once and the timer is started for the following ones,
// so scrolling goes on while the mouse is held still.
BOOL CTool::fnCheckAutoScroll(CView* pView, CPoint point) {
    CVxView* view = fnView(pView);
    if (!view || !view->m_hWnd)
        return FALSE;
    CRect client;
    view->GetClientRect(&client);
    if (client.PtInRect(point))
        return FALSE;
    VxAutoScroll rec;
    rec.nBlocked = m_nScrollBlocked;
    const CPoint off = view->fnOffset();
    if (view->fnGetAutoScrollDir(point.x + off.x, point.y + off.y, &rec)) {
        fnAutoScroll(view, point);
        if (m_hWnd)
            SetToolTimer(m_hWnd, TRUE);
    }
    return TRUE;
}

// Decides the directions afresh from the point and takes one step. Overrides can take their
// feedback off in fnBeginScroll and draw it again in fnEndScroll; both are called even when no
// direction is open, and fnOffsetTracking runs between them, before the view moves.
void CTool::fnAutoScroll(CView* pView, CPoint point) {
    CVxView* view = fnView(pView);
    if (!view)
        return;
    VxAutoScroll rec;
    rec.nBlocked = m_nScrollBlocked;
    const CPoint off = view->fnOffset();
    const BOOL dirs = view->fnGetAutoScrollDir(point.x + off.x, point.y + off.y, &rec);
    // Stored before the step because fnAutoScrollStep reads the directions from the member.
    m_nScrollDirs = rec.nDirs;
    fnBeginScroll(view);
    fnOffsetTracking(point);
    if (dirs) {
        m_bScrollActive = TRUE;
        // Negative steps ask for the default distance, a sixteenth of the canvas.
        fnAutoScrollStep(view, -1, -1);
    } else {
        m_bScrollActive = FALSE;
    }
    fnEndScroll(view);
}

// Moves the view once along the directions in m_nScrollDirs (1 left, 2 up, 4 right, 8 down) and
// records in m_nScrollBlocked, with the same bits, where it reached a limit. Returns TRUE if the
// offset changed.
BOOL CTool::fnAutoScrollStep(CView* pView, int nStepX, int nStepY) {
    CVxView* view = fnView(pView);
    if (!view)
        return FALSE;
    // The tick count multiplies the distance, so a lasting scroll speeds up; the cap of 100 bounds
    // it.
    ++s_nScrollTicks;
    if (!m_bScrollActive)
        s_nScrollTicks = 1;
    else if (s_nScrollTicks > 100)
        s_nScrollTicks = 100;
    const CRect canvas = view->fnCanvasRect();
    const int z = view->fnGetZoom();
    if (nStepX < 0) {
        // A canvas 640 wide gives 40 pixels per tick, so the third tick moves 120. When zoomed in,
        // the step is cut to a multiple of the zoom, 39 at zoom 3, so the view moves by whole
        // document pixels.
        nStepX = canvas.Width() / 16;
        if (z >= 2)
            nStepX -= nStepX % z;
    }
    if (nStepY < 0) {
        nStepY = canvas.Height() / 16;
        if (z >= 2)
            nStepY -= nStepY % z;
    }
    const int dx = nStepX * s_nScrollTicks, dy = nStepY * s_nScrollTicks;
    const CPoint old = view->fnOffset();
    // The lowest offset is minus the pasteboard margin, as the view's own
    // direction test has it.
    const CSize margin = view->fnGetPasteboardMargin(z);
    int tx = old.x, ty = old.y;
    if (m_nScrollDirs & 1) {
        // With offset 20, distance 120 and margin 50 the target is -100, held at -50. Moving left
        // also reopens the right, since there is room on that side again.
        tx = std::max<int>(old.x - dx, -margin.cx);
        m_nScrollBlocked &= ~4;
    } else if (m_nScrollDirs & 4) {
        tx = old.x + dx;
        m_nScrollBlocked &= ~1;
    }
    if (m_nScrollDirs & 2) {
        ty = std::max<int>(old.y - dy, -margin.cy);
        m_nScrollBlocked &= ~8;
    } else if (m_nScrollDirs & 8) {
        ty = old.y + dy;
        m_nScrollBlocked &= ~2;
    }
    view->fnScrollToPos(tx, ty);
    view->UpdateWindow();
    d32IsInQueue(view->m_hWnd, TRUE);
    const CPoint now = view->fnOffset();
    // The tool is told the distance really moved, which is shorter than the one asked for when the
    // view stopped at a limit.
    fnOnAutoScroll(now.x - old.x, now.y - old.y);
    // Ending short of the target means that the view has no more room to the right. The left is
    // blocked once the offset reaches minus the margin. fnGetAutoScrollDir is given these bits at
    // the next step.
    if (now.x < tx)
        m_nScrollBlocked |= 4;
    else if ((m_nScrollDirs & 1) && now.x <= -margin.cx)
        m_nScrollBlocked |= 1;
    if (now.y < ty)
        m_nScrollBlocked |= 8;
    else if ((m_nScrollDirs & 2) && now.y <= -margin.cy)
        m_nScrollBlocked |= 2;
    return now != old;
}

void CTool::OnTimer(UINT_PTR) {
    CVxView* view = VxCurrentView();
    if (view && view->m_hWnd && ::GetCapture() == view->m_hWnd) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        ::ScreenToClient(view->m_hWnd, &cursor);
        const CPoint off = view->fnOffset();
        const int fx = cursor.x + off.x, fy = cursor.y + off.y;
        CRect client;
        view->GetClientRect(&client);
        // The comparison uses frame coordinates, so a pointer held still outside the window counts
        // as moved as long as the view scrolls under it. When neither changes, this tick does
        // nothing and the timer keeps running.
        if (fx == m_nLastX && fy == m_nLastY)
            return;
        d32IsInQueue(view->m_hWnd, TRUE);
        m_nLastX = fx;
        m_nLastY = fy;
        if (!client.PtInRect(cursor)) {
            fnAutoScroll(view, CPoint(cursor));
            return;
        }
    }
    // Reached when the capture is gone or the pointer is back inside the window: scrolling ends
    // until fnCheckAutoScroll starts the timer again.
    if (m_hWnd)
        SetToolTimer(m_hWnd, FALSE);
}

// ---------------------------------------------------------------- hit through

int CTool::fnHitNextObj(CView* pView, CPoint point, int nIndex) {
    CVxView* view = fnView(pView);
    if (!view)
        return -1;
    CvxObjs& objs = view->GetDocument()->m_objs;
    const int n = objs.fnGetObjNo();
    int start = nIndex;
    if (start < 0) {
        for (int i = 0; i < n && start < 0; ++i)
            if (objs.fnIsObjSelected(i))
                start = i;
        if (start < 0)
            return view->fnHitTestObjs(point, nullptr);
    }
    if (n == 1)
        return start;
    for (int k = 1; k < n; ++k) {
        // Adding n corrects the negative remainder of C++: from 1 in a list of 4 the order is 0,
        // 3, 2, where (1 - 2) % 4 is -1 and becomes 3.
        const int i = ((start - k) % n + n) % n;
        if (!objs.fnIsObjSelected(i) && view->fnHitTestObj(objs.fnGetObj(i), point, nullptr))
            return i;
    }
    return start;
}

// ---------------------------------------------------------------- plain helpers

BOOL LayoutBarControls(CWnd* pDlg, BOOL bLarge, SIZE* pSize) {
    const SIZE button = bLarge ? SIZE{32, 30} : SIZE{24, 22};
    const int row = button.cy + 8;
    if (!pDlg || !pDlg->m_hWnd)
        return FALSE;
    struct Child {
        HWND hwnd;
        CRect rect;
    };
    std::vector<Child> list;
    if (g_vxFailLayoutNext > 0) {
        --g_vxFailLayoutNext;
        c32SetDLLErrInfo(nullptr, 1001, 2, VXERR_TOOLS, 1, 0);
        return FALSE;
    }
    for (HWND h = ::GetWindow(pDlg->m_hWnd, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        CRect r;
        ::GetWindowRect(h, &r);
        pDlg->ScreenToClient(&r);
        auto at = list.begin();
        // Sorted by left edge, because the shift below must build up from left to right and the
        // window order need not match it. Controls with equal left edges keep their window order.
        while (at != list.end() && at->rect.left <= r.left)
            ++at;
        list.insert(at, Child{h, r});
    }
    if (list.empty()) {
        if (pSize)
            *pSize = SIZE{8, row};
        return TRUE;
    }
    int shift = 0;
    int right = 0;
    for (Child& c : list) {
        char cls[32] = {};
        ::GetClassNameA(c.hwnd, cls, sizeof cls);
        int w = c.rect.Width(), h = c.rect.Height();
        const int x = c.rect.left + shift;
        if (std::strcmp(cls, "ZL32IconBtn") == 0) {
            // The growth so far moves everything further right: two buttons going from 24 to 32
            // wide shift the next control by 16. Going back to small makes the shift negative.
            shift += button.cx - w;
            w = button.cx;
            h = button.cy;
        }
        // Centres the control in the row: a small button 22 high in a row of 30 starts at 4. The
        // row height is not stretched for taller controls.
        const int y = (row - h) / 2;
        ::SetWindowPos(c.hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        right = x + w;
    }
    if (pSize)
        *pSize = SIZE{right + 8, row};
    return TRUE;
}

// Without midpoints nCount points are copied. With them nCount only has to be positive: four
// corners are read and eight points written, so pSrc needs 4 entries and pDst 8.
void CopyHandlePoints(const CPointd* pSrc, CPointd* pDst, int nCount, BOOL bMidpoints) {
    if (nCount < 1 || !pSrc || !pDst)
        return;
    if (!bMidpoints) {
        for (int i = 0; i < nCount; ++i)
            pDst[i] = pSrc[i];
        return;
    }
    for (int i = 0; i < 4; ++i)
        pDst[i] = pSrc[i];
    for (int i = 0; i < 4; ++i) {
        const CPointd& a = pSrc[i];
        const CPointd& b = pSrc[(i + 1) % 4];
        // Midpoints follow the edges 0-1, 1-2, 2-3 and 3-0, the order fnGetSelHandleDocPoints
        // uses: corners (0,0) and (10,0) give (5,0). Averaging the ends also works for corners
        // that are not axis-aligned.
        pDst[4 + i] = CPointd((a.x + b.x) / 2, (a.y + b.y) / 2);
    }
}
