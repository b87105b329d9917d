// The preview and capture graphs of the connected device: building, running
// and stopping them, tearing them down, the video window and the status.

#include <cstring>

#include "capture/plugins/dshowcap/Crossbar.h"
#include "capture/plugins/dshowcap/DShowCap.h"
#include "capture/plugins/dshowcap/FrameGrabber.h"
#include "platform/kernel/Threads.h"
#include "platform/user/User.h"

namespace dshowcap {

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int n) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Put())) || !pins)
        return nullptr;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Put(), nullptr) != S_OK)
            return nullptr;
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == direction && n-- == 0)
            return pin;
    }
}

void RemoveDownstream(IGraphBuilder* graph, IBaseFilter* filter) {
    if (!filter)
        return;
    for (int n = 0;; ++n) {
        ComPtr<IPin> out = PinOf(filter, PINDIR_OUTPUT, n);
        if (!out)
            break;
        ComPtr<IPin> to;
        if (out->ConnectedTo(to.Put()) != S_OK || !to)
            continue;
        PIN_INFO info{};
        to->QueryPinInfo(&info);
        ComPtr<IBaseFilter> next = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        RemoveDownstream(graph, next.Get());
        graph->Disconnect(to.Get());
        graph->Disconnect(out.Get());
        if (next)
            graph->RemoveFilter(next.Get());
    }
}

namespace {


// The capture pin's dropped-frame counts.
ComPtr<IAMDroppedFrames> Dropped() {
    State& s = S();
    ComPtr<IAMDroppedFrames> dropped;
    if (s.builder && s.video)
        s.builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, s.video.Get(), IID_IAMDroppedFrames,
                                 dropped.PutVoid());
    return dropped;
}

bool FindVideoWindow(const GUID* category) {
    State& s = S();
    s.videoWindow.Reset();
    if (s.builder)
        s.builder->FindInterface(category, &MEDIATYPE_Video, s.video.Get(), IID_IVideoWindow,
                                 s.videoWindow.PutVoid());
    if (!s.videoWindow && s.graph)
        s.videoWindow = s.graph.As<IVideoWindow>(IID_IVideoWindow);
    return static_cast<bool>(s.videoWindow);
}

void ApplyPreviewRate() {
    State& s = S();
    if (!s.videoConfig || s.rate <= 0)
        return;
    AM_MEDIA_TYPE* mt = nullptr;
    if (FAILED(s.videoConfig->GetFormat(&mt)) || !mt)
        return;
    if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame =
            static_cast<REFERENCE_TIME>(10000000.0 / s.rate);
        s.videoConfig->SetFormat(mt);
    }
    DeleteMediaType(mt);
}

// Preview with frame grabbing: the device's pin, a tee, the video renderer
// on the first branch and the frame grabber on the next.
HRESULT BuildGrabbingPreview() {
    State& s = S();
    ComPtr<IPin> pin;
    s.previewFromCapture = false;
    if (FAILED(s.builder->FindPin(s.video.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, FALSE, 0,
                                  pin.Put())) ||
        !pin) {
        bool port = SUCCEEDED(s.builder->FindPin(s.video.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VIDEOPORT, nullptr,
                                                 FALSE, 0, pin.Put())) &&
                    pin;
        if (!port) {
            if (FAILED(s.builder->FindPin(s.video.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, nullptr, FALSE, 0,
                                          pin.Put())) ||
                !pin)
                return E_FAIL;
            s.previewFromCapture = true;
        }
    }
    ComPtr<IBaseFilter> tee, renderer;
    if (FAILED(CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, tee.PutVoid())) ||
        FAILED(s.graph->AddFilter(tee.Get(), u"Infinite Pin Tee")) ||
        FAILED(s.graph->ConnectDirect(pin.Get(), PinOf(tee.Get(), PINDIR_INPUT, 0).Get(), nullptr)))
        return E_FAIL;
    if (FAILED(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                renderer.PutVoid())) ||
        FAILED(s.graph->AddFilter(renderer.Get(), u"Video Renderer")) ||
        FAILED(s.graph->Connect(PinOf(tee.Get(), PINDIR_OUTPUT, 0).Get(), PinOf(renderer.Get(), PINDIR_INPUT, 0).Get())))
        return E_FAIL;
    s.videoWindow = renderer.As<IVideoWindow>(IID_IVideoWindow);
    if (!s.videoWindow)
        return E_FAIL;
    SetUpVideoWindow();
    // The grab branch: the tee's next output.
    ComPtr<IPin> branch = PinOf(tee.Get(), PINDIR_OUTPUT, 1);
    s.grabber = new FrameGrabber;
    if (!s.grabber->Create())
        return E_FAIL;
    if (!branch || !s.grabber->Connect(s.graph.Get(), branch.Get()))
        s.grabEnabled = false;
    else
        s.grabEnabled = true;
    return S_OK;
}


