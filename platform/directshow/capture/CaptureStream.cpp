// The common part of capture pins.

#include "platform/directshow/capture/CaptureStream.h"

#include <cstring>

namespace kn::dshow {

// Answers a capture pin's category through IKsPropertySet and adds stream control, that property
// set and the stream configuration to what a source stream exposes. Get and QuerySupported accept
// the same single set and id, so probing first and reading afterwards agree. The format reported
// is built by the derived pin's GetMediaType at the time of the call.
STDMETHODIMP PinCategorySet::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size,
                                 DWORD* returned) {
    if (!IsEqualGUID(set, AMPROPSETID_Pin) || id != AMPROPERTY_PIN_CATEGORY)
        return E_NOTIMPL;
    if (!data || size < sizeof(GUID))
        return E_POINTER;
    std::memcpy(data, &m_category, sizeof(GUID));
    if (returned)
        *returned = sizeof(GUID);
    return S_OK;
}

STDMETHODIMP PinCategorySet::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
    if (!IsEqualGUID(set, AMPROPSETID_Pin) || id != AMPROPERTY_PIN_CATEGORY)
        return E_NOTIMPL;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

CaptureStream::CaptureStream(LPCTSTR objectName, HRESULT* phr, CSource* filter, LPCWSTR pinName,
                             const GUID& category)
    : CSourceStream(objectName, phr, filter, pinName), PinCategorySet(category) {}

STDMETHODIMP CaptureStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (IsEqualIID(riid, IID_IAMStreamControl))
        return GetInterface(static_cast<IAMStreamControl*>(this), ppv);
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    if (IsEqualIID(riid, IID_IAMStreamConfig))
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CaptureStream::GetFormat(AM_MEDIA_TYPE** ppmt) {
    if (!ppmt)
        return E_POINTER;
    // CreateMediaType copies this local type, format block included, into task memory that the
    // caller releases with DeleteMediaType. The local one frees its own block on return, so the
    // two share nothing.
    CMediaType mine;
    GetMediaType(&mine);
    *ppmt = CreateMediaType(&mine);
    return *ppmt ? S_OK : E_OUTOFMEMORY;
}

} // namespace kn::dshow
