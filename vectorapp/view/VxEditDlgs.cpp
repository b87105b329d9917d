/*
 * Runs three small modal dialogs that turn button states into public members for the caller to
 * read after IDOK. Each OnInitDialog sets the starting buttons, and OnOK reads them back while the
 * window still exists, then ends the dialog. The two paste dialogs also route box clicks to OnBox,
 * which keeps OK disabled while no box is checked.
 */
#include "vectorapp/view/VxEditDlgs.h"

#include "platform/user/User.h"
#include "vectorapp/resources/VxRes.h"

namespace {
BOOL Checked(HWND dlg, int id) {
    return ::IsDlgButtonChecked(dlg, id) == BST_CHECKED;
}
} // namespace

// ---------------------------------------------------------------- Align

CAlignDlg::CAlignDlg(CWnd* pParent) : CzDialog(IDD_VX_ALIGN, pParent) {}

BOOL CAlignDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    // A value outside -1..2 falls back to -1, so the button id stays inside its group: -1 gives
    // 1501 and 2 gives 1504.
    const int h = m_nHorz >= -1 && m_nHorz <= 2 ? m_nHorz : -1;
    const int v = m_nVert >= -1 && m_nVert <= 2 ? m_nVert : -1;
    ::CheckRadioButton(m_hWnd, 1501, 1504, 1502 + h);
    ::CheckRadioButton(m_hWnd, 1505, 1508, 1506 + v);
    return TRUE;
}

void CAlignDlg::OnOK() {
    for (int id = 1501; id <= 1504; ++id)
        if (Checked(m_hWnd, id))
            m_nHorz = id - 1502;
    for (int id = 1505; id <= 1508; ++id)
        if (Checked(m_hWnd, id))
            m_nVert = id - 1506;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- Paste Object Style

BEGIN_MESSAGE_MAP(CPasteStyleDlg, CzDialog)
ON_COMMAND_RANGE(1521, 1524, OnBox)
END_MESSAGE_MAP()

CPasteStyleDlg::CPasteStyleDlg(CWnd* pParent) : CzDialog(IDD_VX_PASTE_STYLE, pParent) {}

BOOL CPasteStyleDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    for (int id = 1521; id <= 1524; ++id)
        ::CheckDlgButton(m_hWnd, id, BST_CHECKED);
    return TRUE;
}

void CPasteStyleDlg::OnBox(UINT) {
    BOOL any = FALSE;
    // The flag accumulates over the four boxes, so one checked box is enough to enable OK.
    for (int id = 1521; id <= 1524; ++id)
        any = any || Checked(m_hWnd, id);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), any);
}

void CPasteStyleDlg::OnOK() {
    // Box order and bit order differ: 1521 is the line (bit 2) and 1522 the fill (bit 1). Fill and
    // shadow alone give 1 | 4 = 5.
    m_bFill = Checked(m_hWnd, 1522);
    m_bLine = Checked(m_hWnd, 1521);
    m_bShadow = Checked(m_hWnd, 1523);
    m_bGeneral = Checked(m_hWnd, 1524);
    m_nMask = (m_bFill ? 1 : 0) | (m_bLine ? 2 : 0) | (m_bShadow ? 4 : 0) | (m_bGeneral ? 8 : 0);
    if (m_nMask == 15)
        m_nMask = 255;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- Paste Moving Path

BEGIN_MESSAGE_MAP(CPasteMotionDlg, CzDialog)
ON_COMMAND_RANGE(1521, 1522, OnBox)
END_MESSAGE_MAP()

CPasteMotionDlg::CPasteMotionDlg(CWnd* pParent) : CzDialog(IDD_VX_PASTE_MOTION, pParent) {}

BOOL CPasteMotionDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    ::CheckDlgButton(m_hWnd, 1521, BST_CHECKED);
    ::CheckDlgButton(m_hWnd, 1522, BST_UNCHECKED);
    // OnOK only ORs bits in, so without this reset a dialog shown again would keep its earlier
    // choice.
    m_nFlags = 0;
    return TRUE;
}

void CPasteMotionDlg::OnBox(UINT) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), Checked(m_hWnd, 1521) || Checked(m_hWnd, 1522));
}

void CPasteMotionDlg::OnOK() {
    m_bPath = Checked(m_hWnd, 1521);
    m_bKeys = Checked(m_hWnd, 1522);
    if (m_bPath)
        m_nFlags |= 1;
    if (m_bKeys)
        m_nFlags |= 2;
    EndDialog(IDOK);
}
