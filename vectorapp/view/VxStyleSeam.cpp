// The Object Style panel's loading and its style record, as the views use
// them.

#include "vectorapp/view/VxStyleSeam.h"

#include <cmath>
#include <cstring>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vector/objects/CvxObj.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

namespace {
CObjStyleCore* g_panel = nullptr;
} // namespace

CObjStyleCore::CObjStyleCore() = default;

CObjStyleCore::~CObjStyleCore() {
    // Only the registered panel clears the pointer, so destroying another one, such as the
    // fallback, leaves the registration intact.
    if (g_panel == this)
        g_panel = nullptr;
}

BOOL CObjStyleCore::fnLoadStyle(CvxObj* pObj, BOOL bEnable) {
    if (VxDelayTimer().fnIsRunning())
        VxDelayTimer().fnStopNotify();
    // The count and the object are updated before the key is read, so they change even when the
    // load then fails; m_style and m_bEditable keep their old values in that case.
    ++m_nLoads;
    m_pLoaded = pObj;
    BOOL editable = TRUE;
    if (!pObj) {
        m_style = VxDefaultStyle();
    } else {
        const double t = pObj->fnGetCurTime();
        if (std::fabs(t) <= 1e-6) {
            m_style = *pObj->fnGetStyle(0.0);
        } else {
            // Between keys the order is negative: the style at that time is still loaded for
            // display, but the pages are not editable.
            editable = pObj->fnGetMotion()->fnGetKeyOrder(t) >= 0;
            CzKeyParam key;
            if (!pObj->fnGetKey(t, &key)) {
                ShowLastError();
                m_bEnabled = FALSE;
                return FALSE;
            }
            m_style = *key.fnGetStyle();
        }
    }
    m_bEditable = editable;
    m_bEnabled = editable && bEnable;
    return TRUE;
}

CVxUndo* CObjStyleCore::fnCreateStyleUndo(const CzStyle* pStyle, int nMask) {
    CVxUndo* record = VxNewUndo<CSetStyleUndo>(pStyle, nMask, 20201u);
    if (!record)
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, 16044, 0, 1);
    return record;
}

// TRUE means the caller may go on with its change, which includes the case where undo is off and
// nothing is recorded.
BOOL CObjStyleCore::fnRecordStyleChange(CVxView* pView, const CzStyle* pStyle, int nMask, UINT nNameId) {
    if (!IsUndoEnabled())
        return TRUE;
    CVxUndo* record = fnCreateStyleUndo(pStyle, nMask);
    if (!record) {
        ShowLastError();
        return FALSE;
    }
    if (nNameId)
        record->m_nNameId = nNameId;
    // After a refusal the record still belongs to this method, which deletes it; the manager's
    // fnAddUndo has already shown the error. After success the manager owns it.
    if (!pView->GetDocument()->fnGetUndoMgr()->fnAddUndo(record, pView)) {
        delete record;
        return FALSE;
    }
    return TRUE;
}

CObjStyleCore* VxStylePanel() {
    static CObjStyleCore fallback;
    // The fallback is built on the first call and lives until the program ends, so a style loaded
    // into it persists between calls while no panel is registered.
    return g_panel ? g_panel : &fallback;
}

void VxSetStylePanel(CObjStyleCore* pPanel) {
    g_panel = pPanel;
}
