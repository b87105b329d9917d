#pragma once
// The paint engine's tool bar: a docking bar with three pages (0 paint,
// 1 retouch, 2 clone) that holds the engine's tools and their options, and
// the engine's classes the program calls. The brushes themselves are not
// installed yet: the bar has no tools, and the calls that act on a tool fail
// (answer 0).

#include "platform/base/Color.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zfcdlgbr/CzDialogBar.h"

class CFrameWnd;
class CzZPECallBack; // the program's callback object

// One brush of the engine.
class KN_EXPORT CzPaintBase {
public:
    virtual ~CzPaintBase();
    // Options: load from a block, get into a buffer (null asks the size),
    // whether the outline cursor is hidden.
    virtual int fnLoadOptions(int* pScratch, const void* pBlock);
    virtual int fnGetOptions(int* pSize, void* pBuffer);
    virtual int fnIsHideCursor(int* pFlag);

    int fnDoToolActive(int bOn);
    int fnGetToolID(int* pId) const;
    int fnDoLButtonDown(CzZPECallBack* pCallBack, void* pView, POINT pt, HBUF32 hImage, HBUF32 hMask,
                        int nPressure, void* pReserved1, int nReserved2, void* pReserved3);
    int fnDoMouseMove(POINT pt, int nPressure);
    int fnDoLButtonUp(POINT pt, int nPressure);
    int fnFlush(int bComplete, int nReserved);
    int fnPreCreateBrushMask(int bBuild, CzZPECallBack* pCallBack);
    int fnGetCurrentShapeMask(SIZE* pSize, HBUF32* phMask);
    int fnIsCursorValid() const;
    int fnSetCursorValid(int bValid);
    using SourceProc = int (*)(RECT* pRect, BYTE* pImage, BYTE* pMask, int nMode, int nMargin);
    int fnSetSrcImgCallBack(SourceProc pfnSource);
    COLORREF fnGetPaintBaseColor() const;
    int fnSetPaintBaseColor(COLORREF cr);
    int fnIsNoChangingEraseBtn() const;
    int fnKeepOptions();
    int fnRecoverOptions();
    int fnInitRandom();
    static int fnSetMacroStatus(int nStatus, int nReserved);
    static int fnSetMacroMaxQueues(int nCount);
    static int fnGetMacroQueues();

    int m_nStrokeMode = 0; // 0 freehand, 1 line, 2 polyline
    int m_nErase = 0;      // 1 while erasing
    int m_bNewOptions = 0;
};

// The tiles of a stroke kept for undo.
class KN_EXPORT CzPntImageTiles {
public:
    virtual ~CzPntImageTiles();
    int fnTileUsedList(int* pCount, int* pIndices);
    int fnTileLock(int nIndex, void** ppPixels, int nBits);
    int fnTileUnlock(int nIndex);
    int fnTileGetRect(int nIndex, RECT* pRect);
    int fnRelease();
};

class KN_EXPORT CzCloneBase : public CzPaintBase {
public:
    static int m_nAlignMode;
    static POINT m_ptAlignSrc;
    static POINT m_ptAlignTarget;
    static int m_nXoffSrc;
    static int m_nYoffSrc;
    int fnSetClnSrcImgCallBack(SourceProc pfnSource);
};

class KN_EXPORT CzRetouchBase : public CzPaintBase {
public:
    int fnSetWithMask(int bWithMask);
};

class KN_EXPORT CzPaintManager : public CzDialogBar {
    DECLARE_DYNAMIC(CzPaintManager)
public:
    CzPaintManager();
    ~CzPaintManager() override;

    // Creates the bar on the frame with its title and first page; nPages is
    // 3 and nReserved 1. FALSE when the window cannot be made.
    BOOL fnCreate(CFrameWnd* pFrame, const char* pszTitle, int nFirstPage, int nPages, int nReserved,
                  void* pReserved);
    // Pages 0 paint, 1 retouch, 2 clone; other numbers are refused (0).
    int fnSetCurPageNo(int nPage);
    int fnGetCurPageNo() const { return m_nPage; }
    // The tablet switch: whether a tablet is there, its pressure range and
    // the level steps.
    int fnEnableWinTab(int bPresent, int nMin, int nMax, int nSteps);
    BOOL fnIsWinTabEnabled() const { return m_bWinTab; }

    // Tools of a page: none yet.
    int fnGetNumOfPaintTools(int* pCount, int nPage) const;
    int fnGetAllPaintToolsID(int* pIds, int nPage) const;
    int fnGetToolClass(int nToolId, CzPaintBase** ppTool) const;
    int fnGetActiveTool(int* pToolId) const;
    int fnSetActiveTool(int nToolId);
    int fnRefreshDialogs();
    int fnGetToolName(int nToolId, char* pszName, int nSize) const;
    int fnGetToolTipID(int nToolId) const;
    HCURSOR fnGetToolCursor(int nToolId) const;
    int fnGetToolBitmap(int nToolId, int bBig, int nIconMode, HBITMAP* phBitmap, RECT* pRect) const;
    int fnIsPaletteDataValid(int nMode) const;
    int fnSetPaintMode(int bErasing);

protected:
    int m_nPage = 0;
    int m_nPages = 3;
    BOOL m_bWinTab = FALSE;
    int m_nTabMin = 0, m_nTabMax = 0, m_nTabSteps = 0;
};
