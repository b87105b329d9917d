/*
 * Fixture and helpers with which the effect tests make images, run effects and read the results
 * back. A test gives MakeImage a list of colours, runs an effect directly or through RunEffect
 * with a record from MakeParams, then compares Colors or RawBytes of the result. MakeImage and
 * Colors are inverses for colours that Representable accepts, so an expected list can be compared
 * exactly. Pixels are taken as one run without row padding, in blue, green, red order. The fixture
 * resets the effects' global state around each test.
 */
#include "converter/engine/effects/tests/EffectsTestSupport.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/ImpressRandom.h"

using namespace framemill;

namespace effectstest {

namespace {
DWORD FixedSeed() {
    return kTestSeed;
}
} // namespace

void EffectsTest::SetUp() {
    EngineBaseTest::SetUp();
    ImpSetSeedSource(FixedSeed);
    ImpRandSetState(0);
    FnSetDialogs(QFnDialogs{});
    ImgAverageReset();
}

// Undoes SetUp in reverse, with the base fixture last, so that its teardown finds the average
// accumulator already reset.
void EffectsTest::TearDown() {
    ImgAverageReset();
    FnSetDialogs(QFnDialogs{});
    ImpSetSeedSource(nullptr);
    EngineBaseTest::TearDown();
}

TestImage::~TestImage() {
    ImgFree(img);
}

// Green 252 passes at 16 bits (a multiple of 4) but not at 15, where it must be a multiple of 8.
bool Representable(LONG bits, const Bgr& c) {
    if (bits == 15)
        return c[0] % 8 == 0 && c[1] % 8 == 0 && c[2] % 8 == 0;
    if (bits == 16)
        return c[0] % 8 == 0 && c[1] % 4 == 0 && c[2] % 8 == 0;
    return true;
}

// A failed ASSERT returns from this function only, so the caller goes on with an image that is
// missing or partly filled.
void MakeImage(Qimg& image, LONG width, LONG height, LONG bits, const std::vector<Bgr>& colors) {
    ASSERT_EQ(colors.size(), static_cast<size_t>(width) * height);
    ImgAlloc(image, width, height, bits);
    ASSERT_NE(image.Pixels, nullptr);
    std::memset(image.Palette, 0, sizeof image.Palette);
    std::vector<Bgr> palette;
    for (size_t i = 0; i < colors.size(); ++i) {
        const Bgr& c = colors[i];
        BYTE* p = image.Pixels + i * image.BytesPerPixel;
        switch (bits) {
        case 8: {
            auto found = std::find(palette.begin(), palette.end(), c);
            if (found == palette.end()) {
                // Checked before the insertion, so the highest index is 255 and fits the pixel
                // byte.
                ASSERT_LT(palette.size(), 256u) << "too many colours for 8 bits";
                palette.push_back(c);
                // The insertion may have moved the vector's storage, so the iterator is taken
                // anew.
                found = palette.end() - 1;
            }
            size_t index = static_cast<size_t>(found - palette.begin());
            p[0] = static_cast<BYTE>(index);
            std::memcpy(image.Palette + 3 * index, c.data(), 3);
            break;
        }
        case 15:
        case 16: {
            ASSERT_TRUE(Representable(bits, c)) << "colour not exact at " << bits << " bits";
            // Blue 8, green 16, red 24 gives 0x0C41 at 15 bits and 0x1881 at 16, stored low byte
            // first.
            unsigned v = bits == 15 ? ((c[2] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[0] >> 3)
                                    : ((c[2] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[0] >> 3);
            p[0] = static_cast<BYTE>(v & 0xFF);
            p[1] = static_cast<BYTE>(v >> 8);
            break;
        }
        case 24:
            std::memcpy(p, c.data(), 3);
            break;
        case 32:
            std::memcpy(p, c.data(), 3);
            p[3] = 0xA5;
            break;
        default:
            FAIL() << "depth " << bits;
        }
    }
}

std::vector<Bgr> Colors(const Qimg& image) {
    std::vector<Bgr> colors;
    size_t count = static_cast<size_t>(image.Width) * image.Height;
    for (size_t i = 0; i < count; ++i) {
        const BYTE* p = image.Pixels + i * image.BytesPerPixel;
        switch (image.BitsPerPixel) {
        case 8:
            colors.push_back(
                Bgr{image.Palette[3 * p[0]], image.Palette[3 * p[0] + 1], image.Palette[3 * p[0] + 2]});
            break;
        case 15: {
            unsigned v = p[0] | (p[1] << 8);
            // Five bits of 31 come back as 248, not 255, matching the multiples of 8 that
            // MakeImage accepts.
            colors.push_back(Bgr{static_cast<BYTE>((v & 31) << 3), static_cast<BYTE>(((v >> 5) & 31) << 3),
                                 static_cast<BYTE>(((v >> 10) & 31) << 3)});
            break;
        }
        case 16: {
            unsigned v = p[0] | (p[1] << 8);
            colors.push_back(Bgr{static_cast<BYTE>((v & 31) << 3), static_cast<BYTE>(((v >> 5) & 63) << 2),
                                 static_cast<BYTE>(((v >> 11) & 31) << 3)});
            break;
        }
        default:
            colors.push_back(Bgr{p[0], p[1], p[2]});
            break;
        }
    }
    return colors;
}

// At 32 bits the fourth byte is included, unlike in Colors.
std::vector<BYTE> RawBytes(const Qimg& image) {
    size_t size = static_cast<size_t>(image.Width) * image.Height * image.BytesPerPixel;
    return image.Pixels ? std::vector<BYTE>(image.Pixels, image.Pixels + size) : std::vector<BYTE>();
}

std::string ColorsText(const std::vector<Bgr>& colors) {
    std::ostringstream out;
    for (const Bgr& c : colors)
        out << "(" << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << ") ";
    return out.str();
}

QFnParams MakeParams(LONG number, double v1, double v2, double v3) {
    QFnParams params;
    std::memset(&params, 0, sizeof params);
    QimgOpInfo info;
    ImgInfo(info, number);
    // Four bytes plus eight for each parameter the operation declares: two parameters give 20.
    params.DataSize = 4 + 8 * info.ParamCount;
    params.InPlace = info.InPlace ? -1 : 0;
    params.Value1 = v1;
    params.Value2 = v2;
    params.Value3 = v3;
    return params;
}

bool RunEffect(LONG number, Qimg& source, Qimg& destination, const QFnParams& params, Qimg*& result) {
    // Must come before the run, whose outcome is then read from the error record.
    MonCatchNext();
    FnRun(number, source, destination, params, result);
    return ErrNone();
}

} // namespace effectstest
