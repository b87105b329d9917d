// DV: a raw DV file, a type-1 AVI (one interleaved stream) and a type-2
// AVI (separate video and sound) split and decoded to ffmpeg's frames and
// sound; the DV Mux putting the sound back into the frames; the decoder's
// display sizes.

#include <cstring>

#include <gtest/gtest.h>

#include "platform/directshow/filters/DvFrame.h"
#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/Media.h"
#include "platform/mm/AviFile.h"
#include "platform/mm/tests/MmTestSupport.h"

using namespace dstest;
namespace dv = kn::dshow::dv;

namespace {

// One luma byte per pixel plus two chroma planes of a quarter the size: 414720 + 207360 = 622080
// bytes a picture.
constexpr size_t kI420Frame = 720 * 576 * 3 / 2;
constexpr int kFrames = 10;

// The raw file's frames as one interleaved stream, written by the AVI
// file library.
std::string Type1Avi() {
    std::string raw = RawDv();
    // An empty path stands for failure here and below; the decode test asserts on it before it
    // builds a graph.
    if (raw.empty())
        return "";
    std::string path = mmtest::FixtureFolder() + "/type1.avi";
    std::vector<BYTE> bytes = mmtest::ReadBytes(raw);
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK)
        return "";
    AVISTREAMINFOW info{};
    info.fccType = streamtypeINTERLEAVED;
    info.fccHandler = mmioFOURCC('d', 'v', 's', 'd');
    // Rate over scale gives 25 frames a second, so a frame lasts UNITS / 25 = 400000 units of 100
    // ns, the step the decode test expects between start times.
    info.dwScale = 1;
    info.dwRate = 25;
    PAVISTREAM stream = nullptr;
    AVIFileCreateStream(file, &stream, &info);
    // The format of an interleaved stream is a DVINFO. It is built from the packs in the raw data
    // itself, so format and frames agree, and it has to be set before the first frame is written.
    DVINFO dvinfo = dv::ToDvInfo(dv::ReadPacks(bytes.data(), bytes.size()));
    AVIStreamSetFormat(stream, 0, &dvinfo, sizeof(dvinfo));
    // Only whole frames are written; bytes left over at the end that do not fill a frame are
    // dropped. Position -1 appends after the last frame, and each one is a key frame because DV
    // frames do not refer to one another.
    for (size_t at = 0; at + dv::kFrame625 <= bytes.size(); at += dv::kFrame625)
        AVIStreamWrite(stream, -1, 1, bytes.data() + at, static_cast<LONG>(dv::kFrame625), AVIIF_KEYFRAME, nullptr,
                       nullptr);
    // The stream is released before its file, and the last release of the file finishes it on
    // disk, so the path can be opened by the time it is returned.
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    return path;
}

class DvTest : public ::testing::Test {
protected:
    void SetUp() override {
        // HaveFfmpeg is asked first, so RawDv is not called without ffmpeg. A skip here also keeps
        // the test body from running, which is why the tests use RawDv without checking it.
        if (!HaveFfmpeg() || RawDv().empty())
            GTEST_SKIP() << "ffmpeg is not installed or makes no DV";
    }
    // As a member of the fixture it outlives the locals of a test body, so the interfaces they
    // hold are released while it still exists.
    ComScope com;
};

