// The AVI Mux: streams in, an AVI file out. Its output ("AVI Out")
// connects to a pin that offers IStream (the File Writer's input) and
// writes the file through it with the multimedia layer's AVI writer: an
// AVI 1.0 file with its "idx1" index that goes on in OpenDML parts past
// 1 GiB. The inputs ("Input 01", "Input 02", ...; one is always free)
// take video with a VIDEOINFOHEADER (any compression), audio with a
// WAVEFORMATEX, and interleaved DV (a type-1 "iavs" stream).
//
// Chunks are written as samples arrive, one video frame or DV frame a
// chunk, key frames flagged from sync points. The file is completed when
// every input has ended its stream (the output then ends its own) or when
// the graph stops. With a master stream, every video stream's rate is set
// at the end so that it lasts as long as the master does.

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/directshow/core/CaptureInterfaces.h"
#include "platform/directshow/filters/SystemFilters.h"
#include "platform/mm/AviFile.h"

namespace kn::dshow {

namespace {

class AviMux;

// One stream coming in. The pin checks the type and tracks the end of its stream, and hands the
// samples to AviMux::Write. The three public members below belong to the mux, which sets them up
// in Start and lets the stream go in Finish.
class MuxInput final : public CBaseInputPin {
public:
    MuxInput(AviMux* mux, HRESULT* phr, const std::u16string& name);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;

    // While the file is written.
    PAVISTREAM m_stream = nullptr;
    // Set by EndOfStream and cleared by Start alone, so going from running to paused and back does
    // not reopen a stream that has ended.
    bool m_ended = false;
    // Cleared by Start and raised by Write. ApplyMaster takes it as the stream's length, so a
    // chunk that failed to be written must not be counted.
    LONGLONG m_units = 0; // frames, or audio blocks, written

private:
    // A plain back pointer: the mux owns its pins and so outlives them.
    AviMux* m_mux;
};

// The pin carries no samples. It exists to get hold of the peer's IStream while connecting and to
// lend it to AviMux::Start.
class MuxOutput final : public CBasePin {
public:
    MuxOutput(AviMux* mux, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    // Flushes reach a filter through its input pins, so a flush call on this output is refused.
    STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
    STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

    // Lent without an added reference, and null while nothing is connected, which Start reports as
    // VFW_E_NOT_CONNECTED.
    IStream* Stream() { return m_stream; }

private:
    IStream* m_stream = nullptr; // the peer's, held while connected
};

// Two locks are at work. m_lock guards the pin list and the settings; m_write guards the open
// file, its streams and their unit counts, so that samples from different upstream threads go in
// one at a time. Pause takes m_write while it holds m_lock, so code that holds m_write must not
// then ask for m_lock, or the two can deadlock.
class AviMux final : public CBaseFilter, public IConfigAviMux, public IConfigInterleaving {
public:
    explicit AviMux(LPUNKNOWN pUnk) : CBaseFilter("AVI Mux", pUnk, &m_lock, CLSID_AviDest) {
        HRESULT hr = S_OK;
        m_output = std::make_unique<MuxOutput>(this, &hr);
        AddFreeInput();
    }
    // A filter destroyed while its file is open still completes it. This has to happen in the
    // destructor's body, while the pins that hold the streams still exist.
    ~AviMux() override { Finish(); }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IConfigAviMux))
            return GetInterface(static_cast<IConfigAviMux*>(this), ppv);
        if (IsEqualIID(riid, IID_IConfigInterleaving))
            return GetInterface(static_cast<IConfigInterleaving*>(this), ppv);
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }

    // The output first, then the inputs.
    int GetPinCount() override {
        CAutoLock lock(&m_lock);
        return 1 + static_cast<int>(m_inputs.size());
    }
    CBasePin* GetPin(int n) override {
        CAutoLock lock(&m_lock);
        if (n == 0)
            return m_output.get();
        // Position 0 is the output, so input n sits at index n - 1. Positions outside the list
        // give null.
        if (n > 0 && n <= static_cast<int>(m_inputs.size()))
            return m_inputs[static_cast<size_t>(n) - 1].get();
        return nullptr;
    }

