#pragma once
// The suite's undo base classes. A record (CUndoBase) is one undoable step;
// a manager (CUndoBaseMgr) keeps one document's history in an undo list and
// a redo list and owns every record it holds.
//
// Every step of a record goes through fnUndoProc with an action code:
// 0 record (capture what the step needs; FALSE refuses the record), 1 undo,
// 2 redo, 3 discard (the record leaves the history for good and frees what
// it owns; it is deleted right after).

#include <deque>

#include "platform/base/Export.h"
#include "platform/mfc/CObject.h"

#define ZFCUNDO_API KN_EXPORT

class CDocument;
class CView;

enum UndoAction : int {
    UNDO_ACTION_RECORD = 0,
    UNDO_ACTION_UNDO = 1,
    UNDO_ACTION_REDO = 2,
    UNDO_ACTION_DISCARD = 3,
};

class ZFCUNDO_API CUndoBase : public CObject {
    DECLARE_DYNAMIC(CUndoBase)

public:
    explicit CUndoBase(UINT nNameId);
    ~CUndoBase() override;
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
    // The base's step: nothing to do, TRUE for every action.
    virtual BOOL fnUndoProc(int nAction, CDocument* pDoc, CView* pView);

    // A string id of the resource chain; the text after its first '\n'
    // (when it has one) names the step in the Edit menu.
    UINT m_nNameId;
    // A word the program may fill.
    DWORD m_dwUser = 0;
};

class ZFCUNDO_API CUndoBaseMgr {
public:
    CUndoBaseMgr();
    virtual ~CUndoBaseMgr();
    CUndoBaseMgr(const CUndoBaseMgr&) = delete;
    CUndoBaseMgr& operator=(const CUndoBaseMgr&) = delete;

    // The document handed to every step.
    void fnInit(CDocument* pDoc);
    // At most nLevel undo steps (0 switches undo off). Lowering it drops the
    // oldest records beyond it. A negative level is refused (FALSE, error
    // 3200 recorded).
    BOOL fnSetUndoLevel(int nLevel);
    // Runs the record's action 0 and, when it succeeds, makes it the newest
    // undo step: the redo list is dropped (newest first) and steps beyond
    // the level are dropped (oldest first). FALSE when undo is off (the
    // record is not run) or the record refused; the record then stays the
    // caller's.
    BOOL fnSetUndo(CUndoBase* pUndo, CView* pView);
    // Runs the newest record's action 1 (2) and moves it to the other list.
    // FALSE when undo is off, the list is empty or the step failed (the
    // record then stays where it was).
    BOOL fnDoUndo(CView* pView);
    BOOL fnDoRedo(CView* pView);
    // The newest record's name, cut to nSize - 1 bytes and terminated.
    // FALSE without a record, without its string or without a buffer.
    BOOL fnGetUndoString(char* pszBuf, int nSize);
    BOOL fnGetRedoString(char* pszBuf, int nSize);
    // The newest undo record or NULL; with bRemove it is taken out of the
    // history without action 3 and the caller owns it.
    CUndoBase* fnGetLatestUndo(BOOL bRemove);
    // The newest redo record or NULL (it stays in the history).
    CUndoBase* fnGetLatestRedo() const { return m_redo.empty() ? nullptr : m_redo.back(); }
    // Drops every record: the redo list, then the undo list, newest first.
    BOOL fnClearUndo();

    // Two counters that tell whether the newest record is still the one a
    // caller made and nothing was undone since: the push serial counts the
    // records fnSetUndo took (it never goes back), and the step serial is
    // the push serial as it stood at the last successful undo or redo. A
    // caller that noted the push serial right after its own fnSetUndo may
    // extend that record instead of adding another while both
    // fnGetPushSerial() is still its number and fnGetStepSerial() is below it.
    unsigned fnGetPushSerial() const { return m_nPushSerial; }
    unsigned fnGetStepSerial() const { return m_nStepSerial; }

    CDocument* fnGetDocument() const { return m_pDoc; }
    int fnGetUndoLevel() const { return m_nLevel; }
    int fnGetUndoCount() const { return static_cast<int>(m_undo.size()); }
    int fnGetRedoCount() const { return static_cast<int>(m_redo.size()); }

protected:
    void fnDiscard(CUndoBase* pUndo);
    void fnClearRedo();

    CDocument* m_pDoc = nullptr;
    int m_nLevel = 0;              // off until the owner sets it
    std::deque<CUndoBase*> m_undo; // oldest first
    std::deque<CUndoBase*> m_redo; // oldest first
    CView* m_pLastView = nullptr;
    unsigned m_nPushSerial = 0;
    unsigned m_nStepSerial = 0;
};
