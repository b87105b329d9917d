#pragma once
// The base classes of filters and pins: CBaseFilter, CBasePin with media
// type negotiation, CBaseOutputPin and CBaseInputPin (samples pushed
// through IMemInputPin with an allocator), CRenderedInputPin (the input of
// a renderer, which reports EC_COMPLETE), and the pin and media type
// enumerators.
//
// A pin's references are its filter's. State changes reach the pins of a
// filter through Active (leaving Stopped), Run and Inactive (entering
// Stopped); a filter's lock (given to the filter and its pins) guards
// state and connections.

#include <string>

#include "platform/directshow/core/Allocator.h"
#include "platform/directshow/core/ComBase.h"
#include "platform/directshow/core/DShowInterfaces.h"
#include "platform/directshow/core/MediaType.h"
#include "platform/directshow/core/WxUtil.h"

class CBasePin;
class CEnumPins;
class CEnumMediaTypes;

class KN_EXPORT CBaseFilter : public CUnknown, public IBaseFilter {
    friend class CBasePin;

public:
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;
    // IMediaFilter
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
    // Stop makes every connected pin Inactive; Pause (from Stopped) makes
    // them Active; Run pauses first when stopped, then runs every pin.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // The stream time: the clock's time less the start time given to Run.
    virtual HRESULT StreamTime(CRefTime& rtStream);
    BOOL IsActive();
    BOOL IsStopped() { return m_State == State_Stopped; }
    FILTER_STATE State() const { return m_State; }

    // Reports an event to the graph (nothing when not in a graph). For
    // EC_COMPLETE the second parameter becomes the filter.
    HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);

    // The pin set changes (pins appear or go): enumerators notice.
    virtual LONG GetPinVersion() { return m_PinVersion; }
    void IncrementPinVersion() { ++m_PinVersion; }

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    CCritSec* pStateLock() { return m_pLock; }
    // The reference time at which stream time 0 falls while running.
    REFERENCE_TIME StartTime() const { return m_tStart; }

protected:
    FILTER_STATE m_State = State_Stopped;
    IReferenceClock* m_pClock = nullptr; // holds a reference
    CRefTime m_tStart;
    CCritSec m_clockLock; // guards the two above besides the filter's lock
    CLSID m_clsid;
    CCritSec* m_pLock;
    std::u16string m_pName;
    IFilterGraph* m_pGraph = nullptr;    // not referenced: the graph holds the filter
    IMediaEventSink* m_pSink = nullptr;  // not referenced either
    LONG m_PinVersion = 1;
};

class KN_EXPORT CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override = 0;
    STDMETHODIMP EndFlush() override = 0;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IQualityControl
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl* piqc) override;

    // Negotiation, overridden by each pin.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // The peer as a partner: it must have the other direction. Called on
    // the output pin after the input pin has accepted the connection, so
    // that an output may rely on what the input asked of it meanwhile.
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);
    // The pin's preferred types in order: S_OK, VFW_S_NO_MORE_ITEMS at the
    // end, E_INVALIDARG below 0.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
    void IncrementTypeVersion() { ++m_TypeVersion; }

    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    BOOL IsConnected() const { return m_Connected != nullptr; }
    IPin* GetConnected() const { return m_Connected; }
    BOOL IsStopped() const { return m_pFilter->m_State == State_Stopped; }
    LPCWSTR Name() const { return m_pName.c_str(); }
    const CMediaType& CurrentMediaType() const { return m_mt; }
    BOOL CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }
    void SetReconnectWhenActive(BOOL bCanReconnect) { m_bCanReconnectWhenActive = bCanReconnect; }
    CBaseFilter* Filter() const { return m_pFilter; }

    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    double CurrentRate() const { return m_dRate; }

protected:
    HRESULT DisconnectInternal();
    HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);

    std::u16string m_pName;
    IPin* m_Connected = nullptr; // holds a reference
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    bool m_bRunTimeError = false;
    BOOL m_bCanReconnectWhenActive = FALSE;
    BOOL m_bTryMyTypesFirst = FALSE;
    CBaseFilter* m_pFilter;
    IQualityControl* m_pQSink = nullptr;
    LONG m_TypeVersion = 1;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = MAX_TIME;
    double m_dRate = 1.0;
};

class KN_EXPORT CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

    // Negotiates the allocator after the connection is made.
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // Asks the input pin for its allocator (else makes a memory allocator),
    // sizes it with DecideBufferSize and tells the input which it is.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
    // Requires IMemInputPin of the peer.
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                      DWORD dwFlags);
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Control calls come downstream to inputs, never to outputs.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

protected:
    IMemAllocator* m_pAllocator = nullptr;
    IMemInputPin* m_pInputPin = nullptr;
};

