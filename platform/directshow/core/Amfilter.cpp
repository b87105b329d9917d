/*
 * Holds the common behaviour of filters and pins: state changes, connecting, choosing an
 * allocator, passing samples and enumerating. A filter's Pause, Run and Stop walk its connected
 * pins, and output pins commit or decommit their allocator in step. Connect settles a media type,
 * lets the peer accept it through ReceiveConnection, then an output pin picks the allocator both
 * sides share. After that, samples travel from GetDeliveryBuffer through Deliver to the peer's
 * Receive, while end of stream, flushes and segments go through the peer's IPin. State and
 * connections are guarded by the lock given to the constructor, the clock and start time by a
 * separate one.
 */
#include "platform/directshow/core/Amfilter.h"

#include <cstring>

#include "platform/com/TaskMemory.h"
#include "platform/directshow/core/ControlInterfaces.h"

namespace {

// A copy of a wide string in task memory.
HRESULT CopyText(const std::u16string& text, LPWSTR* out) {
    // The caller owns the text and frees it with CoTaskMemFree. The size counts the closing zero:
    // a five-letter name takes (5 + 1) * 2 = 12 bytes.
    if (!out)
        return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (!*out)
        return E_OUTOFMEMORY;
    std::memcpy(*out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

// Cuts a name to fit a fixed array and always ends it with a zero; room counts array elements and
// must be at least 1. With room 4, "Video" gives n = 3, so "Vid" and the zero are stored.
void CopyName(const std::u16string& name, WCHAR* out, size_t room) {
    size_t n = name.size() < room - 1 ? name.size() : room - 1;
    std::memcpy(out, name.data(), n * sizeof(WCHAR));
    out[n] = 0;
}

} // namespace

// ---- CBaseFilter ------------------------------------------------------------

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock) {}

// The result pointer is ignored, so a caller must set its HRESULT beforehand.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid) {}

// Only the clock is released: the graph and the event sink are held without references.
CBaseFilter::~CBaseFilter() {
    if (m_pClock)
        m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IBaseFilter derives from IMediaFilter and IPersist, so one pointer answers all three.
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist))
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* pClsID) {
    if (!pClsID)
        return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

// The timeout is ignored and the state returned at once, since m_State here changes only when a
// transition is done. A filter that finishes a transition later has to override this.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
    if (!State)
        return E_POINTER;
    *State = m_State;
    return S_OK;
}

// Takes the filter's lock before the clock's, as Run does; taking them the other way round
// elsewhere could deadlock.
HRESULT CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(m_pLock);
    CAutoLock clock(&m_clockLock);
    // The new clock gains its reference before the old one loses its own, so setting the same
    // clock again cannot destroy it in between. Null leaves the filter without a clock.
    if (pClock)
        pClock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

// A streaming thread may ask while a state change holds the filter's lock.
HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
    if (!pClock)
        return E_POINTER;
    CAutoLock lock(&m_clockLock);
    *pClock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

// A failing pin does not end the loop: every connected pin is told to stop, the filter ends up
// stopped, and the first error is returned.
HRESULT CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    if (m_State != State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Inactive();
                if (FAILED(hr) && SUCCEEDED(result))
                    result = hr;
            }
        }
    }
    // Set after the pins are inactive, so a pin's Inactive still sees the earlier state.
    m_State = State_Stopped;
    return result;
}

