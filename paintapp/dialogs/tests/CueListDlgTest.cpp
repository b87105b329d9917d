// The go-to-frame and cue list dialogs on a document of their own: which
// cues are listed, the sorting by column, and adding, renaming, deleting and
// jumping to cues with the document following each step.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "paintapp/dialogs/CueListDlgs.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/document/FrbDoc.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "platform/user/controls/ListView.h"

namespace {

FrbCue Cue(int frame, const char* name) {
    FrbCue c;
    c.nFrame = frame;
    // At most one byte less than the array is copied, which leaves the last place for the
    // terminator.
    std::strncpy(c.szName, name, sizeof c.szName - 1);
    return c;
}

TEST(CueOrder, ByFrameByNameOrEqual) {
    // a and c are equal in content but separate objects, so a result of 0 must come from the
    // fields and not from the addresses. d differs from a only in case.
    const FrbCue a = Cue(3, "b"), b = Cue(10, "a"), c = Cue(3, "b"), d = Cue(3, "B");
    // The pair a and b goes opposite ways in the two columns, 3 before 10 by frame but "b" after
    // "a" by name, so using the wrong column cannot pass. The results are exactly -1, 0 or 1.
    const struct {
        const FrbCue* x;
        const FrbCue* y;
        int column;
        int order;
    } cases[] = {
        {&a, &b, 0, -1}, {&b, &a, 0, 1}, {&a, &c, 0, 0}, // by frame
        {&a, &b, 1, 1},  {&b, &a, 1, -1}, {&a, &c, 1, 0}, // by name bytes
        {&d, &a, 1, -1},                                  // 'B' before 'b'
        {&a, &b, 2, 0},                                   // any other column
        {nullptr, nullptr, 0, 0},
    };
    for (const auto& t : cases)
        EXPECT_EQ(CFrbCueList::fnCompare(t.x, t.y, t.column), t.order)
            << (t.x ? t.x->szName : "-") << " " << (t.y ? t.y->szName : "-") << " column " << t.column;
    // Which end a null cue sorts to is left open. It only has to differ from a real cue and change
    // sign when the arguments are swapped, as a sort needs a consistent order.
    EXPECT_NE(CFrbCueList::fnCompare(nullptr, &a, 0), 0);
    EXPECT_EQ(CFrbCueList::fnCompare(nullptr, &a, 0), -CFrbCueList::fnCompare(&a, nullptr, 0));
}

class CueListDlgTest : public DialogTest {
protected:
    void SetUp() override {
        // The base goes first: it resets the settings and the frame limit and makes the main
        // window before the document is filled.
        DialogTest::SetUp();
        doc.m_nFirst = 1;
        doc.m_nLast = 40;
        doc.m_fRate = 30.0f;
        // The cues are added out of frame order, with two names sharing frame 5 and one cue at 55,
        // past the last frame of 40. The tests count on four listed cues out of five in the
        // document.
        doc.fnAddCuePoint(31, "&p");
        doc.fnAddCuePoint(5, "walk");
        doc.fnAddCuePoint(5, "arm");
        doc.fnAddCuePoint(55, "outside");
        doc.fnAddCuePoint(12, "jump");
    }
    // Reads one cell: column 0 holds the time code, column 1 the name as shown. The list copies
    // the text into the caller's buffer, so pszText and cchTextMax must be set before the message
    // is sent.
    static std::string Item(HWND dlg, int item, int sub) {
        char text[128] = {0};
        LVITEMA it{};
        it.iSubItem = sub;
        it.pszText = text;
        it.cchTextMax = sizeof text;
        ::SendDlgItemMessageA(dlg, 1852, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
        return text;
    }
    static std::vector<std::string> Names(HWND dlg) {
        std::vector<std::string> names;
        const int n = static_cast<int>(::SendDlgItemMessageA(dlg, 1852, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
            names.push_back(Item(dlg, i, 1));
        return names;
    }
    std::vector<std::string> DocNames() const {
        std::vector<std::string> names;
        for (const FrbCue& c : doc.m_cues)
            names.push_back(std::to_string(c.nFrame) + ":" + c.szName);
        return names;
    }
    static int Selected(HWND dlg) {
        // The search starts after the given index, so -1 includes row 0. The answer is the first
        // selected row, or -1 when there is none.
        return static_cast<int>(::SendDlgItemMessageA(dlg, 1852, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    // A click on row `item` of the list (rows below the header).
    void ClickItem(HWND dlg, int item) {
        HWND list = ::GetDlgItem(dlg, 1852);
        RECT r{};
        // The message reads the wanted part of the row from r.left and then overwrites the whole
        // rectangle with the result, so this must be set before the call.
        r.left = LVIR_BOUNDS;
        ASSERT_TRUE(::SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&r)));
        driver.Click(list, r.left + 4, (r.top + r.bottom) / 2);
    }
    void ClickHeader(HWND dlg, int column) {
        HWND list = ::GetDlgItem(dlg, 1852);
        RECT r{};
        ::GetClientRect(list, &r);
        // The header lies along the top of the list, so y = 4 hits it. An x of 5 falls in the
        // first column and two thirds of the width in the second.
        driver.Click(list, column == 0 ? 5 : r.right * 2 / 3, 4);
    }
    static bool Enabled(HWND dlg, int id) { return ::IsWindowEnabled(::GetDlgItem(dlg, id)) != FALSE; }

    CFrbDoc doc;
};

TEST_F(CueListDlgTest, ListsTheCuesInsideTheDocumentWithTheirTimeCodes) {
    CCueListDlg dialog;
    dialog.m_pDoc = &doc;
    Run(dialog, [&](HWND dlg) {
        // In the document's order, the cue past frame 40 left out; "&p" shows
        // frame 31's time code while the document keeps the token.
        EXPECT_EQ(Names(dlg), (std::vector<std::string>{"arm", "walk", "jump", "00:00:01:00"}));
        // Frames count from 1 and time codes from 0: frame 31 is index 30, one second at 30 frames
        // a second, and frame 5 is index 4.
        EXPECT_EQ(Item(dlg, 3, 0), "00:00:01:00");
        EXPECT_EQ(Item(dlg, 0, 0), "00:00:00:04");
        EXPECT_FALSE(Enabled(dlg, 1862)) << "nothing selected: no Edit";
        EXPECT_FALSE(Enabled(dlg, 1863));
        EXPECT_FALSE(Enabled(dlg, 1865));
        // Delete all needs no selection, unlike the three buttons checked before it.
        EXPECT_TRUE(Enabled(dlg, 1864));
        ClickHeader(dlg, 1);
        EXPECT_EQ(Names(dlg), (std::vector<std::string>{"00:00:01:00", "arm", "jump", "walk"})) << "'&' sorts first";
        ClickHeader(dlg, 0);
        // Only the ends are checked by time; "arm" and "walk" share frame 5 and compare as equal
        // in this column.
        EXPECT_EQ(Item(dlg, 0, 0), "00:00:00:04");
        EXPECT_EQ(Item(dlg, 3, 0), "00:00:01:00");
        Press(dlg, IDOK);
    });
    // Sorting reorders the list alone: the document still has its five cues, with the one at frame
    // 55 last.
    EXPECT_EQ(doc.m_cues.size(), 5u);
    EXPECT_STREQ(doc.m_cues.back().szName, "outside");
}

TEST_F(CueListDlgTest, AddRefusesTheSameNameAtTheSameFrame) {
    CCueListDlg dialog;
    dialog.m_pDoc = &doc;
    int changed = 0;
    dialog.m_fnCuesChanged = [&] { ++changed; };
    Run(dialog, [&](HWND dlg) {
        // "walk" at frame 5 exists: refused with its message.
        driver.OnModal([&](kn::ModalLoop& loop) {
            ::SetDlgItemTextA(loop.window, 1831, "walk");
            TypeInto(loop.window, 1834, "4"); // frame index 4: frame 5
            Press(loop.window, IDOK);
        });
        // Pressing the button runs the add dialog's modal loop and returns only when that has
        // closed, so the handler has to be registered beforehand.
        Press(dlg, 1861);
        // The refusal must leave no trace: no change callback and still four rows.
        ASSERT_EQ(driver.MessageBoxes().size(), 1u);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(Names(dlg).size(), 4u);
        // Another name at the same frame is a new cue, listed and selected.
        ClickItem(dlg, 1); // "walk"
        driver.OnModal([&](kn::ModalLoop& loop) {
            ::SetDlgItemTextA(loop.window, 1831, "run");
            TypeInto(loop.window, 1834, "4");
            Press(loop.window, IDOK);
        });
        Press(dlg, 1861);
        // The driver's message boxes add up over the test, so a count still at 1 means that the
        // second add raised none.
        EXPECT_EQ(driver.MessageBoxes().size(), 1u);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(Names(dlg), (std::vector<std::string>{"arm", "walk", "run", "jump", "00:00:01:00"}));
        EXPECT_EQ(Selected(dlg), 2) << "the new cue after the selected one";
        // The new cue takes the selection over from "walk"; two selected rows would leave it
        // unclear which cue Edit or Delete means.
        EXPECT_EQ(::SendDlgItemMessageA(dlg, 1852, LVM_GETSELECTEDCOUNT, 0, 0), 1);
        Press(dlg, IDOK);
    });
    EXPECT_TRUE(doc.fnHasCuePoint(5, "run"));
    EXPECT_EQ(doc.m_cues.size(), 6u);
}

TEST_F(CueListDlgTest, EditKeepsItsOwnNameAndRefusesAnotherCuesName) {
    CCueListDlg dialog;
    dialog.m_pDoc = &doc;
    Run(dialog, [&](HWND dlg) {
        ClickItem(dlg, 1); // "walk" at frame 5
        EXPECT_TRUE(Enabled(dlg, 1862));
        // OK on the unchanged name is no duplicate of itself.
        driver.OnModal([&](kn::ModalLoop& loop) { Press(loop.window, IDOK); });
        Press(dlg, 1862);
        // The duplicate check has to skip the cue being edited, or OK without a change would
        // always be refused.
        EXPECT_TRUE(driver.MessageBoxes().empty());
        // The name of the other cue at frame 5 is refused.
        driver.OnModal([&](kn::ModalLoop& loop) {
            ::SetDlgItemTextA(loop.window, 1831, "arm");
            Press(loop.window, IDOK);
        });
        Press(dlg, 1862);
        EXPECT_EQ(driver.MessageBoxes().size(), 1u);
        // A refused rename must leave the old name in the document.
        EXPECT_TRUE(doc.fnHasCuePoint(5, "walk"));
        // A new name replaces the old in the list and the document.
        driver.OnModal([&](kn::ModalLoop& loop) {
            ::SetDlgItemTextA(loop.window, 1831, "stroll &p");
            Press(loop.window, IDOK);
        });
        Press(dlg, 1862);
        // The list expands the token for frame 5, index 4, while the document goes on storing
        // "&p", as the check after the dialog shows.
        EXPECT_EQ(Item(dlg, 1, 1), "stroll 00:00:00:04");
        Press(dlg, IDOK);
    });
    EXPECT_FALSE(doc.fnHasCuePoint(5, "walk"));
    EXPECT_TRUE(doc.fnHasCuePoint(5, "stroll &p"));
    EXPECT_EQ(doc.m_cues.size(), 5u);
}

TEST_F(CueListDlgTest, DeletingTheLastItemLeavesTheOneAboveSelected) {
    CCueListDlg dialog;
    dialog.m_pDoc = &doc;
    int changed = 0;
    dialog.m_fnCuesChanged = [&] { ++changed; };
    Run(dialog, [&](HWND dlg) {
        // Row 3 is the last of four, so no row moves up into its place and the selection has to
        // fall back to row 2.
        ClickItem(dlg, 3);
        Press(dlg, 1863);
        EXPECT_EQ(Names(dlg), (std::vector<std::string>{"arm", "walk", "jump"}));
        EXPECT_EQ(Selected(dlg), 2);
        // The row reads 00:00:01:00, but the cue must be found in the document by its stored name,
        // "&p".
        EXPECT_FALSE(doc.fnHasCuePoint(31, "&p"));
        EXPECT_EQ(changed, 1);
        Press(dlg, 1864);
        EXPECT_TRUE(Names(dlg).empty());
        EXPECT_FALSE(Enabled(dlg, 1864));
        // The button just pressed is now disabled, and a disabled control that kept the focus
        // would leave the keyboard without a target.
        EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), IDOK) << "an empty list hands the focus to OK";
        Press(dlg, IDOK);
    });
    EXPECT_TRUE(doc.m_cues.empty()) << "delete all takes the cues outside the frames too";
    // One call for the single delete and one for delete all, however many cues that removes.
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(doc.m_nChangeFlags & 64);
}

TEST_F(CueListDlgTest, JumpGoesToTheCuesFrameAndStaysOpen) {
    CCueListDlg dialog;
    dialog.m_pDoc = &doc;
    std::vector<int> jumps;
    // The callback captures this by reference, so the same open dialog can first see a jump
    // succeed and then see one fail.
    BOOL answer = TRUE;
    dialog.m_fnJump = [&](int frame) {
        jumps.push_back(frame);
        if (!answer)
            c32SetDLLErrInfo(nullptr, 1001, 2, 14033, 1, 1);
        return answer;
    };
    Run(dialog, [&](HWND dlg) {
        ClickItem(dlg, 2);
        Press(dlg, 1865);
        // The callback gets the document's frame number, 12, not the time code's index of 11.
        EXPECT_EQ(jumps, std::vector<int>{12});
        EXPECT_TRUE(::IsWindowVisible(dlg));
        // The selection survives the jump, so the next press goes to the same cue.
        EXPECT_EQ(Selected(dlg), 2);
        answer = FALSE; // a failed jump tells the recorded error
        Press(dlg, 1865);
        EXPECT_EQ(driver.MessageBoxes().size(), 1u);
        Press(dlg, IDOK);
    });
    // The failed jump counts as well, since the callback stores the frame before it looks at the
    // answer.
    EXPECT_EQ(jumps.size(), 2u);
}

TEST_F(CueListDlgTest, GoToTakesTheFramePickedByItsCue) {
    CGoToFrameDlg dialog;
    dialog.m_pDoc = &doc;
    dialog.m_nFrame = 3;
    dialog.m_nFirst = 1;
    dialog.m_nLast = 40;
    ASSERT_EQ(Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(Names(dlg).size(), 4u);
        EXPECT_EQ(Text(dlg, 1833), "02") << "the current frame, index 2";
        ClickItem(dlg, 2); // "jump", frame 12
        // Clicking a cue puts its index into the time fields, 12 - 1 = 11; OK turns that back into
        // frame 12.
        EXPECT_EQ(Text(dlg, 1833), "11");
        Press(dlg, IDOK);
    }), IDOK);
    EXPECT_EQ(dialog.m_nFrame, 12);
}

TEST_F(CueListDlgTest, GoToRefusesAFramePastTheDocument) {
    CGoToFrameDlg dialog;
    dialog.m_pDoc = &doc;
    dialog.m_nFrame = 1;
    dialog.m_nFirst = 1;
    dialog.m_nLast = 40;
    const INT_PTR result = Run(dialog, [&](HWND dlg) {
        // 2 * 30 = 60 is frame 61, past the last frame of 40, so OK must leave the dialog open.
        TypeInto(dlg, 1832, "2"); // two seconds: index 60
        Press(dlg, IDOK);
        EXPECT_TRUE(::IsWindowVisible(dlg));
        Press(dlg, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // After the cancel the caller still finds the frame it passed in.
    EXPECT_EQ(dialog.m_nFrame, 1);
}

} // namespace
