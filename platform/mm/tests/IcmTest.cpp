/*
 * Exercises the IC* video compression calls end to end: pictures are made in memory, compressed,
 * decompressed and measured against the originals, and the list of codecs is checked for order,
 * aliases, defaults and refusals. The round-trip tests share one helper that feeds the packets
 * back in the order they were compressed, which codecs with dependent frames need. Other tests
 * call the API directly to look at return codes and at header fields such as biSizeImage, which
 * carries the data length both ways. The list of installed codecs outlives a single test, so the
 * test that changes it also restores it.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mm/Icm.h"

namespace {

// Reads exactly four characters, so shorter codes need their trailing space, as in "DIB ".
DWORD Code(const char* text) {
    return mmioFOURCC(text[0], text[1], text[2], text[3]);
}

// Keeps the low byte of each unit, which is enough for the ASCII names compared here.
std::string Narrow(const WCHAR* text) {
    std::string s;
    for (; *text; ++text)
        s.push_back(static_cast<char>(*text));
    return s;
}

// A bitmap header with room for a colour table or masks after it.
struct Dib {
    BITMAPINFOHEADER header{};
    // Has to stay directly behind the header: callers pass just the header's address, and the
    // palette is looked for right after its 40 bytes.
    RGBQUAD colours[256]{};
    std::vector<BYTE> bits;

    Dib(int width, int height, int bitCount) {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bitCount);
        header.biCompression = BI_RGB;
        // Rows are rounded up to whole 32-bit words. For 13 pixels of 24 bits: (312 + 31) / 32 =
        // 10 words, so 40 bytes, of which 39 hold pixels.
        const int stride = ((width * bitCount + 31) / 32) * 4;
        // A negative height means top-down rows and must not make the size negative.
        header.biSizeImage = static_cast<DWORD>(stride * std::abs(height));
        bits.assign(header.biSizeImage, 0);
    }
    // Points into this object, so it is valid only while the Dib stays where it is; growing a
    // vector of them would invalidate it.
    LPBITMAPINFOHEADER Header() { return &header; }
    int Stride() const { return ((header.biWidth * header.biBitCount + 31) / 32) * 4; }
};

// A picture like a camera's: gradients, soft waves and a soft blob.
Dib MakePicture(int width, int height) {
    // The height is positive in the calls here, so row 0 is the bottom of the picture. The result
    // depends on the size alone: two calls with the same size give identical frames, which the
    // tests with several frames rely on.
    Dib dib(width, height, 24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BYTE* p = &dib.bits[static_cast<size_t>(y) * dib.Stride() + 3 * x];
            const double dx = (x - width / 2.0) / width, dy = (y - height / 2.0) / height;
            const double blob = std::exp(-(dx * dx + dy * dy) * 12);
            // The three formulas stay inside 30..220, so no cast wraps around and creates hard
            // edges that would lower the quality of lossy codecs.
            p[0] = static_cast<BYTE>(40 + 180 * blob);
            p[1] = static_cast<BYTE>(30 + 190.0 * y / height);
            p[2] = static_cast<BYTE>(128 + 90 * std::sin(x / 5.0) * std::cos(y / 7.0));
        }
    }
    return dib;
}

// Peak signal-to-noise ratio in decibels over the pixel bytes, leaving out row padding. Both
// bitmaps must be 24-bit and of the same size, since the first one's dimensions drive the loop. A
// mean squared error of 65.025 gives 10 * log10(65025 / 65.025) = 30.
double Psnr(const Dib& a, const Dib& b) {
    double sum = 0;
    size_t n = 0;
    const int width = a.header.biWidth, height = std::abs(a.header.biHeight);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            const double d = a.bits[static_cast<size_t>(y) * a.Stride() + x] -
                             b.bits[static_cast<size_t>(y) * b.Stride() + x];
            sum += d * d;
            ++n;
        }
    // Identical pictures would divide by zero below; 1000 stands for "no difference" and lies far
    // above what a lossy codec reaches.
    if (sum == 0)
        return 1000;
    return 10 * std::log10(255.0 * 255.0 / (sum / n));
}

// Compresses the frames in order and decompresses them into 24-bit
// bitmaps; the compressed format and sizes are reported.
struct RoundTrip {
    // Set at the very end, so it tells that both drivers opened and the loops ran. Single calls
    // that fail are reported by EXPECT and do not clear it.
    bool ok = false;
    std::vector<Dib> decoded;
    std::vector<DWORD> sizes;
    std::vector<DWORD> flags;
    std::vector<BYTE> format;
};

// Runs the whole sequence of a compressor, then that of a decompressor. It returns a value, so
// googletest's ASSERT macros cannot be used here; it returns early when a driver does not open,
// and callers must check ok before they index the vectors. At least one frame is needed, and all
// must share the first one's format.
RoundTrip CompressRoundTrip(DWORD code, std::vector<Dib>& frames, DWORD quality = ICQUALITY_DEFAULT,
                            bool everyKey = true, DWORD frameSize = 0) {
    RoundTrip r;
    HIC compressor = ICOpen(ICTYPE_VIDEO, code, ICMODE_COMPRESS);
    EXPECT_NE(compressor, nullptr);
    if (!compressor)
        return r;
    LPBITMAPINFOHEADER in = frames[0].Header();
    EXPECT_EQ(ICCompressQuery(compressor, in, nullptr), ICERR_OK);
    const DWORD formatSize = ICCompressGetFormatSize(compressor, in);
    EXPECT_GE(formatSize, sizeof(BITMAPINFOHEADER));
    r.format.assign(formatSize, 0);
    auto* out = reinterpret_cast<LPBITMAPINFOHEADER>(r.format.data());
    EXPECT_EQ(ICCompressGetFormat(compressor, in, out), ICERR_OK);
    // Asked a second time with the output format, now that the compressor has filled it in; the
    // first query left the choice open.
    EXPECT_EQ(ICCompressQuery(compressor, in, out), ICERR_OK);
    const DWORD maxSize = ICCompressGetSize(compressor, in, out);
    EXPECT_EQ(ICCompressBegin(compressor, in, out), ICERR_OK);
    std::vector<std::vector<BYTE>> packets;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<BYTE> data(maxSize);
        DWORD flags = 0, ckid = 0;
        // With everyKey off, just the first frame is requested as a key frame, and the later ones
        // may depend on the frames before them.
        const DWORD key = (everyKey || i == 0) ? ICCOMPRESS_KEYFRAME : 0;
        EXPECT_EQ(ICCompress(compressor, key, out, data.data(), frames[i].Header(), frames[i].bits.data(),
                             &ckid, &flags, static_cast<LONG>(i), frameSize, quality, nullptr, nullptr),
                  static_cast<DWORD>(ICERR_OK));
        // The compressor writes the real length into the output header. It is saved for each
        // frame, since the next call overwrites it.
        data.resize(out->biSizeImage);
        r.sizes.push_back(out->biSizeImage);
        r.flags.push_back(flags);
        packets.push_back(data);
    }
    ICCompressEnd(compressor);
    ICClose(compressor);

    HIC decompressor = ICOpen(ICTYPE_VIDEO, out->biCompression, ICMODE_DECOMPRESS);
    EXPECT_NE(decompressor, nullptr);
    if (!decompressor)
        return r;
    // The target is 24-bit whatever depth the compressed format states, so that Psnr can compare
    // it with the source; Video 1, for one, reports 16 bits.
    Dib target(in->biWidth, std::abs(in->biHeight), 24);
    EXPECT_EQ(ICDecompressQuery(decompressor, out, target.Header()), ICERR_OK);
    EXPECT_EQ(ICDecompressBegin(decompressor, out, target.Header()), ICERR_OK);
    for (auto& packet : packets) {
        // The decompressor learns the packet's length from this field, which still holds the size
        // of the last frame compressed.
        out->biSizeImage = static_cast<DWORD>(packet.size());
        // A new zeroed bitmap for each frame: a call that reports success but draws nothing leaves
        // black and fails the comparison, where a reused one would still show the previous
        // picture.
        Dib frame(in->biWidth, std::abs(in->biHeight), 24);
        EXPECT_EQ(ICDecompress(decompressor, 0, out, packet.data(), frame.Header(), frame.bits.data()),
                  static_cast<DWORD>(ICERR_OK));
        r.decoded.push_back(frame);
    }
    ICDecompressEnd(decompressor);
    ICClose(decompressor);
    r.ok = true;
    return r;
}

struct CodecCase {
    const char* code;
    int width, height;
    double psnr; // at least; 1000 for lossless
    // Depth the compressor is expected to state in its format, not that of the decoded picture.
    int outputBits;
};

// The quality floors differ by codec. DV gets a full 720x576 frame because it refuses 64x48, as a
// later test checks.
const CodecCase kCodecs[] = {
    {"cvid", 64, 48, 28, 24},   {"msvc", 64, 48, 26, 16},   {"MJPG", 64, 48, 34, 24},
    {"mp42", 64, 48, 30, 24},   {"DIV3", 64, 48, 30, 24},   {"XVID", 64, 48, 30, 24},
    {"DX50", 64, 48, 30, 24},   {"FMP4", 64, 48, 30, 24},   {"dvsd", 720, 576, 40, 24},
    {"HFYU", 64, 48, 1000, 24}, {"FFV1", 64, 48, 1000, 24},
};

class IcmCodec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(IcmCodec, CompressesAndDecompressesWithinItsQuality) {
    const CodecCase& c = GetParam();
    // The loop shifts the second frame by three bytes, which is one pixel. Both widths used give
    // rows without padding (192 and 2160 bytes), so the last pixel of a row becomes the first of
    // the next.
    std::vector<Dib> frames = {MakePicture(c.width, c.height), MakePicture(c.width, c.height)};
    // The second frame moves a little.
    for (size_t i = 3; i < frames[1].bits.size(); ++i)
        frames[1].bits[i] = frames[0].bits[i - 3];
    RoundTrip r = CompressRoundTrip(Code(c.code), frames);
    ASSERT_TRUE(r.ok);
    const auto* format = reinterpret_cast<const BITMAPINFOHEADER*>(r.format.data());
    EXPECT_EQ(format->biCompression, Code(c.code));
    EXPECT_EQ(format->biWidth, c.width);
    EXPECT_EQ(format->biHeight, c.height);
    EXPECT_EQ(format->biBitCount, c.outputBits);
    // biSize counts the codec's data behind the header too, so it equals the whole format and can
    // exceed 40.
    EXPECT_EQ(format->biSize, r.format.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GT(r.sizes[i], 0u);
        EXPECT_EQ(r.flags[i], static_cast<DWORD>(AVIIF_KEYFRAME))
            << "every frame was asked to be a key frame";
        // The lossless codecs are held to byte equality instead, so for them this figure goes
        // unused.
        const double psnr = Psnr(frames[i], r.decoded[i]);
        if (c.psnr >= 1000)
            EXPECT_TRUE(frames[i].bits == r.decoded[i].bits) << c.code << " is lossless";
        else
            EXPECT_GE(psnr, c.psnr) << c.code << " frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, IcmCodec, ::testing::ValuesIn(kCodecs),
                         [](const ::testing::TestParamInfo<CodecCase>& info) {
                             return std::string(info.param.code);
                         });

TEST(Icm, UncompressedCopiesEveryDepthBitExact) {
    for (int bits : {8, 16, 24, 32}) {
        // 13 pixels give strides of 16, 28, 40 and 52 bytes for the four depths, with 3, 2, 1 and
        // 0 bytes of padding. The padding is filled with the pattern as well, so the comparisons
        // below prove that whole rows are copied.
        Dib frame(13, -7, bits); // top-down, odd width: padded rows
        for (size_t i = 0; i < frame.bits.size(); ++i)
            frame.bits[i] = static_cast<BYTE>(i * 7 + 3);
        for (int i = 0; i < 256; ++i)
            frame.colours[i] =
                RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
        HIC hic = ICOpen(ICTYPE_VIDEO, Code("DIB "), ICMODE_COMPRESS);
        ASSERT_NE(hic, nullptr);
        std::vector<BYTE> format(ICCompressGetFormatSize(hic, frame.Header()));
        // The 8-bit format carries its palette: 256 entries of 4 bytes after the 40-byte header.
        ASSERT_EQ(format.size(), 40u + (bits == 8 ? 1024u : 0u));
        auto* out = reinterpret_cast<LPBITMAPINFOHEADER>(format.data());
        ASSERT_EQ(ICCompressGetFormat(hic, frame.Header(), out), ICERR_OK);
        ASSERT_EQ(ICCompressBegin(hic, frame.Header(), out), ICERR_OK);
        std::vector<BYTE> data(ICCompressGetSize(hic, frame.Header(), out));
        DWORD flags = 0;
        // No key frame is requested and no chunk id is wanted (null), yet the frame must come back
        // flagged as a key frame, as each uncompressed frame stands alone.
        ASSERT_EQ(ICCompress(hic, 0, out, data.data(), frame.Header(), frame.bits.data(), nullptr, &flags, 0,
                             0, ICQUALITY_DEFAULT, nullptr, nullptr),
                  0u);
        EXPECT_EQ(out->biSizeImage, frame.bits.size());
        EXPECT_EQ(flags, static_cast<DWORD>(AVIIF_KEYFRAME));
        EXPECT_TRUE(std::equal(frame.bits.begin(), frame.bits.end(), data.begin()));
        ICClose(hic);

        // Handler 0 equals BI_RGB, the compression value in an uncompressed header, and must open
        // the same as "DIB " does.
        HIC dec = ICOpen(ICTYPE_VIDEO, 0, ICMODE_DECOMPRESS);
        ASSERT_NE(dec, nullptr);
        Dib back(13, -7, bits);
        ASSERT_EQ(ICDecompressBegin(dec, frame.Header(), back.Header()), ICERR_OK);
        ASSERT_EQ(ICDecompress(dec, 0, frame.Header(), data.data(), back.Header(), back.bits.data()), 0u);
        EXPECT_TRUE(back.bits == frame.bits) << bits;
        ICClose(dec);
    }
}

TEST(Icm, UncompressedDecompressesToOtherDepthsAndRowOrders) {
    // Four pixels of 8 bits fill one 32-bit word, so the two rows are 8 bytes without padding, and
    // indexes maps straight onto them.
    Dib eight(4, 2, 8);
    // Blue, green and red differ for nearly each index, so a swapped channel shows: index 2 must
    // come out as 2, 253, 7.
    for (int i = 0; i < 256; ++i)
        eight.colours[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i ^ 0xFF), 7, 0};
    const BYTE indexes[] = {0, 1, 2, 255, 10, 20, 30, 40};
    std::memcpy(eight.bits.data(), indexes, 8);
    HIC dec = ICOpen(ICTYPE_VIDEO, Code("DIB "), ICMODE_DECOMPRESS);
    ASSERT_NE(dec, nullptr);
    Dib out(4, -2, 24); // top-down target of a bottom-up source
    ASSERT_EQ(ICDecompressBegin(dec, eight.Header(), out.Header()), ICERR_OK);
    ASSERT_EQ(ICDecompress(dec, 0, eight.Header(), eight.bits.data(), out.Header(), out.bits.data()), 0u);
    // Source row 0 is the bottom row, so it lands in the target's row 1.
    for (int x = 0; x < 4; ++x) {
        const BYTE index = indexes[x];
        const BYTE* p = &out.bits[out.Stride() + 3 * x];
        EXPECT_EQ(p[0], index) << x;
        EXPECT_EQ(p[1], index ^ 0xFF) << x;
        EXPECT_EQ(p[2], 7) << x;
    }
    // A frame of no bytes leaves the picture; a short one is refused.
    const std::vector<BYTE> before = out.bits;
    eight.header.biSizeImage = 0;
    EXPECT_EQ(ICDecompress(dec, 0, eight.Header(), eight.bits.data(), out.Header(), out.bits.data()), 0u);
    EXPECT_TRUE(out.bits == before);
    // The two rows need 8 bytes, so 7 is one too few.
    eight.header.biSizeImage = 7;
    // ICDecompress returns an unsigned DWORD while the error codes are negative, so the cast is
    // needed for the two to compare equal.
    EXPECT_EQ(static_cast<LONG>(
                  ICDecompress(dec, 0, eight.Header(), eight.bits.data(), out.Header(), out.bits.data())),
              ICERR_BADSIZE);
    ICClose(dec);
}

// Captures come as packed YUV; the rows run top-down.
TEST(Icm, PackedYuvDecompressesToRgb) {
    BITMAPINFOHEADER in{};
    in.biSize = sizeof in;
    in.biWidth = 4;
    in.biHeight = 2;
    in.biPlanes = 1;
    in.biBitCount = 16;
    in.biCompression = Code("YUY2");
    // Two bytes per pixel: 4 * 2 * 2.
    in.biSizeImage = 16;
    // Top row white then mid grey, bottom row black: Y U Y V with no colour.
    std::vector<BYTE> frame = {235, 128, 235, 128, 126, 128, 126, 128, 16, 128, 16, 128, 16, 128, 16, 128};
    HIC dec = ICOpen(ICTYPE_VIDEO, Code("YUY2"), ICMODE_DECOMPRESS);
    ASSERT_NE(dec, nullptr);
    Dib out(4, 2, 24);
    ASSERT_EQ(ICDecompressQuery(dec, &in, out.Header()), ICERR_OK);
    ASSERT_EQ(ICDecompressBegin(dec, &in, out.Header()), ICERR_OK);
    ASSERT_EQ(ICDecompress(dec, 0, &in, frame.data(), out.Header(), out.bits.data()), 0u);
    // The source is read top-down despite its positive height, while the target is bottom-up, so
    // the first source row lands one stride into the output.
    const int top = out.Stride(); // bottom-up: the top row comes second
    // Luma runs from 16 to 235 and is stretched to 0..255: (126 - 16) * 255 / 219 is about 128.
    // With both chroma values at 128 the three channels are equal, so one number covers each
    // pixel; the tolerance of 3 allows for rounding.
    const int expected[2][4] = {{255, 255, 128, 128}, {0, 0, 0, 0}};
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out.bits[static_cast<size_t>((row == 0 ? top : 0) + 3 * x + c)], expected[row][x], 3)
                    << row << "," << x << "," << c;
    ICClose(dec);
    HIC other = ICOpen(ICTYPE_VIDEO, Code("UYVY"), ICMODE_DECOMPRESS);
    EXPECT_NE(other, nullptr);
    ICClose(other);
}

TEST(Icm, ListsTheCatalogueWithNamesAndFlags) {
    struct Expected {
        const char* code;
        const char* name;
        DWORD flags;
    };
    // Order matters: each entry is fetched by its position, and applications that store an index
    // or show the list would see a change of order.
    const Expected expected[] = {
        {"cvid", "Cinepak", VIDCF_TEMPORAL},
        {"msvc", "Video 1", VIDCF_TEMPORAL},
        {"MJPG", "Motion JPEG", VIDCF_QUALITY},
        {"mp42", "MPEG-4 V2", VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH},
        {"DIV3", "MPEG-4 V3", VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH},
        {"XVID", "MPEG-4 XVID", VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH},
        {"DX50", "MPEG-4 DX50", VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH},
        {"FMP4", "MPEG-4 FMP4", VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_CRUNCH},
        {"dvsd", "DV", 0},
        {"HFYU", "HuffYUV", 0},
        {"FFV1", "FFV1", 0},
    };
    // Carries on into the second part of the test, where it points at the first entry after the
    // compressors.
    DWORD i = 0;
    for (const Expected& e : expected) {
        ICINFO info{};
        ASSERT_TRUE(ICInfo(ICTYPE_VIDEO, i++, &info));
        EXPECT_EQ(info.fccType, ICTYPE_VIDEO);
        EXPECT_EQ(info.fccHandler, Code(e.code));
        EXPECT_EQ(Narrow(info.szName), e.name);
        EXPECT_EQ(info.dwFlags, e.flags) << e.code;
        EXPECT_FALSE(Narrow(info.szDescription).empty());
    }
    // Then decoders only, one per codec: the usual code of the 3rd Indeo is
    // among them; no uncompressed entry.
    std::vector<DWORD> codes;
    ICINFO info{};
    // The end of the list is the first index for which ICInfo fails. Each entry must also open
    // under the code it reports, or a program that picks from the list would get nothing.
    while (ICInfo(ICTYPE_VIDEO, i, &info)) {
        codes.push_back(info.fccHandler);
        HIC hic = ICOpen(ICTYPE_VIDEO, info.fccHandler, ICMODE_QUERY);
        ASSERT_NE(hic, nullptr) << i;
        ICClose(hic);
        ++i;
    }
    EXPECT_GT(codes.size(), 50u);
    EXPECT_NE(std::find(codes.begin(), codes.end(), Code("IV31")), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), Code("mrle")), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), Code("H264")), codes.end());
    EXPECT_EQ(std::find(codes.begin(), codes.end(), Code("DIB ")), codes.end());
    // i now stands one past the last entry, which must keep failing when asked again.
    EXPECT_FALSE(ICInfo(ICTYPE_VIDEO, i, &info));
    EXPECT_FALSE(ICInfo(ICTYPE_AUDIO, 0, &info));
}

TEST(Icm, OpensByAnyOfItsCodes) {
    struct Case {
        const char* asked;
        UINT mode;
        const char* reported; // null: does not open
    };
    // Aliases and other letter cases open the codec, which then reports its own code: "CRAM" and
    // "wham" both become "msvc". The mode counts too: "IV32" opens for decompression but not for
    // compression, as it has no encoder here.
    const Case cases[] = {
        {"MSVC", ICMODE_QUERY, "msvc"},      {"CRAM", ICMODE_COMPRESS, "msvc"},
        {"wham", ICMODE_DECOMPRESS, "msvc"}, {"mjpg", ICMODE_COMPRESS, "MJPG"},
        {"IV32", ICMODE_DECOMPRESS, "IV32"}, {"IV41", ICMODE_QUERY, "IV41"},
        {"IV32", ICMODE_COMPRESS, nullptr},  {"zzzz", ICMODE_QUERY, nullptr},
        {"DIB ", ICMODE_COMPRESS, "DIB "},   {"RGB ", ICMODE_DECOMPRESS, "DIB "},
        {"cvid", ICMODE_DRAW, nullptr},
    };
    for (const Case& c : cases) {
        HIC hic = ICOpen(ICTYPE_VIDEO, Code(c.asked), c.mode);
        if (!c.reported) {
            EXPECT_EQ(hic, nullptr) << c.asked;
            continue;
        }
        ASSERT_NE(hic, nullptr) << c.asked;
        ICINFO info{};
        // Success is reported as the number of bytes filled in, not as ICERR_OK.
        EXPECT_EQ(ICGetInfo(hic, &info, sizeof(info)), static_cast<LRESULT>(sizeof(info)));
        EXPECT_EQ(info.fccHandler, Code(c.reported)) << c.asked;
        EXPECT_EQ(ICClose(hic), ICERR_OK);
    }
    // A null handle has to yield an error code instead of being followed.
    EXPECT_EQ(ICClose(nullptr), ICERR_BADHANDLE);
    EXPECT_EQ(ICSendMessage(nullptr, ICM_GETSTATE, 0, 0), ICERR_BADHANDLE);
}

TEST(Icm, DefaultsAndTheBoxesItDoesNotHave) {
    struct Case {
        const char* code;
        DWORD keyFrames, quality;
    };
    // Quality is on the 0..10000 scale, and codecs that do not announce VIDCF_QUALITY report 0.
    // Key frame rates are 0 for Motion JPEG and HuffYUV, whose frames do not build on earlier
    // ones.
    const Case cases[] = {
        {"cvid", 15, 0}, {"MJPG", 0, 8500}, {"XVID", 250, 7500}, {"HFYU", 0, 0}, {"DIB ", 1, 0}};
    for (const Case& c : cases) {
        HIC hic = ICOpen(ICTYPE_VIDEO, Code(c.code), ICMODE_QUERY);
        ASSERT_NE(hic, nullptr);
        EXPECT_EQ(ICGetDefaultKeyFrameRate(hic), c.keyFrames) << c.code;
        EXPECT_EQ(ICGetDefaultQuality(hic), c.quality) << c.code;
        EXPECT_FALSE(ICQueryAbout(hic));
        EXPECT_FALSE(ICQueryConfigure(hic));
        EXPECT_EQ(ICAbout(hic, nullptr), ICERR_UNSUPPORTED);
        EXPECT_EQ(ICConfigure(hic, nullptr), ICERR_UNSUPPORTED);
        EXPECT_EQ(ICGetStateSize(hic), 0);
        ICClose(hic);
    }
}

TEST(Icm, RefusesFramesAnEncoderCannotTake) {
    struct Case {
        const char* code;
        int width, height, bits;
        bool ok;
    };
    // DV takes its broadcast sizes alone. Cinepak codes 4x4 blocks, and 62x46 divides by four in
    // neither direction.
    const Case cases[] = {
        {"dvsd", 64, 48, 24, false}, {"dvsd", 720, 576, 24, true}, {"dvsd", 720, 480, 16, true},
        {"cvid", 64, 48, 8, true},   {"cvid", 62, 46, 24, false},  {"MJPG", 64, 48, 4, false},
        {"MJPG", 0, 48, 24, false},  {"FFV1", 64, 48, 32, true},   {"msvc", 64, 48, 15, false},
    };
    for (const Case& c : cases) {
        HIC hic = ICOpen(ICTYPE_VIDEO, Code(c.code), ICMODE_QUERY);
        ASSERT_NE(hic, nullptr);
        // The bitmap for width 0 is built one pixel wide so that it has storage; the next line
        // then writes the width under test into the header alone.
        Dib dib(c.width == 0 ? 1 : c.width, c.height, c.bits);
        dib.header.biWidth = c.width;
        EXPECT_EQ(ICCompressQuery(hic, dib.Header(), nullptr) == ICERR_OK, c.ok)
            << c.code << " " << c.width << "x" << c.height << "x" << c.bits;
        ICClose(hic);
    }
    // Compressing needs a compress mode and a begin.
    Dib dib = MakePicture(64, 48);
    // A query handle may still describe its output format, and the test needs that to have valid
    // arguments for the two calls that must fail.
    HIC query = ICOpen(ICTYPE_VIDEO, Code("MJPG"), ICMODE_QUERY);
    std::vector<BYTE> format(ICCompressGetFormatSize(query, dib.Header()));
    ICCompressGetFormat(query, dib.Header(), format.data());
    EXPECT_EQ(ICCompressBegin(query, dib.Header(), format.data()), ICERR_UNSUPPORTED);
    std::vector<BYTE> out(100000);
    DWORD flags = 0;
    // The inner cast to LONG restores the sign before widening. Where LRESULT has 64 bits, a
    // direct cast would turn -1 into 4294967295, which never equals the error code.
    EXPECT_EQ(static_cast<LRESULT>(static_cast<LONG>(ICCompress(
                  query, 0, reinterpret_cast<LPBITMAPINFOHEADER>(format.data()), out.data(), dib.Header(),
                  dib.bits.data(), nullptr, &flags, 0, 0, ICQUALITY_DEFAULT, nullptr, nullptr))),
              ICERR_UNSUPPORTED);
    ICClose(query);
}

TEST(Icm, QualityAndKeyFramesReachTheEncoder) {
    std::vector<Dib> frames = {MakePicture(64, 48)};
    // Quality 500 against 10000 must make the file less than half as large and cost more than 3
    // dB, which shows that the value is passed on and not merely accepted.
    const RoundTrip low = CompressRoundTrip(Code("MJPG"), frames, 500);
    const RoundTrip high = CompressRoundTrip(Code("MJPG"), frames, 10000);
    ASSERT_TRUE(low.ok && high.ok);
    EXPECT_LT(low.sizes[0] * 2, high.sizes[0]);
    EXPECT_GT(Psnr(frames[0], high.decoded[0]), Psnr(frames[0], low.decoded[0]) + 3);

    // Three identical frames: the second has nothing new to code, so it must be smaller than the
    // first and carry no key frame flag. The third is measured because it depends on those before
    // it.
    std::vector<Dib> three = {MakePicture(64, 48), MakePicture(64, 48), MakePicture(64, 48)};
    const RoundTrip temporal = CompressRoundTrip(Code("XVID"), three, ICQUALITY_DEFAULT, false);
    ASSERT_TRUE(temporal.ok);
    EXPECT_EQ(temporal.flags[0], static_cast<DWORD>(AVIIF_KEYFRAME));
    EXPECT_EQ(temporal.flags[1], 0u);
    EXPECT_LT(temporal.sizes[1], temporal.sizes[0]);
    EXPECT_GE(Psnr(three[2], temporal.decoded[2]), 28);

    // A size to aim at steers an encoder that can crunch: once its rate
    // control has settled, frames keep near 150 bytes where 3000 are allowed
    // (and more than 700 are needed at the default quality).
    std::vector<Dib> moving;
    for (int i = 0; i < 10; ++i) {
        Dib frame = MakePicture(64, 48);
        // Adds 0 to 28 to each byte, in a pattern that shifts from frame to frame, so that
        // unchanged areas cannot be skipped and the encoder has something to save on. The picture
        // peaks at 220, so the sum stays below 255.
        for (size_t b = 0; b < frame.bits.size(); ++b)
            frame.bits[b] = static_cast<BYTE>(frame.bits[b] + ((b * 7 + i * 13) % 29));
        moving.push_back(frame);
    }
    const RoundTrip small = CompressRoundTrip(Code("XVID"), moving, ICQUALITY_DEFAULT, false, 150);
    const RoundTrip large = CompressRoundTrip(Code("XVID"), moving, ICQUALITY_DEFAULT, false, 3000);
    ASSERT_TRUE(small.ok && large.ok);
    DWORD smallTail = 0, largeTail = 0;
    // Frames 0 to 5 are left out while the rate control settles; four remain.
    for (size_t i = 6; i < moving.size(); ++i) {
        smallTail += small.sizes[i];
        largeTail += large.sizes[i];
    }
    // Four frames averaging under 300 bytes, twice the target of 150, which leaves the encoder
    // room to miss it.
    EXPECT_LT(smallTail, 4u * 300);
    EXPECT_LT(smallTail * 3, largeTail);
}

TEST(Icm, DamagedDataIsAnErrorNotACrash) {
    Dib picture = MakePicture(64, 48);
    HIC enc = ICOpen(ICTYPE_VIDEO, Code("MJPG"), ICMODE_COMPRESS);
    std::vector<BYTE> format(ICCompressGetFormatSize(enc, picture.Header()));
    auto* fmt = reinterpret_cast<LPBITMAPINFOHEADER>(format.data());
    // The encoder serves just to fill in a plausible header, so it is never begun.
    ICCompressGetFormat(enc, picture.Header(), fmt);
    ICClose(enc);
    // The same header is reused with other codes, so a decoder may also find codec data missing or
    // foreign to it.
    for (DWORD code : {Code("MJPG"), Code("cvid"), Code("XVID"), Code("HFYU"), Code("IV32"), Code("H264")}) {
        fmt->biCompression = code;
        HIC dec = ICOpen(ICTYPE_VIDEO, code, ICMODE_DECOMPRESS);
        ASSERT_NE(dec, nullptr);
        Dib out(64, 48, 24);
        const LRESULT begun = ICDecompressBegin(dec, fmt, out.Header());
        // Refusing the header at this point is a valid outcome with no particular code required;
        // the junk is tried on the decoders that accept it.
        if (begun == ICERR_OK) {
            // The bytes come from the index alone, so each run and each codec sees the same junk
            // and a failure can be repeated.
            std::vector<BYTE> junk(3000);
            for (size_t i = 0; i < junk.size(); ++i)
                junk[i] = static_cast<BYTE>((i * 2654435761u) >> 13);
            fmt->biSizeImage = static_cast<DWORD>(junk.size());
            const LONG result =
                static_cast<LONG>(ICDecompress(dec, 0, fmt, junk.data(), out.Header(), out.bits.data()));
            // ICERR_OK is allowed because a decoder may conceal damage and still deliver a
            // picture.
            EXPECT_TRUE(result == ICERR_OK || result == ICERR_ERROR || result == ICERR_DONTDRAW) << result;
        }
        ICClose(dec);
    }
    // Headers that are not bitmaps at all.
    HIC dec = ICOpen(ICTYPE_VIDEO, Code("MJPG"), ICMODE_DECOMPRESS);
    Dib out(64, 48, 24);
    BITMAPINFOHEADER bad = *fmt;
    bad.biWidth = 0;
    EXPECT_EQ(ICDecompressQuery(dec, &bad, out.Header()), ICERR_BADFORMAT);
    bad = *fmt;
    bad.biSize = 12;
    EXPECT_EQ(ICDecompressBegin(dec, &bad, out.Header()), ICERR_BADFORMAT);
    Dib small(32, 48, 24);
    EXPECT_EQ(ICDecompressQuery(dec, fmt, small.Header()), ICERR_BADFORMAT);
    Dib eight(64, 48, 8);
    EXPECT_EQ(ICDecompressQuery(dec, fmt, eight.Header()), ICERR_BADFORMAT);
    ICClose(dec);
}

// A compressor of its own, installed as a driver procedure.
struct Recorded {
    std::vector<UINT> messages;
    DWORD openedHandler = 0;
    DWORD openedMode = 0;
} gRecorded;

LRESULT CALLBACK TestDriver(DWORD_PTR id, HDRVR, UINT msg, LPARAM lParam1, LPARAM lParam2) {
    gRecorded.messages.push_back(msg);
    switch (msg) {
    case DRV_OPEN: {
        const auto* open = reinterpret_cast<const ICOPEN*>(lParam2);
        gRecorded.openedHandler = open->fccHandler;
        gRecorded.openedMode = open->dwFlags;
        // A nonzero result accepts the open and becomes the driver's id, passed back as the first
        // argument of later messages. The value is arbitrary; the cases below compare against it
        // to prove it was handed on.
        return 77;
    }
    case DRV_CLOSE:
        return id == 77 ? 1 : 0;
    case ICM_GETINFO: {
        auto* info = reinterpret_cast<ICINFO*>(lParam1);
        std::memset(info, 0, sizeof(ICINFO));
        info->dwSize = sizeof(ICINFO);
        info->fccHandler = mmioFOURCC('t', 'e', 's', 't');
        info->szName[0] = 'T';
        // Returns the number of bytes filled in, limited to the room the caller stated in lParam2.
        return static_cast<LRESULT>(std::min<LPARAM>(lParam2, sizeof(ICINFO)));
    }
    case ICM_COMPRESS_QUERY:
        return id == 77 ? ICERR_OK : ICERR_BADHANDLE;
    default:
        return ICERR_UNSUPPORTED;
    }
}

TEST(Icm, DriverProceduresAndRemovalChangeTheList) {
    // Walks the list until an index fails. The null info pointer asks merely whether the entry
    // exists.
    auto count = [] {
        DWORD n = 0;
        while (ICInfo(ICTYPE_VIDEO, n, nullptr))
            ++n;
        return n;
    };
    const DWORD before = count();
    gRecorded = Recorded{};
    // With ICINSTALL_FUNCTION the third argument is the procedure's address; no library is loaded.
    // The new entry goes to the end of the list, so its index equals the old count.
    ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, Code("test"), reinterpret_cast<LPARAM>(&TestDriver), nullptr,
                          ICINSTALL_FUNCTION));
    EXPECT_EQ(count(), before + 1);
    ICINFO info{};
    ASSERT_TRUE(ICInfo(ICTYPE_VIDEO, before, &info));
    EXPECT_EQ(info.fccHandler, Code("test"));

    HIC hic = ICOpen(ICTYPE_VIDEO, Code("TEST"), ICMODE_COMPRESS);
    ASSERT_NE(hic, nullptr);
    // The driver is told the code as the caller wrote it, in capitals, although it was found under
    // "test".
    EXPECT_EQ(gRecorded.openedHandler, Code("TEST"));
    EXPECT_EQ(gRecorded.openedMode, static_cast<DWORD>(ICMODE_COMPRESS));
    Dib dib(8, 8, 24);
    EXPECT_EQ(ICCompressQuery(hic, dib.Header(), nullptr), ICERR_OK); // answered by the driver with its id
    EXPECT_EQ(ICGetInfo(hic, &info, sizeof(info)), static_cast<LRESULT>(sizeof(info)));
    EXPECT_EQ(info.szName[0], u'T');
    EXPECT_EQ(ICClose(hic), ICERR_OK);
    // DRV_CLOSE must be the last message, with nothing sent to the driver after it.
    EXPECT_EQ(gRecorded.messages.back(), static_cast<UINT>(DRV_CLOSE));

    ASSERT_TRUE(ICRemove(ICTYPE_VIDEO, Code("test"), 0));
    EXPECT_EQ(count(), before);
    EXPECT_EQ(ICOpen(ICTYPE_VIDEO, Code("test"), ICMODE_QUERY), nullptr);

    // A catalogue compressor taken out and put back.
    ASSERT_TRUE(ICRemove(ICTYPE_VIDEO, Code("CVID"), 0));
    EXPECT_EQ(count(), before - 1);
    EXPECT_EQ(ICOpen(ICTYPE_VIDEO, Code("cvid"), ICMODE_QUERY), nullptr);
    // ICInfo takes either an index or a codec's code as its second argument; the code must not
    // find the removed entry.
    EXPECT_FALSE(ICInfo(ICTYPE_VIDEO, Code("cvid"), &info));
    // No procedure and no file name: the known code is enough to bring the built-in entry back. It
    // returns to index 0, its old place, instead of being appended like a new driver.
    ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, Code("cvid"), 0, nullptr, ICINSTALL_DRIVER));
    EXPECT_EQ(count(), before);
    ASSERT_TRUE(ICInfo(ICTYPE_VIDEO, 0, &info));
    EXPECT_EQ(info.fccHandler, Code("cvid"));
    // The uncompressed codec is not in the list and cannot be removed.
    EXPECT_FALSE(ICRemove(ICTYPE_VIDEO, Code("DIB "), 0));
}

} // namespace
