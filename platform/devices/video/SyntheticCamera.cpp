// The synthetic camera.

#include "platform/devices/video/SyntheticCamera.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/devices/hotplug/Hotplug.h"
#include "platform/devices/video/MjpegEncoder.h"
#include "platform/devices/video/TestPattern.h"
#include "platform/mm/ClockedThread.h"

namespace kn::devices {

namespace {

// Plays a capture device in software: it draws numbered test pictures on a clocked thread and
// hands them to a sink. Settings text becomes options, the options give the starting format, and
// Start launches a thread whose Step works out which frames are due, makes them and delivers or
// drops them. Faults such as lost frames, stalls and unplugging are set from outside and take
// effect in a later Step. The mutex guards the state shared with that thread; it is not recursive,
// so methods that lock it must not be called with it held.
constexpr int kMaxSide = 8192;
constexpr VideoSubtype kSubtypes[] = {VideoSubtype::YUY2, VideoSubtype::RGB24, VideoSubtype::RGB32,
                                      VideoSubtype::MJPG};

// Takes decimal digits only. Nine digits at most keep the value at 999999999 or less, which fits
// 32 bits, so stoul cannot throw.
bool ParseUnsigned(const std::string& text, uint32_t* value) {
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *value = static_cast<uint32_t>(std::stoul(text));
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

} // namespace

// Works on a copy, so one bad item leaves the caller's options untouched. Later items override
// earlier ones, and keys not named keep the values passed in.
bool ParseSimCameraOptions(const std::string& text, SimCameraOptions* options, std::string* error) {
    SimCameraOptions o = *options;
    for (const std::string& item : Split(text, ',')) {
        if (item.empty())
            continue;
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
        bool ok = true;
        if (key == "name") {
            ok = !value.empty();
            o.name = value;
        } else if (key == "size") {
            size_t x = value.find('x');
            uint32_t w = 0, h = 0;
            // The width must be even because a YUY2 pixel pair shares its colour samples:
            // "640x480" passes, "641x480" does not.
            ok = x != std::string::npos && ParseUnsigned(value.substr(0, x), &w) &&
                 ParseUnsigned(value.substr(x + 1), &h) && w >= 2 && h >= 1 && w <= kMaxSide &&
                 h <= kMaxSide && w % 2 == 0;
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (key == "fps") {
            size_t slash = value.find('/');
            uint32_t n = 0, d = 1;
            // Without a slash, substr takes the whole value and d stays 1. "30000/1001" gives an
            // interval of 1001/30000 seconds.
            ok = ParseUnsigned(value.substr(0, slash), &n) && n > 0 &&
                 (slash == std::string::npos || (ParseUnsigned(value.substr(slash + 1), &d) && d > 0));
            // fps n/d is an interval of d/n seconds.
            o.intervalNum = d;
            o.intervalDen = n;
        } else if (key == "format") {
            ok = ParseSubtype(value, &o.subtype);
        } else if (key == "inputs") {
            o.inputs.clear();
            for (const std::string& name : Split(value, '+')) {
                if (name == "tuner")
                    o.inputs.push_back({"Tuner", InputKind::Tuner});
                else if (name == "composite")
                    o.inputs.push_back({"Composite", InputKind::Composite});
                else if (name == "svideo")
                    o.inputs.push_back({"S-Video", InputKind::SVideo});
                else
                    ok = false;
            }
            // An empty value splits into no names, so it is refused here.
            ok = ok && !o.inputs.empty();
        } else if (key == "follow") {
            ok = !value.empty();
            o.follow = value;
        } else if (key == "clock" && value == "free") {
            o.freeRun = true;
        } else {
            ok = false;
        }
        if (!ok) {
            if (error)
                *error = "synthetic camera: bad setting \"" + item + "\"";
            return false;
        }
    }
    *options = o;
    return true;
}

SyntheticCamera::SyntheticCamera(SimCameraOptions options, std::string path)
    : options_(std::move(options)), path_(std::move(path)) {
    format_ = {options_.subtype, options_.width, options_.height, options_.intervalNum, options_.intervalDen};
    for (int i = 0; i < kVideoControlCount; ++i)
        controls_[i] = QueryControl(static_cast<VideoControl>(i)).defaultValue;
}

// The thread's step captures this, so it has to be stopped before the members go.
SyntheticCamera::~SyntheticCamera() {
    Stop();
}

std::vector<VideoFormat> SyntheticCamera::Formats() const {
    // The configured size, then the common sizes smaller than it.
    std::vector<std::pair<int, int>> sizes = {{options_.width, options_.height}};
    // Both sides must be smaller: 1280x480 leaves out 640x480 but lists 320x240 and 160x120.
    for (auto s : {std::pair{640, 480}, std::pair{320, 240}, std::pair{160, 120}})
        if (s.first < options_.width && s.second < options_.height)
            sizes.push_back(s);
    std::vector<VideoFormat> formats;
    for (auto [w, h] : sizes)
        for (VideoSubtype s : kSubtypes)
            formats.push_back({s, w, h, options_.intervalNum, options_.intervalDen});
    return formats;
}

VideoFormat SyntheticCamera::CurrentFormat() const {
    std::lock_guard<std::mutex> guard(lock_);
    return format_;
}

int SyntheticCamera::SetFormat(const VideoFormat& format) {
    if (!plugged_)
        return ENODEV;
    // Streaming() takes lock_ itself, so it is asked before the guard below; Formats() takes no
    // lock and may be called under it.
    if (Streaming())
        return EBUSY;
    std::lock_guard<std::mutex> guard(lock_);
    // The products are 64-bit, so large terms cannot wrap. 1/120 passes, since 120 < 120 is false,
    // and 1/121 is refused; 60/1 passes and 61/1 is refused.
    if (refused_.count(format.subtype) || format.intervalNum == 0 || format.intervalDen == 0 ||
        // at most 120 frames a second, at least one a minute
        static_cast<uint64_t>(format.intervalNum) * 120 < format.intervalDen ||
        format.intervalNum > 60ull * format.intervalDen)
        return EINVAL;
    bool listed = false;
    // Only subtype and size are matched against the list; any interval within the limits above is
    // accepted.
    for (const VideoFormat& f : Formats())
        listed =
            listed || (f.subtype == format.subtype && f.width == format.width && f.height == format.height);
    if (!listed)
        return EINVAL;
    format_ = format;
    return 0;
}

int SyntheticCamera::SelectInput(int index) {
    if (!plugged_)
        return ENODEV;
    if (index < 0 || index >= static_cast<int>(options_.inputs.size()))
        return EINVAL;
    input_ = index;
    return 0;
}

bool SyntheticCamera::HasTuner() const {
    for (const VideoInput& i : options_.inputs)
        if (i.kind == InputKind::Tuner)
            return true;
    return false;
}

int SyntheticCamera::SetFrequency(uint32_t kHz) {
    if (!plugged_)
        return ENODEV;
    if (!HasTuner())
        return EINVAL;
    frequency_ = kHz;
    return 0;
}

bool SyntheticCamera::SignalPresent() const {
    // The model's stations: every frequency from 40 MHz to 900 MHz carries one.
    return HasTuner() && frequency_ >= 40000 && frequency_ <= 900000;
}

ControlRange SyntheticCamera::QueryControl(VideoControl control) const {
    if (control == VideoControl::Hue)
        return {true, -180, 180, 1, 0};
    return {true, 0, 255, 1, 128};
}

int SyntheticCamera::GetControl(VideoControl control, long* value) const {
    if (!plugged_)
        return ENODEV;
    std::lock_guard<std::mutex> guard(lock_);
    *value = controls_[static_cast<int>(control)];
    return 0;
}

// Both ends of the range are allowed. The control's value is used as an array index, so it must be
// below kVideoControlCount.
int SyntheticCamera::SetControl(VideoControl control, long value) {
    if (!plugged_)
        return ENODEV;
    ControlRange r = QueryControl(control);
    if (value < r.minimum || value > r.maximum)
        return ERANGE;
    std::lock_guard<std::mutex> guard(lock_);
    controls_[static_cast<int>(control)] = value;
    return 0;
}

// Numbers count from the start of a stream: DropFrames(10, 3) loses frames 10, 11 and 12. Each
// entry is used up when its frame comes due, and Start does not clear those left over.
void SyntheticCamera::DropFrames(uint64_t first, uint64_t count) {
    std::lock_guard<std::mutex> guard(lock_);
    for (uint64_t i = 0; i < count; ++i)
        drops_.insert(first + i);
}

// Only noted here; the next Step turns it into an end time on its own clock.
void SyntheticCamera::Stall(uint32_t ms) {
    std::lock_guard<std::mutex> guard(lock_);
    stallMs_ = ms;
}

// Acts on later SetFormat calls only: a format already set stays, and Formats() still lists the
// subtype.
void SyntheticCamera::RefuseSubtype(VideoSubtype subtype) {
    std::lock_guard<std::mutex> guard(lock_);
    refused_.insert(subtype);
}

void SyntheticCamera::Unplug() {
    if (!plugged_)
        return;
    // The flags are set before the wake-up, so the step it causes finds the unplug pending.
    plugged_ = false;
    unplugPending_ = true;
    std::shared_ptr<mm::ClockedThread> thread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The copy keeps the thread object alive if Step or Stop lets go of thread_ meanwhile.
        thread = thread_;
    }
    if (thread)
        thread->Wake();
    ReportCaptureDevice(false, path_);
}

void SyntheticCamera::Replug() {
    if (plugged_)
        return;
    // Does not start a stream: one that Step has already ended stays ended until Start is called.
    plugged_ = true;
    unplugPending_ = false;
    ReportCaptureDevice(true, path_);
}

uint32_t SyntheticCamera::FrameNumber(uint64_t sequence) const {
    if (options_.follow.empty())
        return static_cast<uint32_t>(sequence);
    // The deck writes its frame count as decimal text; a file it is busy
    // writing (empty or partial) repeats frame 0.
    std::ifstream in(options_.follow);
    unsigned long long count = 0;
    if (in >> count)
        return static_cast<uint32_t>(count);
    return 0;
}

// Returns 0 when encoding fails, which Step counts as a dropped frame. It must be called without
// lock_, as CurrentFormat() takes it.
size_t SyntheticCamera::MakeFrame(uint32_t number, std::vector<uint8_t>& out) {
    VideoFormat f = CurrentFormat();
    if (f.subtype != VideoSubtype::MJPG) {
        out.resize(f.FrameBytes());
        DrawTestPattern(f, number, out.data());
        return out.size();
    }
    VideoFormat yuy2 = f;
    yuy2.subtype = VideoSubtype::YUY2;
    picture_.resize(yuy2.FrameBytes());
    DrawTestPattern(yuy2, number, picture_.data());
    // Kept from frame to frame so that its stored blocks are reused. Its size is fixed when it is
    // made, so Start discards it in case the format has changed.
    if (!encoder_)
        encoder_ = std::make_unique<MjpegEncoder>(f.width, f.height);
    if (!encoder_->Encode(picture_.data(), out))
        out.clear();
    return out.size();
}

int SyntheticCamera::Start(VideoSink sink) {
    if (!plugged_)
        return ENODEV;
    if (Streaming())
        return EBUSY;
    {
        std::lock_guard<std::mutex> guard(lock_);
        sink_ = std::move(sink);
        next_ = 0;
        // -1 means not yet known; the first Step puts its own time here, which makes frame 0 due
        // at once.
        startTime_ = -1;
        stallUntil_ = -1;
        encoder_.reset();
    }
    dropped_ = 0;
    delivered_ = 0;
    auto thread = mm::ClockedThread::Start({[this](int64_t now) { return Step(now); }, nullptr});
    std::lock_guard<std::mutex> guard(lock_);
    thread_ = std::move(thread);
    thread_->Wake();
    return 0;
}

void SyntheticCamera::Stop() {
    std::shared_ptr<mm::ClockedThread> thread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Taking the pointer out makes Streaming() false and a second Stop harmless. The thread is
        // stopped after lock_ is released, because a step still running may need that lock to
        // finish.
        thread = std::move(thread_);
    }
    if (thread)
        thread->Stop();
}

bool SyntheticCamera::Streaming() const {
    std::lock_guard<std::mutex> guard(lock_);
    return thread_ != nullptr;
}

int64_t SyntheticCamera::Step(int64_t now) {
    // The exchange clears the flag as it reads it, so the sink is told once per unplug.
    if (unplugPending_.exchange(false)) {
        // The sink hears of the end before the stream stops, so that whoever
        // waits for the thread to be idle sees it.
        if (sink_.ended)
            sink_.ended(ENODEV);
        std::lock_guard<std::mutex> guard(lock_);
        if (thread_)
            thread_->Stop(); // marks the end; this step is the last
        thread_.reset();
        return mm::kNever;
    }
    VideoFormat f;
    {
        std::lock_guard<std::mutex> guard(lock_);
        f = format_;
        if (startTime_ < 0)
            startTime_ = now;
        if (stallMs_) {
            stallUntil_ = now + static_cast<int64_t>(stallMs_) * mm::kTicksPerMs;
            stallMs_ = 0;
        }
    }
    const int64_t interval = f.IntervalUnits() * 100;
    // Without this, a zero interval would leave due at the start time and the loop below would
    // never end.
    if (interval <= 0)
        return mm::kNever;
    std::vector<uint8_t> frame;
    for (;;) {
        // Counted from the start time rather than the last frame, so late wake-ups do not add up.
        // With start 1000, interval 400 and next_ at 1, a step at 2000 makes the frames due at
        // 1400 and 1800, then returns 2200.
        const int64_t due = startTime_ + static_cast<int64_t>(next_) * interval;
        if (!options_.freeRun && due > now)
            return due;
        // Lost frames use up a number too, so the sink sees a gap in the sequence.
        const uint64_t sequence = next_++;
        bool lost = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The erase comes first so that an entry is used up even during a stall. The stall is
            // measured against the frame's due time, not the time of the step.
            lost = drops_.erase(sequence) > 0 || (stallUntil_ >= 0 && due < stallUntil_);
        }
        if (lost) {
            ++dropped_;
        } else {
            size_t size = MakeFrame(FrameNumber(sequence), frame);
            VideoFrame vf{frame.data(), size, due, sequence};
            if (size && sink_.frame) {
                // The bytes sit in a buffer that the next turn of the loop overwrites, so the sink
                // has to use or copy them during the call. It runs without lock_ held.
                sink_.frame(vf);
                ++delivered_;
            } else if (!size) {
                ++dropped_;
            }
        }
        // A free-running camera makes one frame per step and asks to be called again at once; its
        // time stamps still advance by one interval each.
        if (options_.freeRun)
            return now;
    }
}

} // namespace kn::devices
