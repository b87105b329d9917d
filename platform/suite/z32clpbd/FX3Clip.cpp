// The suite's image clip on the clipboard.

#include "platform/suite/z32clpbd/FX3Clip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/Dib.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Clipboard.h"

namespace {

constexpr int kModule = 19720; // this library in the suite's error record
constexpr int kBadClip = 4020;             // the clip cannot be read
// Together with the place number given to Fail, these tell which check of which function failed.
// ReadClip gets its number from the caller, so shared failures are recorded under the function
// that was called.
enum Function { kFnSet = 1, kFnGet = 2, kFnEncode = 3 };

void Fail(int code, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, kModule, function, place);
}

// Stores the lowest byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
// GetU32 is its inverse.
void PutU32(BYTE* at, uint32_t v) {
    at[0] = static_cast<BYTE>(v);
    at[1] = static_cast<BYTE>(v >> 8);
    at[2] = static_cast<BYTE>(v >> 16);
    at[3] = static_cast<BYTE>(v >> 24);
}

uint32_t GetU32(const BYTE* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// The header's words in their stored order.
constexpr size_t kWords = sizeof(Z32FX3HEADER) / 4;
// StoreHeader and LoadHeader move the header as 32-bit words. A field of another size would break
// that, even where the total still passes this check.
static_assert(kWords * 4 == sizeof(Z32FX3HEADER), "the header is made of words");

void StoreHeader(const Z32FX3HEADER& h, BYTE* out) {
    uint32_t words[kWords];
    std::memcpy(words, &h, sizeof h);
    for (size_t i = 0; i < kWords; ++i)
        PutU32(out + 4 * i, words[i]);
}

void LoadHeader(const BYTE* in, Z32FX3HEADER* h) {
    uint32_t words[kWords];
    for (size_t i = 0; i < kWords; ++i)
        words[i] = GetU32(in + 4 * i);
    std::memcpy(h, words, sizeof *h);
}

// The upper limit also keeps the byte counts made from two sides within reason, so sides are
// checked before ImageBytes or MaskBytes is relied on.
bool SideOk(int32_t side) {
    return side > 0 && side <= Z32FX3_MAX_SIDE;
}

// Three bytes a pixel with no padding between rows, unlike the rows of a DIB.
size_t ImageBytes(const Z32FX3HEADER& h) {
    return static_cast<size_t>(h.imageWidth) * static_cast<size_t>(h.imageHeight) * 3;
}

// The mask has one byte a pixel and its own size, which may differ from the image's. Without a
// mask the width and height are not looked at.
size_t MaskBytes(const Z32FX3HEADER& h) {
    return h.hasMask ? static_cast<size_t>(h.width) * static_cast<size_t>(h.height) : 0;
}

UINT g_format = 0;

// CF_DIB of the image merged over the background through the mask (where
// the mask has the image's size; else the image as it is).
HGLOBAL MakeDib(const Z32FX3HEADER& h, const BYTE* image, const BYTE* mask) {
    const int w = h.imageWidth, hgt = h.imageHeight;
    // Rows of a DIB end on a multiple of four bytes: 5 pixels are 15 bytes, and (15 + 3) with the
    // low two bits cleared is 16. The zeroed allocation leaves the padding at 0.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    const size_t bytes = sizeof(BITMAPINFOHEADER) + stride * static_cast<size_t>(hgt);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block)
        return nullptr;
    auto* out = static_cast<BYTE*>(GlobalLock(block));
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = w;
    bih.biHeight = hgt;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biCompression = BI_RGB;
    bih.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(hgt));
    std::memcpy(out, &bih, sizeof bih);
    // A mask of another size cannot be matched pixel by pixel, so the image is then written
    // unmerged.
    const bool useMask = mask && h.width == w && h.height == hgt;
    // A COLORREF keeps red in its lowest byte, so bg is in the same red, green, blue order as the
    // image.
    const int bg[3] = {static_cast<int>(h.background & 0xFF), static_cast<int>((h.background >> 8) & 0xFF),
                       static_cast<int>((h.background >> 16) & 0xFF)};
    for (int y = 0; y < hgt; ++y) {
        const BYTE* src = image + static_cast<size_t>(y) * static_cast<size_t>(w) * 3;
        // The image starts with its top row, while a DIB of positive height starts with the bottom
        // one.
        BYTE* dst = out + sizeof bih + static_cast<size_t>(hgt - 1 - y) * stride; // bottom row first
        for (int x = 0; x < w; ++x) {
            const int m = useMask ? mask[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]
                                  : 255;
            for (int c = 0; c < 3; ++c) {
                // A weighted mean; adding 127 before dividing rounds to the nearest value. Mask
                // 255 gives the image exactly and mask 0 the background; 200 over 0 with mask 128
                // is (25600 + 127) / 255 = 100.
                const int v = (src[3 * x + c] * m + bg[c] * (255 - m) + 127) / 255;
                dst[3 * x + (2 - c)] = static_cast<BYTE>(v); // blue, green, red
            }
        }
    }
    GlobalUnlock(block);
    return block;
}

} // namespace

