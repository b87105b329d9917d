// Playing MPEG-1 files: the decoded frames and sound against ffmpeg's,
// frame-accurate seeking, and playing on the (virtual) clock.

#include <thread>

#include <gtest/gtest.h>

#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/Media.h"
#include "platform/user/TestDriver.h"

using namespace dstest;

namespace {

// The bytes of one 64x48 I420 frame.
constexpr size_t kFrameBytes = 64 * 48 * 3 / 2;
// Reference time counts 100 ns units, so a frame at 25 fps lasts 10,000,000 / 25 = 400,000 of
// them, or 40 ms. The division leaves no remainder, which lets the tests compare frame times for
// equality.
constexpr REFERENCE_TIME kFrame25 = UNITS / 25;

// The raw Collector pointers hold no reference. Each is usable as long as the ComPtr of its filter
// lives, so a Playback must outlive reads through them. audio stays null unless Open was asked for
// sound.
struct Playback {
    ComPtr<IGraphBuilder> graph;
    Collector* video = nullptr;
    Collector* audio = nullptr;
    ComPtr<IBaseFilter> videoFilter, audioFilter;
};

// A graph for the file whose video (I420) and sound (PCM) end in collectors.
Playback Open(const std::string& file, bool withAudio = false) {
    // The collectors join the graph before RenderFile, because the graph builder tries filters
    // already present before it looks for others. Added later, they would find the streams already
    // connected elsewhere.
    Playback p;
    p.graph = NewGraph();
    p.videoFilter = Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_I420}, &p.video);
    p.graph->AddFilter(p.videoFilter.Get(), u"video");
    if (withAudio) {
        p.audioFilter = Collector::Make(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM}, &p.audio);
        p.graph->AddFilter(p.audioFilter.Get(), u"audio");
    }
    // A partial success counts here, since a file may hold a stream with no collector for it.
    // EXPECT is used because a fatal assertion cannot return from a function that has a result.
    EXPECT_TRUE(SUCCEEDED(p.graph->RenderFile(W(file).c_str(), nullptr)));
    return p;
}

// Checks that samples join without gap or overlap: with 40 ms frames from 0, the first ends at
// 400,000 and the second has to start there. The pairwise loop does not test the last sample's own
// duration. A fatal failure leaves this helper, not the calling test.
void ExpectConsecutive(const std::vector<Received>& samples, REFERENCE_TIME first) {
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front().start, first);
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        ASSERT_TRUE(samples[i].timed);
        EXPECT_EQ(samples[i].stop, samples[i + 1].start) << "sample " << i;
        EXPECT_LT(samples[i].start, samples[i].stop);
    }
}

class DecodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so the bodies can call
        // FfmpegDecode without asking again.
        if (!HaveFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
    }
    // A fixture member outlives the locals of the test body, so the COM pointers held there are
    // released before this scope ends.
    ComScope com;
};

