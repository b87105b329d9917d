// capdesk's capture options sheet over the synthetic camera: where it sits,
// its Help button, the file browser for the take's name, the free space
// following the name, a typed frame rate, and the live picture paused under
// every box the sheet opens (and only under those).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "capture/app/tests/CapDeskFixture.h"
#include "platform/mm/AcmDialogIds.h"
#include "platform/user/PropertySheet.h"
#include "platform/user/controls/ComboBox.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

constexpr int kNameField = 1152;  // the file dialog's name field

std::string Text(HWND window) {
    char text[300] = {0};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT both{};
    return IntersectRect(&both, &a, &b) != FALSE;
}

class OptionsSheetTest : public CapDeskTest {
public:
    // Started with the sheet shown before each capture and take.avi as the
    // file.
    bool StartWithSheet() {
        Preset(kSecPref, "Setting", 1);
        Preset(kSecCapture, "HitOK", 1);
        if (!Start())
            return false;
        AfxGetApp()->WriteProfileString(kSecCapture, "File", (out + "/take.avi").c_str());
        return true;
    }
    // Capture Video with `inSheet` run on the sheet's first page.
    void WithSheet(const std::function<void(HWND sheet, HWND page)>& inSheet) {
        bool shown = false;
        driver.OnModal([&](kn::ModalLoop& loop) {
            shown = true;
            HWND page = PropSheet_GetCurrentPageHwnd(loop.window);
            ASSERT_NE(page, nullptr);
            inSheet(loop.window, page);
            if (IsWindow(loop.window) && IsWindowVisible(loop.window))
                PropSheet_PressButton(loop.window, PSBTN_CANCEL);
        });
        Command(kCmdCaptureVideo);
        EXPECT_TRUE(shown);
    }
};

}  // namespace

// The sheet goes beside the live picture instead of over it; its Help
// button has an access key and opens the options' topic.
TEST_F(OptionsSheetTest, TheSheetSitsBesideThePictureWithItsHelp) {
    ASSERT_TRUE(StartWithSheet());
    RECT picture{};
    ASSERT_TRUE(GetWindowRect(Cap().captureWindow, &picture));
    WithSheet([&](HWND sheet, HWND) {
        RECT own{};
        GetWindowRect(sheet, &own);
        EXPECT_FALSE(Overlap(own, picture)) << own.left << "," << own.top << " over " << picture.left << ","
                                            << picture.top << "-" << picture.right << "," << picture.bottom;
        EXPECT_GE(own.left, 0);
        EXPECT_GE(own.top, 0);
        EXPECT_LE(own.right, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_LE(own.bottom, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_EQ(Text(GetDlgItem(sheet, IDHELP)), "&Help");
        Snapshot("capture-options", sheet);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, 0x3021))) << "no Apply button";
        const size_t before = driver.HelpRequests().size();
        driver.Click(GetDlgItem(sheet, IDHELP));
        ASSERT_EQ(driver.HelpRequests().size(), before + 1);
        EXPECT_EQ(driver.HelpRequests().back().data, 5504u);
        PropSheet_SetCurSel(sheet, nullptr, 1);
        driver.Click(GetDlgItem(sheet, IDHELP));
        ASSERT_EQ(driver.HelpRequests().size(), before + 2);
        EXPECT_EQ(driver.HelpRequests().back().data, 5503u);
    });
}

// Browse... offers the suite's file browser; the chosen name is shown as
// it was chosen (its case kept), and a cancelled browser leaves the field.
TEST_F(OptionsSheetTest, BrowseChoosesTheTakesName) {
    ASSERT_TRUE(StartWithSheet());
    const std::string chosen = out + "/Take Of The Day.avi";
    WithSheet([&](HWND, HWND page) {
        ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, 222)));
        driver.OnModal([&](kn::ModalLoop& browser) {
            SetDlgItemTextA(browser.window, kNameField, chosen.c_str());
            driver.Click(GetDlgItem(browser.window, IDOK));
        });
        driver.Click(GetDlgItem(page, 222));
        EXPECT_EQ(Text(GetDlgItem(page, 214)), chosen);
        EXPECT_EQ(GetFocus(), GetDlgItem(page, 222));
        driver.OnModal([&](kn::ModalLoop& browser) { driver.Click(GetDlgItem(browser.window, IDCANCEL)); });
        driver.Click(GetDlgItem(page, 222));
        EXPECT_EQ(Text(GetDlgItem(page, 214)), chosen);
    });
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

