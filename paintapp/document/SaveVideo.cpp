// Save as video: the save information, the target test, and the callbacks
// of the video library's save dialog and writer.

#include "paintapp/document/SaveVideo.h"

// Before the system headers: their lock names would clash with its own.
#include "gallery/core/GalleryLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/framestore/ZCFReader.h"
#include "paintapp/dialogs/RenderPreview.h"
#include "paintapp/document/FrbApp.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbStrings.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/CommonText.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/Help.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Messages.h"
#include "platform/mm/MciWnd.h"
#include "platform/suite/zfccomm/ZlMciWnd.h"
#include "paintapp/document/Settings.h"
#include "gallery/core/CZItem.h"

namespace {

// Fail records these as the module: the first for errors raised in fnSaveAsVideo, the second for
// errors met while serving the callbacks.
constexpr int kModuleDoc = 14025;
constexpr int kModuleCallback = 14407;
// The two radio ids must stay adjacent and in this order, because CheckRadioButton clears the
// whole span from the first to the second.
constexpr int kRadioWhole = 1801;
constexpr int kRadioRange = 1802;
constexpr int kCheckPlay = 1811;

std::vector<std::string>& Temps() {
    // The vector is allocated once and has no destructor run at exit, so the list can still be
    // used while other statics are being destroyed.
    static auto* names = new std::vector<std::string>;
    return *names;
}

void Fail(int nCode, int nModule, int nFunction, int nPoint) {
    c32SetDLLErrInfo(nullptr, nCode, 2, nModule, nFunction, nPoint);
}

HWND MainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// The source of the save record being written (one at a time, on the
// window thread).
VideoSaveSource* SourceOf(const VIOSAVEINFO* info) {
    // A record is matched by address against the one fnFillSaveInfo registered. Null, or a record
    // whose save has ended, yields no source, and the callbacks then answer 0.
    const SaveVideoState& s = FrbSaveVideoState();
    return info && info == s.pInfo ? s.pSource : nullptr;
}

// The program's help file, window ">d".
std::string HelpFile() {
    CWinApp* app = AfxGetApp();
    const char* file = app && app->m_pszHelpFilePath ? app->m_pszHelpFilePath : "framebrush.hlp";
    return std::string(file) + ">d";
}

size_t Stride24(int w) {
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    return (size_t(w) * 3 + 3) & ~size_t{3};
}

// The document frame of the writer's 0-based position n.
int DocumentFrame(const CFrbDoc& doc, int n) {
    const SaveVideoState& s = FrbSaveVideoState();
    // For a range starting at frame 10, position 0 is document frame 10. For the whole document it
    // is m_nFirst.
    return s.bWhole ? doc.m_nFirst + n : s.nRangeFirst + n;
}

// The work file's 0-based position of the writer's position n.
int WorkFilePosition(int n) {
    const SaveVideoState& s = FrbSaveVideoState();
    // The range start counts from 1 and the reader from 0, hence the minus 1: a range from frame
    // 10 begins at position 9.
    return s.bWhole ? n : s.nRangeFirst + n - 1;
}

// Both references are cleared, so a second call does nothing and AllocateBitmaps can tell that the
// block must be made again.
void FreeBlock(HGLOBAL& h, BITMAPINFOHEADER*& p) {
    if (h) {
        ::GlobalUnlock(h);
        ::GlobalFree(h);
    }
    h = nullptr;
    p = nullptr;
}

// The frame and mask bitmaps and the frame pixels; with bMask the mask
// bitmap too.
int AllocateBitmaps(VideoSaveSource& src, bool bMask, int nPoint) {
    const int w = src.wWidth, h = src.wHeight;
    // A 24-bit bitmap has no colour table, so the size is the 40-byte header plus padded rows: 5
    // by 4 pixels take 40 + 16 * 4 = 104 bytes.
    const size_t bytes = 40 + Stride24(w) * size_t(h);
    // Each block is made only when absent, so repeated calls reuse what is there. After a failure,
    // blocks already obtained stay in src for FreeBitmaps to release.
    if (!src.hFrame) {
        src.hFrame = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        src.pFrame = src.hFrame ? static_cast<BITMAPINFOHEADER*>(::GlobalLock(src.hFrame)) : nullptr;
    }
    if (bMask && !src.hMask) {
        int stride = 0;
        const int size = zlGetGrayDIBSize(w, h, &stride);
        src.hMask = size > 0 ? ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size_t(size)) : nullptr;
        src.pMask = src.hMask ? static_cast<BITMAPINFOHEADER*>(::GlobalLock(src.hMask)) : nullptr;
        // ProduceMask needs this row length again when it converts mask bytes, so it is kept with
        // the source.
        src.nMaskStride = stride;
        if (src.pMask)
            zlPrepareGrayBIH(src.pMask, w, h, stride);
    }
    if (!src.pFrame || (bMask && !src.pMask)) {
        Fail(1001, kModuleCallback, 1, nPoint);
        return 0;
    }
    BITMAPINFOHEADER& bih = *src.pFrame;
    bih = BITMAPINFOHEADER{};
    bih.biSize = sizeof(BITMAPINFOHEADER);
    bih.biWidth = w;
    // A positive height declares the rows bottom-up, which is the order ToFrameBitmap writes them
    // in.
    bih.biHeight = h;
    bih.biPlanes = 1;
    bih.biBitCount = 24;
    bih.biSizeImage = DWORD(Stride24(w) * size_t(h));
    // The document draws into this separate buffer of packed rows without padding. ToFrameBitmap
    // then converts it, so its size is w * h * 3 rather than the padded size.
    if (!src.pPixels && FrbAllocCheck())
        src.pPixels = static_cast<BYTE*>(std::malloc(size_t(w) * size_t(h) * 3));
    if (!src.pPixels) {
        Fail(1001, kModuleCallback, 1, nPoint + 1);
        return 0;
    }
    return 1;
}

