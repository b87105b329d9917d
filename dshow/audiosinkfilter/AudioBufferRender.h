#pragma once
// audiosinkfilter: "Audio Buffer Render", a renderer that collects the
// audio a graph renders into memory. While the graph runs it keeps a copy
// of every sample in arrival order; at every Stop it joins them into one
// block, which replaces the previous run's (a run without samples keeps
// it). Callers ask GetBufferSize first, then GetBufferData into memory of
// that size.

#include "platform/directshow/DShow.h"

DEFINE_GUID(CLSID_IAudioBufferRenderFilter, 0xFD521480, 0x6F82, 0x43CD, 0xA2, 0xBB, 0xF6, 0x9C, 0x89, 0x98, 0x40, 0xCF);
DEFINE_GUID(IID_IAudioBufferRenderFilter, 0xCDCC0395, 0xDD3C, 0x4D30, 0x97, 0x5F, 0x20, 0x6C, 0xFA, 0x93, 0xA7, 0xB3);

struct IAudioBufferRenderFilter : public IUnknown {
    // The bytes of the collected audio: the last run's block, or the
    // samples received since when there is none.
    STDMETHOD(GetBufferSize)(LONG* pSize) PURE;
    // Copies the collected audio; at most the size the last GetBufferSize
    // of this object reported, whatever arrived since.
    STDMETHOD(GetBufferData)(BYTE* pData) PURE;

protected:
    ~IAudioBufferRenderFilter() = default;
};
