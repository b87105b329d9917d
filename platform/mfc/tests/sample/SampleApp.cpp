/*
 * Runs a small window program whose handlers note what reached them, so that tests can check how
 * messages and commands are routed. At startup it writes one setting and stops, hands its command
 * line to an instance already running, or builds the main frame with its children. From then on
 * the message maps choose the handlers, and many of these add a line to one shared log that the
 * tests read and clear. Switches on the application object turn on the noisier traces. The frame
 * object outlives its window and is deleted by the application at exit.
 */
#include "platform/mfc/tests/sample/SampleApp.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/kernel/Process.h"
#include "platform/mfc/tests/sample/SampleDialogs.h"
#include "platform/mfc/tests/sample/SampleDrag.h"

std::vector<std::string>& SampleLog() {
    // Made on first use, so it is ready whichever code logs first. Callers get the list itself and
    // can clear it.
    static std::vector<std::string> log;
    return log;
}

void Log(const std::string& entry) {
    SampleLog().push_back(entry);
}

// CSampleBaseWnd

BEGIN_MESSAGE_MAP(CSampleBaseWnd, CWnd)
ON_COMMAND(ID_CMD_BASE_ONLY, OnBaseOnly)
ON_COMMAND(ID_CMD_BOTH, OnBothBase)
ON_UPDATE_COMMAND_UI(ID_CMD_BOTH, OnUpdateBoth)
END_MESSAGE_MAP()

void CSampleBaseWnd::OnBaseOnly() {
    // The frame's map has no entry for this command, so the search goes on into this base map.
    Log("base-only");
}

void CSampleBaseWnd::OnBothBase() {
    // Not reached through a CSampleFrame, whose own entry for the same command is found first.
    Log("both-base");
}

void CSampleBaseWnd::OnUpdateBoth(CCmdUI* pCmdUI) {
    // The frame overrides the command but has no update entry for it, so its item is still enabled
    // from here.
    pCmdUI->Enable(TRUE);
}

// CReflectButton

BEGIN_MESSAGE_MAP(CReflectButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnReflectedClick)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
END_MESSAGE_MAP()

void CReflectButton::OnReflectedClick() {
    // A reflected notification comes back to the control that sent it. Taking it here keeps it
    // from the parent's handler for the same click.
    Log("reflect-button");
}

LRESULT CReflectButton::OnIdleUpdate(WPARAM, LPARAM) {
    // Idle updates come again and again, so they are logged just when a test asks for them.
    if (static_cast<CSampleApp*>(AfxGetApp())->m_traceIdleUpdate)
        Log("idle-update button");
    return 0;
}

// CReflectNotifier

BEGIN_MESSAGE_MAP(CReflectNotifier, CStatic)
ON_NOTIFY_REFLECT(NM_DBLCLK, OnReflectedDblClk)
END_MESSAGE_MAP()

void CReflectNotifier::OnReflectedDblClk(NMHDR*, LRESULT* pResult) {
    Log("reflect-notify");
    *pResult = 6;
}

// CTraceEdit

BOOL CTraceEdit::PreTranslateMessage(MSG* pMsg) {
    auto* pApp = static_cast<CSampleApp*>(AfxGetApp());
    if (pApp && pApp->m_tracePreTranslate && pMsg->message == WM_KEYDOWN)
        Log("pretranslate edit");
    return CEdit::PreTranslateMessage(pMsg);
}

// CSampleFrame

static UINT s_nRegistered = RegisterWindowMessageA(SAMPLE_REGISTERED_MESSAGE);
// Registered messages get their number at run time. The map refers to these variables, so they
// must stay static.
static UINT s_nFindMessage = RegisterWindowMessageA(FINDMSGSTRING);

