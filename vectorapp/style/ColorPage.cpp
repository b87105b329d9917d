// The Color page.

#include "vectorapp/style/ColorPage.h"

#include <string>
#include <vector>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/view/VxCells.h"

// Edits the fill and line colouring of a style, writing each choice straight into the bound
// CzStyle. Two cells preview the current fill and line, fed from three buffers that hold the
// rendered gradient, texture and line ramp. Loading renders all three buffers whatever kind is
// active, so a later click on a radio button only has to show the matching one. Option dialogs
// change the style and then render their buffer again. Each edit raises m_bChanged, which is all
// that fnCollect reports, and m_bUpdating keeps button notifications from being handled while the
// controls are loaded.
IMPLEMENT_DYNAMIC(CColorPage, CObjStylePage)

namespace {
// Fill kinds, their radio buttons and cell modes.
const int kFillMode[] = {VXCELL_NONE, VXCELL_COLOR, VXCELL_GRADIENT, VXCELL_TEXTURE};

// The gradient plug-in's path as the engine's dialogs take it.
std::vector<char> PluginPath() {
    // The copy is writable, zero-terminated and at least 260 bytes long: a path of 20 characters
    // gives 260 bytes, one of 300 gives 301.
    const std::string& path = VxGradientPluginPath();
    std::vector<char> buffer(path.begin(), path.end());
    buffer.resize(std::max<size_t>(buffer.size() + 1, 260), '\0');
    return buffer;
}
} // namespace

CColorPage::CColorPage(CzStyle* pStyle) : CObjStylePage(pStyle) {
    fnBindStyle();
}

CColorPage::~CColorPage() {
    m_gradBuf.bufFree();
    m_textureBuf.bufFree();
    m_rampBuf.bufFree();
    delete m_pFillCell;
    delete m_pLineCell;
}

// The colour and options pointers of each pair aim at the same record, so a change through one is
// seen through the other. All of them point into the style and must be bound again when it is
// replaced.
BOOL CColorPage::fnBindStyle() {
    if (!m_pStyle)
        return FALSE;
    m_pFillColor = m_pFillOptions = &m_pStyle->m_FillColor;
    m_pLineColor = m_pLineOptions = &m_pStyle->m_LineColor;
    m_pEvenOdd = &m_pStyle->m_bEvenOdd;
    m_pFillPrecedence = &m_pStyle->m_bFillPrecedence;
    return TRUE;
}

// Creates the base page first, since the placeholders are looked up in its window, then the fill
// cell, the line cell and the buffers. The buffers come last because each is allocated for a cell
// that must already exist.
BOOL CColorPage::fnCreatePage(UINT nTemplate, CWnd* pParent) {
    if (!CObjStylePage::fnCreatePage(nTemplate, pParent) || !GetDlgItem(IDC_STYLE_PLACE2))
        return FALSE;
    try {
        m_pFillCell = new CBufWndEx;
    } catch (...) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_COLOR_PAGE, 1, 0);
        return FALSE;
    }
    const CRect fill = fnPlaceRect(IDC_STYLE_PLACE2), line = fnPlaceRect(IDC_STYLE_PLACE);
    if (!m_pFillCell->fnCreate({TRUE, this, IDC_COL_FILL_CELL, VXCELL_NONE, fill.left, fill.top, fill.right,
                                fill.bottom, WS_EX_CLIENTEDGE}) ||
        !GetDlgItem(IDC_STYLE_PLACE))
        return FALSE;
    try {
        m_pLineCell = new CBufWndEx;
    } catch (...) {
        // The last argument tells the two failed allocations apart: 0 for the fill cell, 1 for the
        // line cell.
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_COLOR_PAGE, 1, 1);
        return FALSE;
    }
    if (!m_pLineCell->fnCreate({TRUE, this, IDC_COL_LINE_CELL, VXCELL_NONE, line.left, line.top, line.right,
                                line.bottom, WS_EX_CLIENTEDGE}))
        return FALSE;
    if (!AllocCellBuf(m_gradBuf, m_pFillCell, RGB(0, 0xFF, 0)) ||
        !AllocCellBuf(m_textureBuf, m_pFillCell, RGB(0, 0xFF, 0)) ||
        !AllocCellBuf(m_rampBuf, m_pLineCell, RGB(0xFF, 0, 0xFF)))
        return FALSE;
    m_bUpdating = FALSE;
    return TRUE;
}

