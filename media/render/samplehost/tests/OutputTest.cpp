// What leaves the engine besides plain frames: direct compression to MJPEG
// (frames the ffmpeg tool decodes close to the uncompressed ones), the
// simulated external monitor, and kvrender's demonstration movie against
// the reference composition, its MJPEG form and its sound.

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/render/renderhost/RenderEngine.h"
#include "media/render/samplehost/SampleHost.h"
#include "media/render/samplehost/tests/Reference.h"
#include "platform/suite/z32video/Z32Video.h"
#include "tests/TestSupport.h"

using namespace kvsample;

namespace {

// A row is 64 * 3 = 192 bytes, a multiple of four, so the DIB rows carry no padding and the tests
// can treat a picture as W * H * 3 = 9216 packed bytes. The ffmpeg commands below spell out 64x48
// and 25 frames a second as text and have to follow any change here.
constexpr int W = 64, H = 48, kRate = 25000;
// The characters M, J, P, G with the first in the lowest byte, the order mmioFOURCC gives as well.
constexpr DWORD kMjpg = 0x47504A4Du;

// A file that can't be opened gives an empty vector, which the callers' size checks then catch.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// The AVI settings block that names a codec at a quality: the 12-byte head
// (format identifier, size of the part, 0), then code, quality, key-frame
// distance and a reserved dword.
std::vector<BYTE> AviSettings(DWORD code, DWORD quality) {
    // Seven dwords make 28 bytes: the 12-byte head and the 16 bytes it announces.
    const DWORD words[7] = {VIO_ID_AVI, 16, 0, code, quality, 0, 0};
    return std::vector<BYTE>(reinterpret_cast<const BYTE*>(words), reinterpret_cast<const BYTE*>(words) + 28);
}

// SetUp builds a project of one corrected clip, eight frames long, and Frames() renders it from a
// fresh request each time. The tests call it without and with compression data and compare the two
// lists, so both must come from the same unchanged project.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kntest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is missing";
        host = std::make_unique<SampleHost>(W, H, kRate);
        ASSERT_TRUE(host->StartEngine());
        clip = kntest::ScratchFolder("clips") + "/pattern.avi";
        ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25",
                                   "-frames:v", "8", "-c:v", "rawvideo", "-pix_fmt", "bgr24", clip}),
                  0);
        VideoItem v;
        // The end is exclusive and matches the eight frames that ffmpeg writes.
        v.end = host->FrameTime(8);
        v.file = clip;
        v.correct = true;
        v.correction.contrast = 1.1;
        host->AddVideo(v);
    }
    // This runs after a skipped or failed SetUp too, when `host` may still be null; resetting it
    // is harmless then. The test monitor's setting lives outside the fixture and would otherwise
    // carry over into the next test.
    void TearDown() override {
        zVideoSetTestMonitor(0, 0);
        host.reset();
    }
    // Frames 0 .. 7 of a request with optional direct-compression data.
    std::vector<std::vector<BYTE>> Frames(const DSCOMPRESS* compress) {
        // Every answer is copied, header and bits together, because the tests look at it after the
        // request has ended. An uncompressed frame gives 40 + 9216 = 9256 bytes. A missing frame
        // ends the loop early, and the shorter list shows up in the callers' comparisons.
        DSGV r = kvref::TimelineRequest(*host);
        void* video = nullptr;
        EXPECT_EQ(zrGetVideoBegin(&video, &r), 1);
        // Set between the begin and the first frame, so that it holds for all eight.
        if (compress)
            EXPECT_EQ(zrGetVideoSetMiscData(video, DSMISC_COMPRESS, compress), 1);
        std::vector<std::vector<BYTE>> out;
        for (int n = 0; n < 8; ++n) {
            BITMAPINFOHEADER* f = nullptr;
            EXPECT_EQ(zrGetVideo(video, host->FrameTime(n), &f, nullptr, 0, nullptr), 1) << n;
            if (!f)
                break;
            const BYTE* p = reinterpret_cast<const BYTE*>(f);
            out.emplace_back(p, p + 40 + f->biSizeImage);
        }
        zrGetVideoEnd(video);
        return out;
    }
    // The result keeps a pointer into `settings`, so the vector must outlive every use of it;
    // passing a temporary would leave the pointer dangling. With `monitor` 0 the answers
    // themselves come back compressed, with 1 they stay plain and the compressed form goes to the
    // monitor.
    DSCOMPRESS Compress(const std::vector<BYTE>& settings, int monitor) {
        DSCOMPRESS c{};
        c.dwSize = sizeof c;
        c.nFormat = zVideoGetFormatIndex(0, VIO_ID_AVI);
        c.pSettings = settings.data();
        c.nMonitor = monitor;
        return c;
    }
    std::unique_ptr<SampleHost> host;
    std::string clip;
};

