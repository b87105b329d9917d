// Formats of the video device seam.

#include "platform/devices/video/VideoDevice.h"

namespace kn::devices {

// Lists, parses and measures the frame formats devices offer. Parsing compares text with the names
// SubtypeName gives, so both directions share one table, and frame sizes build on the bytes per
// pixel.
VideoDevice::~VideoDevice() = default;

const char* SubtypeName(VideoSubtype subtype) {
    switch (subtype) {
    case VideoSubtype::YUY2:
        return "YUY2";
    case VideoSubtype::RGB24:
        return "RGB24";
    case VideoSubtype::RGB32:
        return "RGB32";
    case VideoSubtype::MJPG:
        return "MJPG";
    }
    return "";
}

bool ParseSubtype(const std::string& text, VideoSubtype* subtype) {
    for (VideoSubtype s :
         {VideoSubtype::YUY2, VideoSubtype::RGB24, VideoSubtype::RGB32, VideoSubtype::MJPG}) {
        if (text == SubtypeName(s)) {
            *subtype = s;
            return true;
        }
    }
    return false;
}

int BytesPerPixel(VideoSubtype subtype) {
    switch (subtype) {
    case VideoSubtype::RGB24:
        return 3;
    case VideoSubtype::RGB32:
        return 4;
    default:
        return 2;
    }
}

int64_t VideoFormat::IntervalUnits() const {
    if (intervalDen == 0)
        return 0;
    // Widened before multiplying, since 32 bits would overflow; 1/30 gives 333333, the fraction
    // cut off.
    return static_cast<int64_t>(intervalNum) * 10000000 / intervalDen;
}

size_t VideoFormat::FrameBytes() const {
    // A negative size cast to size_t would become huge, so it yields 0; 640 x 480 YUY2 gives
    // 614400.
    if (width <= 0 || height <= 0)
        return 0;
    return static_cast<size_t>(width) * height * BytesPerPixel(subtype);
}

} // namespace kn::devices
