// Save As: the open file written again in any format of the video library,
// the marked range or all of it, at another rate, and filed in the
// production library with a thumbnail; and the thumbnails themselves.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "capture/app/CapDesk.h"
#include "capture/app/CapDeskApp.h"
#include "capture/app/capdeskres/CapDeskRes.h"
#include "capture/app/core/SaveAs.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/windows/GalleryDialogs.h"
#include "platform/gdi/Dib.h"
#include "platform/kernel/Memory.h"
#include "platform/mm/Icm.h"
#include "platform/suite/vcvrt32/Vcvrt32.h"
#include "platform/suite/z32base/Resample.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"

using namespace capdesk;

namespace {

constexpr int kModuleSaveAs = 19300;
constexpr int kThumbW = 80, kThumbH = 60;
constexpr size_t kThumbHeader = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);  // 1,064
// A row of 80 one-byte pixels is already a multiple of four, so the rows need no padding and the
// product is the true size.
constexpr size_t kThumbPixels = kThumbW * kThumbH;                                  // 4,800
constexpr int kIdMarkedRange = 6690, kIdAllFrames = 6691, kIdRate = 6692;

// Size of a bitmap whose header, colour table and pixels lie in one piece, or 0 for a header that
// cannot be used. It is worked out from width and bit count, without biSizeImage, so it holds for
// uncompressed pixels. An 80 x 60 8-bit picture gives 40 + 1,024 + 4,800 = 5,864.
size_t PackedBytes(const BITMAPINFOHEADER* h) {
    if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight == 0)
        return 0;
    // A colour count of 0 means the full table up to 8 bits (256 entries at 8 bits) and no table
    // above that.
    size_t colours = h->biClrUsed ? h->biClrUsed : h->biBitCount <= 8 ? size_t{1} << h->biBitCount : 0;
    // With BI_BITFIELDS three dword colour masks stand where the table would be.
    if (h->biCompression == BI_BITFIELDS)
        colours = 3;
    // Rows are padded to four bytes: 322 pixels of 24 bits are 7,728 bits, which round up to 242
    // dwords, or 968 bytes.
    const size_t stride = (static_cast<size_t>(h->biWidth) * h->biBitCount + 31) / 32 * 4;
    // A negative height marks a top-down picture; its size is the same, hence the absolute value.
    return h->biSize + colours * 4 + stride * static_cast<size_t>(std::abs(h->biHeight));
}

// Finds the pixels by the same colour table rule as PackedBytes, so the two must change together.
// The header must not be null; there is no check here.
const BYTE* PixelsOf(const BITMAPINFOHEADER* h) {
    size_t colours = h->biClrUsed ? h->biClrUsed : h->biBitCount <= 8 ? size_t{1} << h->biBitCount : 0;
    if (h->biCompression == BI_BITFIELDS)
        colours = 3;
    return reinterpret_cast<const BYTE*>(h) + h->biSize + colours * 4;
}

}  // namespace

// ---- thumbnails ----------------------------------------------------------------------------------

// An 80 x 60 8-bit thumbnail block (header, the fixed 256-entry table and
// 4,800 pixels) of a packed uncompressed bitmap, in memory the caller frees
// with std::free; null when the bitmap cannot be read.
BYTE* ThumbnailOfDib(const BITMAPINFOHEADER* dib, int mode, size_t* size) {
    // Zeroed before the first test, so every failure below leaves a size of 0 with the null
    // result.
    if (size)
        *size = 0;
    if (!dib || (dib->biCompression != BI_RGB && dib->biCompression != BI_BITFIELDS))
        return nullptr;
    const int width = dib->biWidth, height = std::abs(dib->biHeight);
    if (width <= 0 || height <= 0)
        return nullptr;
    // Everything goes through 24 bits: the resampling averages there, and
    // the fixed table takes the nearest colour of the result.
    BITMAPINFOHEADER wide{};
    wide.biSize = sizeof wide;
    wide.biWidth = width;
    // The sign of the height is kept, so a top-down source is still described as top-down in both
    // 24-bit steps; the last conversion has a bottom-up target.
    wide.biHeight = dib->biHeight > 0 ? height : -height;
    wide.biPlanes = 1;
    wide.biBitCount = 24;
    // Each 24-bit row is rounded up to four bytes: 81 pixels are 243 bytes and take 244.
    std::vector<BYTE> full(static_cast<size_t>((width * 3 + 3) & ~3) * height);
    if (vcConvert(PixelsOf(dib), dib, full.data(), &wide) != 1)
        return nullptr;
    BITMAPINFOHEADER small = wide;
    small.biWidth = kThumbW;
    small.biHeight = wide.biHeight > 0 ? kThumbH : -kThumbH;
    std::vector<BYTE> resized(static_cast<size_t>(kThumbW * 3) * kThumbH);
    // The mode is handed through from the caller: 4 for a frame of a file, 1 for the default
    // bitmap and for preview pictures.
    if (vcResample(mode, full.data(), &wide, resized.data(), kThumbW, kThumbH, 1) != 1)
        return nullptr;
    auto* block = static_cast<BYTE*>(std::malloc(kThumbHeader + kThumbPixels));
    if (!block)
        return nullptr;
    BITMAPINFOHEADER out{};
    out.biSize = sizeof out;
    out.biWidth = kThumbW;
    out.biHeight = kThumbH;  // bottom-up, as the library draws it
    out.biPlanes = 1;
    out.biBitCount = 8;
    out.biSizeImage = static_cast<DWORD>(kThumbPixels);
    out.biClrUsed = 256;
    std::memcpy(block, &out, sizeof out);
    // The table starts right behind the 40-byte header and the pixels at byte 1,064, the layout
    // PixelsOf works out from biClrUsed = 256.
    vcFixedPalette(reinterpret_cast<RGBQUAD*>(block + sizeof out));
    if (vcConvert(resized.data(), &small, block + kThumbHeader, &out) != 1) {
        std::free(block);
        return nullptr;
    }
    if (size)
        *size = kThumbHeader + kThumbPixels;
    return block;
}

