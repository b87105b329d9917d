/*
 * Feeds audio held in memory into a graph. The filter passes a caller's bytes and format to a
 * CAudioSourceData owned by its one stream; FillBuffer copies from there on the streaming thread
 * at a running byte position and ends the stream once that position lies past the data. The format
 * is held twice: the filter's copy is what the pin offers when it connects, the data object's copy
 * sizes the buffers, picks the silence and times the samples. SetFormat writes both, and has to
 * come before the connection, where type and buffer size are settled.
 */
#include "dshow/audiosrcfilter/AudioSourceFilter.h"

#include <algorithm>
#include <limits>
#include <cstring>

namespace {

// These fields end up in divisors: the byte rate in DecideBufferSize, the product of the other
// three in FillBuffer. Channel counts and sample sizes that are merely unsupported pass here and
// are left to CheckMediaType.
bool Usable(const WAVEFORMATEX& f) {
    return f.nChannels != 0 && f.nSamplesPerSec != 0 && f.wBitsPerSample != 0 && f.nAvgBytesPerSec != 0;
}

} // namespace

// ---- the data ----------------------------------------------------------------

CAudioSourceData::CAudioSourceData(WORD channels, DWORD rate, WORD bits) {
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = channels;
    m_format.nSamplesPerSec = rate;
    m_format.wBitsPerSample = bits;
    // Bytes in one frame: 1 channel of 8 bits gives 1, 2 channels of 16 bits give 4. The byte rate
    // below builds on it, so this has to be set first.
    m_format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    m_format.nAvgBytesPerSec = m_format.nBlockAlign * rate;
    m_format.cbSize = 0;
}

void CAudioSourceData::GetFormat(WAVEFORMATEX* pFormat) {
    CAutoLock lock(&m_lock);
    *pFormat = m_format;
}

void CAudioSourceData::SetFormat(const WAVEFORMATEX& format) {
    CAutoLock lock(&m_lock);
    m_format = format;
}

bool CAudioSourceData::SetData(const BYTE* pData, LONG lLength) {
    std::vector<BYTE> copy;
    try {
        // The copy is made before the lock is taken: FillBuffer is not held up by it, and a failed
        // allocation leaves the old data in place. The caller must pass a valid pointer and a
        // length that is not negative.
        copy.assign(pData, pData + lLength);
    } catch (const std::bad_alloc&) {
        return false;
    }
    CAutoLock lock(&m_lock);
    // The old bytes move into copy, which is declared before the lock and so is freed after the
    // lock is released.
    m_data.swap(copy);
    return true;
}

BOOL CAudioSourceData::fnCopyData(BYTE* pBuffer, LONG n, LONGLONG p) {
    CAutoLock lock(&m_lock);
    auto length = static_cast<LONGLONG>(m_data.size());
    // A position equal to the length still succeeds and yields a whole buffer of silence. With
    // 22050 bytes and n = 11025, positions 0 and 11025 give data, 22050 gives silence and 33075
    // returns FALSE. Without data, position 0 gives one silent buffer.
    if (p > length)
        return FALSE;
    LONGLONG len = std::min<LONGLONG>(n, length - p);
    if (len > 0)
        std::memcpy(pBuffer, m_data.data() + p, static_cast<size_t>(len));
    if (len < n) {
        // Silence: 0x80 for 8-bit samples, zero words otherwise.
        std::memset(pBuffer + len, m_format.wBitsPerSample == 8 ? 0x80 : 0, static_cast<size_t>(n - len));
    }
    return TRUE;
}

// ---- the stream --------------------------------------------------------------

CAudioSourceStream::CAudioSourceStream(HRESULT* phr, CAudioSourceFilter* pFilter)
    : CSourceStream("Audio Source Stream", phr, pFilter, u"Audio Source Stream"),
      m_pData(new (std::nothrow) CAudioSourceData(1, 11025, 8)), m_pAudioFilter(pFilter) {
    // The nothrow allocation reports failure only through phr; the filter's constructor checks
    // Data() as well.
    if (!m_pData && phr)
        *phr = E_OUTOFMEMORY;
}

