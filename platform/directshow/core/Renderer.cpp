/*
 * Holds each incoming sample on the upstream thread until its time on the reference clock, then
 * hands it to DoRenderSample. The input pin forwards its calls to the renderer, where Receive
 * stores the sample, WaitForTime blocks on a clock advise, and Render draws and counts it. Stop,
 * Pause, Run and flushes come from other threads: they change the state, then set m_ThreadSignal
 * so that the blocked thread looks again. m_InterfaceLock guards state changes and m_RendererLock
 * the pending sample, the advise and the end-of-stream flags; where both are held, m_InterfaceLock
 * is taken first.
 */
#include "platform/directshow/core/Renderer.h"

// ---- CRendererInputPin ------------------------------------------------------

CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name)
    : CBaseInputPin("Renderer input pin", pRenderer, &pRenderer->m_InterfaceLock, phr, Name),
      m_pRenderer(pRenderer) {}

HRESULT CRendererInputPin::EndOfStream() {
    return m_pRenderer->EndOfStream();
}

// The pin is marked as flushing before the renderer wakes its waiting thread, so that the thread
// finds IsFlushing true and gives up its sample.
HRESULT CRendererInputPin::BeginFlush() {
    {
        CAutoLock lock(&m_pRenderer->m_InterfaceLock);
        CBaseInputPin::BeginFlush();
    }
    return m_pRenderer->BeginFlush();
}

// The reverse order of BeginFlush: the renderer's state is reset while the pin still counts as
// flushing, so no new sample meets the old state.
HRESULT CRendererInputPin::EndFlush() {
    HRESULT hr = m_pRenderer->EndFlush();
    CAutoLock lock(&m_pRenderer->m_InterfaceLock);
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CRendererInputPin::Receive(IMediaSample* pMediaSample) {
    return m_pRenderer->Receive(pMediaSample);
}

HRESULT CRendererInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pRenderer->NewSegment(tStart, tStop, dRate);
}

// The renderer is asked first, and its failure leaves the base class's part undone.
HRESULT CRendererInputPin::BreakConnect() {
    HRESULT hr = m_pRenderer->BreakConnect();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = m_pRenderer->CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

// The pin takes the type first, so the renderer is told only of a type the base class has
// accepted.
HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt) {
    HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) {
    return m_pRenderer->CheckMediaType(pmt);
}

HRESULT CRendererInputPin::Active() {
    return m_pRenderer->OnStartStreaming();
}

HRESULT CRendererInputPin::Inactive() {
    m_pRenderer->OnStopStreaming();
    return CBaseInputPin::Inactive();
}

// ---- CBaseRenderer ----------------------------------------------------------

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass), m_RenderEvent(FALSE, phr),
      m_ThreadSignal(FALSE, phr), m_evComplete(TRUE, phr) {
    // Manual reset, and set from the start: no pause is pending, so GetState has nothing to wait
    // for.
    m_evComplete.Set();
}

CBaseRenderer::~CBaseRenderer() {
    ClearPendingSample();
    if (m_pPositionUnknown)
        m_pPositionUnknown->Release();
    delete m_pInputPin;
}

HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
        CAutoLock lock(&m_InterfaceLock);
        if (!m_pPositionUnknown) {
            // Made on the first request and kept until the destructor. It is aggregated by the
            // filter's owner, so reference counts on its interfaces go to the owner.
            HRESULT hr = CreatePosPassThru(GetOwner(), TRUE, GetPin(0), &m_pPositionUnknown);
            if (FAILED(hr))
                return hr;
            IMediaSeeking* seeking = nullptr;
            m_pPositionUnknown->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
            m_pPosition = static_cast<CRendererPosPassThru*>(seeking);
            // The query went to the outer object and back; its reference is the owner's.
            seeking->Release();
        }
        return m_pPositionUnknown->QueryInterface(riid, ppv);
    }
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualProp))
        return GetInterface(static_cast<IQualProp*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

namespace {
// Shared by the figures that are not measured here: they read as zero, with only the null check in
// common.
HRESULT Zero(int* out) {
    if (!out)
        return E_POINTER;
    *out = 0;
    return S_OK;
}
} // namespace

// Receive renders late samples instead of skipping them, so there are no drops to report.
HRESULT CBaseRenderer::get_FramesDroppedInRenderer(int* pcFrames) {
    return Zero(pcFrames);
}

HRESULT CBaseRenderer::get_FramesDrawn(int* pcFramesDrawn) {
    if (!pcFramesDrawn)
        return E_POINTER;
    *pcFramesDrawn = m_cFramesDrawn;
    return S_OK;
}

HRESULT CBaseRenderer::get_AvgFrameRate(int* piAvgFrameRate) {
    return Zero(piAvgFrameRate);
}

HRESULT CBaseRenderer::get_Jitter(int* iJitter) {
    return Zero(iJitter);
}

HRESULT CBaseRenderer::get_AvgSyncOffset(int* piAvg) {
    return Zero(piAvg);
}

HRESULT CBaseRenderer::get_DevSyncOffset(int* piDev) {
    return Zero(piDev);
}

CBasePin* CBaseRenderer::GetPin(int n) {
    CAutoLock lock(&m_InterfaceLock);
    if (n != 0)
        return nullptr;
    // The pin is made on first use rather than in the constructor; a pin whose constructor reports
    // failure is deleted, and the next call tries again.
    if (!m_pInputPin) {
        HRESULT hr = S_OK;
        m_pInputPin = new (std::nothrow) CRendererInputPin(this, &hr, u"In");
        if (m_pInputPin && FAILED(hr)) {
            delete m_pInputPin;
            m_pInputPin = nullptr;
        }
    }
    return m_pInputPin;
}

HRESULT CBaseRenderer::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!Id || !ppPin)
        return E_POINTER;
    CBasePin* pin = GetPin(0);
    if (pin && std::u16string(Id) == pin->Name())
        return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

// Called with m_RendererLock held. Resetting the event drops a signal that has already been given,
// which would otherwise end the next wait too early.
void CBaseRenderer::CancelAdvise() {
    if (m_dwAdvise && m_pClock)
        m_pClock->Unadvise(m_dwAdvise);
    m_dwAdvise = 0;
    m_RenderEvent.Reset();
}

void CBaseRenderer::ClearPendingSample() {
    CAutoLock lock(&m_RendererLock);
    if (m_pMediaSample) {
        m_pMediaSample->Release();
        m_pMediaSample = nullptr;
    }
}

// Tells whether a pause is complete. Without a connection, or during a flush, no sample can be
// expected, so waiting for one would only hold up the pause.
BOOL CBaseRenderer::IsReady() {
    return m_pMediaSample || m_bEOS || !m_pInputPin || !m_pInputPin->IsConnected() || m_pInputPin->IsFlushing();
}

HRESULT CBaseRenderer::Stop() {
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Stopped)
        return S_OK;
    // The base class changes the state first, so that the streaming thread, once woken below, sees
    // a stopped filter and leaves its wait.
    HRESULT hr = CBaseFilter::Stop();
    {
        CAutoLock sample(&m_RendererLock);
        m_bAbort = TRUE;
        CancelAdvise();
    }
    m_ThreadSignal.Set();
    if (m_pPosition)
        m_pPosition->ResetMediaTime();
    ClearPendingSample();
    // Releases a GetState call still waiting for a pause that will not complete now.
    m_evComplete.Set();
    return hr;
}

HRESULT CBaseRenderer::Pause() {
    CAutoLock lock(&m_InterfaceLock);
    FILTER_STATE old = m_State;
    if (old == State_Paused)
        return IsReady() ? S_OK : S_FALSE;
    if (old == State_Stopped) {
        // A fresh start clears what the last stop left behind. This must come before the base
        // class's Pause, since WaitForTime gives up at once while m_bAbort is set.
        CAutoLock sample(&m_RendererLock);
        m_bAbort = FALSE;
        m_bEOS = FALSE;
        m_bEOSDelivered = FALSE;
        m_SignalTime = 0;
    }
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    {
        CAutoLock sample(&m_RendererLock);
        // An advise set while running is void now, as the next Run brings a new start time. The
        // pending sample stays, and WaitForTime sets a new advise for it then.
        CancelAdvise();
        if (IsReady())
            m_evComplete.Set();
        else
            m_evComplete.Reset();
    }
    m_ThreadSignal.Set();
    return IsReady() ? S_OK : S_FALSE;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME StartTime) {
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Running)
        return S_OK;
    HRESULT hr = CBaseFilter::Run(StartTime);
    if (FAILED(hr))
        return hr;
    // Running ends any wait for a first sample, and the signal below makes a thread held since the
    // pause set its advise.
    m_evComplete.Set();
    m_ThreadSignal.Set();
    return S_OK;
}

