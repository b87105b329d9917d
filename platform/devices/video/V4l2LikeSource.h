#pragma once
// A V4L2-like source: the V4L2 seam answered from synthetic cameras, one a
// capture node, so that the V4L2 backend runs without a driver. Nodes can
// also be metadata or output nodes (which the backend must skip), and the
// source can misbehave as a driver might: fail calls with an errno (EINTR
// to be retried), hand out buffers with a bad index or byte count, answer
// a short image size or an impossible frame size, and count sequence
// numbers backwards or over the 32-bit wrap.
//
// The cameras' YUY2 frames are served as YUYV, RGB24 as BGR24 and RGB32 as
// XBGR32 (both top-down, as V4L2 has them), MJPG as MJPG.

#include <linux/videodev2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devices/video/SyntheticCamera.h"
#include "platform/devices/video/V4l2Io.h"

namespace kn::devices {

struct V4l2LikeNode {
    std::string path;                           // "/dev/video0", ...
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::string card;                           // the camera's name when empty
    SimCameraOptions camera;
    // The pixel formats it lists; every one of the camera's when empty.
    std::vector<uint32_t> pixelFormats;
    // Frame sizes listed besides the camera's (a driver's nonsense).
    std::vector<std::pair<uint32_t, uint32_t>> extraSizes;
};

// What the source does wrong with the next frame or answer.
enum class V4l2Fault {
    BytesUsedPastBuffer, // a frame says it holds more than its buffer
    IndexOutOfRange,     // a dequeued buffer has an index that was never given
    ShortImage,          // the format's sizeimage (and the buffers) too small for the picture
    SequenceBack,        // the sequence number goes back by 10
    SequenceWrap,        // the sequence number runs over 2^32 - 1 to 0
    ZeroSize,            // S_FMT answers a 0 x 0 picture
    HugeSize,            // S_FMT answers a picture wider than 8192
};

class KN_EXPORT V4l2LikeSource final : public V4l2Io {
public:
    explicit V4l2LikeSource(std::vector<V4l2LikeNode> nodes);
    ~V4l2LikeSource() override;

    // The synthetic camera behind a node (null for one without a camera).
    SyntheticCamera* Camera(size_t node);
    // The next `times` calls of `request` (0: of any ioctl) fail with `error`.
    void FailIoctl(unsigned long request, int error, int times = 1);
    void FailPoll(int error, int times = 1);
    void Inject(V4l2Fault fault);
    // The node goes away (its camera unplugs, descriptors answer ENODEV) and comes back.
    void Unplug(size_t node);
    void Replug(size_t node);
    // Ioctl calls that failed with EINTR so far.
    int Interrupted() const;

    std::vector<std::string> Nodes() override;
    int Open(const std::string& path, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override;
    int Munmap(void* address, size_t length) override;
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;

private:
    struct Node;
    struct Open_;
    int Answer(Open_& o, Node& n, unsigned long request, void* arg);
    void Frame(Node& n, const VideoFrame& frame);
    void Signal(Open_& o);
    std::vector<uint32_t> PixelFormats(const Node& n) const;

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::map<int, std::unique_ptr<Open_>> open_; // by descriptor (an eventfd each)
    std::vector<std::pair<unsigned long, int>> ioctlFaults_; // request, error
    std::vector<int> pollFaults_;
    std::vector<V4l2Fault> faults_;
    int interrupted_ = 0;
};

} // namespace kn::devices
