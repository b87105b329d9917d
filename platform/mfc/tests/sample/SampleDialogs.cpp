/*
 * Moves the values of the settings dialog and the panel between members and controls. One exchange
 * routine per class serves both directions: members fill the controls on opening, and
 * UpdateData(TRUE) reads them back.
 */
#include "platform/mfc/tests/sample/SampleDialogs.h"

CSettingsDlg::CSettingsDlg(CWnd* pParent, UINT nIDTemplate) : CDialog(nIDTemplate, pParent) {
    // Any other template skips the list filling and the exchange, whose controls it may lack.
    m_bHasControls = nIDTemplate == IDD_SETTINGS;
}

BEGIN_MESSAGE_MAP(CSettingsDlg, CDialog)
ON_COMMAND(ID_CMD_DIALOG, OnDialogCommand)
END_MESSAGE_MAP()

BOOL CSettingsDlg::OnInitDialog() {
    if (m_bHasControls) {
        // The list must be there before the exchange picks an entry of it.
        for (const char* kind : {"One", "Two", "Three"})
            SendDlgItemMessage(IDC_KIND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kind));
    }
    return CDialog::OnInitDialog();
}

void CSettingsDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    if (!m_bHasControls)
        return;
    DDX_Control(pDX, IDC_NAME, m_editName);
    DDX_Text(pDX, IDC_COUNT, m_nCount);
    // A check must directly follow its field's exchange, so that a failure returns the focus to
    // that field. Here 100 passes and 101 fails.
    DDV_MinMaxInt(pDX, m_nCount, 1, 100);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDV_MaxChars(pDX, m_strName, 8);
    DDX_Text(pDX, IDC_SCALE, m_dScale);
    DDX_Text(pDX, IDC_FRAMES, m_nFrames);
    DDX_Check(pDX, IDC_LOOP, m_nLoop);
    DDX_Radio(pDX, IDC_MODE_A, m_nMode);
    DDX_CBIndex(pDX, IDC_KIND, m_nKind);
}

void CSettingsDlg::OnDialogCommand() {
    Log("dialog-cmd");
}

void CPanelDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_PANEL_TEXT, m_strText);
}

// CDialog::OnOK is not called: it would end the dialog, which only hides a modeless one.
void CPanelDlg::OnOK() {
    UpdateData(TRUE);
}

void CPanelDlg::OnCancel() {}
