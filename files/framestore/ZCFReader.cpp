// The work file read as a video: the reader kept in the file-information
// record, frames composed from base, layer and selection, the masks, the
// preview and the misc-data queries; the base looked for and checked.

#include "files/framestore/ZCFReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "files/framestore/ZCFile.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Memory.h"
#include "platform/suite/z32base/Merge.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zcimg/ZcImg.h"
#include "platform/com/CodePages.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include <unistd.h>

namespace {

// Presents a work file as a video whose frames are composed from base, layer and selection. A
// Reader kept in the record's pPrivate holds the open file, the base and the working buffers.
// zcfReadVideoBegin opens and checks everything, zcfReadVideo and zcfReadMask then compose single
// frames, and the zcfReadVideoEnd that matches the outermost begin releases it all, while
// zcfFreeFileInfo deletes the Reader. The preview, misc-data and format queries open the file for
// themselves. The CZCFile methods here find, check and relink the base.
constexpr int kModuleReader = 19616;
constexpr int kModuleFillInfo = 19615;

// Returns 0 so that callers can return it directly; in zcfReadVideoBegin it stands before a comma,
// followed by the cleanup that supplies the result.
int Fail(int code, int module, int function, int place) {
    c32SetDLLErrInfo(nullptr, code, 2, module, function, place);
    return 0;
}

using GetInfoFn = int (*)(LPVIOFILEINFO);
using BeginFn = int (*)(LPVIOFILEINFO, int*, void**, int);
using ReadFn = int (*)(LPVIOFILEINFO, int, LPBITMAPINFOHEADER*, LPBITMAPINFOHEADER*, void*);
using EndFn = int (*)(LPVIOFILEINFO, void*);

// Bytes in a 24-bit bitmap row, padded to a multiple of four: width 5 needs 15 bytes and gets 16.
size_t Row24(int width) {
    return 4 * ((static_cast<size_t>(width) * 24 / 8 + 3) / 4);
}

// The sides are tested before the product, so only positive and bounded values reach the unsigned
// multiplication.
bool SizeAllowed(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= ZCF_MAX_SIDE && h <= ZCF_MAX_SIDE &&
           static_cast<uint64_t>(w) * static_cast<uint64_t>(h) <= ZCF_MAX_PIXELS;
}

// State of one record's reading. It outlives a begin and end pair, so the same record can be
// opened again.
struct Reader {
    int nesting = 0;
    bool useHost = false;
    // These five serve the base video and default to the library's own functions;
    // zcfReadVideoBegin can swap in a host's, as a complete set.
    GetInfoFn getInfo = zVideoGetFileInfo;
    BeginFn begin = zVideoReadVideoBegin;
    ReadFn read = zVideoReadVideo;
    EndFn end = zVideoReadVideoEnd;
    GetInfoFn freeInfo = zVideoFreeFileInfo;
    CZCFile* file = nullptr;
    tagZCFHEADER header{};
    tagZCFBVINFO bv{};
    // Entry of the frame last asked for. LoadEntry sets it, and ReadBase and LoadFrame take their
    // frame from it, so LoadEntry has to run first.
    tagZCFFRAMEID entry{};
    VIOFILEINFO base{};
    // Set after begin has succeeded on base. Until then ReleaseReading does not touch base, and
    // the failing path must free it.
    bool baseBegun = false;
    HGLOBAL baseImage = nullptr; // kind 2: the base picture, read on first use
    std::vector<BYTE> output;    // 24-bit bitmap of the frame size
    // For a frame of W * H pixels, layerImage and pixels hold three bytes a pixel and layerMask
    // one, without row padding.
    std::vector<BYTE> layerImage, layerMask, pixels;
    std::vector<BYTE> grey; // grey bitmap of the frame size
    int greyRow = 0;
    // Sized by the selection, which may be larger than the frame; they grow when needed and are
    // emptied in ReleaseReading.
    std::vector<BYTE> selImage, selMask;
};

Reader* ReaderOf(LPVIOFILEINFO info) {
    return info ? static_cast<Reader*>(info->pPrivate) : nullptr;
}

// Also cleans up after a begin that failed halfway: each part is tested and then marked as gone,
// so a second call does no harm. nesting is left to the callers.
void ReleaseReading(Reader* r) {
    if (r->baseBegun) {
        // The reading is ended before the information it works on is freed.
        r->end(&r->base, nullptr);
        r->freeInfo(&r->base);
        r->baseBegun = false;
    }
    if (r->baseImage) {
        GlobalFree(r->baseImage);
        r->baseImage = nullptr;
    }
    if (r->file) {
        r->file->fnCloseZCFile(0);
        delete r->file;
        r->file = nullptr;
    }
    for (std::vector<BYTE>* v : {&r->output, &r->layerImage, &r->layerMask, &r->pixels, &r->grey, &r->selImage,
                                 &r->selMask}) {
        v->clear();
        // clear alone keeps the memory; this asks for it to be given back.
        v->shrink_to_fit();
    }
}

// A merge of the selection into the layer: both selection rectangles are
// the one of the selection information; rows of the selection keep their
// stride however much of the rectangle lies outside the frame.
bool MergeSelection(Reader& r, const tagZCFSELECTINFO& sel) {
    const int W = r.header.nWidth, H = r.header.nHeight;
    const int t = std::clamp(sel.nTransparency, 0, 100);
    // Clips the selection to the frame. The sums are made in 64 bits, so a large left or top plus
    // the size cannot overflow.
    const int64_t x0 = std::max<int64_t>(sel.nLeft, 0), y0 = std::max<int64_t>(sel.nTop, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(sel.nLeft) + sel.nWidth, W);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(sel.nTop) + sel.nHeight, H);
    // A selection wholly outside the frame is an error and not an empty merge, so reading that
    // frame fails.
    if (x0 >= x1 || y0 >= y1)
        return Fail(4026, kModuleReader, 3, 1) != 0;
    const size_t stride = static_cast<size_t>(sel.nWidth);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            // The selection index counts from the unclipped corner: with nLeft -10, frame column 0
            // takes selection column 10.
            const size_t si = static_cast<size_t>(y - sel.nTop) * stride + static_cast<size_t>(x - sel.nLeft);
            const size_t li = static_cast<size_t>(y) * W + static_cast<size_t>(x);
            const int v = r.selMask[si], m = r.layerMask[li];
            // Coverage of the selection after its transparency: mask 255 at 40 percent gives 255 *
            // 60 / 100 = 153.
            const int s = v * (100 - t) / 100;
            BYTE* lp = &r.layerImage[li * 3];
            const BYTE* sp = &r.selImage[si * 3];
            // Where the layer has no coverage its colour means nothing, so the selection's colour
            // is taken whole. Elsewhere they blend by s: layer 200 and selection 50 at s 153 give
            // (200 * 102 + 50 * 153) / 255 = 110.
            for (int k = 0; k < 3; ++k)
                lp[k] = m == 0 ? sp[k] : static_cast<BYTE>((lp[k] * (255 - s) + sp[k] * s) / 255);
            // The selection covers its share and the layer keeps its part of the remainder, so the
            // result stays within 255: s 153 over m 100 gives 153 + 102 * 100 / 255 = 193.
            r.layerMask[li] = static_cast<BYTE>(s + (255 - s) * m / 255);
        }
    return true;
}

