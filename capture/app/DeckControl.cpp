// capdesk's deck: device control through the device manager, the deck's
// transport, marks and door, its notifications, the cue of a range
// capture, the Device Control command and the timer's deck display.

#include <algorithm>

#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/Naming.h"
#include "platform/kernel/Files.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/DueSources.h"

using namespace capdesk;

namespace {

// Runs the deck through the device manager: commands go out with zdevExecute, readings come in
// with zdevGetStatus, and the results are kept in the application state's deck and capture parts.
// InitDeviceControl comes first, because DeckCommand, RefreshDeckStatus and the timer do nothing
// until it or the Device Control command has marked a deck as selected. DeviceNotifyProc works the
// other way: the device manager calls it when the deck goes, returns or is being waited for. Its
// door flag stops the timer from polling, and its escape flag ends a cue in progress.
bool InCaptureView() {
    return (Cap().modeFlags & (kModePreview | kModeOverlay)) && !(Cap().modeFlags & kModePlayback);
}

// The information, rate, time format, pre-roll, end of media and
// capabilities of the running deck.
void ReadDeckFacts() {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    DEVINFOREC info{};
    // When the deck gives no information, the name and both time formats keep their earlier
    // values, and the old rate goes through DeckRate again.
    if (zdevGetInfo(&info)) {
        // strnlen bounds the copy, as the name may fill its array with no terminating zero.
        d.name.assign(info.name, strnlen(info.name, sizeof info.name));
        d.infoTimeFormat = info.timeFormat;
        d.timeFormat = info.timeFormat;
        d.rate = DeckRate(info.frameRate);
    } else {
        d.rate = DeckRate(d.rate);
    }
    c.capture.deckFrameRate = d.rate;
    d.prerollMs = zdevGetStatus(DEVQ_PREROLL, nullptr);
    d.endOfMedia = zdevGetStatus(DEVQ_ENDPOSITION, nullptr);
    d.caps = static_cast<unsigned>(zdevGetCapability(1));
}

void RepaintBars() {
    if (CMainFrame* f = MainFrame()) {
        f->m_wndControlBar.Invalidate();
        f->m_wndShuttleBar.Invalidate();
        f->m_wndToolBar.Invalidate();
    }
}

// Shows the wait cursor for the length of a scope, so that early returns restore the old cursor
// too. With no old cursor to restore, the arrow is set.
class WaitCursor {
public:
    WaitCursor() : old_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(old_ ? old_ : LoadCursor(nullptr, IDC_ARROW)); }

private:
    HCURSOR old_;
};

// The Control menu's Play item shows "Play" again (the deck can play).
void ShowPlayInControlMenu() {
    CapDeskState& c = Cap();
    // Only a playing state is changed; a stop or any other state stays as it is.
    if (c.transportState == kCmdPlay)
        c.transportState = kCmdPause;
}

// The Control menu's door item: one item that offers Open or Close.
void SetDoorItem(bool open) {
    CMainFrame* f = MainFrame();
    if (!f)
        return;
    HMENU menu = ::GetMenu(f->m_hWnd);
    if (!menu)
        return;
    // The item is found by the command it carries now and is given the opposite one. With open
    // true, the item kCmdDoorOpen becomes kCmdDoorClose. If the menu already offers the opposite
    // command, nothing is found and the menu stays unchanged.
    const UINT from = open ? kCmdDoorOpen : kCmdDoorClose;
    const UINT to = open ? kCmdDoorClose : kCmdDoorOpen;
    const std::string text = LoadText(static_cast<UINT>(DoorMenuString(open, true)));
    ModifyMenuA(menu, from, MF_BYCOMMAND | MF_STRING, to, text.c_str());
}

// Reads the time code and its format in one call. The format starts at -1, so a call that reports
// none leaves d.timeFormat alone; infoTimeFormat is never touched here.
int32_t CurrentTimeCode() {
    DeckState& d = Cap().deck;
    int format = -1;
    const int32_t tc = zdevGetStatus(DEVQ_TIMECODE, &format);
    if (format >= 0)
        d.timeFormat = format;
    return tc;
}

}  // namespace

