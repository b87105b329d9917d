// Saving image sequences: the save options, their packed and summary forms,
// and zvSaveVideo, which writes every frame as an image and then the
// sequence file that names them.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/stat.h>

#include "media/vio/imgseqio/ImgSeqIds.h"
#include "media/vio/imgseqio/SaveBlock.h"
#include "platform/base/Strings.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/z32base/Resample.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"

namespace imgseq {

// Turns a position in the savable list into its pixel types, in the fixed order 8, 16, 24 bits.
// The stored typePos is an index into this list. A position out of range gives an empty list.
std::vector<int> TypeList(int pos) {
    std::vector<int> types;
    const auto& savable = Plugin().savable;
    if (pos < 0 || pos >= static_cast<int>(savable.size()))
        return types;
    const int mask = SaveTypes(savable[static_cast<size_t>(pos)]);
    for (int bit : {ZF_MASK_INDEX8, ZF_MASK_RGB16, ZF_MASK_RGB24})
        if (mask & bit)
            types.push_back(bit);
    return types;
}

// Finds the depth at index p without building the list, and must keep the order used by TypeList.
// With 8 and 24 bits in the mask, p = 0 gives 8 and p = 1 gives 24, because the 16-bit test fails.
// What matches neither test is 24.
int OutBitsOf(int mask, int p) {
    if ((mask & ZF_MASK_INDEX8) && p == 0)
        return 8;
    if ((mask & ZF_MASK_RGB16) && p == ((mask & ZF_MASK_INDEX8) ? 1 : 0))
        return 16;
    return 24;
}

bool AlphaPossible(int pos, int p) {
    const std::vector<int> types = TypeList(pos);
    if (p < 0 || p >= static_cast<int>(types.size()))
        return false;
    // A non-empty type list has already proved pos to be in range. The position leads to the
    // savable list, and the entry there to the format table.
    const ZFFORMATINFO& f = Plugin().formats[static_cast<size_t>(Plugin().savable[static_cast<size_t>(pos)])];
    return (f.wAlphaMask & types[static_cast<size_t>(p)]) != 0;
}

// The comparison ignores case. An empty or unknown extension gives 0, so the result does not tell
// a match on the first format from no match.
int SavablePosition(const std::string& ext) {
    const auto& s = Plugin();
    for (size_t i = 0; i < s.savable.size(); ++i)
        if (!ext.empty() && _stricmp(ext.c_str(), s.formats[static_cast<size_t>(s.savable[i])].szExt) == 0)
            return static_cast<int>(i);
    return 0;
}

std::string SavableExtension(int pos) {
    const auto& s = Plugin();
    if (pos < 0 || pos >= static_cast<int>(s.savable.size()))
        return "";
    return s.formats[static_cast<size_t>(s.savable[static_cast<size_t>(pos)])].szExt;
}

SaveBlock* BlockOf(LPVIOSAVEINFO info) {
    return info ? static_cast<SaveBlock*>(info->pPrivate) : nullptr;
}

// The handle is cleared after freeing, so a repeated call does nothing and RefreshParams knows to
// allocate a new block.
void FreeParams(SaveBlock& block) {
    if (block.params)
        z32FileFreeFileData(block.params);
    block.params = nullptr;
}

// Creates the image library's parameter block when there is none and otherwise updates it in
// place. It depends on formatPos and outBits and on the frame size in info, so it has to run again
// after any of them changes.
bool RefreshParams(SaveBlock& block, const VIOSAVEINFO& info) {
    if (!block.params)
        block.params = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ZFFILEDATA));
    if (!block.params)
        return false;
    ZFFILEDATA* d = static_cast<ZFFILEDATA*>(GlobalLock(block.params));
    const auto& s = Plugin();
    // A position past the end is pulled back to the last savable format, and an empty list falls
    // back to format 0.
    const int format =
        s.savable.empty() ? 0 : s.savable[std::min<size_t>(block.formatPos, s.savable.size() - 1)];
    // The parameter block counts formats from 1, while the table here counts from 0.
    d->dwFormat = static_cast<DWORD>(format + 1);
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    d->image.dwBits = block.outBits;
    d->image.lWidth = info.wWidth;
    d->image.lHeight = info.wHeight;
    // The resolution is stored in ten-thousandths: a 96 dpi screen gives 960000. Without a usable
    // screen value 72 is taken.
    d->image.dwXRes = d->image.dwYRes = static_cast<DWORD>((dpi > 0 ? dpi : 72) * 10000);
    d->image.dwDataType = block.outBits == 8    ? ZF_TYPE_INDEX8
                          : block.outBits == 16 ? ZF_TYPE_RGB16
                                                : ZF_TYPE_RGB24;
    d->bThumbnail = s.formats.empty() ? 0 : s.formats[static_cast<size_t>(format)].bThumbnail;
    d->thumb = d->image;
    // The thumbnail description starts as a copy of the image's, and clearing the palette keeps
    // two descriptions from sharing one handle.
    d->thumb.hPalette = nullptr;
    d->wKind = ZF_KIND_RASTER;
    d->lReserved692 = -1;
    GlobalUnlock(block.params);
    return true;
}

