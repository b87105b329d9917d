// The filter graph manager: membership, intelligent connection, events.

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/Media.h"
#include "platform/directshow/tests/TestFilters.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

using namespace dstest;

namespace {

// The four test ids differ only in their last byte. A new one needs a value of its own there, or
// two of them would be the same GUID.
DEFINE_GUID(CLSID_TestMpegSink, 0x3C9A0F10, 0x77B1, 0x4C52, 0x8E, 0x0D, 0x21, 0x6A, 0x44, 0x19, 0xB2, 0x10);
DEFINE_GUID(CLSID_TestUnwanted, 0x3C9A0F10, 0x77B1, 0x4C52, 0x8E, 0x0D, 0x21, 0x6A, 0x44, 0x19, 0xB2, 0x11);
DEFINE_GUID(CLSID_TestLoop, 0x3C9A0F10, 0x77B1, 0x4C52, 0x8E, 0x0D, 0x21, 0x6A, 0x44, 0x19, 0xB2, 0x12);
DEFINE_GUID(MEDIATYPE_TestLoop, 0x3C9A0F10, 0x77B1, 0x4C52, 0x8E, 0x0D, 0x21, 0x6A, 0x44, 0x19, 0xB2, 0x13);

std::string Unknown() {
    std::string path = kntest::ScratchFolder() + "/unknown.dat";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a graph opens it. A run of one letter gives no format's signature.
    std::ofstream(path) << std::string(5000, 'x');
    return path;
}

// Turns a newly made object into a counted interface. A CUnknown starts with a count of zero, so a
// temporary reference holds it while the interface is queried; the query adds the reference that
// is returned. If the query fails, the last release destroys the object and the result is empty.
ComPtr<IBaseFilter> Made(CUnknown* object) {
    object->NonDelegatingAddRef();
    ComPtr<IBaseFilter> f;
    object->NonDelegatingQueryInterface(IID_IBaseFilter, f.PutVoid());
    object->NonDelegatingRelease();
    return f;
}

// Compares without regard to order but with regard to repeats, because a match is taken out of the
// local copy. For {A, A, B} against {A, B, B} the second B finds only A left, and the answer is
// false.
bool SameSet(std::vector<CLSID> a, std::vector<CLSID> b) {
    if (a.size() != b.size())
        return false;
    for (const CLSID& c : b) {
        auto it = std::find_if(a.begin(), a.end(), [&](const CLSID& x) { return IsEqualCLSID(x, c); });
        if (it == a.end())
            return false;
        a.erase(it);
    }
    return true;
}

struct RenderCase {
    const char* name;
    std::function<std::string()> file;
    // Prepares the graph (and the registry) before RenderFile.
    std::function<void(IGraphBuilder*, std::vector<std::unique_ptr<RegisteredClass>>&)> prepare;
    // Compared exactly, so a success code other than S_OK, such as one for a partial render, fails
    // the case.
    HRESULT result;
    // The whole graph after a successful render, counting filters that prepare put in. When result
    // is a failure this list is not looked at.
    std::vector<CLSID> filters;
};

class RenderFileTest : public ::testing::TestWithParam<RenderCase> {
protected:
    ComScope com;
};

TEST_P(RenderFileTest, BuildsTheExpectedGraph) {
    const RenderCase& c = GetParam();
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string file = c.file();
    ASSERT_FALSE(file.empty());
    ComPtr<IGraphBuilder> graph = NewGraph();
    // Holds the registrations made by prepare beyond RenderFile, to the end of the test.
    std::vector<std::unique_ptr<RegisteredClass>> classes;
    if (c.prepare)
        c.prepare(graph.Get(), classes);
    // Taken after prepare and before rendering: a render that fails must leave exactly these
    // filters behind, with nothing it tried still in the graph.
    std::vector<CLSID> before = FilterClasses(graph.Get());
    HRESULT hr = graph->RenderFile(W(file).c_str(), nullptr);
    EXPECT_EQ(hr, c.result);
    std::vector<CLSID> expected = FAILED(c.result) ? before : c.filters;
    EXPECT_TRUE(SameSet(FilterClasses(graph.Get()), expected)) << c.name;
}

const GUID kAsync = CLSID_AsyncReader, kSplit = CLSID_MPEG1Splitter, kVDec = CLSID_CMpegVideoCodec,
           kADec = CLSID_CMpegAudioCodec, kVRen = CLSID_VideoRenderer, kARen = CLSID_DSoundRender;

// A nullptr for prepare becomes an empty std::function, which the test checks before calling. The
// names in the table also become the test names, so they must stay distinct once their punctuation
// is replaced.
INSTANTIATE_TEST_SUITE_P(
    IntelligentConnection, RenderFileTest,
    ::testing::Values(
        RenderCase{"video stream", SmallVideo, nullptr, S_OK, {kAsync, kSplit, kVDec, kVRen}},
        RenderCase{"audio stream", SmallTone, nullptr, S_OK, {kAsync, kSplit, kADec, kARen}},
        RenderCase{"system stream", SmallSystem, nullptr, S_OK, {kAsync, kSplit, kVDec, kVRen, kADec, kARen}},
        RenderCase{"unknown stream", Unknown,
                   [](IGraphBuilder*, std::vector<std::unique_ptr<RegisteredClass>>& classes) {
                       // A filter for any stream that must never be picked.
                       classes.push_back(std::make_unique<RegisteredClass>(
                           CLSID_TestUnwanted, u"Unwanted", MERIT_DO_NOT_USE,
                           std::vector<std::pair<GUID, GUID>>{{MEDIATYPE_Stream, GUID_NULL}},
                           std::vector<std::pair<GUID, GUID>>{},
                           [] { return MakeSink(MEDIATYPE_Stream, GUID_NULL); }));
                   },
                   VFW_E_CANNOT_RENDER, {}},
        RenderCase{"higher merit wins", SmallVideo,
                   [](IGraphBuilder*, std::vector<std::unique_ptr<RegisteredClass>>& classes) {
                       // With a merit one above MERIT_NORMAL the sink must be tried ahead of the
                       // decoder. It takes the splitter's compressed payload directly, so the
                       // chain ends there with neither decoder nor video renderer. The sink is
                       // given the registered CLSID, which the expected list names.
                       classes.push_back(std::make_unique<RegisteredClass>(
                           CLSID_TestMpegSink, u"Better MPEG sink", MERIT_NORMAL + 1,
                           std::vector<std::pair<GUID, GUID>>{{MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload}},
                           std::vector<std::pair<GUID, GUID>>{},
                           [] { return MakeSink(MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload, CLSID_TestMpegSink); }));
                   },
                   S_OK, {kAsync, kSplit, CLSID_TestMpegSink}},
        RenderCase{"a reader connects only to a pin that pulls", SmallVideo,
                   [](IGraphBuilder* graph, std::vector<std::unique_ptr<RegisteredClass>>&) {
                       // The null renderer takes any type: the stream's too, but
                       // the reader refuses a pin that does not pull; the
                       // splitter's payload it takes.
                       ComPtr<IBaseFilter> sink;
                       // The expected list has no decoder, since the null renderer is content with
                       // the compressed payload.
                       CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                        sink.PutVoid());
                       graph->AddFilter(sink.Get(), u"null");
                   },
                   S_OK, {kAsync, kSplit, CLSID_NullRenderer}},
        RenderCase{"free input in the graph first", SmallVideo,
                   [](IGraphBuilder* graph, std::vector<std::unique_ptr<RegisteredClass>>&) {
                       // The collector takes only I420, so the decoder still has to be brought in,
                       // but no video renderer may follow, because a free input already in the
                       // graph goes before registered filters. GUID_NULL in the expected list
                       // stands for the collector.
                       ComPtr<IBaseFilter> collector = Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_I420});
                       graph->AddFilter(collector.Get(), u"collector");
                   },
                   S_OK, {kAsync, kSplit, kVDec, GUID_NULL}}),
    [](const ::testing::TestParamInfo<RenderCase>& info) {
        // GoogleTest allows only letters, digits and underscores in a parameter name: "higher
        // merit wins" becomes "higher_merit_wins". The cast is needed because isalnum is undefined
        // for negative char values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

class GraphTest : public ::testing::Test {
protected:
    ComScope com;
};

TEST_F(GraphTest, NamesAreMadeUniqueAndFiltersFoundByName) {
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> a = Made(MakeSink(MEDIATYPE_Text, GUID_NULL)), b = Made(MakeSink(MEDIATYPE_Text, GUID_NULL)),
                        c = Made(MakeSink(MEDIATYPE_Text, GUID_NULL)), d = Made(MakeSink(MEDIATYPE_Text, GUID_NULL));
    EXPECT_EQ(graph->AddFilter(a.Get(), u"name"), S_OK);
    // The filter is added all the same, under a changed name. VFW_S_DUPLICATE_NAME is a success
    // code, so a plain SUCCEEDED check would not notice the change.
    EXPECT_EQ(graph->AddFilter(b.Get(), u"name"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(graph->AddFilter(c.Get(), u"name"), VFW_S_DUPLICATE_NAME);
    EXPECT_EQ(graph->AddFilter(d.Get(), nullptr), S_OK);
    EXPECT_TRUE(FAILED(graph->AddFilter(a.Get(), u"again"))) << "a filter is in a graph once";
    // Looks from both sides: the graph must find the filter under the name, and the filter must
    // report that same name itself. The second and third of the same name get the endings 0001 and
    // 0002.
    for (auto [name, filter] : {std::pair{u"name", a.Get()}, {u"name 0001", b.Get()}, {u"name 0002", c.Get()}}) {
        ComPtr<IBaseFilter> found;
        ASSERT_EQ(graph->FindFilterByName(name, found.Put()), S_OK);
        EXPECT_EQ(found.Get(), filter);
        FILTER_INFO info{};
        filter->QueryFilterInfo(&info);
        EXPECT_EQ(std::u16string(info.achName), std::u16string(name));
        // QueryFilterInfo hands out the graph with a reference added, which the caller must
        // release, or the graph would never be destroyed.
        if (info.pGraph)
            info.pGraph->Release();
    }
    EXPECT_EQ(graph->RemoveFilter(b.Get()), S_OK);
    ComPtr<IBaseFilter> gone;
    EXPECT_EQ(graph->FindFilterByName(u"name 0001", gone.Put()), VFW_E_NOT_FOUND);
    // Four were added and one removed, so the refused second adding of the first filter must not
    // have left an extra entry.
    EXPECT_EQ(FilterClasses(graph.Get()).size(), 3u);
}

TEST_F(GraphTest, RenderingThroughACycleEndsWithinItsBound) {
    // This filter takes and gives out the same type, so connecting one only yields another pin of
    // that type to render. With nothing that ends the chain, the search could go on without limit
    // unless the graph bounds it.
    RegisteredClass loop(CLSID_TestLoop, u"Loop", MERIT_NORMAL, {{MEDIATYPE_TestLoop, GUID_NULL}},
                         {{MEDIATYPE_TestLoop, GUID_NULL}}, [] { return MakeLoop(MEDIATYPE_TestLoop); });
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> source = Made(MakeNumberSource(MEDIATYPE_TestLoop, 3));
    // Two loops already in the graph that could feed each other.
    ComPtr<IBaseFilter> first = Made(MakeLoop(MEDIATYPE_TestLoop)), second = Made(MakeLoop(MEDIATYPE_TestLoop));
    graph->AddFilter(source.Get(), u"source");
    graph->AddFilter(first.Get(), u"first");
    graph->AddFilter(second.Get(), u"second");
    ComPtr<IEnumPins> pins;
    source->EnumPins(pins.Put());
    // Asking for a single pin is the one case in which the count of fetched pins may be null.
    ComPtr<IPin> out;
    pins->Next(1, out.Put(), nullptr);
    auto started = std::chrono::steady_clock::now();
    // No filter here consumes the type for good, so failure is the only right answer; what matters
    // is that it comes, and within the time below.
    EXPECT_EQ(graph->Render(out.Get()), VFW_E_CANNOT_RENDER);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // The three are the source and the two loops added by hand.
    EXPECT_EQ(FilterClasses(graph.Get()).size(), 3u) << "the filters it tried are gone again";
    ComPtr<IPin> peer;
    // The source's pin must be free again too, or a later attempt to render it would start from a
    // leftover connection.
    EXPECT_EQ(out->ConnectedTo(peer.Put()), VFW_E_NOT_CONNECTED);
}

TEST_F(GraphTest, WaitForCompletionAnswersCompleteAndAbort) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    ComPtr<IGraphBuilder> graph = NewGraph();
    // The pointer returned by Make is a temporary that dies with this statement; from then on the
    // graph's own reference keeps the collector alive.
    graph->AddFilter(Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_I420}).Get(), u"collector");
    ASSERT_EQ(graph->RenderFile(W(SmallVideo()).c_str(), nullptr), S_OK);
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    // Without a clock the samples are not held back to their presentation times, so the clip runs
    // as fast as it decodes.
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    ASSERT_EQ(events->WaitForCompletion(INFINITE, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(control->Stop(), S_OK);
    // -1 is none of the filter states, so the check below can pass only on a value that GetState
    // wrote.
    OAFilterState state = -1;
    EXPECT_EQ(control->GetState(1000, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);

    // An abort notified from another thread wakes the waiter with code 2.
    ComPtr<IGraphBuilder> second = NewGraph();
    auto secondEvents = second.As<IMediaEvent>(IID_IMediaEvent);
    auto secondSink = second.As<IMediaEventSink>(IID_IMediaEventSink);
    std::thread notifier([&] {
        // The pause gives the main thread time to enter WaitForCompletion, so that the event
        // arrives while it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        secondSink->Notify(EC_USERABORT, 0, 0);
    });
    ASSERT_EQ(secondEvents->WaitForCompletion(INFINITE, &code), S_OK);
    notifier.join();
    // code still held EC_COMPLETE from the first graph, so this also shows that the second wait
    // wrote it.
    EXPECT_EQ(code, EC_USERABORT);
}

// Records the messages a window gets.
std::vector<MSG> g_messages;
LRESULT CALLBACK Recorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Leaves out the system messages of creating and destroying the window, which lie below
    // WM_USER (1024), and keeps the 1025 used by the test.
    if (message >= WM_USER)
        g_messages.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
    // Window creation depends on the default answers: a zero returned for WM_NCCREATE would make
    // CreateWindowExA fail.
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(GraphTest, EventsWaitInTheQueueWithTheirHandleSetAndNotifyTheWindow) {
    kn::TestDriver driver;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Recorder;
    wc.lpszClassName = "EventRecorder";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "EventRecorder", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // The list is global, so a repeated run in the same process would otherwise start with the
    // messages of the one before.
    g_messages.clear();

    ComPtr<IGraphBuilder> graph = NewGraph();
    auto events = graph.As<IMediaEventEx>(IID_IMediaEventEx);
    auto sink = graph.As<IMediaEventSink>(IID_IMediaEventSink);
    OAEVENT handle = 0;
    ASSERT_EQ(events->GetEventHandle(&handle), S_OK);
    // The handle still belongs to the graph, so it is only waited on here and not closed.
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    // A timeout of zero only polls: WAIT_TIMEOUT means the event is not set.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    ASSERT_EQ(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), 1025, 0x5A5A), S_OK);

    ASSERT_EQ(sink->Notify(EC_USER + 7, 11, 22), S_OK);
    // The second event comes from another thread, yet its message must reach the window on this
    // one. Joining before going on fixes the order: the code EC_USER + 7 is queued ahead of
    // EC_USER + 8.
    std::thread other([&] { sink->Notify(EC_USER + 8, 33, 44); });
    other.join();
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "set while events wait";
    // The window sees posted messages only when this thread pumps them; two events must give two
    // messages.
    driver.PumpUntilIdle();
    ASSERT_EQ(g_messages.size(), 2u);
    for (const MSG& m : g_messages) {
        EXPECT_EQ(m.message, 1025u);
        EXPECT_EQ(m.lParam, 0x5A5A);
    }
    LONG code;
    LONG_PTR p1, p2;
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_USER + 7);
    EXPECT_EQ(p1, 11);
    EXPECT_EQ(p2, 22);
    EXPECT_EQ(events->FreeEventParams(code, p1, p2), S_OK);
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_USER + 8);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT) << "reset once the queue is empty";
    // With a timeout of zero an empty queue answers E_ABORT at once.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
    DestroyWindow(window);
}

TEST_F(GraphTest, NotifyAfterTheGraphIsReleasedIsHarmless) {
    Collector* collector = nullptr;
    ComPtr<IBaseFilter> kept = Collector::Make(MEDIATYPE_Video, {}, &collector);
    {
        // The only reference the test holds to the graph ends with this block, while kept holds on
        // to the filter beyond it.
        ComPtr<IGraphBuilder> graph = NewGraph();
        ASSERT_EQ(graph->AddFilter(kept.Get(), u"kept"), S_OK);
    }
    FILTER_INFO info{};
    kept->QueryFilterInfo(&info);
    EXPECT_EQ(info.pGraph, nullptr) << "the graph's filters leave it when it goes";
    // collector is the same object as kept. With its graph gone it must report failure and not
    // call into the destroyed graph.
    EXPECT_TRUE(FAILED(collector->NotifyEvent(EC_COMPLETE, S_OK, 0)));
}

} // namespace
