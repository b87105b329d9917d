// The converters intelligent connection puts between a source and what
// takes its stream:
// - the Color Space Converter: uncompressed video (RGB, YUY2, UYVY, I420,
//   YV12) to RGB32, RGB24, RGB565 or RGB555 of the same size, with
//   libswscale;
// - the AVI Decompressor: compressed video to RGB24 or RGB32 through the
//   installed video compressors;
// - the ACM Wrapper: compressed sound to PCM through the Audio Compression
//   Manager (which does not encode).

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/directshow/filters/SystemFilters.h"
#include "platform/directshow/filters/VideoFrames.h"
#include "platform/mm/Acm.h"
#include "platform/mm/Icm.h"

namespace kn::dshow {

namespace {

// ---- Color Space Converter ----------------------------------------------------

struct InputKind {
    const GUID* subtype;
    AVPixelFormat format;
};
// RGB subtypes map to the BGR formats because their bytes start with blue. YV12 shares a format
// with I420 and IYUV, since only the order of its chroma planes differs and Transform swaps those.
// The AVI Decompressor also reads this table, to refuse the codes listed here.
const InputKind kInputs[] = {
    {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGRA},    {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24},
    {&MEDIASUBTYPE_RGB565, AV_PIX_FMT_RGB565LE}, {&MEDIASUBTYPE_RGB555, AV_PIX_FMT_RGB555LE},
    {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422},  {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422},
    {&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P},  {&MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P},
    {&MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P},
};

constexpr OutputKind kRGB565{&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS};
constexpr OutputKind kRGB555{&MEDIASUBTYPE_RGB555, 16, BI_RGB};
// The order is the order of preference: GetMediaType offers RGB32 first and RGB555 last.
const OutputKind kRgbOutputs[] = {kRGB32, kRGB24, kRGB565, kRGB555};

// Gives the table entry for a video type this converter can read, or null. The header has passed
// SaneBitmapHeader by then, so callers may compute with its size. The entry is static and needs no
// freeing.
const InputKind* FindInput(const CMediaType* mt) {
    if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !IsEqualGUID(mt->formattype, FORMAT_VideoInfo))
        return nullptr;
    const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
    if (!vih || !SaneBitmapHeader(vih->bmiHeader))
        return nullptr;
    for (const InputKind& k : kInputs)
        if (IsEqualGUID(mt->subtype, *k.subtype))
            return &k;
    return nullptr;
}

// Depth alone settles 32 and 24 bits. The two 16-bit kinds are told apart by compression:
// BI_BITFIELDS means 565, BI_RGB means 555.
AVPixelFormat OutputFormat(const OutputKind& k) {
    if (k.bits == 32)
        return AV_PIX_FMT_BGRA;
    if (k.bits == 24)
        return AV_PIX_FMT_BGR24;
    return k.compression == BI_BITFIELDS ? AV_PIX_FMT_RGB565LE : AV_PIX_FMT_RGB555LE;
}

// Converts one picture per sample. The connected types are read again on each Transform, and the
// only state kept between samples is the libswscale context.
class ColorConverter final : public CTransformFilter {
public:
    explicit ColorConverter(LPUNKNOWN pUnk) : CTransformFilter("Color Space Converter", pUnk, CLSID_Colour) {}
    ~ColorConverter() override { sws_freeContext(m_scale); }