    STDMETHODIMP Pause() override {
        {
            CAutoLock lock(&m_lock);
            // The file is opened only on the way out of the stopped state; a pause from running
            // goes on with the same file. Start comes before the base class's Pause so that the
            // file is there when the first sample arrives, and a failure leaves the filter
            // stopped.
            if (m_State == State_Stopped) {
                HRESULT hr = Start();
                if (FAILED(hr))
                    return hr;
            }
        }
        return CBaseFilter::Pause();
    }
    STDMETHODIMP Stop() override {
        // The base class stops the pins first, so that samples are turned away before the file is
        // closed. A sample already inside Write holds m_write, and Finish waits for it.
        HRESULT hr = CBaseFilter::Stop();
        Finish();
        return hr;
    }

    // IConfigAviMux
    STDMETHODIMP SetMasterStream(LONG iStream) override {
        CAutoLock lock(&m_lock);
        // The master is read when the file is completed, so it may not change while one is being
        // written.
        if (m_State != State_Stopped)
            return VFW_E_NOT_STOPPED;
        // -1 means no master. A number past the last stream is accepted here, as inputs may still
        // be connected later; ApplyMaster ignores it if it is still too high.
        if (iStream < -1)
            return E_INVALIDARG;
        m_master = iStream;
        return S_OK;
    }
    STDMETHODIMP GetMasterStream(LONG* pStream) override {
        if (!pStream)
            return E_POINTER;
        *pStream = m_master;
        return S_OK;
    }
    STDMETHODIMP SetOutputCompatibilityIndex(BOOL fOldIndex) override {
        CAutoLock lock(&m_lock);
        // Start passes the setting on once, right after opening the file, so a later change would
        // have no effect on that file.
        if (m_State != State_Stopped)
            return VFW_E_NOT_STOPPED;
        m_oldIndex = fOldIndex != FALSE;
        return S_OK;
    }
    STDMETHODIMP GetOutputCompatibilityIndex(BOOL* pfOldIndex) override {
        if (!pfOldIndex)
            return E_POINTER;
        *pfOldIndex = m_oldIndex ? TRUE : FALSE;
        return S_OK;
    }

    // IConfigInterleaving: the mode and times are kept; chunks go into the
    // file in the order they arrive in every mode.
    STDMETHODIMP put_Mode(InterleavingMode mode) override {
        if (mode < INTERLEAVE_NONE || mode > INTERLEAVE_NONE_BUFFERED)
            return E_INVALIDARG;
        m_mode = mode;
        return S_OK;
    }
    STDMETHODIMP get_Mode(InterleavingMode* pMode) override {
        if (!pMode)
            return E_POINTER;
        *pMode = m_mode;
        return S_OK;
    }
    // Either pointer may be null, and the value it stands for then stays as it was.
    STDMETHODIMP put_Interleaving(const REFERENCE_TIME* prtInterleave, const REFERENCE_TIME* prtPreroll) override {
        if (prtInterleave)
            m_interleave = *prtInterleave;
        if (prtPreroll)
            m_preroll = *prtPreroll;
        return S_OK;
    }
    STDMETHODIMP get_Interleaving(REFERENCE_TIME* prtInterleave, REFERENCE_TIME* prtPreroll) override {
        if (prtInterleave)
            *prtInterleave = m_interleave;
        if (prtPreroll)
            *prtPreroll = m_preroll;
        return S_OK;
    }

    // Called from a pin's CompleteConnect. It relies on that pin already counting as connected;
    // otherwise the pin would be taken for the free one and no new input would appear. Inputs are
    // not removed on disconnection, so a freed pin is found here and used again before another is
    // added.
    void InputConnected() {
        CAutoLock lock(&m_lock);
        for (const auto& in : m_inputs)
            if (!in->IsConnected())
                return;
        AddFreeInput();
    }

