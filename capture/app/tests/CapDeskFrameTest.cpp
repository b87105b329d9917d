// capdesk's frame: the driver menu over two cameras, a camera unplugged and
// plugged in again, a frame on the clipboard, the volume on the null
// device, the transport over short files, dropped files and the audio
// format chooser.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "capture/app/tests/CapDeskFixture.h"
#include "platform/mm/AcmDialogIds.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/mm/WaveVolume.h"
#include "platform/user/Clipboard.h"
#include "platform/user/controls/ComboBox.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

bool FileOpen() { return (Cap().modeFlags & kModeFileOpen) != 0; }

std::string ItemText(HMENU menu, UINT id) {
    char text[256] = {0};
    GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

}  // namespace

// The Setup menu lists each camera as "name, description" from 820 with
// the connected one checked; choosing another reconnects and previews it,
// choosing the checked one does nothing.
TEST_F(CapDeskTest, TheDriverMenuSwitchesBetweenCameras) {
    setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,fps=25,sim:name=Second Camera,size=160x120,fps=25", 1);
    ASSERT_TRUE(Start());
    HWND main = AfxGetMainWnd()->m_hWnd;
    auto driverMenu = [&] {
        HMENU setup = GetSubMenu(GetMenu(main), 1);
        AfxGetMainWnd()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(setup), 1);
        return GetSubMenu(setup, GetMenuItemCount(setup) - 1);
    };
    HMENU drivers = driverMenu();
    ASSERT_NE(drivers, nullptr);
    ASSERT_EQ(GetMenuItemCount(drivers), 2);
    CAPDRVDESC desc{};
    desc.nIndex = 1;
    ASSERT_TRUE(zvcGetDriverInfo(&desc));
    EXPECT_EQ(ItemText(drivers, 821), std::string("Second Camera, ") + desc.szVersion);
    EXPECT_EQ(ItemText(drivers, 820).rfind("Kinovia Test Camera, ", 0), 0u) << ItemText(drivers, 820);
    EXPECT_TRUE(GetMenuState(drivers, 820, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(drivers, 821, MF_BYCOMMAND) & MF_CHECKED);

    Command(821);
    CapDeskState& c = Cap();
    EXPECT_EQ(c.currentDriverCmd, 821);
    EXPECT_EQ(c.previewW, 160);
    EXPECT_EQ(c.previewH, 120);
    EXPECT_EQ(c.modeFlags & kModePreview, kModePreview);
    EXPECT_TRUE(Camera(1)->Streaming());
    EXPECT_FALSE(Camera(0)->Streaming());
    const int items = GetMenuItemCount(GetSubMenu(GetMenu(main), 1));
    drivers = driverMenu();
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(GetMenu(main), 1)), items) << "the popup is rebuilt, not added again";
    EXPECT_TRUE(GetMenuState(drivers, 821, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(drivers, 820, MF_BYCOMMAND) & MF_CHECKED);
    Snapshot("preview-second-camera");

    // The checked one again: no reconnect, the stream goes on.
    Command(kCmdFreeze);
    ASSERT_TRUE(c.frozen);
    Command(821);
    EXPECT_TRUE(c.frozen) << "nothing was redone";
    EXPECT_EQ(c.currentDriverCmd, 821);
    Command(kCmdUnfreeze);
    EXPECT_TRUE(Camera(1)->Streaming());
}

