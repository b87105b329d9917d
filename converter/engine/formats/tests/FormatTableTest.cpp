// The still-image and animation formats of this folder reached through the
// format table: information, still loading and saving by extension, and
// movies through the universal layer.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/FFDispatch.h"
#include "converter/engine/formats/FF_FLC.h"
#include "converter/engine/formats/FF_JPG.h"
#include "converter/engine/formats/FF_PNG.h"
#include "converter/engine/formats/FF_PNM.h"
#include "converter/engine/formats/FF_RAS.h"
#include "converter/engine/formats/FF_SGI.h"
#include "converter/engine/formats/FF_TIF.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/formats/conform.h"
#include "converter/engine/formats/tests/ImageFileTestSupport.h"

using namespace framemill;
using namespace imgtest;

namespace {

// The save options live in the format units and outlast a test. Setting them back here keeps a
// choice such as the LZW one below from changing the files of later tests.
class FormatTableTest : public enginetest::EngineBaseTest {
protected:
    void TearDown() override {
        SGISetOptions(1);
        RASSetOptions(1);
        PNMSetOptions(0);
        TIFSetOptions(1);
        JPGSetOptions(85);
        PNGSetOptions(6);
        // The base class comes last, after the options are back.
        enginetest::EngineBaseTest::TearDown();
    }
};

// An empty compression stands for the general text "Uncompressed, full frames", which the
// information gives when the format names no method of its own.
struct StillCase {
    const char* name;
    LONG id;
    const char* compression;
    LONG bits; // as the information reports them
    bool lossless;
};

TEST_F(FormatTableTest, StillsSaveLoadAndDescribeThemselvesByExtension) {
    const StillCase cases[] = {
        {"a.sgi", kFmtSGI, "Run Length Encoding (RLE)", 24, true},
        {"a.ras", kFmtRAS, "Run Length Encoding (RLE)", 24, true},
        {"a.ppm", kFmtPNM, "Binary encoded", 24, true},
        {"a.tif", kFmtTIFF, "Uncompressed", 24, true},
        {"a.png", kFmtPNG, "Deflate compression (modified LZ77)", 24, true},
        {"a.jpg", kFmtJPEG, "JFIF 1.02", 24, false},
        {"a.xpm", kFmtXPM, "", 24, true},
    };
    Qimg image;
    Pattern24(image, 12, 10);
    for (const StillCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Scratch(c.name);
        // The image and the mark are the same for every case, so the extension in the file name is
        // all that selects the format.
        ImgSave(file, image, kUnsetMark);
        ASSERT_TRUE(ErrNone());
        QffInfo info;
        FFInfo(file, kUnsetMark, info);
        EXPECT_EQ(info.FormatId, c.id);
        EXPECT_EQ(info.Image.Width, 12);
        EXPECT_EQ(info.Image.Height, 10);
        EXPECT_EQ(info.Image.BitsPerPixel, c.bits);
        EXPECT_EQ(info.Image.FrameCount, 1);
        EXPECT_EQ(info.Image.CompressionName, *c.compression ? c.compression : "Uncompressed, full frames");
        EXPECT_NE(info.Image.Supported, 0);
        EXPECT_EQ(info.FileSize, static_cast<LONGLONG>(Read(file).size()));
        Qimg back;
        ImgLoad(file, back, kUnsetMark);
        if (c.lossless)
            EXPECT_EQ(Rgb(back), Rgb(image));
        else
            EXPECT_GT(Psnr(Rgb(back), Rgb(image)), 15);
        ImgFree(back);
    }
    ImgFree(image);
}

// The writers called here take no options argument. The choices therefore have to travel from the
// options record through the table's SetSaveOpts into the unit before the save, and the
// information read back from the file shows whether they arrived. For each format the type is set
// and the options prepared before they are handed over.
TEST_F(FormatTableTest, SaveOptionsReachTheUnits) {
    QffSaveOpts options;
    FFSaveInit(options);
    // 5 is the TIFF code for LZW.
    options.TiffCompression = 5;
    FFSaveSetType(options, kFmtTIFF);
    FFSavePrepare(options, 12, 10, 24);
    FFFormatOf(kFmtTIFF)->SetSaveOpts(options);
    Qimg image;
    Pattern24(image, 12, 10);
    TIFSave(Scratch("o.tif"), image);
    QffInfo info;
    FFInfo(Scratch("o.tif"), kUnsetMark, info);
    EXPECT_EQ(info.Image.CompressionName, "Variable-Length-Code LZW (Lempel-Ziv & Welch)");
    options.PnmAscii = 1;
    FFSaveSetType(options, kFmtPNM);
    FFSavePrepare(options, 12, 10, 24);
    FFFormatOf(kFmtPNM)->SetSaveOpts(options);
    PNMSave(Scratch("o.ppm"), image);
    FFInfo(Scratch("o.ppm"), kUnsetMark, info);
    EXPECT_EQ(info.Image.CompressionName, "Ascii encoded");
    FFSaveSetType(options, kFmtJPEG);
    FFSavePrepare(options, 12, 10, 24);
    FFFormatOf(kFmtJPEG)->SetSaveOpts(options);
    // JPGSetOptions is used as a query here: its return value tells the setting in force.
    EXPECT_EQ(JPGSetOptions(kUnsetMark), 85);
    ImgFree(image);
}

TEST_F(FormatTableTest, FlicAndGifAreMoviesOfTheUniversalLayer) {
    // A FLIC written through the universal layer.
    QUniFile out;
    // The frame count and the rate are given before the first image is saved.
    UniCreate(out, Scratch("m.flc"));
    UniSetFrames(out, 3);
    UniSetRate(out, 12.5);
    Qimg image;
    // Each pixel holds its row number plus n, as the rows are 20 wide. Pixel 20, the first of row
    // 1, is therefore 1 in the first frame and 3 in the third.
    for (int n = 0; n < 3; ++n) {
        ImgAlloc(image, 20, 10, 8);
        for (LONG i = 0; i < image.Size; ++i)
            image.Pixels[i] = static_cast<BYTE>(i / 20 + n);
        PalGreyRamp(image.Palette);
        UniImgSave(out, image);
    }
    UniClose(&out);
    QUniInfo info;
    ASSERT_TRUE(UniInfo(Scratch("m.flc"), info, false, false));
    EXPECT_EQ(info.FormatId, kFmtFLIC);
    EXPECT_EQ(info.Kind, kUniMovie);
    EXPECT_EQ(info.Image.FrameCount, 3);
    EXPECT_NEAR(info.Image.FrameRate, 12.5, 0.05);
    QUniFile in;
    UniOpen(in, info);
    // The last frame first, then the first one, so the layer also has to go backwards in a FLIC,
    // whose frames build on each other.
    UniImgLoad(in, image, 3, 2);
    EXPECT_EQ(in.CurrentFrame, 3);
    EXPECT_EQ(image.Pixels[20], 3);
    UniImgLoad(in, image, 1, 2);
    EXPECT_EQ(image.Pixels[20], 1);
    UniClose(&in);

    // An animated GIF made by ImageMagick: a movie; one frame: a still.
    Shell("convert -delay 10 -size 6x4 xc:red xc:blue xc:green " + Scratch("m.gif"));
    ASSERT_TRUE(UniInfo(Scratch("m.gif"), info, false, false));
    EXPECT_EQ(info.Kind, kUniMovie);
    EXPECT_EQ(info.Image.FrameCount, 3);
    UniOpen(in, info);
    UniImgLoad(in, image, 2, 2);
    // Frame 2 is blue. The length is given because the text starts with zero bytes, at which a
    // plain C string would end.
    EXPECT_EQ(Rgb(image).substr(0, 3), std::string("\0\0\xff", 3));
    UniClose(&in);
    Shell("convert -size 6x4 xc:red " + Scratch("s.gif"));
    ASSERT_TRUE(UniInfo(Scratch("s.gif"), info, false, false));
    // The same format gives a movie or a still depending on the number of frames in the file.
    EXPECT_EQ(info.Kind, kUniSingle);
    ImgLoad(Scratch("s.gif"), image, kUnsetMark);
    EXPECT_EQ(Rgb(image).substr(0, 3), std::string("\xff\0\0", 3));
    ImgFree(image);
}

} // namespace
