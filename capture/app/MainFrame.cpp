// capdesk's main frame: the views, the commands and their update rules,
// the driver menu, the transport over an open file, volume, placement and
// the status bar.

#include <algorithm>
#include <cstring>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Help.h"
#include "capture/app/core/Messages.h"
#include "capture/app/core/Naming.h"
#include "platform/mfc/CMenu.h"
#include "platform/mm/MciWnd.h"
#include "platform/mm/Wave.h"
#include "platform/mm/WaveVolume.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/vuza32/Vuza32.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/Clipboard.h"
#include "platform/user/DeviceNotify.h"
#include "platform/user/Drops.h"

using namespace capdesk;

// Runs the main window of a capture program that shows either a live driver picture or an open
// file's playback. Commands reach OnCommand, which tests them against the same UpdateCommand rules
// that OnCmdMsg uses for menu states, then hands them to ShowPreview, ShowPlayback, Transport,
// ChooseDriver or helpers outside the class. The methods share the state behind Cap(), above all
// modeFlags, transportState, managerStarted and driverConnected, so a change of mode must keep
// these in step. The status bar class at the end follows that state: SetStatusMode picks a pane
// layout, and the position, deck and progress methods fill its panes. OnClose ends the driver
// before the manager, and both before the base class destroys the window.
IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_INITMENUPOPUP()
ON_WM_MENUSELECT()
ON_WM_DROPFILES()
ON_WM_GETMINMAXINFO()
ON_WM_CONTEXTMENU()
ON_MESSAGE(WM_DEVICECHANGE, OnDeviceChange)
END_MESSAGE_MAP()

namespace {

// The commands this frame carries out; every other command of the update
// rules stays disabled.
bool Handled(UINT id) {
    // A command that UpdateCommand knows must be listed here as well as in the switch of
    // OnCommand. Left out, its menu item stays grey and OnCommand swallows it before reaching its
    // case.
    switch (id) {
    case kCmdPlayback:
    case kCmdPreview:
    case kCmdOverlay:
    case kCmdFreeze:
    case kCmdUnfreeze:
    case kCmdCaptureVideo:
    case kCmdDisplayWhenCapturing:
    case kCmdPreferences:
    case kCmdRepeat:
    case kCmdStop:
    case kCmdPlay:
    case kCmdRewind:
    case kCmdForward:
    case kCmdPrevFrame:
    case kCmdNextFrame:
    case kCmdBegin:
    case kCmdEnd:
    case kCmdPause:
    case kCmdMarkIn:
    case kCmdMarkOut:
    case kCmdAudioVideo:
    case kCmdVideoOnly:
    case kCmdAudioOnly:
    case kCmdVideoFormat:
    case kCmdVideoSource:
    case kCmdVideoDisplay:
    case kCmdVideoCompression:
    case kCmdVideoProperties:
    case kCmdAudioFormat:
    case kCmdSwitchPlugin:
    case kCmdFrameToClipboard:
    case kCmdCalibration:
    case kCmdCenter:
    case kCmdCapturePalette:
    case kCmdLoadPalette:
    case kCmdSavePalette:
    case kCmdCopyPalette:
    case kCmdPastePalette:
    case kCmdDeviceControl:
    case kCmdDoorOpen:
    case kCmdDoorClose:
    case kCmdBatchSettings:
    case kCmdCaptureLog:
    case kCmdProductsHelp:
    case kCmdHelpIndex:
    case kCmdContextHelp:
    case kCmdWebHome:
    case kCmdWebProduct:
    case kCmdWebSupport:
    case kCmdShuttle:
    case kCmdReelProperties:
    case kCmdGoTo:
    case kCmdSaveAs:
    case kCmdFrameToFile:
    case kCmdPreviewOptions:
    case kCmdToolbars:
    case kCmdToolbarsAndPanels:
        return true;
    default:
        // The volume commands are taken as one unbroken run of ids from kCmdMute to kCmdVolume100,
        // the same range that the default case of OnCommand turns into a level.
        return id >= kCmdMute && id <= kCmdVolume100;
    }
}

}  // namespace

// Chooses the frame's first position from the stored profile. A value never stored reads as -1,
// and PlaceMainWindow judges the five stored values against the screen size. When it answers
// useDefault, the position and size already in cs are left alone.
BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    cs.lpszClass = "VCFrame";
    CWinApp* app = AfxGetApp();
    int x = static_cast<int>(app->GetProfileInt(kSecMain, "WinX", -1));
    int y = static_cast<int>(app->GetProfileInt(kSecMain, "WinY", -1));
    int w = static_cast<int>(app->GetProfileInt(kSecMain, "Width", -1));
    int h = static_cast<int>(app->GetProfileInt(kSecMain, "Height", -1));
    bool max = app->GetProfileInt(kSecMain, "WinMax", 0) != 0;
    Placement p = PlaceMainWindow(x, y, w, h, max, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (!p.useDefault) {
        cs.x = p.x;
        cs.y = p.y;
        cs.cx = p.width;
        cs.cy = p.height;
    }
    // The maximised state is only remembered here; cs receives the plain rectangle, so the window
    // has a normal size to go back to.
    m_startMaximised = p.maximised;
    return CFrameWnd::PreCreateWindow(cs);
}

// Builds the bars, then the timer and the device registration. Returning -1 makes Windows abandon
// the window, which happens when the base class, the status bar or the main toolbar cannot be
// created.
int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    CapDeskState& c = Cap();
    if (!m_wndStatusBar.Create(this))
        return -1;
    m_wndStatusBar.SetStatusLayout(0);
    // Fly-by help in the status bar stays on in both cases; the preference only adds the pop-up
    // tips.
    const DWORD tips = c.program.prefs.toolTips ? CBRS_TOOLTIPS | CBRS_FLYBY : CBRS_FLYBY;
    if (!m_wndToolBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_SIZE_DYNAMIC | tips, AFX_IDW_TOOLBAR) ||
        !m_wndToolBar.LoadToolBar(ToolBarResource(c.program.largeButton != 0, c.program.colorButton != 0)))
        return -1;
    m_wndToolBar.SetWindowText(LoadText(61209).c_str());
    m_wndControlBar.Create(this, 103, CBRS_BOTTOM | tips, 103);
    m_wndControlBar.SetUpButtons();
    m_wndShuttleBar.Create(this, 363, CBRS_TOP | tips, 363);
    m_wndShuttleBar.SetShuttleLook(c.program.colorButton != 0, c.program.largeButton != 0);
    m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
    m_wndControlBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    m_wndShuttleBar.EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    EnableDocking(CBRS_ALIGN_ANY);
    // Docking is already enabled on the bars and the frame at this point; these calls only apply
    // the visibility that OnClose stored in c.program at the end of a session.
    ShowControlBar(&m_wndStatusBar, c.program.showStatus ? TRUE : FALSE, FALSE);
    ShowControlBar(&m_wndToolBar, c.program.showPanel ? TRUE : FALSE, FALSE);
    ShowControlBar(&m_wndControlBar, c.program.showCtlBar ? TRUE : FALSE, FALSE);
    ShowControlBar(&m_wndShuttleBar, c.program.showJog ? TRUE : FALSE, FALSE);
    c.transportState = 0;
    DragAcceptFiles(TRUE);
    ChooseAudioFormat(m_hWnd, c.capture, false);
    if (HICON icon = LoadIconA(CapDeskResModule(), MAKEINTRESOURCE(128)))
        ::SetClassLongPtr(m_hWnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon));
    // Timer 1 is the one OnTimer serves. At 67 milliseconds it ticks about 15 times a second,
    // which sets how often the play position is redrawn and the deck is polled.
    m_timer = SetTimer(1, 67, nullptr);
    Vuza32Register(AfxGetInstanceHandle());
    // Without this registration Windows does not send arrival and removal messages for device
    // interfaces to a window. The class GUID limits them to capture devices, and the handle is
    // kept because OnDestroy has to give it back.
    DEV_BROADCAST_DEVICEINTERFACE filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = KSCATEGORY_CAPTURE;
    m_deviceNotify = RegisterDeviceNotification(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return 0;
}

