#pragma once
// The drawing view of the vector program: a scroll view over one document.
// It owns the document coordinates (centred on the frame), the zoom, the
// canvas (the frame plus its pasteboard) and its scrolling, the display
// mode (wireframe or preview), the per-view switches of title-safe area,
// rulers, guides and grid, and the helpers through which commands and tools
// move and invalidate the selection.
//
// The view never draws in its paint handler: damaged rectangles go to the
// suite's display queue and are drawn tile by tile from the idle cycle (or
// a 100 ms timer while the main window is disabled), each tile rendered
// into a memory buffer — outlines from a count map kept in step by the
// document's hints in wireframe, the renderer's pixels enlarged or reduced
// in preview — and shown with the frame border and overlays over it.

#include <functional>

#include "platform/mfc/AfxOle.h"
#include "platform/mfc/CScrollView.h"
#include "vector/objects/CvxObjs.h"
#include "vector/paths/CRectd.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/rulers/RulerPair.h"

class CVxDoc;
class CvxObj;
class CvxObjs;
class CzPath;
class CTool;
struct tagHITINFO;
struct tagRSXFORM;
struct tagRTXFORM;
struct tagSKXFORM;
struct tagAEMATRIX3;

// Display modes.
enum { VXMODE_PREVIEW = 0, VXMODE_WIREFRAME = 1 };

// Error modules of the view.
enum {
    VXERR_INPUT = 16005,
    VXERR_SCROLL = 16006,
    VXERR_REDRAW = 16007,
    VXERR_COMMANDS = 16009,
    VXERR_IMAGE = 16049,
    VXERR_VIEWER = 16070,
};

// The hint object of hints 15 and 16: a run of one path's segments.
class CVxPathRangeHint : public CObject {
public:
    CzPath* m_pPath = nullptr;
    int m_nFirst = 0;
    int m_nStop = 0;
};

// The record of the auto-scroll test: a word of the caller's, the
// directions found (1 left, 2 up, 4 right, 8 down) and the blocked ones.
struct VxAutoScroll {
    int nCaller = 0;
    int nDirs = 0;
    int nBlocked = 0;
};

class COleDataObject;

// What decides the drags over the views; the production library installs
// it. Without it nothing is accepted.
struct VxDropHandlers {
    std::function<DROPEFFECT(CVxView*, COleDataObject*, DWORD, CPoint)> enter;
    std::function<DROPEFFECT(CVxView*, COleDataObject*, DWORD, CPoint)> over;
    std::function<BOOL(CVxView*, COleDataObject*, DROPEFFECT, CPoint)> drop;
    // The context menu's Add to Production Library commands (35131-35134).
    std::function<int(CVxView*, UINT)> addToLibrary;
};
VxDropHandlers& VxDropHooks();

class CVxView : public CScrollView {
    DECLARE_DYNCREATE(CVxView)
public:
    CVxView();
    ~CVxView() override;

