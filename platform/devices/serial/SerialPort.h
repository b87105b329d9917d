#pragma once
// A serial port over a terminal device (a tty, or the slave side of a
// pseudo-terminal where a simulated deck sits): the line settings map onto
// termios, and reads and writes run on a worker of the port's own, on the
// tick clock (the test driver's virtual clock when it runs), so that the
// time-outs are exact in tests.
//
// The kernel's CreateFile makes these through the opener this unit
// registers when the devices layer loads.

#include <memory>
#include <string>

#include "platform/kernel/Comm.h"

namespace kn::devices {

// Opens the port's device; null with ERROR_FILE_NOT_FOUND (missing),
// ERROR_ACCESS_DENIED (busy or forbidden) or ERROR_GEN_FAILURE.
KN_EXPORT std::shared_ptr<kn::CommDevice> OpenSerialDevice(int port, const std::string& path, DWORD access);

} // namespace kn::devices
