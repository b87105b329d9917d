// The object clipboard: Cut, Copy, the four pastes and the rule that
// enables each paste kind.

#include "vectorapp/view/VxClipboard.h"

#include <cmath>
#include <memory>

#include "platform/kernel/Memory.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Clipboard.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/MovingPathTool.h"
#include "vectorapp/view/VxEditDlgs.h"
#include "vectorapp/view/VxStyleSeam.h"
#include "vectorapp/view/VxUndoSteps.h"

namespace {
// The function and place numbers tell apart failures with the same code: 6005 is recorded as (15,
// 0) when copying and as (16, 1) when reading.
void RecordEdit(int nCode, int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, VXERR_EDIT, nFunction, nPlace);
}

// Every object of the list deleted and the list emptied, on every way out.
struct OwnedList {
    CvxObjs objs;
    ~OwnedList() { objs.fnDeleteAll(); }
};

// Null when the tool is missing or of another class, so callers test the result before using it.
CMovingPathTool* MotionTool() {
    return dynamic_cast<CMovingPathTool*>(VxTools().fnGetTool(VXTOOL_MOVINGPATH));
}
} // namespace

// ---------------------------------------------------------------- copy

BOOL CVxView::fnCopyToClipboard(CvxObjs& objs) {
    CVxDoc* doc = GetDocument();
    const double t = doc->m_objs.fnGetCurTime();
    // The picture first: it empties the clipboard and puts the suite's
    // image clip on it.
    CRectd paint;
    // The union of the paint rectangles shows whether there is anything to draw. An empty list or
    // objects without extent end here, before the clipboard is touched.
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        paint.UnionRect(objs.fnGetObj(i)->fnGetGraphics()->fnGetRasterPaintRect(1, 1.0));
    if (paint.IsRectEmpty()) {
        RecordEdit(C32ERR_BADARGUMENT, 18, 0);
        return FALSE;
    }
    {
        CBuf image, mask;
        // This list only borrows the objects for drawing. fnRemoveAll empties it without deleting
        // them, as they still belong to the caller's list.
        CvxObjs list(t);
        list.Copy(objs);
        const double listTime = t;
        BOOL ok = list.fnGetImage(image, mask, listTime);
        list.fnRemoveAll();
        if (!ok)
            return FALSE;
        int w = 0, h = 0, bpp = 0;
        buf32GetWHU(image, &w, &h, &bpp);
        // Three bytes a pixel for the picture and one for the mask: 100 by 50 pixels take 15000
        // and 5000 bytes.
        std::vector<BYTE> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        std::vector<BYTE> maskBytes(static_cast<size_t>(w) * static_cast<size_t>(h));
        ok = image.bufGetMem(0, 0, w, h, pixels.data()) && mask.bufGetMem(0, 0, w, h, maskBytes.data());
        // Both buffers are freed before the result is looked at, so the failing way out does not
        // leak them.
        image.bufFree();
        mask.bufFree();
        if (!ok)
            return FALSE;
        Z32SELREC rec;
        rec.width = w;
        rec.height = h;
        // The record only points at the mask bytes, so maskBytes has to live until the call below
        // has returned.
        rec.pMask = maskBytes.data();
        rec.nShape = 5;
        if (!z32SetFX3CBData(m_hWnd, pixels.data(), w, h, &rec, 0, w, h, 0xFFFFFF))
            return FALSE;
    }
    // Only one window can have the clipboard open at a time, so this can fail while another
    // program is using it.
    if (!::OpenClipboard(m_hWnd)) {
        RecordEdit(6005, 15, 0);
        return FALSE;
    }
    BOOL handed = FALSE;
    // The object block is added without emptying the clipboard, so it stands beside the picture
    // and other programs can still paste the image.
    if (HGLOBAL block = VxWriteObjBlock(objs, t)) {
        // On success the system owns the block and it must not be freed here. On failure it is
        // still ours.
        handed = ::SetClipboardData(VxObjectFormat(), block) != nullptr;
        if (!handed) {
            ::GlobalFree(block);
            RecordEdit(6004, 15, 2);
        }
    }
    ::CloseClipboard();
    // FALSE also covers a block that could not be made, although the picture is already on the
    // clipboard by then.
    return handed;
}

