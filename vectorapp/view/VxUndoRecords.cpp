// The selection and object records: removal, insertion, order, groups,
// alignment, moves, shadows, styles, creation and ungrouping.

#include "vectorapp/view/VxUndoRecords.h"

#include <cmath>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CObjText.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxStyleSeam.h"
#include "vectorapp/view/VxUndoSteps.h"
#include "vectorapp/view/VxView.h"

// ---------------------------------------------------------------- states

BOOL VxWriteObjRecord(CvxObj* pObj, std::vector<BYTE>& out) {
    // Serializes the object into a byte vector. VxReadObjRecord is the counterpart and must make
    // the same choice between the text and the general operator, or the bytes would be read in
    // another layout.
    try {
        CMemFile file;
        {
            // The archive buffers its output, so it is closed inside this inner block before the
            // length of the file is asked for.
            CArchive ar(&file, CArchive::store);
            if (pObj->fnGetObjType() == CvxObj::OBJ_TEXT)
                ar << *static_cast<CObjText*>(pObj);
            else
                ar << *pObj;
            ar.Close();
        }
        const auto n = static_cast<UINT>(file.GetLength());
        out.resize(n);
        file.Seek(0, CFile::begin);
        // An empty record skips the read. Otherwise the full length has to arrive for the record
        // to count.
        if (n && file.Read(out.data(), n) != n)
            return FALSE;
        return TRUE;
    } catch (CException* e) {
        // MFC exceptions caught by pointer must be released with Delete. Both handlers then go on
        // to the common error report below.
        e->Delete();
    } catch (...) {
    }
    c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_RECORDS, 8, 0);
    return FALSE;
}

BOOL VxReadObjRecord(CvxObj* pObj, const std::vector<BYTE>& in) {
    try {
        // The file works directly on the vector's bytes without a copy. The const_cast is
        // acceptable because the archive is opened for loading and does not write.
        CMemFile file(const_cast<BYTE*>(in.data()), static_cast<UINT>(in.size()));
        CArchive ar(&file, CArchive::load);
        if (pObj->fnGetObjType() == CvxObj::OBJ_TEXT)
            ar >> *static_cast<CObjText*>(pObj);
        else
            ar >> *pObj;
        ar.Close();
        // The buffer belongs to the vector, so the file has to let go of it before it is
        // destroyed.
        file.Detach();
        // The load has just replaced the object's content, so the raster held by its graphics is
        // cleared and cannot be shown for the new content.
        pObj->fnGetGraphics()->fnClearRaster();
        return TRUE;
    } catch (CException* e) {
        e->Delete();
    } catch (...) {
    }
    c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_RECORDS, 8, 1);
    return FALSE;
}

BOOL CVxObjStates::fnCapture(const CvxObjs& objs) {
    // The records are built in a local vector and swapped in at the end. When one object fails,
    // the states held before remain unchanged.
    std::vector<std::vector<BYTE>> records(static_cast<size_t>(objs.fnGetObjNo()));
    for (int i = 0; i < objs.fnGetObjNo(); ++i)
        if (!VxWriteObjRecord(objs.fnGetObj(i), records[static_cast<size_t>(i)]))
            return FALSE;
    m_records.swap(records);
    return TRUE;
}

