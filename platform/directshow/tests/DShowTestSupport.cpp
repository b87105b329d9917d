/*
 * Builds filter graphs for the tests, runs them and records what reaches their end. A test gets a
 * media file from ffmpeg, adds a file source and Collector sinks to a new graph, connects pins by
 * direction and index, then runs the graph until it completes. Collector copies each sample on the
 * streaming thread into a list under a mutex, and the test reads that list through copies. Media
 * files and reference decodes are cached in function-local statics, so repeated requests don't
 * start ffmpeg again.
 */
#include "platform/directshow/tests/DShowTestSupport.h"

#include <filesystem>
#include <map>

#include "platform/mm/tests/MmTestSupport.h"

namespace dstest {

// Widens byte by byte without decoding UTF-8, so only ASCII text comes through intact.
std::u16string W(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

bool HaveFfmpeg() {
    return mmtest::HaveTool("ffmpeg");
}

std::string MakeMedia(const std::string& name, const std::vector<std::string>& arguments) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    // Held while ffmpeg runs too, so two threads asking for the same name can't both write the
    // file.
    std::lock_guard<std::mutex> g(lock);
    // The name alone is the key: a second call with the same name but other arguments gets the
    // first file.
    auto it = made.find(name);
    if (it != made.end())
        return it->second;
    std::string path;
    if (HaveFfmpeg()) {
        std::string out = mmtest::FixtureFolder() + "/" + name;
        std::vector<std::string> command{"ffmpeg", "-v", "error", "-y"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        command.push_back(out);
        // Needs both a zero exit code and a file on disk. Otherwise path stays empty, and that
        // failure is cached as well, so it isn't retried.
        if (mmtest::RunTool(command) == 0 && std::filesystem::exists(out))
            path = out;
    }
    made[name] = path;
    return path;
}

std::vector<BYTE> FfmpegDecode(const std::string& path, const std::vector<std::string>& output) {
    std::vector<std::string> command{"ffmpeg", "-v", "error", "-threads", "1", "-i", path};
    command.insert(command.end(), output.begin(), output.end());
    // The dash sends the output to standard output, where RunTool collects it.
    command.push_back("-");
    // Each decode is made once per test program.
    static std::mutex lock;
    // Keyed by the whole command line, so the same file decoded with other output options gets its
    // own entry. A failed decode is stored as an empty vector.
    static std::map<std::vector<std::string>, std::vector<BYTE>> decoded;
    std::lock_guard<std::mutex> g(lock);
    auto it = decoded.find(command);
    if (it != decoded.end())
        return it->second;
    std::string text;
    std::vector<BYTE> bytes;
    if (mmtest::RunTool(command, &text) == 0)
        bytes.assign(text.begin(), text.end());
    decoded[command] = bytes;
    return bytes;
}

ComPtr<IGraphBuilder> NewGraph() {
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.PutVoid());
    return graph;
}

std::vector<CLSID> FilterClasses(IGraphBuilder* graph) {
    std::vector<CLSID> out;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Put())))
        return out;
    for (;;) {
        ComPtr<IBaseFilter> f;
        ULONG got = 0;
        if (filters->Next(1, f.Put(), &got) != S_OK)
            break;
        // Preset so that a filter whose GetClassID fails is listed as GUID_NULL and not as
        // garbage.
        CLSID clsid = GUID_NULL;
        f->GetClassID(&clsid);
        out.push_back(clsid);
    }
    return out;
}

bool HasFilter(IGraphBuilder* graph, REFCLSID clsid) {
    for (const CLSID& c : FilterClasses(graph))
        if (IsEqualCLSID(c, clsid))
            return true;
    return false;
}

bool ClockIsFilterOf(IGraphBuilder* graph, REFCLSID clsid) {
    ComPtr<IReferenceClock> clock;
    ComPtr<IMediaFilter> media;
    if (FAILED(graph->QueryInterface(IID_IMediaFilter, media.PutVoid())) || FAILED(media->GetSyncSource(clock.Put())) ||
        !clock)
        return false;
    // COM guarantees one IUnknown pointer per object, whereas other interface pointers of the same
    // object may differ. Both sides are therefore asked for IUnknown before comparing.
    ComPtr<IUnknown> clockObject = clock.As<IUnknown>(IID_IUnknown);
    ComPtr<IEnumFilters> filters;
    graph->EnumFilters(filters.Put());
    for (ComPtr<IBaseFilter> f; filters->Next(1, f.Put(), nullptr) == S_OK;) {
        CLSID id;
        f->GetClassID(&id);
        if (IsEqualCLSID(id, clsid) && f.As<IUnknown>(IID_IUnknown).Get() == clockObject.Get())
            return true;
    }
    return false;
}

ComPtr<IBaseFilter> AddFileSource(IGraphBuilder* graph, const std::string& path) {
    ComPtr<IBaseFilter> source;
    CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.PutVoid());
    auto load = source.As<IFileSourceFilter>(IID_IFileSourceFilter);
    // The conditions run left to right, so a file that fails to load never enters the graph. The
    // temporary string from W lives until the whole condition is evaluated, long enough for Load.
    if (!load || FAILED(load->Load(reinterpret_cast<LPCOLESTR>(W(path).c_str()), nullptr)) ||
        FAILED(graph->AddFilter(source.Get(), u"Source")))
        return ComPtr<IBaseFilter>();
    return source;
}

