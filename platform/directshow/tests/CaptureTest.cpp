// The capture side: the device enumerator, and capture graphs made by the
// capture graph builder from the test devices, run on the virtual clock
// and written to AVI files that ffprobe and the AVI file library read.

#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/directshow/tests/CaptureSources.h"
#include "platform/mm/AviFile.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/user/TestDriver.h"

using namespace dstest;

namespace {

std::string Text(const VARIANT& v) {
    // A null BSTR is a valid empty string, so it is tested before use. Each UTF-16 unit is then
    // cut to one char, which keeps ASCII text such as the test names intact.
    std::u16string s = v.vt == VT_BSTR && v.bstrVal ? reinterpret_cast<const char16_t*>(v.bstrVal) : u"";
    return std::string(s.begin(), s.end());
}

// The name and the bag's values of each moniker an enumerator gives.
std::vector<std::vector<std::string>> Describe(IEnumMoniker* monikers, ULONG count) {
    std::vector<std::vector<std::string>> out;
    // The count is an upper limit: the loop ends early when Next has no more. Asking for 3 from a
    // list of two gives two entries and leaves the enumerator at its end.
    for (ULONG i = 0; i < count; ++i) {
        ComPtr<IMoniker> m;
        if (monikers->Next(1, m.Put(), nullptr) != S_OK)
            break;
        ComPtr<IPropertyBag> bag;
        EXPECT_EQ(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()), S_OK);
        std::vector<std::string> values;
        // The order of the keys fixes the indexes the tests use: 0 is the name, 1 the CLSID and 2
        // the device path.
        for (const char16_t* key : {u"FriendlyName", u"CLSID", u"DevicePath"}) {
            VARIANT v;
            VariantInit(&v);
            EXPECT_EQ(bag->Read(reinterpret_cast<LPCOLESTR>(key), &v, nullptr), S_OK);
            values.push_back(Text(v));
            // Frees the string the bag allocated; Text has already made its own copy.
            VariantClear(&v);
        }
        out.push_back(values);
    }
    return out;
}

// A failed creation is not reported here; the caller gets an empty pointer. COM must be
// initialised first, which the fixture's ComScope member sees to.
ComPtr<ICreateDevEnum> DeviceEnumerator() {
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.PutVoid());
    return devices;
}

// As a member, the COM scope is set up before SetUp and outlives TearDown, so interface pointers
// local to a test are released while COM is still there.
class CaptureTest : public ::testing::Test {
protected:
    // Only the test devices: no synthetic camera of the capture filters.
    void SetUp() override { setenv("KINOVIA_VIDEO_IN", "none", 1); }
    void TearDown() override { unsetenv("KINOVIA_VIDEO_IN"); }
    ComScope com;
};

TEST_F(CaptureTest, DeviceEnumeratorListsProvidersDevicesWithTheirBags) {
    TestDevices devices;
    ComPtr<ICreateDevEnum> enumerator = DeviceEnumerator();
    ASSERT_TRUE(enumerator);
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0), S_OK);
    // Asks for one more than the two expected, so that an extra device would show up in the size
    // check.
    auto listed = Describe(monikers.Get(), 3);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0][0], "Test Camera 1");
    EXPECT_EQ(listed[1][0], "Test Camera 2");
    EXPECT_EQ(listed[0][1], "{5D0C7A10-3B21-4E7A-9C55-182A6B701101}");
    EXPECT_EQ(listed[1][2], "\\\\?\\test#camera#2");

    // Reset, Skip and Clone walk the same list.
    ASSERT_EQ(monikers->Reset(), S_OK);
    // Skip leaves the position at the second camera and the clone takes over that position, so it
    // lists one device. Reading the clone does not move the original, which still has one left;
    // skipping two then gives S_FALSE.
    ASSERT_EQ(monikers->Skip(1), S_OK);
    ComPtr<IEnumMoniker> clone;
    ASSERT_EQ(monikers->Clone(clone.Put()), S_OK);
    auto rest = Describe(clone.Get(), 3);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0][0], "Test Camera 2");
    EXPECT_EQ(monikers->Skip(2), S_FALSE);

    // A moniker binds to the device's filter.
    monikers->Reset();
    ComPtr<IMoniker> first;
    ASSERT_EQ(monikers->Next(1, first.Put(), nullptr), S_OK);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(first->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.Put()), S_OK);

    // Empty categories: S_FALSE and no enumerator.
    for (const GUID* category : {&CLSID_VideoCompressorCategory, &CLSID_AudioCompressorCategory}) {
        ComPtr<IEnumMoniker> none;
        // S_FALSE is a success code, so a SUCCEEDED test would not tell an empty category from a
        // filled one; callers must compare with S_OK.
        EXPECT_EQ(enumerator->CreateClassEnumerator(*category, none.Put(), 0), S_FALSE);
        EXPECT_FALSE(none);
    }
}