// Loads an image stream of a locked frame: a raw one must hold exactly the
// size asked for.
bool LoadPlane(CZCFile& f, int which, void* target, uint64_t size, int compressed, uint32_t stored) {
    // The loaders take 32-bit sizes, so larger planes are refused. For a raw plane a stored size
    // of 0 is accepted as well as the exact one.
    if (size > UINT32_MAX || (!compressed && stored != size && stored != 0))
        return false;
    const unsigned n = static_cast<unsigned>(size);
    switch (which) {
    case 0:
        return f.fnLoadLayerImage(target, n, stored, compressed, nullptr) != 0;
    case 1:
        return f.fnLoadLayerMask(target, n, stored, compressed, nullptr) != 0;
    case 2:
        return f.fnLoadSelectImage(target, n, stored, compressed, nullptr) != 0;
    default:
        return f.fnLoadSelectMask(target, n, stored, compressed, nullptr) != 0;
    }
}

// Layer and selection of frame entry r.entry into r.layerImage/r.layerMask.
// *composed tells whether there is anything to merge. maskOnly skips the
// colour planes.
bool LoadFrame(Reader& r, bool maskOnly, bool* composed) {
    *composed = false;
    const uint64_t count = static_cast<uint64_t>(r.header.nWidth) * r.header.nHeight;
    // A frame with neither layer nor selection succeeds without being locked, and composed stays
    // false.
    if (!r.entry.bLayer && !r.entry.bSelect)
        return true;
    CZCFile& f = *r.file;
    // From here on failures are carried in ok instead of returning, so that the unlock at the end
    // is reached.
    if (!f.fnLockFrame(r.entry.dwFrameID, nullptr, 1))
        return false;
    bool ok = true;
    bool layer = false;
    if (r.entry.bLayer) {
        tagZCFLAYERINFO li{};
        // A layer whose information does not load is treated as absent; once it has loaded, a
        // plane that fails makes the whole frame fail.
        if (f.fnLoadLayerInfo(&li, sizeof li, nullptr)) {
            layer = (maskOnly || LoadPlane(f, 0, r.layerImage.data(), count * 3, li.bImageCompressed, li.dwImageStored)) &&
                    LoadPlane(f, 1, r.layerMask.data(), count, li.bMaskCompressed, li.dwMaskStored);
            ok = layer;
        }
    }
    if (ok && r.entry.bSelect) {
        tagZCFSELECTINFO si{};
        ok = f.fnLoadSelectInfo(&si, sizeof si, nullptr) != 0;
        if (ok && si.bImage) {
            // The selection's size comes from the file and decides how much is allocated, so it is
            // checked before n is computed.
            ok = SizeAllowed(si.nWidth, si.nHeight);
            if (!ok)
                Fail(4026, kModuleReader, 2, 2);
            const uint64_t n = ok ? static_cast<uint64_t>(si.nWidth) * si.nHeight : 0;
            if (ok) {
                try {
                    if (r.selMask.size() < n) {
                        r.selMask.resize(n);
                        // The colour plane is sized even for a mask-only read, because
                        // MergeSelection reads it in either case.
                        r.selImage.resize(n * 3);
                    }
                } catch (const std::bad_alloc&) {
                    ok = Fail(1001, kModuleReader, 2, 7) != 0;
                }
            }
            ok = ok && (maskOnly || LoadPlane(f, 2, r.selImage.data(), n * 3, si.bImageCompressed, si.dwImageStored)) &&
                 LoadPlane(f, 3, r.selMask.data(), n, si.bMaskCompressed, si.dwMaskStored);
            if (ok) {
                // Without a layer the buffers still hold an earlier frame, so the merge starts
                // from white with no coverage; the zero mask then lets the selection's colours
                // through unchanged.
                if (!layer) {
                    std::fill(r.layerImage.begin(), r.layerImage.end(), 255);
                    std::fill(r.layerMask.begin(), r.layerMask.end(), 0);
                }
                ok = MergeSelection(r, si);
                layer = layer || ok;
            }
        }
    }
    f.fnUnlockFrame(0, nullptr);
    *composed = ok && layer;
    return ok;
}