    HRESULT CheckInputType(const CMediaType* mt) override {
        return FindInput(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Positions 0 to 3 index kRgbOutputs and 4 ends the list. The sign of the height is dropped,
    // so a top-down source of -240 lines is offered as 240.
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition >= static_cast<int>(sizeof(kRgbOutputs) / sizeof(kRgbOutputs[0])))
            return VFW_S_NO_MORE_ITEMS;
        const VIDEOINFOHEADER* in = VideoInfoOf(&m_pInput->CurrentMediaType());
        if (!in)
            return E_UNEXPECTED;
        return MakeVideoType(pmt, kRgbOutputs[iPosition], in->bmiHeader.biWidth, std::abs(in->bmiHeader.biHeight),
                             in->AvgTimePerFrame);
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const VIDEOINFOHEADER* src = VideoInfoOf(in);
        const OutputKind* kind = nullptr;
        if (!FindInput(in) || !src)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // The source's own width and height are asked for, because this filter changes the pixel
        // format and not the size.
        bool match = MatchVideoType(out, kRgbOutputs, sizeof(kRgbOutputs) / sizeof(kRgbOutputs[0]),
                                    src->bmiHeader.biWidth, std::abs(src->bmiHeader.biHeight), &kind);
        // The same type in and out needs no converter.
        return match && !IsEqualGUID(in->subtype, out->subtype) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override {
        const VIDEOINFOHEADER* vih = VideoInfoOf(&m_pOutput->CurrentMediaType());
        if (!vih)
            return E_UNEXPECTED;
        return SizeAllocator(pAlloc, props, 2, static_cast<LONG>(vih->bmiHeader.biSizeImage));
    }

    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override {
        const CMediaType& inType = m_pInput->CurrentMediaType();
        const InputKind* kind = FindInput(&inType);
        const VIDEOINFOHEADER* src = VideoInfoOf(&inType);
        const VIDEOINFOHEADER* dst = VideoInfoOf(&m_pOutput->CurrentMediaType());
        if (!kind || !src || !dst)
            return E_UNEXPECTED;
        const BITMAPINFOHEADER& sb = src->bmiHeader;
        int w = sb.biWidth, h = std::abs(sb.biHeight);
        BYTE* in = nullptr;
        BYTE* out = nullptr;
        pIn->GetPointer(&in);
        pOut->GetPointer(&out);
        bool yuv = kind->format == AV_PIX_FMT_YUYV422 || kind->format == AV_PIX_FMT_UYVY422 ||
                   kind->format == AV_PIX_FMT_YUV420P;
        // The least a whole picture takes: 12 bits a pixel for planar YUV, 16 for packed YUV, and
        // for RGB rows rounded up to 4 bytes. A 24-bit row of 5 pixels is 15 bytes and takes 16.
        // It is tested before scaling because sws_scale is not told how long the buffer is.
        DWORD need = yuv ? ImageBytes(w, h, kind->format == AV_PIX_FMT_YUV420P ? 12 : 16)
                         : WIDTHBYTES(static_cast<DWORD>(w) * sb.biBitCount) * static_cast<DWORD>(h);
        if (pIn->GetActualDataLength() < static_cast<LONG>(need))
            return S_FALSE; // a picture cut short is not shown
        const uint8_t* planes[4] = {in, nullptr, nullptr, nullptr};
        int strides[4] = {0, 0, 0, 0};
        if (kind->format == AV_PIX_FMT_YUV420P) {
            // Chroma planes are half the size each way, rounded up, and follow the luma without
            // row padding. At 320x240 the luma takes 76800 bytes, so the first chroma plane starts
            // at 76800 and the second, after 160x120 bytes, at 96000.
            int cw = (w + 1) / 2, ch = (h + 1) / 2;
            const uint8_t* u = in + static_cast<ptrdiff_t>(w) * h;
            const uint8_t* v = u + static_cast<ptrdiff_t>(cw) * ch;
            bool yv12 = IsEqualGUID(inType.subtype, MEDIASUBTYPE_YV12);
            // Here u and v name the first and second plane in memory. libswscale wants U in
            // planes[1], and YV12 stores V first, so its two are exchanged; otherwise red and blue
            // would be mixed up.
            planes[1] = yv12 ? v : u;
            planes[2] = yv12 ? u : v;
            strides[0] = w;
            strides[1] = strides[2] = cw;
        } else if (yuv) {
            // Two pixels share 4 bytes, so an odd width is rounded up to a whole pair: 5 pixels
            // take 12 bytes.
            strides[0] = ((w + 1) / 2) * 4;
        } else {
            int stride = static_cast<int>(WIDTHBYTES(static_cast<DWORD>(w) * sb.biBitCount));
            // Bottom-up unless the height is negative.
            if (sb.biHeight > 0) {
                // The top row of a bottom-up picture is last in memory, so reading starts there
                // and steps backwards. With 3 rows of 12 bytes the rows are read at offsets 24, 12
                // and 0.
                planes[0] = in + static_cast<ptrdiff_t>(stride) * (h - 1);
                strides[0] = -stride;
            } else {
                strides[0] = stride;
            }
        }
        const OutputKind* outKind = nullptr;
        // Matched again because the kind chosen at connection is not stored. The return value is
        // not needed: outKind stays null unless a kind was found.
        MatchVideoType(&m_pOutput->CurrentMediaType(), kRgbOutputs, sizeof(kRgbOutputs) / sizeof(kRgbOutputs[0]), w,
                       h, &outKind);
        if (!outKind)
            return E_UNEXPECTED;
        // Returns the same context while size and formats are unchanged. Otherwise it frees the
        // old one and makes another, so the result must replace m_scale, even when it is null.
        m_scale = sws_getCachedContext(m_scale, w, h, kind->format, w, h, OutputFormat(*outKind), SWS_BILINEAR,
                                       nullptr, nullptr, nullptr);
        if (!m_scale)
            return E_OUTOFMEMORY;
        int dstStride = static_cast<int>(WIDTHBYTES(static_cast<DWORD>(w) * outKind->bits));
        // Output rows are written bottom-up whichever way the source runs, again by starting at
        // the last row with a negative stride.
        uint8_t* dstPlanes[4] = {out + static_cast<ptrdiff_t>(dstStride) * (h - 1), nullptr, nullptr, nullptr};
        int dstStrides[4] = {-dstStride, 0, 0, 0};
        sws_scale(m_scale, planes, strides, 0, h, dstPlanes, dstStrides);
        pOut->SetActualDataLength(static_cast<LONG>(dst->bmiHeader.biSizeImage));
        return S_OK;
    }

private:
    // Owned here; null until the first picture is converted.
    SwsContext* m_scale = nullptr;
};

// ---- AVI Decompressor ---------------------------------------------------------

const OutputKind kDecompressed[] = {kRGB24, kRGB32};

// Decodes through an installed video codec. The type checks each open a codec for one question and
// close it again, while m_hic is the streaming instance and lives from StartStreaming until
// CloseCodec.
class AviDecompressor final : public CTransformFilter {
public:
    explicit AviDecompressor(LPUNKNOWN pUnk) : CTransformFilter("AVI Decompressor", pUnk, CLSID_AVIDec) {}
    ~AviDecompressor() override { CloseCodec(); }

