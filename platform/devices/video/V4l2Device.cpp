// Video capture devices through V4L2.

#include "platform/devices/video/V4l2Device.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "platform/mm/ClockedThread.h"
#include "platform/user/DueSources.h"

namespace kn::devices {

namespace {

// Finds V4L2 capture nodes, offers their modes as VideoFormats and streams their mapped buffers to
// a VideoSink. Probe reads a node's formats, inputs and controls once; SetFormat and Start pick a
// mode from that table and Apply it to the driver. Start lends the device's descriptor to a
// V4l2Stream, which must be mapped before it begins. Its thread's Step dequeues filled buffers,
// counts their sequence numbers, checks and converts them, calls the sink and queues them again.
// Because the descriptor is shared, the device leaves it open while a stream is running. Errors
// travel as errno values.
constexpr int kMaxSide = 8192;
// The number of buffers asked for; the driver may grant another number, of which Map uses at most
// kMaxBuffers.
constexpr uint32_t kBuffers = 4;
constexpr uint32_t kMaxBuffers = 32;
constexpr size_t kMaxBufferBytes = 64u << 20;
// On the virtual clock the stream looks for filled buffers this often.
constexpr int64_t kVirtualPollTicks = 5 * mm::kTicksPerMs;

constexpr uint32_t kControlIds[kVideoControlCount] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_HUE,
                                                      V4L2_CID_SATURATION, V4L2_CID_SHARPNESS, V4L2_CID_GAIN};

// How a driver's pixel format reaches the seam: natively, or through
// libswscale as YUY2. False for a format we cannot use.
bool MapPixelFormat(uint32_t pixelFormat, VideoSubtype* subtype, int* converted) {
    *converted = -1;
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
        *subtype = VideoSubtype::YUY2;
        return true;
    // V4L2's BGR24 stores blue first, which is the byte order of the RGB24 subtype here, so only
    // the row order has to change. V4L2's own RGB24 stores red first and goes through the scaler
    // below.
    case V4L2_PIX_FMT_BGR24:
        *subtype = VideoSubtype::RGB24;
        return true;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        *subtype = VideoSubtype::MJPG;
        return true;
    case V4L2_PIX_FMT_UYVY:
        *converted = AV_PIX_FMT_UYVY422;
        break;
    case V4L2_PIX_FMT_YVYU:
        *converted = AV_PIX_FMT_YVYU422;
        break;
    case V4L2_PIX_FMT_NV12:
        *converted = AV_PIX_FMT_NV12;
        break;
    case V4L2_PIX_FMT_NV21:
        *converted = AV_PIX_FMT_NV21;
        break;
    case V4L2_PIX_FMT_YUV420:
        *converted = AV_PIX_FMT_YUV420P;
        break;
    case V4L2_PIX_FMT_RGB24:
        *converted = AV_PIX_FMT_RGB24;
        break;
    // All three store blue, green, red and a fourth byte, which BGR0 ignores.
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_ABGR32:
        *converted = AV_PIX_FMT_BGR0;
        break;
    case V4L2_PIX_FMT_RGB565:
        *converted = AV_PIX_FMT_RGB565LE;
        break;
    case V4L2_PIX_FMT_GREY:
        *converted = AV_PIX_FMT_GRAY8;
        break;
    default:
        return false;
    }
    *subtype = VideoSubtype::YUY2;
    return true;
}

