// The frame view's commands 33301-33400: stepping between frames and cue
// points, playing the range, the play range or the area around the current
// frame, and the dialogs that set the document's frame options.
#include "paintapp/tools/PlayCommands.h"

#include <algorithm>
#include <cstring>

#include "files/proxycache/Pfm.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbDoc.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/SaveVideo.h"
#include "paintapp/document/Settings.h"
#include "paintapp/playback/PlayPreview.h"
#include "paintapp/tools/FrbView.h"
#include "platform/mfc/CMenu.h"
#include "platform/mm/MciWnd.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/suite/zfccomm/ZlMciWnd.h"
#include "platform/user/User.h"

namespace {

constexpr int kModule = 14033;
HWND g_playWindow = nullptr;

// Called when a command returns failure. Without a record, or with code 5200 in it, no message
// appears, so a command can end with FALSE and stay quiet.
void ShowRecordedError() {
    int code = 0;
    if (c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr) && code != 5200)
        zlShowErrMessage(nullptr);
}

// Mouse messages that came in while a play ran are not for the view.
void DropQueuedMouse() {
    // The range runs from the mouse move to the middle button's double click, so wheel and
    // keyboard messages stay queued. The null window makes this reach the messages of every window
    // of the thread.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE)) {
    }
}

void Broadcast(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (CMainFrame* main = FrbMainFrame())
        main->fnBroadcast(msg, wParam, lParam, FALSE);
}

} // namespace

// Made on the first call. A hook that was not set is an empty std::function, which tests false and
// throws when called, so the handlers test it first.
FrbPlayDialogs& FrbPlayDialogHooks() {
    static FrbPlayDialogs hooks;
    return hooks;
}

// Returns the handle as stored. It is not cleared here when the window goes by other means, so a
// caller has to test it with IsWindow.
HWND FrbPlayWindow() {
    return g_playWindow;
}

void FrbClosePlayWindow() {
    if (g_playWindow && ::IsWindow(g_playWindow) && ::IsWindowVisible(g_playWindow))
        zlMCIWndDestroy(g_playWindow);
    g_playWindow = nullptr;
}

// ---- stopping -------------------------------------------------------------------------

void CFrbView::fnStopPlaying(BOOL bByUser) {
    CFrbDoc* doc = GetDocument();
    // The document's player may be running for another view. That play then goes on, and just this
    // view's own flag is cleared.
    if (doc && doc->m_pPlay && doc->m_pPlay->m_bPlaying && doc->m_pPlay->m_pView == this)
        doc->m_pPlay->fnStop(bByUser ? 0 : 0);
    m_bPlaying = 0;
}

void CFrbView::fnStopAreaPlay() {
    CFrbDoc* doc = GetDocument();
    if (doc && doc->m_pPlay && doc->m_pPlay->m_bAreaPlaying && doc->m_pPlay->m_pView == this)
        doc->m_pPlay->fnEndAreaPlay();
    m_bAreaPlaying = 0;
}

// ---- playing --------------------------------------------------------------------------

