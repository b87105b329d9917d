#pragma once
// The Custom page of the colour palette bar: a palette of 16 or 256
// colours as a grid to pick from and to change entry by entry, opened from
// palette and image files and saved as a palette file (its own colours, not
// as the colour filter shows them). It starts from the
// default palette file "_default.pal" in the suite's data folder, made from
// the standard palette when it is missing or not of 256 entries.

#include "colour/swatchbar/PalettePage.h"

#define IDC_SWATCH_PALGRID 3259
#define IDC_SWATCH_SAVEPAL 3261
#define IDC_SWATCH_NEXTPAL 3262

class KN_EXPORT CColorPalCustomDlg : public CColorPalNextPageDlg {
    DECLARE_DYNAMIC(CColorPalCustomDlg)
public:
    ~CColorPalCustomDlg() override;

    void fnMakeImage() override;
    void fnRefreshImage() override;
    CColorPalClrGridPalImage& fnGetGrid() { return m_grid; }
    // The palette as loaded or edited, and its entry count.
    HPALETTE fnGetSourcePalette() const { return m_hSource; }
    int fnGetEntryCount() const;
    // The palette file last opened or saved (process-wide).
    static const char* fnGetPaletteFileName();

protected:
    BOOL FillGrid();
    void PlaceControls();

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnNextPage(UINT nID);
    afx_msg void OnOpen();
    afx_msg void OnSave();
    DECLARE_MESSAGE_MAP()

protected:
    CColorPalClrGridPalImage m_grid;
    HPALETTE m_hSource = nullptr;
};
