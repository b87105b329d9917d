// The MPEG-1 Stream Splitter: an MPEG-1 system stream, video elementary
// stream or audio elementary stream pulled from IAsyncReader and split by
// libavformat into the payload of its video and audio (pins "Video" and
// "Audio").
//
// Sample times: a video frame's time is its place in display order (the
// group of pictures it belongs to and its temporal reference) times the
// frame duration; an audio frame's time is the number of samples before
// it. Both are relative to the start of the segment a seek began.
//
// Seeking goes to the group of pictures whose I picture comes at or before
// the target frame and marks what comes before the target as preroll. The
// first seek reads the stream once to index its groups of pictures and
// audio frames. After a seek the stream is picked up again at the group of
// pictures with the time code the index gave (time codes of a stream are
// unique; where they are not, the stream is read from its start).

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/directshow/filters/AvioReader.h"
#include "platform/directshow/filters/MpegHeaders.h"
#include "platform/directshow/filters/SystemFilters.h"

namespace kn::dshow {

namespace {

constexpr LONG kVideoBuffers = 16;
constexpr LONG kVideoBufferSize = 1 << 20;
constexpr LONG kAudioBuffers = 32;
constexpr LONG kAudioBufferSize = 16384;
// Frames of layer III audio decoded before a seek target, for the bit reservoir.
constexpr int kLayer3Preroll = 10;

using int128 = __int128;

struct GopEntry {
    LONGLONG seekPos;   // a byte position at or before the group's start
    uint32_t timeCode;
    int64_t gopBase;    // display index of the group's first frame
    int64_t iDisplay;   // display index of its I picture
};

struct AudioEntry {
    LONGLONG seekPos;     // a byte position at or before the frame
    int64_t pts;          // 90 kHz time stamp (system streams), or AV_NOPTS_VALUE
    int64_t sampleOffset; // samples before the frame
    int samples;
};

// Counts the audio frames and samples in a packet that starts with a frame.
int SamplesIn(const uint8_t* p, size_t n, int* frames) {
    int samples = 0;
    *frames = 0;
    size_t at = 0;
    while (at + 4 <= n) {
        mpeg::AudioHeader h;
        if (!mpeg::ParseAudioHeader(p + at, n - at, &h))
            break;
        samples += h.samplesPerFrame;
        ++*frames;
        at += static_cast<size_t>(h.frameBytes);
    }
    return samples;
}

class MpegSplitter;

class SplitterInput final : public CBasePin {
public:
    SplitterInput(MpegSplitter* filter, CCritSec* lock, HRESULT* phr);
    ~SplitterInput() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

    IAsyncReader* Reader() { return m_reader; }

private:
    MpegSplitter* m_splitter;
    IAsyncReader* m_reader = nullptr;
};

class SplitterOutput final : public CBaseOutputPin, public IMediaSeeking {
public:
    SplitterOutput(MpegSplitter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, const CMediaType& type,
                   bool video);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override { return *pmt == m_type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        *pmt = m_type;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

    bool IsVideo() const { return m_video; }
    bool m_ended = false;

    // Delivery goes through a queue with a thread of its own while the
    // filter streams, so that one branch that blocks does not stop the other.
    void StartQueue() {
        HRESULT hr = S_OK;
        if (IsConnected())
            m_queue = std::make_unique<COutputQueue>(GetConnected(), &hr);
    }
    void StopQueue() { m_queue.reset(); }
    HRESULT Deliver(IMediaSample* sample) override {
        return m_queue ? m_queue->Receive(sample) : CBaseOutputPin::Deliver(sample);
    }
    HRESULT DeliverEndOfStream() override {
        if (!m_queue)
            return CBaseOutputPin::DeliverEndOfStream();
        m_queue->EOS();
        return S_OK;
    }
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        if (!m_queue)
            return CBaseOutputPin::DeliverNewSegment(start, stop, rate);
        m_queue->NewSegment(start, stop, rate);
        return S_OK;
    }
    HRESULT DeliverBeginFlush() override {
        if (!m_queue)
            return CBaseOutputPin::DeliverBeginFlush();
        m_queue->BeginFlush();
        return S_OK;
    }
    HRESULT DeliverEndFlush() override {
        if (!m_queue)
            return CBaseOutputPin::DeliverEndFlush();
        m_queue->EndFlush();
        return S_OK;
    }

private:
    MpegSplitter* m_splitter;
    CMediaType m_type;
    bool m_video;
    GUID m_format = TIME_FORMAT_MEDIA_TIME;
    std::unique_ptr<COutputQueue> m_queue;
};

class MpegSplitter final : public CBaseFilter {
public:
    explicit MpegSplitter(LPUNKNOWN pUnk);
    ~MpegSplitter() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // Connection of the input: what the stream holds.
    HRESULT Probe(IAsyncReader* reader, const GUID& subtype);
    void RemoveOutputs();

