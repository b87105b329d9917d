// CWnd: the handle map, creation, subclassing, the window procedure,
// command and notification routing, pre-translation and modal loops.

#include "platform/mfc/CWnd.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/Modal.h"
#include "platform/user/ModalDialogs.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

namespace {

// A CCmdUI that only records whether the command's handler left it enabled.
class CTestCmdUI : public CCmdUI {
public:
    // Starts TRUE, so a command with no update handler counts as enabled.
    BOOL m_bEnabled = TRUE;
    void Enable(BOOL bOn) override {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    // Left empty so that probing a command changes no menu or control, even when its handler sets
    // checks or text.
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}
};

} // namespace

// These wrap the SetWindowPos constants 0, 1, -1 and -2, which are no real windows. The
// private-style constructor stores the value without entering it in the handle map.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::CWnd() = default;

CWnd::CWnd(HWND hWndSpecial) : m_hWnd(hWndSpecial) {}

CWnd::~CWnd() {
    // The comparison is signed, so -1 and -2 fall under it along with 0 and 1; without it the
    // destructor would treat a constant as a window.
    if (!m_hWnd || reinterpret_cast<LONG_PTR>(m_hWnd) <= 1) // none, or a SetWindowPos place
        return;
    kn::mfc::HandleMap& map = kn::mfc::WindowMap();
    // Only the object the permanent map holds owns the window; a temporary one just drops its
    // handle. Derived parts are already destroyed here, so virtual calls made during DestroyWindow
    // end in CWnd's versions. A class whose own cleanup must run should destroy its window
    // earlier.
    if (map.LookupPermanent(m_hWnd) == this) {
        // An object going away with its window: the window goes too.
        DestroyWindow();
        if (m_hWnd && map.LookupPermanent(m_hWnd) == this)
            map.RemoveHandle(m_hWnd);
    }
    m_hWnd = nullptr;
}

// Handle map

CWnd* CWnd::FromHandle(HWND hWnd) {
    // May answer with a temporary object when no permanent one exists, so the pointer must not be
    // kept past DeleteTempMap.
    return static_cast<CWnd*>(kn::mfc::WindowMap().FromHandle(hWnd));
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd ? static_cast<CWnd*>(kn::mfc::WindowMap().LookupPermanent(hWnd)) : nullptr;
}

void CWnd::DeleteTempMap() {
    kn::mfc::WindowMap().DeleteTemporary();
}

BOOL CWnd::Attach(HWND hWndNew) {
    return kn::mfc::AttachHandle(kn::mfc::WindowMap(), this, m_hWnd, hWndNew);
}

HWND CWnd::Detach() {
    return kn::mfc::DetachHandle(kn::mfc::WindowMap(), this, m_hWnd);
}

// Gives the address rather than the value, because SubclassWindow writes the previous procedure
// there and UnsubclassWindow clears it.
WNDPROC* CWnd::GetSuperWndProcAddr() {
    return &m_pfnSuper;
}

void CWnd::PreSubclassWindow() {}

// The object is attached before the procedure is swapped. In the other order, messages arriving in
// between would find no object in AfxWndProc and go to DefWindowProcA, bypassing the window's
// original procedure.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (!::IsWindow(hWnd) || !Attach(hWnd))
        return FALSE;
    PreSubclassWindow();
    WNDPROC afxProc = AfxGetAfxWndProc();
    auto old =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(afxProc)));
    // A window already running AfxWndProc must not save it as its own predecessor: DefWindowProc
    // would call AfxWndProc, which would come back to DefWindowProc without end.
    if (old != afxProc)
        *GetSuperWndProcAddr() = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent)
        return FALSE;
    HWND hWndControl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return hWndControl ? SubclassWindow(hWndControl) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd)
        return nullptr;
    // The old procedure is restored while m_hWnd is still set, since Detach gives the handle up.
    // With no saved procedure the window keeps the one it has.
    WNDPROC* lplpfn = GetSuperWndProcAddr();
    if (*lplpfn)
        SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(*lplpfn));
    *lplpfn = nullptr;
    return Detach();
}

// Creation