// n counts from 0 and the stored list from 1, so frame 0 loads entry 1.
bool LoadEntry(Reader& r, int n) {
    if (n < 0 || n >= r.header.nFrames)
        return Fail(3200, kModuleReader, 2, 1) != 0;
    return r.file->fnLoadFrameIDList(&r.entry, 1, n + 1) != 0;
}

// The base frame into r.pixels.
bool ReadBase(Reader& r) {
    const int W = r.header.nWidth, H = r.header.nHeight;
    // A frame without a base, or a work file without one, is filled with the film colour, low byte
    // first.
    if (r.bv.nKind == ZCF_BASE_NONE || r.entry.nBaseFrame == -999) {
        const int c = r.header.nFilmColor;
        const BYTE rgb[3] = {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16)};
        for (size_t i = 0; i < r.pixels.size(); i += 3)
            std::memcpy(&r.pixels[i], rgb, 3);
        return true;
    }
    const BITMAPINFOHEADER* dib = nullptr;
    if (r.bv.nKind == ZCF_BASE_IMAGE) {
        // The picture is the same for every frame, so it is decoded once and kept until
        // ReleaseReading frees it.
        if (!r.baseImage) {
            HGLOBAL data = zfFileGetFileData(r.bv.szPath, nullptr);
            if (!data)
                return false;
            const IMGREADREQ request{data, nullptr, 0, 0, IMG_READ_24BIT};
            const int ok = imgReadImage(&request, &r.baseImage);
            // The file data is needed only for decoding and is given back before the result is
            // looked at, so a failure does not leak it.
            z32FileFreeFileData(data);
            if (ok != 1)
                return false;
        }
        dib = static_cast<const BITMAPINFOHEADER*>(GlobalLock(r.baseImage));
    } else {
        LPBITMAPINFOHEADER frame = nullptr;
        // The frame is used where the base's reader left it and is not freed here.
        if (r.read(&r.base, r.entry.nBaseFrame, &frame, nullptr, nullptr) <= 0 || !frame)
            return false;
        dib = frame;
    }
    // The base frame must be the work file's size.
    const bool fits = dib && dib->biWidth == W && (dib->biHeight == H || dib->biHeight == -H);
    // pixels was sized for W by H, so a base of another size must not reach the conversion. A
    // negative height is accepted, as it marks a bitmap stored top row first.
    const bool ok = fits && imgCvtDIBToMem(dib, r.pixels.data(), W, H) == 1;
    if (r.bv.nKind == ZCF_BASE_IMAGE)
        GlobalUnlock(r.baseImage);
    if (!fits)
        Fail(4020, kModuleReader, 2, 3);
    return ok;
}

// Sizes every frame buffer from the header, so SizeAllowed must have passed before. What was
// allocated before a failure is released by the caller's cleanup.
bool Allocate(Reader& r) {
    const int W = r.header.nWidth, H = r.header.nHeight;
    const size_t count = static_cast<size_t>(W) * H;
    try {
        r.pixels.assign(count * 3, 0);
        r.layerImage.assign(count * 3, 0);
        r.layerMask.assign(count, 0);
        // 40 bytes of header followed by the padded rows: a 5 by 4 frame takes 40 + 16 * 4 = 104
        // bytes.
        r.output.assign(40 + Row24(W) * H, 0);
        int row = 0;
        r.grey.assign(static_cast<size_t>(zlGetGrayDIBSize(W, H, &row)), 0);
        r.greyRow = row;
    } catch (const std::bad_alloc&) {
        return Fail(1001, kModuleReader, 1, 4) != 0;
    }
    // The headers are written once for the whole reading; imgCvtMemToDIB is given no size and so
    // depends on the one prepared here.
    imgPrepareBIH(r.output.data(), W, H, 24);
    zlPrepareGrayBIH(r.grey.data(), W, H, r.greyRow);
    return true;
}

// On success the file is left open and the caller has to close it; header is a copy that outlasts
// the closing.
bool OpenHeader(CZCFile& f, LPCSTR path, tagZCFHEADER* header) {
    if (!path || !*path || !f.fnOpenZCFile(path, 1))
        return false;
    *header = f.Header();
    return true;
}

} // namespace

// ---- the base ----------------------------------------------------------------

