// capdesk's application: start-up with one instance, the document and the
// view that starts the capture manager, opening files for playback, and
// the playback window.

#include "capture/app/CapDeskApp.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Messages.h"
#include "capture/app/core/Naming.h"
#include "gallery/core/GalleryLibrary.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Threads.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/mfc/CRecentFileList.h"
#include "platform/mm/Wave.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/z32fido/Z32Fido.h"
#include "platform/suite/zfccomm/PrevInst.h"

using namespace capdesk;

// Runs a video capture and playback program on MFC. InitApplication admits one instance, loads
// settings and registers window classes; InitInstance then creates the frame, whose view starts
// the capture manager in its OnCreate. Windows and helpers share the state returned by Cap(),
// where modeFlags and transportState decide which picture is shown and what clicks and the space
// bar do, and they act mostly by sending commands to the main window. Playback has a fixed order:
// file info is fetched, the player begun on it, the player ended, and the info released last.
CVCapApp* CapApp() { return static_cast<CVCapApp*>(AfxGetApp()); }
// Null until the application has a main window, so callers reached during start-up must test the
// result.
CMainFrame* MainFrame() {
    CWnd* w = AfxGetMainWnd();
    return w ? static_cast<CMainFrame*>(w) : nullptr;
}

// ---- the application ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVCapApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

CVCapApp::CVCapApp() : CWinApp("Video Capture") {}

namespace {

const char* kFrameClass = "VCFrame";
const char* kInstanceTag = "ZLVC";

// A class that already exists counts as success and keeps its earlier style and brush; the
// arguments are then ignored.
bool RegisterOnce(const char* name, UINT style, HICON icon, HBRUSH background) {
    WNDCLASSA wc{};
    if (GetClassInfoA(AfxGetInstanceHandle(), name, &wc))
        return true;
    wc = WNDCLASSA{};
    wc.style = style;
    // DefWindowProcA is enough here because MFC puts its own window procedure in place when a
    // window of the class is created.
    wc.lpfnWndProc = DefWindowProcA;
    wc.cbClsExtra = 10;
    wc.cbWndExtra = 10;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hIcon = icon;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

HBRUSH g_backgroundBrush = nullptr;

}  // namespace

// The brush is made at first use and cached, so a changed customColor shows only after
// UpdateBackgroundBrush has dropped the old one. Callers must not delete the handle; it is freed
// there and in ExitInstance.
HBRUSH WorkspaceBrush() {
    if (!g_backgroundBrush)
        g_backgroundBrush = CreateSolidBrush(Cap().program.prefs.customColor);
    return g_backgroundBrush;
}

// Call this after backgroundColor or customColor has changed. For the bitmap background the class
// brush becomes null, so Windows has no colour to erase with; otherwise a fresh brush is made and
// set on the classes of the view and the main window.
void UpdateBackgroundBrush() {
    CapDeskState& c = Cap();
    HBRUSH brush = nullptr;
    if (c.program.prefs.backgroundColor != kBackBitmap) {
        if (g_backgroundBrush)
            DeleteObject(g_backgroundBrush);
        // Cleared before WorkspaceBrush() is called, which would otherwise return the deleted
        // handle.
        g_backgroundBrush = nullptr;
        brush = WorkspaceBrush();
    }
    for (CWnd* w : {static_cast<CWnd*>(c.view), AfxGetMainWnd()})
        if (w && w->m_hWnd)
            SetClassLongPtrA(w->m_hWnd, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(brush));
}

// The program's record in the suite's table of running programs; true when
// no other program of the family runs (the splash is shown only then).
bool RegisterWithSuite(HWND main) {
    ZFDREGISTER record{};
    record.dwProcessId = GetCurrentProcessId();
    // The copy stops one byte short of the field, and the zeroed record supplies the terminator
    // for a title that is too long.
    std::strncpy(record.szConfigName, ProgramTitle().c_str(), sizeof record.szConfigName - 1);
    std::strncpy(record.szClassName, "VCFrame", sizeof record.szClassName - 1);
    GetModuleFileNameA(nullptr, record.szModulePath, sizeof record.szModulePath);
    record.bKind = 6;
    // Window handles carry 32 significant bits even in 64-bit Windows, so the narrowing loses
    // nothing.
    record.dwMainWindow = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(main));
    record.dwFlags = 0x2F;
    record.dwFamily = Z32CFG_FAMILY;
    zfdRegister(&record, 1);
    return zfdIsOtherFamilyIsFound("VCFrame", Z32CFG_FAMILY) == 0;
}

