// File New: the standard and custom sizes with the 4:3 ratio, the rate
// keeping whole seconds, the checks on OK, the extra sizes of the profile
// file and the settings it leaves for the next time.

#include <gtest/gtest.h>

#include <fstream>

#include "paintapp/dialogs/FileNewDlg.h"
#include "paintapp/dialogs/tests/DialogTestSupport.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/Settings.h"
#include "platform/kernel/Root.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/ComboBox.h"
#include "tests/TestSupport.h"

namespace {

// Settings are global and outlive a dialog, so each test writes the values it relies on before it
// runs one, and a cancelled dialog still leaves its changes there.
class FileNewTest : public DialogTest {
protected:
    // A failed ASSERT returns from this helper only; the calling test goes on with the wrong
    // button chosen.
    void Custom(HWND dlg) {
        Press(dlg, 1802);
        ASSERT_EQ(::IsDlgButtonChecked(dlg, 1802), BST_CHECKED);
    }
    // Reads the count from the time control itself, not from the settings, so a test sees what a
    // rate change did to the field.
    long Frames(CFileNewDlg& d) { return d.m_tcFrames.fnGetIndex(); }
    // Opening truncates the file, so each body replaces the last one. The temporary stream closes
    // at the end of the statement, which puts the text on disk before a dialog reads it.
    void WriteProfile(const std::string& body) {
        std::ofstream(kn::WindowsFolder() + "/framesiz.ini") << "[Frame Sizes]\n" << body;
    }
    // Returns the size list's texts in display order. CB_GETLBTEXT takes no buffer length, so the
    // 64 bytes must hold the longest entry and its closing zero.
    std::vector<std::string> Entries(HWND dlg) {
        std::vector<std::string> out;
        HWND list = ::GetDlgItem(dlg, 1842);
        const int n = static_cast<int>(::SendMessageA(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[64] = {0};
            ::SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(FileNewTest, KeepRatioFollowsWhicheverSideIsTyped) {
    CFileNewDlg dialog;
    Run(dialog, [&](HWND dlg) {
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1801), BST_CHECKED) << "the standard list by default";
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, 1835)));
        Custom(dlg);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg, 1835)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, 1842)));
        // The height follows as 640 x 3 / 4 = 480, and below the width follows as 300 x 4 / 3 =
        // 400.
        TypeInto(dlg, 1835, "640");
        EXPECT_EQ(Text(dlg, 1836), "480");
        TypeInto(dlg, 1836, "480");
        EXPECT_EQ(Text(dlg, 1835), "640");
        TypeInto(dlg, 1836, "300");
        EXPECT_EQ(Text(dlg, 1835), "400");
        // The sizes reach the settings while typing, before any OK; this dialog ends with Cancel.
        EXPECT_EQ(FrbSettingsValues().nFileNewWidth, 400);
        EXPECT_EQ(FrbSettingsValues().nFileNewHeight, 300);
        driver.SaveSnapshot(dlg, kntest::ScratchFolder() + "/file-new.png");
        // Without the ratio the sides are free; checking it again sets the
        // height from the width; both empty give 4 x 3.
        Press(dlg, 1811);
        EXPECT_EQ(FrbSettingsValues().bFileNewKeepRatio, 0);
        // With the ratio off the other side stays at 300. Checking the box again starts from the
        // width: 500 x 3 / 4 = 375.
        TypeInto(dlg, 1835, "500");
        EXPECT_EQ(Text(dlg, 1836), "300");
        Press(dlg, 1811);
        EXPECT_EQ(Text(dlg, 1836), "375");
        Press(dlg, 1811);
        // The zeros go straight into the settings while the ratio is off and the edits still show
        // 500 and 375. The 4 x 3 that follows therefore comes from the settings, not from the
        // edits.
        FrbSettingsValues().nFileNewWidth = FrbSettingsValues().nFileNewHeight = 0;
        Press(dlg, 1811);
        EXPECT_EQ(Text(dlg, 1835), "4");
        EXPECT_EQ(Text(dlg, 1836), "3");
        Press(dlg, IDCANCEL);
    });
}

