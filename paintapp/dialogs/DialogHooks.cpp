/*
 * Connects document commands to the dialogs that ask the user for a path, a preview frame or a
 * crop range. Each function runs its dialog modally and writes the caller's variables only after
 * OK. FrbInstallDialogHooks puts them into hooks that are still empty, so it has to run before a
 * command that relies on them.
 */
#include "paintapp/dialogs/DialogHooks.h"

#include <algorithm>

#include "paintapp/dialogs/FrameDialogHooks.h"
#include "paintapp/dialogs/FrameRangeDlg.h"
#include "paintapp/dialogs/WorkFileDlg.h"
#include "paintapp/document/FrbLibrary.h"
#include "platform/mfc/CWinApp.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/SaveVideo.h"
#include "platform/kernel/Memory.h"

namespace {

int PickPreviewFrame(CFrbDoc& doc, int& nFrame) {
    CPlayVideoDlg dialog;
    dialog.m_pDoc = &doc;
    if (dialog.DoModal() != IDOK)
        return -1;
    // The caller gets just the frame number, so the picture's global memory is released here.
    if (dialog.m_hThumbnail)
        ::GlobalFree(dialog.m_hThumbnail);
    nFrame = dialog.m_nCurrent;
    return 1;
}

// A video base is chosen from over its file; any other from the document.
template <class Dialog> BOOL RunCropRange(Dialog& dialog, CFrbDoc& doc, int& nFirst, int& nLast) {
    dialog.m_strTitle = FrbString(24002);
    dialog.m_nFirst = 1;
    // At least 1, so that the clamps below have a valid range. The end is then held at or after
    // the start: 50 and 20 of 60 frames open as 50 to 50.
    dialog.m_nLast = std::max(1, doc.m_nBaseKind == 1 ? doc.m_nBaseCount : doc.m_nLast);
    dialog.m_nIn = std::clamp(nFirst, 1, dialog.m_nLast);
    dialog.m_nOut = std::clamp(nLast, dialog.m_nIn, dialog.m_nLast);
    dialog.m_dRate = doc.m_fRate;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    nFirst = dialog.m_nIn;
    nLast = dialog.m_nOut;
    return TRUE;
}

BOOL ChooseCropRange(CFrbDoc& doc, int& nFirst, int& nLast) {
    // A video base without a path cannot be opened from its file and is shown through the document
    // instead.
    if (doc.m_nBaseKind == 1 && doc.m_pBase && doc.m_pBase->m_szPath[0]) {
        CVideoRangeDlg dialog;
        dialog.m_strPath = doc.m_pBase->m_szPath;
        return RunCropRange(dialog, doc, nFirst, nLast);
    }
    CFrameRangeViewDlg dialog;
    dialog.m_pDoc = &doc;
    return RunCropRange(dialog, doc, nFirst, nLast);
}

BOOL ChooseSaveAsPath(CFrbDoc& doc, std::string& path) {
    const std::string filter = FrbString(26018);
    const std::string name = static_cast<const char*>(doc.GetPathName());
    CWorkFileDlg dialog(FALSE, "zfb", name.empty() ? nullptr : name.c_str(),
                        OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(), AfxGetMainWnd(), &doc);
    dialog.m_pLibrary = FrbLibrarySaveRecord();
    if (dialog.DoModal() != IDOK) {
        // After a cancel no save follows to use the notes, so they are cleared here.
        FrbNotesForSave().fnClear();
        return FALSE;
    }
    path = static_cast<const char*>(dialog.GetPathName());
    return TRUE;
}

} // namespace

void FrbInstallDialogHooks() {
    if (!FrbSaveAsHook())
        FrbSaveAsHook() = ChooseSaveAsPath;
    if (!FrbThumbFrameHook())
        FrbThumbFrameHook() = PickPreviewFrame;
    if (!FrbCropRangeHook())
        FrbCropRangeHook() = ChooseCropRange;
    FrbInstallFrameDialogHooks();
}
