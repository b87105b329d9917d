// The IEEE 1394 DV device filter over the simulated deck (and a scripted
// unit for the answers a deck cannot be brought to give): its name and
// pins, the frames it captures, the tape properties, transmitting to the
// deck, and the bus event.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "platform/devices/firewire/Avc.h"
#include "platform/devices/firewire/DvFileDeck.h"
#include "platform/devices/firewire/TestDvFile.h"
#include "platform/devices/video/TestPattern.h"
#include "platform/directshow/capture/DvCapture.h"
#include "platform/directshow/filters/DvFrame.h"
#include "platform/directshow/tests/DShowTestSupport.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

using namespace dstest;
using namespace kn::dshow;
namespace avc = kn::devices::avc;

namespace {

// A file that cannot be opened gives an empty vector and no error, so a test that depends on the
// contents should check the size first.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a fresh test tape into the scratch folder and returns its path. A failed write is
// recorded as a test failure, but the path is returned all the same.
std::string MakeDv(const std::string& name, int frames, bool pal) {
    std::string path = kntest::ScratchFolder("dv") + "/" + name;
    std::string error;
    EXPECT_TRUE(kn::devices::WriteTestDvFile(path, frames, pal, &error)) << error;
    return path;
}

// The DV filter of the unit KINOVIA_1394 names, found by its name.
ComPtr<IBaseFilter> FindDvFilter(const std::string& setting) {
    // The variable has to be set before the devices are enumerated, as it names the unit that the
    // enumeration is to list. It stays set for the whole process until TearDown puts it back.
    setenv("KINOVIA_1394", setting.c_str(), 1);
    ComPtr<ICreateDevEnum> devices;
    CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum, devices.PutVoid());
    ComPtr<IEnumMoniker> monikers;
    // For an empty category CreateClassEnumerator returns S_FALSE, a success code, and gives no
    // enumerator. The test is therefore against S_OK and not FAILED.
    if (!devices || devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Put(), 0) != S_OK)
        return {};
    for (ComPtr<IMoniker> m; monikers->Next(1, m.Put(), nullptr) == S_OK;) {
        ComPtr<IPropertyBag> bag;
        m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.PutVoid());
        VARIANT v;
        // Starting from an empty VARIANT makes a failed Read harmless: vt is then not VT_BSTR, and
        // the string pointer is not looked at.
        VariantInit(&v);
        bag->Read(reinterpret_cast<LPCOLESTR>(u"FriendlyName"), &v, nullptr);
        const bool match = v.vt == VT_BSTR && std::u16string(reinterpret_cast<char16_t*>(v.bstrVal)) == u"DVcam Capture";
        // Frees the BSTR, which is why the comparison is finished and kept in match before this.
        VariantClear(&v);
        if (match) {
            ComPtr<IBaseFilter> filter;
            // The result of the bind is not examined here. The caller sees a failure as an empty
            // pointer, the same as when no moniker has the name.
            m->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.PutVoid());
            return filter;
        }
    }
    return {};
}

// A filter over a deck of its own, at the start of its tape.
ComPtr<IBaseFilter> DeckFilter(const std::string& file, std::shared_ptr<kn::devices::DvFileDeck>* deck = nullptr,
                               kn::devices::DvDeckOptions o = {}) {
    // The options come by value, so filling in the file changes this copy alone, and other
    // settings such as transport pass through to the deck.
    o.file = file;
    std::string error;
    std::shared_ptr<kn::devices::DvFileDeck> unit = kn::devices::DvFileDeck::Open(o, &error);
    EXPECT_TRUE(unit) << error;
    // The expectation above does not leave the function, so a deck that failed to open has to be
    // turned away here, before a filter is made on it.
    if (!unit)
        return {};
    // Test and filter then share the same unit, which lets a test change the medium or unplug the
    // deck under a live filter.
    if (deck)
        *deck = unit;
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(CreateDvCaptureFilter(unit, filter.Put()), S_OK);
    return filter;
}

// Sends a property with an eight-byte zeroed buffer, used both as instance data and as value. A
// non-null value must point to at least sizeof(HANDLE) readable bytes. The commands that take no
// operand simply send zeros.
HRESULT SetProperty(IKsPropertySet* props, DWORD id, const void* value = nullptr) {
    BYTE buffer[8] = {};
    if (value)
        std::memcpy(buffer, value, sizeof(HANDLE));
    return props->Set(PROPSETID_DvTapeControl, id, buffer, sizeof buffer, buffer, sizeof buffer);
}

