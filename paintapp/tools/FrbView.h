#pragma once
// The frame view: one frame of a document, composed from its base frame and
// paint layer, shown at a zoom of 1/16 to 16 in one of four background modes.

#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/ViewGeometry.h"
#include "platform/mfc/CScrollView.h"

#include <string>

constexpr int FRB_NO_FRAME = -999;

class CFrbView : public CScrollView {
    DECLARE_DYNCREATE(CFrbView)
public:
    CFrbView();
    // bCounted FALSE: a view inside another window, not an open view.
    explicit CFrbView(BOOL bCounted);
    ~CFrbView() override;

    CFrbDoc* GetDocument() const { return static_cast<CFrbDoc*>(m_pDocument); }

    // Geometry.
    void fnGetImageRect(RECT* pOut) const;
    POINT fnClientToImage(POINT pt) const;
    POINT fnImageToClient(POINT pt) const;
    void fnGetDrawRects(const RECT* pClient, RECT* pImage, RECT* pBlock) const;
    void fnGetDrawRectsClipped(const RECT* pClient, RECT* pImage, RECT* pBlock) const;
    BOOL fnHasCurrentFrame() const { return m_nCurFrame != FRB_NO_FRAME; }
    BOOL fnGetBaseVideoFrame(CBuf** ppOut);
    void fnMarkFrameChanged(int nBits);
    void fnSetUpdating(int bUpdating) { m_bUpdating = bUpdating; }
    // The update of the document's frame notices (CFrbDoc::fnUpdateFrameViews).
    void fnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) { OnUpdate(pSender, lHint, pHint); }

    // Zoom.
    BOOL fnIsZoomValid(FrbZoom zoom) const;
    BOOL fnSetZoom(FrbZoom zoom, const POINT* pAnchor, BOOL bCentre);
    BOOL fnZoomStep(BOOL bIn, const POINT* pAnchor);
    void fnSetScrollSizes();
    BOOL fnGetFitFrameSize(FrbZoom zoom, SIZE* pOut) const;
    BOOL fnFitFrameToZoom(FrbZoom zoom);
    void fnInitialZoom();
    void fnGetZoomRanges(FrbZoomRanges& io) const;

    // Frames.
    BOOL fnGoToFrame(int nFrame, BOOL bSkipSame);
    // The previously shown frame when its layer can be copied into the
    // current one (33112), else 0; a previous frame outside the range is
    // reset to the current one.
    int fnPreviousToCopy();
    // 33112: the current frame's layer becomes a copy of the previous
    // frame's, keeping its base index and its place in the work file; one
    // undo step (29062) holds the layer taken out.
    BOOL fnCopyPreviousLayer();
    // 33114: the colour of FrbFillHook's request blended over the
    // selection's rectangle (or the whole frame): into the floating image,
    // or into the paint layer (its mask too unless the target is the layer
    // and the mode is not 1). FALSE on failure or cancel (nothing recorded
    // then).
    BOOL fnFill();
    BOOL fnStepFrame(int nKind);
    // The frame commands 33328-33331 (FrameCommands.cpp); the dialog is
    // FrbFrameDialogHook's. FALSE on failure (recorded) or cancel.
    BOOL fnInsertFramesCommand();
    BOOL fnDuplicateFrameCommand();
    BOOL fnDeleteFramesCommand();
    BOOL fnReplaceFramesCommand();
    void fnSetBackMode(int nMode);
    // Fills the fit-window submenu with the zooms at which the child frame
    // fits; *pbAny FALSE when none does.
    void fnBuildFitMenu(class CMenu* pMenu, BOOL* pbAny);
    // Starts the frame strip so that the current frame shows in its middle
    // (remembered as the document's strip position).
    void fnCentreFrameStrip();

    // Composes the image rectangle of the current frame by background mode
    // into packed rows (tests and drawing).
    BOOL fnCompose(const RECT& image, BYTE* pOut);

    // Ends what is pending before a command: the paint engine's work and a
    // running play.
    BOOL fnFinishPending(BOOL bSkipGrabber);
    // Ends a macro recording without keeping it: the Record button comes
    // up, the frame gets back its picture from the start and the undo steps
    // go (MacroPlay.cpp).
    void fnStopMacroRecord();

    // The play state, set and cleared by the playback preview while it runs
    // in this view: the document's frames, or the area around the current
    // frame. The stops end what runs (the view keeps the frame shown).
    BOOL fnIsPlaying() const { return m_bPlaying; }
    BOOL fnIsAreaPlaying() const { return m_bAreaPlaying; }
    void fnStopPlaying(BOOL bByUser);
    void fnStopAreaPlay();
    // Plays first..last by the play settings (PlayCommands.cpp); FALSE on
    // failure (recorded).
    BOOL fnPlayRange(int nFirst, int nLast, int bFromStart);
    // Plays the area around the current frame.
    BOOL fnStartAreaPlay();
    int m_bPlaying = 0;
    int m_bAreaPlaying = 0;

    // An arrow key without a selection: moves the mouse cursor by the
    // key's repeat count plus the key-downs since the last key-up (at most
    // 10, times the factor when enlarged); past the image rectangle the
    // view scrolls a line for each pixel beyond and the cursor stops at
    // the edge.
    void fnMoveCursorByKey(UINT nChar, UINT nRepCnt);
    // The nearest cue point before (bAfter FALSE) or after the current
    // frame, 0 when there is none.
    int fnNearestCue(BOOL bAfter) const;
    // The panel that takes this view's input (the option bar's current one).
    static class CTool* fnActivePanel();
    // Whether a client point takes tool input: anywhere in the client area
    // for brush panels, else inside the image rectangle.
    BOOL fnIsInside(POINT pt) const;
    // The Undo and Redo items' text ("" when there is no step).
    std::string fnUndoText(BOOL bRedo, BOOL bPopup) const;

    int m_nCurFrame = FRB_NO_FRAME;
    FrbZoom m_zoom{0, 1};
    int m_nOverlay = 0;
    int m_nMouseMode = 0;
    int m_nBackMode = 0;
    COLORREF m_crMask = RGB(255, 0, 0);
    COLORREF m_crGround = RGB(255, 255, 255);
    int m_bCapture = 0;
    int m_bUpdating = 0;
    // The box in the corner between the two scroll bars (client
    // coordinates, outside the client area), empty without both bars; a
    // click in it opens the navigator.
    RECT m_rcCorner{};
    int m_bCornerShown = 0;

    // Draws at most a band of this many client pixels' worth of rows when
    // the whole rectangle cannot be had (tests lower it to force bands).
    static int s_nFailPrepareAbove;
    // Rows drawn by the last paint (tests).
    int m_nLastBandRows = 0;