    // Seeking, in media time.
    bool IsSeekingPin(SplitterOutput* pin) { return pin == (m_video ? m_video : m_audio); }
    HRESULT Duration(LONGLONG* duration);
    HRESULT Seek(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
    void Positions(LONGLONG* current, LONGLONG* stop);
    bool HasVideo() const { return m_video != nullptr; }
    LONGLONG FrameTime(int64_t frame) const;
    int64_t FrameAt(LONGLONG time) const;

private:
    class Worker final : public CAMThread {
    public:
        explicit Worker(MpegSplitter* s) : m_s(s) {}
        enum { CMD_RUN = 1, CMD_STOP, CMD_EXIT };
        DWORD ThreadProc() override;

    private:
        MpegSplitter* m_s;
    };
    friend class Worker;

    HRESULT BuildIndex();
    void Stream();
    HRESULT Deliver(SplitterOutput* pin, const AVPacket* pkt, REFERENCE_TIME start, REFERENCE_TIME stop, bool sync,
                    bool preroll, bool discontinuity);
    void EndPin(SplitterOutput* pin);
    HRESULT StartThread();
    HRESULT StopThread();

    CCritSec m_lock;
    SplitterInput m_input;
    std::vector<std::unique_ptr<SplitterOutput>> m_outputs;
    SplitterOutput* m_video = nullptr;
    SplitterOutput* m_audio = nullptr;
    const char* m_formatName = "mpeg";
    bool m_system = false;

    // What the stream is.
    int m_rateNum = 25;
    int m_rateDen = 1;
    int m_audioRate = 44100;
    int m_audioLayer = 2;

    // The index, made at the first seek.
    std::mutex m_indexLock;
    bool m_indexed = false;
    bool m_indexFailed = false;
    std::vector<GopEntry> m_gops;
    std::vector<AudioEntry> m_audioFrames;
    bool m_uniqueTimeCodes = true;
    int64_t m_totalFrames = 0;
    int64_t m_totalSamples = 0;
    int64_t m_origin = AV_NOPTS_VALUE; // 90 kHz time of video frame 0 (system streams)

    // The segment to play (media time), and whether it changed since the
    // thread began it.
    CCritSec m_segmentLock;
    LONGLONG m_start = 0;
    LONGLONG m_stop = MAX_TIME;

    Worker m_worker{this};
    std::unique_ptr<AvioReader> m_demux;
};

// ---- pins -------------------------------------------------------------------

SplitterInput::SplitterInput(MpegSplitter* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin("Splitter input", filter, lock, phr, u"Input", PINDIR_INPUT), m_splitter(filter) {}

SplitterInput::~SplitterInput() {
    if (m_reader)
        m_reader->Release();
}

HRESULT SplitterInput::CheckMediaType(const CMediaType* pmt) {
    if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Stream))
        return S_FALSE;
    if (IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1System) || IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1Video) ||
        IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1Audio) || IsEqualGUID(pmt->subtype, MEDIASUBTYPE_MPEG1VideoCD))
        return S_OK;
    return S_FALSE;
}

HRESULT SplitterInput::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    if (m_reader) {
        m_reader->Release();
        m_reader = nullptr;
    }
    hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_reader));
    return FAILED(hr) ? VFW_E_NO_TRANSPORT : S_OK;
}

HRESULT SplitterInput::CompleteConnect(IPin*) {
    if (!m_reader)
        return VFW_E_NO_TRANSPORT;
    return m_splitter->Probe(m_reader, m_mt.subtype);
}

HRESULT SplitterInput::BreakConnect() {
    m_splitter->RemoveOutputs();
    if (m_reader) {
        m_reader->Release();
        m_reader = nullptr;
    }
    return S_OK;
}

SplitterOutput::SplitterOutput(MpegSplitter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name,
                               const CMediaType& type, bool video)
    : CBaseOutputPin("Splitter output", filter, lock, phr, name), m_splitter(filter), m_type(type), m_video(video) {}

HRESULT SplitterOutput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SplitterOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) {
    ALLOCATOR_PROPERTIES request{};
    request.cBuffers = m_video ? kVideoBuffers : kAudioBuffers;
    request.cbBuffer = m_video ? kVideoBufferSize : kAudioBufferSize;
    request.cbAlign = props && props->cbAlign > 0 ? props->cbAlign : 1;
    request.cbPrefix = props ? props->cbPrefix : 0;
    if (props && props->cBuffers > request.cBuffers)
        request.cBuffers = props->cBuffers;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request.cbBuffer || actual.cBuffers < 1 ? E_FAIL : S_OK;
}

HRESULT SplitterOutput::GetCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities)
        return E_POINTER;
    *pCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                     AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}

HRESULT SplitterOutput::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities)
        return E_POINTER;
    DWORD mine = 0;
    GetCapabilities(&mine);
    return CheckCapabilitiesAgainst(mine, pCapabilities);
}

HRESULT SplitterOutput::IsFormatSupported(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    if (IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME))
        return S_OK;
    return IsEqualGUID(*pFormat, TIME_FORMAT_FRAME) && m_video ? S_OK : S_FALSE;
}

