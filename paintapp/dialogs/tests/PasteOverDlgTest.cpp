// Paste over Frames: the step thresholds, the box blur against a plain
// reference, the mask product, and the dialog's direction, count,
// transition controls, pattern fallback and key pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

#include "paintapp/dialogs/FadeMask.h"
#include "paintapp/dialogs/MultiFramePasteDlg.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zfccnbtn/IconBtn.h"
#include "platform/suite/zfccomm/Masks.h"
#include "platform/user/Input.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/TabControl.h"
#include "tests/TestSupport.h"

namespace {

// Checks the fade used when an image is pasted over a run of frames, from the arithmetic up to the
// dialog. The plain tests pin the pieces: a step gives a threshold, the threshold cuts a grey
// pattern into a mask, the mask may be blurred, and it is then multiplied with the paste's own
// mask. The fixture tests drive the dialog through a callback that runs while its window is open,
// then read the dialog's members after it has closed. Two of them go on to call the fade-mask
// function on the closed dialog, so the pattern and count must outlive the window. The remembered
// pattern path is shared state and is cleared before a fixture test.
TEST(FadeMask, ThresholdsOfTheSteps) {
    const struct {
        int n;
        bool reverse;
        std::vector<int> expected;
    } cases[] = {
        {4, true, {63, 127, 191, 255}},
        {4, false, {192, 128, 64, 0}},
        {1, true, {255}},
        {1, false, {0}},
        {2, true, {127, 255}},
        {2, false, {128, 0}},
    };
    // The two directions are complements: for step 0 of 4, reverse gives 63 and forward gives 255
    // - 63 = 192. The last step lands exactly on 255 or 0, so the finished fade hides nothing.
    for (const auto& c : cases)
        for (int k = 0; k < c.n; ++k)
            EXPECT_EQ(FrbFadeThreshold(c.n, k, c.reverse), c.expected[size_t(k)])
                << "n " << c.n << " step " << k << " reverse " << c.reverse;
    // More steps than grey levels: every step but the last shows nothing yet.
    for (int k : {0, 1, 150, 298}) {
        EXPECT_EQ(FrbFadeThreshold(300, k, TRUE), 0) << k;
        EXPECT_EQ(FrbFadeThreshold(300, k, FALSE), 255) << k;
    }
    // The last step must still reach the end value, although 300 steps cannot be spread over 256
    // grey levels.
    EXPECT_EQ(FrbFadeThreshold(300, 299, TRUE), 255);
    EXPECT_EQ(FrbFadeThreshold(300, 299, FALSE), 0);
}

// The comparison includes the threshold itself in both directions. Reverse at 63 shows values up
// to and including 63, so 0 and 63 become 255. Forward at 64 shows 64 and above. That is why a
// reverse threshold of 255, or a forward one of 0, shows the whole pattern.
TEST(FadeMask, ThresholdMaskRevealsEitherEnd) {
    const BYTE pattern[5] = {0, 63, 64, 200, 255};
    BYTE out[5] = {};
    FrbThresholdMask(pattern, 5, 63, TRUE, out);
    EXPECT_EQ(std::vector<BYTE>(out, out + 5), (std::vector<BYTE>{255, 255, 0, 0, 0}));
    FrbThresholdMask(pattern, 5, 64, FALSE, out);
    EXPECT_EQ(std::vector<BYTE>(out, out + 5), (std::vector<BYTE>{0, 0, 255, 255, 255}));
}

// The plain way: every window summed afresh.
std::vector<BYTE> ReferenceBlur(const std::vector<BYTE>& in, int w, int h, int r) {
    std::vector<BYTE> out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            long sum = 0, count = 0;
            // The window is 2r wide and lopsided: it runs from r pixels before the centre to r - 1
            // after it. With r = 2 at x = 0 it covers -2 to 1, of which 0 and 1 lie in the
            // picture. A symmetric window here would disagree with the blur under test.
            for (int yy = y - r; yy <= y + r - 1; ++yy)
                for (int xx = x - r; xx <= x + r - 1; ++xx)
                    if (xx >= 0 && yy >= 0 && xx < w && yy < h) {
                        sum += in[size_t(yy) * size_t(w) + size_t(xx)];
                        ++count;
                    }
            // The mean is taken over the pixels inside the picture, so edges are not darkened, and
            // it is truncated. The corner of a 5x5 picture with r = 2 divides by 4. An r of at
            // least 1 keeps the centre in its own window, so count cannot be 0.
            out[size_t(y) * size_t(w) + size_t(x)] = BYTE(sum / count);
        }
    return out;
}