BOOL kn::mfc::CreateHooked(CWnd* pWnd, const std::function<HWND()>& make) {
    // The hook covers just the call to make, so that the object is tied to its window while
    // creation messages are still being sent. It is removed before the result is looked at, on
    // failure as well as success.
    HookWindowCreate(pWnd);
    HWND hWnd = make();
    UnhookWindowCreate();
    if (!hWnd) {
        // Creation refused (WM_NCCREATE, WM_CREATE or WM_INITDIALOG): the
        // window is gone. An object whose WM_NCDESTROY ran was detached
        // there and may have deleted itself (a frame does), so it is not
        // touched; one the map still holds for the dead window is detached.
        if (void* handle = kn::mfc::WindowMap().PermanentHandleOf(pWnd);
            handle && !::IsWindow(static_cast<HWND>(handle)))
            pWnd->Detach();
        return FALSE;
    }
    // A live window is not enough: the call succeeds only if the object really holds that handle.
    return pWnd->m_hWnd == hWnd;
}

// Overrides may change any field of cs, and CreateEx creates the window from the changed values.
// Returning FALSE cancels the creation.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) {
        // A child window of the class library's plain class.
        AfxDeferRegisterClass(AFX_WND);
        cs.lpszClass = AFX_WND;
    }
    return TRUE;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void* pContext) {
    // The rectangle is turned into position and size: (10,20)-(110,70) gives x 10, y 20, width
    // 100, height 50. For a child window the menu argument carries the control id, hence the cast
    // of nID.
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), pContext);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top,
                    pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    // An object that already has a window is refused without PostNcDestroy, so it stays intact
    // along with its window.
    if (m_hWnd)
        return FALSE;
    CREATESTRUCT cs{};
    cs.dwExStyle = dwExStyle;
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.style = static_cast<LONG>(dwStyle);
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    if (!PreCreateWindow(cs)) {
        // No window means no WM_NCDESTROY, so the final cleanup is called by hand. A class that
        // deletes itself in PostNcDestroy is gone when FALSE comes back, and the caller must not
        // touch it.
        PostNcDestroy();
        return FALSE;
    }
    // Capturing cs by reference is fine because CreateHooked calls the function before it returns.
    return kn::mfc::CreateHooked(this, [&cs] {
        return ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                                 cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    });
}

// Grows a client rectangle to the window rectangle for the current styles. The FALSE argument
// means no room is added for a menu bar.
void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT) {
    DWORD exStyle = GetExStyle();
    ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, exStyle);
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    // Handle and ownership are read beforehand because a permanent object may delete itself in
    // PostNcDestroy during the call. The test below checks permanent first, so m_hWnd is not read
    // in that case.
    HWND hWnd = m_hWnd;
    bool permanent = kn::mfc::WindowMap().LookupPermanent(hWnd) == this;
    BOOL result = ::DestroyWindow(hWnd);
    // A window that was only attached (not subclassed) never saw its
    // WM_NCDESTROY through this object.
    if (!permanent && m_hWnd == hWnd)
        Detach();
    return result;
}

// The last call an object gets for its window, made after it has been detached; an override may
// therefore delete the object.
void CWnd::PostNcDestroy() {}

// The window procedure

WNDPROC AfxGetAfxWndProc() {
    return AfxWndProc;
}

LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    // Window procedures nest, so the outer message is saved and put back at the end. If a
    // WM_COMMAND handler sends WM_SETTEXT to another CWnd and then calls Default, Default must
    // still find WM_COMMAND here.
    MSG saved = t.lastSentMsg;
    t.lastSentMsg.hwnd = hWnd;
    t.lastSentMsg.message = nMsg;
    t.lastSentMsg.wParam = wParam;
    t.lastSentMsg.lParam = lParam;
    LRESULT lResult = 0;
    try {
        lResult = pWnd->WindowProc(nMsg, wParam, lParam);
    } catch (CException* e) {
        CWinThread* pThread = AfxGetThread();
        // The exception is deleted here after the thread has answered for it, so an override of
        // ProcessWndProcException must not delete it.
        lResult = pThread ? pThread->ProcessWndProcException(e, &t.lastSentMsg) : 0;
        e->Delete();
    }
    // A derived OnNcDestroy that did not call the base still lets the
    // object go from the window.
    if (nMsg == WM_NCDESTROY && CWnd::FromHandlePermanent(hWnd) == pWnd && pWnd->m_hWnd == hWnd) {
        // Detach comes first because PostNcDestroy may delete the object. The condition compares
        // pointers through the map before it reads pWnd, which may already be freed if the base
        // handler ran.
        pWnd->Detach();
        pWnd->PostNcDestroy();
    }
    t.lastSentMsg = saved;
    return lResult;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    // Answered before the lookup, so a window using this procedure replies even when no object is
    // attached.
    if (nMsg == WM_QUERYAFXWNDPROC)
        return 1;
    // The permanent map is used on purpose: a temporary object has no handlers of its own for the
    // window.
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    if (!pWnd)
        return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

