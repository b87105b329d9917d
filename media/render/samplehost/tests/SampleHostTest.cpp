// The sample host driving the render engine end to end: frames from files
// decoded by the video file library and composed through the render source,
// checked against the ffmpeg tool's own decoding of the same files; and a
// save by kvrender checked by ffprobe.

#include "media/render/samplehost/SampleHost.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/render/renderhost/RenderEngine.h"
#include "media/render/samplehost/tests/Reference.h"
#include "platform/suite/z32base/Resample.h"
#include "platform/suite/zlppmgr/ZlPPMgr.h"
#include "tests/TestSupport.h"

using namespace kvsample;

namespace {

// Checks composed pictures byte for byte against bytes decoded by ffmpeg, material identities
// through the PPQuery calls, and the kvrender program as a child process. MakeClip supplies both
// sides of a comparison: the file the timeline reads and the raw pixels expected from it. The
// fixture owns one host and at most one video session, which the first call of Frame opens from
// the timeline's state at that moment, so the tests add their items first. kRate is 25 frames a
// second in thousandths and has to agree with the rate MakeClip gives ffmpeg.
constexpr int W = 64, H = 48, kRate = 25000;

// A file that cannot be opened gives an empty vector and no error.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// An uncompressed AVI of `frames` frames of an ffmpeg source, and the same
// frames decoded by ffmpeg to raw bgr24 (top-down rows).
struct Clip {
    std::string path;
    std::vector<BYTE> raw;
    // Rows are packed without padding: row 5 of frame 2 starts at (2 * 48 + 5) * 64 * 3 = 19392.
    // Nothing checks the range, so the frame must be one that was decoded.
    const BYTE* Row(int frame, int topRow) const { return raw.data() + (size_t(frame) * H + topRow) * W * 3; }
};

// The name picks the scratch folder as well as the file, so clips used together need different
// names. EXPECT is used because ASSERT cannot return from a function that has a result.
Clip MakeClip(const std::string& name, const std::string& source, int frames) {
    Clip c;
    std::string dir = kntest::ScratchFolder(name);
    c.path = dir + "/" + name + ".avi";
    std::string graph = source + "=size=" + std::to_string(W) + "x" + std::to_string(H) + ":rate=25";
    EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v",
                               std::to_string(frames), "-c:v", "rawvideo", "-pix_fmt", "bgr24", c.path}),
              0);
    std::string raw = dir + "/" + name + ".raw";
    // Decodes the AVI just written, not the generated source a second time, so the reference is
    // what the file itself holds.
    EXPECT_EQ(kntest::RunTool(
                  {"ffmpeg", "-v", "error", "-y", "-i", c.path, "-f", "rawvideo", "-pix_fmt", "bgr24", raw}),
              0);
    c.raw = ReadAll(raw);
    return c;
}

class SampleHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp with host still null, yet TearDown runs all the same.
        if (!kntest::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is missing";
        host = std::make_unique<SampleHost>(W, H, kRate);
        ASSERT_TRUE(host->StartEngine());
    }
    // The session was opened on the host's timeline, so it ends before the host goes.
    void TearDown() override {
        if (video)
            zrGetVideoEnd(video);
        host.reset();
    }
    // Both pointers start as null, so callers can assert on the result after a call that delivers
    // nothing.
    BITMAPINFOHEADER* Frame(int n) {
        if (!video) {
            DSGV r = kvref::TimelineRequest(*host);
            EXPECT_EQ(zrGetVideoBegin(&video, &r), 1);
        }
        BITMAPINFOHEADER* f = nullptr;
        BYTE* m = nullptr;
        EXPECT_EQ(zrGetVideo(video, host->FrameTime(n), &f, &m, 0, nullptr), 1);
        return f;
    }
    // The picture follows its 40-byte header with the bottom row first: top row 0 lies at 40 + 47
    // * 192 = 9064. A row of 192 bytes is already a multiple of four, so no padding is counted;
    // another W could need it.
    static const BYTE* Row(BITMAPINFOHEADER* f, int topRow) {
        return reinterpret_cast<const BYTE*>(f) + 40 + size_t(H - 1 - topRow) * size_t(W * 3);
    }
    std::unique_ptr<SampleHost> host;
    void* video = nullptr;
};

