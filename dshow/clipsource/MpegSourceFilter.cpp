/*
 * Feeds a video and an audio cut list into a DirectShow graph. Each list is served by a reader
 * filter whose output pin offers IAsyncReader, so the downstream filter pulls bytes at positions;
 * the pin checks the arguments and passes the work to the reader's engine. The source filter holds
 * two such readers and the graph. The lists must be set before BuildGraph, which takes in only the
 * readers that have one and creates the graph just once. The source filter's m_lock is taken
 * first, and a reader's own lock inside it, when a list is set or removed.
 */
#include "dshow/clipsource/MpegSourceFilter.h"

#include "dshow/clipsource/DebugDump.h"

namespace kn::clipsource {

// ---- the reader's pin --------------------------------------------------------

CutListReaderPin::CutListReaderPin(CutListReader* filter, CCritSec* lock, AsyncEngine* engine)
    : CBasePin("Mpeg cut list reader pin", filter, lock, nullptr, u"Output", PINDIR_OUTPUT), m_engine(engine) {}

HRESULT CutListReaderPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IAsyncReader)) {
        // Remembers that the other side asked for the pull interface; CheckConnect refuses a
        // connection until this has happened, and BreakConnect clears it.
        m_queried = true;
        return GetInterface(static_cast<IAsyncReader*>(this), ppv);
    }
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CutListReaderPin::CheckMediaType(const CMediaType* pmt) {
    CAutoLock lock(m_pLock);
    MpegCutList* list = m_engine->Stream();
    if (!list)
        return S_FALSE;
    CMediaType mine = list->Type();
    if (!IsEqualGUID(pmt->majortype, mine.majortype))
        return S_FALSE;
    // A list whose subtype is GUID_NULL accepts every subtype of its major type.
    if (!IsEqualGUID(mine.subtype, GUID_NULL) && !IsEqualGUID(pmt->subtype, mine.subtype))
        return S_FALSE;
    return S_OK;
}

HRESULT CutListReaderPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    // Without a list there is no type to offer, so the enumeration is empty rather than failing.
    MpegCutList* list = m_engine->Stream();
    if (!list)
        return VFW_S_NO_MORE_ITEMS;
    *pMediaType = list->Type();
    return S_OK;
}

HRESULT CutListReaderPin::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    return m_queried ? S_OK : VFW_E_NO_TRANSPORT;
}

HRESULT CutListReaderPin::BreakConnect() {
    m_queried = false;
    return CBasePin::BreakConnect();
}

HRESULT CutListReaderPin::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                           IMemAllocator** ppActual) {
    return ReaderAllocator(pPreferred, pProps, AsyncEngine::kAlignment, "Cut list reader allocator", ppActual);
}

HRESULT CutListReaderPin::SampleRange(IMediaSample* sample, LONGLONG* pos, LONG* length, BYTE** buffer) {
    // The total is asked for at every call, as the list, and with it the size, may have changed
    // since the last one.
    LONGLONG total = 0, available = 0;
    HRESULT hr = m_engine->Length(&total, &available);
    if (FAILED(hr))
        return hr;
    return ReaderSampleRange(sample, total, AsyncEngine::kAlignment, pos, length, buffer);
}

HRESULT CutListReaderPin::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
    if (!pSample)
        return E_POINTER;
    LONGLONG pos = 0;
    LONG length = 0;
    BYTE* buffer = nullptr;
    HRESULT hr = SampleRange(pSample, &pos, &length, &buffer);
    if (FAILED(hr))
        return hr;
    // The sample travels through the engine as the untyped context and WaitForNext casts it back,
    // so the pointer passed here must be an IMediaSample pointer.
    return m_engine->Request(pos, length, TRUE, buffer, pSample, dwUser);
}

HRESULT CutListReaderPin::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
    if (!ppSample || !pdwUser)
        return E_POINTER;
    LPVOID context = nullptr;
    LONG actual = 0;
    HRESULT hr = m_engine->WaitForNext(dwTimeout, &context, pdwUser, &actual);
    // The sample is handed back even when its read failed, so that the caller does not lose it; it
    // is null when the engine returned no context.
    auto* sample = static_cast<IMediaSample*>(context);
    *ppSample = sample;
    if (sample && SUCCEEDED(hr))
        sample->SetActualDataLength(actual);
    return hr;
}

HRESULT CutListReaderPin::SyncReadAligned(IMediaSample* pSample) {
    if (!pSample)
        return E_POINTER;
    LONGLONG pos = 0;
    LONG length = 0;
    BYTE* buffer = nullptr;
    HRESULT hr = SampleRange(pSample, &pos, &length, &buffer);
    if (FAILED(hr))
        return hr;
    // Starts at 0, so a read that fails without giving a count leaves the sample empty rather than
    // with its old length.
    LONG actual = 0;
    hr = m_engine->SyncReadAligned(pos, length, buffer, &actual);
    pSample->SetActualDataLength(actual);
    return hr;
}

HRESULT CutListReaderPin::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
    // A null buffer is let through when no bytes are asked for.
    if (!pBuffer && lLength > 0)
        return E_POINTER;
    return m_engine->SyncRead(llPosition, lLength, pBuffer);
}

HRESULT CutListReaderPin::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
    if (!pTotal || !pAvailable)
        return E_POINTER;
    return m_engine->Length(pTotal, pAvailable);
}

