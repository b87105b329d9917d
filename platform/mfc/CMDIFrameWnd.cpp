/*
 * Runs a multiple-document window: a frame that holds an MDIClient window, and child frames made
 * inside that client. The client keeps the list of children and knows the active one, so
 * operations such as tiling or maximising are messages sent to it. MDIGetActive asks it for the
 * active child, and commands, keys, titles and help are steered by the answer. When activation
 * moves, the client sends WM_MDIACTIVATE to the children involved, and they swap the frame's menu
 * and refresh its title. The client must exist before a child can be made.
 */
#include "platform/mfc/CMDIFrameWnd.h"

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

namespace kn::mfc {
// Offers a command to a child frame on behalf of OnCmdMsg; a TRUE result ends the routing there.
BOOL RouteThroughChild(CFrameWnd* pChild, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
} // namespace kn::mfc

// ON_COMMAND_EX hands the command id to its handler and takes FALSE as not handled, which lets
// OnMDIWindowCmd serve four commands.
BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_SIZE()
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_COMMAND_EX(ID_WINDOW_ARRANGE, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_CASCADE, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_HORZ, OnMDIWindowCmd)
ON_COMMAND_EX(ID_WINDOW_TILE_VERT, OnMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;

// Looks one level deep for an item whose id lies between ID_WINDOW_NEW and ID_WINDOW_SPLIT. A null
// bar or a bar without such a popup gives null, which callers pass on as "no window menu".
HMENU CMDIFrameWnd::GetWindowMenuPopup(HMENU hMenuBar) {
    if (!hMenuBar)
        return nullptr;
    // The popup that holds one of the window commands.
    int n = ::GetMenuItemCount(hMenuBar);
    // Goes from right to left, so if several popups qualify the rightmost wins.
    for (int i = n - 1; i >= 0; --i) {
        HMENU popup = ::GetSubMenu(hMenuBar, i);
        // A bar item that is a plain command has no popup.
        if (!popup)
            continue;
        int items = ::GetMenuItemCount(popup);
        for (int k = 0; k < items; ++k) {
            // A separator gives 0 and an item that opens a submenu gives 0xFFFFFFFF, so both fall
            // outside the range.
            UINT id = ::GetMenuItemID(popup, k);
            if (id >= ID_WINDOW_NEW && id <= ID_WINDOW_SPLIT)
                return popup;
        }
    }
    return nullptr;
}

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
    if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext))
        return FALSE;
    // Read while the bar still carries the frame's own menu. Once a child has put its menu there,
    // this handle is the way back.
    m_hMenuDefault = ::GetMenu(m_hWnd);
    return TRUE;
}

// Finds the window menu before the client is made, because the client takes it in its creation
// data. A frame without a menu still gets a client, only with no window list.
BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext*) {
    CMenu* pMenu = nullptr;
    if (HMENU popup = GetWindowMenuPopup(::GetMenu(m_hWnd)))
        pMenu = CMenu::FromHandle(popup);
    return CreateClient(lpcs, pMenu);
}

BOOL CMDIFrameWnd::CreateClient(LPCREATESTRUCT lpcs, CMenu* pWindowMenu) {
    CLIENTCREATESTRUCT ccs{};
    ccs.hWindowMenu = pWindowMenu ? pWindowMenu->GetSafeHmenu() : nullptr;
    // The client numbers its children upwards from this id, and OnCommand relies on the same
    // constant to recognise them.
    ccs.idFirstChild = AFX_IDM_FIRST_MDICHILD;
    m_hMenuWindow = ccs.hWindowMenu;
    DWORD dwStyle = WS_VISIBLE | WS_CHILD | WS_BORDER | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL | MDIS_ALLCHILDSTYLES;
    (void)lpcs;
    // Created with no size, since RecalcLayout places it. The pane id is what lets the frame's
    // layout treat it as the main pane.
    m_hWndMDIClient = ::CreateWindowExA(WS_EX_CLIENTEDGE, "MDIClient", nullptr, dwStyle & ~MDIS_ALLCHILDSTYLES, 0, 0,
                                        0, 0, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(AFX_IDW_PANE_FIRST)),
                                        AfxGetInstanceHandle(), &ccs);
    if (!m_hWndMDIClient)
        return FALSE;
    ::BringWindowToTop(m_hWndMDIClient);
    return TRUE;
}

