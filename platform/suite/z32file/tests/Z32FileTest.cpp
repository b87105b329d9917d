// The image-file library through its records: each format written and read
// back, files of ImageMagick read pixel for pixel, outside checkers on our
// files, damaged files refused, and a failed write that keeps the old file.

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Pixels as the library moves them: rows top-down in the data type.
struct Pixels {
    int width = 0, height = 0, dataType = ZF_TYPE_RGB24;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> alpha;
    std::vector<PALETTEENTRY> palette;
    // Bytes in a row, rounded up to a whole byte with no further padding: 19 pixels of 4 bits take
    // (76 + 7) / 8 = 10. Buffers and row pointers both rest on this, so the two must use the same
    // formula.
    size_t RowBytes() const {
        const int bits = dataType == ZF_TYPE_RGB24 ? 24 : dataType == ZF_TYPE_RGB16 ? 16 : dataType == ZF_TYPE_INDEX4 ? 4 : 8;
        return (static_cast<size_t>(width) * bits + 7) / 8;
    }
    // The colour of a pixel as red, green, blue.
    void Rgb(int x, int y, int out[3]) const {
        const uint8_t* p = &rows[RowBytes() * y];
        switch (dataType) {
        case ZF_TYPE_RGB24:
            out[0] = p[3 * x], out[1] = p[3 * x + 1], out[2] = p[3 * x + 2];
            break;
        case ZF_TYPE_RGB16: {
            // The 5-5-5 word is assembled low byte first; the top bit is ignored.
            const int w = p[2 * x] | (p[2 * x + 1] << 8);
            // Scales 0..31 to 0..255 with the fraction dropped, so 31 gives 255 and 16 gives 131.
            out[0] = ((w >> 10) & 31) * 255 / 31, out[1] = ((w >> 5) & 31) * 255 / 31, out[2] = (w & 31) * 255 / 31;
            break;
        }
        case ZF_TYPE_GRAY8:
            out[0] = out[1] = out[2] = p[x];
            break;
        default: {
            // In 4-bit rows an even x sits in the high half. Pixel 3 is the low half of byte 1.
            const int index = dataType == ZF_TYPE_INDEX4 ? (p[x / 2] >> ((x & 1) ? 0 : 4)) & 15 : p[x];
            // An index beyond the palette throws through at, which fails the test instead of
            // reading past the entries.
            const PALETTEENTRY& e = palette.at(index);
            out[0] = e.peRed, out[1] = e.peGreen, out[2] = e.peBlue;
        }
        }
    }
};

// Makes an image whose channels vary differently with x and y, so swapped channels, flipped rows
// or a wrong stride change the result. It knows 24-bit, 16-bit and one-byte types; packed 4-bit
// rows are not made here.
Pixels Pattern(int width, int height, int dataType, bool alpha) {
    Pixels p;
    p.width = width, p.height = height, p.dataType = dataType;
    p.rows.resize(p.RowBytes() * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* q = &p.rows[p.RowBytes() * y];
            switch (dataType) {
            case ZF_TYPE_RGB24:
                // The casts wrap at 256: at x 63 red is 441 - 256 = 185.
                q[3 * x] = static_cast<uint8_t>(x * 7), q[3 * x + 1] = static_cast<uint8_t>(y * 13),
                q[3 * x + 2] = static_cast<uint8_t>((x + y) * 4);
                break;
            case ZF_TYPE_RGB16: {
                // Each component is masked to 5 bits and starts again at 32, so x 33 has red 1.
                const int w = ((x & 31) << 10) | ((y & 31) << 5) | ((x + y) & 31);
                q[2 * x] = static_cast<uint8_t>(w), q[2 * x + 1] = static_cast<uint8_t>(w >> 8);
                break;
            }
            default:
                // The remainder keeps indices at 199 or below, well inside the 256 palette
                // entries.
                q[x] = static_cast<uint8_t>((x + 3 * y) % 200);
            }
        }
    // Green runs against red and blue at half its pace, so an exchange of channels in the stored
    // palette shows up. Grey images get no palette.
    if (dataType == ZF_TYPE_INDEX8)
        for (int i = 0; i < 256; ++i)
            p.palette.push_back({static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0});
    if (alpha) {
        p.alpha.resize(static_cast<size_t>(width) * height);
        // Opacity climbs by 5 a pixel and wraps: pixel 51 has 255, pixel 52 has 4.
        for (size_t i = 0; i < p.alpha.size(); ++i)
            p.alpha[i] = static_cast<uint8_t>(i * 5);
    }
    return p;
}

