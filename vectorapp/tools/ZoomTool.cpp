/*
 * Turns mouse presses, rubber bands, the Shift key and a small option panel into changes of the
 * current view's zoom level and scroll position. Single steps, the slider and Actual View go
 * through fnZoomTo, while a finished band goes through fnZoomToRect; both take document
 * coordinates before the zoom changes and scroll from them afterwards. fnSetRatio then copies the
 * view's level into m_nZoom and the panel, and the mouse handlers compute the next step from
 * m_nZoom. A press sets m_bDragging, enough sideways movement sets m_bMoved, and the release reads
 * both to choose between a click and a rectangle. The drag must be ended before fnZoomTo is
 * called, because it refuses to work during one.
 */
#include "vectorapp/tools/ZoomTool.h"

#include <cstdio>
#include <cstdlib>

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/User.h"
#include "platform/user/controls/TrackBar.h"
#include "vector/paths/objects/interactive/CzDragRect.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tools/ToolPos.h"
#include "vectorapp/view/VxView.h"

IMPLEMENT_DYNAMIC(CZoomTool, CTool)

BEGIN_MESSAGE_MAP(CZoomTool, CTool)
ON_WM_HSCROLL()
ON_BN_CLICKED(601, OnActualView)
ON_BN_CLICKED(602, OnFitInWindow)
END_MESSAGE_MAP()

