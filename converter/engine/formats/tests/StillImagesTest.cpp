// TGA, PCX and BMP: round trips, layouts on disk, files of an independent
// tool read pixel-exact, and damaged files refused.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FF_BMP.h"
#include "converter/engine/formats/FF_PCX.h"
#include "converter/engine/formats/FF_TGA.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"

using namespace framemill;
using formatstest::AsBgr;
using formatstest::MakePattern;

namespace {

// Checks the TGA, PCX and BMP readers and writers through ImgSave and ImgLoad, which Save and Load
// wrap so that a failure comes back as false. Images come from MakePattern or from files built
// byte by byte, and results are compared with SamePixels, with raw header bytes or with what
// ImageMagick reads. The run-length switch of TGA is state shared by the tests: it is set before a
// save that depends on it, and TearDown turns it off again. Pixel memory is not released by
// leaving a scope here, so the tests call ImgFree themselves.
class StillImagesTest : public formatstest::FormatsTest {
protected:
    void TearDown() override {
        // The switch outlives the test that set it. Resetting it here also covers a test body that
        // a failed ASSERT left early.
        TGASetRLE(0);
        FormatsTest::TearDown();
    }

    // Loads through the still-image dispatch; false with the error text when
    // it failed.
    bool Load(const std::string& name, Qimg& image, std::string* error = nullptr) {
        // Has to come before the call it covers: a failure is then kept in the error state, where
        // ErrNone and ErrGetText find it, instead of leaving Load as an exception.
        MonCatchNext();
        ImgLoad(name, image, kUnsetMark);
        // The text is set on success too, to an empty string, so a caller that reuses one string
        // does not see the message of an earlier load.
        if (error)
            *error = ErrNone() ? "" : ErrGetText();
        return ErrNone();
    }
    bool Save(const std::string& name, Qimg& image) {
        MonCatchNext();
        // kUnsetMark means that the caller names no format; the tests count on the extension of
        // the name to select the writer.
        ImgSave(name, image, kUnsetMark);
        return ErrNone();
    }
};

// Bytes are handed on as BYTE rather than char, so that values from 128 up compare with literals
// such as 200 without a sign.
std::vector<BYTE> Bytes(const std::string& path) {
    std::string s = enginetest::ReadFile(path);
    return std::vector<BYTE>(s.begin(), s.end());
}
// The string is built from a range and so keeps zero bytes, which nearly every header here
// contains.
void PutBytes(const std::string& path, const std::vector<BYTE>& bytes) {
    enginetest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The sizes are compared first, and && stops there when they differ, so memcmp runs only over
// buffers of equal length. Rows are taken to follow each other without padding in memory. The
// palette, 256 entries of 3 bytes, counts only for 8-bit images.
bool SamePixels(const Qimg& a, const Qimg& b) {
    return a.Width == b.Width && a.Height == b.Height && a.BitsPerPixel == b.BitsPerPixel &&
           std::memcmp(a.Pixels, b.Pixels, static_cast<size_t>(a.Width) * a.Height * a.BytesPerPixel) == 0 &&
           (a.BitsPerPixel != 8 || std::memcmp(a.Palette, b.Palette, 768) == 0);
}

TEST_F(StillImagesTest, EveryDepthRoundTripsThroughEachFormat) {
    struct Case {
        const char* ext;
        LONG bits;
        bool rle;
    };
    const Case cases[] = {
        {"tga", 8, false},  {"tga", 8, true},  {"tga", 15, false}, {"tga", 15, true},
        {"tga", 24, false}, {"tga", 24, true}, {"tga", 32, true},  {"pcx", 8, false},
        {"pcx", 24, false}, {"bmp", 8, false}, {"bmp", 15, false}, {"bmp", 24, false},
    };
    for (const Case& c : cases) {
        // The widths aim at row ends: at 24 bits, 1 and 5 pixels make 3 and 15 bytes, which BMP
        // pads to 4 and 16. 130 is longer than the 128 pixels a TGA packet and the 63 bytes a PCX
        // run can hold, so long runs have to be split.
        for (LONG width : {1, 5, 130}) {
            SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.bits) + (c.rle ? " rle" : "") +
                         " width " + std::to_string(width));
            // Set for each case, also to 0, because the value of the case before would otherwise
            // still apply.
            TGASetRLE(c.rle ? 1 : 0);
            Qimg image, back;
            MakePattern(image, width, 7, c.bits, width);
            const std::string name = dir_ + "p." + c.ext;
            ASSERT_TRUE(Save(name, image));
            std::string error;
            ASSERT_TRUE(Load(name, back, &error)) << error;
            EXPECT_TRUE(SamePixels(image, back));
            // A finished save must leave no file with the additional ending ".part" next to the
            // real one.
            EXPECT_FALSE(enginetest::Exists(name + ".part"));
            ImgFree(image);
            ImgFree(back);
        }
    }
}

