// Rendering transitions: the progress curve, tiles, direction, frame
// checks, kept modules, masks and the hardware data.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "effects/transitions/tests/TxTestSupport.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32base/Resample.h"
#include "tests/TestSupport.h"

using namespace vxtest;
namespace fs = std::filesystem;

namespace {

// Checks what rendering a transition does to pixels, module lifetimes and error codes, using small
// test modules that write a log line per call. The fixture puts three modules in the folder and
// starts the catalog; a test then binds a GETEFF with vxClipAdd, opens a slot with vxApplyBegin,
// renders through vxApply and closes with vxApplyEnd and vxClipDelete. Curve stands outside that
// path: it builds the variable-length curve block for the progress table. Mask and hardware tests
// compare the data handed out with values worked out in the test.
struct Curve {
    std::vector<uint8_t> block;
    Curve(DWORD steps, std::vector<VXCURVEKEY> keys) {
        // VXCURVE ends in an array of keys, so the block runs from the keys' offset for as many as
        // given. With no keys there is still room for one, while count stays 0.
        block.resize(offsetof(VXCURVE, keys) + sizeof(VXCURVEKEY) * (keys.empty() ? 1 : keys.size()));
        auto* c = get();
        c->steps = steps;
        c->count = DWORD(keys.size());
        std::copy(keys.begin(), keys.end(), c->keys);
    }
    VXCURVE* get() { return reinterpret_cast<VXCURVE*>(block.data()); }
};

TEST(TxCurve, ProgressOfFrames) {
    struct Case {
        const char* what;
        DWORD steps;
        std::vector<VXCURVEKEY> keys;
        int frame, frames;
        float expected;
    };
    // Steps is the length the keys were laid out on, and frame 3 of 11 gives 3 / 10 = 0.3. With 0
    // or 1 step, or one frame, there is no span to divide by and the first key's value is
    // expected. Past the last key the value is not held: 0.5 at position 7 has become 1.0 at frame
    // 14.
    const Case cases[] = {
        {"default, first of 2", 15, {{0, 0.0f}, {14, 1.0f}}, 0, 2, 0.0f},
        {"default, last of 2", 15, {{0, 0.0f}, {14, 1.0f}}, 1, 2, 1.0f},
        {"default, f / (N - 1)", 15, {{0, 0.0f}, {14, 1.0f}}, 3, 11, 0.3f},
        {"one step", 1, {{0, 0.25f}, {3, 1.0f}}, 5, 10, 0.25f},
        {"no step", 0, {{0, 0.25f}, {3, 1.0f}}, 5, 10, 0.25f},
        {"no key", 15, {}, 3, 10, 0.0f},
        {"one key", 15, {{7, 0.6f}}, 3, 10, 0.6f},
        {"last key at 0", 15, {{0, 0.4f}, {0, 0.9f}}, 3, 10, 0.4f},
        {"keys on one frame", 15, {{0, 0.0f}, {1, 0.3f}, {2, 0.8f}}, 0, 2, 0.0f},
        {"keys on one frame, later", 15, {{0, 0.0f}, {1, 0.3f}, {2, 0.8f}}, 1, 2, 0.8f},
        {"one frame", 15, {{0, 0.2f}, {14, 1.0f}}, 0, 1, 0.2f},
        {"beyond the keys", 15, {{0, 0.0f}, {7, 0.5f}}, 14, 15, 1.0f},
        {"middle key", 5, {{0, 0.0f}, {2, 1.0f}, {4, 0.0f}}, 3, 5, 0.5f},
    };
    for (const Case& c : cases) {
        Curve curve(c.steps, c.keys);
        float p = CzTxEffect::vxCurveProgress(curve.get(), c.frame, c.frames);
        // Catches a division by a zero span, which the single-frame and single-step cases would
        // bring about.
        EXPECT_TRUE(std::isfinite(p)) << c.what;
        EXPECT_NEAR(p, c.expected, 1e-5) << c.what;
    }
    EXPECT_EQ(CzTxEffect::vxCurveProgress(nullptr, 1, 2), 0.0f);
}

class TxApplyTest : public TxTest {
protected:
    void SetUp() override {
        TxTest::SetUp();
        // The modules must be in the folder before vxInit, which is what scans it and gives out
        // the numbers.
        AddModule("vxt_xfade", "XFADE.VFX");
        AddModule("vxt_mask", "MASKWIPE.VFX");
        AddModule("vxt_keep", "KEEP.VFX");
        ASSERT_EQ(fx.vxInit(nullptr), 1);
        // Dissolves: Cross Fade 0, Kept Fade 1; Masks: Mask Wipe 2
    }
    // Binds an effect by its catalog number; the caller owes a vxClipDelete. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    GETEFF Bind(int number) {
        GETEFF e{};
        e.number = number;
        EXPECT_EQ(fx.vxClipAdd(&e), 1);
        return e;
    }
};

