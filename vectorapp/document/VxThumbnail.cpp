/*
 * Renders document frames as thumbnails or at full size, into a buffer or a locked bitmap, and
 * holds the small size calculations around that. The public functions choose a size and go through
 * RenderFrame, which fetches the matching background, resizes it if needed and draws the objects
 * over it. For a bitmap, RenderDib then converts the buffer with VxBufToLockedDib, whose result is
 * released with VxFreeLockedDib.
 */
#include "vectorapp/document/VxThumbnail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/kernel/Memory.h"
#include "platform/suite/z32cvt/Z32Cvt.h"

#include "vectorapp/document/VxDoc.h"

namespace {
constexpr double kThumbWidth = 80.0;
constexpr double kThumbHeight = 60.0;

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
long RoundAway(double v) {
    return v >= 0 ? static_cast<long>(v + 0.5) : static_cast<long>(v - 0.5);
}
} // namespace

// The smaller ratio wins, so the whole frame fits in 80 by 60 with its proportions kept. Small
// frames are enlarged: 40 by 30 gives 2.0.
double ThumbnailScale(double dWidth, double dHeight) {
    if (dWidth == 0 || dHeight == 0)
        return 1.0;
    return std::min(kThumbWidth / dWidth, kThumbHeight / dHeight);
}

CSize ThumbnailSize(double dWidth, double dHeight) {
    if (dWidth == 0 || dHeight == 0)
        return CSize(RoundAway(dWidth), RoundAway(dHeight));
    const double s = ThumbnailScale(dWidth, dHeight);
    // Neither side drops below one pixel: 2560 by 16 has scale 0.03125, and its height of 0.5
    // becomes 1.
    return CSize(static_cast<LONG>(std::max(1.0, dWidth * s)), static_cast<LONG>(std::max(1.0, dHeight * s)));
}

// Spreads N object frames over the document's frames, first on first and last on last. With N = 11
// and 101 document frames, n = 5 gives 5 / 10 * 100 = 50. The early return also avoids dividing by
// zero when N is 1.
int VxBackgroundFrame(const CVxDoc& doc, int n, int N) {
    if (N <= 1 || n < 1)
        return 0;
    return static_cast<int>(RoundAway(static_cast<double>(n) / (N - 1) * (doc.m_nFrameCount - 1)));
}

// A null *ppDib receives a new locked block that the caller must free; otherwise the block already
// there is resized and reused, and its address may change.
int VxBufToLockedDib(HBUF32 image, BITMAPINFOHEADER** ppDib) {
    if (!image || !ppDib)
        return 0;
    HGLOBAL made = nullptr;
    if (!cvt32BufToDIB(image, 2, nullptr, &made) || !made)
        return 0;
    if (!*ppDib) {
        *ppDib = static_cast<BITMAPINFOHEADER*>(GlobalLock(made));
        if (*ppDib)
            return 1;
        GlobalFree(made);
        return 0;
    }
    // The caller's block takes the new picture.
    const SIZE_T bytes = GlobalSize(made);
    HGLOBAL block = GlobalHandle(*ppDib);
    const void* src = GlobalLock(made);
    int ok = 0;
    if (block && src) {
        // The lock is dropped because a locked block cannot be moved while it is resized.
        GlobalUnlock(block);
        if (HGLOBAL grown = GlobalReAlloc(block, bytes, GMEM_MOVEABLE)) {
            block = grown;
            ok = 1;
        }
        // Locked again whether or not it grew: the caller's pointer stays valid.
        void* dst = GlobalLock(block);
        *ppDib = static_cast<BITMAPINFOHEADER*>(dst);
        if (ok && dst)
            std::memcpy(dst, src, bytes);
        ok = ok && dst;
    }
    if (src)
        GlobalUnlock(made);
    GlobalFree(made);
    return ok;
}

