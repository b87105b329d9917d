// The view's commands on document settings that make records: Grid &
// Guide Options (33211), Background (33212) and Import Vector File (33008).

#include <cmath>
#include <memory>

#include "platform/suite/z32comm/ErrCodes.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vector/objects/import/MetafileImport.h"
#include "vectorapp/resources/VxRes.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/view/BackgroundDlg.h"
#include "vectorapp/view/GridGuideDlg.h"
#include "vectorapp/view/VxClipboard.h"
#include "vectorapp/view/VxUndoSteps.h"

namespace {
// Runs the commands that change the document through a dialog and can be undone. Each collects its
// input, changes the document, marks it modified and then refreshes this view and the others. The
// two settings commands add their undo record before they touch the document, so a failure there
// leaves it unchanged; the import adds its objects first and records them afterwards. Imported
// objects belong to the handler until the document accepts them.
bool GridGuideChanged(const tagGRIDGUIDEOPT& a, const tagGRIDGUIDEOPT& b) {
    // Spacings within 1e-6 count as equal, so 10 and 10.0000001 are no change; colours and snap
    // distances must match exactly.
    return a.crGrid != b.crGrid || std::fabs(a.dSpacingX - b.dSpacingX) > 1e-6 ||
           std::fabs(a.dSpacingY - b.dSpacingY) > 1e-6 || a.dGridSnap != b.dGridSnap ||
           a.nGridReserved != b.nGridReserved || a.crGuide != b.crGuide || a.dGuideSnap != b.dGuideSnap;
}
} // namespace

void CVxView::OnGridGuideOptions() {
    CVxDoc* doc = GetDocument();
    // Taken before the dialog opens, as both the comparison and the undo record need the old
    // values.
    const tagGRIDGUIDEOPT old = VxGetGridGuideOpt(doc);
    CGridGuideDlg dialog(this);
    if (dialog.fnSetOptions(old) != IDOK)
        return;
    tagGRIDGUIDEOPT now;
    // OK without a real change adds no undo step and leaves the modified flag alone.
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
        // The record belongs to this handler until the manager accepts it, so a refusal deletes it
        // here.
        if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            delete record;
            ShowLastError(m_hWnd);
            return;
        }
    }
    VxSetGridGuideOpt(doc, now);
    doc->SetModifiedFlag(TRUE);
    if (m_bShowGuides || m_bShowGrid)
        fnInvalidate(nullptr, FALSE, TRUE);
    doc->UpdateAllViews(this, 7);
}

// ---------------------------------------------------------------- Import Vector File

void CVxView::OnFileImportVector() {
    CzVectorFileData data;
    // -1 is an error to show and 1 a chosen file; other results end the command quietly.
    const int chosen = zfnShowOpenVectorFileDlg(&data, this);
    if (chosen == -1)
        ShowLastError(m_hWnd);
    if (chosen != 1)
        return;
    CVxDoc* doc = GetDocument();
    const int w = doc->m_nFrameWidth, h = doc->m_nFrameHeight;
    data.frameWidth = w;
    data.frameHeight = h;
    data.progressProc = ImportProgressProc;
    int converted = 0;
    {
        CWaitCursor wait;
        converted = zfnVectorFileToZVX(&data);
    }
    if (converted == 0) {
        ShowLastError(m_hWnd);
        return;
    }
    if (converted != 1)
        return;
    // The pointer frees the list alone. The objects are freed by deleteAll on failure, or passed
    // to the document on success.
    std::unique_ptr<CvxObjs> list(data.fnTakeOutObjs());
    auto deleteAll = [&] {
        if (list)
            for (int i = list->fnGetObjNo() - 1; i >= 0; --i)
                delete list->fnGetObj(i);
        if (list)
            list->fnRemoveAll();
    };
    if (!list || list->fnGetObjNo() == 0) {
        VxMessageBoxId(IDS_NO_VECTOR_DATA, MB_OK | MB_ICONEXCLAMATION, m_hWnd);
        return;
    }
    fnHideToolMarks(nullptr, TRUE);
    fnDeselectAll();
    // The drawing's top-left corner on the frame's: document (0, 0) is the
    // frame's pixel (W >> 1, H >> 1).
    const CRectd r = list->fnGetRect();
    // With a 640 by 480 frame and a drawing at (10, 20) the offset is (-330, -260), which puts its
    // corner at (-320, -240).
    const CPointd offset(-r.left - (w >> 1), -r.top - (h >> 1));
    for (int i = 0; i < list->fnGetObjNo(); ++i)
        list->fnGetObj(i)->fnMove(offset);
    if (!list->fnGroup()) {
        deleteAll();
        ShowLastError(m_hWnd);
        return;
    }
    // The group is brought to the document's current time before it is added, unless that time is
    // practically zero.
    const double t = doc->m_objs.fnGetCurTime();
    if (std::fabs(t) > 1e-6)
        list->fnGoTo(t);
    // From here on a success means that the document holds the objects, so deleteAll must not run
    // any more.
    if (!fnAddObjs(list.get(), nullptr)) {
        deleteAll();
        fnShowToolMarks(nullptr, TRUE);
        ShowLastError(m_hWnd);
        return;
    }
    fnSelectObjList(list.get(), TRUE);
    fnShowToolMarks(nullptr, TRUE);
    {
        CWaitCursor wait;
        // Everything was deselected before the import, so the selection is just the new objects
        // and this repaints no more than them.
        fnInvalidateSel(FALSE);
        doc->UpdateAllViews(this, VUH_INVALIDATE_SEL);
    }
    if (IsUndoEnabled()) {
        CInsertObjsUndo* record = VxNewUndo<CInsertObjsUndo>(20250u);
        if (!record) {
            // The import stays but cannot be undone: neither can what
            // came before it.
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_EDIT, 21, 0);
            ShowLastError(m_hWnd);
            doc->fnGetUndoMgr()->fnClearUndo();
        } else if (!doc->fnGetUndoMgr()->fnAddUndo(record, this)) {
            delete record;
        }
    }
    doc->SetModifiedFlag(TRUE);
    // Drops the pointers without deleting the objects, which the document now holds; only the
    // empty list is freed.
    list->fnRemoveAll();
}