TEST_F(SampleHostTest, ClipFramesEqualTheToolsDecoding) {
    Clip a = MakeClip("a", "testsrc2", 6);
    VideoItem v;
    v.track = 1;
    v.start = 0;
    v.end = host->FrameTime(4);
    v.file = a.path;
    // With an in point of 2, timeline frames 0 to 3 show source frames 2 to 5, the last of the six
    // made.
    v.in = 2;
    host->AddVideo(v);
    for (int n = 0; n < 4; ++n) {
        BITMAPINFOHEADER* f = Frame(n);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->biBitCount, 24);
        for (int y = 0; y < H; ++y)
            ASSERT_EQ(std::memcmp(Row(f, y), a.Row(n + 2, y), W * 3), 0) << "frame " << n << " row " << y;
    }
    // One source read for each frame asked for.
    EXPECT_EQ(host->FramesRead(), 4);
}

TEST_F(SampleHostTest, CorrectionColourAndOverlayMotionComposeAsTheReferenceSays) {
    Clip a = MakeClip("b", "testsrc2", 4), b = MakeClip("c", "mandelbrot", 4);
    VideoItem back;
    back.track = 1;
    back.end = host->FrameTime(4);
    back.file = a.path;
    back.correct = true;
    back.correction.brightness = 0.05;
    back.correction.contrast = 1.2;
    host->AddVideo(back);
    VideoItem pip;
    pip.track = 4;
    pip.end = host->FrameTime(4);
    pip.file = b.path;
    MotionKey k;
    k.x = 8;
    k.y = 6;
    k.width = 32;
    k.height = 24;
    pip.motion = {k};
    host->AddVideo(pip);

    BITMAPINFOHEADER* f = Frame(1);
    ASSERT_NE(f, nullptr);
    // The reference: the corrected background, the overlay resampled into
    // its rectangle on top.
    std::vector<BYTE> expect(size_t(W * H * 3));
    // The correction touches the background alone; the overlay is copied in afterwards with its
    // own colours.
    for (int y = 0; y < H; ++y)
        ApplyCorrection(back.correction, a.Row(1, y), expect.data() + size_t(y) * W * 3, W * 3);
    std::vector<BYTE> src(40 + size_t(W * H * 3)), small(size_t(32 * 24 * 3));
    BITMAPINFOHEADER sh{};
    sh.biSize = 40;
    sh.biWidth = W;
    sh.biHeight = H;
    sh.biPlanes = 1;
    sh.biBitCount = 24;
    // Turns the top-down reference rows into the bottom-up order that the positive biHeight
    // states.
    for (int y = 0; y < H; ++y)
        std::memcpy(src.data() + 40 + size_t(H - 1 - y) * W * 3, b.Row(1, y), W * 3);
    ASSERT_EQ(vcResample(3, src.data() + 40, &sh, small.data(), 32, 24, 1), 1);
    // Small row 0 is the lowest and lands on frame row 6 + 23 = 29; row 23 lands on row 6. Each
    // starts at column 8.
    for (int row = 0; row < 24; ++row) // bottom-up rows of the small frame
        std::memcpy(expect.data() + (size_t(6 + 23 - row) * W + 8) * 3, small.data() + size_t(row) * 32 * 3,
                    32 * 3);
    for (int y = 0; y < H; ++y)
        ASSERT_EQ(std::memcmp(Row(f, y), expect.data() + size_t(y) * W * 3, W * 3), 0) << "row " << y;
}

