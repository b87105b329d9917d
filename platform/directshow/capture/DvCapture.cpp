// The IEEE 1394 DV device filter.

#include "platform/directshow/capture/DvCapture.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/com/TaskMemory.h"
#include "platform/devices/firewire/Avc.h"
#include "platform/devices/firewire/DvFileDeck.h"
#include "platform/devices/firewire/Raw1394Unit.h"
#include "platform/directshow/capture/CaptureStream.h"
#include "platform/directshow/capture/DeviceFilters.h"
#include "platform/directshow/core/Activity.h"
#include "platform/directshow/filters/DvFrame.h"
#include "platform/directshow/graph/DeviceEnum.h"

namespace kn::dshow {

namespace {

namespace avc = kn::devices::avc;
using kn::devices::DvUnit;

// Presents an IEEE 1394 DV unit as a source filter: output pins carry the unit's frames, an input
// pin sends frames to it, and a property set drives the tape. The unit's receive callback enters
// FrameHub, which passes the frame to the pins that joined; a pin queues a copy and its own thread
// takes it in FillBuffer. The other way, Receive holds the upstream thread until the graph runs
// and the frame is due. The stream is described once, in the filter's constructor, so system and
// frame size stay fixed. Filters over one unit share its bus event.
constexpr size_t kQueueFrames = 8;

// Answers of a property set (as the kernel's property sets give them).
const HRESULT E_PROP_SET_UNSUPPORTED = HRESULT_FROM_WIN32(1168);  // ERROR_NOT_FOUND
const HRESULT E_PROP_ID_UNSUPPORTED = HRESULT_FROM_WIN32(1170);   // ERROR_SET_NOT_FOUND
const HRESULT E_DEVICE_NOT_CONNECTED = HRESULT_FROM_WIN32(1167);  // ERROR_DEVICE_NOT_CONNECTED

// How the unit's stream is described: its system and the source packs of
// its first frame where they can be known before it sends one.
struct DvStream {
    bool pal = true;
    DVINFO info{};
    size_t FrameBytes() const { return dv::FrameBytes(pal); }
};

// Asks the unit for its output signal mode and takes the top bit of the answer as the system: set
// means PAL, clear means the 525-line system. If the transaction fails or the answer can't be
// read, the description stays at its default, PAL.
DvStream Describe(DvUnit& unit) {
    DvStream s;
    avc::Frame command = avc::OutputSignalModeQuery(), response;
    uint8_t mode = avc::kSignal625;
    if (unit.Transaction(command, response) == 0 && avc::ReadOutputSignalMode(response, &mode))
        s.pal = (mode & 0x80) != 0;
    dv::Packs packs;
    packs.videoSource = s.pal ? 0x00200000 : 0;
    if (auto* deck = dynamic_cast<kn::devices::DvFileDeck*>(&unit)) {
        // The simulated deck's tape starts with the frame it will send.
        if (FILE* f = std::fopen(deck->Options().file.c_str(), "rb")) {
            std::vector<BYTE> first(s.FrameBytes());
            // A file that won't open, or that holds less than one whole frame, leaves the packs
            // derived from the system alone, so a type can be built either way.
            if (std::fread(first.data(), 1, first.size(), f) == first.size())
                packs = dv::ReadPacks(first.data(), first.size());
            std::fclose(f);
        }
    }
    s.info = dv::ToDvInfo(packs);
    return s;
}

// DV video alone: the transport kind's first output.
void MakeVideoType(const DvStream& s, CMediaType* mt) {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_dvsd);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetSampleSize(static_cast<ULONG>(s.FrameBytes()));
    mt->SetTemporalCompression(FALSE);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *vih = VIDEOINFOHEADER{};
    // UNITS is one second in 100 ns steps, 10000000. PAL gives 400000 a frame; the other system
    // gives 10000000 * 1001 / 30000 = 333666, the fraction cut. FillBuffer uses the same
    // expression, so the stamps on the samples agree with the rate announced here.
    vih->AvgTimePerFrame = s.pal ? UNITS / 25 : UNITS * 1001 / 30000;
    // The 525-line system is counted at a round 30 frames a second, slightly above its real rate.
    // As an example, 144000-byte frames at 25 a second and 120000-byte frames at 30 both come to
    // 28800000 bits a second.
    vih->dwBitRate = static_cast<DWORD>(s.FrameBytes() * 8 * (s.pal ? 25 : 30));
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = 720;
    vih->bmiHeader.biHeight = s.pal ? 576 : 480;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = 24;
    // A FOURCC subtype carries its code in the first field of the GUID, so taking it from there
    // keeps the header and the subtype in step.
    vih->bmiHeader.biCompression = MEDIASUBTYPE_dvsd.Data1;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(s.FrameBytes());
}

// The format block here is the DVINFO from Describe, with no frame time or picture size beside it.
// The interleaved output and the input pin both build their type with this function, so the input
// proposes the same type as the output of the same filter.
void MakeType(const DvStream& s, CMediaType* mt) {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Interleaved);
    mt->SetSubtype(&MEDIASUBTYPE_dvsd);
    mt->SetFormatType(&FORMAT_DvInfo);
    mt->SetSampleSize(static_cast<ULONG>(s.FrameBytes()));
    mt->SetTemporalCompression(FALSE);
    auto* info = reinterpret_cast<DVINFO*>(mt->AllocFormatBuffer(sizeof(DVINFO)));
    *info = s.info;
}

