// Playing files into a window on the headless display and the null sound
// device, on the test driver's virtual clock.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32video/tests/HostMovie.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

using viotest::HostMovie;

// Each test writes a short AVI through the library's own save path, opens it, and plays it into a
// small child window while the virtual clock is moved by hand. The player's position, the count of
// end notices and, in the first test, the colour in the middle of the window are compared with
// what the frame numbers predict. NotifyProc raises the count, which is global because a window
// procedure has no access to the fixture. Calls go in a fixed order: file info, begin, actions,
// end, free.
int g_endNotices = 0;

LRESULT CALLBACK NotifyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The notice's code is in the high word of wParam; the low word is not looked at.
    if (message == WM_COMMAND && HIWORD(wParam) == ZVPLAY_ENDNOTICE)
        ++g_endNotices;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Play : public ::testing::Test {
protected:
    void SetUp() override {
        folder = kntest::ScratchFolder("play");
        // Has to come before zVideoInit, which looks for plug-ins in this folder; a scratch folder
        // keeps the format list independent of the machine.
        kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit)),
                                    folder.c_str());
        ASSERT_EQ(zVideoInit(), 1);
        WNDCLASSA wc{};
        wc.lpfnWndProc = NotifyProc;
        wc.lpszClassName = "PlayTestWindow";
        RegisterClassA(&wc);
        notify = CreateWindowExA(0, "PlayTestWindow", "Player", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                 160, nullptr, nullptr, nullptr, nullptr);
        // The same 40 x 20 as the movie's frames, so a window pixel can be compared with the frame
        // pixel at the same place.
        video = CreateWindowExA(0, "PlayTestWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, notify, nullptr,
                                nullptr, nullptr);
        g_endNotices = 0;
    }
    void TearDown() override {
        // Takes the child window `video` with it.
        DestroyWindow(notify);
        zVideoExit();
        kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit)),
                                    nullptr);
    }
    // Ten frames at 10 a second, with a second of sound (or `samples`).
    std::string Movie(bool audio, int samples = 44100) {
        HostMovie host;
        // The rate is in thousandths of a frame per second: 10000 is 10 frames a second, so each
        // frame lasts 100 ms and ten last one second. Set these before Record, which copies the
        // movie's facts.
        host.width = 40, host.height = 20, host.frames = 10, host.rate = 10000;
        host.audio = audio;
        host.audioFrames = samples;
        VIOSAVEINFO save = host.Record(zVideoGetFormatIndex(0, VIO_ID_AVI));
        // The sample count is part of the name, so sound files of different lengths do not
        // overwrite one another.
        const std::string path =
            folder + (audio ? "/sound" + std::to_string(samples) + ".avi" : std::string("/silent.avi"));
        std::strcpy(save.szFileName, path.c_str());
        // Failures here are EXPECT, not ASSERT: gtest's fatal assertions cannot be used in a
        // function that returns a value.
        EXPECT_EQ(zVideoGetSaveFileInfo(&save), 1);
        EXPECT_EQ(zVideoSaveVideo(nullptr, &save, host.Proc()), 1);
        zVideoFreeSaveFileInfo(&save);
        return path;
    }
    // The player writes the frame number through the address passed as the first argument; -1
    // remains if it writes nothing.
    int Position(VIOFILEINFO& info, void* player) {
        int position = -1;
        EXPECT_EQ(
            zVideoPlayAction(&info, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&position), 0, 0, player), 1);
        return position;
    }
    // The colour at the middle of the video window.
    COLORREF Shown() {
        kn::Surface s = driver.Snapshot(video);
        return kn::ColorrefFromPixel(s.Pixel(s.Width() / 2, s.Height() / 2));
    }
    // Pixel 20, 10 is the one Shown reads: 40 / 2 and 20 / 2.
    static COLORREF Expected(int frame) {
        BYTE rgb[3];
        HostMovie::Pixel(frame, 20, 10, rgb);
        return RGB(rgb[0], rgb[1], rgb[2]);
    }
    kn::TestDriver driver;
    std::string folder;
    HWND notify = nullptr, video = nullptr;
};

