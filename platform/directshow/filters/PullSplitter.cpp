/*
 * Carries a file from an upstream IAsyncReader to queued output pins, leaving the parsing to a
 * derived class. Connecting the input obtains the reader and probes it; breaking that connection
 * removes the outputs and resets the segment. Pausing from the stopped state prepares the outputs
 * and then starts the worker, which runs Stream; DeliverData and EndPin are its way to the pins.
 * State changes and seeks hold m_lock while they wait for the worker, so streaming code must not
 * wait for that lock. The segment's start and stop have a lock of their own, taken after m_lock
 * where both are held.
 */
#include "platform/directshow/filters/PullSplitter.h"

#include <algorithm>
#include <cstring>

namespace kn::dshow {

namespace {
using int128 = __int128;
} // namespace

// ---- pins -------------------------------------------------------------------

SplitterInput::SplitterInput(PullSplitter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name)
    : CBasePin("Splitter input", filter, lock, phr, name, PINDIR_INPUT), m_splitter(filter) {}

SplitterInput::~SplitterInput() {
    if (m_reader)
        m_reader->Release();
}

HRESULT SplitterInput::CheckMediaType(const CMediaType* pmt) {
    return m_splitter->CheckInputType(pmt);
}

// m_reader owns the reference that QueryInterface returns, so one kept from an earlier attempt is
// released before it is overwritten. An upstream pin without IAsyncReader cannot serve, and the
// connection is refused here.
HRESULT SplitterInput::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    if (m_reader) {
        m_reader->Release();
        m_reader = nullptr;
    }
    hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_reader));
    return FAILED(hr) ? VFW_E_NO_TRANSPORT : S_OK;
}

HRESULT SplitterInput::CompleteConnect(IPin*) {
    if (!m_reader)
        return VFW_E_NO_TRANSPORT;
    return m_splitter->Probe(m_reader, m_mt);
}

HRESULT SplitterInput::BreakConnect() {
    m_splitter->RemoveOutputs();
    if (m_reader) {
        m_reader->Release();
        m_reader = nullptr;
    }
    return S_OK;
}

SplitterOutput::SplitterOutput(PullSplitter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name,
                               const CMediaType& type, bool video, LONG buffers, LONG bufferSize)
    : CBaseOutputPin("Splitter output", filter, lock, phr, name), m_splitter(filter), m_type(type), m_video(video),
      m_buffers(buffers), m_bufferSize(bufferSize) {}

HRESULT SplitterOutput::GetMediaType(int iPosition, CMediaType* pmt) {
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    *pmt = m_type;
    return S_OK;
}

// An unconnected pin gets no queue; the Deliver methods then fall back on the base class.
void SplitterOutput::StartQueue() {
    HRESULT hr = S_OK;
    if (IsConnected())
        m_queue = std::make_unique<COutputQueue>(GetConnected(), &hr);
}

HRESULT SplitterOutput::Deliver(IMediaSample* sample) {
    return m_queue ? m_queue->Receive(sample) : CBaseOutputPin::Deliver(sample);
}

// The end goes through the queue, as a new segment does, so that it stays behind the samples
// already waiting there.
HRESULT SplitterOutput::DeliverEndOfStream() {
    if (!m_queue)
        return CBaseOutputPin::DeliverEndOfStream();
    m_queue->EOS();
    return S_OK;
}

HRESULT SplitterOutput::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!m_queue)
        return CBaseOutputPin::DeliverNewSegment(start, stop, rate);
    m_queue->NewSegment(start, stop, rate);
    return S_OK;
}

HRESULT SplitterOutput::DeliverBeginFlush() {
    if (!m_queue)
        return CBaseOutputPin::DeliverBeginFlush();
    m_queue->BeginFlush();
    return S_OK;
}

HRESULT SplitterOutput::DeliverEndFlush() {
    if (!m_queue)
        return CBaseOutputPin::DeliverEndFlush();
    m_queue->EndFlush();
    return S_OK;
}

