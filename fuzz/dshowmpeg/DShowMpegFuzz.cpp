// The file splitters (MPEG-1, AVI and DV, and for some inputs the
// decoders behind them) over an in-memory IAsyncReader: the graph must end
// with the end of its streams or an error, and stop.
//
// The first byte chooses the stream type (MPEG-1 system, video or audio,
// AVI or raw DV) and whether the decoders run and the graph seeks; the
// rest is the stream.

#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/directshow/DShow.h"
#include "platform/directshow/core/ComPtr.h"

using kn::dshow::ComPtr;

namespace {

class MemoryFilter;

// The source's only pin. The splitter pulls from it through Length and SyncRead; the calls that
// work with media samples answer E_NOTIMPL, so no allocator is ever agreed on.
class MemoryPin final : public CBasePin, public IAsyncReader {
public:
    // The bytes are copied, so the pin does not depend on how long the fuzzer's buffer lives.
    MemoryPin(CBaseFilter* filter, CCritSec* lock, const GUID& subtype, const uint8_t* data, size_t size)
        : CBasePin("Memory pin", filter, lock, nullptr, u"Output", PINDIR_OUTPUT), m_data(data, data + size) {
        m_type.SetType(&MEDIATYPE_Stream);
        m_type.SetSubtype(&subtype);
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // The base class does not know IAsyncReader, and without this answer a splitter's input
        // pin could not get at the data.
        if (IsEqualIID(riid, IID_IAsyncReader))
            return GetInterface(static_cast<IAsyncReader*>(this), ppv);
        return CBasePin::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == m_type ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int i, CMediaType* mt) override {
        if (i != 0)
            return i < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
        *mt = m_type;
        return S_OK;
    }
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }

    STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator** out) override {
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
    STDMETHODIMP WaitForNext(DWORD, IMediaSample** s, DWORD_PTR* u) override {
        *s = nullptr;
        *u = 0;
        return E_NOTIMPL;
    }
    STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
    // Reads past the end are cut short, not refused. In a 10-byte stream, 4 bytes from position 8
    // copy 2 and return S_FALSE, and position 10 copies none. The rest of the buffer is left as it
    // was, so the caller has to heed S_FALSE.
    STDMETHODIMP SyncRead(LONGLONG pos, LONG length, BYTE* buffer) override {
        if (pos < 0 || length < 0)
            return E_INVALIDARG;
        LONGLONG size = static_cast<LONGLONG>(m_data.size());
        LONGLONG n = pos >= size ? 0 : std::min<LONGLONG>(length, size - pos);
        if (n > 0)
            std::memcpy(buffer, m_data.data() + pos, static_cast<size_t>(n));
        return n == length ? S_OK : S_FALSE;
    }
    // Both values are the full size, as nothing is still arriving.
    STDMETHODIMP Length(LONGLONG* total, LONGLONG* available) override {
        *total = *available = static_cast<LONGLONG>(m_data.size());
        return S_OK;
    }

private:
    CMediaType m_type;
    std::vector<uint8_t> m_data;
};

class MemoryFilter final : public CBaseFilter {
public:
    MemoryFilter(const GUID& subtype, const uint8_t* data, size_t size)
        : CBaseFilter("Memory source", nullptr, &m_lock, GUID_NULL), m_pin(this, &m_lock, subtype, data, size) {}
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

private:
    // Declared before the pin, which keeps its address, so that the lock is built first and
    // destroyed last.
    CCritSec m_lock;
    MemoryPin m_pin;
};

// Finds the pin of the wanted direction after passing over `skip` others. Pins of the other
// direction do not count, since `skip` is lowered only on a match: with one input and two outputs,
// skip 1 gives the second output. An empty pointer means there are no more.
ComPtr<IPin> Pin(IBaseFilter* f, PIN_DIRECTION want, int skip = 0) {
    ComPtr<IEnumPins> pins;
    f->EnumPins(pins.Put());
    for (ComPtr<IPin> pin; pins->Next(1, pin.Put(), nullptr) == S_OK;) {
        PIN_DIRECTION dir;
        pin->QueryDirection(&dir);
        if (dir == want && skip-- == 0)
            return pin;
    }
    return {};
}

// Gives an empty pointer when the class cannot be created.
ComPtr<IBaseFilter> Add(IGraphBuilder* graph, REFCLSID clsid) {
    ComPtr<IBaseFilter> f;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, f.PutVoid());
    if (f)
        graph->AddFilter(f.Get(), nullptr);
    return f;
}

} // namespace

