#pragma once
// What every capture pin of a device filter has: a pin category answered
// through IKsPropertySet (AMPROPSETID_Pin), and, for a live stream's output
// pin, stream control and a stream format (IAMStreamConfig) whose current
// type is the pin's own.

#include "platform/directshow/core/Streams.h"

namespace kn::dshow {

// IKsPropertySet that answers the pin's category and nothing else.
class KN_EXPORT PinCategorySet : public IKsPropertySet {
public:
    explicit PinCategorySet(const GUID& category) : m_category(category) {}

    STDMETHODIMP Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceSize, LPVOID data, DWORD size,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

protected:
    ~PinCategorySet() = default;

private:
    GUID m_category;
};

// The output pin of a live capture stream.
class KN_EXPORT CaptureStream : public CSourceStream,
                                public CBaseStreamControl,
                                public PinCategorySet,
                                public IAMStreamConfig {
public:
    CaptureStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName,
                  const GUID& category = PIN_CATEGORY_CAPTURE);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The current type: the one GetMediaType(CMediaType*) gives.
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
};

} // namespace kn::dshow