    // Drags of library items and files (VxViewDrop.cpp).
    DROPEFFECT OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DROPEFFECT OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    void OnDragLeave() override;
    BOOL OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point) override;
    DROPEFFECT OnDragScroll(DWORD dwKeyState, CPoint point) override;
    BOOL fnRegisterDrop();
    // The drag's folder header freed, the drop flag and file count cleared.
    void fnEndDrag();
    COleDropTarget m_dropTarget;
    BOOL m_bDropOK = FALSE;
    int m_nDropObj = -1;
    CObject* m_pDropFolder = nullptr; // the dragged items' folder header (a CZFolder)
    DWORD m_dwDropKeyState = 0;
    int m_nDropFiles = 0;

    CVxDoc* GetDocument() const;

    // Overrides of the class library.
    BOOL OnScroll(UINT nScrollCode, UINT nPos, BOOL bDoScroll = TRUE) override;
    void OnPrepareDC(CDC* pDC, void* pInfo = nullptr) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;
    // The current tool draws into the render buffer of a rectangle.
    virtual void fnDrawToolBuffer(BYTE* pBuffer, const RECT& rect);
    // Guides, grid, the tool's overlay and the ruler marks over a redrawn
    // rectangle.
    virtual void fnDrawOverlays(CDC* pDC, const RECT& rect);

    // Coordinates. Frame pixels are zoomed; client = frame - offset.
    CPointd fnGetDocOrigin() const;
    CSize fnGetZoomedFrameSize(int nZoom) const;
    CSize fnGetPasteboardMargin(int nZoom) const;
    CSize fnGetCanvasSize(int nZoom) const;
    void fnUpdateCanvasRect();
    void fnUpdateFrameOffset();
    CRect fnGetFrameClientRect(int nZoom);
    CRect fnGetTitleSafeRect(int nZoom);
    int fnDocToFrameX(double x, int nZoom) const;
    int fnDocToFrameY(double y, int nZoom) const;
    CPoint fnDocToFramePoint(const CPointd& pt, int nZoom) const;
    CRect fnDocToFrameRectAtZoom(const CRectd& rc, int nZoom) const;
    double fnFrameToDocX(int x, int nZoom) const;
    double fnFrameToDocY(int y, int nZoom) const;
    CPointd fnFrameToDocPoint(CPoint pt, int nZoom) const;
    CRect fnClientToFrameRect(const RECT& rc);
    CPoint fnClientToFrame(CPoint pt);
    CPoint fnFrameToClient(CPoint pt);
    CPointd fnClientToDoc(CPoint pt);
    CPoint fnDocToClient(const CPointd& pt);
    CRect fnDocToClientRect(const CRectd& rc);
    CRectd fnClientToDocRect(const RECT& rc);
    CRect fnGetCanvasRect();
    CPoint fnGetFrameOffset();
    // The cached canvas rectangle (client) and offset, computed when stale.
    const CRect& fnCanvasRect() {
        fnUpdateCanvasRect();
        return m_rcCanvas;
    }
    CPoint fnOffset() {
        fnUpdateFrameOffset();
        return m_ptOffset;
    }

    // Zoom and scrolling.
    static int fnNormalizeZoom(int nZoom);
    BOOL fnIsZoomValid(int nZoom) const;
    void fnGetZoomRange(int* pnMin, int* pnMax) const;
    BOOL fnIsZoomInRange(int nZoom) const;
    int fnGetZoom() const { return m_nZoom; }
    void fnSetZoom(int nZoom);
    void fnZoomBy(double dFactor);
    CSize fnGetChildFrameSize(int nZoom, BOOL bRulers);
    BOOL fnCanFitZoom(int nZoom);
    void fnGetFitZoomRange(int* pnLowest, int* pnHighest);
    void fnZoomAndFitWindow(int nZoom);
    void fnSetScrollSizesTo(int cx, int cy);
    BOOL fnScrollToPos(int x, int y);
    BOOL fnScrollBy(int dx, int dy);
    BOOL fnGetAutoScrollDir(int x, int y, VxAutoScroll* pRecord);

    // Hit testing and the selection.
    int fnHitTestObjs(CPoint pt, tagHITINFO* pHit);
    BOOL fnHitTestObj(CvxObj* pObj, CPoint pt, tagHITINFO* pHit);
    BOOL fnHitTestObjAt(int nIndex, CPoint pt, tagHITINFO* pHit);
    BOOL fnSelHasGroupMember();
    void fnMoveSel(const CPointd& offset, BOOL bUpdateOthers, BOOL bToolMarks);
    BOOL fnMoveSelShadow(double dx, double dy, double dGlow, BOOL bUpdateOthers);
    BOOL fnApplyMatrixToSel(const tagAEMATRIX3* pMatrix);
    BOOL fnGetColorAt(BYTE* pPixel, CPoint pt);

    // Invalidation and drawing.
    void fnInvalidate(const RECT* pRect, BOOL bNow, BOOL bErase);
    void fnUpdateNow();
    void fnInvalidateObj(CvxObj* pObj, BOOL bNow);
    void fnInvalidateSel(BOOL bNow);
    void fnInvalidateTitleSafe(BOOL bNow);
    void fnQueueRedraw(const RECT& rect, BOOL bNow);
    void fnDrawRectNow(const RECT& rect);
    BOOL fnDrawRect(CDC* pDC, const RECT& rect, BOOL bWithTool);
    CRect fnSnapRectToZoom(const RECT& rect);
    BYTE* fnGetRenderBuffer(const RECT& rect);
    void fnReleaseRenderBuffer(BYTE* pBuffer);
    static void FreeRenderBufferCache();
    BOOL fnFillBuffer(BYTE* pBuffer, const RECT& rect);
    BOOL fnRenderOutlineImage(BYTE* pBuffer, const RECT& frameRect);
    BOOL fnRenderPreview(BYTE* pBuffer, const RECT& frameRect, int nZoom);
    BOOL fnRenderFramePixels(BYTE* pBuffer, const RECT& actualRect, int nFlag);
    BOOL fnShowBuffer(CDC* pDC, const BYTE* pBuffer, const RECT& rect, BOOL bNotCurrent);
    void fnDrawFrameBorder(CDC* pDC, const RECT* pClip);
    void fnDrawTitleSafe(CDC* pDC, const RECT* pClip);
    void fnShowToolMarks(CDC* pDC, BOOL bFlag);
    void fnHideToolMarks(CDC* pDC, BOOL bFlag);

    // The wireframe outline count map.
    WORD* fnGetOutlineMap();
    BOOL fnIsOutlineMapCurrent();
    BOOL fnBuildOutlineMap(WORD** ppMap, const RECT& frameRect);
    void fnUpdateOutlineMap(int nHint, CObject* pHint);
    BOOL fnAddObjOutline(CvxObj* pObj, BOOL bAdd);
    BOOL fnAddListOutline(CvxObjs* pObjs, BOOL bAdd);
    BOOL fnAddPathRangeOutline(const CVxPathRangeHint* pRange, BOOL bAdd);
    void fnDiscardOutlineMap();

    // Guides and grid.
    BOOL fnAddGuideAt(CPoint pt, int nFlags);
    void fnDrawGuidesAndGrid(CDC* pDC, const RECT& rect);
    void fnDrawGuides(CDC* pDC, const RECT& rect);
    void fnDrawGrid(CDC* pDC, const RECT& rect);
    // A dotted line across the client area (1 vertical at x, 2 horizontal
    // at y, 3 both): every second pixel from the client's edge; with
    // bXor each pixel is exclusive-ored with the colour.
    void fnDrawGuideLine(int x, int y, int nKind, CDC* pDC, COLORREF cr, BOOL bXor, const RECT* pClip = nullptr);
    void fnDrawGuideLines(int x, int y, int nKind, CDC* pDC, COLORREF cr, BOOL bXor);
    CPointd fnSnapMoveOffset(const CRectd& rect, const CPointd& offset);

    // The display mode; a change discards the map and redraws.
    void fnSetDisplayMode(int nMode);
    // The ruler settings from the view's geometry, handed to the rulers;
    // FALSE (21019 shown, rulers off) when they refuse them.
    // Scrolling asks with its own module (16005, 16006).
    BOOL fnSyncRulerOrigin(int nModule = VXERR_COMMANDS, int nFunction = 3);
    // The ruler origin moved to the document point under a screen point.
    void fnSetRulerOrigin(int xScreen, int yScreen);
    // The origin stored at a document point, rounded to whole units.
    void fnSetRulerOriginDoc(const CPointd& origin);
    // The settings record the rulers get.
    void fnBuildRulerSettings(tagRULERSET* pSet);

    // Object helpers: commands, records and tools change the document's
    // list through these, which tell every view of the document (hints 9,
    // 11 and 14) and the main frame (VXN_SELCHANGE).
    BOOL fnInsertObj(int nIndex, CvxObj* pObj, const CzStyle* pStyle);
    BOOL fnAddObj(CvxObj* pObj, const CzStyle* pStyle);
    BOOL fnInsertObjs(const CvxIndexArray& at, CvxObjs* pObjs, const CzStyle* pStyle);
    BOOL fnAddObjs(CvxObjs* pObjs, const CzStyle* pStyle);
    // Takes the selected objects out of the list (the caller keeps them);
    // the delete form deletes them.
    void fnRemoveSelObjs();
    void fnDeleteSelObjs();
    BOOL fnSelectObj(int nIndex, BOOL bToggle, BOOL bDeselectFirst);
    BOOL fnSelectObjPtr(CvxObj* pObj, BOOL bToggle, BOOL bDeselectFirst);
    void fnSelectObjsByIndex(const CvxIndexArray& at, BOOL bDeselectFirst);
    BOOL fnSelectObjList(CvxObjs* pObjs, BOOL bDeselectFirst);
    void fnSelectAll();
    void fnSelectByRect(const CRectd* pRect, BOOL bInside, BOOL bToggle);
    void fnDeselectAll();
    // The selection's transforms, redrawn; FALSE when the list fails.
    BOOL fnResizeSel(const tagRSXFORM* pXform);
    BOOL fnRotateSel(const tagRTXFORM* pXform);
    BOOL fnSkewSel(const tagSKXFORM* pXform);
    // The selection's paint rectangle (the outline one in wireframe).
    CRectd fnGetSelPaintRect();
    // Redraws the union of two client rectangles and tells the other
    // views with hint 1 and the union of two document rectangles.
    void fnRedrawChange(const CRect& before, const CRectd& paintBefore);
    // The visible canvas' centre in document coordinates.
    CPointd fnGetVisibleCenter();
    // Moves the objects so that their union is centred in the visible
    // canvas.
    void fnCenterPastedObjs(CvxObjs& objs);
    // The clipboard of objects: writes the list (and its image for the
    // suite's paint program); reads what another document wrote.
    BOOL fnCopyToClipboard(CvxObjs& objs);
    BOOL fnReadClipboardObjs(CvxObjs& objs);

    // View commands.
    void fnToggleDisplayMode();
    void fnToggleTitleSafe();
    void fnToggleRulers();
    void fnNewWindow();

    // For tests: the 1-based object whose raster rebuild fails while the
    // pre-render for preview runs (0: none), and the step whose abort test
    // answers stop (0: none).
    static int s_nFailRasterAt;
    static int s_nAbortAtStep;

    // The current tool (the attribute toolbar's).
    static CTool* fnCurTool();
    BOOL fnIsCurrentView() const;

    // Fields, in order.
    int m_nDisplayMode = VXMODE_WIREFRAME;
    int m_nRepaints = 0; // whole-view redraws asked of this view
    int m_nZoom = 1;
    BOOL m_bShowTitleSafe = FALSE;
    BOOL m_bShowRulers = FALSE;
    BOOL m_bShowGuides = FALSE;
    BOOL m_bShowGrid = FALSE;
    BOOL m_bSnapToGuides = FALSE;
    BOOL m_bSnapToGrid = FALSE;
    CRulerPair m_rulers;
    CRect m_rcCanvas;
    BOOL m_bOffsetValid = FALSE;
    CPoint m_ptOffset;
    WORD* m_pOutlineMap = nullptr;
    CRect m_rcOutlineMap;
    int m_nOutlineMapZoom = 0;
    CRect m_rcCornerBox;
    // The context menu being tracked (for its status prompts).
    HMENU m_hContextMenu = nullptr;

    // For tests: the next preview renders that fail (error 1001).
    static int s_nFailRenders;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    // Input (VxViewInput.cpp).
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnCancelMode();
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnNcMouseMove(UINT nHitTest, CPoint point);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcPaint();
    afx_msg void OnMenuSelect(UINT nItemID, UINT nFlags, HMENU hSysMenu);
    // Commands (VxViewCommands.cpp).
    afx_msg void OnActualView();
    afx_msg void OnZoomLevel(UINT nID);
    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg void OnFitInWindow();
    afx_msg void OnFitBy(UINT nID);
    afx_msg void OnDisplayMode();
    afx_msg void OnTitleSafe();
    afx_msg void OnRulers();
    afx_msg void OnGuides();
    afx_msg void OnGrid();
    afx_msg void OnWindowNew();
    afx_msg void OnForwardEdit(UINT nID);
    afx_msg void OnProperties();
    afx_msg void OnUpdateViewCommand(CCmdUI* pCmdUI);
    afx_msg void OnGridGuideOptions();
    afx_msg void OnBackground();
    // Edit commands (VxViewEdit.cpp, VxClipboard.cpp).
    afx_msg void OnEditUndo();
    afx_msg void OnEditRedo();
    afx_msg void OnEditClearHistory();
    afx_msg void OnEditCut();
    afx_msg void OnEditCopy();
    afx_msg void OnEditPasteObject();
    afx_msg void OnEditPasteStyle();
    afx_msg void OnSetDefaultStyle();
    afx_msg void OnApplyDefaultStyle();
    afx_msg void OnAddToLibrary(UINT nId);
    afx_msg void OnEditPasteMotion();
    afx_msg void OnEditPasteObjAsMotion();
    afx_msg void OnEditDelete();
    afx_msg void OnEditDuplicate();
    afx_msg void OnEditBringToFront();
    afx_msg void OnEditBringForward();
    afx_msg void OnEditSendToBack();
    afx_msg void OnEditSendBackward();
    afx_msg void OnEditReverse();
    afx_msg void OnEditAlign();
    afx_msg void OnEditGroup();
    afx_msg void OnEditUngroup();
    afx_msg void OnEditSelectAll();
    afx_msg void OnEditSelectNone();
    afx_msg void OnEditSnapGuides();
    afx_msg void OnEditSnapGrid();
    afx_msg void OnUpdateEditCommand(CCmdUI* pCmdUI);
    afx_msg void OnFileImportVector();
    DECLARE_MESSAGE_MAP()

    // The order commands' common steps.
    void fnOrderCommand(UINT nId);

    // Whether input of this view goes to the tool: the current view with
    // the point in the canvas or the mouse captured.
    BOOL fnTakesMouse(CPoint point);
    void fnShowContextMenu(CPoint screen);
    // The object of the index becomes the only selected one.
    void fnSelectOnly(int nIndex);

    // Draws the rectangle's queued tiles (the display queue's callback).
    static BOOL DrawCallback(int nCode, int nReserved, RECT* pRect, void* pUser);
    // After a failed drawing: every preview view of the document falls back
    // to wireframe.
    void fnFallBackToWireframe();