// State the row procedure reaches through lUser. The pointer table lives here because the library
// uses it after the procedure has returned; it is refilled for the next strip.
struct WriteSource {
    const Pixels* pixels;
    std::vector<BYTE*> table;
    int failAtStrip = -1; // answer null at this strip
    bool abort = false;
    // Counts colour and alpha requests alike, from 0, so failAtStrip 1 means the second request.
    int strips = 0;
};

BYTE** CALLBACK GiveRows(LPZFWRITEPARAM param, int x, int y, int, int rows, DWORD flags, DWORD, DWORD kind) {
    WriteSource* s = reinterpret_cast<WriteSource*>(param->lUser);
    EXPECT_EQ(x, 0);
    // These writes ask for no thumbnail, so a request without the full-image flag would be an
    // error.
    EXPECT_EQ(flags & ZF_STRIP_FULL, static_cast<DWORD>(ZF_STRIP_FULL));
    // The counter advances even when the answer is a failure. The default of -1 never matches, as
    // counting starts at 0.
    if (s->strips++ == s->failAtStrip)
        return s->abort ? ZF_STRIP_ABORT : nullptr;
    s->table.resize(rows);
    for (int i = 0; i < rows; ++i) {
        // Alpha rows are one byte a pixel whatever the data type, so they step by width and not by
        // RowBytes.
        if (kind == ZF_WRITE_ALPHA)
            s->table[i] = const_cast<BYTE*>(&s->pixels->alpha[static_cast<size_t>(s->pixels->width) * (y + i)]);
        else
            s->table[i] = const_cast<BYTE*>(&s->pixels->rows[s->pixels->RowBytes() * (y + i)]);
    }
    return s->table.data();
}

// Builds the block and the request a host would, then writes the image. Returns the result of
// zfFileWrite: above 0 for success, 0 for failure, below 0 for an abort.
int Write(const std::string& path, int format, const Pixels& p, WriteSource* source = nullptr) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ZFFILEDATA));
    ZFFILEDATA* d = static_cast<ZFFILEDATA*>(GlobalLock(block));
    d->dwFormat = format;
    std::strcpy(d->szPath, path.c_str());
    d->image.lWidth = p.width;
    d->image.lHeight = p.height;
    d->image.dwDataType = p.dataType;
    d->image.dwBits = p.dataType == ZF_TYPE_RGB24 ? 24 : p.dataType == ZF_TYPE_RGB16 ? 16 : 8;
    // Resolution is in pixels per inch times 10000, so this is 72.
    d->image.dwXRes = d->image.dwYRes = 720000;
    d->lReserved692 = -1;
    if (!p.palette.empty()) {
        // LOGPALETTE already includes one entry, so the buffer has room for one more than the 256
        // used.
        std::vector<BYTE> lp(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
        LOGPALETTE* log = reinterpret_cast<LOGPALETTE*>(lp.data());
        log->palVersion = 0x300;
        log->palNumEntries = 256;
        // Copies a fixed 256 entries, so a palette that is not empty must have at least that many;
        // Pattern makes exactly 256.
        std::memcpy(log->palPalEntry, p.palette.data(), 256 * sizeof(PALETTEENTRY));
        // From here the block owns the palette, and z32FileFreeFileData below deletes it along
        // with the block.
        d->image.hPalette = CreatePalette(log);
    }
    GlobalUnlock(block);
    WriteSource own{&p, {}};
    if (!source)
        source = &own;
    // Set here for a caller's source as well, so the rows handed out belong to the image described
    // in the block.
    source->pixels = &p;
    ZFWRITEPARAM param{};
    param.dwOne = 1;
    // Alpha is requested when the image has an alpha plane, by adding the high bit to the colour
    // mode.
    param.dwMode = p.alpha.empty() ? ZF_WRITE_COLOUR : (ZF_WRITE_COLOUR | ZF_WRITE_ALPHA);
    param.lUser = reinterpret_cast<LPARAM>(source);
    const int result = zfFileWrite(block, &param, GiveRows);
    z32FileFreeFileData(block);
    return result;
}

