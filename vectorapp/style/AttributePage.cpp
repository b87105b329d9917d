// The General page.

#include "vectorapp/style/AttributePage.h"

#include <cmath>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/view/GradTranspDlg.h"
#include "vectorapp/view/VxCells.h"

// Edits a style's line width, soft edge, transparency, anti-aliasing, cap and join through
// pointers into the bound CzStyle. The style must be bound first, then the window created, then
// the values loaded, because loading follows the pointers without testing them. Width, soft edge
// and transparency also have working copies in the page, which fnCollect handles together with the
// stored values. Button clicks write to the style at once and raise m_bChanged instead.
// m_bUpdating is set while code fills the controls, so that the button notifications this causes
// are not taken for user input.
IMPLEMENT_DYNAMIC(CAttributePage, CObjStylePage)

CAttributePage::CAttributePage() = default;

CAttributePage::CAttributePage(CzStyle* pStyle) : CObjStylePage(pStyle) {
    // With a null style this returns FALSE and the pointers stay null, so the page cannot be
    // loaded until a later bind succeeds.
    fnBindStyle();
}

CAttributePage::~CAttributePage() {
    delete m_pCell;
}

// The pointers aim at members of the style object itself. They go stale when m_pStyle is replaced
// or destroyed, so bind again before using the page further.
BOOL CAttributePage::fnBindStyle() {
    if (!m_pStyle)
        return FALSE;
    m_pLineWidth = &m_pStyle->m_dLineWidth;
    m_pSoftEdge = &m_pStyle->m_nSoftEdge;
    m_pTransparency = &m_pStyle->m_Trans.m_nPercent;
    m_pTransKind = &m_pStyle->m_Trans.m_nType;
    m_pGradTrans = &m_pStyle->m_Trans.m_GradFill;
    m_pAntiAliasing = &m_pStyle->m_bAntiAliasing;
    m_pLineCap = &m_pStyle->m_nLineCap;
    m_pLineJoint = &m_pStyle->m_nLineJoint;
    m_pShadowKind = &m_pStyle->m_ShadowStyle.m_nType;
    // Seeding the working copies here means fnIsUnchanged finds no numeric difference right after
    // binding.
    m_dLineWidth = *m_pLineWidth;
    m_nSoftEdge = *m_pSoftEdge;
    m_nTransparency = *m_pTransparency;
    return TRUE;
}

BOOL CAttributePage::fnCreatePage(UINT nTemplate, CWnd* pParent) {
    if (!CObjStylePage::fnCreatePage(nTemplate, pParent) || !GetDlgItem(IDC_STYLE_PLACE))
        return FALSE;
    try {
        m_pCell = new CBufWndEx;
    } catch (...) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_GENERAL_PAGE, 0, 0);
        return FALSE;
    }
    const CRect place = fnPlaceRect(IDC_STYLE_PLACE);
    if (!m_pCell->fnCreate({FALSE, this, IDC_GEN_GRAD_CELL, VXCELL_PICTURE, place.left, place.top,
                            place.right, place.bottom, WS_EX_CLIENTEDGE}))
        return FALSE;
    m_pCell->fnSetActivateOnClick(FALSE);
    m_bUpdating = TRUE;
    if (!fnAddSpinField(IDC_GEN_WIDTH, IDC_GEN_WIDTH_SPIN, &m_dLineWidth, 0.0, 99.9, IDS_FMT_WIDTH) ||
        !zlSetDlgItemInt(m_hWnd, IDC_GEN_SOFT, IDC_GEN_SOFT_SPIN, 0, 100, *m_pSoftEdge, 1) ||
        !zlSetDlgItemInt(m_hWnd, IDC_GEN_TRANSP, IDC_GEN_TRANSP_SPIN, 0, 99, *m_pTransparency, 1))
        return FALSE;
    // The limits fit the longest value in each range: four characters for "99.9", three for "100".
    SendDlgItemMessage(IDC_GEN_WIDTH, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(IDC_GEN_SOFT, EM_LIMITTEXT, 3, 0);
    SendDlgItemMessage(IDC_GEN_TRANSP, EM_LIMITTEXT, 3, 0);
    if (!fnFitControls())
        return FALSE;
    m_bUpdating = FALSE;
    return TRUE;
}

BOOL CAttributePage::fnFitControls() {
    return FitDlgItemWidth(m_hWnd, IDC_GEN_WIDTH, IDC_GEN_WIDTH_SPIN, 13) &&
           FitDlgItemWidth(m_hWnd, IDC_GEN_SOFT, IDC_GEN_SOFT_SPIN, 13) &&
           FitDlgItemWidth(m_hWnd, IDC_GEN_TRANSP, IDC_GEN_TRANSP_SPIN, 13);
}

// Takes the Uniform radio button as a sample for the whole page, since fnEnableControls switches
// it along with the rest. If the button does not exist the answer is FALSE.
BOOL CAttributePage::fnIsPageEnabled() {
    CWnd* w = GetDlgItem(IDC_GEN_UNIFORM);
    return w && w->IsWindowEnabled();
}

