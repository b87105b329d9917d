// Frame windows: creation from resources, views, layout, command routing
// and update, prompts, titles, modal states and closing.

#include "platform/mfc/CFrameWnd.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CMiniFrameWnd.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/Drops.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_SETFOCUS()
ON_WM_ACTIVATE()
ON_WM_NCACTIVATE()
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
ON_WM_ENTERIDLE()
ON_WM_DROPFILES()
ON_WM_QUERYENDSESSION()
ON_WM_SYSCOMMAND()
ON_MESSAGE(WM_ENDSESSION, OnEndSession)
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_POPMESSAGESTRING, OnPopMessageString)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
ON_MESSAGE(WM_FLOATSTATUS, OnFloatStatus)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTA, 0, 0xFFFF, OnToolTipText)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
ON_UPDATE_COMMAND_UI(ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_STATUS_BAR, OnBarCheckCommand)
ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_TOOLBAR, OnBarCheckCommand)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_UPDATE_COMMAND_UI(ID_CONTEXT_HELP, OnUpdateContextHelp)
END_MESSAGE_MAP()

const CRect CFrameWnd::rectDefault(CW_USEDEFAULT, CW_USEDEFAULT, 0, 0);

namespace {

// The list is kept per thread, so Frames shows the calling thread's frames. A frame has to be
// destroyed on the thread that made it, or its entry stays in the other list.
std::vector<CFrameWnd*>& FrameList() {
    static thread_local std::vector<CFrameWnd*> frames;
    return frames;
}

// The first descendant with the id, direct children first.
CWnd* DescendantWindow(HWND hWnd, UINT nID, BOOL bOnlyPerm) {
    std::vector<HWND> children = kn::mfc::ChildWindows(hWnd);
    // Two passes make a direct child win over a deeper window with the same id. With bOnlyPerm, a
    // window that has the id but no permanent object is passed over and the search goes on.
    for (HWND child : children)
        if (static_cast<UINT>(::GetDlgCtrlID(child)) == nID) {
            CWnd* pWnd = bOnlyPerm ? CWnd::FromHandlePermanent(child) : CWnd::FromHandle(child);
            if (pWnd)
                return pWnd;
        }
    for (HWND child : children)
        if (CWnd* pWnd = DescendantWindow(child, nID, bOnlyPerm))
            return pWnd;
    return nullptr;
}

// The part of a command's string before '\n' (the prompt) or after it (the tip).
CString StringPart(UINT nID, BOOL bTip) {
    CString full;
    if (nID == 0 || !full.LoadString(nID))
        return CString();
    std::string s = static_cast<LPCSTR>(full);
    size_t nl = s.find('\n');
    // "Open a file\nOpen" gives the prompt "Open a file" and the tip "Open". A string without a
    // newline serves as both.
    if (bTip)
        return nl == std::string::npos ? CString(s.c_str()) : CString(s.substr(nl + 1).c_str());
    return nl == std::string::npos ? CString(s.c_str()) : CString(s.substr(0, nl).c_str());
}

void SetWindowTextIfChanged(HWND hWnd, LPCSTR text) {
    // Comparing first spares the caption a needless repaint. A text longer than the buffer
    // compares as different and is set again each time.
    char current[512] = {0};
    ::GetWindowTextA(hWnd, current, sizeof current);
    if (std::strcmp(current, text) != 0)
        ::SetWindowTextA(hWnd, text);
}

} // namespace

// This is the live list, changed by each frame's constructor and destructor. Copy it before doing
// anything in a loop that may create or destroy frames, as NotifyFloatingWindows does.
const std::vector<CFrameWnd*>& kn::mfc::Frames() {
    return FrameList();
}

CFrameWnd::CFrameWnd() : m_pFloatingFrameClass(RUNTIME_CLASS(CMiniDockFrameWnd)) {
    FrameList().push_back(this);
}

CFrameWnd::~CFrameWnd() {
    auto& frames = FrameList();
    frames.erase(std::remove(frames.begin(), frames.end(), this), frames.end());
    delete[] m_phWndDisable;
}

// CWnd helpers that look for frames

CFrameWnd* CWnd::GetParentFrame() const {
    if (!m_hWnd)
        return nullptr;
    // The search starts above this window, so a frame does not find itself. For a popup the
    // platform's GetParent gives the owner, which lets a floating frame reach the frame that owns
    // it.
    for (HWND hWnd = ::GetParent(m_hWnd); hWnd; hWnd = ::GetParent(hWnd)) {
        CWnd* pWnd = FromHandlePermanent(hWnd);
        if (pWnd && pWnd->IsFrameWnd())
            return static_cast<CFrameWnd*>(pWnd);
    }
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
    if (!m_hWnd)
        return nullptr;
    // Starts with this window if it is a frame, then climbs until a frame has no frame above it.
    // The result is null when neither this window nor anything above it is a frame.
    CFrameWnd* pFrame = IsFrameWnd() ? static_cast<CFrameWnd*>(const_cast<CWnd*>(this)) : GetParentFrame();
    while (pFrame) {
        CFrameWnd* pParent = pFrame->GetParentFrame();
        if (!pParent)
            break;
        pFrame = pParent;
    }
    return pFrame;
}

BOOL CWnd::IsFrameWnd() const {
    return FALSE;
}

// Creation

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) {
        AfxDeferRegisterClass(AFX_WNDFRAMEORVIEW);
        cs.lpszClass = AFX_WNDFRAMEORVIEW;
    }
    // A main frame of one document shows the document's name first.
    if ((cs.style & FWS_ADDTOTITLE) && !(cs.style & WS_CHILD) && !IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCSTR lpszMenuName, DWORD dwExStyle, CCreateContext* pContext) {
    // The menu is loaded before the window because CreateEx takes its handle. Once creation
    // succeeds the window owns the menu. When the menu is missing, PostNcDestroy deletes this
    // object, so the caller must not touch the frame after that FALSE.
    HMENU hMenu = nullptr;
    if (lpszMenuName) {
        HINSTANCE hInst = AfxFindResourceHandle(lpszMenuName, RT_MENU);
        hMenu = ::LoadMenuA(hInst, lpszMenuName);
        if (!hMenu) {
            // No menu of that name: the frame cannot be made.
            PostNcDestroy();
            return FALSE;
        }
    }
    m_strTitle = lpszWindowName ? lpszWindowName : "";
    CSize size = CreationSize(rect);
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, size.cx, size.cy,
                  pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr, hMenu, pContext)) {
        if (hMenu)
            ::DestroyMenu(hMenu);
        return FALSE;
    }
    return TRUE;
}