BEGIN_MESSAGE_MAP(CSampleFrame, CSampleBaseWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_COPYDATA()
ON_WM_ENTERIDLE()
ON_WM_INITMENUPOPUP()
ON_WM_ENDSESSION()
ON_WM_DEVICECHANGE()
ON_COMMAND(ID_CMD_BOTH, OnBothDerived)
ON_COMMAND_RANGE(ID_CMD_RANGE_FIRST, ID_CMD_RANGE_LAST, OnRange)
ON_COMMAND(ID_CMD_PARENT, OnParentCommand)
ON_UPDATE_COMMAND_UI(ID_UPD_ENABLE, OnUpdateEnable)
ON_UPDATE_COMMAND_UI(ID_UPD_CHECK, OnUpdateCheck)
ON_UPDATE_COMMAND_UI(ID_UPD_RADIO, OnUpdateRadio)
ON_UPDATE_COMMAND_UI(ID_UPD_TEXT, OnUpdateText)
ON_BN_CLICKED(IDC_REFLECT, OnReflectParent)
ON_CONTROL_RANGE(BN_CLICKED, IDC_OPTION_FIRST, IDC_OPTION_LAST, OnOption)
ON_NOTIFY(NM_CLICK, IDC_NOTIFIER, OnNotifierClick)
ON_NOTIFY(NM_DBLCLK, IDC_NOTIFIER, OnNotifierDblClk)
ON_NOTIFY_RANGE(NM_RCLICK, IDC_OPTION_FIRST, IDC_OPTION_LAST, OnOptionNotify)
ON_UPDATE_COMMAND_UI_RANGE(ID_CMD_RANGE_FIRST, ID_CMD_RANGE_LAST, OnUpdateRange)
ON_MESSAGE(WM_SAMPLE_PING, OnPing)
ON_REGISTERED_MESSAGE(s_nRegistered, OnRegistered)
ON_REGISTERED_MESSAGE(s_nFindMessage, OnFindRequest)
ON_COMMAND(ID_SAMPLE_SETTINGS, OnSettings)
ON_COMMAND(ID_SAMPLE_EXIT, OnExit)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdate)
END_MESSAGE_MAP()

CSampleFrame::~CSampleFrame() {
    // Allocated in OnCreate and owned by the frame. The classes of these objects must therefore
    // not delete themselves when their windows go.
    delete m_pSource;
    delete m_pDrop;
    delete m_pFiles;
}

BOOL CSampleFrame::PreCreateWindow(CREATESTRUCT& cs) {
    // The single-instance search finds the program by its own class: the
    // class library's frame class copied under that name.
    WNDCLASS wc{};
    // The class has to be registered once per process; a later frame finds it and skips the
    // copying.
    if (!::GetClassInfoA(AfxGetInstanceHandle(), SAMPLE_FRAME_CLASS, &wc)) {
        AfxDeferRegisterClass(AFX_WNDFRAMEORVIEW);
        if (!::GetClassInfoA(AfxGetInstanceHandle(), AFX_WNDFRAMEORVIEW, &wc))
            return FALSE;
        // The copied description keeps the library's procedure and style; just the name differs.
        wc.lpszClassName = SAMPLE_FRAME_CLASS;
        if (!AfxRegisterClass(&wc))
            return FALSE;
    }
    cs.lpszClass = SAMPLE_FRAME_CLASS;
    // Keeps the white fill in OnPaint from painting over the child windows.
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}

BOOL CSampleFrame::PreTranslateMessage(MSG* pMsg) {
    auto* pApp = static_cast<CSampleApp*>(AfxGetApp());
    if (pApp && pApp->m_tracePreTranslate && pMsg->message == WM_KEYDOWN)
        Log("pretranslate frame");
    return CSampleBaseWnd::PreTranslateMessage(pMsg);
}

// Returning -1 at any step refuses the window, so CreateEx in InitInstance fails and the frame
// object is deleted there.
int CSampleFrame::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // The object has its window already while the window is being made.
    Log(m_hWnd && CWnd::FromHandlePermanent(m_hWnd) == this ? "create attached" : "create detached");
    if (CSampleBaseWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!m_button.Create("Reflect", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 34), this,
                         IDC_REFLECT))
        return -1;
    if (!m_edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(100, 10, 220, 34), this,
                       IDC_TRACE_EDIT))
        return -1;
    if (!m_notifier.Create("", WS_CHILD | WS_VISIBLE, CRect(230, 10, 260, 34), this, IDC_NOTIFIER))
        return -1;
    // The drag source, the drop target and the window that takes shell files.
    m_pSource = new CDragSourceWnd;
    m_pDrop = new CDropWnd;
    m_pFiles = new CFilesWnd;
    // Creation stops at the first child that fails. The objects already allocated stay with the
    // frame, whose destructor frees them.
    if (!m_pSource->Create(nullptr, "source", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 80, 110, 130),
                           this, IDC_DRAG_SOURCE) ||
        !m_pDrop->Create(nullptr, "drop", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL,
                         CRect(150, 80, 400, 230), this, IDC_DROP_TARGET) ||
        !m_pFiles->Create(nullptr, "files", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 150, 110, 230), this,
                          IDC_FILES_TARGET))
        return -1;
    // Needs the window handle, so it can come only after the creation above.
    m_pFiles->DragAcceptFiles();
    // These buttons have no window object; the frame tells them apart by id in its range handlers.
    // They stand 60 apart and are 56 wide: the first at x 10, the second at 70.
    for (UINT id = IDC_OPTION_FIRST; id <= IDC_OPTION_LAST; ++id)
        ::CreateWindowA("BUTTON", "Option", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                        10 + static_cast<int>(id - IDC_OPTION_FIRST) * 60, 40, 56, 20, m_hWnd,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), AfxGetInstanceHandle(), nullptr);
    return 0;
}