    // Appends one sample to the input's stream as one chunk. After Finish the file is null, so a
    // sample that comes late is refused with VFW_E_WRONG_STATE and not written into a closed file.
    HRESULT Write(MuxInput* input, IMediaSample* sample) {
        CAutoLock lock(&m_write);
        if (!m_file || !input->m_stream)
            return VFW_E_WRONG_STATE;
        BYTE* data = nullptr;
        LONG length = 0;
        if (FAILED(SampleBytes(sample, &data, &length)))
            return VFW_E_BUFFER_OVERFLOW;
        const CMediaType& mt = input->CurrentMediaType();
        // Video and DV samples count as one frame whatever their size. Audio counts in blocks:
        // 17640 bytes with a block size of 4 are 4410 units.
        LONG units = 1;
        if (IsEqualGUID(mt.majortype, MEDIATYPE_Audio)) {
            const WAVEFORMATEX* wfx = WaveFormatOf(&mt);
            units = wfx && wfx->nBlockAlign ? length / wfx->nBlockAlign : 0;
        }
        // S_FALSE, the answer for a sample that is no sync point, is a success code too, so the
        // test must be for S_OK itself.
        DWORD flags = sample->IsSyncPoint() == S_OK ? AVIIF_KEYFRAME : 0;
        // A start position of -1 appends at the end of the stream. The sample's own time stamps
        // are not used: a chunk's time in the file follows from the units before it.
        HRESULT hr = AVIStreamWrite(input->m_stream, -1, units, data, length, flags, nullptr, nullptr);
        if (FAILED(hr)) {
            // The graph is told as well as the caller, since an upstream filter may simply stop
            // sending on an error.
            NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
        input->m_units += units;
        return S_OK;
    }

    // Called by a pin that has just set m_ended. Unconnected inputs do not count, or the free one
    // would keep the file open for good.
    void InputEnded() {
        {
            CAutoLock lock(&m_lock);
            for (const auto& in : m_inputs)
                if (in->IsConnected() && !in->m_ended)
                    return;
        }
        // The file is completed before the peer hears of the end, so that what is written on
        // closing reaches it first. m_lock has been let go by now, so the call into the peer is
        // made without it.
        Finish();
        if (IPin* peer = m_output->GetConnected())
            peer->EndOfStream();
    }

private:
    void AddFreeInput() {
        HRESULT hr = S_OK;
        // Names count from 1 and show two digits: with eleven inputs present, n is 12 and the name
        // "Input 12".
        size_t n = m_inputs.size() + 1;
        std::u16string name = u"Input ";
        name += static_cast<char16_t>(u'0' + (n / 10) % 10);
        name += static_cast<char16_t>(u'0' + n % 10);
        m_inputs.push_back(std::make_unique<MuxInput>(this, &hr, name));
        IncrementPinVersion();
    }

    // The file and a stream for each connected input.
    HRESULT Start() {
        CAutoLock lock(&m_write);
        // Closes a file that may still be open before m_file is overwritten. Finish enters m_write
        // a second time on this thread, so the lock has to be re-entrant.
        Finish();
        if (!m_output->Stream())
            return VFW_E_NOT_CONNECTED;
        HRESULT hr = kn::avi::OpenFileOnStream(m_output->Stream(), true, &m_file);
        if (FAILED(hr))
            return hr;
        kn::avi::SetOldIndex(m_file, m_oldIndex);
        // Streams are created in pin order, and unconnected inputs are passed over.
        // SetMasterStream's number therefore counts connected inputs, not pins.
        for (const auto& in : m_inputs) {
            in->m_ended = false;
            in->m_units = 0;
            if (!in->IsConnected())
                continue;
            hr = CreateStream(in.get());
            if (FAILED(hr)) {
                // Releases the streams made so far along with the file. No units have been written
                // yet, so ApplyMaster changes nothing here.
                Finish();
                return hr;
            }
        }
        return S_OK;
    }

    // Describes one input to the AVI writer. Rate divided by scale is units per second, and the
    // three branches differ mainly in how they reach that fraction.
    HRESULT CreateStream(MuxInput* in) {
        const CMediaType& mt = in->CurrentMediaType();
        AVISTREAMINFOW info{};
        const BYTE* format = mt.Format();
        LONG formatSize = static_cast<LONG>(mt.FormatLength());
        if (IsEqualGUID(mt.majortype, MEDIATYPE_Audio)) {
            const WAVEFORMATEX* wfx = WaveFormatOf(&mt);
            if (!wfx)
                return VFW_E_TYPE_NOT_ACCEPTED;
            info.fccType = streamtypeAUDIO;
            // Bytes per second over bytes per block gives blocks per second: 176400 / 4 is 44100.
            // CheckMediaType has refused zero for both.
            info.dwScale = wfx->nBlockAlign;
            info.dwRate = wfx->nAvgBytesPerSec;
            info.dwSampleSize = wfx->nBlockAlign;
            info.dwQuality = 0xFFFFFFFF;
        } else if (IsEqualGUID(mt.majortype, MEDIATYPE_Interleaved)) {
            info.fccType = streamtypeINTERLEAVED;
            info.fccHandler = mt.subtype.Data1;
            // PAL or NTSC from the frame durations of the format's source
            // control (its 50/60 bit).
            const DVINFO* dv = mt.FormatLength() >= sizeof(DVINFO) ? reinterpret_cast<const DVINFO*>(format) : nullptr;
            bool pal = !dv || (dv->dwDVVAuxSrc & 0x00200000);
            // 25 frames a second, or 30000 / 1001, about 29.97.
            info.dwScale = pal ? 1 : 1001;
            info.dwRate = pal ? 25 : 30000;
            info.dwQuality = 0xFFFFFFFF;
        } else {
            const VIDEOINFOHEADER* vih = VideoInfoOf(&mt);
            if (!vih)
                return VFW_E_TYPE_NOT_ACCEPTED;
            info.fccType = streamtypeVIDEO;
            info.fccHandler = vih->bmiHeader.biCompression == BI_RGB ? 0 : vih->bmiHeader.biCompression;
            // A format without a frame time is taken as 25 frames a second. Dividing by the common
            // factor keeps the fraction exact and small: 400000 gives scale 1 and rate 25, while
            // 333667 shares no factor with 10000000 and is kept whole.
            LONGLONG perFrame = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : UNITS / 25;
            LONGLONG g = std::gcd(perFrame, static_cast<LONGLONG>(UNITS));
            info.dwScale = static_cast<DWORD>(perFrame / g);
            info.dwRate = static_cast<DWORD>(UNITS / g);
            // The height is negative for a top-down bitmap, but the frame rectangle needs its
            // size.
            info.rcFrame = {0, 0, vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight)};
            info.dwQuality = 0xFFFFFFFF;
            // The stream's format is the bitmap header (and what follows it).
            format = reinterpret_cast<const BYTE*>(&vih->bmiHeader);
            formatSize -= static_cast<LONG>(offsetof(VIDEOINFOHEADER, bmiHeader));
        }
        HRESULT hr = AVIFileCreateStream(m_file, &in->m_stream, &info);
        if (FAILED(hr))
            return hr;
        // The format must be set before the first chunk is written. If this fails, the stream is
        // already stored in the input, and Start's call to Finish releases it.
        return AVIStreamSetFormat(in->m_stream, 0, const_cast<BYTE*>(format), formatSize);
    }