TEST_F(StillImagesTest, PcxOfOddWidthWithHighBytesKeepsItsPixelsAndPadding) {
    // Every byte of 192 and more costs two bytes; with the padding byte of
    // each plane line a row needs more than twice its pixel bytes.
    for (LONG bits : {8, 24}) {
        SCOPED_TRACE(bits);
        Qimg image, back;
        ImgAlloc(image, 7, 3, bits);
        // Gives values from 193 to 255 in which neighbours differ, also neighbours within one
        // plane of a 24-bit row: i = 0, 1, 2 give 193, 197, 203. No run can form, so the 7 bytes
        // of a plane line take 14 bytes in the file before its padding byte is added.
        for (LONG i = 0; i < image.Size; ++i)
            image.Pixels[i] = static_cast<BYTE>((192 + (i * 5) % 64) | (i & 1 ? 0 : 1));
        const std::string name = dir_ + "odd.pcx";
        ASSERT_TRUE(Save(name, image));
        const std::vector<BYTE> file = Bytes(name);
        // The PCX header is 128 bytes long; the raw reads at offsets 65 and 66 depend on this
        // check.
        ASSERT_GE(file.size(), 128u);
        EXPECT_EQ(GetLE16(file.data() + 66), 8) << "bytes per plane line, rounded up to even";
        // Offset 65 holds the number of planes: 1 for 8 bits, 3 for 24 bits.
        EXPECT_EQ(file[65], bits / 8);
        ASSERT_TRUE(Load(name, back));
        EXPECT_TRUE(SamePixels(image, back));
        ImgFree(image);
        ImgFree(back);
    }
}

TEST_F(StillImagesTest, PcxEncoderSplitsLongRunsAndEscapesHighBytes) {
    // A PCX count byte has its two top bits set and 6 bits for the count, so 63 is the longest
    // run. The 70 fives become 63 + 7.
    std::vector<BYTE> row(70, 5);
    row.push_back(200);
    row.push_back(7);
    // Twice the 72 input bytes is the worst case, reached when each byte is 192 or more and stands
    // alone.
    BYTE out[2 * 72];
    const LONG n = PCXEncode(row.data(), static_cast<LONG>(row.size()), out);
    // 200 would be read as a count byte if it stood by itself, so it is written as a run of one,
    // 193 then 200. The 7 is below 192 and needs no count.
    const std::vector<BYTE> expected = {192 + 63, 5, 192 + 7, 5, 193, 200, 7};
    EXPECT_EQ(std::vector<BYTE>(out, out + n), expected);
}

TEST_F(StillImagesTest, BmpOfWidthThreeIsPaddedOnDisk) {
    Qimg image;
    MakePattern(image, 3, 2, 24, 1);
    const std::string name = dir_ + "w3.bmp";
    ASSERT_TRUE(Save(name, image));
    const std::vector<BYTE> file = Bytes(name);
    // 54 header bytes, two rows of 9 pixel bytes and 3 padding bytes.
    ASSERT_EQ(file.size(), 54u + 2 * 12);
    // Offset 2 holds the size of the whole file, 54 + 24 = 78, and offset 34 that of the pixel
    // data alone, padding included.
    EXPECT_EQ(GetLE32(file.data() + 2), 78u);
    EXPECT_EQ(GetLE32(file.data() + 34), 24u);
    // The file's first row is the image's last.
    EXPECT_EQ(0, std::memcmp(file.data() + 54, image.Pixels + 9, 9));
    // The first row ends at 54 + 9 = 63; the three bytes up to 66 are its padding and must be
    // zero, not leftovers of a buffer.
    EXPECT_EQ(std::vector<BYTE>(file.begin() + 63, file.begin() + 66), std::vector<BYTE>(3, 0));
    ImgFree(image);
}

