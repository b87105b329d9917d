/*
 * Puts the input on disk, runs the given reader on it inside a catching block and clears the error
 * and warning state for the next run. A reader that leaves the count of open files changed traps.
 */
#include "fuzz/imageformats/FuzzImageFile.h"

#include <cstdio>
#include <unistd.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"

namespace imgfuzz {

int Run(const uint8_t* data, size_t size, const char* extension, void (*read)(const std::string& fileName)) {
    // The process id keeps fuzzers running side by side off each other's file.
    const std::string name = "/tmp/kinovia-fuzz-" + std::to_string(getpid()) + extension;
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    const LONG blocks = framemill::MemCount();
    const LONG files = framemill::FCount();
    framemill::MonitoredCatch("fuzz", [&] { read(name); });
    framemill::ErrClear();
    framemill::WarnClear();
    if (framemill::FCount() != files)
        __builtin_trap();
    (void)blocks;
    framemill::MemFreeAbove(blocks);
    std::remove(name.c_str());
    return 0;
}

} // namespace imgfuzz
