/*
 * Builds and edits a DirectShow filter graph: it holds member filters under unique names and
 * connects their pins, directly or by searching for further filters. GraphBuilder methods that
 * touch the graph take its lock, then use FilterGraph methods that expect it held. The search
 * recurses: RenderPin and ConnectVia try member filters first, then registered ones, and record
 * added filters and links in an Attempt. A failed branch is rolled back by Undo to the counts
 * noted before it, and the outermost call finishes with Keep or a full Undo.
 */
#include "platform/directshow/graph/FilterGraph.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "platform/com/ClassRegistry.h"
#include "platform/com/Enumerator.h"
#include "platform/directshow/core/MediaType.h"
#include "platform/directshow/graph/FilterMapper.h"
#include "platform/directshow/graph/GraphHelpers.h"

namespace kn::dshow {

namespace {

// How far intelligent connection looks: filters in a row, and attempts in
// one call (a graph of filters that take what they give would otherwise
// grow without end).
constexpr int kMaxDepth = 10;
// The count covers the whole call and is not lowered by Undo, so failed branches use it up too.
constexpr int kMaxSteps = 500;

// Every filter handed out carries its own reference, which Clear gives back.
struct FilterCopier {
    static HRESULT Copy(IBaseFilter*& out, IBaseFilter* const& in) {
        out = in;
        in->AddRef();
        return S_OK;
    }
    static void Clear(IBaseFilter*& out) {
        out->Release();
        out = nullptr;
    }
};

// The references of an enumerator's filters, released with its last clone.
struct FilterList {
    std::vector<IBaseFilter*> items;
    ~FilterList() {
        for (IBaseFilter* f : items)
            f->Release();
    }
};

// Pads to four digits: "Video" and 1 give "Video 0001", an empty base gives "0001". Callers keep n
// within 1 to 9999, as just four digits are copied.
std::u16string Numbered(const std::u16string& base, int n) {
    char digits[8];
    std::snprintf(digits, sizeof(digits), "%04d", n);
    std::u16string number(digits, digits + 4);
    return base.empty() ? number : base + u" " + number;
}

} // namespace

FilterGraph::FilterGraph(LPUNKNOWN pUnk) : CUnknown("Filter graph", pUnk), m_timeFormat(TIME_FORMAT_MEDIA_TIME) {
    // Both events are manual-reset and start unsignalled, so once set they stay set until reset
    // explicitly.
    m_eventHandle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_completionHandle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

FilterGraph::~FilterGraph() {
    {
        CAutoLock lock(&m_lock);
        // Streaming ends before any filter is taken out. The inner scope frees the lock before the
        // lock itself is destroyed, and the event handles are closed only after the filters have
        // left, since a filter may still report events while it stops.
        StopLocked();
        // Filters leave the graph (and forget its event sink) before it goes.
        while (!m_filters.empty())
            RemoveFilterLocked(m_filters.back().filter);
        if (m_clock)
            m_clock->Release();
        m_clock = nullptr;
    }
    CloseHandle(m_eventHandle);
    CloseHandle(m_completionHandle);
}

CUnknown* FilterGraph::CreateInstance(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) FilterGraph(pUnk);
}

// Each interface is served by a member object, and a base interface by the part that implements
// the derived one: IFilterGraph comes from the IGraphBuilder part. IDispatch is a base of several
// of these interfaces, so one has to be chosen, and it is IMediaControl.
HRESULT FilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IFilterGraph) || IsEqualIID(riid, IID_IGraphBuilder))
        return GetInterface(static_cast<IGraphBuilder*>(&m_builder), ppv);
    if (IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist))
        return GetInterface(static_cast<IMediaFilter*>(&m_mediaFilter), ppv);
    if (IsEqualIID(riid, IID_IMediaControl) || IsEqualIID(riid, IID_IDispatch))
        return GetInterface(static_cast<IMediaControl*>(&m_control), ppv);
    if (IsEqualIID(riid, IID_IMediaEvent) || IsEqualIID(riid, IID_IMediaEventEx))
        return GetInterface(static_cast<IMediaEventEx*>(&m_eventsPart), ppv);
    if (IsEqualIID(riid, IID_IMediaEventSink))
        return GetInterface(static_cast<IMediaEventSink*>(&m_sink), ppv);
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(&m_seeking), ppv);
    if (IsEqualIID(riid, IID_IMediaPosition))
        return GetInterface(static_cast<IMediaPosition*>(&m_position), ppv);
    if (IsEqualIID(riid, IID_IVideoWindow))
        return GetInterface(static_cast<IVideoWindow*>(&m_videoWindow), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// ---- membership -------------------------------------------------------------

bool FilterGraph::Contains(IBaseFilter* filter) {
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Member& m) { return m.filter == filter; });
}

