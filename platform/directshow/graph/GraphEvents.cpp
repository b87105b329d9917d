/*
 * Carries events from the filters to the application. GraphEventSink::Notify receives them, folds
 * the renderers' EC_COMPLETE reports into one, and passes them to Queue, which stores them,
 * signals the event handle and posts to the notify window; GetEvent takes them out in order. A
 * second path, Complete to WaitForCompletion, keeps one final code until ResetCompletion clears
 * it. The shared state is under m_eventLock rather than the graph's m_lock, so a filter thread can
 * report while a state change holds m_lock.
 */
#include "platform/directshow/graph/FilterGraph.h"
#include "platform/user/Messages.h"

namespace kn::dshow {

// Locks m_eventLock itself, so it must not be called with that lock held.
void FilterGraph::Queue(LONG code, LONG_PTR p1, LONG_PTR p2) {
    HWND window = nullptr;
    UINT message = 0;
    LONG_PTR param = 0;
    {
        std::lock_guard<std::mutex> g(m_eventLock);
        // With notifications off the event is dropped altogether: nothing is stored and no message
        // is posted.
        if (m_notifyFlags & AM_MEDIAEVENT_NONOTIFY)
            return;
        m_events.push_back({code, p1, p2});
        SetEvent(m_eventHandle);
        // Copied under the lock so that window, message and parameter belong together; the post
        // itself happens after the lock is released.
        window = m_notifyWindow;
        message = m_notifyMessage;
        param = m_notifyParam;
    }
    if (window)
        PostMessage(window, message, 0, param);
}

void FilterGraph::Complete(LONG code) {
    std::lock_guard<std::mutex> g(m_eventLock);
    // The first code stands. An abort after completion does not replace it until ResetCompletion.
    if (m_completionCode != 0)
        return;
    m_completionCode = code;
    SetEvent(m_completionHandle);
}

void FilterGraph::ResetCompletion() {
    std::lock_guard<std::mutex> g(m_eventLock);
    m_completionCode = 0;
    ResetEvent(m_completionHandle);
    // Forgets which renderers have finished, so that each can report again in the next playback.
    m_completed.clear();
}

// From any thread, also after every filter has left the graph.
HRESULT GraphEventSink::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    FilterGraph* g = m_graph;
    if (EventCode == EC_COMPLETE) {
        bool all = false;
        bool passOn = false;
        {
            std::lock_guard<std::mutex> lock(g->m_eventLock);
            if (!g->m_defaultComplete) {
                passOn = true;
            } else {
                // The pointer only identifies the filter and is never dereferenced, so the filter
                // may already be gone.
                auto* filter = reinterpret_cast<IBaseFilter*>(EventParam2);
                if (std::find(g->m_completed.begin(), g->m_completed.end(), filter) == g->m_completed.end()) {
                    g->m_completed.push_back(filter);
                    // True only for the report that fills the count. With two renderers the first
                    // gives 1 of 2 and nothing is sent, the second gives 2 of 2; a repeat from the
                    // same filter is not added.
                    all = static_cast<int>(g->m_completed.size()) == g->m_renderers;
                }
            }
        }
        if (passOn) {
            // With default handling cancelled, each renderer's event goes to the application and
            // the completion handle is left alone.
            g->Queue(EventCode, EventParam1, EventParam2);
        } else if (all) {
            // One EC_COMPLETE for the graph, once every renderer has finished.
            g->Queue(EC_COMPLETE, S_OK, 0);
            // After Queue, so that a thread woken by WaitForCompletion finds the event already
            // stored, unless notifications are off.
            g->Complete(EC_COMPLETE);
        }
        return S_OK;
    }
    g->Queue(EventCode, EventParam1, EventParam2);
    if (EventCode == EC_USERABORT || EventCode == EC_ERRORABORT)
        g->Complete(EventCode);
    return S_OK;
}

// Gives out the graph's own handle, not a duplicate, so the caller must not close it.
HRESULT GraphEvents::GetEventHandle(OAEVENT* hEvent) {
    if (!hEvent)
        return E_POINTER;
    *hEvent = reinterpret_cast<OAEVENT>(m_graph->m_eventHandle);
    return S_OK;
}