TEST_F(CaptureTest, DevicesComeAndGoWithTheirProvider) {
    ComPtr<ICreateDevEnum> enumerator = DeviceEnumerator();
    // The names of the audio inputs; the layer's own (the wave input) comes first.
    auto names = [&] {
        // Every call makes a new enumerator, so the list shows the providers registered at that
        // moment. An empty category gives an empty list, and at most 8 devices are read.
        std::vector<std::string> out;
        ComPtr<IEnumMoniker> monikers;
        if (enumerator->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0) == S_OK)
            for (const auto& d : Describe(monikers.Get(), 8))
                out.push_back(d[0]);
        return out;
    };
    // The starting list is measured, not assumed, so the test does not depend on which devices the
    // layer itself has.
    std::vector<std::string> before = names();
    {
        // The inner scope matters: the destructor takes the providers out at its closing brace,
        // before the last comparison.
        TestDevices devices;
        std::vector<std::string> with = before;
        // Appending also checks the order: a provider's device is expected after those already in
        // the list.
        with.push_back("Test Microphone");
        EXPECT_EQ(names(), with);
    }
    EXPECT_EQ(names(), before);
}

// A device may have a property bag that cannot be opened; it is still
// listed and binds to its filter.
TEST_F(CaptureTest, ADeviceWithoutAPropertyBagStillBinds) {
    DWORD cookie = kn::dshow::RegisterDeviceProvider(CLSID_AudioInputDeviceCategory, [] {
        kn::dshow::DeviceDescription d;
        d.friendlyName = u"Bagless";
        d.propertyBag = false;
        // Any filter that can be created will do, as the test only binds to it; it is never put
        // into a graph.
        d.create = [](IBaseFilter** f) { return CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                                                 IID_IBaseFilter, reinterpret_cast<void**>(f)); };
        return std::vector<kn::dshow::DeviceDescription>{d};
    });
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(DeviceEnumerator()->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0), S_OK);
    int bagless = 0;
    for (ComPtr<IMoniker> m; monikers->Next(1, m.Put(), nullptr) == S_OK;) {
        ComPtr<IPropertyBag> bag;
        // The bagless device is recognised by the failed bind, since its name cannot be read from
        // a bag. Devices with a bag are passed over, and the count of 1 shows that just this one
        // lacks it.
        if (m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid()) == S_OK)
            continue;
        ++bagless;
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(m->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
        EXPECT_TRUE(filter);
    }
    EXPECT_EQ(bagless, 1);
    kn::dshow::UnregisterDeviceProvider(cookie);
}

// ---- capture graphs -----------------------------------------------------------

struct Chunk {
    std::string id; // for LIST and RIFF: the form type
    // The offset is that of the chunk's header in the file. The size is the stored one: without
    // the 8 header bytes and the pad byte, but for a LIST with the 4 bytes of its form type.
    uint64_t offset, size;
};