// Turns a bitmap of the resource module into a thumbnail by way of a 24-bit copy. Gives 1 and a
// block the caller owns, or 0 and a null block. The early failures do not touch size, so callers
// should set it beforehand.
int DefaultThumbnail(BYTE** block, size_t* size) {
    *block = nullptr;
    HBITMAP bitmap = LoadBitmapA(CapDeskResModule(), MAKEINTRESOURCEA(264));
    if (!bitmap)
        return 0;
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + static_cast<size_t>((bm.bmWidth * 3 + 3) & ~3) * bm.bmHeight);
    // The vector is zeroed, so biCompression reads as BI_RGB and biClrUsed as 0. PixelsOf
    // therefore finds the pixels directly behind the header, where GetDIBits puts them.
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    h->biSize = sizeof *h;
    h->biWidth = bm.bmWidth;
    h->biHeight = bm.bmHeight;
    h->biPlanes = 1;
    h->biBitCount = 24;
    HDC screen = GetDC(nullptr);
    const int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight), dib.data() + sizeof *h,
                                reinterpret_cast<BITMAPINFO*>(h), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    if (lines <= 0)
        return 0;
    *block = ThumbnailOfDib(h, 1, size);
    return *block ? 1 : 0;
}

// Decodes frame 0 of the file and shrinks it. A file without video, without frames or with an
// unreadable first frame gives 0 and a null block, and the callers then turn to DefaultThumbnail
// or go without.
int ThumbnailOfFile(BYTE** block, const std::string& path, size_t* size) {
    *block = nullptr;
    VIOFILEINFO info{};
    info.dwSize = sizeof info;
    // The structure was zeroed and one byte is held back, so the name stays terminated even when a
    // long path is cut.
    std::strncpy(info.szFileName, path.c_str(), sizeof info.szFileName - 1);
    if (zVideoGetFileInfo(&info) < 1)
        return 0;
    if (info.wHasVideo && info.dwFrames && zVideoReadVideoBegin(&info, nullptr, nullptr, 0) > 0) {
        LPBITMAPINFOHEADER frame = nullptr;
        // The thumbnail is a copy of its own, made while the reading is still open; the frame
        // pointer is not used after zVideoReadVideoEnd.
        if (zVideoReadVideo(&info, 0, &frame, nullptr, nullptr) > 0 && frame)
            *block = ThumbnailOfDib(frame, 4, size);
        zVideoReadVideoEnd(&info, nullptr);
    }
    zVideoFreeFileInfo(&info);
    return *block ? 1 : 0;
}

// The thumbnail of a save's preview picture, else the default one.
static BYTE* ThumbnailForItem(const void* preview, size_t* size) {
    BYTE* block = nullptr;
    if (const auto* h = static_cast<const BITMAPINFOHEADER*>(preview)) {
        // A preview that already is an 80 x 60 8-bit picture is copied as it stands and so keeps
        // its own colour table. If the memory for that copy is missing, the general route below is
        // tried.
        if (h->biWidth == kThumbW && std::abs(h->biHeight) == kThumbH && h->biBitCount == 8 && PackedBytes(h) &&
            (block = static_cast<BYTE*>(std::malloc(PackedBytes(h))))) {
            std::memcpy(block, h, PackedBytes(h));
            *size = PackedBytes(h);
            return block;
        }
        // Any other shape is resampled. ThumbnailOfDib refuses a compressed picture, and the
        // default thumbnail then takes its place.
        if ((block = ThumbnailOfDib(h, 1, size)))
            return block;
    }
    // The result is null when even the default bitmap fails, so callers test the block before
    // using it.
    DefaultThumbnail(&block, size);
    return block;
}