TEST_F(Play, AMoviePlaysItsFramesOnTheClockOfItsSoundAndSaysWhenItEnds) {
    for (bool audio : {true, false}) {
        g_endNotices = 0;
        VIOFILEINFO info{};
        info.dwSize = sizeof info;
        std::strcpy(info.szFileName, Movie(audio).c_str());
        ASSERT_EQ(zVideoGetFileInfo(&info), 1);
        void* player = nullptr;
        ASSERT_EQ(zVideoPlayBegin(&info, video, notify, &player), 1);
        // Must succeed for the silent file as well.
        ASSERT_EQ(zVideoPlayAction(&info, ZVPLAY_TRACKS, 1, 1, 0, player), 1);
        // Playing starts here, with no further call; 9 is the last frame shown, not one past it.
        ASSERT_EQ(zVideoPlayAction(&info, ZVPLAY_RANGE, 0, 9, 0, player), 1);
        std::vector<int> seen;
        for (int step = 0; step < 10; ++step) {
            seen.push_back(Position(info, player));
            // Compared with the position the player reports, not with the step, so picture and
            // position must agree exactly even where the position is one frame off.
            EXPECT_EQ(Shown(), Expected(seen.back())) << "frame " << seen.back();
            if (step < 9)
                driver.Advance(100);
        }
        // One frame every 100 ms of the virtual clock, in order.
        for (int i = 0; i < 10; ++i)
            EXPECT_NEAR(seen[i], i, 1) << "audio " << audio << " step " << i;
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(g_endNotices, 0);
        // Nine advances have brought the clock to 900 ms, while frame 9 is still due; 300 more
        // pass the movie's end at 1000 ms.
        driver.Advance(300);
        EXPECT_EQ(g_endNotices, 1) << "audio " << audio;
        EXPECT_EQ(Position(info, player), 9);
        // Showing a frame and stepping.
        ASSERT_EQ(zVideoPlayAction(&info, ZVPLAY_SHOW, 3, 0, 0, player), 1);
        EXPECT_EQ(Shown(), Expected(3));
        ASSERT_EQ(zVideoPlayAction(&info, ZVPLAY_STEP, 2, 1, 0, player), 1);
        EXPECT_EQ(Position(info, player), 5);
        // An unknown action is refused and leaves the player usable: ending it still succeeds.
        EXPECT_EQ(zVideoPlayAction(&info, 99, 0, 0, 0, player), 0);
        ASSERT_EQ(zVideoPlayEnd(&info, player), 1);
        EXPECT_EQ(zVideoPlayEnd(&info, player), 0);
        zVideoFreeFileInfo(&info);
    }
}

// Sound that ends before the pictures: they go on to the last frame on the
// timer, and the end is told.
TEST_F(Play, AMovieWhoseSoundEndsEarlyPlaysToItsEnd) {
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::strcpy(info.szFileName, Movie(true, 26460).c_str());
    ASSERT_EQ(zVideoGetFileInfo(&info), 1);
    // The length follows the pictures, not the shorter sound: 26460 samples at 44100 a second are
    // 0.6 s, or six frames.
    ASSERT_EQ(info.dwFrames, 10u);
    void* player = nullptr;
    ASSERT_EQ(zVideoPlayBegin(&info, video, notify, &player), 1);
    ASSERT_EQ(zVideoPlayAction(&info, ZVPLAY_RANGE, 0, 9, 0, player), 1);
    driver.Advance(500);
    EXPECT_NEAR(Position(info, player), 5, 1);
    // Now at 800 ms, 200 ms after the last sample, so the sound can no longer drive the position.
    driver.Advance(300);
    EXPECT_NEAR(Position(info, player), 8, 1) << "after the sound's 0.6 s";
    EXPECT_EQ(g_endNotices, 0);
    driver.Advance(500);
    EXPECT_EQ(g_endNotices, 1);
    EXPECT_EQ(Position(info, player), 9);
    ASSERT_EQ(zVideoPlayEnd(&info, player), 1);
    zVideoFreeFileInfo(&info);
}

TEST_F(Play, ALoopStartsAgainAndAPauseHolds) {
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::strcpy(info.szFileName, Movie(false).c_str());
    ASSERT_EQ(zVideoGetFileInfo(&info), 1);
    void* player = nullptr;
    ASSERT_EQ(zVideoPlayBegin(&info, video, notify, &player), 1);
    ASSERT_EQ(zVideoPlayAction(&info, ZVPLAY_LOOP, 1, 0, 0, player), 1);
    ASSERT_EQ(zVideoPlayAction(&info, ZVPLAY_RANGE, 2, 5, 2, player), 1);
    // Frames 2 to 5 last 400 ms, so 450 ms is 50 ms into the second round, near frame 2. The upper
    // bound of 4 rules out a player that merely stopped on frame 5.
    driver.Advance(450); // past the range's end: back to its start
    const int looped = Position(info, player);
    EXPECT_GE(looped, 2);
    EXPECT_LE(looped, 4);
    EXPECT_EQ(g_endNotices, 0);
    ASSERT_EQ(zVideoPlayAction(&info, ZVPLAY_PAUSE, 0, 0, 0, player), 1);
    const int paused = Position(info, player);
    // Long enough for three frames if the pause did not hold.
    driver.Advance(300);
    EXPECT_EQ(Position(info, player), paused);
    zVideoPlayEnd(&info, player);
    zVideoFreeFileInfo(&info);
}

} // namespace
