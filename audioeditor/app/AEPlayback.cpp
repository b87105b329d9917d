// The Play menu's commands: playing from the caret or the selection,
// stopping, marking while playing, recording with its level meter and
// recording dialog, the caret commands and the mixer program; and the
// windows' side of the playback state machine (caret lines, panes).

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audioeditor/app/WavEdit.h"
#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEPlay.h"
#include "audioeditor/core/AESettings.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Process.h"
#include "platform/mm/Acm.h"

namespace {

// Turns command ids 4001 to 4032 into playing, stopping, recording, marking and caret moves, and
// gives the playback core the functions through which it updates the windows. AEInitPlayback puts
// those functions in AEPlayHooks. AEPlayCommand carries out the commands, and AEPlaybackMessage
// hands wave-device and play-timer messages on to the core. Recording into an existing document
// first shows a level meter, which runs on its own input device and borrows the buffers of
// AETransfer[0]. This handle is set while the recording dialog is up, so that RecordingClosed can
// find it.
HWND gRecordingDialog = nullptr;

// Clears the tool tip and the status hint, which would otherwise stay on screen once playing or
// recording has begun.
void ResetHover() {
    AEHideToolTip(1);
    AESetStatusPanesMode();
}

void SetCaretHook(int slot, int frame) {
    AESetCaret(slot, frame);
}

void ShowCaretHook(int slot) {
    AEShowCaret(slot);
}

void PlayEnded() {
    AERibbonMarkReleased();
}

void ExtendMark(int slot, LONG from, LONG to) {
    // The range may come in either order, but the two invert calls get the lower end first: from
    // 900 to 400 becomes 400 to 900.
    if (from > to)
        std::swap(from, to);
    // Both views are inverted, not redrawn, so a second call on the same range would take the mark
    // away again.
    AEInvertViewRange(slot, from, to);
    AEInvertOverviewRange(from, to);
}

void CaretMoved(int slot, LONG) {
    // The status panes, caret and overview show the current document, so a move in another one
    // changes nothing here.
    if (slot != AECurDoc)
        return;
    AESetStatusPanesMode();
    AERedrawCaret();
    AERefreshOverview();
    AEShowDocStatus(slot);
}

void MarkPanes(int slot) {
    AEShowDocStatus(slot);
}

void RecordingButton(int on) {
    AEShowRecordingButton(on);
}

void RecordingClosed() {
    // Posted, not sent: the dialog closes itself from its own message loop, by the same path as
    // its OK button.
    if (gRecordingDialog)
        PostMessageA(gRecordingDialog, WM_COMMAND, IDOK, 0);
}

void RecordingInserted(int slot) {
    // The slot may be gone by the time the recorded sound is in, so it is looked up again and may
    // be null.
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    // Zeroed before the layout call below, so that the zoom used for the old length is not carried
    // over to the longer sound.
    d->framesPerPixel = 0;
    if (d->hwnd)
        AELayoutDocWindow(d->hwnd, slot, 1);
    if (AEhwndFrame && AEDocFrames(slot))
        SendMessageA(AEhwndFrame, WM_COMMAND, 5004, 0);
    if (AEWaveWindow(slot))
        InvalidateRect(AEWaveWindow(slot), nullptr, TRUE);
    AERepaintRuler(slot);
    AERefreshOverview();
    AEShowDocStatus(slot);
    AEUpdateTopMenus();
}

// ---- the recording dialog -------------------------------------------------------------
INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // Colour messages need their brush returned as the direct result, so a nonzero value ends the
    // handling here. Other messages go on to the switch.
    if (INT_PTR colour = AEDialogColour(message, wParam))
        return colour;
    switch (message) {
    case WM_INITDIALOG:
        // Stored before the test below, so that an end of recording from now on reaches the dialog
        // through RecordingClosed.
        gRecordingDialog = dialog;
        AEInitDialog(dialog, 1);
        // The recording may have ended before the dialog came up.
        if (!AERecording && !AEWaveIn)
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // Either button asks for 4003, the stop command. It is posted, so the frame handles it
            // after this dialog procedure has returned. AEPlayCommand then posts 4020 if the input
            // is still open. If nothing records or plays any more, 4003 moves the caret to the
            // start instead.
            PostMessageA(AEhwndFrame, WM_COMMAND, 4003, 0);
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        // Cleared so that a later RecordingClosed does not post to a window that no longer exists.
        gRecordingDialog = nullptr;
        break;
    default: break;
    }
    return FALSE;
}

} // namespace

