#pragma once
// The paint engine's tool bar: a docking bar with three pages (0 paint,
// 1 retouch, 2 clone) that owns the engine's tools and shows the active
// tool's options as controls (PnMgrIds.h): sliders for size, hardness,
// opacity (strength on the retouch page) and spacing, the two pressure
// switches and, on the clone page, the alignment; moving one sets the
// active tool's option at once.

#include "platform/base/Color.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/zfcdlgbr/CzDialogBar.h"
#include "platform/suite/zfcpntbp/CzRetouchBase.h"
#include "platform/suite/zfcpntbs/CzPaintBase.h"

#include <memory>
#include <vector>

class CFrameWnd;

// Tool ids: the paint page's brush, pencil, line and polyline; the retouch
// page's blur, sharpen, smudge, lighten and darken. They are also the
// ids of the tools' tool-tip strings. The clone page has the clone brush.
enum : int {
    ZPM_TOOL_BRUSH = 1001,
    ZPM_TOOL_PENCIL = 1002,
    ZPM_TOOL_LINE = 1003,
    ZPM_TOOL_POLYLINE = 1004,
    ZPM_TOOL_BLUR = 1101,
    ZPM_TOOL_SHARPEN = 1102,
    ZPM_TOOL_SMUDGE = 1103,
    ZPM_TOOL_LIGHTEN = 1104,
    ZPM_TOOL_DARKEN = 1105,
    ZPM_TOOL_CLONE = 1201,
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

    // Tools of a page, in their order on the page.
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
    // Whether the active tool's options can paint (a brush exists).
    int fnIsPaletteDataValid(int nMode) const;
    // Erasing on or off for the paint page's tools.
    int fnSetPaintMode(int bErasing);
    int fnGetPaintMode() const { return m_bErasing; }

    // Slider moves and switch clicks set the active tool's options.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    int m_nPage = 0;
    int m_nPages = 3;
    BOOL m_bWinTab = FALSE;
    int m_nTabMin = 0, m_nTabMax = 0, m_nTabSteps = 0;
    int m_bErasing = 0;
    int m_nActive[3] = {ZPM_TOOL_BRUSH, ZPM_TOOL_BLUR, ZPM_TOOL_CLONE};
    std::vector<std::unique_ptr<CzPaintBase>> m_tools;

    CzPaintBase* fnFind(int nToolId) const;
    void fnShowOptions();
    BOOL fnTakeOption(int nId);
};