// Works on a partly allocated source too, since free accepts null and FreeBlock skips empty
// handles.
void FreeBitmaps(VideoSaveSource& src) {
    std::free(src.pPixels);
    std::free(src.pMaskPixels);
    src.pPixels = src.pMaskPixels = nullptr;
    FreeBlock(src.hFrame, src.pFrame);
    FreeBlock(src.hMask, src.pMask);
}

// Packed rows (red, green, blue) into the frame bitmap (blue, green, red,
// bottom row first).
void ToFrameBitmap(const VideoSaveSource& src) {
    const int w = src.wWidth, h = src.wHeight;
    BYTE* bits = reinterpret_cast<BYTE*>(src.pFrame) + src.pFrame->biSize;
    const size_t stride = Stride24(w);
    for (int y = 0; y < h; ++y) {
        const BYTE* in = src.pPixels + size_t(y) * size_t(w) * 3;
        // Row 0 of the input is the top of the picture and goes to the last row of the bitmap. The
        // padding at the row ends is not written and keeps the zeros from allocation.
        BYTE* out = bits + size_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}

// Writer message 1 and the dialog's preview: the frame at position n.
int ProduceFrame(VideoSaveSource& src, int n, BITMAPINFOHEADER** ppOut, bool bDialog) {
    SaveVideoState& s = FrbSaveVideoState();
    // Source 1 reads the stored frame from the work file and passes on the reader's own bitmap.
    // Any other source has the document draw the frame into src.pPixels and converts it into
    // src.pFrame, so AllocateBitmaps must have run before.
    if (s.nSource == 1) {
        // The dialog's preview treats a missing reader or an unreadable frame as no picture and
        // carries on, while the writer must get a failure. *ppOut is left untouched in both cases.
        if (!s.pReader)
            return bDialog ? 1 : 0;
        LPBITMAPINFOHEADER dib = nullptr;
        if (!zcfReadVideo(s.pReader, WorkFilePosition(n), &dib) || !dib)
            return bDialog ? 1 : 0;
        *ppOut = dib;
        return 1;
    }
    if (!src.pDoc || !src.pFrame || !src.pPixels)
        return 0;
    if (!src.pDoc->fnGetFrameImage(DocumentFrame(*src.pDoc, n), nullptr, TRUE, src.pPixels))
        return 0;
    ToFrameBitmap(src);
    *ppOut = src.pFrame;
    return 1;
}

int ProduceMask(VideoSaveSource& src, int n, BITMAPINFOHEADER** ppOut) {
    SaveVideoState& s = FrbSaveVideoState();
    if (s.nSource == 1) {
        LPBITMAPINFOHEADER dib = nullptr;
        if (!s.pReader || !zcfReadMask(s.pReader, WorkFilePosition(n), &dib) || !dib)
            return 0;
        *ppOut = dib;
        return 1;
    }
    if (!src.pDoc || !src.pMask)
        return 0;
    const size_t count = size_t(src.wWidth) * size_t(src.wHeight);
    // The mask buffer, one byte per pixel, is made on the first mask request and reused until
    // FreeBitmaps, so a save that asks for no masks does not pay for it.
    if (!src.pMaskPixels) {
        src.pMaskPixels = FrbAllocCheck() ? static_cast<BYTE*>(std::malloc(count)) : nullptr;
        if (!src.pMaskPixels) {
            Fail(1001, kModuleCallback, 1, 2);
            return 0;
        }
    }
    CFrameLayer* layer = src.pDoc->fnGetLayer(DocumentFrame(*src.pDoc, n));
    // The layer has to be loaded before its mask bits can be read. The tests run left to right, so
    // a failed load stops the read.
    if (!layer || !src.pDoc->fnEnsureLoaded(layer) || !layer->fnGetMaskBits(nullptr, src.pMaskPixels))
        return 0;
    if (!zlCvtMemToGrayDIB(src.pMaskPixels, src.pMask, src.wWidth, src.wHeight, src.nMaskStride))
        return 0;
    *ppOut = src.pMask;
    return 1;
}

// A sound block of p4 samples from the base; the answer of the library's
// reader when it fails.
int ReadSound(VideoSaveSource& src, int nSamples, void** ppData, void** ppFormat) {
    void* data = nullptr;
    const int got = zVideoReadAudio(src.pBase, src.nSoundPos, nSamples, &data, nullptr);
    if (got != 1)
        return got;
    // The position advances only after a successful read, so successive calls deliver consecutive
    // blocks. The start is set when the writer sends VIO_MSG_AUDIOFORMAT.
    src.nSoundPos += nSamples;
    if (ppData)
        *ppData = data;
    if (ppFormat)
        *ppFormat = &src.wave;
    return 1;
}

int WorkReaderBegin(CFrbDoc& doc, bool bCreate, int nPoint) {
    SaveVideoState& s = FrbSaveVideoState();
    // fnSaveAsVideo may have created the reader already, in which case it is only filled and
    // started here. Without a reader and without bCreate there is nothing to start, which counts
    // as success.
    if (!s.pReader) {
        if (!bCreate)
            return 1;
        s.pReader = static_cast<VIOFILEINFO*>(std::calloc(1, sizeof(VIOFILEINFO)));
        if (!s.pReader) {
            Fail(1001, kModuleCallback, 1, nPoint);
            return 0;
        }
        // The rest of the record is zero from calloc; the size and file name are set before
        // zcfFillFileInfo is called on it.
        s.pReader->dwSize = sizeof(VIOFILEINFO);
        std::snprintf(s.pReader->szFileName, sizeof s.pReader->szFileName, "%s",
                      static_cast<const char*>(doc.GetPathName()));
    }
    // Reading starts only if the file information could be filled in, because the second call
    // works on the same record.
    return zcfFillFileInfo(s.pReader) && zcfReadVideoBegin(s.pReader, 1, nullptr, 0) ? 1 : 0;
}

void WorkReaderEnd() {
    SaveVideoState& s = FrbSaveVideoState();
    if (!s.pReader)
        return;
    // Reading is ended and the library's data released before the record itself is freed. Clearing
    // the pointer lets the dialog finish with its reader and the writer later create a new one.
    zcfReadVideoEnd(s.pReader);
    zcfFreeFileInfo(s.pReader);
    std::free(s.pReader);
    s.pReader = nullptr;
}

} // namespace

