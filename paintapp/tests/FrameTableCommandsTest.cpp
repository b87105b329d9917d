// The view's frame commands through their dialogs: insert, replace,
// duplicate and delete frames and the play range, on documents with a
// video, an image and no base source.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FrameDialogFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/viewers/FrameDisplay.h"
#include "paintapp/viewers/ViewerPF.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"
#include "platform/user/controls/TrackBar.h"

namespace {

// Drives the frame dialogs by control id and checks both what they show while open and what the
// document holds afterwards. A test opens a document, then hands WithDialog a command id and a
// script that types, presses and ends with IDOK or IDCANCEL; the layers and the play range are
// read once the dialog has closed. The edits and m_nBaseIndex count from 0 while the viewer's
// slider counts from 1, so base index 30 is slider position 31. Frame totals build on the earlier
// dialogs of the same test, so their order matters.
class FrameTableCommandsTest : public FrameDialogFixture {
protected:
    CFrbView* Open(const std::string& line) {
        // An empty path and a failed Start both end in null, which the callers report as a skip.
        if (line.empty() || !Start(line))
            return nullptr;
        return FrbActiveView();
    }
    // The colour in the middle of the viewer's frame display.
    uint32_t ShownColour(HWND dlg) {
        HWND viewer = ::GetDlgItem(dlg, 1901);
        HWND display = ::GetDlgItem(viewer, 1671);
        // Pending paints have to run before the snapshot, or it could still show the previous
        // picture.
        driver.PumpUntilIdle();
        RECT r{};
        ::GetClientRect(display, &r);
        const kn::Surface shot = driver.Snapshot(display);
        // The mask drops the top byte, so the result compares directly with a 24-bit colour, red
        // highest.
        return shot.Pixel(r.right / 2, r.bottom / 2) & 0xFFFFFF;
    }
    static int ViewerPos(HWND dlg) {
        HWND viewer = ::GetDlgItem(dlg, 1901);
        return static_cast<int>(::SendMessageA(::GetDlgItem(viewer, 1672), TBM_GETPOS, 0, 0));
    }
};

TEST_F(FrameTableCommandsTest, InsertTakesBaseFramesPickedByTypingOrByTheViewer) {
    CFrbView* view = Open(fbtest::MakeFfv1Clip("insert.avi", 32, 32, 40, "30"));
    if (!view)
        GTEST_SKIP() << "no ffmpeg";
    CFrbDoc* doc = view->GetDocument();
    // The dialog takes its defaults from the current frame, so this comes before it opens: frame 5
    // gives slider position 5 and the zero-based time 00:00:00:04.
    view->fnGoToFrame(5, FALSE);
    ASSERT_TRUE(WithDialog(33328, [&](HWND dlg) {
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1804), BST_CHECKED) << "frame 5 has a base frame";
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1802), BST_CHECKED);
        EXPECT_EQ(Text(dlg, 1891), "00:00:00:04");
        EXPECT_TRUE(Enabled(dlg, 1836));
        EXPECT_EQ(ViewerPos(dlg), 5);
        // Typing a base frame moves the viewer; its notice moves nothing back.
        TypeInto(dlg, 1836, "20");
        EXPECT_EQ(ViewerPos(dlg), 21);
        EXPECT_EQ(Text(dlg, 1836), "20");
        // The viewer moved by the user: the base edits follow, once.
        HWND viewer = ::GetDlgItem(dlg, 1901);
        ::SendMessageA(viewer, FRB_VM_SETFRAME, 31, 0);
        // Slider position 31 is base index 30, which at 30 frames a second is second 1, frame 0.
        EXPECT_EQ(Text(dlg, 1835) + ":" + Text(dlg, 1836), "01:00");
        EXPECT_EQ(ViewerPos(dlg), 31);
        TypeInto(dlg, 1833, "2");
        Press(dlg, IDOK);
    }));
    ASSERT_EQ(doc->m_nLast - doc->m_nFirst + 1, 42);
    // The two new frames go in after frame 5 and take consecutive base frames from index 30 on.
    EXPECT_EQ(doc->fnGetLayer(6)->m_nBaseIndex, 30);
    EXPECT_EQ(doc->fnGetLayer(7)->m_nBaseIndex, 31);
    EXPECT_EQ(doc->fnGetLayer(8)->m_nBaseIndex, 5) << "the old frame 6 follows";
}

TEST_F(FrameTableCommandsTest, AnImageOffersOnlyItsOneFrame) {
    CFrbView* view = Open(fbtest::MakeImage("still.png", 40, 30, 200, 10, 10));
    if (!view)
        GTEST_SKIP() << "no ImageMagick";
    ASSERT_TRUE(WithDialog(33328, [&](HWND dlg) {
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1804), BST_CHECKED);
        for (int id : {1834, 1835, 1836})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        HWND viewer = ::GetDlgItem(dlg, 1901);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(viewer, 1672))) << "the viewer's slider is off";
        // The picture was made with the colour 200, 10, 10, which is C8 0A 0A in hex.
        EXPECT_EQ(ShownColour(dlg), 0xC80A0Au) << "the image itself";
        Press(dlg, IDCANCEL);
    }));
}

