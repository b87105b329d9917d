// The V4L2-like source over synthetic cameras.

#include "platform/devices/video/V4l2LikeSource.h"

#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <set>

namespace kn::devices {

namespace {

// Emulates V4L2 nodes in memory, with a SyntheticCamera behind each one that has the capture
// capability. Open hands out an eventfd as the descriptor; Ioctl checks injected faults and the
// descriptor, starts and stops streaming itself and leaves other requests to Answer. While
// streaming, the camera calls Frame, which fills the first queued buffer and puts it on the done
// list, where Poll sees it and VIDIOC_DQBUF takes it. Buffers must be requested before streaming
// starts. The lock guards state shared with the camera's frames and is released around camera
// starts and stops.
constexpr uint32_t kMaxBuffers = 8;
// Mmap recovers the buffer index by dividing by this step, so an offset of 32 MiB means buffer 2.
// With at most 8 buffers the highest offset is 7 x 16 MiB, which fits the 32-bit offset field of
// v4l2_buffer.
constexpr off_t kOffsetStep = off_t{1} << 24; // mmap offsets of buffer n: n x 16 MiB

uint32_t PixelFormatOf(VideoSubtype s) {
    switch (s) {
    case VideoSubtype::YUY2:
        return V4L2_PIX_FMT_YUYV;
    case VideoSubtype::RGB24:
        return V4L2_PIX_FMT_BGR24;
    case VideoSubtype::RGB32:
        return V4L2_PIX_FMT_XBGR32;
    case VideoSubtype::MJPG:
        return V4L2_PIX_FMT_MJPEG;
    }
    return 0;
}

// Searches PixelFormatOf in reverse, so one table serves both directions. For a format without a
// subtype it returns false and leaves *s untouched; callers must not read it then.
bool SubtypeOf(uint32_t pixelFormat, VideoSubtype* s) {
    for (VideoSubtype c : {VideoSubtype::YUY2, VideoSubtype::RGB24, VideoSubtype::RGB32, VideoSubtype::MJPG})
        if (PixelFormatOf(c) == pixelFormat) {
            *s = c;
            return true;
        }
    return false;
}

// Fills a fixed-size V4L2 text field. At most size - 1 bytes are copied over zeros, so the text
// stays terminated: a 16-byte field keeps the first 15 characters of a longer name.
void CopyText(uint8_t* to, size_t size, const std::string& text) {
    std::memset(to, 0, size);
    std::memcpy(to, text.data(), std::min(size - 1, text.size()));
}

} // namespace

struct V4l2LikeSource::Node {
    V4l2LikeNode config;
    // Null for a node without the capture capability; such a node answers VIDIOC_QUERYCAP and
    // refuses other requests.
    std::unique_ptr<SyntheticCamera> camera;
    bool gone = false;
    // The one descriptor that may stream from this node, or -1. Frame delivers to this descriptor
    // only, so setting it to -1 cuts off late frames before the camera has stopped.
    int streamingFd = -1;
    uint32_t pixelFormat = 0;
    // Added to the camera's frame number modulo 2^32. Once a sequence fault has changed it, it
    // stays in force for later frames too.
    uint32_t sequenceOffset = 0;
    // Set by a ShortImage fault when buffers are requested, and kept until the buffers are
    // released with a count of 0.
    bool shortImage = false;
};

// The state of one descriptor. A buffer's index is in queued while it waits for a picture, its
// description is in done once filled, and it is in neither while the caller holds it. Both lists
// refer into buffers, so they are emptied whenever buffers is.
struct V4l2LikeSource::Open_ {
    size_t node = 0;
    int fd = -1;
    bool dead = false; // its node went away while it was open
    std::vector<std::vector<uint8_t>> buffers;
    std::deque<uint32_t> queued;
    std::deque<v4l2_buffer> done;
};

V4l2LikeSource::V4l2LikeSource(std::vector<V4l2LikeNode> nodes) {
    for (V4l2LikeNode& c : nodes) {
        auto n = std::make_unique<Node>();
        n->config = std::move(c);
        // The camera must exist before PixelFormats is called, which asks it for its formats when
        // the configuration lists none.
        if (n->config.caps & V4L2_CAP_VIDEO_CAPTURE) {
            n->camera = std::make_unique<SyntheticCamera>(n->config.camera, n->config.path);
            n->pixelFormat = PixelFormats(*n).empty() ? 0 : PixelFormats(*n)[0];
            VideoSubtype s;
            // The node starts in its first listed format, so the camera is switched to match. A
            // listed format without a subtype leaves the camera as it was, though the node still
            // reports that format.
            if (SubtypeOf(n->pixelFormat, &s)) {
                VideoFormat f = n->camera->CurrentFormat();
                f.subtype = s;
                n->camera->SetFormat(f);
            }
        }
        nodes_.push_back(std::move(n));
    }
}

V4l2LikeSource::~V4l2LikeSource() {
    // The cameras stop before the descriptors close, because Frame writes to those descriptors.
    for (auto& n : nodes_)
        if (n->camera)
            n->camera->Stop();
    for (auto& [fd, o] : open_)
        ::close(fd);
}

// The source keeps ownership of the camera. The result is null for an index out of range and for a
// node that does not capture.
SyntheticCamera* V4l2LikeSource::Camera(size_t node) {
    return node < nodes_.size() ? nodes_[node]->camera.get() : nullptr;
}

// Makes the next matching calls to Ioctl fail, one queued entry for each. A request of 0 matches
// whatever comes next, so (0, EINTR, 3) interrupts the next three ioctls.
void V4l2LikeSource::FailIoctl(unsigned long request, int error, int times) {
    std::lock_guard<std::mutex> guard(lock_);
    for (int i = 0; i < times; ++i)
        ioctlFaults_.push_back({request, error});
}

void V4l2LikeSource::FailPoll(int error, int times) {
    std::lock_guard<std::mutex> guard(lock_);
    for (int i = 0; i < times; ++i)
        pollFaults_.push_back(error);
}

void V4l2LikeSource::Inject(V4l2Fault fault) {
    std::lock_guard<std::mutex> guard(lock_);
    faults_.push_back(fault);
}

// Counts the EINTR faults that Ioctl has delivered; those given out by Poll are not included.
int V4l2LikeSource::Interrupted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return interrupted_;
}