// Takes the capture side down, stores the window and bar state, closes the file and the deck, and
// only then lets the base class destroy the window. The bars must still exist while their layout
// and visibility are read. Nothing here can be cancelled, because the driver is already gone when
// the base class runs.
void CMainFrame::OnClose() {
    CapDeskState& c = Cap();
    // The driver goes before the manager that serves it: mode off, disconnect, then
    // zvcCaptureUninit. Each flag is cleared together with its call, so a later test of the flags
    // does not end the same thing twice.
    if (c.driverConnected) {
        SetCaptureMode(CAPMODE_OFF);
        zvcDisconnectDriver();
        c.driverConnected = false;
    }
    if (c.managerStarted) {
        if (c.view && c.view->m_pCapWnd) {
            // Unsubclassing first detaches the window handle from the object. The CWnd destructor
            // destroys a window that is still attached, which would take the capture window away
            // before zvcCaptureUninit has run.
            if (c.view->m_pCapWnd->m_hWnd)
                c.view->m_pCapWnd->UnsubclassWindow();
            delete c.view->m_pCapWnd;
            c.view->m_pCapWnd = nullptr;
        }
        zvcCaptureUninit();
        c.managerStarted = false;
    }
    c.captureWindow = nullptr;
    CWinApp* app = AfxGetApp();
    // GetWindowPlacement needs its length set beforehand. rcNormalPosition is the restored
    // rectangle even while the window is maximised or minimised, so those states never end up
    // stored as the normal size.
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(&wp);
    app->WriteProfileInt(kSecMain, "WinMax", wp.showCmd == SW_SHOWMAXIMIZED ? 1 : 0);
    // The name must match the one DockBarsAtStart passes to LoadBarState. IsDock, written next,
    // tells that method that a saved layout exists; without it the default layout is used.
    SaveBarState("QUARRO32.INI");
    app->WriteProfileInt(kSecMain, "IsDock", 1);
    const RECT& r = wp.rcNormalPosition;
    app->WriteProfileInt(kSecMain, "WinX", r.left);
    app->WriteProfileInt(kSecMain, "WinY", r.top);
    app->WriteProfileInt(kSecMain, "Width", r.right - r.left);
    app->WriteProfileInt(kSecMain, "Height", r.bottom - r.top);
    c.program.showCtlBar = m_wndControlBar.m_hWnd && m_wndControlBar.IsVisible() ? 1 : 0;
    c.program.showPanel = m_wndToolBar.m_hWnd && m_wndToolBar.IsVisible() ? 1 : 0;
    c.program.showStatus = m_wndStatusBar.m_hWnd && m_wndStatusBar.IsVisible() ? 1 : 0;
    CloseCalibration();
    CloseFilePlayback();
    EndDeviceControl();
    if (c.helpUsed)
        ::WinHelp(m_hWnd, (c.programFolder + "/help.hlp").c_str(), HELP_QUIT, 0);
    // The document is marked unmodified so that the base class does not ask whether to save it on
    // the way out.
    if (c.view && c.view->GetDocument())
        c.view->GetDocument()->SetModifiedFlag(FALSE);
    CFrameWnd::OnClose();
}

// Gives back what OnCreate acquired. The timer and the notification handle are zeroed after
// release, and both are tested first, since creation can fail before either is set.
void CMainFrame::OnDestroy() {
    if (m_timer)
        KillTimer(m_timer);
    m_timer = 0;
    if (m_deviceNotify)
        UnregisterDeviceNotification(m_deviceNotify);
    m_deviceNotify = nullptr;
    // Here rather than at WM_CLOSE: a frame destroyed without being closed
    // gives its registration back too.
    Vuza32Unregister(AfxGetInstanceHandle());
    CFrameWnd::OnDestroy();
}

void CMainFrame::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = 360;
    info->ptMinTrackSize.y = 280;
}

// Opens the first dropped file and ignores the others. A minimised window is restored and brought
// forward before the file opens. DragFinish runs whether or not a name could be read, because the
// receiver of the message owns the drop handle.
void CMainFrame::OnDropFiles(HDROP drop) {
    char path[MAX_PATH] = {0};
    if (DragQueryFileA(drop, 0, path, sizeof path)) {
        MessageBeep(0);
        if (IsIconic())
            ShowWindow(SW_RESTORE);
        SetForegroundWindow();
        CapApp()->OpenDocumentFile(path);
    }
    DragFinish(drop);
}

// Handles the arrival and removal of capture devices. WM_DEVICECHANGE also carries other events
// and device types, so the event, the record type and the class GUID are checked in that order;
// the GUID field may be read only once the type is known. TRUE is returned on every path.
LRESULT CMainFrame::OnDeviceChange(WPARAM event, LPARAM data) {
    CapDeskState& c = Cap();
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE)
        return TRUE;
    const auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(data);
    if (!record || record->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        std::memcmp(&record->dbcc_classguid, &KSCATEGORY_CAPTURE, sizeof(GUID)) != 0)
        return TRUE;
    int arrived = event == DBT_DEVICEARRIVAL ? 1 : 0;
    // During playback no live picture is on screen, so a removal can end the manager at once. The
    // subclassed window is detached and deleted as in OnClose, before zvcCaptureUninit. With
    // managerStarted false, ShowPreview later takes its path through StartCaptureManager.
    if ((c.modeFlags & kModePlayback) && c.managerStarted && !arrived) {
        if (c.view && c.view->m_pCapWnd) {
            if (c.view->m_pCapWnd->m_hWnd)
                c.view->m_pCapWnd->UnsubclassWindow();
            delete c.view->m_pCapWnd;
            c.view->m_pCapWnd = nullptr;
        }
        zvcCaptureUninit();
        c.managerStarted = false;
        c.captureWindow = nullptr;
        // The next capture view starts the manager again (and says so when
        // no camera is there by then).
        c.driverConnected = false;
        c.driverReleased = true;
        return TRUE;
    }
    // In the other cases a running manager is told itself, with 1 for an arrival and 0 for a
    // removal.
    if (c.managerStarted)
        zvcDeviceChange(&arrived);
    return TRUE;
}

void CMainFrame::OnTimer(UINT_PTR id) {
    CapDeskState& c = Cap();
    if (id == CVCapApp::kSplashTimer) {
        CapApp()->CloseSplash();
        return;
    }
    // Ticks that fall while the program is busy are dropped rather than saved up; the next one
    // reads the position afresh, so nothing is lost.
    if (id != 1 || c.busy)
        return;
    // The position is read only while a file is really playing and the preference asks for a
    // running frame display. After a stop, pause or seek, Transport updates the pane itself.
    if ((c.modeFlags & kModePlayback) && (c.modeFlags & kModeFileOpen) && c.transportState == kCmdPlay && c.player &&
        c.program.prefs.dispFrames) {
        int at = 0;
        zVideoPlayAction(&c.fileInfo, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&at), 0, 0, c.player);
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires. With 300 frames the range is 0 to 299; with none it is 0 to 0.
        c.marks.current = std::clamp<long>(at, 0, std::max<long>(0, c.marks.frameCount - 1));
        m_wndStatusBar.ShowPlayPosition();
    }
    DeckTimerTick(this);
}

