// capdesk's bars over a file: the shuttle plays it faster or backwards at
// the speeds of the maximum chosen in the preferences, shows the rate, and
// letting go returns to the centre at normal speed, not playing; a step
// button held repeats; the play button shows what a click does.

#include <gtest/gtest.h>

#include <string>

#include "capture/app/tests/CapDeskFixture.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/controls/TrackBar.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

long PlayerPosition() {
    int at = 0;
    zVideoPlayAction(&Cap().fileInfo, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&at), 0, 0, Cap().player);
    return at;
}

}  // namespace

TEST_F(CapDeskTest, TheShuttlePlaysTheFileFasterOrBackwardsAndLettingGoStops) {
    const std::string movie = Movie("shuttle.avi", 250, 0, "16x16");
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(movie.c_str()), nullptr);
    driver.PumpUntilIdle();
    ASSERT_EQ(Cap().marks.frameCount, 250);
    for (int i = 0; i < 4; ++i)
        Command(kCmdForward);  // a tenth of the file each
    ASSERT_EQ(Cap().marks.current, 100);

    CVCapShuttleBar& bar = Frame()->m_wndShuttleBar;
    HWND slider = GetDlgItem(bar.m_hWnd, kCmdShuttle);
    EXPECT_EQ(SendMessage(slider, TBM_GETRANGEMIN, 0, 0), -10) << "a file's reach";
    EXPECT_EQ(SendMessage(slider, TBM_GETRANGEMAX, 0, 0), 10);
    EXPECT_TRUE(IsWindowEnabled(slider));
    auto rate = [&] {
        char text[64] = {0};
        GetDlgItemTextA(bar.m_hWnd, kCmdShuttleText, text, sizeof text);
        return std::string(text);
    };
    auto drag = [&](int position) {
        bar.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, static_cast<WORD>(position)),
                        reinterpret_cast<LPARAM>(slider));
        driver.PumpUntilIdle();
    };
    auto wait = [&](DWORD ms) {
        driver.Advance(ms);
        driver.PumpUntilIdle();
    };

    // The default maximum "5x": position 10 plays at 5 times, 125 frames a second.
    drag(10);
    EXPECT_EQ(rate(), "125.00 Frame(s)/Sec");
    EXPECT_FALSE(bar.Released());
    wait(400);
    long at = PlayerPosition();
    EXPECT_NEAR(at, 150, 4) << "0.4 s at 125 frames a second";
    // Position -2: backwards at 0.4 times, 10 frames a second.
    drag(-2);
    EXPECT_EQ(rate(), "-10.00 Frame(s)/Sec");
    EXPECT_TRUE(bar.State().backwards);
    wait(1000);
    EXPECT_NEAR(PlayerPosition(), at - 10, 3);

    // Letting go: the slider is back at the centre, nothing plays.
    bar.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(slider));
    driver.PumpUntilIdle();
    EXPECT_TRUE(bar.Released());
    EXPECT_EQ(SendMessage(slider, TBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(rate(), "0.00 Frame(s)/Sec");
    EXPECT_FALSE(bar.State().backwards);
    at = PlayerPosition();
    wait(1000);
    EXPECT_EQ(PlayerPosition(), at) << "the release does not play";
    // Play now runs forward at normal speed.
    Command(kCmdPlay);
    wait(1000);
    EXPECT_NEAR(PlayerPosition(), at + 25, 3);
}

// Holding ">" steps a frame at the press and one every 250 ms while the
// cursor stays on the button; off it the steps wait, and the release adds
// none.
TEST_F(CapDeskTest, HoldingAStepButtonRepeatsItsCommand) {
    const std::string movie = Movie("steps.avi", 100, 0, "16x16");
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(movie.c_str()), nullptr);
    driver.PumpUntilIdle();
    const long& current = Cap().marks.current;
    ASSERT_EQ(current, 0);
    HWND next = GetDlgItem(Frame()->m_wndControlBar.m_hWnd, kCmdNextFrame);
    ASSERT_TRUE(IsWindowVisible(next));
    RECT r{};
    GetClientRect(next, &r);
    const int x = r.right / 2, y = r.bottom / 2;
    auto wait = [&](DWORD ms) {
        driver.Advance(ms);
        driver.PumpUntilIdle();
    };
    struct Step {
        const char* what;
        int action;  // 0 press, 1 wait, 2 move off, 3 move back, 4 release
        DWORD ms;
        long frame;
    } steps[] = {
        {"the press", 0, 0, 1},         {"a second held", 1, 1000, 5}, {"off the button", 2, 500, 5},
        {"back on it", 3, 250, 6},      {"the release", 4, 1000, 6},
    };
    for (const Step& s : steps) {
        switch (s.action) {
        case 0: driver.MouseDown(next, x, y); break;
        case 2: driver.MouseMove(next, x, y - 60); break;
        case 3: driver.MouseMove(next, x, y); break;
        case 4: driver.MouseUp(next, x, y); break;
        default: break;
        }
        driver.PumpUntilIdle();
        wait(s.ms);
        EXPECT_EQ(current, s.frame) << s.what;
    }
}

// The play button follows the view: Freeze and Unfreeze over the live
// picture, Play and Pause over a file; a click sends what it shows.
TEST_F(CapDeskTest, ThePlayButtonShowsWhatItWillDo) {
    const std::string movie = Movie("play.avi", 100, 0, "16x16");
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(Start());
    CVCapControlBar& bar = Frame()->m_wndControlBar;
    auto button = [&] {
        char text[32] = {0};
        HWND b = GetWindow(bar.m_hWnd, GW_CHILD);
        for (; b; b = GetWindow(b, GW_HWNDNEXT)) {
            const int id = GetDlgCtrlID(b);
            if (id == kCmdPlay || id == kCmdPause || id == kCmdFreeze || id == kCmdUnfreeze)
                break;
        }
        if (!b)
            return std::string("none");
        GetWindowTextA(b, text, sizeof text);
        return std::to_string(GetDlgCtrlID(b)) + " " + text;
    };
    auto click = [&] {
        HWND b = GetDlgItem(bar.m_hWnd, static_cast<int>(std::stoi(button())));
        driver.Click(b);
        driver.PumpUntilIdle();
    };
    ASSERT_TRUE(Cap().modeFlags & kModePreview);
    EXPECT_EQ(button(), "42776 Freeze");
    click();
    EXPECT_TRUE(Cap().frozen);
    EXPECT_EQ(button(), "42787 Unfreeze");
    click();
    EXPECT_FALSE(Cap().frozen);
    EXPECT_EQ(button(), "42776 Freeze");

    ASSERT_NE(app->OpenDocumentFile(movie.c_str()), nullptr);
    driver.PumpUntilIdle();
    EXPECT_EQ(button(), "42774 Play");
    click();
    EXPECT_EQ(Cap().transportState, kCmdPlay);
    EXPECT_EQ(button(), "42784 Pause");
    click();
    EXPECT_EQ(Cap().transportState, kCmdPause);
    EXPECT_EQ(button(), "42774 Play");
}