// The unit's frames for every output pin that streams: the unit receives
// while one does.
class FrameHub {
public:
    explicit FrameHub(std::shared_ptr<DvUnit> unit) : m_unit(std::move(unit)) {}
    // The callback given to StartReceive holds a bare pointer to this hub, so reception has to be
    // stopped before the lock and the map are destroyed.
    ~FrameHub() { m_unit->StopReceive(); }

    using Listener = std::function<void(const uint8_t*, size_t)>;
    // Only the listener that brings the count to one starts the unit, and its result is
    // StartReceive's; a second one finds a size of 2 and gets 0 at once. Listeners run with the
    // lock held, so they must be quick and must not call Join or Leave, which would take the same
    // lock again.
    int Join(void* who, Listener listener) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_listeners[who] = std::move(listener);
        if (m_listeners.size() > 1)
            return 0;
        return m_unit->StartReceive([this](const uint8_t* frame, size_t size) {
            std::lock_guard<std::mutex> g(m_lock);
            for (auto& [key, l] : m_listeners)
                l(frame, size);
        });
    }
    void Leave(void* who) {
        bool last = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The result of erase matters: a pin leaves once in Inactive and again in its
            // destructor, and the second call erases nothing, so it doesn't stop the unit twice.
            // Once the lock is released here, the listener is no longer running and won't be
            // called again.
            last = m_listeners.erase(who) && m_listeners.empty();
        }
        if (last)
            m_unit->StopReceive(); // outside the lock the unit's thread takes
    }

private:
    // Shared, because the output pins keep the hub alive: CSource's destructor deletes them after
    // the filter's own members have gone.
    std::shared_ptr<DvUnit> m_unit;
    std::mutex m_lock;
    std::map<void*, Listener> m_listeners;
};

// An output: the frames the unit sends, on the graph's clock, as
// interleaved DV or (the transport kind's first pin) as DV video.
class DvOutPin final : public CaptureStream {
public:
    DvOutPin(HRESULT* phr, CSource* filter, std::shared_ptr<FrameHub> hub, DvStream stream, bool interleaved)
        : CaptureStream("DV out", phr, filter, interleaved ? u"DV A/V Out" : u"DV Vid Out"),
          m_hub(std::move(hub)),
          m_stream(stream),
          m_interleaved(interleaved) {
        // Auto-reset, so several frames arriving before the streaming thread wakes count as one
        // signal. FillBuffer therefore looks in the queue before it waits.
        m_frameReady = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    }
    ~DvOutPin() override {
        // Leaving first guarantees that the listener, which uses this pin's queue and event, can't
        // run once the handle is closed.
        m_hub->Leave(this);
        CloseHandle(m_frameReady);
    }

    // Nothing is stored: the unit decides the format, so this only tells whether the caller's type
    // and subtype are the ones the pin already gives. The format block isn't compared, so a type
    // with another block passes too.
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override {
        if (!pmt)
            return E_POINTER;
        CMediaType mine;
        GetMediaType(&mine);
        return IsEqualGUID(pmt->majortype, mine.majortype) && IsEqualGUID(pmt->subtype, mine.subtype)
                   ? S_OK
                   : VFW_E_INVALIDMEDIATYPE;
    }
    // One type and a structure size of 0: GetStreamCaps fills in no capability block and ignores
    // the pointer to it, so a caller can't learn a range of sizes or rates here.
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override {
        if (!piCount || !piSize)
            return E_POINTER;
        *piCount = 1;
        *piSize = 0;
        return S_OK;
    }
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE*) override {
        if (iIndex != 0)
            return S_FALSE;
        return GetFormat(ppmt);
    }

