#pragma once
// One brush of the paint engine. A stroke runs from fnDoLButtonDown through
// fnDoMouseMove to fnDoLButtonUp (or fnFlush) on a 24-bit image buffer and
// its 8-bit mask; the callback object says where to paint (see
// CzZPECallBack) and receives the painted areas and the undo tiles.
//
// Dabs: the first dab lies on the press point; then a dab every "spacing"
// per cent of the diameter (at least one pixel) along the straight path of
// every move, the distance left over carried to the next move. Positions
// are kept in 1/256 pixel; the k-th dab of a segment from L to E of length
// len (floor of the Euclidean length in 1/256 pixel) lies at
// L + (E - L) t / len (rounded to the nearest 1/256, halves away from zero),
// then rounded to the nearest pixel. Pressure (-1: none) is interpolated
// linearly along the segment. See PntDab.h for the shape and pixel rules.
//
// Targets (the callback's kind): 0 the image and mask as given; 1 the same
// buffers holding a floating image whose frame position is *m_pnPos, the
// points being frame coordinates; 2 the layer, each dab weighted by the
// selection mask inside the selection rectangle and nothing outside it.

#include <vector>

#include "platform/base/Color.h"
#include "platform/base/Export.h"
#include "platform/base/Geometry.h"
#include "platform/base/Types.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zfcpntbs/CzPntImageTiles.h"
#include "platform/suite/zfcpntbs/CzZPECallBack.h"
#include "platform/suite/zfcpntbs/PntOptions.h"

class KN_EXPORT CzPaintBase {
public:
    // Page 0 paint, 1 retouch, 2 clone. bAliased: hard pixels whatever the
    // hardness (the pencil).
    CzPaintBase(int nToolId, const char* pszName, int nPage, int bAliased, int nStrokeMode);
    virtual ~CzPaintBase();
    CzPaintBase(const CzPaintBase&) = delete;
    CzPaintBase& operator=(const CzPaintBase&) = delete;

    // Options as the stored block (PntOptions.h). Loading: *pScratch holds
    // the block's length on entry and the bytes taken on return; a block
    // that is refused (length, size, version, a range, another tool's id)
    // changes nothing and gives 0. Getting: *pSize receives 32; the block is
    // written when pBuffer is not null.
    virtual int fnLoadOptions(int* pScratch, const void* pBlock);
    virtual int fnGetOptions(int* pSize, void* pBuffer);
    // *pFlag: whether the system cursor is hidden during a stroke (never).
    virtual int fnIsHideCursor(int* pFlag);

    int fnDoToolActive(int bOn);
    int fnGetToolID(int* pId) const;
    int fnDoLButtonDown(CzZPECallBack* pCallBack, void* pView, POINT pt, HBUF32 hImage, HBUF32 hMask,
                        int nPressure, void* pReserved1, int nReserved2, void* pReserved3);
    int fnDoMouseMove(POINT pt, int nPressure);
    int fnDoLButtonUp(POINT pt, int nPressure);
    // Ends a running stroke at its last point (bComplete 1) or drops its
    // undo tiles too (0). 1 also when no stroke runs.
    int fnFlush(int bComplete, int nReserved);
    // bBuild 0: whether the brush shape must be made again (options changed);
    // 1: makes it.
    int fnPreCreateBrushMask(int bBuild, CzZPECallBack* pCallBack);
    // The brush shape at its set diameter: an 8-bit d x d buffer the engine
    // keeps (valid until the options change).
    int fnGetCurrentShapeMask(SIZE* pSize, HBUF32* phMask);
    int fnIsCursorValid() const { return m_bCursorValid; }
    int fnSetCursorValid(int bValid);
    // The source of retouch tools: the program fills pImage with 24-bit rows
    // of the whole rectangle given and narrows the rectangle to the part that
    // lies in the frame. Null: the painted image is its own source.
    using SourceProc = int (*)(RECT* pRect, BYTE* pImage, BYTE* pMask, int nMode, int nMargin);
    int fnSetSrcImgCallBack(SourceProc pfnSource);
    COLORREF fnGetPaintBaseColor() const { return COLORREF(m_opt.crColor); }
    int fnSetPaintBaseColor(COLORREF cr);
    // 1 when the erase switch does not change what the tool does.
    int fnIsNoChangingEraseBtn() const { return m_nPage != 0; }
    int fnKeepOptions();
    int fnRecoverOptions();
    int fnInitRandom() { return 1; }
    // Macros. A queue is a run of 16 dabs; every stroke starts a new one.
    // While recording (status 1) the engine counts the queues painted since
    // the recording began (the second argument of fnSetMacroStatus 1 sets
    // the count, after a stroke was taken back); fnGetMacroQueues gives it.
    // While replaying (2) fnSetMacroMaxQueues starts a frame whose strokes
    // paint only their first `count` queues, counted from the first stroke.
    static int fnSetMacroStatus(int nStatus, int nQueues);
    static int fnGetMacroStatus() { return s_nMacroStatus; }
    static int fnSetMacroMaxQueues(int nCount);
    static int fnGetMacroQueues();