// Marks the node and its open descriptors as lost, then tells the camera once the lock is
// released. Signalling each descriptor wakes a caller waiting in Poll, which then reports POLLERR.
// An index out of range throws, unlike in Camera.
void V4l2LikeSource::Unplug(size_t node) {
    SyntheticCamera* camera = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        Node& n = *nodes_.at(node);
        n.gone = true;
        n.streamingFd = -1;
        for (auto& [fd, o] : open_)
            if (o->node == node) {
                o->dead = true;
                Signal(*o);
            }
        camera = n.camera.get();
    }
    if (camera)
        camera->Unplug();
}

// Only the node comes back. Descriptors opened before the unplug stay dead and keep answering
// ENODEV, so a caller has to close them and open the path again.
void V4l2LikeSource::Replug(size_t node) {
    SyntheticCamera* camera = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        nodes_.at(node)->gone = false;
        camera = nodes_[node]->camera.get();
    }
    if (camera)
        camera->Replug();
}

// The configured list wins, even where it names formats the camera cannot make. Otherwise the
// camera's formats are reduced to distinct pixel formats in their first-seen order. With no
// configured list, the node must have a camera.
std::vector<uint32_t> V4l2LikeSource::PixelFormats(const Node& n) const {
    if (!n.config.pixelFormats.empty())
        return n.config.pixelFormats;
    std::vector<uint32_t> list;
    for (const VideoFormat& f : n.camera->Formats())
        if (std::find(list.begin(), list.end(), PixelFormatOf(f.subtype)) == list.end())
            list.push_back(PixelFormatOf(f.subtype));
    return list;
}

std::vector<std::string> V4l2LikeSource::Nodes() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> paths;
    for (auto& n : nodes_)
        if (!n->gone)
            paths.push_back(n->config.path);
    return paths;
}

int V4l2LikeSource::Open(const std::string& path, int) {
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (nodes_[i]->config.path != path)
            continue;
        // A node that is unplugged answers as a missing path does, with ENOENT.
        if (nodes_[i]->gone)
            break;
        // A real descriptor gives callers something the kernel can wait on, and its number is
        // unique while open, so it can serve as the key of open_.
        int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0)
            return -1;
        auto o = std::make_unique<Open_>();
        o->node = i;
        o->fd = fd;
        open_[fd] = std::move(o);
        return fd;
    }
    errno = ENOENT;
    return -1;
}