char* FrbLibraryPathBuffer() {
    // One buffer serves both the command and SaveDialogCallback: the callback overwrites it with
    // the picked folder, and OnCreateVideoFile reads the choice back from it after the dialog
    // closes.
    static char buffer[FRB_LIBRARY_PATH_SIZE];
    return buffer;
}

SaveVideoState& FrbSaveVideoState() {
    // The callbacks receive just the save record, so everything else they need is kept in this
    // single state. That allows one save at a time.
    static SaveVideoState state;
    return state;
}

std::function<int(CFrbDoc&, int&)>& FrbThumbFrameHook() {
    // Empty until someone sets it, and SaveDialogCallback then offers no picture. A negative
    // answer is passed on as -1, 0 means no picture, and a positive one uses the frame number left
    // in the second argument.
    static std::function<int(CFrbDoc&, int&)> hook;
    return hook;
}

std::function<BOOL(CZItem*, std::string&)>& FrbLibraryTargetHook() {
    // When set and answering true, its string is appended directly to the library folder name, so
    // it must bring any separator it needs.
    static std::function<BOOL(CZItem*, std::string&)> hook;
    return hook;
}

int64_t FrbSoundStartSample(int nStart, uint32_t dwSamplesPerSec, uint32_t dwRate) {
    if (nStart <= 0 || dwRate == 0)
        return 0;
    // The rate is in thousandths of a frame per second, hence the factor 1000: frame 30 at 44100
    // samples and rate 30000 gives 30 * 44100 * 1000 / 30000 = 44100, one second in. The product
    // needs 64 bits.
    return int64_t(nStart) * int64_t(dwSamplesPerSec) * 1000 / int64_t(dwRate);
}

// Answers 1 when a video can be written at the path. With bDelete an existing regular file is
// removed as part of the test, so call it that way only once the user has agreed to replace the
// file.
int FrbCheckVideoTarget(const char* pszPath, int bDelete) {
    const std::string path = pszPath ? pszPath : "";
    if (path.empty() || path.back() == '/')
        return 0;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // Folders, devices and other special files are refused before anything is deleted or opened.
    if (exists && !S_ISREG(st.st_mode))
        return 0;
    if (exists && bDelete)
        return ::unlink(path.c_str()) == 0 ? 1 : 0;
    if (exists) {
        // Opened for writing, neither truncated nor moved.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        ::close(fd);
    }
    // The writer makes its file in the target's folder and moves it there.
    const size_t slash = path.find_last_of('/');
    // "film.avi" is tested in ".", "/film.avi" in "/", and "/a/film.avi" in "/a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 1 : 0;
}

// pszOut must have room for MAX_PATH bytes. The name is also remembered, so that
// FrbRemoveVideoTemps can delete the file when the save ends.
int FrbMakeVideoTemp(char* pszOut) {
    char folder[MAX_PATH] = {};
    if (!z32GetQuarroTempDir(folder) || !folder[0])
        return 0;
    std::string pattern = folder;
    if (pattern.back() != '/')
        pattern += '/';
    pattern += "~fbvideo-XXXXXX";
    // Equality is refused as well, because the terminating NUL needs the last byte.
    if (pattern.size() >= MAX_PATH)
        return 0;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp replaces the X characters in place, which is why it gets a writable copy. It also
    // creates the file, so the name stays taken after the descriptor is closed.
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return 0;
    ::close(fd);
    std::snprintf(pszOut, MAX_PATH, "%s", name.data());
    Temps().push_back(name.data());
    return 1;
}

void FrbRemoveVideoTemps() {
    for (const std::string& name : Temps())
        ::unlink(name.c_str());
    Temps().clear();
}

void FrbVideoThumbSize(int w, int h, int* pW, int* pH) {
    // A size of 0 by 0 is the answer for an empty frame, and FrbMakeVideoThumb takes it as no
    // picture.
    if (w <= 0 || h <= 0) {
        *pW = *pH = 0;
        return;
    }
    // The picture fits in 80 by 60 and is not enlarged: 1920 by 1080 scales by 80/1920 to 80 by
    // 45. The small addend below keeps rounding errors from turning 45 into 44, and the minimum of
    // 1 keeps very flat or narrow frames visible.
    const double scale = std::min({80.0 / w, 60.0 / h, 1.0});
    *pW = std::max(1, int(w * scale + 1e-9));
    *pH = std::max(1, int(h * scale + 1e-9));
}