// A buffer without a handle gives an empty rectangle at the origin.
RECT CColorPage::fnBufRect(CBuf buf) const {
    int w = 0, h = 0, bpp = 0;
    if (buf.m_hBuf)
        buf32GetWHU(buf.m_hBuf, &w, &h, &bpp);
    return {0, 0, w, h};
}

// Kinds 0 to 3 stand for none, colour, gradient and texture, and index kFillMode directly.
// Gradient and texture come from buffers rendered earlier, so those must be up to date before the
// call. Kind 0 hides the cell.
void CColorPage::fnShowFill(int nKind) {
    const int kind = std::clamp(nKind, 0, 3);
    m_pFillCell->fnSetMode(kFillMode[kind]);
    if (kind == 1)
        m_pFillCell->fnSetColor(m_pFillColor->m_PureColor);
    else if (kind == 2)
        SetBufWndImage(m_gradBuf, fnBufRect(m_gradBuf), m_pFillCell);
    else if (kind == 3)
        SetBufWndImage(m_textureBuf, fnBufRect(m_textureBuf), m_pFillCell);
    m_pFillCell->ShowWindow(kind ? SW_SHOW : SW_HIDE);
}

// Only kinds 1 (single colour) and 4 (ramp) have a preview; for others the cell is hidden and
// keeps its last mode. The three apply-mode buttons are visible for kind 4 alone.
void CColorPage::fnShowLine(int nKind, BOOL bEnabled) {
    if (nKind == 1) {
        m_pLineCell->fnSetMode(VXCELL_COLOR);
        m_pLineCell->fnSetColor(m_pLineColor->m_PureColor);
    } else if (nKind == 4) {
        m_pLineCell->fnSetMode(VXCELL_RAMP);
        SetBufWndImage(m_rampBuf, fnBufRect(m_rampBuf), m_pLineCell);
    }
    m_pLineCell->ShowWindow(nKind == 1 || nKind == 4 ? SW_SHOW : SW_HIDE);
    fnShow({IDC_COL_APPLY_ALONG, IDC_COL_APPLY_ALONG + 1, IDC_COL_APPLY_SYMM}, nKind == 4);
    if (nKind == 4)
        fnCheckRadio(IDC_COL_APPLY_ALONG, IDC_COL_APPLY_SYMM,
                     IDC_COL_APPLY_ALONG + std::clamp(m_pLineColor->m_Palette.m_nApplyMode, 0, 2), bEnabled);
}