BOOL CVxObjStates::fnRestore(const CvxObjs& objs, double dTime) const {
    // Records and objects are matched by position alone, so the list must have the same objects in
    // the same order as at the capture. The count is the one mismatch that can be noticed here.
    if (static_cast<size_t>(objs.fnGetObjNo()) != m_records.size())
        return FALSE;
    for (int i = 0; i < objs.fnGetObjNo(); ++i) {
        CvxObj* o = objs.fnGetObj(i);
        // Noted before the load, because the load replaces the object's state. An object that was
        // selected is selected again afterwards, so the restore does not depend on the selection
        // stored in the record.
        const BOOL selected = o->fnIsSelected();
        if (!VxReadObjRecord(o, m_records[static_cast<size_t>(i)]))
            return FALSE;
        if (selected)
            o->fnSelect(FALSE);
        // The record may come from another time than the one wanted. If the object stands at 2.0
        // after the load and dTime is 5.0, the difference of 3.0 exceeds the tolerance and the
        // object is moved to 5.0.
        if (std::fabs(o->fnGetCurTime() - dTime) > 1e-6 && !o->fnGoTo(dTime, FALSE))
            return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- steps

CVxView* VxStepView(CView* pView) {
    // Gives null for a null view and for a view of another class. Most steps use the result
    // without a test, so they must be called with a CVxView.
    return dynamic_cast<CVxView*>(pView);
}

// Joins the paint rectangles of the selection for both values of the flag, so a repaint covers
// whichever of the two is larger on a given side.
CRectd VxSelPaintBoth(CVxDoc* pDoc) {
    CRectd r = pDoc->m_objs.fnGetSelPaintRect(TRUE);
    r.UnionRect(pDoc->m_objs.fnGetSelPaintRect(FALSE));
    return r;
}

void VxEndStep(CVxView* pView, const CRectd& before) {
    CVxDoc* doc = pView->GetDocument();
    pView->fnShowToolMarks(nullptr, TRUE);
    // The old and the new place both need a repaint. If the selection covered 0 to 10 before and
    // covers 30 to 40 now, the area runs from 0 to 40.
    CRectd both = before;
    both.UnionRect(VxSelPaintBoth(doc));
    pView->fnInvalidate(pView->fnDocToClientRect(both), FALSE, FALSE);
    // The hint is the address of a local rectangle disguised as a CObject pointer. Receivers must
    // cast it back to CRectd and may not keep it after the call. This view is left out as the
    // sender, having been invalidated above.
    doc->UpdateAllViews(pView, VUH_REDRAW, reinterpret_cast<CObject*>(&both));
}

void VxLoadTopStyle(CVxView* pView) {
    CvxObjs& objs = pView->GetDocument()->m_objs;
    // Without a selected object the index is negative and the panel is loaded with a null style.
    const int top = objs.fnGetTopSelObj();
    VxStylePanel()->fnLoadStyle(top >= 0 ? objs.fnGetObj(top) : nullptr, !pView->fnSelHasGroupMember());
}

// ---------------------------------------------------------------- CSelListUndo

CSelListUndo::CSelListUndo(UINT nNameId) : CVxUndo(nNameId) {}

CSelListUndo::~CSelListUndo() {
    m_captured.fnRemoveAll();
}

BOOL CSelListUndo::fnCaptureList(CVxView* pView) {
    // The list is emptied before the view is checked, so a failed capture does not leave the
    // objects of an earlier one behind.
    m_captured.fnRemoveAll();
    if (!pView)
        return FALSE;
    return pView->GetDocument()->m_objs.fnGetSelObjList(m_captured);
}

BOOL CSelListUndo::fnUndoStep(int nAction, CDocument*, CView* pView) {
    if (nAction != UNDO_ACTION_RECORD)
        return TRUE;
    // A before-state taken by the tool keeps the list it was taken of.
    if (!m_before.fnIsEmpty())
        return TRUE;
    return fnCaptureList(VxStepView(pView));
}

// For callers that need the state from before their change. Once m_before is filled, the later
// record step keeps this list and does not capture again.
BOOL CSelListUndo::fnCaptureBefore(CVxView* pView) {
    return fnCaptureList(pView) && m_before.fnCapture(m_captured);
}

void CSelListUndo::fnReselect(CVxView* pView) {
    pView->fnSelectObjList(&m_captured, TRUE);
}

// ---------------------------------------------------------------- CObjListUndo

CObjListUndo::CObjListUndo(UINT nNameId, int nKind) : CSelListUndo(nNameId), m_nKind(nKind) {
    m_bRewinds = FALSE;
}

CObjListUndo::~CObjListUndo() = default;

BOOL CObjListUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    // Goes straight to the capture and so skips the base's test for a filled m_before: the list is
    // taken from the selection at the time of recording.
    if (nAction == UNDO_ACTION_RECORD)
        return fnCaptureList(VxStepView(pView));
    if (nAction == UNDO_ACTION_DISCARD) {
        // Deletes the objects if they are outside the document at this moment. A removal has kind
        // 1 and owns them while it is done (1 == 1); an insertion has kind 0 and owns them while
        // it is undone (0 == 0). In the other two cases the document still holds them.
        if (m_nKind == (m_bDone ? 1 : 0)) {
            for (int i = m_captured.fnGetObjNo() - 1; i >= 0; --i)
                delete m_captured.fnGetObj(i);
        }
        // The list may now hold pointers to deleted objects, so it is emptied before the base
        // destructor or a later step can see it.
        m_captured.fnRemoveAll();
        return TRUE;
    }
    return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
}

// ---------------------------------------------------------------- removal

CRemoveObjsUndo::CRemoveObjsUndo(UINT nNameId) : CObjListUndo(nNameId, 1) {}

BOOL CRemoveObjsUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    CVxView* view = VxStepView(pView);
    switch (nAction) {
    case UNDO_ACTION_RECORD:
        // Objects and indices are both read from the current selection, so recording has to happen
        // before the objects are removed.
        if (!CObjListUndo::fnUndoStep(nAction, pDoc, pView))
            return FALSE;
        return view->GetDocument()->m_objs.fnGetSelObjList(m_indices);
    case UNDO_ACTION_UNDO: {
        CVxDoc* doc = view->GetDocument();
        // The indices describe the full list, and k objects are already back when number k is
        // inserted. With 3 objects left and indices 1 and 4, the limits are 3 and 4, so both pass.
        // The check runs before anything in the view is changed.
        for (INT_PTR k = 0; k < m_indices.GetSize(); ++k)
            if (m_indices[k] < 0 || m_indices[k] > doc->m_objs.fnGetObjNo() + k)
                return FALSE;
        view->fnHideToolMarks(nullptr, TRUE);
        if (!view->fnInsertObjs(m_indices, &m_captured, nullptr)) {
            // The marks were hidden above, so a failed insertion has to show them again before it
            // returns.
            view->fnShowToolMarks(nullptr, TRUE);
            return FALSE;
        }
        view->fnSelectObjsByIndex(m_indices, TRUE);
        view->fnShowToolMarks(nullptr, TRUE);
        doc->UpdateAllViews(nullptr, VUH_INVALIDATE_SEL);
        return TRUE;
    }
    case UNDO_ACTION_REDO: {
        CVxDoc* doc = view->GetDocument();
        // Here the objects are still in the document, so an index must name an existing one. The
        // limit does not grow with k as it does for the undo.
        for (INT_PTR k = 0; k < m_indices.GetSize(); ++k)
            if (m_indices[k] < 0 || m_indices[k] >= doc->m_objs.fnGetObjNo())
                return FALSE;
        view->fnHideToolMarks(nullptr, TRUE);
        // fnRemoveSelObjs works on the selection, so the selection has to be exactly the recorded
        // objects before it is called.
        view->fnDeselectAll();
        view->fnSelectObjsByIndex(m_indices, FALSE);
        // The area must be measured before the removal, while the objects are still selected. The
        // client rectangle repaints this view and the document rectangle goes to the others as the
        // hint.
        CRectd paint = view->fnGetSelPaintRect();
        const CRect client = view->fnDocToClientRect(paint);
        view->fnRemoveSelObjs();
        view->fnInvalidate(client, FALSE, FALSE);
        doc->UpdateAllViews(view, VUH_REDRAW, reinterpret_cast<CObject*>(&paint));
        return TRUE;
    }
    default:
        return CObjListUndo::fnUndoStep(nAction, pDoc, pView);
    }
}