// ---- the level meter ------------------------------------------------------------------
AELevelMeter AEMeter;

namespace {

// Draws the change of one bar: black as it grows, grey as it shrinks.
void DrawBar(HWND dialog, int control, int* last, int length) {
    // Paints just the strip between the old and the new length, which avoids flicker. Going from
    // 20 to 50 fills pixels 20 to 50 black; going from 50 to 30 fills 30 to 50 grey. The caller's
    // last length is updated at the end, so it must match what is on screen.
    HWND c = GetDlgItem(dialog, control);
    if (!c || length == *last)
        return;
    RECT r{};
    GetWindowRect(c, &r);
    // A null source window means screen coordinates; the count of 2 maps both corners of the
    // rectangle in one call.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    HDC dc = GetDC(dialog);
    // The bar is inset by 4 pixels on the left, and callers take 8 off the control's width to
    // leave the same margin on the right.
    RECT part = {r.left + 4 + std::min(*last, length), r.top + 10, r.left + 4 + std::max(*last, length), r.bottom - 4};
    FillRect(dc, &part, static_cast<HBRUSH>(GetStockObject(length > *last ? BLACK_BRUSH : LTGRAY_BRUSH)));
    ReleaseDC(dialog, dc);
    *last = length;
}

// A missing control gives zero. The length worked out from that is meaningless, but DrawBar
// returns before using it because it finds no control either.
int ControlWidth(HWND dialog, int control) {
    RECT r{};
    if (HWND c = GetDlgItem(dialog, control))
        GetWindowRect(c, &r);
    return r.right - r.left;
}

// Site and code only tell the failing calls apart in the message; they do not change what happens
// next.
void MeterFailed(HWND dialog, int text, int site, int code) {
    AEMessage(AEhInstance, text, 0, dialog, AECaption, MB_ICONEXCLAMATION, 6006, site, code);
}

// Hands the meter's single block to the input device. Since the same header and buffer serve each
// time, this may run only when the device does not hold them: once from MeterOpen, then from
// MeterData after the block has come back and been unprepared.
bool QueueMeterBlock(HWND dialog, int site, int prepareCode, int addCode) {
    WAVEHDR* h = AEMeter.header;
    const BYTE* data = AEMeter.data;
    // Flags left from the last round would make the device refuse the header or treat it as
    // already prepared.
    std::memset(h, 0, sizeof *h);
    h->lpData = reinterpret_cast<LPSTR>(const_cast<BYTE*>(data));
    h->dwBufferLength = AEMeter.blockBytes;
    if (waveInPrepareHeader(AEMeter.device, h, sizeof *h) != MMSYSERR_NOERROR) {
        MeterFailed(dialog, 2011, site, prepareCode);
        return false;
    }
    if (waveInAddBuffer(AEMeter.device, h, sizeof *h) != MMSYSERR_NOERROR) {
        // A prepared header must not be left behind when the device did not take it.
        waveInUnprepareHeader(AEMeter.device, h, sizeof *h);
        MeterFailed(dialog, 2059, site, addCode);
        return false;
    }
    return true;
}

// Copes with a half-finished MeterOpen: each lock is undone only if its pointer was set, and
// clearing the pointers keeps a second call from unlocking twice.
void MeterUnlock() {
    if (AEMeter.header)
        GlobalUnlock(AETransfer[0].hHeader);
    if (AEMeter.data)
        GlobalUnlock(AETransfer[0].hData);
    AEMeter.header = nullptr;
    AEMeter.data = nullptr;
}

// Opens the input for metering, in 16-bit stereo at 11025 Hz or, failing that, mono. On false the
// device may already be open and a buffer locked; LevelProc cleans up both.
bool MeterOpen(HWND dialog) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 11025;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 44100;
    // The query flag only asks whether the format would be accepted; no device is opened and no
    // handle is needed.
    if (waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) {
        f.nChannels = 1;
        f.nBlockAlign = 2;
        // 11025 frames of 2 bytes each, against 11025 x 4 = 44100 in stereo.
        f.nAvgBytesPerSec = 22050;
        if (waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) {
            MeterFailed(dialog, 2016, 10, 1);
            return false;
        }
    }
    AEMeter.monitorChannels = f.nChannels;
    // A thirtieth of a second of sound per block, 44100 / 30 = 1470 bytes in stereo, which sets
    // how often the bars move.
    AEMeter.blockBytes = f.nAvgBytesPerSec / 30;
    // With a window callback the device reports through MM_WIM_OPEN, MM_WIM_DATA and MM_WIM_CLOSE
    // to the dialog, and LevelProc is driven by these.
    if (waveInOpen(&AEMeter.device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(dialog), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        AEMeter.device = nullptr;
        MeterFailed(dialog, 2014, 10, 2);
        return false;
    }
    AEMeter.header = static_cast<WAVEHDR*>(GlobalLock(AETransfer[0].hHeader));
    if (!AEMeter.header) {
        MeterFailed(dialog, 2004, 10, 3);
        return false;
    }
    AEMeter.data = static_cast<BYTE*>(GlobalLock(AETransfer[0].hData));
    if (!AEMeter.data) {
        MeterFailed(dialog, 2004, 10, 4);
        return false;
    }
    return QueueMeterBlock(dialog, 10, 5, 6);
}

// Takes a filled block, finds the peak of each channel, moves the bars and queues the block again.
void MeterData(HWND dialog) {
    WAVEHDR* h = AEMeter.header;
    // Unprepared before anything else, since both closing the device and reusing the header need
    // it.
    waveInUnprepareHeader(AEMeter.device, h, sizeof *h);
    // The block came back because of waveInReset. It is not queued again; closing the device
    // brings MM_WIM_CLOSE, where the dialog ends.
    if (AEStopRequested) {
        waveInClose(AEMeter.device);
        return;
    }
    const int align = AEMeter.monitorChannels * 2;
    const DWORD frames = h->dwBytesRecorded / static_cast<DWORD>(align);
    const SHORT* s = reinterpret_cast<const SHORT*>(AEMeter.data);
    int left = 0, right = 0;
    // Looking at each fifth frame is enough for a meter and cuts the work to a fifth.
    for (DWORD i = 0; i < frames; i += 5) {
        // Widened to int first, since the magnitude of -32768 does not fit in 16 bits.
        left = std::max(left, std::abs(static_cast<int>(s[i * AEMeter.monitorChannels])));
        if (AEMeter.monitorChannels == 2)
            right = std::max(right, std::abs(static_cast<int>(s[i * 2 + 1])));
    }
    // The document can be stereo while the device gave only mono; both bars then show the same
    // level.
    if (AEMeter.monitorChannels == 1)
        right = left;
    // A sample of -32768 has magnitude 32768, one more than full scale, and would draw past the
    // end of the bar.
    left = std::min(left, 32767);
    right = std::min(right, 32767);
    ++AEMeter.blocksSeen;
    AEMeter.lastBlockBytes = h->dwBytesRecorded;
    // Scales the peak to pixels: with a control 208 wide and a peak of 16384, 16384 x 200 / 32767
    // gives 100, half of the bar.
    DrawBar(dialog, 100, &AEMeter.bars[0], left * (ControlWidth(dialog, 100) - 8) / 32767);
    if (AEMeter.stereoDoc)
        DrawBar(dialog, 101, &AEMeter.bars[1], right * (ControlWidth(dialog, 101) - 8) / 32767);
    if (!QueueMeterBlock(dialog, 9, 2, 3))
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

// The buttons do not end the dialog while the device is open. They store the result and reset the
// device; the returned block makes MeterData close it, and MM_WIM_CLOSE unlocks the buffers and
// ends the dialog with that result.
INT_PTR CALLBACK LevelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (INT_PTR colour = AEDialogColour(message, wParam))
        return colour;
    switch (message) {
    case WM_INITDIALOG: {
        AEInitDialog(dialog, 1);
        // State from an earlier meter, such as its device and bar lengths, must not reach
        // MeterOpen.
        AEMeter = AELevelMeter{};
        AEMeter.stereoDoc = lParam != 0;
        AEStopRequested = 0;
        if (!MeterOpen(dialog)) {
            if (AEMeter.device) {
                // The reset makes the device give up a queued block; waveInClose fails while one
                // is still queued.
                waveInReset(AEMeter.device);
                waveInClose(AEMeter.device);
                AEMeter.device = nullptr;
            }
            MeterUnlock();
            EndDialog(dialog, 0);
        }
        return TRUE;
    }
    case MM_WIM_OPEN:
        if (waveInStart(AEMeter.device) != MMSYSERR_NOERROR)
            MeterFailed(dialog, 2060, 9, 1);
        AEStopRequested = 0;
        AEMeter.bars[0] = AEMeter.bars[1] = 0;
        return TRUE;
    case MM_WIM_DATA:
        MeterData(dialog);
        return TRUE;
    case MM_WIM_CLOSE:
        // Only now are the buffers unlocked, because the device may write to them until it is
        // closed.
        MeterUnlock();
        AEMeter.device = nullptr;
        EndDialog(dialog, AEMeter.result);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // DrawBar paints through its own device context, so this empty pair just validates the
        // window and stops further WM_PAINT messages.
        BeginPaint(dialog, &ps);
        EndPaint(dialog, &ps);
        const int last[2] = {AEMeter.bars[0], AEMeter.bars[1]};
        for (int i = 0; i < (AEMeter.stereoDoc ? 2 : 1); ++i) {
            // Setting the stored length to zero makes DrawBar paint the whole bar. With the old
            // value left in place it would see no change and draw nothing.
            AEMeter.bars[i] = 0;
            DrawBar(dialog, 100 + i, &AEMeter.bars[i], last[i]);
        }
        return TRUE;
    }
    case WM_COMMAND:
        if ((LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) && AEMeter.device) {
            // Must be set before the reset, since the messages that follow end the dialog with
            // this value.
            AEMeter.result = LOWORD(wParam) == IDOK ? 1 : 0;
            AEStopRequested = 1;
            waveInReset(AEMeter.device);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

// The recording format chooser: PCM formats the input takes, from the last
// New format, centred by the hook.
UINT CALLBACK ChooserHook(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG)
        AEInitDialog(dialog, 1);
    return 0;
}

} // namespace

// Returns 1 if the user accepted with OK, and 0 for Cancel or an input that would not open. The
// stereo flag picks the template and also reaches LevelProc as lParam.
int AELevelMeterDialog(int stereo) {
    return static_cast<int>(
        AEShowDialog(AEhResources, stereo ? "STEREO_LEVEL" : "MONO_LEVEL", AEhwndFrame, LevelProc, stereo));
}

// Returns 1 and fills in the chosen format, or returns 0 and leaves it untouched on cancel or
// failure. The value passed in must already hold a format, as the chooser starts from it.
int AEChooseRecordingFormat(HWND owner, PCMWAVEFORMAT* chosen) {
    DWORD largest = 0;
    if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &largest) != MMSYSERR_NOERROR || largest > 146)
        return 0;
    // The chooser writes the picked format into this buffer, so it has to hold the largest format
    // of the installed codecs.
    std::vector<BYTE> record(std::max<DWORD>(largest, sizeof(WAVEFORMATEX)));
    auto* format = reinterpret_cast<WAVEFORMATEX*>(record.data());
    std::memcpy(format, chosen, sizeof *chosen);
    // PCMWAVEFORMAT ends before this field, so the copy above does not set it.
    format->cbSize = 0;
    WAVEFORMATEX enumerate{};
    enumerate.wFormatTag = WAVE_FORMAT_PCM;
    ACMFORMATCHOOSE c{};
    c.cbStruct = sizeof c;
    c.fdwStyle = ACMFORMATCHOOSE_STYLEF_ENABLEHOOK | ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    c.hwndOwner = owner;
    c.pwfx = format;
    c.cbwfx = static_cast<DWORD>(record.size());
    c.fdwEnum = ACM_FORMATENUMF_WFORMATTAG | ACM_FORMATENUMF_HARDWARE | ACM_FORMATENUMF_INPUT;
    c.pwfxEnum = &enumerate;
    c.pfnHook = ChooserHook;
    // Raised while the chooser is up; among other things it keeps AEToolTipRelay from showing
    // tips.
    ++AEDialogOpen;
    const MMRESULT r = acmFormatChoose(&c);
    --AEDialogOpen;
    if (r != MMSYSERR_NOERROR || format->wFormatTag != WAVE_FORMAT_PCM)
        return 0;
    std::memcpy(chosen, format, sizeof *chosen);
    return 1;
}

