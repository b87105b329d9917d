// Wave output: a queue of headers played in order through an output stream
// of the backend, by the device's own clocked thread.

#include <cstring>
#include <deque>
#include <mutex>

#include "platform/kernel/Handles.h"
#include "platform/mm/SoundConvert.h"
#include "platform/mm/WaveCommon.h"

namespace kn::mm {

namespace {

class WaveOutDevice final : public KernelObject {
public:
    // Set by waveOutOpen before the thread starts.
    HWAVEOUT handle = nullptr;
    UINT deviceId = 0;
    WAVEFORMATEX clientFormat{};
    SampleFormat format;
    std::unique_ptr<acm::Conversion> decoder;
    WaveCallback callback;
    std::unique_ptr<OutputStream> stream;
    std::shared_ptr<ClockedThread> thread;
    std::weak_ptr<WaveOutDevice> self;

    std::mutex lock;

    void Start() {
        ClockedThread::Hooks hooks;
        hooks.step = [this](Ticks now) { return Step(now); };
        hooks.descriptors = [this](std::vector<pollfd>& fds) {
            std::lock_guard<std::mutex> guard(lock);
            if (stream)
                stream->Descriptors(fds);
        };
        thread = ClockedThread::Start(std::move(hooks));
        thread->Sync(); // the open is reported before waveOutOpen returns
    }

    MMRESULT Write(LPWAVEHDR header) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (lost_)
                return MMSYSERR_NODRIVER;
            DWORD flags = HeaderFlags(header);
            if (!(flags & WHDR_PREPARED))
                return WAVERR_UNPREPARED;
            if (flags & WHDR_INQUEUE)
                return WAVERR_STILLPLAYING;
            ChangeHeaderFlags(header, WHDR_INQUEUE, WHDR_DONE);
            Entry e;
            e.header = header;
            queue_.push_back(std::move(e));
        }
        thread->Wake();
        return MMSYSERR_NOERROR;
    }

    // Pause, restart and reset take effect on the device thread before the
    // call returns.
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
    MMRESULT Pause() { return Command(&pauseAsked_); }
    MMRESULT Restart() { return Command(&restartAsked_); }
    MMRESULT Reset() { return Command(&resetAsked_); }

    MMRESULT Position(LPMMTIME time, UINT size) {
        std::lock_guard<std::mutex> guard(lock);
        if (lost_)
            return MMSYSERR_NODRIVER;
        uint64_t played = stream->Played(thread->Now()) - resetBase_;
        return FillPosition(time, size, played, clientFormat, ImposedPositionType(nullaudio::Output));
    }

    MMRESULT Close() {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!queue_.empty())
                return WAVERR_STILLPLAYING;
            closeAsked_ = true;
        }
        // Inside a callback the close is reported after the notices that
        // are still waiting.
        if (thread->OnThread())
            Step(thread->Now());
        else
            thread->Sync();
        thread->Stop();
        std::lock_guard<std::mutex> guard(lock);
        if (stream)
            stream->Close();
        return MMSYSERR_NOERROR;
    }

    MMRESULT Counters(WaveCounters* counters) {
        if (!counters)
            return MMSYSERR_INVALPARAM;
        thread->Sync();
        std::lock_guard<std::mutex> guard(lock);
        counters->xruns = stream ? stream->Xruns() : 0;
        counters->lostFrames = 0;
        return MMSYSERR_NOERROR;
    }

