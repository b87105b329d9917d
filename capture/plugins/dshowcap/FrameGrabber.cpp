#include "capture/plugins/dshowcap/FrameGrabber.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/Handles.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Threads.h"
#include "platform/directshow/core/Activity.h"

namespace dshowcap {

namespace {

// {7491B374-074E-4F59-BE00-FBBDF2627DC6}
DEFINE_GUID(CLSID_CompVideoSink, 0x7491B374, 0x074E, 0x4F59, 0xBE, 0x00, 0xFB, 0xBD, 0xF2, 0x62, 0x7D, 0xC6);
// {D52BA0FE-1FA7-4429-A4A3-359B61F0B7C1}
DEFINE_GUID(CLSID_GrabVideoSource, 0xD52BA0FE, 0x1FA7, 0x4429, 0xA4, 0xA3, 0x35, 0x9B, 0x61, 0xF0, 0xB7, 0xC1);
// {0502AC01-5B3C-4342-B5DE-E940F8440A4A}
DEFINE_GUID(CLSID_GrabVideoSink, 0x0502AC01, 0x5B3C, 0x4342, 0xB5, 0xDE, 0xE9, 0x40, 0xF8, 0x44, 0x0A, 0x4A);

constexpr size_t kMaxVideoInfo = 1128;

const VIDEOINFOHEADER* Info(const std::vector<BYTE>& block) {
    return block.size() >= sizeof(VIDEOINFOHEADER) ? reinterpret_cast<const VIDEOINFOHEADER*>(block.data())
                                                   : nullptr;
}

DWORD RowBytes(LONG width, WORD bits) { return ((static_cast<DWORD>(std::abs(width)) * bits + 31) / 32) * 4; }

DWORD ImageSize(const BITMAPINFOHEADER& h) {
    if (h.biSizeImage)
        return h.biSizeImage;
    return RowBytes(h.biWidth, h.biBitCount) * static_cast<DWORD>(std::abs(h.biHeight));
}

template <class T> ComPtr<IBaseFilter> AsFilter(T* object) {
    object->NonDelegatingAddRef();
    ComPtr<IBaseFilter> filter;
    object->NonDelegatingQueryInterface(IID_IBaseFilter, filter.PutVoid());
    object->NonDelegatingRelease();
    return filter;
}

} // namespace

// Keeps the latest sample of the capture branch.
class CompVideoSink final : public CBaseRenderer {
public:
    CompVideoSink(FrameGrabber* grabber, HRESULT* phr)
        : CBaseRenderer(CLSID_CompVideoSink, "Comp Video Sink", nullptr, phr), grabber_(grabber) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video))
            return E_INVALIDARG;
        return IsEqualGUID(mt->formattype, FORMAT_VideoInfo) || IsEqualGUID(mt->formattype, FORMAT_VideoInfo2)
                   ? S_OK
                   : E_INVALIDARG;
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER) &&
            grabber_->captureFormat.size() >= sizeof(VIDEOINFOHEADER))
            std::memcpy(&reinterpret_cast<VIDEOINFOHEADER*>(grabber_->captureFormat.data())->bmiHeader,
                        &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader,
                        sizeof(BITMAPINFOHEADER));
        return S_OK;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        LONG length = sample->GetActualDataLength();
        std::lock_guard<std::mutex> g(grabber_->latestLock);
        grabber_->latest.assign(data, data + std::max<LONG>(length, 0));
        grabber_->latestSync = sample->IsSyncPoint() == S_OK;
        grabber_->haveLatest = true;
        return S_OK;
    }

private:
    FrameGrabber* grabber_;
};

