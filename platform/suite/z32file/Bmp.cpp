// Windows bitmaps: every header size, 1 to 32 bits, RLE4 and RLE8, bit
// fields; written uncompressed at 8, 16 and 24 bits.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/suite/z32file/Codecs.h"

namespace z32file {
namespace {

// Values of the compression field in the info header. A 12-byte header has no such field and
// counts as kRgb.
constexpr uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

// The parsed headers in one shape, whichever header size the file uses. After a successful parse
// height is positive, with the row order in topDown; masks are filled for 16 and 32 bits only, the
// palette for 8 bits and fewer. The resolution stays at 72 when the file gives none.
struct Header {
    uint32_t offBits = 0;
    uint32_t headerSize = 0;
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;
    uint32_t compression = kRgb;
    uint32_t colours = 0;
    uint32_t masks[3] = {0, 0, 0};
    double xdpi = 72, ydpi = 72;
    std::vector<Rgb> palette;
};

// Number of zero bits below the lowest set bit: 0x03E0 gives 5. The test for zero ends the loop on
// an empty mask, which gives 0.
int Shift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
// Length of the run of ones that starts at the lowest set bit: 0x03E0 shifts down to 0x1F and
// gives 5. An empty mask gives 0, which Channel relies on to avoid dividing by zero.
int Width(uint32_t mask) {
    mask >>= Shift(mask);
    int w = 0;
    while (mask & 1) {
        mask >>= 1;
        ++w;
    }
    return w;
}
// A masked channel widened to 8 bits.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
    const int width = Width(mask);
    if (width == 0)
        return 0;
    uint32_t v = (pixel & mask) >> Shift(mask);
    // Wide channels keep their top 8 bits.
    if (width >= 8)
        return static_cast<uint8_t>(v >> (width - 8));
    // Narrow channels repeat their bits until at least 8 are filled, then drop the surplus at the
    // bottom, so that full scale becomes 255. With 5 bits, 22 is repeated twice to 726 and shifted
    // right by 2 to 181; 31 becomes 1023 and then 255.
    uint32_t wide = 0;
    for (int filled = 0; filled < 8; filled += width)
        wide = (wide << width) | v;
    return static_cast<uint8_t>(wide >> (((8 + width - 1) / width) * width - 8));
}

// Works on a whole file or on just its start, so each range is checked against the bytes present.
// On failure h may be partly filled and must not be used.
bool ParseHeader(const std::vector<uint8_t>& f, Header& h) {
    // 26 bytes are the 14-byte file header and the smallest info header of 12, enough for the
    // reads at offsets 10 and 14.
    if (f.size() < 26 || f[0] != 'B' || f[1] != 'M')
        return Fail(4005, 101);
    h.offBits = Le32(&f[10]);
    h.headerSize = Le32(&f[14]);
    const size_t infoEnd = 14 + static_cast<size_t>(h.headerSize);
    if (h.headerSize < 12 || infoEnd > f.size())
        return Fail(4020, 102);
    const uint8_t* p = &f[14];
    // The oldest header has 16-bit sizes and neither compression nor resolution, so those keep
    // their defaults.
    if (h.headerSize == 12) {
        h.width = Le16(p + 4);
        h.height = static_cast<int16_t>(Le16(p + 6));
        h.bits = Le16(p + 10);
    } else {
        // The fields read below reach to offset 36, which a header between 13 and 39 bytes may not
        // hold.
        if (h.headerSize < 40)
            return Fail(4020, 103);
        h.width = static_cast<int32_t>(Le32(p + 4));
        h.height = static_cast<int32_t>(Le32(p + 8));
        h.bits = Le16(p + 14);
        h.compression = Le32(p + 16);
        // Pixels per metre, turned into dots per inch: 2835 gives about 72. Zero or negative
        // values leave the default.
        const int32_t xm = static_cast<int32_t>(Le32(p + 24)), ym = static_cast<int32_t>(Le32(p + 28));
        if (xm > 0)
            h.xdpi = xm * 0.0254;
        if (ym > 0)
            h.ydpi = ym * 0.0254;
        h.colours = Le32(p + 32);
    }
    // A negative height marks rows stored top-down: -100 becomes height 100 with topDown set. This
    // has to precede the size check, which wants positive sides.
    if (h.height < 0) {
        h.topDown = true;
        h.height = -h.height;
    }
    if (h.width <= 0 || h.height <= 0 || !SizeAllowed(h.width, h.height))
        return Fail(4020, 104);
    // The colour table follows the header, or follows the masks where these stand between the two.
    size_t tableAt = infoEnd;
    if (h.compression == kBitFields) {
        if (h.bits != 16 && h.bits != 32)
            return Fail(4030, 105);
        // From 52 bytes on, the header itself holds the three masks at offsets 40 to 51. Shorter
        // headers have them as 12 extra bytes behind, which moves the table.
        if (h.headerSize >= 52) {
            for (int i = 0; i < 3; ++i)
                h.masks[i] = Le32(p + 40 + 4 * i);
        } else {
            if (infoEnd + 12 > f.size())
                return Fail(4020, 106);
            for (int i = 0; i < 3; ++i)
                h.masks[i] = Le32(&f[infoEnd + 4 * i]);
            tableAt += 12;
        }
    } else if (h.bits == 16) {
        // Without masks in the file, 16-bit pixels are 5-5-5 with the top bit unused.
        h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
    } else if (h.bits == 32) {
        // Likewise 32-bit pixels have 8 bits a channel, and the top byte is ignored.
        h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
    }
    // Once this has passed, bits is 1, 4 or 8 whenever it is 8 or less, which the shifts in the
    // palette code depend on.
    const bool known = (h.compression == kRgb && (h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 ||
                                                  h.bits == 24 || h.bits == 32)) ||
                       (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4) ||
                       h.compression == kBitFields;
    if (!known)
        return Fail(4030, 107);
    if (h.bits <= 8) {
        // A count of 0 stands for the full table, and a larger one is cut to what the pixel size
        // can address, such as 256 for 8 bits.
        uint32_t count = h.colours ? h.colours : (1u << h.bits);
        if (count > (1u << h.bits))
            count = 1u << h.bits;
        // Entries are blue, green, red, with a fourth unused byte in all but the 12-byte header's
        // files.
        const size_t entry = h.headerSize == 12 ? 3 : 4;
        if (tableAt + count * entry > f.size())
            return Fail(4020, 108);
        h.palette.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* q = &f[tableAt + i * entry];
            h.palette[i] = {q[2], q[1], q[0]};
        }
    }
    return true;
}