TEST_F(DecodeTest, VideoStreamFramesEqualFfmpegsDecode) {
    std::string file = SmallVideo();
    Playback p = Open(file);
    ASSERT_EQ(RunToEnd(p.graph.Get()), EC_COMPLETE);
    // Passthrough stops ffmpeg from repeating or dropping frames to reach a constant rate, which
    // would shift the reference against the decoder's output.
    std::vector<BYTE> expected = FfmpegDecode(file, {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p"});
    // Checks the reference itself first: 30 frames of 4,608 bytes make 138,240. A failed or short
    // ffmpeg run then shows up here and not as a decoder mismatch.
    ASSERT_EQ(expected.size(), 30 * kFrameBytes);
    EXPECT_EQ(p.video->Count(), 30u);
    EXPECT_TRUE(p.video->AllBytes() == expected);
    ExpectConsecutive(p.video->Samples(), 0);
}

TEST_F(DecodeTest, SystemStreamFramesAndSoundEqualFfmpegsDecode) {
    std::string file = SmallSystem();
    Playback p = Open(file, true);
    ASSERT_EQ(RunToEnd(p.graph.Get()), EC_COMPLETE);
    // The two map options pull picture and sound out of the one file separately, so each collector
    // has its own raw reference.
    std::vector<BYTE> frames = FfmpegDecode(file, {"-map", "0:v", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p"});
    std::vector<BYTE> pcm = FfmpegDecode(file, {"-map", "0:a", "-f", "s16le"});
    ASSERT_EQ(frames.size(), 30 * kFrameBytes);
    EXPECT_TRUE(p.video->AllBytes() == frames);
    ASSERT_FALSE(pcm.empty());
    std::vector<BYTE> ours = p.audio->AllBytes();
    // Sizes are compared on their own because the byte comparison below can report no more than
    // false, while this prints both lengths.
    EXPECT_EQ(ours.size(), pcm.size());
    EXPECT_TRUE(ours == pcm);
    ExpectConsecutive(p.video->Samples(), 0);
    // The sound has to be continuous, but its first start time is not checked here, unlike in the
    // test of a plain audio stream.
    std::vector<Received> sound = p.audio->Samples();
    for (size_t i = 0; i + 1 < sound.size(); ++i)
        EXPECT_EQ(sound[i].stop, sound[i + 1].start);
}

TEST_F(DecodeTest, AudioStreamSoundEqualsFfmpegsDecode) {
    std::string file = SmallTone();
    ComPtr<IGraphBuilder> graph = NewGraph();
    Collector* audio = nullptr;
    ComPtr<IBaseFilter> keep = Collector::Make(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM}, &audio);
    graph->AddFilter(keep.Get(), u"audio");
    // Plain S_OK is asked for, so a partially rendered file fails here, although Open would accept
    // it.
    ASSERT_EQ(graph->RenderFile(W(file).c_str(), nullptr), S_OK);
    ASSERT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
    std::vector<BYTE> pcm = FfmpegDecode(file, {"-f", "s16le"});
    ASSERT_FALSE(pcm.empty());
    EXPECT_EQ(audio->AllBytes().size(), pcm.size());
    EXPECT_TRUE(audio->AllBytes() == pcm);
    ExpectConsecutive(audio->Samples(), 0);
    // The format pointer is obtained from this local copy, so the copy has to stay alive while wfx
    // is read.
    CMediaType type = audio->Type();
    const WAVEFORMATEX* wfx = kn::dshow::WaveFormatOf(&type);
    ASSERT_NE(wfx, nullptr);
    EXPECT_EQ(wfx->wBitsPerSample, 16);
    EXPECT_EQ(wfx->nSamplesPerSec, 44100u);
}

struct SeekCase {
    const char* name;
    int first;           // frame to start at
    int stop;            // frame to stop before (30: the end)
    bool frameFormat;    // positions given in frames
    bool whilePaused;    // seek a paused graph (flush and restart)
};

// Deriving from DecodeTest brings along the ffmpeg check and the COM scope for the parameterised
// cases.
class SeekTest : public DecodeTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTest, StartsAtTheFrameAsked) {
    const SeekCase& c = GetParam();
    std::string file = SmallVideo();
    std::vector<BYTE> expected = FfmpegDecode(file, {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p"});
    ASSERT_EQ(expected.size(), 30 * kFrameBytes);
    Playback p = Open(file);
    auto seeking = p.graph.As<IMediaSeeking>(IID_IMediaSeeking);
    auto control = p.graph.As<IMediaControl>(IID_IMediaControl);
    // With no clock the renderers do not wait for presentation times, so the run goes as fast as
    // decoding allows. This is done while the graph is still stopped, before a case may pause it.
    p.graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    // The format has to be set before the positions, since it decides their unit: a start of 9
    // read as media time would mean 900 ns instead of frame 9.
    if (c.frameFormat) {
        ASSERT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
    }
    // For the case from 7 to 20 in media time this gives 2,800,000 and, below, 8,000,000. In the
    // frame format the numbers pass unchanged.
    LONGLONG start = c.frameFormat ? c.first : c.first * kFrame25;
    LONGLONG stop = c.frameFormat ? c.stop : c.stop * kFrame25;
    if (c.whilePaused) {
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        OAFilterState state;
        // Waiting for the pause to finish means the graph has already cued data from the file's
        // start. The seek must then flush it, or the count and the first picture below would be
        // wrong.
        ASSERT_EQ(control->GetState(5000, &state), S_OK);
    }
    ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    ASSERT_EQ(p.graph.As<IMediaEvent>(IID_IMediaEvent)->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    std::vector<Received> frames = p.video->Samples();
    // The stop frame is excluded, so 7 to 20 yields 13 frames. This has to be fatal, because the
    // loop uses the index to find its place in the reference.
    ASSERT_EQ(frames.size(), static_cast<size_t>(c.stop - c.first));
    for (size_t i = 0; i < frames.size(); ++i) {
        // k is the frame's number in the file. Starting at 7, sample 2 is frame 9, found at byte 9
        // * 4,608 = 41,472 of the reference.
        size_t k = static_cast<size_t>(c.first) + i;
        ASSERT_TRUE(std::equal(frames[i].data.begin(), frames[i].data.end(), expected.begin() + k * kFrameBytes))
            << "frame " << k;
        // Stream time restarts at zero after a seek: when starting at frame 7, that frame is
        // stamped 0 and frame 8 is stamped 400,000.
        EXPECT_EQ(frames[i].start, static_cast<REFERENCE_TIME>(i) * kFrame25) << "stream time from the segment start";
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, SeekTest,
                         ::testing::Values(SeekCase{"start of a group", 12, 30, false, false},
                                           SeekCase{"inside a group", 15, 30, false, false},
                                           SeekCase{"a B picture before its group's I", 18, 30, false, false},
                                           SeekCase{"with a stop", 7, 20, false, false},
                                           SeekCase{"in frames", 9, 25, true, false},
                                           SeekCase{"paused graph", 20, 28, false, true}),
                         [](const ::testing::TestParamInfo<SeekCase>& info) {
                             std::string name = info.param.name;
                             // Test names may not contain spaces or punctuation, so "group's I"
                             // becomes "group_s_I". The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(DecodeTest, PositionInSecondsAgreesWithMediaTime) {
    Playback p = Open(SmallVideo());
    auto position = p.graph.As<IMediaPosition>(IID_IMediaPosition);
    auto seeking = p.graph.As<IMediaSeeking>(IID_IMediaSeeking);
    REFTIME duration = 0;
    ASSERT_EQ(position->get_Duration(&duration), S_OK);
    // 30 frames at 25 fps last 1.2 s.
    EXPECT_DOUBLE_EQ(duration, 1.2);
    LONGLONG units = 0;
    ASSERT_EQ(seeking->GetDuration(&units), S_OK);
    EXPECT_EQ(units, 30 * kFrame25);
    // 0.4 s is 4,000,000 units, the start of frame 10. Set through one interface and read through
    // the other, it shows that both share one position.
    ASSERT_EQ(position->put_CurrentPosition(0.4), S_OK);
    LONGLONG current = 0;
    ASSERT_EQ(seeking->GetCurrentPosition(&current), S_OK);
    EXPECT_EQ(current, 10 * kFrame25);
    REFTIME seconds = 0;
    ASSERT_EQ(position->get_CurrentPosition(&seconds), S_OK);
    EXPECT_DOUBLE_EQ(seconds, 0.4);
    ASSERT_EQ(RunToEnd(p.graph.Get()), EC_COMPLETE);
    EXPECT_EQ(p.video->Count(), 20u) << "frames 10 to 29";
    LONG can = 0;
    EXPECT_EQ(position->CanSeekBackward(&can), S_OK);
    EXPECT_EQ(can, OATRUE);
}

TEST_F(DecodeTest, FramesArePresentedAtTheirTimesOnTheVirtualClock) {
    std::string file = LongVideo2997();
    // Declared before the graph, the driver is in place when the graph is built and is destroyed
    // after it.
    kn::TestDriver driver;
    Playback p = Open(file);
    auto control = p.graph.As<IMediaControl>(IID_IMediaControl);
    auto events = p.graph.As<IMediaEvent>(IID_IMediaEvent);
    auto seeking = p.graph.As<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state;
    // The first frame is cued before the clock moves, so the time advanced below is all playing
    // time.
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    driver.Advance(1000);
    LONGLONG now = 0;
    ASSERT_EQ(seeking->GetCurrentPosition(&now), S_OK);
    EXPECT_EQ(now, 1000 * MILLISECONDS) << "the position is the virtual time played";
    driver.Advance(9009);
    LONG code = 0;
    // A timeout of zero merely polls, and E_ABORT is the answer for "not yet". The 300 frames last
    // 300 * 1001 / 30000 = 10.01 s, and 1,000 + 9,009 ms stops one millisecond short of that.
    EXPECT_EQ(events->WaitForCompletion(0, &code), E_ABORT) << "10.009 s: not complete";
    driver.Advance(1);
    ASSERT_EQ(events->WaitForCompletion(0, &code), S_OK) << "complete after 10.01 s of virtual time";
    EXPECT_EQ(code, EC_COMPLETE);
    std::vector<Received> frames = p.video->Samples();
    ASSERT_EQ(frames.size(), 300u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Shown once the clock reached the frame's start: within a tick of it.
        EXPECT_GE(frames[i].streamTime, frames[i].start) << "frame " << i;
        EXPECT_LT(frames[i].streamTime, frames[i].start + MILLISECONDS) << "frame " << i;
    }
    EXPECT_EQ(p.video->FramesLate(), 0);
    control->Stop();
}

TEST_F(DecodeTest, LateFramesAreDrawnAtOnceAndCountedNeverDropped) {
    std::string file = SmallVideo();
    kn::TestDriver driver;
    Playback p = Open(file);
    auto control = p.graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    driver.Advance(200);
    // The program is busy for half a second: frames fall behind.
    driver.Skip(500);
    // 200 + 500 + 600 = 1,300 ms, past the 1,200 ms the file lasts.
    driver.Advance(600);
    LONG code = 0;
    ASSERT_EQ(p.graph.As<IMediaEvent>(IID_IMediaEvent)->WaitForCompletion(0, &code), S_OK);
    EXPECT_EQ(p.video->Count(), 30u) << "every frame is drawn";
    // The gap from 200 to 700 ms spans about 500 / 40 = 12 frames. The loose bounds leave room for
    // the frames at its edges.
    EXPECT_GT(p.video->FramesLate(), 5);
    EXPECT_LT(p.video->FramesLate(), 20);
    control->Stop();
}

TEST_F(DecodeTest, WithSoundTheAudioRendererIsTheClock) {
    std::string file = SmallSystem();
    kn::TestDriver driver;
    ComPtr<IGraphBuilder> graph = NewGraph();
    ASSERT_EQ(graph->RenderFile(W(file).c_str(), nullptr), S_OK);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    ComPtr<IReferenceClock> clock;
    // The graph picks its default clock on leaving the stopped state, so the sync source is asked
    // for after Pause.
    graph.As<IMediaFilter>(IID_IMediaFilter)->GetSyncSource(clock.Put());
    ASSERT_TRUE(clock);
    EXPECT_TRUE(ClockIsFilterOf(graph.Get(), CLSID_DSoundRender)) << "the sync source is the sound renderer's clock";
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    REFERENCE_TIME before = 0, after = 0;
    // A reference clock's absolute value has no fixed origin, so the check uses the difference of
    // two readings.
    clock->GetTime(&before);
    driver.Advance(500);
    clock->GetTime(&after);
    // The sound's clock follows the played position, here on the virtual clock.
    EXPECT_NEAR(static_cast<double>(after - before), 500.0 * MILLISECONDS, 5.0 * MILLISECONDS);
    driver.Advance(900);
    LONG code = 0;
    ASSERT_EQ(graph.As<IMediaEvent>(IID_IMediaEvent)->WaitForCompletion(0, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
}

TEST_F(DecodeTest, TwoGraphsRunIndependently) {
    std::string file = SmallVideo();
    Playback a = Open(file), b = Open(file);
    // The assertions stay non-fatal while the thread runs: returning before join would destroy a
    // joinable std::thread and terminate the program. The join also has to come before b's
    // collector is read.
    std::thread other([&] { EXPECT_EQ(RunToEnd(b.graph.Get()), EC_COMPLETE); });
    EXPECT_EQ(RunToEnd(a.graph.Get()), EC_COMPLETE);
    other.join();
    EXPECT_EQ(a.video->Count(), 30u);
    EXPECT_EQ(b.video->Count(), 30u);
    EXPECT_TRUE(a.video->AllBytes() == b.video->AllBytes());
}

} // namespace