TEST_F(TxApplyTest, TilesCoverTheFrameWithoutGapOrOverlap) {
    GETEFF e = Bind(0);
    e.columns = 4; // 30 pixels: 3 columns of 10
    e.rows = 2;
    Frame out(30, 20, 0), a(30, 20, 0), b(30, 20, 200);
    DWORD slot = fx.vxApplyBegin(&e);
    ASSERT_NE(slot, 0u);
    // The high word of a slot value is 300 here; the test reads nothing from the low word.
    EXPECT_EQ(slot >> 16, 300u);
    // Empties the log, so that the lines counted below come from vxApply alone.
    TakeLog();
    DWORD state = 0;
    // frame 1 of 3 with the default curve: progress 0.5
    ASSERT_EQ(fx.vxApply(slot, out.header(), out.bits(), a.header(), a.bits(), b.header(), b.bits(), 3, 1, 0,
                         0, &state),
              1);
    std::vector<std::string> log = TakeLog();
    // Three columns by two rows give one call per tile.
    ASSERT_EQ(log.size(), 6u);
    std::vector<int> covered(30 * 20, 0);
    for (const std::string& line : log) {
        // After the effect's name and a blank, the line goes on with the tile's left, top, width
        // and height.
        std::istringstream in(line.substr(std::strlen("Cross Fade ")));
        int left, top, width, height;
        in >> left >> top >> width >> height;
        EXPECT_EQ(width, 10) << line;
        EXPECT_EQ(height, 10) << line;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                ++covered[size_t(y) * 30 + size_t(x)];
    }
    // A 0 would be a gap and a 2 an overlap.
    for (int c : covered)
        ASSERT_EQ(c, 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 90; ++x)
            ASSERT_EQ(out.bits()[size_t(y) * size_t(out.stride()) + size_t(x)], 100);
    EXPECT_EQ(state, 1u); // forward: the state stays 1
    EXPECT_EQ(fx.vxApplyEnd(slot), 1);
    // An ended slot is dead: ending it again and applying with it must both return 0.
    EXPECT_EQ(fx.vxApplyEnd(slot), 0);
    EXPECT_EQ(fx.vxApply(slot, out.header(), out.bits(), a.header(), a.bits(), b.header(), b.bits(), 3, 1, 0,
                         0, &state),
              0);
    fx.vxClipDelete(&e);
}

TEST_F(TxApplyTest, ReverseDirectionStartsWithBAndAlternatesTheState) {
    GETEFF e = Bind(0);
    e.direction = 1;
    e.columns = 3;
    Frame out(30, 10, 0), a(30, 10, 10), b(30, 10, 250);
    DWORD slot = fx.vxApplyBegin(&e);
    TakeLog();
    DWORD state = 0;
    ASSERT_EQ(fx.vxApply(slot, out.header(), out.bits(), a.header(), a.bits(), b.header(), b.bits(), 2, 0, 0,
                         0, &state),
              1);
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(log.size(), 3u);
    // The blanks around each digit keep a 1 from matching inside the tile numbers, such as a left
    // edge or width of 10.
    const char* states[] = {" 1 ", " 2 ", " 1 "};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(log[i].find(states[i]), std::string::npos) << log[i];
    EXPECT_EQ(out.bits()[0], 250); // progress 0 shows the first source: B
    fx.vxApplyEnd(slot);
    fx.vxClipDelete(&e);
}

