#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codecs/image/ImgLib.h"
#include "platform/codecs/image/ImgTiff.h"
#include "tests/TestSupport.h"

using namespace libimg;

namespace {

std::vector<std::string> gErrors, gWarnings;
bool gThrow = false;

void OnError(const char* message) {
    gErrors.push_back(message);
    if (gThrow)
        throw std::runtime_error(message);
}

void OnWarning(const char* message) {
    gWarnings.push_back(message);
}

class ImgTiff : public ::testing::Test {
protected:
    void SetUp() override {
        gErrors.clear();
        gWarnings.clear();
        gThrow = false;
        ExternErrorSet(OnError);
        ExternWarningSet(OnWarning);
    }
    void TearDown() override {
        ExternErrorSet(nullptr);
        ExternWarningSet(nullptr);
    }
    std::string Path(const std::string& name) { return kntest::ScratchFolder() + "/" + name; }
};

TEST_F(ImgTiff, WritesAndReadsScanLines) {
    const std::string file = Path("a.tif");
    TIFF* out = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(TIFFSetField(out, TIFFTAG_IMAGELENGTH, 3), 1);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 5);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 2);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    std::vector<unsigned char> row(15);
    for (uint32_t y = 0; y < 3; ++y) {
        for (int i = 0; i < 15; ++i)
            row[i] = static_cast<unsigned char>(y * 40 + i);
        ASSERT_EQ(TIFFWriteScanline(out, row.data(), y), 1);
    }
    TIFFClose(out);

    TIFF* in = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(in, nullptr);
    uint32_t width = 0, height = 0;
    uint16_t compression = 0;
    EXPECT_EQ(TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width), 1);
    TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(in, TIFFTAG_COMPRESSION, &compression);
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 3u);
    EXPECT_EQ(compression, COMPRESSION_LZW);
    EXPECT_EQ(TIFFScanlineSize(in), 15);
    ASSERT_EQ(TIFFReadScanline(in, row.data(), 2), 1);
    EXPECT_EQ(row[0], 80);
    EXPECT_EQ(row[14], 94);
    TIFFClose(in);
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(ImgTiff, LibraryErrorsReachTheHookAfterTheCall) {
    const std::string file = Path("bad.tif");
    std::ofstream(file) << "II*\0 this is no directory";
    EXPECT_EQ(TIFFOpen(file.c_str(), "r"), nullptr);
    ASSERT_FALSE(gErrors.empty());
    EXPECT_EQ(TIFFOpen(Path("missing.tif").c_str(), "r"), nullptr);
    EXPECT_NE(gErrors.back().find("missing.tif"), std::string::npos);

    // A hook that throws ends the call with its exception.
    gThrow = true;
    EXPECT_THROW(TIFFOpen(file.c_str(), "r"), std::runtime_error);
}

TEST_F(ImgTiff, AReadPastTheLastRowFails) {
    const std::string file = Path("b.tif");
    TIFF* out = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    unsigned char row[4] = {1, 2, 3, 4};
    TIFFWriteScanline(out, row, 0);
    TIFFWriteScanline(out, row, 1);
    TIFFClose(out);
    TIFF* in = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(in, nullptr);
    gErrors.clear();
    EXPECT_EQ(TIFFReadScanline(in, row, 7), -1);
    EXPECT_EQ(gErrors.size(), 1u);
    gThrow = true;
    EXPECT_THROW(TIFFReadScanline(in, row, 9), std::runtime_error);
    TIFFClose(in);
}

} // namespace
