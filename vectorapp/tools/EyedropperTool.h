#pragma once
// The Eyedropper tool (504): a click on the drawing picks the colour under
// the mouse into the selected one of sixteen colour cells on the option
// bar; a click on a cell gives its colour to the Object Style panel as the
// fill colour (Ctrl: the line colour, Shift: the shadow colour). The cells
// are the program's custom colours, kept in the UI settings.

#include <array>

#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxCells.h"

class CVxView;

// The first and last colour cell ids.
constexpr int VXEYE_FIRST_CELL = 691;
constexpr int VXEYE_LAST_CELL = 706;

// The colour through the ColorFilter preference: 2 leaves it unchanged and
// gives 1; 0 (NTSC) and 1 (PAL) filter it in place (a changed colour beeps
// when a window is given and bWarn is set) and give 1.
int ApplyColorFilter(CWnd* pWnd, COLORREF* pColour, BOOL bWarn);
// The cells' display mode for the ColorFilter preference: 1 NTSC, 2 PAL,
// 0 unfiltered.
int VxCellDisplayMode();

class CEyedropperTool : public CTool {
    DECLARE_DYNAMIC(CEyedropperTool)
public:
    CEyedropperTool();
    ~CEyedropperTool() override;

    BOOL OnInitDialog() override;
    void fnDrawOver(CView* pView, CDC* pDC, const RECT& rect) override;
    void fnOnLButtonDown(CView* pView, UINT nFlags, int x, int y) override;
    void fnOnMouseMove(CView* pView, UINT nFlags, int x, int y) override;
    BOOL fnOnSetCursor(CView* pView, CWnd* pWnd, UINT nHitTest, UINT message) override;
    LRESULT fnOnNotify(CWnd* pSender, int nCode, WPARAM wParam, LPARAM lParam) override;
    int fnToolHitTest(CPoint point, void* pInfo) override;

    // The colour under a client point of the view: the screen pixel in
    // wireframe (black unless its red is 255), else the rendered document
    // colour. FALSE when none could be had.
    BOOL fnPickColor(CVxView* pView, int x, int y, COLORREF* pColour, BOOL* pWireframe);
    // Makes the cell (691..706) the one picked colours go to.
    void fnSelectCell(int nId);
    int fnGetSelCell() const { return m_nSelCell; }
    // A cell's colour and its custom colour entry.
    void fnSetCellColor(int nId, COLORREF colour);
    COLORREF fnGetCellColor(int nId) const;
    CColorBoxEx* fnGetCell(int nId);

protected:
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnCell(UINT nId);
    afx_msg LRESULT OnColorMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    // The cell's rectangle moved by (-1, -1) and grown by 2 on every side.
    CRect fnHitRect(int nId);
    void fnDrawMarker(CDC* pDC);
    void fnSendDisplayMode();

    std::array<CColorBoxEx, 16> m_cells;
    int m_nSelCell = VXEYE_FIRST_CELL;
};

// The program's Eyedropper tool (the tool set's tool 504), or null.
CEyedropperTool* VxEyedropperTool();
