#pragma once
// The steps the records share (inside the view's library).

#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

CVxView* VxStepView(CView* pView);
// The selection's paint rectangle, outline and raster joined.
CRectd VxSelPaintBoth(CVxDoc* pDoc);
// Shows the tool's marks, redraws the union of the rectangle and the
// selection's paint rectangle and tells the other views (hint 1).
void VxEndStep(CVxView* pView, const CRectd& before);
// The Object Style panel loads the top selected object.
void VxLoadTopStyle(CVxView* pView);

// A change of the captured objects in place: marks hidden, the captured
// objects made the selection, the outline maps told (hints 14 and 13)
// around the change, the tool told, the union redrawn.
template <class Change> BOOL VxChangeSel(CVxView* pView, CSelListUndo* pRec, Change&& change) {
    CVxDoc* doc = pView->GetDocument();
    pView->fnHideToolMarks(nullptr, TRUE);
    pRec->fnReselect(pView);
    const CRectd before = VxSelPaintBoth(doc);
    doc->UpdateAllViews(nullptr, 14);
    const BOOL ok = change();
    doc->UpdateAllViews(nullptr, 13);
    CVxView::fnCurTool()->fnOnDocChange(pView);
    VxEndStep(pView, before);
    return ok;
}

// The exact-state step of a record: the first undo takes the after-state,
// then every undo gives the captured objects their before-state and every
// redo their after-state. Without a before-state the first undo applies
// the inverse once and keeps its result as the before-state.
template <class Inverse>
BOOL VxStepStates(CVxView* pView, CSelListUndo* pRec, int nAction, Inverse&& inverse) {
    return VxChangeSel(pView, pRec, [&]() -> BOOL {
        const double t = pView->GetDocument()->m_objs.fnGetCurTime();
        if (nAction == UNDO_ACTION_UNDO) {
            if (pRec->m_after.fnIsEmpty() && !pRec->m_after.fnCapture(pRec->m_captured))
                return FALSE;
            if (!pRec->m_before.fnIsEmpty())
                return pRec->m_before.fnRestore(pRec->m_captured, t);
            return inverse() && pRec->m_before.fnCapture(pRec->m_captured);
        }
        if (pRec->m_after.fnIsEmpty())
            return inverse();
        return pRec->m_after.fnRestore(pRec->m_captured, t);
    });
}