// Collects what the command rules need into one plain value, so UpdateCommand can decide without
// reaching into the program. It is built anew for each command update and for each command carried
// out, so it should stay quick and change nothing.
FrameState CMainFrame::UpdateState() const {
    const CapDeskState& c = Cap();
    FrameState s;
    s.modeFlags = c.modeFlags;
    s.captureAvailable = c.captureAvailable;
    s.driverConnected = c.driverConnected;
    s.driverReleased = c.driverReleased;
    // The driver's abilities are copied only when they have been read; otherwise the fields keep
    // the defaults of FrameState.
    if (c.capsValid) {
        s.overlayCap = c.caps.overlay;
        s.formatDialog = c.caps.formatDialog;
        s.compressionDialog = c.caps.compressionDialog;
        s.displayDialog = c.caps.displayDialog;
        s.sourceDialog = c.caps.sourceDialog;
        s.propertiesDialog = c.caps.propertiesDialog;
        s.frameGrab = c.caps.frameGrab;
        s.palettes = c.caps.palettes;
    }
    s.paletteOnClipboard = IsClipboardFormatAvailable(CF_PALETTE) != FALSE;
    // The format counts as a plug-in DV format only when both marks are present: biClrImportant
    // with every bit set, and CAPBI_MADEUP as the compression. The validity flag is tested first
    // so that an unread header is not consulted.
    s.pluginDvFormat = c.videoFormatValid && c.videoFormat.biClrImportant == static_cast<DWORD>(-1) &&
                       c.videoFormat.biCompression == CAPBI_MADEUP;
    s.waveOut = c.waveOutDevices > 0;
    s.fileHasAudio = c.fileHasAudio;
    s.fileHasVideo = c.fileHasVideo;
    s.avChoice = c.avChoice;
    s.pluginCount = c.managerStarted ? zvcGetPluginNum() : 0;
    s.displayWhenCapturing = c.program.prefs.display != 0;
    s.repeat = c.repeat;
    s.volumeLevel = VolumeLevel();
    s.deviceControlInit = c.deck.initialised;
    s.deckSelected = c.deck.selected;
    s.doorOpen = c.deck.doorOpen;
    s.deckGone = c.deck.gone;
    s.deckShuttle = (c.deck.caps & kDeckCapShuttle) != 0;
    s.deckCanOpen = (c.deck.caps & kDeckCapEject) != 0;
    s.deckCanClose = (c.deck.caps & kDeckCapLoad) != 0;
    return s;
}

