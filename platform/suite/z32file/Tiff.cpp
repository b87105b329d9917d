// TIFF images through the image library's libtiff functions: grey (1, 4
// and 8 bits), palette (4 and 8 bits) and colour images with contiguous
// 8-bit samples, an extra fourth sample taken as alpha; written as LZW
// compressed palette or colour images.

#include <cstdio>
#include <cstring>

#include "platform/codecs/image/ImgTiff.h"
#include "platform/suite/z32file/Codecs.h"

namespace z32file {
namespace {

using namespace libimg;

constexpr uint32_t kTagExtraSamples = 338;
constexpr uint32_t kTagXResolution = 282;
constexpr uint32_t kTagYResolution = 283;
constexpr uint32_t kTagResolutionUnit = 296;

// The starting values matter: TIFFGetField leaves its output alone when a tag is absent, so a file
// without these tags is taken as one 1-bit sample per pixel in contiguous layout.
struct Layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
};

// Closes the handle on every way out.
struct TiffFile {
    TIFF* tif = nullptr;
    ~TiffFile() { TIFFClose(tif); }
};

// Fills the layout from the tags and refuses what Read cannot unpack. Width and height must be
// present, while the other tags may fall back on the defaults in Layout.
bool ReadLayout(TIFF* tif, Layout& l) {
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height))
        return Fail(4020, 401);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    if (l.width == 0 || l.height == 0 || !SizeAllowed(l.width, l.height))
        return Fail(4020, 402);
    if (l.planar != PLANARCONFIG_CONTIG)
        return Fail(4030, 403);
    // A second sample in a grey image is taken as alpha.
    const bool grey = (l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE) &&
                      (l.samples == 1 || l.samples == 2) && (l.bits == 1 || l.bits == 4 || l.bits == 8);
    const bool palette =
        l.photometric == PHOTOMETRIC_PALETTE && l.samples == 1 && (l.bits == 4 || l.bits == 8);
    const bool rgb = l.photometric == PHOTOMETRIC_RGB && (l.samples == 3 || l.samples == 4) && l.bits == 8;
    if (!grey && !palette && !rgb)
        return Fail(4030, 404);
    return true;
}

// A 16-bit colour map value in 8 bits (exact for the values v x 257 that
// 8-bit writers store).
uint8_t Narrow(uint16_t v) {
    // The product is at most 65535 x 255, which fits in 32 bits. For example 51400, which is 200 x
    // 257, comes back as exactly 200.
    return static_cast<uint8_t>(v * 255u / 65535u);
}

// Translates the accepted layout into the suite's image description. Grey of any accepted depth is
// reported as 8-bit because Read widens it, while 4-bit palette images keep their own type.
void InfoOf(TIFF* tif, const Layout& l, ImageInfo& info) {
    info.width = static_cast<int>(l.width);
    info.height = static_cast<int>(l.height);
    info.alpha = (l.photometric == PHOTOMETRIC_RGB && l.samples == 4) ||
                 (l.photometric != PHOTOMETRIC_RGB && l.photometric != PHOTOMETRIC_PALETTE && l.samples == 2);
    info.palette.clear();
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        info.dataType = l.bits == 4 ? ZF_TYPE_INDEX4 : ZF_TYPE_INDEX8;
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        const int count = 1 << l.bits;
        info.palette.resize(count);
        // The three pointers refer to arrays owned by the TIFF handle, so the values are copied
        // out at once. Without a colour map the palette keeps its size with default entries, and
        // indices still find a slot.
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) && r && g && b)
            for (int i = 0; i < count; ++i)
                info.palette[i] = {Narrow(r[i]), Narrow(g[i]), Narrow(b[i])};
    } else if (l.photometric == PHOTOMETRIC_RGB) {
        info.dataType = ZF_TYPE_RGB24;
    } else {
        info.dataType = ZF_TYPE_GRAY8;
    }
    float xres = 0, yres = 0;
    // Inches are assumed when the unit tag is absent. Unit 3 is the centimetre, so 100 pixels per
    // centimetre become 254 per inch. A missing or non-positive resolution leaves the values in
    // info as they were.
    uint16_t unit = 2;
    TIFFGetField(tif, kTagResolutionUnit, &unit);
    if (TIFFGetField(tif, kTagXResolution, &xres) && xres > 0)
        info.xdpi = unit == 3 ? xres * 2.54 : xres;
    if (TIFFGetField(tif, kTagYResolution, &yres) && yres > 0)
        info.ydpi = unit == 3 ? yres * 2.54 : yres;
}

