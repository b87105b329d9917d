#pragma once
// Facts of the machine that the execution log records and the folders the
// converter keeps its own files in.

#include <string>

#include "platform/base/Types.h"

namespace framemill {

// The folder of the program file, with a trailing separator.
std::string AppFolder();

// "trace.txt" in the program's folder, or in the user's state folder
// ($XDG_STATE_HOME/kinovia, else ~/.local/state/kinovia) when the program's
// folder is not writable.
std::string DefaultTraceFile();

// Memory in bytes: physical memory and swap space, total and free.
struct MemoryFigures {
    ULONGLONG totalPhysical = 0;
    ULONGLONG freePhysical = 0;
    ULONGLONG totalSwap = 0;
    ULONGLONG freeSwap = 0;
};
bool GetMemoryFigures(MemoryFigures& figures);

// Size and free space (for this user) in bytes of the file system that holds
// the folder.
bool GetDiskFigures(const std::string& folder, ULONGLONG& total, ULONGLONG& freeSpace);

// The "OS: " and "CPU: " lines of the log's header.
bool GetEnvironmentLines(std::string& osLine, std::string& cpuLine);

// The value in decimal with thousands grouped by "," (the log's figures,
// which may pass 32 bits).
std::string GroupedNumber(ULONGLONG value);

} // namespace framemill
