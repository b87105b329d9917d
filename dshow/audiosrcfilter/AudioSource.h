#pragma once
// audiosrcfilter: "Audio Source Filter", a push source that delivers audio
// handed to it in memory. When the graph runs, its pin "Audio Source
// Stream" delivers the data in samples of one second, pads the last with
// silence and ends the stream. The format is kept as the 18 bytes of its
// WAVEFORMATEX through IPersistStream.

#include "platform/directshow/DShow.h"

DEFINE_GUID(CLSID_AudioSourceFilter, 0x02E6D405, 0x9D68, 0x414E, 0x94, 0xA1, 0x67, 0xDC, 0xCA, 0xB7, 0xD2, 0xA8);
DEFINE_GUID(IID_IAudioSource, 0xF65DD383, 0x21B3, 0x48F0, 0xA9, 0x50, 0xDF, 0xA7, 0xE3, 0xD4, 0x2C, 0x60);

struct IAudioSource : public IUnknown {
    STDMETHOD(GetFormat)(WAVEFORMATEX* pFormat) PURE;
    // E_INVALIDARG (the format kept) for 0 channels, rate, bits or bytes a
    // second; the pin takes a new format at its next connection.
    STDMETHOD(SetFormat)(const WAVEFORMATEX* pFormat) PURE;
    // Takes a copy of the bytes; S_FALSE (the data kept) for none.
    STDMETHOD(SetData)(const BYTE* pData, LONG lLength) PURE;

protected:
    ~IAudioSource() = default;
};