// FALSE ends the start. The order matters: the registry key comes before any profile access, the
// state is reset before the command line is stored in it, and the settings are loaded before the
// brush is made from their colour.
BOOL CVCapApp::InitApplication() {
    SetRegistryKey(LoadText(61221).c_str());
    CapDeskState& c = Cap();
    c = CapDeskState{};
    c.commandLineFile = GetQuotedArgument(m_lpCmdLine ? m_lpCmdLine : "");
    c.windowsKind = WindowsKindOf(GetVersion());
    m_splashWanted = SplashWanted(m_lpCmdLine ? m_lpCmdLine : "");
    // One running copy per user: a later start brings the first forward,
    // hands it its quoted file and ends without a window.
    if (HWND first = zlCheckPrevInst(kFrameClass, kInstanceTag)) {
        m_secondInstance = true;
        if (first != ZL_PREVINST_NOWINDOW && IsWindow(first)) {
            SetForegroundWindow(first);
            if (IsIconic(first))
                ShowWindow(first, SW_RESTORE);
            if (!c.commandLineFile.empty()) {
                // The path travels through the profile because a pointer from this process would
                // mean nothing in the first one. The -1 in the posted command stands where
                // InitInstance passes a string pointer.
                WriteProfileString(kSecMain, "INIT_OPEN", c.commandLineFile.c_str());
                PostMessageA(first, WM_COMMAND, kCmdOpenFile, static_cast<LPARAM>(-1));
            }
        }
        return FALSE;
    }
    // Tells ExitInstance that the instance tag is held and has to be given back.
    m_holdsInstance = true;
    // Program initialisation: settings, strings, the video file library.
    Profile profile = ReadProfile();
    c.program = LoadProgramSettings(profile);
    c.modeFlags = c.program.modeFlags;
    char module[MAX_PATH] = {0};
    GetModuleFileName(nullptr, module, sizeof module);
    c.programFolder = FolderOfPath(module);
    c.waveOutDevices = static_cast<int>(waveOutGetNumDevs());
    if (zVideoInit() <= 0) {
        ShowMessageId(nullptr, 5000);
        return FALSE;
    }
    if (!RegisterOnce(kFrameClass, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadIconA(nullptr, IDI_APPLICATION), nullptr) ||
        !RegisterOnce("VC_View", CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, nullptr, WorkspaceBrush()) ||
        !RegisterOnce("VC_Movie", CS_CLASSDC | CS_HREDRAW | CS_VREDRAW, nullptr, WorkspaceBrush())) {
        MessageBoxA(nullptr, "Fail to register WindowClass", "InitApplication", MB_OK);
        return FALSE;
    }
    return CWinApp::InitApplication();
}

// The window must exist before the bars are docked, the suite is told its handle or commands are
// queued. FALSE is returned when the view could not start capture or no main window came out of
// OnFileNew.
BOOL CVCapApp::InitInstance() {
    AfxSetResourceHandle(CapDeskResModule());
    // Zero keeps MFC from creating its own recent file list; the next lines install one with this
    // program's section and length.
    LoadStdProfileSettings(0);
    m_pRecentFileList = new CRecentFileList(0, "VC::Recent File List", "File%d", Cap().program.prefs.fileNames, 30);
    m_pRecentFileList->ReadList();
    AddDocTemplate(new CSingleDocTemplate(128, RUNTIME_CLASS(CVCapDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CVCapView)));
    // Creates document, frame and view in one go. The view's OnCreate runs StartCaptureManager
    // inside this call, so startFailed is already settled when it is tested below.
    OnFileNew();
    CapDeskState& c = Cap();
    if (c.startFailed || !m_pMainWnd)
        return FALSE;
    MainFrame()->DockBarsAtStart();
    InitDeviceControl(MainFrame());
    InstallMenuHelpKey();
    m_pMainWnd->ShowWindow(MainFrame()->m_startMaximised ? SW_SHOWMAXIMIZED : SW_SHOW);
    m_pMainWnd->UpdateWindow();
    // The splash, unless switched off or another program of the suite runs;
    // it goes after a second and a half, or at a key or a click.
    if (RegisterWithSuite(m_pMainWnd->m_hWnd) && m_splashWanted) {
        RECT r{};
        m_pMainWnd->GetWindowRect(&r);
        m_hSplash = z32CfgShowSplash(&r, AfxGetInstanceHandle());
        if (m_hSplash) {
            m_splash = true;
            // Mouse input goes to the main window while the splash is up; CloseSplash releases the
            // capture and stops the timer.
            m_pMainWnd->SetCapture();
            m_pMainWnd->SetTimer(kSplashTimer, 1500, nullptr);
        }
    }
    m_pMainWnd->SendMessage(WM_COMMAND, kCmdUnfreeze, 0);
    const bool named = !c.commandLineFile.empty();
    // The first command is chosen from the full mode flags, so this has to happen before the next
    // line reduces them. A start with a named file drops them all; otherwise the kModeCarried bits
    // survive.
    m_firstCommand = FirstViewCommand(named, c.captureAvailable, c.modeFlags, CaptureCaps().overlay != 0);
    c.modeFlags = named ? 0 : c.modeFlags & kModeCarried;
    // Posted, so it runs once the message loop is going, and ahead of the open command queued
    // after it.
    m_pMainWnd->PostMessage(WM_COMMAND, static_cast<WPARAM>(m_firstCommand), 0);
    if (named)
        m_pMainWnd->PostMessage(WM_COMMAND, kCmdOpenFile, reinterpret_cast<LPARAM>(c.commandLineFile.c_str()));
    // The suite's tools in the main menu.
    m_cfgHelpId = z32CfgAddMenuItems(m_pMainWnd->m_hWnd, AfxGetInstanceHandle(), m_pMainWnd->m_hWnd,
                                     ::GetMenu(m_pMainWnd->m_hWnd));
    // The menu was extended after the window was shown, and Windows doesn't redraw a menu bar by
    // itself.
    m_pMainWnd->DrawMenuBar();
    return TRUE;
}