// Where TakeRows stores its rows. Read switches the alpha flag between its two passes, and the
// buffer for a pass must have its full size before that pass starts.
struct ReadSink {
    Pixels* pixels;
    bool alpha;
};

int CALLBACK TakeRows(LPZFREADREQ request, int x, int y, int width, int rows, BYTE** table) {
    ReadSink* s = reinterpret_cast<ReadSink*>(request->lUser);
    const size_t bytes = s->alpha ? width : s->pixels->RowBytes();
    // y is the strip's first row in the whole image, so y + i gives the row's place however the
    // library cuts its strips.
    for (int i = 0; i < rows; ++i)
        std::memcpy((s->alpha ? s->pixels->alpha.data() : s->pixels->rows.data()) + bytes * (y + i) + x, table[i],
                    bytes);
    // Anything above 0 lets the read go on; 0 would make it fail.
    return 1;
}

// Reads a file through the library; false when it refuses the file.
bool Read(const std::string& path, Pixels& p, bool* hasAlpha = nullptr, int* format = nullptr) {
    // A null extension lets the path's own ending name the format, which matters for TGA because
    // it has no signature.
    HGLOBAL block = zfFileGetFileData(path.c_str(), nullptr);
    if (!block)
        return false;
    ZFFILEDATA* d = static_cast<ZFFILEDATA*>(GlobalLock(block));
    p.width = d->image.lWidth, p.height = d->image.lHeight, p.dataType = d->image.dwDataType;
    if (format)
        *format = d->dwFormat;
    if (d->image.hPalette) {
        // Asked with a null buffer, GetPaletteEntries returns the number of entries; the second
        // call then fetches them.
        p.palette.resize(GetPaletteEntries(d->image.hPalette, 0, 0, nullptr));
        GetPaletteEntries(d->image.hPalette, 0, static_cast<UINT>(p.palette.size()), p.palette.data());
    }
    // Copied out while the block is locked, because d must not be used after the unlock.
    const bool alpha = d->bAlpha != 0;
    GlobalUnlock(block);
    if (hasAlpha)
        *hasAlpha = alpha;
    // Sized from the description before reading, as the row procedure copies straight into place.
    p.rows.assign(p.RowBytes() * p.height, 0);
    ReadSink sink{&p, false};
    ZFREADREQ request{block, 0, ZF_READ_COLOUR, reinterpret_cast<LPARAM>(&sink)};
    bool ok = zfFileRead(&request, TakeRows) > 0;
    // Opacity comes from a second read of the same block, with the mode switched to alpha and the
    // sink pointed at the other buffer. A failure in either pass fails the whole read.
    if (ok && alpha) {
        p.alpha.assign(static_cast<size_t>(p.width) * p.height, 0);
        sink.alpha = true;
        request.dwMode = ZF_READ_ALPHA;
        ok = zfFileRead(&request, TakeRows) > 0;
    }
    // The block is freed after both passes, since the request refers to it; its palette has been
    // copied by then.
    z32FileFreeFileData(block);
    return ok;
}

