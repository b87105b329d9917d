// Transforms of the current frame's selection with its pixels: rotation,
// resizing and mirroring, each one undo step.

#include "paintapp/tools/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndoEntry.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/SelCommands.h"
#include "paintapp/tools/SelUndo.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Drawing.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Regions.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/suite/z32tx/Z32Tx.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/controls/UpDown.h"

namespace {

// Recorded with every error this code sets itself; the argument after it tells the places apart: 1
// in ApplyTransform, 3 in Reshape, 4 in fnSwitchMode.
constexpr int kModule = 14610;
// Pi has six decimals here, so cos of 90 degrees comes out near 3e-7 instead of 0; the rotated
// points are rounded to whole pixels, which hides that.
constexpr double kRadians = 3.141592 / 180.0;

// Halves go away from zero, so that offsets on both sides of a centre round alike: 2.5 gives 3 and
// -2.5 gives -3. A plain cast would cut towards zero.
long RoundAway(double v) {
    return v >= 0 ? long(v + 0.5) : -long(-v + 0.5);
}

// Handed to z32TxAction by ApplyTransform. The step case returns FALSE once FrbIsAbort reports an
// abort; the default case closes the progress display and clears the status text.
BOOL CALLBACK Progress(int nCode, int nValue) {
    switch (nCode) {
    case Z32TX_PROGRESS_BEGIN:
        FrbBeginProgress(nullptr, 100);
        return TRUE;
    case Z32TX_PROGRESS_STEP:
        return !FrbIsAbort(nValue);
    default:
        FrbEndProgress();
        FrbClearStatus();
        return TRUE;
    }
}

void Warn(UINT nId) {
    zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(nId).c_str());
}

// The top-left of the rectangle's corners rotated by whole degrees about
// its centre (integer halves).
POINT RotatedTopLeft(const RECT& r, int nDegrees) {
    // Example: {0,0,10,4} by 90 degrees has its centre at (5,2). The corners go to (7,-3), (7,7),
    // (3,7) and (3,-3), so the result is (3,-3), the origin of a box 4 wide and 10 high.
    const double a = nDegrees * kRadians, c = std::cos(a), s = std::sin(a);
    const long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    long x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        const long px = cx + RoundAway(c * (corners[i].x - cx) - s * (corners[i].y - cy));
        const long py = cy + RoundAway(s * (corners[i].x - cx) + c * (corners[i].y - cy));
        // The first corner seeds the minimum; starting from 0 would be wrong for rectangles that
        // lie wholly at positive coordinates.
        x = i ? std::min(x, px) : px;
        y = i ? std::min(y, py) : py;
    }
    return POINT{LONG(x), LONG(y)};
}

// Crops a floating selection's mask and image to its set pixels.
BOOL Reshape(CSelection& s) {
    // FALSE also covers a selection that is not floating or lacks a mask or image, so
    // ApplyTransform treats that as a failure, while EndTransformMode ignores the result.
    if (!s.m_bFloating || !s.m_info.hMask || !s.m_floatImage)
        return FALSE;
    int x = 0, y = 0, w = 0, h = 0;
    if (!sel32ShrinkMask(s.m_info.hMask, &x, &y, &w, &h, 0, 0) || w < 1 || h < 1)
        return FALSE;
    int iw = 0, ih = 0, bpp = 0;
    buf32GetWHU(s.m_floatImage, &iw, &ih, &bpp);
    // Mask and image already fit their set pixels: nothing is copied and the present marquee
    // stays.
    if (x == 0 && y == 0 && w == s.m_info.nWidth && h == s.m_info.nHeight && iw == w && ih == h)
        return TRUE;
    // The mask takes one byte per pixel and the image three, to match the 8 and 24 bit buffers
    // below. Widening to size_t before multiplying keeps large sizes from overflowing int.
    std::vector<BYTE> mask(size_t(w) * size_t(h)), image(size_t(w) * size_t(h) * 3);
    // Mask and image may have different origins, so the crop offset is converted into image
    // coordinates: with the mask at 100, an offset of 5 and the image at 98, ix is 7.
    const int ix = s.m_info.x + x - s.m_nFloatX, iy = s.m_info.y + y - s.m_nFloatY;
    HBUF32 m = nullptr, i = nullptr;
    // Both new buffers are complete before the selection is touched, so a failure anywhere in this
    // chain leaves the selection as it was and has just the new buffers to free.
    if (!buf32GetMem(s.m_info.hMask, x, y, w, h, mask.data()) ||
        !buf32GetMemWithBC(s.m_floatImage, ix, iy, w, h, image.data(), 0) || !buf32Alloc(&m, 8, w, h, 0, nullptr) ||
        !buf32Alloc(&i, 24, w, h, 0, nullptr) || !buf32MergeMem(m, 0, 0, mask.data(), w, h) ||
        !buf32MergeMem(i, 0, 0, image.data(), w, h)) {
        if (m)
            buf32Free(m);
        if (i)
            buf32Free(i);
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 3, 1);
        return FALSE;
    }
    buf32Free(s.m_info.hMask);
    s.m_info.hMask = m;
    s.m_floatImage = i;
    s.m_info.x += x;
    s.m_info.y += y;
    s.m_info.nWidth = w;
    s.m_info.nHeight = h;
    // After the crop, image and mask share one origin and one size.
    s.m_nFloatX = s.m_info.x;
    s.m_nFloatY = s.m_info.y;
    s.m_info.rcBounds = s.m_info.rcSecond = RECT{s.m_info.x, s.m_info.y, s.m_info.x + w, s.m_info.y + h};
    // The marquee belongs to the old outline, so it is made again, after the position, size and
    // mask in m_info are final.
    sel32FreeMarquee(&s.m_marquee);
    return sel32CreateMarquee(&s.m_info, &s.m_marquee, 1, 0);
}


// The process-wide transform state: the handle under the cursor or being
// dragged, the handles' client positions, the last image point of a drag
// and the parking slot.
struct TransformState {
    // -1 for none, 0 to 3 for corners, 4 to 7 for side midpoints. Hovering sets it as well as
    // pressing, so it does not by itself mean that a drag is on; see dragging.
    int handle = -1;
    // Refilled by each DrawHandles call that finds a state for the view, even one without a DC. It
    // is valid for the scroll and zoom of that moment.
    POINT client[8]{};
    // While resizing this is the dragged handle after clamping, while rotating the raw mouse
    // point.
    POINT last{};
    // Set by a press that hits a handle and cleared by button up or cancel mode; without it
    // captured moves and timer ticks do not track.
    bool dragging = false;
    // True while the repeat timer runs. It also lets fnTrack go on when the image point has not
    // changed, which a resting mouse needs for scrolling.
    bool timer = false;
    // Owned by this slot while it is here. There is room for one state, so parking another deletes
    // the one before it.
    CPntLayer* parked = nullptr;
} g_tx;

