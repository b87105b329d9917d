// The DirectSound Renderer: PCM through the wave output device, and the
// clock of the graph when it is in one. Samples are queued on the device
// in order (up to kHeaders at a time; Receive waits for a free one); a
// paused renderer keeps the device paused with the first samples queued.
// The end of the stream is reported once the device has played the last
// sample.
//
// The clock: while the device plays, the played position of the device
// (so that on the null device it follows the test driver's virtual clock
// too); otherwise the tick count, joined so that time never jumps.

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/directshow/filters/SystemFilters.h"
#include "platform/mm/Wave.h"

namespace kn::dshow {

namespace {

constexpr int kHeaders = 16;

class AudioRenderer;

class AudioClock final : public CBaseReferenceClock {
public:
    AudioClock(AudioRenderer* renderer, LPUNKNOWN outer, HRESULT* phr)
        : CBaseReferenceClock("Audio renderer clock", outer, phr), m_renderer(renderer) {}
    ~AudioClock() override { Unlist(); }
    REFERENCE_TIME GetPrivateTime() override;

private:
    AudioRenderer* m_renderer;
};

// Hands the streaming calls to the renderer, which owns the queue; only the flush calls also need
// the base class, in a fixed order.
class AudioInput final : public CBaseInputPin {
public:
    AudioInput(AudioRenderer* renderer, CCritSec* lock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    // Receive waits when all headers are queued, so upstream is told that it can block.
    STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

private:
    AudioRenderer* m_renderer;
};

class AudioRenderer final : public CBaseFilter, public IAMFilterMiscFlags {
public:
    AudioRenderer(LPUNKNOWN pUnk, HRESULT* phr)
        : CBaseFilter("DirectSound Renderer", pUnk, &m_lock, CLSID_DSoundRender), m_input(this, &m_lock, phr),
          m_clock(this, GetOwner(), phr), m_freeEvent(FALSE, phr), m_stateEvent(FALSE, phr), m_ready(TRUE, phr) {
        m_ready.Set();
        // With m_anchorTime at 0, this makes the clock start near 0 and not at the system's
        // uptime.
        m_anchorTicks = Ticks();
    }
    ~AudioRenderer() override {
        // Closing the device hands back its headers through Callback, which needs the lock and
        // events, so it happens while the members still exist.
        CloseDevice();
        if (m_position)
            m_position->Release();
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        // The clock's outer object is this filter's owner, so its plain QueryInterface would come
        // back here; the non-delegating one ends the search.
        if (IsEqualIID(riid, IID_IReferenceClock))
            return m_clock.NonDelegatingQueryInterface(riid, ppv);
        if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
            return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
        if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
            CAutoLock lock(&m_lock);
            // Made on the first request and kept until the destructor; the lock keeps two callers
            // from making two.
            if (!m_position) {
                HRESULT hr = CreatePosPassThru(GetOwner(), FALSE, &m_input, &m_position);
                if (FAILED(hr))
                    return hr;
            }
            return m_position->QueryInterface(riid, ppv);
        }
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_input : nullptr; }

    HRESULT CheckFormat(const CMediaType* pmt) {
        if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) || !IsEqualGUID(pmt->subtype, MEDIASUBTYPE_PCM))
            return S_FALSE;
        const WAVEFORMATEX* wfx = WaveFormatOf(pmt);
        if (!wfx || wfx->wFormatTag != WAVE_FORMAT_PCM)
            return S_FALSE;
        // The block size must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4. It
        // is therefore at least 1, and Receive can divide by it.
        if (wfx->nChannels < 1 || wfx->nChannels > 8 || (wfx->wBitsPerSample != 8 && wfx->wBitsPerSample != 16) ||
            wfx->nSamplesPerSec < 1000 || wfx->nSamplesPerSec > 384000 ||
            wfx->nBlockAlign != wfx->nChannels * wfx->wBitsPerSample / 8)
            return S_FALSE;
        // The query flag only asks whether the device takes the format; nothing is opened.
        return waveOutOpen(nullptr, WAVE_MAPPER, wfx, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR ? S_OK : S_FALSE;
    }

