// The sequence file (RIFF form "ZISQ") and the images it names, read
// through the image-file library.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "media/vio/imgseqio/ImgSeq.h"
#include "media/vio/imgseqio/ImgSeqIds.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/mm/Mmio.h"
#include "platform/user/Clipboard.h"

namespace imgseq {
namespace {

// The tags shared by reading and writing: the form ZISQ holds an ISHR chunk with the raw
// ZisHeader, then optional DISP chunks for the preview and the subject, and a LIST of type INFO
// whose ISBJ item is the description. Changing one breaks the reading of files already written.
constexpr FOURCC kZisq = mmioFOURCC('Z', 'I', 'S', 'Q');
constexpr FOURCC kIshr = mmioFOURCC('I', 'S', 'H', 'R');
constexpr FOURCC kDisp = mmioFOURCC('D', 'I', 'S', 'P');
constexpr FOURCC kInfo = mmioFOURCC('I', 'N', 'F', 'O');
constexpr FOURCC kIsbj = mmioFOURCC('I', 'S', 'B', 'J');

// The second try drops the deny-write sharing, so a sequence that another program holds open for
// writing can still be read.
HMMIO OpenForReading(const char* path) {
    HMMIO h = mmioOpen(const_cast<LPSTR>(path), nullptr, MMIO_READ | MMIO_DENYWRITE);
    return h ? h : mmioOpen(const_cast<LPSTR>(path), nullptr, MMIO_READ);
}

// The bytes of a packed bitmap: header, colour table (or masks) and rows.
size_t DibBytes(const BITMAPINFOHEADER* b) {
    // 0 means there is no usable bitmap; WriteSequenceFile then leaves out the preview chunk and
    // goes on without an error.
    if (!b || b->biSize < sizeof(BITMAPINFOHEADER) || b->biWidth <= 0 || b->biHeight == 0)
        return 0;
    // Up to 8 bits, a biClrUsed of 0 stands for the full table, so 8 bits give 256 entries; above
    // 8 bits, 0 really means no table.
    size_t colours =
        b->biBitCount <= 8 ? (b->biClrUsed ? b->biClrUsed : (size_t(1) << b->biBitCount)) : b->biClrUsed;
    if (b->biCompression == BI_BITFIELDS)
        colours += 3;
    // biSizeImage may be 0 for plain rows, so the size is worked out then. The height counts
    // without its sign because top-down bitmaps have a negative one. A 96 x 72 bitmap of 24 bits
    // gives 288 * 72 = 20736 bytes of rows, 20776 with the 40-byte header.
    const size_t rows = b->biSizeImage
                            ? b->biSizeImage
                            : static_cast<size_t>(Stride(b->biWidth, b->biBitCount)) * std::abs(b->biHeight);
    return b->biSize + 4 * colours + rows;
}

// Where StoreRows puts the rows it is handed. The reader passes its address through lUser from its
// own stack, so it is good only while that zfFileRead call runs.
struct RowTarget {
    BYTE* bits;
    int stride;
    int height;
    int bytesPerPixel; // 0 for 4-bit rows
    bool swap;         // red first in the rows, blue first in the bitmap
};

int CALLBACK StoreRows(LPZFREADREQ request, int x, int y, int width, int rows, BYTE** table) {
    const RowTarget& t = *reinterpret_cast<const RowTarget*>(request->lUser);
    for (int i = 0; i < rows; ++i) {
        const int row = y + i;
        if (row < 0 || row >= t.height)
            continue;
        BYTE* dst = t.bits + static_cast<size_t>(t.stride) * (t.height - 1 - row);
        if (t.bytesPerPixel == 0) {
            // Two pixels share a byte: a row of 21 pixels copies 11 bytes, and the limit keeps the
            // copy inside the stride. x must be even for the pixels to line up.
            std::memcpy(dst + x / 2, table[i], std::min<size_t>((width + 1) / 2, t.stride - x / 2));
        } else if (t.swap) {
            BYTE* d = dst + static_cast<size_t>(x) * 3;
            const BYTE* s = table[i];
            for (int p = 0; p < width; ++p, d += 3, s += 3)
                d[0] = s[2], d[1] = s[1], d[2] = s[0];
        } else {
            std::memcpy(dst + static_cast<size_t>(x) * t.bytesPerPixel, table[i],
                        static_cast<size_t>(width) * t.bytesPerPixel);
        }
    }
    return 1;
}

void GreyRamp(RGBQUAD* table) {
    for (int i = 0; i < 256; ++i)
        table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
}

// Scales the size to touch the box while keeping its proportions, upwards as well as downwards. An
// unset size (0 or less) stays as it is.
void Fit(ZFIMAGEDESC& d, int boxWidth, int boxHeight) {
    if (d.lWidth <= 0 || d.lHeight <= 0)
        return;
    // Cross-multiplying compares the two ratios without division, in 64 bits so that large sizes
    // cannot overflow. 1000 x 500 in 640 x 480: 480000 > 320000, so the width is the limit and the
    // result is 640 x 320.
    if (d.lWidth * static_cast<int64_t>(boxHeight) > d.lHeight * static_cast<int64_t>(boxWidth)) {
        // The new height needs the old width, so lWidth is overwritten only afterwards. The
        // minimum of 1 keeps a very flat image from rounding down to no rows.
        d.lHeight =
            std::max<LONG>(1, static_cast<LONG>(static_cast<int64_t>(d.lHeight) * boxWidth / d.lWidth));
        d.lWidth = boxWidth;
    } else {
        d.lWidth =
            std::max<LONG>(1, static_cast<LONG>(static_cast<int64_t>(d.lWidth) * boxHeight / d.lHeight));
        d.lHeight = boxHeight;
    }
}

} // namespace

// A zero in one of these fields makes the header unusable. ReadHeader does not call this, so its
// callers have to ask for themselves.
bool HeaderValid(const ZisHeader& h) {
    return h.dwFrames != 0 && h.dwRate != 0 && h.wWidth != 0 && h.wHeight != 0 && h.wBits != 0;
}

// Reads the header chunk straight into the struct. The error points count up from base: +1 open,
// +2 no ZISQ form, +3 no ISHR chunk, +4 too short or unreadable. A longer chunk is accepted and
// its tail ignored; *offset, the place of the header's bytes in the file, is set only on success.
int ReadHeader(const char* path, ZisHeader& header, long* offset, int module, int base) {
    HMMIO h = OpenForReading(path);
    if (!h)
        return Error(4004, module, base + 1);
    MMCKINFO form{}, chunk{};
    form.fccType = kZisq;
    int result = 1;
    if (mmioDescend(h, &form, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        result = Error(4020, module, base + 2);
    } else {
        chunk.ckid = kIshr;
        if (mmioDescend(h, &chunk, &form, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
            result = Error(4020, module, base + 3);
        else if (chunk.cksize < sizeof(ZisHeader) ||
                 mmioRead(h, reinterpret_cast<LPSTR>(&header), sizeof header) !=
                     static_cast<LONG>(sizeof header))
            result = Error(4020, module, base + 4);
        else if (offset)
            *offset = static_cast<long>(chunk.dwDataOffset);
    }
    mmioClose(h, 0);
    // The texts come from the file and may fill their arrays to the end, so they are closed here
    // before anyone uses them as strings.
    header.szSequence[sizeof header.szSequence - 1] = '\0';
    header.szFirstImage[sizeof header.szFirstImage - 1] = '\0';
    return result;
}

// Writes everything to a temporary file first and renames it at the end, so a failure leaves an
// existing sequence at the path untouched. The temporary sits in the same folder because a rename
// cannot cross file systems: /a/b.zis is built as /a/.~123.b.zis.tmp in process 123.
int WriteSequenceFile(const std::string& path, const ZisHeader& header, const SequenceTexts& texts) {
    const size_t slash = path.find_last_of('/');
    const std::string temporary = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
                                  "/.~" + std::to_string(getpid()) + "." +
                                  (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
    HMMIO h = mmioOpen(const_cast<LPSTR>(temporary.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    if (!h)
        return Error(4008, MOD_SAVE, 101);
    int failed = 0;
    // Keeps the first failure only; later steps test it and are skipped, so the reported point
    // names the original cause.
    auto fail = [&](int point) {
        if (!failed)
            failed = point;
    };
    MMCKINFO form{};
    form.fccType = kZisq;
    if (mmioCreateChunk(h, &form, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        fail(601);
    MMCKINFO chunk{};
    chunk.ckid = kIshr;
    if (!failed && mmioCreateChunk(h, &chunk, 0) != MMSYSERR_NOERROR)
        fail(603);
    if (!failed && (mmioWrite(h, reinterpret_cast<const char*>(&header), sizeof header) != sizeof header ||
                    mmioAscend(h, &chunk, 0) != MMSYSERR_NOERROR))
        fail(604);
    // A chunk of the clipboard format's dword and the bytes given.
    auto disp = [&](DWORD clipFormat, const void* bytes, size_t size, int point) {
        // Each call owns four points in a row: with 1201, a failure to write the bitmap's bytes
        // reports 1203.
        MMCKINFO c{};
        c.ckid = kDisp;
        if (mmioCreateChunk(h, &c, 0) != MMSYSERR_NOERROR)
            return fail(point);
        if (mmioWrite(h, reinterpret_cast<const char*>(&clipFormat), 4) != 4)
            return fail(point + 1);
        if (mmioWrite(h, static_cast<const char*>(bytes), static_cast<LONG>(size)) != static_cast<LONG>(size))
            return fail(point + 2);
        // Ascending fills in the chunk's size, so it has to follow the last write.
        if (mmioAscend(h, &c, 0) != MMSYSERR_NOERROR)
            fail(point + 3);
    };
    if (!failed && texts.preview) {
        const size_t bytes = DibBytes(texts.preview);
        if (bytes)
            disp(CF_DIB, texts.preview, bytes, 1201);
    }
    if (!failed && !texts.subject.empty())
        disp(CF_TEXT, texts.subject.c_str(), texts.subject.size() + 1, 1205);
    // The item is closed before its list, since the list's size includes the finished item.
    if (!failed && !texts.description.empty()) {
        MMCKINFO list{}, item{};
        list.fccType = kInfo;
        item.ckid = kIsbj;
        if (mmioCreateChunk(h, &list, MMIO_CREATELIST) != MMSYSERR_NOERROR)
            fail(1209);
        else if (mmioCreateChunk(h, &item, 0) != MMSYSERR_NOERROR)
            fail(1210);
        else if (mmioWrite(h, texts.description.c_str(), static_cast<LONG>(texts.description.size() + 1)) !=
                 static_cast<LONG>(texts.description.size() + 1))
            fail(1211);
        else if (mmioAscend(h, &item, 0) != MMSYSERR_NOERROR)
            fail(1212);
        else if (mmioAscend(h, &list, 0) != MMSYSERR_NOERROR)
            fail(1213);
    }
    if (!failed && mmioAscend(h, &form, 0) != MMSYSERR_NOERROR)
        fail(1214);
    // Closing runs after a failure too, which releases the file before it is removed; it can
    // itself fail when buffered bytes are flushed.
    if (mmioClose(h, 0) != MMSYSERR_NOERROR)
        fail(1214);
    if (failed) {
        std::remove(temporary.c_str());
        return Error(2003, MOD_SAVE, failed);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Error(4008, MOD_SAVE, 101);
    }
    return 1;
}

// Returns the image library's block, which the caller owns and frees with z32FileFreeFileData.
// *point is written only when null comes back: 301 for an unreadable file, 302 for a data type
// outside the five accepted.
HGLOBAL LoadImage(const char* path, int* point) {
    const std::string ext = ExtensionOf(path);
    HGLOBAL data = zfFileGetFileData(path, ext.empty() ? nullptr : ext.c_str());
    if (!data) {
        *point = 301;
        return nullptr;
    }
    ZFFILEDATA* d = static_cast<ZFFILEDATA*>(GlobalLock(data));
    const DWORD type = d->image.dwDataType;
    const bool ok = type == ZF_TYPE_RGB24 || type == ZF_TYPE_INDEX8 || type == ZF_TYPE_INDEX4 ||
                    type == ZF_TYPE_RGB16 || type == ZF_TYPE_GRAY8;
    if (ok) {
        if (d->wKind == ZF_KIND_SCALABLE)
            Fit(d->image, 640, 480);
        if (d->thumb.lWidth == -1)
            Fit(d->thumb, 96, 96);
    }
    GlobalUnlock(data);
    if (!ok) {
        z32FileFreeFileData(data);
        *point = 302;
        return nullptr;
    }
    return data;
}

// Fills a packed bitmap: header, colour table, then rows. The caller's buffer must have room for
// all three.
int ReadColour(HGLOBAL data, BITMAPINFOHEADER* bitmap) {
    ZFFILEDATA* d = static_cast<ZFFILEDATA*>(GlobalLock(data));
    const int width = d->image.lWidth, height = d->image.lHeight;
    const int bits = static_cast<int>(d->image.dwBits);
    *bitmap = BITMAPINFOHEADER{};
    bitmap->biSize = sizeof(BITMAPINFOHEADER);
    bitmap->biWidth = width;
    bitmap->biHeight = height;
    bitmap->biPlanes = 1;
    bitmap->biBitCount = static_cast<WORD>(bits);
    bitmap->biSizeImage = static_cast<DWORD>(Stride(width, bits) * height);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(bitmap + 1);
    int colours = 0;
    const DWORD type = d->image.dwDataType;
    if (type == ZF_TYPE_INDEX8 || type == ZF_TYPE_INDEX4) {
        // Asked with no array, GetPaletteEntries returns just the number of entries.
        const UINT count = d->image.hPalette ? GetPaletteEntries(d->image.hPalette, 0, 0, nullptr) : 0;
        if (count) {
            colours = static_cast<int>(std::min<UINT>(count, type == ZF_TYPE_INDEX4 ? 16 : 256));
            std::vector<PALETTEENTRY> entries(count);
            GetPaletteEntries(d->image.hPalette, 0, count, entries.data());
            for (int i = 0; i < colours; ++i)
                table[i] = {entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
        }
    }
    // Grey images carry no palette, and 8-bit indexes without one are shown as greys too.
    if ((type == ZF_TYPE_GRAY8 || (type == ZF_TYPE_INDEX8 && colours == 0))) {
        GreyRamp(table);
        colours = 256;
    }
    bitmap->biClrUsed = static_cast<DWORD>(colours);
    GlobalUnlock(data);
    // The rows begin right behind the entries really used, so biClrUsed must hold the same count:
    // 200 colours put them at byte 40 + 800 = 840.
    RowTarget target{reinterpret_cast<BYTE*>(table + colours), Stride(width, bits), height,
                     bits == 4 ? 0 : bits / 8, bits == 24};
    ZFREADREQ request{data, 0, ZF_READ_COLOUR, reinterpret_cast<LPARAM>(&target)};
    return zfFileRead(&request, StoreRows) > 0 ? 1 : 0;
}

// Builds an 8-bit grey bitmap of the alpha channel, its rows at byte 40 + 1024 = 1064. Width and
// height should be those of the image.
int ReadMask(HGLOBAL data, BITMAPINFOHEADER* mask, int width, int height) {
    ZFFILEDATA* d = static_cast<ZFFILEDATA*>(GlobalLock(data));
    const bool alpha = d->bAlpha != 0;
    GlobalUnlock(data);
    *mask = BITMAPINFOHEADER{};
    mask->biSize = sizeof(BITMAPINFOHEADER);
    mask->biWidth = width;
    mask->biHeight = height;
    mask->biPlanes = 1;
    mask->biBitCount = 8;
    mask->biSizeImage = static_cast<DWORD>(Stride(width, 8) * height);
    mask->biClrUsed = 256;
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(mask + 1);
    GreyRamp(table);
    BYTE* bits = reinterpret_cast<BYTE*>(table + 256);
    // An image without alpha counts as fully opaque, so the mask is all 255 and the file is not
    // read.
    if (!alpha) {
        std::memset(bits, 255, mask->biSizeImage);
        return 1;
    }
    RowTarget target{bits, Stride(width, 8), height, 1, false};
    ZFREADREQ request{data, 0, ZF_READ_ALPHA, reinterpret_cast<LPARAM>(&target)};
    return zfFileRead(&request, StoreRows) > 0 ? 1 : 0;
}

} // namespace imgseq