class KN_EXPORT CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    // Checks the stream state and a change of type the sample carries; the
    // sample's properties are kept in m_SampleProps.
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;

    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    HRESULT BreakConnect() override;
    // Decommits the allocator, which wakes an upstream thread waiting for a
    // buffer.
    HRESULT Inactive() override;

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }
    // S_OK while samples may arrive: connected, not stopped, not flushing
    // (S_FALSE) and without an earlier error.
    virtual HRESULT CheckStreaming();
    AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }
    // The allocator upstream chose, without a reference and without the
    // filter's lock: a streaming thread may ask while Stop holds that lock.
    IMemAllocator* PeekAllocator() const { return m_pAllocator; }

protected:
    IMemAllocator* m_pAllocator = nullptr;
    BOOL m_bReadOnly = FALSE;
    BOOL m_bFlushing = FALSE;
    AM_SAMPLE2_PROPERTIES m_SampleProps{};
};

class KN_EXPORT CRenderedInputPin : public CBaseInputPin {
public:
    CRenderedInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

    // At the end of the stream a running filter reports EC_COMPLETE once;
    // a paused one reports it when it runs.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP EndFlush() override;
    HRESULT Active() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

protected:
    void DoCompleteHandling();

    BOOL m_bAtEndOfStream = FALSE;
    BOOL m_bCompleteNotified = FALSE;
};

// What the pin and media type enumerators share: a reference to what they
// walk, a position, and the version of the list when they began or were
// reset; Next, Skip and Clone answer VFW_E_ENUM_OUT_OF_SYNC once the list
// has changed since. Derived supplies
//   Derived(Owner*, Derived* from);  // from: the enumerator being cloned
//   bool Take(Item* out);            // the next item (counted) and moves on;
//                                    // out null: moves on only; false at the end
template <class Derived, class Interface, const IID& Iid, class Item, class Owner, LONG (Owner::*Version)()>
class CVersionedEnum : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid))
            return GetInterface(static_cast<Interface*>(this), ppv);
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_cRef); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = --m_cRef;
        if (n == 0)
            delete this;
        return static_cast<ULONG>(n);
    }
    STDMETHODIMP Next(ULONG count, Item* items, ULONG* pcFetched) override {
        if (pcFetched)
            *pcFetched = 0;
        if (!items)
            return E_POINTER;
        if (count > 1 && !pcFetched)
            return E_INVALIDARG;
        if (AreWeOutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        ULONG fetched = 0;
        while (fetched < count && static_cast<Derived*>(this)->Take(&items[fetched]))
            ++fetched;
        if (pcFetched)
            *pcFetched = fetched;
        return fetched == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        if (AreWeOutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        for (; count > 0; --count)
            if (!static_cast<Derived*>(this)->Take(nullptr))
                return S_FALSE;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        m_Position = 0;
        m_Version = (m_pOwner->*Version)();
        return S_OK;
    }
    STDMETHODIMP Clone(Interface** ppEnum) override {
        if (!ppEnum)
            return E_POINTER;
        *ppEnum = nullptr;
        if (AreWeOutOfSync())
            return VFW_E_ENUM_OUT_OF_SYNC;
        *ppEnum = new (std::nothrow) Derived(m_pOwner, static_cast<Derived*>(this));
        return *ppEnum ? S_OK : E_OUTOFMEMORY;
    }

protected:
    CVersionedEnum(Owner* owner, const CVersionedEnum* from) : m_pOwner(owner) {
        m_pOwner->AddRef();
        m_Position = from ? from->m_Position : 0;
        m_Version = from ? from->m_Version : (m_pOwner->*Version)();
    }
    virtual ~CVersionedEnum() { m_pOwner->Release(); }
    BOOL AreWeOutOfSync() { return (m_pOwner->*Version)() != m_Version; }

    std::atomic<LONG> m_cRef{1};
    int m_Position;
    LONG m_Version;
    Owner* m_pOwner; // holds a reference (a pin's is its filter's)
};

class KN_EXPORT CEnumPins final : public CVersionedEnum<CEnumPins, IEnumPins, IID_IEnumPins, IPin*, CBaseFilter,
                                                        &CBaseFilter::GetPinVersion> {
public:
    CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins);
    bool Take(IPin** out);
};

class KN_EXPORT CEnumMediaTypes final
    : public CVersionedEnum<CEnumMediaTypes, IEnumMediaTypes, IID_IEnumMediaTypes, AM_MEDIA_TYPE*, CBasePin,
                            &CBasePin::GetMediaTypeVersion> {
public:
    CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes);
    bool Take(AM_MEDIA_TYPE** out);
};
