// JPEG images through the image library: grey and colour images read,
// colour images written at the block's quality.

#include <cstdio>

#include "platform/codecs/image/ImgLib.h"
#include "platform/suite/z32file/Codecs.h"

namespace z32file {
namespace {

class Jpeg : public Codec {
public:
    bool Sniff(const uint8_t* head, size_t size) const override {
        // The start-of-image marker FF D8, followed by the FF that opens the next marker.
        return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    }
    // Asks the library for the size and components without decoding pixels. One component is grey
    // and three are colour; others, such as four, are refused. The resolution is not set, so info
    // keeps the values it came with.
    bool ReadInfo(const std::string& path, ImageInfo& info) const override {
        int width = 0, height = 0, components = 0;
        if (info_JPEG_file(path.c_str(), &width, &height, &components) != 0)
            return Fail(4020, 501);
        if (width <= 0 || height <= 0 || !SizeAllowed(width, height) || (components != 1 && components != 3))
            return Fail(4030, 502);
        info.width = width;
        info.height = height;
        info.dataType = components == 1 ? ZF_TYPE_GRAY8 : ZF_TYPE_RGB24;
        info.alpha = false;
        info.palette.clear();
        return true;
    }
    bool Read(const std::string& path, Image& image) const override {
        // Runs first because the pixel buffer is sized from its result, and its checks bound that
        // size.
        if (!ReadInfo(path, image.info))
            return false;
        // Copies, since the library takes these by pointer and must not alter image.info.
        int width = image.info.width, height = image.info.height;
        int components = image.info.dataType == ZF_TYPE_GRAY8 ? 1 : 3;
        image.pixels.assign(static_cast<size_t>(width) * height * components, 0);
        image.alpha.clear();
        if (read_JPEG_file(path.c_str(), image.pixels.data(), &width, &height, &components) != 0)
            return Fail(4020, 503);
        // The image library gives blue, green, red; rows here are red first.
        if (components == 3)
            for (size_t i = 0; i + 2 < image.pixels.size(); i += 3)
                std::swap(image.pixels[i], image.pixels[i + 2]);
        return true;
    }
    bool Write(const std::string& path, const Image& image, const WriteOptions& options) const override {
        const ImageInfo& in = image.info;
        // The library is given three bytes a pixel, for grey images too.
        std::vector<uint8_t> bgr(static_cast<size_t>(in.width) * in.height * 3);
        if (in.dataType == ZF_TYPE_RGB24) {
            // Turns red, green, blue into the library's order, the reverse of the swap in Read.
            for (size_t i = 0; i < bgr.size(); i += 3) {
                bgr[i] = image.pixels[i + 2];
                bgr[i + 1] = image.pixels[i + 1];
                bgr[i + 2] = image.pixels[i];
            }
        } else if (in.dataType == ZF_TYPE_GRAY8) {
            // Grey is repeated in all three channels: 200 becomes 200, 200, 200. Such a file has
            // colour components and reads back as RGB24, not as grey.
            for (size_t i = 0; i < image.pixels.size(); ++i)
                bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = image.pixels[i];
        } else {
            // Indexed and 16-bit images are refused before anything is written.
            return Fail(4030, 511);
        }
        if (write_JPEG_file(path.c_str(), bgr.data(), in.width, in.height, options.quality) != 0)
            return Fail(2003, 512);
        return true;
    }
};

} // namespace

// One shared object serves all callers; it keeps no data between calls, so reads and writes do not
// affect each other through it.
const Codec& JpegCodec() {
    static const Jpeg codec;
    return codec;
}

} // namespace z32file
