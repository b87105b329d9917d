// The drawing view's object helpers and the Edit menu: the history
// commands, Delete, Duplicate, the order commands, Align, Group, Ungroup,
// Select All and None, the snap switches and the enabling of every Edit
// command.

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/view/VxClipboard.h"
#include "vectorapp/view/VxEditDlgs.h"
#include "vectorapp/view/VxStyleSeam.h"
#include "vectorapp/view/VxUndoSteps.h"

namespace {
// Carries out changes to the document's object list for the view and keeps the other views, the
// frame and the undo history in step with them. The small helpers change the list and then send a
// numbered update to the views or a selection notice to the frame, and the menu commands are built
// on them or on the list directly. Delete, Align, Group and Ungroup file their undo record before
// they touch an object and give up if that fails. Duplicate and the order commands file it
// afterwards and keep the change even without a record. The undo manager owns a record only once
// fnAddUndo has accepted it.
constexpr DWORD kMinFree = 524288;

// Only stores the error, with nFunction telling which command failed. Each caller follows it with
// ShowLastError to display it.
void RecordNoMemory(int nFunction) {
    c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_EDIT, nFunction, 0);
}
} // namespace

// ---------------------------------------------------------------- object helpers

BOOL CVxView::fnInsertObj(int nIndex, CvxObj* pObj, const CzStyle* pStyle) {
    CVxDoc* doc = GetDocument();
    if (!doc->m_objs.fnInsertObj(nIndex, pObj, pStyle))
        return FALSE;
    // Sent only after the list has taken the object, so a failed insertion causes no update.
    doc->UpdateAllViews(nullptr, 9, pObj);
    return TRUE;
}

// Appends by inserting at the current count: with three objects, indexes 0 to 2, the new one gets
// index 3 and lies on top.
BOOL CVxView::fnAddObj(CvxObj* pObj, const CzStyle* pStyle) {
    return fnInsertObj(GetDocument()->m_objs.fnGetObjNo(), pObj, pStyle);
}

BOOL CVxView::fnInsertObjs(const CvxIndexArray& at, CvxObjs* pObjs, const CzStyle* pStyle) {
    CVxDoc* doc = GetDocument();
    if (!doc->m_objs.fnInsertObjs(at, *pObjs, pStyle))
        return FALSE;
    // One update carries the whole batch, so the views are not updated once per object.
    doc->UpdateAllViews(nullptr, 11, pObjs);
    return TRUE;
}

BOOL CVxView::fnAddObjs(CvxObjs* pObjs, const CzStyle* pStyle) {
    CVxDoc* doc = GetDocument();
    if (!doc->m_objs.fnAddObjs(*pObjs, pStyle))
        return FALSE;
    doc->UpdateAllViews(nullptr, 11, pObjs);
    return TRUE;
}

// Update 14 goes out before the list changes, while the selected objects are still in place. With
// nothing selected neither the views nor the frame hear of it.
void CVxView::fnRemoveSelObjs() {
    CVxDoc* doc = GetDocument();
    if (doc->m_objs.fnGetSelObjNo() == 0)
        return;
    doc->UpdateAllViews(nullptr, 14);
    doc->m_objs.fnRemoveSel();
    VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
}

// Same order of steps as fnRemoveSelObjs, but through fnDeleteSel. OnEditDelete takes this path
// when undo is off and no record has been filed.
void CVxView::fnDeleteSelObjs() {
    CVxDoc* doc = GetDocument();
    if (doc->m_objs.fnGetSelObjNo() == 0)
        return;
    doc->UpdateAllViews(nullptr, 14);
    doc->m_objs.fnDeleteSel();
    VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
}