// The whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Z32File, FormatRecordsAreNumberedFromOne) {
    ASSERT_EQ(zfFileGetFileFmtNum(), 6);
    const char* ext[] = {"TGA", "BMP", "PNG", "TIF", "JPG"};
    // Stops at 5 because format 6 writes nothing and would fail the check for 24-bit saving; it is
    // checked separately below.
    for (int n = 1; n <= 5; ++n) {
        HGLOBAL h = zfFileGetFormatInfo(n);
        ASSERT_NE(h, nullptr);
        // The block must have the exact size of the record, which hosts address by offset.
        ASSERT_EQ(GlobalSize(h), 112u);
        const ZFFORMATINFO* r = static_cast<const ZFFORMATINFO*>(GlobalLock(h));
        EXPECT_STREQ(r->szExt, ext[n - 1]);
        EXPECT_NE(r->wSaveMask & ZF_MASK_RGB24, 0);
        // The alpha flag and the mask of types that can carry alpha have to agree: both set or
        // both empty.
        EXPECT_EQ(r->bAlpha != 0, r->wAlphaMask != 0);
        GlobalUnlock(h);
        GlobalFree(h);
    }
    // The Windows metafile: vector data, read only, in the display's depth.
    HGLOBAL h = zfFileGetFormatInfo(6);
    ASSERT_NE(h, nullptr);
    const ZFFORMATINFO* wmf = static_cast<const ZFFORMATINFO*>(GlobalLock(h));
    EXPECT_STREQ(wmf->szExt, "WMF");
    EXPECT_STREQ(wmf->szDesc, "Windows Metafile");
    EXPECT_EQ(wmf->wReadMask, ZF_MASK_DISPLAYDEPTH);
    EXPECT_EQ(wmf->wSaveMask, 0);
    GlobalUnlock(h);
    GlobalFree(h);
    // Numbers run from 1 to 6, so the values just outside must give null.
    EXPECT_EQ(zfFileGetFormatInfo(0), nullptr);
    EXPECT_EQ(zfFileGetFormatInfo(7), nullptr);
}

struct RoundTrip {
    int format;
    const char* ext;
    int dataType;
    bool alpha;
};

class Z32FileRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Z32FileRoundTrip, WrittenImagesReadBackExactlyAndPassOutsideReaders) {
    const RoundTrip c = GetParam();
    const std::string path = kntest::ScratchFolder() + "/image." + c.ext;
    // An odd width exercises row padding: 33 pixels of 8 bits are 33 bytes, which BMP pads to 36,
    // and 99 bytes of 24-bit pixels become 100.
    const Pixels source = Pattern(33, 17, c.dataType, c.alpha);
    ASSERT_EQ(Write(path, c.format, source), 1);
    Pixels back;
    bool alpha = false;
    int format = 0;
    ASSERT_TRUE(Read(path, back, &alpha, &format));
    EXPECT_EQ(format, c.format);
    ASSERT_EQ(back.width, 33);
    ASSERT_EQ(back.height, 17);
    EXPECT_EQ(alpha, c.alpha);
    double error = 0;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 33; ++x) {
            int a[3], b[3];
            source.Rgb(x, y, a);
            back.Rgb(x, y, b);
            for (int k = 0; k < 3; ++k)
                error += (a[k] - b[k]) * (a[k] - b[k]);
        }
    // JPEG loses detail, so it is judged by its signal-to-noise ratio over 33 * 17 * 3 = 1683
    // samples. The limit of 30 dB allows a mean squared error of about 65. The max keeps a perfect
    // match from dividing by zero.
    if (c.format == 5) {
        const double psnr = 10 * std::log10(255.0 * 255.0 * 33 * 17 * 3 / std::max(error, 1.0));
        EXPECT_GT(psnr, 30.0);
    } else {
        // The other formats are lossless: no sample may differ and the data type must survive.
        EXPECT_EQ(error, 0);
        EXPECT_EQ(back.dataType, c.dataType);
    }
    if (c.alpha) {
        EXPECT_EQ(back.alpha, source.alpha);
    }
    // The folder may hold nothing but the finished image, so a leftover temporary file fails the
    // test.
    for (const auto& entry : fs::directory_iterator(kntest::ScratchFolder())) {
        EXPECT_EQ(entry.path().filename().string(), std::string("image.") + c.ext);
    }
    // The skip comes after the library's own checks, which have therefore run even without
    // ImageMagick.
    if (!kntest::HaveTool("identify")) {
        GTEST_SKIP() << "ImageMagick not installed";
    }
    std::string out;
    ASSERT_EQ(kntest::RunTool({"identify", "-format", "%w %h", path}, &out), 0);
    EXPECT_EQ(out, "33 17");
    if (c.format == 3 && kntest::HaveTool("pngcheck")) {
        EXPECT_EQ(kntest::RunTool({"pngcheck", "-q", path}), 0);
    }
    if (c.format == 4 && kntest::HaveTool("tiffinfo")) {
        EXPECT_EQ(kntest::RunTool({"tiffinfo", path}), 0);
    }
}

