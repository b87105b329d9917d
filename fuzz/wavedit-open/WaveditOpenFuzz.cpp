// Opening a sound as the audio editor does: the input is written as a wave
// file, described by the video file library, its sound read into a
// document buffer and its cue points taken. Whatever the file claims, a
// buffer comes out only in a form the editor holds (1 or 2 channels, 8 or
// 16 bits), with every frame it claims readable, or there is no buffer.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "audioeditor/core/AEVideoLib.h"
#include "fuzz/FuzzCheck.h"
#include "platform/suite/aerc/Aerc.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/TestDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int slot = [] {
        setenv("KINOVIA_DISPLAY", "headless", 0);
        static char root[] = "/tmp/fuzz_wavedit_open_XXXXXX";
        if (!getenv("KINOVIA_ROOT") && mkdtemp(root))
            setenv("KINOVIA_ROOT", root, 1);
        static std::unique_ptr<kn::TestDriver> driver = std::make_unique<kn::TestDriver>();
        AEhResources = Get_AERC_InstanceHandle();
        AEDefaultSettings();
        zVideoInit();
        AEInitBufferPool();
        AEInitDocSlots();
        AEDetermineWorkFolder();
        return AENewDocSlot(0, 1, nullptr);
    }();
    CHECK(slot > 0);
    static const std::string name = "/tmp/fuzz_wavedit_open_" + std::to_string(getpid()) + ".wav";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    AEDocSlot* d = AEDoc(slot);
    d->fileInfo = VIOFILEINFO{};
    d->fileInfo.dwSize = sizeof d->fileInfo;
    std::snprintf(d->fileInfo.szFileName, sizeof d->fileInfo.szFileName, "%s", name.c_str());
    if (AEVideo->GetFileInfo(&d->fileInfo) <= 0)
        return 0;
    const int buffer = AELoadAudio(slot);
    if (buffer) {
        AEBufferRec* b = AEBuffer(buffer);
        CHECK(b != nullptr);
        const WORD channels = b->format.wf.nChannels, bits = b->format.wBitsPerSample;
        CHECK(channels == 1 || channels == 2);
        CHECK(bits == 8 || bits == 16);
        CHECK(b->format.wf.nBlockAlign == channels * bits / 8);
        CHECK(b->frames == d->fileInfo.dwAudioFrames);
        // Every frame reads back.
        std::vector<BYTE> chunk(65536);
        const DWORD per = static_cast<DWORD>(chunk.size() / b->format.wf.nBlockAlign);
        CHECK(AELockBuffer(buffer));
        for (DWORD at = 0; at < b->frames; at += per) {
            const DWORD n = std::min(per, b->frames - at);
            CHECK(AEReadAt(buffer, at, n, chunk.data()));
        }
        AEUnlockBuffer(buffer);
        d->buffer = buffer;
        AEReadCues(&d->fileInfo, slot);
        CHECK(d->cueCount >= 0 && d->cueCount <= AE_MAX_CUES);
        for (int i = 0; i < d->cueCount; ++i)
            CHECK(d->cueNames[i][AE_CUE_NAME - 1] == 0);
        d->buffer = 0;
        AEFreeBuffer(buffer);
    }
    AEVideo->FreeFileInfo(&d->fileInfo);
    return 0;
}
