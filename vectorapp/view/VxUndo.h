#pragma once
// The vector program's undo records and their manager. Every undoable edit
// is a CVxUndo handed to the manager in force of its document (the text
// editor's while a text is edited in place, else the document's own). The
// manager runs the record's action 0 when it takes it; undo and redo run
// actions 1 and 2; a record leaving the history for good gets action 3 and
// is deleted. The done flag says whether the record's edit is in force.

#include "platform/suite/zfcundo/UndoBase.h"

class CVxView;

// Error modules of the records and their commands.
enum {
    VXERR_EDIT = 16008,
    VXERR_RECORDS = 16037,
    VXERR_BACKGROUND_DLG = 16078,
};

class CVxUndo : public CUndoBase {
public:
    explicit CVxUndo(UINT nNameId);
    ~CVxUndo() override;
    // Records are never archived.
    void Serialize(CArchive& ar) override;
    void AssertValid() const override;
    void Dump(CDumpContext& dc) const override;
    // The record's step, then the done flag (0 after an undo, 1 after a
    // redo), then the base's bookkeeping. A failing step leaves both alone.
    BOOL fnUndoProc(int nAction, CDocument* pDoc, CView* pView) override;
    virtual BOOL fnUndoStep(int nAction, CDocument* pDoc, CView* pView) = 0;

    // With the Moving Path tool current and the document away from time 0:
    // hides the tool's marks, moves the document to time 0 and tells the
    // main frame and the views. FALSE when the move fails.
    static BOOL fnRewindMotionTime(CVxView* pView);
    // The rewind, for records that take it (removals, insertions, creations
    // and alignment do not).
    BOOL fnRewind(CVxView* pView) { return m_bRewinds ? fnRewindMotionTime(pView) : TRUE; }

    BOOL m_bDone = FALSE;
    BOOL m_bRewinds = TRUE;

    // For tests: the next records whose action 0 is refused (error 3200,
    // module 16037, function 9), and the next record allocations through
    // VxNewUndo that fail as if memory ran out.
    static int s_nRefuseNext;
    static int s_nFailNewNext;
};

class CVxUndoMgr : public CUndoBaseMgr {
public:
    CVxUndoMgr() = default;
    ~CVxUndoMgr() override = default;
    // Hands the record to the history (its action 0 runs). TRUE: the
    // manager owns it and its done flag is 1. FALSE: the last recorded
    // error is shown and the record is still the caller's.
    BOOL fnAddUndo(CVxUndo* pUndo, CView* pView);
};

// A new record, or null when the test switch says memory ran out (or it
// really did).
template <class T, class... A> T* VxNewUndo(A&&... args) {
    if (CVxUndo::s_nFailNewNext > 0) {
        --CVxUndo::s_nFailNewNext;
        return nullptr;
    }
    try {
        return new T(static_cast<A&&>(args)...);
    } catch (...) {
        return nullptr;
    }
}