// The n-th output among the filter's first pins.
ComPtr<IPin> OutputAmong(IBaseFilter* filter, int n, int among) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Put())) || !pins)
        return nullptr;
    for (int k = 0; k < among; ++k) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.Put(), nullptr) != S_OK)
            return nullptr;
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == PINDIR_OUTPUT && n-- == 0)
            return pin;
    }
    return nullptr;
}

// A platform filter added to the graph without a name, or null.
ComPtr<IBaseFilter> AddPlatformFilter(REFCLSID clsid) {
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid())) ||
        !filter || FAILED(S().graph->AddFilter(filter.Get(), nullptr)))
        return nullptr;
    return filter;
}

bool Direct(IPin* out, IBaseFilter* to) {
    ComPtr<IPin> in = PinOf(to, PINDIR_INPUT, 0);
    return out && in && SUCCEEDED(S().graph->ConnectDirect(out, in.Get(), nullptr));
}

// The DV camcorder's stream pin: the TI driver's first output among its
// first two pins, the others' second output among their first three.
ComPtr<IPin> DvStreamPin() {
    State& s = S();
    return s.tiDv ? OutputAmong(s.video.Get(), 0, 2) : OutputAmong(s.video.Get(), 1, 3);
}

// Splitter → decoder → video renderer for the preview window, and the
// splitter's sound to a DirectSound renderer with "PreviewAudio" on.
// The splitter's input is already connected.
bool DvDecodeForWindow(IBaseFilter* splitter, IPin* video) {
    State& s = S();
    ComPtr<IBaseFilter> decoder = AddPlatformFilter(CLSID_DVVideoCodec);
    if (!decoder)
        return false;
    if (video) {
        if (!Direct(video, decoder.Get()))
            return false;
    } else if (!Direct(PinOf(splitter, PINDIR_OUTPUT, 0).Get(), decoder.Get())) {
        return false;
    }
    if (s.previewAudio) {
        if (ComPtr<IBaseFilter> sound = AddPlatformFilter(CLSID_DSoundRender))
            if (!Direct(PinOf(splitter, PINDIR_OUTPUT, 1).Get(), sound.Get()))
                return false;
    }
    ComPtr<IBaseFilter> renderer = AddPlatformFilter(CLSID_VideoRenderer);
    if (!renderer || !Direct(PinOf(decoder.Get(), PINDIR_OUTPUT, 0).Get(), renderer.Get()))
        return false;
    s.videoWindow = renderer.As<IVideoWindow>(IID_IVideoWindow);
    if (!s.videoWindow)
        return false;
    SetUpVideoWindow();
    return true;
}

// Camera → splitter; its video → tee → decoder → renderer; the tee's next
// output → the frame grabber.
HRESULT BuildDvPreview() {
    State& s = S();
    ComPtr<IPin> from = DvStreamPin();
    ComPtr<IBaseFilter> splitter = AddPlatformFilter(CLSID_DVSplitter);
    if (!from || !splitter || !Direct(from.Get(), splitter.Get()))
        return E_FAIL;
    ComPtr<IBaseFilter> tee = AddPlatformFilter(CLSID_InfTee);
    if (!tee || !Direct(PinOf(splitter.Get(), PINDIR_OUTPUT, 0).Get(), tee.Get()))
        return E_FAIL;
    // The tee's first output feeds the decoder; the splitter's sound goes
    // to the renderer.
    if (!DvDecodeForWindow(splitter.Get(), PinOf(tee.Get(), PINDIR_OUTPUT, 0).Get()))
        return E_FAIL;
    s.grabber = new FrameGrabber;
    if (!s.grabber->Create())
        return E_FAIL;
    ComPtr<IPin> branch = PinOf(tee.Get(), PINDIR_OUTPUT, 1);
    bool grabs = branch && s.grabber->Connect(s.graph.Get(), branch.Get());
    s.grabEnabled = s.tiDv || grabs;
    return S_OK;
}