protected:
    void OnDraw(CDC* pDC) override;
    void OnPrepareDC(CDC* pDC, void* pInfo = nullptr) override;
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL bDoScroll = TRUE) override;
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnDestroy();
    afx_msg void OnZoomCommand(UINT nID);
    afx_msg void OnBackModeCommand(UINT nID);
    afx_msg void OnUpdateBackMode(CCmdUI* pCmdUI);
    afx_msg void OnFrameCommand(UINT nID);
    // The frame, navigation and play commands 33301-33400 (PlayCommands.cpp).
    afx_msg void OnPlayCommand(UINT nID);
    afx_msg void OnUpdatePlayCommand(CCmdUI* pCmdUI);
    // The filter commands 33701-34000 (VideoFilters.cpp).
    afx_msg void OnFilterCommand(UINT nID);
    // Starting a macro (WM_FRB_VIEWPOST) and the stop command 33620.
    afx_msg LRESULT OnViewPost(WPARAM wParam, LPARAM lParam);
    afx_msg void OnStopMacro();
    afx_msg void OnUpdateFilterCommand(CCmdUI* pCmdUI);
    // The zoom and display commands 33204-33283 (ViewZoom.cpp); FALSE for
    // the ones the main frame takes.
    afx_msg BOOL OnViewZoomCommand(UINT nID);
    afx_msg void OnUpdateViewZoom(CCmdUI* pCmdUI);
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnCancelMode();
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint point);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg LRESULT OnNcHitTest(CPoint point);
    afx_msg void OnNcPaint();
    afx_msg void OnEditCommand(UINT nID);
    afx_msg void OnUpdateEditCommand(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

    BOOL fnPrepare(int w, int h);
    BOOL fnComposeStage(HDC hdc, const RECT& dirty);
    BOOL fnComposeOnion(const RECT& r, BYTE* pOut);
    void fnDrawSafeRegion(HDC hdc, const RECT& dirty);
};

