// The audio buffer renderer: what it collects across runs, what it accepts,
// its seeking pass-through, a caller's memory under a running graph, and
// the server.

#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "dshow/audiosinkfilter/Dump.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/directshow/graph/FilterMapper.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Registry.h"
#include "tests/TestSupport.h"

using kn::dshow::ComPtr;

namespace {

// Ties CoInitialize and CoUninitialize to a scope, so COM is also closed when a failed ASSERT
// returns early from the test.
struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
};

// Drives the renderer's input pin directly, without a graph: samples come from the fixture's own
// allocator and go straight to Receive, so each test decides when a run ends by calling Stop
// itself.
class AudioBufferRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT hr = S_OK;
        CUnknown* object = CDump::CreateInstance(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // A CUnknown starts with a count of zero. The temporary reference keeps the object alive
        // during the query, and its release leaves the one that sink holds as the owner.
        object->NonDelegatingAddRef();
        object->NonDelegatingQueryInterface(IID_IAudioBufferRenderFilter, sink.PutVoid());
        object->NonDelegatingRelease();
        ASSERT_EQ(sink->QueryInterface(IID_IBaseFilter, filter.PutVoid()), S_OK);
        // GetPin hands out a pointer without a reference, so pin stays raw and is valid only while
        // sink or filter keeps the object alive.
        pin = static_cast<CBaseFilter*>(filter.Get())->GetPin(0);
        ASSERT_NE(pin, nullptr);
        // The non-delegating query is answered by the pin itself; QueryInterface could pass the
        // question on to an outer object.
        ASSERT_EQ(pin->NonDelegatingQueryInterface(IID_IMemInputPin, input.PutVoid()), S_OK);
        auto* memory = new CMemAllocator("test", nullptr, &hr);
        memory->NonDelegatingAddRef();
        memory->NonDelegatingQueryInterface(IID_IMemAllocator, allocator.PutVoid());
        memory->NonDelegatingRelease();
        // Four buffers of 4096 bytes, which makes 4096 the largest count that Deliver can fill.
        ALLOCATOR_PROPERTIES want{4, 4096, 1, 0}, got{};
        ASSERT_EQ(allocator->SetProperties(&want, &got), S_OK);
        // GetBuffer fails on an allocator that has not been committed.
        ASSERT_EQ(allocator->Commit(), S_OK);
    }
    void TearDown() override {
        // TearDown also runs after an ASSERT in SetUp has failed, when the allocator may not exist
        // yet.
        if (allocator)
            allocator->Decommit();
    }
    // Delivers `count` bytes of `value`.
    HRESULT Deliver(BYTE value, LONG count) {
        // The sample's reference ends with this function, so the buffer can return to the
        // allocator for the next call. Receive's own result is passed back for the test to check.
        ComPtr<IMediaSample> sample;
        allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::fill(data, data + count, value);
        // The buffer is 4096 bytes long whatever was filled; the actual length tells the pin how
        // many of them count. A count of 0 makes a valid but empty sample.
        sample->SetActualDataLength(count);
        return input->Receive(sample.Get());
    }
    std::vector<BYTE> Collected() {
        // Starts at -1 so that a call that leaves it unset differs from a reported size of 0; the
        // clamp below then still gives a valid vector size.
        LONG size = -1;
        EXPECT_EQ(sink->GetBufferSize(&size), S_OK);
        std::vector<BYTE> out(static_cast<size_t>(std::max<LONG>(size, 0)));
        // An empty vector may return a null data pointer. The address of size stands in for it, so
        // the call gets a non-null pointer even when there is nothing to copy.
        EXPECT_EQ(sink->GetBufferData(out.data() ? out.data() : reinterpret_cast<BYTE*>(&size)), S_OK);
        return out;
    }

    // Declared first and therefore destroyed last: the interface pointers below are released
    // before COM is closed.
    ComScope com;
    ComPtr<IAudioBufferRenderFilter> sink;
    ComPtr<IBaseFilter> filter;
    CBasePin* pin = nullptr;
    ComPtr<IMemInputPin> input;
    ComPtr<IMemAllocator> allocator;
};

