// Playing a file into a window: frames drawn with DrawDib on the clock of
// the sound (waveOut) or, without sound, of the tick count; the notify
// window hears when a play reaches its end.
//
// Positions are frames for files with video and sample frames for sound
// files.

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/gdi/DrawDib.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/Wave.h"
#include "platform/suite/z32video/Format.h"
#include "platform/user/User.h"

namespace z32video {
namespace {

// Plays by working out from a clock which position is due, not by counting frames, so a slow
// machine skips pictures instead of falling behind. Play requests and changes made during play go
// through Restart, which notes a start position and picks the clock; Tick then asks Now for the
// position, draws it, refills the sound and handles the end of the range. Ticks arrive as window
// messages, so the thread that began the player has to run a message loop. The player keeps the
// caller's file info without owning it, so the info has to outlive the player.
constexpr UINT_PTR kTimer = 1;
constexpr UINT kTick = 10; // milliseconds between looks at the clock
// Four blocks of 250 ms keep about one second of sound queued, enough to bridge late ticks.
constexpr int kBlocks = 4; // sound blocks queued at a time
constexpr int kBlockMs = 250;

class Player {
public:
    Player(LPVIOFILEINFO info, HWND video, HWND notify) : info_(info), video_(video), notify_(notify) {}
    ~Player() {
        // Sound goes first because the device still uses the blocks, and the timer window goes
        // before the object that its procedure points to.
        StopSound();
        if (timerWindow_)
            DestroyWindow(timerWindow_);
        if (reader_)
            zVideoReadVideoEnd(info_, reader_);
        if (drawdib_)
            DrawDibClose(drawdib_);
    }

    bool Begin() {
        hasVideo_ = info_->wHasVideo && info_->dwFrames > 0;
        hasAudio_ = info_->wHasAudio && info_->dwAudioFrames > 0;
        if (!hasVideo_ && !hasAudio_)
            return Fail(4030, 1201);
        videoOn_ = hasVideo_;
        audioOn_ = hasAudio_;
        // The highest valid position: 100 frames give 99. Positions are clamped to it before they
        // are drawn.
        last_ = hasVideo_ ? static_cast<int64_t>(info_->dwFrames) - 1
                          : static_cast<int64_t>(info_->dwAudioFrames) - 1;
        rangeEnd_ = last_;
        if (hasVideo_) {
            int flags = 1;
            // If this or a later step fails, zVideoPlayBegin drops the player and the destructor
            // closes whatever was opened.
            if (zVideoReadVideoBegin(info_, &flags, &reader_, 0) <= 0)
                return false;
            drawdib_ = DrawDibOpen();
        }
        timerWindow_ = CreateWindowExA(0, "Static", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        if (!timerWindow_)
            return Fail(1001, 1202);
        // The pointer is stored before the procedure is replaced, so TimerProc finds its player
        // from the first message on.
        SetWindowLongPtrA(timerWindow_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(timerWindow_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Player::TimerProc)));
        return true;
    }

    int Action(int action, INT_PTR a, INT_PTR b, INT_PTR c) {
        switch (action) {
        case ZVPLAY_RANGE:
            return Play(a, b, c);
        case ZVPLAY_STOP:
            Halt();
            return 1;
        case ZVPLAY_PAUSE:
            if (playing_) {
                // Has to be read before Halt, after which Now only returns the stored position.
                position_ = Now();
                Halt();
            }
            return 1;
        case ZVPLAY_SHOW:
            Halt();
            position_ = std::clamp<int64_t>(a, 0, last_);
            Draw(position_, true);
            return 1;
        case ZVPLAY_POSITION:
            if (!a)
                return Fail(3200, 1203);
            *reinterpret_cast<int*>(a) = static_cast<int>(playing_ ? Now() : position_);
            return 1;
        case ZVPLAY_REPAINT:
            Draw(playing_ ? Now() : position_, true);
            return 1;
        case ZVPLAY_TRACKS:
            // A track can be switched on only if the file has it. Turning the sound on or off
            // changes the clock, so a running play is restarted from where it is.
            videoOn_ = hasVideo_ && a != 0;
            audioOn_ = hasAudio_ && b != 0;
            if (playing_)
                return Restart();
            return 1;
        case ZVPLAY_SPEED:
            if (a <= 0 || a > 16000)
                return Fail(3200, 1204);
            speed_ = static_cast<int>(a);
            return playing_ ? Restart() : 1;
        case ZVPLAY_DIRECTION:
            backwards_ = a == 1;
            return playing_ ? Restart() : 1;
        case ZVPLAY_STEP: {
            Halt();
            // Steps are signed by the second argument: 1 goes forward, other values go back.
            // Stepping past either end stays on the first or last position.
            const int64_t step = b == 1 ? a : -a;
            position_ = std::clamp<int64_t>(position_ + step, 0, last_);
            Draw(position_, true);
            return 1;
        }
        case ZVPLAY_LOOP:
            loop_ = a != 0;
            return 1;
        }
        return Fail(3200, 1205);
    }

private:
    static LRESULT CALLBACK TimerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        Player* p = reinterpret_cast<Player*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message == WM_TIMER && wParam == kTimer && p) {
            p->Tick();
            return 0;
        }
        // Other messages go on to the window's earlier procedure, or to the default one while no
        // player is attached.
        return p ? CallWindowProcA(p->previous_, hwnd, message, wParam, lParam)
                 : DefWindowProcA(hwnd, message, wParam, lParam);
    }