// May be called at any time; without a splash it does nothing.
void CVCapApp::CloseSplash() {
    if (!m_splash)
        return;
    // Cleared first, so a call that comes back here while the window is being destroyed returns at
    // once.
    m_splash = false;
    if (m_hSplash && IsWindow(m_hSplash))
        DestroyWindow(m_hSplash);
    m_hSplash = nullptr;
    if (m_pMainWnd && m_pMainWnd->m_hWnd) {
        m_pMainWnd->KillTimer(kSplashTimer);
        // Another window may have taken the capture since; it is released only while the main
        // window still has it.
        if (GetCapture() == m_pMainWnd->m_hWnd)
            ReleaseCapture();
        if (CVCapView* view = Cap().view)
            view->Invalidate();
    }
}

// File info is released before zVideoExit, because freeing it is a call into the video library.
// The flags set in InitApplication keep a second instance from unregistering or from overwriting
// the first one's settings.
int CVCapApp::ExitInstance() {
    CloseSplash();
    RemoveMenuHelpKey();
    ReleaseFileInfo();
    FreeWorkspaceBitmap();
    zVideoExit();
    if (!m_secondInstance)
        zfdUnregister(GetCurrentProcessId());
    if (m_holdsInstance) {
        zlExitInstance(kInstanceTag);
        m_holdsInstance = false;
    }
    if (!m_secondInstance) {
        Profile out;
        CapDeskState& c = Cap();
        // Saved as 16 bits, so a mode flag above bit 15 would not reach the profile.
        c.program.modeFlags = static_cast<uint16_t>(c.modeFlags);
        WriteExitSettings(c.program, out);
        WriteProfile(out);
    }
    if (g_backgroundBrush) {
        DeleteObject(g_backgroundBrush);
        g_backgroundBrush = nullptr;
    }
    return CWinApp::ExitInstance();
}

// Sees messages before they are dispatched. TRUE swallows a message; the splash part lets
// everything but the space key go on to its normal handling.
BOOL CVCapApp::PreTranslateMessage(MSG* msg) {
    CapDeskState& c = Cap();
    if (m_splash) {
        if (!m_hSplash || !IsWindow(m_hSplash)) {
            // The splash window has gone by itself, but the capture and the timer still have to be
            // given back.
            CloseSplash();
        } else if (msg->message == WM_KEYDOWN || msg->message == WM_LBUTTONDOWN ||
                   (msg->message == WM_CLOSE && m_pMainWnd && msg->hwnd == m_pMainWnd->m_hWnd)) {
            CloseSplash();
            if (msg->message == WM_KEYDOWN && msg->wParam == VK_SPACE)
                return TRUE;  // the key only dismissed the splash
        }
    }
    // Space toggles play and pause in playback mode, and freeze and unfreeze otherwise. In
    // playback mode without an open file the command stays 0 and the key passes on as usual.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_SPACE && m_pMainWnd) {
        UINT command = 0;
        if (c.modeFlags & kModePlayback) {
            if (c.modeFlags & kModeFileOpen)
                command = c.transportState == kCmdPlay ? kCmdPause : kCmdPlay;
        } else {
            command = c.frozen ? kCmdUnfreeze : kCmdFreeze;
        }
        if (command) {
            m_pMainWnd->SendMessage(WM_COMMAND, command, 0);
            return TRUE;
        }
    }
    // GetKeyState is negative while a key is down, so this takes plain F1 and leaves Shift+F1 and
    // Ctrl+F1 to the base class.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && m_pMainWnd && GetKeyState(VK_SHIFT) >= 0 &&
        GetKeyState(VK_CONTROL) >= 0) {
        m_pMainWnd->SendMessage(WM_COMMAND, kCmdContextHelp, 0);
        return TRUE;
    }
    return CWinApp::PreTranslateMessage(msg);
}

