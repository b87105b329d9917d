#pragma once
// Decoded pictures as the video decoders deliver them: the uncompressed
// output types they offer (I420, YUY2, RGB as bottom-up bitmaps) and the
// copy or conversion of a libavcodec frame into an output buffer.

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/directshow/core/Streams.h"

struct SwsContext;

namespace kn::dshow {

struct OutputKind {
    const GUID* subtype;
    WORD bits;
    DWORD compression;
};

constexpr DWORD kFourccI420 = 0x30323449; // 'I420'
constexpr DWORD kFourccYUY2 = 0x32595559; // 'YUY2'
inline constexpr OutputKind kI420{&MEDIASUBTYPE_I420, 12, kFourccI420};
inline constexpr OutputKind kYUY2{&MEDIASUBTYPE_YUY2, 16, kFourccYUY2};
inline constexpr OutputKind kRGB24{&MEDIASUBTYPE_RGB24, 24, BI_RGB};
inline constexpr OutputKind kRGB32{&MEDIASUBTYPE_RGB32, 32, BI_RGB};

// The bytes of one picture of the kind (rows of RGB padded to 32 bits).
DWORD ImageBytes(LONG width, LONG height, WORD bits);

// A FORMAT_VideoInfo type of the kind and size.
HRESULT MakeVideoType(CMediaType* pmt, const OutputKind& kind, LONG width, LONG height,
                      REFERENCE_TIME timePerFrame);

// Which of the kinds (and the size) an offered output type is; false for
// another type.
bool MatchVideoType(const CMediaType* mt, const OutputKind* kinds, size_t count, LONG width, LONG height,
                    const OutputKind** kind);

// Writes decoded frames into output buffers of one kind and size: planes
// copied as they are when the frame already is I420 of that size, else
// converted (and scaled) with libswscale.
class FrameWriter {
public:
    FrameWriter() = default;
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // E_OUTOFMEMORY when no conversion can be made.
    HRESULT Write(const AVFrame* frame, WORD bits, LONG width, LONG height, BYTE* dst);
    // A buffer of the pin's, written and delivered: a sync point with the
    // times given (none when start is null).
    HRESULT Deliver(CBaseOutputPin* pin, const AVFrame* frame, const REFERENCE_TIME* start,
                    const REFERENCE_TIME* stop, bool discontinuity);
    void Reset();

private:
    SwsContext* m_scale = nullptr;
};

} // namespace kn::dshow