// Leaving the name field takes the free space of the new name's disk: a
// take on a disk without room cannot have 40 MB set aside.
TEST_F(OptionsSheetTest, TheFreeSpaceFollowsTheNameWhenItsFieldIsLeft) {
    ASSERT_TRUE(StartWithSheet());
    WithSheet([&](HWND sheet, HWND page) {
        auto setAside = [&](const char* mb) {
            PropSheet_SetCurSel(sheet, nullptr, 1);
            HWND advanced = PropSheet_GetCurrentPageHwnd(sheet);
            SetDlgItemTextA(advanced, 258, mb);
            const std::string shown = Text(GetDlgItem(advanced, 258));
            PropSheet_SetCurSel(sheet, nullptr, 0);
            return shown;
        };
        EXPECT_EQ(setAside("40"), "40");
        EXPECT_TRUE(driver.MessageBoxes().empty()) << "the scratch disk has room";
        HWND name = GetDlgItem(page, 214);
        SetFocus(GetDlgItem(page, 205));
        SetWindowTextA(name, "/proc/take.avi");  // a file system without free blocks
        EXPECT_EQ(setAside("40"), "40") << "still the old disk: the field was not left";
        SetFocus(name);
        SetFocus(GetDlgItem(page, 205));
        EXPECT_EQ(setAside("40"), "0");
        ASSERT_FALSE(driver.MessageBoxes().empty());
        EXPECT_EQ(driver.MessageBoxes().back().text, "The maximum space available on the specified drive is 0 MB.");
    });
}

// A rate typed over a chosen entry is kept as typed: no entry is saved
// (-1) and the rate is the typed one.
TEST_F(OptionsSheetTest, ARateTypedOverAnEntryIsKeptAsTyped) {
    ASSERT_TRUE(StartWithSheet());
    std::string asked;
    WithSheet([&](HWND sheet, HWND page) {
        HWND rate = GetDlgItem(page, 225);
        SendMessageA(rate, CB_SETCURSEL, 2, 0);  // "25"
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(225, CBN_SELCHANGE), reinterpret_cast<LPARAM>(rate));
        SetFocus(rate);
        SendMessageA(rate, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        driver.Type("12.5");
        // The start box: refused, so that nothing is captured.
        driver.OnModal([&](kn::ModalLoop& box) {
            asked = box.text;
            driver.Click(GetDlgItem(box.window, IDCANCEL));
        });
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    driver.PumpUntilIdle();
    EXPECT_NE(asked.find("Click OK to start capturing video."), std::string::npos) << asked;
    CWinApp* a = AfxGetApp();
    EXPECT_EQ(static_cast<int>(a->GetProfileInt(kSecCapture, "RateOrd", 99)), -1);
    EXPECT_EQ(std::string(a->GetProfileString(kSecCapture, "RateExtra", "").GetString()), "12.5");
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "FrameRate", 0), 12u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "FrameRateDecimal", 0), 50u);
}

// Numbers are corrected as they are typed; Default puts back the advanced
// defaults, and OK keeps them.
TEST_F(OptionsSheetTest, FieldsAreCorrectedAsTypedAndDefaultPutsBackTheDefaults) {
    Preset(kSecCapture, "SetPercent", 0);
    Preset(kSecCapture, "PercentErr", 40);
    Preset(kSecCapture, "Granularity", 512);
    Preset(kSecCapture, "AVMaster", 0);
    Preset(kSecCapture, "VBuffers", 3);
    ASSERT_TRUE(StartWithSheet());
    std::string asked;
    WithSheet([&](HWND sheet, HWND page) {
        struct Typed {
            int field;
            bool advanced;
            const char* typed;
            const char* shown;
        } typed[] = {
            {205, false, "007", "7"}, {205, false, "0", ""},    {205, false, "120", "120"},
            {254, true, "150", "100"}, {254, true, "35", "35"}, {265, true, "0", "1"},
            {265, true, "5000", "1000"},
        };
        for (const Typed& t : typed) {
            PropSheet_SetCurSel(sheet, nullptr, t.advanced ? 1 : 0);
            HWND at = PropSheet_GetCurrentPageHwnd(sheet);
            SetDlgItemTextA(at, t.field, t.typed);
            EXPECT_EQ(Text(GetDlgItem(at, t.field)), t.shown) << t.field << " " << t.typed;
        }
        SetDlgItemTextA(page, 205, "3");
        PropSheet_SetCurSel(sheet, nullptr, 1);
        HWND advanced = PropSheet_GetCurrentPageHwnd(sheet);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(advanced, 254))) << "no drop warning, no level";
        driver.Click(GetDlgItem(advanced, 252));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(advanced, 254)));
        driver.Click(GetDlgItem(advanced, 252));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(advanced, 254)));
        driver.Click(GetDlgItem(advanced, 251));
        ASSERT_EQ(IsDlgButtonChecked(advanced, 251), BST_UNCHECKED);
        driver.Click(GetDlgItem(advanced, 266));
        for (int box : {251, 252, 267})
            EXPECT_EQ(IsDlgButtonChecked(advanced, box), BST_CHECKED) << box;
        EXPECT_EQ(IsDlgButtonChecked(advanced, 256), BST_UNCHECKED);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(advanced, 254)));
        EXPECT_EQ(Text(GetDlgItem(advanced, 254)), "0");
        EXPECT_EQ(SendDlgItemMessageA(advanced, 262, CB_GETCURSEL, 0, 0), 3);
        const int buffers = std::atoi(Text(GetDlgItem(advanced, 265)).c_str());
        EXPECT_GE(buffers, 1);
        EXPECT_LE(buffers, 1000);
        driver.OnModal([&](kn::ModalLoop& box) {  // the start box, now asked for
            asked = box.text;
            driver.Click(GetDlgItem(box.window, IDCANCEL));
        });
        PropSheet_PressButton(sheet, PSBTN_OK);
    });
    driver.PumpUntilIdle();
    EXPECT_FALSE(asked.empty()) << "Default asks before capturing";
    CWinApp* a = AfxGetApp();
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "Time", 0), 3u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "HitOK", 0), 1u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "SetPercent", 0), 1u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "PercentErr", 99), 0u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "Granularity", 0), 2048u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "AVMaster", 0), 1u);
    EXPECT_NE(a->GetProfileInt(kSecCapture, "VBuffers", 0), 0u);
}

