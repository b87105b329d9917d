/*
 * Streams PCM between document buffers and the default wave devices in a small set of reusable
 * global memory blocks, and splices finished recordings into the document. Starting a run locks
 * the buffer, opens the device and queues the first blocks. After that the device's messages drive
 * everything: each returned block is refilled or written out and queued again, or retired, and
 * retiring the last one closes the device. Cleanup after a normal run belongs to the close
 * message. Playback and recording share the transfer blocks, AEBytesToQueue and AEBlocksInFlight,
 * so their state describes one run at a time. Stopping means changing that state first and then
 * resetting the device, which hands back the blocks still queued.
 */
#include "audioeditor/core/AEPlay.h"

#include <algorithm>
#include <cstring>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Threads.h"
#include "platform/user/User.h"

HWAVEOUT AEWaveOut = nullptr;
HWAVEIN AEWaveIn = nullptr;
ULONGLONG AEBytesToQueue = 0;
// Blocks the device still holds. A refilled block keeps its place in the count; the handler that
// brings it to zero closes the device.
int AEBlocksInFlight = 0;
int AEPlayBuffer = 0;
// The caret when playback began. When a selection plays to its end, the caret goes back here; the
// position itself is then counted from AEPlaySelStart.
LONG AEPlayStartFrame = 0;
LONG AEPlaySelStart = -1;
DWORD AEPlayStartTick = 0;
// Set by AEStopPlayback so that MM_WOM_CLOSE leaves the caret at the stop position instead of
// moving it back.
int AEStoppedByUser = 0;
int AEMarking = 0;
// While this is set, MM_WIM_DATA retires returned input blocks instead of queueing them again.
int AEStopRequested = 0;
// Limits the write error message to one per recording, since several blocks may fail one after
// another.
int AEWriteErrorShown = 0;
int AERecordDoc = 0;
int AERecordBuffer = 0;
HANDLE AERecordFile = nullptr;
int AERecordIntoEmpty = 0;
int AEPlayDoc = 0;
AEPlayUi AEPlayHooks = {};
int (*AEPlayReadFrames)(int buffer, DWORD frames, void* destination) = AEReadNext;

namespace {

// WriteFile can succeed with fewer bytes than asked, so a short count is treated as a failure too.
int WriteWhole(HANDLE file, const void* data, DWORD bytes) {
    DWORD written = 0;
    return WriteFile(file, data, bytes, &written, nullptr) && written == bytes;
}

} // namespace

int (*AEWriteRecordedBytes)(HANDLE file, const void* data, DWORD bytes) = WriteWhole;

