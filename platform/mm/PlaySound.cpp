// The wave player, and the beep it gives MessageBeep.

#include "platform/mm/PlaySound.h"

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/mm/AudioBackend.h"
#include "platform/mm/Wave.h"
#include "platform/mm/WaveFileReader.h"
#include "platform/user/Beep.h"

namespace kn::mm {

namespace {

// Plays one sound at a time, feeding a wave output device from a file or a block of memory. Start
// opens the device and queues the first buffers; after that Callback refills each buffer that
// comes back, until the source runs out or Stop is called, and the last one to return closes the
// device. A Playback's lock_ guards its source, count and flags, while the Player's own lock
// guards which Playback is current.
constexpr int kBuffers = 4;
constexpr size_t kBufferBytes = 65536;

// One sound being played: its source, its device and four buffers that the
// device's callback refills until the source runs out.
class Playback {
public:
    static std::shared_ptr<Playback> FromFile(const std::string& path) {
        auto p = std::shared_ptr<Playback>(new Playback);
        p->file_ = std::make_unique<WaveFileReader>();
        if (!p->file_->Open(path))
            return nullptr;
        p->format_ = p->file_->FormatBytes();
        return p;
    }

    static std::shared_ptr<Playback> FromMemory(const WAVEFORMATEX& format, std::vector<BYTE> data) {
        auto p = std::shared_ptr<Playback>(new Playback);
        p->format_.assign(reinterpret_cast<const BYTE*>(&format),
                          reinterpret_cast<const BYTE*>(&format) + sizeof format);
        p->memory_ = std::move(data);
        return p;
    }