// Paints the gradient into a new buffer as large as the cell's client area and passes the handle
// to the cell. Within this method the buffer is freed only when the fill fails; after success the
// cell is using its handle.
BOOL CAttributePage::fnRenderPreview(int nFunction) {
    if (!m_pCell || !m_pCell->m_hWnd)
        return FALSE;
    CRect client;
    m_pCell->GetClientRect(&client);
    CBuf buf;
    // An empty client area still asks for a buffer of one pixel by one.
    if (!buf.bufAllocCore(8, std::max(1, client.Width()), std::max(1, client.Height()), 0, nullptr, nullptr,
                          0)) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_GENERAL_PAGE, nFunction, 0);
        ShowLastError();
        return FALSE;
    }
    // The record's colours are transparencies; the cell shows them as the
    // greys of their opacity.
    CzGradFill grad = *m_pGradTrans;
    // Only the low byte of each stored colour counts. A transparency of 64 becomes 255 - 64 = 191,
    // a light grey, and 255 becomes black. The work is done on a copy, so the style keeps its
    // transparencies.
    const BYTE s = static_cast<BYTE>(255 - (grad.m_crStart & 0xFF));
    const BYTE e = static_cast<BYTE>(255 - (grad.m_crEnd & 0xFF));
    grad.m_crStart = RGB(s, s, s);
    grad.m_crEnd = RGB(e, e, e);
    if (!grad.fnFillBuf(buf)) {
        ShowLastError();
        buf.bufFree();
        return FALSE;
    }
    m_pCell->fnSetBuf(buf.m_hBuf);
    m_pCell->Invalidate(FALSE);
    return TRUE;
}

// Copies the style into the controls. The enabled state is read once at the start and passed to
// each check call, so that loading a disabled page does not switch its buttons on.
BOOL CAttributePage::fnLoadFromStyle() {
    m_bUpdating = TRUE;
    const BOOL enabled = fnIsPageEnabled();
    fnCheckButton(IDC_GEN_ANTIALIAS, *m_pAntiAliasing != 0, enabled);
    fnRenderPreview(0);
    // Kind 1 is gradient and any other value is shown as uniform. The number field and the cell
    // take turns being visible, and nothing is touched when the right button is already checked.
    if (*m_pTransKind == 1) {
        if (IsDlgButtonChecked(IDC_GEN_GRADIENT) != BST_CHECKED) {
            fnCheckRadio(IDC_GEN_UNIFORM, IDC_GEN_GRADIENT, IDC_GEN_GRADIENT, enabled);
            fnShow({IDC_GEN_TRANSP, IDC_GEN_TRANSP_SPIN}, FALSE);
            m_pCell->ShowWindow(SW_SHOW);
        }
    } else if (IsDlgButtonChecked(IDC_GEN_UNIFORM) != BST_CHECKED) {
        fnCheckRadio(IDC_GEN_UNIFORM, IDC_GEN_GRADIENT, IDC_GEN_UNIFORM, enabled);
        m_pCell->ShowWindow(SW_HIDE);
        fnShow({IDC_GEN_TRANSP, IDC_GEN_TRANSP_SPIN}, TRUE);
    }
    m_dLineWidth = *m_pLineWidth;
    SetDlgItemText(IDC_GEN_WIDTH, fnFormat(m_dLineWidth, IDS_FMT_WIDTH));
    // Clamping affects the display only: a stored cap of 7 checks the third button while the style
    // keeps 7.
    fnCheckRadio(IDC_GEN_CAP_ROUND, IDC_GEN_CAP_FLAT, IDC_GEN_CAP_ROUND + std::clamp(*m_pLineCap, 0, 2),
                 enabled);
    fnCheckRadio(IDC_GEN_JOIN_ROUND, IDC_GEN_JOIN_MITER, IDC_GEN_JOIN_ROUND + std::clamp(*m_pLineJoint, 0, 2),
                 enabled);
    m_nSoftEdge = *m_pSoftEdge;
    m_nTransparency = *m_pTransparency;
    fnShowInt(IDC_GEN_SOFT, m_nSoftEdge);
    fnShowInt(IDC_GEN_TRANSP, m_nTransparency);
    // Shadow kind 3 turns the soft edge off. On a disabled page this is skipped, as it could
    // otherwise enable these two controls alone.
    if (enabled)
        fnEnable({IDC_GEN_SOFT, IDC_GEN_SOFT_SPIN}, *m_pShadowKind != 3);
    m_bChanged = FALSE;
    m_bUpdating = FALSE;
    return TRUE;
}

int CAttributePage::fnCollect(BOOL bReport) {
    CCollect c{this, bReport};
    c.Real(IDC_GEN_WIDTH, 0.0, 99.9, &m_dLineWidth, m_pLineWidth, IDS_FMT_WIDTH);
    c.Int(IDC_GEN_SOFT, 0, 100, &m_nSoftEdge, m_pSoftEdge);
    // In gradient mode the number field is hidden, so its text takes no part in collecting.
    if (*m_pTransKind == 0)
        c.Int(IDC_GEN_TRANSP, 0, 99, &m_nTransparency, m_pTransparency);
    // Clicks have already changed the style and leave no number that differs, so m_bChanged has to
    // be passed in for them to count.
    return c.Result(m_bChanged);
}