// Returns an unlocked global block with header and pixels that the caller must free, or null for
// bad sizes or lack of memory.
HGLOBAL FrbPackedPicture(const BYTE* pRgb, int w, int h, int tw, int th) {
    if (!pRgb || w < 1 || h < 1 || tw < 1 || th < 1)
        return nullptr;
    const size_t stride = Stride24(tw);
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + stride * size_t(th));
    auto* bih = mem ? static_cast<BITMAPINFOHEADER*>(::GlobalLock(mem)) : nullptr;
    if (!bih) {
        if (mem)
            ::GlobalFree(mem);
        return nullptr;
    }
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biWidth = tw;
    bih->biHeight = th;
    bih->biPlanes = 1;
    bih->biBitCount = 24;
    bih->biSizeImage = DWORD(stride * size_t(th));
    BYTE* bits = reinterpret_cast<BYTE*>(bih) + bih->biSize;
    // Each picture pixel takes the frame pixel under its centre.
    for (int y = 0; y < th; ++y) {
        // Reducing 1080 rows to 45 maps row 0 to 1 * 1080 / 90 = 12 and row 44 to 89 * 1080 / 90 =
        // 1068. The products are 64-bit so that large frames do not overflow.
        const int sy = std::min(h - 1, int((2LL * y + 1) * h / (2LL * th)));
        BYTE* out = bits + size_t(th - 1 - y) * stride;
        for (int x = 0; x < tw; ++x, out += 3) {
            const int sx = std::min(w - 1, int((2LL * x + 1) * w / (2LL * tw)));
            const BYTE* in = pRgb + (size_t(sy) * size_t(w) + size_t(sx)) * 3;
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    ::GlobalUnlock(mem);
    return mem;
}

HGLOBAL FrbMakeVideoThumb(CFrbDoc& doc, int nFrame) {
    const int w = doc.m_nWidth, h = doc.m_nHeight;
    int tw = 0, th = 0;
    FrbVideoThumbSize(w, h, &tw, &th);
    if (!tw)
        return nullptr;
    // The frame is drawn at full size first and reduced afterwards, so this briefly needs w * h *
    // 3 bytes.
    std::vector<BYTE> pixels(size_t(w) * size_t(h) * 3);
    if (!doc.fnGetFrameImage(nFrame, nullptr, TRUE, pixels.data()))
        return nullptr;
    return FrbPackedPicture(pixels.data(), w, h, tw, th);
}

// Bit 1 of nFlags compares the path with the base video of each open document, bit 2 with the
// document's own path. Paths must match exactly, byte for byte.
int IsFileOpenInDoc(const char* pszPath, int nFlags) {
    if (!pszPath || !*pszPath)
        return 0;
    for (CDocIterator it; CDocument* d = it.fnGetNext();) {
        // Documents of another class give null here and are skipped by the first test, but their
        // path still counts for the second.
        auto* doc = dynamic_cast<CFrbDoc*>(d);
        if ((nFlags & 1) && doc && doc->m_pBase && doc->m_nBaseKind == 1 &&
            std::strcmp(doc->m_pBase->m_szPath, pszPath) == 0)
            return 1;
        if ((nFlags & 2) && std::strcmp(static_cast<const char*>(d->GetPathName()), pszPath) == 0)
            return 1;
    }
    return 0;
}

// ---- the document's side

int CFrbDoc::fnPrepareVideoOptions() {
    // Refreshes the sound flag in the application's save record when there is one. Only a base of
    // kind 1 can bring sound, so other documents report none.
    if (VIOSAVEINFO* info = FrbApp() ? FrbApp()->m_pSaveInfo : nullptr)
        info->wHasAudio = m_nBaseKind == 1 && m_pBase && m_pBase->m_pInfo ? m_pBase->m_pInfo->wHasAudio : 0;
    return 1;
}

// Fills both records from the document and registers them in the shared state by address. Both
// must therefore stay alive and in place until fnSaveAsVideo has finished and cleared the
// pointers.
void CFrbDoc::fnFillSaveInfo(VideoSaveSource& source, VIOSAVEINFO& info, int nPurpose) {
    source = VideoSaveSource{};
    VIOFILEINFO* base = m_nBaseKind == 1 && m_pBase ? m_pBase->m_pInfo : nullptr;
    source.pBase = base;
    info.wHasAudio = base ? base->wHasAudio : 0;
    if (base) {
        source.nBaseSound = int(base->dwAudioFrames);
        source.wBaseBits = base->wBitsPerSample;
        source.wBaseChannels = base->wChannels;
        source.nBaseSamplesPerSec = int(base->dwSamplesPerSec);
    }
    if (nPurpose == 1)
        info.dwCompression = 0xFFFFFFFFu;
    source.nFrameCount = m_nBaseCount;
    source.pStatus = FrbProgress();
    source.pDoc = this;
    source.wBits = 24;
    source.wWidth = WORD(m_nWidth);
    source.wHeight = WORD(m_nHeight);
    // Adding 0.5 rounds to the nearest thousandth: a rate of 29.97 held as a float lies just under
    // that value and would otherwise become 29969.
    source.nRate = int(double(m_fRate) * 1000.0 + 0.5);
    info.dwSize = sizeof(VIOSAVEINFO);
    info.wHasVideo = 1;
    info.wBitCount = 24;
    info.wWidth = WORD(m_nWidth);
    info.wHeight = WORD(m_nHeight);
    info.dwRate = DWORD(source.nRate);
    info.dwFrames = DWORD(source.nFrameCount);
    info.pText101 = nullptr;
    info.pText102 = nullptr;
    info.pSource = nullptr;
    // Bit 1 stands for the picture stream and bit 2 for sound. fnSaveAsVideo tests bit 2 again,
    // since the dialog may have changed it.
    info.dwStreams = 1u | (info.wHasAudio ? 2u : 0u);
    if (base) {
        info.wChannels = base->wChannels;
        info.wBitsPerSample = base->wBitsPerSample;
        info.dwSamplesPerSec = base->dwSamplesPerSec;
    }
    // Only this purpose adds the page on which the user picks the whole document or the play
    // range.
    if (nPurpose == 1) {
        info.pfnHostPage = InitSaveRangePage;
        info.dwHost12 = 1;
    }
    SaveVideoState& s = FrbSaveVideoState();
    s.pSource = &source;
    s.pInfo = &info;
    // The play range counts only if it starts inside the document and does not end before it
    // starts. Otherwise both ends are -1, and the range page disables the range button.
    s.nRangeFirst = m_nPlayIn >= m_nFirst && m_nPlayOut >= m_nPlayIn ? m_nPlayIn : -1;
    s.nRangeLast = s.nRangeFirst >= 0 ? m_nPlayOut : -1;
    s.nSoundStart = m_nBaseFirst;
    s.bWhole = 1;
    // The document supplies the frames when it holds the whole base, frames 1 to m_nBaseCount. A
    // document with only part of it loaded has them read from the work file instead.
    s.nSource = m_nFirst == 1 && m_nLast == m_nBaseCount ? 0 : 1;
}

// Bit 1 of nFlags is the interactive save: it asks about a changed rate and takes the range from
// the document's play marks. Bit 2 deletes an existing target first. With 0 the target is not
// tested at all.
int CFrbDoc::fnSaveAsVideo(VideoSaveSource& source, VIOSAVEINFO& info, int nFlags) {
    SaveVideoState& s = FrbSaveVideoState();
    if ((nFlags & 1) && int(info.dwRate) != source.nRate) {
        if (zlShowMessageText(nullptr, MB_OKCANCEL | MB_ICONQUESTION, FrbString(24048).c_str()) != IDOK) {
            Fail(5200, kModuleDoc, 4, 7);
            return 0;
        }
    }
    if (nFlags > 0) {
        if (!FrbCheckVideoTarget(info.szFileName, (nFlags & 2) ? 1 : 0)) {
            zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(24064, info.szFileName).c_str());
            return 0;
        }
    }
    CWaitCursor wait;
    FrbBeginPass();
    int result = 0;
    // Runs on every return from here on, whether the save worked or not. It ends the pass, deletes
    // the temporary files and unregisters the record, after which SourceOf refuses late callbacks.
    struct End {
        VideoSaveSource& src;
        ~End() {
            std::free(src.pPixels);
            src.pPixels = nullptr;
            FrbEndPass();
            FrbRemoveVideoTemps();
            FrbSaveVideoState().pInfo = nullptr;
            FrbSaveVideoState().pSource = nullptr;
        }
    } end{source};
    if (!s.bWhole) {
        if (nFlags & 1) {
            // Both ends are included: play marks 10 and 19 give 10 frames.
            source.nFrameCount = m_nPlayOut - m_nPlayIn + 1;
            s.nRangeFirst = m_nPlayIn;
            s.nRangeLast = m_nPlayOut;
            // A range is drawn by the document even when the whole document would have come from
            // the work file.
            s.nSource = 0;
            CFrameLayer* layer = fnGetLayer(m_nPlayIn);
            if (!layer || source.nFrameCount < 1)
                return 0;
            // The sound must start at the base frame that the first saved frame came from. A layer
            // without a base frame has a negative index and leaves the start at m_nBaseFirst.
            if (layer->m_nBaseIndex >= 0)
                s.nSoundStart = layer->m_nBaseIndex;
        } else {
            source.nFrameCount = s.nRangeLast - s.nRangeFirst + 1;
            s.nSource = 0;
        }
    }
    // A negative count would turn into a huge unsigned number, so it becomes 0.
    info.dwFrames = DWORD(std::max(0, source.nFrameCount));
    source.nRate = int(info.dwRate);
    // The rate is tested as well because both lengths divide by it.
    if (info.wHasAudio && (info.dwStreams & 2) && source.pBase && info.dwRate) {
        // The sound gets the length of the picture: 300 frames at rate 30000 last 10 seconds,
        // which is 441000 samples at 44100. This value uses the base's sampling rate and
        // dwAudioFrames the one chosen for the output, and both are capped at the largest int.
        source.nBaseSound =
            int(std::min<int64_t>(0x7fffffff, int64_t(source.nFrameCount) * source.nBaseSamplesPerSec * 1000 /
                                                  int64_t(info.dwRate)));
        info.dwAudioFrames = DWORD(std::min<int64_t>(
            0x7fffffff, int64_t(info.dwFrames) * int64_t(info.dwSamplesPerSec) * 1000 / int64_t(info.dwRate)));
    } else {
        info.dwAudioFrames = 0;
        info.wHasAudio = 0;
    }
    // This only creates the record with its file name. WorkReaderBegin opens it when the writer
    // sends VIO_MSG_VIDEOFORMAT, and WorkReaderEnd frees it.
    if (s.nSource == 1 && !s.pReader) {
        s.pReader = FrbAllocCheck() ? static_cast<VIOFILEINFO*>(std::calloc(1, sizeof(VIOFILEINFO))) : nullptr;
        if (!s.pReader) {
            Fail(1001, kModuleDoc, 4, 9);
            return 0;
        }
        s.pReader->dwSize = sizeof(VIOFILEINFO);
        std::snprintf(s.pReader->szFileName, sizeof s.pReader->szFileName, "%s",
                      static_cast<const char*>(GetPathName()));
    }
    // The document route asks for the base frames in order.
    if (s.nSource == 0 && m_pBase)
        m_pBase->fnSetReadAhead(TRUE);
    // The writer fetches frames, masks, sound and temporary names through SaveVideoCallback while
    // this call runs. Any answer but 1 counts as failure.
    result = zVideoSaveVideo(MainWindow(), &info, SaveVideoCallback) == 1 ? 1 : 0;
    if (m_pBase)
        m_pBase->fnSetReadAhead(FALSE);
    return result;
}