// DefFrameProc replaces the plain default procedure because it carries out the MDI behaviour, such
// as picking a child from the window list. Messages that arrive during the frame's own creation
// pass a null client.
LRESULT CMDIFrameWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefFrameProcA(m_hWnd, m_hWndMDIClient, message, wParam, lParam);
}

// WM_SIZE is not handed on: DefFrameProc would stretch the client over the whole client area,
// toolbars and status bar included.
void CMDIFrameWnd::OnSize(UINT nType, int, int) {
    // The client is laid out as the frame's pane, not by DefFrameProc.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

void CMDIFrameWnd::RecalcLayout(BOOL bNotify) {
    CFrameWnd::RecalcLayout(bNotify);
}

// Returns null before the client exists, and then leaves *pbMaximized untouched, so callers should
// set it beforehand as ActivateFrame does.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const {
    if (!m_hWndMDIClient)
        return nullptr;
    HWND hWnd = reinterpret_cast<HWND>(
        ::SendMessageA(m_hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(pbMaximized)));
    // Only a window that already has a lasting C++ object counts; the kind check then makes the
    // downcast valid.
    CWnd* pWnd = CWnd::FromHandlePermanent(hWnd);
    return pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CMDIChildWnd)) ? static_cast<CMDIChildWnd*>(pWnd) : nullptr;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate) {
    if (pWndActivate)
        ::SendMessageA(m_hWndMDIClient, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(pWndActivate->m_hWnd), 0);
}
void CMDIFrameWnd::MDIIconArrange() {
    ::SendMessageA(m_hWndMDIClient, WM_MDIICONARRANGE, 0, 0);
}
void CMDIFrameWnd::MDIMaximize(CWnd* pWnd) {
    if (pWnd)
        ::SendMessageA(m_hWndMDIClient, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(pWnd->m_hWnd), 0);
}
// A zero wParam starts from the active child. The lParam picks the direction: 0 here for the next
// child, 1 in MDIPrev for the previous one.
void CMDIFrameWnd::MDINext() {
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 0);
}
void CMDIFrameWnd::MDIPrev() {
    ::SendMessageA(m_hWndMDIClient, WM_MDINEXT, 0, 1);
}
void CMDIFrameWnd::MDIRestore(CWnd* pWnd) {
    if (pWnd)
        ::SendMessageA(m_hWndMDIClient, WM_MDIRESTORE, reinterpret_cast<WPARAM>(pWnd->m_hWnd), 0);
}
// Unwraps both menus, letting null through, and wraps the frame menu that was replaced. That
// wrapper may be a temporary one, so it should not be stored.
CMenu* CMDIFrameWnd::MDISetMenu(CMenu* pFrameMenu, CMenu* pWindowMenu) {
    HMENU old = MDISetMenu(pFrameMenu ? pFrameMenu->GetSafeHmenu() : nullptr,
                           pWindowMenu ? pWindowMenu->GetSafeHmenu() : nullptr);
    return old ? CMenu::FromHandle(old) : nullptr;
}
// The client swaps the frame's menu and moves its list of children to hWindowMenu. A null handle
// leaves the corresponding menu as it is.
HMENU CMDIFrameWnd::MDISetMenu(HMENU hFrameMenu, HMENU hWindowMenu) {
    return reinterpret_cast<HMENU>(::SendMessageA(m_hWndMDIClient, WM_MDISETMENU, reinterpret_cast<WPARAM>(hFrameMenu),
                                                  reinterpret_cast<LPARAM>(hWindowMenu)));
}
// Zero is the value of MDITILE_VERTICAL, so this tiles the same way as MDITile(MDITILE_VERTICAL).
void CMDIFrameWnd::MDITile() {
    ::SendMessageA(m_hWndMDIClient, WM_MDITILE, 0, 0);
}
void CMDIFrameWnd::MDITile(int nType) {
    ::SendMessageA(m_hWndMDIClient, WM_MDITILE, static_cast<WPARAM>(nType), 0);
}
void CMDIFrameWnd::MDICascade() {
    ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, 0, 0);
}
void CMDIFrameWnd::MDICascade(int nType) {
    ::SendMessageA(m_hWndMDIClient, WM_MDICASCADE, static_cast<WPARAM>(nType), 0);
}