HRESULT GetProperty(IKsPropertySet* props, DWORD id, BYTE out[8]) {
    DWORD got = 0;
    // The filler makes bytes the filter left alone visible as 0xEE, so a check for zeros proves
    // that they were written.
    std::memset(out, 0xEE, 8);
    return props->Get(PROPSETID_DvTapeControl, id, nullptr, 0, out, 8, &got);
}

// Reads the first four bytes of a property as a number in the machine's byte order. A failed read
// is recorded but does not stop the test, and the number is then meaningless.
DWORD Word(IKsPropertySet* props, DWORD id) {
    BYTE b[8];
    EXPECT_EQ(GetProperty(props, id, b), S_OK) << id;
    DWORD w;
    std::memcpy(&w, b, 4);
    return w;
}

// Pushes whole DV frames, then ends the stream.
class FramesStream final : public CSourceStream {
public:
    FramesStream(HRESULT* phr, CSource* filter, std::vector<BYTE> bytes, size_t frameSize)
        : CSourceStream("frames", phr, filter, u"Out"), m_bytes(std::move(bytes)), m_frame(frameSize) {}

protected:
    // Offers a single type, whose DVINFO is built from the packs of the first frame. The byte
    // vector must therefore hold at least one whole frame before the pin is connected.
    HRESULT GetMediaType(CMediaType* mt) override {
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Interleaved);
        mt->SetSubtype(&MEDIASUBTYPE_dvsd);
        mt->SetFormatType(&FORMAT_DvInfo);
        mt->SetSampleSize(static_cast<ULONG>(m_frame));
        auto* info = reinterpret_cast<DVINFO*>(mt->AllocFormatBuffer(sizeof(DVINFO)));
        *info = dv::ToDvInfo(dv::ReadPacks(m_bytes.data(), m_frame));
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override {
        // Asks for two buffers of exactly one frame, with no regard to what the downstream pin
        // proposed.
        ALLOCATOR_PROPERTIES want{2, static_cast<LONG>(m_frame), 1, 0}, got{};
        return alloc->SetProperties(&want, &got);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        // m_next counts frames already sent. With 50 frames of 144,000 bytes, the call after the
        // last finds 50 * 144,000 equal to the size and ends the stream. The copy below takes a
        // full frame, so the bytes must be a whole multiple of the frame size.
        if (m_next * m_frame >= m_bytes.size())
            return S_FALSE;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        std::memcpy(p, m_bytes.data() + m_next * m_frame, m_frame);
        sample->SetActualDataLength(static_cast<LONG>(m_frame));
        ++m_next;
        return S_OK;
    }

private:
    std::vector<BYTE> m_bytes;
    size_t m_frame;
    size_t m_next = 0;
};

ComPtr<IBaseFilter> MakeFramesSource(std::vector<BYTE> bytes, size_t frameSize) {
    auto* source = new CSource("frames source", nullptr, GUID_NULL);
    HRESULT hr = S_OK;
    // The pin is not leaked: the CSourceStream constructor adds it to its CSource, which deletes
    // its pins when it is destroyed.
    new FramesStream(&hr, source, std::move(bytes), frameSize);
    return ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(source));
}

// A unit whose answers a test scripts: the response to each opcode.
class ScriptedUnit final : public kn::devices::DvUnit {
public:
    // Keyed by opcode and looked up at each transaction, so a test can change an answer after the
    // filter has been created.
    std::map<uint8_t, avc::Frame> answers;
    // A value other than zero makes each transaction return it at once, ahead of any scripted
    // answer and with the response untouched.
    int error = 0;
    std::string Name() const override { return "DVcam Capture"; }
    uint32_t VendorId() const override { return 0x080046; }
    std::string Path() const override { return "scripted"; }
    int Transaction(const std::vector<uint8_t>& command, std::vector<uint8_t>& response) override {
        if (error)
            return error;
        // The opcode is the third byte of an AV/C command, after the command type and the subunit.
        // A shorter command is looked up as opcode 0, and an opcode without a script is answered
        // with the single byte for "not implemented".
        auto it = answers.find(command.size() > 2 ? command[2] : 0);
        response = it != answers.end() ? it->second : avc::Frame{avc::kNotImplemented};
        return 0;
    }
    // Receiving and transmitting report success without moving any data, since this unit serves
    // the property tests alone.
    int StartReceive(std::function<void(const uint8_t*, size_t)>) override { return 0; }
    void StopReceive() override {}
    int Transmit(const uint8_t*, size_t) override { return 0; }
    void SetBusHandler(std::function<void(kn::devices::BusEvent)>) override {}
};

