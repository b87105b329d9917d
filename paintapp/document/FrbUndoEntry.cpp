/*
 * Holds one command's undo entry for the length of the command: fnBegin captures the state, and
 * fnCommit, fnRelease or fnCancel then ends it through fnClose. An entry still open at a new
 * fnBegin or at destruction is released, so the change stays but cannot be undone. View and
 * document are kept as plain pointers and must outlive the open entry.
 */
#include "paintapp/document/FrbUndoEntry.h"

#include <new>

#include "platform/mfc/CException.h"

#include "paintapp/document/FrbDoc.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfcundo/UndoBase.h"

CFrbUndoEntry::~CFrbUndoEntry() {
    if (m_pEntry)
        fnRelease();
}

BOOL CFrbUndoEntry::fnBegin(CView* pView, UINT nNameId, FRBUNDOPROC pfnProc, void* pParam) {
    if (m_pEntry)
        fnRelease();
    auto* view = dynamic_cast<CFrbView*>(pView);
    CFrbDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc || !pfnProc)
        return FALSE;
    try {
        m_pEntry = new CFrbUndo(nNameId, pfnProc, pParam, view->m_nCurFrame);
    } catch (CMemoryException* x) {
        x->Delete();
        m_pEntry = nullptr;
    }
    if (!m_pEntry) {
        c32SetDLLErrInfo(nullptr, 1001, 2, 14035, 1, 52);
        return FALSE;
    }
    m_pView = pView;
    m_pDoc = doc;
    m_pParam = pParam;
    m_nName = nNameId;
    if (!pfnProc(UNDO_ACTION_RECORD, m_pEntry, doc, pView)) {
        delete m_pEntry;
        m_pEntry = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL CFrbUndoEntry::fnCommit(UINT nNameId) {
    if (!m_pEntry)
        return FALSE;
    if (m_pDoc->m_undo.fnGetUndoLevel() <= 0) {
        fnRelease();
        return TRUE;
    }
    // The captured record is handed over; the new entry's capture takes it.
    FRBUNDOPROC proc = m_pEntry->m_pfnProc;
    auto* record = static_cast<CObject*>(m_pEntry->m_pData);
    // A data word that differs from the starting parameter is taken as a captured record, which
    // must be a CObject; an unchanged one is passed on as the parameter again.
    const bool object = record && record != m_pParam;
    if (object) {
        FrbSetUndoRecord(record);
        m_pEntry->m_pData = nullptr;
    }
    const BOOL ok = m_pDoc->m_undo.fnAddUndo(0, nNameId ? nNameId : m_nName, proc, object ? nullptr : m_pParam,
                                             m_pView, TRUE);
    if (!ok && object)
        FrbSetUndoRecord(nullptr);
    fnClose();
    return ok;
}

void CFrbUndoEntry::fnRelease() {
    if (!m_pEntry)
        return;
    m_pEntry->m_pfnProc(UNDO_ACTION_DISCARD, m_pEntry, m_pDoc, m_pView);
    fnClose();
}

void CFrbUndoEntry::fnCancel() {
    if (!m_pEntry)
        return;
    g_bFrbUndoRestoring = 1;
    m_pEntry->m_pfnProc(UNDO_ACTION_UNDO, m_pEntry, m_pDoc, m_pView);
    g_bFrbUndoRestoring = 0;
    m_pEntry->m_pfnProc(UNDO_ACTION_DISCARD, m_pEntry, m_pDoc, m_pView);
    fnClose();
}

// Deletes only the entry, so a captured record must already have been discarded or moved to the
// slot.
void CFrbUndoEntry::fnClose() {
    delete m_pEntry;
    m_pEntry = nullptr;
}
