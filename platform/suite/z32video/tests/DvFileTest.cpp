// DV movies in the video file library: the file information of a type-1
// AVI (one interleaved stream) and a type-2 AVI (a DV video stream beside
// the sound), and their frames decoded.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32video/tests/DvMovies.h"
#include "tests/TestSupport.h"

namespace {

// One kind of movie: pal picks 720x576 at 25 frames a second over 720x480 at 29.97, and type1
// picks how the DV data is wrapped. The name becomes the suffix of the test's name.
struct DvCase {
    const char* name;
    bool pal;
    bool type1;
};

class DvFileTest : public ::testing::TestWithParam<DvCase> {};

// Builds a six-frame clip, wraps it as the case asks, then checks what the library reports about
// it and that its last frame decodes.
TEST_P(DvFileTest, InformationAndFrames) {
    const DvCase& c = GetParam();
    const std::string folder = kntest::ScratchFolder("dv");
    const std::string dv = folder + "/clip.dv", avi = folder + "/clip.avi";
    std::string error;
    ASSERT_TRUE(viotest::MakeRawDv(dv, 6, c.pal, &error)) << error;
    if (c.type1) {
        ASSERT_TRUE(viotest::WrapType1Avi(dv, avi, c.pal, &error)) << error;
    } else {
        // Only the type-2 wrapping depends on ffmpeg, so the type-1 cases still run without it.
        // The DV data is copied, not encoded again.
        if (!kntest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is missing";
        ASSERT_EQ(kntest::RunTool({"ffmpeg", "-loglevel", "error", "-y", "-i", dv, "-c", "copy", avi}), 0);
    }
    if (c.type1 && kntest::HaveTool("ffprobe")) {
        // An independent reader confirms that the hand-made type-1 file is well formed before the
        // library is judged by it.
        std::string probe;
        kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=codec_name,width,height,r_frame_rate", "-of", "csv=p=0", avi},
                        &probe);
        EXPECT_EQ(probe, c.pal ? "dvvideo,720,576,25/1\n" : "dvvideo,720,480,30000/1001\n");
    }
    ASSERT_GT(zVideoInit(), 0);
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::strcpy(info.szFileName, avi.c_str());
    ASSERT_GT(zVideoGetFileInfo(&info), 0);
    // This is "dvsd" with the first character in the low byte: 0x64 'd', 0x76 'v', 0x73 's', 0x64
    // 'd'.
    EXPECT_EQ(info.dwCompression, 0x64737664u);
    EXPECT_EQ(info.dwDVType, c.type1 ? 1u : 2u);
    EXPECT_EQ(info.wHasVideo, 1);
    EXPECT_EQ(info.wWidth, 720);
    EXPECT_EQ(info.wHeight, c.pal ? 576 : 480);
    EXPECT_EQ(info.dwFrames, 6u);
    // The rate is in frames per thousand seconds: 25 gives 25000, and 30000/1001 gives 29970.
    EXPECT_EQ(info.dwRate, c.pal ? 25000u : 29970u);
    int flags = 1;
    void* reader = nullptr;
    ASSERT_GT(zVideoReadVideoBegin(&info, &flags, &reader, 0), 0);
    LPBITMAPINFOHEADER frame = nullptr;
    // Frames count from 0, so 5 is the last of the six.
    ASSERT_GT(zVideoReadVideo(&info, 5, &frame, nullptr, reader), 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->biWidth, 720);
    // The sign of biHeight only tells the row order, so either order is accepted.
    EXPECT_EQ(std::abs(frame->biHeight), c.pal ? 576 : 480);
    zVideoReadVideoEnd(&info, reader);
    zVideoFreeFileInfo(&info);
    zVideoExit();
}

INSTANTIATE_TEST_SUITE_P(Kinds, DvFileTest,
                         ::testing::Values(DvCase{"PalType1", true, true}, DvCase{"NtscType1", false, true},
                                           DvCase{"PalType2", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