// The upper limit also keeps later int arithmetic in range: 8192 x 8192 pixels of 4 bytes are
// 268435456 bytes.
bool SaneSize(uint32_t width, uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// Stops at the first zero byte or at the end of the field, so a name that fills its field without
// a terminator is not read past.
std::string Text(const uint8_t* bytes, size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
}

// Euclid's algorithm; with both arguments positive the result is at least 1, so SetFormat can
// divide by it.
int64_t Gcd(int64_t a, int64_t b) {
    while (b) {
        int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

} // namespace

// A running stream: the mapped buffers and the thread that dequeues them.
class V4l2Stream : public std::enable_shared_from_this<V4l2Stream> {
public:
    struct Buffer {
        uint8_t* data = nullptr;
        size_t length = 0;
    };

    V4l2Stream(std::shared_ptr<V4l2Io> io, int fd, V4l2Device::Mode mode, int bytesPerLine, VideoSink sink)
        : io_(std::move(io)), fd_(fd), mode_(mode), bytesPerLine_(bytesPerLine), sink_(std::move(sink)) {}
    ~V4l2Stream() { Release(); }

    int Map(uint32_t count);
    int Begin();
    void End();
    void Release();

    std::atomic<uint64_t> dropped{0}, delivered{0};
    std::atomic<bool> ended{false};

private:
    // Returns 0 or the errno value itself, and repeats calls that a signal interrupted.
    int Call(unsigned long request, void* arg) {
        for (;;) {
            if (io_->Ioctl(fd_, request, arg) == 0)
                return 0;
            if (errno != EINTR)
                return errno;
        }
    }
    int64_t Step(int64_t now);
    void Finish(int error);
    // Checks one dequeued buffer and hands it on; false when it was dropped.
    bool Deliver(const v4l2_buffer& b, int64_t now);
    bool Convert(const uint8_t* data, size_t size);
    void CountSequence(uint32_t sequence);

    const std::shared_ptr<V4l2Io> io_;
    const int fd_;
    const V4l2Device::Mode mode_;
    // The driver's row length in bytes, padding included, as Start has checked or replaced it.
    const int bytesPerLine_;
    VideoSink sink_;
    std::vector<Buffer> buffers_;
    std::mutex lock_; // the mappings, against a release on the thread
    std::shared_ptr<mm::ClockedThread> thread_;
    // Set only once STREAMON has succeeded, so that Release sends STREAMOFF only for a stream that
    // was switched on.
    bool streaming_ = false;
    bool virtualClock_ = false; // the thread runs on the test driver's clock
    bool haveSequence_ = false;
    uint32_t lastSequence_ = 0;
    uint64_t sequence_ = 0; // the extended sequence number handed to the sink
    // The converted picture, reused for each frame. The frame given to the sink points into it, so
    // a sink that keeps the picture must copy it before it returns.
    std::vector<uint8_t> picture_;
    SwsContext* scaler_ = nullptr;
};

// Asks the driver for buffers and maps each one. A failure half way leaves the entries mapped so
// far in buffers_; Release, run by the destructor, unmaps those and skips the empty ones.
int V4l2Stream::Map(uint32_t count) {
    v4l2_requestbuffers req{};
    req.count = count;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (int e = Call(VIDIOC_REQBUFS, &req))
        return e;
    if (req.count == 0)
        return ENOMEM;
    // The driver writes the number it granted back into req.count, which can be lower or higher
    // than the number asked.
    buffers_.resize(std::min(req.count, kMaxBuffers));
    for (uint32_t i = 0; i < buffers_.size(); ++i) {
        v4l2_buffer b{};
        b.index = i;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (int e = Call(VIDIOC_QUERYBUF, &b))
            return e;
        if (b.length == 0 || b.length > kMaxBufferBytes)
            return EINVAL;
        void* p = io_->Mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
        if (p == MAP_FAILED || !p)
            return errno ? errno : ENOMEM;
        buffers_[i] = {static_cast<uint8_t*>(p), b.length};
    }
    return 0;
}

// Queues every buffer before STREAMON, so that the driver has somewhere to write its first frames,
// and then starts the thread. The stream must already be owned by a shared_ptr, or weak_from_this
// gives the step nothing to lock.
int V4l2Stream::Begin() {
    for (uint32_t i = 0; i < buffers_.size(); ++i) {
        v4l2_buffer b{};
        b.index = i;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (int e = Call(VIDIOC_QBUF, &b))
            return e;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (int e = Call(VIDIOC_STREAMON, &type))
        return e;
    streaming_ = true;
    virtualClock_ = VirtualClockRunning();
    mm::ClockedThread::Hooks hooks;
    // The thread keeps the stream for the length of a step only.
    hooks.step = [weak = weak_from_this()](int64_t now) {
        auto self = weak.lock();
        return self ? self->Step(now) : mm::kNever;
    };
    // Lets the thread wait on the device, since on the real clock Step returns kNever and names no
    // time for its next run.
    hooks.descriptors = [this](std::vector<pollfd>& fds) { fds.push_back({fd_, POLLIN, 0}); };
    // Held while the thread starts, so that a first step that ends the
    // stream finds the thread to stop.
    std::lock_guard<std::mutex> guard(lock_);
    thread_ = mm::ClockedThread::Start(std::move(hooks));
    thread_->Wake();
    return 0;
}

// Takes the thread out under the lock but stops it outside: a last step may be in Finish, which
// needs the same lock to release the buffers. The mappings go after the stop, because Step reads
// them without holding the lock.
void V4l2Stream::End() {
    std::shared_ptr<mm::ClockedThread> thread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        thread = std::move(thread_);
    }
    if (thread)
        thread->Stop();
    Release();
}

// Can run more than once, from Finish, End and the destructor: each part clears its own mark, so a
// later call finds nothing left to do. Streaming is switched off first, so that the driver no
// longer fills the buffers when they are unmapped.
void V4l2Stream::Release() {
    std::lock_guard<std::mutex> guard(lock_);
    if (streaming_) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Call(VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    for (Buffer& b : buffers_)
        if (b.data)
            io_->Munmap(b.data, b.length);
    if (!buffers_.empty()) {
        buffers_.clear();
        // A request with a count of 0 frees the driver's buffers. It follows the unmapping, since
        // a driver may refuse it while buffers are still mapped.
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        Call(VIDIOC_REQBUFS, &req);
    }
    if (scaler_) {
        sws_freeContext(scaler_);
        scaler_ = nullptr;
    }
}

// Ends the stream from its own thread after an error. `ended` is set only after Release, because
// the device takes it as leave to close the descriptor, on which Release still makes calls.
void V4l2Stream::Finish(int error) {
    if (sink_.ended)
        sink_.ended(error);
    // Nothing touches the descriptor after this: the device may close it.
    Release();
    ended = true;
    // Last, since a test driver waits for this step only until the thread
    // is stopped.
    std::shared_ptr<mm::ClockedThread> thread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        thread = thread_;
    }
    if (thread)
        thread->Stop(); // on the thread: marks the end, this step is the last
}

// Extends the driver's 32-bit counter to 64 bits and counts the gaps as lost frames. Going from 10
// to 13 gives a step of 3: two frames dropped and sequence_ up by 3. The first buffer only sets
// the starting point, so the sink's numbers begin at 0 whatever the driver's counter says.
void V4l2Stream::CountSequence(uint32_t sequence) {
    if (haveSequence_) {
        const uint32_t step = sequence - lastSequence_; // wraps as the driver's counter does
        // Unsigned subtraction makes a step back look like a huge step forward: from 100 to 0 it
        // is 0xFFFFFF9C. Anything above half the range is therefore taken as a restart and not as
        // billions of lost frames.
        if (step == 0 || step > 0x80000000u) {
            // The driver started counting again (or went back): no frames
            // were lost that we can tell.
            ++sequence_;
        } else {
            dropped += step - 1;
            sequence_ += step;
        }
    }
    haveSequence_ = true;
    lastSequence_ = sequence;
}

// Fills picture_ from one buffer that Deliver has found long enough. MJPG is copied at its actual
// size, native formats row by row to strip the driver's padding, and the rest is turned into YUY2
// by libswscale.
bool V4l2Stream::Convert(const uint8_t* data, size_t size) {
    const VideoFormat& f = mode_.format;
    picture_.resize(f.FrameBytes());
    const int w = f.width, h = f.height;
    if (mode_.converted < 0 && f.subtype == VideoSubtype::MJPG) {
        picture_.assign(data, data + size);
        return true;
    }
    if (mode_.converted < 0) {
        // YUY2 top-down as it comes; RGB24 turned bottom-up.
        const size_t row = static_cast<size_t>(w) * BytesPerPixel(f.subtype);
        for (int y = 0; y < h; ++y) {
            const int to = f.subtype == VideoSubtype::RGB24 ? h - 1 - y : y;
            std::memcpy(picture_.data() + to * row, data + static_cast<size_t>(y) * bytesPerLine_, row);
        }
        return true;
    }
    const auto src = static_cast<AVPixelFormat>(mode_.converted);
    uint8_t* planes[4];
    int strides[4];
    // Lays the planes out without padding (alignment 1). The driver's row length then replaces the
    // first stride for formats with a single plane.
    if (av_image_fill_arrays(planes, strides, data, src, w, h, 1) < 0)
        return false;
    if (av_pix_fmt_count_planes(src) == 1)
        strides[0] = bytesPerLine_;
    // Reuses the scaler while its parameters stay the same. Source and target sizes are equal, so
    // only the pixel format changes.
    scaler_ = sws_getCachedContext(scaler_, w, h, src, w, h, AV_PIX_FMT_YUYV422, SWS_POINT, nullptr, nullptr,
                                   nullptr);
    if (!scaler_)
        return false;
    uint8_t* out[4] = {picture_.data(), nullptr, nullptr, nullptr};
    int outStrides[4] = {w * 2, 0, 0, 0};
    return sws_scale(scaler_, planes, strides, 0, h, out, outStrides) == h;
}

// The caller must have checked b.index. A buffer that is empty, longer than its mapping or too
// short for the format is refused before any of it is read.
bool V4l2Stream::Deliver(const v4l2_buffer& b, int64_t now) {
    const Buffer& buffer = buffers_[b.index];
    if (b.bytesused > buffer.length || b.bytesused == 0)
        return false;
    const VideoFormat& f = mode_.format;
    size_t needed = 1;
    if (mode_.converted >= 0) {
        int n = av_image_get_buffer_size(static_cast<AVPixelFormat>(mode_.converted), f.width, f.height, 1);
        if (n <= 0)
            return false;
        needed = static_cast<size_t>(n);
        // Exchanges the tight row length for the driver's in all rows but the last, which needs no
        // padding. UYVY at 640 x 480 with rows of 1300 bytes needs 614400 + 1300 * 479 - 1280 *
        // 479 = 623980 bytes.
        if (av_pix_fmt_count_planes(static_cast<AVPixelFormat>(mode_.converted)) == 1)
            needed += static_cast<size_t>(bytesPerLine_) * (f.height - 1) -
                      static_cast<size_t>(n) / f.height * (f.height - 1);
    } else if (f.subtype != VideoSubtype::MJPG) {
        needed = static_cast<size_t>(bytesPerLine_) * (f.height - 1) +
                 static_cast<size_t>(f.width) * BytesPerPixel(f.subtype);
    }
    if (b.bytesused < needed || !Convert(buffer.data, b.bytesused))
        return false;
    // The driver's timestamp is closer to the capture than the time of this step, but it is used
    // only when it's on the monotonic clock; otherwise the step's own time stands in.
    int64_t time = now;
    if ((b.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC)
        time = static_cast<int64_t>(b.timestamp.tv_sec) * 1000000000 +
               static_cast<int64_t>(b.timestamp.tv_usec) * 1000;
    VideoFrame frame{picture_.data(), picture_.size(), time, sequence_};
    if (sink_.frame)
        sink_.frame(frame);
    ++delivered;
    return true;
}

// Hands on every buffer that is ready and returns the time of the next run. On the virtual clock
// that is one poll interval later; on the real clock the descriptor wakes the thread.
int64_t V4l2Stream::Step(int64_t now) {
    if (ended)
        return mm::kNever;
    const int64_t next = virtualClock_ ? now + kVirtualPollTicks : mm::kNever;
    pollfd p{fd_, POLLIN, 0};
    int ready;
    // A timeout of 0 only asks whether something is ready and doesn't block the step. The returned
    // events aren't examined: an error state also counts as ready, and DQBUF then reports what it
    // is.
    do
        ready = io_->Poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        Finish(errno);
        return mm::kNever;
    }
    if (ready == 0)
        return next;
    for (;;) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        int e = Call(VIDIOC_DQBUF, &b);
        // The descriptor is non-blocking, so EAGAIN means that the queue of filled buffers has
        // been emptied.
        if (e == EAGAIN)
            return next;
        if (e) {
            Finish(e);
            return mm::kNever;
        }
        // Counted before the buffer is checked, so a refused buffer still uses up its number: the
        // sink sees a gap, and the next good frame doesn't count the loss again.
        CountSequence(b.sequence);
        if (b.index >= buffers_.size()) {
            // Not one of ours: nothing to read and nothing to give back.
            ++dropped;
            continue;
        }
        if (!Deliver(b, now))
            ++dropped;
        b.bytesused = 0;
        // Given back even when its picture was refused, or the driver would run out of buffers to
        // fill.
        if ((e = Call(VIDIOC_QBUF, &b)) != 0) {
            Finish(e);
            return mm::kNever;
        }
    }
}

V4l2Device::V4l2Device(std::shared_ptr<V4l2Io> io, std::string path) : io_(std::move(io)), path_(std::move(path)) {}

V4l2Device::~V4l2Device() {
    Stop();
    if (fd_ >= 0)
        io_->Close(fd_);
}

// Returns null for a node that can't be opened or has no usable capture mode. fd_ is set only
// after Read succeeds, so the destructor of a rejected device doesn't close the descriptor a
// second time.
std::shared_ptr<V4l2Device> V4l2Device::Probe(std::shared_ptr<V4l2Io> io, const std::string& path) {
    int fd = io->Open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    std::shared_ptr<V4l2Device> device(new V4l2Device(io, path));
    if (!device->Read(fd)) {
        io->Close(fd);
        return nullptr;
    }
    device->fd_ = fd;
    return device;
}

// Fills the tables of a new device. It makes its calls on the descriptor passed in, since the
// member Call would go through Descriptor and open the node again while fd_ is still unset.
bool V4l2Device::Read(int fd) {
    auto call = [&](unsigned long request, void* arg) {
        for (;;) {
            if (io_->Ioctl(fd, request, arg) == 0)
                return 0;
            if (errno != EINTR)
                return errno;
        }
    };
    v4l2_capability cap{};
    if (call(VIDIOC_QUERYCAP, &cap))
        return false;
    // `capabilities` covers the whole physical device, which may have several nodes; device_caps,
    // where the driver fills it, describes just the node that was opened.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return false;
    name_ = Text(cap.card, sizeof cap.card);
    if (name_.empty())
        name_ = path_;

    // The formats table: every pixel format, size and interval the driver lists.
    std::set<std::tuple<int, int, int, uint32_t, uint32_t>> seen;
    std::vector<Mode> converted;
    // Enumeration ends at the first index the driver refuses. The fixed limits here and below end
    // it even if a driver never refuses one.
    for (uint32_t i = 0; i < 256; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (call(VIDIOC_ENUM_FMT, &desc))
            break;
        Mode mode;
        mode.pixelFormat = desc.pixelformat;
        if (!MapPixelFormat(desc.pixelformat, &mode.format.subtype, &mode.converted))
            continue;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        for (uint32_t s = 0; s < 256; ++s) {
            v4l2_frmsizeenum size{};
            size.index = s;
            size.pixel_format = desc.pixelformat;
            if (call(VIDIOC_ENUM_FRAMESIZES, &size))
                break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                sizes.push_back({size.discrete.width, size.discrete.height});
                continue;
            }
            // A range: its largest size, and the common ones it holds.
            const auto& r = size.stepwise;
            sizes.push_back({r.max_width, r.max_height});
            // The maximum is already in the list, so a common size must be below it and lie on the
            // step grid. With widths from 48 in steps of 16, 640 fits because 592 is a multiple of
            // 16. A step of 0 is let through before the remainder would divide by it.
            for (auto [w, h] : {std::pair{640u, 480u}, std::pair{320u, 240u}})
                if (w >= r.min_width && w < r.max_width && h >= r.min_height && h < r.max_height &&
                    (r.step_width == 0 || (w - r.min_width) % r.step_width == 0) &&
                    (r.step_height == 0 || (h - r.min_height) % r.step_height == 0))
                    sizes.push_back({w, h});
            break;
        }
        for (auto [w, h] : sizes) {
            // Uncompressed modes need an even width, because YUY2 stores pixels in pairs.
            if (!SaneSize(w, h) || (mode.format.subtype != VideoSubtype::MJPG && w % 2))
                continue;
            mode.format.width = static_cast<int>(w);
            mode.format.height = static_cast<int>(h);
            std::vector<std::pair<uint32_t, uint32_t>> intervals;
            for (uint32_t k = 0; k < 64; ++k) {
                v4l2_frmivalenum ival{};
                ival.index = k;
                ival.pixel_format = desc.pixelformat;
                ival.width = w;
                ival.height = h;
                if (call(VIDIOC_ENUM_FRAMEINTERVALS, &ival))
                    break;
                if (ival.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
                    intervals.push_back({ival.discrete.numerator, ival.discrete.denominator});
                    continue;
                }
                // A range of intervals is reduced to its shortest one, the highest frame rate.
                intervals.push_back({ival.stepwise.min.numerator, ival.stepwise.min.denominator});
                break;
            }
            // A driver that lists no intervals still gets an entry, at 25 frames a second.
            if (intervals.empty())
                intervals.push_back({1, 25});
            for (auto [num, den] : intervals) {
                if (num == 0 || den == 0)
                    continue;
                mode.format.intervalNum = num;
                mode.format.intervalDen = den;
                auto key = std::tuple{static_cast<int>(mode.format.subtype), mode.format.width, mode.format.height,
                                      num, den};
                if (mode.converted >= 0) {
                    converted.push_back(mode);
                } else if (seen.insert(key).second) {
                    modes_.push_back(mode);
                }
            }
        }
    }
    // Converted formats only where the driver has no native one of the same kind.
    for (const Mode& m : converted) {
        auto key = std::tuple{static_cast<int>(m.format.subtype), m.format.width, m.format.height,
                              m.format.intervalNum, m.format.intervalDen};
        if (seen.insert(key).second)
            modes_.push_back(m);
    }
    if (modes_.empty())
        return false;
    format_ = modes_[0].format;
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (call(VIDIOC_G_FMT, &current) == 0) {
        // Starts from the format the driver is set to, if the table has it. The interval isn't
        // compared, so the first entry with that pixel format and size is taken; without a match,
        // the first mode stays.
        for (const Mode& m : modes_)
            if (m.pixelFormat == current.fmt.pix.pixelformat &&
                m.format.width == static_cast<int>(current.fmt.pix.width) &&
                m.format.height == static_cast<int>(current.fmt.pix.height)) {
                format_ = m.format;
                break;
            }
    }

    for (uint32_t i = 0; i < 64; ++i) {
        v4l2_input input{};
        input.index = i;
        if (call(VIDIOC_ENUMINPUT, &input))
            break;
        VideoInput in;
        in.name = Text(input.name, sizeof input.name);
        if (input.type == V4L2_INPUT_TYPE_TUNER) {
            in.kind = InputKind::Tuner;
            // Only the first tuner that answers is kept, and the frequency and signal calls all go
            // to it.
            if (tuner_ < 0) {
                v4l2_tuner t{};
                t.index = input.tuner;
                if (call(VIDIOC_G_TUNER, &t) == 0) {
                    tuner_ = static_cast<int>(input.tuner);
                    tunerLowUnits_ = (t.capability & V4L2_TUNER_CAP_LOW) != 0;
                }
            }
        } else if (in.name.find("S-Video") != std::string::npos || in.name.find("SVideo") != std::string::npos) {
            in.kind = InputKind::SVideo;
        } else {
            in.kind = InputKind::Composite;
        }
        inputs_.push_back(in);
    }

    for (int c = 0; c < kVideoControlCount; ++c) {
        v4l2_queryctrl q{};
        q.id = kControlIds[c];
        controlIds_[c] = kControlIds[c];
        if (call(VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED) && q.minimum <= q.maximum)
            controls_[c] = {true, q.minimum, q.maximum, q.step > 0 ? q.step : 1, q.default_value};
    }
    return true;
}