class DvCaptureTest : public ::testing::Test {
protected:
    // The environment belongs to the process, so the setting is put back to keep a test's deck
    // from being listed in later tests.
    void TearDown() override { setenv("KINOVIA_1394", "none", 1); }
    ComScope com;
};

} // namespace

TEST_F(DvCaptureTest, CapturesTheTapeByteForByteAndThroughTheDecoder) {
    kn::TestDriver driver;
    const std::string file = MakeDv("hundred.dv", 100, true);
    const std::vector<BYTE> tape = ReadAll(file);
    // A PAL DV frame takes 144,000 bytes, so 100 frames make 14,400,000.
    ASSERT_EQ(tape.size(), 100u * 144000u);

    // The deck of the setting is listed under the driver's name.
    ASSERT_TRUE(FindDvFilter("sim:" + file));
    for (bool decode : {false, true}) {
        // Each pass gets a new deck, so the second starts at the beginning of the tape and not
        // where the first one stopped.
        std::shared_ptr<kn::devices::DvFileDeck> deck;
        ComPtr<IBaseFilter> filter = DeckFilter(file, &deck);
        ASSERT_TRUE(filter);
        EXPECT_EQ(PinList(filter.Get()), (std::vector<std::string>{"DV A/V Out/out", "DV A/V In/in"}));
        auto props = filter.As<IKsPropertySet>(IID_IKsPropertySet);
        ASSERT_TRUE(props);
        EXPECT_NE(Word(props.Get(), DVPROP_PAL), 0u);

        ComPtr<IGraphBuilder> graph = NewGraph();
        ASSERT_EQ(graph->AddFilter(filter.Get(), u"DV"), S_OK);
        Collector* collector = nullptr;
        // Undecoded, the collector takes the interleaved stream straight from the filter. Decoded,
        // it takes whatever video type the decoder offers, and so the picture layout has to be
        // worked out below.
        ComPtr<IBaseFilter> sink =
            Collector::Make(decode ? MEDIATYPE_Video : MEDIATYPE_Interleaved, {}, &collector);
        ASSERT_EQ(graph->AddFilter(sink.Get(), u"Sink"), S_OK);
        if (decode) {
            ComPtr<IBaseFilter> splitter, decoder;
            ASSERT_EQ(CoCreateInstance(CLSID_DVSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       splitter.PutVoid()),
                      S_OK);
            ASSERT_EQ(CoCreateInstance(CLSID_DVVideoCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       decoder.PutVoid()),
                      S_OK);
            graph->AddFilter(splitter.Get(), u"Splitter");
            graph->AddFilter(decoder.Get(), u"Decoder");
            // The chain is linked pin by pin, which keeps the graph builder from choosing other
            // filters for the conversion.
            ASSERT_EQ(Link(graph.Get(), filter.Get(), 0, splitter.Get(), 0), S_OK);
            ASSERT_EQ(Link(graph.Get(), splitter.Get(), 0, decoder.Get(), 0), S_OK);
            ASSERT_EQ(Link(graph.Get(), decoder.Get(), 0, sink.Get(), 0), S_OK);
        } else {
            ASSERT_EQ(Link(graph.Get(), filter.Get(), 0, sink.Get(), 0), S_OK);
        }
        auto control = graph.As<IMediaControl>(IID_IMediaControl);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // The tape starts after the graph is running. The other way round, the first frames could
        // pass before anything captured them. At 40 ms each, 100 frames need 4,000 ms, which
        // leaves 100 ms over.
        ASSERT_EQ(SetProperty(props.Get(), DVPROP_PLAY), S_OK);
        driver.Advance(4100); // the 100 frames of the tape and its end
        ASSERT_EQ(control->Stop(), S_OK);

        if (!decode) {
            std::vector<BYTE> got = collector->AllBytes();
            ASSERT_EQ(got.size(), tape.size());
            EXPECT_TRUE(got == tape);
            continue;
        }
        CMediaType mt = collector->Type();
        ASSERT_TRUE(IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo));
        // Points into the format block of mt, so the local copy of the type has to outlive it.
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
        // A negative biHeight marks a top-down picture, hence the absolute value.
        const int w = vih->bmiHeader.biWidth, h = std::abs(vih->bmiHeader.biHeight);
        std::vector<Received> samples = collector->Samples();
        ASSERT_EQ(samples.size(), 100u);
        for (size_t i = 0; i < samples.size(); ++i) {
            // The luma plane of the decoder's planar pictures, or a packed picture.
            kn::devices::VideoFormat f{kn::devices::VideoSubtype::YUY2, w, h, 1, 25};
            if (vih->bmiHeader.biBitCount == 24)
                f.subtype = kn::devices::VideoSubtype::RGB24;
            else if (vih->bmiHeader.biBitCount == 32)
                f.subtype = kn::devices::VideoSubtype::RGB32;
            const std::vector<BYTE>& d = samples[i].data;
            // A 12-bit planar picture begins with its full luma plane of w * h bytes, so the
            // number can be read there with a stride of w. The size check keeps a short sample off
            // this path. Other depths are read as packed pictures in format f.
            const int64_t number = vih->bmiHeader.biBitCount == 12 && d.size() >= static_cast<size_t>(w) * h
                                       ? kn::devices::ReadPatternNumber(d.data(), w, w, h)
                                       : kn::devices::ReadPatternNumber(f, d.data(), d.size());
            // The test tape carries a number in each picture. Matching it to the sample's index
            // shows that no frame was lost, repeated or put out of order.
            EXPECT_EQ(number, static_cast<int64_t>(i));
        }
    }
}

