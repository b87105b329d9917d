// The playback engine: play slots, the play thread, sound and frame display.

#include "media/playback/playbackplug/PlayEngine.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <deque>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DrawDib.h"
#include "platform/kernel/Modules.h"
#include "platform/mm/AviFile.h"
#include "platform/mm/ClockedThread.h"
#include "platform/mm/Wave.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"

namespace {

using kn::mm::Ticks;

// Bounds on how many buffers OpenSound uses. It divides 65536 by the size of one block and clamps
// the result: blocks of 7312 bytes give 8, raised to 15, while blocks of 1892 bytes give 34, cut
// to 30.
constexpr int kMaxBuffers = 30;
constexpr int kMinBuffers = 15;
// Lies outside usable frame numbers, so a comparison with a real frame fails and the frame is
// drawn or read afresh.
constexpr int kNoFrame = INT_MIN;

// A record read ahead and copied, for a format that DrawDib decodes ahead.
struct AheadRecord {
    int frame = 0;
    // Header, colour table and image bytes in one block, laid out as the video procedure delivered
    // them, so ShowFrame can take it in place of a fresh record.
    std::vector<BYTE> record;
    bool rollBack = false;
};

// While the buffer is queued, header.lpData points into data, so data must not be resized or freed
// until the device has given the header back.
struct SoundBuffer {
    WAVEHDR header{};
    std::vector<BYTE> data;
    bool queued = false; // prepared and written, not yet taken back
};

// A slot is claimed by vePlayPrepare, filled in by vePlay, driven by ThreadStep and given back by
// EndPlayback. Where locks nest, the slot's lock is taken first, then the sound lock or the table
// lock; the reverse order could deadlock. The video, audio and end procedures run with the slot's
// lock held.
struct PlaySlot {
    // 0 marks a free slot, otherwise it is the slot's index plus one. It is atomic because several
    // calls read it without holding a lock.
    std::atomic<int> number{0};
    std::mutex lock; // the playback's state, between its thread and the caller's calls
    HWND owner = nullptr;
    HWND window = nullptr;
    BITMAPINFOHEADER video{};
    WAVEFORMATEX sound{};
    // Microseconds per frame; 40000 is 25 frames a second.
    DWORD frameUs = 40000;
    VePlayVideoProc videoProc = nullptr;
    VePlayAudioProc audioProc = nullptr;
    VePlayEndProc endProc = nullptr;
    void* user1 = nullptr;
    void* user2 = nullptr;
    bool videoOn = false, audioOn = false, everyFrame = false, reverse = false;
    // The finished flags start out true, so a stream that is switched off counts as finished and
    // the playback ends with the other one alone.
    std::atomic<bool> repeat{false}, stopRequest{false}, videoFinished{true}, audioFinished{true};
    // Both ends are played. A start above the end means backward play, and rangeEnd is then the
    // lowest frame.
    int rangeStart = 0, rangeEnd = 0;
    // current is the position reported to callers, lastShown the frame last drawn, nextAudio the
    // next frame to ask sound for, and clockBase the frame at which the clock reads zero.
    int current = 0, lastShown = 0, nextAudio = 0, clockBase = 0;
    // The sound position (samples x 10^6) the clock read in this step, -1
    // when it read none.
    int64_t clockScaled = -1;
    // Capacity of one sound buffer, which carries the sound of one frame.
    DWORD blockBytes = 0;
    Ticks clockStart = 0;
    bool started = false;
    HDRAWDIB drawDib = nullptr;
    std::shared_ptr<kn::mm::ClockedThread> thread;
    // Points at the video procedure's own record, not a copy. Frames read with decodeAhead set go
    // into the ahead queue as copies instead.
    void* readAhead = nullptr;
    int readAheadFrame = kNoFrame;
    // Compressed frames whose every frame decodes alone are read further
    // ahead, copied, and decoded by DrawDib's workers while earlier ones show.
    bool decodeAhead = false;
    std::deque<AheadRecord> ahead;

    // Needed whenever the position jumps, because what was read ahead follows on from the old
    // position.
    void DropReadAhead() {
        readAhead = nullptr;
        readAheadFrame = kNoFrame;
        ahead.clear();
    }