// The top-level chunks of each RIFF part of a file, and the parts.
std::vector<Chunk> TopChunks(const std::vector<BYTE>& bytes, uint64_t* end) {
    std::vector<Chunk> out;
    auto le32 = [&](uint64_t at) {
        return static_cast<uint64_t>(bytes[at]) | (static_cast<uint64_t>(bytes[at + 1]) << 8) |
               (static_cast<uint64_t>(bytes[at + 2]) << 16) | (static_cast<uint64_t>(bytes[at + 3]) << 24);
    };
    uint64_t part = 0;
    *end = 0;
    // A file may hold several RIFF parts one after another. Each has a 12-byte header and ends 8
    // bytes plus its stored size from its start: a part at 0 with size 100 ends at 108, where the
    // next is looked for. Without a RIFF header, the end stays 0.
    while (part + 12 <= bytes.size() && std::memcmp(&bytes[part], "RIFF", 4) == 0) {
        uint64_t partEnd = part + 8 + le32(part + 4);
        // Bounded by the bytes present as well as by the stated end, so a header that claims more
        // than the file holds does not lead to reads past the buffer.
        for (uint64_t at = part + 12; at + 8 <= partEnd && at + 8 <= bytes.size();) {
            uint64_t size = le32(at + 4);
            std::string id(reinterpret_cast<const char*>(&bytes[at]), 4);
            // A list is named by its form type, which lets HasChunk look for "movi" just as it
            // does for "idx1".
            if (id == "LIST" && at + 12 <= bytes.size())
                id = std::string(reinterpret_cast<const char*>(&bytes[at + 8]), 4);
            out.push_back({id, at, size});
            // Chunks start at even offsets, so an odd size is followed by a pad byte: a size of 5
            // advances by 8 + 5 + 1 = 14.
            at += 8 + size + (size & 1);
        }
        *end = partEnd;
        part = partEnd;
    }
    return out;
}

bool HasChunk(const std::vector<Chunk>& chunks, const std::string& id) {
    for (const Chunk& c : chunks)
        if (c.id == id)
            return true;
    return false;
}

// What ffprobe sees: each stream's type, with the frames read of a video
// stream ("video,50 audio").
std::string Probe(const std::string& path) {
    std::string out;
    // Counting makes ffprobe decode the streams, so the number is of frames it could read and not
    // one taken from a header.
    mmtest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=codec_type,nb_read_frames",
                     "-of", "csv=p=0", path},
                    &out);
    std::istringstream lines(out);
    std::string line, seen;
    while (std::getline(lines, line)) {
        // The audio count depends on how the decoder splits the sound into frames, so only the
        // type is kept. The lines stay in stream order, so the result also checks that video comes
        // first.
        if (line.rfind("audio", 0) == 0)
            line = "audio";
        seen += (seen.empty() ? "" : " ") + line;
    }
    return seen;
}

// The default camera's frame: a row is 64 x 3 = 192 bytes, already a multiple of four, so the
// camera's buffer and ffmpeg's unpadded output have the same size.
constexpr size_t kFrameBytes = 64 * 48 * 3;

