#pragma once
// Motion JPEG frames from YUY2 pictures, through libavcodec.
//
// A picture whose size is a whole number of 16 x 16 blocks is coded one
// block per restart interval, and a block's coded bytes are kept by its
// pixels: a picture made of few distinct blocks (the test pattern) costs
// little more than copying their bytes. The pictures decode as a single
// coding of the whole frame would: the blocks, their quantisers and their
// tables are the same.

#include <array>
#include <memory>
#include <unordered_map>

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

    bool Ok() const { return coder_.context != nullptr; }
    // Encodes one top-down YUY2 picture; the JPEG bytes, or empty on failure.
    bool Encode(const uint8_t* yuy2, std::vector<uint8_t>& out);

private:
    struct Coder {
        AVCodecContext* context = nullptr;
        AVFrame* frame = nullptr;
        AVPacket* packet = nullptr;
        int width = 0, height = 0;
        bool Open(int width, int height);
        void Close();
        // Codes a YUY2 picture of the coder's size; the JPEG bytes.
        bool Code(const uint8_t* yuy2, std::vector<uint8_t>& out);
    };
    struct CodedBlock {
        std::array<uint8_t, 16 * 16 * 2> pixels; // YUY2
        std::vector<uint8_t> coded;
    };
    bool EncodeBlocks(const uint8_t* yuy2, std::vector<uint8_t>& out);
    const std::vector<uint8_t>* Block(const uint8_t* pixels);

    int width_, height_;
    Coder coder_; // the whole picture, or one block
    bool byBlocks_ = false;
    std::vector<uint8_t> header_; // start of image to the scan header, with the restart interval
    std::vector<uint8_t> coded_;  // one block's picture as the coder made it
    std::unordered_map<uint64_t, std::vector<std::unique_ptr<CodedBlock>>> blocks_;
    size_t stored_ = 0;
    size_t lastSize_ = 0;
};

} // namespace kn::devices
