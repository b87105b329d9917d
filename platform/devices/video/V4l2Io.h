#pragma once
// The system calls the V4L2 backend makes, behind one seam: a real device
// node answers them through the kernel, a test's V4L2-like source answers
// them itself. Each call returns what the system call would (-1 and errno
// on failure).

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace kn::devices {

class KN_EXPORT V4l2Io {
public:
    virtual ~V4l2Io();

    // The device nodes to look at ("/dev/video0", ...), in order.
    virtual std::vector<std::string> Nodes() = 0;

    virtual int Open(const std::string& path, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int Munmap(void* address, size_t length) = 0;
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
};

// The kernel's V4L2 device nodes under /dev (video0 ... in number order).
KN_EXPORT std::shared_ptr<V4l2Io> SystemV4l2Io();

} // namespace kn::devices