// The picture keeps running under the sheet and stops under each box the
// sheet opens, running again once the box has gone.
TEST_F(OptionsSheetTest, ThePictureIsPausedUnderEveryBoxOfTheSheet) {
    struct Case {
        const char* box;
        std::function<void(HWND page)> open;  // opens the box from the sheet
        std::function<void(HWND box)> close;
    };
    auto clickCancel = [this](HWND box) { driver.Click(GetDlgItem(box, IDCANCEL)); };
    const Case cases[] = {
        {"a message", [](HWND page) {
             SetDlgItemTextA(page, 225, "31");  // a rate above 30 is refused
             PropSheet_PressButton(GetParent(page), PSBTN_OK);
         },
         [this](HWND box) { driver.Click(GetDlgItem(box, IDOK)); }},
        {"the file browser", [this](HWND page) { driver.Click(GetDlgItem(page, 222)); }, clickCancel},
        {"the audio format chooser",
         [this](HWND page) {
             CheckDlgButton(page, 212, BST_CHECKED);
             SendMessageA(page, WM_COMMAND, MAKEWPARAM(212, BN_CLICKED), 0);
             ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, 220)));
             driver.Click(GetDlgItem(page, 220));
         },
         clickCancel},
    };
    ASSERT_TRUE(StartWithSheet());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        bool underSheet = false, underBox = true, afterBox = false, opened = false;
        WithSheet([&](HWND, HWND page) {
            driver.Advance(200);
            underSheet = Camera()->Streaming();
            driver.OnModal([&](kn::ModalLoop& box) {
                opened = true;
                underBox = Camera()->Streaming();
                c.close(box.window);
            });
            c.open(page);
            driver.Advance(200);
            afterBox = Camera()->Streaming();
        });
        EXPECT_TRUE(opened);
        EXPECT_TRUE(underSheet) << "the sheet itself leaves the picture running";
        EXPECT_FALSE(underBox);
        EXPECT_TRUE(afterBox);
    }
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

// Video format... and Properties... of the sheet: the driver's dialog, then
// the picture takes the size it now has, the choice is remembered for the
// next start and the button has the focus again.
TEST_F(OptionsSheetTest, TheDriversDialogsResizeThePictureAndGiveTheFocusBack) {
    struct Case {
        int button;
        const char* size;  // the format dialog's size entry chosen, or null
    };
    const Case cases[] = {{219, "160 x 120"}, {227, nullptr}, {219, "320 x 240"}};
    ASSERT_TRUE(StartWithSheet());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.size ? std::string(" ") + c.size : std::string()));
        AfxGetApp()->WriteProfileInt(kSecCapture, "IsUser", 0);
        const int wasW = Cap().previewW, wasH = Cap().previewH;
        bool dialogShown = false, focused = false;
        int width = 0, height = 0;
        WithSheet([&](HWND, HWND page) {
            ASSERT_TRUE(IsWindowEnabled(GetDlgItem(page, c.button)));
            driver.OnModal([&](kn::ModalLoop& dialog) {
                dialogShown = true;
                if (c.size) {
                    HWND sizes = GetDlgItem(dialog.window, 201);
                    const LRESULT entry = SendMessageA(sizes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                       reinterpret_cast<LPARAM>(c.size));
                    ASSERT_GE(entry, 0) << "the camera offers " << c.size;
                    SendMessageA(sizes, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
                }
                driver.Click(GetDlgItem(dialog.window, IDOK));
            });
            driver.Click(GetDlgItem(page, c.button));
            driver.PumpUntilIdle();
            focused = GetFocus() == GetDlgItem(page, c.button);
            RECT picture{};
            GetClientRect(Cap().captureWindow, &picture);
            width = picture.right;
            height = picture.bottom;
        });
        EXPECT_TRUE(dialogShown);
        EXPECT_TRUE(focused) << "the button has the focus again";
        EXPECT_EQ(AfxGetApp()->GetProfileInt(kSecCapture, "IsUser", 0), 1u);
        if (c.size) {
            const std::string expected = std::to_string(Cap().previewW) + " x " + std::to_string(Cap().previewH);
            EXPECT_EQ(expected, c.size);
            EXPECT_EQ(std::to_string(width) + " x " + std::to_string(height), c.size) << "the picture's own size";
        } else {
            EXPECT_EQ(Cap().previewW, wasW);
            EXPECT_EQ(Cap().previewH, wasH);
        }
    }
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}
