#pragma once
// Starting the kernel test helper program from a test, and reading what it wrote.

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Handles.h"
#include "platform/kernel/Process.h"
#include "tests/TestSupport.h"

namespace kntest {

inline std::string HelperPath() {
    return TestBinFolder() + "/kernel_test_helper";
}

// Starts the helper with the arguments; the handle is null when it fails.
inline HANDLE StartHelper(const std::vector<std::string>& args, const std::string& folder = "") {
    std::vector<std::string> argv{HelperPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    PROCESS_INFORMATION info{};
    if (!kn::StartProcess(HelperPath(), argv, folder, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

// Runs the helper to its end and returns its exit code (1000 when it could
// not be started, 1001 when it did not end within ten seconds).
inline DWORD RunHelper(const std::vector<std::string>& args) {
    HANDLE h = StartHelper(args);
    if (!h)
        return 1000;
    DWORD code = 1001;
    if (WaitForSingleObject(h, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(h, &code);
    else
        TerminateProcess(h, 1001);
    CloseHandle(h);
    return code;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits until a file exists (at most five seconds).
inline bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (std::ifstream(path).good())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace kntest
