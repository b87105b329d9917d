// Mini frames and the floating frames of bars.

#include "platform/mfc/CMiniFrameWnd.h"

#include <vector>

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CMenu.h"

IMPLEMENT_DYNCREATE(CMiniFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CMiniFrameWnd)

BEGIN_MESSAGE_MAP(CMiniFrameWnd, CFrameWnd)
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_GETMINMAXINFO()
ON_WM_NCACTIVATE()
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_FLOATSTATUS, OnFloatStatus)
END_MESSAGE_MAP()

namespace {

// The MFS_ bits share one DWORD with the WS_ styles. This mask, 0x1F00 in total, picks out the
// ones kept in m_dwMiniStyle.
constexpr DWORD kMiniStyles = MFS_SYNCACTIVE | MFS_4THICKFRAME | MFS_THICKFRAME | MFS_MOVEFRAME | MFS_BLOCKSYSMENU;

// A class brush may be a system color number plus one; the addition keeps color 0 distinct from a
// null brush.
LPCSTR MiniFrameClass() {
    return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
}

} // namespace

CMiniFrameWnd::CMiniFrameWnd() = default;

CMiniFrameWnd::~CMiniFrameWnd() = default;

BOOL CMiniFrameWnd::Create(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, const RECT& rect,
                           CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, lpClassName, lpWindowName, dwStyle, rect, pParentWnd, nID);
}

BOOL CMiniFrameWnd::CreateEx(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle,
                             const RECT& rect, CWnd* pParentWnd, UINT nID) {
    // Stored before the window is made, because messages sent during creation already reach
    // handlers that read these bits.
    m_dwMiniStyle = dwStyle & kMiniStyles;
    m_strTitle = lpWindowName ? lpWindowName : "";
    // A small caption; a sizing border with MFS_THICKFRAME or MFS_4THICKFRAME.
    DWORD ws = dwStyle;
    if (dwStyle & (MFS_THICKFRAME | MFS_4THICKFRAME))
        ws |= WS_THICKFRAME;
    if (!lpClassName)
        lpClassName = MiniFrameClass();
    CSize size = CreationSize(rect);
    // For a popup the parent handle becomes the owner, which OnNcActivate later looks up. The menu
    // argument carries nID, which the system takes as the identifier of a child window.
    return CWnd::CreateEx(dwExStyle | WS_EX_TOOLWINDOW, lpClassName, lpWindowName, ws, rect.left, rect.top, size.cx,
                          size.cy, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                          reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), nullptr);
}

BOOL CMiniFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass)
        cs.lpszClass = MiniFrameClass();
    return TRUE;
}

void CMiniFrameWnd::CalcWindowRect(LPRECT lpClientRect, UINT) {
    ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, GetExStyle());
}

LRESULT CMiniFrameWnd::OnNcHitTest(CPoint point) {
    LRESULT nHit = CFrameWnd::OnNcHitTest(point);
    // The eight border and corner codes are consecutive, from HTLEFT (10) to HTBOTTOMRIGHT (17),
    // so one range test covers them. MFS_MOVEFRAME is tested first and wins when a frame has both
    // bits.
    bool sizing = nHit >= HTLEFT && nHit <= HTBOTTOMRIGHT;
    // A moving frame's border moves it; four-sided sizing has no corners.
    if (sizing && (m_dwMiniStyle & MFS_MOVEFRAME))
        return HTCAPTION;
    if (sizing && (m_dwMiniStyle & MFS_4THICKFRAME)) {
        // Corners turn into the side they touch: HTTOPRIGHT (14) becomes HTRIGHT (11), so a drag
        // there changes the width only.
        switch (nHit) {
        case HTTOPLEFT:
        case HTBOTTOMLEFT:
            return HTLEFT;
        case HTTOPRIGHT:
        case HTBOTTOMRIGHT:
            return HTRIGHT;
        default:
            return nHit;
        }
    }
    // Reported as caption, a press on the icon does not open the system menu.
    if (nHit == HTSYSMENU && (m_dwMiniStyle & MFS_BLOCKSYSMENU))
        return HTCAPTION;
    return nHit;
}

void CMiniFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point) {
    CFrameWnd::OnNcLButtonDown(nHitTest, point);
}