// Returns the open descriptor, opening the node again if it was closed after the device went away.
// It takes lock_, which isn't recursive, so callers must not hold it.
int V4l2Device::Descriptor() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0)
        fd_ = io_->Open(path_, O_RDWR | O_NONBLOCK);
    return fd_;
}

// Makes one driver call without holding lock_ during the ioctl, and returns 0 or an errno value.
// After ENODEV the descriptor is dropped, so that the next call tries to open the node again.
int V4l2Device::Call(unsigned long request, void* arg) const {
    int fd = Descriptor();
    if (fd < 0)
        return ENODEV;
    for (;;) {
        if (io_->Ioctl(fd, request, arg) == 0)
            return 0;
        int e = errno;
        if (e == EINTR)
            continue;
        if (e == ENODEV) {
            // The node went away: open it again when it is back (a running
            // stream's descriptor is closed once the stream has ended).
            std::lock_guard<std::mutex> guard(lock_);
            // Another thread may have replaced the descriptor in the meantime; comparing it with
            // the one that failed keeps a fresh one from being closed.
            if (fd_ == fd && (!stream_ || stream_->ended)) {
                io_->Close(fd_);
                fd_ = -1;
            }
        }
        return e;
    }
}

std::vector<VideoFormat> V4l2Device::Formats() const {
    std::vector<VideoFormat> formats;
    for (const Mode& m : modes_)
        formats.push_back(m.format);
    return formats;
}