    // Units per second of the positions.
    double UnitsPerSecond() const {
        // The rate is in frames per 1000 seconds, so 25000 gives 25 units per second. Sound files
        // count sample frames instead.
        return hasVideo_ ? info_->dwRate / 1000.0 : static_cast<double>(info_->dwSamplesPerSec);
    }

    int Play(INT_PTR from, INT_PTR to, INT_PTR first) {
        // Stopping first makes Restart use the position set below and not the running clock.
        Halt();
        // The ends may come in either order. With 100 frames, from 90, to 10 and first 200 give
        // the range 10 to 90 and start at 90.
        rangeStart_ = std::clamp<int64_t>(std::min(from, to), 0, last_);
        rangeEnd_ = std::clamp<int64_t>(std::max(from, to), 0, last_);
        position_ = std::clamp<int64_t>(first, rangeStart_, rangeEnd_);
        return Restart();
    }

    // Starts from the present position with the present settings.
    int Restart() {
        // Taken before Halt, which closes the wave device that Now may be reading.
        const int64_t at = playing_ ? Now() : position_;
        Halt();
        position_ = at;
        startPosition_ = at;
        startTick_ = GetTickCount();
        soundClock_ = false;
        // The sound device is used only forward and at normal speed; other plays are silent and
        // run on the tick count. They do so as well if the sound cannot be started.
        if (audioOn_ && !backwards_ && speed_ == 1000)
            soundClock_ = StartSound(at);
        playing_ = true;
        SetTimer(timerWindow_, kTimer, kTick, nullptr);
        Draw(at, true);
        return 1;
    }

    void Halt() {
        // A second call does nothing, so callers need not check whether a play is running.
        if (!playing_)
            return;
        KillTimer(timerWindow_, kTimer);
        StopSound();
        playing_ = false;
    }

    // The position the clock says now.
    int64_t Now() {
        if (!playing_)
            return position_;
        double seconds;
        if (soundClock_) {
            MMTIME t{};
            t.wType = TIME_SAMPLES;
            waveOutGetPosition(wave_, &t, sizeof t);
            // The device counts samples from the moment it was opened, so this is time since
            // startPosition_ and not a place in the file.
            seconds = static_cast<double>(t.u.sample) / info_->dwSamplesPerSec;
        } else {
            // The unsigned subtraction stays right when the tick count wraps round. At speed 2000,
            // 500 ms count as one second, or 25 frames of a 25000-rate file.
            seconds = (GetTickCount() - startTick_) / 1000.0 * speed_ / 1000.0;
        }
        const int64_t moved = static_cast<int64_t>(seconds * UnitsPerSecond());
        return backwards_ ? startPosition_ - moved : startPosition_ + moved;
    }

    void Tick() {
        if (soundClock_ && SoundPlayedOut()) {
            // The sound ends before the range does: the timer's clock takes
            // over where it stopped, so that the pictures go on to the end.
            const int64_t at = Now();
            StopSound();
            startPosition_ = at;
            startTick_ = GetTickCount();
        }
        const int64_t now = Now();
        if ((!backwards_ && now > rangeEnd_) || (backwards_ && now < rangeStart_)) {
            if (loop_) {
                // Restart must begin at the range's edge and not at Now, so playing_ is cleared by
                // hand first. Halt would then return early, which is why the timer and the sound
                // are stopped here.
                position_ = backwards_ ? rangeEnd_ : rangeStart_;
                playing_ = false;
                KillTimer(timerWindow_, kTimer);
                StopSound();
                Restart();
                return;
            }
            position_ = backwards_ ? rangeStart_ : rangeEnd_;
            // The clock can step over the last frame, from 98 to 100 when the range ends at 99.
            // This draws the end frame unless it is already shown.
            Draw(position_, false);
            Halt();
            // Posted and not sent, so the host handles it after Tick has returned and may end the
            // player from there.
            if (notify_ && IsWindow(notify_))
                PostMessageA(notify_, WM_COMMAND, MAKEWPARAM(0, ZVPLAY_ENDNOTICE), 0);
            return;
        }
        position_ = now;
        Draw(now, false);
        if (soundClock_)
            FeedSound();
    }