HRESULT CAudioSourceStream::CheckMediaType(const CMediaType* pMediaType) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (!IsEqualGUID(pMediaType->majortype, MEDIATYPE_Audio) ||
        !IsEqualGUID(pMediaType->formattype, FORMAT_WaveFormatEx) || pMediaType->cbFormat < sizeof(WAVEFORMATEX) ||
        !pMediaType->pbFormat)
        return E_INVALIDARG;
    WAVEFORMATEX wf;
    // Copied out because the format block is a plain byte pointer; the size check above makes sure
    // the whole structure is there to read.
    std::memcpy(&wf, pMediaType->pbFormat, sizeof(wf));
    if ((wf.nChannels != 1 && wf.nChannels != 2) || (wf.wBitsPerSample != 8 && wf.wBitsPerSample != 16))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CAudioSourceStream::GetMediaType(CMediaType* pMediaType) {
    CAutoLock lock(m_pFilter->pStateLock());
    // The block is allocated inside the media type and filled in place, so the last argument of
    // CreateAudioMediaType is FALSE: it sets the remaining fields and does not allocate the format
    // again. The state lock is the one SetFormat holds while it writes the filter's copy.
    WAVEFORMATEX* block = reinterpret_cast<WAVEFORMATEX*>(pMediaType->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!block)
        return E_OUTOFMEMORY;
    *block = m_pAudioFilter->Format();
    return CreateAudioMediaType(block, pMediaType, FALSE);
}

