#pragma once
// Objects that save themselves: IPersist names the class that reloads
// them, IPersistStream saves into and loads from a stream.

#include "platform/com/Storage.h"

DEFINE_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IPersistStream, 0x00000109, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IPersist : public IUnknown {
    STDMETHOD(GetClassID)(CLSID* pClassID) PURE;

protected:
    ~IPersist() = default;
};
using LPPERSIST = IPersist*;

struct IPersistStream : public IPersist {
    // S_OK when the object has changed since it was last saved, else S_FALSE.
    STDMETHOD(IsDirty)() PURE;
    STDMETHOD(Load)(IStream* pStm) PURE;
    STDMETHOD(Save)(IStream* pStm, BOOL fClearDirty) PURE;
    // The most bytes Save can write.
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* pcbSize) PURE;

protected:
    ~IPersistStream() = default;
};
using LPPERSISTSTREAM = IPersistStream*;