// ---- the reader filter -------------------------------------------------------

CutListReader::CutListReader()
    : CBaseFilter("Mpeg cut list reader", nullptr, &m_lock, CLSID_MpegCutListReader),
      m_pin(this, &m_lock, &m_engine) {}

CutListReader::~CutListReader() = default;

// ---- the source filter -------------------------------------------------------

MpegSourceFilter::MpegSourceFilter(LPUNKNOWN pUnk) : CUnknown("Mpeg Source Filter", pUnk) {
    // These references keep the readers alive until the destructor, whether or not the graph holds
    // them too.
    m_video = new CutListReader();
    m_video->NonDelegatingAddRef();
    m_audio = new CutListReader();
    m_audio->NonDelegatingAddRef();
}

MpegSourceFilter::~MpegSourceFilter() {
    if (m_graph) {
        // The graph lets go of the readers before they go.
        IMediaControl* control = nullptr;
        if (SUCCEEDED(m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)))) {
            control->Stop();
            control->Release();
        }
        // A caller of GetGraph may still hold the graph, so releasing it alone would not make it
        // give up the readers. The graph is stopped first, as a running one could still be reading
        // from them.
        m_graph->RemoveFilter(m_video);
        m_graph->RemoveFilter(m_audio);
        m_graph->Release();
    }
    m_video->NonDelegatingRelease();
    m_audio->NonDelegatingRelease();
}

HRESULT MpegSourceFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMpegSourceFilter))
        return GetInterface(static_cast<IMpegSourceFilter*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT MpegSourceFilter::GetGraph(IGraphBuilder** ppGraph) {
    if (!ppGraph)
        return E_POINTER;
    CAutoLock lock(&m_lock);
    *ppGraph = nullptr;
    if (!m_graph)
        return E_FAIL;
    // The caller holds the reference it is given.
    return m_graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(ppGraph));
}

HRESULT MpegSourceFilter::SetList(CutListReader* reader, IMpegCutList* list) {
    // The cast turns away null and any other implementation of the interface. A reader that
    // already has a list must lose it through RemoveList first.
    auto* cutList = dynamic_cast<MpegCutList*>(list);
    if (!cutList || reader->Engine()->Stream())
        return E_FAIL;
    CAutoLock lock(reader->Lock());
    reader->Engine()->SetStream(cutList);
    return S_OK;
}

HRESULT MpegSourceFilter::RemoveList(CutListReader* reader, IMpegCutList* list) {
    auto* cutList = dynamic_cast<MpegCutList*>(list);
    // Only the very list that was set can be removed.
    if (!cutList || reader->Engine()->Stream() != cutList)
        return E_FAIL;
    CAutoLock lock(reader->Lock());
    reader->Engine()->SetStream(nullptr);
    return S_OK;
}

HRESULT MpegSourceFilter::SetVideoCutList(IMpegCutList* pList, DWORD) {
    CAutoLock lock(&m_lock);
    return SetList(m_video, pList);
}

HRESULT MpegSourceFilter::SetAudioCutList(IMpegCutList* pList, DWORD) {
    CAutoLock lock(&m_lock);
    return SetList(m_audio, pList);
}

HRESULT MpegSourceFilter::RemoveVideoCutList(IMpegCutList* pList) {
    CAutoLock lock(&m_lock);
    return RemoveList(m_video, pList);
}

HRESULT MpegSourceFilter::RemoveAudioCutList(IMpegCutList* pList) {
    CAutoLock lock(&m_lock);
    return RemoveList(m_audio, pList);
}

HRESULT MpegSourceFilter::BuildGraph() {
    CAutoLock lock(&m_lock);
    if (m_graph)
        return E_UNEXPECTED;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterGraph,
                                  reinterpret_cast<void**>(&m_graph));
    if (FAILED(hr)) {
        // Left null, so that a later call may try again and the destructor skips its work on the
        // graph.
        m_graph = nullptr;
        return hr;
    }
    CutListReader* readers[2] = {m_video, m_audio};
    for (CutListReader* reader : readers) {
        if (!reader->Engine()->Stream())
            continue;
        hr = m_graph->AddFilter(reader, nullptr);
        if (FAILED(hr))
            return hr;
    }
    IGraphBuilder* builder = nullptr;
    hr = m_graph->QueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&builder));
    if (FAILED(hr))
        return hr;
    // Rendering starts only when every reader with a list is in the graph; Render then connects
    // filters from the pin on and may add new ones.
    for (CutListReader* reader : readers) {
        if (!reader->Engine()->Stream())
            continue;
        hr = builder->Render(reader->GetPin(0));
    }
    // The builder reference was needed only for rendering; m_graph keeps the graph alive.
    builder->Release();
    if (SUCCEEDED(hr) && DebugSwitch("Dump File")) {
        // The dump reads the lists directly, not through the graph; the audio dump is left out
        // when the video dump fails.
        if (MpegCutList* video = m_video->Engine()->Stream())
            hr = DumpStream(video, "Create Video File", "~video.mpg");
        if (MpegCutList* audio = m_audio->Engine()->Stream(); audio && SUCCEEDED(hr))
            hr = DumpStream(audio, "Create Audio File", "~audio.mpg");
    }
    return hr;
}

} // namespace kn::clipsource