// ffmpeg's decoding of the raw file is the reference for all three forms: they wrap the same
// frames and sound, so the container must make no difference to the bytes.
TEST_F(DvTest, EveryFormOfTheFileDecodesToFfmpegsFramesAndSound) {
    std::vector<BYTE> frames = FfmpegDecode(RawDv(), {"-f", "rawvideo", "-pix_fmt", "yuv420p"});
    std::vector<BYTE> pcm = FfmpegDecode(RawDv(), {"-f", "s16le"});
    ASSERT_EQ(frames.size(), kFrames * kI420Frame);
    // 48000 samples a second at 25 frames a second make 1920 per frame, with 4 bytes for a 16-bit
    // stereo pair: 10 * 1920 * 4 = 76800 bytes.
    ASSERT_EQ(pcm.size(), kFrames * 1920u * 4);
    struct Case {
        const char* name;
        std::string path;
        // Which splitters the finished graph must hold. The interleaved stream of a type-1 file
        // needs both in turn, while the separate streams of a type-2 file need the AVI splitter
        // alone.
        bool aviSplitter, dvSplitter;
    } cases[] = {
        {"raw", RawDv(), false, true},
        {"type 1", Type1Avi(), true, true},
        {"type 2", Type2Avi(), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.path.empty());
        ComPtr<IGraphBuilder> graph = NewGraph();
        Collector* video = nullptr;
        Collector* audio = nullptr;
        ComPtr<IBaseFilter> v = Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_I420}, &video);
        ComPtr<IBaseFilter> a = Collector::Make(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM}, &audio);
        // The collectors go in before RenderFile so that their free inputs end the chains in place
        // of the default renderers. Taking only I420 and PCM, they force decoding to the forms
        // asked of ffmpeg above.
        graph->AddFilter(v.Get(), u"video");
        graph->AddFilter(a.Get(), u"audio");
        ASSERT_TRUE(SUCCEEDED(graph->RenderFile(W(c.path).c_str(), nullptr)));
        EXPECT_EQ(HasFilter(graph.Get(), CLSID_AviSplitter), c.aviSplitter);
        EXPECT_EQ(HasFilter(graph.Get(), CLSID_DVSplitter), c.dvSplitter);
        EXPECT_TRUE(HasFilter(graph.Get(), CLSID_DVVideoCodec));
        ASSERT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
        EXPECT_EQ(video->Count(), static_cast<size_t>(kFrames));
        EXPECT_TRUE(video->AllBytes() == frames);
        EXPECT_TRUE(audio->AllBytes() == pcm);
        std::vector<Received> samples = video->Samples();
        // Frame 3, for example, must start at 3 * 10000000 / 25 = 1200000. Multiplying first keeps
        // the division exact.
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i) * UNITS / 25) << "frame " << i;
    }
}

TEST_F(DvTest, MuxKeepsTheVideoBlocksAndCarriesTheSound) {
    std::string type2 = Type2Avi();
    ASSERT_FALSE(type2.empty());
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> source = AddFileSource(graph.Get(), type2);
    ComPtr<IBaseFilter> splitter, mux;
    CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, splitter.PutVoid());
    CoCreateInstance(CLSID_DVMux, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, mux.PutVoid());
    Collector* frames = nullptr;
    ComPtr<IBaseFilter> sink = Collector::Make(MEDIATYPE_Interleaved, {MEDIASUBTYPE_dvsd}, &frames);
    graph->AddFilter(splitter.Get(), nullptr);
    graph->AddFilter(mux.Get(), nullptr);
    graph->AddFilter(sink.Get(), u"frames");
    // Pin numbers count within one direction: 0 of the mux is its first input as a target and its
    // first output as a source.
    ASSERT_EQ(Link(graph.Get(), source.Get(), 0, splitter.Get(), 0), S_OK);
    ASSERT_EQ(Link(graph.Get(), splitter.Get(), 0, mux.Get(), 0), S_OK);
    ASSERT_EQ(Link(graph.Get(), splitter.Get(), 1, mux.Get(), 1), S_OK);
    ASSERT_EQ(Link(graph.Get(), mux.Get(), 0, sink.Get(), 0), S_OK);
    ASSERT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);

    std::vector<BYTE> raw = mmtest::ReadBytes(RawDv());
    std::vector<BYTE> muxed = frames->AllBytes();
    // Asserted and not just expected, because the loop below reads both buffers at the same
    // offsets.
    ASSERT_EQ(muxed.size(), raw.size());
    size_t differing = 0;
    for (size_t block = 0; block < raw.size() / dv::kBlock; ++block) {
        // A DIF sequence opens with six blocks of header, subcode and VAUX data; then come groups
        // of 16, an audio block followed by 15 video blocks. Block 22 gives (22 - 6) % 16 = 0 and
        // is audio, block 23 gives 1 and is video.
        size_t inSequence = block % dv::kBlocksPerSequence;
        bool audioBlock = inSequence >= 6 && (inSequence - 6) % 16 == 0;
        if (!audioBlock && std::memcmp(&raw[block * dv::kBlock], &muxed[block * dv::kBlock], dv::kBlock) != 0)
            ++differing;
    }
    EXPECT_EQ(differing, 0u) << "every block but the audio blocks is the raw file's";

    // libavformat's DV reader finds the sound of the input in the frames.
    std::string out = mmtest::FixtureFolder() + "/muxed.dv";
    FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(muxed.data(), 1, muxed.size(), f);
    // Closing flushes the buffered bytes; ffmpeg opens the file by its path right after.
    std::fclose(f);
    std::vector<BYTE> sound = FfmpegDecode(out, {"-f", "s16le"});
    std::vector<BYTE> input = FfmpegDecode(type2, {"-map", "0:a", "-f", "s16le"});
    // Without the size check two empty decodes would compare as equal and the test would pass on
    // nothing.
    ASSERT_EQ(input.size(), kFrames * 1920u * 4);
    EXPECT_TRUE(sound == input);
}

