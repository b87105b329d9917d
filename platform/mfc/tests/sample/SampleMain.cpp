// The sample program as a program of its own, for the tests that need a
// second process: a second start, settings written by another program, and
// a named mutex held or tried from outside.

#include <filesystem>
#include <fstream>

#include "platform/kernel/Process.h"
#include "platform/mfc/AfxMt.h"
#include "platform/mfc/tests/sample/SampleApp.h"

static CSampleApp theApp;

namespace {

// "/hold-mutex name flag": takes the mutex, writes flag.held and keeps the
// mutex until flag.release appears. 0 when it held it.
int HoldMutex(const std::string& name, const std::string& flag) {
    CMutex mutex(FALSE, name.c_str());
    CSingleLock lock(&mutex, TRUE);
    std::ofstream(flag + ".held") << "held";
    for (int i = 0; i < 2000 && !std::filesystem::exists(flag + ".release"); ++i)
        Sleep(5);
    return lock.IsLocked() ? 0 : 1;
}

// "/try-mutex name": 0 when the mutex could be taken at once, 3 when not.
int TryMutex(const std::string& name) {
    CMutex mutex(FALSE, name.c_str());
    CSingleLock lock(&mutex);
    return lock.Lock(0) ? 0 : 3;
}

} // namespace

int main(int argc, char** argv) {
    // The command line without the program's name, as the program gets it.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "/hold-mutex")
        return HoldMutex(args[1], args[2]);
    if (args.size() == 2 && args[0] == "/try-mutex")
        return TryMutex(args[1]);
    std::string commandLine = kn::JoinCommandLine(args);
    return AfxWinMain(GetModuleHandle(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
