#pragma once
// Inside the image-file library: decoded images and the codec of each
// format.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/suite/z32file/Z32File.h"

namespace z32file {

// Module number of the library's error records.
constexpr int kModule = 17900;

// Largest image accepted, in pixels of either side and in total.
constexpr int kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t(1) << 28;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// What a file holds, without its pixels.
struct ImageInfo {
    int width = 0;
    int height = 0;
    int dataType = ZF_TYPE_RGB24;
    bool alpha = false;
    std::vector<Rgb> palette; // indexed types
    double xdpi = 72, ydpi = 72;
};

// A whole image: rows top-down, each RowBytes() long, no padding.
struct Image {
    ImageInfo info;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> alpha; // width x height, or empty
    // A reduced copy written beside the image by formats that keep one: of
    // the image's data type and palette, alpha when the image has it.
    int thumbWidth = 0, thumbHeight = 0;
    std::vector<uint8_t> thumbPixels, thumbAlpha;

    // Empties the image and keeps its memory: a sequence of images of one
    // size is read and written without new allocations.
    void Reset() {
        info = ImageInfo{};
        pixels.clear();
        alpha.clear();
        thumbWidth = thumbHeight = 0;
        thumbPixels.clear();
        thumbAlpha.clear();
    }

    size_t RowBytes() const { return RowBytesOf(info.width, info.dataType); }
    static size_t RowBytesOf(int width, int dataType);
    static int BitsOf(int dataType);
};

// Options a writer takes from the block.
struct WriteOptions {
    int quality = 85;
};

// The image a strip read or write of this thread works on, reset; a nested
// call gets an image of its own.
class ScratchImage {
public:
    ScratchImage();
    ~ScratchImage();
    ScratchImage(const ScratchImage&) = delete;
    ScratchImage& operator=(const ScratchImage&) = delete;
    Image& operator*() { return *image_; }
    Image* operator->() { return image_; }

private:
    Image* image_;
    Image own_;
    bool shared_ = false;
};

// Records an error of the library (module kModule) and returns false.
bool Fail(int code, int place);

class Codec {
public:
    virtual ~Codec() = default;
    // True when the first bytes of a file (at least 16, zero-padded) are
    // of this format.
    virtual bool Sniff(const uint8_t* head, size_t size) const = 0;
    virtual bool ReadInfo(const std::string& path, ImageInfo& info) const = 0;
    virtual bool Read(const std::string& path, Image& image) const = 0;
    // The image's data type is one the format writes; alpha is written when
    // the image carries it and the format can.
    virtual bool Write(const std::string& path, const Image& image, const WriteOptions& options) const = 0;
    // Vector data, read with zfFileReadVector rather than in pixels.
    virtual bool Vector() const { return false; }
};

// The formats in their numbering; number n is Formats()[n - 1].
struct FormatEntry {
    ZFFORMATINFO record;
    const Codec* codec;
};
const std::vector<FormatEntry>& Formats();

const Codec& TgaCodec();
const Codec& BmpCodec();
const Codec& WmfCodec();
const Codec& PngCodec();
const Codec& TiffCodec();
const Codec& JpegCodec();

// Whole-file helpers for the codecs.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
// At most `limit` bytes from the start of a file.
bool ReadFileHead(const std::string& path, size_t limit, std::vector<uint8_t>& bytes);
// Writes next to the target and replaces it when complete.
bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A name in the target's folder for a writer that makes its own file.
std::string TemporaryBeside(const std::string& path);
bool CommitTemporary(const std::string& temporary, const std::string& path);

inline uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool SizeAllowed(int64_t width, int64_t height);

} // namespace z32file
