// Damaged files and media types from other filters: an error, or the end
// of the stream, never a crash or a hang.

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "platform/directshow/tests/CaptureSources.h"
#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/Media.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "tests/TestSupport.h"

using namespace dstest;

namespace {

// The kinds differ in how much of the file's head stays readable: RandomTail leaves the first 300
// bytes whole, Random only the first 4.
enum class Damage { Truncated, Tiny, BitsFlipped, RandomTail, Random };

struct HostileCase {
    std::string name;
    // A function and not a path, so that listing the cases makes no files; the file is made when
    // its test runs, after the check for ffmpeg.
    std::string (*file)();
    Damage damage;
};

// Works on its own copy of the bytes. The seed is fixed, so a case gets the same damage on each
// run and a failure can be repeated.
std::vector<BYTE> Damaged(std::vector<BYTE> bytes, Damage damage) {
    std::mt19937 random(1234);
    switch (damage) {
    case Damage::Truncated:
        bytes.resize(bytes.size() / 3);
        break;
    case Damage::Tiny:
        // The minimum matters for a file under 100 bytes, which resize would otherwise lengthen
        // with zeros.
        bytes.resize(std::min<size_t>(bytes.size(), 100));
        break;
    case Damage::BitsFlipped:
        // Flips one bit in bytes 200, 261, 322 and so on. An XOR with a single set bit does change
        // the byte, where a random replacement could happen to equal it.
        for (size_t i = 200; i < bytes.size(); i += 61)
            bytes[i] ^= static_cast<BYTE>(1u << (random() % 8));
        break;
    case Damage::RandomTail:
        // With its first 300 bytes whole the file may still be recognised, and the noise is then
        // met while streaming.
        for (size_t i = 300; i < bytes.size(); ++i)
            bytes[i] = static_cast<BYTE>(random());
        break;
    case Damage::Random:
        // The first four bytes stay, enough for a signature such as the RIFF of an AVI file, and
        // the sizes and fields after it are noise.
        for (size_t i = 4; i < bytes.size(); ++i)
            bytes[i] = static_cast<BYTE>(random());
        break;
    }
    return bytes;
}

class HostileFileTest : public ::testing::TestWithParam<HostileCase> {
protected:
    ComScope com;
};

TEST_P(HostileFileTest, EndsWithAnErrorOrTheEndOfTheStream) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const HostileCase& c = GetParam();
    std::string good = c.file();
    ASSERT_FALSE(good.empty());
    std::vector<BYTE> bytes = Damaged(mmtest::ReadBytes(good), c.damage);
    // Keeps the extension of the good file, since the extension can play a part in how a file is
    // opened.
    std::string path = kntest::ScratchFolder() + "/damaged" + good.substr(good.rfind('.'));
    // The temporary stream closes the file at the end of this statement, before the graph reads
    // it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    ComPtr<IGraphBuilder> graph = NewGraph();
    graph->AddFilter(Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_I420}).Get(), u"video");
    graph->AddFilter(Collector::Make(MEDIATYPE_Audio, {MEDIASUBTYPE_PCM}).Get(), u"audio");
    HRESULT hr = graph->RenderFile(W(path).c_str(), nullptr);
    // A refusal is a right outcome, provided that the graph holds only the two collectors again.
    if (FAILED(hr)) {
        EXPECT_EQ(FilterClasses(graph.Get()).size(), 2u) << "a failed render takes its filters back";
        return;
    }
    auto started = std::chrono::steady_clock::now();
    // A graph that was built must come to an end by itself, either normally or with an error
    // event; another code fails the test. The clock runs across the whole call, so a slow stop
    // counts as well.
    LONG code = RunToEnd(graph.Get(), 20000);
    EXPECT_TRUE(code == EC_COMPLETE || code == EC_ERRORABORT) << "code " << code;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "Stop returned";
}