// Adds the filter under a name no other member has. With "Video" taken, the next one becomes
// "Video 0001" and the result is VFW_S_DUPLICATE_NAME, a success code. A filter added without a
// name gets "0001" or the next free number and plain S_OK, as no wish was overridden.
HRESULT FilterGraph::AddFilterLocked(IBaseFilter* filter, LPCWSTR name) {
    if (!filter)
        return E_POINTER;
    if (Contains(filter))
        return E_INVALIDARG;
    std::u16string base = name ? std::u16string(name) : std::u16string();
    std::u16string chosen = base;
    auto taken = [&](const std::u16string& n) {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Member& m) { return m.name == n; });
    };
    bool renamed = false;
    if (chosen.empty() || taken(chosen)) {
        for (int n = 1;; ++n) {
            if (n > 9999)
                return VFW_E_DUPLICATE_NAME;
            chosen = Numbered(base, n);
            if (!taken(chosen))
                break;
        }
        renamed = !base.empty();
    }
    // The filter can refuse to join, so this comes before the list is changed; on failure there is
    // nothing to roll back. The graph pointer passed here is the same IFilterGraph that
    // QueryInterface returns.
    HRESULT hr = filter->JoinFilterGraph(static_cast<IFilterGraph*>(&m_builder), chosen.c_str());
    if (FAILED(hr))
        return hr;
    // A filter that arrives after the clock was chosen still gets it, so all members run on the
    // same clock.
    if (m_clock)
        filter->SetSyncSource(m_clock);
    // This reference belongs to the member list, and RemoveFilterLocked releases it.
    filter->AddRef();
    m_filters.push_back({filter, chosen});
    return renamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

// Takes a filter out in a fixed order: stop, disconnect, leave, release. The pointer may be dead
// after the return unless the caller holds a reference of its own.
HRESULT FilterGraph::RemoveFilterLocked(IBaseFilter* filter) {
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Member& m) { return m.filter == filter; });
    if (it == m_filters.end())
        return VFW_E_NOT_FOUND;
    // Pins commonly refuse to disconnect while their filter is active, so it is stopped first. The
    // zero timeout asks for the state without waiting for a transition to finish.
    FILTER_STATE state;
    if (SUCCEEDED(filter->GetState(0, &state)) && state != State_Stopped)
        filter->Stop();
    for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
        for (ComPtr<IPin>& pin : PinsOf(filter, dir, false)) {
            ComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(peer.Put())) && peer) {
                // A connection is held by both pins, so both ends must be told. The ComPtr keeps
                // the peer alive in between.
                peer->Disconnect();
                pin->Disconnect();
            }
        }
    }
    filter->JoinFilterGraph(nullptr, nullptr);
    m_filters.erase(it);
    // Last, because this may be the final reference and destroy the filter.
    filter->Release();
    return S_OK;
}

HRESULT GraphBuilder::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->AddFilterLocked(pFilter, pName);
}

HRESULT GraphBuilder::RemoveFilter(IBaseFilter* pFilter) {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->RemoveFilterLocked(pFilter);
}

