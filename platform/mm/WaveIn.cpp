// Wave input: the samples of an input stream fill the queued headers byte
// after byte, on the device's own clocked thread.

#include <cstring>
#include <deque>

#include "platform/mm/WaveCommon.h"

namespace kn::mm {

namespace {

// A recording device. The public calls only set request flags through Ask; Work, on the device's
// thread and under lock, carries them out, moves sound from the stream into the queued headers
// with Take, and hands finished headers back through First. Frames are counted as they leave the
// stream, whether they reach a header or are dropped, so the position keeps running while no
// header is queued.
class WaveInDevice final : public WaveDevice {
public:
    WaveInDevice() : WaveDevice(MM_WIM_OPEN, MM_WIM_CLOSE) {}

    // Set by waveInOpen before the device is registered.
    std::unique_ptr<InputStream> stream;
    uint64_t keepFrames = 0; // kept for the next header while none is queued

    MMRESULT StartRecording() { return Ask(&startAsked_); }
    MMRESULT Stop() { return Ask(&stopAsked_); }
    // Allowed on a lost device too, so that the caller can still get its headers back.
    MMRESULT Reset() { return Ask(&resetAsked_, true); }

    MMRESULT Position(LPMMTIME time, UINT size) {
        std::lock_guard<std::mutex> guard(lock);
        if (lost_)
            return MMSYSERR_NODRIVER;
        // Frames already read plus those waiting in the stream, counted from the last reset: 1000
        // taken, 200 waiting and a base of 500 give 700.
        uint64_t frames = taken_ + stream->Available(Now()) - resetBase_;
        return FillPosition(time, size, frames, clientFormat, ImposedPositionType(nullaudio::Input));
    }

private:
    void Enqueue(LPWAVEHDR header) override {
        // Take uses this count as the offset at which it writes, so it must start at zero.
        header->dwBytesRecorded = 0;
        queue_.push_back(header);
    }
    bool Idle() const override { return queue_.empty(); }
    void Descriptors(std::vector<pollfd>& fds) override {
        if (stream)
            stream->Descriptors(fds);
    }
    // Nothing is left to do here: Work stops a running stream once Closing() is true, and the
    // stream is freed with the device.
    void CloseStream() override {}
    void Count(WaveCounters* counters) override {
        counters->xruns = stream ? stream->Xruns() : 0;
        counters->lostFrames = lostFrames_;
    }

    // Moves what the stream holds into the headers (under lock).
    void Take(Ticks now) {
        const size_t align = static_cast<size_t>(format.Align());
        // Each round fills the front header as far as it can. The loop ends when the stream has no
        // more frames or no header is left.
        for (;;) {
            uint64_t available = stream->Available(now);
            if (queue_.empty()) {
                // No header to fill: the device keeps half its latency for
                // the next header, and what is older is lost.
                if (available > keepFrames) {
                    // A null buffer discards the frames. With 3000 available and 2400 to keep, 600
                    // go, counted both as taken and as lost.
                    uint64_t n = stream->Read(nullptr, available - keepFrames, now);
                    taken_ += n;
                    lostFrames_ += n;
                }
                return;
            }
            LPWAVEHDR h = queue_.front();
            DWORD room = h->dwBufferLength - h->dwBytesRecorded;
            // Bytes left over from the previous header go out before anything new is read. A
            // header without room skips the read and is returned at once below.
            if (room > 0 && pending_.empty()) {
                // The stream gives whole frames but a header may have any length, so this rounds
                // up: 10 bytes of room with 4-byte frames ask for 3 frames, 12 bytes. The last 2
                // wait in pending_ and open the next header.
                uint64_t want = (room + align - 1) / align;
                uint64_t n = std::min<uint64_t>(want, available);
                if (n == 0)
                    return;
                pending_.resize(static_cast<size_t>(n) * align);
                n = stream->Read(pending_.data(), n, now);
                // The stream may give less than was asked; the unused tail must not pass for
                // sound.
                pending_.resize(static_cast<size_t>(n) * align);
                taken_ += n;
                if (n == 0)
                    return;
            }
            size_t copy = std::min<size_t>(room, pending_.size());
            std::memcpy(h->lpData + h->dwBytesRecorded, pending_.data(), copy);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(copy));
            h->dwBytesRecorded += static_cast<DWORD>(copy);
            if (h->dwBytesRecorded == h->dwBufferLength)
                First();
        }
    }