    // Completes the file (once).
    void Finish() {
        CAutoLock lock(&m_write);
        if (!m_file)
            return;
        // The order matters: the new rates need the streams still held, and the streams are
        // released before the file they belong to.
        ApplyMaster();
        for (const auto& in : m_inputs)
            if (in->m_stream) {
                AVIStreamRelease(in->m_stream);
                in->m_stream = nullptr;
            }
        AVIFileRelease(m_file);
        // The null pointer turns later calls into no-ops. Stop, InputEnded, the destructor and
        // Start may all come here for the same file.
        m_file = nullptr;
    }

    // The video streams take the master stream's length.
    void ApplyMaster() {
        if (m_master < 0)
            return;
        std::vector<MuxInput*> connected;
        for (const auto& in : m_inputs)
            if (in->m_stream)
                connected.push_back(in.get());
        if (static_cast<size_t>(m_master) >= connected.size())
            return;
        MuxInput* master = connected[static_cast<size_t>(m_master)];
        AVISTREAMINFOW info{};
        AVIStreamInfo(master->m_stream, &info, sizeof(info));
        if (info.dwRate == 0 || master->m_units == 0)
            return;
        // The master's length in 100 ns units.
        LONGLONG length = master->m_units * static_cast<LONGLONG>(info.dwScale) * UNITS / info.dwRate;
        for (MuxInput* in : connected) {
            if (in == master || in->m_units == 0 || !IsEqualGUID(in->CurrentMediaType().majortype, MEDIATYPE_Video))
                continue;
            // The length is shared out evenly over the frames written. With 10 seconds and 200
            // frames a frame lasts 500000, which becomes scale 1 and rate 20. The lower bound of 1
            // keeps the scale from being zero.
            LONGLONG perFrame = std::max<LONGLONG>(1, length / in->m_units);
            LONGLONG g = std::gcd(perFrame, static_cast<LONGLONG>(UNITS));
            kn::avi::SetStreamRate(in->m_stream, static_cast<DWORD>(perFrame / g), static_cast<DWORD>(UNITS / g));
        }
    }