BOOL CFrbView::fnPlayRange(int nFirst, int nLast, int bFromStart) {
    // Picks the way to play from the settings. With nPlayOn 1 the range is played from one file in
    // a media window; otherwise nPlayBy 1 plays the preview files and nPlayBy 2 the composed
    // frames. Other values play nothing and count as success.
    CFrbDoc* doc = GetDocument();
    // g_playWindow holds a single handle, so the window of the last play has to go before a new
    // one is stored.
    FrbClosePlayWindow();
    CPlayPreview* play = doc ? doc->fnGetPlay() : nullptr;
    if (!play) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 2, 2);
        return FALSE;
    }
    const FrbSettings& s = FrbSettingsValues();
    if (s.nPlayOn == 1) {
        if (!doc->fnPlay(nFirst, nLast, TRUE))
            return FALSE;
        char path[MAX_PATH] = {};
        // The lock serves to learn the file's path and is given back before the window opens it.
        // Without an id in the first segment the path stays empty.
        if (play->m_segs[0].nId && pfmLockPrvFile(doc->m_nPreviewProject, play->m_segs[0].nId, path))
            pfmUnlockPrvFile(doc->m_nPreviewProject, play->m_segs[0].nId);
        CMainFrame* main = FrbMainFrame();
        g_playWindow = zlMCIWndCreate(main ? main->m_hWnd : nullptr, 0x80CF8070, path);
        // This failure has its own message, which names the path. TRUE is returned because FALSE
        // would make OnPlayCommand go on to the recorded error.
        if (!g_playWindow || !MCIWndCanPlay(g_playWindow)) {
            zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbFormat(24061, path).c_str());
            return TRUE;
        }
        if (main)
            z32MoveWindow(g_playWindow, main->m_hWnd, 0);
        ::ShowWindow(g_playWindow, SW_SHOW);
        ::SetForegroundWindow(g_playWindow);
        MCIWndSetRepeat(g_playWindow, FrbPlayLoop());
        MCIWndPlay(g_playWindow);
        return TRUE;
    }
    if (s.nPlayBy == 1) {
        if (!doc->fnPlay(nFirst, nLast, FALSE))
            return FALSE;
        return play->fnPlayPreviewFiles(this, nFirst, nLast, bFromStart) ? TRUE : FALSE;
    }
    if (s.nPlayBy == 2) {
        BeginFrameSequence();
        const int ok = play->fnPlayComposed(this, nFirst, nLast, bFromStart);
        // The result was kept in ok, so the sequence is closed after a failed play as well.
        EndFrameSequence();
        return ok ? TRUE : FALSE;
    }
    return TRUE;
}

BOOL CFrbView::fnStartAreaPlay() {
    CFrbDoc* doc = GetDocument();
    CPlayPreview* play = doc ? doc->fnGetPlay() : nullptr;
    if (!play) {
        c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 3, 1);
        return FALSE;
    }
    return play->fnPlayArea(this) ? TRUE : FALSE;
}

