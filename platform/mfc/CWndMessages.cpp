// CWnd: dispatching window messages through the message map, and the
// default handlers, which pass their message on or reflect it to the
// control that sent it.

#include "platform/mfc/AfxOle.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/user/DragList.h"

namespace {

// The entry of a message: registered messages (0xC000 entries) hold the
// address of the variable with their number.
const AFX_MSGMAP_ENTRY* FindWindowEntry(const AFX_MSGMAP* pMap, UINT message) {
    // Numbers from 0xC000 up are given out by RegisterWindowMessage at run time, so they can't
    // stand in a constant table. Below that the number itself is the key, and the two zeros are
    // the code and id that plain window messages don't use.
    if (message < 0xC000)
        return kn::mfc::FindMessageEntry(pMap, message, 0, 0);
    // The walk goes from the most derived class towards the base and stops at the first match, so
    // a derived class's entry hides its base's. Each table ends at its AfxSig_end entry. The fixed
    // number 0xC000 is tested first, because only in such an entry is nSig the address of a UINT.
    for (; pMap; pMap = pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = pMap->lpEntries; e->nSig != AfxSig_end; ++e)
            if (e->nMessage == 0xC000 && *reinterpret_cast<const UINT*>(e->nSig) == message)
                return e;
    return nullptr;
}

// F has to be the type the handler was really declared with: the call pushes arguments and reads
// the result by F, and nothing checks it at run time.
template <class F> F As(const AFX_PMSG& pfn) {
    return kn::mfc::HandlerAs<F>(pfn);
}

} // namespace

