/*
 * Moves option values and wizard answers between dialog controls and program data. The options
 * sheet copies AppliedOptions() into its pages, data exchange carries the values to and from the
 * controls, and each page's OnApply writes them back. The wizard changes no options: its answers
 * stay in the page members for the caller to read.
 */
#include "examples/mfc-mdi-sample/MdiSampleSheets.h"

#include "examples/mfc-mdi-sample/MdiSampleApp.h"

// One instance, built on the first call and handed out by reference, so a write through it is seen
// by every later caller.
SampleOptions& AppliedOptions() {
    static SampleOptions options;
    return options;
}

// Options

BEGIN_MESSAGE_MAP(COptionsGeneralPage, CPropertyPage)
ON_EN_CHANGE(IDC_AUTHOR, OnChange)
ON_BN_CLICKED(IDC_AUTOSAVE, OnChange)
END_MESSAGE_MAP()

void COptionsGeneralPage::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_AUTHOR, m_strAuthor);
    DDX_Check(pDX, IDC_AUTOSAVE, m_bAutoSave);
}

// The members are current here: the base page's OnKillActive runs UpdateData(TRUE) before the
// apply.
BOOL COptionsGeneralPage::OnApply() {
    AppliedOptions().author = m_strAuthor;
    AppliedOptions().autoSave = m_bAutoSave;
    MdiNote("general:apply");
    return CPropertyPage::OnApply();
}

// Apply is offered while the page differs from what was applied.
void COptionsGeneralPage::OnChange() {
    // Reads the controls, as the members still hold the last exchanged values; typing the applied
    // author back turns Apply off again.
    CString author;
    GetDlgItemText(IDC_AUTHOR, author);
    BOOL autoSave = IsDlgButtonChecked(IDC_AUTOSAVE) == BST_CHECKED;
    SetModified(author != AppliedOptions().author || autoSave != AppliedOptions().autoSave);
}

BEGIN_MESSAGE_MAP(COptionsViewPage, CPropertyPage)
ON_EN_CHANGE(IDC_LINE_WIDTH, OnChange)
END_MESSAGE_MAP()

void COptionsViewPage::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_LINE_WIDTH, m_nLineWidth);
    // Must directly follow its DDX call, because a failed check returns the focus to the control
    // exchanged last.
    DDV_MinMaxInt(pDX, m_nLineWidth, 1, 20);
}

BOOL COptionsViewPage::OnApply() {
    AppliedOptions().lineWidth = m_nLineWidth;
    MdiNote("view:apply");
    return CPropertyPage::OnApply();
}

void COptionsViewPage::OnChange() {
    BOOL ok = FALSE;
    int width = static_cast<int>(GetDlgItemInt(IDC_LINE_WIDTH, &ok, TRUE));
    // Text that is no number counts as a change. So does 25, which the range check then refuses
    // when the page is applied.
    SetModified(!ok || width != AppliedOptions().lineWidth);
}

COptionsSheet::COptionsSheet(CWnd* pParent) : CPropertySheet(IDS_OPTIONS_TITLE, pParent) {
    m_general.m_strAuthor = AppliedOptions().author;
    m_general.m_bAutoSave = AppliedOptions().autoSave;
    m_view.m_nLineWidth = AppliedOptions().lineWidth;
    AddPage(&m_general);
    AddPage(&m_view);
}

// Wizard

BEGIN_MESSAGE_MAP(CWizardNamePage, CPropertyPage)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

void CWizardNamePage::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_WIZ_NAME, m_strName);
}

BOOL CWizardNamePage::OnSetActive() {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}

LRESULT CWizardNamePage::OnWizardNext() {
    CString name;
    GetDlgItemText(IDC_WIZ_NAME, name);
    // -1 cancels the move; a template id names the page to show.
    if (name.IsEmpty())
        return -1;
    return IDD_WIZARD_SIZE;
}

void CWizardNamePage::OnHelp() {
    MdiNote("wizard:help name");
}

BEGIN_MESSAGE_MAP(CWizardSizePage, CPropertyPage)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

void CWizardSizePage::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_WIZ_LINES, m_nLines);
    DDV_MinMaxInt(pDX, m_nLines, 1, 1000);
}

BOOL CWizardSizePage::OnSetActive() {
    static_cast<CPropertySheet*>(GetParent())->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
}

BOOL CWizardSizePage::OnWizardFinish() {
    // UpdateData fills m_nLines and returns FALSE if the range check fails, so 0 or 1001 keeps the
    // wizard open.
    return UpdateData(TRUE);
}

void CWizardSizePage::OnHelp() {
    MdiNote("wizard:help size");
}

CNewDocumentWizard::CNewDocumentWizard(CWnd* pParent) : CPropertySheet("New Sample", pParent) {
    AddPage(&m_name);
    AddPage(&m_size);
    SetWizardMode();
    // The flag must be set before the sheet is shown; its Help button reaches the active page as
    // ID_HELP.
    m_psh.dwFlags |= PSH_HASHELP;
}