    HRESULT CheckInputType(const CMediaType* mt) override {
        const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !vih || !SaneBitmapHeader(vih->bmiHeader))
            return VFW_E_TYPE_NOT_ACCEPTED;
        DWORD code = vih->bmiHeader.biCompression;
        // These two mark uncompressed pixels, for which there is nothing to decode.
        if (code == BI_RGB || code == BI_BITFIELDS)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // The raw YUV layouts are the Color Space Converter's, though the
        // compressors can read them too.
        for (const InputKind& raw : kInputs)
            if (raw.subtype->Data1 == code)
                return VFW_E_TYPE_NOT_ACCEPTED;
        HIC hic = ICOpen(ICTYPE_VIDEO, code, ICMODE_DECOMPRESS);
        if (!hic)
            return VFW_E_TYPE_NOT_ACCEPTED;
        BITMAPINFOHEADER in = vih->bmiHeader;
        // The null output format asks whether the codec can read this input at all; CheckTransform
        // asks later about a particular pair. The header is copied first because the call takes a
        // pointer that is not const.
        LRESULT ok = ICDecompressQuery(hic, &in, nullptr);
        ICClose(hic);
        return ok == ICERR_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition >= static_cast<int>(sizeof(kDecompressed) / sizeof(kDecompressed[0])))
            return VFW_S_NO_MORE_ITEMS;
        const VIDEOINFOHEADER* in = VideoInfoOf(&m_pInput->CurrentMediaType());
        if (!in)
            return E_UNEXPECTED;
        return MakeVideoType(pmt, kDecompressed[iPosition], in->bmiHeader.biWidth, std::abs(in->bmiHeader.biHeight),
                             in->AvgTimePerFrame);
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const VIDEOINFOHEADER* src = VideoInfoOf(in);
        const OutputKind* kind = nullptr;
        if (!src || !MatchVideoType(out, kDecompressed, sizeof(kDecompressed) / sizeof(kDecompressed[0]),
                                    src->bmiHeader.biWidth, std::abs(src->bmiHeader.biHeight), &kind))
            return VFW_E_TYPE_NOT_ACCEPTED;
        HIC hic = ICOpen(ICTYPE_VIDEO, src->bmiHeader.biCompression, ICMODE_DECOMPRESS);
        if (!hic)
            return VFW_E_TYPE_NOT_ACCEPTED;
        // Reading the output header here relies on MatchVideoType having accepted that type above.
        BITMAPINFOHEADER a = src->bmiHeader, b = VideoInfoOf(out)->bmiHeader;
        // A codec may decode to one depth and not the other, so the exact pair is put to it.
        LRESULT ok = ICDecompressQuery(hic, &a, &b);
        ICClose(hic);
        return ok == ICERR_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override {
        const VIDEOINFOHEADER* vih = VideoInfoOf(&m_pOutput->CurrentMediaType());
        if (!vih)
            return E_UNEXPECTED;
        return SizeAllocator(pAlloc, props, 2, static_cast<LONG>(vih->bmiHeader.biSizeImage));
    }

