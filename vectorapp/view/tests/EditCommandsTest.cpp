// The Edit menu: which commands are enabled for each tool and selection,
// the Undo and Redo texts, the rewind before an animated step, and what each
// command does when its record cannot be built or is refused.

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/mfc/CCmdTarget.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxEditDlgs.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/tests/UndoFixture.h"

namespace {

// Runs Edit menu commands by id against the fixture's six objects and checks the menu's state, the
// undo manager's counts and whether the document changed. Menu state is read by sending a
// TestCmdUI through the view's own update handling, which leaves its answers in a State. A command
// that opens a dialog or message box does not return before that is closed, so a script for it is
// queued with driver.OnModal ahead of the command. Failures are forced through static counters of
// CVxUndo, set just before a command and cleared right after it.
struct State {
    // Stays true when no handler calls Enable, so an item that nobody disables reads as enabled.
    bool enabled = true;
    int checked = 0;
    std::string text;
};

// Overrides the calls with which an update handler changes a menu item and keeps their arguments,
// so the handlers can be run without a menu.
class TestCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override { state.enabled = bOn != FALSE; }
    void SetCheck(int nCheck = 1) override { state.checked = nCheck; }
    // A null text is kept as an empty string, because a std::string cannot be assigned from null.
    void SetText(LPCSTR text) override { state.text = text ? text : ""; }
    State state;
};