// Returns whether the selection changed, and notifies the frame only then.
BOOL CVxView::fnSelectObj(int nIndex, BOOL bToggle, BOOL bDeselectFirst) {
    CvxObjs& objs = GetDocument()->m_objs;
    // An object that is already the sole selection needs no work. A toggle must not stop here,
    // since it may have to deselect that same object.
    if (!bToggle && objs.fnGetExclusiveSelObj() == nIndex)
        return FALSE;
    BOOL changed = FALSE;
    // The result is kept so that the frame is told even when the old selection is cleared but
    // nIndex then cannot be selected.
    if (bDeselectFirst)
        changed = objs.fnDeselectAll() ? TRUE : FALSE;
    if (objs.fnSelectObj(nIndex, bToggle, TRUE))
        changed = TRUE;
    if (changed)
        VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
    return changed;
}

// Turns the pointer into its index for fnSelectObj. A negative order means the object is not in
// the list, and the selection then stays as it is.
BOOL CVxView::fnSelectObjPtr(CvxObj* pObj, BOOL bToggle, BOOL bDeselectFirst) {
    const int at = GetDocument()->m_objs.fnGetObjOrder(pObj, 0);
    if (at < 0)
        return FALSE;
    return fnSelectObj(at, bToggle, bDeselectFirst);
}

void CVxView::fnSelectObjsByIndex(const CvxIndexArray& at, BOOL bDeselectFirst) {
    CvxObjs& objs = GetDocument()->m_objs;
    // Leaving early for an identical selection spares the frame a notice about nothing.
    if (objs.fnIsSameSelection(at))
        return;
    // Without bDeselectFirst the objects selected so far are not cleared first.
    if (bDeselectFirst)
        objs.fnDeselectAll();
    objs.fnSelectObjs(at);
    VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
}

// Counterpart of fnSelectObjsByIndex that takes the objects themselves and reports whether it did
// anything. pObjs is dereferenced at once and must not be null.
BOOL CVxView::fnSelectObjList(CvxObjs* pObjs, BOOL bDeselectFirst) {
    CvxObjs& objs = GetDocument()->m_objs;
    if (objs.fnIsSameSelection(*pObjs))
        return FALSE;
    if (bDeselectFirst)
        objs.fnDeselectAll();
    objs.fnSelectObjs(*pObjs);
    VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
    return TRUE;
}

void CVxView::fnSelectAll() {
    if (GetDocument()->m_objs.fnSelectAll())
        VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
}

// A null rectangle is accepted and leaves the selection alone.
void CVxView::fnSelectByRect(const CRectd* pRect, BOOL bInside, BOOL bToggle) {
    if (pRect && GetDocument()->m_objs.fnSelectByRect(*pRect, bInside, bToggle))
        VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
}

void CVxView::fnDeselectAll() {
    if (GetDocument()->m_objs.fnDeselectAll())
        VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
}

CRectd CVxView::fnGetSelPaintRect() {
    return GetDocument()->m_objs.fnGetSelPaintRect(m_nDisplayMode == VXMODE_WIREFRAME);
}

// Call this after the change, with both rectangles measured before it. Each is widened by the
// selection's present bounds, so the area the objects left and the area they now cover are both
// repainted.
void CVxView::fnRedrawChange(const CRect& before, const CRectd& paintBefore) {
    CVxDoc* doc = GetDocument();
    CRect client = before;
    client.UnionRect(client, fnDocToClientRect(fnGetSelPaintRect()));
    // This view is invalidated in client pixels. The other views get the document rectangle below,
    // as each must convert it for itself.
    fnInvalidate(client, FALSE, FALSE);
    CRectd paint = paintBefore;
    paint.UnionRect(VxSelPaintBoth(doc));
    // The hint is really a CRectd and VUH_REDRAW tells the receiver so. Pointing at a local works
    // because UpdateAllViews calls the views before it returns.
    doc->UpdateAllViews(this, VUH_REDRAW, reinterpret_cast<CObject*>(&paint));
}

namespace {
// Wraps an operation on the selection in the steps that resizing, rotating and skewing share:
// measure, send update 14, change, send update 13, repaint. A failing op still gets update 13 and
// the repaint, so the two updates stay paired. It files no undo record itself.
template <class Op> BOOL TransformSel(CVxView* view, Op&& op) {
    CVxDoc* doc = view->GetDocument();
    const CRect before = view->fnDocToClientRect(view->fnGetSelPaintRect());
    const CRectd paint = VxSelPaintBoth(doc);
    doc->UpdateAllViews(nullptr, 14);
    const BOOL ok = op(doc->m_objs);
    doc->UpdateAllViews(nullptr, 13);
    view->fnRedrawChange(before, paint);
    return ok;
}
} // namespace