// Null when there is no main window or panel 503 is not a transform panel; callers either test it
// or pass it to EndTransformMode, which accepts null.
CTransformTool* CurrentPanel() {
    CMainFrame* main = FrbMainFrame();
    return main ? dynamic_cast<CTransformTool*>(main->m_wndOptTool.fnGetPanel(503)) : nullptr;
}

// The current frame is checked before its index is used. Null stands for no view, no document or
// no current frame, so callers need a single test.
CFrameLayer* LayerOf(CFrbView* v) {
    CFrbDoc* d = v ? v->GetDocument() : nullptr;
    return d && v->fnHasCurrentFrame() ? d->fnGetLayer(v->m_nCurFrame) : nullptr;
}

CPntLayer* PntOf(CFrbView* v) {
    CFrameLayer* L = LayerOf(v);
    return L ? L->m_pPntLayer : nullptr;
}

// Mode 802 uses the four corners, since FrbRotateAngle refuses the side handles; otherwise the
// midpoints count too.
int HandleCount(const CPntLayer& p) {
    return p.m_nMode == 802 ? 4 : 8;
}

// After a command: the parked state goes when the command pushed a step,
// else it comes back to the frame.
void Unpark(CFrbView& view, BOOL bCommitted) {
    // Without a layer to return to, the parked state is dropped as well, so the slot is empty
    // after either outcome.
    CFrameLayer* L = LayerOf(&view);
    ParkFloatingLayer(&view, nullptr, bCommitted || !L ? nullptr : L);
}

// The handles are inverted pixels, so they must be erased at the points where they were drawn
// before those points change. They come back only if they were showing.
void RestoreSavedHandles(CFrbView* v, CPntLayer& p) {
    const bool shown = v && (v->m_nOverlay & 1);
    if (shown)
        ShowHandles(v, FALSE);
    std::memcpy(p.m_points, p.m_savedPoints, sizeof p.m_points);
    if (shown)
        ShowHandles(v, TRUE);
}

} // namespace

// The caller assigns its dialog through the returned reference. The local static is built at first
// use, so assigning works even during static initialisation. The hook gets the current width and
// height, may change them, and returns FALSE to cancel.
std::function<BOOL(CFrbView&, int&, int&)>& FrbResizeDialogHook() {
    static std::function<BOOL(CFrbView&, int&, int&)> hook;
    return hook;
}

// Works as the resize hook does, with one angle in degrees that starts at 0.
std::function<BOOL(CFrbView&, int&)>& FrbRotateDialogHook() {
    static std::function<BOOL(CFrbView&, int&)> hook;
    return hook;
}

