#pragma once
// What the SGI, Sun raster, PNM, BAY, TIFF, JPEG, PNG and XPM units share:
// big-endian header fields and the size limit of images read from files.

#include "converter/engine/image/IMGBasic.h"
#include "platform/base/Types.h"

namespace framemill {

// Images read from files may hold at most this many bytes of pixels: a
// header that asks for more is refused before anything is allocated.
constexpr LONGLONG kFFMaxImageBytes = 256ll << 20;

// Refuses with (7, 1) "Image format not supported." a size that is not
// positive or needs more than kFFMaxImageBytes at that depth.
void FFCheckImageSize(LONGLONG width, LONGLONG height, LONG bitsPerPixel);

inline WORD GetBE16(const BYTE* p) {
    return static_cast<WORD>((p[0] << 8) | p[1]);
}
inline DWORD GetBE32(const BYTE* p) {
    return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) |
           (static_cast<DWORD>(p[2]) << 8) | p[3];
}
inline void PutBE16(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}
inline void PutBE32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}

} // namespace framemill