std::vector<HostileCase> Cases() {
    std::vector<HostileCase> out;
    struct File {
        const char* name;
        std::string (*make)();
    };
    // Six files with five kinds of damage give 30 cases, with names such as dvavi_random_tail. The
    // names go to GoogleTest unchanged, so labels may hold only letters, digits and underscores
    // and must not repeat.
    for (File f : {File{"video", SmallVideo}, File{"system", SmallSystem}, File{"audio", SmallTone},
                   File{"avi", SmallAvi}, File{"dv", RawDv}, File{"dvavi", Type2Avi}})
        for (auto [damage, label] : {std::pair{Damage::Truncated, "truncated"}, {Damage::Tiny, "tiny"},
                                     {Damage::BitsFlipped, "flipped"}, {Damage::RandomTail, "random_tail"},
                                     {Damage::Random, "random"}}) {
            out.push_back({std::string(f.name) + "_" + label, f.make, damage});
        }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// Media types whose format blocks lie about their sizes.
class HostileTypeTest : public ::testing::Test {
protected:
    // Returns the first pin the filter lists, so it suits only filters whose input comes first.
    // The filter is also stored in the fixture, which keeps it alive to the end of the test.
    ComPtr<IPin> InputOf(REFCLSID clsid) {
        ComPtr<IBaseFilter> filter;
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
        filters.push_back(filter);
        ComPtr<IEnumPins> pins;
        filter->EnumPins(pins.Put());
        ComPtr<IPin> pin;
        pins->Next(1, pin.Put(), nullptr);
        return pin;
    }
    // Members are destroyed in reverse order, so the stored filters are released before com goes.
    // Swapping the two declarations would turn that round.
    ComScope com;
    std::vector<ComPtr<IBaseFilter>> filters;
};

// blockBytes is the true size of the block, while biSize and sequenceBytes are only what the
// header claims; the gap between them is what the test plays on.
CMediaType MpegVideo(LONG width, LONG height, DWORD biSize, size_t blockBytes, DWORD sequenceBytes) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG1Payload);
    mt.SetFormatType(&FORMAT_MPEGVideo);
    auto* info = reinterpret_cast<MPEG1VIDEOINFO*>(mt.AllocFormatBuffer(static_cast<ULONG>(blockBytes)));
    // A block of 60 bytes cannot hold the structure, so nothing is written to it: the fields would
    // land past its end.
    if (blockBytes >= sizeof(MPEG1VIDEOINFO)) {
        info->hdr.bmiHeader.biSize = biSize;
        info->hdr.bmiHeader.biWidth = width;
        info->hdr.bmiHeader.biHeight = height;
        info->cbSequenceHeader = sequenceBytes;
    }
    return mt;
}

