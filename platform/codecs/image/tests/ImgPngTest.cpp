#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codecs/image/ImgPng.h"

using namespace libimg;

namespace {

struct Stream {
    std::string bytes;
    size_t pos = 0;
    bool throwOnRead = false;
};
Stream gStream;
std::vector<std::string> gErrors, gWarnings;

struct HookError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct ReadFailure {};

void OnError(png_structp, const char* message) {
    gErrors.push_back(message);
    throw HookError(message);
}
void OnWarning(png_structp, const char* message) {
    gWarnings.push_back(message);
}
void Write(png_structp, png_bytep data, size_t n) {
    gStream.bytes.append(reinterpret_cast<const char*>(data), n);
}
void Flush(png_structp) {}
void Read(png_structp, png_bytep data, size_t n) {
    if (gStream.throwOnRead)
        throw ReadFailure{};
    if (gStream.pos + n > gStream.bytes.size())
        throw std::out_of_range("short read");
    gStream.bytes.copy(reinterpret_cast<char*>(data), n, gStream.pos);
    gStream.pos += n;
}

// A 3 x 2 RGB image written through the callbacks.
void WriteSample() {
    gStream = Stream{};
    png_structp png = png_create_write_struct(png_get_libpng_ver(nullptr), nullptr, OnError, OnWarning);
    ASSERT_NE(png, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, nullptr, Write, Flush);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, 3, 2, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    unsigned char rows[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
    png_bytep table[2] = {rows[0], rows[1]};
    png_write_image(png, table);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    EXPECT_EQ(png, nullptr);
}

class ImgPng : public ::testing::Test {
protected:
    void SetUp() override {
        gErrors.clear();
        gWarnings.clear();
    }
};

TEST_F(ImgPng, RoundTripThroughTheCallbacks) {
    WriteSample();
    ASSERT_EQ(png_sig_cmp(reinterpret_cast<const unsigned char*>(gStream.bytes.data()), 0, 4), 0);
    png_structp png = png_create_read_struct(png_get_libpng_ver(nullptr), nullptr, OnError, OnWarning);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, nullptr, Read);
    png_read_info(png, info);
    png_set_bgr(png);
    png_read_update_info(png, info);
    uint32_t w = 0, h = 0;
    int depth = 0, type = -1;
    png_get_IHDR(png, info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(depth, 8);
    EXPECT_EQ(type, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png_get_channels(png, info), 3);
    EXPECT_EQ(png_get_rowbytes(png, info), 9u);
    unsigned char rows[2][9] = {};
    png_bytep table[2] = {rows[0], rows[1]};
    png_read_image(png, table);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    EXPECT_EQ(rows[0][0], 3); // blue first
    EXPECT_EQ(rows[0][2], 1);
    EXPECT_EQ(rows[1][8], 16);
    EXPECT_TRUE(gErrors.empty());
}

TEST_F(ImgPng, TheOldVersionTextIsRefusedAndTheInstalledOneTaken) {
    EXPECT_EQ(png_create_read_struct("1.0.8", nullptr, OnError, OnWarning), nullptr);
    png_structp png = png_create_read_struct(png_get_libpng_ver(nullptr), nullptr, OnError, OnWarning);
    ASSERT_NE(png, nullptr);
    png_destroy_read_struct(&png, nullptr, nullptr);
}

TEST_F(ImgPng, DamagedDataReachesTheErrorHookAndTheStructureStaysSafe) {
    WriteSample();
    gStream.bytes[gStream.bytes.size() - 30] ^= 0x55; // inside the image data
    png_structp png = png_create_read_struct(png_get_libpng_ver(nullptr), nullptr, OnError, OnWarning);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, nullptr, Read);
    png_read_info(png, info);
    unsigned char rows[2][9] = {};
    png_bytep table[2] = {rows[0], rows[1]};
    EXPECT_THROW(png_read_image(png, table), HookError);
    ASSERT_EQ(gErrors.size(), 1u);
    // Later calls on the failed structure do nothing.
    png_read_end(png, info);
    EXPECT_EQ(gErrors.size(), 1u);
    png_destroy_read_struct(&png, &info, nullptr);
}

TEST_F(ImgPng, ACallbackExceptionPassesLibpngAndComesBackWhole) {
    WriteSample();
    png_structp png = png_create_read_struct(png_get_libpng_ver(nullptr), nullptr, OnError, OnWarning);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, nullptr, Read);
    gStream.throwOnRead = true;
    EXPECT_THROW(png_read_info(png, info), ReadFailure);
    EXPECT_TRUE(gErrors.empty()); // the callback's own exception, not the hook's
    png_destroy_read_struct(&png, &info, nullptr);

    // A stream that ends early: the callback's exception again.
    gStream.throwOnRead = false;
    gStream.bytes.resize(20);
    gStream.pos = 0;
    png = png_create_read_struct(png_get_libpng_ver(nullptr), nullptr, OnError, OnWarning);
    info = png_create_info_struct(png);
    png_set_read_fn(png, nullptr, Read);
    EXPECT_THROW(png_read_info(png, info), std::out_of_range);
    png_destroy_read_struct(&png, &info, nullptr);
}

TEST_F(ImgPng, GreyscalePaletteSteps) {
    png_color palette[256];
    png_build_grayscale_palette(2, palette);
    EXPECT_EQ(palette[1].red, 85);
    EXPECT_EQ(palette[3].blue, 255);
}

} // namespace