namespace {

// What is locked of each transfer set, so that every exit unlocks exactly that.
struct SetLocks {
    // A pointer here is non-null exactly while its lock is held; LockSet and UnlockSet rely on
    // that to keep locks and unlocks paired.
    WAVEHDR* header = nullptr;
    HGLOBAL* user = nullptr;
    BYTE* data = nullptr;
};
// Indexed in parallel with AETransfer: gLocks[i] describes the handles in AETransfer[i].
SetLocks gLocks[AE_TRANSFER_SETS];
// The owner window of the running playback or recording.
HWND gOwner = nullptr;

void EnableMenus(int enable) {
    if (AEPlayHooks.enableMenus)
        AEPlayHooks.enableMenus(enable);
}

// Locks only what is not locked yet, so repeated calls do not raise the lock counts and one
// UnlockSet undoes them. On a partial failure the pointers already obtained stay recorded for the
// caller's cleanup to release. Pass withData as false when the header will point at memory outside
// the set.
bool LockSet(int i, bool withData) {
    AETransferSet& t = AETransfer[i];
    SetLocks& l = gLocks[i];
    if (!l.header)
        l.header = static_cast<WAVEHDR*>(GlobalLock(t.hHeader));
    if (!l.user)
        l.user = static_cast<HGLOBAL*>(GlobalLock(t.hUser));
    if (withData && !l.data)
        l.data = static_cast<BYTE*>(GlobalLock(t.hData));
    return l.header && l.user && (!withData || l.data);
}

void UnlockSet(int i) {
    AETransferSet& t = AETransfer[i];
    SetLocks& l = gLocks[i];
    if (l.header)
        GlobalUnlock(t.hHeader);
    if (l.user)
        GlobalUnlock(t.hUser);
    if (l.data)
        GlobalUnlock(t.hData);
    // Clearing the pointers also makes SetOf stop matching this set, so a late message for its
    // header is ignored.
    l = SetLocks{};
}

void UnlockAllSets() {
    for (int i = 0; i < AE_TRANSFER_SETS; ++i)
        UnlockSet(i);
}

// The set a returned header belongs to, -1 when none.
int SetOf(const WAVEHDR* header) {
    for (int i = 0; i < AE_TRANSFER_SETS; ++i)
        if (gLocks[i].header && gLocks[i].header == header)
            return i;
    return -1;
}

// Needs a set locked by LockSet and a header that is not prepared: the memset wipes dwFlags, and
// with it WHDR_PREPARED, so a refill must unprepare first.
void FillHeader(int i, BYTE* data, DWORD length) {
    WAVEHDR* h = gLocks[i].header;
    std::memset(h, 0, sizeof *h);
    h->lpData = reinterpret_cast<LPSTR>(data);
    h->dwBufferLength = length;
    h->dwUser = static_cast<DWORD_PTR>(i);
    gLocks[i].user[0] = AETransfer[i].hUser;
    gLocks[i].user[1] = AETransfer[i].hHeader;
    gLocks[i].user[2] = AETransfer[i].hData;
}

// Reads the next block of a file buffer into set i: `bytes` bytes (whole frames).
bool ReadBlock(int i, int buffer, DWORD bytes) {
    const AEBufferRec* b = AEBuffer(buffer);
    if (!b || !gLocks[i].data)
        return false;
    // The reader counts in frames, not bytes: 8000 bytes with a block align of 4 ask for 2000
    // frames. Reading continues from where the last block ended, so blocks must be read in the
    // order they will play.
    const DWORD frames = bytes / b->format.wf.nBlockAlign;
    return AEPlayReadFrames(buffer, frames, gLocks[i].data) != 0;
}

// Undoes a start that failed at any point after the buffer was locked. The reset comes first
// because a header still queued can be neither unprepared nor left behind by a close. The locks
// are dropped last, as the headers are read until then; block messages left over from the reset
// then find no set.
void PlayFailed(int buffer) {
    if (AEWaveOut) {
        waveOutReset(AEWaveOut);
        for (int i = 0; i < AE_TRANSFER_SETS; ++i)
            if (gLocks[i].header && (gLocks[i].header->dwFlags & WHDR_PREPARED))
                waveOutUnprepareHeader(AEWaveOut, gLocks[i].header, sizeof(WAVEHDR));
        waveOutClose(AEWaveOut);
        AEWaveOut = nullptr;
    }
    UnlockAllSets();
    AEUnlockBuffer(buffer);
    EnableMenus(1);
}

// Queues n bytes from the buffer's seek position (steps shared by playing
// from the caret and playing a selection). 1 when queued.
int QueueRange(int buffer, ULONGLONG n, int site) {
    AEBufferRec* b = AEBuffer(buffer);
    AEBlocksInFlight = 0;
    // Sound held in memory is played in place: one header covers the whole range from the cursor
    // and no data block is needed.
    if (b->storeKind == 1) {
        if (!LockSet(0, false)) {
            AEMsg(2004, MB_ICONEXCLAMATION, 6005, site == 2 ? 1 : site, gLocks[0].header ? 2 : 1);
            return 0;
        }
        FillHeader(0, b->cursor, static_cast<DWORD>(n));
        // Nothing is left to read, so the single MM_WOM_DONE goes straight to retiring the block
        // and closing the device.
        AEBytesToQueue = 0;
        AEPlayStartTick = GetTickCount();
        WAVEHDR* h = gLocks[0].header;
        if (waveOutPrepareHeader(AEWaveOut, h, sizeof *h) != MMSYSERR_NOERROR) {
            AEMessage(AEhInstance, 2011, 2004, gOwner, AECaption, MB_ICONEXCLAMATION, 6005, site == 2 ? 1 : site, 3);
            return 0;
        }
        if (waveOutWrite(AEWaveOut, h, sizeof *h) != MMSYSERR_NOERROR) {
            waveOutUnprepareHeader(AEWaveOut, h, sizeof *h);
            AEMsg(2012, MB_ICONEXCLAMATION, 6005, site == 2 ? 1 : site, 4);
            return 0;
        }
        AEBlocksInFlight = 1;
        return 1;
    }
    // A temporary file: up to four blocks, each refilled as it returns.
    ULONGLONG left = n;
    int filled = 0;
    DWORD lengths[AE_TRANSFER_SETS] = {};
    // Reads every initial block before the first is queued, so the device does not wait for the
    // disk between them. Two and a half blocks of sound fill three sets, the last with half a
    // block, and leave nothing for later refills.
    for (int i = 0; i < AE_TRANSFER_SETS && (i == 0 || left > 0); ++i) {
        if (!LockSet(i, true)) {
            AEMsg(2004, MB_ICONEXCLAMATION, 6005, site, 1);
            return 0;
        }
        const DWORD length = static_cast<DWORD>(std::min<ULONGLONG>(left, AE_TRANSFER_BYTES));
        if (!ReadBlock(i, buffer, length))
            return 0; // the store showed its message
        FillHeader(i, gLocks[i].data, length);
        lengths[i] = length;
        left -= length;
        ++filled;
    }
    // What did not fit in the first blocks; MM_WOM_DONE works this down as blocks return.
    AEBytesToQueue = left;
    AEPlayStartTick = GetTickCount();
    for (int i = 0; i < filled; ++i) {
        WAVEHDR* h = gLocks[i].header;
        h->dwBufferLength = lengths[i];
        if (waveOutPrepareHeader(AEWaveOut, h, sizeof *h) != MMSYSERR_NOERROR) {
            AEMsg(2011, MB_ICONEXCLAMATION, 6005, site, 2);
            return 0;
        }
        if (waveOutWrite(AEWaveOut, h, sizeof *h) != MMSYSERR_NOERROR) {
            AEMsg(2012, MB_ICONEXCLAMATION, 6005, site, 3);
            return 0;
        }
        // Counted only after a successful write, so the number matches what the device really
        // holds.
        ++AEBlocksInFlight;
    }
    return 1;
}

// The device's count of frames played, false when it does not answer.
bool DeviceFrames(LONGLONG* frames) {
    const AEBufferRec* b = AEBuffer(AEPlayBuffer);
    if (!AEWaveOut || !b)
        return false;
    // TIME_SAMPLES is only a request: a driver may answer in another unit and say so in wType,
    // which is why the result goes through AEPositionFrames.
    MMTIME t{};
    t.wType = TIME_SAMPLES;
    if (waveOutGetPosition(AEWaveOut, &t, sizeof t) != MMSYSERR_NOERROR)
        return false;
    *frames = AEPositionFrames(t, b->format);
    return true;
}

// The first cue within 10 columns of a frame when snapping is on.
LONG SnapToCue(int slot, LONG position) {
    const AEDocSlot* d = AEDoc(slot);
    if (!d || !AEPrefs.snapToCues)
        return position;
    // At 100 frames per pixel the reach is 1000 frames, so a cue at 5000 catches positions 4000
    // through 6000. The lowest index within reach wins, even if a later cue is nearer. The product
    // is 64-bit so that a large zoom factor cannot overflow it.
    const LONGLONG reach = 10LL * std::max(1, d->framesPerPixel);
    for (int i = 0; i < d->cueCount; ++i)
        if (std::llabs(static_cast<LONGLONG>(d->cuePos[i]) - position) <= reach)
            return d->cuePos[i];
    return position;
}

void StartTimer(HWND window) {
    const AEBufferRec* b = AEBuffer(AEPlayBuffer);
    SetTimer(window, AE_PLAY_TIMER, AEPlayTimerInterval(b ? b->format.wf.nAvgBytesPerSec : 0), nullptr);
}

} // namespace