// The return value tells only whether a handler took the message. The message's own result goes
// out through pResult, which may be null and is left untouched when FALSE is returned. Commands
// and notifications branch off to OnCommand and OnNotify; the rest is looked up in the message
// map, and the entry's signature decides how wParam and lParam are unpacked.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT lResult = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        // The tests run in this order so that a null header is never read, and OnNotify sees only
        // notifications that name a sending window.
        if (!pNMHDR || !pNMHDR->hwndFrom || !OnNotify(wParam, lParam, &lResult))
            return FALSE;
        if (pResult)
            *pResult = lResult;
        return TRUE;
    }

    // The colour messages all come to the one WM_CTLCOLOR handler.
    UINT lookup = message;
    UINT nCtlColor = 0;
    // The seven colour messages are numbered in the same order as the CTLCOLOR_ kinds, so the
    // difference is the kind: WM_CTLCOLOREDIT (0x0133) less WM_CTLCOLORMSGBOX (0x0132) gives 1,
    // CTLCOLOR_EDIT. Only the lookup number changes; message keeps its value for the tests further
    // down.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        lookup = WM_CTLCOLOR;
        nCtlColor = message - WM_CTLCOLORMSGBOX;
    }
    const AFX_MSGMAP_ENTRY* e = FindWindowEntry(GetMessageMap(), lookup);
    if (!e)
        return FALSE;
    AFX_PMSG pfn = e->pfn;
    // In a registered message's entry nSig is an address and says nothing about the handler's
    // shape. Such handlers therefore all have to take WPARAM and LPARAM and return an LRESULT.
    UINT_PTR nSig = message >= 0xC000 ? static_cast<UINT_PTR>(AfxSig_lwl) : e->nSig;

    // Each case must cast to exactly the handler type its signature stands for. Cases that call a
    // void handler leave lResult at 0 unless they set it themselves, so whatever such a handler
    // got from Default() is not reported to the sender.
    switch (nSig) {
    case AfxSig_lwl:
        lResult = (this->*As<LRESULT (CWnd::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam);
        break;
    case AfxSig_vv:
        (this->*As<void (CWnd::*)()>(pfn))();
        break;
    case AfxSig_bv:
        lResult = (this->*As<BOOL (CWnd::*)()>(pfn))();
        break;
    case AfxSig_is:
        lResult = (this->*As<int (CWnd::*)(LPCREATESTRUCT)>(pfn))(reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    case AfxSig_bs:
        lResult = (this->*As<BOOL (CWnd::*)(LPCREATESTRUCT)>(pfn))(reinterpret_cast<LPCREATESTRUCT>(lParam));
        break;
    case AfxSig_vwii:
        (this->*As<void (CWnd::*)(UINT, int, int)>(pfn))(static_cast<UINT>(wParam),
                                                         static_cast<short>(LOWORD(lParam)),
                                                         static_cast<short>(HIWORD(lParam)));
        break;
    case AfxSig_vii:
        (this->*As<void (CWnd::*)(int, int)>(pfn))(static_cast<short>(LOWORD(lParam)),
                                                   static_cast<short>(HIWORD(lParam)));
        break;
    case AfxSig_bD:
        lResult = (this->*As<BOOL (CWnd::*)(CDC*)>(pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        break;
    case AfxSig_vwp: {
        // LOWORD and HIWORD give unsigned values, and the cast to short brings the sign back. With
        // the mouse captured, a point 10 pixels left of the client area arrives as 0xFFF6 and has
        // to become -10, not 65526.
        CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        (this->*As<void (CWnd::*)(UINT, CPoint)>(pfn))(static_cast<UINT>(wParam), point);
        break;
    }
    case AfxSig_bwsp: {
        CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        // The low word of wParam holds the key flags and the high word the signed wheel movement:
        // 0xFF88 becomes -120, one notch towards the user. Without the cast to short it would read
        // as 65416.
        lResult = (this->*As<BOOL (CWnd::*)(UINT, short, CPoint)>(pfn))(
            LOWORD(wParam), static_cast<short>(HIWORD(wParam)), point);
        break;
    }
    case AfxSig_vwww:
        (this->*As<void (CWnd::*)(UINT, UINT, UINT)>(pfn))(static_cast<UINT>(wParam), LOWORD(lParam),
                                                           HIWORD(lParam));
        break;
    case AfxSig_vwwW:
        (this->*As<void (CWnd::*)(UINT, UINT, CScrollBar*)>(pfn))(
            LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
            reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))));
        break;
    case AfxSig_vwwx:
        (this->*As<void (CWnd::*)(UINT, UINT)>(pfn))(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        break;
    case AfxSig_vt:
        (this->*As<void (CWnd::*)(UINT_PTR)>(pfn))(static_cast<UINT_PTR>(wParam));
        break;
    // WM_CAPTURECHANGED names the other window in lParam, while the focus and palette messages
    // that share this shape name it in wParam.
    case AfxSig_vW:
        (this->*As<void (CWnd::*)(CWnd*)>(pfn))(CWnd::FromHandle(
            reinterpret_cast<HWND>(message == WM_CAPTURECHANGED ? lParam : static_cast<LPARAM>(wParam))));
        break;
    case AfxSig_vWp: {
        CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        (this->*As<void (CWnd::*)(CWnd*, CPoint)>(pfn))(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                                                        point);
        break;
    }
    case AfxSig_bWww:
        lResult = (this->*As<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(pfn))(
            CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        break;
    case AfxSig_bWCDS:
        lResult = (this->*As<BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*)>(pfn))(
            CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), reinterpret_cast<COPYDATASTRUCT*>(lParam));
        break;
    case AfxSig_vHDROP:
        (this->*As<void (CWnd::*)(HDROP)>(pfn))(reinterpret_cast<HDROP>(wParam));
        break;
    case AfxSig_vMMI:
        (this->*As<void (CWnd::*)(MINMAXINFO*)>(pfn))(reinterpret_cast<MINMAXINFO*>(lParam));
        break;
    case AfxSig_vbw:
        (this->*As<void (CWnd::*)(BOOL, UINT)>(pfn))(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
        break;
    case AfxSig_vwWb:
        (this->*As<void (CWnd::*)(UINT, CWnd*, BOOL)>(pfn))(
            LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam) != 0);
        break;
    case AfxSig_vbd:
        (this->*As<void (CWnd::*)(BOOL, DWORD)>(pfn))(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam));
        break;
    case AfxSig_iWww:
        lResult = (this->*As<int (CWnd::*)(CWnd*, UINT, UINT)>(pfn))(
            CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
        break;
    // The kind comes from nCtlColor, worked out from the message number above, since neither
    // parameter carries it.
    case AfxSig_hDWw: {
        HBRUSH hbr = (this->*As<HBRUSH (CWnd::*)(CDC*, CWnd*, UINT)>(pfn))(
            CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
            nCtlColor);
        lResult = reinterpret_cast<LRESULT>(hbr);
        break;
    }
    case AfxSig_hDw: {
        // Reflected colour: wParam the DC, lParam the colour kind.
        HBRUSH hbr = (this->*As<HBRUSH (CWnd::*)(CDC*, UINT)>(pfn))(
            CDC::FromHandle(reinterpret_cast<HDC>(wParam)), static_cast<UINT>(lParam));
        lResult = reinterpret_cast<LRESULT>(hbr);
        break;
    }
    case AfxSig_vOWNER:
        // The owner-drawing messages share the shape; each has its record.
        if (message == WM_DRAWITEM)
            (this->*As<void (CWnd::*)(int, LPDRAWITEMSTRUCT)>(pfn))(
                static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        else if (message == WM_MEASUREITEM)
            (this->*As<void (CWnd::*)(int, LPMEASUREITEMSTRUCT)>(pfn))(
                static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        else
            (this->*As<void (CWnd::*)(int, LPDELETEITEMSTRUCT)>(pfn))(
                static_cast<int>(wParam), reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        // The handlers return nothing, but the sender of an owner-drawing message expects TRUE
        // once it has been processed.
        lResult = TRUE;
        break;
    case AfxSig_iis:
        lResult = (this->*As<int (CWnd::*)(int, LPCOMPAREITEMSTRUCT)>(pfn))(
            static_cast<int>(wParam), reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        break;
    case AfxSig_vs:
        // One signature covers handlers that take a single structure pointer, so the message
        // number has to pick the structure's type. The reflected owner-drawing messages come here
        // because a control's own handler gets no control id, unlike the parent's handler under
        // AfxSig_vOWNER.
        switch (message) {
        case WM_GETMINMAXINFO:
            (this->*As<void (CWnd::*)(MINMAXINFO*)>(pfn))(reinterpret_cast<MINMAXINFO*>(lParam));
            break;
        case WM_DRAWITEM + WM_REFLECT_BASE:
            (this->*As<void (CWnd::*)(LPDRAWITEMSTRUCT)>(pfn))(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            break;
        case WM_MEASUREITEM + WM_REFLECT_BASE:
            (this->*As<void (CWnd::*)(LPMEASUREITEMSTRUCT)>(pfn))(
                reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
            break;
        case WM_DELETEITEM + WM_REFLECT_BASE:
            (this->*As<void (CWnd::*)(LPDELETEITEMSTRUCT)>(pfn))(
                reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
            break;
        default: // the window position messages
            (this->*As<void (CWnd::*)(WINDOWPOS*)>(pfn))(reinterpret_cast<WINDOWPOS*>(lParam));
            break;
        }
        lResult = TRUE;
        break;
    case AfxSig_is_reflect:
        lResult = (this->*As<int (CWnd::*)(LPCOMPAREITEMSTRUCT)>(pfn))(
            reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        break;
    case AfxSig_vMwb:
        (this->*As<void (CWnd::*)(CMenu*, UINT, BOOL)>(pfn))(
            CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam), HIWORD(lParam) != 0);
        break;
    case AfxSig_vM:
        (this->*As<void (CWnd::*)(CMenu*)>(pfn))(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)));
        break;
    case AfxSig_vwwh:
        (this->*As<void (CWnd::*)(UINT, UINT, HMENU)>(pfn))(LOWORD(wParam), HIWORD(wParam),
                                                            reinterpret_cast<HMENU>(lParam));
        break;
    case AfxSig_vwW:
        (this->*As<void (CWnd::*)(UINT, CWnd*)>(pfn))(static_cast<UINT>(wParam),
                                                      CWnd::FromHandle(reinterpret_cast<HWND>(lParam)));
        break;
    // WM_PARENTNOTIFY packs the event in the low word of wParam and the child's id in the high
    // word. For the creation of child 100, wParam is 0x00640001 and the handler gets 1, WM_CREATE.
    // Other messages of this shape, such as WM_SYSCOMMAND, need wParam whole.
    case AfxSig_vwl:
        (this->*As<void (CWnd::*)(UINT, LPARAM)>(pfn))(message == WM_PARENTNOTIFY ||
                                                               message == WM_PARENTNOTIFY + WM_REFLECT_BASE
                                                           ? LOWORD(wParam)
                                                           : static_cast<UINT>(wParam),
                                                       lParam);
        break;
    case AfxSig_vb:
        (this->*As<void (CWnd::*)(BOOL)>(pfn))(static_cast<BOOL>(wParam));
        break;
    case AfxSig_bb:
        lResult = (this->*As<BOOL (CWnd::*)(BOOL)>(pfn))(static_cast<BOOL>(wParam));
        break;
    case AfxSig_bwl:
        lResult = (this->*As<BOOL (CWnd::*)(UINT, DWORD_PTR)>(pfn))(static_cast<UINT>(wParam),
                                                                   static_cast<DWORD_PTR>(lParam));
        break;
    case AfxSig_lp: {
        CPoint point(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        lResult = (this->*As<LRESULT (CWnd::*)(CPoint)>(pfn))(point);
        break;
    }
    case AfxSig_wv:
        lResult = (this->*As<UINT (CWnd::*)()>(pfn))();
        break;
    case AfxSig_vbs:
        (this->*As<void (CWnd::*)(BOOL, NCCALCSIZE_PARAMS*)>(pfn))(
            static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        break;
    case AfxSig_bHELPINFO:
        lResult = (this->*As<BOOL (CWnd::*)(HELPINFO*)>(pfn))(reinterpret_cast<HELPINFO*>(lParam));
        break;
    // The handler may change the drag rectangle in place through the pointer; TRUE tells the
    // system that the message was processed.
    case AfxSig_vwr:
        (this->*As<void (CWnd::*)(UINT, LPRECT)>(pfn))(static_cast<UINT>(wParam),
                                                       reinterpret_cast<LPRECT>(lParam));
        lResult = TRUE;
        break;
    case AfxSig_vws:
        (this->*As<void (CWnd::*)(UINT, LPCSTR)>(pfn))(static_cast<UINT>(wParam),
                                                       reinterpret_cast<LPCSTR>(lParam));
        break;
    case AfxSig_vis:
        (this->*As<void (CWnd::*)(int, LPSTYLESTRUCT)>(pfn))(static_cast<int>(wParam),
                                                             reinterpret_cast<LPSTYLESTRUCT>(lParam));
        break;
    case AfxSig_iwWw:
        lResult = (this->*As<int (CWnd::*)(UINT, CListBox*, UINT)>(pfn))(
            LOWORD(wParam), reinterpret_cast<CListBox*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))),
            HIWORD(wParam));
        break;
    case AfxSig_hv:
        lResult = reinterpret_cast<LRESULT>((this->*As<HCURSOR (CWnd::*)()>(pfn))());
        break;
    // A signature without a case counts as no handler at all, so a new kind of map entry needs its
    // case here before it has any effect.
    default:
        return FALSE;
    }
    if (pResult)
        *pResult = lResult;
    return TRUE;
}

// The class library's own handling in every window: the messages whose
// default handlers reflect to the sending control, the drag-list messages,
// and the end of a window.
static UINT s_nMsgDragList = RegisterWindowMessageA(DRAGLISTMSGSTRING);

// The drag-list entry stores the address of s_nMsgDragList, which FindWindowEntry reads at each
// lookup. Handlers below that aren't listed, such as OnSize, are not reached through this map; a
// class that wants them called has to list them in its own.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_DRAWITEM()
ON_WM_MEASUREITEM()
ON_WM_CTLCOLOR()
ON_WM_COMPAREITEM()
ON_WM_DELETEITEM()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_CHARTOITEM()
ON_WM_VKEYTOITEM()
ON_WM_PARENTNOTIFY()
ON_WM_NCDESTROY()
ON_REGISTERED_MESSAGE(s_nMsgDragList, OnDragList)
END_MESSAGE_MAP()

LRESULT CWnd::OnDragList(WPARAM, LPARAM lParam) {
    // The list box gets the first chance, and its answer goes back as the result, because the
    // drag-list protocol uses it: for DL_BEGINDRAG it decides whether the drag starts.
    auto* info = reinterpret_cast<DRAGLISTINFO*>(lParam);
    LRESULT lResult = 0;
    if (info && ReflectLastMsg(info->hWnd, &lResult))
        return lResult;
    return Default();
}

// Default handlers

int CWnd::OnCreate(LPCREATESTRUCT) {
    // Default() takes no arguments, here and in the handlers below. An override that passes
    // changed values to its base method therefore doesn't alter what is forwarded; only changes
    // made inside a structure that the message points to can be seen. A result of -1 for WM_CREATE
    // makes the window's creation fail.
    return static_cast<int>(Default());
}
BOOL CWnd::OnNcCreate(LPCREATESTRUCT) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnDestroy() {
    Default();
}

// WM_NCDESTROY is the last message a window gets, so here the object and the window part.
// References to the object in the thread's state go first, then the window's own procedure
// finishes, then the handle is detached. PostNcDestroy comes last because an override may delete
// the object; nothing may touch a member after it.
void CWnd::OnNcDestroy() {
    CWinThread* pThread = AfxGetThread();
    if (pThread) {
        // No quit message is posted when the module is a DLL and this thread isn't the application
        // object. The pointer to the main window is cleared in either case.
        if (pThread->m_pMainWnd == this) {
            // The main window going ends the thread's message loop.
            if (pThread == AfxGetApp() || !AfxGetModuleState()->m_bDLL)
                ::PostQuitMessage(0);
            pThread->m_pMainWnd = nullptr;
        }
        if (pThread->m_pActiveWnd == this)
            pThread->m_pActiveWnd = nullptr;
    }
    if (m_pDropTarget) {
        // The drop target is revoked while m_hWnd is still attached. It is not deleted here; only
        // the pointer to it is dropped.
        m_pDropTarget->Revoke();
        m_pDropTarget = nullptr;
    }
    if (m_nFlags & WF_TOOLTIPS)
        CancelToolTips(FALSE);
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    // FilterToolTipMessage compares this pointer with the window now under the mouse. Left in
    // place, it could match a later CWnd created at the same address; -1 is the value for no tool.
    if (t.pLastHit == this) {
        t.pLastHit = nullptr;
        t.nLastHit = -1;
    }
    HWND hWnd = m_hWnd;
    // The procedure is read before and after Default(). If it changed, someone has already put
    // another one in place and it stays. If it is the same, the saved original goes back, so that
    // messages after Detach() no longer come through this one. A null saved procedure means there
    // is nothing to put back.
    auto proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
    Default();
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC)) == proc) {
        WNDPROC super = *GetSuperWndProcAddr();
        if (super)
            ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    }
    Detach();
    PostNcDestroy();
}

void CWnd::OnClose() {
    // The system's default for WM_CLOSE destroys the window, so an override that wants to keep it
    // open must not call this method.
    Default();
}
void CWnd::OnPaint() {
    // The default processing validates the update region. An override that neither calls this nor
    // uses BeginPaint would be sent WM_PAINT again and again.
    Default();
}
void CWnd::OnNcPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnSizing(UINT, LPRECT) {
    Default();
}
void CWnd::OnMoving(UINT, LPRECT) {
    Default();
}
void CWnd::OnEnterSizeMove() {
    Default();
}
void CWnd::OnExitSizeMove() {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}
void CWnd::OnPaletteChanged(CWnd*) {
    Default();
}
void CWnd::OnPaletteIsChanging(CWnd*) {
    Default();
}
BOOL CWnd::OnQueryNewPalette() {
    return static_cast<BOOL>(Default());
}
BOOL CWnd::OnQueryEndSession() {
    return static_cast<BOOL>(Default());
}
void CWnd::OnEndSession(BOOL) {
    Default();
}
BOOL CWnd::OnDeviceChange(UINT, DWORD_PTR) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnMButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseHover(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseLeave() {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    // The system's default passes the wheel message up to the parent, so a child that doesn't
    // scroll lets its parent do so.
    return static_cast<BOOL>(Default());
}
LRESULT CWnd::OnNcHitTest(CPoint) {
    return Default();
}
void CWnd::OnNcLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnNcLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnNcLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnNcRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnNcMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {
    Default();
}
BOOL CWnd::OnNcActivate(BOOL) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnSysChar(UINT, UINT, UINT) {
    Default();
}

// The scroll bar control gets its own message first, and the parent's default runs only if the
// control didn't take it. A null pScrollBar stands for the window's standard scroll bar, which has
// no control to ask.
void CWnd::OnHScroll(UINT, UINT, CScrollBar* pScrollBar) {
    if (pScrollBar && reinterpret_cast<CWnd*>(pScrollBar)->SendChildNotifyLastMsg())
        return;
    Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* pScrollBar) {
    if (pScrollBar && reinterpret_cast<CWnd*>(pScrollBar)->SendChildNotifyLastMsg())
        return;
    Default();
}

void CWnd::OnContextMenu(CWnd*, CPoint) {
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return static_cast<BOOL>(Default());
}
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnDropFiles(HDROP) {
    Default();
}
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}
void CWnd::OnActivateApp(BOOL, DWORD) {
    Default();
}
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) {
    return static_cast<int>(Default());
}