// ---- the writer's callback

std::function<void(int)>& FrbSaveVideoTrace() {
    // Empty unless set. SaveVideoCallback passes it each message number before checking the
    // record, so it also sees messages that are then refused.
    static std::function<void(int)> trace;
    return trace;
}

// Serves the writer's requests. The format messages prepare the buffers or readers that later
// frame, mask and sound requests use, and the finishing messages release them. Unknown messages
// and unregistered records get 0, while -1 reports an abort or a failed preparation.
int CALLBACK SaveVideoCallback(LPVIOSAVEINFO info, int message, int p3, int p4, void*, void** p6, void** p7) {
    if (FrbSaveVideoTrace())
        FrbSaveVideoTrace()(message);
    VideoSaveSource* src = SourceOf(info);
    if (!src)
        return 0;
    SaveVideoState& s = FrbSaveVideoState();
    switch (message) {
    case VIO_MSG_GETFRAME: {
        BITMAPINFOHEADER* dib = nullptr;
        if (!ProduceFrame(*src, p3, &dib, false) || !dib)
            return 0;
        // The same bitmap goes to whichever of the two outputs the writer supplied.
        if (p6)
            *p6 = dib;
        if (p7)
            *p7 = dib;
        return 1;
    }
    case VIO_MSG_GETAUDIO: {
        const int got = ReadSound(*src, p4, p7, p6);
        if (got == 1)
            info->dwAudioGiven = DWORD(p4 & 0xFFFF);
        return got;
    }
    case VIO_MSG_AUDIOBLOCK: {
        const int got = ReadSound(*src, p4, p7, p6);
        if (got == 1) {
            src->nLastBlock = p4;
            info->dwAudioGiven = DWORD(p4);
        }
        return got;
    }
    case VIO_MSG_TEMPNAME:
        // The name lives in the shared state because the writer receives its address and reads it
        // after this call has returned.
        if (!p7 || !FrbMakeVideoTemp(s.szTempName))
            return -1;
        *p7 = s.szTempName;
        return 1;
    case VIO_MSG_BEGIN:
        if (src->pStatus)
            src->pStatus->fnBegin(FrbString(24011).c_str(), int(info->dwVideoSteps ? info->dwVideoSteps
                                                                                   : info->dwFrames));
        return 1;
    case VIO_MSG_END:
        if (src->pStatus) {
            src->pStatus->fnEnd();
            src->pStatus->fnClearMessage();
        }
        return 1;
    case VIO_MSG_FRAMEDONE:
        // The preview gets the index before it is raised, so the first frame is 0. Frames from the
        // work file do not pass through src->pFrame, so null is handed over for them.
        FrbRenderPreview().fnShowFrame(info, src->nFramesWritten, s.nSource == 1 ? nullptr : src->pFrame);
        ++src->nFramesWritten;
        // The user's abort is looked for after every written frame, and -1 tells the writer to
        // stop.
        if (FrbIsAbort(src->nFramesWritten)) {
            FrbRecordAbort(kModuleCallback, 1, 5);
            return -1;
        }
        return 1;
    case 8:
        return 1;
    case VIO_MSG_VIDEOFORMAT:
        // Mask buffers are prepared along with the frame because the writer may ask for masks
        // through VIO_MSG_GETALPHA. The work file's reader delivers both by itself.
        if (s.nSource == 1) {
            if (!WorkReaderBegin(*src->pDoc, true, 8))
                return -1;
        } else if (!AllocateBitmaps(*src, true, 8)) {
            return -1;
        }
        return FrbRenderPreview().fnStart(info) ? 1 : -1;
    case VIO_MSG_FINISHED:
        // s.nSource must not change between VIO_MSG_VIDEOFORMAT and here, or the wrong set of
        // resources would be released.
        if (s.nSource == 1)
            WorkReaderEnd();
        else
            FreeBitmaps(*src);
        FrbRenderPreview().fnEnd();
        return 1;
    case VIO_MSG_AUDIOFORMAT: {
        if (!src->pBase)
            return 0;
        const int got = zVideoReadAudioBegin(src->pBase, nullptr);
        if (got != 1)
            return got;
        WAVEFORMATEX& w = src->wave;
        w = WAVEFORMATEX{};
        // Tag 1 is plain PCM. The derived fields follow from the base: 16 bits and 2 channels give
        // a block of 4 bytes, and 44100 samples a second then make 176400 bytes a second.
        w.wFormatTag = 1;
        w.nChannels = src->wBaseChannels;
        w.nSamplesPerSec = DWORD(src->nBaseSamplesPerSec);
        w.nBlockAlign = WORD(src->wBaseBits / 8 * src->wBaseChannels);
        w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
        w.wBitsPerSample = src->wBaseBits;
        // The start is a frame number of the base, so it is converted with the base's own rate and
        // not with the rate chosen for the new file.
        src->nSoundPos =
            int(FrbSoundStartSample(s.nSoundStart, DWORD(src->nBaseSamplesPerSec), src->pBase->dwRate));
        return 1;
    }
    case VIO_MSG_AUDIODONE:
        if (src->pBase)
            zVideoReadAudioEnd(src->pBase, nullptr);
        return 1;
    case VIO_MSG_GETALPHA: {
        BITMAPINFOHEADER* dib = nullptr;
        if (!ProduceMask(*src, p3, &dib) || !dib)
            return 0;
        if (p6)
            *p6 = dib;
        if (p7)
            *p7 = dib;
        // Abort is checked here too, so that a stop takes effect between a frame and its mask. The
        // frame count is not raised.
        if (FrbIsAbort(src->nFramesWritten)) {
            FrbRecordAbort(kModuleCallback, 1, 5);
            return -1;
        }
        return 1;
    }
    default:
        return 0;
    }
}