TEST_F(HostileTypeTest, FormatBlocksAreCheckedAgainstTheirStructures) {
    ComPtr<IPin> video = InputOf(CLSID_CMpegVideoCodec);
    struct Case {
        const char* name;
        CMediaType type;
    } cases[] = {
        {"a block shorter than its structure", MpegVideo(64, 48, 40, 60, 0)},
        {"a bitmap header longer than the block", MpegVideo(64, 48, 4000, sizeof(MPEG1VIDEOINFO), 0)},
        {"a bitmap header shorter than its structure", MpegVideo(64, 48, 12, sizeof(MPEG1VIDEOINFO), 0)},
        {"a picture wider than 16384", MpegVideo(20000, 48, 40, sizeof(MPEG1VIDEOINFO), 0)},
        {"a picture taller than 16384", MpegVideo(64, 16385, 40, sizeof(MPEG1VIDEOINFO), 0)},
        {"no width", MpegVideo(0, 48, 40, sizeof(MPEG1VIDEOINFO), 0)},
        {"a sequence header past the block", MpegVideo(64, 48, 40, sizeof(MPEG1VIDEOINFO), 5000)},
    };
    // A refusal is S_FALSE, which SUCCEEDED would count as success, so the exact value is
    // compared.
    for (Case& c : cases)
        EXPECT_EQ(video->QueryAccept(&c.type), S_FALSE) << c.name;
    // Asked once more after the other types: the answer must not depend on what the pin was
    // offered before.
    EXPECT_EQ(video->QueryAccept(&cases[0].type), S_FALSE);
    // The same values with nothing altered. That this one is accepted shows that each refusal
    // above came from the one value its case changed.
    CMediaType fine = MpegVideo(64, 48, 40, sizeof(MPEG1VIDEOINFO), 0);
    EXPECT_EQ(video->QueryAccept(&fine), S_OK) << "a block that is whole";

    ComPtr<IPin> audio = InputOf(CLSID_CMpegAudioCodec);
    MPEG1WAVEFORMAT wf{};
    wf.wfx.wFormatTag = WAVE_FORMAT_MPEG;
    wf.wfx.nChannels = 2;
    wf.wfx.nSamplesPerSec = 44100;
    // The extra bytes of MPEG1WAVEFORMAT after the 18 of its WAVEFORMATEX, 40 in total.
    wf.wfx.cbSize = 22;
    wf.fwHeadLayer = ACM_MPEG_LAYER2;
    CMediaType sound;
    sound.SetType(&MEDIATYPE_Audio);
    sound.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    sound.SetFormatType(&FORMAT_WaveFormatEx);
    sound.SetFormat(reinterpret_cast<const BYTE*>(&wf), sizeof(wf));
    EXPECT_EQ(audio->QueryAccept(&sound), S_OK);
    // The block now has 18 + 4 = 22 bytes, while cbSize still claims 22 beyond the first 18.
    sound.SetFormat(reinterpret_cast<const BYTE*>(&wf), sizeof(WAVEFORMATEX) + 4);
    EXPECT_EQ(audio->QueryAccept(&sound), S_FALSE) << "cbSize beyond the block";
    // Ten bytes end before cbSize itself, so the length has to be checked before that field is
    // read.
    sound.SetFormat(reinterpret_cast<const BYTE*>(&wf), 10);
    EXPECT_EQ(audio->QueryAccept(&sound), S_FALSE) << "shorter than a wave format";

    ComPtr<IPin> renderer = InputOf(CLSID_VideoRenderer);
    CMediaType picture;
    picture.SetType(&MEDIATYPE_Video);
    picture.SetSubtype(&MEDIASUBTYPE_RGB32);
    picture.SetFormatType(&FORMAT_VideoInfo);
    // vih points into the type's own block, so the changes below alter the type in place without
    // building it again.
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(picture.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    vih->bmiHeader.biSize = 40;
    vih->bmiHeader.biWidth = 64;
    vih->bmiHeader.biHeight = 48;
    vih->bmiHeader.biBitCount = 32;
    EXPECT_EQ(renderer->QueryAccept(&picture), S_OK);
    // The bitmap header starts 48 bytes into a block of 88, so 40 bytes are left for it and a
    // claim of 41 is one too many.
    vih->bmiHeader.biSize = 41;
    EXPECT_EQ(renderer->QueryAccept(&picture), S_FALSE) << "a bitmap header past the block";
    // Put back to its true value, so that the width, one above the limit of 16384, is the only
    // thing wrong.
    vih->bmiHeader.biSize = 40;
    vih->bmiHeader.biWidth = 16385;
    EXPECT_EQ(renderer->QueryAccept(&picture), S_FALSE);
}

// The capture side's inputs check their VIDEOINFOHEADER blocks the same way.
CMediaType Picture(const GUID& subtype, DWORD compression, WORD bits, LONG width, LONG height, DWORD biSize,
                   size_t blockBytes) {
    CMediaType mt;
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(static_cast<ULONG>(blockBytes)));
    // Zeroing first gives known contents to the fields not set below, and to the whole of a block
    // too short to be filled in.
    std::memset(vih, 0, blockBytes);
    if (blockBytes >= sizeof(VIDEOINFOHEADER)) {
        vih->bmiHeader.biSize = biSize;
        vih->bmiHeader.biWidth = width;
        vih->bmiHeader.biHeight = height;
        vih->bmiHeader.biPlanes = 1;
        vih->bmiHeader.biBitCount = bits;
        vih->bmiHeader.biCompression = compression;
    }
    return mt;
}

TEST_F(HostileTypeTest, VideoInfoBlocksOfTheCaptureFiltersAreChecked) {
    struct Input {
        const char* name;
        CLSID clsid;
        // Passed to Skip below, so it counts from 0 over the pins of both directions; the AVI mux
        // lists its input second.
        int pin; // the input's place among the pins
        const GUID* subtype;
        DWORD compression;
        WORD bits;
        LONG width, height;
    } inputs[] = {
        {"colour converter", CLSID_Colour, 0, &MEDIASUBTYPE_YUY2, 0x32595559, 16, 64, 48},
        {"AVI mux", CLSID_AviDest, 1, &MEDIASUBTYPE_RGB24, BI_RGB, 24, 64, 48},
        {"DV decoder", CLSID_DVVideoCodec, 0, &MEDIASUBTYPE_dvsd, 0x64737664, 24, 720, 576},
    };
    const size_t whole = sizeof(VIDEOINFOHEADER);
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.name);
        ComPtr<IBaseFilter> filter;
        CoCreateInstance(in.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
        ComPtr<IEnumPins> pins;
        filter->EnumPins(pins.Put());
        pins->Skip(static_cast<ULONG>(in.pin));
        ComPtr<IPin> pin;
        ASSERT_EQ(pins->Next(1, pin.Put(), nullptr), S_OK);
        // The honest type has to be accepted first, or the refusals below could have some other
        // cause than the lie.
        CMediaType fine = Picture(*in.subtype, in.compression, in.bits, in.width, in.height, 40, whole);
        EXPECT_EQ(pin->QueryAccept(&fine), S_OK);
        struct Lie {
            const char* name;
            CMediaType type;
        } lies[] = {
            {"a block shorter than its structure", Picture(*in.subtype, in.compression, in.bits, in.width, in.height, 40, 60)},
            {"a bitmap header past the block", Picture(*in.subtype, in.compression, in.bits, in.width, in.height, 41, whole)},
            {"a picture wider than 16384", Picture(*in.subtype, in.compression, in.bits, 16385, in.height, 40, whole)},
            {"no height", Picture(*in.subtype, in.compression, in.bits, in.width, 0, 40, whole)},
        };
        // Any answer but S_OK counts as a refusal here, whether S_FALSE or an error code.
        for (Lie& lie : lies)
            EXPECT_NE(pin->QueryAccept(&lie.type), S_OK) << lie.name;
    }

    // A DV stream's format must hold its DVINFO.
    ComPtr<IPin> splitter = InputOf(CLSID_DVSplitter);
    CMediaType dv;
    dv.SetType(&MEDIATYPE_Interleaved);
    dv.SetSubtype(&MEDIASUBTYPE_dvsd);
    dv.SetFormatType(&FORMAT_DvInfo);
    // The DVINFO is all zeros and must still be accepted, so the two checks differ in nothing but
    // the length: 32 bytes against 28.
    DVINFO info{};
    dv.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof(info));
    EXPECT_EQ(splitter->QueryAccept(&dv), S_OK);
    dv.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof(info) - 4);
    EXPECT_NE(splitter->QueryAccept(&dv), S_OK) << "a DVINFO cut short";
}

