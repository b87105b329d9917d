/*
 * Records brush strokes as macro events and plays a stored macro back over one or more successive
 * frames. While g_bFrbMacroRecording is set, the press, move and release hooks feed the shared
 * CPaintMacro; stopping stores or discards the events and puts the frame image back as it was.
 * Playback starts in PlayMacroFromData, which posts a heap-allocated request to the view;
 * FrbOnViewPost takes ownership of it, loads the data into the macro and lets fnReplayMacro run
 * the frames. The start and end functions for recording must be paired, because they grey and
 * restore the system menu through g_recording.
 */
#include "paintapp/tools/MacroPlay.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbPaintCallBack.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrameBackups.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/PaintMacro.h"
#include "paintapp/tools/Transform.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/Menus.h"

// When set, the next recorded press carries the full tool options; that press clears it again.
int g_bFrbBrushRebuilt = 0;
// Set only around fnReplayMacro in FrbOnViewPost; OnStopMacro reads it to tell a replay from idle.
int g_bFrbMacroPlaying = 0;
// Stop request for a running replay. fnReplayMacro clears it at the start and hands it to the
// macro before each frame.
int g_bFrbMacroStop = 0;

namespace {

constexpr int kModule = 14614;
constexpr UINT kReplayUndoName = 29102;

// Stores the error and returns 0, so a caller can return the result directly or assign it to its
// success flag. nPlace tells the failing spots apart.
int Record(int nCode, int nPlace) {
    c32SetDLLErrInfo(nullptr, nCode, 2, kModule, 1, nPlace);
    return 0;
}

// The system menu of the active document window while recording: its
// items' states before they were greyed, and whether it was maximised.
struct RecordingState {
    // Null when no document window was active, in which case there is no menu or window state to
    // put back.
    HWND child = nullptr;
    std::vector<UINT> menuStates;
    BOOL wasMaximized = FALSE;
} g_recording;

// The macro the view is about to play (the data is owned).
struct PlayOptions {
    int nCount = 1, nMode = 0, bPickStart = 0, bUndo = 1;
    std::vector<BYTE> data;
};
// Owns the request between the arrival of the view message and the start of the replay.
std::unique_ptr<PlayOptions> g_kept;

CMDIChildWnd* ActiveChild(BOOL* pbMaximized) {
    CMainFrame* main = FrbMainFrame();
    return main ? main->MDIGetActive(pbMaximized) : nullptr;
}

} // namespace

// The hook may change the count and mode of the request, and cancels the play by returning FALSE.
// While it is empty, the request goes ahead with its defaults.
std::function<BOOL(CFrbView&, FrbPlayMacroRequest&)>& FrbPlayMacroHook() {
    static std::function<BOOL(CFrbView&, FrbPlayMacroRequest&)> hook;
    return hook;
}

// Called with the stored bytes after a recording was stopped with the button and kept; a discarded
// one does not reach it.
std::function<void(const std::vector<BYTE>&)>& FrbMacroAddedHook() {
    static std::function<void(const std::vector<BYTE>&)> hook;
    return hook;
}

// Gives the queue limit for run i of nCount. Mode 1 grows and mode 2 shrinks; other modes have no
// limit. With 10 queues over 4 frames r is 2.5, so mode 1 gives 2, 5, 7, 10 and mode 2 gives 10,
// 8, 5, 3. The inner maximum keeps at least one queue when there are more frames than queues, but
// a total of 0 still gives 0.
int FrbMacroQueueLimit(int nMode, int nTotal, int nCount, int i) {
    if (nMode != 1 && nMode != 2)
        return INT_MAX;
    const double r = nCount > 0 ? double(nTotal) / double(nCount) : double(nTotal);
    if (nMode == 1)
        return std::min(nTotal, std::max(1, int(std::trunc(r * (i + 1)))));
    return std::min(nTotal, std::max(1, nTotal - int(std::trunc(r * i))));
}

// ---- recording hooks ----------------------------------------------------------------

