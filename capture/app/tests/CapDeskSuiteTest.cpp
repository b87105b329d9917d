// capdesk among the suite's programs: its registration and splash, the
// interface library's registration, the suite's tools and About box, the
// bars' docking state kept through "QUARRO32.INI", and the colour
// calibration dialog fed from the live picture.

#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "capture/app/tests/CapDeskFixture.h"
#include "colour/videotune/Calibrate.h"
#include "platform/kernel/Process.h"
#include "platform/mfc/AfxRes.h"
#include "platform/suite/vuza32/Vuza32.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/z32fido/Z32Fido.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

// This process's record in the suite's table of running programs, as
// capdesk fills it.
bool Registered() {
    std::ifstream in(kntest::RootFolder() + "/run/fido.tbl", std::ios::binary);
    ZFDREGISTER r;
    while (in.read(reinterpret_cast<char*>(&r), sizeof r))
        if (r.dwProcessId == GetCurrentProcessId()) {
            EXPECT_STREQ(r.szClassName, "VCFrame");
            EXPECT_EQ(r.bKind, 6);
            EXPECT_EQ(r.dwFlags & 0xFF, 0x2Fu);
            EXPECT_EQ(r.dwFamily, Z32CFG_FAMILY);
            EXPECT_EQ(r.dwMainWindow, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(AfxGetMainWnd()->m_hWnd)));
            return true;
        }
    return false;
}

}  // namespace

// Without -n the suite's splash comes up over the frame and goes after a
// second and a half, or at once with a key; the program is in the table of
// running programs while it runs.
TEST_F(CapDeskTest, TheSplashComesUpOnceAndGoes) {
    ASSERT_TRUE(Start(""));
    ASSERT_TRUE(app->m_splash);
    ASSERT_TRUE(IsWindow(app->m_hSplash));
    EXPECT_TRUE(IsWindowVisible(app->m_hSplash));
    EXPECT_TRUE(Registered()) << "capdesk is in the table of running programs";
    driver.Advance(1000);
    EXPECT_TRUE(app->m_splash) << "still up after a second";
    driver.Advance(600);
    EXPECT_FALSE(app->m_splash);
    EXPECT_EQ(GetCapture(), nullptr);
    AfxGetMainWnd()->SendMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    run.reset();
    app.reset();
    EXPECT_FALSE(Registered()) << "unregistered at the end";

    ASSERT_TRUE(Start(""));
    ASSERT_TRUE(app->m_splash);
    HWND splash = app->m_hSplash;
    driver.PressKey(VK_SPACE);
    EXPECT_FALSE(app->m_splash);
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_FALSE(Cap().frozen) << "the Space that closed the splash froze nothing";
}

// No splash with -n, nor while another program of the suite runs.
TEST_F(CapDeskTest, NoSplashWhenSwitchedOffOrWithAnotherProgramRunning) {
    ASSERT_TRUE(Start("-n"));
    EXPECT_FALSE(app->m_splash);
    AfxGetMainWnd()->SendMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    run.reset();
    app.reset();

    const int other = kntest::SpawnProgram({"/bin/sleep", "30"});
    ASSERT_GT(other, 0);
    ZFDREGISTER record{};
    record.dwProcessId = static_cast<DWORD>(other);
    std::strncpy(record.szClassName, "OtherClass", sizeof record.szClassName - 1);
    record.dwFamily = Z32CFG_FAMILY;
    ASSERT_EQ(zfdRegister(&record, 1), 1);
    ASSERT_TRUE(Start(""));
    EXPECT_FALSE(app->m_splash);
    kill(other, SIGKILL);
    kntest::WaitProgram(other, nullptr);
}