// Falls back to the frame itself, so the result is never null.
CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* pActive = MDIGetActive();
    return pActive ? static_cast<CFrameWnd*>(pActive) : this;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The active child (its view, document and template) first.
    if (CMDIChildWnd* pActive = MDIGetActive();
        pActive && kn::mfc::RouteThroughChild(pActive, nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // Reached when there is no active child or when the child did not handle the command.
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

BOOL CMDIFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The window list and the maximised child's bar buttons belong to the
    // MDI client (DefFrameProc).
    UINT nID = LOWORD(wParam);
    // A zero lParam means a menu or accelerator rather than a control. System commands start at
    // 0xF000 and the child list at 65280 (0xFF00), so choosing the second child sends 65281 and
    // comes in here.
    if (!lParam && ((nID >= AFX_IDM_FIRST_MDICHILD) || nID >= 0xF000)) {
        if (m_bHelpMode && nID < 0xF000) {
            AfxGetApp()->WinHelp(HID_BASE_COMMAND + nID);
            m_bHelpMode = FALSE;
            return TRUE;
        }
        // The result is dropped and TRUE returned, so the ordinary command routing does not see
        // these ids.
        DefWindowProc(WM_COMMAND, wParam, lParam);
        return TRUE;
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    // Without this style the caption belongs to the application and is left alone.
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    // The active document's title, unless its window is maximised: the
    // MDI client then shows the child's caption in brackets itself.
    CMDIChildWnd* pActiveChild = MDIGetActive();
    // May be null even with an active child; the condition below then asks the child for its
    // document.
    CDocument* pDocument = GetActiveDocument();
    if (bAddToTitle && pActiveChild && !(pActiveChild->GetStyle() & WS_MAXIMIZE) &&
        (pDocument || (pDocument = pActiveChild->GetActiveDocument()) != nullptr)) {
        CString doc = pDocument->GetTitle();
        // Only a positive number is shown: window 2 of "Sample1" gives "Sample1:2", while 0 or
        // less adds nothing.
        int n = pActiveChild->m_nWindow;
        if (n > 0) {
            CString num;
            num.Format(":%d", n);
            doc += num;
        }
        // The text already carries the child's number, so the frame's own is put out of use during
        // the call and restored after it.
        int saved = m_nWindow;
        m_nWindow = -1;
        UpdateFrameTitleForDocument(doc);
        m_nWindow = saved;
    } else {
        UpdateFrameTitleForDocument(nullptr);
    }
}

// An active child decides which menu is shown. Without one, the given menu or else the frame's
// default goes up, together with its own window popup.
void CMDIFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
    CMDIChildWnd* pActive = MDIGetActive();
    if (pActive) {
        pActive->OnUpdateFrameMenu(TRUE, pActive, hMenuAlt);
        return;
    }
    if (!hMenuAlt)
        hMenuAlt = m_hMenuDefault;
    MDISetMenu(hMenuAlt, GetWindowMenuPopup(hMenuAlt));
}

BOOL CMDIFrameWnd::PreTranslateMessage(MSG* pMsg) {
    // The active child's accelerators (its template's) first.
    CMDIChildWnd* pActive = MDIGetActive();
    // Passed over when the message is addressed to the child itself, which has its own turn in the
    // normal walk from the target window up to its parents.
    if (pActive && pActive != CWnd::FromHandlePermanent(pMsg->hwnd) && pActive->PreTranslateMessage(pMsg))
        return TRUE;
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        // Tried after the child's table, so on a shared key the child wins.
        if (m_hAccelTable && ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, pMsg))
            return TRUE;
        // Handles the built-in MDI keys such as Ctrl+F4 and Ctrl+F6. It comes last, so an
        // application accelerator on the same key takes precedence.
        if ((pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) &&
            ::TranslateMDISysAccel(m_hWndMDIClient, pMsg))
            return TRUE;
    }
    // Goes past CFrameWnd to CWnd, because the frame's accelerator table has already been tried
    // above.
    return CWnd::PreTranslateMessage(pMsg);
}