// Looks at the system's own lock counts rather than gLocks, so it also notices a lock that gLocks
// has lost track of. Handles that are null are skipped.
bool AETransferBlocksUnlocked() {
    for (const AETransferSet& t : AETransfer)
        for (HGLOBAL h : {t.hData, t.hHeader, t.hUser})
            if (h && (GlobalFlags(h) & GMEM_LOCKCOUNT))
                return false;
    return true;
}

// Higher data rates get fewer caret updates. The limits are inclusive: 88200 bytes per second
// still gives 100 ms, 176400 gives 200. StartTimer passes 0 when there is no buffer and gets 66.
UINT AEPlayTimerInterval(DWORD bytesPerSecond) {
    if (bytesPerSecond <= 22050)
        return 66;
    if (bytesPerSecond <= 88200)
        return 100;
    return 200;
}

// At 44100 Hz, 500 ms is 22050 frames; 4000 bytes with a block align of 4 are 1000 frames. A zero
// block align gives 0 rather than a division by zero. SMPTE time counts whole seconds only: its
// frame field is ignored.
LONGLONG AEPositionFrames(const MMTIME& time, const PCMWAVEFORMAT& format) {
    const LONGLONG rate = format.wf.nSamplesPerSec;
    switch (time.wType) {
    case TIME_MS: return static_cast<LONGLONG>(time.u.ms) * rate / 1000;
    case TIME_BYTES: return format.wf.nBlockAlign ? time.u.cb / format.wf.nBlockAlign : 0;
    case TIME_SMPTE:
        return (time.u.smpte.hour * 3600LL + time.u.smpte.min * 60LL + time.u.smpte.sec) * rate;
    default: return time.u.sample;
    }
}