// Used in the order constructor, Build, Capture. Tests that read the file afterwards first let go
// of the graph and multiplexer, by clearing the pointers or by ending the object's scope.
class CaptureGraph {
public:
    explicit CaptureGraph(const std::string& file, const CameraOptions& camera = {}, bool withSound = true)
        : m_file(file) {
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                         builder.PutVoid());
        graph = NewGraph();
        // The builder gets the graph before it builds anything, so that the filters it adds land
        // in the graph the tests run and search.
        EXPECT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
        this->camera = MakeNumberedCamera(camera);
        graph->AddFilter(this->camera.Get(), u"Camera");
        if (withSound) {
            tone = MakeToneSource();
            graph->AddFilter(tone.Get(), u"Microphone");
        }
    }
    // The file's multiplexer and writer, with both streams rendered to it.
    void Build(std::function<void(IConfigAviMux*)> configure = nullptr) {
        ComPtr<IFileSinkFilter> sink;
        ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, W(m_file).c_str(), mux.Put(), sink.Put()), S_OK);
        ASSERT_TRUE(mux && sink);
        // Settings are made once the multiplexer exists but before any stream reaches it. The
        // interface pointer is held only for the length of the call, so the callback must not keep
        // it.
        if (configure)
            configure(mux.As<IConfigAviMux>(IID_IConfigAviMux).Get());
        // Video is rendered before sound, which makes them streams 0 and 1 of the file. The master
        // stream number in MuxSettingsShapeTheFile relies on this order.
        ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, mux.Get()),
                  S_OK);
        if (tone) {
            ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, tone.Get(), nullptr, mux.Get()),
                      S_OK);
        }
    }
    // Runs for `ms` of virtual time and stops.
    void Capture(kn::TestDriver& driver, DWORD ms) {
        auto control = graph.As<IMediaControl>(IID_IMediaControl);
        // Run may answer S_FALSE while the graph is still on its way to running, so any success
        // code is accepted.
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // Time moves only by this call. Frame n is due at (n + 1) x 40 ms, so 2000 ms gives frames
        // 0 to 49, the last one due exactly at the end, and 20 blocks of sound.
        driver.Advance(ms);
        ASSERT_EQ(control->Stop(), S_OK);
    }

    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> camera, tone, mux;

private:
    std::string m_file;
};

std::string CapturePath(const std::string& name) {
    return mmtest::FixtureFolder() + "/" + name;
}