// Answers the menu and button update queries. The commands are carried out in OnCommand and not
// through message map entries, and MFC greys a menu item for which it finds no handler, so each
// such group needs an answer here. Queries that match no group go on to the base class.
BOOL CMainFrame::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
    if (nCode == static_cast<int>(CN_UPDATE_COMMAND_UI) && pExtra) {
        CommandUpdate u = UpdateCommand(static_cast<int>(nID), UpdateState());
        if (u.known) {
            auto* ui = static_cast<CCmdUI*>(pExtra);
            // Two tests must agree: the rules allow the command in the present state, and this
            // frame carries it out at all.
            ui->Enable(u.enabled && Handled(nID));
            ui->SetCheck(u.checked ? 1 : 0);
            return TRUE;
        }
        // This group, and the ones below it, are reached only for ids that UpdateCommand does not
        // know. The tick shows whether the bar is visible now, read from the bar itself.
        if (nID >= kCmdBarControl && nID <= kCmdBarStatus) {
            auto* ui = static_cast<CCmdUI*>(pExtra);
            CControlBar* bar = BarOfMenuItem(nID);
            ui->Enable(TRUE);
            ui->SetCheck(bar->m_hWnd && bar->IsVisible() ? 1 : 0);
            return TRUE;
        }
        if (nID == ID_APP_ABOUT || (nID >= Z32CFG_FIRST_COMMAND && nID <= Z32CFG_FIRST_COMMAND + 50)) {
            static_cast<CCmdUI*>(pExtra)->Enable(TRUE);
            return TRUE;
        }
        // Ten ids are kept for drivers, matching the limit in OnInitMenuPopup. The item whose id
        // equals currentDriverCmd gets the tick.
        if (nID >= kCmdDriverFirst && nID < kCmdDriverFirst + 10) {
            auto* ui = static_cast<CCmdUI*>(pExtra);
            ui->Enable(TRUE);
            ui->SetCheck(Cap().currentDriverCmd == static_cast<int>(nID) ? 1 : 0);
            return TRUE;
        }
    }
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Sorts WM_COMMAND by kind: first the end notice of the player, then file opening, deck and driver
// messages, and last the ordinary commands, which must pass the update rules. The order matters,
// because the early groups are recognised by their notification code or id range and are not
// subject to those rules. Whatever matches nothing goes to the base class.
BOOL CMainFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    CapDeskState& c = Cap();
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == ZVPLAY_ENDNOTICE) {
        // A notice that arrives after the user has already stopped or paused is swallowed; acting
        // on it would move the picture or restart a file that should stand still.
        if (c.transportState != kCmdPlay)
            return TRUE;
        if (c.repeat) {
            // Going to the beginning leaves transportState at kCmdPlay, and Transport ignores a
            // play command in that state. Setting it to stop in between lets the second call start
            // the file again.
            Transport(kCmdBegin);
            c.transportState = kCmdStop;
            Transport(kCmdPlay);
        } else if (c.program.prefs.back) {
            Transport(kCmdStop);
            Transport(kCmdBegin);
        } else {
            // The pause comes first so that the state is no longer playing. Otherwise the jump to
            // the end would treat the file as running and start it again from there.
            Transport(kCmdPause);
            Transport(kCmdEnd);
        }
        return TRUE;
    }
    if (id == kCmdOpenFile) {
        std::string path;
        // An lParam of -1 asks for the file named in the profile. Any value other than that and
        // the accepted pointer leaves the path empty, and nothing is opened.
        if (lParam == -1) {
            path = AfxGetApp()->GetProfileString(kSecMain, "INIT_OPEN", "").GetString();
        } else if (lParam && lParam == reinterpret_cast<LPARAM>(c.commandLineFile.c_str())) {
            // The command crosses programs: a pointer is taken only when it
            // is this copy's own command-line file.
            path = c.commandLineFile;
        }
        if (!path.empty())
            CapApp()->OpenDocumentFile(path.c_str());
        return TRUE;
    }
    if (id == static_cast<UINT>(DEVCB_DONE) && HIWORD(wParam) == 0) {
        // The deck reached its cue or the end of a range.
        if ((c.modeFlags & (kModePreview | kModeOverlay)) && c.deck.selected) {
            // The pause is posted, so it runs as a command of its own after this notification has
            // returned, and passes the update rules like one from the menu. A deck already paused
            // or stopped gets only its status refreshed.
            if (c.transportState != kCmdPause && c.transportState != kCmdStop)
                PostMessage(WM_COMMAND, kCmdPause, 0);
            RefreshDeckStatus(false);
        }
        return TRUE;
    }
    if (id >= kCmdDriverFirst && id < kCmdDriverFirst + 10) {
        ChooseDriver(static_cast<int>(id) - kCmdDriverFirst);
        return TRUE;
    }
    if (id == ID_APP_ABOUT) {
        z32CfgAbout(AfxGetInstanceHandle(), CapDeskResModule(), m_hWnd);
        return TRUE;
    }
    if (id >= Z32CFG_FIRST_COMMAND && id <= Z32CFG_FIRST_COMMAND + 50) {
        z32CfgMenuCommand(AfxGetInstanceHandle(), id);
        return TRUE;
    }
    // Windows sends 0 in the high word for menu items and button clicks and 1 for accelerators.
    // Messages with other codes are notifications from controls and go to the base class.
    if (HIWORD(wParam) == 0 || HIWORD(wParam) == 1) {
        CommandUpdate u = UpdateCommand(static_cast<int>(id), UpdateState());
        // Ids the rules do not know, such as those of the bar toggles, pass this test and are
        // decided by the switch alone.
        if (u.known && (!u.enabled || !Handled(id)))
            return TRUE;  // a disabled command (also from a bar or an accelerator) does nothing
        switch (id) {
        case kCmdPlayback:
            ShowPlayback();
            return TRUE;
        case kCmdPreview:
            ShowPreview(false);
            return TRUE;
        case kCmdOverlay:
            ShowPreview(true);
            return TRUE;
        case kCmdFreeze:
            if (c.modeFlags & (kModeOverlay | kModePreview)) {
                // The still is taken while the source still runs; the
                // manager has no frame to hand once its mode is off.
                if (CaptureCaps().frameGrab)
                    GrabFrame(1);
                SetCaptureMode(CAPMODE_OFF);
                c.frozen = true;
            }
            return TRUE;
        case kCmdUnfreeze:
            // modeFlags keeps the preview or overlay bit through a freeze, so it still tells which
            // mode to start again.
            if (c.modeFlags & (kModeOverlay | kModePreview))
                SetCaptureMode((c.modeFlags & kModePreview) ? CAPMODE_PREVIEW : CAPMODE_OVERLAY);
            c.frozen = false;
            FreeGrab();
            return TRUE;
        case kCmdCaptureVideo:
            CaptureVideoCommand(this);
            return TRUE;
        case kCmdSaveAs:
            SaveAsCommand(this);
            return TRUE;
        case kCmdFrameToFile:
            FrameToFileCommand(this);
            return TRUE;
        case kCmdPreferences: {
            // The number of recent files is noted before the dialog, and the list is rebuilt only
            // when the dialog was accepted and the number changed.
            const int files = c.program.prefs.fileNames;
            if (OpenPreferences(m_hWnd) == IDOK && c.program.prefs.fileNames != files)
                static_cast<CVCapApp*>(AfxGetApp())->ResetRecentFileList(c.program.prefs.fileNames);
            ApplyBarTips(this);
            return TRUE;
        }
        case kCmdPreviewOptions:
            OpenPreviewOptions(this);
            return TRUE;
        case kCmdBarControl:
        case kCmdBarTool:
        case kCmdBarShuttle:
        case kCmdBarStatus: {
            CControlBar* bar = BarOfMenuItem(id);
            ShowControlBar(bar, bar->IsVisible() ? FALSE : TRUE, FALSE);
            RecalcLayout();
            return TRUE;
        }
        case kCmdToolbars:
        case kCmdToolbarsAndPanels:
            OpenToolbarsAndPanels(this);
            return TRUE;
        case kCmdDisplayWhenCapturing:
            c.program.prefs.display = !c.program.prefs.display;
            return TRUE;
        case kCmdRepeat:
            c.repeat = !c.repeat;
            return TRUE;
        case kCmdStop:
        case kCmdPlay:
        case kCmdRewind:
        case kCmdForward:
        case kCmdPrevFrame:
        case kCmdNextFrame:
        case kCmdBegin:
        case kCmdEnd:
        case kCmdPause:
        case kCmdMarkIn:
        case kCmdMarkOut:
            Transport(id);
            return TRUE;
        case kCmdAudioVideo:
        case kCmdVideoOnly:
        case kCmdAudioOnly:
            // The choice is stored as the command id itself, and play in Transport reads it again
            // when it starts the file. A running player is told at once: audio only passes 0 for
            // video and 1 for audio, video only the reverse, and the third command passes 1 for
            // both.
            c.avChoice = static_cast<int>(id);
            if (c.player)
                zVideoPlayAction(&c.fileInfo, ZVPLAY_TRACKS, id != kCmdAudioOnly, id != kCmdVideoOnly, 0, c.player);
            return TRUE;
        case kCmdVideoFormat:
        case kCmdVideoProperties: {
            // The earlier value is put back rather than false, so the flag stays set when
            // something outside this dialog had already raised it.
            bool wasModal = c.modal;
            c.modal = true;
            id == kCmdVideoFormat ? zvcShowDlgVideoFormat() : zvcShowDlgProperty();
            c.modal = wasModal;
            VideoFormatChanged();
            return TRUE;
        }
        case kCmdVideoSource:
            zvcShowDlgVideoSource();
            return TRUE;
        case kCmdVideoDisplay:
            zvcShowDlgVideoDisplay();
            return TRUE;
        case kCmdVideoCompression:
            zvcShowDlgVideoCompress();
            return TRUE;
        case kCmdAudioFormat:
            ChooseAudioFormat(m_hWnd, c.capture, true);
            return TRUE;
        case kCmdSwitchPlugin:
            zvcShowDlgSwitchPlugin();
            return TRUE;
        case kCmdFrameToClipboard:
            FrameToClipboard(this);
            return TRUE;
        case kCmdCapturePalette:
            CapturePaletteCommand(this);
            return TRUE;
        case kCmdLoadPalette:
        case kCmdSavePalette:
        case kCmdCopyPalette:
        case kCmdPastePalette:
            PaletteCommand(this, id);
            return TRUE;
        case kCmdDeviceControl:
            DeviceControlCommand(this);
            return TRUE;
        case kCmdDoorOpen:
        case kCmdDoorClose:
            DoorCommand(id);
            return TRUE;
        case kCmdBatchSettings: {
            // The argument of SetPreviewRate is an interval in milliseconds, so 200 means five
            // frames a second while the dialog is open. The mode is tested again afterwards, and
            // the faster interval is set only when the preview is still on.
            const bool preview = (c.modeFlags & kModePreview) != 0;
            if (preview)
                SetPreviewRate(200);
            OpenBatchSettings(m_hWnd);
            if (preview && (c.modeFlags & kModePreview))
                SetPreviewRate(66);
            return TRUE;
        }
        case kCmdCaptureLog:
            c.recaptureAllowed = false;
            ShowBatchLog(m_hWnd);
            return TRUE;
        case kCmdProductsHelp:
        case kCmdHelpIndex:
        case kCmdContextHelp:
            HelpCommand(this, id);
            return TRUE;
        case kCmdReelProperties:
            ShowReelProperties(m_hWnd);
            return TRUE;
        case kCmdGoTo:
            // Play is sent as a command rather than called directly, so it passes the same update
            // rules as a click on the button.
            if (OpenGoTo(this))
                SendMessage(WM_COMMAND, kCmdPlay, 0);
            return TRUE;
        case kCmdWebHome:
        case kCmdWebProduct:
        case kCmdWebSupport:
            WebLinkCommand(this, id);
            return TRUE;
        case kCmdCalibration:
            // SendMessage returns only after the picture has been released, so calibration opens
            // with the freeze already undone.
            if (c.frozen)
                SendMessage(WM_COMMAND, kCmdUnfreeze, 0);
            OpenCalibration(this);
            return TRUE;
        case kCmdCenter: {
            // A maximised window is restored first, so the sizes measured below are those of the
            // normal window.
            if (IsZoomed())
                ShowWindow(SW_RESTORE);
            CRect window, client;
            GetWindowRect(&window);
            c.view->GetClientRect(&client);
            // The picture size comes from the live preview or, in playback, from the open file.
            // The frame's surplus is its window size less the view's client size: a 700 by 600
            // window around a 640 by 480 view gives 60 and 120, which CenterFrame receives with
            // the picture size.
            int vw = c.previewW, vh = c.previewH;
            if (c.modeFlags & kModePlayback)
                VideoWindowSize(c.fileInfo.wWidth, c.fileInfo.wHeight, &vw, &vh);
            CenterResult r = CenterFrame(vw, vh, window.Width() - client.Width(), window.Height() - client.Height(),
                                         GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                         window.Height() - client.Height());
            SetWindowPos(nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER);
            return TRUE;
        }
        default:
            if (id >= kCmdMute && id <= kCmdVolume100) {
                // Each id is worth ten: kCmdMute gives 0, the id after it 10, and the fifth id
                // after it 50.
                SetVolumeLevel(static_cast<int>(id - kCmdMute) * 10);
                return TRUE;
            }
            break;
        }
    }
    return CFrameWnd::OnCommand(wParam, lParam);
}

