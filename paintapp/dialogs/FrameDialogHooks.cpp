/*
 * Connects commands to the modal dialogs that ask for their values. FrbInstallFrameDialogHooks
 * registers one function per hook. Most of these functions load a dialog from the request or the
 * document, run it, and copy the answers back. A FALSE result means there is nothing to carry out,
 * and the caller's request is then left unchanged.
 */
#include "paintapp/dialogs/FrameDialogHooks.h"

#include <memory>

#include "paintapp/dialogs/MacroBarsDlgs.h"
#include "paintapp/dialogs/MultiFramePasteDlg.h"
#include "paintapp/dialogs/PackageDlg.h"
#include "paintapp/dialogs/FrameTableDlgs.h"
#include "paintapp/dialogs/SelOptionDlgs.h"
#include "paintapp/dialogs/TransformDlgs.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/MacroPlay.h"
#include "paintapp/tools/SelCommands.h"
#include "paintapp/tools/Transform.h"

namespace {

// One template serves the three selection dialogs. The unnamed parameter is there to fit the
// hook's signature: nothing is read from it or written to it here.
template <class Dialog> BOOL RunValueDialog(CFrbView& view, FrbSelectionValues&) {
    Dialog dialog(&view);
    return dialog.DoModal() == IDOK;
}

// The selection's size goes in; FALSE when the size is the same.
BOOL AskResize(CFrbView& view, int& nWidth, int& nHeight) {
    // v refers to a record shared with the dialog. It is loaded with the current size before the
    // dialog is built and holds the user's size afterwards, while nWidth and nHeight still hold
    // the old size for the comparison.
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

// The dialog stays with the request: each step's mask comes from it while
// the command pastes.
BOOL AskPasteOver(CFrbView& view, FrbPasteOverRequest& rq) {
    CFrbDoc* doc = view.GetDocument();
    CFrameLayer* layer = doc ? doc->fnGetLayer(view.m_nCurFrame) : nullptr;
    // Without a document or a layer at the current frame the dialog is not opened, as its settings
    // below are read from both.
    if (!layer)
        return FALSE;
    auto dialog = std::make_shared<CMultiFramePasteDlg>(&view);
    dialog->m_nCurrent = view.m_nCurFrame;
    dialog->m_nDocFirst = doc->m_nFirst;
    dialog->m_nDocLast = doc->m_nLast;
    dialog->m_dRate = doc->m_fRate;
    dialog->m_bHasSelection = layer->m_pSel != nullptr;
    dialog->m_bLiftedImage = layer->fnHasFloating();
    if (dialog->DoModal() != IDOK)
        return FALSE;
    rq.nCount = dialog->m_nCount;
    rq.bAfter = dialog->m_bForward;
    rq.bLayer = dialog->m_bLayer;
    rq.bFade = dialog->m_bTransition;
    rq.nStartTransparency = dialog->m_start.m_nTransparency;
    rq.nStartX = dialog->m_start.m_nX;
    rq.nStartY = dialog->m_start.m_nY;
    rq.nEndTransparency = dialog->m_end.m_nTransparency;
    rq.nEndX = dialog->m_end.m_nX;
    rq.nEndY = dialog->m_end.m_nY;
    // The lambda holds its own copy of the shared pointer, so the dialog object outlives this
    // function and is freed when the last copy of the callback goes. A dialog on the stack would
    // be gone by the first step. A mask that cannot be made is returned as null.
    rq.fnFadeMask = [dialog](int nStep, int, HBUF32 hSourceMask) -> HBUF32 {
        HBUF32 mask = nullptr;
        return dialog->fnMakeFadeMask(hSourceMask, &mask, nStep) ? mask : nullptr;
    };
    return TRUE;
}

BOOL AskPackage(CFrbDoc& doc, std::string& folder, int& keep) {
    CFilePackageDlg dialog(FrbActiveView());
    dialog.m_strWorkPath = static_cast<const char*>(doc.GetPathName());
    if (doc.m_pBase)
        dialog.m_strBasePath = doc.m_pBase->m_szPath;
    // A nonzero keep opens the dialog in mode 1, and on success keep receives the dialog's mode in
    // return.
    dialog.m_nMode = keep ? 1 : 0;
    // IDOK alone is not enough: m_bDone must be set too, or folder and keep stay as they were.
    if (dialog.DoModal() != IDOK || !dialog.m_bDone)
        return FALSE;
    folder = dialog.m_strFolder;
    keep = dialog.m_nMode;
    return TRUE;
}

// Over how many frames from the current one, and how, a macro plays.
BOOL AskPlayMacro(CFrbView& view, FrbPlayMacroRequest& req) {
    CPlayMacroDlg dialog(&view);
    // The request supplies both the upper limit and the count first shown; the limit is not
    // written back.
    dialog.m_nMax = req.nMaxCount;
    dialog.m_nCount = req.nCount;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    req.nCount = dialog.m_nCount;
    req.nMode = dialog.m_nMode;
    req.bPickStart = dialog.m_bPickStart;
    return TRUE;
}

} // namespace

// The hooks set here get their functions from this file, while the last two calls install further
// groups of hooks defined elsewhere.
void FrbInstallFrameDialogHooks() {
    FrbInstallHook(FrbSoftEdgeHook(), RunValueDialog<CSoftEdgeDlg>);
    FrbInstallHook(FrbSimilarColorHook(), RunValueDialog<CSimilarColorDlg>);
    FrbInstallHook(FrbSelTransparencyHook(), RunValueDialog<CSelTransparencyDlg>);
    FrbInstallHook(FrbResizeDialogHook(), AskResize);
    FrbInstallHook(FrbRotateDialogHook(), AskRotate);
    FrbInstallHook(FrbFillHook(), AskFill);
    FrbInstallHook(FrbPasteOverFramesHook(), AskPasteOver);
    FrbInstallHook(FrbPackageHook(), AskPackage);
    FrbInstallHook(FrbPlayMacroHook(), AskPlayMacro);
    FrbInstallPlayDialogHooks();
    FrbInstallFrameTableHooks();
}