HRESULT GraphBuilder::EnumFilters(IEnumFilters** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    // The enumerator works on a snapshot with its own references, so filters added or removed
    // later do not disturb it.
    auto list = std::make_shared<FilterList>();
    for (const auto& m : m_graph->m_filters) {
        m.filter->AddRef();
        list->items.push_back(m.filter);
    }
    // Points at the vector but shares ownership of the FilterList, so the references are released
    // when the last holder of this pointer goes.
    std::shared_ptr<const std::vector<IBaseFilter*>> view(list, &list->items);
    using Enum = ComEnumerator<IEnumFilters, IBaseFilter*, IBaseFilter*, FilterCopier>;
    *ppEnum = new (std::nothrow) Enum(IID_IEnumFilters, std::move(view));
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// Compares names exactly, case included. AddFilterLocked keeps names unique, so there is at most
// one match, and a filter that was renamed on adding is found only by its new name. The caller
// owns the returned reference.
HRESULT GraphBuilder::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
    if (!pName || !ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    CAutoLock lock(&m_graph->m_lock);
    for (const auto& m : m_graph->m_filters) {
        if (m.name == pName) {
            *ppFilter = m.filter;
            m.filter->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// ---- connection -------------------------------------------------------------

HRESULT FilterGraph::ConnectDirectLocked(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt, Attempt* attempt) {
    if (!out || !in)
        return E_POINTER;
    ComPtr<IBaseFilter> outFilter = FilterOf(out), inFilter = FilterOf(in);
    if (!outFilter || !inFilter || !Contains(outFilter.Get()) || !Contains(inFilter.Get()))
        return VFW_E_NOT_IN_GRAPH;
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    PIN_DIRECTION dOut, dIn;
    if (FAILED(out->QueryDirection(&dOut)) || FAILED(in->QueryDirection(&dIn)) || dOut != PINDIR_OUTPUT ||
        dIn != PINDIR_INPUT)
        return VFW_E_INVALID_DIRECTION;
    HRESULT hr = out->Connect(in, pmt);
    // The attempt keeps a reference to both pins, so that Undo can still disconnect them. Callers
    // with nothing to roll back pass null and no reference is taken.
    if (SUCCEEDED(hr) && attempt) {
        out->AddRef();
        in->AddRef();
        attempt->links.emplace_back(out, in);
    }
    return hr;
}

// Rolls the attempt back until it has the given numbers of filters and links, newest first. With 2
// filters and 3 links now, Undo(attempt, 1, 1) breaks the last two links and removes the last
// filter. Links go first, so the pin references are released before the filters that own the pins
// leave.
void FilterGraph::Undo(Attempt& attempt, size_t filters, size_t links) {
    while (attempt.links.size() > links) {
        auto [out, in] = attempt.links.back();
        attempt.links.pop_back();
        out->Disconnect();
        in->Disconnect();
        out->Release();
        in->Release();
    }
    while (attempt.filters.size() > filters) {
        IBaseFilter* filter = attempt.filters.back();
        attempt.filters.pop_back();
        RemoveFilterLocked(filter);
    }
}

// Accepts the result: connections and members stay, and only the bookkeeping goes. The pins were
// referenced by the attempt, the filters were not; those live by the graph's reference.
void FilterGraph::Keep(Attempt& attempt) {
    for (auto& [out, in] : attempt.links) {
        out->Release();
        in->Release();
    }
    attempt.links.clear();
    attempt.filters.clear();
}

// Walks from `of` against the flow, through the peers of its input pins. In A to B to C, asking
// whether A is upstream of C visits C, B, then A and gives true. A filter counts as upstream of
// itself.
bool FilterGraph::IsUpstreamOf(IBaseFilter* candidate, IBaseFilter* of) {
    std::vector<ComPtr<IBaseFilter>> todo{ComPtr<IBaseFilter>(of)};
    std::vector<IBaseFilter*> seen;
    while (!todo.empty()) {
        ComPtr<IBaseFilter> f = todo.back();
        todo.pop_back();
        if (f.Get() == candidate)
            return true;
        // Branches that split and join again reach the same filter twice; it is expanded once,
        // which also ends the walk should there be a loop.
        if (std::find(seen.begin(), seen.end(), f.Get()) != seen.end())
            continue;
        seen.push_back(f.Get());
        for (ComPtr<IPin>& pin : PinsOf(f.Get(), PINDIR_INPUT, false)) {
            ComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(peer.Put())) && peer)
                if (ComPtr<IBaseFilter> up = FilterOf(peer.Get()))
                    todo.push_back(up);
        }
    }
    return false;
}

// Renders the free output pins, each on its own: one failure does not undo its siblings. With two
// outputs, two successes give S_OK, one gives VFW_S_PARTIAL_RENDER and none is a failure.
HRESULT FilterGraph::RenderOutputs(IBaseFilter* filter, int depth, Attempt& attempt) {
    std::vector<ComPtr<IPin>> outputs = PinsOf(filter, PINDIR_OUTPUT, true);
    // A filter with no free output, such as a renderer, ends the chain. This is where the
    // recursion succeeds.
    if (outputs.empty())
        return S_OK;
    int rendered = 0;
    for (ComPtr<IPin>& out : outputs)
        if (SUCCEEDED(RenderPin(out.Get(), depth, attempt)))
            ++rendered;
    if (rendered == 0)
        return VFW_E_CANNOT_RENDER;
    return rendered == static_cast<int>(outputs.size()) ? S_OK : VFW_S_PARTIAL_RENDER;
}

// Tries each registered filter that takes a type `out` offers, highest
// merit first: the filter joins the graph and `attempt` tries it; a filter
// that fails goes again with all it brought.
HRESULT FilterGraph::TryRegistered(IPin* out, Attempt& attempt, const std::function<HRESULT(IBaseFilter*)>& tryIt) {
    std::vector<std::pair<GUID, GUID>> types = TypesOf(out);
    // A pin that lists no types is still looked up, with a pair of null GUIDs in place of a real
    // type.
    if (types.empty())
        types.emplace_back(GUID_NULL, GUID_NULL);
    // The floor leaves out filters with a merit of MERIT_DO_NOT_USE or lower; those join a graph
    // only when added explicitly.
    for (const MapperEntry& entry : MatchInputTypes(types, MERIT_DO_NOT_USE + 1)) {
        if (attempt.steps > kMaxSteps)
            break;
        ComPtr<IBaseFilter> filter;
        if (FAILED(CoCreateInstance(entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid())) ||
            !filter)
            continue;
        // Noted before the filter is recorded, so the Undo below removes the filter itself as well
        // as everything tried behind it.
        size_t f0 = attempt.filters.size(), l0 = attempt.links.size();
        if (FAILED(AddFilterLocked(filter.Get(), entry.name.c_str())))
            continue;
        // A plain pointer is enough here, since the member list holds a reference until Undo
        // removes the filter.
        attempt.filters.push_back(filter.Get());
        HRESULT hr = tryIt(filter.Get());
        if (SUCCEEDED(hr))
            return hr;
        Undo(attempt, f0, l0);
    }
    return VFW_E_CANNOT_CONNECT;
}

// The filters of the graph that `out` may lead to: not its own, not one
// upstream of it (which would close a cycle), not `except`.
std::vector<ComPtr<IBaseFilter>> FilterGraph::Candidates(IPin* out, IBaseFilter* except) {
    // The result holds references and is separate from the member list, because the callers add
    // and remove members while they loop over it. They check Contains again before each use for
    // the same reason.
    ComPtr<IBaseFilter> own = FilterOf(out);
    std::vector<ComPtr<IBaseFilter>> present;
    for (const Member& m : m_filters)
        if (m.filter != own.Get() && m.filter != except && !IsUpstreamOf(m.filter, own.Get()))
            present.emplace_back(m.filter);
    return present;
}

// Connects `out` to the first free input of `filter` that takes it, then
// renders the filter's outputs.
HRESULT FilterGraph::RenderInto(IBaseFilter* filter, IPin* out, int depth, Attempt& attempt) {
    for (ComPtr<IPin>& in : PinsOf(filter, PINDIR_INPUT, true)) {
        size_t f0 = attempt.filters.size(), l0 = attempt.links.size();
        if (FAILED(ConnectDirectLocked(out, in.Get(), nullptr, &attempt)))
            continue;
        // The link is made first, as a transform filter often knows its output types only once its
        // input is connected. If nothing behind it can be rendered, the link is undone and the
        // next input gets its turn.
        HRESULT hr = RenderOutputs(filter, depth + 1, attempt);
        if (SUCCEEDED(hr))
            return hr;
        Undo(attempt, f0, l0);
    }
    return VFW_E_CANNOT_RENDER;
}

// One step of the recursion, which runs through RenderInto and RenderOutputs back to here with
// depth raised by one. On failure the graph is as it was before the step, as the trials below undo
// themselves.
HRESULT FilterGraph::RenderPin(IPin* out, int depth, Attempt& attempt) {
    // Depths 0 to 10 go on and 11 is refused. A call refused for its depth does not count as a
    // step, because the second test is then skipped.
    if (depth > kMaxDepth || ++attempt.steps > kMaxSteps)
        return VFW_E_CANNOT_RENDER;
    // Free inputs of the filters already in the graph come first.
    for (ComPtr<IBaseFilter>& f : Candidates(out, nullptr))
        if (Contains(f.Get()) && SUCCEEDED(RenderInto(f.Get(), out, depth, attempt)))
            return S_OK;
    // Then registered filters, highest merit first.
    HRESULT hr = TryRegistered(out, attempt, [&](IBaseFilter* f) { return RenderInto(f, out, depth, attempt); });
    return SUCCEEDED(hr) ? hr : VFW_E_CANNOT_RENDER;
}

// Puts `filter` between the two pins: `out` to one of its inputs, then one of its outputs to `in`,
// directly or through further filters. One route is enough, so its other outputs stay unconnected.
HRESULT FilterGraph::TryIntermediate(IBaseFilter* filter, IPin* out, IPin* in, int depth, Attempt& attempt) {
    for (ComPtr<IPin>& mid : PinsOf(filter, PINDIR_INPUT, true)) {
        size_t f0 = attempt.filters.size(), l0 = attempt.links.size();
        if (FAILED(ConnectDirectLocked(out, mid.Get(), nullptr, &attempt)))
            continue;
        // The outputs are listed after the input is connected, so pins that a filter creates on
        // connection are seen too.
        for (ComPtr<IPin>& next : PinsOf(filter, PINDIR_OUTPUT, true)) {
            if (SUCCEEDED(ConnectDirectLocked(next.Get(), in, nullptr, &attempt)) ||
                SUCCEEDED(ConnectVia(next.Get(), in, depth + 1, attempt)))
                return S_OK;
        }
        // Reached when no output led to `in`. This breaks the link into `mid`; if the filter was
        // brought in by TryRegistered, that method removes it afterwards.
        Undo(attempt, f0, l0);
    }
    return VFW_E_CANNOT_CONNECT;
}

// Searches depth first for a chain of filters from `out` to `in`. For a decoder that needs a
// converter, TryIntermediate connects the decoder, fails to reach `in` directly and comes back
// here from the decoder's output at depth + 1.
HRESULT FilterGraph::ConnectVia(IPin* out, IPin* in, int depth, Attempt& attempt) {
    if (depth > kMaxDepth || ++attempt.steps > kMaxSteps)
        return VFW_E_CANNOT_CONNECT;
    // The filter that owns `in` is the goal, so it is kept out of the members tried as a
    // go-between.
    ComPtr<IBaseFilter> target = FilterOf(in);
    for (ComPtr<IBaseFilter>& f : Candidates(out, target.Get()))
        if (Contains(f.Get()) && SUCCEEDED(TryIntermediate(f.Get(), out, in, depth, attempt)))
            return S_OK;
    return TryRegistered(out, attempt, [&](IBaseFilter* f) { return TryIntermediate(f, out, in, depth, attempt); });
}

HRESULT GraphBuilder::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->ConnectDirectLocked(ppinOut, ppinIn, pmt, nullptr);
}

HRESULT GraphBuilder::Connect(IPin* ppinOut, IPin* ppinIn) {
    if (!ppinOut || !ppinIn)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    HRESULT hr = m_graph->ConnectDirectLocked(ppinOut, ppinIn, nullptr, nullptr);
    // More filters cannot cure these errors, so they go back unchanged. Any other failure, such as
    // no common media type, starts the search.
    if (SUCCEEDED(hr) || hr == VFW_E_NOT_IN_GRAPH || hr == VFW_E_NOT_STOPPED || hr == VFW_E_INVALID_DIRECTION ||
        hr == VFW_E_ALREADY_CONNECTED)
        return hr;
    FilterGraph::Attempt attempt;
    hr = m_graph->ConnectVia(ppinOut, ppinIn, 0, attempt);
    if (FAILED(hr)) {
        m_graph->Undo(attempt, 0, 0);
        return VFW_E_CANNOT_CONNECT;
    }
    m_graph->Keep(attempt);
    return S_OK;
}

HRESULT GraphBuilder::Render(IPin* ppinOut) {
    if (!ppinOut)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    ComPtr<IPin> peer;
    // The search works on free pins only, so a connected output is turned away before anything is
    // tried.
    if (SUCCEEDED(ppinOut->ConnectedTo(peer.Put())) && peer)
        return VFW_E_ALREADY_CONNECTED;
    if (m_graph->m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    FilterGraph::Attempt attempt;
    HRESULT hr = m_graph->RenderPin(ppinOut, 0, attempt);
    if (FAILED(hr)) {
        m_graph->Undo(attempt, 0, 0);
        return VFW_E_CANNOT_RENDER;
    }
    m_graph->Keep(attempt);
    // Passes the success code on, so VFW_S_PARTIAL_RENDER reaches the caller.
    return hr;
}

// Opens the file with the async reader and adds it as a member, named after the file if no name is
// given. Adding the same file again under the same name still returns S_OK, with the filter
// renamed by a number.
HRESULT FilterGraph::AddSourceFilterLocked(LPCWSTR file, LPCWSTR name, IBaseFilter** ppFilter) {
    if (!file)
        return E_POINTER;
    ComPtr<IBaseFilter> source;
    HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.PutVoid());
    if (FAILED(hr))
        return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    ComPtr<IFileSourceFilter> load = source.As<IFileSourceFilter>(IID_IFileSourceFilter);
    if (!load)
        return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    hr = AddFilterLocked(source.Get(), name ? name : file);
    if (FAILED(hr))
        return hr;
    hr = load->Load(file, nullptr);
    if (FAILED(hr)) {
        // The filter joined before it loaded, so a file that cannot be opened must take it out
        // again.
        RemoveFilterLocked(source.Get());
        return hr;
    }
    if (ppFilter)
        *ppFilter = source.Detach();
    return S_OK;
}

HRESULT FilterGraph::RenderFileLocked(LPCWSTR file) {
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    ComPtr<IBaseFilter> source;
    HRESULT hr = AddSourceFilterLocked(file, file, source.Put());
    if (FAILED(hr))
        return hr;
    Attempt attempt;
    // Listed first, so a full Undo removes the source as well.
    attempt.filters.push_back(source.Get());
    hr = RenderOutputs(source.Get(), 0, attempt);
    // RenderOutputs reports S_OK for a filter without free outputs. A source with no output pins
    // at all would pass as rendered, so it is counted as a failure here.
    if (FAILED(hr) || PinsOf(source.Get(), PINDIR_OUTPUT, false).empty()) {
        Undo(attempt, 0, 0);
        return VFW_E_CANNOT_RENDER;
    }
    Keep(attempt);
    return hr;
}

HRESULT GraphBuilder::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR) {
    if (!lpcwstrFile)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->RenderFileLocked(lpcwstrFile);
}