VideoFormat V4l2Device::CurrentFormat() const {
    std::lock_guard<std::mutex> guard(lock_);
    return format_;
}

// Prefers an exact match, then the first mode with the same subtype and size. The interval may
// thus be one the table doesn't list, and the driver decides what to make of it.
const V4l2Device::Mode* V4l2Device::Find(const VideoFormat& format) const {
    const Mode* found = nullptr;
    for (const Mode& m : modes_)
        if (m.format.subtype == format.subtype && m.format.width == format.width &&
            m.format.height == format.height) {
            if (m.format == format)
                return &m;
            if (!found)
                found = &m;
        }
    return found;
}

// Sets the driver's format and frame interval; 0 or an errno value.
int V4l2Device::Apply(const Mode& mode, const VideoFormat& format) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = static_cast<uint32_t>(format.width);
    f.fmt.pix.height = static_cast<uint32_t>(format.height);
    f.fmt.pix.pixelformat = mode.pixelFormat;
    f.fmt.pix.field = V4L2_FIELD_ANY;
    if (int e = Call(VIDIOC_S_FMT, &f))
        return e;
    // The driver may answer another size or format than the one asked.
    if (f.fmt.pix.pixelformat != mode.pixelFormat || static_cast<int>(f.fmt.pix.width) != format.width ||
        static_cast<int>(f.fmt.pix.height) != format.height)
        return EINVAL;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = {format.intervalNum, format.intervalDen};
    VideoFormat applied = format;
    // The driver writes back the interval it really uses, and that is what gets stored. If the
    // call fails or the answer has a zero in it, the interval asked for is kept.
    if (Call(VIDIOC_S_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator &&
        parm.parm.capture.timeperframe.denominator) {
        applied.intervalNum = parm.parm.capture.timeperframe.numerator;
        applied.intervalDen = parm.parm.capture.timeperframe.denominator;
    }
    std::lock_guard<std::mutex> guard(lock_);
    format_ = applied;
    return 0;
}