// A single static copy for the whole process. zvGetExtraSavePSPG fills it with the options as they
// were before the page is shown, so a newer page overwrites the copy of an older one.
SaveBlock& PageUndoCopy() {
    static SaveBlock copy;
    return copy;
}

namespace {

namespace fs = std::filesystem;

// A missing key gives an empty string, which SavablePosition then turns into the first format.
std::string IniValue(int section, int key) {
    char value[8] = {0}; // at most 7 characters
    GetPrivateProfileString(Text(section).c_str(), Text(key).c_str(), "", value, sizeof value,
                            Plugin().iniFile.c_str());
    return value;
}

// A missing key counts as 0 before the limits apply. With limits of 0 and 2 a stored 5 becomes 2
// and a negative number becomes 0.
int IniNumber(int key, int low, int high) {
    const int v = static_cast<int>(
        GetPrivateProfileInt(Text(IDS_SECTION).c_str(), Text(key).c_str(), 0, Plugin().iniFile.c_str()));
    return std::clamp(v, low, high);
}

// A text of exactly three characters in the record's hint field.
std::string HintExtension(DWORD hint) {
    char t[4];
    std::memcpy(t, &hint, 4);
    for (int i = 0; i < 3; ++i)
        if (!std::isalnum(static_cast<unsigned char>(t[i])))
            return "";
    return t[3] == 0 ? std::string(t, 3) : "";
}

// Fits a description's size into a box, keeping the aspect ratio; never
// enlarged.
void FitThumbnail(ZFIMAGEDESC& d, int box) {
    const LONG w = d.lWidth, h = d.lHeight;
    if (w <= box && h <= box)
        return;
    if (w * static_cast<int64_t>(box) > h * static_cast<int64_t>(box) && w >= h) {
        d.lWidth = box;
        d.lHeight = std::max<LONG>(1, MulDiv(h, box, w));
    } else {
        d.lHeight = box;
        d.lWidth = std::max<LONG>(1, MulDiv(w, box, h));
    }
}

// Rows of one frame in chunks of at most 64 KiB, top row first.
class Rows {
public:
    // Fills the table with one pointer per row and a null at the end; the memory itself belongs to
    // chunks_.
    bool Make(int stride, int height) {
        stride_ = stride;
        table_.assign(static_cast<size_t>(height) + 1, nullptr);
        // A stride of 3000 bytes puts 21 rows in a chunk. A row longer than 64 KiB gets a chunk to
        // itself, which is then larger than that.
        const int perChunk = std::max(1, std::min(height, 65536 / std::max(stride, 1)));
        for (int y = 0; y < height; y += perChunk) {
            const int n = std::min(perChunk, height - y);
            // When chunks_ grows, the inner vectors are moved and their buffers stay where they
            // are, so pointers already in the table remain valid.
            chunks_.emplace_back(static_cast<size_t>(stride) * n + 4, 0);
            for (int i = 0; i < n; ++i)
                table_[static_cast<size_t>(y + i)] = chunks_.back().data() + static_cast<size_t>(stride) * i;
        }
        return true;
    }
    BYTE* Row(int y) const { return table_[static_cast<size_t>(y)]; }
    BYTE** Table() { return table_.data(); }

private:
    int stride_ = 0;
    std::vector<BYTE*> table_;
    std::vector<std::vector<BYTE>> chunks_;
};

// What the image library's row callback serves during one write.
struct WriteContext {
    Rows* colour = nullptr;
    Rows* alpha = nullptr;
    Rows* thumb = nullptr;
    int bytesPerPixel = 3;
    // The row pointers handed back to the library live here, because they must outlast the
    // callback that fills them.
    std::vector<BYTE*> strip;
};

// Answers with pointers into the prepared rows instead of copying pixels. The returned table is
// reused, so the next call overwrites it.
BYTE** CALLBACK ServeRows(LPZFWRITEPARAM param, int x, int y, int, int rows, DWORD flags, DWORD, DWORD kind) {
    WriteContext& c = *reinterpret_cast<WriteContext*>(param->lUser);
    // Without the full flag the thumbnail is wanted; otherwise the kind chooses between mask and
    // colour.
    Rows* source = !(flags & ZF_STRIP_FULL) ? c.thumb : kind == ZF_WRITE_ALPHA ? c.alpha : c.colour;
    if (!source)
        return nullptr;
    const int step = kind == ZF_WRITE_ALPHA ? 1 : c.bytesPerPixel;
    c.strip.resize(static_cast<size_t>(rows));
    // Each pointer is moved right to pixel x: for x = 10 that is 30 bytes in 24-bit colour but 10
    // in the mask.
    for (int i = 0; i < rows; ++i)
        c.strip[static_cast<size_t>(i)] = source->Row(y + i) + static_cast<size_t>(x) * step;
    return c.strip.data();
}

// Copies bitmap rows into top-first rows, exchanging red and blue of
// 24-bit pixels.
void CopyRows(const BITMAPINFOHEADER* dib, Rows& rows, int width, int height, int bits) {
    const int colours = bits <= 8 ? static_cast<int>(dib->biClrUsed ? dib->biClrUsed : 256) : 0;
    // The bits follow the header and the colour table. Above 8 bits no table is expected, which
    // fits the BI_RGB format that WriteImage insists on for frames.
    const BYTE* base = reinterpret_cast<const BYTE*>(dib) + dib->biSize + 4 * colours;
    const int stride = Stride(width, bits);
    // A positive biHeight means that the bottom row is stored first, so output row 0 then comes
    // from source row height - 1.
    const bool bottomUp = dib->biHeight > 0;
    for (int i = 0; i < height; ++i) {
        const BYTE* src = base + static_cast<size_t>(stride) * (bottomUp ? height - 1 - i : i);
        BYTE* dst = rows.Row(i);
        if (bits == 24) {
            for (int x = 0; x < width; ++x)
                dst[3 * x] = src[3 * x + 2], dst[3 * x + 1] = src[3 * x + 1], dst[3 * x + 2] = src[3 * x];
        } else {
            // Copies the pixels without the padding at the end of the row: 5 pixels of 16 bits are
            // 10 bytes.
            std::memcpy(dst, src, static_cast<size_t>(width) * bits / 8);
        }
    }
}

// The caller owns the palette; WriteImage deletes it once the image is written.
HPALETTE PaletteOf(const BITMAPINFOHEADER* dib) {
    // Zero means a full table, and a larger number is cut to 256.
    const int count = static_cast<int>(dib->biClrUsed ? std::min<DWORD>(dib->biClrUsed, 256) : 256);
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(dib) + dib->biSize);
    std::vector<BYTE> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * count);
    LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i)
        lp->palPalEntry[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    return CreatePalette(lp);
}

