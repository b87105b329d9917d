#pragma once
// The MDI sample's sheets: Options (the author, automatic saving and the
// line width, kept once OK or Apply took them) and a two-page wizard that
// makes a document of a name and a number of lines.

#include "examples/mfc-mdi-sample/MdiSampleIds.h"
#include "platform/mfc/AfxWin.h"
#include "platform/mfc/CDataExchange.h"
#include "platform/mfc/CPropertySheet.h"

struct SampleOptions {
    CString author;
    BOOL autoSave = FALSE;
    int lineWidth = 1; // 1..20
};
// The options as last applied.
SampleOptions& AppliedOptions();

class COptionsGeneralPage : public CPropertyPage {
public:
    COptionsGeneralPage() : CPropertyPage(IDD_OPTIONS_GENERAL) {}
    CString m_strAuthor;
    BOOL m_bAutoSave = FALSE;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnApply() override;
    afx_msg void OnChange();
    DECLARE_MESSAGE_MAP()
};

class COptionsViewPage : public CPropertyPage {
public:
    COptionsViewPage() : CPropertyPage(IDD_OPTIONS_VIEW) {}
    int m_nLineWidth = 1;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnApply() override;
    afx_msg void OnChange();
    DECLARE_MESSAGE_MAP()
};

class COptionsSheet : public CPropertySheet {
public:
    explicit COptionsSheet(CWnd* pParent = nullptr);
    COptionsGeneralPage m_general;
    COptionsViewPage m_view;
};

class CWizardNamePage : public CPropertyPage {
public:
    CWizardNamePage() : CPropertyPage(IDD_WIZARD_NAME) {}
    CString m_strName;
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnSetActive() override;
    // Without a name the wizard stays; with one it goes to the size page.
    LRESULT OnWizardNext() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

class CWizardSizePage : public CPropertyPage {
public:
    CWizardSizePage() : CPropertyPage(IDD_WIZARD_SIZE) {}
    int m_nLines = 1; // 1..1000
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnSetActive() override;
    BOOL OnWizardFinish() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

class CNewDocumentWizard : public CPropertySheet {
public:
    explicit CNewDocumentWizard(CWnd* pParent = nullptr);
    CWizardNamePage m_name;
    CWizardSizePage m_size;
};