int AEOpenWaveOut(HWND owner, const PCMWAVEFORMAT* format) {
    WAVEFORMATEX f{};
    // PCMWAVEFORMAT has the same layout as the start of WAVEFORMATEX, which adds only cbSize.
    std::memcpy(&f, format, sizeof *format);
    f.cbSize = 0;
    // The query opens nothing; it separates a format the device cannot play from a device that
    // cannot be opened, and each has its own message.
    if (waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) {
        AEMessage(AEhInstance, 2007, 0, owner, AECaption, MB_ICONEXCLAMATION, 6005, 4, 1);
        return 0;
    }
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(owner), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        AEMessage(AEhInstance, 2010, 0, owner, AECaption, MB_ICONEXCLAMATION, 6005, 4, 2);
        return 0;
    }
    // Stored right away because the callers queue blocks on it before the window gets to handle
    // MM_WOM_OPEN.
    AEWaveOut = device;
    return 1;
}

int AEPlayFromCaret(HWND owner, int buffer) {
    AEDocSlot* d = AEDoc(AECurDoc);
    AEBufferRec* b = AEBuffer(buffer);
    AEPlayBuffer = buffer;
    if (!d || !b || b->frames == 0 || !AELockBuffer(buffer))
        return 0;
    gOwner = owner;
    AEPlayDoc = AECurDoc;
    AEPlaySelStart = -1;
    // With 1000 frames, a caret at 999 restarts from 0, while 998 plays the last two frames. The
    // check for zero frames above keeps frames - 1 from wrapping around.
    if (d->caret < 0 || static_cast<DWORD>(d->caret) >= b->frames - 1)
        d->caret = 0;
    if ((d->caret && !AESeekFrame(buffer, static_cast<DWORD>(d->caret))) || !AEOpenWaveOut(owner, &b->format)) {
        PlayFailed(buffer);
        return 0;
    }
    // Every frame from the caret through the last one plays.
    const ULONGLONG n = AEFrameBytes(b->frames - static_cast<DWORD>(d->caret), b->format);
    AEBytesToQueue = n;
    EnableMenus(0);
    AEPlayStartFrame = d->caret;
    if (!QueueRange(buffer, n, 2)) {
        PlayFailed(buffer);
        return 0;
    }
    return 1;
}

int AEPlaySelection(HWND owner, int buffer) {
    AEDocSlot* d = AEDoc(AECurDoc);
    AEBufferRec* b = AEBuffer(buffer);
    AEPlayBuffer = buffer;
    if (!d || !b || !AELockBuffer(buffer))
        return 0;
    gOwner = owner;
    AEPlayDoc = AECurDoc;
    EnableMenus(0);
    const LONG s = d->selStart;
    LONG e = d->selEnd;
    // Also catches an empty buffer, since no start is below zero frames; the clamp below can
    // therefore subtract 1 without wrapping.
    if (s < 0 || e <= s || static_cast<DWORD>(s) >= b->frames) {
        d->selStart = -1;
        d->selEnd = 0;
        AEUnlockBuffer(buffer);
        EnableMenus(1);
        return 0;
    }
    e = std::min<LONG>(e, static_cast<LONG>(b->frames - 1));
    if (!AEOpenWaveOut(owner, &b->format)) {
        AEUnlockBuffer(buffer);
        EnableMenus(1);
        return 0;
    }
    AEPlaySelStart = s;
    if (!AESeekFrame(buffer, static_cast<DWORD>(s))) {
        PlayFailed(buffer);
        return 0;
    }
    // The end frame belongs to the selection: 100 through 199 is 100 frames.
    const ULONGLONG n = AEFrameBytes(static_cast<DWORD>(e - s + 1), b->format);
    AEBytesToQueue = n;
    // Remembers the caret for the return after playback; the sound itself starts at
    // AEPlaySelStart.
    AEPlayStartFrame = d->caret;
    if (!QueueRange(buffer, n, 10)) {
        PlayFailed(buffer);
        return 0;
    }
    return 1;
}

bool AEPlayPosition(LONG* frame) {
    LONGLONG device = 0;
    if (!DeviceFrames(&device))
        return false;
    const AEBufferRec* b = AEBuffer(AEPlayBuffer);
    // The unsigned subtraction stays correct when the tick count wraps, and the double keeps the
    // product from overflowing. 250 ms at 44100 Hz is 11025 frames; if the device reports 10000
    // and playback began at 5000, the result is 15000. It never passes the last frame.
    const LONGLONG clock =
        static_cast<LONGLONG>((GetTickCount() - AEPlayStartTick) * static_cast<double>(b->format.wf.nSamplesPerSec) *
                              0.001);
    const LONGLONG played = std::min(device, clock);
    const LONGLONG start = AEPlaySelStart >= 0 ? AEPlaySelStart : AEPlayStartFrame;
    *frame = static_cast<LONG>(std::min<LONGLONG>(played + start, b->frames ? b->frames - 1 : 0));
    return true;
}