// An id that is none of the first three answers with the status bar, so callers must have checked
// that the id belongs to a bar.
CControlBar* CMainFrame::BarOfMenuItem(UINT id) {
    switch (id) {
    case kCmdBarControl:
        return &m_wndControlBar;
    case kCmdBarTool:
        return &m_wndToolBar;
    case kCmdBarShuttle:
        return &m_wndShuttleBar;
    default:
        return &m_wndStatusBar;
    }
}

// The ticks are set by hand from the bars' present visibility. The chosen item comes back to this
// window as WM_COMMAND and is toggled in OnCommand. Destroying the loaded menu also frees its
// popup, so popup must not be destroyed separately.
void CMainFrame::ShowBarMenu(POINT screen) {
    HMENU menu = LoadMenuA(CapDeskResModule(), "TOOLBARMENU");
    if (!menu)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    for (UINT id : {kCmdBarControl, kCmdBarTool, kCmdBarShuttle, kCmdBarStatus}) {
        CControlBar* bar = BarOfMenuItem(id);
        CheckMenuItem(popup, id, MF_BYCOMMAND | (bar->m_hWnd && bar->IsVisible() ? MF_CHECKED : MF_UNCHECKED));
    }
    TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    DestroyMenu(menu);
}

// A right click on a bar or on one of its controls.
void CMainFrame::OnContextMenu(CWnd* pWnd, CPoint pos) {
    // IsChild lets a click on a button or other control inside a bar count as a click on the bar.
    // A click elsewhere shows no menu.
    HWND clicked = pWnd ? pWnd->m_hWnd : nullptr;
    for (CControlBar* bar : std::initializer_list<CControlBar*>{&m_wndControlBar, &m_wndToolBar, &m_wndShuttleBar,
                                                               &m_wndStatusBar})
        if (bar->m_hWnd && clicked && (clicked == bar->m_hWnd || ::IsChild(bar->m_hWnd, clicked))) {
            ShowBarMenu(pos);
            return;
        }
}

// The playback bit is tested first, then overlay, then preview, and the first one set decides the
// text. It has to be called after modeFlags has changed, not before.
void CMainFrame::RefreshCaption() {
    CapDeskState& c = Cap();
    std::string title = ProgramTitle() + " - ";
    if (c.modeFlags & kModePlayback)
        title += (c.modeFlags & kModeFileOpen) ? NameOfPath(c.fileInfo.szFileName) : LoadText(8007);
    else if (c.modeFlags & kModeOverlay)
        title += LoadText(8207);
    else if (c.modeFlags & kModePreview)
        title += LoadText(8208);
    else
        title += LoadText(8006);
    SetWindowText(title.c_str());
}

// Switches to file playback, or just refreshes the display when playback is already the only mode.
// It quiets the deck and the driver, swaps the windows, starts the open file if there is one, and
// sets modeFlags before layout, status bar and caption read it.
void CMainFrame::ShowPlayback() {
    CapDeskState& c = Cap();
    if (c.program.disableDriverBeforePlayback && c.driverConnected) {
        SetCaptureMode(CAPMODE_OFF);
        zvcDisconnectDriver();
        c.driverConnected = false;
        // driverReleased records that the driver was let go on purpose; the update rules receive
        // it next to driverConnected through UpdateState.
        c.driverReleased = true;
    }
    if ((c.modeFlags & kModePlayback) && !(c.modeFlags & (kModeOverlay | kModePreview))) {
        m_wndStatusBar.SetStatusMode(kCmdPlayback);
        RefreshCaption();
        LayoutVideoWindow();
        return;
    }
    CloseCalibration();
    if (c.deck.selected) {
        // The deck is asked for its real state, since transportState may not show that the tape is
        // moving, and is paused only when it is playing.
        if (zdevGetStatus(DEVQ_TRANSPORT, nullptr) == kDeckStatePlaying)
            zdevExecute(kDeckPause, 0, 0);
        c.transportState = kCmdStop;
    }
    SetCaptureMode(CAPMODE_OFF);
    if (c.movie)
        c.movie->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    if (c.captureWindow)
        ::ShowWindow(c.captureWindow, SW_HIDE);
    if ((c.modeFlags & kModeFileOpen) && !StartFilePlayback()) {
        ShowMessageId(m_hWnd, 5003);
        CloseFilePlayback();
    }
    // Playback excludes both live modes, so their bits go in the same step that sets its own. The
    // file-open bit is kept, because the layout, status bar and caption below depend on it.
    c.modeFlags = (c.modeFlags & ~(kModeOverlay | kModePreview | kModeCarried)) | kModePlayback;
    LayoutVideoWindow();
    m_wndStatusBar.SetStatusMode(kCmdPlayback);
    if ((c.modeFlags & kModeFileOpen) && c.player &&
        !zVideoPlayAction(&c.fileInfo, ZVPLAY_SHOW, c.marks.current, 0, 0, c.player)) {
        // The engine cannot go to the frame: the file is given up.
        char mci[256] = {0};
        mciGetErrorString(MCIERR_DEVICE_NOT_READY, mci, sizeof mci);
        ShowMessage(m_hWnd, LoadText(5020) + "\n" + mci, MB_ICONEXCLAMATION);
        CloseFilePlayback();
        c.modeFlags &= ~kModeFileOpen;
        c.fileHasAudio = c.fileHasVideo = false;
        // By the time the posted command runs, the playback bit is set and no file is open. It
        // therefore takes the short path at the top, which moves the status bar from the layout
        // with a file (5) to the one without (4).
        PostMessage(WM_COMMAND, kCmdPlayback);
    }
    RefreshCaption();
}

