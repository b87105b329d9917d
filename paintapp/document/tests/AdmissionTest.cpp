/*
 * Checks which videos and images a document agrees to open, and what it makes of their ranges,
 * rates and sizes. Each test generates small media files, opens them through the shared fixture's
 * document and compares the result: 1 for opened, 0 for refused, -1 for a file of another kind.
 * Refusals are also checked through the recorded error code or the message box text kept by the
 * test driver. The frame limit is global state, so the fixture sets it around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "paintapp/document/DocFrames.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/TestDriver.h"

namespace {

// Rewrites the video stream's rate and scale in an AVI's stream header.
bool PatchRate(const std::string& path, uint32_t rate, uint32_t scale) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // In an AVI the chunk name and size take 8 bytes, then comes the stream type; the scale lies
    // 28 bytes from the name and the rate 32. Frames per second are rate divided by scale. The
    // first stream header has to be the video's.
    size_t at = data.find("strh");
    if (at == std::string::npos || data.compare(at + 8, 4, "vids") != 0)
        return false;
    f.seekp(std::streamoff(at + 28));
    f.write(reinterpret_cast<const char*>(&scale), 4);
    f.write(reinterpret_cast<const char*>(&rate), 4);
    return bool(f);
}

int Code() {
    return c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

class Admission : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zVideoInit(); }
    // Clears the error left by an earlier test, so that Code() reports on this one.
    void SetUp() override {
        FrbSetMaxFrames(900);
        c32ResetDLLErrInfo();
    }
    // Tests lower the limit to 30; restoring it here also works when an ASSERT ends a test early.
    void TearDown() override { FrbSetMaxFrames(900); }
    // The text of the last message box, empty when none was shown.
    std::string LastBox() const { return driver.MessageBoxes().empty() ? "" : driver.MessageBoxes().back().text; }
    // Declared before the document, so it is constructed first and still exists while the document
    // is destroyed.
    kn::TestDriver driver;
    CFrbDocFrames doc;
};

TEST_F(Admission, VideoRangesAndSizes) {
    std::string clip = fbtest::MakeFfv1Clip("c.avi", 32, 32, 24);
    ASSERT_FALSE(clip.empty());
    ASSERT_EQ(doc.fnOpenVideo(clip.c_str(), 0, -1), 1);
    EXPECT_EQ(doc.m_nFirst, 1);
    EXPECT_EQ(doc.m_nLast, 24);
    // Document frames count from 1 and base frames from 0, so 24 frames are 1 to 24 in one and 0
    // to 23 in the other.
    EXPECT_EQ(doc.m_nBaseFirst, 0);
    EXPECT_EQ(doc.m_nBaseLast, 23);
    EXPECT_FLOAT_EQ(doc.m_fRate, 25.0f);
    ASSERT_EQ(doc.fnOpenVideo(clip.c_str(), 10, 19), 1);
    EXPECT_EQ(doc.m_nLast, 10);
    EXPECT_EQ(doc.m_nBaseFirst, 10);
    EXPECT_EQ(doc.m_nBaseLast, 19);
    EXPECT_EQ(doc.m_nSavedLast, 10);
    ASSERT_EQ(doc.fnOpenVideo(clip.c_str(), 20, 90), 1); // the end is cut to the file
    EXPECT_EQ(doc.m_nBaseLast, 23);
    ASSERT_EQ(doc.fnOpenVideo(clip.c_str(), 5, 2), 1); // an end before the start: the whole file
    EXPECT_EQ(doc.m_nLast, 24);
    EXPECT_TRUE(driver.MessageBoxes().empty());

    // Each case misses a limit by one in one dimension, and the other side is valid.
    struct {
        int w, h;
        const char* message;
    } sizes[] = {{32, 31, "smaller than 32"}, {2049, 32, "larger than 2048"}};
    for (const auto& s : sizes) {
        std::string bad = fbtest::MakeFfv1Clip("bad.avi", s.w, s.h, 2);
        ASSERT_FALSE(bad.empty());
        c32ResetDLLErrInfo();
        EXPECT_EQ(doc.fnOpenVideo(bad.c_str(), 0, -1), 0);
        EXPECT_NE(LastBox().find(s.message), std::string::npos) << LastBox();
        EXPECT_EQ(Code(), 5200);
    }
}

TEST_F(Admission, FrameLimitAndRates) {
    FrbSetMaxFrames(30);
    std::string clip = fbtest::MakeFfv1Clip("long.avi", 32, 32, 31, "80");
    ASSERT_FALSE(clip.empty());
    // An open of the whole file is refused at 31 frames against a limit of 30, whereas an explicit
    // range is cut, as the last case here shows.
    EXPECT_EQ(doc.fnOpenVideo(clip.c_str(), 0, -1), 0);
    EXPECT_NE(LastBox().find("(30 frames)"), std::string::npos) << LastBox();
    EXPECT_NE(LastBox().find("00:00:00:30"), std::string::npos) << LastBox(); // 30 frames at 80 fps
    ASSERT_EQ(doc.fnOpenVideo(clip.c_str(), 0, 29), 1); // a range within the limit: 80 fps admitted
    EXPECT_EQ(doc.m_nLast, 30);
    EXPECT_FLOAT_EQ(doc.m_fRate, 80.0f);
    // Frames 1 to 40 are asked for; 30 frames from base frame 1 end at base frame 30.
    ASSERT_EQ(doc.fnOpenVideo(clip.c_str(), 1, 40), 1); // the limit cuts the range
    EXPECT_EQ(doc.m_nBaseLast, 30);

    // Above 80 fps and below 1 fps (which would later divide by a zero
    // integer rate) are refused alike.
    std::string fake = fbtest::MakeFfv1Clip("fake.avi", 32, 32, 2);
    // Over a scale of 1000 these are 80.001 and 0.5 frames per second, just past the upper limit
    // and below the lower one.
    for (uint32_t rate : {80001u, 500u}) {
        ASSERT_TRUE(PatchRate(fake, rate, 1000));
        c32ResetDLLErrInfo();
        EXPECT_EQ(doc.fnOpenVideo(fake.c_str(), 0, -1), 0) << rate;
        EXPECT_EQ(Code(), 4003) << rate;
    }
    // A rate of 0 is never admitted (the library already refuses the file).
    ASSERT_TRUE(PatchRate(fake, 0, 1000));
    // Accepts either 0 or -1, since what matters is that the file is not opened.
    EXPECT_NE(doc.fnOpenVideo(fake.c_str(), 0, -1), 1);
}

TEST_F(Admission, CompressedVideoAndNonVideos) {
    std::string mjpeg = fbtest::MakeMjpegClip("m.avi", 64, 48, 3);
    ASSERT_FALSE(mjpeg.empty());
    ASSERT_EQ(doc.fnOpenVideo(mjpeg.c_str(), 0, -1), 1);
    EXPECT_EQ(doc.m_nWidth, 64);
    std::string text = fbtest::MakeTextFile("t.txt", "hello");
    // Text and still images give -1, not 0, so a caller can tell a file of another kind from a
    // refused video.
    EXPECT_EQ(doc.fnOpenVideo(text.c_str(), 0, -1), -1);
    EXPECT_EQ(doc.fnOpenImage(text.c_str(), 30, 30), -1);
    std::string png = fbtest::MakeImage("p.png", 40, 30, 1, 2, 3);
    EXPECT_EQ(doc.fnOpenVideo(png.c_str(), 0, -1), -1);
}

TEST_F(Admission, ImageSizesRatesAndCounts) {
    struct {
        int w, h;
        // Sides of 16 and 2048 are still accepted; 15 and 2049 are not.
        int result;
    } sizes[] = {{16, 16, 1}, {15, 40, 0}, {40, 15, 0}, {2048, 16, 1}, {2049, 16, 0}};
    for (const auto& s : sizes) {
        std::string img = fbtest::MakeImage("i.bmp", s.w, s.h, 9, 9, 9);
        ASSERT_FALSE(img.empty());
        EXPECT_EQ(doc.fnOpenImage(img.c_str(), 30, 30), s.result) << s.w << "x" << s.h;
    }
    std::string img = fbtest::MakeImage("ok.png", 20, 20, 9, 9, 9);
    struct {
        double rate;
        int count;
        float wantRate;
        // Rates are clamped to 1 to 60, so 0.5 becomes 1 and 100 becomes 60, and a count of 0
        // gives one frame.
        int wantLast;
    } cases[] = {{0.5, 30, 1.0f, 30}, {100, 30, 60.0f, 30}, {12.5, 45, 12.5f, 45}, {30, 0, 30.0f, 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(doc.fnOpenImage(img.c_str(), c.rate, c.count), 1);
        EXPECT_FLOAT_EQ(doc.m_fRate, c.wantRate);
        EXPECT_EQ(doc.m_nLast, c.wantLast);
        EXPECT_EQ(doc.m_nBaseFirst, 0);
        EXPECT_EQ(doc.m_nBaseCount, c.wantLast);
    }
    FrbSetMaxFrames(30);
    // For an image, a count over the limit is refused, not cut.
    EXPECT_EQ(doc.fnOpenImage(img.c_str(), 30, 31), 0);
    EXPECT_NE(LastBox().find("(30 frames)"), std::string::npos);
}

} // namespace