LPCSTR CFrameWnd::GetIconWndClass(DWORD dwDefaultStyle, UINT nIDResource) {
    LPCSTR name = MAKEINTRESOURCE(nIDResource);
    HINSTANCE hInst = AfxFindResourceHandle(name, RT_GROUP_ICON);
    HICON hIcon = ::LoadIconA(hInst, name);
    // Null is a usable answer: PreCreateWindow then fills in the standard frame class.
    if (!hIcon)
        return nullptr;
    // A class of its own for the icon; MDI frames show the workspace colour.
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        static_cast<INT_PTR>(((dwDefaultStyle & WS_CHILD) ? COLOR_WINDOW : COLOR_WINDOW) + 1));
    return AfxRegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW), brush, hIcon);
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
    // One resource id serves the help context, title string, icon, menu and accelerators. Of the
    // string, the part up to the first newline becomes the title: "Notes\nDoc" gives "Notes".
    m_nIDHelp = nIDResource;
    CString full;
    if (full.LoadString(nIDResource)) {
        std::string s = static_cast<LPCSTR>(full);
        m_strTitle = s.substr(0, s.find('\n')).c_str();
    }
    LPCSTR lpszClass = GetIconWndClass(dwDefaultStyle, nIDResource);
    CString title = m_strTitle;
    // After a failure the frame may already have deleted itself, so this path returns without
    // using any member.
    if (!Create(lpszClass, title, dwDefaultStyle, rectDefault, pParentWnd, MAKEINTRESOURCE(nIDResource), 0L,
                pContext))
        return FALSE;
    LPCSTR name = MAKEINTRESOURCE(nIDResource);
    m_hAccelTable = ::LoadAcceleratorsA(AfxFindResourceHandle(name, RT_ACCELERATOR), name);
    // With a context the initial update is left to InitialUpdateFrame, which sends the same
    // message once the view is made active.
    if (!pContext)
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs) {
    return OnCreateHelper(lpcs, static_cast<CCreateContext*>(lpcs->lpCreateParams));
}

int CFrameWnd::OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext) {
    // Returning -1 at any step makes window creation fail. The client area is built before
    // RecalcLayout so that the view is there to receive the space the bars leave.
    if (CWnd::OnCreate(lpcs) == -1)
        return -1;
    // A default menu set earlier is kept. OnUpdateFrameMenu returns to this menu and OnDestroy
    // puts it back.
    if (!m_hMenuDefault)
        m_hMenuDefault = ::GetMenu(m_hWnd);
    if (!OnCreateClient(lpcs, pContext))
        return -1;
    // The first prompt is the idle message.
    PostMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext) {
    // Without a view class in the context the frame has an empty client area, which is not an
    // error.
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID) {
    if (!pContext || !pContext->m_pNewViewClass)
        return nullptr;
    auto* pView = static_cast<CWnd*>(pContext->m_pNewViewClass->CreateObject());
    if (!pView)
        return nullptr;
    // The view deletes itself when its window goes, also when it fails.
    if (!pView->Create(nullptr, nullptr, AFX_WS_DEFAULT_VIEW, CRect(0, 0, 0, 0), this, nID, pContext))
        return nullptr;
    // The view draws the sunken edge itself, so the frame gives up its own to avoid a double
    // border. SWP_FRAMECHANGED makes the new style take effect at once.
    if (pView->GetExStyle() & WS_EX_CLIENTEDGE)
        ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    return pView;
}

// Views and documents

