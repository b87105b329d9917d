// The format table, file-data blocks and the strip transfers of the
// image-file library.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/Strings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Codecs.h"

namespace z32file {

namespace {

ZFFORMATINFO Record(WORD read, WORD save, WORD alpha, bool saveOptions, const char* ext, const char* desc,
                    bool thumbnail = false) {
    ZFFORMATINFO r{};
    r.bThumbnail = thumbnail ? 1 : 0;
    r.wReadMask = read;
    r.wSaveMask = save;
    r.bSaveOptions = saveOptions ? 1 : 0;
    r.bAlpha = alpha ? 1 : 0;
    r.wAlphaMask = alpha;
    std::snprintf(r.szExt, sizeof r.szExt, "%s", ext);
    std::snprintf(r.szDesc, sizeof r.szDesc, "%s", desc);
    return r;
}

constexpr WORD k8 = ZF_MASK_INDEX8, k16 = ZF_MASK_RGB16, k24 = ZF_MASK_RGB24, k4 = ZF_MASK_INDEX4;

// Translates one data type into its bit of the read and save masks. Grey shares the bit of the
// 8-bit palette images, so a format that saves one is taken to save the other. An unknown type
// gives 0, which matches no mask.
int DataTypeMask(int dataType) {
    switch (dataType) {
    case ZF_TYPE_INDEX4:
        return ZF_MASK_INDEX4;
    case ZF_TYPE_INDEX8:
    case ZF_TYPE_GRAY8:
        return ZF_MASK_INDEX8;
    case ZF_TYPE_RGB16:
        return ZF_MASK_RGB16;
    case ZF_TYPE_RGB24:
        return ZF_MASK_RGB24;
    }
    return 0;
}

// Extensions that name a format besides its own.
int FormatOfExtension(std::string ext) {
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    // The numbers are positions in Formats(), counted from 1, so reordering that table means
    // renumbering here. 0 is left for no match.
    static const struct {
        const char* ext;
        int format;
    } aliases[] = {{"TGA", 1}, {"VDA", 1}, {"ICB", 1},  {"VST", 1}, {"BMP", 2},  {"DIB", 2},
                   {"PNG", 3}, {"TIF", 4}, {"TIFF", 4}, {"JPG", 5}, {"JPEG", 5}, {"JPE", 5},
                   {"WMF", 6}};
    for (const auto& a : aliases)
        if (_stricmp(ext.c_str(), a.ext) == 0)
            return a.format;
    return 0;
}

// Looks up a format by its 1-based number, null when out of range. A negative number cast to DWORD
// becomes a huge value and fails the upper bound.
const FormatEntry* EntryOf(DWORD format) {
    const auto& formats = Formats();
    return format >= 1 && format <= formats.size() ? &formats[format - 1] : nullptr;
}

// A locked file-data block, unlocked when it goes.
class LockedData {
public:
    explicit LockedData(HGLOBAL h)
        : handle_(h), data_(h ? static_cast<ZFFILEDATA*>(GlobalLock(h)) : nullptr) {
        // A block smaller than the structure cannot be file data. It is unlocked at once and data_
        // cleared, so the destructor does not unlock it a second time.
        if (data_ && GlobalSize(h) < sizeof(ZFFILEDATA)) {
            GlobalUnlock(h);
            data_ = nullptr;
        }
    }
    ~LockedData() {
        if (data_)
            GlobalUnlock(handle_);
    }
    ZFFILEDATA* operator->() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }
    ZFFILEDATA* get() const { return data_; }

private:
    HGLOBAL handle_;
    ZFFILEDATA* data_;
};

HPALETTE MakePalette(const std::vector<Rgb>& colours) {
    if (colours.empty())
        return nullptr;
    std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * colours.size());
    LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
        lp->palPalEntry[i] = {colours[i].r, colours[i].g, colours[i].b, 0};
    return CreatePalette(lp);
}