// Switches to the live picture, as overlay or as preview. It leaves playback, makes sure that a
// driver is connected, starts the capture mode, and then brings windows, sizes, status bar and
// caption into line. Asking for the mode that is already on does nothing.
void CMainFrame::ShowPreview(bool overlay) {
    CapDeskState& c = Cap();
    const unsigned bit = overlay ? kModeOverlay : kModePreview;
    if ((c.modeFlags & bit) && !(c.modeFlags & kModePlayback))
        return;
    if (!overlay && c.deck.selected)
        DeckCommand(kCmdPause);
    if (c.modeFlags & kModePlayback) {
        if (c.transportState == kCmdPlay && c.player)
            zVideoPlayAction(&c.fileInfo, ZVPLAY_STOP, 0, 0, 0, c.player);
        // The file-open bit is left set here, so a later ShowPlayback can start the same file
        // again at its kept position.
        EndFilePlayback();
        c.transportState = kCmdStop;
    }
    if (!c.managerStarted && c.view) {
        // The manager ended when its device went away: start it again.
        StartCaptureManager(c.view);
    } else if (!c.driverConnected && c.captureWindow) {
        // The stored command id is turned back into a driver index: kCmdDriverFirst plus 2 gives
        // driver 2. If connecting fails, the user either goes on with playback only or the program
        // closes.
        if (!ConnectCaptureDriver(c.currentDriverCmd - kCmdDriverFirst)) {
            c.captureAvailable = false;
            if (ShowNoCaptureDriver() == IDOK)
                ShowPlayback();
            else
                PostMessage(WM_CLOSE);
            return;
        }
    }
    // Both ways of starting above are judged by the state they leave behind. Without a driver and
    // a capture window there is nothing to show, so the frame falls back to playback.
    if (!c.driverConnected || !c.captureWindow) {
        ShowPlayback();
        return;
    }
    // When going straight from overlay to preview or back, the running mode is turned off before
    // the other starts.
    if (c.modeFlags & (kModeOverlay | kModePreview))
        SetCaptureMode(CAPMODE_OFF);
    c.modeFlags = (c.modeFlags & ~(kModeOverlay | kModePreview | kModePlayback)) | bit;
    // While the picture is frozen the mode bits change but the source is not started; the unfreeze
    // command starts it later from those bits.
    if (!c.frozen && !SetCaptureMode(overlay ? CAPMODE_OVERLAY : CAPMODE_PREVIEW)) {
        ShowMessage(m_hWnd, "", MB_ICONEXCLAMATION);
        c.modeFlags = (c.modeFlags & ~(kModeOverlay | kModePreview)) | kModePlayback;
        return;
    }
    ::SetWindowPos(c.captureWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    if (c.movie)
        c.movie->ShowWindow(SW_HIDE);
    // The size is read only when none is known; ChooseDriver zeroes it so that another driver's
    // format is picked up. biHeight is negative for a top-down bitmap, hence the absolute value.
    if (!c.previewW)
        if (const BITMAPINFOHEADER* f = CaptureVideoFormat()) {
            c.previewW = f->biWidth;
            c.previewH = std::abs(f->biHeight);
        }
    if (!overlay)
        SetPreviewRate(static_cast<int>(1000.0 / std::max(1.0, c.program.previewRate)));
    LayoutVideoWindow();
    m_wndStatusBar.SetStatusMode(overlay ? kCmdOverlay : kCmdPreview);
    if (c.deck.selected) {
        c.transportState = kCmdPause;
        RefreshDeckStatus(true);
    }
    RefreshCaption();
}

// Serves one set of transport buttons for two machines. In a live mode with a deck selected the
// command goes to the deck; in playback with a file open it drives the player; otherwise it does
// nothing. For the file, marks.current is the frame the commands work from, and it is refreshed
// from the player before use.
void CMainFrame::Transport(UINT id) {
    CapDeskState& c = Cap();
    if ((c.modeFlags & (kModePreview | kModeOverlay)) && !(c.modeFlags & kModePlayback) && c.deck.selected) {
        if (id == kCmdMarkIn || id == kCmdMarkOut)
            DeckMarkCommand(id);
        else
            DeckCommand(id);
        return;
    }
    if (!(c.modeFlags & kModeFileOpen) || !(c.modeFlags & kModePlayback))
        return;
    // The player is created on first need, so a file that is open without one can still be started
    // from here.
    if (!c.player && !StartFilePlayback())
        return;
    Marks& m = c.marks;
    const long count = static_cast<long>(c.fileInfo.dwFrames);
    auto position = [&] {
        int at = 0;
        zVideoPlayAction(&c.fileInfo, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&at), 0, 0, c.player);
        return static_cast<long>(at);
    };
    auto show = [&](long frame) { zVideoPlayAction(&c.fileInfo, ZVPLAY_SHOW, frame, 0, 0, c.player); };
    // Direction and tracks are set again before each start, so a track choice made while nothing
    // was playing takes effect. The range covers the whole file, with from as the starting frame.
    auto play = [&](long from) {
        zVideoPlayAction(&c.fileInfo, ZVPLAY_DIRECTION, 0, 0, 0, c.player);
        zVideoPlayAction(&c.fileInfo, ZVPLAY_TRACKS, c.avChoice != kCmdAudioOnly, c.avChoice != kCmdVideoOnly, 0,
                         c.player);
        zVideoPlayAction(&c.fileInfo, ZVPLAY_RANGE, 0, count, from, c.player);
    };
    const bool playing = c.transportState == kCmdPlay;
    // While the file runs, marks.current lags behind the picture, so it is brought up to date
    // before a mark is set or a seek is computed from it. The bounds hold for an empty file too,
    // where both are 0.
    if (playing)
        m.current = std::clamp(position(), 0L, std::max(0L, count - 1));
    switch (id) {
    case kCmdStop:
        zVideoPlayAction(&c.fileInfo, ZVPLAY_STOP, 0, 0, 0, c.player);
        m.current = 0;
        show(0);
        c.transportState = kCmdStop;
        break;
    case kCmdPlay:
        if (playing)
            break;
        // Play at the last frame starts over: in a file of 100 frames a position of 99 becomes 0.
        if (m.current >= count - 1)
            m.current = 0;
        play(m.current);
        c.transportState = kCmdPlay;
        break;
    case kCmdPause:
        zVideoPlayAction(&c.fileInfo, ZVPLAY_PAUSE, 0, 0, 0, c.player);
        c.transportState = kCmdPause;
        break;
    case kCmdMarkIn:
    case kCmdMarkOut:
        if (id == kCmdMarkIn)
            MarkIn(m);
        else
            MarkOut(m);
        // Setting a mark during play stops the file at the marked frame, so the user sees what was
        // marked.
        if (playing) {
            zVideoPlayAction(&c.fileInfo, ZVPLAY_PAUSE, 0, 0, 0, c.player);
            c.transportState = kCmdPause;
        }
        show(m.current);
        break;
    // The remaining commands are seeks. SeekTarget computes the new frame, and a file that was
    // playing goes on from there; transportState is not touched, so it still says play.
    default: {
        if (playing)
            zVideoPlayAction(&c.fileInfo, id == kCmdNextFrame ? ZVPLAY_PAUSE : ZVPLAY_STOP, 0, 0, 0, c.player);
        m.current = SeekTarget(static_cast<int>(id), m.current, count);
        show(m.current);
        if (playing)
            play(m.current);
        break;
    }
    }
    m_wndStatusBar.ShowPlayPosition();
}

// The value is kept in m_volume even when there is no output device, and VolumeLevel falls back on
// it when the device cannot be read.
void CMainFrame::SetVolumeLevel(int level) {
    m_volume = VolumeForLevel(level);
    if (Cap().waveOutDevices > 0)
        waveOutSetVolume(nullptr, m_volume);
}

int CMainFrame::VolumeLevel() const {
    if (Cap().waveOutDevices <= 0)
        return 0;
    // The device is asked each time, because the volume may have been changed outside the program.
    // If the query fails, the value last set here is used.
    DWORD v = m_volume;
    if (waveOutGetVolume(nullptr, &v) != MMSYSERR_NOERROR)
        v = m_volume;
    return LevelForVolume(v);
}

