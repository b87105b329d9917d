#pragma once
// The DirectShow capture plug-in's state and the pieces its ids are made
// of. One source builds two plug-ins: with DSHOWCAP_MPEG the MPEG build,
// without it the AVI build.

#include <string>
#include <vector>

#include "capture/plugins/capif/CapPlugin.h"
#include "capture/plugins/dshowcap/AviChunks.h"
#include "platform/directshow/DShow.h"
#include "platform/directshow/core/ComPtr.h"
#include "platform/user/User.h"

namespace dshowcap {

using kn::dshow::ComPtr;

class CrossbarRouter;
class FrameGrabber;

constexpr int kMaxDevices = 10;
// The graph's notification message, posted to the capture window.
constexpr UINT WM_GRAPHNOTIFY = WM_USER + 1;
// The capture window's style for the video window: child, clip siblings
// and clip children.
constexpr LONG kVideoWindowStyle = 0x46000000;

// Capture methods of id 27.
enum CaptureMethod { METHOD_LIMIT = 1, METHOD_NOLIMIT = 2, METHOD_RANGE = 3 };

struct DeviceEntry {
    LONG position = 0;  // in the system's video input enumeration
    char name[128] = {};
    char clsid[80] = {};
};

struct State {
    // Host.
    HWND parent = nullptr;
    DWORD style = 0;
    CAPSTATUSPROC status = nullptr;
    HWND window = nullptr;
    HANDLE stopped = nullptr;  // manual reset: a capture ended

    // Devices.
    DeviceEntry devices[kMaxDevices];
    int count = 0;
    LONG audioPosition = -1;

    // The connection.
    ComPtr<ICaptureGraphBuilder2> builder;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> video, audio;
    ComPtr<IAMStreamConfig> videoConfig, audioConfig;
    ComPtr<IAMDroppedFrames> dropped;
    ComPtr<IAMVfwCaptureDialogs> dialogs;
    ComPtr<IAMVideoCompression> compression;
    ComPtr<IVideoWindow> videoWindow;
    ComPtr<IMediaEventEx> events;
    ComPtr<IBaseFilter> mux;
    ComPtr<IConfigAviMux> muxConfig;
    ComPtr<IFileSinkFilter> sink;
    CrossbarRouter* router = nullptr;
    FrameGrabber* grabber = nullptr;
    std::string connectedName;
    bool pages[15] = {};

    // Flags.
    bool connected = false;
    bool servedWdm = false;  // a device was connected once (extension "AVI")
    bool captureBuilt = false;
    bool previewBuilt = false;
    bool previewing = false;
    bool capturing = false;
    bool previewFromCapture = false;
    bool audioUsable = false;
    bool captureAudio = false;
    bool grabDisabled = false;
    bool grabEnabled = false;
    bool previewAudio = false;
    bool tiDv = false, sonyDv = false, transportDv = false, dvFormat = false;

    int mode = CAPMODE_OFF;
    double rate = 15.0;

    // Status.
    CAPSTATREC last{};
    LONG droppedStart = 0, deliveredStart = 0;
    DWORD startTime = 0;

    // Errors.
    LONG error = 0;
    char errorText[512] = {};
    char loadedText[260] = {};

    // Memory handed to the host.
    HGLOBAL formatBlock = nullptr;
    HGLOBAL frameBlock = nullptr;

    // The running capture. `inCapture` holds from the start of id 27 to its
    // answer, also while the host's callbacks run.
    bool inCapture = false;
    std::string file;
    DWORD microSecPerFrame = 0;
    DWORD limitMs = 0;
    bool timed = false;
    int method = METHOD_NOLIMIT;
    bool mouseStops = false;
    DWORD loopBase = 0;
};

State& S();

// Records an error code and answers 0.
LONG Fail(LONG code);

// Dialogs and texts of the resource library.
HINSTANCE Resources();

// Graphs (Graphs.cpp).
HRESULT BuildPreviewGraph();
HRESULT BuildCaptureGraph();
void TearDownGraphs();
bool RunPreview();
bool StopPreview();
bool StartCapture();
bool StopCapture();
// Lets the capture graph's preview branch take frames, or holds it; false
// without a capture graph or stream control.
bool ShowCapturePreview(bool show);
void SetUpVideoWindow();
void RefreshStatus();
bool ReconnectDvKinds();

// Connection (Plugin.cpp).
bool Connect(int index);
bool Disconnect();
void EnumerateDevices();

// Capture to a file (CaptureFile.cpp).
LONG CaptureFile(const CAPFILEREQ* request);

// The capture window (Plugin.cpp).
LRESULT CALLBACK CaptureWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The filter's n-th pin of a direction, or null.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int n = 0);
// Removes every filter downstream of the filter's connected outputs: the
// filter further down first, then the link, then the filter.
void RemoveDownstream(IGraphBuilder* graph, IBaseFilter* filter);

} // namespace dshowcap
