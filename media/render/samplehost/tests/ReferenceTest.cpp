// The render engine's frames against the reference composition: seeded
// random timelines over six tracks (clips of several sizes and rates,
// colours, transitions, correction, a filter, a luma key, motion, speed,
// reverse, held frames and interlaced sources), progressive and in both
// field orders; and another editor's project read into the sample host.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/projects/tests/NkWriter.h"
#include "media/render/renderhost/RenderEngine.h"
#include "media/render/samplehost/SampleHost.h"
#include "media/render/samplehost/tests/Reference.h"
#include "tests/TestSupport.h"

using namespace kvsample;

namespace {

// Renders timelines through the engine's zrGetVideo and compares them byte for byte with the slow
// composition of kvref::Composer over the same SampleHost. MakeClip has ffmpeg write the source
// clips, RandomTimeline fills the host from a seed, and ExpectEqualFrames runs one request and
// reports the first byte that differs. The host's engine has to be started before frames are
// requested. The project test takes the same route with a timeline read from a project file, then
// compares the sound with a mix made by sox and runs the kvrender program.
constexpr int W = 32, H = 24, kRate = 25000, kFrames = 10;

// An uncompressed clip of an ffmpeg source.
std::string MakeClip(const std::string& name, const std::string& source, int width, int height, int fps,
                     int frames) {
    // Raw bgr24 is stored without loss, so the engine's reader and the reference's ffmpeg decoding
    // start from the same pixels. The graph reads, for example, testsrc2=size=32x24:rate=25.
    // ASSERT needs a void function, so a failed tool run is recorded by EXPECT and the path is
    // returned all the same.
    std::string path = kntest::ScratchFolder("clips") + "/" + name + ".avi";
    std::string graph = source + "=size=" + std::to_string(width) + "x" + std::to_string(height) +
                        ":rate=" + std::to_string(fps);
    EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-frames:v",
                               std::to_string(frames), "-c:v", "rawvideo", "-pix_fmt", "bgr24", path}),
              0);
    return path;
}

// Renders frames [0, count) through zrGetVideo and compares each with the
// reference; the first difference is reported with what lies on the
// timeline then.
void ExpectEqualFrames(SampleHost& host, int fieldOrder, int count, const std::string& what) {
    // The composer keeps a reference to the host, so both sides work from the same items and the
    // host must outlive it.
    kvref::Composer reference(host);
    DSGV r = kvref::TimelineRequest(host, fieldOrder);
    void* video = nullptr;
    ASSERT_EQ(zrGetVideoBegin(&video, &r), 1);
    // Whole rows are compared, padding included: at 32x24 a row has 96 bytes and the frame 2304.
    const size_t bytes = size_t(kvref::Stride(host.Width())) * size_t(host.Height());
    for (int n = 0; n < count; ++n) {
        const int t = host.FrameTime(n);
        BITMAPINFOHEADER* f = nullptr;
        BYTE* m = nullptr;
        ASSERT_EQ(zrGetVideo(video, t, &f, &m, 0, nullptr), 1) << what << " frame " << n;
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->biBitCount, 24);
        ASSERT_EQ(f->biWidth, host.Width());
        ASSERT_EQ(f->biHeight, host.Height());
        kvref::Dib want = reference.Frame(t, fieldOrder);
        const BYTE* got = reinterpret_cast<const BYTE*>(f) + 40;
        if (std::memcmp(got, kvref::Bits(want), bytes) != 0) {
            size_t at = 0;
            // The scan needs no bound of its own, since memcmp has just found a difference within
            // these bytes.
            while (got[at] == kvref::Bits(want)[at])
                ++at;
            std::ostringstream items;
            for (int h : host.VideoItems()) {
                const VideoItem& v = *host.Video(h);
                // An item covers [start, end), so one that ends exactly at t is left out.
                if (t < v.start || t >= v.end)
                    continue;
                items << "\n  track " << v.track << " [" << v.start << ", " << v.end << ") "
                      << (v.file.empty() ? "colour" : v.file.substr(v.file.rfind('/') + 1)) << " in " << v.in
                      << (v.correct ? " correct" : "") << (v.filter.empty() ? "" : " filter")
                      << (v.key ? " key" : "") << (v.motion.empty() ? "" : " motion") << " speed " << v.speed
                      << (v.reverse ? " reverse" : "") << " hold " << v.hold << " fields " << v.fieldOrder;
            }
            const int stride = kvref::Stride(host.Width());
            // At width 32, offset 200 is reported as row 2, byte 8, which is the red byte of the
            // third pixel, as pixels lie in the order blue, green, red.
            ADD_FAILURE() << what << " field order " << fieldOrder << " frame " << n << ": first difference at "
                          << "bottom-up row " << at / size_t(stride) << " byte " << at % size_t(stride) << " (engine "
                          << int(got[at]) << ", reference " << int(kvref::Bits(want)[at]) << ")" << items.str();
            // ADD_FAILURE does not return, so the break both skips the remaining frames and lets
            // the request be closed below.
            break;
        }
    }
    zrGetVideoEnd(video);
}

class ReferenceTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp keeps the test's body from running, so a machine without the tools
    // reports skipped tests, not failed ones.
    void SetUp() override {
        if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("ffprobe"))
            GTEST_SKIP() << "ffmpeg is missing";
    }
};

// One random timeline of kFrames frames.
void RandomTimeline(SampleHost& host, unsigned seed, const std::vector<std::string>& clips) {
    // All draws come from one stream that depends on the seed alone, so a failing seed can be run
    // again by itself. Adding or moving a pick or chance shifts the values drawn after it and so
    // changes what each seed tests.
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    for (int track = 1; track <= 6; ++track) {
        int cursor = pick(0, 3);
        while (cursor < kFrames) {
            const int length = pick(2, 6);
            VideoItem v;
            v.track = track;
            v.start = host.FrameTime(cursor);
            // The end is cut at kFrames, yet at least one frame remains because cursor is below
            // kFrames here: cursor 8 and length 5 give frames 8 and 9.
            v.end = host.FrameTime(std::min(kFrames, cursor + length));
            // Stepping over the uncut length plus a gap of 0 to 3 frames keeps the items of one
            // track from overlapping. It has to come before the continue for track 2, or the loop
            // would not end there.
            cursor += length + pick(0, 3);
            if (track == 2) {
                v.transition = 0;
                host.AddVideo(v);
                continue;
            }
            if (chance(0.8)) {
                v.file = clips[size_t(pick(0, int(clips.size()) - 1))];
                v.in = pick(0, 8);
                if (chance(0.3))
                    v.fieldOrder = pick(1, 2);
            } else {
                v.colour = RGB(pick(0, 255), pick(0, 255), pick(0, 255));
            }
            if (chance(0.3)) {
                v.correct = true;
                // Drawn in hundredths: brightness from -0.20 to 0.20, contrast from 0.60 to 1.60.
                v.correction.brightness = pick(-20, 20) / 100.0;
                v.correction.contrast = pick(60, 160) / 100.0;
            }
            if (chance(0.2)) {
                v.filter = "Quarro zvEB";
                // The filter's options are the raw bytes of three 32-bit integers, 12 in all, in
                // the machine's byte order.
                const int32_t emboss[3] = {pick(0, 7), pick(1, 6), 0x808080};
                v.filterOptions.assign(reinterpret_cast<const BYTE*>(emboss),
                                       reinterpret_cast<const BYTE*>(emboss) + sizeof emboss);
            }
            if (track >= 4 && chance(0.4)) {
                v.key = true;
                // high lies 20 to 120 above low, so the range is never empty, and it ends at 128 +
                // 120 = 248 at most, which still fits a byte.
                v.luma.low = pick(0, 128);
                v.luma.high = v.luma.low + pick(20, 120);
            }
            if (chance(track >= 4 ? 0.6 : 0.15)) {
                for (int k = 0, keys = pick(1, 2); k < keys; ++k) {
                    MotionKey m;
                    // Key times count from the item's start: the first key is at 0 and a second
                    // one at the item's length, so the times rise.
                    m.time = k == 0 ? 0 : v.end - v.start;
                    // The position may be negative and the size larger than the 32x24 frame, so
                    // rectangles reach over the frame's edges.
                    m.x = pick(-8, 24);
                    m.y = pick(-6, 18);
                    m.width = pick(4, 40);
                    m.height = pick(4, 30);
                    m.visible = chance(0.85);
                    v.motion.push_back(m);
                }
            }
            if (chance(0.25))
                v.speed = std::vector<int>{500, 1500, 2000}[size_t(pick(0, 2))];
            v.reverse = chance(0.15);
            if (chance(0.1))
                v.hold = pick(0, 3);
            host.AddVideo(v);
        }
    }
}

TEST_F(ReferenceTest, RandomTimelinesRenderAsTheReferenceComposes) {
    // The clips differ on purpose: two have the host's size, one is larger and one smaller so that
    // resampling is needed, and the last runs at 30 fps on a 25 fps timeline. Each has 40 frames,
    // more than a timeline of 10 frames shows at normal speed from the highest in point, 8.
    const std::vector<std::string> clips = {
        MakeClip("pattern", "testsrc2", W, H, 25, 40), MakeClip("fractal", "mandelbrot", 48, 36, 25, 40),
        MakeClip("bars", "rgbtestsrc", 24, 18, 25, 40), MakeClip("smpte", "smptebars", W, H, 30, 40)};
    SampleHost host(W, H, kRate);
    ASSERT_TRUE(host.StartEngine());
    // 16 seeds in 3 field orders of 10 frames make 480 comparisons. One host and one engine serve
    // them all, so anything kept from an earlier timeline that wrongly survives its removal shows
    // up as a difference.
    for (unsigned seed = 1; seed <= 16; ++seed) {
        for (int h : host.VideoItems())
            host.Remove(h);
        RandomTimeline(host, seed, clips);
        for (int fieldOrder = 0; fieldOrder <= 2; ++fieldOrder)
            ExpectEqualFrames(host, fieldOrder, kFrames, "seed " + std::to_string(seed));
    }
}

