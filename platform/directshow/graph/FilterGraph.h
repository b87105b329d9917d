/*
 * Splits one COM object into a core class and a set of small part objects, one for each family of
 * interfaces. A client's call lands in a part, which reaches the private methods and fields of
 * FilterGraph through a back pointer; the parts declare no state of their own beyond it. Reference
 * counting and QueryInterface on a part go to the graph's owner, so a client sees a single object
 * with one lifetime. Rendering and connecting carry an Attempt along, so that a failed search can
 * be taken back.
 */
#pragma once
// The filter graph manager (CLSID_FilterGraph): the filters of one graph
// and their connections, intelligent connection, running and stopping,
// the event queue, seeking and the video window of its renderer.
//
// The graph answers IFilterGraph/IGraphBuilder, IMediaFilter,
// IMediaControl, IMediaEvent/IMediaEventEx, IMediaEventSink,
// IMediaSeeking, IMediaPosition and IVideoWindow. Each family of
// interfaces is a part object below that shares the graph's references.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/directshow/core/ComBase.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/directshow/core/ControlInterfaces.h"
#include "platform/directshow/core/WxUtil.h"

namespace kn::dshow {

// Needed ahead of GraphPart, which stores a pointer to the graph. The template's bodies use the
// complete class and therefore stand at the end of the header.
class FilterGraph;

// The IUnknown of a part object: the graph's.
template <class Interface> class GraphPart : public Interface {
public:
    // Takes no reference. The part's AddRef counts on the graph itself, so a counted back pointer
    // would be a reference the graph holds on itself, and its count could not reach zero.
    explicit GraphPart(FilterGraph* graph) : m_graph(graph) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

protected:
    // Protected and not virtual, so a part cannot be deleted through a GraphPart pointer; it lives
    // and dies as a member of the graph.
    ~GraphPart() = default;
    // Stays valid for the part's whole life because the part is embedded in the graph it points
    // to.
    FilterGraph* m_graph;
};

class GraphBuilder final : public GraphPart<IGraphBuilder> {
public:
    using GraphPart::GraphPart;
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override;
    STDMETHODIMP Disconnect(IPin* ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;
    STDMETHODIMP Connect(IPin* ppinOut, IPin* ppinIn) override;
    STDMETHODIMP Render(IPin* ppinOut) override;
    STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
    STDMETHODIMP AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR hFile) override;
    STDMETHODIMP Abort() override;
    STDMETHODIMP ShouldOperationContinue() override;
};

// Kept apart from GraphControl because both interfaces have a Stop() and a Pause() with the same
// signature. In a single class one override would serve both; two classes let each interface have
// its own body.
class GraphMediaFilter final : public GraphPart<IMediaFilter> {
public:
    using GraphPart::GraphPart;
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
};

// Overrides none of the IDispatch methods that IMediaControl inherits, yet the graph creates it as
// a member, so NoDispatch has to supply them. The same holds for the other parts built on
// NoDispatch.
class GraphControl final : public GraphPart<kn::NoDispatch<IMediaControl>> {
public:
    using GraphPart::GraphPart;
    STDMETHODIMP Run() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    // The timeout is signed here and a DWORD in GraphMediaFilter::GetState. Converted to DWORD, -1
    // becomes 0xFFFFFFFF, which is INFINITE.
    STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override;
    STDMETHODIMP RenderFile(BSTR strFilename) override;
    STDMETHODIMP AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) override;
    STDMETHODIMP get_FilterCollection(IDispatch** ppUnk) override;
    STDMETHODIMP get_RegFilterCollection(IDispatch** ppUnk) override;
    STDMETHODIMP StopWhenReady() override;
};

// Answers for IMediaEvent as well, since IMediaEventEx derives from it and one object can stand
// for both.
class GraphEvents final : public GraphPart<kn::NoDispatch<IMediaEventEx>> {
public:
    using GraphPart::GraphPart;
    STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override;
    STDMETHODIMP GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
    STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
    STDMETHODIMP CancelDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP RestoreDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
    STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
    STDMETHODIMP SetNotifyFlags(LONG lNoNotifyFlags) override;
    STDMETHODIMP GetNotifyFlags(LONG* lplNoNotifyFlags) override;
};

// The entry side of the event queue: filters push events in here, while the application takes them
// out through GraphEvents.
class GraphEventSink final : public GraphPart<IMediaEventSink> {
public:
    using GraphPart::GraphPart;
    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;
};

class GraphSeeking final : public GraphPart<IMediaSeeking> {
public:
    using GraphPart::GraphPart;
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;
};

