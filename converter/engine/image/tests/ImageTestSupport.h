#pragma once
// Helpers of the image tests: a fixture that starts and ends every test with
// no error and no tracked block, small image builders and a deterministic
// noise source.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/image/IMGBasic.h"

namespace imagetest {

class ImageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A small linear congruential sequence, the same on every machine.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    uint32_t state_;
};

// A tracked image of the given depth with every byte from the list, or with
// the pixel bytes set one by one.
void MakeImage(framemill::Qimg& image, LONG width, LONG height, LONG bits, const std::vector<BYTE>& bytes);
std::vector<BYTE> Bytes(const framemill::Qimg& image);
// Pixel (x, y) of a 24- or 32-bit image as blue, green, red.
std::vector<BYTE> Pixel(const framemill::Qimg& image, LONG x, LONG y);
// A photographic test picture: smooth gradients in every channel plus noise.
void MakePhoto(framemill::Qimg& image, LONG width, LONG height, uint32_t seed);
// Peak signal-to-noise ratio in dB between a 24-bit image and an 8-bit image
// shown through its palette.
double Psnr(const framemill::Qimg& original, const framemill::Qimg& indexed);

} // namespace imagetest
