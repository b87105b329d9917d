// The view's commands on document settings that make records: Grid &
// Guide Options (33211), Background (33212) and Import Vector File (33008).

#include <cmath>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/view/GridGuideDlg.h"
#include "vectorapp/view/VxUndoSteps.h"

namespace {
bool GridGuideChanged(const tagGRIDGUIDEOPT& a, const tagGRIDGUIDEOPT& b) {
    return a.crGrid != b.crGrid || std::fabs(a.dSpacingX - b.dSpacingX) > 1e-6 ||
           std::fabs(a.dSpacingY - b.dSpacingY) > 1e-6 || a.dGridSnap != b.dGridSnap ||
           a.nGridReserved != b.nGridReserved || a.crGuide != b.crGuide || a.dGuideSnap != b.dGuideSnap;
}
} // namespace

void CVxView::OnGridGuideOptions() {
    CVxDoc* doc = GetDocument();
    const tagGRIDGUIDEOPT old = VxGetGridGuideOpt(doc);
    CGridGuideDlg dialog(this);
    if (dialog.fnSetOptions(old) != IDOK)
        return;
    tagGRIDGUIDEOPT now;
    if (!dialog.fnGetOptions(&now) || !GridGuideChanged(old, now))
        return;
    if (IsUndoEnabled()) {
        CGridGuideUndo* record = VxNewUndo<CGridGuideUndo>();
        if (!record) {
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_COMMANDS, 2, 0);
            ShowLastError(m_hWnd);
            return;
        }
        record->fnInit(old, now);
        if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            delete record;
            return;
        }
    }
    VxSetGridGuideOpt(doc, now);
    doc->SetModifiedFlag(TRUE);
    if (m_bShowGuides || m_bShowGrid)
        fnInvalidate(nullptr, FALSE, TRUE);
    doc->UpdateAllViews(this, 7);
}
