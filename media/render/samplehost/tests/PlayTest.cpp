// kvrender --play end to end: the demonstration previewed over the cut at
// 29 s, headless with the null sound device and on an X server of the
// test's own, where the window shows the reference composition of the
// frames due; the second run of a range renders nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "media/render/samplehost/tests/Reference.h"
#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<int16_t> Samples(const std::string& file, const std::string& out) {
    if (kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", file, "-map", "0:a", "-f", "s16le", "-ac", "2",
                         "-ar", "48000", out}) != 0)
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

constexpr int kW = 720, kH = 576;

// The client area of an X window (the preview child covers it) as the
// bottom-up BGR rows of a 24-bit DIB of the project's size; empty when the
// snapshot failed. The display draws the frame's border and caption into
// the window itself: the client lies in the middle below the caption.
std::vector<BYTE> ClientShot(xtest::XvfbSession& x, const std::string& window, const std::string& file) {
    fs::remove(file);
    x.Run("import -window " + window + " -depth 8 ppm:" + file, 10);
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::vector<BYTE> rgb(size_t(std::max(0, w)) * size_t(std::max(0, h)) * 3);
    if (magic != "P6" || max != 255 || w < kW || h < kH ||
        !in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size())))
        return {};
    const int left = (w - kW) / 2, top = h - kH - left;
    std::vector<BYTE> bgr(size_t(kW) * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int c = 0; c < kW; ++c)
            for (int k = 0; k < 3; ++k)
                bgr[(size_t(kH - 1 - y) * kW + size_t(c)) * 3 + size_t(k)] =
                    rgb[(size_t(top + y) * size_t(w) + size_t(left + c)) * 3 + size_t(2 - k)];
    return bgr;
}

// Three snapshots of the preview window, 0.2, 0.8 and 1.4 s after the
// program said what it rendered (when playback starts), and the seconds
// from that moment at which each was taken.
struct Moments {
    std::vector<std::vector<BYTE>> shots;
    std::vector<double> at;
};
Moments ThreeMoments(xtest::XvfbSession& x, const std::string& window, const std::string& log) {
    Moments m;
    if (!xtest::WaitForLine(log, "segments rendered", 60000))
        return m;
    const auto t0 = std::chrono::steady_clock::now();
    for (int ms : {200, 800, 1400}) {
        std::this_thread::sleep_until(t0 + std::chrono::milliseconds(ms));
        m.at.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        m.shots.push_back(ClientShot(x, window, kntest::ScratchFolder("x") + "/shot.ppm"));
    }
    return m;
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
    ASSERT_EQ(kntest::RunTool({program, "--play", "--demo", "--from", "28.6", "--to", "29.4"}, &out), 0)
        << out;
    // Two video and two sound segments meet the range, none plain.
    EXPECT_NE(out.find("4 segments rendered, 0 cached, 0 played directly"), std::string::npos) << out;
    std::vector<fs::path> dumps;
    for (auto& e : fs::directory_iterator(dump))
        dumps.push_back(e.path());
    ASSERT_EQ(dumps.size(), 1u);
    const std::vector<int16_t> played = Samples(dumps[0].string(), dump + "/played.s16");
    const std::string second = kntest::ScratchFolder("dump2");
    setenv("KINOVIA_AUDIO_NULL_DUMP", second.c_str(), 1);
    ASSERT_EQ(kntest::RunTool({program, "--play", "--demo", "--from", "28.6", "--to", "29.4"}, &out), 0)
        << out;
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
    ASSERT_EQ(kntest::RunTool({program, "--play", "--demo", "--from", "28.6", "--to", "29", "--scrub"}, &out),
              0)
        << out;
    unsetenv("KINOVIA_AUDIO_NULL_DUMP");
    EXPECT_NE(out.find("scrubbed 20 positions forwards and backwards"), std::string::npos) << out;
    // The preview's sound and the scrub's blocks, each on a device of its own.
    size_t dumps = 0;
    for (auto& e : fs::directory_iterator(dump))
        dumps += fs::file_size(e.path()) > 44;
    EXPECT_EQ(dumps, 2u) << "the scrub played sound";
}