    // ---- state ----

    STDMETHODIMP Pause() override {
        CAutoLock lock(&m_lock);
        if (m_State == State_Paused)
            return S_OK;
        if (m_State == State_Stopped) {
            // The device is opened and the flags are cleared before the base class pauses, because
            // Receive turns samples away while there is no device or m_stopping is set.
            if (m_input.IsConnected()) {
                HRESULT hr = OpenDevice();
                if (FAILED(hr))
                    return hr;
            }
            m_eos = false;
            m_completed = false;
            m_stopping = false;
        } else {
            // The clock moves to the ticks while the device still plays, so it does not stand
            // still with the paused device.
            Reanchor(false);
            if (m_device)
                waveOutPause(m_device);
        }
        HRESULT hr = CBaseFilter::Pause();
        {
            // The pause is complete once a sample is queued, the stream has ended or nothing is
            // connected. Otherwise GetState reports an intermediate state until Receive or
            // EndOfStream sets m_ready.
            std::lock_guard<std::mutex> g(m_headerLock);
            if (m_queued > 0 || m_eos || !m_input.IsConnected())
                m_ready.Set();
            else
                m_ready.Reset();
        }
        m_stateEvent.Set();
        return FAILED(hr) ? hr : S_OK;
    }

    STDMETHODIMP Run(REFERENCE_TIME tStart) override {
        CAutoLock lock(&m_lock);
        if (m_State == State_Running)
            return S_OK;
        HRESULT hr = CBaseFilter::Run(tStart);
        if (FAILED(hr))
            return hr;
        // The position is taken before the restart, while the device is still paused, so the clock
        // counts from the first sample played after it.
        Reanchor(true);
        if (m_device)
            waveOutRestart(m_device);
        m_ready.Set();
        m_stateEvent.Set();
        return S_OK;
    }

    STDMETHODIMP Stop() override {
        CAutoLock lock(&m_lock);
        // The flag is set before the events, so a Receive or EndOfStream that they wake finds it
        // and returns.
        m_stopping = true;
        m_stateEvent.Set();
        m_freeEvent.Set();
        HRESULT hr = CBaseFilter::Stop();
        // This must come before CloseDevice, whose reset takes the played position back to 0; a
        // clock still following the device would jump back.
        Reanchor(false);
        CloseDevice();
        m_ready.Set();
        return hr;
    }

    // Waits up to dwMSecs for a pause to complete, with State already filled in. m_lock is not
    // taken, so Run or Stop can go ahead during the wait.
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override {
        if (!State)
            return E_POINTER;
        *State = m_State;
        if (m_State == State_Paused && !m_ready.Wait(dwMSecs))
            return VFW_S_STATE_INTERMEDIATE;
        return S_OK;
    }

    // ---- streaming ----

