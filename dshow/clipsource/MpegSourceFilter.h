#pragma once
// The MPEG source filter: a graph of its own in which a reader filter per
// stream serves its cut list through IAsyncReader to the MPEG-1 splitter
// and decoders that rendering its pin brings in.

#include <atomic>

#include "dshow/clipsource/AsyncReader.h"

namespace kn::clipsource {

class CutListReader;

// A reader's output pin: IAsyncReader over the engine of its filter.
class CutListReaderPin final : public CBasePin, public IAsyncReader {
public:
    CutListReaderPin(CutListReader* filter, CCritSec* lock, AsyncEngine* engine);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    // Only a pin that reads through IAsyncReader may connect.
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    // IPin's flush and IAsyncReader's are one pair of methods.
    STDMETHODIMP BeginFlush() override { return m_engine->BeginFlush(); }
    STDMETHODIMP EndFlush() override { return m_engine->EndFlush(); }

    STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                  IMemAllocator** ppActual) override;
    STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
    STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
    STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
    STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
    STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;

private:
    // The sample's byte range (its times are bytes x 10000000), cut to the
    // stream's end with the times adjusted.
    HRESULT SampleRange(IMediaSample* sample, LONGLONG* pos, LONG* length, BYTE** buffer);

    AsyncEngine* m_engine;
    std::atomic<bool> m_queried{false};
};

// A reader filter (not creatable by class id): one output pin "Output".
class CutListReader final : public CBaseFilter {
public:
    CutListReader();
    ~CutListReader() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

    AsyncEngine* Engine() { return &m_engine; }
    CCritSec* Lock() { return &m_lock; }

private:
    CCritSec m_lock;
    AsyncEngine m_engine;
    CutListReaderPin m_pin;
};

class MpegSourceFilter final : public CUnknown, public IMpegSourceFilter {
public:
    explicit MpegSourceFilter(LPUNKNOWN pUnk);
    ~MpegSourceFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP GetGraph(IGraphBuilder** ppGraph) override;
    STDMETHODIMP SetVideoCutList(IMpegCutList* pList, DWORD dwReserved) override;
    STDMETHODIMP SetAudioCutList(IMpegCutList* pList, DWORD dwReserved) override;
    STDMETHODIMP RemoveVideoCutList(IMpegCutList* pList) override;
    STDMETHODIMP RemoveAudioCutList(IMpegCutList* pList) override;
    STDMETHODIMP BuildGraph() override;

private:
    static HRESULT SetList(CutListReader* reader, IMpegCutList* list);
    static HRESULT RemoveList(CutListReader* reader, IMpegCutList* list);

    CCritSec m_lock;
    CutListReader* m_video = nullptr;
    CutListReader* m_audio = nullptr;
    IFilterGraph* m_graph = nullptr;
};

} // namespace kn::clipsource
