#include "paintapp/dialogs/FrameDialogHooks.h"

#include "paintapp/dialogs/SelOptionDlgs.h"
#include "paintapp/dialogs/TransformDlgs.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/SelCommands.h"
#include "paintapp/tools/Transform.h"

namespace {

template <class Dialog> BOOL RunValueDialog(CFrbView& view, FrbSelectionValues&) {
    Dialog dialog(&view);
    return dialog.DoModal() == IDOK;
}

// The selection's size goes in; FALSE when the size is the same.
BOOL AskResize(CFrbView& view, int& nWidth, int& nHeight) {
    FrbResizeValues& v = FrbResizeDialogValues();
    v.nWidth = nWidth;
    v.nHeight = nHeight;
    CResizeDlg dialog(&view);
    if (dialog.DoModal() != IDOK || (v.nWidth == nWidth && v.nHeight == nHeight))
        return FALSE;
    nWidth = v.nWidth;
    nHeight = v.nHeight;
    return TRUE;
}

BOOL AskRotate(CFrbView& view, int& nAngle) {
    CRotateDlg dialog(&view);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    nAngle = dialog.fnClockwiseAngle();
    return TRUE;
}

BOOL AskFill(CFrbView& view, FrbFillRequest& req) {
    CFillDlg dialog(&view);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    req.nSource = dialog.m_nSource;
    req.crCustom = RGB(dialog.m_nRed, dialog.m_nGreen, dialog.m_nBlue);
    req.nMode = dialog.m_nMode;
    req.nTransparency = dialog.m_nTransparency;
    return TRUE;
}

template <class Hook, class Handler> void Install(Hook& hook, Handler handler) {
    if (!hook)
        hook = handler;
}

} // namespace

void FrbInstallFrameDialogHooks() {
    Install(FrbSoftEdgeHook(), RunValueDialog<CSoftEdgeDlg>);
    Install(FrbSimilarColorHook(), RunValueDialog<CSimilarColorDlg>);
    Install(FrbSelTransparencyHook(), RunValueDialog<CSelTransparencyDlg>);
    Install(FrbResizeDialogHook(), AskResize);
    Install(FrbRotateDialogHook(), AskRotate);
    Install(FrbFillHook(), AskFill);
}
