/*
 * Declares the binary contracts through which a filter graph, its filters and their pins work
 * together. Filters join a graph and expose pins; connecting two pins settles a media type and,
 * for IMemInputPin, an allocator. While the graph is paused or running, samples from that
 * allocator pass downstream through Receive, and renderers time them against the reference clock.
 * The records at the end describe filters to IFilterMapper2. Base methods take the first vtable
 * slots and the rest follow in declaration order, so inserting, removing or moving a method breaks
 * callers that are already built.
 */
#pragma once
// The interfaces of filters, pins, samples, allocators, clocks, readers and
// the filter graph, in the slot order their callers use.

#include "platform/com/Moniker.h"
#include "platform/com/Persist.h"
#include "platform/directshow/core/DShowGuids.h"
#include "platform/directshow/core/DShowTypes.h"

// Pointers to these types appear in signatures before their definitions, for which a declaration
// is enough.
struct IPin;
struct IEnumPins;
struct IEnumMediaTypes;
struct IEnumFilters;
struct IReferenceClock;
struct IMediaSample;
struct IMemAllocator;

struct IPin : public IUnknown {
    // Connects this output pin to pReceivePin, with pmt (which may leave
    // parts as GUID_NULL) or with a type the two agree on.
    STDMETHOD(Connect)(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) PURE;
    // Called on an input pin by the output pin that connects to it.
    STDMETHOD(ReceiveConnection)(IPin* pConnector, const AM_MEDIA_TYPE* pmt) PURE;
    // Breaks this end only; the connected pin needs a call of its own, or it still believes it is
    // connected.
    STDMETHOD(Disconnect)() PURE;
    // The pin comes back with a reference that the caller releases; an unconnected pin fails with
    // VFW_E_NOT_CONNECTED.
    STDMETHOD(ConnectedTo)(IPin** pPin) PURE;
    STDMETHOD(ConnectionMediaType)(AM_MEDIA_TYPE* pmt) PURE;
    // The pFilter member of the result carries a reference when it is not null, and the caller
    // must release it.
    STDMETHOD(QueryPinInfo)(PIN_INFO* pInfo) PURE;
    STDMETHOD(QueryDirection)(PIN_DIRECTION* pPinDir) PURE;
    // The string comes from CoTaskMemAlloc and is freed by the caller. IBaseFilter::FindPin takes
    // the same id to find the pin again.
    STDMETHOD(QueryId)(LPWSTR* Id) PURE;
    // Refusal is S_FALSE, a success code, so callers compare with S_OK instead of using SUCCEEDED.
    STDMETHOD(QueryAccept)(const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(EnumMediaTypes)(IEnumMediaTypes** ppEnum) PURE;
    STDMETHOD(QueryInternalConnections)(IPin** apPin, ULONG* nPin) PURE;
    STDMETHOD(EndOfStream)() PURE;
    // Arrives outside the streaming thread, which may be blocked in Receive at that moment. The
    // pin has to free that thread and refuse samples until EndFlush.
    STDMETHOD(BeginFlush)() PURE;
    STDMETHOD(EndFlush)() PURE;
    // Sample times that follow count from tStart. With tStart at 50,000,000 (5 seconds in units of
    // 100 ns), a sample stamped 0 belongs 5 seconds into the source.
    STDMETHOD(NewSegment)(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) PURE;

protected:
    // Protected and not virtual: an interface pointer cannot be deleted, only released, and the
    // destructor takes no vtable slot.
    ~IPin() = default;
};

struct IEnumPins : public IUnknown {
    // Returns S_FALSE when fewer pins are left than asked for: a request for 4 with 3 left stores
    // 3 and sets pcFetched to 3. Each pin carries a reference for the caller to release.
    STDMETHOD(Next)(ULONG cPins, IPin** ppPins, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cPins) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumPins** ppEnum) PURE;

protected:
    ~IEnumPins() = default;
};

struct IEnumMediaTypes : public IUnknown {
    // Each type is a new AM_MEDIA_TYPE from CoTaskMemAlloc, freed by the
    // caller with DeleteMediaType.
    STDMETHOD(Next)(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cMediaTypes) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMediaTypes** ppEnum) PURE;

protected:
    ~IEnumMediaTypes() = default;
};

struct IBaseFilter;