// Works in two locked steps, since the camera has to be stopped with the lock released. Clearing
// streamingFd in the first step keeps frames that arrive in between away from this descriptor.
int V4l2LikeSource::Close(int fd) {
    SyntheticCamera* stop = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = open_.find(fd);
        if (it == open_.end()) {
            errno = EBADF;
            return -1;
        }
        Node& n = *nodes_[it->second->node];
        if (n.streamingFd == fd) {
            n.streamingFd = -1;
            stop = n.camera.get();
        }
    }
    if (stop)
        stop->Stop();
    std::lock_guard<std::mutex> guard(lock_);
    open_.erase(fd);
    return ::close(fd);
}

// Adds one to the eventfd's counter, which makes the descriptor readable. The result can be
// ignored: a full counter refuses the write, but the descriptor is already readable then.
void V4l2LikeSource::Signal(Open_& o) {
    uint64_t one = 1;
    ssize_t ignored = ::write(o.fd, &one, sizeof one);
    (void)ignored;
}

// A camera frame reaches the buffer first in the queue, or is lost when
// none is queued (the sequence still counts it).
void V4l2LikeSource::Frame(Node& n, const VideoFrame& frame) {
    std::lock_guard<std::mutex> guard(lock_);
    // With no stream the key is -1, which no open descriptor has, so the frame is discarded.
    auto it = open_.find(n.streamingFd);
    if (it == open_.end())
        return;
    Open_& o = *it->second;
    bool pastBuffer = false;
    // Takes the faults that concern a frame and leaves the others for Answer. All pending ones
    // apply to this same frame.
    for (auto f = faults_.begin(); f != faults_.end();) {
        if (*f == V4l2Fault::SequenceBack)
            n.sequenceOffset -= 10;
        else if (*f == V4l2Fault::SequenceWrap)
            n.sequenceOffset = 0xFFFFFFFFu - static_cast<uint32_t>(frame.sequence);
        else if (*f == V4l2Fault::BytesUsedPastBuffer)
            pastBuffer = true;
        else {
            ++f;
            continue;
        }
        f = faults_.erase(f);
    }
    const uint32_t sequence = static_cast<uint32_t>(frame.sequence) + n.sequenceOffset;
    if (o.queued.empty())
        return;
    const uint32_t index = o.queued.front();
    o.queued.pop_front();
    std::vector<uint8_t>& buffer = o.buffers[index];
    const VideoFormat f = n.camera->CurrentFormat();
    size_t used = std::min(frame.size, buffer.size());
    if (f.subtype == VideoSubtype::RGB24 || f.subtype == VideoSubtype::RGB32) {
        // The camera's bitmaps are bottom-up; V4L2's pictures are top-down.
        const size_t row = static_cast<size_t>(f.width) * BytesPerPixel(f.subtype);
        // With a height of 480, row 0 is read from row 479. A row is copied only when it fits
        // whole in both source and buffer, so a short buffer receives just the upper part of the
        // picture.
        for (int y = 0; y < f.height; ++y) {
            const size_t to = static_cast<size_t>(y) * row, from = static_cast<size_t>(f.height - 1 - y) * row;
            if (to + row <= buffer.size() && from + row <= frame.size)
                std::memcpy(buffer.data() + to, frame.data + from, row);
        }
    } else {
        std::memcpy(buffer.data(), frame.data, used);
    }
    v4l2_buffer b{};
    b.index = index;
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    // The fault only claims 4096 bytes more than the buffer holds; nothing is written beyond its
    // end.
    b.bytesused = static_cast<uint32_t>(pastBuffer ? buffer.size() + 4096 : used);
    b.length = static_cast<uint32_t>(buffer.size());
    b.sequence = sequence;
    b.field = V4L2_FIELD_NONE;
    b.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    // The capture time is split from nanoseconds into seconds and microseconds: 2500000000 becomes
    // 2 s and 500000 us.
    b.timestamp.tv_sec = frame.captureTime / 1000000000;
    b.timestamp.tv_usec = frame.captureTime % 1000000000 / 1000;
    o.done.push_back(b);
    Signal(o);
}

