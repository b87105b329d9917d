/*
 * Shows a document's file name and header figures in a modal dialog; fnDoModal stores both before
 * DoModal, because OnInitDialog reads them while the dialog is being created.
 */
#include "vector/objects/CZVXInfoDlg.h"

#include <cstdio>

#include "platform/suite/zfccomm/TimeCode.h"
#include "vector/objects/ZvxIds.h"

namespace {

// A string of the library, found along the module chain.
CString Text(UINT id) {
    CString s;
    s.LoadString(id);
    return s;
}

template <class... Args> CString Format(UINT id, Args... args) {
    char out[256] = {0};
    // The library string is the format, so its placeholders must match the types of args. Output
    // beyond 255 characters is cut, and the terminator is kept.
    std::snprintf(out, sizeof out, static_cast<LPCSTR>(Text(id)), args...);
    return CString(out);
}

} // namespace

CZVXInfoDlg::CZVXInfoDlg(CWnd* pParent) : CDialog(IDD_ZVX_INFO, pParent) {}

INT_PTR CZVXInfoDlg::fnDoModal(CzvxHeader* pHeader, CString fileName) {
    m_strFileName = fileName;
    m_pHeader = pHeader;
    return DoModal();
}

BOOL CZVXInfoDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_ZVX_INFO_FILE, m_strFileName);
    // Without a header only the file name is filled in; the other fields keep the text of the
    // dialog template.
    if (!m_pHeader)
        return TRUE;
    SetDlgItemText(IDC_ZVX_INFO_SIZE, Format(IDS_ZVX_INFO_SIZE, m_pHeader->m_nWidth, m_pHeader->m_nHeight));
    SetDlgItemText(IDC_ZVX_INFO_OBJECTS, Format(IDS_ZVX_INFO_OBJECTS, m_pHeader->m_nObjects));
    char code[32] = {0};
    zlTimeCodeGetString(m_pHeader->m_nFrames, m_pHeader->m_dFrameRate, 0, code);
    SetDlgItemText(IDC_ZVX_INFO_DURATION, Format(IDS_ZVX_INFO_DURATION, code));
    SetDlgItemText(IDC_ZVX_INFO_RATE, Format(IDS_ZVX_INFO_RATE, m_pHeader->m_dFrameRate));
    SetDlgItemText(IDC_ZVX_INFO_FRAMES, Format(IDS_ZVX_INFO_FRAMES, m_pHeader->m_nFrames));
    return TRUE;
}
