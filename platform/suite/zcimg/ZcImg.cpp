// Bitmaps from image files and packed pixels, and back.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32cvt/Z32Cvt.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ProgressBar.h"

namespace {

constexpr int kModule = 17920;

// Records the error and gives 0, so a caller can refuse with one return statement. function is the
// number of the exported function (1 for imgPrepareBIH, 2 for imgCvtMemToDIB, up to 6 for
// imgCvtDIBToBuf) and place tells its checks apart.
int Fail(int code, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 0, kModule, function, place);
    return 0;
}

// Bytes of a stored row, rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120
// + 31) / 32 = 4 units, so 16 bytes. The product is formed in size_t so that a wide row does not
// overflow int.
size_t Stride(int width, int bits) {
    return ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
}

// What the strip procedure fills.
struct ReadTarget {
    BYTE* pixels = nullptr; // first stored row of the bitmap (the bottom row)
    // dataType is the layout of the rows that come in, bits the depth of the bitmap that goes out;
    // they describe different depths when to24 converts.
    int width = 0, height = 0, bits = 0, dataType = 0;
    size_t stride = 0;
    bool to24 = false;
    std::vector<RGBQUAD> table; // indexed types, for 24-bit results
    HWND progress = nullptr;
};

// Stores one strip of decoded rows in the bitmap that imgReadImage allocated, found through the
// request's lUser. The strip covers width pixels from column x and the given rows from row y,
// counted from the top. Gives 0 without writing when it reaches outside the image, otherwise 1.
int CALLBACK TakeRows(LPZFREADREQ request, int x, int y, int width, int rows, BYTE** strip) {
    auto* t = reinterpret_cast<ReadTarget*>(request->lUser);
    // The sums are formed in 64 bits, so a huge width or row count cannot wrap round and pass the
    // test.
    if (x < 0 || y < 0 || width <= 0 || x + static_cast<long long>(width) > t->width ||
        y + static_cast<long long>(rows) > t->height)
        return 0;
    for (int i = 0; i < rows; ++i) {
        const BYTE* in = strip[i];
        // Rows arrive counted from the top but are stored bottom row first: in an image 3 rows
        // high with a stride of 16, row 0 goes to offset 32 and row 2 to offset 0.
        BYTE* out = t->pixels + t->stride * static_cast<size_t>(t->height - 1 - (y + i));
        if (!t->to24) {
            switch (t->dataType) {
            case ZF_TYPE_RGB24:
                for (int k = 0; k < width; ++k) {
                    BYTE* o = out + 3 * static_cast<size_t>(x + k);
                    // Red, green, blue in the strip become blue, green, red in the bitmap.
                    o[0] = in[3 * k + 2], o[1] = in[3 * k + 1], o[2] = in[3 * k];
                }
                break;
            case ZF_TYPE_RGB16:
                std::memcpy(out + 2 * static_cast<size_t>(x), in, 2 * static_cast<size_t>(width));
                break;
            case ZF_TYPE_INDEX4:
                for (int k = 0; k < width; ++k) {
                    // The first pixel of a pair sits in the high four bits of its byte.
                    const int v = (in[k >> 1] >> ((k & 1) ? 0 : 4)) & 15;
                    const int px = x + k;
                    // The half of the byte that belongs to the neighbouring pixel is kept, since a
                    // strip may start at an odd column. At px = 3 the high half of byte 1 stays
                    // and the low half takes v.
                    out[px >> 1] = static_cast<BYTE>((out[px >> 1] & ((px & 1) ? 0xF0 : 0x0F)) | (v << ((px & 1) ? 0 : 4)));
                }
                break;
            default: // 8-bit indices or grey levels
                std::memcpy(out + x, in, static_cast<size_t>(width));
            }
            continue;
        }
        for (int k = 0; k < width; ++k) {
            BYTE* o = out + 3 * static_cast<size_t>(x + k);
            switch (t->dataType) {
            case ZF_TYPE_RGB24:
                o[0] = in[3 * k + 2], o[1] = in[3 * k + 1], o[2] = in[3 * k];
                break;
            case ZF_TYPE_RGB16: {
                const int w = in[2 * k] | (in[2 * k + 1] << 8);
                const int r = (w >> 10) & 31, g = (w >> 5) & 31, b = w & 31;
                // Five bits are widened to eight by repeating the top bits below, so the ends of
                // the range are met: 31 gives 248 | 7 = 255, 16 gives 128 | 4 = 132 and 0 stays 0.
                o[0] = static_cast<BYTE>((b << 3) | (b >> 2));
                o[1] = static_cast<BYTE>((g << 3) | (g >> 2));
                o[2] = static_cast<BYTE>((r << 3) | (r >> 2));
                break;
            }
            case ZF_TYPE_GRAY8:
                o[0] = o[1] = o[2] = in[k];
                break;
            default: {
                const int v = t->dataType == ZF_TYPE_INDEX4 ? (in[k >> 1] >> ((k & 1) ? 0 : 4)) & 15 : in[k];
                // The table has 16 entries for 4-bit and 256 for 8-bit indices, so no value read
                // here can lie beyond it, whatever the length of the file's palette.
                const RGBQUAD& q = t->table[v];
                o[0] = q.rgbBlue, o[1] = q.rgbGreen, o[2] = q.rgbRed;
            }
            }
        }
    }
    // The position is the row just below the strip, on the scale from 0 to the image height that
    // imgReadImage set.
    if (t->progress)
        SendMessage(t->progress, PBM_SETPOS, static_cast<WPARAM>(y + rows), 0);
    return 1;
}

} // namespace