// Takes the locked pointer, not the handle; null is ignored.
void VxFreeLockedDib(void* pDib) {
    if (!pDib)
        return;
    if (HGLOBAL block = GlobalHandle(pDib)) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

namespace {
// The frame over its background at the size given; the list is prepared
// for that size.
int RenderFrame(CvxObjs& objs, CVxDoc* pDoc, int n, int N, CSize size, CBuf& image, int nType) {
    if (static_cast<HBUF32>(image))
        image.bufFree();
    if (!pDoc)
        return 0;
    CBuf full;
    if (!pDoc->m_background.fnGetFrameImage(full, pDoc->m_nFrameWidth, pDoc->m_nFrameHeight,
                                            VxBackgroundFrame(*pDoc, n, N)))
        return 0;
    if (size.cx == pDoc->m_nFrameWidth && size.cy == pDoc->m_nFrameHeight) {
        // The buffer passes on to image here, so full is freed only in the resizing branch.
        image = full;
    } else {
        const bool resized = VxResizeBuf(full, size.cx, size.cy, image);
        full.bufFree();
        if (!resized)
            return 0;
    }
    if (!objs.fnGetFrameImage(image, size, n, N, nType)) {
        image.bufFree();
        return 0;
    }
    return 1;
}

int RenderDib(CvxObjs& objs, CVxDoc* pDoc, int n, int N, CSize size, BITMAPINFOHEADER** ppDib, int nType) {
    CBuf image;
    const int ok =
        ppDib && RenderFrame(objs, pDoc, n, N, size, image, nType) && VxBufToLockedDib(image, ppDib);
    image.bufFree();
    return ok;
}
} // namespace

int GetFrameBufThumb(CvxObjs& objs, CVxDoc* pDoc, int n, int N, CBuf& image, int nType) {
    if (!pDoc) {
        image.bufFree();
        return 0;
    }
    return RenderFrame(objs, pDoc, n, N, ThumbnailSize(pDoc->m_nFrameWidth, pDoc->m_nFrameHeight), image,
                       nType);
}

int GetFrameDibThumb(CvxObjs& objs, CVxDoc* pDoc, int n, int N, BITMAPINFOHEADER** ppDib, int nType) {
    if (!pDoc)
        return 0;
    return RenderDib(objs, pDoc, n, N, ThumbnailSize(pDoc->m_nFrameWidth, pDoc->m_nFrameHeight), ppDib,
                     nType);
}

int GetFrameDib(CvxObjs& objs, CVxDoc* pDoc, int n, int N, BITMAPINFOHEADER** ppDib, int nType) {
    if (!pDoc)
        return 0;
    return RenderDib(objs, pDoc, n, N, CSize(pDoc->m_nFrameWidth, pDoc->m_nFrameHeight), ppDib, nType);
}

// Zoom 3 turns 100 into 300 and -4 turns it into 25; -1, 0 and 1 leave it unchanged. Division
// drops the remainder.
int ZoomScaleInt(int nLength, int nZoom) {
    if (nZoom >= 2)
        return nLength * nZoom;
    if (nZoom <= -2)
        return nLength / -nZoom;
    return nLength;
}

// Shrinks but never enlarges, and places the result at the box's top left: 400 by 300 in a 200 by
// 200 box gives 200 by 150.
CRect FitRectInto(const CRect& source, const CRect& box) {
    const int sw = source.Width(), sh = source.Height();
    int w = sw, h = sh;
    if (sw > 0 && sh > 0) {
        const double s = std::min(
            1.0, std::min(static_cast<double>(box.Width()) / sw, static_cast<double>(box.Height()) / sh));
        w = static_cast<int>(sw * s);
        h = static_cast<int>(sh * s);
    }
    w = std::max(1, w);
    h = std::max(1, h);
    return CRect(box.left, box.top, box.left + w, box.top + h);
}

// Moves the rectangle by half the spare space, so it ends up centred only if it starts at the
// box's top left, as FitRectInto returns it.
CRect CenterRectIn(const CRect& box, const CRect& rect) {
    CRect r = rect;
    r.OffsetRect((box.Width() - rect.Width()) / 2, (box.Height() - rect.Height()) / 2);
    return r;
}