namespace {

// 33302 and 33303: the whole range or the play range.
BOOL Play(CFrbView& view, UINT nID) {
    CFrbDoc* doc = view.GetDocument();
    int first = doc->m_nFirst, last = doc->m_nLast;
    // A negative m_nPlayIn means that no play range is set. 33303 then covers the whole range like
    // 33302, but still with the from-start flag.
    if (nID == 33303 && doc->m_nPlayIn >= 0) {
        first = doc->m_nPlayIn;
        last = doc->m_nPlayOut;
        // A play range of one frame has nothing to play. With 12 to 12 the view goes to frame 12
        // and, when bResetFrame is set, straight back to the frame it showed before.
        if (first >= last) {
            const int back = view.m_nCurFrame;
            BOOL ok = view.fnGoToFrame(first, TRUE);
            if (ok && FrbSettingsValues().bResetFrame)
                ok = view.fnGoToFrame(back, TRUE);
            return ok;
        }
    }
    const int fromStart = nID == 33303 ? 1 : 0;
    BOOL ok = TRUE;
    // Under these conditions the base's own file is played. Once the document's modified flag is
    // set, the same command goes through fnPlayRange instead.
    if (doc->m_nBaseKind == 1 && doc->m_nSourceKind == 1 && !doc->fnGetModifiedFlag() &&
        FrbSettingsValues().nPlayOn == 2 && doc->m_pBase) {
        CPlayPreview* play = doc->fnGetPlay();
        if (!play) {
            c32SetDLLErrInfo(nullptr, 1001, 2, kModule, 1, 1);
            return FALSE;
        }
        VIOSAVEINFO& o = FrbPlayOptions();
        VideoSaveSource source;
        doc->fnFillSaveInfo(source, o, 2);
        doc->m_pBase->fnGetPath(o.szFileName);
        ok = play->fnPlayBaseVideo(&view, first, last, fromStart, doc->m_pBase->m_nFirst);
        // FrbPlayOptions hands out one shared object that PreviewOptions uses too, so the base's
        // path must not stay in it.
        o.szFileName[0] = 0;
    } else {
        ok = view.fnPlayRange(first, last, fromStart);
    }
    DropQueuedMouse();
    return ok;
}

// 33327: the video library's preview options with the kind and the
// fields a preview does not give marked as not given.
void PreviewOptions(CFrbView& view) {
    VIOSAVEINFO& o = FrbPlayOptions();
    CFrbDoc* doc = view.GetDocument();
    VideoSaveSource source;
    if (doc)
        doc->fnFillSaveInfo(source, o, 2);
    // The name field is borrowed to carry text 24047 into the dialog. The real name is kept here
    // and put back afterwards; the other fields set below are not put back.
    char keep[sizeof o.szFileName];
    std::memcpy(keep, o.szFileName, sizeof keep);
    std::snprintf(o.szFileName, sizeof o.szFileName, "%s", FrbString(24047).c_str());
    o.dwHostCaps = 4;
    o.dwStreams = 0xFFFFFFFFu;
    o.dwRate = 0xFFFFFFFFu;
    o.wWidth = o.wHeight = o.w36 = 0xFFFF;
    o.wChannels = o.wBitsPerSample = 0xFFFF;
    o.dwSamplesPerSec = 0xFFFFFFFFu;
    zVideoShowPreviewOption(view.m_hWnd, &o);
    std::memcpy(o.szFileName, keep, sizeof keep);
}

void AddCue(CFrbView& view) {
    CFrbDoc* doc = view.GetDocument();
    auto& hook = FrbPlayDialogHooks().addCue;
    int frame = view.m_nCurFrame;
    std::string name;
    if (!hook || !hook(view, frame, name))
        return;
    // The dialog may have changed the frame, so the check and the new cue point use its values and
    // not the view's current frame.
    if (doc->fnHasCuePoint(frame, name.c_str())) {
        zlShowMessageText(nullptr, MB_OK | MB_ICONEXCLAMATION, FrbString(26001).c_str());
        return;
    }
    if (doc->fnAddCuePoint(frame, name.c_str()))
        Broadcast(WM_FRB_CUES, 0, reinterpret_cast<LPARAM>(&view));
}

// The dialog works on the copy s. Its apply button shows settings at once in back mode 1;
// accepting stores s and marks the change, and cancelling after an apply puts the earlier settings
// back. The view's own back mode returns in both cases.
void Onion(CFrbView& view) {
    CFrbDoc* doc = view.GetDocument();
    auto& hook = FrbPlayDialogHooks().onion;
    if (!hook)
        return;
    const COnionSkin before = doc->m_onion;
    const int mode = view.m_nBackMode;
    COnionSkin s = before;
    bool applied = false;
    auto apply = [&](const COnionSkin& now) {
        applied = true;
        if (CFrbDoc* active = FrbActiveDoc())
            active->m_onion = now;
        view.fnSetBackMode(1);
        doc->UpdateAllViews(nullptr);
    };
    if (hook(view, s, apply)) {
        doc->m_onion = s;
        doc->fnSetChangeFlags(1024);
    } else if (applied) {
        doc->m_onion = before;
    }
    view.fnSetBackMode(mode);
    view.UpdateWindow();
    doc->UpdateAllViews(nullptr);
    // A view that was in mode 1 already saw no change of mode, so the others need no notice.
    if (applied && mode != 1)
        Broadcast(WM_FRB_FILLMODE, WPARAM(mode), 0);
}

void LayerTransparency(CFrbView& view) {
    CFrbDoc* doc = view.GetDocument();
    auto& hook = FrbPlayDialogHooks().layerTransparency;
    CFrameLayer* layer = doc->fnGetLayer(view.m_nCurFrame);
    if (!hook || !layer)
        return;
    int value = layer->m_nTransparency, all = 0;
    if (!hook(view, value, all))
        return;
    // One loop serves both cases: for a single frame from and to are equal and the count reported
    // below is 1. Frames without a layer are passed over.
    const int from = all ? doc->m_nFirst : view.m_nCurFrame, to = all ? doc->m_nLast : view.m_nCurFrame;
    for (int f = from; f <= to; ++f)
        if (CFrameLayer* L = doc->fnGetLayer(f))
            L->m_nTransparency = value;
    doc->UpdateAllViews(nullptr);
    doc->fnFramesChanged(from, to - from + 1, 1);
}

void Background(CFrbView& view) {
    CFrbDoc* doc = view.GetDocument();
    auto& hook = FrbPlayDialogHooks().background;
    COLORREF cr = doc->m_crBack;
    if (!hook || !hook(view, cr))
        return;
    CMainFrame* main = FrbMainFrame();
    const COLORREF filtered = zlColorFilter(cr, GetColorFilterMode(), main ? main->m_hWnd : nullptr, TRUE);
    doc->m_crBack = filtered;
    // When the colour picked was tool colour 3 and the filter altered it, the tool colour follows,
    // so the two stay equal.
    if (cr == GetToolColor(3) && filtered != cr)
        SetToolColor(3, filtered);
    // The plain background picture holds the old colour. It is freed and built again at the
    // document's size, before the repaint below.
    doc->m_bgFrame.bufFree();
    BYTE bg[3];
    FrbColorBytes(filtered, bg);
    FrbAllocBuf(doc->m_bgFrame, 24, doc->m_nWidth, doc->m_nHeight, 1, bg);
    view.Invalidate(FALSE);
    view.UpdateWindow();
    doc->fnFramesChanged(doc->m_nFirst, doc->m_nLast - doc->m_nFirst + 1, 1);
    // This view has just been painted, and passing it as the sender leaves it out here.
    doc->UpdateAllViews(&view);
}

void PlayRangeDialog(CFrbView& view) {
    CFrbDoc* doc = view.GetDocument();
    auto& hook = FrbPlayDialogHooks().playRange;
    int in = doc->m_nPlayIn >= 0 ? doc->m_nPlayIn : doc->m_nFirst;
    int out = doc->m_nPlayIn >= 0 ? doc->m_nPlayOut : doc->m_nLast;
    if (!hook || !hook(view, in, out))
        return;
    in = std::clamp(in, doc->m_nFirst, doc->m_nLast);
    // The start is limited first because it is the lower bound for the end. In a document of
    // frames 1 to 50, an answer of 60 to 20 becomes 50 to 50.
    out = std::clamp(out, in, doc->m_nLast);
    // The whole range is stored as -1, -1, the form for no play range. Doing this before the
    // comparison below means that choosing the whole range when none was set changes nothing.
    if (in == doc->m_nFirst && out == doc->m_nLast)
        in = out = -1;
    if (in == doc->m_nPlayIn && out == doc->m_nPlayOut)
        return;
    doc->m_nPlayIn = in;
    doc->m_nPlayOut = out;
    if (CMainFrame* main = FrbMainFrame())
        if (main->m_wndFrameStrip.m_hWnd)
            main->m_wndFrameStrip.SendMessage(WM_FRB_DOCVIEW, 1, reinterpret_cast<LPARAM>(&view));
    doc->fnSetChangeFlags(32);
}

} // namespace

