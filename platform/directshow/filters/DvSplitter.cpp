// The DV Splitter: interleaved DV frames in, the picture ("DVVidOut0", DV
// video, each sample one frame) and the 16-bit stereo sound ("AudOut00",
// PCM taken out of the frames' audio blocks) out; the pins come in that
// order after the input. A stream without 16-bit sound has no sound pin.
//
// The frames come from a pin that delivers them (an AVI file's
// interleaved stream, a camcorder), or, for a raw DV file, are pulled by
// the splitter itself from the File Source, timed one frame after another.

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/directshow/filters/DvFrame.h"
#include "platform/directshow/filters/SystemFilters.h"

namespace kn::dshow {

namespace {

// These are durations in 100-nanosecond units; dv::kFrame625 and dv::kFrame525, used further down,
// are byte counts. A 625-line frame lasts 400000 units. A 525-line one is 10000000 * 1001 / 30000,
// which whole-number division cuts to 333666.
constexpr REFERENCE_TIME kFrame625 = UNITS / 25;
constexpr REFERENCE_TIME kFrame525 = UNITS * 1001 / 30000;

class DvSplitter;

class DvInput final : public CBaseInputPin {
public:
    DvInput(DvSplitter* filter, HRESULT* phr);
    ~DvInput() override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    IAsyncReader* Reader() { return m_reader; }
    // A reader alone isn't enough, because a pin that delivers interleaved frames may offer
    // IAsyncReader too. Pause starts the pulling thread when this is true; otherwise frames come
    // in through Receive.
    bool Pulling() const { return m_reader && IsEqualGUID(m_mt.majortype, MEDIATYPE_Stream); }

private:
    DvSplitter* m_splitter;
    // An owned reference, taken in CheckConnect before the media type is settled, and released by
    // BreakConnect, the next CheckConnect or the destructor.
    IAsyncReader* m_reader = nullptr;
};

class DvOutput final : public CBaseOutputPin {
public:
    DvOutput(DvSplitter* filter, HRESULT* phr, LPCWSTR name, const CMediaType& type, LONG bufferSize);
    ~DvOutput() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == m_type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        *pmt = m_type;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override {
        return SizeAllocator(pAlloc, props, 4, m_bufferSize);
    }

    HRESULT Send(const BYTE* data, LONG size, const REFERENCE_TIME* start, const REFERENCE_TIME* stop, bool sync,
                 bool discontinuity, bool preroll);

private:
    CMediaType m_type;
    LONG m_bufferSize;
    IUnknown* m_position = nullptr; // seeking passed upstream, made when asked for
};

class DvSplitter final : public CBaseFilter {
public:
    explicit DvSplitter(LPUNKNOWN pUnk)
        : CBaseFilter("DV Splitter", pUnk, &m_lock, CLSID_DVSplitter), m_input(this, &m_inputResult) {}
    ~DvSplitter() override { StopPulling(); }

    int GetPinCount() override {
        CAutoLock lock(&m_lock);
        return 1 + (m_video ? 1 : 0) + (m_audio ? 1 : 0);
    }
    CBasePin* GetPin(int n) override {
        CAutoLock lock(&m_lock);
        if (n == 0)
            return &m_input;
        if (n == 1 && m_video)
            return m_video.get();
        if (n == 2 && m_audio)
            return m_audio.get();
        return nullptr;
    }

    STDMETHODIMP Pause() override {
        CAutoLock lock(&m_lock);
        FILTER_STATE old = m_State;
        HRESULT hr = CBaseFilter::Pause();
        // The base call comes first because it activates the pins and commits their allocators,
        // which the thread needs for its first buffer. Testing for State_Stopped keeps a change
        // from running to paused from starting the thread again.
        if (SUCCEEDED(hr) && old == State_Stopped && m_input.Pulling())
            hr = StartPulling();
        return hr;
    }
    STDMETHODIMP Stop() override {
        CAutoLock lock(&m_lock);
        // Stopping the base first decommits the output allocators, which wakes a thread waiting
        // for a buffer; waiting for the thread before that could hang. Pull and Frame don't take
        // m_lock themselves, so it can be held meanwhile.
        HRESULT hr = CBaseFilter::Stop();
        StopPulling();
        return hr;
    }

