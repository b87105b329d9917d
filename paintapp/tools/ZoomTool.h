#pragma once
// The zoom tool (panel 506): a click zooms in one step, Shift and a click
// out, a dragged rectangle as far in as it still fits the window; the
// panel shows the zoom as a slider with a text. And the colour picker
// (panel 505), which takes colours from the frame into the tool colours or
// one of sixteen custom colours.

#include "paintapp/document/ViewGeometry.h"
#include "paintapp/tools/Tool.h"
#include "platform/suite/zfccolor/OneColorBox.h"

#include <functional>

// Zoom positions 0..30: 15 is 1:1, 16 + k enlarges by k + 2 ... 30 by 16,
// 14 - k reduces by k + 2 ... 0 by 16.
int FrbZoomPosition(FrbZoom zoom);
FrbZoom FrbZoomAtPosition(int nPos);
// The position a dragged rectangle of w x h client pixels zooms to from
// position h, for a client area of cw x ch: the last position above h at
// which the rectangle's image part still fits, as far as `valid` accepts;
// h when none.
int FrbRectZoomPosition(int nFrom, int w, int h, int cw, int ch, const std::function<bool(FrbZoom)>& valid);

class CViewZoomTool : public CTool {
public:
    CViewZoomTool() : CTool(506) {}
    int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnLButtonUp(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    void fnOnCancelMode(CFrbView* pView) override;
    int fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    int fnOnActivate(BOOL bOn, int nOther) override;
    int fnOnKeyDown(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    int fnOnKeyUp(CFrbView* pView, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void fnDrawOverlays(CFrbView* pView, HDC hdc) override;
    // The slider and text take the view's position.
    void fnSync(CFrbView* pView);
    int fnSliderPos() const;

    POINT m_ptStart{}, m_ptEnd{};

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void fnSetPos(int nPos);
    void fnDrawRect(CFrbView* pView, HDC hdc);
};

class CColorTool : public CTool {
public:
    CColorTool() : CTool(505) {}
    int fnOnLButtonDown(CFrbView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CFrbView* pView, UINT nFlags, int x, int y, BOOL bCapture) override;
    int fnOnSetCursor(CFrbView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    int fnOnActivate(BOOL bOn, int nOther) override;
    // Selects box 851-868 (the marker moves there).
    void fnSelect(int nId);
    COLORREF fnCustom(int i) const { return m_custom[i]; }
    static COLORREF fnDefaultCustom(int i);

    COneColorBox m_fore, m_back, m_boxes[16];
    COLORREF m_custom[16] = {};
    int m_nSelected = 852;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void fnSetCursorTypes();
    RECT fnMarkerArea(int nId) const;
    void fnBoxColor(int nId, COLORREF cr);
    // A colour picked or chosen elsewhere reaches the selected box.
    void fnTake(COLORREF cr);
};

// Ends the floating layers of every document (a switch away from the
// tools that keep them).
void FrbDropFloatingLayers();
