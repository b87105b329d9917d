// The main frame's document commands: frame Properties (size, pasteboard,
// frame count and rate, one undo step) and Restore (the saved file read
// again in the place of the open document).

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxApp.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNewDlg.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/VxView.h"

namespace {

// Changes the frame properties of the open document and replaces a document with its saved file.
// OnFrameProperties collects the new values, asks its questions, stores an undo record and only
// then alters the document and tells the frame and views. OnRestore reads the file into a second
// document and moves the views over once that has succeeded, so a failed read leaves the open
// document in place. Both end tool work through the current tool and report with VXN_FRAMEPROPS.
bool Differs(double a, double b) { return std::fabs(a - b) > 1e-9; }

// Whether an object (a group counted once) lies outside the rectangle.
bool AnyObjectOutside(CVxDoc* doc, const CRectd& rect) {
    for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i)
        if (doc->fnIsObjOutside(doc->m_objs.fnGetObj(i), &rect))
            return true;
    return false;
}

bool FileExists(const CString& path) {
    // With an error code the test returns false on a file system error instead of throwing.
    std::error_code ec;
    return !path.IsEmpty() && std::filesystem::is_regular_file(static_cast<LPCSTR>(path), ec);
}

} // namespace

// When set, it is called in place of the dialog: it edits the values passed to it and returns IDOK
// to accept them.
CMainFrame::FramePropsAsk CMainFrame::s_fnAskFrameProps;

void CMainFrame::OnFrameProperties() {
    CVxView* view = VxCurrentView();
    CVxDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc)
        return;
    // The old values serve the comparisons below and the undo record.
    tagFRAMEPROPBLOCK before{doc->m_nFrameWidth, doc->m_nFrameHeight, doc->m_dPasteboard, doc->m_nFrameCount,
                             doc->m_dFrameRate};
    tagFRAMEPROPBLOCK after = before;
    if (s_fnAskFrameProps) {
        if (s_fnAskFrameProps(after) != IDOK)
            return;
    } else {
        CVxFramePropsDlg dialog(this);
        dialog.m_nObjects = doc->m_objs.fnGetObjNo();
        if (dialog.fnDoModal(before.nWidth, before.nHeight, before.dPasteboard, before.nFrameCount,
                             before.dFrameRate) != IDOK)
            return;
        after.nWidth = dialog.m_nWidth;
        after.nHeight = dialog.m_nHeight;
        // The dialog holds the pasteboard as a percentage beyond the frame: 20 becomes the factor
        // 1.2.
        after.dPasteboard = 1.0 + dialog.m_nPasteboard * 0.01;
        after.nFrameCount = static_cast<int>(dialog.m_lFrames);
        after.dFrameRate = dialog.m_dRate;
    }
    // The factor and the rate are doubles, so they are compared with a tolerance; rounding in the
    // dialog must not count as a change.
    const bool sizeChanged = after.nWidth != before.nWidth || after.nHeight != before.nHeight ||
                             Differs(after.dPasteboard, before.dPasteboard);
    const bool countChanged = after.nFrameCount != before.nFrameCount;
    const bool rateChanged = Differs(after.dFrameRate, before.dFrameRate);
    if (sizeChanged) {
        const double w = after.nWidth, h = after.nHeight, f = after.dPasteboard;
        // The pasteboard is centred on the origin: 640x480 with factor 1.5 gives -480 to 480
        // across and -360 to 360 down.
        const CRectd board(-w * f / 2, -h * f / 2, w * f / 2, h * f / 2);
        if (AnyObjectOutside(doc, board) && AskObjectsOutside() != IDYES)
            return;
    }
    // Like the question above, this comes before the first change, so answering No leaves the
    // document as it was.
    if (after.nFrameCount < before.nFrameCount &&
        ShowMessageById(m_hWnd, IDS_FEWER_FRAMES, MB_YESNO | MB_ICONQUESTION, VXERR_FRAME, 1, 0) != IDYES)
        return;
    if (!sizeChanged && !countChanged && !rateChanged)
        return;

    CWaitCursor wait;
    // The record is built while the document still has its old values; if that fails, nothing has
    // been changed.
    if (IsUndoEnabled()) {
        std::unique_ptr<CFramePropUndo> record(VxNewUndo<CFramePropUndo>());
        if (!record || !record->fnInit(&before, &after, doc, countChanged)) {
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_FRAME, 2, 0);
            ShowLastError(m_hWnd);
            return;
        }
        // The manager owns the record only after a successful add. Otherwise the unique_ptr
        // deletes it, and the change goes on without an undo step.
        if (doc->fnGetUndoMgr()->fnAddUndo(record.get(), view))
            record.release(); // else the manager has shown why
    }
    if (countChanged) {
        // The document returns to time 0 before its keys are remapped, since the current time may
        // lie outside the new frame count. Times within 1e-6 of 0 count as there already.
        if (std::fabs(doc->m_objs.fnGetCurTime()) > 1e-6) {
            doc->fnGoTo(0.0);
            VxNotifyFrame(view, VXN_TIMECHANGE, 0, 0);
            doc->UpdateAllViews(nullptr, VUH_TIME_CHANGED);
            doc->UpdateAllViews(nullptr, VUH_UPDATE_DONE);
            doc->UpdateAllViews(nullptr, VUH_REDRAW);
        }
        for (int i = 0; i < doc->m_objs.fnGetObjNo(); ++i) {
            CvxObj* obj = doc->m_objs.fnGetObj(i);
            // Both calls run while the document still holds the old frame count; it is replaced
            // after the loop.
            obj->fnAddPermKey();
            obj->fnGetMotion()->fnRemapKeys(after.nFrameCount);
        }
    }
    doc->m_nFrameCount = after.nFrameCount;
    doc->m_dFrameRate = after.dFrameRate;
    if (sizeChanged)
        doc->fnSetFrameFormat(after.nWidth, after.nHeight, after.dPasteboard);
    if (VxTextEditing(view))
        CVxView::fnCurTool()->fnFinish(TRUE);
    // The low word reports a new size, the high word a new count or rate: size alone gives 1, rate
    // alone 0x10000, both 0x10001.
    VxNotifyFrame(view, VXN_FRAMEPROPS, MAKELONG(sizeChanged ? 1 : 0, (countChanged || rateChanged) ? 1 : 0),
                  reinterpret_cast<LPARAM>(doc));
    doc->UpdateAllViews(nullptr, VUH_REDRAW);
    doc->UpdateAllViews(nullptr, VUH_TIME_CHANGED);
    doc->SetModifiedFlag(TRUE);
}

