/*
 * Enforces the ownership rules of media type records: a record owns its format block, taken from
 * CoTaskMemAlloc, and one reference on pUnk. The free functions copy and release plain records.
 * CMediaType builds on them, so its copying constructors, assignments and Set all reach
 * CopyMediaType and its destructor reaches FreeMediaType. AllocFormatBuffer and
 * ReallocFormatBuffer obtain the new block before they free the old one, so a failure leaves the
 * type as it was. The checked views at the end compare sizes with cbFormat before they return a
 * typed pointer, which points into the record's own block.
 */
#include "platform/directshow/core/MediaType.h"

#include <cstring>

#include "platform/com/TaskMemory.h"

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.cbFormat != 0 || mt.pbFormat)
        CoTaskMemFree(mt.pbFormat);
    // Clearing the size and both pointers makes a second call on the same record do nothing.
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
    if (mt.pUnk) {
        mt.pUnk->Release();
        mt.pUnk = nullptr;
    }
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

// The plain assignment first makes the target share the source's block and pUnk; the steps after
// it replace the block with a copy and take a reference of the target's own.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource) {
    if (!pmtTarget || !pmtSource)
        return E_POINTER;
    // With one record as both arguments, the new block would overwrite the only pointer to the old
    // one before its bytes were copied.
    if (pmtTarget == pmtSource)
        return S_OK;
    *pmtTarget = *pmtSource;
    if (pmtSource->cbFormat != 0 && pmtSource->pbFormat) {
        pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
        if (!pmtTarget->pbFormat) {
            // The target must not keep the borrowed pUnk: no reference was taken, so a later
            // FreeMediaType would release the source's.
            pmtTarget->cbFormat = 0;
            pmtTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    } else {
        // A size without a block, or a block without a size, is copied as an empty format.
        pmtTarget->cbFormat = 0;
        pmtTarget->pbFormat = nullptr;
    }
    if (pmtTarget->pUnk)
        pmtTarget->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
    auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!pmt)
        return nullptr;
    // A null source is no error: it gives an all-zero record, without the sample defaults that
    // InitMediaType sets.
    if (!pSrc) {
        std::memset(pmt, 0, sizeof(*pmt));
        return pmt;
    }
    if (FAILED(CopyMediaType(pmt, pSrc))) {
        CoTaskMemFree(pmt);
        return nullptr;
    }
    return pmt;
}

CMediaType::CMediaType() {
    InitMediaType();
}

CMediaType::CMediaType(const GUID* type) {
    InitMediaType();
    majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr) {
    InitMediaType();
    HRESULT hr = Set(rt);
    if (phr && FAILED(hr))
        *phr = hr;
}

// The cast picks the AM_MEDIA_TYPE constructor, so a copied CMediaType gets its own block instead
// of sharing one that both destructors would free.
CMediaType::CMediaType(const CMediaType& rt, HRESULT* phr) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(rt), phr) {}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

// Overwrites the pointers without freeing them, so it may run only while nothing is owned: in a
// constructor, or after a failed copy.
void CMediaType::InitMediaType() {
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    lSampleSize = 1;
    bFixedSizeSamples = TRUE;
}

// The result of Set is dropped here. After a failed allocation the type is back at its defaults,
// so call Set where the caller has to know.
CMediaType& CMediaType::operator=(const CMediaType& rt) {
    Set(rt);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& rt) {
    Set(rt);
    return *this;
}

