// The audio capture device filter over the wave input: on the null device
// its tone starts with the camera's first frame and stream control cuts it
// to the controlled span, and through ALSA's file plug-in what it captures
// is the input file's sound byte for byte.

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/directshow/capture/VideoCapture.h"
#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

using namespace dstest;

namespace {

// Gives an empty pointer when any step fails, so callers test the result. The enumerator call is
// compared with S_OK and not with SUCCEEDED because a category without devices answers S_FALSE, a
// success code, and gives no enumerator.
ComPtr<IBaseFilter> FirstDevice(REFCLSID category) {
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.PutVoid());
    ComPtr<IEnumMoniker> monikers;
    ComPtr<IMoniker> first;
    ComPtr<IBaseFilter> filter;
    if (devices && devices->CreateClassEnumerator(category, monikers.Put(), 0) == S_OK &&
        monikers->Next(1, first.Put(), nullptr) == S_OK)
        first->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
    return filter;
}

// The format stays all zero when the pin has no stream configuration, so the callers' checks on
// bits, rate or block size fail plainly.
WAVEFORMATEX FormatOf(IBaseFilter* filter) {
    WAVEFORMATEX w{};
    auto config = PinOf(filter, PINDIR_OUTPUT).As<IAMStreamConfig>(IID_IAMStreamConfig);
    AM_MEDIA_TYPE* mt = nullptr;
    if (config && config->GetFormat(&mt) == S_OK) {
        // Bounded by both sizes: a format block shorter than WAVEFORMATEX leaves the remaining
        // fields zero, and a longer one is cut to its common head.
        std::memcpy(&w, mt->pbFormat, std::min<size_t>(sizeof w, mt->cbFormat));
        DeleteMediaType(mt);
    }
    return w;
}

// A graph of the microphone into a collector of its sound (none when they
// do not connect).
ComPtr<IGraphBuilder> MicrophoneGraph(IBaseFilter* microphone, Collector** audio) {
    ComPtr<IGraphBuilder> graph = NewGraph();
    // The collector pointer handed back is not counted. After this function the graph holds the
    // sink, so the pointer is good only while the returned graph lives.
    ComPtr<IBaseFilter> sink = Collector::Make(MEDIATYPE_Audio, {}, audio);
    const bool linked = graph->AddFilter(microphone, u"Microphone") == S_OK &&
                        graph->AddFilter(sink.Get(), u"Audio") == S_OK &&
                        Link(graph.Get(), microphone, 0, sink.Get(), 0) == S_OK;
    return linked ? graph : ComPtr<IGraphBuilder>();
}

class AudioCaptureTest : public ::testing::Test {
protected:
    // Environment variables belong to the whole process, so the ALSA setup of one test would leak
    // into the next. The fixture calls this after a failed assertion or a skip as well.
    void TearDown() override {
        setenv("KINOVIA_AUDIO", "null", 1);
        unsetenv("KINOVIA_AUDIO_IN");
        unsetenv("ALSA_CONFIG_PATH");
    }
    ComScope com;
};

} // namespace