protected:
    HRESULT GetMediaType(CMediaType* mt) override {
        if (m_interleaved)
            MakeType(m_stream, mt);
        else
            MakeVideoType(m_stream, mt);
        return S_OK;
    }
    // The base class starts the streaming thread before the pin joins the hub; until frames come,
    // that thread just waits in FillBuffer. The listener then runs on the unit's side and shares
    // only the queue, under m_lock, and the event with it.
    HRESULT Active() override {
        FollowFilter(this, State_Paused);
        HRESULT hr = CSourceStream::Active();
        // An unconnected pin also succeeds in the base class but gets no streaming thread. Joining
        // anyway would keep the unit receiving into a queue that nobody reads.
        if (FAILED(hr) || !IsConnected())
            return hr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Frames left from the previous run would otherwise be sent first and stamped as if
            // they were new.
            m_queue.clear();
        }
        const size_t bytes = m_stream.FrameBytes();
        int e = m_hub->Join(this, [this, bytes](const uint8_t* frame, size_t size) {
            if (size != bytes)
                return; // a frame of the other system, or torn
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // When the reader falls behind, the oldest frame goes, so the queue keeps the
                // latest 8, which is 320 ms at 25 frames a second. The unit's callback is never
                // made to wait for a slow graph.
                if (m_queue.size() >= kQueueFrames)
                    m_queue.pop_front();
                m_queue.emplace_back(frame, frame + size);
            }
            StreamingActivity::Signal(m_frameReady);
        });
        return e == 0 ? hr : VFW_E_NO_CAPTURE_HARDWARE;
    }
    HRESULT Run(REFERENCE_TIME tStart) override {
        FollowFilter(this, State_Running, tStart);
        return CSourceStream::Run(tStart);
    }
    // Stream control hears of the stop first, so a thread waiting in CheckStreamState can go on,
    // and the hub stops feeding the queue. Only then does the base class end the streaming thread,
    // which it has to wait for.
    HRESULT Inactive() override {
        NotifyFilterState(State_Stopped);
        m_hub->Leave(this);
        return CSourceStream::Inactive();
    }
    // Asks for four buffers, each of exactly one frame, whatever the downstream pin suggested. DV
    // frames have a fixed size, so a larger buffer would bring nothing.
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override {
        ALLOCATOR_PROPERTIES want{4, static_cast<LONG>(m_stream.FrameBytes()), 1, 0}, got{};
        return alloc->SetProperties(&want, &got);
    }
    // The next frame the unit sent while the graph runs (a paused live
    // source delivers nothing), stamped with the stream time it arrived.
    HRESULT FillBuffer(IMediaSample* sample) override {
        const REFERENCE_TIME frameTime = m_stream.pal ? UNITS / 25 : UNITS * 1001 / 30000;
        for (;;) {
            std::vector<BYTE> frame;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // An empty vector after this block means that nothing was queued. The listener
                // drops frames of the wrong size, so a queued frame is never empty itself. Moving
                // it out keeps the copy into the sample outside the lock.
                if (!m_queue.empty()) {
                    frame = std::move(m_queue.front());
                    m_queue.pop_front();
                }
            }
            if (frame.empty()) {
                // The request handle comes first because the wait reports the lowest signalled
                // index: a command to the thread wins over a frame that is ready at the same
                // moment, and stopping isn't delayed by a steady stream.
                HANDLE handles[2] = {GetRequestHandle(), m_frameReady};
                if (StreamingActivity::Wait(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
                    return VFW_E_WRONG_STATE;
                continue;
            }
            // The frame has already left the queue, so it is dropped here. While paused the queue
            // is drained this way, and running starts with a recent frame instead of an old one.
            if (m_pFilter->State() != State_Running)
                continue;
            BYTE* p = nullptr;
            sample->GetPointer(&p);
            const LONG size = std::min<LONG>(sample->GetSize(), static_cast<LONG>(frame.size()));
            std::memcpy(p, frame.data(), static_cast<size_t>(size));
            sample->SetActualDataLength(size);
            CRefTime now;
            m_pFilter->StreamTime(now);
            // Stamps never overlap or run backwards. In PAL, a frame taken at 1000000 spans
            // 1000000 to 1400000; the next, taken early at 1300000, starts at 1400000; one taken
            // late at 2500000 starts there and leaves a gap.
            REFERENCE_TIME t0 = std::max<REFERENCE_TIME>(now, m_next), t1 = t0 + frameTime;
            m_next = t1;
            sample->SetTime(&t0, &t1);
            sample->SetSyncPoint(TRUE);
            // A sample that stream control discards isn't delivered: the loop fills the same
            // buffer again with the next frame. m_next has moved on by then, so the stamps still
            // rise.
            if (CheckStreamState(sample) == STREAM_FLOWING)
                return S_OK;
        }
    }
    HRESULT OnThreadCreate() override {
        // Stream time begins again at zero when the graph is run after a stop. An end time kept
        // from the previous run would push the new stamps far ahead.
        m_next = 0;
        return S_OK;
    }

private:
    std::shared_ptr<FrameHub> m_hub;
    DvStream m_stream;
    bool m_interleaved;
    HANDLE m_frameReady = nullptr;
    std::mutex m_lock;
    std::deque<std::vector<BYTE>> m_queue;
    REFERENCE_TIME m_next = 0;
};

