// The video renderer's child window on a real X server: what the server
// shows is the frame scaled as the headless snapshot has it.

#include <cstdio>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/Media.h"
#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

using namespace dstest;

namespace {

// Runs the paused player program on a private X server, grabs the root window's pixels where its
// window lies, and compares them with the video's first frame decoded by ffmpeg and scaled here by
// swscale. Without the capture tools, ffmpeg or a server the test is skipped, not failed; a
// program that never prints "ready" fails it.
TEST(X11ShowTest, TheChildWindowOnTheServerShowsTheScaledFrame) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string file = SmallVideo();
    xtest::XvfbSession server;
    std::string why;
    if (!server.Start("320x240x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    std::string out = kntest::ScratchFolder() + "/show.out";
    server.Spawn({kntest::TestBinFolder() + "/dshowx11show", file},
                 {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=null", "KINOVIA_ROOT=" + kntest::RootFolder()}, out);
    ASSERT_TRUE(xtest::WaitForLine(out, "ready", 20000)) << "the program did not come up";
    std::string shot = kntest::ScratchFolder() + "/shot.rgb";
    // The crop is the place and size the program gives its window. Raw 8-bit RGB has no header, so
    // the file must be 160 * 120 * 3 = 57600 bytes.
    server.Run("import -window root -crop 160x120+10+10 -depth 8 rgb:" + shot, 20);
    std::ifstream in(shot, std::ios::binary);
    std::vector<unsigned char> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rgb.size(), 160u * 120 * 3);

    std::vector<BYTE> frames =
        FfmpegDecode(file, {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p"});
    // One 64 x 48 yuv420p frame is 3072 luma bytes and two 32 x 24 chroma planes of 768, 4608 in
    // all. Later frames are ignored.
    ASSERT_GE(frames.size(), size_t(64 * 48 * 3 / 2));
    SwsContext* scale = sws_getContext(64, 48, AV_PIX_FMT_YUV420P, 160, 120, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                       nullptr, nullptr);
    std::vector<uint8_t> expected(160 * 120 * 4);
    const uint8_t* planes[3] = {frames.data(), frames.data() + 64 * 48, frames.data() + 64 * 48 + 32 * 24};
    int strides[3] = {64, 32, 32};
    uint8_t* dst[1] = {expected.data()};
    int dstStrides[1] = {160 * 4};
    sws_scale(scale, planes, strides, 0, 48, dst, dstStrides);
    sws_freeContext(scale);
    int differ = 0;
    // BGRA keeps blue first, so red is compared at offset 2 and blue at 0. A pixel counts once
    // however many channels differ.
    for (size_t i = 0; i < 160 * 120; ++i)
        differ += rgb[3 * i] != expected[4 * i + 2] || rgb[3 * i + 1] != expected[4 * i + 1] ||
                  rgb[3 * i + 2] != expected[4 * i];
    EXPECT_EQ(differ, 0);
}

} // namespace
