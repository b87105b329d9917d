// TIFF, JPEG, PNG and XPM images through the image library.

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/FF_JPG.h"
#include "converter/engine/formats/FF_PNG.h"
#include "converter/engine/formats/FF_TIF.h"
#include "converter/engine/formats/FF_XPM.h"
#include "converter/engine/formats/tests/ImageFileTestSupport.h"
#include "platform/codecs/image/ImgTiff.h"

using namespace framemill;
using namespace imgtest;

namespace {

// The TIFF, JPEG and PNG settings are kept outside the images, so a value set by one test would
// still hold in the next. TearDown puts back fixed values after every test, even one that an
// ASSERT has cut short. A test that changes another such setting needs its own line there.
class LibraryFormatsTest : public enginetest::EngineBaseTest {
protected:
    void TearDown() override {
        TIFSetOptions(1);
        JPGSetOptions(85);
        PNGSetOptions(6);
        enginetest::EngineBaseTest::TearDown();
    }
};

// Builds an 8-bit picture whose palette has a different curve in each channel, so swapped or
// shifted channels show up when the colours are compared. Both formulas wrap at 256: pixel 37 gets
// 259 - 256 = 3, and palette entry 100 holds 100, 155 and 300 - 256 = 44. The caller releases the
// picture with ImgFree.
void Paletted(Qimg& image, LONG w, LONG h) {
    ImgAlloc(image, w, h, 8);
    for (LONG i = 0; i < w * h; ++i)
        image.Pixels[i] = static_cast<BYTE>(i * 7);
    for (int i = 0; i < 256; ++i) {
        image.Palette[3 * i] = static_cast<BYTE>(i);
        image.Palette[3 * i + 1] = static_cast<BYTE>(255 - i);
        image.Palette[3 * i + 2] = static_cast<BYTE>(i * 3);
    }
}

// ---------------------------------------------------------------- TIFF

struct TiffCase {
    LONG code;
    // Kept apart from the code because a request may end in another scheme: code 3 is expected to
    // give an uncompressed file.
    const char* scheme; // as tiffinfo names it
    LONG width;
    // Except for JPEG, the numbers fit strips of 8192 bytes of raw 24-bit rows: 40 pixels make 120
    // bytes, and 8192 / 120 gives 68 rows; 1000 pixels make 3000 bytes, which gives 2. A row of
    // 4000 pixels needs 12000 bytes and still gets a strip of its own. JPEG is expected to use 8
    // rows, the height of one block.
    int rowsPerStrip;
};

TEST_F(LibraryFormatsTest, TiffEveryCompressionAndStripHeight) {
    const TiffCase cases[] = {
        {1, "None", 40, 68}, {5, "LZW", 1000, 2},        {32773, "PackBits", 4000, 1},
        {7, "JPEG", 40, 8},  {32946, "Deflate", 40, 68}, {3, "None", 40, 68},
    };
    for (const TiffCase& c : cases) {
        // Adds the compression code to the message of a failure inside this pass of the loop,
        // since the checks below are the same for all cases.
        SCOPED_TRACE(c.code);
        Qimg image;
        Pattern24(image, c.width, 9);
        TIFSetOptions(c.code);
        const std::string file = Scratch("c.tif");
        TIFSave(file, image);
        // tiffinfo reads the tags by itself, so a wrong scheme or strip height is noticed even
        // when TIFLoad would read the file without complaint.
        const std::string info = Shell("tiffinfo " + file);
        EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme), std::string::npos) << info;
        EXPECT_NE(info.find("Rows/Strip: " + std::to_string(c.rowsPerStrip)), std::string::npos) << info;
        Qimg back;
        TIFLoad(file, back);
        ASSERT_EQ(back.BitsPerPixel, 24);
        // JPEG loses detail, so a signal-to-noise floor replaces the exact comparison that the
        // other schemes must pass.
        if (c.code == 7)
            EXPECT_GT(Psnr(Rgb(back), Rgb(image)), 28);
        else
            EXPECT_EQ(Rgb(back), Rgb(image));
        ImgFree(back);
        ImgFree(image);
    }
    // The converter has its own wording for a scheme, which differs from the tiffinfo name in the
    // table above. A code it has no name for gives an empty string, not an error.
    EXPECT_EQ(TIFCompressionName(32773), "Macintosh RLE (PackBits)");
    EXPECT_EQ(TIFCompressionName(9), "");
}

