/*
 * Implements pooled media samples, the allocators that lend them out, and helpers that size
 * allocators and copy or check samples. Commit builds the pool when there is none or the
 * properties changed, GetBuffer lends a free sample with one reference, and the last Release
 * clears it and hands it back through ReleaseBuffer. Each loan holds a reference on the
 * allocator's owner, so the pool outlives its samples. SetProperties comes before Commit and is
 * refused while committed or while samples are out. The free list and commit state are guarded by
 * m_cs; blocked callers sleep on a semaphore outside that lock.
 */
#include "platform/directshow/core/Allocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/TaskMemory.h"
#include "platform/directshow/core/MediaType.h"

// ---- CMediaSample -----------------------------------------------------------

CMediaSample::CMediaSample(LPCTSTR, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer, LONG length)
    : m_pBuffer(pBuffer), m_lActual(length), m_cbBuffer(length), m_pAllocator(pAllocator) {
    if (length < 0 && phr)
        *phr = VFW_E_BUFFER_OVERFLOW;
}

CMediaSample::~CMediaSample() {
    if (m_pMediaType)
        DeleteMediaType(m_pMediaType);
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMediaSample) || IsEqualIID(riid, IID_IMediaSample2))
        return GetInterface(static_cast<IMediaSample2*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() {
    return static_cast<ULONG>(++m_cRef);
}

ULONG CMediaSample::Release() {
    // The count is kept in a local because the sample may be in use again, or deleted, before this
    // method returns.
    LONG n = --m_cRef;
    if (n == 0) {
        // Cleaning comes before the return to the pool, since another thread may be handed the
        // sample as soon as it is on the free list.
        Recycle();
        // The allocator may be released (and this sample with it) inside.
        if (m_pAllocator)
            m_pAllocator->ReleaseBuffer(this);
        else
            delete this;
    }
    return static_cast<ULONG>(n > 0 ? n : 0);
}

void CMediaSample::Recycle() {
    // Clearing the flags also voids the time stamps, whose old values stay in the members. The
    // data length is reset later, in GetBuffer.
    m_dwFlags = 0;
    m_dwTypeSpecificFlags = 0;
    m_dwStreamId = AM_STREAM_MEDIA;
    if (m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
}

HRESULT CMediaSample::SetPointer(BYTE* ptr, LONG cBytes) {
    if (cBytes < 0)
        return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = ptr;
    m_cbBuffer = cBytes;
    m_lActual = cBytes;
    return S_OK;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

LONG CMediaSample::GetSize() {
    return m_cbBuffer;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (!(m_dwFlags & AM_SAMPLE_TIMEVALID))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    if (pTimeStart)
        *pTimeStart = m_Start;
    if (!(m_dwFlags & Sample_StopValid)) {
        // A start time alone: the stop is the start plus one.
        if (pTimeEnd)
            *pTimeEnd = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    if (pTimeEnd)
        *pTimeEnd = m_End;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    // Without a start there is no time at all, so a stop passed alone is ignored.
    if (!pTimeStart) {
        m_dwFlags &= ~(AM_SAMPLE_TIMEVALID | Sample_StopValid);
        return S_OK;
    }
    m_Start = *pTimeStart;
    m_dwFlags |= AM_SAMPLE_TIMEVALID;
    if (pTimeEnd) {
        m_End = *pTimeEnd;
        m_dwFlags |= Sample_StopValid;
    } else {
        m_dwFlags &= ~Sample_StopValid;
    }
    return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() {
    return (m_dwFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetSyncPoint(BOOL bIsSyncPoint) {
    if (bIsSyncPoint)
        m_dwFlags |= AM_SAMPLE_SPLICEPOINT;
    else
        m_dwFlags &= ~AM_SAMPLE_SPLICEPOINT;
    return S_OK;
}

HRESULT CMediaSample::IsPreroll() {
    return (m_dwFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetPreroll(BOOL bIsPreroll) {
    if (bIsPreroll)
        m_dwFlags |= AM_SAMPLE_PREROLL;
    else
        m_dwFlags &= ~AM_SAMPLE_PREROLL;
    return S_OK;
}

LONG CMediaSample::GetActualDataLength() {
    return m_lActual;
}

HRESULT CMediaSample::SetActualDataLength(LONG lLen) {
    if (lLen < 0 || lLen > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = lLen;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (!ppMediaType)
        return E_POINTER;
    *ppMediaType = nullptr;
    // Both are checked because SetProperties can clear the flag and leave the old type in place.
    // The copy returned belongs to the caller, who frees it with DeleteMediaType.
    if (!(m_dwFlags & AM_SAMPLE_TYPECHANGED) || !m_pMediaType)
        return S_FALSE;
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
    if (m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
    if (!pMediaType) {
        m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
        return S_OK;
    }
    m_pMediaType = CreateMediaType(pMediaType);
    if (!m_pMediaType) {
        // The old type is already deleted, so the flag has to go with it.
        m_dwFlags &= ~AM_SAMPLE_TYPECHANGED;
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

HRESULT CMediaSample::IsDiscontinuity() {
    return (m_dwFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
    if (bDiscontinuity)
        m_dwFlags |= AM_SAMPLE_DATADISCONTINUITY;
    else
        m_dwFlags &= ~AM_SAMPLE_DATADISCONTINUITY;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (!(m_dwFlags & Sample_MediaTimeValid))
        return VFW_E_MEDIA_TIME_NOT_SET;
    if (pTimeStart)
        *pTimeStart = m_MediaStart;
    if (pTimeEnd)
        *pTimeEnd = m_MediaStart + m_MediaEnd;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (!pTimeStart) {
        m_dwFlags &= ~Sample_MediaTimeValid;
        return S_OK;
    }
    if (!pTimeEnd)
        return E_POINTER;
    m_MediaStart = *pTimeStart;
    // The end is kept as a length from the start: 1000 to 1030 is stored as 1000 and 30, and
    // GetMediaTime adds them up again.
    m_MediaEnd = static_cast<LONG>(*pTimeEnd - *pTimeStart);
    m_dwFlags |= Sample_MediaTimeValid;
    return S_OK;
}

HRESULT CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties) {
    if (!pbProperties)
        return E_POINTER;
    AM_SAMPLE2_PROPERTIES props{};
    // A caller with a shorter structure gets just its leading bytes, and cbData tells how many
    // were filled.
    props.cbData = sizeof(props) < cbProperties ? sizeof(props) : cbProperties;
    props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
    props.dwSampleFlags = m_dwFlags & ~Sample_MediaTimeValid;
    props.lActual = m_lActual;
    props.tStart = m_Start;
    props.tStop = (m_dwFlags & Sample_StopValid) ? m_End : m_Start + 1;
    props.dwStreamId = m_dwStreamId;
    // This is the sample's own type, not a copy as from GetMediaType, so the caller must not free
    // it.
    props.pMediaType = (m_dwFlags & AM_SAMPLE_TYPECHANGED) ? m_pMediaType : nullptr;
    props.pbBuffer = m_pBuffer;
    props.cbBuffer = m_cbBuffer;
    std::memcpy(pbProperties, &props, props.cbData);
    return S_OK;
}

HRESULT CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties) {
    if (!pbProperties)
        return E_POINTER;
    // Shorter structures are accepted if they hold at least the fields up to lActual, which take
    // 16 bytes. Fields beyond the given size leave the sample as it is, and pbBuffer and cbBuffer
    // are not applied at all.
    if (cbProperties < offsetof(AM_SAMPLE2_PROPERTIES, tStart) || cbProperties > sizeof(AM_SAMPLE2_PROPERTIES))
        return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES props{};
    std::memcpy(&props, pbProperties, cbProperties);
    if (props.cbData != cbProperties)
        return E_INVALIDARG;
    if (props.lActual < 0 || props.lActual > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    // The type is copied first because it is the last step that can fail; a failure then leaves
    // the times, length and stream id as they were.
    if (cbProperties > offsetof(AM_SAMPLE2_PROPERTIES, pMediaType) && (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) {
        HRESULT hr = SetMediaType(props.pMediaType);
        if (FAILED(hr))
            return hr;
    }
    m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
    // The media time bit is internal: GetProperties hides it, and here it keeps the sample's value
    // whatever the caller passes.
    m_dwFlags = (props.dwSampleFlags & ~Sample_MediaTimeValid) | (m_dwFlags & Sample_MediaTimeValid);
    m_lActual = props.lActual;
    // Start and stop are taken as a pair, so a structure that ends right after tStart changes
    // neither.
    if (cbProperties > offsetof(AM_SAMPLE2_PROPERTIES, tStop)) {
        m_Start = props.tStart;
        m_End = props.tStop;
    }
    if (cbProperties > offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId))
        m_dwStreamId = props.dwStreamId;
    return S_OK;
}

// ---- CBaseAllocator ---------------------------------------------------------

CBaseAllocator::CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL, BOOL) : CUnknown(pName, pUnk) {
    // Starts at zero and serves only to wake blocked callers. Which samples are free is told by
    // m_lFree, not by this count.
    m_hSem = CreateSemaphore(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (!m_hSem && phr)
        *phr = E_OUTOFMEMORY;
}

CBaseAllocator::~CBaseAllocator() {
    if (m_hSem)
        CloseHandle(m_hSem);
}

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMemAllocator))
        return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
    if (!pRequest || !pActual)
        return E_POINTER;
    CAutoLock lock(&m_cs);
    if (m_bCommitted)
        return VFW_E_ALREADY_COMMITTED;
    // Being decommitted isn't enough: samples lent earlier must be back too, as the next Commit
    // replaces the pool they belong to.
    if (m_lAllocated != static_cast<LONG>(m_lFree.size()))
        return VFW_E_BUFFERS_OUTSTANDING;
    if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0 || pRequest->cbAlign < 0)
        return E_INVALIDARG;
    *pActual = *pRequest;
    m_lCount = pRequest->cBuffers;
    m_lSize = pRequest->cbBuffer;
    m_lAlignment = pRequest->cbAlign;
    m_lPrefix = pRequest->cbPrefix;
    // The pool isn't touched here; the flag makes the next Commit rebuild it.
    m_bChanged = TRUE;
    return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps)
        return E_POINTER;
    CAutoLock lock(&m_cs);
    pProps->cBuffers = m_lCount;
    pProps->cbBuffer = m_lSize;
    pProps->cbAlign = m_lAlignment;
    pProps->cbPrefix = m_lPrefix;
    return S_OK;
}

HRESULT CBaseAllocator::Commit() {
    CAutoLock lock(&m_cs);
    if (m_bCommitted)
        return S_OK;
    m_bDecommitInProgress = FALSE;
    // Samples still out from before the last Decommit are reused as they come back.
    if (m_lAllocated == 0 || m_bChanged) {
        // Alloc replaces the pool, so a sample still held elsewhere would lose its memory.
        if (!AllSamplesFree())
            return VFW_E_BUFFERS_OUTSTANDING;
        HRESULT hr = Alloc();
        if (FAILED(hr))
            return hr;
    }
    m_bCommitted = TRUE;
    return S_OK;
}

HRESULT CBaseAllocator::Decommit() {
    CAutoLock lock(&m_cs);
    if (!m_bCommitted)
        return S_OK;
    m_bCommitted = FALSE;
    if (AllSamplesFree()) {
        Free();
    } else {
        // The ReleaseBuffer that brings back the last sample finishes the decommit.
        m_bDecommitInProgress = TRUE;
    }
    // Every waiter wakes and finds the allocator decommitted.
    for (LONG i = 0; i < m_lWaiting; ++i)
        kn::dshow::StreamingActivity::Signal(m_hSem);
    return S_OK;
}

HRESULT CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
    if (!ppBuffer)
        return E_POINTER;
    *ppBuffer = nullptr;
    // A wake-up is only a hint, so each pass checks the state again. If two samples come back
    // before a single waiter runs, the semaphore holds 2; the surplus makes a later wait return at
    // once, find no sample and wait again.
    for (;;) {
        {
            CAutoLock lock(&m_cs);
            if (!m_bCommitted)
                return VFW_E_NOT_COMMITTED;
            if (!m_lFree.empty()) {
                CMediaSample* sample = m_lFree.back();
                m_lFree.pop_back();
                // Set directly, as a pooled sample rests at a count of zero. The actual length
                // starts out as the whole buffer until the user of the sample sets it.
                sample->m_cRef = 1;
                sample->m_lActual = sample->m_cbBuffer;
                *ppBuffer = sample;
                // An outstanding sample keeps its allocator alive.
                GetOwner()->AddRef();
                return S_OK;
            }
            if (dwFlags & AM_GBF_NOWAIT)
                return VFW_E_TIMEOUT;
            // Counted under the same lock that found the list empty, so a ReleaseBuffer from here
            // on sees the waiter, and its signal stays in the semaphore even if the wait hasn't
            // begun.
            ++m_lWaiting;
        }
        // The lock is not held here, or ReleaseBuffer and Decommit couldn't get in to end the
        // wait.
        kn::dshow::StreamingActivity::Wait(m_hSem, INFINITE);
        CAutoLock lock(&m_cs);
        --m_lWaiting;
    }
}

HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    {
        CAutoLock lock(&m_cs);
        m_lFree.push_back(static_cast<CMediaSample*>(pSample));
        if (m_lWaiting > 0)
            kn::dshow::StreamingActivity::Signal(m_hSem);
        if (m_bDecommitInProgress && AllSamplesFree()) {
            m_bDecommitInProgress = FALSE;
            Free();
        }
    }
    // Matches the AddRef in GetBuffer. It comes after the lock is gone because this may be the
    // last reference, which destroys the allocator together with m_cs.
    GetOwner()->Release();
    return S_OK;
}

HRESULT CBaseAllocator::Alloc() {
    if (m_lCount <= 0)
        return VFW_E_SIZENOTSET;
    m_bChanged = FALSE;
    return S_OK;
}

// ---- CMemAllocator ----------------------------------------------------------

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr) : CBaseAllocator(pName, pUnk, phr) {}

CMemAllocator::~CMemAllocator() {
    // Lent samples hold a reference on the allocator, so by now they are all back on the free
    // list, where ReallyFree finds them.
    Decommit();
    ReallyFree();
}

CUnknown* CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    return new (std::nothrow) CMemAllocator("Memory allocator", pUnk, phr);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
    if (!pRequest || !pActual)
        return E_POINTER;
    // Zero is taken as 1. The mask test lets only powers of two through: 16 & 15 is 0, but 24 & 23
    // is 16.
    LONG align = pRequest->cbAlign ? pRequest->cbAlign : 1;
    if (align < 0 || (align & (align - 1)) != 0)
        return VFW_E_BADALIGN;
    ALLOCATOR_PROPERTIES request = *pRequest;
    request.cbAlign = align;
    // Each buffer (with its prefix) is rounded up to the alignment.
    LONGLONG whole = static_cast<LONGLONG>(request.cbBuffer) + request.cbPrefix;
    // With 1000 bytes, a prefix of 4 and an alignment of 16, 1004 rounds up to 1008 and cbBuffer
    // becomes 1004. Buffers can then lie end to end with each prefix aligned, and pActual reports
    // the enlarged size.
    LONGLONG rounded = (whole + align - 1) / align * align;
    if (rounded > 0x7FFFFFFF)
        return E_OUTOFMEMORY;
    request.cbBuffer = static_cast<LONG>(rounded - request.cbPrefix);
    return CBaseAllocator::SetProperties(&request, pActual);
}

HRESULT CMemAllocator::Alloc() {
    CAutoLock lock(&m_cs);
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr))
        return hr;
    if (m_lSize <= 0 && m_lPrefix <= 0)
        return VFW_E_SIZENOTSET;
    // Computed in 64 bits, since size times count can exceed a LONG.
    LONGLONG each = static_cast<LONGLONG>(m_lSize) + m_lPrefix;
    LONGLONG total = each * m_lCount;
    // Sizes come from other filters; refuse a pool no machine would hold.
    if (total > (LONGLONG(1) << 32))
        return E_OUTOFMEMORY;
    ReallyFree();
    size_t align = m_lAlignment > 16 ? static_cast<size_t>(m_lAlignment) : 16;
    // aligned_alloc wants a size that is a multiple of the alignment. This goes to the next
    // multiple above the total: with 16, 1000 becomes 1008 and 1008 becomes 1024.
    size_t bytes = (static_cast<size_t>(total) + align) / align * align;
    m_pBuffer = static_cast<LPBYTE>(std::aligned_alloc(align, bytes));
    if (!m_pBuffer)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < m_lCount; ++i) {
        HRESULT shr = S_OK;
        // Sample i has the slot at i * each and points past its prefix: with slots of 1008 and a
        // prefix of 4, sample 2 starts at offset 2020.
        auto* sample = new (std::nothrow)
            CMediaSample("Memory sample", this, &shr, m_pBuffer + i * each + m_lPrefix, m_lSize);
        if (!sample) {
            // The samples made so far are already on the free list, so this removes them along
            // with the memory.
            ReallyFree();
            return E_OUTOFMEMORY;
        }
        m_lFree.push_back(sample);
        ++m_lAllocated;
    }
    return S_OK;
}

void CMemAllocator::Free() {
    // The memory stays until the properties change or the allocator goes.
}

void CMemAllocator::ReallyFree() {
    CAutoLock lock(&m_cs);
    // Reaches only samples on the free list, so all of them must be back before this is called;
    // the memory under them goes too.
    for (CMediaSample* sample : m_lFree)
        delete sample;
    m_lFree.clear();
    m_lAllocated = 0;
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
}

HRESULT CopySample(IMediaSample* from, IMediaSample* to) {
    if (!from || !to)
        return E_POINTER;
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    from->GetPointer(&src);
    to->GetPointer(&dst);
    LONG length = from->GetActualDataLength();
    // The data must fit both buffers. Nothing on the target has been changed yet when this fails.
    if (length < 0 || length > from->GetSize() || length > to->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    if (length > 0)
        std::memcpy(dst, src, static_cast<size_t>(length));
    to->SetActualDataLength(length);
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT timed = from->GetTime(&start, &stop);
    // Three cases, so that the stop GetTime makes up from a lone start isn't passed on as a real
    // one.
    if (timed == S_OK)
        to->SetTime(&start, &stop);
    else if (timed == VFW_S_NO_STOP_TIME)
        to->SetTime(&start, nullptr);
    else
        to->SetTime(nullptr, nullptr);
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (from->GetMediaTime(&mediaStart, &mediaStop) == S_OK)
        to->SetMediaTime(&mediaStart, &mediaStop);
    else
        to->SetMediaTime(nullptr, nullptr);
    to->SetSyncPoint(from->IsSyncPoint() == S_OK);
    to->SetPreroll(from->IsPreroll() == S_OK);
    to->SetDiscontinuity(from->IsDiscontinuity() == S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    if (from->GetMediaType(&type) == S_OK && type) {
        to->SetMediaType(type);
        // GetMediaType handed over a copy, which is freed here once the target has been given the
        // type.
        DeleteMediaType(type);
    }
    return S_OK;
}

HRESULT SampleBytes(IMediaSample* sample, BYTE** data, LONG* length) {
    *data = nullptr;
    sample->GetPointer(data);
    *length = sample->GetActualDataLength();
    // The outputs are already written when this fails, so they may be used only on S_OK. The
    // pointer is borrowed from the sample and needs the sample to be held.
    return *data && *length >= 0 && *length <= sample->GetSize() ? S_OK : VFW_E_BUFFER_OVERFLOW;
}

HRESULT SizeAllocator(IMemAllocator* allocator, const ALLOCATOR_PROPERTIES* peer, LONG buffers, LONG bytes) {
    ALLOCATOR_PROPERTIES request{};
    // The larger wish wins for each value: a peer asking for 2 buffers of 4096 and a filter
    // needing 4 of 1000 give 4 of 4096.
    request.cBuffers = peer ? std::max(peer->cBuffers, buffers) : buffers;
    request.cbBuffer = peer ? std::max(peer->cbBuffer, bytes) : bytes;
    request.cbAlign = peer && peer->cbAlign > 0 ? peer->cbAlign : 1;
    request.cbPrefix = peer ? peer->cbPrefix : 0;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less. Too small a buffer is refused, but fewer
    // buffers than asked for pass as long as there is one.
    return actual.cbBuffer < bytes || actual.cBuffers < 1 ? E_FAIL : S_OK;
}

HRESULT ReaderAllocator(IMemAllocator* preferred, const ALLOCATOR_PROPERTIES* props, LONG alignment,
                        const char* name, IMemAllocator** actual) {
    if (!props || !actual)
        return E_POINTER;
    *actual = nullptr;
    if (alignment < 1)
        alignment = 1;
    ALLOCATOR_PROPERTIES request = *props;
    // For an alignment of 512, a request of 16 becomes 512, while 1024 stays because it is a
    // multiple.
    if (request.cbAlign <= 0 || request.cbAlign % alignment != 0)
        request.cbAlign = alignment;
    ALLOCATOR_PROPERTIES got{};
    // The preferred allocator is taken only if it accepts the request and reports a fitting
    // alignment; otherwise a new one is made below. Either way the caller receives a reference to
    // release.
    if (preferred && SUCCEEDED(preferred->SetProperties(&request, &got)) && got.cbAlign % alignment == 0) {
        preferred->AddRef();
        *actual = preferred;
        return S_OK;
    }
    HRESULT hr = S_OK;
    auto* allocator = new (std::nothrow) CMemAllocator(name, nullptr, &hr);
    if (!allocator)
        return E_OUTOFMEMORY;
    // This reference is the one the caller receives; on failure the release below gives it up and
    // destroys the allocator.
    allocator->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = allocator->SetProperties(&request, &got);
    if (SUCCEEDED(hr) && got.cbAlign % alignment != 0)
        hr = VFW_E_BADALIGN;
    if (FAILED(hr)) {
        allocator->NonDelegatingRelease();
        return hr;
    }
    *actual = allocator;
    return S_OK;
}

HRESULT ReaderSampleRange(IMediaSample* sample, LONGLONG total, LONG alignment, LONGLONG* pos, LONG* length,
                          BYTE** buffer) {
    // Sample times stand for byte positions multiplied by UNITS here, so dividing gives the offset
    // and the byte count.
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr))
        return hr;
    if (start < 0 || stop < start)
        return E_INVALIDARG;
    if (alignment < 1)
        alignment = 1;
    *pos = start / UNITS;
    LONGLONG want = (stop - start) / UNITS;
    // The end of the data rounded up to the alignment: a total of 1000 with 512 gives 1024. A
    // position exactly there is still accepted and yields a length of zero.
    const LONGLONG end = (total + alignment - 1) / alignment * alignment;
    if (*pos > end)
        return E_INVALIDARG;
    // With that total, a request from 512 to 1536 is cut to 512 bytes ending at 1024. The sample's
    // times are rewritten to match the range really used.
    if (*pos + want > total) {
        want = end - *pos;
        REFERENCE_TIME newStart = *pos * UNITS, newStop = (*pos + want) * UNITS;
        sample->SetTime(&newStart, &newStop);
    }
    if (want > sample->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    *length = static_cast<LONG>(want);
    return sample->GetPointer(buffer);
}