int V4l2Device::SetFormat(const VideoFormat& format) {
    const Mode* mode = Find(format);
    // Accepts intervals from 1/120 s to 60 s: 1/120 passes, since 120 is not below 120, and 1/121
    // doesn't. The products are taken in 64 bits, so large values can't wrap into the range.
    if (!mode || format.intervalNum == 0 || format.intervalDen == 0 ||
        static_cast<uint64_t>(format.intervalNum) * 120 < format.intervalDen ||
        format.intervalNum > 60ull * format.intervalDen)
        return Descriptor() < 0 ? ENODEV : EINVAL;
    // Asked of the driver even while streaming, which answers EBUSY then.
    VideoFormat f = format;
    // Reduces the fraction before the driver sees it: 40/1000 becomes 1/25.
    int64_t g = Gcd(f.intervalNum, f.intervalDen);
    f.intervalNum = static_cast<uint32_t>(f.intervalNum / g);
    f.intervalDen = static_cast<uint32_t>(f.intervalDen / g);
    return Apply(*mode, f);
}

// Also answers 0 when the driver can't tell, as a device without selectable inputs does.
int V4l2Device::CurrentInput() const {
    int index = 0;
    if (Call(VIDIOC_G_INPUT, &index))
        return 0;
    return index;
}

int V4l2Device::SelectInput(int index) {
    if (index < 0 || index >= static_cast<int>(inputs_.size()))
        return Descriptor() < 0 ? ENODEV : EINVAL;
    return Call(VIDIOC_S_INPUT, &index);
}

