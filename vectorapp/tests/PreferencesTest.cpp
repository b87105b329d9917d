// Preferences: the page "General" in the suite's sheet (its controls, the
// sheet's validate and apply), and the edited preferences applied to the
// program and every open document.

#include <gtest/gtest.h>

#include <functional>

#include "platform/mfc/CDocTemplate.h"
#include "platform/suite/z32file/Preference.h"
#include "vectorapp/view/VxUndo.h"
#include "platform/user/User.h"
#include "vector/render/CzGraphics.h"
#include "vectorapp/VxPrefPage.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"
#include "vectorapp/view/VxView.h"

namespace {

// Runs the preferences through the started program: SetUp copies the global settings, each test
// changes them through the sheet or directly, and TearDown copies them back. Without that copy,
// one test's edits would be the next one's starting point.
class PreferencesTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
        saved.fnCopy(VxPreferences());
    }
    void TearDown() override {
        VxPreferences().fnCopy(saved);
        // A test's observer holds references to locals that are gone by now, so it has to be
        // cleared before the base class shuts the program down and a bar could be notified.
        VxBarObserverHook() = nullptr;
        VxAppTest::TearDown();
    }
    // #32770 is the window class of Win32 dialogs, and a page is a dialog that is a child of the
    // sheet. The first such child is returned, or null when there is none.
    static HWND PageOf(HWND sheet) { return ::FindWindowExA(sheet, nullptr, "#32770", nullptr); }
    // F6 with a script run on the page; the sheet is closed with OK (and,
    // when the page refuses, with Cancel). The page's validate answer of
    // the OK is noted.
    void RunSheet(const std::function<void(HWND)>& script, bool cancel = false) {
        // Queued before F6 is pressed, because the sheet runs its own modal loop and the test gets
        // control only inside it. The script is held by reference, so the sheet has to open and
        // close before RunSheet returns.
        driver.OnModal([&, cancel](kn::ModalLoop& loop) {
            HWND page = PageOf(loop.window);
            ASSERT_NE(page, nullptr);
            script(page);
            if (cancel) {
                driver.Click(::GetDlgItem(loop.window, IDCANCEL));
                return;
            }
            ::SendMessageA(page, WM_COMMAND, 10, 0);
            // DWLP_MSGRESULT is where a dialog procedure leaves its answer: 0 accepts, otherwise
            // it is the id of the refused control. It is read before OK is clicked, since an
            // accepted OK destroys the page.
            validated = static_cast<int>(::GetWindowLongPtrA(page, DWLP_MSGRESULT));
            driver.Click(::GetDlgItem(loop.window, IDOK));
            if (::IsWindow(loop.window))
                driver.Click(::GetDlgItem(loop.window, IDCANCEL));
        });
        driver.PressKey(VK_F6);
        driver.PumpUntilIdle();
    }
    static void SetText(HWND page, int id, const char* text) { ::SetDlgItemTextA(page, id, text); }
    static bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }

    CPreferenceConfig saved;
    // No case expects -1, so a first sheet that never opened fails the comparison. The value is
    // not reset between runs, and one closed with Cancel leaves it alone.
    int validated = -1;
};

TEST_F(PreferencesTest, ThePageShowsTheSettingsAndValidatesItsEdits) {
    struct Case {
        const char* name;
        std::function<void(CPreferenceConfig&)> settings;
        std::function<void(HWND)> edit;
        // The id of the first control found wrong: 1541 is the undo level, 1542 the recent file
        // count and 1543 the title safe margin. 0 means the page accepts its edits.
        int validate; // the sheet's validate answer
        std::function<void(HWND)> shown;
    } cases[] = {
        {"a movement of 0.1 shows the tenth",
         [](CPreferenceConfig& p) { p.m_dMovement = 0.1; }, [](HWND) {}, 0,
         [](HWND page) { EXPECT_TRUE(Checked(page, 1502)); EXPECT_FALSE(Checked(page, 1501)); }},
        {"any movement but exactly 1 shows the tenth",
         [](CPreferenceConfig& p) { p.m_dMovement = 0.999; }, [](HWND) {}, 0,
         [](HWND page) { EXPECT_TRUE(Checked(page, 1502)); }},
        {"a title safe margin of 9 is refused",
         [](CPreferenceConfig&) {}, [](HWND page) { SetText(page, 1543, "9"); }, 1543, nullptr},
        {"no recent files is refused",
         [](CPreferenceConfig&) {}, [](HWND page) { SetText(page, 1542, "0"); }, 1542, nullptr},
        {"the level is checked first",
         [](CPreferenceConfig&) {},
         [](HWND page) {
             // Both values are out of range, and the answer 1541 instead of 1543 shows the order
             // in which they are tested.
             SetText(page, 1543, "9");
             SetText(page, 1541, "100");
         },
         1541, nullptr},
        {"undo off keeps the level edit disabled but still checked",
         [](CPreferenceConfig& p) { p.m_bUndo = 0; }, [](HWND page) { SetText(page, 1541, "150"); }, 1541,
         [](HWND page) {
             EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, 1541)));
             EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, 1621)));
         }},
        {"the filter off shows the kept standard, disabled",
         [](CPreferenceConfig& p) {
             // A filter of 2 means off, and the standard then lives in m_nColorStandard alone. The
             // 1 kept there ticks 1506, the same button a filter of 1 ticks in the next test.
             p.m_nColorFilter = 2;
             p.m_nColorStandard = 1;
         },
         [](HWND) {}, 0,
         [](HWND page) {
             EXPECT_FALSE(Checked(page, 1522));
             EXPECT_TRUE(Checked(page, 1506));
             EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, 1506)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted case applies its edits, so each case starts again from the saved settings.
        VxPreferences().fnCopy(saved);
        c.settings(VxPreferences());
        CPreferenceConfig before;
        before.fnCopy(VxPreferences());
        RunSheet([&](HWND page) {
            if (c.shown)
                c.shown(page);
            c.edit(page);
        });
        EXPECT_EQ(validated, c.validate);
        if (c.validate) {
            // Refused: nothing applied.
            EXPECT_EQ(VxPreferences().m_nTitleSafe, before.m_nTitleSafe);
            EXPECT_EQ(VxPreferences().m_nMRU, before.m_nMRU);
        }
    }
}