TEST_F(OutputTest, MjpegFramesDecodeCloseToTheUncompressedOnes) {
    std::vector<std::vector<BYTE>> plain = Frames(nullptr);
    std::vector<BYTE> settings = AviSettings(kMjpg, kDemoQuality);
    DSCOMPRESS c = Compress(settings, 0);
    std::vector<std::vector<BYTE>> packed = Frames(&c);
    // The loop indexes `plain` by the frames of `packed`.
    ASSERT_EQ(packed.size(), plain.size());
    const std::string dir = kntest::ScratchFolder("mjpeg");
    for (size_t n = 0; n < packed.size(); ++n) {
        const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(packed[n].data());
        ASSERT_EQ(h->biCompression, kMjpg) << n;
        const std::string jpg = dir + "/" + std::to_string(n) + ".jpg", raw = jpg + ".raw";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // ffmpeg opens it.
        std::ofstream(jpg, std::ios::binary)
            .write(reinterpret_cast<const char*>(packed[n].data() + 40), std::streamsize(h->biSizeImage));
        ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", jpg, "-f", "rawvideo", "-pix_fmt", "bgr24",
                                   raw}),
                  0);
        std::vector<BYTE> decoded = ReadAll(raw); // top-down rows
        ASSERT_EQ(decoded.size(), size_t(W * H * 3));
        // ffmpeg writes the top row first while the DIB holds the bottom row first, so decoded row
        // 0 goes to row 47.
        std::vector<BYTE> flipped(decoded.size());
        for (int y = 0; y < H; ++y)
            std::memcpy(flipped.data() + size_t(H - 1 - y) * W * 3, decoded.data() + size_t(y) * W * 3, W * 3);
        const double psnr = kvref::Psnr(flipped.data(), plain[n].data() + 40, flipped.size());
        // The bound: the ffmpeg tool's own JPEG of the same picture at -q:v 3
        // with the same 4:2:0 chroma, less 3 dB (the codecs' colour
        // conversions differ on this small picture's sharp coloured edges).
        const std::string source = jpg + ".bgr", peer = jpg + ".peer.jpg", peerRaw = peer + ".raw";
        // These bytes are bottom-up, but ffmpeg reads them as top-down. The first vflip stands the
        // picture upright before it is coded, as the engine's JPEG is, and the second turns it
        // back, so `theirs` compares with the DIB without a flip here.
        std::ofstream(source, std::ios::binary)
            .write(reinterpret_cast<const char*>(plain[n].data() + 40), std::streamsize(W * H * 3));
        ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr24", "-s",
                                   "64x48", "-i", source, "-vf", "vflip", "-c:v", "mjpeg", "-q:v", "3", "-pix_fmt",
                                   "yuvj420p", peer}),
                  0);
        ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", peer, "-vf", "vflip", "-f", "rawvideo",
                                   "-pix_fmt", "bgr24", peerRaw}),
                  0);
        std::vector<BYTE> theirs = ReadAll(peerRaw);
        ASSERT_EQ(theirs.size(), flipped.size());
        // If the peer reaches 33 dB, the engine's frame must exceed 30; if the peer reaches just
        // 27, the fixed floor of 25 below is the stricter limit.
        const double bound = kvref::Psnr(theirs.data(), plain[n].data() + 40, theirs.size()) - 3.0;
        EXPECT_GT(psnr, bound) << "frame " << n;
        EXPECT_GT(psnr, 25.0) << "frame " << n;
        EXPECT_LT(psnr, 99.0) << "a compressed frame is not the same bytes";
    }
}

TEST_F(OutputTest, TheMonitorGetsEveryFrameWhileTheAnswerStaysUncompressed) {
    std::vector<std::vector<BYTE>> plain = Frames(nullptr);
    std::vector<BYTE> settings = AviSettings(kMjpg, kDemoQuality);
    DSCOMPRESS c = Compress(settings, 1);
    // Set before the request begins, since the monitor is asked once for each request.
    zVideoSetTestMonitor(kMjpg, 1);
    std::vector<std::vector<BYTE>> shown = Frames(&c);
    EXPECT_EQ(shown, plain) << "the answers are the uncompressed frames";
    ZVTESTMONITOR log{};
    ASSERT_EQ(zVideoGetTestMonitor(&log), 1);
    EXPECT_EQ(log.queries, 1) << "asked once per request";
    EXPECT_EQ(log.begins, 1);
    EXPECT_EQ(log.frames, 8);
    EXPECT_EQ(log.ends, 1);
    EXPECT_EQ(log.lastCompression, kMjpg);
    EXPECT_GT(log.lastBytes, 0u);

    // A monitor that takes another code: its query is not positive, so
    // nothing is compressed or drawn.
    zVideoSetTestMonitor(mmioFOURCC('d', 'v', 's', 'd'), 1);
    EXPECT_EQ(Frames(&c), plain);
    ASSERT_EQ(zVideoGetTestMonitor(&log), 1);
    EXPECT_EQ(log.queries, 1);
    EXPECT_EQ(log.begins, 0);
    EXPECT_EQ(log.frames, 0);
}

