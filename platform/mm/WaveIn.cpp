// Wave input: the samples of an input stream fill the queued headers byte
// after byte, on the device's own clocked thread.

#include <cstring>
#include <deque>
#include <mutex>

#include "platform/kernel/Handles.h"
#include "platform/mm/WaveCommon.h"

namespace kn::mm {

namespace {

class WaveInDevice final : public KernelObject {
public:
    HWAVEIN handle = nullptr;
    UINT deviceId = 0;
    WAVEFORMATEX clientFormat{};
    SampleFormat format;
    WaveCallback callback;
    std::unique_ptr<InputStream> stream;
    std::shared_ptr<ClockedThread> thread;
    std::weak_ptr<WaveInDevice> self;

    std::mutex lock;

    void Start() {
        keepFrames_ = static_cast<uint64_t>(format.rate) * CurrentAudioSettings().latencyMs / 2000;
        ClockedThread::Hooks hooks;
        hooks.step = [this](Ticks now) { return Step(now); };
        hooks.descriptors = [this](std::vector<pollfd>& fds) {
            std::lock_guard<std::mutex> guard(lock);
            if (stream)
                stream->Descriptors(fds);
        };
        thread = ClockedThread::Start(std::move(hooks));
        thread->Sync(); // the open is reported before waveInOpen returns
    }

    MMRESULT Add(LPWAVEHDR header) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (lost_)
                return MMSYSERR_NODRIVER;
            DWORD flags = HeaderFlags(header);
            if (!(flags & WHDR_PREPARED))
                return WAVERR_UNPREPARED;
            if (flags & WHDR_INQUEUE)
                return WAVERR_STILLPLAYING;
            header->dwBytesRecorded = 0;
            ChangeHeaderFlags(header, WHDR_INQUEUE, WHDR_DONE);
            queue_.push_back(header);
        }
        thread->Wake();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Command(bool* flag) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (lost_ && flag != &resetAsked_)
                return MMSYSERR_NODRIVER;
            *flag = true;
        }
        if (thread->OnThread())
            Step(thread->Now());
        else
            thread->Sync();
        return MMSYSERR_NOERROR;
    }
    MMRESULT StartRecording() { return Command(&startAsked_); }
    MMRESULT Stop() { return Command(&stopAsked_); }
    MMRESULT Reset() { return Command(&resetAsked_); }

    MMRESULT Position(LPMMTIME time, UINT size) {
        std::lock_guard<std::mutex> guard(lock);
        if (lost_)
            return MMSYSERR_NODRIVER;
        uint64_t frames = taken_ + stream->Available(thread->Now()) - resetBase_;
        return FillPosition(time, size, frames, clientFormat, ImposedPositionType(nullaudio::Input));
    }

    MMRESULT Close() {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!queue_.empty())
                return WAVERR_STILLPLAYING;
            closeAsked_ = true;
        }
        if (thread->OnThread())
            Step(thread->Now());
        else
            thread->Sync();
        thread->Stop();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Counters(WaveCounters* counters) {
        if (!counters)
            return MMSYSERR_INVALPARAM;
        thread->Sync();
        std::lock_guard<std::mutex> guard(lock);
        counters->xruns = stream ? stream->Xruns() : 0;
        counters->lostFrames = lostFrames_;
        return MMSYSERR_NOERROR;
    }