TEST_F(LibraryFormatsTest, TiffPalettesBothWays) {
    Qimg image, back;
    Paletted(image, 6, 5);
    TIFSetOptions(5);
    TIFSave(Scratch("p.tif"), image);
    EXPECT_NE(Shell("tiffinfo " + Scratch("p.tif")).find("palette color"), std::string::npos);
    TIFLoad(Scratch("p.tif"), back);
    ASSERT_EQ(back.BitsPerPixel, 8);
    EXPECT_EQ(Rgb(back), Rgb(image));
    // ImageMagick scales the 16-bit map entries (byte x 256) to within 1.
    const std::string im = ImRgb(Scratch("p.tif")), ours = Rgb(image);
    // The loop below indexes both strings by the length of the first, so a difference in length
    // has to end the test here.
    ASSERT_EQ(im.size(), ours.size());
    // The characters go through BYTE before the subtraction because char may be signed: 127
    // against 128 would otherwise differ by 255 instead of 1.
    for (size_t i = 0; i < im.size(); ++i)
        EXPECT_LE(std::abs(static_cast<BYTE>(im[i]) - static_cast<BYTE>(ours[i])), 1) << i;

    // A colour map that holds only values below 256 gives its low bytes.
    using namespace libimg;
    // Written with the TIFF library directly, because the test needs map entries that are not
    // bytes multiplied by 256.
    TIFF* out = TIFFOpen(Scratch("low.tif").c_str(), "w");
    ASSERT_NE(out, nullptr);
    // TIFFSetField takes variable arguments, so the compiler converts nothing: the length and
    // width tags expect 32-bit unsigned values, hence the u suffix, while the tags below take
    // plain ints.
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 1u);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 2u);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    std::vector<uint16_t> r(256, 0), g(256, 0), b(256, 0);
    r[1] = 200;
    g[1] = 100;
    b[1] = 50;
    // The library takes the number of map entries from the bits per sample, 2^8 = 256 for each
    // channel. That tag must therefore be set before this one, and each vector must hold 256
    // values.
    TIFFSetField(out, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    BYTE row[2] = {1, 0};
    TIFFWriteScanline(out, row, 0);
    // Closing writes out the directory with the tags; until then the file cannot be loaded.
    TIFFClose(out);
    TIFLoad(Scratch("low.tif"), back);
    // Entry 1 starts at byte 3 and is stored as blue, green, red, the reverse of the order in
    // which the map was given. Taking the high byte of each map value would have made all three 0.
    EXPECT_EQ(back.Palette[3], 50);
    EXPECT_EQ(back.Palette[4], 100);
    EXPECT_EQ(back.Palette[5], 200);
    ImgFree(back);
    ImgFree(image);
}

TEST_F(LibraryFormatsTest, TiffFromImageMagickAndBadFiles) {
    Qimg image;
    Shell("convert -size 13x7 gradient:orange-purple -depth 8 -compress lzw " + Scratch("im.tif"));
    TIFLoad(Scratch("im.tif"), image);
    EXPECT_EQ(Rgb(image), ImRgb(Scratch("im.tif")));
    Shell("convert -size 13x7 gradient:orange-purple -depth 8 -alpha on -channel A -fx 0.5 " +
          Scratch("rgba.tif"));
    // The alpha channel is kept here and gives 32 bits, unlike the PNG loader, which delivers 24
    // for RGBA.
    TIFLoad(Scratch("rgba.tif"), image);
    EXPECT_EQ(image.BitsPerPixel, 32);
    // 16 bits per sample are not supported; a damaged file ends with the
    // library's message.
    Shell("convert -size 4x4 xc:red -depth 16 " + Scratch("16.tif"));
    EXPECT_EQ(Fails([&] { TIFLoad(Scratch("16.tif"), image); }), std::make_pair(7, 1));
    // The length is passed because the text contains zero bytes, at the first of which a plain C
    // string would end. The header points to a directory at offset 8, whose entry count of 65535
    // is the last thing in the file.
    Write(Scratch("bad.tif"), std::string("II*\0\x08\0\0\0\xff\xff", 10));
    EXPECT_EQ(Fails([&] { TIFLoad(Scratch("bad.tif"), image); }).first, kErrFamilyMessage);
    EXPECT_EQ(FCount(), 0);
    ImgFree(image);
}