// Connects the playback core to the windows; call it before playing or recording, or the caret,
// panes and ribbon will not follow.
void AEInitPlayback() {
    AEPlayHooks.setCaret = SetCaretHook;
    AEPlayHooks.showCaret = ShowCaretHook;
    AEPlayHooks.enableMenus = AEEnableEditAndEffectsMenus;
    AEPlayHooks.playEnded = PlayEnded;
    AEPlayHooks.extendMark = ExtendMark;
    AEPlayHooks.caretMoved = CaretMoved;
    AEPlayHooks.markPanes = MarkPanes;
    AEPlayHooks.recordingButton = RecordingButton;
    AEPlayHooks.recordingClosed = RecordingClosed;
    AEPlayHooks.recordingInserted = RecordingInserted;
}

// Returns 1 if the program named in the preferences was started. An empty setting returns 0
// without a message, while a failed start is reported.
int AEStartMixer() {
    const std::vector<std::string> args = kn::SplitCommandLine(AEPrefs.mixer);
    if (args.empty() || args[0].empty())
        return 0;
    PROCESS_INFORMATION info{};
    if (!kn::StartProcess(args[0], args, "", &info)) {
        AEMsg(2127, MB_ICONEXCLAMATION, 6042, 3, 1, args[0].c_str());
        return 0;
    }
    // Closing the handles does not end the mixer; it only lets go of references nobody here needs.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 1;
}