TEST_F(KvRenderPlay, PlaysInAWindowOnAnXServerShowingTheReferenceComposition) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing tools " << missing;
    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1024x768x24", {}, &why))
        GTEST_SKIP() << why;
    const std::string root = kntest::RootFolder(), log = kntest::ScratchFolder("x") + "/out.txt";
    const std::vector<std::string> env = {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=null", "KINOVIA_ROOT=" + root,
                                          "LSAN_OPTIONS=" + lsan};
    // 26-29 s shows clip 1 alone; the added noise of clip 2 from 29 s on is
    // seeded by the clock's second, so it is no frame a reference can
    // compose again.
    auto play = [&](const std::vector<std::string>& more, const std::string& out, Moments* moments) {
        std::vector<std::string> argv = {program, "--play", "--demo"};
        argv.insert(argv.end(), more.begin(), more.end());
        pid_t pid = x.Spawn(argv, env, out);
        if (pid <= 0)
            return -1;
        if (moments) {
            int status = 0;
            std::string id =
                x.Run("timeout 60 xdotool search --sync --name 'kvrender preview' | head -1", 65, &status);
            id = id.substr(0, id.find_first_of("\r\n"));
            EXPECT_EQ(status, 0);
            EXPECT_FALSE(id.empty()) << "the window is found";
            if (!id.empty())
                *moments = ThreeMoments(x, id, out);
        }
        return x.Wait(pid, 60000);
    };
    Moments mjpeg, raw;
    EXPECT_EQ(play({"--from", "27", "--to", "32"}, log, &mjpeg), 0);
    EXPECT_TRUE(xtest::WaitForLine(log, "6 segments rendered", 1000));
    EXPECT_EQ(play({"--from", "27", "--to", "32"}, log + "2", nullptr), 0);
    EXPECT_TRUE(xtest::WaitForLine(log + "2", "0 segments rendered, 6 cached", 1000));
    // Raw preview files: the window shows the rendered frames as they are.
    // (The range starts before the one the host keeps as clip 1's partial
    // data, which a range inside it would take whatever its format.)
    EXPECT_EQ(play({"--from", "26", "--to", "29", "--codec", "raw"}, log + "3", &raw), 0);
    EXPECT_TRUE(xtest::WaitForLine(log + "3", "2 segments rendered", 1000));
    ASSERT_EQ(mjpeg.shots.size(), 3u);
    ASSERT_EQ(raw.shots.size(), 3u);

    // The reference composition of frames 650-724 (26-29 s): the demo's
    // project over clip 1's frames from 650 on, cut losslessly from the
    // clip the runs kept.
    const std::string clip1 = root + "/kvrender-demo/clip1.avi", clip2 = root + "/kvrender-demo/clip2.avi";
    const std::string cut = kntest::ScratchFolder("ref") + "/clip1-from-26s.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-ss", "26", "-i", clip1, "-frames:v", "75",
                               "-c", "copy", "-an", cut}),
              0);
    kvsample::SampleHost host(kW, kH, 25000);
    kvsample::AddDemoProject(host, cut, clip2);
    for (int h : host.VideoItems()) {
        kvsample::VideoItem v = *host.Video(h);
        if (v.track == 1 && v.file == cut) {
            v.start = host.FrameTime(650);
            ASSERT_TRUE(host.ChangeVideo(h, v));
        }
    }
    kvref::Composer composer(host);
    std::map<int, kvref::Dib> reference;
    for (int f = 650; f < 725; ++f)
        reference[f] = composer.Frame(host.FrameTime(f), 0);
    const size_t bytes = size_t(kW) * kH * 3;
    auto best = [&](const std::vector<BYTE>& shot, double* psnr) {
        int frame = -1;
        *psnr = 0;
        for (auto& [f, dib] : reference) {
            const double p = shot.size() == bytes ? kvref::Psnr(shot.data(), kvref::Bits(dib), bytes) : 0;
            if (p > *psnr)
                *psnr = p, frame = f;
        }
        return frame;
    };
    for (const auto* m : {&raw, &mjpeg}) {
        const bool exact = m == &raw;
        SCOPED_TRACE(exact ? "raw preview files" : "MJPEG preview files");
        int last = 0;
        for (size_t i = 0; i < 3; ++i) {
            double psnr = 0;
            const int frame = best(m->shots[i], &psnr);
            if (exact)
                EXPECT_EQ(psnr, 99) << "moment " << i
                                    << ": the frame shown is a reference frame as it is (best " << frame
                                    << ")";
            else
                EXPECT_GE(psnr, 30) << "moment " << i << " (frame " << frame << ")";
            // The frame follows the clock from the range's start (a frame
            // is 40 ms), the moment measured from a little after playback
            // started.
            EXPECT_GE(frame, (exact ? 650 : 675) + int(m->at[i] * 25) - 8)
                << "moment " << i << " at " << m->at[i] << " s";
            EXPECT_GE(frame, last) << "moment " << i;
            last = frame;
        }
    }
}

} // namespace