public:
    // The side of the tiles the view queues (128, 64 for reductions of
    // -5..-8 in preview).
    int fnTileSide() const;
    // The size of the program-wide render buffer (0 when none is kept).
    static size_t fnRenderBufferCacheSize();
};

// Holding C or Z: the tool that was current before the temporary Eyedropper
// or Zoom tool. With id 0 the remembered tool comes back. FALSE when the
// tool panel refuses the tool.
BOOL SwitchTemporaryTool(CVxView* pView, int nToolId);
// TRUE when a temporary tool's key is no longer held (the idle cycle then
// switches back).
BOOL IsTemporaryToolKeyUp();

// The time control panel's playback as the views see it (the main frame
// installs these).
struct VxPlayback {
    std::function<BOOL()> isPlaying;
    std::function<void()> stop;
};
VxPlayback& VxPlaybackHooks();
BOOL VxIsPlaying();

// The current view and its document: set when a view is activated, cleared
// when the last view closes.
void VxSetCurrentView(CVxView* pView);
// The number of drawing views that exist (the Global Viewer's cell is none).
int VxViewCount();

// How views tell the main frame's bars (the frame installs its fnNotify).
using VxFrameNotifier = std::function<LRESULT(CWnd* pSender, unsigned nCode, WPARAM wParam, LPARAM lParam)>;
VxFrameNotifier& VxFrameNotifyHook();
LRESULT VxNotifyFrame(CWnd* pSender, unsigned nCode, WPARAM wParam, LPARAM lParam);

// While the in-place text editor holds an object being edited, every Edit
// command but the history ones is off. The editor installs the test.
std::function<BOOL()>& VxTextEditorHook();
BOOL VxTextEditorBusy();
