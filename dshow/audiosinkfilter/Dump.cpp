/*
 * Collects incoming audio samples in memory and joins them into one block when the filter stops.
 * CDump owns the filter, its single input pin and the position object, and answers interface
 * queries for them. Samples pass from the pin's Receive to Write, which copies each one into a
 * list; Stop calls ClearBufferArray, which turns the list into the block that callers fetch. The
 * list, the block and their sizes are guarded by m_ReceiveLock, while m_Lock covers the filter's
 * state.
 */
#include "dshow/audiosinkfilter/Dump.h"

#include <algorithm>
#include <cstring>
#include <limits>

HRESULT CBuffer::fnSetBuffer(const BYTE* pData, LONG nSize) {
    // At least one byte is allocated, so an empty sample still has a valid pointer and null can
    // only mean that memory ran out.
    m_pBuffer.reset(new (std::nothrow) BYTE[nSize > 0 ? nSize : 1]);
    if (!m_pBuffer)
        return E_OUTOFMEMORY;
    if (nSize > 0)
        std::memcpy(m_pBuffer.get(), pData, static_cast<size_t>(nSize));
    m_nSize = nSize;
    return S_OK;
}

// ---- the filter --------------------------------------------------------------

CDumpFilter::CDumpFilter(CDump* pDump, LPUNKNOWN pUnk, CCritSec* pLock, HRESULT* phr)
    : CBaseFilter(nullptr, pUnk, pLock, CLSID_IAudioBufferRenderFilter, phr), m_pDump(pDump) {}

CBasePin* CDumpFilter::GetPin(int n) {
    return n == 0 ? m_pDump->m_pPin.get() : nullptr;
}

// The samples are joined here, before the base class stops the pin. m_Lock is taken first and
// m_ReceiveLock inside ClearBufferArray; other code that needs both should keep that order.
HRESULT CDumpFilter::Stop() {
    CAutoLock lock(&m_pDump->m_Lock);
    if (!m_pDump->ClearBufferArray())
        return E_OUTOFMEMORY;
    return CBaseFilter::Stop();
}

// ---- the pin -----------------------------------------------------------------

CDumpInputPin::CDumpInputPin(CDump* pDump, LPUNKNOWN, CBaseFilter* pFilter, CCritSec* pLock,
                             CCritSec* pReceiveLock, HRESULT* phr)
    : CRenderedInputPin("CDumpInputPin", pFilter, pLock, phr, u"Input"), m_pDump(pDump),
      m_pReceiveLock(pReceiveLock) {}

HRESULT CDumpInputPin::CheckMediaType(const CMediaType* pmt) {
    CAutoLock lock(m_pReceiveLock);
    // Only audio described by a WAVEFORMATEX block is accepted.
    if (IsEqualGUID(pmt->majortype, MEDIATYPE_Audio) && IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx))
        return S_OK;
    return E_INVALIDARG;
}

HRESULT CDumpInputPin::Receive(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    CAutoLock lock(m_pReceiveLock);
    REFERENCE_TIME tStart = 0, tStop = 0;
    pSample->GetTime(&tStart, &tStop);
    m_tLast = tStart;
    BYTE* pbData = nullptr;
    HRESULT hr = pSample->GetPointer(&pbData);
    if (FAILED(hr))
        return hr;
    // Write takes the same receive lock again, which works because a critical section may be
    // re-entered by the thread that holds it. Its failure code goes back to the sender.
    return m_pDump->Write(pbData, pSample->GetActualDataLength());
}

HRESULT CDumpInputPin::EndOfStream() {
    // Waits for a Receive in progress, so the end is not signalled before the last sample is
    // stored.
    CAutoLock lock(m_pReceiveLock);
    return CRenderedInputPin::EndOfStream();
}

HRESULT CDumpInputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
    m_tLast = 0;
    return S_OK;
}

HRESULT CDumpInputPin::BreakConnect() {
    // The position object exists only once someone has asked for a seeking interface.
    if (m_pDump->m_pPosition)
        m_pDump->m_pPosition->ForceRefresh();
    return CRenderedInputPin::BreakConnect();
}

// ---- the object --------------------------------------------------------------

CUnknown* CDump::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* dump = new (std::nothrow) CDump(pUnk, phr);
    if (!dump && phr)
        *phr = E_OUTOFMEMORY;
    return dump;
}

