#pragma once
// Capture devices of the system coming and going: a udev monitor of the
// "video4linux" and "firewire" subsystems on a thread of its own, whose
// additions and removals become capture-device notices.

#include <memory>
#include <string>
#include <thread>

#include "platform/base/Types.h"

struct udev;
struct udev_monitor;

namespace kn::devices {

// One udev event as a notice: "add" is an arrival, "remove" a removal, of
// the device node (or the device's path when it has no node). Other
// actions and subsystems tell nothing; false then.
KN_EXPORT bool ReportUdevEvent(const std::string& action, const std::string& subsystem, const std::string& node);

class KN_EXPORT UdevMonitor {
public:
    // Null, with a message, when udev's monitor cannot be opened.
    static std::unique_ptr<UdevMonitor> Start(std::string* error);
    ~UdevMonitor(); // ends the thread and closes the monitor
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    int Descriptor() const;

private:
    UdevMonitor() = default;
    void Run();

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int stopFd_ = -1;
    std::thread thread_;
};

// The process's monitor, started on first use (null when udev has none).
KN_EXPORT UdevMonitor* SystemUdevMonitor();

} // namespace kn::devices