CView* CFrameWnd::GetActiveView() const {
    return m_pViewActive;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
    // The old view is told first, then the new one, and both calls get both pointers. During the
    // first call GetActiveView returns null. With bNotify FALSE the pointer changes silently and
    // the caller has to send the activation itself, as InitialUpdateFrame does.
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    m_pViewActive = nullptr; // none while they change
    if (bNotify && pViewOld)
        pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
    m_pViewActive = pViewNew;
    if (bNotify && pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
    // The title follows the active document.
    DelayUpdateFrameTitle();
}

CDocument* CFrameWnd::GetActiveDocument() {
    CView* pView = GetActiveView();
    return pView ? pView->GetDocument() : nullptr;
}

CFrameWnd* CFrameWnd::GetActiveFrame() {
    return this;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
    CView* pView = nullptr;
    if (!GetActiveView()) {
        CWnd* pWnd = DescendantWindow(m_hWnd, AFX_IDW_PANE_FIRST, TRUE);
        if (pWnd && pWnd->IsKindOf(RUNTIME_CLASS(CView))) {
            pView = static_cast<CView*>(pWnd);
            // No notification yet: the view has not had its initial update. OnActivateView follows
            // at the end, once the frame has been shown. If a view was active already, pView stays
            // null and these extra calls are skipped.
            SetActiveView(pView, FALSE);
        }
    }
    if (bMakeVisible) {
        // The views are initialized before the frame is shown, so they first paint with their
        // contents ready.
        SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
        if (pView)
            pView->OnActivateFrame(WA_INACTIVE, this);
        int nCmdShow = -1;
        CWinApp* pApp = AfxGetApp();
        if (pApp && pApp->m_pMainWnd == this) {
            nCmdShow = pApp->m_nCmdShow;
            pApp->m_nCmdShow = -1; // only the first time
        }
        ActivateFrame(nCmdShow);
        if (pView)
            pView->OnActivateView(TRUE, pView, pView);
    }
    // The counts come before the title, because the title includes the window number.
    if (pDoc)
        pDoc->UpdateFrameCounts();
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::BringToTop(int nCmdShow) {
    if (GetStyle() & WS_CHILD)
        return;
    // The commands listed here show, hide or minimize without activating, so the window order must
    // stay as it is. The value -1 passes the test and raises the frame.
    if (nCmdShow != SW_HIDE && nCmdShow != SW_MINIMIZE && nCmdShow != SW_SHOWMINNOACTIVE &&
        nCmdShow != SW_SHOWNA && nCmdShow != SW_SHOWNOACTIVATE) {
        // If the frame has a popup open, such as a dialog, that popup is raised and activated
        // rather than the frame beneath it.
        HWND hWndLast = ::GetLastActivePopup(m_hWnd);
        ::BringWindowToTop(hWndLast ? hWndLast : m_hWnd);
        if (hWndLast && hWndLast != m_hWnd && ::IsWindowVisible(hWndLast))
            ::SetActiveWindow(hWndLast);
    }
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    // -1 means that the caller leaves the choice open: a hidden frame is shown normally, a
    // minimized one restored, and for one already on view the value stays -1 and ShowWindow is
    // skipped.
    if (nCmdShow == -1) {
        if (!IsWindowVisible())
            nCmdShow = SW_SHOWNORMAL;
        else if (IsIconic())
            nCmdShow = SW_RESTORE;
    }
    BringToTop(nCmdShow);
    if (nCmdShow != -1) {
        ShowWindow(nCmdShow);
        BringToTop(nCmdShow);
    }
    if (!(GetStyle() & WS_CHILD) && ::GetActiveWindow() != m_hWnd && IsWindowVisible())
        ::SetActiveWindow(m_hWnd);
}

// Layout

void CFrameWnd::RecalcLayout(BOOL bNotify) {
    // Sizing windows below can send WM_SIZE to this frame, and OnSize calls back here; the flag
    // stops that recursion.
    if (m_bInRecalcLayout || !m_hWnd)
        return;
    m_bInRecalcLayout = TRUE;
    if (m_nIdleFlags & idleNotify)
        bNotify = TRUE;
    // The pending bits are cleared before the work, so that a DelayRecalcLayout made during it
    // stays on record until idle time, unless OnIdleUpdateCmdUI is the caller and clears them all.
    m_nIdleFlags &= ~(idleLayout | idleNotify);
    if (m_nShowDelay == SW_HIDE)
        ShowWindow(m_nShowDelay);
    if (GetStyle() & FWS_SNAPTOBARS) {
        // A floating frame takes the size of its bars.
        CRect rect(0, 0, 32767, 32767);
        // The query pass only measures: it leaves in rect the size the bars want. The second pass
        // places them in that rectangle, and CalcWindowRect then adds the caption and borders to
        // get the window size.
        RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposQuery, &rect, &rect, FALSE);
        RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposExtra, &m_rectBorder, &rect, TRUE);
        CalcWindowRect(&rect);
        SetWindowPos(nullptr, 0, 0, rect.Width(), rect.Height(), SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER);
    } else {
        RepositionBars(0, 0xFFFF, AFX_IDW_PANE_FIRST, reposExtra, &m_rectBorder);
    }
    // A delayed hide is carried out before the layout and a delayed show after it, so the bars are
    // not seen moving.
    if (m_nShowDelay != -1 && m_nShowDelay != SW_HIDE)
        ShowWindow(m_nShowDelay);
    m_nShowDelay = -1;
    (void)bNotify;
    m_bInRecalcLayout = FALSE;
}

void CFrameWnd::DelayRecalcLayout(BOOL bNotify) {
    // Only records the wish; OnIdleUpdateCmdUI does the layout. Several requests before then cost
    // one layout.
    m_nIdleFlags |= (idleLayout | (bNotify ? idleNotify : 0));
}

void CWnd::RepositionBars(UINT nIDFirst, UINT nIDLast, UINT nIDLeftOver, UINT nFlags, LPRECT lpRectParam,
                          LPCRECT lpRectClient, BOOL bStretch) {
    // The record travels from bar to bar. Each one answers WM_SIZEPARENT by taking its strip from
    // layout.rect, and the window nIDLeftOver gets what remains. In a client area of 800 by 600, a
    // 28-high bar at the top and a 20-high one at the bottom leave top 28 and bottom 580. The
    // order of the children decides who takes space first.
    AFX_SIZEPARENTPARAMS layout{};
    layout.bStretch = bStretch;
    if (lpRectClient)
        layout.rect = *lpRectClient;
    else
        ::GetClientRect(m_hWnd, &layout.rect);
    // A null handle tells the bars to measure without moving. Otherwise the moves are gathered and
    // carried out together by EndDeferWindowPos.
    layout.hDWP = nFlags == reposQuery ? nullptr : ::BeginDeferWindowPos(8);
    HWND hWndLeftOver = nullptr;
    for (HWND hWndChild : kn::mfc::ChildWindows(m_hWnd)) {
        UINT nIDC = static_cast<UINT>(::GetDlgCtrlID(hWndChild));
        CWnd* pWnd = FromHandlePermanent(hWndChild);
        // The left-over window is just noted here, since bars later in the order have still to
        // take their share.
        if (nIDC == nIDLeftOver)
            hWndLeftOver = hWndChild;
        else if (nIDC >= nIDFirst && nIDC <= nIDLast && pWnd)
            ::SendMessageA(hWndChild, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&layout));
    }
    if (nFlags == reposQuery) {
        if (lpRectParam) {
            if (bStretch)
                *lpRectParam = layout.rect;
            else
                *lpRectParam = {0, 0, layout.sizeTotal.cx, layout.sizeTotal.cy};
        }
        return;
    }
    // Here lpRectParam holds four border widths, not a rectangle: each side moves inwards by its
    // own value.
    if (nFlags == reposExtra && lpRectParam) {
        layout.rect.left += lpRectParam->left;
        layout.rect.top += lpRectParam->top;
        layout.rect.right -= lpRectParam->right;
        layout.rect.bottom -= lpRectParam->bottom;
    }
    if (hWndLeftOver) {
        CRect rect = layout.rect;
        // When the bars need more than the client area has, the rectangle would turn inside out,
        // so it is cut to zero size.
        if (rect.right < rect.left)
            rect.right = rect.left;
        if (rect.bottom < rect.top)
            rect.bottom = rect.top;
        if (layout.hDWP)
            layout.hDWP = ::DeferWindowPos(layout.hDWP, hWndLeftOver, nullptr, rect.left, rect.top, rect.Width(),
                                           rect.Height(), SWP_NOACTIVATE | SWP_NOZORDER);
    }
    if (layout.hDWP)
        ::EndDeferWindowPos(layout.hDWP);
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // A minimized frame has no client area worth dividing; restoring it sends another WM_SIZE.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* pDC) {
    // The view covers the client; without one the frame paints it.
    if (m_pViewActive)
        return TRUE;
    // Only the frame's own part: its children (the MDI client, the bars)
    // may have painted themselves already.
    kn::mfc::ExcludeChildWindows(m_hWnd, pDC);
    return CWnd::OnEraseBkgnd(pDC);
}

