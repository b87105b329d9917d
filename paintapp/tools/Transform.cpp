// Transforms of the current frame's selection with its pixels: rotation,
// resizing and mirroring, each one undo step.

#include "paintapp/tools/Transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndoEntry.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/SelCommands.h"
#include "paintapp/tools/SelUndo.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/suite/z32tx/Z32Tx.h"
#include "platform/suite/zfccomm/Messages.h"

namespace {

constexpr int kModule = 14610;
constexpr double kRadians = 3.141592 / 180.0;

long RoundAway(double v) {
    return v >= 0 ? long(v + 0.5) : -long(-v + 0.5);
}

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
    const double a = nDegrees * kRadians, c = std::cos(a), s = std::sin(a);
    const long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const POINT corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    long x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        const long px = cx + RoundAway(c * (corners[i].x - cx) - s * (corners[i].y - cy));
        const long py = cy + RoundAway(s * (corners[i].x - cx) + c * (corners[i].y - cy));
        x = i ? std::min(x, px) : px;
        y = i ? std::min(y, py) : py;
    }
    return POINT{LONG(x), LONG(y)};
}

// Crops a floating selection's mask and image to its set pixels.
BOOL Reshape(CSelection& s) {
    if (!s.m_bFloating || !s.m_info.hMask || !s.m_floatImage)
        return FALSE;
    int x = 0, y = 0, w = 0, h = 0;
    if (!sel32ShrinkMask(s.m_info.hMask, &x, &y, &w, &h, 0, 0) || w < 1 || h < 1)
        return FALSE;
    int iw = 0, ih = 0, bpp = 0;
    buf32GetWHU(s.m_floatImage, &iw, &ih, &bpp);
    if (x == 0 && y == 0 && w == s.m_info.nWidth && h == s.m_info.nHeight && iw == w && ih == h)
        return TRUE;
    std::vector<BYTE> mask(size_t(w) * size_t(h)), image(size_t(w) * size_t(h) * 3);
    const int ix = s.m_info.x + x - s.m_nFloatX, iy = s.m_info.y + y - s.m_nFloatY;
    HBUF32 m = nullptr, i = nullptr;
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
    s.m_nFloatX = s.m_info.x;
    s.m_nFloatY = s.m_info.y;
    s.m_info.rcBounds = s.m_info.rcSecond = RECT{s.m_info.x, s.m_info.y, s.m_info.x + w, s.m_info.y + h};
    sel32FreeMarquee(&s.m_marquee);
    return sel32CreateMarquee(&s.m_info, &s.m_marquee, 1, 0);
}

} // namespace

std::function<BOOL(CFrbView&, int&, int&)>& FrbResizeDialogHook() {
    static std::function<BOOL(CFrbView&, int&, int&)> hook;
    return hook;
}

std::function<BOOL(CFrbView&, int&)>& FrbRotateDialogHook() {
    static std::function<BOOL(CFrbView&, int&)> hook;
    return hook;
}

