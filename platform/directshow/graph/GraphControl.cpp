/*
 * Moves the whole graph between stopped, paused and running, and keeps the stream time that goes
 * with it. The public state calls take m_lock and hand over to the Locked methods, which expect it
 * to be held. A run from stopped goes through PauseLocked first, and the transitions walk the
 * filters in DownstreamFirst order. Time rests on m_tStart while running, on m_pausedAt otherwise,
 * and on m_positionBase, the media position at stream time 0. StopLocked saves the position there,
 * and the next pause from stopped seeks the renderers back to it.
 */
#include <algorithm>
#include <functional>

#include "platform/directshow/core/RefClock.h"
#include "platform/directshow/graph/FilterGraph.h"
#include "platform/directshow/graph/GraphHelpers.h"

namespace kn::dshow {

namespace {
// In milliseconds, so ten seconds; the wait StopWhenReady passes on.
constexpr DWORD kReadyTimeout = 10000;
} // namespace

// Filters in the order state changes reach them: every filter after the
// filters downstream of it, so renderers come first.
std::vector<IBaseFilter*> FilterGraph::DownstreamFirst() {
    // Raw pointers without a reference of their own, so the list must not outlive a change to
    // m_filters.
    std::vector<IBaseFilter*> order;
    std::vector<IBaseFilter*> visiting;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* f) {
        // A filter already placed is not placed twice when two branches lead to it, and one still
        // being visited ends the recursion should the connections form a loop.
        if (std::find(order.begin(), order.end(), f) != order.end() ||
            std::find(visiting.begin(), visiting.end(), f) != visiting.end())
            return;
        visiting.push_back(f);
        for (ComPtr<IPin>& pin : PinsOf(f, PINDIR_OUTPUT, false)) {
            ComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(peer.Put())) && peer) {
                ComPtr<IBaseFilter> down = FilterOf(peer.Get());
                // A peer whose filter is not a member of this graph gets no state changes from it.
                if (down && Contains(down.Get()))
                    visit(down.Get());
            }
        }
        // Added only after the recursion into its outputs. With source, decoder and renderer
        // connected in a row, visiting the source gives renderer, decoder, source.
        order.push_back(f);
    };
    for (const Member& m : m_filters)
        visit(m.filter);
    return order;
}

// Without a clock, or when the clock fails, the system tick count stands in, so stream time
// advances even in a graph that was given a null clock.
REFERENCE_TIME FilterGraph::ClockTime() {
    REFERENCE_TIME now = 0;
    if (m_clock && SUCCEEDED(m_clock->GetTime(&now)))
        return now;
    return static_cast<REFERENCE_TIME>(GetTickCount64()) * MILLISECONDS;
}

// Depends on m_state, so a caller that needs the running value must read it before changing the
// state.
REFERENCE_TIME FilterGraph::StreamTime() {
    return m_state == State_Running ? ClockTime() - m_tStart : m_pausedAt;
}

// The number of EC_COMPLETE reports the event sink waits for. A renderer with no connected input
// gets no stream and would never report, so it does not count.
int FilterGraph::CountRenderers() {
    int n = 0;
    for (const Member& m : m_filters)
        if (IsRenderer(m.filter) && HasConnectedInput(m.filter))
            ++n;
    return n;
}