struct IFilterGraph : public IUnknown {
    STDMETHOD(AddFilter)(IBaseFilter* pFilter, LPCWSTR pName) PURE;
    STDMETHOD(RemoveFilter)(IBaseFilter* pFilter) PURE;
    STDMETHOD(EnumFilters)(IEnumFilters** ppEnum) PURE;
    STDMETHOD(FindFilterByName)(LPCWSTR pName, IBaseFilter** ppFilter) PURE;
    // Connects the two pins with no filter between them, unlike IGraphBuilder::Connect.
    STDMETHOD(ConnectDirect)(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) PURE;
    STDMETHOD(Reconnect)(IPin* ppin) PURE;
    // Like IPin::Disconnect this handles one end, so breaking a connection takes a call for each
    // pin.
    STDMETHOD(Disconnect)(IPin* ppin) PURE;
    STDMETHOD(SetDefaultSyncSource)() PURE;

protected:
    ~IFilterGraph() = default;
};

struct IEnumFilters : public IUnknown {
    STDMETHOD(Next)(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) PURE;
    STDMETHOD(Skip)(ULONG cFilters) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumFilters** ppEnum) PURE;

protected:
    ~IEnumFilters() = default;
};

struct IMediaFilter : public IPersist {
    STDMETHOD(Stop)() PURE;
    STDMETHOD(Pause)() PURE;
    // tStart is the clock time at which stream time is 0. With tStart 100,000,000, a sample
    // stamped 20,000,000 is due when the clock reads 120,000,000.
    STDMETHOD(Run)(REFERENCE_TIME tStart) PURE;
    // VFW_S_STATE_INTERMEDIATE while a change of state is not complete.
    STDMETHOD(GetState)(DWORD dwMilliSecsTimeout, FILTER_STATE* State) PURE;
    // A null clock is valid: the filter then runs unsynchronised, and renderers show samples as
    // they arrive.
    STDMETHOD(SetSyncSource)(IReferenceClock* pClock) PURE;
    STDMETHOD(GetSyncSource)(IReferenceClock** pClock) PURE;

protected:
    ~IMediaFilter() = default;
};

struct IBaseFilter : public IMediaFilter {
    STDMETHOD(EnumPins)(IEnumPins** ppEnum) PURE;
    STDMETHOD(FindPin)(LPCWSTR Id, IPin** ppPin) PURE;
    STDMETHOD(QueryFilterInfo)(FILTER_INFO* pInfo) PURE;
    // A null pGraph tells the filter that it leaves the graph. The filter keeps pGraph without
    // AddRef, since the graph holds references to its filters and a counted one back would form a
    // cycle.
    STDMETHOD(JoinFilterGraph)(IFilterGraph* pGraph, LPCWSTR pName) PURE;
    STDMETHOD(QueryVendorInfo)(LPWSTR* pVendorInfo) PURE;

protected:
    ~IBaseFilter() = default;
};

struct IReferenceClock : public IUnknown {
    STDMETHOD(GetTime)(REFERENCE_TIME* pTime) PURE;
    // Sets hEvent (a kernel event handle) once the clock reaches
    // baseTime + streamTime.
    STDMETHOD(AdviseTime)
    (REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent, DWORD_PTR* pdwAdviseCookie) PURE;
    // Releases hSemaphore once at startTime and then every periodTime.
    STDMETHOD(AdvisePeriodic)
    (REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) PURE;
    // Periodic requests go on until they are cancelled here with the cookie from AdvisePeriodic.
    STDMETHOD(Unadvise)(DWORD_PTR dwAdviseCookie) PURE;

protected:
    ~IReferenceClock() = default;
};

