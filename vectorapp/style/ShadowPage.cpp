// The Shadow page and its kind sub-pages.

#include "vectorapp/style/ShadowPage.h"

#include <string>
#include <vector>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/DlgItemInt.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/view/VxCells.h"

// Lets the user choose a shadow kind and edit that kind's values, writing straight into the
// caller's CzStyle. CShadowPage owns four sub-pages laid over one placeholder and shows the one
// that matches the style's kind. The pages bind pointers into the style, load their controls from
// it and collect typed values back through those pointers. m_bUpdating brackets changes made by
// the program, while m_bChanged and fnSetModified record those made by the user. fnCreatePage must
// succeed before loading or collecting, because these use the child windows without checking them.
IMPLEMENT_DYNAMIC(CShadowSubPage, CObjStylePage)
IMPLEMENT_DYNAMIC(CNoShadowPage, CShadowSubPage)
IMPLEMENT_DYNAMIC(CDropShadowPage, CShadowSubPage)
IMPLEMENT_DYNAMIC(CExtrudeShadowPage, CShadowSubPage)
IMPLEMENT_DYNAMIC(CGlowShadowPage, CShadowSubPage)
IMPLEMENT_DYNAMIC(CShadowPage, CObjStylePage)

namespace {
// Returns FALSE so that a creating method can record the error and fail in one statement.
// nFunction tells the sub-pages apart: 0 for drop, 1 for extrude, 2 for glow.
BOOL NoMemory(int nFunction, int nPlace) {
    c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_SHADOW_SUBPAGES, nFunction, nPlace);
    return FALSE;
}

// Turns an exception from the allocation or the constructor into null, so callers test a pointer
// and none escapes into the window code.
template <class T> T* Allocate() {
    try {
        return new T;
    } catch (...) {
        return nullptr;
    }
}

// A missing control counts as disabled. The pages use one representative control to learn the
// state of the whole group, which works because fnEnableControls switches the group together.
BOOL Enabled(CWnd* page, int nId) {
    CWnd* w = page->GetDlgItem(nId);
    return w && w->IsWindowEnabled();
}
} // namespace

// ---------------------------------------------------------------- sub-pages

BOOL CShadowSubPage::fnCreateColorBox(CColorBoxEx*& pBox, UINT nId, int nFunction) {
    // pBox is a reference to the page's own member, so the box is already owned by the page, and
    // freed by its destructor, even if creating its window fails below.
    pBox = Allocate<CColorBoxEx>();
    if (!pBox)
        return NoMemory(nFunction, 0);
    // The callers check that IDC_STYLE_PLACE exists before they come here.
    const CRect place = fnPlaceRect(IDC_STYLE_PLACE);
    return pBox->fnCreate({TRUE, this, nId, place.left, place.top, place.right, place.bottom, TRUE});
}

// Shows the filtered colour in the box in any case, but reports a change only when it differs from
// the style's. A pick that the filter maps to the colour already stored therefore leaves the page
// unmodified.
LRESULT CShadowSubPage::fnTakePureColor(CColorBoxEx* pBox, CzPureColor* pColor, COLORREF colour) {
    const COLORREF filtered = ApplyColorFilter(colour, 1);
    pBox->fnSetColor(filtered);
    if (pColor->m_crColor != filtered) {
        pColor->m_crColor = filtered;
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
    }
    return 0;
}

// The box is null until fnCreatePage has made it, and has no window if its creation failed, so a
// repaint request at those times does nothing.
void CShadowSubPage::fnRepaintBox(CColorBoxEx* pBox) {
    if (pBox && pBox->m_hWnd)
        pBox->Invalidate(FALSE);
}

// ---------------------------------------------------------------- drop

CDropShadowPage::CDropShadowPage(CzStyle* pStyle) : CShadowSubPage(pStyle) {
    // Inside a constructor the call reaches this class's own fnBindStyle, so the pointers are
    // valid before the window is created; fnCreatePage already reads the style through them.
    fnBindStyle();
}

CDropShadowPage::~CDropShadowPage() {
    delete m_pColorBox;
}

// Takes addresses inside m_pStyle and copies the numbers into working members. The style must stay
// at the same address while the page lives. Binding again overwrites the working copies, so values
// not yet written to the style are lost.
BOOL CDropShadowPage::fnBindStyle() {
    CzDropShadow& d = m_pStyle->m_ShadowStyle.m_DropShadow;
    m_pOffsetX = &d.m_dOffsetX;
    m_pOffsetY = &d.m_dOffsetY;
    m_pTransparency = &d.m_nTransparency;
    m_pSoftEdge = &d.m_nSoftEdge;
    m_pColor = &d.m_Color;
    m_dOffsetX = *m_pOffsetX;
    m_dOffsetY = *m_pOffsetY;
    m_nTransparency = *m_pTransparency;
    m_nSoftEdge = *m_pSoftEdge;
    return TRUE;
}

