// Playback on a real X server (Xvfb): a programme of two AVI ranges plays in
// a window that xdotool finds, screenshots at two moments show the frames
// due then, the sound goes to the null device's dump, and full-screen
// playback covers the root window.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "media/playback/playbackplug/tests/PlaybackTestSupport.h"
#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Sizes the X server's screen and also the window geometry and screenshot offsets the tests
// expect.
constexpr int kScreenW = 800, kScreenH = 600;

// Makes two films whose pictures carry their own frame number, starts an X server and runs the
// player as a separate process. The tests see the player only from outside: by its output lines,
// its windows, its sound dump and its exit code. A screenshot is read back into a frame number,
// which tells what was on screen at a given moment.
class XvfbPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing;
        // A missing tool or X server skips the test, while a film that cannot be made fails it.
        if (!xtest::HaveTools(&missing) || !kntest::HaveTool("ffmpeg") || !kntest::HaveTool("sox") ||
            !kntest::HaveTool("xwininfo"))
            GTEST_SKIP() << "missing tools " << missing;
        root = kntest::RootFolder();
        std::string tone = root + "/tone.wav";
        // Two seconds of sound match the 50 frames of each film at 25 frames per second.
        ASSERT_TRUE(pbtest::SoxTone(tone, 44100, 2, 16, 2.0));
        std::vector<std::string> args = {"-c:v", "mpeg4", "-g",   "5",         "-bf",      "0",
                                         "-q:v", "3",     "-c:a", "pcm_s16le", "-shortest"};
        // Pictures are numbered from 0, so base + 50 of them are made and the first base are cut
        // off, at 320 * 240 * 3 = 230400 bytes each. frames(100) thus leaves numbers 100 to 149,
        // which cannot be confused with the 0 to 49 of the first film.
        auto frames = [](int base) {
            std::vector<BYTE> raw = pbtest::NumberedRawVideo(base + 50, 320, 240);
            raw.erase(raw.begin(), raw.begin() + static_cast<ptrdiff_t>(base) * 320 * 240 * 3);
            return raw;
        };
        ASSERT_TRUE(pbtest::Ffmpeg(frames(0), 320, 240, 25, {"-i", tone}, args, root + "/a.avi"));
        ASSERT_TRUE(pbtest::Ffmpeg(frames(100), 320, 240, 25, {"-i", tone}, args, root + "/b.avi"));
        std::string why;
        if (!x.Start(std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24", {}, &why))
            GTEST_SKIP() << why;
    }

    pid_t Player(bool fullScreen) {
        std::vector<std::string> argv = {kntest::TestBinFolder() + "/playback_xvfb_player"};
        if (fullScreen)
            argv.push_back("--fullscreen");
        // Takes frames 0 to 25 of both films, so the programme has 50 frames and lasts two
        // seconds.
        for (const char* a : {"/a.avi", "/b.avi"}) {
            argv.push_back(root + a);
            argv.push_back("0");
            argv.push_back("25");
        }
        fs::create_directories(root + "/dump");
        return x.Spawn(argv,
                       {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "KINOVIA_AUDIO=null",
                        "KINOVIA_AUDIO_NULL_DUMP=" + root + "/dump"},
                       root + "/out.txt", root + "/err.txt");
    }

    // A screenshot of an X window as a picture (its top-left w x h).
    kn::Surface Shot(const std::string& window, int x0, int y0, int w, int h, int fullW) {
        std::string raw = root + "/shot.rgb";
        // Without this a failed capture would leave the previous picture in place, and it would be
        // read as the new one.
        fs::remove(raw);
        x.Run("import -window " + window + " -depth 8 rgb:" + raw, 10);
        std::ifstream in(raw, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        kn::Surface s(w, h);
        for (int y = 0; y < h; ++y)
            for (int xx = 0; xx < w; ++xx) {
                // The capture is rows of fullW pixels at three bytes each, so fullW must be the
                // width of the captured window and not of the part wanted. For the centre of the
                // root window, the first pixel is at (180 * 800 + 240) * 3 = 432720.
                size_t at = (static_cast<size_t>(y0 + y) * fullW + x0 + xx) * 3;
                // Guards against reading past the end when the capture is shorter than expected or
                // missing.
                if (at + 2 < bytes.size())
                    s.SetPixel(xx, y, (bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2]);
            }
        return s;
    }

    std::string root;
    xtest::XvfbSession x;
};

TEST_F(XvfbPlayback, TwoRangesPlayInAWindowWithSound) {
    pid_t player = Player(false);
    // With --sync xdotool waits for the window to appear. Its limit of 20 seconds lies below the
    // 25 of Run, so the search gives up first.
    std::string id = x.Run("timeout 20 xdotool search --sync --name '^Playback Test$' | head -1", 25);
    id = id.substr(0, id.find_first_of("\r\n"));
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(xtest::WaitForLine(root + "/out.txt", "playing", 20000));
    const Clock::time_point t0 = Clock::now();
    // The player's "playing" line reaches the test some time after the
    // playback started, so the moments are compared with each other: the
    // frames shown between the two screenshots follow the clock.
    std::vector<int> programme;
    std::vector<double> moments;
    // At 25 frames per second these are about frames 15 and 35, one on either side of the change
    // of films at frame 25.
    for (double at : {0.6, 1.4}) {
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(static_cast<int>(at * 1000)));
        // Taking a screenshot needs time of its own, so the clock is read before and after, and
        // the middle counts as the moment of the picture.
        double before = std::chrono::duration<double>(Clock::now() - t0).count();
        kn::Surface shot = Shot(id, 0, 0, 320, 240, 320);
        double after = std::chrono::duration<double>(Clock::now() - t0).count();
        int frame = pbtest::FrameOfPicture(shot);
        ASSERT_TRUE((frame >= 0 && frame < 25) || (frame >= 100 && frame < 125)) << "shown " << frame;
        // Turns the picture's number into a place in the programme: 110 in the second film is 110
        // - 100 + 25 = 35.
        programme.push_back(frame < 100 ? frame : frame - 100 + 25);
        moments.push_back((before + after) / 2);
        // Only a lower limit with three frames of slack, since playback began before t0 and may be
        // ahead of this clock.
        EXPECT_GE(programme.back(), static_cast<int>(before * 25) - 3) << "not behind the clock";
    }
    const double frames = (moments[1] - moments[0]) * 25;
    EXPECT_NEAR(programme[1] - programme[0], frames, 3.0);
    EXPECT_GE(programme[1], 25) << "the second range is playing";
    EXPECT_EQ(x.Wait(player, 20000), 0);
    // The sound of the 50 frames went to the null device's dump.
    size_t bytes = 0;
    for (const auto& e : fs::directory_iterator(root + "/dump"))
        if (e.path().extension() == ".wav")
            bytes = std::max<size_t>(bytes, fs::file_size(e.path()));
    // One frame is 44100 / 25 = 1764 samples of 4 bytes, so 50 frames make 352800 bytes. The upper
    // limit leaves 200 bytes for the WAV header.
    EXPECT_GE(bytes, 50u * 1764 * 4);
    EXPECT_LE(bytes, 50u * 1764 * 4 + 200);
}

