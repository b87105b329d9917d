// The MPEG Video Decoder: MPEG-1 video payload to I420, RGB32 or RGB24
// (offered in that order; RGB as bottom-up bitmaps), through libavcodec on
// one thread, so that the frames are the same however the stream was
// reached. Frames before the segment's start (preroll) are decoded and not
// delivered; so are frames at or after its stop.

#include <cstring>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "platform/directshow/filters/AvioReader.h"
#include "platform/directshow/filters/MpegHeaders.h"
#include "platform/directshow/filters/SystemFilters.h"

namespace kn::dshow {

namespace {

constexpr DWORD kFourccI420 = 0x30323449; // 'I420'

struct OutputKind {
    const GUID* subtype;
    WORD bits;
    DWORD compression;
};
const OutputKind kOutputs[] = {
    {&MEDIASUBTYPE_I420, 12, kFourccI420},
    {&MEDIASUBTYPE_RGB32, 32, BI_RGB},
    {&MEDIASUBTYPE_RGB24, 24, BI_RGB},
};

DWORD ImageBytes(LONG width, LONG height, WORD bits) {
    if (bits == 12)
        return static_cast<DWORD>(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2));
    return WIDTHBYTES(static_cast<DWORD>(width) * bits) * static_cast<DWORD>(height);
}

class MpegVideoDecoder final : public CTransformFilter {
public:
    explicit MpegVideoDecoder(LPUNKNOWN pUnk) : CTransformFilter("MPEG Video Decoder", pUnk, CLSID_CMpegVideoCodec) {}
    ~MpegVideoDecoder() override { Close(); }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (!IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1Payload) && !IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1Packet))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const MPEG1VIDEOINFO* info = Mpeg1VideoInfoOf(mt);
        if (!info || !SaneBitmapHeader(info->hdr.bmiHeader) || info->hdr.bmiHeader.biHeight < 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // The sequence header, when given, must agree with the picture size.
        if (info->cbSequenceHeader > 0) {
            mpeg::SequenceHeader seq;
            if (!mpeg::ParseSequenceHeader(info->bSequenceHeader, info->cbSequenceHeader, &seq) ||
                seq.width != info->hdr.bmiHeader.biWidth || seq.height != info->hdr.bmiHeader.biHeight)
                return VFW_E_TYPE_NOT_ACCEPTED;
        }
        return S_OK;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition >= static_cast<int>(sizeof(kOutputs) / sizeof(kOutputs[0])))
            return VFW_S_NO_MORE_ITEMS;
        const MPEG1VIDEOINFO* in = Mpeg1VideoInfoOf(&m_pInput->CurrentMediaType());
        if (!in)
            return E_UNEXPECTED;
        const OutputKind& kind = kOutputs[iPosition];
        LONG w = in->hdr.bmiHeader.biWidth, h = in->hdr.bmiHeader.biHeight;
        pmt->InitMediaType();
        pmt->SetType(&MEDIATYPE_Video);
        pmt->SetSubtype(kind.subtype);
        pmt->SetFormatType(&FORMAT_VideoInfo);
        pmt->SetTemporalCompression(FALSE);
        pmt->SetSampleSize(ImageBytes(w, h, kind.bits));
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!vih)
            return E_OUTOFMEMORY;
        vih->rcSource = {0, 0, w, h};
        vih->rcTarget = vih->rcSource;
        vih->AvgTimePerFrame = in->hdr.AvgTimePerFrame;
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = w;
        vih->bmiHeader.biHeight = h;
        vih->bmiHeader.biPlanes = 1;
        vih->bmiHeader.biBitCount = kind.bits;
        vih->bmiHeader.biCompression = kind.compression;
        vih->bmiHeader.biSizeImage = ImageBytes(w, h, kind.bits);
        vih->dwBitRate = static_cast<DWORD>(std::min<LONGLONG>(
            0xFFFFFFFFLL, static_cast<LONGLONG>(vih->bmiHeader.biSizeImage) * 8 * UNITS /
                              std::max<LONGLONG>(1, in->hdr.AvgTimePerFrame)));
        return S_OK;
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const MPEG1VIDEOINFO* src = Mpeg1VideoInfoOf(in);
        const VIDEOINFOHEADER* dst = VideoInfoOf(out);
        if (!src || !dst || !IsEqualGUID(out->majortype, MEDIATYPE_Video) ||
            !IsEqualGUID(out->formattype, FORMAT_VideoInfo))
            return VFW_E_TYPE_NOT_ACCEPTED;
        for (const OutputKind& kind : kOutputs) {
            if (!IsEqualGUID(out->subtype, *kind.subtype))
                continue;
            const BITMAPINFOHEADER& b = dst->bmiHeader;
            LONG height = kind.bits == 12 ? b.biHeight : (b.biHeight < 0 ? -b.biHeight : b.biHeight);
            if (b.biWidth != src->hdr.bmiHeader.biWidth || height != src->hdr.bmiHeader.biHeight ||
                b.biBitCount != kind.bits || b.biCompression != kind.compression)
                return VFW_E_TYPE_NOT_ACCEPTED;
            return S_OK;
        }
        return VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override {
        const VIDEOINFOHEADER* vih = VideoInfoOf(&m_pOutput->CurrentMediaType());
        if (!vih)
            return E_UNEXPECTED;
        ALLOCATOR_PROPERTIES request{};
        request.cBuffers = 3;
        request.cbBuffer = static_cast<LONG>(ImageBytes(vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight),
                                                        vih->bmiHeader.biBitCount));
        request.cbAlign = props && props->cbAlign > 0 ? props->cbAlign : 1;
        request.cbPrefix = props ? props->cbPrefix : 0;
        if (props && props->cBuffers > request.cBuffers)
            request.cBuffers = props->cBuffers;
        ALLOCATOR_PROPERTIES actual{};
        HRESULT hr = pAlloc->SetProperties(&request, &actual);
        if (FAILED(hr))
            return hr;
        return actual.cbBuffer < request.cbBuffer ? E_FAIL : S_OK;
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
        int64_t pts = AV_NOPTS_VALUE;
        if (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) {
            pts = props->tStart;
            REFERENCE_TIME stop = (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? props->tStop : props->tStart;
            m_stops[pts] = stop;
            // Times of frames long gone are forgotten.
            while (m_stops.size() > 64)
                m_stops.erase(m_stops.begin());
        }
        return Parse(data, length, pts);
    }

    HRESULT EndOfStream() override {
        CAutoLock lock(&m_csReceive);
        if (m_codec) {
            Parse(nullptr, 0, AV_NOPTS_VALUE);
            Decode(nullptr);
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
    bool Open() {
        Close();
        QuietCodecLog();
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO);
        if (!codec)
            return false;
        m_codec = avcodec_alloc_context3(codec);
        m_parser = av_parser_init(AV_CODEC_ID_MPEG1VIDEO);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_codec || !m_parser || !m_packet || !m_frame) {
            Close();
            return false;
        }
        m_codec->thread_count = 1;
        const MPEG1VIDEOINFO* info = Mpeg1VideoInfoOf(&m_pInput->CurrentMediaType());
        if (info && info->cbSequenceHeader > 0) {
            m_codec->extradata = static_cast<uint8_t*>(av_mallocz(info->cbSequenceHeader + AV_INPUT_BUFFER_PADDING_SIZE));
            if (m_codec->extradata) {
                std::memcpy(m_codec->extradata, info->bSequenceHeader, info->cbSequenceHeader);
                m_codec->extradata_size = static_cast<int>(info->cbSequenceHeader);
            }
        }
        if (avcodec_open2(m_codec, codec, nullptr) < 0) {
            Close();
            return false;
        }
        m_stops.clear();
        return true;
    }

    void Close() {
        if (m_parser)
            av_parser_close(m_parser);
        m_parser = nullptr;
        avcodec_free_context(&m_codec);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        sws_freeContext(m_scale);
        m_scale = nullptr;
    }

    // The parser makes whole pictures of whatever pieces the samples hold.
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
                m_packet->dts = m_parser->dts;
                HRESULT hr = Decode(m_packet);
                av_packet_unref(m_packet);
                if (FAILED(hr))
                    result = hr;
            }
            if (!data)
                break;
        } while (length > 0);
        return result;
    }

    HRESULT Decode(const AVPacket* packet) {
        if (avcodec_send_packet(m_codec, packet) < 0 && packet)
            return S_OK; // a damaged picture: the decoder goes on with the next
        HRESULT result = S_OK;
        while (avcodec_receive_frame(m_codec, m_frame) >= 0) {
            HRESULT hr = Output(m_frame);
            av_frame_unref(m_frame);
            if (hr != S_OK && SUCCEEDED(result))
                result = hr;
        }
        return result;
    }

    HRESULT Output(const AVFrame* frame) {
        const VIDEOINFOHEADER* vih = VideoInfoOf(&m_pOutput->CurrentMediaType());
        if (!vih)
            return E_UNEXPECTED;
        LONG w = vih->bmiHeader.biWidth;
        LONG h = std::abs(vih->bmiHeader.biHeight);
        if (frame->width != w || frame->height != h || frame->format != AV_PIX_FMT_YUV420P)
            return S_OK; // a picture of another size than the stream's: not shown
        int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        REFERENCE_TIME start = 0, stop = 0;
        bool timed = pts != AV_NOPTS_VALUE;
        if (timed) {
            start = pts;
            auto it = m_stops.find(pts);
            stop = it != m_stops.end() ? it->second : start + vih->AvgTimePerFrame;
            // Preroll and frames past the segment's stop are not shown.
            if (start < 0 || (m_segmentLength != MAX_TIME && start >= m_segmentLength))
                return S_OK;
        }
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* dst = nullptr;
        out->GetPointer(&dst);
        WORD bits = vih->bmiHeader.biBitCount;
        LONG bytes = static_cast<LONG>(ImageBytes(w, h, bits));
        if (bytes > out->GetSize()) {
            out->Release();
            return VFW_E_BUFFER_OVERFLOW;
        }
        if (bits == 12) {
            int cw = (w + 1) / 2, ch = (h + 1) / 2;
            BYTE* p = dst;
            for (LONG y = 0; y < h; ++y, p += w)
                std::memcpy(p, frame->data[0] + y * frame->linesize[0], static_cast<size_t>(w));
            for (int plane = 1; plane <= 2; ++plane)
                for (int y = 0; y < ch; ++y, p += cw)
                    std::memcpy(p, frame->data[plane] + y * frame->linesize[plane], static_cast<size_t>(cw));
        } else {
            AVPixelFormat format = bits == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
            m_scale = sws_getCachedContext(m_scale, w, h, AV_PIX_FMT_YUV420P, w, h, format, SWS_BILINEAR, nullptr,
                                           nullptr, nullptr);
            if (!m_scale) {
                out->Release();
                return E_OUTOFMEMORY;
            }
            // A bottom-up bitmap: the first row of the picture is the last in memory.
            int stride = static_cast<int>(WIDTHBYTES(static_cast<DWORD>(w) * bits));
            uint8_t* planes[4] = {dst + static_cast<ptrdiff_t>(stride) * (h - 1), nullptr, nullptr, nullptr};
            int strides[4] = {-stride, 0, 0, 0};
            sws_scale(m_scale, frame->data, frame->linesize, 0, h, planes, strides);
        }
        out->SetActualDataLength(bytes);
        if (timed)
            out->SetTime(&start, &stop);
        out->SetSyncPoint(TRUE);
        out->SetDiscontinuity(m_firstOut);
        m_firstOut = false;
        hr = m_pOutput->Deliver(out);
        out->Release();
        return hr;
    }

    AVCodecContext* m_codec = nullptr;
    AVCodecParserContext* m_parser = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scale = nullptr;
    std::map<int64_t, REFERENCE_TIME> m_stops;
    REFERENCE_TIME m_segmentLength = MAX_TIME;
    bool m_firstOut = true;
};

} // namespace

CUnknown* CreateMpegVideoDecoder(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegVideoDecoder(pUnk);
}

} // namespace kn::dshow