BOOL CDropShadowPage::fnCreatePage(UINT nTemplate, CWnd* pParent) {
    if (!CObjStylePage::fnCreatePage(nTemplate, pParent) || !GetDlgItem(IDC_STYLE_PLACE))
        return FALSE;
    if (!fnCreateColorBox(m_pColorBox, IDC_DROP_COLOR, 0))
        return FALSE;
    // Set while the fields get their first values, and not cleared in this method; fnLoadFromStyle
    // clears it once the controls show the style.
    m_bUpdating = TRUE;
    if (!fnAddSpinField(IDC_DROP_X, IDC_DROP_X_SPIN, &m_dOffsetX, -99.9, 99.9, IDS_FMT_OFFSET) ||
        !fnAddSpinField(IDC_DROP_Y, IDC_DROP_Y_SPIN, &m_dOffsetY, -99.9, 99.9, IDS_FMT_OFFSET) ||
        !zlSetDlgItemInt(m_hWnd, IDC_DROP_SOFT, IDC_DROP_SOFT_SPIN, 0, 100, *m_pSoftEdge, 1) ||
        !zlSetDlgItemInt(m_hWnd, IDC_DROP_TRANSP, IDC_DROP_TRANSP_SPIN, 0, 99, *m_pTransparency, 1))
        return FALSE;
    // Five characters hold the longest offset in range, "-99.9"; three hold "100", the upper limit
    // of the soft edge.
    for (int id : {IDC_DROP_X, IDC_DROP_Y})
        SendDlgItemMessage(id, EM_LIMITTEXT, 5, 0);
    for (int id : {IDC_DROP_SOFT, IDC_DROP_TRANSP})
        SendDlgItemMessage(id, EM_LIMITTEXT, 3, 0);
    return fnFitControls();
}

BOOL CDropShadowPage::fnFitControls() {
    return FitDlgItemWidth(m_hWnd, IDC_DROP_X, IDC_DROP_X_SPIN, 13) &&
           FitDlgItemWidth(m_hWnd, IDC_DROP_Y, IDC_DROP_Y_SPIN, 13) &&
           FitDlgItemWidth(m_hWnd, IDC_DROP_SOFT, IDC_DROP_SOFT_SPIN, 13) &&
           FitDlgItemWidth(m_hWnd, IDC_DROP_TRANSP, IDC_DROP_TRANSP_SPIN, 13);
}

// Refreshes the whole page, colour box included, and ends with m_bChanged cleared, since the
// controls and the style then agree.
BOOL CDropShadowPage::fnLoadFromStyle() {
    m_bUpdating = TRUE;
    m_pColorBox->fnSetColor(*m_pColor);
    fnBindStyle();
    fnShowReal(IDC_DROP_X, m_dOffsetX, IDS_FMT_OFFSET);
    fnShowReal(IDC_DROP_Y, m_dOffsetY, IDS_FMT_OFFSET);
    fnShowInt(IDC_DROP_SOFT, m_nSoftEdge);
    fnShowInt(IDC_DROP_TRANSP, m_nTransparency);
    m_bChanged = FALSE;
    m_bUpdating = FALSE;
    return TRUE;
}

int CDropShadowPage::fnCollect(BOOL bReport) {
    // The ranges and formats below repeat those given to the controls in fnCreatePage; change both
    // places together, or a value the spin button can reach would be judged by another range here.
    CCollect c{this, bReport};
    c.Real(IDC_DROP_X, -99.9, 99.9, &m_dOffsetX, m_pOffsetX, IDS_FMT_OFFSET);
    c.Real(IDC_DROP_Y, -99.9, 99.9, &m_dOffsetY, m_pOffsetY, IDS_FMT_OFFSET);
    c.Int(IDC_DROP_SOFT, 0, 100, &m_nSoftEdge, m_pSoftEdge);
    c.Int(IDC_DROP_TRANSP, 0, 99, &m_nTransparency, m_pTransparency);
    // m_bChanged goes into the result because a colour pick writes to the style directly and
    // leaves no trace in the number fields.
    return c.Result(m_bChanged);
}

// Shows the numbers from the style again and drops the modified state. Unlike fnLoadFromStyle it
// leaves the colour box alone. CShadowPage calls it just before showing the page for a newly
// chosen kind.
BOOL CDropShadowPage::fnUpdateDependentControls() {
    m_bUpdating = TRUE;
    fnBindStyle();
    fnShowReal(IDC_DROP_X, m_dOffsetX, IDS_FMT_OFFSET);
    fnShowReal(IDC_DROP_Y, m_dOffsetY, IDS_FMT_OFFSET);
    fnShowInt(IDC_DROP_SOFT, m_nSoftEdge);
    fnShowInt(IDC_DROP_TRANSP, m_nTransparency);
    m_bUpdating = FALSE;
    fnSetModified(FALSE, 0);
    return TRUE;
}