void CSampleFrame::OnPaint() {
    // Its constructor begins the paint and its destructor ends it. Without that the area would
    // stay invalid and WM_PAINT would keep coming.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    // Starts at y 70, below the row of option buttons, which ends at 60.
    dc.FillSolidRect(CRect(0, 70, rc.right, rc.bottom), RGB(255, 255, 255));
    CPen pen(PS_SOLID, 2, RGB(200, 0, 0));
    CBrush brush(RGB(0, 0, 160));
    CPen* pOldPen = dc.SelectObject(&pen);
    CBrush* pOldBrush = dc.SelectObject(&brush);
    dc.Rectangle(20, 90, 120, 150);
    // The old objects go back before the function ends, because brush and pen are destroyed before
    // the DC and must not be selected in it then.
    dc.SelectObject(pOldBrush);
    dc.SelectObject(pOldPen);
    dc.SetBkMode(TRANSPARENT);
    dc.TextOut(140, 110, "Sample");
    ++m_paints;
}

BOOL CSampleFrame::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyDataStruct) {
    // A hand-over of fewer than two bytes carries no command line.
    if (!pCopyDataStruct || pCopyDataStruct->cbData < 2 || !pCopyDataStruct->lpData)
        return FALSE;
    const char* text = static_cast<const char*>(pCopyDataStruct->lpData);
    // The length is bounded by the size received, so text without a terminator is not read past
    // its end. "/steps" arrives as 7 bytes and gives 6 characters.
    m_copied.assign(text, strnlen(text, pCopyDataStruct->cbData));
    Log("copydata");
    return TRUE;
}

void CSampleFrame::OnEnterIdle(UINT nWhy, CWnd* pWho) {
    m_enterIdle.push_back(nWhy);
    CSampleBaseWnd::OnEnterIdle(nWhy, pWho);
}

void CSampleFrame::OnInitMenuPopup(CMenu* pPopupMenu, UINT, BOOL bSysMenu) {
    // The system menu's items are not commands of this program and keep their own states.
    if (bSysMenu)
        return;
    // Every item's state comes from its update handler; a command nobody
    // handles is disabled.
    CCmdUI state;
    state.m_pMenu = pPopupMenu;
    state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = pPopupMenu->GetMenuItemID(static_cast<int>(state.m_nIndex));
        // A separator has id 0 and an item that opens a submenu has -1; neither has a command to
        // update.
        if (state.m_nID == 0 || state.m_nID == static_cast<UINT>(-1))
            continue;
        state.m_pSubMenu = nullptr;
        // The second argument asks for disabling when no handler is found. The search starts at
        // the frame and follows the normal command route.
        state.DoUpdate(this, TRUE);
    }
}

void CSampleFrame::OnEndSession(BOOL bEnding) {
    Log(bEnding ? "session ends" : "session goes on");
}

BOOL CSampleFrame::OnDeviceChange(UINT nEventType, DWORD_PTR dwData) {
    Log("device change " + std::to_string(nEventType) + " " + std::to_string(dwData));
    return TRUE;
}

void CSampleFrame::OnBothDerived() {
    Log("both-derived");
}

void CSampleFrame::OnRange(UINT nID) {
    Log("range " + std::to_string(nID));
}

void CSampleFrame::OnParentCommand() {
    Log("parent-cmd");
}

