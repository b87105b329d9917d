// Capture devices coming and going.

#include "platform/devices/hotplug/Hotplug.h"

#include "platform/user/DeviceNotify.h"

namespace kn::devices {

void ReportCaptureDevice(bool arrival, const std::string& devicePath) {
    kn::NotifyDeviceChange(arrival, KSCATEGORY_CAPTURE, devicePath);
}

} // namespace kn::devices