int CZCFile::fnFindBaseVideo(const char* workPath, char* out) {
    // Nothing to look for counts as found, and out is left unwritten, so a caller must set it
    // beforehand.
    if (m_bvInfo.nKind == ZCF_BASE_NONE)
        return 1;
    m_bvInfo.szPath[sizeof m_bvInfo.szPath - 1] = 0;
    struct stat st {};
    // The stored path has precedence over a file beside the work file; a directory of that name
    // does not count.
    if (::stat(m_bvInfo.szPath, &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (out)
            std::snprintf(out, 260, "%s", m_bvInfo.szPath);
        return 1;
    }
    if (!workPath)
        return 0;
    const std::string stored = m_bvInfo.szPath, work = workPath;
    const size_t a = stored.find_last_of("/\\"), b = work.find_last_of("/\\");
    const std::string name = a == std::string::npos ? stored : stored.substr(a + 1);
    // Keeps the work file's folder with its separator and adds the stored name: "D:\clips\a.avi"
    // with "/jobs/x.zcf" is looked for as "/jobs/a.avi".
    const std::string beside = (b == std::string::npos ? std::string() : work.substr(0, b + 1)) + name;
    if (name.empty() || beside.size() >= sizeof m_bvInfo.szPath || ::stat(beside.c_str(), &st) != 0 ||
        S_ISDIR(st.st_mode))
        return 0;
    // Changes the record in memory and writes nothing to the file, so each new opening searches
    // again.
    std::snprintf(m_bvInfo.szPath, sizeof m_bvInfo.szPath, "%s", beside.c_str());
    if (out)
        std::snprintf(out, 260, "%s", beside.c_str());
    return 1;
}

int CZCFile::fnCheckBVImage(const char* path, tagZCFBVINFO* info) {
    HGLOBAL data = path ? zfFileGetFileData(path, nullptr) : nullptr;
    if (!data || !info)
        return 0;
    const auto* d = static_cast<const ZFFILEDATA*>(GlobalLock(data));
    // The comparison is made while the data is locked, as d is no longer valid once it has been
    // freed.
    const bool fits = d->image.lWidth == info->nWidth && d->image.lHeight == info->nHeight;
    GlobalUnlock(data);
    z32FileFreeFileData(data);
    if (fits)
        return 1;
    char text[256];
    std::snprintf(text, sizeof text, "The source video file is not correct.\nFrame size must be %d x %d.",
                  static_cast<int>(info->nWidth), static_cast<int>(info->nHeight));
    MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONINFORMATION);
    // The user has been told by the message box, so the recorded error is cleared and the result 0
    // stands alone.
    c32ResetDLLErrInfo();
    return 0;
}

int CZCFile::fnCheckBVVideo(const char* /*path*/, tagZCFBVINFO* info, VIOFILEINFO* video) {
    if (!info || !video)
        return 0;
    // The mark-out is a frame number counted from 0, so a mark-out of 99 needs at least 100
    // frames. The widened count keeps the comparison signed.
    if (video->wWidth == info->nWidth && video->wHeight == info->nHeight &&
        static_cast<int64_t>(video->dwFrames) > info->nMarkOut)
        return 1;
    char text[320];
    std::snprintf(text, sizeof text,
                  "The source video file is not correct.\nFrame size must be %d x %d.\nNumber of frames must be "
                  "greater than %d.",
                  static_cast<int>(info->nWidth), static_cast<int>(info->nHeight), static_cast<int>(info->nMarkOut));
    MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONINFORMATION);
    c32ResetDLLErrInfo();
    return 0;
}

// Checks the given record, or the file's own when info is null. A video passed in is used as it is
// and stays the caller's; otherwise the information is read and freed here.
int CZCFile::fnCheckBVInfo(tagZCFBVINFO* info, VIOFILEINFO* video) {
    tagZCFBVINFO own = m_bvInfo;
    tagZCFBVINFO* bv = info ? info : &own;
    if (bv->nKind == ZCF_BASE_NONE)
        return 1;
    if (bv->nKind == ZCF_BASE_IMAGE)
        return fnCheckBVImage(bv->szPath, bv);
    if (video)
        return fnCheckBVVideo(bv->szPath, bv, video);
    VIOFILEINFO filled{};
    filled.dwSize = sizeof filled;
    std::snprintf(filled.szFileName, sizeof filled.szFileName, "%s", bv->szPath);
    // A video that cannot be read fails without a message box, unlike one of the wrong size or
    // length.
    if (zVideoGetFileInfo(&filled) != 1)
        return 0;
    const int ok = fnCheckBVVideo(bv->szPath, bv, &filled);
    zVideoFreeFileInfo(&filled);
    return ok;
}

// ---- grey bitmaps -----------------------------------------------------------

int zlGetGrayDIBSize(int width, int height, int* rowSize) {
    if (width <= 0 || height <= 0)
        return 0;
    // Rows are padded to a multiple of four: width 5 gives 8 bytes, and with height 3 the whole
    // takes 3 * 8 + 1064 = 1088.
    const int row = 4 * ((width + 3) / 4);
    if (rowSize)
        *rowSize = row;
    // 1064 is the 40-byte header plus 256 palette entries of four bytes.
    return row * height + 1064;
}

