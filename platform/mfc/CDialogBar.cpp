/*
 * Makes a control bar out of a dialog template and docks it in a frame window. Create builds the
 * window with the dialog procedure of CDialog, takes its size as the size of the bar and registers
 * it with the frame. CalcFixedLayout later reports that size to the layout.
 */
#include "platform/mfc/CDialogBar.h"

#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDialog.h"
#include "platform/user/User.h"

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

BEGIN_MESSAGE_MAP(CDialogBar, CControlBar)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
END_MESSAGE_MAP()

CDialogBar::CDialogBar() {
    m_cxLeftBorder = m_cxRightBorder = 0;
    m_cyTopBorder = m_cyBottomBorder = 0;
}

CDialogBar::~CDialogBar() {
    // A handle that the permanent map ties to another object is left alone.
    if (m_hWnd && kn::mfc::WindowMap().LookupPermanent(m_hWnd) == this)
        DestroyWindow();
}

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
    return Create(pParentWnd, MAKEINTRESOURCE(nIDTemplate), nStyle, nID);
}

BOOL CDialogBar::Create(CWnd* pParentWnd, LPCSTR lpszTemplateName, UINT nStyle, UINT nID) {
    if (!pParentWnd || !lpszTemplateName)
        return FALSE;
    // Only the control bar bits are kept; other window styles in nStyle are dropped.
    m_dwStyle = nStyle & CBRS_ALL;
    HINSTANCE hInst = AfxFindResourceHandle(lpszTemplateName, RT_DIALOG);
    HRSRC hRsrc = ::FindResourceA(hInst, lpszTemplateName, RT_DIALOG);
    if (!hRsrc)
        return FALSE; // no such template
    auto* lpTemplate = static_cast<const DLGTEMPLATE*>(::LockResource(::LoadResource(hInst, hRsrc)));
    if (!lpTemplate)
        return FALSE;
    // Set only while the window is being created, so the caller's string need not outlive Create.
    m_lpszTemplateName = lpszTemplateName;
    HWND hParent = pParentWnd->m_hWnd;
    BOOL ok = kn::mfc::CreateHooked(this, [&] {
        return ::CreateDialogIndirectParamA(hInst, lpTemplate, hParent, AfxDlgProc, 0);
    });
    m_lpszTemplateName = nullptr;
    if (!ok)
        return FALSE;
    // The template's size is the bar's; the layout places it.
    SetDlgCtrlID(static_cast<int>(nID));
    CRect rect;
    GetWindowRect(&rect);
    // Has to be measured before the SetWindowPos below shrinks the window to nothing.
    m_sizeDefault = rect.Size();
    ModifyStyle(0, WS_CLIPSIBLINGS);
    if (m_dwStyle & CBRS_TOOLTIPS)
        EnableToolTips(TRUE);
    // A bar that already has a dock site is not added to a frame a second time.
    if (pParentWnd->IsFrameWnd() && !m_pDockSite) {
        m_pDockSite = static_cast<CFrameWnd*>(pParentWnd);
        m_pDockSite->AddControlBar(this);
        SetOwner(pParentWnd);
    }
    // Shown, with no size until the layout gives it its place.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return TRUE;
}

// The default handling still runs, but its result is replaced by TRUE.
LRESULT CDialogBar::HandleInitDialog(WPARAM, LPARAM) {
    Default();
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
    // 32767 stands for as long as there is room. A 200 by 40 template gives 32767 by 40 when
    // stretched horizontally, 200 by 32767 vertically and 200 by 40 unstretched.
    if (bStretch)
        return CSize(bHorz ? 32767 : m_sizeDefault.cx, bHorz ? m_sizeDefault.cy : 32767);
    return m_sizeDefault;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
    UpdateDialogControls(pTarget, bDisableIfNoHndler);
}
