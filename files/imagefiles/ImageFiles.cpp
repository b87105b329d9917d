// The image file writer: the block's set-up, the conversion of the host's
// picture, its thumbnail, the strips handed to the image-file library, and
// the backup of the file written over.

#include "files/imagefiles/ImageFiles.h"

#include "files/imagefiles/CreateImageDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/gdi/DeviceContext.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32cvt/Z32Cvt.h"
#include "platform/suite/z32tx/Z32Tx.h"
#include "platform/user/Resources.h"

namespace {

using imgfiles::BackupPath;
using imgfiles::FileExists;
using imgfiles::KindOf;

constexpr int kModule = 19462;
// Upper bound for both sides of a thumbnail; ThumbnailSize limits the longer side to it and
// derives the shorter one, so neither can exceed it.
constexpr int kThumbSide = 96;

// The state of the export in progress (exports never overlap).
struct WriteState {
    IMGHOSTPROC callback = nullptr;
    LPIMGHOST host = nullptr;
    HBUF32 image = nullptr; // what is written: converted, or the host's
    // Belongs to the host and is never freed here. It stays beside image so that ReleaseState can
    // tell a converted copy from the host's own buffer, and it is the 24-bit source the thumbnail
    // is made from.
    HBUF32 hostImage = nullptr;
    // The same handle as hostMask unless the mask had to be resized; only the resized copy is ours
    // to free.
    HBUF32 mask = nullptr;
    HBUF32 hostMask = nullptr;
    // Null when the format stores no thumbnail or one could not be made.
    HBUF32 thumbImage = nullptr;
    HBUF32 thumbMask = nullptr;
    // Pointers into strip, one per row. They are rebuilt on each call of StripProc because growing
    // strip can move its memory.
    std::vector<BYTE*> rows;
    std::vector<BYTE> strip;
    int strips = 0; // strips asked so far
};

// The strip procedure's parameters carry no pointer to this state, so it is shared through this
// one object: imgWriteImageFile fills it, StripProc reads it for each strip, and ReleaseState
// empties it before and after a write. A second export started meanwhile would free the buffers of
// the first.
WriteState g_state;
// Null means the library's own zfFileWrite; imgWriteImageFile looks at it anew for each write.
IMGFILEWRITER g_writer = nullptr;

// Returns 0 so that a caller can record a failure and return it in one statement. The place number
// differs from call to call and tells which step failed.
int Record(int code, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, kModule, 3, place);
    return 0;
}

// Asks for the code alone; the null arguments skip the other parts of the record.
int LastCode() {
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    return code;
}

std::string Text(int id) {
    char text[512] = {0};
    // The module is found from the address of a function in this library, so the text comes from
    // the library's own string table and not from the program's. A missing string gives an empty
    // text because the array starts zeroed.
    LoadString(kn::InstanceOfAddress(reinterpret_cast<const void*>(&imgInitImageData)), static_cast<UINT>(id), text,
               sizeof text);
    return text;
}

void FreeBuffer(HBUF32& buffer, HBUF32 keep = nullptr) {
    // With buffer equal to keep, only the reference is dropped, as the memory belongs to the host.
    // The handle is cleared either way, so releasing twice frees nothing twice.
    if (buffer && buffer != keep)
        buf32Free(buffer);
    buffer = nullptr;
}

void ReleaseState() {
    WriteState& s = g_state;
    // The written buffers are compared with the host's handles, so those handles may be cleared
    // only after these two calls.
    FreeBuffer(s.image, s.hostImage);
    FreeBuffer(s.mask, s.hostMask);
    FreeBuffer(s.thumbImage);
    FreeBuffer(s.thumbMask);
    s.rows.clear();
    s.rows.shrink_to_fit();
    s.strip.clear();
    s.strip.shrink_to_fit();
    s.strips = 0;
    // callback and host are left as they are: imgWriteImageFile still sends IMG_CB_END after
    // releasing the state, and clears both itself.
    s.hostImage = s.hostMask = nullptr;
}

