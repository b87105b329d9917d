/*
 * Supplies the live video and audio sources that the capture tests record, and lists them as
 * devices. A shared pin class does the pacing on its worker thread: it takes the next unit number,
 * waits until stream time reaches the end of that unit, has the derived pin fill the buffer and
 * asks the stream control whether the unit may go out. The derived pins add only a media type and
 * the bytes of a unit. The sample size in that type also sets the buffer size, so both must
 * describe the same unit. A filter state change is recorded for the waiting code first and then
 * passed to the base class.
 */
#include "platform/directshow/tests/CaptureSources.h"

#include <cmath>
#include <cstring>

#include "platform/com/TaskMemory.h"
#include "platform/directshow/capture/CaptureStream.h"

namespace dstest {

namespace {

// CaptureTest compares the text form of this CLSID, so a change here needs the same change there.
DEFINE_GUID(CLSID_TestCamera, 0x5D0C7A10, 0x3B21, 0x4E7A, 0x9C, 0x55, 0x18, 0x2A, 0x6B, 0x70, 0x11, 0x01);
DEFINE_GUID(CLSID_TestMicrophone, 0x5D0C7A10, 0x3B21, 0x4E7A, 0x9C, 0x55, 0x18, 0x2A, 0x6B, 0x70, 0x11, 0x02);

// The output pin of a live capture source: unit n covers stream times
// n x interval to (n + 1) x interval and is delivered at its end, when
// the graph's clock reaches it, as a device has it then.
class LivePin : public kn::dshow::CaptureStream, public IAMDroppedFrames {
public:
    LivePin(HRESULT* phr, CSource* filter, REFERENCE_TIME interval)
        : CaptureStream("Capture", phr, filter, u"Capture"), m_interval(interval) {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // Only the dropped-frame interface is answered here; the rest, stream control and format
        // included, is left to the base class.
        if (IsEqualIID(riid, IID_IAMDroppedFrames))
            return GetInterface(static_cast<IAMDroppedFrames*>(this), ppv);
        return CaptureStream::NonDelegatingQueryInterface(riid, ppv);
    }

    // The stream format: the pin's one type.
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override {
        if (!pmt)
            return E_POINTER;
        CMediaType mine;
        GetMediaType(&mine);
        // Only the subtype is compared and nothing is stored, so the pin goes on offering the type
        // GetMediaType builds, whatever size or rate the caller put in.
        return IsEqualGUID(pmt->subtype, mine.subtype) ? S_OK : VFW_E_INVALIDMEDIATYPE;
    }
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override {
        if (!piCount || !piSize)
            return E_POINTER;
        *piCount = 1;
        *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        return S_OK;
    }
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override {
        if (iIndex != 0)
            return S_FALSE;
        // The caller's buffer must hold the size that GetNumberOfCapabilities reports. The ranges
        // are left zero, and a caller that wants only the type may pass null.
        if (pSCC)
            std::memset(pSCC, 0, sizeof(VIDEO_STREAM_CONFIG_CAPS));
        return GetFormat(ppmt);
    }

    STDMETHODIMP GetNumDropped(long* plDropped) override {
        if (!plDropped)
            return E_POINTER;
        *plDropped = 0;
        return S_OK;
    }
    STDMETHODIMP GetNumNotDropped(long* plNotDropped) override {
        if (!plNotDropped)
            return E_POINTER;
        *plNotDropped = m_delivered;
        return S_OK;
    }
    // Agrees with GetNumDropped: as no drop is reported, the list of frame numbers is left
    // untouched and its count is zero.
    STDMETHODIMP GetDroppedInfo(long, long*, long* plNumCopied) override {
        if (plNumCopied)
            *plNumCopied = 0;
        return S_OK;
    }
    STDMETHODIMP GetAverageFrameSize(long* plAverageSize) override {
        if (!plAverageSize)
            return E_POINTER;
        CMediaType mine;
        GetMediaType(&mine);
        *plAverageSize = static_cast<long>(mine.GetSampleSize());
        return S_OK;
    }

protected:
    virtual void Fill(BYTE* data, LONG size, int64_t n) = 0;