// Works in REFTIME, a double in seconds, where GraphSeeking takes LONGLONG positions. In media
// time, which counts 100 ns units, 1.5 seconds is 15000000.
class GraphPosition final : public GraphPart<kn::NoDispatch<IMediaPosition>> {
public:
    using GraphPart::GraphPart;
    STDMETHODIMP get_Duration(REFTIME* plength) override;
    // Despite its prefix, llTime is a floating point number of seconds, not a LONGLONG.
    STDMETHODIMP put_CurrentPosition(REFTIME llTime) override;
    STDMETHODIMP get_CurrentPosition(REFTIME* pllTime) override;
    STDMETHODIMP get_StopTime(REFTIME* pllTime) override;
    STDMETHODIMP put_StopTime(REFTIME llTime) override;
    STDMETHODIMP get_PrerollTime(REFTIME* pllTime) override;
    STDMETHODIMP put_PrerollTime(REFTIME llTime) override;
    STDMETHODIMP put_Rate(double dRate) override;
    STDMETHODIMP get_Rate(double* pdRate) override;
    STDMETHODIMP CanSeekForward(LONG* pCanSeekForward) override;
    STDMETHODIMP CanSeekBackward(LONG* pCanSeekBackward) override;
};

// Every call goes to the video window of the graph's renderer
// (E_NOINTERFACE when the graph has none).
class GraphVideoWindow final : public GraphPart<kn::NoDispatch<IVideoWindow>> {
public:
    using GraphPart::GraphPart;
    STDMETHODIMP put_Caption(BSTR v) override;
    STDMETHODIMP get_Caption(BSTR* v) override;
    STDMETHODIMP put_WindowStyle(LONG v) override;
    STDMETHODIMP get_WindowStyle(LONG* v) override;
    STDMETHODIMP put_WindowStyleEx(LONG v) override;
    STDMETHODIMP get_WindowStyleEx(LONG* v) override;
    STDMETHODIMP put_AutoShow(LONG v) override;
    STDMETHODIMP get_AutoShow(LONG* v) override;
    STDMETHODIMP put_WindowState(LONG v) override;
    STDMETHODIMP get_WindowState(LONG* v) override;
    STDMETHODIMP put_BackgroundPalette(LONG v) override;
    STDMETHODIMP get_BackgroundPalette(LONG* v) override;
    STDMETHODIMP put_Visible(LONG v) override;
    STDMETHODIMP get_Visible(LONG* v) override;
    STDMETHODIMP put_Left(LONG v) override;
    STDMETHODIMP get_Left(LONG* v) override;
    STDMETHODIMP put_Width(LONG v) override;
    STDMETHODIMP get_Width(LONG* v) override;
    STDMETHODIMP put_Top(LONG v) override;
    STDMETHODIMP get_Top(LONG* v) override;
    STDMETHODIMP put_Height(LONG v) override;
    STDMETHODIMP get_Height(LONG* v) override;
    STDMETHODIMP put_Owner(OAHWND v) override;
    STDMETHODIMP get_Owner(OAHWND* v) override;
    STDMETHODIMP put_MessageDrain(OAHWND v) override;
    STDMETHODIMP get_MessageDrain(OAHWND* v) override;
    STDMETHODIMP get_BorderColor(LONG* v) override;
    STDMETHODIMP put_BorderColor(LONG v) override;
    STDMETHODIMP get_FullScreenMode(LONG* v) override;
    STDMETHODIMP put_FullScreenMode(LONG v) override;
    STDMETHODIMP SetWindowForeground(LONG v) override;
    STDMETHODIMP NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) override;
    STDMETHODIMP SetWindowPosition(LONG l, LONG t, LONG w, LONG h) override;
    STDMETHODIMP GetWindowPosition(LONG* l, LONG* t, LONG* w, LONG* h) override;
    STDMETHODIMP GetMinIdealImageSize(LONG* w, LONG* h) override;
    STDMETHODIMP GetMaxIdealImageSize(LONG* w, LONG* h) override;
    STDMETHODIMP GetRestorePosition(LONG* l, LONG* t, LONG* w, LONG* h) override;
    STDMETHODIMP HideCursor(LONG v) override;
    STDMETHODIMP IsCursorHidden(LONG* v) override;

private:
    HRESULT Window(IVideoWindow** out);
};