    // Reports the front header and drops it from the queue, which must not be empty.
    void First() {
        Done(queue_.front(), MM_WIM_DATA);
        queue_.pop_front();
    }

    // The order of the steps matters: the loss of the device comes first because it sets a reset,
    // and Take runs before a stop so that sound recorded up to that moment still reaches the
    // headers.
    Ticks Work(Ticks now) override {
        if (!lost_ && stream->Lost()) {
            lost_ = true;
            // A lost device would never fill its headers, so a reset returns them.
            resetAsked_ = true;
        }
        if (startAsked_) {
            startAsked_ = false;
            if (!lost_) {
                stream->Start(now);
                started_ = true;
            }
        }
        if (!lost_ && started_)
            Take(now);
        // A reset and a close stop the stream as well. Once lost, the stream is no longer called.
        if (stopAsked_ || resetAsked_ || Closing()) {
            stopAsked_ = false;
            if (started_ && !lost_)
                stream->Stop(now);
            started_ = false;
            // Stop returns the header being filled; reset returns all.
            if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0)
                First();
        }
        if (resetAsked_) {
            resetAsked_ = false;
            // These headers come back with no bytes recorded, since only the front one can be
            // partly filled.
            while (!queue_.empty())
                First();
            pending_.clear();
            // Frames still waiting in the stream are counted into the base, so that the position
            // restarts from zero: 5000 taken and 120 waiting give 5120.
            resetBase_ = taken_ + (lost_ ? 0 : stream->Available(now));
        }
        // Without recording there is nothing to wait for by the clock.
        if (!started_ || lost_)
            return kNever;
        if (queue_.empty()) {
            // Until a header comes, look again when the kept part is full.
            return stream->NextWake(keepFrames + 1, now);
        }
        LPWAVEHDR h = queue_.front();
        // Frames still missing from the front header, rounded up, after the bytes in pending_: 10
        // bytes of room less 2 pending leave 8, or 2 frames of 4 bytes. At least one frame is
        // waited for.
        size_t needed = h->dwBufferLength - h->dwBytesRecorded;
        needed = needed > pending_.size() ? needed - pending_.size() : 0;
        uint64_t frames = (needed + format.Align() - 1) / format.Align();
        return stream->NextWake(frames > 0 ? frames : 1, now);
    }

    std::deque<LPWAVEHDR> queue_;
    std::vector<BYTE> pending_; // read from the stream, not yet in a header
    uint64_t taken_ = 0;        // frames read from the stream
    // Value of the frame count at the last reset, which Position subtracts.
    uint64_t resetBase_ = 0;
    uint64_t lostFrames_ = 0;
    // Stays false after a start request on a lost device, so Take is not run on it.
    bool started_ = false;
    bool startAsked_ = false, stopAsked_ = false, resetAsked_ = false;
};

// Null for an unknown handle or one of another kind; the calls below turn that into
// MMSYSERR_INVALHANDLE.
std::shared_ptr<WaveInDevice> Find(HWAVEIN handle) {
    return FindDevice<WaveInDevice>(handle);
}

} // namespace

} // namespace kn::mm

using kn::mm::WaveInDevice;
UINT waveInGetNumDevs() {
    // Only a bad device number counts as no device; MMSYSERR_NODRIVER still gives 1.
    return kn::mm::CheckDevice(0) == MMSYSERR_BADDEVICEID ? 0 : 1;
}