TEST_F(FileNewTest, ARateChangeKeepsTheWholeSecondsWithinMaxFrames) {
    // A fractional rate counts as the next whole number of frames a second. 90 frames at 29.97 are
    // 3 seconds, so 45 at 15; 50 at 25 are 2 seconds, so 60 at 29.97. 900 at 30 would become 1800
    // at 60 and is held at 900.
    struct Case {
        const char* from;
        long frames;
        const char* to;
        long result;
    } cases[] = {{"29.97", 90, "15", 45}, {"30", 900, "60", 900}, {"25", 50, "29.97", 60}};
    for (const Case& c : cases) {
        // Rate and frames must be in the settings before the dialog opens, since it takes its
        // starting values from them.
        FrbSettingsValues().dFileNewRate = std::atof(c.from);
        FrbSettingsValues().nFileNewFrames = static_cast<int>(c.frames);
        CFileNewDlg dialog;
        Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(Frames(dialog), c.frames);
            TypeInto(dlg, 1841, c.to);
            EXPECT_EQ(Frames(dialog), c.result) << c.from << " -> " << c.to;
            EXPECT_DOUBLE_EQ(FrbSettingsValues().dFileNewRate, std::atof(c.to));
            Press(dlg, IDCANCEL);
        });
    }
}

TEST_F(FileNewTest, OkRefusesSizesOutOfBoundsOnlyForTheCustomSize) {
    // A null height is left to the ratio. Width 35 then gives a height of about 26 and is refused,
    // while 40 gives 30 and passes; 35 x 30 passes with the ratio off. 29 and 2049 lie one past
    // the limits, and 2048 is still allowed.
    struct Case {
        int keep;
        const char* width;
        const char* height;
        bool ok;
    } cases[] = {{1, "35", nullptr, false}, {0, "35", "30", true},     {0, "2049", "600", false},
                 {0, "640", "29", false},   {0, "2048", "2048", true}, {1, "40", nullptr, true}};
    for (const Case& c : cases) {
        // Each case starts from default settings, or the sizes and the ratio of the case before
        // would carry over.
        FrbSettingsValues() = FrbSettings{};
        FrbSettingsValues().bFileNewKeepRatio = c.keep;
        FrbSettingsValues().bFileNewUseStdSize = 0;
        // Zero marks that no size was handed over, so a refused OK must still find zero here.
        FrbNewDocumentSize() = {0, 0};
        CFileNewDlg dialog;
        const INT_PTR result = Run(dialog, [&](HWND dlg) {
            // With the ratio kept the height follows the width.
            ::SetDlgItemTextA(dlg, 1835, c.width);
            if (c.height)
                ::SetDlgItemTextA(dlg, 1836, c.height);
            if (c.ok) {
                Press(dlg, IDOK);
                return;
            }
            EXPECT_TRUE(RefusesOk(dlg)) << c.width << " x " << c.height;
            EXPECT_EQ(FrbNewDocumentSize().cx, 0);
            Press(dlg, IDCANCEL);
        });
        EXPECT_EQ(result, c.ok ? IDOK : IDCANCEL) << c.width << " x " << c.height;
        if (c.ok) {
            EXPECT_EQ(FrbNewDocumentSize().cx, std::atoi(c.width));
        }
    }
    // With the standard list chosen a bad custom size is no reason to stay.
    FrbSettingsValues() = FrbSettings{};
    // Width 5 would be refused as a custom size. The default settings choose the standard list, so
    // OK passes and the document takes the list entry's width of 320.
    FrbSettingsValues().nFileNewWidth = 5;
    CFileNewDlg dialog;
    EXPECT_EQ(Run(dialog, [&](HWND dlg) { Press(dlg, IDOK); }), IDOK);
    EXPECT_EQ(FrbNewDocumentSize().cx, 320);
    // The three refused cases are 35 with the ratio, 2049 x 600 and 640 x 29; the run with the
    // standard list adds no message.
    EXPECT_EQ(driver.MessageBoxes().size(), 3u) << "one message for each refused case";
}