// A TGA written by hand: 20 bytes of image ID, a 4-entry colour map from
// index 2 on, and 8-bit pixels stored top to bottom (descriptor bit 5).
TEST_F(StillImagesTest, TgaWithAnImageIdReadsColourMapAndPixelsAfterIt) {
    std::vector<BYTE> f(18, 0);
    // The ID length moves all that follows: the colour map starts at 18 + 20 = 38 and the pixels
    // at 38 + 4 * 3 = 50. A reader that ignored it would take the 0xEE filler for colours.
    f[0] = 20;
    f[1] = 1;
    f[2] = 1;
    // First map index 2 and entry count 4, so the map covers the indexes 2 to 5, just the values
    // the four pixels use.
    PutLE16(f.data() + 3, 2);
    PutLE16(f.data() + 5, 4);
    f[7] = 24;
    PutLE16(f.data() + 12, 2);
    PutLE16(f.data() + 14, 2);
    f[16] = 8;
    // With bit 5 set the file has its rows in the order of image.Pixels, which is why the pixel
    // bytes are expected unchanged.
    f[17] = 0x20;
    for (int i = 0; i < 20; ++i)
        f.push_back(static_cast<BYTE>(0xEE));
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            f.push_back(static_cast<BYTE>(10 * i + c));
    for (BYTE p : {2, 3, 4, 5})
        f.push_back(p);
    const std::string name = dir_ + "id.tga";
    PutBytes(name, f);
    Qimg image;
    ASSERT_TRUE(Load(name, image));
    ASSERT_EQ(image.BitsPerPixel, 8);
    EXPECT_EQ(std::vector<BYTE>(image.Pixels, image.Pixels + 4), (std::vector<BYTE>{2, 3, 4, 5}));
    // Entry i of the map holds 10 * i, 10 * i + 1 and 10 * i + 2 and belongs at palette index 2 +
    // i. Index 3 is entry 1, whose last byte is 12; index 5 is entry 3, whose middle byte is 31.
    // Loading the map from index 0 would fail all but the first of these.
    EXPECT_EQ(image.Palette[3 * 2], 0);
    EXPECT_EQ(image.Palette[3 * 3 + 2], 12);
    EXPECT_EQ(image.Palette[3 * 5 + 1], 31);
    ImgFree(image);
}

TEST_F(StillImagesTest, HeaderVariantsOfTheFormatsAreReadAsTheirFilesSay) {
    Qimg image;
    // A 16-bit TGA is held as 15 bits; a 15-bit image is written as 16.
    MakePattern(image, 4, 4, 15, 3);
    TGASetRLE(0);
    ASSERT_TRUE(Save(dir_ + "d.tga", image));
    // Offset 16 is the pixel depth in the file. It says 16 although the image has 15 bits, and
    // FFInfo has to turn it back into 15.
    EXPECT_EQ(Bytes(dir_ + "d.tga")[16], 16);
    QffInfo info;
    FFInfo(dir_ + "d.tga", kUnsetMark, info);
    EXPECT_EQ(info.Image.BitsPerPixel, 15);
    EXPECT_EQ(info.Image.CompressionName, "Uncompressed, full frames");
    TGASetRLE(1);
    ASSERT_TRUE(Save(dir_ + "r.tga", image));
    FFInfo(dir_ + "r.tga", kUnsetMark, info);
    EXPECT_EQ(info.Image.CompressionName, "Run Length Encoding (RLE)");
    EXPECT_EQ(info.FormatDesc, "TGA, Truevision Targa");
    ImgFree(image);

    // Grey-scale TGA types are refused.
    std::vector<BYTE> grey(18 + 4, 0);
    // Type 3 is uncompressed grey-scale. The rest of the header describes a plausible 2 x 2 image
    // with its 4 pixel bytes present, so the type is the reason left for refusing it.
    grey[2] = 3;
    PutLE16(grey.data() + 12, 2);
    PutLE16(grey.data() + 14, 2);
    grey[16] = 8;
    PutBytes(dir_ + "g.tga", grey);
    std::string error;
    EXPECT_FALSE(Load(dir_ + "g.tga", image, &error));
    EXPECT_EQ(error, "Invalid image format.");

    // 4-bit, 32-bit and RLE4 BMP files are not supported.
    for (int bits : {4, 32}) {
        std::vector<BYTE> bmp(54 + 64, 0);
        bmp[0] = 'B';
        bmp[1] = 'M';
        // The 64 bytes after the headers serve as 16 palette entries of 4 bytes for the 4-bit
        // case, which puts the data offset at 118, the end of the file. For 32 bits they hold the
        // pixels, of which 2 x 2 need 16 bytes.
        PutLE32(bmp.data() + 10, 54 + (bits == 4 ? 64 : 0));
        PutLE32(bmp.data() + 14, 40);
        PutLE32(bmp.data() + 18, 2);
        PutLE32(bmp.data() + 22, 2);
        PutLE16(bmp.data() + 26, 1);
        PutLE16(bmp.data() + 28, static_cast<DWORD>(bits));
        // Offset 30 is the compression: 2 is RLE4, 0 is none. The 4-bit file is thereby the RLE4
        // one as well.
        PutLE32(bmp.data() + 30, bits == 4 ? 2 : 0);
        PutBytes(dir_ + "b.bmp", bmp);
        EXPECT_FALSE(Load(dir_ + "b.bmp", image, &error)) << bits;
        EXPECT_EQ(error, "Image format not supported.");
    }
}