    // The outputs for a stream: PAL or NTSC, and the sound its first
    // frame (or its format's source pack) describes.
    HRESULT MakeOutputs(bool pal, DWORD audioSource) {
        CAutoLock lock(&m_lock);
        RemoveOutputs();
        m_pal = pal;
        HRESULT hr = S_OK;
        CMediaType video;
        video.SetType(&MEDIATYPE_Video);
        video.SetSubtype(&MEDIASUBTYPE_dvsd);
        video.SetFormatType(&FORMAT_VideoInfo);
        video.SetTemporalCompression(FALSE);
        DWORD frameBytes = static_cast<DWORD>(dv::FrameBytes(pal));
        video.SetSampleSize(frameBytes);
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(video.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!vih)
            return E_OUTOFMEMORY;
        *vih = VIDEOINFOHEADER{};
        LONG height = pal ? 576 : 480;
        vih->rcSource = {0, 0, 720, height};
        vih->rcTarget = vih->rcSource;
        vih->AvgTimePerFrame = pal ? kFrame625 : kFrame525;
        vih->dwBitRate = static_cast<DWORD>(frameBytes * 8LL * UNITS / vih->AvgTimePerFrame);
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = 720;
        vih->bmiHeader.biHeight = height;
        vih->bmiHeader.biPlanes = 1;
        vih->bmiHeader.biBitCount = 24;
        vih->bmiHeader.biCompression = mmioFOURCC('d', 'v', 's', 'd');
        vih->bmiHeader.biSizeImage = frameBytes;
        m_video = std::make_unique<DvOutput>(this, &hr, u"DVVidOut0", video, static_cast<LONG>(frameBytes));
        dv::AudioFormat sound = dv::ParseAudioSource(audioSource);
        if (sound.rate && sound.sixteenBit) {
            WAVEFORMATEX wfx{};
            wfx.wFormatTag = WAVE_FORMAT_PCM;
            wfx.nChannels = 2;
            wfx.nSamplesPerSec = static_cast<DWORD>(sound.rate);
            wfx.wBitsPerSample = 16;
            wfx.nBlockAlign = 4;
            wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * 4;
            CMediaType audio;
            CreateAudioMediaType(&wfx, &audio, TRUE);
            // Room for 54 * 36 = 1944 stereo pairs, 7776 bytes. A 625-line frame at 48000 Hz
            // averages 48000 / 25 = 1920 pairs, or 7680 bytes, so one with slightly more still
            // fits.
            m_audio = std::make_unique<DvOutput>(this, &hr, u"AudOut00", audio, 54 * 36 * 4);
        }
        IncrementPinVersion();
        return hr;
    }

    void RemoveOutputs() {
        CAutoLock lock(&m_lock);
        for (DvOutput* pin : {m_video.get(), m_audio.get()})
            if (pin && pin->GetConnected()) {
                // The peer is disconnected first, because the pin's own Disconnect clears the
                // pointer that GetConnected returns.
                pin->GetConnected()->Disconnect();
                pin->Disconnect();
            }
        m_video.reset();
        m_audio.reset();
        IncrementPinVersion();
    }

