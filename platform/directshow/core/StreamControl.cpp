#include "platform/directshow/core/StreamControl.h"

#include <limits>

namespace {
constexpr REFERENCE_TIME kBeforeAll = std::numeric_limits<REFERENCE_TIME>::min();
} // namespace

CBaseStreamControl::CBaseStreamControl(HRESULT*) {}

CBaseStreamControl::~CBaseStreamControl() {
    if (m_pClock)
        m_pClock->Release();
}

REFERENCE_TIME CBaseStreamControl::Now() {
    REFERENCE_TIME now = 0;
    if (m_state == State_Stopped || !m_pClock || FAILED(m_pClock->GetTime(&now)))
        return kBeforeAll;
    return now;
}

HRESULT CBaseStreamControl::StartAt(const REFERENCE_TIME* ptStart, DWORD dwCookie) {
    CAutoLock lock(&m_lock);
    m_startDefined = true;
    m_tStart = ptStart ? *ptStart : Now();
    m_startCookie = dwCookie;
    return S_OK;
}

HRESULT CBaseStreamControl::StopAt(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) {
    CAutoLock lock(&m_lock);
    if (ptStop && *ptStop == MAXLONGLONG) {
        m_stopDefined = false;
        return S_OK;
    }
    m_stopDefined = true;
    m_tStop = ptStop ? *ptStop : Now();
    m_sendExtra = bSendExtra != FALSE;
    m_stopCookie = dwCookie;
    return S_OK;
}

HRESULT CBaseStreamControl::GetInfo(AM_STREAM_INFO* pInfo) {
    if (!pInfo)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *pInfo = {};
    pInfo->tStart = m_tStart;
    pInfo->tStop = m_tStop;
    pInfo->dwStartCookie = m_startCookie;
    pInfo->dwStopCookie = m_stopCookie;
    if (m_startDefined)
        pInfo->dwFlags |= AM_STREAM_INFO_START_DEFINED;
    if (m_stopDefined)
        pInfo->dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
    if (m_sendExtra)
        pInfo->dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
    if (!m_flowing)
        pInfo->dwFlags |= AM_STREAM_INFO_DISCARDING;
    return S_OK;
}

void CBaseStreamControl::SetFilterGraph(IMediaEventSink* pSink, IPin* pPin) {
    CAutoLock lock(&m_lock);
    m_pSink = pSink;
    m_pPin = pPin;
}

void CBaseStreamControl::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(&m_lock);
    if (pClock)
        pClock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = pClock;
}

void CBaseStreamControl::NotifyFilterState(FILTER_STATE newState, REFERENCE_TIME tStart) {
    CAutoLock lock(&m_lock);
    m_state = newState;
    if (newState == State_Running)
        m_tRunStart = tStart;
}

void CBaseStreamControl::FollowFilter(CBasePin* pPin, FILTER_STATE newState, REFERENCE_TIME tStart) {
    IMediaEventSink* sink = nullptr;
    if (IFilterGraph* graph = pPin->Filter()->GetFilterGraph()) {
        graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink));
        if (sink)
            sink->Release(); // the graph outlives its filters' streaming
    }
    SetFilterGraph(sink, pPin);
    IReferenceClock* clock = nullptr;
    pPin->Filter()->GetSyncSource(&clock);
    SetSyncSource(clock);
    if (clock)
        clock->Release();
    NotifyFilterState(newState, tStart);
}

void CBaseStreamControl::Notify(long code, DWORD cookie) {
    if (m_pSink)
        m_pSink->Notify(code, reinterpret_cast<LONG_PTR>(m_pPin), static_cast<LONG_PTR>(cookie));
}

CBaseStreamControl::StreamControlState CBaseStreamControl::CheckStreamState(IMediaSample* pSample) {
    CAutoLock lock(&m_lock);
    REFERENCE_TIME start = 0, stop = 0;
    REFERENCE_TIME at = pSample && SUCCEEDED(pSample->GetTime(&start, &stop)) ? start + m_tRunStart : Now();
    bool flow = true;
    bool stopped = false;
    if (m_startDefined && (m_tStart == MAXLONGLONG || at < m_tStart))
        flow = false;
    if (flow && m_stopDefined && at >= m_tStop) {
        stopped = true;
        // One sample past the stop goes out when asked for.
        flow = m_sendExtra && m_flowing;
    }
    if (flow && !m_flowing && m_startDefined)
        Notify(EC_STREAM_CONTROL_STARTED, m_startCookie);
    if (stopped && m_flowing)
        Notify(EC_STREAM_CONTROL_STOPPED, m_stopCookie);
    m_flowing = flow && !stopped;
    return flow ? STREAM_FLOWING : STREAM_DISCARDING;
}