// ---------------------------------------------------------------- insertion

CInsertObjsUndo::CInsertObjsUndo(UINT nNameId) : CObjListUndo(nNameId, 0) {}

// Recording is left to the base, which captures the selection. The inserted objects must therefore
// be in the document and selected when the record is made.
BOOL CInsertObjsUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    CVxView* view = VxStepView(pView);
    switch (nAction) {
    case UNDO_ACTION_UNDO: {
        CVxDoc* doc = view->GetDocument();
        // Looks up every object before the first change, so a missing one ends the step with
        // selection and marks untouched.
        for (int k = 0; k < m_captured.fnGetObjNo(); ++k)
            if (doc->m_objs.fnGetObjOrder(m_captured.fnGetObj(k), 0) < 0)
                return FALSE;
        view->fnHideToolMarks(nullptr, TRUE);
        view->fnDeselectAll();
        view->fnSelectObjList(&m_captured, FALSE);
        CRectd paint = view->fnGetSelPaintRect();
        const CRect client = view->fnDocToClientRect(paint);
        view->fnRemoveSelObjs();
        // These indices are applied after the removal, so they count positions in the list without
        // the inserted objects.
        if (m_indices.GetSize())
            view->fnSelectObjsByIndex(m_indices, FALSE);
        view->fnShowToolMarks(nullptr, TRUE);
        view->fnInvalidate(client, FALSE, FALSE);
        doc->UpdateAllViews(view, VUH_REDRAW, reinterpret_cast<CObject*>(&paint));
        return TRUE;
    }
    case UNDO_ACTION_REDO: {
        CVxDoc* doc = view->GetDocument();
        view->fnHideToolMarks(nullptr, TRUE);
        // The same objects go back in, not copies, so pointers kept by other records stay valid. A
        // failure shows the marks again and leaves the objects with this record.
        if (!view->fnAddObjs(&m_captured, nullptr)) {
            view->fnShowToolMarks(nullptr, TRUE);
            return FALSE;
        }
        view->fnSelectObjList(&m_captured, TRUE);
        view->fnShowToolMarks(nullptr, TRUE);
        doc->UpdateAllViews(nullptr, VUH_INVALIDATE_SEL);
        return TRUE;
    }
    default:
        return CObjListUndo::fnUndoStep(nAction, pDoc, pView);
    }
}