namespace kn::mfc {
void ExcludeChildWindows(HWND hWnd, CDC* pDC) {
    for (HWND hChild = ::GetWindow(hWnd, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        // The area of a hidden child still has to be painted by the parent, so it stays in the
        // clip region. The exclusion remains in pDC after the return.
        if (!::IsWindowVisible(hChild))
            continue;
        CRect rect;
        ::GetWindowRect(hChild, &rect);
        ::ScreenToClient(hWnd, reinterpret_cast<POINT*>(&rect.left));
        ::ScreenToClient(hWnd, reinterpret_cast<POINT*>(&rect.right));
        pDC->ExcludeClipRect(&rect);
    }
}
} // namespace kn::mfc

// Title

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
    // Frames without this style keep the caption they were created with.
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CDocument* pDocument = GetActiveDocument();
    UpdateFrameTitleForDocument(bAddToTitle && pDocument ? static_cast<LPCSTR>(pDocument->GetTitle()) : nullptr);
}

void CFrameWnd::UpdateFrameTitleForDocument(LPCSTR lpszDocName) {
    UpdateFrameTitleFrom(lpszDocName);
}

void CFrameWnd::UpdateFrameTitleFrom(LPCSTR lpszDocName) {
    CString text;
    CString doc;
    if (lpszDocName) {
        doc = lpszDocName;
        // With the title "Notes", document "a.txt" and window number 2, the prefix style gives
        // "a.txt:2 - Notes" and the other "Notes - a.txt:2". A number of zero or less adds no
        // suffix, and the dash is left out when there is no document name or no title.
        if (m_nWindow > 0) {
            CString n;
            n.Format(":%d", m_nWindow);
            doc += n;
        }
    }
    if (GetStyle() & FWS_PREFIXTITLE) {
        text = doc;
        if (lpszDocName && !m_strTitle.IsEmpty())
            text += " - ";
        text += m_strTitle;
    } else {
        text = m_strTitle;
        if (lpszDocName) {
            if (!text.IsEmpty())
                text += " - ";
            text += doc;
        }
    }
    SetWindowTextIfChanged(m_hWnd, text);
}

void CFrameWnd::DelayUpdateFrameTitle() {
    m_nIdleFlags |= idleTitle;
}

void CFrameWnd::OnUpdateFrameMenu(HMENU hMenuAlt) {
    if (!hMenuAlt)
        hMenuAlt = m_hMenuDefault;
    // SetMenu does not destroy the menu it replaces, so the default menu survives and can be put
    // back later. The comparison avoids redrawing the menu bar for nothing.
    if (hMenuAlt && ::GetMenu(m_hWnd) != hMenuAlt)
        ::SetMenu(m_hWnd, hMenuAlt);
}

HACCEL CFrameWnd::GetDefaultAccelerator() {
    return m_hAccelTable;
}

// Prompts

CWnd* CFrameWnd::GetMessageBar() {
    return DescendantWindow(m_hWnd, AFX_IDW_STATUS_BAR, TRUE);
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const {
    rMessage = StringPart(nID, FALSE);
}

void CFrameWnd::SetMessageText(LPCSTR lpszText) {
    // The text goes straight to the bar and leaves m_nIDLastMessage alone, unlike the overload
    // with an id. UpdateWindow paints it at once, so it can be seen even if the caller then works
    // for long without handling messages.
    if (CWnd* pMessageBar = GetMessageBar()) {
        pMessageBar->SetWindowText(lpszText ? lpszText : "");
        pMessageBar->UpdateWindow();
    }
}

void CFrameWnd::SetMessageText(UINT nID) {
    SendMessage(WM_SETMESSAGESTRING, nID);
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    // The previous id is returned so that the sender can restore that prompt later.
    UINT nIDLast = m_nIDLastMessage;
    m_nFlags &= ~WF_NOPOPMSG;
    if (CWnd* pMessageBar = GetMessageBar()) {
        CString message;
        // A text in lParam wins over a string id in wParam; with neither, the bar is emptied. The
        // id is recorded in both cases, because OnEnterIdle and OnMenuSelect compare against it.
        if (lParam)
            message = reinterpret_cast<LPCSTR>(lParam);
        else if (wParam)
            GetMessageString(static_cast<UINT>(wParam), message);
        pMessageBar->SetWindowText(message);
        pMessageBar->UpdateWindow();
        // The frame of the bar (the main frame for a child's prompt) knows it too.
        if (CFrameWnd* pFrame = pMessageBar->GetParentFrame(); pFrame && pFrame != this) {
            pFrame->m_nIDLastMessage = static_cast<UINT>(wParam);
            pFrame->m_nIDTracking = static_cast<UINT>(wParam);
        }
    }
    m_nIDLastMessage = static_cast<UINT>(wParam);
    m_nIDTracking = static_cast<UINT>(wParam);
    return nIDLast;
}

LRESULT CFrameWnd::OnPopMessageString(WPARAM wParam, LPARAM lParam) {
    // The flag holds back a pop while a menu prompt is due; OnSetMessageString clears it when the
    // next prompt arrives.
    if (m_nFlags & WF_NOPOPMSG)
        return 0;
    return SendMessage(WM_SETMESSAGESTRING, wParam, lParam);
}

void CFrameWnd::OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu) {
    CFrameWnd* pFrame = GetTopLevelFrame();
    if (!pFrame)
        pFrame = this;
    if (nFlags == 0xFFFF) {
        // The menu closed: back to the idle message.
        m_nIDTracking = AFX_IDS_IDLEMESSAGE;
        pFrame->SetMessageText(AFX_IDS_IDLEMESSAGE);
        m_dwPromptContext = 0;
        return;
    }
    // Separators, popups and the id ranges tested below get tracking id 0, which empties the
    // prompt and clears the help context. Any other command is tracked by its own id.
    if (nItemID == 0 || (nFlags & (MF_SEPARATOR | MF_POPUP))) {
        m_nIDTracking = 0;
    } else if (nItemID >= 0xF000 && nItemID < 0xF1F0) {
        m_nIDTracking = 0; // system commands have no prompts of their own here
    } else if (nItemID >= AFX_IDM_FIRST_MDICHILD) {
        m_nIDTracking = 0;
    } else {
        m_nIDTracking = nItemID;
    }
    m_dwPromptContext = m_nIDTracking ? HID_BASE_COMMAND + m_nIDTracking : 0;
    pFrame->m_nFlags |= WF_NOPOPMSG;
    (void)hSysMenu;
    // The same prompt is not set twice, which would make the bar flicker.
    if (m_nIDTracking != m_nIDLastMessage)
        pFrame->SetMessageText(m_nIDTracking);
}