TEST_F(AudioBufferRenderTest, EachStopKeepsTheRunsAudio) {
    // Before the first Stop: the samples so far, in order.
    ASSERT_EQ(Deliver(1, 3), S_OK);
    ASSERT_EQ(Deliver(2, 2), S_OK);
    EXPECT_EQ(Collected(), (std::vector<BYTE>{1, 1, 1, 2, 2}));
    ASSERT_EQ(filter->Stop(), S_OK);
    EXPECT_EQ(Collected(), (std::vector<BYTE>{1, 1, 1, 2, 2}));
    // A run without samples keeps the previous run's audio.
    ASSERT_EQ(filter->Stop(), S_OK);
    EXPECT_EQ(Collected(), (std::vector<BYTE>{1, 1, 1, 2, 2}));
    // Until the next Stop, the last run's block stays what is reported.
    ASSERT_EQ(Deliver(3, 1), S_OK);
    EXPECT_EQ(Collected(), (std::vector<BYTE>{1, 1, 1, 2, 2}));
    ASSERT_EQ(filter->Stop(), S_OK);
    // The new run replaces the old block and is not appended to it: one byte, not six.
    EXPECT_EQ(Collected(), (std::vector<BYTE>{3}));
    // A run of empty samples leaves nothing.
    ASSERT_EQ(Deliver(4, 0), S_OK);
    // Samples did arrive in this run, though they total 0 bytes. That separates it from the run
    // without samples above, where the old block survived.
    ASSERT_EQ(Deliver(4, 0), S_OK);
    ASSERT_EQ(filter->Stop(), S_OK);
    EXPECT_TRUE(Collected().empty());
}

// The format block is the same valid one in each case, so only the three GUIDs can decide the
// result. The compressed subtype passes because the subtype plays no part in the choice.
TEST_F(AudioBufferRenderTest, TakesAudioWithAWaveFormatOnly) {
    struct Case {
        GUID major, subtype, format;
        HRESULT expected;
    } cases[] = {
        {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, S_OK},
        {MEDIATYPE_Audio, MEDIASUBTYPE_MPEG1AudioPayload, FORMAT_WaveFormatEx, S_OK},
        {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL, E_INVALIDARG},
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        CMediaType mt;
        mt.SetType(&c.major);
        mt.SetSubtype(&c.subtype);
        mt.SetFormatType(&c.format);
        // Consistent 16-bit stereo numbers: 2 channels of 2 bytes give a block of 4, and 44100 * 4
        // = 176400 bytes a second.
        WAVEFORMATEX wf{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        mt.SetFormat(reinterpret_cast<const BYTE*>(&wf), sizeof(wf));
        EXPECT_EQ(pin->CheckMediaType(&mt), c.expected);
    }
    EXPECT_EQ(static_cast<CBaseFilter*>(filter.Get())->GetPinCount(), 1);
    EXPECT_EQ(static_cast<CBaseFilter*>(filter.Get())->GetPin(1), nullptr);
    PIN_INFO info{};
    ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.achName)), u"Input");
    // QueryPinInfo returns the filter with a reference added, which the caller must release.
    info.pFilter->Release();
}

TEST_F(AudioBufferRenderTest, OnePassThroughForEverySeekingRequest) {
    ComPtr<IMediaSeeking> first, second;
    ComPtr<IMediaPosition> position;
    ASSERT_EQ(sink->QueryInterface(IID_IMediaSeeking, first.PutVoid()), S_OK);
    ASSERT_EQ(sink->QueryInterface(IID_IMediaSeeking, second.PutVoid()), S_OK);
    // Equal pointers show that the second request was served by the pass-through made for the
    // first.
    EXPECT_EQ(first.Get(), second.Get());
    ASSERT_EQ(sink->QueryInterface(IID_IMediaPosition, position.PutVoid()), S_OK);
    EXPECT_EQ(sink->QueryInterface(IID_IMediaSeeking, nullptr), E_POINTER);
    // Every interface counts the one object.
    ComPtr<IUnknown> a, b;
    // COM identity: a query for IUnknown has to give the same pointer whichever interface of the
    // object it starts from, here the pass-through and the renderer's own.
    first->QueryInterface(IID_IUnknown, a.PutVoid());
    sink->QueryInterface(IID_IUnknown, b.PutVoid());
    EXPECT_EQ(a.Get(), b.Get());
}