void CDropShadowPage::fnEnableControls(BOOL bOn) {
    // bOn may be any nonzero value, so it is reduced to a plain true or false before the
    // comparison. Returning early avoids switching controls that already have the wanted state.
    if (Enabled(this, IDC_DROP_X) == (bOn != FALSE))
        return;
    // Relies on the resource ids from IDC_DROP_X to IDC_DROP_COLOR being consecutive; the
    // transparency and soft edge controls are named separately below.
    for (int id = IDC_DROP_X; id <= IDC_DROP_COLOR; ++id)
        fnEnable({id}, bOn);
    fnEnable({IDC_DROP_TRANSP, IDC_DROP_TRANSP_SPIN, IDC_DROP_SOFT, IDC_DROP_SOFT_SPIN}, bOn);
}

void CDropShadowPage::fnRepaintPreviews() {
    fnRepaintBox(m_pColorBox);
}

void CDropShadowPage::fnOnCommand(UINT nId, UINT nCode) {
    if (nId == IDC_DROP_X || nId == IDC_DROP_Y || nId == IDC_DROP_SOFT || nId == IDC_DROP_TRANSP)
        fnTyped(nCode);
}

LRESULT CDropShadowPage::fnOnCellColor(UINT, COLORREF colour) {
    return fnTakePureColor(m_pColorBox, m_pColor, colour);
}

// ---------------------------------------------------------------- glow

CGlowShadowPage::CGlowShadowPage(CzStyle* pStyle) : CShadowSubPage(pStyle) {
    fnBindStyle();
}

CGlowShadowPage::~CGlowShadowPage() {
    delete m_pColorBox;
}

// Works as in the drop page: the pointers lead into the style's glow part, and the numbers are
// copied into working members that a later call overwrites.
BOOL CGlowShadowPage::fnBindStyle() {
    CzGlowShadow& g = m_pStyle->m_ShadowStyle.m_GlowShadow;
    m_pIntensity = &g.m_dIntensity;
    m_pSoftEdge = &g.m_nSoftEdge;
    m_pTransparency = &g.m_nTransparency;
    m_pColor = &g.m_Color;
    m_dIntensity = *m_pIntensity;
    m_nSoftEdge = *m_pSoftEdge;
    m_nTransparency = *m_pTransparency;
    return TRUE;
}

BOOL CGlowShadowPage::fnCreatePage(UINT nTemplate, CWnd* pParent) {
    if (!CObjStylePage::fnCreatePage(nTemplate, pParent) || !GetDlgItem(IDC_STYLE_PLACE))
        return FALSE;
    // The 2 identifies this page in the no-memory error.
    if (!fnCreateColorBox(m_pColorBox, IDC_GLOW_COLOR, 2))
        return FALSE;
    m_bUpdating = TRUE;
    if (!fnAddSpinField(IDC_GLOW_INTENSITY, IDC_GLOW_INTENSITY_SPIN, &m_dIntensity, 0.0, 100.0,
                        IDS_FMT_INTENSITY) ||
        !zlSetDlgItemInt(m_hWnd, IDC_GLOW_SOFT, IDC_GLOW_SOFT_SPIN, 0, 100, *m_pSoftEdge, 1) ||
        !zlSetDlgItemInt(m_hWnd, IDC_GLOW_TRANSP, IDC_GLOW_TRANSP_SPIN, 0, 99, *m_pTransparency, 1))
        return FALSE;
    // Five characters are enough for "100.0", the top of the intensity range.
    SendDlgItemMessage(IDC_GLOW_INTENSITY, EM_LIMITTEXT, 5, 0);
    for (int id : {IDC_GLOW_SOFT, IDC_GLOW_TRANSP})
        SendDlgItemMessage(id, EM_LIMITTEXT, 3, 0);
    if (!fnFitControls())
        return FALSE;
    // The colour is set here as well as in fnLoadFromStyle, so the box matches the style as soon
    // as the page exists.
    m_pColorBox->fnSetColor(*m_pColor);
    return TRUE;
}

BOOL CGlowShadowPage::fnFitControls() {
    return FitDlgItemWidth(m_hWnd, IDC_GLOW_INTENSITY, IDC_GLOW_INTENSITY_SPIN, 13) &&
           FitDlgItemWidth(m_hWnd, IDC_GLOW_SOFT, IDC_GLOW_SOFT_SPIN, 13) &&
           FitDlgItemWidth(m_hWnd, IDC_GLOW_TRANSP, IDC_GLOW_TRANSP_SPIN, 13);
}

