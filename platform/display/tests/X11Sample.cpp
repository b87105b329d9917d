// The X11 sample program: the sample's windows on the screen KINOVIA_DISPLAY
// chooses, logging to the file after --log (or the standard output).
//   x11sample [--log <file>] [--drag <file>]... [--origin <x> <y>] [--tool-first 1]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/display/tests/SampleWindows.h"

// Parses the options, hands the windows a line-logging callback, then runs the message loop until
// it ends. The "ready" and "quit" lines bracket that loop in the log.
int main(int argc, char** argv) {
    std::string logPath;
    std::vector<std::string> drag;
    POINT origin{40, 40};
    bool toolFirst = false;
    // Options are read in name and value pairs, so a last argument without a value is ignored and
    // an unknown name is skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--tool-first") == 0) {
            toolFirst = std::atoi(argv[i + 1]) != 0;
        } else if (std::strcmp(argv[i], "--log") == 0) {
            logPath = argv[i + 1];
        } else if (std::strcmp(argv[i], "--drag") == 0) {
            drag.push_back(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--origin") == 0 && i + 2 < argc) {
            // Two values follow this name, so the extra step makes the advance three: from index 1
            // to 4.
            origin = {std::atoi(argv[i + 1]), std::atoi(argv[i + 2])};
            ++i;
        }
    }
    FILE* log = logPath.empty() ? stdout : std::fopen(logPath.c_str(), "w");
    if (!log) {
        std::fprintf(stderr, "x11sample: cannot write %s\n", logPath.c_str());
        return 1;
    }
    HINSTANCE instance = kn::InstanceOfAddress(reinterpret_cast<const void*>(&main));
    sample::Create(
        instance,
        [log](const std::string& line) {
            std::fprintf(log, "%s\n", line.c_str());
            // Flushed per line so that another process can follow the log while this one runs.
            std::fflush(log);
        },
        drag, origin, toolFirst);
    std::fprintf(log, "ready\n");
    std::fflush(log);
    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 on failure; both end the loop.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    std::fprintf(log, "quit\n");
    std::fflush(log);
    return 0;
}
