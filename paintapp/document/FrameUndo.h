#pragma once
// Undo records of the frame table: frames inserted, duplicated or deleted
// (the layers out of the table are kept by the record) and base indexes
// replaced.

#include <vector>

#include "paintapp/document/FrbUndo.h"
#include "platform/mfc/CObject.h"

class CFrameLayer;

// Frames first..last of a change (0, -1 when new).
class CFrameUndoInfo : public CObject {
    DECLARE_DYNAMIC(CFrameUndoInfo)
public:
    int m_nFirst = 0;
    int m_nLast = -1;
    int fnCount() const { return m_nLast - m_nFirst + 1; }
};

// The base indexes of the frames, one per frame.
class CBVIndexUndoInfo : public CFrameUndoInfo {
    DECLARE_DYNAMIC(CBVIndexUndoInfo)
public:
    std::vector<int> m_indexes;
};

// The layers of the frames while they are out of the table, and the
// document's frame count the record last saw.
class CFrmArrayUndoInfo : public CFrameUndoInfo {
    DECLARE_DYNAMIC(CFrmArrayUndoInfo)
public:
    ~CFrmArrayUndoInfo() override;
    std::vector<CFrameLayer*> m_layers;
    int m_nBase = 0;
    int m_nFrameCount = 0;
};

// The data word the frame procedures take at capture.
struct FrbFrameSpan {
    int nStart;
    int nCount;
};

// Base-index changes (undo name 26106).
int BVIndexUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);
// Frames inserted (26103), duplicated (26104) or deleted (26105): undo
// and redo alternate by the frame count the record saw last.
int FrameArrayUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);