// The rows follow what the formats can write: 16 bits for TGA and BMP, alpha together with 24
// bits, and 24 bits alone for JPEG.
INSTANTIATE_TEST_SUITE_P(Formats, Z32FileRoundTrip,
                         ::testing::Values(RoundTrip{1, "tga", ZF_TYPE_INDEX8, false},
                                           RoundTrip{1, "tga", ZF_TYPE_RGB16, false},
                                           RoundTrip{1, "tga", ZF_TYPE_RGB24, false},
                                           RoundTrip{1, "tga", ZF_TYPE_RGB24, true},
                                           RoundTrip{2, "bmp", ZF_TYPE_INDEX8, false},
                                           RoundTrip{2, "bmp", ZF_TYPE_RGB16, false},
                                           RoundTrip{2, "bmp", ZF_TYPE_RGB24, false},
                                           RoundTrip{3, "png", ZF_TYPE_INDEX8, false},
                                           RoundTrip{3, "png", ZF_TYPE_RGB24, false},
                                           RoundTrip{3, "png", ZF_TYPE_RGB24, true},
                                           RoundTrip{4, "tif", ZF_TYPE_INDEX8, false},
                                           RoundTrip{4, "tif", ZF_TYPE_RGB24, false},
                                           RoundTrip{4, "tif", ZF_TYPE_RGB24, true},
                                           RoundTrip{5, "jpg", ZF_TYPE_RGB24, false}));

struct Foreign {
    const char* name;
    std::vector<std::string> convert; // options before the output name
    int dataType;
    bool alpha;
};

class Z32FileForeign : public ::testing::TestWithParam<Foreign> {};

