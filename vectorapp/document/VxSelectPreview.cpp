/*
 * Lets the user pick one frame: OnInitDialog puts a frame viewer where the placeholder control
 * was, OnNotify records each frame number the viewer reports, and OnOK renders the recorded frame
 * into m_image or m_pDib. The dialog closes with success only once that rendering has worked. The
 * destructor frees whatever result the caller has not detached.
 */
#include "vectorapp/document/VxSelectPreview.h"

#include "platform/mfc/CCmdTarget.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxThumbnail.h"
#include "vectorapp/resources/VxPreviewRes.h"

BEGIN_MESSAGE_MAP(CSelectPreviewDlg, CzDialog)
ON_COMMAND(IDC_SELPREVIEW_HELP, OnHelp)
END_MESSAGE_MAP()

CSelectPreviewDlg::CSelectPreviewDlg(CVxDoc* pDoc, CvxObjs* pObjs, BOOL bBuffer, CWnd* pParent)
    : CzDialog(IDD_VX_SELECT_PREVIEW, pParent), m_pDoc(pDoc), m_pObjs(pObjs), m_bBuffer(bBuffer) {}

CSelectPreviewDlg::~CSelectPreviewDlg() {
    VxFreeLockedDib(m_pDib);
    m_image.bufFree();
}

BOOL CSelectPreviewDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    CWaitCursor wait;
    // The viewer takes the placeholder's place and id.
    if (HWND place = ::GetDlgItem(m_hWnd, IDC_SELPREVIEW_VIEWER)) {
        CRect r;
        ::GetWindowRect(place, &r);
        // GetWindowRect gives screen coordinates, but the viewer is created as a child and needs
        // them relative to this dialog.
        ScreenToClient(&r);
        ::DestroyWindow(place);
        m_viewer.fnCreate(m_pDoc, m_pObjs, r, this, IDC_SELPREVIEW_VIEWER);
    }
    m_bInitialised = TRUE;
    return TRUE;
}

BOOL CSelectPreviewDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == IDC_SELPREVIEW_VIEWER && hdr->code == VXVN_FRAMECHANGED) {
        m_nSelected = reinterpret_cast<const VXVIEWERNOTIFY*>(lParam)->nFrame;
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CzDialog::OnNotify(wParam, lParam, pResult);
}

// Without a document or object list, or when rendering fails, the dialog stays open and the user
// can choose again or cancel.
void CSelectPreviewDlg::OnOK() {
    if (!m_pDoc || !m_pObjs)
        return;
    CWaitCursor wait;
    const int ok = m_bBuffer
                       ? GetFrameBufThumb(*m_pObjs, m_pDoc, m_nSelected, m_pDoc->m_nFrameCount, m_image, 0)
                       : GetFrameDibThumb(*m_pObjs, m_pDoc, m_nSelected, m_pDoc->m_nFrameCount, &m_pDib, 0);
    if (ok)
        CzDialog::OnOK();
}

void CSelectPreviewDlg::OnHelp() {
    ShowHelpTopic(fnGetHelpId());
}