TEST(FadeMask, BoxBlurMatchesThePlainSumsAtEverySize) {
    const struct {
        int w, h;
    } sizes[] = {{5, 5}, {7, 3}, {33, 17}, {100, 60}, {1, 1}, {3, 9}};
    // A fixed seed makes a failing picture come back on the next run.
    std::mt19937 random(7);
    for (const auto& s : sizes) {
        // Exactly w x h bytes: a blur that steps rows wider than the width
        // reads past the end (the address checker catches it) and skews
        // the picture.
        std::vector<BYTE> in(size_t(s.w) * size_t(s.h));
        // About half the bytes are full white, the rest are spread over the whole range, so the
        // sums meet both hard edges and odd values that expose rounding.
        for (BYTE& b : in)
            b = BYTE(random() % 2 ? 255 : random() % 256);
        for (int level = 1; level <= 3; ++level) {
            const FrbBlurWindow win = FrbBoxBlurWindow(s.w, s.h, level);
            // A radius of 0 would leave the reference with an empty window and a division by zero,
            // so the test stops here first.
            ASSERT_GT(win.nRadius, 0);
            std::vector<BYTE> out(in.size(), 0);
            ASSERT_TRUE(FrbBoxBlur(in.data(), out.data(), s.w, s.h, level));
            EXPECT_EQ(out, ReferenceBlur(in, s.w, s.h, win.nRadius)) << s.w << "x" << s.h << " level " << level;
        }
    }
}

// The fraction is taken from the larger side, then raised to the level's minimum, then held to the
// smaller side. For 100x60 at level 1, 100 / 25 = 4 is raised to 5. For 7x3 the minimum gives way
// to the side of 3. The radius is half the size rounded down, but at least 1.
TEST(FadeMask, WindowSizesOfTheLevels) {
    const struct {
        int w, h, level, size, r;
    } cases[] = {
        {100, 60, 1, 5, 2},    // a twenty-fifth is 4, raised to 5
        {100, 60, 2, 7, 3},    // an eighteenth is 5, even 4, raised to 7
        {100, 60, 3, 10, 5},   // a tenth
        {720, 576, 1, 28, 14}, // 28.8 to 28
        {720, 576, 2, 40, 20},
        {720, 576, 3, 72, 36},
        {5, 5, 3, 5, 2},       // held to the smaller side
        {7, 3, 1, 3, 1},
        {1, 1, 1, 1, 1},       // below 2: r is 1
    };
    for (const auto& c : cases) {
        const FrbBlurWindow win = FrbBoxBlurWindow(c.w, c.h, c.level);
        EXPECT_EQ(win.nSize, c.size) << c.w << "x" << c.h << " level " << c.level;
        EXPECT_EQ(win.nRadius, c.r) << c.w << "x" << c.h << " level " << c.level;
    }
    BYTE b = 0;
    // Levels outside 1 to 3 and an empty picture are refused by the return value.
    EXPECT_FALSE(FrbBoxBlur(&b, &b, 1, 1, 0));
    EXPECT_FALSE(FrbBoxBlur(&b, &b, 1, 1, 4));
    EXPECT_FALSE(FrbBoxBlur(&b, &b, 0, 1, 1));
}

TEST(FadeMask, MultipliedMasks) {
    BYTE dst[6] = {128, 255, 0, 255, 100, 1};
    const BYTE src[6] = {255, 128, 255, 0, 100, 255};
    zlMultiply2Masks(dst, src, 6);
    // The product replaces the first mask, with 255 acting as one: 128 * 255 gives 128 back, while
    // 100 * 100 = 10000 gives (10000 + 127) / 255 = 39.
    EXPECT_EQ(std::vector<BYTE>(dst, dst + 6), (std::vector<BYTE>{128, 128, 0, 0, 39, 1}));
    // Every pair of bytes gives the rounded product, (a * b + 127) / 255.
    std::vector<BYTE> a(65536), b(65536);
    // The high byte of i goes to one mask and the low byte to the other, so 65536 values of i
    // cover the full table of byte pairs.
    for (int i = 0; i < 65536; ++i) {
        a[size_t(i)] = BYTE(i >> 8);
        b[size_t(i)] = BYTE(i & 255);
    }
    zlMultiply2Masks(a.data(), b.data(), a.size());
    int wrong = 0;
    // The inputs are rebuilt from i because the first mask has been overwritten. Mismatches are
    // counted so that a broken formula gives one failure and not thousands.
    for (int i = 0; i < 65536; ++i)
        wrong += a[size_t(i)] != ((i >> 8) * (i & 255) + 127) / 255;
    EXPECT_EQ(wrong, 0);
}