// Pins are activated only when coming from stopped. Going from running to paused just changes the
// state, leaving allocators committed and pins untouched.
HRESULT CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    // Reached only when each connected pin's Active succeeded; a failure above leaves the state
    // stopped.
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(m_pLock);
    {
        // Stored before any pin runs, so a pin asking for the stream time from its Run already
        // gets the new start. The clock's lock pairs with the read in StreamTime.
        CAutoLock clock(&m_clockLock);
        m_tStart = tStart;
    }
    if (m_State == State_Stopped) {
        // Pins must be active before they run, so a stopped filter passes through Pause first.
        // Pause takes m_pLock again, which requires the lock to be recursive.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_State != State_Running) {
        int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                // m_State still reads paused during these calls. A filter already running skips
                // them, so a second Run only moves the start time.
                HRESULT hr = pin->Run(tStart);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Only the clock's own lock: a streaming thread asks while it renders,
// holding locks a state change (which holds the filter's) waits for.
HRESULT CBaseFilter::StreamTime(CRefTime& rtStream) {
    IReferenceClock* clock = nullptr;
    REFERENCE_TIME start = 0;
    {
        CAutoLock lock(&m_clockLock);
        clock = m_pClock;
        // The extra reference keeps the clock alive once the lock is dropped, even if
        // SetSyncSource replaces it meanwhile. GetTime is thus called with no lock of this filter
        // held.
        if (clock)
            clock->AddRef();
        start = m_tStart;
    }
    if (!clock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    HRESULT hr = clock->GetTime(&now);
    clock->Release();
    if (FAILED(hr))
        return hr;
    // Times are in units of 100 ns: a clock at 5,000,000 with a start of 2,000,000 gives
    // 3,000,000, or 0.3 seconds into the stream.
    rtStream = now - start;
    return S_OK;
}

BOOL CBaseFilter::IsActive() {
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!Id || !ppPin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = GetPin(i);
        // Compares the text, not the pointers. QueryId hands out the pin's name as its id, so
        // names must be unique within a filter; with duplicates the first pin wins.
        if (pin && std::u16string(pin->Name()) == Id)
            return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    CopyName(m_pName, pInfo->achName, MAX_FILTER_NAME);
    // The graph pointer goes out with a reference the caller must release; it is null when the
    // filter is in no graph.
    pInfo->pGraph = m_pGraph;
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    CAutoLock lock(m_pLock);
    // No reference is taken, so the graph has to call this with null before it goes away. That
    // call clears the sink and the name too.
    m_pGraph = pGraph;
    m_pSink = nullptr;
    if (pGraph) {
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
            // Kept without a reference: the graph outlives its filters' membership.
            m_pSink = sink;
            sink->Release();
        }
    }
    m_pName = pName ? std::u16string(pName) : std::u16string();
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
    if (pVendorInfo)
        *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    IMediaEventSink* sink = m_pSink;
    if (!sink)
        return E_NOTIMPL;
    // The second parameter of EC_COMPLETE is replaced by this filter's IBaseFilter pointer, which
    // tells the graph who finished. Callers can therefore pass 0, as DoCompleteHandling does.
    if (EventCode == EC_COMPLETE)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(EventCode, EventParam1, EventParam2);
}

// The suggested media type is ignored; the graph is only asked to reconnect the pin, which works
// only after JoinFilterGraph.
HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE*) {
    if (!m_pGraph)
        return E_NOINTERFACE;
    return m_pGraph->Reconnect(pPin);
}

// ---- CBasePin ---------------------------------------------------------------

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT*, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_pName(pName ? pName : u""), m_dir(dir), m_pLock(pLock),
      m_pFilter(pFilter) {}

CBasePin::~CBasePin() {
    if (m_Connected)
        m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IPin))
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl))
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// References to a pin are counted on its filter, so holding a pin keeps the whole filter alive.
// Releasing a pin never deletes it by itself; its lifetime is the filter's business.
ULONG CBasePin::NonDelegatingAddRef() {
    return m_pFilter->AddRef();
}

ULONG CBasePin::NonDelegatingRelease() {
    return m_pFilter->Release();
}

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (!pReceivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    // The cast relies on CMediaType adding no data to AM_MEDIA_TYPE. A null type is allowed and
    // means any type. The filter's lock stays held while the peer takes its own in
    // ReceiveConnection.
    return AgreeMediaType(pReceivePin, static_cast<const CMediaType*>(pmt));
}