HRESULT SplitterOutput::QueryPreferredFormat(GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT SplitterOutput::GetTimeFormat(GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    *pFormat = m_format;
    return S_OK;
}

HRESULT SplitterOutput::IsUsingTimeFormat(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    return IsEqualGUID(*pFormat, m_format) ? S_OK : S_FALSE;
}

HRESULT SplitterOutput::SetTimeFormat(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    if (IsFormatSupported(pFormat) != S_OK)
        return E_INVALIDARG;
    m_format = *pFormat;
    return S_OK;
}

HRESULT SplitterOutput::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                          const GUID* pSourceFormat) {
    if (!pTarget)
        return E_POINTER;
    GUID from = pSourceFormat ? *pSourceFormat : m_format;
    GUID to = pTargetFormat ? *pTargetFormat : m_format;
    if (IsEqualGUID(from, to)) {
        *pTarget = Source;
        return S_OK;
    }
    if (!m_video)
        return E_INVALIDARG;
    if (IsEqualGUID(from, TIME_FORMAT_FRAME) && IsEqualGUID(to, TIME_FORMAT_MEDIA_TIME)) {
        *pTarget = m_splitter->FrameTime(Source);
        return S_OK;
    }
    if (IsEqualGUID(from, TIME_FORMAT_MEDIA_TIME) && IsEqualGUID(to, TIME_FORMAT_FRAME)) {
        *pTarget = m_splitter->FrameAt(Source);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT SplitterOutput::GetDuration(LONGLONG* pDuration) {
    if (!pDuration)
        return E_POINTER;
    LONGLONG d = 0;
    HRESULT hr = m_splitter->Duration(&d);
    if (FAILED(hr))
        return hr;
    return ConvertTimeFormat(pDuration, nullptr, d, &TIME_FORMAT_MEDIA_TIME);
}

HRESULT SplitterOutput::GetStopPosition(LONGLONG* pStop) {
    if (!pStop)
        return E_POINTER;
    LONGLONG current = 0, stop = 0;
    m_splitter->Positions(&current, &stop);
    if (stop == MAX_TIME)
        m_splitter->Duration(&stop);
    return ConvertTimeFormat(pStop, nullptr, stop, &TIME_FORMAT_MEDIA_TIME);
}

HRESULT SplitterOutput::GetCurrentPosition(LONGLONG* pCurrent) {
    if (!pCurrent)
        return E_POINTER;
    LONGLONG current = 0, stop = 0;
    m_splitter->Positions(&current, &stop);
    return ConvertTimeFormat(pCurrent, nullptr, current, &TIME_FORMAT_MEDIA_TIME);
}

HRESULT SplitterOutput::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    HRESULT hr = S_OK;
    if (pCurrent)
        hr = GetCurrentPosition(pCurrent);
    if (SUCCEEDED(hr) && pStop)
        hr = GetStopPosition(pStop);
    return hr;
}

HRESULT SplitterOutput::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
    // The streams of one file move together: only one pin seeks, the
    // others accept and leave it to that one.
    if (!m_splitter->IsSeekingPin(this))
        return S_OK;
    LONGLONG current = 0, stop = 0;
    bool withCurrent = (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    bool withStop = (dwStopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    if ((withCurrent && !pCurrent) || (withStop && !pStop))
        return E_POINTER;
    if (withCurrent)
        ConvertTimeFormat(&current, &TIME_FORMAT_MEDIA_TIME, *pCurrent, nullptr);
    if (withStop)
        ConvertTimeFormat(&stop, &TIME_FORMAT_MEDIA_TIME, *pStop, nullptr);
    HRESULT hr = m_splitter->Seek(withCurrent ? &current : nullptr, dwCurrentFlags, withStop ? &stop : nullptr,
                                  dwStopFlags);
    if (SUCCEEDED(hr)) {
        if (withCurrent && (dwCurrentFlags & AM_SEEKING_ReturnTime))
            ConvertTimeFormat(pCurrent, nullptr, current, &TIME_FORMAT_MEDIA_TIME);
        if (withStop && (dwStopFlags & AM_SEEKING_ReturnTime))
            ConvertTimeFormat(pStop, nullptr, stop, &TIME_FORMAT_MEDIA_TIME);
    }
    return hr;
}

HRESULT SplitterOutput::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    if (pEarliest)
        *pEarliest = 0;
    return pLatest ? GetDuration(pLatest) : S_OK;
}

HRESULT SplitterOutput::SetRate(double dRate) {
    return dRate == 1.0 ? S_OK : E_NOTIMPL;
}

HRESULT SplitterOutput::GetRate(double* pdRate) {
    if (!pdRate)
        return E_POINTER;
    *pdRate = 1.0;
    return S_OK;
}

HRESULT SplitterOutput::GetPreroll(LONGLONG* pllPreroll) {
    if (!pllPreroll)
        return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}

// ---- the filter -------------------------------------------------------------

MpegSplitter::MpegSplitter(LPUNKNOWN pUnk)
    : CBaseFilter("MPEG-1 Stream Splitter", pUnk, &m_lock, CLSID_MPEG1Splitter), m_input(this, &m_lock, nullptr) {}

MpegSplitter::~MpegSplitter() {
    StopThread();
    if (m_worker.ThreadExists()) {
        m_worker.CallWorker(Worker::CMD_EXIT);
        m_worker.Close();
    }
    m_demux.reset();
}

int MpegSplitter::GetPinCount() {
    CAutoLock lock(&m_lock);
    return 1 + static_cast<int>(m_outputs.size());
}

CBasePin* MpegSplitter::GetPin(int n) {
    CAutoLock lock(&m_lock);
    if (n == 0)
        return &m_input;
    if (n > 0 && n <= static_cast<int>(m_outputs.size()))
        return m_outputs[n - 1].get();
    return nullptr;
}

LONGLONG MpegSplitter::FrameTime(int64_t frame) const {
    return static_cast<LONGLONG>(static_cast<int128>(frame) * UNITS * m_rateDen / m_rateNum);
}

// The frame shown at `time`.
int64_t MpegSplitter::FrameAt(LONGLONG time) const {
    int128 scaled = static_cast<int128>(time) * m_rateNum + m_rateNum - 1;
    int128 frame = scaled / (static_cast<int128>(UNITS) * m_rateDen);
    if (scaled < 0)
        frame -= 1;
    return static_cast<int64_t>(frame);
}

HRESULT MpegSplitter::Probe(IAsyncReader* reader, const GUID& subtype) {
    RemoveOutputs();
    m_system = IsEqualGUID(subtype, MEDIASUBTYPE_MPEG1System) || IsEqualGUID(subtype, MEDIASUBTYPE_MPEG1VideoCD);
    m_formatName = m_system ? "mpeg" : IsEqualGUID(subtype, MEDIASUBTYPE_MPEG1Video) ? "mpegvideo" : "mp3";
    AvioReader probe;
    if (!probe.Open(reader, m_formatName))
        return VFW_E_UNSUPPORTED_STREAM;
    AVFormatContext* ctx = probe.Context();
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (videoIndex < 0 && par->codec_type == AVMEDIA_TYPE_VIDEO && par->codec_id == AV_CODEC_ID_MPEG1VIDEO)
            videoIndex = static_cast<int>(i);
        if (audioIndex < 0 && par->codec_type == AVMEDIA_TYPE_AUDIO &&
            (par->codec_id == AV_CODEC_ID_MP1 || par->codec_id == AV_CODEC_ID_MP2 || par->codec_id == AV_CODEC_ID_MP3))
            audioIndex = static_cast<int>(i);
    }
    if (videoIndex < 0 && audioIndex < 0)
        return VFW_E_UNSUPPORTED_STREAM;

    CAutoLock lock(&m_lock);
    HRESULT hr = S_OK;
    if (videoIndex >= 0) {
        // The sequence header: from the stream's extra data, else from its
        // first packet.
        std::vector<uint8_t> sequence;
        AVCodecParameters* par = ctx->streams[videoIndex]->codecpar;
        if (par->extradata && par->extradata_size > 0)
            sequence.assign(par->extradata, par->extradata + par->extradata_size);
        mpeg::SequenceHeader seq;
        bool parsed = !sequence.empty() && mpeg::ParseSequenceHeader(sequence.data(), sequence.size(), &seq);
        if (!parsed) {
            av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE);
            AVPacket* pkt = av_packet_alloc();
            for (int n = 0; pkt && n < 64 && av_read_frame(ctx, pkt) >= 0; ++n) {
                bool mine = pkt->stream_index == videoIndex;
                if (mine) {
                    for (int i = 0; i + 4 <= pkt->size && !parsed; ++i)
                        if (pkt->data[i] == 0 && pkt->data[i + 1] == 0 && pkt->data[i + 2] == 1 &&
                            pkt->data[i + 3] == 0xB3 &&
                            mpeg::ParseSequenceHeader(pkt->data + i, static_cast<size_t>(pkt->size - i), &seq)) {
                            sequence.assign(pkt->data + i, pkt->data + i + seq.bytes);
                            parsed = true;
                        }
                }
                av_packet_unref(pkt);
                if (mine)
                    break;
            }
            av_packet_free(&pkt);
        }
        if (!parsed || seq.width > kMaxVideoSide || seq.height > kMaxVideoSide)
            return VFW_E_UNSUPPORTED_STREAM;
        sequence.resize(seq.bytes);
        m_rateNum = seq.rateNum;
        m_rateDen = seq.rateDen;
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Video);
        mt.SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
        mt.SetFormatType(&FORMAT_MPEGVideo);
        mt.SetTemporalCompression(TRUE);
        mt.SetVariableSize();
        ULONG size = static_cast<ULONG>(offsetof(MPEG1VIDEOINFO, bSequenceHeader) + sequence.size());
        auto* info = reinterpret_cast<MPEG1VIDEOINFO*>(mt.AllocFormatBuffer(size));
        if (!info)
            return E_OUTOFMEMORY;
        info->hdr.rcSource = {0, 0, seq.width, seq.height};
        info->hdr.rcTarget = info->hdr.rcSource;
        info->hdr.dwBitRate = static_cast<DWORD>(seq.bitrate);
        info->hdr.AvgTimePerFrame = FrameTime(1);
        info->hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info->hdr.bmiHeader.biWidth = seq.width;
        info->hdr.bmiHeader.biHeight = seq.height;
        info->hdr.bmiHeader.biPlanes = 1;
        info->cbSequenceHeader = static_cast<DWORD>(sequence.size());
        std::memcpy(info->bSequenceHeader, sequence.data(), sequence.size());
        m_outputs.push_back(std::make_unique<SplitterOutput>(this, &m_lock, &hr, u"Video", mt, true));
        m_video = m_outputs.back().get();
    }
    if (audioIndex >= 0) {
        AVCodecParameters* par = ctx->streams[audioIndex]->codecpar;
        int channels = par->ch_layout.nb_channels;
        if (par->sample_rate <= 0 || channels < 1 || channels > 2) {
            RemoveOutputs();
            return VFW_E_UNSUPPORTED_STREAM;
        }
        m_audioRate = par->sample_rate;
        m_audioLayer = par->codec_id == AV_CODEC_ID_MP1 ? 1 : par->codec_id == AV_CODEC_ID_MP2 ? 2 : 3;
        MPEG1WAVEFORMAT wf{};
        wf.wfx.wFormatTag = WAVE_FORMAT_MPEG;
        wf.wfx.nChannels = static_cast<WORD>(channels);
        wf.wfx.nSamplesPerSec = static_cast<DWORD>(par->sample_rate);
        wf.wfx.nAvgBytesPerSec = static_cast<DWORD>(par->bit_rate / 8);
        wf.wfx.nBlockAlign = 1;
        wf.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
        wf.fwHeadLayer = m_audioLayer == 1 ? ACM_MPEG_LAYER1 : m_audioLayer == 2 ? ACM_MPEG_LAYER2 : ACM_MPEG_LAYER3;
        wf.dwHeadBitrate = static_cast<DWORD>(par->bit_rate);
        wf.fwHeadMode = channels == 1 ? ACM_MPEG_SINGLECHANNEL : ACM_MPEG_STEREO;
        wf.wHeadEmphasis = 1;
        wf.fwHeadFlags = ACM_MPEG_ID_MPEG1;
        CMediaType mt;
        mt.SetType(&MEDIATYPE_Audio);
        mt.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
        mt.SetFormatType(&FORMAT_WaveFormatEx);
        mt.SetVariableSize();
        mt.SetFormat(reinterpret_cast<const BYTE*>(&wf), sizeof(wf));
        m_outputs.push_back(std::make_unique<SplitterOutput>(this, &m_lock, &hr, u"Audio", mt, false));
        m_audio = m_outputs.back().get();
    }
    // A system stream's times count from its first video frame (or its
    // first audio frame when it has no video).
    m_origin = AV_NOPTS_VALUE;
    if (m_system) {
        av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE);
        AVPacket* pkt = av_packet_alloc();
        int64_t audioPts = AV_NOPTS_VALUE;
        for (int n = 0; pkt && n < 500 && m_origin == AV_NOPTS_VALUE && av_read_frame(ctx, pkt) >= 0; ++n) {
            if (pkt->stream_index == videoIndex && pkt->pts != AV_NOPTS_VALUE) {
                mpeg::PictureInfo info = mpeg::InspectVideoPacket(pkt->data, static_cast<size_t>(pkt->size));
                if (info.picture)
                    m_origin = pkt->pts - static_cast<int64_t>(info.temporalReference) * 90000 * m_rateDen / m_rateNum;
            } else if (pkt->stream_index == audioIndex && audioPts == AV_NOPTS_VALUE) {
                audioPts = pkt->pts;
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        if (videoIndex < 0)
            m_origin = audioPts;
    }
    {
        std::lock_guard<std::mutex> g(m_indexLock);
        m_indexed = false;
        m_indexFailed = false;
        m_gops.clear();
        m_audioFrames.clear();
    }
    m_start = 0;
    m_stop = MAX_TIME;
    IncrementPinVersion();
    return hr;
}