void FrbMacroRecordPress(CzPaintBase* pTool, POINT pt, int nPressure) {
    if (!g_bFrbMacroRecording || !pTool)
        return;
    CPaintMacro& macro = FrbPaintMacro();
    FrbMacroEvent e;
    e.x = pt.x;
    e.y = pt.y;
    e.nFlags = nPressure;
    // Any one of the three flags turns this press into a tool event with a snapshot of the
    // options, taking the place of the plain down event. All three are cleared together, so the
    // following presses stay small until something changes again.
    if (g_bFrbBrushRebuilt || pTool->m_bNewOptions || macro.m_bOptionsNeeded) {
        g_bFrbBrushRebuilt = 0;
        pTool->m_bNewOptions = 0;
        macro.m_bOptionsNeeded = 0;
        e.nKind = FRB_MACRO_TOOL;
        pTool->fnGetToolID(&e.nToolId);
        int size = 0;
        // The first call, without a buffer, only asks for the size; the second one fills the
        // options.
        pTool->fnGetOptions(&size, nullptr);
        e.options.assign(size_t(std::max(size, 0)), 0);
        if (size <= 0 || !pTool->fnGetOptions(&size, e.options.data())) {
            Record(1001, 2);
            return;
        }
    } else {
        e.nKind = FRB_MACRO_DOWN;
    }
    macro.fnAddEvent(e);
}

void FrbMacroRecordMove(POINT pt, int nPressure) {
    if (!g_bFrbMacroRecording)
        return;
    FrbMacroEvent e;
    e.nKind = FRB_MACRO_MOVE;
    e.x = pt.x;
    e.y = pt.y;
    e.nFlags = nPressure;
    FrbPaintMacro().fnAddEvent(e);
}

// The release goes through fnCloseStroke instead of fnAddEvent, since it ends the stroke begun by
// the last press.
void FrbMacroRecordRelease(POINT pt, int nPressure) {
    if (!g_bFrbMacroRecording)
        return;
    FrbMacroEvent e;
    e.x = pt.x;
    e.y = pt.y;
    e.nFlags = nPressure;
    FrbPaintMacro().fnCloseStroke(e);
}

// ---- starting and stopping -----------------------------------------------------------

int CPaintBaseTool::fnStartMacroRecord(CFrbView* pView) {
    CPaintMacro& macro = FrbPaintMacro();
    if (!macro.fnBeginRecording(pView))
        return 0;
    // Forces the first press to record the tool and its options, so that the macro does not depend
    // on the tool settings at replay time.
    macro.m_bOptionsNeeded = 1;
    CzPaintBase::fnSetMacroStatus(1, 0);
    macro.fnHideBars();
    BOOL maximized = FALSE;
    CMDIChildWnd* child = ActiveChild(&maximized);
    // Clears what an earlier recording left, so that the end never restores states belonging to
    // another window.
    g_recording = RecordingState{};
    if (child) {
        g_recording.child = child->m_hWnd;
        g_recording.wasMaximized = maximized;
        if (!maximized)
            FrbMainFrame()->MDIMaximize(child);
        // The state of each item is read before the item is greyed, since afterwards the original
        // could not be told. Positions are used because separators and submenus have no usable
        // command id.
        if (HMENU sys = ::GetSystemMenu(child->m_hWnd, FALSE)) {
            const int n = ::GetMenuItemCount(sys);
            try {
                g_recording.menuStates.resize(size_t(std::max(n, 0)));
            } catch (const std::bad_alloc&) {
                return Record(1001, 1);
            }
            for (int i = 0; i < n; ++i) {
                g_recording.menuStates[size_t(i)] = ::GetMenuState(sys, UINT(i), MF_BYPOSITION);
                ::EnableMenuItem(sys, UINT(i), MF_BYPOSITION | MF_GRAYED);
            }
        }
        if (CMainFrame* main = FrbMainFrame())
            main->DrawMenuBar();
    }
    // Set last: while it is set the document window takes no system commands.
    g_bFrbMacroRecording = 1;
    return 1;
}

// Ends the recording and undoes what fnStartMacroRecord did to the bars, menu and window. Returns
// what fnFinishRecording reports, nonzero when a macro was kept.
int CPaintBaseTool::fnEndMacroRecord(BOOL bDiscard) {
    // Flushed first, while the recording flag is still set, so that hooks called by the flush can
    // still add their events.
    if (m_pTool)
        m_pTool->fnFlush(1, 1);
    CPaintMacro& macro = FrbPaintMacro();
    const int kept = macro.fnFinishRecording(bDiscard);
    CzPaintBase::fnSetMacroStatus(0, 0);
    g_bFrbMacroRecording = 0;
    macro.fnShowBars();
    // The document window may have been destroyed during the recording, so its handle is checked
    // before use. Only the greyed and disabled bits are put back, by the same positions they were
    // read from.
    if (g_recording.child && ::IsWindow(g_recording.child)) {
        if (HMENU sys = ::GetSystemMenu(g_recording.child, FALSE))
            for (size_t i = 0; i < g_recording.menuStates.size(); ++i)
                ::EnableMenuItem(sys, UINT(i),
                                 MF_BYPOSITION | (g_recording.menuStates[i] & (MF_GRAYED | MF_DISABLED)));
        // Restored only if the start had to maximise the window; one that was already maximised
        // stays so.
        if (!g_recording.wasMaximized)
            if (CMainFrame* main = FrbMainFrame())
                main->MDIRestore(CWnd::FromHandle(g_recording.child));
    }
    g_recording = RecordingState{};
    if (CMainFrame* main = FrbMainFrame())
        main->DrawMenuBar();
    return kept;
}