// A fully specified type gets one attempt and no fallback. A missing or partial one goes through
// both pins' lists, with the partial type acting as a filter.
HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
    if (pmt && !pmt->IsPartiallySpecified())
        return AttemptConnection(pReceivePin, pmt);
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int i = 0; i < 2; ++i) {
        IEnumMediaTypes* types = nullptr;
        // With m_bTryMyTypesFirst set, round 0 uses this pin's types and round 1 the peer's.
        // Without it, i = 0 does not equal 1, so the peer's list comes first.
        HRESULT hr = (i == (m_bTryMyTypesFirst ? 0 : 1)) ? EnumMediaTypes(&types) : pReceivePin->EnumMediaTypes(&types);
        if (FAILED(hr) || !types)
            continue;
        hr = TryMediaTypes(pReceivePin, pmt, types);
        types->Release();
        if (SUCCEEDED(hr))
            return S_OK;
        // The four codes listed only say that a type did not suit. Any other error, such as a
        // missing transport, says more and is kept as the result; the last such error wins.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES && hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED)
            result = hr;
    }
    return result;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
    HRESULT result = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* type = nullptr;
        ULONG got = 0;
        if (pEnum->Next(1, &type, &got) != S_OK || got != 1)
            break;
        bool fits = !pmt || static_cast<CMediaType*>(type)->MatchesPartial(pmt);
        HRESULT hr = fits ? AttemptConnection(pReceivePin, static_cast<CMediaType*>(type)) : VFW_E_NO_ACCEPTABLE_TYPES;
        // The enumerated type is freed after each attempt, even a successful one, so whatever the
        // connection keeps must be a copy, as SetMediaType makes in m_mt.
        DeleteMediaType(type);
        if (SUCCEEDED(hr))
            return S_OK;
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES && hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED)
            result = hr;
    }
    return result;
}

// Makes one complete attempt with one type and undoes it on failure, so the caller can go on to
// the next. CheckMediaType must return exactly S_OK; S_FALSE counts as a refusal and becomes an
// error code.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
    HRESULT hr = CheckMediaType(pmt);
    if (hr != S_OK)
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    // Set before the peer is called, so ConnectedTo already names it while it decides.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
        if (SUCCEEDED(hr)) {
            // For an output pin the order matters: CheckConnect fetches the IMemInputPin that
            // CompleteConnect then uses to choose the allocator.
            hr = CheckConnect(pReceivePin);
            if (SUCCEEDED(hr))
                hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr))
                return S_OK;
            // The peer has accepted by now and must be undone as well. When ReceiveConnection
            // itself fails, the peer has cleaned up after itself.
            pReceivePin->Disconnect();
        }
    }
    // Runs while m_Connected is still set, so an override may use the peer here. On
    // ReceiveConnection's last failure path it is already null.
    BreakConnect();
    if (m_Connected) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    return hr;
}

// The accepting half of AttemptConnection. It repeats the direction and type checks because the
// connector has only checked its own side, and it never calls back to disconnect the connector.
HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    if (!pConnector || !pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    const CMediaType* type = static_cast<const CMediaType*>(pmt);
    hr = CheckMediaType(type);
    if (hr != S_OK) {
        BreakConnect();
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

// Undoes only this side. The peer keeps its reference until its own Disconnect is called, so a
// connection takes two calls to end.
HRESULT CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
    if (!m_Connected)
        return S_FALSE;
    // If an override of BreakConnect fails, the connection is left in place. S_FALSE above means
    // there was nothing to disconnect.
    HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pPin) {
    if (!pPin)
        return E_POINTER;
    IPin* peer = m_Connected;
    *pPin = peer;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    peer->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // Zeroed so that a caller who frees the type regardless of the result finds null pointers.
        // On success the caller gets its own copy and must free its format block.
        std::memset(pmt, 0, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = m_pFilter;
    if (m_pFilter)
        m_pFilter->AddRef();
    CopyName(m_pName, pInfo->achName, MAX_PIN_NAME);
    pInfo->dir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* Id) {
    return CopyText(m_pName, Id);
}

// Any result but S_OK, errors included, becomes S_FALSE, the interface's way to say no.
HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return E_POINTER;
    HRESULT hr = CheckMediaType(static_cast<const CMediaType*>(pmt));
    return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) {
    return E_NOTIMPL;
}

HRESULT CBasePin::EndOfStream() {
    return S_OK;
}

// Only remembers the values; sending a segment downstream takes DeliverNewSegment on an output
// pin.
HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) {
    return E_NOTIMPL;
}