TEST_F(TxApplyTest, FramesOfAnotherSizeOrDepthAreRefused) {
    GETEFF e = Bind(0);
    DWORD slot = fx.vxApplyBegin(&e);
    Frame out(30, 10, 0), good(30, 10, 1), wide(31, 10, 1), tall(30, 11, 1), grey(30, 10, 1);
    // Only the header is changed; the pixel buffer stays as large as the 24-bit frame needs.
    grey.header()->biBitCount = 8;
    struct Case {
        Frame* a;
        Frame* b;
        int place;
    };
    // The place tells which check refused: 5 and 6 are depth and size of the first source, 7 and 8
    // those of the second. One source is good in each row, so the place cannot come from the
    // other.
    const Case cases[] = {{&grey, &good, 5}, {&wide, &good, 6}, {&good, &grey, 7}, {&good, &tall, 8}};
    for (const Case& c : cases) {
        // Clears the code of the case before, which would otherwise pass for this one's.
        c32ResetDLLErrInfo();
        EXPECT_EQ(fx.vxApply(slot, out.header(), out.bits(), c.a->header(), c.a->bits(), c.b->header(),
                             c.b->bits(), 2, 0, 0, 0, nullptr),
                  0);
        int function = 0, place = 0;
        EXPECT_EQ(ErrorCode(&function, &place), 5800);
        EXPECT_EQ(function, 7);
        EXPECT_EQ(place, c.place);
    }
    fx.vxApplyEnd(slot);
    fx.vxClipDelete(&e);
}

TEST_F(TxApplyTest, KeptModuleStaysLoadedOthersGo) {
    GETEFF fade = Bind(0), kept = Bind(1);
    // Full paths are used, so a module of the same name from another folder cannot answer.
    std::string fadePath = ModuleFolder() + "XFADE.VFX", keptPath = ModuleFolder() + "KEEP.VFX";
    DWORD s1 = fx.vxApplyBegin(&fade), s2 = fx.vxApplyBegin(&kept), s3 = fx.vxApplyBegin(&fade);
    ASSERT_TRUE(s1 && s2 && s3);
    // Two slots on one effect are separate even though they share a loaded module.
    EXPECT_NE(s1, s3);
    // GetModuleHandle adds no reference, so these checks do not keep the module alive themselves.
    EXPECT_NE(GetModuleHandle(fadePath.c_str()), nullptr);
    fx.vxApplyEnd(s1);
    EXPECT_NE(GetModuleHandle(fadePath.c_str()), nullptr); // one user left
    fx.vxApplyEnd(s3);
    fx.vxApplyEnd(s2);
    // The fade module went from two uses to one with s1 and to none with s3, so it is unloaded;
    // the kept one stays with no slot open.
    EXPECT_EQ(GetModuleHandle(fadePath.c_str()), nullptr);
    EXPECT_NE(GetModuleHandle(keptPath.c_str()), nullptr);
    fx.vxClipDelete(&fade);
    fx.vxClipDelete(&kept);
}

// The built-in mask (160 x 120) is resampled to the output's size.
TEST_F(TxApplyTest, MaskIsResampledToTheOutput) {
    GETEFF e = Bind(2);
    DWORD slot = fx.vxApplyBegin(&e);
    Frame out(40, 30, 0), a(40, 30, 0), b(40, 30, 0);
    // Both sources are black, so whatever shows in the output comes from the mask.
    ASSERT_EQ(fx.vxApply(slot, out.header(), out.bits(), a.header(), a.bits(), b.header(), b.bits(), 2, 0, 0,
                         0, nullptr),
              1);
    BITMAPINFOHEADER* mask = nullptr;
    ASSERT_EQ(fx.vxGetMask(&e, &mask), 1);
    ASSERT_EQ(mask->biWidth, 160);
    ASSERT_EQ(mask->biBitCount, 8);
    std::vector<uint8_t> expected(40 * 30);
    // The mask's pixels start after the header and its 256 entries of four bytes, 1024 in all. The
    // output width of 40 needs no row padding, so 40 * 30 bytes are enough.
    ASSERT_EQ(vcResample(4, reinterpret_cast<BYTE*>(mask + 1) + 1024, mask, expected.data(), 40, 30, 4), 1);
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            differing +=
                out.bits()[size_t(y) * size_t(out.stride()) + size_t(x) * 3] != expected[size_t(y) * 40 + x];
    EXPECT_EQ(differing, 0);
    EXPECT_NE(expected[0], expected[15 * 40 + 20]); // the mask is not flat
    fx.vxApplyEnd(slot);
    fx.vxClipDelete(&e);
}

