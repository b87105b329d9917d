// The video capture device filter over the synthetic camera, found through
// the system device enumerator: names and classes of the cameras the
// setting lists, the stream format, preview without a preview pin, a
// capture to AVI whose frames read back as 0 ... 49, and dropped frames.

#include <cstdlib>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/devices/video/MovieNumbers.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/directshow/capture/CaptureDialogs.h"
#include "platform/directshow/capture/TvChannels.h"
#include "platform/directshow/capture/VideoCapture.h"
#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/mm/tests/MmTestSupport.h"
#include "platform/user/PropertySheet.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/TrackBar.h"

using namespace dstest;

namespace {

// Anything but a filled BSTR becomes an empty string. Characters are narrowed one by one, which
// keeps plain ASCII names intact and nothing beyond them.
std::string Text(const VARIANT& v) {
    std::u16string s = v.vt == VT_BSTR && v.bstrVal ? reinterpret_cast<const char16_t*>(v.bstrVal) : u"";
    return std::string(s.begin(), s.end());
}

// What the enumerator tells about one device, with the moniker that makes its filter.
struct Listed {
    std::string name, clsid;
    ComPtr<IMoniker> moniker;
};

// Lists the devices in the enumerator's order. An empty category is answered with S_FALSE and no
// enumerator, which is a success code, so the result is compared with S_OK.
std::vector<Listed> VideoInputs() {
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                     devices.PutVoid());
    std::vector<Listed> out;
    ComPtr<IEnumMoniker> monikers;
    if (!devices || devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK)
        return out;
    for (;;) {
        ComPtr<IMoniker> m;
        if (monikers->Next(1, m.Put(), nullptr) != S_OK)
            break;
        ComPtr<IPropertyBag> bag;
        m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid());
        Listed l;
        // Reads two properties with one body by pairing each key with the field that receives it.
        // A property that cannot be read leaves the VARIANT empty and so the field too.
        for (auto [key, field] : {std::pair{u"FriendlyName", &l.name}, std::pair{u"CLSID", &l.clsid}}) {
            VARIANT v;
            VariantInit(&v);
            bag->Read(reinterpret_cast<LPCOLESTR>(key), &v, nullptr);
            *field = Text(v);
            VariantClear(&v);
        }
        l.moniker = m;
        out.push_back(l);
    }
    return out;
}

