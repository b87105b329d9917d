// The record contract, the manager's hand-over and the rewind before an
// animated step.

#include "vectorapp/view/VxUndo.h"

#include <cmath>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"

int CVxUndo::s_nRefuseNext = 0;
int CVxUndo::s_nFailNewNext = 0;

CVxUndo::CVxUndo(UINT nNameId) : CUndoBase(nNameId) {}

CVxUndo::~CVxUndo() = default;

void CVxUndo::Serialize(CArchive&) {}

void CVxUndo::AssertValid() const {}

void CVxUndo::Dump(CDumpContext&) const {}

BOOL CVxUndo::fnUndoProc(int nAction, CDocument* pDoc, CView* pView) {
    // The test refusal comes before the step, so a refused record has changed nothing; undo and
    // redo do not use up the counter.
    if (nAction == UNDO_ACTION_RECORD && s_nRefuseNext > 0) {
        --s_nRefuseNext;
        c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 2, VXERR_RECORDS, 9, 0);
        return FALSE;
    }
    if (!fnUndoStep(nAction, pDoc, pView))
        return FALSE;
    // Recording leaves the flag alone here; fnAddUndo sets it once the manager has accepted the
    // record.
    if (nAction == UNDO_ACTION_UNDO)
        m_bDone = FALSE;
    else if (nAction == UNDO_ACTION_REDO)
        m_bDone = TRUE;
    return CUndoBase::fnUndoProc(nAction, pDoc, pView);
}

// TRUE also covers the cases with nothing to rewind: no view, another tool, or a time within 1e-6
// of 0. FALSE comes only from a failed move, and then neither the frame nor the views are told.
BOOL CVxUndo::fnRewindMotionTime(CVxView* pView) {
    if (!pView || VxTools().fnGetCurToolId() != VXTOOL_MOVINGPATH)
        return TRUE;
    CVxDoc* doc = pView->GetDocument();
    if (std::fabs(doc->m_objs.fnGetCurTime()) <= 1e-6)
        return TRUE;
    pView->fnHideToolMarks(nullptr, TRUE);
    if (!doc->fnGoTo(0.0))
        return FALSE;
    VxNotifyFrame(pView, VXN_TIMECHANGE, reinterpret_cast<WPARAM>(pView), reinterpret_cast<LPARAM>(pView));
    pView->fnInvalidate(nullptr, FALSE, FALSE);
    doc->UpdateAllViews(nullptr, VUH_REDRAW);
    return TRUE;
}

BOOL CVxUndoMgr::fnAddUndo(CVxUndo* pUndo, CView* pView) {
    if (!pUndo)
        return FALSE;
    // Taking the record runs its action 0 through fnUndoProc, so the edit itself happens inside
    // this call. A null record was turned away above without showing an error, unlike a refusal
    // here.
    if (!fnSetUndo(pUndo, pView)) {
        ShowLastError();
        return FALSE;
    }
    pUndo->m_bDone = TRUE;
    return TRUE;
}
