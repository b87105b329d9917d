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

#include "platform/directshow/filters/CodecInput.h"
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

class MpegVideoDecoder final : public CodecTransform {
public:
    explicit MpegVideoDecoder(LPUNKNOWN pUnk) : CodecTransform("MPEG Video Decoder", pUnk, CLSID_CMpegVideoCodec) {}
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
        LONG bytes = static_cast<LONG>(
            ImageBytes(vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight), vih->bmiHeader.biBitCount));
        return RequestBuffers(pAlloc, props, 3, bytes);
    }

private:
    void Remember(const AM_SAMPLE2_PROPERTIES& props) override {
        if (!(props.dwSampleFlags & AM_SAMPLE_TIMEVALID))
            return;
        m_stops[props.tStart] = (props.dwSampleFlags & AM_SAMPLE_STOPVALID) ? props.tStop : props.tStart;
        // Times of frames long gone are forgotten.
        while (m_stops.size() > 64)
            m_stops.erase(m_stops.begin());
    }

    bool Open() override {
        const MPEG1VIDEOINFO* info = Mpeg1VideoInfoOf(&m_pInput->CurrentMediaType());
        m_stops.clear();
        return m_input.Open(AV_CODEC_ID_MPEG1VIDEO, info ? info->bSequenceHeader : nullptr,
                            info ? info->cbSequenceHeader : 0);
    }

    void Close() override {
        CodecTransform::Close();
        sws_freeContext(m_scale);
        m_scale = nullptr;
    }

    CodecInput::Output Sink() override {
        return [this](AVFrame* frame, int64_t) { return Output(frame); };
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

    SwsContext* m_scale = nullptr;
    std::map<int64_t, REFERENCE_TIME> m_stops;
    bool m_firstOut = true;
};

} // namespace

CUnknown* CreateMpegVideoDecoder(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegVideoDecoder(pUnk);
}

} // namespace kn::dshow