HRESULT FilterGraph::SetSyncSourceLocked(IReferenceClock* clock) {
    if (m_state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    // The new clock is referenced before the old one is released, so passing the current clock
    // again cannot destroy it in between.
    if (clock)
        clock->AddRef();
    if (m_clock)
        m_clock->Release();
    m_clock = clock;
    // Set for a null clock too: a caller who chose to have none does not get the default at the
    // next pause.
    m_clockChosen = true;
    HRESULT result = S_OK;
    // Every filter is told even after one has failed; the first failure is returned.
    for (const Member& m : m_filters) {
        HRESULT hr = m.filter->SetSyncSource(clock);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

// The audio renderer's clock when a filter offers one, else the system clock.
HRESULT FilterGraph::SetDefaultSyncSourceLocked() {
    ComPtr<IReferenceClock> chosen;
    // The first member that answers to IReferenceClock wins, in the order of m_filters.
    for (const Member& m : m_filters) {
        ComPtr<IReferenceClock> clock;
        if (SUCCEEDED(m.filter->QueryInterface(IID_IReferenceClock, clock.PutVoid())) && clock) {
            chosen = clock;
            break;
        }
    }
    if (!chosen) {
        HRESULT hr = S_OK;
        CUnknown* system = CSystemClock::CreateInstance(nullptr, &hr);
        if (!system)
            return E_OUTOFMEMORY;
        // A reference is held across the query; after the release, the one in chosen keeps the
        // clock alive.
        system->NonDelegatingAddRef();
        system->NonDelegatingQueryInterface(IID_IReferenceClock, chosen.PutVoid());
        system->NonDelegatingRelease();
    }
    return SetSyncSourceLocked(chosen.Get());
}

// Returns S_FALSE when a filter accepted the pause but has not finished it; GetStateLocked can
// then wait for it.
HRESULT FilterGraph::PauseLocked() {
    if (m_state == State_Paused)
        return S_OK;
    if (m_state == State_Stopped) {
        if (!m_clockChosen) {
            HRESULT hr = SetDefaultSyncSourceLocked();
            if (FAILED(hr))
                return hr;
        }
        // After a Stop the sources start again where the graph stopped.
        if (m_reseek) {
            LONGLONG at = m_positionBase;
            for (IMediaSeeking* s : RendererSeeking()) {
                s->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
                s->Release();
            }
            m_reseek = false;
        }
        // Must come before the guard below: ResetCompletion locks m_eventLock itself, and a
        // std::mutex cannot be locked twice by one thread.
        ResetCompletion();
        m_pausedAt = 0;
        std::lock_guard<std::mutex> g(m_eventLock);
        m_renderers = CountRenderers();
    } else {
        // Read while m_state is still State_Running, since StreamTime would otherwise return the
        // old m_pausedAt.
        m_pausedAt = StreamTime();
    }
    HRESULT result = S_OK;
    for (IBaseFilter* f : DownstreamFirst()) {
        HRESULT hr = f->Pause();
        if (FAILED(hr)) {
            // Filters already paused are taken back to stopped, so the graph is not left half way.
            StopLocked();
            return hr;
        }
        if (hr == S_FALSE)
            result = S_FALSE;
    }
    m_state = State_Paused;
    m_transitionFailed = false;
    return result;
}

// With given set, tStart is used as it is. Otherwise it is worked out: paused at 3 s with the
// clock at 100 s gives a start of 97 s, so at clock 101 s the stream time is 4 s.
HRESULT FilterGraph::RunLocked(REFERENCE_TIME tStart, bool given) {
    if (m_state == State_Running)
        return S_OK;
    if (m_state == State_Stopped) {
        HRESULT hr = PauseLocked();
        if (FAILED(hr))
            return hr;
    }
    // Stream time goes on from where it was paused.
    m_tStart = given ? tStart : ClockTime() - m_pausedAt;
    for (IBaseFilter* f : DownstreamFirst()) {
        HRESULT hr = f->Run(m_tStart);
        if (FAILED(hr)) {
            StopLocked();
            return hr;
        }
    }
    m_state = State_Running;
    return S_OK;
}

HRESULT FilterGraph::StopLocked() {
    // The position must be taken before the state changes, as it builds on StreamTime. A second
    // Stop skips this and keeps the saved position.
    if (m_state != State_Stopped) {
        LONGLONG position = 0;
        if (SUCCEEDED(CurrentMediaPosition(&position))) {
            m_positionBase = position;
            m_reseek = true;
        }
    }
    HRESULT result = S_OK;
    for (IBaseFilter* f : DownstreamFirst()) {
        HRESULT hr = f->Stop();
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    // A failed stop makes GetStateLocked report an intermediate state until a later pause or stop
    // succeeds.
    m_transitionFailed = FAILED(result);
    m_state = State_Stopped;
    m_pausedAt = 0;
    return result;
}

// Writes the state before anything can fail, so callers may read it whatever the result. A failing
// filter ends the loop, while an intermediate or cannot-cue answer is kept and the remaining
// filters are still asked.
HRESULT FilterGraph::GetStateLocked(DWORD timeout, FILTER_STATE* state) {
    *state = m_state;
    if (m_transitionFailed)
        return VFW_S_STATE_INTERMEDIATE;
    HRESULT result = S_OK;
    for (const Member& m : m_filters) {
        FILTER_STATE fs;
        HRESULT hr = m.filter->GetState(timeout, &fs);
        if (FAILED(hr))
            return hr;
        if (hr == VFW_S_STATE_INTERMEDIATE || hr == VFW_S_CANT_CUE)
            result = hr;
    }
    return result;
}

// ---- IMediaFilter -----------------------------------------------------------

HRESULT GraphMediaFilter::GetClassID(CLSID* pClassID) {
    if (!pClassID)
        return E_POINTER;
    *pClassID = CLSID_FilterGraph;
    return S_OK;
}

HRESULT GraphMediaFilter::Stop() {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->StopLocked();
}

HRESULT GraphMediaFilter::Pause() {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->PauseLocked();
}

HRESULT GraphMediaFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(&m_graph->m_lock);
    // A start time from IMediaFilter is taken literally, even 0; GraphControl::Run has the graph
    // work one out.
    return m_graph->RunLocked(tStart, true);
}

HRESULT GraphMediaFilter::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) {
    if (!State)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->GetStateLocked(dwMilliSecsTimeout, State);
}

HRESULT GraphMediaFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->SetSyncSourceLocked(pClock);
}

HRESULT GraphMediaFilter::GetSyncSource(IReferenceClock** pClock) {
    if (!pClock)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    *pClock = m_graph->m_clock;
    // The caller receives its own reference. A graph without a clock gives null and still S_OK.
    if (*pClock)
        (*pClock)->AddRef();
    return S_OK;
}

// ---- IMediaControl ----------------------------------------------------------

HRESULT GraphControl::Run() {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->RunLocked(0, false);
}

HRESULT GraphControl::Pause() {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->PauseLocked();
}

HRESULT GraphControl::Stop() {
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->StopLocked();
}

HRESULT GraphControl::GetState(LONG msTimeout, OAFilterState* pfs) {
    if (!pfs)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    FILTER_STATE state;
    // A negative timeout waits without limit.
    HRESULT hr = m_graph->GetStateLocked(msTimeout < 0 ? INFINITE : static_cast<DWORD>(msTimeout), &state);
    *pfs = state;
    return hr;
}

HRESULT GraphControl::RenderFile(BSTR strFilename) {
    if (!strFilename)
        return E_POINTER;
    CAutoLock lock(&m_graph->m_lock);
    return m_graph->RenderFileLocked(strFilename);
}

HRESULT GraphControl::AddSourceFilter(BSTR, IDispatch** ppUnk) {
    // The output is cleared even though the call is not implemented, so the caller does not
    // release a stray pointer.
    if (ppUnk)
        *ppUnk = nullptr;
    return E_NOTIMPL;
}

HRESULT GraphControl::get_FilterCollection(IDispatch** ppUnk) {
    if (ppUnk)
        *ppUnk = nullptr;
    return E_NOTIMPL;
}

HRESULT GraphControl::get_RegFilterCollection(IDispatch** ppUnk) {
    if (ppUnk)
        *ppUnk = nullptr;
    return E_NOTIMPL;
}

HRESULT GraphControl::StopWhenReady() {
    CAutoLock lock(&m_graph->m_lock);
    HRESULT hr = m_graph->PauseLocked();
    if (FAILED(hr))
        return hr;
    // Filters that never become ready (a stream that cannot be read) do not
    // keep the caller waiting for ever.
    FILTER_STATE state;
    // The result is ignored on purpose, since the graph is stopped next whether or not the filters
    // got ready.
    m_graph->GetStateLocked(kReadyTimeout, &state);
    return m_graph->StopLocked();
}

} // namespace kn::dshow