TEST_F(StillImagesTest, Rle8LinesEndingEarlyStayOnTheirRows) {
    // 4 x 3, 8 bits: row 0 (bottom) "1 1" then end of line, row 1 absolute
    // "7 8 9" then end of line, row 2 a delta of 2 right then "5", end.
    std::vector<BYTE> data = {2, 1, 0, 0, 0, 3, 7, 8, 9, 0, 0, 0, 0, 2, 2, 0, 1, 5, 0, 1};
    std::vector<BYTE> f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    // An 8-bit BMP has 256 palette entries of 4 bytes between the headers and the data, so the
    // data begins at 1078.
    PutLE32(f.data() + 10, 54 + 1024);
    PutLE32(f.data() + 14, 40);
    PutLE32(f.data() + 18, 4);
    PutLE32(f.data() + 22, 3);
    PutLE16(f.data() + 26, 1);
    PutLE16(f.data() + 28, 8);
    // Compression 1 is RLE8. In the data, "0 3" announces three literal bytes and the zero after 7
    // 8 9 pads them to an even count; "0 2 2 0" moves 2 right and 0 up.
    PutLE32(f.data() + 30, 1);
    f.resize(54 + 1024, 0);
    f.insert(f.end(), data.begin(), data.end());
    PutBytes(dir_ + "rle.bmp", f);
    QffInfo info;
    FFInfo(dir_ + "rle.bmp", kUnsetMark, info);
    EXPECT_EQ(info.Image.CompressionName, "Run Length Encoding (RLE)");
    Qimg image;
    ASSERT_TRUE(Load(dir_ + "rle.bmp", image));
    // Rows appear top to bottom here, so the file's last row comes first: 0 0 5 0, then 7 8 9 0,
    // then 1 1 0 0. Pixels that a delta or an early end of line passes over are expected as 0.
    const std::vector<BYTE> expected = {0, 0, 5, 0, 7, 8, 9, 0, 1, 1, 0, 0};
    EXPECT_EQ(std::vector<BYTE>(image.Pixels, image.Pixels + 12), expected);
    ImgFree(image);
}

// The tool runs are started together and waited for, so that the test takes
// the time of one run rather than of all of them.
std::string Parallel(const std::vector<std::string>& commands) {
    // Parentheses put each command in a subshell, which keeps its ";" or "&&" parts in order while
    // the commands as a whole run side by side.
    std::string script;
    for (const std::string& c : commands)
        script += "(" + c + ") & ";
    // A plain wait does not pass on the status of the background commands. A failed one is noticed
    // later, when its output files are read.
    return script + "wait";
}

