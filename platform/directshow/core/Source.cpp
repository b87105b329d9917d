#include "platform/directshow/core/Source.h"

#include <cstdio>
#include <cstring>

#include "platform/com/TaskMemory.h"

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT*)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid) : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::~CSource() {
    // Pins delete themselves from the table as they go.
    while (m_iPins > 0)
        delete m_paStreams[m_iPins - 1];
    delete[] m_paStreams;
}

int CSource::GetPinCount() {
    CAutoLock lock(&m_cStateLock);
    return m_iPins;
}

CBasePin* CSource::GetPin(int n) {
    CAutoLock lock(&m_cStateLock);
    if (n < 0 || n >= m_iPins)
        return nullptr;
    return m_paStreams[n];
}

HRESULT CSource::AddPin(CSourceStream* pStream) {
    CAutoLock lock(&m_cStateLock);
    auto** streams = new (std::nothrow) CSourceStream*[m_iPins + 1];
    if (!streams)
        return E_OUTOFMEMORY;
    for (int i = 0; i < m_iPins; ++i)
        streams[i] = m_paStreams[i];
    streams[m_iPins] = pStream;
    delete[] m_paStreams;
    m_paStreams = streams;
    ++m_iPins;
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pStream) {
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; ++i) {
        if (m_paStreams[i] != pStream)
            continue;
        for (int j = i; j + 1 < m_iPins; ++j)
            m_paStreams[j] = m_paStreams[j + 1];
        --m_iPins;
        IncrementPinVersion();
        return S_OK;
    }
    return S_FALSE;
}

HRESULT CSource::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!Id || !ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    // Pins are named by their number, from 1, as QueryId gives it.
    int n = 0;
    for (const WCHAR* p = Id; *p; ++p) {
        if (*p < u'0' || *p > u'9')
            return CBaseFilter::FindPin(Id, ppPin);
        n = n * 10 + (*p - u'0');
        if (n > 1000000)
            return VFW_E_NOT_FOUND;
    }
    CBasePin* pin = GetPin(n - 1);
    if (!pin)
        return VFW_E_NOT_FOUND;
    return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
}

int CSource::FindPinNumber(IPin* iPin) {
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; ++i)
        if (static_cast<IPin*>(m_paStreams[i]) == iPin)
            return i;
    return -1;
}

CSourceStream::CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* ps, LPCWSTR pPinName)
    : CAMThread(phr), CBaseOutputPin(pObjectName, ps, ps->pStateLock(), phr, pPinName), m_pFilter(ps) {
    HRESULT hr = m_pFilter->AddPin(this);
    if (FAILED(hr) && phr)
        *phr = hr;
}

CSourceStream::~CSourceStream() {
    m_pFilter->RemovePin(this);
    // A thread still running (a Stop that timed out) ends before the pin goes.
    EndThread(INFINITE);
    CAMThread::Close();
}

HRESULT CSourceStream::EndThread(DWORD timeout) {
    if (!ThreadExists())
        return S_OK;
    HRESULT hr = static_cast<HRESULT>(CallWorker(CMD_STOP, timeout));
    if (hr == VFW_E_TIMEOUT)
        return hr;
    hr = static_cast<HRESULT>(CallWorker(CMD_EXIT, timeout));
    if (hr == VFW_E_TIMEOUT)
        return hr;
    return CAMThread::Close(timeout) ? S_OK : VFW_E_TIMEOUT;
}

HRESULT CSourceStream::QueryId(LPWSTR* Id) {
    if (!Id)
        return E_POINTER;
    int n = m_pFilter->FindPinNumber(static_cast<IPin*>(this)) + 1;
    if (n < 1)
        return VFW_E_NOT_FOUND;
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", n);
    size_t len = std::strlen(digits);
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc((len + 1) * sizeof(WCHAR)));
    if (!*Id)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i <= len; ++i)
        (*Id)[i] = static_cast<WCHAR>(digits[i]);
    return S_OK;
}

HRESULT CSourceStream::Active() {
    CAutoLock lock(m_pFilter->pStateLock());
    if (m_pFilter->IsActive())
        return S_FALSE;
    if (!IsConnected())
        return S_OK;
    // The thread of a run whose Stop timed out is ended first.
    HRESULT hr = EndThread(kStopTimeout);
    if (FAILED(hr))
        return hr;
    hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    if (!Create())
        return E_FAIL;
    hr = Init();
    if (FAILED(hr))
        return hr;
    return Pause();
}

