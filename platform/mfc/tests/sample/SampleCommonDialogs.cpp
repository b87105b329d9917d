/*
 * Logs the calls a file dialog makes to its overrides, and can turn down a chosen name a set
 * number of times. The Explorer-style class exchanges a note field with its child template and,
 * once the dialog is set up, subclasses the surrounding dialog so that the OK command is logged as
 * well. The old-style class logs list selections and the OK step instead.
 */
#include "platform/mfc/tests/sample/SampleCommonDialogs.h"

#include <string>

#include "platform/kernel/Files.h"

namespace {

std::string CurrentFolder() {
    char folder[1024] = {0};
    ::GetCurrentDirectory(sizeof(folder), folder);
    return folder;
}

} // namespace

LRESULT CExplorerParentWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Logged before the base class runs, since its handling of the command may already lead to the
    // name check or close the dialog.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
        Log("parent OK");
    return CWnd::WindowProc(message, wParam, lParam);
}

CSampleFileDlg::CSampleFileDlg(BOOL bOpen, LPCSTR lpszFilter, CWnd* pParent)
    : CFileDialog(bOpen, "avi", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, lpszFilter, pParent) {
    SetTemplate(IDD_FILE_CHILD, IDD_FILE_CHILD);
}

void CSampleFileDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_FILE_NOTE, m_strNote);
}

BOOL CSampleFileDlg::OnInitDialog() {
    Log("init child " + std::to_string(GetDlgItem(IDC_FILE_NOTE) != nullptr));
    return CFileDialog::OnInitDialog();
}

void CSampleFileDlg::OnInitDone() {
    // The Explorer dialog is this window's parent; the sample takes it over.
    CWnd* pParent = GetParent();
    Log("init done " + std::to_string(pParent && pParent->GetDlgItem(edt1) != nullptr));
    m_parent.SubclassWindow(pParent->m_hWnd);
}

// The exchange comes first so that the log shows the note as it stands in the control. TRUE keeps
// the dialog open: with m_nRefusals at 1 the first name is refused, the count drops to 0 and the
// second name is taken.
BOOL CSampleFileDlg::OnFileNameOK() {
    UpdateData(TRUE);
    Log("name ok " + std::string(GetFileName()) + " " + std::string(m_strNote));
    if (m_nRefusals > 0) {
        --m_nRefusals;
        return TRUE;
    }
    return FALSE;
}

void CSampleFileDlg::OnFileNameChange() {
    Log("name change");
}

void CSampleFileDlg::OnFolderChange() {
    Log("folder " + std::string(GetFolderPath()));
}

void CSampleFileDlg::OnTypeChange() {
    Log("type " + std::to_string(m_ofn.nFilterIndex));
}

CSampleOldFileDlg::CSampleOldFileDlg(CWnd* pParent)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, "Video|*.avi|All|*.*||",
                  pParent) {
    // The style must be settled before the dialog is shown, because the flag decides how the
    // template is used.
    m_ofn.Flags &= ~static_cast<DWORD>(OFN_EXPLORER);
    m_ofn.lpstrTitle = "Sample Old Open";
    SetTemplate(IDD_FILE_OLD, IDD_FILE_OLD);
}

BOOL CSampleOldFileDlg::OnInitDialog() {
    Log("init old " + std::to_string(GetDlgItem(lst2) != nullptr));
    return CFileDialog::OnInitDialog();
}

void CSampleOldFileDlg::OnLBSelChangedNotify(UINT nIDBox, UINT iCurSel, UINT nCode) {
    Log("sel " + std::to_string(nIDBox) + " " + std::to_string(iCurSel) + " " + std::to_string(nCode) + " " +
        CurrentFolder());
}

BOOL CSampleOldFileDlg::OnFileNameOK() {
    Log("name ok " + std::string(GetPathName()));
    if (m_nRefusals > 0) {
        --m_nRefusals;
        return TRUE;
    }
    return FALSE;
}

void CSampleOldFileDlg::OnOK() {
    Log("OK");
    CFileDialog::OnOK();
}
