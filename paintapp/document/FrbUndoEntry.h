#pragma once
// The undo entry of one editing command: begun before the change (its
// procedure captures the state), then committed into the document's
// history, released (undo off: the captured state is freed and the change
// stays) or cancelled (the captured state is put back).

#include "paintapp/document/FrbUndo.h"

class CFrbUndoEntry {
public:
    CFrbUndoEntry() = default;
    // An entry still open is released.
    ~CFrbUndoEntry();
    CFrbUndoEntry(const CFrbUndoEntry&) = delete;
    CFrbUndoEntry& operator=(const CFrbUndoEntry&) = delete;

    // BeginUndoEntry: an entry for the view's current frame whose procedure
    // captures at once. FALSE (nothing kept) when that fails.
    BOOL fnBegin(CView* pView, UINT nNameId, FRBUNDOPROC pfnProc, void* pParam);
    // CommitUndoEntry, or ReleaseUndoEntry when undo is off: the captured
    // record goes to a new entry of the history under the name (0: the
    // name given at the start). FALSE when the history refused it.
    BOOL fnCommit(UINT nNameId = 0);
    void fnRelease();
    // CancelUndoEntry: the procedure restores (restoring flag set), then frees.
    void fnCancel();
    BOOL fnIsOpen() const { return m_pEntry != nullptr; }
    CFrbUndo* fnEntry() const { return m_pEntry; }
    template <class T> T* fnRecord() const { return m_pEntry ? static_cast<T*>(m_pEntry->m_pData) : nullptr; }

private:
    void fnClose();
    CFrbUndo* m_pEntry = nullptr;
    CView* m_pView = nullptr;
    CFrbDoc* m_pDoc = nullptr;
    void* m_pParam = nullptr;
    UINT m_nName = 0;
};
