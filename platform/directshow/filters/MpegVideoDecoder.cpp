// The MPEG Video Decoder: MPEG-1 video payload to I420, RGB32 or RGB24
// (offered in that order; RGB as bottom-up bitmaps), through libavcodec on
// one thread, so that the frames are the same however the stream was
// reached. Frames before the segment's start (preroll) are decoded and not
// delivered; so are frames at or after its stop.

#include <cstring>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/directshow/filters/CodecInput.h"
#include "platform/directshow/filters/MpegHeaders.h"
#include "platform/directshow/filters/SystemFilters.h"
#include "platform/directshow/filters/VideoFrames.h"

namespace kn::dshow {

namespace {

// The index here is the position that GetMediaType offers, and CheckTransform matches against the
// same table, so an added entry is both offered and accepted.
const OutputKind kOutputs[] = {kI420, kRGB32, kRGB24};
constexpr size_t kOutputCount = sizeof(kOutputs) / sizeof(kOutputs[0]);

// Remember notes the times of input samples; decoded pictures come back through the function from
// Sink to Output, which pairs the two by start time.
class MpegVideoDecoder final : public CodecTransform {
public:
    explicit MpegVideoDecoder(LPUNKNOWN pUnk) : CodecTransform("MPEG Video Decoder", pUnk, CLSID_CMpegVideoCodec) {}
    // Closing has to happen here: once the base destructor runs, a virtual call no longer reaches
    // this class and m_writer is already gone.
    ~MpegVideoDecoder() override { Close(); }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video))
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (!IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1Payload) && !IsEqualGUID(mt->subtype, MEDIASUBTYPE_MPEG1Packet))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const MPEG1VIDEOINFO* info = Mpeg1VideoInfoOf(mt);
        // A negative height would mean a top-down bitmap; it is refused because the code below
        // uses the height as the picture size.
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
        if (iPosition >= static_cast<int>(kOutputCount))
            return VFW_S_NO_MORE_ITEMS;
        const MPEG1VIDEOINFO* in = Mpeg1VideoInfoOf(&m_pInput->CurrentMediaType());
        if (!in)
            return E_UNEXPECTED;
        return MakeVideoType(pmt, kOutputs[iPosition], in->hdr.bmiHeader.biWidth, in->hdr.bmiHeader.biHeight,
                             in->hdr.AvgTimePerFrame);
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const MPEG1VIDEOINFO* src = Mpeg1VideoInfoOf(in);
        const OutputKind* kind = nullptr;
        return src && MatchVideoType(out, kOutputs, kOutputCount, src->hdr.bmiHeader.biWidth,
                                     src->hdr.bmiHeader.biHeight, &kind)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override {
        const VIDEOINFOHEADER* vih = VideoInfoOf(&m_pOutput->CurrentMediaType());
        if (!vih)
            return E_UNEXPECTED;
        LONG bytes = static_cast<LONG>(
            ImageBytes(vih->bmiHeader.biWidth, std::abs(vih->bmiHeader.biHeight), vih->bmiHeader.biBitCount));
        return SizeAllocator(pAlloc, props, 3, bytes);
    }

private:
    void Remember(const AM_SAMPLE2_PROPERTIES& props) override {
        if (!(props.dwSampleFlags & AM_SAMPLE_TIMEVALID))
            return;
        // The key is the exact start time, which Output looks up again. A sample without a stop
        // time is noted with its stop equal to its start. The map is ordered by start, so the loop
        // below drops the earliest starts first.
        m_stops[props.tStart] = (props.dwSampleFlags & AM_SAMPLE_STOPVALID) ? props.tStop : props.tStart;
        // Times of frames long gone are forgotten.
        while (m_stops.size() > 64)
            m_stops.erase(m_stops.begin());
    }

    bool Open() override {
        const MPEG1VIDEOINFO* info = Mpeg1VideoInfoOf(&m_pInput->CurrentMediaType());
        // Stops noted for an earlier stream could match a new frame with the same start time, so
        // they go before decoding begins.
        m_stops.clear();
        return m_input.Open(AV_CODEC_ID_MPEG1VIDEO, info ? info->bSequenceHeader : nullptr,
                            info ? info->cbSequenceHeader : 0);
    }

    void Close() override {
        CodecTransform::Close();
        m_writer.Reset();
    }

    CodecInput::Output Sink() override {
        // The function holds a bare this, so it must not be called after the filter is gone. Its
        // second argument is ignored because Output takes the time from the frame itself.
        return [this](AVFrame* frame, int64_t) { return Output(frame); };
    }

    // Frames that are left out return S_OK, so skipping one does not count as a failure. A frame
    // without a timestamp bypasses the segment test and is delivered with null times.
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
            // Zero is the segment's start: with a length of 10000000, a frame at 9600000 is
            // delivered and one at 10000000 is not.
            start = pts;
            // Decoding can reorder pictures, so the stop is found by start time and not by
            // arrival. With no entry for 800000 and 400000 per frame, the stop becomes 1200000.
            auto it = m_stops.find(pts);
            stop = it != m_stops.end() ? it->second : start + vih->AvgTimePerFrame;
            // Preroll and frames past the segment's stop are not shown.
            if (start < 0 || (m_segmentLength != MAX_TIME && start >= m_segmentLength))
                return S_OK;
        }
        HRESULT hr = m_writer.Deliver(m_pOutput, frame, timed ? &start : nullptr, timed ? &stop : nullptr, m_firstOut);
        m_firstOut = false;
        return hr;
    }

    FrameWriter m_writer;
    std::map<int64_t, REFERENCE_TIME> m_stops;
    bool m_firstOut = true;
};

} // namespace

// Construction reports no error, so the HRESULT is unused; a failed allocation gives null.
CUnknown* CreateMpegVideoDecoder(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) MpegVideoDecoder(pUnk);
}

} // namespace kn::dshow