// lResult counts only when OnWndMsg reports the message as handled; otherwise the default
// procedure supplies the answer.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult))
        lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A procedure saved by subclassing comes first. The address from GetSuperWndProcAddr matters
    // when it is a different slot, and with neither set the system default runs.
    if (m_pfnSuper)
        return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    WNDPROC* pfn = GetSuperWndProcAddr();
    if (pfn && *pfn)
        return ::CallWindowProcA(*pfn, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Passes on the message as it arrived, not the handler's possibly changed arguments. It makes
// sense only inside a handler, while lastSentMsg still describes that message.
LRESULT CWnd::Default() {
    const MSG& m = kn::mfc::Thread().lastSentMsg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// Commands and notifications

BOOL CWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // For example, wParam 0x030003E9 from an edit control splits into id 0x03E9 (1001) and code
    // 0x0300 (EN_CHANGE).
    UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    int nCode = HIWORD(wParam);
    if (!hWndCtrl) {
        // A menu item or accelerator: a command that has become disabled
        // meanwhile is not carried out.
        if (nID == 0)
            return FALSE;
        // Asks the same handlers that update the menu, using a state object that just remembers
        // the answer.
        CTestCmdUI state;
        state.m_nID = nID;
        OnCmdMsg(nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr);
        // TRUE reports the disabled command as handled, so it does not go on to default
        // processing.
        if (!state.m_bEnabled)
            return TRUE;
        // Menus send 0 and accelerators 1 in the high word; both become the same command code, so
        // one map entry serves both.
        nCode = CN_COMMAND;
    } else {
        if (kn::mfc::Thread().hLockoutNotifyWindow == m_hWnd)
            return TRUE; // UpdateData is setting the controls
        // The control's own object sees its notification first.
        if (ReflectLastMsg(hWndCtrl))
            return TRUE;
        // Tested after reflection, so a control with id 0 can still handle its own notification.
        if (nID == 0)
            return FALSE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
    HWND hWndCtrl = pNMHDR->hwndFrom;
    // The id is taken from the window itself, not from the idFrom field of the header.
    UINT nID = static_cast<UINT>(::GetDlgCtrlID(hWndCtrl));
    int nCode = static_cast<int>(pNMHDR->code);
    if (ReflectLastMsg(hWndCtrl, pResult))
        return TRUE;
    AFX_NOTIFY notify{pResult, pNMHDR};
    // Packs the code into the low word and WM_NOTIFY into the high word: NM_CLICK (-2) becomes
    // 0x004EFFFE. Map entries must be built the same way to match.
    return OnCmdMsg(nID, static_cast<int>(MAKELONG(static_cast<WORD>(nCode), WM_NOTIFY)), &notify, nullptr);
}

// The child reads the parent's message from lastSentMsg, so this works only while the parent is
// handling it. A child without a permanent object gets nothing, and the parent goes on as usual.
BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT* pResult) {
    CWnd* pWnd = FromHandlePermanent(hWndChild);
    return pWnd ? pWnd->SendChildNotifyLastMsg(pResult) : FALSE;
}

BOOL CWnd::SendChildNotifyLastMsg(LRESULT* pResult) {
    const MSG& m = kn::mfc::Thread().lastSentMsg;
    return OnChildNotify(m.message, m.wParam, m.lParam, pResult);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Offers a parent's message to the control that caused it, shifted by WM_REFLECT_BASE so that it
// cannot be confused with one sent to the control directly. The calls are qualified with CWnd::,
// so overrides of OnWndMsg and OnCmdMsg, which might route further, are not entered.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
        return CWnd::OnWndMsg(WM_REFLECT_BASE + message, wParam, lParam, pResult);
    case WM_COMMAND: {
        int nCode = HIWORD(wParam);
        if (CWnd::OnCmdMsg(0,
                           static_cast<int>(MAKELONG(static_cast<WORD>(nCode), WM_REFLECT_BASE + WM_COMMAND)),
                           nullptr, nullptr)) {
            if (pResult)
                *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    case WM_NOTIFY: {
        auto* pNMHDR = reinterpret_cast<NMHDR*>(lParam);
        // Gives the handler a place to write its result even when the caller passed none.
        LRESULT ignored = 0;
        AFX_NOTIFY notify{pResult ? pResult : &ignored, pNMHDR};
        return CWnd::OnCmdMsg(
            0, static_cast<int>(MAKELONG(static_cast<WORD>(pNMHDR->code), WM_REFLECT_BASE + WM_NOTIFY)),
            &notify, nullptr);
    }
    default:
        // The separate colour messages are folded into one WM_CTLCOLOR whose lParam tells the
        // control type: WM_CTLCOLORMSGBOX (0x0132) gives 0, WM_CTLCOLOREDIT (0x0133) gives 1,
        // WM_CTLCOLORSTATIC (0x0138) gives 6.
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            LRESULT lResult = 0;
            BOOL bResult = CWnd::OnWndMsg(WM_REFLECT_BASE + WM_CTLCOLOR, wParam,
                                          static_cast<LPARAM>(message - WM_CTLCOLORMSGBOX), &lResult);
            // The result is a brush; a null one counts as not handled, so the parent may still
            // choose the colours.
            if (!lResult)
                return FALSE;
            if (pResult)
                *pResult = lResult;
            return bResult;
        }
        return FALSE;
    }
}

// Pre-translation

BOOL CWnd::PreTranslateMessage(MSG* pMsg) {
    // Tooltips merely watch the message go by; FALSE lets it continue to other windows and to
    // dispatch.
    if (m_nFlags & (WF_TOOLTIPS | WF_TRACKINGTOOLTIPS))
        FilterToolTipMessage(pMsg);
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    for (HWND hWnd = pMsg->hwnd; hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        if (pWnd && pWnd->PreTranslateMessage(pMsg))
            return TRUE;
        // Checked after the offer, so the stop window itself still sees the message. With a null
        // hWndStop the walk goes on until GetParent finds nothing more.
        if (hWnd == hWndStop)
            break;
    }
    return FALSE;
}

BOOL CWnd::PreTranslateInput(LPMSG lpMsg) {
    // IsDialogMessage is limited to keyboard and mouse input; other messages pass through
    // untouched.
    if ((lpMsg->message < WM_KEYFIRST || lpMsg->message > WM_KEYLAST) &&
        (lpMsg->message < WM_MOUSEFIRST || lpMsg->message > WM_MOUSELAST))
        return FALSE;
    return ::IsDialogMessageA(m_hWnd, lpMsg);
}

// Descendants

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
    SendMessageToDescendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm);
}