// Camera → tee; the tee's first output to the preview window, its next
// output through the AVI Mux into the File Writer: the camera's DV stream
// written unchanged.
HRESULT BuildDvCapture() {
    State& s = S();
    ComPtr<IPin> from = DvStreamPin();
    if (!from)
        return E_FAIL;
    if (!s.dropped)
        s.dropped = from.As<IAMDroppedFrames>(IID_IAMDroppedFrames);
    ComPtr<IBaseFilter> tee = AddPlatformFilter(CLSID_InfTee);
    if (!tee || !Direct(from.Get(), tee.Get()))
        return E_FAIL;
    ComPtr<IBaseFilter> splitter = AddPlatformFilter(CLSID_DVSplitter);
    if (!splitter || !Direct(PinOf(tee.Get(), PINDIR_OUTPUT, 0).Get(), splitter.Get()) ||
        !DvDecodeForWindow(splitter.Get(), nullptr))
        return E_FAIL;
    s.mux = AddPlatformFilter(CLSID_AviDest);
    if (!s.mux || !Direct(PinOf(tee.Get(), PINDIR_OUTPUT, 1).Get(), s.mux.Get()))
        return E_FAIL;
    ComPtr<IBaseFilter> writer;
    if (FAILED(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                writer.PutVoid())) ||
        !writer)
        return E_FAIL;
    s.sink = writer.As<IFileSinkFilter>(IID_IFileSinkFilter);
    std::u16string wide(s.file.begin(), s.file.end());
    if (!s.sink || FAILED(s.sink->SetFileName(reinterpret_cast<LPCOLESTR>(wide.c_str()), nullptr)) ||
        FAILED(s.graph->AddFilter(writer.Get(), nullptr)) ||
        !Direct(PinOf(s.mux.Get(), PINDIR_OUTPUT, 0).Get(), writer.Get()))
        return E_FAIL;
    s.muxConfig = s.mux.As<IConfigAviMux>(IID_IConfigAviMux);
    return S_OK;
}

} // namespace

void SetUpVideoWindow() {
    State& s = S();
    if (!s.videoWindow)
        return;
    RECT r{};
    GetClientRect(s.window, &r);
    s.videoWindow->put_Owner(reinterpret_cast<OAHWND>(s.window));
    s.videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(s.window));
    s.videoWindow->put_WindowStyle(kVideoWindowStyle);
    s.videoWindow->SetWindowPosition(0, 0, r.right, r.bottom);
    s.videoWindow->put_Visible(OATRUE);
}

HRESULT BuildPreviewGraph() {
    State& s = S();
    if (s.previewBuilt)
        return S_OK;
    if (s.capturing || s.previewing || (s.captureAudio && !s.audio)) {
        Fail(CAPERR_PREVIEWGRAPH);
        return E_FAIL;
    }
    if (s.captureBuilt)
        TearDownGraphs();
    HRESULT hr = E_FAIL;
    if (s.sonyDv || s.transportDv || s.tiDv) {
        hr = BuildDvPreview();
    } else if (s.grabDisabled) {
        hr = s.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, s.video.Get(), nullptr, nullptr);
        s.previewFromCapture = hr == VFW_S_NOPREVIEWPIN;
        if (SUCCEEDED(hr)) {
            hr = FindVideoWindow(&PIN_CATEGORY_PREVIEW) ? S_OK : E_NOINTERFACE;
            if (SUCCEEDED(hr)) {
                SetUpVideoWindow();
                ApplyPreviewRate();
            }
        }
    } else {
        hr = BuildGrabbingPreview();
    }
    if (FAILED(hr)) {
        TearDownGraphs();
        Fail(CAPERR_PREVIEWGRAPH);
        return hr;
    }
    s.previewBuilt = true;
    return S_OK;
}

