/*
 * Starts the program in numbered steps, turns menu commands and command lines into opened
 * documents, and shuts down again. The ways of opening a file share one open request: it is reset,
 * filled with the kind and range, and must be complete before OpenDocumentFile runs. Settings are
 * loaded before the main frame exists and applied once it is shown. Files waiting in the queue are
 * opened from OnIdle. Resources are released by a routine that can run more than once, as several
 * exits lead to it.
 */
#include "paintapp/document/FrbApp.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "files/proxycache/Pfm.h"
#include "gallery/windows/CHoardWnd.h"
#include "paintapp/document/FrbChild.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/VideoFilters.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CRecentFileList.h"
#include "paintapp/dialogs/DialogHooks.h"
#include "paintapp/dialogs/FileNewDlg.h"
#include "paintapp/dialogs/OpenImgDlg.h"
#include "paintapp/dialogs/VideoOpenHook.h"
#include "paintapp/dialogs/WorkFileDlg.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/fbrc/FbrcNames.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/suite/zfccolor/ZfcColor.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/PrevInst.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/z32base/DisplayQueue.h"
#include "platform/user/User.h"

int CFrbApp::s_nFailStep = 0;

namespace {

constexpr int kModule = 14004;

// The application's profile under the registry key.
class CAppProfile : public IFrbProfile {
public:
    int fnGetInt(const char* s, const char* k, int d) override {
        CWinApp* app = AfxGetApp();
        // Without an application object the default is returned, and writes are dropped.
        return app ? int(app->GetProfileInt(s, k, d)) : d;
    }
    void fnWriteInt(const char* s, const char* k, int v) override {
        if (CWinApp* app = AfxGetApp())
            app->WriteProfileInt(s, k, v);
    }
    std::string fnGetString(const char* s, const char* k, const char* d) override {
        CWinApp* app = AfxGetApp();
        return app ? std::string(app->GetProfileString(s, k, d)) : std::string(d ? d : "");
    }
    void fnWriteString(const char* s, const char* k, const char* v) override {
        if (CWinApp* app = AfxGetApp())
            app->WriteProfileString(s, k, v);
    }
};

// Kept at file scope because the configuration object stores a pointer to it.
CAppProfile g_profile;

} // namespace

CFrbApp* FrbApp() {
    // The cast is unchecked and holds as long as the running application is a CFrbApp.
    return static_cast<CFrbApp*>(AfxGetApp());
}

