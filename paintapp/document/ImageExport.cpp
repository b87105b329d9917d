// Save Frame as Image: the active view's current frame written by the image
// writer, which asks this program's callback for the picture, its mask, a
// palette, a thumbnail, progress and help.

#include "paintapp/document/ImageExport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files/imagefiles/ImageFiles.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/SaveVideo.h"
#include "paintapp/tools/FrbView.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/Help.h"
#include "platform/suite/z32cvt/Z32Cvt.h"
#include "platform/suite/z32file/Z32File.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Messages.h"

namespace {

constexpr int kModule = 14027;

// What one export keeps between the writer's requests.
struct ExportCache {
    CBuf image; // 24-bit
    CBuf mask;  // 8-bit
    // Counts attempts to render since the last export began; it goes up before the rendering, so a
    // failed one counts too.
    int nRenders = 0;
    DWORD dwFormat = 0; // the format last chosen in this run (0: the writer's default)
};

ExportCache& Cache() {
    static ExportCache cache;
    return cache;
}

// The frame of the export: the active view's current frame.
bool ActiveFrame(CFrbDoc** ppDoc, int* pnFrame) {
    CFrbView* view = FrbActiveView();
    CFrbDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || !view->fnHasCurrentFrame())
        return false;
    *ppDoc = doc;
    *pnFrame = view->m_nCurFrame;
    return true;
}

// Renders the active frame on the first request and keeps it, so palette, thumbnail and image
// requests share one picture until FrbFreeImageExport empties the cache.
int Picture() {
    ExportCache& c = Cache();
    if (c.image)
        return 1;
    CFrbDoc* doc = nullptr;
    int frame = 0;
    if (!ActiveFrame(&doc, &frame))
        return 0;
    ++c.nRenders;
    return doc->fnGetFrameBuf(frame, nullptr, TRUE, c.image);
}

// The layer's mask over the frame, its offset applied and a floating
// selection's mask merged in.
int Mask() {
    ExportCache& c = Cache();
    if (c.mask)
        return 1;
    CFrbDoc* doc = nullptr;
    int frame = 0;
    if (!ActiveFrame(&doc, &frame))
        return 0;
    CFrameLayer* layer = doc->fnGetLayer(frame);
    // Loading comes before the mask test, because m_mask is read only once fnEnsureLoaded has
    // succeeded; a layer without a mask gives 0.
    if (!layer || !doc->fnEnsureLoaded(layer) || !layer->m_mask)
        return 0;
    const int w = doc->m_nWidth, h = doc->m_nHeight;
    std::vector<BYTE> out(size_t(w) * size_t(h), 0), in(size_t(layer->m_nWidth) * size_t(layer->m_nHeight));
    if (!buf32GetMem(layer->m_mask, 0, 0, layer->m_nWidth, layer->m_nHeight, in.data()))
        return 0;
    auto merge = [&](const std::vector<BYTE>& src, int sw, int sh, int dx, int dy) {
        // Clips to the frame on all sides: with dx = -5 the copy starts at source column 5, and
        // with w = 100, sw = 50 and dx = 70 it covers columns 0 to 29, landing on 70 to 99.
        // Overlaps keep the larger value.
        for (int y = std::max(0, -dy); y < sh && y + dy < h; ++y)
            for (int x = std::max(0, -dx); x < sw && x + dx < w; ++x) {
                BYTE& o = out[size_t(y + dy) * size_t(w) + size_t(x + dx)];
                o = std::max(o, src[size_t(y) * size_t(sw) + size_t(x)]);
            }
    };
    merge(in, layer->m_nWidth, layer->m_nHeight, layer->m_nOffsetX, layer->m_nOffsetY);
    if (layer->fnHasFloating()) {
        const SELINFO& s = layer->m_pSel->m_info;
        std::vector<BYTE> sel(size_t(s.nWidth) * size_t(s.nHeight));
        // The floating position is relative to the layer, so the layer's offset is added. If the
        // selection's mask cannot be read, the layer's mask goes out alone.
        if (buf32GetMem(s.hMask, 0, 0, s.nWidth, s.nHeight, sel.data()))
            merge(sel, s.nWidth, s.nHeight, layer->m_pSel->m_nFloatX + layer->m_nOffsetX,
                  layer->m_pSel->m_nFloatY + layer->m_nOffsetY);
    }
    if (!FrbAllocBuf(c.mask, 8, w, h, 0, nullptr) || !buf32MergeMem(c.mask, 0, 0, out.data(), w, h)) {
        // An unfilled buffer left in the cache would pass for a finished mask on the next request.
        c.mask.bufFree();
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 2, 1);
        return 0;
    }
    return 1;
}