BOOL CVxView::fnResizeSel(const tagRSXFORM* pXform) {
    return TransformSel(this, [&](CvxObjs& objs) { return objs.fnResizeSel(pXform); });
}

BOOL CVxView::fnRotateSel(const tagRTXFORM* pXform) {
    return TransformSel(this, [&](CvxObjs& objs) { return objs.fnRotateSel(pXform); });
}

BOOL CVxView::fnSkewSel(const tagSKXFORM* pXform) {
    return TransformSel(this, [&](CvxObjs& objs) { return objs.fnSkewSel(pXform); });
}

// ---------------------------------------------------------------- history

void CVxView::OnEditUndo() {
    // The tool's action and any playback are ended first, so that neither goes on working with
    // objects the undo step is about to change.
    EndToolAction(FALSE);
    if (VxIsPlaying())
        VxPlaybackHooks().stop();
    CVxUndoMgr* mgr = GetDocument()->fnGetUndoMgr();
    // An empty or switched-off history is passed over silently. The error is shown only when a
    // step was tried and failed.
    if (mgr->fnGetUndoLevel() > 0 && mgr->fnGetUndoCount() > 0 && !mgr->fnDoUndo(this))
        ShowLastError(m_hWnd);
}

void CVxView::OnEditRedo() {
    EndToolAction(FALSE);
    if (VxIsPlaying())
        VxPlaybackHooks().stop();
    CVxUndoMgr* mgr = GetDocument()->fnGetUndoMgr();
    // Same rule as in OnEditUndo, but judged by the redo count.
    if (mgr->fnGetUndoLevel() > 0 && mgr->fnGetRedoCount() > 0 && !mgr->fnDoRedo(this))
        ShowLastError(m_hWnd);
}

void CVxView::OnEditClearHistory() {
    GetDocument()->fnGetUndoMgr()->fnClearUndo();
}

// ---------------------------------------------------------------- Delete, Duplicate

void CVxView::OnEditDelete() {
    // The current tool is asked first. If it handles the command, for instance on a selection of
    // its own, the selected objects are not deleted.
    if (fnCurTool()->fnOnDelete())
        return;
    if (!zlCheckMinMemory(1, kMinFree))
        return;
    CVxDoc* doc = GetDocument();
    const BOOL undo = IsUndoEnabled();
    if (undo) {
        // The record is filed while the objects are still in the list and selected. If it can't be
        // made or is refused, the command ends with the drawing unchanged.
        CDeleteUndo* record = VxNewUndo<CDeleteUndo>();
        if (!record) {
            RecordNoMemory(11);
            ShowLastError(m_hWnd);
            return;
        }
        if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            // A refused record still belongs to this command.
            delete record;
            return;
        }
    }
    doc->SetModifiedFlag(TRUE);
    fnHideToolMarks(nullptr, TRUE);
    // Measured before the removal, because afterwards there is no selection left to measure.
    CRectd paint = fnGetSelPaintRect();
    const CRect client = fnDocToClientRect(paint);
    // With a record filed the objects are only taken out of the list; without one they are
    // deleted.
    if (undo)
        fnRemoveSelObjs();
    else
        fnDeleteSelObjs();
    fnInvalidate(client, FALSE, FALSE);
    doc->UpdateAllViews(this, VUH_REDRAW, reinterpret_cast<CObject*>(&paint));
}

