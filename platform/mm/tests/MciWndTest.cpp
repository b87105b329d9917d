// The media-player window, headless, on the virtual clock and the null
// sound device, over a 10-frame AVI whose frame n is red n x 25.

#include <gtest/gtest.h>

#include <cstring>

#include <fstream>

#include "platform/mm/MciWnd.h"
#include "platform/mm/NullAudio.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace {

// 0x80CF4070: a popup with a caption and a sizing frame, showing the name,
// position and mode, without error boxes.
constexpr DWORD kPlayerStyle = 0x80CF4070;

class MediaPlayer : public ::testing::Test {
protected:
    MediaPlayer() {
        kn::nullaudio::ResetAll();
        kn::nullaudio::StartLog();
    }
    ~MediaPlayer() override { kn::nullaudio::ResetAll(); }

    // The clip and its sound as the tool decodes it (made once).
    static bool MakeClip(std::string* clip, std::vector<BYTE>* sound) {
        static std::string path, pcm;
        static bool made = [] {
            if (!mmtest::HaveTool("ffmpeg"))
                return false;
            path = mmtest::FixtureFolder() + "/clip.avi";
            pcm = mmtest::FixtureFolder() + "/clip.pcm";
            // One run of the tool makes the clip and its sound alone.
            return mmtest::RunTool(
                       {"ffmpeg",
                        "-v",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        "color=c=black:s=64x48:r=10:d=1,format=rgb24,geq=r='N*25':g='100':b='200'",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=440:sample_rate=22050:duration=1",
                        "-map",
                        "0:v",
                        "-map",
                        "1:a",
                        "-c:v",
                        "rawvideo",
                        "-pix_fmt",
                        "bgr24",
                        "-c:a",
                        "pcm_s16le",
                        "-shortest",
                        path,
                        "-map",
                        "1:a",
                        "-f",
                        "s16le",
                        pcm}) == 0;
        }();
        *clip = path;
        *sound = mmtest::ReadBytes(pcm);
        return made;
    }

    // The red of the picture's middle, as the window shows it.
    int RedShown(HWND player) {
        kn::Surface s = driver.Snapshot(player);
        POINT p{32, 24};
        ClientToScreen(player, &p);
        RECT w;
        GetWindowRect(player, &w);
        return (s.Pixel(p.x - w.left, p.y - w.top) >> 16) & 0xFF;
    }

    kn::TestDriver driver;
};