TEST_P(Z32FileForeign, ImagesOfImageMagickReadAsItSeesThem) {
    if (!kntest::HaveTool("convert")) {
        GTEST_SKIP() << "ImageMagick not installed";
    }
    const Foreign c = GetParam();
    const std::string folder = kntest::ScratchFolder();
    const std::string path = folder + "/" + c.name;
    // Multiplies a vertical red to blue gradient by a grey one turned on its side, so the picture
    // varies along both axes. The exclamation mark forces the turned gradient from 11x19 back to
    // 19x11.
    std::vector<std::string> args = {"convert", "-size", "19x11", "gradient:red-blue", "(", "-size", "19x11",
                                     "gradient:white-black", "-rotate", "90", "-resize", "19x11!", ")",
                                     "-compose", "multiply", "-composite", "-depth", "8"};
    // An option ending in ':' is the output format's prefix.
    std::string prefix;
    // A prefix must be joined to the output path, as in BMP3:/folder/plain.bmp, while the other
    // options keep their order before it. The look at the last character requires options that are
    // not empty.
    for (const std::string& option : c.convert) {
        if (option.back() == ':')
            prefix = option;
        else
            args.push_back(option);
    }
    args.push_back(prefix + path);
    ASSERT_EQ(kntest::RunTool(args), 0);
    Pixels ours;
    bool alpha = false;
    ASSERT_TRUE(Read(path, ours, &alpha));
    EXPECT_EQ(ours.dataType, c.dataType);
    EXPECT_EQ(alpha, c.alpha);
    std::string rgb;
    // ImageMagick stores Targa rows top first under a bottom-left origin and
    // turns them back through its orientation tag; -auto-orient gives the
    // picture as the header describes it.
    ASSERT_EQ(kntest::RunTool({"convert", path, "-auto-orient", "-depth", "8", "rgba:-"}, &rgb), 0);
    // Four bytes a pixel, red, green, blue and opacity: 836 in all. A wrong size would make the
    // indexing below run past the data.
    ASSERT_EQ(rgb.size(), 19u * 11u * 4u);
    int worst = 0;
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 19; ++x) {
            int v[3];
            ours.Rgb(x, y, v);
            const uint8_t* t = reinterpret_cast<const uint8_t*>(&rgb[(y * 19 + x) * 4]);
            // Keeps the largest difference of any sample, so one wrong pixel is enough to fail.
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(v[k] - t[k]));
            if (c.alpha) {
                // Opacity must match exactly; the tolerance below applies to colour alone.
                EXPECT_EQ(ours.alpha[y * 19 + x], t[3]);
            }
        }
    // 16-bit samples are cut to 8 bits here and rounded by ImageMagick.
    EXPECT_LE(worst, std::string(c.name) == "deep.png" ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Z32FileForeign,
    ::testing::Values(Foreign{"rgb.png", {"PNG24:"}, ZF_TYPE_RGB24, false},
                      Foreign{"rgba.png", {"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "PNG32:"},
                              ZF_TYPE_RGB24, true},
                      Foreign{"grey.png", {"-colorspace", "gray"}, ZF_TYPE_GRAY8, false},
                      Foreign{"deep.png", {"-evaluate", "add", "0.1%", "-depth", "16", "PNG48:"}, ZF_TYPE_RGB24, false},
                      Foreign{"index.png", {"-colors", "16", "PNG8:"}, ZF_TYPE_INDEX8, false},
                      Foreign{"palette.bmp", {"-colors", "200", "-type", "palette", "BMP3:"}, ZF_TYPE_INDEX8, false},
                      Foreign{"palette16.bmp", {"-colors", "16", "-type", "palette", "BMP3:"}, ZF_TYPE_INDEX4, false},
                      Foreign{"rle.bmp", {"-colors", "16", "-type", "palette", "-compress", "RLE", "BMP3:"},
                              ZF_TYPE_INDEX8, false},
                      Foreign{"plain.bmp", {"BMP3:"}, ZF_TYPE_RGB24, false},
                      Foreign{"rle.tga", {"-compress", "RLE"}, ZF_TYPE_RGB24, false},
                      Foreign{"palette.tif", {"-colors", "16", "-type", "palette"}, ZF_TYPE_INDEX4, false},
                      Foreign{"palette256.tif", {"-colors", "200", "-type", "palette"}, ZF_TYPE_INDEX8, false},
                      Foreign{"zip.tif", {"-compress", "zip"}, ZF_TYPE_RGB24, false}),
    [](const ::testing::TestParamInfo<Foreign>& info) {
        // Test names may hold only letters, digits and underscores, so rgb.png becomes rgb_png.
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == '.')
                ch = '_';
        return n;
    });

TEST(Z32File, DamagedFilesAreRefusedWithAnError) {
    const std::string folder = kntest::ScratchFolder();
    struct Source {
        int format;
        const char* ext;
        int dataType;
    } sources[] = {{1, "tga", ZF_TYPE_RGB24}, {1, "tga", ZF_TYPE_INDEX8}, {2, "bmp", ZF_TYPE_INDEX8},
                   {2, "bmp", ZF_TYPE_RGB24}, {3, "png", ZF_TYPE_RGB24}, {4, "tif", ZF_TYPE_RGB24},
                   {5, "jpg", ZF_TYPE_RGB24}};
    // Each good file is written first and then cut short at several lengths. Formats listed twice
    // overwrite their file, so good.bmp ends up as the 24-bit one.
    for (const Source& s : sources) {
        const std::string good = folder + "/good." + s.ext;
        ASSERT_EQ(Write(good, s.format, Pattern(40, 30, s.dataType, false)), 1);
        const std::vector<uint8_t> bytes = Bytes(good);
        // libjpeg pads a JPEG whose last scans are missing with grey, as
        // viewers do, so only cuts through its tables are refused.
        const size_t late = s.format == 5 ? bytes.size() / 2 : bytes.size() * 3 / 4;
        // The cuts run from an empty file through one ending within the first 30 bytes to one that
        // loses the last quarter. For JPEG the last two are the same length.
        for (size_t cut : {size_t(0), size_t(10), size_t(30), bytes.size() / 2, late}) {
            const std::string bad = folder + "/bad." + std::string(s.ext);
            // Opening for output truncates, so nothing of a longer earlier cut remains.
            std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), cut);
            // Clears the record left by the previous cut; otherwise the check for a recorded error
            // would pass without a new one.
            c32ResetDLLErrInfo();
            Pixels p;
            EXPECT_FALSE(Read(bad, p)) << s.ext << " cut at " << cut;
            EXPECT_NE(c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        }
    }
    // A bitmap header that claims a huge image is refused before anything is allocated.
    std::vector<uint8_t> huge = Bytes(folder + "/good.bmp");
    // Bytes 18 to 21 are the width, low byte first: 0x7FFFFFFF, or 2147483647 pixels a row.
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F;
    std::ofstream(folder + "/huge.bmp", std::ios::binary).write(reinterpret_cast<const char*>(huge.data()), huge.size());
    Pixels p;
    EXPECT_FALSE(Read(folder + "/huge.bmp", p));
    EXPECT_FALSE(Read(folder + "/missing.png", p));
}