// The order matters. Clearing AEBytesToQueue keeps returned blocks from being refilled. Pausing
// holds the position still while the mark and the caret take it, and both must read it before the
// reset, which sets the device position back to zero. The blocks that the reset returns then bring
// about the close through MM_WOM_DONE.
void AEStopPlayback() {
    if (!AEWaveOut)
        return;
    AEBytesToQueue = 0;
    waveOutPause(AEWaveOut);
    if (AEMarking)
        AEMarkWhilePlaying(AEPlayDoc);
    LONG position = 0;
    if (AEPlayPosition(&position)) {
        if (AEPlayHooks.setCaret)
            AEPlayHooks.setCaret(AEPlayDoc, position);
        else if (AEDocSlot* d = AEDoc(AEPlayDoc))
            d->caret = position;
    }
    AEStoppedByUser = 1;
    waveOutReset(AEWaveOut);
}

void AEOnWaveOutMessage(HWND window, UINT message, HWAVEOUT device, WAVEHDR* header) {
    switch (message) {
    case MM_WOM_OPEN:
        AEStoppedByUser = 0;
        StartTimer(window);
        AEWaveOut = device;
        break;
    case MM_WOM_DONE: {
        const int set = SetOf(header);
        if (set < 0)
            break;
        // More sound remains: the same set is refilled and queued again, and the count of blocks
        // in flight stays as it is.
        if (AEBytesToQueue > 0) {
            WAVEHDR* h = gLocks[set].header;
            const DWORD length = static_cast<DWORD>(std::min<ULONGLONG>(AEBytesToQueue, AE_TRANSFER_BYTES));
            bool ok = true;
            if (waveOutUnprepareHeader(device, h, sizeof *h) != MMSYSERR_NOERROR) {
                AEMessage(AEhInstance, 2011, 2004, window, AECaption, MB_ICONEXCLAMATION, 6005, 7, 1);
                ok = false;
            } else if (!ReadBlock(set, AEPlayBuffer, length)) {
                ok = false;
            } else {
                FillHeader(set, gLocks[set].data, length);
                if (waveOutPrepareHeader(device, h, sizeof *h) != MMSYSERR_NOERROR) {
                    AEMsg(2011, MB_ICONEXCLAMATION, 6005, 7, 2);
                    ok = false;
                } else if (waveOutWrite(device, h, sizeof *h) != MMSYSERR_NOERROR) {
                    waveOutUnprepareHeader(device, h, sizeof *h);
                    AEMsg(2012, MB_ICONEXCLAMATION, 6005, 7, 3);
                    ok = false;
                }
            }
            if (ok) {
                // Reduced only once the block is queued, so a failed refill does not count as
                // played.
                AEBytesToQueue -= length;
                break;
            }
            // The block is out of the queue: it is given back below, and
            // the stop resets the others.
            AEBytesToQueue = 0;
            // Sent, not posted, so the stop command is handled before this block is retired below
            // and the position can still be read from the open device.
            SendMessageA(window, WM_COMMAND, 4003, 0);
        }
        WAVEHDR* h = gLocks[set].header;
        // After a failed refill the header may already be unprepared, so the flag decides.
        if (h->dwFlags & WHDR_PREPARED)
            waveOutUnprepareHeader(device, h, sizeof *h);
        UnlockSet(set);
        if (--AEBlocksInFlight <= 0) {
            AEBlocksInFlight = 0;
            // An open mark has to be finished before the close, because its end comes from the
            // device position.
            if (AEMarking)
                AEMarkWhilePlaying(AEPlayDoc);
            waveOutClose(device);
            AEUnlockBuffer(AEPlayBuffer);
        }
        break;
    }
    case MM_WOM_CLOSE: {
        KillTimer(window, AE_PLAY_TIMER);
        if (!AEStoppedByUser) {
            // Reached when the sound ran out by itself: a selection puts the caret back where it
            // was, and playing from the caret rewinds to 0. AEPlaySelStart is reset further down,
            // after this test.
            const int frame = AEPlaySelStart >= 0 ? AEPlayStartFrame : 0;
            if (AEDocSlot* d = AEDoc(AEPlayDoc)) {
                d->caret = frame;
                if (AEPlayHooks.showCaret)
                    AEPlayHooks.showCaret(AEPlayDoc);
            }
        }
        AEPlaying = 0;
        AEWaveOut = nullptr;
        AEMarking = 0;
        AEPlaySelStart = -1;
        if (AEPlayHooks.playEnded)
            AEPlayHooks.playEnded();
        EnableMenus(1);
        break;
    }
    default: break;
    }
}