    // Draws the frame of a position into the video window.
    void Draw(int64_t position, bool always) {
        if (!hasVideo_ || !videoOn_ || !video_ || !IsWindow(video_))
            return;
        const int frame = static_cast<int>(std::clamp<int64_t>(position, 0, last_));
        // Several ticks fall on one frame: at 25 frames a second a frame lasts 40 ms, or about
        // four ticks. Only forced draws decode it again.
        if (frame == shown_ && !always)
            return;
        LPBITMAPINFOHEADER dib = nullptr;
        if (zVideoReadVideo(info_, frame, &dib, nullptr, reader_) <= 0 || !dib)
            return;
        shown_ = frame;
        RECT r{};
        GetClientRect(video_, &r);
        HDC dc = GetDC(video_);
        // The pixels lie behind the colour table, whose size is needed to find them. An 8-bit
        // picture with biClrUsed 0 has 256 entries, or 1024 bytes.
        const int colours = dib->biBitCount <= 8
                                ? static_cast<int>(dib->biClrUsed ? dib->biClrUsed : 1u << dib->biBitCount)
                                : 0;
        DrawDibDraw(drawdib_, dc, 0, 0, r.right, r.bottom, dib,
                    reinterpret_cast<BYTE*>(dib) + dib->biSize + 4 * colours, 0, 0, dib->biWidth,
                    std::abs(dib->biHeight), 0);
        ReleaseDC(video_, dc);
    }

    // ---- sound ----
    int64_t SampleOf(int64_t position) const {
        // At rate 25000 and 44100 samples a second, frame 50 starts at sample 88200. The max keeps
        // a zero rate from dividing by zero.
        return hasVideo_ ? position * info_->dwSamplesPerSec * 1000 / std::max<DWORD>(info_->dwRate, 1)
                         : position;
    }

