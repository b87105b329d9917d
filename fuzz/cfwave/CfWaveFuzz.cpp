// Wave data on the clipboard as another program may have put it there:
// the input is the clipboard block. What the parser accepts lies inside
// the block with a format it can use, and reading it converted to 16-bit
// stereo at 22,050 per second gives a buffer of that format.

#include <cstring>
#include <memory>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/AEMessage.h"
#include "fuzz/FuzzCheck.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/aerc/Aerc.h"
#include "platform/user/TestDriver.h"

// A refused block shows its message box, whose text makes fontconfig read
// its files; what fontconfig keeps then is no leak of ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        setenv("KINOVIA_DISPLAY", "headless", 0);
        static std::unique_ptr<kn::TestDriver> driver = std::make_unique<kn::TestDriver>();
        AEhResources = Get_AERC_InstanceHandle();
        AEInitBufferPool();
        AEDetermineWorkFolder();
        return true;
    }();
    CHECK(ready);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!block)
        return 0;
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    AEClipInfo info{};
    if (AEParseClipboardWave(block, &info)) {
        const PCMWAVEFORMAT& f = info.format;
        CHECK(f.wf.nChannels == 1 || f.wf.nChannels == 2);
        CHECK(f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
        CHECK(f.wf.nBlockAlign == f.wf.nChannels * f.wBitsPerSample / 8);
        CHECK(info.offset + static_cast<unsigned long long>(info.frames) * f.wf.nBlockAlign <= size);
        // Converting is bounded by the frames it makes.
        if (static_cast<unsigned long long>(info.frames) * 22050 / f.wf.nSamplesPerSec < 200000) {
            AEClipInfo read{};
            int converted = 0;
            if (AEReadClipboardWave(block, 22050, 2, 16, &read, &converted) && converted) {
                const AEBufferRec* b = AEBuffer(converted);
                CHECK(b && b->format.wf.nChannels == 2 && b->format.wBitsPerSample == 16 &&
                      b->format.wf.nSamplesPerSec == 22050 && b->frames == read.frames);
                AEFreeBuffer(converted);
            }
        }
    }
    GlobalFree(block);
    return 0;
}
