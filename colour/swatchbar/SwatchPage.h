#pragma once
// The Swatch page of the colour palette bar: eight fixed base colours and
// eight user colours (changed through their colour menu); the grid shows
// the shades of the selected one. The user colours and the selected box
// are kept in the host's settings ("SwatchDialog").

#include "colour/swatchbar/PalettePage.h"

#define IDC_SWATCH_BASEBOX 3239 // base boxes 3239..3246
#define IDC_SWATCH_USERBOX 3247 // user boxes 3247..3254
#define IDC_SWATCH_GRID 3258

class KN_EXPORT CColorPalSwatchDlg : public CColorPalNextPageDlg {
    DECLARE_DYNAMIC(CColorPalSwatchDlg)
public:
    void fnMakeImage() override;
    void fnRefreshImage() override;
    int fnGetSelectedBox() const { return m_nSelected; }
    CColorPalClrGridImage& fnGetGrid() { return m_grid; }
    CCommonColorBox& fnGetBox(int nID) {
        return nID < IDC_SWATCH_USERBOX ? m_base[nID - IDC_SWATCH_BASEBOX] : m_user[nID - IDC_SWATCH_USERBOX];
    }

protected:
    BOOL OnInitDialog() override;
    BOOL FillGrid();
    CRect FrameOf(int nID) const;

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnSelectBox(UINT nID);
    afx_msg void OnNextPage();
    afx_msg LRESULT OnZFCCommNotify(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    int m_nSelected = IDC_SWATCH_BASEBOX;
    CColorPalClrGridImage m_grid;
    CCommonColorBox m_base[8];
    CCustomColorBox m_user[8];
};