// ---------------------------------------------------------------- Background

void CVxView::OnBackground() {
    EndToolAction(FALSE);
    CVxDoc* doc = GetDocument();
    CBackgroundDlg dialog(this);
    if (dialog.fnRun(doc->m_background) != IDOK)
        return;
    // A reference to the dialog's own copy: the changes below do not reach the document until the
    // assignment near the end.
    CVxBackground& bg = dialog.m_bg;
    bg.m_crColor = zlColorFilter(bg.m_crColor, VxPreferences().m_nColorFilter, m_hWnd,
                                 bg.m_nKind == CVxBackground::KIND_COLOR);
    // Made before the image is loaded, so a lack of memory ends the command early; the smart
    // pointer frees it on each early return.
    std::unique_ptr<CBackgroundUndo> record;
    if (IsUndoEnabled()) {
        record.reset(VxNewUndo<CBackgroundUndo>());
        if (!record) {
            c32SetDLLErrInfo(nullptr, C32ERR_NOMEMORY, 2, VXERR_COMMANDS, 1, 0);
            ShowLastError(m_hWnd);
            return;
        }
    }
    bg.fnSetRect(doc->m_background.m_rect[0], doc->m_background.m_rect[1], doc->m_background.m_rect[2],
                 doc->m_background.m_rect[3]);
    bg.m_strDocFolder = doc->m_background.m_strDocFolder;
    // 2 ends the command with nothing changed, -1 falls back to a plain colour without a message,
    // and 0 does so after naming the missing file.
    const int loaded = bg.fnLoadImage(0);
    if (loaded == 2)
        return;
    if (loaded == -1) {
        bg.m_nKind = CVxBackground::KIND_COLOR;
    } else if (loaded == 0) {
        CString text;
        text.Format(VxString(IDS_BG_FILE_MISSING), static_cast<LPCSTR>(bg.fnGetMissingPath()));
        VxMessageBox(text, MB_OK | MB_ICONEXCLAMATION, m_hWnd);
        bg.m_nKind = CVxBackground::KIND_COLOR;
        c32ResetDLLErrInfo();
    }
    if (record) {
        // Has to read both backgrounds before the document's is overwritten and the new image is
        // detached.
        record->fnInit(doc->m_background, bg);
        if (!doc->fnGetUndoMgr()->fnAddUndo(record.get(), this)) {
            ShowLastError(m_hWnd);
            return;
        }
        // The manager owns the record now.
        record.release();
    }
    doc->m_background = bg;
    if (bg.m_nKind != CVxBackground::KIND_COLOR) {
        CBuf image;
        bg.fnDetachImage(image);
        doc->m_background.fnSetImage(image);
    }
    doc->SetModifiedFlag(TRUE);
    CWaitCursor wait;
    // Only the preview rendering paints the background, so a view in wireframe would not show the
    // change.
    m_nDisplayMode = VXMODE_PREVIEW;
    fnDiscardOutlineMap();
    VxNotifyFrame(this, VXN_VIEWMODE, 0, 0);
    fnInvalidate(nullptr, TRUE, FALSE);
    doc->UpdateAllViews(this, VUH_REDRAW);
}