class FilterGraph final : public CUnknown {
public:
    // pUnk is the outer object when the graph is aggregated and null otherwise. The parts ask
    // GetOwner() on each call, so they need not know which case applies.
    explicit FilterGraph(LPUNKNOWN pUnk);
    ~FilterGraph() override;

    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    // Asking a part for an interface leads back here by way of the owner. This method therefore
    // has to hand out the parts directly; passing the request on to a part would go round in a
    // circle.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

private:
    // The parts work on private methods and fields through m_graph, so a new part class needs its
    // own friend line here.
    friend class GraphBuilder;
    friend class GraphMediaFilter;
    friend class GraphControl;
    friend class GraphEvents;
    friend class GraphEventSink;
    friend class GraphSeeking;
    friend class GraphPosition;
    friend class GraphVideoWindow;
    template <class> friend class GraphPart;

    // A plain struct without a destructor: copying a Member adds no reference and erasing one
    // releases none. Code that takes an entry out of m_filters has to release the filter itself.
    struct Member {
        IBaseFilter* filter; // holds a reference
        std::u16string name;
    };
    // The parameters are raw values that may stand for pointers, depending on the code. Dropping
    // an Event frees nothing; an application gives parameters back through FreeEventParams.
    struct Event {
        LONG code;
        LONG_PTR param1;
        LONG_PTR param2;
    };
    // What one Render or Connect call has added, to be taken back on failure.
    struct Attempt {
        // Undo gets a count into this list and takes back what came after it. With 5 filters added
        // and a count of 2, the last three go and the first two stay.
        std::vector<IBaseFilter*> filters;           // added, in order (no references)
        // The struct releases nothing when it goes out of scope, so an attempt has to be ended by
        // Undo or Keep for these references to be let go.
        std::vector<std::pair<IPin*, IPin*>> links;   // connections made (references held)
        int steps = 0;
    };

    // Membership and connection (FilterGraph.cpp).
    HRESULT AddFilterLocked(IBaseFilter* filter, LPCWSTR name);
    HRESULT RemoveFilterLocked(IBaseFilter* filter);
    bool Contains(IBaseFilter* filter);
    HRESULT ConnectDirectLocked(IPin* out, IPin* in, const AM_MEDIA_TYPE* pmt, Attempt* attempt);
    // depth is passed by value and the attempt by reference, so nested calls each have their own
    // depth but record their work in one shared Attempt.
    HRESULT RenderPin(IPin* out, int depth, Attempt& attempt);
    HRESULT RenderInto(IBaseFilter* filter, IPin* out, int depth, Attempt& attempt);
    // The caller supplies the step to carry out with a filter as tryIt, which leaves this method
    // independent of whether the goal is to render a pin or to reach a given input.
    HRESULT TryRegistered(IPin* out, Attempt& attempt, const std::function<HRESULT(IBaseFilter*)>& tryIt);
    // Returns counted pointers, so the filters in the list stay alive while the caller works
    // through it, even if the graph's membership changes meanwhile.
    std::vector<ComPtr<IBaseFilter>> Candidates(IPin* out, IBaseFilter* except);
    HRESULT RenderOutputs(IBaseFilter* filter, int depth, Attempt& attempt);
    HRESULT ConnectVia(IPin* out, IPin* in, int depth, Attempt& attempt);
    HRESULT TryIntermediate(IBaseFilter* filter, IPin* out, IPin* in, int depth, Attempt& attempt);
    // Takes back what the attempt did after the given counts; Keep ends it
    // keeping everything.
    void Undo(Attempt& attempt, size_t filters, size_t links);
    void Keep(Attempt& attempt);
    // This relation decides whether a connection would close a loop: a filter upstream of another
    // cannot take that filter's output without the data running in a circle.
    bool IsUpstreamOf(IBaseFilter* candidate, IBaseFilter* of);
    HRESULT AddSourceFilterLocked(LPCWSTR file, LPCWSTR name, IBaseFilter** ppFilter);
    HRESULT RenderFileLocked(LPCWSTR file);

    // State and clock (GraphControl.cpp).
    std::vector<IBaseFilter*> DownstreamFirst();
    HRESULT SetSyncSourceLocked(IReferenceClock* clock);
    HRESULT SetDefaultSyncSourceLocked();
    HRESULT PauseLocked();
    // given tells whether tStart was supplied. Zero is a legal REFERENCE_TIME, so the value alone
    // could not mark a start without a time, as in GraphControl::Run.
    HRESULT RunLocked(REFERENCE_TIME tStart, bool given);
    HRESULT StopLocked();
    HRESULT GetStateLocked(DWORD timeout, FILTER_STATE* state);
    REFERENCE_TIME ClockTime();
    REFERENCE_TIME StreamTime();
    int CountRenderers();

