// Reading image sequences: the format check, file information, preview
// and texts, frames with their masks, linked images and packaging.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "media/vio/imgseqio/ImgSeq.h"
#include "media/vio/imgseqio/ImgSeqIds.h"
#include "platform/base/Strings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"
#include "platform/mm/Mmio.h"
#include "platform/user/Clipboard.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace imgseq {
namespace {

namespace fs = std::filesystem;

constexpr FOURCC kZisq = mmioFOURCC('Z', 'I', 'S', 'Q');
constexpr FOURCC kDisp = mmioFOURCC('D', 'I', 'S', 'P');
constexpr FOURCC kInfo = mmioFOURCC('I', 'N', 'F', 'O');
constexpr FOURCC kIsbj = mmioFOURCC('I', 'S', 'B', 'J');
// Larger than any int, so no frame number that gets past the negative check in zvReadVideo can
// match it.
constexpr DWORD kNoFrame = 0x87654321;
// An upper bound on the preview allocation, whose size comes from a chunk length stored in the
// file.
constexpr DWORD kLargestPreview = 64u << 20;

// The read handle, a locked movable block.
struct ReadHandle {
    BITMAPINFOHEADER* colour; // header, colour table and bits, or null
    BITMAPINFOHEADER* mask;   // 8-bit mask, or null
    DWORD flags;              // 1 colour present, 2 mask present
    // Set before each of the two passes in zvReadVideo, so after a read that used both it holds
    // the alpha mode.
    DWORD mode;               // the read mode now (7 colour, 0x80000000 alpha)
    // Holds the index of the image really loaded, which for a request one past the end is the last
    // image.
    DWORD frame;              // the frame in the bitmaps, or kNoFrame
    HGLOBAL data;             // the image being read, or null
};

// Null means that zvGetFileInfo has not attached a block, or that zvFreeFileInfo has already taken
// it away.
FileBlock* BlockOf(LPVIOFILEINFO info) {
    return info ? static_cast<FileBlock*>(info->pPrivate) : nullptr;
}

// The first attempt keeps other programs from writing while the file is read. If that sharing mode
// is refused, for instance because a writer has it open, the second attempt asks for plain
// reading.
HMMIO OpenForReading(const char* path) {
    HMMIO h = mmioOpen(const_cast<LPSTR>(path), nullptr, MMIO_READ | MMIO_DENYWRITE);
    return h ? h : mmioOpen(const_cast<LPSTR>(path), nullptr, MMIO_READ);
}

// Opens a sequence file and descends into its form; the caller closes.
int OpenForm(const char* path, HMMIO* h, MMCKINFO* form, int module, int openPoint, int formPoint) {
    *h = OpenForReading(path);
    if (!*h)
        return Error(4004, module, openPoint);
    *form = MMCKINFO{};
    form->fccType = kZisq;
    if (mmioDescend(*h, form, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        mmioClose(*h, 0);
        *h = nullptr;
        return Error(4020, module, formPoint);
    }
    return 1;
}

// Copies a text chunk's bytes as misc data: size - 1 bytes at most and a
// zero.
int CopyChunkText(HMMIO h, DWORD bytes, LPSTR buffer, int size, int result, int readPoint) {
    if (!buffer)
        return result;
    if (size <= 0)
        return 0;
    // The size is at least 1 here, so the subtraction cannot wrap when it becomes unsigned.
    const DWORD n = std::min<DWORD>(bytes, static_cast<DWORD>(size - 1));
    // An empty chunk skips the read and yields an empty string.
    if (n && mmioRead(h, buffer, static_cast<LONG>(n)) != static_cast<LONG>(n))
        return Error(4020, MOD_FILEINFO, readPoint);
    buffer[n] = '\0';
    return result;
}

// The file system comparison sees through links and different spellings of one file. It reports an
// error when a file does not exist, and then equal text decides.
bool SamePath(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) || a == b;
}

// Copies a file without ever replacing one.
bool CopyNew(const std::string& from, const std::string& to) {
    std::error_code ec;
    return fs::copy_file(from, to, fs::copy_options::none, ec) && !ec;
}

bool MoveNew(const std::string& from, const std::string& to) {
    std::error_code ec;
    // A rename may silently replace an existing target on POSIX systems, so the target is looked
    // for first.
    if (fs::exists(to, ec))
        return false;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    // Another file system: copy, then remove the source.
    if (!CopyNew(from, to))
        return false;
    // The copy is complete by now, so the move counts as done even if the source cannot be
    // removed.
    fs::remove(from, ec);
    return true;
}

} // namespace
} // namespace imgseq