int V4l2Device::SetFrequency(uint32_t kHz) {
    if (tuner_ < 0)
        return EINVAL;
    v4l2_frequency f{};
    f.tuner = static_cast<uint32_t>(tuner_);
    f.type = V4L2_TUNER_ANALOG_TV;
    // The tuner counts in 62.5 kHz (or 62.5 Hz) steps.
    f.frequency = tunerLowUnits_ ? static_cast<uint32_t>(uint64_t{kHz} * 16) : static_cast<uint32_t>(
                                                                                   (uint64_t{kHz} * 2 + 62) / 125);
    return Call(VIDIOC_S_FREQUENCY, &f);
}

uint32_t V4l2Device::Frequency() const {
    if (tuner_ < 0)
        return 0;
    v4l2_frequency f{};
    f.tuner = static_cast<uint32_t>(tuner_);
    if (Call(VIDIOC_G_FREQUENCY, &f))
        return 0;
    // The reverse of SetFrequency: 884 steps give 884 * 125 / 2 = 55250 kHz.
    return tunerLowUnits_ ? f.frequency / 16 : static_cast<uint32_t>(uint64_t{f.frequency} * 125 / 2);
}

bool V4l2Device::SignalPresent() const {
    if (tuner_ < 0)
        return false;
    v4l2_tuner t{};
    t.index = static_cast<uint32_t>(tuner_);
    return Call(VIDIOC_G_TUNER, &t) == 0 && t.signal > 0;
}

