/*
 * Gives a dialog its help id, using the template id when none is passed.
 */
#include "platform/suite/zfccomm/CzDialog.h"

IMPLEMENT_DYNAMIC(CzDialog, CDialog)

CzDialog::CzDialog(UINT nIDTemplate, CWnd* pParentWnd, UINT nHelpId) : CDialog(nIDTemplate, pParentWnd) {
    m_nIDHelp = nHelpId ? nHelpId : nIDTemplate;
}
