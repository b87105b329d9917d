/*
 * Wraps a filter's own record in the IPersistStream calls and tracks whether it has changed. Load
 * and Save pass the stream to ReadFromStream and WriteToStream, which do nothing unless
 * overridden. A successful load clears the dirty flag; a successful save does so only if asked.
 */
#include "platform/directshow/core/PersistStream.h"

CPersistStream::CPersistStream(IUnknown*, HRESULT*) {}

CPersistStream::~CPersistStream() = default;

HRESULT CPersistStream::IsDirty() {
    return mPS_fDirty ? S_OK : S_FALSE;
}

HRESULT CPersistStream::Load(LPSTREAM pStm) {
    if (!pStm)
        return E_POINTER;
    HRESULT hr = ReadFromStream(pStm);
    if (SUCCEEDED(hr))
        mPS_fDirty = FALSE;
    return hr;
}

HRESULT CPersistStream::Save(LPSTREAM pStm, BOOL fClearDirty) {
    if (!pStm)
        return E_POINTER;
    HRESULT hr = WriteToStream(pStm);
    if (SUCCEEDED(hr) && fClearDirty)
        mPS_fDirty = FALSE;
    return hr;
}

HRESULT CPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize) {
    if (!pcbSize)
        return E_POINTER;
    pcbSize->QuadPart = static_cast<ULONGLONG>(SizeMax());
    return S_OK;
}

HRESULT CPersistStream::WriteToStream(IStream*) {
    return S_OK;
}

HRESULT CPersistStream::ReadFromStream(IStream*) {
    return S_OK;
}