    HRESULT Receive(IMediaSample* sample) {
        // The qualified call reaches the base class's checks; a plain m_input.Receive would lead
        // straight back here.
        HRESULT hr = m_input.CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        // Preroll is accepted but not played, and it does not complete a pause.
        if (m_input.SampleProps()->dwSampleFlags & AM_SAMPLE_PREROLL)
            return S_OK;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        LONG length = sample->GetActualDataLength();
        if (length <= 0)
            return S_OK;
        if (length > sample->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        // Whole blocks only: a ragged end is cut.
        length -= length % m_blockAlign;
        WAVEHDR* header = nullptr;
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_headerLock);
                // Tested again on each turn, because a stop or flush also wakes the wait below.
                if (m_stopping || m_flushing || !m_device)
                    return S_FALSE;
                for (int i = 0; i < kHeaders; ++i)
                    if (!m_busy[i]) {
                        header = &m_headers[i];
                        // Claimed under the lock and before the write, since the device may hand
                        // the header back before waveOutWrite returns.
                        m_busy[i] = true;
                        ++m_queued;
                        break;
                    }
            }
            if (header)
                break;
            // The wait is outside m_headerLock, which Done needs to free a header. In a paused
            // renderer 16 samples fill the queue and the 17th waits here until Run, a flush or
            // Stop.
            HANDLE waits[2] = {m_freeEvent, m_stateEvent};
            StreamingActivity::Wait(2, waits, FALSE, INFINITE);
        }
        size_t index = static_cast<size_t>(header - m_headers);
        // The data is copied so that the sample can go back to its allocator while the device
        // plays. lpData is taken after assign, which may move the buffer, and stays valid because
        // a busy slot is not reused.
        m_buffers[index].assign(data, data + length);
        header->lpData = reinterpret_cast<LPSTR>(m_buffers[index].data());
        header->dwBufferLength = static_cast<DWORD>(length);
        header->dwFlags = 0;
        // Tells Callback which slot to free.
        header->dwUser = index;
        waveOutPrepareHeader(m_device, header, sizeof(WAVEHDR));
        if (waveOutWrite(m_device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            waveOutUnprepareHeader(m_device, header, sizeof(WAVEHDR));
            // No callback comes for a header that was not queued, so the slot is given back here.
            Done(index);
            return S_FALSE;
        }
        {
            std::lock_guard<std::mutex> g(m_headerLock);
            m_written += static_cast<uint64_t>(length) / m_blockAlign;
        }
        m_ready.Set();
        return S_OK;
    }

    // The end is reported once everything queued has played.
    HRESULT EndOfStream() {
        HRESULT hr = m_input.CheckStreaming();
        if (hr != S_OK)
            return hr;
        {
            std::lock_guard<std::mutex> g(m_headerLock);
            m_eos = true;
        }
        // A stream that ends without a sample must also complete a pause.
        m_ready.Set();
        for (;;) {
            {
                std::lock_guard<std::mutex> g(m_headerLock);
                if (m_stopping || m_flushing)
                    return S_OK;
                // In a paused renderer the completion waits for Run, even with an empty queue.
                if (m_queued == 0 && m_State == State_Running)
                    break;
            }
            HANDLE waits[2] = {m_freeEvent, m_stateEvent};
            StreamingActivity::Wait(2, waits, FALSE, INFINITE);
        }
        {
            CAutoLock lock(&m_lock);
            // The device has nothing left: the clock goes on with the ticks.
            Reanchor(false);
            // Sends one EC_COMPLETE per stream; a flush or a new start from the stopped state
            // clears the mark.
            if (m_completed)
                return S_OK;
            m_completed = true;
        }
        // Sent after m_lock is released, so the graph does not handle the event under the filter's
        // lock.
        NotifyEvent(EC_COMPLETE, S_OK, 0);
        return S_OK;
    }

    HRESULT BeginFlush() {
        {
            // The flag and events come before m_lock, so a blocked Receive is released without
            // waiting for a state change to finish.
            std::lock_guard<std::mutex> g(m_headerLock);
            m_flushing = true;
        }
        m_stateEvent.Set();
        m_freeEvent.Set();
        CAutoLock lock(&m_lock);
        // The reset takes the device's position back to 0; the clock goes on.
        Reanchor(false);
        if (m_device) {
            // The reset hands the queued headers back through Done, so m_headerLock must not be
            // held here.
            waveOutReset(m_device);
            // Samples that arrive after the flush must queue up and not play until Run.
            if (m_State != State_Running)
                waveOutPause(m_device);
        }
        return S_OK;
    }

    HRESULT EndFlush() {
        CAutoLock lock(&m_lock);
        std::lock_guard<std::mutex> g(m_headerLock);
        m_flushing = false;
        m_eos = false;
        m_completed = false;
        m_deviceBase = 0;
        m_written = 0;
        // The flush emptied the queue, so a paused renderer is ready again only after a new sample
        // or the end of the stream.
        if (m_State == State_Paused)
            m_ready.Reset();
        return S_OK;
    }