TEST_F(DvTest, DecoderResolutionsGiveTheirSizes) {
    struct Case {
        int resolution;
        LONG width, height;
    } cases[] = {
        {DVRESOLUTION_FULL, 720, 576},
        {DVRESOLUTION_HALF, 360, 288},
        {DVRESOLUTION_QUARTER, 180, 144},
        {DVRESOLUTION_DC, 90, 72},
    };
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> source = AddFileSource(graph.Get(), RawDv());
    ComPtr<IBaseFilter> splitter, decoder;
    CoCreateInstance(CLSID_DVSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, splitter.PutVoid());
    CoCreateInstance(CLSID_DVVideoCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, decoder.PutVoid());
    Collector* pictures = nullptr;
    ComPtr<IBaseFilter> sink = Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_RGB24}, &pictures);
    graph->AddFilter(splitter.Get(), nullptr);
    graph->AddFilter(decoder.Get(), nullptr);
    graph->AddFilter(sink.Get(), u"pictures");
    ASSERT_EQ(Link(graph.Get(), source.Get(), 0, splitter.Get(), 0), S_OK);
    ASSERT_EQ(Link(graph.Get(), splitter.Get(), 0, decoder.Get(), 0), S_OK);
    ASSERT_EQ(Link(graph.Get(), decoder.Get(), 0, sink.Get(), 0, false), S_OK);
    // The decoder is already connected on both sides here, so the changes below act on a live
    // connection and must reach the type the sink holds.
    auto display = decoder.As<IIPDVDec>(IID_IIPDVDec);
    ASSERT_TRUE(display);
    // Each change reconnects the connected output with the new size.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        ASSERT_EQ(display->put_IPDisplay(c.resolution), S_OK);
        int now = 0;
        display->get_IPDisplay(&now);
        EXPECT_EQ(now, c.resolution);
        // The type is fetched anew on each turn, and vih points into this local, so it is good for
        // this turn only.
        CMediaType type = pictures->Type();
        const VIDEOINFOHEADER* vih = kn::dshow::VideoInfoOf(&type);
        ASSERT_TRUE(vih);
        EXPECT_EQ(vih->bmiHeader.biWidth, c.width);
        EXPECT_EQ(vih->bmiHeader.biHeight, c.height);
    }
    // A refused value must leave the last accepted one in force. The run below still expects the
    // 90x72 pictures of the final case, so the order of the cases matters.
    EXPECT_EQ(display->put_IPDisplay(999), E_INVALIDARG);
    ASSERT_EQ(RunToEnd(graph.Get()), EC_COMPLETE);
    EXPECT_EQ(pictures->Count(), static_cast<size_t>(kFrames));
    ASSERT_FALSE(pictures->Samples().empty());
    // Rows are padded to four bytes: 90 * 24 bits are 270 bytes, rounded up to 272, and 72 rows
    // make 19584 bytes.
    EXPECT_EQ(pictures->Samples()[0].data.size(), WIDTHBYTES(90 * 24) * 72u);
}

} // namespace