// ---------------------------------------------------------------- PNG

TEST_F(LibraryFormatsTest, PngSavesPassPngcheckAndLoadBack) {
    Qimg image, back;
    Pattern24(image, 21, 11);
    // The setter limits the level to 0 to 9 and returns the value now in force. kUnsetMark asks
    // for that value without changing it, hence the second 9. The last call leaves 0, which both
    // saves below use.
    EXPECT_EQ(PNGSetOptions(12), 9);
    EXPECT_EQ(PNGSetOptions(kUnsetMark), 9);
    EXPECT_EQ(PNGSetOptions(-3), 0);
    PNGSave(Scratch("a.png"), image);
    EXPECT_NE(Shell("pngcheck " + Scratch("a.png")).find("OK"), std::string::npos);
    PNGLoad(Scratch("a.png"), back);
    EXPECT_EQ(Rgb(back), Rgb(image));
    // A second decoder is asked as well, since an error made alike in saving and loading would
    // cancel out in the round trip.
    EXPECT_EQ(ImRgb(Scratch("a.png")), Rgb(image));
    ImgFree(image);
    Paletted(image, 9, 9);
    PNGSave(Scratch("p.png"), image);
    EXPECT_NE(Shell("pngcheck " + Scratch("p.png")).find("OK"), std::string::npos);
    PNGLoad(Scratch("p.png"), back);
    // A palette picture must come back as 8 bits with its palette, not expanded to 24.
    EXPECT_EQ(back.BitsPerPixel, 8);
    EXPECT_EQ(Rgb(back), Rgb(image));
    ImgFree(back);
    ImgFree(image);
}

// The loader must cope with any number of rows up to at least 5000. Three columns keep the picture
// small while the height is large.
TEST_F(LibraryFormatsTest, PngWithMoreRowsThanTheOldPointerTable) {
    Qimg image;
    Shell("convert -size 3x5000 gradient:navy-gold -depth 8 png24:" + Scratch("tall.png"));
    EXPECT_NE(Shell("pngcheck " + Scratch("tall.png")).find("OK"), std::string::npos);
    PNGLoad(Scratch("tall.png"), image);
    ASSERT_EQ(image.Height, 5000);
    EXPECT_EQ(Rgb(image), ImRgb(Scratch("tall.png")));
    ImgFree(image);
}

// The information about a PNG file tells the depth that loading delivers.
void ExpectInfoAsLoaded(const std::string& path, const Qimg& loaded) {
    // Called right after a load of the same path, so that PNGInfo and PNGLoad are held to the same
    // depth rules. The bytes per pixel are the bits rounded up: 8 gives 1 and 24 gives 3.
    QffInfo info;
    PNGInfo(path, info);
    EXPECT_EQ(info.Image.BitsPerPixel, loaded.BitsPerPixel) << path;
    EXPECT_EQ(info.Image.BytesPerPixel, (loaded.BitsPerPixel + 7) / 8) << path;
    EXPECT_EQ(info.Image.Width, loaded.Width) << path;
}