namespace {
// The message map above spells 601 and 602 as plain numbers, so a change to either control id has
// to be made in both places.
constexpr int kActual = 601;
constexpr int kFit = 602;
constexpr int kSlider = 603;
constexpr int kLabel = 604;
constexpr int kCursorIn = 605;
constexpr int kCursorOut = 606;

// The high bit of GetKeyState is the "held down" state; the low bit is only the toggle state and
// is masked out.
bool ShiftDown() {
    return (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

// When the cursor resource cannot be loaded, the cursor on screen stays as it is.
void SetResourceCursor(int id) {
    if (HCURSOR c = ::LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(id)))
        ::SetCursor(c);
}

// A rubber band in client pixels drawn with the tool's pen.
LOGPEN BandPen() {
    LOGPEN pen{};
    pen.lopnStyle = PS_SOLID;
    pen.lopnWidth.x = 1;
    pen.lopnColor = RGB(192, 192, 32);
    return pen;
}

// The canvas rectangle of the view in screen coordinates.
CRect ScreenCanvas(CVxView* view) {
    // A rectangle is laid out as two points, left/top and right/bottom, so one conversion at left
    // and one at right cover all four edges.
    CRect r = view->fnCanvasRect();
    ::ClientToScreen(view->m_hWnd, reinterpret_cast<POINT*>(&r.left));
    ::ClientToScreen(view->m_hWnd, reinterpret_cast<POINT*>(&r.right));
    return r;
}
} // namespace

// Null when the tool set gives back no tool or one of another class, so callers have to check the
// result.
CZoomTool* VxZoomTool() {
    return dynamic_cast<CZoomTool*>(VxTools().fnGetTool(VXTOOL_ZOOM));
}

CZoomTool::CZoomTool() : CTool(VXTOOL_ZOOM) {}

// Defined here and not in the header, because destroying m_pBand needs the complete CzDragRect
// type, which the header only declares.
CZoomTool::~CZoomTool() = default;

BOOL CZoomTool::OnInitDialog() {
    CTool::OnInitDialog();
    // Level 1 is slider position 0. The 15 positions -7..7 stand for the levels -8..-2 and 1..8,
    // so the slider has no stop for 0 or -1.
    m_nZoom = 1;
    m_nSliderPos = 0;
    ::SendDlgItemMessageA(m_hWnd, kSlider, TBM_SETRANGEMIN, FALSE, -7);
    ::SendDlgItemMessageA(m_hWnd, kSlider, TBM_SETRANGEMAX, FALSE, 7);
    ::SendDlgItemMessageA(m_hWnd, kSlider, TBM_SETPAGESIZE, 0, 1);
    ::SendDlgItemMessageA(m_hWnd, kSlider, TBM_SETLINESIZE, 0, 1);
    fnSetRatio(1);
    m_bUpdatingControls = FALSE;
    return TRUE;
}

void CZoomTool::fnEnableViewButtons(CVxView* pView) {
    if (!m_hWnd)
        return;
    BOOL fit = FALSE;
    // A range with hi below lo means that no level fits. The starting values 0 and 0 count as a
    // range, so the call has to fill them in.
    if (pView) {
        int lo = 0, hi = 0;
        pView->fnGetFitZoomRange(&lo, &hi);
        fit = hi >= lo;
    }
    if (HWND h = ::GetDlgItem(m_hWnd, kActual))
        ::EnableWindow(h, pView != nullptr);
    if (HWND h = ::GetDlgItem(m_hWnd, kFit))
        ::EnableWindow(h, fit);
}

void CZoomTool::fnSetZoomCursor(CVxView* pView, BOOL bOnlyOverCanvas) {
    // With the flag set, the pointer must lie over the canvas, so turning the tool on with Shift
    // held does not change the cursor over the panel or another window.
    if (bOnlyOverCanvas) {
        if (!pView)
            return;
        POINT p{};
        ::GetCursorPos(&p);
        ::ScreenToClient(pView->m_hWnd, &p);
        if (!pView->fnCanvasRect().PtInRect(CPoint(p)))
            return;
    }
    SetResourceCursor(ShiftDown() ? kCursorOut : kCursorIn);
}

// Turning the tool on brings the panel in line with the current view. Turning it off in mid-drag
// cancels the drag first, while m_bDragging is still set, since fnOnCancelMode does nothing
// without it.
BOOL CZoomTool::fnActivate(BOOL bOn) {
    CVxView* view = VxCurrentView();
    if (bOn) {
        fnEnableViewButtons(view);
        if (view)
            fnSetRatio(view->fnGetZoom());
        if (ShiftDown())
            fnSetZoomCursor(view, TRUE);
    } else if (m_bDragging && view) {
        fnOnCancelMode(view);
    }
    if (!bOn) {
        m_bDragging = FALSE;
        m_bMoved = FALSE;
    }
    return CTool::fnActivate(bOn);
}

// The panel follows the view that becomes active; a view being deactivated leaves the panel as it
// was.
void CZoomTool::fnOnViewActivate(CView* pView, BOOL bActive) {
    if (auto* view = dynamic_cast<CVxView*>(pView); view && bActive) {
        fnEnableViewButtons(view);
        fnSetRatio(view->fnGetZoom());
        if (ShiftDown())
            fnSetZoomCursor(view, TRUE);
    }
    CTool::fnOnViewActivate(pView, bActive);
}

// Changes the tool's record and the panel but not the view's zoom. Level 3 gives slider position 2
// and the label "3X"; level -2 gives position -1 and "1/2X". The two members are set even before
// the panel window exists.
void CZoomTool::fnSetRatio(int z) {
    if (z < -8 || z > 8) {
        ::MessageBeep(MB_ICONASTERISK);
        return;
    }
    m_nZoom = z;
    m_nSliderPos = fnPosOfLevel(z);
    if (!m_hWnd)
        return;
    ::SendDlgItemMessageA(m_hWnd, kSlider, TBM_SETPOS, TRUE, m_nSliderPos);
    char text[16];
    if (z >= 2)
        std::snprintf(text, sizeof text, "%dX", z);
    else if (z <= -2)
        std::snprintf(text, sizeof text, "1/%dX", -z);
    else
        std::snprintf(text, sizeof text, "1X");
    ::SetDlgItemTextA(m_hWnd, kLabel, text);
}

BOOL CZoomTool::fnZoomTo(int z, BOOL bKeepCentre, const CPointd* pPoint) {
    // Refused silently during a drag, whose start point and band are in client pixels of the
    // present zoom. fnOnLButtonUp therefore clears m_bDragging before it calls this.
    if (m_bDragging)
        return FALSE;
    CVxView* view = VxCurrentView();
    if (!view || !view->fnIsZoomInRange(z) || !view->fnIsZoomValid(z)) {
        ::MessageBeep(MB_ICONASTERISK);
        return FALSE;
    }
    // Already at the level: success, but without scrolling, even when a point was given.
    if (z == view->fnGetZoom())
        return TRUE;
    const CRect canvas = view->fnCanvasRect();
    // The anchor and its client position must be read before fnSetZoom, because the mapping
    // between client and document depends on the zoom.
    CPointd anchor;
    CPoint clientPos;
    if (bKeepCentre)
        anchor = pPoint ? *pPoint : view->fnClientToDoc(canvas.CenterPoint());
    else if (pPoint) {
        anchor = *pPoint;
        clientPos = view->fnDocToClient(anchor);
    }
    EndToolAction(TRUE);
    view->fnSetZoom(z);
    if (bKeepCentre || pPoint) {
        // The anchor's position in the frame at the new zoom, less its wanted place in the client,
        // is the scroll position. With f.x 1000 and a canvas 400 wide, centring asks for 800;
        // keeping a point clicked at x 150 in place asks for 850. With neither a point nor
        // centring, no scroll is requested.
        const CPoint f = view->fnDocToFramePoint(anchor, view->fnGetZoom());
        const CRect now = view->fnCanvasRect();
        if (bKeepCentre)
            view->fnScrollToPos(f.x - now.Width() / 2, f.y - now.Height() / 2);
        else
            view->fnScrollToPos(f.x - clientPos.x, f.y - clientPos.y);
    }
    fnSetRatio(view->fnGetZoom());
    view->fnInvalidate(nullptr, TRUE, FALSE);
    return TRUE;
}

void CZoomTool::fnZoomToRect(const RECT& rect) {
    CVxView* view = VxCurrentView();
    if (!view)
        return;
    const CRect r(rect);
    // Taken at the old zoom: after fnZoomBy the same client pixels would stand for another part of
    // the document.
    const CRectd docRect = view->fnClientToDocRect(r);
    const CRect canvas = view->fnCanvasRect();
    // The smaller ratio is used so that both sides of the band fit. A canvas of 401 by 301 and a
    // band of 100 by 100 give 4 and 3, so the factor is 3. An empty canvas or band skips the
    // divisions and leaves 0.
    double factor = 0;
    if (!canvas.IsRectEmpty() && r.Width() > 0 && r.Height() > 0) {
        const double fx = static_cast<double>(canvas.right - 1 - canvas.left) / r.Width();
        const double fy = static_cast<double>(canvas.bottom - 1 - canvas.top) / r.Height();
        factor = fx < fy ? fx : fy;
    }
    view->fnZoomBy(factor);
    if (view->fnGetZoom() != m_nZoom)
        fnSetRatio(view->fnGetZoom());
    // The level is read back from the view, since the one reached need not match the factor
    // exactly, and the band's document area is centred at that level.
    const CRect f = view->fnDocToFrameRectAtZoom(docRect, view->fnGetZoom());
    const CRect now = view->fnCanvasRect();
    const CPoint c = f.CenterPoint();
    view->fnScrollToPos(c.x - now.Width() / 2, c.y - now.Height() / 2);
    view->fnInvalidate(nullptr, TRUE, FALSE);
}

void CZoomTool::fnFitInWindow() {
    CVxView* view = VxCurrentView();
    if (!view)
        return;
    auto* main = AfxGetApp() ? dynamic_cast<CMDIFrameWnd*>(AfxGetApp()->m_pMainWnd) : nullptr;
    if (!main || !main->m_hWndMDIClient)
        return;
    CRect area;
    ::GetClientRect(main->m_hWndMDIClient, &area);
    if (area.IsRectEmpty())
        return;
    int lo = 0, hi = 0;
    view->fnGetFitZoomRange(&lo, &hi);
    if (hi < lo) {
        ::MessageBeep(1);
        return;
    }
    // No anchor is passed, so this sets the level and the panel without scrolling; fitting the
    // window follows as a separate step.
    fnZoomTo(hi, FALSE, nullptr);
    view->fnZoomAndFitWindow(hi);
    CFrameWnd* frame = view->GetParentFrame();
    if (!frame)
        return;
    // GetWindowRect answers in screen coordinates, so a copy of the client area is converted for
    // the comparison, while area itself stays in MDI client coordinates for the move below.
    CRect r, screenArea = area;
    frame->GetWindowRect(&r);
    ::ClientToScreen(main->m_hWndMDIClient, reinterpret_cast<POINT*>(&screenArea.left));
    ::ClientToScreen(main->m_hWndMDIClient, reinterpret_cast<POINT*>(&screenArea.right));
    CRect inside;
    // The intersection equals r only when the frame lies wholly inside. Otherwise the frame is
    // centred: an area 1000 wide and a frame 600 wide give x 200, and a frame 1200 wide gives
    // -100.
    inside.IntersectRect(r, screenArea);
    if (inside != r)
        frame->SetWindowPos(nullptr, (area.Width() - r.Width()) / 2, (area.Height() - r.Height()) / 2, 0, 0,
                            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CZoomTool::OnActualView() {
    fnZoomTo(1, TRUE, nullptr);
}

void CZoomTool::OnFitInWindow() {
    fnFitInWindow();
}

void CZoomTool::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) {
    // Later codes, such as SB_ENDSCROLL, which ends each slider action, carry no new position to
    // apply.
    if (nSBCode > SB_THUMBTRACK)
        return;
    int pos = m_nSliderPos;
    switch (nSBCode) {
    case SB_LINERIGHT:
    case SB_PAGERIGHT:
        pos = pos + 1 > 7 ? 7 : pos + 1;
        break;
    case SB_LINELEFT:
    case SB_PAGELEFT:
        pos = pos - 1 < -7 ? -7 : pos - 1;
        break;
    case SB_THUMBPOSITION:
        // The position arrives as 16 bits in an unsigned value, so -3 comes in as 65533; the cast
        // to short restores the sign.
        pos = static_cast<short>(nPos);
        break;
    case SB_THUMBTRACK:
        // While the thumb is being dragged only the panel shows the level. The view zooms once,
        // when SB_THUMBPOSITION arrives.
        fnSetRatio(fnLevelOfPos(static_cast<short>(nPos)));
        return;
    default:
        return;
    }
    const int level = fnLevelOfPos(pos);
    CVxView* view = VxCurrentView();
    if (!view) {
        fnSetRatio(level);
    } else if (view->fnIsZoomValid(level)) {
        m_nSliderPos = pos;
        fnZoomTo(level, TRUE, nullptr);
    } else {
        int hi = 1;
        view->fnGetZoomRange(nullptr, &hi);
        fnZoomTo(hi, TRUE, nullptr);
        // fnZoomTo returns before touching the panel when the view is already at hi, so the
        // slider, perhaps moved by tracking, is set back here.
        fnSetRatio(view->fnGetZoom());
    }
    // Takes the keyboard away from the slider, which would otherwise keep receiving the key
    // presses.
    if (CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr)
        main->SetFocus();
}

// ---------------------------------------------------------------- mouse

void CZoomTool::fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    m_bMoved = FALSE;
    m_bDragging = FALSE;
    if (!view)
        return;
    // Shift zooms out on the press itself. No capture or band is started and m_bDragging stays
    // FALSE, so the matching release does nothing.
    if (nFlags & MK_SHIFT) {
        int lo = -8;
        view->fnGetZoomRange(&lo, nullptr);
        if (m_nZoom == lo) {
            ::MessageBeep(MB_ICONASTERISK);
            return;
        }
        // Steps over 0 and -1, which are not zoom steps: 3 goes to 2, 1 goes to -2 and -2 goes to
        // -3.
        const int z = m_nZoom == 1 ? -2 : m_nZoom - 1;
        const CPointd at = view->fnClientToDoc(CPoint(x, y));
        fnZoomTo(z, FALSE, &at);
        return;
    }
    // Keeps the pointer inside the canvas for the whole press. The clip is system-wide, so each
    // way of ending the drag has to lift it again.
    const CRect clip = ScreenCanvas(view);
    ::ClipCursor(&clip);
    view->SetCapture();
    LOGPEN pen = BandPen();
    m_pBand = std::make_unique<CzDragRect>(&pen);
    {
        CClientDC dc(view);
        m_pBand->fnOnLButtonDown(&dc, CPointd(x, y), FALSE, nullptr);
    }
    m_bDragging = TRUE;
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
}

void CZoomTool::fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view)
        return;
    const CPointd pos = VxRulerPos(view, x, y);
    CVxStatusBar* bar = VxStatusBar();
    if (!m_bDragging || !m_pBand) {
        SetResourceCursor((nFlags & MK_SHIFT) ? kCursorOut : kCursorIn);
        if (bar)
            bar->fnShowPosition(pos.x, pos.y, 0, nullptr, 0);
        return;
    }
    CPointd start;
    m_pBand->fnGetStartPoint(&start);
    // Up to 5 pixels either way still counts as a click: from x 100, 105 does not start the
    // rectangle and 106 does. Once set, m_bMoved stays set for the rest of the drag, so moving
    // back to the start does not make it a click again.
    if (!m_bMoved) {
        // Only a sideways move turns the press into a rectangle.
        if (std::abs(x - static_cast<int>(start.x)) <= 5) {
            if (bar)
                bar->fnShowPosition(pos.x, pos.y, 0, nullptr, 0);
            return;
        }
        m_bMoved = TRUE;
    }
    {
        CClientDC dc(view);
        m_pBand->fnOnMouseMove(&dc, CPointd(x, y), 0);
    }
    if (bar) {
        // The band keeps its start in client pixels, so it goes through the same ruler mapping as
        // the current position before both are shown.
        const CPointd s = VxRulerPos(view, static_cast<int>(start.x), static_cast<int>(start.y));
        bar->fnShowPosSize(s.x, s.y, pos.x, pos.y, TRUE);
    }
}

