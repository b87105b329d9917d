// The rescale, crop and rotate dialogs headless: what the user types, the
// rules that keep sizes, divisors, ratios and margins in range, and what OK
// and Cancel leave in the caller's settings.

#include <cmath>
#include <cstring>

#include "converter/app/dialogs/wGeometry.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/ui/tests/UiTestSupport.h"

using namespace framemill;

namespace {

// Drives the size, crop and rotation dialogs through a simulated keyboard and mouse and compares
// the settings they hand back. A test copies the fixture's settings, registers a callback with
// OnModal and then calls the dialog function, which holds control until the callback presses OK or
// Cancel. The callback must be registered first, because the test's next line runs only after the
// dialog has closed. What can be read only from the open form is copied into locals inside the
// callback and checked later. The fixed-aspect flag and the preferences live outside the dialogs,
// so set-up and tear-down put them back to known values.
class GeometryTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        AppHooksReset();
        Prefs() = QPrefs{};
        // Must come before SetOutputDefaults, whose values it would otherwise wipe. Fields the
        // defaults do not touch then hold zero.
        std::memset(&o, 0, sizeof o);
        SetOutputDefaults(o, true, true);
        // Automatic sizing is off, so typed sizes count; the one automatic case switches it on by
        // clicking the check box.
        o.autoRes = 0;
        o.srcWidth = 320;
        o.srcHeight = 240;
        o.scaleWidth = 640;
        o.scaleHeight = 480;
        o.divBy = 1;
        // This flag outlives a single dialog, so a known start value is needed before a case
        // decides whether to click the aspect box.
        RescaleFixedAspect() = false;
    }
    void TearDown() override {
        RescaleFixedAspect() = true;
        AppHooksReset();
        UiTest::TearDown();
    }
    // Tab moves the focus away, so the field's leave handling has run before the next field is
    // typed. The order of calls therefore matters wherever one field limits another.
    void TypeAndLeave(TEdit* edit, const std::string& text) {
        TypeInto(edit, text);
        driver.PressKey(VK_TAB);
    }
    QOutSet o;
};

TEST_F(GeometryTest, RescaleKeepsSizesDivisorsAndRatiosInRange) {
    struct Case {
        const char* what;
        // The states the two check boxes should have when typing starts, not clicks to make.
        bool automatic, aspect;
        // Typed in this order, each field left after typing (empty: not touched).
        const char* divisor;
        const char* ratio;
        const char* width;
        const char* height;
        // Sizes are cut down to a multiple of the divisor, not rounded to the nearest: 641 with 16
        // gives 40 * 16 = 640, and 640 x 480 with 256 gives 512 x 256. One whole divisor is the
        // least, so 100 with 256 becomes 256. Without a divisor the sides stay within 4 and 4096.
        // With the aspect kept, width 800 at 1.333 gives 600.15, stored as 600, and a height of
        // 300 at ratio 2 gives width 600.
        LONG wantWidth, wantHeight, wantDivisor;
        const char* wantRatioText; // empty: not checked
    } cases[] = {
        {"automatic gives the input size", true, false, "", "", "1000", "900", 320, 240, 1, ""},
        {"641 with divisor 16", false, false, "16", "", "641", "", 640, 480, 16, ""},
        {"divisor 0 reads as 1", false, false, "0", "", "641", "", 641, 480, 1, ""},
        {"divisor 1000 reads as 256", false, false, "1000", "", "", "", 512, 256, 256, ""},
        {"never cut below the divisor", false, false, "256", "", "100", "", 256, 256, 256, ""},
        {"width past the largest", false, false, "", "", "5000", "", 4096, 480, 1, ""},
        {"height below the smallest", false, false, "", "", "", "2", 640, 4, 1, ""},
        {"ratio 1.333 and width 800", false, true, "", "1.333", "800", "", 800, 600, 1, "1.333"},
        {"a ratio as text keeps the aspect", false, true, "", "wide", "800", "", 800, 600, 1, ""},
        {"a height edit sets the width", false, true, "", "2", "", "300", 600, 300, 1, ""},
        {"ratio 5000 becomes 1024", false, true, "", "5000", "", "", 640, 4, 1, "1024"},
        {"width text keeps the old width", false, false, "", "", "abc", "", 640, 480, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so a size or divisor stored by one case does not become the
        // start of the next.
        QOutSet d = o;
        std::string ratioText;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* f = Active<TfrmRescale>();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->Caption(), "Video Size Settings");
            EXPECT_EQ(f->PageControl1->ActivePageIndex(), 0);
            if (c.automatic)
                vcl.Click(f->chkAutoRes);
            EXPECT_EQ(f->edWidth->Enabled(), !c.automatic);
            // A click toggles the box, so it is made only when the current state differs from the
            // wanted one.
            if (c.aspect != f->chkAspect->Checked())
                vcl.Click(f->chkAspect);
            // The automatic case lists 1000 and 900, but they are not typed, as the width field is
            // disabled then. Its result of 320 x 240 comes from srcWidth and srcHeight.
            if (!c.automatic) {
                if (*c.divisor)
                    TypeAndLeave(f->edDivBy, c.divisor);
                if (*c.ratio)
                    TypeAndLeave(f->edRatio, c.ratio);
                if (*c.width)
                    TypeAndLeave(f->edWidth, c.width);
                if (*c.height)
                    TypeAndLeave(f->edHeight, c.height);
            }
            // Read after the last field was left, so it shows the ratio as the dialog corrected
            // it: 5000 typed comes back as 1024, and 640 / 1024 then puts the height at its
            // minimum of 4.
            ratioText = f->edRatio->Text();
            if (std::string(c.what) == "ratio 1.333 and width 800")
                Snapshot(f, "rescale");
            vcl.Click(kn::vcltest::FindAs<TButton>(f, "btnOK"));
        });
        ASSERT_TRUE(DlgRescale(d));
        // The unary plus yields a plain value, so the reference parameters of the macro do not
        // bind to the structure's own field.
        EXPECT_EQ(+d.scaleWidth, c.wantWidth);
        EXPECT_EQ(+d.scaleHeight, c.wantHeight);
        EXPECT_EQ(+d.divBy, c.wantDivisor);
        if (*c.wantRatioText)
            EXPECT_EQ(ratioText, c.wantRatioText);
        // A case that kept the aspect may have left the flag on; the next one starts from off
        // again.
        RescaleFixedAspect() = false;
    }
}

