#pragma once
// Capture devices coming and going, reported to the programs as the window
// layer's device-change notices of the capture class: by the simulators'
// plug hooks (and, with hardware, by the udev monitor).

#include <string>

#include "platform/base/Types.h"

namespace kn::devices {

KN_EXPORT void ReportCaptureDevice(bool arrival, const std::string& devicePath);

} // namespace kn::devices
