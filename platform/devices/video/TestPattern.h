#pragma once
// The synthetic camera's picture: colour bars, a bar that moves one step a
// frame, and the frame number written as 32 blocks of 16 x 16 pixels, black
// for 0 and white for 1, most significant bit first, on the 16-pixel grid
// from the top-left corner, row by row. Blocks that large survive MJPEG and
// DV compression, so the number reads back from a decoded picture.
//
// RGB24 and RGB32 pictures are bottom-up (the first row in memory is the
// bottom of the picture), as device-independent bitmaps are; YUY2 is
// top-down.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/devices/video/VideoDevice.h"

namespace kn::devices {

constexpr int kPatternBlock = 16;
constexpr int kPatternBits = 32;

// Draws frame `number` into `out` (format.FrameBytes() bytes); MJPG is not
// drawn here.
KN_EXPORT void DrawTestPattern(const VideoFormat& format, uint32_t number, uint8_t* out);

// Reads the frame number back from a luma plane (top-down rows); -1 when the
// picture is too small to hold the blocks or a block is neither dark nor
// light.
KN_EXPORT int64_t ReadPatternNumber(const uint8_t* luma, int stride, int width, int height);
// The same from a picture of an uncompressed subtype.
KN_EXPORT int64_t ReadPatternNumber(const VideoFormat& format, const uint8_t* picture, size_t size);

// The luma (BT.601, 16..235) of a picture of an uncompressed subtype, top-down.
KN_EXPORT std::vector<uint8_t> PictureLuma(const VideoFormat& format, const uint8_t* picture);

} // namespace kn::devices