// Rebuilds the driver submenu each time the second top-level menu opens, so it shows the drivers
// and the choice of that moment. The base class runs first, and it updates the menu's own items
// before the list is added.
void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    CFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
    CapDeskState& c = Cap();
    if (sysMenu || index != 1 || !c.managerStarted || !popup)
        return;
    HMENU setup = popup->m_hMenu;
    int n = zvcGetTotalNumOfDrivers();
    if (n <= 0)
        return;
    int count = GetMenuItemCount(setup);
    // A menu that starts with 12 items gets a separator at position 12 and the submenu at 13. At
    // the next opening it counts 14, so only the old submenu is deleted, and its replacement lands
    // at 13 again. DeleteMenu also frees the submenu's handle.
    if (count >= 13)
        DeleteMenu(setup, 13, MF_BYPOSITION);
    else
        AppendMenuA(setup, MF_SEPARATOR, 0, nullptr);
    HMENU drivers = CreatePopupMenu();
    for (int i = 0; i < n && i < 10; ++i) {
        CAPDRVDESC desc{};
        desc.nIndex = i;
        // A driver that cannot be described is skipped, but the ones after it keep their own index
        // in the command id, so OnCommand still picks the right one.
        if (!zvcGetDriverInfo(&desc))
            continue;
        std::string item = std::string(desc.szName).substr(0, 79) + ", " + std::string(desc.szVersion).substr(0, 79);
        UINT flags = MF_STRING | (c.currentDriverCmd == kCmdDriverFirst + i ? MF_CHECKED : 0);
        AppendMenuA(drivers, flags, static_cast<UINT_PTR>(kCmdDriverFirst + i), item.c_str());
    }
    char name[128] = {0};
    zvcGetCurrentPluginName(name);
    AppendMenuA(setup, MF_POPUP, reinterpret_cast<UINT_PTR>(drivers), name[0] ? name : "Capture Driver");
}

// Keeps the help topic in step with the highlighted item. Windows reports a closed menu as flags
// 0xFFFF with no menu handle. Items that open a submenu leave the topic as it was, since their
// itemId is a position and not a command.
void CMainFrame::OnMenuSelect(UINT itemId, UINT flags, HMENU menu) {
    CapDeskState& c = Cap();
    if (flags == 0xFFFF && !menu)
        c.helpContext = 0;  // the menu closed
    else if (!(flags & MF_POPUP))
        c.helpContext = MenuHelpContext(static_cast<int>(itemId), c.helpContext);
    CFrameWnd::OnMenuSelect(itemId, flags, menu);
}

// Changes the capture driver and ends any playback, then posts the command that shows the new
// picture. Choosing the current driver does nothing. If the connection fails, currentDriverCmd
// keeps its old value, so the same choice can be tried again.
void CMainFrame::ChooseDriver(int index) {
    CapDeskState& c = Cap();
    if (kCmdDriverFirst + index == c.currentDriverCmd)
        return;
    if (c.modeFlags & kModePlayback) {
        EndFilePlayback();
    }
    if (c.modeFlags & kModeFileOpen)
        CloseFilePlayback();
    c.previewW = c.previewH = 0;
    if (c.captureWindow) {
        SetCaptureMode(CAPMODE_OFF);
        if (!ConnectCaptureDriver(index)) {
            if (ShowNoCaptureDriver() != IDOK)
                PostMessage(WM_CLOSE);
            return;
        }
        if (const BITMAPINFOHEADER* f = CaptureVideoFormat()) {
            c.previewW = f->biWidth;
            c.previewH = std::abs(f->biHeight);
        }
        // ShowPreview returns at once when its mode bit is already set. Clearing both bits here
        // makes the command posted below start the new driver.
        c.modeFlags &= ~(kModeOverlay | kModePreview);
    } else if (c.view) {
        StartCaptureManager(c.view);
    }
    // The driver in use is asked of the manager rather than taken from index. A negative answer
    // counts as the first driver.
    c.currentDriverCmd = kCmdDriverFirst + std::max(0, zvcGetCurrentDriverOrder());
    LayoutVideoWindow();
    PostMessage(WM_COMMAND, CaptureCaps().overlay ? kCmdOverlay : kCmdPreview);
}

// Docks the bars in their basic places, then refines this from the saved state or, on a first run,
// from a layout made for the screen width.
void CMainFrame::DockBarsAtStart() {
    DockControlBar(&m_wndToolBar, AFX_IDW_DOCKBAR_TOP);
    DockControlBar(&m_wndShuttleBar, AFX_IDW_DOCKBAR_TOP);
    DockControlBar(&m_wndControlBar, AFX_IDW_DOCKBAR_BOTTOM);
    if (AfxGetApp()->GetProfileInt(kSecMain, "IsDock", 0)) {
        LoadBarState("QUARRO32.INI");
    } else {
        const BarLayout l = DefaultBarLayout(GetSystemMetrics(SM_CXSCREEN));
        CRect tool(0, 0, l.toolbarWidth, 0);
        DockControlBar(&m_wndToolBar, AFX_IDW_DOCKBAR_TOP, &tool);
        if (l.shuttleDocked) {
            CRect shuttle(l.shuttleX, l.shuttleY, l.shuttleX, l.shuttleY);
            DockControlBar(&m_wndShuttleBar, AFX_IDW_DOCKBAR_TOP, &shuttle);
        }
        CRect control(l.controlX, 0, l.controlX, 0);
        DockControlBar(&m_wndControlBar, AFX_IDW_DOCKBAR_BOTTOM, &control);
    }
    RecalcLayout();
    CRect r;
    GetClientRect(&r);
    // A size message with the unchanged client size is posted, so the window is laid out once more
    // when the message loop reaches it.
    PostMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.Width(), r.Height()));
}

// Supplies the menu help text. The configuration commands have their texts in their own library;
// if that gives none, the base class is asked as for other ids.
void CMainFrame::GetMessageString(UINT nID, CString& rMessage) const {
    if (nID == AFX_IDS_IDLEMESSAGE) {
        rMessage = LoadText(nID).c_str();  // none: the bar goes back from menu help
        return;
    }
    if (nID >= Z32CFG_FIRST_COMMAND && nID <= Z32CFG_FIRST_COMMAND + 50) {
        char text[256] = {0};
        if (z32CfgGetMenuHelp(nID, text, sizeof text) > 0) {
            rMessage = text;
            return;
        }
    }
    CFrameWnd::GetMessageString(nID, rMessage);
}

// ---- the status bar ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVCapStatusBar, CStatusBar)
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

LRESULT CVCapStatusBar::OnSetText(WPARAM wParam, LPARAM lParam) {
    // Menu help arrives as the window text. The first non-empty text saves the present layout and
    // pane texts and switches to layout 3; later ones find m_helpLayout set and do not overwrite
    // what was saved. An empty text puts everything back and stops there, since the base class
    // would otherwise write the empty text into a pane.
    const auto* text = reinterpret_cast<LPCSTR>(lParam);
    if (text && *text) {
        if (m_helpLayout < 0 && m_layout >= 0) {
            m_helpLayout = m_layout;
            if (m_layout != 3) {
                m_helpTexts.clear();
                for (int i = 0; i < GetCount(); ++i)
                    m_helpTexts.push_back(GetPaneText(i));
                SetStatusLayout(3);
            }
        }
    } else if (m_helpLayout >= 0) {
        const int back = m_helpLayout;
        m_helpLayout = -1;
        if (back != 3) {
            // Changing the layout builds the panes anew, so their saved texts are written back
            // afterwards. The count is checked on both sides in case the two lists differ in
            // length.
            SetStatusLayout(back);
            for (int i = 0; i < GetCount() && i < static_cast<int>(m_helpTexts.size()); ++i)
                SetPaneText(i, m_helpTexts[static_cast<size_t>(i)]);
        }
        m_helpTexts.clear();
        return TRUE;
    }
    return CStatusBar::OnSetText(wParam, lParam);
}

