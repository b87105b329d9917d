// The Toolbars & Panels dialog: the bars switched at once, the button size
// and colour at once, the tool tips when the dialog is closed.

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CDC.h"
#include "platform/user/User.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxBars.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/view/VxView.h"

// Shows which bars are visible and lets the user switch them and the button and tool tip settings.
// OnInitDialog fills the check boxes from the main frame's bars and from the configuration that
// VxUIConfig returns. The bar and button handlers act at each click; the button ones change the
// shared configuration first and then notify the frame. The tool tip box is read in OnClose.
BEGIN_MESSAGE_MAP(CBarsPanelsDlg, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_BARS_FIRST, IDC_BARS_FIRST + 6, OnBarCheck)
ON_BN_CLICKED(IDC_BARS_LARGE, OnLargeButtons)
ON_BN_CLICKED(IDC_BARS_COLOR, OnColorButtons)
ON_BN_CLICKED(IDOK, OnClose)
ON_WM_PAINT()
END_MESSAGE_MAP()

CBarsPanelsDlg::CBarsPanelsDlg(CWnd* pParent) : CDialog(IDD_BARS_PANELS, pParent) {}

BOOL CBarsPanelsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CMainFrame* frame = VxMainFrame();
    // Seven consecutive control ids stand for bars 0 to 6, the same range as in the message map,
    // so the loop and the map must change together.
    for (int i = 0; i < 7; ++i) {
        CWnd* bar = frame ? frame->fnGetBar(i) : nullptr;
        // A missing frame, bar or window counts as hidden.
        CheckDlgButton(IDC_BARS_FIRST + i, bar && bar->m_hWnd && bar->IsWindowVisible() ? BST_CHECKED : BST_UNCHECKED);
    }
    const CUIConfig& ui = VxUIConfig();
    CheckDlgButton(IDC_BARS_LARGE, ui.m_bBigButton ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_BARS_TOOLTIPS, ui.m_bToolTip ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_BARS_COLOR, ui.m_bColorButton ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void CBarsPanelsDlg::OnBarCheck(UINT nID) {
    CMainFrame* frame = VxMainFrame();
    if (!frame)
        return;
    const int index = static_cast<int>(nID - IDC_BARS_FIRST);
    const BOOL show = IsDlgButtonChecked(nID) == BST_CHECKED;
    frame->fnShowBar(index, show, this);
    if (show && index != VXBAR_LIBRARY)
        BringWindowToTop();
}

void CBarsPanelsDlg::OnLargeButtons() {
    CUIConfig& ui = VxUIConfig();
    // The setting is flipped, not read from the box, and so relies on OnInitDialog having set both
    // alike.
    ui.m_bBigButton = !ui.m_bBigButton;
    VxNotifyFrame(this, VXN_BUTTONSIZE, static_cast<WPARAM>(ui.m_bBigButton), 0);
    if (CMainFrame* frame = VxMainFrame())
        frame->RecalcLayout();
}

void CBarsPanelsDlg::OnColorButtons() {
    CUIConfig& ui = VxUIConfig();
    ui.m_bColorButton = !ui.m_bColorButton;
    VxNotifyFrame(this, VXN_BUTTONCOLOR, static_cast<WPARAM>(ui.m_bColorButton), 0);
}

void CBarsPanelsDlg::OnClose() {
    // The tool tips change only when the dialog is closed with Close.
    CUIConfig& ui = VxUIConfig();
    const BOOL tips = IsDlgButtonChecked(IDC_BARS_TOOLTIPS) == BST_CHECKED;
    // The != 0 turns a nonzero setting into 1, so that it compares correctly with tips.
    if (tips != (ui.m_bToolTip != 0)) {
        ui.m_bToolTip = !ui.m_bToolTip;
        VxNotifyFrame(this, VXN_TOOLTIPS, static_cast<WPARAM>(ui.m_bToolTip), 0);
    }
    EndDialog(IDOK);
}

void CBarsPanelsDlg::OnPaint() {
    // Made even when there is no separator, because CPaintDC validates the window; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    // The separator: an etched line along the placeholder's top edge.
    if (CWnd* line = GetDlgItem(IDC_BARS_SEPARATOR)) {
        CRect rc;
        line->GetWindowRect(&rc);
        ScreenToClient(&rc);
        dc.FillSolidRect(rc.left, rc.top, rc.Width(), 1, ::GetSysColor(COLOR_BTNSHADOW));
        dc.FillSolidRect(rc.left, rc.top + 1, rc.Width(), 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    }
}
