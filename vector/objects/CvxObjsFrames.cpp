// The object list through time and into pixels: list time with rollback,
// frames and fields with their masks, the objects' own extent, fitting a
// size and the scaled render copy.

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "platform/mfc/CException.h"
#include "platform/suite/z32base/Merge.h"
#include "vector/objects/CvxObjs.h"
#include "vector/objects/ZvxInternal.h"

namespace {

// These codes go to zvx::FailList as its second argument and name the operation that failed. The
// Mask variants apply when a mask was asked for. The third argument tells the failing checks of
// one operation apart.
enum Function {
    kFrameOfN = 9,
    kFrameAt = 10,
    kFrameOfNMask = 11,
    kFrameAtMask = 12,
    kOwnExtent = 13,
    kOwnExtentMask = 14,
};

const BYTE kWhite[3] = {0xFF, 0xFF, 0xFF};
const BYTE kZero[1] = {0};

// Only the handle is tested here. A buffer of the wrong size or depth also counts as allocated,
// and Describes turns it down later.
bool Allocated(const CBuf& b) {
    return static_cast<HBUF32>(b) != nullptr;
}

// An empty buffer becomes a new one of the size (24-bit white or 8-bit 0);
// *pMade tells whether this call made it.
bool Provide(CBuf& b, int nBits, int w, int h, bool* pMade) {
    *pMade = false;
    if (Allocated(b))
        return true;
    // A buffer the caller brought is accepted above without a look at its size or depth. On
    // failure *pMade stays false, so the cleanup in the callers frees only what was really made.
    if (!b.bufAllocCore(nBits, w, h, 1, nBits == 24 ? kWhite : kZero, nullptr, 0))
        return false;
    *pMade = true;
    return true;
}

// The buffer's description when it holds pixels in memory at the depth, and
// (for w > 0) of exactly that size.
bool Describes(const CBuf& b, int nBytes, int w, int h, tagBUF32INFO* pInfo) {
    tagBUF32INFO info{};
    if (!buf32GetInfo(b, &info) || info.nKind != 0 || info.nBytesPerPixel != nBytes)
        return false;
    // A width of 0 skips this test, which lets ComposeExtent accept an image of any size.
    if (w > 0 && (info.nWidth != w || info.nHeight != h))
        return false;
    // *pInfo is written only when every test has passed, so a caller's structure stays as it was
    // on failure.
    if (pInfo)
        *pInfo = info;
    return true;
}

// One locked cell of a buffer, released with the object.
class CellLock {
public:
    CellLock(HBUF32 h, int nCell) : m_h(h), m_nCell(nCell) {
        // The lock reports left, top, width and height, with the last two landing in right and
        // bottom. The two additions below turn them into edges: left 10 and width 5 give right 15.
        m_bLocked = buf32CellLock(h, nCell, &m_pMem, &m_rc.left, &m_rc.top, &m_rc.right, &m_rc.bottom) != 0;
        m_rc.right += m_rc.left;
        m_rc.bottom += m_rc.top;
    }
    ~CellLock() {
        if (m_bLocked)
            buf32CellUnlock(m_h, m_nCell);
    }
    // A copy would unlock the same cell a second time, so copying is ruled out. The same holds for
    // BufferLock.
    CellLock(const CellLock&) = delete;
    CellLock& operator=(const CellLock&) = delete;