namespace {
// The block of the format into the list; 0 without the format (the list
// stays empty), -1 when the clipboard cannot be opened or the block is
// missing or damaged.
int ReadClipboard(CVxView* view, CvxObjs& objs, double* pTime, BOOL bShow) {
    // This empties the list without deleting, so the caller should pass one that owns no objects.
    objs.fnRemoveAll();
    if (!::OpenClipboard(view->m_hWnd))
        return -1;
    const UINT format = VxObjectFormat();
    if (!format || !::IsClipboardFormatAvailable(format)) {
        ::CloseClipboard();
        return 0;
    }
    // The handle belongs to the clipboard: it is locked and unlocked but not freed, and the
    // objects have to be read from it before the clipboard is closed.
    HGLOBAL block = ::GetClipboardData(format);
    const BYTE* data = block ? static_cast<const BYTE*>(::GlobalLock(block)) : nullptr;
    if (!data) {
        ::CloseClipboard();
        RecordEdit(6005, 16, 1);
        if (bShow)
            ShowLastError(view->m_hWnd);
        return -1;
    }
    const BOOL ok = VxReadObjBlock(data, ::GlobalSize(block), objs, pTime);
    ::GlobalUnlock(block);
    ::CloseClipboard();
    return ok ? 1 : -1;
}
} // namespace

// A clipboard without the format is no failure: the result is TRUE with an empty list, so callers
// also check the number of objects. Objects that were read are taken to the time that came with
// the block and are all selected.
BOOL CVxView::fnReadClipboardObjs(CvxObjs& objs) {
    double t = 0;
    const int got = ReadClipboard(this, objs, &t, TRUE);
    if (got < 0)
        return FALSE;
    if (got > 0) {
        objs.fnGoTo(t);
        objs.fnSelectAll();
    }
    return TRUE;
}

// Works as fnReadClipboardObjs does, but a block that cannot be fetched brings up no message.
BOOL VxReadClipboardQuietly(CVxView* pView, CvxObjs& objs) {
    double t = 0;
    const int got = ReadClipboard(pView, objs, &t, FALSE);
    if (got > 0) {
        objs.fnGoTo(t);
        objs.fnSelectAll();
    }
    return got >= 0;
}

// ---------------------------------------------------------------- enabling

namespace {
// A list of none or one passes at once; a longer list passes only if it can be ungrouped.
BOOL IsWholeGroup(CvxObjs& objs) {
    if (objs.fnGetObjNo() < 2)
        return TRUE;
    CvxObjs copy;
    copy.Copy(objs);
    return copy.fnCanUngroup();
}
} // namespace

// Checks that the clipboard has the format but does not read the block: what the objects are like
// is judged from pList, which the caller supplies. Two command ids share each rule.
BOOL IsPasteAvailable(CVxView* pView, CvxObjs* pList, UINT nId) {
    if (!pView || !::OpenClipboard(pView->m_hWnd))
        return FALSE;
    const BOOL format = VxObjectFormat() && ::IsClipboardFormatAvailable(VxObjectFormat());
    ::CloseClipboard();
    if (!format)
        return FALSE;
    CVxDoc* doc = pView->GetDocument();
    CvxObjs& objs = doc->m_objs;
    const BOOL selection = CVxView::fnCurTool()->fnHasSelection(pView);
    const int selected = objs.fnGetSelObjNo();
    switch (nId) {
    case 33106:
    case 35073:
        // Pasting objects needs only the format, neither a selection nor a list.
        return TRUE;
    case 33107:
    case 35074: {
        if (!pList || pList->fnGetObjNo() != 1 || !selection)
            return FALSE;
        const int top = objs.fnGetTopSelObj();
        if (top < 0)
            return FALSE;
        const double t = objs.fnGetCurTime();
        // The top selected object must have a key at the current time. Time 0 counts without a
        // look at the keys, within 1e-6 to allow for rounding. At 0.5 without a key there the
        // paste is off.
        const BOOL keyed = std::fabs(t) <= 1e-6 || objs.fnGetObj(top)->fnGetMotion()->fnGetKeyOrder(t) >= 0;
        return keyed && !pView->fnSelHasGroupMember();
    }
    case 33108:
    case 35076: {
        // Several selected objects are accepted only when the selection can be ungrouped, so three
        // loose objects turn this paste off while one object or a group allows it.
        if (!selection || selected < 1 || (selected > 1 && !objs.fnCanUngroupSel()))
            return FALSE;
        if (!pList || pList->fnGetObjNo() == 0 || !IsWholeGroup(*pList))
            return FALSE;
        return pList->fnGetObj(0)->fnGetMotion()->fnHaveAnimation();
    }
    case 33109:
    case 35075:
        if (!selection || !pList || pList->fnGetObjNo() != 1 || (selected > 1 && !objs.fnCanUngroupSel()))
            return FALSE;
        // The paste takes path 0 of this object as the route, so an object with several paths is
        // not accepted.
        return pList->fnGetObj(0)->fnGetGraphics()->fnGetPathNo() == 1;
    default:
        return FALSE;
    }
}