TEST_F(XvfbPlayback, FullScreenCoversTheRootWindow) {
    pid_t player = Player(true);
    ASSERT_TRUE(xtest::WaitForLine(root + "/out.txt", "playing", 20000)) << x.Run("cat " + root + "/err.txt");
    // Gives the picture time to appear while staying well inside the two seconds of the programme.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string tree = x.Run("xwininfo -root -children", 10);
    // The full-screen popup overlaps the screen by one pixel on each side, which xwininfo prints
    // as 802x602+-1+-1.
    const std::string geometry = std::to_string(kScreenW + 2) + "x" + std::to_string(kScreenH + 2) + "+-1+-1";
    EXPECT_NE(tree.find(geometry), std::string::npos) << tree;
    // The picture is centred at its own size.
    kn::Surface centre = Shot("root", (kScreenW - 320) / 2, (kScreenH - 240) / 2, 320, 240, kScreenW);
    int frame = pbtest::FrameOfPicture(centre);
    // Which frame it is does not matter here; a readable number is enough to show that the picture
    // sits in the middle.
    EXPECT_GE(frame, 0) << "a frame of the programme in the middle of the screen";
    kn::Surface corner = Shot("root", 0, 0, 8, 8, kScreenW);
    EXPECT_EQ(corner.Pixel(4, 4) & 0xFFFFFF, 0u) << "black around it";
    EXPECT_EQ(x.Wait(player, 20000), 0);
}

} // namespace