TEST_F(AudioCaptureTest, NullToneStartsWithTheFirstVideoFrame) {
    kn::TestDriver driver;
    // Has to be set before the devices are enumerated, so that the camera found is the simulated
    // one.
    setenv("KINOVIA_VIDEO_IN", "sim", 1);
    ComPtr<IBaseFilter> camera = FirstDevice(CLSID_VideoInputDeviceCategory);
    ComPtr<IBaseFilter> microphone = FirstDevice(CLSID_AudioInputDeviceCategory);
    ASSERT_TRUE(camera && microphone);
    const WAVEFORMATEX w = FormatOf(microphone.Get());
    // The crossing count below reads the samples as int16_t, so any other width would make it
    // meaningless.
    ASSERT_EQ(w.wBitsPerSample, 16);
    ComPtr<IGraphBuilder> graph = NewGraph();
    Collector *video = nullptr, *audio = nullptr;
    ComPtr<IBaseFilter> videoSink = Collector::Make(MEDIATYPE_Video, {}, &video);
    ComPtr<IBaseFilter> audioSink = Collector::Make(MEDIATYPE_Audio, {}, &audio);
    for (auto [f, name] : {std::pair{camera.Get(), u"Camera"}, std::pair{microphone.Get(), u"Microphone"},
                           std::pair{videoSink.Get(), u"Video"}, std::pair{audioSink.Get(), u"Audio"}})
        ASSERT_EQ(graph->AddFilter(f, name), S_OK);
    ASSERT_EQ(Link(graph.Get(), camera.Get(), 0, videoSink.Get(), 0), S_OK);
    ASSERT_EQ(Link(graph.Get(), microphone.Get(), 0, audioSink.Get(), 0), S_OK);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    driver.Advance(1000);
    ASSERT_EQ(control->Stop(), S_OK);

    // Read after Stop, when the streams have ended and the lists no longer grow.
    std::vector<Received> frames = video->Samples(), sound = audio->Samples();
    ASSERT_FALSE(frames.empty());
    ASSERT_GE(sound.size(), 2u);
    ASSERT_TRUE(frames[0].timed && sound[0].timed);
    // One audio buffer is the tolerance: the tone can begin only on a buffer boundary of its own,
    // which need not match the frame's time exactly.
    const REFERENCE_TIME buffer = sound[0].stop - sound[0].start;
    ASSERT_GT(buffer, 0);
    EXPECT_LE(std::llabs(sound[0].start - frames[0].start), buffer)
        << "audio at " << sound[0].start << ", video at " << frames[0].start;

    // The tone: 440 rising zero crossings a second in the first channel.
    std::vector<BYTE> bytes = audio->AllBytes();
    const size_t samples = bytes.size() / w.nBlockAlign;
    // At least half a second is needed for the tolerance below to mean anything: over 0.5 s one
    // crossing more or less shifts the rate by 2 a second, still within 3.
    ASSERT_GE(samples, static_cast<size_t>(w.nSamplesPerSec / 2));
    int rising = 0;
    int16_t last = 0;
    for (size_t i = 0; i < samples; ++i) {
        int16_t s;
        std::memcpy(&s, bytes.data() + i * w.nBlockAlign, 2);
        // Counts steps from below zero to zero or above, so a run such as -5, 0, 7 counts once.
        // Stepping by nBlockAlign and reading two bytes picks the first channel.
        if (i > 0 && last < 0 && s >= 0)
            ++rising;
        last = s;
    }
    const double seconds = static_cast<double>(samples) / w.nSamplesPerSec;
    EXPECT_NEAR(rising / seconds, 440.0, 3.0);
}

TEST_F(AudioCaptureTest, StreamControlCutsTheBuffersAcrossTheStartAndTheStop) {
    kn::TestDriver driver;
    ComPtr<IBaseFilter> microphone = FirstDevice(CLSID_AudioInputDeviceCategory);
    ASSERT_TRUE(microphone);
    const WAVEFORMATEX w = FormatOf(microphone.Get());
    Collector* audio = nullptr;
    ComPtr<IGraphBuilder> graph = MicrophoneGraph(microphone.Get(), &audio);
    ASSERT_TRUE(graph);
    // Stream control times are points on the graph's reference clock, so a clock has to be chosen
    // before they can be worked out.
    ASSERT_EQ(graph->SetDefaultSyncSource(), S_OK);
    auto filter = graph.As<IMediaFilter>(IID_IMediaFilter);
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(filter->GetSyncSource(clock.Put()), S_OK);
    ASSERT_TRUE(clock);
    REFERENCE_TIME run = 0;
    clock->GetTime(&run);
    // Half a second from a moment that falls inside a buffer.
    const REFERENCE_TIME start = run + 123457, stop = start + 5000000;
    auto control = PinOf(microphone.Get(), PINDIR_OUTPUT).As<IAMStreamControl>(IID_IAMStreamControl);
    ASSERT_TRUE(control);
    // The control takes absolute clock times, while the samples are stamped from the run time.
    // That is why the checks below compare with start - run and stop - run.
    ASSERT_EQ(control->StartAt(&start, 1), S_OK);
    ASSERT_EQ(control->StopAt(&stop, FALSE, 2), S_OK);
    // Run through IMediaFilter, which accepts the start time, so that the stream's zero is the
    // same moment the two times were built on.
    ASSERT_TRUE(SUCCEEDED(filter->Run(run)));
    driver.Advance(1000);
    ASSERT_EQ(graph.As<IMediaControl>(IID_IMediaControl)->Stop(), S_OK);

    std::vector<Received> sound = audio->Samples();
    ASSERT_FALSE(sound.empty());
    // The length of one audio sample in 100 ns units, rounded up: at 48000 Hz it is 208 + 1 = 209.
    // The cuts can fall only between samples, so each may come later than asked by less than this.
    const REFERENCE_TIME sample = UNITS / w.nSamplesPerSec + 1;
    EXPECT_GE(sound.front().start, start - run);
    EXPECT_LT(sound.front().start, start - run + sample) << "the sound begins with the start";
    EXPECT_GE(sound.back().stop, stop - run);
    EXPECT_LT(sound.back().stop, stop - run + sample) << "and ends with the stop";
    // The cut buffers must still join without gaps or overlaps.
    for (size_t i = 1; i < sound.size(); ++i)
        EXPECT_EQ(sound[i].start, sound[i - 1].stop) << "sample " << i;
    // Half the sample rate, give or take one for the rounding at the two cuts; at 48000 Hz this
    // allows 23999 to 24001.
    EXPECT_NEAR(static_cast<double>(audio->AllBytes().size() / w.nBlockAlign), w.nSamplesPerSec / 2.0, 1.0);
}