TEST_F(SampleHostTest, EqualMaterialSharesAnIdentityAndAMovedInPointDoesNot) {
    Clip a = MakeClip("d", "testsrc2", 20);
    VideoItem first;
    first.track = 1;
    first.end = host->FrameTime(5);
    first.file = a.path;
    first.in = 3;
    host->AddVideo(first);
    VideoItem again = first; // the same material later on the timeline
    again.start = host->FrameTime(10);
    again.end = host->FrameTime(15);
    int second = host->AddVideo(again);
    DSQUERYPPID q{};
    q.dwSize = 116;
    q.nProject = host->Project();
    q.dwSelection = DSSEL_ALL;
    q.nKind = 1;
    // Takes a reference on the id before the query ends, so it can still be compared after later
    // edits. Every call adds its own reference, which the loop at the end gives back.
    auto identity = [&](int frame) {
        void* query = nullptr;
        EXPECT_EQ(PPQueryPPIdBegin(1, &query, &q), 1);
        int id = -1, offset = 0;
        EXPECT_EQ(PPQueryPPId(1, query, host->FrameTime(frame), &id, &offset), 1);
        PPAddRef(1, id);
        PPQueryPPIdEnd(1, query);
        return id;
    };
    // Frames 1 and 11 are each one frame into their item, so both show source frame 4.
    int a1 = identity(1), a2 = identity(11);
    EXPECT_GE(a1, 0);
    EXPECT_EQ(a1, a2);
    again.in = 4;
    host->ChangeVideo(second, again);
    int a3 = identity(11);
    EXPECT_NE(a3, a1);
    // Frame 7 lies between the first item's end at 5 and the second one's start at 10.
    int gap = identity(7);
    EXPECT_GE(gap, 0);
    EXPECT_NE(gap, a1) << "an empty stretch is other material";
    // a1 and a2 are the same id but hold two references, so it is released twice.
    for (int id : {a1, a2, a3, gap})
        PPRelease(1, id);
}

// The cross-fade into the clip with added noise: the noise filter is
// opened, applied and closed after the render source's frames are gone.
TEST(KvRender, TheCrossFadeIntoTheNoisyClipRendersToItsEnd) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is missing";
    std::string out = kntest::ScratchFolder("demo-fade") + "/fade.avi";
    ASSERT_EQ(kntest::RunTool({kntest::TreeFolder() + "/kvrender", "--demo", out, "--from", "29", "--to", "31"}), 0);
    std::string probe;
    // With -count_frames ffprobe decodes the stream and counts what it gets, so a frame count in
    // the header alone would not pass.
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                               "stream=nb_read_frames", "-of", "compact=p=0:nk=0", out},
                              &probe),
              0);
    // From second 29 to 31 at 25 frames a second makes 50 frames.
    EXPECT_NE(probe.find("nb_read_frames=50"), std::string::npos) << probe;
}

TEST(KvRender, TheDemoCutTo4SecondsIsAnAviFfprobeReads) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is missing";
    std::string out = kntest::ScratchFolder("demo") + "/demo.avi";
    ASSERT_EQ(kntest::RunTool({kntest::TreeFolder() + "/kvrender", "--demo", out, "--to", "4"}), 0);
    std::string probe;
    ASSERT_EQ(
        kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_type,width,height,r_frame_rate,nb_read_frames,sample_rate,channels,"
                         "codec_name,nb_frames",
                         "-of", "compact=p=0:nk=0", out},
                        &probe),
        0);
    EXPECT_NE(probe.find("width=720|height=576"), std::string::npos) << probe;
    EXPECT_NE(probe.find("r_frame_rate=25/1"), std::string::npos) << probe;
    // Four seconds at 25 frames a second.
    EXPECT_NE(probe.find("nb_read_frames=100"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=48000|channels=2"), std::string::npos) << probe;
    // This is the sound stream's count: 4 * 48000 samples, so the sound is cut at the same point
    // as the picture.
    EXPECT_NE(probe.find("nb_frames=192000"), std::string::npos) << probe;
}

// Status 2 stands for refused arguments: no output named, a codec or field value not accepted, or
// a range that ends before it starts.
TEST(KvRender, BadArgumentsAreRefused) {
    std::string tool = kntest::TreeFolder() + "/kvrender";
    EXPECT_EQ(kntest::RunTool({tool}), 2);
    EXPECT_EQ(kntest::RunTool({tool, "--demo", "x.avi", "--codec", "h264"}), 2);
    EXPECT_EQ(kntest::RunTool({tool, "--demo", "x.avi", "--fields", "3"}), 2);
    EXPECT_EQ(kntest::RunTool({tool, "--demo", "x.avi", "--from", "5", "--to", "2"}), 2);
}

} // namespace