    CCritSec m_lock;
    CCritSec m_write;
    std::unique_ptr<MuxOutput> m_output;
    // Held by pointer, so a pin keeps its address when the vector grows; GetPin and the pins'
    // callers rely on that.
    std::vector<std::unique_ptr<MuxInput>> m_inputs;
    PAVIFILE m_file = nullptr;
    LONG m_master = -1;
    bool m_oldIndex = true;
    InterleavingMode m_mode = INTERLEAVE_CAPTURE;
    REFERENCE_TIME m_interleave = UNITS;
    REFERENCE_TIME m_preroll = 0;
};

MuxInput::MuxInput(AviMux* mux, HRESULT* phr, const std::u16string& name)
    : CBaseInputPin("AVI Mux input", mux, mux->pStateLock(), phr, name.c_str()), m_mux(mux) {}

HRESULT MuxInput::CheckMediaType(const CMediaType* mt) {
    // The bitmap header is checked here because CreateStream later uses its size fields as they
    // stand.
    if (IsEqualGUID(mt->majortype, MEDIATYPE_Video))
        return VideoInfoOf(mt) && SaneBitmapHeader(VideoInfoOf(mt)->bmiHeader) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    if (IsEqualGUID(mt->majortype, MEDIATYPE_Audio)) {
        const WAVEFORMATEX* wfx = WaveFormatOf(mt);
        // These two become the stream's scale and rate, and Write divides by the block size, so
        // zero is refused for both.
        return wfx && wfx->nBlockAlign > 0 && wfx->nAvgBytesPerSec > 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (IsEqualGUID(mt->majortype, MEDIATYPE_Interleaved))
        return IsEqualGUID(mt->formattype, FORMAT_DvInfo) && mt->cbFormat >= sizeof(DVINFO) ? S_OK
                                                                                          : VFW_E_TYPE_NOT_ACCEPTED;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MuxInput::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (SUCCEEDED(hr))
        m_mux->InputConnected();
    return hr;
}

HRESULT MuxInput::Receive(IMediaSample* pSample) {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // The base class answers S_FALSE while the pin is flushing. That is a success code, so a test
    // for failure alone would let the sample into the file.
    if (hr != S_OK)
        return hr;
    return m_mux->Write(this, pSample);
}

HRESULT MuxInput::EndOfStream() {
    // A repeated call must not complete the file or end the peer's stream a second time.
    if (m_ended)
        return S_OK;
    // Set before the call, because InputEnded looks at this pin along with the other connected
    // ones.
    m_ended = true;
    m_mux->InputEnded();
    return S_OK;
}

MuxOutput::MuxOutput(AviMux* mux, HRESULT* phr)
    : CBasePin("AVI Mux output", mux, mux->pStateLock(), phr, u"AVI Out", PINDIR_OUTPUT) {}

HRESULT MuxOutput::CheckMediaType(const CMediaType* mt) {
    return IsEqualGUID(mt->majortype, MEDIATYPE_Stream) && IsEqualGUID(mt->subtype, MEDIASUBTYPE_Avi)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MuxOutput::GetMediaType(int iPosition, CMediaType* pmt) {
    if (iPosition < 0)
        return E_INVALIDARG;
    // One type is offered. The answer past it is a success code, so callers have to compare for
    // S_OK.
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&MEDIASUBTYPE_Avi);
    return S_OK;
}

// The file goes through the peer's stream.
HRESULT MuxOutput::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    IStream* stream = nullptr;
    // The query adds a reference, which m_stream then owns until BreakConnect. A peer without
    // IStream cannot take the file, so the connection fails here.
    if (FAILED(pPin->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream))) || !stream)
        return VFW_E_NO_TRANSPORT;
    // A check may be followed by another with no BreakConnect between them, so an earlier stream
    // is let go first.
    if (m_stream)
        m_stream->Release();
    m_stream = stream;
    return S_OK;
}

HRESULT MuxOutput::BreakConnect() {
    if (m_stream)
        m_stream->Release();
    m_stream = nullptr;
    return CBasePin::BreakConnect();
}

} // namespace

// Gives null when memory runs out, as the allocation does not throw.
CUnknown* CreateAviMux(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) AviMux(pUnk);
}

} // namespace kn::dshow