    bool Locked() const { return m_bLocked; }
    BYTE* Bits() const { return static_cast<BYTE*>(m_pMem); }
    const RECT& Rect() const { return m_rc; }
    int Width() const { return m_rc.right - m_rc.left; }
    int Height() const { return m_rc.bottom - m_rc.top; }

private:
    HBUF32 m_h;
    int m_nCell;
    void* m_pMem = nullptr;
    RECT m_rc{0, 0, 0, 0};
    bool m_bLocked;
};

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// One lock of the whole buffer, released with the object.
class BufferLock {
public:
    // A null handle is never passed to the lock and simply counts as not locked. Callers without a
    // mask rely on this and test pMask separately, so that a missing mask is not taken for a
    // failed lock.
    explicit BufferLock(HBUF32 h) : m_h(h), m_bLocked(h && buf32Lock(h, BUF32_LOCK_READWRITE, nullptr)) {}
    ~BufferLock() {
        if (m_bLocked)
            buf32Unlock(m_h);
    }
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;
    bool Locked() const { return m_bLocked; }

private:
    HBUF32 m_h;
    bool m_bLocked;
};

// Copies the rows s, s + 2, ... of every cell of src into the same cell of
// dst; both buffers have the same size, depth and cells.
bool Interleave(CBuf& dst, CBuf& src, int s) {
    tagBUF32INFO info{};
    if (!buf32GetInfo(dst, &info))
        return false;
    for (int c = 0; c < info.nCellNo; ++c) {
        // The cells must cover the same rectangle, because rows are paired by their index within
        // the cell. A failure here can leave earlier cells already interleaved.
        CellLock d(dst, c), f(src, c);
        if (!d.Locked() || !f.Locked() || !SameRect(d.Rect(), f.Rect()))
            return false;
        // Rows lie directly behind one another with no padding, so the row length is also the step
        // from row to row.
        const size_t row = static_cast<size_t>(d.Width()) * info.nBytesPerPixel;
        // In a cell of height 5, s = 1 copies rows 1 and 3, and s = 0 copies rows 0, 2 and 4. The
        // other rows of dst keep their content.
        for (int j = s; j < d.Height(); j += 2)
            std::memcpy(d.Bits() + j * row, f.Bits() + j * row, row);
    }
    return true;
}

// The convention of paint-rectangle ratios: above 1 multiplies, below -1
// divides by minus the ratio, anything else leaves the value.
double Scaled(double v, double dRatio) {
    // With v = 100, a ratio of 2 gives 200 and a ratio of -4 gives 25. A plain 0.5 would leave
    // 100, so a reduction has to be passed as its negative reciprocal, here -2.
    if (dRatio > 1.0)
        return v * dRatio;
    if (dRatio < -1.0)
        return v / -dRatio;
    return v;
}

// OwnExtent sizes its buffers with this rounding and the ratio search compares with it, so both
// judge a fit in the same whole pixels.
long RoundedExtent(double v) {
    return static_cast<long>(zvx::RoundHalfAway(v));
}

} // namespace

// ------------------------------------------------------------------- time

int CvxObjs::fnGoTo(double t) {
    // Either every object reaches t or the list returns to its old time. An empty list succeeds
    // and just takes over the new time.
    const int n = fnGetObjNo();
    for (int i = 0; i < n; ++i) {
        if (fnGetObj(i)->fnGoTo(t, TRUE))
            continue;
        // The rollback includes object i itself, since its failed move may have changed it.
        // Objects behind i were not touched yet. m_dCurTime still holds the old time here because
        // it is set only after the whole loop has succeeded.
        for (int j = i; j >= 0; --j)
            fnGetObj(j)->fnGoTo(m_dCurTime, TRUE);
        return FALSE;
    }
    m_dCurTime = t;
    return TRUE;
}

int CvxObjs::fnGoTo(int n, int N) {
    // Frames 0 to N - 1 spread evenly over the times 0 to 1: with N = 5, frame 1 is at 0.25 and
    // frame 4 at 1.0. Taking n <= 0 apart also avoids dividing by zero for a single frame.
    return fnGoTo(n <= 0 ? 0.0 : static_cast<double>(n) / (N - 1));
}

BOOL CvxObjs::fnHaveAnimation() const {
    for (int i = 0; i < fnGetObjNo(); ++i)
        if (fnGetObj(i)->fnHaveAnimation())
            return TRUE;
    return FALSE;
}

int CvxObjs::fnEstimateRasterMemorySize() {
    return EstimateSum(false);
}