TEST_F(DvCaptureTest, PropertiesDriveTheTapeByState) {
    kn::TestDriver driver;
    const std::string file = MakeDv("ten.dv", 10, true);
    // One row is a run of properties that brings the deck to a state, the property under test, and
    // the transport state expected after it. The operand is byte 0 of that state and the opcode
    // byte 1.
    struct Case {
        const char* name;
        std::vector<DWORD> before; // properties set first
        DWORD property;
        HRESULT result;
        BYTE operand, opcode; // property 7 after it
    };
    // The same property acts by state: forward from stop gives opcode 0xC4, a wind, while forward
    // after play and pause leaves 0x7D, 0xC3, the same state as the pause itself.
    const Case cases[] = {
        {"play from stop", {}, DVPROP_PLAY, S_OK, 0x75, 0xC3},
        {"pause while playing", {DVPROP_PLAY}, DVPROP_PAUSE, S_OK, 0x7D, 0xC3},
        {"stop while playing", {DVPROP_PLAY}, DVPROP_STOP, S_OK, 0x60, 0xC4},
        {"forward from stop winds", {}, DVPROP_FORWARD, S_OK, 0x75, 0xC4},
        {"back from stop rewinds", {}, DVPROP_BACK, S_OK, 0x65, 0xC4},
        {"forward while paused steps", {DVPROP_PLAY, DVPROP_PAUSE}, DVPROP_FORWARD, S_OK, 0x7D, 0xC3},
        {"record from stop", {}, DVPROP_RECORD, S_OK, 0x75, 0xC2},
        {"record pause", {}, DVPROP_RECORD_PAUSE, S_OK, 0x7D, 0xC2},
    };
    for (const Case& c : cases) {
        // A new deck for each row keeps the transport state of one from leaking into the next.
        ComPtr<IBaseFilter> filter = DeckFilter(file);
        ASSERT_TRUE(filter) << c.name;
        auto props = filter.As<IKsPropertySet>(IID_IKsPropertySet);
        for (DWORD p : c.before)
            ASSERT_EQ(SetProperty(props.Get(), p), S_OK) << c.name;
        EXPECT_EQ(SetProperty(props.Get(), c.property), c.result) << c.name;
        BYTE state[8];
        ASSERT_EQ(GetProperty(props.Get(), DVPROP_TRANSPORT_STATE, state), S_OK) << c.name;
        EXPECT_EQ(state[0], c.operand) << c.name;
        EXPECT_EQ(state[1], c.opcode) << c.name;
        // The remaining six bytes have to be written as zeros. GetProperty fills the buffer with
        // 0xEE beforehand, so bytes left unwritten would fail here.
        EXPECT_EQ(std::vector<BYTE>(state + 2, state + 8), std::vector<BYTE>(6, 0)) << c.name;
    }

    // A step while paused moves one frame; a protected tape refuses to record.
    std::shared_ptr<kn::devices::DvFileDeck> deck;
    ComPtr<IBaseFilter> filter = DeckFilter(file, &deck);
    auto props = filter.As<IKsPropertySet>(IID_IKsPropertySet);
    // Pausing from stop keeps the tape at frame 0, so the steps below count from there: two
    // forward and one back end at 0 + 1 + 1 - 1 = 1.
    ASSERT_EQ(SetProperty(props.Get(), DVPROP_PAUSE), S_OK);
    ASSERT_EQ(SetProperty(props.Get(), DVPROP_FORWARD), S_OK);
    ASSERT_EQ(SetProperty(props.Get(), DVPROP_FORWARD), S_OK);
    ASSERT_EQ(SetProperty(props.Get(), DVPROP_BACK), S_OK);
    EXPECT_EQ(deck->Position(), 1);
    BYTE code[8];
    ASSERT_EQ(GetProperty(props.Get(), DVPROP_TIME_CODE, code), S_OK);
    EXPECT_EQ(code[0], 0x01); // frame 1
    EXPECT_EQ(Word(props.Get(), DVPROP_MEDIUM), 0x30u);
    // Changes the medium under the live filter. The property must follow on the next read, and
    // recording must now be refused.
    deck->SetMedium(0x20);
    EXPECT_EQ(Word(props.Get(), DVPROP_MEDIUM), 0x20u);
    EXPECT_EQ(SetProperty(props.Get(), DVPROP_RECORD), E_FAIL);
    // The low 24 bits are the vendor number 0x080046, with 0x0C in the byte above.
    EXPECT_EQ(Word(props.Get(), DVPROP_VENDOR), 0x0C080046u);
    DWORD support = 0;
    EXPECT_EQ(props->QuerySupported(PROPSETID_DvTapeControl, DVPROP_TIME_CODE, &support), S_OK);
    // The time code can be read but not set, so the set flag must be absent.
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    EXPECT_TRUE(FAILED(props->QuerySupported(PROPSETID_DvTapeControl, 9, &support)));
    // Four bytes are too few for a property, although Word read this same one with eight just
    // above.
    BYTE small[4];
    EXPECT_EQ(props->Get(PROPSETID_DvTapeControl, DVPROP_VENDOR, nullptr, 0, small, sizeof small, nullptr),
              E_INVALIDARG);
}