// The type behind pParams depends on nAction: two ints (width, height) for a resize, a double in
// degrees for a rotation, an int for a mirror. The selection's old buffers are held until the
// transform succeeds. pbCommitted is written on success alone, so callers set it to FALSE first.
BOOL ApplyTransform(CFrbView& view, int nAction, const void* pParams, UINT nName, BOOL bUseSelRect,
                    BOOL* pbCommitted, BOOL bReshape) {
    CWaitCursor wait;
    CFrbDoc* doc = view.GetDocument();
    CFrameLayer* layer = doc ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
    // The frame must be loaded before anything is recorded or lifted; leaving here has changed
    // nothing in the selection.
    if (!layer || !layer->m_pSel || !doc->fnEnsureLoaded(layer))
        return FALSE;
    CPntLayer* pnt = layer->m_pPntLayer;
    RECT before{};
    // Taken before any change, since the final redraw must also cover the area the selection
    // leaves.
    layer->m_pSel->fnGetRect(&before);
    // While a mode is on, only the first apply is an undo step; later ones
    // change the selection from the same untransformed source.
    CFrbUndoEntry entry;
    // Skipped for the second and later drags of one mode: these reuse the first drag's undo step,
    // and entry stays unopened.
    if (!(pnt && pnt->m_bCommitted)) {
        if (!entry.fnBegin(&view, nName, FrbSelTransformUndoProc, nullptr)) {
            if (pnt && pnt->m_nMode)
                EndTransformMode(&view, CurrentPanel(), TRUE);
            zlShowErrMessage(nullptr);
            return FALSE;
        }
        CSelection* copy = nullptr;
        // MFC's new throws a CMemoryException that the catcher must Delete. Turning it into a null
        // pointer lets both ways of failing share the cleanup below.
        try {
            copy = new CSelection;
        } catch (CMemoryException* x) {
            x->Delete();
        }
        if (!copy || !copy->fnCopy(*layer->m_pSel)) {
            delete copy;
            entry.fnCancel();
            c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 1);
            zlShowErrMessage(nullptr);
            return FALSE;
        }
        // From here on the layer owns the copy and the undo record owns the former selection, so
        // every later failure has to go back through entry.
        layer->m_pSel = copy; // the former one belongs to the record
        if (!copy->m_bFloating) {
            // A result of 0 is reported to the user and a negative one ends quietly; both take the
            // way back below.
            const int lifted = FrbLiftSelection(view, *layer, nullptr, TRUE, TRUE);
            if (lifted <= 0) {
                // The copy goes first, then the former selection returns from the record, and the
                // record is released last because the restore still reads it.
                delete layer->m_pSel;
                layer->m_pSel = nullptr;
                FrbRestoreSelection(entry.fnEntry(), doc);
                entry.fnRelease();
                if (lifted == 0)
                    zlShowErrMessage(nullptr);
                return FALSE;
            }
        }
    }
    // Bound after the copy was put in place; a reference taken earlier would name the selection
    // that now belongs to the undo record.
    CSelection& s = *layer->m_pSel;
    RECT ref{};
    s.fnGetRect(&ref);
    if (pnt) {
        // The first apply of a mode stores the untransformed pixels. Later drags start from them
        // again, so repeated resampling does not pile up losses.
        if (!HBUF32(pnt->m_image) && !pnt->fnCopyFromSelection(s)) {
            entry.fnCancel();
            EndTransformMode(&view, CurrentPanel(), TRUE);
            zlShowErrMessage(nullptr);
            return FALSE;
        }
        // Handles and angles in a mode are measured from the starting rectangle, so the result is
        // placed from it too, not from the previous result.
        ref = pnt->m_rcStart;
    }
    // The results replace the selection's image and mask; the source is the
    // untransformed copy when there is one, else the selection's own.
    HBUF32 oldImage = s.m_floatImage, oldMask = s.m_info.hMask;
    s.m_floatImage = nullptr;
    s.m_info.hMask = nullptr;
    HBUF32 srcImage = pnt ? HBUF32(pnt->m_image) : oldImage, srcMask = pnt ? HBUF32(pnt->m_mask) : oldMask;
    HBUF32 newImage = nullptr, newMask = nullptr;
    const Z32TXPROGRESS progress{1, Progress};
    // Cleared so that the code read after a failure comes from this call and not from an older
    // error.
    c32ResetDLLErrInfo();
    if (!z32TxAction(nAction, 2, pParams, 2, srcImage, srcMask, &newImage, &newMask, 0, 0, 0, &progress)) {
        int code = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        s.m_floatImage = oldImage;
        s.m_info.hMask = oldMask;
        entry.fnCancel();
        // This code is not shown as an error: the mode stays on and its handles return to the last
        // applied position. Other codes end the mode and are reported.
        if (code == 5200) {
            if (pnt)
                RestoreSavedHandles(&view, *pnt);
            c32ResetDLLErrInfo();
        } else {
            if (pnt && pnt->m_nMode)
                EndTransformMode(&view, CurrentPanel(), TRUE);
            zlShowErrMessage(nullptr);
        }
        return FALSE;
    }
    // Outside a mode these buffers were the source of the transform, so they may be freed only now
    // that the results exist.
    buf32Free(oldImage);
    buf32Free(oldMask);
    int w = 0, h = 0, bpp = 0;
    buf32GetWHU(newImage, &w, &h, &bpp);
    s.m_floatImage = newImage;
    s.m_info.hMask = newMask;
    // Mirrors, and resizes outside a mode, keep the top-left corner of the reference rectangle.
    POINT at{ref.left, ref.top};
    // A dragged resize may move the left or top side, so the new origin is read from the corner
    // handles.
    if (nAction == Z32TX_RESIZE && pnt && !bUseSelRect) {
        at = pnt->m_points[0];
        for (int i = 1; i < 4; ++i)
            at = POINT{std::min(at.x, pnt->m_points[i].x), std::min(at.y, pnt->m_points[i].y)};
    }
    if (nAction == Z32TX_ROTATE) {
        const double degrees = *static_cast<const double*>(pParams);
        const int whole = int(degrees);
        at = RotatedTopLeft(ref, whole);
        // Right angles such as -90, 180 or 270 keep the shape the selection had; an angle like 45
        // leaves a remainder and changes it.
        if (whole % 90 != 0)
            s.m_info.nShape = 5;
    }
    s.m_info.x = s.m_nFloatX = at.x;
    s.m_info.y = s.m_nFloatY = at.y;
    s.m_info.nWidth = w;
    s.m_info.nHeight = h;
    // Right and bottom are exclusive: x 10 with a width of 5 gives right 15.
    s.m_info.rcBounds = s.m_info.rcSecond = RECT{at.x, at.y, at.x + w, at.y + h};
    s.m_bFloating = 1;
    sel32FreeMarquee(&s.m_marquee);
    // Reshape runs second because it replaces the marquee made here when it crops. Drags pass
    // FALSE for bReshape and leave the crop to EndTransformMode.
    if (!sel32CreateMarquee(&s.m_info, &s.m_marquee, 1, 0) || (bReshape && !Reshape(s))) {
        entry.fnCancel();
        if (pnt && pnt->m_nMode)
            EndTransformMode(&view, CurrentPanel(), TRUE);
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    layer->fnMarkChanged(FRB_CHANGED_ALL);
    // Open for commands and for the first drag of a mode; later drags have no entry to commit.
    if (entry.fnIsOpen())
        entry.fnCommit();
    if (pnt) {
        // From now on drags in this mode add no undo step, and a cancelled drag returns to the
        // points saved here.
        pnt->m_bCommitted = 1;
        std::memcpy(pnt->m_savedPoints, pnt->m_points, sizeof pnt->m_points);
    }
    if (pbCommitted)
        *pbCommitted = TRUE;
    // The union redraws both the area that was left and the area now covered.
    RECT after{};
    s.fnGetImageRect(&after);
    const RECT all = FrbRectUnion(before, after);
    // The rectangle travels as the CObject hint of the update and has to be cast back by its
    // receiver. It is a local, so it must not be kept after the call.
    doc->fnUpdateFrameViews(nullptr, view.m_nCurFrame, 1, reinterpret_cast<CObject*>(const_cast<RECT*>(&all)));
    doc->fnFramesChanged(view.m_nCurFrame, 1, 1);
    return TRUE;
}

// TRUE means that the id belongs here, not that the picture changed: refusals and failures return
// TRUE as well.
BOOL FrbTransformCommand(CFrbView& view, UINT nID, int nAngle) {
    if (nID < 803 || nID > 809)
        return FALSE;
    CFrbDoc* doc = view.GetDocument();
    CFrameLayer* layer = doc && view.fnHasCurrentFrame() ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
    if (!layer || !layer->m_pSel) {
        Warn(28262);
        return TRUE;
    }
    if (!zlCheckMinMemory(1, 0x80000))
        return TRUE;
    // Checked before the mode is parked, so a refused angle leaves the mode alone. The panel
    // passes -1 for text it cannot read, which ends here too.
    if ((nID == 808 || nID == 809) && (nAngle < 1 || nAngle > 359)) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(28263, 1, 359).c_str());
        return TRUE;
    }
    BOOL committed = FALSE;
    // The mode's state waits aside: the command works on the selection as
    // it is, and a step it pushes ends the mode.
    ParkFloatingLayer(&view, layer, nullptr);
    if (nID == 803 || nID == 804) {
        const int kind = nID == 803 ? 2 : 1;
        ApplyTransform(view, Z32TX_MIRROR, &kind, nID == 803 ? 29084 : 29083, FALSE, &committed, TRUE);
    } else {
        // Command 808 turns the opposite way to 809: an entry of 30 becomes 330 degrees for 808
        // and stays 30 for 809.
        const double degrees = nID == 805   ? -90.0
                               : nID == 806 ? 90.0
                               : nID == 807 ? 180.0
                               : nID == 808 ? 360.0 - nAngle
                                            : double(nAngle);
        // Indexed from 805; the id range checked at the top keeps the index within 0 to 4. The
        // last two commands share a name.
        const UINT names[] = {29085, 29086, 29087, 29088, 29088};
        ApplyTransform(view, Z32TX_ROTATE, &degrees, names[nID - 805], FALSE, &committed, TRUE);
    }
    Unpark(view, committed);
    return TRUE;
}

