// Preferences: the page "General" of the suite's sheet (its fields, checks
// and the sheet's validation) and the confirmed settings applied to the
// program, its recent-file menus and the open documents.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CRecentFileList.h"
#include "platform/user/User.h"

namespace {

// Runs the real preferences sheet through a driven user interface and checks the stored settings,
// the menus and the open document afterwards. RunSheet hangs a script on the next modal loop,
// opens the sheet by command, lets the script edit the page, asks the page to validate and then
// confirms or cancels. Tests put their starting values straight into FrbSettingsValues(), which is
// shared state, so SetUp copies it and TearDown puts the copy back.
class PreferencesTest : public FbAppTest {
public:
    void SetUp() override {
        FbAppTest::SetUp();
        saved = FrbSettingsValues();
    }
    void TearDown() override {
        // Tests write through the returned reference, so without this their values would carry
        // over into later tests of the same process.
        FrbSettingsValues() = saved;
        FbAppTest::TearDown();
    }
    bool OpenClip() {
        const std::string clip = fbtest::MakeFfv1Clip("prefs.avi", 64, 48, 2);
        if (clip.empty())
            return false;
        EXPECT_TRUE(Start(clip));
        return FrbActiveView() != nullptr;
    }
    // "#32770" is the window class of dialogs; the first child of that class is taken as the page.
    static HWND PageOf(HWND sheet) { return ::FindWindowExA(sheet, nullptr, "#32770", nullptr); }
    // Preferences with a script run on the page; the sheet is then
    // confirmed (cancelled with `cancel`). The page's answer to the
    // validation is noted.
    void RunSheet(const std::function<void(HWND)>& script, bool cancel = false) {
        // -1 is neither "accepted" (0) nor a field id, so a run that never got as far as
        // validating cannot match an expected answer.
        validated = -1;
        // Must be registered before the command that opens the sheet. It holds the script by
        // reference, so it has to run before RunSheet returns.
        driver.OnModal([&, cancel](kn::ModalLoop& loop) {
            HWND page = PageOf(loop.window);
            ASSERT_NE(page, nullptr);
            script(page);
            if (cancel) {
                driver.Click(::GetDlgItem(loop.window, IDCANCEL));
                return;
            }
            ::SendMessageA(page, WM_COMMAND, 10, 0);
            // A dialog procedure leaves its answer to a message here. It is read straight after
            // the synchronous send, before the click on OK can lead to another answer.
            validated = int(::GetWindowLongPtrA(page, DWLP_MSGRESULT));
            driver.Click(::GetDlgItem(loop.window, IDOK));
            // A sheet that stays open is closed here; one that closed keeps
            // its answer.
            driver.Click(::GetDlgItem(loop.window, IDCANCEL));
        });
        Command(33004);
    }
    static void SetText(HWND page, int id, const char* text) { ::SetDlgItemTextA(page, id, text); }
    static bool Checked(HWND page, int id) { return ::IsDlgButtonChecked(page, id) == BST_CHECKED; }
    static bool Enabled(HWND page, int id) { return ::IsWindowEnabled(::GetDlgItem(page, id)) != FALSE; }
    void Click(HWND page, int id) { driver.Click(::GetDlgItem(page, id)); }