std::vector<Rgb> PaletteColours(HPALETTE palette) {
    std::vector<Rgb> colours;
    const UINT count = palette ? GetPaletteEntries(palette, 0, 0, nullptr) : 0;
    if (count == 0)
        return colours;
    std::vector<PALETTEENTRY> entries(count);
    GetPaletteEntries(palette, 0, count, entries.data());
    for (const PALETTEENTRY& e : entries)
        colours.push_back({e.peRed, e.peGreen, e.peBlue});
    return colours;
}

} // namespace

// Records the error and returns false, so that a caller can fail in one statement. The place is
// split into two numbers: 805 is passed on as 8 and 5.
bool Fail(int code, int place) {
    c32SetDLLErrInfo(nullptr, code, 0, kModule, place / 100, place % 100);
    return false;
}

// The sides are checked before the product is formed, so width * height is computed only for sides
// within kMaxSide.
bool SizeAllowed(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

namespace {
thread_local Image t_scratch;
thread_local bool t_scratchInUse = false;
} // namespace

// Takes the thread's image if it is free, otherwise its own. The second case arises when a strip
// callback calls zfFileRead or zfFileWrite again on the same thread: sharing would then overwrite
// the image the outer call is still using. A nested object leaves the flag alone when it goes.
ScratchImage::ScratchImage() : image_(&own_) {
    if (!t_scratchInUse) {
        t_scratchInUse = shared_ = true;
        image_ = &t_scratch;
        image_->Reset();
    }
}

ScratchImage::~ScratchImage() {
    if (shared_)
        t_scratchInUse = false;
}

// Rows are rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 gives 3
// bytes. The cast comes first so that the product is not formed in int.
size_t Image::RowBytesOf(int width, int dataType) {
    return (static_cast<size_t>(width) * BitsOf(dataType) + 7) / 8;
}

int Image::BitsOf(int dataType) {
    switch (dataType) {
    case ZF_TYPE_INDEX4:
        return 4;
    case ZF_TYPE_INDEX8:
    case ZF_TYPE_GRAY8:
        return 8;
    case ZF_TYPE_RGB16:
        return 16;
    default:
        return 24;
    }
}

// The position in this table, plus 1, is the format number kept in dwFormat and used by
// FormatOfExtension. It is also the order in which zfFileGetFileData tries the codecs. No row has
// k4 in its save mask, so 4-bit images are read but not written, and the metafile row saves
// nothing.
const std::vector<FormatEntry>& Formats() {
    static const std::vector<FormatEntry> formats = {
        {Record(k8 | k16 | k24, k8 | k16 | k24, k24, false, "TGA", "Targa Files"), &TgaCodec()},
        {Record(k4 | k8 | k16 | k24, k8 | k16 | k24, 0, false, "BMP", "Windows Bitmap Files"), &BmpCodec()},
        {Record(k8 | k24, k8 | k24, k24, false, "PNG", "Portable Network Graphics Files"), &PngCodec()},
        {Record(k4 | k8 | k24, k8 | k24, k24, false, "TIF", "TIFF Files", true), &TiffCodec()},
        {Record(k8 | k24, k24, 0, true, "JPG", "JPEG Files"), &JpegCodec()},
        {Record(ZF_MASK_DISPLAYDEPTH, 0, 0, false, "WMF", "Windows Metafile"), &WmfCodec()},
    };
    return formats;
}

bool ReadFileHead(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Fail(4004, 601);
    bytes.resize(limit);
    const size_t got = std::fread(bytes.data(), 1, limit, file);
    std::fclose(file);
    bytes.resize(got);
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return Fail(4004, 602);
    struct stat st {};
    // Asking the open file rather than the path makes the check apply to the very file that is
    // read. Sizes above 2 GiB are refused.
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (int64_t(1) << 31)) {
        std::fclose(file);
        return Fail(4020, 603);
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    bytes.resize(got);
    return true;
}

// The temporary lies in the target's folder because rename cannot move a file to another file
// system. In process 42, "img/a.png" gives "img/.~42.a.png.tmp".
std::string TemporaryBeside(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    return folder + "/.~" + std::to_string(getpid()) + "." +
           (slash == std::string::npos ? path : path.substr(slash + 1)) + ".tmp";
}

bool CommitTemporary(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Fail(4008, 604);
    }
    return true;
}

