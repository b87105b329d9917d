// The MDI sample's application and main frame.

#include "examples/mfc-mdi-sample/MdiSampleApp.h"

#include <cstdio>

#include "examples/mfc-mdi-sample/MdiSampleOutline.h"
#include "examples/mfc-mdi-sample/MdiSampleSheets.h"

// Starts the application, builds its main frame and ends both, noting steps in a log. InitInstance
// registers the one document template and loads the frame, whose OnCreate makes the bars and then
// restores their layout; OnClose stores it under the same profile name. Notes go through MdiNote
// into the one list returned here. The frame's and the application's handlers of ID_TEST_SHARED
// both ask TakeShared, so the set of names decides which of them takes the command.
std::vector<std::string>& MdiLog() {
    static std::vector<std::string> log;
    return log;
}

// "/steps": the program tells its steps on its output (a start on a
// display server driven from outside).
static bool g_steps = false;

// The entry is logged in any case and printed only under "/steps". The flush lets a program
// reading the output through a pipe see each step as it happens.
void MdiNote(const std::string& entry) {
    MdiLog().push_back(entry);
    if (g_steps)
        std::printf("%s\n", entry.c_str()), std::fflush(stdout);
}

// Returns the set itself, so a caller can erase or insert a name and the next command already
// follows the change.
std::set<std::string>& SharedHandlers() {
    static std::set<std::string> handlers{"view", "doc", "template", "child", "frame", "app"};
    return handlers;
}

// FALSE from an ON_COMMAND_EX handler sends the command further along the route: with "frame"
// erased, the main frame declines and the application is asked next.
BOOL TakeShared(const char* who) {
    if (!SharedHandlers().count(who))
        return FALSE;
    MdiNote(std::string(who) + ":shared");
    return TRUE;
}

namespace {

// The leading separator is the pane for the message text. SetIndicators in OnCreate is given the
// count 4, which must follow any change here.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

} // namespace

// Main frame

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_COMMAND(ID_TEST_FRAME, OnTestFrame)
ON_COMMAND_EX(ID_TEST_SHARED, OnShared)
ON_COMMAND_EX(ID_VIEW_DIALOGBAR, OnBarCheckCommand)
ON_UPDATE_COMMAND_UI(ID_VIEW_DIALOGBAR, OnUpdateControlBarMenu)
ON_COMMAND_EX(ID_VIEW_FLOATBAR, OnBarCheckCommand)
ON_UPDATE_COMMAND_UI(ID_VIEW_FLOATBAR, OnUpdateControlBarMenu)
ON_COMMAND(ID_TOOLS_OPTIONS, OnToolsOptions)
ON_COMMAND(ID_TOOLS_WIZARD, OnToolsWizard)
ON_COMMAND(ID_VIEW_OUTLINE, OnViewOutline)
ON_UPDATE_COMMAND_UI(ID_VIEW_OUTLINE, OnUpdateViewOutline)
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    // The base class goes first, since the bars need the finished frame as their parent. Any -1
    // below makes the creation of the window fail, and LoadFrame with it.
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    m_pFloatingFrameClass = RUNTIME_CLASS(CSampleFloatFrame);
    if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT,
                               WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY) ||
        !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    CString title;
    title.LoadString(IDS_TOOLBAR_TITLE);
    m_wndToolBar.SetWindowText(title);
    if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, 4))
        return -1;
    if (!m_wndDialogBar.Create(this, IDD_MAIN_BAR, CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, IDW_MAIN_DIALOGBAR))
        return -1;
    m_wndDialogBar.SetWindowText("Dialog Bar");
    if (!m_wndFloatBar.Create(this, IDD_FLOAT_BAR, CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY, IDW_FLOAT_BAR))
        return -1;
    title.LoadString(IDS_FLOATBAR_TITLE);
    m_wndFloatBar.SetWindowText(title);

    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    m_wndDialogBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    // No side is allowed, so this bar can only float. CSampleFloatFrame recognises it by this
    // empty style and hides it on a double click on the caption.
    m_wndFloatBar.EnableDocking(0);
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_wndToolBar);
    DockControlBar(&m_wndDialogBar);
    FloatControlBar(&m_wndFloatBar, CPoint(420, 260));
    // The bar is floated first and hidden afterwards, so it already has a floating frame and a
    // place when the View command shows it.
    ShowControlBar(&m_wndFloatBar, FALSE, FALSE);
    // Comes last because the stored layout refers to bars that must exist by now, and because it
    // is to override the default places set above.
    LoadBarState(kBarProfile);
    return 0;
}

void CMainFrame::OnClose() {
    // The layout is kept before the bars go.
    SaveBarState(kBarProfile);
    MdiNote(m_wndToolBar.IsFloating() ? "closing, tool bar floating" : "closing, tool bar docked");
    // The base class may still keep the frame open, for instance when the user cancels the
    // question about a changed document. The layout is then stored and the note made all the same.
    CMDIFrameWnd::OnClose();
}

void CMainFrame::OnTestFrame() {
    MdiNote("frame:frame");
}

BOOL CMainFrame::OnShared(UINT) {
    return TakeShared("frame");
}