std::vector<std::string> PinList(IBaseFilter* filter) {
    std::vector<std::string> out;
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.Put());
    for (ComPtr<IPin> pin; pins && pins->Next(1, pin.Put(), nullptr) == S_OK;) {
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo hands out a counted reference to the owning filter. Without this release
        // each listing would keep the filter alive for good.
        if (info.pFilter)
            info.pFilter->Release();
        std::u16string name(reinterpret_cast<const char16_t*>(info.achName));
        out.push_back(std::string(name.begin(), name.end()) + (info.dir == PINDIR_INPUT ? "/in" : "/out"));
    }
    return out;
}

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir, int n) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.Put());
    for (ComPtr<IPin> pin; pins && pins->Next(1, pin.Put(), nullptr) == S_OK;) {
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        // The counter drops only on pins of the wanted direction. With pins out, out, in, asking
        // for input 0 returns the third pin; asking for output 1 passes the first (1 to 0) and
        // returns the second. An index past the end gives an empty pointer.
        if (d == dir && n-- == 0)
            return pin;
    }
    return ComPtr<IPin>();
}

HRESULT Link(IGraphBuilder* graph, IBaseFilter* from, int n, IBaseFilter* to, int m, bool direct) {
    ComPtr<IPin> out = PinOf(from, PINDIR_OUTPUT, n), in = PinOf(to, PINDIR_INPUT, m);
    if (!out || !in)
        return VFW_E_NOT_FOUND;
    // The null media type leaves the choice of format to the two pins. Connect may insert further
    // filters, while ConnectDirect never does.
    return direct ? graph->ConnectDirect(out.Get(), in.Get(), nullptr) : graph->Connect(out.Get(), in.Get());
}

// Also returns 0 when an interface is missing or Run fails, so 0 means no completion event,
// whatever the cause.
LONG RunToEnd(IGraphBuilder* graph, DWORD timeoutMs) {
    ComPtr<IMediaFilter> filter = ComPtr<IGraphBuilder>(graph).As<IMediaFilter>(IID_IMediaFilter);
    ComPtr<IMediaControl> control = ComPtr<IGraphBuilder>(graph).As<IMediaControl>(IID_IMediaControl);
    ComPtr<IMediaEvent> events = ComPtr<IGraphBuilder>(graph).As<IMediaEvent>(IID_IMediaEvent);
    if (!filter || !control || !events)
        return 0;
    // Must come before Run. With no clock the renderers don't wait for presentation times, and a
    // file plays as fast as it decodes.
    filter->SetSyncSource(nullptr);
    if (FAILED(control->Run()))
        return 0;
    LONG code = 0;
    // A time-out comes back as a failure code. The graph is still stopped below before 0 is
    // returned.
    if (FAILED(events->WaitForCompletion(static_cast<LONG>(timeoutMs), &code)))
        code = 0;
    control->Stop();
    return code;
}

Collector::Collector(const GUID& major, std::vector<GUID> subtypes, HRESULT* phr)
    : CBaseRenderer(GUID_NULL, "Collector", nullptr, phr), m_major(major), m_subtypes(std::move(subtypes)) {}

ComPtr<IBaseFilter> Collector::Make(const GUID& major, std::vector<GUID> subtypes, Collector** self) {
    HRESULT hr = S_OK;
    auto* c = new Collector(major, std::move(subtypes), &hr);
    // A new object starts with a count of zero. This temporary reference keeps the query and
    // release below from destroying it, and at the end the returned pointer holds the sole
    // reference.
    c->NonDelegatingAddRef();
    ComPtr<IBaseFilter> filter;
    c->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid());
    c->NonDelegatingRelease();
    if (self)
        *self = c;
    return filter;
}

// Decides which formats upstream pins may connect with. An empty subtype list accepts every
// subtype of the major type, and the format block isn't looked at.
HRESULT Collector::CheckMediaType(const CMediaType* mt) {
    if (!IsEqualGUID(mt->majortype, m_major))
        return E_INVALIDARG;
    if (m_subtypes.empty())
        return S_OK;
    for (const GUID& s : m_subtypes)
        if (IsEqualGUID(mt->subtype, s))
            return S_OK;
    return E_INVALIDARG;
}

// Called on the streaming thread. The bytes are copied because the buffer goes back to its
// allocator for reuse, and the actual length is used since a buffer may be larger than its
// contents.
HRESULT Collector::DoRenderSample(IMediaSample* sample) {
    Received r;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    r.data.assign(data, data + sample->GetActualDataLength());
    r.timed = SUCCEEDED(sample->GetTime(&r.start, &r.stop));
    r.preroll = sample->IsPreroll() == S_OK;
    CRefTime now;
    // Fails when the graph has no clock, as under RunToEnd, and streamTime then stays 0.
    if (SUCCEEDED(StreamTime(now)))
        r.streamTime = now;
    std::lock_guard<std::mutex> g(m_samplesLock);
    m_samples.push_back(std::move(r));
    return S_OK;
}

// Returns a copy, so the caller can go through it while more samples arrive.
std::vector<Received> Collector::Samples() {
    std::lock_guard<std::mutex> g(m_samplesLock);
    return m_samples;
}

// Joins the samples in order of arrival, without marking where one ends.
std::vector<BYTE> Collector::AllBytes() {
    std::lock_guard<std::mutex> g(m_samplesLock);
    std::vector<BYTE> all;
    for (const Received& r : m_samples)
        all.insert(all.end(), r.data.begin(), r.data.end());
    return all;
}

size_t Collector::Count() {
    std::lock_guard<std::mutex> g(m_samplesLock);
    return m_samples.size();
}

CMediaType Collector::Type() {
    // Keeps the connection from changing while the type is copied. The base class creates the
    // input pin on demand, so it may still be null, which yields an empty type.
    CAutoLock lock(InterfaceLock());
    return m_pInputPin ? m_pInputPin->CurrentMediaType() : CMediaType();
}

} // namespace dstest