// ---------------------------------------------------------------- order

COrderUndo::COrderUndo(UINT nNameId) : CSelListUndo(nNameId) {}

BOOL COrderUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    CVxView* view = VxStepView(pView);
    if (!fnRewind(view))
        return FALSE;
    CvxObjs& objs = view->GetDocument()->m_objs;
    view->fnHideToolMarks(nullptr, TRUE);
    // The order functions act on the selection, so the recorded objects have to be selected again
    // first.
    fnReselect(view);
    // The sign carries the direction. A shift of 2 becomes -2 for the undo and sends the selection
    // back by 2; the redo turns it into 2 and brings it forward. Zero stands for a reversal, which
    // is its own inverse.
    m_nShift = -m_nShift;
    if (m_nShift > 0)
        objs.fnBringSelForward(m_nShift);
    else if (m_nShift < 0)
        objs.fnSendSelBackward(-m_nShift);
    else
        objs.fnReverseSelOrder();
    VxLoadTopStyle(view);
    view->fnShowToolMarks(nullptr, TRUE);
    view->GetDocument()->UpdateAllViews(nullptr, 5);
    return TRUE;
}

// ---------------------------------------------------------------- groups

namespace {
template <class T> void FreeAll(CArray<T*, T*>& a) {
    for (INT_PTR i = 0; i < a.GetSize(); ++i)
        delete a[i];
    // Emptying the array allows a second call, as when CAlignUndo is discarded first and destroyed
    // later.
    a.RemoveAll();
}

// The exact step of a group toggle: takes the after-state on the first
// undo, then gives each captured object its record of the direction.
BOOL ToggleStates(CSelListUndo* rec, int nAction, double t) {
    // An empty set of states counts as success and leaves the objects as the group work made them.
    // The after-state is not taken here; ToggleGroup has done that before its change.
    if (nAction == UNDO_ACTION_UNDO)
        return rec->m_before.fnIsEmpty() || rec->m_before.fnRestore(rec->m_captured, t);
    return rec->m_after.fnIsEmpty() || rec->m_after.fnRestore(rec->m_captured, t);
}

// The record step of the group toggles: the selection captured, each
// object's motion part kept by keep (0: no memory, recorded under the
// module; -1: the error is recorded already), then the objects' states.
template <class Keep>
BOOL CaptureWithMotion(CSelListUndo* rec, CVxView* view, int nModule, Keep keep) {
    if (!rec->fnCaptureList(view))
        return FALSE;
    // The keep callbacks allocate and add to arrays, so they may throw. An exception is reported
    // with the same error as a result of 0.
    try {
        for (int i = 0; i < rec->m_captured.fnGetObjNo(); ++i) {
            const int kept = keep(rec->m_captured.fnGetObj(i));
            if (kept == 0)
                c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, nModule, 6, 0);
            if (kept <= 0)
                return FALSE;
        }
    } catch (...) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, nModule, 6, 0);
        return FALSE;
    }
    // Taken after the keep calls, so the states include the permanent keys that those calls add.
    return rec->m_before.fnCapture(rec->m_captured);
}