// ---------------------------------------------------------------- Cut, Copy

void CVxView::OnEditCut() {
    if (VxIsPlaying())
        VxPlaybackHooks().stop();
    CVxDoc* doc = GetDocument();
    CvxObjs sel;
    {
        CWaitCursor wait;
        // Copying comes first: if it fails, the cut ends while the objects are still in the
        // document. The list only borrows them, so it is emptied without deleting.
        const BOOL ok = doc->m_objs.fnGetSelObjList(sel) && fnCopyToClipboard(sel);
        sel.fnRemoveAll();
        if (!ok) {
            ShowLastError(m_hWnd);
            return;
        }
    }
    const BOOL undo = IsUndoEnabled();
    if (undo) {
        CCutUndo* record = VxNewUndo<CCutUndo>();
        if (!record) {
            RecordEdit(C32ERR_NOMEMORY, 0, 0);
            ShowLastError(m_hWnd);
            return;
        }
        // A record the manager does not take still belongs to this function. The cut is then given
        // up before any object is removed.
        if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            delete record;
            return;
        }
    }
    fnHideToolMarks(nullptr, TRUE);
    // The area is measured while the objects are still selected; after the removal there would be
    // no selection to measure.
    CRectd paint = VxSelPaintBoth(doc);
    // With a record in place the objects are only taken out, so that undo can bring them back.
    // Without one they are deleted.
    if (undo)
        fnRemoveSelObjs();
    else
        fnDeleteSelObjs();
    // The hint object is really the address of a local CRectd. The views must read it as such for
    // VUH_REDRAW and must not keep the pointer after the call.
    doc->UpdateAllViews(nullptr, VUH_REDRAW, reinterpret_cast<CObject*>(&paint));
    fnUpdateNow();
    doc->SetModifiedFlag(TRUE);
}

void CVxView::OnEditCopy() {
    if (VxIsPlaying())
        VxPlaybackHooks().stop();
    CvxObjs sel;
    CWaitCursor wait;
    const BOOL ok = GetDocument()->m_objs.fnGetSelObjList(sel) && fnCopyToClipboard(sel);
    sel.fnRemoveAll();
    if (!ok)
        ShowLastError(m_hWnd);
}

// ---------------------------------------------------------------- placing

CPointd CVxView::fnGetVisibleCenter() {
    CRect client;
    GetClientRect(&client);
    CRect visible;
    // Centres on the part of the canvas that is in view: with a client area from 0 to 800 and a
    // canvas from 100 to 1000, x is (100 + 800) / 2 = 450. If no part of the canvas is in view,
    // the middle of the whole canvas is used.
    if (!visible.IntersectRect(client, fnCanvasRect()))
        visible = fnCanvasRect();
    return fnClientToDoc(CPoint((visible.left + visible.right) >> 1, (visible.top + visible.bottom) >> 1));
}

void CVxView::fnCenterPastedObjs(CvxObjs& objs) {
    const CPointd centre = fnGetVisibleCenter();
    CRectd r;
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        r.UnionRect(objs.fnGetObj(i)->fnGetObjRect());
    // One offset for all objects keeps their places relative to each other. If together they cover
    // (0, 0) to (200, 100) and the centre is (300, 200), each moves by (200, 150).
    const CPointd d(centre.x - (r.left + r.right) / 2.0, centre.y - (r.top + r.bottom) / 2.0);
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        objs.fnGetObj(i)->fnMove(d);
}