void CMiniFrameWnd::OnGetMinMaxInfo(MINMAXINFO* pMMI) {
    CFrameWnd::OnGetMinMaxInfo(pMMI);
}

BOOL CMiniFrameWnd::OnNcActivate(BOOL bActive) {
    // With MFS_SYNCACTIVE the caption follows the owner frame.
    if (m_dwMiniStyle & MFS_SYNCACTIVE) {
        HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
        CWnd* pOwner = CWnd::FromHandlePermanent(owner);
        // The state is only ever forced to active. When the owner is neither active nor marked
        // WF_STAYACTIVE, bActive passes through as it came.
        if (pOwner && ((pOwner->m_nFlags & WF_STAYACTIVE) || ::GetActiveWindow() == owner))
            bActive = TRUE;
    }
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, bActive, 0));
}

// Carries out the status bits sent to a floating frame. If both enable and disable are set, enable
// comes last and wins. The caption is redrawn through DefWindowProc directly, which skips the
// owner test in OnNcActivate, so the sender's choice stands.
LRESULT CMiniFrameWnd::OnFloatStatus(WPARAM wParam, LPARAM) {
    if (wParam & FS_DISABLE)
        EnableWindow(FALSE);
    if (wParam & FS_ENABLE)
        EnableWindow(TRUE);
    if ((wParam & (FS_ACTIVATE | FS_DEACTIVATE)) && (m_dwMiniStyle & MFS_SYNCACTIVE))
        DefWindowProc(WM_NCACTIVATE, (wParam & FS_ACTIVATE) ? TRUE : FALSE, 0);
    return 0;
}

void CMiniFrameWnd::OnSysCommand(UINT nID, LPARAM lParam) {
    CFrameWnd::OnSysCommand(nID, lParam);
}

// Floating frames of bars

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CMiniFrameWnd)
ON_WM_CLOSE()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_MOUSEACTIVATE()
ON_WM_SIZE()
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CMiniDockFrameWnd::CMiniDockFrameWnd() : m_wndDockBar(TRUE) {}

BOOL CMiniDockFrameWnd::Create(CWnd* pParent, DWORD dwBarStyle) {
    DWORD dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_MOVEFRAME | MFS_4THICKFRAME | MFS_SYNCACTIVE |
                    MFS_BLOCKSYSMENU | FWS_SNAPTOBARS;
    // Without MFS_MOVEFRAME, OnNcHitTest lets the MFS_4THICKFRAME bit take effect, and the border
    // sizes the bar instead of moving the frame.
    if (dwBarStyle & CBRS_SIZE_DYNAMIC)
        dwStyle &= ~MFS_MOVEFRAME;
    return CreateWithStyle(pParent, dwStyle, dwBarStyle);
}

BOOL CMiniDockFrameWnd::CreateWithStyle(CWnd* pParent, DWORD dwStyle, DWORD dwBarStyle) {
    // Creating the frame and moving the dock bar in can trigger layout before the parts are ready.
    // While this flag is set RecalcLayout returns at once, so every way out of this method must
    // clear it.
    m_bInRecalcLayout = TRUE;
    if (!CMiniFrameWnd::CreateEx(0, nullptr, "", dwStyle, rectDefault, pParent)) {
        m_bInRecalcLayout = FALSE;
        return FALSE;
    }
    // Close hides the bars: the system menu says so.
    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strHide;
        if (strHide.LoadString(AFX_IDS_HIDE)) {
            // The new item keeps the identifier SC_CLOSE, so choosing it still leads to WM_CLOSE
            // and OnClose. If the text cannot be loaded, the usual Close item stays.
            pSysMenu->DeleteMenu(SC_CLOSE, MF_BYCOMMAND);
            pSysMenu->AppendMenu(MF_STRING | MF_ENABLED, SC_CLOSE, strHide);
        }
    }
    // Reduces four sides to two directions: a bar from the left or right gets a vertical dock bar,
    // any other a horizontal one.
    DWORD dwDockStyle = (dwBarStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP;
    dwDockStyle |= dwBarStyle & CBRS_FLOAT_MULTI;
    // Made in the docking frame (which then knows it), then moved in here.
    if (!m_wndDockBar.Create(pParent, WS_CHILD | WS_VISIBLE | dwDockStyle, AFX_IDW_DOCKBAR_FLOAT)) {
        m_bInRecalcLayout = FALSE;
        return FALSE;
    }
    m_wndDockBar.SetParent(this);
    m_bInRecalcLayout = FALSE;
    return TRUE;
}