// Undo and redo of the group toggles: the selection as it was, the
// after-state on the first undo, then ungroup (the selection is one group
// or one object) or group, each with its motion work, and the direction's
// exact states.
template <class Ungroup, class Group>
BOOL ToggleGroup(CSelListUndo* rec, CVxView* view, int nAction, Ungroup ungroup, Group group) {
    if (!rec->fnRewind(view))
        return FALSE;
    CvxObjs& objs = view->GetDocument()->m_objs;
    view->fnHideToolMarks(nullptr, TRUE);
    // Grouping, ungrouping and the motion calls act on the selection, so the captured objects are
    // selected first. The rectangle below also depends on it and must be taken before the change.
    rec->fnReselect(view);
    const CRectd before = objs.fnGetSelMaxPaintRect();
    // Only the first undo still sees the result of the original action. Later undos keep that
    // after-state and do not take it again.
    if (nAction == UNDO_ACTION_UNDO && rec->m_after.fnIsEmpty() && !rec->m_after.fnCapture(rec->m_captured))
        return FALSE;
    BOOL done = FALSE;
    // What happens depends on the selection, not on nAction. Three loose objects that cannot be
    // ungrouped are grouped, while a group or a single object goes the other way. This lets one
    // function serve records of grouping and of ungrouping alike.
    if (objs.fnGetSelObjNo() < 2 || objs.fnCanUngroupSel()) {
        objs.fnUngroupSel();
        done = ungroup();
    } else {
        done = objs.fnGroupSel() && group();
    }
    // The exact states are laid over the group and motion work, so they must come last. The
    // notification and the style panel below then read the final objects.
    if (!done || !ToggleStates(rec, nAction, objs.fnGetCurTime()))
        return FALSE;
    VxNotifyFrame(view, VXN_SELCHANGE, 0, 0);
    VxLoadTopStyle(view);
    VxEndStep(view, before);
    return TRUE;
}
} // namespace

CGroupUndo::~CGroupUndo() {
    FreeAll(m_motions);
}