TEST_F(PreferencesTest, TheFilterTurnedOffAndOnKeepsItsStandardAndApplyStoresTheControls) {
    VxPreferences().m_nColorFilter = 1; // PAL
    RunSheet([&](HWND page) {
        driver.SaveSnapshot(::GetParent(page), kntest::ScratchFolder("prefs") + "/dialog-309.png");
        EXPECT_TRUE(Checked(page, 1522));
        EXPECT_TRUE(Checked(page, 1506));
        // The first click turns the filter off and disables the standards, the second turns it on
        // again. Neither may move the choice from 1506.
        driver.Click(::GetDlgItem(page, 1522));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, 1505)));
        driver.Click(::GetDlgItem(page, 1522));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, 1505)));
        EXPECT_TRUE(Checked(page, 1506)) << "PAL stays PAL";
        SetText(page, 1541, "20");
        SetText(page, 1542, "4");
        SetText(page, 1543, "15");
        driver.Click(::GetDlgItem(page, 1503));
        driver.Click(::GetDlgItem(page, 1502));
    });
    const CPreferenceConfig& p = VxPreferences();
    EXPECT_EQ(p.m_nColorFilter, 1);
    EXPECT_EQ(p.m_nUndoLevel, 20);
    EXPECT_EQ(p.m_nMRU, 4);
    EXPECT_EQ(p.m_nTitleSafe, 15);
    EXPECT_EQ(p.m_nSelectMode, 0);
    EXPECT_DOUBLE_EQ(p.m_dMovement, 0.1);

    // The filter off keeps the standard for the next time.
    RunSheet([&](HWND page) { driver.Click(::GetDlgItem(page, 1522)); });
    // The filter and its standard part here: a filter of 1 becomes 2 for off, while the 1 goes to
    // m_nColorStandard, from where the page can tick PAL again.
    EXPECT_EQ(VxPreferences().m_nColorFilter, 2);
    EXPECT_EQ(VxPreferences().m_nColorStandard, 1);
    // Cancel applies nothing.
    RunSheet([&](HWND page) { SetText(page, 1542, "2"); }, true);
    EXPECT_EQ(VxPreferences().m_nMRU, 4);
}

// Leaves the sheet out: Edit prepares the page's copy of the settings, and fnApplyPreferences on
// the frame then carries the change into the program.
class ApplyPreferencesTest : public PreferencesTest {
public:
    // The edited copy as the applied one with a change.
    void Edit(const std::function<void(CPreferenceConfig&)>& change) {
        VxPreferencePage().fnCopy(VxPreferences());
        change(VxPreferencePage());
    }
};

