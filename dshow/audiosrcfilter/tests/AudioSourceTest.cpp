// The audio source played into the audio buffer renderer: samples, padding,
// times and the end of the stream; its format's persistence and checks.

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "dshow/audiosinkfilter/Dump.h"
#include "dshow/audiosrcfilter/AudioSourceFilter.h"
#include "platform/com/HGlobalStream.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/directshow/graph/FilterMapper.h"
#include "platform/kernel/Modules.h"
#include "tests/TestSupport.h"

using kn::dshow::ComPtr;

namespace {

// Has to be declared before the interface pointers in a scope, so that they are released before
// COM is closed.
struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
};

// Creates an object through its class factory function and returns the one reference that keeps it
// alive. If the interface is not supported, the final release destroys the object and the result
// is null.
template <class I>
ComPtr<I> Make(CUnknown* (*create)(LPUNKNOWN, HRESULT*), REFIID iid) {
    HRESULT hr = S_OK;
    CUnknown* object = create(nullptr, &hr);
    EXPECT_EQ(hr, S_OK);
    ComPtr<I> out;
    object->NonDelegatingAddRef();
    object->NonDelegatingQueryInterface(iid, out.PutVoid());
    object->NonDelegatingRelease();
    return out;
}

// Derives the dependent fields so that they agree: 2 channels of 16 bits at 22050 give a block of
// 4 and 88200 bytes a second. The byte rate is filled in afterwards because it needs the block
// size.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX wf{WAVE_FORMAT_PCM, channels, rate, 0, static_cast<WORD>(channels * bits / 8), bits, 0};
    wf.nAvgBytesPerSec = wf.nBlockAlign * rate;
    return wf;
}

// Plays the source into a buffer renderer and gives what the renderer
// collected, with the samples' times.
struct Played {
    HRESULT connect = E_FAIL;
    // Stays 0 when the graph does not complete in time, which differs from EC_COMPLETE.
    LONG code = 0;
    std::vector<BYTE> audio;
};

// A renderer that keeps only the times and lengths of its samples. They are recorded on the
// streaming thread without a lock, so a test may read them only after Play has stopped the graph.
class Recorder final : public CBaseRenderer {
public:
    Recorder() : CBaseRenderer(GUID_NULL, "recorder", nullptr, nullptr) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return IsEqualGUID(mt->majortype, MEDIATYPE_Audio) ? S_OK : E_INVALIDARG;
    }
    HRESULT DoRenderSample(IMediaSample* s) override {
        REFERENCE_TIME a = 0, b = 0;
        s->GetTime(&a, &b);
        times.push_back({a, b});
        sizes.push_back(s->GetActualDataLength());
        return S_OK;
    }
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> times;
    std::vector<LONG> sizes;
};

// Builds a graph of just these two filters, runs it to its end and stops it. Format and data must
// already be set on the source, because connecting and running use whatever it holds at that
// moment.
Played Play(IAudioSource* source, IBaseFilter* sink) {
    Played p;
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid());
    ComPtr<IBaseFilter> from;
    source->QueryInterface(IID_IBaseFilter, from.PutVoid());
    graph->AddFilter(from.Get(), u"source");
    graph->AddFilter(sink, u"sink");
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> out, in;
    ULONG n = 0;
    from->EnumPins(pins.Put());
    pins->Next(1, out.Put(), &n);
    sink->EnumPins(pins.Put());
    pins->Next(1, in.Put(), &n);
    // A direct connection puts no converter in between, so a format that the pins refuse shows up
    // as a failure here.
    p.connect = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
    if (FAILED(p.connect))
        return p;
    ComPtr<IMediaFilter> mf;
    graph->QueryInterface(IID_IMediaFilter, mf.PutVoid());
    // Without a clock the renderer does not wait for each sample's time, so seconds of audio pass
    // as fast as they can be delivered.
    mf->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    graph->QueryInterface(IID_IMediaControl, control.PutVoid());
    graph->QueryInterface(IID_IMediaEvent, events.PutVoid());
    control->Run();
    // The limit of ten seconds turns a stream that never ends into a failed check instead of a
    // hanging test.
    if (FAILED(events->WaitForCompletion(10000, &p.code)))
        p.code = 0;
    // Stop has to come before the read: it ends the streaming and makes the buffer renderer join
    // the run's samples into one block.
    control->Stop();
    ComPtr<IAudioBufferRenderFilter> buffer;
    // The Recorder lacks this interface, so audio stays empty for it.
    if (SUCCEEDED(sink->QueryInterface(IID_IAudioBufferRenderFilter, buffer.PutVoid()))) {
        LONG size = 0;
        buffer->GetBufferSize(&size);
        p.audio.resize(static_cast<size_t>(size));
        buffer->GetBufferData(p.audio.data());
    }
    return p;
}