struct IMediaSample : public IUnknown {
    STDMETHOD(GetPointer)(BYTE** ppBuffer) PURE;
    // Returns the capacity of the buffer in bytes, not an HRESULT. GetActualDataLength gives the
    // part in use, for example 1,000 bytes of a 4,096-byte buffer.
    STDMETHOD_(LONG, GetSize)() PURE;
    STDMETHOD(GetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
    STDMETHOD(SetTime)(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) PURE;
    // The answer is S_OK for yes and S_FALSE for no, so SUCCEEDED is true for both; IsPreroll and
    // IsDiscontinuity answer the same way.
    STDMETHOD(IsSyncPoint)() PURE;
    STDMETHOD(SetSyncPoint)(BOOL bIsSyncPoint) PURE;
    STDMETHOD(IsPreroll)() PURE;
    STDMETHOD(SetPreroll)(BOOL bIsPreroll) PURE;
    STDMETHOD_(LONG, GetActualDataLength)() PURE;
    STDMETHOD(SetActualDataLength)(LONG lLen) PURE;
    // Gives S_FALSE and a null pointer when the type has not changed since the last sample.
    // Otherwise the caller frees the copy with DeleteMediaType.
    STDMETHOD(GetMediaType)(AM_MEDIA_TYPE** ppMediaType) PURE;
    STDMETHOD(SetMediaType)(AM_MEDIA_TYPE* pMediaType) PURE;
    STDMETHOD(IsDiscontinuity)() PURE;
    STDMETHOD(SetDiscontinuity)(BOOL bDiscontinuity) PURE;
    STDMETHOD(GetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) PURE;
    STDMETHOD(SetMediaTime)(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) PURE;

protected:
    ~IMediaSample() = default;
};

struct IMediaSample2 : public IMediaSample {
    // cbProperties bounds how much of AM_SAMPLE2_PROPERTIES is copied, so a caller may ask for
    // just the leading fields.
    STDMETHOD(GetProperties)(DWORD cbProperties, BYTE* pbProperties) PURE;
    STDMETHOD(SetProperties)(DWORD cbProperties, const BYTE* pbProperties) PURE;

protected:
    ~IMediaSample2() = default;
};

struct IMemAllocator : public IUnknown {
    // pActual may differ from pRequest, so the caller has to check that the granted count and size
    // are enough.
    STDMETHOD(SetProperties)(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) PURE;
    STDMETHOD(GetProperties)(ALLOCATOR_PROPERTIES* pProps) PURE;
    STDMETHOD(Commit)() PURE;
    // Wakes every GetBuffer that waits, with VFW_E_NOT_COMMITTED.
    STDMETHOD(Decommit)() PURE;
    // Waits for a free sample (unless AM_GBF_NOWAIT) while committed.
    STDMETHOD(GetBuffer)
    (IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime, DWORD dwFlags) PURE;
    // Called by a sample when its last reference goes, to return it to the free list; users of a
    // sample just release it.
    STDMETHOD(ReleaseBuffer)(IMediaSample* pBuffer) PURE;

protected:
    ~IMemAllocator() = default;
};

struct IMemInputPin : public IUnknown {
    STDMETHOD(GetAllocator)(IMemAllocator** ppAllocator) PURE;
    // Tells the input pin which allocator the output pin chose. When bReadOnly is true, the input
    // pin must not change the sample data in place.
    STDMETHOD(NotifyAllocator)(IMemAllocator* pAllocator, BOOL bReadOnly) PURE;
    STDMETHOD(GetAllocatorRequirements)(ALLOCATOR_PROPERTIES* pProps) PURE;
    // S_FALSE asks the sender to stop sending, although it is a success code. A pin that keeps the
    // sample after returning must add its own reference.
    STDMETHOD(Receive)(IMediaSample* pSample) PURE;
    STDMETHOD(ReceiveMultiple)(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) PURE;
    STDMETHOD(ReceiveCanBlock)() PURE;

protected:
    ~IMemInputPin() = default;
};

// Byte ranges of a stream read by the filter downstream: queued requests
// on samples whose times carry byte positions times 10,000,000, or reads
// at once.
struct IAsyncReader : public IUnknown {
    STDMETHOD(RequestAllocator)
    (IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps, IMemAllocator** ppActual) PURE;
    // For bytes 512 up to 1,024 the sample's times are 5,120,000,000 and 10,240,000,000. dwUser
    // comes back from WaitForNext, to match the sample with its request.
    STDMETHOD(Request)(IMediaSample* pSample, DWORD_PTR dwUser) PURE;
    STDMETHOD(WaitForNext)(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) PURE;
    STDMETHOD(SyncReadAligned)(IMediaSample* pSample) PURE;
    // S_FALSE when fewer than llLength bytes were left before the end.
    STDMETHOD(SyncRead)(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) PURE;
    // pAvailable can be less than pTotal while the source is still arriving.
    STDMETHOD(Length)(LONGLONG* pTotal, LONGLONG* pAvailable) PURE;
    STDMETHOD(BeginFlush)() PURE;
    STDMETHOD(EndFlush)() PURE;

protected:
    ~IAsyncReader() = default;
};

struct IFileSourceFilter : public IUnknown {
    STDMETHOD(Load)(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) PURE;
    // The name (from CoTaskMemAlloc) and, when pmt is not null, the type.
    STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) PURE;

protected:
    ~IFileSourceFilter() = default;
};

