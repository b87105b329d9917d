/*
 * Gives a bar its window, its strip of the frame, its borders, its prompts and the start of
 * docking. CreateBar splits the style into bar bits and window bits, and OnCreate enters the bar
 * in a parent frame's list. In a layout each bar answers WM_SIZEPARENT by cutting its strip from
 * the rectangle the earlier bars left, so their order decides who gets the corners. DelayShow only
 * sets flags; the next layout that moves windows, or else the idle update, carries them out. Mouse
 * moves set the prompt, and a timer takes it back.
 */
#include "platform/mfc/CControlBar.h"

#include <algorithm>

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CDockBar.h"
#include "platform/user/controls/ToolTip.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_TIMER()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

namespace {

// The timer that notices the mouse leaving a bar with a prompt up.
constexpr UINT kFlyByTimer = 0xE000;
// In milliseconds; a prompt can stay about this long after the mouse has left.
constexpr UINT kFlyByDelay = 200;
// The width of a bar's border line pair.
constexpr int kBorder = 2;

} // namespace

CControlBar::CControlBar() = default;

CControlBar::~CControlBar() {
    delete m_pDockContext;
    m_pDockContext = nullptr;
    // The frame must drop its pointer before the object goes. OnDestroy clears m_pDockSite, so a
    // bar is not removed twice.
    if (m_pDockSite)
        m_pDockSite->RemoveControlBar(this);
    m_pDockSite = nullptr;
    if (m_hWnd && kn::mfc::WindowMap().LookupPermanent(m_hWnd) == this)
        DestroyWindow();
}

BOOL CControlBar::CreateBar(LPCSTR lpszClass, DWORD dwStyle, CWnd* pParentWnd, UINT nID, const RECT& rect,
                            DWORD dwExStyle, DWORD dwCtrlStyle) {
    // Set before CreateEx, because OnCreate already reads it. With dwStyle 0x50002034, m_dwStyle
    // becomes 0x2034 (top, tool tips, fly-by, dynamic size) and the window keeps 0x50000000.
    // CBRS_GRIPPER has the same bit as WS_DLGFRAME, so that window style cannot be asked for
    // through dwStyle.
    m_dwStyle = dwStyle & CBRS_ALL;
    if (!lpszClass) {
        AfxDeferRegisterClass(AFX_WNDCONTROLBAR);
        lpszClass = AFX_WNDCONTROLBAR;
    }
    // The control's own style bits share the low word with the bar's.
    DWORD ws = (dwStyle & ~CBRS_ALL) | dwCtrlStyle | WS_CHILD | WS_CLIPSIBLINGS;
    return CreateEx(dwExStyle, lpszClass, nullptr, ws, rect, pParentWnd, nID);
}

int CControlBar::OnCreate(LPCREATESTRUCT lpcs) {
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    if (m_dwStyle & CBRS_TOOLTIPS)
        EnableToolTips(TRUE);
    // A bar made in a frame belongs to it: commands go there.
    CWnd* pParent = GetParent();
    if (pParent && pParent->IsFrameWnd()) {
        m_pDockSite = static_cast<CFrameWnd*>(pParent);
        m_pDockSite->AddControlBar(this);
        SetOwner(pParent);
    }
    return 0;
}

void CControlBar::OnDestroy() {
    if (m_pDockSite) {
        m_pDockSite->RemoveControlBar(this);
        m_pDockSite = nullptr;
    }
    CWnd::OnDestroy();
}

void CControlBar::PostNcDestroy() {
    // For bars made with new only; nothing may use the object after this.
    if (m_bAutoDelete)
        delete this;
}

void CControlBar::SetBarStyle(DWORD dwStyle) {
    if (m_dwStyle == dwStyle)
        return;
    DWORD old = m_dwStyle;
    m_dwStyle = dwStyle;
    // The hook runs with m_dwStyle already changed. Nothing here repaints or lays out again, so
    // that is left to the override or the caller.
    OnBarStyleChange(old, dwStyle);
}

void CControlBar::OnBarStyleChange(DWORD, DWORD) {}

void CControlBar::SetBorders(int cxLeft, int cyTop, int cxRight, int cyBottom) {
    m_cxLeftBorder = cxLeft;
    m_cyTopBorder = cyTop;
    m_cxRightBorder = cxRight;
    m_cyBottomBorder = cyBottom;
}

CRect CControlBar::GetBorders() const {
    // Four widths carried in a CRect, not a position: its Width() and Height() mean nothing.
    return CRect(m_cxLeftBorder, m_cyTopBorder, m_cxRightBorder, m_cyBottomBorder);
}