class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = Make<IAudioSource>(&CAudioSourceFilter::CreateInstance, IID_IAudioSource);
        ASSERT_TRUE(source);
    }
    // A new renderer for each playback, so no earlier run's audio can be left in it.
    ComPtr<IBaseFilter> NewSink() { return Make<IBaseFilter>(&CDump::CreateInstance, IID_IBaseFilter); }
    ComScope com;
    ComPtr<IAudioSource> source;
};

// The expected sizes are whole seconds. At 22050 bytes the position after two buffers equals the
// data's length, which still counts as inside, so a third buffer of silence follows: 3 * 11025 =
// 33075. The stereo case has 8000 * 2 * 2 = 32000 bytes a second.
TEST_F(AudioSourceTest, DataArrivesPaddedWithSilenceThenTheStreamEnds) {
    struct Case {
        WAVEFORMATEX format;
        LONG bytes;
        size_t expectedSize;
        BYTE silence;
    } cases[] = {
        // One second is one buffer: 10,000 bytes and 1,025 of silence.
        {Pcm(1, 11025, 8), 10000, 11025, 0x80},
        // Two full buffers, then one of pure silence.
        {Pcm(1, 11025, 8), 22050, 33075, 0x80},
        // 16-bit audio pads with zero words.
        {Pcm(2, 8000, 16), 1000, 32000, 0x00},
    };
    for (const Case& c : cases) {
        auto src = Make<IAudioSource>(&CAudioSourceFilter::CreateInstance, IID_IAudioSource);
        ASSERT_EQ(src->SetFormat(&c.format), S_OK);
        std::vector<BYTE> data(static_cast<size_t>(c.bytes));
        // The values run from 1 to 100 and so never equal 0x00 or 0x80; data and silence cannot be
        // mistaken for each other.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<BYTE>(1 + i % 100);
        ASSERT_EQ(src->SetData(data.data(), c.bytes), S_OK);
        auto sink = NewSink();
        Played p = Play(src.Get(), sink.Get());
        ASSERT_EQ(p.connect, S_OK);
        EXPECT_EQ(p.code, EC_COMPLETE);
        // Fatal on purpose: the iterator ranges below rely on the size being right.
        ASSERT_EQ(p.audio.size(), c.expectedSize) << c.bytes;
        EXPECT_TRUE(std::equal(data.begin(), data.end(), p.audio.begin()));
        EXPECT_TRUE(std::all_of(p.audio.begin() + c.bytes, p.audio.end(), [&](BYTE b) { return b == c.silence; }));
    }
}

// 15000 bytes make two buffers, the second with 3975 bytes of data and 7050 of silence. Padding
// counts as playing time, so both samples last a full second, 10000000 units of 100 ns.
TEST_F(AudioSourceTest, SampleTimesCountSeconds) {
    WAVEFORMATEX wf = Pcm(1, 11025, 8);
    ASSERT_EQ(source->SetFormat(&wf), S_OK);
    std::vector<BYTE> data(15000, 9);
    ASSERT_EQ(source->SetData(data.data(), 15000), S_OK);
    // The raw pointer reads the results after playing and stays valid because sink holds a
    // reference to the same object.
    auto* recorder = new Recorder();
    ComPtr<IBaseFilter> sink;
    recorder->NonDelegatingAddRef();
    recorder->NonDelegatingQueryInterface(IID_IBaseFilter, sink.PutVoid());
    recorder->NonDelegatingRelease();
    Played p = Play(source.Get(), sink.Get());
    ASSERT_EQ(p.connect, S_OK);
    ASSERT_EQ(recorder->times.size(), 2u);
    EXPECT_EQ(recorder->times[0], std::make_pair(REFERENCE_TIME{0}, REFERENCE_TIME{10000000}));
    EXPECT_EQ(recorder->times[1], std::make_pair(REFERENCE_TIME{10000000}, REFERENCE_TIME{20000000}));
    EXPECT_EQ(recorder->sizes[0], 11025);
}