    HRESULT StartStreaming() override {
        const VIDEOINFOHEADER* in = VideoInfoOf(&m_pInput->CurrentMediaType());
        const VIDEOINFOHEADER* out = VideoInfoOf(&m_pOutput->CurrentMediaType());
        if (!in || !out)
            return E_UNEXPECTED;
        // The formats are copied so that each Transform uses the same ones the codec was started
        // with.
        m_in = in->bmiHeader;
        m_out = out->bmiHeader;
        m_hic = ICOpen(ICTYPE_VIDEO, m_in.biCompression, ICMODE_DECOMPRESS);
        // Either failure ends in CloseCodec, which copes with a null handle and leaves m_hic null;
        // Transform then answers E_UNEXPECTED.
        if (!m_hic || ICDecompressBegin(m_hic, &m_in, &m_out) != ICERR_OK) {
            CloseCodec();
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT StopStreaming() override {
        CloseCodec();
        return S_OK;
    }

    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override {
        if (!m_hic)
            return E_UNEXPECTED;
        BYTE* in = nullptr;
        BYTE* out = nullptr;
        pIn->GetPointer(&in);
        pOut->GetPointer(&out);
        // The compressed size differs from frame to frame, so it is set in a copy and m_in stays
        // as ICDecompressBegin saw it.
        BITMAPINFOHEADER format = m_in;
        format.biSizeImage = static_cast<DWORD>(pIn->GetActualDataLength());
        // IsSyncPoint answers S_FALSE for a frame that is not a key frame. That is also a success
        // code, hence the comparison with S_OK itself.
        DWORD flags = pIn->IsSyncPoint() == S_OK ? 0 : ICDECOMPRESS_NOTKEYFRAME;
        if (ICDecompress(m_hic, flags, &format, in, &m_out, out) != ICERR_OK)
            return S_FALSE; // a frame that does not decode is not shown
        pOut->SetActualDataLength(static_cast<LONG>(m_out.biSizeImage));
        // A decoded picture stands on its own, even when the compressed frame depended on earlier
        // ones.
        pOut->SetSyncPoint(TRUE);
        return S_OK;
    }

private:
    // Ends decompression before closing the handle, then clears it. StopStreaming and the
    // destructor both come here, and the cleared handle keeps the second call from closing it
    // again.
    void CloseCodec() {
        if (m_hic) {
            ICSendMessage(m_hic, ICM_DECOMPRESS_END, 0, 0);
            ICClose(m_hic);
        }
        m_hic = nullptr;
    }

    HIC m_hic = nullptr;
    BITMAPINFOHEADER m_in{}, m_out{};
};

// ---- ACM Wrapper --------------------------------------------------------------

class AcmWrapper final : public CTransformFilter {
public:
    explicit AcmWrapper(LPUNKNOWN pUnk) : CTransformFilter("ACM Wrapper", pUnk, CLSID_ACMWrapper) {}
    ~AcmWrapper() override { CloseStream(); }

    // Compressed sound is decompressed to PCM; PCM passes as it is.
    HRESULT CheckInputType(const CMediaType* mt) override {
        const WAVEFORMATEX* wfx = WaveFormatOf(mt);
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Audio) || !wfx)
            return VFW_E_TYPE_NOT_ACCEPTED;
        if (IsPcm(wfx))
            return S_OK;
        // Only whether a PCM format exists matters here; the suggestion is dropped, and
        // GetMediaType asks for it again.
        WAVEFORMATEX pcm{};
        return Suggest(wfx, &pcm) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        // There is one output type: the input's own for PCM, otherwise the PCM format that Suggest
        // finds.
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        WAVEFORMATEX pcm{};
        const WAVEFORMATEX* in = WaveFormatOf(&m_pInput->CurrentMediaType());
        if (in && IsPcm(in)) {
            *pmt = m_pInput->CurrentMediaType();
            return S_OK;
        }
        if (!in || !Suggest(in, &pcm))
            return E_UNEXPECTED;
        pmt->InitMediaType();
        // TRUE has the format block filled from pcm as well, which is a local and gone after the
        // return.
        return CreateAudioMediaType(&pcm, pmt, TRUE);
    }

    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const WAVEFORMATEX* src = WaveFormatOf(in);
        const WAVEFORMATEX* dst = WaveFormatOf(out);
        // PassOn copies bytes unchanged, so for PCM the two types must be equal.
        if (src && dst && IsPcm(src))
            return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        WAVEFORMATEX pcm{};
        if (!src || !dst || !Suggest(src, &pcm))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // The output must agree with the format Suggest gives in channels, rate and depth, so a
        // type that asks for another rate or channel count is refused.
        return dst->wFormatTag == WAVE_FORMAT_PCM && dst->nChannels == pcm.nChannels &&
                       dst->nSamplesPerSec == pcm.nSamplesPerSec && dst->wBitsPerSample == pcm.wBitsPerSample
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // At 44100 Hz, 16-bit stereo, 176400 bytes a second give buffers of 88200 bytes. The floor of
    // 4096 matters at low rates: 8000 bytes a second would give only 4000.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) override {
        const WAVEFORMATEX* out = WaveFormatOf(&m_pOutput->CurrentMediaType());
        if (!out)
            return E_UNEXPECTED;
        // Half a second of sound a buffer.
        return SizeAllocator(pAlloc, props, 4, static_cast<LONG>(std::max<DWORD>(out->nAvgBytesPerSec / 2, 4096)));
    }