// The state of one save.
struct Save {
    HWND owner = nullptr;
    LPVIOSAVEINFO info = nullptr;
    VIOSAVEPROC proc = nullptr;
    SaveBlock* block = nullptr;
    // The formats the host is told to deliver, one for frames and one for masks, built by Run
    // before the first request.
    BITMAPINFOHEADER frameHeader{};
    BITMAPINFOHEADER maskHeader{};
    bool replaceAsked = false;
    bool replaceYes = false;
    // Tells zvSaveVideo that the user said no, in which case nothing is removed.
    bool refusedReplace = false;
    std::vector<std::string> written; // the images this save made
    std::vector<BYTE> thumbBitmap;

    // Calls the host. What it hands back through the second pointer reaches the caller if out2 is
    // given, and otherwise lands in a dummy, so the host has valid addresses to write to in either
    // case.
    int Send(int message, int index = 0, int count = 0, void* data = nullptr, void** out2 = nullptr) {
        void* out1 = nullptr;
        void* dummy = nullptr;
        return proc(info, message, index, count, data, &out1, out2 ? out2 : &dummy);
    }

    // Writes frame `index` to `path`; 1, 0 or an error.
    int WriteImage(const char* path, const BITMAPINFOHEADER* frame, const BITMAPINFOHEADER* mask) {
        const int width = block->header.wWidth, height = block->header.wHeight, bits = block->outBits;
        // The host supplies the bitmap, and CopyRows relies on exactly this size and depth. The
        // height may have either sign, since both row orders are handled.
        if (!frame || frame->biWidth != width || std::abs(frame->biHeight) != height ||
            frame->biBitCount != bits || frame->biCompression != BI_RGB)
            return Error(3200, MOD_SAVE, 201);
        if (mask && (mask->biWidth != width || std::abs(mask->biHeight) != height || mask->biBitCount != 8))
            return Error(3200, MOD_SAVE, 207);
        ZFFILEDATA* params = static_cast<ZFFILEDATA*>(GlobalLock(block->params));
        // The block serves the whole save, and one frame may switch its thumbnail off. The old
        // value is put back after the write so that the next frame starts from the user's format
        // again.
        const DWORD thumbnail = params->bThumbnail;
        Rows colour, alpha, thumb;
        colour.Make(Stride(width, bits) & ~3, height);
        CopyRows(frame, colour, width, height, bits);
        WriteContext context;
        context.colour = &colour;
        context.bytesPerPixel = bits / 8;
        if (mask) {
            alpha.Make(Stride(width, 8), height);
            CopyRows(mask, alpha, width, height, 8);
            context.alpha = &alpha;
        }
        ZFWRITEPARAM param{};
        param.dwOne = 1;
        param.dwMode = mask ? (ZF_WRITE_COLOUR | ZF_WRITE_ALPHA) : ZF_WRITE_COLOUR;
        // An 8-bit image is written without a thumbnail.
        if (thumbnail && bits != 8) {
            params->thumb = params->image;
            params->thumb.hPalette = nullptr;
            FitThumbnail(params->thumb, 96);
            const int tw = params->thumb.lWidth, th = params->thumb.lHeight;
            thumbBitmap.assign(static_cast<size_t>(Stride(tw, bits)) * th, 0);
            BITMAPINFOHEADER source = *frame;
            source.biHeight = std::abs(source.biHeight);
            // The first argument is the number of bytes per pixel, 2 or 3.
            if (vcResample(bits == 16 ? 2 : 3, reinterpret_cast<const BYTE*>(frame) + frame->biSize, &source,
                           thumbBitmap.data(), tw, th, 1)) {
                thumb.Make(Stride(tw, bits), th);
                BITMAPINFOHEADER small = source;
                small.biWidth = tw;
                small.biHeight = th;
                // CopyRows expects the bits directly behind their header, so the two are joined in
                // one buffer.
                std::vector<BYTE> packed(sizeof small + thumbBitmap.size());
                std::memcpy(packed.data(), &small, sizeof small);
                std::memcpy(packed.data() + sizeof small, thumbBitmap.data(), thumbBitmap.size());
                CopyRows(reinterpret_cast<const BITMAPINFOHEADER*>(packed.data()), thumb, tw, th, bits);
                context.thumb = &thumb;
                param.bThumbnail = 1;
                param.dwThumbWidth = static_cast<DWORD>(tw);
                param.dwThumbHeight = static_cast<DWORD>(th);
                param.dwThumbMode = ZF_WRITE_COLOUR;
            } else {
                // A failed reduction costs the thumbnail and not the image.
                params->bThumbnail = 0;
            }
        } else {
            params->bThumbnail = 0;
        }
        std::snprintf(params->szPath, sizeof params->szPath, "%s", path);
        if (bits == 8)
            params->image.hPalette = PaletteOf(frame);
        // Depth in the high word and height in the low one: 24 bits and 480 rows give 0x001801E0.
        param.dwPixelWord = (static_cast<DWORD>(bits) << 16) | static_cast<DWORD>(height & 0xFFFF);
        param.lUser = reinterpret_cast<LPARAM>(&context);
        // The lock is released before the library gets the handle. The pointer is stale from here
        // until the block is locked again below.
        GlobalUnlock(block->params);
        const int result = zfFileWrite(block->params, &param, ServeRows);
        params = static_cast<ZFFILEDATA*>(GlobalLock(block->params));
        params->bThumbnail = thumbnail;
        // The palette was made for this one frame. Deleting and clearing it keeps it from being
        // used or freed again later.
        if (params->image.hPalette) {
            DeleteObject(params->image.hPalette);
            params->image.hPalette = nullptr;
        }
        GlobalUnlock(block->params);
        if (result == 0)
            Message(owner, MB_OK, "", MOD_SAVE, 209, true);
        // A negative library result also becomes 0 here, but the message above appears just for 0.
        // Run turns this 0 into its own error.
        return result > 0 ? 1 : 0;
    }