    // The options as a record (ranges checked; 0 refuses).
    PNTOPTIONS fnGetOptionsRecord() const {
        PNTOPTIONS o = m_opt;
        o.nStrokeMode = uint8_t(m_nStrokeMode);
        o.bErase = uint8_t(m_nErase ? 1 : 0);
        return o;
    }
    int fnSetOptionsRecord(const PNTOPTIONS& opt);
    const char* fnGetName() const { return m_szName; }
    int fnGetPage() const { return m_nPage; }
    BOOL fnIsStroking() const { return m_bStroke; }
    // Dabs painted since the last press.
    int fnGetDabCount() const { return m_nDabs; }

    int m_nStrokeMode = 0; // 0 freehand, 1 line, 2 polyline
    int m_nErase = 0;      // 1 while erasing
    int m_bNewOptions = 0;

protected:
    // The options were set or the tool was switched on.
    virtual void fnOptionsChanged() {}
    // Called at the press after the buffers are locked; 0 refuses the stroke.
    virtual int fnBeginStroke(int nX, int nY);
    // Paints one dab centred on (nX, nY) (target coordinates) of diameter
    // nDiameter with the shape and the strength table lut[shape byte].
    virtual void fnPaintDab(int nX, int nY, int nDiameter, const BYTE* pShape, const BYTE* pLut);

    // The dab's rectangle clipped to the target (and the selection); false
    // when empty. Saves the undo tiles of the cells it touches.
    bool fnDabRect(int nX, int nY, int nDiameter, RECT* pOut);
    // Strength of a pixel with table value a at target (x, y), the selection
    // taken into account.
    unsigned fnSelWeight(int x, int y, unsigned a) const {
        if (!m_pSelMem)
            return a;
        const unsigned s = m_pSelMem[size_t(y - m_rcSel.top) * size_t(m_rcSel.right - m_rcSel.left) +
                                     size_t(x - m_rcSel.left)];
        return (a * s + 127) / 255;
    }
    // 24-bit rows of the target rectangle r grown by nMargin on every side
    // into pOut: from the source callback when there is one, else from the
    // image with its edge pixels repeated.
    void fnFetchSource(const RECT& r, int nMargin, BYTE* pOut);

    PNTOPTIONS m_opt{};
    int m_nPage = 0;
    int m_bAliased = 0;
    SourceProc m_pfnSource = nullptr;

    // The running stroke.
    BOOL m_bStroke = FALSE;
    CzZPECallBack* m_pCb = nullptr;
    void* m_pView = nullptr;
    HBUF32 m_hImage = nullptr;
    HBUF32 m_hMask = nullptr;
    HBUF32 m_hSel = nullptr;
    BYTE* m_pImage = nullptr;
    BYTE* m_pMask = nullptr;
    const BYTE* m_pSelMem = nullptr;
    RECT m_rcSel{};
    int m_nW = 0, m_nH = 0;
    int m_nPosX = 0, m_nPosY = 0; // target = frame - pos
    CzPntImageTiles* m_pImageTiles = nullptr;
    CzPntImageTiles* m_pMaskTiles = nullptr;
    bool m_bTilesFailed = false;
    RECT m_rcCall{}; // painted in the current call (frame coordinates)

private:
    void fnDab(int64_t fx, int64_t fy, int nPressure);
    void fnTrack(POINT pt, int nPressure);
    void fnShow();
    void fnEndStroke(bool bKeepUndo);
    const BYTE* fnShape(int nDiameter);

    int m_nToolId = 0;
    char m_szName[64]{};
    PNTOPTIONS m_kept{};
    int m_bKept = 0;
    int m_bCursorValid = 0;
    int m_bShapeDirty = 1;
    int m_nShapeD = 0;
    std::vector<BYTE> m_shape;
    HBUF32 m_hShapeMask = nullptr;
    int64_t m_fx = 0, m_fy = 0; // last point, 1/256 pixel
    int64_t m_nResidual = 0;    // distance since the last dab
    int m_nLastPressure = -1;
    int m_nDabs = 0;
    BYTE m_lut[256]{};
    int m_nLutPressure = -2;

    static int s_nMacroStatus;
    static int s_nMacroQueues;
    static int64_t s_nMacroDabs;
};
