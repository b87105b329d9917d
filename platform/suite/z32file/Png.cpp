// PNG images through the image library's libpng functions: grey, palette
// and colour images with or without alpha, 16-bit samples cut to 8;
// written as palette images (8 bits) or colour images with or without an
// alpha channel.

#include <algorithm>
#include <cstring>

#include "platform/codecs/image/ImgPng.h"
#include "platform/suite/z32file/Codecs.h"

namespace z32file {
namespace {

using namespace libimg;

// Thrown by our callbacks and carried past libpng by the image library.
struct PngStop {};

struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

// libpng requires that its error function does not return. The throw takes control to the catch in
// Write or Decode, after which the structures are destroyed.
void OnError(png_structp, const char*) {
    throw PngStop{};
}
void OnWarning(png_structp, const char*) {}

// Delivers exactly length bytes or stops, so a truncated file ends as an error instead of a read
// past the vector.
void ReadBytes(png_structp png, png_bytep data, size_t length) {
    Source* s = static_cast<Source*>(png_get_io_ptr(png));
    if (s->at + length > s->bytes->size())
        throw PngStop{};
    std::memcpy(data, s->bytes->data() + s->at, length);
    s->at += length;
}

// Appends to a vector in memory, so the target file is not touched until the PNG is complete.
void WriteBytes(png_structp png, png_bytep data, size_t length) {
    static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png))
        ->insert(static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png))->end(), data, data + length);
}
void FlushBytes(png_structp) {}

class Png : public Codec {
public:
    bool Sniff(const uint8_t* head, size_t size) const override {
        return size >= 8 && png_sig_cmp(head, 0, 8) == 0;
    }
    // The header chunks lie at the start: the first 64 KiB tell, unless the
    // file stores large chunks in front of them.
    bool ReadInfo(const std::string& path, ImageInfo& info) const override {
        std::vector<uint8_t> bytes;
        if (!ReadFileHead(path, 65536, bytes))
            return false;
        Image image;
        if (!Decode(bytes, image, false)) {
            // Fewer than 65536 bytes means that the whole file has been seen, and a second try
            // would fail alike. A full buffer may have cut the header chunks short, and only then
            // is the entire file read.
            if (bytes.size() < 65536)
                return false;
            if (!ReadWholeFile(path, bytes) || !Decode(bytes, image, false))
                return false;
        }
        info = image.info;
        return true;
    }
    bool Read(const std::string& path, Image& image) const override {
        // The buffer stays with the thread and can be reused by the next read, for instance when
        // zfFileRead is called again for alpha.
        thread_local std::vector<uint8_t> bytes;
        return ReadWholeFile(path, bytes) && Decode(bytes, image, true);
    }

