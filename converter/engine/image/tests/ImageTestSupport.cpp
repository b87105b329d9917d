/*
 * Gives the image tests a clean global state around each test, plus helpers that build images,
 * read their pixels and measure the error of a palette image. Pixels are addressed as rows packed
 * without padding.
 */
#include "converter/engine/image/tests/ImageTestSupport.h"

#include <cmath>
#include <cstring>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

using namespace framemill;

namespace imagetest {

namespace {
void Reset() {
    TraceReset();
    TraceSetFile("");
    BasicFinalize();
    ErrorsFinalize();
    ErrClear();
    WarnClear();
}
} // namespace

void ImageTest::SetUp() {
    Reset();
}

void ImageTest::TearDown() {
    // Read before Reset, so it is the count the test left. EXPECT lets Reset run even after a
    // failure, where ASSERT would return first.
    EXPECT_EQ(MemCount(), 0) << "tracked blocks left by the test";
    Reset();
}

void MakeImage(Qimg& image, LONG width, LONG height, LONG bits, const std::vector<BYTE>& bytes) {
    ImgAlloc(image, width, height, bits);
    // Guards the copy below. A failed ASSERT leaves only this function, so the calling test goes
    // on with uncopied pixels.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(image.Size));
    std::memcpy(image.Pixels, bytes.data(), bytes.size());
}

std::vector<BYTE> Bytes(const Qimg& image) {
    size_t n = static_cast<size_t>(image.Width) * image.Height * image.BytesPerPixel;
    return std::vector<BYTE>(image.Pixels, image.Pixels + n);
}

std::vector<BYTE> Pixel(const Qimg& image, LONG x, LONG y) {
    // Needs at least three bytes a pixel; x and y are not checked.
    const BYTE* p = image.Pixels + (static_cast<size_t>(y) * image.Width + x) * image.BytesPerPixel;
    return {p[0], p[1], p[2]};
}

void MakePhoto(Qimg& image, LONG width, LONG height, uint32_t seed) {
    ImgAlloc(image, width, height, 24);
    Noise noise(seed);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            BYTE* p = image.Pixels + (static_cast<size_t>(y) * width + x) * 3;
            double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            double channel[3] = {255 * fx, 255 * fy, 128 + 127 * std::sin(6.0 * (fx + fy))};
            for (int c = 0; c < 3; ++c) {
                // Noise can push a channel past either end, and without the clamp -5 would wrap to
                // 251.
                int v = static_cast<int>(channel[c]) + noise.Range(-12, 12);
                p[c] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
}

double Psnr(const Qimg& original, const Qimg& indexed) {
    double squares = 0;
    LONG n = original.Width * original.Height;
    for (LONG i = 0; i < n; ++i) {
        const BYTE* p = original.Pixels + 3 * static_cast<size_t>(i);
        const BYTE* e = indexed.Palette + 3 * indexed.Pixels[i];
        for (int c = 0; c < 3; ++c) {
            double d = static_cast<double>(p[c]) - e[c];
            squares += d * d;
        }
    }
    double mse = squares / (3.0 * n);
    // Identical images would divide by zero, so they score 99. An error of 1 in every channel
    // gives about 48.1.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace imagetest
