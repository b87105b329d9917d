// The duplicate-frame, delete-frames and play-range dialogs: a count past
// the largest keeps the dialog open, every frame is no range to delete, and
// the viewers start at the frame their command gives.

#include <gtest/gtest.h>

#include "paintapp/dialogs/FrameTableDlgs.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/document/FrbDoc.h"
#include "platform/user/User.h"

namespace {

// The document has frames 1 to 20 at 30 a second. Range gives a dialog the same limits, so the
// dialog and the document agree on what every frame means.
class FrameTableDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        doc.m_nFirst = 1;
        doc.m_nLast = 20;
        doc.m_fRate = 30.0f;
    }
    // A template, so that it serves each dialog type having these members. The range is given in
    // frame numbers from 1, with both ends included, and must be set before the dialog runs.
    template <class Dialog> void Range(Dialog& dialog, int in, int out) {
        dialog.m_pDoc = &doc;
        dialog.m_nFirst = 1;
        dialog.m_nLast = 20;
        dialog.m_nIn = in;
        dialog.m_nOut = out;
        dialog.m_dRate = 30.0;
    }
    static std::string Caption(HWND dlg) {
        char text[128] = {0};
        ::GetWindowTextA(dlg, text, sizeof text);
        return text;
    }
    CFrbDoc doc;
};

TEST_F(FrameTableDlgTest, DuplicateKeepsACountPastTheLargestOpen) {
    CDuplicateFrameDlg dialog;
    // The limit is set before the run: 11 is one past it and 0 is below the least count, so both
    // keep the dialog open, and 4 then closes it.
    dialog.m_nMax = 10;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1833), "01");
        TypeInto(dlg, 1833, "11");
        Press(dlg, IDOK);
        EXPECT_TRUE(::IsWindowVisible(dlg)) << "11 copies of at most 10";
        TypeInto(dlg, 1833, "0");
        Press(dlg, IDOK);
        EXPECT_TRUE(::IsWindowVisible(dlg)) << "no copies is no duplicate";
        TypeInto(dlg, 1833, "4");
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nCount, 4);
}

TEST_F(FrameTableDlgTest, DeletingEveryFrameIsRefused) {
    CDeleteFramesDlg dialog;
    Range(dialog, 5, 5);
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Caption(dlg), "Delete Frames");
        EXPECT_EQ(dialog.m_viewer.fnGetPos(), 5) << "the viewer starts at the frame";
        // The frame fields count from 0, so 0 and 19 mean frames 1 to 20, the whole document. With
        // 18 the range ends at frame 19 and frame 20 is left.
        TypeInto(dlg, 1833, "0");
        TypeInto(dlg, 1836, "19");
        EXPECT_TRUE(RefusesOk(dlg));
        EXPECT_EQ(driver.MessageBoxes().back().text,
                  "A document keeps one frame at least: choose fewer than all its frames.");
        TypeInto(dlg, 1836, "18"); // frames 1 to 19
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nIn, 1);
    EXPECT_EQ(dialog.m_nOut, 19);
}

TEST_F(FrameTableDlgTest, PlayRangeShowsTheCurrentFrameAndTakesAnyRange) {
    CPlayRangeDlg dialog;
    Range(dialog, 1, 20);
    // Frame 7 differs from both ends of the range, so the check on the viewer tells the current
    // frame from the first one.
    dialog.m_nCurrent = 7;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Caption(dlg), "Play Range");
        EXPECT_EQ(dialog.m_viewer.fnGetPos(), 7);
        Press(dlg, IDOK); // every frame is a range to play
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nIn, 1);
    EXPECT_EQ(dialog.m_nOut, 20);
}

TEST_F(FrameTableDlgTest, InsertAndReplaceWithoutAFrameToStartFromEndCancelled) {
    // The second round runs the derived dialog through a reference to its base, so both go through
    // the same checks.
    for (int replace : {0, 1}) {
        CInsertFramesDlg insert;
        CReplaceFramesDlg other;
        CInsertFramesDlg& dialog = replace ? other : insert;
        dialog.m_nCurrent = 3; // no view, so no layer for it
        // The driver keeps the messages of both rounds, so each round compares with the count it
        // started from.
        const size_t boxes = driver.MessageBoxes().size();
        // Called directly and not through Run, as the dialog ends before it would wait for any
        // input.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << replace;
        EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1) << "the reason is shown";
        EXPECT_EQ(driver.UnhandledDialogs(), 0);
    }
}

} // namespace
