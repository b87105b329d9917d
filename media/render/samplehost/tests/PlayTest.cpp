// kvrender --play end to end: the demonstration previewed over the cut at
// 29 s, headless with the null sound device and on an X server of the
// test's own; the second run of a range renders nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t> Samples(const std::string& file, const std::string& out) {
    if (kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", file, "-map", "0:a", "-f", "s16le", "-ac", "2", "-ar",
                         "48000", out}) != 0)
        return {};
    std::ifstream in(out, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// Where two sound streams agree best (within `slack` frames), and the
// largest difference there over the shorter length.
int Difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int slack) {
    int best = 1 << 30;
    for (int shift = -slack; shift <= slack; ++shift) {
        int worst = 0;
        const long n = long(std::min(a.size(), b.size())) / 2 - slack;
        for (long i = slack; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst, std::abs(a[size_t(2 * i + c)] - b[size_t(2 * (i + shift) + c)]));
        best = std::min(best, worst);
    }
    return best;
}

class KvRenderPlay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kntest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is missing";
        program = kntest::TreeFolder() + "/kvrender";
        // Under the sanitizers: what fontconfig keeps while the program
        // ends is no leak of ours.
        const std::string supp = kntest::RootFolder() + "/lsan.supp";
        std::ofstream(supp) << "leak:libfontconfig.so\n";
        lsan = "suppressions=" + supp;
        setenv("LSAN_OPTIONS", lsan.c_str(), 1);
    }
    void TearDown() override { unsetenv("LSAN_OPTIONS"); }
    std::string program, lsan;
};

TEST_F(KvRenderPlay, PlaysTheCutWithItsSoundAndASecondRunRendersNothing) {
    const std::string dump = kntest::ScratchFolder("dump");
    setenv("KINOVIA_AUDIO", "null", 1);
    setenv("KINOVIA_AUDIO_NULL_DUMP", dump.c_str(), 1);
    std::string out;
    ASSERT_EQ(kntest::RunTool({program, "--play", "--demo", "--from", "28.6", "--to", "29.4"}, &out), 0) << out;
    // Two video and two sound segments meet the range, none plain.
    EXPECT_NE(out.find("4 segments rendered, 0 cached, 0 played directly"), std::string::npos) << out;
    std::vector<fs::path> dumps;
    for (auto& e : fs::directory_iterator(dump))
        dumps.push_back(e.path());
    ASSERT_EQ(dumps.size(), 1u);
    const std::vector<int16_t> played = Samples(dumps[0].string(), dump + "/played.s16");
    const std::string second = kntest::ScratchFolder("dump2");
    setenv("KINOVIA_AUDIO_NULL_DUMP", second.c_str(), 1);
    ASSERT_EQ(kntest::RunTool({program, "--play", "--demo", "--from", "28.6", "--to", "29.4"}, &out), 0) << out;
    EXPECT_NE(out.find("0 segments rendered, 4 cached, 0 played directly"), std::string::npos) << out;
    // The same range rendered to a file by kvrender itself (which then
    // removes the demo's clips).
    const std::string movie = kntest::ScratchFolder("movie") + "/range.avi";
    ASSERT_EQ(kntest::RunTool({program, "--demo", movie, "--from", "28.6", "--to", "29.4"}), 0);
    const std::vector<int16_t> rendered = Samples(movie, dump + "/rendered.s16");
    ASSERT_NEAR(double(played.size()), double(rendered.size()), 2 * 48000 * 0.05);
    EXPECT_LE(Difference(played, rendered, 4), 2) << "the played sound is the rendered one";

    unsetenv("KINOVIA_AUDIO_NULL_DUMP");
}

TEST_F(KvRenderPlay, ScrubsThroughTheRangeAndBackAfterPlaying) {
    const std::string dump = kntest::ScratchFolder("dump");
    setenv("KINOVIA_AUDIO", "null", 1);
    setenv("KINOVIA_AUDIO_NULL_DUMP", dump.c_str(), 1);
    std::string out;
    ASSERT_EQ(kntest::RunTool({program, "--play", "--demo", "--from", "28.6", "--to", "29", "--scrub"}, &out), 0)
        << out;
    unsetenv("KINOVIA_AUDIO_NULL_DUMP");
    EXPECT_NE(out.find("scrubbed 20 positions forwards and backwards"), std::string::npos) << out;
    // The preview's sound and the scrub's blocks, each on a device of its own.
    size_t dumps = 0;
    for (auto& e : fs::directory_iterator(dump))
        dumps += fs::file_size(e.path()) > 44;
    EXPECT_EQ(dumps, 2u) << "the scrub played sound";
}

TEST_F(KvRenderPlay, PlaysInAWindowOnAnXServer) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing tools " << missing;
    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1024x768x24", {}, &why))
        GTEST_SKIP() << why;
    const std::string log = kntest::ScratchFolder("x") + "/out.txt";
    const std::vector<std::string> env = {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=null",
                                          "KINOVIA_ROOT=" + kntest::RootFolder(), "LSAN_OPTIONS=" + lsan};
    pid_t pid = x.Spawn({program, "--play", "--demo", "--from", "28", "--to", "32"}, env, log);
    ASSERT_GT(pid, 0);
    int status = 0;
    std::string found = x.Run("xdotool search --sync --name 'kvrender preview'", 60, &status);
    EXPECT_EQ(status, 0) << found;
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(x.Wait(pid, 60000), 0);
    EXPECT_TRUE(xtest::WaitForLine(log, "6 segments rendered", 1000));
    pid = x.Spawn({program, "--play", "--demo", "--from", "28", "--to", "32"}, env, log + "2");
    EXPECT_EQ(x.Wait(pid, 60000), 0);
    EXPECT_TRUE(xtest::WaitForLine(log + "2", "0 segments rendered, 6 cached", 1000));
}

} // namespace