BEGIN_MESSAGE_MAP(CFrbApp, CWinApp)
ON_COMMAND(57600, OnFileNew)
ON_COMMAND(57601, OnFileOpen)
ON_COMMAND(33001, OnOpenVideo)
ON_COMMAND(33005, OnPrintSetup)
ON_COMMAND(33002, OnOpenImages)
ON_COMMAND_EX_RANGE(57616, 57624, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI_RANGE(33001, 33100, OnUpdateMacroDisabled)
END_MESSAGE_MAP()

CFrbApp::CFrbApp() : CWinApp("framebrush") {}

CFrbApp::~CFrbApp() {
    fnReleaseStages();
}

BOOL CFrbApp::InitInstance() {
    // 1: the program folder.
    char module[PATH_MAX] = {};
    if (fnFail(1) || !::GetModuleFileName(nullptr, module, sizeof module))
        return FALSE;
    char full[PATH_MAX] = {};
    if (!::GetFullPathName(module, sizeof full, full, nullptr))
        return FALSE;
    m_strProgramFolder = full;
    // The slash is kept, so "/opt/fb/prog" becomes "/opt/fb/" and file names can be appended
    // directly.
    m_strProgramFolder.erase(m_strProgramFolder.find_last_of('/') + 1);
    // 2: the help files.
    m_strFilterHelp = m_strProgramFolder + "vfilter.hlp";
    m_strPaletteHelp = m_strProgramFolder + "swatchbar.hlp";
    // 3: one running copy.
    const std::string line = m_lpCmdLine ? m_lpCmdLine : "";
    if (fnFail(3))
        return FALSE;
    // An earlier copy gets the command line and is brought to the front, and this one ends.
    // ZL_PREVINST_NOWINDOW means there is no window to hand it to, and this copy still ends.
    if (HWND first = zlCheckPrevInst(kClass, kTag)) {
        if (first != ZL_PREVINST_NOWINDOW && ::IsWindow(first)) {
            if (::IsIconic(first))
                ::ShowWindow(first, SW_RESTORE);
            ::SetForegroundWindow(first);
            COPYDATASTRUCT data{};
            // The terminating zero is sent too, so an empty command line still makes a message of
            // 1 byte. The send gives up after 10 seconds, or earlier if the other copy hangs.
            data.cbData = DWORD(line.size() + 1);
            data.lpData = const_cast<char*>(line.c_str());
            DWORD_PTR result = 0;
            ::SendMessageTimeoutA(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 10000,
                                  &result);
        }
        return FALSE;
    }
    // Set only past the check above, so that ExitInstance calls zlExitInstance for the copy that
    // holds the tag and not for one that was turned away.
    m_bHoldsInstance = TRUE;
    // 4: OLE.
    if (fnFail(4) || !AfxOleInit())
        return FALSE;
    // 5: the suite's configuration block.
    m_pConfig = static_cast<Z32CFGBLOCK*>(std::calloc(1, sizeof(Z32CFGBLOCK)));
    if (fnFail(5) || !m_pConfig || !z32CfgGetConfig(m_hInstance, m_pConfig)) {
        // Cleared after freeing because ExitInstance frees the same pointer again.
        std::free(m_pConfig);
        m_pConfig = nullptr;
        return FALSE;
    }
    // 6: the profile.
    if (fnFail(6) || !Get_FBRC_InstanceHandle())
        return FALSE;
    // Has to come before the profile is read, as it decides where the recent files and settings
    // are stored. The 9 entries match the command range 57616 to 57624.
    SetRegistryKey(FBRC_REGISTRY_KEY);
    LoadStdProfileSettings(9);
    // 7: the document template.
    if (fnFail(7))
        return FALSE;
    m_pTemplate =
        new CFRBDocTemplate(102, RUNTIME_CLASS(CFrbDoc), RUNTIME_CLASS(CFrbMDIChild), RUNTIME_CLASS(CFrbView));
    AddDocTemplate(m_pTemplate);
    EnableShellOpen();
    // 8: the colour boxes.
    if (fnFail(8) || !InitZFCCOLOR(nullptr, 0))
        return FALSE;
    // 9: the settings.
    if (fnFail(9) || !fnLoadSettings())
        return FALSE;
    // 10: the main frame.
    auto* frame = new CMainFrame;
    if (fnFail(10) || !frame->LoadFrame(101, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        // An MFC frame deletes itself when its window is destroyed, so the object is deleted here
        // only while m_bMade is unset.
        if (!frame->m_bMade)
            delete frame;
        return FALSE;
    }
    // 11, 12: the main window and the suite's program menu.
    m_pMainWnd = frame;
    if (HMENU menu = ::GetMenu(frame->m_hWnd))
        z32CfgAddMenuItems(frame->m_hWnd, m_hInstance, frame->m_hWnd, menu);
    // The template's shared menu replaces the frame's own while a document is open, so it needs
    // the items as well.
    if (m_pTemplate->m_hMenuShared)
        z32CfgAddMenuItems(frame->m_hWnd, m_hInstance, frame->m_hWnd, m_pTemplate->m_hMenuShared);
    BuildFilterMenus();
    // 13: shown where the user left it.
    int show = m_nCmdShow;
    const bool minimised = show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE;
    CConfig& c = FrbConfig();
    // Only a plain start uses the saved state. Any other show command from the launcher is kept,
    // and without a saved size the frame stays where it was created.
    if (show == SW_SHOWNORMAL) {
        show = c.fnGetInt(FRB_SEC_GENERAL, "ShowCmd", 3);
        const int w = c.fnGetInt(FRB_SEC_GENERAL, "Width", 0), h = c.fnGetInt(FRB_SEC_GENERAL, "Height", 0);
        if (w > 0 && h > 0)
            frame->SetWindowPos(nullptr, c.fnGetInt(FRB_SEC_GENERAL, "Left", 0), c.fnGetInt(FRB_SEC_GENERAL, "Top", 0), w,
                                h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A minimised start is first shown restored, so the bars are laid out in a normal window. The
    // frame takes the requested state after that.
    frame->ShowWindow(minimised ? SW_RESTORE : show);
    frame->UpdateWindow();
    // 14: the video file library.
    zVideoInit();
    FrbInstallDialogHooks();
    // 15: the start-up settings.
    if (fnFail(15) || !fnApplyStartupSettings()) {
        if (m_hwndSplash)
            ::DestroyWindow(m_hwndSplash);
        m_hwndSplash = nullptr;
        // The window is already made, so it is destroyed and not deleted, and the main window
        // pointer is cleared because it would no longer be valid.
        frame->DestroyWindow();
        m_pMainWnd = nullptr;
        return FALSE;
    }
    // 16: the bars and the gallery window.
    frame->fnLayoutBars(show);
    // 18: the gallery window as the user left it.
    if (frame->m_pGallery && frame->m_bGalleryShown)
        reinterpret_cast<CWnd*>(frame->m_pGallery)->ShowWindow(SW_SHOWNOACTIVATE);
    // 19, 20.
    if (minimised)
        frame->ShowWindow(m_nCmdShow);
    if (m_hwndSplash)
        ::DestroyWindow(m_hwndSplash);
    m_hwndSplash = nullptr;
    // 21.
    HWEnableToolTips(g_bFrbToolTip);
    // From here on fnSaveSettings may write. After a start that broke off, it leaves the stored
    // settings alone.
    m_bStarted = TRUE;
    // 22.
    if (!line.empty())
        OpenFromCommandLine(line.c_str(), int(line.size()));
    // 23.
    frame->SetActiveWindow();
    return TRUE;
}

int CFrbApp::ExitInstance() {
    std::free(m_pConfig);
    m_pConfig = nullptr;
    ExitZFCCOLOR();
    if (m_bHoldsInstance)
        zlExitInstance(kTag);
    m_bHoldsInstance = FALSE;
    zVideoExit();
    fnReleaseStages();
    return CWinApp::ExitInstance();
}

void CFrbApp::fnReleaseStages() {
    // The flag and the pointers are cleared as they are released, so a second call finds nothing
    // to do. The destructor, ExitInstance and fnSaveSettings all rely on this.
    if (m_bPfm)
        pfmUninit();
    m_bPfm = FALSE;
    if (m_pSaveInfo) {
        zVideoFreeSaveFileInfo(m_pSaveInfo);
        std::free(m_pSaveInfo);
        m_pSaveInfo = nullptr;
    }
    if (m_hQueue)
        DeleteQueue(m_hQueue);
    m_hQueue = nullptr;
}

BOOL CFrbApp::fnLoadSettings() {
    FrbIniSettings ini = FrbReadIniSettings(FrbIniPath().c_str());
    FrbSetMaxFrames(ini.nMaxFrames);
    FrbSetNoticeDelay(ini.nNoticeDelay);
    if (!InitIButtonDLL())
        return FALSE;
    CConfig& c = FrbConfig();
    c.m_pProfile = &g_profile;
    c.fnLoadSections(m_pszAppName);
    // These values stand if the display query leaves them unset. The depth tells the settings
    // reader whether more than 256 colours are available.
    int kind = 0, bits = 24;
    disp32GetDevInfo(&kind, &bits);
    char cur[260] = {};
    ::GetCurrentDirectory(sizeof cur, cur);
    FrbSettings& s = FrbSettingsValues();
    FrbReadSettingValues(c, s, bits > 8, cur);
    g_nFrbButtonColor = s.nColorButton;
    g_bFrbBigButton = s.bBigButton;
    g_bFrbToolTip = s.bToolTip;
    IButtonAction(nullptr, s.nColorButton);
    std::strncpy(m_szDefPath, s.strDefPath.c_str(), sizeof m_szDefPath - 1);
    // The current folder was read above, before this changes it. An empty default path keeps the
    // folder the program was started in.
    if (m_szDefPath[0])
        ::SetCurrentDirectory(m_szDefPath);
    if (m_pRecentFileList) {
        m_pRecentFileList->m_nMaxDisplayLength = 0;
        // The list cannot grow past the names it has room for: a saved size of 12 with 9 names
        // gives 9.
        m_pRecentFileList->m_nSize = std::min(s.nSizeMRU, int(m_pRecentFileList->m_arrNames.size()));
    }
    EndFrameSequence();
    // The queue is made under this process's id and later read by fnOpenQueued. Without it the
    // start fails.
    m_hQueue = CreateQueue(DWORD(::getpid()), 0);
    return m_hQueue != nullptr;
}

BOOL CFrbApp::fnApplyStartupSettings() {
    CMainFrame* main = FrbMainFrame();
    // No tablet library yet.
    if (main)
        main->m_wndPaintManager.fnEnableWinTab(0, 0, 0, 1);
    SetEditTarget(3);
    if (main)
        main->fnBroadcast(FRB_COMMNOTIFY, 0xC0000, GetColorFilterMode(), FALSE);
    const FrbSettings& s = FrbSettingsValues();
    // Each colour is first set silently to one more than the saved value, so that the later
    // SetToolColor call is a real change even when the saved colour equals the initial one.
    SetToolColorSilently(1, s.crFore + 1);
    SetToolColorSilently(3, s.crBack + 1);
    SetToolColor(1, s.crFore);
    SetToolColor(3, s.crBack);
    ResetOpenRequest(0);
    if (main) {
        main->fnBroadcast(FRB_COMMNOTIFY, 0x10000, g_bFrbBigButton, FALSE);
        main->fnBroadcast(FRB_COMMNOTIFY, 0x20000, g_nFrbButtonColor, FALSE);
        main->fnBroadcast(FRB_COMMNOTIFY, 0x30000, g_bFrbToolTip, FALSE);
    }
    char temp[MAX_PATH] = {};
    // Without a temporary folder the start goes on. m_bPfm then stays unset and pfmUninit is not
    // called at the end.
    if (z32GetQuarroTempDir(temp)) {
        std::string index = std::string(temp) + FrbString(24052) + ".pfi";
        m_bPfm = pfmInit(index.c_str(), "~1z");
    }
    c32SetMbTitle(FrbString(20000).c_str());
    m_pSaveInfo = static_cast<VIOSAVEINFO*>(std::calloc(1, sizeof(VIOSAVEINFO)));
    if (!m_pSaveInfo) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 6);
        return FALSE;
    }
    // The size is filled in before the library is asked for the rest of the record.
    m_pSaveInfo->dwSize = sizeof(VIOSAVEINFO);
    zVideoGetSaveFileInfo(m_pSaveInfo);
    return TRUE;
}

void CFrbApp::fnSaveSettings() {
    // The tool, colours and button colour are collected from their live places just before
    // writing. The release below happens whether or not anything was written.
    if (m_bStarted) {
        char cur[260] = {};
        ::GetCurrentDirectory(sizeof cur, cur);
        FrbSettings& s = FrbSettingsValues();
        s.nToolId = GetCurrentTool();
        s.crFore = GetToolColor(1);
        s.crBack = GetToolColor(3);
        s.nColorButton = g_nFrbButtonColor;
        FrbWriteSettingValues(FrbConfig(), s, cur);
    }
    fnReleaseStages();
}

BOOL CFrbApp::OpenFromCommandLine(const char* pszText, int nLength) {
    OpenRequest& request = FrbOpenRequest();
    FrbCommandLine parsed;
    int result = FrbParseCommandLine(pszText, nLength, request, parsed);
    // A negative result is an error that is shown, and 0 means there is nothing to open. Both
    // return FALSE.
    if (result < 0) {
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    if (result == 0)
        return FALSE;
    char full[PATH_MAX] = {};
    if (!::GetFullPathName(parsed.strFile.c_str(), sizeof full, full, nullptr)) {
        // Clears the request so that nothing parsed from this line carries over to the next open.
        request.Reset(0);
        return FALSE;
    }
    CDocument* doc = OpenDocumentFile(full);
    // Showing the file this way needs an opened document and a main window. The view gets command
    // 33201 and is scrolled to its top left only after its frame is maximised.
    if (doc && parsed.bPresent && m_pMainWnd) {
        m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
        if (CFrbView* view = FrbActiveView()) {
            view->SendMessage(WM_COMMAND, 33201, 0);
            if (CFrameWnd* child = view->GetParentFrame())
                child->ShowWindow(SW_SHOWMAXIMIZED);
            view->ScrollToPosition(CPoint(0, 0));
        }
    }
    return doc != nullptr;
}

void CFrbApp::fnOpenQueued() {
    std::vector<char> line(FRB_CMDLINE_MAX + 2);
    for (;;) {
        int got = GetFromQueue(m_hQueue, line.data(), int(line.size()));
        if (got <= 0)
            break;
        const BOOL last = IsQueueEmpty(m_hQueue);
        // strnlen keeps the length inside the buffer even if an entry comes without a terminating
        // zero.
        OpenFromCommandLine(line.data(), int(strnlen(line.data(), line.size())));
        if (last)
            break;
    }
    m_bPendingFiles = FALSE;
}

BOOL CFrbApp::OnIdle(LONG lCount) {
    // During a paint stroke the program's own idle work is skipped, so queued files and display
    // work wait until it ends.
    if (g_bFrbPaintStroke)
        return CWinApp::OnIdle(lCount);
    if (d32DispatchQueue()) {
        CWinApp::OnIdle(lCount);
        // Returning TRUE asks for another idle call, so the display queue is emptied before files
        // are opened or tools updated.
        return TRUE;
    }
    // While a macro is being recorded the flag stays set, and the files are opened on a later idle
    // call.
    if (m_bPendingFiles && !g_bFrbMacroRecording)
        fnOpenQueued();
    FrbTemporaryToolIdle();
    FrbMarqueeIdle(m_nMarquee != 0);
    return CWinApp::OnIdle(lCount);
}

int CFrbApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT) {
    // MFC sends its own message boxes through here, so they appear in the suite's style. The help
    // id is not used.
    return zlShowMessageText(nullptr, nType, lpszPrompt);
}

BOOL CFrbApp::PreTranslateMessage(MSG* pMsg) {
    // FALSE means not handled, so the move still reaches its window. It only skips the checks for
    // accelerators and the like, which keeps strokes quick.
    if (g_bFrbPaintStroke && pMsg->message == WM_MOUSEMOVE)
        return FALSE;
    return CWinApp::PreTranslateMessage(pMsg);
}

void CFrbApp::OnFileNew() {
    // The document takes the size, rate and length File New accepted.
    CFileNewDlg dialog;
    if (dialog.DoModal() != IDOK)
        return;
    // A null path makes the template create a new document and not read a file.
    if (m_pTemplate)
        m_pTemplate->OpenDocumentFile(nullptr);
}

void CFrbApp::OnFileOpen() {
    // The work-file dialog: the file and the range chosen for it.
    const std::string filter = FrbString(26010);
    CWorkFileDlg dialog(TRUE, "zfb", nullptr, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(),
                        m_pMainWnd);
    if (dialog.DoModal() != IDOK)
        return;
    ResetOpenRequest(0);
    OpenRequest& request = FrbOpenRequest();
    request.nKind = FRB_OPEN_WORKFILE;
    // A first frame of 0 means no range was chosen, and the request keeps its reset values.
    if (dialog.m_nRangeFirst > 0) {
        request.nWorkFirst = dialog.m_nRangeFirst;
        request.nWorkLast = dialog.m_nRangeLast;
    }
    g_bFrbUserAbort = 0;
    OpenDocumentFile(dialog.GetPathName());
}

void CFrbApp::OnOpenVideo() {
    // With no video format installed the dialog would have nothing to offer, so a message is
    // shown.
    if (zVideoGetFileFmtNum() < 1) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(21004).c_str());
        return;
    }
    // The video library's open dialog with the program's Range and Help.
    char path[260] = {0};
    if (!FrbRunVideoOpen(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, path, sizeof path))
        return;
    ResetOpenRequest(0);
    OpenRequest& request = FrbOpenRequest();
    request.nKind = FRB_OPEN_VIDEO;
    // The dialog leaves the chosen range in the shared video-open state. It is copied to the
    // request before the document opens.
    request.nVideoFirst = FrbVideoOpen().nOpenFirst;
    request.nVideoLast = FrbVideoOpen().nOpenLast;
    OpenDocumentFile(path);
}

