#pragma once
// The objects of the audio buffer renderer: CDump, the COM object that
// holds the collected audio and aggregates the filter and its pin.

#include <memory>
#include <vector>

#include "dshow/audiosinkfilter/AudioBufferRender.h"

class CDump;

// One sample's data.
class CBuffer {
public:
    // E_OUTOFMEMORY when the copy cannot be made.
    HRESULT fnSetBuffer(const BYTE* pData, LONG nSize);
    const BYTE* Data() const { return m_pBuffer.get(); }
    LONG Size() const { return m_nSize; }

private:
    std::unique_ptr<BYTE[]> m_pBuffer;
    LONG m_nSize = 0;
};

class CDumpFilter final : public CBaseFilter {
public:
    CDumpFilter(CDump* pDump, LPUNKNOWN pUnk, CCritSec* pLock, HRESULT* phr);

    CBasePin* GetPin(int n) override;
    int GetPinCount() override { return 1; }
    // Joins the run's samples, then stops; E_OUTOFMEMORY (not stopped) when
    // they cannot be joined.
    STDMETHODIMP Stop() override;

private:
    CDump* m_pDump;
};

class CDumpInputPin final : public CRenderedInputPin {
public:
    CDumpInputPin(CDump* pDump, LPUNKNOWN pUnk, CBaseFilter* pFilter, CCritSec* pLock, CCritSec* pReceiveLock,
                  HRESULT* phr);

    // Audio with a WAVEFORMATEX format block; anything else E_INVALIDARG.
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }
    HRESULT BreakConnect() override;

private:
    CDump* m_pDump;
    CCritSec* m_pReceiveLock;
    REFERENCE_TIME m_tLast = 0;
};

class CDump final : public CUnknown, public IAudioBufferRenderFilter {
public:
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CDump(LPUNKNOWN pUnk, HRESULT* phr);
    ~CDump() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP GetBufferSize(LONG* pSize) override;
    STDMETHODIMP GetBufferData(BYTE* pData) override;

    // Keeps a copy of one sample; E_OUTOFMEMORY (the sample dropped) when
    // it cannot, or when the collected audio would pass the largest LONG.
    HRESULT Write(const BYTE* pData, LONG lDataLength);
    // Joins the collected samples into one block; false when memory runs out.
    BOOL ClearBufferArray();

private:
    friend class CDumpFilter;
    friend class CDumpInputPin;

    std::unique_ptr<CDumpFilter> m_pFilter;
    std::unique_ptr<CDumpInputPin> m_pPin;
    CCritSec m_Lock;
    CCritSec m_ReceiveLock;
    std::unique_ptr<CPosPassThru> m_pPosition;
    std::vector<std::unique_ptr<CBuffer>> m_BufArray;
    LONGLONG m_collected = 0; // the bytes in m_BufArray
    std::unique_ptr<BYTE[]> m_pBufData;
    LONG m_nBufSize = 0;
    LONG m_reported = 0; // the size the last GetBufferSize reported
};