TEST_F(CaptureTest, CaptureToAviHasBothStreamsAndEveryFrameInOrder) {
    if (!mmtest::HaveTool("ffprobe") || !HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    std::string path = CapturePath("capture.avi");
    // Declared before the graph, so that the virtual clock's driver is destroyed after it.
    kn::TestDriver driver;
    CaptureGraph g(path);
    g.Build();
    g.Capture(driver, 2000);
    g.graph = nullptr;
    g.mux = nullptr;

    EXPECT_EQ(Probe(path), "video,50 audio");
    std::vector<BYTE> frames = FfmpegDecode(path, {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "bgr24"});
    // The size must be settled before the loop indexes into the data. With 50 frames the numbers
    // stay below 256, so a byte equals its frame number without wrapping.
    ASSERT_EQ(frames.size(), 50 * kFrameBytes);
    for (size_t n = 0; n < 50; ++n)
        EXPECT_EQ(frames[n * kFrameBytes + kFrameBytes / 2], n) << "frame " << n;
    std::vector<BYTE> pcm = FfmpegDecode(path, {"-map", "0:a", "-f", "s16le"});
    EXPECT_EQ(pcm.size(), 2u * 48000 * 4) << "two seconds of sound";

    // The AVI file library reads it too, with the old index the file has.
    uint64_t end = 0;
    std::vector<Chunk> chunks = TopChunks(mmtest::ReadBytes(path), &end);
    EXPECT_TRUE(HasChunk(chunks, "idx1"));
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM video = nullptr, audio = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
    ASSERT_EQ(AVIFileGetStream(file, &audio, streamtypeAUDIO, 0), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(video), 50);
    // The length of a sound stream is in sample frames, not blocks or bytes: two seconds are
    // 96000.
    EXPECT_EQ(AVIStreamLength(audio), 2 * 48000);
    AVISTREAMINFOW info{};
    AVIStreamInfo(video, &info, sizeof(info));
    EXPECT_EQ(info.dwRate / info.dwScale, 25u);
    AVIStreamRelease(video);
    AVIStreamRelease(audio);
    AVIFileRelease(file);
}

TEST_F(CaptureTest, MuxSettingsShapeTheFile) {
    if (!mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    // The camera keeps 24 frames a second while its format says 25.
    CameraOptions slow;
    // The division gives 416666 units. Frame 47 ends at 48 x 416666 = 19999968, just inside the 2
    // s of capture, and frame 48 would end after it, so every case has 48 frames.
    slow.interval = UNITS / 24;
    struct Case {
        const char* name;
        bool oldIndex;
        // With -1 there is no master stream, and the file states the format's 25 frames a second.
        // With stream 1, the sound, as master, the video rate is fitted to what was captured,
        // which is 24.
        LONG master;
        bool idx1;
        DWORD rate; // of the video stream, frames a second
    } cases[] = {
        {"default", true, -1, true, 25},
        {"no old index", false, -1, false, 25},
        {"audio master", true, 1, true, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = CapturePath(std::string("settings-") + c.name + ".avi");
        kn::TestDriver driver;
        {
            CaptureGraph g(path, slow);
            g.Build([&](IConfigAviMux* config) {
                ASSERT_EQ(config->SetOutputCompatibilityIndex(c.oldIndex ? TRUE : FALSE), S_OK);
                ASSERT_EQ(config->SetMasterStream(c.master), S_OK);
            });
            g.Capture(driver, 2000);
        }
        uint64_t end = 0;
        EXPECT_EQ(HasChunk(TopChunks(mmtest::ReadBytes(path), &end), "idx1"), c.idx1);
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
        PAVISTREAM video = nullptr;
        ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
        // Holds in the case without idx1 too, so finding the frames must not depend on the old
        // index.
        EXPECT_EQ(AVIStreamLength(video), 48) << "every frame is indexed";
        AVISTREAMINFOW info{};
        AVIStreamInfo(video, &info, sizeof(info));
        // Divided as floating point, since whole numbers would hide a fraction. The tolerance is
        // there because a frame time of 416666 units gives about 24.00004.
        EXPECT_NEAR(static_cast<double>(info.dwRate) / info.dwScale, c.rate, 0.01);
        AVIStreamRelease(video);
        AVIFileRelease(file);
        EXPECT_EQ(Probe(path), "video,48 audio");
    }
}

TEST_F(CaptureTest, AllocatedFileEndsAtWhatWasWritten) {
    std::string path = CapturePath("allocated.avi");
    kn::TestDriver driver;
    CaptureGraph g(path);
    // The file is given its 8 MiB before the writer is set up on the same path. One second of
    // capture holds only 230400 bytes of video and 192000 of sound, so most of that space has to
    // be cut off at the end.
    ASSERT_EQ(g.builder->AllocCapFile(W(path).c_str(), 8u << 20), S_OK);
    EXPECT_EQ(std::filesystem::file_size(path), 8u << 20);
    g.Build();
    g.Capture(driver, 1000);
    g.graph = nullptr;
    g.mux = nullptr;
    std::vector<BYTE> bytes = mmtest::ReadBytes(path);
    uint64_t end = 0;
    std::vector<Chunk> chunks = TopChunks(bytes, &end);
    EXPECT_TRUE(HasChunk(chunks, "movi"));
    EXPECT_LT(bytes.size(), 8u << 20);
    EXPECT_EQ(bytes.size(), end) << "the file ends where its RIFF data does";
}

TEST_F(CaptureTest, PreviewOfASourceWithoutPreviewPinGoesThroughASmartTee) {
    std::string path = CapturePath("preview.avi");
    kn::TestDriver driver;
    CaptureGraph g(path, {}, false);
    g.Build();
    // The camera's single output pin is already connected for the capture, so the preview needs a
    // tee. The result is a success code that tells the caller so, and with no sink given the
    // stream ends in a video renderer.
    EXPECT_EQ(g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, g.camera.Get(), nullptr, nullptr),
              VFW_S_NOPREVIEWPIN);
    EXPECT_TRUE(HasFilter(g.graph.Get(), CLSID_SmartTee));
    EXPECT_TRUE(HasFilter(g.graph.Get(), CLSID_VideoRenderer));
    // The capture still reaches the file, through the tee.
    g.Capture(driver, 1000);
    g.graph = nullptr;
    g.mux = nullptr;
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
    // One second at 25 frames a second: the tee in the path has cost the file no frame.
    EXPECT_EQ(AVIStreamLength(video), 25);
    AVIStreamRelease(video);
    AVIFileRelease(file);
}

TEST_F(CaptureTest, StreamControlHoldsTheCaptureUntilItStarts) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string path = CapturePath("controlled.avi");
    kn::TestDriver driver;
    {
        CaptureGraph g(path, {}, false);
        g.Build();
        REFERENCE_TIME never = MAXLONGLONG;
        // Set before Run, so that no frame slips through first. During the first second the camera
        // still numbers frames 0 to 24, but they are held back.
        ASSERT_EQ(g.builder->ControlStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.camera.Get(), &never, &never,
                                           1, 2),
                  S_OK);
        auto control = g.graph.As<IMediaControl>(IID_IMediaControl);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        driver.Advance(1000);
        // Now, and never stopping.
        ASSERT_EQ(g.builder->ControlStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.camera.Get(), nullptr, &never,
                                           3, 4),
                  S_OK);
        driver.Advance(1000);
        control->Stop();
        LONG code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        auto events = g.graph.As<IMediaEvent>(IID_IMediaEvent);
        bool started = false;
        // A timeout of 0 reads what is queued and ends the loop when nothing is left. Other events
        // come up as well, so the code and the start cookie 3 of the second request are both
        // checked; each event's parameters are freed.
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            if (code == EC_STREAM_CONTROL_STARTED && p2 == 3)
                started = true;
            events->FreeEventParams(code, p1, p2);
        }
        EXPECT_TRUE(started) << "the start is reported with its cookie";
    }
    std::vector<BYTE> frames = FfmpegDecode(path, {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "bgr24"});
    ASSERT_EQ(frames.size(), 25 * kFrameBytes) << "only the second second";
    // Held frames use up their numbers, so the second second starts with 25 and not 0.
    EXPECT_EQ(frames[0], 25) << "the first frame written is the first after the start";
}

