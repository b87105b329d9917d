// The MDI sample as a program of its own.

#include "examples/mfc-mdi-sample/MdiSampleApp.h"
#include "platform/kernel/Process.h"

static CMdiSampleApp theApp;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string commandLine = kn::JoinCommandLine(args);
    return AfxWinMain(GetModuleHandle(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