// Files a written movie or image in the production library: false when it
// could not be added (the library has then already dropped the item).
bool FileInLibrary(const std::string& path, BYTE* thumbnail, size_t thumbSize, const std::string& name,
                   const std::string& annotation, const std::string& folder) {
    // The item is not deleted here on either outcome, because AddItemsToLibrary2 takes charge of
    // it. The thumbnail block is likewise not freed after ChangeCache.
    auto* item = new CZItem();
    item->ChangeCache(thumbnail, static_cast<UINT>(thumbSize));
    if (!annotation.empty())
        item->GetAnnotation() = annotation.c_str();
    std::string itemName = name;
    // Without a name the item takes the last part of the path: "/clips/take1.avi" becomes
    // "take1.avi". A path without a slash is used whole.
    if (itemName.empty()) {
        const size_t slash = path.find_last_of('/');
        itemName = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    item->GetItemName() = itemName.c_str();
    item->SetItemType(8192);
    item->GetFileName() = path.c_str();
    item->SetModified(1);
    CZItem* items[1] = {item};
    const std::string root = GetLibraryFolderName().GetString();
    // The folder arrives as a full path below the library's root, as SaveAsCommand and the folder
    // chooser build it, while the library is given the part relative to that root.
    const std::string relative = RelativeLibraryFolder(folder, root);
    return AddItemsToLibrary2(items, 1, relative.c_str()) > 0;
}

void AddTakeThumbnail(CZItem* item, const std::string& path) {
    BYTE* block = nullptr;
    size_t size = 0;
    // The default is loaded only if the file gave no thumbnail. When both fail the item is left
    // without a new picture, and the caller is not told.
    if (ThumbnailOfFile(&block, path, &size) || DefaultThumbnail(&block, &size))
        item->ChangeCache(block, static_cast<UINT>(size));
}

// ---- Save As -------------------------------------------------------------------------------------

namespace {

// What one Save As keeps between the library's calls.
struct SaveRun {
    // The save's own handle on the open file, apart from the document's fileInfo. SaveAsCommand
    // fills it and frees it again after the save.
    VIOFILEINFO source{};
    bool sourceHeld = false;
    // First and last frame, both included: 100 to 149 is 50 frames. A last below the first means
    // an empty range.
    FrameRange range;
    // Frames per second in thousandths, as in 29970 for 29.97. SaveAsCommand refuses a rate of 0
    // before any callback can run.
    uint32_t sourceRate = 0;
    std::string openPath;
    CopyPlan plan;
    // Whether a reading of the source is open. The dialog callback, the preview picker and the
    // save share it: each begins a reading only while the flag is false, so that begin and end
    // stay paired.
    bool reading = false, audioReading = false;
    // The source's audio position that matches the first frame of the range; block indexes from
    // the library are added to it.
    long audioStart = 0;
    // These choose the failure text in SaveVideoWithCallback, where a cancel goes before a read
    // error.
    bool readError = false, cancelled = false;
    std::vector<BYTE> frame;  // a decoded frame made 24-bit
    bool markedOnly = false;
    // Stays 0 when the page was not applied; SaveAsCommand then takes the record's rate.
    uint32_t pageRate = 0;    // the rate typed on the page (thousandths)
    DWORD dialogFrames = 0;   // the record's frame count while the dialog shows
    // Kept here and not in the picker, because the dialog is handed a pointer into this memory and
    // may use it after the picker has closed.
    std::vector<BYTE> picture;  // the frame chosen as the preview image
};
// The run the callbacks work on, since they are given no pointer to it. It points at a local of
// SaveAsCommand, is set before the dialog opens and must be null again before that function
// returns.
SaveRun* g_save = nullptr;

char* LockedText(void* text) {
    return static_cast<char*>(text);
}

// The output's codec: the first dword of the format's settings.
uint32_t OutputCode(LPVIOSAVEINFO info) {
    // Asked twice: first without a buffer for the size, then for the settings themselves. Any
    // failure falls back to the record's dwCompression.
    int size = 0;
    // The code is read from bytes 12 to 15, so settings shorter than 16 bytes cannot hold it.
    if (zVideoSetSettingsBufFromSaveData(info, nullptr, &size) <= 0 || size < 16)
        return info->dwCompression;
    std::vector<BYTE> buffer(static_cast<size_t>(size));
    if (zVideoSetSettingsBufFromSaveData(info, buffer.data(), &size) <= 0)
        return info->dwCompression;
    uint32_t code = 0;
    std::memcpy(&code, buffer.data() + 12, 4);
    return code;
}

// Whether the codec can make frames from 24-bit pictures (uncompressed
// output always can).
bool CompressesFromRgb(uint32_t code, int width, int height) {
    // Code 0 and both spellings of DIB mean uncompressed frames, for which there is no codec to
    // open.
    if (code == 0 || code == mmioFOURCC('D', 'I', 'B', ' ') || code == mmioFOURCC('d', 'i', 'b', ' '))
        return true;
    HIC ic = ICOpen(ICTYPE_VIDEO, code, ICMODE_COMPRESS);
    if (!ic)
        return false;
    BITMAPINFOHEADER in{};
    in.biSize = sizeof in;
    in.biWidth = width;
    in.biHeight = height;
    in.biPlanes = 1;
    in.biBitCount = 24;
    in.biSizeImage = static_cast<DWORD>(((width * 3 + 3) & ~3) * height);
    // With no output format given, the codec answers whether it accepts this 24-bit input at all,
    // whatever it would make of it.
    const bool ok = ICCompressQuery(ic, &in, nullptr) == ICERR_OK;
    ICClose(ic);
    return ok;
}

bool EscapePressed() {
    MSG msg;
    // Takes at most one key press per call from the thread's queue, for any of its windows. Keys
    // other than Escape are removed too, so typing during a save is lost.
    if (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE) && msg.wParam == VK_ESCAPE)
        return true;
    return false;
}

// Supplies the library with what it asks for during a save. Pictures and sound go back through
// out2 as pointers that this code or the reader owns. 1 means done, 0 nothing to give or a
// failure, -1 a cancel and -2 a message not handled here.
int CALLBACK SaveVideoProc(LPVIOSAVEINFO info, int message, int index, int count, void* data, void** out1,
                           void** out2) {
    SaveRun* run = g_save;
    if (!run)
        return 0;
    switch (message) {
    case VIO_MSG_BEGIN:
        run->readError = run->cancelled = false;
        if (CMainFrame* frame = MainFrame())
            frame->m_wndStatusBar.SetStatusText(LoadText(8212));
        return 1;
    case VIO_MSG_VIDEOFORMAT: {
        const StreamShape source{run->source.dwCompression, run->source.wBitCount, run->source.wWidth,
                                 run->source.wHeight, static_cast<int>(run->source.dwFormat), run->sourceRate};
        const StreamShape output{OutputCode(info), info->wBitCount, info->wWidth, info->wHeight,
                                 static_cast<int>(info->dwFormat), info->dwRate};
        // Decides from the two shapes whether stored frames can be copied without decoding.
        // GETFRAME relies on this plan, so the format has to be settled before the first frame is
        // fetched.
        run->plan = PlanFrameCopy(source, output);
        if (!run->reading)
            run->reading = zVideoReadVideoBegin(&run->source, nullptr, nullptr, 0) > 0;
        return run->reading ? 1 : 0;
    }
    case VIO_MSG_GETFRAME: {
        // The index counts output frames. It is turned into a source frame from the start of the
        // range and the two rates, which is how the output can run at another rate than the
        // source.
        const long at = SaveSourceFrame(index, run->range.first, run->sourceRate, info->dwRate,
                                        static_cast<long>(run->source.dwFrames));
        LPBITMAPINFOHEADER frame = nullptr;
        // The stored frame goes out as it is, without a loss from compressing again. If it cannot
        // be read, or turns out to be uncompressed, the decoding below takes over.
        if (run->plan.stored) {
            int key = 0;
            if (zVideoReadCompVideo(&run->source, static_cast<int>(at), &frame, &key, 0, nullptr) > 0 && frame &&
                frame->biCompression != BI_RGB) {
                *out2 = frame;
                return 1;
            }
        }
        if (zVideoReadVideo(&run->source, static_cast<int>(at), &frame, nullptr, nullptr) <= 0 || !frame) {
            run->readError = true;
            return 0;
        }
        // Already the form the output is made from, so the reader's own memory is handed on
        // without a copy.
        if (frame->biBitCount == 24 && frame->biCompression == BI_RGB) {
            *out2 = frame;
            return 1;
        }
        BITMAPINFOHEADER wide{};
        wide.biSize = sizeof wide;
        wide.biWidth = frame->biWidth;
        // Positive whatever the frame's sign, so the converted picture is bottom-up.
        wide.biHeight = std::abs(frame->biHeight);
        wide.biPlanes = 1;
        wide.biBitCount = 24;
        wide.biSizeImage = static_cast<DWORD>(((wide.biWidth * 3 + 3) & ~3) * wide.biHeight);
        // Header and pixels in one block: a 640 x 480 frame takes 40 + 1,920 * 480 = 921,640
        // bytes. The buffer belongs to the run because the library reads it after this call has
        // returned.
        run->frame.assign(sizeof wide + wide.biSizeImage, 0);
        std::memcpy(run->frame.data(), &wide, sizeof wide);
        if (vcConvert(PixelsOf(frame), frame, run->frame.data() + sizeof wide, &wide) != 1) {
            run->readError = true;
            return 0;
        }
        *out2 = run->frame.data();
        return 1;
    }
    case VIO_MSG_FRAMEDONE:
        // Escape is looked for once per finished frame, so a cancel takes effect between frames.
        if (EscapePressed()) {
            c32SetDLLErrInfo(LoadText(6507).c_str(), 5200, 2, kModuleSaveAs, 1, 3);
            run->cancelled = true;
            return -1;
        }
        return 1;
    case VIO_MSG_AUDIOFORMAT:
        if (!run->audioReading)
            run->audioReading = zVideoReadAudioBegin(&run->source, nullptr) > 0;
        // Scales the first frame to the audio: with 441,000 audio frames over 300 pictures, a
        // range from picture 100 starts at 147,000. The product is made in 64 bits because it can
        // pass 32 bits in a long file; a file without frames starts at 0.
        run->audioStart = run->source.dwFrames
                              ? static_cast<long>(static_cast<uint64_t>(run->source.dwAudioFrames) *
                                                  run->range.first / run->source.dwFrames)
                              : 0;
        return run->audioReading ? 1 : 0;
    case VIO_MSG_AUDIOBLOCK: {
        void* samples = nullptr;
        // The index counts from the start of the saved sound, so the range's offset is added to
        // reach the place in the source.
        if (zVideoReadAudio(&run->source, static_cast<int>(run->audioStart + index), count, &samples, nullptr) <= 0 ||
            !samples) {
            run->readError = true;
            return 0;
        }
        *out2 = samples;
        info->dwAudioGiven = static_cast<DWORD>(count);
        return 1;
    }
    case VIO_MSG_AUDIODONE:
        // Ended only if it was begun, and the flag is cleared so that a later AUDIOFORMAT begins a
        // new reading.
        if (run->audioReading)
            zVideoReadAudioEnd(&run->source, nullptr);
        run->audioReading = false;
        return 1;
    case VIO_MSG_FINISHED:
        if (run->reading)
            zVideoReadVideoEnd(&run->source, nullptr);
        run->reading = false;
        return 1;
    case VIO_MSG_END:
        if (CMainFrame* frame = MainFrame())
            frame->m_wndStatusBar.SetStatusText(std::string());
        return 1;
    case VIO_MSG_SUBJECT:
    case VIO_MSG_DESCRIPTION:
        return 0;
    case VIO_MSG_TIMECODE:
    case VIO_MSG_REELNAME:
        // A take's time code and reel go into the copy; a source without
        // them leaves the buffer as it came, zeroed.
        return data && zVideoGetMiscData(&run->source, message, data, count) > 0 ? 1 : 0;
    default:
        (void)out1;
        (void)data;
        return -2;
    }
}

// The host's page of the save options: the range and the output rate.
INT_PTR CALLBACK SaveRangePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    SaveRun* run = g_save;
    switch (message) {
    case WM_INITDIALOG: {
        CheckRadioButton(page, kIdMarkedRange, kIdAllFrames, run && run->markedOnly ? kIdMarkedRange : kIdAllFrames);
        char rate[32];
        // For a property page, lParam points to the PROPSHEETPAGE, whose own lParam is the save
        // record put there by SaveRangePage.
        const auto* info = reinterpret_cast<const VIOSAVEINFO*>(reinterpret_cast<PROPSHEETPAGEA*>(lParam)->lParam);
        // The record holds thousandths: 29970 is shown as 29.97 and 25000 as 25.
        std::snprintf(rate, sizeof rate, "%g", info ? info->dwRate / 1000.0 : 0.0);
        SetDlgItemTextA(page, kIdRate, rate);
        SetWindowLongPtrA(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(info));
        // The sheet's Help button gets its access key.
        HWND help = GetDlgItem(GetParent(page), 9);
        char text[64] = {0};
        // The test of the first character keeps a second ampersand from being added when the
        // button already has one.
        if (help && GetWindowTextA(help, text, sizeof text) > 0 && text[0] != '&')
            SetWindowTextA(help, (std::string("&") + text).c_str());
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* n = reinterpret_cast<const NMHDR*>(lParam);
        if (n->code == PSN_APPLY && run) {
            auto* info = reinterpret_cast<VIOSAVEINFO*>(GetWindowLongPtrA(page, GWLP_USERDATA));
            char rate[32] = {0};
            GetDlgItemTextA(page, kIdRate, rate, sizeof rate);
            const double fps = std::atof(rate);
            // A text that is no number reads as 0 and is refused here as well. What passes lies
            // between 100 and 1,000,000 thousandths.
            if (fps < 0.1 || fps > 1000) {
                ShowMessageId(page, 5007);
                // A property page answers through DWLP_MSGRESULT and returns TRUE. This answer
                // keeps the sheet open so that the rate can be corrected.
                SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
                return TRUE;
            }
            run->markedOnly = IsDlgButtonChecked(page, kIdMarkedRange) == BST_CHECKED;
            // The half rounds to the nearest thousandth; without it a product just below 29970
            // would be cut to 29969.
            run->pageRate = static_cast<uint32_t>(fps * 1000 + 0.5);
            // The record gets the rate at once because the dialog's previews map their frames with
            // it. SaveAsCommand writes pageRate into it again before the save.
            if (info)
                info->dwRate = run->pageRate;
            SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        if (n->code == PSN_HELP) {
            OpenHelpContext(page, 5151);
            return TRUE;
        }
        return FALSE;
    }
    default:
        (void)wParam;
        return FALSE;
    }
}

int CALLBACK SaveRangePage(LPPROPSHEETPAGEA page, LPVIOSAVEINFO info) {
    page->dwSize = sizeof *page;
    page->dwFlags = PSP_HASHELP;
    page->hInstance = CapDeskResModule();
    page->pszTemplate = "SAVE_RANGE";
    page->pfnDlgProc = SaveRangePageProc;
    // This is how the record reaches SaveRangePageProc, which picks it up in WM_INITDIALOG and
    // keeps it in the window's user data.
    page->lParam = reinterpret_cast<LPARAM>(info);
    return 1;
}

// A locked movable copy of a text (the library folder string).
void* LockedCopyOf(const std::string& text) {
    // The block is zeroed and ten bytes longer than the text, so the copy below ends in a
    // terminator without copying one. It stays locked for as long as the pointer is in use.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 10);
    if (!block)
        return nullptr;
    auto* p = static_cast<char*>(GlobalLock(block));
    std::memcpy(p, text.c_str(), text.size());
    return p;
}
// The pointer is taken by reference and cleared, so a second call does nothing. The handle has to
// be found from the pointer before the block is unlocked and freed.
void FreeLockedCopy(void*& p) {
    if (!p)
        return;
    HGLOBAL block = GlobalHandle(p);
    GlobalUnlock(block);
    GlobalFree(block);
    p = nullptr;
}

// A packed copy of a decoded frame.
std::vector<BYTE> PackedCopy(const BITMAPINFOHEADER* frame) {
    // A header that cannot be measured gives 0 and so an empty vector, which the picker takes as
    // no picture.
    const size_t bytes = PackedBytes(frame);
    const auto* p = reinterpret_cast<const BYTE*>(frame);
    return bytes ? std::vector<BYTE>(p, p + bytes) : std::vector<BYTE>();
}

// Select Preview Image: a frame of the save's range, moved through with the
// scroll bar and shown fitted in its box.
constexpr int kPreviewFrame = 1020, kPreviewScroll = 1021, kPreviewPicture = 1036;
// Lives on the stack of the ZVDLG_PICTURE case while the modal picker runs. The position counts
// from the first frame of the range, and an empty frame means there is nothing to show.
struct PreviewPick {
    SaveRun* run = nullptr;
    FrameRange range;
    long position = 0;
    bool opened = false;  // the reading was begun here
    std::vector<BYTE> frame;
};

// The picture box fitted inside the frame with the file's shape (the
// smaller of the two ratios), centred, 2 pixels lower and 4 shorter.
void PlacePreviewPicture(HWND dialog, const BITMAPINFOHEADER* h) {
    RECT box{};
    GetWindowRect(GetDlgItem(dialog, kPreviewFrame), &box);
    // A RECT is two points in memory, so both corners go from screen to dialog coordinates in one
    // call.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    const int fw = h->biWidth, fh = std::abs(h->biHeight);
    if (bw <= 0 || bh <= 0 || fw <= 0 || fh <= 0)
        return;
    // A 400 x 200 frame in a 200 x 150 box has the ratios 0.5 and 0.75. The smaller gives a
    // picture 200 wide and 100 - 4 = 96 high, placed (150 - 96) / 2 + 2 = 29 pixels below the top
    // of the box.
    const double scale = std::min(static_cast<double>(bw) / fw, static_cast<double>(bh) / fh);
    const int w = static_cast<int>(fw * scale), hgt = static_cast<int>(fh * scale) - 4;
    MoveWindow(GetDlgItem(dialog, kPreviewPicture), box.left + (bw - w) / 2, box.top + (bh - hgt) / 2 + 2, w,
               std::max(1, hgt), TRUE);
}

void ShowPreviewFrame(HWND dialog, PreviewPick& pick) {
    LPBITMAPINFOHEADER f = nullptr;
    // The picture box is laid out when a frame arrives and none was held before; moving on from
    // one good frame to the next leaves it in place.
    const bool first = pick.frame.empty();
    // Emptied before the read, so a frame that fails to decode leaves the box blank and not
    // showing the previous picture under a new position.
    pick.frame.clear();
    if (zVideoReadVideo(&pick.run->source, static_cast<int>(pick.range.first + pick.position), &f, nullptr,
                        nullptr) > 0 && f)
        pick.frame = PackedCopy(f);
    if (first && !pick.frame.empty())
        PlacePreviewPicture(dialog, f);
    InvalidateRect(GetDlgItem(dialog, kPreviewPicture), nullptr, TRUE);
}

void PaintPreviewFrame(const DRAWITEMSTRUCT* item, const PreviewPick& pick) {
    if (pick.frame.empty())
        return;
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(pick.frame.data());
    // An 8-bit frame without a colour count has 256 colours.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    const size_t colours = h->biBitCount <= 8 ? (h->biClrUsed ? h->biClrUsed : 256) : 0;
    // Header and table are copied into a zeroed block with room for 256 entries. The copy is held
    // to that size, so a larger colour count in the frame cannot run past its end.
    std::memcpy(info.data(), h, std::min(info.size(), sizeof(BITMAPINFOHEADER) + colours * 4));
    const RECT& r = item->rcItem;
    StretchDIBits(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, h->biWidth,
                  std::abs(h->biHeight), PixelsOf(h), reinterpret_cast<const BITMAPINFO*>(info.data()),
                  DIB_RGB_COLORS, SRCCOPY);
}

INT_PTR CALLBACK SelectPreviewProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored it. Messages can arrive before that, which is why the
    // other cases test it.
    auto* pick = reinterpret_cast<PreviewPick*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        pick = reinterpret_cast<PreviewPick*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        HWND bar = GetDlgItem(dialog, kPreviewScroll);
        // The bar counts from 0, not from the first frame: a range of 100 to 149 gives positions 0
        // to 49.
        SetScrollRange(bar, SB_CTL, 0, static_cast<int>(std::max(0L, pick->range.last - pick->range.first)), FALSE);
        SetScrollPos(bar, SB_CTL, 0, TRUE);
        // The save dialog normally has the reading open already. When it has not, it is begun here
        // and noted in opened, so that WM_DESTROY ends just the reading that belongs to the
        // picker.
        if (!pick->run->reading)
            pick->opened = pick->run->reading = zVideoReadVideoBegin(&pick->run->source, nullptr, nullptr, 0) > 0;
        if (pick->run->reading)
            ShowPreviewFrame(dialog, *pick);
        if (pick->frame.empty()) {
            if (pick->opened)
                zVideoReadVideoEnd(&pick->run->source, nullptr);
            pick->opened = pick->run->reading = false;
            EnableWindow(bar, FALSE);
        }
        return TRUE;
    }
    case WM_HSCROLL: {
        if (!pick || reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, kPreviewScroll))
            break;
        long at = pick->position;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT: at -= 1; break;
        case SB_LINERIGHT: at += 1; break;
        case SB_PAGELEFT: at -= 10; break;
        case SB_PAGERIGHT: at += 10; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: at = HIWORD(wParam); break;
        default: return TRUE;
        }
        // Keeps line and page steps inside the range: a page left from position 4 stops at 0. The
        // test below then saves a decode when the position has not changed.
        at = std::clamp(at, 0L, std::max(0L, pick->range.last - pick->range.first));
        if (at != pick->position) {
            pick->position = at;
            SetScrollPos(reinterpret_cast<HWND>(lParam), SB_CTL, static_cast<int>(at), TRUE);
            ShowPreviewFrame(dialog, *pick);
        }
        return TRUE;
    }
    case WM_DRAWITEM:
        if (pick && wParam == kPreviewPicture) {
            PaintPreviewFrame(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), *pick);
            return TRUE;
        }
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    case WM_DESTROY:
        if (pick && pick->opened) {
            zVideoReadVideoEnd(&pick->run->source, nullptr);
            pick->run->reading = pick->opened = false;
        }
        break;
    }
    return FALSE;
}