// A project of the other editor: clip, cross-fade, clip, clip on the
// storyboard and two sounds.
TEST_F(ReferenceTest, AnotherEditorsProjectRendersAsTheReferenceDoes) {
    const std::string a = MakeClip("nk-a", "testsrc2", W, H, 30, 60), b = MakeClip("nk-b", "mandelbrot", W, H, 30, 60),
                      c = MakeClip("nk-c", "smptebars", W, H, 30, 60);
    const std::string dir = kntest::ScratchFolder("nk");
    const std::string music = dir + "/music.wav", voice = dir + "/voice.wav";
    for (const std::string* wav : {&music, &voice})
        ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "sine=frequency=" + std::string(wav == &music ? "440" : "660") +
                                       ":sample_rate=48000:duration=3",
                                   "-ac", "2", "-c:a", "pcm_s16le", *wav}),
                  0);
    nktest::Geteff fade; // the installed cross-fade's
    fade.caps = 0x100;
    fade.identity = 0x1234;
    fade.flags = 0x100;
    fade.options = nktest::Bytes(16, 0xA5);
    nktest::Doc doc;
    // Each triple acts as offset, in point and length in ms. Clip a fills frames 0-29. The 400 ms
    // fade is 12 frames and pulls b back to 30 - 12 = 18. b lasts 30 frames, so c starts at 48 and
    // its 600 ms end at 66.
    doc.tracks[0].clips = {nktest::VideoClip({0, 0, 1000}, a, 0, 0, 1.0),
                           nktest::EffectClip({0, 0, 400}, nktest::PackedGeteff(fade)),
                           nktest::VideoClip({0, 200, 1000}, b, 0, 0, 1.0),
                           nktest::VideoClip({0, 0, 600}, c, 0, 0, 1.0)};
    doc.tracks[1].clips = {nktest::TitleClip({100, 0, 500}, "Hello", 1, 105)};
    doc.tracks[2].clips = {nktest::AudioClip({0, 0, 2000}, music, 1, 0, 1.0, 48000)};
    doc.tracks[3].clips = {nktest::AudioClip({500, 0, 1500}, voice, 0, 1, 0.5, 48000)};
    const std::string project = dir + "/holiday.nkp";
    ASSERT_TRUE(nktest::WriteCompound(project, nktest::Serialize(doc)));

    // The host starts with another size and rate than the project's, so the checks below pass only
    // if loading replaces both.
    SampleHost host(720, 576, 25000);
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(host.LoadNkProject(project, &warnings, &error)) << error;
    // The title is the one thing reported. ASSERT stops here on any other count, as the next line
    // reads element 0.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("title"), std::string::npos) << warnings[0];
    EXPECT_EQ(host.Width(), W) << "the first clip's size";
    EXPECT_EQ(host.Height(), H);
    EXPECT_EQ(host.FrameRate(), 30000);
    // The storyboard at 30 fps: a at 0-30, the fade and b from 18 (b 6
    // frames into its file), c after b at 48.
    std::vector<std::pair<int, int>> placed; // (start frame, track)
    for (int h : host.VideoItems()) {
        const VideoItem& v = *host.Video(h);
        // 4000 ticks are one frame at 30 fps, so frame 18 starts at tick 72000.
        placed.emplace_back(v.start / 4000, v.track);
        if (v.track == 2)
            EXPECT_GE(v.transition, 0) << "bound to the installed cross-fade";
        if (v.track == 3) {
            EXPECT_EQ(v.file, b);
            EXPECT_EQ(v.in, 6) << "200 ms into the clip";
        }
    }
    // Sorting by frame, then track, frees the check from the order in which the host lists its
    // items.
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{{0, 1}, {18, 2}, {18, 3}, {48, 1}}));
    ASSERT_EQ(host.AudioItems().size(), 2u);
    EXPECT_EQ(host.Audio(host.AudioItems()[0])->points.front(), (std::pair<int, int>{0, 0})) << "faded in";

    ASSERT_TRUE(host.StartEngine());
    const int frames = host.FrameCount(0, host.End());
    EXPECT_GT(frames, 50);
    ExpectEqualFrames(host, 0, frames, "the other editor's project");

    // The sound: the music faded in, the voice at half its level from 0.5 s
    // and faded out, as sox mixes the same envelopes (points as read).
    if (kntest::HaveTool("sox")) {
        const AudioItem& m = *host.Audio(host.AudioItems()[0]);
        const AudioItem& v = *host.Audio(host.AudioItems()[1]);
        // The fade lengths below are read from these three points: the music's fade-in ends at its
        // second point, and the voice's fade-out runs from its second to its third.
        ASSERT_EQ(m.points.size(), 3u);
        ASSERT_EQ(v.points.size(), 3u);
        auto seconds = [](int ticks) { return std::to_string(double(ticks) / kTicksPerSecond); };
        const std::string fm = dir + "/m.wav", fv = dir + "/v.wav", mix = dir + "/mix.s16";
        // -D turns off dithering, whose noise would blur a comparison this close, and fade type t
        // is a straight line.
        ASSERT_EQ(kntest::RunTool({"sox", "-D", music, fm, "trim", "0", seconds(m.end - m.start), "fade", "t",
                                   seconds(m.points[1].first)}),
                  0);
        // The silence is added last, since the fade's times count from the voice's own start and
        // padding first would shift them. The voice then ends at 0.5 + 1.5 = 2 s, together with
        // the music.
        ASSERT_EQ(kntest::RunTool({"sox", "-D", voice, fv, "trim", "0", seconds(v.end - v.start), "vol", "0.5",
                                   "fade", "t", "0", seconds(v.end - v.start),
                                   seconds(v.points[2].first - v.points[1].first), "pad", seconds(v.start)}),
                  0);
        // Without the explicit volumes of 1, sox would halve both inputs when mixing two files.
        ASSERT_EQ(kntest::RunTool({"sox", "-D", "-m", "-v", "1", fm, "-v", "1", fv, "-t", "raw", "-e", "signed",
                                   "-b", "16", mix}),
                  0);
        std::ifstream in(mix, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<int16_t> want(bytes.size() / 2);
        std::memcpy(want.data(), bytes.data(), want.size() * 2);
        // Stereo at 48000 Hz with 16 bits: 4 bytes per sample pair, hence 192000 bytes per second.
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
        DSGA r{};
        r.dwSize = kDSGASize;
        r.nProject = host.Project();
        r.pFormat = &f;
        r.nFrameRate = host.FrameRate();
        r.dwSelection = DSSEL_ALL;
        void* audio = nullptr;
        ASSERT_EQ(zrGetAudioBegin(&audio, &r), 1);
        // zrGetAudio counts in sample pairs, while want holds single samples: 192000 of them for 2
        // s give 96000.
        const int count = int(want.size() / 2);
        unsigned char* data = nullptr;
        ASSERT_EQ(zrGetAudio(audio, 0, count, &data, 0), 1);
        ASSERT_NE(data, nullptr);
        const auto* got = reinterpret_cast<const int16_t*>(data);
        int worst = 0;
        for (size_t i = 0; i < want.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - want[i]));
        zrGetAudioEnd(audio);
        EXPECT_EQ(count, 2 * 48000);
        // One step of difference is allowed, because sox rounds each part to 16 bits in its own
        // file before mixing.
        EXPECT_LE(worst, 1);
    }

    // kvrender reads it too, and the title's warning reaches its user.
    const std::string out = dir + "/holiday.avi";
    std::string said;
    ASSERT_EQ(kntest::RunTool({kntest::TreeFolder() + "/kvrender", project, out}, &said), 0) << said;
    std::string probe;
    // -count_frames makes ffprobe decode the stream and count, so the number does not rest on what
    // the file's header claims.
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                               "stream=width,height,nb_read_frames", "-of", "compact=p=0:nk=0", out},
                              &probe),
              0);
    EXPECT_NE(probe.find("width=32|height=24|nb_read_frames=" + std::to_string(frames)), std::string::npos)
        << probe;
}

// 64 equal bytes written as a plain file, not as the compound file the project reader takes. The
// host must return false with an error that names the file, also when no warnings list is passed,
// and kvrender must exit with 1.
TEST_F(ReferenceTest, AFileThatIsNoProjectIsRefusedWithItsReason) {
    const std::string bad = kntest::ScratchFolder("nk-bad") + "/bad.nkp";
    nktest::WritePlain(bad, nktest::Bytes(64, 0x5A));
    SampleHost host(W, H, kRate);
    std::string error;
    EXPECT_FALSE(host.LoadNkProject(bad, nullptr, &error));
    EXPECT_NE(error.find("bad.nkp"), std::string::npos) << error;
    std::string said;
    EXPECT_EQ(kntest::RunTool({kntest::TreeFolder() + "/kvrender", bad, bad + ".avi"}, &said), 1);
}

} // namespace