// Opens another window on the active child's document by asking the document's template for a new
// frame, with the active child as the model.
void CMDIFrameWnd::OnWindowNew() {
    CMDIChildWnd* pActive = MDIGetActive();
    CDocument* pDocument = pActive ? pActive->GetActiveDocument() : nullptr;
    CDocTemplate* pTemplate = pDocument ? pDocument->GetDocTemplate() : nullptr;
    // Also covers no active child and a child without a document, as each lookup above passes null
    // along.
    if (!pTemplate)
        return;
    CFrameWnd* pFrame = pTemplate->CreateNewFrame(pDocument, pActive);
    if (!pFrame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return;
    }
    // Must follow creation: the new frame is made hidden, and this step gives its views their
    // first update and shows it.
    pTemplate->InitialUpdateFrame(pFrame, pDocument);
}

BOOL CMDIFrameWnd::OnMDIWindowCmd(UINT nID) {
    switch (nID) {
    case ID_WINDOW_ARRANGE:
        MDIIconArrange();
        break;
    case ID_WINDOW_CASCADE:
        MDICascade();
        break;
    case ID_WINDOW_TILE_HORZ:
        MDITile(MDITILE_HORIZONTAL);
        break;
    case ID_WINDOW_TILE_VERT:
        MDITile(MDITILE_VERTICAL);
        break;
    default:
        // Leaves an unexpected id unhandled, so routing can go on.
        return FALSE;
    }
    return TRUE;
}

// One test greys all five window commands when there is no child to act on.
void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI) {
    pCmdUI->Enable(MDIGetActive() != nullptr);
}

LRESULT CMDIFrameWnd::OnCommandHelp(WPARAM wParam, LPARAM lParam) {
    // With no help context given and no menu item being tracked, the active child is the best
    // source of a topic. Otherwise the frame answers.
    if (lParam == 0 && m_nIDTracking == 0)
        if (CMDIChildWnd* pActive = MDIGetActive())
            return pActive->SendMessage(WM_COMMANDHELP, wParam, 0);
    return CFrameWnd::OnCommandHelp(wParam, lParam);
}

// Children

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_MOUSEACTIVATE()
ON_WM_SIZE()
ON_WM_WINDOWPOSCHANGING()
ON_WM_NCACTIVATE()
ON_WM_DESTROY()
ON_MESSAGE(WM_MDIACTIVATE, OnMDIActivateMessage)
END_MESSAGE_MAP()

CMDIChildWnd::CMDIChildWnd() = default;

// A child frame lives inside the client, so WS_CHILD is forced whatever style was asked for.
BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= WS_CHILD;
    return CFrameWnd::PreCreateWindow(cs);
}