    // ---- the clock ----

    REFERENCE_TIME ClockTime() {
        // Takes only m_clockLock, so reading the time does not wait for a state change that holds
        // m_lock.
        std::lock_guard<std::mutex> g(m_clockLock);
        return Now();
    }

private:
    friend class AudioInput;

    static REFERENCE_TIME Ticks() { return static_cast<REFERENCE_TIME>(GetTickCount64()) * MILLISECONDS; }

    uint64_t PlayedSamples() {
        if (!m_device)
            return 0;
        MMTIME t{};
        t.wType = TIME_SAMPLES;
        // A driver may answer in another unit than the one asked for; such an answer counts as 0.
        if (waveOutGetPosition(m_device, &t, sizeof(t)) != MMSYSERR_NOERROR || t.wType != TIME_SAMPLES)
            return 0;
        return t.u.sample;
    }

    // m_clockLock held.
    REFERENCE_TIME Now() {
        // At 44100 Hz with the anchor at sample 22050 and 66150 played, this adds 44100 *
        // 10,000,000 / 44100 = 10,000,000 units, one second. The signed difference keeps a
        // position behind the anchor from becoming a huge number.
        if (m_followDevice && m_device) {
            uint64_t played = PlayedSamples();
            return m_anchorTime +
                   static_cast<REFERENCE_TIME>((static_cast<int64_t>(played) - static_cast<int64_t>(m_anchorSamples)) *
                                               UNITS / m_rate);
        }
        return m_anchorTime + (Ticks() - m_anchorTicks);
    }

    // The clock goes on from where it is, after the device (or the ticks).
    void Reanchor(bool followDevice) {
        std::lock_guard<std::mutex> g(m_clockLock);
        // Now still reads the old anchors, so it is called before they change. Both time sources
        // then agree at this moment, and the switch causes no jump.
        m_anchorTime = Now();
        m_anchorTicks = Ticks();
        m_anchorSamples = PlayedSamples();
        m_followDevice = followDevice;
    }

    HRESULT OpenDevice() {
        if (m_device)
            return S_OK;
        const WAVEFORMATEX* wfx = WaveFormatOf(&m_input.CurrentMediaType());
        if (!wfx)
            return E_UNEXPECTED;
        m_rate = static_cast<int>(wfx->nSamplesPerSec);
        m_blockAlign = wfx->nBlockAlign;
        HWAVEOUT device = nullptr;
        MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, wfx, reinterpret_cast<DWORD_PTR>(&AudioRenderer::Callback),
                                 reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
        if (r != MMSYSERR_NOERROR)
            return VFW_E_NO_AUDIO_HARDWARE;
        // Paused at once, so samples queued before Run do not play.
        waveOutPause(device);
        {
            // The handle and its anchors change together under the lock, so a clock reader does
            // not mix old and new. A device just opened has played 0 samples.
            std::lock_guard<std::mutex> g(m_clockLock);
            m_anchorTime = Now();
            m_anchorTicks = Ticks();
            m_device = device;
            m_anchorSamples = 0;
            m_followDevice = false;
        }
        return S_OK;
    }

