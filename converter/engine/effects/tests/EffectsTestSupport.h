#pragma once
// Helpers of the effect tests: a fixture with a fixed random seed and no
// tracked block left behind, images of any depth built from blue, green,
// red colours and read back as colours, and parameter records.

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/image/IMGBasic.h"

namespace effectstest {

using Bgr = std::array<BYTE, 3>;

inline Bgr Grey(BYTE v) {
    return Bgr{v, v, v};
}
inline Bgr Color(BYTE blue, BYTE green, BYTE red) {
    return Bgr{blue, green, red};
}

constexpr DWORD kTestSeed = 20240611;

// Every test starts with the seed source fixed at kTestSeed, no dialogs
// installed and the average accumulator empty, and must leave no tracked
// block behind.
class EffectsTest : public enginetest::EngineBaseTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// An image record that frees its pixels when it goes (records must stay where
// they are: their tracked block is registered under their address).
struct TestImage {
    framemill::Qimg img;
    TestImage() = default;
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;
    ~TestImage();
};

// Whether the colour is exact at that depth (15 and 16 bits keep the top 5
// bits of red and blue and the top 5 or 6 of green).
bool Representable(LONG bits, const Bgr& color);
// Builds the image at the depth from width x height colours: 8 bits with a
// palette of the distinct colours in order of appearance, 15 and 16 bits
// packed (the colours must be representable), 32 bits with a fourth byte
// that readers must ignore.
void MakeImage(framemill::Qimg& image, LONG width, LONG height, LONG bits, const std::vector<Bgr>& colors);
// The colours of an image of any depth (8 bits through the palette; 15 and 16
// bits expanded with zero low bits).
std::vector<Bgr> Colors(const framemill::Qimg& image);
std::vector<BYTE> RawBytes(const framemill::Qimg& image);
std::string ColorsText(const std::vector<Bgr>& colors);

// A record of the effect with the values and the InPlace field of its
// operation.
framemill::QFnParams MakeParams(LONG number, double v1 = 0, double v2 = 0, double v3 = 0);

// Runs an effect through the runner with a catching block; true when no
// error was recorded.
bool RunEffect(LONG number, framemill::Qimg& source, framemill::Qimg& destination,
               const framemill::QFnParams& params, framemill::Qimg*& result);

} // namespace effectstest
