#pragma once
// Push sources: CSource holds output pins of type CSourceStream, each of
// which runs a streaming thread that fills buffers (FillBuffer) and
// delivers them downstream while the filter is paused or running.
//
// FillBuffer returns S_OK to deliver the sample, S_FALSE to end the stream
// (end of stream is delivered) or an error (end of stream is delivered and
// EC_ERRORABORT reported) — except that a failure while a request to the
// thread waits (a live source's WaitForStreamTime was cut short) delivers
// nothing and goes on with the request. A streaming thread that has not
// stopped within 5 seconds makes Stop fail with VFW_E_TIMEOUT.

#include "platform/directshow/core/Amfilter.h"

class CSourceStream;

class KN_EXPORT CSource : public CBaseFilter {
public:
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr);
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // Pins add and remove themselves.
    HRESULT AddPin(CSourceStream* pStream);
    HRESULT RemovePin(CSourceStream* pStream);
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    int FindPinNumber(IPin* iPin);

    CCritSec* pStateLock() { return &m_cStateLock; }

protected:
    int m_iPins = 0;
    CSourceStream** m_paStreams = nullptr;
    CCritSec m_cStateLock;
};

class KN_EXPORT CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
    ~CSourceStream() override;

    // The requests of the streaming thread.
    enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

protected:
    CSource* m_pFilter;

    virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }

    // For a live source's FillBuffer: waits until the pin has been run and
    // the graph's clock reaches `streamTime` (at once without a clock). S_OK
    // then; S_FALSE when a request to the thread (to stop) came first.
    HRESULT WaitForStreamTime(REFERENCE_TIME streamTime);

    // Starts the thread when the filter leaves Stopped, ends it when it
    // stops again.
    HRESULT Active() override;
    HRESULT Inactive() override;
    // Wakes a live source waiting for the filter to run.
    HRESULT Run(REFERENCE_TIME tStart) override;

    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT, kStopTimeout)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT, kStopTimeout)); }
    HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN, kStopTimeout)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE, kStopTimeout)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP, kStopTimeout)); }

    DWORD ThreadProc() override;
    virtual HRESULT DoBufferProcessingLoop();

    // One type: position 0 of GetMediaType(int, ...) is GetMediaType(CMediaType*).
    HRESULT CheckMediaType(const CMediaType* pMediaType) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    virtual HRESULT GetMediaType(CMediaType* pMediaType);

    static constexpr DWORD kStopTimeout = 5000;

    // Stops the streaming thread, lets it exit and waits for its end, each
    // within the timeout; a thread whose earlier Stop timed out too.
    HRESULT EndThread(DWORD timeout);

private:
    CAMEvent m_evRunning{TRUE}; // set from the pin's Run to its Inactive

public:
    STDMETHODIMP QueryId(LPWSTR* Id) override;
};