    FrbSettings saved;
    int validated = -1;
};

// Each case opens a sheet on known settings, makes one edit and confirms. The page's answer must
// be the id of the field to correct, or 0 when the bad value sits in a field that is switched off.
TEST_F(PreferencesTest, ThePageChecksOnlyTheFieldsInUse) {
    ASSERT_TRUE(Start());
    struct Case {
        const char* name;
        bool undo, skip; // the settings shown
        std::function<void(PreferencesTest&, HWND)> edit;
        int validate; // the field to correct, or 0
    } cases[] = {
        {"an empty level while undo is on", true, true, [](PreferencesTest&, HWND p) { SetText(p, 1831, ""); },
         1831},
        {"an empty level while undo is off", false, true, [](PreferencesTest&, HWND p) { SetText(p, 1831, ""); },
         0},
        {"a level of 100", true, true, [](PreferencesTest&, HWND p) { SetText(p, 1831, "100"); }, 1831},
        {"a skip of 1 with undo and skip on", true, true, [](PreferencesTest&, HWND p) { SetText(p, 1832, "1"); },
         1832},
        {"a skip of 1 with skip turned off", true, true,
         [](PreferencesTest& t, HWND p) {
             // The click toggles the check, which starts on here, so skip is off by the time the
             // page validates the 1.
             t.Click(p, 1813);
             SetText(p, 1832, "1");
         },
         0},
        {"a skip of 1 with undo off", false, true, [](PreferencesTest&, HWND p) { SetText(p, 1832, "1"); }, 0},
        {"no recent files", true, true, [](PreferencesTest&, HWND p) { SetText(p, 1833, "0"); }, 1833},
        {"a safe region of 21", true, true, [](PreferencesTest&, HWND p) { SetText(p, 1834, "21"); }, 1834},
        {"valid fields", true, true, [](PreferencesTest&, HWND) {}, 0},
        {"the level is read before the safe region", true, true,
         [](PreferencesTest&, HWND p) {
             // The safe region is edited first, yet 1831 is the expected answer: the page's order
             // of checking counts, not the order of editing.
             SetText(p, 1834, "9");
             SetText(p, 1831, "x");
         },
         1831},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrbSettings& s = FrbSettingsValues();
        // Starts every case from the same values; otherwise the 13 applied by a valid case would
        // remain for the next one.
        s = saved;
        s.bEnableUndo = c.undo;
        s.bEnableSkip = c.skip;
        s.nUndoLevel = 7;
        s.nFrameSkip = 4;
        s.nSafeRegion = 12;
        RunSheet([&](HWND page) {
            // The fields as the settings are.
            EXPECT_EQ(::GetDlgItemInt(page, 1831, nullptr, FALSE), 7u);
            EXPECT_EQ(::GetDlgItemInt(page, 1832, nullptr, FALSE), 4u);
            EXPECT_EQ(::GetDlgItemInt(page, 1834, nullptr, FALSE), 12u);
            EXPECT_EQ(Enabled(page, 1831), c.undo);
            EXPECT_EQ(Enabled(page, 1813), c.undo);
            // The skip field depends on both checks: with undo off and skip on it is disabled,
            // although skip itself is still set.
            EXPECT_EQ(Enabled(page, 1832), c.undo && c.skip);
            // A valid change made in every case, as a witness: 12 becomes 13 only if the sheet was
            // applied. The cases that edit 1834 themselves overwrite it and expect 12 to remain.
            SetText(page, 1834, "13");
            c.edit(*this, page);
        });
        EXPECT_EQ(validated, c.validate);
        // An invalid field keeps the sheet open and applies nothing.
        EXPECT_EQ(FrbSettingsValues().nSafeRegion, c.validate ? 12 : 13);
    }
    // Turning skip off and undo off disable their fields at once.
    FrbSettingsValues() = saved;
    // The clicks below toggle, so both checks have to start on for the expected states to hold.
    FrbSettingsValues().bEnableUndo = FrbSettingsValues().bEnableSkip = 1;
    RunSheet(
        [&](HWND page) {
            EXPECT_TRUE(Enabled(page, 1832));
            Click(page, 1813);
            EXPECT_FALSE(Enabled(page, 1832));
            Click(page, 1813);
            EXPECT_TRUE(Enabled(page, 1832));
            // Skip has been checked again by now, so it is undo alone that disables 1832 here.
            Click(page, 1812);
            EXPECT_FALSE(Enabled(page, 1831));
            EXPECT_FALSE(Enabled(page, 1813));
            EXPECT_FALSE(Enabled(page, 1832));
        },
        true);
}

// Mode 1 shows as radio 1802, mode 0 as radio 1801, and mode 2 as the check 1811 being off with
// neither radio usable.
TEST_F(PreferencesTest, TheFilterCheckGivesBackTheFilterChosenBefore) {
    ASSERT_TRUE(Start());
    FrbSettingsValues().nFilterMode = 1;
    RunSheet([&](HWND page) {
        EXPECT_TRUE(Checked(page, 1811));
        EXPECT_TRUE(Checked(page, 1802));
        // Switching off clears both radios, so the page itself has to remember the choice to bring
        // 1802 back on the second click.
        Click(page, 1811); // off
        EXPECT_FALSE(Checked(page, 1801) || Checked(page, 1802));
        EXPECT_FALSE(Enabled(page, 1801) || Enabled(page, 1802));
        Click(page, 1811); // on again
        EXPECT_TRUE(Checked(page, 1802));
        EXPECT_FALSE(Checked(page, 1801));
        EXPECT_TRUE(Enabled(page, 1801) && Enabled(page, 1802));
    });
    EXPECT_EQ(validated, 0);
    EXPECT_EQ(FrbSettingsValues().nFilterMode, 1);
    // Off and confirmed: no filter, which a later sheet shows with the
    // radios disabled; choosing filter 1 there takes it.
    RunSheet([&](HWND page) { Click(page, 1811); });
    EXPECT_EQ(FrbSettingsValues().nFilterMode, 2);
    // The two numberings differ: "no filter" is 2 in the setting but 0 from this function, while a
    // 0 in the setting means radio 1801.
    EXPECT_EQ(GetColorFilterMode(), 0);
    RunSheet([&](HWND page) {
        EXPECT_FALSE(Checked(page, 1811));
        EXPECT_FALSE(Enabled(page, 1801));
        // The check comes first because the radios are disabled until it is on.
        Click(page, 1811);
        Click(page, 1801);
    });
    EXPECT_EQ(FrbSettingsValues().nFilterMode, 0);
}

// The same edits are made twice, first cancelled and then confirmed, on a document that was open
// before either sheet. This shows that confirming updates existing documents, not just the stored
// settings.
TEST_F(PreferencesTest, ConfirmedSettingsReachTheDocumentsAndCancelKeepsThem) {
    if (!OpenClip())
        GTEST_SKIP() << "no ffmpeg";
    CFrbDoc* doc = FrbActiveView()->GetDocument();
    FrbSettingsValues().bEnableUndo = 1;
    RunSheet(
        [&](HWND page) {
            SetText(page, 1831, "3");
            SetText(page, 1834, "15");
        },
        true);
    // These two checks need starting values other than 15 and 3; with equal values they would fail
    // even though nothing was applied.
    EXPECT_NE(FrbSettingsValues().nSafeRegion, 15);
    EXPECT_NE(doc->m_undo.fnGetUndoLevel(), 3);
    RunSheet([&](HWND page) {
        SetText(page, 1831, "3");
        SetText(page, 1834, "15");
        Click(page, 1814);
    });
    EXPECT_EQ(FrbSettingsValues().nUndoLevel, 3);
    EXPECT_EQ(FrbSettingsValues().nSafeRegion, 15);
    // Click 1814 toggles, so the expected value is the opposite of the saved one; the cancelled
    // sheet did not touch this check.
    EXPECT_EQ(FrbSettingsValues().bResetFrame, !saved.bResetFrame);
    EXPECT_EQ(doc->m_undo.fnGetUndoLevel(), 3);
    // Undo off: the documents keep no steps.
    RunSheet([&](HWND page) { Click(page, 1812); });
    EXPECT_EQ(FrbSettingsValues().bEnableUndo, 0);
    EXPECT_EQ(doc->m_undo.fnGetUndoLevel(), 0);
}

// Lowering the size from 8 to 4 has to shorten the live list and remove the surplus entries from
// the default menu and the template's shared menu alike.
TEST_F(PreferencesTest, FewerRecentFilesLeaveBothMenus) {
    ASSERT_TRUE(Start());
    CRecentFileList* list = app->m_pRecentFileList;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetSize(), FrbSettingsValues().nSizeMRU) << "the list takes the setting's size";
    FrbSettingsValues().nSizeMRU = 8;
    // The list took its size at start, so changing the setting alone would leave the two out of
    // step.
    list->m_nSize = 8;
    // Add puts the newest file first, so counting down from 8 to 1 leaves recent1 at the top and
    // recent8 at the bottom.
    for (int i = 8; i >= 1; --i)
        list->Add(("/tmp/recent" + std::to_string(i) + ".avi").c_str());
    // Both menus show the eight entries once their File menus open.
    HMENU menus[2] = {frame->m_hMenuDefault, app->m_pTemplate->m_hMenuShared};
    for (HMENU m : menus) {
        ASSERT_NE(m, nullptr);
        // The entries are filled in when the popup is about to open; this message stands in for
        // opening the File menu at position 0.
        frame->SendMessage(WM_INITMENUPOPUP, WPARAM(::GetSubMenu(m, 0)), 0);
        // Eight consecutive ids, 57616 to 57623. GetMenuState gives -1 for an id the menu does not
        // have.
        for (UINT id = 57616; id < 57624; ++id)
            EXPECT_NE(::GetMenuState(m, id, MF_BYCOMMAND), UINT(-1)) << id;
    }
    RunSheet([&](HWND page) { SetText(page, 1833, "4"); });
    EXPECT_EQ(FrbSettingsValues().nSizeMRU, 4);
    EXPECT_EQ(list->GetSize(), 4);
    // No menu is opened again before this check, so confirming the sheet must itself have removed
    // 57620 to 57623. The loop for absent ids also covers 57624, one past the old eight.
    for (HMENU m : menus) {
        for (UINT id = 57616; id < 57620; ++id)
            EXPECT_NE(::GetMenuState(m, id, MF_BYCOMMAND), UINT(-1)) << id;
        for (UINT id = 57620; id <= 57624; ++id)
            EXPECT_EQ(::GetMenuState(m, id, MF_BYCOMMAND), UINT(-1)) << id;
    }
    // Shrinking drops the oldest entries from the end and keeps the newest.
    EXPECT_STREQ(static_cast<LPCSTR>((*list)[0]), "/tmp/recent1.avi");
}

} // namespace