TEST_F(DvCaptureTest, AnswersOfTheUnitAreCheckedBeforeTheyAreRead) {
    auto unit = std::make_shared<ScriptedUnit>();
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateDvCaptureFilter(unit, filter.Put()), S_OK);
    auto props = filter.As<IKsPropertySet>(IID_IKsPropertySet);
    // 23:59:59:24 comes as frames, seconds, minutes, hours.
    unit->answers[avc::kTimeCode] = {avc::kStable, avc::kTapeSubunit, avc::kTimeCode, 0x71, 0x24, 0x59, 0x59, 0x23};
    BYTE b[8];
    ASSERT_EQ(GetProperty(props.Get(), DVPROP_TIME_CODE, b), S_OK);
    // The answer starts with four bytes of header, namely response, subunit, opcode and operand.
    // The time follows in the order the property returns it, one decimal digit to each half byte,
    // so 0x24 is frame 24.
    EXPECT_EQ(std::vector<BYTE>(b, b + 4), (std::vector<BYTE>{0x24, 0x59, 0x59, 0x23}));
    // At this point the time code is the one opcode with a script, so the vendor value does not
    // rest on a scripted answer.
    EXPECT_EQ(Word(props.Get(), DVPROP_VENDOR), 0x0C080046u);

    struct Case {
        const char* name;
        uint8_t opcode;
        avc::Frame answer;
        DWORD property;
    };
    // Each answer is wrong in one way: cut short, empty, carrying another opcode where a transport
    // mode belongs, or refused. A filter that indexed the bytes without checking the length would
    // read past the short ones.
    const Case cases[] = {
        {"short time code", avc::kTimeCode, {avc::kStable, avc::kTapeSubunit, avc::kTimeCode, 0x71, 0x24}, DVPROP_TIME_CODE},
        {"state in no transport mode", avc::kTransportState, {avc::kStable, avc::kTapeSubunit, avc::kTimeCode, 0x7F}, DVPROP_TRANSPORT_STATE},
        {"short state", avc::kTransportState, {avc::kStable, avc::kTapeSubunit, avc::kPlay}, DVPROP_TRANSPORT_STATE},
        {"empty state", avc::kTransportState, {}, DVPROP_TRANSPORT_STATE},
        {"medium not implemented", avc::kMediumInfo, {avc::kNotImplemented, avc::kTapeSubunit, avc::kMediumInfo}, DVPROP_MEDIUM},
    };
    for (const Case& c : cases) {
        // The answer replaces the previous one for that opcode and stays in place, so the valid
        // time code from above is gone after the first row.
        unit->answers[c.opcode] = c.answer;
        EXPECT_TRUE(FAILED(GetProperty(props.Get(), c.property, b))) << c.name;
    }
    // From here the transaction itself fails, so both a read and a command have to report it,
    // whatever the scripts say.
    unit->error = ENODEV;
    EXPECT_TRUE(FAILED(GetProperty(props.Get(), DVPROP_TRANSPORT_STATE, b)));
    EXPECT_TRUE(FAILED(SetProperty(props.Get(), DVPROP_PLAY)));
}