// Positions are 64-bit: past 2 GiB and 4 GiB they lie beyond the data and
// end the stream, never wrap round into it.
TEST(AudioSourceDataTest, PositionsPastTwoGigabytesLieBeyondTheData) {
    CAudioSourceData data(1, 11025, 8);
    std::vector<BYTE> held(100);
    for (size_t i = 0; i < held.size(); ++i)
        held[i] = static_cast<BYTE>(i + 1);
    ASSERT_TRUE(data.SetData(held.data(), 100));
    // Cut to 32 bits these would become a negative number, 10, 0 and 0, and the last three of
    // those lie inside the 100 bytes.
    const LONGLONG cases[] = {(1LL << 31) + 10, (1LL << 32) + 10, (1LL << 32), (1LL << 40)};
    for (LONGLONG at : cases) {
        BYTE buffer[16];
        std::memset(buffer, 0xEE, sizeof(buffer));
        EXPECT_FALSE(data.fnCopyData(buffer, 16, at)) << at;
        // A refused position must also leave the caller's buffer untouched.
        EXPECT_TRUE(std::all_of(buffer, buffer + 16, [](BYTE b) { return b == 0xEE; })) << at;
    }
    // Near the end: the rest of the data, then silence.
    BYTE tail[16];
    // Position 90 leaves ten bytes, the values 91 to 100, followed by six bytes of 8-bit silence.
    ASSERT_TRUE(data.fnCopyData(tail, 16, 90));
    EXPECT_EQ(tail[0], 91);
    EXPECT_EQ(tail[9], 100);
    EXPECT_EQ(tail[10], 0x80);
}

TEST_F(AudioSourceTest, FormatsAndDataThatAreRefused) {
    // The format of a new source, kept to show further down that a refused format changes nothing.
    WAVEFORMATEX before{};
    source->GetFormat(&before);
    EXPECT_EQ(before.nSamplesPerSec, 11025u);
    EXPECT_EQ(before.nChannels, 1);
    EXPECT_EQ(before.wBitsPerSample, 8);

    BYTE byte = 1;
    EXPECT_EQ(source->SetData(&byte, 0), S_FALSE);
    EXPECT_EQ(source->SetData(nullptr, 10), S_FALSE);

    // Formats the streaming thread would divide by zero with.
    WAVEFORMATEX zeroChannels = Pcm(2, 44100, 16), zeroRate = zeroChannels, zeroBits = zeroChannels,
                 zeroBytes = zeroChannels;
    // Each copy breaks exactly one field of a valid format, so each of the four checks is tested
    // alone.
    zeroChannels.nChannels = 0;
    zeroRate.nSamplesPerSec = 0;
    zeroBits.wBitsPerSample = 0;
    zeroBytes.nAvgBytesPerSec = 0;
    for (const WAVEFORMATEX* wf : {&zeroChannels, &zeroRate, &zeroBits, &zeroBytes}) {
        EXPECT_EQ(source->SetFormat(wf), E_INVALIDARG);
        WAVEFORMATEX now{};
        source->GetFormat(&now);
        EXPECT_EQ(std::memcmp(&now, &before, sizeof(now)), 0) << "the old format stays";
    }

    // Three channels are refused when the pin connects.
    WAVEFORMATEX three = Pcm(3, 11025, 8);
    // Setting this format succeeds because none of its fields is zero; the limit of two channels
    // applies only when the pin checks the type.
    ASSERT_EQ(source->SetFormat(&three), S_OK);
    auto sink = NewSink();
    Played p = Play(source.Get(), sink.Get());
    EXPECT_TRUE(FAILED(p.connect));
}