TEST_F(LibraryFormatsTest, PngColourTypesAndDepthsFromImageMagick) {
    Qimg image;
    // 16-bit RGBA loads as 24 bits.
    Shell("convert -size 8x4 gradient:red-blue -alpha on -channel A -fx 0.5 -depth 16 png64:" +
          Scratch("a.png"));
    // Confirms first that ImageMagick wrote the intended colour type; otherwise the load below
    // could pass on another kind of file.
    EXPECT_NE(Shell("pngcheck -v " + Scratch("a.png")).find("RGB+alpha"), std::string::npos);
    PNGLoad(Scratch("a.png"), image);
    EXPECT_EQ(image.BitsPerPixel, 24);
    ExpectInfoAsLoaded(Scratch("a.png"), image);
    // 16-bit RGB without alpha, likewise.
    Shell("convert -size 8x4 gradient:red-blue -alpha off -depth 16 png48:" + Scratch("rgb16.png"));
    EXPECT_NE(Shell("pngcheck -v " + Scratch("rgb16.png")).find("48-bit RGB"), std::string::npos);
    PNGLoad(Scratch("rgb16.png"), image);
    EXPECT_EQ(image.BitsPerPixel, 24);
    ExpectInfoAsLoaded(Scratch("rgb16.png"), image);
    // The picture still holds the RGB file, which has the same gradient as the RGBA one. The
    // comparison allows for rounding from 16 to 8 bits.
    EXPECT_GT(Psnr(Rgb(image), Shell("convert " + Scratch("a.png") + " -alpha off -depth 8 rgb:-")), 40);
    // Grey with alpha: 8 bits and the grey ramp.
    Shell("convert -size 8x4 gradient:black-white -alpha on -channel A -fx 0.5 -depth 8 png:" +
          Scratch("ga.png"));
    PNGLoad(Scratch("ga.png"), image);
    EXPECT_EQ(image.BitsPerPixel, 8);
    ExpectInfoAsLoaded(Scratch("ga.png"), image);
    // Checks the middle byte of entry 77: in a grey ramp each entry holds its own index.
    EXPECT_EQ(image.Palette[3 * 77 + 1], 77);
    // 2-bit grey: samples brought to 8 bits, not left near black.
    Shell("convert -size 4x4 gradient:black-white -colorspace gray -depth 2 png:" + Scratch("g2.png"));
    EXPECT_NE(Shell("pngcheck -v " + Scratch("g2.png")).find("2-bit grayscale"), std::string::npos);
    PNGLoad(Scratch("g2.png"), image);
    EXPECT_EQ(image.BitsPerPixel, 8);
    ExpectInfoAsLoaded(Scratch("g2.png"), image);
    EXPECT_EQ(Rgb(image), ImRgb(Scratch("g2.png")));
    // The last pixel of the 4x4 gradient is white. Its 2-bit sample is 3, and 3 x 85 = 255;
    // unscaled it would have stayed 3.
    EXPECT_EQ(image.Pixels[15], 255);
    ImgFree(image);
}

