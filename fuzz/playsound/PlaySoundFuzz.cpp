// Damaged wave files given to the wave player: the input is written to a
// file, played on the null device (its format checked, its chunks read,
// the first buffers filled and written) and stopped again. Whatever the file
// holds, the answer is TRUE or FALSE and nothing else happens.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/mm/PlaySound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = [] {
        setenv("KINOVIA_AUDIO", "null", 1);
        return "/tmp/fuzz_playsound_" + std::to_string(getpid()) + ".wav";
    }();
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    PlaySoundA(name.c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
    PlaySoundA(nullptr, nullptr, 0);
    return 0;
}
