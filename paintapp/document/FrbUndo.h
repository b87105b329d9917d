#pragma once
// The document's undo history: one manager per document, one entry per
// editing action. An entry carries a procedure that captures (action 0),
// undoes (1), redoes (2) and frees (3) the change, and a data word that the
// procedure replaces with its own record at action 0.
//
// Records made before the entry exists are handed over through one
// program-wide slot: the command puts its record there and the procedure's
// action 0 takes it (FrbTakeUndoRecord), provided it is of the class the
// procedure expects; a record of another class is deleted from the slot.

#include "platform/base/Geometry.h"
#include "platform/mfc/CException.h"
#include "platform/suite/zfcundo/UndoBase.h"

class CFrbDoc;
class CFrbUndo;
class CView;

// Procedure of an entry: action, entry, document, view; 1 success, 0 failure.
using FRBUNDOPROC = int (*)(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);

class CFrbUndo : public CUndoBase {
    DECLARE_DYNAMIC(CFrbUndo)
public:
    CFrbUndo(UINT nNameId, FRBUNDOPROC pfnProc, void* pData, int nFrame);
    BOOL fnUndoProc(int nAction, CDocument* pDoc, CView* pView) override;

    FRBUNDOPROC m_pfnProc;
    void* m_pData;
    int m_nKind = 0;
    int m_nFrame;
    // m_pData is the record the procedure captured (not the parameter the
    // entry was made with).
    BOOL m_bCaptured = FALSE;
};

// Base of the records the procedures capture: counts the live ones, so
// that tests can see every record freed.
class CFrbUndoRecord : public CObject {
    DECLARE_DYNAMIC(CFrbUndoRecord)
public:
    CFrbUndoRecord() { ++s_nLive; }
    ~CFrbUndoRecord() override { --s_nLive; }
    static int s_nLive;
};

class CFrbUndoMgr : public CUndoBaseMgr {
public:
    // Init with the document, the level of the settings (0 with undo off),
    // and an empty history.
    void fnSetUp(CFrbDoc* pDoc);
    // A new entry for the view's current frame; WM_FRB_UNDO 1 on success.
    // A failed capture clears the history when bClearOnFailure.
    int fnAddUndo(int nKind, UINT nNameId, FRBUNDOPROC pfnProc, void* pData, CView* pView,
                  BOOL bClearOnFailure);
    int fnUndo(CView* pView);
    int fnRedo(CView* pView);
    int fnClear();
};

// The hand-over slot. Setting deletes a record still lying there.
void FrbSetUndoRecord(CObject* pRecord);
// Takes the slot's record when it is of class pClass (or derived); a record
// of another class is deleted. Null when none fits.
CObject* FrbTakeUndoRecord(const CRuntimeClass* pClass);
// The same for a class known here: a record of another class is deleted.
template <class Rec> Rec* FrbTakeUndoRecordOf() {
    CObject* r = FrbTakeUndoRecord(nullptr);
    Rec* rec = dynamic_cast<Rec*>(r);
    if (r && !rec)
        delete r;
    return rec;
}
// Whether a restore of a cancelled command is running.
extern int g_bFrbUndoRestoring;

// Allocations of the entry protocol (entries and captured records) go
// through here: an allocation failure records 1001 (module 14035,
// function 1, place 52) and gives null. Tests make the n-th allocation
// from now fail with FrbFailUndoAllocation(n) (0: none).
template <class T, class... Args> T* FrbNewUndoObject(Args&&... args);
void FrbFailUndoAllocation(int n);
// Counts an allocation; true when it is to fail.
bool FrbUndoAllocationFails();
// Records 1001 for a failed allocation of the protocol.
void FrbUndoOutOfMemory();