// Only the three GUIDs and the format bytes decide equality; sample size, the two flags and pUnk
// do not count.
BOOL CMediaType::operator==(const CMediaType& rt) const {
    return IsEqualGUID(majortype, rt.majortype) && IsEqualGUID(subtype, rt.subtype) &&
           IsEqualGUID(formattype, rt.formattype) && cbFormat == rt.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& rt) {
    return Set(static_cast<const AM_MEDIA_TYPE&>(rt));
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt) {
    // Freeing first would destroy the source when a type is set to itself.
    if (&rt == static_cast<AM_MEDIA_TYPE*>(this))
        return S_OK;
    FreeMediaType(*this);
    HRESULT hr = CopyMediaType(this, &rt);
    if (FAILED(hr)) {
        // CopyMediaType has already copied the GUIDs when it fails; this clears them so no type
        // without its format remains.
        InitMediaType();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Zero stands for variable size. lSampleSize then keeps its old value, but GetSampleSize answers
// 0.
void CMediaType::SetSampleSize(ULONG sz) {
    if (sz == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = sz;
    }
}

BOOL CMediaType::SetFormat(const BYTE* pFormat, ULONG length) {
    // For length 0 a null result is the normal answer, not a failure.
    if (!AllocFormatBuffer(length) && length)
        return FALSE;
    if (length)
        std::memcpy(pbFormat, pFormat, length);
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    // A block of the right length is returned with its contents untouched; only a new block is
    // zeroed.
    if (cbFormat == length && pbFormat)
        return pbFormat;
    BYTE* block = length ? static_cast<BYTE*>(CoTaskMemAlloc(length)) : nullptr;
    if (length && !block)
        return nullptr;
    if (length)
        std::memset(block, 0, length);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

// Unlike AllocFormatBuffer, this keeps the old contents: going from 88 to 100 bytes copies 88 and
// leaves 12 zero, and going from 100 to 88 keeps the first 88.
BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
    if (cbFormat == length && pbFormat)
        return pbFormat;
    // Length 0 still allocates one byte, so null means failure only. FreeMediaType tests the
    // pointer as well as the size and therefore frees such a block.
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
    if (!block)
        return nullptr;
    std::memset(block, 0, length);
    if (pbFormat)
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
    CoTaskMemFree(pbFormat);
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
    CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

BOOL CMediaType::MatchesPartial(const CMediaType* ppartial) const {
    if (!IsEqualGUID(ppartial->majortype, GUID_NULL) && !IsEqualGUID(majortype, ppartial->majortype))
        return FALSE;
    if (!IsEqualGUID(ppartial->subtype, GUID_NULL) && !IsEqualGUID(subtype, ppartial->subtype))
        return FALSE;
    // The format block is compared only when the partial type names a format type; otherwise its
    // block is ignored.
    if (!IsEqualGUID(ppartial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, ppartial->formattype))
            return FALSE;
        if (cbFormat != ppartial->cbFormat)
            return FALSE;
        if (cbFormat && std::memcmp(pbFormat, ppartial->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const {
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// Writes over pmt without freeing what it held. With bSetFormat false, cbFormat and pbFormat are
// left as they were.
HRESULT CreateAudioMediaType(const WAVEFORMATEX* pwfx, AM_MEDIA_TYPE* pmt, BOOL bSetFormat) {
    if (!pwfx || !pmt)
        return E_POINTER;
    pmt->majortype = MEDIATYPE_Audio;
    // An extensible format names its subtype inside the format.
    constexpr WORD kExtensible = 0xFFFE;
    if (pwfx->wFormatTag == kExtensible) {
        pmt->subtype = GUID_NULL;
    } else {
        // Only Data1 of the PCM subtype changes with the tag: tag 0x0055 gives a GUID that starts
        // with 00000055 and keeps the remaining fields.
        pmt->subtype = MEDIASUBTYPE_PCM;
        pmt->subtype.Data1 = pwfx->wFormatTag;
    }
    pmt->formattype = FORMAT_WaveFormatEx;
    pmt->bFixedSizeSamples = TRUE;
    pmt->bTemporalCompression = FALSE;
    pmt->lSampleSize = pwfx->nBlockAlign;
    pmt->pUnk = nullptr;
    if (bSetFormat) {
        // For PCM cbSize is ignored and later stored as 0. Another format with cbSize 12 gives 18
        // + 12 = 30 bytes.
        ULONG size = sizeof(WAVEFORMATEX) + (pwfx->wFormatTag == WAVE_FORMAT_PCM ? 0 : pwfx->cbSize);
        pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
        if (!pmt->pbFormat) {
            pmt->cbFormat = 0;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmt->pbFormat, pwfx, size);
        if (pwfx->wFormatTag == WAVE_FORMAT_PCM)
            reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat)->cbSize = 0;
        pmt->cbFormat = size;
    }
    return S_OK;
}

namespace kn::dshow {

bool SaneBitmapHeader(const BITMAPINFOHEADER& bih) {
    if (bih.biSize < sizeof(BITMAPINFOHEADER))
        return false;
    LONG h = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
    if (bih.biWidth <= 0 || bih.biHeight == 0 || bih.biHeight == INT32_MIN)
        return false;
    // At the limits, 16384 x 16384 pixels of 4 bytes make 1,073,741,824 bytes, which fits in 32
    // bits.
    if (bih.biWidth > kMaxVideoSide || h > kMaxVideoSide)
        return false;
    return bih.biBitCount <= 32;
}

const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE* pmt) {
    if (!pmt || !pmt->pbFormat)
        return nullptr;
    // MPEG1VIDEOINFO begins with a VIDEOINFOHEADER, so one view serves both format types.
    if (!IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) && !IsEqualGUID(pmt->formattype, FORMAT_MPEGVideo))
        return nullptr;
    // Must precede the subtraction below, which is unsigned. The bitmap header starts at byte 48,
    // so an 88-byte block allows a biSize of 40 and a 100-byte block one of up to 52.
    if (pmt->cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
    // The bitmap header may be longer than its structure (colour masks,
    // palette), but never longer than the block that holds it.
    if (vih->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        vih->bmiHeader.biSize > pmt->cbFormat - offsetof(VIDEOINFOHEADER, bmiHeader))
        return nullptr;
    return vih;
}

const MPEG1VIDEOINFO* Mpeg1VideoInfoOf(const AM_MEDIA_TYPE* pmt) {
    if (!pmt || !IsEqualGUID(pmt->formattype, FORMAT_MPEGVideo) || !pmt->pbFormat)
        return nullptr;
    // The fixed part ends at byte 96, so a 96-byte block with an empty sequence header passes;
    // sizeof would also count the array byte and padding.
    if (pmt->cbFormat < offsetof(MPEG1VIDEOINFO, bSequenceHeader))
        return nullptr;
    const auto* info = reinterpret_cast<const MPEG1VIDEOINFO*>(pmt->pbFormat);
    if (info->hdr.bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
        info->hdr.bmiHeader.biSize > pmt->cbFormat - offsetof(VIDEOINFOHEADER, bmiHeader))
        return nullptr;
    // Subtracting from cbFormat cannot wrap after the check above, while adding to a huge
    // cbSequenceHeader could. A 140-byte block holds at most 44 sequence bytes.
    if (info->cbSequenceHeader > pmt->cbFormat - offsetof(MPEG1VIDEOINFO, bSequenceHeader))
        return nullptr;
    return info;
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* pmt) {
    if (!pmt || !IsEqualGUID(pmt->formattype, FORMAT_WaveFormatEx) || !pmt->pbFormat)
        return nullptr;
    if (pmt->cbFormat < sizeof(WAVEFORMATEX))
        return nullptr;
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    // cbSize is not checked for PCM, so readers of a PCM view must not rely on it.
    if (wfx->wFormatTag != WAVE_FORMAT_PCM && wfx->cbSize > pmt->cbFormat - sizeof(WAVEFORMATEX))
        return nullptr;
    return wfx;
}

} // namespace kn::dshow
