// The soft-edge, similar-colour and selection-transparency dialogs.

#include "paintapp/dialogs/SelOptionDlgs.h"

#include "paintapp/tools/SelCommands.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/Messages.h"
#include "platform/user/User.h"
#include "platform/user/controls/Button.h"
#include "platform/user/controls/Edit.h"

namespace {
// Runs the dialogs that edit the shared values behind FrbSelectionSettings. The soft-edge and
// transparency dialogs share one base class and differ only in template, target value, maximum and
// step; the similar-colour dialog handles two numbers and a check box itself. Each loads the
// settings when it opens, follows edits in its own members, and stores them only in OnOK once the
// fields have been read successfully, so cancelling changes no setting.
enum : int { kEdit = 1831, kEdit2 = 1832, kSpin = 1981, kSpin2 = 1982, kOption = 1811, kSlider = 1941 };
} // namespace

// ---- one value with a slider ---------------------------------------------------

CFrbSliderValueDlg::CFrbSliderValueDlg(UINT nTemplate, CWnd* pParent, int* pnHome, int nMax, int nStep)
    : CFrbDialog(nTemplate, pParent), m_field{kEdit, kSpin, kSlider, nMax, nStep}, m_pnHome(pnHome) {}

BOOL CFrbSliderValueDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    m_nValue = *m_pnHome;
    m_field.fnInit(m_hWnd, m_nValue);
    // Set last, because filling the edit field can itself send EN_CHANGE, which OnCommand must not
    // take for the user's typing.
    m_bInitialized = 1;
    return TRUE;
}

BOOL CFrbSliderValueDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (m_bInitialized && LOWORD(wParam) == kEdit && HIWORD(wParam) == EN_CHANGE)
        m_field.fnEdited(m_hWnd, &m_nValue);
    return CFrbDialog::OnCommand(wParam, lParam);
}

LRESULT CFrbSliderValueDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Scroll messages that the field does not claim go on to the base class.
    if (message == WM_HSCROLL && m_field.fnScrolled(m_hWnd, wParam, lParam, &m_nValue))
        return 0;
    return CFrbDialog::WindowProc(message, wParam, lParam);
}

void CFrbSliderValueDlg::OnOK() {
    int value = 0;
    // A failed read returns before the base OnOK, so the dialog stays open and the setting keeps
    // its old value.
    if (!m_field.fnRead(m_hWnd, &value, TRUE))
        return;
    m_nValue = *m_pnHome = value;
    CFrbDialog::OnOK();
}

// The base keeps the address of the setting and writes through it in OnOK, so a new dialog of this
// kind needs only its own target and limits.
CSoftEdgeDlg::CSoftEdgeDlg(CWnd* pParent)
    : CFrbSliderValueDlg(380, pParent, &FrbSelectionSettings().nSoftEdge, 150, 15) {}

CSelTransparencyDlg::CSelTransparencyDlg(CWnd* pParent)
    : CFrbSliderValueDlg(382, pParent, &FrbSelectionSettings().nTransparency, 99, 10) {}

// ---- similar colours ----------------------------------------------------------

CSimilarColorDlg::CSimilarColorDlg(CWnd* pParent) : CFrbDialog(381, pParent) {}

BOOL CSimilarColorDlg::OnInitDialog() {
    CFrbDialog::OnInitDialog();
    const FrbSelectionValues& v = FrbSelectionSettings();
    m_nTolerance = v.nTolerance;
    m_nSecond = v.nSimilarSecond;
    m_bOption = v.bSimilarOption;
    zlSetDlgItemInt(m_hWnd, kEdit, kSpin, 0, 255, m_nTolerance, 1);
    zlSetDlgItemInt(m_hWnd, kEdit2, kSpin2, 0, 150, m_nSecond, 1);
    ::CheckDlgButton(m_hWnd, kOption, m_bOption ? BST_CHECKED : BST_UNCHECKED);
    // From here on OnCommand accepts changes; the notifications caused by filling the fields above
    // are ignored.
    m_bInitialized = 1;
    return TRUE;
}

BOOL CSimilarColorDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (m_bInitialized) {
        // Keeps the members in step while the user types; OnOK still reads both numbers afresh.
        if (id == kEdit && code == EN_CHANGE)
            FrbReadChangedInt(m_hWnd, kEdit, &m_nTolerance, 0, 255);
        else if (id == kEdit2 && code == EN_CHANGE)
            FrbReadChangedInt(m_hWnd, kEdit2, &m_nSecond, 0, 150);
        else if (id == kOption && code == BN_CLICKED)
            m_bOption = ::IsDlgButtonChecked(m_hWnd, kOption) == BST_CHECKED ? 1 : 0;
    }
    return CFrbDialog::OnCommand(wParam, lParam);
}

void CSimilarColorDlg::OnOK() {
    int tolerance = 0, second = 0;
    // Both numbers go into locals first, so a bad second field leaves the tolerance setting
    // untouched as well. The ranges must match those given in OnInitDialog.
    if (!zlGetDlgItemInt(m_hWnd, kEdit, &tolerance, 0, 255, 1, 1) ||
        !zlGetDlgItemInt(m_hWnd, kEdit2, &second, 0, 150, 1, 1))
        return;
    m_nTolerance = tolerance;
    m_nSecond = second;
    FrbSelectionValues& v = FrbSelectionSettings();
    v.nTolerance = tolerance;
    v.nSimilarSecond = second;
    // Taken from the member that OnCommand updates at each click, not read from the check box
    // again.
    v.bSimilarOption = m_bOption;
    CFrbDialog::OnOK();
}
