#pragma once
// Samples and allocators: CMediaSample (a buffer with times and flags),
// CBaseAllocator (a pool of samples with waiting for a free one) and
// CMemAllocator (samples over one block of memory).
//
// A sample handed out by GetBuffer holds a reference to its allocator and
// goes back to the pool when its last reference is released. Its actual
// data length starts equal to its buffer size.

#include <vector>

#include "platform/directshow/core/ComBase.h"
#include "platform/directshow/core/DShowInterfaces.h"
#include "platform/directshow/core/WxUtil.h"

class CBaseAllocator;

class KN_EXPORT CMediaSample : public IMediaSample2 {
public:
    CMediaSample(LPCTSTR pName, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    // At 0 the sample goes back to its allocator.
    STDMETHODIMP_(ULONG) Release() override;

    HRESULT SetPointer(BYTE* ptr, LONG cBytes);
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    // VFW_E_BUFFER_OVERFLOW for a length beyond the buffer (or below 0).
    STDMETHODIMP SetActualDataLength(LONG lLen) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

protected:
    friend class CBaseAllocator;

    // Ready for reuse: no times, flags or type.
    void Recycle();

    enum : DWORD { Sample_StopValid = AM_SAMPLE_STOPVALID, Sample_MediaTimeValid = 0x20000000 };

    DWORD m_dwFlags = 0;
    DWORD m_dwTypeSpecificFlags = 0;
    LPBYTE m_pBuffer;
    LONG m_lActual;
    LONG m_cbBuffer;
    CBaseAllocator* m_pAllocator;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONG m_MediaEnd = 0;
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
    DWORD m_dwStreamId = AM_STREAM_MEDIA;
    std::atomic<LONG> m_cRef{0};
};

class KN_EXPORT CBaseAllocator : public CUnknown, public IMemAllocator {
public:
    CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL bEvent = TRUE, BOOL fEnableReleaseCallback = FALSE);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                           DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

    BOOL IsCommitted() const { return m_bCommitted; }

protected:
    // Makes the samples (m_lCount of m_lSize bytes) when committed.
    virtual HRESULT Alloc();
    // Frees them once all are back after a Decommit.
    virtual void Free() = 0;

    // Lock held.
    BOOL AllSamplesFree() const { return static_cast<LONG>(m_lFree.size()) == m_lAllocated; }

    CCritSec m_cs;
    std::vector<CMediaSample*> m_lFree; // samples not handed out
    LONG m_lAllocated = 0;              // samples made
    LONG m_lCount = 0;
    LONG m_lSize = 0;
    LONG m_lAlignment = 0;
    LONG m_lPrefix = 0;
    BOOL m_bChanged = FALSE;
    BOOL m_bCommitted = FALSE;
    BOOL m_bDecommitInProgress = FALSE;

private:
    HANDLE m_hSem;         // released once per free sample a waiter may take
    LONG m_lWaiting = 0;   // threads waiting in GetBuffer
};

// The bytes a sample holds: VFW_E_BUFFER_OVERFLOW when its length is not
// within its buffer (a sample from another filter is not trusted).
KN_EXPORT HRESULT SampleBytes(IMediaSample* sample, BYTE** data, LONG* length);

// Sizes an allocator for at least `buffers` buffers of `bytes` (or what
// the peer asked, when more) with the peer's alignment and prefix; E_FAIL
// when the buffers it gives are smaller.
KN_EXPORT HRESULT SizeAllocator(IMemAllocator* allocator, const ALLOCATOR_PROPERTIES* peer, LONG buffers, LONG bytes);

// Copies the data, the times, the media times and the flags of one sample
// into another; VFW_E_BUFFER_OVERFLOW when the data does not fit.
KN_EXPORT HRESULT CopySample(IMediaSample* from, IMediaSample* to);

// What a reader pin (IAsyncReader) answers to RequestAllocator: the
// downstream pin's preferred allocator when it takes the properties with the
// reader's alignment, else a new memory allocator of them named `name`.
KN_EXPORT HRESULT ReaderAllocator(IMemAllocator* preferred, const ALLOCATOR_PROPERTIES* props, LONG alignment,
                                  const char* name, IMemAllocator** actual);

// The bytes a reader pin's sample asks for through its times (byte
// positions times UNITS), within a stream of `total` bytes: a request that
// runs past the end is cut there (rounded up to the alignment) and the
// sample's times are set to match. E_INVALIDARG for times before 0 or a
// start past the end, VFW_E_BUFFER_OVERFLOW when the buffer is too small.
KN_EXPORT HRESULT ReaderSampleRange(IMediaSample* sample, LONGLONG total, LONG alignment, LONGLONG* pos,
                                    LONG* length, BYTE** buffer);

class KN_EXPORT CMemAllocator : public CBaseAllocator {
public:
    CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CMemAllocator() override;

    // Alignment must be a power of two.
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

protected:
    HRESULT Alloc() override;
    void Free() override;
    void ReallyFree();

    LPBYTE m_pBuffer = nullptr;
};