TEST_F(MediaPlayer, PlaysTheDueFrameInStepWithItsSound) {
    std::string clip;
    std::vector<BYTE> sound;
    if (!MakeClip(&clip, &sound))
        GTEST_SKIP() << "ffmpeg is not installed";
    HWND player = MCIWndCreateA(nullptr, nullptr, kPlayerStyle, clip.c_str());
    ASSERT_TRUE(player);
    char name[32];
    GetClassNameA(player, name, sizeof name);
    EXPECT_STREQ(name, "MCIWndClass");
    ASSERT_TRUE(MCIWndCanPlay(player));
    EXPECT_FALSE(IsWindowVisible(player));
    ShowWindow(player, SW_SHOW);
    RECT client;
    GetClientRect(player, &client);
    // The picture at its size (the frame keeps a minimum width), the play
    // bar under it.
    EXPECT_GE(client.right, 64);
    EXPECT_GT(client.bottom, 48);
    EXPECT_EQ(SendMessageA(player, MCI_PLAY, 0, 0), 0);
    driver.Advance(350);
    EXPECT_NEAR(RedShown(player), 75, 2) << "frame 3 is due at 350 ms";
    char title[128];
    GetWindowTextA(player, title, sizeof title);
    EXPECT_STREQ(title, "clip.avi - Playing 3");
    EXPECT_TRUE(driver.SaveSnapshot(player, kntest::ScratchFolder("snapshots") + "/media-player.png"));
    driver.Advance(1000);
    EXPECT_NEAR(RedShown(player), 225, 2); // the last frame stays
    GetWindowTextA(player, title, sizeof title);
    EXPECT_STREQ(title, "clip.avi - Stopped 9");
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].format.nSamplesPerSec, 22050u);
    EXPECT_TRUE(log[0].data == sound) << log[0].data.size() << " bytes played of " << sound.size();
    EXPECT_EQ(MCIWndClose(player), 0);
    EXPECT_FALSE(MCIWndCanPlay(player));
    EXPECT_NE(MCIWndPlay(player), 0);
    MCIWndDestroy(player);
    EXPECT_FALSE(IsWindow(player));
    EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(MediaPlayer, RepeatLoopsAndStopHolds) {
    std::string clip;
    std::vector<BYTE> sound;
    if (!MakeClip(&clip, &sound))
        GTEST_SKIP() << "ffmpeg is not installed";
    HWND player = MCIWndCreateA(nullptr, nullptr, 0x80CF8070, clip.c_str());
    ASSERT_TRUE(player && MCIWndCanPlay(player));
    ShowWindow(player, SW_SHOW);
    MCIWndSetRepeat(player, TRUE);
    EXPECT_TRUE(MCIWndGetRepeat(player));
    ASSERT_EQ(MCIWndPlay(player), 0);
    driver.Advance(1550);
    EXPECT_NEAR(RedShown(player), 125, 2) << "frame 5 of the second round";
    ASSERT_EQ(MCIWndStop(player), 0);
    driver.Advance(500);
    EXPECT_NEAR(RedShown(player), 125, 2);
    MCIWndDestroy(player);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    // The sound went round once and a half.
    ASSERT_EQ(log[0].data.size(), sound.size() + 34177 * 2 - 22050 * 2);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), log[0].data.begin()));
    EXPECT_TRUE(std::equal(log[0].data.begin() + static_cast<std::ptrdiff_t>(sound.size()), log[0].data.end(),
                           sound.begin()));
}

TEST_F(MediaPlayer, AFileItCannotDecodeCannotPlay) {
    std::string text = kntest::ScratchFolder() + "/notes.txt";
    std::ofstream(text) << "Not a movie.\nJust words.\n";
    HWND player = MCIWndCreateA(nullptr, nullptr, kPlayerStyle, text.c_str());
    ASSERT_TRUE(player);
    EXPECT_FALSE(MCIWndCanPlay(player));
    EXPECT_NE(MCIWndPlay(player), 0);
    EXPECT_TRUE(driver.MessageBoxes().empty()); // NOERRORDLG
    MCIWndDestroy(player);
    // Without NOERRORDLG the user is told.
    player = MCIWndCreateA(nullptr, nullptr, kPlayerStyle & ~MCIWNDF_NOERRORDLG, text.c_str());
    ASSERT_TRUE(player);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes()[0].text.find("notes.txt"), std::string::npos);
    MCIWndDestroy(player);
}

} // namespace

// Error texts: known numbers give their sentence, cut to the buffer with its
// end mark; anything else gives FALSE and an empty text.
TEST(MciErrorText, KnownNumbersHaveTheirTextOthersNone) {
    char text[128];
    ASSERT_TRUE(mciGetErrorString(MCIERR_DEVICE_NOT_READY, text, sizeof text));
    EXPECT_STREQ(text, "The device is not ready.");
    ASSERT_TRUE(mciGetErrorString(MCIERR_FILE_NOT_FOUND, text, sizeof text));
    EXPECT_NE(std::string(text).find("cannot be found"), std::string::npos) << text;
    char small[8];
    std::memset(small, 'x', sizeof small);
    ASSERT_TRUE(mciGetErrorString(MCIERR_DEVICE_NOT_READY, small, sizeof small));
    EXPECT_STREQ(small, "The dev") << "cut, with the end mark inside the buffer";
    for (DWORD other : {0u, 1u, 255u, 999u}) {
        std::strcpy(text, "left over");
        EXPECT_FALSE(mciGetErrorString(other, text, sizeof text)) << other;
        EXPECT_STREQ(text, "") << other;
    }
}