    // Resets the playback but leaves number and thread alone, so the slot stays claimed. drawDib
    // is only forgotten here, so it must be closed beforehand.
    void Clear() {
        owner = window = nullptr;
        video = BITMAPINFOHEADER{};
        sound = WAVEFORMATEX{};
        frameUs = 40000;
        videoProc = nullptr;
        audioProc = nullptr;
        endProc = nullptr;
        user1 = user2 = nullptr;
        videoOn = audioOn = everyFrame = reverse = false;
        repeat = false;
        stopRequest = false;
        videoFinished = true;
        audioFinished = true;
        rangeStart = rangeEnd = current = lastShown = nextAudio = clockBase = 0;
        clockScaled = -1;
        blockBytes = 0;
        clockStart = 0;
        started = false;
        drawDib = nullptr;
        decodeAhead = false;
        DropReadAhead();
    }
};

// The one wave-output device of the process and its buffers.
struct SoundState {
    // Recursive because VideoStep holds it while calling AudioStep, and ThreadStep, vePlay and
    // vePlaySetCurPos hold it while calling OpenSound; both lock it again.
    std::recursive_mutex lock;
    HWAVEOUT device = nullptr;
    SoundBuffer buffers[kMaxBuffers];
    int count = 0; // buffers in use
    int ring = 0;  // the oldest queued buffer
    // Set once nextAudio has run past the range. From then on Recycle takes buffers back without
    // refilling them.
    bool allQueued = false;
    // Number of the slot that owns the device, 0 when none does. Sound steps of another slot must
    // leave the device alone.
    std::atomic<int> master{0};
    // When set, the frame is worked out from the number of buffers still queued instead of from
    // the device's sample position.
    bool queueClock = false;
};

// Guards the claiming and freeing of slot numbers, not the playback state inside the slots.
std::mutex g_tableLock;
PlaySlot* g_slots = nullptr; // kPlaySlotCount slots, made at attach
SoundState* g_sound = nullptr;

// Slot numbers handed to callers start at 1, so 0 can mean "none" and gives null here, as does any
// number out of range.
PlaySlot* SlotOf(int number) {
    if (!g_slots || number < 1 || number > kPlaySlotCount)
        return nullptr;
    return &g_slots[number - 1];
}

void ReleaseSlot(PlaySlot& s) {
    std::lock_guard<std::mutex> guard(g_tableLock);
    s.number = 0;
}

// ---- sound ---------------------------------------------------------------------

bool Passed(const PlaySlot& s, int frame) {
    // The comparison is strict because rangeEnd itself is still played: for 10 to 12, frame 13 has
    // passed, and for 12 down to 10, frame 9 has.
    return s.reverse ? frame < s.rangeEnd : frame > s.rangeEnd;
}

// The caller holds the sound lock. master is left as it is, so a slot can reopen the device
// without losing its claim to it.
void CloseSoundLocked() {
    SoundState& a = *g_sound;
    if (!a.device)
        return;
    // Reset makes the device hand back all queued buffers. Without it, unpreparing them and
    // closing the device would fail because they are still playing.
    waveOutReset(a.device);
    for (int i = 0; i < a.count; ++i) {
        SoundBuffer& b = a.buffers[i];
        if (b.header.dwFlags & WHDR_PREPARED)
            waveOutUnprepareHeader(a.device, &b.header, sizeof(WAVEHDR));
        b.queued = false;
        b.data.clear();
        b.data.shrink_to_fit();
        b.header = WAVEHDR{};
    }
    a.count = 0;
    a.ring = 0;
    waveOutClose(a.device);
    a.device = nullptr;
    a.allQueued = false;
}

// Fills one buffer with the sound of the next audio frame; false when the
// audio procedure has none.
bool FillBuffer(PlaySlot& s, SoundBuffer& b) {
    // Goes in as the room available and comes back as the bytes written. The result is capped to
    // the block and cut to whole samples: with a block align of 4, 1003 bytes become 1000.
    DWORD bytes = s.blockBytes;
    if (b.data.size() < s.blockBytes)
        b.data.resize(s.blockBytes);
    if (!s.audioProc || !s.audioProc(s.number, s.nextAudio, s.user2, &bytes, b.data.data()))
        return false;
    bytes = std::min<DWORD>(bytes, s.blockBytes);
    bytes -= bytes % std::max<WORD>(1, s.sound.nBlockAlign);
    b.header = WAVEHDR{};
    b.header.lpData = reinterpret_cast<LPSTR>(b.data.data());
    b.header.dwBufferLength = bytes;
    // Moves on only after a successful fill, so a failed call leaves the same frame to be asked
    // for next.
    s.nextAudio += s.reverse ? -1 : 1;
    return true;
}

// Marks the buffer queued only when both calls succeed. If the write fails, the preparation is
// undone, so an unqueued buffer is not left prepared.
bool QueueBuffer(SoundBuffer& b) {
    SoundState& a = *g_sound;
    if (waveOutPrepareHeader(a.device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return false;
    if (waveOutWrite(a.device, &b.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
        waveOutUnprepareHeader(a.device, &b.header, sizeof(WAVEHDR));
        return false;
    }
    b.queued = true;
    return true;
}

bool QueueClockDevice() {
    WAVEOUTCAPS caps{};
    if (waveOutGetDevCaps(0, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return false;
    return _stricmp(caps.szPname, kPlayQueueClockDevice) == 0;
}

// Opens the device for the slot and queues the first buffers, paused.
bool OpenSound(PlaySlot& s) {
    SoundState& a = *g_sound;
    std::lock_guard<std::recursive_mutex> guard(a.lock);
    CloseSoundLocked();
    // A range of a single frame has no sound to play. This counts as success, but no device is
    // open afterwards.
    if (s.rangeStart == s.rangeEnd) {
        s.audioFinished = true;
        return true;
    }
    // 44100 Hz 16-bit stereo at 25 frames a second needs 7312 bytes a block, so 65536 / 7312 = 8,
    // which the clamp raises to 15.
    int count = static_cast<int>(65536 / std::max<DWORD>(1, s.blockBytes));
    count = std::clamp(count, kMinBuffers, kMaxBuffers);
    // The first call only asks whether the format is supported; the second opens the device. With
    // CALLBACK_NULL nothing announces a finished buffer, so the steps poll WHDR_DONE.
    if (waveOutOpen(nullptr, WAVE_MAPPER, &s.sound, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR ||
        waveOutOpen(&a.device, WAVE_MAPPER, &s.sound, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        a.device = nullptr;
        s.audioFinished = true;
        return false;
    }
    a.queueClock = QueueClockDevice();
    a.count = count;
    a.ring = 0;
    a.allQueued = false;
    int filled = 0;
    bool failed = false;
    // All buffers are filled before any is queued, so a failure can still close the device with
    // nothing written. A range shorter than the ring leaves the rest unqueued: frames 0 to 9 with
    // 15 buffers fill 10.
    for (int i = 0; i < count; ++i) {
        if (Passed(s, s.nextAudio))
            break;
        try {
            a.buffers[i].data.resize(s.blockBytes);
        } catch (const std::bad_alloc&) {
            failed = true;
            break;
        }
        if (!FillBuffer(s, a.buffers[i])) {
            failed = true;
            break;
        }
        ++filled;
    }
    if (failed || filled == 0) {
        CloseSoundLocked();
        s.audioFinished = true;
        return false;
    }
    // Pausing before the first write keeps the sound silent until waveOutRestart, so it can start
    // together with the timer's clockStart.
    waveOutPause(a.device);
    for (int i = 0; i < filled; ++i)
        QueueBuffer(a.buffers[i]);
    a.ring = 0;
    a.allQueued = false;
    return true;
}

// The queued test matters because a header can keep WHDR_DONE after it has been taken back;
// without it the same buffer could be recycled twice.
bool Done(const SoundBuffer& b) {
    return b.queued && (b.header.dwFlags & WHDR_DONE);
}

// Counts buffers the device has not finished, including the one being heard.
int PendingBuffers() {
    SoundState& a = *g_sound;
    int pending = 0;
    for (int i = 0; i < a.count; ++i)
        if (a.buffers[i].queued && !(a.buffers[i].header.dwFlags & WHDR_DONE))
            ++pending;
    return pending;
}

// Counts finished buffers and those never queued, so this and PendingBuffers add up to count when
// nothing completes between the two calls.
int DoneBuffers() {
    SoundState& a = *g_sound;
    int done = 0;
    for (int i = 0; i < a.count; ++i)
        if (!a.buffers[i].queued || Done(a.buffers[i]))
            ++done;
    return done;
}

// Takes a done buffer back and, unless everything is queued, refills and
// queues it for the next audio frame.
void Recycle(PlaySlot& s, SoundBuffer& b) {
    // The header must be unprepared before FillBuffer overwrites it. Once the range has passed,
    // the buffer stays unqueued and the queue drains.
    SoundState& a = *g_sound;
    waveOutUnprepareHeader(a.device, &b.header, sizeof(WAVEHDR));
    b.queued = false;
    if (a.allQueued)
        return;
    if (Passed(s, s.nextAudio)) {
        a.allQueued = true;
        return;
    }
    if (FillBuffer(s, b))
        QueueBuffer(b);
}

// Keeps the queue supplied: takes back the oldest buffer if it is done, then, if at least half the
// buffers are free, up to two more. With 15 buffers that second stage starts at 8 free ones.
void AudioStep(PlaySlot& s) {
    SoundState& a = *g_sound;
    std::lock_guard<std::recursive_mutex> guard(a.lock);
    // When another slot has taken the device or it was closed, this slot's sound counts as over;
    // otherwise the playback would never finish.
    if (!a.device || a.master != s.number || a.count == 0) {
        s.audioFinished = true;
        return;
    }
    SoundBuffer& oldest = a.buffers[a.ring];
    if (Done(oldest)) {
        a.ring = (a.ring + 1) % a.count;
        Recycle(s, oldest);
    }
    // Nothing is left to queue, but the sound is finished only once the device has played what it
    // still holds.
    if (Passed(s, s.nextAudio)) {
        a.allQueued = true;
        if (PendingBuffers() == 0)
            s.audioFinished = true;
        return;
    }
    if (DoneBuffers() * 2 >= a.count) {
        // The start of the ring moves along whenever its own buffer is recycled, so it keeps
        // pointing at the oldest one still queued.
        for (int n = 0, i = a.ring; n < 2 && i != (a.ring + a.count - 1) % a.count; i = (i + 1) % a.count) {
            SoundBuffer& b = a.buffers[i];
            if (!Done(b))
                continue;
            if (i == a.ring)
                a.ring = (a.ring + 1) % a.count;
            Recycle(s, b);
            ++n;
            if (a.allQueued)
                break;
        }
    }
}

// Each queued buffer stands for one frame, so the frame being heard lies that many behind
// nextAudio: with nextAudio 20 and 5 pending it is 15, or 25 when playing backward. The result is
// held at rangeEnd.
int AudioPosition(const PlaySlot& s) {
    int pending = PendingBuffers();
    if (s.reverse)
        return std::max(s.nextAudio + pending, s.rangeEnd);
    return std::min(s.nextAudio - pending, s.rangeEnd);
}

// Sound leads the picture only while this slot owns an open device. Showing every frame rules it
// out, since following the sound can mean skipping frames; the timer is used then.
bool SoundClock(const PlaySlot& s) {
    return s.audioOn && !s.everyFrame && g_sound->device && g_sound->master == s.number;
}

// ---- frames ----------------------------------------------------------------------

size_t ColourBytes(const BITMAPINFOHEADER* h) {
    // Four bytes per colour. An 8-bit image with biClrUsed 0 has the full 256 entries, 1024 bytes;
    // for 1 and 4 bits the full table is assumed whatever biClrUsed says. Other depths count as
    // having none.
    switch (h->biBitCount) {
    case 1:
        return 2 * 4;
    case 4:
        return 16 * 4;
    case 8:
        return (h->biClrUsed ? h->biClrUsed : 256) * 4;
    default:
        return 0;
    }
}

// Shows one frame: asks for its record and draws it; catch-up frames on the
// way are decoded without being shown.
void ShowFrame(PlaySlot& s, int frame, void* record = nullptr) {
    // Each pass handles one record. After a roll-back record the same frame is asked for again,
    // until a record without the mark arrives; the limit stops a procedure that never delivers
    // one. A record passed in serves the first pass only.
    for (int pass = 0; pass < 4096; ++pass) {
        auto* rec = static_cast<BITMAPINFOHEADER*>(record ? record : s.videoProc(s.number, frame, s.user1));
        record = nullptr;
        if (!rec)
            return;
        // A non-zero biClrImportant is used here as the roll-back mark. It is cleared before the
        // header goes further, so that it is not taken for a count of colours.
        bool rollBack = rec->biClrImportant != 0;
        if (rollBack)
            rec->biClrImportant = 0;
        // With -1 the procedure receives the record itself instead of a frame number and returns
        // the image to draw. If it returns null nothing is drawn, yet the frame still counts as
        // shown.
        auto* dib = static_cast<BITMAPINFOHEADER*>(s.videoProc(-1, reinterpret_cast<INT_PTR>(rec), s.user1));
        if (dib) {
            const BYTE* bits = reinterpret_cast<const BYTE*>(dib) + dib->biSize + ColourBytes(dib);
            RECT client{};
            GetClientRect(s.window, &client);
            // The calls with -2 and -3 bracket the drawing and stay paired even when no device
            // context can be had.
            s.videoProc(-2, frame, s.user1);
            if (HDC dc = GetDC(s.window)) {
                // DDF_HURRYUP makes DrawDib take in the data without showing it, which later
                // frames that build on this one depend on.
                DrawDibDraw(s.drawDib, dc, 0, 0, client.right, client.bottom, dib, bits, 0, 0, dib->biWidth,
                            std::abs(dib->biHeight), rollBack ? DDF_HURRYUP : 0);
                ReleaseDC(s.window, dc);
            }
            s.videoProc(-3, frame, s.user1);
        }
        // lastShown changes only when the wanted frame itself was reached. If the procedure
        // returned no record it keeps its old value, so a later step tries again.
        if (!rollBack) {
            s.lastShown = frame;
            return;
        }
    }
}

// Turns the running clock into the frame due now. The sources are the queued buffers, the device's
// sample position, or the time since clockStart.
int ClockFrame(PlaySlot& s, Ticks now) {
    int frame;
    if (SoundClock(s)) {
        int audio = AudioPosition(s);
        if (g_sound->queueClock || s.reverse) {
            frame = audio;
        } else {
            MMTIME t{};
            t.wType = TIME_SAMPLES;
            waveOutGetPosition(g_sound->device, &t, sizeof t);
            int64_t samples = t.wType == TIME_SAMPLES ? t.u.sample : 0;
            // Kept for NextDue, so that both work from the same reading.
            s.clockScaled = samples * 1000000;
            // At 44100 Hz and 40000 us a frame lasts 1764 samples, so 88200 samples give 50, and
            // with clockBase 100 frame 150 is due.
            frame = static_cast<int>(samples * 1000000 /
                                     (static_cast<int64_t>(s.sound.nSamplesPerSec) * s.frameUs)) +
                    s.clockBase;
            // Either measure reaching the end is enough, so the last frame is still shown if the
            // sample position falls a little short.
            if (frame >= s.rangeEnd || audio >= s.rangeEnd)
                frame = s.rangeEnd;
        }
    } else {
        // Ticks run at 1000 per microsecond. One second is 1,000,000,000 ticks, and divided by
        // 40000 * 1000 that is 25 frames.
        int64_t elapsed = (now - s.clockStart) / (static_cast<int64_t>(s.frameUs) * 1000);
        if (s.reverse) {
            frame = s.clockBase - static_cast<int>(elapsed);
            if (s.everyFrame)
                frame = std::max(frame, s.lastShown - 1);
        } else {
            frame = s.clockBase + static_cast<int>(elapsed);
            // Goes at most one frame past the last one shown, however late the step is, so none is
            // skipped.
            if (s.everyFrame)
                frame = std::min(frame, s.lastShown + 1);
        }
    }
    return s.reverse ? std::max(frame, s.rangeEnd) : std::min(frame, s.rangeEnd);
}

// The record read ahead for `frame` (null when there is none); what was
// read ahead for frames before it is dropped. A copied record is moved into
// `keep`, which holds it while it is shown.
void* TakeReadAhead(PlaySlot& s, int frame, std::vector<BYTE>& keep) {
    // The pointer is used only for exactly the frame it was read for; in any case it is forgotten,
    // as one record serves one showing.
    void* held = s.readAheadFrame == frame ? s.readAhead : nullptr;
    s.readAhead = nullptr;
    s.readAheadFrame = kNoFrame;
    int passed = 0;
    while (!s.ahead.empty()) {
        AheadRecord a = std::move(s.ahead.front());
        s.ahead.pop_front();
        if (a.frame == frame) {
            keep = std::move(a.record);
            // Points into keep, so the caller's vector has to outlive the drawing.
            held = keep.data();
            break;
        }
        // Roll-back records are left out of the count, since they only lead up to a frame and are
        // not frames to show themselves.
        if (!a.rollBack && (s.reverse ? a.frame > frame : a.frame < frame))
            ++passed;
    }
    // Frames read ahead that the clock passed over were never shown.
    if (passed > 0)
        s.videoProc(-4, passed, s.user1);
    return held;
}

// Reads the next frame ahead; with decoding ahead, up to
// kDrawDibAheadFrames frames, stopping after a roll-back record (the frame
// it leads to is asked for again when it is shown).
void ReadAhead(PlaySlot& s) {
    if (s.lastShown == s.rangeEnd)
        return;
    const int step = s.reverse ? -1 : 1;
    if (!s.decodeAhead) {
        // Waits until the queue is empty, so that records copied before decodeAhead was switched
        // off are used up first.
        if (s.readAheadFrame == kNoFrame && s.ahead.empty()) {
            int next = s.lastShown + step;
            s.readAhead = s.videoProc(s.number, next, s.user1);
            if (s.readAhead)
                s.readAheadFrame = next;
        }
        return;
    }
    while (s.ahead.size() < static_cast<size_t>(kDrawDibAheadFrames) && !s.stopRequest) {
        if (!s.ahead.empty() && s.ahead.back().rollBack)
            return;
        // Continues from the newest queued record, or from the frame last shown when the queue is
        // empty.
        int next = s.ahead.empty() ? s.lastShown + step : s.ahead.back().frame + step;
        if (Passed(s, next))
            return;
        auto* rec = static_cast<BITMAPINFOHEADER*>(s.videoProc(s.number, next, s.user1));
        if (!rec)
            return;
        AheadRecord a;
        a.frame = next;
        // The mark is read but not cleared, so the copy still carries it and ShowFrame recognises
        // the roll-back when it draws the record.
        a.rollBack = rec->biClrImportant != 0;
        const BYTE* first = reinterpret_cast<const BYTE*>(rec);
        const size_t header = rec->biSize + ColourBytes(rec);
        a.record.assign(first, first + header + rec->biSizeImage);
        // If DrawDib will not take a record that has image data, decoding ahead is given up for
        // the rest of this playback. An empty record does not count as a refusal. The copy just
        // made is still queued and shown in its turn.
        if (!a.rollBack && !DrawDibDecodeAhead(s.drawDib, rec, first + header) && rec->biSizeImage > 0)
            s.decodeAhead = false; // read one frame ahead from now on
        s.ahead.push_back(std::move(a));
        if (!s.decodeAhead)
            return;
    }
}

void VideoStep(PlaySlot& s, Ticks now) {
    if (s.stopRequest)
        return;
    // Tops up the sound before the picture work, which may take long, when more than half the
    // buffers are free: 8 of 15 are enough, 7 are not.
    if (s.audioOn && !s.everyFrame && !s.audioFinished) {
        std::lock_guard<std::recursive_mutex> guard(g_sound->lock);
        if (g_sound->device && !g_sound->allQueued && DoneBuffers() * 2 > g_sound->count)
            AudioStep(s);
    }
    // Cleared first so that NextDue can tell whether this step read the device's position.
    s.clockScaled = -1;
    int frame = ClockFrame(s, now);
    std::vector<BYTE> keep;
    // The last frame is drawn even if the clock jumped over the ones before it, unless it is
    // already on show. Only then is the video finished.
    if (frame == s.rangeEnd) {
        if (!s.videoFinished) {
            void* held = TakeReadAhead(s, frame, keep);
            if (s.lastShown != frame)
                ShowFrame(s, frame, held);
            s.DropReadAhead();
            s.current = frame;
            s.videoFinished = true;
        }
        return;
    }
    // The clock often still points at the frame on show; the step then goes straight to reading
    // ahead.
    if (frame != s.lastShown) {
        void* held = TakeReadAhead(s, frame, keep);
        ShowFrame(s, frame, held);
        s.current = frame;
    }
    ReadAhead(s);
}

// The moment the next step is due: the next frame boundary of the clock,
// at least one millisecond on.
Ticks NextDue(PlaySlot& s, Ticks now) {
    Ticks step = static_cast<Ticks>(s.frameUs) * 1000;
    // Used as it stands when no video is running: the next step comes one frame later.
    Ticks next = now + step;
    if (s.videoOn && !s.videoFinished) {
        if (SoundClock(s) && !g_sound->queueClock && !s.reverse) {
            // From the position the clock read at the start of this step:
            // one read later in the step may already lie past the boundary
            // of the frame after the one shown, and that frame would never
            // be due.
            int64_t scaled = s.clockScaled;
            // Still -1 when VideoStep did not read the position, and then it is read here.
            if (scaled < 0) {
                MMTIME t{};
                t.wType = TIME_SAMPLES;
                waveOutGetPosition(g_sound->device, &t, sizeof t);
                if (t.wType == TIME_SAMPLES)
                    scaled = static_cast<int64_t>(t.u.sample) * 1000000;
            }
            if (scaled >= 0 && s.sound.nSamplesPerSec) {
                int64_t perFrame = static_cast<int64_t>(s.sound.nSamplesPerSec) * s.frameUs;
                // Never zero: exactly on a boundary it is a whole frame. At 44100 Hz and 40000 us
                // a frame is 1,764,000,000; at sample 1000, 764,000,000 are left, about 17.3 ms.
                int64_t left = perFrame - scaled % perFrame; // in samples x 10^6
                next = now + left * 1000 / s.sound.nSamplesPerSec;
            }
        } else {
            // Just past the next frame boundary of the timer (or of the
            // queue, whose buffers end on the same boundaries).
            Ticks into = (now - s.clockStart) % step;
            // With 40 ms frames and 50 ms since clockStart, 10 ms of the frame are gone, so the
            // step comes 31 ms on, one past the boundary.
            next = now + (step - into) + kn::mm::kTicksPerMs;
        }
    }
    Ticks soonest = now + kn::mm::kTicksPerMs;
    // Round up to a whole millisecond, so that the clock has passed the boundary.
    next = (next + kn::mm::kTicksPerMs - 1) / kn::mm::kTicksPerMs * kn::mm::kTicksPerMs;
    return std::max(next, soonest);
}

// Runs with the slot's lock held. The end procedure is called while the slot still has its number,
// and the slot is released last, so vePlayPrepare cannot hand it out before the drawing and sound
// are closed.
void EndPlayback(PlaySlot& s) {
    if (s.drawDib) {
        DrawDibEnd(s.drawDib);
        DrawDibClose(s.drawDib);
        s.drawDib = nullptr;
    }
    if (s.endProc) {
        VePlayEndInfo info{s.number, s.owner, s.window, 0, s.user1, s.user2};
        s.endProc(s.number, &info);
    }
    {
        std::lock_guard<std::recursive_mutex> guard(g_sound->lock);
        if (g_sound->master == s.number) {
            CloseSoundLocked();
            g_sound->master = 0;
        }
    }
    ReleaseSlot(s);
}

// Starts the sound that OpenSound left paused, provided the device still belongs to this slot.
void RestartSoundDevice(PlaySlot& s) {
    std::lock_guard<std::recursive_mutex> guard(g_sound->lock);
    if (s.audioOn && g_sound->device && g_sound->master == s.number)
        waveOutRestart(g_sound->device);
}

// One step of the play thread.
using ThreadHolder = std::weak_ptr<kn::mm::ClockedThread>;

// Runs on the play thread and returns when it wants to be called next. The thread is reached
// through a weak reference, so its own step function does not keep it alive.
Ticks ThreadStep(PlaySlot& s, Ticks now, const ThreadHolder& self) {
    std::unique_lock<std::mutex> lock(s.lock);
    // The slot's lock is given up before Stop, and kNever asks for no further step.
    auto finish = [&] {
        EndPlayback(s);
        lock.unlock();
        if (auto thread = self.lock())
            thread->Stop();
        return kn::mm::kNever;
    };
    if (s.stopRequest || s.number == 0)
        return finish();
    if (!s.started) {
        s.started = true;
        AVIFileInit();
        RestartSoundDevice(s);
        // Taken in the first step rather than in vePlay, so the time needed to start the thread is
        // not counted as played.
        s.clockStart = now;
    }
    if (!s.videoFinished || !s.audioFinished) {
        if (s.videoOn && !s.videoFinished)
            VideoStep(s, now);
        if (s.audioOn && !s.audioFinished && !s.stopRequest)
            AudioStep(s);
    }
    if (s.videoFinished && s.audioFinished) {
        // A repeat begins at rangeStart, even if the first run began at another initial frame. For
        // a one-frame range both flags become true again, so the frame is shown anew at each step
        // until a stop.
        if (s.repeat && !s.stopRequest) {
            s.clockBase = s.current = s.rangeStart;
            s.DropReadAhead();
            s.videoFinished = !s.videoOn || s.rangeStart == s.rangeEnd;
            s.audioFinished = !s.audioOn || s.rangeStart == s.rangeEnd;
            if (s.videoOn)
                ShowFrame(s, s.rangeStart);
            if (s.audioOn && !s.audioFinished) {
                s.nextAudio = s.rangeStart;
                std::lock_guard<std::recursive_mutex> guard(g_sound->lock);
                // OpenSound closes the old device, fills the ring from nextAudio and leaves it
                // paused, hence the restart. If the device now belongs to another slot, this one
                // goes on without sound.
                if (g_sound->master == s.number && OpenSound(s))
                    waveOutRestart(g_sound->device);
                else
                    s.audioFinished = true;
            }
            s.clockStart = now;
        } else {
            AVIFileExit();
            return finish();
        }
    }
    return NextDue(s, now);
}

void AttachTable() {
    g_slots = new (std::nothrow) PlaySlot[kPlaySlotCount];
    g_sound = new (std::nothrow) SoundState;
    // Without the sound state the slots are given up too, so a non-null g_slots implies a non-null
    // g_sound and the calls need to test only the table.
    if (!g_sound) {
        delete[] g_slots;
        g_slots = nullptr;
    }
}

void DetachTable() {
    if (g_slots) {
        for (int i = 0; i < kPlaySlotCount; ++i)
            if (auto t = g_slots[i].thread) {
                t->Stop();
                g_slots[i].thread.reset();
            }
    }
    // The table stays mapped for a thread that may still be ending.
}

BOOL WINAPI EngineEntry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        AttachTable();
    else if (reason == DLL_PROCESS_DETACH)
        DetachTable();
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(EngineEntry)

int WINAPI vePlayPrepare() {
    if (!g_slots)
        return VEPLAY_TABLEFULL;
    // Declared before the slot's guard, so the previous thread object is let go only after that
    // lock is released.
    std::shared_ptr<kn::mm::ClockedThread> old;
    int found = 0;
    {
        // Finding and claiming happen under one lock, so two callers cannot get the same slot. It
        // is released before the slot's own lock is taken.
        std::lock_guard<std::mutex> guard(g_tableLock);
        for (int i = 0; i < kPlaySlotCount; ++i)
            if (g_slots[i].number == 0) {
                found = i + 1;
                g_slots[i].number = found;
                break;
            }
    }
    if (!found)
        return VEPLAY_TABLEFULL;
    PlaySlot& s = g_slots[found - 1];
    std::lock_guard<std::mutex> guard(s.lock);
    old = std::move(s.thread);
    s.Clear();
    return found;
}

// Starts playback in a slot claimed with vePlayPrepare and returns its number. It returns 0 when
// it cannot play and VEPLAY_NOTHREAD when the thread does not start; the failures after setup has
// begun also free the slot.
int WINAPI vePlay(int slot, HWND owner, HWND window, const BITMAPINFOHEADER* video, const WAVEFORMATEX* sound,
                  DWORD frameMicroseconds, VePlayVideoProc videoProc, VePlayAudioProc audioProc,
                  VePlayEndProc endProc, BOOL videoOn, BOOL audioOn, int rangeStart, int rangeEnd,
                  int initialFrame, void* user1, void* user2, BOOL repeat, BOOL everyFrame) {
    PlaySlot* sp = SlotOf(slot);
    if (!sp)
        return 0;
    PlaySlot& s = *sp;
    if (audioOn) {
        int master = g_sound->master;
        PlaySlot* m = SlotOf(master);
        // Only one slot can have sound at a time. A request for sound while another slot is
        // playing some is refused and its slot freed, so the caller must prepare again. An owner
        // already asked to stop does not stand in the way.
        if (m && master != slot && m->audioOn && !m->stopRequest) {
            ReleaseSlot(s);
            return 0;
        }
    }
    if (s.number != slot)
        return 0;
    std::unique_lock<std::mutex> lock(s.lock);
    s.Clear();
    s.owner = owner;
    s.window = window;
    if (video)
        s.video = *video;
    if (sound) {
        s.sound = *sound;
        // Block align from the channels and whole bytes per sample.
        WORD bytes = static_cast<WORD>((std::max<WORD>(1, s.sound.wBitsPerSample) + 7) / 8);
        // Worked out anew instead of trusting the caller's value: 12-bit stereo takes 2 whole
        // bytes per sample and so 4 per block.
        s.sound.nBlockAlign = static_cast<WORD>(std::max<WORD>(1, s.sound.nChannels) * bytes);
        s.sound.nAvgBytesPerSec = s.sound.nSamplesPerSec * s.sound.nBlockAlign;
        s.sound.cbSize = 0;
    }
    // Zero would lead to a division by zero in the clock.
    s.frameUs = frameMicroseconds ? frameMicroseconds : 1;
    s.videoProc = videoProc;
    s.audioProc = audioProc;
    s.endProc = endProc;
    // A stream counts as on only if everything it needs was supplied: the procedure, and for sound
    // the format too.
    s.videoOn = videoOn && videoProc;
    s.audioOn = audioOn && sound && audioProc;
    s.rangeStart = rangeStart;
    s.rangeEnd = rangeEnd;
    s.reverse = rangeStart > rangeEnd;
    s.user1 = user1;
    s.user2 = user2;
    s.repeat = repeat != FALSE;
    s.everyFrame = everyFrame != FALSE;
    // 44100 Hz at 40000 us gives 1764 samples; with the 64 extra that is 1828, times a block align
    // of 4 makes 7312 bytes. The 64-bit product keeps high rates from overflowing.
    s.blockBytes =
        static_cast<DWORD>((static_cast<uint64_t>(s.sound.nSamplesPerSec) * s.frameUs / 1000000 + 64) *
                           std::max<WORD>(1, s.sound.nBlockAlign));
    // Undoes whatever has been set up so far, so it can be called from any later point. drawDib
    // has to be closed before Clear forgets it, and the slot is freed last.
    auto fail = [&](int result) {
        if (s.drawDib) {
            DrawDibEnd(s.drawDib);
            DrawDibClose(s.drawDib);
        }
        s.drawDib = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(g_sound->lock);
            if (g_sound->master == slot) {
                CloseSoundLocked();
                g_sound->master = 0;
            }
        }
        s.Clear();
        ReleaseSlot(s);
        return result;
    };
    if (s.videoOn) {
        s.drawDib = DrawDibOpen();
        if (!s.drawDib)
            return fail(0);
        RECT client{};
        GetClientRect(window, &client);
        HDC dc = GetDC(window);
        DrawDibBegin(s.drawDib, dc, client.right, client.bottom, &s.video, s.video.biWidth,
                     std::abs(s.video.biHeight), DDF_ANIMATE);
        if (dc)
            ReleaseDC(window, dc);
        s.lastShown = kNoFrame;
        // Uncompressed images need no decoding, so they are read only one frame ahead.
        s.decodeAhead = s.video.biCompression != BI_RGB && s.video.biCompression != BI_BITFIELDS;
        ShowFrame(s, initialFrame);
    }
    s.videoFinished = !s.videoOn;
    s.audioFinished = !s.audioOn;
    // Must be set before OpenSound, which starts filling at nextAudio.
    s.lastShown = s.nextAudio = s.clockBase = s.current = initialFrame;
    if (s.audioOn) {
        std::lock_guard<std::recursive_mutex> guard(g_sound->lock);
        g_sound->master = slot;
        // With video on, a sound failure is tolerated: no device is open, so SoundClock is false
        // and the picture follows the timer.
        if (!OpenSound(s)) {
            s.audioFinished = true;
            if (!s.videoOn)
                return fail(0);
        }
    }
    // The slot's lock is held until the holder knows the thread, so that
    // the thread's first step always finds itself.
    auto holder = std::make_shared<ThreadHolder>();
    try {
        // The step function is built before the thread pointer exists, so it shares holder and
        // finds the thread there once it has been filled in.
        s.thread = kn::mm::ClockedThread::Start(
            {[sp, holder](Ticks now) { return ThreadStep(*sp, now, *holder); }, nullptr});
    } catch (...) {
        return fail(VEPLAY_NOTHREAD);
    }
    *holder = s.thread;
    return slot;
}

// Returns 0 for a slot that is free or out of range. Drawing and sound are closed by the play
// thread in EndPlayback, not here.
int WINAPI vePlayStop(int slot, BOOL wait) {
    PlaySlot* sp = SlotOf(slot);
    if (!sp || sp->number == 0)
        return 0;
    PlaySlot& s = *sp;
    std::shared_ptr<kn::mm::ClockedThread> thread;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        {
            std::lock_guard<std::recursive_mutex> sound(g_sound->lock);
            // Silences the sound at once instead of letting the queued buffers play until the
            // thread gets to its end step.
            if (!s.audioFinished && g_sound->device && g_sound->master == slot)
                waveOutPause(g_sound->device);
        }
        s.repeat = false;
        s.stopRequest = true;
        s.videoFinished = true;
        s.audioFinished = true;
        thread = std::move(s.thread);
    }
    // Done after the slot's lock is released, because the step being waited for needs that lock
    // itself.
    if (thread) {
        thread->Wake();
        if (wait)
            thread->Sync();
    }
    return 1;
}

int WINAPI vePlayActive(int) {
    return 1;
}

// With video this is the frame last taken up; for sound alone it is worked out from the queue, or
// is nextAudio once the device belongs to another slot. frame may be null.
int WINAPI vePlayGetCurPos(int slot, int* frame) {
    PlaySlot* sp = SlotOf(slot);
    if (!sp)
        return 0;
    std::lock_guard<std::mutex> guard(sp->lock);
    int value;
    if (sp->videoOn) {
        value = sp->current;
    } else {
        std::lock_guard<std::recursive_mutex> sound(g_sound->lock);
        value = g_sound->master == slot ? AudioPosition(*sp) : sp->nextAudio;
    }
    if (frame)
        *frame = value;
    return 1;
}

int WINAPI vePlaySetCurPos(int slot, int frame) {
    PlaySlot* sp = SlotOf(slot);
    if (!sp)
        return 0;
    PlaySlot& s = *sp;
    std::shared_ptr<kn::mm::ClockedThread> thread;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.number != slot)
            return 1;
        // A copy of the pointer, so that Sync can run after the lock is released; the thread's
        // step takes the same lock.
        thread = s.thread;
        if (s.videoOn) {
            s.DropReadAhead();
            s.current = frame;
            ShowFrame(s, frame);
            // clockBase and clockStart move together, so the timer counts from zero at the new
            // frame. The time is read after drawing, which is therefore not counted.
            s.clockBase = frame;
            s.clockStart = s.thread ? s.thread->Now() : s.clockStart;
        } else if (s.audioOn) {
            std::lock_guard<std::recursive_mutex> sound(g_sound->lock);
            if (g_sound->master == slot) {
                s.nextAudio = frame;
                s.audioFinished = false;
                // The sound queued for the old position is thrown away and the ring is filled
                // again from the new one.
                if (OpenSound(s))
                    waveOutRestart(g_sound->device);
            }
        }
    }
    // The thread takes up the new position (and reads ahead from it) before
    // this returns.
    if (thread)
        thread->Sync();
    return 1;
}

// Runs a video step on the caller's thread, under the same lock as the play thread's own steps. It
// takes the time from the thread's clock, since clockStart was measured on it.
int WINAPI PlayVideoNext(int slot) {
    PlaySlot* sp = SlotOf(slot);
    if (!sp)
        return 0;
    std::lock_guard<std::mutex> guard(sp->lock);
    if (sp->videoOn && !sp->videoFinished)
        VideoStep(*sp, sp->thread ? sp->thread->Now() : kn::mm::MonotonicTicks());
    return 1;
}

// The sound counterpart of PlayVideoNext. It needs no time, because AudioStep goes by the state of
// the buffers.
int WINAPI PlayAudioNext(int slot) {
    PlaySlot* sp = SlotOf(slot);
    if (!sp)
        return 0;
    std::lock_guard<std::mutex> guard(sp->lock);
    if (sp->audioOn && !sp->audioFinished && g_sound->device)
        AudioStep(*sp);
    return 1;
}