// The filter of the one video input a setting of KINOVIA_VIDEO_IN lists;
// empty (with the failure said) when it lists another number or the
// moniker does not bind.
ComPtr<IBaseFilter> OnlyDeviceFilter(const char* setting) {
    // The setting has to be in place before the devices are listed, since it decides what the list
    // contains.
    setenv("KINOVIA_VIDEO_IN", setting, 1);
    std::vector<Listed> listed = VideoInputs();
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(listed.size(), 1u) << setting;
    if (listed.size() == 1)
        EXPECT_EQ(listed[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
    return filter;
}

// Takes the first pin the filter enumerates, without checking its direction or category. The
// result is empty if there is none.
ComPtr<IPin> CapturePin(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    pins->Next(1, pin.Put(), nullptr);
    return pin;
}

class VideoCaptureTest : public ::testing::Test {
protected:
    // The environment outlives a test, so the setting goes back to one plain camera and the next
    // test does not inherit a special one.
    void TearDown() override { setenv("KINOVIA_VIDEO_IN", "sim", 1); }
    ComScope com;
};

} // namespace

// One named camera and ten plain ones. The plain ones are numbered among themselves: the first has
// no suffix, the last is #10 although it stands at index 10 of a list that starts at 0.
TEST_F(VideoCaptureTest, ElevenCamerasWithNamesAndClasses) {
    std::string list = "sim:name=Deck Feed,size=720x576";
    for (int i = 0; i < 10; ++i)
        list += ",sim";
    setenv("KINOVIA_VIDEO_IN", list.c_str(), 1);
    std::vector<Listed> listed = VideoInputs();
    ASSERT_EQ(listed.size(), 11u);
    EXPECT_EQ(listed[0].name, "Deck Feed");
    EXPECT_EQ(listed[1].name, "Kinovia Test Camera");
    EXPECT_EQ(listed[2].name, "Kinovia Test Camera #2");
    EXPECT_EQ(listed[10].name, "Kinovia Test Camera #10");
    for (const Listed& l : listed) {
        EXPECT_EQ(l.clsid, "{6E2C4D61-7A3B-4E10-9B51-4B494E4F5601}");
        EXPECT_NE(l.clsid, "{1B544C22-FD0B-11CE-8C63-00AA0044B51E}");
    }
    setenv("KINOVIA_VIDEO_IN", "none", 1);
    EXPECT_TRUE(VideoInputs().empty());
}

// Follows a format through the stream configuration: take one from the capabilities, change its
// frame time, set it, read it back, then offer one that does not fit.
TEST_F(VideoCaptureTest, StreamConfigTakesSizeSubtypeAndFrameTime) {
    ComPtr<IBaseFilter> filter = OnlyDeviceFilter("sim:fps=15");
    ASSERT_TRUE(filter);
    auto config = CapturePin(filter.Get()).As<IAMStreamConfig>(IID_IAMStreamConfig);
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // The eight capabilities have the indices 0 to 7, which is why index 8 at the end of the test
    // answers S_FALSE.
    EXPECT_EQ(count, 8);
    EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(config->GetStreamCaps(5, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK); // 160x120 RGB24
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_TRUE(IsEqualGUID(mt->subtype, MEDIASUBTYPE_RGB24));
    EXPECT_EQ(vih->bmiHeader.biWidth, 160);
    // 400000 units of 100 ns are 40 ms, or 25 frames/s. That differs from the 15 asked for in the
    // setting, so the value read back can only come from SetFormat.
    vih->AvgTimePerFrame = 400000;
    ASSERT_EQ(config->SetFormat(mt), S_OK);
    // The caller owns each media type it is handed, so this one is freed before GetFormat stores
    // another in the same pointer.
    DeleteMediaType(mt);
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_EQ(vih->AvgTimePerFrame, 400000);
    EXPECT_EQ(vih->bmiHeader.biHeight, 120);
    EXPECT_EQ(vih->bmiHeader.biSizeImage, 160u * 120u * 3u);
    vih->bmiHeader.biWidth = 123; // not a size the camera has
    EXPECT_EQ(config->SetFormat(mt), VFW_E_INVALIDMEDIATYPE);
    DeleteMediaType(mt);
    EXPECT_EQ(config->GetStreamCaps(8, &mt, nullptr), S_FALSE);
}

// Captures two seconds twice, first undisturbed and then with lost frames, and compares the frame
// numbers read from the pictures with those expected.
TEST_F(VideoCaptureTest, CaptureToAviReadsBackAndCountsDrops) {
    if (!mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    kn::TestDriver driver;
    setenv("KINOVIA_VIDEO_IN", "sim:size=320x240,format=YUY2", 1);
    std::vector<Listed> listed = VideoInputs();
    ASSERT_EQ(listed.size(), 1u);
    // The list is kept in a variable for the whole test, as the camera pointer below is borrowed
    // from it.
    auto devices = kn::dshow::VideoInputDevices();
    auto* camera = dynamic_cast<kn::devices::SyntheticCamera*>(devices[0].get());
    ASSERT_TRUE(camera);

    // The undisturbed run comes first because the order to drop frames goes to the camera, which
    // both runs share, and not to the filter, which is new for each.
    struct Run {
        bool drops;
        std::string file;
    } runs[] = {{false, mmtest::FixtureFolder() + "/camera.avi"},
                {true, mmtest::FixtureFolder() + "/drops.avi"}};
    for (const Run& run : runs) {
        // Drops 3 frames from number 10 on, so 10, 11 and 12 are lost. The order is given before
        // the graph runs.
        if (run.drops)
            camera->DropFrames(10, 3);
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(listed[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
        ComPtr<ICaptureGraphBuilder2> builder;
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                         builder.PutVoid());
        ComPtr<IGraphBuilder> graph = NewGraph();
        ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
        ASSERT_EQ(graph->AddFilter(filter.Get(), u"Camera"), S_OK);
        // The code returned is a success: the filter has no preview pin, so the builder makes the
        // preview from the capture pin. One run is enough to show that.
        if (!run.drops) {
            EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, filter.Get(), nullptr,
                                            nullptr),
                      VFW_S_NOPREVIEWPIN);
        }
        ComPtr<IBaseFilter> mux;
        ComPtr<IFileSinkFilter> sink;
        // The builder adds the AVI multiplexer and the file writer to the graph and returns the
        // multiplexer, which the capture stream is rendered into below.
        ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, W(run.file).c_str(), mux.Put(), sink.Put()),
                  S_OK);
        ASSERT_EQ(
            builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter.Get(), nullptr, mux.Get()),
            S_OK);
        auto control = graph.As<IMediaControl>(IID_IMediaControl);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // Moves the test's time on by 2000 ms, which at 25 frames/s covers the frames 0 to 49.
        driver.Advance(2000);
        auto dropped = CapturePin(filter.Get()).As<IAMDroppedFrames>(IID_IAMDroppedFrames);
        // Both start at -1, a value no count can have, so a call that leaves them alone shows up.
        long lost = -1, delivered = -1;
        ASSERT_EQ(dropped->GetNumDropped(&lost), S_OK);
        ASSERT_EQ(dropped->GetNumNotDropped(&delivered), S_OK);
        ASSERT_EQ(control->Stop(), S_OK);

        std::vector<int64_t> numbers;
        std::string error;
        // The file is read only after Stop, when the writer has finished it.
        ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(run.file, &numbers, &error)) << error;
        // The undisturbed run expects 50 numbers; the other expects 0 to 9 and 13 to 49, which
        // makes 47.
        std::vector<int64_t> expected;
        for (int64_t i = 0; i < 50; ++i)
            if (!run.drops || i < 10 || i > 12)
                expected.push_back(i);
        // The frames of the first 2 s; a drop shows as a gap.
        ASSERT_GE(numbers.size(), expected.size());
        // The capture may hold a few frames more than two seconds' worth, so the surplus is cut.
        // The check above makes sure that this only shortens the list and never fills it up with
        // zeros.
        numbers.resize(expected.size());
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(lost, run.drops ? 3 : 0);
        // A lower limit only, for the same reason: frames past the expected ones count as
        // delivered too.
        EXPECT_GE(delivered, static_cast<long>(expected.size()));
    }
}