HRESULT GraphEvents::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) {
    if (!lEventCode || !lParam1 || !lParam2)
        return E_POINTER;
    *lEventCode = 0;
    *lParam1 = *lParam2 = 0;
    DWORD timeout = msTimeout < 0 ? INFINITE : static_cast<DWORD>(msTimeout);
    for (;;) {
        // Waits without m_eventLock, since Queue needs that lock to store an event and signal the
        // handle.
        if (WaitForSingleObject(m_graph->m_eventHandle, timeout) != WAIT_OBJECT_0)
            return E_ABORT;
        std::lock_guard<std::mutex> g(m_graph->m_eventLock);
        // The handle can be signalled with nothing left to take, when another thread took the
        // event between the wait and the lock.
        if (m_graph->m_events.empty()) {
            ResetEvent(m_graph->m_eventHandle);
            if (timeout == 0)
                return E_ABORT;
            continue;
        }
        FilterGraph::Event e = m_graph->m_events.front();
        m_graph->m_events.erase(m_graph->m_events.begin());
        // Reset only with the last event, so that further calls return at once while others
        // remain.
        if (m_graph->m_events.empty())
            ResetEvent(m_graph->m_eventHandle);
        *lEventCode = e.code;
        *lParam1 = e.param1;
        *lParam2 = e.param2;
        return S_OK;
    }
}

// Does not consume the completion: later calls return the same code until ResetCompletion runs at
// a seek or a fresh start.
HRESULT GraphEvents::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
    if (!pEvCode)
        return E_POINTER;
    *pEvCode = 0;
    DWORD timeout = msTimeout < 0 ? INFINITE : static_cast<DWORD>(msTimeout);
    if (WaitForSingleObject(m_graph->m_completionHandle, timeout) != WAIT_OBJECT_0)
        return E_ABORT;
    std::lock_guard<std::mutex> g(m_graph->m_eventLock);
    *pEvCode = m_graph->m_completionCode;
    return S_OK;
}

HRESULT GraphEvents::CancelDefaultHandling(LONG lEvCode) {
    if (lEvCode != EC_COMPLETE)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> g(m_graph->m_eventLock);
    m_graph->m_defaultComplete = false;
    return S_OK;
}

HRESULT GraphEvents::RestoreDefaultHandling(LONG lEvCode) {
    if (lEvCode != EC_COMPLETE)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> g(m_graph->m_eventLock);
    m_graph->m_defaultComplete = true;
    return S_OK;
}

HRESULT GraphEvents::FreeEventParams(LONG, LONG_PTR, LONG_PTR) {
    return S_OK;
}

// A null window stops the messages, but events are still stored and the handle still signalled.
HRESULT GraphEvents::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) {
    std::lock_guard<std::mutex> g(m_graph->m_eventLock);
    m_graph->m_notifyWindow = reinterpret_cast<HWND>(hwnd);
    m_graph->m_notifyMessage = static_cast<UINT>(lMsg);
    m_graph->m_notifyParam = lInstanceData;
    return S_OK;
}

HRESULT GraphEvents::SetNotifyFlags(LONG lNoNotifyFlags) {
    if (lNoNotifyFlags & ~AM_MEDIAEVENT_NONOTIFY)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> g(m_graph->m_eventLock);
    m_graph->m_notifyFlags = lNoNotifyFlags;
    if (lNoNotifyFlags & AM_MEDIAEVENT_NONOTIFY) {
        // Events already stored are discarded too, and the handle is reset to match the empty
        // queue.
        m_graph->m_events.clear();
        ResetEvent(m_graph->m_eventHandle);
    }
    return S_OK;
}

HRESULT GraphEvents::GetNotifyFlags(LONG* lplNoNotifyFlags) {
    if (!lplNoNotifyFlags)
        return E_POINTER;
    std::lock_guard<std::mutex> g(m_graph->m_eventLock);
    *lplNoNotifyFlags = m_graph->m_notifyFlags;
    return S_OK;
}

} // namespace kn::dshow