bool ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = TemporaryBeside(path);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return Fail(4008, 605);
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose writes out what is still buffered, so its result counts as much as that of fwrite. It
    // stands first so that the file is closed even after a failed write.
    if (std::fclose(file) != 0 || !written) {
        std::remove(temporary.c_str());
        return Fail(2003, 606);
    }
    return CommitTemporary(temporary, path);
}

} // namespace z32file

using namespace z32file;

int zfFileGetFileFmtNum() {
    return static_cast<int>(Formats().size());
}

HGLOBAL zfFileGetFormatInfo(int nFormat) {
    const FormatEntry* entry = EntryOf(static_cast<DWORD>(nFormat));
    if (!entry)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ZFFORMATINFO));
    if (!block) {
        Fail(1001, 701);
        return nullptr;
    }
    std::memcpy(GlobalLock(block), &entry->record, sizeof(ZFFORMATINFO));
    GlobalUnlock(block);
    return block;
}

// Finds the format, reads the header and packs the result into the block that zfFileRead,
// zfFileWrite and z32FileFreeFileData work on. Content comes first: the extension counts only when
// no codec recognises the first 32 bytes. Null means failure.
HGLOBAL zfFileGetFileData(LPCSTR pszPath, LPCSTR pszExt) {
    if (!pszPath || !*pszPath || std::strlen(pszPath) >= MAX_PATH) {
        Fail(4004, 711);
        return nullptr;
    }
    if (!zfIsFileExist(pszPath)) {
        Fail(4004, 712);
        return nullptr;
    }
    std::vector<uint8_t> head;
    if (!ReadFileHead(pszPath, 32, head))
        return nullptr;
    // A file shorter than 32 bytes is padded with zeros, so each codec gets the same length to
    // look at.
    head.resize(32, 0);
    int format = 0;
    const auto& formats = Formats();
    for (size_t i = 0; i < formats.size() && !format; ++i)
        if (formats[i].codec->Sniff(head.data(), head.size()))
            format = static_cast<int>(i) + 1;
    if (!format) {
        std::string ext = pszExt && *pszExt ? pszExt : "";
        if (ext.empty()) {
            const char* dot = std::strrchr(pszPath, '.');
            const char* slash = std::strrchr(pszPath, '/');
            // A dot in a folder name is no extension: in "v1.2/photo" it lies before the last
            // slash and ext stays empty.
            if (dot && (!slash || dot > slash))
                ext = dot + 1;
        }
        format = FormatOfExtension(ext);
    }
    if (!format) {
        Fail(4005, 713);
        return nullptr;
    }
    ImageInfo info;
    if (!formats[format - 1].codec->ReadInfo(pszPath, info))
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ZFFILEDATA));
    if (!block) {
        Fail(1001, 714);
        return nullptr;
    }
    ZFFILEDATA* d = static_cast<ZFFILEDATA*>(GlobalLock(block));
    d->dwFormat = static_cast<DWORD>(format);
    // The block was allocated zeroed and the last byte is held back, so the path stays
    // null-terminated.
    std::strncpy(d->szPath, pszPath, sizeof d->szPath - 1);
    d->image.dwBits = static_cast<DWORD>(Image::BitsOf(info.dataType));
    d->image.lWidth = info.width;
    d->image.lHeight = info.height;
    // Resolution is kept in ten-thousandths of a dot per inch, rounded: 96 dpi becomes 960000.
    // zfFileWrite divides by the same factor.
    d->image.dwXRes = static_cast<DWORD>(info.xdpi * 10000 + 0.5);
    d->image.dwYRes = static_cast<DWORD>(info.ydpi * 10000 + 0.5);
    d->image.dwDataType = static_cast<DWORD>(info.dataType);
    if (info.dataType == ZF_TYPE_INDEX8 || info.dataType == ZF_TYPE_INDEX4) {
        d->image.hPalette = MakePalette(info.palette);
        d->dwPaletteCount = static_cast<DWORD>(info.palette.size());
    }
    d->thumb = d->image;
    // The structure copy also copied the palette handle; clearing it leaves the palette with one
    // owner.
    d->thumb.hPalette = nullptr;
    d->bAlpha = info.alpha ? 1 : 0;
    d->wKind = formats[format - 1].codec->Vector() ? ZF_KIND_VECTOR : ZF_KIND_RASTER;
    GlobalUnlock(block);
    return block;
}