// The frame registers with the interface library when it is made and
// unregisters as it closes; the suite's entries sit in the File menu, reach
// the configuration library and have their status text; About is its box.
TEST_F(CapDeskTest, TheSuitesLibrariesServeTheFrame) {
    kn::vuza32::ClearCalls();
    ASSERT_TRUE(Start());
    const HINSTANCE instance = AfxGetInstanceHandle();
    ASSERT_EQ(kn::vuza32::Calls().size(), 1u);
    EXPECT_TRUE(kn::vuza32::Calls()[0].registering);
    EXPECT_EQ(kn::vuza32::Calls()[0].instance, instance);
    EXPECT_TRUE(Vuza32IsRegistered(instance));

    HWND main = AfxGetMainWnd()->m_hWnd;
    HMENU file = GetSubMenu(GetMenu(main), 0);
    bool found = false;
    for (int i = 0; i < GetMenuItemCount(file); ++i) {
        char text[64] = {0};
        GetMenuStringA(file, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        found = found || std::string(text) == "&Kinovia suite";
    }
    EXPECT_TRUE(found) << "the suite's entries are in the File menu";
    EXPECT_EQ(app->m_cfgHelpId, Z32CFG_FIRST_COMMAND);
    ASSERT_TRUE(driver.ChooseMenu(main, Z32CFG_FIRST_COMMAND));
    driver.PumpUntilIdle();
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_NE(driver.MessageBoxes().back().text.find("suite"), std::string::npos)
        << driver.MessageBoxes().back().text;
    CString help;
    Frame()->GetMessageString(Z32CFG_FIRST_COMMAND, help);
    EXPECT_EQ(std::string(help.GetString()), "Information about the Kinovia suite");

    ASSERT_TRUE(driver.ChooseMenu(main, ID_APP_ABOUT));
    driver.PumpUntilIdle();
    EXPECT_EQ(driver.MessageBoxes().back().caption.rfind("About ", 0), 0u) << driver.MessageBoxes().back().caption;

    AfxGetMainWnd()->SendMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    ASSERT_EQ(kn::vuza32::Calls().size(), 2u);
    EXPECT_FALSE(kn::vuza32::Calls()[1].registering);
    EXPECT_TRUE(kn::vuza32::Calls()[1].result);
    EXPECT_FALSE(Vuza32IsRegistered(instance));
}

// The first start docks the bars where they go first; a bar floated by the
// user is found where it was after a restart.
TEST_F(CapDeskTest, TheBarsAreFoundWhereTheyWereLeft) {
    ASSERT_TRUE(Start());
    CMainFrame* f = Frame();
    EXPECT_FALSE(f->m_wndToolBar.IsFloating());
    EXPECT_FALSE(f->m_wndControlBar.IsFloating());
    EXPECT_FALSE(f->m_wndShuttleBar.IsFloating());
    EXPECT_TRUE(f->m_wndToolBar.IsWindowVisible());
    CRect frame, control;
    f->GetWindowRect(&frame);
    f->m_wndControlBar.GetWindowRect(&control);
    EXPECT_GT(control.top, frame.top + frame.Height() / 2) << "the control bar is docked at the bottom";
    EXPECT_EQ(f->m_wndToolBar.GetCount(), 16) << "twelve buttons and four separators";
    Snapshot("bars-first-start");

    f->FloatControlBar(&f->m_wndShuttleBar, CPoint(300, 200));
    driver.PumpUntilIdle();
    ASSERT_TRUE(f->m_wndShuttleBar.IsFloating());
    CRect floated;
    f->m_wndShuttleBar.GetWindowRect(&floated);
    f->SendMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    run.reset();
    app.reset();

    ASSERT_TRUE(Start());
    f = Frame();
    ASSERT_TRUE(f->m_wndShuttleBar.IsFloating()) << "the saved state was loaded";
    CRect again;
    f->m_wndShuttleBar.GetWindowRect(&again);
    EXPECT_EQ(again.TopLeft(), floated.TopLeft());
    EXPECT_FALSE(f->m_wndControlBar.IsFloating());
}

// Color Calibration opens the modeless dialog over the live picture; each
// frame it asks for is the camera's 16-bit grab made a 24-bit picture;
// Playback closes it.
TEST_F(CapDeskTest, CalibrationIsFedFromTheLivePicture) {
    ASSERT_TRUE(Start());
    driver.Advance(200);
    Command(kCmdCalibration);
    HWND dialog = CalibrationWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    char title[64] = {0};
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Color Calibration");
    driver.Advance(200);
    Snapshot("calibration", dialog);

    HGLOBAL frame = nullptr;
    ASSERT_EQ(CalibrationFrameProc(CALIB_GRAB, &frame, nullptr), 1);
    ASSERT_NE(frame, nullptr);
    const auto* h = static_cast<const BITMAPINFOHEADER*>(GlobalLock(frame));
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(h->biWidth, 320);
    EXPECT_EQ(h->biHeight, 240);
    EXPECT_EQ(h->biSizeImage, 320u * 3u * 240u);
    EXPECT_EQ(GlobalSize(frame), 40u + 320u * 3u * 240u);
    // The camera's test pattern, not an empty picture.
    std::set<uint32_t> colours;
    const auto* pixels = reinterpret_cast<const BYTE*>(h) + 40;
    for (size_t i = 0; i + 2 < h->biSizeImage; i += 3 * 7)
        colours.insert(pixels[i] | (pixels[i + 1] << 8) | (pixels[i + 2] << 16));
    EXPECT_GT(colours.size(), 6u);
    GlobalUnlock(frame);
    GlobalFree(frame);
    EXPECT_TRUE(Camera()->Streaming()) << "the preview runs again after the grab";

    Command(kCmdPlayback);
    EXPECT_EQ(CalibrationWindow(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
}