int zlPrepareGrayBIH(void* bitmap, int width, int height, int rowSize) {
    if (!bitmap)
        return 0;
    auto* bih = static_cast<BITMAPINFOHEADER*>(bitmap);
    *bih = BITMAPINFOHEADER{};
    bih->biSize = 40;
    bih->biWidth = width;
    // A positive height means the bottom row comes first, which is why zlCvtMemToGrayDIB turns the
    // rows over.
    bih->biHeight = height;
    bih->biPlanes = 1;
    bih->biBitCount = 8;
    bih->biCompression = BI_RGB;
    bih->biSizeImage = static_cast<DWORD>(height * rowSize);
    auto* table = reinterpret_cast<RGBQUAD*>(bih + 1);
    // Each palette entry is the grey of its own index, so a mask value appears as exactly that
    // brightness.
    for (int i = 0; i < 256; ++i)
        table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    return 1;
}

int zlCvtMemToGrayDIB(const BYTE* pixels, void* bitmap, int width, int height, int rowSize) {
    if (!pixels || !bitmap)
        return 0;
    BYTE* rows = static_cast<BYTE*>(bitmap) + 1064;
    // Row 0 of the source becomes the last row of the bitmap: with height 3, rows 0, 1, 2 go to 2,
    // 1, 0. Padding bytes are not written.
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + static_cast<size_t>(height - 1 - y) * rowSize, pixels + static_cast<size_t>(y) * width, width);
    return 1;
}

// ---- the reader ---------------------------------------------------------------

int zcfFillFileInfo(LPVIOFILEINFO info) {
    if (!info)
        return 0;
    // The old pointer is dropped without a look, so a record that still holds a Reader has to go
    // through zcfFreeFileInfo first.
    info->pPrivate = nullptr;
    info->szFileName[sizeof info->szFileName - 1] = 0;
    struct stat st {};
    if (!info->szFileName[0] || ::stat(info->szFileName, &st) != 0 || st.st_size == 0)
        return 0;
    CZCFile f;
    tagZCFHEADER h{};
    if (!OpenHeader(f, info->szFileName, &h))
        return 0;
    f.fnCloseZCFile(0);
    auto* r = new (std::nothrow) Reader;
    if (!r)
        return Fail(1001, kModuleFillInfo, 1, 1);
    info->dwSize = sizeof(VIOFILEINFO);
    info->dwFileKind = VIO_ID_WORKFILE;
    info->dwFileSize = static_cast<DWORD>(std::min<int64_t>(st.st_size, 0xFFFFFFFF));
    info->wHasVideo = 1;
    info->wHasAudio = 0;
    info->dwFrames = static_cast<DWORD>(std::max(h.nFrames, 0));
    info->wWidth = static_cast<WORD>(h.nWidth);
    info->wHeight = static_cast<WORD>(h.nHeight);
    info->wBitCount = h.wBits;
    // Thousandths of a frame per second, rounded down: 30000 / 1001 gives 29970. A zero
    // denominator gives rate 0.
    info->dwRate = h.wRateDen ? static_cast<DWORD>(h.wRateNum) * 1000u / h.wRateDen : 0;
    info->dwBiCompression = 0;
    info->wChannels = info->wBitsPerSample = 0;
    info->dwSamplesPerSec = 0;
    info->pPrivate = r;
    return 1;
}

int zcfFreeFileInfo(LPVIOFILEINFO info) {
    if (Reader* r = ReaderOf(info)) {
        // Releases a reading that is still open whatever its nesting, so no matching end is needed
        // before this.
        ReleaseReading(r);
        delete r;
        info->pPrivate = nullptr;
    }
    return 1;
}

