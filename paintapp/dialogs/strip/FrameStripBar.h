#pragma once
// The frame strip bar under the frame view: a time ruler, the play range,
// the cue points, a row of thumbnails and a scroll bar over the active
// view's document, all laid out from one StripState.

#include "paintapp/dialogs/strip/StripState.h"
#include "paintapp/document/FrbBars.h"

class CFrbView;
class CFrbDoc;
struct FrbCue;

// The controls' ids and the messages that hand a StripState over.
enum : UINT {
    IDC_STRIP_RULER = 1651,
    IDC_STRIP_RANGE = 1653,
    IDC_STRIP_CUES = 1654,
    IDC_STRIP_THUMBS = 1655,
    IDC_STRIP_SCROLL = 1656,
    WM_STRIP_SETSTATE = 1035,
    WM_STRIP_GETSTATE = 1036,
};
// What a control tells the bar (the notification code of its WM_COMMAND).
enum : int { STRIPN_STATECHANGED = 1, STRIPN_GOTOFRAME = 2, STRIPN_REPAINT = 3, STRIPN_SCROLLED = 4 };

class CFrameStripBar;

// The common base of the five controls: a private copy of the bar's state.
class CStripCtrl : public CWnd {
public:
    BOOL fnCreate(CWnd* pBar, UINT nId, DWORD dwExStyle);
    // The state as the bar last handed it over.
    StripState m_state;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Paints the control (update: the rectangle that needs it).
    virtual void fnPaint(HDC hdc, const RECT& update) = 0;
    void fnNotify(int nCode);
    // The active view, or null when the bar has none to show.
    static CFrbView* fnView();
    static CFrbDoc* fnDoc();
    // Scrolls so that frame f is in view (the ruler's and the mark bars'
    // rule while dragging); TRUE when it had to.
    BOOL fnScrollTo(int f);
    RECT fnInner() const;
};

class CTimeRuler : public CStripCtrl {
public:
    ~CTimeRuler() override;
    // Whether x, y lie on the current-frame marker.
    BOOL fnOnMarker(POINT pt) const;
    int m_nDragged = 1;
    int m_nLastSent = 1;
    BOOL m_bDragging = FALSE;
    double m_dRate = 60.0;
    // Where the last paint put its time-code labels.
    std::vector<RECT> m_labels;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnPaint(HDC hdc, const RECT& update) override;
    void fnGoTo(int f);
    void fnDragTo(int x);
    void fnEndDrag();
    HFONT m_hFont = nullptr;
};

class CMarkRangeBar : public CStripCtrl {
public:
    // The band's columns for the range, FALSE when none shows.
    BOOL fnBand(RECT* pOut) const;
    // 1 the start, 2 the end of the range lies under x, else 0.
    int fnHitEnd(int x) const;
    int m_nStart = -1;
    int m_nEnd = -1;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnPaint(HDC hdc, const RECT& update) override;
    void fnDrag(int x);
    void fnTakeRange();
};

class CCueMarkBar : public CStripCtrl {
public:
    // The frame the dragged cue had when the drag began, and its name.
    int m_nDragFrom = -1;
    int m_nDragFrame = -1;
    char m_szDragName[64] = {};
    BOOL m_bDragging = FALSE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnPaint(HDC hdc, const RECT& update) override;
    void fnDrop(POINT pt, BOOL bInside);
    FrbCue* fnDraggedCue();
};

class CThumbStrip : public CStripCtrl {
public:
    ~CThumbStrip() override;
    // The box and step modes (indexes of the size and step tables).
    int m_nSizeMode = 1;
    int m_nStepMode = 0;
    int m_nDrawnWidth = 60;
    int m_nDrawnHeight = 45;
    HDRAWDIB m_hDrawDib = nullptr;
    // The repaint rectangle of the cell that starts at frame f (empty when
    // no visible cell starts there).
    RECT fnCellRect(int f) const;
    // Thumbnails drawn so far (tests).
    int m_nDrawn = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnPaint(HDC hdc, const RECT& update) override;
    void fnFit();
};

class CFrameStrip : public CThumbStrip {
public:
    // The context menu's command: navigation, cue points, size and step.
    void fnCommand(UINT nId);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnContextMenu(POINT screen);
};

class CStripScrollBar : public CStripCtrl {
public:
    void fnRecompute();
    RECT m_rcThumb{};
    RECT m_rcMarker{};
    int m_nOffset = 0;
    BOOL m_bDragging = FALSE;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnPaint(HDC hdc, const RECT& update) override;
    RECT fnBarRect() const;
};

class CFrameStripBar : public CFrbStandInBar {
public:
    CFrameStripBar();
    using CzDialogBar::Create;
    // The bar from template nId, docking at the top or bottom; FALSE when a
    // step fails.
    BOOL Create(CFrameWnd* pFrame, UINT nId);
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;

    // Derives the state's fields and hands the state to every control.
    void fnRecalc();
    // Places the controls for the client width.
    void fnLayout();
    // The bar's width for the cells asked for, on this screen (fewer cells
    // when they would not fit).
    int fnFitWidth(int n);

    StripState m_state;
    CTimeRuler m_ruler;
    CMarkRangeBar m_range;
    CCueMarkBar m_cues;
    CFrameStrip m_strip;
    CStripScrollBar m_scroll;

    // Writes the cell count, size mode and step mode into the settings (the
    // values the bar had when its window went, once it has gone).
    void fnSaveSettings(class CConfig& c);
    int m_nSavedCells = 15;
    int m_nSavedSizeMode = 1;
    int m_nSavedStepMode = 0;

    // Tests: the control that fails to be made (its id), 0 none.
    static UINT s_nFailControl;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnFollowView(CFrbView* pView, BOOL bDocument);
    void fnChildCommand(UINT nId, int nCode);
    void fnRepaint(std::initializer_list<CWnd*> wnds);
};

// The cells of a new bar on a screen this wide.
int StripDefaultCells(int nScreenWidth);

// The program's frame strip bar, null before the main frame made it.
CFrameStripBar* FrbFrameStrip();