TEST_F(FrameTableCommandsTest, WithoutABaseSourceOnlyBlankFramesCanBeInserted) {
    CFrbView* view = NewDocument();
    ASSERT_TRUE(view);
    CFrbDoc* doc = view->GetDocument();
    ASSERT_TRUE(WithDialog(33328, [&](HWND dlg) {
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1803), BST_CHECKED);
        EXPECT_FALSE(Enabled(dlg, 1804));
        EXPECT_FALSE(Enabled(dlg, 1836));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dlg, 1891)));
        EXPECT_EQ(ShownColour(dlg), 0xFFFFFFu) << "a blank frame in the background colour";
        Press(dlg, 1801);
        TypeInto(dlg, 1833, "3");
        Press(dlg, IDOK);
    }));
    // The new document starts with 15 frames, and the three typed into 1833 make 18.
    EXPECT_EQ(doc->m_nLast - doc->m_nFirst + 1, 18);
    for (int f = doc->m_nFirst; f < doc->m_nFirst + 3; ++f)
        EXPECT_EQ(doc->fnGetLayer(f)->m_nBaseIndex, FRB_NO_BASE) << f;
}

TEST_F(FrameTableCommandsTest, ReplaceWithPlainOffShowsThePaintOverTheBase) {
    CFrbView* view = Open(fbtest::MakeFfv1Clip("replace.avi", 32, 32, 10, "30"));
    if (!view)
        GTEST_SKIP() << "no ffmpeg";
    CFrbDoc* doc = view->GetDocument();
    // The paint is grey 200, hex C8 in each channel, so it can't be mistaken for the clip's own
    // colour below.
    PaintAll(doc, view->m_nCurFrame, 200);
    ASSERT_TRUE(WithDialog(33331, [&](HWND dlg) {
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1811), BST_CHECKED);
        const std::string plainText = Text(dlg, 1922);
        EXPECT_EQ(ShownColour(dlg), 0x00FF07u) << "frame 1 of the clip, plain";
        Press(dlg, 1811);
        EXPECT_NE(Text(dlg, 1922), plainText);
        EXPECT_EQ(ShownColour(dlg), 0xC8C8C8u) << "the paint over it";
        Press(dlg, 1811);
        EXPECT_EQ(ShownColour(dlg), 0x00FF07u);
        // The typed base frame is an index from 0, and 1833 holds the count: the first two frames
        // get indices 6 and 7.
        TypeInto(dlg, 1836, "6");
        TypeInto(dlg, 1833, "2");
        Press(dlg, IDOK);
    }));
    EXPECT_EQ(doc->fnGetLayer(doc->m_nFirst)->m_nBaseIndex, 6);
    EXPECT_EQ(doc->fnGetLayer(doc->m_nFirst + 1)->m_nBaseIndex, 7);
}

TEST_F(FrameTableCommandsTest, DuplicateDeleteAndThePlayRange) {
    CFrbView* view = NewDocument();
    ASSERT_TRUE(view);
    CFrbDoc* doc = view->GetDocument();
    ASSERT_TRUE(WithDialog(33329, [&](HWND dlg) {
        TypeInto(dlg, 1833, "2");
        Press(dlg, IDOK);
    }));
    // The 15 frames of a new document plus two copies.
    EXPECT_EQ(doc->m_nLast - doc->m_nFirst + 1, 17);
    // Every frame cannot go; frames 2 to 4 can.
    ASSERT_TRUE(WithDialog(33330, [&](HWND dlg) {
        TypeInto(dlg, 1833, "0");
        // Offsets 0 to 16 cover all 17 frames, so OK is refused with one message box and the
        // dialog stays open for the retyping below.
        TypeInto(dlg, 1836, "16");
        const size_t boxes = driver.MessageBoxes().size();
        Press(dlg, IDOK);
        EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1);
        EXPECT_TRUE(::IsWindowVisible(dlg));
        TypeInto(dlg, 1833, "1");
        TypeInto(dlg, 1836, "3");
        Press(dlg, IDOK);
    }));
    // Offsets 1 to 3 inclusive are three frames: 17 - 3 = 14.
    EXPECT_EQ(doc->m_nLast - doc->m_nFirst + 1, 14);
    ASSERT_TRUE(WithDialog(33332, [&](HWND dlg) {
        TypeInto(dlg, 1833, "1");
        TypeInto(dlg, 1836, "4");
        Press(dlg, IDOK);
    }));
    // Both ends are stored as frame numbers, the typed offsets added to m_nFirst, and the end
    // frame is included.
    EXPECT_EQ(doc->m_nPlayIn, doc->m_nFirst + 1);
    EXPECT_EQ(doc->m_nPlayOut, doc->m_nFirst + 4);
    // The whole document as the range stores none.
    ASSERT_TRUE(WithDialog(33332, [&](HWND dlg) {
        TypeInto(dlg, 1833, "0");
        // Offsets 0 to 13 span the 14 frames left by the deletion; a different total there would
        // make this an ordinary range.
        TypeInto(dlg, 1836, "13");
        Press(dlg, IDOK);
    }));
    EXPECT_EQ(doc->m_nPlayIn, -1);
    EXPECT_EQ(doc->m_nPlayOut, -1);
}

} // namespace