int zcfReadVideoBegin(LPVIOFILEINFO info, int nValue, ZCFHOSTLOOKUP lookup, int useHost) {
    if (!info)
        return Fail(3200, kModuleReader, 1, 1);
    Reader* r = ReaderOf(info);
    // A record that was not filled by zcfFillFileInfo gets its Reader here.
    if (!r) {
        r = new (std::nothrow) Reader;
        if (!r)
            return Fail(1001, kModuleReader, 1, 1);
        info->pPrivate = r;
    }
    // Later begins are only counted and their other arguments ignored; each of them still needs
    // its own zcfReadVideoEnd.
    if (r->nesting++ > 0)
        return 1;
    // Undoes a failed outermost begin. The Reader itself stays in the record for another attempt
    // or for zcfFreeFileInfo.
    auto fail = [&]() {
        ReleaseReading(r);
        --r->nesting;
        return 0;
    };
    if (useHost && lookup) {
        r->useHost = true;
        r->getInfo = reinterpret_cast<GetInfoFn>(lookup(ZCF_HOST_GETFILEINFO));
        r->begin = reinterpret_cast<BeginFn>(lookup(ZCF_HOST_READBEGIN));
        r->read = reinterpret_cast<ReadFn>(lookup(ZCF_HOST_READ));
        r->end = reinterpret_cast<EndFn>(lookup(ZCF_HOST_READEND));
        r->freeInfo = reinterpret_cast<GetInfoFn>(lookup(ZCF_HOST_FREEFILEINFO));
        // A host must supply all five functions, since a base opened by one set cannot be read or
        // closed by another.
        if (!r->getInfo || !r->begin || !r->read || !r->end || !r->freeInfo)
            return Fail(3200, kModuleReader, 1, 2), fail();
    }
    try {
        r->file = new CZCFile;
    } catch (const std::bad_alloc&) {
        return Fail(1001, kModuleReader, 1, 2), fail();
    }
    if (!OpenHeader(*r->file, info->szFileName, &r->header))
        return fail();
    r->file->fnLoadBVInfo(&r->bv, sizeof r->bv);
    // Has to come before Allocate, which multiplies these sizes without checking them.
    if (!SizeAllowed(r->header.nWidth, r->header.nHeight) || r->header.nFrames < 0)
        return Fail(4020, kModuleReader, 1, 3), fail();
    if (!r->file->fnFindBaseVideo(info->szFileName, nullptr))
        return Fail(4027, kModuleReader, 1, 6), fail(); // moved and not beside the work file
    // Loaded a second time because fnFindBaseVideo may have put another path into the file's
    // record.
    r->file->fnLoadBVInfo(&r->bv, sizeof r->bv);
    if (!Allocate(*r))
        return fail();
    switch (r->bv.nKind) {
    case ZCF_BASE_VIDEO: {
        r->base = VIOFILEINFO{};
        r->base.dwSize = sizeof r->base;
        std::snprintf(r->base.szFileName, sizeof r->base.szFileName, "%s", r->bv.szPath);
        if (r->getInfo(&r->base) != 1)
            return fail();
        if (!r->file->fnCheckBVVideo(r->bv.szPath, &r->bv, &r->base)) {
            // baseBegun is not yet set, so ReleaseReading would pass base over and it is freed
            // here.
            r->freeInfo(&r->base);
            return fail();
        }
        int flags = 1;
        if (r->begin(&r->base, &flags, nullptr, nValue) != 1) {
            r->freeInfo(&r->base);
            return fail();
        }
        r->baseBegun = true;
        break;
    }
    case ZCF_BASE_IMAGE:
        // The picture's size is checked now; its pixels are read by ReadBase when the first frame
        // needs them.
        if (!r->file->fnCheckBVImage(r->bv.szPath, &r->bv))
            return fail();
        break;
    case ZCF_BASE_NONE:
        break;
    default:
        return Fail(4020, kModuleReader, 1, 5), fail();
    }
    return 1;
}

// Takes the frame's entry, puts the base into pixels, loads layer and selection and merges them
// over it. The bitmap handed out is the Reader's own: the next read overwrites it and the last end
// frees it.
int zcfReadVideo(LPVIOFILEINFO info, int n, LPBITMAPINFOHEADER* bitmap) {
    Reader* r = ReaderOf(info);
    if (!r || !r->nesting || !r->file || !bitmap)
        return Fail(3200, kModuleReader, 2, 1);
    bool composed = false;
    if (!LoadEntry(*r, n) || !ReadBase(*r) || !LoadFrame(*r, false, &composed))
        return 0;
    // The merge works in place on pixels, with the frame's own transparency on top of the one
    // already applied to the selection.
    if (composed)
        i32Merge(r->pixels.data(), r->pixels.data(), r->layerMask.data(), r->layerImage.data(), 3,
                 static_cast<int>(r->layerMask.size()), 1, std::clamp(r->entry.nTransparency, 0, 100));
    imgCvtMemToDIB(r->pixels.data(), r->output.data());
    *bitmap = reinterpret_cast<LPBITMAPINFOHEADER>(r->output.data());
    return 1;
}

// Gives the combined coverage of layer and selection as a grey bitmap, without reading the base.
// The frame's transparency is not applied, though the selection's is. The bitmap belongs to the
// Reader and changes with the next mask read.
int zcfReadMask(LPVIOFILEINFO info, int n, LPBITMAPINFOHEADER* bitmap) {
    Reader* r = ReaderOf(info);
    if (!r || !r->nesting || !r->file || !bitmap)
        return Fail(3200, kModuleReader, 4, 1);
    std::fill(r->layerMask.begin(), r->layerMask.end(), 0);
    bool composed = false;
    if (!LoadEntry(*r, n) || !LoadFrame(*r, true, &composed))
        return 0;
    // With nothing composed the mask may hold leftovers, so an empty one is handed out.
    if (!composed)
        std::fill(r->layerMask.begin(), r->layerMask.end(), 0);
    zlCvtMemToGrayDIB(r->layerMask.data(), r->grey.data(), r->header.nWidth, r->header.nHeight, r->greyRow);
    *bitmap = reinterpret_cast<LPBITMAPINFOHEADER>(r->grey.data());
    return 1;
}

int zcfReadVideoEnd(LPVIOFILEINFO info) {
    Reader* r = ReaderOf(info);
    if (!r || r->nesting <= 0)
        return 0;
    // Only the end that matches the outermost begin releases anything; the Reader stays attached
    // and can begin again.
    if (--r->nesting > 0)
        return 1;
    ReleaseReading(r);
    return 1;
}