int V4l2LikeSource::Ioctl(int fd, unsigned long request, void* arg) {
    std::unique_lock<std::mutex> lock(lock_);
    // Injected faults come before the descriptor is looked up, so they are used up even by a call
    // that would have failed anyway. The oldest matching entry goes first.
    for (auto f = ioctlFaults_.begin(); f != ioctlFaults_.end(); ++f)
        if (f->first == 0 || f->first == request) {
            int error = f->second;
            ioctlFaults_.erase(f);
            if (error == EINTR)
                ++interrupted_;
            errno = error;
            return -1;
        }
    auto it = open_.find(fd);
    if (it == open_.end()) {
        errno = EBADF;
        return -1;
    }
    Open_& o = *it->second;
    Node& n = *nodes_[o.node];
    if (o.dead || n.gone) {
        errno = ENODEV;
        return -1;
    }
    // Streaming starts and stops the camera, which must not wait for this lock.
    if (request == VIDIOC_STREAMON || request == VIDIOC_STREAMOFF) {
        if (!n.camera || *static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
            errno = EINVAL;
            return -1;
        }
        if (request == VIDIOC_STREAMON) {
            // Another descriptor's stream gives EBUSY, while having no buffers on an idle node
            // gives EINVAL. Starting a stream that this descriptor already runs succeeds without a
            // second camera start.
            if (o.buffers.empty() || (n.streamingFd >= 0 && n.streamingFd != fd)) {
                errno = n.streamingFd >= 0 ? EBUSY : EINVAL;
                return -1;
            }
            if (n.streamingFd == fd)
                return 0;
            // Set before the camera starts, so that the first frame already finds its descriptor.
            // A failed start sets it back to -1.
            n.streamingFd = fd;
            lock.unlock();
            VideoSink sink;
            Node* node = &n;
            sink.frame = [this, node](const VideoFrame& f) { Frame(*node, f); };
            int e = n.camera->Start(std::move(sink));
            if (e) {
                lock.lock();
                n.streamingFd = -1;
                errno = e;
                return -1;
            }
            return 0;
        }
        // Only the descriptor that streams may stop the camera. For others the request still
        // succeeds and empties just their own lists.
        const bool mine = n.streamingFd == fd;
        if (mine)
            n.streamingFd = -1;
        lock.unlock();
        if (mine)
            n.camera->Stop();
        lock.lock();
        // Buffers come back to the driver, dequeued.
        o.queued.clear();
        o.done.clear();
        return 0;
    }
    int e = Answer(o, n, request, arg);
    if (e) {
        errno = e;
        return -1;
    }
    return 0;
}