void MpegSplitter::RemoveOutputs() {
    CAutoLock lock(&m_lock);
    for (auto& pin : m_outputs) {
        IPin* peer = pin->GetConnected();
        if (peer) {
            peer->Disconnect();
            pin->Disconnect();
        }
    }
    m_outputs.clear();
    m_video = m_audio = nullptr;
    m_demux.reset();
    IncrementPinVersion();
}

// ---- index ------------------------------------------------------------------

HRESULT MpegSplitter::BuildIndex() {
    std::lock_guard<std::mutex> g(m_indexLock);
    if (m_indexed)
        return S_OK;
    if (m_indexFailed)
        return E_FAIL;
    m_indexFailed = true;
    IAsyncReader* reader = m_input.Reader();
    AvioReader scan;
    if (!reader || !scan.Open(reader, m_formatName))
        return E_FAIL;
    AVFormatContext* ctx = scan.Context();
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (videoIndex < 0 && m_video && par->codec_id == AV_CODEC_ID_MPEG1VIDEO)
            videoIndex = static_cast<int>(i);
        if (audioIndex < 0 && m_audio && par->codec_type == AVMEDIA_TYPE_AUDIO)
            audioIndex = static_cast<int>(i);
    }
    av_seek_frame(ctx, -1, 0, AVSEEK_FLAG_BYTE);
    std::vector<GopEntry> gops;
    std::vector<AudioEntry> frames;
    std::map<uint32_t, int> timeCodes;
    bool unique = true;
    int64_t gopBase = 0, gopFrames = 0, maxDisplay = -1, samples = 0;
    LONGLONG lastPos = 0;
    int64_t origin = AV_NOPTS_VALUE, firstAudioPts = AV_NOPTS_VALUE;
    bool waitingI = false;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return E_OUTOFMEMORY;
    while (av_read_frame(ctx, pkt) >= 0) {
        if (pkt->pos >= 0)
            lastPos = pkt->pos;
        if (pkt->stream_index == videoIndex) {
            mpeg::PictureInfo info = mpeg::InspectVideoPacket(pkt->data, static_cast<size_t>(pkt->size));
            if (info.gop) {
                if (!gops.empty() || gopFrames > 0)
                    gopBase += gopFrames;
                gopFrames = 0;
                if (timeCodes.count(info.timeCode))
                    unique = false;
                timeCodes[info.timeCode] = static_cast<int>(gops.size());
                gops.push_back({lastPos, info.timeCode, gopBase, gopBase});
                waitingI = true;
            }
            if (info.picture) {
                int64_t display = gopBase + info.temporalReference;
                gopFrames = std::max<int64_t>(gopFrames, info.temporalReference + 1);
                maxDisplay = std::max(maxDisplay, display);
                if (waitingI && !gops.empty()) {
                    gops.back().iDisplay = display;
                    waitingI = false;
                }
                if (display == 0 && origin == AV_NOPTS_VALUE && pkt->pts != AV_NOPTS_VALUE)
                    origin = pkt->pts;
            }
        } else if (pkt->stream_index == audioIndex) {
            int n = 0;
            int count = SamplesIn(pkt->data, static_cast<size_t>(pkt->size), &n);
            if (m_system && pkt->pts != AV_NOPTS_VALUE && firstAudioPts == AV_NOPTS_VALUE)
                firstAudioPts = pkt->pts;
            if (count > 0) {
                frames.push_back({m_system ? lastPos : pkt->pos, pkt->pts, samples, count});
                samples += count;
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (scan.ReadFailed())
        return E_FAIL;
    // In a system stream audio is placed by its time stamps, counted from
    // the first video frame (or the first audio frame without video); a
    // frame without a time stamp follows the one before.
    if (m_system) {
        int64_t zero = m_origin != AV_NOPTS_VALUE ? m_origin : origin != AV_NOPTS_VALUE ? origin : firstAudioPts;
        int64_t next = 0;
        for (AudioEntry& f : frames) {
            if (f.pts != AV_NOPTS_VALUE && zero != AV_NOPTS_VALUE)
                f.sampleOffset = (f.pts - zero) * m_audioRate / 90000;
            else
                f.sampleOffset = next;
            next = f.sampleOffset + f.samples;
        }
        m_origin = zero;
    }
    m_gops = std::move(gops);
    m_audioFrames = std::move(frames);
    m_uniqueTimeCodes = unique;
    m_totalFrames = maxDisplay + 1;
    m_totalSamples = samples;
    m_indexed = true;
    m_indexFailed = false;
    return S_OK;
}

HRESULT MpegSplitter::Duration(LONGLONG* duration) {
    HRESULT hr = BuildIndex();
    if (FAILED(hr))
        return hr;
    LONGLONG d = 0;
    if (m_video)
        d = FrameTime(m_totalFrames);
    if (m_audio)
        d = std::max<LONGLONG>(d, static_cast<LONGLONG>(static_cast<int128>(m_totalSamples) * UNITS / m_audioRate));
    *duration = d;
    return S_OK;
}

void MpegSplitter::Positions(LONGLONG* current, LONGLONG* stop) {
    CAutoLock lock(&m_segmentLock);
    *current = m_start;
    *stop = m_stop;
}

// ---- streaming --------------------------------------------------------------

HRESULT MpegSplitter::StartThread() {
    if (!m_worker.ThreadExists() && !m_worker.Create())
        return E_OUTOFMEMORY;
    return static_cast<HRESULT>(m_worker.CallWorker(Worker::CMD_RUN, 5000));
}

HRESULT MpegSplitter::StopThread() {
    if (!m_worker.ThreadExists())
        return S_OK;
    return static_cast<HRESULT>(m_worker.CallWorker(Worker::CMD_STOP, 5000));
}

HRESULT MpegSplitter::Pause() {
    CAutoLock lock(&m_lock);
    FILTER_STATE old = m_State;
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    if (old == State_Stopped && !m_outputs.empty()) {
        for (auto& pin : m_outputs) {
            pin->m_ended = !pin->IsConnected();
            pin->StartQueue();
        }
        hr = StartThread();
    }
    return hr;
}

HRESULT MpegSplitter::Stop() {
    CAutoLock lock(&m_lock);
    // Decommitting the outputs first wakes the thread if it waits for a buffer.
    HRESULT hr = CBaseFilter::Stop();
    HRESULT stopped = StopThread();
    if (SUCCEEDED(stopped))
        for (auto& pin : m_outputs)
            pin->StopQueue();
    return FAILED(stopped) ? stopped : hr;
}

HRESULT MpegSplitter::Seek(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    CAutoLock lock(&m_lock);
    bool active = m_State != State_Stopped;
    if (active && currentHow != AM_SEEKING_NoPositioning) {
        // The streams are flushed, the thread stops, and starts again at the new place.
        for (auto& pin : m_outputs)
            if (pin->IsConnected())
                pin->DeliverBeginFlush();
        StopThread();
        for (auto& pin : m_outputs)
            if (pin->IsConnected())
                pin->DeliverEndFlush();
    }
    {
        CAutoLock segment(&m_segmentLock);
        if (currentHow == AM_SEEKING_AbsolutePositioning)
            m_start = *current;
        else if (currentHow == AM_SEEKING_RelativePositioning)
            m_start += *current;
        if (m_start < 0)
            m_start = 0;
        if (stopHow == AM_SEEKING_AbsolutePositioning)
            m_stop = *stop;
        else if (stopHow == AM_SEEKING_RelativePositioning)
            m_stop += *stop;
        else if (stopHow == AM_SEEKING_IncrementalPositioning)
            m_stop = m_start + *stop;
        if (current)
            *current = m_start;
        if (stop)
            *stop = m_stop;
    }
    if (active && currentHow != AM_SEEKING_NoPositioning) {
        for (auto& pin : m_outputs)
            pin->m_ended = !pin->IsConnected();
        return StartThread();
    }
    return S_OK;
}

DWORD MpegSplitter::Worker::ThreadProc() {
    for (;;) {
        DWORD command = GetRequest();
        Reply(S_OK);
        if (command == CMD_EXIT)
            return 0;
        if (command == CMD_RUN)
            m_s->Stream();
    }
}

HRESULT MpegSplitter::Deliver(SplitterOutput* pin, const AVPacket* pkt, REFERENCE_TIME start, REFERENCE_TIME stop,
                              bool sync, bool preroll, bool discontinuity) {
    IMediaSample* sample = nullptr;
    HRESULT hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (pkt->size > sample->GetSize()) {
        // Larger than any packet of a sound stream: damage. It is dropped.
        sample->Release();
        return S_OK;
    }
    std::memcpy(data, pkt->data, static_cast<size_t>(pkt->size));
    sample->SetActualDataLength(pkt->size);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(sync);
    sample->SetPreroll(preroll);
    sample->SetDiscontinuity(discontinuity);
    hr = pin->Deliver(sample);
    sample->Release();
    return hr;
}

void MpegSplitter::EndPin(SplitterOutput* pin) {
    if (pin && !pin->m_ended) {
        pin->m_ended = true;
        pin->DeliverEndOfStream();
    }
}

void MpegSplitter::Stream() {
    LONGLONG start = 0, stop = MAX_TIME;
    {
        CAutoLock segment(&m_segmentLock);
        start = m_start;
        stop = m_stop;
    }
    SplitterOutput* video = m_video && m_video->IsConnected() ? m_video : nullptr;
    SplitterOutput* audio = m_audio && m_audio->IsConnected() ? m_audio : nullptr;
    if (!video && !audio)
        return;
    for (auto& pin : m_outputs)
        if (pin->IsConnected())
            pin->DeliverNewSegment(start, stop, 1.0);

    if (!m_demux) {
        auto demux = std::make_unique<AvioReader>();
        if (!m_input.Reader() || !demux->Open(m_input.Reader(), m_formatName)) {
            NotifyEvent(EC_ERRORABORT, VFW_E_INVALID_FILE_FORMAT, 0);
            EndPin(video);
            EndPin(audio);
            return;
        }
        m_demux = std::move(demux);
    }
    AVFormatContext* ctx = m_demux->Context();
    int videoIndex = -1, audioIndex = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVCodecParameters* par = ctx->streams[i]->codecpar;
        if (videoIndex < 0 && par->codec_id == AV_CODEC_ID_MPEG1VIDEO)
            videoIndex = static_cast<int>(i);
        if (audioIndex < 0 && par->codec_type == AVMEDIA_TYPE_AUDIO &&
            (par->codec_id == AV_CODEC_ID_MP1 || par->codec_id == AV_CODEC_ID_MP2 || par->codec_id == AV_CODEC_ID_MP3))
            audioIndex = static_cast<int>(i);
    }

    // Where reading begins, and how the streams are picked up there.
    const int64_t startFrame = video ? FrameAt(start) : 0;
    int64_t stopFrame = INT64_MAX;
    if (video && stop != MAX_TIME) {
        stopFrame = FrameAt(stop);
        if (FrameTime(stopFrame) < stop)
            ++stopFrame;
    }
    LONGLONG seekPos = 0;
    bool videoSynced = true;
    uint32_t syncTimeCode = 0;
    int64_t syncGopBase = 0;
    bool audioSynced = true;
    int64_t audioFirstFrame = 0; // index into m_audioFrames
    bool fromStart = start == 0;
    if (!fromStart && SUCCEEDED(BuildIndex())) {
        seekPos = LLONG_MAX;
        if (video && !m_gops.empty()) {
            size_t g = 0;
            for (size_t i = 0; i < m_gops.size(); ++i)
                if (m_gops[i].iDisplay <= startFrame)
                    g = i;
            if (m_uniqueTimeCodes) {
                seekPos = m_gops[g].seekPos;
                videoSynced = false;
                syncTimeCode = m_gops[g].timeCode;
                syncGopBase = m_gops[g].gopBase;
            } else {
                seekPos = 0; // counted from the start
            }
        }
        if (audio && !m_audioFrames.empty()) {
            int64_t startSample = static_cast<int64_t>(static_cast<int128>(start) * m_audioRate / UNITS);
            size_t a = 0;
            for (size_t i = 0; i < m_audioFrames.size(); ++i)
                if (m_audioFrames[i].sampleOffset <= startSample)
                    a = i;
            int back = m_audioLayer == 3 ? kLayer3Preroll : 0;
            a = a > static_cast<size_t>(back) ? a - back : 0;
            audioFirstFrame = static_cast<int64_t>(a);
            seekPos = std::min(seekPos, m_audioFrames[a].seekPos);
            audioSynced = false;
        }
        if (seekPos == LLONG_MAX)
            seekPos = 0;
    } else if (!fromStart) {
        seekPos = 0;
    }
    if (av_seek_frame(ctx, -1, seekPos, AVSEEK_FLAG_BYTE | AVSEEK_FLAG_ANY) < 0) {
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        EndPin(video);
        EndPin(audio);
        return;
    }

    // Video: the display order of the pictures from their groups.
    int64_t gopBase = videoSynced ? 0 : syncGopBase;
    int64_t gopFrames = 0;
    bool firstGop = true;
    int64_t lastDisplay = -1;
    // Audio: the sample count, from the first frame read.
    int64_t audioSamples = 0;
    int64_t audioFrameNumber = audioFirstFrame;
    int64_t zeroPts = m_origin;
    bool audioFirst = true;
    bool delivered = false;
    bool discontinuity = true;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return;
    HRESULT failure = S_OK;
    for (;;) {
        if (m_worker.CheckRequest(nullptr))
            break;
        if ((!video || video->m_ended) && (!audio || audio->m_ended))
            break;
        int r = av_read_frame(ctx, pkt);
        if (r < 0) {
            if (r != AVERROR_EOF || m_demux->ReadFailed())
                failure = m_demux->ReadFailed() ? E_FAIL : VFW_E_INVALID_FILE_FORMAT;
            EndPin(video);
            EndPin(audio);
            break;
        }
        HRESULT hr = S_OK;
        if (video && !video->m_ended && pkt->stream_index == videoIndex) {
            mpeg::PictureInfo info = mpeg::InspectVideoPacket(pkt->data, static_cast<size_t>(pkt->size));
            if (!videoSynced) {
                if (!info.gop || info.timeCode != syncTimeCode) {
                    av_packet_unref(pkt);
                    continue;
                }
                videoSynced = true;
                firstGop = true;
            }
            if (info.gop) {
                if (!firstGop)
                    gopBase += gopFrames;
                firstGop = false;
                gopFrames = 0;
                if (gopBase >= stopFrame) {
                    EndPin(video);
                    av_packet_unref(pkt);
                    continue;
                }
            }
            int64_t display = lastDisplay + 1;
            if (info.picture) {
                display = gopBase + info.temporalReference;
                gopFrames = std::max<int64_t>(gopFrames, info.temporalReference + 1);
            }
            lastDisplay = display;
            if (m_system && zeroPts == AV_NOPTS_VALUE && display == 0 && pkt->pts != AV_NOPTS_VALUE)
                zeroPts = pkt->pts;
            REFERENCE_TIME t0 = FrameTime(display) - start;
            REFERENCE_TIME t1 = FrameTime(display + 1) - start;
            hr = Deliver(video, pkt, t0, t1, info.type == 1, display < startFrame, discontinuity);
            delivered = true;
        } else if (audio && !audio->m_ended && pkt->stream_index == audioIndex) {
            int frames = 0;
            int count = SamplesIn(pkt->data, static_cast<size_t>(pkt->size), &frames);
            if (!audioSynced) {
                // The first frame wanted: in an elementary stream the one
                // the index found at the seek position; in a system stream
                // the first frame with a time stamp at or after it.
                if (m_system) {
                    if (pkt->pts == AV_NOPTS_VALUE || zeroPts == AV_NOPTS_VALUE) {
                        av_packet_unref(pkt);
                        continue;
                    }
                    int64_t placed = (pkt->pts - zeroPts) * m_audioRate / 90000;
                    if (placed + count <= m_audioFrames[static_cast<size_t>(audioFirstFrame)].sampleOffset) {
                        av_packet_unref(pkt);
                        continue;
                    }
                    audioSamples = placed;
                } else {
                    audioSamples = m_audioFrames[static_cast<size_t>(audioFrameNumber)].sampleOffset;
                }
                audioSynced = true;
            } else if (audioFirst && m_system && pkt->pts != AV_NOPTS_VALUE && zeroPts != AV_NOPTS_VALUE) {
                audioSamples = (pkt->pts - zeroPts) * m_audioRate / 90000;
            }
            audioFirst = false;
            if (count <= 0) {
                av_packet_unref(pkt);
                continue;
            }
            REFERENCE_TIME t0 = static_cast<REFERENCE_TIME>(static_cast<int128>(audioSamples) * UNITS / m_audioRate);
            REFERENCE_TIME t1 =
                static_cast<REFERENCE_TIME>(static_cast<int128>(audioSamples + count) * UNITS / m_audioRate);
            audioSamples += count;
            ++audioFrameNumber;
            if (stop != MAX_TIME && t0 >= stop) {
                EndPin(audio);
            } else {
                hr = Deliver(audio, pkt, t0 - start, t1 - start, true, !fromStart && t1 <= start, discontinuity);
                delivered = true;
            }
        }
        av_packet_unref(pkt);
        if (hr != S_OK) {
            // Downstream is stopping or flushing (or failed): a command follows.
            break;
        }
        discontinuity = false;
    }
    av_packet_free(&pkt);
    if (FAILED(failure) && !delivered)
        NotifyEvent(EC_ERRORABORT, failure, 0);
}

} // namespace

CUnknown* CreateMpegSplitter(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegSplitter(pUnk);
}

} // namespace kn::dshow
