// Cue lists of wave files: the input is written as a wave file, read by
// the video file library and its cue points taken into a document as the
// audio editor takes them. However many points the file claims, the
// document holds at most 1024, each name ended, within its arrays.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AEVideoLib.h"
#include "fuzz/FuzzCheck.h"
#include "platform/suite/aerc/Aerc.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/user/TestDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int slot = [] {
        setenv("KINOVIA_DISPLAY", "headless", 0);
        static std::unique_ptr<kn::TestDriver> driver = std::make_unique<kn::TestDriver>();
        AEhResources = Get_AERC_InstanceHandle();
        zVideoInit();
        AEInitDocSlots();
        return AENewDocSlot(0, 1, nullptr);
    }();
    CHECK(slot > 0);
    static const std::string name = "/tmp/fuzz_aecuelist_" + std::to_string(getpid()) + ".wav";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", name.c_str());
    if (AEVideo->GetFileInfo(&info) <= 0)
        return 0;
    AEReadCues(&info, slot);
    const AEDocSlot* d = AEDoc(slot);
    CHECK(d->cueCount >= 0 && d->cueCount <= AE_MAX_CUES && d->cueCount <= d->cueCapacity);
    for (int i = 0; i < d->cueCount; ++i)
        CHECK(d->cueNames[i][AE_CUE_NAME - 1] == 0);
    AEVideo->FreeFileInfo(&info);
    return 0;
}