HRESULT SplitterOutput::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking))
        return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SplitterOutput::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* props) {
    return SizeAllocator(pAlloc, props, m_buffers, m_bufferSize);
}

HRESULT SplitterOutput::GetCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities)
        return E_POINTER;
    *pCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                     AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}

HRESULT SplitterOutput::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities)
        return E_POINTER;
    DWORD mine = 0;
    GetCapabilities(&mine);
    return CheckCapabilitiesAgainst(mine, pCapabilities);
}

HRESULT SplitterOutput::IsFormatSupported(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    if (IsEqualGUID(*pFormat, TIME_FORMAT_MEDIA_TIME))
        return S_OK;
    // S_FALSE is a success code, so callers must compare with S_OK, as SetTimeFormat does, and not
    // use FAILED.
    return IsEqualGUID(*pFormat, TIME_FORMAT_FRAME) && m_video ? S_OK : S_FALSE;
}

HRESULT SplitterOutput::QueryPreferredFormat(GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT SplitterOutput::GetTimeFormat(GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    *pFormat = m_format;
    return S_OK;
}

HRESULT SplitterOutput::IsUsingTimeFormat(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    return IsEqualGUID(*pFormat, m_format) ? S_OK : S_FALSE;
}

HRESULT SplitterOutput::SetTimeFormat(const GUID* pFormat) {
    if (!pFormat)
        return E_POINTER;
    if (IsFormatSupported(pFormat) != S_OK)
        return E_INVALIDARG;
    m_format = *pFormat;
    return S_OK;
}

// A null format stands for the one set on this pin. At 25 frames a second, frame 50 becomes
// 20000000, and that time gives frame 50 again. Equal formats copy the value before the video
// test, so a pin without video still passes media time through.
HRESULT SplitterOutput::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                          const GUID* pSourceFormat) {
    if (!pTarget)
        return E_POINTER;
    GUID from = pSourceFormat ? *pSourceFormat : m_format;
    GUID to = pTargetFormat ? *pTargetFormat : m_format;
    if (IsEqualGUID(from, to)) {
        *pTarget = Source;
        return S_OK;
    }
    if (!m_video)
        return E_INVALIDARG;
    if (IsEqualGUID(from, TIME_FORMAT_FRAME) && IsEqualGUID(to, TIME_FORMAT_MEDIA_TIME)) {
        *pTarget = m_splitter->FrameTime(Source);
        return S_OK;
    }
    if (IsEqualGUID(from, TIME_FORMAT_MEDIA_TIME) && IsEqualGUID(to, TIME_FORMAT_FRAME)) {
        *pTarget = m_splitter->FrameAt(Source);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT SplitterOutput::GetDuration(LONGLONG* pDuration) {
    if (!pDuration)
        return E_POINTER;
    LONGLONG d = 0;
    HRESULT hr = m_splitter->Duration(&d);
    if (FAILED(hr))
        return hr;
    return ConvertTimeFormat(pDuration, nullptr, d, &TIME_FORMAT_MEDIA_TIME);
}

HRESULT SplitterOutput::GetStopPosition(LONGLONG* pStop) {
    if (!pStop)
        return E_POINTER;
    LONGLONG current = 0, stop = 0;
    m_splitter->Positions(&current, &stop);
    if (stop == MAX_TIME)
        m_splitter->Duration(&stop);
    return ConvertTimeFormat(pStop, nullptr, stop, &TIME_FORMAT_MEDIA_TIME);
}

// Reports the segment's start as the last seek left it; the value does not advance while
// streaming.
HRESULT SplitterOutput::GetCurrentPosition(LONGLONG* pCurrent) {
    if (!pCurrent)
        return E_POINTER;
    LONGLONG current = 0, stop = 0;
    m_splitter->Positions(&current, &stop);
    return ConvertTimeFormat(pCurrent, nullptr, current, &TIME_FORMAT_MEDIA_TIME);
}

HRESULT SplitterOutput::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    HRESULT hr = S_OK;
    if (pCurrent)
        hr = GetCurrentPosition(pCurrent);
    if (SUCCEEDED(hr) && pStop)
        hr = GetStopPosition(pStop);
    return hr;
}

HRESULT SplitterOutput::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
    // The streams of one file move together: only one pin seeks, the
    // others accept and leave it to that one.
    if (!m_splitter->IsSeekingPin(this))
        return S_OK;
    LONGLONG current = 0, stop = 0;
    bool withCurrent = (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    bool withStop = (dwStopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    if ((withCurrent && !pCurrent) || (withStop && !pStop))
        return E_POINTER;
    // The result can be ignored: SetTimeFormat admits frames only on a video pin, so converting
    // between m_format and media time cannot fail here.
    if (withCurrent)
        ConvertTimeFormat(&current, &TIME_FORMAT_MEDIA_TIME, *pCurrent, nullptr);
    if (withStop)
        ConvertTimeFormat(&stop, &TIME_FORMAT_MEDIA_TIME, *pStop, nullptr);
    // Seek writes the resulting positions back into current and stop, so a caller asking for
    // AM_SEEKING_ReturnTime gets the absolute place even after a relative move.
    HRESULT hr = m_splitter->Seek(withCurrent ? &current : nullptr, dwCurrentFlags, withStop ? &stop : nullptr,
                                  dwStopFlags);
    if (SUCCEEDED(hr)) {
        if (withCurrent && (dwCurrentFlags & AM_SEEKING_ReturnTime))
            ConvertTimeFormat(pCurrent, nullptr, current, &TIME_FORMAT_MEDIA_TIME);
        if (withStop && (dwStopFlags & AM_SEEKING_ReturnTime))
            ConvertTimeFormat(pStop, nullptr, stop, &TIME_FORMAT_MEDIA_TIME);
    }
    return hr;
}

HRESULT SplitterOutput::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    if (pEarliest)
        *pEarliest = 0;
    return pLatest ? GetDuration(pLatest) : S_OK;
}

HRESULT SplitterOutput::SetRate(double dRate) {
    return dRate == 1.0 ? S_OK : E_NOTIMPL;
}

HRESULT SplitterOutput::GetRate(double* pdRate) {
    if (!pdRate)
        return E_POINTER;
    *pdRate = 1.0;
    return S_OK;
}

HRESULT SplitterOutput::GetPreroll(LONGLONG* pllPreroll) {
    if (!pllPreroll)
        return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}

// ---- the filter -------------------------------------------------------------

PullSplitter::PullSplitter(LPCTSTR name, LPUNKNOWN pUnk, REFCLSID clsid, bool inputLast)
    : CBaseFilter(name, pUnk, &m_lock, clsid), m_input(this, &m_lock, nullptr, u"Input"), m_inputLast(inputLast) {}

// A derived destructor has to stop the thread earlier, since its Stream no longer exists at this
// point; after that, Shutdown finds no thread and does nothing.
PullSplitter::~PullSplitter() {
    Shutdown();
}

void PullSplitter::Shutdown() {
    StopThread();
    if (m_worker.ThreadExists()) {
        m_worker.CallWorker(Worker::CMD_EXIT);
        m_worker.Close();
    }
}

int PullSplitter::GetPinCount() {
    CAutoLock lock(&m_lock);
    return 1 + static_cast<int>(m_outputs.size());
}

CBasePin* PullSplitter::GetPin(int n) {
    CAutoLock lock(&m_lock);
    int outputs = static_cast<int>(m_outputs.size());
    // With two outputs, the input is pin 2 if it comes last, and the outputs are 0 and 1;
    // otherwise the input is pin 0 and the outputs are 1 and 2. Other values of n give null.
    int inputAt = m_inputLast ? outputs : 0;
    if (n == inputAt)
        return &m_input;
    int k = m_inputLast ? n : n - 1;
    if (k >= 0 && k < outputs)
        return m_outputs[static_cast<size_t>(k)].get();
    return nullptr;
}

// The returned pointer is borrowed: m_outputs owns the pin until RemoveOutputs clears the list.
// The new pin version tells pin enumerators that the list changed.
SplitterOutput* PullSplitter::AddOutput(LPCWSTR name, const CMediaType& type, bool video, LONG buffers,
                                        LONG bufferSize) {
    CAutoLock lock(&m_lock);
    HRESULT hr = S_OK;
    m_outputs.push_back(std::make_unique<SplitterOutput>(this, &m_lock, &hr, name, type, video, buffers, bufferSize));
    IncrementPinVersion();
    return m_outputs.back().get();
}

bool PullSplitter::IsSeekingPin(SplitterOutput* pin) {
    CAutoLock lock(&m_lock);
    for (const auto& out : m_outputs)
        if (out->IsVideo())
            return out.get() == pin;
    return !m_outputs.empty() && m_outputs.front().get() == pin;
}

DWORD PullSplitter::Worker::ThreadProc() {
    for (;;) {
        DWORD command = GetRequest();
        // The reply comes before the work, so StartThread returns while Stream is still running. A
        // command sent meanwhile waits until Stream sees StopRequested and returns; therefore the
        // answer to CMD_STOP means that streaming has ended. CMD_STOP needs no branch of its own.
        Reply(S_OK);
        if (command == CMD_EXIT)
            return 0;
        if (command == CMD_RUN)
            m_s->Stream();
    }
}

HRESULT PullSplitter::StartThread() {
    if (!m_worker.ThreadExists() && !m_worker.Create())
        return E_OUTOFMEMORY;
    return static_cast<HRESULT>(m_worker.CallWorker(Worker::CMD_RUN, 5000));
}

HRESULT PullSplitter::StopThread() {
    if (!m_worker.ThreadExists())
        return S_OK;
    return static_cast<HRESULT>(m_worker.CallWorker(Worker::CMD_STOP, 5000));
}

HRESULT PullSplitter::Pause() {
    CAutoLock lock(&m_lock);
    FILTER_STATE old = m_State;
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    // Pausing from the running state leaves the thread at work. From stopped, the base call has
    // already committed the allocators, and the flags and queues are ready before the thread can
    // use them. An unconnected pin counts as ended from the outset.
    if (old == State_Stopped && !m_outputs.empty()) {
        for (auto& pin : m_outputs) {
            pin->m_ended = !pin->IsConnected();
            pin->StartQueue();
        }
        hr = StartThread();
    }
    return hr;
}

HRESULT PullSplitter::Stop() {
    CAutoLock lock(&m_lock);
    // Decommitting the outputs first wakes the thread if it waits for a buffer.
    HRESULT hr = CBaseFilter::Stop();
    HRESULT stopped = StopThread();
    // If the thread did not stop, it may still be delivering, so the queues are kept.
    if (SUCCEEDED(stopped))
        for (auto& pin : m_outputs)
            pin->StopQueue();
    return FAILED(stopped) ? stopped : hr;
}

HRESULT PullSplitter::Seek(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
    DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    CAutoLock lock(&m_lock);
    bool active = m_State != State_Stopped;
    if (active && currentHow != AM_SEEKING_NoPositioning) {
        // The streams are flushed, the thread stops, and starts again at the new place.
        for (auto& pin : m_outputs)
            if (pin->IsConnected())
                pin->DeliverBeginFlush();
        // The flush begins first because the thread may be blocked downstream; it ends after the
        // stop, or old data could follow the flush.
        StopThread();
        for (auto& pin : m_outputs)
            if (pin->IsConnected())
                pin->DeliverEndFlush();
    }
    {
        CAutoLock segment(&m_segmentLock);
        if (currentHow == AM_SEEKING_AbsolutePositioning)
            m_start = *current;
        else if (currentHow == AM_SEEKING_RelativePositioning)
            m_start += *current;
        if (m_start < 0)
            m_start = 0;
        // The start is settled first because an incremental stop counts from it: start 20000000
        // and increment 50000000 give 70000000.
        if (stopHow == AM_SEEKING_AbsolutePositioning)
            m_stop = *stop;
        else if (stopHow == AM_SEEKING_RelativePositioning)
            m_stop += *stop;
        else if (stopHow == AM_SEEKING_IncrementalPositioning)
            m_stop = m_start + *stop;
        if (current)
            *current = m_start;
        if (stop)
            *stop = m_stop;
    }
    if (active && currentHow != AM_SEEKING_NoPositioning) {
        // EndPin has marked the finished pins; without this reset they would not signal their end
        // again after the seek.
        for (auto& pin : m_outputs)
            pin->m_ended = !pin->IsConnected();
        return StartThread();
    }
    return S_OK;
}

HRESULT PullSplitter::DeliverData(SplitterOutput* pin, const BYTE* bytes, LONG size, REFERENCE_TIME start,
                                  REFERENCE_TIME stop, bool sync, bool preroll, bool discontinuity) {
    IMediaSample* sample = nullptr;
    // This can wait for a free buffer; it fails once the allocator is decommitted, which is how
    // Stop gets the thread out of here.
    HRESULT hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The test stands before the copy, which would otherwise run past the buffer. Dropping returns
    // S_OK, so streaming goes on with the next piece.
    if (size < 0 || size > sample->GetSize()) {
        // Larger than any piece of the stream can be: damage. It is dropped.
        sample->Release();
        return S_OK;
    }
    if (size > 0)
        std::memcpy(data, bytes, static_cast<size_t>(size));
    sample->SetActualDataLength(size);
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(sync);
    sample->SetPreroll(preroll);
    sample->SetDiscontinuity(discontinuity);
    hr = pin->Deliver(sample);
    sample->Release();
    return hr;
}

void PullSplitter::EndPin(SplitterOutput* pin) {
    // The flag lets the end go out once per run, and keeps it from pins that were unconnected at
    // the start.
    if (pin && !pin->m_ended) {
        pin->m_ended = true;
        pin->DeliverEndOfStream();
    }
}

LONGLONG PullSplitter::FrameTime(int64_t frame) const {
    // The product is made before the division and in 128 bits, since frame 1000000000 at a rate of
    // 30000/1001 already exceeds 64 bits. The result is cut down: frame 1 at that rate gives
    // 333666, not 333666.67.
    return static_cast<LONGLONG>(static_cast<int128>(frame) * UNITS * m_rateDen / m_rateNum);
}

// The frame shown at `time`.
int64_t PullSplitter::FrameAt(LONGLONG time) const {
    // FrameTime rounds down, so m_rateNum - 1 is added to make the two agree. At 30000/1001, time
    // 333666 scales to 10010009999, which divided by 10010000000 gives frame 1; without the
    // addition it would give frame 0.
    int128 scaled = static_cast<int128>(time) * m_rateNum + m_rateNum - 1;
    int128 frame = scaled / (static_cast<int128>(UNITS) * m_rateDen);
    if (scaled < 0)
        frame -= 1;
    return static_cast<int64_t>(frame);
}

void PullSplitter::RemoveOutputs() {
    CAutoLock lock(&m_lock);
    for (auto& pin : m_outputs) {
        IPin* peer = pin->GetConnected();
        if (peer) {
            peer->Disconnect();
            pin->Disconnect();
        }
    }
    m_outputs.clear();
    // The pins are destroyed by now, so a derived filter must drop the pointers it got from
    // AddOutput and not use them.
    OutputsRemoved();
    {
        CAutoLock segment(&m_segmentLock);
        m_start = 0;
        m_stop = MAX_TIME;
    }
    IncrementPinVersion();
}

// One lock covers both values, so a seek cannot leave a caller with a new start and an old stop.
void PullSplitter::Positions(LONGLONG* current, LONGLONG* stop) {
    CAutoLock lock(&m_segmentLock);
    *current = m_start;
    *stop = m_stop;
}


} // namespace kn::dshow