    HRESULT Active() override {
        // The base class starts the worker thread, which soon waits for stream time, so the paused
        // state has to be in place before that.
        FollowFilter(this, State_Paused);
        return CSourceStream::Active();
    }
    HRESULT Run(REFERENCE_TIME tStart) override {
        FollowFilter(this, State_Running, tStart);
        return CSourceStream::Run(tStart);
    }
    HRESULT Inactive() override {
        // The base class waits for the worker thread to end, and that thread may be inside
        // WaitForStreamTime. The stop is therefore announced first.
        NotifyFilterState(State_Stopped);
        return CSourceStream::Inactive();
    }
    HRESULT OnThreadCreate() override {
        // A new thread starts when the filter leaves the stopped state, so numbering and time
        // stamps begin again at 0 then, but not on a change from paused to running.
        m_next = 0;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override {
        CMediaType mine;
        GetMediaType(&mine);
        // Four buffers of one unit each, whatever the downstream pin asked for. The default 64 x
        // 48 RGB24 camera needs 9216 bytes per buffer.
        ALLOCATOR_PROPERTIES want{4, static_cast<LONG>(mine.GetSampleSize()), 1, 0}, got{};
        return alloc->SetProperties(&want, &got);
    }
    // The next unit the stream control lets through, when its time comes.
    HRESULT FillBuffer(IMediaSample* sample) override {
        for (;;) {
            int64_t n = m_next;
            REFERENCE_TIME t0 = n * m_interval, t1 = t0 + m_interval;
            // Waiting for t1 and not t0 makes the pin live: at 25 frames a second, frame 0 is
            // stamped 0 to 40 ms and leaves at 40 ms.
            if (WaitForStreamTime(t1) != S_OK)
                return VFW_E_WRONG_STATE;
            ++m_next;
            BYTE* p = nullptr;
            sample->GetPointer(&p);
            Fill(p, sample->GetSize(), n);
            sample->SetActualDataLength(sample->GetSize());
            sample->SetTime(&t0, &t1);
            sample->SetSyncPoint(TRUE);
            // A unit held back by the stream control has used up its number, and the loop fills
            // the same sample with the next one. If frames 0 to 24 are held, the first delivered
            // is 25, stamped 1 s.
            if (CheckStreamState(sample) == STREAM_FLOWING) {
                ++m_delivered;
                return S_OK;
            }
        }
    }

    REFERENCE_TIME m_interval;
    int64_t m_next = 0;
    long m_delivered = 0;
};

class CameraPin final : public LivePin {
public:
    CameraPin(HRESULT* phr, CSource* filter, const CameraOptions& o) : LivePin(phr, filter, o.interval), m_o(o) {}

protected:
    HRESULT GetMediaType(CMediaType* mt) override {
        bool yuy2 = IsEqualGUID(*m_o.subtype, MEDIASUBTYPE_YUY2);
        // RGB24 rows are padded to four bytes, so a width of 50 gives 152 bytes and not 150; YUY2
        // takes two bytes a pixel without padding.
        WORD bits = yuy2 ? 16 : 24;
        DWORD bytes = yuy2 ? static_cast<DWORD>(m_o.width * 2 * m_o.height)
                           : WIDTHBYTES(static_cast<DWORD>(m_o.width) * 24) * static_cast<DWORD>(m_o.height);
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Video);
        mt->SetSubtype(m_o.subtype);
        mt->SetFormatType(&FORMAT_VideoInfo);
        mt->SetSampleSize(bytes);
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        *vih = VIDEOINFOHEADER{};
        // The stated frame time is separate from the interval that paces the pin, so a test can
        // have a camera that runs slower than its format says.
        vih->AvgTimePerFrame = m_o.nominal;
        vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih->bmiHeader.biWidth = m_o.width;
        vih->bmiHeader.biHeight = m_o.height;
        vih->bmiHeader.biPlanes = 1;
        vih->bmiHeader.biBitCount = bits;
        vih->bmiHeader.biCompression = yuy2 ? m_o.subtype->Data1 : BI_RGB;
        vih->bmiHeader.biSizeImage = bytes;
        return S_OK;
    }
    void Fill(BYTE* data, LONG size, int64_t n) override { std::memset(data, static_cast<int>(n & 0xFF), size); }

private:
    CameraOptions m_o;
};

constexpr int kToneRate = 48000;
// 4800 sample frames of 4 bytes make a block of 19200 bytes, and must last as long as the UNITS /
// 10 interval given to the pin.
constexpr int kToneBlock = kToneRate / 10;

class TonePin final : public LivePin {
public:
    TonePin(HRESULT* phr, CSource* filter) : LivePin(phr, filter, UNITS / 10) {}

protected:
    HRESULT GetMediaType(CMediaType* mt) override {
        WAVEFORMATEX wfx{};
        wfx.wFormatTag = WAVE_FORMAT_PCM;
        wfx.nChannels = 2;
        wfx.nSamplesPerSec = kToneRate;
        wfx.wBitsPerSample = 16;
        wfx.nBlockAlign = 4;
        wfx.nAvgBytesPerSec = kToneRate * 4;
        mt->InitMediaType();
        HRESULT hr = CreateAudioMediaType(&wfx, mt, TRUE);
        // Has to follow CreateAudioMediaType, which sets the sample size to one block align;
        // DecideBufferSize needs the size of the whole 100 ms block.
        mt->SetSampleSize(kToneBlock * 4);
        return hr;
    }
    void Fill(BYTE* data, LONG size, int64_t n) override {
        auto* out = reinterpret_cast<int16_t*>(data);
        for (LONG i = 0; i < size / 4; ++i) {
            // Time is counted from the start of the stream, not of the block, so the sine runs on
            // without a jump between blocks.
            double t = static_cast<double>(n * kToneBlock + i) / kToneRate;
            auto v = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 1000.0 * t)));
            out[2 * i] = out[2 * i + 1] = v;
        }
    }
};