HRESULT GraphBuilder::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) {
    if (!ppFilter)
        return E_POINTER;
    *ppFilter = nullptr;
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->AddSourceFilterLocked(lpcwstrFileName, lpcwstrFilterName, ppFilter);
}

// Breaks a connection and makes it again between the same two pins; either end may be passed in.
// The type in use is offered first, and if the pins no longer agree on it they negotiate afresh.
HRESULT GraphBuilder::Reconnect(IPin* ppin) {
    if (!ppin)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    ComPtr<IPin> peer;
    if (FAILED(ppin->ConnectedTo(peer.Put())) || !peer)
        return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION dir;
    ppin->QueryDirection(&dir);
    IPin* out = dir == PINDIR_OUTPUT ? ppin : peer.Get();
    IPin* in = dir == PINDIR_OUTPUT ? peer.Get() : ppin;
    AM_MEDIA_TYPE mt{};
    // Read before the disconnect, since an unconnected pin has no connection type to give.
    out->ConnectionMediaType(&mt);
    out->Disconnect();
    in->Disconnect();
    HRESULT hr = m_graph->ConnectDirectLocked(out, in, &mt, nullptr);
    if (FAILED(hr))
        hr = m_graph->ConnectDirectLocked(out, in, nullptr, nullptr);
    // Releases the format block that came with the copied type, whichever of the two connects
    // succeeded.
    FreeMediaType(mt);
    return hr;
}

// Disconnects the given pin only; its peer needs a call of its own.
HRESULT GraphBuilder::Disconnect(IPin* ppin) {
    if (!ppin)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    return ppin->Disconnect();
}

HRESULT GraphBuilder::SetDefaultSyncSource() {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->SetDefaultSyncSourceLocked();
}

HRESULT GraphBuilder::SetLogFile(DWORD_PTR) {
    return S_OK;
}

HRESULT GraphBuilder::Abort() {
    return S_OK;
}

HRESULT GraphBuilder::ShouldOperationContinue() {
    return S_OK;
}

} // namespace kn::dshow
