// The filter base classes, through filters written with them: a push
// source of numbered frames, an in-place transform and a logging renderer.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/directshow/tests/TestFilters.h"
#include "platform/directshow/tests/TestServer.h"
#include "platform/kernel/Modules.h"
#include "tests/TestSupport.h"

using namespace dstest;

namespace {

// A media type of the tests' own: the filters below accept this major type and refuse others, so
// they connect only to partners that speak it.
DEFINE_GUID(MEDIATYPE_TestNumbers, 0x3C9A0F10, 0x77B1, 0x4C52, 0x8E, 0x0D, 0x21, 0x6A, 0x44, 0x19, 0xB2, 0x01);

// What the test filters did, in order.
std::mutex g_logLock;
// Appended to by streaming threads as well as the test's thread, so it is touched only with
// g_logLock held.
std::vector<std::string> g_log;

void Log(const std::string& entry) {
    std::lock_guard<std::mutex> g(g_logLock);
    g_log.push_back(entry);
}

// Returns the entries that contain the given text anywhere, not just at the start, and then
// empties the whole log. Entries that did not match are lost too: after TakeLog("Stop") an earlier
// "source.Pause" is gone, so ask for everything when two kinds of entry matter.
std::vector<std::string> TakeLog(const std::string& prefix = "") {
    std::lock_guard<std::mutex> g(g_logLock);
    std::vector<std::string> out;
    for (const std::string& e : g_log)
        if (e.find(prefix) != std::string::npos)
            out.push_back(e);
    g_log.clear();
    return out;
}

// Pushes numbered frames and logs each state change before passing it to the base class. The log
// therefore shows the order in which the graph made the calls, not the order in which they
// finished.
class NumberSource final : public CSource {
public:
    NumberSource(const std::string& name, int count, int delayMs = 0)
        : CSource("Number source", nullptr, GUID_NULL), m_name(name) {
        HRESULT hr = S_OK;
        // The stream attaches itself to the filter passed as its owner, and that filter frees it.
        // The pointer kept here is for access only and must not be deleted.
        m_stream = new NumberStream(&hr, this, MEDIATYPE_TestNumbers, count, delayMs);
    }
    STDMETHODIMP Pause() override {
        Log(m_name + ".Pause");
        return CSource::Pause();
    }
    STDMETHODIMP Run(REFERENCE_TIME t) override {
        Log(m_name + ".Run");
        return CSource::Run(t);
    }
    STDMETHODIMP Stop() override {
        Log(m_name + ".Stop");
        return CSource::Stop();
    }
    NumberStream* Stream() { return m_stream; }

private:
    std::string m_name;
    NumberStream* m_stream;
};

// Adds 1000 to the number in each sample, so a rendered value shows that the sample went through
// here: frame 3 arrives as 1003.
class AddThousand final : public CTransInPlaceFilter {
public:
    AddThousand() : CTransInPlaceFilter("Add thousand", nullptr, GUID_NULL, nullptr) {}
    HRESULT CheckInputType(const CMediaType* mt) override {
        return IsEqualGUID(mt->majortype, MEDIATYPE_TestNumbers) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Works in the sample's own buffer, with no copy to an output sample. The number is moved with
    // memcpy because the byte pointer promises no alignment for an int.
    HRESULT Transform(IMediaSample* sample) override {
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        int v;
        std::memcpy(&v, p, 4);
        v += 1000;
        std::memcpy(p, &v, 4);
        return S_OK;
    }
    STDMETHODIMP Pause() override {
        Log("transform.Pause");
        return CTransInPlaceFilter::Pause();
    }
    STDMETHODIMP Run(REFERENCE_TIME t) override {
        Log("transform.Run");
        return CTransInPlaceFilter::Run(t);
    }
    STDMETHODIMP Stop() override {
        Log("transform.Stop");
        return CTransInPlaceFilter::Stop();
    }
    // Logged before the base class passes the flush on, so this entry comes before the renderer's.
    HRESULT BeginFlush() override {
        Log("transform.BeginFlush");
        return CTransInPlaceFilter::BeginFlush();
    }
    HRESULT EndFlush() override {
        Log("transform.EndFlush");
        return CTransInPlaceFilter::EndFlush();
    }
    // True when both pins use the same allocator object. The first operand keeps two missing
    // allocators from counting as a shared one.
    bool Shared() { return InputAllocator() && InputAllocator() == m_pOutput->Allocator(); }
};

// Renders by writing each number to the log under its own name, so that several renderers in one
// graph can be told apart.
class Logger final : public CBaseRenderer {
public:
    explicit Logger(const std::string& name) : CBaseRenderer(GUID_NULL, "Logger", nullptr, nullptr), m_name(name) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return IsEqualGUID(mt->majortype, MEDIATYPE_TestNumbers) ? S_OK : E_INVALIDARG;
    }
    // Runs while samples are streaming, on a thread other than the test's, which is why the entry
    // goes through the locked log.
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        int v;
        std::memcpy(&v, p, 4);
        Log(m_name + ".render " + std::to_string(v));
        return S_OK;
    }
    // The flag is set before the base class is called, because that call can lead to the graph's
    // completion event. A test woken by the event must already find the flag true.
    HRESULT EndOfStream() override {
        Log(m_name + ".eos");
        m_eos = true;
        return CBaseRenderer::EndOfStream();
    }
    HRESULT BeginFlush() override {
        Log(m_name + ".BeginFlush");
        return CBaseRenderer::BeginFlush();
    }
    HRESULT EndFlush() override {
        Log(m_name + ".EndFlush");
        return CBaseRenderer::EndFlush();
    }
    STDMETHODIMP Pause() override {
        Log(m_name + ".Pause");
        return CBaseRenderer::Pause();
    }
    STDMETHODIMP Run(REFERENCE_TIME t) override {
        Log(m_name + ".Run");
        return CBaseRenderer::Run(t);
    }
    STDMETHODIMP Stop() override {
        Log(m_name + ".Stop");
        return CBaseRenderer::Stop();
    }
    // Atomic because the streaming side sets it and the test reads it. It is never cleared, so it
    // tells of the first end of stream and not of a later run's.
    std::atomic<bool> m_eos{false};

private:
    std::string m_name;
};

