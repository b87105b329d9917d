#pragma once
// Requests between the user's programs beyond window messages: a program
// offers a service by name, and another program of the same user calls it
// over the local sockets of CrossProcess.h with a block of bytes and gets a
// block back. The drag and drop layer carries drags to other programs this
// way.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/user/UserTypes.h"

namespace kn {

// Runs on a listener thread of this program (not a window thread: use
// RunOnWindowThread for window work). `caller` is the process id of the
// calling program as the socket reports it. False answers the call with a
// failure.
using ProgramService =
    std::function<bool(DWORD caller, const std::vector<uint8_t>& request, std::vector<uint8_t>* reply)>;

// Offers (or, with an empty function, withdraws) a service; the program's
// listener starts if it has not yet.
KN_EXPORT void RegisterProgramService(const std::string& name, ProgramService service);

// Calls a service of another program and waits at most `timeoutMs` for the
// answer, handling the messages sent to this thread meanwhile (the other
// program may call back). False when the program cannot be reached, has no
// such service, refused, or did not answer in time.
KN_EXPORT bool CallProgramService(DWORD pid, const std::string& name, const std::vector<uint8_t>& request,
                                  std::vector<uint8_t>* reply, DWORD timeoutMs);

// The process ids of the user's other programs that listen, in ascending order.
KN_EXPORT std::vector<DWORD> OtherPrograms();

// Runs `work` on the thread of the window, the way a message sent to it
// would be handled, and waits until it has run. From the window's own
// thread it runs at once. False when the window does not exist.
KN_EXPORT bool RunOnWindowThread(HWND hwnd, std::function<void()> work);

} // namespace kn