// Pin 2: DV to transmit to the unit, one whole frame a sample.
class DvInPin final : public CBaseInputPin {
public:
    DvInPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, std::shared_ptr<DvUnit> unit, DvStream stream)
        : CBaseInputPin("DV in", filter, lock, phr, u"DV A/V In"), m_unit(std::move(unit)), m_stream(stream) {}

    // Takes plain DV video as well as interleaved DV, so both kinds of output pin can connect,
    // while GetMediaType proposes only the interleaved one.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (!IsEqualGUID(*mt->Subtype(), MEDIASUBTYPE_dvsd))
            return VFW_E_TYPE_NOT_ACCEPTED;
        return IsEqualGUID(*mt->Type(), MEDIATYPE_Interleaved) || IsEqualGUID(*mt->Type(), MEDIATYPE_Video)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int iPosition, CMediaType* mt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition > 0)
            return VFW_S_NO_MORE_ITEMS;
        MakeType(m_stream, mt);
        return S_OK;
    }
    // Runs on the upstream filter's thread and blocks it on purpose, first while the graph is
    // paused and then until the frame is due. That blocking paces the transmission, so whatever
    // stops or flushes the filter has to signal the events waited on here.
    STDMETHODIMP Receive(IMediaSample* sample) override {
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        // The unit takes the stream once the graph plays: a paused graph
        // holds its first frame here (a deck is cued to record meanwhile).
        while (m_hold && !IsFlushing())
            StreamingActivity::Wait(m_wake, INFINITE);
        if (IsStopped() || IsFlushing())
            return S_FALSE;
        // Running, it takes each frame at its time on the graph's clock, as
        // a unit takes the stream at its frame rate.
        REFERENCE_TIME start = 0, end = 0;
        IReferenceClock* clock = nullptr;
        if (sample->GetTime(&start, &end) == S_OK && SUCCEEDED(m_pFilter->GetSyncSource(&clock)) && clock) {
            DWORD_PTR cookie = 0;
            // The clock wants the run's base time and the sample's stream time: with a base of
            // 50000000 and a start of 800000, m_due is set when the clock reaches 50800000. A
            // sample without a time, or a graph without a clock, skips the wait and goes out at
            // once.
            if (SUCCEEDED(clock->AdviseTime(m_start, start, reinterpret_cast<HEVENT>(m_due), &cookie))) {
                // If m_stop ends the wait, the advise is still pending and must be cancelled, or
                // it would set m_due later and let another frame through early.
                HANDLE handles[2] = {m_due, m_stop};
                if (StreamingActivity::Wait(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0)
                    clock->Unadvise(cookie);
            }
            clock->Release();
            if (IsStopped() || IsFlushing())
                return S_FALSE;
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const long size = sample->GetActualDataLength();
        if (size <= 0 || static_cast<size_t>(size) != m_stream.FrameBytes())
            return S_OK; // not a whole frame of the unit's system: nothing the unit can take
        // Only ENODEV ends the stream with an error; other results of Transmit are passed over and
        // the next frame is taken as usual.
        if (m_unit->Transmit(data, static_cast<size_t>(size)) == ENODEV)
            return VFW_E_NO_CAPTURE_HARDWARE;
        return S_OK;
    }
    STDMETHODIMP EndOfStream() override {
        HRESULT hr = CheckStreaming();
        if (hr != S_OK)
            return hr;
        m_done = true; // every frame has gone to the unit by now
        // The filter also counts as a renderer, so the graph waits for this event before it
        // reports completion. The pointer is cast to IBaseFilter first, because the event's
        // parameter identifies the sender by that interface.
        m_pFilter->NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_pFilter)));
        return S_OK;
    }
    HRESULT Active() override {
        // Cleared on each start, so that DVPROP_TRANSMIT_DONE doesn't report the end of an earlier
        // transmission.
        m_done = false;
        return CBaseInputPin::Active();
    }
    // The base class marks the pin as flushing before the events are signalled, so a Receive that
    // wakes sees the flush and returns S_FALSE instead of sending its frame.
    STDMETHODIMP BeginFlush() override {
        HRESULT hr = CBaseInputPin::BeginFlush();
        StreamingActivity::Signal(m_wake);
        StreamingActivity::Signal(m_stop);
        return hr;
    }
    STDMETHODIMP EndFlush() override {
        ResetEvent(m_stop);
        return CBaseInputPin::EndFlush();
    }
    bool Done() const { return m_done; }
    // Paused, frames wait; running (from `start`) or stopped, they go on.
    void Hold(bool hold, REFERENCE_TIME start = 0) {
        m_hold = hold;
        m_start = start;
        if (hold) {
            // Both events are manual-reset and stay set after a release or a stop, so holding has
            // to clear them before Receive can wait on them again.
            ResetEvent(m_wake);
            ResetEvent(m_stop);
        } else {
            StreamingActivity::Signal(m_wake);
        }
    }
    // Ends both waits of Receive: letting go of the hold wakes a paused one, and m_stop wakes one
    // that is waiting for its frame's time.
    void Stopping() {
        Hold(false);
        StreamingActivity::Signal(m_stop);
    }
    ~DvInPin() override {
        CloseHandle(m_wake);
        CloseHandle(m_stop);
        CloseHandle(m_due);
    }