// Reflection lets a control choose its own colours: the brush its handler returns becomes the
// answer to the message. Without a window, or if the control doesn't take the message, the default
// brush is used.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd* pWnd, UINT) {
    LRESULT lResult = 0;
    if (pWnd && pWnd->m_hWnd && ReflectLastMsg(pWnd->m_hWnd, &lResult))
        return reinterpret_cast<HBRUSH>(lResult);
    return reinterpret_cast<HBRUSH>(Default());
}

// For a menu item hwndItem holds a menu handle, not a window, so there is no control to reflect to
// and the message goes to Default().
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    if (lpDrawItemStruct && lpDrawItemStruct->CtlType != ODT_MENU &&
        ReflectLastMsg(lpDrawItemStruct->hwndItem))
        return;
    Default();
}

void CWnd::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    // Unlike the drawing record, MEASUREITEMSTRUCT has no window handle, so the control is found
    // by its id among this window's children. If there is no such child, Default() gets the
    // message. Menus are left out because their message carries no control id.
    if (lpMeasureItemStruct && lpMeasureItemStruct->CtlType != ODT_MENU) {
        HWND hWndChild = ::GetDlgItem(m_hWnd, nIDCtl);
        if (hWndChild && ReflectLastMsg(hWndChild))
            return;
    }
    Default();
}