TEST_F(DvCaptureTest, TransmittedFramesLandOnTheTapeAndDoneFollowsTheEnd) {
    kn::TestDriver driver;
    // The deck's tape is ten frames longer than what is sent, so the transfer ends before the tape
    // does.
    const std::string file = MakeDv("blank.dv", 60, true);
    const std::string other = MakeDv("fifty.dv", 50, true);
    std::vector<BYTE> frames = ReadAll(other);
    ASSERT_EQ(frames.size(), 50u * 144000u);
    std::shared_ptr<kn::devices::DvFileDeck> deck;
    ComPtr<IBaseFilter> filter = DeckFilter(file, &deck);
    auto props = filter.As<IKsPropertySet>(IID_IKsPropertySet);
    ComPtr<IGraphBuilder> graph = NewGraph();
    ComPtr<IBaseFilter> source = MakeFramesSource(frames, 144000);
    ASSERT_EQ(graph->AddFilter(source.Get(), u"Frames"), S_OK);
    ASSERT_EQ(graph->AddFilter(filter.Get(), u"DV"), S_OK);
    // Link counts outputs on its left side and inputs on its right. Index 0 here is therefore the
    // DV input, although the filter lists its output first.
    ASSERT_EQ(Link(graph.Get(), source.Get(), 0, filter.Get(), 0), S_OK);
    EXPECT_EQ(Word(props.Get(), DVPROP_TRANSMIT_DONE), 0u);
    // The deck is set to record before the graph runs, so that the first frame sent already lands
    // on the tape.
    ASSERT_EQ(SetProperty(props.Get(), DVPROP_RECORD), S_OK);
    // The graph gets no clock, so its run does not depend on the virtual time, which this test
    // does not advance.
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    LONG code = 0;
    ASSERT_EQ(events->WaitForCompletion(30000, &code), S_OK); // the end of the stream, when the last frame has left
    EXPECT_EQ(code, EC_COMPLETE);
    EXPECT_NE(Word(props.Get(), DVPROP_TRANSMIT_DONE), 0u);
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(deck->Position(), 50);
    // The recording is read from the tape path the deck reports in its options, not from the name
    // passed in.
    std::vector<BYTE> tape = ReadAll(deck->Options().tape);
    ASSERT_GE(tape.size(), frames.size());
    // The tape may be longer than the transfer, so it is cut to the 50 frames sent, 7,200,000
    // bytes, before the comparison.
    tape.resize(frames.size());
    EXPECT_TRUE(tape == frames);
}

