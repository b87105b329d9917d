// The suite's undo records and their history.

#include "platform/suite/zfcundo/UndoBase.h"

#include <algorithm>
#include <cstring>

#include "platform/mfc/CString.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"

namespace {
// Module and function numbers of this library in the suite's error record.
constexpr int kModule = 19950;
constexpr int kFnSetUndoLevel = 1;

// The menu text of a name id: the text after the first '\n' when there is
// one, else the whole string. FALSE when the id has no string or the
// buffer cannot take even the terminator.
BOOL NameText(UINT nNameId, char* pszBuf, int nSize) {
    // Refused before any write, so a caller with no buffer gets FALSE and nothing is touched.
    if (!pszBuf || nSize < 1)
        return FALSE;
    CString text;
    if (!text.LoadString(nNameId)) {
        pszBuf[0] = '\0';
        return FALSE;
    }
    const char* name = static_cast<LPCSTR>(text);
    if (const char* nl = std::strchr(name, '\n'))
        name = nl + 1;
    // Cuts by bytes and keeps one for the terminator: with nSize 5, "Move Selection" gives a
    // length of 4 and the buffer ends as "Move".
    const size_t length = std::min(std::strlen(name), static_cast<size_t>(nSize - 1));
    std::memcpy(pszBuf, name, length);
    pszBuf[length] = '\0';
    return TRUE;
}
} // namespace

IMPLEMENT_DYNAMIC(CUndoBase, CObject)

CUndoBase::CUndoBase(UINT nNameId) : m_nNameId(nNameId) {}

CUndoBase::~CUndoBase() = default;

void CUndoBase::Serialize(CArchive&) {}

void CUndoBase::AssertValid() const {}

void CUndoBase::Dump(CDumpContext&) const {}

// Derived records override this to do the real work; a FALSE from the override makes fnSetUndo,
// fnDoUndo and fnDoRedo stop before they change either list.
BOOL CUndoBase::fnUndoProc(int, CDocument*, CView*) {
    return TRUE;
}

CUndoBaseMgr::CUndoBaseMgr() = default;

CUndoBaseMgr::~CUndoBaseMgr() {
    // Records still held hear the discard action here with m_pDoc, so a document that records use
    // in that step must outlive the manager.
    fnClearUndo();
}

void CUndoBaseMgr::fnInit(CDocument* pDoc) {
    m_pDoc = pDoc;
}

// Callers take the record out of its list first, so the history no longer holds it while its step
// runs and it is deleted. The return value is ignored: a discard can't be refused.
void CUndoBaseMgr::fnDiscard(CUndoBase* pUndo) {
    pUndo->fnUndoProc(UNDO_ACTION_DISCARD, m_pDoc, m_pLastView);
    delete pUndo;
}

void CUndoBaseMgr::fnClearRedo() {
    while (!m_redo.empty()) {
        CUndoBase* newest = m_redo.back();
        m_redo.pop_back();
        fnDiscard(newest);
    }
}

BOOL CUndoBaseMgr::fnSetUndoLevel(int nLevel) {
    if (nLevel < 0) {
        c32SetDLLErrInfo(nullptr, C32ERR_BADARGUMENT, 1, kModule, kFnSetUndoLevel, 1);
        return FALSE;
    }
    m_nLevel = nLevel;
    // Trims only the undo list, from the oldest end. With four records and a new level of 1, three
    // go and the newest stays.
    while (static_cast<int>(m_undo.size()) > m_nLevel) {
        CUndoBase* oldest = m_undo.front();
        m_undo.pop_front();
        fnDiscard(oldest);
    }
    return TRUE;
}

BOOL CUndoBaseMgr::fnSetUndo(CUndoBase* pUndo, CView* pView) {
    if (!pUndo || m_nLevel <= 0)
        return FALSE;
    // Asked before anything changes, so a refusal leaves the redo list, the last view and the push
    // serial as they were.
    if (!pUndo->fnUndoProc(UNDO_ACTION_RECORD, m_pDoc, pView))
        return FALSE;
    m_pLastView = pView;
    fnClearRedo();
    m_undo.push_back(pUndo);
    ++m_nPushSerial;
    // The level is at least 1 here, so the record just added survives the trim.
    while (static_cast<int>(m_undo.size()) > m_nLevel) {
        CUndoBase* oldest = m_undo.front();
        m_undo.pop_front();
        fnDiscard(oldest);
    }
    return TRUE;
}

BOOL CUndoBaseMgr::fnDoUndo(CView* pView) {
    if (m_nLevel <= 0 || m_undo.empty())
        return FALSE;
    CUndoBase* record = m_undo.back();
    // The record stays at the back of the list while its step runs. The step must not change this
    // list, because pop_back below removes whatever is last by then.
    if (!record->fnUndoProc(UNDO_ACTION_UNDO, m_pDoc, pView))
        return FALSE;
    m_pLastView = pView;
    m_undo.pop_back();
    m_redo.push_back(record);
    // Ends the chance to extend the newest record: after three pushes the step serial becomes 3,
    // no longer below a noted push serial of 3.
    m_nStepSerial = m_nPushSerial;
    return TRUE;
}

BOOL CUndoBaseMgr::fnDoRedo(CView* pView) {
    if (m_nLevel <= 0 || m_redo.empty())
        return FALSE;
    CUndoBase* record = m_redo.back();
    if (!record->fnUndoProc(UNDO_ACTION_REDO, m_pDoc, pView))
        return FALSE;
    m_pLastView = pView;
    m_redo.pop_back();
    m_undo.push_back(record);
    m_nStepSerial = m_nPushSerial;
    return TRUE;
}

BOOL CUndoBaseMgr::fnGetUndoString(char* pszBuf, int nSize) {
    if (m_undo.empty()) {
        if (pszBuf && nSize > 0)
            pszBuf[0] = '\0';
        return FALSE;
    }
    return NameText(m_undo.back()->m_nNameId, pszBuf, nSize);
}

BOOL CUndoBaseMgr::fnGetRedoString(char* pszBuf, int nSize) {
    if (m_redo.empty()) {
        if (pszBuf && nSize > 0)
            pszBuf[0] = '\0';
        return FALSE;
    }
    return NameText(m_redo.back()->m_nNameId, pszBuf, nSize);
}

CUndoBase* CUndoBaseMgr::fnGetLatestUndo(BOOL bRemove) {
    if (m_undo.empty())
        return nullptr;
    CUndoBase* newest = m_undo.back();
    if (bRemove)
        m_undo.pop_back();
    return newest;
}

BOOL CUndoBaseMgr::fnClearUndo() {
    fnClearRedo();
    while (!m_undo.empty()) {
        CUndoBase* newest = m_undo.back();
        m_undo.pop_back();
        fnDiscard(newest);
    }
    return TRUE;
}