void CWnd::OnDeleteItem(int, LPDELETEITEMSTRUCT lpDeleteItemStruct) {
    if (lpDeleteItemStruct && ReflectLastMsg(lpDeleteItemStruct->hwndItem))
        return;
    Default();
}

int CWnd::OnCompareItem(int, LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
    LRESULT lResult = 0;
    if (lpCompareItemStruct && ReflectLastMsg(lpCompareItemStruct->hwndItem, &lResult))
        return static_cast<int>(lResult);
    return static_cast<int>(Default());
}

void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) {
    Default();
}
void CWnd::OnInitMenu(CMenu*) {
    Default();
}
void CWnd::OnMenuSelect(UINT, UINT, HMENU) {
    Default();
}
void CWnd::OnEnterIdle(UINT, CWnd*) {
    Default();
}
void CWnd::OnWindowPosChanging(WINDOWPOS*) {
    Default();
}
// The system's default sends WM_SIZE and WM_MOVE from this message; an override that doesn't call
// it stops OnSize and OnMove from being reached that way.
void CWnd::OnWindowPosChanged(WINDOWPOS*) {
    Default();
}
// The default carries out the command itself, such as moving, sizing or closing; an override that
// handles some commands has to pass on the rest.
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}

// Here message is the event, not WM_PARENTNOTIFY. lParam is the child's handle only for creation
// and destruction; for mouse button events it holds coordinates, which must not be used as a
// window handle.
void CWnd::OnParentNotify(UINT message, LPARAM lParam) {
    if ((LOWORD(message) == WM_CREATE || LOWORD(message) == WM_DESTROY) &&
        ReflectLastMsg(reinterpret_cast<HWND>(lParam)))
        return;
    Default();
}

