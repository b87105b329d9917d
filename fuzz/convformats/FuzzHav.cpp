// Takes the input as a HAV movie: it is opened, frames are read forwards, at
// random and backwards, and its sound is read in pieces. Whatever the file
// holds, each step ends with a result or an error, and nothing stays
// tracked or open.

#include <cstdio>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FF_HAV.h"
#include "fuzz/convformats/FuzzConvFormats.h"

using namespace framemill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& name = convfuzz::InputFile(data, size, "hav");
    const LONG blocks = MemCount();
    ErrClear();
    MonitoredCatch("FuzzHav", [&] {
        QHavFile file;
        HAVOpen(file, name);
        try {
            Qimg image;
            const LONG frames = file.Header.FrameCount < 40 ? file.Header.FrameCount : 40;
            for (LONG n = 1; n <= frames; ++n)
                HAVImgLoad(file, image, 0, 2);
            for (LONG n : {frames, static_cast<LONG>(1), frames / 2})
                if (n >= 1)
                    HAVImgLoad(file, image, n, 2);
            Qsnd sound;
            HAVSndLoad(file, sound, 0, 1, 5000);
            HAVSndLoad(file, sound, sound.Samples, 1, 5000);
            HAVSndLoad(file, sound, 7, 0, 100);
            SndFree(sound);
            ImgFree(image);
        } catch (...) {
            HAVClose(file);
            throw;
        }
        HAVClose(file);
    });
    ErrClear();
    if (MemCount() != blocks || FCount() != 0) {
        std::fprintf(stderr, "blocks or files left behind\n");
        __builtin_trap();
    }
    return 0;
}