    // Asks once per save whether existing images may be replaced.
    bool MayWrite(const char* path) {
        // A path that does not exist needs no question, and neither does any path after a yes.
        if (!zfIsFileExist(path) || (replaceAsked && replaceYes))
            return true;
        if (replaceAsked)
            return replaceYes;
        MessageBeep(MB_ICONQUESTION);
        // The two box messages enclose the question, so the host knows when a dialog is open.
        Send(VIO_MSG_BOXBEGIN);
        replaceYes = MessageId(owner, MB_YESNO, IDS_REPLACEIMAGES, MOD_SAVE, 206) == IDYES;
        Send(VIO_MSG_BOXEND);
        replaceAsked = true;
        return replaceYes;
    }

    // Runs after the images are on disk, because it loads the first one to learn its kind. The
    // frame count is passed in since a save may have ended early.
    int WriteSequence(DWORD frames) {
        ZisHeader& h = block->header;
        h.dwFrames = frames;
        int point = 0;
        HGLOBAL first = LoadImage(h.szFirstImage, &point);
        if (!first)
            return Error(-998, MOD_SAVE, 101);
        const ZFFILEDATA* d = static_cast<const ZFFILEDATA*>(GlobalLock(first));
        // The reading side takes this value as its scalable flag and, when it is set, trusts the
        // image's own depth.
        h.wScalable = d->wKind;
        GlobalUnlock(first);
        z32FileFreeFileData(first);
        SequenceTexts texts;
        void* out = nullptr;
        // An answer other than 1, or a null pointer, leaves the preview out. The pointer still
        // belongs to the host and is used before this function returns.
        if (Send(VIO_MSG_PREVIEW, 1, 1, nullptr, &out) == 1 && out)
            texts.preview = static_cast<const BITMAPINFOHEADER*>(out);
        // Cleared before each request, so an answer without data cannot pick up the previous
        // pointer.
        out = nullptr;
        if (Send(VIO_MSG_SUBJECT, 1, 1, nullptr, &out) == 1 && out)
            texts.subject = static_cast<const char*>(out);
        out = nullptr;
        if (Send(VIO_MSG_DESCRIPTION, 1, 1, nullptr, &out) == 1 && out)
            texts.description = static_cast<const char*>(out);
        return WriteSequenceFile(info->szFileName, h, texts);
    }

