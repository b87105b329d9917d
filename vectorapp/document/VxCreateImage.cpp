// Create Image File and the packed bitmaps of library thumbnails.

#include "vectorapp/document/VxCreateImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/kernel/Memory.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32cvt/Z32Cvt.h"
#include "vectorapp/background/VxBackground.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxStatusBar.h"

namespace {

constexpr int kModuleImage = 16049;
constexpr int kThumbWidth = 80;
constexpr int kThumbHeight = 60;

// Rounds a row of 3-byte pixels up to a multiple of 4: a width of 5 needs 15 bytes and gets 16.
size_t Stride24(int w) {
    return (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
}

// Records error 1001 with a number that tells the failed allocations apart. The constant 0 lets a
// caller fail with one return statement.
int Memory(int place) {
    c32SetDLLErrInfo(nullptr, 1001, 2, kModuleImage, 0, place);
    return 0;
}

// The cast holds only for records that are the host member of a VxImageRun, which must stay its
// first member. The progress message passes an int instead and must not come here.
VxImageFrameSet* FramesOf(void* record) {
    return record ? static_cast<VxImageRun*>(record)->pFrames : nullptr;
}

// Returns 0 so that a stopped run can end the progress and refuse in one statement; callers that
// report something else ignore it.
int EndProgress(bool clear) {
    if (CVxStatusBar* bar = VxStatusBar()) {
        bar->fnEndProgress();
        if (clear)
            bar->fnClearMessage();
    }
    return 0;
}

} // namespace

// The positive height declares the rows bottom-up, the order in which CopyBufToDibBits writes
// them.
void InitDibHeader24(BITMAPINFOHEADER* h, int w, int hgt) {
    std::memset(h, 0, sizeof *h);
    h->biSize = sizeof *h;
    h->biWidth = w;
    h->biHeight = hgt;
    h->biPlanes = 1;
    h->biBitCount = 24;
}

// Reads the whole picture into an unpadded temporary block, then writes it flipped. The caller's
// pBits must hold Stride24(w) * h bytes.
int CopyBufToDibBits(HBUF32 hBuf, BYTE* pBits, int w, int h) {
    std::unique_ptr<BYTE[]> all(new (std::nothrow) BYTE[static_cast<size_t>(w) * h * 3 + 16]);
    if (!all)
        return Memory(1);
    if (!buf32GetMem(hBuf, 0, 0, w, h, all.get()))
        return 0;
    const size_t stride = Stride24(w);
    for (int y = 0; y < h; ++y) {
        // With h = 60, output row 0 comes from source row 59 and output row 59 from source row 0.
        const BYTE* src = all.get() + static_cast<size_t>(h - 1 - y) * w * 3;
        BYTE* dst = pBits + stride * y;
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
        std::memset(dst + static_cast<size_t>(w) * 3, 0, stride - static_cast<size_t>(w) * 3);
    }
    return 1;
}

int BufToPackedDib(HBUF32 hBuf, BYTE** ppDib) {
    int w = 0, h = 0, bpp = 0;
    // The third value counts bytes per pixel, so only 24-bit buffers pass.
    if (!ppDib || !hBuf || !buf32GetWHU(hBuf, &w, &h, &bpp) || bpp != 3)
        return 0;
    const int size = static_cast<int>(sizeof(BITMAPINFOHEADER) + Stride24(w) * h);
    // A block supplied by the caller must already carry a filled header and have room for the full
    // size; its header is read here but not written.
    BYTE* dib = *ppDib;
    const bool made = dib == nullptr;
    if (made) {
        dib = new (std::nothrow) BYTE[static_cast<size_t>(size)];
        if (!dib)
            return Memory(2);
        InitDibHeader24(reinterpret_cast<BITMAPINFOHEADER*>(dib), w, h);
    }
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
    BYTE* bits = dib + header->biSize + (header->biBitCount == 8 ? 4 * header->biClrUsed : 0);
    // On failure only a block made here is freed, and *ppDib keeps the value it came with.
    if (!CopyBufToDibBits(hBuf, bits, w, h)) {
        if (made)
            delete[] dib;
        return 0;
    }
    *ppDib = dib;
    return size;
}

// With *ppDib null the caller receives a new[] block to delete. pnSize is left untouched if
// drawing or resizing fails, and becomes 0 if the packing fails.
int MakeLibraryThumbnail(CVxDoc& doc, int* pnSize, BYTE** ppDib) {
    CBuf frame, small;
    if (!doc.fnGetFrameImage(frame, static_cast<int>(doc.fnGetCurFrame()), doc.m_nFrameCount, 0))
        return 0;
    const bool ok = VxResizeBuf(frame, kThumbWidth, kThumbHeight, small);
    frame.bufFree();
    if (!ok)
        return 0;
    const int size = BufToPackedDib(small, ppDib);
    small.bufFree();
    if (pnSize)
        *pnSize = size;
    return size ? 1 : 0;
}

// ------------------------------------------------------------------ frames

VxImageFrameSet::~VxImageFrameSet() {
    image.bufFree();
    mask.bufFree();
    delete[] pThumb;
}

int VxImageFrameSet::Render(bool bWithMask) {
    // Whatever picture is held is reused without a look at its size, so a picture VxCreateImage
    // drew at another size also serves later callback requests. An image without its mask does not
    // satisfy a request for both; the two are then drawn again together.
    if (static_cast<HBUF32>(image) && (!bWithMask || static_cast<HBUF32>(mask)))
        return 1;
    image.bufFree();
    mask.bufFree();
    ++nRenders;
    CVxDoc& doc = *pDoc;
    const int n = static_cast<int>(doc.fnGetCurFrame());
    // The background goes into the buffer first, because the objects are drawn over it.
    if (!doc.m_background.fnGetFrameImage(image, doc.m_nFrameWidth, doc.m_nFrameHeight, n))
        return 0;
    const CSize size(doc.m_nFrameWidth, doc.m_nFrameHeight);
    const int ok = bWithMask ? doc.m_objs.fnGetFrameImage(image, mask, size, n, doc.m_nFrameCount, 0)
                             : doc.m_objs.fnGetFrameImage(image, size, n, doc.m_nFrameCount, 0);
    // A half-drawn picture left here would pass the test at the top as a finished one on the next
    // call.
    if (!ok) {
        image.bufFree();
        mask.bufFree();
    }
    return ok;
}

// ------------------------------------------------------------------ callback

int CALLBACK ImageHostProc(int nCode, void* pRecord) {
    CVxStatusBar* bar = VxStatusBar();
    switch (nCode) {
    case IMG_CB_PALETTE: {
        VxImageFrameSet* set = FramesOf(pRecord);
        auto* host = static_cast<IMGHOST*>(pRecord);
        if (!set || !set->Render(false))
            return 0;
        HBUF32 eight = nullptr;
        HPALETTE palette = nullptr;
        // The conversion is run for its palette alone; the 8-bit picture it produces is freed at
        // once and the palette goes back in hSlot.
        const int r =
            cvt32BufType(CVT32_PAL_OPTIMISED, 0, 2, 4, set->image, &eight, nullptr, nullptr, &palette, 0, 0);
        if (eight)
            buf32Free(eight);
        host->hSlot = palette;
        return r;
    }
    case IMG_CB_THUMBNAIL: {
        VxImageFrameSet* set = FramesOf(pRecord);
        auto* host = static_cast<IMGHOST*>(pRecord);
        if (!set)
            return 0;
        // The packed bitmap is made on the first request and kept until it has been handed over,
        // so a failed GlobalAlloc below does not cost a second rendering.
        if (!set->pThumb) {
            CBuf small;
            if (set->Render(false) && VxResizeBuf(set->image, kThumbWidth, kThumbHeight, small))
                set->nThumbSize = BufToPackedDib(small, &set->pThumb);
            small.bufFree();
        }
        if (!set->nThumbSize || !set->pThumb) {
            host->nThumbSize = 0;
            host->hSlot = nullptr;
            return 0;
        }
        // The writer's library item takes a movable block of its own.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(set->nThumbSize));
        if (!block)
            return 0;
        std::memcpy(GlobalLock(block), set->pThumb, static_cast<size_t>(set->nThumbSize));
        GlobalUnlock(block);
        host->nThumbSize = set->nThumbSize;
        host->hSlot = block;
        // Once copied, the set's own block is dropped and its size cleared, so a further request
        // builds a new one from the held image.
        delete[] set->pThumb;
        set->pThumb = nullptr;
        set->nThumbSize = 0;
        return 1;
    }
    case IMG_CB_BEGIN: {
        auto* host = static_cast<IMGHOST*>(pRecord);
        if (!bar)
            return 1;
        if (bar->fnIsAborted())
            return EndProgress(false);
        // A step count of 0 is raised to 1 to give the progress display a range.
        bar->fnBeginProgress("", std::max(1, host->nSteps), TRUE);
        return 1;
    }
    case IMG_CB_PROGRESS:
        // A step that returns 0 means the user stopped. Without a status bar or a running progress
        // the writer simply goes on.
        if (bar && bar->fnIsProgress() && !bar->fnStepProgress(pRecord ? *static_cast<int*>(pRecord) : 0)) {
            EndProgress(false);
            return -1;
        }
        return 1;
    case IMG_CB_END:
        if (bar && bar->fnIsAborted()) {
            EndProgress(false);
            return 0;
        }
        EndProgress(true);
        return 1;
    case IMG_CB_IMAGE: {
        auto* host = static_cast<IMGHOST*>(pRecord);
        VxImageFrameSet* set = FramesOf(pRecord);
        if (bar)
            bar->fnShowMessage(host->szFolder);
        // The buffer is lent, since the frame set still frees it in its destructor; the same goes
        // for the mask below.
        host->hSlot = set ? static_cast<HBUF32>(set->image) : nullptr;
        return 1;
    }
    case IMG_CB_MASK: {
        auto* host = static_cast<IMGHOST*>(pRecord);
        VxImageFrameSet* set = FramesOf(pRecord);
        host->hSlot = set ? static_cast<HBUF32>(set->mask) : nullptr;
        return 1;
    }
    case IMG_CB_HELP:
        return 1;
    default:
        EndProgress(true);
        return 0;
    }
}

// ------------------------------------------------------------------ command

namespace {
// Keeps the alpha choice from one run of the command to the next. It is stored once the dialog is
// accepted, even if the writing then fails.
int g_bSaveAlpha = 0;
} // namespace

int VxCreateImage(CVxDoc& doc) {
    EndToolAction(FALSE);
    HGLOBAL block = GlobalAlloc(GHND, sizeof(IMGDATA));
    if (!block) {
        Memory(3);
        ShowLastError();
        return 0;
    }
    // Locals are destroyed in reverse order: the guard named free releases the image data while
    // run and frames still exist.
    VxImageFrameSet frames;
    frames.pDoc = &doc;
    VxImageRun run;
    run.pFrames = &frames;
    IMGHOST& host = run.host;
    struct Free {
        HGLOBAL block;
        IMGHOST* host;
        ~Free() {
            imgFreeImageFile(block, host);
            GlobalFree(block);
        }
    } free{block, &host};
    imgInitImageData(block, doc.m_nFrameWidth, doc.m_nFrameHeight, 24);
    host.pfnCallback = ImageHostProc;
    host.bSaveAlpha = g_bSaveAlpha;
    // Any result below 1 ends the command without a message.
    if (imgShowCreatDlg(block, &host) < 1)
        return 0;
    g_bSaveAlpha = host.bSaveAlpha;
    // The size is read back only now because the dialog may have changed it from the document's
    // size set above.
    const IMGDATA* d = static_cast<const IMGDATA*>(GlobalLock(block));
    const int w = d->image.lWidth, h = d->image.lHeight;
    GlobalUnlock(block);
    const CSize frameSize(doc.m_nFrameWidth, doc.m_nFrameHeight);
    if (!host.bResize || (w == frameSize.cx && h == frameSize.cy)) {
        // A picture drawn for the palette or thumbnail is discarded here, so image and mask come
        // from one rendering. Without alpha, Render can reuse that picture.
        if (host.bSaveAlpha) {
            frames.image.bufFree();
            frames.mask.bufFree();
        }
        if (!frames.Render(host.bSaveAlpha != 0)) {
            ShowLastError();
            return 0;
        }
    } else {
        // The objects drawn anew at the chosen size over the resized background.
        CWaitCursor wait;
        frames.image.bufFree();
        frames.mask.bufFree();
        const int n = static_cast<int>(doc.fnGetCurFrame());
        CBuf background;
        bool ok = doc.m_background.fnGetFrameImage(background, frameSize.cx, frameSize.cy, n) &&
                  VxResizeBuf(background, w, h, frames.image);
        background.bufFree();
        CvxObjs copy;
        // The scale is output size over document size: 720 x 576 written as 360 x 288 gives 0.5 in
        // both directions.
        ok = ok &&
             copy.fnRenderingPrepare(&doc.m_objs, CSized(double(w) / frameSize.cx, double(h) / frameSize.cy));
        if (ok)
            ok = host.bSaveAlpha
                     ? copy.fnGetFrameImage(frames.image, frames.mask, CSize(w, h), n, doc.m_nFrameCount, 0)
                     : copy.fnGetFrameImage(frames.image, CSize(w, h), n, doc.m_nFrameCount, 0);
        copy.fnDeleteAll();
        if (!ok) {
            ShowLastError();
            return 0;
        }
        ++frames.nRenders;
        // The held picture already has the chosen size, so the resize request is withdrawn before
        // the writer sees the record.
        host.bResize = 0;
    }
    const int result = imgWriteImageFile(block, &host);
    // Only 0 shows the recorded error; a negative result also counts as not written but ends
    // without a message.
    if (result == 0) {
        ShowLastError();
        return 0;
    }
    return result > 0 ? 1 : 0;
}

void CVxDoc::OnFileCreateImage() {
    VxCreateImage(*this);
}