TEST(Z32File, AFailedOrAbortedWriteKeepsTheOldFile) {
    const std::string folder = kntest::ScratchFolder();
    const std::string path = folder + "/keep.png";
    ASSERT_EQ(Write(path, 3, Pattern(20, 40, ZF_TYPE_RGB24, false)), 1);
    const std::vector<uint8_t> before = Bytes(path);
    // Another data type and other pixels, so a replaced file could not equal the old bytes by
    // chance.
    const Pixels other = Pattern(20, 40, ZF_TYPE_INDEX8, false);
    // Fails at the second request, after rows have already been delivered. This needs the 40 rows
    // to be asked for in several strips.
    WriteSource failing{&other, {}, 1};
    EXPECT_EQ(Write(path, 3, other, &failing), 0);
    // Aborts at the third request; the result must be negative, unlike the 0 of a plain failure.
    WriteSource aborting{&other, {}, 2, true};
    EXPECT_EQ(Write(path, 3, other, &aborting), -1);
    EXPECT_EQ(Bytes(path), before);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        ++files, (void)entry;
    // One file left means that neither broken write leaves a partial file beside the old one.
    EXPECT_EQ(files, 1);
    // A type the format cannot write is refused.
    EXPECT_EQ(Write(folder + "/deep.jpg", 5, Pattern(4, 4, ZF_TYPE_RGB16, false)), 0);
    EXPECT_FALSE(fs::exists(folder + "/deep.jpg"));
}

// A TIFF asked for a thumbnail gets it as a reduced-resolution second
// image, from strips asked for without the full-image flag.
struct ThumbSource {
    Pixels full, thumb;
    std::vector<BYTE*> table;
    std::vector<std::string> asked;
};

BYTE** CALLBACK GiveThumbRows(LPZFWRITEPARAM param, int, int y, int width, int rows, DWORD flags, DWORD,
                              DWORD kind) {
    ThumbSource* s = reinterpret_cast<ThumbSource*>(param->lUser);
    // The flag picks the image; y then counts rows of that image, so a thumbnail strip must index
    // the small picture.
    const bool full = (flags & ZF_STRIP_FULL) != 0;
    const Pixels& p = full ? s->full : s->thumb;
    // Logs entries such as "full 64" or "thumb alpha 16": image, kind and row width.
    s->asked.push_back(std::string(full ? "full" : "thumb") + (kind == ZF_WRITE_ALPHA ? " alpha" : "") + " " +
                       std::to_string(width));
    s->table.resize(rows);
    for (int i = 0; i < rows; ++i)
        s->table[i] = kind == ZF_WRITE_ALPHA ? const_cast<BYTE*>(&p.alpha[static_cast<size_t>(p.width) * (y + i)])
                                             : const_cast<BYTE*>(&p.rows[p.RowBytes() * (y + i)]);
    return s->table.data();
}