TEST_F(StillImagesTest, StillsWeWriteAreReadByImageMagick) {
    if (!formatstest::HaveTool("identify"))
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    struct Case {
        const char* ext;
        LONG bits;
        bool rle;
        const char* type; // what identify reports
    };
    const Case cases[] = {
        {"tga", 8, false, "PseudoClass"},  {"tga", 24, false, "DirectClass"},
        {"tga", 24, true, "DirectClass"},  {"pcx", 8, false, "PseudoClass"},
        {"pcx", 24, false, "DirectClass"}, {"bmp", 8, false, "PseudoClass"},
        {"bmp", 24, false, "DirectClass"},
    };
    // The images stay allocated until the tool has run, because the pixel comparison in the second
    // loop needs them; the last loop frees them.
    std::vector<Qimg> images(std::size(cases));
    std::vector<std::string> commands;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TGASetRLE(c.rle);
        // The width of 13 makes padding necessary: 39 bytes become 40 in a 24-bit BMP row, and 13
        // become 14 in a PCX plane line.
        MakePattern(images[i], 13, 5, c.bits, 2);
        const std::string name = dir_ + "im" + std::to_string(i) + "." + c.ext;
        ASSERT_TRUE(Save(name, images[i]));
        // ImageMagick keeps the row order of a TGA file as an orientation
        // of its own, which -auto-orient applies.
        commands.push_back("identify -format '%w %h %z %r' '" + name + "' > '" + name + ".txt'; convert '" +
                           name + "' -auto-orient -depth 8 '" + name + ".ppm'");
    }
    formatstest::RunTool(Parallel(commands));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.bits) + (c.rle ? " rle" : ""));
        const std::string name = dir_ + "im" + std::to_string(i) + "." + c.ext;
        const std::string out = enginetest::ReadFile(name + ".txt");
        // The format string prints width, height, depth and class, so the first seven characters
        // are "13 5 8 " and the class is searched for in the rest.
        EXPECT_EQ(out.substr(0, 7), "13 5 8 ");
        EXPECT_NE(out.find(c.type), std::string::npos) << out;
        LONG w = 0, h = 0;
        std::vector<BYTE> rgb;
        ASSERT_TRUE(formatstest::ReadPpm(name + ".ppm", w, h, rgb));
        std::vector<BYTE> bgr = AsBgr(images[i]);
        // A PPM file stores red first while AsBgr delivers blue first, so the outer two bytes of
        // each pixel change places before the comparison.
        for (size_t k = 0; k < bgr.size(); k += 3)
            std::swap(bgr[k], bgr[k + 2]);
        EXPECT_EQ(rgb, bgr);
    }
    for (Qimg& image : images)
        ImgFree(image);
}