// Abandons a running recording from outside the button: the events are discarded and the frame
// image is put back. Does nothing when no recording runs.
void CFrbView::fnStopMacroRecord() {
    if (!g_bFrbMacroRecording)
        return;
    CMainFrame* main = FrbMainFrame();
    // Both panels have a Record button. BM_SETCHECK changes the check mark without sending a
    // click, so fnOnRecordButton is not entered from here.
    for (int id : {508, 509}) {
        auto* panel = main ? dynamic_cast<CPaintBaseTool*>(main->m_wndOptTool.fnGetPanel(id)) : nullptr;
        if (!panel)
            continue;
        if (CWnd* record = panel->GetDlgItem(1304))
            ::SendMessage(record->m_hWnd, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    auto* panel = main ? dynamic_cast<CPaintBaseTool*>(main->m_wndOptTool.fnGetPanel(508)) : nullptr;
    if (panel)
        panel->fnEndMacroRecord(TRUE);
    else
        g_bFrbMacroRecording = 0;
    FrbPaintMacro().fnRestoreFrameImage();
    // The undo steps gathered while recording describe an image that has just been replaced, so
    // they cannot stay.
    if (CFrbDoc* doc = GetDocument())
        doc->m_undo.fnClear();
}

// The Record button: down asks and starts, up stops and keeps the macro.
void CPaintBaseTool::fnOnRecordButton() {
    CWnd* button = GetDlgItem(1304);
    const BOOL down = button && ::SendMessage(button->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
    CFrbView* view = FrbActiveView();
    c32ResetDLLErrInfo();
    if (down) {
        if (!view) {
            zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(28261).c_str());
            ::SendMessage(button->m_hWnd, BM_SETCHECK, BST_UNCHECKED, 0);
            return;
        }
        // The order matters: pending work is finished before the question, and recording starts
        // only after OK. The first step that fails skips the rest, and the button goes up again. A
        // plain Cancel leaves no error set, so no error message follows.
        if (!view->fnFinishPending(FALSE) ||
            zlShowMessageText(nullptr, MB_OKCANCEL | MB_ICONEXCLAMATION, FrbString(28344).c_str()) != IDOK ||
            !fnStartMacroRecord(view)) {
            ::SendMessage(button->m_hWnd, BM_SETCHECK, BST_UNCHECKED, 0);
            if (c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
                zlShowErrMessage(nullptr);
            return;
        }
        view->GetDocument()->m_undo.fnClear();
        return;
    }
    if (!g_bFrbMacroRecording)
        return;
    CPaintMacro& macro = FrbPaintMacro();
    const int kept = fnEndMacroRecord(FALSE);
    std::vector<BYTE> block;
    if (kept)
        block = macro.fnStored();
    else
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(24044).c_str());
    if (kept && FrbMacroAddedHook())
        FrbMacroAddedHook()(block);
    // The frame image is put back before the macro may be played, so the replay paints on the
    // picture as it was before recording and not over the recorded strokes.
    macro.fnRestoreFrameImage();
    if (view && view->GetDocument())
        view->GetDocument()->m_undo.fnClear();
    // This only posts the request; the replay itself runs after this handler has returned to the
    // message loop.
    if (kept && view && FrbSettingsValues().bMacroPlay)
        PlayMacroFromData(view, block.data(), int(block.size()));
}

// ---- replay -----------------------------------------------------------------------------

int CPaintBaseTool::fnReplayMacro(CFrbView* pView, int x, int y, int nCount, int nMode, BOOL bKeepUndo) {
    // Plays the prepared macro on nCount successive frames from the current one. It succeeds or
    // fails as a whole: with bKeepUndo a failure puts every saved frame back, without it the
    // frames already painted keep their strokes. Returns 0 on failure.
    CPaintMacro& macro = FrbPaintMacro();
    CFrbDoc* doc = pView ? pView->GetDocument() : nullptr;
    int events = 0, queues = 0;
    if (!doc || nCount < 1 || !macro.fnPreparePlay(&events, &queues)) {
        macro.fnReleasePlay();
        zlShowErrMessage(nullptr);
        return 0;
    }
    CzPaintBase::fnSetMacroStatus(2, 0);
    // Without undo the earlier steps go too, since they would no longer match the frames about to
    // be painted.
    if (!bKeepUndo) {
        doc->m_undo.fnClear();
        if (CMainFrame* main = FrbMainFrame())
            main->fnBroadcast(WM_FRB_UNDO, 4, reinterpret_cast<LPARAM>(doc), FALSE);
    }
    pView->BeginWaitCursor();
    // One progress unit per event and frame; a macro with no events still counts as one, so the
    // range is never 0.
    FrbBeginProgress(nullptr, nCount * std::max(events, 1));
    auto backups = bKeepUndo ? std::make_unique<CFrameBackupRecord>() : nullptr;
    const int start = pView->m_nCurFrame;
    CFrbPaintCallBack& cb = FrbPaintCallBack();
    BOOL ok = TRUE;
    int done = 0;
    g_bFrbMacroStop = 0;
    for (int i = 0; i < nCount && ok; ++i) {
        CFrameLayer* layer = doc->fnGetLayer(pView->m_nCurFrame);
        if (!layer) {
            ok = Record(3200, 8);
            break;
        }
        layer->fnMarkChanged(FRB_CHANGED_ALL);
        CzPaintBase::fnSetMacroStatus(2, 0);
        // The limit is set anew for each frame, which is what makes the stroke grow or shrink
        // along the run in modes 1 and 2.
        CzPaintBase::fnSetMacroMaxQueues(FrbMacroQueueLimit(nMode, queues, nCount, i));
        // The frame is saved before the macro paints on it; a frame that cannot be saved is not
        // painted, since it could not be put back.
        if (!fnChooseTarget(pView) || (backups && !backups->fnSave(*doc, pView->m_nCurFrame))) {
            ok = FALSE;
            break;
        }
        // The replay is one undo step: its strokes keep no tiles of their own.
        cb.m_bUndo = 0;
        macro.m_bStopWithoutAsking = g_bFrbMacroStop;
        if (macro.fnPlayOnFrame(&cb, pView, x, y, m_hTargetImage, m_hTargetMask) <= 0) {
            ok = FALSE;
            break;
        }
        ++done;
        if (i + 1 < nCount) {
            // A run past the last frame fails as a whole.
            if (pView->m_nCurFrame >= doc->m_nLast) {
                ok = Record(3200, 9);
                break;
            }
            if (!pView->fnStepFrame(2))
                ok = FALSE;
        }
    }
    // Back to the first frame before the undo step is added or the rollback runs.
    if (pView->m_nCurFrame != start)
        pView->fnGoToFrame(start, FALSE);
    macro.fnRecoverToolOptions();
    if (backups) {
        if (ok) {
            // The undo list takes over the record when it accepts it. On refusal the pointer goes
            // back into backups, so that the rollback below can use it and free it.
            CFrameBackupRecord* rec = backups.release();
            if (!doc->m_undo.fnAddUndo(0, kReplayUndoName, FrbFrameBackupUndoProc, rec, pView, TRUE)) {
                backups.reset(rec);
                ok = FALSE;
            }
        }
        if (!ok) {
            // What was replayed goes back.
            CFrbUndo entry(kReplayUndoName, FrbFrameBackupUndoProc, nullptr, start);
            FrbSwapBackups(*backups, entry, *doc, pView, UNDO_ACTION_UNDO);
            backups.reset();
        }
    }
    if (ok) {
        doc->SetModifiedFlag(TRUE);
        doc->fnFramesChanged(start, nCount, 0);
    }
    // From here on success and failure share the same clean-up, so the progress, macro status and
    // wait cursor are ended on both paths.
    FrbEndProgress();
    macro.fnClearEvents();
    CzPaintBase::fnSetMacroStatus(0, 0);
    macro.fnReleasePlay();
    pView->EndWaitCursor();
    pView->Invalidate(FALSE);
    if (!ok && c32GetDLLErrorInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        zlShowErrMessage(nullptr);
    (void)done;
    return ok;
}

// ---- starting a macro from its data ---------------------------------------------------

int PlayMacroFromData(CFrbView* pView, const void* pData, int nSize) {
    // Returns 1 when the replay was posted, 0 when there is nothing to play or no memory, and -1
    // when the hook or the user cancelled. The data is copied, so the caller may free its own at
    // once.
    CFrbDoc* doc = pView ? pView->GetDocument() : nullptr;
    if (!doc || !pData || nSize <= 0)
        return 0;
    FrbPlayMacroRequest req;
    // The frames from the current one to the last, both included: on frame 3 with last frame 10
    // that is 8. The count is clamped to it after the hook, so a hook cannot ask for more.
    req.nMaxCount = std::max(1, doc->m_nLast - pView->m_nCurFrame + 1);
    auto& hook = FrbPlayMacroHook();
    if (hook && !hook(*pView, req))
        return -1;
    req.nCount = std::clamp(req.nCount, 1, req.nMaxCount);
    const FrbSettings& s = FrbSettingsValues();
    int undo = s.bEnableUndo;
    // Asked only when undo is on and the run reaches the frame limit from the settings. No keeps
    // undo, Yes plays without it, Cancel drops the play.
    if (undo && s.bEnableSkip && req.nCount >= s.nFrameSkip) {
        const int answer = zlShowMessageText(nullptr, MB_YESNOCANCEL | MB_ICONQUESTION, FrbString(28042).c_str());
        if (answer == IDCANCEL)
            return -1;
        undo = answer == IDNO;
    }
    auto* opt = new (std::nothrow) PlayOptions;
    if (!opt)
        return 0;
    opt->nCount = req.nCount;
    opt->nMode = req.nMode;
    opt->bPickStart = req.bPickStart;
    opt->bUndo = undo;
    const BYTE* p = static_cast<const BYTE*>(pData);
    opt->data.assign(p, p + nSize);
    // Ownership travels with the pointer in lParam; FrbOnViewPost puts it into g_kept. The zero
    // wParam makes the start position 0, 0.
    pView->PostMessage(WM_FRB_VIEWPOST, 0, reinterpret_cast<LPARAM>(opt));
    return 1;
}

LRESULT FrbOnViewPost(CFrbView* pView, WPARAM wParam, LPARAM lParam) {
    DropFloatingLayers(TRUE);
    // An lParam of -1 drops the kept request without playing; any other nonzero value is taken as
    // a PlayOptions pointer and replaces the kept one.
    if (lParam == -1) {
        g_kept.reset();
        return 0;
    }
    if (lParam)
        g_kept.reset(reinterpret_cast<PlayOptions*>(lParam));
    if (!g_kept)
        return 0;
    // Moved out before the replay, so g_kept is empty while it runs and the data is freed on every
    // way out of this function.
    std::unique_ptr<PlayOptions> opt = std::move(g_kept);
    CPaintMacro& macro = FrbPaintMacro();
    c32ResetDLLErrInfo();
    macro.fnClearEvents();
    CMainFrame* main = FrbMainFrame();
    auto* panel = main ? dynamic_cast<CPaintBaseTool*>(main->m_wndOptTool.fnGetPanel(508)) : nullptr;
    if (!panel || !macro.fnSetStoredMacro(int(opt->data.size()), opt->data.data())) {
        zlShowErrMessage(nullptr);
        return 0;
    }
    g_bFrbMacroPlaying = 1;
    // The position is packed into wParam as two 16-bit halves. The cast to short keeps the sign,
    // so a low word of 0xFFFE arrives as -2 and not 65534.
    panel->fnReplayMacro(pView, int(short(LOWORD(wParam))), int(short(HIWORD(wParam))), opt->nCount, opt->nMode,
                         opt->bUndo);
    g_bFrbMacroPlaying = 0;
    return 0;
}

// ---- the view's side ---------------------------------------------------------------------

LRESULT CFrbView::OnViewPost(WPARAM wParam, LPARAM lParam) {
    return FrbOnViewPost(this, wParam, lParam);
}

void CFrbView::OnStopMacro() {
    // A recording is ended here at once and discarded, after the message. A replay is only
    // flagged, and fnReplayMacro passes the flag on when it begins the next frame.
    if (g_bFrbMacroRecording) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONINFORMATION, FrbString(24059).c_str());
        fnStopMacroRecord();
    } else if (g_bFrbMacroPlaying) {
        g_bFrbMacroStop = 1;
    }
}