// Records camera and wave input into one AVI and checks the sound by its rate and by its number of
// bytes.
TEST_F(VideoCaptureTest, SoundFromTheWaveInputBesideTheCamera) {
    if (!mmtest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    kn::TestDriver driver;
    setenv("KINOVIA_VIDEO_IN", "sim", 1);
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                     devices.PutVoid());
    ComPtr<IEnumMoniker> monikers;
    // The first audio input listed is the one used; the test needs at least one.
    ASSERT_EQ(devices->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, monikers.Put(), 0), S_OK);
    ComPtr<IMoniker> first;
    ASSERT_EQ(monikers->Next(1, first.Put(), nullptr), S_OK);
    ComPtr<IBaseFilter> microphone, camera;
    ASSERT_EQ(first->BindToObject(nullptr, nullptr, IID_IBaseFilter, microphone.PutVoid()), S_OK);
    std::vector<Listed> listed = VideoInputs();
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, camera.PutVoid()), S_OK);

    // The stream format takes a PCM record of 18 bytes.
    auto config = CapturePin(microphone.Get()).As<IAMStreamConfig>(IID_IAMStreamConfig);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
    // Rate and byte rate are changed together so that the record stays consistent. With 4-byte
    // blocks the byte rate becomes 176400.
    wfx->nSamplesPerSec = 44100;
    wfx->nAvgBytesPerSec = 44100 * wfx->nBlockAlign;
    EXPECT_EQ(config->SetFormat(mt), S_OK);
    // Only the format tag changes, so the refusal is due to it. The 44100 Hz set before must
    // survive, as the check of the finished file shows.
    wfx->wFormatTag = 0x55;
    EXPECT_EQ(config->SetFormat(mt), VFW_E_INVALIDMEDIATYPE);
    DeleteMediaType(mt);

    ComPtr<ICaptureGraphBuilder2> builder;
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                     builder.PutVoid());
    ComPtr<IGraphBuilder> graph = NewGraph();
    builder->SetFiltergraph(graph.Get());
    graph->AddFilter(camera.Get(), u"Camera");
    graph->AddFilter(microphone.Get(), u"Microphone");
    std::string file = mmtest::FixtureFolder() + "/sound.avi";
    ComPtr<IBaseFilter> mux;
    ComPtr<IFileSinkFilter> sink;
    ASSERT_EQ(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, W(file).c_str(), mux.Put(), sink.Put()), S_OK);
    // Both streams are rendered into the same multiplexer, which is what puts them side by side in
    // one file.
    ASSERT_EQ(
        builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr, mux.Get()),
        S_OK);
    ASSERT_EQ(
        builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, microphone.Get(), nullptr, mux.Get()),
        S_OK);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    driver.Advance(2000);
    ASSERT_EQ(control->Stop(), S_OK);

    std::string out;
    // Prints one line per stream, starting with its type. The fields after it depend on the type,
    // so the lines are searched and not split into columns.
    mmtest::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,sample_rate,duration",
                     "-of", "csv=p=0", file},
                    &out);
    std::istringstream lines(out);
    std::string line;
    bool video = false, audio = false;
    while (std::getline(lines, line)) {
        // rfind with position 0 can match only at the start of the line, so this is a test for a
        // prefix.
        if (line.rfind("video", 0) == 0)
            video = true;
        if (line.rfind("audio", 0) == 0) {
            audio = true;
            EXPECT_NE(line.find("44100"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(video && audio) << out;
    // Two seconds of sound, give or take one 100 ms buffer.
    std::string packets;
    // Prints the size of each sound packet on a line of its own; their sum is the amount of sound
    // in the file.
    mmtest::RunTool({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries", "packet=size", "-of",
                     "csv=p=0", file},
                    &packets);
    std::istringstream sizes(packets);
    long total = 0;
    while (std::getline(sizes, line))
        if (!line.empty())
            total += std::stol(line);
    // Two seconds of 44100 Hz sound in 4-byte blocks are 352800 bytes. The tolerance of 17640
    // bytes is a tenth of a second.
    EXPECT_NEAR(total, 2 * 44100 * 4, 44100 * 4 / 10) << packets;
}

namespace {

// The routes through the crossbars in front of a capture filter, found as
// the capture plug-ins search them: from the analog video input upstream,
// every video input of a crossbar that can reach its output, recursing
// through crossbars until a pin that nothing (or no crossbar) feeds.
struct Step {
    // The pin numbers count inputs and outputs separately, as the crossbar does. A related pin of
    // -1 means that no partner, such as the sound of a video pin, is known. Depth 0 is the
    // crossbar next to the capture filter.
    ComPtr<IAMCrossbar> crossbar;
    long in = 0, out = 0, relatedIn = -1, relatedOut = -1, type = 0, depth = 0;
};
using Route = std::vector<Step>; // from the outermost connector to the capture filter

// Looks for an input pin whose category is analog video. Pins without a property set are passed
// over, and the result is empty when the enumeration ends without a match.
ComPtr<IPin> AnalogInput(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.Put());
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Put(), nullptr) != S_OK)
            return {};
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        auto props = pin.As<IKsPropertySet>(IID_IKsPropertySet);
        GUID category{};
        DWORD got = 0;
        if (dir == PINDIR_INPUT && props &&
            props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &got) ==
                S_OK &&
            IsEqualGUID(category, PIN_CATEGORY_ANALOGVIDEOIN))
            return pin;
    }
}