HRESULT CAudioSourceStream::SetMediaType(const CMediaType* pMediaType) {
    CAutoLock lock(m_pFilter->pStateLock());
    HRESULT hr = CSourceStream::SetMediaType(pMediaType);
    // Folds other success codes into S_OK.
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CAudioSourceStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
    CAutoLock lock(m_pFilter->pStateLock());
    WAVEFORMATEX wf;
    m_pData->GetFormat(&wf);
    // The byte rate becomes the buffer size, which is a LONG, so a larger rate has to fail before
    // the cast.
    if (!Usable(wf) || wf.nAvgBytesPerSec > static_cast<DWORD>(std::numeric_limits<LONG>::max()))
        return E_FAIL;
    pRequest->cbBuffer = static_cast<LONG>(wf.nAvgBytesPerSec);
    LONG count = static_cast<LONG>(wf.nChannels * (wf.nSamplesPerSec / wf.nAvgBytesPerSec) *
                                   (wf.wBitsPerSample / 8) / 2);
    // The integer divisions usually leave 0: mono 8-bit at 11025 gives 1 * 1 * 1 / 2 = 0, stereo
    // 16-bit at 8000 gives 2 * 0 * 2 / 2 = 0. At least one buffer has to be requested.
    pRequest->cBuffers = std::max<LONG>(count, 1);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may grant something other than what was asked. More is fine, but a smaller
    // buffer would not hold the second of audio.
    return actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CAudioSourceStream::OnThreadCreate() {
    CAutoLock lock(&m_cSharedState);
    // Runs at the start of each streaming thread, so a graph that was stopped and is run again
    // plays from the first byte at time 0.
    m_rtSampleTime = 0;
    m_iPosition = 0;
    return S_OK;
}

HRESULT CAudioSourceStream::FillBuffer(IMediaSample* pSample) {
    BYTE* pData = nullptr;
    HRESULT hr = pSample->GetPointer(&pData);
    if (FAILED(hr))
        return hr;
    LONG n = pSample->GetSize();
    CAutoLock lock(&m_cSharedState);
    // S_FALSE tells the base class's loop to end the stream instead of delivering this sample.
    HRESULT result = m_pData->fnCopyData(pData, n, m_iPosition) ? S_OK : S_FALSE;
    WAVEFORMATEX wf;
    m_pData->GetFormat(&wf);
    LONGLONG bytesPerSecond = static_cast<LONGLONG>(wf.nChannels) * wf.nSamplesPerSec * wf.wBitsPerSample / 8;
    if (bytesPerSecond <= 0)
        return E_FAIL;
    REFERENCE_TIME start = m_rtSampleTime;
    // The duration follows from the buffer's real size in units of 100 ns: 11025 * 10000000 /
    // 11025 = 10000000, one second for mono 8-bit. The 64-bit product cannot overflow for a LONG
    // n, and each sample starts where the previous one stopped.
    m_rtSampleTime += static_cast<LONGLONG>(n) * UNITS / bytesPerSecond;
    m_iPosition += n;
    REFERENCE_TIME stop = m_rtSampleTime;
    pSample->SetTime(&start, &stop);
    pSample->SetActualDataLength(n);
    return result;
}

// ---- the filter --------------------------------------------------------------

CUnknown* CAudioSourceFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* filter = new (std::nothrow) CAudioSourceFilter(pUnk, phr);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

CAudioSourceFilter::CAudioSourceFilter(LPUNKNOWN pUnk, HRESULT* phr)
    : CPersistStream(pUnk, phr), CSource("Audio Source Filter", pUnk, CLSID_AudioSourceFilter, phr) {
    CAutoLock lock(&m_cStateLock);
    // The stream adds itself to the filter's pins, which own it.
    auto* stream = new (std::nothrow) CAudioSourceStream(phr, this);
    // On failure m_pData stays null, which the format methods answer with E_UNEXPECTED and SetData
    // with S_FALSE.
    if (!stream || !stream->Data()) {
        if (phr)
            *phr = E_OUTOFMEMORY;
        return;
    }
    // Borrowed from the stream, which owns the data object; it must not be deleted here.
    m_pData = stream->Data();
    CAudioSourceData defaults(1, 11025, 8);
    defaults.GetFormat(&m_format);
    m_pData->SetFormat(m_format);
}

HRESULT CAudioSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    CAutoLock lock(&m_cStateLock);
    if (IsEqualIID(riid, IID_IAudioSource))
        return GetInterface(static_cast<IAudioSource*>(this), ppv);
    if (IsEqualIID(riid, IID_IPersistStream))
        return GetInterface(static_cast<IPersistStream*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAudioSourceFilter::GetFormat(WAVEFORMATEX* pFormat) {
    if (!pFormat)
        return E_POINTER;
    if (!m_pData)
        return E_UNEXPECTED;
    m_pData->GetFormat(pFormat);
    return S_OK;
}

HRESULT CAudioSourceFilter::SetFormat(const WAVEFORMATEX* pFormat) {
    if (!pFormat)
        return E_POINTER;
    if (!m_pData)
        return E_UNEXPECTED;
    // A format without channels, rate, sample size or byte rate would make
    // the streaming thread divide by zero.
    if (!Usable(*pFormat))
        return E_INVALIDARG;
    // The data object takes and releases its own lock inside this call, before the state lock is
    // taken, so the two are not nested.
    m_pData->SetFormat(*pFormat);
    CAutoLock lock(&m_cStateLock);
    m_format = *pFormat;
    return S_OK;
}

HRESULT CAudioSourceFilter::SetData(const BYTE* pData, LONG lLength) {
    if (!pData || lLength <= 0 || !m_pData)
        return S_FALSE;
    // A failed allocation gives the same S_FALSE as refused arguments; in both cases the earlier
    // data stays. S_FALSE counts as success for FAILED, so callers have to compare the code
    // itself.
    return m_pData->SetData(pData, lLength) ? S_OK : S_FALSE;
}

HRESULT CAudioSourceFilter::GetClassID(CLSID* pClsid) {
    // Both the persistence base and the filter base have a GetClassID; this override serves both
    // with the filter's class id.
    return CBaseFilter::GetClassID(pClsid);
}

HRESULT CAudioSourceFilter::WriteToStream(IStream* pStream) {
    WAVEFORMATEX wf;
    HRESULT hr = GetFormat(&wf);
    if (FAILED(hr))
        return hr;
    return pStream->Write(&wf, sizeof(wf), nullptr);
}

HRESULT CAudioSourceFilter::ReadFromStream(IStream* pStream) {
    WAVEFORMATEX wf;
    ULONG got = 0;
    HRESULT hr = pStream->Read(&wf, sizeof(wf), &got);
    if (FAILED(hr))
        return hr;
    // A stream may return fewer bytes without an error, hence the count. Going through SetFormat
    // puts a stored record under the same checks as a caller's format, and a refused one leaves
    // the current format alone.
    if (got != sizeof(wf) || FAILED(SetFormat(&wf)))
        return E_FAIL;
    return S_OK;
}