HRESULT BuildCaptureGraph() {
    State& s = S();
    if (s.captureBuilt)
        return S_OK;
    if (s.capturing || s.previewing || !s.video || (s.captureAudio && !s.audio)) {
        Fail(CAPERR_CAPGRAPH);
        return E_FAIL;
    }
    if (s.previewBuilt)
        TearDownGraphs();
    auto fail = [&](LONG code) {
        TearDownGraphs();
        Fail(code);
        return E_FAIL;
    };
    if (s.sonyDv || s.transportDv || s.tiDv) {
        if (FAILED(BuildDvCapture()))
            return fail(CAPERR_CAPGRAPH);
        s.events = s.graph.As<IMediaEventEx>(IID_IMediaEventEx);
        if (s.events)
            s.events->SetNotifyWindow(reinterpret_cast<OAHWND>(s.window), WM_GRAPHNOTIFY, 0);
        s.captureBuilt = true;
        return S_OK;
    }
    // The frame rate is set before the capture pin is connected: the
    // connection carries it to the multiplexer, which writes it into the
    // file's header.
    if (!s.videoConfig)
        return fail(CAPERR_FRAMERATE);
    AM_MEDIA_TYPE* mt = nullptr;
    if (FAILED(s.videoConfig->GetFormat(&mt)) || !mt)
        return fail(CAPERR_FRAMERATE);
    if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER) &&
        s.microSecPerFrame) {
        reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->AvgTimePerFrame =
            static_cast<REFERENCE_TIME>(s.microSecPerFrame) * 10;
        if (FAILED(s.videoConfig->SetFormat(mt))) {
            DeleteMediaType(mt);
            return fail(CAPERR_FRAMERATE);
        }
    }
    DeleteMediaType(mt);
    std::u16string wide(s.file.begin(), s.file.end());
    if (FAILED(s.builder->SetOutputFileName(&MEDIASUBTYPE_Avi, reinterpret_cast<LPCOLESTR>(wide.c_str()),
                                            s.mux.Put(), s.sink.Put())) ||
        !s.mux)
        return fail(CAPERR_OUTPUTFILE);
    s.muxConfig = s.mux.As<IConfigAviMux>(IID_IConfigAviMux);
    if (s.muxConfig) {
        s.muxConfig->SetOutputCompatibilityIndex(TRUE);
        if (s.captureAudio && FAILED(s.muxConfig->SetMasterStream(1)))
            return fail(CAPERR_MASTERSTREAM);
    }
    if (FAILED(s.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, s.video.Get(), nullptr,
                                       s.mux.Get())))
        return fail(CAPERR_RENDER);
    HRESULT hr = s.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, s.video.Get(), nullptr, nullptr);
    if (FAILED(hr))
        return fail(CAPERR_RENDER);
    s.previewFromCapture = hr == VFW_S_NOPREVIEWPIN;
    if (s.captureAudio &&
        FAILED(s.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, s.audio.Get(), nullptr,
                                       s.mux.Get())))
        return fail(CAPERR_RENDER);
    if (!FindVideoWindow(&PIN_CATEGORY_CAPTURE) && !FindVideoWindow(&PIN_CATEGORY_PREVIEW))
        return fail(CAPERR_INTERFACE);
    SetUpVideoWindow();
    s.events = s.graph.As<IMediaEventEx>(IID_IMediaEventEx);
    if (s.events)
        s.events->SetNotifyWindow(reinterpret_cast<OAHWND>(s.window), WM_GRAPHNOTIFY, 0);
    s.captureBuilt = true;
    return S_OK;
}

void TearDownGraphs() {
    State& s = S();
    s.sink.Reset();
    s.muxConfig.Reset();
    s.mux.Reset();
    if (s.videoWindow) {
        s.videoWindow->put_Visible(OAFALSE);
        s.videoWindow->put_Owner(0);
        s.videoWindow.Reset();
    }
    if (s.events)
        s.events->SetNotifyWindow(0, 0, 0);
    s.events.Reset();
    if (s.graph) {
        RemoveDownstream(s.graph.Get(), s.video.Get());
        RemoveDownstream(s.graph.Get(), s.audio.Get());
    }
    delete s.grabber;
    s.grabber = nullptr;
    s.captureBuilt = false;
    s.previewBuilt = false;
    s.previewing = false;
}

bool RunPreview() {
    State& s = S();
    if (!s.previewBuilt || s.previewing)
        return true;
    auto control = s.graph.As<IMediaControl>(IID_IMediaControl);
    if (!control || FAILED(control->Run())) {
        if (control)
            control->Stop();
        return Fail(CAPERR_PREVIEWRUN);
    }
    s.previewing = true;
    return true;
}

bool StopPreview() {
    State& s = S();
    if (!s.previewing)
        return true;
    auto control = s.graph.As<IMediaControl>(IID_IMediaControl);
    if (!control || FAILED(control->Stop()))
        return Fail(CAPERR_PREVIEWSTOP);
    OAFilterState fs;
    control->GetState(500, &fs);
    s.previewing = false;
    InvalidateRect(s.window, nullptr, TRUE);
    return true;
}

