// The 2 GB edit: 540,000,000 frames of 16-bit stereo (2,160,000,000 data
// bytes, 71 s past 2^31), opened, amplified past the 2^31-byte mark,
// a minute deleted near the end (undone and redone), a cue added past
// frame 500,000,000 and saved as; the result is streamed against the
// pattern and read by sox, ffprobe and sndfile-info.
//
// It writes and reads about 9 GB and takes tens of seconds, so it carries
// the label "large" and runs only when KINOVIA_LARGE_TESTS=1 is set
// (ctest -L large with that variable); otherwise it is skipped with a
// message, as it is when the work folder has less than 10 GB free.

#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "audioeditor/core/tests/large/AELargeEdit.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

class LargeFile : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_GT(zVideoInit(), 0);
        AEBuildExpTable();
    }
    void TearDown() override {
        AEFreeDocSlots();
        AEInitDocSlots();
        zVideoExit();
        CoreTest::TearDown();
    }
};

TEST_F(LargeFile, TwoGigabytesEditWithinTheFileStore) {
    const char* on = std::getenv("KINOVIA_LARGE_TESTS");
    if (!on || std::string(on) != "1")
        GTEST_SKIP() << "writes about 9 GB: set KINOVIA_LARGE_TESTS=1 to run it";
    const std::string folder = kntest::ScratchFolder("large");
    struct statvfs fs{};
    ASSERT_EQ(statvfs(folder.c_str(), &fs), 0);
    const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
    if (free < 10ull << 30)
        GTEST_SKIP() << "only " << (free >> 20) << " MiB free in " << folder << ", 10 GiB needed";
    const std::string input = folder + "/pattern.wav", output = folder + "/edited.wav";
    const unsigned frames = 540000000u;
    const unsigned past2GiB = (1u << 31) / 4 + 30000; // the first frame of the range lies past byte 2^31
    const aelarge::Plan plan = aelarge::PlanFor(frames, past2GiB, 500000123u);
    ASSERT_TRUE(aelarge::WritePattern(input, frames));
    EXPECT_EQ(aelarge::Edit(input, output, plan), "");
    std::filesystem::remove(input);
    // With the document closed and the undo copy dropped, no temporary file of the store is left.
    AESetUndo(0);
    for (const auto& entry : std::filesystem::directory_iterator(AEWorkFolder))
        EXPECT_NE(entry.path().filename().string().rfind("WBF", 0), 0u) << entry.path();
    EXPECT_EQ(aelarge::CheckSaved(output, plan), "");

    const std::string kept = std::to_string(plan.Kept());
    if (kntest::HaveTool("sox")) {
        std::string samples;
        ASSERT_EQ(kntest::RunTool({"soxi", "-s", output}, &samples), 0);
        EXPECT_EQ(samples.substr(0, samples.find_last_not_of("\n") + 1), kept);
    }
    if (kntest::HaveTool("ffprobe")) {
        std::string probed;
        ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,duration_ts", "-of",
                                   "default=nw=1", output},
                                  &probed),
                  0);
        EXPECT_NE(probed.find("codec_name=pcm_s16le"), std::string::npos) << probed;
        EXPECT_NE(probed.find("duration_ts=" + kept), std::string::npos) << probed;
    }
    if (kntest::HaveTool("sndfile-info")) {
        std::string info;
        kntest::RunTool({"sndfile-info", output}, &info);
        EXPECT_NE(info.find("Count : 1"), std::string::npos) << info;
        EXPECT_TRUE(std::regex_search(info, std::regex("Pos :\\s+" + std::to_string(plan.cue) + "\\s"))) << info;
        EXPECT_NE(info.find(std::string("labl : 1 : ") + aelarge::kCueName), std::string::npos) << info;
    }
    std::filesystem::remove(output);
}

} // namespace