int Call(int code, void* record) {
    // Without a callback the answer is 0, which imgWriteImageFile takes as no picture delivered
    // and StripProc as a failed strip.
    return g_state.callback ? g_state.callback(code, record) : 0;
}

// The thumbnail size of a picture: at most 96 x 96, keeping its aspect.
void ThumbnailSize(int width, int height, int* tw, int* th) {
    // The longer side is limited first and the other follows from it: 1920 x 1080 gives 96 and
    // 1080 * 96 / 1920 = 54, while 64 x 48 stays as it is. The product is taken in 64 bits so that
    // large sides do not overflow. A very flat 4000 x 10 would come to a height of 0, which the
    // last two lines raise to 1.
    if (width >= height) {
        *tw = std::min(width, kThumbSide);
        *th = static_cast<int>(static_cast<long long>(height) * *tw / width);
    } else {
        *th = std::min(height, kThumbSide);
        *tw = static_cast<int>(static_cast<long long>(width) * *th / height);
    }
    *tw = std::max(*tw, 1);
    *th = std::max(*th, 1);
}

// A picture of the thumbnail's size: resized when it is larger, else a copy.
HBUF32 ThumbnailOf(HBUF32 source, int tw, int th) {
    int w = 0, h = 0;
    if (!source || !buf32GetWHU(source, &w, &h, nullptr))
        return nullptr;
    // The result is a new buffer in both branches, even when nothing had to be resized, so the
    // caller can free it without touching the source.
    HBUF32 out = nullptr;
    if ((w > tw || h > th) && (w != tw || h != th)) {
        if (!z32TxBufResize(source, &out, tw, th, Z32TX_RESIZE_SMOOTH))
            return nullptr;
    } else if (!buf32DupBuf(source, &out)) {
        return nullptr;
    }
    return out;
}

// Brings a 24-bit picture to the block's type for the thumbnail: the
// image's own palette for 8 bits, 5-5-5 for 16.
HBUF32 InKind(HBUF32 rgb, const IMGDATA& d) {
    // Takes over rgb: it is either handed back unchanged or freed after the conversion, so the
    // caller keeps only the returned handle. A null from a failed ThumbnailOf passes straight
    // through.
    if (!rgb || d.image.dwDataType == ZF_TYPE_RGB24)
        return rgb;
    HBUF32 out = nullptr;
    // For 8 bits the palette imgCvtResizeBuf left in the block is used again, since picture and
    // thumbnail must share the same colour indexes.
    int ok = d.image.dwDataType == ZF_TYPE_INDEX8
                 ? cvt32BufType(CVT32_PAL_GIVEN, 0, CVT32_TYPE_RGB24, CVT32_TYPE_INDEX8, rgb, &out, nullptr,
                                d.image.hPalette, nullptr, 0, 0)
                 : cvt32BufType(0, 0, CVT32_TYPE_RGB24, static_cast<int>(d.image.dwDataType), rgb, &out, nullptr,
                                nullptr, nullptr, 0, 0);
    buf32Free(rgb);
    return ok ? out : nullptr;
}

