#pragma once
// Stream control for output pins (a capture pin, a tee's outputs): the
// pin asks CheckStreamState for each sample whether to deliver or discard
// it, by its reference time against the start and stop set through
// IAMStreamControl. With neither set, the stream flows. A start at
// MAXLONGLONG holds the stream until a new start; a stop at MAXLONGLONG
// never comes; a null time is now. Starting and stopping are reported to
// the graph as EC_STREAM_CONTROL_STARTED and _STOPPED with the pin and the
// cookie.

#include "platform/directshow/core/Amfilter.h"
#include "platform/directshow/core/CaptureInterfaces.h"
#include "platform/directshow/core/WxUtil.h"

class KN_EXPORT CBaseStreamControl : public IAMStreamControl {
public:
    enum StreamControlState { STREAM_FLOWING = 0x1000, STREAM_DISCARDING };

    CBaseStreamControl(HRESULT* phr = nullptr);
    virtual ~CBaseStreamControl();

    // IAMStreamControl (the owner's IUnknown answers for it)
    STDMETHODIMP StartAt(const REFERENCE_TIME* ptStart, DWORD dwCookie) override;
    STDMETHODIMP StopAt(const REFERENCE_TIME* ptStop, BOOL bSendExtra, DWORD dwCookie) override;
    STDMETHODIMP GetInfo(AM_STREAM_INFO* pInfo) override;

    // What the owning pin passes on: where events go and which pin it is,
    // the graph's clock, and the filter's state with its start time.
    void SetFilterGraph(IMediaEventSink* pSink, IPin* pPin);
    void SetSyncSource(IReferenceClock* pClock);
    void NotifyFilterState(FILTER_STATE newState, REFERENCE_TIME tStart = 0);
    // All three from the pin's filter, for a pin to call from Active (as
    // Paused), Run and Inactive (as Stopped).
    void FollowFilter(CBasePin* pPin, FILTER_STATE newState, REFERENCE_TIME tStart = 0);

    // Whether the sample (stream times) goes out.
    StreamControlState CheckStreamState(IMediaSample* pSample);

private:
    // The reference time "now" means: the clock's time, or when stopped or
    // without a clock, before any sample.
    REFERENCE_TIME Now();
    void Notify(long code, DWORD cookie);

    CCritSec m_lock;
    IMediaEventSink* m_pSink = nullptr; // not held: the graph outlives the pin's use of it
    IPin* m_pPin = nullptr;
    IReferenceClock* m_pClock = nullptr; // holds a reference
    FILTER_STATE m_state = State_Stopped;
    REFERENCE_TIME m_tRunStart = 0;

    bool m_startDefined = false, m_stopDefined = false;
    REFERENCE_TIME m_tStart = 0, m_tStop = 0;
    DWORD m_startCookie = 0, m_stopCookie = 0;
    bool m_sendExtra = false;
    bool m_flowing = true; // what the last sample did
};