HRESULT CBasePin::SetSink(IQualityControl* piqc) {
    CAutoLock lock(m_pLock);
    // Kept without a reference, so the sink must stay alive until another one, or null, is set.
    m_pQSink = piqc;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
    PIN_DIRECTION dir;
    HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr))
        return hr;
    // Two pins of the same direction cannot connect, so an output pin refuses another output.
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() {
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*) {
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int iPosition, CMediaType*) {
    // By default a pin offers no types of its own. VFW_S_NO_MORE_ITEMS is a success code, so
    // callers must compare with S_OK, as CEnumMediaTypes::Take does.
    return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

// ---- CBaseOutputPin ---------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    // DecideAllocator overwrites m_pAllocator without releasing it, so it must be null here;
    // BreakConnect sees to that after each connection or failed attempt.
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    // An interface left from an earlier check is released first, or its reference would leak.
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    return FAILED(hr) ? VFW_E_NO_TRANSPORT : S_OK;
}

// May run after an attempt that got only halfway, so each pointer is tested on its own. The
// allocator is decommitted before its release because the peer may hold a reference to it too.
HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
    HRESULT hr = S_OK;
    auto* allocator = new (std::nothrow) CMemAllocator("Memory allocator", nullptr, &hr);
    if (!allocator)
        return E_OUTOFMEMORY;
    // The reference is taken before hr is tested, so that on failure the release can destroy the
    // object. ppAlloc is written only on success.
    allocator->NonDelegatingAddRef();
    if (FAILED(hr)) {
        allocator->NonDelegatingRelease();
        return hr;
    }
    *ppAlloc = allocator;
    return S_OK;
}

// Offers the peer's own allocator first and falls back to a new one if getting it, sizing it or
// announcing it fails. On success the caller owns one reference in *ppAlloc; on failure it is null
// and the error comes from the second try.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
    if (!pPin)
        return VFW_E_NO_TRANSPORT;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES props{};
    // The result is ignored on purpose: an input pin may answer E_NOTIMPL, which leaves the zeros.
    // An alignment of 0 then becomes 1, meaning none, since an alignment has to be a power of two.
    pPin->GetAllocatorRequirements(&props);
    if (props.cbAlign == 0)
        props.cbAlign = 1;
    HRESULT hr = pPin->GetAllocator(ppAlloc);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*ppAlloc, &props);
        if (SUCCEEDED(hr)) {
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    // The refused allocator is released and cleared here, because InitAllocator leaves the pointer
    // alone when it fails and the cleanup below would release it twice.
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    hr = InitAllocator(ppAlloc);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*ppAlloc, &props);
        if (SUCCEEDED(hr)) {
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

// Called by the filter's Pause for connected pins; until this commit GetDeliveryBuffer cannot hand
// out samples.
HRESULT CBaseOutputPin::Active() {
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    m_bRunTimeError = false;
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    // Decommitting wakes a streaming thread that waits for a free sample, so it can end.
    return m_pAllocator->Decommit();
}

// May wait for a free sample. The caller must not hold the filter's lock meanwhile, since Stop
// needs it to reach the Decommit that ends the wait.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

// Samples go through IMemInputPin, the stream notifications below through the peer's IPin. The
// caller keeps its reference to the sample and still has to release it.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
    if (!m_pInputPin)
        return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(tStart, tStop, dRate);
}

