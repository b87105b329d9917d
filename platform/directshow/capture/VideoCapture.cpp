// The video capture device filter over the devices layer.

#include "platform/directshow/capture/VideoCapture.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/devices/hotplug/UdevMonitor.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/devices/video/V4l2Device.h"
#include "platform/com/TaskMemory.h"
#include "platform/directshow/capture/AnalogFront.h"
#include "platform/directshow/capture/CaptureDialogs.h"
#include "platform/directshow/capture/CaptureStream.h"
#include "platform/directshow/capture/DeviceFilters.h"
#include "platform/directshow/core/Activity.h"
#include "platform/directshow/graph/DeviceEnum.h"

namespace kn::dshow {

namespace {

using kn::devices::VideoDevice;
using kn::devices::VideoFormat;
using kn::devices::VideoSubtype;

// Upper bound of the frames waiting between the device and the streaming thread; beyond it the
// oldest frame is given up.
constexpr size_t kQueueFrames = 8;

const GUID& SubtypeGuid(VideoSubtype s) {
    switch (s) {
    case VideoSubtype::YUY2:
        return MEDIASUBTYPE_YUY2;
    case VideoSubtype::RGB24:
        return MEDIASUBTYPE_RGB24;
    case VideoSubtype::RGB32:
        return MEDIASUBTYPE_RGB32;
    case VideoSubtype::MJPG:
        return MEDIASUBTYPE_MJPG;
    }
    // Reached only by a value outside the enumeration, since the switch returns for every named
    // subtype.
    return MEDIASUBTYPE_YUY2;
}

// Searches through SubtypeGuid, so the two directions cannot disagree. A new subtype has to be
// added to this list as well. On failure *s is left unset, and callers must not read it.
bool SubtypeFromGuid(const GUID& g, VideoSubtype* s) {
    for (VideoSubtype c : {VideoSubtype::YUY2, VideoSubtype::RGB24, VideoSubtype::RGB32, VideoSubtype::MJPG})
        if (IsEqualGUID(g, SubtypeGuid(c))) {
            *s = c;
            return true;
        }
    return false;
}

// The one place where a device format becomes a media type. The pin offers types made here and
// CheckMediaType compares against them, so a change in this function also changes what is
// accepted.
void MakeType(const VideoFormat& f, CMediaType* mt) {
    const DWORD bytes = static_cast<DWORD>(f.FrameBytes());
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&SubtypeGuid(f.subtype));
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetSampleSize(bytes);
    mt->SetTemporalCompression(FALSE);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *vih = VIDEOINFOHEADER{};
    // Frame time in 100 ns units; 0 is tolerated and leaves the bit rate below at 0.
    vih->AvgTimePerFrame = f.IntervalUnits();
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = f.width;
    vih->bmiHeader.biHeight = f.height;
    vih->bmiHeader.biPlanes = 1;
    // RGB formats carry BI_RGB; for the others the first field of the subtype GUID is the FOURCC
    // that belongs in biCompression.
    vih->bmiHeader.biBitCount = static_cast<WORD>(kn::devices::BytesPerPixel(f.subtype) * 8);
    vih->bmiHeader.biCompression = f.subtype == VideoSubtype::RGB24 || f.subtype == VideoSubtype::RGB32
                                       ? BI_RGB
                                       : SubtypeGuid(f.subtype).Data1;
    vih->bmiHeader.biSizeImage = bytes;
    // The product needs 64 bits: 614400 bytes at 333333 units is 614400 * 8 * 10000000 / 333333,
    // or 147456147 bits a second, but the intermediate value is about 49 trillion.
    if (vih->AvgTimePerFrame > 0)
        vih->dwBitRate = static_cast<DWORD>(static_cast<uint64_t>(bytes) * 8 * UNITS / vih->AvgTimePerFrame);
}

// A frame the device handed over, waiting for the streaming thread.
struct Captured {
    // A copy of the device's data, so the frame can wait in the queue after the sink callback has
    // returned.
    std::vector<uint8_t> bytes;
    // In nanoseconds: FillBuffer divides it by 100 to get reference time units.
    int64_t captureTime;
    // The device's running frame number; a jump in it is how FillBuffer notices lost frames.
    uint64_t sequence;
};

// The output pin. The device's sink puts frames into m_queue and signals m_frameReady; the
// streaming thread takes them out in FillBuffer, stamps them and hands them on. Format calls go
// straight to the device, whose current format is what the pin offers first.
class CapturePin final : public CaptureStream,
                         public IAMDroppedFrames,
                         public IAMVfwCaptureDialogs,
                         public ISpecifyPropertyPages,
                         public IKinoviaVideoDevice {
public:
    CapturePin(HRESULT* phr, CSource* filter, std::shared_ptr<VideoDevice> device)
        : CaptureStream("Capture", phr, filter, u"Capture"), m_device(std::move(device)) {
        // Auto-reset and initially unset. Several frames may arrive behind one wake-up, so
        // FillBuffer looks at the queue before it waits and not only after a signal.
        m_frameReady = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    }
    ~CapturePin() override {
        // The device is stopped before the event is closed, because its sink signals that event.
        m_device->Stop();
        CloseHandle(m_frameReady);
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IAMDroppedFrames))
            return GetInterface(static_cast<IAMDroppedFrames*>(this), ppv);
        if (IsEqualIID(riid, IID_IAMVfwCaptureDialogs))
            return GetInterface(static_cast<IAMVfwCaptureDialogs*>(this), ppv);
        if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
        if (IsEqualIID(riid, IID_IKinoviaVideoDevice))
            return GetInterface(static_cast<IKinoviaVideoDevice*>(this), ppv);
        return CaptureStream::NonDelegatingQueryInterface(riid, ppv);
    }

    // The driver's dialogs: a source dialog and a format dialog, no display dialog.
    STDMETHODIMP HasDialog(int dialog) override {
        // The answer is S_FALSE, a success code, for a missing dialog, so callers have to compare
        // with S_OK and not use SUCCEEDED.
        return dialog == VfwCaptureDialog_Source || dialog == VfwCaptureDialog_Format ? S_OK : S_FALSE;
    }
    STDMETHODIMP ShowDialog(int dialog, HWND owner) override {
        if (dialog == VfwCaptureDialog_Source)
            return ShowSourceDialog(owner, *m_device);
        if (dialog != VfwCaptureDialog_Format)
            return E_INVALIDARG;
        // A format can change only while the graph is stopped.
        if (!m_pFilter->IsStopped())
            return VFW_E_NOT_STOPPED;
        // The dialog applies a choice through SetFormat, which takes the state lock and checks
        // again that the filter is stopped, as the graph may have started while the dialog was
        // open.
        return ShowFormatDialog(owner, *m_device, [this](const VideoFormat& f) {
            CMediaType mt;
            MakeType(f, &mt);
            // VFW_E_INVALIDMEDIATYPE can mean that the device refused or that the connected pin
            // did. If the device now reports the chosen format, it was the connected pin.
            HRESULT hr = SetFormat(&mt);
            // The device took the format but what follows the pin cannot take it.
            return hr == VFW_E_INVALIDMEDIATYPE && IsConnected() && m_device->CurrentFormat() == f
                       ? VFW_E_CANNOT_CONNECT
                       : hr;
        });
    }
    STDMETHODIMP SendDriverMessage(int, int, long, long) override { return E_NOTIMPL; }

    // The controls page.
    STDMETHODIMP GetPages(CAUUID* pages) override {
        if (!pages)
            return E_POINTER;
        // The caller frees this array with CoTaskMemFree, as the COM contract for CAUUID requires.
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (!pages->pElems) {
            pages->cElems = 0;
            return E_OUTOFMEMORY;
        }
        pages->cElems = 1;
        pages->pElems[0] = CLSID_KinoviaVideoControlsPage;
        return S_OK;
    }
    STDMETHODIMP_(kn::devices::VideoDevice*) Device() override { return m_device.get(); }

    // The stream format: size, subtype and frame time of a VIDEOINFOHEADER.
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override {
        if (!pmt)
            return E_POINTER;
        // Holds the filter's state still, so that it cannot leave the stopped state between the
        // check below and the change of the device's format.
        CAutoLock lock(m_pFilter->pStateLock());
        VideoSubtype subtype;
        // The format block's presence and length are checked here, before it is read as a
        // VIDEOINFOHEADER below.
        if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !SubtypeFromGuid(pmt->subtype, &subtype) ||
            !IsEqualGUID(pmt->formattype, FORMAT_VideoInfo) || !pmt->pbFormat ||
            pmt->cbFormat < sizeof(VIDEOINFOHEADER))
            return VFW_E_INVALIDMEDIATYPE;
        if (!m_pFilter->IsStopped())
            return VFW_E_NOT_STOPPED;
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
        // Starting from the current format keeps the present frame interval when the caller passes
        // an AvgTimePerFrame of 0.
        VideoFormat f = m_device->CurrentFormat();
        f.subtype = subtype;
        f.width = vih->bmiHeader.biWidth;
        // In a BITMAPINFOHEADER a negative height marks a top-down picture; the device gets only
        // the number of lines.
        f.height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
        if (vih->AvgTimePerFrame > 0) {
            // The frame time in 100 ns units as a fraction of a second.
            f.intervalNum = static_cast<uint32_t>(vih->AvgTimePerFrame);
            // UNITS is 10000000, whose only prime factors are 5 and 2, so dividing by these two
            // reduces the fraction fully. 400000 / 10000000 becomes 128 / 3200 after the fives and
            // 1 / 25 after the twos; 333333 / 10000000 shares no factor and stays as it is.
            f.intervalDen = UNITS;
            for (uint32_t d : {5u, 2u})
                while (f.intervalNum % d == 0 && f.intervalDen % d == 0)
                    f.intervalNum /= d, f.intervalDen /= d;
        }
        int error = m_device->SetFormat(f);
        // A busy device is reported like a running graph, so the caller can tell it from a format
        // the device does not support.
        if (error == EBUSY)
            return VFW_E_NOT_STOPPED;
        if (error)
            return VFW_E_INVALIDMEDIATYPE;
        // The device has already switched by now, so the type built here is the new one. If the
        // connected pin refuses it the call fails but the device keeps the format, which is what
        // ShowDialog looks at.
        if (IsConnected()) {
            CMediaType mt;
            GetMediaType(&mt);
            if (GetConnected()->QueryAccept(&mt) != S_OK)
                return VFW_E_INVALIDMEDIATYPE;
        }
        return S_OK;
    }
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override {
        if (!piCount || !piSize)
            return E_POINTER;
        *piCount = static_cast<int>(m_device->Formats().size());
        *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override {
        if (!ppmt)
            return E_POINTER;
        // Formats are taken into a local list, which keeps the reference f valid to the end of the
        // call.
        std::vector<VideoFormat> formats = m_device->Formats();
        // S_FALSE tells the caller that the index is past the end; negative indexes get the same
        // answer.
        if (iIndex < 0 || iIndex >= static_cast<int>(formats.size()))
            return S_FALSE;
        const VideoFormat& f = formats[iIndex];
        CMediaType mt;
        MakeType(f, &mt);
        // The capabilities are optional: a null pSCC still yields the media type.
        if (pSCC) {
            VIDEO_STREAM_CONFIG_CAPS caps{};
            caps.guid = FORMAT_VideoInfo;
            // All sizes are the same because each listed format is one fixed size, without
            // cropping or scaling.
            caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = caps.MinOutputSize =
                caps.MaxOutputSize = SIZE{f.width, f.height};
            caps.OutputGranularityX = caps.OutputGranularityY = 1;
            // From 120 frames a second to one a minute.
            caps.MinFrameInterval = UNITS / 120;
            caps.MaxFrameInterval = 60 * UNITS;
            // The divisor is at least 1, so an interval of 0 cannot divide by zero, and the result
            // is capped to fit a LONG. A frame of 8294400 bytes every 166666 units needs about
            // 3.98 billion bits a second and is reported as 2147483647.
            caps.MinBitsPerSecond = caps.MaxBitsPerSecond = static_cast<LONG>(std::min<uint64_t>(
                static_cast<uint64_t>(f.FrameBytes()) * 8 * UNITS / std::max<int64_t>(1, f.IntervalUnits()),
                0x7FFFFFFF));
            std::memcpy(pSCC, &caps, sizeof caps);
        }
        *ppmt = CreateMediaType(&mt);
        return *ppmt ? S_OK : E_OUTOFMEMORY;
    }

    // Adds the device's own losses to the frames pushed out of the full queue. Frames skipped
    // because they were captured before the run started are not counted.
    STDMETHODIMP GetNumDropped(long* plDropped) override {
        if (!plDropped)
            return E_POINTER;
        *plDropped = static_cast<long>(m_device->Dropped() + m_queueDropped);
        return S_OK;
    }
    STDMETHODIMP GetNumNotDropped(long* plNotDropped) override {
        if (!plNotDropped)
            return E_POINTER;
        *plNotDropped = m_delivered;
        return S_OK;
    }
    // No list of dropped frame numbers is kept, so the count copied is 0 and the call still
    // succeeds.
    STDMETHODIMP GetDroppedInfo(long, long*, long* plNumCopied) override {
        if (plNumCopied)
            *plNumCopied = 0;
        return S_OK;
    }
    // Until a frame has been delivered there is nothing to average, and the current format's frame
    // size stands in; this also avoids a division by zero.
    STDMETHODIMP GetAverageFrameSize(long* plAverageSize) override {
        if (!plAverageSize)
            return E_POINTER;
        *plAverageSize = m_delivered ? static_cast<long>(m_bytes / m_delivered)
                                     : static_cast<long>(m_device->CurrentFormat().FrameBytes());
        return S_OK;
    }

protected:
    HRESULT GetMediaType(CMediaType* mt) override {
        MakeType(m_device->CurrentFormat(), mt);
        return S_OK;
    }
    // Position 0 is the current format, so a connection tries that first; the device's list
    // follows, shifted by one. With three formats, positions 0 to 3 are valid and 4 ends the
    // enumeration. The current format can therefore turn up twice.
    HRESULT GetMediaType(int iPosition, CMediaType* mt) override {
        if (iPosition < 0)
            return E_INVALIDARG;
        if (iPosition == 0)
            return GetMediaType(mt);
        std::vector<VideoFormat> formats = m_device->Formats();
        if (iPosition > static_cast<int>(formats.size()))
            return VFW_S_NO_MORE_ITEMS;
        MakeType(formats[iPosition - 1], mt);
        return S_OK;
    }
    // Any of the device's formats, as it offers them.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        for (const VideoFormat& f : m_device->Formats()) {
            CMediaType offered;
            MakeType(f, &offered);
            if (IsEqualGUID(*mt->Type(), *offered.Type()) &&
                IsEqualGUID(*mt->Subtype(), *offered.Subtype()) &&
                IsEqualGUID(*mt->FormatType(), *offered.FormatType()) &&
                mt->FormatLength() >= sizeof(VIDEOINFOHEADER)) {
                // Only width and height are compared, the height with its sign, so a top-down type
                // of a listed size is refused. A different frame time does not matter.
                const auto* a = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
                const auto* b = reinterpret_cast<const VIDEOINFOHEADER*>(offered.Format());
                if (a->bmiHeader.biWidth == b->bmiHeader.biWidth &&
                    a->bmiHeader.biHeight == b->bmiHeader.biHeight)
                    return S_OK;
            }
        }
        return E_FAIL;
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        // Connecting with another listed format chooses it.
        VideoSubtype subtype;
        // A type without a full header or with an unknown subtype leaves the device alone and goes
        // straight to the base class.
        if (mt->FormatLength() >= sizeof(VIDEOINFOHEADER) && SubtypeFromGuid(*mt->Subtype(), &subtype)) {
            const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
            // The frame interval of the proposed type is not looked at: the device keeps its
            // current one, and a type differing only in frame time does not touch the device.
            VideoFormat f = m_device->CurrentFormat();
            if (f.subtype != subtype || f.width != vih->bmiHeader.biWidth ||
                f.height != vih->bmiHeader.biHeight) {
                f.subtype = subtype;
                f.width = vih->bmiHeader.biWidth;
                f.height = vih->bmiHeader.biHeight;
                if (m_device->SetFormat(f) != 0)
                    return VFW_E_INVALIDMEDIATYPE;
            }
        }
        return CSourceStream::SetMediaType(mt);
    }

    // Runs when the filter goes from stopped to paused. The base class starts the streaming
    // thread, and the device starts last, so capture is already going on while the graph is
    // paused.
    HRESULT Active() override {
        FollowFilter(this, State_Paused);
        HRESULT hr = CSourceStream::Active();
        // An unconnected pin has no streaming thread to feed, so the device is not started for it.
        if (FAILED(hr) || !IsConnected())
            return hr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_queue.clear();
        }
        m_held.reset();
        // The statistics cover one session: they begin again each time the filter leaves the
        // stopped state.
        m_delivered = 0;
        m_bytes = 0;
        m_queueDropped = 0;
        kn::devices::VideoSink sink;
        // Does no more than copy and queue, so a slow filter downstream costs queued frames and
        // does not hold up the device.
        sink.frame = [this](const kn::devices::VideoFrame& f) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Dropping the oldest frame keeps a live picture recent: with frames 1 to 8
                // waiting, frame 9 pushes out frame 1 and leaves 2 to 9. The gap in the sequence
                // numbers later marks a discontinuity.
                if (m_queue.size() >= kQueueFrames) {
                    m_queue.pop_front();
                    ++m_queueDropped;
                }
                m_queue.push_back({std::vector<uint8_t>(f.data, f.data + f.size), f.captureTime, f.sequence});
            }
            // Signalled after the lock is released, so the woken thread does not run straight into
            // it.
            StreamingActivity::Signal(m_frameReady);
        };
        sink.ended = [this](int) {
            // Set before the signal, so that the thread finds the flag when it wakes.
            m_ended = true;
            StreamingActivity::Signal(m_frameReady);
        };
        // Cleared before the start, since the device may report its end at any moment after that
        // and the report must not be lost.
        m_ended = false;
        if (m_device->Start(std::move(sink)) != 0)
            return VFW_E_NO_CAPTURE_HARDWARE;
        return hr;
    }
    HRESULT Run(REFERENCE_TIME tStart) override {
        FollowFilter(this, State_Running, tStart);
        HRESULT hr = CSourceStream::Run(tStart);
        // A frame held while paused may belong to the run.
        StreamingActivity::Signal(m_frameReady);
        return hr;
    }
    HRESULT Inactive() override {
        NotifyFilterState(State_Stopped);
        // The source of frames goes quiet first; then the base class ends the streaming thread,
        // which FillBuffer lets go of through the request handle it waits on.
        m_device->Stop();
        return CSourceStream::Inactive();
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override {
        // Four buffers of one whole frame each, without special alignment or prefix. What the
        // downstream pin asked for is not used.
        ALLOCATOR_PROPERTIES want{4, static_cast<LONG>(m_device->CurrentFormat().FrameBytes()), 1, 0}, got{};
        return alloc->SetProperties(&want, &got);
    }
    // The next frame the device captured after the graph started running.
    HRESULT FillBuffer(IMediaSample* sample) override {
        const REFERENCE_TIME interval = m_device->CurrentFormat().IntervalUnits();
        for (;;) {
            Captured frame;
            bool have = false;
            // The held frame is older than anything in the queue, so once the filter runs it has
            // to go first to keep the order.
            if (m_held && m_pFilter->State() == State_Running) {
                frame = std::move(*m_held);
                m_held.reset();
                have = true;
            } else {
                std::lock_guard<std::mutex> guard(m_lock);
                if (!m_queue.empty()) {
                    frame = std::move(m_queue.front());
                    m_queue.pop_front();
                    have = true;
                }
            }
            if (!have) {
                // Tested only when no frame is left, so frames queued before the device went away
                // are still sent.
                if (m_ended)
                    return S_FALSE; // the device went away: end of stream
                // The request handle comes first, so WAIT_OBJECT_0 means a command for the thread.
                // Without it in the wait, a stop would hang whenever the device sends nothing.
                HANDLE handles[2] = {GetRequestHandle(), m_frameReady};
                if (StreamingActivity::Wait(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
                    return VFW_E_WRONG_STATE; // a request to the thread
                continue;
            }
            if (m_pFilter->State() != State_Running) {
                // A paused live source delivers nothing. Its newest frame
                // waits for the run, which keeps it when it was captured at
                // or after the run's start (the thread may see a frame
                // before it sees the run that frame belongs to).
                m_held = std::move(frame);
                continue;
            }
            // The capture time on the graph's clock (the tick clock).
            REFERENCE_TIME t0 = frame.captureTime / 100 - m_pFilter->StartTime();
            // Captured before the run began. A capture time of 5000000000 ns is 50000000 units;
            // with a start at 50100000 that gives -100000 and the frame is skipped, while a start
            // at 49900000 gives 100000, or 10 ms into the run.
            if (t0 < 0)
                continue;
            REFERENCE_TIME t1 = t0 + interval;
            BYTE* p = nullptr;
            sample->GetPointer(&p);
            // The copy is limited to the smaller of buffer and frame, and the actual length set
            // below tells downstream how much is valid.
            LONG size = std::min<LONG>(sample->GetSize(), static_cast<LONG>(frame.bytes.size()));
            std::memcpy(p, frame.bytes.data(), static_cast<size_t>(size));
            sample->SetActualDataLength(size);
            sample->SetTime(&t0, &t1);
            // The media time is the device's frame number, so downstream can see which frames are
            // absent and not only that some are.
            LONGLONG m0 = static_cast<LONGLONG>(frame.sequence), m1 = m0 + 1;
            sample->SetMediaTime(&m0, &m1);
            sample->SetSyncPoint(TRUE);
            // Set when the number is not the one expected: after frame 41 the thread expects 42,
            // so 44 is marked and 45 is expected next. Nothing precedes the first delivered frame
            // of a session, so it is not marked.
            sample->SetDiscontinuity(frame.sequence != m_nextSequence && m_delivered > 0);
            m_nextSequence = frame.sequence + 1;
            // Stream control may hold the pin's output back. Such a frame is not counted, and the
            // loop fills the same sample with the next one.
            if (CheckStreamState(sample) == STREAM_FLOWING) {
                ++m_delivered;
                m_bytes += size;
                return S_OK;
            }
        }
    }

private:
    std::shared_ptr<VideoDevice> m_device;
    // Signalled by both callbacks of the sink and by Run; waited on only in FillBuffer.
    HANDLE m_frameReady = nullptr;
    // Guards m_queue, which the device's callback fills and the streaming thread empties.
    std::mutex m_lock;
    std::deque<Captured> m_queue;
    std::optional<Captured> m_held; // the newest frame seen while paused
    std::atomic<bool> m_ended{false};
    std::atomic<long> m_queueDropped{0};
    // Frames that passed stream control, with their total size in m_bytes; together they give the
    // average frame size.
    long m_delivered = 0;
    int64_t m_bytes = 0;
    uint64_t m_nextSequence = 0;
};

// The capture pin, and for a device with several inputs or a tuner an
// analog video input fed by the device's crossbar, which joins the graph
// with the filter.
class VideoCaptureFilter final : public CSource {
public:
    VideoCaptureFilter(std::shared_ptr<VideoDevice> device, HRESULT* phr)
        : CSource(device->Name().c_str(), nullptr, CLSID_KinoviaVideoCapture), m_device(device) {
        // The base class of the pin adds it to the filter's pin list, and CSource deletes it, so
        // the pointer is not kept here.
        new CapturePin(phr, this, device);
        if (NeedsAnalogFront(*device))
            m_analog = std::make_unique<AnalogPin>(this, pStateLock(), phr, u"Analog Video In", PINDIR_INPUT,
                                                   MEDIATYPE_AnalogVideo, &PIN_CATEGORY_ANALOGVIDEOIN);
    }

    // The analog pin is not in the list of CSource, so it is counted on top and takes the index
    // after the last stream: with one capture pin, 0 is capture and 1 is the analog input.
    int GetPinCount() override { return CSource::GetPinCount() + (m_analog ? 1 : 0); }
    CBasePin* GetPin(int n) override {
        if (m_analog && n == CSource::GetPinCount())
            return m_analog.get();
        return CSource::GetPin(n);
    }
    // The dialogs, the pages and the device are the capture pin's.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // These are usually asked of the filter, while the capture pin implements them; it was
        // created first and so is pin 0.
        if (IsEqualIID(riid, IID_IAMVfwCaptureDialogs) || IsEqualIID(riid, IID_ISpecifyPropertyPages) ||
            IsEqualIID(riid, IID_IKinoviaVideoDevice))
            return CSource::GetPin(0)->NonDelegatingQueryInterface(riid, ppv);
        return CSource::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        HRESULT hr = CSource::JoinFilterGraph(graph, name);
        // A null graph means the filter is leaving, when nothing is to be added. An analog pin
        // that is already connected has its source and gets no second one.
        if (SUCCEEDED(hr) && graph && m_analog && !m_analog->IsConnected())
            AddAnalogFront(graph, m_device, m_analog.get()); // best effort: capture works without it
        return hr;
    }

private:
    std::shared_ptr<VideoDevice> m_device;
    // Null for a device that needs no analog front; every use has to test it.
    std::unique_ptr<AnalogPin> m_analog;
};

std::u16string Utf16(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::vector<std::shared_ptr<VideoDevice>> MakeDevices(const std::string& setting) {
    // An empty setting selects the real cameras first and then one simulated camera.
    const std::string list = !setting.empty() ? setting : "v4l2,sim";
    std::vector<std::shared_ptr<VideoDevice>> devices;
    std::istringstream in(list);
    std::string entry;
    int simNumber = 0;
    // Entries are separated by commas, but so are the options of a "sim:"
    // entry: an item without a colon that is not a kind continues the options.
    std::vector<std::string> entries;
    while (std::getline(in, entry, ',')) {
        // "v4l2,sim:x,y,none" splits into four items but gives three entries: "v4l2", "sim:x,y"
        // and "none". An unknown item that follows no "sim:" entry becomes an entry of its own,
        // which matches no kind below and adds no device.
        bool kind = entry == "sim" || entry == "none" || entry == "v4l2" || entry.rfind("sim:", 0) == 0;
        if (!kind && !entries.empty() && entries.back().rfind("sim:", 0) == 0)
            entries.back() += "," + entry;
        else
            entries.push_back(entry);
    }
    for (const std::string& e : entries) {
        if (e == "sim" || e.rfind("sim:", 0) == 0) {
            kn::devices::SimCameraOptions options;
            std::string error;
            // "sim" and a bare "sim:" have no option text and take the defaults. An entry that
            // fails to parse is reported and skipped, and the remaining ones still count.
            if (e.size() > 4 && !kn::devices::ParseSimCameraOptions(e.substr(4), &options, &error)) {
                std::fprintf(stderr, "KINOVIA_VIDEO_IN: %s\n", error.c_str());
                continue;
            }
            // The number goes up only for cameras actually made, so they are "sim:0", "sim:1" and
            // so on, even after a skipped entry.
            devices.push_back(std::make_shared<kn::devices::SyntheticCamera>(
                options, "sim:" + std::to_string(simNumber++)));
        }
        if (e == "v4l2") {
            // The system's cameras, and udev's word when they come and go.
            kn::devices::SystemUdevMonitor();
            for (auto& d : kn::devices::FindV4l2Devices(kn::devices::SystemV4l2Io()))
                devices.push_back(std::move(d));
        }
        // "none" adds nothing.
    }
    return devices;
}

// The provider of the video input category, registered as the layer loads.
const DWORD kProvider = RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, [] {
    std::vector<DeviceDescription> list;
    std::map<std::string, int> seen;
    for (const std::shared_ptr<VideoDevice>& d : VideoInputDevices()) {
        // An unplugged simulated camera stays in the device list but is not offered. It is skipped
        // before names are counted, so it does not use up a number.
        if (auto* sim = dynamic_cast<kn::devices::SyntheticCamera*>(d.get()); sim && !sim->Plugged())
            continue;
        std::string name = d->Name();
        // A second device of the same name is told apart as " #2".
        if (int n = ++seen[name]; n > 1)
            name += " #" + std::to_string(n);
        // The factory holds its own reference to the device, which keeps it alive as long as the
        // description, and each filter made from it shares that one device.
        list.push_back({Utf16(name), CLSID_KinoviaVideoCapture, Utf16(d->Path()),
                        [d](IBaseFilter** out) { return CreateVideoCaptureFilter(d, out); }});
    }
    return list;
});

} // namespace

HRESULT CreateVideoCaptureFilter(std::shared_ptr<VideoDevice> device, IBaseFilter** filter) {
    return MakeDeviceFilter<VideoCaptureFilter>(std::move(device), filter);
}

std::vector<std::shared_ptr<VideoDevice>> VideoInputDevices() {
    (void)kProvider;
    return DevicesOfSetting<VideoDevice>("KINOVIA_VIDEO_IN", MakeDevices);
}

} // namespace kn::dshow