// Returns 1 when the device manager is running, even with no plug-in selected, and 0 after telling
// the user and shutting it down again. Both ways out reset the marks and put back the status bar
// layout.
int InitDeviceControl(CMainFrame* frame) {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    d = DeckState{};
    DEVMGRINITREC rec{};
    rec.owner = frame->m_hWnd;
    // The deck plug-ins sit beside the program when it was installed with
    // them, else beside the device manager.
    const DWORD plugins = GetFileAttributes((c.programFolder + "/device_plug").c_str());
    // With an empty program folder the path tested would be "/device_plug" at the root of the
    // drive, so that case is ruled out. Otherwise rec.programFolder stays empty unless the
    // directory exists.
    if (!c.programFolder.empty() && plugins != INVALID_FILE_ATTRIBUTES && (plugins & FILE_ATTRIBUTE_DIRECTORY))
        std::snprintf(rec.programFolder, sizeof rec.programFolder, "%s", c.programFolder.c_str());
    std::snprintf(rec.iniFile, sizeof rec.iniFile, "%s", "quarro32.ini");
    rec.callback = &DeviceNotifyProc;
    const int layout = frame->m_wndStatusBar.SetStatusLayout(3);
    frame->m_wndStatusBar.SetStatusText(LoadText(1899));
    DEVINFOREC info{};
    // The order matters: the manager must be started before it is asked for a plug-in, and
    // information is read only when one is selected. Without one, info stays all zero and DeckRate
    // gets 0.
    if (zdevInit(&rec) && (!zdevIsPluginSelected() || zdevGetInfo(&info))) {
        d.rate = DeckRate(info.frameRate);
        c.capture.deckFrameRate = d.rate;
        d.timeFormat = d.infoTimeFormat = info.timeFormat;
        d.name.assign(info.name, strnlen(info.name, sizeof info.name));
        c.capture.markIn = 0;
        // The default range runs from 0 to one frame, so out lies after in.
        c.capture.markOut = MakeTimeCode(0, 0, 0, 1);
        frame->m_wndStatusBar.SetStatusLayout(layout);
        // selected has to be set before the DeckCommand below, which returns 0 without it.
        d.selected = zdevIsPluginSelected() != 0;
        d.initialised = true;
        if (d.selected) {
            DeckCommand(kCmdPause);
            ReadDeckFacts();
        }
        return 1;
    }
    d.rate = DeckRate(info.frameRate);
    c.capture.deckFrameRate = d.rate;
    ShowMessageId(frame->m_hWnd, 5031);
    // initialised is set only on the successful path, so this path shuts the manager down itself.
    zdevUninit();
    c.capture.markIn = 0;
    c.capture.markOut = MakeTimeCode(0, 0, 0, 1);
    frame->m_wndStatusBar.SetStatusLayout(layout);
    return 0;
}

void EndDeviceControl() {
    DeckState& d = Cap().deck;
    if (d.initialised)
        zdevUninit();
    // Clearing both flags keeps a second call from shutting down twice and stops later deck
    // commands.
    d.initialised = d.selected = false;
}

// Translates a menu or button command into a deck command, using the deck's capabilities. Returns
// 0 with no deck or an unknown command, else what zdevExecute returned.
int DeckCommand(UINT command) {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    if (!d.selected)
        return 0;
    const DeckAction a = DeckActionFor(static_cast<int>(command), d.caps, d.endOfMedia);
    if (!a.known)
        return 0;
    // The new state is recorded before the command runs and is kept whatever the result. A zero
    // means that the command does not change it.
    if (a.transportState)
        c.transportState = a.transportState;
    const int result = zdevExecute(a.deckCommand, static_cast<int>(a.argument), 0);
    // An action marked unlessBusy skips the refresh while c.busy is set, as it is during
    // DeviceControlCommand.
    if (a.refresh && !(a.unlessBusy && c.busy))
        RefreshDeckStatus(false);
    return result;
}

void RefreshDeckStatus(bool marks) {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    if (!d.selected)
        return;
    // Stored before the status bar is told to show the times.
    d.lastTimeCode = static_cast<uint32_t>(CurrentTimeCode());
    if (CMainFrame* f = MainFrame())
        f->m_wndStatusBar.ShowDeckTimes(marks);
}

// Asks the deck directly and leaves lastTimeCode and the status bar alone, though the time format
// may be updated.
uint32_t DeckTimeCodeNow() {
    return static_cast<uint32_t>(CurrentTimeCode());
}