void CFrbApp::OnOpenImages() {
    // A still image opened as a clip of the length and rate chosen.
    CFileOpenImgDlg dialog(m_pMainWnd);
    dialog.m_nFrames = 15;
    dialog.m_dRate = 15.0;
    if (dialog.DoModal() != IDOK)
        return;
    ResetOpenRequest(0);
    OpenRequest& request = FrbOpenRequest();
    request.nKind = FRB_OPEN_IMAGE;
    request.nImageCount = dialog.m_nFrames;
    // The rate is passed as a fraction over 1000: 29.97 becomes 29970 / 1000. Rounding matters
    // because the product may fall just below the whole number.
    request.nRateNum = static_cast<uint32_t>(std::lround(dialog.m_dRate * 1000.0));
    request.nRateDen = 1000;
    OpenDocumentFile(dialog.GetPathName());
}

void CFrbApp::OnUpdateMacroDisabled(CCmdUI* pCmdUI) {
    pCmdUI->Enable(!g_bFrbMacroRecording);
}

BOOL CFrbApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList)
        return FALSE;
    // Command 57616 is entry 0. The list may be shorter than the command range, so the index is
    // checked against its size.
    const int index = int(nID) - 57616;
    if (index < 0 || index >= m_pRecentFileList->GetSize())
        return FALSE;
    CString name = (*m_pRecentFileList)[index];
    if (name.IsEmpty())
        return TRUE;
    // Cleared first, because an abort left from an earlier open would keep a failing entry in the
    // list.
    g_bFrbUserAbort = 0;
    ResetOpenRequest(0);
    FrbOpenRequest().nKind = FRB_OPEN_ANY;
    // A file that fails to open is dropped from the list, but not when the user stopped the
    // opening, since the file itself may be fine.
    if (!OpenDocumentFile(name) && !g_bFrbUserAbort)
        m_pRecentFileList->Remove(index);
    return TRUE;
}