// ---- the save dialog

int CALLBACK SaveDialogCallback(HWND, void* record, int message, INT_PTR* parameter) {
    // The dialog passes back the record from its request, which OnCreateVideoFile sets to the same
    // VIOSAVEINFO that fnFillSaveInfo registered.
    auto* info = static_cast<LPVIOSAVEINFO>(record);
    VideoSaveSource* src = SourceOf(info);
    if (!src || !src->pDoc)
        return 0;
    SaveVideoState& s = FrbSaveVideoState();
    switch (message) {
    case 1: {
        BITMAPINFOHEADER* dib = nullptr;
        // The parameter works both ways: it brings the frame position in and takes the address of
        // the bitmap out.
        const int n = parameter ? int(*parameter) : 0;
        if (!ProduceFrame(*src, n, &dib, true))
            return 0;
        if (dib && parameter)
            *parameter = reinterpret_cast<INT_PTR>(dib);
        return 1;
    }
    case ZVDLG_PICTURE: {
        int frame = src->pDoc->m_nFirst;
        const int answer = FrbThumbFrameHook() ? FrbThumbFrameHook()(*src->pDoc, frame) : 0;
        if (answer < 0)
            return -1;
        if (answer == 0)
            return 0;
        HGLOBAL picture = FrbMakeVideoThumb(*src->pDoc, frame);
        if (!picture)
            return 0;
        // The block stays locked because the dialog is given its address and not its handle.
        if (parameter)
            *parameter = reinterpret_cast<INT_PTR>(::GlobalLock(picture));
        return 1;
    }
    case ZVDLG_SETTINGS:
        info->dwFrames = DWORD(std::max(0, src->nFrameCount));
        src->nRate = int(info->dwRate);
        return 1;
    case ZVDLG_BEGIN:
        // The dialog prepares its own preview resources and releases them at ZVDLG_END, before the
        // writer prepares its own. It shows no masks, so no mask bitmap is requested.
        if (s.nSource == 1)
            return WorkReaderBegin(*src->pDoc, true, 1) ? 1 : -1;
        return AllocateBitmaps(*src, false, 2) ? 1 : -1;
    case ZVDLG_END:
        if (s.nSource == 1)
            WorkReaderEnd();
        else
            FreeBitmaps(*src);
        return 1;
    case ZVDLG_SAVEHELP:
        z32MyWinHelp(MainWindow(), HelpFile().c_str(), HELP_CONTEXT, 327);
        return 1;
    case ZVDLG_LIBRARY: {
        // Blank fields of the library item get defaults here. The name "&f" is a placeholder that
        // OnCreateVideoFile replaces with the file name after a successful save.
        if (CZItem* item = src->pItem) {
            if (item->GetDescription().IsEmpty() && info->pText102)
                item->GetDescription() = static_cast<const char*>(info->pText102);
            if (item->GetItemName().IsEmpty())
                item->GetItemName() = "&f";
        }
        // The folder name, then the folder the user picks below it; the
        // buffer is the program's own, cut to its size.
        std::string folder = static_cast<const char*>(GetLibraryFolderName());
        std::string picked;
        if (FrbLibraryTargetHook() && FrbLibraryTargetHook()(src->pItem, picked))
            folder += picked;
        char* out = FrbLibraryPathBuffer();
        std::snprintf(out, FRB_LIBRARY_PATH_SIZE, "%s", folder.c_str());
        info->pLibraryFolder = out;
        return 1;
    }
    default:
        return 0;
    }
}

