// The frame-range dialogs over a video file: the marks of the time codes
// and of the viewer hold each other's bounds, the MaxFrames check, a video
// that is not there.

#include <gtest/gtest.h>

#include "paintapp/dialogs/FrameRangeDlg.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// Runs the frame-range dialogs on a small clip and checks how two views of one range stay in step.
// A mark may be set in the viewer or typed as a time code; an accepted change goes to the dialog's
// member, to the other view and to the bound of the opposite mark, and a refused one is undone in
// the viewer. Frames count from 1 here while time codes count from 0, so frame 10 is index 9. The
// video library must be started before the clip is made and is closed before the base fixture is
// torn down. The last test checks the thumbnail size alone.
class RangeDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        zVideoInit();
        clip = fbtest::MakeFfv1Clip("range.avi", 32, 24, 40);
        ASSERT_FALSE(clip.empty());
    }
    void TearDown() override {
        zVideoExit();
        DialogTest::TearDown();
    }
    // Must be called before the dialog runs. The last frame is taken as given and need not match
    // the clip: the MaxFrames test claims 1000 frames.
    void Fill(CVideoRangeDlg& d, int last, int in, int out, double rate = 25.0) {
        d.m_strPath = clip;
        d.m_nFirst = 1;
        d.m_nLast = last;
        d.m_nIn = in;
        d.m_nOut = out;
        d.m_dRate = rate;
    }
    std::string clip;
};

TEST_F(RangeDlgTest, MarksOfTheViewerAndTheTimeCodesKeepInBeforeOut) {
    CVideoRangeDlg dialog;
    Fill(dialog, 40, 10, 20);
    dialog.m_strTitle = "Range of the Video";
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        CFileRangeViewer& viewer = dialog.m_viewer;
        char caption[64] = {0};
        ::GetWindowTextA(dlg, caption, sizeof caption);
        EXPECT_STREQ(caption, "Range of the Video");
        EXPECT_EQ(viewer.m_rangeBar.m_nIn, 10);
        EXPECT_EQ(viewer.m_rangeBar.m_nOut, 20);
        // Bounds are indexes: in at frame 10 is 9, out at frame 20 is 19. The bound includes the
        // other mark, so a range of one frame is allowed.
        EXPECT_EQ(dialog.m_tcOut.m_lLower, 9) << "out cannot go below in";
        EXPECT_EQ(dialog.m_tcIn.m_lUpper, 19) << "in cannot go above out";
        // The length counts both ends, 20 - 10 + 1 = 11. The whole video is 40 frames, which at 25
        // a second is 1 second and 15 frames.
        EXPECT_EQ(Text(dlg, 1892), "00:00:00:11");
        EXPECT_EQ(Text(dlg, 1896), "00:00:01:15");
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/video-range.png");

        // A mark in after the mark out is refused: the viewer's goes back.
        viewer.fnMoveTo(25);
        EXPECT_EQ(Text(dlg, 1894), "00:00:00:24");
        Press(viewer.m_hWnd, 1678);
        EXPECT_EQ(viewer.m_rangeBar.m_nIn, 10);
        EXPECT_EQ(dialog.m_nIn, 10);
        // A mark out before the mark in likewise.
        viewer.fnMoveTo(4);
        Press(viewer.m_hWnd, 1679);
        EXPECT_EQ(viewer.m_rangeBar.m_nOut, 20);
        // Accepted marks move the time codes and the other's bound.
        Press(viewer.m_hWnd, 1678);
        // The viewer still stands at frame 4, which was refused as an out mark and is valid as an
        // in mark. The length grows to 20 - 4 + 1 = 17.
        EXPECT_EQ(dialog.m_nIn, 4);
        EXPECT_EQ(dialog.m_tcIn.fnGetIndex(), 3);
        EXPECT_EQ(dialog.m_tcOut.m_lLower, 3);
        EXPECT_EQ(Text(dlg, 1892), "00:00:00:17");
        // Typing the mark out moves the viewer's mark and the in bound.
        TypeInto(dlg, 1836, "15");
        // Index 15 is frame 16.
        EXPECT_EQ(dialog.m_nOut, 16);
        EXPECT_EQ(viewer.m_rangeBar.m_nOut, 16);
        EXPECT_EQ(dialog.m_tcIn.m_lUpper, 15);
        // A time code past its bound refuses OK.
        TypeInto(dlg, 1833, "20"); // in 21 > out 16
        // The typed mark is not pulled back to its bound; OK is what refuses it, and the dialog
        // stays open for the correction to index 6, frame 7.
        EXPECT_TRUE(RefusesOk(dlg));
        TypeInto(dlg, 1833, "06");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nIn, 7);
    EXPECT_EQ(dialog.m_nOut, 16);
}

// The limit itself is allowed: frames 1 to 900 are 900 frames, 1 to 901 one too many. At 30 a
// second the limit reads as exactly 30 seconds in the message.
TEST_F(RangeDlgTest, ARangeLongerThanMaxFramesIsRefused) {
    FrbSetMaxFrames(900);
    struct Case {
        int out;
        bool ok;
    } cases[] = {{900, true}, {901, false}};
    for (const Case& c : cases) {
        CSaveRangeDlg dialog;
        Fill(dialog, 1000, 1, c.out, 30.0);
        const INT_PTR result = Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(Text(dlg, 1881), "&First frame:");
            EXPECT_EQ(Text(dlg, 1886), "&Last frame:");
            if (c.ok) {
                Press(dlg, IDOK);
                return;
            }
            EXPECT_TRUE(RefusesOk(dlg));
            EXPECT_NE(driver.MessageBoxes().back().text.find("00:00:30:00 (900 frames)"), std::string::npos)
                << driver.MessageBoxes().back().text;
            Press(dlg, IDCANCEL);
        });
        EXPECT_EQ(result, c.ok ? IDOK : IDCANCEL) << c.out;
        EXPECT_EQ(dialog.fnGetHelpId(), 337u);
    }
}

TEST_F(RangeDlgTest, AVideoThatIsNotThereShowsItsErrorAndCancels) {
    CVideoRangeDlg dialog;
    Fill(dialog, 40, 1, 40);
    dialog.m_strPath = kntest::RootFolder() + "/gone.avi";
    // The handler is set before DoModal, which does not return until the dialog ends. The error
    // box is the one loop expected, so its kind is checked before Enter closes it.
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
        driver.PressKey(VK_RETURN);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

} // namespace

namespace {

// The tighter side sets the scale and fractions are dropped: 720x480 is held by its width, and 480
// * 80 / 720 = 53. 64x48 already fits and is not enlarged. 2048x30 still gets a height of 1.
TEST(FrbThumbnailTest, FramesFitIn80By60WithTheirShape) {
    struct Case {
        int w, h, tw, th;
    } cases[] = {{720, 480, 80, 53}, {480, 720, 40, 60}, {64, 48, 64, 48},
                 {720, 576, 75, 60}, {80, 60, 80, 60},   {2048, 30, 80, 1}};
    for (const Case& c : cases) {
        const SIZE s = FrbThumbnailSize(c.w, c.h);
        EXPECT_EQ(s.cx, c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(s.cy, c.th) << c.w << "x" << c.h;
    }
}

} // namespace