// A camera that goes while the playback view shows ends the capture
// manager, and the next Preview starts it again; one that goes during the
// preview is followed by the driver's own notices.
TEST_F(CapDeskTest, UnpluggingAndPluggingTheCameraIsFollowed) {
    ASSERT_TRUE(Start());
    CapDeskState& c = Cap();
    Command(kCmdPlayback);
    Camera()->Unplug();
    driver.PumpUntilIdle();
    EXPECT_FALSE(c.managerStarted);
    EXPECT_FALSE(c.driverConnected);
    Camera()->Replug();
    driver.PumpUntilIdle();
    Command(kCmdPreview);
    EXPECT_TRUE(c.managerStarted);
    EXPECT_TRUE(c.driverConnected);
    EXPECT_EQ(c.modeFlags & kModePreview, kModePreview);
    driver.Advance(200);
    EXPECT_TRUE(Camera()->Streaming());

    Camera()->Unplug();
    driver.Advance(200);
    EXPECT_FALSE(c.driverConnected) << "the driver said its device went";
    EXPECT_FALSE(Camera()->Streaming());
    Camera()->Replug();
    driver.Advance(200);
    EXPECT_TRUE(c.driverConnected);
    EXPECT_TRUE(Camera()->Streaming());
}

// Frame to Clipboard puts a CF_DIB of the live picture there; of a frozen
// picture it puts exactly the still that is kept.
TEST_F(CapDeskTest, AFrameGoesToTheClipboard) {
    ASSERT_TRUE(Start());
    driver.Advance(200);
    auto clipboard = [&] {
        std::vector<BYTE> bytes;
        EXPECT_TRUE(OpenClipboard(nullptr));
        if (HANDLE data = GetClipboardData(CF_DIB)) {
            const auto* p = static_cast<const BYTE*>(GlobalLock(data));
            bytes.assign(p, p + GlobalSize(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return bytes;
    };
    Command(kCmdFrameToClipboard);
    std::vector<BYTE> live = clipboard();
    ASSERT_GE(live.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER h;
    std::memcpy(&h, live.data(), sizeof h);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 320);
    EXPECT_EQ(std::abs(h.biHeight), 240);
    EXPECT_EQ(h.biCompression, 0u);
    const size_t stride = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
    const size_t palette = h.biBitCount <= 8 ? (h.biClrUsed ? h.biClrUsed : 256u) * 4 : 0;
    EXPECT_EQ(live.size(), 40 + palette + stride * 240);
    size_t lit = 0;
    for (size_t i = 40 + palette; i < live.size(); ++i)
        lit += live[i] != 0;
    EXPECT_GT(lit, live.size() / 4) << "the test pattern, not an empty picture";
    EXPECT_EQ(GrabBuffer(), nullptr) << "a live grab is not kept";

    Command(kCmdFreeze);
    ASSERT_NE(GrabBuffer(), nullptr);
    Command(kCmdFrameToClipboard);
    std::vector<BYTE> frozen = clipboard();
    const auto* kept = static_cast<const BYTE*>(GlobalLock(GrabBuffer()));
    ASSERT_EQ(frozen.size(), GlobalSize(GrabBuffer()));
    EXPECT_EQ(std::memcmp(frozen.data(), kept, frozen.size()), 0);
    GlobalUnlock(GrabBuffer());
}

// The volume commands set the null device's gain and read it back: every
// level of ten is checked as itself, Mute at 0.
TEST_F(CapDeskTest, TheVolumeCommandsSetTheDevicesGain) {
    const std::string movie = Movie("tone.avi", 5, 0.2);
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(movie.c_str()), nullptr);
    driver.PumpUntilIdle();
    HMENU menu = GetMenu(AfxGetMainWnd()->m_hWnd);
    for (int level = 0; level <= 100; level += 10) {
        SCOPED_TRACE(level);
        const UINT id = kCmdMute + static_cast<UINT>(level / 10);
        ASSERT_TRUE(driver.ChooseMenu(AfxGetMainWnd()->m_hWnd, id));
        driver.PumpUntilIdle();
        DWORD gain = 0;
        ASSERT_EQ(waveOutGetVolume(nullptr, &gain), MMSYSERR_NOERROR);
        EXPECT_EQ(gain, VolumeForLevel(level));
        EXPECT_EQ(gain & 0xFFFF, gain >> 16) << "both channels";
        EXPECT_EQ(Frame()->VolumeLevel(), level);
        // The Volume popup of the Control menu checks the level read back.
        HMENU control = GetSubMenu(menu, 4);
        HMENU volume = nullptr;
        for (int i = 0; i < GetMenuItemCount(control) && !volume; ++i)
            if (HMENU sub = GetSubMenu(control, i); sub && GetMenuState(sub, kCmdMute, MF_BYCOMMAND) != 0xFFFFFFFF)
                volume = sub;
        ASSERT_NE(volume, nullptr);
        AfxGetMainWnd()->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(volume), 16);
        for (UINT other = kCmdMute; other <= kCmdVolume100; ++other)
            EXPECT_EQ((GetMenuState(volume, other, MF_BYCOMMAND) & MF_CHECKED) != 0, other == id) << other;
    }
}

// Marks and steps at the ends of short files: Fast Forward moves a tenth of
// the file (at least one frame) and never past the last frame.
TEST_F(CapDeskTest, TheTransportStaysInsideTheFile) {
    const std::string five = Movie("five.avi", 5, 0);
    if (five.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string hundred = Movie("hundred.avi", 100, 0, "16x16");
    ASSERT_TRUE(Start());
    ASSERT_NE(app->OpenDocumentFile(five.c_str()), nullptr);
    driver.PumpUntilIdle();
    Marks& m = Cap().marks;
    ASSERT_EQ(m.frameCount, 5);
    EXPECT_EQ(m.markIn, 1);
    EXPECT_EQ(m.markOut, 5);
    Command(kCmdEnd);
    EXPECT_EQ(m.current, 4);
    Command(kCmdMarkIn);
    EXPECT_EQ(m.markOut, 5) << "the mark out cannot pass the end";
    EXPECT_EQ(m.markIn, 4);
    EXPECT_EQ(m.current, 3);
    Command(kCmdBegin);
    EXPECT_EQ(m.current, 0);
    Command(kCmdMarkOut);
    EXPECT_EQ(m.markOut, 5) << "after the mark in";
    Command(kCmdBegin);
    for (long expected : {1L, 2L, 3L, 4L, 4L}) {
        Command(kCmdForward);
        EXPECT_EQ(m.current, expected);
    }
    Command(kCmdRewind);
    EXPECT_EQ(m.current, 3);
    Command(kCmdNextFrame);
    Command(kCmdNextFrame);
    EXPECT_EQ(m.current, 4);

    ASSERT_NE(app->OpenDocumentFile(hundred.c_str()), nullptr);
    driver.PumpUntilIdle();
    ASSERT_EQ(m.frameCount, 100);
    Command(kCmdForward);
    EXPECT_EQ(m.current, 10);
    Command(kCmdEnd);
    Command(kCmdRewind);
    EXPECT_EQ(m.current, 89);
    Command(kCmdForward);
    Command(kCmdForward);
    EXPECT_EQ(m.current, 99);
    Command(kCmdPrevFrame);
    EXPECT_EQ(m.current, 98);
}

// A movie dropped on the window opens in the playback view; the drop beeps.
TEST_F(CapDeskTest, ADroppedMovieOpens) {
    const std::string movie = Movie("dropped.avi", 5, 0);
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(Start());
    const size_t beeps = driver.Beeps().size();
    ASSERT_TRUE(driver.DropFiles(AfxGetMainWnd()->m_hWnd, 100, 100, {movie}));
    driver.PumpUntilIdle();
    EXPECT_TRUE(FileOpen());
    EXPECT_EQ(Caption(), "Video Capture - dropped.avi");
    EXPECT_EQ(driver.Beeps().size(), beeps + 1);
    EXPECT_EQ(Cap().modeFlags & kModePlayback, kModePlayback);
}

// The Audio Format command offers what the input device takes; the choice
// is written to the profile and used by the next capture.
TEST_F(CapDeskTest, TheAudioFormatChooserListsTheInputsFormats) {
    ASSERT_TRUE(Start());
    std::vector<std::string> listed;
    std::string chosen;
    bool pausedWhileUp = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        pausedWhileUp = !Camera()->Streaming();
        HWND list = GetDlgItem(loop.window, IDD_ACMFORMATCHOOSE_CMB_FORMAT);
        const int n = static_cast<int>(SendMessageA(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[128] = {0};
            SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            listed.push_back(text);
        }
        Snapshot("audio-format", loop.window);
        for (int i = 0; i < n; ++i)
            if (listed[static_cast<size_t>(i)].find("44.100 kHz, 16 Bit, Stereo") != std::string::npos) {
                SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
                SendMessageA(loop.window, WM_COMMAND,
                             MAKEWPARAM(IDD_ACMFORMATCHOOSE_CMB_FORMAT, CBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(list));
                chosen = listed[static_cast<size_t>(i)];
            }
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdAudioFormat);
    ASSERT_FALSE(listed.empty());
    ASSERT_FALSE(chosen.empty()) << listed.front();
    EXPECT_TRUE(pausedWhileUp) << "the preview pauses while the box is up";
    driver.Advance(200);
    EXPECT_TRUE(Camera()->Streaming());
    CWinApp* a = AfxGetApp();
    EXPECT_EQ(a->GetProfileInt(kSecAudio, "SamplesPerSec", 0), 44100u);
    EXPECT_EQ(a->GetProfileInt(kSecAudio, "SampleSize", 0), 16u);
    EXPECT_EQ(a->GetProfileInt(kSecAudio, "Channel", 0), 2u);
    EXPECT_EQ(a->GetProfileInt(kSecAudio, "BLOCKALIGN", 0), 4u);
    EXPECT_EQ(a->GetProfileInt(kSecAudio, "AVGBYTESPERSEC", 0), 176400u);
    EXPECT_EQ(Cap().capture.waveFormat.nSamplesPerSec, 44100u);
}

// A 30-frame movie with sound plays to its end on the virtual clock; the
// end notice pauses on the last frame, plays again with Repeat, or goes
// back to the first frame with the return-to-first preference.
TEST_F(CapDeskTest, TheEndOfAPlayIsHandledByRepeatAndTheBackPreference) {
    const std::string movie = Movie("thirty.avi", 30, 1.2);
    if (movie.empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        bool repeat;
        int back;
        int state;  // the transport afterwards
    } cases[] = {{false, 0, kCmdPause}, {true, 0, kCmdPlay}, {false, 1, kCmdStop}};
    ASSERT_TRUE(Start());
    CapDeskState& c = Cap();
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "repeat " << k.repeat << " back " << k.back);
        ASSERT_NE(app->OpenDocumentFile(movie.c_str()), nullptr);
        driver.PumpUntilIdle();
        ASSERT_EQ(c.fileInfo.dwFrames, 30u);
        c.repeat = k.repeat;
        c.program.prefs.back = k.back;
        Command(kCmdPlay);
        ASSERT_EQ(c.transportState, kCmdPlay);
        int at = -1;
        driver.Advance(600);
        zVideoPlayAction(&c.fileInfo, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&at), 0, 0, c.player);
        EXPECT_NEAR(at, 15, 2) << "half way at 600 ms";
        driver.Advance(900);
        EXPECT_EQ(c.transportState, k.state);
        zVideoPlayAction(&c.fileInfo, ZVPLAY_POSITION, reinterpret_cast<INT_PTR>(&at), 0, 0, c.player);
        if (k.state == kCmdPause)
            EXPECT_EQ(at, 29) << "held on the last frame";
        else if (k.state == kCmdStop)
            EXPECT_EQ(at, 0) << "back on the first frame";
        else
            EXPECT_LT(at, 15) << "playing again from the start";
        Command(kCmdStop);
    }
    c.repeat = false;
}
