#pragma once
// A video capture device: the one seam between the capture filters and a
// device, whether a card or webcam through V4L2 or the synthetic camera.
//
// A device lists its formats (subtype, size, frame interval), its inputs,
// its tuner and its picture controls; it streams on a thread of its own,
// handing each frame with its capture time and sequence number to a sink.
// Frames the device lost (a gap in the sequence) are counted as dropped.
// A device that goes away ends its stream with ENODEV.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace kn::devices {

enum class VideoSubtype { YUY2, RGB24, RGB32, MJPG };

// The name of a subtype as the run-time settings write it ("YUY2", ...).
KN_EXPORT const char* SubtypeName(VideoSubtype subtype);
KN_EXPORT bool ParseSubtype(const std::string& text, VideoSubtype* subtype);

struct KN_EXPORT VideoFormat {
    VideoSubtype subtype = VideoSubtype::YUY2;
    int width = 0;
    int height = 0;
    // The frame interval in seconds: intervalNum / intervalDen (1/25 is 25 fps).
    uint32_t intervalNum = 1;
    uint32_t intervalDen = 25;

    // The frame interval in 100 ns units.
    int64_t IntervalUnits() const;
    // The bytes of one uncompressed frame (an upper bound for MJPG).
    size_t FrameBytes() const;
    bool operator==(const VideoFormat&) const = default;
};

// Bytes per pixel of an uncompressed subtype (MJPG counts as 2).
KN_EXPORT int BytesPerPixel(VideoSubtype subtype);

// Physical inputs, numbered as the crossbar numbers their connectors.
enum class InputKind { Tuner = 1, Composite = 2, SVideo = 3 };

struct VideoInput {
    std::string name;
    InputKind kind = InputKind::Composite;
};

enum class VideoControl { Brightness, Contrast, Hue, Saturation, Sharpness, Gain };
constexpr int kVideoControlCount = 6;

struct ControlRange {
    bool supported = false;
    long minimum = 0, maximum = 0, step = 1, defaultValue = 0;
};

// One captured frame. `data` is valid only during the sink's call.
struct VideoFrame {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t captureTime = 0; // nanoseconds of the tick clock
    uint64_t sequence = 0;   // counts every frame the device made, delivered or not
};

struct VideoSink {
    std::function<void(const VideoFrame& frame)> frame;
    // The stream ended by itself (ENODEV: the device went away).
    std::function<void(int error)> ended;
};

class KN_EXPORT VideoDevice {
public:
    virtual ~VideoDevice();

    virtual std::string Name() const = 0;
    // A path that stays the same while the device is plugged in.
    virtual std::string Path() const = 0;

    virtual std::vector<VideoFormat> Formats() const = 0;
    virtual VideoFormat CurrentFormat() const = 0;
    // 0, EBUSY while streaming, EINVAL for a format the device refuses,
    // ENODEV when the device is gone.
    virtual int SetFormat(const VideoFormat& format) = 0;

    virtual std::vector<VideoInput> Inputs() const = 0;
    virtual int CurrentInput() const = 0;
    virtual int SelectInput(int index) = 0;

    // The tuner, when an input is one: frequency in kHz.
    virtual bool HasTuner() const = 0;
    virtual int SetFrequency(uint32_t kHz) = 0;
    virtual uint32_t Frequency() const = 0;
    // True when the tuner holds a signal.
    virtual bool SignalPresent() const = 0;

    virtual ControlRange QueryControl(VideoControl control) const = 0;
    virtual int GetControl(VideoControl control, long* value) const = 0;
    virtual int SetControl(VideoControl control, long value) = 0;

    // Starts streaming into the sink; 0 or an errno value.
    virtual int Start(VideoSink sink) = 0;
    // Stops streaming; no sink call runs after it returns.
    virtual void Stop() = 0;
    virtual bool Streaming() const = 0;
    // Frames lost since the stream started.
    virtual uint64_t Dropped() const = 0;
    // Frames delivered since the stream started.
    virtual uint64_t Delivered() const = 0;
};

} // namespace kn::devices