// Tells the caller the type that Read will produce, which is not always the stored one: 1-bit
// images become one index byte a pixel, and 32-bit images become 24-bit without alpha.
void FillInfo(const Header& h, ImageInfo& info) {
    info.width = h.width;
    info.height = h.height;
    info.xdpi = h.xdpi;
    info.ydpi = h.ydpi;
    info.alpha = false;
    info.palette.clear();
    if (h.bits <= 8) {
        info.dataType = h.bits == 4 ? ZF_TYPE_INDEX4 : ZF_TYPE_INDEX8;
        info.palette = h.palette;
        // The palette is padded with black to 16 or 2 colours for 4 and 1 bits, so that each
        // possible index has an entry. An 8-bit palette keeps the file's length.
        info.palette.resize(h.bits == 4 ? 16 : (h.bits == 1 ? 2 : std::max<size_t>(info.palette.size(), 1)));
    } else if (h.bits == 16) {
        info.dataType = ZF_TYPE_RGB16;
    } else {
        info.dataType = ZF_TYPE_RGB24;
    }
}

// Decodes RLE8 or RLE4 into one index byte a pixel (rows bottom-up as
// stored). Runs and deltas that leave the image stop the decoding; what was
// decoded stays.
bool DecodeRle(const std::vector<uint8_t>& f, size_t at, const Header& h, std::vector<uint8_t>& indices) {
    // Pixels that the data skips or does not reach keep index 0.
    indices.assign(static_cast<size_t>(h.width) * h.height, 0);
    const bool four = h.compression == kRle4;
    int x = 0, y = 0;
    // Pixels outside the image are dropped while x still moves on, so an overlong run neither
    // writes out of range nor spills into the next row.
    auto put = [&](int value) {
        if (x < h.width && y < h.height)
            indices[static_cast<size_t>(y) * h.width + x] = static_cast<uint8_t>(value);
        ++x;
    };
    while (at + 1 < f.size() && y < h.height) {
        const int count = f[at], value = f[at + 1];
        at += 2;
        if (count > 0) {
            // In RLE4 the value byte holds two pixels that alternate, high half first: count 3
            // with 0x5A gives 5, A, 5.
            for (int i = 0; i < count; ++i)
                put(four ? ((i & 1) ? (value & 15) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // delta
            // The two bytes behind the delta code move the position right and on by whole rows. A
            // move past the last row ends the loop without an error.
            if (at + 1 >= f.size())
                return Fail(4020, 111);
            x += f[at];
            y += f[at + 1];
            at += 2;
        } else { // absolute run of `value` pixels, padded to a word
            const size_t bytes = four ? (static_cast<size_t>(value) + 1) / 2 : static_cast<size_t>(value);
            if (at + bytes > f.size())
                return Fail(4020, 112);
            for (int i = 0; i < value; ++i)
                put(four ? ((i & 1) ? (f[at + i / 2] & 15) : (f[at + i / 2] >> 4)) : f[at + i]);
            // Skips the padding as well: 5 RLE4 pixels take 3 bytes and are stored in 4.
            at += (bytes + 1) & ~size_t(1);
        }
    }
    // Data that ends without an end-of-bitmap code is accepted as it stands.
    return true;
}

class Bmp : public Codec {
public:
    // 18 bytes are needed because the info header's size is read from offsets 14 to 17.
    bool Sniff(const uint8_t* head, size_t size) const override {
        return size >= 18 && head[0] == 'B' && head[1] == 'M' && Le32(head + 14) >= 12;
    }
    bool ReadInfo(const std::string& path, ImageInfo& info) const override {
        std::vector<uint8_t> f;
        Header h;
        if (!ReadHead(path, f) || !ParseHeader(f, h))
            return false;
        FillInfo(h, info);
        return true;
    }
    bool Read(const std::string& path, Image& image) const override {
        std::vector<uint8_t> f;
        Header h;
        if (!ReadWholeFile(path, f) || !ParseHeader(f, h))
            return false;
        // Must come before RowBytes, which is computed from the width and data type set here.
        FillInfo(h, image.info);
        const int w = h.width, ht = h.height;
        const size_t rowBytes = image.RowBytes();
        // The zero fill matters for RLE4, whose half bytes are combined into the row with OR.
        image.pixels.assign(rowBytes * ht, 0);
        image.alpha.clear();
        if (h.offBits >= f.size())
            return Fail(4020, 113);
        if (h.compression == kRle8 || h.compression == kRle4) {
            std::vector<uint8_t> indices;
            if (!DecodeRle(f, h.offBits, h, indices))
                return false;
            for (int y = 0; y < ht; ++y) {
                // The indices are in stored order, so bottom-up files are turned over here to give
                // top-down rows.
                const uint8_t* src = &indices[static_cast<size_t>(h.topDown ? y : ht - 1 - y) * w];
                uint8_t* dst = &image.pixels[rowBytes * y];
                for (int x = 0; x < w; ++x) {
                    // Two pixels share a byte, the left one in the high half: 5 and 10 give 0x5A.
                    if (h.bits == 4)
                        dst[x / 2] |= static_cast<uint8_t>((src[x] & 15) << ((x & 1) ? 0 : 4));
                    else
                        dst[x] = src[x];
                }
            }
            return true;
        }
        // Stored rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes in a stride of 16.
        const size_t stride = ((static_cast<size_t>(w) * h.bits + 31) / 32) * 4;
        // One check for all rows, so the loop below needs none of its own.
        if (h.offBits + stride * ht > f.size())
            return Fail(4020, 114);
        for (int y = 0; y < ht; ++y) {
            const uint8_t* src = &f[h.offBits + stride * (h.topDown ? y : ht - 1 - y)];
            uint8_t* dst = &image.pixels[rowBytes * y];
            switch (h.bits) {
            case 1:
                // The leftmost pixel is the top bit of its byte.
                for (int x = 0; x < w; ++x)
                    dst[x] = (src[x / 8] >> (7 - (x & 7))) & 1;
                break;
            case 4:
            case 8:
                // File and image pack these pixels alike; only the padding is left behind.
                std::memcpy(dst, src, rowBytes);
                break;
            case 24:
                for (int x = 0; x < w; ++x) {
                    dst[3 * x] = src[3 * x + 2];
                    dst[3 * x + 1] = src[3 * x + 1];
                    dst[3 * x + 2] = src[3 * x];
                }
                break;
            case 16:
                for (int x = 0; x < w; ++x) {
                    const uint32_t px = Le16(src + 2 * x);
                    // Whatever the masks, the result is 5-5-5 with red on top. A 5-6-5 file loses
                    // the lowest bit of green.
                    const uint16_t word = static_cast<uint16_t>(((Channel(px, h.masks[0]) >> 3) << 10) |
                                                                ((Channel(px, h.masks[1]) >> 3) << 5) |
                                                                (Channel(px, h.masks[2]) >> 3));
                    dst[2 * x] = static_cast<uint8_t>(word);
                    dst[2 * x + 1] = static_cast<uint8_t>(word >> 8);
                }
                break;
            case 32:
                for (int x = 0; x < w; ++x) {
                    const uint32_t px = Le32(src + 4 * x);
                    dst[3 * x] = Channel(px, h.masks[0]);
                    dst[3 * x + 1] = Channel(px, h.masks[1]);
                    dst[3 * x + 2] = Channel(px, h.masks[2]);
                }
                break;
            }
        }
        return true;
    }
    bool Write(const std::string& path, const Image& image, const WriteOptions&) const override {
        const ImageInfo& in = image.info;
        int bits = 0;
        // Only these types are written; 4-bit indexed images are refused. The image's alpha is not
        // written.
        switch (in.dataType) {
        case ZF_TYPE_INDEX8:
        case ZF_TYPE_GRAY8:
            bits = 8;
            break;
        case ZF_TYPE_RGB16:
            bits = 16;
            break;
        case ZF_TYPE_RGB24:
            bits = 24;
            break;
        default:
            return Fail(4030, 121);
        }
        const size_t stride = ((static_cast<size_t>(in.width) * bits + 31) / 32) * 4;
        // 8-bit files get a full table of 256 entries, so their pixels begin at 14 + 40 + 1024 =
        // 1078.
        const uint32_t colours = bits == 8 ? 256 : 0;
        const uint32_t offBits = 14 + 40 + colours * 4;
        std::vector<uint8_t> out;
        out.reserve(offBits + stride * in.height);
        out.push_back('B');
        out.push_back('M');
        Put32(out, static_cast<uint32_t>(offBits + stride * in.height));
        Put32(out, 0);
        Put32(out, offBits);
        Put32(out, 40);
        Put32(out, static_cast<uint32_t>(in.width));
        Put32(out, static_cast<uint32_t>(in.height));
        Put16(out, 1);
        Put16(out, static_cast<uint16_t>(bits));
        Put32(out, kRgb);
        Put32(out, static_cast<uint32_t>(stride * in.height));
        // Back to pixels per metre, rounded: 72 gives 2835.
        Put32(out, static_cast<uint32_t>(in.xdpi / 0.0254 + 0.5));
        Put32(out, static_cast<uint32_t>(in.ydpi / 0.0254 + 0.5));
        Put32(out, colours);
        Put32(out, 0);
        // Grey images get a ramp in which index and shade are equal; indices beyond the image's
        // palette become black.
        for (uint32_t i = 0; i < colours; ++i) {
            Rgb c{};
            if (in.dataType == ZF_TYPE_GRAY8)
                c = {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
            else if (i < in.palette.size())
                c = in.palette[i];
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            out.push_back(0);
        }
        const size_t rowBytes = image.RowBytes();
        // The height was written as positive, which means bottom-up, so the last row goes first.
        for (int y = in.height - 1; y >= 0; --y) {
            const uint8_t* src = &image.pixels[rowBytes * y];
            const size_t start = out.size();
            if (bits == 24) {
                for (int x = 0; x < in.width; ++x) {
                    out.push_back(src[3 * x + 2]);
                    out.push_back(src[3 * x + 1]);
                    out.push_back(src[3 * x]);
                }
            } else {
                // 16-bit rows can go out unchanged because a file without masks is read as 5-5-5.
                out.insert(out.end(), src, src + rowBytes);
            }
            out.resize(start + stride, 0);
        }
        return ReplaceFile(path, out);
    }

private:
    // The headers and colour table of a file, without its pixels.
    static bool ReadHead(const std::string& path, std::vector<uint8_t>& f) {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return Fail(4004, 131);
        // Room for the file header, an info header of 124 bytes, three masks and 256 colours of 4
        // bytes: 1174 bytes in all.
        f.resize(14 + 124 + 12 + 1024);
        const size_t got = std::fread(f.data(), 1, f.size(), file);
        std::fclose(file);
        // Cut to what was read, so that ParseHeader's range checks see the true length of a short
        // file.
        f.resize(got);
        return true;
    }
};

} // namespace

const Codec& BmpCodec() {
    // Made on the first call and kept until the program ends, so references to it stay valid; it
    // has no state that callers could disturb.
    static const Bmp codec;
    return codec;
}

} // namespace z32file