// The array can hold null entries, which are passed over; the result is null when no bar is left.
CControlBar* CMiniDockFrameWnd::GetBar() const {
    for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i)
        if (auto* pBar = static_cast<CControlBar*>(m_wndDockBar.m_arrBars[i]))
            return pBar;
    return nullptr;
}

void CMiniDockFrameWnd::RecalcLayout(BOOL bNotify) {
    if (m_bInRecalcLayout)
        return;
    CMiniFrameWnd::RecalcLayout(bNotify);
    // The caption is the bar's text.
    if (CControlBar* pBar = GetBar()) {
        CString title;
        pBar->GetWindowText(title);
        char current[256] = {0};
        ::GetWindowTextA(m_hWnd, current, sizeof current);
        // Sets the caption only when it differs, which spares a needless redraw on each layout.
        if (title != current)
            SetWindowText(title);
    }
}

void CMiniDockFrameWnd::OnSize(UINT nType, int cx, int cy) {
    // Sized by the user: a bar that changes shape takes the new size.
    if (m_bSizing && nType != SIZE_MINIMIZED)
        if (CControlBar* pBar = GetBar(); pBar && (pBar->GetBarStyle() & CBRS_SIZE_DYNAMIC))
            pBar->m_sizeMRUFloat = CSize(cx, cy);
    CMiniFrameWnd::OnSize(nType, cx, cy);
}

void CMiniDockFrameWnd::OnClose() {
    // The bars hide; the frame goes when the last one is hidden.
    std::vector<CControlBar*> bars;
    // Collects the bars first, because hiding one may change the array during the loop. The base
    // handler is not called, so closing does not destroy the frame here.
    for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i)
        if (auto* pBar = static_cast<CControlBar*>(m_wndDockBar.m_arrBars[i]))
            bars.push_back(pBar);
    for (CControlBar* pBar : bars)
        if (pBar->m_pDockSite)
            pBar->m_pDockSite->ShowControlBar(pBar, FALSE, FALSE);
}

void CMiniDockFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point) {
    if (nHitTest == HTCAPTION) {
        BringWindowToTop();
        // A bar that may dock is dragged (it docks where it is let go); one
        // that only floats moves with its frame.
        CControlBar* pBar = GetBar();
        // Dragging needs a bar with a dock context, at least one side it may dock to, and a frame
        // not made for several bars. StartDrag then replaces the system's move loop, hence the
        // return.
        if (pBar && pBar->m_pDockContext && (pBar->m_dwDockStyle & CBRS_ALIGN_ANY) &&
            !(m_wndDockBar.m_dwStyle & CBRS_FLOAT_MULTI)) {
            pBar->m_pDockContext->StartDrag(point);
            return;
        }
    }
    // The default handling of a border press runs until the button is released, and the WM_SIZE
    // messages arrive inside that call. The flag thus lets OnSize tell the user's sizing from
    // sizes set by code.
    m_bSizing = nHitTest >= HTLEFT && nHitTest <= HTBOTTOMRIGHT;
    CMiniFrameWnd::OnNcLButtonDown(nHitTest, point);
    m_bSizing = FALSE;
}

void CMiniDockFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
    if (nHitTest == HTCAPTION) {
        // Docks the bar where it was docked last.
        if (CControlBar* pBar = GetBar(); pBar && pBar->m_pDockContext) {
            // Returning here keeps the default caption action, maximizing, from following. Without
            // a bar or dock context the base handler decides.
            pBar->m_pDockContext->ToggleDocking();
            return;
        }
    }
    CMiniFrameWnd::OnNcLButtonDblClk(nHitTest, point);
}

int CMiniDockFrameWnd::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
    return CMiniFrameWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
}

LRESULT CMiniDockFrameWnd::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam) {
    return CMiniFrameWnd::OnIdleUpdateCmdUI(wParam, lParam);
}
