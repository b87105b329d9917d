// Preferences: the suite's sheet with the program's page, and the changed
// preferences applied to every open document.

#include <cstdio>
#include <cstdlib>

#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32file/Preference.h"
#include "platform/user/User.h"
#include "vector/render/CzGraphics.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxApp.h"
#include "vectorapp/VxPrefPage.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxStatusBar.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/view/VxView.h"

namespace {

// The timing lines of a re-render go to the debug stream (standard error
// when KINOVIA_VX_DEBUG is set).
void DebugLine(const char* line) {
    if (std::getenv("KINOVIA_VX_DEBUG"))
        std::fputs(line, stderr);
}

// Undo level of a text-editing session.
constexpr int kTextUndoLevel = 65536;

void RedrawDocument(CVxDoc* doc, BOOL bRerender) {
    if (bRerender)
        RerenderAllObjects(doc);
    doc->UpdateAllViews(nullptr, 1, nullptr);
}

} // namespace

// Replaces the raster of the document's objects one by one under the quality now set in
// CzGraphics, so the caller sets the quality first. Updating the views is left to the caller, and
// FALSE means a null document.
BOOL RerenderAllObjects(CVxDoc* pDoc) {
    if (!pDoc)
        return FALSE;
    CvxObjs& objs = pDoc->m_objs;
    const int count = objs.fnGetObjNo();
    CVxStatusBar* bar = VxStatusBar();
    // The range is one more than the object count: with 3 objects the total is 4 and the steps are
    // 1 to 3, so the bar is not at its end before fnEndProgress.
    if (bar)
        bar->fnBeginProgress("", count + 1, TRUE);
    DebugLine("----------------------------------------\n");
    char line[512];
    std::snprintf(line, sizeof line, "Rander %s under Display quality %s:\n",
                  static_cast<const char*>(pDoc->GetTitle()), CzGraphics::fnGetQuality() ? "Best" : "Good");
    DebugLine(line);
    const DWORD start = ::GetTickCount();
    for (int i = 0; i < count; ++i) {
        if (bar)
            bar->fnStepProgress(i + 1);
        const DWORD began = ::GetTickCount();
        CvxObj* obj = objs.fnGetObj(i);
        obj->fnGetGraphics()->fnClearRaster();
        obj->fnGetGraphics()->fnUpdateRaster(1);
        // Milliseconds are divided as integers, so 1900 prints as 1; the unsigned difference stays
        // right when the tick count wraps.
        std::snprintf(line, sizeof line, "Render object %d, use %d seconds\n", i,
                      static_cast<int>((::GetTickCount() - began) / 1000));
        DebugLine(line);
    }
    std::snprintf(line, sizeof line, "Total use: %d seconds\n", static_cast<int>((::GetTickCount() - start) / 1000));
    DebugLine(line);
    DebugLine("----------------------------------------\n");
    if (bar)
        bar->fnEndProgress();
    return TRUE;
}

void CMainFrame::OnFilePreferences() {
    const Z32PREFPAGE page{VxRcGetModule(), IDD_PREFERENCES, VxString(IDS_APPNAME)};
    const Z32PREFPROC proc{AfxGetInstanceHandle(), VxPreferencePageProc, 345};
    if (z32ShowPreference(m_hWnd, 1, &page, 11, &proc) > 0)
        fnApplyPreferences();
}

// Works on the differences between the edited copy and the settings in force, so the comparisons
// have to come before fnCopy makes the two equal. FALSE means that setting a document's undo level
// failed.
BOOL CMainFrame::fnApplyPreferences() {
    CPreferenceConfig& applied = VxPreferences();
    const CPreferenceConfig& edited = VxPreferencePage();
    if (edited.m_nColorFilter != applied.m_nColorFilter) {
        // Stored before the notification, so a receiver that looks at the settings finds the new
        // filter.
        applied.m_nColorFilter = edited.m_nColorFilter;
        fnNotify(this, VXN_COLORFILTER, static_cast<WPARAM>(edited.m_nColorFilter), 0);
    }
    if (edited.m_nMRU != applied.m_nMRU && !VxApp()->fnSetRecentFileCount(edited.m_nMRU))
        ShowMessageById(m_hWnd, IDS_MRU_COUNT, 0, VXERR_FRAME, 0, 0);
    CVxDoc* active = VxCurrentDoc();
    if (!active) {
        applied.fnCopy(edited);
        return TRUE;
    }
    // At most one of the three holds. Undo on at both sides with level 20 changed to 50 gives
    // levelOnly; undo off at both sides gives none, and a new level is just stored.
    const BOOL undoOn = edited.m_bUndo && !applied.m_bUndo, undoOff = !edited.m_bUndo && applied.m_bUndo;
    const BOOL levelOnly = edited.m_bUndo && applied.m_bUndo && edited.m_nUndoLevel != applied.m_nUndoLevel;
    const BOOL margin = edited.m_nTitleSafe != applied.m_nTitleSafe;
    const BOOL quality = edited.m_nDisplayQuality != applied.m_nDisplayQuality;
    applied.fnCopy(edited);
    if (quality) {
        // The active document is rendered again first, and the loop below skips it for that
        // reason.
        CzGraphics::fnSetQuality(edited.m_nDisplayQuality);
        CWaitCursor wait;
        RerenderAllObjects(active);
        if (CVxView* view = VxCurrentView())
            view->fnInvalidate(nullptr, FALSE, FALSE);
        active->UpdateAllViews(nullptr, 1, nullptr);
    }
    CDocTemplate* tmpl = VxApp()->m_pTemplate;
    POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr;
    // GetNextDoc moves pos on before it returns, so continue goes to the next document.
    while (pos) {
        auto* doc = dynamic_cast<CVxDoc*>(tmpl->GetNextDoc(pos));
        if (!doc)
            continue;
        BOOL ok = TRUE;
        if (undoOn) {
            ok = doc->m_undoMgr.fnSetUndoLevel(edited.m_nUndoLevel);
            // A text session, when there is one, gets the fixed level and not the user's, so a
            // change of level alone leaves it untouched.
            if (ok && doc->m_pTextUndoMgr)
                ok = doc->m_pTextUndoMgr->fnSetUndoLevel(kTextUndoLevel);
        } else if (undoOff) {
            ok = doc->m_undoMgr.fnSetUndoLevel(0);
            if (ok && doc->m_pTextUndoMgr)
                ok = doc->m_pTextUndoMgr->fnSetUndoLevel(0);
        } else if (levelOnly) {
            ok = doc->m_undoMgr.fnSetUndoLevel(edited.m_nUndoLevel);
        }
        // The first failure ends the loop, so documents after it keep their former undo level.
        if (!ok) {
            ShowLastError(m_hWnd);
            return FALSE;
        }
        if (margin)
            doc->UpdateAllViews(nullptr, 18, nullptr);
        if (quality && doc != active)
            RedrawDocument(doc, TRUE);
    }
    return TRUE;
}
