// Takes the input as the bytes of an image clip on the clipboard. The reader
// refuses anything but a whole clip of its version; a clip it takes has
// sides within its limit, a mask and an image of exactly the sizes the
// header gives (the copies are read through to their last byte), and writes
// again to the same bytes (the background's unused top byte cleared).
//
// Seeds: small clips of the stored layout (one with a mask, one without), in
// seeds/.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const UINT format = z32RegisterFX3CBFormat();
    CHECK(format != 0);
    CHECK(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    CHECK(block != nullptr);
    if (size)
        std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
    SetClipboardData(format, block);
    CloseClipboard();

    BYTE* image = nullptr;
    int w = -1, h = -1, transparency = -1;
    Z32SELREC rec;
    if (z32GetFX3CBData(nullptr, &image, &w, &h, &rec, &transparency)) {
        Z32FX3HEADER head;
        CHECK(kn::fx3::ReadHeader(data, size, &head));
        CHECK(w >= 1 && h >= 1 && w <= Z32FX3_MAX_SIDE && h <= Z32FX3_MAX_SIDE);
        CHECK(image != nullptr);
        // Every byte of the copies is there to read (the sanitizer sees a
        // short one).
        unsigned sum = 0;
        for (size_t i = 0; i < size_t(w) * size_t(h) * 3; ++i)
            sum += image[i];
        if (rec.pMask)
            for (size_t i = 0; i < size_t(rec.width) * size_t(rec.height); ++i)
                sum += rec.pMask[i];
        (void)sum;
        BYTE* again = nullptr;
        size_t n = 0;
        if (kn::fx3::Encode(image, w, h, rec, transparency, head.frameWidth, head.frameHeight,
                            COLORREF(head.background), &again, &n)) {
            // The same bytes, but for the background's unused top byte.
            CHECK(n <= size);
            std::vector<BYTE> want(data, data + n);
            want[offsetof(Z32FX3HEADER, background) + 3] = 0;
            CHECK(std::memcmp(again, want.data(), n) == 0);
            z32FX3Free(again);
        }
        z32FX3Free(image);
        z32FX3Free(rec.pMask);
    } else {
        CHECK(image == nullptr);
    }
    c32ResetDLLErrInfo();
    return 0;
}