// Binds first, so the fields and the colour box are filled from the style as it stands now.
BOOL CGlowShadowPage::fnLoadFromStyle() {
    m_bUpdating = TRUE;
    fnBindStyle();
    fnShowReal(IDC_GLOW_INTENSITY, m_dIntensity, IDS_FMT_INTENSITY);
    fnShowInt(IDC_GLOW_SOFT, m_nSoftEdge);
    m_pColorBox->fnSetColor(*m_pColor);
    fnShowInt(IDC_GLOW_TRANSP, m_nTransparency);
    m_bChanged = FALSE;
    m_bUpdating = FALSE;
    return TRUE;
}

int CGlowShadowPage::fnCollect(BOOL bReport) {
    // These limits must match the ones set in fnCreatePage: 0 to 100 for intensity and soft edge,
    // 0 to 99 for transparency.
    CCollect c{this, bReport};
    c.Real(IDC_GLOW_INTENSITY, 0.0, 100.0, &m_dIntensity, m_pIntensity, IDS_FMT_INTENSITY);
    c.Int(IDC_GLOW_SOFT, 0, 100, &m_nSoftEdge, m_pSoftEdge);
    c.Int(IDC_GLOW_TRANSP, 0, 99, &m_nTransparency, m_pTransparency);
    return c.Result(m_bChanged);
}

// Refreshes only the number fields; the colour box keeps what fnLoadFromStyle or fnTakePureColor
// last gave it.
BOOL CGlowShadowPage::fnUpdateDependentControls() {
    m_bUpdating = TRUE;
    fnBindStyle();
    fnShowReal(IDC_GLOW_INTENSITY, m_dIntensity, IDS_FMT_INTENSITY);
    fnShowInt(IDC_GLOW_SOFT, m_nSoftEdge);
    fnShowInt(IDC_GLOW_TRANSP, m_nTransparency);
    m_bUpdating = FALSE;
    fnSetModified(FALSE, 0);
    return TRUE;
}

void CGlowShadowPage::fnEnableControls(BOOL bOn) {
    // The intensity field stands for the whole group, which is switched together below.
    if (Enabled(this, IDC_GLOW_INTENSITY) == (bOn != FALSE))
        return;
    fnEnable({IDC_GLOW_INTENSITY, IDC_GLOW_INTENSITY_SPIN, IDC_GLOW_COLOR, IDC_GLOW_TRANSP,
              IDC_GLOW_TRANSP_SPIN, IDC_GLOW_SOFT, IDC_GLOW_SOFT_SPIN},
             bOn);
}

void CGlowShadowPage::fnRepaintPreviews() {
    fnRepaintBox(m_pColorBox);
}

void CGlowShadowPage::fnOnCommand(UINT nId, UINT nCode) {
    if (nId == IDC_GLOW_INTENSITY || nId == IDC_GLOW_SOFT || nId == IDC_GLOW_TRANSP)
        fnTyped(nCode);
}

LRESULT CGlowShadowPage::fnOnCellColor(UINT, COLORREF colour) {
    return fnTakePureColor(m_pColorBox, m_pColor, colour);
}

// ---------------------------------------------------------------- extrude

CExtrudeShadowPage::CExtrudeShadowPage(CzStyle* pStyle) : CShadowSubPage(pStyle) {
    fnBindStyle();
}

CExtrudeShadowPage::~CExtrudeShadowPage() {
    m_rampBuf.bufFree();
    delete m_pCell;
}

// m_pApplyMode points into the palette of the same colour that m_pColor points to, so the
// direction and the gradient are stored side by side in the style. Neither has a working copy; the
// handlers write to the style at once.
BOOL CExtrudeShadowPage::fnBindStyle() {
    CzExtrudeShadow& e = m_pStyle->m_ShadowStyle.m_ExtrudeShadow;
    m_pOffsetX = &e.m_dOffsetX;
    m_pOffsetY = &e.m_dOffsetY;
    m_pColor = &e.m_Color;
    m_pApplyMode = &e.m_Color.m_Palette.m_nApplyMode;
    m_dOffsetX = *m_pOffsetX;
    m_dOffsetY = *m_pOffsetY;
    return TRUE;
}