    // Sets up row pointers, encodes into memory and hands the bytes to ReplaceFile. Alpha is
    // written with RGB24 only; for the 8-bit types an alpha plane is ignored, and 4-bit and 16-bit
    // images are refused.
    bool Write(const std::string& path, const Image& image, const WriteOptions&) const override {
        const ImageInfo& in = image.info;
        int colourType = 0, channels = 0;
        switch (in.dataType) {
        case ZF_TYPE_INDEX8:
            colourType = PNG_COLOR_TYPE_PALETTE, channels = 1;
            break;
        case ZF_TYPE_GRAY8:
            colourType = PNG_COLOR_TYPE_GRAY, channels = 1;
            break;
        case ZF_TYPE_RGB24:
            if (image.alpha.empty())
                colourType = PNG_COLOR_TYPE_RGB, channels = 3;
            else
                colourType = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4;
            break;
        default:
            return Fail(4030, 301);
        }
        // The rows go to libpng where they are; only colour with alpha is
        // interleaved first. The buffers stay with the thread.
        thread_local std::vector<uint8_t> out, rows;
        out.clear();
        const size_t rowBytes = image.RowBytes();
        std::vector<png_bytep> pointers(in.height);
        if (channels == 4) {
            const size_t stride = static_cast<size_t>(in.width) * 4;
            // The buffer only grows. What a larger earlier picture left beyond stride * height is
            // not referenced by the row pointers.
            if (rows.size() < stride * in.height)
                rows.resize(stride * in.height);
            for (int y = 0; y < in.height; ++y) {
                uint8_t* dst = &rows[stride * y];
                const uint8_t* src = &image.pixels[rowBytes * y];
                const uint8_t* a = &image.alpha[static_cast<size_t>(y) * in.width];
                for (int x = 0; x < in.width; ++x) {
                    dst[4 * x] = src[3 * x], dst[4 * x + 1] = src[3 * x + 1], dst[4 * x + 2] = src[3 * x + 2];
                    dst[4 * x + 3] = a[x];
                }
                pointers[y] = dst;
            }
        } else {
            for (int y = 0; y < in.height; ++y)
                pointers[y] = const_cast<uint8_t*>(&image.pixels[rowBytes * y]);
        }
        png_structp png = png_create_write_struct(png_get_libpng_ver(nullptr), nullptr, OnError, OnWarning);
        if (!png)
            return Fail(1001, 302);
        png_infop info = nullptr;
        bool ok = false;
        try {
            info = png_create_info_struct(png);
            if (!info)
                throw PngStop{};
            png_set_write_fn(png, &out, WriteBytes, FlushBytes);
            png_set_IHDR(png, info, static_cast<uint32_t>(in.width), static_cast<uint32_t>(in.height), 8,
                         colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            if (colourType == PNG_COLOR_TYPE_PALETTE) {
                png_color palette[256] = {};
                // PNG needs between 1 and 256 palette entries. An empty palette is written as a
                // single black entry, and one of 300 is cut to 256.
                const int count =
                    static_cast<int>(std::min<size_t>(256, std::max<size_t>(1, in.palette.size())));
                for (int i = 0; i < count && i < static_cast<int>(in.palette.size()); ++i)
                    palette[i] = {in.palette[i].r, in.palette[i].g, in.palette[i].b};
                png_set_PLTE(png, info, palette, count);
            }
            // Dots per inch as pixels per metre.
            png_set_pHYs(png, info, static_cast<uint32_t>(in.xdpi / 0.0254 + 0.5),
                         static_cast<uint32_t>(in.ydpi / 0.0254 + 0.5), PNG_RESOLUTION_METER);
            png_write_info(png, info);
            png_write_image(png, pointers.data());
            png_write_end(png, info);
            ok = true;
        } catch (const PngStop&) {
        }
        // info is still null when its creation failed, and a null pointer is then passed in place
        // of its address.
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!ok)
            return Fail(2003, 303);
        return ReplaceFile(path, out);
    }

private:
    // Decodes from memory. With pixels false it stops after the header chunks and fills only
    // image.info; with true it also fills the pixels and alpha. Errors of libpng and those found
    // here both arrive as PngStop, told apart by code.
    static bool Decode(const std::vector<uint8_t>& bytes, Image& image, bool pixels) {
        if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
            return Fail(4005, 311);
        Source source{&bytes, 0};
        png_structp png = png_create_read_struct(png_get_libpng_ver(nullptr), nullptr, OnError, OnWarning);
        if (!png)
            return Fail(1001, 312);
        png_infop info = nullptr;
        int code = 0;
        try {
            info = png_create_info_struct(png);
            if (!info)
                throw PngStop{};
            png_set_read_fn(png, &source, ReadBytes);
            png_read_info(png, info);
            uint32_t width = 0, height = 0;
            int depth = 0, type = 0, interlace = 0, compression = 0, filter = 0;
            png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, &compression, &filter);
            // Checked on the unsigned values, before they are cast to int and before they size the
            // pixel buffers.
            if (width == 0 || height == 0 || !SizeAllowed(width, height)) {
                code = 4020;
                throw PngStop{};
            }
            ImageInfo& in = image.info;
            in.width = static_cast<int>(width);
            in.height = static_cast<int>(height);
            // Only a real alpha channel counts. Transparency attached to a palette or to a single
            // colour is not carried over.
            in.alpha = type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_GRAY_ALPHA;
            in.palette.clear();
            if (type == PNG_COLOR_TYPE_PALETTE) {
                in.dataType = ZF_TYPE_INDEX8;
                png_colorp palette = nullptr;
                int count = 0;
                png_get_PLTE(png, info, &palette, &count);
                for (int i = 0; i < count && i < 256; ++i)
                    in.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
                if (in.palette.empty())
                    in.palette.resize(1);
            } else if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
                in.dataType = ZF_TYPE_GRAY8;
            } else {
                in.dataType = ZF_TYPE_RGB24;
            }
            if (pixels) {
                // The transformations must be set before png_read_update_info, which recomputes
                // channels and row size from them. They aim at 8 bits per sample: packing spreads
                // 1, 2 or 4-bit pixels to a byte each, and expansion also scales grey, so that
                // 1-bit white becomes 255 rather than 1. Palette indices are spread but not
                // scaled, since they must keep pointing to their entries.
                png_set_strip_16(png);
                png_set_packing(png);
                if ((type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) && depth < 8)
                    png_set_expand_gray_1_2_4_to_8(png);
                png_set_interlace_handling(png);
                png_read_update_info(png, info);
                const int channels = png_get_channels(png, info);
                const size_t stride = png_get_rowbytes(png, info);
                // Guards the copying below, which assumes one byte per channel: 100 pixels of RGBA
                // must give a stride of 400.
                if (stride != static_cast<size_t>(channels) * width) {
                    code = 4030;
                    throw PngStop{};
                }
                // Without alpha the rows are decoded into the image itself;
                // with it through a buffer of the thread, then split.
                const int colour = channels - (in.alpha ? 1 : 0);
                // Inside this block, pixels is the number of pixels and hides the parameter of the
                // same name.
                const size_t pixels = static_cast<size_t>(width) * height;
                image.pixels.resize(static_cast<size_t>(colour) * pixels);
                image.alpha.clear();
                thread_local std::vector<uint8_t> rows;
                uint8_t* target = image.pixels.data();
                if (in.alpha) {
                    image.alpha.resize(pixels);
                    if (rows.size() < stride * height)
                        rows.resize(stride * height);
                    target = rows.data();
                }
                // libpng gets pointers to all the rows at once, because the passes of an
                // interlaced image return to rows filled earlier.
                std::vector<png_bytep> pointers(height);
                for (uint32_t y = 0; y < height; ++y)
                    pointers[y] = target + stride * y;
                png_read_image(png, pointers.data());
                if (in.alpha) {
                    // For pixel 10 of an RGBA image, bytes 40 to 42 go to bytes 30 to 32 of the
                    // image, and byte 43 becomes alpha[10].
                    for (size_t i = 0; i < pixels; ++i) {
                        std::memcpy(&image.pixels[i * colour], &rows[i * channels], colour);
                        image.alpha[i] = rows[i * channels + colour];
                    }
                }
            }
        } catch (const PngStop&) {
            // A stop without a code came from libpng, from ReadBytes or from a failed info
            // structure, and is reported as 4020.
            if (!code)
                code = 4020;
        }
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (code)
            return Fail(code, 313);
        return true;
    }
};

} // namespace

// One object serves all calls. It has no fields, and the buffers that last between calls belong to
// the thread.
const Codec& PngCodec() {
    static const Png codec;
    return codec;
}

} // namespace z32file
