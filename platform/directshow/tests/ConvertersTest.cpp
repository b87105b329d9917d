// The converters intelligent connection puts in (colour space, video
// decompression, sound decompression) and the pin orders of the splitters
// and the DV Mux that graphs built pin by pin count on.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/directshow/tests/CaptureSources.h"
#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/Media.h"

using namespace dstest;

namespace {

// Yields an empty pointer if the class can't be created, because the HRESULT is dropped here.
ComPtr<IBaseFilter> Create(REFCLSID clsid) {
    ComPtr<IBaseFilter> filter;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
    return filter;
}

class ConvertersTest : public ::testing::Test {
protected:
    // As a fixture member it initialises COM before each test body and uninitialises it after the
    // body's local ComPtrs have released their objects.
    ComScope com;
};

TEST_F(ConvertersTest, YuvSourceReachesAnRgbSinkThroughTheColorSpaceConverter) {
    ComPtr<IGraphBuilder> graph = NewGraph();
    CameraOptions yuy2;
    yuy2.subtype = &MEDIASUBTYPE_YUY2;
    ComPtr<IBaseFilter> camera = MakeNumberedCamera(yuy2);
    Collector* rgb = nullptr;
    // The raw rgb pointer holds no reference, so it is usable only while sink keeps the filter
    // alive.
    ComPtr<IBaseFilter> sink = Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_RGB24}, &rgb);
    graph->AddFilter(camera.Get(), u"camera");
    graph->AddFilter(sink.Get(), u"sink");
    // The direct attempt comes first, while both pins are free. The sink takes RGB24 alone and the
    // camera offers YUY2, so the refusal proves that the later success needs a filter in between.
    ASSERT_EQ(Link(graph.Get(), camera.Get(), 0, sink.Get(), 0, true), VFW_E_NO_ACCEPTABLE_TYPES)
        << "no direct connection";
    ASSERT_EQ(Link(graph.Get(), camera.Get(), 0, sink.Get(), 0, false), S_OK);
    EXPECT_TRUE(HasFilter(graph.Get(), CLSID_Colour));

    // Unclocked, the camera delivers at once; a few frames are enough.
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // Polls the count because the frames arrive on another thread. 500 rounds of 2 ms give up
    // after roughly a second, and the size check below then fails instead of the test hanging.
    for (int i = 0; i < 500 && rgb->Count() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    control->Stop();
    std::vector<Received> frames = rgb->Samples();
    ASSERT_GE(frames.size(), 3u);
    // A row of 64 pixels takes 192 bytes, already a multiple of four, so there is no row padding
    // and a frame is 9216 bytes.
    EXPECT_EQ(frames[0].data.size(), 64u * 48 * 3);
    // Frame 1 is Y = U = V = 1: a dark green, the same on every pixel.
    const std::vector<BYTE>& second = frames[1].data;
    // Starts at the second pixel and compares each three-byte pixel with the first one. The ASSERT
    // stops at the first mismatch and prints its byte offset.
    for (size_t i = 3; i < second.size(); i += 3)
        ASSERT_TRUE(second[i] == second[0] && second[i + 1] == second[1] && second[i + 2] == second[2]) << i;
    // RGB24 bytes lie in the order blue, green, red. Chroma far below the neutral 128 pushes blue
    // down and green up.
    EXPECT_GT(second[1], second[0]) << "more green than blue";
}

// Compressed streams of an AVI file rendered to uncompressed sinks.
TEST_F(ConvertersTest, CompressedAviStreamsAreDecompressedOnTheirWay) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    // One second at 25 frames a second gives the 25 video frames expected below, and 22050 mono
    // samples give the sound size.
    std::string file = MakeMedia("mjpeg-adpcm.avi", {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi",
                                                     "-i", "sine=frequency=440:sample_rate=22050", "-t", "1",
                                                     "-c:v", "mjpeg", "-c:a", "adpcm_ima_wav", "-ac", "1"});
    ASSERT_FALSE(file.empty());
    ComPtr<IGraphBuilder> graph = NewGraph();
    Collector* video = nullptr;
    Collector* audio = nullptr;
    ComPtr<IBaseFilter> v = Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_RGB24}, &video);
    ComPtr<IBaseFilter> a = Collector::Make(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM}, &audio);
    // Both sinks must be in the graph before RenderFile, which tries filters already present when
    // it completes a stream. Otherwise the streams could end in default renderers and the
    // collectors would stay empty.
    graph->AddFilter(v.Get(), u"video");
    graph->AddFilter(a.Get(), u"audio");
    ASSERT_TRUE(SUCCEEDED(graph->RenderFile(W(file).c_str(), nullptr)));
    EXPECT_TRUE(HasFilter(graph.Get(), CLSID_AviSplitter));
    EXPECT_TRUE(HasFilter(graph.Get(), CLSID_AVIDec));
    EXPECT_TRUE(HasFilter(graph.Get(), CLSID_ACMWrapper));
    ASSERT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
    EXPECT_EQ(video->Count(), 25u);
    // WIDTHBYTES rounds a row's bits up to whole four-byte units: 1536 bits make 192 bytes, times
    // 48 rows.
    EXPECT_EQ(video->Samples()[0].data.size(), WIDTHBYTES(64 * 24) * 48u);
    // About a second of 16-bit sound (the last block may be short).
    size_t bytes = audio->AllBytes().size();
    // A full second is 44100 bytes, so the accepted range runs from above 39690 up to 48510.
    EXPECT_GT(bytes, 2u * 22050 * 9 / 10);
    EXPECT_LE(bytes, 2u * 22050 * 11 / 10);
}

TEST_F(ConvertersTest, SplittersAndTheDvMuxKeepTheirPinOrders) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string raw = RawDv(), type2 = Type2Avi();
    ASSERT_FALSE(raw.empty() || type2.empty());
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> avi = Create(CLSID_AviSplitter);
    ComPtr<IBaseFilter> dvSplitter = Create(CLSID_DVSplitter);
    ComPtr<IBaseFilter> dvMux = Create(CLSID_DVMux);
    graph->AddFilter(avi.Get(), nullptr);
    graph->AddFilter(dvSplitter.Get(), nullptr);
    graph->AddFilter(dvMux.Get(), nullptr);

    using Pins = std::vector<std::string>;
    EXPECT_EQ(PinList(avi.Get()), Pins{"Input/in"}) << "the input alone before it connects";
    EXPECT_EQ(PinList(dvMux.Get()), (Pins{"Video In/in", "Audio In/in", "Output/out"}));
    ComPtr<IBaseFilter> source = AddFileSource(graph.Get(), type2);
    // Connecting the input is what makes the splitter read the file and create its stream pins, so
    // the second pin list has to be taken after this.
    ASSERT_EQ(Link(graph.Get(), source.Get(), 0, avi.Get(), 0), S_OK);
    EXPECT_EQ(PinList(avi.Get()), (Pins{"Stream 00/out", "Stream 01/out", "Input/in"}))
        << "a stream each in the file's order, the input last";

    // The raw file through the DV Splitter.
    ComPtr<IBaseFilter> rawSource = AddFileSource(graph.Get(), raw);
    ASSERT_EQ(Link(graph.Get(), rawSource.Get(), 0, dvSplitter.Get(), 0), S_OK);
    // Here the input stays first and the outputs follow it, the reverse of the AVI splitter's
    // order.
    EXPECT_EQ(PinList(dvSplitter.Get()), (Pins{"Input/in", "DVVidOut0/out", "AudOut00/out"}));
}

} // namespace