// A request for 0 bytes becomes 1, so null can only mean that memory ran out.
void* z32FX3Alloc(size_t nBytes) {
    return std::malloc(nBytes ? nBytes : 1);
}

// Releases the blocks this library hands out. Null is allowed, which the error path of
// z32GetFX3CBData relies on.
void z32FX3Free(void* pBlock) {
    std::free(pBlock);
}

namespace kn::fx3 {

// Lays out one block: the header, then the image, then the mask if there is one. A 2 x 2 image
// with a 3 x 1 mask takes 12 + 3 bytes after the header. pImage and rec.pMask must hold as many
// bytes as their sizes call for, since only the sides can be checked. The outputs are set on
// success alone, and the caller then frees the block with z32FX3Free.
bool Encode(const BYTE* pImage, int nImageWidth, int nImageHeight, const Z32SELREC& rec, int nTransparency,
            int nFrameWidth, int nFrameHeight, COLORREF crBackground, BYTE** ppOut, size_t* pnSize) {
    if (!pImage || !ppOut || !pnSize || !SideOk(nImageWidth) || !SideOk(nImageHeight) ||
        (rec.pMask && (!SideOk(rec.width) || !SideOk(rec.height)))) {
        Fail(C32ERR_BADARGUMENT, kFnEncode, 1);
        return false;
    }
    Z32FX3HEADER h{};
    h.magic = Z32FX3_MAGIC;
    h.version = Z32FX3_VERSION;
    h.imageWidth = nImageWidth;
    h.imageHeight = nImageHeight;
    h.x = rec.x;
    h.y = rec.y;
    h.width = rec.width;
    h.height = rec.height;
    h.hasMask = rec.pMask ? 1 : 0;
    h.shape = rec.nShape;
    h.own = rec.nOwn;
    const RECT* rects[2] = {&rec.rcBounds, &rec.rcRepaint};
    int32_t* outs[2] = {h.bounds, h.repaint};
    for (int i = 0; i < 2; ++i) {
        outs[i][0] = rects[i]->left;
        outs[i][1] = rects[i]->top;
        outs[i][2] = rects[i]->right;
        outs[i][3] = rects[i]->bottom;
    }
    h.transparency = nTransparency;
    h.frameWidth = nFrameWidth;
    h.frameHeight = nFrameHeight;
    // Only the three colour bytes are kept; the top byte of a COLORREF can carry flags.
    h.background = crBackground & 0x00FFFFFFu;
    const size_t size = sizeof h + ImageBytes(h) + MaskBytes(h);
    auto* out = static_cast<BYTE*>(z32FX3Alloc(size));
    if (!out) {
        Fail(C32ERR_NOMEMORY, kFnEncode, 2);
        return false;
    }
    StoreHeader(h, out);
    std::memcpy(out + sizeof h, pImage, ImageBytes(h));
    if (h.hasMask)
        std::memcpy(out + sizeof h + ImageBytes(h), rec.pMask, MaskBytes(h));
    *ppOut = out;
    *pnSize = size;
    return true;
}

// Accepts a block only if its header is sound and the bytes it promises are there, so callers may
// copy the image and mask without further checks. *pHeader is written only on success.
bool ReadHeader(const BYTE* pData, size_t nSize, Z32FX3HEADER* pHeader) {
    if (!pData || nSize < sizeof(Z32FX3HEADER))
        return false;
    Z32FX3HEADER h;
    LoadHeader(pData, &h);
    if (h.magic != Z32FX3_MAGIC || h.version != Z32FX3_VERSION || !SideOk(h.imageWidth) ||
        !SideOk(h.imageHeight) || (h.hasMask != 0 && h.hasMask != 1) ||
        (h.hasMask && (!SideOk(h.width) || !SideOk(h.height))))
        return false;
    // Subtracts instead of adding up, and in this order, so that no step falls below zero: the
    // size test above covers the first subtraction and the first comparison the second. Extra
    // bytes at the end are accepted, because GlobalSize may report more than was asked for.
    if (nSize - sizeof h < ImageBytes(h) || nSize - sizeof h - ImageBytes(h) < MaskBytes(h))
        return false;
    *pHeader = h;
    return true;
}

} // namespace kn::fx3