// false: the end of a chain (the pin is a connector).
bool FindRoutes(IPin* start, int depth, std::vector<Step> chain, std::vector<Route>& routes) {
    // This is the pin on the other side of the connection: the upstream filter's output that feeds
    // the given input.
    ComPtr<IPin> out;
    if (start->ConnectedTo(out.Put()) != S_OK || !out)
        return false;
    PIN_INFO info{};
    out->QueryPinInfo(&info);
    // QueryPinInfo hands out a counted reference to the filter. Adopt takes it over without
    // counting again, so it is released exactly once.
    ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    auto crossbar = owner.As<IAMCrossbar>(IID_IAMCrossbar);
    // Any other kind of filter ends the chain, a tuner for instance, and the input that led here
    // then counts as a connector.
    if (!crossbar)
        return false;
    long outputs = 0, inputs = 0;
    crossbar->get_PinCounts(&outputs, &inputs);
    // The number of the output pin among the crossbar's outputs.
    long outIndex = -1, n = 0;
    ComPtr<IEnumPins> pins;
    owner->EnumPins(pins.Put());
    // Collects the input pins in enumeration order, so that an input's number on the crossbar is
    // also its index here. This relies on the filter listing its pins in the order the crossbar
    // numbers them.
    std::vector<ComPtr<IPin>> inPins;
    for (ComPtr<IPin> p; pins->Next(1, p.Put(), nullptr) == S_OK;) {
        PIN_DIRECTION dir;
        p->QueryDirection(&dir);
        if (dir == PINDIR_OUTPUT) {
            // Only outputs advance the counter, so the match gives the position among the outputs
            // and not among all pins.
            if (p.Get() == out.Get())
                outIndex = n;
            ++n;
        } else {
            inPins.push_back(p);
        }
    }
    // The output's partner is asked for once, as it is the same for each input tried below.
    long outRelated = -1, outType = 0;
    crossbar->get_CrossbarPinInfo(FALSE, outIndex, &outRelated, &outType);
    for (long x = 0; x < inputs; ++x) {
        long related = -1, type = 0;
        crossbar->get_CrossbarPinInfo(TRUE, x, &related, &type);
        // The connector types for sound start at PhysConn_Audio_Tuner and the video ones lie below
        // it. CanRoute answers S_FALSE for an impossible pair, which is a success code, hence the
        // comparison with S_OK.
        if (type >= PhysConn_Audio_Tuner || crossbar->CanRoute(outIndex, x) != S_OK)
            continue;
        Step s{crossbar, x, outIndex, related, outRelated, type, depth};
        // Each input extends a copy of the chain, so its siblings start from the same point. The
        // search moves away from the capture filter, so new steps go in front and the outermost
        // ends up first.
        std::vector<Step> longer = chain;
        longer.insert(longer.begin(), s);
        // False means that nothing routable lies beyond this input, so the chain is complete and
        // is stored here. On true the deeper call has stored the longer routes itself.
        if (!FindRoutes(inPins[x].Get(), depth + 1, longer, routes))
            routes.push_back(longer);
    }
    return true;
}

// Switches each crossbar of the route, outermost first, and routes the related sound pins too
// where both exist. The result is that of the last video routing; an empty route gives E_FAIL, and
// a failed sound routing is not reported.
HRESULT RouteInput(const Route& r) {
    HRESULT hr = E_FAIL;
    for (const Step& s : r) {
        hr = s.crossbar->Route(s.out, s.in);
        if (s.relatedIn != -1 && s.relatedOut != -1)
            s.crossbar->Route(s.relatedOut, s.relatedIn);
    }
    return hr;
}

} // namespace