void CMainFrame::OnViewOutline() {
    if (m_pOutline && ::IsWindow(m_pOutline->m_hWnd)) {
        // SW_SHOWNA shows the outline without activating it, so the active document window keeps
        // the focus.
        m_pOutline->ShowWindow(m_pOutline->IsWindowVisible() ? SW_HIDE : SW_SHOWNA);
        return;
    }
    auto* pFrame = new COutlineFrame;
    CRect rect(600, 120, 600 + 360, 120 + 240);
    if (!pFrame->Create(nullptr, "Outline", COutlineFrame::kStyle, rect, this)) {
        // A frame that failed to come up deleted itself with its window.
        m_pOutline = nullptr;
        return;
    }
    m_pOutline = pFrame;
    // A document template would send this message itself; a frame made with Create has to do it,
    // or the views inside would miss their OnInitialUpdate.
    pFrame->SendMessageToDescendants(WM_INITIALUPDATE, 0, 0, TRUE, TRUE);
    pFrame->RecalcLayout();
    pFrame->ShowWindow(SW_SHOWNA);
}

void CMainFrame::OnUpdateViewOutline(CCmdUI* pCmdUI) {
    pCmdUI->SetCheck(m_pOutline && ::IsWindow(m_pOutline->m_hWnd) && m_pOutline->IsWindowVisible());
}

void CMainFrame::OnToolsOptions() {
    COptionsSheet sheet(this);
    INT_PTR result = sheet.DoModal();
    MdiNote(result == IDOK ? "options:ok" : "options:cancel");
}

// The wizard's document: its name for a title, its number of lines.
void CMainFrame::OnToolsWizard() {
    CNewDocumentWizard wizard(this);
    // A finished wizard returns ID_WIZFINISH and not IDOK; with any other result no document is
    // made.
    if (wizard.DoModal() != ID_WIZFINISH)
        return;
    // The command runs within this call and is not posted, so the new child is already the active
    // one when MDIGetActive is asked.
    AfxGetApp()->OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr);
    CMDIChildWnd* pChild = MDIGetActive();
    CView* pView = pChild ? pChild->GetActiveView() : nullptr;
    // The cast relies on InitInstance registering a single template, whose documents are CTextDoc.
    // A second document type would need a check here.
    auto* pDoc = pView ? static_cast<CTextDoc*>(pView->GetDocument()) : nullptr;
    if (!pDoc)
        return;
    // Replaces the line that OnNewDocument put in: with m_nLines at 3 the document holds three
    // times "A new line".
    pDoc->m_lines.assign(static_cast<size_t>(wizard.m_size.m_nLines), CString("A new line"));
    pDoc->SetTitle(wizard.m_name.m_strName);
    pDoc->SetModifiedFlag();
    pDoc->UpdateAllViews(nullptr);
}

// Application

BEGIN_MESSAGE_MAP(CMdiSampleApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
ON_COMMAND(ID_TEST_APP, OnTestApp)
ON_COMMAND_EX(ID_TEST_SHARED, OnShared)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CMdiSampleApp::CMdiSampleApp() : CWinApp("MDI Sample") {}

BOOL CMdiSampleApp::InitInstance() {
    // Must precede everything that reads the profile: the recent files in the next call and the
    // bars' layout, which OnCreate loads during LoadFrame.
    SetRegistryKey("Kinovia Samples");
    LoadStdProfileSettings(4);
    m_pTemplate = new CTextTemplate(IDR_TEXTTYPE, RUNTIME_CLASS(CTextDoc), RUNTIME_CLASS(CChildFrame),
                                    RUNTIME_CLASS(CTextView));
    // The application owns the template from here on and deletes it; m_pTemplate only refers to
    // it.
    AddDocTemplate(m_pTemplate);
    auto* pFrame = new CMainFrame;
    if (!pFrame->LoadFrame(IDR_MAINFRAME)) {
        delete pFrame;
        return FALSE;
    }
    // The framework ends the program when the window in m_pMainWnd is destroyed.
    m_pMainWnd = m_pFrame = pFrame;
    EnableShellOpen();
    RegisterShellFileTypes(TRUE);
    pFrame->DragAcceptFiles();
    pFrame->ShowWindow(m_nCmdShow);
    pFrame->UpdateWindow();
    if (m_lpCmdLine && std::string(m_lpCmdLine) == "/steps") {
        g_steps = true;
        // Where the tool bar's gripper is on the screen.
        CRect bar;
        pFrame->m_wndToolBar.GetWindowRect(&bar);
        // Noted after g_steps is set, so it is printed, and after the frame is shown, so the
        // position is final. A bar at 100, 50 gives "ready grip 103 58".
        MdiNote("ready grip " + std::to_string(bar.left + 3) + " " + std::to_string(bar.top + 8));
    }
    return TRUE;
}

int CMdiSampleApp::ExitInstance() {
    // The frame is gone by now, so the pointer is cleared before anyone can use it.
    m_pFrame = nullptr;
    int result = CWinApp::ExitInstance();
    MdiNote("exit");
    return result;
}

void CMdiSampleApp::OnTestApp() {
    MdiNote("app:app");
}

BOOL CMdiSampleApp::OnShared(UINT) {
    return TakeShared("app");
}

void CMdiSampleApp::OnAppAbout() {
    AfxMessageBox("MDI Sample", MB_OK | MB_ICONINFORMATION);
}