// The entry protocol of the editing commands:
// - BeginUndoEntry makes a stand-alone entry for the view's current frame
//   and captures the state before the command (procedure action 0 with
//   the parameter); on failure nothing is left and 0 is returned.
// - After the command's work, CommitUndoEntry hands the captured record
//   over to the document's history (a new entry whose action 0 takes it
//   from the slot) when undo is on, and ReleaseUndoEntry frees it when
//   undo is off. CancelUndoEntry, for a command failing after the
//   capture, restores the captured state (action 1, with
//   g_bFrbUndoRestoring set) and frees it.
// Each of the three deletes the stand-alone entry and clears `entry`.
int BeginUndoEntry(CView* pView, UINT nNameId, CFrbUndo** ppEntry, FRBUNDOPROC pfnProc, void* pParam);
int CommitUndoEntry(CView* pView, UINT nNameId, CFrbUndo*& pEntry, FRBUNDOPROC pfnProc, void* pParam);
void ReleaseUndoEntry(CView* pView, CFrbUndo*& pEntry, FRBUNDOPROC pfnProc);
void CancelUndoEntry(CView* pView, CFrbUndo*& pEntry, FRBUNDOPROC pfnProc);
// Commit when the document keeps undo steps, else release; 0 when the
// commit failed (the command's result stays).
int FinishUndoEntry(CView* pView, UINT nNameId, CFrbUndo*& pEntry, FRBUNDOPROC pfnProc, void* pParam);

// Repaints a rectangle that an undo or redo changed, in every view of the
// document (the acting view marked as updating meanwhile).
void FrbRepaintUndone(CView* pView, CFrbDoc* pDoc, RECT rc);

// The procedure of the entry protocol: action 0 takes a record of class
// Rec handed over in the slot, or else captures one from the entry's
// parameter (Capture gives null on failure, with the reason recorded);
// undo and redo call Exchange, which swaps the record's content with the
// document's; action 3 deletes the record it captured.
template <class Rec, Rec* (*Capture)(CFrbUndo& entry, CFrbDoc& doc, CView* pView, void* pParam),
          int (*Exchange)(Rec& rec, CFrbUndo& entry, CFrbDoc& doc, CView* pView, int nAction)>
int FrbCaptureUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    switch (nAction) {
    case UNDO_ACTION_RECORD: {
        Rec* rec = FrbTakeUndoRecordOf<Rec>();
        if (!rec && pDoc)
            rec = Capture(*pEntry, *pDoc, pView, pEntry->m_pData);
        if (!rec)
            return 0;
        pEntry->m_pData = rec;
        pEntry->m_bCaptured = TRUE;
        return 1;
    }
    case UNDO_ACTION_UNDO:
    case UNDO_ACTION_REDO:
        return pEntry->m_bCaptured && pDoc
                   ? Exchange(*static_cast<Rec*>(pEntry->m_pData), *pEntry, *pDoc, pView, nAction)
                   : 0;
    case UNDO_ACTION_DISCARD:
        if (pEntry->m_bCaptured)
            delete static_cast<Rec*>(pEntry->m_pData);
        pEntry->m_pData = nullptr;
        pEntry->m_bCaptured = FALSE;
        return 1;
    default:
        return 1;
    }
}

// The procedure of a record that the command hands to fnAddUndo ready
// made: capture keeps it, undo and redo call Exchange (which swaps the
// record's content with the document's), discard deletes it.
template <class Rec, int (*Exchange)(Rec& rec, CFrbUndo& entry, CFrbDoc& doc, CView* pView, int nAction)>
int FrbRecordUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView) {
    auto* rec = static_cast<Rec*>(pEntry->m_pData);
    switch (nAction) {
    case UNDO_ACTION_RECORD:
        return rec != nullptr;
    case UNDO_ACTION_UNDO:
    case UNDO_ACTION_REDO:
        return rec && pDoc ? Exchange(*rec, *pEntry, *pDoc, pView, nAction) : 0;
    case UNDO_ACTION_DISCARD:
        delete rec;
        pEntry->m_pData = nullptr;
        return 1;
    default:
        return 1;
    }
}

template <class T, class... Args> T* FrbNewUndoObject(Args&&... args) {
    if (!FrbUndoAllocationFails()) {
        try {
            return new T(static_cast<Args&&>(args)...);
        } catch (CMemoryException* x) {
            x->Delete();
        }
    }
    FrbUndoOutOfMemory();
    return nullptr;
}
