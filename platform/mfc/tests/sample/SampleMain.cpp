// The sample program as a program of its own, for the tests that need a
// second process: a second start, and settings written by another program.

#include "platform/kernel/Process.h"
#include "platform/mfc/tests/sample/SampleApp.h"

static CSampleApp theApp;

int main(int argc, char** argv) {
    // The command line without the program's name, as the program gets it.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string commandLine = kn::JoinCommandLine(args);
    return AfxWinMain(GetModuleHandle(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