TEST_F(ApplyPreferencesTest, ChangesReachTheBarsTheRecentFilesAndEveryDocument) {
    CVxDoc* a = NewDoc();
    CVxDoc* b = NewDoc();
    ASSERT_TRUE(a && b);
    // Stands for a text session in b. None is given to a, so the apply also meets a document
    // without this one.
    CVxUndoMgr text;
    b->m_pTextUndoMgr = &text;
    VxPreferences().m_bUndo = 1;
    VxPreferences().m_nUndoLevel = 10;
    a->m_undoMgr.fnSetUndoLevel(10);
    b->m_undoMgr.fnSetUndoLevel(10);
    // 65536 is the level the text session keeps whenever undo is on; it does not follow the user's
    // level.
    text.fnSetUndoLevel(65536);

    HintRecorder hintsOfA, hintsOfB;
    a->AddView(&hintsOfA);
    b->AddView(&hintsOfB);
    // The display quality case relies on b being the active document, as it looks for hint 1 in b
    // alone.
    ASSERT_EQ(VxCurrentDoc(), b);
    std::vector<std::pair<std::string, WPARAM>> heard;
    VxBarObserverHook() = [&](const char* bar, unsigned code, WPARAM w, LPARAM) {
        if (code == VXN_COLORFILTER)
            heard.emplace_back(bar, w);
    };
    // The cases build on one another and must keep their order: the level goes from 10 to 20, to 0
    // with undo off, then to 7 when undo is back on.
    struct Case {
        const char* name;
        std::function<void(CPreferenceConfig&)> change;
        std::function<void()> check;
    } cases[] = {
        {"the colour filter", [](CPreferenceConfig& p) { p.m_nColorFilter = (p.m_nColorFilter + 1) % 3; },
         [&] {
             // The step modulo 3 turns 2 into 0 and otherwise adds 1, so the value always changes
             // and one notice must be heard.
             ASSERT_EQ(heard.size(), 1u);
             EXPECT_EQ(heard[0], std::make_pair(std::string("opt"), WPARAM(VxPreferences().m_nColorFilter)));
         }},
        {"a level change only: the documents' managers", [](CPreferenceConfig& p) { p.m_nUndoLevel = 20; },
         [&] {
             EXPECT_EQ(a->m_undoMgr.fnGetUndoLevel(), 20);
             EXPECT_EQ(b->m_undoMgr.fnGetUndoLevel(), 20);
             EXPECT_EQ(text.fnGetUndoLevel(), 65536);
         }},
        {"undo off: both managers of every document", [](CPreferenceConfig& p) { p.m_bUndo = 0; },
         [&] {
             EXPECT_EQ(a->m_undoMgr.fnGetUndoLevel(), 0);
             EXPECT_EQ(b->m_undoMgr.fnGetUndoLevel(), 0);
             EXPECT_EQ(text.fnGetUndoLevel(), 0);
         }},
        {"undo on: the level, and the text session's own", [](CPreferenceConfig& p) {
             p.m_bUndo = 1;
             p.m_nUndoLevel = 7;
         },
         [&] {
             EXPECT_EQ(a->m_undoMgr.fnGetUndoLevel(), 7);
             EXPECT_EQ(b->m_undoMgr.fnGetUndoLevel(), 7);
             EXPECT_EQ(text.fnGetUndoLevel(), 65536);
         }},
        {"the display quality: the active document is drawn again", [](CPreferenceConfig& p) { p.m_nDisplayQuality = 1; },
         [&] {
             EXPECT_EQ(CzGraphics::fnGetQuality(), 1);
             EXPECT_TRUE(hintsOfB.Heard(1));
         }},
        {"the title-safe margin: every document's views", [](CPreferenceConfig& p) { p.m_nTitleSafe += 5; },
         [&] {
             EXPECT_TRUE(hintsOfA.Heard(18));
             EXPECT_TRUE(hintsOfB.Heard(18));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        hintsOfA.hints.clear();
        hintsOfB.hints.clear();
        Edit(c.change);
        // Worked out before the apply, which makes the two copies equal.
        const bool margin = VxPreferencePage().m_nTitleSafe != VxPreferences().m_nTitleSafe;
        EXPECT_TRUE(frame->fnApplyPreferences());
        c.check();
        EXPECT_EQ(hintsOfA.Heard(18), margin) << "hint 18 only when the margin changes";
    }
    CzGraphics::fnSetQuality(0);
    // text is a local and b lives on after it, so the pointer must not stay behind.
    b->m_pTextUndoMgr = nullptr;
}

TEST_F(ApplyPreferencesTest, TheRecentFileCountIsResizedAndAFailureIsShown) {
    VxPreferences().m_nMRU = 9;
    Edit([](CPreferenceConfig& p) { p.m_nMRU = 3; });
    EXPECT_TRUE(frame->fnApplyPreferences());
    EXPECT_EQ(app->recentCounts, (std::vector<int>{3}));
    EXPECT_EQ(VxPreferences().m_nMRU, 3);

    // Makes the resize fail. The return value is left unchecked here; only the one new message box
    // counts.
    app->recentFails = true;
    const size_t boxes = driver.MessageBoxes().size();
    Edit([](CPreferenceConfig& p) { p.m_nMRU = 5; });
    frame->fnApplyPreferences();
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(driver.MessageBoxes().back().text,
              "Cannot change the number of files shown in the recent files list.");
}

} // namespace