private:
    // Moves what the stream holds into the headers (under lock).
    void Take(Ticks now) {
        const size_t align = static_cast<size_t>(format.Align());
        for (;;) {
            uint64_t available = stream->Available(now);
            if (queue_.empty()) {
                // No header to fill: the device keeps half its latency for
                // the next header, and what is older is lost.
                if (available > keepFrames_) {
                    uint64_t n = stream->Read(nullptr, available - keepFrames_, now);
                    taken_ += n;
                    lostFrames_ += n;
                }
                return;
            }
            LPWAVEHDR h = queue_.front();
            DWORD room = h->dwBufferLength - h->dwBytesRecorded;
            if (room > 0 && pending_.empty()) {
                uint64_t want = (room + align - 1) / align;
                uint64_t n = std::min<uint64_t>(want, available);
                if (n == 0)
                    return;
                pending_.resize(static_cast<size_t>(n) * align);
                n = stream->Read(pending_.data(), n, now);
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
                Done();
        }
    }

    void Done() {
        LPWAVEHDR h = queue_.front();
        queue_.pop_front();
        ChangeHeaderFlags(h, WHDR_DONE, WHDR_INQUEUE);
        notices_.push_back({MM_WIM_DATA, h});
    }

    Ticks Step(Ticks now) {
        std::shared_ptr<WaveInDevice> keep = self.lock(); // a callback may close the device
        Ticks next = kNever;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!openSent_) {
                openSent_ = true;
                notices_.push_back({MM_WIM_OPEN, nullptr});
            }
            if (!lost_ && stream->Lost()) {
                lost_ = true;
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
            if (stopAsked_ || resetAsked_) {
                stopAsked_ = false;
                if (started_ && !lost_)
                    stream->Stop(now);
                started_ = false;
                // Stop returns the header being filled; reset returns all.
                if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0)
                    Done();
            }
            if (resetAsked_) {
                resetAsked_ = false;
                while (!queue_.empty())
                    Done();
                pending_.clear();
                resetBase_ = taken_ + (lost_ ? 0 : stream->Available(now));
            }
            if (started_ && !lost_ && queue_.empty()) {
                // Until a header comes, look again when the kept part is full.
                next = stream->NextWake(keepFrames_ + 1, now);
            } else if (started_ && !lost_) {
                LPWAVEHDR h = queue_.front();
                size_t needed = h->dwBufferLength - h->dwBytesRecorded;
                needed = needed > pending_.size() ? needed - pending_.size() : 0;
                uint64_t frames = (needed + format.Align() - 1) / format.Align();
                next = stream->NextWake(frames > 0 ? frames : 1, now);
            }
            if (closeAsked_ && !closeSent_) {
                closeSent_ = true;
                if (started_ && !lost_)
                    stream->Stop(now);
                started_ = false;
                notices_.push_back({MM_WIM_CLOSE, nullptr});
            }
        }
        Deliver();
        return next;
    }

    void Deliver() {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (delivering_)
                return;
            delivering_ = true;
        }
        for (;;) {
            std::pair<UINT, LPWAVEHDR> notice;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (notices_.empty()) {
                    delivering_ = false;
                    return;
                }
                notice = notices_.front();
                notices_.pop_front();
            }
            callback.Deliver(handle, notice.first, notice.second);
        }
    }

    std::deque<LPWAVEHDR> queue_;
    std::vector<BYTE> pending_; // read from the stream, not yet in a header
    uint64_t taken_ = 0;        // frames read from the stream
    uint64_t resetBase_ = 0;
    uint64_t lostFrames_ = 0;
    uint64_t keepFrames_ = 0;
    bool started_ = false;
    bool startAsked_ = false, stopAsked_ = false, resetAsked_ = false, closeAsked_ = false;
    bool openSent_ = false, closeSent_ = false;
    bool lost_ = false;
    std::deque<std::pair<UINT, LPWAVEHDR>> notices_;
    bool delivering_ = false;
};

std::shared_ptr<WaveInDevice> Find(HWAVEIN handle) {
    if (!handle)
        return nullptr;
    return LookupHandleAs<WaveInDevice>(reinterpret_cast<HANDLE>(handle));
}

} // namespace

} // namespace kn::mm

using kn::mm::WaveInDevice;

UINT waveInGetNumDevs() {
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
    if (device && !query)
        *device = nullptr;
    if (!format || (!device && !query))
        return MMSYSERR_INVALPARAM;
    MMRESULT r = CheckDevice(deviceId);
    if (r != MMSYSERR_NOERROR)
        return r;
    auto d = std::make_shared<WaveInDevice>();
    d->deviceId = deviceId;
    if (ReadSampleFormat(*format, d->format) != MMSYSERR_NOERROR)
        return WAVERR_BADFORMAT;
    d->clientFormat = d->format.ToWave();
    if (!query) {
        r = d->callback.Set(callback, instance, flags);
        if (r != MMSYSERR_NOERROR)
            return r;
    }
    r = OpenInputStream(d->format, query, query ? nullptr : &d->stream);
    if (r != MMSYSERR_NOERROR || query)
        return r;
    d->self = d;
    d->handle = reinterpret_cast<HWAVEIN>(kn::RegisterHandle(d));
    *device = d->handle;
    d->Start();
    return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN device) {
    auto d = kn::mm::Find(device);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = d->Close();
    if (r == MMSYSERR_NOERROR)
        kn::ReleaseHandle(reinterpret_cast<HANDLE>(device));
    return r;
}

MMRESULT waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
    if (!kn::mm::Find(device))
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = kn::mm::CheckHeader(header, size);
    if (r != MMSYSERR_NOERROR)
        return r;
    kn::mm::ChangeHeaderFlags(header, WHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
    if (!kn::mm::Find(device))
        return MMSYSERR_INVALHANDLE;
    if (!header || size != sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (kn::mm::HeaderFlags(header) & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    kn::mm::ChangeHeaderFlags(header, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size) {
    auto d = kn::mm::Find(device);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = kn::mm::CheckHeader(header, size);
    if (r != MMSYSERR_NOERROR)
        return r;
    return d->Add(header);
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
    if (!d)
        return MMSYSERR_INVALHANDLE;
    if (!deviceId)
        return MMSYSERR_INVALPARAM;
    *deviceId = d->deviceId;
    return MMSYSERR_NOERROR;
}

MMRESULT kn::GetWaveCounters(HWAVEIN device, WaveCounters* counters) {
    auto d = kn::mm::Find(device);
    return d ? d->Counters(counters) : MMSYSERR_INVALHANDLE;
}
