// The vector program VX.

#include <string>
#include <vector>

#include "platform/kernel/Process.h"
#include "vectorapp/VxApp.h"

// Constructed before main runs, because the framework must already know its application object
// when AfxWinMain starts.
static CVxApp theApp;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string commandLine = kn::JoinCommandLine(args);
    return AfxWinMain(GetModuleHandle(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