// Unlike FrbTransformCommand, this returns without a message when there is no selection.
BOOL FrbResizeRotateCommand(CFrbView& view, UINT nID) {
    if (nID != 33115 && nID != 33116)
        return FALSE;
    CFrbDoc* doc = view.GetDocument();
    CFrameLayer* layer = doc && view.fnHasCurrentFrame() ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
    if (!layer || !layer->m_pSel)
        return TRUE;
    BOOL committed = FALSE;
    // Parked before the dialog opens, so the handles are off the view while it is up. Unpark
    // brings them back if the user cancels.
    ParkFloatingLayer(&view, layer, nullptr);
    if (nID == 33115) {
        RECT r{};
        layer->m_pSel->fnGetRect(&r);
        int size[2] = {int(r.right - r.left), int(r.bottom - r.top)};
        // An empty hook is tested first, since calling an empty std::function throws. Passing TRUE
        // for bUseSelRect keeps the selection's top-left corner in place.
        if (FrbResizeDialogHook() && FrbResizeDialogHook()(view, size[0], size[1]))
            ApplyTransform(view, Z32TX_RESIZE, size, 29081, TRUE, &committed, TRUE);
    } else {
        int angle = 0;
        if (FrbRotateDialogHook() && FrbRotateDialogHook()(view, angle)) {
            const double degrees = angle;
            ApplyTransform(view, Z32TX_ROTATE, &degrees, 29089, TRUE, &committed, TRUE);
        }
    }
    Unpark(view, committed);
    return TRUE;
}

// ---- handle geometry ---------------------------------------------------------

void FrbPlaceHandles(const RECT& r, POINT out[8]) {
    // The index order is a contract for the handle code: corners 0 to 3 clockwise from the top
    // left, then the midpoints 4 top, 5 right, 6 bottom and 7 left. For {0,0,10,4} handle 2 is
    // (10,4) and handle 5 is (10,2).
    out[0] = POINT{r.left, r.top};
    out[1] = POINT{r.right, r.top};
    out[2] = POINT{r.right, r.bottom};
    out[3] = POINT{r.left, r.bottom};
    out[4] = POINT{(r.left + r.right) / 2, r.top};
    out[5] = POINT{r.right, (r.top + r.bottom) / 2};
    out[6] = POINT{(r.left + r.right) / 2, r.bottom};
    out[7] = POINT{r.left, (r.top + r.bottom) / 2};
}

namespace {

// Midpoint 4 + i lies between corners i and i + 1, wrapping round, so 7 lies between 3 and 0. This
// matches FrbPlaceHandles and also holds for rotated corners.
void RecomputeMidpoints(POINT h[8]) {
    for (int i = 0; i < 4; ++i) {
        const POINT a = h[i], b = h[(i + 1) % 4];
        h[4 + i] = POINT{(a.x + b.x) / 2, (a.y + b.y) / 2};
    }
}

// A corner belongs to two sides, so handle 0 passes both this test and OnLeft and moves in both
// directions, while a midpoint passes one test and moves in one.
bool OnTop(int n) {
    return n == 0 || n == 1 || n == 4;
}
bool OnBottom(int n) {
    return n == 2 || n == 3 || n == 6;
}
bool OnLeft(int n) {
    return n == 0 || n == 3 || n == 7;
}
bool OnRight(int n) {
    return n == 1 || n == 2 || n == 5;
}

} // namespace

// Changes h in place. The free resize moves the dragged sides from where they are now; the
// proportional one is worked out from start each time, so releasing Shift during a drag continues
// from the last proportional shape.
void FrbResizeHandles(POINT h[8], const RECT& start, int n, POINT p, BOOL bProportional) {
    if (n < 0 || n > 7)
        return;
    // The dragged sides never cross the opposite ones.
    if (OnTop(n))
        p.y = std::min<LONG>(p.y, h[3].y - 1);
    if (OnBottom(n))
        p.y = std::max<LONG>(p.y, h[0].y + 1);
    if (OnLeft(n))
        p.x = std::min<LONG>(p.x, h[1].x - 1);
    // With the left side at 20 the right side stops at 21, which leaves a width of 1.
    if (OnRight(n))
        p.x = std::max<LONG>(p.x, h[0].x + 1);
    if (!bProportional) {
        if (OnTop(n))
            h[0].y = h[1].y = p.y;
        if (OnBottom(n))
            h[2].y = h[3].y = p.y;
        if (OnLeft(n))
            h[0].x = h[3].x = p.x;
        if (OnRight(n))
            h[1].x = h[2].x = p.x;
        RecomputeMidpoints(h);
        return;
    }
    // About the starting rectangle's centre, keeping its aspect.
    const long L = start.left, T = start.top, R = start.right, B = start.bottom;
    // At least 1, because both are divisors below and an empty starting rectangle would give 0.
    const long W = std::max<long>(1, R - L), H = std::max<long>(1, B - T);
    bool horizontal = n == 5 || n == 7;
    // How far the dragged side moves outwards from the starting rectangle; negative when it
    // shrinks.
    long g = 0;
    if (n == 7)
        g = L - p.x;
    else if (n == 5)
        g = p.x - R;
    else if (n == 4)
        g = T - p.y;
    else if (n == 6)
        g = p.y - B;
    else if (W > H) {
        // A corner follows one axis, the longer one of the starting rectangle; the other
        // coordinate of the mouse is ignored.
        horizontal = true;
        g = n == 0 || n == 3 ? L - p.x : p.x - R;
    } else {
        g = n == 0 || n == 1 ? T - p.y : p.y - B;
    }
    long gx = 0, gy = 0;
    if (horizontal) {
        gx = std::max(g, -(W - 1) / 2);
        // Each side moves by g, so the size changes by twice that. Example: 100 x 50 with the
        // right side pulled 10 outwards gives gx 10 and gy (120 * 50 / 100 - 50) / 2 = 5, hence
        // 120 x 60.
        gy = ((W + 2 * gx) * H / W - H) / 2;
    } else {
        gy = std::max(g, -(H - 1) / 2);
        gx = ((H + 2 * gy) * W / H - W) / 2;
    }
    // A shrink keeps at least one pixel each way.
    gx = std::max(gx, -(W - 1) / 2);
    // The derived direction needs its own limit: 100 x 4 shrunk to gx -49 gives gy -2 and a height
    // of 0, while the limit of -1 leaves 2.
    gy = std::max(gy, -(H - 1) / 2);
    h[0] = POINT{LONG(L - gx), LONG(T - gy)};
    h[1] = POINT{LONG(R + gx), LONG(T - gy)};
    h[2] = POINT{LONG(R + gx), LONG(B + gy)};
    h[3] = POINT{LONG(L - gx), LONG(B + gy)};
    RecomputeMidpoints(h);
}