using namespace imgseq;

// Only the first 12 bytes are looked at: "RIFF", a four-byte length that is not checked, and the
// form type at offset 8. The chunks behind them are left to the functions that read them.
KN_EXTERN_C int zvCheckFormat(LPCSTR path) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return Error(4004, MOD_FILEINFO, 301);
    char head[12];
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < sizeof head)
        return Error(4020, MOD_FILEINFO, 302);
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "ZISQ", 4) != 0)
        return Error(4005, MOD_FILEINFO, 303);
    return 1;
}

// Fills the caller's record and hangs a FileBlock with the header on pPrivate. The frame, link and
// compression text functions work from that block, so this call comes before them; zvFreeFileInfo
// releases it.
KN_EXTERN_C int zvGetFileInfo(LPVIOFILEINFO info) {
    if (!info)
        return Error(3200, MOD_FILEINFO, 100);
    const int check = zvCheckFormat(info->szFileName);
    if (check <= 0)
        return check;
    ZisHeader h{};
    const int read = ReadHeader(info->szFileName, h, nullptr, MOD_FILEINFO, 100);
    if (read <= 0)
        return read;
    if (!HeaderValid(h))
        return Error(4020, MOD_FILEINFO, 105);
    // A first image stored as a Windows path is found on this machine.
    const std::string first = kn::MapStoredPath(h.szFirstImage);
    // A mapped path that would not fit with its closing zero is dropped, and the stored path
    // stays.
    if (first.size() < sizeof h.szFirstImage)
        std::snprintf(h.szFirstImage, sizeof h.szFirstImage, "%s", first.c_str());
    info->dwSize = sizeof(VIOFILEINFO);
    info->wWidth = h.wWidth;
    info->wHeight = h.wHeight;
    const std::string ext = ExtensionOf(h.szFirstImage);
    // Up to three characters are packed from the lowest address and the rest stays zero: "BMP"
    // becomes the bytes B, M, P, 0. The save code's HintExtension unpacks the same layout.
    info->dwCompression = 0;
    if (!ext.empty())
        std::memcpy(&info->dwCompression, ext.c_str(), std::min<size_t>(ext.size(), 3));
    WORD bits = h.wBits;
    // For a scalable sequence the depth comes from the first image itself instead of the header,
    // so that image must load for the call to succeed.
    if (h.wScalable) {
        int point = 0;
        HGLOBAL data = LoadImage(h.szFirstImage, &point);
        if (!data)
            return Error(-998, MOD_FILEINFO, 106);
        const ZFFILEDATA* d = static_cast<const ZFFILEDATA*>(GlobalLock(data));
        // The depth is copied out before the image data is unlocked and freed.
        bits = static_cast<WORD>(d->image.dwBits);
        GlobalUnlock(data);
        z32FileFreeFileData(data);
    }
    info->wBitCount = bits;
    info->dwFrames = h.dwFrames;
    info->dwRate = h.dwRate;
    info->dwFileKind = VIO_ID_IMAGESEQUENCE;
    info->wHasVideo = 1;
    info->wHasAudio = 0;
    // The block is attached last, so a failure above leaves pPrivate as it was, although other
    // fields of info may already be filled.
    FileBlock* block = static_cast<FileBlock*>(AllocLocked(sizeof(FileBlock)));
    if (!block)
        return Error(1001, MOD_FILEINFO, 107);
    block->header = h;
    info->pPrivate = block;
    return 1;
}

// Clearing pPrivate makes a second call return 0 instead of freeing the block twice.
KN_EXTERN_C int zvFreeFileInfo(LPVIOFILEINFO info) {
    if (!BlockOf(info))
        return 0;
    info->dwFileKind = 0;
    FreeLocked(info->pPrivate);
    info->pPrivate = nullptr;
    return 1;
}