HRESULT CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State) {
    if (!State)
        return E_POINTER;
    // Only a pause can be incomplete. No lock is taken here, so that Receive can deliver the
    // sample this waits for.
    if (m_State == State_Paused && !m_evComplete.Wait(dwMSecs)) {
        *State = m_State;
        return VFW_S_STATE_INTERMEDIATE;
    }
    *State = m_State;
    return S_OK;
}

// Blocks the streaming thread until the stream time comes: S_OK means go ahead,
// VFW_E_STATE_CHANGED that a stop, a flush or the loss of the sample ended the wait. While paused
// no advise is set, and the loop sleeps until m_ThreadSignal. No lock is held during the sleep, so
// other threads can change the state.
HRESULT CBaseRenderer::WaitForTime(REFERENCE_TIME streamTime, bool forSample) {
    for (;;) {
        {
            CAutoLock sample(&m_RendererLock);
            if (m_bAbort || m_State == State_Stopped || m_pInputPin->IsFlushing())
                return VFW_E_STATE_CHANGED;
            if (forSample && !m_pMediaSample)
                return VFW_E_STATE_CHANGED;
            if (m_State == State_Running) {
                if (!m_pClock)
                    return S_OK;
                // A wake-up by m_ThreadSignal may leave the advise standing, and the cookie keeps
                // a second one from being set. The clock adds the two times: a start of 1,000,000
                // and a stream time of 400,000 fire at 1,400,000.
                if (!m_dwAdvise) {
                    HRESULT hr = m_pClock->AdviseTime(m_tStart, streamTime,
                                                      reinterpret_cast<HEVENT>(static_cast<HANDLE>(m_RenderEvent)),
                                                      &m_dwAdvise);
                    // Without a working advise the sample is rendered at once rather than held for
                    // ever.
                    if (FAILED(hr)) {
                        m_dwAdvise = 0;
                        return S_OK;
                    }
                }
            }
        }
        HANDLE handles[2] = {m_RenderEvent, m_ThreadSignal};
        DWORD r = kn::dshow::StreamingActivity::Wait(2, handles, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0) {
            CAutoLock sample(&m_RendererLock);
            // A pause or flush may have cancelled the advise just after the event fired; the
            // cookie is 0 then and the loop looks again. A fired one-shot advise needs no
            // Unadvise.
            if (m_dwAdvise && m_State == State_Running) {
                m_dwAdvise = 0;
                return S_OK;
            }
        }
    }
}

HRESULT CBaseRenderer::Receive(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    REFERENCE_TIME start = 0, end = 0;
    bool timed = false;
    {
        CAutoLock lock(&m_InterfaceLock);
        // Named with its class because a virtual call would come back through the pin's own
        // Receive to this method without end.
        HRESULT hr = m_pInputPin->CBaseInputPin::Receive(pSample);
        if (hr != S_OK)
            return hr;
        AM_SAMPLE2_PROPERTIES* props = m_pInputPin->SampleProps();
        if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType) {
            CMediaType changed(*props->pMediaType);
            hr = SetMediaType(&changed);
            if (FAILED(hr))
                return hr;
        }
        // Samples for preroll come before the start of the segment.
        if (props->dwSampleFlags & AM_SAMPLE_PREROLL)
            return S_OK;
        CAutoLock sample(&m_RendererLock);
        // One sample is held at a time; the upstream thread stays in this call until its sample is
        // done with.
        if (m_pMediaSample)
            return E_UNEXPECTED;
        if (m_bEOS)
            return VFW_E_SAMPLE_REJECTED_EOS;
        timed = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
        start = props->tStart;
        // Without a stop time the sample has no length, so it is never counted as late below.
        end = (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? props->tStop : props->tStart;
        m_pMediaSample = pSample;
        m_pMediaSample->AddRef();
        // The first sample completes the pause, and a GetState call waiting for it returns.
        if (m_State == State_Paused) {
            OnReceiveFirstSample(pSample);
            m_evComplete.Set();
        }
    }
    // Both locks are free by now. Holding m_InterfaceLock during the wait would block the Stop or
    // Run that is to end it.
    HRESULT hr = timed ? WaitForTime(start, true) : S_OK;
    if (!timed) {
        // An untimed sample is rendered as soon as the filter runs.
        for (;;) {
            {
                CAutoLock sample(&m_RendererLock);
                if (m_bAbort || m_State == State_Stopped || m_pInputPin->IsFlushing() || !m_pMediaSample) {
                    hr = VFW_E_STATE_CHANGED;
                    break;
                }
                if (m_State == State_Running)
                    break;
            }
            kn::dshow::StreamingActivity::Wait(static_cast<HANDLE>(m_ThreadSignal), INFINITE);
        }
    }
    // Everything is checked again, as the state may have changed since the wait ended. The lock is
    // kept while rendering, so a stop or flush waits until the sample has been drawn.
    CAutoLock sample(&m_RendererLock);
    if (hr == S_OK && m_pMediaSample && m_State == State_Running) {
        if (timed && m_pClock) {
            CRefTime now;
            // Late means behind by more than the sample's own length: for 100 to 140, a stream
            // time of 150 is 50 behind and counts, while 130 does not.
            if (SUCCEEDED(StreamTime(now)) && now.m_time - start > end - start && end > start)
                ++m_cFramesLate;
        }
        // EndOfStream waits for this time before it reports completion.
        if (timed)
            m_SignalTime = end;
        Render(m_pMediaSample);
    }
    // A stop or flush may have released the sample already, hence the test.
    if (m_pMediaSample) {
        m_pMediaSample->Release();
        m_pMediaSample = nullptr;
    }
    return S_OK;
}

