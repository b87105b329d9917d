#pragma once
// The object through which the paint engine talks back to its program while
// a stroke runs: the program fills the fields before a stroke, the engine
// reads them and calls the operations below. All calls come on the window
// thread, from inside the engine's calls.

#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "platform/mfc/CObject.h"
#include "platform/suite/z32base/Buf32.h"

class CzPntImageTiles;

class KN_EXPORT CzZPECallBack : public CObject {
public:
    CzZPECallBack() = default;
    ~CzZPECallBack() override = default;

    // A stroke starts; the four values are 0.
    virtual int fnStrokeBegin(int nA, int nB, int nC, int nD, void* pView);
    // Pixels of the rectangle (in the painted image's frame coordinates: for
    // kind 1 already moved by the floating position) were painted. With
    // bShow 1 they should be shown now; with 0 the program only collects them.
    virtual int fnUpdateRect(RECT rc, void* pView, int bShow);
    // The stroke's last dab was painted; the four values are 0.
    virtual int fnStrokeEnd(int nA, int nB, int nC, int nD, void* pView);
    // The stroke is complete (after its undo tiles were handed over).
    virtual int fnStrokeDone(void* pView);
    // Hands over the stroke's undo tiles (either may be null). Non-zero: the
    // program owns them; 0: the engine deletes them.
    virtual int fnPushUndo(CzPntImageTiles* pImageTiles, CzPntImageTiles* pMaskTiles, void* pView,
                           int nReserved);
    virtual void fnBeginProgress(const char* pszText, int nTotal, int nFlag);
    virtual void fnEndProgress();
    virtual void fnClearMessage();
    virtual int fnIsAbort();

    // Filled by the program before each stroke.
    int m_bUndo = 0;        // keep undo tiles for the stroke
    int m_nKind = 0;        // 0 layer, 1 floating image, 2 layer inside a selection
    int m_bComposite = 0;   // the program shows the composed frame
    int* m_pnPos = nullptr; // kind 1: the floating image's x, y in frame coordinates
    int m_nWidth = 0;       // of the painted image
    int m_nHeight = 0;
    RECT m_rcSel{};                // kind 2: the selection's rectangle in layer coordinates
    HBUF32* m_phSelMask = nullptr; // kind 2: the selection's 8-bit mask (size of m_rcSel)
    int m_nZero = 0;
    // Kept by the program.
    RECT m_rcDirty{};
    int m_nProgress = 0;
};