UINT_PTR CALLBACK SaveDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == ZVDLG_NOTIFY_ID && HIWORD(wParam) == ZVDLG_NAMEOK && lParam) {
        const char* path = reinterpret_cast<const char*>(lParam);
        // A file that an open document uses as its base video is refused, since saving over it
        // would replace the frames that document reads. All other messages go on to the library's
        // own hook.
        if (IsFileOpenInDoc(path, 1)) {
            zlShowMessageText(dialog, MB_OK | MB_ICONEXCLAMATION, FrbFormat(24050, path).c_str());
            ::SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
            return 1;
        }
    }
    return zVideoFileSaveHookProc(dialog, message, wParam, lParam);
}

int CALLBACK InitSaveRangePage(LPPROPSHEETPAGEA page, LPVIOSAVEINFO) {
    page->dwSize = sizeof(PROPSHEETPAGEA);
    // The help flag makes the sheet send PSN_HELP for this page, which SaveRangePageProc answers.
    page->dwFlags = PSP_HASHELP;
    page->hInstance = Get_FBRC_InstanceHandle();
    page->pszTemplate = MAKEINTRESOURCEA(335);
    page->pfnDlgProc = SaveRangePageProc;
    return 1;
}

INT_PTR CALLBACK SaveRangePageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    SaveVideoState& s = FrbSaveVideoState();
    switch (message) {
    case WM_INITDIALOG: {
        // The page is a child window, so its parent, the property sheet, is the one to move.
        z32MoveWindow(::GetParent(dialog), nullptr, 1);
        const bool range = s.nRangeFirst >= 0;
        ::EnableWindow(::GetDlgItem(dialog, kRadioRange), range);
        // Without a usable range the whole document is selected, whatever the stored choice says.
        const int checked = !range || s.bWhole ? kRadioWhole : kRadioRange;
        ::CheckRadioButton(dialog, kRadioWhole, kRadioRange, checked);
        ::CheckDlgButton(dialog, kCheckPlay, s.bPlayAfter ? BST_CHECKED : BST_UNCHECKED);
        return 1;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (!hdr)
            return 0;
        if (hdr->code == UINT(PSN_HELP)) {
            z32MyWinHelp(MainWindow(), HelpFile().c_str(), HELP_CONTEXT, 335);
            return 1;
        }
        // The choices reach the shared state only when the sheet is applied, so cancelling it
        // leaves the earlier values. OnCreateVideoFile reads them after the dialog has closed.
        if (hdr->code == UINT(PSN_APPLY)) {
            s.bWhole = ::IsDlgButtonChecked(dialog, kRadioWhole) == BST_CHECKED ? 1 : 0;
            s.bPlayAfter = ::IsDlgButtonChecked(dialog, kCheckPlay) == BST_CHECKED ? 1 : 0;
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// ---- the command

namespace {

// At most one player window is kept. It stays open after PlayVideo returns, and the next call
// destroys it before making another.
HWND g_player = nullptr;

// Plays the new file in the player window over the main window; FALSE when
// it cannot.
BOOL PlayVideo(const char* pszPath) {
    if (g_player) {
        zlMCIWndDestroy(g_player);
        g_player = nullptr;
    }
    HWND main = MainWindow();
    g_player = zlMCIWndCreate(main, 0x80cf4070, pszPath);
    if (!g_player || !::SendMessageA(g_player, MCIWNDM_CAN_PLAY, 0, 0))
        return FALSE;
    // Without a main window the rectangle stays zero and the player appears at 20, 20.
    RECT rc{};
    if (main)
        ::GetWindowRect(main, &rc);
    ::SetWindowPos(g_player, HWND_TOP, rc.left + 20, rc.top + 20, 0, 0, SWP_NOSIZE);
    ::ShowWindow(g_player, SW_SHOW);
    // An MCI command answers 0 on success.
    return ::SendMessageA(g_player, MCI_PLAY, 0, 0) == 0;
}

} // namespace

HWND FrbVideoPlayer() {
    return g_player;
}

void CFrbDoc::OnCreateVideoFile() {
    // Errors left by earlier commands are cleared, so the message at the end can only concern this
    // one.
    c32ResetDLLErrInfo();
    if (zVideoGetFileFmtNum() < 1) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(21004).c_str());
        return;
    }
    // A partly loaded document has its frames read from the work file on disk, so unsaved changes
    // must be saved first or the video would lack them. A fully loaded one is drawn from memory
    // and needs no save.
    if ((m_bModified || (m_nChangeFlags & 1)) && (m_nFirst != 1 || m_nBaseCount != m_nLast)) {
        if (zlShowMessageText(nullptr, MB_OKCANCEL | MB_ICONQUESTION, FrbString(24003).c_str()) != IDOK ||
            !DoFileSave())
            return;
    }
    VIOSAVEINFO info{};
    info.dwSize = sizeof info;
    VideoSaveSource source;
    fnFillSaveInfo(source, info, 1);
    SaveVideoState& s = FrbSaveVideoState();
    // Replaces the default set by fnFillSaveInfo with the user's last choice, which falls back to
    // the whole document when there is no valid play range.
    s.bWhole = FrbSettingsValues().bCreateWhole;
    if (s.nRangeFirst < 0)
        s.bWhole = 1;
    s.bPlayAfter = FrbSettingsValues().bPlayAfter;

    // The library item with the first frame's picture; the save record
    // shows the same picture.
    CZItem* item = new CZItem(CString("&f"));
    item->SetItemType(8192);
    source.pItem = item;
    if (HGLOBAL thumb = FrbMakeVideoThumb(*this, m_nFirst)) {
        const SIZE_T bytes = ::GlobalSize(thumb);
        // The item receives a copy of its own, because the block itself goes on to serve as the
        // save record's preview.
        if (void* copy = std::malloc(bytes)) {
            std::memcpy(copy, ::GlobalLock(thumb), bytes);
            ::GlobalUnlock(thumb);
            item->ChangeCache(copy, UINT(bytes));
        }
        info.pPreview = ::GlobalLock(thumb);
    }
    CWinApp* app = AfxGetApp();
    const CString section = FrbString(26150).c_str();
    char* library = FrbLibraryPathBuffer();
    // The profile keeps the folder without the library's folder name, so that name is put in front
    // again here.
    std::snprintf(library, FRB_LIBRARY_PATH_SIZE, "%s%s", static_cast<const char*>(GetLibraryFolderName()),
                  app ? static_cast<const char*>(app->GetProfileString(section, "Video_HW_Path", "")) : "");
    info.pLibraryFolder = library;
    info.dwAddToLibrary = app ? DWORD(app->GetProfileInt(section, "Video_SaveLib", 0) != 0) : 0;

    ZVFILEDLG request{};
    request.dwKind = 5;
    const std::string title = FrbString(26017);
    request.pszTitle = title.c_str();
    request.hInstance = Get_FBRC_InstanceHandle();
    request.pRecord = &info;
    request.pfnHook = SaveDialogHook;
    request.pfnCallback = SaveDialogCallback;
    request.nFormat = -1;
    request.dwOfnFlags = OFN_OVERWRITEPROMPT;
    int written = 0;
    if (zVideoGetSaveFileName(MainWindow(), &request) == 1) {
        if (app) {
            const std::string prefix = static_cast<const char*>(GetLibraryFolderName());
            const std::string chosen = library;
            // Only the part after the library's folder name is stored. A folder that does not
            // begin with that name is stored as empty.
            app->WriteProfileString(section, "Video_HW_Path",
                                    chosen.compare(0, prefix.size(), prefix) == 0 ? chosen.substr(prefix.size()).c_str()
                                                                                  : "");
            app->WriteProfileInt(section, "Video_SaveLib", info.dwAddToLibrary ? 1 : 0);
        }
        // The choices become the new defaults as soon as the dialog is confirmed, even if writing
        // then fails.
        FrbSettingsValues().bCreateWhole = s.bWhole;
        FrbSettingsValues().bPlayAfter = s.bPlayAfter;
        const BOOL play = s.bPlayAfter;
        written = fnSaveAsVideo(source, info, 1);
        if (written && info.dwAddToLibrary) {
            const std::string path = info.szFileName;
            item->GetFileName() = path.c_str();
            const CString name = item->GetItemName();
            // An item still without a real name is called after the file: "/a/film.avi" becomes
            // "film.avi".
            if (name.IsEmpty() || name == "&f") {
                const size_t slash = path.find_last_of('/');
                item->GetItemName() = path.substr(slash == std::string::npos ? 0 : slash + 1).c_str();
            }
            if (item->GetDescription().IsEmpty() && info.pText102)
                item->GetDescription() = static_cast<const char*>(info.pText102);
            const std::string prefix = static_cast<const char*>(GetLibraryFolderName());
            const std::string folder = library;
            CZItem* items[1] = {item};
            // The item is handed to the library, so the pointer is cleared and the delete further
            // down does nothing.
            item = nullptr;
            AddItemsToLibrary2(items, 1,
                               folder.compare(0, prefix.size(), prefix) == 0 ? folder.substr(prefix.size()).c_str()
                                                                             : "");
        }
        // A player that cannot start only brings a message; the video is written and the command
        // still counts as successful.
        if (written && play && !PlayVideo(info.szFileName))
            zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(24061, info.szFileName).c_str());
    }
    // Reached with an item after a cancelled or failed save, or when the video was not to go into
    // the library.
    delete item;
    // The folder points to a static buffer, so it is detached before the library frees what the
    // record holds.
    info.pLibraryFolder = nullptr;
    zVideoFreeSaveFileInfo(&info);
    if (!written)
        zlShowErrMessage(nullptr);
}