// Frees the block together with its palettes, deleting a handle shared by image and thumbnail only
// once. The inner scope ends before GlobalFree because the LockedData destructor has to unlock the
// block while it still exists.
int z32FileFreeFileData(HGLOBAL hData) {
    if (!hData)
        return 0;
    {
        LockedData d(hData);
        if (d) {
            if (d->image.hPalette)
                DeleteObject(d->image.hPalette);
            if (d->thumb.hPalette && d->thumb.hPalette != d->image.hPalette)
                DeleteObject(d->thumb.hPalette);
        }
    }
    GlobalFree(hData);
    return 1;
}

// Decodes the file named in the block and hands its rows to proc in strips, starting with row 0.
// Colour and alpha come from separate calls, chosen by ZF_READ_ALPHA, and each call decodes the
// file anew.
int zfFileRead(LPZFREADREQ request, ZFREADPROC proc) {
    if (!request || !proc)
        return Fail(3200, 801), 0;
    LockedData d(request->hData);
    if (!d)
        return Fail(3200, 802), 0;
    const FormatEntry* entry = EntryOf(d->dwFormat);
    if (!entry)
        return Fail(4005, 803), 0;
    if (request->bThumbnail)
        return Fail(4030, 804), 0; // no format here stores thumbnails
    ScratchImage scratch;
    Image& image = *scratch;
    if (!entry->codec->Read(d->szPath, image))
        return 0;
    // The block describes the file as it was when the block was filled. If size or type differ
    // now, the rows would not fit the description the caller holds, so reading stops.
    if (image.info.width != d->image.lWidth || image.info.height != d->image.lHeight ||
        static_cast<DWORD>(image.info.dataType) != d->image.dwDataType)
        return Fail(4020, 805), 0;
    const bool alpha = (request->dwMode & ZF_READ_ALPHA) != 0;
    if (alpha && image.alpha.empty())
        return Fail(4030, 806), 0;
    const size_t rowBytes = alpha ? static_cast<size_t>(image.info.width) : image.RowBytes();
    uint8_t* base = alpha ? image.alpha.data() : image.pixels.data();
    constexpr int kStrip = 16;
    BYTE* rows[kStrip];
    for (int y = 0; y < image.info.height; y += kStrip) {
        // The last strip may be shorter: 40 rows go out as 16, 16 and 8. The row pointers lead
        // into the scratch image, so proc has to copy what it wants to keep.
        const int n = std::min(kStrip, image.info.height - y);
        for (int i = 0; i < n; ++i)
            rows[i] = base + rowBytes * (y + i);
        if (proc(request, 0, y, image.info.width, n, rows) <= 0)
            return Fail(5200, 807), 0;
    }
    return 1;
}