TEST_F(DvCaptureTest, UnplugSignalsTheBusEvent) {
    std::shared_ptr<kn::devices::DvFileDeck> deck;
    ComPtr<IBaseFilter> filter = DeckFilter(MakeDv("two.dv", 2, true), &deck);
    auto props = filter.As<IKsPropertySet>(IID_IKsPropertySet);
    // A manual-reset event stays signalled after a wait. That is why it has to be reset by hand
    // below, before the plug can be told from the unplug.
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(SetProperty(props.Get(), DVPROP_BUS_EVENT, &event), S_OK);
    // Handing over the event must not signal it by itself, or the wait after the unplug would
    // prove nothing.
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    deck->Unplug();
    EXPECT_EQ(WaitForSingleObject(event, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    BYTE b[8];
    // With the unit gone a read has to fail. After the plug below, the same filter must answer
    // again without being made anew.
    EXPECT_TRUE(FAILED(GetProperty(props.Get(), DVPROP_TRANSPORT_STATE, b)));
    ResetEvent(event);
    deck->Plug();
    EXPECT_EQ(WaitForSingleObject(event, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(GetProperty(props.Get(), DVPROP_TRANSPORT_STATE, b), S_OK);
    filter.Reset();
    CloseHandle(event);
}

TEST_F(DvCaptureTest, TransportKindHasVideoThenInterleavedOutputs) {
    kn::TestDriver driver;
    const std::string file = MakeDv("twenty.dv", 20, true);
    const std::vector<BYTE> tape = ReadAll(file);
    ComPtr<IBaseFilter> plain = DeckFilter(file);
    // Without the transport option the filter must not offer the external device interfaces, so a
    // program can tell the two kinds apart by asking for them.
    EXPECT_FALSE(plain.As<IAMExtDevice>(IID_IAMExtDevice));
    EXPECT_FALSE(plain.As<IAMExtTransport>(IID_IAMExtTransport));

    kn::devices::DvDeckOptions o;
    o.transport = true;
    ComPtr<IBaseFilter> filter = DeckFilter(file, nullptr, o);
    ASSERT_TRUE(filter);
    // The additional video output comes first, which moves the interleaved one to output 1. The
    // links below rely on this order.
    EXPECT_EQ(PinList(filter.Get()),
              (std::vector<std::string>{"DV Vid Out/out", "DV A/V Out/out", "DV A/V In/in"}));
    auto device = filter.As<IAMExtDevice>(IID_IAMExtDevice);
    ASSERT_TRUE(device);
    EXPECT_TRUE(filter.As<IAMExtTransport>(IID_IAMExtTransport));
    LPOLESTR id = nullptr;
    ASSERT_EQ(device->get_ExternalDeviceID(&id), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(id)), u"DVcam Capture");
    // The string was allocated by the callee from the COM task allocator, so the caller frees it
    // with the matching call.
    CoTaskMemFree(id);

    // Both outputs carry the tape's frames while it plays.
    ComPtr<IGraphBuilder> graph = NewGraph();
    Collector *video = nullptr, *interleaved = nullptr;
    // The two collectors differ in major type: this one accepts DV as plain video, the other the
    // interleaved form.
    ComPtr<IBaseFilter> a = Collector::Make(MEDIATYPE_Video, {MEDIASUBTYPE_dvsd}, &video);
    ComPtr<IBaseFilter> b = Collector::Make(MEDIATYPE_Interleaved, {}, &interleaved);
    ASSERT_EQ(graph->AddFilter(filter.Get(), u"DV"), S_OK);
    ASSERT_EQ(graph->AddFilter(a.Get(), u"Video"), S_OK);
    ASSERT_EQ(graph->AddFilter(b.Get(), u"AV"), S_OK);
    ASSERT_EQ(Link(graph.Get(), filter.Get(), 0, a.Get(), 0), S_OK);
    ASSERT_EQ(Link(graph.Get(), filter.Get(), 1, b.Get(), 0), S_OK);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_EQ(SetProperty(filter.As<IKsPropertySet>(IID_IKsPropertySet).Get(), DVPROP_PLAY), S_OK);
    // 20 frames of 40 ms take 800 ms, and the rest lets the tape reach its end.
    driver.Advance(900);
    ASSERT_EQ(control->Stop(), S_OK);
    // Each output has to deliver the full tape by itself; frames shared out between the two would
    // leave both comparisons short.
    EXPECT_TRUE(video->AllBytes() == tape);
    EXPECT_TRUE(interleaved->AllBytes() == tape);
}