void MoveObjToViewCenter(CVxView* pView, CvxObj* pObj) {
    const CPointd centre = pView->fnGetVisibleCenter();
    const CRectd r = pObj->fnGetObjRect();
    pObj->fnMove(CPointd(centre.x - (r.left + r.right) / 2.0, centre.y - (r.top + r.bottom) / 2.0));
}

// ---------------------------------------------------------------- Paste Object

void CVxView::OnEditPasteObject() {
    if (VxIsPlaying())
        VxPlaybackHooks().stop();
    EndToolAction(FALSE);
    CVxDoc* doc = GetDocument();
    // Until the document takes the objects, every early return deletes them through this list.
    OwnedList clip;
    {
        CWaitCursor wait;
        if (!fnReadClipboardObjs(clip.objs))
            return;
    }
    if (clip.objs.fnGetObjNo() == 0)
        return;
    fnHideToolMarks(nullptr, TRUE);
    // The old selection goes first, so that only the pasted objects are selected in the end.
    fnDeselectAll();
    const double t = doc->m_objs.fnGetCurTime();
    clip.objs.fnGoTo(t);
    for (int i = 0; i < clip.objs.fnGetObjNo(); ++i) {
        CvxObj* o = clip.objs.fnGetObj(i);
        // The permanent key is added with the object at time 0, and the keys are then fitted to
        // this document's frame count, which may differ from that of the source. The object stays
        // at time 0 for the centring below.
        o->fnGoTo(0.0, TRUE);
        o->fnAddPermKey();
        o->fnGetMotion()->fnRemapKeys(doc->m_nFrameCount);
    }
    fnCenterPastedObjs(clip.objs);
    // Only after the centring do the objects go to the document's current time, which is where
    // they are shown and selected.
    for (int i = 0; i < clip.objs.fnGetObjNo(); ++i)
        clip.objs.fnGetObj(i)->fnGoTo(t, TRUE);
    if (!fnAddObjs(&clip.objs, nullptr)) {
        fnShowToolMarks(nullptr, TRUE);
        return;
    }
    // The document holds them now.
    CvxObjs pasted;
    // The second list keeps the pointers for selecting. The owning list must then be emptied, or
    // its destructor would delete objects the document now holds.
    pasted.Copy(clip.objs);
    clip.objs.fnRemoveAll();
    doc->m_objs.fnSelectObjs(pasted);
    fnShowToolMarks(nullptr, TRUE);
    if (VxTools().fnGetCurToolId() == VXTOOL_MOVINGPATH)
        if (CMovingPathTool* tool = MotionTool())
            tool->fnCheckSizeLimit(this);
    {
        CWaitCursor wait;
        fnInvalidateSel(FALSE);
        doc->UpdateAllViews(nullptr, VUH_INVALIDATE_SEL);
    }
    VxNotifyFrame(this, VXN_STYLECHANGE, 0, 0);
    pasted.fnRemoveAll();
    if (IsUndoEnabled()) {
        CInsertObjsUndo* record = VxNewUndo<CInsertObjsUndo>(33106u);
        if (!record)
            RecordEdit(C32ERR_NOMEMORY, 1, 0);
        else if (!doc->fnGetUndoMgr()->fnAddUndo(record, this))
            delete record;
    }
    // The paste is in the document whether or not a record keeps it.
    doc->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------- Paste Object Style

void ApplyStyleToSel(CVxView* pView, const CzStyle* pStyle, int nMask) {
    CVxDoc* doc = pView->GetDocument();
    CvxObjs& objs = doc->m_objs;
    pView->fnHideToolMarks(nullptr, TRUE);
    CRectd paint = VxSelPaintBoth(doc);
    objs.fnSelSetStyle(objs.fnGetCurTime(), pStyle, nMask);
    // The area covers the selection before and after the change, because a new style can make an
    // object paint a larger or a smaller region. Measuring only once could leave old pixels or
    // miss new ones.
    paint.UnionRect(VxSelPaintBoth(doc));
    pView->fnShowToolMarks(nullptr, TRUE);
    {
        CWaitCursor wait;
        doc->UpdateAllViews(nullptr, VUH_REDRAW, reinterpret_cast<CObject*>(&paint));
    }
    VxNotifyFrame(pView, VXN_STYLECHANGE, 0, 0);
}

void CVxView::OnEditPasteStyle() {
    CPasteStyleDlg dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    CVxDoc* doc = GetDocument();
    OwnedList clip;
    if (!fnReadClipboardObjs(clip.objs) || clip.objs.fnGetObjNo() == 0)
        return;
    CzKeyParam key;
    CvxObj* last = clip.objs.fnGetObj(clip.objs.fnGetObjNo() - 1);
    // The key is read at the time stored with the block, where fnReadClipboardObjs left the list.
    // This has to happen before the list goes to the document's time below.
    if (!last->fnGetKey(clip.objs.fnGetCurTime(), &key)) {
        ShowLastError(m_hWnd);
        return;
    }
    clip.objs.fnGoTo(doc->m_objs.fnGetCurTime());
    // A copy of its own, used both for the undo record and for the change itself.
    const CzStyle style = *key.fnGetStyle();
    if (IsUndoEnabled()) {
        // The record is made before the style is applied, while the selection still has its old
        // style.
        CVxUndo* record = VxStylePanel()->fnCreateStyleUndo(&style, dialog.m_nMask);
        if (!record) {
            RecordEdit(C32ERR_NOMEMORY, 2, 0);
            ShowLastError(m_hWnd);
            return;
        }
        // Replaces the name id from the style panel with the id of this command, so the step is
        // listed as a paste.
        record->m_nNameId = 33107;
        if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            delete record;
            return;
        }
    }
    ApplyStyleToSel(this, &style, dialog.m_nMask);
    doc->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------- moving-path pastes

void CVxView::OnEditPasteMotion() {
    CVxDoc* doc = GetDocument();
    OwnedList clip;
    if (!fnReadClipboardObjs(clip.objs) || clip.objs.fnGetObjNo() == 0)
        return;
    const double t = doc->m_objs.fnGetCurTime();
    clip.objs.fnGoTo(t);
    CvxObj* source = clip.objs.fnGetObj(clip.objs.fnGetObjNo() - 1);
    CvxObjs sel;
    if (!doc->m_objs.fnGetSelObjList(sel) || sel.fnGetObjNo() == 0)
        return;
    CPasteMotionDlg dialog(this);
    // The selection list borrows the document's objects, so this and each later exit empties it
    // without deleting them.
    if (dialog.DoModal() != IDOK) {
        sel.fnRemoveAll();
        return;
    }
    const int flags = dialog.m_nFlags;
    // The keys are completed and fitted to the document's frame count before the motion is copied
    // for undo, so the record and the paste both work from the fitted keys.
    source->fnAddPermKey();
    source->fnGetMotion()->fnRemapKeys(doc->m_nFrameCount);
    VxToolButtons().fnSelectTool(VXTOOL_MOVINGPATH);
    CMovingPathTool* tool = MotionTool();
    if (IsUndoEnabled()) {
        auto applied = std::make_unique<CzMotionPath>();
        auto old = std::make_unique<CzMotionPath>();
        CSelKeyStates states;
        // Bit 1 of the flags asks for the route and bit 2 for the keys: 1 gives the route alone, 3
        // gives both. The old motion is saved whole in either case.
        int parts = ((flags & 1) ? MOTION_ROUTE : 0) | ((flags & 2) ? MOTION_KEYS : 0);
        BOOL ok = applied->fnCopyMotion(source->fnGetMotion(), parts) &&
                  old->fnCopyMotion(sel.fnGetObj(0)->fnGetMotion(), MOTION_ROUTE | MOTION_KEYS);
        // A paste of the route alone needs no key states, so they are captured only for other
        // flags.
        if (ok && flags != 1)
            ok = states.fnCapture(sel, t);
        CVxUndo* record =
            ok ? VxNewMotionCopyUndo(20237, old.get(), applied.get(), flags != 1 ? &states : nullptr, t, flags)
               : nullptr;
        if (!record) {
            sel.fnRemoveAll();
            int code = 0;
            // A step that failed above may have recorded its own reason. Lack of memory is
            // recorded only when there is none, so the message shows the more exact error.
            c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
            if (code == 0)
                RecordEdit(C32ERR_NOMEMORY, 4, 0);
            ShowLastError(m_hWnd);
            return;
        }
        // The record owns both motions once it exists. Until then the smart pointers free them,
        // which covers the failing way out.
        old.release();
        applied.release();
        if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            delete record;
            sel.fnRemoveAll();
            return;
        }
    }
    sel.fnRemoveAll();
    source->fnAddPermKey();
    if (!tool || !tool->fnPasteMotion(this, source->fnGetMotion(), flags)) {
        ShowLastError(m_hWnd);
        return;
    }
    // The size limit is checked only when more than the route was pasted and the moving-path tool
    // is still the current one.
    if (flags != 1 && VxTools().fnGetCurToolId() == VXTOOL_MOVINGPATH)
        tool->fnCheckSizeLimit(this);
    doc->SetModifiedFlag(TRUE);
}