private:
    std::shared_ptr<DvUnit> m_unit;
    DvStream m_stream;
    // Written on the thread that controls the graph or delivers the stream and read on others
    // without a lock, hence atomic.
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_hold{false};
    std::atomic<REFERENCE_TIME> m_start{0};
    HANDLE m_wake = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Auto-reset, unlike the two above: each advise sets it once and the wait that sees it uses it
    // up, so the next frame waits for its own time.
    HANDLE m_due = CreateEvent(nullptr, FALSE, FALSE, nullptr);
};

// The event a unit's bus changes set. Like a driver's, it belongs to the
// unit, not to one filter: every filter over the unit shares it, so that a
// filter made again for the same unit keeps signalling the event handed
// over before.
struct BusEvent {
    std::mutex lock;
    HANDLE handle = nullptr;
};

struct UnitEvents {
    std::mutex lock;
    std::map<const DvUnit*, std::pair<std::shared_ptr<BusEvent>, int>> units;
};

// Allocated and not freed, so that a filter released while the process is shutting down still
// finds the lock and the map.
UnitEvents& Events() {
    static auto* events = new UnitEvents; // lives until the process ends
    return *events;
}

// Counts the filters over a unit and hands them one shared event. Joining again after the count
// has fallen to 0 finds the old entry, handle included, because entries aren't removed.
std::shared_ptr<BusEvent> JoinUnit(const DvUnit* unit) {
    std::lock_guard<std::mutex> guard(Events().lock);
    auto& entry = Events().units[unit];
    if (!entry.first)
        entry.first = std::make_shared<BusEvent>();
    ++entry.second;
    return entry.first;
}

// True when the last filter over the unit went. The event stays the
// unit's until a program hands over another (or none).
bool LeaveUnit(const DvUnit* unit) {
    std::lock_guard<std::mutex> guard(Events().lock);
    auto it = Events().units.find(unit);
    // With two filters the count goes 2, 1, 0: the first to leave gets false and the unit's
    // handler stays, the second gets true and removes it. A unit that never joined gives false.
    return it != Events().units.end() && --it->second.second <= 0;
}

