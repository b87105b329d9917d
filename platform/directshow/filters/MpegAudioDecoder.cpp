// The MPEG Audio Decoder: MPEG-1 layer I, II and III audio to 16-bit PCM
// through libavcodec and libswresample, as the codec library's own tools
// convert it. Samples are timed one after another from the first frame
// delivered; preroll frames are decoded and not delivered, and the sound
// ends at the segment's stop.

#include <cstring>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "platform/directshow/filters/AvioReader.h"
#include "platform/directshow/filters/SystemFilters.h"

namespace kn::dshow {

namespace {

class MpegAudioDecoder final : public CTransformFilter {
public:
    explicit MpegAudioDecoder(LPUNKNOWN pUnk) : CTransformFilter("MPEG Audio Decoder", pUnk, CLSID_CMpegAudioCodec) {}
    ~MpegAudioDecoder() override { Close(); }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Audio))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (!IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1AudioPayload) &&
            !IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1Packet) && !IsEqualGUID(mt->subtype, MEDIASUBTYPE_MP3))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const WAVEFORMATEX* wfx = WaveFormatOf(mt);
        if (!wfx || (wfx->wFormatTag != WAVE_FORMAT_MPEG && wfx->wFormatTag != WAVE_FORMAT_MPEGLAYER3))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (wfx->nChannels < 1 || wfx->nChannels > 2 || wfx->nSamplesPerSec < 8000 || wfx->nSamplesPerSec > 48000)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        const WAVEFORMATEX* in = WaveFormatOf(&m_pInput->CurrentMediaType());
        if (!in)
            return E_UNEXPECTED;
        WAVEFORMATEX out{};
        out.wFormatTag = WAVE_FORMAT_PCM;
        out.nChannels = in->nChannels;
        out.nSamplesPerSec = in->nSamplesPerSec;
        out.wBitsPerSample = 16;
        out.nBlockAlign = static_cast<WORD>(out.nChannels * 2);
        out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
        pmt->InitMediaType();
        return CreateAudioMediaType(&out, pmt, TRUE);
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const WAVEFORMATEX* src = WaveFormatOf(in);
        const WAVEFORMATEX* dst = WaveFormatOf(out);
        if (!src || !dst || !IsEqualGUID(out->majortype, MEDIATYPE_Audio) ||
            !IsEqualGUID(out->subtype, MEDIASUBTYPE_PCM))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (dst->wFormatTag != WAVE_FORMAT_PCM || dst->wBitsPerSample != 16 || dst->nChannels != src->nChannels ||
            dst->nSamplesPerSec != src->nSamplesPerSec || dst->nBlockAlign != dst->nChannels * 2)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override {
        ALLOCATOR_PROPERTIES request{};
        request.cBuffers = 8;
        request.cbBuffer = kBufferBytes;
        request.cbAlign = props && props->cbAlign > 0 ? props->cbAlign : 1;
        request.cbPrefix = props ? props->cbPrefix : 0;
        if (props && props->cBuffers > request.cBuffers)
            request.cBuffers = props->cBuffers;
        if (props && props->cbBuffer > request.cbBuffer)
            request.cbBuffer = props->cbBuffer;
        ALLOCATOR_PROPERTIES actual{};
        HRESULT hr = pAlloc->SetProperties(&request, &actual);
        if (FAILED(hr))
            return hr;
        return actual.cbBuffer < kBufferBytes ? E_FAIL : S_OK;
    }

    HRESULT StartStreaming() override { return Open() ? S_OK : E_FAIL; }
    HRESULT StopStreaming() override {
        Close();
        return S_OK;
    }

    HRESULT Receive(IMediaSample* pSample) override {
        AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
        if (!m_codec && !Open())
            return E_FAIL;
        BYTE* data = nullptr;
        pSample->GetPointer(&data);
        LONG length = pSample->GetActualDataLength();
        if (!data || length < 0 || length > pSample->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        int64_t pts = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? props->tStart : AV_NOPTS_VALUE;
        if (pts != AV_NOPTS_VALUE) {
            m_preroll[pts] = (props->dwSampleFlags & AM_SAMPLE_PREROLL) != 0;
            while (m_preroll.size() > 256)
                m_preroll.erase(m_preroll.begin());
        } else {
            m_untimedPreroll = (props->dwSampleFlags & AM_SAMPLE_PREROLL) != 0;
        }
        return Parse(data, length, pts);
    }

    HRESULT EndOfStream() override {
        CAutoLock lock(&m_csReceive);
        if (m_codec) {
            Parse(nullptr, 0, AV_NOPTS_VALUE);
            Decode(nullptr, false);
        }
        return CTransformFilter::EndOfStream();
    }

    HRESULT EndFlush() override {
        {
            CAutoLock lock(&m_csReceive);
            Close();
        }
        return CTransformFilter::EndFlush();
    }

    HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override {
        m_segmentLength = tStop == MAX_TIME ? MAX_TIME : tStop - tStart;
        return CTransformFilter::NewSegment(tStart, tStop, dRate);
    }

private:
    static constexpr LONG kBufferBytes = 1152 * 2 * 2 * 4;

    bool Open() {
        Close();
        QuietCodecLog();
        const WAVEFORMATEX* in = WaveFormatOf(&m_pInput->CurrentMediaType());
        if (!in)
            return false;
        AVCodecID id = AV_CODEC_ID_MP2;
        if (in->wFormatTag == WAVE_FORMAT_MPEGLAYER3) {
            id = AV_CODEC_ID_MP3;
        } else if (m_pInput->CurrentMediaType().cbFormat >= sizeof(MPEG1WAVEFORMAT)) {
            WORD layer = reinterpret_cast<const MPEG1WAVEFORMAT*>(in)->fwHeadLayer;
            id = layer == ACM_MPEG_LAYER1 ? AV_CODEC_ID_MP1 : layer == ACM_MPEG_LAYER3 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_MP2;
        }
        const AVCodec* codec = avcodec_find_decoder(id);
        if (!codec)
            return false;
        m_codec = avcodec_alloc_context3(codec);
        m_parser = av_parser_init(id);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_codec || !m_parser || !m_packet || !m_frame) {
            Close();
            return false;
        }
        m_codec->thread_count = 1;
        if (avcodec_open2(m_codec, codec, nullptr) < 0) {
            Close();
            return false;
        }
        m_channels = in->nChannels;
        m_rate = static_cast<int>(in->nSamplesPerSec);
        m_haveBase = false;
        m_samplesOut = 0;
        m_preroll.clear();
        return true;
    }

    void Close() {
        if (m_parser)
            av_parser_close(m_parser);
        m_parser = nullptr;
        avcodec_free_context(&m_codec);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        swr_free(&m_resample);
    }

    HRESULT Parse(const BYTE* data, LONG length, int64_t pts) {
        HRESULT result = S_OK;
        do {
            uint8_t* out = nullptr;
            int outSize = 0;
            int used = av_parser_parse2(m_parser, m_codec, &out, &outSize, data, length, pts, pts, 0);
            if (used < 0)
                break;
            if (data) {
                data += used;
                length -= used;
            }
            pts = AV_NOPTS_VALUE;
            if (outSize > 0) {
                if (av_new_packet(m_packet, outSize) < 0)
                    return E_OUTOFMEMORY;
                std::memcpy(m_packet->data, out, static_cast<size_t>(outSize));
                m_packet->pts = m_parser->pts;
                bool preroll = m_untimedPreroll;
                if (m_parser->pts != AV_NOPTS_VALUE) {
                    auto it = m_preroll.find(m_parser->pts);
                    if (it != m_preroll.end())
                        preroll = it->second;
                }
                m_lastPreroll = m_parser->pts != AV_NOPTS_VALUE ? preroll : m_lastPreroll;
                HRESULT hr = Decode(m_packet, m_lastPreroll);
                av_packet_unref(m_packet);
                if (FAILED(hr))
                    result = hr;
            }
            if (!data)
                break;
        } while (length > 0);
        return result;
    }

    HRESULT Decode(const AVPacket* packet, bool preroll) {
        if (avcodec_send_packet(m_codec, packet) < 0 && packet)
            return S_OK; // a damaged frame: the decoder goes on with the next
        HRESULT result = S_OK;
        while (avcodec_receive_frame(m_codec, m_frame) >= 0) {
            HRESULT hr = preroll ? S_OK : Output(m_frame);
            av_frame_unref(m_frame);
            if (hr != S_OK && SUCCEEDED(result))
                result = hr;
        }
        return result;
    }

    HRESULT Output(const AVFrame* frame) {
        if (frame->nb_samples <= 0 || frame->sample_rate != m_rate || frame->ch_layout.nb_channels != m_channels)
            return S_OK; // a frame of another format than the stream's: not played
        if (!m_haveBase) {
            m_base = frame->pts != AV_NOPTS_VALUE ? frame->pts : 0;
            m_haveBase = true;
        }
        if (!m_resample) {
            AVChannelLayout layout, input;
            av_channel_layout_default(&layout, m_channels);
            if (av_channel_layout_copy(&input, &frame->ch_layout) < 0)
                return E_OUTOFMEMORY;
            int r = swr_alloc_set_opts2(&m_resample, &layout, AV_SAMPLE_FMT_S16, m_rate, &input,
                                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&input);
            if (r < 0 || swr_init(m_resample) < 0) {
                swr_free(&m_resample);
                return E_FAIL;
            }
        }
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* dst = nullptr;
        out->GetPointer(&dst);
        int room = out->GetSize() / (2 * m_channels);
        int got = swr_convert(m_resample, &dst, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got < 0) {
            out->Release();
            return S_OK;
        }
        REFERENCE_TIME start = m_base + static_cast<REFERENCE_TIME>(m_samplesOut * UNITS / m_rate);
        // The sound stops at the end of the segment.
        if (m_segmentLength != MAX_TIME) {
            if (start >= m_segmentLength) {
                out->Release();
                return S_OK;
            }
            int64_t allowed = (m_segmentLength - m_base) * m_rate / UNITS - m_samplesOut;
            if (allowed < got)
                got = static_cast<int>(std::max<int64_t>(0, allowed));
        }
        m_samplesOut += got;
        REFERENCE_TIME stop = m_base + static_cast<REFERENCE_TIME>(m_samplesOut * UNITS / m_rate);
        out->SetActualDataLength(got * 2 * m_channels);
        out->SetTime(&start, &stop);
        out->SetSyncPoint(TRUE);
        out->SetDiscontinuity(m_samplesOut == got);
        hr = got > 0 ? m_pOutput->Deliver(out) : S_OK;
        out->Release();
        return hr;
    }

    AVCodecContext* m_codec = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_resample = nullptr;
    int m_channels = 0;
    int m_rate = 0;
    bool m_haveBase = false;
    REFERENCE_TIME m_base = 0;
    int64_t m_samplesOut = 0;
    std::map<int64_t, bool> m_preroll;
    bool m_untimedPreroll = false;
    bool m_lastPreroll = false;
    REFERENCE_TIME m_segmentLength = MAX_TIME;
};

} // namespace

CUnknown* CreateMpegAudioDecoder(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegAudioDecoder(pUnk);
}

} // namespace kn::dshow