int CALLBACK SaveDialogCallback(HWND dialog, void* record, int request, INT_PTR* inout) {
    auto* info = static_cast<LPVIOSAVEINFO>(record);
    SaveRun* run = g_save;
    switch (request) {
    case ZVDLG_BEGIN:
        // The record counts the output's frames of the range while the
        // dialog shows; the source is read for its previews.
        if (run) {
            run->range = SaveRange(run->markedOnly, Cap().marks, static_cast<long>(run->source.dwFrames));
            // The record's own count is put aside here and put back by ZVDLG_END, since the dialog
            // works with the number of output frames meanwhile.
            run->dialogFrames = info->dwFrames;
            info->dwFrames = static_cast<DWORD>(SaveFrameCount(run->range, info->dwRate, run->sourceRate));
            if (!run->reading)
                run->reading = zVideoReadVideoBegin(&run->source, nullptr, nullptr, 0) > 0;
        }
        return 1;
    case ZVDLG_END:
        if (run) {
            // Closed with the dialog, so the save starts with no reading open and begins its own
            // in VIDEOFORMAT.
            if (run->reading)
                zVideoReadVideoEnd(&run->source, nullptr);
            run->reading = false;
            info->dwFrames = run->dialogFrames;
        }
        return 1;
    case ZVDLG_PREVIEW: {
        // Output frame n: the source frame the save reads for it.
        if (!run || !inout || !run->reading)
            return 0;
        // The value comes in as an output frame number and goes back as a pointer to the decoded
        // picture. It uses the same mapping as the save, so the preview shows the frame that will
        // be written.
        const long at = SaveSourceFrame(static_cast<long>(*inout), run->range.first, run->sourceRate, info->dwRate,
                                        static_cast<long>(run->source.dwFrames));
        LPBITMAPINFOHEADER frame = nullptr;
        if (zVideoReadVideo(&run->source, static_cast<int>(at), &frame, nullptr, nullptr) <= 0 || !frame)
            return 0;
        *inout = reinterpret_cast<INT_PTR>(frame);
        return 1;
    }
    case ZVDLG_PICTURE: {
        if (!run || !inout)
            return -1;
        PreviewPick pick;
        pick.run = run;
        pick.range = SaveRange(run->markedOnly, Cap().marks, static_cast<long>(run->source.dwFrames));
        if (pick.range.last < pick.range.first)
            return -1;
        // The pick counts when the picker was closed with OK and holds a frame; otherwise the run
        // keeps its earlier picture.
        if (DialogBoxParamA(CapDeskResModule(), MAKEINTRESOURCEA(366), dialog, SelectPreviewProc,
                            reinterpret_cast<LPARAM>(&pick)) != IDOK ||
            pick.frame.empty())
            return -1;
        // Moved into the run because pick ends with this case while the dialog goes on holding the
        // pointer.
        run->picture = std::move(pick.frame);
        *inout = reinterpret_cast<INT_PTR>(run->picture.data());
        return 1;
    }
    case ZVDLG_SAVEHELP:
        OpenHelpContext(dialog, 5102);
        return 1;
    case ZVDLG_LIBRARY: {
        // The gallery chooses the folder the item is to go to.
        auto* item = new CZItem();
        if (const char* a = LockedText(info->pText101))
            item->GetAnnotation() = a;
        item->GetItemName() = info->pItemName ? LockedText(info->pItemName) : "&f";
        item->SetModified(1);
        item->SetItemType(8192);
        size_t size = 0;
        if (BYTE* thumb = ThumbnailForItem(info->pPreview, &size))
            item->ChangeCache(thumb, static_cast<UINT>(size));
        const std::string root = GetLibraryFolderName().GetString();
        // GetTargetPath is given a writable, terminated copy of the root, not the string's own
        // memory.
        std::vector<char> rootText(root.begin(), root.end());
        rootText.push_back('\0');
        CString chosen;
        if (GetTargetPath(0, item, rootText.data(), chosen) > 0 && !chosen.IsEmpty()) {
            // The old folder text is freed before its pointer is replaced, or its block would be
            // lost. Choosing a folder also switches on adding to the library.
            FreeLockedCopy(info->pLibraryFolder);
            info->pLibraryFolder = LockedCopyOf(root + chosen.GetString());
            info->dwAddToLibrary = 1;
        }
        delete item;
        return 1;
    }
    default:
        (void)inout;
        return 0;
    }
}