BOOL CAttributePage::fnUpdateDependentControls() {
    CWnd* width = GetDlgItem(IDC_GEN_WIDTH);
    if (width && width->IsWindowEnabled())
        fnEnable({IDC_GEN_SOFT, IDC_GEN_SOFT_SPIN}, *m_pShadowKind != 3);
    return TRUE;
}

// The width field stands for the state of the page, and a call that would change nothing returns
// early. Width must be switched before fnUpdateDependentControls, which does nothing while that
// field is disabled. The loop relies on the ids from Uniform to Miter being consecutive.
void CAttributePage::fnEnableControls(BOOL bOn) {
    CWnd* width = GetDlgItem(IDC_GEN_WIDTH);
    if (!width || (width->IsWindowEnabled() != FALSE) == (bOn != FALSE))
        return;
    fnEnable({IDC_GEN_ANTIALIAS, IDC_GEN_WIDTH, IDC_GEN_WIDTH_SPIN}, bOn);
    if (bOn)
        fnUpdateDependentControls();
    else
        fnEnable({IDC_GEN_SOFT, IDC_GEN_SOFT_SPIN}, FALSE);
    for (int id = IDC_GEN_UNIFORM; id <= IDC_GEN_JOIN_MITER; ++id)
        fnEnable({id}, bOn);
}

void CAttributePage::fnRepaintPreviews() {
    if (*m_pTransKind == 1 && m_pCell && m_pCell->m_hWnd)
        m_pCell->Invalidate(FALSE);
}

BOOL CAttributePage::fnIsUnchanged() {
    return std::fabs(m_dLineWidth - *m_pLineWidth) <= 0.05 && m_nSoftEdge == *m_pSoftEdge &&
           m_nTransparency == *m_pTransparency && !m_bChanged;
}

void CAttributePage::fnOnCommand(UINT nId, UINT nCode) {
    switch (nId) {
    case IDC_GEN_WIDTH:
    case IDC_GEN_SOFT:
    case IDC_GEN_TRANSP:
        fnTyped(nCode);
        return;
    case IDC_GEN_ANTIALIAS:
        // The stored flag is flipped rather than read from the button, so both must agree
        // beforehand, as fnLoadFromStyle makes them.
        if (nCode != BN_CLICKED || m_bUpdating)
            return;
        *m_pAntiAliasing = !*m_pAntiAliasing;
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
        return;
    case IDC_GEN_UNIFORM:
        if (nCode != BN_CLICKED || m_bUpdating || *m_pTransKind != 1)
            return;
        *m_pTransKind = 0;
        m_bChanged = TRUE;
        m_pCell->ShowWindow(SW_HIDE);
        fnShow({IDC_GEN_TRANSP, IDC_GEN_TRANSP_SPIN}, TRUE);
        fnSetModified(TRUE, 0);
        return;
    case IDC_GEN_GRADIENT:
        if (nCode != BN_CLICKED || m_bUpdating || *m_pTransKind != 0)
            return;
        *m_pTransKind = 1;
        // Drops any uncollected number. fnIsUnchanged compares transparency in gradient mode too,
        // so a leftover would keep reading as a change.
        m_nTransparency = *m_pTransparency;
        fnShowInt(IDC_GEN_TRANSP, m_nTransparency);
        fnShow({IDC_GEN_TRANSP, IDC_GEN_TRANSP_SPIN}, FALSE);
        m_pCell->ShowWindow(SW_SHOW);
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
        return;
    case IDC_GEN_GRAD_CELL: {
        CGradTranspDlg dialog(CWnd::FromHandle(zlGetSafeParentHwnd(m_hWnd)));
        // Unless the dialog ends with IDOK, no gradient is fetched and the page is not marked as
        // changed.
        if (dialog.fnRun(m_pGradTrans) != IDOK)
            return;
        dialog.fnGetGrad(m_pGradTrans);
        fnRenderPreview(1);
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
        return;
    }
    default:
        break;
    }
    if (nCode != BN_CLICKED || m_bUpdating)
        return;
    // Cap and join are stored as the button's distance from the first in its group, the reverse of
    // the mapping in fnLoadFromStyle.
    if (nId >= IDC_GEN_CAP_ROUND && nId <= IDC_GEN_CAP_FLAT) {
        const int cap = static_cast<int>(nId - IDC_GEN_CAP_ROUND);
        if (cap != *m_pLineCap) {
            *m_pLineCap = cap;
            m_bChanged = TRUE;
            fnSetModified(TRUE, 0);
        }
    } else if (nId >= IDC_GEN_JOIN_ROUND && nId <= IDC_GEN_JOIN_MITER) {
        const int join = static_cast<int>(nId - IDC_GEN_JOIN_ROUND);
        if (join != *m_pLineJoint) {
            *m_pLineJoint = join;
            m_bChanged = TRUE;
            fnSetModified(TRUE, 0);
        }
    }
}