int zcfGetPreview(LPCSTR path, void** preview) {
    if (!preview)
        return 0;
    *preview = nullptr;
    CZCFile f;
    tagZCFHEADER h{};
    if (!OpenHeader(f, path, &h))
        return 0;
    // The preview's size and bit depth are checked before they are used to work out how much to
    // allocate.
    if (!h.bPreview || !h.nPreviewStored || !SizeAllowed(h.nPreviewWidth, h.nPreviewHeight) ||
        (h.wBits != 1 && h.wBits != 4 && h.wBits != 8 && h.wBits != 16 && h.wBits != 24 && h.wBits != 32)) {
        f.fnCloseZCFile(0);
        return 0;
    }
    const uint64_t size = zcfPreviewImageSize(h);
    // On success the block passes to the caller, who has to free it as global memory.
    void* block = size <= UINT32_MAX ? GlobalLock(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, static_cast<SIZE_T>(size)))
                                     : nullptr;
    if (!block || !f.fnLoadPreviewImage(block, static_cast<unsigned>(size), static_cast<unsigned>(h.nPreviewStored),
                                        h.bPreviewCompressed)) {
        if (block)
            GlobalFree(GlobalHandle(block));
        f.fnCloseZCFile(0);
        return 0;
    }
    f.fnCloseZCFile(0);
    *preview = block;
    return 1;
}

int zcfGetMiscData(LPCSTR path, int id, void* buffer, int size) {
    if (id != ZCF_MISC_DESCRIPTION1 && id != ZCF_MISC_DESCRIPTION2 && id != ZCF_MISC_CUES)
        return 0;
    // A null buffer asks for the size. The descriptions have fixed sizes and need no file, whereas
    // the cue query below answers with the number of cues and not with bytes.
    if (!buffer) {
        if (id == ZCF_MISC_DESCRIPTION1)
            return static_cast<int>(ZCF_DESC1_SIZE);
        if (id == ZCF_MISC_DESCRIPTION2)
            return static_cast<int>(ZCF_DESC2_SIZE);
    }
    CZCFile f;
    tagZCFHEADER h{};
    if (!OpenHeader(f, path, &h))
        return 0;
    int result = 0;
    if (id == ZCF_MISC_CUES) {
        // Files older than version 102 are taken to have no cues, and a negative count is treated
        // as 0.
        const int count = h.nVersion >= 102 ? std::max(h.nCueCount, 0) : 0;
        if (!buffer) {
            result = count;
        } else if (size >= 2) {
            auto* b = static_cast<BYTE*>(buffer);
            b[0] = 0, b[1] = 1;
            const uint64_t cues = static_cast<uint64_t>(count) * sizeof(tagZCFCUE);
            // Two bytes are kept for the prefix, so the data is cut to size - 2. With no cues, or
            // no room for them, writing the prefix alone is a success.
            const unsigned n = static_cast<unsigned>(std::min<uint64_t>(cues, static_cast<unsigned>(size - 2)));
            result = !n || f.fnLoadCueData(b + 2, n) ? 1 : 0;
        }
    } else if (size > 0) {
        // The description is loaded at its full size and then cut to the caller's buffer, so a
        // short buffer receives the leading bytes with no terminator added.
        std::vector<unsigned char> text(id == ZCF_MISC_DESCRIPTION1 ? ZCF_DESC1_SIZE : ZCF_DESC2_SIZE);
        const bool ok = id == ZCF_MISC_DESCRIPTION1
                            ? f.fnLoadDescription(text.data(), ZCF_DESC1_SIZE, nullptr, ZCF_DESC2_SIZE)
                            : f.fnLoadDescription(nullptr, ZCF_DESC1_SIZE, text.data(), ZCF_DESC2_SIZE);
        if (ok) {
            std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(size)));
            result = 1;
        }
    }
    f.fnCloseZCFile(0);
    return result;
}

int zcfCheckFormat(LPCSTR path) {
    CZCFile f;
    tagZCFHEADER h{};
    if (!OpenHeader(f, path, &h))
        return 0;
    f.fnCloseZCFile(0);
    return 1;
}

// Returns 1 when the base is found, 2 when the user linked another one and it was written, and 0
// otherwise.
int zcfCheckAndLink(HWND parent, LPVIOFILEINFO info, int relinkAllowed) {
    if (!info)
        return 0;
    CZCFile f;
    tagZCFHEADER h{};
    if (!OpenHeader(f, info->szFileName, &h))
        return 0;
    if (f.fnFindBaseVideo(info->szFileName, nullptr)) {
        f.fnCloseZCFile(0);
        return 1;
    }
    const int relinked = relinkAllowed ? f.fnRelinkBaseVideo(info->szFileName, 1, parent) : 0;
    f.fnCloseZCFile(0);
    return relinked == 2 ? 2 : 0;
}

// ---- relinking ------------------------------------------------------------------

