/*
 * Plays a file's sound through a looping DirectSound buffer that is topped up as it plays. A
 * periodic timer calls the buffer's filler, which only posts a message; GhzRefill then loads the
 * next samples, pads them with silence and copies them in. The DXA functions handle the device and
 * buffer, and the Ghz functions the file and position, with state in two static objects. GhzInit
 * comes first, then GhzOpen and GhzPlay, and GhzDone ends it all.
 */
#include "converter/app/files/AudioPreview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/mm/MmTimer.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"

namespace framemill {

namespace {

struct QDXAState {
    IDirectSound* sound = nullptr;
    HWND window = nullptr;
    bool initialised = false;
};

QDXAState& DXA() {
    static QDXAState state;
    return state;
}

// Rounds down to whole samples first, so the size is a multiple of the block: 0.5 s at 44100 Hz
// with 4-byte blocks gives 22050 * 4 = 88200. The negated comparison also sends a NaN to 0.
LONG SecondsToBytes(double seconds, const WAVEFORMATEX& format) {
    if (!(seconds > 0) || format.nSamplesPerSec == 0 || format.nBlockAlign == 0)
        return 0;
    const double bytes = std::trunc(seconds * format.nSamplesPerSec) * format.nBlockAlign;
    return bytes > 0x0FFFFFFF ? 0x0FFFFFFF : static_cast<LONG>(bytes);
}

// The busy flag admits one call at a time: a tick that arrives during another call is dropped, not
// queued. Exceptions stop here, so the flag is always cleared and none escapes into the timer's
// callback.
void _DXACallFiller(QDXABuf& buffer, bool prefill) {
    if (!buffer.filler)
        return;
    bool expected = false;
    if (!buffer.busy.compare_exchange_strong(expected, true))
        return;
    try {
        buffer.filler(buffer.user, prefill);
    } catch (...) {
    }
    buffer.busy.store(false);
}

void CALLBACK _DXAEventHandler(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    _DXACallFiller(*reinterpret_cast<QDXABuf*>(user), false);
}

// Hands the buffer's address to the timer, so the buffer must not move or go away until
// _DXAEventKill. A timer already running is left as it is.
void _DXAEventSetup(QDXABuf& buffer) {
    if (buffer.timer == 0 && buffer.period > 0)
        buffer.timer = timeSetEvent(static_cast<UINT>(buffer.period), static_cast<UINT>(buffer.period),
                                    _DXAEventHandler, reinterpret_cast<DWORD_PTR>(&buffer), TIME_PERIODIC);
}

// Returns when no tick of the buffer's timer runs or will follow.
void _DXAEventKill(QDXABuf& buffer) {
    if (buffer.timer != 0) {
        timeKillEvent(buffer.timer);
        buffer.timer = 0;
    }
}

} // namespace

// Releases an earlier device first, so it can be called again. Without a window it falls back to
// the foreground window and then the desktop, as the cooperative level needs one.
bool DXAInit(HWND window) {
    DXADone();
    QDXAState& s = DXA();
    s.window = window ? window : GetForegroundWindow();
    if (!s.window)
        s.window = GetDesktopWindow();
    if (DirectSoundCreate(nullptr, &s.sound, nullptr) != DS_OK || !s.sound) {
        s.sound = nullptr;
        return false;
    }
    s.sound->SetCooperativeLevel(s.window, DSSCL_PRIORITY);
    s.initialised = true;
    return true;
}

// Buffers must be destroyed before this, because DXABufDestroy does nothing once the device is
// gone.
void DXADone() {
    QDXAState& s = DXA();
    if (s.initialised && s.sound)
        s.sound->Release();
    s.sound = nullptr;
    s.initialised = false;
}

// The primary buffer is requested without a size or format, as DirectSound demands, and released
// as soon as the format is set. Changing the format needs the priority level chosen in DXAInit.
bool DXASetPrimaryFormat(const WAVEFORMATEX& format) {
    QDXAState& s = DXA();
    if (!s.initialised)
        return false;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* primary = nullptr;
    if (s.sound->CreateSoundBuffer(&desc, &primary, nullptr) != DS_OK || !primary)
        return false;
    const bool ok = primary->SetFormat(&format) == DS_OK;
    primary->Release();
    return ok;
}

// Only forgets the pointer and filler; releasing the buffer is DXABufDestroy's work.
void DXABufReset(QDXABuf& buffer) {
    buffer.buffer = nullptr;
    buffer.created = 0;
    buffer.filler = nullptr;
    buffer.busy.store(false);
}

void DXABufClear(QDXABuf& buffer) {
    if (buffer.buffer)
        buffer.buffer->SetCurrentPosition(0);
    // -1 marks a buffer with nothing written: DXABufGetFreeSize then reports all of it free and
    // DXABufFill starts at 0.
    buffer.writePos = -1;
}

// Starts from a reset, so an earlier buffer must have been destroyed. The filler and user value
// are cleared as well and have to be set afterwards.
bool DXABufCreate(QDXABuf& buffer, const WAVEFORMATEX& format, double seconds) {
    DXABufReset(buffer);
    buffer.format = format;
    buffer.duration = seconds;
    buffer.size = SecondsToBytes(seconds, format);
    QDXAState& s = DXA();
    if (s.initialised && buffer.size > 0) {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof(DSBUFFERDESC);
        // Sticky focus keeps the sound going when the user turns to another program that doesn't
        // use DirectSound.
        desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_STICKYFOCUS;
        desc.dwBufferBytes = static_cast<DWORD>(buffer.size);
        WAVEFORMATEX copy = format;
        desc.lpwfxFormat = &copy;
        IDirectSoundBuffer* created = nullptr;
        if (s.sound->CreateSoundBuffer(&desc, &created, nullptr) == DS_OK && created) {
            buffer.buffer = created;
            buffer.created = -1;
        }
    }
    buffer.user = kUnsetMark;
    buffer.timer = 0;
    // A quarter of the buffer's length in milliseconds, 125 for half a second, which gives several
    // chances to refill before the buffer runs round.
    buffer.period = static_cast<LONG>(seconds * 1000 * 0.25);
    DXABufClear(buffer);
    return buffer.created != 0;
}

void DXABufDestroy(QDXABuf& buffer) {
    if (!DXA().initialised || !buffer.created)
        return;
    // Stopping kills the timer, which returns only when no filler call of
    // it runs; nothing else can be waited for.
    DXABufStop(buffer);
    if (buffer.buffer)
        buffer.buffer->Release();
    DXABufReset(buffer);
}

void DXABufPreFill(QDXABuf& buffer) {
    _DXACallFiller(buffer, true);
}

bool DXABufPlay(QDXABuf& buffer) {
    if (!buffer.created || !buffer.buffer)
        return false;
    // The timer is started only after playback has begun, so a failed start leaves no ticks
    // behind.
    if (buffer.buffer->Play(0, 0, DSBPLAY_LOOPING) != DS_OK)
        return false;
    _DXAEventSetup(buffer);
    return true;
}

// A buffer that was never created counts as stopped. The timer is killed before clearing, so that
// no tick sees the buffer half reset.
bool DXABufStop(QDXABuf& buffer) {
    if (!buffer.created || !buffer.buffer)
        return true;
    const bool ok = buffer.buffer->Stop() == DS_OK;
    _DXAEventKill(buffer);
    DXABufClear(buffer);
    return ok;
}

bool DXABufRestore(QDXABuf& buffer) {
    return buffer.buffer && buffer.buffer->Restore() == DS_OK;
}

// 1 means no answer could be had; otherwise the sum of 2 for lost, 4 for looping and 8 for
// playing, so normal playback gives 12.
LONG DXABufStatus(QDXABuf& buffer) {
    DWORD status = 0;
    if (!buffer.buffer || buffer.buffer->GetStatus(&status) != DS_OK)
        return 1;
    LONG result = 0;
    if (status & DSBSTATUS_BUFFERLOST)
        result += 2;
    if (status & DSBSTATUS_LOOPING)
        result += 4;
    if (status & DSBSTATUS_PLAYING)
        result += 8;
    return result;
}

LONG DXABufGetTotalSize(const QDXABuf& buffer, LONG unit) {
    if (unit == 0)
        return buffer.size;
    if (unit == 1)
        return buffer.format.nBlockAlign ? buffer.size / buffer.format.nBlockAlign : 0;
    return 0;
}

// Free space runs from the write position forward to the play cursor, in samples for unit 1 and in
// bytes otherwise. A failed query gives 0.
LONG DXABufGetFreeSize(QDXABuf& buffer, LONG unit) {
    LONG bytes = 0;
    if (buffer.writePos == -1) {
        bytes = buffer.size;
    } else if (buffer.buffer) {
        DWORD play = 0, write = 0;
        HRESULT hr = buffer.buffer->GetCurrentPosition(&play, &write);
        if (hr == DSERR_BUFFERLOST)
            hr = DXABufRestore(buffer) ? buffer.buffer->GetCurrentPosition(&play, &write) : hr;
        if (hr == DS_OK) {
            const LONG cursor = static_cast<LONG>(play);
            // The second form is for a cursor that has wrapped: with size 88200, writePos 80000
            // and the cursor at 10000, it is 18200. Equal positions read as 0 free.
            bytes = cursor >= buffer.writePos ? cursor - buffer.writePos : buffer.size + cursor - buffer.writePos;
        }
    }
    if (unit == 1)
        return buffer.format.nBlockAlign ? bytes / buffer.format.nBlockAlign : 0;
    return bytes;
}

// Copies at most one buffer's length, and data must hold that many bytes. Nothing to write counts
// as success.
bool DXABufFill(QDXABuf& buffer, LONG samples, const BYTE* data) {
    LONG bytes = samples > 0 && buffer.format.nBlockAlign > 0 ? samples * buffer.format.nBlockAlign : 0;
    bytes = std::clamp<LONG>(bytes, 0, buffer.size);
    if (bytes == 0)
        return true;
    if (!buffer.buffer)
        return false;
    buffer.writePos = std::clamp<LONG>(buffer.writePos, 0, buffer.size - 1);
    void *part1 = nullptr, *part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    HRESULT hr = buffer.buffer->Lock(static_cast<DWORD>(buffer.writePos), static_cast<DWORD>(bytes), &part1,
                                     &bytes1, &part2, &bytes2, 0);
    // A lost buffer is restored and locked once more; a second failure is final.
    if (hr == DSERR_BUFFERLOST) {
        if (!DXABufRestore(buffer))
            return false;
        hr = buffer.buffer->Lock(static_cast<DWORD>(buffer.writePos), static_cast<DWORD>(bytes), &part1, &bytes1,
                                 &part2, &bytes2, 0);
    }
    if (hr != DS_OK)
        return false;
    // Lock splits a range that passes the end. Writing 18200 bytes at 80000 of 88200 gives parts
    // of 8200 and 10000, and writePos becomes 10000.
    std::memcpy(part1, data, bytes1);
    if (part2 && bytes2 > 0)
        std::memcpy(part2, data + bytes1, bytes2);
    const bool ok = buffer.buffer->Unlock(part1, bytes1, part2, bytes2) == DS_OK;
    buffer.writePos = (buffer.writePos + bytes) % buffer.size;
    return ok;
}

// --- ZidaRadod ---

QghzData& GhzState() {
    static QghzData state;
    return state;
}

namespace {

void ClearPlayback(QghzData& g) {
    g.readPos = 0;
    g.playedPos = 0;
    g.opened = false;
    g.playing = false;
    g.bufferCreated = false;
    g.restart.store(false);
}

} // namespace

bool GhzInit(HWND window) {
    GhzState().window = window;
    return DXAInit(window);
}

// The order matters: the buffer must be released while the device still exists.
void GhzDone() {
    GhzClose();
    DXADone();
    GhzState().window = nullptr;
}

// The opened flag is set last, once buffer and file both exist. GhzClose returns at once without
// it, so a failed file open has to be undone here.
bool GhzOpen(const std::string& fileName) {
    QghzData& g = GhzState();
    GhzClose();
    ClearPlayback(g);
    bool result = false;
    MonCatchNext();
    Monitored("ZidaRadod.GhzOpen", [&] {
        g.info = QUniInfo{};
        UniInfo(fileName, g.info, false, false);
        result = g.info.Sound.HasSound && g.info.Sound.Supported && g.info.Sound.SampleCount > 0 &&
                 g.info.Sound.SampleRate > 0;
        if (!result)
            return;
        // A sound of 3 s gets the maximum of 0.5 s; a very short one still gets 0.1 s.
        g.bufferSeconds = ClampFloat(g.info.Sound.SampleCount / g.info.Sound.SampleRate, 0.1, 0.5);
        g.quarterSeconds = g.bufferSeconds / 4;
        if (!DXABufCreate(g.buffer, g.info.Sound.PcmFormat, g.bufferSeconds))
            return;
        g.bufferCreated = true;
        DXASetPrimaryFormat(g.info.Sound.PcmFormat);
        MonCatchNext();
        Monitored("ZidaRadod.GhzOpen.open", [&] { UniOpen(g.file, g.info); });
        if (ErrNone()) {
            g.opened = true;
        } else {
            UniClose(&g.file);
            DXABufDestroy(g.buffer);
            g.bufferCreated = false;
        }
    });
    if (!ErrNone())
        result = false;
    return result;
}

void GhzClose() {
    QghzData& g = GhzState();
    if (!g.opened)
        return;
    if (g.playing)
        GhzStop();
    DXABufDestroy(g.buffer);
    UniClose(&g.file);
    ErrClear();
    ClearPlayback(g);
}

// The prefill call raises the restart flag and posts a first refill, which starts loading at
// readPos. GhzRefill ignores requests until playing is set, which is why the work is posted and
// not done inside the filler.
void GhzPlay() {
    QghzData& g = GhzState();
    if (!g.opened || !g.window || g.playing)
        return;
    HWND window = g.window;
    // Runs on the timer's thread: it only marks a restart and posts.
    g.buffer.filler = [window](DWORD_PTR, bool prefill) {
        if (prefill)
            GhzState().restart.store(true);
        PostMessage(window, kWmAudioRefill, 0, 0);
    };
    DXABufPreFill(g.buffer);
    g.playing = DXABufPlay(g.buffer);
}

void GhzStop() {
    QghzData& g = GhzState();
    // Taken before stopping, because DXABufStop resets the cursor and write position it is
    // computed from. The next GhzPlay resumes here.
    g.readPos = GhzGetPos();
    DXABufStop(g.buffer);
    g.playing = false;
}

bool GhzIsPlaying() {
    return GhzState().playing;
}

// Moves both positions and leaves the reload to the next refill: 0.25 of 100000 samples gives
// 25000. A NaN or infinite fraction counts as 0.
void GhzSetPos(double fraction) {
    QghzData& g = GhzState();
    const double at = std::trunc(g.info.Sound.SampleCount * (std::isfinite(fraction) ? fraction : 0));
    g.readPos = g.playedPos = static_cast<LONG>(std::clamp<double>(at, 0, g.info.Sound.SampleCount));
    g.restart.store(true);
}

// During playback, playedPos plus the free space is the sample being heard, since that space is
// what has been played since the last refill.
LONG GhzGetPos() {
    QghzData& g = GhzState();
    const long long at = static_cast<long long>(g.playedPos) + DXABufGetFreeSize(g.buffer, 1);
    return static_cast<LONG>(std::clamp<long long>(at, 0, g.info.Sound.SampleCount));
}

double GhzGetPosFraction() {
    const LONG count = GhzState().info.Sound.SampleCount;
    return count > 0 ? std::clamp(static_cast<double>(GhzGetPos()) / count, 0.0, 1.0) : 0.0;
}

// Tops up the buffer, or after a restart request refills it from readPos. It acts only while
// playing.
void GhzRefill() {
    QghzData& g = GhzState();
    if (!g.opened || !g.playing)
        return;
    const bool restart = g.restart.load();
    const LONG total = g.info.Sound.SampleCount;
    LONG count = 0;
    if (restart) {
        // Eight samples stay unwritten so that the write position never catches up with the play
        // cursor, which would make a full buffer look like one with no space consumed.
        count = DXABufGetTotalSize(g.buffer, 1) - 8;
        g.playedPos = g.readPos;
    } else {
        count = DXABufGetFreeSize(g.buffer, 1) - 8;
    }
    // Small gaps are left to grow until a later tick.
    if (count <= 256)
        return;
    Qsnd sound;
    LONG loaded = 0;
    MonCatchNext();
    Monitored("ZidaRadod.GhzRefill", [&] {
        // Loading goes to the file's end: its last samples are played too.
        if (g.readPos < total) {
            const LONG c = std::clamp<LONG>(count, 0, total - g.readPos);
            UniSndLoad(g.file, sound, g.readPos, restart ? 0 : 1, c);
            loaded = std::min(sound.Samples, c);
            sound.Samples = loaded;
        } else {
            SndMakeSilence(sound, 0, g.info.Sound.PcmFormat);
        }
        // Silence fills the rest, so that the looping buffer doesn't repeat old sound after the
        // end.
        if (loaded < count)
            SndAddSilence(sound, count); // extends the sound to count samples
    });
    // The restart flag and readPos are still unchanged here, so the next tick tries the same
    // samples again.
    if (!ErrNone()) {
        SndFree(sound);
        return;
    }
    if (restart) {
        DXABufClear(g.buffer);
        g.restart.store(false);
    } else {
        // Keeps GhzGetPos steady: with playedPos 20000 and 6008 free, the position is 26008; after
        // 6000 are added, 8 stay free and 26000 + 8 is the same.
        g.playedPos = static_cast<LONG>(std::clamp<long long>(static_cast<long long>(g.playedPos) + count, 0, total));
    }
    DXABufFill(g.buffer, count, sound.Data);
    SndFree(sound);
    g.readPos += loaded;
    // Only loaded samples advance readPos, while playedPos also advances over silence, so it
    // catches up once the sound has run out. The playing flag stays set until GhzStop.
    if (g.playedPos >= g.readPos) {
        DXABufStop(g.buffer);
        PostMessage(g.window, kWmAudioEnd, 0, 0);
    }
}

} // namespace framemill
