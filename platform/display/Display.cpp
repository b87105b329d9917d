/*
 * Makes the process's one display the first time it is asked for, from the environment, and gives
 * data drags default methods that do nothing. The choice is made once, so changing KINOVIA_DISPLAY
 * after the first call of Display has no effect. Later calls return the same object.
 */
#include "platform/display/Display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/display/HeadlessDisplay.h"
#include "platform/display/X11Display.h"

namespace kn {

DisplayBackend::~DisplayBackend() = default;
DisplaySink::~DisplaySink() = default;

// Displays without other programs' drags, and sinks that take none.
void DisplaySink::DataDragOver(HWND, POINT, const std::vector<std::string>&, uint32_t) {}
void DisplaySink::DataDragLeave(HWND) {}
void DisplaySink::DataDrop(HWND, POINT, uint32_t) {}
void DisplayBackend::AnswerDataDrag(HWND, uint32_t, DropEffect) {}
void DisplayBackend::FinishDataDrop(HWND, uint32_t, DropEffect) {}
bool DisplayBackend::ReadDragData(const std::string&, std::vector<uint8_t>*, DWORD) {
    return false;
}

DisplayBackend& Display() {
    static DisplayBackend* display = nullptr;
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the choice is made. Each way
    // through the lambda either sets the pointer or ends the process, so the dereference below
    // never meets null.
    std::call_once(once, [] {
        const char* wanted = std::getenv("KINOVIA_DISPLAY");
        // Unset and empty both mean headless.
        if (!wanted || !*wanted || std::strcmp(wanted, "headless") == 0) {
            display = new HeadlessDisplay; // lives to the end of the process
            return;
        }
        // A user who asked for windows never gets an invisible program.
        const char* name = std::getenv("DISPLAY");
        if (std::strcmp(wanted, "x11") != 0) {
            std::fprintf(stderr, "KINOVIA_DISPLAY=%s: there is no such display (\"headless\" or \"x11\")\n",
                         wanted);
            std::exit(1);
        }
        std::string error;
        display = X11Display::Open(&error);
        if (!display) {
            std::fprintf(stderr, "KINOVIA_DISPLAY=x11: %s (DISPLAY=%s)\n", error.c_str(), name ? name : "");
            std::exit(1);
        }
    });
    return *display;
}

} // namespace kn