TEST_F(AudioCaptureTest, AlsaFileInputArrivesByteForByte) {
    // ALSA's file plug-in over the null PCM reads the input from a file.
    const std::string folder = kntest::ScratchFolder("alsa-capture");
    const std::string input = folder + "/in.raw", config = folder + "/asound.conf";
    // 3 s of 48 kHz 16-bit stereo whose every frame holds its number.
    const uint32_t total = 48000 * 3;
    // One frame is two channels of two bytes, exactly a uint32_t, so a frame's position in the
    // file can be read back from its own bytes.
    std::vector<BYTE> sound(total * 4);
    for (uint32_t n = 0; n < total; ++n)
        std::memcpy(sound.data() + n * 4, &n, 4);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before ALSA opens it. The block around the configuration file does the same.
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(sound.data()),
                                                 static_cast<std::streamsize>(sound.size()));
    {
        std::ofstream out(config);
        out << "</usr/share/alsa/alsa.conf>\n"
            << "pcm.kncap_in { type file slave.pcm \"null\" file \"" << folder << "/unused.raw\" infile \""
            << input << "\" format \"raw\" }\n";
    }
    // The three variables must be in place before the device is looked up below.
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    setenv("KINOVIA_AUDIO", "alsa", 1);
    setenv("KINOVIA_AUDIO_IN", "kncap_in", 1);
    ComPtr<IBaseFilter> microphone = FirstDevice(CLSID_AudioInputDeviceCategory);
    if (!microphone)
        GTEST_SKIP() << "no ALSA input through the file plug-in";
    const WAVEFORMATEX w = FormatOf(microphone.Get());
    ASSERT_EQ(w.nSamplesPerSec, 48000u);
    ASSERT_EQ(w.nBlockAlign, 4);
    Collector* audio = nullptr;
    ComPtr<IGraphBuilder> graph = MicrophoneGraph(microphone.Get(), &audio);
    ASSERT_TRUE(graph);
    // Without a clock the sink does not hold samples back for their time.
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The plug-in is read at the clock's rate: wait for one second of sound.
    const DWORD deadline = GetTickCount() + 30000;
    // The collector is polled while the streaming thread fills it. The loop ends at 192000 bytes,
    // one second, or at the deadline, and the size check below tells the two apart.
    while (audio->AllBytes().size() < 48000u * 4 && GetTickCount() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(control->Stop(), S_OK);
    std::vector<BYTE> got = audio->AllBytes();
    ASSERT_GE(got.size(), 48000u * 4) << "too little sound within 30 s";
    // The capture starts with the file's first 100 ms. Should the device
    // overrun, it skips what no buffer was queued for: every frame that
    // arrives is the file's, whole, and later than the one before it.
    const WAVEFORMATEX& f = w;
    // A tenth of 192000 bytes a second is 19200 bytes, or 4800 frames.
    const size_t buffer = f.nAvgBytesPerSec / 10;
    ASSERT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(buffer), sound.begin()));
    uint32_t last = 0;
    size_t frames = 0;
    // Starts at the second frame. The first holds number 0, which cannot be told from silence, and
    // was covered by the comparison above.
    for (size_t at = 4; at + 4 <= got.size(); at += 4) {
        uint32_t n;
        std::memcpy(&n, got.data() + at, 4);
        if (n >= total || n == 0)
            break; // past the file's end, where the plug-in gives silence
        // Strictly rising numbers allow gaps from an overrun but catch a repeated, reordered or
        // torn frame.
        ASSERT_GT(n, last) << "frame at byte " << at;
        last = n;
        ++frames;
    }
    // One less than 48000 because frame 0 was not counted.
    EXPECT_GE(frames, 48000u - 1) << "a second of the file's frames";
}