// Gives 0 to 359, measured from where corner n started, or -1 when no angle can be told; fnTrack
// then leaves the handles as they are.
int FrbRotateAngle(const RECT& start, int n, POINT p) {
    if (n < 0 || n > 3)
        return -1;
    const long cx = (start.left + start.right) / 2, cy = (start.top + start.bottom) / 2;
    if (p.x == cx && p.y == cy)
        return -1;
    POINT corners[8];
    FrbPlaceHandles(start, corners);
    const double vx = double(corners[n].x - cx), vy = double(corners[n].y - cy);
    const double px = double(p.x - cx), py = double(p.y - cy);
    const double lengths = std::sqrt(px * px + py * py) * std::sqrt(vx * vx + vy * vy);
    // A corner can coincide with the centre in a tiny rectangle: {0,0,1,1} has its integer centre
    // at (0,0), which is also corner 0.
    if (lengths <= 0)
        return -1;
    // Rounding can push the quotient slightly past 1, where acos has no result.
    const double c = std::clamp((px * vx + py * vy) / lengths, -1.0, 1.0);
    // The factor lies a little above 180 / pi, so a right angle gives about 90.007 and is cut to
    // 90; an exact factor could fall just short and give 89.
    const int a = int(std::acos(c) * 57.3);
    // The sign of the cross product tells the side. With the corner at (-5,-5) from the centre, a
    // mouse at (5,-5) gives -50 and so 90; at (-5,5) it gives 50 and so 270. The remainder turns
    // 360 into 0.
    return (px * vy - py * vx <= 0 ? a : 360 - a) % 360;
}

// Corners keep their index: {0,0,10,4} by 90 degrees puts out[0] at (7,-3), which is the new top
// right. Use RotatedTopLeft for the origin of the box.
void FrbRotateCorners(const RECT& r, int nDegrees, POINT out[4]) {
    const double a = nDegrees * kRadians, c = std::cos(a), s = std::sin(a);
    const long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    POINT corners[8];
    FrbPlaceHandles(r, corners);
    for (int i = 0; i < 4; ++i) {
        const double x = double(corners[i].x - cx), y = double(corners[i].y - cy);
        out[i] = POINT{LONG(RoundAway(cx + c * x - s * y)), LONG(RoundAway(cy + s * x + c * y))};
    }
}

int FrbTransformHandle() {
    return g_tx.handle;
}

// Points into shared state that the next DrawHandles overwrites.
const POINT* FrbHandleClientPoints() {
    return g_tx.client;
}

// ---- handles on the view -----------------------------------------------------