void CWnd::OnEnable(BOOL) {
    Default();
}
UINT CWnd::OnGetDlgCode() {
    return static_cast<UINT>(Default());
}
BOOL CWnd::OnHelpInfo(HELPINFO*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnSettingChange(UINT, LPCSTR) {
    Default();
}
void CWnd::OnSysColorChange() {
    Default();
}
void CWnd::OnCancelMode() {
    Default();
}
void CWnd::OnChildActivate() {
    Default();
}
void CWnd::OnFontChange() {
    Default();
}
void CWnd::OnStyleChanged(int, LPSTYLESTRUCT) {
    Default();
}
void CWnd::OnStyleChanging(int, LPSTYLESTRUCT) {
    Default();
}

// The list box's answer must reach the sender unchanged: -2 means the key was fully handled, -1
// asks for the list box's usual action, and 0 or more names the item to act on.
int CWnd::OnVKeyToItem(UINT, CListBox* pListBox, UINT) {
    LRESULT lResult = 0;
    if (pListBox && ReflectLastMsg(reinterpret_cast<CWnd*>(pListBox)->m_hWnd, &lResult))
        return static_cast<int>(lResult);
    return static_cast<int>(Default());
}

int CWnd::OnCharToItem(UINT, CListBox* pListBox, UINT) {
    LRESULT lResult = 0;
    if (pListBox && ReflectLastMsg(reinterpret_cast<CWnd*>(pListBox)->m_hWnd, &lResult))
        return static_cast<int>(lResult);
    return static_cast<int>(Default());
}

// The handle returned here is turned into the message's result by the AfxSig_hv case of OnWndMsg.
HCURSOR CWnd::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(Default());
}
