#pragma once
// Undo records of a frame's selection: a changed or cleared selection with
// the layer pixels it affects, a move, the floating transparency, and the
// selections of a range of frames merged at once. Undo and redo are one
// exchange: the record and the frame swap what they hold.

#include <vector>

#include "paintapp/document/FrbUndo.h"
#include "platform/base/Geometry.h"
#include "platform/mfc/CObject.h"

class CSelection;
class CFrameLayer;

// Saved layer pixels of a rectangle (image coordinates).
class CSelectUndoInfo : public CObject {
    DECLARE_DYNAMIC(CSelectUndoInfo)
public:
    RECT m_rc{};
    std::vector<BYTE> m_image; // 24-bit rows of m_rc, empty when not saved
    std::vector<BYTE> m_mask;  // 8-bit rows of m_rc
};

// Flags of a selection record: 1 the selection object is exchanged whole
// (moves), 2 the layer image of the rectangle is saved, 4 its mask.
enum : int { FRB_SELREC_OBJECT = 1, FRB_SELREC_IMAGE = 2, FRB_SELREC_MASK = 4 };

class CSelChangeUndoInfo : public CSelectUndoInfo {
    DECLARE_DYNAMIC(CSelChangeUndoInfo)
public:
    ~CSelChangeUndoInfo() override;
    CSelection* m_pSel = nullptr; // owned
    int m_nFlags = 0;
};

class CSelClearUndoInfo : public CSelChangeUndoInfo {
    DECLARE_DYNAMIC(CSelClearUndoInfo)
public:
    int m_bKeepSelection = 0;
};

class CSelMoveUndoInfo : public CSelChangeUndoInfo {
    DECLARE_DYNAMIC(CSelMoveUndoInfo)
public:
    int m_x = 0;
    int m_y = 0;
    int m_bOutline = 0;
};

class CSelMergeAllUndoInfo : public CObject {
    DECLARE_DYNAMIC(CSelMergeAllUndoInfo)
public:
    ~CSelMergeAllUndoInfo() override;
    std::vector<CSelChangeUndoInfo*> m_records; // one per frame of the range
    int m_nFirst = 0;
    int m_nLast = -1;
    int m_nLastDone = -1; // frames after it are not written back
};

// The procedures (parameter at capture, see each):
// a selection changed (29001, 29002, 29091..29095 ...);
int FrbSelChangeUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);
// ... by a transform or float (29081..29088, 29097);
int FrbSelTransformUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);
// layer pixels under the selection cleared (29021..29023);
int FrbSelClearUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);
// a move (29003, 29004); the parameter is the outline-only flag;
int FrbSelMoveUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);
// the floating transparency (29096); the parameter is the old value;
int FrbSelTransparencyUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);
// the selections of frames first (low 16 bits of the parameter) to last
// (high 16 bits) merged (29098, 29063).
int FrbSelMergeAllUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);

// Puts a failed lift's selection back: the frame's selection and the
// record's change places and the record goes.
void FrbRestoreSelection(CFrbUndo* pEntry, CFrbDoc* pDoc);
