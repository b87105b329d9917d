#pragma once
// Media types: CMediaType, an AM_MEDIA_TYPE that owns its format block,
// and the functions that copy and free AM_MEDIA_TYPE records.
//
// Format blocks come from other filters and are not trusted: the checks
// below compare a block's size with the structure its format type names
// before anything reads it.

#include "platform/directshow/core/FormatTypes.h"

// Frees the format block and the reference of an AM_MEDIA_TYPE (the record
// itself stays).
KN_EXPORT void FreeMediaType(AM_MEDIA_TYPE& mt);
// FreeMediaType, then frees the record (from CoTaskMemAlloc).
KN_EXPORT void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A deep copy into pmtTarget (whose old contents are not freed).
KN_EXPORT HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
// A new record from CoTaskMemAlloc holding a deep copy; null on failure.
KN_EXPORT AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);

class KN_EXPORT CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    explicit CMediaType(const GUID* majortype);
    CMediaType(const AM_MEDIA_TYPE& rt, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& rt, HRESULT* phr = nullptr);
    ~CMediaType();

    CMediaType& operator=(const CMediaType& rt);
    CMediaType& operator=(const AM_MEDIA_TYPE& rt);
    BOOL operator==(const CMediaType& rt) const;
    BOOL operator!=(const CMediaType& rt) const { return !(*this == rt); }

    HRESULT Set(const CMediaType& rt);
    HRESULT Set(const AM_MEDIA_TYPE& rt);
    BOOL IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* p) { majortype = *p; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* p) { subtype = *p; }
    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
    void SetSampleSize(ULONG sz);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* pformattype) { formattype = *pformattype; }
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block by a copy of length bytes.
    BOOL SetFormat(const BYTE* pFormat, ULONG length);
    // Makes the format block `length` bytes long (zeroing what it adds);
    // null when memory runs out.
    BYTE* AllocFormatBuffer(ULONG length);
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    void InitMediaType();
    // TRUE when every field that is not GUID_NULL in pmt matches this type
    // (a partial type matches the types it leaves open).
    BOOL MatchesPartial(const CMediaType* ppartial) const;
    BOOL IsPartiallySpecified() const;
};

// A media type for the wave format (with its cbSize extra bytes).
KN_EXPORT HRESULT CreateAudioMediaType(const WAVEFORMATEX* pwfx, AM_MEDIA_TYPE* pmt, BOOL bSetFormat);

namespace kn::dshow {

// The checked views of format blocks: null unless the format type is the
// one named and the block holds the whole structure (with the bitmap
// header's own biSize, a wave format's cbSize or an MPEG-1 sequence
// header's length).
KN_EXPORT const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE* pmt);
KN_EXPORT const MPEG1VIDEOINFO* Mpeg1VideoInfoOf(const AM_MEDIA_TYPE* pmt);
KN_EXPORT const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* pmt);
// The largest picture side the layer accepts.
constexpr LONG kMaxVideoSide = 16384;
// TRUE for a bitmap header whose sizes are positive (height of either
// sign), at most kMaxVideoSide, and whose image fits in 32 bits.
KN_EXPORT bool SaneBitmapHeader(const BITMAPINFOHEADER& bih);

} // namespace kn::dshow