// Builds source, splitter, optional decoders and null renderers by hand, then runs and stops the
// graph. Connecting pins directly keeps the graph from choosing filters of its own, so the first
// byte and the stream alone decide what is exercised.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static bool started = (CoInitialize(nullptr), true);
    (void)started;
    const uint8_t choice = data[0];
    struct Kind {
        GUID subtype;
        const CLSID* splitter;
    };
    const Kind kinds[] = {{MEDIASUBTYPE_MPEG1System, &CLSID_MPEG1Splitter},
                          {MEDIASUBTYPE_MPEG1Video, &CLSID_MPEG1Splitter},
                          {MEDIASUBTYPE_MPEG1Audio, &CLSID_MPEG1Splitter},
                          {MEDIASUBTYPE_Avi, &CLSID_AviSplitter},
                          {MEDIASUBTYPE_dvsd, &CLSID_DVSplitter}};
    // The low three bits wrap round the five kinds, so 5, 6 and 7 choose the MPEG-1 kinds again. A
    // first byte of 27 (16 + 8 + 3) means AVI with decoding and seeking.
    const Kind& kind = kinds[(choice & 7) % 5];
    const bool decode = choice & 8;
    const bool seek = choice & 16;

    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid());
    CHECK(graph);
    auto* memory = new MemoryFilter(kind.subtype, data + 1, size - 1);
    // A new filter starts with a count of zero. This reference keeps it alive through the query;
    // after the release below, `source` holds the only one until the graph adds its own.
    memory->NonDelegatingAddRef();
    ComPtr<IBaseFilter> source;
    memory->NonDelegatingQueryInterface(IID_IBaseFilter, source.PutVoid());
    memory->NonDelegatingRelease();
    graph->AddFilter(source.Get(), u"memory");
    ComPtr<IBaseFilter> splitter = Add(graph.Get(), *kind.splitter);
    if (FAILED(graph->ConnectDirect(Pin(source.Get(), PINDIR_OUTPUT).Get(), Pin(splitter.Get(), PINDIR_INPUT).Get(),
                                    nullptr)))
        return 0; // not a stream the splitter reads
    // Every output gets its own branch; the loop ends when Pin finds no i-th output.
    for (int i = 0;; ++i) {
        ComPtr<IPin> out = Pin(splitter.Get(), PINDIR_OUTPUT, i);
        if (!out)
            break;
        ComPtr<IPin> next = out;
        if (decode) {
            ComPtr<IEnumMediaTypes> types;
            out->EnumMediaTypes(types.Put());
            AM_MEDIA_TYPE* type = nullptr;
            const CLSID* decoderClass = nullptr;
            // Only the first type the pin offers decides the decoder.
            if (types && types->Next(1, &type, nullptr) == S_OK) {
                bool video = IsEqualGUID(type->majortype, MEDIATYPE_Video);
                // The order matters: the named subtypes come first, because AVIDec takes whatever
                // other video is left. PCM sound and unknown types get no decoder.
                if (IsEqualGUID(type->subtype, MEDIASUBTYPE_MPEG1Payload))
                    decoderClass = &CLSID_CMpegVideoCodec;
                else if (IsEqualGUID(type->subtype, MEDIASUBTYPE_MPEG1AudioPayload))
                    decoderClass = &CLSID_CMpegAudioCodec;
                else if (IsEqualGUID(type->subtype, MEDIASUBTYPE_dvsd) && video)
                    decoderClass = &CLSID_DVVideoCodec;
                else if (video)
                    decoderClass = &CLSID_AVIDec;
                else if (IsEqualGUID(type->majortype, MEDIATYPE_Audio) && !IsEqualGUID(type->subtype, MEDIASUBTYPE_PCM))
                    decoderClass = &CLSID_ACMWrapper;
                // The type is freed here, but `decoderClass` points to a constant CLSID and stays
                // valid.
                DeleteMediaType(type);
            }
            ComPtr<IBaseFilter> decoder = decoderClass ? Add(graph.Get(), *decoderClass) : ComPtr<IBaseFilter>();
            // When the decoder refuses the stream, `next` is still the splitter's own pin, and the
            // undecoded data goes to the renderer.
            if (decoder && SUCCEEDED(graph->ConnectDirect(out.Get(), Pin(decoder.Get(), PINDIR_INPUT).Get(), nullptr)))
                next = Pin(decoder.Get(), PINDIR_OUTPUT);
        }
        ComPtr<IBaseFilter> sink = Add(graph.Get(), CLSID_NullRenderer);
        // The result is not checked, so a branch that does not connect is simply left out of the
        // run.
        graph->ConnectDirect(next.Get(), Pin(sink.Get(), PINDIR_INPUT).Get(), nullptr);
    }
    // Without a clock the renderers do not wait for sample times, and a stream with huge time
    // stamps runs as fast as it can be read.
    graph.As<IMediaFilter>(IID_IMediaFilter)->SetSyncSource(nullptr);
    auto control = graph.As<IMediaControl>(IID_IMediaControl);
    auto events = graph.As<IMediaEvent>(IID_IMediaEvent);
    // Seeking comes before Run, so that streaming starts at the middle: a duration of 10,000,000
    // units starts at 5,000,000. Streams that report no duration play from the start.
    if (seek) {
        auto seeking = graph.As<IMediaSeeking>(IID_IMediaSeeking);
        LONGLONG duration = 0;
        if (SUCCEEDED(seeking->GetDuration(&duration)) && duration > 0) {
            LONGLONG half = duration / 2;
            seeking->SetPositions(&half, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        }
    }
    if (SUCCEEDED(control->Run())) {
        LONG code = 0;
        // The code is looked at only when the wait reports completion. An abort is as acceptable
        // as a normal end, since the stream may be damaged anywhere.
        if (events->WaitForCompletion(10000, &code) == S_OK)
            CHECK(code == EC_COMPLETE || code == EC_ERRORABORT);
    }
    // Checked even when Run failed: the graph must reach the stopped state from wherever it got
    // to.
    CHECK(control->Stop() == S_OK);
    // -1 is no filter state, so the check below fails unless GetState fills it in.
    OAFilterState state = -1;
    CHECK(control->GetState(1000, &state) == S_OK && state == State_Stopped);
    return 0;
}