// Finds the MDI frame from the parent or, failing that, from the application's main window, then
// has its client make the window. The menu name is ignored, because a child's menu appears in the
// frame's bar.
BOOL CMDIChildWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CWnd* pParentWnd, LPCSTR, DWORD, CCreateContext* pContext) {
    CMDIFrameWnd* pFrame = nullptr;
    if (pParentWnd && pParentWnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        pFrame = static_cast<CMDIFrameWnd*>(pParentWnd);
    else if (CWnd* pMain = AfxGetMainWnd(); pMain && pMain->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        pFrame = static_cast<CMDIFrameWnd*>(pMain);
    if (!pFrame || !pFrame->m_hWndMDIClient) {
        // No window exists to send the final destroy message, so the cleanup it would trigger is
        // run by hand. A frame object normally deletes itself there, so the caller must not use it
        // after this failure.
        PostNcDestroy();
        return FALSE;
    }
    CREATESTRUCT cs{};
    cs.style = static_cast<LONG>(dwStyle & ~WS_MAXIMIZE);
    cs.lpszClass = lpszClassName;
    cs.lpszName = lpszWindowName;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = CreationSize(rect).cx;
    cs.cy = CreationSize(rect).cy;
    cs.hwndParent = pFrame->m_hWndMDIClient;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = pContext;
    // Runs before the values are copied below, so changes made by an override to class, style or
    // size reach the client.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    // Made hidden, shown by ActivateFrame (maximised when the active child is).
    MDICREATESTRUCTA mcs{};
    mcs.szClass = cs.lpszClass;
    mcs.szTitle = cs.lpszName;
    mcs.hOwner = cs.hInstance;
    mcs.x = cs.x;
    mcs.y = cs.y;
    mcs.cx = cs.cx;
    mcs.cy = cs.cy;
    // Stripped once more, since PreCreateWindow may have set these bits.
    mcs.style = static_cast<DWORD>(cs.style) & ~(WS_MAXIMIZE | WS_VISIBLE);
    // Carries the creation context through the client to OnCreate, which reads it back from this
    // field.
    mcs.lParam = reinterpret_cast<LPARAM>(pContext);
    HWND hClient = pFrame->m_hWndMDIClient;
    // The client makes the window while SendMessage runs, so the object has to be tied to the new
    // handle inside the call for OnCreate to reach it. SendMessage returns only afterwards, which
    // keeps the local record valid throughout.
    BOOL ok = kn::mfc::CreateHooked(this, [&] {
        return reinterpret_cast<HWND>(::SendMessageA(hClient, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    });
    if (!ok)
        return FALSE;
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
    m_nIDHelp = nIDResource;
    CString full;
    if (full.LoadString(nIDResource)) {
        std::string s = static_cast<LPCSTR>(full);
        // Keeps the text before the first line break: "Sample\nSample Document" gives "Sample".
        // With no break, find returns npos and the whole string is taken.
        m_strTitle = s.substr(0, s.find('\n')).c_str();
    }
    // The template's menu and accelerators, shown while the child is active.
    if (pContext && pContext->m_pNewDocTemplate &&
        pContext->m_pNewDocTemplate->IsKindOf(RUNTIME_CLASS(CMultiDocTemplate))) {
        auto* pTemplate = static_cast<CMultiDocTemplate*>(pContext->m_pNewDocTemplate);
        SetHandles(pTemplate->m_hMenuShared, pTemplate->m_hAccelTable);
    }
    LPCSTR lpszClass = GetIconWndClass(dwDefaultStyle, nIDResource);
    // A separate copy, because Create assigns m_strTitle from the pointer it is given.
    CString title = m_strTitle;
    // A document window of the template's style, always a child.
    if (!Create(lpszClass, title, dwDefaultStyle | WS_CHILD, rectDefault, pParentWnd, nullptr, 0, pContext))
        return FALSE;
    return TRUE;
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT lpcs) {
    // The MDI client passes the creation record it was given.
    auto* pMCS = static_cast<MDICREATESTRUCTA*>(lpcs->lpCreateParams);
    // Null when the child was created without a context, and it is passed on as such.
    auto* pContext = pMCS ? reinterpret_cast<CCreateContext*>(pMCS->lParam) : nullptr;
    return OnCreateHelper(lpcs, pContext);
}

// DefMDIChildProc is needed for maximising, activation and the system menu of a child to work with
// the client.
LRESULT CMDIChildWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefMDIChildProcA(m_hWnd, message, wParam, lParam);
}

// Climbs two levels: the child's parent is the client, and the client's parent is the frame. Gives
// null if either step fails or the top window is not an MDI frame.
CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const {
    HWND hClient = ::GetParent(m_hWnd);
    CWnd* pFrame = hClient ? CWnd::FromHandlePermanent(::GetParent(hClient)) : nullptr;
    return pFrame && pFrame->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)) ? static_cast<CMDIFrameWnd*>(pFrame) : nullptr;
}

CWnd* CMDIChildWnd::GetMessageBar() {
    if (CWnd* pBar = CFrameWnd::GetMessageBar())
        return pBar;
    CMDIFrameWnd* pFrame = GetMDIFrame();
    return pFrame ? pFrame->GetMessageBar() : nullptr;
}

void CMDIChildWnd::MDIDestroy() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIDESTROY, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIActivate() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIMaximize() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}
void CMDIChildWnd::MDIRestore() {
    ::SendMessageA(::GetParent(m_hWnd), WM_MDIRESTORE, reinterpret_cast<WPARAM>(m_hWnd), 0);
}