void CVxView::OnEditPasteObjAsMotion() {
    CVxDoc* doc = GetDocument();
    CvxObjs sel;
    if (!doc->m_objs.fnGetSelObjList(sel))
        return;
    OwnedList clip;
    if (!fnReadClipboardObjs(clip.objs) || clip.objs.fnGetObjNo() == 0 || sel.fnGetObjNo() == 0) {
        sel.fnRemoveAll();
        return;
    }
    const double t = doc->m_objs.fnGetCurTime();
    clip.objs.fnGoTo(t);
    VxToolButtons().fnSelectTool(VXTOOL_MOVINGPATH);
    CMovingPathTool* tool = MotionTool();
    auto path = std::make_unique<CzPath>();
    // The path is copied because the clipboard object is deleted when this method returns. The
    // first path of the first object is taken; IsPasteAvailable asks for one object with exactly
    // one path.
    BOOL assign = path->fnCopyPath(clip.objs.fnGetObj(0)->fnGetGraphics()->fnGetPath(0));
    if (assign && IsUndoEnabled()) {
        auto old = std::make_unique<CzMotionPath>();
        // The record gets its own copy of the path, since the original is still needed for the
        // tool call below.
        auto kept = std::make_unique<CzPath>();
        CVxUndo* record = nullptr;
        if (old->fnCopyMotion(sel.fnGetObj(0)->fnGetMotion(), MOTION_ROUTE | MOTION_KEYS) &&
            kept->fnCopyPath(path.get()))
            record = VxNewPathPairUndo(20237, old.get(), kept.get(), t);
        if (!record) {
            int code = 0;
            c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
            if (code == 0)
                RecordEdit(C32ERR_NOMEMORY, 3, 0);
            ShowLastError(m_hWnd);
            // Clearing the flag instead of returning lets the failure pass through the shared
            // clean-up of the selection list below.
            assign = FALSE;
        } else {
            old.release();
            kept.release();
            if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
                delete record;
                assign = FALSE;
            }
        }
    }
    sel.fnRemoveAll();
    if (assign) {
        // The document counts as modified only when the tool reports success with the new path.
        if (!tool || !tool->fnRemoveMotion(this, path.get()))
            ShowLastError(m_hWnd);
        else
            doc->SetModifiedFlag(TRUE);
    }
}

// ---------------------------------------------------------------- import progress

int CALLBACK ImportProgressProc(int nCode, DWORD dwValue, LONG) {
    // Codes 10, 20 and 30 begin, step and end the progress display, and 40, 50 and 60 do the same
    // for a second pass. The result is 1 to go on, also for unknown codes and without a status
    // bar.
    const int nValue = static_cast<int>(dwValue);
    CVxStatusBar* bar = VxStatusBar();
    switch (nCode) {
    case 10:
    case 40:
        if (bar)
            bar->fnBeginProgress(VxString(IDS_READ_VECTOR_DATA), nValue, TRUE);
        return 1;
    case 20:
    case 50:
        // The one way to a result of -1: the status bar answers the step with FALSE.
        if (bar && !bar->fnStepProgress(nValue))
            return -1;
        return 1;
    case 30:
    case 60:
        if (bar) {
            bar->fnEndProgress();
            bar->fnClearMessage();
        }
        return 1;
    default:
        return 1;
    }
}
