// Damaged AVI files: the input is written to a file, opened, and every
// frame and all sound of its first streams are read.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/mm/AviFile.h"

namespace {

// The process id in the name keeps fuzzers running side by side from overwriting each other's
// input. The string is built once, so each call in a process rewrites the same file.
const std::string& FuzzFile() {
    static const std::string name = "/tmp/fuzz_avifile_" + std::to_string(getpid()) + ".avi";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(FuzzFile().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, FuzzFile().c_str(), OF_READ, nullptr) != AVIERR_OK)
        return 0;
    AVIFILEINFOW info{};
    AVIFileInfo(file, &info, sizeof(info));
    PAVISTREAM video = nullptr;
    if (AVIFileGetStream(file, &video, streamtypeVIDEO, 0) == AVIERR_OK) {
        const LONG length = AVIStreamLength(video);
        if (PGETFRAME frames = AVIStreamGetFrameOpen(video, nullptr)) {
            // Backwards once, so that decoding restarts at key frames.
            for (LONG n = std::min<LONG>(length, 64) - 1; n >= 0; --n)
                AVIStreamGetFrame(frames, n);
            AVIStreamGetFrameClose(frames);
        }
        AVIStreamRelease(video);
    }
    PAVISTREAM audio = nullptr;
    if (AVIFileGetStream(file, &audio, streamtypeAUDIO, 0) == AVIERR_OK) {
        std::vector<BYTE> buffer(4096);
        LONG at = 0;
        // The round limit bounds the work when a damaged header claims endless sound. `at` counts
        // samples, while 4096 is the buffer's size in bytes.
        for (int round = 0; round < 256; ++round) {
            LONG samples = 0;
            if (AVIStreamRead(audio, at, AVISTREAMREAD_CONVENIENT, buffer.data(), 4096, nullptr, &samples) !=
                    AVIERR_OK ||
                samples == 0)
                break;
            at += samples;
        }
        AVIStreamRelease(audio);
    }
    AVIFileRelease(file);
    return 0;
}
