/*
 * Builds on the system's file dialog and adds a panel with a gallery's subject and description. In
 * open mode a change of the chosen name runs ReadHeader, which loads the file's header into a
 * temporary folder object, fills the panel from it and decides whether the file is acceptable; OK
 * runs the same check again. In save mode the panel takes the user's input, and OK deals with a
 * file that already exists. When OK succeeds, the path, subject and description are left in the
 * public members for the caller to read.
 */
#include "gallery/windows/GalleryFileDlg.h"

#include <unistd.h>

#include "gallery/core/CZFolder.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/GalleryDialogs.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/windows/HWState.h"
#include "gallery/windows/WindowHelpers.h"
#include "gallery/windows/CHoardWnd.h"
#include "platform/kernel/Files.h"

namespace {

constexpr UINT kHelpFileDialog = 5;
constexpr int kFileNameBox = 0x480; // the file name field of the system dialog
constexpr DWORD kAddedFlags =
    OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY;

// The file's read-only attribute (whoever runs the program).
bool IsReadOnly(const CString& path) {
    DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// A failed attribute query counts as true here, while IsReadOnly answers false for it.
bool ReadOnlyOrMissing(const CString& path) {
    DWORD attributes = GetFileAttributes(path);
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY);
}

} // namespace

IMPLEMENT_DYNAMIC(CGalleryFileDlg, CFileDialog)

BEGIN_MESSAGE_MAP(CGalleryFileDlg, CFileDialog)
ON_BN_CLICKED(IDC_HW_HELP, OnHelp)
END_MESSAGE_MAP()

CGalleryFileDlg::CGalleryFileDlg(CZFolder* target, BOOL bOpen, LPCSTR defExt, LPCSTR fileName, DWORD flags,
                                 LPCSTR filter, CWnd* owner)
    : CFileDialog(bOpen, defExt, fileName, (flags | kAddedFlags) & ~OFN_ENABLESIZING, filter, owner),
      m_pTarget(target) {
    m_ofn.Flags |= kAddedFlags | OFN_EXPLORER;
    // The dialog asks before replacing a file itself.
    m_ofn.Flags &= ~(OFN_ENABLESIZING | OFN_OVERWRITEPROMPT);
    // OFN_ENABLETEMPLATE makes the system look for the panel under this instance and template
    // name, so both must be set before the dialog runs.
    m_ofn.hInstance = GetGalleryModule();
    m_ofn.lpTemplateName = MAKEINTRESOURCE(bOpen ? IDD_HW_OPEN_PANEL : IDD_HW_SAVE_PANEL);
}

CGalleryFileDlg::~CGalleryFileDlg() {
    DropHeader();
}

void CGalleryFileDlg::DropHeader() {
    if (!m_pHeader)
        return;
    // Without its path, destroying the header folder writes nothing.
    m_pHeader->GetFilePath().Empty();
    delete m_pHeader;
    // Cleared so that the next ReadHeader and the destructor do not delete the same folder twice.
    m_pHeader = nullptr;
}

void CGalleryFileDlg::EnablePanel(BOOL enable) {
    for (int id : {IDC_HW_DESCRIPTION, IDC_HW_SUBJECT, IDC_HW_SUBJECT_LABEL, IDC_HW_DESCRIPTION_LABEL})
        if (m_hWnd)
            if (CWnd* control = GetDlgItem(id))
                control->EnableWindow(enable);
}

void CGalleryFileDlg::ShowTexts(const CString& subject, const CString& description) {
    if (!m_hWnd)
        return;
    SetDlgItemText(IDC_HW_SUBJECT, subject);
    SetDlgItemText(IDC_HW_DESCRIPTION, description);
}

int CGalleryFileDlg::ReadHeader(const CString& path) {
    if (path.IsEmpty() || ReadOnlyOrMissing(path)) {
        ShowTexts("", "");
        EnablePanel(FALSE);
        return 0;
    }
    DropHeader();
    m_pHeader = new CZFolder;
    int read = m_pHeader->ReadHeader(path);
    m_pHeader->CloseFileStorage();
    // Without a target folder a readable header is enough; with one, its CanMatchAdopt must also
    // agree.
    int acceptable = read && (!m_pTarget || m_pTarget->CanMatchAdopt(m_pHeader->GetAdopt()));
    ShowTexts(m_pHeader->GetSubject(), m_pHeader->GetDescription());
    EnablePanel(acceptable || !m_bOpenFileDialog);
    return acceptable;
}

void CGalleryFileDlg::OnInitDone() {
    if (!m_bOpenFileDialog)
        EnablePanel(TRUE);
    else
        EnablePanel(FALSE);
    // With an Explorer-style template this object's window is a child of the real dialog, so the
    // parent is what has to be centred.
    if (CHoardWnd* w = GetHWState().window)
        if (CWnd* dlg = GetParent())
            dlg->CenterWindow(w);
}

void CGalleryFileDlg::OnFileNameChange() {
    if (!m_bOpenFileDialog)
        return;
    CString path = GetPathName();
    if (!path.IsEmpty())
        ReadHeader(path);
}

void CGalleryFileDlg::OnFolderChange() {
    if (!m_bOpenFileDialog)
        return;
    // The name belonged to the folder just left, so the field and the panel are emptied together.
    SetControlText(kFileNameBox, "");
    ShowTexts("", "");
    EnablePanel(FALSE);
}

void CGalleryFileDlg::OnTypeChange() {
    ShowTexts("", "");
    EnablePanel(!m_bOpenFileDialog);
}

// TRUE keeps the dialog open and FALSE lets it close, so each refusal below returns TRUE.
BOOL CGalleryFileDlg::OnFileNameOK() {
    m_strPath = GetPathName();
    if (m_bOpenFileDialog) {
        if (!ReadHeader(m_strPath)) {
            CString text = GalleryString(IDS_HW_CANNOT_OPEN);
            text.Replace("%1", m_strPath);
            gallery::GalleryBox(text, MB_OK, this);
            SetControlText(kFileNameBox, "");
            return TRUE;
        }
    } else if (access(m_strPath, F_OK) == 0) {
        if (gallery::GalleryBox(GalleryString(IDS_HW_OVERWRITE), MB_YESNO, this) != IDYES)
            return TRUE;
        // Tested only after the user has agreed to replace the file; a write-protected one still
        // keeps the dialog open for another name.
        if (IsReadOnly(m_strPath)) {
            gallery::GalleryBox(GalleryString(IDS_HW_WRITE_PROTECTED), MB_OK, this);
            return TRUE;
        }
    }
    if (m_hWnd) {
        GetDlgItemText(IDC_HW_SUBJECT, m_strSubject);
        GetDlgItemText(IDC_HW_DESCRIPTION, m_strDescription);
    }
    return FALSE;
}

void CGalleryFileDlg::OnHelp() {
    GalleryHelp(kHelpFileDialog);
}