    // Builds the header and the first image name, announces the formats, then fetches and writes
    // frame by frame, and saves the sequence file last. A return above 0 means success; cleaning
    // up after a failure is left to zvSaveVideo.
    int Run() {
        ZisHeader& h = block->header;
        // Starts from an empty header, so values unpacked from stored save data do not carry over.
        h = ZisHeader{};
        h.dwFrames = info->dwFrames;
        h.dwRate = info->dwRate;
        h.wWidth = info->wWidth;
        h.wHeight = info->wHeight;
        h.wBits = block->outBits;
        // A zero count, rate or size would give a header that describes no sequence.
        if (!h.dwFrames || !h.dwRate || !h.wWidth || !h.wHeight)
            return Error(3200, MOD_SAVE, 300);
        if (!RefreshParams(*block, *info))
            return Error(1001, MOD_SAVE, 301);
        // The first image: the output's folder and name, "_" after a name
        // that ends in a digit, then "0000" and the format's extension.
        void* named = nullptr;
        std::string output = info->szFileName;
        // The host may name another place for the images. The sequence file itself still goes to
        // szFileName.
        if (Send(VIO_MSG_OUTPUTNAME, 1, 1, nullptr, &named) >= 1 && named)
            output = static_cast<const char*>(named);
        const size_t slash = output.find_last_of("/\\");
        const std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
        std::string stem = slash == std::string::npos ? output : output.substr(slash + 1);
        const size_t dot = stem.rfind('.');
        if (dot != std::string::npos)
            stem.resize(dot);
        // Keeps a digit of the name apart from the counter. With the extension BMP, "/out/clip7.x"
        // leads to "/out/CLIP7_0000.BMP"; without the underscore the 7 would run into the zeros.
        if (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back())))
            stem += "_";
        std::string name = stem + "0000." + SavableExtension(block->formatPos);
        // Images are made with upper-case names (the folder stays as it is).
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string firstImage = folder + name;
        if (firstImage.size() >= sizeof h.szFirstImage)
            return Error(-998, MOD_SAVE, 302);
        std::snprintf(h.szFirstImage, sizeof h.szFirstImage, "%s", firstImage.c_str());

        frameHeader = BITMAPINFOHEADER{};
        frameHeader.biSize = sizeof frameHeader;
        frameHeader.biWidth = h.wWidth;
        frameHeader.biHeight = h.wHeight;
        frameHeader.biPlanes = 1;
        frameHeader.biBitCount = h.wBits;
        frameHeader.biSizeImage = static_cast<DWORD>(Stride(h.wWidth, h.wBits) * h.wHeight);
        // The mask shares the frame's dimensions and differs in depth and data size.
        maskHeader = frameHeader;
        maskHeader.biBitCount = 8;
        maskHeader.biSizeImage = static_cast<DWORD>(Stride(h.wWidth, 8) * h.wHeight);
        info->dwVideoSteps = h.dwFrames;
        if (Send(VIO_MSG_BEGIN) < 1 || Send(VIO_MSG_VIDEOFORMAT, 0, 0, &frameHeader) < 1)
            return Error(5200, MOD_SAVE, 303);
        replaceAsked = replaceYes = false;
        // Masks are written if the user chose them and the host says it can deliver them.
        const bool withAlpha = block->alpha && (info->dwHostCaps & VIO_HOST_ALPHA);
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s", h.szFirstImage);
        const bool keep = info->dwKeepPartial != 0;
        DWORD frames = h.dwFrames;
        bool shortened = false;
        for (DWORD i = 0; i < h.dwFrames; ++i) {
            void* frame = nullptr;
            void* mask = nullptr;
            const bool got =
                Send(VIO_MSG_GETFRAME, static_cast<int>(i), 1, &frameHeader, &frame) >= 1 && frame &&
                (!withAlpha ||
                 (Send(VIO_MSG_GETALPHA, static_cast<int>(i), 1, &maskHeader, &mask) >= 1 && mask));
            // With partial results allowed, a host that stops at frame 5 leaves images 0 to 4 and
            // a sequence of 5 frames. A stop at frame 0 is an error in any case, as there would be
            // nothing to name.
            if (!got) {
                if (i > 0 && keep) {
                    frames = i;
                    shortened = true;
                    Send(VIO_MSG_FRAMEDONE);
                    break;
                }
                return Error(5200, MOD_SAVE, 304);
            }
            if (!MayWrite(path)) {
                // Set before the error return, because the result alone does not say that the user
                // declined.
                refusedReplace = true;
                return Error(5200, MOD_SAVE, 206);
            }
            const int wrote = WriteImage(path, static_cast<const BITMAPINFOHEADER*>(frame),
                                         static_cast<const BITMAPINFOHEADER*>(mask));
            if (wrote <= 0)
                return wrote == 0 ? Error(2003, MOD_SAVE, 209) : wrote;
            // Listed as soon as it is written, so that a failure in a later step can still remove
            // it.
            written.push_back(path);
            struct stat st {};
            if (stat(path, &st) == 0)
                info->dwBytesWritten += static_cast<DWORD>(st.st_size);
            if (Send(VIO_MSG_FRAMEDONE) < 1) {
                if (i > 0 && keep) {
                    // Here frame i is already on disk, so it counts. A stop reported after the
                    // last frame loses nothing and is not a shortened save.
                    frames = i + 1;
                    shortened = i + 1 < h.dwFrames;
                    break;
                }
                return Error(5200, MOD_SAVE, 305);
            }
            // The last frame has no successor, so a counter that cannot go further does not spoil
            // a finished sequence.
            if (i + 1 < h.dwFrames && !NextName(path, false))
                return Error(-998, MOD_SAVE, 306);
        }
        const int result = WriteSequence(frames);
        // Cleared for a complete save. After a shortened one it stays set, and the host can tell
        // the two apart.
        if (result > 0 && !shortened)
            info->dwKeepPartial = 0;
        return result;
    }
};

} // namespace
} // namespace imgseq