// The old list is written out before it is deleted, and the new one reads it back, so entries
// survive a change of length. Going from 9 to 4, for instance, keeps File1 to File4.
void CVCapApp::ResetRecentFileList(int count) {
    if (m_pRecentFileList) {
        m_pRecentFileList->WriteList();
        delete m_pRecentFileList;
    }
    m_pRecentFileList = new CRecentFileList(0, "VC::Recent File List", "File%d", count, 30);
    m_pRecentFileList->ReadList();
}

void CVCapApp::AddToRecentFileList(LPCSTR path) {
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

void CVCapApp::OnFileOpen() {
    CapDeskState& c = Cap();
    // A playing movie is paused before the modal dialog opens. If the dialog is cancelled, nothing
    // here resumes it.
    if ((c.modeFlags & kModePlayback) && c.transportState == kCmdPlay)
        m_pMainWnd->SendMessage(WM_COMMAND, kCmdPause, 0);
    // The movie types of the open dialog, each with its own patterns, from
    // the folder last opened from.
    const std::string filter = DialogFilter(LoadText(8001));
    const std::string folder = GetProfileString("VCAP4_OPEN", "InitDir", "").GetString();
    char file[MAX_PATH] = {0};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameA(&ofn))
        return;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    // Stored before the file is opened, so the folder is remembered even when the file turns out
    // to be unplayable.
    WriteProfileString("VCAP4_OPEN", "InitDir", FolderOfPath(file).c_str());
    OpenDocumentFile(file);
}