// An 8-bit grey BMP of one value (or a 1-bit one for a large size).
void WriteBmp(const std::string& path, int w, int h, int bits, BYTE value) {
    // BMP rows are padded to a multiple of 4 bytes: 16 pixels of 8 bits take 16 bytes, and 4000
    // pixels of 1 bit take 500.
    const int stride = ((w * bits + 31) / 32) * 4;
    const int colours = 1 << bits;
    // Pixels start after the 14-byte file header, the 40-byte info header and a palette of 4 bytes
    // a colour: 1078 for 8 bits, 62 for 1 bit.
    const uint32_t offset = 14 + 40 + 4 * uint32_t(colours);
    std::vector<uint8_t> f;
    // Fields are written low byte first, as the format demands, whatever the byte order of the
    // machine.
    auto u16 = [&](uint32_t v) { f.push_back(uint8_t(v)); f.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    f.push_back('B');
    f.push_back('M');
    u32(offset + uint32_t(stride) * uint32_t(h));
    u32(0);
    u32(offset);
    u32(40);
    u32(uint32_t(w));
    u32(uint32_t(h));
    u16(1);
    u16(uint16_t(bits));
    u32(0);
    u32(uint32_t(stride) * uint32_t(h));
    u32(2835);
    u32(2835);
    u32(uint32_t(colours));
    u32(0);
    for (int i = 0; i < colours; ++i) {
        // The 8-bit palette maps an index to the same grey, so a pixel byte reads back as its own
        // level. With 1 bit the two entries are black and white.
        const uint8_t g = uint8_t(bits == 8 ? i : i * 255);
        f.insert(f.end(), {g, g, g, 0});
    }
    // For 1-bit files the value argument is ignored and the pixels are index 0. Row order does not
    // matter, since the rows are alike.
    f.resize(f.size() + size_t(stride) * size_t(h), bits == 8 ? value : 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

class PasteOverTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(InitIButtonDLL());
        // The path is handed out by reference and outlives a dialog, so a file chosen in one test
        // would otherwise open in the next.
        FrbPastePatternPath().clear();
    }
    // Sets up a document of 40 frames, 0 to 39. It must be called before Run, because the dialog
    // derives its direction and count from these members as it opens.
    void Frames(CMultiFramePasteDlg& d, int current, double rate = 30.0) {
        d.m_nCurrent = current;
        d.m_nDocFirst = 0;
        d.m_nDocLast = 39;
        d.m_dRate = rate;
    }
    static bool Enabled(HWND dlg, int id) { return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE; }
    static long Count(CMultiFramePasteDlg& d) { return d.m_tcCount.fnGetIndex(); }
};

// The starting count is one second of frames, with the rate rounded up to a whole number, held to
// the frames left in the chosen direction. At 29.97 a second is 30 frames, but 39 - 10 leaves 29.
TEST_F(PasteOverTest, DirectionAndCountFollowTheCurrentFrame) {
    const struct {
        int current;
        double rate;
        int forward;
        bool backwardEnabled, forwardEnabled;
        long count;
    } cases[] = {
        {0, 30.0, 1, false, true, 30},   // the first frame: forward only
        {39, 30.0, 0, true, false, 30},  // the last: backward only
        {10, 29.97, 1, true, true, 29},  // 30 frames to a second, 29 after frame 10
        {37, 25.0, 1, true, true, 2},    // capped by the frames left
        {20, 23.976, 1, true, true, 19}, // 24 a second, 19 left
    };
    for (const auto& c : cases) {
        CMultiFramePasteDlg dialog;
        Frames(dialog, c.current, c.rate);
        Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(dialog.m_bForward, c.forward) << c.current;
            EXPECT_EQ(::IsDlgButtonChecked(dlg, c.forward ? 1804 : 1803), BST_CHECKED);
            EXPECT_EQ(Enabled(dlg, 1803), c.backwardEnabled) << c.current;
            EXPECT_EQ(Enabled(dlg, 1804), c.forwardEnabled) << c.current;
            EXPECT_EQ(Count(dialog), c.count) << c.current << " at " << c.rate;
            Press(dlg, IDCANCEL);
        });
    }
}

