/*
 * Runs the undo protocol of the editing commands: a stand-alone entry captures the state before a
 * change, and on commit its record travels through the single slot g_pSlot into a new entry of the
 * document's history. BeginUndoEntry comes first, then one of commit, release or cancel, or
 * FinishUndoEntry, which picks between the first two by the undo level. CFrbUndo checks document
 * and frame before it runs its procedure. CFrbUndoMgr wraps the base history and broadcasts
 * WM_FRB_UNDO after a successful add, undo or redo.
 */
#include "paintapp/document/FrbUndo.h"

#include <new>

#include "platform/mfc/CException.h"

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {
constexpr int kModuleUndo = 14012;
// The slot owns what lies here: a different record set over it deletes it, and FrbTakeUndoRecord
// passes ownership to its caller.
CObject* g_pSlot = nullptr;

void Broadcast(WPARAM wParam, CFrbDoc* pDoc) {
    if (CMainFrame* main = FrbMainFrame())
        main->fnBroadcast(WM_FRB_UNDO, wParam, reinterpret_cast<LPARAM>(pDoc), FALSE);
}
} // namespace

int g_bFrbUndoRestoring = 0;

namespace {
constexpr int kModuleEdit = 14035;
int g_nFailAllocation = 0;
} // namespace

IMPLEMENT_DYNAMIC(CFrbUndoRecord, CObject)
int CFrbUndoRecord::s_nLive = 0;

void FrbFailUndoAllocation(int n) {
    g_nFailAllocation = n;
}

// After FrbFailUndoAllocation(3) two calls count down to 2 and 1 and return false, and the third
// reaches 0 and returns true. At 0 the first test stops the count, so later calls return false.
bool FrbUndoAllocationFails() {
    return g_nFailAllocation > 0 && --g_nFailAllocation == 0;
}

void FrbUndoOutOfMemory() {
    c32SetDLLErrInfo(nullptr, 1001, 2, kModuleEdit, 1, 52);
}

namespace {
CFrbDoc* DocOf(CView* pView) {
    auto* view = dynamic_cast<CFrbView*>(pView);
    return view ? view->GetDocument() : nullptr;
}
void DropEntry(CFrbUndo*& pEntry) {
    delete pEntry;
    pEntry = nullptr;
}
} // namespace

int BeginUndoEntry(CView* pView, UINT nNameId, CFrbUndo** ppEntry, FRBUNDOPROC pfnProc, void* pParam) {
    *ppEntry = nullptr;
    auto* view = dynamic_cast<CFrbView*>(pView);
    CFrbDoc* doc = DocOf(pView);
    if (!doc || !pfnProc) {
        c32SetDLLErrInfo(nullptr, 3200, 2, kModuleEdit, 1, 51);
        return 0;
    }
    CFrbUndo* entry = FrbNewUndoObject<CFrbUndo>(nNameId, pfnProc, pParam, view->m_nCurFrame);
    if (!entry)
        return 0;
    if (!pfnProc(UNDO_ACTION_RECORD, entry, doc, pView)) {
        // No discard runs here: a procedure that fails its capture must have freed its own partial
        // work, since only the entry is deleted.
        DropEntry(entry);
        return 0;
    }
    *ppEntry = entry;
    return 1;
}

int CommitUndoEntry(CView* pView, UINT nNameId, CFrbUndo*& pEntry, FRBUNDOPROC pfnProc, void* pParam) {
    CFrbDoc* doc = DocOf(pView);
    if (!pEntry)
        return 0;
    if (!doc) {
        ReleaseUndoEntry(pView, pEntry, pfnProc);
        return 0;
    }
    // The record goes over to the history's entry; the stand-alone entry
    // keeps nothing.
    FrbSetUndoRecord(static_cast<CObject*>(pEntry->m_pData));
    // From here the slot alone owns the record. The entry goes without a discard, which would free
    // the record the history is about to take.
    pEntry->m_pData = nullptr;
    pEntry->m_bCaptured = FALSE;
    DropEntry(pEntry);
    const int ok = doc->m_undo.fnAddUndo(0, nNameId, pfnProc, pParam, pView, TRUE);
    // A record the history did not take is freed.
    FrbSetUndoRecord(nullptr);
    return ok;
}

void ReleaseUndoEntry(CView* pView, CFrbUndo*& pEntry, FRBUNDOPROC pfnProc) {
    if (!pEntry)
        return;
    CFrbDoc* doc = DocOf(pView);
    if (pfnProc)
        pfnProc(UNDO_ACTION_DISCARD, pEntry, doc, pView);
    DropEntry(pEntry);
}

void CancelUndoEntry(CView* pView, CFrbUndo*& pEntry, FRBUNDOPROC pfnProc) {
    if (!pEntry)
        return;
    CFrbDoc* doc = DocOf(pView);
    if (pfnProc && doc) {
        g_bFrbUndoRestoring = 1;
        // Calls the procedure directly instead of through fnUndoProc, so the view is not moved to
        // the entry's frame first. The release below frees the capture even if the restore fails.
        pfnProc(UNDO_ACTION_UNDO, pEntry, doc, pView);
        g_bFrbUndoRestoring = 0;
    }
    ReleaseUndoEntry(pView, pEntry, pfnProc);
}

