// Damaged WAV files: the input is written to a file and read through the
// converter's WAV reader, all its sound and a seek back; every failure must
// come back as the converter's error.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FF_WAV.h"

using namespace framemill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string name = "/tmp/fuzz_wavfile_" + std::to_string(getpid()) + ".wav";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    MonCatchNext();
    MonitoredCatch("fuzz", [&] {
        QffInfo info;
        WAVInfo(name, info);
        QWavFile file;
        WAVOpen(file, name);
        try {
            Qsnd sound;
            for (int i = 0; i < 64; ++i) {
                WAVLoad(file, sound, 0, i ? 1 : 0, 4096);
                if (sound.Samples == 0)
                    break;
            }
            WAVLoad(file, sound, 17, 0, 100);
            SndFree(sound);
        } catch (...) {
            WAVClose(file);
            throw;
        }
        WAVClose(file);
    });
    ErrClear();
    WarnClear();
    return 0;
}
