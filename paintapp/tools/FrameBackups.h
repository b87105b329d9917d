#pragma once
// The pictures of several frames kept before a command changes them (a
// filter run, a macro replay): the layer's image and mask, or the floating
// image and the selection's mask. As an undo record, undo and redo swap
// the kept buffers with the frames' (no pixels are copied), for the frames
// up to the last one the command finished.

#include <climits>
#include <vector>

#include "paintapp/document/FrbUndo.h"
#include "platform/suite/zfcbuf/CBuf.h"

class CFrbDoc;

struct FrbSavedFrame {
    int nFrame = 0;
    int bFloating = 0;
    CBuf image, mask;
};

class CFrameBackupRecord : public CFrbUndoRecord {
public:
    ~CFrameBackupRecord() override;
    // Keeps copies of the frame's pictures; FALSE (1001 recorded) when they
    // cannot be made.
    BOOL fnSave(CFrbDoc& doc, int nFrame);
    std::vector<FrbSavedFrame> m_frames;
    int m_nLastDone = INT_MAX;
};

// Swaps the kept pictures with the frames' and repaints them (nAction
// UNDO_ACTION_UNDO or UNDO_ACTION_REDO). 0 when a frame has gone.
int FrbSwapBackups(CFrameBackupRecord& rec, CFrbUndo& entry, CFrbDoc& doc, CView* pView, int nAction);
// The procedure of an undo entry holding a CFrameBackupRecord.
int FrbFrameBackupUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);