// A fade needs more than one frame. At frame 38 one frame follows, so even the transition's check
// box 1811 is off. Going backward frees it, and the other controls then wait for the box to be
// checked.
TEST_F(PasteOverTest, ACountOfOneDisablesTheTransition) {
    CMultiFramePasteDlg dialog;
    Frames(dialog, 38);
    Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Count(dialog), 1) << "one frame after frame 38";
        for (int id : {1811, 1888, 1812, 1841, 1861})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        Press(dlg, 1803); // backward: 38 frames before it
        EXPECT_EQ(dialog.m_nAvailable, 38);
        TypeInto(dlg, 1833, "12");
        EXPECT_EQ(dialog.m_nCount, 12);
        EXPECT_TRUE(Enabled(dlg, 1811));
        EXPECT_FALSE(Enabled(dlg, 1812)) << "the transition is still off";
        Press(dlg, 1811);
        for (int id : {1812, 1841, 1861, 1890})
            EXPECT_TRUE(Enabled(dlg, id)) << id;
        EXPECT_TRUE(dialog.m_pPreview->m_bShown);
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/paste-over.png");
        // Forward again: 1 frame left, the count follows.
        Press(dlg, 1804);
        // The typed 12 does not survive the change of direction: 39 - 38 = 1 is the new limit, and
        // the transition controls go off with it.
        EXPECT_EQ(dialog.m_nCount, 1);
        EXPECT_FALSE(Enabled(dlg, 1812));
        Press(dlg, IDOK);
    });
    EXPECT_EQ(dialog.m_nCount, 1);
    EXPECT_EQ(dialog.m_bForward, 1);
}

// Transparency is open when there is no selection, when the image is lifted, or when the layer is
// the source. A plain selection meets none of these.
TEST_F(PasteOverTest, TransparencyNeedsPixelsOfThePastesOwn) {
    const struct {
        int hasSelection, lifted;
        int clickLayer;
        bool enabled;
    } cases[] = {
        {1, 0, 0, false}, // a plain selection: no transparency
        {1, 1, 0, true},  // a lifted image
        {1, 0, 1, true},  // the whole layer chosen
        {0, 0, 0, true},  // no selection: the layer is forced
    };
    for (const auto& c : cases) {
        CMultiFramePasteDlg dialog;
        Frames(dialog, 5);
        dialog.m_bHasSelection = c.hasSelection;
        dialog.m_bLiftedImage = c.lifted;
        Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(Enabled(dlg, 1801), c.hasSelection != 0);
            // The start key typed first, then the source changes.
            if (c.clickLayer) {
                Press(dlg, 1802);
                TypeInto(dialog.m_start.m_hWnd, 1831, "40");
                // Going back to the selection must clear the typed 40 in both the edit and the
                // member, or a value the user can no longer change would still apply.
                Press(dlg, 1801);
                EXPECT_EQ(Text(dialog.m_start.m_hWnd, 1831), "0") << "reset when switched off";
                EXPECT_EQ(dialog.m_start.m_nTransparency, 0);
                Press(dlg, 1802);
            }
            // One control is looked up in either key page, the edit in the start page and the
            // slider in the end page, since both pages must switch together.
            EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dialog.m_start.m_hWnd, 1831)) != FALSE, c.enabled);
            EXPECT_EQ(::IsWindowEnabled(::GetDlgItem(dialog.m_end.m_hWnd, 1941)) != FALSE, c.enabled);
            Press(dlg, IDCANCEL);
        });
        // The dialog was cancelled, yet the member holds the chosen source: it follows the clicks
        // and does not wait for OK.
        EXPECT_EQ(dialog.m_bLayer, c.hasSelection && !c.clickLayer ? 0 : 1);
    }
}