// One image of a TIFF file: its tags and rows (alpha as a fourth,
// unassociated sample of RGB rows).
bool WriteDirectory(TIFF* tif, const ImageInfo& in, int width, int height, const std::vector<uint8_t>& pixels,
                    const std::vector<uint8_t>* alpha, bool reduced) {
    const uint16_t samples = in.dataType == ZF_TYPE_RGB24 ? (alpha ? 4 : 3) : 1;
    const uint16_t photometric = in.dataType == ZF_TYPE_RGB24    ? PHOTOMETRIC_RGB
                                 : in.dataType == ZF_TYPE_INDEX8 ? PHOTOMETRIC_PALETTE
                                                                 : PHOTOMETRIC_MINISBLACK;
    if (reduced)
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    // The tags describing the layout have to be set before the first scanline is written, since
    // libtiff fixes its strip and codec setup at that point.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    if (alpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Continuous-tone rows compress far better as differences to the pixel
    // on their left; palette indices do not.
    if (photometric != PHOTOMETRIC_PALETTE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16u);
    TIFFSetField(tif, kTagResolutionUnit, 2);
    TIFFSetField(tif, kTagXResolution, static_cast<float>(in.xdpi));
    TIFFSetField(tif, kTagYResolution, static_cast<float>(in.ydpi));
    // Three runs of 256 values lie one after the other: red from 0, green from 256, blue from 512.
    // Multiplying by 257 maps 255 to 65535 and is undone exactly by Narrow.
    std::vector<uint16_t> map(3 * 256, 0);
    if (photometric == PHOTOMETRIC_PALETTE) {
        for (size_t i = 0; i < in.palette.size() && i < 256; ++i) {
            map[i] = static_cast<uint16_t>(in.palette[i].r * 257);
            map[256 + i] = static_cast<uint16_t>(in.palette[i].g * 257);
            map[512 + i] = static_cast<uint16_t>(in.palette[i].b * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    const size_t rowBytes = Image::RowBytesOf(width, in.dataType);
    // With alpha every three colour bytes grow to four, so the line is a third longer than the
    // image row.
    std::vector<uint8_t> line(rowBytes / (alpha ? 3 : 1) * (alpha ? 4 : 1));
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &pixels[rowBytes * y];
        if (alpha) {
            const uint8_t* a = &(*alpha)[static_cast<size_t>(width) * y];
            for (int x = 0; x < width; ++x) {
                std::memcpy(&line[4 * x], row + 3 * x, 3);
                line[4 * x + 3] = a[x];
            }
        } else {
            // The row is copied even without alpha because TIFFWriteScanline may alter the buffer
            // it is given, for instance when the predictor takes differences, and the caller's
            // pixels must stay as they are.
            std::memcpy(line.data(), row, rowBytes);
        }
        if (TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y)) < 0)
            return false;
    }
    return true;
}