TEST_F(AudioBufferRenderTest, CopyNeverPassesTheReportedSize) {
    // Samples keep arriving between GetBufferSize and GetBufferData; the
    // caller's memory is exactly the reported size (ASan sees any overrun).
    std::atomic<bool> stop{false};
    // The writer uses only the pin and the allocator, the loop below only sink, so the object
    // under test is where the two threads meet.
    std::thread writer([&] {
        while (!stop)
            Deliver(0x5A, 1000);
    });
    for (int i = 0; i < 200; ++i) {
        LONG size = 0;
        ASSERT_EQ(sink->GetBufferSize(&size), S_OK);
        // One byte more than reported serves as a guard. It holds 0xEE while the writer sends
        // 0x5A, so a copy one byte too long changes it. The extra byte also keeps the array from
        // being empty at size 0.
        std::unique_ptr<BYTE[]> memory(new BYTE[static_cast<size_t>(size) + 1]);
        memory[static_cast<size_t>(size)] = 0xEE;
        ASSERT_EQ(sink->GetBufferData(memory.get()), S_OK);
        ASSERT_EQ(memory[static_cast<size_t>(size)], 0xEE) << "written past " << size;
    }
    stop = true;
    // The writer has to be finished before TearDown decommits the allocator it takes samples from.
    writer.join();
}

TEST_F(AudioBufferRenderTest, RefusesSamplesPastTheLargestSize) {
    // Write is what a sample's Receive hands its data to.
    auto* dump = dynamic_cast<CDump*>(static_cast<IAudioBufferRenderFilter*>(sink.Get()));
    ASSERT_NE(dump, nullptr);
    std::vector<BYTE> chunk(1 << 20, 7);
    // A sample that would take the total one past the largest LONG is
    // refused before its bytes are read (the buffer here holds far fewer).
    constexpr LONG kMax = std::numeric_limits<LONG>::max();
    ASSERT_EQ(dump->Write(chunk.data(), 1000), S_OK);
    // 1000 + (2147483647 - 999) = 2147483648, one more than a LONG can hold, while chunk has only
    // 1048576 bytes.
    EXPECT_EQ(dump->Write(chunk.data(), kMax - 999), E_OUTOFMEMORY);
    LONG size = 0;
    sink->GetBufferSize(&size);
    EXPECT_EQ(size, 1000) << "the refused samples were dropped";
}

TEST(AudioBufferRenderServerTest, RegistersTheFilterWithTheMapper) {
    ComScope com;
    ComPtr<IAudioBufferRenderFilter> made;
    EXPECT_EQ(CoCreateInstance(CLSID_IAudioBufferRenderFilter, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IAudioBufferRenderFilter, made.PutVoid()),
              S_OK);
    // Released here so that this test holds no object of the server when it frees the module at
    // the end.
    made.Reset();
    HMODULE module = LoadLibrary((kntest::TreeFolder() + "/libaudiosinkfilter.so").c_str());
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(reg(), S_OK);
    // Walks the mapper's filters at each call and returns a copy of the matching entry, or null.
    // The same lambda can therefore show the entry present after registration and gone after
    // removal.
    auto find = [] {
        for (kn::dshow::MapperEntry& e : kn::dshow::MapperFilters())
            if (IsEqualCLSID(e.clsid, CLSID_IAudioBufferRenderFilter))
                return std::make_unique<kn::dshow::MapperEntry>(e);
        return std::unique_ptr<kn::dshow::MapperEntry>();
    };
    std::unique_ptr<kn::dshow::MapperEntry> entry = find();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, u"Audio Buffer Render");
    EXPECT_EQ(entry->merit, 0x200000u);
    ASSERT_EQ(entry->pins.size(), 1u);
    EXPECT_EQ(entry->pins[0].flags & REG_PINFLAG_B_OUTPUT, 0u) << "an input";
    ASSERT_EQ(entry->pins[0].types.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(entry->pins[0].types[0].first, GUID_NULL));
    std::string key = "CLSID\\" + kn::dshow::GuidText(CLSID_IAudioBufferRenderFilter) + "\\InprocServer32";
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
    char model[64] = {};
    // One byte less than the zeroed array, so the text stays terminated for the comparison even if
    // the stored value has no final zero.
    DWORD type = 0, size = sizeof(model) - 1;
    ASSERT_EQ(RegQueryValueEx(k, "ThreadingModel", nullptr, &type, reinterpret_cast<BYTE*>(model), &size),
              ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_STREQ(model, "Both");
    ASSERT_EQ(unreg(), S_OK);
    EXPECT_FALSE(find());
    FreeLibrary(module);
}

} // namespace
