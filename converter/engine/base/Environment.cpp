/*
 * Answers questions about the machine and about where the converter's own files go. The system
 * facts come from the kn:: helpers and the platform file calls, and the functions here mostly
 * reshape them into text or byte counts. The trace path is chosen by trying to write beside the
 * program first and falling back to the user's state folder. No state is kept between calls, so a
 * path or figure is worked out afresh on every call.
 */
#include "converter/engine/base/Environment.h"

#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/SystemInfo.h"

namespace framemill {

namespace {

// A missing variable and an empty one both give an empty string. When the value does not fit, the
// call returns the size it needs, so a second call with a larger buffer fetches it.
std::string Variable(const char* name) {
    std::vector<char> buffer(512);
    DWORD n = GetEnvironmentVariable(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetEnvironmentVariable(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    }
    return n > 0 && n < buffer.size() ? std::string(buffer.data(), n) : std::string();
}

// Creates the folder and the folders above it that are missing.
void MakeFolders(const std::string& folder) {
    // Starting at 1 skips the leading slash: "/a/b" creates "/a" and then "/a/b". Results are
    // ignored because a folder that already exists also makes the call fail.
    for (size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos == folder.size() || folder[pos] == '/')
            CreateDirectory(folder.substr(0, pos).c_str(), nullptr);
    }
}

// True when a file can be created in (or opened for writing at) the path.
bool CanWrite(const std::string& path) {
    HANDLE file = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // With OPEN_ALWAYS the last error tells an opened file from a created one. It must be read
    // before CloseHandle, which may change it; a file that the probe created is deleted again,
    // while an existing log stays.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(file);
    if (!existed)
        DeleteFile(path.c_str());
    return true;
}

} // namespace

std::string AppFolder() {
    std::string folder = kn::ProgramFolder();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string DefaultTraceFile() {
    std::string beside = AppFolder() + "trace.txt";
    if (CanWrite(beside))
        return beside;
    std::string state = Variable("XDG_STATE_HOME");
    // A relative path in the variable is ignored, since it would depend on the current directory.
    if (state.empty() || state[0] != '/')
        state = Variable("HOME") + "/.local/state";
    std::string folder = state + "/kinovia";
    MakeFolders(folder);
    return folder + "/trace.txt";
}

bool GetMemoryFigures(MemoryFigures& figures) {
    return kn::PhysicalMemory(&figures.totalPhysical, &figures.freePhysical) &&
           kn::SwapMemory(&figures.totalSwap, &figures.freeSwap);
}

bool GetDiskFigures(const std::string& folder, ULONGLONG& total, ULONGLONG& freeSpace) {
    ULARGE_INTEGER available, size, allFree;
    if (!GetDiskFreeSpaceEx(folder.c_str(), &available, &size, &allFree))
        return false;
    total = size.QuadPart;
    // The space available to this user, which a quota can make smaller than the free space of the
    // whole file system.
    freeSpace = available.QuadPart;
    return true;
}

bool GetEnvironmentLines(std::string& osLine, std::string& cpuLine) {
    // The system's description is "<distribution>, <kernel name> <release>
    // <machine>"; the release gives the version numbers (6.1.0-18 gives
    // version 6.1, build 0).
    std::string description = kn::OsDescription();
    std::string distribution = "N/A", release;
    // The last ", " is used, so a comma inside the distribution name stays with the name.
    size_t comma = description.rfind(", ");
    if (comma != std::string::npos) {
        distribution = description.substr(0, comma);
        std::string kernel = description.substr(comma + 2);
        size_t blank = kernel.find(' ');
        if (blank != std::string::npos)
            release = kernel.substr(blank + 1, kernel.find(' ', blank + 1) - blank - 1);
    }
    DWORD version[3] = {0, 0, 0};
    size_t pos = 0;
    for (DWORD& part : version) {
        size_t digits = 0;
        while (pos + digits < release.size() && release[pos + digits] >= '0' && release[pos + digits] <= '9')
            ++digits;
        // At most nine digits are accepted, so the number fits a DWORD. Parts not reached stay 0.
        if (digits == 0 || digits > 9)
            break;
        part = static_cast<DWORD>(std::stoul(release.substr(pos, digits)));
        pos += digits;
        if (pos >= release.size() || release[pos] != '.')
            break;
        ++pos;
    }
    osLine = "OS: " + distribution + " v" + std::to_string(version[0]) + "." + std::to_string(version[1]) +
             " - build " + std::to_string(version[2] & 0xffffu);

    std::string processor = kn::ProcessorName();
    cpuLine = "CPU: " + (processor.empty() ? std::string("N/A") : processor) +
              ", processors: " + std::to_string(kn::ProcessorCount());
    return true;
}

std::string GroupedNumber(ULONGLONG value) {
    std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 has 6
        // left at i = 1 and 3 left at i = 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace framemill