void CFrameWnd::OnEnterIdle(UINT nWhy, CWnd* pWho) {
    CWnd::OnEnterIdle(nWhy, pWho);
    // Catches up while a menu is open: if the tracked command and the prompt on show differ, the
    // prompt is set now. Idle calls from dialogs are ignored.
    if (nWhy != MSGF_MENU || m_nIDTracking == m_nIDLastMessage)
        return;
    if (CFrameWnd* pFrame = GetTopLevelFrame())
        pFrame->SetMessageText(m_nIDTracking);
}

BOOL CFrameWnd::OnToolTipText(UINT, NMHDR* pNMHDR, LRESULT* pResult) {
    auto* pTTT = reinterpret_cast<TOOLTIPTEXTA*>(pNMHDR);
    UINT_PTR nID = pNMHDR->idFrom;
    // Some tools identify themselves by window handle instead of command id; the handle is turned
    // into the control's id. Id 0 is declined with FALSE so that another handler may answer.
    if (pTTT->uFlags & TTF_IDISHWND)
        nID = static_cast<UINT_PTR>(::GetDlgCtrlID(reinterpret_cast<HWND>(nID)));
    if (nID == 0)
        return FALSE;
    CString tip = StringPart(static_cast<UINT>(nID), TRUE);
    // The text is copied into the record because tip is gone after the return; a long tip is cut
    // to fit szText.
    lstrcpyn(pTTT->szText, tip, static_cast<int>(sizeof pTTT->szText));
    pTTT->lpszText = pTTT->szText;
    *pResult = 0;
    // The tip appears on top of whatever floats.
    ::SetWindowPos(pNMHDR->hwndFrom, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE);
    return TRUE;
}

// Command routing and update

namespace {
// The MDI frame asks its active child first and goes on itself; the child
// then stops before the application.
thread_local CFrameWnd* t_routingChild = nullptr;
} // namespace

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // The first to handle the command ends the search: the active view, this frame's own map, for
    // a child frame the parent frame's map, and last the application. The same route serves
    // commands and the updates of menu items, so an item is enabled by whoever would handle it.
    if (CView* pView = GetActiveView(); pView && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (t_routingChild == this)
        return FALSE;
    // A child frame asked directly: its parent frame's own handlers come next.
    if (GetStyle() & WS_CHILD)
        if (CFrameWnd* pParent = GetParentFrame(); pParent && pParent->CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
    CWinApp* pApp = AfxGetApp();
    return pApp && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

namespace kn::mfc {
// Routes a command through an MDI child without reaching the application.
BOOL RouteThroughChild(CFrameWnd* pChild, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    // Saving the previous child allows routing to nest: an inner call restores the marker of the
    // outer one.
    CFrameWnd* saved = t_routingChild;
    t_routingChild = pChild;
    BOOL bResult = pChild->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    t_routingChild = saved;
    return bResult;
}
} // namespace kn::mfc

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    UINT nID = LOWORD(wParam);
    CFrameWnd* pTop = GetTopLevelFrame();
    // A null control handle means a menu or accelerator command. From controls only clicks are
    // caught, so other notifications, such as a change of text in an edit field, still run in help
    // mode. The three help commands pass through as well.
    if (pTop && pTop->m_bHelpMode && nID != ID_HELP && nID != ID_DEFAULT_HELP && nID != ID_CONTEXT_HELP &&
        (!hWndCtrl || HIWORD(wParam) == BN_CLICKED)) {
        // In help mode a command asks for its help instead of running.
        AfxGetApp()->WinHelp(HID_BASE_COMMAND + nID);
        pTop->m_bHelpMode = FALSE;
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

void CFrameWnd::OnInitMenuPopup(CMenu* pMenu, UINT, BOOL bSysMenu) {
    if (bSysMenu || !pMenu)
        return;
    CCmdUI state;
    state.m_pMenu = pMenu;
    state.m_pParentMenu = nullptr;
    // The count is kept in state because an update handler may insert or delete items and work on
    // the index and count itself.
    state.m_nIndexMax = pMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        state.m_nID = pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        if (state.m_nID == 0)
            continue; // a separator
        if (state.m_nID == static_cast<UINT>(-1)) {
            // A popup: offered by its first command, never greyed automatically.
            state.m_pSubMenu = pMenu->GetSubMenu(static_cast<int>(state.m_nIndex));
            if (!state.m_pSubMenu)
                continue;
            state.m_nID = state.m_pSubMenu->GetMenuItemID(0);
            if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1))
                continue;
            state.DoUpdate(this, FALSE);
        } else {
            state.m_pSubMenu = nullptr;
            // An item without a handler is greyed if the frame wants that; ids from 0xF000 up are
            // the system's and are left alone.
            state.DoUpdate(this, m_bAutoMenuEnable && state.m_nID < 0xF000);
        }
        // An update may have added or taken away items (the recent files).
        UINT nCount = pMenu->GetMenuItemCount();
        // After items have gone, the index moves back by their number, then passes over items
        // still carrying the id just handled, so that these are not updated again.
        if (nCount < state.m_nIndexMax) {
            state.m_nIndex -= (state.m_nIndexMax - nCount);
            while (state.m_nIndex < nCount &&
                   pMenu->GetMenuItemID(static_cast<int>(state.m_nIndex)) == state.m_nID)
                state.m_nIndex++;
        }
        state.m_nIndexMax = nCount;
    }
}