// Finds and switches the routes of a camera with three inputs, then tunes through the tuner that
// lies upstream of it.
TEST_F(VideoCaptureTest, RouteSearchFindsTunerCompositeAndSVideo) {
    ComPtr<IBaseFilter> filter = OnlyDeviceFilter("sim:inputs=tuner+composite+svideo");
    ASSERT_TRUE(filter);
    ComPtr<IGraphBuilder> graph = NewGraph();
    ASSERT_EQ(graph->AddFilter(filter.Get(), u"Video Capture"), S_OK);

    ComPtr<IPin> analog = AnalogInput(filter.Get());
    ASSERT_TRUE(analog);
    std::vector<Route> routes;
    ASSERT_TRUE(FindRoutes(analog.Get(), 0, {}, routes));
    ASSERT_EQ(routes.size(), 3u);
    const long types[] = {PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Video_SVideo};
    auto* camera = dynamic_cast<kn::devices::SyntheticCamera*>(kn::dshow::VideoInputDevices()[0].get());
    ASSERT_TRUE(camera);
    for (size_t i = 0; i < routes.size(); ++i) {
        // Each route has one step, the tuner's too: the tuner feeds the crossbar but is no
        // crossbar itself, so the search stops there.
        ASSERT_EQ(routes[i].size(), 1u);
        const Step& s = routes[i][0];
        EXPECT_EQ(s.type, types[i]);
        EXPECT_EQ(s.depth, 0);
        // Each video input has a sound input as its partner; without it RouteInput would leave the
        // sound where it was.
        EXPECT_NE(s.relatedIn, -1);
        EXPECT_EQ(RouteInput(routes[i]), S_OK);
        long routed = -1;
        ASSERT_EQ(s.crossbar->get_IsRoutedTo(s.out, &routed), S_OK);
        EXPECT_EQ(routed, s.in);
        // RouteInput is given only the route, so this shows that it moved the sound output along
        // with the picture.
        ASSERT_EQ(s.crossbar->get_IsRoutedTo(s.relatedOut, &routed), S_OK);
        EXPECT_EQ(routed, s.relatedIn);
        EXPECT_EQ(camera->CurrentInput(), static_cast<int>(i)); // the device's input follows
    }
    const Step& s = routes[0][0];
    EXPECT_EQ(s.crossbar->CanRoute(s.out, s.relatedIn), S_FALSE); // audio to the video output
    // Input 99 does not exist on this crossbar, and the call has to say so.
    EXPECT_EQ(s.crossbar->Route(s.out, 99), E_INVALIDARG);

    // The tuner upstream of the capture filter round-trips country 81 and channel 34.
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               builder.PutVoid()),
              S_OK);
    builder->SetFiltergraph(graph.Get());
    ComPtr<IAMTVTuner> tuner;
    // The search starts at the capture filter and goes upstream only, so a tuner that is found
    // really feeds this device.
    ASSERT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, filter.Get(), IID_IAMTVTuner, tuner.PutVoid()),
              S_OK);
    // The country comes first because it selects the table by which the channel is then judged and
    // turned into a frequency.
    ASSERT_EQ(tuner->put_CountryCode(81), S_OK);
    ASSERT_EQ(tuner->put_InputType(0, TunerInputAntenna), S_OK);
    ASSERT_EQ(tuner->put_Channel(34, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    // The variables start with values other than those expected, cable for the input for example,
    // so a getter that writes nothing is noticed.
    long country = 0, channel = 0, video = 0, audio = 0;
    TunerInputType input = TunerInputCable;
    EXPECT_EQ(tuner->get_CountryCode(&country), S_OK);
    EXPECT_EQ(tuner->get_InputType(0, &input), S_OK);
    EXPECT_EQ(tuner->get_Channel(&channel, &video, &audio), S_OK);
    EXPECT_EQ(country, 81);
    EXPECT_EQ(input, TunerInputAntenna);
    EXPECT_EQ(channel, 34);
    // Channel 13 lies at 471250 kHz and each one above it 6000 kHz higher, so 34 gives 471250 + 21
    // * 6000 = 597250.
    EXPECT_EQ(camera->Frequency(), 597250u); // UHF 34 in Japan
    long signal = 0;
    EXPECT_EQ(tuner->SignalPresent(&signal), S_OK);
    EXPECT_EQ(signal, AMTUNER_SIGNALPRESENT);
    // The antenna table for country 81 ends at 62, so 63 is the first channel refused.
    EXPECT_EQ(tuner->put_Channel(63, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), E_INVALIDARG);
    EXPECT_EQ(tuner->put_CountryCode(44), E_INVALIDARG); // no table
    // A refused country must leave the earlier one in force.
    EXPECT_EQ(tuner->get_CountryCode(&country), S_OK);
    EXPECT_EQ(country, 81);
    graph->RemoveFilter(filter.Get());
}

// Covers the two simpler set-ups, a crossbar without a tuner and a device with a single input,
// both in the same graph.
TEST_F(VideoCaptureTest, CamerasWithoutTunerOrSecondInput) {
    setenv("KINOVIA_VIDEO_IN", "sim:inputs=composite+svideo,sim", 1);
    std::vector<Listed> listed = VideoInputs();
    ASSERT_EQ(listed.size(), 2u);
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<ICaptureGraphBuilder2> builder;
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                     builder.PutVoid());
    builder->SetFiltergraph(graph.Get());
    std::vector<size_t> found;
    for (const Listed& l : listed) {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(l.moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid()), S_OK);
        // Both filters are added under the same name. The graph then picks another name and
        // returns a success code other than S_OK, so SUCCEEDED is the right test.
        ASSERT_TRUE(SUCCEEDED(graph->AddFilter(filter.Get(), u"Video Capture")));
        ComPtr<IAMTVTuner> tuner;
        EXPECT_NE(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, filter.Get(), IID_IAMTVTuner,
                                         tuner.PutVoid()),
                  S_OK);
        std::vector<Route> routes;
        // A camera with one input has no analog pin to start from; the search is skipped and the
        // count stays 0.
        ComPtr<IPin> analog = AnalogInput(filter.Get());
        if (analog)
            FindRoutes(analog.Get(), 0, {}, routes);
        found.push_back(routes.size());
    }
    // Composite and S-Video through a crossbar; one input needs none.
    EXPECT_EQ(found, (std::vector<size_t>{2, 0}));
}

// Checks the tables at their ends and at the places where a band changes, for two countries with
// antenna and cable, and for a country without a table.
TEST(TvChannels, Tables) {
    using kn::dshow::TvInput;
    struct Case {
        long country;
        TvInput input;
        long channel;
        uint32_t kHz; // 0: not in the table
    };
    // Channel numbers do not follow the frequency everywhere. For country 81, channel 12 is at
    // 217250 kHz and 13 jumps to 471250; on the cable of country 1, channel 95 lies at 91250,
    // below channel 14 at 121250.
    const Case cases[] = {
        {81, TvInput::Antenna, 1, 91250},   {81, TvInput::Antenna, 4, 171250},  {81, TvInput::Antenna, 12, 217250},
        {81, TvInput::Antenna, 13, 471250}, {81, TvInput::Antenna, 62, 765250}, {81, TvInput::Antenna, 63, 0},
        {81, TvInput::Cable, 13, 109250},   {81, TvInput::Cable, 23, 223250},   {81, TvInput::Cable, 63, 463250},
        {1, TvInput::Antenna, 2, 55250},    {1, TvInput::Antenna, 6, 83250},    {1, TvInput::Antenna, 7, 175250},
        {1, TvInput::Antenna, 69, 801250},  {1, TvInput::Antenna, 1, 0},        {1, TvInput::Cable, 14, 121250},
        {1, TvInput::Cable, 95, 91250},     {1, TvInput::Cable, 125, 799250},   {1, TvInput::Cable, 126, 0},
        {44, TvInput::Antenna, 30, 0},
    };
    for (const Case& c : cases) {
        uint32_t kHz = 0;
        // The function must return false exactly for the rows with 0 kHz. The frequency is
        // compared only for the others.
        EXPECT_EQ(kn::dshow::TvChannelFrequency(c.country, c.input, c.channel, &kHz), c.kHz != 0)
            << c.country << " " << c.channel;
        if (c.kHz) {
            EXPECT_EQ(kHz, c.kHz) << c.country << " " << c.channel;
        }
    }
    long lowest = 0, highest = 0;
    ASSERT_TRUE(kn::dshow::TvChannelRange(81, TvInput::Antenna, &lowest, &highest));
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 62);
    ASSERT_TRUE(kn::dshow::TvChannelRange(1, TvInput::Cable, &lowest, &highest));
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 125);
}