// An 80 x 60 packed 24-bit bitmap of the picture (each pixel the one under
// its centre); its size into *pnSize.
HGLOBAL Thumbnail(int* pnSize) {
    constexpr int tw = 80, th = 60;
    int w = 0, h = 0, bpp = 0;
    // The unit returned here is bytes per pixel, so 3 stands for the 24-bit picture that the
    // buffer size below relies on.
    if (!Cache().image || !buf32GetWHU(Cache().image, &w, &h, &bpp) || bpp != 3)
        return nullptr;
    std::vector<BYTE> px(size_t(w) * size_t(h) * 3);
    if (!buf32GetMem(Cache().image, 0, 0, w, h, px.data()))
        return nullptr;
    HGLOBAL block = FrbPackedPicture(px.data(), w, h, tw, th);
    if (!block)
        return nullptr;
    // Rows are padded to 4 bytes: 80 x 3 = 240 is already a multiple, so the block is 40 + 240 x
    // 60 = 14440 bytes.
    const int size = int(sizeof(BITMAPINFOHEADER)) + ((tw * 3 + 3) & ~3) * th;
    *pnSize = size;
    return block;
}

HWND MainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// Closes the progress display and gives -1, which the writer can tell from the 0 of a failed
// request.
int Aborted() {
    FrbEndProgress();
    FrbClearStatus();
    return -1;
}

} // namespace

// Answers one writer request per call, with results placed in the host record. pRecord is that
// record except for IMG_CB_PROGRESS, where it points to an int step, so host must not be used
// there.
int CALLBACK ImageExportCallback(int nCode, void* pRecord) {
    auto* host = static_cast<LPIMGHOST>(pRecord);
    switch (nCode) {
    case IMG_CB_PALETTE: {
        if (!host || !Picture())
            return 0;
        HBUF32 indexed = nullptr;
        HPALETTE palette = nullptr;
        const int result = cvt32BufType(2, 0, 2, 4, Cache().image, &indexed, nullptr, nullptr, &palette, 0, 0);
        // Only the palette is wanted; the converted picture is freed at once, while the palette is
        // left to the receiver of hSlot.
        if (indexed)
            buf32Free(indexed);
        host->hSlot = palette;
        return result;
    }
    case IMG_CB_THUMBNAIL: {
        if (!host)
            return 0;
        int size = 0;
        HGLOBAL thumb = Picture() ? Thumbnail(&size) : nullptr;
        host->hSlot = thumb;
        host->nThumbSize = thumb ? size : 0;
        return thumb ? 1 : 0;
    }
    case IMG_CB_BEGIN:
        if (!host)
            return 0;
        FrbBeginProgress(nullptr, host->nSteps);
        return FrbIsAbort(0) ? Aborted() : 1;
    case IMG_CB_PROGRESS: {
        const int step = pRecord ? *static_cast<const int*>(pRecord) : 0;
        return FrbIsAbort(step) ? Aborted() : 1;
    }
    case IMG_CB_END: {
        const int steps = host ? host->nSteps : 0;
        // An abort is still honoured after the last step, so -1 can come back even here.
        if (FrbIsAbort(steps))
            return Aborted();
        FrbEndProgress();
        FrbClearStatus();
        return 1;
    }
    case IMG_CB_IMAGE:
        if (!host)
            return 0;
        if (!Picture()) {
            host->hSlot = nullptr;
            return 0;
        }
        // The cache still owns the buffer; the writer gets only the handle, valid until
        // FrbFreeImageExport.
        host->hSlot = static_cast<HBUF32>(Cache().image);
        FrbShowStatus(host->szFolder);
        return 1;
    case IMG_CB_MASK:
        if (!host)
            return 0;
        if (!Mask()) {
            host->hSlot = nullptr;
            return 0;
        }
        host->hSlot = static_cast<HBUF32>(Cache().mask);
        return 1;
    case IMG_CB_HELP: {
        CWinApp* app = AfxGetApp();
        const std::string file =
            std::string(app && app->m_pszHelpFilePath ? app->m_pszHelpFilePath : "framebrush.hlp") + ">d";
        z32MyWinHelp(MainWindow(), file.c_str(), HELP_CONTEXT, 3330);
        return 1;
    }
    default:
        return Aborted();
    }
}

