// Takes the input as a movie or sound file of the converter's readers that
// decode through libraries: MPEG files (system and elementary streams), Ogg
// Vorbis sound and AVI files, whose pictures and sound are decoded through
// the compressor catalogue and the audio compression layer. Frames are read
// forwards and once back, sound in pieces; whatever the file holds, each
// step ends with a result or an error, and nothing stays tracked or open.

#include <algorithm>
#include <cstdio>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/FF_AVI.h"
#include "converter/engine/formats/FF_MPG.h"
#include "converter/engine/formats/FF_OGG.h"
#include "converter/engine/image/IMGBasic.h"
#include "converter/engine/sound/SndBasic.h"
#include "fuzz/convformats/FuzzConvFormats.h"

using namespace framemill;

namespace {

constexpr LONG kMostFrames = 12;
constexpr LONG kMostPixels = 4 << 20;

[[maybe_unused]] void ReadMpeg(const std::string& name) {
    QMpgFile file;
    MpgOpen(file, name, 0);
    try {
        Qimg image;
        const LONG frames = std::min(file.FrameCount, kMostFrames);
        for (LONG n = 1; n <= frames && static_cast<long long>(file.Width) * file.Height <= kMostPixels; ++n)
            MpgImgLoad(file, image, n, 2);
        if (frames > 2)
            MpgImgLoad(file, image, 2, 2);
        ImgFree(image);
        Qsnd sound;
        MpgSndLoad(file, sound, 0, 0, 4000);
        MpgSndLoad(file, sound, 1000, 0, 4000);
        SndFree(sound);
    } catch (...) {
        MpgClose(file);
        throw;
    }
    MpgClose(file);
}

[[maybe_unused]] void ReadOgg(const std::string& name) {
    QOggFile file;
    OggOpen(file, name);
    try {
        Qsnd sound;
        OggLoad(file, sound, 0, 0, 4000);
        OggLoad(file, sound, sound.Samples, 1, 4000);
        OggLoad(file, sound, 10, 0, 100);
        SndFree(sound);
    } catch (...) {
        OggClose(file);
        throw;
    }
    OggClose(file);
}

[[maybe_unused]] void ReadAvi(const std::string& name) {
    QAviFile file;
    AviOpen(file, name);
    try {
        Qimg image;
        const LONG frames = std::min(file.FrameCount, kMostFrames);
        if (file.Video && static_cast<long long>(file.Width) * file.Height <= kMostPixels) {
            for (LONG n = 1; n <= frames; ++n)
                AviImgLoad(file, image, n, 2);
            if (frames > 2)
                AviImgLoad(file, image, 2, 2);
        }
        ImgFree(image);
        Qsnd sound;
        if (file.Audio) {
            AviSndLoad(file, sound, 0, 0, 4000);
            AviSndLoad(file, sound, 1000, 0, 4000);
        }
        SndFree(sound);
    } catch (...) {
        AviClose(file);
        throw;
    }
    AviClose(file);
}

int Run(const uint8_t* data, size_t size, const char* extension, void (*read)(const std::string&)) {
    const std::string& name = convfuzz::InputFile(data, size, extension);
    const LONG blocks = MemCount();
    ErrClear();
    MonitoredCatch("FuzzMovies", [&] { read(name); });
    ErrClear();
    WarnClear();
    if (MemCount() != blocks || FCount() != 0) {
        std::fprintf(stderr, "blocks or files left behind\n");
        __builtin_trap();
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(FUZZ_MPEG)
    return Run(data, size, "mpg", ReadMpeg);
#elif defined(FUZZ_OGG)
    return Run(data, size, "ogg", ReadOgg);
#else
    return Run(data, size, "avi", ReadAvi);
#endif
}