class Tiff : public Codec {
public:
    // Accepts the byte order mark followed by 42 in that same byte order: II is little-endian, MM
    // is big-endian.
    bool Sniff(const uint8_t* head, size_t size) const override {
        return size >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                             (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
    }
    bool ReadInfo(const std::string& path, ImageInfo& info) const override {
        try {
            // The handle is declared inside the try block, so it is closed before the catch clause
            // runs when something throws.
            TiffFile file;
            file.tif = TIFFOpen(path.c_str(), "r");
            if (!file.tif)
                return Fail(4004, 411);
            Layout l;
            if (!ReadLayout(file.tif, l))
                return false;
            InfoOf(file.tif, l, info);
            return true;
        } catch (...) {
            return Fail(4020, 412);
        }
    }
    // Decodes the first image of the file into 8-bit grey, packed or 8-bit palette indices, or RGB
    // with a separate alpha plane. No later directory is visited, so a thumbnail written by Write
    // is not picked up here.
    bool Read(const std::string& path, Image& image) const override {
        try {
            TiffFile file;
            file.tif = TIFFOpen(path.c_str(), "r");
            if (!file.tif)
                return Fail(4004, 421);
            Layout l;
            if (!ReadLayout(file.tif, l))
                return false;
            InfoOf(file.tif, l, image.info);
            const int64_t lineSize = TIFFScanlineSize(file.tif);
            // The bytes one packed row needs, rounded up: 10 pixels of 1 bit take 2 bytes, 10
            // pixels of 4 bits take 5. A shorter scanline would let the unpacking below read past
            // the buffer. The 64-bit arithmetic keeps the product from overflowing.
            const int64_t need = (static_cast<int64_t>(l.width) * l.bits * l.samples + 7) / 8;
            if (lineSize < need || lineSize > (int64_t(1) << 30))
                return Fail(4020, 422);
            std::vector<uint8_t> line(static_cast<size_t>(lineSize));
            const size_t rowBytes = image.RowBytes();
            image.pixels.assign(rowBytes * l.height, 0);
            image.alpha.clear();
            // Starts out opaque; the row loop then puts in the samples stored in the file.
            if (image.info.alpha)
                image.alpha.assign(static_cast<size_t>(l.width) * l.height, 255);
            const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
            for (uint32_t y = 0; y < l.height; ++y) {
                // Rows are requested strictly from top to bottom, as compressed strips can only be
                // decoded in order.
                if (TIFFReadScanline(file.tif, line.data(), y) < 0)
                    return Fail(4020, 423);
                uint8_t* dst = &image.pixels[rowBytes * y];
                uint8_t* alpha = image.info.alpha ? &image.alpha[static_cast<size_t>(l.width) * y] : nullptr;
                if (l.photometric == PHOTOMETRIC_RGB) {
                    for (uint32_t x = 0; x < l.width; ++x) {
                        std::memcpy(dst + 3 * x, &line[x * l.samples], 3);
                        if (alpha)
                            alpha[x] = line[x * l.samples + 3];
                    }
                } else if (l.photometric == PHOTOMETRIC_PALETTE) {
                    // Indices are copied as they are packed in the file, so 4-bit images keep two
                    // pixels in each byte.
                    std::memcpy(dst, line.data(), rowBytes);
                } else {
                    for (uint32_t x = 0; x < l.width; ++x) {
                        int v = 0;
                        // The bit offset of the pixel's first sample, with the leftmost pixel in
                        // the highest bits. With one 4-bit sample, pixel 3 starts at bit 12: byte
                        // 1, shifted by 0, the low half.
                        const size_t bit = static_cast<size_t>(x) * l.bits * l.samples;
                        if (l.bits == 8)
                            v = line[bit / 8];
                        else if (l.bits == 4)
                            v = ((line[bit / 8] >> (4 - bit % 8)) & 15) * 17;
                        else
                            v = ((line[bit / 8] >> (7 - bit % 8)) & 1) * 255;
                        // In a min-is-white file 0 means white, so values are flipped to the usual
                        // sense in which 255 is white.
                        dst[x] = static_cast<uint8_t>(invert ? 255 - v : v);
                        if (alpha && l.bits == 8)
                            alpha[x] = line[bit / 8 + 1];
                    }
                }
            }
            return true;
        } catch (...) {
            return Fail(4020, 424);
        }
    }
    // Writes to a temporary file and hands it to CommitTemporary only after every row has been
    // accepted, so a failed save does not disturb an existing file. Index4 images, which Read can
    // produce, are refused here.
    bool Write(const std::string& path, const Image& image, const WriteOptions&) const override {
        const ImageInfo& in = image.info;
        if (in.dataType != ZF_TYPE_RGB24 && in.dataType != ZF_TYPE_INDEX8 && in.dataType != ZF_TYPE_GRAY8)
            return Fail(4030, 431);
        const std::string temporary = TemporaryBeside(path);
        bool ok = false;
        // The end of this block also closes the file. That has to come before the commit or the
        // removal below, because closing flushes what libtiff still holds and Windows does not
        // normally delete a file that is open.
        try {
            TiffFile file;
            file.tif = TIFFOpen(temporary.c_str(), "w");
            if (!file.tif)
                return Fail(4008, 432);
            const bool alpha = in.dataType == ZF_TYPE_RGB24 && !image.alpha.empty();
            ok = WriteDirectory(file.tif, in, in.width, in.height, image.pixels, alpha ? &image.alpha : nullptr,
                                false);
            // The thumbnail: a reduced-resolution image in a second directory.
            if (ok && image.thumbWidth > 0 && image.thumbHeight > 0 && !image.thumbPixels.empty()) {
                // TIFFWriteDirectory finishes the main image and starts an empty directory, so
                // WriteDirectory has to set all the tags again for the thumbnail. Its alpha is
                // used only when the main image has alpha too.
                ok = TIFFWriteDirectory(file.tif) != 0 &&
                     WriteDirectory(file.tif, in, image.thumbWidth, image.thumbHeight, image.thumbPixels,
                                    alpha && !image.thumbAlpha.empty() ? &image.thumbAlpha : nullptr, true);
            }
        } catch (...) {
            ok = false;
        }
        if (!ok) {
            std::remove(temporary.c_str());
            return Fail(2003, 433);
        }
        return CommitTemporary(temporary, path);
    }
};

} // namespace

const Codec& TiffCodec() {
    // One shared instance is enough, as the open handle and the buffers are locals of each call.
    static const Tiff codec;
    return codec;
}

} // namespace z32file