// A key page is a window of its own inside the dialog, so Enter or Escape typed there must end
// neither the page nor the dialog around it.
TEST_F(PasteOverTest, EnterAndEscapeInsideAPageCloseNothing) {
    CMultiFramePasteDlg dialog;
    Frames(dialog, 5);
    dialog.m_bLiftedImage = 1;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        HWND page = dialog.m_start.m_hWnd;
        EXPECT_TRUE(::IsWindowVisible(page));
        EXPECT_FALSE(::IsWindowVisible(dialog.m_end.m_hWnd));
        TypeInto(page, 1832, "-12");
        driver.PressKey(VK_RETURN);
        EXPECT_TRUE(::IsWindowVisible(dlg)) << "Enter in the page";
        EXPECT_EQ(dialog.m_start.m_nX, -12);
        TypeInto(page, 1833, "7");
        driver.PressKey(VK_ESCAPE);
        EXPECT_TRUE(::IsWindowVisible(dlg)) << "Escape in the page";
        // The end key's tab shows the other page.
        HWND tabs = ::GetDlgItem(dlg, 1901);
        ::SendMessageA(tabs, TCM_SETCURSEL, 1, 0);
        // TCM_SETCURSEL moves the tab without sending TCN_SELCHANGE, so the notification that
        // swaps the pages is sent by hand.
        NMHDR change{tabs, 1901, UINT(TCN_SELCHANGE)};
        ::SendMessageA(dlg, WM_NOTIFY, 1901, reinterpret_cast<LPARAM>(&change));
        EXPECT_TRUE(::IsWindowVisible(dialog.m_end.m_hWnd));
        EXPECT_FALSE(::IsWindowVisible(page));
        TypeInto(dialog.m_end.m_hWnd, 1831, "60");
        TypeInto(dialog.m_end.m_hWnd, 1832, "40000");
        EXPECT_TRUE(RefusesOk(dlg)) << "an offset beyond 32000";
        TypeInto(dialog.m_end.m_hWnd, 1832, "30");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The start key's values were typed before the tab change and the refused OK, and must come
    // through both.
    EXPECT_EQ(dialog.m_start.m_nX, -12);
    EXPECT_EQ(dialog.m_start.m_nY, 7);
    EXPECT_EQ(dialog.m_end.m_nTransparency, 60);
    EXPECT_EQ(dialog.m_end.m_nX, 30);
}