// Only stores the handles; a menu already on the frame stays until the next OnUpdateFrameMenu.
void CMDIChildWnd::SetHandles(HMENU hMenu, HACCEL hAccel) {
    m_hMenuShared = hMenu;
    m_hAccelTable = hAccel;
}

HACCEL CMDIChildWnd::GetDefaultAccelerator() {
    return m_hAccelTable;
}

BOOL CMDIChildWnd::DestroyWindow() {
    if (!m_hWnd)
        return FALSE;
    // Through the client, so that the next child becomes active.
    MDIDestroy();
    // Touches no member, as destroying a frame window can delete this object.
    return TRUE;
}

void CMDIChildWnd::OnDestroy() {
    CFrameWnd::OnDestroy();
}

// Shows and activates the child. With -1 it works out the state itself: maximised if the active
// child or this one is, minimised if this one is, otherwise normal.
void CMDIChildWnd::ActivateFrame(int nCmdShow) {
    // Taken before anything is shown, so the end of the method can tell a first showing from a
    // later activation.
    BOOL bVisibleThen = IsWindowVisible();
    CMDIFrameWnd* pFrame = GetMDIFrame();
    if (nCmdShow == -1) {
        // Like the active child: maximised when it is.
        BOOL bMaximized = FALSE;
        if (pFrame)
            pFrame->MDIGetActive(&bMaximized);
        DWORD dwStyle = GetStyle();
        if (bMaximized || (dwStyle & WS_MAXIMIZE))
            nCmdShow = SW_SHOWMAXIMIZED;
        else if (dwStyle & WS_MINIMIZE)
            nCmdShow = SW_SHOWMINIMIZED;
    }
    if (nCmdShow == SW_SHOWMAXIMIZED || nCmdShow == SW_MAXIMIZE) {
        ShowWindow(SW_SHOW);
        MDIActivate();
        MDIMaximize();
    } else {
        // Still -1 means neither maximised nor minimised. A hidden child becomes SW_SHOWNORMAL,
        // while one already on screen in its normal state stays at -1 and is only activated.
        if (nCmdShow == -1)
            nCmdShow = IsWindowVisible() ? (IsIconic() ? SW_RESTORE : -1) : SW_SHOWNORMAL;
        if (nCmdShow != -1)
            ShowWindow(nCmdShow);
        MDIActivate();
    }
    // Has the client rebuild its window list, now that the child may have just become visible.
    if (pFrame && pFrame->m_hWndMDIClient)
        ::SendMessageA(pFrame->m_hWndMDIClient, WM_MDIREFRESHMENU, 0, 0);
    if (!bVisibleThen && pFrame)
        pFrame->OnUpdateFrameTitle(TRUE);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    // The frame's caption first, then the child's own: "Sample1" or "Sample1:2".
    if (CMDIFrameWnd* pFrame = GetMDIFrame())
        pFrame->OnUpdateFrameTitle(bAddToTitle);
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CDocument* pDocument = GetActiveDocument();
    if (bAddToTitle && pDocument) {
        CString text = pDocument->GetTitle();
        if (m_nWindow > 0) {
            CString n;
            n.Format(":%d", m_nWindow);
            text += n;
        }
        char current[512] = {0};
        ::GetWindowTextA(m_hWnd, current, sizeof current);
        // Setting the caption repaints it, so an unchanged text is left alone. A title over 511
        // characters is read back cut short, compares as different and is simply set again.
        if (text != current)
            SetWindowText(text);
    }
}