LRESULT CFrameWnd::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
    // Carries out what the Delay methods recorded, with the layout first. All flags are dropped
    // afterwards, including any set during these calls.
    if (m_nIdleFlags & idleLayout)
        RecalcLayout((m_nIdleFlags & idleNotify) != 0);
    if (m_nIdleFlags & idleTitle)
        OnUpdateFrameTitle(TRUE);
    if (m_nIdleFlags & idleMenu)
        OnUpdateFrameMenu(nullptr);
    m_nIdleFlags = 0;
    // Floating frames are no descendants: their bars are updated from here.
    if (!(GetStyle() & WS_CHILD) && !IsKindOf(RUNTIME_CLASS(CMiniFrameWnd))) {
        // Several bars can share one floating frame, so the frames are collected without repeats
        // and each is updated once.
        std::vector<CFrameWnd*> floating;
        POSITION pos = m_listControlBars.GetHeadPosition();
        while (pos) {
            auto* pBar = static_cast<CControlBar*>(m_listControlBars.GetNext(pos));
            if (!pBar->m_hWnd || !pBar->IsFloating())
                continue;
            CFrameWnd* pFrame = pBar->GetParentFrame();
            if (pFrame && pFrame != this && std::find(floating.begin(), floating.end(), pFrame) == floating.end())
                floating.push_back(pFrame);
        }
        for (CFrameWnd* pFrame : floating) {
            // An update of an earlier frame may have closed or hidden this one, hence the check
            // inside the loop.
            if (!pFrame->m_hWnd || !pFrame->IsWindowVisible())
                continue;
            AfxCallWndProc(pFrame, pFrame->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            pFrame->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
    }
    return 0;
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI) {
    int nVK = pCmdUI->m_nID == ID_INDICATOR_CAPS ? VK_CAPITAL
              : pCmdUI->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
                                                   : VK_SCROLL;
    // The low bit of GetKeyState is the toggle state, not whether the key is down, so the
    // indicator is lit while the lock is on.
    pCmdUI->Enable((::GetKeyState(nVK) & 1) != 0);
}

// Activation and focus

void CFrameWnd::OnSetFocus(CWnd* pOldWnd) {
    // The frame passes the focus on, so that typing reaches the view after the frame is activated.
    if (m_pViewActive && m_pViewActive->m_hWnd)
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(pOldWnd);
}

void CFrameWnd::NotifyFloatingWindows(DWORD dwFlags) {
    if (GetStyle() & WS_CHILD)
        return;
    // The loop runs over a copy, because a handler of the message may add or remove frames and so
    // upset iteration over the list itself. The owner test limits the message to this frame's own
    // floating windows.
    for (CFrameWnd* pFrame : std::vector<CFrameWnd*>(FrameList())) {
        if (pFrame == this || !pFrame->m_hWnd || ::GetWindow(pFrame->m_hWnd, GW_OWNER) != m_hWnd)
            continue;
        pFrame->SendMessage(WM_FLOATSTATUS, dwFlags);
    }
}

void CFrameWnd::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    // Activation passing to one of this frame's floating frames keeps the
    // frame's caption active, and their captions follow the frame.
    BOOL bStayActive = nState != WA_INACTIVE ||
                       (pWndOther && ::GetWindow(pWndOther->m_hWnd, GW_OWNER) == m_hWnd &&
                        pWndOther->IsKindOf(RUNTIME_CLASS(CMiniFrameWnd)));
    if (bStayActive)
        m_nFlags |= WF_STAYACTIVE;
    else
        m_nFlags &= ~WF_STAYACTIVE;
    // The floating frames receive this in OnFloatStatus and redraw their captions to match. It
    // goes out after the flag is set, so OnNcActivate already sees the new state.
    NotifyFloatingWindows(bStayActive ? FS_ACTIVATE : FS_DEACTIVATE);
    if (nState != WA_INACTIVE && m_pViewActive)
        m_pViewActive->OnActivateFrame(nState, this);
}

BOOL CFrameWnd::OnNcActivate(BOOL bActive) {
    if (m_nFlags & WF_STAYACTIVE)
        bActive = TRUE;
    // This test comes last so that a disabled frame, for instance one behind a modal dialog, is
    // drawn inactive even when WF_STAYACTIVE is set.
    if (!IsWindowEnabled())
        bActive = FALSE;
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, bActive, 0));
}

LRESULT CFrameWnd::OnFloatStatus(WPARAM wParam, LPARAM) {
    if (wParam & FS_ACTIVATE)
        m_nFlags |= WF_STAYACTIVE;
    if (wParam & FS_DEACTIVATE)
        m_nFlags &= ~WF_STAYACTIVE;
    // The caption is redrawn through the default procedure directly, so OnNcActivate does not get
    // to change the value.
    if (wParam & (FS_ACTIVATE | FS_DEACTIVATE))
        DefWindowProc(WM_NCACTIVATE, (m_nFlags & WF_STAYACTIVE) ? TRUE : FALSE, 0);
    return 0;
}

// Modal states

void CFrameWnd::BeginModalState() {
    // Calls nest: just the outermost one disables windows, and the matching EndModalState enables
    // them again.
    if (m_cModalStack++ > 0)
        return;
    // The frame and every top-level window it owns (its floating frames)
    // that is enabled now.
    std::vector<HWND> disabled;
    // Windows already disabled are left off the list, so that EndModalState does not enable
    // something that was disabled for another reason.
    if (IsWindowEnabled())
        disabled.push_back(m_hWnd);
    struct Collect {
        HWND owner;
        std::vector<HWND>* out;
    } collect{m_hWnd, &disabled};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            auto* c = reinterpret_cast<Collect*>(lParam);
            if (::GetWindow(hWnd, GW_OWNER) == c->owner && ::IsWindowEnabled(hWnd) && ::IsWindowVisible(hWnd))
                c->out->push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&collect));
    delete[] m_phWndDisable;
    // One more entry than needed holds the null that ends the list for EndModalState; with nothing
    // to disable, the list is that null alone.
    m_phWndDisable = new HWND[disabled.size() + 1];
    for (size_t i = 0; i < disabled.size(); ++i) {
        m_phWndDisable[i] = disabled[i];
        ::EnableWindow(disabled[i], FALSE);
    }
    m_phWndDisable[disabled.size()] = nullptr;
}