void AEOnPlayTimer(HWND window) {
    if (!AEPlaying || AERecording || AEPrefs.hidePlayPosition || !window || IsIconic(window) ||
        !IsWindowVisible(window))
        return;
    LONG position = 0;
    if (!AEPlayPosition(&position))
        return;
    AEDocSlot* d = AEDoc(AEPlayDoc);
    if (!d)
        return;
    if (AEMarking) {
        position = SnapToCue(AEPlayDoc, position);
        // Passes the old end and the new one, so that only the strip between them is inverted;
        // selEnd must therefore change after this call.
        if (AEPlayHooks.extendMark)
            AEPlayHooks.extendMark(AEPlayDoc, d->selEnd, position);
        d->selEnd = position;
        if (AEPlayHooks.markPanes)
            AEPlayHooks.markPanes(AEPlayDoc);
    }
    d->caret = position;
    if (AEPlayHooks.caretMoved)
        AEPlayHooks.caretMoved(AEPlayDoc, position);
}

// A toggle. The first call drops the existing selection and opens an empty one at the play
// position; the timer then extends it, and the second call fixes its end. AEStopPlayback and the
// last MM_WOM_DONE make that second call when a mark is still open. Both calls need a device that
// reports its position.
void AEMarkWhilePlaying(int slot) {
    AEDocSlot* d = AEDoc(slot);
    if (!d)
        return;
    LONG position = 0;
    if (!AEMarking) {
        if (d->selStart >= 0) {
            // Drawing works by inversion, so passing the old selection's own range erases it.
            if (AEPlayHooks.extendMark)
                AEPlayHooks.extendMark(slot, d->selStart, d->selEnd);
            d->selStart = -1;
            d->selEnd = 0;
        }
        if (!AEPlayPosition(&position))
            return;
        position = SnapToCue(slot, position);
        d->selStart = d->selEnd = position;
        AEMarking = 1;
    } else {
        if (!AEPlayPosition(&position))
            return;
        position = SnapToCue(slot, position);
        if (d->selEnd < position && AEPlayHooks.extendMark)
            AEPlayHooks.extendMark(slot, d->selEnd, position);
        // The end is a frame inside the sound: with 1000 frames it is at most 999. If nothing lies
        // between start and end, the selection is removed.
        position = std::min<LONG>(position, static_cast<LONG>(AEDocFrames(slot)) - 1);
        if (d->selStart < position) {
            d->selEnd = position;
        } else {
            d->selStart = -1;
            d->selEnd = 0;
        }
        AEMarking = 0;
    }
    if (AEPlayHooks.markPanes)
        AEPlayHooks.markPanes(slot);
}

// ---- recording ------------------------------------------------------------------------
namespace {

// The recording counterpart of PlayFailed, which also frees the unfinished recording buffer.
// AERecordFile is only cleared, not closed, because the handle was taken from that buffer's
// record.
void RecordFailed() {
    if (AEWaveIn) {
        waveInReset(AEWaveIn);
        for (int i = 0; i < AE_TRANSFER_SETS; ++i)
            if (gLocks[i].header && (gLocks[i].header->dwFlags & WHDR_PREPARED))
                waveInUnprepareHeader(AEWaveIn, gLocks[i].header, sizeof(WAVEHDR));
        waveInClose(AEWaveIn);
        AEWaveIn = nullptr;
    }
    UnlockAllSets();
    if (AERecordBuffer) {
        AEUnlockBuffer(AERecordBuffer);
        AEFreeBuffer(AERecordBuffer);
        AERecordBuffer = 0;
    }
    AERecordFile = nullptr;
    EnableMenus(1);
}

// Queues set i as an empty input block. The header must not be prepared at this point, as the
// memset clears its flags. The site and the two codes only go into the messages. On failure the
// block is left unprepared and out of the queue.
bool QueueInput(HWAVEIN device, int i, int site, int prepareCode, int addCode) {
    WAVEHDR* h = gLocks[i].header;
    std::memset(h, 0, sizeof *h);
    h->lpData = reinterpret_cast<LPSTR>(gLocks[i].data);
    h->dwBufferLength = AE_TRANSFER_BYTES;
    h->dwUser = static_cast<DWORD_PTR>(i);
    if (waveInPrepareHeader(device, h, sizeof *h) != MMSYSERR_NOERROR) {
        AEMsg(2011, MB_ICONEXCLAMATION, 6006, site, prepareCode);
        return false;
    }
    if (waveInAddBuffer(device, h, sizeof *h) != MMSYSERR_NOERROR) {
        waveInUnprepareHeader(device, h, sizeof *h);
        AEMsg(2059, MB_ICONEXCLAMATION, 6006, site, addCode);
        return false;
    }
    return true;
}

} // namespace