// Leaves m_bMoved and m_pBand alone, because fnOnLButtonUp still needs them to tell a click from a
// rectangle and to read the band.
void CZoomTool::fnReleaseDrag(CVxView* pView) {
    if (pView && ::GetCapture() == pView->m_hWnd)
        ::ReleaseCapture();
    ::ClipCursor(nullptr);
    m_bDragging = FALSE;
}

void CZoomTool::fnOnLButtonUp(CView* pView, UINT nFlags, int x, int y) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || !m_bDragging)
        return;
    fnReleaseDrag(view);
    SetResourceCursor(kCursorIn);
    int hi = 1;
    view->fnGetZoomRange(nullptr, &hi);
    if (m_bMoved) {
        m_bMoved = FALSE;
        CRect band;
        {
            CClientDC dc(view);
            m_pBand->fnOnLButtonUp(&dc, CPointd(x, y), 0);
        }
        // The rectangle has to be copied out before the band is destroyed on the next line.
        m_pBand->fnGetClientBoundingRect(&band);
        m_pBand.reset();
        if (m_nZoom == hi) {
            ::MessageBeep(MB_ICONASTERISK);
            return;
        }
        fnZoomToRect(band);
    } else {
        if (m_pBand) {
            CClientDC dc(view);
            m_pBand->fnOnLButtonUp(&dc, CPointd(x, y), 0);
        }
        m_pBand.reset();
        if (m_nZoom == hi) {
            ::MessageBeep(MB_ICONASTERISK);
            return;
        }
        // The reverse of the Shift step: -3 goes to -2, -2 goes to 1 and 1 goes to 2. The clicked
        // document point is the anchor, so it keeps its place in the client.
        const int z = m_nZoom == -2 ? 1 : m_nZoom + 1;
        const CPointd at = view->fnClientToDoc(CPoint(x, y));
        fnZoomTo(z, FALSE, &at);
    }
    CTool::fnOnLButtonUp(view, nFlags, x, y);
}