void CFrameWnd::EndModalState() {
    // A call without a matching begin finds the count at zero and does nothing. Inner calls only
    // lower the count.
    if (m_cModalStack == 0 || --m_cModalStack > 0 || !m_phWndDisable)
        return;
    // A window may have been destroyed during the modal state, so each handle is checked before it
    // is enabled.
    for (HWND* p = m_phWndDisable; *p; ++p)
        if (::IsWindow(*p))
            ::EnableWindow(*p, TRUE);
    delete[] m_phWndDisable;
    m_phWndDisable = nullptr;
}

// Closing and the end of the session

void CFrameWnd::OnClose() {
    CDocument* pDocument = GetActiveDocument();
    // The document can refuse, for instance when the user cancels a prompt to save; the frame then
    // stays open.
    if (pDocument && !pDocument->CanCloseFrame(this))
        return;
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this) {
        // The main window: every document may have to be saved first.
        if (!pDocument && !pApp->SaveAllModified())
            return;
        pApp->CloseAllDocuments(FALSE);
        // Closing the documents may have taken the main window with it.
        if (!pApp->m_pMainWnd)
            return;
    }
    // The last frame of a document closes the document.
    if (pDocument && pDocument->m_bAutoDelete) {
        // Looks for a view of the document in some other frame. If there is one, only this window
        // closes and the document lives on; if not, OnCloseDocument takes over the closing and
        // this method must not go on to DestroyWindow.
        BOOL bOtherFrame = FALSE;
        POSITION pos = pDocument->GetFirstViewPosition();
        while (pos) {
            CView* pView = pDocument->GetNextView(pos);
            if (pView->GetParentFrame() != this) {
                bOtherFrame = TRUE;
                break;
            }
        }
        if (!bOtherFrame) {
            pDocument->OnCloseDocument();
            return;
        }
        pDocument->PreCloseFrame(this);
    }
    DestroyWindow();
}

BOOL CFrameWnd::OnQueryEndSession() {
    CWinApp* pApp = AfxGetApp();
    // Only the main window asks, so the user is not prompted once for each frame. Returning FALSE
    // refuses the end of the session.
    if (pApp && pApp->m_pMainWnd == this)
        return pApp->SaveAllModified();
    return TRUE;
}

LRESULT CFrameWnd::OnEndSession(WPARAM wParam, LPARAM) {
    CWinApp* pApp = AfxGetApp();
    // wParam is zero when the session is not ending after all, and then the documents stay open.
    if (wParam && pApp && pApp->m_pMainWnd == this)
        pApp->CloseAllDocuments(TRUE);
    return 0;
}

void CFrameWnd::OnDestroy() {
    // The docking bars are taken down while the frame's window still exists.
    DestroyDockBars();
    // The frame's own menu goes with it, never a template's.
    if (m_hMenuDefault && ::GetMenu(m_hWnd) != m_hMenuDefault)
        ::SetMenu(m_hWnd, m_hMenuDefault);
    CWnd::OnDestroy();
}

BOOL CFrameWnd::DestroyWindow() {
    return CWnd::DestroyWindow();
}

void CFrameWnd::PostNcDestroy() {
    // The frame owns itself: it has to be created with new, and no pointer to it may be used once
    // its window has been destroyed.
    delete this;
}

void CFrameWnd::OnDropFiles(HDROP hDropInfo) {
    SetActiveWindow();
    CWinApp* pApp = AfxGetApp();
    // The index 0xFFFFFFFF asks for the number of files. DragFinish frees the drop record, so it
    // comes after the last name has been read.
    UINT nFiles = ::DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < nFiles; ++i) {
        char file[MAX_PATH] = {0};
        if (::DragQueryFileA(hDropInfo, i, file, sizeof file) > 0 && pApp)
            pApp->OpenDocumentFile(file);
    }
    ::DragFinish(hDropInfo);
}

void CFrameWnd::OnSysCommand(UINT nID, LPARAM lParam) {
    CFrameWnd* pTop = GetTopLevelFrame();
    // The system uses the low four bits of a system command internally, so they are masked off
    // before comparing. In help mode the command shows its help and ends the mode instead of
    // running.
    if (pTop && pTop->m_bHelpMode && (nID & 0xFFF0) != SC_CONTEXTHELP) {
        AfxGetApp()->WinHelp(HID_BASE_COMMAND + (nID & 0xFFF0));
        pTop->m_bHelpMode = FALSE;
        return;
    }
    CWnd::OnSysCommand(nID, lParam);
}

// Help

void CFrameWnd::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    CWnd::WinHelp(dwData, nCmd);
}

LRESULT CFrameWnd::OnCommandHelp(WPARAM, LPARAM lParam) {
    // Zero asks the frame to choose the context: the command now tracked in a menu if there is
    // one, otherwise the frame's own topic. A nonzero context is used as given.
    if (lParam == 0) {
        if (m_nIDTracking && m_nIDTracking != AFX_IDS_IDLEMESSAGE && m_dwPromptContext)
            lParam = static_cast<LPARAM>(HID_BASE_COMMAND + m_nIDTracking);
        else
            lParam = static_cast<LPARAM>(HID_BASE_RESOURCE + m_nIDHelp);
    }
    if (CWinApp* pApp = AfxGetApp()) {
        pApp->WinHelp(static_cast<DWORD_PTR>(lParam));
        return TRUE;
    }
    return FALSE;
}

LRESULT CFrameWnd::OnHelpHitTest(WPARAM, LPARAM) {
    // Zero means no help here, and HelpContextAtPoint then asks the next window up.
    return m_nIDHelp ? static_cast<LRESULT>(HID_BASE_RESOURCE + m_nIDHelp) : 0;
}