// An activated child puts up the given menu, else its template's, else the frame's default. A
// deactivated child acts only when no other takes over; otherwise the next child sets its own
// menu.
void CMDIChildWnd::OnUpdateFrameMenu(BOOL bActivate, CWnd* pActivateWnd, HMENU hMenuAlt) {
    CMDIFrameWnd* pFrame = GetMDIFrame();
    if (!pFrame)
        return;
    if (!hMenuAlt && bActivate)
        hMenuAlt = m_hMenuShared;
    if (bActivate && hMenuAlt) {
        // The template's menu while this child is active.
        pFrame->MDISetMenu(hMenuAlt, pFrame->GetWindowMenuPopup(hMenuAlt));
    } else if (!bActivate && !pActivateWnd) {
        // The last child went: the frame's own menu comes back.
        pFrame->MDISetMenu(pFrame->m_hMenuDefault, pFrame->GetWindowMenuPopup(pFrame->m_hMenuDefault));
    } else if (bActivate) {
        pFrame->MDISetMenu(pFrame->m_hMenuDefault, pFrame->GetWindowMenuPopup(pFrame->m_hMenuDefault));
    }
    // Swapping the menu through the client does not repaint the bar, so it is drawn here.
    pFrame->DrawMenuBar();
}

// The client sends this to the child losing activation and to the one gaining it, with the same
// handles: wParam loses, lParam gains. Comparing lParam with the own handle tells which side this
// is.
LRESULT CMDIChildWnd::OnMDIActivateMessage(WPARAM wParam, LPARAM lParam) {
    CWnd* pDeactivate = CWnd::FromHandle(reinterpret_cast<HWND>(wParam));
    CWnd* pActivate = CWnd::FromHandle(reinterpret_cast<HWND>(lParam));
    OnMDIActivate(reinterpret_cast<HWND>(lParam) == m_hWnd, pActivate, pDeactivate);
    return 0;
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd*) {
    CMDIFrameWnd* pFrame = GetMDIFrame();
    // The menus and the title follow the active child.
    if (bActivate || !pActivateWnd)
        OnUpdateFrameMenu(bActivate, pActivateWnd, nullptr);
    if (pFrame)
        pFrame->DelayUpdateFrameTitle();
    // The same view is passed twice to say that the window changed state, not that one view in it
    // gave way to another.
    CView* pView = GetActiveView();
    if (pView) {
        if (bActivate)
            pView->OnActivateView(TRUE, pView, pView);
        else
            pView->OnActivateView(FALSE, pView, pView);
    }
    if (bActivate && pFrame)
        pFrame->OnUpdateFrameTitle(TRUE);
}

// The base class picks the result, which is returned unchanged. The test against the active child
// avoids a needless activation round on every click.
int CMDIChildWnd::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
    int nResult = CFrameWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
    // A click anywhere in the child makes it the active child.
    CMDIFrameWnd* pFrame = GetMDIFrame();
    if (pFrame && pFrame->MDIGetActive() != this)
        MDIActivate();
    return nResult;
}

void CMDIChildWnd::OnSize(UINT nType, int cx, int cy) {
    CFrameWnd::OnSize(nType, cx, cy);
    // Maximised or restored: the frame's caption changes form.
    if (CMDIFrameWnd* pFrame = GetMDIFrame())
        pFrame->DelayUpdateFrameTitle();
}

void CMDIChildWnd::OnWindowPosChanging(WINDOWPOS* lpWndPos) {
    CFrameWnd::OnWindowPosChanging(lpWndPos);
}

// Calls the MDI default procedure directly, past CFrameWnd's handler, so the caption follows the
// client's idea of the active child.
BOOL CMDIChildWnd::OnNcActivate(BOOL bActive) {
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, bActive, 0));
}

BOOL CMDIChildWnd::PreTranslateMessage(MSG* pMsg) {
    // The template's accelerators, in the context of the MDI frame (which
    // has the menu).
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        HACCEL hAccel = GetDefaultAccelerator();
        CMDIFrameWnd* pFrame = GetMDIFrame();
        // With the frame as target, the resulting WM_COMMAND goes to the frame, whose OnCmdMsg
        // offers it to the active child first.
        if (hAccel && pFrame && ::TranslateAcceleratorA(pFrame->m_hWnd, hAccel, pMsg))
            return TRUE;
    }
    // Skips CFrameWnd's version, which would try the same accelerators again with the child as
    // target.
    return CWnd::PreTranslateMessage(pMsg);
}
