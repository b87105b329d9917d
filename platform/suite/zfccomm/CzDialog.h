#pragma once
// The suite's dialog base: a class-library dialog that knows its help
// context.

#include "platform/mfc/CDialog.h"

class KN_EXPORT CzDialog : public CDialog {
    DECLARE_DYNAMIC(CzDialog)
public:
    explicit CzDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr, UINT nHelpId = 0);
    // The help context id; the template id when none was given.
    UINT fnGetHelpId() const { return m_nIDHelp; }
};