BOOL CExtrudeShadowPage::fnCreatePage(UINT nTemplate, CWnd* pParent) {
    if (!CObjStylePage::fnCreatePage(nTemplate, pParent) || !GetDlgItem(IDC_STYLE_PLACE))
        return FALSE;
    m_pCell = Allocate<CBufWndEx>();
    if (!m_pCell)
        return NoMemory(1, 0);
    const CRect place = fnPlaceRect(IDC_STYLE_PLACE);
    // The cell's window has to exist before AllocCellBuf is given the cell, so the order of these
    // two tests matters.
    if (!m_pCell->fnCreate({TRUE, this, IDC_EXT_CELL, VXCELL_RAMP, place.left, place.top, place.right,
                            place.bottom, WS_EX_CLIENTEDGE}) ||
        !AllocCellBuf(m_rampBuf, m_pCell, RGB(0xFF, 0, 0xFF)))
        return FALSE;
    m_bUpdating = TRUE;
    if (!fnAddSpinField(IDC_EXT_X, IDC_EXT_X_SPIN, &m_dOffsetX, -99.9, 99.9, IDS_FMT_OFFSET) ||
        !fnAddSpinField(IDC_EXT_Y, IDC_EXT_Y_SPIN, &m_dOffsetY, -99.9, 99.9, IDS_FMT_OFFSET))
        return FALSE;
    for (int id : {IDC_EXT_X, IDC_EXT_Y})
        SendDlgItemMessage(id, EM_LIMITTEXT, 5, 0);
    return fnFitControls();
}

BOOL CExtrudeShadowPage::fnFitControls() {
    return FitDlgItemWidth(m_hWnd, IDC_EXT_X, IDC_EXT_X_SPIN, 13) &&
           FitDlgItemWidth(m_hWnd, IDC_EXT_Y, IDC_EXT_Y_SPIN, 13);
}

// Brings the cell, the radio pair and the direction buttons into line with the colour type. Type 1
// is a single colour and hides Away and Along; other types show the ramp with both buttons. It
// draws no gradient itself, so m_rampBuf must already hold the current one.
void CExtrudeShadowPage::fnShowKind(BOOL bEnabled) {
    int w = 0, h = 0, bpp = 0;
    buf32GetWHU(m_rampBuf.m_hBuf, &w, &h, &bpp);
    if (m_pColor->m_nType == 1) {
        m_pCell->fnSetMode(VXCELL_COLOR);
        m_pCell->fnSetColor(m_pColor->m_PureColor);
        fnCheckRadio(IDC_EXT_SINGLE, IDC_EXT_GRADIENT, IDC_EXT_SINGLE, bEnabled);
        fnShow({IDC_EXT_AWAY, IDC_EXT_ALONG}, FALSE);
    } else {
        m_pCell->fnSetMode(VXCELL_RAMP);
        SetBufWndImage(m_rampBuf, RECT{0, 0, w, h}, m_pCell);
        fnCheckRadio(IDC_EXT_SINGLE, IDC_EXT_GRADIENT, IDC_EXT_GRADIENT, bEnabled);
        fnShow({IDC_EXT_AWAY, IDC_EXT_ALONG}, TRUE);
    }
}

BOOL CExtrudeShadowPage::fnLoadFromStyle() {
    m_bUpdating = TRUE;
    // Read before the radio buttons are set, so that loading a style into a disabled page keeps
    // them disabled.
    const BOOL enabled = Enabled(this, IDC_EXT_Y);
    fnBindStyle();
    fnShowReal(IDC_EXT_X, m_dOffsetX, IDS_FMT_OFFSET);
    fnShowReal(IDC_EXT_Y, m_dOffsetY, IDS_FMT_OFFSET);
    // A nonzero mode selects Away and zero selects Along, matching the 1 and 0 that fnOnCommand
    // stores.
    fnCheckRadio(IDC_EXT_AWAY, IDC_EXT_ALONG, *m_pApplyMode ? IDC_EXT_AWAY : IDC_EXT_ALONG, enabled);
    int w = 0, h = 0, bpp = 0;
    buf32GetWHU(m_rampBuf.m_hBuf, &w, &h, &bpp);
    // The ramp is drawn even when the style uses a single colour. A later switch to the gradient
    // can then show the buffer without drawing it again.
    FillBufWithGradient(m_rampBuf, &m_pColor->m_Palette.m_GradOption, RECT{0, 0, w, h});
    fnShowKind(enabled);
    m_bChanged = FALSE;
    m_bUpdating = FALSE;
    return TRUE;
}

int CExtrudeShadowPage::fnCollect(BOOL bReport) {
    // Only the offsets are typed. Kind, direction and colours are already in the style when this
    // runs, and m_bChanged reports them.
    CCollect c{this, bReport};
    c.Real(IDC_EXT_X, -99.9, 99.9, &m_dOffsetX, m_pOffsetX, IDS_FMT_OFFSET);
    c.Real(IDC_EXT_Y, -99.9, 99.9, &m_dOffsetY, m_pOffsetY, IDS_FMT_OFFSET);
    return c.Result(m_bChanged);
}

