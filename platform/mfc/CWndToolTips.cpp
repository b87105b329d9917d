// CWnd: tool tips for the child windows and areas of a window that
// enabled them. One tool tip window per thread serves every such window:
// FilterToolTipMessage, called while the window pre-translates mouse
// messages, asks OnToolHitTest which tool the mouse is over and hands the
// tool tip that tool and the mouse messages; the tool tip asks the tool's
// window for its text (TTN_NEEDTEXT).

#include <cstdlib>

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CWnd.h"

namespace {

bool SameTool(const TOOLINFO& a, const TOOLINFO& b) {
    return a.hwnd == b.hwnd && a.uId == b.uId;
}

void RelayToToolTip(HWND hToolTip, MSG* pMsg) {
    MSG msg = *pMsg;
    ::SendMessageA(hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

BOOL IsTopParentActive(HWND hWnd) {
    HWND top = ::GetAncestor(hWnd, GA_ROOT);
    HWND active = ::GetActiveWindow();
    return active &&
           (active == top || ::GetWindow(active, GW_OWNER) == top || ::GetLastActivePopup(top) == active);
}

} // namespace

BOOL CWnd::EnableToolTips(BOOL bEnable) {
    BOOL bOld = (m_nFlags & WF_TOOLTIPS) != 0;
    if (bEnable)
        m_nFlags |= WF_TOOLTIPS;
    else {
        m_nFlags &= ~WF_TOOLTIPS;
        CancelToolTips(FALSE);
    }
    return bOld;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* pTI) const {
    // The child window (a control with an id) under the point is the tool;
    // its window handle is the tool's id.
    HWND hWndChild = nullptr;
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child))
            continue;
        RECT rc;
        ::GetWindowRect(child, &rc);
        ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rc));
        ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rc) + 1);
        if (::PtInRect(&rc, point)) {
            hWndChild = child;
            break;
        }
    }
    if (!hWndChild)
        return -1;
    int nID = ::GetDlgCtrlID(hWndChild);
    if (nID == 0 || nID == -1)
        return -1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = reinterpret_cast<UINT_PTR>(hWndChild);
        pTI->uFlags |= TTF_IDISHWND;
        pTI->lpszText = LPSTR_TEXTCALLBACK;
        // The tooltips of this layer watch the tool themselves when asked to.
        pTI->uFlags |= TTF_CENTERTIP;
    }
    return nID;
}

void CWnd::CancelToolTips(BOOL) {
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    if (t.hToolTip && ::IsWindow(t.hToolTip))
        ::SendMessageA(t.hToolTip, TTM_ACTIVATE, FALSE, 0);
}

void CWnd::FilterToolTipMessage(MSG* pMsg) {
    UINT message = pMsg->message;
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    bool mouse = message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE || message == WM_LBUTTONUP ||
                 message == WM_RBUTTONUP || message == WM_MBUTTONUP;
    bool buttonsUp =
        ::GetKeyState(VK_LBUTTON) >= 0 && ::GetKeyState(VK_RBUTTON) >= 0 && ::GetKeyState(VK_MBUTTON) >= 0;
    // Only the nearest window with tool tips handles a message.
    CWnd* pWnd = FromHandlePermanent(pMsg->hwnd);
    HWND h = pMsg->hwnd;
    while (h && !(pWnd && (pWnd->m_nFlags & (WF_TOOLTIPS | WF_TRACKINGTOOLTIPS)))) {
        h = ::GetParent(h);
        pWnd = FromHandlePermanent(h);
    }
    if (pWnd != this)
        return;

    if (!(mouse && buttonsUp)) {
        bool keys = message >= WM_KEYFIRST && message <= WM_KEYLAST;
        bool press = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
                     message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDOWN ||
                     message == WM_MBUTTONDBLCLK || message == WM_NCLBUTTONDOWN ||
                     message == WM_NCLBUTTONDBLCLK || message == WM_NCRBUTTONDOWN ||
                     message == WM_NCRBUTTONDBLCLK;
        if (keys || press)
            CancelToolTips(keys);
        return;
    }

    // The thread's tool tip belongs to the top-level window it serves.
    HWND hOwner = GetParentOwner() ? GetParentOwner()->m_hWnd : m_hWnd;
    if (t.hToolTip && (!::IsWindow(t.hToolTip) || t.hToolTipOwner != hOwner)) {
        if (::IsWindow(t.hToolTip))
            ::DestroyWindow(t.hToolTip);
        t.hToolTip = nullptr;
        t.pLastHit = nullptr;
        t.nLastHit = -1;
    }
    if (!t.hToolTip) {
        t.hToolTip = ::CreateWindowExA(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hOwner, nullptr,
                                       AfxGetInstanceHandle(), nullptr);
        if (!t.hToolTip)
            return;
        t.hToolTipOwner = hOwner;
        ::SendMessageA(t.hToolTip, TTM_ACTIVATE, FALSE, 0);
    }

    CPoint point = pMsg->pt;
    ::ScreenToClient(m_hWnd, &point);
    TOOLINFO tiHit{};
    tiHit.cbSize = sizeof(TOOLINFO);
    INT_PTR nHit = OnToolHitTest(point, &tiHit);
    CWnd* pHitWnd = nHit == -1 ? nullptr : this;
    if (t.nLastHit != nHit || t.pLastHit != pHitWnd || (nHit != -1 && !SameTool(t.lastInfo, tiHit))) {
        if (nHit != -1) {
            TOOLINFO ti = tiHit;
            ::SendMessageA(t.hToolTip, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
            if (IsTopParentActive(m_hWnd))
                ::SendMessageA(t.hToolTip, TTM_ACTIVATE, TRUE, 0);
        } else {
            ::SendMessageA(t.hToolTip, TTM_ACTIVATE, FALSE, 0);
        }
        RelayToToolTip(t.hToolTip, pMsg);
        // The old tool goes after the message was relayed.
        if (t.pLastHit && t.lastInfo.cbSize && (nHit == -1 || !SameTool(t.lastInfo, tiHit)))
            ::SendMessageA(t.hToolTip, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&t.lastInfo));
        t.pLastHit = pHitWnd;
        t.nLastHit = nHit;
        t.lastInfo = tiHit;
    } else if (nHit != -1) {
        RelayToToolTip(t.hToolTip, pMsg);
    }
    if (tiHit.lpszText != LPSTR_TEXTCALLBACK && tiHit.hinst == nullptr && tiHit.lpszText) {
        // A text OnToolHitTest made with malloc belongs to the caller: the
        // tool tip keeps its own copy.
        std::free(tiHit.lpszText);
        t.lastInfo.lpszText = LPSTR_TEXTCALLBACK;
    }
}