// Pushes one captured sample into the grab graph per request.
class VideoSourceStream final : public CSourceStream {
public:
    VideoSourceStream(HRESULT* phr, CSource* filter, FrameGrabber* grabber)
        : CSourceStream("Video Source", phr, filter, u"Output"), grabber_(grabber) {}

protected:
    HRESULT GetMediaType(CMediaType* mt) override {
        const VIDEOINFOHEADER* vih = Info(grabber_->captureFormat);
        if (!vih)
            return E_UNEXPECTED;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Video);
        GUID subtype = subtype_;
        mt->SetSubtype(&subtype);
        mt->SetFormatType(&FORMAT_VideoInfo);
        mt->SetFormat(const_cast<BYTE*>(grabber_->captureFormat.data()),
                      static_cast<ULONG>(grabber_->captureFormat.size()));
        mt->SetSampleSize(ImageSize(vih->bmiHeader));
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES*) override {
        const VIDEOINFOHEADER* vih = Info(grabber_->captureFormat);
        if (!vih)
            return E_UNEXPECTED;
        ALLOCATOR_PROPERTIES want{1, static_cast<LONG>(ImageSize(vih->bmiHeader)), 1, 0}, got{};
        return alloc->SetProperties(&want, &got);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        if (!grabber_->stopping)
            kn::dshow::StreamingActivity::Wait(grabber_->sampleReady, INFINITE);
        if (grabber_->stopping)
            return S_FALSE;
        if (grabber_->abortCode)
            return grabber_->abortCode;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        LONG size = sample->GetSize();
        std::lock_guard<std::mutex> g(grabber_->pendingLock);
        LONG length = std::min<LONG>(size, static_cast<LONG>(grabber_->pending.size()));
        std::memcpy(p, grabber_->pending.data(), static_cast<size_t>(length));
        sample->SetActualDataLength(length);
        sample->SetSyncPoint(grabber_->pendingSync ? TRUE : FALSE);
        sample->SetDiscontinuity(TRUE);
        const VIDEOINFOHEADER* vih = Info(grabber_->captureFormat);
        REFERENCE_TIME frame = vih && vih->AvgTimePerFrame ? vih->AvgTimePerFrame : 400000;
        REFERENCE_TIME start = grabber_->frameCounter * frame, stop = start + frame;
        sample->SetTime(&start, &stop);
        LONGLONG m0 = grabber_->frameCounter, m1 = m0 + 1;
        sample->SetMediaTime(&m0, &m1);
        ++grabber_->frameCounter;
        return S_OK;
    }

public:
    GUID subtype_ = GUID_NULL;

private:
    FrameGrabber* grabber_;
};

class VideoSource final : public CSource {
public:
    explicit VideoSource(FrameGrabber* grabber) : CSource("Video Source", nullptr, CLSID_GrabVideoSource) {
        HRESULT hr = S_OK;
        stream = new VideoSourceStream(&hr, this, grabber);
    }
    VideoSourceStream* stream;
};

// Writes each decoded frame into the grabber's bitmap.
class VideoSinkFilter final : public CBaseRenderer {
public:
    VideoSinkFilter(FrameGrabber* grabber, HRESULT* phr)
        : CBaseRenderer(CLSID_GrabVideoSink, "Video Sink", nullptr, phr), grabber_(grabber) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        const VIDEOINFOHEADER* want = Info(grabber_->grabFormat);
        if (!want || !IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !IsEqualGUID(mt->formattype, FORMAT_VideoInfo) ||
            mt->cbFormat < sizeof(VIDEOINFOHEADER) || !IsEqualGUID(mt->subtype, subtype))
            return E_INVALIDARG;
        const BITMAPINFOHEADER& h = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
        return h.biCompression == BI_RGB && h.biBitCount == want->bmiHeader.biBitCount &&
                       h.biPlanes == want->bmiHeader.biPlanes
                   ? S_OK
                   : E_INVALIDARG;
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        size_t n = std::min<size_t>(mt->cbFormat, kMaxVideoInfo);
        if (n >= sizeof(VIDEOINFOHEADER))
            grabber_->grabFormat.assign(mt->pbFormat, mt->pbFormat + n);
        return S_OK;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        if (grabber_->bitmap) {
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            LONG length = sample->GetActualDataLength();
            auto* p = static_cast<BYTE*>(GlobalLock(grabber_->bitmap));
            auto* h = reinterpret_cast<BITMAPINFOHEADER*>(p);
            if (length >= 0 && h->biSizeImage >= static_cast<DWORD>(length))
                std::memcpy(p + h->biSize, data, static_cast<size_t>(length));
            GlobalUnlock(grabber_->bitmap);
        }
        kn::dshow::StreamingActivity::Signal(grabber_->frameWritten);
        return S_OK;
    }
    GUID subtype = MEDIASUBTYPE_RGB24;

