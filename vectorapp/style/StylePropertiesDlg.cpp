// The style Properties dialog.

#include "vectorapp/style/StylePropertiesDlg.h"

#include "platform/mfc/CDC.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/style/AttributePage.h"
#include "vectorapp/style/ColorPage.h"
#include "vectorapp/style/ShadowPage.h"
#include "vectorapp/style/StylePSheet.h"
#include "vectorapp/tools/TextTool.h"

namespace {
constexpr int kPropertiesModule = 16060;
constexpr int kAddCode = 11;

// Surrounding blanks are cut, so a box holding just a space counts as empty and a blank cannot
// become the sample character.
CString Trimmed(CWnd* dlg, int id) {
    CString text;
    dlg->GetDlgItemText(id, text);
    text.TrimLeft();
    text.TrimRight();
    return text;
}
} // namespace

CStylePropertiesDlg::CStylePropertiesDlg(const CStyleItem& item, VxStyleAddFn pfnAdd, CWnd* pParent)
    : CzDialog(IDD_STYLE_PROPERTIES, pParent), m_item(item), m_pfnAdd(pfnAdd) {}

// The sheet goes first: its destructor destroys the window with the page windows in it while the
// page objects still exist. The pages point into m_item, a member that outlives this body.
// Pointers left null by a build that did not run or stopped early are harmless to delete.
CStylePropertiesDlg::~CStylePropertiesDlg() {
    delete m_pSheet;
    delete m_pGeneral;
    delete m_pColor;
    delete m_pShadow;
}

BOOL CStylePropertiesDlg::fnGetStyleItem(CStyleItem* pOut) const {
    *pOut = m_item;
    return TRUE;
}

BOOL CStylePropertiesDlg::OnInitDialog() {
    CzDialog::OnInitDialog();
    // Relies on the three radio button ids following one another in the order of the sample types.
    // The clamp keeps the id among them: a type of 7 checks the third button.
    m_nTypeButton = IDC_SP_LETTER + std::clamp(m_item.m_nSampleType, 0, 2);
    CheckRadioButton(IDC_SP_LETTER, IDC_SP_SQUARE, m_nTypeButton);
    // Setting the text raises EN_CHANGE. m_bUpdating starts as TRUE, so the handler ignores it
    // until the flag is cleared at the end of this method.
    SetDlgItemText(IDC_SP_CHAR, CString(m_item.m_chSample, 1));
    SendDlgItemMessage(IDC_SP_CHAR, EM_LIMITTEXT, 1, 0);
    GetDlgItem(IDC_SP_CHAR)->EnableWindow(m_item.m_nSampleType == VXSAMPLE_LETTER);
    SetDlgItemText(IDC_SP_NAME, m_item.m_strName);
    if (!m_pfnAdd)
        GetDlgItem(IDC_SP_ADD)->EnableWindow(FALSE);
    m_bUpdating = FALSE;
    return TRUE;
}