// Collects the whole picture from proc and only then passes it to the codec, so an abort or a
// missing strip never reaches the target file. Returns 1 when written, 0 on an error and -1 when
// proc aborts.
int zfFileWrite(HGLOBAL hData, LPZFWRITEPARAM param, ZFWRITEPROC proc) {
    if (!param || !proc)
        return Fail(3200, 901), 0;
    LockedData d(hData);
    if (!d)
        return Fail(3200, 902), 0;
    const FormatEntry* entry = EntryOf(d->dwFormat);
    if (!entry)
        return Fail(4005, 903), 0;
    ScratchImage scratch;
    Image& image = *scratch;
    ImageInfo& info = image.info;
    info.width = d->image.lWidth;
    info.height = d->image.lHeight;
    info.dataType = static_cast<int>(d->image.dwDataType);
    if (!SizeAllowed(info.width, info.height))
        return Fail(4030, 904), 0;
    if (!(entry->record.wSaveMask & DataTypeMask(info.dataType)))
        return Fail(4030, 905), 0;
    if (d->image.dwXRes)
        info.xdpi = d->image.dwXRes / 10000.0;
    if (d->image.dwYRes)
        info.ydpi = d->image.dwYRes / 10000.0;
    if (info.dataType == ZF_TYPE_INDEX8)
        info.palette = PaletteColours(d->image.hPalette);
    // Alpha that the format cannot store for this type is left out without an error; BMP, with an
    // alpha mask of 0, is written without it.
    const bool alpha =
        (param->dwMode & ZF_WRITE_ALPHA) && (entry->record.wAlphaMask & DataTypeMask(info.dataType));
    const size_t rowBytes = image.RowBytes();
    image.pixels.resize(rowBytes * info.height);
    if (alpha)
        image.alpha.resize(static_cast<size_t>(info.width) * info.height);
    constexpr int kStrip = 16;
    // Fetches one plane in strips into a tightly packed buffer: 1 when complete, 0 when proc gives
    // no rows or a null row, -1 on abort. The kind tells proc whether colour or alpha is wanted.
    // Rows are copied at once, so proc may reuse its buffers for the next strip.
    auto pull = [&](DWORD kind, uint8_t* base, size_t bytes, int width, int height, DWORD flags) -> int {
        for (int y = 0; y < height; y += kStrip) {
            const int n = std::min(kStrip, height - y);
            BYTE** rows = proc(param, 0, y, width, n, flags, 0, kind);
            if (rows == ZF_STRIP_ABORT)
                return -1;
            if (!rows)
                return 0;
            for (int i = 0; i < n; ++i) {
                if (!rows[i])
                    return 0;
                std::memcpy(base + bytes * (y + i), rows[i], bytes);
            }
        }
        return 1;
    };
    int pulled = pull(0, image.pixels.data(), rowBytes, info.width, info.height, ZF_STRIP_FULL);
    if (pulled > 0 && alpha)
        pulled = pull(ZF_WRITE_ALPHA, image.alpha.data(), static_cast<size_t>(info.width), info.width, info.height,
                      ZF_STRIP_FULL);
    // The thumbnail pass, for a format that keeps one.
    const int tw = d->thumb.lWidth, th = d->thumb.lHeight;
    // The format, the block and the caller must all have the thumbnail switched on, and it may not
    // exceed the image in either direction. Its strips are pulled with flags 0 in place of
    // ZF_STRIP_FULL.
    if (pulled > 0 && entry->record.bThumbnail && d->bThumbnail && param->bThumbnail && tw >= 1 && th >= 1 &&
        tw <= info.width && th <= info.height) {
        image.thumbWidth = tw;
        image.thumbHeight = th;
        const size_t thumbRow = Image::RowBytesOf(tw, info.dataType);
        image.thumbPixels.resize(thumbRow * th);
        pulled = pull(0, image.thumbPixels.data(), thumbRow, tw, th, 0);
        if (pulled > 0 && alpha) {
            image.thumbAlpha.resize(static_cast<size_t>(tw) * th);
            pulled = pull(ZF_WRITE_ALPHA, image.thumbAlpha.data(), static_cast<size_t>(tw), tw, th, 0);
        }
    }
    if (pulled < 0) {
        Fail(5200, 906);
        return -1;
    }
    if (pulled == 0) {
        // An error that the callback has already recorded is kept; the general one is only a
        // fallback.
        int code = 0;
        if (c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr) == 0)
            Fail(1001, 907);
        return 0;
    }
    // A quality outside 1 to 100, such as the 0 of a freshly filled block, leaves the default of
    // WriteOptions.
    WriteOptions options;
    if (d->dwQuality >= 1 && d->dwQuality <= 100)
        options.quality = static_cast<int>(d->dwQuality);
    return entry->codec->Write(d->szPath, image, options) ? 1 : 0;
}

// A folder or a device counts as not existing, as does a null or empty path.
BOOL zfIsFileExist(LPCSTR pszPath) {
    if (!pszPath || !*pszPath)
        return FALSE;
    struct stat st {};
    return stat(pszPath, &st) == 0 && S_ISREG(st.st_mode);
}

int zfFileShowDlgOpenOption(HINSTANCE, HWND, int, int) {
    return 0;
}