TEST_F(StillImagesTest, FilesMadeByImageMagickAreReadPixelExact) {
    if (!formatstest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    // A picture of 11 x 6 with few colours, so that 8-bit files hold it
    // exactly; the odd width gives PCX files plane lines of odd length.
    const LONG w = 11, h = 6;
    std::vector<BYTE> rgb;
    for (LONG y = 0; y < h; ++y)
        for (LONG x = 0; x < w; ++x) {
            // The three channels take 4, 3 and 2 different values, which makes 24 colours and
            // leaves ample room in a palette of 256. The largest value is 240, so the casts lose
            // nothing.
            rgb.push_back(static_cast<BYTE>((x % 4) * 80));
            rgb.push_back(static_cast<BYTE>((y % 3) * 120));
            rgb.push_back(static_cast<BYTE>(x < 5 ? 200 : 10));
        }
    formatstest::WritePpm(dir_ + "src.ppm", w, h, rgb);
    // 8-bit files are made from an 8-bit PNG of the picture: reducing the
    // colours of the picture itself is what makes ImageMagick slow.
    formatstest::RunTool("convert '" + dir_ + "src.ppm' 'PNG8:" + dir_ + "src8.png'");
    struct Case {
        const char* options;
        // "BMP3:" asks for the version 3 header. With an empty prefix ImageMagick goes by the
        // extension and picks the BMP header itself.
        const char* prefix; // ImageMagick's format prefix
        const char* file;
        LONG bits;
    };
    const Case cases[] = {
        {"-type TrueColor", "", "im24.tga", 24},
        {"-type Palette", "", "im8.tga", 8},
        {"-compress RLE -type TrueColor", "", "im24r.tga", 24},
        {"-type TrueColor", "", "im24.pcx", 24},
        {"-type Palette", "", "im8.pcx", 8},
        {"-type TrueColor", "BMP3:", "im24.bmp", 24},
        {"-type Palette", "BMP3:", "im8.bmp", 8},
        {"-type TrueColor", "", "im24v5.bmp", 24},
        {"-compress RLE -type Palette", "BMP3:", "im8r.bmp", 8},
    };
    // Each file, and what ImageMagick itself sees in it.
    std::vector<std::string> commands;
    for (const Case& c : cases) {
        const std::string name = dir_ + c.file;
        const std::string source = dir_ + (c.bits == 8 ? "src8.png" : "src.ppm");
        // The second convert turns the finished file back into a PPM, and && holds it until the
        // first has succeeded. The loader is thus measured against ImageMagick's reading of the
        // same file, not against the source picture.
        commands.push_back("convert '" + source + "' " + c.options + " '" + c.prefix + name +
                           "' && convert '" + name + "' -auto-orient -depth 8 '" + name + ".ppm'");
    }
    formatstest::RunTool(Parallel(commands));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string name = dir_ + c.file;
        LONG sw = 0, sh = 0;
        std::vector<BYTE> seen;
        ASSERT_TRUE(formatstest::ReadPpm(name + ".ppm", sw, sh, seen));
        Qimg image;
        std::string error;
        ASSERT_TRUE(Load(name, image, &error)) << error;
        // An 8-bit file must arrive as 8 bits. AsBgr would hide a needless expansion to 24 bits,
        // since the colours would be equal.
        EXPECT_EQ(image.BitsPerPixel, c.bits);
        ASSERT_EQ(image.Width, w);
        ASSERT_EQ(image.Height, h);
        std::vector<BYTE> bgr = AsBgr(image);
        for (size_t i = 0; i < bgr.size(); i += 3)
            std::swap(bgr[i], bgr[i + 2]);
        EXPECT_EQ(bgr, seen);
        ImgFree(image);
    }
}