// End of stream and flushes travel downstream and arrive at input pins, so receiving one on an
// output pin is an error; the Deliver methods send them.
HRESULT CBaseOutputPin::EndOfStream() {
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::BeginFlush() {
    return E_UNEXPECTED;
}

HRESULT CBaseOutputPin::EndFlush() {
    return E_UNEXPECTED;
}

// ---- CBaseInputPin ----------------------------------------------------------

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
    if (m_pAllocator)
        m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMemInputPin))
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
    if (!ppAllocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Made on first request and kept, so later calls return the same allocator until
    // NotifyAllocator replaces it or the connection ends.
    if (!m_pAllocator) {
        HRESULT hr = S_OK;
        auto* allocator = new (std::nothrow) CMemAllocator("Memory allocator", nullptr, &hr);
        if (!allocator)
            return E_OUTOFMEMORY;
        allocator->NonDelegatingAddRef();
        if (FAILED(hr)) {
            allocator->NonDelegatingRelease();
            return hr;
        }
        m_pAllocator = allocator;
    }
    *ppAllocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
    CAutoLock lock(m_pLock);
    // The connector often hands back the very allocator GetAllocator gave out, so the new
    // reference is taken before the old one is dropped.
    if (pAllocator)
        pAllocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = pAllocator;
    m_bReadOnly = bReadOnly;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// The order sets which answer wins: a flushing pin says S_FALSE even after a runtime error.
// S_FALSE is a success code, so callers must test for S_OK, not with FAILED.
HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

// Checks a sample and leaves its description in m_SampleProps, which the next call overwrites. A
// derived pin calls this first and handles the data only on S_OK.
HRESULT CBaseInputPin::Receive(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    // A sample from another filter whose data would run past its buffer is
    // refused before anything reads it.
    const LONG size = pSample->GetSize();
    const LONG actual = pSample->GetActualDataLength();
    // For example, 5000 bytes of data in a buffer of 4096 is refused.
    if (size < 0 || actual < 0 || actual > size)
        return VFW_E_BUFFER_OVERFLOW;
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
        hr = sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
        sample2->Release();
        if (FAILED(hr))
            return hr;
        // Later code reads m_SampleProps, so its lengths must agree with those checked above. With
        // a size of 4096, a cbBuffer of 8192 is refused.
        if (m_SampleProps.lActual != actual || m_SampleProps.cbBuffer > size)
            return VFW_E_BUFFER_OVERFLOW;
    } else {
        m_SampleProps = AM_SAMPLE2_PROPERTIES{};
        m_SampleProps.cbData = sizeof(m_SampleProps);
        hr = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
        // A failure means the sample has no times. S_OK means both are valid; another success code
        // means only the start is, so the stop flag stays off.
        if (SUCCEEDED(hr)) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
            if (hr == S_OK)
                m_SampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
        }
        if (pSample->IsSyncPoint() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        if (pSample->IsPreroll() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
        if (pSample->IsDiscontinuity() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        AM_MEDIA_TYPE* type = nullptr;
        if (pSample->GetMediaType(&type) == S_OK && type) {
            // Checked below; the sample keeps its own copy.
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
            HRESULT check = CheckMediaType(static_cast<CMediaType*>(type));
            DeleteMediaType(type);
            if (check != S_OK) {
                // The flag goes up before EndOfStream, so a rendered pin's CheckStreaming fails
                // there and no EC_COMPLETE accompanies the EC_ERRORABORT. Later samples get
                // VFW_E_RUNTIME_ERROR until a flush ends or the pin goes inactive.
                m_bRunTimeError = true;
                EndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
                return VFW_E_INVALIDMEDIATYPE;
            }
        }
        m_SampleProps.lActual = pSample->GetActualDataLength();
        m_SampleProps.cbBuffer = pSample->GetSize();
        pSample->GetPointer(&m_SampleProps.pbBuffer);
        return S_OK;
    }
    // This type still belongs to the sample, so unlike the copy from GetMediaType it is not freed
    // here.
    if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && m_SampleProps.pMediaType) {
        if (CheckMediaType(static_cast<CMediaType*>(m_SampleProps.pMediaType)) != S_OK) {
            m_bRunTimeError = true;
            EndOfStream();
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
    if (!pSamples || !nSamplesProcessed)
        return E_POINTER;
    *nSamplesProcessed = 0;
    HRESULT hr = S_OK;
    while (nSamples-- > 0) {
        // The processed count doubles as the index. If the third of five samples returns S_FALSE,
        // the loop ends with a count of 2 and S_FALSE as the result. With no samples it returns
        // S_OK and 0.
        hr = Receive(pSamples[*nSamplesProcessed]);
        if (hr != S_OK)
            break;
        ++*nSamplesProcessed;
    }
    return hr;
}

// S_OK means Receive may block; a pin that never blocks has to override this.
HRESULT CBaseInputPin::ReceiveCanBlock() {
    return S_OK;
}

// Leaves the structure untouched, so the caller must clear it first, as DecideAllocator does.
HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
    return E_NOTIMPL;
}

// From here on CheckStreaming turns samples away with S_FALSE. A filter with outputs must pass the
// flush on itself.
HRESULT CBaseInputPin::BeginFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    // A flush also ends the error state, so streaming can resume after a refused type.
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    m_bRunTimeError = false;
    // A flush cut short by a stop would otherwise leave the pin refusing samples after the next
    // start.
    m_bFlushing = FALSE;
    // An input that takes its stream another way (through IStream, or by
    // pulling) has no allocator to decommit.
    return m_pAllocator ? m_pAllocator->Decommit() : S_OK;
}

// ---- CRenderedInputPin ------------------------------------------------------

CRenderedInputPin::CRenderedInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                                     LPCWSTR pName)
    : CBaseInputPin(pObjectName, pFilter, pLock, phr, pName) {}