void CFrameWnd::OnHelp() {
    // Whoever tracks the mouse, then the focus window and its parents, then
    // the frame.
    for (HWND hWnd : {::GetCapture(), ::GetFocus()}) {
        for (; hWnd; hWnd = ::GetParent(hWnd)) {
            // The walk stops short of this frame, which is asked once after both chains. The first
            // window to return nonzero ends the search.
            if (hWnd == m_hWnd)
                break;
            if (::SendMessageA(hWnd, WM_COMMANDHELP, 0, 0))
                return;
        }
    }
    SendMessage(WM_COMMANDHELP, 0, 0);
}

DWORD_PTR CFrameWnd::HelpContextAtPoint(CPoint ptScreen) {
    HWND hWnd = ::WindowFromPoint(ptScreen);
    if (!hWnd)
        return HID_BASE_RESOURCE + m_nIDHelp;
    // Outside the client area: the non-client part.
    LRESULT hit = ::SendMessageA(hWnd, WM_NCHITTEST, 0, MAKELPARAM(ptScreen.x, ptScreen.y));
    // A hit on a caption, border or similar part gets a context made from the hit code. The rest
    // falls through to the windows below.
    if (hit != HTCLIENT && hit != HTNOWHERE && hit != HTERROR)
        return HID_BASE_NCAREAS + static_cast<DWORD_PTR>(hit);
    // The innermost window is asked first, then its parents up to this frame, each with the point
    // in its own client coordinates. If none has a context, the frame's own topic is the answer.
    for (HWND h = hWnd; h; h = ::GetParent(h)) {
        CPoint pt = ptScreen;
        ::ScreenToClient(h, &pt);
        LRESULT context = ::SendMessageA(h, WM_HELPHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        if (context)
            return static_cast<DWORD_PTR>(context);
        if (h == m_hWnd)
            break;
    }
    return HID_BASE_RESOURCE + m_nIDHelp;
}

BOOL CFrameWnd::DoContextHelpMode() {
    // The mode runs its own message loop, so a second start while it is on is refused.
    if (m_bHelpMode)
        return FALSE;
    m_bHelpMode = TRUE;
    SetMessageText(AFX_IDS_HELPMODEMESSAGE);
    HCURSOR hcur = AfxGetApp() ? AfxGetApp()->LoadCursor(AFX_IDC_CONTEXTHELP) : nullptr;
    HCURSOR hcurOld = ::SetCursor(hcur ? hcur : ::LoadCursorA(nullptr, IDC_HELP));
    // With the capture, mouse input over this thread's other windows comes to the frame, so a
    // click picks a help topic instead of working a control.
    SetCapture();
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::Tracking;
    loop.window = m_hWnd;
    loop.owner = m_hWnd;
    kn::BeginModalLoop(loop);
    DWORD_PTR context = 0;
    BOOL bPicked = FALSE;
    HWND hWnd = m_hWnd;
    while (m_bHelpMode && ::IsWindow(hWnd)) {
        MSG msg;
        // Peeking leaves room for idle work; the thread waits only when ModalLoopIdle reports
        // nothing more to do.
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!kn::ModalLoopIdle(loop))
                ::WaitMessage();
            continue;
        }
        // The quit message was taken from the queue here, so it is posted again for the outer loop
        // to end as well.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN) {
            CPoint pt = msg.pt;
            // A press on the frame's menu bar opens the menu: a command picked
            // there asks for its help (OnCommand).
            if (::SendMessageA(m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)) == HTMENU) {
                ::ReleaseCapture();
                ::SendMessageA(m_hWnd, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(pt.x, pt.y));
                // A command picked in the menu makes OnCommand clear m_bHelpMode, and then the
                // capture must not be taken again. If the menu was closed without a choice, the
                // mode goes on.
                if (m_bHelpMode && ::IsWindow(hWnd))
                    SetCapture();
                continue;
            }
            context = HelpContextAtPoint(pt);
            bPicked = TRUE;
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            break;
        if (msg.message == WM_CANCELMODE || msg.message == WM_RBUTTONDOWN)
            break;
        if (msg.message == WM_MOUSEMOVE || msg.message == WM_SETCURSOR) {
            ::SetCursor(hcur ? hcur : ::LoadCursorA(nullptr, IDC_HELP));
            continue;
        }
        // Keys and mouse messages are dropped, so nothing is typed or clicked while a topic is
        // being chosen. Everything else, such as painting, is dispatched.
        if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
            (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST))
            continue; // input belongs to the pick
        ::DispatchMessageA(&msg);
    }
    loop.ended = true;
    kn::EndModalLoop(loop, bPicked ? 1 : 0);
    // PostNcDestroy deletes the frame along with its window, so nothing below may run once the
    // window is gone.
    if (!::IsWindow(hWnd))
        return FALSE;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    ::SetCursor(hcurOld);
    // If the mode was already off, OnCommand or OnSysCommand has shown the help and a second topic
    // must not open. The flag is cleared before WinHelp runs, so the frame is back to normal by
    // then.
    BOOL bStillMode = m_bHelpMode;
    m_bHelpMode = FALSE;
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    if (bPicked && bStillMode && AfxGetApp())
        AfxGetApp()->WinHelp(context);
    return bPicked;
}

void CFrameWnd::OnContextHelp() {
    // The mode lives in the top-level frame, since OnCommand and OnSysCommand look for m_bHelpMode
    // there.
    CFrameWnd* pTop = GetTopLevelFrame();
    (pTop ? pTop : this)->DoContextHelpMode();
}

void CFrameWnd::OnUpdateContextHelp(CCmdUI* pCmdUI) {
    CFrameWnd* pTop = GetTopLevelFrame();
    pCmdUI->SetCheck(pTop && pTop->m_bHelpMode);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    // The base class gets the message first, and just key messages are tried against the table.
    // The commands go to this frame's window, so they follow the route in OnCmdMsg from here;
    // returning TRUE keeps the key from being dispatched too.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        // The accelerators of the frame the keys are for.
        HACCEL hAccel = GetDefaultAccelerator();
        if (hAccel && ::TranslateAcceleratorA(m_hWnd, hAccel, pMsg))
            return TRUE;
    }
    return FALSE;
}