void CFrbView::OnPlayCommand(UINT nID) {
    CFrbDoc* doc = GetDocument();
    // Stopping comes before the checks below, so it does not wait for pending work. When nothing
    // plays, 33301 falls through to the switch and does nothing there.
    if (nID == 33301 && (fnIsPlaying() || fnIsAreaPlaying())) {
        if (fnIsPlaying())
            fnStopPlaying(FALSE);
        else
            fnStopAreaPlay();
        return;
    }
    const BOOL finishGrabber = (nID >= 33301 && nID <= 33304) || (nID >= 33328 && nID <= 33331);
    // The tests run from left to right and the first that fails drops the command without a
    // message. The ids in finishGrabber differ just in the argument given to fnFinishPending.
    if (!doc || !fnFinishPending(!finishGrabber) || !ConfirmStopMacro() || !doc->fnCheckFilesExist())
        return;
    if (nID >= 33328 && nID <= 33331) {
        OnFrameCommand(nID);
        return;
    }
    // Clears older errors, so that ShowRecordedError at the end can't show one left by an earlier
    // command.
    c32ResetDLLErrInfo();
    BOOL ok = TRUE;
    switch (nID) {
    case 33302:
    case 33303:
        ok = Play(*this, nID);
        break;
    case 33304:
        ok = fnStartAreaPlay();
        break;
    // The step codes do not follow the order of the ids: 33305 to 33308 give 5, 3, 2 and 4, while
    // 33334 and 33335 give 0 and 1.
    case 33305:
        ok = fnStepFrame(5);
        break;
    case 33306:
        ok = fnStepFrame(3);
        break;
    case 33307:
        ok = fnStepFrame(2);
        break;
    case 33308:
        ok = fnStepFrame(4);
        break;
    case 33334:
        ok = fnStepFrame(0);
        break;
    case 33335:
        ok = fnStepFrame(1);
        break;
    case 33309:
        // The flag belongs to the whole program. The document gets a copy after the switch, so
        // both hold the new value.
        FrbPlayLoop() = !FrbPlayLoop();
        doc->m_bPlayLoop = FrbPlayLoop();
        Broadcast(WM_FRB_VIEWOPTION, 0, reinterpret_cast<LPARAM>(this));
        break;
    case 33321: {
        int frame = m_nCurFrame;
        auto& hook = FrbPlayDialogHooks().goTo;
        if (hook && hook(*this, frame))
            ok = fnGoToFrame(frame, TRUE);
        break;
    }
    case 33322:
        if (FrbPlayDialogHooks().cueList)
            FrbPlayDialogHooks().cueList(*this);
        break;
    case 33323:
        Onion(*this);
        break;
    case 33324: {
        // The dialog edits a copy, so a cancelled one leaves the document's settings as they were.
        CPlayAroundRange a = doc->m_areaPlay;
        auto& hook = FrbPlayDialogHooks().area;
        if (hook && hook(*this, a)) {
            doc->m_areaPlay = a;
            doc->fnSetChangeFlags(512);
        }
        break;
    }
    case 33325:
        LayerTransparency(*this);
        break;
    case 33326:
        Background(*this);
        break;
    case 33327:
        PreviewOptions(*this);
        break;
    case 33332:
        PlayRangeDialog(*this);
        break;
    case 33333:
        AddCue(*this);
        break;
    default:
        break;
    }
    if (!ok)
        ShowRecordedError();
}

