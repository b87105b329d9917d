#pragma once
// The Map and Wash pages of the colour palette bar. The Map page shows
// every hue, saturation and brightness in one picture; the Wash page a hue
// bar with an indicator beside it and the field of all saturations and
// brightnesses of the hue under the indicator. Pictures are made at the
// first paint and again when the compact state or the colour filter
// changes.

#include "colour/swatchbar/PalettePage.h"

#define IDC_SWATCH_MAP 3255
#define IDC_SWATCH_WASH 3256
#define IDC_SWATCH_HUEBAR 3257

class KN_EXPORT CColorPalMapDlg : public CColorPalCommDlg {
    DECLARE_DYNAMIC(CColorPalMapDlg)
public:
    void fnMakeImage() override;
    void fnRefreshImage() override;
    CColorPalClrImage& fnGetMap() { return m_map; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

protected:
    BOOL MakeMap();
    CColorPalClrImage m_map;
};

// The hue bar row under the indicator is kept in the host's settings
// ("WashDialog", "Indicator", 0..127, 64 by default).
class KN_EXPORT CColorPalWashDlg : public CColorPalCommDlg {
    DECLARE_DYNAMIC(CColorPalWashDlg)
public:
    CColorPalWashDlg();
    ~CColorPalWashDlg() override;

    void fnMakeImage() override;
    void fnRefreshImage() override;
    CColorPalClrImage& fnGetWash() { return m_wash; }
    CColorPalImage& fnGetHueBar() { return m_hueBar; }
    // The hue bar row under the indicator, 0..127.
    int fnGetIndicatorRow() const { return m_nIndicatorY - m_rcHueBar.top - 2; }
    CPoint fnGetIndicator() const { return CPoint(m_nIndicatorX, m_nIndicatorY); }
    const CRect& fnGetHueBarRect() const { return m_rcHueBar; }

protected:
    BOOL OnInitDialog() override;
    BOOL MakeWash();
    BOOL FillWash();
    BOOL MoveIndicator(int y);
    int ClampToBar(int y) const;
    void EndDrag();

    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnCancelMode();
    DECLARE_MESSAGE_MAP()

protected:
    CColorPalClrImage m_wash;
    CColorPalImage m_hueBar;
    HRGN m_hIndicator = nullptr;
    int m_nIndicatorX = 0;
    int m_nIndicatorY = 0;
    CRect m_rcHueBar;
};