TEST_F(TxApplyTest, MaskFromAnImageFileIsReadOnceAndKeptByPath) {
    if (!kntest::HaveTool("convert"))
        GTEST_SKIP() << "ImageMagick convert is missing";
    std::string png = kntest::RootFolder() + "/ramp.png", jpg = kntest::RootFolder() + "/ramp.jpg";
    ASSERT_EQ(kntest::RunTool({"convert", "-size", "64x48", "gradient:black-white", png}), 0);
    ASSERT_EQ(kntest::RunTool({"convert", "-size", "64x48", "gradient:white-black", "-quality", "95", jpg}),
              0);
    GETEFF e = Bind(2);
    for (const std::string& path : {png, jpg}) {
        // A shallow copy: its curve still belongs to e and its option data is about to point into
        // a string. It must not go to vxClipDelete; only e is deleted at the end.
        GETEFF m = e;
        m.maskSource = VXMASK_FILE;
        m.optionData = const_cast<char*>(path.c_str());
        // The size counts the closing zero, which vxGetMask looks for within it.
        m.optionSize = DWORD(path.size() + 1);
        BITMAPINFOHEADER* mask = nullptr;
        ASSERT_EQ(fx.vxGetMask(&m, &mask), 1) << path;
        ASSERT_EQ(mask->biWidth, 64) << path;
        EXPECT_EQ(mask->biBitCount, 8);
        EXPECT_EQ(mask->biClrUsed, 256u);
        const BYTE* bits = reinterpret_cast<BYTE*>(mask + 1) + 1024;
        // The bitmap is stored bottom-up, so row 47 of 48 is the top of the picture. Rows of 64
        // bytes need no padding.
        int top = bits[47 * 64 + 10], bottom = bits[10];
        if (path == png)
            EXPECT_LT(top + 100, bottom) << "black at the top, white at the bottom";
        else
            EXPECT_GT(top, bottom + 100);
        // Kept by path: the file is not read again.
        fs::remove(path);
        BITMAPINFOHEADER* again = nullptr;
        EXPECT_EQ(fx.vxGetMask(&m, &again), 1);
        // The same pointer means the mask came from the catalog's kept copy; the file is already
        // deleted.
        EXPECT_EQ(again, mask);
    }
    GETEFF missing = e;
    std::string nothing = kntest::RootFolder() + "/none.png";
    missing.maskSource = VXMASK_FILE;
    missing.optionData = const_cast<char*>(nothing.c_str());
    missing.optionSize = DWORD(nothing.size() + 1);
    BITMAPINFOHEADER* mask = nullptr;
    // The call fails and yet sets the mask, and it sets the built-in one rather than the 64-pixel
    // mask still kept from the JPEG.
    EXPECT_EQ(fx.vxGetMask(&missing, &mask), 0);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->biWidth, 160); // the built-in mask
    // Four letters and no zero in the stated size, so the path is refused before any file is
    // opened.
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    missing.optionData = unterminated;
    missing.optionSize = 4;
    EXPECT_EQ(fx.vxGetMask(&missing, &mask), 0);
    EXPECT_EQ(mask->biWidth, 160);
    fx.vxClipDelete(&e);
}

TEST_F(TxApplyTest, OptionQueryAndHardwareData) {
    GETEFF e = Bind(0);
    OPTIONDATA data{};
    // A value other than zero beforehand shows that the call clears the field.
    data.zero12 = 5;
    EXPECT_EQ(fx.vxOptionDB(&e, &data), 77); // the module checked the sample callback
    EXPECT_EQ(data.zero12, 0u);

    // With null pointers the first call reports only the sizes; the second fills the buffers made
    // from them.
    HWOPTION hw{};
    ASSERT_EQ(fx.vxFillInHWEffectData(&e, 0, &hw), 1);
    EXPECT_EQ(hw.optionSize, 16u);
    EXPECT_EQ(hw.keyCount, 2u);
    std::vector<VXCURVEKEY> keys(hw.keyCount);
    std::vector<uint8_t> options(hw.optionSize);
    HWPARAM param{};
    hw.keys = keys.data();
    hw.options = options.data();
    hw.param = &param;
    ASSERT_EQ(fx.vxFillInHWEffectData(&e, 0, &hw), 1);
    // Position 14 is the last key of the default curve, and the option bytes are the module's own
    // defaults.
    EXPECT_EQ(keys[1].position, 14u);
    EXPECT_EQ(options[0], 0xA5);
    EXPECT_EQ(param.forward, 1u);
    EXPECT_STREQ(param.module, "XFADE.VFX");
    fx.vxClipDelete(&e);
}

} // namespace