BOOL CGroupUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    CVxView* view = VxStepView(pView);
    if (nAction == UNDO_ACTION_RECORD)
        return CaptureWithMotion(this, view, VXERR_RECORDS, [&](CvxObj* o) {
            // A result of -1 says that the failed call has recorded its own error, while the 0
            // below makes CaptureWithMotion report lack of memory.
            if (!o->fnAddPermKey())
                return -1;
            auto copy = std::make_unique<CzMotionPath>();
            if (!copy->fnCopyMotion(o->fnGetMotion(), MOTION_ROUTE | MOTION_KEYS))
                return 0;
            // The copies are added in the order of the captured objects, so index i in both lists
            // means the same object.
            m_motions.Add(copy.release());
            return 1;
        });
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    CvxObjs& objs = view->GetDocument()->m_objs;
    // The saved motions are copied back on a redo or when there is no before-state. On an undo
    // with a before-state the copy is skipped, since ToggleStates restores the full object records
    // anyway.
    return ToggleGroup(
        this, view, nAction,
        [&] {
            // The members get back the paths they had before grouping.
            if (m_before.fnIsEmpty() || nAction == UNDO_ACTION_REDO)
                for (int i = 0; i < m_captured.fnGetObjNo() && i < m_motions.GetSize(); ++i)
                    if (!m_captured.fnGetObj(i)->fnCopyMotion(m_motions[i], MOTION_ROUTE | MOTION_KEYS, FALSE))
                        return FALSE;
            return TRUE;
        },
        [&] {
            objs.fnSelClearMotion(MOTION_ROUTE | MOTION_KEYS);
            return TRUE;
        });
}

CMotionUndo::CMotionUndo(UINT nNameId, const CzMotionPath* pMotion) : CSelListUndo(nNameId) {
    // A null motion is allowed and leaves m_motion as constructed. A constructor cannot return a
    // failure, so a failed copy is thrown and the creator has to catch it.
    if (pMotion && !m_motion.fnCopyMotion(pMotion, MOTION_ROUTE | MOTION_KEYS))
        AfxThrowMemoryException();
}

CMotionUndo::~CMotionUndo() {
    FreeAll(m_keys);
}

BOOL CMotionUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    CVxView* view = VxStepView(pView);
    if (nAction == UNDO_ACTION_RECORD)
        return CaptureWithMotion(this, view, 16022, [&](CvxObj* o) {
            auto copy = std::make_unique<CzMotionKeySeq>();
            // Either failure returns 0, so CaptureWithMotion reports both as lack of memory, under
            // the module number given above.
            if (!o->fnAddPermKey() || !copy->fnCopyKeySeq(o->fnGetMotion()->fnGetKeySeq()))
                return 0;
            m_keys.Add(copy.release());
            return 1;
        });
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    CvxObjs& objs = view->GetDocument()->m_objs;
    // The reverse of CGroupUndo: here ungrouping clears the motion, and grouping puts back the
    // common route first and then the keys of each object.
    return ToggleGroup(
        this, view, nAction,
        [&] {
            objs.fnSelClearMotion(MOTION_ROUTE | MOTION_KEYS);
            return TRUE;
        },
        [&] {
            // Only the route is taken from the shared motion. The keys differ from object to
            // object and come from m_keys in the loop below.
            if (!objs.fnSelCopyMotion(&m_motion, MOTION_ROUTE, FALSE))
                return FALSE;
            for (int i = 0; i < m_captured.fnGetObjNo() && i < m_keys.GetSize(); ++i) {
                CvxObj* o = m_captured.fnGetObj(i);
                if (!o->fnAddPermKey() || !o->fnGetMotion()->fnCopyKeySeq(m_keys[i]))
                    return FALSE;
            }
            return TRUE;
        });
}

// ---------------------------------------------------------------- align

CAlignUndo::CAlignUndo() : CSelListUndo(20238) {
    m_bRewinds = FALSE;
}

CAlignUndo::~CAlignUndo() {
    FreeAll(m_oldPos);
    FreeAll(m_newPos);
}

