// wavedit: the audio editor.

#include <string>
#include <vector>

#include "audioeditor/app/WavEdit.h"
#include "platform/user/Resources.h"

namespace {
void ProgramAnchor() {}
} // namespace

int main(int argc, char** argv) {
    // The editor reads its command line as one text: every name is quoted,
    // so that each argument opens as one file; switches follow the names.
    std::string line, switches;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!argument.empty() && argument[0] == '-')
            switches += " " + argument;
        else
            line += (line.empty() ? "\"" : " \"") + argument + "\"";
    }
    line += switches;
    return AEMain(kn::InstanceOfAddress(reinterpret_cast<const void*>(&ProgramAnchor)), line.c_str(), SW_SHOWDEFAULT);
}