void CSampleFrame::OnUpdateEnable(CCmdUI* pCmdUI) {
    pCmdUI->Enable(FALSE);
}

void CSampleFrame::OnUpdateCheck(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(1);
}

void CSampleFrame::OnUpdateRadio(CCmdUI* pCmdUI) {
    pCmdUI->SetRadio(TRUE);
}

void CSampleFrame::OnUpdateText(CCmdUI* pCmdUI) {
    pCmdUI->SetText("Renamed");
}

void CSampleFrame::OnReflectParent() {
    Log("reflect-parent");
}

void CSampleFrame::OnOption(UINT nID) {
    Log("option " + std::to_string(nID));
}

void CSampleFrame::OnNotifierClick(NMHDR* pNMHDR, LRESULT* pResult) {
    // The sender gets the value stored in the result back from its notification, so a test can
    // check the return path as well as the log.
    Log("notify " + std::to_string(pNMHDR->idFrom));
    *pResult = 5;
}

void CSampleFrame::OnNotifierDblClk(NMHDR*, LRESULT*) {
    // Reached when the control leaves the double click to its parent; CReflectNotifier takes it by
    // its own reflect entry.
    Log("notify-parent dblclk");
}

void CSampleFrame::OnOptionNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
    Log("notify-range " + std::to_string(nID) + " from " + std::to_string(pNMHDR->idFrom));
    *pResult = 4;
}

void CSampleFrame::OnUpdateRange(CCmdUI* pCmdUI) {
    // One handler for the whole range: the item's own id tells them apart.
    pCmdUI->SetCheck(pCmdUI->m_nID == ID_CMD_RANGE_SECOND);
}

LRESULT CSampleFrame::OnPing(WPARAM wParam, LPARAM) {
    Log("ping " + std::to_string(wParam));
    return 77;
}

LRESULT CSampleFrame::OnRegistered(WPARAM wParam, LPARAM) {
    Log("registered " + std::to_string(wParam));
    return 88;
}

void CSampleFrame::OnSettings() {
    auto* pApp = static_cast<CSampleApp*>(AfxGetApp());
    CSettingsDlg dlg(this);
    dlg.m_nCount = m_nCount;
    // Reported before DoModal, which does not return until the dialog is closed.
    pApp->Step("settings shown");
    INT_PTR r = dlg.DoModal();
    // The dialog works on its own copy of the count. After Enter with 7 the frame holds 7; typing
    // 55 and pressing Esc gives IDCANCEL and leaves 7.
    if (r == IDOK)
        m_nCount = dlg.m_nCount;
    pApp->Step("settings closed " + std::to_string(r) + " count " + std::to_string(m_nCount));
}

void CSampleFrame::OnExit() {
    // Destroys the window but not the object, which ExitInstance deletes later.
    DestroyWindow();
}

LRESULT CSampleFrame::OnFindRequest(WPARAM, LPARAM lParam) {
    // The dialog is found through the message's data and compared with the one the frame knows, so
    // a request from another dialog is logged but not acted on.
    CFindReplaceDialog* pFind = CFindReplaceDialog::GetNotifier(lParam);
    if (!pFind || pFind != m_pFind)
        Log("find from a stranger");
    else if (pFind->IsTerminating()) {
        Log("find closing");
        // The closing dialog deletes its own object, so the pointer is dropped here and not
        // deleted.
        m_pFind = nullptr;
    } else if (pFind->FindNext()) {
        Log("find " + std::string(pFind->GetFindString()) + (pFind->SearchDown() ? " down" : " up"));
    }
    return 1;
}

LRESULT CSampleFrame::OnIdleUpdate(WPARAM, LPARAM) {
    if (static_cast<CSampleApp*>(AfxGetApp())->m_traceIdleUpdate)
        Log("idle-update frame");
    return 0;
}

// CSampleApp

BEGIN_MESSAGE_MAP(CSampleApp, CWinApp)
ON_COMMAND(ID_CMD_APP, OnAppCommand)
END_MESSAGE_MAP()

CSampleApp::CSampleApp() : CWinApp("Kinovia Sample") {}

