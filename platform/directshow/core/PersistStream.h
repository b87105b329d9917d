#pragma once
// IPersistStream for a filter: the filter writes and reads its own record
// (WriteToStream, ReadFromStream) and gives its largest size (SizeMax).
// Nothing else is written. The filter supplies IUnknown and GetClassID.

#include "platform/com/Persist.h"
#include "platform/directshow/core/DShowTypes.h"

class KN_EXPORT CPersistStream : public IPersistStream {
public:
    CPersistStream(IUnknown* punk, HRESULT* phr);
    virtual ~CPersistStream();

    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPSTREAM pStm) override;
    STDMETHODIMP Save(LPSTREAM pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

    virtual HRESULT WriteToStream(IStream* pStream);
    virtual HRESULT ReadFromStream(IStream* pStream);
    virtual int SizeMax() { return 0; }
    virtual DWORD GetSoftwareVersion() { return 0; }

    HRESULT SetDirty(BOOL fDirty) {
        mPS_fDirty = fDirty;
        return S_OK;
    }

protected:
    BOOL mPS_fDirty = FALSE;
};
