// kinovia-shell-export: puts the file types the suite's programs registered
// onto the desktop of the user who runs it ($XDG_DATA_HOME, else
// ~/.local/share).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/shell-export/ShellExport.h"

int main(int argc, char** argv) {
    std::string home;
    if (argc == 2)
        home = argv[1];
    else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        home = xdg;
    else if (const char* user = std::getenv("HOME"); user && *user)
        home = std::string(user) + "/.local/share";
    if (argc > 2 || home.empty()) {
        std::fprintf(stderr, "usage: kinovia-shell-export [data folder]\n");
        return 2;
    }
    std::vector<std::string> written;
    std::string error;
    if (!kn::shellexport::Export(home, &written, &error)) {
        std::fprintf(stderr, "kinovia-shell-export: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& path : written)
        std::printf("%s\n", path.c_str());
    return 0;
}
