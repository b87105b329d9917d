// The DV Video Decoder: DV video (each sample one frame) to I420, YUY2,
// RGB24 or RGB32 (offered in that order; RGB as bottom-up bitmaps),
// through libavcodec's DV decoder on one thread. IIPDVDec picks the size:
// full (720 wide), half, quarter or DC (an eighth); a change while the
// output is connected reconnects it with the new size.

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/directshow/filters/CodecInput.h"
#include "platform/directshow/filters/SystemFilters.h"
#include "platform/directshow/filters/VideoFrames.h"

namespace kn::dshow {

namespace {

// Turns compressed DV frames into uncompressed pictures at a size the application picks.
// GetMediaType and CheckTransform both take the picture size from OutputSize, so the types offered
// and the types accepted agree. While streaming, Remember keeps a sample's properties in m_props,
// and the callback from Sink reads them to time the decoded frame, drop it or deliver it through
// m_writer. The resolution changes only while the filter is stopped, since the size agreed with
// the output pin depends on it.
const OutputKind kOutputs[] = {kI420, kYUY2, kRGB24, kRGB32};
constexpr size_t kOutputCount = sizeof(kOutputs) / sizeof(kOutputs[0]);

bool IsDvSubtype(const GUID& subtype) {
    return IsEqualGUID(subtype, MEDIASUBTYPE_dvsd) || IsEqualGUID(subtype, MEDIASUBTYPE_dvsl) ||
           IsEqualGUID(subtype, MEDIASUBTYPE_dvhd);
}

class DvDecoder final : public CodecTransform, public IIPDVDec {
public:
    explicit DvDecoder(LPUNKNOWN pUnk) : CodecTransform("DV Video Decoder", pUnk, CLSID_DVVideoCodec) {}
    // Close runs here while m_writer still exists; called from a base destructor, the virtual call
    // would no longer reach this class's override.
    ~DvDecoder() override { Close(); }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IIPDVDec))
            return GetInterface(static_cast<IIPDVDec*>(this), ppv);
        return CodecTransform::NonDelegatingQueryInterface(riid, ppv);
    }

    // IIPDVDec
    STDMETHODIMP get_IPDisplay(int* displayPix) override {
        if (!displayPix)
            return E_POINTER;
        *displayPix = m_resolution;
        return S_OK;
    }
    STDMETHODIMP put_IPDisplay(int displayPix) override {
        // OutputSize uses the distance from DVRESOLUTION_FULL as a shift count, so a value outside
        // this range must not reach m_resolution.
        if (displayPix < DVRESOLUTION_FULL || displayPix > DVRESOLUTION_DC)
            return E_INVALIDARG;
        CAutoLock lock(&m_csFilter);
        // Setting the current value again succeeds even while running; only a real change needs a
        // stopped filter.
        if (displayPix == m_resolution)
            return S_OK;
        if (m_State != State_Stopped)
            return VFW_E_NOT_STOPPED;
        // Set before reconnecting, because the types exchanged during the reconnect take their
        // size from m_resolution.
        m_resolution = displayPix;
        if (m_pOutput->IsConnected())
            return ReconnectPin(m_pOutput, nullptr);
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !IsDvSubtype(mt->subtype))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
        if (!vih || !SaneBitmapHeader(vih->bmiHeader))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // A negative biHeight marks a top-down picture, so the line count is its absolute value.
        LONG w = vih->bmiHeader.biWidth, h = std::abs(vih->bmiHeader.biHeight);
        return w == 720 && (h == 576 || h == 480) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition >= static_cast<int>(kOutputCount))
            return VFW_S_NO_MORE_ITEMS;
        const VIDEOINFOHEADER* in = VideoInfoOf(&m_pInput->CurrentMediaType());
        if (!in)
            return E_UNEXPECTED;
        LONG w = 0, h = 0;
        OutputSize(&w, &h);
        return MakeVideoType(pmt, kOutputs[iPosition], w, h, in->AvgTimePerFrame);
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        if (FAILED(CheckInputType(in)))
            return VFW_E_TYPE_NOT_ACCEPTED;
        LONG w = 0, h = 0;
        // Measures the input type being proposed, which need not be the one the pin is connected
        // with now.
        OutputSize(&w, &h, in);
        const OutputKind* kind = nullptr;
        return MatchVideoType(out, kOutputs, kOutputCount, w, h, &kind) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override {
        const VIDEOINFOHEADER* vih = VideoInfoOf(&m_pOutput->CurrentMediaType());
        if (!vih)
            return E_UNEXPECTED;
        LONG bytes = static_cast<LONG>(
            ImageBytes(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, vih->bmiHeader.biBitCount));
        return SizeAllocator(pAlloc, props, 3, bytes);
    }

private:
    // The picture size the resolution gives for the input's frames.
    void OutputSize(LONG* w, LONG* h, const CMediaType* in = nullptr) {
        const VIDEOINFOHEADER* vih = VideoInfoOf(in ? in : &m_pInput->CurrentMediaType());
        LONG fullHeight = vih ? std::abs(vih->bmiHeader.biHeight) : 576;
        // The resolutions are consecutive values, so each step halves both sides: a 576-line input
        // gives 720x576 at full, 180x144 at quarter (shift 2) and 90x72 at DC (shift 3).
        int shift = m_resolution - DVRESOLUTION_FULL;
        *w = 720 >> shift;
        *h = fullHeight >> shift;
    }

    void Remember(const AM_SAMPLE2_PROPERTIES& props) override { m_props = props; }

    bool Open() override { return m_input.Open(AV_CODEC_ID_DVVIDEO, nullptr, 0, true); }

    void Close() override {
        CodecTransform::Close();
        m_writer.Reset();
    }

    // Frames come out as they went in: each with its sample's times.
    CodecInput::Output Sink() override {
        return [this](AVFrame* frame, int64_t) {
            bool timed = (m_props.dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
            REFERENCE_TIME start = m_props.tStart;
            // With a start but no valid stop, the start serves as the stop too.
            REFERENCE_TIME stop = (m_props.dwSampleFlags & AM_SAMPLE_STOPVALID) ? m_props.tStop : m_props.tStart;
            // Preroll frames, and timed frames that start at or past the segment's end, are
            // decoded but not delivered. S_OK keeps the stream going. A frame without times cannot
            // be compared with the segment, so that test passes it.
            if ((m_props.dwSampleFlags & AM_SAMPLE_PREROLL) ||
                (timed && m_segmentLength != MAX_TIME && start >= m_segmentLength))
                return S_OK;
            HRESULT hr = m_writer.Deliver(m_pOutput, frame, timed ? &start : nullptr, timed ? &stop : nullptr,
                                          (m_props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0);
            return hr;
        };
    }

    int m_resolution = DVRESOLUTION_FULL;
    AM_SAMPLE2_PROPERTIES m_props{};
    FrameWriter m_writer;
};

} // namespace

CUnknown* CreateDvVideoDecoder(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) DvDecoder(pUnk);
}

} // namespace kn::dshow