// Any command but kCmdMarkIn counts as Mark Out. A Mark Out while the deck plays also adds a batch
// task for the range.
void DeckMarkCommand(UINT command) {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    // The helpers work on a copy of both marks, and both are written back, since setting one may
    // move the other.
    DeckMarks m{c.capture.markIn, c.capture.markOut};
    const auto current = static_cast<uint32_t>(CurrentTimeCode());
    if (command == kCmdMarkIn) {
        DeckMarkIn(m, current, d.rate, d.infoTimeFormat);
        c.capture.markIn = m.markIn;
        c.capture.markOut = m.markOut;
        d.taskJustAdded = false;
        RefreshDeckStatus(true);
        return;
    }
    // taskJustAdded tells whether the last mark completed a task. It is passed on before the code
    // below can set it again; a Mark In clears it.
    DeckMarkOut(m, current, d.taskJustAdded, d.rate, d.infoTimeFormat);
    c.capture.markIn = m.markIn;
    c.capture.markOut = m.markOut;
    RefreshDeckStatus(true);
    if (zdevGetStatus(DEVQ_TRANSPORT, nullptr) != kDeckStatePlaying)
        return;
    if (!c.program.reelDontShow && MainFrame())
        ShowReelProperties(MainFrame()->m_hWnd);
    BatchTask t;
    t.markIn = m.markIn;
    t.markOut = m.markOut;
    std::string name = c.program.reelFileName.empty() ? std::string("video") : c.program.reelFileName;
    // The extension is passed without its first character, so ".avi" gives "avi". One of fewer
    // than two characters falls back to "avi".
    MakeNumberedName(name, true, c.programFolder, c.extension.size() > 1 ? c.extension.substr(1) : "avi");
    t.file = name;
    t.reel = LowerText(c.program.reelReelName);
    c.tasks.push_back(t);
    d.taskJustAdded = true;
}

// Plays from in to out, and does nothing on a deck without the play range capability. The deck is
// first brought to the in point, with the wait cursor shown for that step only.
void PlayRange(uint32_t in, uint32_t out) {
    CapDeskState& c = Cap();
    if (!(c.deck.caps & kDeckCapPlayRange))
        return;
    {
        WaitCursor wait;
        zdevExecute(kDeckGoToWait, static_cast<int>(in), 0);
    }
    zdevExecute(kDeckPlayRange, static_cast<int>(in), static_cast<int>(out));
    c.transportState = kCmdPlay;
}

void DoorCommand(UINT command) {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    if (command == kCmdDoorOpen) {
        // The deck is stopped before the tape is ejected.
        zdevExecute(kDeckStop, 0, 0);
        zdevExecute(kDeckEject, 0, 0);
        d.doorOpen = true;
        // The item turns into Close only for a deck that can load by command; for others it goes
        // on offering Open.
        if (d.caps & kDeckCapLoad)
            SetDoorItem(true);
        return;
    }
    zdevExecute(kDeckClose, 0, 0);
    {
        WaitCursor wait;
        // The deck gets 400 ms after the close command before it is asked whether it is ready.
        kn::TickSleep(400);
        if (zdevGetStatus(DEVQ_READY, nullptr))
            ShowPlayInControlMenu();
    }
    SetDoorItem(false);
    d.doorOpen = false;
}

// Called by the device manager, and directly by CueForRangeCapture with DEVCB_POLL. For a poll, 1
// means that Esc was pressed and 0 means carry on; the other codes return 1.
int32_t DeviceNotifyProc(int32_t code) {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    switch (code) {
    case DEVCB_DONE:
        // Posted, not sent, so the manager's call returns before the command is handled.
        if (CMainFrame* f = MainFrame())
            f->PostMessage(WM_COMMAND, DEVCB_DONE, 0);
        return 1;
    case DEVCB_GONE:
        d.doorOpen = true;
        RepaintBars();
        return 1;
    case DEVCB_BACK:
        ReadDeckFacts();
        // ReadDeckFacts leaves timeFormat alone when it gets no information, so it is set here for
        // both cases.
        d.timeFormat = d.infoTimeFormat;
        d.doorOpen = d.gone = false;
        RepaintBars();
        return 1;
    case DEVCB_POLL: {
        MSG msg;
        // This removes one key message for any window of the thread, so other keys pressed during
        // a wait are lost.
        if (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE) &&
            (msg.message == WM_KEYDOWN || msg.message == WM_CHAR) && msg.wParam == VK_ESCAPE) {
            // Kept for a wait of the program's own that the plug-in's wait
            // was inside of.
            d.escape = true;
            return 1;
        }
        return 0;
    }
    case DEVCB_GONE_CAPTURE:
        d.gone = d.doorOpen = true;
        RepaintBars();
        return 1;
    default:
        return 1;
    }
}

int GoToTimeCode(uint32_t tc) {
    WaitCursor wait;
    return zdevExecute(kDeckGoToWait, static_cast<int>(tc), 0);
}

