// Preview pictures a user picks for the save dialog: the input is written
// as a bitmap file and read as the audio editor reads it (checked, then
// scaled to the preview's size); a refused picture must come back as the
// editor's message, never as a read beyond the file.

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEMessage.h"
#include "fuzz/FuzzCheck.h"
#include "platform/suite/aerc/Aerc.h"
#include "platform/user/TestDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<kn::TestDriver> driver = [] {
        setenv("KINOVIA_DISPLAY", "headless", 0);
        AEhResources = Get_AERC_InstanceHandle();
        return std::make_unique<kn::TestDriver>(); // answers the editor's message boxes
    }();
    static const std::string name = "/tmp/fuzz_aepreview_" + std::to_string(getpid()) + ".bmp";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // The check alone, on the bytes after the file header.
    if (size > 14) {
        const int refused = AECheckPreviewBitmap(data + 14, size - 14);
        CHECK(refused == 0 || (refused >= 7 && refused <= 10));
    }
    HGLOBAL picture = nullptr;
    if (AEReadPreviewFile(name.c_str(), &picture)) {
        CHECK(picture != nullptr);
        const BYTE* packed = static_cast<const BYTE*>(GlobalLock(picture));
        CHECK(AECheckPreviewBitmap(packed, GlobalSize(picture)) == 0);
        GlobalUnlock(picture);
        GlobalFree(picture);
    }
    return 0;
}