void CZoomTool::fnOnCancelMode(CView* pView) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!m_bDragging)
        return;
    if (view && ::GetCapture() == view->m_hWnd)
        ::ReleaseCapture();
    m_bDragging = FALSE;
    if (m_pBand && view) {
        // A band that has moved is finished at the present pointer position, since a cancel brings
        // no coordinates. The rectangle is then dropped without zooming.
        if (m_bMoved) {
            POINT p{};
            ::GetCursorPos(&p);
            ::ScreenToClient(view->m_hWnd, &p);
            CClientDC dc(view);
            m_pBand->fnOnLButtonUp(&dc, CPointd(p.x, p.y), 0);
            m_bMoved = FALSE;
        }
    }
    m_pBand.reset();
    ::ClipCursor(nullptr);
}

BOOL CZoomTool::fnOnKeyDown(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) {
    CTool::fnOnKeyDown(pView, nKey, nRepeat, nFlags);
    // During a drag Shift is ignored, so the arrow stays. TRUE is returned only for a Shift press
    // handled here; the base class's own result is not passed on.
    if (!m_bDragging && nKey == VK_SHIFT) {
        SetResourceCursor(kCursorOut);
        return TRUE;
    }
    return FALSE;
}

BOOL CZoomTool::fnOnKeyUp(CView* pView, UINT nKey, UINT nRepeat, UINT nFlags) {
    CTool::fnOnKeyUp(pView, nKey, nRepeat, nFlags);
    if (!m_bDragging && nKey == VK_SHIFT) {
        SetResourceCursor(kCursorIn);
        return TRUE;
    }
    return FALSE;
}

BOOL CZoomTool::fnOnSetCursor(CView*, CWnd*, UINT, UINT) {
    // The message carries no key flags, so Shift is read from the keyboard state. TRUE tells
    // Windows that the cursor is set, which keeps default handling from replacing it.
    if (m_bDragging)
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    else
        SetResourceCursor(ShiftDown() ? kCursorOut : kCursorIn);
    return TRUE;
}

void CZoomTool::fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) {
    auto* view = dynamic_cast<CVxView*>(pView);
    if (!view || view != VxCurrentView())
        return;
    fnShowHandles(view, pDC, &rect);
    // A press that has not yet become a rectangle has no band to repaint, so m_bMoved is required
    // as well.
    if (m_bDragging && m_bMoved && m_pBand)
        m_pBand->fnRedrawShape(pDC, &rect);
}