BOOL CColorPage::fnLoadFromStyle() {
    m_bUpdating = TRUE;
    CWnd* first = GetDlgItem(IDC_COL_FILL_NONE);
    const BOOL enabled = first && first->IsWindowEnabled();
    // Rendered before fnShowFill and fnShowLine, which pass these buffers on to the cells.
    FillBufWithGradient(m_gradBuf, &m_pFillOptions->m_Gradient.m_GradOption, fnBufRect(m_gradBuf));
    FillBufWithTexture(m_textureBuf, &m_pFillOptions->m_Texture.m_TextureOption, fnBufRect(m_textureBuf));
    FillBufWithGradient(m_rampBuf, &m_pLineOptions->m_Palette.m_GradOption, fnBufRect(m_rampBuf));
    // An out-of-range type is clamped for display only: 7 shows as texture (3) while the style
    // keeps 7.
    const int fill = std::clamp(m_pFillColor->m_nType, 0, 3);
    fnShowFill(fill);
    // m_nFillRadio remembers the checked button, so the group is touched only when the choice
    // differs. fnOnCommand relies on the same member to ignore repeated clicks.
    if (m_nFillRadio != IDC_COL_FILL_NONE + fill) {
        m_nFillRadio = IDC_COL_FILL_NONE + fill;
        fnCheckRadio(IDC_COL_FILL_NONE, IDC_COL_FILL_TEXTURE, m_nFillRadio, enabled);
    }
    const int line = m_pLineColor->m_nType;
    // Line kinds are not consecutive: 1 is single, 4 is gradient, and anything else falls back to
    // none.
    const int lineRadio = line == 4   ? IDC_COL_LINE_GRADIENT
                          : line == 1 ? IDC_COL_LINE_SINGLE
                                      : IDC_COL_LINE_NONE;
    fnShowLine(line, enabled);
    if (m_nLineRadio != lineRadio) {
        m_nLineRadio = lineRadio;
        fnCheckRadio(IDC_COL_LINE_NONE, IDC_COL_LINE_GRADIENT, m_nLineRadio, enabled);
    }
    fnCheckButton(IDC_COL_EVENODD, *m_pEvenOdd == 1, enabled);
    fnCheckButton(IDC_COL_PRECEDENCE, *m_pFillPrecedence != 0, enabled);
    m_bChanged = FALSE;
    m_bUpdating = FALSE;
    return TRUE;
}

// There are no typed numbers to read or check here; the edits are already in the style, so the
// flag alone decides.
int CColorPage::fnCollect(BOOL) {
    return m_bChanged ? VXCOLLECT_CHANGED : VXCOLLECT_UNCHANGED;
}

// The first fill button stands for the whole page, and a call that matches its state returns
// early. The loop needs consecutive ids from the first fill button to the precedence box.
void CColorPage::fnEnableControls(BOOL bOn) {
    CWnd* first = GetDlgItem(IDC_COL_FILL_NONE);
    if (!first || (first->IsWindowEnabled() != FALSE) == (bOn != FALSE))
        return;
    for (int id = IDC_COL_FILL_NONE; id <= IDC_COL_PRECEDENCE; ++id)
        fnEnable({id}, bOn);
}

// Type 0 has its cell hidden, so there is nothing to repaint.
void CColorPage::fnRepaintPreviews() {
    if (m_pFillColor->m_nType != 0 && m_pFillCell && m_pFillCell->m_hWnd)
        m_pFillCell->Invalidate(FALSE);
    if (m_pLineColor->m_nType != 0 && m_pLineCell && m_pLineCell->m_hWnd)
        m_pLineCell->Invalidate(FALSE);
}

// Opens the option dialog for a gradient or texture fill; other kinds have none, and a single
// colour arrives through fnOnCellColor instead. The path buffer must outlive the dialog, because
// dlg holds a bare pointer into it.
void CColorPage::fnFillCellClick() {
    std::vector<char> path = PluginPath();
    TGEDLG dlg;
    dlg.pszPluginPath = path.data();
    const int kind = m_pFillColor->m_nType;
    if (kind == 2) {
        if (ShowGradientOptionDialog(this, &dlg, &m_pFillOptions->m_Gradient.m_GradOption) != 1)
            return;
        // The buffer still shows the old options, so it is rendered again before the cell gets it.
        FillBufWithGradient(m_gradBuf, &m_pFillOptions->m_Gradient.m_GradOption, fnBufRect(m_gradBuf));
        SetBufWndImage(m_gradBuf, fnBufRect(m_gradBuf), m_pFillCell);
    } else if (kind == 3) {
        if (ShowTextureOptionDialog(this, &dlg, &m_pFillOptions->m_Texture.m_TextureOption) != 1)
            return;
        FillBufWithTexture(m_textureBuf, &m_pFillOptions->m_Texture.m_TextureOption, fnBufRect(m_textureBuf));
        SetBufWndImage(m_textureBuf, fnBufRect(m_textureBuf), m_pFillCell);
    } else {
        return;
    }
    m_bChanged = TRUE;
    fnSetModified(TRUE, 0);
}