int imgPrepareBIH(void* pBlock, int nWidth, int nHeight, int nBits) {
    const bool bitsOk = nBits == 1 || nBits == 4 || nBits == 8 || nBits == 16 || nBits == 24 || nBits == 32;
    // A negative height is refused too, so this function makes no top-down headers.
    if (!pBlock || nWidth <= 0 || nHeight <= 0 || !bitsOk)
        return Fail(3200, 1, 1);
    auto* bih = static_cast<BITMAPINFOHEADER*>(pBlock);
    *bih = BITMAPINFOHEADER{};
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biWidth = nWidth;
    bih->biHeight = nHeight;
    bih->biPlanes = 1;
    bih->biBitCount = static_cast<WORD>(nBits);
    bih->biCompression = BI_RGB;
    // For 5 x 3 pixels at 24 bits this is 16 * 3 = 48, padding included.
    bih->biSizeImage = static_cast<DWORD>(Stride(nWidth, nBits) * static_cast<size_t>(nHeight));
    bih->biClrUsed = nBits <= 8 ? 1u << nBits : 0;
    return 1;
}

int imgCvtMemToDIB(const BYTE* pMem, void* pDib) {
    if (!pMem || !pDib)
        return Fail(3200, 2, 1);
    const auto* bih = static_cast<const BITMAPINFOHEADER*>(pDib);
    // The lower limit on biHeight also keeps its negation below from overflowing, as it would for
    // the smallest int.
    if (bih->biSize < sizeof(BITMAPINFOHEADER) || bih->biBitCount != 24 || bih->biCompression != BI_RGB ||
        bih->biWidth <= 0 || bih->biHeight == 0 || bih->biWidth > CVT32_MAX_SIDE || bih->biHeight > CVT32_MAX_SIDE ||
        bih->biHeight < -CVT32_MAX_SIDE)
        return Fail(4020, 2, 2);
    const int width = bih->biWidth;
    const bool topDown = bih->biHeight < 0;
    const int height = topDown ? -bih->biHeight : bih->biHeight;
    const size_t stride = Stride(width, 24);
    // A 24-bit bitmap may still carry a colour table; its four-byte entries are skipped to reach
    // the rows.
    const size_t offset = bih->biSize + static_cast<size_t>(bih->biClrUsed) * 4;
    // The room can only be checked when the pointer belongs to a global block; for other memory
    // the caller must see to it. Dividing the room by the stride avoids a product that could
    // overflow: a 56-byte block with 16-byte rows holds (56 - 40) / 16 = 1 row, too few for a
    // height of 3.
    if (HGLOBAL h = GlobalHandle(pDib))
        if (GlobalSize(h) < offset || (GlobalSize(h) - offset) / stride < static_cast<size_t>(height))
            return Fail(4020, 2, 3);
    BYTE* base = static_cast<BYTE*>(pDib) + offset;
    for (int y = 0; y < height; ++y) {
        const BYTE* in = pMem + static_cast<size_t>(y) * width * 3;
        // The packed rows run from the top, so they are stored in reverse unless the header says
        // top-down. The padding bytes are left as they were.
        BYTE* out = base + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x)
            out[3 * x] = in[3 * x + 2], out[3 * x + 1] = in[3 * x + 1], out[3 * x + 2] = in[3 * x];
    }
    return 1;
}