TEST_F(GeometryTest, RescaleCancelLeavesTheSettingsAndHelpFollowsThePage) {
    QOutSet d = o;
    driver.OnModal([&](kn::ModalLoop&) {
        auto* f = Active<TfrmRescale>();
        // A valid edit that OK would have stored, so the comparison below has something to detect.
        TypeAndLeave(f->edWidth, "100");
        vcl.Click(f->btnHelp);
        // The help topic depends on the active page: 19 is asked for on page 0 and 20 after this
        // switch to page 1.
        f->PageControl1->SetActivePageIndex(1);
        vcl.Click(f->btnHelp);
        vcl.Click(kn::vcltest::FindAs<TButton>(f, "btnCancel"));
    });
    EXPECT_FALSE(DlgRescale(d));
    // Comparing the raw bytes also covers the fields this dialog does not show.
    EXPECT_EQ(std::memcmp(&d, &o, sizeof o), 0);
    EXPECT_EQ(apptest::Calls("Help"), (std::vector<std::string>{"Help: 19", "Help: 20"}));
}

TEST_F(GeometryTest, CropMarginsStayInsideThePictureAndTheRectangleFollows) {
    Qimg picture{};
    // One picture serves all the cases. Its 640 x 480 are the sizes the margins are limited by and
    // the numbers used for the expected rectangle below.
    ImgAlloc(picture, 640, 480, 24);
    apptest::Gradient(picture, 0);
    struct Case {
        const char* what;
        const char* left;
        const char* top;
        const char* right;
        const char* bottom;
        bool noCropping;
        // At least 4 pixels of the picture remain each way. Left 700 is held at 640 - 4 = 636,
        // after which a right margin of 50 has no room and becomes 0. With top 470 the bottom can
        // be at most 480 - 470 - 4 = 6. Negative numbers and text count as 0.
        LONG wantLeft, wantTop, wantRight, wantBottom;
    } cases[] = {
        {"left 700 on 640 leaves no room on the right", "700", "0", "50", "0", false, 636, 0, 0, 0},
        {"ordinary margins", "10", "20", "30", "40", false, 10, 20, 30, 40},
        {"bottom past what the top leaves", "0", "470", "0", "100", false, 0, 470, 0, 6},
        {"text reads as 0", "abc", "-5", "x", "", false, 0, 0, 0, 0},
        {"No Cropping", "10", "20", "30", "40", true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QOutSet d = o;
        RECT drawn{}, expected{};
        std::string resizeCaption;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* f = Active<TfrmCrop>();
            ASSERT_NE(f, nullptr);
            resizeCaption = f->chkResize->Caption();
            // Left and top go in before right and bottom, and the wanted values rely on it: the
            // margin typed first keeps its room and the opposite one gives way.
            TypeAndLeave(f->edLeft, c.left);
            TypeAndLeave(f->edTop, c.top);
            TypeAndLeave(f->edRight, c.right);
            TypeAndLeave(f->edBottom, c.bottom);
            if (c.noCropping)
                vcl.Click(f->btnNoCrop);
            // The preview shows the picture scaled, so the expected rectangle is worked out in
            // preview pixels. Margins 10, 20, 30, 40 leave the picture area from (10, 20) to (610,
            // 440), and each edge is then multiplied by k and rounded.
            const double k = f->preview.Scale;
            auto round = [](double v) { return static_cast<LONG>(std::nearbyint(v)); };
            expected = {round(c.wantLeft * k), round(c.wantTop * k), round((640 - c.wantRight) * k),
                        round((480 - c.wantBottom) * k)};
            ASSERT_NE(f->preview.Display, nullptr);
            drawn = f->preview.Display->FocusRect;
            if (std::string(c.what) == "ordinary margins")
                Snapshot(f, "crop");
            vcl.Click(kn::vcltest::FindAs<TButton>(f, "btnOK"));
        });
        ASSERT_TRUE(DlgCrop(d, picture));
        EXPECT_EQ(resizeCaption, "Resize back to 640 x 480");
        EXPECT_EQ(+d.cropLeft, c.wantLeft);
        EXPECT_EQ(+d.cropTop, c.wantTop);
        EXPECT_EQ(+d.cropRight, c.wantRight);
        EXPECT_EQ(+d.cropBottom, c.wantBottom);
        EXPECT_EQ(drawn.left, expected.left);
        EXPECT_EQ(drawn.top, expected.top);
        EXPECT_EQ(drawn.right, expected.right);
        EXPECT_EQ(drawn.bottom, expected.bottom);
    }
    ImgFree(picture);
}