    // One frame: its picture to one output, its sound to the other.
    HRESULT Frame(const BYTE* frame, LONG size, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                  bool discontinuity, bool preroll) {
        bool pal = true;
        // A frame of the other system wouldn't match the connected type. S_OK lets the sender
        // carry on with the next frame.
        if (!dv::FrameSystem(frame, static_cast<size_t>(size), &pal) || pal != m_pal)
            return S_OK; // not a frame of this stream: left out
        HRESULT hr = S_OK;
        if (m_video && m_video->IsConnected())
            hr = m_video->Send(frame, static_cast<LONG>(dv::FrameBytes(pal)), start, stop, true, discontinuity,
                               preroll);
        // Sound is sent even when the picture's delivery failed. pcm holds single 16-bit values,
        // so 1920 stereo pairs are 3840 values and 7680 bytes.
        if (m_audio && m_audio->IsConnected()) {
            std::vector<int16_t> pcm = dv::ExtractAudio(frame, static_cast<size_t>(size));
            HRESULT a = m_audio->Send(reinterpret_cast<const BYTE*>(pcm.data()),
                                      static_cast<LONG>(pcm.size() * sizeof(int16_t)), start, stop, true,
                                      discontinuity, preroll);
            // The picture's result takes precedence; the sound's counts when the picture went
            // through or has no connection. A result other than S_OK from either output thus
            // reaches the caller, and Pull ends on it for both.
            if (hr == S_OK)
                hr = a;
        }
        return hr;
    }

    template <class F> void EachOutput(F f) {
        for (DvOutput* pin : {m_video.get(), m_audio.get()})
            if (pin && pin->IsConnected())
                f(pin);
    }

    // Keeps the end of the stream behind a frame still being delivered. Receive and EndOfStream
    // hold it; the flush methods leave it alone, since they have to get through while Receive is
    // blocked downstream.
    CCritSec m_receive;

private:
    class Puller final : public CAMThread {
    public:
        explicit Puller(DvSplitter* s) : m_s(s) {}
        DWORD ThreadProc() override {
            // StartPulling is waiting in CallWorker for this reply. Replying before Pull lets it
            // return at once; after Pull it would hold up Pause, and m_lock with it, until the
            // file ended.
            GetRequest();
            Reply(S_OK);
            m_s->Pull();
            return 0;
        }

    private:
        DvSplitter* m_s;
    };

    HRESULT StartPulling() {
        // Cleared before the thread exists, since an earlier Stop left it true and Pull would end
        // without reading a frame.
        m_stopPulling = false;
        if (!m_puller.Create())
            return E_OUTOFMEMORY;
        return static_cast<HRESULT>(m_puller.CallWorker(1));
    }
    void StopPulling() {
        // The flag ends the loop between frames, and Close waits for the thread to finish. Without
        // a thread Close returns at once.
        m_stopPulling = true;
        m_puller.Close();
    }

    // A raw DV file, frame by frame.
    void Pull() {
        IAsyncReader* reader = m_input.Reader();
        size_t frameBytes = dv::FrameBytes(m_pal);
        REFERENCE_TIME duration = m_pal ? kFrame625 : kFrame525;
        std::vector<BYTE> frame(frameBytes);
        EachOutput([](DvOutput* pin) { pin->DeliverNewSegment(0, MAX_TIME, 1.0); });
        for (int64_t n = 0; !m_stopPulling; ++n) {
            // Frame 25 of a 625-line file starts at byte 25 * 144000 = 3600000 and at time 25 *
            // 400000 = 10000000, one second. A frame that is left out still uses up its place in
            // time.
            LONGLONG at = n * static_cast<LONGLONG>(frameBytes);
            if (reader->SyncRead(at, static_cast<LONG>(frameBytes), frame.data()) != S_OK)
                break; // the end, or a frame cut short
            REFERENCE_TIME t0 = n * duration, t1 = (n + 1) * duration;
            // The first frame is marked as a discontinuity. A refusal downstream leaves through
            // return and not break, so that no end of stream follows; a failed or short read does
            // lead to one.
            if (Frame(frame.data(), static_cast<LONG>(frameBytes), &t0, &t1, n == 0, false) != S_OK)
                return;
        }
        if (!m_stopPulling)
            EachOutput([](DvOutput* pin) { pin->DeliverEndOfStream(); });
    }

