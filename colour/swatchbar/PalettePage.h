#pragma once
// The pages of the colour palette bar: child dialogs made from one template
// with the current-colour box and the red, green and blue fields at the
// bottom, kept in step with the colour the bar and the host exchange.
//
// A chosen colour is reported with common notification code 9 (see
// gfnNotifyColor); its sub-code says how it was chosen: 0 the box (its
// command, or the user changed it), 0xFFF0 a valid number typed into a
// field, 0xFFFF confirmed (Enter, or a field left), the key state of a click
// on a picture, or a common box's window user value (its identifier).

#include "colour/swatchbar/ColorImages.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/Controls.h"

#define IDD_SWATCH_PAGE 3203
#define IDC_SWATCH_CURCOLOR 3226
#define IDC_SWATCH_RED 3227     // green 3228, blue 3229
#define IDC_SWATCH_REDSPIN 3271 // 3272, 3273
#define IDC_SWATCH_COMMON 3231  // the eight common boxes, to 3238
#define IDB_SWATCH_LABELS 3211  // R, G and B: 3211, 3212, 3213

#define IDC_SWATCH_OPENPAL 3260 // open 3260, save 3261, next 3262, next page 3263
#define IDC_SWATCH_NEXTPAGE 3263
#define IDB_SWATCH_BUTTONS 3216
#define IDB_SWATCH_BUTTONS_ALT 3218 // when the host asks for its alternate buttons

#define SWATCH_SUB_TYPED 0xFFF0
#define SWATCH_SUB_CONFIRMED 0xFFFF

class CColorPalPageDlg;

// The strip of button pictures (IDB_SWATCH_BUTTONS or _ALT), the caller's
// to delete; null when missing.
KN_EXTERN_C HBITMAP gfnGetButtonBitmap(UINT nId);

// A red, green or blue field: leaving it confirms the box's colour.
class KN_EXPORT CEditClrPal : public CEdit {
    DECLARE_DYNAMIC(CEditClrPal)

protected:
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()
};

class KN_EXPORT CColorPalPageDlg : public CDialog {
    DECLARE_DYNAMIC(CColorPalPageDlg)
public:
    CColorPalPageDlg();
    ~CColorPalPageDlg() override;

    // Made by the bar: the page asks the host for its colour filter, then
    // becomes a child of the bar. FALSE when the page or its box cannot be
    // made.
    BOOL fnCreatePage(CWnd* pBar, int nIndex, BOOL bCompact, int nCreateFlag);

    BOOL fnIsCompacted() const { return m_bCompact; }
    void fnSetCompacted(BOOL bCompact) { m_bCompact = bCompact; }
    int fnGetPageIndex() const { return m_nPage; }
    int fnGetFilter() const { return m_nFilter; }
    COLORREF fnGetColor() const { return m_box.fnGetColor(); }
    // The page's size for the compact state.
    CSize fnGetPageSize() const;
    // A field holds a text that is not a number 0..255.
    BOOL fnIsInvalid() const { return m_nInvalid != 0; }
    // Tells the user of the first such field.
    void fnReportInvalid();

    // The page's picture for the current compact state, made or made again.
    virtual void fnMakeImage() = 0;
    // The picture made again after the colour filter changed, and repainted.
    virtual void fnRefreshImage() = 0;

    // A field was left (CEditClrPal): confirms the box's colour.
    void fnFieldLeft();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Shows the colour in the three fields; the invalid marks go.
    void WriteFields(COLORREF colour);
    BOOL IsInitialised() const { return m_bInit; }

    afx_msg void OnBoxCommand();
    afx_msg void OnFieldChange(UINT nID);
    afx_msg LRESULT OnZFCCommNotify(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    int m_nFilter = 0;
    int m_nInvalid = 0; // bit 0 red, 1 green, 2 blue
    BOOL m_bInit = FALSE;
    int m_nPage = 0;
    COneColorBox m_box;
    CEditClrPal m_fields[3];
    int m_nCreateFlag = 0;
    BOOL m_bCompact = FALSE;
    BOOL m_bWriting = FALSE; // fields being written: their changes are not typing
};

// A page with the eight common colours beside it (Map and Wash).
class KN_EXPORT CColorPalCommDlg : public CColorPalPageDlg {
    DECLARE_DYNAMIC(CColorPalCommDlg)
public:
    CCommonColorBox& fnGetCommonBox(int i) { return m_common[i]; }

protected:
    BOOL OnInitDialog() override;

    afx_msg void OnCommonBox(UINT nID);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    DECLARE_MESSAGE_MAP()

protected:
    CCommonColorBox m_common[8];
};

// A page with a "next page" button (Swatch and Custom). Its icon buttons
// (3260..3263) are drawn by the page from the button strip the host picks
// (code 4: it writes 2 for the alternate strip).
class KN_EXPORT CColorPalNextPageDlg : public CColorPalPageDlg {
    DECLARE_DYNAMIC(CColorPalNextPageDlg)
public:
    HWND fnGetNextButton() const { return m_hNextButton; }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg LRESULT OnDrawButton(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    HWND m_hNextButton = nullptr;
};