// The strip procedure: rows of the picture (or its mask, or their
// thumbnails) copied out into one buffer, with a table of row pointers.
BYTE** CALLBACK StripProc(LPZFWRITEPARAM param, int x, int y, int width, int rows, DWORD flags, DWORD,
                          DWORD kind) {
    WriteState& s = g_state;
    const bool full = (flags & ZF_STRIP_FULL) != 0;
    const bool maskRows = (kind & ZF_WRITE_ALPHA) != 0;
    // A strip without ZF_STRIP_FULL comes from the thumbnail buffers and falls back to the
    // full-size one when there is no thumbnail.
    HBUF32 source = maskRows ? (full || !s.thumbMask ? s.mask : s.thumbMask)
                             : (full || !s.thumbImage ? s.image : s.thumbImage);
    int bw = 0, bh = 0, bpp = 0;
    if (!source || !buf32GetWHU(source, &bw, &bh, &bpp))
        return Record(1001, 20), nullptr;
    // The upper half of dwPixelWord holds the bits per pixel as imgWriteImageFile packed it: 24
    // bits give 3 bytes. Mask rows have one byte per pixel whatever the depth of the picture.
    const int bytes = maskRows ? 1 : static_cast<int>((param->dwPixelWord >> 16) / 8);
    // Only strips inside the picture, in the buffer's own depth.
    if (x < 0 || y < 0 || width <= 0 || rows <= 0 || static_cast<long long>(x) + width > bw ||
        static_cast<long long>(y) + rows > bh || bytes != bpp)
        return Record(1001, 21), nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytes);
    // An allocation failure is turned into an error record here, so that no exception runs through
    // the file library that called this procedure. The buffers only grow, so later strips of the
    // same size allocate nothing.
    try {
        if (s.strip.size() < rowBytes * static_cast<size_t>(rows))
            s.strip.resize(rowBytes * static_cast<size_t>(rows), 0);
        if (s.rows.size() < static_cast<size_t>(rows))
            s.rows.resize(static_cast<size_t>(rows), nullptr);
    } catch (const std::bad_alloc&) {
        return Record(1001, 22), nullptr;
    }
    // Thumbnail strips advance the counter too, but only full-size strips are reported to the
    // host.
    int index = s.strips++;
    if (full) {
        int answer = Call(IMG_CB_PROGRESS, &index);
        // A negative answer is the user's abort and returns its own marker without an error
        // record; 0 is a failure and records 4010; a positive answer goes on to the copy.
        if (answer < 0)
            return ZF_STRIP_ABORT;
        if (answer == 0)
            return Record(4010, 24), nullptr;
    }
    if (!buf32GetMem(source, x, y, width, rows, s.strip.data()))
        return Record(1001, 23), nullptr;
    // Rows lie packed without padding: at 64 pixels of 3 bytes a row takes 192 bytes, so row 2
    // starts at offset 384.
    for (int r = 0; r < rows; ++r)
        s.rows[static_cast<size_t>(r)] = s.strip.data() + rowBytes * static_cast<size_t>(r);
    return s.rows.data();
}

// Holds the block locked for a scope. data is null when the handle was null or the lock failed,
// and the destructor then leaves the handle alone. imgWriteImageFile uses this by clearing data
// before it unlocks the block for another function, then storing the new pointer.
struct LockedBlock {
    explicit LockedBlock(HGLOBAL h) : handle(h), data(h ? static_cast<IMGDATA*>(GlobalLock(h)) : nullptr) {}
    ~LockedBlock() {
        if (data)
            GlobalUnlock(handle);
    }
    IMGDATA* operator->() const { return data; }
    explicit operator bool() const { return data != nullptr; }
    HGLOBAL handle;
    IMGDATA* data;
};

} // namespace

