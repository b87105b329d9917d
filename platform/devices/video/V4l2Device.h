#pragma once
// Video capture devices through V4L2: capture cards and webcams.
//
// Every system call goes through a V4l2Io, so the same code runs on a
// kernel device node and on a test's V4L2-like source. A node counts when
// its device capabilities hold video capture and streaming; metadata and
// output nodes are skipped. The device's name is its card name.
//
// Formats: YUYV is YUY2, BGR24 is RGB24 (turned bottom-up, as bitmaps
// are), MJPG and JPEG are MJPG; other formats libswscale knows become YUY2.
// Streaming uses four memory-mapped buffers, dequeued on a clocked thread;
// gaps in the buffers' sequence numbers are dropped frames. What the
// driver hands over is checked before it is read: a buffer whose index,
// size or byte count does not fit the negotiated format is dropped and
// counted, never read past its mapping.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/video/V4l2Io.h"
#include "platform/devices/video/VideoDevice.h"

namespace kn::mm {
class ClockedThread;
}

namespace kn::devices {

class V4l2Stream;

class KN_EXPORT V4l2Device final : public VideoDevice {
public:
    // Opens `path` and reads what it offers; null for a node that is no
    // video capture node (or cannot be opened).
    static std::shared_ptr<V4l2Device> Probe(std::shared_ptr<V4l2Io> io, const std::string& path);
    ~V4l2Device() override;

    std::string Name() const override { return name_; }
    std::string Path() const override { return path_; }
    std::vector<VideoFormat> Formats() const override;
    VideoFormat CurrentFormat() const override;
    int SetFormat(const VideoFormat& format) override;
    std::vector<VideoInput> Inputs() const override { return inputs_; }
    int CurrentInput() const override;
    int SelectInput(int index) override;
    bool HasTuner() const override { return tuner_ >= 0; }
    int SetFrequency(uint32_t kHz) override;
    uint32_t Frequency() const override;
    bool SignalPresent() const override;
    ControlRange QueryControl(VideoControl control) const override;
    int GetControl(VideoControl control, long* value) const override;
    int SetControl(VideoControl control, long value) override;
    int Start(VideoSink sink) override;
    void Stop() override;
    bool Streaming() const override;
    uint64_t Dropped() const override;
    uint64_t Delivered() const override;

    // One entry of the formats table with the driver's pixel format behind it.
    struct Mode {
        VideoFormat format;
        uint32_t pixelFormat = 0;
        int converted = -1; // the libswscale source format, or -1 when none is needed
    };

private:
    V4l2Device(std::shared_ptr<V4l2Io> io, std::string path);
    bool Read(int fd);
    // The open descriptor, opening the node again after it went away; -1
    // (and errno) when it cannot be opened.
    int Descriptor() const;
    // An ioctl on the device, retried on EINTR; 0 or an errno value. ENODEV
    // closes the descriptor.
    int Call(unsigned long request, void* arg) const;
    const Mode* Find(const VideoFormat& format) const;
    int Apply(const Mode& mode, const VideoFormat& format);

    const std::shared_ptr<V4l2Io> io_;
    const std::string path_;
    std::string name_;
    std::vector<Mode> modes_;
    std::vector<VideoInput> inputs_;
    int tuner_ = -1;                 // the tuner of the tuner input
    bool tunerLowUnits_ = false;     // frequencies in 62.5 Hz rather than 62.5 kHz
    uint32_t controlIds_[kVideoControlCount] = {};
    ControlRange controls_[kVideoControlCount];

    mutable std::mutex lock_;
    mutable int fd_ = -1;
    VideoFormat format_;
    std::shared_ptr<V4l2Stream> stream_;
    uint64_t droppedBefore_ = 0, deliveredBefore_ = 0; // of the last stream, once stopped
};

// The capture devices among the nodes the seam lists, in node order.
KN_EXPORT std::vector<std::shared_ptr<VideoDevice>> FindV4l2Devices(std::shared_ptr<V4l2Io> io);

} // namespace kn::devices