namespace {

// A visible top-level window to own the dialogs. It stands away from the screen's corner, so a
// frame placed relative to it can be told from one placed relative to the screen.
HWND MakeOwner() {
    return CreateWindow("STATIC", "Capture", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
                        nullptr, nullptr);
}

// Takes the first device, so the setting has to list at least one. The pointer is borrowed and
// does not keep the camera alive; it is null if the device is not a synthetic camera.
kn::devices::SyntheticCamera* OnlyCamera() {
    return dynamic_cast<kn::devices::SyntheticCamera*>(kn::dshow::VideoInputDevices()[0].get());
}

} // namespace

// Drives the source and format dialogs as a user would and checks what arrives at the camera and
// in the stream format.
TEST_F(VideoCaptureTest, DriverDialogsSetInputControlsAndFormat) {
    kn::TestDriver driver;
    ComPtr<IBaseFilter> filter = OnlyDeviceFilter("sim:inputs=composite+svideo");
    ASSERT_TRUE(filter);
    auto dialogs = filter.As<IAMVfwCaptureDialogs>(IID_IAMVfwCaptureDialogs);
    ASSERT_TRUE(dialogs);
    // The capture pin offers the dialogs as well as the filter, for callers that hold only the
    // pin.
    ASSERT_TRUE(CapturePin(filter.Get()).As<IAMVfwCaptureDialogs>(IID_IAMVfwCaptureDialogs));
    EXPECT_EQ(dialogs->HasDialog(VfwCaptureDialog_Source), S_OK);
    EXPECT_EQ(dialogs->HasDialog(VfwCaptureDialog_Format), S_OK);
    EXPECT_EQ(dialogs->HasDialog(VfwCaptureDialog_Display), S_FALSE);
    kn::devices::SyntheticCamera* camera = OnlyCamera();
    HWND owner = MakeOwner();

    // The source dialog: the second input and a brightness of 200.
    std::string caption;
    // The handler is set before the dialog is shown, because ShowDialog does not return until the
    // dialog closes. The handler runs inside that call and has to close the dialog itself.
    driver.OnModal([&](kn::ModalLoop& loop) {
        char text[64] = {};
        GetWindowText(loop.window, text, sizeof text);
        caption = text;
        // CB_SETCURSEL sends no notification to the dialog, so the choice can take effect only if
        // the dialog reads the box when OK is clicked.
        SendDlgItemMessage(loop.window, kn::dshow::IDC_CAPTURE_INPUT, CB_SETCURSEL, 1, 0);
        // The sliders have consecutive IDs, one per control: +0 is brightness here and +1 is
        // contrast in the property page test.
        SendDlgItemMessage(loop.window, kn::dshow::IDC_CAPTURE_CONTROL + 0, TBM_SETPOS, TRUE, 200);
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(dialogs->ShowDialog(VfwCaptureDialog_Source, owner), S_OK);
    EXPECT_EQ(caption, "Video Source");
    EXPECT_EQ(camera->CurrentInput(), 1);
    long brightness = 0;
    camera->GetControl(kn::devices::VideoControl::Brightness, &brightness);
    EXPECT_EQ(brightness, 200);
    // Cancel changes nothing.
    driver.OnModal([&](kn::ModalLoop& loop) {
        // Chooses the other input before cancelling; without a change in the box, the unchanged
        // input afterwards would prove nothing.
        SendDlgItemMessage(loop.window, kn::dshow::IDC_CAPTURE_INPUT, CB_SETCURSEL, 0, 0);
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(dialogs->ShowDialog(VfwCaptureDialog_Source, owner), S_FALSE);
    EXPECT_EQ(camera->CurrentInput(), 1);

    // The format dialog: 160 x 120, RGB24, 15 frames a second.
    driver.OnModal([&](kn::ModalLoop& loop) {
        // Entry 1 of both lists, the second one, is picked: 160 x 120 and RGB24, as the format
        // read back below confirms.
        SendDlgItemMessage(loop.window, kn::dshow::IDC_CAPTURE_SIZE, CB_SETCURSEL, 1, 0);
        SendDlgItemMessage(loop.window, kn::dshow::IDC_CAPTURE_SUBTYPE, CB_SETCURSEL, 1, 0);
        SetDlgItemText(loop.window, kn::dshow::IDC_CAPTURE_RATE, "15");
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(dialogs->ShowDialog(VfwCaptureDialog_Format, owner), S_OK);
    auto config = CapturePin(filter.Get()).As<IAMStreamConfig>(IID_IAMStreamConfig);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(config->GetFormat(&mt), S_OK);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_TRUE(IsEqualGUID(mt->subtype, MEDIASUBTYPE_RGB24));
    EXPECT_EQ(vih->bmiHeader.biWidth, 160);
    // 10000000 / 15 is 666666.67 units of 100 ns, and the fraction is cut off.
    EXPECT_EQ(vih->AvgTimePerFrame, 666666);
    DeleteMediaType(mt);
    // The device has no display dialog, so the call fails before any window opens and needs no
    // handler.
    EXPECT_EQ(dialogs->ShowDialog(VfwCaptureDialog_Display, owner), E_INVALIDARG);
    // Zero means that each modal window met the handler meant for it.
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
    DestroyWindow(owner);
}

// Opens the filter's own page in a property frame, moves the contrast slider and leaves once with
// Cancel and once with OK.
TEST_F(VideoCaptureTest, ControlsPageInAPropertyFrame) {
    kn::TestDriver driver;
    ComPtr<IBaseFilter> filter = OnlyDeviceFilter("sim");
    ASSERT_TRUE(filter);
    auto specify = filter.As<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
    ASSERT_TRUE(specify);
    CAUUID pages{};
    // GetPages allocates the array of page classes. It serves both rounds and is freed after them.
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_TRUE(IsEqualGUID(pages.pElems[0], kn::dshow::CLSID_KinoviaVideoControlsPage));
    kn::devices::SyntheticCamera* camera = OnlyCamera();
    HWND owner = MakeOwner();

    // Cancel has to come first: it must leave the contrast at 128, and after a round with OK it
    // would already be 255.
    for (bool ok : {false, true}) {
        std::string caption;
        bool applyEnabled = false;
        POINT at{};
        driver.OnModal([&](kn::ModalLoop& loop) {
            char text[64] = {};
            GetWindowText(loop.window, text, sizeof text);
            caption = text;
            RECT r;
            GetWindowRect(loop.window, &r);
            at = {r.left, r.top};
            // The sheet returns the window it wraps around each page. The page's own dialog, which
            // holds the controls, is the child of that window.
            auto sheetPage = reinterpret_cast<HWND>(SendMessage(loop.window, PSM_GETCURRENTPAGEHWND, 0, 0));
            HWND page = GetWindow(sheetPage, GW_CHILD);
            HWND contrast = GetDlgItem(page, kn::dshow::IDC_CAPTURE_CONTROL + 1);
            ASSERT_TRUE(contrast);
            // Key presses go to the window with the focus, so the slider needs it before the key
            // is sent.
            SetFocus(contrast);
            driver.PressKey(VK_END); // the trackbar to its end tells the page
            // Read before the click, since the button disappears with the frame.
            applyEnabled = IsWindowEnabled(GetDlgItem(loop.window, IDC_PS_APPLYNOW));
            driver.Click(GetDlgItem(loop.window, ok ? IDOK : IDCANCEL));
        });
        IUnknown* objects[] = {filter.Get()};
        ASSERT_EQ(OleCreatePropertyFrame(owner, 30, 30, u"Kinovia Test Camera", 1, objects, pages.cElems,
                                         pages.pElems, 0, 0, nullptr),
                  S_OK);
        EXPECT_EQ(caption, "Kinovia Test Camera Properties");
        // The frame's position is given relative to the owner's client area, so 30, 30 is
        // converted to screen coordinates before the comparison.
        POINT expected{30, 30};
        ClientToScreen(owner, &expected);
        EXPECT_EQ(at.x, expected.x);
        EXPECT_EQ(at.y, expected.y);
        EXPECT_TRUE(applyEnabled);
        long contrast = 0;
        camera->GetControl(kn::devices::VideoControl::Contrast, &contrast);
        // VK_END puts the slider at its maximum of 255, and only OK passes that on. After Cancel
        // the camera still has 128.
        EXPECT_EQ(contrast, ok ? 255 : 128) << (ok ? "OK" : "Cancel");
    }
    CoTaskMemFree(pages.pElems);

    // A class that is no page makes no frame.
    CLSID unknown = kn::dshow::CLSID_KinoviaVideoCapture;
    IUnknown* objects[] = {filter.Get()};
    EXPECT_TRUE(FAILED(OleCreatePropertyFrame(owner, 0, 0, u"x", 1, objects, 1, &unknown, 0, 0, nullptr)));
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
    DestroyWindow(owner);
}

// The crossbar and the tuner in front of an analog device each offer a page
// in the property frame: the crossbar page routes the chosen input (its
// sound with it), the tuner page tunes a channel and refuses one the
// country's table does not have, keeping the frame open.
TEST_F(VideoCaptureTest, CrossbarAndTunerPagesInAPropertyFrame) {
    kn::TestDriver driver;
    ComPtr<IBaseFilter> filter = OnlyDeviceFilter("sim:inputs=tuner+composite+svideo");
    ASSERT_TRUE(filter);
    ComPtr<IGraphBuilder> graph = NewGraph();
    ASSERT_EQ(graph->AddFilter(filter.Get(), u"Video Capture"), S_OK);
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               builder.PutVoid()),
              S_OK);
    builder->SetFiltergraph(graph.Get());
    // Both interfaces are found by searching upstream from the capture filter, as they belong to
    // filters in front of it and not to the filter itself.
    ComPtr<IAMCrossbar> crossbar;
    ComPtr<IAMTVTuner> tuner;
    ASSERT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, filter.Get(), IID_IAMCrossbar, crossbar.PutVoid()),
              S_OK);
    ASSERT_EQ(builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, filter.Get(), IID_IAMTVTuner, tuner.PutVoid()),
              S_OK);
    kn::devices::SyntheticCamera* camera = OnlyCamera();
    HWND owner = MakeOwner();

    // Opens the object's pages; `inside` works on the page and answers
    // which buttons to click, in order.
    auto run = [&](IUnknown* object, const CLSID& expected,
                   const std::function<std::vector<int>(HWND frame, HWND page)>& inside) {
        // An ASSERT that fails here leaves only the lambda, so the test goes on with the next
        // step.
        auto specify = ComPtr<IUnknown>(object).As<ISpecifyPropertyPages>(IID_ISpecifyPropertyPages);
        ASSERT_TRUE(specify);
        CAUUID pages{};
        ASSERT_EQ(specify->GetPages(&pages), S_OK);
        ASSERT_EQ(pages.cElems, 1u);
        EXPECT_TRUE(IsEqualGUID(pages.pElems[0], expected));
        driver.OnModal([&](kn::ModalLoop& loop) {
            auto sheetPage = reinterpret_cast<HWND>(SendMessage(loop.window, PSM_GETCURRENTPAGEHWND, 0, 0));
            HWND page = GetWindow(sheetPage, GW_CHILD);
            ASSERT_TRUE(page);
            // A click can close the frame, so before each one the window is checked and buttons
            // left over after that are skipped.
            for (int button : inside(loop.window, page))
                if (IsWindow(loop.window))
                    driver.Click(GetDlgItem(loop.window, button));
        });
        IUnknown* objects[] = {object};
        // The call is expected to succeed however the frame was closed, so the result does not
        // tell OK from Cancel; the callers check the device for that.
        EXPECT_EQ(OleCreatePropertyFrame(owner, 30, 30, u"Analog", 1, objects, pages.cElems, pages.pElems, 0, 0,
                                         nullptr),
                  S_OK);
        CoTaskMemFree(pages.pElems);
    };

    // The crossbar page lists the three video inputs with the routed one chosen.
    ASSERT_EQ(crossbar->Route(0, 0), S_OK);
    std::vector<std::string> items;
    run(crossbar.Get(), kn::dshow::CLSID_KinoviaCrossbarPage, [&](HWND, HWND page) {
        HWND list = GetDlgItem(page, kn::dshow::IDC_CROSSBAR_INPUT);
        // The count is asked for again on each pass, which costs little as the list is short.
        for (LRESULT i = 0; i < SendMessage(list, CB_GETCOUNT, 0, 0); ++i) {
            char text[64] = {};
            SendMessage(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        EXPECT_EQ(SendMessage(list, CB_GETCURSEL, 0, 0), 0);
        // Setting the selection by message does not notify the page, so the notification a user's
        // choice would cause is sent by hand.
        SendMessage(list, CB_SETCURSEL, 2, 0);
        SendMessage(page, WM_COMMAND, MAKEWPARAM(kn::dshow::IDC_CROSSBAR_INPUT, CBN_SELCHANGE),
                    reinterpret_cast<LPARAM>(list));
        return std::vector<int>{IDOK};
    });
    // The numbers are crossbar inputs, not list positions. The video inputs are 0, 2 and 4, and
    // the list leaves the sound inputs out.
    EXPECT_EQ(items, (std::vector<std::string>{"0: Tuner", "2: Composite", "4: S-Video"}));
    // The camera counts video inputs only, so crossbar input 4 is its input 2.
    EXPECT_EQ(camera->CurrentInput(), 2);
    long routed = -1;
    // Output 1 carries the sound. The page was told only about the picture, so input 5 shows that
    // the partner was switched too.
    ASSERT_EQ(crossbar->get_IsRoutedTo(1, &routed), S_OK);
    EXPECT_EQ(routed, 5) << "the S-Video input's sound goes with it";

    // The tuner page: a channel of the table is tuned.
    ASSERT_EQ(tuner->put_CountryCode(81), S_OK);
    // Starts from channel 34, which no row expects, so a row that tunes nothing cannot pass by
    // chance.
    ASSERT_EQ(tuner->put_Channel(34, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    // The rows build on each other: 99 is refused, so the 40 tuned by the row before it has to
    // remain.
    struct Case {
        const char* channel;
        std::vector<int> buttons;
        long tuned;
    };
    const Case cases[] = {
        {"40", {IDOK}, 40},
        {"99", {IDOK, IDCANCEL}, 40}, // refused: the frame stays open until Cancel
        {"20", {IDC_PS_APPLYNOW, IDCANCEL}, 20},
    };
    for (const Case& c : cases) {
        bool stayedOpen = false;
        run(tuner.Get(), kn::dshow::CLSID_KinoviaTvTunerPage, [&](HWND frame, HWND page) {
            char country[16] = {};
            GetDlgItemText(page, kn::dshow::IDC_TUNER_COUNTRY, country, sizeof country);
            EXPECT_STREQ(country, "81");
            char range[32] = {};
            GetDlgItemText(page, kn::dshow::IDC_TUNER_RANGE, range, sizeof range);
            // The range comes from the antenna table for country 81, the same limits that make 99
            // an invalid entry.
            EXPECT_STREQ(range, "1 to 62");
            SetDlgItemText(page, kn::dshow::IDC_TUNER_CHANNEL, c.channel);
            // With several buttons, the first is clicked here so that the frame can be looked at
            // before the others close it. The remaining ones go back to the caller, which clicks
            // them in turn.
            if (c.buttons.size() > 1) {
                driver.Click(GetDlgItem(frame, c.buttons[0]));
                // After a refused OK or an Apply the frame must still exist and be visible.
                stayedOpen = IsWindow(frame) && IsWindowVisible(frame);
                return std::vector<int>(c.buttons.begin() + 1, c.buttons.end());
            }
            // A single button is expected to close the frame, so it is left to the caller and
            // nothing is recorded.
            return c.buttons;
        });
        long channel = 0, video = 0, audio = 0;
        ASSERT_EQ(tuner->get_Channel(&channel, &video, &audio), S_OK);
        EXPECT_EQ(channel, c.tuned) << c.channel;
        uint32_t kHz = 0;
        // The expected frequency comes from the table, so channel 40 has to arrive at the camera
        // as 471250 + 27 * 6000 = 633250 kHz.
        ASSERT_TRUE(kn::dshow::TvChannelFrequency(81, kn::dshow::TvInput::Antenna, c.tuned, &kHz));
        EXPECT_EQ(camera->Frequency(), kHz) << c.channel;
        if (c.buttons.size() > 1)
            EXPECT_TRUE(stayedOpen) << c.channel;
    }
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
    graph->RemoveFilter(filter.Get());
    DestroyWindow(owner);
}