BOOL CExtrudeShadowPage::fnUpdateDependentControls() {
    m_bUpdating = TRUE;
    fnBindStyle();
    fnShowReal(IDC_EXT_X, m_dOffsetX, IDS_FMT_OFFSET);
    fnShowReal(IDC_EXT_Y, m_dOffsetY, IDS_FMT_OFFSET);
    m_bUpdating = FALSE;
    fnSetModified(FALSE, 0);
    return TRUE;
}

void CExtrudeShadowPage::fnEnableControls(BOOL bOn) {
    if (Enabled(this, IDC_EXT_X) == (bOn != FALSE))
        return;
    // Needs consecutive ids from IDC_EXT_X to IDC_EXT_ALONG; a control added to this page outside
    // that range would not follow the enabled state.
    for (int id = IDC_EXT_X; id <= IDC_EXT_ALONG; ++id)
        fnEnable({id}, bOn);
}

void CExtrudeShadowPage::fnRepaintPreviews() {
    if (m_pCell && m_pCell->m_hWnd)
        m_pCell->Invalidate(FALSE);
}

// Handles three sources in turn: typing in the offsets, a click on the cell that opens the
// gradient dialog, and the radio buttons. The first two are dealt with before the BN_CLICKED test,
// so they do not depend on that code.
void CExtrudeShadowPage::fnOnCommand(UINT nId, UINT nCode) {
    if (nId == IDC_EXT_X || nId == IDC_EXT_Y) {
        fnTyped(nCode);
        return;
    }
    if (nId == IDC_EXT_CELL) {
        // A single colour has no gradient to edit, so the click is ignored.
        if (m_pColor->m_nType == 1)
            return;
        const std::string& plugin = VxGradientPluginPath();
        // The dialog structure takes a writable character pointer, so the path is copied into a
        // buffer that must outlive the dialog call.
        std::vector<char> path(plugin.begin(), plugin.end());
        // Gives at least 260 characters and always a terminating zero: a path of 40 characters
        // gets 260, one of 300 gets 301.
        path.resize(std::max<size_t>(path.size() + 1, 260), '\0');
        TGEDLG dlg;
        dlg.pszPluginPath = path.data();
        // Any result but 1 leaves the preview and the modified state as they were.
        if (ShowPaletteRampDialog(this, &dlg, &m_pColor->m_Palette) != 1)
            return;
        CRect client;
        m_pCell->GetClientRect(&client);
        int w = 0, h = 0, bpp = 0;
        buf32GetWHU(m_rampBuf.m_hBuf, &w, &h, &bpp);
        // The dialog worked on the style's own palette, so the ramp buffer has to be drawn again
        // before the cell can show the result.
        FillBufWithGradient(m_rampBuf, &m_pColor->m_Palette.m_GradOption, RECT{0, 0, w, h});
        SetBufWndImage(m_rampBuf, client, m_pCell);
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
        return;
    }
    // While m_bUpdating is set, the radio buttons are being changed by the program, and such
    // notifications must not count as edits.
    if (nCode != BN_CLICKED || m_bUpdating)
        return;
    if (nId == IDC_EXT_SINGLE || nId == IDC_EXT_GRADIENT) {
        // The style stores 1 for a single colour and 4 for a gradient. Choosing the button that is
        // already active stops below and marks nothing as modified.
        const int kind = nId == IDC_EXT_SINGLE ? 1 : 4;
        if (kind == m_pColor->m_nType)
            return;
        m_pColor->m_nType = kind;
        m_bChanged = TRUE;
        m_bUpdating = TRUE;
        // TRUE is right here because the click came from a radio button, which must be enabled to
        // be clicked.
        fnShowKind(TRUE);
        m_bUpdating = FALSE;
        fnSetModified(TRUE, 0);
    } else if (nId == IDC_EXT_AWAY || nId == IDC_EXT_ALONG) {
        const int mode = nId == IDC_EXT_AWAY ? 1 : 0;
        if (mode == *m_pApplyMode)
            return;
        *m_pApplyMode = mode;
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
    }
}

// Picks are ignored while the gradient is active, since the single colour is then not in use.
// Returns 1 only when the style's colour has changed.
LRESULT CExtrudeShadowPage::fnOnCellColor(UINT, COLORREF colour) {
    if (m_pColor->m_nType != 1 || m_pColor->m_PureColor.m_crColor == colour)
        return 0;
    m_pColor->m_PureColor.m_crColor = colour;
    m_bChanged = TRUE;
    fnSetModified(TRUE, 0);
    return 1;
}

// ---------------------------------------------------------------- the Shadow page