void CColorPage::fnLineCellClick() {
    if (m_pLineColor->m_nType != 4)
        return;
    std::vector<char> path = PluginPath();
    TGEDLG dlg;
    dlg.pszPluginPath = path.data();
    if (ShowPaletteRampDialog(this, &dlg, &m_pLineOptions->m_Palette) != 1)
        return;
    CRect client;
    m_pLineCell->GetClientRect(&client);
    // Without this the cell would go on showing the ramp as it was before the dialog.
    FillBufWithGradient(m_rampBuf, &m_pLineOptions->m_Palette.m_GradOption, fnBufRect(m_rampBuf));
    SetBufWndImage(m_rampBuf, client, m_pLineCell);
    m_bChanged = TRUE;
    fnSetModified(TRUE, 0);
}

// Cell notifications are handled first, whatever their code; the rest must be button clicks
// outside loading. Radio groups ignore a click on the current choice, so it does not mark the
// style as modified. Even-odd is read from its box, while precedence flips the stored flag and so
// depends on the box matching it.
void CColorPage::fnOnCommand(UINT nId, UINT nCode) {
    if (nId == IDC_COL_FILL_CELL) {
        fnFillCellClick();
        return;
    }
    if (nId == IDC_COL_LINE_CELL) {
        fnLineCellClick();
        return;
    }
    if (nCode != BN_CLICKED || m_bUpdating)
        return;
    const int id = static_cast<int>(nId);
    if (id >= IDC_COL_FILL_NONE && id <= IDC_COL_FILL_TEXTURE) {
        if (id == m_nFillRadio)
            return;
        m_nFillRadio = id;
        m_bChanged = TRUE;
        m_pFillColor->m_nType = id - IDC_COL_FILL_NONE;
        fnShowFill(m_pFillColor->m_nType);
        fnSetModified(TRUE, 0);
    } else if (id >= IDC_COL_LINE_NONE && id <= IDC_COL_LINE_GRADIENT) {
        if (id == m_nLineRadio)
            return;
        m_nLineRadio = id;
        // Turns the button's position into the stored kind, the reverse of the choice in
        // fnLoadFromStyle: the third button, at offset 2, stores 4.
        static const int kLineKind[] = {0, 1, 4};
        m_pLineColor->m_nType = kLineKind[id - IDC_COL_LINE_NONE];
        // TRUE is passed because a click can only come from an enabled page.
        fnShowLine(m_pLineColor->m_nType, TRUE);
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
    } else if (id >= IDC_COL_APPLY_ALONG && id <= IDC_COL_APPLY_SYMM) {
        const int mode = id - IDC_COL_APPLY_ALONG;
        if (mode == m_pLineColor->m_Palette.m_nApplyMode)
            return;
        m_pLineColor->m_Palette.m_nApplyMode = mode;
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
    } else if (id == IDC_COL_EVENODD) {
        *m_pEvenOdd = IsDlgButtonChecked(IDC_COL_EVENODD) == BST_CHECKED ? 1 : 0;
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
    } else if (id == IDC_COL_PRECEDENCE) {
        *m_pFillPrecedence = !*m_pFillPrecedence;
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
    }
}

// Accepts a colour only while the matching fill or line is a single colour (kind 1). Picking the
// colour already stored changes nothing and leaves the page unmarked.
LRESULT CColorPage::fnOnCellColor(UINT nId, COLORREF colour) {
    CzPureColor* stored = nullptr;
    if (nId == IDC_COL_FILL_CELL && m_pFillColor->m_nType == 1)
        stored = &m_pFillColor->m_PureColor;
    else if (nId == IDC_COL_LINE_CELL && m_pLineColor->m_nType == 1)
        stored = &m_pLineColor->m_PureColor;
    if (stored && stored->m_crColor != colour) {
        stored->m_crColor = colour;
        m_bChanged = TRUE;
        fnSetModified(TRUE, 0);
    }
    return 0;
}
