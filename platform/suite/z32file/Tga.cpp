// Targa images: colour-mapped, true-colour and grey, plain or run-length
// encoded, either origin; written uncompressed at 8 (colour-mapped), 16,
// 24 and 32 bits (24 bits with an alpha channel).

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/suite/z32file/Codecs.h"

namespace z32file {
namespace {

// The header fields as plain integers, filled by Parse. The types Parse accepts are 1 to 3 for
// plain data and 9 to 11 for run-length data, so the low three bits name the same pixel kind in
// both: 10 & 7 is 2, true colour.
struct Header {
    int idLength = 0;
    int mapType = 0;
    int type = 0;
    int mapFirst = 0;
    int mapLength = 0;
    int mapBits = 0;
    int width = 0;
    int height = 0;
    int bits = 0;
    int descriptor = 0;
    bool TopDown() const { return (descriptor & 0x20) != 0; }
    bool RightToLeft() const { return (descriptor & 0x10) != 0; }
    int AlphaBits() const { return descriptor & 15; }
    int Base() const { return type & 7; } // 1 colour-mapped, 2 true colour, 3 grey
    bool Rle() const { return type >= 9; }
};

// Reads the 18 header bytes and lets through only the combinations that the rest of the codec can
// decode. Later code relies on these checks and does not repeat them.
bool Parse(const uint8_t* p, size_t size, Header& h) {
    if (size < 18)
        return Fail(4020, 201);
    h.idLength = p[0];
    h.mapType = p[1];
    h.type = p[2];
    h.mapFirst = Le16(p + 3);
    h.mapLength = Le16(p + 5);
    h.mapBits = p[7];
    h.width = Le16(p + 12);
    h.height = Le16(p + 14);
    h.bits = p[16];
    h.descriptor = p[17];
    const int base = h.Base();
    if (h.mapType > 1 ||
        (h.type != 1 && h.type != 2 && h.type != 3 && h.type != 9 && h.type != 10 && h.type != 11))
        return Fail(4005, 202);
    if (h.width == 0 || h.height == 0)
        return Fail(4020, 203);
    // The limit on mapFirst + mapLength keeps ReadMap inside its 256-entry palette, and the bit
    // depths allowed here are the ones the pixel loop in Read can handle.
    if ((base == 1 && (h.bits != 8 || h.mapType != 1 ||
                       (h.mapBits != 15 && h.mapBits != 16 && h.mapBits != 24 && h.mapBits != 32) ||
                       h.mapFirst + h.mapLength > 256)) ||
        (base == 2 && h.bits != 15 && h.bits != 16 && h.bits != 24 && h.bits != 32) ||
        (base == 3 && h.bits != 8))
        return Fail(4030, 204);
    return true;
}

void InfoOf(const Header& h, ImageInfo& info) {
    info.width = h.width;
    info.height = h.height;
    // The fourth byte counts as alpha only when the descriptor declares 8 alpha bits; otherwise a
    // 32-bit image is read as plain RGB and that byte is dropped.
    info.alpha = h.Base() == 2 && h.bits == 32 && h.AlphaBits() == 8;
    info.palette.clear();
    switch (h.Base()) {
    case 1:
        info.dataType = ZF_TYPE_INDEX8;
        break;
    case 3:
        info.dataType = ZF_TYPE_GRAY8;
        break;
    default:
        // Both 15 and 16 bits become the 16-bit type, and 32 bits share the 24-bit type because
        // alpha is kept in a plane of its own.
        info.dataType = h.bits <= 16 ? ZF_TYPE_RGB16 : ZF_TYPE_RGB24;
    }
}

// Expands one colour map entry to 8 bits per channel. Entries of 24 and 32 bits are stored blue
// first, and a fourth byte is ignored.
Rgb MapEntry(const uint8_t* p, int bits) {
    if (bits <= 16) {
        const uint16_t w = Le16(p);
        // Repeating the top bits at the bottom stretches 0..31 over the full 0..255: 31 gives 248
        // | 7 = 255, and 16 gives 128 | 4 = 132.
        auto wide = [](int v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
        return {wide((w >> 10) & 31), wide((w >> 5) & 31), wide(w & 31)};
    }
    return {p[2], p[1], p[0]};
}

// The colour map of a colour-mapped image, as a 256-entry palette.
bool ReadMap(const std::vector<uint8_t>& f, const Header& h, ImageInfo& info) {
    if (h.mapType != 1)
        return true;
    const size_t at = 18 + static_cast<size_t>(h.idLength);
    // Rounds up to whole bytes, so a 15-bit entry takes 2 bytes.
    const size_t entry = (h.mapBits + 7) / 8;
    if (at + entry * h.mapLength > f.size())
        return Fail(4020, 206);
    if (h.Base() == 1) {
        // The palette is given all 256 entries whatever part of it the file defines, so every
        // 8-bit index in the pixels has an entry.
        info.palette.assign(256, Rgb{});
        for (int i = 0; i < h.mapLength; ++i)
            info.palette[h.mapFirst + i] = MapEntry(&f[at + entry * i], h.mapBits);
    }
    return true;
}

class Tga : public Codec {
public:
    // Targa files carry no signature; they are taken by extension only.
    bool Sniff(const uint8_t*, size_t) const override { return false; }
    // The header, the identification text and the colour map lie in front
    // of the pixels: at most 18 + 255 + 256 x 4 bytes.
    bool ReadInfo(const std::string& path, ImageInfo& info) const override {
        std::vector<uint8_t> head;
        if (!ReadFileHead(path, 18 + 255 + 1024, head))
            return false;
        Header h;
        if (!Parse(head.data(), head.size(), h))
            return false;
        InfoOf(h, info);
        return ReadMap(head, h, info);
    }
    bool Read(const std::string& path, Image& image) const override {
        std::vector<uint8_t> f;
        Header h;
        if (!ReadWholeFile(path, f) || !Parse(f.data(), f.size(), h))
            return false;
        InfoOf(h, image.info);
        if (!ReadMap(f, h, image.info))
            return false;
        // mapType is 0 or 1 after Parse, so multiplying by it leaves out the map's size when the
        // file has none.
        size_t at = 18 + static_cast<size_t>(h.idLength) +
                    static_cast<size_t>((h.mapBits + 7) / 8) * h.mapLength * h.mapType;
        const int pixelBytes = (h.bits + 7) / 8;
        const size_t count = static_cast<size_t>(h.width) * h.height;
        // Pixels are first gathered in file order and file byte layout; orientation and channel
        // order are dealt with afterwards, in one loop for plain and run-length data alike.
        std::vector<uint8_t> raw;
        if (h.Rle()) {
            raw.resize(count * pixelBytes);
            size_t done = 0;
            // Counts pixels over the whole image and not per row, so a packet may run across the
            // end of a row. Each packet yields at least one pixel, so the loop always advances.
            while (done < count) {
                if (at >= f.size())
                    return Fail(4020, 207);
                const int packet = f[at++];
                // The low seven bits hold the length less one: both 0x83 and 0x03 cover 4 pixels,
                // the first repeating one stored pixel, the second followed by four. The minimum
                // cuts off a last packet that would run past the image.
                const size_t n = std::min<size_t>((packet & 0x7F) + 1, count - done);
                if (packet & 0x80) {
                    if (at + pixelBytes > f.size())
                        return Fail(4020, 208);
                    for (size_t i = 0; i < n; ++i)
                        std::memcpy(&raw[(done + i) * pixelBytes], &f[at], pixelBytes);
                    at += pixelBytes;
                } else {
                    if (at + n * pixelBytes > f.size())
                        return Fail(4020, 209);
                    std::memcpy(&raw[done * pixelBytes], &f[at], n * pixelBytes);
                    at += n * pixelBytes;
                }
                done += n;
            }
        } else {
            if (at + count * pixelBytes > f.size())
                return Fail(4020, 210);
            raw.assign(f.begin() + at, f.begin() + at + count * pixelBytes);
        }
        const size_t rowBytes = image.RowBytes();
        image.pixels.assign(rowBytes * h.height, 0);
        // An empty alpha plane is how an image without alpha is marked, and Write tests for just
        // that.
        if (image.info.alpha)
            image.alpha.assign(count, 255);
        else
            image.alpha.clear();
        for (int y = 0; y < h.height; ++y) {
            // The image keeps its top row first. In a bottom-up file of height 3, output row 0
            // therefore comes from file row 2.
            const int row = h.TopDown() ? y : h.height - 1 - y;
            uint8_t* dst = &image.pixels[rowBytes * y];
            for (int x = 0; x < h.width; ++x) {
                const int column = h.RightToLeft() ? h.width - 1 - x : x;
                const uint8_t* p = &raw[(static_cast<size_t>(row) * h.width + column) * pixelBytes];
                switch (pixelBytes) {
                case 1:
                    dst[x] = p[0];
                    break;
                case 2: {
                    // The top bit is an attribute and not colour, so it is cleared and the
                    // remaining 15 bits are stored low byte first.
                    const uint16_t w = Le16(p) & 0x7FFF;
                    dst[2 * x] = static_cast<uint8_t>(w);
                    dst[2 * x + 1] = static_cast<uint8_t>(w >> 8);
                    break;
                }
                default:
                    // The file holds blue, green, red; the image holds red, green, blue.
                    dst[3 * x] = p[2];
                    dst[3 * x + 1] = p[1];
                    dst[3 * x + 2] = p[0];
                    if (image.info.alpha)
                        image.alpha[static_cast<size_t>(y) * h.width + x] = p[3];
                }
            }
        }
        return true;
    }
    bool Write(const std::string& path, const Image& image, const WriteOptions&) const override {
        const ImageInfo& in = image.info;
        // Alpha is written only for 24-bit images; for the other types a filled alpha plane is
        // ignored.
        const bool alpha = in.dataType == ZF_TYPE_RGB24 && !image.alpha.empty();
        int type = 2, bits = 24;
        switch (in.dataType) {
        case ZF_TYPE_INDEX8:
            type = 1, bits = 8;
            break;
        case ZF_TYPE_GRAY8:
            type = 3, bits = 8;
            break;
        case ZF_TYPE_RGB16:
            bits = 16;
            break;
        case ZF_TYPE_RGB24:
            bits = alpha ? 32 : 24;
            break;
        default:
            return Fail(4030, 211);
        }
        // The header stores width and height in 16 bits, so larger sizes would be cut off without
        // notice.
        if (in.width > 65535 || in.height > 65535)
            return Fail(4030, 212);
        std::vector<uint8_t> out;
        out.push_back(0);
        out.push_back(type == 1 ? 1 : 0);
        out.push_back(static_cast<uint8_t>(type));
        Put16(out, 0);
        // The map is written with 256 entries of 24 bits even when the palette is shorter; the
        // loop below fills the rest with default colours, so the declared length and the data
        // agree.
        Put16(out, type == 1 ? 256 : 0);
        out.push_back(type == 1 ? 24 : 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, static_cast<uint16_t>(in.width));
        Put16(out, static_cast<uint16_t>(in.height));
        out.push_back(static_cast<uint8_t>(bits));
        out.push_back(static_cast<uint8_t>(alpha ? 8 : (bits == 16 ? 1 : 0))); // bottom-left origin
        if (type == 1)
            for (int i = 0; i < 256; ++i) {
                const Rgb c = i < static_cast<int>(in.palette.size()) ? in.palette[i] : Rgb{};
                out.push_back(c.b);
                out.push_back(c.g);
                out.push_back(c.r);
            }
        const size_t rowBytes = image.RowBytes();
        // Rows go out from the last to the first, to match the origin declared in the descriptor.
        // Changing one without the other would turn the image upside down.
        for (int y = in.height - 1; y >= 0; --y) {
            const uint8_t* src = &image.pixels[rowBytes * y];
            for (int x = 0; x < in.width; ++x) {
                if (bits == 8) {
                    out.push_back(src[x]);
                } else if (bits == 16) {
                    // Sets the one attribute bit that the descriptor declares for 16-bit pixels;
                    // Read masks it off again.
                    Put16(out, static_cast<uint16_t>((Le16(src + 2 * x) & 0x7FFF) | 0x8000));
                } else {
                    out.push_back(src[3 * x + 2]);
                    out.push_back(src[3 * x + 1]);
                    out.push_back(src[3 * x]);
                    if (alpha)
                        out.push_back(image.alpha[static_cast<size_t>(y) * in.width + x]);
                }
            }
        }
        return ReplaceFile(path, out);
    }
};

} // namespace

const Codec& TgaCodec() {
    // Built on the first call and kept until the program ends; the codec has no data members, so
    // callers can share it.
    static const Tga codec;
    return codec;
}

} // namespace z32file