using namespace imgseq;

// Attaches a new block or resets the one that is there. The format comes from the hint in info if
// it holds a usable extension and otherwise from the profile, which also supplies type and alpha.
KN_EXTERN_C int zvGetSaveOptionInfo(LPVIOSAVEINFO info) {
    if (!info)
        return Error(3200, MOD_SAVEOPTIONS, 100);
    SaveBlock* block = BlockOf(info);
    if (!block) {
        block = new (std::nothrow) SaveBlock;
        if (!block)
            return Error(1001, MOD_SAVEOPTIONS, 101);
        info->pPrivate = block;
    } else {
        // The parameter handle must go before the block is overwritten, or it would be lost.
        FreeParams(*block);
        *block = SaveBlock{};
    }
    std::string ext = HintExtension(info->dwCompression);
    if (ext.empty())
        ext = IniValue(IDS_SECTION, IDS_KEY_FILEFORMAT);
    block->formatPos = static_cast<WORD>(SavablePosition(ext));
    block->typePos = static_cast<WORD>(IniNumber(IDS_KEY_OUTBITS, 0, 2));
    const std::vector<int> types = TypeList(block->formatPos);
    int mask = 0;
    for (int t : types)
        mask |= t;
    block->outBits = static_cast<WORD>(OutBitsOf(mask, block->typePos));
    block->alpha = static_cast<DWORD>(IniNumber(IDS_KEY_ALPHA, 0, 1));
    info->wBitCount = block->outBits;
    if (!RefreshParams(*block, *info)) {
        // The pointer in info is cleared along with the block, so the caller is not left with a
        // dangling one.
        delete block;
        info->pPrivate = nullptr;
        return Error(1001, MOD_SAVEOPTIONS, 201);
    }
    return 1;
}