    bool StartSound(int64_t position) {
        WAVEFORMATEX w{};
        w.wFormatTag = WAVE_FORMAT_PCM;
        w.nChannels = info_->wChannels;
        w.nSamplesPerSec = info_->dwSamplesPerSec;
        w.wBitsPerSample = info_->wBitsPerSample;
        w.nBlockAlign = static_cast<WORD>(w.nChannels * w.wBitsPerSample / 8);
        w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
        // A block size of zero means there is no usable sound format; no reader is opened then.
        if (w.nBlockAlign == 0 || zVideoReadAudioBegin(info_, &audioReader_) <= 0)
            return false;
        if (waveOutOpen(&wave_, WAVE_MAPPER, &w, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            zVideoReadAudioEnd(info_, audioReader_);
            audioReader_ = nullptr;
            wave_ = nullptr;
            return false;
        }
        blockAlign_ = w.nBlockAlign;
        nextSample_ = SampleOf(position);
        // With video, the end lies at the start of the frame after the range, so the last picture
        // keeps its sound. It never goes past the samples in the file.
        endSample_ = std::min<int64_t>(SampleOf(rangeEnd_ + (hasVideo_ ? 1 : 0)), info_->dwAudioFrames);
        // The device holds pointers to these headers and bytes, so the vector must not be resized
        // until StopSound has closed the device.
        blocks_.assign(kBlocks, Block{});
        for (Block& b : blocks_)
            Queue(b);
        return true;
    }

    struct Block {
        WAVEHDR header{};
        std::vector<BYTE> bytes;
        bool queued = false;
    };

    void Queue(Block& b) {
        // At the end of the range a block simply stays unqueued, which SoundPlayedOut counts as
        // finished.
        if (nextSample_ >= endSample_)
            return;
        // A full block at 44100 samples a second is 11025 frames; the last one is cut to what is
        // left.
        const int count = static_cast<int>(std::min<int64_t>(
            endSample_ - nextSample_, static_cast<int64_t>(info_->dwSamplesPerSec) * kBlockMs / 1000));
        void* data = nullptr;
        if (zVideoReadAudio(info_, static_cast<int>(nextSample_), count, &data, audioReader_) <= 0 || !data)
            return;
        // Copied because the device plays the bytes later, while the reader goes on to fetch the
        // next piece.
        b.bytes.assign(static_cast<BYTE*>(data),
                       static_cast<BYTE*>(data) + static_cast<size_t>(count) * blockAlign_);
        b.header = WAVEHDR{};
        b.header.lpData = reinterpret_cast<LPSTR>(b.bytes.data());
        b.header.dwBufferLength = static_cast<DWORD>(b.bytes.size());
        if (waveOutPrepareHeader(wave_, &b.header, sizeof b.header) != MMSYSERR_NOERROR ||
            waveOutWrite(wave_, &b.header, sizeof b.header) != MMSYSERR_NOERROR)
            return;
        b.queued = true;
        // Advanced only after the device has accepted the block, so a failed attempt does not skip
        // any sound.
        nextSample_ += count;
    }

    void FeedSound() {
        for (Block& b : blocks_) {
            // The device sets the done flag when it has finished with a block. Until then its
            // header and bytes must stay as they are.
            if (b.queued && (b.header.dwFlags & WHDR_DONE)) {
                waveOutUnprepareHeader(wave_, &b.header, sizeof b.header);
                b.queued = false;
            }
            if (!b.queued)
                Queue(b);
        }
    }

    // Every sample up to the range's end has been played.
    bool SoundPlayedOut() const {
        if (nextSample_ < endSample_)
            return false;
        for (const Block& b : blocks_)
            if (b.queued && !(b.header.dwFlags & WHDR_DONE))
                return false;
        return true;
    }

    void StopSound() {
        if (wave_) {
            // The reset makes the device give back every queued block. Without it, unpreparing the
            // headers and closing the device would fail while sound is still playing.
            waveOutReset(wave_);
            for (Block& b : blocks_)
                if (b.queued)
                    waveOutUnprepareHeader(wave_, &b.header, sizeof b.header);
            waveOutClose(wave_);
            wave_ = nullptr;
        }
        // Only now may the buffers go, as the device no longer refers to them.
        blocks_.clear();
        if (audioReader_)
            zVideoReadAudioEnd(info_, audioReader_);
        audioReader_ = nullptr;
        soundClock_ = false;
    }

    LPVIOFILEINFO info_;
    HWND video_, notify_;
    HWND timerWindow_ = nullptr;
    WNDPROC previous_ = nullptr;
    void* reader_ = nullptr;
    void* audioReader_ = nullptr;
    HDRAWDIB drawdib_ = nullptr;
    HWAVEOUT wave_ = nullptr;
    std::vector<Block> blocks_;
    int blockAlign_ = 1;
    int64_t nextSample_ = 0, endSample_ = 0;
    bool hasVideo_ = false, hasAudio_ = false, videoOn_ = false, audioOn_ = false;
    bool playing_ = false, loop_ = false, backwards_ = false, soundClock_ = false;
    int speed_ = 1000;
    int64_t last_ = 0, rangeStart_ = 0, rangeEnd_ = 0, position_ = 0, startPosition_ = 0;
    DWORD startTick_ = 0;
    // The frame last drawn; -1 matches no frame, so the first draw is not skipped.
    int shown_ = -1;
};

std::set<Player*>& Players() {
    static std::set<Player*> players;
    return players;
}

Player* Find(void* handle) {
    Player* p = static_cast<Player*>(handle);
    // Compares the address without following it, so a handle that is not in the set is refused
    // before any of its memory is read.
    return Players().count(p) ? p : nullptr;
}

} // namespace
} // namespace z32video

using namespace z32video;

int zVideoPlayBegin(LPVIOFILEINFO info, HWND video, HWND notify, void** player) {
    if (!player)
        return Fail(3200, 1211);
    *player = nullptr;
    if (!FormatOf(info))
        return Fail(3200, 1212);
    // Owned here until Begin succeeds. Only then does the player enter the set, which makes its
    // handle valid for the other calls.
    auto p = std::make_unique<Player>(info, video, notify);
    if (!p->Begin())
        return 0;
    *player = p.get();
    Players().insert(p.release());
    return 1;
}

int zVideoPlayAction(LPVIOFILEINFO, int nAction, INT_PTR a, INT_PTR b, INT_PTR c, void* player) {
    Player* p = Find(player);
    return p ? p->Action(nAction, a, b, c) : Fail(3200, 1213);
}

int zVideoPlayEnd(LPVIOFILEINFO, void* player) {
    Player* p = Find(player);
    if (!p)
        return 0;
    // Taken out of the set before it is deleted, so the set holds only live players. The file info
    // is left to its owner.
    Players().erase(p);
    delete p;
    return 1;
}