void CMainFrame::OnUpdateRestore(CCmdUI* pCmdUI) {
    CVxView* view = VxCurrentView();
    CVxDoc* doc = view ? view->GetDocument() : nullptr;
    // The tests run from left to right, so the disk is looked at only for a modified document.
    pCmdUI->Enable(doc && CVxView::fnCurTool()->fnIsModified(view) && FileExists(doc->GetPathName()));
}

void CMainFrame::OnRestore() {
    CVxView* view = VxCurrentView();
    CVxDoc* doc = view ? view->GetDocument() : nullptr;
    if (!doc)
        return;
    if (ShowMessageById(m_hWnd, IDS_RESTORE_ASK, MB_YESNO | MB_ICONQUESTION, VXERR_FRAME, 3, 0) != IDYES)
        return;
    EndToolAction(TRUE);
    const CString path = doc->GetPathName();
    // Tested again because the file may have disappeared since the menu was updated.
    if (!FileExists(path)) {
        ShowMessageById(m_hWnd, IDS_CANNOT_RESTORE, MB_OK | MB_ICONEXCLAMATION, VXERR_FRAME, 3, 1);
        return;
    }
    VxNotifyFrame(view, VXN_TIMECHANGE, 0, reinterpret_cast<LPARAM>(view));
    // Each failure below puts this value back, so that a failed restore does not make unsaved work
    // look saved.
    const BOOL wasModified = doc->IsModified();
    doc->SetModifiedFlag(FALSE); // no save question while the views move

    CVxDoc* fresh = nullptr;
    // While the counter is above 0, a call uses up one count and creates no document, which leads
    // into the out-of-memory path: a value of 2 makes two restores fail.
    if (CVxUndo::s_nFailNewNext > 0)
        --CVxUndo::s_nFailNewNext;
    else
        fresh = static_cast<CVxDoc*>(RUNTIME_CLASS(CVxDoc)->CreateObject());
    if (!fresh) {
        c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_FRAME, 4, 0);
        ShowMessageById(m_hWnd, IDS_CANNOT_RESTORE, MB_OK | MB_ICONEXCLAMATION, VXERR_FRAME, 4, 1);
        doc->SetModifiedFlag(wasModified);
        return;
    }
    BOOL opened;
    {
        CWaitCursor wait;
        ::SetLastError(0);
        opened = fresh->OnOpenDocument(path);
    }
    if (!opened) {
        // The error code was cleared before the read, so a nonzero value comes from the attempt;
        // with 0 no message is added here.
        if (::GetLastError() != 0)
            ShowMessageById(m_hWnd, IDS_CANNOT_RESTORE, MB_OK | MB_ICONEXCLAMATION, VXERR_FRAME, 4, 2);
        doc->SetModifiedFlag(wasModified);
        // Neither a view nor the template holds the new document yet, so it must be deleted here.
        delete fresh;
        return;
    }
    // From here on the restore goes through, so the old undo records can go.
    doc->m_undoMgr.fnClearUndo();
    // OnOpenDocument does not set the path itself; TRUE also adds it to the recent files.
    fresh->SetPathName(path, TRUE);
    fresh->m_background.fnSetDocPath(path);
    CDocTemplate* tmpl = VxApp()->m_pTemplate;
    if (tmpl)
        tmpl->AddDocument(fresh);
    // Compared now because the old document is gone once its views have moved.
    const bool geometryDiffers = fresh->m_nFrameWidth != doc->m_nFrameWidth ||
                                 fresh->m_nFrameHeight != doc->m_nFrameHeight ||
                                 Differs(fresh->m_dPasteboard, doc->m_dPasteboard);
    // The views move over; the old document closes itself when the last
    // one leaves.
    std::vector<CView*> views;
    // Collected first, because RemoveView changes the list that GetNextView walks.
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        views.push_back(doc->GetNextView(pos));
    for (CView* v : views) {
        doc->RemoveView(v);
        fresh->AddView(v);
    }
    // The old document may have deleted itself with its last view, so the pointer must not be used
    // again.
    doc = nullptr;
    fresh->SetModifiedFlag(FALSE);
    if (geometryDiffers)
        fresh->UpdateAllViews(nullptr, VUH_SIZE_CHANGED);

    CVxView::fnCurTool()->fnOnDocChange(view);
    const int W = fresh->m_nFrameWidth, H = fresh->m_nFrameHeight;
    CVxBackground& bg = fresh->m_background;
    // The right and bottom take the remainder, so odd sizes keep their full extent: a width of 641
    // runs from -320 to 321.
    bg.fnSetRect(-(W >> 1), -(H >> 1), W - (W >> 1), H - (H >> 1));
    // Both -1 and 0 fall back to a plain colour; 0 also asks the user about the missing image.
    // Other results keep the background as it was read.
    const int loaded = bg.fnLoadImage(0);
    if (loaded == -1) {
        bg.m_nKind = CVxBackground::KIND_COLOR;
    } else if (loaded == 0) {
        // Fetched before the kind is changed, for use in the question.
        const CString missing = bg.fnGetMissingPath();
        bg.m_nKind = CVxBackground::KIND_COLOR;
        c32ResetDLLErrInfo();
        CString text;
        text.Format(VxString(IDS_BG_FIND_ASK), static_cast<LPCSTR>(missing));
        // On Yes the command is posted, not sent, so it runs after OnRestore has finished with the
        // new document.
        if (VxMessageBox(text, MB_YESNO | MB_ICONQUESTION, m_hWnd) == IDYES)
            view->PostMessage(WM_COMMAND, MAKEWPARAM(33212, 0), 0);
    }
    CWaitCursor wait;
    VxNotifyFrame(view, VXN_SELCHANGE, 0, 0);
    fresh->UpdateAllViews(nullptr, VUH_REDRAW);
    // Both words are set, so the size and the timing are reported as changed without comparing
    // them.
    VxNotifyFrame(view, VXN_FRAMEPROPS, 0x10001, reinterpret_cast<LPARAM>(fresh));
}