    CCritSec m_lock;
    HRESULT m_inputResult = S_OK;
    DvInput m_input;
    std::unique_ptr<DvOutput> m_video, m_audio;
    bool m_pal = true;
    std::atomic<bool> m_stopPulling{false};
    Puller m_puller{this};
};

DvInput::DvInput(DvSplitter* filter, HRESULT* phr)
    : CBaseInputPin("DV Splitter input", filter, filter->pStateLock(), phr, u"Input"), m_splitter(filter) {}

DvInput::~DvInput() {
    if (m_reader)
        m_reader->Release();
}

HRESULT DvInput::CheckMediaType(const CMediaType* mt) {
    // CompleteConnect reads the format block as a DVINFO, so the size test here has to stay in
    // step with that cast.
    if (IsEqualGUID(mt->majortype, MEDIATYPE_Interleaved))
        return IsEqualGUID(mt->subtype, MEDIASUBTYPE_dvsd) && IsEqualGUID(mt->formattype, FORMAT_DvInfo) &&
                       mt->cbFormat >= sizeof(DVINFO)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    // A raw DV file, read through the upstream pin.
    if (IsEqualGUID(mt->majortype, MEDIATYPE_Stream))
        return IsEqualGUID(mt->subtype, MEDIASUBTYPE_dvsd) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DvInput::CheckConnect(IPin* pPin) {
    HRESULT hr = CBaseInputPin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    if (m_reader)
        m_reader->Release();
    m_reader = nullptr;
    // A pin without the interface leaves m_reader null. That is no error yet: interleaved frames
    // don't need it, and CompleteConnect refuses a null reader once the type is a byte stream.
    pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_reader));
    return S_OK;
}

HRESULT DvInput::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    if (IsEqualGUID(m_mt.majortype, MEDIATYPE_Stream)) {
        if (!m_reader)
            return VFW_E_NO_TRANSPORT;
        // The buffer fits the larger system, but the first read asks for a 525-line frame, 120000
        // bytes. A file holding one such frame would return S_FALSE for 144000 bytes and be
        // refused.
        std::vector<BYTE> first(dv::kFrame625);
        LONG got = static_cast<LONG>(dv::kFrame525);
        bool pal = true;
        if (m_reader->SyncRead(0, got, first.data()) != S_OK || !dv::FrameSystem(first.data(), first.size(), &pal))
            return VFW_E_INVALID_FILE_FORMAT;
        // A 625-line frame is read again in full, so that ReadPacks also gets its last 24000
        // bytes.
        if (pal && m_reader->SyncRead(0, static_cast<LONG>(dv::kFrame625), first.data()) != S_OK)
            return VFW_E_INVALID_FILE_FORMAT;
        return m_splitter->MakeOutputs(pal, dv::ReadPacks(first.data(), first.size()).audioSource);
    }
    const auto* info = reinterpret_cast<const DVINFO*>(m_mt.Format());
    // 625/50 unless the packs say 525/60.
    DWORD video = info->dwDVVAuxSrc, audio = info->dwDVAAuxSrc;
    // All bits set means no pack, and 0x00200000 marks 625/50. The video pack decides if present,
    // then the audio pack, then the default: video 0xFFFFFFFF with audio 0x00000000 gives 525/60,
    // and 0xFFFFFFFF in both gives 625/50.
    bool pal = video != 0xFFFFFFFF ? (video & 0x00200000) != 0 : audio == 0xFFFFFFFF || (audio & 0x00200000) != 0;
    return m_splitter->MakeOutputs(pal, audio);
}

HRESULT DvInput::BreakConnect() {
    m_splitter->RemoveOutputs();
    if (m_reader)
        m_reader->Release();
    m_reader = nullptr;
    return CBaseInputPin::BreakConnect();
}