void DrawHandles(CFrbView* pView, HDC hdc, int nCount) {
    // Drawing inverts pixels, so a second call with the same points, scroll and zoom erases the
    // first. With a null DC it just refreshes the client positions for hit testing.
    CPntLayer* p = PntOf(pView);
    if (!p)
        return;
    if (nCount <= 0)
        nCount = HandleCount(*p);
    POINT* c = g_tx.client;
    for (int i = 0; i < 4; ++i)
        c[i] = pView->fnImageToClient(p->m_points[i]);
    const POINT* h = p->m_points;
    // True for an upright rectangle. Rotated corners have no right or bottom side to pull in and
    // stay as mapped.
    const bool axis = h[0].y == h[1].y && h[1].x == h[2].x && h[2].y == h[3].y && h[3].x == h[0].x;
    if (axis) {
        // A handle sits on the last pixel inside the right and bottom sides.
        LONG right = c[0].x, bottom = c[0].y;
        for (int i = 1; i < 4; ++i)
            right = std::max(right, c[i].x), bottom = std::max(bottom, c[i].y);
        const bool reduces = pView->m_zoom.nMode == 2;
        for (int i = 0; i < 4; ++i) {
            // An edge at client 40 moves to 39, the last pixel inside. In a reduced view the image
            // pixel before the edge may map to the same client pixel, which is then already the
            // right one.
            if (c[i].x == right && !(reduces && pView->fnImageToClient(POINT{h[i].x - 1, h[i].y}).x == c[i].x))
                --c[i].x;
            if (c[i].y == bottom && !(reduces && pView->fnImageToClient(POINT{h[i].x, h[i].y - 1}).y == c[i].y))
                --c[i].y;
        }
    }
    // Done before the DC test, so that hit testing gets midpoints that match the adjusted corners.
    RecomputeMidpoints(c);
    if (!hdc)
        return;
    RECT image{};
    pView->fnGetImageRect(&image);
    RECT box{c[0].x, c[0].y, c[0].x, c[0].y};
    for (int i = 1; i < 4; ++i)
        box = RECT{std::min(box.left, c[i].x), std::min(box.top, c[i].y), std::max(box.right, c[i].x),
                   std::max(box.bottom, c[i].y)};
    // Saves the clip region, which is narrowed to the image and to the box around the handles;
    // RestoreDC undoes it for a DC that the caller goes on using.
    const int saved = ::SaveDC(hdc);
    ::IntersectClipRect(hdc, std::max(image.left, box.left - 4), std::max(image.top, box.top - 4),
                        std::min(image.right, box.right + 5), std::min(image.bottom, box.bottom + 5));
    // Each handle covers 8 x 8 pixels from c - 4 to c + 3, the same square that HitHandle tests.
    for (int i = 0; i < nCount && i < 8; ++i)
        ::PatBlt(hdc, c[i].x - 4, c[i].y - 4, 8, 8, DSTINVERT);
    HPEN pen = ::CreatePen(PS_DASHDOT, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = ::SelectObject(hdc, pen);
    // R2_NOT inverts what is there, so the outline cancels itself like the squares do, and the pen
    // gives the dash pattern but not the colour.
    const int rop = ::SetROP2(hdc, R2_NOT);
    const POINT outline[5] = {c[0], c[1], c[2], c[3], c[0]};
    ::Polyline(hdc, outline, 5);
    ::SetROP2(hdc, rop);
    ::SelectObject(hdc, oldPen);
    ::DeleteObject(pen);
    ::RestoreDC(hdc, saved);
}

void ShowHandles(CFrbView* pView, BOOL bShow) {
    CPntLayer* p = PntOf(pView);
    // Bit 1 of m_nOverlay records whether the handles are on the screen. Drawing toggles them, so
    // a call that asks for the present state must do nothing. For the same reason code that moves
    // the points hides the handles first.
    if (!pView || !pView->m_hWnd || (bShow && !p) || bool(pView->m_nOverlay & 1) == bool(bShow))
        return;
    if (HDC dc = ::GetDC(pView->m_hWnd)) {
        if (p)
            DrawHandles(pView, dc, HandleCount(*p));
        ::ReleaseDC(pView->m_hWnd, dc);
    }
    if (bShow)
        pView->m_nOverlay |= 1;
    else
        pView->m_nOverlay &= ~1;
}

// ---- the mode's life -----------------------------------------------------------

void EndTransformMode(CFrbView* pView, CTransformTool* pPanel, BOOL bDelete) {
    // With bDelete the state object goes; without it the object is emptied but stays on the layer,
    // which lets fnSwitchMode fill it for the other mode.
    CFrameLayer* L = LayerOf(pView);
    // Before the state is freed, because erasing needs its points.
    ShowHandles(pView, FALSE);
    if (pPanel && pPanel->m_hWnd) {
        pPanel->CheckDlgButton(801, BST_UNCHECKED);
        pPanel->CheckDlgButton(802, BST_UNCHECKED);
    }
    if (!L || !L->m_pPntLayer)
        return;
    if (bDelete) {
        delete L->m_pPntLayer;
        L->m_pPntLayer = nullptr;
    } else {
        L->m_pPntLayer->fnFree();
    }
    g_tx.handle = -1;
    // Drags leave the result uncropped, so the selection is trimmed to its set pixels when the
    // mode ends.
    if (L->m_pSel && L->m_pSel->m_bFloating)
        Reshape(*L->m_pSel);
}

// The two pointers choose the action. pLayer alone moves its state into the slot; both give the
// slot's state to pLayer and put pOther's into the slot; pOther alone takes the slot's state back;
// neither deletes it.
void ParkFloatingLayer(CFrbView* pView, CFrameLayer* pLayer, CFrameLayer* pOther) {
    if (pLayer && !pOther) {
        ShowHandles(pView, FALSE);
        if (pLayer->m_pPntLayer) {
            delete g_tx.parked;
            g_tx.parked = pLayer->m_pPntLayer;
            pLayer->m_pPntLayer = nullptr;
        }
        return;
    }
    if (pLayer && pOther) {
        // Taken out before pLayer's state is deleted, so the exchange also works when both
        // pointers name the same layer.
        CPntLayer* taken = pOther->m_pPntLayer;
        pOther->m_pPntLayer = nullptr;
        delete pLayer->m_pPntLayer;
        pLayer->m_pPntLayer = g_tx.parked;
        g_tx.parked = taken;
        return;
    }
    if (pOther) {
        // With an empty slot pOther keeps the state it has.
        if (g_tx.parked) {
            delete pOther->m_pPntLayer;
            pOther->m_pPntLayer = g_tx.parked;
            g_tx.parked = nullptr;
            // Handles without a selection would have nothing to act on, so they stay hidden.
            if (pOther->m_pSel)
                ShowHandles(pView, TRUE);
        }
    } else {
        delete g_tx.parked;
        g_tx.parked = nullptr;
    }
    if (GetCurrentTool() == 503)
        if (CTransformTool* panel = CurrentPanel())
            panel->fnUpdateButtons();
}

// The active view's handles are erased first, while their points still exist.
void DropFloatingLayers(BOOL bAll) {
    CFrbView* active = FrbActiveView();
    if (active)
        ShowHandles(active, FALSE);
    CFrbDoc* current = active ? active->GetDocument() : nullptr;
    auto drop = [](CFrbDoc* d) {
        if (!d || !d->m_pFrames)
            return;
        for (CFrameLayer* L : d->m_pFrames->m_layers)
            if (L && L->m_pPntLayer) {
                delete L->m_pPntLayer;
                L->m_pPntLayer = nullptr;
            }
    };
    if (bAll) {
        CDocIterator it;
        while (CDocument* d = it.fnGetNext())
            drop(dynamic_cast<CFrbDoc*>(d));
    } else {
        drop(current);
    }
    // A parked state belongs to no layer, so the walk over the documents does not reach it.
    delete g_tx.parked;
    g_tx.parked = nullptr;
    g_tx.handle = -1;
    if (GetCurrentTool() == 503)
        if (CTransformTool* panel = CurrentPanel())
            panel->fnUpdateButtons();
}

// ---- the panel ---------------------------------------------------------------

BOOL CTransformTool::OnInitDialog() {
    CTool::OnInitDialog();
    ::SendMessage(::GetDlgItem(m_hWnd, 812), UDM_SETRANGE32, 0, 359);
    SetDlgItemInt(810, UINT(m_nAngle), FALSE);
    // Set after the text is filled in: SetDlgItemInt raises EN_CHANGE, and OnCommand ignores that
    // while the flag is 0.
    m_bInitialized = 1;
    return TRUE;
}

void CTransformTool::fnUpdateButtons() {
    if (!m_hWnd)
        return;
    CPntLayer* p = PntOf(FrbActiveView());
    // The buttons follow the state of the active view's current frame, so with no state both are
    // unchecked. Refused clicks call this to undo a check mark.
    const int mode = p ? p->m_nMode : 0;
    CheckDlgButton(801, mode == 801 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(802, mode == 802 ? BST_CHECKED : BST_UNCHECKED);
}

// Choosing the mode that is on turns it off; choosing the other one starts it from the selection
// as it is now.
void CTransformTool::fnSwitchMode(int nMode) {
    CFrbView* view = FrbActiveView();
    CFrameLayer* L = LayerOf(view);
    if (!view || !L) {
        Warn(28261);
        fnUpdateButtons();
        return;
    }
    if (!L->m_pSel) {
        Warn(28262);
        fnUpdateButtons();
        return;
    }
    if (L->m_pPntLayer && L->m_pPntLayer->m_nMode == nMode) {
        EndTransformMode(view, this, TRUE);
        fnUpdateButtons();
        return;
    }
    // FALSE keeps the object for reuse. The selection is also trimmed here, before the new
    // starting rectangle is read from it.
    if (L->m_pPntLayer && L->m_pPntLayer->m_nMode)
        EndTransformMode(view, this, FALSE);
    if (!L->m_pSel) {
        fnUpdateButtons();
        return;
    }
    if (!L->m_pPntLayer) {
        try {
            L->m_pPntLayer = new CPntLayer;
        } catch (CMemoryException* x) {
            x->Delete();
            c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 4, 1);
            zlShowErrMessage(nullptr);
            fnUpdateButtons();
            return;
        }
    }
    CPntLayer& p = *L->m_pPntLayer;
    p.m_nMode = nMode;
    // Makes the first drag of the new mode an undo step of its own and makes it copy its source
    // from the present selection.
    p.m_bCommitted = 0;
    L->m_pSel->fnGetRect(&p.m_rcStart);
    FrbPlaceHandles(p.m_rcStart, p.m_points);
    // Equal points mean that nothing was dragged; fnOnLButtonUp compares the two arrays to tell a
    // plain click from a move.
    std::memcpy(p.m_savedPoints, p.m_points, sizeof p.m_points);
    ShowHandles(view, TRUE);
    fnUpdateButtons();
}

BOOL CTransformTool::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if ((id == 801 || id == 802) && code == BN_CLICKED) {
        fnSwitchMode(int(id));
        return TRUE;
    }
    if (id >= 803 && id <= 809 && code == BN_CLICKED) {
        CFrbView* view = FrbActiveView();
        if (!view) {
            Warn(28261);
            return TRUE;
        }
        int angle = m_nAngle;
        if (id == 808 || id == 809) {
            BOOL ok = FALSE;
            // Read from the field at the click, since m_nAngle holds the last accepted value and
            // not necessarily the text shown. Empty or unreadable text sets ok to FALSE.
            angle = int(GetDlgItemInt(810, &ok, FALSE));
            if (!ok)
                angle = -1;
        }
        FrbTransformCommand(*view, id, angle);
        return TRUE;
    }
    if (id == 810 && code == EN_CHANGE) {
        if (!m_bInitialized)
            return TRUE;
        BOOL ok = FALSE;
        const int angle = int(GetDlgItemInt(810, &ok, FALSE));
        // Text outside the range leaves m_nAngle as it was. An empty field gives no message, so
        // that the user can clear it before typing a new number.
        if (ok && angle >= 0 && angle <= 359)
            m_nAngle = angle;
        else if (::GetWindowTextLength(::GetDlgItem(m_hWnd, 810)) > 0)
            zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(28263, 1, 359).c_str());
        return TRUE;
    }
    return CTool::OnCommand(wParam, lParam);
}