// Replaces whatever is playing with the given file. It returns null on failure, after a message;
// on success it returns the new document, or the frame's active one if MFC supplied none.
CDocument* CVCapApp::OpenDocumentFile(LPCSTR path) {
    CapDeskState& c = Cap();
    CMainFrame* frame = MainFrame();
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // Common exit once the old file has been given up: it clears both playback flags, frees the
    // info and sends kCmdPlayback so the frame can follow. Callers must have closed a player
    // first, since the info is released here.
    auto fail = [&](UINT message) -> CDocument* {
        if (message)
            ShowMessageId(frame ? frame->m_hWnd : nullptr, message);
        c.modeFlags &= ~(kModeFileOpen | kModePlayback);
        ReleaseFileInfo();
        if (frame)
            frame->SendMessage(WM_COMMAND, kCmdPlayback, 0);
        SetCursor(old);
        return nullptr;
    };
    std::error_code ec;
    // A null, empty or missing path ends here before any state is touched, so a file already open
    // stays open. The error code argument keeps the check from throwing.
    if (!path || !*path || !std::filesystem::is_regular_file(path, ec)) {
        ShowMessageId(frame ? frame->m_hWnd : nullptr, 9682);
        SetCursor(old);
        return nullptr;
    }
    if (c.modeFlags & (kModeOverlay | kModePreview))
        zvcSetMode(CAPMODE_OFF);
    if (c.program.disableDriverBeforePlayback && c.driverConnected) {
        zvcDisconnectDriver();
        // driverReleased records that the driver was disconnected here for playback.
        c.driverConnected = false;
        c.driverReleased = true;
    }
    // The old player is closed while its file info is still valid, and the info is released before
    // the structure is cleared; any other order would lose what the library has to free.
    if (c.modeFlags & kModeFileOpen)
        CloseFilePlayback();
    ReleaseFileInfo();
    // Stays valid even if path points into c.fileInfo, which the next line clears.
    std::string copy = path;
    c.fileInfo = VIOFILEINFO{};
    c.fileInfo.dwSize = sizeof(VIOFILEINFO);
    std::strncpy(c.fileInfo.szFileName, copy.c_str(), sizeof c.fileInfo.szFileName - 1);
    c.fileInfoHeld = zVideoGetFileInfo(&c.fileInfo) >= 1;
    if (!c.fileInfoHeld)
        return fail(5003);
    // One usable track is enough. Video with 0 frames passes if there are audio frames, but is
    // refused when the file has no audio.
    if ((!c.fileInfo.wHasVideo || !c.fileInfo.dwFrames) && (!c.fileInfo.wHasAudio || !c.fileInfo.dwAudioFrames)) {
        SetLastErrorCode(-1007);
        return fail(5004);
    }
    // Audio-only files skip this test, as they have no frame rate to check.
    if (c.fileInfo.wHasVideo && PlaybackFrameRate(0, c.fileInfo.dwRate) == 0)
        return fail(5004);
    c.fileHasAudio = c.fileInfo.wHasAudio != 0;
    c.fileHasVideo = c.fileInfo.wHasVideo != 0;
    if (!StartFilePlayback()) {
        CloseFilePlayback();
        return fail(5003);
    }
    c.modeFlags |= kModeFileOpen;
    // With 250 frames this gives 0, 1, 250, 250. An audio file with 0 frames gives 0, 1, 1, 0, so
    // the third value never falls below 1.
    c.marks = Marks{0, 1, static_cast<long>(std::max<DWORD>(c.fileInfo.dwFrames, 1)),
                    static_cast<long>(c.fileInfo.dwFrames)};
    CDocument* doc = CWinApp::OpenDocumentFile(copy.c_str());
    AddToRecentFileList(copy.c_str());
    // Dropped before kCmdPlayback is sent, so its handler finds the playback mode not yet set,
    // just as on the failure path.
    c.modeFlags &= ~kModePlayback;
    if (frame) {
        frame->SendMessage(WM_COMMAND, kCmdPlayback, 0);
        const bool wasPlaying = c.transportState == kCmdPlay;
        if (wasPlaying)
            frame->SendMessage(WM_COMMAND, kCmdPause, 0);
        // The stream choice is queued ahead of kCmdPlay. Both are handled after this method has
        // returned, so setting kCmdStop below can't overwrite the state of a playback they start.
        frame->PostMessage(WM_COMMAND, static_cast<WPARAM>(StreamCommandFor(c.fileHasAudio, c.fileHasVideo)), 0);
        if (c.program.prefs.autoPlay || c.playAfterOpen)
            frame->PostMessage(WM_COMMAND, kCmdPlay, 0);
        c.playAfterOpen = false;
        c.transportState = kCmdStop;
        frame->RefreshCaption();
        // Making the window topmost and then taking that back lifts it above the others without
        // leaving it there for good.
        frame->SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        frame->SetWindowPos(&CWnd::wndNoTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    SetCursor(old);
    return doc ? doc : frame ? frame->GetActiveDocument() : nullptr;
}

// ---- the document -------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CVCapDoc, CDocument)

BOOL CVCapDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return FALSE;
    // The first document can be made before the application's main window is set, hence the test.
    if (CMainFrame* frame = MainFrame())
        frame->RefreshCaption();
    return TRUE;
}

// ---- the capture window ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCapWnd, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

BOOL CCapWnd::PreTranslateMessage(MSG* msg) {
    CapDeskState& c = Cap();
    // During file playback this window must not paint. The area is validated because Windows would
    // otherwise keep generating WM_PAINT for it.
    if (msg->message == WM_PAINT && (c.modeFlags & kModePlayback) && (c.modeFlags & kModeFileOpen)) {
        ValidateRect(nullptr);
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

// A click on the live picture freezes it. Default() then lets the window's original procedure see
// the click too.
void CCapWnd::OnLButtonDown(UINT, CPoint) {
    CapDeskState& c = Cap();
    if (!c.capturing && !c.frozen && AfxGetMainWnd())
        AfxGetMainWnd()->SendMessage(WM_COMMAND, kCmdFreeze, 0);
    Default();
}

// Windows delivers a button-down before the double-click, so on a live picture OnLButtonDown sends
// the freeze first, and this undoes it once c.frozen is set.
void CCapWnd::OnLButtonDblClk(UINT, CPoint) {
    CapDeskState& c = Cap();
    if (!c.capturing && c.frozen && AfxGetMainWnd())
        AfxGetMainWnd()->PostMessage(WM_COMMAND, kCmdUnfreeze, 0);
    Default();
}

// ---- the view -----------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CVCapView, CView)

BEGIN_MESSAGE_MAP(CVCapView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_MESSAGE(kBackgroundLost, OnBackgroundLost)
END_MESSAGE_MAP()

BOOL CVCapView::PreCreateWindow(CREATESTRUCT& cs) {
    cs.cx = 320;
    cs.cy = 240;
    cs.lpszClass = "VC_View";
    return CView::PreCreateWindow(cs);
}

// Returning -1 makes the window creation fail; startFailed carries the reason out to InitInstance.
// The movie window is owned by the view and freed in OnDestroy.
int CVCapView::OnCreate(LPCREATESTRUCT lpcs) {
    if (CView::OnCreate(lpcs) == -1)
        return -1;
    CapDeskState& c = Cap();
    m_pMovie = new CVCapMovieWnd;
    if (!m_pMovie->Create("VC_Movie", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                          CRect(0, 0, 160, 120), this, 1)) {
        delete m_pMovie;
        m_pMovie = nullptr;
        c.startFailed = true;
        return -1;
    }
    // Published before StartCaptureManager, so code it calls can find both windows through Cap().
    c.movie = m_pMovie;
    c.view = this;
    if (!StartCaptureManager(this)) {
        c.startFailed = true;
        return -1;
    }
    c.startFailed = false;
    return 0;
}

void CVCapView::OnDestroy() {
    CapDeskState& c = Cap();
    if (m_pCapWnd) {
        // The capture window came from the capture manager, so it is only given back its own
        // procedure here and not destroyed, unlike the movie window below.
        if (m_pCapWnd->m_hWnd)
            m_pCapWnd->UnsubclassWindow();
        delete m_pCapWnd;
        m_pCapWnd = nullptr;
    }
    if (m_pMovie) {
        m_pMovie->DestroyWindow();
        delete m_pMovie;
        m_pMovie = nullptr;
    }
    // Other functions test these pointers before using the windows, so they must not outlive them.
    c.movie = nullptr;
    c.view = nullptr;
    CView::OnDestroy();
}

BOOL CVCapView::OnEraseBkgnd(CDC* pDC) {
    if (Cap().program.prefs.backgroundColor == kBackBitmap)
        return TRUE;  // the picture is drawn instead
    CRect r;
    GetClientRect(&r);
    ::FillRect(pDC->m_hDC, &r, WorkspaceBrush());
    return TRUE;
}

LRESULT CVCapView::OnBackgroundLost(WPARAM, LPARAM) {
    ShowMessageId(m_hWnd, 9670);
    return 0;
}

// Draws the background picture, if chosen, then a frame around whichever child the mode shows: the
// movie window in playback, the capture window otherwise. A hidden or absent child gets no frame.
void CVCapView::OnDraw(CDC* pDC) {
    CapDeskState& c = Cap();
    if (c.program.prefs.backgroundColor == kBackBitmap) {
        RECT client{};
        GetClientRect(&client);
        if (!DrawWorkspaceBitmap(pDC->m_hDC, client)) {
            // The picture is gone: the custom colour from now on, said once
            // the view has been painted.
            c.program.prefs.backgroundColor = kBackCustomColour;
            AfxGetApp()->WriteProfileInt(kSecPref, "BackgroundColor", kBackCustomColour);
            // Comes after the preference has changed, because UpdateBackgroundBrush decides by it.
            // The repaint then fills with the colour in OnEraseBkgnd.
            UpdateBackgroundBrush();
            Invalidate();
            // Posted, so the message box opens after this paint is over and not in the middle of
            // it.
            PostMessage(kBackgroundLost);
        }
    }
    HWND child = (c.modeFlags & kModePlayback) ? (m_pMovie ? m_pMovie->m_hWnd : nullptr) : c.captureWindow;
    if (!child || !::IsWindowVisible(child))
        return;
    RECT r;
    ::GetWindowRect(child, &r);
    ScreenToClient(&r);
    // A light grey bevel around the picture.
    RECT frame{r.left - 20, r.top - 20, r.right + 20, r.bottom + 20};
    ::FillRect(pDC->m_hDC, &frame, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    // Dark strips of 3 pixels at the top and left and white ones at the bottom and right make the
    // picture look sunken. For a picture from 100,80 to 420,320 they reach out to 97,77 and
    // 423,323.
    RECT top{r.left - 3, r.top - 3, r.right, r.top};
    RECT left{r.left - 3, r.top, r.left, r.bottom};
    ::FillRect(pDC->m_hDC, &top, shadow);
    ::FillRect(pDC->m_hDC, &left, shadow);
    DeleteObject(shadow);
    RECT bottom{r.left - 3, r.bottom, r.right + 3, r.bottom + 3};
    RECT right{r.right, r.top - 3, r.right + 3, r.bottom};
    ::FillRect(pDC->m_hDC, &bottom, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ::FillRect(pDC->m_hDC, &right, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // The black line lies one pixel inside the grey area, which extends 20 pixels beyond the
    // picture.
    RECT outline{r.left - 19, r.top - 19, r.right + 19, r.bottom + 19};
    ::FrameRect(pDC->m_hDC, &outline, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void CVCapView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED)
        LayoutChildren();
}

// Gives both child windows the same centred rectangle, so it fits whichever one the mode shows.
// The size starts from the file in playback, or 0 by 0 without a file, and from the capture format
// otherwise; VideoWindowSize has the last word.
void CVCapView::LayoutChildren() {
    CapDeskState& c = Cap();
    CRect client;
    GetClientRect(&client);
    int w = c.previewW, h = c.previewH;
    if (c.modeFlags & kModePlayback) {
        int fw = (c.modeFlags & kModeFileOpen) ? c.fileInfo.wWidth : 0;
        int fh = (c.modeFlags & kModeFileOpen) ? c.fileInfo.wHeight : 0;
        VideoWindowSize(fw, fh, &w, &h);
    } else {
        VideoWindowSize(w, h, &w, &h);
    }
    // A 320 by 240 picture in a 640 by 480 client lands at 160,120. A picture wider than the
    // client gets a negative x and is cut equally at both sides.
    int x = (client.Width() - w) / 2, y = (client.Height() - h) / 2;
    if (m_pMovie && m_pMovie->m_hWnd)
        m_pMovie->SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    if (c.captureWindow)
        ::SetWindowPos(c.captureWindow, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    Invalidate();
}

void LayoutVideoWindow() {
    if (Cap().view)
        Cap().view->LayoutChildren();
}

// Returns 0 only when the user declines to go on without a capture driver; choosing OK yields 1,
// and the program then runs with no driver connected.
int StartCaptureManager(CVCapView* view) {
    CapDeskState& c = Cap();
    c.captureWindow = nullptr;
    CAPMGRINITREC rec{};
    rec.hwndParent = view->m_hWnd;
    rec.dwStyle = 0x56000000;
    rec.lpfnStatus = CaptureStatusProc;
    if (zvcCaptureInit("QUARRO32.INI", &rec) && rec.hwndCapture) {
        view->m_pCapWnd = new CCapWnd;
        // Subclassing routes the manager's window through CCapWnd, which is where its clicks and
        // paints are intercepted.
        view->m_pCapWnd->SubclassWindow(rec.hwndCapture);
        c.captureWindow = rec.hwndCapture;
        c.managerStarted = true;
    }
    if (!c.captureWindow || !ConnectCaptureDriver(-1)) {
        SetLastErrorCode(0);
        c32ResetDLLErrInfo();
        if (ShowNoCaptureDriver() != IDOK) {
            PostQuitMessage(0);
            return 0;
        }
        if (!c.managerStarted)
            c.captureWindow = nullptr;
    }
    // A negative order is treated as the first driver: -1 gives kCmdDriverFirst, and 2 gives
    // kCmdDriverFirst + 2.
    c.currentDriverCmd = kCmdDriverFirst + std::max(0, zvcGetCurrentDriverOrder());
    if (c.captureWindow && c.driverConnected) {
        if (const BITMAPINFOHEADER* f = CaptureVideoFormat()) {
            c.previewW = f->biWidth;
            // Top-down bitmaps have a negative height, so -240 becomes 240.
            c.previewH = f->biHeight < 0 ? -f->biHeight : f->biHeight;
        }
        // While the first window is being created there may be no main window yet; the view's
        // OnSize then does the layout.
        if (MainFrame() && MainFrame()->m_hWnd)
            view->LayoutChildren();
    }
    return 1;
}

// ---- the playback window ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVCapMovieWnd, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void CVCapMovieWnd::OnPaint() {
    CapDeskState& c = Cap();
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (c.player && c.fileInfoHeld) {
        if (!c.fileHasVideo || c.avChoice == kCmdAudioOnly) {
            // Audio only: show the frame with both tracks for a moment.
            const bool playing = c.transportState == kCmdPlay;
            // Playback is paused while the tracks are switched, and the position is read only
            // afterwards. With 250 frames and a position of 120, the range action gets 0, 250 and
            // 120.
            if (playing)
                zVideoPlayAction(&c.fileInfo, ZVPLAY_PAUSE, 0, 0, 0, c.player);
            zVideoPlayAction(&c.fileInfo, ZVPLAY_TRACKS, 1, 1, 0, c.player);
            zVideoPlayAction(&c.fileInfo, ZVPLAY_REPAINT, 0, 0, 0, c.player);
            zVideoPlayAction(&c.fileInfo, ZVPLAY_TRACKS, 0, 1, 0, c.player);
            if (playing) {
                int at = 0;
                zVideoPlayAction(&c.fileInfo, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&at), 0, 0, c.player);
                zVideoPlayAction(&c.fileInfo, ZVPLAY_RANGE, 0, static_cast<INT_PTR>(c.fileInfo.dwFrames), at, c.player);
            }
        } else {
            zVideoPlayAction(&c.fileInfo, ZVPLAY_REPAINT, 0, 0, 0, c.player);
        }
    }
    if (!(c.modeFlags & kModeFileOpen)) {
        // No file: the program's picture for it over the whole window.
        RECT r;
        ::GetClientRect(m_hWnd, &r);
        HBITMAP picture = LoadBitmapA(CapDeskResModule(), MAKEINTRESOURCEA(138));
        BITMAP bm{};
        if (picture && GetObjectA(picture, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, picture);
            StretchBlt(dc, 0, 0, r.right, r.bottom, memory, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
            // A bitmap can't be deleted while it is selected into a device context, so the old
            // object goes back in first.
            SelectObject(memory, old);
            DeleteDC(memory);
        } else {
            ::FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
        }
        if (picture)
            DeleteObject(picture);
    }
    ::EndPaint(m_hWnd, &ps);
}

// OnPaint covers the window itself, so erasing beforehand would only cause flicker.
BOOL CVCapMovieWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CVCapMovieWnd::OnLButtonDown(UINT, CPoint) {
    CapDeskState& c = Cap();
    if (c.transportState == kCmdPlay && (c.modeFlags & kModeFileOpen))
        AfxGetMainWnd()->SendMessage(WM_COMMAND, kCmdPause, 0);
    else
        Default();
}

// A transport state of 0, before any command has set one, counts as stopped. When playing, the
// first click of the pair has already sent kCmdPause.
void CVCapMovieWnd::OnLButtonDblClk(UINT, CPoint) {
    CapDeskState& c = Cap();
    if ((c.transportState == kCmdPause || c.transportState == kCmdStop || c.transportState == 0) &&
        (c.modeFlags & kModeFileOpen))
        AfxGetMainWnd()->SendMessage(WM_COMMAND, kCmdPlay, 0);
    else
        Default();
}

// Needs file info held by the caller and an existing movie window. With a player already running
// it returns true and changes nothing, so an old file must be closed before another can start.
bool StartFilePlayback() {
    CapDeskState& c = Cap();
    if (c.player)
        return true;
    std::error_code ec;
    if (!c.fileInfoHeld || !c.movie || !std::filesystem::exists(c.fileInfo.szFileName, ec))
        return false;
    // The movie window gets its size before the player is begun on it.
    LayoutVideoWindow();
    // VC_Movie is registered without CS_DBLCLKS, and Windows sends no double-click messages to a
    // window whose class lacks it.
    SetClassLongPtrA(c.movie->m_hWnd, GCL_STYLE, GetClassLongPtrA(c.movie->m_hWnd, GCL_STYLE) | CS_DBLCLKS);
    void* player = nullptr;
    HWND notify = AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr;
    if (!zVideoPlayBegin(&c.fileInfo, c.movie->m_hWnd, notify, &player) || !player) {
        c.player = nullptr;
        return false;
    }
    c.player = player;
    zVideoPlayAction(&c.fileInfo, ZVPLAY_REPAINT, 0, 0, 0, c.player);
    return true;
}

// Must run before ReleaseFileInfo, as the library is given the file info to end the player. A
// second call does nothing.
void EndFilePlayback() {
    CapDeskState& c = Cap();
    if (c.player) {
        zVideoPlayEnd(&c.fileInfo, c.player);
        c.player = nullptr;
    }
}

// The flag prevents the info from being freed twice, which lets the error paths and ExitInstance
// call this freely.
void ReleaseFileInfo() {
    CapDeskState& c = Cap();
    if (c.fileInfoHeld) {
        zVideoFreeFileInfo(&c.fileInfo);
        c.fileInfoHeld = false;
    }
}

// Stops the player, ends it and clears the open flag. The file info stays held and kModePlayback
// stays as it was, so the caller still has to call ReleaseFileInfo.
void CloseFilePlayback() {
    CapDeskState& c = Cap();
    if (c.player)
        zVideoPlayAction(&c.fileInfo, ZVPLAY_STOP, 0, 0, 0, c.player);
    EndFilePlayback();
    c.modeFlags &= ~kModeFileOpen;
}
