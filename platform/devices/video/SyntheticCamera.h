#pragma once
// The synthetic camera: a video device that draws the test pattern with the
// frame number in it, on the tick clock (real time, or the test driver's
// virtual clock when it runs), or as fast as it can (free-run, for
// benchmarks). It has a crossbar-like set of inputs and a tuner model, and
// a test hook that drops frames, stalls, refuses a subtype, and unplugs and
// replugs the camera.
//
// With `follow`, the frame number is the count a deck simulator writes into
// its position file, so that the picture shows where the deck's tape is, as
// a card fed by a deck would.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/devices/video/VideoDevice.h"

namespace kn::mm {
class ClockedThread;
}

namespace kn::devices {

class MjpegEncoder;

struct SimCameraOptions {
    std::string name = "Kinovia Test Camera";
    int width = 320;
    int height = 240;
    uint32_t intervalNum = 1; // frame interval in seconds: num / den
    uint32_t intervalDen = 25;
    VideoSubtype subtype = VideoSubtype::YUY2;
    std::vector<VideoInput> inputs = {{"Composite", InputKind::Composite}};
    std::string follow; // the position file of a deck simulator
    bool freeRun = false;
};

// Reads the options of one "sim[:key=value,...]" entry of KINOVIA_VIDEO_IN
// (the part after "sim:"); false with a message for a bad entry.
KN_EXPORT bool ParseSimCameraOptions(const std::string& text, SimCameraOptions* options, std::string* error);

class KN_EXPORT SyntheticCamera final : public VideoDevice {
public:
    explicit SyntheticCamera(SimCameraOptions options, std::string path = "sim:0");
    ~SyntheticCamera() override;

    std::string Name() const override { return options_.name; }
    std::string Path() const override { return path_; }
    std::vector<VideoFormat> Formats() const override;
    VideoFormat CurrentFormat() const override;
    int SetFormat(const VideoFormat& format) override;
    std::vector<VideoInput> Inputs() const override { return options_.inputs; }
    int CurrentInput() const override { return input_; }
    int SelectInput(int index) override;
    bool HasTuner() const override;
    int SetFrequency(uint32_t kHz) override;
    uint32_t Frequency() const override { return frequency_; }
    bool SignalPresent() const override;
    ControlRange QueryControl(VideoControl control) const override;
    int GetControl(VideoControl control, long* value) const override;
    int SetControl(VideoControl control, long value) override;
    int Start(VideoSink sink) override;
    void Stop() override;
    bool Streaming() const override;
    uint64_t Dropped() const override { return dropped_; }
    uint64_t Delivered() const override { return delivered_; }

    // Test hook.
    // Frames first .. first + count - 1 of the next stream (or of this one)
    // are lost.
    void DropFrames(uint64_t first, uint64_t count);
    // The camera delivers nothing for `ms`; the frames it missed are lost.
    void Stall(uint32_t ms);
    // SetFormat refuses the subtype from now on.
    void RefuseSubtype(VideoSubtype subtype);
    // The camera goes away: a stream ends with ENODEV, calls fail with ENODEV.
    void Unplug();
    void Replug();
    bool Plugged() const { return plugged_; }

    // Draws frame `number` in the current format; the bytes used.
    size_t MakeFrame(uint32_t number, std::vector<uint8_t>& out);

private:
    int64_t Step(int64_t now);
    uint32_t FrameNumber(uint64_t sequence) const;

    SimCameraOptions options_;
    const std::string path_;
    mutable std::mutex lock_;
    VideoFormat format_;
    std::set<VideoSubtype> refused_;
    int input_ = 0;
    uint32_t frequency_ = 0;
    long controls_[kVideoControlCount];

    VideoSink sink_;
    std::shared_ptr<mm::ClockedThread> thread_;
    std::unique_ptr<MjpegEncoder> encoder_;
    std::vector<uint8_t> picture_;
    int64_t startTime_ = 0;
    uint64_t next_ = 0; // the sequence number of the next frame
    std::set<uint64_t> drops_;
    int64_t stallUntil_ = -1;
    uint32_t stallMs_ = 0;
    std::atomic<bool> plugged_{true};
    std::atomic<bool> unplugPending_{false};
    std::atomic<uint64_t> dropped_{0}, delivered_{0};
};

} // namespace kn::devices