UINT z32RegisterFX3CBFormat() {
    // Registered on first use and then kept. A failed registration leaves 0, so the next call
    // tries again.
    if (!g_format)
        g_format = RegisterClipboardFormatA("Quarro_FX3_Clip");
    return g_format;
}

BOOL z32IsFX3CBFormatAvailable() {
    // The format number must be known before asking; the question itself does not need the
    // clipboard to be open.
    const UINT format = z32RegisterFX3CBFormat();
    return format && IsClipboardFormatAvailable(format);
}

// Puts the clip on the clipboard twice, in the suite's own format and as CF_DIB for other
// programs. Both blocks are complete before the clipboard is opened, so a failure up to that point
// leaves its old contents in place.
int z32SetFX3CBData(HWND hwndOwner, const BYTE* pImage, int nImageWidth, int nImageHeight, const Z32SELREC* pRec,
                    int nTransparency, int nFrameWidth, int nFrameHeight, COLORREF crBackground) {
    const UINT format = z32RegisterFX3CBFormat();
    if (!pRec || !format) {
        Fail(C32ERR_BADARGUMENT, kFnSet, 1);
        return 0;
    }
    BYTE* bytes = nullptr;
    size_t size = 0;
    if (!kn::fx3::Encode(pImage, nImageWidth, nImageHeight, *pRec, nTransparency, nFrameWidth, nFrameHeight,
                         crBackground, &bytes, &size))
        return 0;
    Z32FX3HEADER h;
    // Reads back the header just encoded, so MakeDib works from the same values that a reader of
    // the clip will see.
    kn::fx3::ReadHeader(bytes, size, &h);
    HGLOBAL clip = GlobalAlloc(GMEM_MOVEABLE, size);
    HGLOBAL dib = clip ? MakeDib(h, pImage, pRec->pMask) : nullptr;
    if (!clip || !dib) {
        // No DIB needs freeing here: it is only made once clip exists, so this branch is entered
        // with dib null.
        if (clip)
            GlobalFree(clip);
        z32FX3Free(bytes);
        Fail(C32ERR_NOMEMORY, kFnSet, 2);
        return 0;
    }
    std::memcpy(GlobalLock(clip), bytes, size);
    GlobalUnlock(clip);
    z32FX3Free(bytes);
    if (!OpenClipboard(hwndOwner)) {
        // The clipboard has taken nothing yet, so both blocks still belong to this function.
        GlobalFree(clip);
        GlobalFree(dib);
        Fail(C32ERR_BADARGUMENT, kFnSet, 3);
        return 0;
    }
    EmptyClipboard();
    // On success the system owns the block and it must not be freed or changed any more; only a
    // refused block is freed here.
    const bool ok = SetClipboardData(format, clip) != nullptr;
    if (!ok)
        GlobalFree(clip);
    // A refused DIB does not fail the call, as the result depends on the suite's own format alone.
    if (!SetClipboardData(CF_DIB, dib))
        GlobalFree(dib);
    CloseClipboard();
    if (!ok) {
        Fail(C32ERR_NOMEMORY, kFnSet, 4);
        return 0;
    }
    return 1;
}