// The answer to any other ioctl, under the lock; 0 or an errno value.
int V4l2LikeSource::Answer(Open_& o, Node& n, unsigned long request, void* arg) {
    SyntheticCamera* cam = n.camera.get();
    // Consumes one pending fault of the given kind, so each injection takes effect once.
    auto takeFault = [&](V4l2Fault which) {
        auto f = std::find(faults_.begin(), faults_.end(), which);
        if (f == faults_.end())
            return false;
        faults_.erase(f);
        return true;
    };
    // The size of one image, reduced while shortImage is set: 614400 bytes at 2 bytes per pixel
    // become 614400 / 2 / 2 = 153600.
    auto sizeImage = [&](const VideoFormat& f) {
        size_t bytes = f.FrameBytes();
        return n.shortImage ? bytes / BytesPerPixel(f.subtype) / 2 : bytes;
    };
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* c = static_cast<v4l2_capability*>(arg);
        *c = {};
        CopyText(c->driver, sizeof c->driver, "kinovia-sim");
        CopyText(c->card, sizeof c->card,
                 !n.config.card.empty() ? n.config.card : cam ? cam->Name() : "Kinovia Metadata");
        CopyText(c->bus_info, sizeof c->bus_info, "platform:" + n.config.path);
        c->version = 0x060100;
        c->device_caps = n.config.caps;
        c->capabilities = n.config.caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    default:
        break;
    }
    // Capabilities are answered above for every node, since a caller needs them to recognise and
    // skip a node that does not capture.
    if (!cam)
        return ENOTTY;
    switch (request) {
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        std::vector<uint32_t> list = PixelFormats(n);
        if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= list.size())
            return EINVAL;
        d->pixelformat = list[d->index];
        d->flags = d->pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        CopyText(d->description, sizeof d->description, "format");
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        std::vector<uint32_t> list = PixelFormats(n);
        if (std::find(list.begin(), list.end(), s->pixel_format) == list.end())
            return EINVAL;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        for (const VideoFormat& f : cam->Formats()) {
            std::pair<uint32_t, uint32_t> size{f.width, f.height};
            if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
                sizes.push_back(size);
        }
        // Configured sizes follow the camera's own and are listed without asking whether the
        // camera accepts them. Callers step the index up from 0 until EINVAL ends the list.
        sizes.insert(sizes.end(), n.config.extraSizes.begin(), n.config.extraSizes.end());
        if (s->index >= sizes.size())
            return EINVAL;
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = sizes[s->index].first;
        s->discrete.height = sizes[s->index].second;
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* i = static_cast<v4l2_frmivalenum*>(arg);
        if (i->index != 0)
            return EINVAL;
        i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        i->discrete.numerator = n.config.camera.intervalNum;
        i->discrete.denominator = n.config.camera.intervalDen;
        return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        if (request == VIDIOC_S_FMT) {
            // The format is fixed while the node streams or this descriptor has buffers, because
            // their size was derived from it. Releasing them with a count of 0 makes it changeable
            // again.
            if (n.streamingFd >= 0 || !o.buffers.empty())
                return EBUSY;
            std::vector<uint32_t> list = PixelFormats(n);
            VideoFormat want = cam->CurrentFormat();
            // A format or size that is refused is not an error. The reply below describes what is
            // in force, so the caller has to read it back instead of assuming its request was met.
            if (std::find(list.begin(), list.end(), f->fmt.pix.pixelformat) != list.end() &&
                SubtypeOf(f->fmt.pix.pixelformat, &want.subtype)) {
                want.width = static_cast<int>(f->fmt.pix.width);
                want.height = static_cast<int>(f->fmt.pix.height);
                if (cam->SetFormat(want) == 0)
                    n.pixelFormat = f->fmt.pix.pixelformat;
            }
        }
        const VideoFormat cur = cam->CurrentFormat();
        f->fmt.pix = {};
        f->fmt.pix.width = static_cast<uint32_t>(cur.width);
        f->fmt.pix.height = static_cast<uint32_t>(cur.height);
        f->fmt.pix.pixelformat = n.pixelFormat;
        f->fmt.pix.field = V4L2_FIELD_NONE;
        f->fmt.pix.bytesperline = cur.subtype == VideoSubtype::MJPG ? 0 : cur.width * BytesPerPixel(cur.subtype);
        f->fmt.pix.sizeimage = static_cast<uint32_t>(sizeImage(cur));
        f->fmt.pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
        if (request == VIDIOC_S_FMT) {
            // These faults alter only the reply; the camera keeps its real size.
            if (takeFault(V4l2Fault::ZeroSize))
                f->fmt.pix.width = f->fmt.pix.height = 0;
            else if (takeFault(V4l2Fault::HugeSize))
                f->fmt.pix.width = 9000;
        }
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        if (request == VIDIOC_S_PARM) {
            if (n.streamingFd >= 0)
                return EBUSY;
            VideoFormat want = cam->CurrentFormat();
            // Only the rate is taken from the request; subtype and size stay as they are, and the
            // reply carries the interval in force.
            want.intervalNum = p->parm.capture.timeperframe.numerator;
            want.intervalDen = p->parm.capture.timeperframe.denominator;
            cam->SetFormat(want); // a rate it refuses keeps the one it has
        }
        const VideoFormat cur = cam->CurrentFormat();
        p->parm = {};
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe = {cur.intervalNum, cur.intervalDen};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP)
            return EINVAL;
        // Buffers cannot be replaced under a running stream, as Frame writes into them.
        if (n.streamingFd == o.fd)
            return EBUSY;
        o.buffers.clear();
        o.queued.clear();
        o.done.clear();
        if (r->count == 0) {
            n.shortImage = false;
            return 0;
        }
        // Taken here, after the format was negotiated, so the buffers turn out smaller than the
        // image size reported earlier.
        if (takeFault(V4l2Fault::ShortImage))
            n.shortImage = true;
        // The count is written back, so a caller asking for 20 learns that it got 8.
        r->count = std::min(r->count, kMaxBuffers);
        const size_t bytes = sizeImage(cam->CurrentFormat());
        for (uint32_t i = 0; i < r->count; ++i)
            o.buffers.emplace_back(bytes);
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP)
            return EINVAL;
        if (request == VIDIOC_DQBUF) {
            // The eventfd's counter is reset only here, when nothing is left to dequeue. A caller
            // should therefore dequeue until EAGAIN, or the descriptor stays readable with no
            // buffer behind it.
            if (o.done.empty()) {
                uint64_t count;
                ssize_t ignored = ::read(o.fd, &count, sizeof count); // no longer readable
                (void)ignored;
                return EAGAIN;
            }
            *b = o.done.front();
            o.done.pop_front();
            if (takeFault(V4l2Fault::IndexOutOfRange)) {
                // The buffer goes back to the queue; the caller gets an index it never had.
                o.queued.push_back(b->index);
                // With 4 buffers the caller sees index 9, which VIDIOC_QBUF would refuse with
                // EINVAL.
                b->index = static_cast<uint32_t>(o.buffers.size()) + 5;
            }
            return 0;
        }
        if (b->index >= o.buffers.size())
            return EINVAL;
        if (request == VIDIOC_QBUF) {
            // Queuing an index that is already waiting succeeds and changes nothing, so one buffer
            // cannot be in the queue twice.
            if (std::find(o.queued.begin(), o.queued.end(), b->index) == o.queued.end())
                o.queued.push_back(b->index);
            return 0;
        }
        const uint32_t index = b->index;
        *b = {};
        b->index = index;
        b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b->memory = V4L2_MEMORY_MMAP;
        b->length = static_cast<uint32_t>(o.buffers[index].size());
        // The value the caller passes back to Mmap to name this buffer.
        b->m.offset = static_cast<uint32_t>(index * kOffsetStep);
        b->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        return 0;
    }
    case VIDIOC_ENUMINPUT: {
        auto* in = static_cast<v4l2_input*>(arg);
        std::vector<VideoInput> inputs = cam->Inputs();
        if (in->index >= inputs.size())
            return EINVAL;
        const uint32_t index = in->index;
        *in = {};
        in->index = index;
        CopyText(in->name, sizeof in->name, inputs[index].name);
        in->type = inputs[index].kind == InputKind::Tuner ? V4L2_INPUT_TYPE_TUNER : V4L2_INPUT_TYPE_CAMERA;
        in->std = V4L2_STD_PAL | V4L2_STD_NTSC;
        return 0;
    }
    case VIDIOC_G_INPUT:
        *static_cast<int*>(arg) = cam->CurrentInput();
        return 0;
    case VIDIOC_S_INPUT:
        return cam->SelectInput(*static_cast<int*>(arg));
    case VIDIOC_G_TUNER: {
        auto* t = static_cast<v4l2_tuner*>(arg);
        if (!cam->HasTuner() || t->index != 0)
            return EINVAL;
        *t = {};
        CopyText(t->name, sizeof t->name, "Tuner");
        t->type = V4L2_TUNER_ANALOG_TV;
        // Without the low-frequency capability flag, V4L2 counts tuner frequencies in 62.5 kHz
        // steps, which the conversions below rely on.
        t->capability = V4L2_TUNER_CAP_NORM;
        t->rangelow = 44 * 16;   // 44 MHz in 62.5 kHz steps
        t->rangehigh = 958 * 16; // 958 MHz
        t->signal = cam->SignalPresent() ? 0xFFFF : 0;
        return 0;
    }
    case VIDIOC_G_FREQUENCY:
    case VIDIOC_S_FREQUENCY: {
        auto* f = static_cast<v4l2_frequency*>(arg);
        if (!cam->HasTuner() || f->tuner != 0)
            return EINVAL;
        // One step is 62.5 kHz, or 125 / 2, and the product is widened to 64 bits so that it
        // cannot overflow. 1600 steps give 100000 kHz.
        if (request == VIDIOC_S_FREQUENCY)
            return cam->SetFrequency(static_cast<uint32_t>(uint64_t{f->frequency} * 125 / 2));
        f->type = V4L2_TUNER_ANALOG_TV;
        // Adding 62 rounds to the nearest step and so undoes the truncation above. 77 steps are
        // 4812.5 kHz, cut to 4812; (9624 + 62) / 125 gives 77 again, where plain division would
        // give 76.
        f->frequency = static_cast<uint32_t>((uint64_t{cam->Frequency()} * 2 + 62) / 125);
        return 0;
    }
    case VIDIOC_QUERYCTRL:
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        // The position found here is cast to VideoControl, so the table has to keep that
        // enumeration's order.
        static const uint32_t ids[kVideoControlCount] = {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST,
                                                         V4L2_CID_HUE, V4L2_CID_SATURATION,
                                                         V4L2_CID_SHARPNESS, V4L2_CID_GAIN};
        const uint32_t id = request == VIDIOC_QUERYCTRL ? static_cast<v4l2_queryctrl*>(arg)->id
                                                        : static_cast<v4l2_control*>(arg)->id;
        auto at = std::find(std::begin(ids), std::end(ids), id);
        if (at == std::end(ids))
            return EINVAL;
        const auto control = static_cast<VideoControl>(at - std::begin(ids));
        if (request == VIDIOC_QUERYCTRL) {
            auto* q = static_cast<v4l2_queryctrl*>(arg);
            ControlRange r = cam->QueryControl(control);
            *q = {};
            q->id = id;
            q->type = V4L2_CTRL_TYPE_INTEGER;
            q->minimum = static_cast<int32_t>(r.minimum);
            q->maximum = static_cast<int32_t>(r.maximum);
            q->step = static_cast<int32_t>(r.step);
            q->default_value = static_cast<int32_t>(r.defaultValue);
            // A known control the camera lacks is reported as disabled, while an id outside the
            // table is refused with EINVAL.
            q->flags = r.supported ? 0 : V4L2_CTRL_FLAG_DISABLED;
            return 0;
        }
        auto* c = static_cast<v4l2_control*>(arg);
        if (request == VIDIOC_S_CTRL)
            return cam->SetControl(control, c->value);
        long value = 0;
        int e = cam->GetControl(control, &value);
        c->value = static_cast<int32_t>(value);
        return e;
    }
    default:
        return ENOTTY;
    }
}

