/*
 * Edits a grid and guide option block in a modal dialog. fnSetOptions copies the block in and runs
 * the dialog, OnInitDialog puts its numbers into the edit fields, and OnShowWindow creates the two
 * colour boxes the first time the dialog is shown. OnOK writes to the same block only after all
 * three numbers have passed their range checks, so after a cancel fnGetOptions still gives the
 * values that came in.
 */
#include "vectorapp/view/GridGuideDlg.h"

#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "vectorapp/resources/VxRes.h"

BEGIN_MESSAGE_MAP(CGridGuideDlg, CzDialog)
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CGridGuideDlg::CGridGuideDlg(CWnd* pParent) : CzDialog(IDD_GRID_GUIDE, pParent) {}

INT_PTR CGridGuideDlg::fnSetOptions(const tagGRIDGUIDEOPT& block) {
    m_opt = block;
    m_bGiven = TRUE;
    return DoModal();
}

BOOL CGridGuideDlg::fnGetOptions(tagGRIDGUIDEOPT* pBlock) const {
    if (!m_bGiven || !pBlock)
        return FALSE;
    *pBlock = m_opt;
    return TRUE;
}

BOOL CGridGuideDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    m_bInitialising = TRUE;
    // Whole numbers, truncated.
    zlSetDlgItemInt(m_hWnd, IDC_GG_SPACING_X, IDC_GG_SPIN_X, 5, 50, static_cast<int>(m_opt.dSpacingX), 0);
    zlSetDlgItemInt(m_hWnd, IDC_GG_SPACING_Y, IDC_GG_SPIN_Y, 5, 50, static_cast<int>(m_opt.dSpacingY), 0);
    zlSetDlgItemInt(m_hWnd, IDC_GG_SNAP, IDC_GG_SPIN_SNAP, 1, 5, static_cast<int>(m_opt.dGridSnap), 0);
    m_bInitialising = FALSE;
    return TRUE;
}

void CGridGuideDlg::OnShowWindow(BOOL bShow, UINT nStatus) {
    CzDialog::OnShowWindow(bShow, nStatus);
    // The dialog can be shown more than once; an existing grid box means the boxes are already
    // made.
    if (!bShow || m_gridColor.m_hWnd)
        return;
    // The colour boxes take the places of their static controls.
    auto attach = [this](COneColorBox& box, int id, COLORREF colour) {
        HWND placeholder = ::GetDlgItem(m_hWnd, id);
        if (!placeholder)
            return;
        CRect r;
        ::GetWindowRect(placeholder, &r);
        // GetWindowRect answers in screen coordinates, but a child window is placed in its
        // parent's client coordinates.
        ScreenToClient(&r);
        ::ShowWindow(placeholder, SW_HIDE);
        if (box.fnCreate(this, r, static_cast<UINT>(id), WS_CHILD | WS_VISIBLE, 0))
            box.fnSetColor(colour);
    };
    attach(m_gridColor, IDC_GG_GRID_COLOR, m_opt.crGrid);
    attach(m_guideColor, IDC_GG_GUIDE_COLOR, m_opt.crGuide);
}

void CGridGuideDlg::OnOK() {
    int x = 0, y = 0, snap = 0;
    // The numbers go into locals, so a field that fails leaves the dialog open and m_opt
    // untouched.
    if (!zlGetDlgItemInt(m_hWnd, IDC_GG_SPACING_X, &x, 5, 50, TRUE, TRUE) ||
        !zlGetDlgItemInt(m_hWnd, IDC_GG_SPACING_Y, &y, 5, 50, TRUE, TRUE) ||
        !zlGetDlgItemInt(m_hWnd, IDC_GG_SNAP, &snap, 1, 5, TRUE, TRUE))
        return;
    m_opt.dSpacingX = x;
    m_opt.dSpacingY = y;
    m_opt.dGridSnap = snap;
    // One field sets both snaps: a block with grid 3 and guide 5 comes back with 3 in both.
    m_opt.dGuideSnap = snap;
    // A box whose placeholder or creation failed has no window, and its colour stays as given.
    if (m_gridColor.m_hWnd)
        m_opt.crGrid = m_gridColor.fnGetColor();
    if (m_guideColor.m_hWnd)
        m_opt.crGuide = m_guideColor.fnGetColor();
    EndDialog(IDOK);
}