struct IGraphBuilder : public IFilterGraph {
    // Connects the two pins, through intermediate filters when needed.
    STDMETHOD(Connect)(IPin* ppinOut, IPin* ppinIn) PURE;
    // Connects the output pin through filters until renderers.
    STDMETHOD(Render)(IPin* ppinOut) PURE;
    STDMETHOD(RenderFile)(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) PURE;
    STDMETHOD(AddSourceFilter)(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) PURE;
    STDMETHOD(SetLogFile)(DWORD_PTR hFile) PURE;
    // Meant for another thread while a connect or render is under way; ShouldOperationContinue
    // then answers S_FALSE.
    STDMETHOD(Abort)() PURE;
    STDMETHOD(ShouldOperationContinue)() PURE;

protected:
    ~IGraphBuilder() = default;
};

// Filters report events to the graph through this interface (from any
// thread).
struct IMediaEventSink : public IUnknown {
    STDMETHOD(Notify)(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) PURE;

protected:
    ~IMediaEventSink() = default;
};

// Quality messages between renderers and the filters that feed them.
typedef enum { Famine, Flood } QualityMessageType;
typedef struct {
    QualityMessageType Type;
    // In thousandths of the present rate: 1000 keeps it, and 800 asks a source of 30 frames a
    // second for 24.
    LONG Proportion;
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
} Quality;

struct IQualityControl : public IUnknown {
    STDMETHOD(Notify)(IBaseFilter* pSelf, Quality q) PURE;
    STDMETHOD(SetSink)(IQualityControl* piqc) PURE;

protected:
    ~IQualityControl() = default;
};

#define AM_FILTER_MISC_FLAGS_IS_RENDERER 0x00000001
#define AM_FILTER_MISC_FLAGS_IS_SOURCE 0x00000002

struct IAMFilterMiscFlags : public IUnknown {
    STDMETHOD_(ULONG, GetMiscFlags)() PURE;

protected:
    ~IAMFilterMiscFlags() = default;
};

// Renderer statistics.
struct IQualProp : public IUnknown {
    STDMETHOD(get_FramesDroppedInRenderer)(int* pcFrames) PURE;
    STDMETHOD(get_FramesDrawn)(int* pcFramesDrawn) PURE;
    // In frames per hundred seconds, so 2997 means 29.97 frames a second.
    STDMETHOD(get_AvgFrameRate)(int* piAvgFrameRate) PURE;
    STDMETHOD(get_Jitter)(int* iJitter) PURE;
    STDMETHOD(get_AvgSyncOffset)(int* piAvg) PURE;
    STDMETHOD(get_DevSyncOffset)(int* piDev) PURE;

protected:
    ~IQualProp() = default;
};

// Registration records of the filter mapper.
#define REG_PINFLAG_B_ZERO 0x1
// The flags combine in REGFILTERPINS2::dwFlags and match the BOOL members of REGFILTERPINS. An
// output pin that may have no instances or many is 0x1 | 0x4 | 0x8 = 0xD.
#define REG_PINFLAG_B_RENDERER 0x2
#define REG_PINFLAG_B_MANY 0x4
#define REG_PINFLAG_B_OUTPUT 0x8

typedef struct {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
} REGPINTYPES;

typedef struct {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
} REGPINMEDIUM;

typedef struct {
    LPCWSTR strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const WCHAR* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
} REGFILTERPINS;

typedef struct {
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
} REGFILTERPINS2;

typedef struct {
    DWORD dwVersion; // 1: rgPins, 2: rgPins2
    DWORD dwMerit;
    // Both arms share storage, so dwVersion must be set to match the arm that is filled.
    union {
        struct {
            ULONG cPins;
            const REGFILTERPINS* rgPins;
        };
        struct {
            ULONG cPins2;
            const REGFILTERPINS2* rgPins2;
        };
    };
} REGFILTER2;

struct IFilterMapper2 : public IUnknown {
    STDMETHOD(CreateCategory)(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) PURE;
    STDMETHOD(UnregisterFilter)(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) PURE;
    STDMETHOD(RegisterFilter)
    (REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory, LPCOLESTR szInstance,
     const REGFILTER2* prf2) PURE;
    // The type arrays hold pairs of major type and subtype, and the counts are of pairs:
    // cInputTypes 2 means 4 GUIDs at pInputTypes.
    STDMETHOD(EnumMatchingFilters)
    (IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit, BOOL bInputNeeded, DWORD cInputTypes,
     const GUID* pInputTypes, const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
     BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes, const REGPINMEDIUM* pMedOut,
     const CLSID* pPinCategoryOut) PURE;

protected:
    ~IFilterMapper2() = default;
};
