// The audio capture device filter: one capture pin over wave input device 0
// (the null device's tone or file, or ALSA's capture), named after the
// device, whose PCM is time-stamped on the graph's clock from the moment
// recording started, in buffers of 25 ms that stream control cuts at its
// start and stop. The stream format takes a PCM WAVEFORMATEX.

#include <cstring>
#include <deque>
#include <limits>
#include <mutex>

#include "platform/directshow/capture/CaptureStream.h"
#include "platform/directshow/core/Activity.h"
#include "platform/directshow/graph/DeviceEnum.h"
#include "platform/mm/Wave.h"

namespace kn::dshow {

// {6E2C4D61-7A3B-4E10-9B51-4B494E4F5602}
DEFINE_GUID(CLSID_KinoviaAudioCapture, 0x6E2C4D61, 0x7A3B, 0x4E10, 0x9B, 0x51, 0x4B, 0x49, 0x4E, 0x4F, 0x56,
            0x02);

namespace {

// Recording runs as a loop of sixteen buffers between the wave device and the pin's worker thread.
// The device's callback queues each filled header in m_done and signals m_ready; FillBuffer takes
// the oldest, trims it to stream control's span, copies it into the media sample, hands it back to
// the device and stamps it from a running sample count. Open sets that count and the start time
// before recording begins, at Run rather than at Pause, and Close takes the device down again. The
// provider at the end offers the filter only while wave input 0 has a name.
constexpr int kBuffers = 16;
constexpr DWORD kBufferMs = 25;

// The derived fields follow from the three arguments: 48000 Hz, 2 channels and 16 bits give a
// block of 4 bytes and 192000 bytes a second. cbSize stays 0, as plain PCM has no extra format
// bytes.
WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
    WAVEFORMATEX w{};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = channels;
    w.nSamplesPerSec = rate;
    w.wBitsPerSample = bits;
    w.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    w.nAvgBytesPerSec = rate * w.nBlockAlign;
    return w;
}

class AudioPin final : public CaptureStream {
public:
    AudioPin(HRESULT* phr, CSource* filter) : CaptureStream("Capture", phr, filter, u"Capture") {
        // Auto-reset, so one signal can stand for several queued buffers; FillBuffer therefore
        // looks in m_done before each wait.
        m_ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    }
    ~AudioPin() override {
        // The device goes before the event, because its callback signals m_ready.
        Close();
        CloseHandle(m_ready);
    }