// Having nothing to free also counts as success. The parameters are a separate global block and
// are released before the structure that holds their handle.
KN_EXTERN_C int zvFreeSaveOptionInfo(LPVIOSAVEINFO info) {
    SaveBlock* block = BlockOf(info);
    if (!block)
        return 1;
    FreeParams(*block);
    delete block;
    info->pPrivate = nullptr;
    return 1;
}

namespace {

// Writes the low byte first, so the packed form does not depend on the machine's byte order.
void Put16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8);
}
WORD Get16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}

} // namespace

// A null target asks for the size. The header starts at 0 and must end before 636, where format
// position, type position and depth follow as 16-bit values; alpha takes four bytes at 648. The
// parameter block is not stored, since unpacking rebuilds it.
KN_EXTERN_C int zvPackSaveData(LPVIOSAVEINFO info, void* target, int* size) {
    if (!size)
        return 0;
    if (!target) {
        *size = kPackedSaveBlock;
        return 1;
    }
    SaveBlock* block = BlockOf(info);
    if (!block || *size < kPackedSaveBlock)
        return 0;
    BYTE* out = static_cast<BYTE*>(target);
    // Clears the gaps between the fields, so equal options give equal bytes.
    std::memset(out, 0, kPackedSaveBlock);
    std::memcpy(out, &block->header, sizeof block->header);
    Put16(out + 636, block->formatPos);
    Put16(out + 638, block->typePos);
    Put16(out + 640, block->outBits);
    const DWORD alpha = block->alpha;
    for (int i = 0; i < 4; ++i)
        out[648 + i] = static_cast<BYTE>(alpha >> (8 * i));
    *size = kPackedSaveBlock;
    return 1;
}