// The save dialog's panel: a name equal to the open file is refused.
UINT_PTR CALLBACK SaveDialogHook(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == ZVDLG_NOTIFY_ID && HIWORD(wParam) == ZVDLG_NAMEOK && g_save) {
        const char* path = reinterpret_cast<const char*>(lParam);
        // Compared without regard to case, so TAKE.AVI and take.avi count as the same file. The
        // source is still being read while the copy is written, so the copy cannot go onto it.
        if (path && _stricmp(path, g_save->openPath.c_str()) == 0) {
            char text[1024];
            std::snprintf(text, sizeof text, LoadText(6004).c_str(), path, ProgramTitle().c_str());
            ShowMessage(GetParent(panel), text, MB_OK | MB_ICONEXCLAMATION);
            // The nonzero result together with the return of 1 refuses the name; the other
            // messages go on to the library's own hook.
            SetWindowLongPtrA(panel, DWLP_MSGRESULT, 1);
            return 1;
        }
    }
    return zVideoFileSaveHookProc(panel, message, wParam, lParam);
}

// "/clips/a.avi" gives "/clips", "/a.avi" gives "/", and a bare name gives an empty string.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Runs zVideoSaveVideo and files the result; false after one message.
bool SaveVideoWithCallback(HWND owner, LPVIOSAVEINFO info, SaveRun& run) {
    // Cleared first, so that a detail shown below comes from this save and not from an earlier
    // failure.
    c32ResetDLLErrInfo();
    int r = zVideoSaveVideo(owner, info, SaveVideoProc);
    if (r > 0 && info->dwAddToLibrary) {
        size_t size = 0;
        BYTE* thumb = ThumbnailForItem(info->pPreview, &size);
        // The movie has been written by now and is not deleted here. A failure to file it in the
        // library is still reported as a failed save.
        if (!thumb) {
            c32SetDLLErrInfo(nullptr, 1001, 2, kModuleSaveAs, 1, 1);
            r = -1;
        } else if (!FileInLibrary(info->szFileName, thumb, size,
                                  info->pItemName ? LockedText(info->pItemName) : std::string(),
                                  info->pText101 ? LockedText(info->pText101) : std::string(),
                                  info->pLibraryFolder ? LockedText(info->pLibraryFolder) : std::string())) {
            r = -1;
        }
    }
    // A positive result other than 1 returns false without a message.
    if (r > 0)
        return r == 1;
    std::string detail;
    // The run's own flags come first because they know the cause; the library's error text serves
    // the remaining failures.
    if (run.cancelled)
        detail = LoadText(6507);
    else if (run.readError)
        detail = LoadText(9799);
    else {
        char text[C32_ERRTEXT_SIZE] = {0};
        int code = 0;
        if (c32GetDLLErrorInfo(text, &code, nullptr, nullptr, nullptr, nullptr) > 0)
            detail = text;
    }
    ShowMessage(owner, LoadText(5009) + (detail.empty() ? "" : "\n" + detail), MB_OK | MB_ICONEXCLAMATION);
    return false;
}

}  // namespace

