/*
 * Describes uncompressed output pictures as media types and fills output buffers with decoded
 * libavcodec frames. A decoder offers types built by MakeVideoType and checks a proposed one with
 * MatchVideoType; once the pin is connected, FrameWriter::Deliver reads size and depth back from
 * the pin's current type and has Write fill the buffer. ImageBytes gives the size for both the
 * type and the buffer check, so its layout rules must agree with the planes and strides in Write.
 */
#include "platform/directshow/filters/VideoFrames.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace kn::dshow {

// Odd sizes round up to whole chroma samples or pixel pairs. For 5 by 3, 12 bits give 15 + 2 * 3 *
// 2 = 27 bytes, 16 bits give 12 * 3 = 36, and 24 bits give rows of 15 bytes padded to 16, so 48.
DWORD ImageBytes(LONG width, LONG height, WORD bits) {
    if (bits == 12)
        return static_cast<DWORD>(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2));
    if (bits == 16)
        return static_cast<DWORD>(((width + 1) / 2) * 4 * height);
    return WIDTHBYTES(static_cast<DWORD>(width) * bits) * static_cast<DWORD>(height);
}

HRESULT MakeVideoType(CMediaType* pmt, const OutputKind& kind, LONG width, LONG height,
                      REFERENCE_TIME timePerFrame) {
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(kind.subtype);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(ImageBytes(width, height, kind.bits));
    // The type owns this buffer. On failure the type is left without a format block, so the caller
    // must heed the result.
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return E_OUTOFMEMORY;
    *vih = VIDEOINFOHEADER{};
    vih->rcSource = {0, 0, width, height};
    vih->rcTarget = vih->rcSource;
    vih->AvgTimePerFrame = timePerFrame;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = kind.bits;
    vih->bmiHeader.biCompression = kind.compression;
    vih->bmiHeader.biSizeImage = ImageBytes(width, height, kind.bits);
    // Bytes per frame to bits per second, with frame time in 100 ns units. 320 by 240 RGB24 at
    // 400000 gives 230400 * 8 * 10000000 / 400000 = 46080000. The lower bound of 1 avoids dividing
    // by a zero frame time, and the cap keeps the result within a DWORD.
    vih->dwBitRate = static_cast<DWORD>(std::min<LONGLONG>(
        0xFFFFFFFFLL, static_cast<LONGLONG>(vih->bmiHeader.biSizeImage) * 8 * UNITS / std::max<LONGLONG>(1, timePerFrame)));
    return S_OK;
}

// On success kind points into the caller's array, which must outlive its use; on false it is left
// untouched.
bool MatchVideoType(const CMediaType* mt, const OutputKind* kinds, size_t count, LONG width, LONG height,
                    const OutputKind** kind) {
    const VIDEOINFOHEADER* vih = VideoInfoOf(mt);
    if (!vih || !IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !IsEqualGUID(mt->formattype, FORMAT_VideoInfo))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const OutputKind& k = kinds[i];
        if (!IsEqualGUID(mt->subtype, *k.subtype))
            continue;
        // The first kind with the subtype decides. Width must match exactly, so a biWidth of 384
        // for a 360 wide picture is refused; Deliver would otherwise take it for the picture's
        // width. A height of -240 against 240 fails too.
        const BITMAPINFOHEADER& b = vih->bmiHeader;
        // RGB goes out bottom-up, the way its rows are written.
        if (b.biWidth != width || b.biHeight != height || b.biBitCount != k.bits || b.biCompression != k.compression)
            return false;
        *kind = &k;
        return true;
    }
    return false;
}

FrameWriter::~FrameWriter() {
    Reset();
}

void FrameWriter::Reset() {
    // Accepts null. Clearing the pointer lets the next Write build a fresh context and keeps the
    // destructor from freeing twice.
    sws_freeContext(m_scale);
    m_scale = nullptr;
}