// Moves each control from where it is now, so repeated calls add up. Ids without a control are
// skipped.
void CStylePropertiesDlg::fnMove(std::initializer_list<int> ids, int dx, int dy) {
    for (int id : ids) {
        CWnd* w = GetDlgItem(id);
        if (!w)
            continue;
        CRect r;
        w->GetWindowRect(&r);
        ScreenToClient(&r);
        w->SetWindowPos(nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// Runs once, at the first showing; on FALSE the caller ends the dialog. The order matters: the
// sheet is made and measured, the controls make room for it, the sample cell is put on its moved
// placeholder, and the window grows last.
BOOL CStylePropertiesDlg::fnBuild() {
    CRect place;
    GetDlgItem(IDC_SP_SHEET_PLACE)->GetWindowRect(&place);
    ScreenToClient(&place);
    try {
        m_pSheet = new CzStylePSheet(this, 0);
        // The three pages share the style inside m_item, so an edit needs no copying back before
        // the sample is drawn.
        m_pGeneral = new CAttributePage(&m_item.m_style);
        m_pColor = new CColorPage(&m_item.m_style);
        m_pShadow = new CShadowPage(&m_item.m_style);
    } catch (...) {
        ShowErrorById(m_hWnd, 1001, kPropertiesModule, 2, 0);
        return FALSE;
    }
    m_pSheet->fnAddPage(m_pGeneral, IDD_STYLE_GENERAL, IDS_TAB_GENERAL);
    m_pSheet->fnAddPage(m_pColor, IDD_STYLE_COLOR, IDS_TAB_COLOR);
    m_pSheet->fnAddPage(m_pShadow, IDD_STYLE_SHADOW, IDS_TAB_SHADOW);
    if (!m_pSheet->fnCreateSheet(this, WS_CHILD | WS_VISIBLE, IDC_SP_SHEET)) {
        ShowErrorById(m_hWnd, 1001, kPropertiesModule, 2, 0);
        return FALSE;
    }
    m_pSheet->SetWindowPos(nullptr, place.left, place.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_SHOWWINDOW);
    m_pSheet->fnLoadPages();
    m_pSheet->fnSetCurPage(0);
    CRect sheet, group;
    m_pSheet->GetWindowRect(&sheet);
    ScreenToClient(&sheet);
    GetDlgItem(IDC_SP_GROUP)->GetWindowRect(&group);
    ScreenToClient(&group);
    // The buttons move down only if the sheet passes both the group box and its own placeholder.
    // With the placeholder ending at 200, the group at 210 and the sheet at 230, the growth is 230
    // - 200 = 30.
    if (sheet.bottom > group.bottom && sheet.bottom > place.bottom) {
        m_growth.cy = sheet.bottom - place.bottom;
        fnMove({IDC_SP_ADD, IDOK, IDC_SP_HELP, IDCANCEL}, 0, m_growth.cy);
    }
    // The buttons are in this list too; fnMove reads their current places, so they keep the
    // downward shift from above.
    if (sheet.right > place.right) {
        m_growth.cx = sheet.right - place.right;
        fnMove({IDC_SP_FRAME, IDC_SP_GROUP, IDC_SP_LETTER, IDC_SP_CIRCLE, IDC_SP_SQUARE, IDC_SP_CHAR,
                IDC_SP_ADD, IDC_SP_CELL_PLACE, IDOK, IDC_SP_HELP, IDCANCEL},
               m_growth.cx, 0);
    }
    // Read after the moves, or the cell would land on the placeholder's old position.
    CRect cellPlace;
    GetDlgItem(IDC_SP_CELL_PLACE)->GetWindowRect(&cellPlace);
    ScreenToClient(&cellPlace);
    if (!m_cell.fnCreate({TRUE, this, IDC_SP_CELL, VXCELL_PICTURE, cellPlace.left, cellPlace.top,
                          cellPlace.right, cellPlace.bottom, WS_EX_CLIENTEDGE})) {
        ShowErrorById(AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr, 1001, kPropertiesModule, 2, 1);
        return FALSE;
    }
    m_cell.fnSetHandCursor(FALSE);
    fnRenderSample();
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width() + m_growth.cx, window.Height() + m_growth.cy,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    GetDlgItem(IDOK)->SetFocus();
    return TRUE;
}

void CStylePropertiesDlg::fnRenderSample() {
    // The cell is made after the sheet, so a page change arriving during the build finds no window
    // to draw in.
    if (!m_cell.m_hWnd)
        return;
    if (Trimmed(this, IDC_SP_CHAR).IsEmpty()) {
        // Puts the last valid character back into an emptied box. The flag keeps the resulting
        // EN_CHANGE from drawing again, and its former value is restored because a caller may have
        // set it.
        const BOOL was = m_bUpdating;
        m_bUpdating = TRUE;
        SetDlgItemText(IDC_SP_CHAR, CString(m_item.m_chSample, 1));
        m_bUpdating = was;
    }
    CRect client;
    m_cell.GetClientRect(&client);
    CClientDC dc(&m_cell);
    CzFont font;
    CTextTool::fnCalcLogFont(&font, &dc, client.Height());
    CBuf image;
    // An empty client area gives TRUE without a buffer, hence the test of the handle.
    if (m_item.fnDrawSample(&font, &dc, client.Width(), client.Height(), image) && image.m_hBuf) {
        m_cell.fnSetBuf(image.m_hBuf);
        m_cell.Invalidate(FALSE);
    } else if (!image.m_hBuf && client.Width() > 0 && client.Height() > 0) {
        ShowLastError(m_hWnd);
    }
}

void CStylePropertiesDlg::fnSampleType(UINT nId) {
    // A click on the button already chosen changes nothing, so the sample is not drawn again.
    if (m_bUpdating || static_cast<int>(nId) == m_nTypeButton)
        return;
    if (nId == IDC_SP_LETTER) {
        GetDlgItem(IDC_SP_CHAR)->EnableWindow(TRUE);
        m_item.fnSetSampleType(VXSAMPLE_LETTER);
    } else {
        // When Letter is left, the typed character is stored before its box is disabled; an empty
        // box gets the stored one back.
        if (m_nTypeButton == IDC_SP_LETTER) {
            const CString text = Trimmed(this, IDC_SP_CHAR);
            if (!text.IsEmpty())
                m_item.fnSetSampleChar(text[0]);
            else
                SetDlgItemText(IDC_SP_CHAR, CString(m_item.m_chSample, 1));
        }
        GetDlgItem(IDC_SP_CHAR)->EnableWindow(FALSE);
        m_item.fnSetSampleType(nId == IDC_SP_CIRCLE ? VXSAMPLE_CIRCLE : VXSAMPLE_SQUARE);
    }
    m_nTypeButton = static_cast<int>(nId);
    fnRenderSample();
}

// Brings what is typed into m_item for both OK and Add. Changed and invalid are tested separately,
// so a valid part of the page shows in the sample even when the commit is refused. The name is
// stored last and stays as it was on a refusal, while collected style changes remain.
BOOL CStylePropertiesDlg::fnCommit() {
    if (m_pSheet) {
        const int f = m_pSheet->fnCollectCurPage(TRUE);
        if (f & VXCOLLECT_CHANGED)
            fnRenderSample();
        if (f & VXCOLLECT_INVALID)
            return FALSE;
    }
    if (m_item.m_nSampleType == VXSAMPLE_LETTER && Trimmed(this, IDC_SP_CHAR).IsEmpty()) {
        ShowMessageById(m_hWnd, IDS_NO_SAMPLE_CHAR, MB_OK | MB_ICONEXCLAMATION, kPropertiesModule, 0, 0);
        // Removes blanks left in the box without the change handler acting on it, then puts the
        // focus there for a new character.
        m_bUpdating = TRUE;
        SetDlgItemText(IDC_SP_CHAR, "");
        m_bUpdating = FALSE;
        GetDlgItem(IDC_SP_CHAR)->SetFocus();
        return FALSE;
    }
    CString name;
    // The name is taken as typed, neither trimmed nor checked for being empty.
    GetDlgItemText(IDC_SP_NAME, name);
    m_item.fnSetName(name);
    return TRUE;
}

void CStylePropertiesDlg::OnOK() {
    if (fnCommit())
        EndDialog(IDOK);
}

LRESULT CStylePropertiesDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SHOWWINDOW:
        // The flag is set before the base class is called, so another WM_SHOWWINDOW, even a nested
        // one, does not build a second sheet.
        if (wParam && !m_bBuilt) {
            m_bBuilt = TRUE;
            const LRESULT r = CzDialog::WindowProc(message, wParam, lParam);
            if (!fnBuild())
                EndDialog(IDCANCEL);
            return r;
        }
        break;
    case WM_VX_PAGECHANGE:
        fnRenderSample();
        return 0;
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam), code = HIWORD(wParam);
        if ((id == IDC_SP_LETTER || id == IDC_SP_CIRCLE || id == IDC_SP_SQUARE) && code == BN_CLICKED) {
            fnSampleType(id);
            return 0;
        }
        if (id == IDC_SP_CHAR && code == EN_CHANGE) {
            if (!m_bUpdating) {
                const CString text = Trimmed(this, IDC_SP_CHAR);
                // While the box is empty the item keeps its last character and the sample stays,
                // so the user can erase and retype.
                if (!text.IsEmpty()) {
                    m_item.fnSetSampleChar(text[0]);
                    fnRenderSample();
                }
            }
            return 0;
        }
        if (id == IDC_SP_ADD && code == BN_CLICKED) {
            // The callback gets a pointer to the dialog's own item, not a copy. The dialog stays
            // open, so Add can be used again.
            if (m_pfnAdd && fnCommit())
                m_pfnAdd(kAddCode, &m_item, this);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return CzDialog::WindowProc(message, wParam, lParam);
}