MMRESULT waveInGetDevCaps(UINT_PTR deviceId, LPWAVEINCAPS caps, UINT size) {
    if (!caps || size == 0)
        return MMSYSERR_INVALPARAM;
    MMRESULT r = kn::mm::CheckDevice(deviceId);
    if (r != MMSYSERR_NOERROR)
        return r;
    WAVEINCAPS c{};
    c.wMid = 1;
    c.wPid = 2;
    c.vDriverVersion = 0x0100;
    std::snprintf(c.szPname, sizeof c.szPname, "%s", kn::mm::DeviceName(kn::nullaudio::Input).c_str());
    c.dwFormats = kn::mm::StandardFormats(kn::nullaudio::Input);
    c.wChannels = 2;
    // A caller with a shorter record gets just the beginning of it, and nothing is written past
    // its size.
    std::memcpy(caps, &c, std::min<size_t>(size, sizeof c));
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetErrorText(MMRESULT error, LPSTR text, UINT size) {
    return kn::mm::ErrorText(error, text, size);
}

MMRESULT waveInOpen(LPHWAVEIN device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
    using namespace kn::mm;
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    // Cleared before the checks, so a failed open leaves a null handle. A query leaves the
    // caller's variable alone.
    if (device && !query)
        *device = nullptr;
    if (!format || (!device && !query))
        return MMSYSERR_INVALPARAM;
    MMRESULT r = CheckDevice(deviceId);
    if (r != MMSYSERR_NOERROR)
        return r;
    auto d = std::make_shared<WaveInDevice>();
    d->deviceId = deviceId;
    // Input has no decoder to fall back on, so only formats read here can be recorded.
    if (ReadSampleFormat(*format, d->format) != MMSYSERR_NOERROR)
        return WAVERR_BADFORMAT;
    d->clientFormat = d->format.ToWave();
    // Half the latency in frames: dividing by 2000 turns milliseconds into seconds and halves
    // them. At 48000 Hz and 100 ms this is 2400 frames, or 50 ms.
    d->keepFrames = static_cast<uint64_t>(d->format.rate) * CurrentAudioSettings().latencyMs / 2000;
    if (!query) {
        r = d->callback.Set(callback, instance, flags);
        if (r != MMSYSERR_NOERROR)
            return r;
    }
    // A query passes no place for a stream, and the result alone is the answer; no handle is made.
    r = OpenInputStream(d->format, query, query ? nullptr : &d->stream);
    if (r != MMSYSERR_NOERROR || query)
        return r;
    *device = static_cast<HWAVEIN>(WaveDevice::Register(d));
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN device) {
    return kn::mm::CloseDevice(kn::mm::Find(device), device);
}

MMRESULT waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
    return kn::mm::PrepareHeader(kn::mm::Find(device) != nullptr, header, size);
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
    return kn::mm::UnprepareHeader(kn::mm::Find(device) != nullptr, header, size);
}

MMRESULT waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size) {
    // The shared pointer keeps the device alive for the whole call, even if another thread closes
    // the handle meanwhile.
    auto d = kn::mm::Find(device);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = kn::mm::CheckHeader(header, size);
    return r != MMSYSERR_NOERROR ? r : d->Queue(header);
}

MMRESULT waveInStart(HWAVEIN device) {
    auto d = kn::mm::Find(device);
    return d ? d->StartRecording() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInStop(HWAVEIN device) {
    auto d = kn::mm::Find(device);
    return d ? d->Stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN device) {
    auto d = kn::mm::Find(device);
    return d ? d->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInGetPosition(HWAVEIN device, LPMMTIME time, UINT size) {
    auto d = kn::mm::Find(device);
    return d ? d->Position(time, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInGetID(HWAVEIN device, UINT* deviceId) {
    auto d = kn::mm::Find(device);
    return d ? d->Id(deviceId) : MMSYSERR_INVALHANDLE;
}

MMRESULT kn::GetWaveCounters(HWAVEIN device, WaveCounters* counters) {
    auto d = kn::mm::Find(device);
    return d ? d->Counters(counters) : MMSYSERR_INVALHANDLE;
}