private:
    FrameGrabber* grabber_;
};

FrameGrabber::FrameGrabber() {
    frameWritten = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    sampleReady = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

FrameGrabber::~FrameGrabber() {
    stopping = true;
    if (running_) {
        running_ = false;
        kn::dshow::StreamingActivity::Signal(sampleReady);
        control_->Stop();
    }
    if (grabGraph_) {
        for (auto* f : {&source_, &sink_})
            if (*f)
                grabGraph_->RemoveFilter(f->Get());
    }
    control_.Reset();
    grabGraph_.Reset();
    source_.Reset();
    sink_.Reset();
    compSink_.Reset();
    if (bitmap)
        GlobalFree(bitmap);
    kn::dshow::StreamingActivity::Signal(sampleReady);
    CloseHandle(frameWritten);
    CloseHandle(sampleReady);
}

bool FrameGrabber::Create() {
    HRESULT hr = S_OK;
    compSink_ = AsFilter(new CompVideoSink(this, &hr));
    return frameWritten && sampleReady && compSink_ && SUCCEEDED(hr);
}

bool FrameGrabber::Connect(IGraphBuilder* preview, IPin* pin) {
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* first = nullptr;
    if (FAILED(pin->EnumMediaTypes(types.Put())) || !types || types->Next(1, &first, nullptr) != S_OK || !first)
        return false;
    dv = IsEqualGUID(first->subtype, MEDIASUBTYPE_dvsd);
    bool videoInfo = IsEqualGUID(first->formattype, FORMAT_VideoInfo) && first->cbFormat >= sizeof(VIDEOINFOHEADER);
    GUID subtype = first->subtype;
    if (videoInfo)
        captureFormat.assign(first->pbFormat, first->pbFormat + std::min<size_t>(first->cbFormat, kMaxVideoInfo));
    DeleteMediaType(first);
    if (!videoInfo)
        return false;
    if (FAILED(preview->AddFilter(compSink_.Get(), u"Comp Video Sink")) ||
        FAILED(preview->ConnectDirect(pin, PinOf(compSink_.Get(), PINDIR_INPUT).Get(), nullptr)))
        return false;
    // The branch's actual type replaces the one it first offered.
    AM_MEDIA_TYPE actual{};
    if (SUCCEEDED(pin->ConnectionMediaType(&actual))) {
        if (IsEqualGUID(actual.formattype, FORMAT_VideoInfo) && actual.cbFormat >= sizeof(VIDEOINFOHEADER)) {
            captureFormat.assign(actual.pbFormat, actual.pbFormat + std::min<size_t>(actual.cbFormat, kMaxVideoInfo));
            subtype = actual.subtype;
        }
        FreeMediaType(actual);
    }
    // The grab format: 16 or 24 bits stay, others become 24; plain RGB.
    grabFormat = captureFormat;
    auto* g = reinterpret_cast<VIDEOINFOHEADER*>(grabFormat.data());
    BITMAPINFOHEADER& h = g->bmiHeader;
    if (h.biBitCount != 16 && h.biBitCount != 24)
        h.biBitCount = 24;
    if (dv)
        h.biBitCount = 24;
    h.biCompression = BI_RGB;
    h.biSizeImage = RowBytes(h.biWidth, h.biBitCount) * static_cast<DWORD>(std::abs(h.biHeight));
    g->rcSource = {0, 0, h.biWidth, std::abs(h.biHeight)};
    g->rcTarget = g->rcSource;
    if (g->AvgTimePerFrame > 0)
        g->dwBitRate = static_cast<DWORD>(10000000 / g->AvgTimePerFrame * h.biSizeImage * 8);
    HRESULT hr = S_OK;
    auto* source = new VideoSource(this);
    source->stream->subtype_ = subtype;
    source_ = AsFilter(source);
    auto* sink = new VideoSinkFilter(this, &hr);
    sink->subtype = h.biBitCount == 16 ? MEDIASUBTYPE_RGB555 : MEDIASUBTYPE_RGB24;
    sink_ = AsFilter(sink);
    return BuildGrabGraph();
}

bool FrameGrabber::BuildGrabGraph() {
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                grabGraph_.PutVoid())) ||
        FAILED(grabGraph_->AddFilter(source_.Get(), u"Video Source")) ||
        FAILED(grabGraph_->AddFilter(sink_.Get(), u"Video Sink")))
        return false;
    // Frames are written as soon as they arrive.
    if (auto filter = grabGraph_.As<IMediaFilter>(IID_IMediaFilter))
        filter->SetSyncSource(nullptr);
    if (FAILED(grabGraph_->Connect(PinOf(source_.Get(), PINDIR_OUTPUT).Get(),
                                   PinOf(sink_.Get(), PINDIR_INPUT).Get())))
        return false;
    control_ = grabGraph_.As<IMediaControl>(IID_IMediaControl);
    built_ = static_cast<bool>(control_);
    return built_;
}