    bool Start(const std::shared_ptr<Playback>& self) {
        const WAVEFORMATEX& f = Format();
        if (waveOutOpen(&device_, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(&Callback),
                        reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
            return false;
        // The playback owns itself from here, so it outlives a caller who lets go of an SND_ASYNC
        // sound; Callback gives the reference up on MM_WOM_CLOSE.
        keep_ = self; // until the device has closed
        size_t block = f.nBlockAlign ? f.nBlockAlign : 1;
        // Buffers hold whole blocks: a block of 6 bytes gives 65536 / 6 * 6 = 65532, and a block
        // larger than kBufferBytes still gets room for one.
        size_t bytes = std::max(block, kBufferBytes / block * block);
        // Held during the first filling, so that an early MM_WOM_DONE has to wait; otherwise it
        // could read the source out of turn, or see inFlight_ at 0 and finish too soon.
        std::lock_guard<std::mutex> guard(lock_);
        for (int i = 0; i < kBuffers; ++i) {
            buffers_[i].resize(bytes);
            headers_[i] = WAVEHDR{};
            headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
            headers_[i].dwBufferLength = static_cast<DWORD>(bytes);
            waveOutPrepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
        }
        for (int i = 0; i < kBuffers; ++i)
            if (!Queue(&headers_[i]))
                break;
        // With nothing queued no MM_WOM_DONE would come, so the device is closed here. Start still
        // gives true, and Wait then returns at once.
        if (inFlight_ == 0)
            Finish();
        return true;
    }

    // Stops the sound and waits until the device has closed.
    void Stop() {
        HWAVEOUT device = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (finished_)
                return;
            stopping_ = true;
            device = device_;
        }
        // Called without lock_, since the buffers handed back by the reset reach Callback, which
        // takes it. stopping_ is already set, so Callback does not refill them.
        waveOutReset(device);
        Wait();
    }

    void Wait() {
        std::unique_lock<std::mutex> lock(lock_);
        done_.wait(lock, [&] { return finished_; });
    }

    bool Playing() {
        std::lock_guard<std::mutex> guard(lock_);
        return !finished_;
    }

private:
    Playback() = default;

    const WAVEFORMATEX& Format() const { return *reinterpret_cast<const WAVEFORMATEX*>(format_.data()); }

    size_t Read(BYTE* buffer, size_t count) {
        if (file_)
            return file_->Read(buffer, count);
        size_t n = std::min(count, memory_.size() - memoryRead_);
        std::memcpy(buffer, memory_.data() + memoryRead_, n);
        memoryRead_ += n;
        return n;
    }

    // Under lock: fills a header from the source and gives it to the device.
    bool Queue(LPWAVEHDR h) {
        // The limit is the full buffer size and not dwBufferLength, which a short read may have
        // lowered.
        size_t n = stopping_ ? 0 : Read(reinterpret_cast<BYTE*>(h->lpData), buffers_[0].size());
        if (n == 0)
            return false;
        h->dwBufferLength = static_cast<DWORD>(n);
        if (waveOutWrite(device_, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
            return false;
        ++inFlight_;
        return true;
    }

    // Under lock: the last buffer has come back.
    void Finish() {
        for (int i = 0; i < kBuffers; ++i)
            waveOutUnprepareHeader(device_, &headers_[i], sizeof(WAVEHDR));
        waveOutClose(device_);
        finished_ = true;
        done_.notify_all();
    }

    static void CALLBACK Callback(HDRVR, UINT message, DWORD_PTR instance, DWORD_PTR param, DWORD_PTR) {
        auto* self = reinterpret_cast<Playback*>(instance);
        if (message == MM_WOM_DONE) {
            std::lock_guard<std::mutex> guard(self->lock_);
            // The returned buffer leaves the count before Queue can add it again. With 100000
            // bytes in memory and 65536-byte buffers, Start queues 65536 and 34464 bytes; the
            // first return makes the count 1 and finds no data, the second makes it 0 and
            // finishes.
            --self->inFlight_;
            if (!self->Queue(reinterpret_cast<LPWAVEHDR>(param)) && self->inFlight_ == 0)
                self->Finish();
        } else if (message == MM_WOM_CLOSE) {
            // The last thing the device reports: the sound may go now.
            std::shared_ptr<Playback> last = std::move(self->keep_);
        }
    }

    std::vector<BYTE> format_;
    std::unique_ptr<WaveFileReader> file_;
    std::vector<BYTE> memory_;
    size_t memoryRead_ = 0;
    HWAVEOUT device_ = nullptr;
    WAVEHDR headers_[kBuffers]{};
    std::vector<BYTE> buffers_[kBuffers];
    std::mutex lock_;
    std::condition_variable done_;
    int inFlight_ = 0;
    bool stopping_ = false;
    bool finished_ = false;
    std::shared_ptr<Playback> keep_;
};

struct Player {
    std::mutex lock;
    std::shared_ptr<Playback> current;
};

Player& ThePlayer() {
    static Player* player = new Player; // lives until the process ends
    return *player;
}

void StopCurrent() {
    std::shared_ptr<Playback> old;
    {
        std::lock_guard<std::mutex> guard(ThePlayer().lock);
        old = std::move(ThePlayer().current);
    }
    // Stopped outside the player's lock, because Stop waits for the device and would hold up other
    // callers.
    if (old)
        old->Stop();
}

BOOL Play(std::shared_ptr<Playback> sound, DWORD flags) {
    // A source that could not be opened is refused before StopCurrent, so the sound playing goes
    // on.
    if (!sound)
        return FALSE;
    if (flags & SND_NOSTOP) {
        std::lock_guard<std::mutex> guard(ThePlayer().lock);
        // current keeps a sound that has ended until another replaces it, so Playing must be asked
        // too.
        if (ThePlayer().current && ThePlayer().current->Playing())
            return FALSE;
    }
    StopCurrent();
    if (!sound->Start(sound))
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(ThePlayer().lock);
        ThePlayer().current = sound;
    }
    if (!(flags & SND_ASYNC))
        sound->Wait();
    return TRUE;
}

// MessageBeep's sound: a short tone, its pitch by the beep's type.
void Beep(UINT type) {
    double pitch = 800;
    switch (type & 0xF0) {
    case 0x10:
        pitch = 440;
        break; // MB_ICONHAND
    case 0x20:
        pitch = 660;
        break; // MB_ICONQUESTION
    case 0x30:
        pitch = 550;
        break; // MB_ICONEXCLAMATION
    case 0x40:
        pitch = 880;
        break; // MB_ICONASTERISK
    }
    SampleFormat f;
    f.channels = 1;
    f.rate = 22050;
    f.bits = 16;
    const int frames = 22050 * 120 / 1000, fade = 22050 * 5 / 1000;
    std::vector<BYTE> data(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        // The lowest of the three gives a ramp up, full level and a ramp down. With 2646 frames
        // and a fade of 110, the gain is 0 at frame 0, 0.5 at frame 55, 1 from frame 110 and 0
        // again at frame 2645, so the tone does not click.
        double gain = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
        auto s =
            static_cast<int16_t>(std::lround(0.3 * 32767 * gain * std::sin(2 * M_PI * pitch * i / 22050)));
        std::memcpy(&data[static_cast<size_t>(i) * 2], &s, 2);
    }
    Play(Playback::FromMemory(f.ToWave(), std::move(data)), SND_ASYNC);
}

[[maybe_unused]] const bool g_beepInstalled = (SetBeepSound(&Beep), true);

} // namespace

} // namespace kn::mm

BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
    using namespace kn::mm;
    if (!sound || (flags & SND_PURGE)) {
        StopCurrent();
        return TRUE;
    }
    // SND_ALIAS_ID contains the SND_ALIAS bit, so it is refused here as well. The sound playing is
    // left alone.
    if ((flags & SND_MEMORY) || (flags & SND_RESOURCE) == SND_RESOURCE || (flags & SND_LOOP) ||
        ((flags & SND_ALIAS) && !(flags & SND_FILENAME)))
        return FALSE;
    return Play(Playback::FromFile(sound), flags);
}

BOOL sndPlaySoundA(LPCSTR sound, UINT flags) {
    // The name counts as a path even when the caller sets SND_ALIAS; a null name still stops the
    // sound.
    return PlaySoundA(sound, nullptr, (flags & ~static_cast<UINT>(SND_ALIAS)) | SND_FILENAME);
}