// kvrender's demonstration, its first second: the raw frames (progressive
// and in both field orders) as the reference composes them from the same
// clip, the MJPEG form close to them, and the sound the clip's own.
TEST(KvRenderOutput, TheDemoRendersAsTheReferenceComposes) {
    // A plain TEST, because it needs a project of its own at 720 by 576 and renders through the
    // kvrender program instead of an engine in this process.
    if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg is missing";
    const std::string dir = kntest::ScratchFolder("demo-ref");
    const std::string clip1 = dir + "/clip1.avi", clip2 = dir + "/clip2.avi";
    // At 25 frames a second 1.04 s is 26 frames, one more than the 25 compared below.
    ASSERT_TRUE(MakeDemoClip(clip1, "testsrc2", 440, 1.04));
    ASSERT_TRUE(MakeDemoClip(clip2, "mandelbrot", 660, 1.0));
    // The engine is not started on this host; it holds the project for the Composer, which has to
    // be the same one that kvrender builds for --demo.
    SampleHost host(720, 576, 25000);
    AddDemoProject(host, clip1, clip2);
    kvref::Composer reference(host);
    const int frames = 25;
    const size_t frameBytes = size_t(720 * 576 * 3);
    // A lambda that returns a value can't use ASSERT, so a failed run is recorded and the size
    // check after the call stops the test.
    auto decode = [&](const std::string& avi) {
        const std::string raw = avi + ".raw";
        EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", avi, "-f", "rawvideo", "-pix_fmt", "bgr24",
                                   raw}),
                  0);
        return ReadAll(raw); // top-down rows
    };
    std::vector<BYTE> raw;
    // The same number goes to kvrender and to the reference: 0 is progressive, 1 and 2 are the two
    // field orders.
    for (int fields = 0; fields <= 2; ++fields) {
        const std::string out = dir + "/raw" + std::to_string(fields) + ".avi";
        ASSERT_EQ(kntest::RunTool({kntest::TreeFolder() + "/kvrender", "--demo", out, "--to", "1", "--fields",
                                   std::to_string(fields)}),
                  0);
        std::vector<BYTE> got = decode(out);
        // Checked before the loops form pointers into `got`; 25 frames of 1244160 bytes are
        // expected.
        ASSERT_EQ(got.size(), frames * frameBytes);
        for (int n = 0; n < frames; ++n) {
            kvref::Dib want = reference.Frame(host.FrameTime(n), fields);
            // Decoded row y is held against DIB row 575 - y, so the top row 0 meets the last row
            // stored. A row is 2160 bytes, a multiple of four, and needs no padding.
            for (int y = 0; y < 576; ++y)
                ASSERT_EQ(std::memcmp(got.data() + size_t(n) * frameBytes + size_t(y) * 720 * 3,
                                      kvref::Bits(want) + size_t(575 - y) * 720 * 3, 720 * 3),
                          0)
                    << "fields " << fields << " frame " << n << " row " << y;
        }
        // The progressive frames are kept as the measure for the MJPEG movie, which is rendered
        // without --fields. Moving them is fine here, as the comparisons with `got` are done.
        if (fields == 0)
            raw = std::move(got);
    }

    const std::string mjpg = dir + "/demo-mjpg.avi";
    ASSERT_EQ(kntest::RunTool({kntest::TreeFolder() + "/kvrender", "--demo", mjpg, "--to", "1", "--codec", "mjpg"}),
              0);
    std::vector<BYTE> decoded = decode(mjpg);
    ASSERT_EQ(decoded.size(), raw.size());
    // Both movies went through decode() and have their rows top-down, so neither is flipped.
    for (int n = 0; n < frames; ++n)
        EXPECT_GT(kvref::Psnr(decoded.data() + size_t(n) * frameBytes, raw.data() + size_t(n) * frameBytes, frameBytes),
                  32.0)
            << "frame " << n;

    // The sound of the first second is clip 1's alone, at its level.
    auto pcm = [&](const std::string& file, const std::string& name) {
        const std::string path = dir + "/" + name + ".s16";
        EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", file, "-map", "0:a", "-t", "1", "-f", "s16le",
                                   path}),
                  0);
        std::vector<BYTE> b = ReadAll(path);
        std::vector<int16_t> s(b.size() / 2);
        std::memcpy(s.data(), b.data(), s.size() * 2);
        return s;
    };
    std::vector<int16_t> sound = pcm(dir + "/raw0.avi", "rendered"), source = pcm(clip1, "source");
    // Two channels at 48000 samples a second make 96000 values.
    ASSERT_EQ(sound.size(), size_t(2 * 48000));
    // The loop runs over the length of `sound` and reads `source` at the same index.
    ASSERT_GE(source.size(), sound.size());
    int worst = 0;
    for (size_t i = 0; i < sound.size(); ++i)
        worst = std::max(worst, std::abs(sound[i] - source[i]));
    // One step of difference leaves room for rounding; a wrong level or a shift in time would show
    // as far more.
    EXPECT_LE(worst, 1);
}

} // namespace