CShadowPage::CShadowPage(CzStyle* pStyle) : CObjStylePage(pStyle) {
    fnBindStyle();
}

CShadowPage::~CShadowPage() {
    // Entries still null after a failed creation are harmless to delete.
    for (CShadowSubPage* page : m_created)
        delete page;
}

BOOL CShadowPage::fnBindStyle() {
    m_pKind = &m_pStyle->m_ShadowStyle.m_nType;
    return TRUE;
}

// Gives null for a kind outside 0 to 3 and, before fnCreatePage has run, for any kind; callers
// that may meet either case test the result.
CObjStylePage* CShadowPage::fnGetSubPage(int nKind) const {
    return nKind >= 0 && nKind < 4 ? m_byKind[nKind] : nullptr;
}

BOOL CShadowPage::fnCreatePage(UINT nTemplate, CWnd* pParent) {
    if (!CObjStylePage::fnCreatePage(nTemplate, pParent))
        return FALSE;
    try {
        // Each object goes into m_created at once, so if a later allocation throws, the destructor
        // still frees the earlier ones.
        m_created[0] = new CNoShadowPage(m_pStyle);
        m_created[1] = new CDropShadowPage(m_pStyle);
        m_created[2] = new CExtrudeShadowPage(m_pStyle);
        m_created[3] = new CGlowShadowPage(m_pStyle);
    } catch (...) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_SHADOW_PAGE, 0, 0);
        ShowLastError();
        return FALSE;
    }
    // The two arrays differ in their last two places: kind 2 is glow, held in m_created[3], and
    // kind 3 is extrude, held in m_created[2]. Use m_byKind whenever the index comes from the
    // style.
    m_byKind[0] = m_created[0];
    m_byKind[1] = m_created[1];
    m_byKind[2] = m_created[3];
    m_byKind[3] = m_created[2];
    const struct {
        CShadowSubPage* page;
        UINT nTemplate;
        int nPlace;
    } order[] = {{m_created[0], IDD_SHADOW_NONE, 1},
                 {m_created[1], IDD_SHADOW_DROP, 2},
                 {m_created[3], IDD_SHADOW_GLOW, 3},
                 {m_created[2], IDD_SHADOW_EXTRUDE, 4}};
    // Windows are created in kind order, and nPlace tells which one failed, from 1 for none to 4
    // for extrude.
    for (const auto& o : order)
        if (!o.page->fnCreatePage(o.nTemplate, this)) {
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_SHADOW_PAGE, 0, o.nPlace);
            return FALSE;
        }
    CWnd* place = GetDlgItem(IDC_STYLE_PLACE);
    if (!place)
        return FALSE;
    CRect r;
    place->GetWindowRect(&r);
    // The placeholder's rectangle comes in screen coordinates, while child windows are positioned
    // in the parent's client coordinates.
    ScreenToClient(&r);
    // The sub-pages share one top left corner, keep their own size and start hidden;
    // fnLoadFromStyle later shows the right one.
    for (CShadowSubPage* page : m_created)
        page->SetWindowPos(nullptr, r.left, r.top, 0, 0,
                           SWP_NOZORDER | SWP_NOSIZE | SWP_HIDEWINDOW | SWP_NOACTIVATE);
    m_bUpdating = FALSE;
    return TRUE;
}

BOOL CShadowPage::fnLoadFromStyle() {
    m_bUpdating = TRUE;
    // A kind outside the range still selects a page: 7 is treated as 3 and shows extrude. The
    // stored value itself is not changed.
    const int kind = std::clamp(*m_pKind, 0, 3);
    const BOOL enabled = Enabled(this, IDC_SHD_NONE);
    // Needs the four radio ids to be consecutive and in kind order, so kind 2 checks IDC_SHD_NONE
    // + 2.
    fnCheckRadio(IDC_SHD_NONE, IDC_SHD_EXTRUDE, IDC_SHD_NONE + kind, enabled);
    BOOL ok = TRUE;
    for (int k = 0; k < 4; ++k) {
        if (k == kind)
            continue;
        m_byKind[k]->ShowWindow(SW_HIDE);
        // The load comes first in the expression, so an earlier failure does not stop the
        // remaining pages from loading.
        ok = m_byKind[k]->fnLoadFromStyle() && ok;
    }
    // The active page is loaded after the others are hidden and shown only once its controls are
    // filled, so old values do not appear.
    ok = m_byKind[kind]->fnLoadFromStyle() && ok;
    m_byKind[kind]->ShowWindow(SW_SHOW);
    m_bChanged = FALSE;
    m_bUpdating = FALSE;
    return ok;
}

