#pragma once
// Single frames from the preview: a sink on a branch of the device's video
// keeps the latest sample; a grab pushes it through a graph of its own
// into a sink that writes it, decoded to plain RGB, into a bitmap.

#include <mutex>
#include <vector>

#include "capture/plugins/dshowcap/DShowCap.h"

namespace dshowcap {

class CompVideoSink;
class VideoSource;
class VideoSinkFilter;

class FrameGrabber {
public:
    FrameGrabber();
    ~FrameGrabber();
    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    // The filters and the grab graph.
    bool Create();
    // Puts the sink on an output pin of the preview graph.
    bool Connect(IGraphBuilder* preview, IPin* pin);
    // The current frame as a packed bitmap (movable memory the caller then
    // owns), or null.
    HGLOBAL Grab();

    // Shared with the filters.
    std::mutex latestLock;
    std::vector<BYTE> latest;
    bool latestSync = false;
    bool haveLatest = false;

    std::mutex pendingLock;
    std::vector<BYTE> pending;
    bool pendingSync = false;
    LONG frameCounter = 0;
    LONG abortCode = 0;
    bool stopping = false;

    std::vector<BYTE> captureFormat;  // VIDEOINFOHEADER of the capture branch
    std::vector<BYTE> grabFormat;     // VIDEOINFOHEADER the Video Sink takes
    bool dv = false;

    HGLOBAL bitmap = nullptr;
    HANDLE frameWritten = nullptr;  // manual reset
    HANDLE sampleReady = nullptr;   // auto reset

private:
    ComPtr<IGraphBuilder> grabGraph_;
    ComPtr<IMediaControl> control_;
    ComPtr<IBaseFilter> compSink_, source_, sink_;
    bool running_ = false;
    bool built_ = false;
    bool BuildGrabGraph();
};

// Ids 22 and 23: the frame into the record; stopAfter stops the preview.
LONG Grab(void** record, bool stopAfter);

} // namespace dshowcap
