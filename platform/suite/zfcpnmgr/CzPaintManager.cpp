#include "platform/suite/zfcpnmgr/CzPaintManager.h"

#include "platform/mfc/CFrameWnd.h"
#include "platform/suite/zfcpnmgr/PnMgrIds.h"
#include "platform/suite/zfcpnmgr/PnMgrModule.h"

// ---- brushes: not installed, every call fails ------------------------------

CzPaintBase::~CzPaintBase() = default;
int CzPaintBase::fnLoadOptions(int*, const void*) {
    return 0;
}
int CzPaintBase::fnGetOptions(int*, void*) {
    return 0;
}
int CzPaintBase::fnIsHideCursor(int*) {
    return 0;
}
int CzPaintBase::fnDoToolActive(int) {
    return 0;
}
int CzPaintBase::fnGetToolID(int*) const {
    return 0;
}
int CzPaintBase::fnDoLButtonDown(CzZPECallBack*, void*, POINT, HBUF32, HBUF32, int, void*, int, void*) {
    return 0;
}
int CzPaintBase::fnDoMouseMove(POINT, int) {
    return 0;
}
int CzPaintBase::fnDoLButtonUp(POINT, int) {
    return 0;
}
int CzPaintBase::fnFlush(int, int) {
    return 0;
}
int CzPaintBase::fnPreCreateBrushMask(int, CzZPECallBack*) {
    return 0;
}
int CzPaintBase::fnGetCurrentShapeMask(SIZE*, HBUF32*) {
    return 0;
}
int CzPaintBase::fnIsCursorValid() const {
    return 0;
}
int CzPaintBase::fnSetCursorValid(int) {
    return 0;
}
int CzPaintBase::fnSetSrcImgCallBack(SourceProc) {
    return 0;
}
COLORREF CzPaintBase::fnGetPaintBaseColor() const {
    return 0;
}
int CzPaintBase::fnSetPaintBaseColor(COLORREF) {
    return 0;
}
int CzPaintBase::fnIsNoChangingEraseBtn() const {
    return 0;
}
int CzPaintBase::fnKeepOptions() {
    return 0;
}
int CzPaintBase::fnRecoverOptions() {
    return 0;
}
int CzPaintBase::fnInitRandom() {
    return 0;
}
int CzPaintBase::fnSetMacroStatus(int, int) {
    return 0;
}
int CzPaintBase::fnSetMacroMaxQueues(int) {
    return 0;
}
int CzPaintBase::fnGetMacroQueues() {
    return 0;
}

CzPntImageTiles::~CzPntImageTiles() = default;
int CzPntImageTiles::fnTileUsedList(int*, int*) {
    return 0;
}
int CzPntImageTiles::fnTileLock(int, void**, int) {
    return 0;
}
int CzPntImageTiles::fnTileUnlock(int) {
    return 0;
}
int CzPntImageTiles::fnTileGetRect(int, RECT*) {
    return 0;
}
int CzPntImageTiles::fnRelease() {
    return 0;
}

int CzCloneBase::m_nAlignMode = 0;
POINT CzCloneBase::m_ptAlignSrc{};
POINT CzCloneBase::m_ptAlignTarget{};
int CzCloneBase::m_nXoffSrc = 0;
int CzCloneBase::m_nYoffSrc = 0;
int CzCloneBase::fnSetClnSrcImgCallBack(SourceProc) {
    return 0;
}
int CzRetouchBase::fnSetWithMask(int) {
    return 0;
}

// ---- the bar --------------------------------------------------------------

IMPLEMENT_DYNAMIC(CzPaintManager, CzDialogBar)

CzPaintManager::CzPaintManager() = default;
CzPaintManager::~CzPaintManager() = default;

BOOL CzPaintManager::fnCreate(CFrameWnd* pFrame, const char* pszTitle, int nFirstPage, int nPages, int, void*) {
    if (!pFrame || nPages < 1 || nPages > 3)
        return FALSE;
    m_nPages = nPages;
    HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(PnMgrModule());
    BOOL made = Create(pFrame, IDD_ZPM_BAR, CBRS_LEFT | CBRS_BORDER_ANY | CBRS_BORDER_3D | CBRS_TOOLTIPS | CBRS_FLYBY,
                       IDW_ZPM_BAR);
    AfxSetResourceHandle(old);
    if (!made)
        return FALSE;
    if (pszTitle)
        SetWindowText(pszTitle);
    EnableDocking(CBRS_ALIGN_ANY);
    fnSetCurPageNo(nFirstPage);
    return TRUE;
}

int CzPaintManager::fnSetCurPageNo(int nPage) {
    if (nPage < 0 || nPage >= m_nPages)
        return 0;
    m_nPage = nPage;
    return 1;
}

int CzPaintManager::fnEnableWinTab(int bPresent, int nMin, int nMax, int nSteps) {
    m_bWinTab = bPresent ? TRUE : FALSE;
    m_nTabMin = nMin;
    m_nTabMax = nMax;
    m_nTabSteps = nSteps;
    return 1;
}

int CzPaintManager::fnGetNumOfPaintTools(int* pCount, int nPage) const {
    if (!pCount || nPage < 0 || nPage >= m_nPages)
        return 0;
    *pCount = 0;
    return 1;
}
int CzPaintManager::fnGetAllPaintToolsID(int*, int) const {
    return 0;
}
int CzPaintManager::fnGetToolClass(int, CzPaintBase** ppTool) const {
    if (ppTool)
        *ppTool = nullptr;
    return 0;
}
int CzPaintManager::fnGetActiveTool(int*) const {
    return 0;
}
int CzPaintManager::fnSetActiveTool(int) {
    return 0;
}
int CzPaintManager::fnRefreshDialogs() {
    return 0;
}
int CzPaintManager::fnGetToolName(int, char* pszName, int nSize) const {
    if (pszName && nSize > 0)
        pszName[0] = 0;
    return 0;
}
int CzPaintManager::fnGetToolTipID(int) const {
    return 0;
}
HCURSOR CzPaintManager::fnGetToolCursor(int) const {
    return nullptr;
}
int CzPaintManager::fnGetToolBitmap(int, int, int, HBITMAP* phBitmap, RECT*) const {
    if (phBitmap)
        *phBitmap = nullptr;
    return 0;
}
int CzPaintManager::fnIsPaletteDataValid(int) const {
    return 0;
}
int CzPaintManager::fnSetPaintMode(int) {
    return 0;
}