namespace {

std::string BaseName(const char* path) {
    const std::string p = path ? path : "";
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

void Message(const char* text, UINT type) {
    MessageBoxA(nullptr, text, nullptr, type);
}

} // namespace

bool CZCFile::HasPendingWrites() const {
    // A file opened read-only, or not open at all, has nothing that could be lost.
    if (!m_pRoot || m_bReadOnly)
        return false;
    if (m_bNewFile)
        return true;
    // The root's streams go in pairs: state 2 counts at the odd index and state 4 at the even one.
    for (int p = 1; p < kRootStreams; p += 2)
        if (m_rootStates[p] == 2 || m_rootStates[p - 1] == 4)
            return true;
    for (const tagZCFFRAMEENTRY* e : m_touched) {
        if (e->created)
            return true;
        // For a touched frame, state 2 counts at odd indexes only, while state 4 counts at either.
        for (int i = 0; i < kFrameStreams; ++i)
            if (e->states[i] == 2 ? (i & 1) : e->states[i] == 4)
                return true;
    }
    return false;
}

int CZCFile::fnDoWriteBVInfo(const char* workPath) {
    // A transacted open: the old "S2" stays until the one commit that puts
    // the new one in its place.
    IStorage* root = nullptr;
    if (!workPath || FAILED(StgOpenStorage(kn::ToOle(workPath).c_str(), nullptr,
                                           STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, nullptr, 0,
                                           &root)))
        return 0;
    const std::u16string primary = kn::ToOle("S2"), twin = kn::ToOle("NS2");
    IStream* st = nullptr;
    // The record goes first into a stream of another name; STGM_CREATE replaces one left there
    // earlier.
    bool ok = SUCCEEDED(root->CreateStream(twin.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0, &st));
    if (ok) {
        ULONG written = 0;
        ok = SUCCEEDED(st->Write(&m_bvInfo, sizeof m_bvInfo, &written)) && written == sizeof m_bvInfo;
        st->Release();
    }
    if (ok) {
        // RenameElement fails when the new name is taken, so the old stream goes first. Both steps
        // remain in the transaction until the commit.
        root->DestroyElement(primary.c_str()); // absent is fine
        ok = SUCCEEDED(root->RenameElement(twin.c_str(), primary.c_str()));
    }
    // STGC_ONLYIFCURRENT refuses when the file has been changed since it was opened; the plain
    // commit is tried after it.
    if (ok)
        ok = SUCCEEDED(root->Commit(STGC_ONLYIFCURRENT)) || SUCCEEDED(root->Commit(STGC_DEFAULT));
    root->Release(); // uncommitted on failure: the file keeps its old "S2"
    return ok ? 1 : Fail(4021, kModuleReader, 10, 1);
}

// Asks the user for another base, checks it against the stored size and length and puts its path
// into m_bvInfo. With write set the path also goes into the work file. Returns 2 when relinked,
// otherwise 0.
int CZCFile::fnRelinkBaseVideo(const char* workPath, int write, HWND parent) {
    if (!m_pRoot || !workPath || (m_bvInfo.nKind != ZCF_BASE_VIDEO && m_bvInfo.nKind != ZCF_BASE_IMAGE))
        return 0;
    char text[600];
    std::snprintf(text, sizeof text, "File [%s] not found.\nPlease relink this file.", m_bvInfo.szPath);
    if (MessageBoxA(parent, text, nullptr, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return 0;
    static const char kCannot[] = "Cannot update source video information. \nThis project file may be write-protected.";
    // Writing the information would drop what this opening has written.
    if (write && (::access(workPath, W_OK) != 0 || HasPendingWrites())) {
        Message(kCannot, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    char caption[300];
    std::snprintf(caption, sizeof caption, "Relink Source Video - %s", BaseName(m_bvInfo.szPath).c_str());
    std::string chosen;
    if (m_bvInfo.nKind == ZCF_BASE_VIDEO) {
        if (zVideoGetFileFmtNum() <= 0) {
            Message("There is no VIO installed.", MB_OK | MB_ICONEXCLAMATION);
            return 0;
        }
        VIOFILEINFO record{};
        record.dwSize = sizeof record;
        ZVFILEDLG request{};
        request.dwKind = 5;
        request.pszTitle = caption;
        request.pRecord = &record;
        if (zVideoGetRelinkFileName(parent, &request) != 1) {
            Fail(5200, kModuleReader, 11, 1);
            return 0;
        }
        const bool fits = fnCheckBVVideo(record.szFileName, &m_bvInfo, &record) != 0;
        // The name is copied out before the record is freed, which happens whether or not the
        // video fits.
        chosen = record.szFileName;
        zVideoFreeFileInfo(&record);
        if (!fits)
            return 0;
    } else {
        char file[260] = {};
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = parent;
        // Filter text and pattern alternate, each ended by a zero; the literal's own terminator
        // supplies the second zero that closes the list.
        ofn.lpstrFilter = "Image files\0*.bmp;*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.tga\0All files\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrTitle = caption;
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        if (!GetOpenFileNameA(&ofn)) {
            Fail(5200, kModuleReader, 11, 2);
            return 0;
        }
        if (!fnCheckBVImage(file, &m_bvInfo))
            return 0;
        chosen = file;
    }
    // A longer path would be cut in the record and point to another file, so it is refused.
    if (chosen.size() >= sizeof m_bvInfo.szPath)
        return 0;
    std::snprintf(m_bvInfo.szPath, sizeof m_bvInfo.szPath, "%s", chosen.c_str());
    if (!write)
        return 2;
    // fnDoWriteBVInfo opens the file exclusively, so this opening must be closed first. The copy
    // carries the new record across closing and reopening, and m_bvInfo is set from it after each.
    const tagZCFBVINFO relinked = m_bvInfo;
    fnCloseZCFile(0);
    m_bvInfo = relinked;
    const int written = fnDoWriteBVInfo(workPath);
    // The states belong to the opening just closed and must not count as pending writes in the
    // next one.
    std::memset(m_rootStates, 0, sizeof m_rootStates);
    // The file is reopened in mode 1 whether or not the write succeeded, so the object is not left
    // closed on purpose.
    fnOpenZCFile(workPath, 1);
    m_bvInfo = relinked;
    if (!written) {
        Message(kCannot, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 2;
}