int CTransformTool::fnOnActivate(BOOL bOn, int nOther) {
    if (bOn)
        fnUpdateButtons();
    else if (nOther != 505 && nOther != 506)
        DropFloatingLayers(TRUE);
    return CTool::fnOnActivate(bOn, nOther);
}

namespace {

int HitHandle(CFrbView* v, CPntLayer& p, POINT pt) {
    // The view may have scrolled or zoomed since the last drawing, so the positions are worked out
    // again without drawing.
    DrawHandles(v, nullptr, HandleCount(p));
    // Corners come first, so they win where a small selection makes the squares overlap.
    for (int i = 0; i < HandleCount(p); ++i) {
        const POINT c = g_tx.client[i];
        if (pt.x >= c.x - 4 && pt.x < c.x + 4 && pt.y >= c.y - 4 && pt.y < c.y + 4)
            return i;
    }
    return -1;
}

LPCSTR HandleCursor(const CPntLayer& p, int n) {
    if (p.m_nMode == 802)
        return MAKEINTRESOURCE(214);
    // Opposite corners share a diagonal and therefore a cursor. Resize handles keep these even
    // though the proportional resize moves all sides.
    if (n == 0 || n == 2)
        return IDC_SIZENWSE;
    if (n == 1 || n == 3)
        return IDC_SIZENESW;
    return n == 4 || n == 6 ? IDC_SIZENS : IDC_SIZEWE;
}

void SetHandleCursor(const CPntLayer& p, int n) {
    HCURSOR c = nullptr;
    if (n < 0)
        c = ::LoadCursor(nullptr, IDC_ARROW);
    else if (p.m_nMode == 802)
        c = ::LoadCursor(Get_FBRC_InstanceHandle(), HandleCursor(p, n));
    else
        c = ::LoadCursor(nullptr, HandleCursor(p, n));
    if (c)
        ::SetCursor(c);
}

} // namespace

int CTransformTool::fnOnLButtonDown(CFrbView* pView, UINT, int x, int y) {
    CFrameLayer* L = LayerOf(pView);
    CPntLayer* p = L ? L->m_pPntLayer : nullptr;
    if (!L || !L->m_pSel || !p || !p->m_nMode)
        return 0;
    // A miss returns 0, so the view does not capture the mouse and no drag begins.
    g_tx.handle = HitHandle(pView, *p, POINT{x, y});
    if (g_tx.handle < 0 || !zlCheckMinMemory(1, 0x80000))
        return 0;
    ResetAutoScroll();
    g_tx.last = pView->fnClientToImage(POINT{x, y});
    g_tx.dragging = true;
    // Pending painting is finished now, before the drag begins to invert pixels on the view.
    pView->UpdateWindow();
    SetHandleCursor(*p, g_tx.handle);
    return 1;
}

void CTransformTool::fnTrack(CFrbView* pView, POINT client, BOOL bShift) {
    CFrameLayer* L = LayerOf(pView);
    CPntLayer* p = L ? L->m_pPntLayer : nullptr;
    if (!p || g_tx.handle < 0)
        return;
    POINT image = pView->fnClientToImage(client);
    // Several client positions can map to one image pixel; skipping them avoids flicker. Timer
    // ticks pass, since they have to scroll without mouse movement.
    if (image.x == g_tx.last.x && image.y == g_tx.last.y && !g_tx.timer)
        return;
    if (p->m_nMode == 801) {
        // Hidden during the scroll as well, because the handles must be erased at the place where
        // they were drawn.
        ShowHandles(pView, FALSE);
        FrbResizeHandles(p->m_points, p->m_rcStart, g_tx.handle, image, bShift);
        g_tx.last = p->m_points[g_tx.handle];
        // Past the client area the view scrolls towards the handle and the
        // repeat timer keeps the drag going while the mouse rests.
        const POINT at = pView->fnImageToClient(g_tx.last);
        if (NeedAutoScroll(pView, at.x, at.y)) {
            FrbSetAutoScrollContinuing(AutoScroll(pView, -1, -1, TRUE));
            if (!g_tx.timer)
                g_tx.timer = SetRepeatTimer(this, TRUE) != FALSE;
        } else {
            FrbSetAutoScrollContinuing(FALSE);
            if (g_tx.timer) {
                SetRepeatTimer(this, FALSE);
                g_tx.timer = false;
            }
        }
        ShowHandles(pView, TRUE);
        return;
    }
    // Measured from the starting rectangle on each move, so rounding errors do not add up during a
    // drag.
    const int angle = FrbRotateAngle(p->m_rcStart, g_tx.handle, image);
    g_tx.last = image;
    // Over the exact centre there is no direction, and the previous angle and handles stay.
    if (angle < 0)
        return;
    ShowHandles(pView, FALSE);
    POINT corners[4];
    FrbRotateCorners(p->m_rcStart, angle, corners);
    std::copy(corners, corners + 4, p->m_points);
    RecomputeMidpoints(p->m_points);
    // fnOnLButtonUp passes this angle to ApplyTransform, so it must agree with the handles shown.
    m_nAngle = angle;
    if (m_hWnd) {
        const int initialized = m_bInitialized;
        m_bInitialized = 0; // no range check for our own text
        SetDlgItemInt(810, UINT(angle), FALSE);
        m_bInitialized = initialized;
    }
    ShowHandles(pView, TRUE);
}