namespace imgfiles {

// Buffer kind of a depth: 8 indexed, 16 5-5-5, 24 RGB.
int KindOf(int bits) {
    // Every depth other than 8 and 16 falls to the 24-bit kind, so callers that must refuse other
    // depths have to check first.
    return bits == 8 ? ZF_TYPE_INDEX8 : bits == 16 ? ZF_TYPE_RGB16 : ZF_TYPE_RGB24;
}

// The backup of a file: its extension replaced by "$#$", or "$#$" added
// when its name has none. Dots in folder names do not count.
std::string BackupPath(const std::string& path) {
    size_t name = path.find_last_of("/\\");
    name = name == std::string::npos ? 0 : name + 1;
    size_t dot = path.find_last_of('.');
    // A dot before the start of the name belongs to a folder: "a.b/pic" has its name at 4 and its
    // dot at 1, so it becomes "a.b/pic.$#$". For "shots/taken.PNG" the dot is kept and the result
    // is "shots/taken.$#$".
    if (dot == std::string::npos || dot < name)
        return path + ".$#$";
    return path.substr(0, dot + 1) + "$#$";
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // Folders and devices answer false, so the deletes and renames that depend on this check touch
    // plain files only.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace imgfiles

int imgInitImageData(HGLOBAL hData, int nWidth, int nHeight, int nBits) {
    LockedBlock d(hData);
    if (!d)
        return Record(3200, 1);
    d->image.lWidth = nWidth;
    d->image.lHeight = nHeight;
    d->image.dwBits = static_cast<DWORD>(nBits);
    // The handle is cleared without deleting a palette, so the block should be fresh or already
    // settled by imgFreeImageFile.
    d->image.hPalette = nullptr;
    int dpi = 72;
    if (HDC ic = CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) {
        if (int v = GetDeviceCaps(ic, LOGPIXELSX); v > 0)
            dpi = v;
        DeleteDC(ic);
    }
    d->image.dwXRes = d->image.dwYRes = static_cast<DWORD>(dpi);
    // Another depth leaves dwDataType as the block had it.
    if (nBits == 8 || nBits == 16 || nBits == 24)
        d->image.dwDataType = static_cast<DWORD>(KindOf(nBits));
    // Copied only after size, depth, resolution and data type are set, so the thumbnail
    // description starts with all of them.
    d->thumb = d->image;
    d->wKind = 0;
    d->lReserved692 = -1;
    return 1;
}

int imgCvtResizeBuf(HGLOBAL hData, HBUF32* phBuf, int bResize) {
    LockedBlock d(hData);
    if (!d || !phBuf || !*phBuf)
        return Record(3200, 10);
    if (bResize) {
        HBUF32 resized = nullptr;
        if (!z32TxBufResize(*phBuf, &resized, d->image.lWidth, d->image.lHeight, Z32TX_RESIZE_SMOOTH))
            return 0;
        *phBuf = resized;
    }
    // The block's data type alone decides about the conversion. A call made just for resizing
    // therefore also converts when the type is 8 or 16 bits; the source has to be a 24-bit buffer.
    if (d->image.dwDataType == ZF_TYPE_RGB24)
        return 1;
    // The old palette goes before the new conversion, so after a failed conversion the block holds
    // none rather than one that no longer fits.
    if (d->image.hPalette) {
        DeleteObject(d->image.hPalette);
        d->image.hPalette = nullptr;
    }
    HBUF32 converted = nullptr;
    HPALETTE palette = nullptr;
    const bool indexed = d->image.dwDataType == ZF_TYPE_INDEX8;
    if (!cvt32BufType(indexed ? CVT32_PAL_OPTIMISED : 0, 0, CVT32_TYPE_RGB24, static_cast<int>(d->image.dwDataType),
                      *phBuf, &converted, nullptr, nullptr, indexed ? &palette : nullptr, 0, 0)) {
        if (converted)
            buf32Free(converted);
        // After a resize *phBuf is the copy made above, not the caller's buffer, so it has to be
        // freed here.
        if (bResize)
            buf32Free(*phBuf);
        return 0;
    }
    if (bResize)
        buf32Free(*phBuf); // the resized copy; the caller's own stays
    d->image.hPalette = palette;
    *phBuf = converted;
    return 1;
}

int imgWriteImageFile(HGLOBAL hData, LPIMGHOST pHost) {
    if (!hData || !pHost)
        return Record(3200, 30);
    WriteState& s = g_state;
    ReleaseState();
    s.callback = pHost->pfnCallback;
    s.host = pHost;
    int result = 0;
    std::string path;
    {
        LockedBlock d(hData);
        if (!d)
            return Record(3200, 31);
        // Copied out because the library step and the clean-up need the path after the block is
        // unlocked.
        path = d->szPath;
        // Keeps an out-of-memory record, which names the cause better, and puts 4010 over anything
        // else.
        auto fail = [&](int place) {
            if (LastCode() != 1001)
                Record(4010, place);
            return 0;
        };
        // 1. The host's picture, with a status text in place of its folder.
        std::string folder(pHost->szFolder, strnlen(pHost->szFolder, sizeof pHost->szFolder));
        // szFolder is lent to the status text for this one callback and restored right after it,
        // because the library step later reads the real folder from it.
        std::snprintf(pHost->szFolder, sizeof pHost->szFolder, "%s", Text(32309).c_str());
        // Cleared first so that a handle left from an earlier exchange is not taken for the
        // picture.
        pHost->hSlot = nullptr;
        int delivered = Call(IMG_CB_IMAGE, pHost);
        std::snprintf(pHost->szFolder, sizeof pHost->szFolder, "%s", folder.c_str());
        s.hostImage = delivered ? static_cast<HBUF32>(pHost->hSlot) : nullptr;
        int iw = 0, ih = 0;
        if (!s.hostImage || !buf32GetWHU(s.hostImage, &iw, &ih, nullptr)) {
            result = fail(32);
        } else {
            // 2.
            d->bAlpha = 0;
            d->bThumbnail = 0;
            // A picture already at the wanted size needs no resampling; clearing the flag also
            // spares the mask and the thumbnail source.
            if (iw == d->image.lWidth && ih == d->image.lHeight)
                pHost->bResize = 0;
            // 3. What is written: the host's buffer is never changed.
            s.image = s.hostImage;
            bool ok = true;
            int maskAnswer = 0;
            if (pHost->bConvert || pHost->bResize) {
                // Stays the host's handle when nothing had to be made; ReleaseState recognises
                // that by comparing the two.
                HBUF32 made = s.hostImage;
                d.data = nullptr; // imgCvtResizeBuf locks the block itself
                GlobalUnlock(hData);
                ok = imgCvtResizeBuf(hData, &made, pHost->bResize) != 0;
                d.data = static_cast<IMGDATA*>(GlobalLock(hData));
                s.image = ok ? made : nullptr;
            }
            if (!ok) {
                // IMG_CB_END follows on this path as well, so a progress of one step is begun
                // before failing.
                pHost->nSteps = 1;
                Call(IMG_CB_BEGIN, pHost);
                result = fail(33);
            } else {
                // 4.
                pHost->nSteps = std::max(static_cast<int>(d->image.lHeight & 0xFFFF) - 1, 1);
                Call(IMG_CB_BEGIN, pHost);
                // 5. The mask.
                if (pHost->bSaveAlpha) {
                    pHost->hSlot = nullptr;
                    maskAnswer = Call(IMG_CB_MASK, pHost);
                    s.hostMask = static_cast<HBUF32>(pHost->hSlot);
                    s.mask = s.hostMask;
                    if (s.mask && pHost->bResize) {
                        HBUF32 resized = nullptr;
                        if (!z32TxBufResize(s.hostMask, &resized, d->image.lWidth, d->image.lHeight,
                                            Z32TX_RESIZE_SMOOTH)) {
                            s.mask = nullptr;
                            ok = false;
                        } else {
                            s.mask = resized;
                        }
                    }
                    // Alpha needs both a buffer in the slot and an answer other than 0; a host
                    // that answers 1 but leaves the slot empty gets a file without alpha.
                    d->bAlpha = s.mask && maskAnswer ? 1 : 0;
                }
                if (!ok)
                    result = fail(34);
            }
            if (ok && result == 0) {
                // 6. The thumbnail.
                HGLOBAL infoHandle = zfFileGetFormatInfo(static_cast<int>(d->dwFormat));
                bool storesThumbnail = false;
                if (infoHandle) {
                    if (auto* info = static_cast<ZFFORMATINFO*>(GlobalLock(infoHandle))) {
                        storesThumbnail = info->bThumbnail != 0;
                        GlobalUnlock(infoHandle);
                    }
                    GlobalFree(infoHandle);
                }
                if (storesThumbnail) {
                    int tw = 0, th = 0;
                    const int w = d->image.lWidth, h = d->image.lHeight;
                    ThumbnailSize(w, h, &tw, &th);
                    d->bThumbnail = 1;
                    d->thumb = d->image;
                    d->thumb.lWidth = tw;
                    d->thumb.lHeight = th;
                    // From the host's picture at the written size, in the written type.
                    HBUF32 base = s.hostImage;
                    HBUF32 scaled = nullptr;
                    // The host's picture is scaled again because s.image may already be in 8 or 16
                    // bits, while InKind converts from 24.
                    if (pHost->bResize && z32TxBufResize(s.hostImage, &scaled, w, h, Z32TX_RESIZE_SMOOTH))
                        base = scaled;
                    s.thumbImage = InKind(ThumbnailOf(base, tw, th), *d.data);
                    if (scaled)
                        buf32Free(scaled);
                    if (!s.thumbImage)
                        d->bThumbnail = 0;
                    // A picture with alpha needs both thumbnails. When the mask's cannot be made,
                    // the colour one is dropped too, so the block never announces half a pair.
                    if (d->bThumbnail && d->bAlpha) {
                        s.thumbMask = ThumbnailOf(s.mask, tw, th);
                        if (!s.thumbMask)
                            d->bThumbnail = 0;
                    }
                    if (!d->bThumbnail) {
                        FreeBuffer(s.thumbImage);
                        FreeBuffer(s.thumbMask);
                    }
                }
                // 7. The write.
                ZFWRITEPARAM param {};
                param.dwOne = 1;
                const bool withMask = d->bAlpha && maskAnswer > 0;
                param.dwMode = withMask ? (ZF_WRITE_COLOUR | ZF_WRITE_ALPHA) : ZF_WRITE_COLOUR;
                param.dwThumbMode = param.dwMode;
                param.bThumbnail = storesThumbnail ? 1 : 0;
                param.dwThumbWidth = static_cast<DWORD>(d->thumb.lWidth);
                param.dwThumbHeight = static_cast<DWORD>(d->thumb.lHeight);
                // Bits in the upper half, height in the lower: 24 bits and 48 rows give
                // 0x00180030. StripProc reads the upper half back to check the depth.
                param.dwPixelWord = (d->image.dwBits << 16) | (static_cast<DWORD>(d->image.lHeight) & 0xFFFFu);
                d.data = nullptr;
                GlobalUnlock(hData);
                // Reset so that a 1001 found by fail afterwards stems from this write and not from
                // an earlier step.
                c32ResetDLLErrInfo();
                result = (g_writer ? g_writer : zfFileWrite)(hData, &param, StripProc);
                d.data = static_cast<IMGDATA*>(GlobalLock(hData));
                if (result == 0)
                    fail(35);
            }
        }
    }
    // 9. The production library.
    if (result > 0 && pHost->bAddToLibrary)
        imgfiles::AddFileToLibrary(pHost, path);
    // 10.
    ReleaseState();
    // 11, 12.
    if (result <= 0 && FileExists(path))
        DeleteFile(path.c_str());
    Call(IMG_CB_END, pHost);
    s.callback = nullptr;
    s.host = nullptr;
    return result;
}

int imgFreeImageFile(HGLOBAL hData, LPIMGHOST pHost) {
    ReleaseState();
    if (pHost)
        imgfiles::DeleteItem(pHost);
    if (!hData)
        return 1;
    // The block is only read and its palette deleted; freeing the block itself stays with the
    // caller and must come after this call.
    LockedBlock d(hData);
    if (!d)
        return 1;
    if (d->image.hPalette) {
        DeleteObject(d->image.hPalette);
        d->image.hPalette = nullptr;
    }
    std::string path(d->szPath, strnlen(d->szPath, sizeof d->szPath));
    if (!path.empty()) {
        std::string backup = BackupPath(path);
        // With "taken.PNG" as the path, a missing file brings "taken.$#$" back under its old name,
        // while a present one makes that backup superfluous. The test is mere existence, which
        // works because imgWriteImageFile deletes a failed file first.
        if (!FileExists(path)) {
            if (FileExists(backup))
                MoveFile(backup.c_str(), path.c_str());
        } else if (FileExists(backup)) {
            DeleteFile(backup.c_str());
        }
    }
    return 1;
}

void imgSetFileWriter(IMGFILEWRITER pfnWriter) {
    g_writer = pfnWriter;
}