// Replaces the set of panes and returns the earlier layout. An unchanged layout returns at once
// and leaves the pane texts alone; any other change loses them, and the caller must fill the panes
// again.
int CVCapStatusBar::SetStatusLayout(int layout) {
    layout = NormaliseLayout(layout);
    int previous = m_layout;
    if (layout == m_layout)
        return previous;
    std::vector<UINT> ids;
    for (int pane : LayoutPanes(layout))
        ids.push_back(pane == kPaneText ? ID_SEPARATOR : static_cast<UINT>(pane));
    SetIndicators(ids.data(), static_cast<int>(ids.size()));
    CapDeskState& c = Cap();
    HDC dc = ::GetDC(m_hWnd);
    // The widths have to be measured in the bar's own font. The old font is selected back before
    // the device context is released, as GDI requires.
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    long frames = (c.modeFlags & kModeFileOpen) ? static_cast<long>(c.fileInfo.dwFrames) : 0;
    std::vector<int> widths = PaneWidths(layout, frames, [dc](const std::string& t) {
        SIZE s{};
        GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &s);
        // Room for the pane's own margins on both sides of the text.
        return static_cast<int>(s.cx) + 2 * GetSystemMetrics(SM_CXEDGE) + 6;
    });
    if (old)
        SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    const int stretch = StretchingPane(layout);
    for (int i = 0; i < static_cast<int>(ids.size()); ++i) {
        // The stretching pane takes whatever room the others leave, so its own width is given as
        // 0.
        UINT style = i == stretch ? SBPS_STRETCH | SBPS_NOBORDERS : SBPS_NORMAL;
        SetPaneInfo(i, ids[static_cast<size_t>(i)], style, i == stretch ? 0 : widths[static_cast<size_t>(i)]);
    }
    m_layout = layout;
    return previous;
}

// Chooses layout and text for a mode and returns the earlier mode. Playback takes layout 5 with a
// file and 4 without; the live modes take 2 with a deck and 4 without; capturing takes 0. An
// unknown command changes nothing.
int CVCapStatusBar::SetStatusMode(int command) {
    CapDeskState& c = Cap();
    int previous = m_mode;
    std::string text;
    int layout = 4;
    switch (command) {
    case kCmdPlayback:
        text = LoadText(8205);
        layout = (c.modeFlags & kModeFileOpen) ? 5 : 4;
        break;
    case kCmdPreview:
        text = LoadText(8208);
        layout = c.deck.initialised && c.deck.selected ? 2 : 4;
        break;
    case kCmdOverlay:
        text = LoadText(8207);
        layout = c.deck.initialised && c.deck.selected ? 2 : 4;
        break;
    case kCmdCaptureVideo:
        text = LoadText(8206);
        layout = 0;
        break;
    default:
        return previous;
    }
    m_helpLayout = -1;  // a new mode forgets the layout before menu help
    m_helpTexts.clear();
    SetStatusLayout(layout);
    SetPaneText(0, text.c_str());
    m_mode = command;
    // The new panes start without a position, so it is filled in now instead of waiting for the
    // next timer tick.
    if (layout == 5)
        ShowPlayPosition();
    return previous;
}

void CVCapStatusBar::SetStatusText(const std::string& text) {
    if (m_layout < 0)
        return;
    SetPaneText(StretchingPane(m_layout), text.c_str());
}

void CVCapStatusBar::ShowPlayPosition() {
    // Layouts 1 and 3 belong to the progress display and to menu help, and a negative layout means
    // there are no panes yet. The position is not written in any of these.
    if (m_layout == 1 || m_layout == 3 || m_layout < 0)
        return;
    CapDeskState& c = Cap();
    int index = CommandToIndex(kPanePosition);
    if (index < 0)
        return;
    if (c.modeFlags & kModeFileOpen)
        SetPaneText(index, PositionText(c.marks.current, static_cast<long>(c.fileInfo.dwFrames)).c_str());
    else
        SetPaneText(index, "");
}

// Writes the deck's last time code and, when asked, the two marks. Panes that the present layout
// lacks are skipped one by one.
void CVCapStatusBar::ShowDeckTimes(bool marks) {
    CapDeskState& c = Cap();
    if (!c.deck.initialised || m_layout == 1 || m_layout == 3 || m_layout < 0)
        return;
    const int fmt = c.deck.timeFormat;
    if (int index = CommandToIndex(kPanePosition); index >= 0)
        SetPaneText(index, FormatTimeCode(c.deck.lastTimeCode, fmt).c_str());
    if (!marks)
        return;
    auto mark = [&](UINT pane, UINT textId, uint32_t tc) {
        int index = CommandToIndex(pane);
        if (index < 0)
            return;
        char text[64];
        // The loaded string serves as the format, so resources 8227 and 8228 must each hold
        // exactly one %s. The first character of the time code is dropped for the marks, and the
        // result is cut to fit the 64 byte buffer.
        std::snprintf(text, sizeof text, LoadText(textId).c_str(), FormatTimeCode(tc, fmt).substr(1).c_str());
        SetPaneText(index, text);
    };
    mark(kPaneMarkIn, 8227, c.capture.markIn);
    mark(kPaneMarkOut, 8228, c.capture.markOut);
}

std::string CVCapStatusBar::PaneText(UINT id) const {
    // The text pane was created as a separator and cannot be found by its own id, so it is looked
    // up by position.
    int index = id == kPaneText ? StretchingPane(m_layout) : CommandToIndex(id);
    return index < 0 ? std::string() : std::string(GetPaneText(index).GetString());
}

// Turns the bar into a progress display with the percentage in pane 0 and the text and meter in
// pane 1. The mode is noted first so that EndProgress can go back to it. The meter's area is
// measured only after the layout has changed, because the pane does not exist before.
void CVCapStatusBar::StartProgress(const std::string& text, long total, bool abortable) {
    m_progressMode = m_mode;
    std::string t = text;
    if (abortable)
        t += LoadText(8213);
    SetStatusLayout(1);
    SetPaneText(0, "");
    SetPaneText(1, t.c_str());
    CRect r;
    GetItemRect(1, &r);
    r.DeflateRect(2, 2);
    // The callback tells the meter which abort key was pressed: 0 for none, 1 for Escape, 2 for
    // Shift with Escape. It takes every waiting key press of the thread out of the queue, so other
    // keys typed during a long job are discarded.
    m_meter.Start(total, abortable, r.left, r.Width(), [] {
        MSG msg;
        int key = 0;
        while (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE))
            if (msg.wParam == VK_ESCAPE)
                key = (GetKeyState(VK_SHIFT) & 0x8000) ? 2 : 1;
        return key;
    });
}

// Rewrites the percentage only when the meter reports a change, which spares redrawing in long
// loops. The caller has to test the result and stop its work when it is true.
bool CVCapStatusBar::StepProgress(long done) {
    ProgressMeter::Step s = m_meter.StepTo(done);
    if (s.moved) {
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", s.percent);
        SetPaneText(0, text);
    }
    return s.abort;
}

void CVCapStatusBar::EndProgress(bool) {
    if (!m_meter.Active())
        return;
    m_meter.End();
    // A layout of -1 equals none that SetStatusMode can pick, so the panes are rebuilt in any
    // case. When no mode had been set before the progress began, the bar goes to playback.
    m_layout = -1;
    SetStatusMode(m_progressMode ? m_progressMode : kCmdPlayback);
}