// Called with m_RendererLock held. The frame is counted whatever DoRenderSample returns.
HRESULT CBaseRenderer::Render(IMediaSample* pMediaSample) {
    OnRenderStart(pMediaSample);
    HRESULT hr = DoRenderSample(pMediaSample);
    OnRenderEnd(pMediaSample);
    ++m_cFramesDrawn;
    if (m_pPosition) {
        REFERENCE_TIME start = 0, end = 0;
        if (SUCCEEDED(pMediaSample->GetTime(&start, &end))) {
            // Sample times count from the start of the segment: a sample at 20 in a segment that
            // starts at 500 is registered at 520.
            REFERENCE_TIME segment = m_pInputPin->CurrentStartTime();
            m_pPosition->RegisterMediaTime(start + segment, end + segment);
        }
    }
    return hr;
}

HRESULT CBaseRenderer::EndOfStream() {
    REFERENCE_TIME signalTime = 0;
    {
        CAutoLock lock(&m_InterfaceLock);
        HRESULT hr = m_pInputPin->CheckStreaming();
        if (hr != S_OK)
            return hr;
        CAutoLock sample(&m_RendererLock);
        if (m_bEOS)
            return S_OK;
        // Set before the wait, so that further samples are refused and a repeated call returns at
        // once. It also completes a pause for a stream that ended without a sample.
        m_bEOS = TRUE;
        signalTime = m_SignalTime;
        if (m_State == State_Paused)
            m_evComplete.Set();
    }
    if (m_pPosition)
        m_pPosition->EOS();
    // The end is reported when the last sample's end time has come.
    if (SUCCEEDED(WaitForTime(signalTime, false)))
        SendEndOfStream();
    return S_OK;
}

void CBaseRenderer::SendEndOfStream() {
    {
        // The flag is tested and set under the lock, so EC_COMPLETE goes out once until a flush or
        // a restart clears it. The event itself is sent with this lock released.
        CAutoLock sample(&m_RendererLock);
        if (m_bEOSDelivered || !m_bEOS || m_State != State_Running)
            return;
        m_bEOSDelivered = TRUE;
    }
    NotifyEvent(EC_COMPLETE, S_OK, 0);
}

// The pin is already marked as flushing here. The advise is cancelled and the waiting thread
// woken, and the sample is released without being drawn.
HRESULT CBaseRenderer::BeginFlush() {
    {
        CAutoLock sample(&m_RendererLock);
        CancelAdvise();
    }
    m_ThreadSignal.Set();
    ClearPendingSample();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
    CAutoLock lock(&m_InterfaceLock);
    CAutoLock sample(&m_RendererLock);
    CancelAdvise();
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    // The end time of a sample from before the flush must not delay the next end of stream.
    m_SignalTime = 0;
    if (m_pPosition)
        m_pPosition->ResetMediaTime();
    // A paused renderer waits again for its first sample.
    if (m_State == State_Paused)
        m_evComplete.Reset();
    return S_OK;
}