void FrbFreeImageExport() {
    // The format and the render count stay, as the next export starts from the former and
    // FrbImageExportRenders reports the latter.
    Cache().image.bufFree();
    Cache().mask.bufFree();
}

int FrbImageExportRenders() {
    return Cache().nRenders;
}

void CFrbDoc::OnSaveImage() {
    CFrbView* view = FrbActiveView();
    if (view && !view->fnFinishPending(FALSE))
        return;
    // Old errors are cleared so that the message at the end belongs to this export.
    c32ResetDLLErrInfo();
    // The image writer's formats, not the video library's, are needed.
    if (zfFileGetFileFmtNum() < 1) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(21022).c_str());
        return;
    }
    HGLOBAL block = ::GlobalAlloc(GHND, sizeof(IMGDATA));
    if (!block) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 1);
        zlShowErrMessage(nullptr);
        return;
    }
    imgInitImageData(block, m_nWidth, m_nHeight, 24);
    // Zero keeps the format that imgInitImageData set, as before the first confirmed dialog.
    if (Cache().dwFormat) {
        auto* data = static_cast<IMGDATA*>(::GlobalLock(block));
        data->dwFormat = Cache().dwFormat;
        ::GlobalUnlock(block);
    }
    auto* host = static_cast<LPIMGHOST>(std::calloc(1, sizeof(IMGHOST)));
    if (!host) {
        ::GlobalFree(block);
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 2);
        zlShowErrMessage(nullptr);
        return;
    }
    host->pfnCallback = ImageExportCallback;
    host->nHostValue = 1;
    CWinApp* app = AfxGetApp();
    const CString section = FrbString(26150).c_str();
    std::snprintf(host->szFolder, sizeof host->szFolder, "%s",
                  app ? static_cast<const char*>(app->GetProfileString(section, "HW_Path", "")) : "");
    int ok = 1;
    // Drops whatever an earlier run left, or Picture and Mask would return the old frame.
    FrbFreeImageExport();
    Cache().nRenders = 0;
    // The writer shows its status in the folder field while it writes.
    std::string folder = host->szFolder;
    // Cancelling leaves ok at 1, so no error message appears.
    if (imgShowCreatDlg(block, host) == 1) {
        auto* data = static_cast<IMGDATA*>(::GlobalLock(block));
        Cache().dwFormat = data->dwFormat;
        ::GlobalUnlock(block);
        // Copied between dialog and writing, while the field still holds the user's choice and not
        // status text. The path stored after the writing comes from this copy.
        folder = host->szFolder;
        if (app)
            app->WriteProfileString(section, "HW_Path", folder.c_str());
        ok = imgWriteImageFile(block, host) > 0;
    }
    if (app)
        app->WriteProfileString(section, "HW_Path", folder.c_str());
    // The cache is emptied last, since host->hSlot may still hold one of its handles during the
    // writer's cleanup.
    imgFreeImageFile(block, host);
    z32FileFreeFileData(block);
    std::free(host);
    FrbFreeImageExport();
    if (!ok)
        zlShowErrMessage(nullptr);
}
