// The play-macro dialog: one frame has one way to play, more frames offer
// the three, and a count past the document is refused.

#include <gtest/gtest.h>

#include "paintapp/dialogs/MacroBarsDlgs.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"

namespace {

class PlayMacroTest : public DialogTest {
protected:
    // Comparing with FALSE turns any nonzero BOOL into true.
    static bool Enabled(HWND dlg, int id) { return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE; }
};

TEST_F(PlayMacroTest, OneFrameHasOneWayToPlay) {
    CPlayMacroDlg dialog;
    // The largest count is the number of frames in the document; 5 lies within it, so all three
    // ways start enabled.
    dialog.m_nMax = 20;
    dialog.m_nCount = 5;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1831), "5");
        EXPECT_TRUE(Enabled(dlg, 1802));
        EXPECT_TRUE(Enabled(dlg, 1803));
        // The third way is chosen first, so that going down to one frame has to move the choice
        // back to 1801 and not just grey the buttons.
        Press(dlg, 1803);
        TypeInto(dlg, 1831, "1");
        EXPECT_FALSE(Enabled(dlg, 1802));
        EXPECT_FALSE(Enabled(dlg, 1803));
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1801), BST_CHECKED) << "back to the first way";
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1803), BST_UNCHECKED);
        TypeInto(dlg, 1831, "12");
        EXPECT_TRUE(Enabled(dlg, 1802));
        EXPECT_TRUE(Enabled(dlg, 1803));
        // 21 is one past m_nMax, so OK is refused until the count is valid again.
        TypeInto(dlg, 1831, "21");
        EXPECT_TRUE(RefusesOk(dlg)) << "past the document's frames";
        TypeInto(dlg, 1831, "12");
        // The modes count from 0 in button order, so 1802 gives mode 1. Button 1811 turns
        // m_bPickStart on.
        Press(dlg, 1802);
        Press(dlg, 1811);
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nCount, 12);
    EXPECT_EQ(dialog.m_nMode, 1);
    EXPECT_TRUE(dialog.m_bPickStart);
}

TEST_F(PlayMacroTest, ADocumentOfOneFrameStartsWithTheOtherWaysGreyed) {
    CPlayMacroDlg dialog;
    dialog.m_nMax = 1;
    // Four frames do not fit a document of one, so the dialog opens with 1, which leaves only the
    // first way, mode 0.
    dialog.m_nCount = 4;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Text(dlg, 1831), "1");
        EXPECT_FALSE(Enabled(dlg, 1802));
        EXPECT_FALSE(Enabled(dlg, 1803));
        Press(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nCount, 1);
    EXPECT_EQ(dialog.m_nMode, 0);
    EXPECT_FALSE(dialog.m_bPickStart);
}

} // namespace
