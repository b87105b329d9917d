#pragma once
// The program's side of the paint engine: the one callback object handed to
// every stroke. It repaints the view as the engine paints, reports the
// stroke's end to the document and keeps each stroke's undo tiles as an
// undo entry whose undo and redo exchange the tiles with the layer's cells.

#include "platform/suite/zfcpntbs/CzZPECallBack.h"

class CFrbDoc;
class CFrbUndo;
class CFrameLayer;
class CView;

class CFrbPaintCallBack : public CzZPECallBack {
public:
    int fnStrokeBegin(int, int, int, int, void* pView) override;
    int fnUpdateRect(RECT rc, void* pView, int bShow) override;
    int fnStrokeEnd(int, int, int, int, void* pView) override;
    int fnStrokeDone(void* pView) override;
    int fnPushUndo(CzPntImageTiles* pImageTiles, CzPntImageTiles* pMaskTiles, void* pView, int) override;
    void fnBeginProgress(const char* pszText, int nTotal, int nFlag) override;
    void fnEndProgress() override;
    void fnClearMessage() override;
    int fnIsAbort() override;

    // The undo name of the stroke being handed over (29100 paint, 29101
    // erase, 29103 clone, 29104 retouch), set by the brush panel.
    UINT m_nUndoName = 29100;
    // Screen updates the engine asked for (tests).
    int m_nShown = 0;
};

// The undo record of a stroke: the tiles of the image and of the mask.
struct FRBSTROKEUNDO {
    CzPntImageTiles* pImage;
    CzPntImageTiles* pMask;
    int nReserved[2];
};

// The entry procedure of strokes.
int FrbStrokeUndoProc(int nAction, CFrbUndo* pEntry, CFrbDoc* pDoc, CView* pView);

// The program's one callback object.
CFrbPaintCallBack& FrbPaintCallBack();