BOOL CAlignUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    CVxView* view = VxStepView(pView);
    switch (nAction) {
    case UNDO_ACTION_RECORD:
        if (!fnCaptureList(view))
            return FALSE;
        try {
            for (int i = 0; i < m_captured.fnGetObjNo(); ++i) {
                // The old positions are read before the alignment moves the objects. The new ones
                // are not known yet and get a placeholder of (0, 0), which keeps both arrays the
                // same length.
                m_oldPos.Add(new CPointd(m_captured.fnGetObj(i)->fnGetObjPos()));
                m_newPos.Add(new CPointd(0, 0));
            }
        } catch (...) {
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_RECORDS, 7, 0);
            return FALSE;
        }
        return m_before.fnCapture(m_captured);
    case UNDO_ACTION_UNDO:
    case UNDO_ACTION_REDO:
        // On the first step the objects still stand where the alignment put them, so this is the
        // time to take the after-state. The flag is set after the capture has succeeded, so a
        // failed step tries again next time.
        if (!m_bNewTaken) {
            for (int i = 0; i < m_captured.fnGetObjNo() && i < m_newPos.GetSize(); ++i)
                *m_newPos[i] = m_captured.fnGetObj(i)->fnGetObjPos();
            if (!m_after.fnCapture(m_captured))
                return FALSE;
            m_bNewTaken = TRUE;
        }
        // The alignment is not computed again in either direction. The callback restores the
        // recorded states of the direction at the document's current time.
        return VxChangeSel(view, this, [&] {
            return (nAction == UNDO_ACTION_UNDO ? m_before : m_after)
                .fnRestore(m_captured, view->GetDocument()->m_objs.fnGetCurTime());
        });
    case UNDO_ACTION_DISCARD:
        FreeAll(m_oldPos);
        FreeAll(m_newPos);
        return TRUE;
    default:
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    }
}

// ---------------------------------------------------------------- moves

BOOL CSelObjsUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    CVxView* view = VxStepView(pView);
    if (!fnRewind(view))
        return FALSE;
    // The offset is turned round in place: (5, -3) moves by (-5, 3) on the undo and by (5, -3) on
    // the redo. A failed rewind returns before this line and leaves the direction as it was.
    m_offset = CPointd(-m_offset.x, -m_offset.y);
    const BOOL ok = VxStepStates(view, this, nAction, [&] {
        view->GetDocument()->m_objs.fnMoveSel(m_offset);
        return TRUE;
    });
    // The tool hears of the move after it has succeeded and gets the offset with the sign of this
    // step.
    if (ok)
        CVxView::fnCurTool()->fnOnMoveSel(view, m_offset);
    return ok;
}

BOOL CMoveShadowUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    CVxView* view = VxStepView(pView);
    if (!fnRewind(view))
        return FALSE;
    // The three shadow values are offsets like the one of a move, so changing their signs gives
    // the opposite step.
    for (double& v : m_dShadow)
        v = -v;
    return VxStepStates(view, this, nAction,
                        [&] { return view->fnMoveSelShadow(m_dShadow[0], m_dShadow[1], m_dShadow[2], FALSE); });
}

// ---------------------------------------------------------------- style

CSetStyleUndo::CSetStyleUndo(const CzStyle* pStyle, int nMask, UINT nNameId)
    : CSelListUndo(nNameId), m_nMask(nMask) {
    // Without a style m_newStyle keeps its default content.
    if (pStyle)
        m_newStyle = *pStyle;
}

CSetStyleUndo::~CSetStyleUndo() {
    FreeAll(m_oldStyles);
}