TEST_F(AudioSourceTest, FormatIsStoredAsEighteenBytes) {
    WAVEFORMATEX wf = Pcm(2, 22050, 16);
    ASSERT_EQ(source->SetFormat(&wf), S_OK);
    ComPtr<IPersistStream> persist;
    ASSERT_EQ(source->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
    ULARGE_INTEGER max{};
    ASSERT_EQ(persist->GetSizeMax(&max), S_OK);
    // An upper bound for the caller to reserve, not the size written, which is checked below.
    EXPECT_EQ(max.QuadPart, 32u);
    CLSID clsid{};
    ASSERT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_AudioSourceFilter));

    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
    ASSERT_EQ(persist->Save(stream.Get(), TRUE), S_OK);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize.QuadPart, 18u);

    // A new source starts as mono at 11025, so a match with the stereo format can only come from
    // the stream.
    auto fresh = Make<IAudioSource>(&CAudioSourceFilter::CreateInstance, IID_IAudioSource);
    ComPtr<IPersistStream> load;
    fresh->QueryInterface(IID_IPersistStream, load.PutVoid());
    LARGE_INTEGER zero{};
    // Saving left the stream's position behind the record; loading has to begin at its start.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(load->Load(stream.Get()), S_OK);
    WAVEFORMATEX got{};
    fresh->GetFormat(&got);
    EXPECT_EQ(std::memcmp(&got, &wf, sizeof(wf)), 0);

    // A stored record with rate 0 is refused, not taken.
    WAVEFORMATEX bad = wf;
    bad.nSamplesPerSec = 0;
    ComPtr<IStream> badStream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, badStream.Put()), S_OK);
    // Written straight to the stream, since SetFormat would not let a source hold this format and
    // save it.
    badStream->Write(&bad, sizeof(bad), nullptr);
    badStream->Seek(zero, STREAM_SEEK_SET, nullptr);
    auto other = Make<IAudioSource>(&CAudioSourceFilter::CreateInstance, IID_IAudioSource);
    ComPtr<IPersistStream> otherLoad;
    other->QueryInterface(IID_IPersistStream, otherLoad.PutVoid());
    EXPECT_TRUE(FAILED(otherLoad->Load(badStream.Get())));
    other->GetFormat(&got);
    // Still the starting rate: the failed load changed nothing.
    EXPECT_EQ(got.nSamplesPerSec, 11025u);
}

} // namespace

namespace {

TEST(AudioSourceServerTest, RegistersTheFilterWithTheMapper) {
    ComScope com;
    ComPtr<IAudioSource> made;
    EXPECT_EQ(CoCreateInstance(CLSID_AudioSourceFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IAudioSource,
                               made.PutVoid()),
              S_OK);
    // Given up before the module is loaded and freed below, so the test keeps no object of the
    // server past that point.
    made.Reset();
    HMODULE module = LoadLibrary((kntest::TreeFolder() + "/libaudiosrcfilter.so").c_str());
    ASSERT_NE(module, nullptr);
    auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
    auto unreg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllUnregisterServer"));
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(reg(), S_OK);
    // Looks the filter up afresh at each call and returns a copy or null, which lets one lambda
    // check both registration and removal.
    auto find = [] {
        for (kn::dshow::MapperEntry& e : kn::dshow::MapperFilters())
            if (IsEqualCLSID(e.clsid, CLSID_AudioSourceFilter))
                return std::make_unique<kn::dshow::MapperEntry>(e);
        return std::unique_ptr<kn::dshow::MapperEntry>();
    };
    std::unique_ptr<kn::dshow::MapperEntry> entry = find();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, u"Audio Source Filter");
    EXPECT_EQ(entry->merit, 0x400000u);
    // Fatal because the lines below index the first pin; the count of types is checked the same
    // way.
    ASSERT_EQ(entry->pins.size(), 1u);
    EXPECT_NE(entry->pins[0].flags & REG_PINFLAG_B_OUTPUT, 0u) << "an output";
    ASSERT_EQ(entry->pins[0].types.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(entry->pins[0].types[0].first, MEDIATYPE_Audio));
    ASSERT_EQ(unreg(), S_OK);
    // Unregistering has to remove the mapper entry; the copy in entry is unaffected by that.
    EXPECT_FALSE(find());
    FreeLibrary(module);
}

} // namespace