// Opens the source a second time, prepares a save record from it, shows the dialog, and then
// writes, files and opens the copy. Returns 1 when a copy was written and 0 for a cancel or a
// failure. The steps at the end run for a cancelled dialog too, since the record, the folder text
// and the source are held by then.
int SaveAsCommand(CMainFrame* frame) {
    CapDeskState& c = Cap();
    if (!c.fileInfoHeld)
        return 0;
    SaveRun run;
    run.openPath = c.fileInfo.szFileName;
    run.sourceRate = c.fileInfo.dwRate;
    // The source rate is the base for turning output frames into source frames, so a file without
    // one cannot be saved.
    if (!run.sourceRate) {
        ShowMessageId(frame->m_hWnd, 5004);
        return 0;
    }
    run.source.dwSize = sizeof run.source;
    std::snprintf(run.source.szFileName, sizeof run.source.szFileName, "%s", c.fileInfo.szFileName);
    if (zVideoGetFileInfo(&run.source) < 1) {
        ShowMessageId(frame->m_hWnd, 5003);
        return 0;
    }
    run.sourceHeld = true;
    run.markedOnly = c.program.saveAsMark != 0;

    VIOSAVEINFO info{};
    info.dwSize = sizeof info;
    // The source's properties first, so that the format's options start
    // from the source's codec.
    zVideoSetV2S(&run.source, &info);
    // A file kind without a save format gives a negative index, which becomes format 0.
    info.dwFormat = static_cast<DWORD>(std::max(zVideoGetFormatIndex(0, run.source.dwFileKind), 0));
    // The codec is tested before the dialog appears. If it cannot compress 24-bit frames, the
    // settings are freed and the compression cleared, so that the call below fetches new ones.
    if (zVideoGetSaveFileInfo(&info) > 0 && !CompressesFromRgb(OutputCode(&info), info.wWidth, info.wHeight)) {
        // The source's codec only decodes here: the format's own default.
        zVideoFreeSaveFileInfo(&info);
        info.dwCompression = 0;
        info.pPrivate = nullptr;
    }
    // A null pPrivate means the settings were just dropped or not obtained, so they are asked for
    // once more. When that fails too, the source has to be freed before returning.
    if (!info.pPrivate && zVideoGetSaveFileInfo(&info) <= 0) {
        zVideoFreeFileInfo(&run.source);
        ShowMessageId(frame->m_hWnd, 5009);
        return 0;
    }
    zVideoSetV2S(&run.source, &info);
    info.pfnHostPage = SaveRangePage;
    // One bit per stream: 1 for video and 2 for audio, so a file with both gives 3.
    info.dwStreams = (run.source.wHasAudio ? 2u : 0u) | (run.source.wHasVideo ? 1u : 0u);
    info.dwHost12 = 1;
    info.dwKeepPartial = 0;
    info.dwHost16 = 0;

    CWinApp* app = AfxGetApp();
    std::string folder = app->GetProfileString("VCAP4_SAVEAS", "InitDir", "").GetString();
    const std::string root = GetLibraryFolderName().GetString();
    std::string library = app->GetProfileString(kSecCapture, "SaveAsTwPath", "").GetString();
    // No remembered folder, or a lone backslash, stands for the root itself. Any other is made
    // relative, passed through GetValidFolderName and joined to the root again.
    if (library.empty() || library == "\\")
        library = root;
    else
        library = root + std::string(GetValidFolderName(0, RelativeLibraryFolder(library, root).c_str()).GetString());
    info.pLibraryFolder = LockedCopyOf(library);
    info.dwAddToLibrary = app->GetProfileInt(kSecCapture, "SaveAsSaveLib", 0) ? 1 : 0;

    // Set before the dialog is shown, because its hook, its callback and the range page all read
    // it.
    g_save = &run;
    ZVFILEDLG request{};
    request.dwKind = 1;
    request.dwFlags = 1;
    request.pszInitialDir = folder.empty() ? nullptr : folder.c_str();
    request.pRecord = &info;
    request.pfnHook = SaveDialogHook;
    request.pfnCallback = SaveDialogCallback;
    request.nFormat = static_cast<int>(info.dwFormat);
    // The former value is put back afterwards, not false, so a modal state that was already set
    // outlasts this dialog.
    const bool wasModal = c.modal;
    c.modal = true;
    const int chosen = zVideoGetSaveFileName(frame->m_hWnd, &request);
    c.modal = wasModal;
    bool written = false;
    // The folder, the library choice and the range setting are remembered only when the dialog was
    // confirmed.
    if (chosen == 1) {
        app->WriteProfileString("VCAP4_SAVEAS", "InitDir", FolderOf(info.szFileName).c_str());
        app->WriteProfileInt(kSecCapture, "SaveAsSaveLib", info.dwAddToLibrary ? 1 : 0);
        app->WriteProfileString(kSecCapture, "SaveAsTwPath",
                                info.pLibraryFolder ? LockedText(info.pLibraryFolder) : "");
        c.program.saveAsMark = run.markedOnly ? 1 : 0;
        // Worked out again, since the range page may have changed the choice after ZVDLG_BEGIN set
        // the range.
        run.range = SaveRange(run.markedOnly, c.marks, static_cast<long>(run.source.dwFrames));
        if (!run.pageRate)
            run.pageRate = info.dwRate ? info.dwRate : run.sourceRate;
        info.dwRate = run.pageRate;
        // Counted from the final rate; ZVDLG_END has put back the count the record had before the
        // dialog.
        info.dwFrames = static_cast<DWORD>(SaveFrameCount(run.range, info.dwRate, run.sourceRate));
        if (info.wHasAudio)
            info.dwAudioFrames = static_cast<DWORD>(SaveAudioCount(run.range, info.dwOutSamplesPerSec, run.sourceRate));
        HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        written = SaveVideoWithCallback(frame->m_hWnd, &info, run);
        SetCursor(old);
    }
    // Cleared as soon as the save is over, because run goes out of scope when this function
    // returns.
    g_save = nullptr;
    // The name is copied out before the record is freed. The new file is opened last, once this
    // save has released its hold on the source.
    const std::string target = info.szFileName;
    FreeLockedCopy(info.pLibraryFolder);
    zVideoFreeSaveFileInfo(&info);
    zVideoFreeFileInfo(&run.source);
    if (written)
        CapApp()->OpenDocumentFile(target.c_str());
    return written ? 1 : 0;
}