ControlRange V4l2Device::QueryControl(VideoControl control) const {
    return controls_[static_cast<int>(control)];
}

int V4l2Device::GetControl(VideoControl control, long* value) const {
    const int c = static_cast<int>(control);
    if (!controls_[c].supported)
        return EINVAL;
    v4l2_control v{controlIds_[c], 0};
    if (int e = Call(VIDIOC_G_CTRL, &v))
        return e;
    *value = v.value;
    return 0;
}

int V4l2Device::SetControl(VideoControl control, long value) {
    const int c = static_cast<int>(control);
    if (!controls_[c].supported)
        return EINVAL;
    // Refused here with ERANGE, before the value is narrowed to the 32 bits the driver takes.
    if (value < controls_[c].minimum || value > controls_[c].maximum)
        return ERANGE;
    v4l2_control v{controlIds_[c], static_cast<int32_t>(value)};
    return Call(VIDIOC_S_CTRL, &v);
}

// Applies the current format again, settles the row length and then maps and begins a new stream.
// The format has to be applied first because the buffers are sized for it, and a descriptor
// reopened after an unplug may not have it set.
int V4l2Device::Start(VideoSink sink) {
    if (Streaming())
        return EBUSY;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stream_ && stream_->ended) {
            // The last stream ended when the device went away: its
            // descriptor is dead.
            stream_.reset();
            if (fd_ >= 0)
                io_->Close(fd_);
            fd_ = -1;
        }
        stream_.reset();
    }
    VideoFormat format = CurrentFormat();
    const Mode* mode = Find(format);
    if (!mode)
        return EINVAL;
    if (int e = Apply(*mode, format))
        return e;
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (int e = Call(VIDIOC_G_FMT, &f))
        return e;
    if (!SaneSize(f.fmt.pix.width, f.fmt.pix.height) || static_cast<int>(f.fmt.pix.width) != format.width ||
        static_cast<int>(f.fmt.pix.height) != format.height)
        return EINVAL;
    int bytesPerLine = static_cast<int>(f.fmt.pix.bytesperline);
    if (mode->converted < 0 && format.subtype != VideoSubtype::MJPG) {
        const int row = format.width * BytesPerPixel(format.subtype);
        // A row length below the picture's own or above four times it is not believed and becomes
        // the tight one. For YUY2 at 640 pixels, 1280 to 5120 bytes are accepted.
        if (bytesPerLine < row || bytesPerLine > 4 * row)
            bytesPerLine = row;
    } else if (mode->converted >= 0) {
        const int row = av_image_get_linesize(static_cast<AVPixelFormat>(mode->converted), format.width, 0);
        if (bytesPerLine < row || av_pix_fmt_count_planes(static_cast<AVPixelFormat>(mode->converted)) > 1)
            bytesPerLine = row;
    }
    Mode used = *mode;
    // Read again because Apply may have stored a different interval from the one in the table.
    used.format = CurrentFormat();
    const int fd = Descriptor();
    if (fd < 0)
        return ENODEV;
    auto stream = std::make_shared<V4l2Stream>(io_, fd, used, bytesPerLine, std::move(sink));
    if (int e = stream->Map(kBuffers)) {
        stream.reset();
        return e;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Published before Begin, so that a call failing with ENODEV right after the start sees a
        // running stream and leaves its descriptor open.
        stream_ = stream;
    }
    if (int e = stream->Begin()) {
        std::lock_guard<std::mutex> guard(lock_);
        stream_.reset();
        return e;
    }
    return 0;
}