TEST_F(GeometryTest, RotateCodesAndButtons) {
    struct Case {
        // Codes 0 to 3 stand for no change, right, upside down and left. An unknown code such as 7
        // shows as no change, and OK then stores 0 even though no button was pressed.
        LONG code;
        const char* shownDown;
        const char* press;
        LONG result;
    } cases[] = {
        {0, "btnNoChange", "btnRight", 1}, {1, "btnRight", "btnUpside", 2}, {2, "btnUpside", "btnLeft", 3},
        {3, "btnLeft", "btnNoChange", 0},  {7, "btnNoChange", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        QOutSet d = o;
        d.rotation = c.code;
        std::string down;
        driver.OnModal([&](kn::ModalLoop&) {
            auto* f = Active<TfrmRotate>();
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->Caption(), "Rotate Image");
            // The names of all pressed buttons are joined, so two buttons down at once would give
            // a string that matches no case.
            for (TSpeedButton* b : {f->btnNoChange, f->btnRight, f->btnLeft, f->btnUpside})
                if (b->Down())
                    down += b->Name();
            if (*c.press)
                vcl.Click(kn::vcltest::FindAs<TSpeedButton>(f, c.press));
            if (c.code == 0)
                Snapshot(f, "rotate");
            vcl.Click(kn::vcltest::FindAs<TButton>(f, "btnOK"));
        });
        ASSERT_TRUE(DlgRotate(d));
        EXPECT_EQ(down, c.shownDown);
        EXPECT_EQ(+d.rotation, c.result);
    }
}

TEST(GeometryTexts, RotationAndCropLabels) {
    EXPECT_EQ(RotationText(0), "No Rotation");
    EXPECT_EQ(RotationText(3), "-90 degrees");
    // A code outside the known ones gives an empty label, not an error.
    EXPECT_EQ(RotationText(9), "");
    QOutSet d{};
    EXPECT_EQ(CropText(d), "No Cropping");
    d.cropLeft = 10, d.cropTop = 20, d.cropRight = 30, d.cropBottom = 40;
    EXPECT_EQ(CropText(d), "10, 20, 30, 40");
    // Long labels are shortened. The 14 characters of the previous label fit, while these margins
    // would need 22, so the first 15 are kept and three dots follow.
    d.cropLeft = 1000, d.cropTop = 2000, d.cropRight = 3000, d.cropBottom = 4000;
    EXPECT_EQ(CropText(d), "1000, 2000, 300...");
}

} // namespace