    void CloseDevice() {
        HWAVEOUT device = m_device;
        if (!device)
            return;
        // Headers must be handed back before they can be unprepared, and waveOutClose refuses a
        // device that still has some queued.
        waveOutReset(device);
        for (int i = 0; i < kHeaders; ++i)
            if (m_headers[i].dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(device, &m_headers[i], sizeof(WAVEHDR));
        {
            // The handle is cleared under the clock lock before the device closes, so the clock
            // cannot ask a closed device for its position.
            std::lock_guard<std::mutex> g(m_clockLock);
            m_anchorTime = Now();
            m_anchorTicks = Ticks();
            m_followDevice = false;
            m_device = nullptr;
        }
        waveOutClose(device);
        std::lock_guard<std::mutex> g(m_headerLock);
        for (bool& b : m_busy)
            b = false;
        m_queued = 0;
    }

    void Done(size_t index) {
        {
            std::lock_guard<std::mutex> g(m_headerLock);
            // The busy test keeps m_queued right if a slot is released twice.
            if (index < kHeaders && m_busy[index]) {
                m_busy[index] = false;
                --m_queued;
            }
        }
        m_freeEvent.Set();
    }

    // The device's thread: a header has played (or was handed back).
    static void CALLBACK Callback(HDRVR, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
        // Opening and closing the device also call back, without a header. The rest only takes a
        // lock and sets an event, since wave functions must not be called from here.
        if (message != WOM_DONE)
            return;
        auto* self = reinterpret_cast<AudioRenderer*>(instance);
        auto* header = reinterpret_cast<WAVEHDR*>(param1);
        self->Done(static_cast<size_t>(header->dwUser));
    }

    // Taken before m_headerLock or m_clockLock when both are needed; those two are not held
    // together.
    CCritSec m_lock;
    AudioInput m_input;
    AudioClock m_clock;
    IUnknown* m_position = nullptr;
    // This event and m_stateEvent reset themselves when a wait ends; m_ready stays set until it is
    // reset, so repeated GetState calls see it.
    CAMEvent m_freeEvent;
    CAMEvent m_stateEvent;
    CAMEvent m_ready;

    std::mutex m_headerLock;
    HWAVEOUT m_device = nullptr;
    // Slot i of m_headers, m_buffers and m_busy belongs together.
    WAVEHDR m_headers[kHeaders]{};
    std::vector<BYTE> m_buffers[kHeaders];
    bool m_busy[kHeaders]{};
    // The number of true entries in m_busy; both change together under m_headerLock.
    int m_queued = 0;
    uint64_t m_written = 0;
    uint64_t m_deviceBase = 0;
    int m_blockAlign = 1;
    int m_rate = 44100;
    bool m_stopping = false;
    bool m_flushing = false;
    bool m_eos = false;
    bool m_completed = false;

    std::mutex m_clockLock;
    // Clock time, tick count and device position at the last switch; Now adds what has passed
    // since then.
    REFERENCE_TIME m_anchorTime = 0;
    REFERENCE_TIME m_anchorTicks = 0;
    uint64_t m_anchorSamples = 0;
    // Set by Run; cleared by a pause, a flush, the end of the stream or a stop.
    bool m_followDevice = false;
};

REFERENCE_TIME AudioClock::GetPrivateTime() {
    return m_renderer->ClockTime();
}

AudioInput::AudioInput(AudioRenderer* renderer, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("Audio input", renderer, lock, phr, u"Audio Input pin (rendered)"), m_renderer(renderer) {}

HRESULT AudioInput::CheckMediaType(const CMediaType* pmt) {
    return m_renderer->CheckFormat(pmt);
}

HRESULT AudioInput::Receive(IMediaSample* pSample) {
    return m_renderer->Receive(pSample);
}

HRESULT AudioInput::EndOfStream() {
    return m_renderer->EndOfStream();
}

HRESULT AudioInput::BeginFlush() {
    // The pin starts refusing samples before the renderer empties its queue, so no new ones slip
    // in behind.
    CBaseInputPin::BeginFlush();
    return m_renderer->BeginFlush();
}

HRESULT AudioInput::EndFlush() {
    // The reverse order: the renderer drops its flushing mark before the pin accepts samples, or
    // the first ones would be turned away.
    m_renderer->EndFlush();
    return CBaseInputPin::EndFlush();
}

} // namespace

// Returns null when memory runs out; other construction failures are reported through phr, with
// the object still returned.
CUnknown* CreateAudioRenderer(LPUNKNOWN pUnk, HRESULT* phr) {
    return new (std::nothrow) AudioRenderer(pUnk, phr);
}

} // namespace kn::dshow
