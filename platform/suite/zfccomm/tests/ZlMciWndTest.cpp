// The suite's media-player window on the null sound device.

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/mm/MciWnd.h"
#include "platform/mm/NullAudio.h"
#include "platform/suite/zfccomm/ZlMciWnd.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace {

// 200 ms of a rising 16-bit mono ramp at 11,025 Hz as a wave file.
std::vector<BYTE> WriteSound(const std::string& path) {
    // 11,025 samples a second for 0.2 s make 2205 samples of two bytes.
    std::vector<BYTE> data(2205 * 2);
    for (size_t i = 0; i < data.size(); i += 2) {
        // Low byte first. Sample 300 sits at i = 600: 600 / 2 cut to a byte is 44, and 600 / 512
        // is 1, so 256 + 44 = 300.
        data[i] = static_cast<BYTE>(i / 2);
        data[i + 1] = static_cast<BYTE>(i / 512);
    }
    auto put32 = [](std::vector<BYTE>& v, DWORD x) {
        for (int i = 0; i < 4; ++i)
            v.push_back(static_cast<BYTE>(x >> (8 * i)));
    };
    std::vector<BYTE> file = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8, plus the samples.
    put32(file, static_cast<DWORD>(36 + data.size()));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(file, 16);
    file.insert(file.end(), {1, 0, 1, 0});
    put32(file, 11025);
    put32(file, 22050);
    file.insert(file.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
    put32(file, static_cast<DWORD>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    // Samples without the header, to compare with what the device played.
    return data;
}

TEST(ZlMciWnd, MakesPlaysClosesAndDestroysThePlayer) {
    kn::TestDriver driver;
    // The device's state is global, so it is reset here and again at the end.
    kn::nullaudio::ResetAll();
    kn::nullaudio::StartLog();
    std::string path = kntest::ScratchFolder() + "/take.wav";
    std::vector<BYTE> sound = WriteSound(path);
    HWND player = zlMCIWndCreate(nullptr, 0x80CF8070, path.c_str());
    ASSERT_TRUE(player);
    ASSERT_TRUE(SendMessageA(player, MCIWNDM_CAN_PLAY, 0, 0));
    ShowWindow(player, SW_SHOW);
    EXPECT_EQ(SendMessageA(player, MCI_PLAY, 0, 0), 0);
    // 300 ms on the driver's clock outlasts the 200 ms sound.
    driver.Advance(300);
    auto log = kn::nullaudio::PlayLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].data, sound);
    EXPECT_EQ(zlMCIWndClose(player), 0);
    EXPECT_FALSE(SendMessageA(player, MCIWNDM_CAN_PLAY, 0, 0));
    zlMCIWndDestroy(player);
    EXPECT_FALSE(IsWindow(player));
    zlMCIWndDestroy(player); // gone: nothing happens
    // The handle is stale by now, so closing reports an error as a nonzero result.
    EXPECT_NE(zlMCIWndClose(player), 0);

    player = zlMCIWndCreate(nullptr, 0x80CF4070, (kntest::ScratchFolder() + "/missing.avi").c_str());
    // A file that cannot be opened still yields a window, but one that cannot play, and no message
    // box appears.
    ASSERT_TRUE(player);
    EXPECT_FALSE(SendMessageA(player, MCIWNDM_CAN_PLAY, 0, 0));
    EXPECT_TRUE(driver.MessageBoxes().empty());
    zlMCIWndDestroy(player);
    kn::nullaudio::ResetAll();
}

} // namespace
