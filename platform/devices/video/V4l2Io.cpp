// The kernel's side of the V4L2 seam.

#include "platform/devices/video/V4l2Io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace kn::devices {

// Forwards each device call straight to the kernel and finds candidate nodes by scanning /dev.
// Results and errno pass through unchanged, so handling EINTR and other failures is left to the
// caller. The implementation holds no state, and one shared instance serves the whole process.
V4l2Io::~V4l2Io() = default;

namespace {

class SystemIo final : public V4l2Io {
public:
    std::vector<std::string> Nodes() override {
        std::vector<std::pair<long, std::string>> found;
        // A /dev that cannot be opened gives an empty list, not an error.
        if (DIR* dir = opendir("/dev")) {
            while (dirent* e = readdir(dir)) {
                std::string name = e->d_name;
                // The name must be "video" followed by digits alone: video0 passes, while video
                // and video0a do not.
                if (name.rfind("video", 0) != 0 || name.size() == 5 ||
                    name.find_first_not_of("0123456789", 5) != std::string::npos)
                    continue;
                // The number is the sort key because, by name alone, video10 would come before
                // video2.
                found.push_back({std::strtol(name.c_str() + 5, nullptr, 10), "/dev/" + name});
            }
            closedir(dir);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> nodes;
        for (auto& f : found)
            nodes.push_back(f.second);
        return nodes;
    }
    int Open(const std::string& path, int flags) override { return ::open(path.c_str(), flags | O_CLOEXEC); }
    int Close(int fd) override { return ::close(fd); }
    int Ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override {
        return ::mmap(nullptr, length, prot, flags, fd, offset);
    }
    int Munmap(void* address, size_t length) override { return ::munmap(address, length); }
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override { return ::poll(fds, count, timeoutMs); }
};

} // namespace

std::shared_ptr<V4l2Io> SystemV4l2Io() {
    static std::shared_ptr<V4l2Io> io = std::make_shared<SystemIo>();
    return io;
}

} // namespace kn::devices
