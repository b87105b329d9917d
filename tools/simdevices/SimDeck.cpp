// kinovia-simdeck: a simulated V-LAN deck on a pseudo-terminal, for running
// the capture program's deck control without a deck. It prints the setting
// that points a program's COM2 at it and runs until it is interrupted.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/devices/serial/VlanDeck.h"

namespace {

// The handler does no more than set this flag, of a type C++ allows a handler to write, and main
// leaves its loop on seeing it.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kinovia-simdeck [--tape hh:mm:ss:ff] [--reload-after ms] [--position-file f] "
                 "[--type code]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    kn::devices::VlanDeckOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Each option takes a value, so a word at the end of the line is refused before its name
        // is looked at.
        if (i + 1 >= argc)
            return Usage();
        std::string v = argv[++i];
        if (a == "--tape") {
            options.tapeFrames = kn::devices::VlanFrames(v, false);
            if (options.tapeFrames <= 0) {
                std::fprintf(stderr, "kinovia-simdeck: bad tape length \"%s\"\n", v.c_str());
                return 2;
            }
        } else if (a == "--reload-after") {
            char* end = nullptr;
            long ms = std::strtol(v.c_str(), &end, 10);
            // Trailing text is refused: "250ms" stops the number at the m.
            if (*end || ms < 0)
                return Usage();
            options.reloadAfterMs = static_cast<int>(ms);
        } else if (a == "--position-file") {
            options.positionFile = v;
        } else if (a == "--type") {
            options.deviceType = v;
        } else {
            return Usage();
        }
    }
    std::string error;
    auto deck = kn::devices::VlanDeck::Open(options, &error);
    if (!deck) {
        std::fprintf(stderr, "kinovia-simdeck: %s\n", error.c_str());
        return 1;
    }
    // The handlers are in place before the setting is printed, so a script may send the signal as
    // soon as it has read the line.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("KINOVIA_COM2=%s\n", deck->SlavePath().c_str());
    // Into a pipe, stdout is held back in a buffer, and the wait below would keep the line there.
    std::fflush(stdout);
    while (!g_stop)
        pause();
    return 0;
}
