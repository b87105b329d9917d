#pragma once
// The objects of the audio source: the filter, its stream and the audio
// data they share.

#include <memory>
#include <vector>

#include "dshow/audiosrcfilter/AudioSource.h"

// The held audio and its format.
class CAudioSourceData {
public:
    CAudioSourceData(WORD channels, DWORD rate, WORD bits);

    void GetFormat(WAVEFORMATEX* pFormat);
    void SetFormat(const WAVEFORMATEX& format);
    // false when the copy cannot be made (the data kept).
    bool SetData(const BYTE* pData, LONG lLength);
    // Copies n bytes from position p, the rest silence; FALSE when p lies
    // beyond the data.
    BOOL fnCopyData(BYTE* pBuffer, LONG n, LONGLONG p);

private:
    CCritSec m_lock;
    WAVEFORMATEX m_format{};
    std::vector<BYTE> m_data;
};

class CAudioSourceFilter;

class CAudioSourceStream final : public CSourceStream {
public:
    CAudioSourceStream(HRESULT* phr, CAudioSourceFilter* pFilter);

    CAudioSourceData* Data() { return m_pData.get(); }

protected:
    // Audio in a WAVEFORMATEX of 1 or 2 channels and 8 or 16 bits.
    HRESULT CheckMediaType(const CMediaType* pMediaType) override;
    HRESULT GetMediaType(CMediaType* pMediaType) override;
    HRESULT SetMediaType(const CMediaType* pMediaType) override;
    // One second of audio a buffer.
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample* pSample) override;

private:
    CCritSec m_cSharedState;
    REFERENCE_TIME m_rtSampleTime = 0;
    LONGLONG m_iPosition = 0;
    std::unique_ptr<CAudioSourceData> m_pData;
    CAudioSourceFilter* m_pAudioFilter;
};

class CAudioSourceFilter final : public IAudioSource, public CPersistStream, public CSource {
public:
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    CAudioSourceFilter(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP GetFormat(WAVEFORMATEX* pFormat) override;
    STDMETHODIMP SetFormat(const WAVEFORMATEX* pFormat) override;
    STDMETHODIMP SetData(const BYTE* pData, LONG lLength) override;

    // IPersistStream: the 18 bytes of the format.
    STDMETHODIMP GetClassID(CLSID* pClsid) override;
    HRESULT WriteToStream(IStream* pStream) override;
    HRESULT ReadFromStream(IStream* pStream) override;
    int SizeMax() override { return 32; }

    const WAVEFORMATEX& Format() const { return m_format; }

private:
    CAudioSourceData* m_pData = nullptr;
    WAVEFORMATEX m_format{};
};