bool StartCapture() {
    State& s = S();
    if (s.capturing)
        return true;
    if (s.previewing)
        StopPreview();
    if (!s.captureBuilt)
        return Fail(CAPERR_CAPRUN);
    // The preview starts now and never stops (held while the display is
    // off); the capture is held until the host says go.
    REFERENCE_TIME never = MAXLONGLONG;
    bool streamControl = ShowCapturePreview(s.mode != CAPMODE_OFF) &&
                         SUCCEEDED(s.builder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, &never,
                                                            nullptr, 0, 0));
    auto control = s.graph.As<IMediaControl>(IID_IMediaControl);
    if (!control)
        return Fail(CAPERR_ENUM);
    if (FAILED(streamControl ? control->Run() : control->Pause())) {
        control->Stop();
        return Fail(CAPERR_CAPRUN);
    }
    LONG kind = s.method == METHOD_RANGE ? CAPCB_PREROLL : CAPCB_START;
    if (s.status && !s.status(kind, nullptr)) {
        control->Stop();
        return Fail(kind == CAPCB_PREROLL ? CAPERR_PREROLL : CAPERR_CANCELLED);
    }
    if (!streamControl) {
        if (FAILED(control->Run())) {
            control->Stop();
            return Fail(CAPERR_CAPRUN);
        }
    } else {
        // A timed capture ends on the clock: the pin itself stops at the
        // limit, so the take holds the frames of that span however late the
        // status timer notices the end.
        REFERENCE_TIME now = 0, stop = never;
        ComPtr<IReferenceClock> clock;
        if (s.timed && s.limitMs) {
            if (auto filter = s.graph.As<IMediaFilter>(IID_IMediaFilter);
                filter && SUCCEEDED(filter->GetSyncSource(clock.Put())) && clock && SUCCEEDED(clock->GetTime(&now)))
                stop = now + static_cast<REFERENCE_TIME>(s.limitMs) * 10000;
        }
        s.builder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, stop == never ? nullptr : &now, &stop, 0, 0);
    }
    if (ComPtr<IAMDroppedFrames> dropped = Dropped())
        s.dropped = dropped;
    s.droppedStart = s.deliveredStart = 0;
    if (s.dropped) {
        long lost = 0, delivered = 0;
        s.dropped->GetNumDropped(&lost);
        s.dropped->GetNumNotDropped(&delivered);
        s.droppedStart = lost;
        s.deliveredStart = delivered;
    }
    s.startTime = GetTickCount();
    s.last = CAPSTATREC{};
    s.capturing = true;
    SetForegroundWindow(s.window);
    return true;
}

bool ShowCapturePreview(bool show) {
    State& s = S();
    if (!s.captureBuilt || !s.builder)
        return false;
    // A display that is off shows nothing: its branch of the capture graph
    // takes no frames, and the capture keeps the processor to itself.
    REFERENCE_TIME never = MAXLONGLONG;
    return SUCCEEDED(s.builder->ControlStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, s.video.Get(),
                                              show ? nullptr : &never, &never, 0, 0));
}

bool StopCapture() {
    State& s = S();
    if (!s.capturing)
        return true;
    if (s.status) {
        RefreshStatus();
        s.status(CAPCB_PROGRESS, &s.last);
    }
    auto control = s.graph.As<IMediaControl>(IID_IMediaControl);
    bool ok = control && SUCCEEDED(control->Stop());
    s.capturing = false;
    if (s.stopped)
        SetEvent(s.stopped);
    InvalidateRect(s.window, nullptr, TRUE);
    return ok ? true : Fail(CAPERR_CAPSTOP);
}

void RefreshStatus() {
    State& s = S();
    if (!s.capturing)
        return;
    CAPSTATREC st{};
    st.dwElapsedMs = GetTickCount() - s.startTime;
    if (!s.sonyDv) {
        if (!s.dropped)
            s.dropped = Dropped();
        if (!s.dropped) {
            Fail(CAPERR_INTERFACE);
        } else {
            long lost = 0, delivered = 0;
            s.dropped->GetNumDropped(&lost);
            s.dropped->GetNumNotDropped(&delivered);
            st.dwFramesCaptured = static_cast<DWORD>(delivered - s.deliveredStart);
            st.dwFramesDropped = static_cast<DWORD>(lost - s.droppedStart);
        }
    }
    s.last = st;
}

} // namespace dshowcap