void CFrbView::OnUpdatePlayCommand(CCmdUI* pCmdUI) {
    const UINT id = pCmdUI->m_nID;
    if (pCmdUI->m_pMenu) {
        // The menu's first item follows the recording too.
        const UINT first = pCmdUI->m_pMenu->GetMenuItemID(0);
        if (first != id)
            pCmdUI->m_pMenu->EnableMenuItem(0, MF_BYPOSITION | (g_bFrbMacroRecording ? MF_GRAYED : MF_ENABLED));
    }
    // While a macro is recorded every command that comes here is disabled, the stop command
    // included, and the tests below are not reached.
    if (g_bFrbMacroRecording) {
        pCmdUI->Enable(FALSE);
        return;
    }
    const BOOL playing = fnIsPlaying() || fnIsAreaPlaying();
    const CFrbDoc* doc = GetDocument();
    // The single ids must be tested before the range, since 33327 lies inside it. Ids from 33332
    // on reach the last branch and stay enabled during a play.
    if (id == 33301)
        pCmdUI->Enable(playing);
    else if (id == 33327)
        pCmdUI->Enable(zVideoGetFileFmtNum() > 0);
    else if (id == 33331)
        pCmdUI->Enable(!playing && doc && doc->m_nBaseKind == 1);
    else if (id >= 33302 && id <= 33330)
        pCmdUI->Enable(!playing);
    else
        pCmdUI->Enable(TRUE);
    if (id == 33309)
        pCmdUI->SetCheck(FrbPlayLoop() ? 1 : 0);
}