// A sample of another filter's making whose data length is not what its
// buffer holds.
class LyingSample final : public CMediaSample {
public:
    LyingSample(LONG buffer, LONG claimed)
        : CMediaSample("Lying sample", nullptr, nullptr), m_bytes(static_cast<size_t>(buffer)) {
        // The sample only points at the bytes; m_bytes owns them and lives as long as the sample
        // does.
        SetPointer(m_bytes.data(), buffer);
        // Written straight to the member, because SetActualDataLength refuses a length greater
        // than the buffer.
        m_lActual = claimed;
    }

private:
    std::vector<BYTE> m_bytes;
};

TEST_F(HostileTypeTest, SamplesClaimingMoreThanTheirBufferAreRefused) {
    struct Case {
        const char* name;
        const GUID* subtype; // of the camera
        CLSID clsid;
        bool needsSink;      // a transform: its output goes to a sink
    } cases[] = {
        {"video renderer", &MEDIASUBTYPE_RGB24, CLSID_VideoRenderer, false},
        {"colour converter", &MEDIASUBTYPE_YUY2, CLSID_Colour, true},
    };
    // 9216 bytes, a 64x48 picture at three bytes a pixel, far more than the 16 the sample really
    // has.
    const LONG frameBytes = 64 * 48 * 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IGraphBuilder> graph = NewGraph();
        CameraOptions options;
        options.subtype = c.subtype;
        ComPtr<IBaseFilter> camera = MakeNumberedCamera(options);
        ComPtr<IBaseFilter> filter;
        CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid());
        ASSERT_TRUE(filter);
        graph->AddFilter(camera.Get(), u"camera");
        graph->AddFilter(filter.Get(), u"filter");
        ASSERT_EQ(Link(graph.Get(), camera.Get(), 0, filter.Get(), 0), S_OK);
        ComPtr<IBaseFilter> sink;
        // The converter is a transform and passes its result on, so its output needs a partner;
        // the renderer ends the chain by itself.
        if (c.needsSink) {
            sink = Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_RGB24});
            graph->AddFilter(sink.Get(), u"sink");
            ASSERT_EQ(Link(graph.Get(), filter.Get(), 0, sink.Get(), 0), S_OK);
        }
        graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
        auto control = graph.As<IMediaControl>(IID_IMediaControl);
        // The graph has to be active, because a stopped input pin refuses samples for that reason
        // alone and the length would not be tested. Pause may answer S_FALSE while the change is
        // under way, hence SUCCEEDED.
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        // The samples go straight into the filter's input from this thread, past the camera and
        // its allocator.
        ComPtr<IMemInputPin> input = PinOf(filter.Get(), PINDIR_INPUT).As<IMemInputPin>(IID_IMemInputPin);
        ASSERT_TRUE(input);
        // A whole frame claimed in 16 bytes, and a length below zero.
        for (LONG claimed : {frameBytes, LONG(-1)}) {
            auto* sample = new LyingSample(16, claimed);
            // A new sample starts without a reference, so the test takes its own to hold it across
            // Receive and gives it back afterwards.
            sample->AddRef();
            EXPECT_EQ(input->Receive(sample), VFW_E_BUFFER_OVERFLOW) << "claimed " << claimed;
            sample->Release();
        }
        EXPECT_EQ(control->Stop(), S_OK);
    }
}

} // namespace
