// The picture chain.

#include <cstring>

#include "converter/app/model/Chain.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/image/ImgGeometry.h"

using namespace framemill;
using apptest::AppTest;

namespace {

// Runs the picture chain on a gradient source with the output settings each test chooses. Source
// fills source_, SetSizes and the OutSet fields describe the output, and RunChain returns the
// picture the chain names as its result.
class ChainTest : public AppTest {
protected:
    void SetUp() override {
        // The base goes first because it resets OutSet, which would wipe the values set below.
        AppTest::SetUp();
        QOutSet& o = OutSet();
        o.scaleMethod = 0;
        o.colorDepth = 24;
        o.grayscale = 0;
        o.borderColor = 0x0000FF; // red
    }
    void TearDown() override {
        // The pictures go before the base's TearDown, which expects no tracked blocks to be left.
        ImgFree(source_);
        ImgFree(work_);
        AppTest::TearDown();
    }
    // Runs the chain on the source for frame index n.
    Qimg& RunChain(LONG n) {
        // _FunChain takes no arguments, so it works on what _FunBegin has set up and has to stay
        // between _FunBegin and _FunEnd. Use the returned picture before the next Source or
        // RunChain, since both reuse the same two members.
        QConFuncRec func;
        func.Position = n;
        func.SrcImg = &source_;
        func.WorkImg = &work_;
        _FunBegin(func);
        if (n == kUnsetMark)
            Work().frameIndex = kUnsetMark;
        _FunChain();
        _FunEnd(func);
        return *func.ResultImg;
    }
    void Source(LONG width, LONG height) {
        ImgAlloc(source_, width, height, 24);
        apptest::Gradient(source_, 0);
    }
    static void SetSizes(LONG scaleWidth, LONG scaleHeight, LONG finalWidth, LONG finalHeight) {
        QOutSet& o = OutSet();
        o.scaleWidth = scaleWidth;
        o.scaleHeight = scaleHeight;
        o.finalWidth = finalWidth;
        o.finalHeight = finalHeight;
    }
    static const BYTE* Pixel(const Qimg& image, LONG x, LONG y) {
        // The step follows the image's own depth, so this also works on 16-bit results; rows are
        // taken as packed without padding.
        return image.Pixels + (static_cast<size_t>(y) * image.Width + x) * image.BytesPerPixel;
    }
    Qimg source_;
    Qimg work_;
};

TEST_F(ChainTest, NothingToDoHandsBackTheSourceUntouched) {
    Source(64, 48);
    SetSizes(64, 48, 64, 48);
    const std::vector<BYTE> before(source_.Pixels, source_.Pixels + source_.Size);
    Qimg& result = RunChain(0);
    // The address is compared as well as the pixels: an equal copy in work_ would not pass.
    EXPECT_EQ(&result, &source_);
    EXPECT_EQ(std::vector<BYTE>(result.Pixels, result.Pixels + result.Size), before);
    EXPECT_EQ(work_.Pixels, nullptr) << "the spare picture was not touched";
}

TEST_F(ChainTest, CenterCutsLargePicturesAndBordersSmallOnes) {
    QOutSet& o = OutSet();
    o.smallMode = o.largeMode = kFitCenter;
    SetSizes(320, 240, 320, 240);

    Source(640, 480);
    Qimg& cut = RunChain(0);
    ASSERT_EQ(cut.Width, 320);
    ASSERT_EQ(cut.Height, 240);
    // The cut is centred: (640 - 320) / 2 = 160 and (480 - 240) / 2 = 120, so the last pixel comes
    // from 160 + 319 = 479 and 120 + 239 = 359.
    EXPECT_EQ(std::memcmp(Pixel(cut, 0, 0), Pixel(source_, 160, 120), 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(cut, 319, 239), Pixel(source_, 479, 359), 3), 0);

    Source(200, 100);
    Qimg& placed = RunChain(0);
    ASSERT_EQ(placed.Width, 320);
    ASSERT_EQ(placed.Height, 240);
    EXPECT_EQ(placed.BitsPerPixel, 24);
    // The small picture starts at (320 - 200) / 2 = 60 and (240 - 100) / 2 = 70 and ends at 259,
    // 169; the pixels just outside it must be border.
    EXPECT_EQ(std::memcmp(Pixel(placed, 60, 70), Pixel(source_, 0, 0), 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(placed, 259, 169), Pixel(source_, 199, 99), 3), 0);
    const BYTE red[3] = {0, 0, 255};
    EXPECT_EQ(std::memcmp(Pixel(placed, 59, 70), red, 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(placed, 60, 69), red, 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(placed, 260, 170), red, 3), 0);
}

TEST_F(ChainTest, BorderFitsAndCropCovers) {
    QOutSet& o = OutSet();
    SetSizes(320, 240, 320, 240);
    o.smallMode = kFitBorder;
    Source(200, 100);
    Qimg& bordered = RunChain(0);
    ASSERT_EQ(bordered.Width, 320);
    ASSERT_EQ(bordered.Height, 240);
    const BYTE red[3] = {0, 0, 255};
    // The fit scales by min(320 / 200, 240 / 100) = 1.6 to 320 x 160, leaving 40 rows above and
    // below: the picture fills rows 40 to 199. Frame 0 of the gradient has no red at all, so a red
    // pixel can only be border.
    EXPECT_EQ(std::memcmp(Pixel(bordered, 100, 39), red, 3), 0) << "a border above the fitted 320 x 160";
    EXPECT_NE(std::memcmp(Pixel(bordered, 100, 40), red, 3), 0);
    EXPECT_EQ(std::memcmp(Pixel(bordered, 100, 200), red, 3), 0);

    // Covering takes the larger factor, 2.4, which gives 480 x 240: the height fits and the extra
    // width is cut.
    o.smallMode = kFitCrop;
    Source(200, 100);
    Qimg& covered = RunChain(0);
    EXPECT_EQ(covered.Width, 320);
    EXPECT_EQ(covered.Height, 240);
    EXPECT_NE(std::memcmp(Pixel(covered, 0, 0), red, 3), 0) << "no border: the picture covers the box";
}

TEST_F(ChainTest, CropRotateFinalSizeGreyAndDepth) {
    QOutSet& o = OutSet();
    Source(64, 48);
    SetSizes(64, 48, 24, 30);
    // The margins would take 64 x 48 to 40 x 30, so a 24 x 30 result shows that the final size was
    // applied too.
    o.cropLeft = 10;
    o.cropRight = 14;
    o.cropTop = 8;
    o.cropBottom = 10;
    o.rotation = 1;
    o.grayscale = -1;
    o.colorDepth = 16;
    Qimg& result = RunChain(0);
    EXPECT_EQ(result.Width, 24);
    EXPECT_EQ(result.Height, 30);
    EXPECT_EQ(result.BitsPerPixel, 16);
    // Grey: red, green and blue agree in every 5-6-5 pixel (green at twice
    // the resolution).
    const WORD pixel = *reinterpret_cast<const WORD*>(Pixel(result, 5, 7));
    EXPECT_EQ(pixel >> 11, (pixel & 0x1F));
    // The crop, rotation and grey settings stay in force; only the depth and the dithering change.
    o.colorDepth = 8;
    o.dithering = 0;
    Source(64, 48);
    EXPECT_EQ(RunChain(0).BitsPerPixel, 8) << "grey at 8 bits through the grey conversion";
}

TEST_F(ChainTest, AnEffectRunsOnlyInsideItsRange) {
    SetSizes(16, 12, 16, 12);
    QOpticItem* negative = OpticNewItem(kFnNegative);
    FnDialog(kFnNegative, negative->params);
    negative->rangeStart = 10;
    negative->rangeEnd = 20;
    OpticList().push_back(negative);
    // Both ends of the range are inclusive: 10 and 20 are inside, 9 and 21 outside. The unset
    // frame index counts as inside whatever the range.
    for (LONG n : {9, 10, 15, 20, 21, kUnsetMark}) {
        Source(16, 12);
        // Copied before the run, because the result can be source_ itself. At x = 3 in frame 0 it
        // is 3, so the negative gives 252.
        const BYTE original = Pixel(source_, 3, 4)[0];
        const Qimg& result = RunChain(n);
        const bool inRange = n == kUnsetMark || (n >= 10 && n <= 20);
        EXPECT_EQ(Pixel(result, 3, 4)[0], inRange ? 255 - original : original) << n;
    }
}

} // namespace