namespace {
// A copy of the clip on the clipboard, checked; false (error recorded) when
// there is none or it is damaged.
bool ReadClip(HWND owner, int function, BYTE** bytes, size_t* size, Z32FX3HEADER* h) {
    const UINT format = z32RegisterFX3CBFormat();
    if (!format || !OpenClipboard(owner)) {
        Fail(C32ERR_BADARGUMENT, function, 1);
        return false;
    }
    HANDLE data = GetClipboardData(format);
    // The size of the memory block, which may exceed the clip's own bytes. The whole block is
    // copied, and the header says how much of it counts.
    const size_t n = data ? GlobalSize(data) : 0;
    const BYTE* at = data ? static_cast<const BYTE*>(GlobalLock(data)) : nullptr;
    bool ok = at && kn::fx3::ReadHeader(at, n, h);
    if (ok) {
        *bytes = static_cast<BYTE*>(z32FX3Alloc(n));
        ok = *bytes != nullptr;
        if (ok) {
            // Copied while the clipboard is open, because the data belongs to it and may vanish
            // once it is closed.
            std::memcpy(*bytes, at, n);
            *size = n;
        }
    }
    if (at)
        GlobalUnlock(data);
    // Closed on good and bad data alike; other programs cannot open the clipboard until this is
    // done.
    CloseClipboard();
    if (!ok)
        Fail(kBadClip, function, 2);
    return ok;
}
} // namespace

// Hands back the image, the mask and the selection as separate blocks, which the caller frees with
// z32FX3Free. A null ppImage skips the image but not the mask, which arrives in pRec->pMask, null
// when the clip has none. The outputs are written only after every copy has succeeded.
int z32GetFX3CBData(HWND hwndOwner, BYTE** ppImage, int* pnImageWidth, int* pnImageHeight, Z32SELREC* pRec,
                    int* pnTransparency) {
    if (!pRec) {
        Fail(C32ERR_BADARGUMENT, kFnGet, 3);
        return 0;
    }
    BYTE* bytes = nullptr;
    size_t size = 0;
    Z32FX3HEADER h;
    if (!ReadClip(hwndOwner, kFnGet, &bytes, &size, &h))
        return 0;
    BYTE* image = nullptr;
    BYTE* mask = nullptr;
    if (ppImage) {
        image = static_cast<BYTE*>(z32FX3Alloc(ImageBytes(h)));
        if (image)
            std::memcpy(image, bytes + sizeof h, ImageBytes(h));
    }
    if (h.hasMask) {
        mask = static_cast<BYTE*>(z32FX3Alloc(MaskBytes(h)));
        if (mask)
            std::memcpy(mask, bytes + sizeof h + ImageBytes(h), MaskBytes(h));
    }
    // The header is a copy of its own, so the fields read below stay valid after this.
    z32FX3Free(bytes);
    // If one copy failed, the other is dropped too, so the caller never gets half a clip.
    if ((ppImage && !image) || (h.hasMask && !mask)) {
        z32FX3Free(image);
        z32FX3Free(mask);
        Fail(C32ERR_NOMEMORY, kFnGet, 4);
        return 0;
    }
    Z32SELREC rec;
    rec.x = h.x;
    rec.y = h.y;
    rec.width = h.width;
    rec.height = h.height;
    rec.pMask = mask;
    rec.nShape = h.shape;
    rec.nOwn = h.own;
    // The order left, top, right, bottom has to match the one Encode writes.
    rec.rcBounds = {h.bounds[0], h.bounds[1], h.bounds[2], h.bounds[3]};
    rec.rcRepaint = {h.repaint[0], h.repaint[1], h.repaint[2], h.repaint[3]};
    *pRec = rec;
    if (ppImage)
        *ppImage = image;
    if (pnImageWidth)
        *pnImageWidth = h.imageWidth;
    if (pnImageHeight)
        *pnImageHeight = h.imageHeight;
    if (pnTransparency)
        *pnTransparency = h.transparency;
    return 1;
}

int z32GetFX3CBFrame(int* pnFrameWidth, int* pnFrameHeight, COLORREF* pcrBackground) {
    BYTE* bytes = nullptr;
    size_t size = 0;
    Z32FX3HEADER h;
    // Goes through the same full check as z32GetFX3CBData, so a damaged clip yields no frame
    // either. A null owner is enough for reading.
    if (!ReadClip(nullptr, kFnGet, &bytes, &size, &h))
        return 0;
    // Only header fields are wanted, so the copied bytes go at once.
    z32FX3Free(bytes);
    if (pnFrameWidth)
        *pnFrameWidth = h.frameWidth;
    if (pnFrameHeight)
        *pnFrameHeight = h.frameHeight;
    if (pcrBackground)
        *pcrBackground = h.background;
    return 1;
}