// The view inside the navigator: the main view's document and frame,
// reduced until the whole frame fits. It never becomes the active view.
class CFrbViewEx : public CFrbView {
    DECLARE_DYNAMIC(CFrbViewEx)
public:
    CFrbViewEx() : CFrbView(FALSE) {}
    BOOL fnCreate(CWnd* pParent, const RECT& rect, CFrbView& main);

protected:
    void OnDraw(CDC* pDC) override;
    void OnActivateView(BOOL, CView*, CView*) override {}
    afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// The navigator: a popup over the corner box showing the whole frame with
// the main view's visible part as a tracker; dragging the tracker scrolls
// the main view; the release closes it.
class CGlobalViewer : public CWnd {
public:
    // Opens the navigator for `main` at a screen point and captures the
    // mouse; FALSE (1001 recorded) when it cannot be made.
    static BOOL fnRun(CFrbView* pMain, POINT ptScreen);
    // The open navigator, null when none.
    static CGlobalViewer* fnGetOpen();
    // XOR: drawn twice it is gone.
    void fnDrawTracker();

    CFrbViewEx* m_pInner = nullptr;
    CFrbView* m_pMain = nullptr;
    RECT m_rcTracker{};  // in the inner view's client coordinates
    RECT m_rcBox{};      // the whole zoomed image, same coordinates
    POINT m_ptCentre{};  // the tracker's centre
    SIZE m_sizeVisible{}; // of the main view's image
    SIZE m_sizeTotal{};   // the main view's scroll size
    RECT m_rcClip{};      // screen positions the tracker centre may take

protected:
    BOOL fnOpen(CFrbView* pMain, POINT ptScreen);
    void fnTrack(POINT ptScreen);
    void fnEnd();
    void PostNcDestroy() override;
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCancelMode();
    DECLARE_MESSAGE_MAP()
};

CFrbView* FrbActiveView();
// What the frame commands' dialogs return. In: the largest count and the
// current frame (nFirst, nLast). Out: the count, after (1) or before,
// the source (0 blank, 1 base frames from the 1-based nBasePos) and, for
// delete, the range nFirst..nLast.
struct FrbFrameRequest {
    int nCount = 1;
    int bAfter = 1;
    int nSource = 0;
    int nBasePos = 1;
    int nMaxCount = 1;
    int nFirst = 0;
    int nLast = 0;
};
// The dialog of a frame command (33328-33331); FALSE when cancelled.
std::function<BOOL(CFrbView&, UINT, FrbFrameRequest&)>& FrbFrameDialogHook();
// What the fill dialog returns: the colour source (0 background slot 3, 1
// foreground slot 1, 2 black, 3 white, 4 crCustom), the blend mode (1..7,
// 9..13, zlMerge's) and the transparency 0..99.
struct FrbFillRequest {
    int nSource = 1;
    COLORREF crCustom = 0;
    int nMode = 1;
    int nTransparency = 0;
};
// The fill dialog: fills the request, FALSE when cancelled. Without it Fill
// does nothing.
std::function<BOOL(CFrbView&, FrbFillRequest&)>& FrbFillHook();
// The temporary tool switch: panel 505 (colour picker) while C is held,
// 506 (zoom) while Z is held. With a panel id the panel becomes current
// and the one it replaced is remembered; with 0 the remembered panel comes
// back. While a switch lasts a thread keyboard hook swallows the key's
// repeated key-downs and sends its key-up to the active view, wherever the
// focus is.
void FrbSwitchTemporaryTool(CFrbView* pView, int nPanel);
// The idle check: switches back when the key of the temporary panel is no
// longer held (a lost key-up), forgets the switch when another panel was
// chosen meanwhile.
// Idle work: moves the active view's marquee on by one step when its frame
// has a selection (bEnabled: the program's marquee setting), keeping a
// timer running that brings the idle work back; TRUE when it drew.
BOOL FrbMarqueeIdle(BOOL bEnabled);
void FrbTemporaryToolIdle();
// The panel to go back to, 0 when no switch lasts.
int FrbRememberedTool();
CFrbDoc* FrbActiveDoc();
int FrbOpenViews();
// The default background colour (slot 3 while the active view is in mode 0
// or 1).
COLORREF FrbDefaultBackground();
// Frees the draw buffers the views share.
void FrbFreeDrawBuffers();
