// Damaged image-sequence files: the input is written as a ".zis" file and
// read through the video file library and the image-sequence plug-in: its
// information, preview, texts, frames with masks and linked images. Every
// failure must come back as an error.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int sequences = zVideoInit() > 0 ? zVideoGetFormatIndex(0, VIO_ID_IMAGESEQUENCE) : -1;
    CHECK(sequences >= 0);
    static const std::string name = "/tmp/fuzz_zisfile_" + std::to_string(getpid()) + ".zis";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", name.c_str());
    if (zVideoGetFileInfo(&info) > 0) {
        // The library goes by the contents first: bytes another format
        // claims (a sound file, say) are read by it, frames or none. What
        // the image-sequence reader accepts has frames and a picture size.
        if (info.dwFormat == static_cast<DWORD>(sequences))
            CHECK(info.dwFrames > 0 && info.wWidth > 0 && info.wHeight > 0);
        LPBITMAPINFOHEADER preview = nullptr;
        if (zVideoGetPreview(&info, &preview) > 0 && preview)
            GlobalFree(GlobalHandle(preview));
        char text[64];
        for (int item : {VIO_MISC_SUBJECT, VIO_MISC_DESCRIPTION, VIO_MISC_COMPRESSION}) {
            zVideoGetMiscData(&info, item, nullptr, 0);
            zVideoGetMiscData(&info, item, text, sizeof text);
        }
        zVideoCheckAndLink(nullptr, &info, 0);
        int flags = 3;
        void* reader = nullptr;
        if (info.wWidth <= 4096 && info.wHeight <= 4096 && zVideoReadVideoBegin(&info, &flags, &reader, 0) > 0) {
            for (int frame : {0, 1, static_cast<int>(info.dwFrames)}) {
                LPBITMAPINFOHEADER colour = nullptr, mask = nullptr;
                zVideoReadVideo(&info, frame, &colour, &mask, reader);
            }
            zVideoReadVideoEnd(&info, reader);
        }
        CHECK(zVideoFreeFileInfo(&info) == 1);
    }
    c32ResetDLLErrInfo();
    return 0;
}
