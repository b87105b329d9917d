// capdesk, the capture program.

#include "capture/app/CapDeskApp.h"
#include "platform/kernel/Process.h"

static CVCapApp theApp;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string commandLine = kn::JoinCommandLine(args);
    return AfxWinMain(GetModuleHandle(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
