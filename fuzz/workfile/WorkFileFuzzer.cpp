// The input becomes the streams of a work file (split at each "\n--\n":
// S1, S2, S4, S5, S6, then TS1..TS6 of frame 2), written as a compound
// file; the file is then described, read as a video (every frame and mask)
// and its misc data asked for. The whole input is also expanded as a
// compressed block into a target of the size its first four bytes give.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "files/framestore/ZCFReader.h"
#include "files/framestore/ZCFile.h"
#include "platform/com/CodePages.h"
#include "platform/kernel/Memory.h"
#include "platform/com/Storage.h"
#include "fuzz/StreamParts.h"

namespace {

class Expander : public CZCFile {
public:
    using CZCFile::fnDoDecompress;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_workfile_" + std::to_string(getpid()) + ".zfb";
    const std::vector<std::string> parts = fuzzparts::Split(data, size, 11);
    static const char* const root[] = {"S1", "S2", "S4", "S5", "S6"};
    static const char* const frame[] = {"TS1", "TS2", "TS3", "TS4", "TS5", "TS6"};
    IStorage* file = nullptr;
    if (FAILED(StgCreateDocfile(kn::ToOle(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &file)))
        return 0;
    for (size_t i = 0; i < parts.size() && i < 5; ++i)
        fuzzparts::Put(file, root[i], parts[i]);
    IStorage* sub = nullptr;
    if (SUCCEEDED(file->CreateStorage(kn::ToOle("PL0000000002").c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub))) {
        for (size_t i = 5; i < parts.size(); ++i)
            fuzzparts::Put(sub, frame[i - 5], parts[i]);
        sub->Release();
    }
    file->Release();

    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
    if (zcfFillFileInfo(&info) == 1 && zcfReadVideoBegin(&info, 0, nullptr, 0) == 1) {
        const int frames = static_cast<int>(std::min<DWORD>(info.dwFrames, 4));
        for (int n = 0; n < frames; ++n) {
            LPBITMAPINFOHEADER bih = nullptr;
            zcfReadVideo(&info, n, &bih);
            zcfReadMask(&info, n, &bih);
        }
        zcfReadVideoEnd(&info);
    }
    zcfFreeFileInfo(&info);
    char text[1024];
    zcfGetMiscData(path.c_str(), ZCF_MISC_CUES, text, sizeof text);
    zcfGetMiscData(path.c_str(), ZCF_MISC_DESCRIPTION2, text, sizeof text);
    void* preview = nullptr;
    if (zcfGetPreview(path.c_str(), &preview))
        GlobalFree(GlobalHandle(preview));

    if (size >= 4) {
        uint32_t want = 0;
        std::memcpy(&want, data, 4);
        std::vector<unsigned char> stored(data + 4, data + size), target(want % (1u << 20));
        Expander e;
        e.fnDoDecompress(stored.data(), static_cast<unsigned>(stored.size()), target.data(),
                         static_cast<unsigned>(target.size()));
    }
    ::unlink(path.c_str());
    return 0;
}