CFrameWnd* CControlBar::GetDockingFrame() const {
    // A floating bar's frame is its floating frame.
    CFrameWnd* pFrame = GetParentFrame();
    return pFrame ? pFrame : m_pDockSite;
}

// Goes by the dock bar that holds this bar, not by the CBRS_FLOATING bit.
BOOL CControlBar::IsFloating() const {
    return m_pDockBar && m_pDockBar->m_bFloating;
}

void CControlBar::EnableDocking(DWORD dwDockStyle) {
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    // The context is what makes a bar draggable: the mouse handlers test for it. Later calls only
    // change the sides and keep the same context.
    if (!m_pDockContext)
        m_pDockContext = new CDockContext(this);
    if (!m_hWndOwner && m_hWnd)
        m_hWndOwner = ::GetParent(m_hWnd);
}

CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    // 32767 stands for as long as possible; OnSizeParent cuts it to the room there is. A stretched
    // horizontal bar gives (32767, 0), so a derived class has to supply the thickness.
    return CSize(bStretch && bHorz ? 32767 : 0, bStretch && !bHorz ? 32767 : 0);
}

// This version ignores the length except for the -1 test. Until the user has sized the bar,
// m_sizeMRUFloat is (0, 0) and the fixed layout is used.
CSize CControlBar::CalcDynamicLayout(int nLength, DWORD dwMode) {
    // Floating, a bar that changes shape keeps the size the user gave it.
    if ((dwMode & LM_MRUWIDTH) && (m_dwStyle & CBRS_SIZE_DYNAMIC) && m_sizeMRUFloat.cx > 0 &&
        m_sizeMRUFloat.cy > 0)
        return m_sizeMRUFloat;
    // Docked measuring takes the direction from LM_HORZDOCK, the other cases from LM_HORZ.
    // OnSizeParent sets both for a top or bottom bar and neither for a side bar.
    if (nLength == -1 && !(dwMode & LM_MRUWIDTH) && !(dwMode & LM_COMMIT) &&
        ((dwMode & LM_HORZDOCK) || (dwMode & LM_VERTDOCK)))
        return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZDOCK) != 0);
    return CalcFixedLayout((dwMode & LM_STRETCH) != 0, (dwMode & LM_HORZ) != 0);
}

// The drawn border lines belong to fixed edges, but the blank margins turn with the bar. After
// SetBorders(6, 1, 6, 1) an upright bar has 1 at the left and right and 6 at the top and bottom.
void CControlBar::CalcInsideRect(CRect& rect, BOOL bHorz) const {
    if (m_dwStyle & CBRS_BORDER_LEFT)
        rect.left += kBorder;
    if (m_dwStyle & CBRS_BORDER_TOP)
        rect.top += kBorder;
    if (m_dwStyle & CBRS_BORDER_RIGHT)
        rect.right -= kBorder;
    if (m_dwStyle & CBRS_BORDER_BOTTOM)
        rect.bottom -= kBorder;
    if (bHorz) {
        rect.left += m_cxLeftBorder;
        rect.top += m_cyTopBorder;
        rect.right -= m_cxRightBorder;
        rect.bottom -= m_cyBottomBorder;
    } else {
        rect.left += m_cyTopBorder;
        rect.top += m_cxLeftBorder;
        rect.right -= m_cyBottomBorder;
        rect.bottom -= m_cxRightBorder;
    }
}

CSize CControlBar::CalcBarSize(CSize inside, BOOL bHorz) const {
    // Measures the borders by taking them off a 1000 by 1000 trial square, so an overridden
    // CalcInsideRect counts too. With margins of 2 and a bottom line pair, 996 by 994 remains, and
    // an inside of 100 by 22 gives 104 by 28.
    CRect rect(0, 0, 1000, 1000);
    CalcInsideRect(rect, bHorz);
    return CSize(inside.cx + (1000 - rect.Width()), inside.cy + (1000 - rect.Height()));
}

void CControlBar::DelayShow(BOOL bShow) {
    // Clearing both flags first lets the last request win. Asking for the state the window already
    // has just cancels a pending change.
    m_nStateFlags &= ~(delayHide | delayShow);
    if (bShow && !(GetStyle() & WS_VISIBLE))
        m_nStateFlags |= delayShow;
    else if (!bShow && (GetStyle() & WS_VISIBLE))
        m_nStateFlags |= delayHide;
}