HRESULT DvInput::Receive(IMediaSample* pSample) {
    CAutoLock lock(&m_splitter->m_receive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(SampleBytes(pSample, &data, &length)))
        return VFW_E_BUFFER_OVERFLOW;
    bool timed = (m_SampleProps.dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
    bool stopValid = (m_SampleProps.dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
    return m_splitter->Frame(data, length, timed ? &m_SampleProps.tStart : nullptr,
                             timed && stopValid ? &m_SampleProps.tStop : nullptr,
                             (m_SampleProps.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0,
                             (m_SampleProps.dwSampleFlags & AM_SAMPLE_PREROLL) != 0);
}

HRESULT DvInput::EndOfStream() {
    CAutoLock lock(&m_splitter->m_receive);
    m_splitter->EachOutput([](DvOutput* pin) { pin->DeliverEndOfStream(); });
    return S_OK;
}

HRESULT DvInput::BeginFlush() {
    // The input refuses new samples before the outputs flush, and their flush then frees a Receive
    // blocked downstream. Taking m_receive here would deadlock with that Receive.
    HRESULT hr = CBaseInputPin::BeginFlush();
    m_splitter->EachOutput([](DvOutput* pin) { pin->DeliverBeginFlush(); });
    return hr;
}

HRESULT DvInput::EndFlush() {
    // The reverse order of BeginFlush: the outputs take data again before the input lets samples
    // in.
    m_splitter->EachOutput([](DvOutput* pin) { pin->DeliverEndFlush(); });
    return CBaseInputPin::EndFlush();
}

HRESULT DvInput::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    CBasePin::NewSegment(tStart, tStop, dRate);
    m_splitter->EachOutput([&](DvOutput* pin) { pin->DeliverNewSegment(tStart, tStop, dRate); });
    return S_OK;
}

DvOutput::DvOutput(DvSplitter* filter, HRESULT* phr, LPCWSTR name, const CMediaType& type, LONG bufferSize)
    : CBaseOutputPin("DV Splitter output", filter, filter->pStateLock(), phr, name), m_type(type),
      m_bufferSize(bufferSize) {}

DvOutput::~DvOutput() {
    if (m_position)
        m_position->Release();
}

// Seeking goes to the filter upstream (the AVI Splitter).
HRESULT DvOutput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
        // Made on the first request and kept, so later ones get the same object. It is aggregated
        // on the pin, and m_position is its inner IUnknown, so holding it makes no reference
        // cycle.
        if (!m_position) {
            IPin* input = m_pFilter->GetPin(0);
            HRESULT hr = CreatePosPassThru(GetOwner(), FALSE, input, &m_position);
            if (FAILED(hr))
                return hr;
        }
        return m_position->QueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT DvOutput::Send(const BYTE* data, LONG size, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                       bool sync, bool discontinuity, bool preroll) {
    IMediaSample* out = nullptr;
    // Waits for a free buffer and fails once the allocator is decommitted, which is how Stop gets
    // a blocked thread out.
    HRESULT hr = GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* dst = nullptr;
    out->GetPointer(&dst);
    // Tested before the copy, since the agreed buffers set the limit; the sample has to go back to
    // the allocator on this path too.
    if (size > out->GetSize()) {
        out->Release();
        return VFW_E_BUFFER_OVERFLOW;
    }
    if (size > 0)
        std::memcpy(dst, data, static_cast<size_t>(size));
    out->SetActualDataLength(size);
    // A start without a stop gives a sample with both times equal, 400000 and 400000 for example.
    // Without a start, null pointers mark the sample as untimed.
    REFERENCE_TIME t0 = start ? *start : 0, t1 = stop ? *stop : t0;
    out->SetTime(start ? &t0 : nullptr, start ? &t1 : nullptr);
    out->SetSyncPoint(sync);
    out->SetDiscontinuity(discontinuity);
    out->SetPreroll(preroll);
    hr = Deliver(out);
    out->Release();
    return hr;
}

} // namespace

CUnknown* CreateDvSplitter(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) DvSplitter(pUnk);
}

} // namespace kn::dshow