int CShadowPage::fnCollect(BOOL bReport) {
    // Only the active kind is collected; fields on hidden sub-pages are not read.
    int f = m_byKind[std::clamp(*m_pKind, 0, 3)]->fnCollect(bReport);
    // A new kind is a change even when the sub-page's own values are not. Only the unchanged flag
    // is replaced, so other flags from the sub-page survive.
    if (m_bChanged)
        f = (f & ~VXCOLLECT_UNCHANGED) | VXCOLLECT_CHANGED;
    return f;
}

// Setting goes through the base class for this page alone, while clearing goes down to the
// sub-pages too. Otherwise a sub-page would stay marked after its change had been dealt with.
void CShadowPage::fnSetModified(BOOL bOn, int nDelay) {
    if (bOn) {
        CObjStylePage::fnSetModified(TRUE, nDelay);
        return;
    }
    for (CShadowSubPage* page : m_created)
        page->fnSetModified(FALSE, 0);
    m_bModified = FALSE;
    m_bChanged = FALSE;
}

BOOL CShadowPage::fnFitControls() {
    BOOL ok = TRUE;
    for (CShadowSubPage* page : m_created)
        ok = page->fnFitControls() && ok;
    return ok;
}

// Passes the test to the visible sub-page when the point lies over it, so that its own controls
// are found; elsewhere this page's controls are tested.
INT_PTR CShadowPage::fnToolHitTest(CPoint point, TOOLINFO* pTI) {
    CObjStylePage* sub = fnGetSubPage(*m_pKind);
    if (sub && sub->m_hWnd) {
        CRect r;
        sub->GetWindowRect(&r);
        ScreenToClient(&r);
        if (r.PtInRect(point)) {
            CPoint inner = point;
            // The sub-page expects the point in its own client coordinates.
            MapWindowPoints(sub, &inner, 1);
            return sub->fnToolHitTest(inner, pTI);
        }
    }
    return CWnd::OnToolHitTest(point, pTI);
}

void CShadowPage::fnEnableControls(BOOL bOn) {
    // The two middle buttons are addressed by offset, which again needs consecutive radio ids.
    fnEnable({IDC_SHD_NONE, IDC_SHD_NONE + 1, IDC_SHD_NONE + 2, IDC_SHD_EXTRUDE}, bOn);
    // Hidden sub-pages are switched too, so a change of kind never reveals one in the wrong state.
    for (CShadowSubPage* page : m_created)
        page->fnEnableControls(bOn);
}

void CShadowPage::fnRepaintPreviews() {
    if (CObjStylePage* sub = fnGetSubPage(*m_pKind))
        sub->fnRepaintPreviews();
}

BOOL CShadowPage::fnUpdateDependentControls() {
    if (CObjStylePage* sub = fnGetSubPage(*m_pKind))
        return sub->fnUpdateDependentControls();
    return TRUE;
}

void CShadowPage::fnOnCommand(UINT nId, UINT nCode) {
    if (nCode != BN_CLICKED || m_bUpdating || nId < IDC_SHD_NONE || nId > IDC_SHD_EXTRUDE)
        return;
    const int kind = static_cast<int>(nId - IDC_SHD_NONE);
    // Clicking the kind already chosen does nothing, so it produces no change to apply.
    if (kind == *m_pKind)
        return;
    if (CObjStylePage* old = fnGetSubPage(*m_pKind))
        old->ShowWindow(SW_HIDE);
    *m_pKind = kind;
    m_bChanged = TRUE;
    fnSetModified(TRUE, 0);
    CObjStylePage* sub = fnGetSubPage(kind);
    // Fills the new page's fields from the style before it becomes visible. This clears the
    // sub-page's modified state, not the one just set on this page.
    sub->fnUpdateDependentControls();
    sub->ShowWindow(SW_SHOW);
    if (CWnd* parent = GetParent())
        parent->SetFocus();
}

LRESULT CShadowPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A change notice arriving here marks this page as modified; wParam carries the delay that
    // fnSetModified takes.
    if (message == WM_VX_PAGECHANGE) {
        fnSetModified(TRUE, static_cast<int>(wParam));
        return 0;
    }
    if (message == WM_PARENTNOTIFY && LOWORD(wParam) == WM_RBUTTONDOWN) {
        // The coordinates are signed 16-bit halves of lParam; the cast keeps negative ones, so
        // 0xFFFB becomes -5 and not 65531.
        const CPoint at(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        CWnd* under = ChildWindowFromPoint(at);
        bool inSub = false;
        for (CShadowSubPage* page : m_created)
            inSub = inSub || (under && under->m_hWnd == page->m_hWnd);
        if (!inSub)
            ForwardMouseToParent(m_hWnd, WM_RBUTTONDOWN, MK_RBUTTON, at.x, at.y);
    }
    return CObjStylePage::WindowProc(message, wParam, lParam);
}
