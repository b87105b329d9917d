// The paint program framebrush.

#include <string>
#include <vector>

#include "paintapp/document/FrbApp.h"
#include "platform/kernel/Process.h"

// Has to be constructed before main runs, because AfxWinMain works on the application object that
// already exists.
static CFrbApp theApp;

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string commandLine = kn::JoinCommandLine(args);
    return AfxWinMain(GetModuleHandle(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