namespace {

// Records into a new document if none is open, otherwise into the current one after the level
// meter was accepted with OK. Returning early at any stage leaves the device untouched.
void Record() {
    const bool made = AEDocCount == 0;
    if (made) {
        if (!AENewDocument(AEhwndFrame, 1))
            return;
    } else {
        const AEBufferRec* b = AEBuffer(AEDoc(AECurDoc)->buffer);
        if (!b || AELevelMeterDialog(b->format.wf.nChannels > 1) != 1)
            return;
    }
    AESetUndo(0);
    if (!AESaveUndoCues(AECurDoc, 0))
        return;
    if (!AEStartRecording(AEhwndFrame)) {
        // A document made for the recording goes again when the device will not record.
        if (made && AEDoc(AECurDoc))
            SendMessageA(AEhwndFrame, WM_COMMAND, AE_CMD_DESTROY_DOC, AECurDoc);
        return;
    }
    ResetHover();
    AEShowDialog(AEhResources, "RECORDING", AEhwndFrame, RecordingProc);
}

} // namespace

// Ids outside the range are ignored, as are most commands that do not fit the present state,
// without a message.
void AEPlayCommand(int id) {
    if (id < 4001 || id > 4032)
        return;
    // Commands 4008 to 4011 are refused while sound runs, but 4007 still gets through.
    if ((AEPlaying || AERecording) && id >= 4008 && id <= 4011)
        return;
    AEDocSlot* d = AEDoc(AECurDoc);
    switch (id) {
    case 4001:
        if (!d || AERecording)
            return;
        // The play command is a toggle: a second one stops the sound.
        if (AEPlaying) {
            AEStopPlayback();
            return;
        }
        {
            MSG msg;
            // Handles one waiting message before playing starts. It may close the document or
            // begin another command, which is why the state is tested again below and the slot is
            // fetched afresh instead of using d.
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        if (AEPlaying || AERecording || !AEDoc(AECurDoc))
            return;
        AEPlaying = AEPlayFromCaret(AEhwndFrame, AEDoc(AECurDoc)->buffer);
        if (AEPlaying)
            ResetHover();
        break;
    case 4002:
        if (AEPlaying || AERecording)
            return;
        Record();
        break;
    // Stop means three things: end a recording, end playback or, when nothing runs, return the
    // caret to the start.
    case 4003:
        if (!d)
            return;
        if (AERecording || AEWaveIn) {
            // AEWaveIn is tested too, because the input can still be open when AERecording is
            // already off.
            PostMessageA(AEhwndFrame, WM_COMMAND, 4020, 0);
        } else if (AEPlaying) {
            AEStopPlayback();
        } else if (AEDocFrames(AECurDoc)) {
            d->caret = 0;
            AEShowCaret(AECurDoc);
        }
        break;
    case 4004:
        // A negative selStart means that there is no selection.
        if (!d || AEPlaying || AERecording || !AEDocFrames(AECurDoc) || d->selStart < 0)
            return;
        AEPlaying = AEPlaySelection(AEhwndFrame, d->buffer);
        if (AEPlaying)
            ResetHover();
        else if (d->selStart < 0 && d->hwnd)
            InvalidateRect(AEWaveWindow(AECurDoc), nullptr, TRUE);
        break;
    case 4005:
        // AEMarkWhilePlaying serves both to begin and to end a mark, so 4005 and 4006 check
        // AEMarking to keep a repeated command from doing the opposite.
        if (d && AEPlaying && !AEMarking)
            AEMarkWhilePlaying(AEPlayDoc);
        break;
    case 4006:
        if (d && AEPlaying && AEMarking)
            AEMarkWhilePlaying(AEPlayDoc);
        break;
    case 4020:
        if (d && (AERecording || AEWaveIn))
            AEStopRecording();
        break;
    case 4021:
        AEStartMixer();
        break;
    case 4031:
    case 4032:
        if (AEPlaying || !d || !AEDocFrames(AECurDoc))
            return;
        // Frames count from zero, so with 1000 frames the last caret position is 999.
        d->caret = id == 4031 ? 0 : static_cast<int>(AEDocFrames(AECurDoc)) - 1;
        AEShowCaret(AECurDoc);
        break;
    case 4007: case 4008: case 4009: case 4010: case 4011:
        if (d)
            AECueCommand(id);
        break;
    default: break;
    }
}

// Returns true if the message was dealt with here. For device messages wParam carries the device
// handle and lParam the block header; timers other than the play timer are left to the caller.
bool AEPlaybackMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case MM_WOM_OPEN:
    case MM_WOM_DONE:
    case MM_WOM_CLOSE:
        AEOnWaveOutMessage(hwnd, message, reinterpret_cast<HWAVEOUT>(wParam), reinterpret_cast<WAVEHDR*>(lParam));
        return true;
    case MM_WIM_OPEN:
    case MM_WIM_DATA:
    case MM_WIM_CLOSE:
        AEOnWaveInMessage(hwnd, message, reinterpret_cast<HWAVEIN>(wParam), reinterpret_cast<WAVEHDR*>(lParam));
        return true;
    case WM_TIMER:
        if (wParam == AE_PLAY_TIMER) {
            AEOnPlayTimer(hwnd);
            return true;
        }
        return false;
    default: return false;
    }
}