void CWnd::SendMessageToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                    BOOL bOnlyPerm) {
    for (HWND child : kn::mfc::ChildWindows(hWnd)) {
        // A handler run for an earlier child may have destroyed this one.
        if (!::IsWindow(child))
            continue;
        // With bOnlyPerm the object is called directly, not through the window's procedure.
        // Children without an object are skipped but still searched below, so an object nested
        // inside a plain window is reached.
        if (bOnlyPerm) {
            if (CWnd* pWnd = FromHandlePermanent(child))
                AfxCallWndProc(pWnd, child, message, wParam, lParam);
        } else {
            ::SendMessageA(child, message, wParam, lParam);
        }
        if (bDeep && ::GetTopWindow(child))
            SendMessageToDescendants(child, message, wParam, lParam, bDeep, bOnlyPerm);
    }
}

// Modal loops

BOOL CWnd::ContinueModal() {
    // More than a query: it also ends the loop itself when the dialog was ended elsewhere or its
    // window has vanished, the latter with result -1.
    if (!(m_nFlags & WF_CONTINUEMODAL))
        return FALSE;
    // A dialog ended by the window layer's EndDialog (its own default
    // handling, or a test driving it) ends the loop too.
    INT_PTR result = 0;
    if (kn::DialogWasEnded(m_hWnd, &result)) {
        EndModalLoop(static_cast<int>(result));
        return FALSE;
    }
    if (!::IsWindow(m_hWnd)) {
        EndModalLoop(-1);
        return FALSE;
    }
    return TRUE;
}

void CWnd::EndModalLoop(int nResult) {
    m_nModalResult = nResult;
    if (m_nFlags & WF_CONTINUEMODAL) {
        // Clearing the flag alone would not wake a loop blocked waiting for input, so an empty
        // message is posted. A second call may replace the result but posts nothing more.
        m_nFlags &= ~WF_CONTINUEMODAL;
        ::PostMessageA(m_hWnd, WM_NULL, 0, 0);
    }
}

void CWnd::BeginModalState() {
    ::EnableWindow(m_hWnd, FALSE);
}

void CWnd::EndModalState() {
    ::EnableWindow(m_hWnd, TRUE);
}

