// The preview picture of a work file as the open dialog reads it: the input
// becomes the header stream (S1) and the picture stream (S3) of a compound
// file, split at the first "\n--\n". Whatever the header claims, a preview
// comes back only as a picture of at most 2048 x 2048 in a block of the size
// its header asks for, and nothing larger is ever allocated for it.

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/framestore/ZCFile.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/StreamParts.h"
#include "paintapp/dialogs/WorkFileDlg.h"
#include "paintapp/viewers/FrameViewers.h"
#include "platform/com/CodePages.h"
#include "platform/com/Storage.h"
#include "platform/kernel/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_workfilepreview_" + std::to_string(getpid()) + ".zfb";
    const std::vector<std::string> parts = fuzzparts::Split(data, size, 2);
    IStorage* file = nullptr;
    if (FAILED(StgCreateDocfile(kn::ToOle(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                &file)))
        return 0;
    fuzzparts::Put(file, "S1", parts[0]);
    if (parts.size() > 1)
        fuzzparts::Put(file, "S3", parts[1]);
    file->Release();

    CZCFile zcf;
    tagZCFHEADER header{};
    if (zcf.fnOpenZCFile(path.c_str(), 1) && zcf.fnLoadHeader(&header, sizeof header)) {
        if (HGLOBAL dib = FrbLoadWorkFilePreview(zcf, header)) {
            const auto* h = static_cast<const BITMAPINFOHEADER*>(::GlobalLock(dib));
            CHECK(h != nullptr);
            CHECK(h->biSize == 40);
            CHECK(h->biWidth >= 1 && h->biWidth <= 2048);
            CHECK(h->biHeight >= 1 && h->biHeight <= 2048);
            CHECK(h->biBitCount == 1 || h->biBitCount == 4 || h->biBitCount == 8 || h->biBitCount == 24);
            CHECK(FrbLibraryDibSize(h) <= ::GlobalSize(dib));
            ::GlobalUnlock(dib);
            ::GlobalFree(dib);
        }
    }
    zcf.fnCloseZCFile(0);
    ::unlink(path.c_str());
    return 0;
}
