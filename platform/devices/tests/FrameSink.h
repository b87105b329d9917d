#pragma once
// Tests of video devices: a sink that keeps, for every frame, the number
// its pixels show, its sequence number and its capture time, and how the
// stream ended.

#include <mutex>
#include <vector>

#include "platform/devices/video/TestPattern.h"
#include "platform/devices/video/VideoDevice.h"

namespace devtest {

struct Received {
    std::mutex lock;
    std::vector<int64_t> numbers;
    std::vector<uint64_t> sequences;
    std::vector<int64_t> times;
    int ended = 0;
    int endError = 0;
};

inline kn::devices::VideoSink SinkInto(Received& r, kn::devices::VideoFormat format) {
    kn::devices::VideoSink sink;
    sink.frame = [&r, format](const kn::devices::VideoFrame& f) {
        std::lock_guard<std::mutex> guard(r.lock);
        r.numbers.push_back(kn::devices::ReadPatternNumber(format, f.data, f.size));
        r.sequences.push_back(f.sequence);
        r.times.push_back(f.captureTime);
    };
    sink.ended = [&r](int error) {
        std::lock_guard<std::mutex> guard(r.lock);
        ++r.ended;
        r.endError = error;
    };
    return sink;
}

} // namespace devtest