// Makes independent copies by writing src to a memory file and reading it back into out. On
// success the caller owns the objects in out; on failure out is empty.
BOOL VxCopyObjsThroughArchive(const CvxObjs& src, CvxObjs& out) {
    try {
        CSharedFile file(0x2002u, 4096);
        {
            CArchive store(&file, CArchive::store, 4096);
            store << src;
            // Closing flushes the archive's buffer into the file. Without it the load below could
            // miss the last part of the data.
            store.Close();
        }
        // Writing left the position at the end of the file, so it must go back before loading.
        file.SeekToBegin();
        CArchive load(&file, CArchive::load, 4096);
        load >> out;
        load.Close();
        return TRUE;
    } catch (CException* e) {
        // An MFC exception caught by pointer is freed through its own Delete.
        e->Delete();
    } catch (...) {
    }
    // Loading may have stopped halfway, so the objects read so far are destroyed.
    out.fnDeleteAll();
    return FALSE;
}

void CVxView::OnEditDuplicate() {
    CWaitCursor wait;
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    // This list only borrows the document's objects, so it is emptied with fnRemoveAll. The copies
    // belong to this method until the document takes them, so a failure destroys them with
    // fnDeleteAll.
    CvxObjs sel;
    CvxObjs copies(objs.fnGetCurTime());
    CvxIndexArray sources;
    auto fail = [&] {
        copies.fnDeleteAll();
        sel.fnRemoveAll();
        RecordNoMemory(12);
        ShowLastError(m_hWnd);
    };
    if (!objs.fnGetSelObjList(sel) || !VxCopyObjsThroughArchive(sel, copies))
        return fail();
    sel.fnRemoveAll();
    // The positions of the originals are noted now, while they are still the selection, because
    // the undo record needs them further down.
    if (!objs.fnGetSelObjList(sources) || !zlCheckMinMemory(0, kMinFree))
        return fail();
    // The copies come back at time 0; they follow the document's time.
    if (std::fabs(objs.fnGetCurTime()) > 1e-6 && !copies.fnGoTo(objs.fnGetCurTime()))
        return fail();
    // The copies are shifted by 10 on both axes only if fnIsMoveInside accepts the move for them.
    // Otherwise they lie exactly over their originals.
    const CPointd offset(10.0, 10.0);
    if (copies.fnGetObjNo() > 0 && doc->fnIsMoveInside(copies, offset))
        for (int i = 0; i < copies.fnGetObjNo(); ++i)
            copies.fnGetObj(i)->fnMove(offset);
    if (!fnAddObjs(&copies, nullptr))
        return fail();
    fnHideToolMarks(nullptr, TRUE);
    // The selection is switched on the list itself instead of through the view's helpers, so the
    // frame gets a single notice at the end.
    objs.fnDeselectAll();
    objs.fnSelectObjs(copies);
    if (IsUndoEnabled()) {
        // Filed after the copies were added. A missing or refused record costs the undo step, not
        // the copies.
        if (CDuplicateUndo* record = VxNewUndo<CDuplicateUndo>()) {
            record->m_indices.Copy(sources);
            if (!doc->fnGetUndoMgr()->fnAddUndo(record, this))
                delete record;
        } else {
            // The copies stay in the document without a record.
            RecordNoMemory(12);
            ShowLastError(m_hWnd);
        }
    }
    // The document owns the copies by now, so the local list must let go of them without
    // destroying them.
    copies.fnRemoveAll();
    VxNotifyFrame(this, VXN_SELCHANGE, 0, 0);
    fnShowToolMarks(nullptr, TRUE);
    fnInvalidateSel(FALSE);
    doc->UpdateAllViews(this, VUH_INVALIDATE_SEL);
    doc->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------- order

void CVxView::fnOrderCommand(UINT nId) {
    // Serves the five order commands. The highest index is the top of the drawing and index 0 the
    // bottom.
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    const int n = objs.fnGetObjNo();
    if (n == 0)
        return;
    const bool towardsTop = nId == 33112 || nId == 33113;
    // A selection that already includes the end object in the direction of travel is not moved. Of
    // five objects with 1 and 4 selected, neither Bring command does anything. Reversing has no
    // direction and is exempt.
    if (nId != 33116 && objs.fnIsObjSelected(towardsTop ? n - 1 : 0))
        return;
    // Positions moved, positive towards the top and negative towards the bottom, kept for the undo
    // record. It stays 0 for a reversal.
    int shift = 0;
    switch (nId) {
    case 33112:
        shift = objs.fnBringSelToFront();
        break;
    case 33113:
        objs.fnBringSelForward(1);
        shift = 1;
        break;
    case 33114:
        shift = -objs.fnSendSelToBack();
        break;
    case 33115:
        objs.fnSendSelBackward(1);
        shift = -1;
        break;
    default:
        objs.fnReverseSelOrder();
        // A reversal can put another object on top of the selection, so the style is loaded again.
        VxLoadTopStyle(this);
        break;
    }
    doc->UpdateAllViews(nullptr, 5);
    if (IsUndoEnabled()) {
        COrderUndo* record = VxNewUndo<COrderUndo>(nId);
        if (!record) {
            // Indexed by the command's distance from 33112, so the table must follow the order of
            // the ids: 33114 gives entry 2, function 8.
            static const int kFunction[] = {7, 6, 8, 9, 10};
            RecordNoMemory(kFunction[nId - 33112]);
            ShowLastError(m_hWnd);
        } else {
            record->m_nShift = shift;
            if (!doc->fnGetUndoMgr()->fnAddUndo(record, this))
                delete record;
        }
    }
    // The order changed whether or not a record keeps it.
    doc->SetModifiedFlag(TRUE);
}

void CVxView::OnEditBringToFront() {
    fnOrderCommand(33112);
}
void CVxView::OnEditBringForward() {
    fnOrderCommand(33113);
}
void CVxView::OnEditSendToBack() {
    fnOrderCommand(33114);
}
void CVxView::OnEditSendBackward() {
    fnOrderCommand(33115);
}
void CVxView::OnEditReverse() {
    fnOrderCommand(33116);
}

// ---------------------------------------------------------------- Align

void CVxView::OnEditAlign() {
    CAlignDlg dialog(this);
    // A negative choice means that axis is not aligned. With both negative there is nothing to do,
    // and no record is filed.
    if (dialog.DoModal() != IDOK || (dialog.m_nHorz < 0 && dialog.m_nVert < 0) || !zlCheckMinMemory(1, kMinFree))
        return;
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    if (IsUndoEnabled()) {
        CAlignUndo* record = VxNewUndo<CAlignUndo>();
        if (!record || !doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            // Covers both failures, since deleting a null pointer does nothing.
            delete record;
            RecordNoMemory(5);
            ShowLastError(m_hWnd);
            return;
        }
    }
    // The selection's common rectangle is the reference: 0, 1 and 2 stand for its near edge,
    // centre and far edge on each axis. From 100 to 300 these are 100, 200 and 300. A negative
    // choice leaves the coordinate at 0 and reaches fnMoveSelTo as the scheme.
    const CRectd r = objs.fnGetSelRect();
    CPointd pt(0, 0);
    switch (dialog.m_nHorz) {
    case 0:
        pt.x = r.left;
        break;
    case 1:
        pt.x = r.IsRectEmpty() ? r.left : r.left + (r.right - r.left) / 2;
        break;
    case 2:
        pt.x = r.right;
        break;
    }
    switch (dialog.m_nVert) {
    case 0:
        pt.y = r.top;
        break;
    case 1:
        pt.y = r.IsRectEmpty() ? r.top : r.top + (r.bottom - r.top) / 2;
        break;
    case 2:
        pt.y = r.bottom;
        break;
    }
    // Both measurements must come before fnMoveSelTo, as fnRedrawChange can only find the new
    // place by itself.
    const CRect before = fnDocToClientRect(fnGetSelPaintRect());
    const CRectd paint = VxSelPaintBoth(doc);
    doc->UpdateAllViews(nullptr, 14);
    fnHideToolMarks(nullptr, TRUE);
    objs.fnMoveSelTo(pt, static_cast<AlignScheme>(dialog.m_nHorz), static_cast<AlignScheme>(dialog.m_nVert));
    fnShowToolMarks(nullptr, TRUE);
    doc->UpdateAllViews(nullptr, 13);
    fnRedrawChange(before, paint);
    doc->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------- groups

void CVxView::OnEditGroup() {
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    // Done ahead of the measuring and the undo record, so that both are taken with fnAddPermKey
    // already applied.
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        if (objs.fnIsObjSelected(i))
            objs.fnGetObj(i)->fnAddPermKey();
    const CRect before = fnDocToClientRect(fnGetSelPaintRect());
    const CRectd paint = VxSelPaintBoth(doc);
    if (IsUndoEnabled()) {
        CGroupUndo* record = VxNewUndo<CGroupUndo>();
        if (!record) {
            RecordNoMemory(13);
            ShowLastError(m_hWnd);
            return;
        }
        if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            delete record;
            return;
        }
    }
    objs.fnGroupSel();
    // Acts on the selection as fnGroupSel left it, so it has to follow the grouping.
    objs.fnSelClearMotion(MOTION_ROUTE | MOTION_KEYS);
    fnRedrawChange(before, paint);
    VxLoadTopStyle(this);
    doc->SetModifiedFlag(TRUE);
}

void CVxView::OnEditUngroup() {
    CVxDoc* doc = GetDocument();
    CvxObjs& objs = doc->m_objs;
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        if (objs.fnIsObjSelected(i))
            objs.fnGetObj(i)->fnAddPermKey();
    // Asked before a record is filed, so any answer but Yes leaves the history as it was.
    if (doc->fnIsSelOutside()) {
        ::MessageBeep(MB_ICONINFORMATION);
        if (VxMessageBoxId(IDS_OBJECTS_OUTSIDE, MB_YESNO | MB_ICONINFORMATION, m_hWnd) != IDYES)
            return;
    }
    if (IsUndoEnabled()) {
        const int top = objs.fnGetTopSelObj();
        CvxObj* topObj = top >= 0 ? objs.fnGetObj(top) : nullptr;
        if (topObj)
            topObj->fnAddPermKey();
        // The record takes the motion of the topmost selected object, or null if nothing is
        // selected. It is built before ungrouping and clearing, which alter what it is read from.
        CMotionUndo* record = VxNewUndo<CMotionUndo>(33119u, topObj ? topObj->fnGetMotion() : nullptr);
        if (!record) {
            RecordNoMemory(14);
            ShowLastError(m_hWnd);
            return;
        }
        if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            delete record;
            return;
        }
    }
    const CRect before = fnDocToClientRect(fnGetSelPaintRect());
    const CRectd paint = VxSelPaintBoth(doc);
    objs.fnUngroupSel();
    objs.fnSelClearMotion(MOTION_ROUTE | MOTION_KEYS);
    VxLoadTopStyle(this);
    fnRedrawChange(before, paint);
    doc->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------- selection, snap

void CVxView::OnEditSelectAll() {
    EndToolAction(FALSE);
    fnHideToolMarks(nullptr, TRUE);
    fnSelectAll();
    fnShowToolMarks(nullptr, TRUE);
    // Invalidated after selecting, when the selection covers all that needs repainting.
    fnInvalidateSel(FALSE);
}

void CVxView::OnEditSelectNone() {
    fnHideToolMarks(nullptr, TRUE);
    // Here the order is the reverse of OnEditSelectAll: once deselected, the old selection could
    // no longer be found for repainting.
    fnInvalidateSel(FALSE);
    fnDeselectAll();
    fnShowToolMarks(nullptr, TRUE);
}

void CVxView::OnEditSnapGuides() {
    m_bSnapToGuides = !m_bSnapToGuides;
}

void CVxView::OnEditSnapGrid() {
    m_bSnapToGrid = !m_bSnapToGrid;
}

// ---------------------------------------------------------------- enabling

void CVxView::OnUpdateEditCommand(CCmdUI* pCmdUI) {
    // The history commands are settled first and so do not depend on the text editor. While the
    // editor is busy all the others are disabled.
    const UINT id = pCmdUI->m_nID;
    CVxDoc* doc = GetDocument();
    CVxUndoMgr* mgr = doc->fnGetUndoMgr();
    if (id == 33101 || id == 33102) {
        const bool undo = id == 33101;
        char name[48] = {0};
        // The step's name is fetched only if history is on and a step exists. If the name can't be
        // had, the command is disabled too.
        const bool have = mgr->fnGetUndoLevel() > 0 && (undo ? mgr->fnGetUndoCount() : mgr->fnGetRedoCount()) > 0 &&
                          (undo ? mgr->fnGetUndoString(name, sizeof name) : mgr->fnGetRedoString(name, sizeof name));
        if (have) {
            char text[128];
            std::snprintf(text, sizeof text, VxString(undo ? IDS_UNDO_NAMED : IDS_REDO_NAMED), name);
            pCmdUI->SetText(text);
        } else {
            // Sets the plain caption again, so that the name of an earlier step does not linger in
            // the menu.
            pCmdUI->SetText(VxString(undo ? IDS_UNDO_PLAIN : IDS_REDO_PLAIN));
        }
        pCmdUI->Enable(have);
        return;
    }
    if (id == 33103) {
        pCmdUI->Enable(mgr->fnGetUndoLevel() > 0 && (mgr->fnGetUndoCount() > 0 || mgr->fnGetRedoCount() > 0));
        return;
    }
    if (VxTextEditorBusy()) {
        pCmdUI->Enable(FALSE);
        return;
    }
    CvxObjs& objs = doc->m_objs;
    CTool* tool = fnCurTool();
    const int toolId = VxTools().fnGetCurToolId();
    const int n = objs.fnGetObjNo();
    // The tool decides what counts as a selection, so this can differ from the list's own count.
    const BOOL selection = tool->fnHasSelection(this);
    switch (id) {
    case 33106:
        pCmdUI->Enable(IsPasteAvailable(this, nullptr, id));
        return;
    case 33107:
    case 33108:
    case 33109: {
        // These commands depend on what the clipboard holds, so its objects are read into a
        // temporary list and destroyed again once the answer is known.
        CvxObjs clip;
        if (!VxReadClipboardQuietly(this, clip)) {
            pCmdUI->Enable(FALSE);
            return;
        }
        pCmdUI->Enable(IsPasteAvailable(this, &clip, id));
        clip.fnDeleteAll();
        return;
    }
    case 33110: {
        // The range test relies on the order of the tool ids. An empty drawing also disables the
        // command, as 0 selected equals 0 objects.
        const bool busyTool = toolId == VXTOOL_ENVELOPE || (toolId >= VXTOOL_ADJUST && toolId <= VXTOOL_TEXT);
        pCmdUI->Enable(!busyTool && objs.fnGetSelObjNo() != n);
        return;
    }
    case 33112:
    case 33113:
        // The same end test as in fnOrderCommand. Checking n first keeps index -1 from being asked
        // for.
        pCmdUI->Enable(selection && n > 0 && !objs.fnIsObjSelected(n - 1));
        return;
    case 33114:
    case 33115:
        pCmdUI->Enable(selection && n > 0 && !objs.fnIsObjSelected(0));
        return;
    case 33116:
    case 33117:
    case 33118:
        // Needs at least two selected objects, and is off while the selection can be ungrouped.
        pCmdUI->Enable(selection && objs.fnGetSelObjNo() > 1 && !objs.fnCanUngroupSel());
        return;
    case 33119:
        pCmdUI->Enable(selection && objs.fnCanUngroupSel() && toolId != VXTOOL_MOVINGPATH);
        return;
    case 33122:
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(m_bSnapToGuides ? 1 : 0);
        return;
    case 33123:
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(m_bSnapToGrid ? 1 : 0);
        return;
    default:
        pCmdUI->Enable(selection);
        return;
    }
}

// The in-place text editor's edited object; none until the editor exists.
BOOL VxTextEditorBusy() {
    // The hook is tested first because calling an empty std::function throws.
    return VxTextEditorHook() && VxTextEditorHook()();
}

// Returns a reference, so the editor installs itself by assignment. The static is built on first
// use and is ready however early that happens.
std::function<BOOL()>& VxTextEditorHook() {
    static std::function<BOOL()> hook;
    return hook;
}