TEST_F(CaptureTest, FindInterfaceSearchesUpAndDownTheGraph) {
    std::string path = CapturePath("find.avi");
    CaptureGraph g(path);
    g.Build();
    ComPtr<IAMStreamConfig> config;
    // Upstream from the multiplexer: a source's capture pin.
    ASSERT_EQ(g.builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, g.mux.Get(), IID_IAMStreamConfig,
                                       config.PutVoid()),
              S_OK);
    // By category and type on the camera: its video pin's.
    ComPtr<IAMStreamConfig> video;
    ASSERT_EQ(g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.camera.Get(), IID_IAMStreamConfig,
                                       video.PutVoid()),
              S_OK);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(video->GetFormat(&mt), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt->majortype, MEDIATYPE_Video));
    // GetFormat allocates the media type, and the caller has to free it.
    DeleteMediaType(mt);
    // Downstream from the camera: the file writer's sink.
    ComPtr<IFileSinkFilter> sink;
    // The writer is not next to the camera but behind the multiplexer, so the search has to go on
    // through a filter that does not match.
    EXPECT_EQ(g.builder->FindInterface(&LOOK_DOWNSTREAM_ONLY, nullptr, g.camera.Get(), IID_IFileSinkFilter,
                                       sink.PutVoid()),
              S_OK);
    // Nothing upstream of the camera offers it.
    ComPtr<IFileSinkFilter> none;
    // The camera has an output pin and no input, so an upstream search has nowhere to go, even
    // though the same interface was just found downstream.
    EXPECT_EQ(g.builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, g.camera.Get(), IID_IFileSinkFilter,
                                       none.PutVoid()),
              E_NOINTERFACE);
}

} // namespace
