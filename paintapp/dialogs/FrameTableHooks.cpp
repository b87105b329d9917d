// The view's frame-table commands and its play range ask through their
// dialogs.

#include <algorithm>

#include "paintapp/dialogs/FrameDialogHooks.h"
#include "paintapp/dialogs/FrameTableDlgs.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PlayCommands.h"

namespace {

// Carries requests from the view into modal dialogs and their answers back.
// FrbInstallFrameTableHooks registers AskFrames and AskPlayRange; AskFrames picks the dialog by
// command number. Insert and replace share AskBase, while delete and play share FillRange. Values
// are written back only after IDOK, so a cancelled dialog returns FALSE and leaves the request
// unchanged.
template <class Dialog> BOOL AskBase(Dialog& dialog, CFrbView& view, FrbFrameRequest& r) {
    dialog.m_pView = &view;
    dialog.m_nCount = 1;
    dialog.m_nMax = r.nMaxCount;
    dialog.m_nCurrent = r.nFirst;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    r.nCount = dialog.m_nCount;
    // Source 0 means blank frames and 1 the base; the base position is filled in either way.
    r.nSource = dialog.m_bBlank ? 0 : 1;
    r.nBasePos = dialog.m_nBaseFrame;
    return TRUE;
}

template <class Dialog> void FillRange(Dialog& dialog, CFrbDoc& doc, int nIn, int nOut) {
    dialog.m_pDoc = &doc;
    dialog.m_nFirst = doc.m_nFirst;
    dialog.m_nLast = doc.m_nLast;
    // The in frame is clamped first, as it is the lower limit for the out frame. In a document of
    // frames 1 to 50, a range of 60 to 55 becomes 50 to 50.
    dialog.m_nIn = std::clamp(nIn, doc.m_nFirst, doc.m_nLast);
    dialog.m_nOut = std::clamp(nOut, dialog.m_nIn, doc.m_nLast);
    dialog.m_dRate = doc.m_fRate;
}

BOOL AskFrames(CFrbView& view, UINT nCommand, FrbFrameRequest& r) {
    CFrbDoc* doc = view.GetDocument();
    switch (nCommand) {
    case 33328: {
        CInsertFramesDlg dialog(&view);
        dialog.m_nPosition = r.bAfter ? 1 : 0;
        if (!AskBase(dialog, view, r))
            return FALSE;
        // Copied back here because AskBase does not handle the position, which the replace request
        // does not use.
        r.bAfter = dialog.m_nPosition;
        return TRUE;
    }
    case 33331: {
        CReplaceFramesDlg dialog(&view);
        return AskBase(dialog, view, r);
    }
    case 33329: {
        CDuplicateFrameDlg dialog(&view);
        dialog.m_nCount = 1;
        dialog.m_nMax = r.nMaxCount;
        dialog.m_dRate = doc->m_fRate;
        if (dialog.DoModal() != IDOK)
            return FALSE;
        r.nCount = dialog.m_nCount;
        return TRUE;
    }
    case 33330: {
        CDeleteFramesDlg dialog(&view);
        FillRange(dialog, *doc, r.nFirst, r.nLast);
        if (dialog.DoModal() != IDOK)
            return FALSE;
        r.nFirst = dialog.m_nIn;
        r.nLast = dialog.m_nOut;
        return TRUE;
    }
    default:
        // An unknown command gives the same answer as a cancelled dialog.
        return FALSE;
    }
}

BOOL AskPlayRange(CFrbView& view, int& nIn, int& nOut) {
    CPlayRangeDlg dialog(&view);
    FillRange(dialog, *view.GetDocument(), nIn, nOut);
    dialog.m_nCurrent = view.m_nCurFrame;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    nIn = dialog.m_nIn;
    nOut = dialog.m_nOut;
    return TRUE;
}

} // namespace

void FrbInstallFrameTableHooks() {
    FrbInstallHook(FrbFrameDialogHook(), AskFrames);
    FrbInstallHook(FrbPlayDialogHooks().playRange, AskPlayRange);
}