// Does nothing without a stream. End is called without lock_, so that a step still running can't
// be held up if its sink asks the device for something that needs the lock.
void V4l2Device::Stop() {
    std::shared_ptr<V4l2Stream> stream;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stream = stream_;
    }
    if (!stream)
        return;
    stream->End();
    std::lock_guard<std::mutex> guard(lock_);
    droppedBefore_ = stream->dropped;
    deliveredBefore_ = stream->delivered;
    // A stream that ended by itself stays in place: its `ended` mark tells the next Start to close
    // the dead descriptor and open the node afresh.
    if (stream_ == stream && !stream->ended)
        stream_.reset();
}

bool V4l2Device::Streaming() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stream_ && !stream_->ended;
}

// Reads the live counter while a stream object exists, and otherwise the total that Stop saved
// from the last one.
uint64_t V4l2Device::Dropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stream_ ? stream_->dropped.load() : droppedBefore_;
}

uint64_t V4l2Device::Delivered() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stream_ ? stream_->delivered.load() : deliveredBefore_;
}

std::vector<std::shared_ptr<VideoDevice>> FindV4l2Devices(std::shared_ptr<V4l2Io> io) {
    std::vector<std::shared_ptr<VideoDevice>> devices;
    // Nodes that Probe turns down, such as those that can't capture, are left out without an
    // error.
    for (const std::string& node : io->Nodes())
        if (auto d = V4l2Device::Probe(io, node))
            devices.push_back(d);
    return devices;
}

} // namespace kn::devices