int imgCvtDIBToMem(const void* pDib, BYTE* pMem, int nWidth, int nHeight) {
    if (!pDib || !pMem || nWidth <= 0 || nHeight <= 0)
        return Fail(3200, 3, 1);
    // Stays 0 for memory that is not a global block, as no size is known then.
    size_t blockSize = 0;
    if (HGLOBAL h = GlobalHandle(pDib))
        blockSize = GlobalSize(h);
    int w = 0, h = 0;
    std::vector<BYTE> rgb;
    if (!z32cvt::DibToRgb(pDib, blockSize, &w, &h, &rgb))
        return 0;
    const size_t outRow = static_cast<size_t>(nWidth) * 3;
    std::memset(pMem, 0, outRow * static_cast<size_t>(nHeight));
    // Only the overlap is copied. From 5 x 3 into 7 x 2 pixels, 15 of each 21-byte row are written
    // in two rows and the last 6 keep the zeros set above.
    const size_t run = static_cast<size_t>(std::min(w, nWidth)) * 3;
    for (int y = 0; y < std::min(h, nHeight); ++y)
        std::memcpy(pMem + outRow * y, rgb.data() + static_cast<size_t>(y) * w * 3, run);
    return 1;
}

int imgReadImage(const IMGREADREQ* pRequest, HGLOBAL* phDib) {
    if (!pRequest || !phDib || (pRequest->dwMode != IMG_READ_OWNDEPTH && pRequest->dwMode != IMG_READ_24BIT))
        return Fail(3200, 4, 1);
    auto* data = pRequest->hData ? static_cast<ZFFILEDATA*>(GlobalLock(pRequest->hData)) : nullptr;
    if (!data)
        return Fail(3200, 4, 2);
    // The block must be big enough for the structure before any of its fields is read.
    if (GlobalSize(pRequest->hData) < sizeof(ZFFILEDATA)) {
        GlobalUnlock(pRequest->hData);
        return Fail(3200, 4, 3);
    }
    // The description is copied and the palette entries are read before the unlock below, so
    // nothing after it points into the block.
    const ZFIMAGEDESC desc = pRequest->bThumbnail ? data->thumb : data->image;
    ReadTarget t;
    t.width = desc.lWidth;
    t.height = desc.lHeight;
    t.dataType = static_cast<int>(desc.dwDataType);
    std::vector<PALETTEENTRY> entries;
    if ((t.dataType == ZF_TYPE_INDEX8 || t.dataType == ZF_TYPE_INDEX4) && desc.hPalette) {
        // Without a buffer the call only tells the number of entries, which is capped at the 256
        // an 8-bit index can reach.
        const UINT n = std::min<UINT>(GetPaletteEntries(desc.hPalette, 0, 0, nullptr), 256);
        entries.resize(n);
        if (n)
            GetPaletteEntries(desc.hPalette, 0, n, entries.data());
    }
    GlobalUnlock(pRequest->hData);
    const bool known = t.dataType == ZF_TYPE_RGB24 || t.dataType == ZF_TYPE_RGB16 || t.dataType == ZF_TYPE_INDEX8 ||
                       t.dataType == ZF_TYPE_INDEX4 || t.dataType == ZF_TYPE_GRAY8;
    // The sizes come from the file data, so they are limited before they enter the allocation; the
    // pixel count is multiplied in 64 bits.
    if (!known || t.width <= 0 || t.height <= 0 || t.width > CVT32_MAX_SIDE || t.height > CVT32_MAX_SIDE ||
        static_cast<unsigned long long>(t.width) * t.height > CVT32_MAX_PIXELS)
        return Fail(4020, 4, 4);

    t.to24 = pRequest->dwMode == IMG_READ_24BIT;
    t.bits = t.to24 ? 24
                    : t.dataType == ZF_TYPE_RGB24   ? 24
                      : t.dataType == ZF_TYPE_RGB16 ? 16
                      : t.dataType == ZF_TYPE_INDEX4 ? 4
                                                     : 8;
    // Entries that the palette does not fill stay black, so an index beyond a short palette still
    // finds a colour.
    t.table.assign(t.dataType == ZF_TYPE_INDEX4 ? 16 : 256, RGBQUAD{0, 0, 0, 0});
    for (size_t i = 0; i < entries.size() && i < t.table.size(); ++i)
        t.table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    if (t.dataType == ZF_TYPE_GRAY8)
        for (int i = 0; i < 256; ++i)
            t.table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // Only bitmaps of 8 bits or less store the table. For a 24-bit result it stays in t, where
    // TakeRows looks the colours up.
    const size_t tableBytes = t.bits <= 8 ? t.table.size() * 4 : 0;
    t.stride = Stride(t.width, t.bits);
    // Zeroed memory gives clean row padding, and pixels that no strip covers come out as zero.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + tableBytes + t.stride * t.height);
    if (!h)
        return Fail(1001, 4, 5);
    BYTE* block = static_cast<BYTE*>(GlobalLock(h));
    imgPrepareBIH(block, t.width, t.height, t.bits);
    if (tableBytes) {
        reinterpret_cast<BITMAPINFOHEADER*>(block)->biClrUsed = static_cast<DWORD>(t.table.size());
        std::memcpy(block + 40, t.table.data(), tableBytes);
    }
    t.pixels = block + 40 + tableBytes;
    if (pRequest->hProgress && IsWindow(pRequest->hProgress)) {
        t.progress = pRequest->hProgress;
        SendMessage(t.progress, PBM_SETRANGE32, 0, t.height);
        SendMessage(t.progress, PBM_SETPOS, 0, 0);
    }
    // The address of t travels in lUser to TakeRows, so t and the locked block must stay in place
    // until zfFileRead returns.
    ZFREADREQ read{pRequest->hData, pRequest->bThumbnail, ZF_READ_COLOUR, reinterpret_cast<LPARAM>(&t)};
    const int ok = zfFileRead(&read, TakeRows);
    GlobalUnlock(h);
    // Zero and negative answers both count as failure. The half-filled bitmap is freed and *phDib
    // is not touched.
    if (ok <= 0) {
        GlobalFree(h);
        return 0; // the image-file library recorded why
    }
    *phDib = h;
    return 1;
}

int imgCvtDIBToBuf(HGLOBAL hDib, HBUF32* phBuf) {
    if (!hDib || !phBuf)
        return Fail(3200, 6, 1);
    const void* dib = GlobalLock(hDib);
    if (!dib)
        return Fail(3200, 6, 2);
    int w = 0, h = 0;
    std::vector<BYTE> rgb;
    const bool read = z32cvt::DibToRgb(dib, GlobalSize(hDib), &w, &h, &rgb);
    // The pixels are now in rgb, so the block can be unlocked before the result is looked at, and
    // both outcomes leave it unlocked.
    GlobalUnlock(hDib);
    if (!read)
        return 0;
    HBUF32 buf = nullptr;
    if (!buf32Alloc(&buf, 24, w, h, 0, nullptr))
        return Fail(1001, 6, 3);
    // From here on the buffer is owned by this function, so a failed copy must free it; *phBuf is
    // set only after the pixels are in.
    if (!buf32MergeMem(buf, 0, 0, rgb.data(), w, h)) {
        buf32Free(buf);
        return Fail(1001, 6, 4);
    }
    *phBuf = buf;
    return 1;
}