BOOL CSampleApp::InitInstance() {
    // Comes before the frame, whose children include a drag source and a drop target that rely on
    // OLE.
    if (!AfxOleInit())
        return FALSE;
    // Must precede any profile call, since it decides where the settings are kept.
    SetRegistryKey(IDS_SAMPLE_KEY);
    std::string cmd = m_lpCmdLine ? m_lpCmdLine : "";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix with its space is 15 characters, which is where the words begin.
    if (cmd.rfind("/write-profile ", 0) == 0) {
        // A start that only writes one setting (for the tests of settings
        // shared between programs).
        std::istringstream words(cmd.substr(15));
        std::string section, entry, value;
        // The words are split at white space: "/write-profile A b 5" stores 5 under entry b of
        // section A, and a value cannot contain spaces.
        words >> section >> entry >> value;
        WriteProfileString(section.c_str(), entry.c_str(), value.c_str());
        // Ends the start before the search for a running instance, so a setting can be written
        // while the program is open.
        return FALSE;
    }
    // "/steps": a start on a display server that tells what it does.
    m_bSteps = cmd == "/steps";
    if (HWND hPrev = ::FindWindowA(SAMPLE_FRAME_CLASS, nullptr)) {
        // Another start runs: it comes to the front and gets the command line.
        if (::IsIconic(hPrev))
            ::ShowWindow(hPrev, SW_RESTORE);
        ::SetForegroundWindow(hPrev);
        // The size includes the terminator. An empty command line thus makes 1 byte, which
        // OnCopyData turns down. The text has to stay valid just until SendMessage returns.
        COPYDATASTRUCT cds{0, static_cast<DWORD>(cmd.size() + 1), const_cast<char*>(cmd.c_str())};
        ::SendMessageA(hPrev, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        return FALSE;
    }
    // The local object owns the menu until Detach, so the failing returns below free it. Without
    // the Detach its end would destroy the menu the window uses.
    CMenu menu;
    if (!menu.LoadMenu(IDR_SAMPLE_MENU))
        return FALSE;
    m_pFrame = new CSampleFrame;
    if (!m_pFrame->CreateEx(0, nullptr, "Sample", WS_OVERLAPPEDWINDOW, 40, 40, 420, 300, nullptr,
                            menu.m_hMenu)) {
        // The frame does not delete itself, so a failed creation leaves that to the caller.
        delete m_pFrame;
        m_pFrame = nullptr;
        return FALSE;
    }
    menu.Detach(); // the window owns it now
    m_pMainWnd = m_pFrame;
    m_pFrame->ShowWindow(m_nCmdShow);
    // Paints before the message loop starts, so the window has its contents when "ready" is
    // reported.
    m_pFrame->UpdateWindow();
    Step("ready");
    return TRUE;
}

void CSampleApp::Step(const std::string& step) const {
    // Flushed at once, because output to a pipe is buffered and whoever waits for a step would not
    // see it.
    if (m_bSteps)
        std::printf("%s\n", step.c_str()), std::fflush(stdout);
}

int CSampleApp::ExitInstance() {
    m_exited = true;
    Step("exit");
    // The object is deleted only once its window is gone. The null check covers a start that ended
    // without a frame.
    if (m_pFrame && !m_pFrame->m_hWnd) {
        delete m_pFrame;
        m_pFrame = nullptr;
    }
    return CWinApp::ExitInstance();
}

BOOL CSampleApp::OnIdle(LONG lCount) {
    // Noted before the base class does its work, so a round is recorded whatever the base returns.
    m_idle.push_back(lCount);
    return CWinApp::OnIdle(lCount);
}

BOOL CSampleApp::PreTranslateMessage(MSG* pMsg) {
    // Logged before the base call, which walks from the message's window up to the main window. A
    // key in a traced edit field thus reads app, edit, frame.
    if (m_tracePreTranslate && pMsg->message == WM_KEYDOWN)
        Log("pretranslate app");
    return CWinApp::PreTranslateMessage(pMsg);
}

int CSampleApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT nIDPrompt) {
    // Noted before the box opens, because the base call returns only when it is closed.
    m_boxes.push_back(lpszPrompt);
    return CWinApp::DoMessageBox(lpszPrompt, nType, nIDPrompt);
}

void CSampleApp::OnAppCommand() {
    // Neither the frame's map nor its base has an entry for this command, so the routing goes on
    // to the application.
    Log("app-cmd");
}
