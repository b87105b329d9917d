#pragma once
// Frame windows: the window around a document's view (or the program's main
// window), with its menu, accelerators, control bars and status prompts.
//
// Layout (RecalcLayout): the bars take their edges first (WM_SIZEPARENT to
// every child with a bar id), then the pane 0xE900 (the view, a splitter
// or the MDI client) gets the rest.
//
// Commands go to the active view (which passes them on to its document and
// its template), then to the frame, then to the application. Before a menu
// opens every item is offered to that route as a CCmdUI; with
// m_bAutoMenuEnable an item nobody handles is greyed. At idle time every
// bar asks the same route about its buttons and panes.
//
// Prompts: while a menu item is highlighted, or the mouse is over a button
// of a bar with fly-by help, the message bar (the status bar) shows the
// part of the command's string before '\n'; the part after it is the tool
// tip; "Ready" (string 57345) comes back after. WM_SETMESSAGESTRING sets the
// text (wParam a string id, or lParam the text).
//
// Help: F1 sends WM_COMMANDHELP through the focus window and its parents,
// ending at the frame; context help (57669, Shift+F1) lets the user pick a
// window, a button or a menu item and asks it WM_HELPHITTEST. Both end in
// CWinApp::WinHelp with a context: 0x10000 + a command id, 0x20000 + a
// resource id, 0x40000 + a hit code, or what a window answered.

#include <vector>

#include "platform/mfc/AfxRes.h"
#include "platform/mfc/CWnd.h"
#include "platform/mfc/Lists.h"

class CControlBar;
class CDocTemplate;
class CDocument;
class CDockBar;
class CDockState;
class CView;
class CFrameWnd;

// What a new frame and its view are made for.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

// The style of a frame's view.
#define AFX_WS_DEFAULT_VIEW (WS_CHILD | WS_VISIBLE | WS_BORDER)

// Frame styles (in the window style's low bits).
#define FWS_ADDTOTITLE 0x00008000L
#define FWS_PREFIXTITLE 0x00004000L
#define FWS_SNAPTOBARS 0x00002000L

// The layout record of WM_SIZEPARENT.
struct AFX_SIZEPARENTPARAMS {
    HDWP hDWP;     // null: only measure
    RECT rect;     // what is left for the next bar and the pane
    SIZE sizeTotal; // the bars' sizes
    BOOL bStretch;
};

// CWnd::RepositionBars
#define reposDefault 0
#define reposQuery 1
#define reposExtra 2

// CFrameWnd::m_nIdleFlags
#define idleMenu 1
#define idleTitle 2
#define idleNotify 4
#define idleLayout 8

// WM_FLOATSTATUS
#define FS_SHOW 0x01
#define FS_HIDE 0x02
#define FS_ACTIVATE 0x04
#define FS_DEACTIVATE 0x08
#define FS_ENABLE 0x10
#define FS_DISABLE 0x20
#define FS_SYNCACTIVE 0x40