class EditCommandsTest : public UndoTest {
public:
    // Builds a new object for each question, so nothing from an earlier id remains in the answer.
    State StateOf(UINT id) {
        TestCmdUI ui;
        ui.m_nID = id;
        // FALSE tells DoUpdate not to disable an item that has no handler.
        ui.DoUpdate(view, FALSE);
        return ui.state;
    }
    // The notification codes the main frame hears while the body runs.
    template <class Body> std::vector<unsigned> Notified(Body&& body) {
        std::vector<unsigned> codes;
        // The earlier hook is kept and called from the new one, so the main frame's normal
        // handling goes on while codes are collected. The lambda holds references to locals, so
        // the old hook is put back before they go out of scope.
        VxFrameNotifier old = VxFrameNotifyHook();
        VxFrameNotifyHook() = [&](CWnd* s, unsigned c, WPARAM w, LPARAM l) -> LRESULT {
            codes.push_back(c);
            return old ? old(s, c, w, l) : 0;
        };
        body();
        VxFrameNotifyHook() = old;
        return codes;
    }
    static bool Has(const std::vector<unsigned>& codes, unsigned code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
};

TEST_F(EditCommandsTest, EnablingFollowsTheToolAndTheSelection) {
    // Fixture order: 0 A, 1 B, 2 text, 3 C and 4 D grouped, 5 E.
    struct Sel {
        const char* name;
        std::vector<int> indices;
        // Expected for: Cut, Bring to Front, Send to Back, Group, Ungroup.
        bool cut, front, back, group, ungroup;
    };
    // Bringing forward needs the top object to be unselected, and sending back the bottom one. A
    // whole group counts as a single object, so {3, 4} cannot be grouped again, while {1, 3} can
    // be grouped but not ungrouped.
    const Sel states[] = {
        {"none", {}, false, false, false, false, false},
        {"one", {1}, true, true, true, false, false},
        {"the top object", {5}, true, false, true, false, false},
        {"the bottom object", {0}, true, true, false, false, false},
        {"one whole group", {3, 4}, true, true, true, false, true},
        {"a group member among several", {1, 3}, true, true, true, true, false},
    };
    // Relies on the tool ids being consecutive from the Object tool to the Zoom tool.
    for (int tool = VXTOOL_OBJECT; tool <= VXTOOL_ZOOM; ++tool) {
        ASSERT_TRUE(VxTools().fnSelectTool(tool));
        // With these tools command 33110, which selects everything, is disabled whatever the
        // selection is.
        const bool busyTool = tool == 503 || (tool >= 505 && tool <= 508);
        // The Envelope and node tools work on one object: more selected
        // count as no selection. The Text tool never has a selection.
        const bool oneObject = tool == VXTOOL_ENVELOPE || tool == VXTOOL_ADJUST || tool == VXTOOL_PATH;
        const bool noSelection = tool == VXTOOL_TEXT;
        for (const Sel& given : states) {
            SCOPED_TRACE(testing::Message() << "tool " << tool << ", " << given.name);
            Select(given.indices);
            const Sel nothing = {given.name, given.indices, false, false, false, false, false};
            // Chooses the expected row. Under the Envelope tool {1} keeps its own row, while {3,
            // 4} is expected to disable what an empty selection disables, although it is one
            // group.
            const Sel& s = noSelection || (oneObject && given.indices.size() > 1) ? nothing : given;
            // These ids, Cut, Delete and Duplicate among them, need no more than some selection.
            for (UINT id : {33104u, 33105u, 33120u, 33121u, 33111u})
                EXPECT_EQ(StateOf(id).enabled, s.cut) << id;
            EXPECT_EQ(StateOf(33112).enabled, s.front);
            EXPECT_EQ(StateOf(33113).enabled, s.front);
            EXPECT_EQ(StateOf(33114).enabled, s.back);
            EXPECT_EQ(StateOf(33115).enabled, s.back);
            // Reverse, Align and Group share one condition: the selection must hold more than one
            // unit, a group counting as one.
            for (UINT id : {33116u, 33117u, 33118u})
                EXPECT_EQ(StateOf(id).enabled, s.group) << id;
            // The Moving Path tool turns Ungroup off even for a whole group.
            EXPECT_EQ(StateOf(33119).enabled, s.ungroup && tool != VXTOOL_MOVINGPATH);
            EXPECT_EQ(StateOf(33110).enabled, !busyTool);
            EXPECT_TRUE(StateOf(33122).enabled);
        }
    }
    VxTools().fnSelectTool(VXTOOL_OBJECT);
    Select({0, 1, 2, 3, 4, 5});
    EXPECT_FALSE(StateOf(33110).enabled) << "everything is selected already";
    // The two snap settings are checked apart: grid on must tick 33123 and leave 33122 clear, and
    // command 33122 then turns guides on.
    view->m_bSnapToGrid = TRUE;
    EXPECT_EQ(StateOf(33123).checked, 1);
    EXPECT_EQ(StateOf(33122).checked, 0);
    Command(33122);
    EXPECT_TRUE(view->m_bSnapToGuides);
}

TEST_F(EditCommandsTest, UndoAndRedoAreNamedAfterTheRecord) {
    EXPECT_EQ(StateOf(33101).text, "&Undo\tCtrl+Z");
    EXPECT_FALSE(StateOf(33101).enabled);
    EXPECT_FALSE(StateOf(33103).enabled);
    Select({1});
    Command(33104);
    EXPECT_EQ(StateOf(33101).text, "&Undo Cut\tCtrl+Z");
    EXPECT_TRUE(StateOf(33101).enabled);
    EXPECT_EQ(StateOf(33102).text, "&Redo\tCtrl+Y");
    EXPECT_FALSE(StateOf(33102).enabled);
    Command(33101);
    EXPECT_EQ(StateOf(33102).text, "&Redo Cut\tCtrl+Y");
    EXPECT_TRUE(StateOf(33102).enabled);
    EXPECT_TRUE(StateOf(33103).enabled);
    // Redone so that there is a Cut record again, which the save below has to take out of reach.
    Command(33102);

    // Saved edits cannot be undone.
    const std::string path = kntest::ScratchFolder("undo") + "/saved.zvx";
    ASSERT_TRUE(doc->fnSaveTo(path.c_str()));
    EXPECT_FALSE(StateOf(33101).enabled);
    EXPECT_EQ(StateOf(33101).text, "&Undo\tCtrl+Z");

    // With undo off the level is 0: plain texts, disabled, and an edit
    // happens without a record.
    doc->m_undoMgr.fnSetUndoLevel(0);
    // This preference is global to the program, so it is set back to 1 at the end for the tests
    // that follow.
    VxPreferences().m_bUndo = 0;
    Select({0});
    Command(33120);
    // Six objects less the Cut one, which the redo removed again, less this deletion leaves four.
    EXPECT_EQ(doc->m_objs.fnGetObjNo(), 4);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    EXPECT_EQ(StateOf(33101).text, "&Undo\tCtrl+Z");
    EXPECT_FALSE(StateOf(33101).enabled);
    EXPECT_EQ(StateOf(33102).text, "&Redo\tCtrl+Y");
    EXPECT_FALSE(StateOf(33103).enabled);
    VxPreferences().m_bUndo = 1;
}

TEST_F(EditCommandsTest, AnAnimatedStepRewindsToTimeZeroOnlyForRecordsThatTakeIt) {
    struct Case {
        const char* name;
        UINT command;
        bool rewinds;
    };
    // Undoing a group or an order change rewinds the time, while undoing a deletion or a duplicate
    // runs at the current time.
    const Case cases[] = {{"group", 33118, true}, {"bring forward", 33113, true}, {"delete", 33120, false},
                          {"duplicate", 33121, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        VxTools().fnSelectTool(VXTOOL_OBJECT);
        Select({0, 1});
        Command(c.command);
        ASSERT_EQ(doc->m_undoMgr.fnGetUndoCount(), 1);
        // The edit is made at time zero and the time is moved afterwards, so a rewind shows as a
        // step from 0.5 back to 0.
        ASSERT_TRUE(doc->fnGoTo(0.5));
        // Selected after the edit, because it is the tool in use at the moment of the undo that
        // decides about the rewind.
        VxTools().fnSelectTool(VXTOOL_MOVINGPATH);
        const auto codes = Notified([&] { Command(33101); });
        EXPECT_EQ(Has(codes, VXN_TIMECHANGE), c.rewinds);
        EXPECT_DOUBLE_EQ(doc->m_objs.fnGetCurTime(), c.rewinds ? 0.0 : 0.5);
        EXPECT_EQ(doc->m_undoMgr.fnGetRedoCount(), 1) << "and then undid";
        // Away from the Moving Path tool nothing rewinds.
        ASSERT_TRUE(doc->fnGoTo(0.5));
        VxTools().fnSelectTool(VXTOOL_OBJECT);
        const auto again = Notified([&] { Command(33102); });
        EXPECT_FALSE(Has(again, VXN_TIMECHANGE));
        EXPECT_DOUBLE_EQ(doc->m_objs.fnGetCurTime(), 0.5);
        doc->fnGoTo(0.0);
    }
}

TEST_F(EditCommandsTest, ARecordThatCannotBeBuiltOrIsRefused) {
    // Queues a script for the next dialog that picks button 1502, the first choice after None in
    // the horizontal group, and presses OK.
    auto alignLeft = [this] {
        driver.OnModal([this](kn::ModalLoop& loop) {
            ::CheckRadioButton(loop.window, 1501, 1504, 1502);
            driver.Click(::GetDlgItem(loop.window, IDOK));
        });
    };
    struct Case {
        const char* name;
        UINT command;
        std::vector<int> selection;
        bool refuse;       // refused by the manager, else no memory
        bool keepsChange;  // the document changed all the same
        std::string box;   // the message shown
    };
    const std::string noMemory = "Not enough memory.";
    // The first eight cases leave the document alone when no record can be kept. The last four,
    // order changes and Duplicate, still go through and just cannot be undone. Align is the one
    // command that reports lack of memory for a refused record too.
    const Case cases[] = {
        {"delete, no memory", 33120, {1}, false, false, noMemory},
        {"group, no memory", 33118, {0, 1}, false, false, noMemory},
        {"ungroup, no memory", 33119, {3, 4}, false, false, noMemory},
        {"align, no memory", 33117, {0, 1}, false, false, noMemory},
        {"delete, refused", 33120, {1}, true, false, ""},
        {"group, refused", 33118, {0, 1}, true, false, ""},
        {"ungroup, refused", 33119, {3, 4}, true, false, ""},
        {"align, refused", 33117, {0, 1}, true, false, noMemory},
        {"bring to front, no memory", 33112, {1}, false, true, noMemory},
        {"send backward, refused", 33115, {1}, true, true, ""},
        {"reverse, no memory", 33116, {0, 5}, false, true, noMemory},
        {"duplicate, refused", 33121, {1}, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        Boxes();
        Select(c.selection);
        const Bytes s0 = S();
        // The counters are set after the reset and the selection, so that these steps cannot use
        // up the single failure meant for the command.
        if (c.refuse)
            CVxUndo::s_nRefuseNext = 1;
        else
            CVxUndo::s_nFailNewNext = 1;
        // Align opens its dialog inside Command, so the script has to be waiting before the call.
        if (c.command == 33117)
            alignLeft();
        Command(c.command);
        // Cleared in case the command did not use its failure, which would otherwise hit the next
        // case.
        CVxUndo::s_nRefuseNext = CVxUndo::s_nFailNewNext = 0;
        EXPECT_EQ(S() != s0, c.keepsChange);
        EXPECT_EQ(doc->IsModified() != FALSE, c.keepsChange) << "marked modified whenever it changed";
        EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
        const std::string boxes = Boxes();
        // A case without an expected text rules out the memory message but accepts any other box.
        if (c.box.empty())
            EXPECT_EQ(boxes.find(noMemory), std::string::npos) << boxes;
        else
            EXPECT_NE(boxes.find(c.box), std::string::npos) << boxes;
    }
}

TEST_F(EditCommandsTest, UngroupOutsideThePasteboardAsksFirst) {
    Select({3, 4});
    // Moves the objects directly in the list instead of by a command, so no undo record is made
    // and the count of 0 below speaks for the refused Ungroup alone.
    doc->m_objs.fnMoveSel(CPointd(5000.3, 4000.7));
    const Bytes s0 = S();
    driver.OnModal([&](kn::ModalLoop& box) { driver.Click(::GetDlgItem(box.window, IDNO)); });
    Command(33119);
    EXPECT_TRUE(S() == s0) << "No leaves the group";
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    // Fatal on failure, because back() on an empty list is undefined.
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_EQ(driver.MessageBoxes().back().text,
              "Some selected objects are outside the document boundary.\nDo you want to complete this action?");
    EXPECT_EQ(driver.MessageBoxes().back().answer, IDNO);
    // Yes ungroups.
    Command(33119);
    // No script was queued for this second run, so the driver's own answer to the box let the
    // ungrouping through.
    EXPECT_TRUE(S() != s0);
    EXPECT_FALSE(doc->m_objs.fnCanUngroupSel());
}

TEST_F(EditCommandsTest, DuplicateOffsetsOnlyWhileTheCopyStaysOnThePasteboard) {
    // Object 5 moved to the pasteboard's right edge: a copy 10 further right
    // would leave it, so the copy lies exactly on its source.
    const CRectd board = doc->fnGetPasteboardRect();
    Select({5});
    const CRectd r = doc->m_objs.fnGetSelRect();
    // Puts the object's left edge 5 inside the board's right edge. A copy shifted by 10 would
    // start 5 beyond it, outside the board altogether.
    doc->m_objs.fnMoveSel(CPointd(board.right - r.left - 5.0, 0.0));
    struct Case {
        int index;
        double dx;
    };
    for (const Case& c : {Case{5, 0.0}, Case{1, 10.0}}) {
        Select({c.index});
        const CPointd source = doc->m_objs.fnGetObj(c.index)->fnGetObjPos();
        const int n = doc->m_objs.fnGetObjNo();
        Command(33121);
        ASSERT_EQ(doc->m_objs.fnGetObjNo(), n + 1);
        // The copy is appended, so the count before the command is its index.
        const CPointd copy = doc->m_objs.fnGetObj(n)->fnGetObjPos();
        EXPECT_DOUBLE_EQ(copy.x - source.x, c.dx);
        // The same value is expected vertically: a copy that would leave the board sideways loses
        // its vertical offset as well, so both apply or neither does.
        EXPECT_DOUBLE_EQ(copy.y - source.y, c.dx);
        EXPECT_EQ(Selection(), std::vector<int>{n}) << "the copy is the selection";
    }
}

TEST_F(EditCommandsTest, OrderCommandsDoNothingWhenTheEndObjectIsSelected) {
    // Object 1 could still move up, but the selected top object 5 stops the command for the whole
    // selection.
    Select({1, 5});
    const Bytes s0 = S();
    Command(33113);
    Command(33112);
    EXPECT_TRUE(S() == s0);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    EXPECT_FALSE(doc->IsModified());
    // Reverse of one object changes nothing, nor does its undo.
    Select({2});
    // Command runs Reverse here although the menu offers it just for several units, so the handler
    // itself must cope with one object.
    Command(33116);
    EXPECT_TRUE(S() == s0);
    Command(33101);
    EXPECT_TRUE(S() == s0);
}

TEST_F(EditCommandsTest, TheAlignDialogStartsAtNoneAndReturnsItsChoices) {
    struct Case {
        // -1 stands for None, and 0 to 2 for the three choices after it in each group.
        int h, v;
    };
    for (const Case& c : {Case{-1, -1}, Case{0, 2}, Case{2, -1}, Case{-1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.v);
        CAlignDlg dialog(frame);
        bool noneChecked = false;
        driver.OnModal([&](kn::ModalLoop& loop) {
            // Read before the buttons are changed. The choices map to ids by addition: horizontal
            // -1 is 1501 and 2 is 1504, vertical -1 is 1505 and 2 is 1508.
            noneChecked = ::IsDlgButtonChecked(loop.window, 1501) && ::IsDlgButtonChecked(loop.window, 1505);
            ::CheckRadioButton(loop.window, 1501, 1504, 1502 + c.h);
            ::CheckRadioButton(loop.window, 1505, 1508, 1506 + c.v);
            driver.Click(::GetDlgItem(loop.window, IDOK));
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_TRUE(noneChecked);
        EXPECT_EQ(dialog.m_nHorz, c.h);
        EXPECT_EQ(dialog.m_nVert, c.v);
    }
    // Both None: Align does nothing.
    Select({0, 1});
    const Bytes s0 = S();
    // Presses OK without touching the buttons, so the dialog returns None for both directions.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    Command(33117);
    EXPECT_TRUE(S() == s0);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
}

TEST_F(EditCommandsTest, GridAndGuideOptionsRecordOnlyAChange) {
    struct Case {
        const char* name;
        const char* spacing;  // typed into the horizontal spacing; null: untouched
        bool refused;         // the manager refuses the record
        bool changes;
    };
    const Case cases[] = {
        {"OK without a change", nullptr, false, false},
        {"a new spacing", "37", false, true},
        {"a new spacing, the record refused", "23", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDocument();
        Boxes();
        const Bytes s0 = S();
        driver.OnModal([&](kn::ModalLoop& loop) {
            if (c.spacing) {
                // The old text is selected in full first, so the typed digits replace it instead
                // of joining it.
                HWND edit = ::GetDlgItem(loop.window, IDC_GG_SPACING_X);
                ::SetFocus(edit);
                ::SendMessage(edit, EM_SETSEL, 0, -1);
                driver.Type(c.spacing);
            }
            driver.Click(::GetDlgItem(loop.window, IDOK));
        });
        CVxUndo::s_nRefuseNext = c.refused ? 1 : 0;
        Command(33211);
        CVxUndo::s_nRefuseNext = 0;
        // A box is expected just for the refused record; accepting unchanged values stays silent.
        EXPECT_EQ(Boxes() != "", c.refused);
        EXPECT_EQ(doc->IsModified() != FALSE, c.changes);
        EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), c.changes ? 1 : 0);
        EXPECT_EQ(S() != s0, c.changes);
        // Past this point there is just the case that typed 37, which is why the value is written
        // out below.
        if (!c.changes)
            continue;
        EXPECT_DOUBLE_EQ(VxGetGridGuideOpt(doc).dSpacingX, 37.0);
        // The doubled ampersand shows as a single one in a menu, where a lone one would mark a
        // shortcut letter.
        EXPECT_EQ(MenuText(33101), "&Undo Set Grid && Guide Options\tCtrl+Z");
        const Bytes s1 = S();
        // The second round checks that the record can still switch between both states after it
        // has been used once each way.
        for (int round = 0; round < 2; ++round) {
            Command(33101);
            ASSERT_TRUE(S() == s0);
            Command(33102);
            ASSERT_TRUE(S() == s1);
        }
    }
}

} // namespace
