#pragma once
// Renderers: CBaseRenderer takes one sample at a time on its input pin,
// holds it until its start time on the filter's clock and renders it
// (DoRenderSample). A paused renderer holds its first sample and reports
// the pause complete; a renderer without a clock renders at once. A late
// sample is rendered at once, never dropped. End of stream is reported
// (EC_COMPLETE) once the end time of the last sample has come.

#include "platform/directshow/core/Amfilter.h"
#include "platform/directshow/core/PosPassThru.h"

class CBaseRenderer;

class KN_EXPORT CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name);

    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP Receive(IMediaSample* pMediaSample) override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

protected:
    CBaseRenderer* m_pRenderer;
};

class KN_EXPORT CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags, public IQualProp {
    friend class CRendererInputPin;

public:
    CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CBaseRenderer() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    // IQualProp: the renderer never drops a sample; the timing figures are
    // not kept.
    STDMETHODIMP get_FramesDroppedInRenderer(int* pcFrames) override;
    STDMETHODIMP get_FramesDrawn(int* pcFramesDrawn) override;
    STDMETHODIMP get_AvgFrameRate(int* piAvgFrameRate) override;
    STDMETHODIMP get_Jitter(int* iJitter) override;
    STDMETHODIMP get_AvgSyncOffset(int* piAvg) override;
    STDMETHODIMP get_DevSyncOffset(int* piDev) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME StartTime) override;
    // VFW_S_STATE_INTERMEDIATE while paused without a sample or end of stream.
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    virtual HRESULT CheckMediaType(const CMediaType*) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual HRESULT BreakConnect() { return S_OK; }
    // The sample a paused renderer holds (to show a still frame).
    virtual void OnReceiveFirstSample(IMediaSample*) {}
    virtual HRESULT OnStartStreaming() { return S_OK; }
    virtual HRESULT OnStopStreaming() { return S_OK; }
    // Called before and after DoRenderSample.
    virtual void OnRenderStart(IMediaSample*) {}
    virtual void OnRenderEnd(IMediaSample*) {}

    virtual HRESULT Receive(IMediaSample* pMediaSample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

    // Samples drawn, and of them those drawn more than one sample duration late.
    LONG FramesDrawn() const { return m_cFramesDrawn; }
    LONG FramesLate() const { return m_cFramesLate; }

    CCritSec* InterfaceLock() { return &m_InterfaceLock; }

protected:
    // The time may come for the pending sample (or the end of stream):
    // waits for it; S_OK to render, an error when the wait was abandoned.
    HRESULT WaitForTime(REFERENCE_TIME streamTime, bool forSample);
    void CancelAdvise();
    void ClearPendingSample();
    BOOL IsReady();
    void SendEndOfStream();
    HRESULT Render(IMediaSample* pMediaSample);

    CRendererInputPin* m_pInputPin = nullptr;
    CRendererPosPassThru* m_pPosition = nullptr;
    IUnknown* m_pPositionUnknown = nullptr;
    CCritSec m_InterfaceLock; // the filter lock: state and connections
    CCritSec m_RendererLock;  // the pending sample and the flags below
    CAMEvent m_RenderEvent;   // the clock's advise
    CAMEvent m_ThreadSignal;  // a change of state for a waiting thread
    CAMEvent m_evComplete;    // set while the last change of state is complete
    IMediaSample* m_pMediaSample = nullptr;
    DWORD_PTR m_dwAdvise = 0;
    BOOL m_bEOS = FALSE;
    BOOL m_bEOSDelivered = FALSE;
    BOOL m_bAbort = FALSE;
    REFERENCE_TIME m_SignalTime = 0; // end of the last sample rendered
    std::atomic<LONG> m_cFramesDrawn{0};
    std::atomic<LONG> m_cFramesLate{0};
};