    HRESULT StartStreaming() override {
        const CMediaType& inType = m_pInput->CurrentMediaType();
        // The whole format block is copied, not just a WAVEFORMATEX, because compressed formats
        // carry codec data behind it.
        m_source.assign(inType.Format(), inType.Format() + inType.FormatLength());
        const WAVEFORMATEX* out = WaveFormatOf(&m_pOutput->CurrentMediaType());
        if (!out)
            return E_UNEXPECTED;
        m_target = *out;
        // m_target has no room for extra bytes, so it must declare none.
        m_target.cbSize = 0;
        m_first = true;
        // Settled once per run. PCM needs no conversion stream, so m_stream stays null and Receive
        // must test m_passThrough before it tests the stream.
        m_passThrough = IsPcm(WaveFormatOf(&inType));
        if (m_passThrough)
            return S_OK;
        if (acmStreamOpen(&m_stream, nullptr, reinterpret_cast<LPWAVEFORMATEX>(m_source.data()), &m_target, nullptr,
                          0, 0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR) {
            // Whatever the failed call left in the handle, the null tests in Receive, EndOfStream
            // and CloseStream must see no stream.
            m_stream = nullptr;
            return E_FAIL;
        }
        return S_OK;
    }
    HRESULT StopStreaming() override {
        CloseStream();
        return S_OK;
    }

    // Each sample converts into as many output samples as it fills; times
    // count the PCM delivered from the first time stamp on.
    HRESULT Receive(IMediaSample* pSample) override {
        if (m_passThrough)
            return PassOn(pSample);
        if (!m_stream)
            return E_UNEXPECTED;
        AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
        // The clock is set again at the first sample and after a discontinuity; a sample without a
        // time stamp sets it to 0. In between, incoming times are ignored and only m_bytesOut
        // moves the clock.
        if (m_first || (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY)) {
            m_base = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? props->tStart : 0;
            m_bytesOut = 0;
        }
        BYTE* data = nullptr;
        LONG length = 0;
        if (FAILED(SampleBytes(pSample, &data, &length)))
            return VFW_E_BUFFER_OVERFLOW;
        // m_first is read for the argument before Convert clears it, so the start flag goes with
        // the first sample of a run only.
        return Convert(data, static_cast<DWORD>(length), m_first ? ACM_STREAMCONVERTF_START : 0);
    }

    HRESULT EndOfStream() override {
        // Gets out the sound the codec still holds. It must come before the base class call, so
        // that this sound is delivered ahead of the end of the stream.
        if (m_stream && !m_passThrough)
            Convert(nullptr, 0, ACM_STREAMCONVERTF_END);
        return CTransformFilter::EndOfStream();
    }

private:
    // Accepts null, which StartStreaming relies on when it passes WaveFormatOf's result straight
    // in.
    static bool IsPcm(const WAVEFORMATEX* wfx) { return wfx && wfx->wFormatTag == WAVE_FORMAT_PCM; }

    // PCM in: the bytes go on in buffers of the output's size, with their times.
    HRESULT PassOn(IMediaSample* in) {
        BYTE* data = nullptr;
        LONG length = 0;
        if (FAILED(SampleBytes(in, &data, &length)))
            return VFW_E_BUFFER_OVERFLOW;
        REFERENCE_TIME t0 = 0, t1 = 0;
        const bool timed = SUCCEEDED(in->GetTime(&t0, &t1));
        LONG done = 0;
        while (done < length) {
            IMediaSample* out = nullptr;
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            BYTE* dst = nullptr;
            out->GetPointer(&dst);
            // A sample larger than the output buffer is split over several passes of the loop.
            const LONG n = std::min(length - done, out->GetSize());
            std::memcpy(dst, data + done, static_cast<size_t>(n));
            out->SetActualDataLength(n);
            if (timed && m_target.nAvgBytesPerSec) {
                // Both times are worked out from the byte offset in the sample, so rounding does
                // not add up and each piece starts where the last one ended. At 176400 bytes a
                // second, bytes 88200 to 176400 run from t0 + 5,000,000 to t0 + 10,000,000.
                REFERENCE_TIME a = t0 + static_cast<REFERENCE_TIME>(done) * UNITS / m_target.nAvgBytesPerSec;
                REFERENCE_TIME b = t0 + static_cast<REFERENCE_TIME>(done + n) * UNITS / m_target.nAvgBytesPerSec;
                out->SetTime(&a, &b);
            }
            out->SetSyncPoint(TRUE);
            hr = m_pOutput->Deliver(out);
            out->Release();
            // S_FALSE stops the loop too: downstream wants no more, and the rest of the sample is
            // dropped.
            if (hr != S_OK)
                return hr;
            done += n;
        }
        return S_OK;
    }

    // Asks the ACM for a PCM format that the source can be decoded to. Only the format tag is
    // prescribed; the zeroed fields are left for the ACM to choose. src must not be null and must
    // really be followed by cbSize bytes, since these are copied along.
    static bool Suggest(const WAVEFORMATEX* src, WAVEFORMATEX* pcm) {
        std::vector<BYTE> copy(sizeof(WAVEFORMATEX) + src->cbSize);
        std::memcpy(copy.data(), src, copy.size());
        *pcm = WAVEFORMATEX{};
        pcm->wFormatTag = WAVE_FORMAT_PCM;
        return acmFormatSuggest(nullptr, reinterpret_cast<LPWAVEFORMATEX>(copy.data()), pcm, sizeof(WAVEFORMATEX),
                                ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR;
    }

    // Converts one sample's bytes, delivering a buffer for each pass that yields sound. Normally
    // it runs until the input is used up. With the end flag it also runs on no input, until a pass
    // yields nothing.
    HRESULT Convert(BYTE* data, DWORD length, DWORD flags) {
        m_first = false;
        while (length > 0 || (flags & ACM_STREAMCONVERTF_END)) {
            IMediaSample* out = nullptr;
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            BYTE* dst = nullptr;
            out->GetPointer(&dst);
            ACMSTREAMHEADER header{};
            header.cbStruct = sizeof(header);
            header.pbSrc = data;
            header.cbSrcLength = length;
            header.pbDst = dst;
            // Limits a pass to what one delivery buffer holds; input that did not fit is converted
            // on the next pass into a new buffer.
            header.cbDstLength = static_cast<DWORD>(out->GetSize());
            MMRESULT r = acmStreamPrepareHeader(m_stream, &header, 0);
            if (r == MMSYSERR_NOERROR)
                r = acmStreamConvert(m_stream, &header, flags);
            // The header is unprepared before its output buffer is delivered or released; the used
            // lengths are still read from it below.
            acmStreamUnprepareHeader(m_stream, &header, 0);
            if (r != MMSYSERR_NOERROR) {
                out->Release();
                return S_OK; // damaged sound: what is left of the sample is dropped
            }
            data += header.cbSrcLengthUsed;
            length -= header.cbSrcLengthUsed;
            // A pass that neither takes nor gives anything would repeat forever, so it ends the
            // loop.
            bool done = header.cbDstLengthUsed == 0 && header.cbSrcLengthUsed == 0;
            if (header.cbDstLengthUsed > 0) {
                // Times come from the running byte count, so each buffer starts exactly where the
                // last one stopped. With m_base 0 and 176400 bytes a second, 44100 bytes delivered
                // after the first 176400 run from 10,000,000 to 12,500,000.
                REFERENCE_TIME t0 = m_base + static_cast<REFERENCE_TIME>(m_bytesOut * UNITS / m_target.nAvgBytesPerSec);
                m_bytesOut += header.cbDstLengthUsed;
                REFERENCE_TIME t1 = m_base + static_cast<REFERENCE_TIME>(m_bytesOut * UNITS / m_target.nAvgBytesPerSec);
                out->SetActualDataLength(static_cast<LONG>(header.cbDstLengthUsed));
                out->SetTime(&t0, &t1);
                out->SetSyncPoint(TRUE);
                hr = m_pOutput->Deliver(out);
            }
            out->Release();
            // When the pass gave no sound, hr still holds the result of GetDeliveryBuffer, and the
            // loop may go on.
            if (FAILED(hr) || hr == S_FALSE)
                return hr;
            if (done || (flags & ACM_STREAMCONVERTF_END && header.cbDstLengthUsed == 0))
                break;
        }
        return S_OK;
    }

    // Convert unprepares its header on each pass, so none is pending when the stream closes.
    // Clearing the handle lets StopStreaming and the destructor both call this.
    void CloseStream() {
        if (m_stream)
            acmStreamClose(m_stream, 0);
        m_stream = nullptr;
    }

    HACMSTREAM m_stream = nullptr;
    // The input's WAVEFORMATEX with its extra bytes, as acmStreamOpen takes it.
    std::vector<BYTE> m_source;
    WAVEFORMATEX m_target{};
    bool m_first = true;
    bool m_passThrough = false;
    // The time, in units of 100 ns, at which m_bytesOut was last zero.
    REFERENCE_TIME m_base = 0;
    // PCM bytes delivered since m_base. It is 64 bits wide because it is multiplied by UNITS: a
    // signed 32-bit product would overflow at 215 bytes.
    LONGLONG m_bytesOut = 0;
};

} // namespace

// This and the two functions below return null when memory runs out and leave the HRESULT
// untouched, so the caller has to test the pointer.
CUnknown* CreateColorConverter(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) ColorConverter(pUnk);
}

CUnknown* CreateAviDecompressor(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) AviDecompressor(pUnk);
}

CUnknown* CreateAcmWrapper(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) AcmWrapper(pUnk);
}

} // namespace kn::dshow