BOOL ApplyTransform(CFrbView& view, int nAction, const void* pParams, UINT nName, BOOL bUseSelRect,
                    BOOL* pbCommitted, BOOL bReshape) {
    CWaitCursor wait;
    CFrbDoc* doc = view.GetDocument();
    CFrameLayer* layer = doc ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
    if (!layer || !layer->m_pSel || !doc->fnEnsureLoaded(layer))
        return FALSE;
    RECT before{};
    layer->m_pSel->fnGetRect(&before);
    CFrbUndoEntry entry;
    if (!entry.fnBegin(&view, nName, FrbSelTransformUndoProc, nullptr)) {
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    CSelection* copy = nullptr;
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
    layer->m_pSel = copy; // the former one belongs to the record
    if (!copy->m_bFloating) {
        const int lifted = FrbLiftSelection(view, *layer, nullptr, TRUE, TRUE);
        if (lifted <= 0) {
            delete layer->m_pSel;
            layer->m_pSel = nullptr;
            FrbRestoreSelection(entry.fnEntry(), doc);
            entry.fnRelease();
            if (lifted == 0)
                zlShowErrMessage(nullptr);
            return FALSE;
        }
    }
    CSelection& s = *layer->m_pSel;
    RECT ref{};
    s.fnGetRect(&ref);
    // The selection's own image and mask are the source; the results
    // replace them.
    HBUF32 oldImage = s.m_floatImage, oldMask = s.m_info.hMask;
    s.m_floatImage = nullptr;
    s.m_info.hMask = nullptr;
    HBUF32 newImage = nullptr, newMask = nullptr;
    const Z32TXPROGRESS progress{1, Progress};
    c32ResetDLLErrInfo();
    if (!z32TxAction(nAction, 2, pParams, 2, oldImage, oldMask, &newImage, &newMask, 0, 0, 0, &progress)) {
        int code = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        s.m_floatImage = oldImage;
        s.m_info.hMask = oldMask;
        entry.fnCancel();
        if (code != 5200)
            zlShowErrMessage(nullptr);
        else
            c32ResetDLLErrInfo();
        return FALSE;
    }
    buf32Free(oldImage);
    buf32Free(oldMask);
    int w = 0, h = 0, bpp = 0;
    buf32GetWHU(newImage, &w, &h, &bpp);
    s.m_floatImage = newImage;
    s.m_info.hMask = newMask;
    POINT at{ref.left, ref.top};
    if (nAction == Z32TX_ROTATE) {
        const double degrees = *static_cast<const double*>(pParams);
        const int whole = int(degrees);
        at = RotatedTopLeft(ref, whole);
        if (whole % 90 != 0)
            s.m_info.nShape = 5;
    }
    (void)bUseSelRect; // without handles the reference rectangle is the selection's
    s.m_info.x = s.m_nFloatX = at.x;
    s.m_info.y = s.m_nFloatY = at.y;
    s.m_info.nWidth = w;
    s.m_info.nHeight = h;
    s.m_info.rcBounds = s.m_info.rcSecond = RECT{at.x, at.y, at.x + w, at.y + h};
    s.m_bFloating = 1;
    sel32FreeMarquee(&s.m_marquee);
    if (!sel32CreateMarquee(&s.m_info, &s.m_marquee, 1, 0) || (bReshape && !Reshape(s))) {
        entry.fnCancel();
        zlShowErrMessage(nullptr);
        return FALSE;
    }
    layer->fnMarkChanged(FRB_CHANGED_ALL);
    entry.fnCommit();
    if (pbCommitted)
        *pbCommitted = TRUE;
    RECT after{};
    s.fnGetRect(&after);
    const RECT all = FrbRectUnion(before, after);
    doc->fnUpdateFrameViews(nullptr, view.m_nCurFrame, 1, reinterpret_cast<CObject*>(const_cast<RECT*>(&all)));
    doc->fnFramesChanged(view.m_nCurFrame, 1, 1);
    return TRUE;
}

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
    if ((nID == 808 || nID == 809) && (nAngle < 1 || nAngle > 359)) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(28263, 1, 359).c_str());
        return TRUE;
    }
    BOOL committed = FALSE;
    if (nID == 803 || nID == 804) {
        const int kind = nID == 803 ? 2 : 1;
        ApplyTransform(view, Z32TX_MIRROR, &kind, nID == 803 ? 29084 : 29083, FALSE, &committed, TRUE);
        return TRUE;
    }
    const double degrees = nID == 805 ? -90.0 : nID == 806 ? 90.0 : nID == 807 ? 180.0 : nID == 808 ? 360.0 - nAngle
                                                                                                      : double(nAngle);
    const UINT names[] = {29085, 29086, 29087, 29088, 29088};
    ApplyTransform(view, Z32TX_ROTATE, &degrees, names[nID - 805], FALSE, &committed, TRUE);
    return TRUE;
}

BOOL FrbResizeRotateCommand(CFrbView& view, UINT nID) {
    if (nID != 33115 && nID != 33116)
        return FALSE;
    CFrbDoc* doc = view.GetDocument();
    CFrameLayer* layer = doc && view.fnHasCurrentFrame() ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
    if (!layer || !layer->m_pSel)
        return TRUE;
    BOOL committed = FALSE;
    if (nID == 33115) {
        RECT r{};
        layer->m_pSel->fnGetRect(&r);
        int size[2] = {int(r.right - r.left), int(r.bottom - r.top)};
        if (FrbResizeDialogHook() && FrbResizeDialogHook()(view, size[0], size[1]))
            ApplyTransform(view, Z32TX_RESIZE, size, 29081, TRUE, &committed, TRUE);
        return TRUE;
    }
    int angle = 0;
    if (FrbRotateDialogHook() && FrbRotateDialogHook()(view, angle)) {
        const double degrees = angle;
        ApplyTransform(view, Z32TX_ROTATE, &degrees, 29089, TRUE, &committed, TRUE);
    }
    return TRUE;
}