TEST(Z32File, ATiffThumbnailIsASecondReducedImage) {
    const std::string path = kntest::ScratchFolder() + "/thumb.tif";
    ThumbSource source{Pattern(64, 48, ZF_TYPE_RGB24, true), Pattern(16, 12, ZF_TYPE_RGB24, true), {}, {}};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ZFFILEDATA));
    ZFFILEDATA* d = static_cast<ZFFILEDATA*>(GlobalLock(block));
    d->dwFormat = 4;
    std::strcpy(d->szPath, path.c_str());
    // In order: bits, width, height, two resolutions, data type and palette, the last null for
    // 24-bit pixels.
    d->image = {24, 64, 48, 720000, 720000, ZF_TYPE_RGB24, nullptr};
    // The thumbnail is written only if this flag and the one in the request below are both set.
    d->bThumbnail = 1;
    d->thumb = {24, 16, 12, 720000, 720000, ZF_TYPE_RGB24, nullptr};
    GlobalUnlock(block);
    ZFWRITEPARAM param{};
    param.dwOne = 1;
    // Thumbnail and image have modes of their own; both need the alpha bit for opacity rows to be
    // asked for.
    param.dwMode = param.dwThumbMode = ZF_WRITE_COLOUR | ZF_WRITE_ALPHA;
    param.bThumbnail = 1;
    param.lUser = reinterpret_cast<LPARAM>(&source);
    ASSERT_EQ(zfFileWrite(block, &param, GiveThumbRows), 1);
    z32FileFreeFileData(block);
    // The log must open with a colour strip of the full image; where the thumbnail requests fall
    // after that is left open.
    EXPECT_EQ(source.asked.front(), "full 64");
    EXPECT_NE(std::find(source.asked.begin(), source.asked.end(), "thumb 16"), source.asked.end());
    EXPECT_NE(std::find(source.asked.begin(), source.asked.end(), "thumb alpha 16"), source.asked.end());
    // The library reads the full image back; tiffinfo sees both.
    Pixels back;
    bool alpha = false;
    ASSERT_TRUE(Read(path, back, &alpha));
    EXPECT_EQ(back.width, 64);
    EXPECT_TRUE(alpha);
    // Compares rows byte for byte, which also shows that the reader picked the full image and not
    // the thumbnail.
    EXPECT_EQ(back.rows, source.full.rows);
    EXPECT_EQ(back.alpha, source.full.alpha);
    if (kntest::HaveTool("tiffinfo")) {
        std::string info;
        ASSERT_EQ(kntest::RunTool({"tiffinfo", path}, &info), 0);
        EXPECT_NE(info.find("Image Width: 16 Image Length: 12"), std::string::npos) << info;
        EXPECT_NE(info.find("reduced-resolution"), std::string::npos) << info;
        EXPECT_NE(info.find("Predictor: horizontal differencing"), std::string::npos) << info;
    }
}

TEST(Z32File, SizesAsText) {
    struct Case {
        ULONGLONG bytes;
        int format;
        const char* text;
    } cases[] = {
        {0, 1, "0 KB"},
        {511, 1, "0 KB"},
        {512, 1, "1 KB"},
        {1024 * 1234, 1, "1,234 KB"},
        {1024ULL * 1234567, 1, "1,234,567 KB"},
        {2048ULL << 20, 2, "2,048 MB"},
        {(3ULL << 30) + (1ULL << 19), 2, "3,073 MB"},
        {1ULL << 40, 2, "1,048,576 MB"},
    };
    // The cases pin the rounding: 511 bytes give 0 KB and 512 give 1 KB, and 3072.5 MB becomes
    // 3,073 MB, so halves go up.
    for (const Case& c : cases) {
        char out[32];
        // The answer counts the characters without the closing zero, the same as strlen.
        EXPECT_EQ(z32FileSizeToAscii(c.bytes, c.format, out, sizeof out), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(out, c.text) << c.bytes;
    }
    // "1,234 KB" needs 9 bytes with its zero and the buffer has 6. The call must answer 0 and
    // leave the old text untouched.
    char small[6] = "keep";
    EXPECT_EQ(z32FileSizeToAscii(1024 * 1234, 1, small, sizeof small), 0) << "too small for the text";
    EXPECT_STREQ(small, "keep");
    // "1 KB" would fit these 6 bytes, so the 0 here comes from the unknown format 3 and not from
    // the size.
    EXPECT_EQ(z32FileSizeToAscii(1024, 3, small, sizeof small), 0);
}

} // namespace