int AEStartRecording(HWND owner) {
    AEDocSlot* d = AEDoc(AECurDoc);
    AEBufferRec* source = d ? AEBuffer(d->buffer) : nullptr;
    if (!source)
        return 0;
    AERecordDoc = AECurDoc;
    AERecordIntoEmpty = source->frames == 0;
    const PCMWAVEFORMAT format = source->format;
    AERecordBuffer = AEAllocBuffer(&format, 0, 1);
    if (!AERecordBuffer)
        return 0;
    EnableMenus(0);
    gOwner = owner;
    if (!AELockBuffer(AERecordBuffer)) {
        AEMsg(2016, MB_ICONEXCLAMATION, 6006, 3, 1);
        RecordFailed();
        return 0;
    }
    // Input blocks are written straight to the temporary file behind the recording buffer.
    AERecordFile = AEBuffer(AERecordBuffer)->hFile;
    WAVEFORMATEX f{};
    std::memcpy(&f, &format, sizeof format);
    if (waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) {
        AEMsg(2016, MB_ICONEXCLAMATION, 6006, 3, 2);
        RecordFailed();
        return 0;
    }
    HWAVEIN device = nullptr;
    if (waveInOpen(&device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(owner), 0, CALLBACK_WINDOW) !=
        MMSYSERR_NOERROR) {
        AEMsg(2014, MB_ICONEXCLAMATION, 6006, 3, 3);
        RecordFailed();
        return 0;
    }
    AEWaveIn = device;
    for (int i = 0; i < AE_TRANSFER_SETS; ++i) {
        if (!LockSet(i, true)) {
            AEMsg(2004, MB_ICONEXCLAMATION, 6006, 3, 4);
            RecordFailed();
            return 0;
        }
        std::memset(gLocks[i].data, 0, AE_TRANSFER_BYTES);
    }
    // Blocks are queued before capture begins: the device runs only after waveInStart in
    // MM_WIM_OPEN.
    for (int i = 0; i < AE_TRANSFER_SETS; ++i)
        if (!QueueInput(device, i, 3, 5, 6)) {
            RecordFailed();
            return 0;
        }
    AEBlocksInFlight = AE_TRANSFER_SETS;
    AEWriteErrorShown = 0;
    AEStopRequested = 0;
    AEBytesToQueue = 0;
    return 1;
}

void AEStopRecording() {
    if (!AEWaveIn)
        return;
    // Must be set before the reset, or the blocks it returns would be queued again.
    AEStopRequested = 1;
    waveInReset(AEWaveIn);
}

void AEOnWaveInMessage(HWND window, UINT message, HWAVEIN device, WAVEHDR* header) {
    switch (message) {
    case MM_WIM_OPEN:
        AEStopRequested = 0;
        AEBytesToQueue = 0;
        if (waveInStart(device) != MMSYSERR_NOERROR)
            AEMsg(2060, MB_ICONEXCLAMATION, 6006, 2, 1);
        AERecording = 1;
        if (AEPlayHooks.recordingButton)
            AEPlayHooks.recordingButton(1);
        break;
    case MM_WIM_DATA: {
        const int set = SetOf(header);
        if (set < 0)
            break;
        WAVEHDR* h = gLocks[set].header;
        // A reset also returns blocks that were never filled; those have nothing to write.
        if (h->dwBytesRecorded) {
            if (AEWriteRecordedBytes(AERecordFile, h->lpData, h->dwBytesRecorded)) {
                AEBytesToQueue += h->dwBytesRecorded;
            } else {
                if (!AEWriteErrorShown) {
                    AEWriteErrorShown = 1;
                    AEMsg(2017, MB_ICONEXCLAMATION, 6006, 5, 1);
                }
                // The flag is set here as well, so this block is already retired below. The
                // command is posted, so the stop runs after this message is done, and its reset
                // brings back the other blocks.
                if (!AEStopRequested) {
                    AEStopRequested = 1;
                    PostMessageA(window, WM_COMMAND, 4020, 0);
                }
            }
        }
        waveInUnprepareHeader(device, h, sizeof *h);
        if (AEStopRequested) {
            if (--AEBlocksInFlight <= 0) {
                AEBlocksInFlight = 0;
                waveInClose(device);
                AEWaveIn = nullptr;
            }
            break;
        }
        // Queued again, it stays in flight: the count is unchanged.
        if (!QueueInput(device, set, 1, 2, 3)) {
            if (--AEBlocksInFlight <= 0) {
                AEBlocksInFlight = 0;
                waveInClose(device);
                AEWaveIn = nullptr;
            } else if (!AEStopRequested) {
                AEStopRequested = 1;
                waveInReset(device);
            }
        }
        break;
    }
    case MM_WIM_CLOSE: {
        if (AEPlayHooks.recordingClosed)
            AEPlayHooks.recordingClosed();
        EnableMenus(1);
        AERecording = 0;
        UnlockAllSets();
        const AEBufferRec* r = AEBuffer(AERecordBuffer);
        // Bytes become whole frames and a remainder is dropped: 176402 bytes with a block align of
        // 4 give 44100 frames.
        const DWORD frames =
            r && r->format.wf.nBlockAlign ? static_cast<DWORD>(AEBytesToQueue / r->format.wf.nBlockAlign) : 0;
        AEUnlockBuffer(AERecordBuffer);
        AERecordFile = nullptr;
        const int recording = AERecordBuffer;
        // AEInsertRecording takes over the buffer, either keeping it for the document or freeing
        // it, so the global must not refer to it any longer.
        AERecordBuffer = 0;
        if (AEInsertRecording(AERecordDoc, recording, frames) && AEPlayHooks.recordingInserted)
            AEPlayHooks.recordingInserted(AERecordDoc);
        if (AEPlayHooks.recordingButton)
            AEPlayHooks.recordingButton(0);
        break;
    }
    default: break;
    }
}