private:
    struct Entry {
        LPWAVEHDR header = nullptr;
        bool placed = false; // its place in the stream is known
        uint64_t start = 0;  // stream frame of its first sample
        uint64_t frames = 0;
        uint64_t fed = 0;
        std::vector<BYTE> decoded;
    };

    // Gives the stream what it takes, from the first header not yet wholly
    // given.
    void Feed(Ticks now) {
        const size_t align = static_cast<size_t>(format.Align());
        while (fedEntries_ < queue_.size()) {
            Entry& e = queue_[fedEntries_];
            if (!e.placed) {
                e.placed = true;
                e.start = fedFrames_;
                const BYTE* data = reinterpret_cast<const BYTE*>(e.header->lpData);
                if (decoder) {
                    DWORD whole =
                        e.header->dwBufferLength / clientFormat.nBlockAlign * clientFormat.nBlockAlign;
                    e.decoded = ConvertAll(*decoder, data, whole, false);
                    e.frames = e.decoded.size() / align;
                } else {
                    e.frames = e.header->dwBufferLength / align;
                }
            }
            if (e.fed < e.frames) {
                const BYTE* data =
                    decoder ? e.decoded.data() : reinterpret_cast<const BYTE*>(e.header->lpData);
                uint64_t n = stream->Write(data + e.fed * align, e.frames - e.fed, now);
                e.fed += n;
                fedFrames_ += n;
                if (e.fed < e.frames)
                    return;
            }
            ++fedEntries_;
        }
    }

    Ticks Step(Ticks now) {
        std::shared_ptr<WaveOutDevice> keep = self.lock(); // a callback may close the device
        Ticks next = kNever;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!openSent_) {
                openSent_ = true;
                notices_.push_back({MM_WOM_OPEN, nullptr});
            }
            if (!lost_ && stream && stream->Lost()) {
                lost_ = true;
                resetAsked_ = true;
            }
            if (pauseAsked_) {
                pauseAsked_ = false;
                if (!lost_ && !stream->Pause(now))
                    Rewind(stream->Played(now));
            }
            if (restartAsked_) {
                restartAsked_ = false;
                stream->Resume(now);
            }
            if (resetAsked_) {
                resetAsked_ = false;
                if (!lost_)
                    stream->Drop(now);
                while (!queue_.empty())
                    Done();
                fedFrames_ = stream->Played(now);
                resetBase_ = fedFrames_;
                if (decoder)
                    decoder->Start();
            }
            if (!lost_ && !closeSent_) {
                Feed(now);
                uint64_t played = stream->Played(now);
                while (fedEntries_ > 0 && queue_.front().start + queue_.front().frames <= played)
                    Done();
                if (!queue_.empty()) {
                    const Entry& e = queue_.front();
                    next = stream->NextWake(e.placed ? e.start + e.frames : fedFrames_ + 1, now);
                }
            }
            if (closeAsked_ && !closeSent_) {
                closeSent_ = true;
                notices_.push_back({MM_WOM_CLOSE, nullptr});
            }
        }
        Deliver();
        return next;
    }

    // Under lock: the stream has forgotten what it held past `played`; the
    // headers are given to it again from there.
    void Rewind(uint64_t played) {
        fedFrames_ = played;
        fedEntries_ = 0;
        for (Entry& e : queue_) {
            if (!e.placed)
                break;
            if (e.start + e.frames <= played) {
                ++fedEntries_;
                continue;
            }
            e.fed = played > e.start ? played - e.start : 0;
        }
    }

    // The first header is done (under lock).
    void Done() {
        LPWAVEHDR h = queue_.front().header;
        queue_.pop_front();
        if (fedEntries_ > 0)
            --fedEntries_;
        ChangeHeaderFlags(h, WHDR_DONE, WHDR_INQUEUE);
        notices_.push_back({MM_WOM_DONE, h});
    }

    // Reports the notices in order; a callback that causes more (a reset
    // inside a done callback) adds them behind the ones still waiting.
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

    std::deque<Entry> queue_;
    size_t fedEntries_ = 0;  // entries wholly given to the stream
    uint64_t fedFrames_ = 0; // frames given to the stream
    uint64_t resetBase_ = 0; // stream frames played at the last reset
    bool pauseAsked_ = false, restartAsked_ = false, resetAsked_ = false, closeAsked_ = false;
    bool openSent_ = false, closeSent_ = false;
    bool lost_ = false;
    std::deque<std::pair<UINT, LPWAVEHDR>> notices_;
    bool delivering_ = false;
};

std::shared_ptr<WaveOutDevice> Find(HWAVEOUT handle) {
    if (!handle)
        return nullptr;
    return LookupHandleAs<WaveOutDevice>(reinterpret_cast<HANDLE>(handle));
}

} // namespace

} // namespace kn::mm

using kn::mm::WaveOutDevice;

UINT waveOutGetNumDevs() {
    return kn::mm::CheckDevice(0) == MMSYSERR_BADDEVICEID ? 0 : 1;
}