CDump::CDump(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown("CDump", pUnk) {
    m_pFilter.reset(new (std::nothrow) CDumpFilter(this, GetOwner(), &m_Lock, phr));
    if (!m_pFilter) {
        if (phr)
            *phr = E_OUTOFMEMORY;
        // The pin is built on the filter, so without a filter none is made.
        return;
    }
    m_pPin.reset(new (std::nothrow) CDumpInputPin(this, GetOwner(), m_pFilter.get(), &m_Lock, &m_ReceiveLock, phr));
    if (!m_pPin && phr)
        *phr = E_OUTOFMEMORY;
}

// Goes from dependents to what they depend on: the position object was made with the pin, and the
// pin with the filter.
CDump::~CDump() {
    m_BufArray.clear();
    m_pPosition.reset();
    m_pPin.reset();
    m_pFilter.reset();
}

HRESULT CDump::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    CAutoLock lock(&m_Lock);
    if (IsEqualIID(riid, IID_IAudioBufferRenderFilter))
        return GetInterface(static_cast<IAudioBufferRenderFilter*>(this), ppv);
    // The inner objects have this object's owner as their outer unknown, so their ordinary
    // QueryInterface would lead back here without end; the non-delegating one has to be called.
    if (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist))
        return m_pFilter->NonDelegatingQueryInterface(riid, ppv);
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
        // Made at the first request and kept. If construction fails, nothing is stored, and the
        // next request tries again.
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            std::unique_ptr<CPosPassThru> position(
                new (std::nothrow) CPosPassThru("Dump Pass Through", GetOwner(), &hr, m_pPin.get()));
            if (!position)
                return E_OUTOFMEMORY;
            if (FAILED(hr))
                return hr;
            m_pPosition = std::move(position);
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CDump::Write(const BYTE* pData, LONG lDataLength) {
    if (lDataLength < 0)
        return E_INVALIDARG;
    CAutoLock lock(&m_ReceiveLock);
    // The collected size is reported as a LONG.
    if (m_collected + lDataLength > std::numeric_limits<LONG>::max())
        return E_OUTOFMEMORY;
    auto buffer = std::make_unique<CBuffer>();
    HRESULT hr = buffer->fnSetBuffer(pData, lDataLength);
    if (FAILED(hr))
        return hr;
    // The copy is listed before the total grows, so m_collected stays the sum of the listed sizes.
    m_BufArray.push_back(std::move(buffer));
    m_collected += lDataLength;
    return S_OK;
}

BOOL CDump::ClearBufferArray() {
    CAutoLock lock(&m_ReceiveLock);
    // A run without samples leaves the previous block in place.
    if (m_BufArray.empty())
        return TRUE;
    // Samples came but all were empty: the old block is dropped and no new one is made.
    if (m_collected == 0) {
        m_pBufData.reset();
        m_nBufSize = 0;
        m_BufArray.clear();
        return TRUE;
    }
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[static_cast<size_t>(m_collected)]);
    // Nothing has been changed yet, so a failed allocation leaves both the old block and the
    // samples as they were.
    if (!block)
        return FALSE;
    size_t at = 0;
    // Samples of 4, 0 and 6 bytes give a block of 10, with the third copied to offset 4.
    for (const auto& buffer : m_BufArray) {
        if (buffer->Size() > 0)
            std::memcpy(block.get() + at, buffer->Data(), static_cast<size_t>(buffer->Size()));
        at += static_cast<size_t>(buffer->Size());
    }
    m_pBufData = std::move(block);
    m_nBufSize = static_cast<LONG>(m_collected);
    m_BufArray.clear();
    m_collected = 0;
    return TRUE;
}

HRESULT CDump::GetBufferSize(LONG* pSize) {
    if (!pSize)
        return E_POINTER;
    CAutoLock lock(&m_ReceiveLock);
    *pSize = m_nBufSize != 0 ? m_nBufSize : static_cast<LONG>(m_collected);
    // Remembered as the limit for GetBufferData, since more samples may arrive between the two
    // calls.
    m_reported = *pSize;
    return S_OK;
}

HRESULT CDump::GetBufferData(BYTE* pData) {
    if (!pData)
        return E_POINTER;
    CAutoLock lock(&m_ReceiveLock);
    // The caller's memory holds what GetBufferSize reported, and no more.
    size_t room = static_cast<size_t>(m_reported);
    // The block wins over newer samples, in line with GetBufferSize; the smaller of the two sizes
    // guards against a block replaced since the size was reported.
    if (m_pBufData) {
        std::memcpy(pData, m_pBufData.get(), std::min(room, static_cast<size_t>(m_nBufSize)));
        return S_OK;
    }
    size_t at = 0;
    for (const auto& buffer : m_BufArray) {
        // The last sample may be cut: with 10 bytes reported and three samples of 4, the copies
        // are 4, 4 and 2. The offset never passes room, so the subtraction cannot wrap.
        size_t n = std::min(room - at, static_cast<size_t>(buffer->Size()));
        if (n > 0)
            std::memcpy(pData + at, buffer->Data(), n);
        at += n;
        if (at == room)
            break;
    }
    return S_OK;
}