// A new object starts with a count of zero, so a reference is taken before the query and given
// back after it. What remains is the one in the returned pointer. Raw pointers to the filter stay
// good only while that pointer or a graph holds it.
template <class T> ComPtr<IBaseFilter> Hold(T* object) {
    object->NonDelegatingAddRef();
    ComPtr<IBaseFilter> f;
    object->NonDelegatingQueryInterface(IID_IBaseFilter, f.PutVoid());
    object->NonDelegatingRelease();
    return f;
}

// Counts pins from zero in enumeration order; on the in-place transform 0 is the input and 1 the
// output, as the connections below use them.
ComPtr<IPin> PinOf(IBaseFilter* f, int n) {
    ComPtr<IEnumPins> pins;
    f->EnumPins(pins.Put());
    ComPtr<IPin> pin;
    pins->Skip(static_cast<ULONG>(n));
    pins->Next(1, pin.Put(), nullptr);
    return pin;
}

class BaseClassesTest : public ::testing::Test {
protected:
    // The log is global, so entries left by an earlier test are dropped before each one.
    void SetUp() override { TakeLog(); }
    ComScope com;
};

// Checks three orders on one chain: state changes from the renderer up to the source, flushes from
// the transform down to the renderer, and the end of stream after the last sample.
TEST_F(BaseClassesTest, StateChangesGoDownstreamFirstAndFlushesReachEveryPin) {
    ComPtr<IGraphBuilder> graph = NewGraph();
    auto* source = new NumberSource("source", 10);
    auto* transform = new AddThousand;
    auto* logger = new Logger("renderer");
    ComPtr<IBaseFilter> fs = Hold(source), ft = Hold(transform), fr = Hold(logger);
    // Added upstream first, so that the order below is the graph's doing.
    ASSERT_EQ(graph->AddFilter(fs.Get(), u"source"), S_OK);
    ASSERT_EQ(graph->AddFilter(ft.Get(), u"transform"), S_OK);
    ASSERT_EQ(graph->AddFilter(fr.Get(), u"renderer"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(fs.Get(), 0).Get(), PinOf(ft.Get(), 0).Get(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(ft.Get(), 1).Get(), PinOf(fr.Get(), 0).Get(), nullptr), S_OK);
    EXPECT_TRUE(transform->Shared()) << "the in-place transform passes its input's allocator on";

    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    // Without a clock the renderer does not wait for presentation times, so the run ends as fast
    // as the samples flow.
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    TakeLog();
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state;
    // Pausing finishes only when the renderer has its first sample, which the source's thread
    // delivers. Hence a wait of up to five seconds instead of an immediate check.
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    std::vector<std::string> pause = TakeLog("Pause");
    // Downstream goes first so that each filter is ready before the one feeding it starts to push.
    EXPECT_EQ(pause, (std::vector<std::string>{"renderer.Pause", "transform.Pause", "source.Pause"}));

    // A flush from the source reaches the transform and then the renderer.
    source->Stream()->DeliverBeginFlush();
    source->Stream()->DeliverEndFlush();
    EXPECT_EQ(TakeLog("Flush"), (std::vector<std::string>{"transform.BeginFlush", "renderer.BeginFlush",
                                                          "transform.EndFlush", "renderer.EndFlush"}));

    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(TakeLog("Stop"), (std::vector<std::string>{"renderer.Stop", "transform.Stop", "source.Stop"}));

    // Run from stopped pauses first; end of stream comes after the last sample.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    ASSERT_EQ(graph.As<IMediaEvent>(IID_IMediaEvent)->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    std::vector<std::string> log = TakeLog();
    std::vector<std::string> states, renders;
    for (const std::string& e : log) {
        // States and rendered samples are split into two lists because they come from different
        // threads, and how they interleave is not fixed. Only the order within each list is
        // checked.
        if (e.find(".Pause") != std::string::npos || e.find(".Run") != std::string::npos)
            states.push_back(e);
        // rfind with position 0 tests whether the entry starts with the text.
        if (e.rfind("renderer.render", 0) == 0 || e == "renderer.eos")
            renders.push_back(e);
    }
    EXPECT_EQ(states, (std::vector<std::string>{"renderer.Pause", "transform.Pause", "source.Pause", "renderer.Run",
                                                "transform.Run", "source.Run"}));
    // Ten samples and one end of stream. The numbers start again at 1000, so neither the earlier
    // pause nor the flush used up any frames of this run.
    ASSERT_EQ(renders.size(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(renders[static_cast<size_t>(i)], "renderer.render " + std::to_string(1000 + i));
    EXPECT_EQ(renders.back(), "renderer.eos");
    control->Stop();
}

// A stop that comes while the in-place transform is handing a sample on: the
// streaming thread holds the receive lock and must not wait for the filter's
// lock, which the stop holds while it waits for the receive lock.
TEST_F(BaseClassesTest, StopWhileAnInPlaceTransformReceivesDoesNotDeadlock) {
    ComPtr<IGraphBuilder> graph = NewGraph();
    // About a billion frames, so the stream does not end by itself during the test.
    auto* source = new NumberSource("source", 1 << 30);
    ComPtr<IBaseFilter> fs = Hold(source), ft = Hold(new AddThousand), fr = Hold(new Logger("renderer"));
    for (auto* f : {fs.Get(), ft.Get(), fr.Get()})
        ASSERT_TRUE(SUCCEEDED(graph->AddFilter(f, nullptr)));
    ASSERT_EQ(graph->ConnectDirect(PinOf(fs.Get(), 0).Get(), PinOf(ft.Get(), 0).Get(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(ft.Get(), 1).Get(), PinOf(fr.Get(), 0).Get(), nullptr), S_OK);
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    // The deadlock depends on how two threads meet, so one round could pass by luck; many rounds
    // raise the chance of hitting it.
    for (int round = 0; round < 60; ++round) {
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // Stop only once samples flow, so that the stop meets a Receive.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (TakeLog("render").empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        std::atomic<bool> stopped{false};
        // Stop runs on a thread of its own so that this one can give up after 20 seconds instead
        // of hanging with it.
        std::thread stopper([&] {
            control->Stop();
            stopped = true;
        });
        until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stopped && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!stopped) {
            // The graph's threads are stuck for good: nothing can end them.
            std::fprintf(stderr, "round %d: Stop did not return within 20 s (deadlock)\n", round);
            // _Exit runs no destructors or exit handlers, which could block on the same locks.
            // Returning from here would also destroy a thread that was never joined, which ends in
            // std::terminate.
            std::_Exit(1);
        }
        stopper.join();
    }
    // Drops what the rounds have logged since the last poll.
    TakeLog();
}

// Two separate chains in one graph, with different frame counts and delays so that they end apart.
// The graph must hold its completion back until both renderers are done, and then report it a
// single time.
TEST_F(BaseClassesTest, CompleteArrivesOnceAfterEveryRenderer) {
    ComPtr<IGraphBuilder> graph = NewGraph();
    auto* fast = new NumberSource("fast", 3);
    auto* slow = new NumberSource("slow", 20, 5);
    auto* first = new Logger("first");
    auto* second = new Logger("second");
    ComPtr<IBaseFilter> a = Hold(fast), b = Hold(slow), ra = Hold(first), rb = Hold(second);
    for (auto* f : {a.Get(), b.Get(), ra.Get(), rb.Get()})
        ASSERT_TRUE(SUCCEEDED(graph->AddFilter(f, nullptr)));
    ASSERT_EQ(graph->ConnectDirect(PinOf(a.Get(), 0).Get(), PinOf(ra.Get(), 0).Get(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(PinOf(b.Get(), 0).Get(), PinOf(rb.Get(), 0).Get(), nullptr), S_OK);

    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    ASSERT_TRUE(SUCCEEDED(graph.As<IMediaControl>(IID_IMediaControl)->Run()));
    LONG code = 0;
    ASSERT_EQ(events->WaitForCompletion(10000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_TRUE(first->m_eos && second->m_eos) << "completion waits for both renderers";
    int completes = 0;
    LONG ev;
    LONG_PTR p1, p2;
    // A timeout of 0 makes the loop end as soon as the queue is empty. Events of other kinds are
    // taken out and not counted.
    while (events->GetEvent(&ev, &p1, &p2, 0) == S_OK)
        completes += ev == EC_COMPLETE;
    // The completion that WaitForCompletion reported is still in the queue and is the one counted
    // here; a second would mean that each renderer had caused its own.
    EXPECT_EQ(completes, 1);
    graph.As<IMediaControl>(IID_IMediaControl)->Stop();
}

TEST_F(BaseClassesTest, AllocatorBlocksUntilReleaseAndDecommitWakesWaiters) {
    HRESULT hr = S_OK;
    auto* object = new CMemAllocator("test", nullptr, &hr);
    // The same steps as in Hold: the count starts at zero, so a reference is kept across the
    // query.
    object->NonDelegatingAddRef();
    ComPtr<IMemAllocator> alloc;
    object->NonDelegatingQueryInterface(IID_IMemAllocator, alloc.PutVoid());
    object->NonDelegatingRelease();
    // One buffer of 100 bytes, byte aligned and without a prefix. A single buffer is what lets the
    // test make the next request wait.
    ALLOCATOR_PROPERTIES want{1, 100, 1, 0}, got{};
    ASSERT_EQ(alloc->SetProperties(&want, &got), S_OK);
    IMediaSample* sample = nullptr;
    // Properties alone do not make buffers available; they are handed out between Commit and
    // Decommit.
    EXPECT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(alloc->Commit(), S_OK);
    ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(sample->GetActualDataLength(), sample->GetSize());
    EXPECT_EQ(sample->GetSize(), 100);
    // The length may go up to the buffer's 100 bytes and no further.
    EXPECT_EQ(sample->SetActualDataLength(101), VFW_E_BUFFER_OVERFLOW);
    // Shortened on purpose, so that the check after the buffer is reused can tell a reset length
    // of 100 from a left-over 7.
    sample->SetActualDataLength(7);
    IMediaSample* none = nullptr;
    // With the only buffer out, the no-wait flag turns what would be a wait into an error.
    EXPECT_EQ(alloc->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    // Released: the waiting GetBuffer gets it back, whole again.
    std::atomic<bool> done{false};
    IMediaSample* second = nullptr;
    HRESULT secondResult = E_FAIL;
    std::thread waiter([&] {
        secondResult = alloc->GetBuffer(&second, nullptr, nullptr, 0);
        done = true;
    });
    // Gives the waiter time to reach GetBuffer and block. If it has not got that far, the check
    // below still passes, so a slow machine cannot fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done) << "the second GetBuffer waits while the only buffer is out";
    IMediaSample* held = sample;
    // The last release of a sample puts it back in the allocator, and that wakes the waiter.
    held->Release();
    // The join makes the plain variables written by the waiter readable here without a lock.
    waiter.join();
    ASSERT_EQ(secondResult, S_OK);
    EXPECT_EQ(second->GetActualDataLength(), 100);

    // Decommitted: the waiter wakes with VFW_E_NOT_COMMITTED.
    done = false;
    IMediaSample* third = nullptr;
    HRESULT thirdResult = S_OK;
    std::thread decommitted([&] {
        thirdResult = alloc->GetBuffer(&third, nullptr, nullptr, 0);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    // Called while the only buffer is still held, so the waiter cannot be woken by a returned
    // buffer, only by the decommit.
    ASSERT_EQ(alloc->Decommit(), S_OK);
    decommitted.join();
    EXPECT_EQ(thirdResult, VFW_E_NOT_COMMITTED);
    EXPECT_EQ(third, nullptr);
    // Releasing a sample after the decommit is allowed; the allocator is still alive because alloc
    // holds it.
    second->Release();
}

// An outer object that aggregates a clock.
class Outer final : public CUnknown {
public:
    // The clock is created with this object as its outer unknown, so the AddRef, Release and
    // QueryInterface of its interfaces come back here.
    Outer() : CUnknown("Outer", nullptr) {
        HRESULT hr = S_OK;
        m_inner = CSystemClock::CreateInstance(GetOwner(), &hr);
        // Taken on the inner object's own count. A delegating AddRef would raise this object's
        // count instead, and it would then hold itself alive for good.
        m_inner->NonDelegatingAddRef();
    }
    ~Outer() override { m_inner->NonDelegatingRelease(); }
    // Exposes just the clock from the inner object; other requests get the base class's answer.
    // The query must be the non-delegating one, since the delegating one would come straight back
    // here without end.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IReferenceClock))
            return m_inner->NonDelegatingQueryInterface(riid, ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    LONG Refs() const { return m_cRef; }

private:
    CUnknown* m_inner;
};

TEST_F(BaseClassesTest, AggregatedInterfacesCountOnTheOuterObject) {
    LONG before = CBaseObject::ObjectsActive();
    auto* outer = new Outer;
    IUnknown* unknown = nullptr;
    ASSERT_EQ(outer->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(outer->Refs(), 1);
    IReferenceClock* clock = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock)), S_OK);
    EXPECT_EQ(outer->Refs(), 2) << "the inner interface counts on the outer object";
    // The inner object's IUnknown is the outer one.
    IUnknown* back = nullptr;
    // COM identity demands one IUnknown per object, so asking the clock for it must lead back to
    // the very pointer got from the outer object.
    ASSERT_EQ(clock->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, unknown);
    back->Release();
    REFERENCE_TIME t = 0;
    EXPECT_EQ(clock->GetTime(&t), S_OK);
    clock->Release();
    EXPECT_EQ(outer->Refs(), 1);
    // Two objects, the outer one and the clock inside it, even though callers see one.
    EXPECT_EQ(CBaseObject::ObjectsActive(), before + 2);
    unknown->Release();
    EXPECT_EQ(CBaseObject::ObjectsActive(), before) << "the last release frees outer and inner";
}

// Enumerators walk the live list: a clone goes on from the same place, and
// once the pins or types change, Next, Skip and Clone refuse until Reset.
TEST_F(BaseClassesTest, EnumeratorsFollowTheListAndNoticeItChange) {
    NumberSource* source = new NumberSource("s", 1);
    // Held by a plain reference instead of a smart pointer, so that the last Release can be
    // checked for zero at the end.
    source->AddRef();
    IEnumPins* pins = nullptr;
    ASSERT_EQ(source->EnumPins(&pins), S_OK);
    IPin* got[2] = {};
    ULONG n = 0;
    // Two are asked for and one exists: the call hands out that one, sets the count to 1 and
    // returns S_FALSE. Only got[0] is filled and needs releasing.
    EXPECT_EQ(pins->Next(2, got, &n), S_FALSE);
    EXPECT_EQ(n, 1u);
    got[0]->Release();
    EXPECT_EQ(pins->Next(2, got, nullptr), E_INVALIDARG) << "several items need a count";

    HRESULT hr = S_OK;
    new NumberStream(&hr, source, MEDIATYPE_TestNumbers, 1); // a second pin; the source owns it
    ASSERT_EQ(hr, S_OK);
    // The new pin changed the source's pin version, so the enumerator's position can no longer be
    // relied on.
    EXPECT_EQ(pins->Next(1, got, &n), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    IEnumPins* clone = nullptr;
    EXPECT_EQ(pins->Clone(&clone), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(clone, nullptr);
    // Reset takes on the current version and goes back to the first pin. The skip after it leaves
    // the enumerator at the second, which is where the clone begins.
    ASSERT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(1), S_OK);
    ASSERT_EQ(pins->Clone(&clone), S_OK);
    EXPECT_EQ(clone->Next(1, got, &n), S_OK) << "the clone starts at the second pin";
    EXPECT_EQ(got[0], static_cast<IPin*>(source->GetPin(1)));
    got[0]->Release();
    // The original is still at the second of two pins, so one is left and skipping two falls
    // short.
    EXPECT_EQ(pins->Skip(2), S_FALSE);
    clone->Release();
    pins->Release();

    IEnumMediaTypes* types = nullptr;
    ASSERT_EQ(source->GetPin(0)->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(types->Next(1, &mt, &n), S_OK);
    EXPECT_TRUE(IsEqualGUID(mt->majortype, MEDIATYPE_TestNumbers));
    DeleteMediaType(mt);
    EXPECT_EQ(types->Next(1, &mt, &n), S_FALSE);
    // Marks the types as changed without changing them: the version number alone is what an
    // enumerator compares.
    source->GetPin(0)->IncrementTypeVersion();
    EXPECT_EQ(types->Next(1, &mt, &n), VFW_E_ENUM_OUT_OF_SYNC);
    ASSERT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(types->Skip(1), S_OK);
    EXPECT_EQ(types->Skip(1), S_FALSE);
    types->Release();
    // A pin, enumerator or clone not given back above would leave this count above zero.
    EXPECT_EQ(source->Release(), 0u) << "enumerators hold their references until released";
}

TEST_F(BaseClassesTest, ServerCanUnloadAfterItsLastObjectGoes) {
    std::string path = kntest::TestBinFolder() + "/dshowtestserver.so";
    HMODULE module = LoadLibrary(path.c_str());
    ASSERT_NE(module, nullptr);
    // Both function pointers lead into the loaded module, so they are good only until FreeLibrary
    // at the end.
    auto canUnload = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllCanUnloadNow"));
    auto getClass =
        reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_TRUE(canUnload && getClass);
    ASSERT_EQ(canUnload(), S_OK);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClass(CLSID_TestServerListed, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    // With the factory gone, the filter is the only object left to keep the server from unloading.
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);
    filter->Release();
    EXPECT_EQ(canUnload(), S_OK);
    // Freed only after the last release: the filter's code lives in this module.
    FreeLibrary(module);
}

// A source whose streaming thread is caught in its first FillBuffer until
// the test lets it go, and busy a moment longer (so that the next run meets
// the old thread still at work); then its stream ends.
class StuckStream final : public CSourceStream {
public:
    StuckStream(HRESULT* phr, CSource* filter, CAMEvent* release, CAMEvent* entered)
        : CSourceStream("Stuck", phr, filter, u"Out"), m_release(release), m_entered(entered) {}

protected:
    HRESULT GetMediaType(CMediaType* mt) override {
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_TestNumbers);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override {
        // One buffer of four bytes is enough, since FillBuffer never completes a sample.
        ALLOCATOR_PROPERTIES want{1, 4, 1, 0}, got{};
        return alloc->SetProperties(&want, &got);
    }
    // Reports that the thread has arrived, then blocks where a stop request cannot reach it.
    // S_FALSE tells the base class that the stream is over, so no sample is ever delivered.
    HRESULT FillBuffer(IMediaSample*) override {
        m_entered->Set();
        m_release->Wait(INFINITE);
        Sleep(200);
        return S_FALSE;
    }

private:
    // Both events belong to the test and are used from the streaming thread, so they have to
    // outlive the filter. The test declares them before the graph and the filters, which are
    // therefore destroyed first.
    CAMEvent* m_release;
    CAMEvent* m_entered;
};

class StuckSource final : public CSource {
public:
    StuckSource(CAMEvent* release, CAMEvent* entered) : CSource("Stuck source", nullptr, GUID_NULL) {
        HRESULT hr = S_OK;
        // The stream attaches itself to this source, which frees it; no pointer needs keeping.
        new StuckStream(&hr, this, release, entered);
    }
};

// The one test of the five-second limit on a streaming thread's stop: it
// waits that long on purpose.
TEST_F(BaseClassesTest, AThreadThatDoesNotStopFailsStopAndIsEndedLater) {
    // Both are manual-reset events. Once set, release stays set, so the second run's thread passes
    // its wait at once and only sleeps the 200 ms.
    CAMEvent release(TRUE), entered(TRUE);
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> source = Hold(new StuckSource(&release, &entered));
    ComPtr<IBaseFilter> sink = Hold(new Logger("sink"));
    graph->AddFilter(source.Get(), u"stuck");
    graph->AddFilter(sink.Get(), u"sink");
    ASSERT_EQ(graph->ConnectDirect(PinOf(source.Get(), 0).Get(), PinOf(sink.Get(), 0).Get(), nullptr), S_OK);
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The stop is asked only once the thread is caught in its first buffer;
    // a loaded machine may start it late.
    ASSERT_TRUE(entered.Wait(10000));

    auto asked = std::chrono::steady_clock::now();
    // The graph hands on the source's timeout instead of hiding it, although the thread is still
    // inside FillBuffer.
    EXPECT_EQ(control->Stop(), VFW_E_TIMEOUT);
    auto waited = std::chrono::steady_clock::now() - asked;
    // Slightly under five seconds to allow for timer rounding. The upper bound of eight shows that
    // the limit was waited out once and not twice.
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
    EXPECT_LT(waited, std::chrono::seconds(8));
    OAFilterState state = -1;
    // The state reported is the one being headed for, Stopped, and the return code says that it
    // has not been reached yet.
    EXPECT_EQ(control->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Stopped);

    // Let go, the thread's late answer to the stop is not taken for an
    // answer to what follows: the next run ends it and starts a new one.
    release.Set();
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    // The old thread may still be in its 200 ms sleep here, so this run has to wait for it to end
    // before it starts another.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    ASSERT_EQ(events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    // The new thread ended its stream by itself and can answer, so this stop succeeds at once and
    // the state is no longer intermediate.
    EXPECT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(control->GetState(0, &state), S_OK);
}

} // namespace