MMRESULT waveOutGetDevCaps(UINT_PTR deviceId, LPWAVEOUTCAPS caps, UINT size) {
    if (!caps || size == 0)
        return MMSYSERR_INVALPARAM;
    MMRESULT r = kn::mm::CheckDevice(deviceId);
    if (r != MMSYSERR_NOERROR)
        return r;
    WAVEOUTCAPS c{};
    c.wMid = 1;
    c.wPid = 1;
    c.vDriverVersion = 0x0100;
    std::snprintf(c.szPname, sizeof c.szPname, "%s", kn::mm::DeviceName(kn::nullaudio::Output).c_str());
    c.dwFormats = kn::mm::StandardFormats(kn::nullaudio::Output);
    c.wChannels = 2;
    c.dwSupport = WAVECAPS_SAMPLEACCURATE;
    std::memcpy(caps, &c, std::min<size_t>(size, sizeof c));
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorText(MMRESULT error, LPSTR text, UINT size) {
    return kn::mm::ErrorText(error, text, size);
}

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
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
    auto d = std::make_shared<WaveOutDevice>();
    d->deviceId = deviceId;
    d->clientFormat = *format;
    if (ReadSampleFormat(*format, d->format) == MMSYSERR_NOERROR) {
        d->clientFormat = d->format.ToWave();
    } else {
        // The mapper decodes what the Audio Compression Manager can.
        bool mapper = deviceId == WAVE_MAPPER || (flags & WAVE_MAPPED);
        if (!mapper || (flags & WAVE_FORMAT_DIRECT) || format->nBlockAlign == 0)
            return WAVERR_BADFORMAT;
        d->decoder = MakeMapperDecoder(*format, &d->format);
        if (!d->decoder)
            return WAVERR_BADFORMAT;
    }
    if (!query) {
        r = d->callback.Set(callback, instance, flags);
        if (r != MMSYSERR_NOERROR)
            return r;
    }
    r = OpenOutputStream(d->format, query, query ? nullptr : &d->stream);
    if (r != MMSYSERR_NOERROR || query)
        return r;
    d->self = d;
    HANDLE h = kn::RegisterHandle(d);
    d->handle = reinterpret_cast<HWAVEOUT>(h);
    *device = d->handle;
    d->Start();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
    auto d = kn::mm::Find(device);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = d->Close();
    if (r == MMSYSERR_NOERROR)
        kn::ReleaseHandle(reinterpret_cast<HANDLE>(device));
    return r;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    if (!kn::mm::Find(device))
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = kn::mm::CheckHeader(header, size);
    if (r != MMSYSERR_NOERROR)
        return r;
    kn::mm::ChangeHeaderFlags(header, WHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    if (!kn::mm::Find(device))
        return MMSYSERR_INVALHANDLE;
    if (!header || size != sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    if (kn::mm::HeaderFlags(header) & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    kn::mm::ChangeHeaderFlags(header, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT size) {
    auto d = kn::mm::Find(device);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    MMRESULT r = kn::mm::CheckHeader(header, size);
    if (r != MMSYSERR_NOERROR)
        return r;
    return d->Write(header);
}

MMRESULT waveOutPause(HWAVEOUT device) {
    auto d = kn::mm::Find(device);
    return d ? d->Pause() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutRestart(HWAVEOUT device) {
    auto d = kn::mm::Find(device);
    return d ? d->Restart() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutReset(HWAVEOUT device) {
    auto d = kn::mm::Find(device);
    return d ? d->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, LPMMTIME time, UINT size) {
    auto d = kn::mm::Find(device);
    return d ? d->Position(time, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutGetID(HWAVEOUT device, UINT* deviceId) {
    auto d = kn::mm::Find(device);
    if (!d)
        return MMSYSERR_INVALHANDLE;
    if (!deviceId)
        return MMSYSERR_INVALPARAM;
    *deviceId = d->deviceId;
    return MMSYSERR_NOERROR;
}

MMRESULT kn::GetWaveCounters(HWAVEOUT device, WaveCounters* counters) {
    auto d = kn::mm::Find(device);
    return d ? d->Counters(counters) : MMSYSERR_INVALHANDLE;
}