    // Events (GraphEvents.cpp).
    void Queue(LONG code, LONG_PTR p1, LONG_PTR p2);
    void Complete(LONG code);
    void ResetCompletion();

    // Seeking (GraphSeeking.cpp).
    std::vector<IMediaSeeking*> RendererSeeking();
    HRESULT MediaExtent(LONGLONG* duration, LONGLONG* stop);
    HRESULT CurrentMediaPosition(LONGLONG* position);
    HRESULT SeekMediaTime(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
    HRESULT ConvertVia(LONGLONG value, const GUID& from, const GUID& to, LONGLONG* out);
    // The counterpart of FromMediaTime. With media time as the common middle, a value in one
    // format can reach another without a direct rule for each pair.
    HRESULT ToMediaTime(LONGLONG value, const GUID& format, LONGLONG* out);
    HRESULT FromMediaTime(LONGLONG value, const GUID& format, LONGLONG* out);

    CCritSec m_lock;
    std::vector<Member> m_filters; // in the order they were added
    int m_nameCounter = 0;

    FILTER_STATE m_state = State_Stopped;
    bool m_transitionFailed = false;
    IReferenceClock* m_clock = nullptr; // holds a reference
    // A null m_clock alone could not tell a deliberate choice of no clock from no choice at all;
    // this flag keeps the two apart.
    bool m_clockChosen = false;          // SetSyncSource was called (a null clock included)
    // Stream time is the clock time less this value. With the clock at 70000000 and m_tStart at
    // 50000000, the stream has run 20000000 units of 100 ns, or 2 seconds.
    REFERENCE_TIME m_tStart = 0;         // clock time of stream time 0 while running
    REFERENCE_TIME m_pausedAt = 0;       // stream time when last paused
    // Added to stream time it gives the place in the media. At normal rate, a base of 100000000
    // and a stream time of 20000000 mean 12 seconds into the media.
    LONGLONG m_positionBase = 0;         // media time at stream time 0
    bool m_reseek = false;               // the sources must start at m_positionBase
    // Has no initializer here, unlike its neighbours, so the constructor must set it before a
    // seeking call compares it.
    GUID m_timeFormat;

    // Events.
    std::mutex m_eventLock;
    std::vector<Event> m_events;
    // Belongs to the contents of m_events: code that fills the empty queue or takes its last event
    // has to change both, or a waiting client would sleep through events or wake for none.
    HANDLE m_eventHandle;      // set while events wait
    HANDLE m_completionHandle; // set once the graph completed or was aborted
    LONG m_completionCode = 0;
    // SetNotifyWindow receives the window as an OAHWND, an integer type, and the message as a
    // LONG, so both are converted to be kept here. Null means that no window has been named.
    HWND m_notifyWindow = nullptr;
    UINT m_notifyMessage = 0;
    LONG_PTR m_notifyParam = 0;
    LONG m_notifyFlags = 0;
    bool m_defaultComplete = true;
    // Keeps the filters and not just a number, so a second report from the same renderer can be
    // recognized. The pointers serve as identities and must not outlive the filters' membership.
    std::vector<IBaseFilter*> m_completed; // renderers that reported EC_COMPLETE (no references)
    int m_renderers = 0;

    // The parts come last, so they are destroyed before the fields above. Passing this during
    // construction is harmless because a part's constructor only stores the pointer.
    GraphBuilder m_builder{this};
    GraphMediaFilter m_mediaFilter{this};
    GraphControl m_control{this};
    GraphEvents m_eventsPart{this};
    GraphEventSink m_sink{this};
    GraphSeeking m_seeking{this};
    GraphPosition m_position{this};
    GraphVideoWindow m_videoWindow{this};
};

// Goes to the owner, so a client can ask any part for any interface of the graph, for example
// IMediaSeeking from an IMediaControl pointer, and gets the same IUnknown from each of them.
template <class Interface> HRESULT GraphPart<Interface>::QueryInterface(REFIID riid, void** ppv) {
    return m_graph->GetOwner()->QueryInterface(riid, ppv);
}
// A reference to one part keeps the whole graph alive, along with all the other parts.
template <class Interface> ULONG GraphPart<Interface>::AddRef() {
    return m_graph->GetOwner()->AddRef();
}
// The last release destroys the graph and this part with it, so nothing here may touch m_graph
// after the call.
template <class Interface> ULONG GraphPart<Interface>::Release() {
    return m_graph->GetOwner()->Release();
}

} // namespace kn::dshow