// Returns 1 with a bitmap the caller then owns, 0 when the file has no DIB preview, or the error.
// It opens the file by name and needs no FileBlock.
KN_EXTERN_C int zvGetPreview(LPVIOFILEINFO info, LPBITMAPINFOHEADER* bitmap) {
    if (!info || !bitmap)
        return Error(3200, MOD_FILEINFO, 200);
    *bitmap = nullptr;
    HMMIO h = nullptr;
    MMCKINFO form{};
    const int open = OpenForm(info->szFileName, &h, &form, MOD_FILEINFO, 201, 202);
    if (open <= 0)
        return open;
    int result = 0;
    MMCKINFO chunk{};
    chunk.ckid = kDisp;
    // A file may hold several DISP chunks, each starting with a four-byte clipboard format. The
    // first one marked CF_DIB decides the result, good or bad.
    while (mmioDescend(h, &chunk, &form, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
        DWORD clip = 0;
        if (chunk.cksize < 4 || mmioRead(h, reinterpret_cast<LPSTR>(&clip), 4) != 4) {
            result = Error(4020, MOD_FILEINFO, 203);
            break;
        }
        if (clip != CF_DIB) {
            // Leaves the chunk so that the next search starts behind it and not in the middle of
            // its data.
            mmioAscend(h, &chunk, 0);
            continue;
        }
        // The smallest usable chunk is 44 bytes: 4 for the clipboard format and 40 for the
        // information header.
        if (chunk.cksize < 4 + sizeof(BITMAPINFOHEADER) || chunk.cksize > kLargestPreview) {
            result = Error(-998, MOD_FILEINFO, 207);
            break;
        }
        DWORD size = chunk.cksize - 4;
        BYTE* block = static_cast<BYTE*>(AllocLocked(size));
        if (!block) {
            result = Error(1001, MOD_FILEINFO, 204);
            break;
        }
        // The header is read alone first, so its sizes can be checked before the rest of the data
        // is accepted.
        if (mmioRead(h, reinterpret_cast<LPSTR>(block), 40) != 40) {
            FreeLocked(block);
            result = Error(4020, MOD_FILEINFO, 205);
            break;
        }
        // A bitmap file header in front: step back to the information header.
        if (block[0] == 'B' && block[1] == 'M') {
            // The file header takes 14 bytes and 40 have been read, so going back 26 lands on the
            // information header.
            if (size < 14 + 40 || mmioSeek(h, -26, SEEK_CUR) < 0 ||
                mmioRead(h, reinterpret_cast<LPSTR>(block), 40) != 40) {
                FreeLocked(block);
                result = Error(4020, MOD_FILEINFO, 206);
                break;
            }
            // Takes off the 4 format bytes and the 14 of the file header. The block was allocated
            // for the longer size, so the data still fits.
            size = chunk.cksize - 18;
        }
        const BITMAPINFOHEADER* b = reinterpret_cast<const BITMAPINFOHEADER*>(block);
        // A zero biClrUsed means a full table, so an 8-bit bitmap then counts 256 colours and a
        // 4-bit one 16.
        const size_t colours =
            b->biBitCount <= 8 ? (b->biClrUsed ? b->biClrUsed : (size_t(1) << b->biBitCount)) : 0;
        // The bytes the header promises. An 8-bit bitmap of 100 by 50 with a full table and rows
        // of 100 bytes needs 40 + 1024 + 5000 = 6064.
        const size_t need =
            40 + 4 * colours +
            static_cast<size_t>(Stride(std::max<LONG>(b->biWidth, 0), b->biBitCount)) * std::abs(b->biHeight);
        // Whoever draws the preview works out the table and bits from this header, so it must not
        // promise more than the chunk holds. Surplus bytes are accepted.
        if (b->biSize != 40 || b->biCompression != BI_RGB || b->biWidth <= 0 || b->biWidth > 32767 ||
            b->biHeight == 0 || std::abs(b->biHeight) > 32767 || colours > 256 || need > size) {
            FreeLocked(block);
            result = Error(-998, MOD_FILEINFO, 207);
            break;
        }
        if (mmioRead(h, reinterpret_cast<LPSTR>(block + 40), static_cast<LONG>(size - 40)) !=
            static_cast<LONG>(size - 40)) {
            FreeLocked(block);
            result = Error(4020, MOD_FILEINFO, 208);
            break;
        }
        *bitmap = reinterpret_cast<LPBITMAPINFOHEADER>(block);
        result = 1;
        break;
    }
    mmioClose(h, 0);
    return result;
}

// Returns the length with the closing zero, or 0 when the item is missing or unknown; a null
// buffer asks for that length alone. The compression text needs the FileBlock, while the other two
// items are read from the file anew.
KN_EXTERN_C int zvGetMiscData(LPVIOFILEINFO info, int item, LPSTR buffer, int size) {
    if (!info)
        return 0;
    if (item == VIO_MISC_COMPRESSION) {
        FileBlock* block = BlockOf(info);
        const int format = block ? FormatOfExtension(block->header.szFirstImage) : -1;
        if (format < 0)
            return 0;
        const std::string text = Plugin().formats[static_cast<size_t>(format)].szDesc;
        if (!buffer)
            return static_cast<int>(text.size()) + 1;
        if (size <= 0)
            return 0;
        // A 12-character text with a size of 5 stores four characters and a zero, yet the return
        // value is still 13.
        const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return static_cast<int>(text.size()) + 1;
    }
    if (item != VIO_MISC_SUBJECT && item != VIO_MISC_DESCRIPTION)
        return 0;
    const bool subject = item == VIO_MISC_SUBJECT;
    HMMIO h = nullptr;
    MMCKINFO form{};
    if (OpenForm(info->szFileName, &h, &form, MOD_FILEINFO, subject ? 501 : 601, subject ? 502 : 602) <= 0)
        return 0;
    int result = 0;
    if (subject) {
        MMCKINFO chunk{};
        chunk.ckid = kDisp;
        while (mmioDescend(h, &chunk, &form, MMIO_FINDCHUNK) == MMSYSERR_NOERROR) {
            DWORD clip = 0;
            if (chunk.cksize < 4 || mmioRead(h, reinterpret_cast<LPSTR>(&clip), 4) != 4) {
                result = Error(4020, MOD_FILEINFO, 503);
                break;
            }
            if (clip == CF_TEXT && chunk.cksize >= 4) {
                // The four format bytes are not text and the closing zero is added, so the length
                // is the chunk size minus 3: a chunk of 14 bytes gives 11.
                result =
                    CopyChunkText(h, chunk.cksize - 4, buffer, size, static_cast<int>(chunk.cksize) - 3, 504);
                break;
            }
            mmioAscend(h, &chunk, 0);
        }
    } else {
        MMCKINFO list{}, chunk{};
        list.fccType = kInfo;
        chunk.ckid = kIsbj;
        // The ISBJ chunk lies inside the INFO list, so the list found by the first search is the
        // parent for the second. If either is absent the result stays 0.
        if (mmioDescend(h, &list, &form, MMIO_FINDLIST) == MMSYSERR_NOERROR &&
            mmioDescend(h, &chunk, &list, MMIO_FINDCHUNK) == MMSYSERR_NOERROR)
            result = CopyChunkText(h, chunk.cksize, buffer, size, static_cast<int>(chunk.cksize) + 1, 603);
    }
    mmioClose(h, 0);
    return result;
}

// Bits 1 and 2 of flags ask for colour and mask, and the bits are cleared for a part that could
// not be allocated. The handle goes to zvReadVideo and then to zvReadVideoEnd.
KN_EXTERN_C int zvReadVideoBegin(LPVIOFILEINFO info, int* flags, void** out, int) {
    FileBlock* block = BlockOf(info);
    if (!block || !flags || !out)
        return Error(3200, MOD_READ, 100);
    *out = nullptr;
    if (!(*flags & 3))
        return Error(3200, MOD_READ, 100);
    ReadHandle* r = static_cast<ReadHandle*>(AllocLocked(sizeof(ReadHandle)));
    if (!r)
        return Error(1001, MOD_READ, 101);
    const ZisHeader& h = block->header;
    r->frame = kNoFrame;
    if (*flags & 1) {
        // Room for 256 table entries is reserved at any depth, so the colour table always fits in
        // front of the bits.
        const size_t bytes =
            sizeof(BITMAPINFOHEADER) + 4 * 256 + static_cast<size_t>(Stride(h.wWidth, h.wBits)) * h.wHeight;
        // If the colour buffer cannot be had but a mask was also asked for, reading goes on with
        // the mask alone.
        r->colour = h.wBits <= 32 ? static_cast<BITMAPINFOHEADER*>(AllocLocked(bytes)) : nullptr;
        if (r->colour) {
            r->flags |= 1;
        } else if (*flags & 2) {
            *flags &= ~1;
        } else {
            FreeLocked(r);
            return Error(1001, MOD_READ, 102);
        }
    }
    if (*flags & 2) {
        r->mask = static_cast<BITMAPINFOHEADER*>(AllocLocked(
            sizeof(BITMAPINFOHEADER) + 4 * 256 + static_cast<size_t>(Stride(h.wWidth, 8)) * h.wHeight));
        // There is no such fallback for the mask: without it the whole handle is given up, colour
        // buffer included.
        if (r->mask) {
            r->flags |= 2;
        } else {
            *flags &= ~2;
            FreeLocked(r->colour);
            FreeLocked(r);
            return Error(1001, MOD_READ, 103);
        }
    }
    *out = r;
    return 1;
}

// The bitmaps handed out belong to the handle. The next read of another frame overwrites them and
// zvReadVideoEnd frees them, so a caller that needs them longer must copy them.
KN_EXTERN_C int zvReadVideo(LPVIOFILEINFO info, int frame, LPBITMAPINFOHEADER* colour,
                            LPBITMAPINFOHEADER* mask, void* handle) {
    FileBlock* block = BlockOf(info);
    ReadHandle* r = static_cast<ReadHandle*>(handle);
    if (!block || !r || frame < 0)
        return Error(3200, MOD_READ, 200);
    const ZisHeader& h = block->header;
    auto give = [&] {
        if (colour)
            *colour = (r->flags & 1) ? r->colour : nullptr;
        if (mask)
            *mask = (r->flags & 2) ? r->mask : nullptr;
    };
    // Asking again for the loaded frame costs no file access.
    if (static_cast<DWORD>(frame) == r->frame) {
        give();
        return 1;
    }
    // A request for exactly dwFrames is allowed and gives the last image. With 10 frames, 10 loads
    // image 9 and 11 is an error.
    if (static_cast<DWORD>(frame) > h.dwFrames)
        return Error(-998, MOD_READ, 201);
    const int n = static_cast<DWORD>(frame) == h.dwFrames ? frame - 1 : frame;
    char name[MAX_PATH];
    // AdvanceName edits the name in place, so it gets a copy and the header keeps the first image.
    std::snprintf(name, sizeof name, "%s", h.szFirstImage);
    if (!AdvanceName(name, n))
        return Error(-998, MOD_READ, 301);
    int point = 0;
    HGLOBAL data = LoadImage(name, &point);
    if (!data)
        return Error(-998, MOD_READ, point);
    const ZFFILEDATA* d = static_cast<const ZFFILEDATA*>(GlobalLock(data));
    // The buffers were sized from the header in zvReadVideoBegin, so an image of another size must
    // not be read into them. Scalable images are excused from the depth test only.
    const bool sizeOk = d->image.lWidth == h.wWidth && d->image.lHeight == h.wHeight;
    const bool depthOk = h.wScalable || d->image.dwBits == h.wBits;
    GlobalUnlock(data);
    if (!sizeOk || !depthOk) {
        z32FileFreeFileData(data);
        return Error(-998, MOD_READ, sizeOk ? 303 : 304);
    }
    int result = 1;
    if (r->flags & 1) {
        r->mode = ZF_READ_COLOUR;
        if (!ReadColour(data, r->colour)) {
            // When a mask is wanted too, a colour failure merely drops the colour bit. It stays
            // dropped in the handle, so later frames deliver no colour either.
            if (r->flags & 2) {
                r->flags &= ~1u;
            } else {
                z32FileFreeFileData(data);
                return Error(-998, MOD_READ, 301);
            }
        }
    }
    if (r->flags & 2) {
        r->mode = ZF_READ_ALPHA;
        if (!ReadMask(data, r->mask, h.wWidth, h.wHeight)) {
            // The mask is dropped in the same way while colour remains; with neither left, the
            // read fails.
            if (r->flags & 1)
                r->flags &= ~2u;
            else
                result = Error(-998, MOD_READ, 305);
        }
    }
    z32FileFreeFileData(data);
    if (result > 0) {
        r->frame = static_cast<DWORD>(n);
        give();
    }
    return result;
}

// A null handle counts as already ended.
KN_EXTERN_C int zvReadVideoEnd(LPVIOFILEINFO, void* handle) {
    ReadHandle* r = static_cast<ReadHandle*>(handle);
    if (!r)
        return 1;
    FreeLocked(r->colour);
    FreeLocked(r->mask);
    if (r->data)
        z32FileFreeFileData(r->data);
    FreeLocked(r);
    return 1;
}

// Gives the path of the first image and the number of images; the other names follow by counting
// up from it. The path buffer passes to the caller.
KN_EXTERN_C int zvGetLinkedFiles(LPVIOFILEINFO info, void** block, int* count) {
    FileBlock* file = BlockOf(info);
    if (!file || !block || !count)
        return 0;
    char* path = static_cast<char*>(AllocLocked(MAX_PATH));
    if (!path)
        return Error(1001, MOD_GENERAL, 401);
    std::snprintf(path, MAX_PATH, "%s", file->header.szFirstImage);
    *block = path;
    *count = static_cast<int>(file->header.dwFrames);
    return 1;
}

// Returns 1 when all images are found. At the first gap the answer is 0, unless relinking is
// offered and accepted, and then the define dialog's result is passed on.
KN_EXTERN_C int zvCheckAndLink(HWND owner, LPVIOFILEINFO info, int offerRelink) {
    FileBlock* file = BlockOf(info);
    if (!file)
        return 0;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%s", file->header.szFirstImage);
    for (DWORD i = 0; i < file->header.dwFrames; ++i) {
        // A name that cannot be counted up is treated like a missing image. The last frame needs
        // no successor, so it is not stepped.
        if (!zfIsFileExist(name) || (i + 1 < file->header.dwFrames && !NextName(name, false))) {
            if (!offerRelink)
                return 0;
            if (MessageIdText(owner, MB_OKCANCEL, IDS_RELINKASK, Cut(info->szFileName, 50), MOD_READ, 301) !=
                IDOK)
                return 0;
            return RunDefineDialog(owner, info);
        }
    }
    return 1;
}

// Brings the images into the sequence file's folder, copying in mode 1 and moving in mode 2, and
// then points the header at them.
KN_EXTERN_C int zvPackage(int, LPCSTR path, int mode) {
    if (!path || (mode != 1 && mode != 2) || zvCheckFormat(path) <= 0)
        return 0;
    c32ResetDLLErrInfo();
    auto refuse = [] {
        MessageId(nullptr, MB_OK, IDS_PACKAGEFAILED, MOD_GENERAL, 301);
        return 0;
    };
    ZisHeader h{};
    // ReadHeader reports where the header lies in the file, and the rewrite below goes to that
    // place.
    long offset = 0;
    if (ReadHeader(path, h, &offset, MOD_GENERAL, 200) <= 0 || !HeaderValid(h))
        return refuse();
    const std::string first = kn::MapStoredPath(h.szFirstImage);
    const std::string folder = kn::PathFolder(path);
    // Every image and its place are checked before anything is copied: the
    // images must all exist, none may be the sequence file, and no other
    // file may lie where one goes.
    std::vector<std::pair<std::string, std::string>> moves;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%s", first.c_str());
    for (DWORD i = 0; i < h.dwFrames; ++i) {
        const std::string source = name;
        const std::string target = kn::JoinPath(folder, kn::PathFileName(source));
        if (!zfIsFileExist(source.c_str()) || SamePath(source, path) || SamePath(target, path) ||
            target.size() >= MAX_PATH)
            return refuse();
        // An image already in the folder needs no transfer and would otherwise be refused as an
        // existing target.
        if (!SamePath(source, target)) {
            std::error_code ec;
            if (fs::exists(target, ec))
                return refuse();
            moves.push_back({source, target});
        }
        if (i + 1 < h.dwFrames && !NextName(name, false))
            return refuse();
    }
    // The first failure ends the work before the header is touched, so the sequence file still
    // names the old places.
    for (const auto& m : moves)
        if (!(mode == 1 ? CopyNew(m.first, m.second) : MoveNew(m.first, m.second)))
            return refuse();
    const std::string newFirst = kn::JoinPath(folder, kn::PathFileName(first));
    std::snprintf(h.szFirstImage, sizeof h.szFirstImage, "%s", newFirst.c_str());
    // The header is rewritten in place; the file keeps its times.
    struct stat st {};
    // The times are taken before the file is opened for writing, because the write changes them.
    const bool times = stat(path, &st) == 0;
    // This mode does not truncate, so the chunks around the header survive, and the header is
    // overwritten at its own length.
    FILE* f = std::fopen(path, "r+b");
    if (!f || std::fseek(f, offset, SEEK_SET) != 0 || std::fwrite(&h, sizeof h, 1, f) != 1) {
        if (f)
            std::fclose(f);
        return refuse();
    }
    // Buffered bytes may reach the disk only here, so a failed close is a failed write.
    if (std::fclose(f) != 0)
        return refuse();
    if (times) {
        // Set after the close, since the final flush would otherwise stamp the file with a new
        // time.
        const struct timespec stamps[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, path, stamps, 0);
    }
    return 1;
}

KN_EXTERN_C int zvShowOpenOption(HWND owner, int) {
    return RunDefineDialog(owner, nullptr);
}