TEST_F(FileNewTest, ExtraSizesComeFromTheProfileFileInKeyOrder) {
    // In the second body 900,20 is dropped for its height and abc for not being a size, and the
    // entries after them still count. In the third the order is by key number, not by line: Size1
    // comes before Size9, and Size10 is not taken.
    struct Case {
        const char* body;
        std::vector<std::string> extra;
    } cases[] = {
        {"", {}},
        {"Size1=640,480\nSize2=900,20\nSize3=abc\nSize4=30,2048\n", {"640x480", "30x2048"}},
        {"Size9=100,100\nSize1=200,150\nSize10=300,300\n", {"200x150", "100x100"}},
    };
    for (const Case& c : cases) {
        WriteProfile(c.body);
        CFileNewDlg dialog;
        Run(dialog, [&](HWND dlg) {
            const std::vector<std::string> entries = Entries(dlg);
            // The 20 built-in sizes fill entries 0 to 19, so the extra ones start at 20.
            ASSERT_EQ(entries.size(), 20 + c.extra.size()) << c.body;
            EXPECT_EQ(entries[0], "80 x 60");
            EXPECT_EQ(entries[19], "800 x 600");
            for (size_t i = 0; i < c.extra.size(); ++i)
                EXPECT_EQ(entries[20 + i], c.extra[i]) << c.body;
            Press(dlg, IDCANCEL);
        });
    }
    // The first extra entry chosen makes a document of its size.
    WriteProfile("Size1=640,480\n");
    // Entry 20 exists only because the profile file was written first; without it the index would
    // lie past the list.
    FrbSettingsValues().nFileNewStdSize = 20;
    CFileNewDlg dialog;
    EXPECT_EQ(Run(dialog, [&](HWND dlg) { Press(dlg, IDOK); }), IDOK);
    EXPECT_EQ(FrbNewDocumentSize().cx, 640);
    EXPECT_EQ(FrbNewDocumentSize().cy, 480);
}

TEST_F(FileNewTest, OkStoresEverySettingAndTheNextDialogShowsThem) {
    FrbSettingsValues().nFileNewStdSize = 40; // beyond the list
    {
        CFileNewDlg dialog;
        Run(dialog, [&](HWND dlg) {
            EXPECT_EQ(::SendDlgItemMessageA(dlg, 1842, CB_GETCURSEL, 0, 0), 8) << "entry 8 stands in";
            EXPECT_EQ(Text(dlg, 1841), "29.97");
            EXPECT_EQ(Text(dlg, 1833), "15");
            Custom(dlg);
            // The ratio goes off before the sides are written, or the height of 222 would pull the
            // width to 296.
            Press(dlg, 1811); // no ratio
            ::SetDlgItemTextA(dlg, 1835, "333");
            ::SetDlgItemTextA(dlg, 1836, "222");
            // The rate comes before the frames: a rate change converts the frame count, so 100 set
            // earlier would not survive it.
            TypeInto(dlg, 1841, "12.5");
            dialog.m_tcFrames.fnSetIndex(100, 12.5, 1);
            Press(dlg, IDOK);
        });
    }
    // A reference to the live settings, not a copy. They must be written to the profile before the
    // reset below, which clears what s shows as well.
    const FrbSettings& s = FrbSettingsValues();
    EXPECT_EQ(s.bFileNewUseStdSize, 0);
    EXPECT_EQ(s.bFileNewKeepRatio, 0);
    EXPECT_EQ(s.nFileNewWidth, 333);
    EXPECT_EQ(s.nFileNewHeight, 222);
    EXPECT_EQ(s.nFileNewFrames, 100);
    EXPECT_DOUBLE_EQ(s.dFileNewRate, 12.5);
    EXPECT_EQ(FrbNewDocumentSize().cx, 333);
    EXPECT_EQ(FrbNewDocumentSize().cy, 222);

    // Through the profile and back, as at the next start.
    CConfig config;
    // The profile is kept in memory, so the round trip leaves no settings file behind.
    CFrbMemoryProfile profile;
    config.m_pProfile = &profile;
    config.fnLoadSections("fbrc");
    FrbWriteSettingValues(config, s, "/tmp");
    // Back to the defaults, so that whatever the next dialog shows must have come from the
    // profile.
    FrbSettingsValues() = FrbSettings{};
    FrbReadSettingValues(config, FrbSettingsValues(), true, "/tmp");
    CFileNewDlg again;
    Run(again, [&](HWND dlg) {
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1802), BST_CHECKED);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1811), BST_UNCHECKED);
        EXPECT_EQ(Text(dlg, 1835), "333");
        EXPECT_EQ(Text(dlg, 1836), "222");
        // Typed as 12.5, the rate is shown with three decimals once the dialog fills the field
        // itself.
        EXPECT_EQ(Text(dlg, 1841), "12.500");
        EXPECT_EQ(again.m_tcFrames.fnGetIndex(), 100);
        // The standard list checks the ratio box whatever its setting.
        Press(dlg, 1801);
        EXPECT_EQ(::IsDlgButtonChecked(dlg, 1811), BST_CHECKED);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dlg, 1811)));
        Press(dlg, IDCANCEL);
    });
}

} // namespace