// Returns the value given to EndModalLoop, or -1 if WM_QUIT arrived or the window disappeared.
// Members are still read after the loop, so the object must outlive its window and must not delete
// itself while this runs.
int CWnd::RunModalLoop(DWORD dwFlags) {
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    // Delayed showing applies only to a window that is still hidden.
    BOOL bShowIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    HWND hWndParent = ::GetParent(m_hWnd);
    if (!hWndParent)
        hWndParent = ::GetWindow(m_hWnd, GW_OWNER);
    m_nFlags |= (WF_MODALLOOP | WF_CONTINUEMODAL);
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::Dialog;
    loop.window = m_hWnd;
    loop.owner = hWndParent;
    kn::BeginModalLoop(loop);
    CWinThread* pThread = AfxGetThread();
    MSG msg{};
    for (;;) {
        if (!ContinueModal())
            break;
        // Idle: show the window, tell the owner, kick the window's idle work.
        while (bIdle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (bShowIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            // The owner hears WM_ENTERIDLE at the first step of each idle period, not at every
            // step.
            if (!(dwFlags & MLF_NOIDLEMSG) && hWndParent && lIdleCount == 0)
                ::SendMessageA(hWndParent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
            // Idle steps go on as long as the window answers WM_KICKIDLE with nonzero; lIdleCount
            // tells it how many came before.
            if ((dwFlags & MLF_NOKICKIDLE) ||
                !::SendMessageA(m_hWnd, WM_KICKIDLE, MSGF_DIALOGBOX, lIdleCount++))
                bIdle = FALSE;
            if (!ContinueModal())
                goto ExitModal;
        }
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // Nothing to do: the test driver's script runs here; without
            // one the loop waits for input.
            if (kn::ModalLoopIdle(loop))
                continue;
            if (!ContinueModal())
                break;
            ::WaitMessage();
            continue;
        }
        do {
            // FALSE means WM_QUIT was taken from the queue. It is posted again so that the loop
            // outside this one also ends.
            if (!(pThread ? pThread->PumpMessage() : AfxInternalPumpMessage())) {
                ::PostQuitMessage(0);
                m_nModalResult = -1;
                goto ExitModal;
            }
            // Covers a queue that never runs empty: the window is shown on these messages without
            // waiting for idle time. msg still holds the message peeked before the pump, which
            // took it into m_msgCur.
            if (bShowIdle && (msg.message == WM_SYSTIMER || msg.message == WM_SYSKEYDOWN)) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            if (!ContinueModal())
                goto ExitModal;
            if (pThread ? pThread->IsIdleMessage(&pThread->m_msgCur) : TRUE) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
ExitModal:
    // Every way out passes here, so the flags are cleared and BeginModalLoop always gets its
    // matching end.
    m_nFlags &= ~(WF_MODALLOOP | WF_CONTINUEMODAL);
    loop.ended = true;
    kn::EndModalLoop(loop, m_nModalResult);
    return m_nModalResult;
}

// Dialog controls as commands

void CWnd::UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler) {
    CCmdUI state;
    for (HWND hWndChild : kn::mfc::ChildWindows(m_hWnd)) {
        if (!::IsWindow(hWndChild))
            continue;
        // A temporary object stands for controls without one.
        CWnd* pControl = FromHandle(hWndChild);
        state.m_pOther = pControl;
        state.m_nID = static_cast<UINT>(::GetDlgCtrlID(hWndChild));
        // Skips controls that cannot be told apart by id: 0, and the usual static id -1, whose low
        // word is 0xFFFF.
        if (state.m_nID == 0 || LOWORD(state.m_nID) == 0xFFFF)
            continue;
        // The control's own object may handle its update.
        if (CWnd* pPermanent = FromHandlePermanent(hWndChild);
            pPermanent &&
            pPermanent->OnCmdMsg(state.m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), &state, nullptr))
            continue;
        // A copy for each control, so an exemption below does not carry over to the next one.
        BOOL bDisableTemp = bDisableIfNoHndler;
        if (bDisableTemp) {
            // Only buttons are greyed for lack of a handler; edit fields and lists stay usable.
            if (!(::SendMessageA(hWndChild, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)) {
                bDisableTemp = FALSE;
            } else {
                // The low four bits hold the button type: style 0x50010003 gives 3,
                // BS_AUTOCHECKBOX. Automatic buttons keep their own state and a group box is just
                // a frame, so they need no command handler and are left enabled.
                UINT nStyle = static_cast<UINT>(::GetWindowLongA(hWndChild, GWL_STYLE) & 0x0F);
                if (nStyle == BS_AUTOCHECKBOX || nStyle == BS_AUTO3STATE || nStyle == BS_GROUPBOX ||
                    nStyle == BS_AUTORADIOBUTTON)
                    bDisableTemp = FALSE;
            }
        }
        state.DoUpdate(pTarget, bDisableTemp);
    }
}