HRESULT FrameWriter::Write(const AVFrame* frame, WORD bits, LONG w, LONG h, BYTE* dst) {
    // Copies row by row because the frame's linesize may include padding while the buffer's rows
    // are tight. dst must hold ImageBytes(w, h, bits) bytes; Deliver checks this beforehand.
    if (bits == 12 && frame->format == AV_PIX_FMT_YUV420P && frame->width == w && frame->height == h) {
        int cw = (w + 1) / 2, ch = (h + 1) / 2;
        BYTE* p = dst;
        for (LONG y = 0; y < h; ++y, p += w)
            std::memcpy(p, frame->data[0] + y * frame->linesize[0], static_cast<size_t>(w));
        for (int plane = 1; plane <= 2; ++plane)
            for (int y = 0; y < ch; ++y, p += cw)
                std::memcpy(p, frame->data[plane] + y * frame->linesize[plane], static_cast<size_t>(cw));
        return S_OK;
    }
    AVPixelFormat format = bits == 12   ? AV_PIX_FMT_YUV420P
                           : bits == 16 ? AV_PIX_FMT_YUYV422
                           : bits == 32 ? AV_PIX_FMT_BGRA
                                        : AV_PIX_FMT_BGR24;
    // Reuses the context while sizes and formats stay the same; otherwise libswscale frees it and
    // makes another, so the old pointer must be replaced by the result, even a null one.
    m_scale = sws_getCachedContext(m_scale, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
                                   h, format, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_scale)
        return E_OUTOFMEMORY;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int strides[4] = {0, 0, 0, 0};
    if (bits == 12) {
        int cw = (w + 1) / 2, ch = (h + 1) / 2;
        // The same layout as the plain copy: for 352 by 288 the second plane starts at 101376 and
        // the third at 126720.
        planes[1] = dst + static_cast<ptrdiff_t>(w) * h;
        planes[2] = planes[1] + static_cast<ptrdiff_t>(cw) * ch;
        strides[0] = w;
        strides[1] = strides[2] = cw;
    } else if (bits == 16) {
        strides[0] = ((w + 1) / 2) * 4;
    } else {
        // A bottom-up bitmap: the first row of the picture is the last in memory.
        int stride = static_cast<int>(WIDTHBYTES(static_cast<DWORD>(w) * bits));
        // For 320 by 240 RGB24 the stride is 960, so writing starts at offset 229440 and steps
        // back until the last row lands at dst.
        planes[0] = dst + static_cast<ptrdiff_t>(stride) * (h - 1);
        strides[0] = -stride;
    }
    sws_scale(m_scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return S_OK;
}

HRESULT FrameWriter::Deliver(CBaseOutputPin* pin, const AVFrame* frame, const REFERENCE_TIME* start,
                             const REFERENCE_TIME* stop, bool discontinuity) {
    // Size and depth come from the connection, not the frame, so a frame of another size is scaled
    // to what was agreed downstream.
    const VIDEOINFOHEADER* vih = VideoInfoOf(&pin->CurrentMediaType());
    if (!vih)
        return E_UNEXPECTED;
    LONG w = vih->bmiHeader.biWidth, h = vih->bmiHeader.biHeight;
    WORD bits = vih->bmiHeader.biBitCount;
    IMediaSample* out = nullptr;
    HRESULT hr = pin->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* dst = nullptr;
    out->GetPointer(&dst);
    LONG bytes = static_cast<LONG>(ImageBytes(w, h, bits));
    // Write knows nothing of the buffer's capacity, so a buffer that is too small must be turned
    // away here.
    hr = bytes > out->GetSize() ? VFW_E_BUFFER_OVERFLOW : Write(frame, bits, w, h, dst);
    if (SUCCEEDED(hr)) {
        out->SetActualDataLength(bytes);
        REFERENCE_TIME t1 = stop ? *stop : 0;
        // A stop time counts only along with a start. SetTime takes non-const pointers, hence the
        // copy and the cast.
        if (start)
            out->SetTime(const_cast<REFERENCE_TIME*>(start), stop ? &t1 : nullptr);
        out->SetSyncPoint(TRUE);
        out->SetDiscontinuity(discontinuity);
        hr = pin->Deliver(out);
    }
    // Gives up this method's own reference, whether or not the sample was delivered.
    out->Release();
    return hr;
}

} // namespace kn::dshow