    // A PCM WAVEFORMATEX (its cbSize and 18 bytes).
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override {
        if (!pmt)
            return E_POINTER;
        CAutoLock lock(m_pFilter->pStateLock());
        if (!m_pFilter->IsStopped())
            return VFW_E_NOT_STOPPED;
        if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) ||
            !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) || !pmt->pbFormat || pmt->cbFormat < 18)
            return VFW_E_INVALIDMEDIATYPE;
        WAVEFORMATEX w{};
        std::memcpy(&w, pmt->pbFormat, 18);
        if (w.wFormatTag != WAVE_FORMAT_PCM || w.nChannels < 1 || w.nChannels > 2 ||
            (w.wBitsPerSample != 8 && w.wBitsPerSample != 16) || w.nSamplesPerSec < 8000 ||
            w.nSamplesPerSec > 96000)
            return VFW_E_INVALIDMEDIATYPE;
        // Block size and byte rate are worked out afresh, so a caller's inconsistent values for
        // them never reach the buffer arithmetic, which divides by nBlockAlign.
        WAVEFORMATEX exact = Pcm(w.nSamplesPerSec, w.nChannels, w.wBitsPerSample);
        // WAVE_FORMAT_QUERY asks whether the device takes the format without opening it. A refusal
        // leaves m_format as it was.
        if (waveInOpen(nullptr, 0, &exact, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR)
            return VFW_E_INVALIDMEDIATYPE;
        m_format = exact;
        return S_OK;
    }
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override {
        if (!piCount || !piSize)
            return E_POINTER;
        *piCount = 1;
        *piSize = sizeof(AUDIO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override {
        if (iIndex != 0)
            return S_FALSE;
        if (pSCC) {
            // These ranges match the checks in SetFormat. The media type returned with them is the
            // pin's current format, not a fixed default.
            AUDIO_STREAM_CONFIG_CAPS caps{};
            caps.guid = MEDIATYPE_Audio;
            caps.MinimumChannels = 1;
            caps.MaximumChannels = 2;
            caps.ChannelsGranularity = 1;
            caps.MinimumBitsPerSample = 8;
            caps.MaximumBitsPerSample = 16;
            caps.BitsPerSampleGranularity = 8;
            caps.MinimumSampleFrequency = 8000;
            caps.MaximumSampleFrequency = 96000;
            caps.SampleFrequencyGranularity = 1;
            std::memcpy(pSCC, &caps, sizeof caps);
        }
        return GetFormat(ppmt);
    }

protected:
    HRESULT GetMediaType(CMediaType* mt) override {
        mt->InitMediaType();
        HRESULT hr = CreateAudioMediaType(&m_format, mt, TRUE);
        // CreateAudioMediaType fills in a sample size of its own, so the size of a whole buffer
        // has to be set after it.
        mt->SetSampleSize(BufferBytes());
        return hr;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override {
        // The allocator may grant something else than asked; FillBuffer bounds each copy by the
        // sample's own size.
        ALLOCATOR_PROPERTIES want{kBuffers, static_cast<LONG>(BufferBytes()), 1, 0}, got{};
        return alloc->SetProperties(&want, &got);
    }
    HRESULT Active() override {
        FollowFilter(this, State_Paused);
        return CSourceStream::Active();
    }
    // Recording starts when the graph runs: its first sample is the run's
    // first moment.
    HRESULT Run(REFERENCE_TIME tStart) override {
        FollowFilter(this, State_Running, tStart);
        HRESULT hr = CSourceStream::Run(tStart);
        // A Run that finds the device already open, as after a pause, leaves the recording and its
        // sample count going.
        if (IsConnected() && !m_device)
            Open();
        return hr;
    }
    HRESULT Inactive() override {
        // Stream control hears of the stop before the base class waits for the worker, so that the
        // worker is not left blocked in CheckStreamState.
        NotifyFilterState(State_Stopped);
        Close();
        return CSourceStream::Inactive();
    }
    // Returns one filled sample, or fails once the worker has a request. Buffers that are empty or
    // that stream control discards are used up inside the loop, so nothing goes downstream for
    // them.
    HRESULT FillBuffer(IMediaSample* sample) override {
        for (;;) {
            WAVEHDR* done = nullptr;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (!m_done.empty()) {
                    done = m_done.front();
                    m_done.pop_front();
                }
            }
            if (!done) {
                // The request handle is waited on beside m_ready so that a stop gets the worker
                // out even when the device delivers nothing more.
                HANDLE handles[2] = {GetRequestHandle(), m_ready};
                if (StreamingActivity::Wait(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
                    return VFW_E_WRONG_STATE;
                continue;
            }
            const DWORD bytes = done->dwBytesRecorded;
            // The count moves on by the whole buffer even when it is cut or dropped, so that later
            // time stamps stay true to the recording. 4800 bytes at 4 bytes a block move it by
            // 1200.
            const int64_t begun = m_samples;
            m_samples += bytes / m_format.nBlockAlign;
            int64_t first = begun, last = m_samples;
            CutToControlledSpan(first, last);
            BYTE* p = nullptr;
            sample->GetPointer(&p);
            LONG size =
                std::min<LONG>(sample->GetSize(), static_cast<LONG>((last - first) * m_format.nBlockAlign));
            // The offset skips the samples cut from the front: a buffer that began at 1200 and now
            // starts at 1440 skips 240 samples, or 960 bytes at 4 bytes a block. The copy must
            // come before the header is queued again, since the device then overwrites the data.
            std::memcpy(p, done->lpData + (first - begun) * m_format.nBlockAlign,
                        static_cast<size_t>(std::max<LONG>(size, 0)));
            // The buffer goes back to the device for more.
            if (m_device)
                waveInAddBuffer(m_device, done, sizeof(WAVEHDR));
            if (size <= 0)
                continue;
            sample->SetActualDataLength(size);
            // The times go on before CheckStreamState is asked, so that it judges the trimmed
            // span. Any answer but STREAM_FLOWING drops the sample and the loop takes the next
            // buffer.
            REFERENCE_TIME t0 = SampleTime(first);
            REFERENCE_TIME t1 = SampleTime(last);
            sample->SetTime(&t0, &t1);
            sample->SetSyncPoint(TRUE);
            if (CheckStreamState(sample) == STREAM_FLOWING)
                return S_OK;
        }
    }

private:
    // The stream time at which a sample of the recording begins.
    REFERENCE_TIME SampleTime(int64_t n) const { return m_startStream + n * UNITS / m_format.nSamplesPerSec; }
    // The first sample beginning at or after a stream time.
    int64_t SampleAt(REFERENCE_TIME t) const {
        // The division rounds down, so the estimate can lie just before t and the loop steps past
        // it. At 48000 Hz, 100001 units after the start gives 480, which begins at 100000, so the
        // answer is 481.
        int64_t n = std::max<int64_t>(0, (t - m_startStream) * m_format.nSamplesPerSec / UNITS);
        while (SampleTime(n) < t)
            ++n;
        return n;
    }
    // A buffer across the start or the stop set by stream control keeps
    // only its samples within them, so that a take's sound begins and ends
    // with the take rather than on the buffers' edges.
    void CutToControlledSpan(int64_t& first, int64_t& last) {
        AM_STREAM_INFO info{};
        GetInfo(&info);
        const REFERENCE_TIME run = m_pFilter->StartTime();
        const REFERENCE_TIME start = StreamTime(info.tStart, run), stop = StreamTime(info.tStop, run);
        // Only a start strictly inside the buffer cuts it; a buffer wholly before or after is left
        // for CheckStreamState to judge. With a buffer of samples 0 to 1200 at 48000 Hz starting
        // at stream time 0, a start at 10 ms makes first 480.
        if ((info.dwFlags & AM_STREAM_INFO_START_DEFINED) && info.tStart != MAXLONGLONG &&
            SampleTime(first) < start && start < SampleTime(last))
            first = SampleAt(start);
        // This tests the first sample as already moved by the start, so one buffer can be cut at
        // both ends: a stop at 20 ms in the same buffer makes last 960 and leaves 480 samples.
        if ((info.dwFlags & AM_STREAM_INFO_STOP_DEFINED) && SampleTime(first) < stop && stop < SampleTime(last))
            last = SampleAt(stop);
    }
    // A reference time less the run's start, held at the ends of the range:
    // stream control's "never" and "at once" times lie there and must not wrap.
    static REFERENCE_TIME StreamTime(REFERENCE_TIME t, REFERENCE_TIME run) {
        REFERENCE_TIME r = 0;
        if (__builtin_sub_overflow(t, run, &r))
            return t < 0 ? std::numeric_limits<REFERENCE_TIME>::min() : std::numeric_limits<REFERENCE_TIME>::max();
        return r;
    }

    // Rounded down to whole blocks, so that no sample is split between buffers. 48000 Hz stereo
    // 16-bit gives 4800 bytes; 11025 Hz mono 16-bit gives 551, which becomes 550.
    DWORD BufferBytes() const {
        return m_format.nAvgBytesPerSec * kBufferMs / 1000 / m_format.nBlockAlign * m_format.nBlockAlign;
    }

    // The device calls this for opening and closing too, but only WIM_DATA carries a filled
    // header. The header is queued before the signal; the other way round, the worker could use up
    // the signal, find the queue empty and sleep on.
    static void CALLBACK OnWave(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR param, DWORD_PTR) {
        if (message != WIM_DATA)
            return;
        auto* self = reinterpret_cast<AudioPin*>(instance);
        {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_done.push_back(reinterpret_cast<WAVEHDR*>(param));
        }
        StreamingActivity::Signal(self->m_ready);
    }

    void Open() {
        if (waveInOpen(&m_device, 0, &m_format, reinterpret_cast<DWORD_PTR>(&OnWave),
                       reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
            m_device = nullptr;
            return;
        }
        // The storage gets its full size before the headers point into it, as a later reallocation
        // would leave them dangling.
        m_data.assign(static_cast<size_t>(kBuffers) * BufferBytes(), 0);
        for (int i = 0; i < kBuffers; ++i) {
            m_headers[i] = WAVEHDR{};
            m_headers[i].lpData =
                reinterpret_cast<LPSTR>(m_data.data() + static_cast<size_t>(i) * BufferBytes());
            m_headers[i].dwBufferLength = BufferBytes();
            waveInPrepareHeader(m_device, &m_headers[i], sizeof(WAVEHDR));
            waveInAddBuffer(m_device, &m_headers[i], sizeof(WAVEHDR));
        }
        m_samples = 0;
        // Stream time of the first sample: now on the graph's clock.
        m_startStream = 0;
        IReferenceClock* clock = nullptr;
        m_pFilter->GetSyncSource(&clock);
        if (clock) {
            REFERENCE_TIME now = 0;
            clock->GetTime(&now);
            // Held at zero when the run's start still lies ahead. A clock at 10500000 with a run
            // start of 10000000 gives 500000, or 50 ms into the stream.
            m_startStream = std::max<REFERENCE_TIME>(0, now - m_pFilter->StartTime());
            clock->Release();
        }
        waveInStart(m_device);
    }

    void Close() {
        if (!m_device)
            return;
        HWAVEIN device = m_device;
        m_device = nullptr;
        // The reset hands pending buffers back through OnWave, which takes m_lock, so the lock
        // must not be held here. Those headers land in m_done, which is why the queue is emptied
        // last.
        waveInReset(device);
        for (WAVEHDR& h : m_headers)
            waveInUnprepareHeader(device, &h, sizeof(WAVEHDR));
        waveInClose(device);
        std::lock_guard<std::mutex> guard(m_lock);
        m_done.clear();
    }

    WAVEFORMATEX m_format = Pcm(48000, 2, 16);
    HWAVEIN m_device = nullptr;
    WAVEHDR m_headers[kBuffers]{};
    std::vector<BYTE> m_data;
    HANDLE m_ready = nullptr;
    std::mutex m_lock;
    // Points into m_headers, oldest first. m_lock guards this queue.
    std::deque<WAVEHDR*> m_done;
    int64_t m_samples = 0;
    REFERENCE_TIME m_startStream = 0;
};

class AudioCaptureFilter final : public CSource {
public:
    explicit AudioCaptureFilter(const std::string& name)
        : CSource(name.c_str(), nullptr, CLSID_KinoviaAudioCapture) {}
};

// An empty name means there is no usable input, and the provider then lists no device.
std::string InputName() {
    WAVEINCAPS caps{};
    if (waveInGetNumDevs() == 0 || waveInGetDevCaps(0, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return "";
    return caps.szPname;
}

HRESULT CreateAudioCaptureFilter(IBaseFilter** out) {
    auto* source = new AudioCaptureFilter(InputName());
    HRESULT hr = S_OK;
    // The pin adds itself to the filter in its base constructor and the filter owns it from then
    // on, so the pointer is not kept.
    new AudioPin(&hr, source);
    // A new filter starts with a count of zero; this reference is the one the caller receives.
    source->NonDelegatingAddRef();
    *out = static_cast<IBaseFilter*>(source);
    return hr;
}

// Wave input device 0 in the audio input category, under its own name.
[[maybe_unused]] const DWORD kProvider = RegisterDeviceProvider(CLSID_AudioInputDeviceCategory, [] {
    std::vector<DeviceDescription> list;
    std::string name = InputName();
    if (!name.empty())
        list.push_back({std::u16string(name.begin(), name.end()), CLSID_KinoviaAudioCapture, u"wavein:0",
                        [](IBaseFilter** out) { return CreateAudioCaptureFilter(out); }});
    return list;
});

} // namespace

} // namespace kn::dshow