// Brings the deck to the start of a range and leaves it running for the capture. Returns 1 when
// cued, or 0 with cueFailed set when the wait was given up.
int CueForRangeCapture(const CaptureSettings& settings) {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    c.cueFailed = false;
    const CuePlan p = PlanCue(settings.markIn, c.program.safeFrames, zdevGetTimeCodeOffset(), d.rate,
                              d.infoTimeFormat, d.prerollMs);
    // An Esc left over from an earlier wait would end this one at once.
    d.escape = false;
    if (d.caps & kDeckCapCueRoll) {
        zdevExecute(kDeckCueRoll, static_cast<int>(FramesToTimeCode(p.target, d.rate, d.infoTimeFormat)), 0);
        // A deck that rests at the cue point (rather than rolling through it)
        // is started, so that the capture gets the range's pictures.
        if (zdevGetStatus(DEVQ_TRANSPORT, nullptr) != kDeckStatePlaying)
            zdevExecute(kDeckPlay, 0, 0);
    } else {
        zdevExecute(kDeckGoToWait, static_cast<int>(FramesToTimeCode(p.prerollFrom, d.rate, d.infoTimeFormat)), 0);
        zdevExecute(kDeckPlay, 0, 0);
        // The wait ends when the deck reaches the point, at the pre-roll and
        // ten seconds more, or at Esc.
        const ULONGLONG start = GetTickCount64();
        for (;;) {
            const auto now = static_cast<uint32_t>(CurrentTimeCode());
            // A reading with the invalid bit is not compared. The test is "at or past", because
            // the deck moves on between two readings and could skip the exact frame.
            if (!(now & kTimeCodeInvalidBit) && TimeCodeToFrames(now, d.rate, d.infoTimeFormat) >= p.target)
                break;
            if (DeviceNotifyProc(DEVCB_POLL) || d.escape ||
                GetTickCount64() - start >= static_cast<ULONGLONG>(p.waitLimitMs)) {
                c.cueFailed = true;
                return 0;
            }
            kn::TickSleep(20);
        }
    }
    // Both ways of cueing end with the plan's remaining delay, if it has one.
    if (p.waitMs > 0)
        kn::TickSleep(static_cast<DWORD>(p.waitMs));
    return 1;
}

void DeviceControlCommand(CMainFrame* frame) {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    c.busy = true;
    // Read before the dialog, which can change the selection.
    const bool hadDeck = d.selected;
    // The old value is put back rather than false, in case another modal state was already in
    // force.
    const bool wasModal = c.modal;
    c.modal = true;
    const int ok = zdevShowDlgSelectPlugin();
    c.modal = wasModal;
    // Asked again even after a cancel, so the flag and the saved setting follow what the manager
    // really has.
    d.selected = zdevIsPluginSelected() != 0;
    c.program.mciSelect = d.selected ? 1 : 0;
    if (d.selected)
        ReadDeckFacts();
    if (ok) {
        if (InCaptureView()) {
            frame->m_wndStatusBar.SetStatusMode((c.modeFlags & kModeOverlay) ? kCmdOverlay : kCmdPreview);
            if (d.selected)
                RefreshDeckStatus(true);
        } else {
            frame->m_wndStatusBar.SetStatusMode(kCmdPlayback);
        }
    }
    if (InCaptureView() && d.selected) {
        if (c.frozen)
            frame->SendMessage(WM_COMMAND, kCmdUnfreeze, 0);
        // Only the recorded state changes here; no stop is sent to the deck.
        c.transportState = kCmdStop;
        RefreshDeckStatus(true);
    } else if (InCaptureView() && !ok && !hadDeck && c.frozen) {
        // Reached only with no deck before or after, a cancelled dialog and the frozen flag set.
        frame->SendMessage(WM_COMMAND, kCmdFreeze, 0);
    }
    c.busy = false;
    frame->m_wndShuttleBar.Invalidate();
}

void DeckTimerTick(CMainFrame* frame) {
    CapDeskState& c = Cap();
    DeckState& d = c.deck;
    if (!InCaptureView() || !d.selected || d.doorOpen)
        return;
    const ULONGLONG now = GetTickCount64();
    // Between polls the times are redrawn from what is known, without asking the deck.
    if (!DeckPollDue(d, now)) {
        frame->m_wndStatusBar.ShowDeckTimes(false);
        return;
    }
    d.polled = true;
    d.lastPollMs = now;
    const int state = zdevGetStatus(DEVQ_TRANSPORT, nullptr);
    // A deck still stopped or paused since the last poll needs no new time code. The first poll
    // that finds it stopped reads one, and the next only redraws. A playing deck is read at each
    // poll.
    if ((state == kDeckStateStopped || state == kDeckStatePaused) && state == d.lastTransport) {
        frame->m_wndStatusBar.ShowDeckTimes(false);
        return;
    }
    // Any other state leaves lastTransport as it was.
    if (state == kDeckStateStopped || state == kDeckStatePlaying || state == kDeckStatePaused ||
        state == kDeckStateRecording)
        d.lastTransport = state;
    RefreshDeckStatus(false);
}
