// capdesk, the capture program.

#include "capture/app/CapDeskApp.h"

static CVCapApp theApp;

// The program reads a file name from its command line only between double
// quotes. The shell has taken the user's quotes away already, so every
// argument but a switch ("-n", "/d" ...) is handed on quoted.
int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool isSwitch = a.size() == 2 && (a[0] == '-' || a[0] == '/');
        if (!commandLine.empty())
            commandLine += ' ';
        commandLine += isSwitch ? a : '"' + a + '"';
    }
    return AfxWinMain(GetModuleHandle(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
