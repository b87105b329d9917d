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
// Whether a restore of a cancelled command is running.
extern int g_bFrbUndoRestoring;

// Repaints a rectangle that an undo or redo changed, in every view of the
// document (the acting view marked as updating meanwhile).
void FrbRepaintUndone(CView* pView, CFrbDoc* pDoc, RECT rc);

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