// Truncated, oversized and corrupted variants of valid files: each load
// ends with an error of its own and nothing is left allocated or open.
TEST_F(StillImagesTest, DamagedFilesAreRefused) {
    struct Variant {
        const char* ext;
        LONG bits;
        bool rle;
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each changes the
        // bytes of a valid file in place.
        void (*damage)(std::vector<BYTE>&);
    };
    const Variant variants[] = {
        {"tga", 24, false, "cut in the pixels", [](std::vector<BYTE>& f) { f.resize(f.size() / 2); }},
        {"tga", 24, false, "cut in the header", [](std::vector<BYTE>& f) { f.resize(10); }},
        {"tga", 24, true, "huge size, little data",
         [](std::vector<BYTE>& f) {
             // 65535 x 65535 x 3 is 12,884,508,675 bytes, more than 32 bits can count, so a size
             // computed in 32 bits would wrap to a smaller one.
             PutLE16(f.data() + 12, 65535);
             PutLE16(f.data() + 14, 65535);
         }},
        {"tga", 8, false, "colour map beyond the end",
         [](std::vector<BYTE>& f) { PutLE16(f.data() + 5, 60000); }},
        {"tga", 24, true, "unknown type", [](std::vector<BYTE>& f) { f[2] = 77; }},
        {"pcx", 24, false, "cut in the header", [](std::vector<BYTE>& f) { f.resize(60); }},
        {"pcx", 8, false, "cut before the palette", [](std::vector<BYTE>& f) { f.resize(300); }},
        {"pcx", 24, false, "huge size",
         [](std::vector<BYTE>& f) {
             // Offsets 8 and 10 are xmax and ymax. The width of a PCX is xmax - xmin + 1, which is
             // also why the next case raises xmin at offset 4.
             PutLE16(f.data() + 8, 65000);
             PutLE16(f.data() + 10, 65000);
         }},
        {"pcx", 24, false, "xmax below xmin", [](std::vector<BYTE>& f) { PutLE16(f.data() + 4, 500); }},
        {"pcx", 24, false, "not a PCX", [](std::vector<BYTE>& f) { f[0] = 11; }},
        {"bmp", 24, false, "cut in the pixels", [](std::vector<BYTE>& f) { f.resize(f.size() - 40); }},
        {"bmp", 24, false, "data offset beyond the end",
         [](std::vector<BYTE>& f) { PutLE32(f.data() + 10, 1u << 31); }},
        {"bmp", 8, false, "huge size",
         [](std::vector<BYTE>& f) {
             PutLE32(f.data() + 18, 100000);
             PutLE32(f.data() + 22, 100000);
         }},
        {"bmp", 8, false, "RLE8 with a huge size",
         [](std::vector<BYTE>& f) {
             // 30000 x 30000 is 900,000,000 and fits in 32 bits, unlike the 100000 x 100000 of the
             // case before. This header has to be refused without the help of an arithmetic
             // overflow.
             PutLE32(f.data() + 30, 1);
             PutLE32(f.data() + 18, 30000);
             PutLE32(f.data() + 22, 30000);
         }},
        {"bmp", 24, false, "negative height",
         [](std::vector<BYTE>& f) { PutLE32(f.data() + 22, static_cast<DWORD>(-5)); }},
        {"bmp", 24, false, "not a BMP", [](std::vector<BYTE>& f) { f[1] = 'X'; }},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(std::string(v.ext) + ": " + v.what);
        TGASetRLE(v.rle);
        Qimg image;
        MakePattern(image, 40, 30, v.bits, 1);
        const std::string name = dir_ + "bad." + v.ext;
        ASSERT_TRUE(Save(name, image));
        // Freed before the load for two reasons: the same record receives the result, and its
        // pixels must not be part of the block count taken below.
        ImgFree(image);
        std::vector<BYTE> bytes = Bytes(name);
        v.damage(bytes);
        PutBytes(name, bytes);
        // Taken directly before the load, so that a difference afterwards can only come from
        // memory the failed load kept.
        const LONG blocks = MemCount();
        std::string error;
        EXPECT_FALSE(Load(name, image, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(ImgAssigned(image));
        EXPECT_EQ(MemCount(), blocks);
        EXPECT_EQ(FCount(), 0);
        // Drops the error this variant was meant to raise, before the Save of the next one is
        // judged by ErrNone.
        ErrClear();
    }
}

TEST_F(StillImagesTest, CorruptRunLengthDataStaysInsideTheImage) {
    // Every byte of the compressed part replaced: whatever the packets say,
    // the decoders write inside the image and stop at the end of the data.
    for (const char* ext : {"tga", "pcx", "bmp"}) {
        for (int seed = 0; seed < 8; ++seed) {
            SCOPED_TRACE(std::string(ext) + " " + std::to_string(seed));
            TGASetRLE(1);
            Qimg image;
            MakePattern(image, 9, 9, 8, 0);
            const std::string name = dir_ + "c." + ext;
            ASSERT_TRUE(Save(name, image));
            ImgFree(image);
            std::vector<BYTE> bytes = Bytes(name);
            if (std::string(ext) == "bmp") {
                // The saved file holds plain pixels; changing the compression field makes the
                // loader send the bytes that follow through its RLE8 decoder.
                PutLE32(bytes.data() + 30, 1); // RLE8
            }
            // The headers stay valid so that the load gets as far as the decoder. TGA has 18
            // header bytes and a map of 256 x 3, BMP 54 + 1024 = 1078. For PCX everything after
            // the header is replaced, which includes the palette at the end of the file.
            const size_t start = std::string(ext) == "tga"   ? 18 + 768
                                 : std::string(ext) == "pcx" ? 128
                                                             : 1078;
            // A fixed start value for each seed gives the same bytes on every run, so a failure
            // can be repeated from the seed in the trace.
            unsigned state = 12345u + seed * 7u;
            for (size_t i = start; i < bytes.size(); ++i) {
                state = state * 1103515245u + 12345u;
                // The higher bits are used because the low bits of such a generator repeat after a
                // few steps.
                bytes[i] = static_cast<BYTE>(state >> 16);
            }
            PutBytes(name, bytes);
            // The result is ignored on purpose: random packets may decode or be refused, and both
            // are acceptable. ImgFree and ErrClear therefore follow in either case.
            Load(name, image);
            ImgFree(image);
            ErrClear();
        }
    }
}

} // namespace