// Builds the complete new sound before touching the document, which is why a failed allocation or
// copy can simply return. On success the old buffer is not freed but handed to the undo record.
int AEInsertRecording(int slot, int recording, DWORD r) {
    AEDocSlot* d = AEDoc(slot);
    AEBufferRec* old = d ? AEBuffer(d->buffer) : nullptr;
    if (!old || !AEBuffer(recording)) {
        AEFreeBuffer(recording);
        return 0;
    }
    const LONG c = std::max(0, std::min<LONG>(d->caret, static_cast<LONG>(old->frames)));
    int made = 0;
    // Recording into an empty document needs no copy: the recording buffer itself becomes the
    // document's sound.
    if (AERecordIntoEmpty && old->frames == 0) {
        AESetFrames(recording, r);
        made = recording;
    } else {
        const PCMWAVEFORMAT format = old->format;
        const ULONGLONG total = static_cast<ULONGLONG>(old->frames) + r;
        // The sum is 64-bit so that a length beyond 32 bits is noticed and refused instead of
        // wrapping.
        made = total <= 0xFFFFFFFFull ? AEAllocBuffer(&format, static_cast<DWORD>(total), 0) : 0;
        // The buffer was allocated with 0 frames and filled through its file handle, so its length
        // has to be set before frames are copied out of it.
        AESetFrames(recording, r);
        // Head, recording, tail. With 1000 old frames, the caret at 400 and 300 recorded, frames 0
        // to 399 stay, the recording takes 400 to 699 and the remaining 600 follow from 700.
        const bool ok = made && AECopyFrames(made, 0, d->buffer, 0, static_cast<DWORD>(c)) &&
                        AECopyFrames(made, static_cast<DWORD>(c), recording, 0, r) &&
                        AECopyFrames(made, static_cast<DWORD>(c) + r, d->buffer, static_cast<DWORD>(c),
                                     old->frames - static_cast<DWORD>(c));
        AEFreeBuffer(recording);
        if (!ok) {
            if (made)
                AEFreeBuffer(made);
            return 0;
        }
    }
    // The undo record already holds the cue positions (saved when recording started).
    if (AEUndo.buffer)
        AEFreeBuffer(AEUndo.buffer);
    // Ownership of the old sound moves to the undo record, after the buffer it held before has
    // been freed.
    AEUndo.buffer = d->buffer;
    AEUndo.doc = slot;
    AEUndo.direction = 1;
    AEUndo.selStart = d->selStart;
    AEUndo.selEnd = d->selEnd;
    AEUndo.caret = d->caret;
    for (int i = 0; i < d->cueCount; ++i)
        if (d->cuePos[i] >= c)
            d->cuePos[i] += static_cast<LONG>(r);
    d->prevFramesPerPixel = d->framesPerPixel;
    d->prevScrollPos = d->scrollPos;
    AESetUndo(4002);
    d->buffer = made;
    d->modified = 1;
    AEMarkChanged(slot, -1, 0);
    if (AEOverviewRelayout)
        AEOverviewRelayout();
    return 1;
}
