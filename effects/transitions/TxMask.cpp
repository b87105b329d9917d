// The mask of mask transitions: the built-in mask, or an image file turned
// into an 8-bit grey bitmap, read once and kept by its path.

#include <cstring>

#include "effects/transitions/TxState.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32cvt/Z32Cvt.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zcimg/ZcImg.h"

using namespace vx;

namespace {

// Chooses the mask bitmap a transition works with and hands out a pointer into memory the catalog
// owns, so callers must not free it. vxGetMask takes the built-in mask or, for a file source,
// finds the path in the option data and has ReadMaskFile decode it to grey. One file mask is kept
// at a time, so reading another path ends the life of the pointer given before. When the file
// cannot be used, the caller gets the built-in mask together with a return of 0.
BITMAPINFOHEADER* Builtin() {
    return Cat().mask.empty() ? nullptr : reinterpret_cast<BITMAPINFOHEADER*>(Cat().mask.data());
}

// An image file as an 8-bit grey bitmap with a 256-entry table; empty when
// it cannot be read.
std::vector<BYTE> ReadMaskFile(const std::string& path) {
    std::vector<BYTE> result;
    HGLOBAL data = zfFileGetFileData(path.c_str(), nullptr);
    if (!data)
        return result;
    IMGREADREQ request{data, nullptr, 0, 0, IMG_READ_OWNDEPTH};
    HGLOBAL dib = nullptr;
    if (imgReadImage(&request, &dib) == 1 && dib) {
        HBUF32 buffer = nullptr, grey = nullptr;
        HPALETTE palette = nullptr;
        int type = 0;
        void* bits = GlobalLock(dib);
        if (bits && cvt32DIBPtrToBuf(bits, &buffer, &type, &palette)) {
            // If the conversion to grey fails, source stays at the unconverted buffer, and the
            // test before cvt32BufToDIB then leaves the result empty.
            HBUF32 source = buffer;
            if (type != CVT32_TYPE_GRAY8 && cvt32BufType(CVT32_PAL_OPTIMISED, 0, type, CVT32_TYPE_GRAY8,
                                                         buffer, &grey, nullptr, palette, nullptr, 0, 0))
                source = grey;
            HGLOBAL mask = nullptr;
            if ((source == grey || type == CVT32_TYPE_GRAY8) &&
                cvt32BufToDIB(source, CVT32_TYPE_GRAY8, nullptr, &mask)) {
                SIZE_T size = GlobalSize(mask);
                auto* p = static_cast<BYTE*>(GlobalLock(mask));
                if (p && size >= sizeof(BITMAPINFOHEADER)) {
                    result.assign(p, p + size);
                    // A count of 0 would also mean 256 colours at this depth; writing 256 spares
                    // readers that special case.
                    reinterpret_cast<BITMAPINFOHEADER*>(result.data())->biClrUsed = 256;
                }
                GlobalUnlock(mask);
                GlobalFree(mask);
            }
            if (grey)
                buf32Free(grey);
            buf32Free(buffer);
        }
        if (palette)
            DeleteObject(palette);
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
    GlobalFree(data);
    return result;
}

} // namespace

int CzTxEffect::vxGetMask(GETEFF* effect, BITMAPINFOHEADER** mask) {
    if (!mask)
        return 0;
    *mask = nullptr;
    // An effect without the mask capability is no error: it returns 1 with a null mask.
    if (!effect || !(effect->flags & VXCAP_MASK))
        return 1;
    if (effect->maskSource == VXMASK_NONE || effect->maskSource == VXMASK_BUILTIN) {
        // VXMASK_NONE is rewritten in the caller's record, so the effect names the built-in mask
        // from here on.
        effect->maskSource = VXMASK_BUILTIN;
        *mask = Builtin();
        return 1;
    }
    if (effect->maskSource != VXMASK_FILE) {
        Fail(3200, 20, 1);
        *mask = Builtin();
        return 0;
    }
    // The option data holds the path, terminated within its size.
    const char* text = static_cast<const char*>(effect->optionData);
    // The zero must lie within optionSize, or building the string below would read past the option
    // data.
    if (!text || !effect->optionSize || !std::memchr(text, 0, effect->optionSize)) {
        *mask = Builtin();
        return 0;
    }
    std::string path = text;
    Catalog& c = Cat();
    // Only the path text is compared, so a kept mask is served even after its file has gone from
    // the disk.
    if (path == c.maskPath && !c.fileMask.empty()) {
        *mask = reinterpret_cast<BITMAPINFOHEADER*>(c.fileMask.data());
        return 1;
    }
    std::vector<BYTE> read = ReadMaskFile(path);
    if (read.empty()) {
        *mask = Builtin();
        return 0;
    }
    // Reached only after a successful read, so a failed one leaves the mask kept before in place.
    c.maskPath = path;
    c.fileMask = std::move(read);
    *mask = reinterpret_cast<BITMAPINFOHEADER*>(c.fileMask.data());
    return 1;
}