// Replaces the present options with the packed ones. The old block is freed first, so after a
// failure info has no options at all.
KN_EXTERN_C int zvUnPackSaveData(LPVIOSAVEINFO info, const void* source, int) {
    if (!info || !source)
        return Error(3200, MOD_SAVEOPTIONS, 300);
    zvFreeSaveOptionInfo(info);
    SaveBlock* block = new (std::nothrow) SaveBlock;
    if (!block)
        return Error(1001, MOD_SAVEOPTIONS, 301);
    const BYTE* in = static_cast<const BYTE*>(source);
    std::memcpy(&block->header, in, sizeof block->header);
    // Stored positions and bits that the present formats do not have take
    // the defaults: the first savable format and its first type.
    int pos = Get16(in + 636), type = Get16(in + 638), bits = Get16(in + 640);
    if (pos >= static_cast<int>(Plugin().savable.size()))
        pos = 0, type = 0;
    const std::vector<int> types = TypeList(pos);
    if (type >= static_cast<int>(types.size()))
        type = 0;
    int mask = 0;
    for (int t : types)
        mask |= t;
    // The depth always follows from format and type, so a stored value that disagrees is replaced.
    if (bits != OutBitsOf(mask, type))
        bits = OutBitsOf(mask, type);
    const DWORD alpha = in[648] | (in[649] << 8) | (in[650] << 16) | (static_cast<DWORD>(in[651]) << 24);
    block->formatPos = static_cast<WORD>(pos);
    block->typePos = static_cast<WORD>(type);
    block->outBits = static_cast<WORD>(bits);
    block->alpha = alpha ? 1 : 0;
    // Attached before the parameters are built, so that the failure path can release everything
    // through zvFreeSaveOptionInfo.
    info->pPrivate = block;
    info->wBitCount = block->outBits;
    if (!RefreshParams(*block, *info)) {
        zvFreeSaveOptionInfo(info);
        return Error(1001, MOD_SAVEOPTIONS, 302);
    }
    return 1;
}

// Writes a summary of two 32-bit values for zvCompareVioSettings. A null target asks for the size,
// and any size other than 8 is refused.
KN_EXTERN_C int zvSetSettingsBufFromSaveData(LPVIOSAVEINFO info, void* target, int* size) {
    if (!size)
        return 0;
    if (!target) {
        *size = 8;
        return 1;
    }
    SaveBlock* block = BlockOf(info);
    if (!block || *size != 8)
        return 0;
    const DWORD summary[2] = {info->dwFormat, block->formatPos};
    std::memcpy(target, summary, 8);
    return 1;
}

// Just the second value, the format position, decides: 4 for equal and 2 for different. Type and
// alpha are not part of the summary, so they have no influence.
KN_EXTERN_C int zvCompareVioSettings(const void* a, const void* b) {
    DWORD x[2], y[2];
    std::memcpy(x, a, 8);
    std::memcpy(y, b, 8);
    return x[1] == y[1] ? 4 : 2;
}

KN_EXTERN_C int zvGetExtraSavePSPG(LPVIOSAVEINFO info, LPPROPSHEETPAGEA page, int) {
    SaveBlock* block = BlockOf(info);
    if (!block || !page)
        return 0;
    // Keeps the options as they are now, before the page can change them.
    SaveBlock& copy = PageUndoCopy();
    copy.formatPos = block->formatPos;
    copy.typePos = block->typePos;
    copy.outBits = block->outBits;
    copy.alpha = block->alpha;
    std::memset(page, 0, sizeof *page);
    page->dwSize = sizeof *page;
    page->dwFlags = PSP_HASHELP;
    page->hInstance = Plugin().instance;
    page->pszTemplate = MAKEINTRESOURCEA(IDD_SAVEPAGE);
    page->pfnDlgProc = SavePageProc;
    return 1;
}

// Runs the save and cleans up after it. Without options or a callback it returns 0 and sends the
// host nothing.
KN_EXTERN_C int zvSaveVideo(HWND owner, LPVIOSAVEINFO info, VIOSAVEPROC proc) {
    SaveBlock* block = BlockOf(info);
    if (!block || !proc)
        return 0;
    Save save;
    save.owner = owner;
    save.info = info;
    save.proc = proc;
    save.block = block;
    const int result = save.Run();
    // A failed save removes the images it made, never others; after "No"
    // to replacing, nothing goes.
    if (result <= 0 && !save.refusedReplace)
        for (const std::string& path : save.written)
            std::remove(path.c_str());
    // Both closing messages go out after success and failure alike, and after the clean-up, so the
    // host sees the final state of the files.
    save.Send(VIO_MSG_FINISHED);
    save.Send(VIO_MSG_END);
    return result > 0 ? 1 : result;
}