BOOL CSetStyleUndo::fnUndoStep(int nAction, CDocument* pDoc, CView* pView) {
    CVxView* view = VxStepView(pView);
    if (nAction == UNDO_ACTION_RECORD) {
        if (!fnCaptureList(view))
            return FALSE;
        // Remembers whether the document was already modified before the style change, so it must
        // be read at recording time.
        m_dwUser = view->GetDocument()->IsModified() ? 1 : 0;
        try {
            for (int i = 0; i < m_captured.fnGetObjNo(); ++i) {
                CvxObj* o = m_captured.fnGetObj(i);
                // Copies the style at the object's own current time. The record owns the copies,
                // in the order of the captured list; the handler below frees those made so far
                // when memory runs out.
                m_oldStyles.Add(new CzStyle(*o->fnGetStyle(o->fnGetCurTime())));
            }
        } catch (...) {
            FreeAll(m_oldStyles);
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_RECORDS, 10, 0);
            return FALSE;
        }
        return m_before.fnCapture(m_captured);
    }
    if (nAction != UNDO_ACTION_UNDO && nAction != UNDO_ACTION_REDO)
        return CSelListUndo::fnUndoStep(nAction, pDoc, pView);
    if (!fnRewind(view))
        return FALSE;
    const BOOL ok = VxStepStates(view, this, nAction, [&] {
        for (int i = 0; i < m_captured.fnGetObjNo() && i < m_oldStyles.GetSize(); ++i) {
            CvxObj* o = m_captured.fnGetObj(i);
            // The saved copy holds the complete style, so it is set with the mask 0xFFFF and not
            // with m_nMask.
            o->fnSetStyle(o->fnGetCurTime(), m_oldStyles[i], 0xFFFF);
        }
        return TRUE;
    });
    if (ok)
        VxNotifyFrame(view, VXN_STYLECHANGE, 0, 0);
    return ok;
}

// ---------------------------------------------------------------- creation

CCreateObjUndo::~CCreateObjUndo() {
    // The pointer is set while the creation is undone and the object is out of the document. After
    // a redo it is null, so an object in the document is not deleted here.
    delete m_pObj;
}

BOOL CCreateObjUndo::fnUndoStep(int nAction, CDocument*, CView* pView) {
    CVxView* view = VxStepView(pView);
    switch (nAction) {
    case UNDO_ACTION_UNDO: {
        CVxDoc* doc = view->GetDocument();
        const int n = doc->m_objs.fnGetObjNo();
        // Without a bound object the last one in the list is taken as the created one: with 4
        // objects that is index 3. An empty list gives -1 and the step fails below.
        int at = n - 1;
        if (m_pBound) {
            // A bound object is searched by its pointer, so it is found even after its place in
            // the order has changed. The index stays -1 when it is no longer in the document.
            at = -1;
            for (int i = 0; i < n && at < 0; ++i)
                if (doc->m_objs.fnGetObj(i) == m_pBound)
                    at = i;
        }
        if (at < 0)
            return FALSE;
        CvxObj* o = doc->m_objs.fnGetObj(at);
        view->fnHideToolMarks(nullptr, TRUE);
        view->fnSelectObj(at, FALSE, TRUE);
        // Measured while the object is still selected and in the document; after the removal the
        // area to repaint could not be asked for.
        CRectd paint = view->fnGetSelPaintRect();
        const CRect client = view->fnDocToClientRect(paint);
        view->fnRemoveSelObjs();
        // From here the record owns the object, until a redo gives it back or the destructor
        // deletes it.
        m_pObj = o;
        view->fnInvalidate(client, FALSE, FALSE);
        doc->UpdateAllViews(view, VUH_REDRAW, reinterpret_cast<CObject*>(&paint));
        return TRUE;
    }
    case UNDO_ACTION_REDO: {
        // A redo is possible only after an undo has stored the object here.
        if (!m_pObj)
            return FALSE;
        CVxDoc* doc = view->GetDocument();
        view->fnHideToolMarks(nullptr, TRUE);
        // When adding fails, m_pObj is left set, so the record goes on owning the object.
        if (!view->fnAddObj(m_pObj, nullptr))
            return FALSE;
        CvxObj* o = m_pObj;
        // The document has the object now. Clearing the member keeps the destructor from deleting
        // an object that is in use.
        m_pObj = nullptr;
        view->fnSelectObjPtr(o, FALSE, TRUE);
        view->fnShowToolMarks(nullptr, TRUE);
        doc->UpdateAllViews(nullptr, 2, o);
        return TRUE;
    }
    // Recording captures nothing, because the undo finds the object itself. A discard needs no
    // work either, since the destructor frees the object.
    default:
        return TRUE;
    }
}