// The estimates add up to at most INT_MAX.
int CvxObjs::EstimateSum(bool bSel) {
    // The sum is kept in 64 bits so that it cannot wrap before the cap is applied: two estimates
    // of 1,500,000,000 add up to 3,000,000,000 and are returned as 2,147,483,647.
    long long sum = 0;
    EveryObj(bSel, [&](CvxObj* o) {
        sum += o->fnEstimateRasterMemorySize();
        return TRUE;
    });
    return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

// All objects merge into the one target, which holds image pixels alone. The overload for
// tagOUTLINEMEM2 takes mask pixels as well, and ComposeExtent picks between them by whether there
// is a mask.
int CvxObjs::fnGetRaster(tagOUTLINEMEM* pTarget) {
    return EveryObj(false, [&](CvxObj* o) { return o->fnMergeRaster(pTarget); });
}

int CvxObjs::fnGetRaster(tagOUTLINEMEM2* pTarget) {
    return EveryObj(false, [&](CvxObj* o) { return o->fnMergeRaster(pTarget); });
}

// The SP variants serve the frames, where ComposeFrame passes 0 for n; the variants without it
// serve the objects' own extent.
int CvxObjs::fnGetRasterSP(tagOUTLINEMEM* pTarget, int n) {
    return EveryObj(false, [&](CvxObj* o) { return o->fnMergeRasterSP(pTarget, n); });
}

int CvxObjs::fnGetRasterSP(tagOUTLINEMEM2* pTarget, int n) {
    return EveryObj(false, [&](CvxObj* o) { return o->fnMergeRasterSP(pTarget, n); });
}

int CvxObjs::fnGetOutlineCount(tagOUTLINEMEM* pTarget, int nMode) {
    return EveryObj(false, [&](CvxObj* o) { return o->fnGetOutlineCount(pTarget, nMode); });
}

int CvxObjs::fnGetOutlineImage(tagOUTLINEMEM* pTarget, BYTE byGrey) {
    return EveryObj(false, [&](CvxObj* o) { return o->fnGetOutlineImage(pTarget, byGrey); });
}

// ----------------------------------------------------------------- frames

int CvxObjs::fnGetFrameImage(CBuf& image, CSize size, double t) {
    // A null mask pointer is what tells the shared code below that only the image is wanted.
    return FrameAt(image, nullptr, size, t);
}

int CvxObjs::fnGetFrameImage(CBuf& image, CBuf& mask, CSize size, double t) {
    return FrameAt(image, &mask, size, t);
}

int CvxObjs::fnGetFrameImage(CBuf& image, CSize size, int n, int N, int nType) {
    return FrameOf(image, nullptr, size, n, N, nType);
}

int CvxObjs::fnGetFrameImage(CBuf& image, CBuf& mask, CSize size, int n, int N, int nType) {
    return FrameOf(image, &mask, size, n, N, nType);
}

int CvxObjs::fnGetFrameMask(CBuf& mask, CSize size, double t) {
    // The objects need image pixels to draw on even when only the mask is wanted. The empty buffer
    // makes FrameAt allocate one of the right size, and it is freed whatever the result.
    CBuf image;
    const int ok = FrameAt(image, &mask, size, t);
    image.bufFree();
    return ok;
}

int CvxObjs::fnGetFrameMask(CBuf& mask, CSize size, int n, int N, int nType) {
    CBuf image;
    const int ok = FrameOf(image, &mask, size, n, N, nType);
    image.bufFree();
    return ok;
}

int CvxObjs::FrameAt(CBuf& image, CBuf* pMask, CSize size, double t) {
    const int fn = pMask ? kFrameAtMask : kFrameAt;
    // The size is checked before the list moves, so a bad size leaves the time alone. Once fnGoTo
    // has succeeded the list stays at t, even if composing fails afterwards.
    if (size.cx < 1 || size.cy < 1)
        return zvx::FailList(zvx::kErrArgument, fn, 0);
    if (!fnGoTo(t))
        return FALSE;
    // An image of the caller's without a mask keeps its background where
    // the objects only partly cover it: they are composed on a copy of each
    // cell and merged back through the mask.
    const bool composeOnCopy = pMask && Allocated(image) && !Allocated(*pMask);
    // The decision about the copy has to be made before the buffers are provided, because
    // afterwards a mask made here looks the same as one from the caller.
    bool madeImage = false, madeMask = false;
    int ok = Provide(image, 24, size.cx, size.cy, &madeImage) &&
             (!pMask || Provide(*pMask, 8, size.cx, size.cy, &madeMask));
    // The locks live inside ComposeFrame and end with its return. Keep them there: the cleanup
    // below may free the very buffers they hold.
    if (ok)
        ok = ComposeFrame(image, pMask, size, fn, composeOnCopy);
    // Buffers made here go again on failure, once their locks are released.
    if (!ok) {
        if (madeImage)
            image.bufFree();
        if (madeMask)
            pMask->bufFree();
    }
    return ok;
}

int CvxObjs::ComposeFrame(CBuf& image, CBuf* pMask, CSize size, int fn, bool composeOnCopy) {
    BufferLock imageLock(image);
    BufferLock maskLock(pMask ? static_cast<HBUF32>(*pMask) : nullptr);
    if (!imageLock.Locked() || (pMask && !maskLock.Locked()))
        return FALSE;
    tagBUF32INFO info{};
    // The mask is checked first and reports 1, and the image then reports 2. Without a mask the
    // image takes number 1.
    if (pMask && !Describes(*pMask, 1, size.cx, size.cy, nullptr))
        return zvx::FailList(zvx::kErrArgument, fn, 1);
    if (!Describes(image, 3, size.cx, size.cy, &info))
        return zvx::FailList(zvx::kErrArgument, fn, pMask ? 2 : 1);

    // One scratch block, sized for the largest cell at three bytes a pixel, serves all cells in
    // turn.
    std::vector<BYTE> scratch;
    if (composeOnCopy) {
        try {
            scratch.resize(static_cast<size_t>(info.nMaxCellWidth) * info.nMaxCellHeight * 3);
        } catch (const std::bad_alloc&) {
            return zvx::FailList(zvx::kErrMemory, fn, 3);
        }
    }
    // The document origin falls on the middle of the pixel grid: for a width of 640 that is 319.5,
    // halfway between pixels 0 and 639.
    const tagDPOINT origin{(size.cx - 1) * 0.5, (size.cy - 1) * 0.5};
    for (int c = 0; c < info.nCellNo; ++c) {
        CellLock cell(image, c);
        if (!cell.Locked())
            return FALSE;
        if (!pMask) {
            // Each cell gets its own rectangle but the same origin, so the picture continues
            // unbroken from one cell to the next.
            tagOUTLINEMEM target{cell.Bits(), cell.Rect(), 1.0, origin};
            if (!fnGetRasterSP(&target, 0))
                return FALSE;
            continue;
        }
        CellLock maskCell(*pMask, c);
        // Image and mask pixels are paired by index, so both buffers must be divided into the same
        // cells.
        if (!maskCell.Locked() || !SameRect(cell.Rect(), maskCell.Rect()))
            return zvx::FailList(zvx::kErrArgument, fn, 1);
        const int count = cell.Width() * cell.Height();
        BYTE* pixels = cell.Bits();
        if (composeOnCopy) {
            // The scratch block starts with the cell's background. A copy is used only when the
            // mask was made for this frame, so the mask started at 0 and holds nothing but the
            // coverage of these objects.
            std::memcpy(scratch.data(), cell.Bits(), static_cast<size_t>(count) * 3);
            pixels = scratch.data();
        }
        tagOUTLINEMEM2 target{pixels, maskCell.Bits(), cell.Rect(), 1.0, origin};
        if (!fnGetRasterSP(&target, 0))
            return FALSE;
        if (composeOnCopy &&
            !i32Merge(cell.Bits(), cell.Bits(), maskCell.Bits(), scratch.data(), 3, count, 1, 0))
            return FALSE;
    }
    return TRUE;
}

int CvxObjs::FrameOf(CBuf& image, CBuf* pMask, CSize size, int n, int N, int nType) {
    // This also rejects N <= 0. For N = 1 only n = 0 passes, and the time below is then 0.0
    // without a division.
    if (n < 0 || n >= N)
        return zvx::FailList(zvx::kErrArgument, pMask ? kFrameOfNMask : kFrameOfN, 0);
    if (nType == FRAME_WHOLE)
        return FrameAt(image, pMask, size, n < 1 ? 0.0 : static_cast<double>(n) / (N - 1));

    // Both fields start from the caller's background.
    const bool hadImage = Allocated(image);
    const bool hadMask = pMask && Allocated(*pMask);
    CBuf image2, mask2;
    // FrameAt draws in place, so the background must be duplicated before the first field is
    // drawn. Otherwise the second field would start from a picture that already holds the first.
    if (hadImage && !image.bufDupBuf(image2))
        return FALSE;
    if (hadMask && !pMask->bufDupBuf(mask2)) {
        image2.bufFree();
        return FALSE;
    }
    // N frames hold 2N fields, spread evenly over the times 0 to 1. With N = 3, frame 1 has its
    // fields at 2/5 and 3/5, and frame 2 ends at 4/5 and 5/5.
    const int n2 = 2 * n;
    const double N2 = 2.0 * N - 1.0;
    // The second field replaces the even rows for FRAME_FIELDS_SECOND_EVEN and the odd rows for
    // any other field type.
    const int s = nType == FRAME_FIELDS_SECOND_EVEN ? 0 : 1;
    // The first field is drawn into the caller's buffers and the second into the temporary ones,
    // whose rows are then woven in. The list is left at the time of the second field.
    const bool ok = FrameAt(image, pMask, size, n2 < 1 ? 0.0 : n2 / N2) &&
                    FrameAt(image2, pMask ? &mask2 : nullptr, size, (n2 + 1) / N2) &&
                    Interleave(image, image2, s) && (!pMask || Interleave(*pMask, mask2, s));
    image2.bufFree();
    mask2.bufFree();
    if (!ok) {
        // FrameAt cleans up only after its own failure. If the first field succeeded and a later
        // step failed, the buffers it made are still there and have to go here.
        if (!hadImage)
            image.bufFree();
        if (pMask && !hadMask)
            pMask->bufFree();
    }
    return ok ? TRUE : FALSE;
}

// -------------------------------------------------------------- own extent

int CvxObjs::fnGetImage(CBuf& image, double t) {
    return OwnExtent(image, nullptr, t);
}

int CvxObjs::fnGetImage(CBuf& image, CBuf& mask, double t) {
    return OwnExtent(image, &mask, t);
}

int CvxObjs::fnGetImage(CBuf& image, CSize size, double t) {
    return FitImage(image, nullptr, size, t);
}

int CvxObjs::fnGetImage(CBuf& image, CBuf& mask, CSize size, double t) {
    return FitImage(image, &mask, size, t);
}

int CvxObjs::OwnExtent(CBuf& image, CBuf* pMask, double t) {
    const int fn = pMask ? kOwnExtentMask : kOwnExtent;
    // The move comes first because the rectangles collected below have to be those of the objects
    // at time t.
    if (!fnGoTo(t))
        return FALSE;
    CRectd R;
    for (int i = 0; i < fnGetObjNo(); ++i)
        R.UnionRect(fnGetObj(i)->fnGetGraphics()->fnGetRasterPaintRect(1, 1.0));
    const long w = RoundedExtent(R.Width()), h = RoundedExtent(R.Height());
    // Without extent there is nothing to draw, so buffers that already exist are left as they are
    // and count as success. If one is missing, there is no size to make it with and the call
    // fails.
    if (w == 0 || h == 0) {
        if (Allocated(image) && (!pMask || Allocated(*pMask)))
            return TRUE;
        return zvx::FailList(zvx::kErrArgument, fn, 0);
    }
    bool madeImage = false, madeMask = false;
    // The limits keep the casts to int from cutting off a value where long is wider than int.
    int ok = w <= INT_MAX && h <= INT_MAX &&
             Provide(image, 24, static_cast<int>(w), static_cast<int>(h), &madeImage) &&
             (!pMask || Provide(*pMask, 8, static_cast<int>(w), static_cast<int>(h), &madeMask));
    if (ok)
        ok = ComposeExtent(image, pMask, R, w, h, fn);
    if (!ok) {
        if (madeImage)
            image.bufFree();
        if (madeMask)
            pMask->bufFree();
    }
    return ok;
}

int CvxObjs::ComposeExtent(CBuf& image, CBuf* pMask, const CRectd& R, long w, long h, int fn) {
    tagBUF32INFO info{}, maskInfo{};
    if (!Describes(image, 3, 0, 0, &info))
        return zvx::FailList(zvx::kErrArgument, fn, 1);
    // The mask is measured against the image and not against R, since the caller's image may have
    // any size.
    if (pMask && (!Describes(*pMask, 1, info.nWidth, info.nHeight, &maskInfo)))
        return zvx::FailList(zvx::kErrArgument, fn, 1);

    // R's top-left on pixel (0, 0), or R centred in a buffer of another size.
    tagDPOINT origin{-R.left, -R.top};
    // In an image 100 wide, with R running from 30 to 90, the origin is (100 - 60) / 2 - 30 = -10.
    // R's left edge then lands on pixel 20 and leaves 20 pixels on either side.
    if (info.nWidth != w || info.nHeight != h)
        origin = tagDPOINT{(info.nWidth - R.Width()) / 2 - R.left, (info.nHeight - R.Height()) / 2 - R.top};
    BufferLock imageLock(image);
    BufferLock maskLock(pMask ? static_cast<HBUF32>(*pMask) : nullptr);
    if (!imageLock.Locked() || (pMask && !maskLock.Locked()))
        return FALSE;
    for (int c = 0; c < info.nCellNo; ++c) {
        CellLock cell(image, c);
        if (!cell.Locked())
            return FALSE;
        if (!pMask) {
            tagOUTLINEMEM target{cell.Bits(), cell.Rect(), 1.0, origin};
            if (!fnGetRaster(&target))
                return FALSE;
            continue;
        }
        CellLock maskCell(*pMask, c);
        if (!maskCell.Locked() || !SameRect(cell.Rect(), maskCell.Rect()))
            return zvx::FailList(zvx::kErrArgument, fn, 1);
        tagOUTLINEMEM2 target{cell.Bits(), maskCell.Bits(), cell.Rect(), 1.0, origin};
        if (!fnGetRaster(&target))
            return FALSE;
    }
    return TRUE;
}

int CvxObjs::FitImage(CBuf& image, CBuf* pMask, CSize size, double t) {
    const int fn = pMask ? kOwnExtentMask : kOwnExtent;
    if (size.cx < 1 || size.cy < 1)
        return zvx::FailList(zvx::kErrArgument, fn, 0);
    const double r = fnGetRenderingResizeRatio(size);
    CvxObjs scaled;
    CvxObjs* from = this;
    // A ratio close enough to 1 draws this list itself, which moves it to t. Otherwise a scaled
    // copy is drawn and moved, and this list keeps its time and geometry.
    if (std::fabs(r - 1.0) > 1e-6) {
        if (!scaled.fnCopyObjs(*this, 0.0) || !scaled.fnRenderingResize(r, r, TRUE)) {
            scaled.fnDeleteAll();
            return FALSE;
        }
        from = &scaled;
    }
    bool madeImage = false, madeMask = false;
    // Providing the buffers before OwnExtent fixes them at the requested size, so the objects are
    // centred in them. It also means that a list without extent yields a blank white image, since
    // OwnExtent then finds its buffers present.
    int ok = Provide(image, 24, size.cx, size.cy, &madeImage) &&
             (!pMask || Provide(*pMask, 8, size.cx, size.cy, &madeMask));
    ok = ok && from->OwnExtent(image, pMask, t);
    scaled.fnDeleteAll();
    // OwnExtent saw these buffers as already allocated and so never frees them. That is left to
    // this function.
    if (!ok) {
        if (madeImage)
            image.bufFree();
        if (madeMask)
            pMask->bufFree();
    }
    return ok;
}

// -------------------------------------------------------------- fit, scale

// The union of the objects' paint rectangles with the list scaled by the
// ratio about the document origin. The graphic object gives the rectangle
// at a ratio other than 1 relative to its own top-left corner; placing it at
// that corner scaled keeps the objects apart as the scaled list would.
CRectd CvxObjs::PaintRectAt(double dRatio) {
    // dRatio follows the convention of Scaled, so a half has to arrive as -2.
    const bool scaled = std::fabs(dRatio - 1.0) > 1e-6;
    CRectd R;
    for (int i = 0; i < fnGetObjNo(); ++i) {
        CzGraphics* g = fnGetObj(i)->fnGetGraphics();
        CRectd rc = g->fnGetRasterPaintRect(1, dRatio);
        if (scaled) {
            const CRectd bounds = g->fnGetBoundingRect();
            // An object whose left edge is at 40 is placed at 80 for a ratio of 2, and at 20 for a
            // ratio of -2.
            const double dx = Scaled(bounds.left, dRatio), dy = Scaled(bounds.top, dRatio);
            rc = CRectd(rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy);
        }
        R.UnionRect(rc);
    }
    return R;
}

double CvxObjs::fnGetRenderingResizeRatio(CSize size) {
    const double W = size.cx, H = size.cy;
    // The ratio of an area without extent, or for a size without one, is
    // 1.0: the iterations below would divide by zero and never end.
    auto flat = [](const CRectd& rc) { return !(rc.Width() > 0.0 && rc.Height() > 0.0); };
    CRectd R = PaintRectAt(1.0);
    // The result is a plain factor, 0.5 for a half, unlike the ratio PaintRectAt takes.
    if (W < 1 || H < 1 || flat(R))
        return 1.0;
    // Each step aims at the size through the rectangle's proportions; the
    // steps stop when the ratio no longer changes (or after enough of them,
    // should it swing between two values).
    constexpr int kMaxSteps = 64;
    double ratio = 1.0;
    // This loop enlarges while both sides are too small and aims at the larger factor, so one side
    // may overshoot; the next loop then shrinks until both fit. If the rectangle scales evenly,
    // 100 x 50 into 400 x 100 first goes to 4, giving 400 x 200, and then to 2, giving 200 x 100.
    // The rectangle is measured again after each step because it need not scale evenly.
    for (int step = 0; step < kMaxSteps && RoundedExtent(R.Width()) < W && RoundedExtent(R.Height()) < H;
         ++step) {
        const double next = std::max(W * ratio / R.Width(), H * ratio / R.Height());
        if (next == ratio)
            break;
        ratio = next;
        R = PaintRectAt(ratio);
        if (flat(R))
            return 1.0;
    }
    for (int step = 0; step < kMaxSteps && (RoundedExtent(R.Width()) > W || RoundedExtent(R.Height()) > H);
         ++step) {
        // A side that already fits offers the current ratio, so only a side that is too large can
        // pull the result down.
        const double rx = RoundedExtent(R.Width()) > W ? W * ratio / R.Width() : ratio;
        const double ry = RoundedExtent(R.Height()) > H ? H * ratio / R.Height() : ratio;
        const double next = std::min(rx, ry);
        // Written this way, the test also stops on a value that is not a number.
        if (next == ratio || !(next > 0.0))
            break;
        ratio = next;
        // Shrinking can take the factor below 1, where PaintRectAt needs the other form: 0.25
        // becomes -4. The growing loop starts at 1 and only rises, so it can pass its ratio
        // directly.
        R = PaintRectAt(ratio < 1.0 ? -1.0 / ratio : ratio);
        if (flat(R))
            return 1.0;
    }
    // The tolerance is the one FitImage and fnRenderingResize use to decide that no scaling is
    // needed.
    return std::fabs(ratio - 1.0) <= 1e-6 ? 1.0 : ratio;
}

int CvxObjs::fnRenderingResize(double rx, double ry, BOOL bClampWidths) {
    if (std::fabs(rx - 1.0) <= 1e-6 && std::fabs(ry - 1.0) <= 1e-6)
        return TRUE;
    // The geometry is scaled with the list at time 0, and the previous time is set again at the
    // end. A failure in between returns with the list at time 0 and possibly partly scaled, which
    // is why callers working on a copy discard it.
    const double back = m_dCurTime;
    fnGoTo(0.0);
    CMatrix3 m;
    // The scaling is about the document origin, so the distances between objects grow or shrink
    // along with the objects themselves.
    const tagRSXFORM2 xf{rx, ry, {0.0, 0.0}};
    if (!zpathGetResizeMat2(&xf, &m))
        return FALSE;
    for (int i = 0; i < fnGetObjNo(); ++i) {
        CvxObj* o = fnGetObj(i);
        CzGraphics* g = o->fnGetGraphics();
        g->fnClearRaster();
        // The motion path takes the same matrix as the shape. Without it, a scaled object would
        // still travel the unscaled distance.
        if (!g->fnApplyMatrix(&m, nullptr) || !o->fnGetMotion()->fnGetPath()->fnApplyMatrix(&m, nullptr))
            return FALSE;
    }
    return fnRenderingRemap(rx, ry, bClampWidths) && fnGoTo(back);
}

int CvxObjs::fnRenderingRemap(double rx, double ry, BOOL bClampWidths) {
    // Styles take a single ratio, so the smaller of the two counts: 2 and 3 give 2, while 3 and 1
    // give 1 and leave the styles alone. Below 1 it is turned into the negative form, 0.5 becoming
    // -2.
    double r = std::min(rx, ry);
    if (std::fabs(r - 1.0) <= 1e-6)
        return TRUE;
    if (r < 1.0)
        r = -1.0 / r;
    for (int i = 0; i < fnGetObjNo(); ++i) {
        CvxObj* o = fnGetObj(i);
        o->fnGetGraphics()->fnRemapStyle(r, bClampWidths);
        CzMotionKeySeq* keys = o->fnGetKeySeq();
        for (int k = 0; k < keys->fnGetKeyNo(); ++k) {
            CzMotionKey* key = keys->fnGetKey(k);
            // Keys of this kind carry a style of their own. Remapping only the graphic's style
            // would leave those at the old scale. The kind is tested before the cast, and other
            // keys are passed over.
            if (key->IsKindOf(RUNTIME_CLASS(CzKeyParam)))
                static_cast<CzKeyParam*>(key)->fnGetStyle()->fnRemapStyle(r, bClampWidths);
        }
    }
    return TRUE;
}

int CvxObjs::fnRenderingPrepare(const CvxObjs* src, CSized ratio) {
    // With a source, its objects are copied into this list and scaled there; without one, this
    // list is scaled in place. The time is the one to end up at, noted before anything changes.
    const double t = src ? src->m_dCurTime : m_dCurTime;
    if (src && !fnCopyObjs(*src, 0.0))
        return FALSE;
    // The resize only restores the time this list had, and returns at once for ratios of 1, so the
    // source's time still has to be set.
    if (fnRenderingResize(ratio.cx, ratio.cy, FALSE) && fnGoTo(t))
        return TRUE;
    // Only copied objects are deleted after a failure. Objects scaled in place belong to the list
    // already and stay.
    if (src)
        fnDeleteAll();
    return FALSE;
}