int FinishUndoEntry(CView* pView, UINT nNameId, CFrbUndo*& pEntry, FRBUNDOPROC pfnProc, void* pParam) {
    CFrbDoc* doc = DocOf(pView);
    if (doc && doc->m_undo.fnGetUndoLevel() > 0)
        return CommitUndoEntry(pView, nNameId, pEntry, pfnProc, pParam);
    // Undo off counts as success, so 0 stays reserved for a failed commit.
    ReleaseUndoEntry(pView, pEntry, pfnProc);
    return 1;
}

void FrbSetUndoRecord(CObject* pRecord) {
    // Setting the same record again must not delete it, as the slot would then keep a dangling
    // pointer.
    if (g_pSlot && g_pSlot != pRecord)
        delete g_pSlot;
    g_pSlot = pRecord;
}

CObject* FrbTakeUndoRecord(const CRuntimeClass* pClass) {
    CObject* r = g_pSlot;
    g_pSlot = nullptr;
    // A null class skips the check and leaves the type test to the caller, as FrbTakeUndoRecordOf
    // does with dynamic_cast.
    if (r && pClass && !r->IsKindOf(pClass)) {
        delete r;
        r = nullptr;
    }
    return r;
}

IMPLEMENT_DYNAMIC(CFrbUndo, CUndoBase)

CFrbUndo::CFrbUndo(UINT nNameId, FRBUNDOPROC pfnProc, void* pData, int nFrame)
    : CUndoBase(nNameId), m_pfnProc(pfnProc), m_pData(pData), m_nFrame(nFrame) {}

BOOL CFrbUndo::fnUndoProc(int nAction, CDocument* pDocument, CView* pView) {
    CFrbDoc* doc = static_cast<CFrbDoc*>(pDocument);
    if (nAction > UNDO_ACTION_DISCARD || nAction < 0)
        return FALSE;
    // Discard must work without a document or with the frame gone, otherwise the procedure could
    // not free its record.
    if (nAction != UNDO_ACTION_DISCARD && (!doc || !doc->fnGetLayer(m_nFrame))) {
        c32SetDLLErrInfo(nullptr, 3202, 2, kModuleUndo, 1, 1);
        return FALSE;
    }
    if (nAction == UNDO_ACTION_UNDO || nAction == UNDO_ACTION_REDO) {
        // The step happens on its own frame: the view goes there first.
        auto* view = dynamic_cast<CFrbView*>(pView);
        if (view && view->m_nCurFrame != m_nFrame && !view->fnGoToFrame(m_nFrame, TRUE))
            return FALSE;
    }
    if (!m_pfnProc || !m_pfnProc(nAction, this, doc, pView))
        return FALSE;
    FRBUNDOPROC keep = m_pfnProc;
    m_pfnProc = nullptr;
    const BOOL ok = CUndoBase::fnUndoProc(nAction, pDocument, pView);
    // After a discard the procedure stays null, so a later call cannot run it again on freed data.
    if (nAction != UNDO_ACTION_DISCARD)
        m_pfnProc = keep;
    return ok;
}

void CFrbUndoMgr::fnSetUp(CFrbDoc* pDoc) {
    fnInit(pDoc);
    const FrbSettings& s = FrbSettingsValues();
    fnSetUndoLevel(s.bEnableUndo ? s.nUndoLevel : 0);
    fnClearUndo();
}

int CFrbUndoMgr::fnAddUndo(int nKind, UINT nNameId, FRBUNDOPROC pfnProc, void* pData, CView* pView,
                           BOOL bClearOnFailure) {
    auto* view = dynamic_cast<CFrbView*>(pView);
    CFrbUndo* entry = nullptr;
    try {
        entry = new CFrbUndo(nNameId, pfnProc, pData, view ? view->m_nCurFrame : 0);
    } catch (CMemoryException* x) {
        x->Delete();
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleUndo, 2, 1);
        return 0;
    }
    entry->m_nKind = nKind;
    if (!fnSetUndo(entry, pView)) {
        // The data stays the caller's: a capture that fails frees what it took.
        delete entry;
        if (bClearOnFailure)
            fnClearUndo();
        return 0;
    }
    Broadcast(1, static_cast<CFrbDoc*>(m_pDoc));
    return 1;
}

int CFrbUndoMgr::fnUndo(CView* pView) {
    if (!fnDoUndo(pView))
        return 0;
    Broadcast(2, static_cast<CFrbDoc*>(m_pDoc));
    return 1;
}

int CFrbUndoMgr::fnRedo(CView* pView) {
    if (!fnDoRedo(pView))
        return 0;
    Broadcast(3, static_cast<CFrbDoc*>(m_pDoc));
    return 1;
}

int CFrbUndoMgr::fnClear() {
    fnClearUndo();
    return 1;
}

void FrbRepaintUndone(CView* pView, CFrbDoc* pDoc, RECT rc) {
    auto* view = dynamic_cast<CFrbView*>(pView);
    if (view)
        view->fnSetUpdating(1);
    // The rectangle goes as the address of the local parameter behind a CObject pointer, so views
    // may read it only during UpdateAllViews and must never treat it as an object.
    pDoc->UpdateAllViews(nullptr, 1, reinterpret_cast<CObject*>(&rc));
    if (view)
        view->fnSetUpdating(0);
}