TEST_F(LibraryFormatsTest, DamagedPngFilesEndWithAnError) {
    Qimg image;
    Pattern24(image, 16, 16);
    PNGSave(Scratch("a.png"), image);
    std::string bytes = Read(Scratch("a.png"));
    Write(Scratch("cut.png"), bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(Fails([&] { PNGLoad(Scratch("cut.png"), image); }).first, kErrFamilyFile);
    // A PNG file ends with a 12-byte IEND chunk, preceded by the 4-byte checksum of the chunk
    // before it. The changed byte lies 14 bytes ahead of that checksum, so the file keeps its
    // length but the checksum no longer matches.
    bytes[bytes.size() - 30] ^= 0x40;
    Write(Scratch("crc.png"), bytes);
    EXPECT_EQ(Fails([&] { PNGLoad(Scratch("crc.png"), image); }).first, kErrFamilyMessage);
    Write(Scratch("no.png"), "GIF89a....");
    EXPECT_EQ(Fails([&] { PNGLoad(Scratch("no.png"), image); }), std::make_pair(7, 2));
    EXPECT_EQ(FCount(), 0);
    ImgFree(image);
}

// ---------------------------------------------------------------- JPEG and XPM

TEST_F(LibraryFormatsTest, JpegQualityAndRoundTrip) {
    // Works like the PNG setter, with limits of 0 and 100 and kUnsetMark as a query.
    EXPECT_EQ(JPGSetOptions(150), 100);
    EXPECT_EQ(JPGSetOptions(kUnsetMark), 100);
    EXPECT_EQ(JPGSetOptions(-5), 0);
    JPGSetOptions(90);
    Qimg image, back;
    ImgAlloc(image, 32, 24, 24);
    for (LONG y = 0; y < 24; ++y)
        for (LONG x = 0; x < 32; ++x) {
            // The values form smooth ramps without wrapping: the first byte reaches 186, the
            // second 184, and the third falls from 200 to 92. A jump from 255 to 0 would be a hard
            // edge that JPEG blurs, and the floor below would not hold.
            BYTE* p = image.Pixels + (y * 32 + x) * 3;
            p[0] = static_cast<BYTE>(x * 6);
            p[1] = static_cast<BYTE>(y * 8);
            p[2] = static_cast<BYTE>(200 - x * 2 - y * 2);
        }
    JPGSave(Scratch("a.jpg"), image);
    EXPECT_NE(Shell("identify -format '%m %wx%h %Q' " + Scratch("a.jpg")).find("JPEG 32x24 90"),
              std::string::npos);
    JPGLoad(Scratch("a.jpg"), back);
    EXPECT_GT(Psnr(Rgb(back), Rgb(image)), 32);
    // A file made by ImageMagick decodes as ImageMagick decodes it.
    Shell("convert -size 40x30 gradient:green-pink -quality 92 " + Scratch("im.jpg"));
    JPGLoad(Scratch("im.jpg"), back);
    // Two JPEG decoders may round differently, so near equality is asked for instead of equal
    // bytes.
    EXPECT_GT(Psnr(Rgb(back), ImRgb(Scratch("im.jpg"))), 40);
    Shell("convert -size 40x30 gradient:black-white -colorspace gray " + Scratch("g.jpg"));
    JPGLoad(Scratch("g.jpg"), back);
    EXPECT_EQ(back.BitsPerPixel, 8);
    // The first three bytes are those of a real JPEG file, so the error has to come from what
    // follows them.
    Write(Scratch("bad.jpg"), "\xff\xd8\xff garbage");
    EXPECT_EQ(Fails([&] { JPGLoad(Scratch("bad.jpg"), back); }), std::make_pair(7, 8));
    ImgFree(back);
    ImgFree(image);
}

TEST_F(LibraryFormatsTest, XpmRoundTripAndImageMagickFiles) {
    Qimg image, back;
    Pattern24(image, 10, 6);
    XPMSave(Scratch("a.xpm"), image);
    XPMLoad(Scratch("a.xpm"), back);
    EXPECT_EQ(Rgb(back), Rgb(image));
    // XPM stores colours as text without loss, so exact equality is expected here and for the
    // palette picture below.
    EXPECT_EQ(ImRgb(Scratch("a.xpm")), Rgb(image));
    // 8-bit images are written at 24 bits.
    Paletted(image, 5, 5);
    XPMSave(Scratch("p.xpm"), image);
    XPMLoad(Scratch("p.xpm"), back);
    EXPECT_EQ(back.BitsPerPixel, 24);
    EXPECT_EQ(Rgb(back), Rgb(image));
    Shell("convert -size 7x4 gradient:red-yellow -colors 6 " + Scratch("im.xpm"));
    XPMLoad(Scratch("im.xpm"), back);
    EXPECT_EQ(Rgb(back), ImRgb(Scratch("im.xpm")));
    // The opening comment is that of an XPM file, but no picture follows. The result is the same
    // pair as for the damaged JPEG.
    Write(Scratch("bad.xpm"), "/* XPM */ nothing");
    EXPECT_EQ(Fails([&] { XPMLoad(Scratch("bad.xpm"), back); }), std::make_pair(7, 8));
    ImgFree(back);
    ImgFree(image);
}

} // namespace