class LiveSource final : public CSource {
public:
    LiveSource(const char* name, REFCLSID clsid) : CSource(name, nullptr, clsid) {}
};

} // namespace

ComPtr<IBaseFilter> MakeNumberedCamera(const CameraOptions& options) {
    auto* source = new LiveSource("Test Camera", CLSID_TestCamera);
    HRESULT hr = S_OK;
    // The pin adds itself to the filter in its base constructor, and the filter owns it from then
    // on, so the pointer is not kept.
    new CameraPin(&hr, source, options);
    return ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(source));
}

ComPtr<IBaseFilter> MakeToneSource() {
    auto* source = new LiveSource("Test Microphone", CLSID_TestMicrophone);
    HRESULT hr = S_OK;
    new TonePin(&hr, source);
    return ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(source));
}

TestDevices::TestDevices() {
    using kn::dshow::DeviceDescription;
    // Each bind makes a new filter, and Detach hands its reference to the caller. Both cameras
    // share this function and the CLSID; name and device path tell them apart.
    auto camera = [](IBaseFilter** out) {
        *out = MakeNumberedCamera().Detach();
        return S_OK;
    };
    m_video = kn::dshow::RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, [camera] {
        return std::vector<DeviceDescription>{
            {u"Test Camera 1", CLSID_TestCamera, u"\\\\?\\test#camera#1", camera},
            {u"Test Camera 2", CLSID_TestCamera, u"\\\\?\\test#camera#2", camera},
        };
    });
    m_audio = kn::dshow::RegisterDeviceProvider(CLSID_AudioInputDeviceCategory, [] {
        return std::vector<DeviceDescription>{{u"Test Microphone", CLSID_TestMicrophone, u"\\\\?\\test#microphone#1",
                                               [](IBaseFilter** out) {
                                                   *out = MakeToneSource().Detach();
                                                   return S_OK;
                                               }}};
    });
}

TestDevices::~TestDevices() {
    // The cookies from registration take out just these providers, leaving other devices of the
    // two categories listed.
    kn::dshow::UnregisterDeviceProvider(m_video);
    kn::dshow::UnregisterDeviceProvider(m_audio);
}

} // namespace dstest