HGLOBAL FrameGrabber::Grab() {
    if (!built_)
        return nullptr;
    {
        std::lock_guard<std::mutex> g(latestLock);
        if (!haveLatest)
            return nullptr;
    }
    abortCode = 0;
    if (!running_) {
        if (FAILED(control_->Run()))
            return nullptr;
        running_ = true;
    }
    const VIDEOINFOHEADER* vih = Info(grabFormat);
    if (!vih)
        return nullptr;
    if (!bitmap) {
        const BITMAPINFOHEADER& h = vih->bmiHeader;
        bitmap = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + h.biSizeImage);
        if (!bitmap)
            return nullptr;
        auto* p = static_cast<BITMAPINFOHEADER*>(GlobalLock(bitmap));
        *p = h;
        p->biSize = sizeof(BITMAPINFOHEADER);
        GlobalUnlock(bitmap);
    }
    {
        std::lock_guard<std::mutex> g1(latestLock);
        std::lock_guard<std::mutex> g2(pendingLock);
        pending = latest;
        pendingSync = latestSync;
    }
    ResetEvent(frameWritten);
    kn::dshow::StreamingActivity::Signal(sampleReady);
    for (int wait = 0; wait < 5; ++wait) {
        if (WaitForSingleObject(frameWritten, 1000) == WAIT_OBJECT_0) {
            HGLOBAL out = bitmap;
            bitmap = nullptr;
            return out;
        }
        kn::dshow::StreamingActivity::Signal(sampleReady);
    }
    return nullptr;
}

LONG Grab(void** record, bool stopAfter) {
    State& s = S();
    if (!record)
        return Fail(CAPERR_NOGRAB);
    *record = nullptr;
    if (!s.grabber || !s.grabEnabled || s.grabDisabled)
        return Fail(CAPERR_NOGRAB);
    HGLOBAL frame = s.grabber->Grab();
    if (!frame)
        return Fail(CAPERR_NOGRAB);
    if (s.frameBlock) {
        while (GlobalUnlock(s.frameBlock)) {
        }
        GlobalFree(s.frameBlock);
    }
    s.frameBlock = frame;
    if (stopAfter && !StopPreview())
        return 0;
    *record = GlobalLock(frame);
    return 1;
}

} // namespace dshowcap