HRESULT CSourceStream::Run(REFERENCE_TIME tStart) {
    HRESULT hr = CBaseOutputPin::Run(tStart);
    if (SUCCEEDED(hr))
        m_evRunning.Set();
    return hr;
}

HRESULT CSourceStream::WaitForStreamTime(REFERENCE_TIME streamTime) {
    HANDLE request = GetRequestHandle();
    // Until the pin runs (its filter's state changes after its pins').
    HANDLE handles[2] = {request, m_evRunning};
    if (kn::dshow::StreamingActivity::Wait(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
        return S_FALSE;
    IReferenceClock* clock = nullptr;
    m_pFilter->GetSyncSource(&clock);
    if (!clock)
        return S_OK;
    CAMEvent due;
    DWORD_PTR cookie = 0;
    HRESULT hr = clock->AdviseTime(m_pFilter->StartTime(), streamTime,
                                   static_cast<HEVENT>(reinterpret_cast<LONG_PTR>(static_cast<HANDLE>(due))), &cookie);
    if (FAILED(hr)) {
        clock->Release();
        return S_OK;
    }
    handles[1] = due;
    DWORD woke = kn::dshow::StreamingActivity::Wait(2, handles, FALSE, INFINITE);
    clock->Unadvise(cookie);
    clock->Release();
    return woke == WAIT_OBJECT_0 ? S_FALSE : S_OK;
}

HRESULT CSourceStream::Inactive() {
    CAutoLock lock(m_pFilter->pStateLock());
    m_evRunning.Reset();
    if (!IsConnected())
        return S_OK;
    // Decommitting first wakes the thread if it waits for a buffer.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (FAILED(hr))
        return hr;
    return EndThread(kStopTimeout);
}

DWORD CSourceStream::ThreadProc() {
    Command com;
    do {
        com = static_cast<Command>(GetRequest());
        if (com != CMD_INIT)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (com != CMD_INIT);

    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);

    do {
        com = static_cast<Command>(GetRequest());
        switch (com) {
        case CMD_EXIT:
            Reply(S_OK);
            break;
        case CMD_RUN:
        case CMD_PAUSE:
            Reply(S_OK);
            DoBufferProcessingLoop();
            break;
        case CMD_STOP:
            Reply(S_OK);
            break;
        default:
            Reply(static_cast<DWORD>(E_NOTIMPL));
            break;
        }
    } while (com != CMD_EXIT);

    OnThreadDestroy();
    return 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
    OnThreadStartPlay();
    DWORD com = 0;
    do {
        while (!CheckRequest(&com)) {
            IMediaSample* sample = nullptr;
            HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr)) {
                // Decommitted: a request to stop follows. Waiting for it
                // counts this thread idle, so that a test's virtual clock
                // moves on meanwhile (the stop may depend on it).
                kn::dshow::StreamingActivity::Wait(GetRequestHandle(), 10);
                continue;
            }
            hr = FillBuffer(sample);
            // A stop asked for meanwhile (one that may have timed out while
            // FillBuffer took long) gets nothing more from this run, and a
            // fill cut short by any request is dropped: the loop takes the
            // request next.
            DWORD pending = 0;
            bool stopping = CheckRequest(&pending) && pending != CMD_RUN && pending != CMD_PAUSE;
            if (stopping || (FAILED(hr) && WaitForSingleObject(GetRequestHandle(), 0) == WAIT_OBJECT_0)) {
                sample->Release();
                continue;
            }
            if (hr == S_OK) {
                hr = Deliver(sample);
                sample->Release();
                if (hr != S_OK)
                    return S_OK; // downstream refused: it is stopping or flushing
            } else if (hr == S_FALSE) {
                sample->Release();
                DeliverEndOfStream();
                return S_OK;
            } else {
                sample->Release();
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
        if (com == CMD_RUN || com == CMD_PAUSE)
            Reply(S_OK);
        else if (com != CMD_STOP)
            Reply(static_cast<DWORD>(E_UNEXPECTED));
    } while (com != CMD_STOP);
    return S_FALSE;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType) {
    CAutoLock lock(m_pFilter->pStateLock());
    CMediaType mine;
    if (FAILED(GetMediaType(&mine)))
        return E_INVALIDARG;
    return mine == *pMediaType ? S_OK : E_INVALIDARG;
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(pMediaType);
}

HRESULT CSourceStream::GetMediaType(CMediaType*) {
    return E_UNEXPECTED;
}
