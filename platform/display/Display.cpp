#include "platform/display/Display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/display/HeadlessDisplay.h"

namespace kn {

DisplayBackend::~DisplayBackend() = default;

DisplayBackend& Display() {
    static DisplayBackend* display = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* wanted = std::getenv("KINOVIA_DISPLAY");
        if (wanted && *wanted && std::strcmp(wanted, "headless") != 0)
            std::fprintf(stderr, "KINOVIA_DISPLAY=%s is not available; using the headless display\n", wanted);
        display = new HeadlessDisplay; // lives to the end of the process
    });
    return *display;
}

} // namespace kn