// Answers for the state the bar will have once a pending change is carried out.
BOOL CControlBar::IsVisible() const {
    if (m_nStateFlags & delayShow)
        return TRUE;
    return (GetStyle() & WS_VISIBLE) && !(m_nStateFlags & delayHide);
}

DWORD CControlBar::RecalcDelayShow(AFX_SIZEPARENTPARAMS* lpLayout) {
    // Only alignment, borders and visibility are returned; size and floating bits must be read
    // from m_dwStyle.
    DWORD dwStyle = (m_dwStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_ANY)) | (GetStyle() & WS_VISIBLE);
    if (!(m_nStateFlags & (delayHide | delayShow)))
        return dwStyle;
    UINT swpFlags = 0;
    if ((m_nStateFlags & delayHide) && (dwStyle & WS_VISIBLE))
        swpFlags = SWP_HIDEWINDOW;
    else if ((m_nStateFlags & delayShow) && !(dwStyle & WS_VISIBLE))
        swpFlags = SWP_SHOWWINDOW;
    if (swpFlags) {
        // The bar counts as shown (or hidden) for the layout; the window
        // follows when the layout is carried out.
        dwStyle ^= WS_VISIBLE;
        // Without hDWP the layout only measures. The flags then stay set, so that a later pass
        // still shows or hides the window.
        if (lpLayout->hDWP) {
            m_nStateFlags &= ~(delayShow | delayHide);
            lpLayout->hDWP = ::DeferWindowPos(lpLayout->hDWP, m_hWnd, nullptr, 0, 0, 0, 0,
                                              swpFlags | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    } else {
        // The window is already as requested, so the request is dropped.
        m_nStateFlags &= ~(delayShow | delayHide);
    }
    return dwStyle;
}

LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam) {
    auto* lpLayout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
    DWORD dwStyle = RecalcDelayShow(lpLayout);
    // A hidden bar, or one aligned to no side, takes no room.
    if (!(dwStyle & WS_VISIBLE) || !(dwStyle & CBRS_ALIGN_ANY))
        return 0;
    CRect rect = lpLayout->rect;
    CSize sizeAvail = rect.Size();
    DWORD dwMode = lpLayout->bStretch ? LM_STRETCH : 0;
    if ((m_dwStyle & CBRS_SIZE_DYNAMIC) && (m_dwStyle & CBRS_FLOATING))
        dwMode |= LM_HORZ | LM_MRUWIDTH;
    else if (dwStyle & CBRS_ORIENT_HORZ)
        dwMode |= LM_HORZ | LM_HORZDOCK;
    else
        dwMode |= LM_VERTDOCK;
    CSize size = CalcDynamicLayout(-1, dwMode);
    // Keeps the size between 0 and the room left, even when earlier bars have used more than there
    // was.
    size.cx = std::min<LONG>(size.cx, std::max<LONG>(0, sizeAvail.cx));
    size.cy = std::min<LONG>(size.cy, std::max<LONG>(0, sizeAvail.cy));
    // In a 640 by 480 area a stretched top bar 28 high gets rows 0 to 28 and moves rect.top to 28.
    // A bottom bar 20 high then gets 460 to 480 and leaves 28 to 460. The total adds up the
    // thicknesses but keeps only the greatest length.
    if (dwStyle & CBRS_ORIENT_HORZ) {
        lpLayout->sizeTotal.cy += size.cy;
        lpLayout->sizeTotal.cx = std::max<LONG>(lpLayout->sizeTotal.cx, size.cx);
        if (dwStyle & CBRS_ALIGN_TOP) {
            lpLayout->rect.top += size.cy;
        } else if (dwStyle & CBRS_ALIGN_BOTTOM) {
            rect.top = rect.bottom - size.cy;
            lpLayout->rect.bottom -= size.cy;
        }
    } else if (dwStyle & CBRS_ORIENT_VERT) {
        lpLayout->sizeTotal.cx += size.cx;
        lpLayout->sizeTotal.cy = std::max<LONG>(lpLayout->sizeTotal.cy, size.cy);
        if (dwStyle & CBRS_ALIGN_LEFT) {
            lpLayout->rect.left += size.cx;
        } else if (dwStyle & CBRS_ALIGN_RIGHT) {
            rect.left = rect.right - size.cx;
            lpLayout->rect.right -= size.cx;
        }
    }
    rect.right = rect.left + size.cx;
    rect.bottom = rect.top + size.cy;
    // A measuring pass has no hDWP: the rectangle and total are updated but no window moves.
    // DeferWindowPos may return a new handle, so it has to be stored for the next bar.
    if (lpLayout->hDWP)
        lpLayout->hDWP = ::DeferWindowPos(lpLayout->hDWP, m_hWnd, nullptr, rect.left, rect.top, rect.Width(),
                                          rect.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
    return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    // A delayed showing outside any layout happens now.
    if (m_nStateFlags & (delayHide | delayShow)) {
        BOOL bVisible = (GetStyle() & WS_VISIBLE) != 0;
        UINT swpFlags = 0;
        if ((m_nStateFlags & delayHide) && bVisible)
            swpFlags = SWP_HIDEWINDOW;
        else if ((m_nStateFlags & delayShow) && !bVisible)
            swpFlags = SWP_SHOWWINDOW;
        // Cleared before the window changes, so messages sent by SetWindowPos find no request
        // pending.
        m_nStateFlags &= ~(delayShow | delayHide);
        if (swpFlags)
            SetWindowPos(nullptr, 0, 0, 0, 0,
                         swpFlags | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Items of a hidden bar are not updated; the idle pass after it is shown does that.
    if (!(GetStyle() & WS_VISIBLE))
        return 0;
    CWnd* pOwner = GetOwner();
    CFrameWnd* pTarget = pOwner && pOwner->IsFrameWnd() ? static_cast<CFrameWnd*>(pOwner) : GetParentFrame();
    if (pTarget)
        OnUpdateCmdUI(pTarget, static_cast<BOOL>(wParam));
    return 0;
}

LRESULT CControlBar::OnHelpHitTest(WPARAM, LPARAM lParam) {
    // The casts through short keep negative coordinates negative.
    CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    INT_PTR nID = OnToolHitTest(pt, nullptr);
    if (nID > 0)
        return static_cast<LRESULT>(HID_BASE_COMMAND + static_cast<DWORD_PTR>(nID));
    // Beside the items, help is for the bar itself; 0 means there is none to name.
    nID = GetDlgCtrlID();
    return nID ? static_cast<LRESULT>(HID_BASE_CONTROL + static_cast<DWORD_PTR>(nID)) : 0;
}

INT_PTR CControlBar::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    return CWnd::OnToolHitTest(point, pTI);
}

BOOL CControlBar::PreTranslateMessage(MSG* pMsg) {
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // Fly-by help: the prompt of the item under the mouse. A timer sees
    // the mouse leave, when the prompt and the tip go.
    if ((m_dwStyle & (CBRS_FLYBY | CBRS_TOOLTIPS)) && pMsg->message == WM_MOUSEMOVE &&
        (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd)) && !::GetCapture()) {
        // The message may belong to a child control, with lParam in that control's coordinates, so
        // the screen position is converted instead.
        CPoint pt = pMsg->pt;
        ScreenToClient(&pt);
        INT_PTR nHit = OnToolHitTest(pt, nullptr);
        // Acts only when the item changes, so moving within one button sends nothing. Without
        // CBRS_FLYBY there is no owner to prompt, but the hit and the timer are still kept for the
        // tool tip.
        if (nHit != m_nHitLast) {
            CWnd* pOwner = (m_dwStyle & CBRS_FLYBY) ? GetOwner() : nullptr;
            if (pOwner) {
                if (nHit > 0) {
                    pOwner->SendMessage(WM_SETMESSAGESTRING, static_cast<WPARAM>(nHit));
                    m_nStateFlags |= statusSet;
                } else if (m_nStateFlags & statusSet) {
                    pOwner->SendMessage(WM_POPMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
                    m_nStateFlags &= ~statusSet;
                }
            }
            m_nHitLast = nHit;
            ResetTimer(kFlyByTimer, kFlyByDelay);
        }
    }
    return FALSE;
}

void CControlBar::ResetTimer(UINT nEvent, UINT nTime) {
    KillTimer(nEvent);
    SetTimer(nEvent, nTime, nullptr);
}

void CControlBar::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kFlyByTimer) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    // The mouse left the bar: the prompt goes back to the idle message, the tip goes.
    CPoint pt;
    ::GetCursorPos(&pt);
    HWND under = ::WindowFromPoint(pt);
    // While the mouse is over the bar or a child of it, the timer keeps running and looks again.
    if (under == m_hWnd || ::IsChild(m_hWnd, under))
        return;
    KillTimer(kFlyByTimer);
    if (m_dwStyle & CBRS_TOOLTIPS) {
        CancelToolTips();
        // Back on the same button later, the tip comes again.
        kn::mfc::ThreadState& t = kn::mfc::Thread();
        // Another bar may have become the last hit in the meantime, and its record must stay.
        if (t.pLastHit == this) {
            t.pLastHit = nullptr;
            t.nLastHit = -1;
        }
    }
    if ((m_nStateFlags & statusSet) && GetOwner())
        GetOwner()->SendMessage(WM_POPMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    m_nStateFlags &= ~statusSet;
    // Back to no item, so returning to the same button counts as a change and prompts again.
    m_nHitLast = -1;
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NOTIFY:
    case WM_COMMAND:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM: {
        // What the bar's controls tell it goes on to its owner unless the
        // bar handles it itself.
        LRESULT lResult = 0;
        if (OnWndMsg(message, wParam, lParam, &lResult))
            return lResult;
        CWnd* pOwner = GetOwner();
        // A bar that owns itself would otherwise send the message to itself without end.
        if (pOwner && pOwner != this)
            return pOwner->SendMessage(message, wParam, lParam);
        return DefWindowProc(message, wParam, lParam);
    }
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CControlBar::OnPaint() {
    // Bars over a control class let the control paint.
    if (*GetSuperWndProcAddr() && *GetSuperWndProcAddr() != ::DefWindowProcA) {
        Default();
        return;
    }
    CPaintDC dc(this);
    DoPaint(&dc);
}

BOOL CControlBar::OnEraseBkgnd(CDC* pDC) {
    CRect rect;
    GetClientRect(&rect);
    // Child windows are cut out first, so the fill does not paint over them.
    kn::mfc::ExcludeChildWindows(m_hWnd, pDC);
    pDC->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
    return TRUE;
}

void CControlBar::DoPaint(CDC* pDC) {
    CRect rect;
    GetClientRect(&rect);
    DrawBorders(pDC, rect);
}

// Leaves rect as the inside area for an override to paint in. With no border bits it returns
// early, and rect keeps its full size, margins included.
void CControlBar::DrawBorders(CDC* pDC, CRect& rect) {
    DWORD dwStyle = m_dwStyle;
    if (!(dwStyle & CBRS_BORDER_ANY))
        return;
    COLORREF clrHi = ::GetSysColor(COLOR_BTNHIGHLIGHT), clrSh = ::GetSysColor(COLOR_BTNSHADOW);
    if (dwStyle & CBRS_BORDER_TOP) {
        pDC->FillSolidRect(rect.left, rect.top, rect.Width(), 1, clrSh);
        pDC->FillSolidRect(rect.left, rect.top + 1, rect.Width(), 1, clrHi);
    }
    if (dwStyle & CBRS_BORDER_BOTTOM) {
        // The bottom of a rectangle lies outside it: with bottom at 28, the pair fills rows 26 and
        // 27. Each pair is two pixels, the kBorder that CalcInsideRect takes off.
        pDC->FillSolidRect(rect.left, rect.bottom - 2, rect.Width(), 1, clrSh);
        pDC->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, clrHi);
    }
    if (dwStyle & CBRS_BORDER_LEFT) {
        pDC->FillSolidRect(rect.left, rect.top, 1, rect.Height(), clrSh);
        pDC->FillSolidRect(rect.left + 1, rect.top, 1, rect.Height(), clrHi);
    }
    if (dwStyle & CBRS_BORDER_RIGHT) {
        pDC->FillSolidRect(rect.right - 2, rect.top, 1, rect.Height(), clrSh);
        pDC->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), clrHi);
    }
    CalcInsideRect(rect, (dwStyle & CBRS_ORIENT_HORZ) != 0);
}

void CControlBar::OnLButtonDown(UINT nFlags, CPoint pt) {
    // A press beside the items drags the bar.
    if (m_pDockContext && OnToolHitTest(pt, nullptr) == -1) {
        // Converted because StartDrag is given a screen point, while the handler gets a client
        // one.
        ClientToScreen(&pt);
        m_pDockContext->StartDrag(pt);
        return;
    }
    CWnd::OnLButtonDown(nFlags, pt);
}

void CControlBar::OnLButtonDblClk(UINT nFlags, CPoint pt) {
    // The same test as for a press: a double click on an item goes to the base class and does not
    // move the bar.
    if (m_pDockContext && OnToolHitTest(pt, nullptr) == -1) {
        m_pDockContext->ToggleDocking();
        return;
    }
    CWnd::OnLButtonDblClk(nFlags, pt);
}

int CControlBar::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT nMsg) {
    // A floating bar keeps the main window active.
    if (IsFloating())
        return MA_NOACTIVATE;
    return CWnd::OnMouseActivate(pDesktopWnd, nHitTest, nMsg);
}