class KN_EXPORT CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    // Lets the system place and size the frame (CW_USEDEFAULT).
    static const CRect rectDefault;
    // A rectangle's width and height for CreateWindow: CW_USEDEFAULT
    // stays itself.
    static CSize CreationSize(const RECT& rect) {
        return CSize(rect.left == CW_USEDEFAULT ? CW_USEDEFAULT : rect.right - rect.left,
                     rect.top == CW_USEDEFAULT ? CW_USEDEFAULT : rect.bottom - rect.top);
    }

    CFrameWnd();
    ~CFrameWnd() override;

    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle = WS_OVERLAPPEDWINDOW,
                        const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCSTR lpszMenuName = nullptr,
                        DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);
    // The frame with the menu, accelerators, icon and title (the string up
    // to '\n') of nIDResource. FALSE when the menu or the window cannot be
    // made.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);

    // Views and documents.
    virtual CView* GetActiveView() const;
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    // The frame commands act on: the active MDI child of an MDI frame.
    virtual CFrameWnd* GetActiveFrame();
    void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void ActivateFrame(int nCmdShow = -1);

    // Layout.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    void DelayRecalcLayout(BOOL bNotify = TRUE);
    virtual void OnSetPreviewMode(BOOL, void*) {}

    // Title.
    CString GetTitle() const { return m_strTitle; }
    void SetTitle(LPCSTR lpszTitle) { m_strTitle = lpszTitle ? lpszTitle : ""; }
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    void UpdateFrameTitleForDocument(LPCSTR lpszDocName);
    void DelayUpdateFrameTitle();
    virtual void OnUpdateFrameMenu(HMENU hMenuAlt);
    virtual HACCEL GetDefaultAccelerator();

    // Prompts.
    void SetMessageText(LPCSTR lpszText);
    void SetMessageText(UINT nID);
    virtual void GetMessageString(UINT nID, CString& rMessage) const;
    virtual CWnd* GetMessageBar();

    // Modal states: the frame and its floating bars are disabled while a
    // window of its own is modal.
    void BeginModalState() override;
    void EndModalState() override;
    BOOL InModalState() const { return m_cModalStack != 0; }

    // Control bars (docking: CFrameWndDocking.cpp).
    void EnableDocking(DWORD dwDockStyle);
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void DockControlBar(CControlBar* pBar, CDockBar* pDockBar, LPCRECT lpRect = nullptr);
    void FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle = 0x2000L);
    CControlBar* GetControlBar(UINT nID);
    // bDelay: the bar shows or hides at the next layout.
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
    virtual void OnBarCheck(UINT nID);
    afx_msg void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    afx_msg BOOL OnBarCheckCommand(UINT nID);
    void SaveBarState(LPCSTR lpszProfileName) const;
    void LoadBarState(LPCSTR lpszProfileName);
    void GetDockState(CDockState& state) const;
    void SetDockState(const CDockState& state);
    BOOL IsFrameWnd() const override { return TRUE; }
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);
    void DestroyDockBars();

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    BOOL DestroyWindow() override;
    void WinHelp(DWORD_PTR dwData, UINT nCmd = 0x0001) override;

    // The help context of a point on the screen (context help's pick).
    virtual DWORD_PTR HelpContextAtPoint(CPoint ptScreen);
    // Context help mode until a pick or Escape; FALSE when cancelled.
    BOOL DoContextHelpMode();

    // Data.
    BOOL m_bAutoMenuEnable = TRUE;
    int m_nWindow = -1; // the window number of a document's frame (":2"), -1 for none
    UINT m_nIDHelp = 0;
    HMENU m_hMenuDefault = nullptr;
    HACCEL m_hAccelTable = nullptr;
    UINT m_nIdleFlags = 0;
    CRuntimeClass* m_pFloatingFrameClass;
    CPtrList m_listControlBars;
    BOOL m_bHelpMode = FALSE;
    UINT m_nIDTracking = 0;    // the command the menu or a button points at
    UINT m_nIDLastMessage = 0; // the message shown last
    CView* m_pViewActive = nullptr;
    CString m_strTitle;
    int m_cModalStack = 0;
    HWND* m_phWndDisable = nullptr; // the windows a modal state disabled
    int m_nShowDelay = -1;
    BOOL m_bInRecalcLayout = FALSE;
    CRect m_rectBorder;
    DWORD m_dwPromptContext = 0;

protected:
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    int OnCreateHelper(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    virtual void OnUpdateFrameMenuFromView(HMENU) {}
    LPCSTR GetIconWndClass(DWORD dwDefaultStyle, UINT nIDResource);
    void UpdateFrameTitleFrom(LPCSTR lpszDocName);
    void NotifyFloatingWindows(DWORD dwFlags);
    void BringToTop(int nCmdShow);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    afx_msg BOOL OnNcActivate(BOOL bActive);
    afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
    afx_msg void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
    afx_msg void OnEnterIdle(UINT nWhy, CWnd* pWho);
    afx_msg LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPopMessageString(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnFloatStatus(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    afx_msg BOOL OnQueryEndSession();
    afx_msg LRESULT OnEndSession(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg BOOL OnToolTipText(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnUpdateKeyIndicator(CCmdUI* pCmdUI);
    afx_msg void OnContextHelp();
    afx_msg void OnHelp();
    afx_msg void OnUpdateContextHelp(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

    friend class CWinApp;
    friend class CDocTemplate;
};

namespace kn::mfc {
// The frames of this thread, made first first (floating frames included).
KN_EXPORT const std::vector<CFrameWnd*>& Frames();
// Leaves the window's visible children out of the DC's clipping region (a
// background erased without painting over them).
KN_EXPORT void ExcludeChildWindows(HWND hWnd, CDC* pDC);
} // namespace kn::mfc
