// The udev monitor of capture devices.

#include "platform/devices/hotplug/UdevMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/devices/hotplug/Hotplug.h"

namespace kn::devices {

// Turns udev's additions and removals of video and FireWire devices into capture-device notices.
// SystemUdevMonitor starts one monitor for the process; its thread waits in Run and hands each
// event to ReportUdevEvent, which filters it and reports the rest. The destructor wakes the thread
// through an event descriptor and joins it before the udev objects it uses are released.
bool ReportUdevEvent(const std::string& action, const std::string& subsystem, const std::string& node) {
    if (subsystem != "video4linux" && subsystem != "firewire")
        return false;
    if (node.empty() || (action != "add" && action != "remove"))
        return false;
    ReportCaptureDevice(action == "add", node);
    return true;
}

// A step that fails returns null, and the half-built monitor is destroyed on the way out, so the
// destructor checks each member.
std::unique_ptr<UdevMonitor> UdevMonitor::Start(std::string* error) {
    std::unique_ptr<UdevMonitor> m(new UdevMonitor);
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string("udev monitor: ") + what;
        return nullptr;
    };
    if (!(m->udev_ = udev_new()))
        return fail("no udev context");
    if (!(m->monitor_ = udev_monitor_new_from_netlink(m->udev_, "udev")))
        return fail("the netlink socket cannot be opened");
    // The filters are added before receiving is enabled, so that other subsystems' events do not
    // wake the thread.
    if (udev_monitor_filter_add_match_subsystem_devtype(m->monitor_, "video4linux", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(m->monitor_, "firewire", nullptr) < 0 ||
        udev_monitor_enable_receiving(m->monitor_) < 0)
        return fail("the monitor cannot receive");
    if ((m->stopFd_ = eventfd(0, EFD_CLOEXEC)) < 0)
        return fail("no event descriptor");
    m->thread_ = std::thread([raw = m.get()] { raw->Run(); });
    return m;
}

UdevMonitor::~UdevMonitor() {
    // Joinable just when Start reached its last step; otherwise there is no thread to wake.
    if (thread_.joinable()) {
        uint64_t one = 1;
        ssize_t ignored = write(stopFd_, &one, sizeof one);
        (void)ignored;
        thread_.join();
    }
    if (stopFd_ >= 0)
        close(stopFd_);
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
}

int UdevMonitor::Descriptor() const {
    return monitor_ ? udev_monitor_get_fd(monitor_) : -1;
}

void UdevMonitor::Run() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0)
            continue; // interrupted
        // The stop comes before a pending event, so events still queued at shutdown are not
        // reported.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        udev_device* d = udev_monitor_receive_device(monitor_);
        if (!d)
            continue;
        const char* action = udev_device_get_action(d);
        const char* subsystem = udev_device_get_subsystem(d);
        const char* node = udev_device_get_devnode(d);
        if (!node)
            node = udev_device_get_syspath(d);
        // The strings belong to the device, so it is released after the call. A null becomes an
        // empty string, which ReportUdevEvent turns down.
        ReportUdevEvent(action ? action : "", subsystem ? subsystem : "", node ? node : "");
        udev_device_unref(d);
    }
}

UdevMonitor* SystemUdevMonitor() {
    static std::once_flag once;
    static std::unique_ptr<UdevMonitor> monitor;
    // One attempt for the process: after a failure later calls return null without trying or
    // printing again.
    std::call_once(once, [] {
        std::string error;
        monitor = UdevMonitor::Start(&error);
        if (!monitor)
            std::fprintf(stderr, "%s: plugging and unplugging cameras is not seen\n", error.c_str());
    });
    return monitor.get();
}

} // namespace kn::devices