// Returns the buffer's own storage, so what Frame writes is visible without a copy. The pointer
// holds until the buffers are requested anew or the descriptor closes. A length beyond the buffer
// or an offset between steps gives EINVAL.
void* V4l2LikeSource::Mmap(size_t length, int, int, int fd, off_t offset) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = open_.find(fd);
    if (it == open_.end()) {
        errno = EBADF;
        return MAP_FAILED;
    }
    Open_& o = *it->second;
    const off_t index = offset / kOffsetStep;
    if (offset % kOffsetStep || index < 0 || index >= static_cast<off_t>(o.buffers.size()) ||
        length > o.buffers[index].size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return o.buffers[index].data();
}

// Nothing to release: the memory belongs to the descriptor's buffers, not to the mapping.
int V4l2LikeSource::Munmap(void*, size_t) {
    return 0;
}

int V4l2LikeSource::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    // The first pass answers from the current state. If nothing is ready, it waits once with the
    // lock released, so that Frame and Unplug can get in, and the second pass looks again. The
    // result can thus be 0 before the timeout has run out.
    for (int pass = 0; pass < 2; ++pass) {
        int ready = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!pollFaults_.empty()) {
                errno = pollFaults_.front();
                pollFaults_.erase(pollFaults_.begin());
                return -1;
            }
            for (nfds_t i = 0; i < count; ++i) {
                fds[i].revents = 0;
                auto it = open_.find(fds[i].fd);
                if (it == open_.end()) {
                    fds[i].revents = POLLNVAL;
                } else {
                    if (!it->second->done.empty())
                        fds[i].revents |= fds[i].events & POLLIN;
                    // Reported whether or not it was asked for, as poll does with errors.
                    if (it->second->dead)
                        fds[i].revents |= POLLERR;
                }
                ready += fds[i].revents != 0;
            }
        }
        if (ready || timeoutMs == 0 || pass == 1)
            return ready;
        // Waits on the descriptors themselves (eventfds set as buffers fill).
        std::vector<pollfd> real(fds, fds + count);
        ::poll(real.data(), real.size(), timeoutMs);
    }
    return 0;
}

} // namespace kn::devices