TEST_F(PasteOverTest, PatternFilesFallBackWhenTheyCannotBeUsed) {
    const std::string folder = kntest::ScratchFolder();
    const std::string white = folder + "/white.bmp", grey = folder + "/grey.bmp", huge = folder + "/huge.bmp",
                      damaged = folder + "/damaged.bmp";
    WriteBmp(white, 16, 8, 8, 255);
    WriteBmp(grey, 16, 8, 8, 100);
    // One bit a pixel keeps this large picture to about 2 MB: 500 bytes by 4000 rows.
    WriteBmp(huge, 4000, 4000, 1, 0);
    // The file begins with the BMP signature, so a look at the first two bytes does not settle
    // that it is unusable.
    std::ofstream(damaged, std::ios::binary) << "BM this is no picture";
    CMultiFramePasteDlg dialog;
    Frames(dialog, 5);
    Run(dialog, [&](HWND dlg) {
        // Sums up the current pattern as size and first byte. The lock is released before
        // returning, since the next choice replaces the pattern.
        auto patternValue = [&]() {
            int w = 0, h = 0, b = 0;
            buf32GetWHU(dialog.m_hPattern, &w, &h, &b);
            void* p = nullptr;
            buf32Lock(dialog.m_hPattern, BUF32_LOCK_READ, &p);
            const int v = static_cast<BYTE*>(p)[0];
            buf32Unlock(dialog.m_hPattern);
            return std::to_string(w) + "x" + std::to_string(h) + ":" + std::to_string(v);
        };
        EXPECT_EQ(patternValue(), "320x240:0") << "the built-in ramp starts at 0";
        const size_t boxes = driver.MessageBoxes().size();
        // Without an earlier file the built-in pattern comes back.
        EXPECT_FALSE(dialog.fnChoosePattern(damaged));
        EXPECT_EQ(patternValue(), "320x240:0");
        // A failed choice must not be remembered, or the next dialog would open with a file that
        // cannot be used.
        EXPECT_TRUE(FrbPastePatternPath().empty());
        EXPECT_TRUE(dialog.fnChoosePattern(grey));
        EXPECT_EQ(patternValue(), "16x8:100");
        EXPECT_EQ(FrbPastePatternPath(), grey);
        // After a good file, that file comes back.
        EXPECT_FALSE(dialog.fnChoosePattern(huge));
        EXPECT_EQ(patternValue(), "16x8:100");
        EXPECT_FALSE(dialog.fnChoosePattern(folder + "/missing.bmp"));
        EXPECT_EQ(patternValue(), "16x8:100");
        EXPECT_EQ(FrbPastePatternPath(), grey);
        // Three choices failed: damaged, huge and missing.
        EXPECT_EQ(driver.MessageBoxes().size(), boxes + 3) << "each failure is told once";
        EXPECT_TRUE(dialog.fnChoosePattern(white));
        Press(dlg, IDOK);
    });
    // A paste mask of 128 under a white pattern stays 128 at every step.
    HBUF32 paste = nullptr;
    const BYTE half = 128;
    ASSERT_TRUE(buf32Alloc(&paste, 8, 20, 10, 1, &half));
    for (int level : {0, 2}) {
        dialog.m_nSoftLevel = level;
        for (int step = 0; step < 3; ++step) {
            HBUF32 mask = nullptr;
            // The mask is a new buffer that the caller frees. White passes a forward threshold at
            // any step, so the product is 128 * 255 / 255 = 128, and blurring an even mask at
            // level 2 changes nothing.
            ASSERT_TRUE(dialog.fnMakeFadeMask(paste, &mask, step));
            int w = 0, h = 0, b = 0;
            buf32GetWHU(mask, &w, &h, &b);
            // 20 * 100 + 10: the mask takes the size of the paste, not that of the 16x8 pattern.
            EXPECT_EQ(w * 100 + h, 2010);
            void* p = nullptr;
            buf32Lock(mask, BUF32_LOCK_READ, &p);
            const BYTE* bytes = static_cast<BYTE*>(p);
            EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 200), std::vector<BYTE>(200, 128)) << level << "/" << step;
            buf32Unlock(mask);
            buf32Free(mask);
        }
    }
    buf32Free(paste);
    // The next run opens with the remembered file.
    EXPECT_EQ(FrbPastePatternPath(), white);
}

TEST_F(PasteOverTest, StepsRevealTheRampFromOneEnd) {
    CMultiFramePasteDlg dialog;
    Frames(dialog, 0);
    Run(dialog, [&](HWND dlg) {
        // The count opens at 30 frames, shown as one second, so the seconds are cleared first.
        // Typing the frames alone would give 34.
        TypeInto(dlg, 1832, "0");
        TypeInto(dlg, 1833, "4");
        Press(dlg, 1811);
        Press(dlg, IDOK);
    });
    ASSERT_EQ(dialog.m_nCount, 4);
    ASSERT_TRUE(dialog.m_bTransition);
    HBUF32 paste = nullptr;
    const BYTE full = 255;
    // A full mask of the ramp's own size leaves the thresholded pattern visible as it is.
    ASSERT_TRUE(buf32Alloc(&paste, 8, 320, 240, 1, &full));
    // Without reverse the bright corner shows first; the last step shows all.
    long previous = 0;
    for (int step = 0; step < 4; ++step) {
        HBUF32 mask = nullptr;
        ASSERT_TRUE(dialog.fnMakeFadeMask(paste, &mask, step));
        void* p = nullptr;
        buf32Lock(mask, BUF32_LOCK_READ, &p);
        const BYTE* m = static_cast<BYTE*>(p);
        long shown = 0;
        for (int i = 0; i < 320 * 240; ++i)
            shown += m[i] == 255;
        EXPECT_EQ(m[320 * 240 - 1], 255) << step;
        // The thresholds are 192, 128, 64 and 0. The first pixel of the ramp is 0, so it passes at
        // step 3 and not before, while the bright last pixel passes from step 0.
        EXPECT_EQ(m[0], step == 3 ? 255 : 0) << step;
        // Since previous starts at 0, the first step must already show something.
        EXPECT_GT(shown, previous) << step;
        previous = shown;
        buf32Unlock(mask);
        buf32Free(mask);
    }
    EXPECT_EQ(previous, 320L * 240L);
    buf32Free(paste);
}

} // namespace
