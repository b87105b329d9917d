// The folder browser: it starts empty with the drives, enters folders on a
// double click, and hands back the folder's text in movable memory.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"
#include "platform/suite/z32brows/Z32Brows.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

std::string Text(HWND dialog, int id) {
    char text[512] = {0};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Does what a double click would do. LB_SETCURSEL sends no notification to the dialog, so the
// LBN_DBLCLK command is sent by hand after it; the order matters because the dialog reads the
// selection.
void Enter(kn::TestDriver& driver, HWND dialog, const char* name) {
    HWND list = GetDlgItem(dialog, 101);
    LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
    ASSERT_GE(at, 0) << name;
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(101, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    driver.PumpUntilIdle();
}

TEST(Z32Brows, AFolderIsChosenFromTheDrivesDown) {
    namespace fs = std::filesystem;
    fs::create_directories(kn::DriveRoot('C') + "/video/clips");
    fs::create_directories(kn::DriveRoot('C') + "/audio");
    kn::TestDriver driver;
    // Registered before the call below, since zbBrowseFolder blocks until this handler has closed
    // the dialog.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dialog = loop.window;
        EXPECT_EQ(Text(dialog, 100), ""); // starts empty
        EXPECT_GE(SendDlgItemMessage(dialog, 101, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>("C:\\")),
                  0);
        Enter(driver, dialog, "C:\\");
        // An exact count: drive C must hold no folders besides the two made above.
        EXPECT_EQ(SendDlgItemMessage(dialog, 101, LB_GETCOUNT, 0, 0), 2); // audio, video
        Enter(driver, dialog, "video");
        Enter(driver, dialog, "clips");
        // "C:\" already ends in a backslash and gets no second one; "C:\video" gets one before
        // "clips".
        EXPECT_EQ(Text(dialog, 100), "C:\\video\\clips");
        EXPECT_TRUE(driver.SaveSnapshot(dialog, kntest::ScratchFolder() + "/browse-folder.png"));
        driver.Click(GetDlgItem(dialog, IDOK));
    });
    HGLOBAL chosen = zbBrowseFolder(nullptr, "Folder 2");
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(chosen)), "C:\\video\\clips");
    GlobalUnlock(chosen);
    GlobalFree(chosen);

    // Cancel, and OK with nothing typed, give nothing.
    for (int button : {IDCANCEL, IDOK}) {
        // Both buttons lead to null: the dialog procedure turns OK with an empty field into
        // IDCANCEL. The null title also checks that the window text is then left alone.
        driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, button)); });
        EXPECT_EQ(zbBrowseFolder(nullptr, nullptr), nullptr);
    }
}

} // namespace
