#pragma once
// The layer's own classes: the graph, the mapper, the clock, the memory
// allocator and the system filters. They join the class registry when the
// layer is loaded, and the filters join the mapper with their merits.

#include "platform/directshow/core/Streams.h"

namespace kn::dshow {

CUnknown* CreateFileSource(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateMpegSplitter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateMpegVideoDecoder(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateMpegAudioDecoder(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateVideoRenderer(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateAudioRenderer(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateNullRenderer(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateInfTee(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateSmartTee(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateFileWriter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateAviMux(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateAviSplitter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateAviDecompressor(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateColorConverter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateAcmWrapper(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateDvSplitter(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateDvVideoDecoder(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateDvMux(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateMpegEncoder(LPUNKNOWN pUnk, HRESULT* phr);
CUnknown* CreateCaptureGraphBuilder(LPUNKNOWN pUnk, HRESULT* phr);

} // namespace kn::dshow