HRESULT CRenderedInputPin::EndOfStream() {
    HRESULT hr = CheckStreaming();
    if (hr == S_OK) {
        m_bAtEndOfStream = TRUE;
        // While paused, the end is only remembered, and Run reports it later.
        if (m_pFilter->State() == State_Running)
            DoCompleteHandling();
    }
    return hr;
}

HRESULT CRenderedInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    // Data after a flush is a new stretch of stream, so its end must be reported afresh.
    m_bAtEndOfStream = FALSE;
    m_bCompleteNotified = FALSE;
    return CBaseInputPin::EndFlush();
}

HRESULT CRenderedInputPin::Active() {
    m_bAtEndOfStream = FALSE;
    m_bCompleteNotified = FALSE;
    return CBaseInputPin::Active();
}

HRESULT CRenderedInputPin::Run(REFERENCE_TIME) {
    // Going from paused to running reports again: a stream that has ended, is paused and then run
    // sends a second EC_COMPLETE without any new data.
    m_bCompleteNotified = FALSE;
    if (m_bAtEndOfStream)
        DoCompleteHandling();
    return S_OK;
}

// EndOfStream and Run can both lead here; the flag keeps it to one notification until Run, Active
// or EndFlush resets it.
void CRenderedInputPin::DoCompleteHandling() {
    if (!m_bCompleteNotified) {
        m_bCompleteNotified = TRUE;
        m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, 0);
    }
}

// ---- enumerators ------------------------------------------------------------

CEnumPins::CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins) : CVersionedEnum(pFilter, pEnumPins) {}

// Null pins are passed over without ending the enumeration. A null out only moves the position on;
// otherwise the caller gets a reference to release.
bool CEnumPins::Take(IPin** out) {
    int count = m_pOwner->GetPinCount();
    while (m_Position < count) {
        CBasePin* pin = m_pOwner->GetPin(m_Position++);
        if (!pin)
            continue;
        if (out) {
            *out = pin;
            pin->AddRef();
        }
        return true;
    }
    return false;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes)
    : CVersionedEnum(pPin, pEnumMediaTypes) {}

bool CEnumMediaTypes::Take(AM_MEDIA_TYPE** out) {
    CMediaType type;
    if (m_pOwner->GetMediaType(m_Position, &type) != S_OK)
        return false;
    if (out) {
        // The record comes from task memory because the receiver frees it with DeleteMediaType. If
        // this fails the position has not moved, so the same type can be asked for again.
        AM_MEDIA_TYPE* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (!record)
            return false;
        // The format block and reference move to the caller's record.
        *record = type;
        // Cleared so that the local type's destructor does not free what the caller now owns.
        type.pbFormat = nullptr;
        type.cbFormat = 0;
        type.pUnk = nullptr;
        *out = record;
    }
    ++m_Position;
    return true;
}
