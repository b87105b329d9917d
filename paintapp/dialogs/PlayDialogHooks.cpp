// The view's frame and display commands ask through these dialogs.

#include "paintapp/dialogs/FrameDialogHooks.h"

#include <algorithm>
#include <vector>

#include "paintapp/dialogs/CueDlgs.h"
#include "paintapp/dialogs/CueListDlgs.h"
#include "paintapp/dialogs/DisplayDlgs.h"
#include "paintapp/dialogs/PlayAreaDlg.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PlayCommands.h"

namespace {

// Puts a modal dialog behind each question that the view's frame and display commands ask. Most
// functions here fill a dialog from the view, its document or the caller's arguments, run it, and
// write the results back only after IDOK; otherwise they return FALSE and the caller's values stay
// as passed. The cue list returns nothing and works through callbacks while it is open.
// FrbInstallPlayDialogHooks puts the functions into the shared hook record. Cue changes are
// broadcast through the main frame, if there is one, with the view as the parameter.
void CuesChanged(CFrbView& view) {
    if (CMainFrame* main = FrbMainFrame())
        main->fnBroadcast(WM_FRB_CUES, 0, reinterpret_cast<LPARAM>(&view), FALSE);
}

BOOL AskGoTo(CFrbView& view, int& nFrame) {
    CFrbDoc* doc = view.GetDocument();
    CGoToFrameDlg dialog(&view);
    dialog.m_pDoc = doc;
    dialog.m_nFrame = nFrame;
    dialog.m_nFirst = doc->m_nFirst;
    dialog.m_nLast = doc->m_nLast;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    nFrame = dialog.m_nFrame;
    return TRUE;
}

void ShowCueList(CFrbView& view) {
    CCueListDlg dialog(&view);
    dialog.m_pDoc = view.GetDocument();
    // Both callbacks hold the view by reference, so they must not be kept beyond this modal call.
    dialog.m_fnJump = [&view](int nFrame) { return view.fnGoToFrame(nFrame, TRUE); };
    dialog.m_fnCuesChanged = [&view] { CuesChanged(view); };
    dialog.DoModal();
}

BOOL AskNewCue(CFrbView& view, int& nFrame, std::string& name) {
    CFrbDoc* doc = view.GetDocument();
    CAddCueDlg dialog(&view);
    dialog.m_nFirst = doc->m_nFirst;
    dialog.m_nLast = doc->m_nLast;
    dialog.m_dRate = doc->m_fRate;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    nFrame = dialog.m_nFrame;
    name = dialog.m_strName;
    return TRUE;
}

BOOL AskOnion(CFrbView& view, COnionSkin& s, const std::function<void(const COnionSkin&)>& apply) {
    CFrbDoc* doc = view.GetDocument();
    COnionSkinDlg dialog(&view);
    dialog.fnFrom(s);
    // The first and last frames both count, hence the added 1: frames 1 to 100 give 100.
    dialog.m_nMax = doc->m_nLast - doc->m_nFirst + 1;
    dialog.m_nBackMode = view.m_nBackMode;
    dialog.m_fnApply = apply;
    // Cancelling leaves s alone but does not call apply again, so nothing here takes back what the
    // callback did meanwhile.
    if (dialog.DoModal() != IDOK)
        return FALSE;
    s = dialog.fnValues();
    return TRUE;
}

BOOL AskArea(CFrbView& view, CPlayAroundRange& a) {
    CFrbDoc* doc = view.GetDocument();
    CPlayAreaDlg dialog(&view);
    dialog.m_nBefore = a.m_nBefore;
    dialog.m_nAfter = a.m_nAfter;
    // A stored mode outside 1 to 3 is pulled to the nearest end, 0 to 1 and 7 to 3, and OK writes
    // the dialog's number back.
    dialog.m_nSpeed = std::clamp(a.m_nMode, 1, 3);
    // The array holds left, top, right, bottom; the copy back after OK must keep that order.
    dialog.m_rcArea = RECT{a.m_rcPlay[0], a.m_rcPlay[1], a.m_rcPlay[2], a.m_rcPlay[3]};
    dialog.m_bWholeFrame = a.m_nOption1;
    dialog.m_bOutline = a.m_nOption2;
    dialog.m_nFrameWidth = doc->m_nWidth;
    dialog.m_nFrameHeight = doc->m_nHeight;
    // The current frame as the view shows it; without it the preview is blank.
    try {
        // Three bytes a pixel without row padding, so 320 x 200 takes 192000 bytes. Widening each
        // factor first keeps the product out of int arithmetic.
        dialog.m_frame.resize(size_t(doc->m_nWidth) * size_t(doc->m_nHeight) * 3);
        if (!view.fnCompose(RECT{0, 0, doc->m_nWidth, doc->m_nHeight}, dialog.m_frame.data()))
            dialog.m_frame.clear();
    } catch (const std::bad_alloc&) {
        // Running out of memory costs only the picture: the dialog still opens, with an empty
        // frame.
        dialog.m_frame.clear();
    }
    if (dialog.DoModal() != IDOK)
        return FALSE;
    a.m_nBefore = dialog.m_nBefore;
    a.m_nAfter = dialog.m_nAfter;
    a.m_nMode = dialog.m_nSpeed;
    a.m_rcPlay[0] = dialog.m_rcArea.left;
    a.m_rcPlay[1] = dialog.m_rcArea.top;
    a.m_rcPlay[2] = dialog.m_rcArea.right;
    a.m_rcPlay[3] = dialog.m_rcArea.bottom;
    a.m_nOption1 = dialog.m_bWholeFrame;
    a.m_nOption2 = dialog.m_bOutline;
    return TRUE;
}

BOOL AskLayerTransparency(CFrbView& view, int& nValue, int& bAllFrames) {
    CLayerTransparencyDlg dialog(&view);
    dialog.m_nTransparency = nValue;
    dialog.m_bAllFrames = bAllFrames;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    nValue = dialog.m_nTransparency;
    bAllFrames = dialog.m_bAllFrames;
    return TRUE;
}

BOOL AskBackground(CFrbView& view, COLORREF& cr) {
    CBackgroundColorDlg dialog(&view);
    dialog.m_nRed = GetRValue(cr);
    dialog.m_nGreen = GetGValue(cr);
    dialog.m_nBlue = GetBValue(cr);
    if (dialog.DoModal() != IDOK)
        return FALSE;
    cr = RGB(dialog.m_nRed, dialog.m_nGreen, dialog.m_nBlue);
    return TRUE;
}

} // namespace

void FrbInstallPlayDialogHooks() {
    FrbPlayDialogs& hooks = FrbPlayDialogHooks();
    FrbInstallHook(hooks.goTo, AskGoTo);
    FrbInstallHook(hooks.cueList, ShowCueList);
    FrbInstallHook(hooks.addCue, AskNewCue);
    FrbInstallHook(hooks.onion, AskOnion);
    FrbInstallHook(hooks.area, AskArea);
    FrbInstallHook(hooks.layerTransparency, AskLayerTransparency);
    FrbInstallHook(hooks.background, AskBackground);
}