class DvCaptureFilter final : public CSource,
                              public IKsPropertySet,
                              public IAMFilterMiscFlags,
                              public IAMExtDevice,
                              public IAMExtTransport {
public:
    DvCaptureFilter(std::shared_ptr<DvUnit> unit, HRESULT* phr)
        : CSource(unit->Name().c_str(), nullptr, CLSID_KinoviaDvCapture),
          m_unit(unit),
          m_stream(Describe(*unit)),
          m_hub(std::make_shared<FrameHub>(unit)) {
        // The transport kind: DV video, then interleaved DV, then the input.
        auto* deck = dynamic_cast<kn::devices::DvFileDeck*>(unit.get());
        // Only the simulated deck can be of the transport kind; for any other unit the cast gives
        // null and this stays false.
        m_transport = deck && deck->Options().transport;
        if (m_transport)
            new DvOutPin(phr, this, m_hub, m_stream, false);
        // The result of new isn't kept because CSourceStream's constructor adds the pin to the
        // filter, and CSource deletes it. The order of creation is the order of the pins, so the
        // video pin has to come before this one.
        new DvOutPin(phr, this, m_hub, m_stream, true);
        // CSource manages only source streams, so the filter owns the input pin itself, and
        // GetPinCount and GetPin add it to the base class's list.
        m_in = std::make_unique<DvInPin>(this, pStateLock(), phr, unit, m_stream);
        // The event stays with the filter: the unit's handler is replaced
        // when the filter goes.
        auto event = m_busEvent;
        m_unit->SetBusHandler([event](kn::devices::BusEvent) {
            std::lock_guard<std::mutex> guard(event->lock);
            if (event->handle)
                SetEvent(event->handle);
        });
    }
    ~DvCaptureFilter() override {
        if (LeaveUnit(m_unit.get()))
            m_unit->SetBusHandler(nullptr);
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IKsPropertySet))
            return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
        if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
            return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
        // Offered for the transport kind alone; for other units the query falls through to the
        // base class.
        if (m_transport && IsEqualIID(riid, IID_IAMExtDevice))
            return GetInterface(static_cast<IAMExtDevice*>(this), ppv);
        if (m_transport && IsEqualIID(riid, IID_IAMExtTransport))
            return GetInterface(static_cast<IAMExtTransport*>(this), ppv);
        return CSource::NonDelegatingQueryInterface(riid, ppv);
    }

    // The external device and its transport: they tell the programs that
    // this unit is driven as a transport; the tape itself is driven through
    // the property set, so the transport's own calls are not implemented.
    STDMETHODIMP get_ExternalDeviceID(LPOLESTR* id) override {
        if (!id)
            return E_POINTER;
        const std::string name = m_unit->Name();
        *id = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
        if (!*id)
            return E_OUTOFMEMORY;
        // The bound includes the terminating zero. Going through unsigned char keeps a byte such
        // as 0xE9 at 0x00E9; a signed char would widen to 0xFFE9. The caller frees the string with
        // CoTaskMemFree.
        for (size_t i = 0; i <= name.size(); ++i)
            (*id)[i] = static_cast<OLECHAR>(static_cast<unsigned char>(name.c_str()[i]));
        return S_OK;
    }
    STDMETHODIMP GetCapability(long, long*, double*) override { return E_NOTIMPL; } // both interfaces
    STDMETHODIMP get_ExternalDeviceVersion(LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP put_DevicePower(long) override { return E_NOTIMPL; }
    STDMETHODIMP get_DevicePower(long*) override { return E_NOTIMPL; }
    STDMETHODIMP Calibrate(HEVENT, long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP put_DevicePort(long) override { return E_NOTIMPL; }
    STDMETHODIMP get_DevicePort(long*) override { return E_NOTIMPL; }
    STDMETHODIMP put_MediaState(long) override { return E_NOTIMPL; }
    STDMETHODIMP get_MediaState(long*) override { return E_NOTIMPL; }
    STDMETHODIMP put_LocalControl(long) override { return E_NOTIMPL; }
    STDMETHODIMP get_LocalControl(long*) override { return E_NOTIMPL; }
    STDMETHODIMP GetStatus(long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTransportBasicParameters(long, long*, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetTransportBasicParameters(long, long, LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetTransportVideoParameters(long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP SetTransportVideoParameters(long, long) override { return E_NOTIMPL; }
    STDMETHODIMP GetTransportAudioParameters(long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP SetTransportAudioParameters(long, long) override { return E_NOTIMPL; }
    STDMETHODIMP put_Mode(long) override { return E_NOTIMPL; }
    STDMETHODIMP get_Mode(long*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Rate(double) override { return E_NOTIMPL; }
    STDMETHODIMP get_Rate(double*) override { return E_NOTIMPL; }
    STDMETHODIMP GetChase(long*, long*, HEVENT*) override { return E_NOTIMPL; }
    STDMETHODIMP SetChase(long, long, HEVENT) override { return E_NOTIMPL; }
    STDMETHODIMP GetBump(long*, long*) override { return E_NOTIMPL; }
    STDMETHODIMP SetBump(long, long) override { return E_NOTIMPL; }
    STDMETHODIMP get_AntiClogControl(long*) override { return E_NOTIMPL; }
    STDMETHODIMP put_AntiClogControl(long) override { return E_NOTIMPL; }
    STDMETHODIMP GetEditPropertySet(long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP SetEditPropertySet(long*, long) override { return E_NOTIMPL; }
    STDMETHODIMP GetEditProperty(long, long, long*) override { return E_NOTIMPL; }
    STDMETHODIMP SetEditProperty(long, long, long) override { return E_NOTIMPL; }
    STDMETHODIMP get_EditStart(long*) override { return E_NOTIMPL; }
    STDMETHODIMP put_EditStart(long) override { return E_NOTIMPL; }
    // A source, and with its input connected the end of a stream too: the
    // graph completes when the transmission has.
    STDMETHODIMP_(ULONG) GetMiscFlags() override {
        return AM_FILTER_MISC_FLAGS_IS_SOURCE | AM_FILTER_MISC_FLAGS_IS_RENDERER;
    }
    STDMETHODIMP Pause() override {
        // The hold is in place before the base class activates the pins, so the first frame to
        // arrive can't get past Receive.
        m_in->Hold(true);
        return CSource::Pause();
    }
    STDMETHODIMP Run(REFERENCE_TIME start) override {
        // The base class must run first: from the stopped state it calls Pause itself, which sets
        // the hold again. Letting go earlier would be undone, and Receive would stay blocked in a
        // running graph.
        HRESULT hr = CSource::Run(start);
        m_in->Hold(false, start);
        return hr;
    }
    STDMETHODIMP Stop() override {
        // The input is released before the base class stops the pins. An upstream thread left
        // waiting in Receive would keep its own filter from stopping.
        m_in->Stopping();
        return CSource::Stop();
    }
    int GetPinCount() override { return CSource::GetPinCount() + 1; }
    CBasePin* GetPin(int n) override {
        // The input comes after the outputs: index 1 normally, index 2 for the transport kind,
        // which has two outputs.
        if (n == CSource::GetPinCount())
            return m_in.get();
        return CSource::GetPin(n);
    }

    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size) override {
        if (!IsEqualGUID(set, PROPSETID_DvTapeControl))
            return E_PROP_SET_UNSUPPORTED;
        if (!data || size < 8)
            return E_INVALIDARG;
        if (id == DVPROP_BUS_EVENT) {
            HANDLE h = nullptr;
            std::memcpy(&h, data, sizeof h);
            // The bus handler signals under this same lock, so once the call returns the previous
            // handle is no longer used and the program may close it. The handle isn't duplicated;
            // a null one turns the signalling off.
            std::lock_guard<std::mutex> guard(m_busEvent->lock);
            m_busEvent->handle = h;
            return S_OK;
        }
        avc::Frame command;
        switch (id) {
        case DVPROP_PLAY:
            command = avc::PlayCommand(avc::kForward);
            break;
        case DVPROP_RECORD:
            command = avc::RecordCommand(avc::kForward);
            break;
        case DVPROP_RECORD_PAUSE:
            command = avc::RecordCommand(avc::kForwardPause);
            break;
        case DVPROP_STOP:
            command = avc::WindCommand(avc::kWindStop);
            break;
        case DVPROP_FORWARD:
        case DVPROP_BACK: {
            // While paused, a step of one frame; otherwise winding.
            const bool forward = id == DVPROP_FORWARD;
            // Paused asks the unit for its state first, so these two commands cost an extra
            // transaction. If that query fails, the unit counts as not paused and the tape is
            // wound.
            command = Paused() ? avc::PlayCommand(forward ? avc::kNextFrame : avc::kPreviousFrame)
                               : avc::WindCommand(forward ? avc::kForward : avc::kReverse);
            break;
        }
        case DVPROP_PAUSE:
            command = avc::PlayCommand(avc::kForwardPause);
            break;
        default:
            return E_PROP_ID_UNSUPPORTED;
        }
        avc::Frame response;
        if (HRESULT hr = Send(command, response); FAILED(hr))
            return hr;
        // Send only makes sure that some response came; a command succeeds only if the unit
        // accepted it, so a refusal ends as E_FAIL.
        return avc::ResponseCode(command, response) == avc::kAccepted ? S_OK : E_FAIL;
    }

    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD size, DWORD* returned) override {
        if (!IsEqualGUID(set, PROPSETID_DvTapeControl))
            return E_PROP_SET_UNSUPPORTED;
        if (!data || size < 8)
            return E_INVALIDARG;
        // Answers always fill 8 bytes, the unused ones zero, which is why a smaller buffer is
        // refused above.
        BYTE answer[8] = {};
        DWORD word = 0;
        avc::Frame response;
        switch (id) {
        case DVPROP_TRANSPORT_STATE: {
            uint8_t opcode = 0, operand = 0;
            if (HRESULT hr = Send(avc::TransportStateQuery(), response); FAILED(hr))
                return hr;
            if (!avc::ReadTransportState(response, &opcode, &operand))
                return E_FAIL;
            // The operand lies in the low byte: read as a little-endian DWORD, operand 0x75 with
            // opcode 0xC3 gives 0xC375.
            answer[0] = operand;
            answer[1] = opcode;
            break;
        }
        case DVPROP_MEDIUM: {
            uint8_t medium = 0;
            if (HRESULT hr = Send(avc::MediumInfoQuery(), response); FAILED(hr))
                return hr;
            if (!avc::ReadMediumInfo(response, &medium))
                return E_FAIL;
            word = medium;
            std::memcpy(answer, &word, 4);
            break;
        }
        case DVPROP_TIME_CODE: {
            uint8_t bytes[4];
            if (HRESULT hr = Send(avc::TimeCodeQuery(), response); FAILED(hr))
                return hr;
            if (!avc::ReadTimeCode(response, bytes))
                return E_FAIL;
            std::memcpy(answer, bytes, 4);
            break;
        }
        case DVPROP_VENDOR:
            // The mask keeps the 24-bit vendor id clear of the top byte: an id of 0x123456 is
            // answered as 0x0C123456.
            word = 0x0C000000 | (m_unit->VendorId() & 0xFFFFFF);
            std::memcpy(answer, &word, 4);
            break;
        case DVPROP_TRANSMIT_DONE:
            word = m_in->Done() ? 1 : 0;
            std::memcpy(answer, &word, 4);
            break;
        case DVPROP_PAL:
            word = m_stream.pal ? 1 : 0;
            std::memcpy(answer, &word, 4);
            break;
        default:
            return E_PROP_ID_UNSUPPORTED;
        }
        std::memcpy(data, answer, 8);
        if (returned)
            *returned = 8;
        return S_OK;
    }

    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        if (!IsEqualGUID(set, PROPSETID_DvTapeControl))
            return E_PROP_SET_UNSUPPORTED;
        DWORD s = 0;
        // The range test takes each id up to DVPROP_PAUSE as a command. A readable property
        // numbered in that range would be reported as one that can only be set.
        if (id <= DVPROP_PAUSE || id == DVPROP_BUS_EVENT)
            s = KSPROPERTY_SUPPORT_SET;
        else if (id == DVPROP_TRANSPORT_STATE || id == DVPROP_MEDIUM || id == DVPROP_TIME_CODE ||
                 id == DVPROP_VENDOR || id == DVPROP_TRANSMIT_DONE || id == DVPROP_PAL)
            s = KSPROPERTY_SUPPORT_GET;
        else
            return E_PROP_ID_UNSUPPORTED;
        if (support)
            *support = s;
        return S_OK;
    }

private:

    // Turns the unit's errno values into results: ENODEV means that the unit is gone, and other
    // errors are reported as a timeout. Success means only that the response carries a code; what
    // the code says is left to the caller.
    HRESULT Send(const avc::Frame& command, avc::Frame& response) {
        const int e = m_unit->Transaction(command, response);
        if (e == ENODEV)
            return E_DEVICE_NOT_CONNECTED;
        if (e)
            return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
        return avc::ResponseCode(command, response) ? S_OK : E_FAIL;
    }
    // A play state with either pause operand counts, so a tape paused in reverse is stepped by
    // single frames too. A failed or unreadable query gives false.
    bool Paused() {
        avc::Frame response;
        uint8_t opcode = 0, operand = 0;
        return SUCCEEDED(Send(avc::TransportStateQuery(), response)) &&
               avc::ReadTransportState(response, &opcode, &operand) && opcode == avc::kPlay &&
               (operand == avc::kForwardPause || operand == avc::kReversePause);
    }

    std::shared_ptr<DvUnit> m_unit;
    DvStream m_stream;
    std::shared_ptr<FrameHub> m_hub;
    bool m_transport = false;
    std::unique_ptr<DvInPin> m_in;
    // This initializer reads m_unit, so the member must stay declared after it: members are
    // initialized in the order of their declaration.
    std::shared_ptr<BusEvent> m_busEvent = JoinUnit(m_unit.get());
};

std::u16string Utf16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Turns the setting's value into units; a value that can't be used is reported on stderr and gives
// an empty list, not an error. DevicesOfSetting keeps the result under that value, so the empty
// list is kept as well.
std::vector<std::shared_ptr<DvUnit>> MakeUnits(const std::string& setting) {
    std::vector<std::shared_ptr<DvUnit>> units;
    if (setting.empty() || setting == "none")
        return units;
    if (setting.rfind("sim:", 0) == 0) {
        kn::devices::DvDeckOptions options;
        std::string error;
        if (!kn::devices::ParseDvDeckOptions(setting.substr(4), &options, &error)) {
            std::fprintf(stderr, "KINOVIA_1394: %s\n", error.c_str());
            return units;
        }
        if (auto deck = kn::devices::DvFileDeck::Open(options, &error))
            units.push_back(std::move(deck));
        else
            std::fprintf(stderr, "KINOVIA_1394: %s\n", error.c_str());
        return units;
    }
    if (setting == "real") {
        std::string message;
        units = kn::devices::FindRaw1394Units(&message);
        if (units.empty())
            std::fprintf(stderr, "KINOVIA_1394: %s\n", message.c_str());
        return units;
    }
    std::fprintf(stderr, "KINOVIA_1394: \"%s\" is none, real or sim:<file.dv>[,...]\n", setting.c_str());
    return units;
}

// The list is built each time the provider is called, so it follows the setting's value at that
// moment. Each entry's factory holds its unit by shared pointer and makes a new filter over it, so
// several filters can share one unit.
const DWORD kProvider = RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, [] {
    std::vector<DeviceDescription> list;
    for (const std::shared_ptr<DvUnit>& u : DvUnits())
        list.push_back({Utf16(u->Name()), CLSID_KinoviaDvCapture, Utf16(u->Path()),
                        [u](IBaseFilter** out) { return CreateDvCaptureFilter(u, out); }});
    return list;
});

} // namespace

// A null unit or a null result pointer gives E_POINTER; on success the caller owns one reference
// to the filter.
HRESULT CreateDvCaptureFilter(std::shared_ptr<DvUnit> unit, IBaseFilter** filter) {
    return MakeDeviceFilter<DvCaptureFilter>(std::move(unit), filter);
}

std::vector<std::shared_ptr<DvUnit>> DvUnits() {
    (void)kProvider;
    return DevicesOfSetting<DvUnit>("KINOVIA_1394", MakeUnits);
}

} // namespace kn::dshow