void CTransformTool::fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) {
    CFrameLayer* L = LayerOf(pView);
    CPntLayer* p = L ? L->m_pPntLayer : nullptr;
    if (bCapture && g_tx.dragging) {
        fnTrack(pView, POINT{x, y}, (nFlags & MK_SHIFT) != 0);
        return;
    }
    if (p && p->m_nMode && !bCapture) {
        // Hovering keeps the shared handle index up to date, with -1 away from the handles.
        g_tx.handle = HitHandle(pView, *p, POINT{x, y});
        SetHandleCursor(*p, g_tx.handle);
    }
    CTool::fnOnMouseMove(pView, nFlags, x, y, bCapture);
}

int CTransformTool::fnOnLButtonUp(CFrbView* pView, UINT, int, int, BOOL bCapture) {
    // Stopped before the other tests, so the timer does not outlive the button even when the
    // capture is already lost.
    if (g_tx.timer) {
        SetRepeatTimer(this, FALSE);
        g_tx.timer = false;
    }
    if (!bCapture || !g_tx.dragging)
        return 0;
    g_tx.dragging = false;
    CFrameLayer* L = LayerOf(pView);
    CPntLayer* p = L ? L->m_pPntLayer : nullptr;
    if (!p || !L->m_pSel)
        return 0;
    // A press that moved nothing changes nothing.
    if (!std::memcmp(p->m_points, p->m_savedPoints, sizeof p->m_points))
        return 0;
    // The handles go off the screen while the frame is drawn again.
    ShowHandles(pView, FALSE);
    BOOL committed = FALSE;
    if (p->m_nMode == 801) {
        // The clamping in FrbResizeHandles keeps both sizes at 1 or more.
        int size[2] = {int(p->m_points[1].x - p->m_points[0].x), int(p->m_points[3].y - p->m_points[0].y)};
        ApplyTransform(*pView, Z32TX_RESIZE, size, 29081, FALSE, &committed, FALSE);
    } else {
        const double degrees = m_nAngle;
        ApplyTransform(*pView, Z32TX_ROTATE, &degrees, 29082, FALSE, &committed, FALSE);
    }
    // The new pixels are painted first; handles inverted before that would be painted over while
    // the overlay bit still said they were showing.
    pView->UpdateWindow();
    // Looked up again, because a failed apply may have ended the mode and deleted the state that p
    // points to.
    if (PntOf(pView) && L->m_pSel)
        ShowHandles(pView, TRUE);
    return 0;
}

void CTransformTool::fnOnCancelMode(CFrbView* pView) {
    if (g_tx.timer) {
        SetRepeatTimer(this, FALSE);
        g_tx.timer = false;
    }
    if (!g_tx.dragging)
        return;
    g_tx.dragging = false;
    // A drag moves just the handles and leaves the pixels until button up, so restoring the points
    // is all that a cancel needs.
    if (CPntLayer* p = PntOf(pView))
        RestoreSavedHandles(pView, *p);
}

int CTransformTool::fnOnKeyDown(CFrbView* pView, UINT nChar, UINT, UINT) {
    // Escape acts only while the view holds the capture; otherwise 0 reports the key as not
    // handled.
    if (nChar == VK_ESCAPE && ::GetCapture() == pView->m_hWnd) {
        pView->SendMessage(WM_CANCELMODE);
        return 1;
    }
    return 0;
}

LRESULT CTransformTool::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == 281) {
            CFrbView* view = FrbActiveView();
            // The drag may have ended without a button up reaching this panel, for example when
            // another view became active; the timer then stops itself.
            if (!view || ::GetCapture() != view->m_hWnd || !g_tx.dragging) {
                SetRepeatTimer(this, FALSE);
                g_tx.timer = false;
                return 0;
            }
            // A timer message carries no mouse position or key flags, so both are asked for here.
            // GetKeyState is negative while the key is down.
            POINT c;
            ::GetCursorPos(&c);
            ::ScreenToClient(view->m_hWnd, &c);
            fnTrack(view, c, ::GetKeyState(VK_SHIFT) < 0);
            return 0;
        }
        break;
    case WM_FRB_FRAME: {
        auto* view = reinterpret_cast<CFrbView*>(lParam);
        CFrameLayer* L = LayerOf(view);
        if (L && L->m_pPntLayer) {
            // Only the overlay bit changes here, nothing is drawn. A state whose selection is gone
            // is deleted, so that handles do not remain without pixels to act on.
            if (L->m_pSel) {
                view->m_nOverlay |= 1;
            } else {
                delete L->m_pPntLayer;
                L->m_pPntLayer = nullptr;
                view->m_nOverlay &= ~1;
            }
        } else if (view) {
            view->m_nOverlay &= ~1;
        }
        if (GetCurrentTool() == 503)
            fnUpdateButtons();
        return 0;
    }
    case WM_FRB_UNDO:
        if (wParam == 2 || wParam == 3) {
            // Undo and redo change the selection under the mode: it starts
            // again from the selection as it is now, so that the next drag
            // is a step of its own from these pixels.
            CFrbView* view = FrbActiveView();
            CFrameLayer* L = LayerOf(view);
            if (L && L->m_pPntLayer && L->m_pPntLayer->m_nMode) {
                // Remembered across fnFree, then set again so that the same mode goes on.
                const int mode = L->m_pPntLayer->m_nMode;
                ShowHandles(view, FALSE);
                view->m_nOverlay &= ~1;
                if (!L->m_pSel) {
                    delete L->m_pPntLayer;
                    L->m_pPntLayer = nullptr;
                } else {
                    CPntLayer& p = *L->m_pPntLayer;
                    p.fnFree();
                    p.m_nMode = mode;
                    L->m_pSel->fnGetRect(&p.m_rcStart);
                    FrbPlaceHandles(p.m_rcStart, p.m_points);
                    std::memcpy(p.m_savedPoints, p.m_points, sizeof p.m_points);
                    // The picture after the undo must be on the screen before the handles invert
                    // it.
                    view->UpdateWindow();
                    ShowHandles(view, TRUE);
                }
            }
            if (GetCurrentTool() == 503)
                fnUpdateButtons();
        }
        return 0;
    case WM_FRB_ACTIVATE: {
        auto* view = reinterpret_cast<CFrbView*>(lParam);
        // ShowHandles ignores a repeated request, so activating a view twice does not erase its
        // handles.
        if (wParam == 1 && PntOf(view))
            ShowHandles(view, TRUE);
        else if (wParam == 0 && view)
            ShowHandles(view, FALSE);
        return 0;
    }
    default:
        break;
    }
    return CTool::WindowProc(message, wParam, lParam);
}
