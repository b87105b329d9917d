#pragma once
// Motion JPEG frames from YUY2 pictures, through libavcodec.

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kn::devices {

class MjpegEncoder {
public:
    MjpegEncoder(int width, int height);
    ~MjpegEncoder();
    MjpegEncoder(const MjpegEncoder&) = delete;
    MjpegEncoder& operator=(const MjpegEncoder&) = delete;

    bool Ok() const { return context_ != nullptr; }
    // Encodes one top-down YUY2 picture; the JPEG bytes, or empty on failure.
    bool Encode(const uint8_t* yuy2, std::vector<uint8_t>& out);

private:
    int width_, height_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
};

} // namespace kn::devices
