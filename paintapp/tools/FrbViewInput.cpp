// The frame view's input: the mouse and keys go to the current tool panel,
// and the edit commands undo, redo, copy the previous frame's layer and
// choose the edit target.
#include <algorithm>
#include <cstdio>
#include <string>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndo.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/GrabberTool.h"
#include "paintapp/tools/PlayCommands.h"
#include "paintapp/tools/ClipCommands.h"
#include "paintapp/tools/SelCommands.h"
#include "paintapp/tools/SelectTool.h"
#include "paintapp/tools/Transform.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/Tool.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CMenu.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/kernel/Threads.h"
#include "platform/user/User.h"

namespace {

// Tool number to go back to when the held C or Z is released. Zero means no temporary switch is in
// effect.
int g_nRemembered = 0;
// Also serves as the flag that the hook is set: OnKeyDown installs one only while this is null.
HHOOK g_hTemporaryHook = nullptr;
// Arrow key-downs since the last arrow key-up: the cursor moves faster the
// longer a key is held.
int g_nCursorKeyDowns = 0;

// Virtual key codes of letters equal the capital letters, so Shift and Caps Lock make no
// difference here.
bool IsSwitchKey(WPARAM key) {
    return key == 'C' || key == 'Z';
}

// Follows the held C or Z for the whole thread, so the release is noticed whichever of its windows
// has the focus. OnKeyDown installs it on the first press. Presses of both keys are swallowed
// while it is set, so pressing Z with C held does not switch a second time.
LRESULT CALLBACK TemporaryKeyHook(int code, WPARAM key, LPARAM info) {
    if (code == HC_ACTION && IsSwitchKey(key)) {
        // Bit 31 of the key data is clear for a press or repeat and set for a release.
        if (!(info & 0x80000000))
            return 1; // the held key's repeats never reach a window
        // The release is posted to the active view, where OnKeyUp switches the tool back. It is
        // posted rather than sent, so the switch happens after the hook has returned.
        if (CFrbView* view = FrbActiveView())
            view->PostMessage(WM_KEYUP, key, info);
        // The global is cleared before unhooking, so that the next press of C or Z can install a
        // new hook.
        HHOOK hook = g_hTemporaryHook;
        g_hTemporaryHook = nullptr;
        ::UnhookWindowsHookEx(hook);
        // The original key-up is swallowed because the posted one stands in for it.
        return 1;
    }
    return ::CallNextHookEx(g_hTemporaryHook, code, key, info);
}

} // namespace

// Null when there is no main frame, so callers test the result before using it.
CTool* CFrbView::fnActivePanel() {
    CMainFrame* main = FrbMainFrame();
    return main ? main->m_wndOptTool.fnGetActivePanel() : nullptr;
}

// A brush panel accepts the whole client area, so a stroke may begin beside the picture. With
// another panel, or none, the point must lie on the image. PtInRect leaves out the right and
// bottom edges.
BOOL CFrbView::fnIsInside(POINT pt) const {
    CTool* panel = fnActivePanel();
    RECT r;
    if (panel && panel->fnIsBrushPanel())
        GetClientRect(&r);
    else
        fnGetImageRect(&r);
    return PtInRect(&r, pt);
}

// Brings work in progress to an end before a click, key or command acts on the document: grabber
// offsets go into the pixels, the brush engine is flushed and playing stops. FALSE comes back only
// when the grabber commit fails, and the caller must then give up its action. bSkipGrabber is for
// the grabber panel itself, which goes on adding to its pending offsets.
BOOL CFrbView::fnFinishPending(BOOL bSkipGrabber) {
    if (!bSkipGrabber && GetDocument() && GetDocument()->m_nGrabPending != -1 &&
        !GrabberCommitMoves(GetDocument(), 0))
        return FALSE;
    // The engine is left alone in the middle of a stroke. Otherwise it is flushed only if the
    // paint manager's active tool is the very one behind the current brush panel.
    if (!g_bFrbPaintStroke) {
        CMainFrame* main = FrbMainFrame();
        auto* brush = dynamic_cast<CPaintBaseTool*>(fnActivePanel());
        if (main && brush && brush->fnGetEngineTool()) {
            int id = 0;
            CzPaintBase* active = nullptr;
            if (main->m_wndPaintManager.fnGetActiveTool(&id) &&
                main->m_wndPaintManager.fnGetToolClass(id, &active) && active == brush->fnGetEngineTool())
                active->fnFlush(1, 0);
        }
    }
    if (fnIsPlaying())
        fnStopPlaying(FALSE);
    else if (fnIsAreaPlaying())
        fnStopAreaPlay();
    FrbClosePlayWindow();
    return TRUE;
}


void CFrbView::OnLButtonDown(UINT nFlags, CPoint point) {
    // The click that ends follow mode is used up by that and does not reach the tool.
    if (m_nMouseMode == 1) {
        FrbEndFollowMode(this);
        return;
    }
    if (this != FrbActiveView() || m_nMouseMode != 0)
        return;
    CTool* panel = fnActivePanel();
    // Panel 507 is the grabber. Committing its offsets here would break a run of drags into
    // separate moves.
    if (!fnFinishPending(panel && panel->m_nToolID == 507))
        return;
    if (panel && (fnIsInside(point) || ::GetCapture() == m_hWnd)) {
        // A nonzero answer means the tool wants the whole drag. The view then takes the mouse, and
        // OnLButtonUp gives it back by way of m_bCapture.
        if (panel->fnOnLButtonDown(this, nFlags, point.x, point.y)) {
            SetCapture();
            m_bCapture = 1;
        }
    } else if (m_bCornerShown && PtInRect(&m_rcCorner, point)) {
        // The navigator corner is tried only if the tool did not qualify for the click. The viewer
        // is given screen coordinates.
        POINT screen = point;
        ClientToScreen(&screen);
        if (!CGlobalViewer::fnRun(this, screen))
            zlShowErrMessage(nullptr);
    }
}

// A click on the frame's active view takes the keyboard back from wherever
// it is (a bar's button), so that the view's keys (C and Z held, arrows)
// work after a tool was chosen on the colour bar.
int CFrbView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
    // The base class decides first whether the click may activate at all, and its refusal is
    // returned unchanged.
    const int result = CScrollView::OnMouseActivate(pDesktopWnd, nHitTest, message);
    if (result == MA_NOACTIVATE || result == MA_NOACTIVATEANDEAT)
        return result;
    CFrameWnd* frame = GetParentFrame();
    // Only the frame's active view takes the focus, and not when it has it already.
    if (frame && frame->GetActiveView() == this && ::GetFocus() != m_hWnd)
        SetFocus();
    return result;
}

void CFrbView::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_nMouseMode == 1) {
        FrbFollowMouse(this, point.x, point.y);
        return;
    }
    if (this != FrbActiveView() || m_nMouseMode != 0)
        return;
    CTool* panel = fnActivePanel();
    // With the mouse captured, moves outside the image still reach the panel, so a drag goes on
    // past the edge.
    const BOOL captured = ::GetCapture() == m_hWnd;
    if (panel && (fnIsInside(point) || captured))
        panel->fnOnMouseMove(this, nFlags, point.x, point.y, m_bCapture || captured);
    else if (!captured)
        if (CMainFrame* main = FrbMainFrame())
            main->m_wndStatus.fnClearMessage();
}

void CFrbView::OnLButtonUp(UINT nFlags, CPoint point) {
    const BOOL captured = ::GetCapture() == m_hWnd;
    // An inactive view still handles the release if it holds the mouse. Without this a drag would
    // stay open when another view became active halfway.
    if (this != FrbActiveView() && !captured)
        return;
    CTool* panel = fnActivePanel();
    if (panel && (fnIsInside(point) || m_bCapture || captured))
        panel->fnOnLButtonUp(this, nFlags, point.x, point.y, m_bCapture || captured);
    // The flag is cleared before the mouse is released, and both come after the panel has finished
    // the drag.
    if (m_bCapture) {
        m_bCapture = 0;
        ::ReleaseCapture();
    }
}

void CFrbView::OnLButtonDblClk(UINT nFlags, CPoint point) {
    if (this != FrbActiveView())
        return;
    CTool* panel = fnActivePanel();
    if (panel && (fnIsInside(point) || ::GetCapture() == m_hWnd))
        panel->fnOnLButtonDblClk(this, nFlags, point.x, point.y);
}

// Reached from the system or from a tool that sends WM_CANCELMODE on Esc. The panel abandons its
// drag first, and then the mouse and the flag are let go, so that no button-up is needed to end
// the state.
void CFrbView::OnCancelMode() {
    if (m_nMouseMode == 1)
        FrbEndFollowMode(this);
    else if (CTool* panel = fnActivePanel())
        panel->fnOnCancelMode(this);
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    m_bCapture = 0;
    CScrollView::OnCancelMode();
}

BOOL CFrbView::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
    if (this == FrbActiveView() && nHitTest == HTCLIENT) {
        POINT p;
        ::GetCursorPos(&p);
        ::ScreenToClient(m_hWnd, &p);
        // The corner takes precedence over the tool's cursor. If cursor 209 cannot be loaded, the
        // tool and then the base class get their turn.
        if (m_bCornerShown && PtInRect(&m_rcCorner, p))
            if (HCURSOR navigate = ::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(209))) {
                ::SetCursor(navigate);
                return TRUE;
            }
        CTool* panel = fnActivePanel();
        if (panel && fnIsInside(p) && panel->fnOnSetCursor(this, pWnd, nHitTest, message))
            return TRUE;
    }
    return CScrollView::OnSetCursor(pWnd, nHitTest, message);
}

// Keys pass through stages: a running play, the pending work, the tool panel, the view's own keys
// and at last the base class. Each stage may end the handling, so their order decides who gets a
// key that several could use.
void CFrbView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (this != FrbActiveView())
        return;
    if (fnIsPlaying() || fnIsAreaPlaying()) {
        // While a play runs, Esc stops it and every other key is ignored.
        if (nChar == VK_ESCAPE && fnIsPlaying())
            fnStopPlaying(TRUE);
        else if (nChar == VK_ESCAPE)
            fnStopAreaPlay();
        return;
    }
    CTool* panel = fnActivePanel();
    // Esc does not finish pending work, because it is meant to cancel in the panel and must not
    // commit the grabber's moves first.
    if (nChar != VK_ESCAPE && !fnFinishPending(panel && panel->m_nToolID == 507))
        return;
    // While the mouse is held, only the panel sees keys. The view's own commands would change the
    // frame or the tool in the middle of a drag.
    if ((panel && panel->fnOnKeyDown(this, nChar, nRepCnt, nFlags)) || m_bCapture || ::GetCapture() == m_hWnd)
        return;
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    switch (nChar) {
    case VK_PRIOR:
    case VK_NEXT: {
        const bool across = ::GetKeyState(VK_SHIFT) < 0;
        // Shift turns paging sideways. Nothing is sent when the view has no scroll bar in that
        // direction.
        if (GetStyle() & (across ? WS_HSCROLL : WS_VSCROLL))
            SendMessage(across ? WM_HSCROLL : WM_VSCROLL, nChar == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0);
        break;
    }
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        if (ctrl) {
            // Ctrl with Up or Down steps frames, except during macro recording. Ctrl with Left or
            // Right does nothing but is still used up here.
            if ((nChar == VK_UP || nChar == VK_DOWN) && !g_bFrbMacroRecording)
                fnStepFrame(nChar == VK_UP ? 3 : 2);
            return;
        }
        CFrbDoc* doc = GetDocument();
        CFrameLayer* layer = doc && fnHasCurrentFrame() ? doc->fnGetLayer(m_nCurFrame) : nullptr;
        // A selection moves by the arrows through the selection tools.
        if (!(layer && layer->m_pSel))
            fnMoveCursorByKey(nChar, nRepCnt);
        // Left and Right end here, while Up and Down go on to the base class as well.
        if (nChar == VK_LEFT || nChar == VK_RIGHT)
            return;
        break;
    }
    case VK_HOME:
    case VK_END:
        if (ctrl || g_bFrbMacroRecording)
            break;
        // fnNearestCue returns 0 when there is no cue on that side, and the beep says so.
        if (const int cue = fnNearestCue(nChar == VK_END))
            fnGoToFrame(cue, TRUE);
        else
            ::MessageBeep(UINT(-1));
        return;
    default:
        // Ctrl is excluded so that Ctrl+C and Ctrl+Z do not switch tools.
        if (!ctrl && IsSwitchKey(nChar)) {
            FrbSwitchTemporaryTool(this, nChar == 'C' ? 505 : 506);
            if (!g_hTemporaryHook)
                g_hTemporaryHook =
                    ::SetWindowsHookEx(WH_KEYBOARD, TemporaryKeyHook, nullptr, ::GetCurrentThreadId());
            return;
        }
        break;
    }
    CScrollView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CFrbView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (this != FrbActiveView())
        return;
    CTool* panel = fnActivePanel();
    if ((panel && panel->fnOnKeyUp(this, nChar, nRepCnt, nFlags)) || m_bCapture || ::GetCapture() == m_hWnd)
        return;
    if (nChar == VK_LEFT || nChar == VK_RIGHT || nChar == VK_UP || nChar == VK_DOWN) {
        // Letting go of any arrow starts the speed-up again from one step.
        g_nCursorKeyDowns = 0;
        return;
    }
    if (IsSwitchKey(nChar) && ::GetKeyState(VK_CONTROL) >= 0) {
        // Panel 0 means back to the remembered tool. If none is remembered the call does nothing,
        // so a stray key-up has no effect.
        FrbSwitchTemporaryTool(this, 0);
        return;
    }
    CScrollView::OnKeyUp(nChar, nRepCnt, nFlags);
}

// Moves the mouse pointer itself, so the tool follows as if the mouse had moved. With a repeat
// count of 1 the first key-down gives 1 step, the fourth 1 + 3 = 4, and from the tenth on it stays
// at 10.
void CFrbView::fnMoveCursorByKey(UINT nChar, UINT nRepCnt) {
    int steps = std::min(10, int(nRepCnt) + g_nCursorKeyDowns);
    ++g_nCursorKeyDowns;
    // The factor is applied after the cap of 10. With a factor of 4 the third key-down moves 3 * 4
    // = 12 screen pixels.
    if (m_zoom.nMode == 1)
        steps *= m_zoom.nFactor;
    POINT p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    p.x += nChar == VK_LEFT ? -steps : nChar == VK_RIGHT ? steps : 0;
    p.y += nChar == VK_UP ? -steps : nChar == VK_DOWN ? steps : 0;
    RECT image;
    fnGetImageRect(&image);
    // Pixels beyond an edge scroll the view a line each; the cursor stays
    // on the edge (one pixel inside on the right and at the bottom).
    auto clamp = [](LONG& v, LONG low, LONG high) {
        int beyond = 0;
        // For the range 0 to 99, a value of 103 becomes 99 and returns 3, and -4 becomes 0 and
        // returns -4. The sign gives the direction to scroll.
        if (v < low) {
            beyond = int(v - low);
            v = low;
        } else if (v > high) {
            beyond = int(v - high);
            v = high;
        }
        return beyond;
    };
    const int bx = clamp(p.x, image.left, image.right - 1);
    const int by = clamp(p.y, image.top, image.bottom - 1);
    if (bx || by)
        OnScrollBy(CSize(bx * m_lineDev.cx, by * m_lineDev.cy));
    // The clamped point is still in client coordinates, while SetCursorPos needs screen ones.
    ClientToScreen(&p);
    ::SetCursorPos(p.x, p.y);
}

// Needs the cues in ascending frame order, as the first one after the current frame is returned at
// once and the last one before it wins. With cues at 5, 12 and 20 and frame 12 current, the
// answers are 20 and 5. A cue on the current frame itself does not count, and 0 means none.
int CFrbView::fnNearestCue(BOOL bAfter) const {
    const CFrbDoc* doc = GetDocument();
    if (!doc || !fnHasCurrentFrame())
        return 0;
    int found = 0;
    for (const FrbCue& cue : doc->m_cues) {
        if (bAfter && cue.nFrame > m_nCurFrame)
            return cue.nFrame;
        if (!bAfter && cue.nFrame < m_nCurFrame)
            found = cue.nFrame;
    }
    return found;
}

void CFrbView::OnContextMenu(CWnd*, CPoint point) {
    // Not during a stroke, nor while the view holds the mouse.
    if (g_bFrbPaintStroke || ::GetCapture() == m_hWnd)
        return;
    CMainFrame* main = FrbMainFrame();
    CMenu menu;
    if (!main || !menu.LoadMenu(111))
        return;
    // The main frame owns the menu, so the chosen command starts its routing there and not in this
    // view.
    if (CMenu* popup = menu.GetSubMenu(0))
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, main);
}

// ---- edit commands ------------------------------------------------------------

std::string CFrbView::fnUndoText(BOOL bRedo, BOOL bPopup) const {
    CFrbDoc* doc = GetDocument();
    char name[129] = "";
    // An undo level of 0 means that undo is switched off. In that case, or with nothing to undo or
    // redo, the name stays empty and the text is formatted without it.
    const bool has = doc && doc->m_undo.fnGetUndoLevel() > 0 &&
                     (bRedo ? doc->m_undo.fnGetRedoCount() : doc->m_undo.fnGetUndoCount()) > 0;
    if (has) {
        if (bRedo)
            doc->m_undo.fnGetRedoString(name, sizeof name);
        else
            doc->m_undo.fnGetUndoString(name, sizeof name);
    }
    // Undo uses text 20082 and redo 20083. The popup forms lie two higher, so redo in a popup is
    // 20085.
    const UINT format = (bRedo ? 20083 : 20082) + (bPopup ? 2 : 0);
    return FrbFormat(format, name);
}

namespace {

constexpr int kModuleEdit = 14035;

// Puts `in` into the frame's slot in place of the layer there, which it
// returns. The incoming layer takes the outgoing one's place in the work
// file (stored position, pending loads, frame id): those belong to the
// frame, not to the content; it counts as changed in all parts.
CFrameLayer* PutLayer(CFrbDoc* doc, int frame, CFrameLayer* in) {
    CFrameLayer* out = doc->fnGetLayer(frame);
    // Both checks come before `in` is changed. On null the frame keeps its layer and `in` still
    // belongs to the caller.
    if (!out || !doc->m_pFrames->fnSetAt(frame, in))
        return nullptr;
    in->m_nStoredPos = out->m_nStoredPos;
    in->m_nPendingLoad = out->m_nPendingLoad;
    in->m_nFrameId = out->m_nFrameId;
    in->fnMarkChanged(FRB_CHANGED_ALL);
    doc->SetModifiedFlag(TRUE);
    doc->UpdateAllViews(nullptr, 0, nullptr);
    return out;
}

// The frame-layer replace record: the entry's data is the layer held out
// of the frame; undo and redo exchange it with the frame's.
int ExchangeLayer(CFrameLayer& held, CFrbUndo& entry, CFrbDoc& doc, CView*, int) {
    CFrameLayer* out = PutLayer(&doc, entry.m_nFrame, &held);
    if (!out)
        return 0;
    // The entry now holds the layer that was just taken out, so the same exchange serves undo and
    // redo in turn. On failure the entry keeps the layer it had.
    entry.m_pData = out;
    return 1;
}

constexpr FRBUNDOPROC FrbLayerReplaceUndoProc = FrbRecordUndoProc<CFrameLayer, ExchangeLayer>;

} // namespace


int FrbRememberedTool() {
    return g_nRemembered;
}

// A nonzero panel switches to it and remembers the present tool; 0 goes back and forgets it. With
// 507 current, C selects 505 and remembers 507, and the release selects 507 and leaves 0.
void FrbSwitchTemporaryTool(CFrbView* pView, int nPanel) {
    const int target = nPanel ? nPanel : g_nRemembered;
    const int current = GetCurrentTool();
    // If C is pressed while 505 is already the tool, nothing is remembered, so the release changes
    // nothing either.
    if (!target || target == current)
        return;
    SetCurrentTool(target);
    g_nRemembered = nPanel ? current : 0;
    if (!pView)
        return;
    POINT p;
    ::GetCursorPos(&p);
    pView->ScreenToClient(&p);
    RECT image;
    pView->fnGetImageRect(&image);
    // The pointer has not moved, so Windows would not ask for a cursor. The message makes the new
    // tool show its own at once.
    if (PtInRect(&image, p))
        pView->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(pView->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

// Catches a release that neither the hook nor the view was told about, for instance when the key
// came up in another program's window.
void FrbTemporaryToolIdle() {
    if (!g_nRemembered)
        return;
    const int current = GetCurrentTool();
    const int key = current == 505 ? 'C' : current == 506 ? 'Z' : 0;
    // Another tool was chosen in the meantime. That choice stands, so the remembered one is
    // dropped.
    if (!key) {
        g_nRemembered = 0;
        return;
    }
    // Reads the key's present state rather than the state at the last message, which may still
    // show a missed release as held.
    if (::GetAsyncKeyState(key) < 0)
        return;
    CFrbView* view = FrbActiveView();
    // A drag of the temporary tool is cancelled before that tool is replaced; otherwise the
    // release would go to a panel that never saw the press.
    if (view && ::GetCapture() == view->m_hWnd)
        view->SendMessage(WM_CANCELMODE);
    FrbSwitchTemporaryTool(view, 0);
    if (g_hTemporaryHook) {
        ::UnhookWindowsHookEx(g_hTemporaryHook);
        g_hTemporaryHook = nullptr;
    }
}

// Returns the frame to copy from, or 0 if there is none. The menu update calls it too, so opening
// the menu may already load that frame's layer.
int CFrbView::fnPreviousToCopy() {
    CFrbDoc* doc = GetDocument();
    if (!doc || !fnHasCurrentFrame())
        return 0;
    // A previous frame outside the document's range is reset to the current one, which the next
    // test treats as nothing to copy.
    if (doc->m_nPrevFrame < doc->m_nFirst || doc->m_nPrevFrame > doc->m_nLast)
        doc->m_nPrevFrame = m_nCurFrame;
    const int prev = doc->m_nPrevFrame;
    if (prev == m_nCurFrame || !doc->fnEnsureLoaded(doc->fnGetLayer(prev)))
        return 0;
    return prev;
}

BOOL CFrbView::fnCopyPreviousLayer() {
    CFrbDoc* doc = GetDocument();
    const int prev = fnPreviousToCopy();
    CFrameLayer* from = prev ? doc->fnGetLayer(prev) : nullptr;
    CFrameLayer* current = from ? doc->fnGetLayer(m_nCurFrame) : nullptr;
    if (!current)
        return FALSE;
    CFrameLayer* copy = nullptr;
    // A failed allocation becomes a null pointer, so that it shares the error path with a failed
    // copy.
    try {
        copy = new CFrameLayer;
    } catch (CMemoryException* x) {
        x->Delete();
    }
    if (!copy || !copy->fnCopy(*from)) {
        delete copy;
        c32SetDLLErrInfo(nullptr, 1001, 2, kModuleEdit, 1, 8);
        return FALSE;
    }
    // The base index stays that of the frame being replaced and is not taken over from the source.
    copy->m_nBaseIndex = current->m_nBaseIndex;
    const bool keep = doc->m_undo.fnGetUndoLevel() > 0;
    // The undo record takes the outgoing layer as its data, so it must not be deleted here
    // afterwards. If the record is refused, the copy is freed and the frame is left as it was.
    if (keep && !doc->m_undo.fnAddUndo(0, 29062, FrbLayerReplaceUndoProc, current, this, TRUE)) {
        delete copy;
        return FALSE;
    }
    PutLayer(doc, m_nCurFrame, copy);
    // With undo off nobody else holds the replaced layer.
    if (!keep)
        delete current;
    return TRUE;
}

void CFrbView::OnEditCommand(UINT nID) {
    CFrbDoc* doc = GetDocument();
    // Pending offsets and strokes are finished first, so that the command works on the final
    // pixels and the undo steps stay in order.
    if (!doc || !fnFinishPending(FALSE) || !doc->fnCheckFilesExist())
        return;
    // Short of memory, a command is silently not run; clearing the history
    // and choosing the base frame need none.
    if (nID != 33103 && nID != 33150 && !zlCheckMinMemory(0, 0x80000))
        return;
    // A command that changes the selection or the layer ends a transform
    // mode (its untransformed copy would be stale); undo and redo start it
    // again from the selection they leave, Resize and Rotate park it.
    if (nID == 33104 || (nID >= 33106 && nID <= 33113) || (nID >= 33117 && nID <= 33149))
        if (nID != 33111 && nID != 33112) // these copy the previous frame's with its mode
            DropFloatingLayers(FALSE);
    switch (nID) {
    case 33101:
        if (!doc->m_undo.fnUndo(this))
            zlShowErrMessage(nullptr);
        break;
    case 33102:
        if (!doc->m_undo.fnRedo(this))
            zlShowErrMessage(nullptr);
        break;
    case 33103:
        doc->m_undo.fnClear();
        if (CMainFrame* main = FrbMainFrame())
            main->fnBroadcast(WM_FRB_UNDO, 4, reinterpret_cast<LPARAM>(doc), FALSE);
        break;
    case 33112:
        if (!fnCopyPreviousLayer())
            zlShowErrMessage(nullptr);
        break;
    case 33114: {
        // A transform in progress is parked while the fill works: a fill
        // ends it, a cancel or a failure gives it back.
        CFrameLayer* layer = fnHasCurrentFrame() ? doc->fnGetLayer(m_nCurFrame) : nullptr;
        if (layer)
            ParkFloatingLayer(this, layer, nullptr);
        const BOOL filled = fnFill();
        ParkFloatingLayer(this, nullptr, filled ? nullptr : layer);
        if (!filled)
            zlShowErrMessage(nullptr);
        break;
    }
    case 33150:
        SetEditTarget(2);
        break;
    case 33151:
        SetEditTarget(1);
        break;
    case 33152:
        SetEditTarget(3);
        break;
    default:
        // Each handler returns nonzero for a command it knows. What the first two leave goes to
        // the selection commands, so the order matters only for an id that two of them accept.
        if (!FrbClipboardCommand(*this, nID) && !FrbResizeRotateCommand(*this, nID))
            FrbSelectionCommand(*this, nID);
        break;
    }
}

void CFrbView::OnUpdateEditCommand(CCmdUI* pCmdUI) {
    CFrbDoc* doc = GetDocument();
    const UINT id = pCmdUI->m_nID;
    // While a macro is recorded, the commands from 33104 to 33152 are off. Undo, redo and clearing
    // the history lie below that range and follow the usual tests.
    if (g_bFrbMacroRecording && id >= 33104 && id <= 33152) {
        pCmdUI->Enable(FALSE);
        return;
    }
    const bool levels = doc && doc->m_undo.fnGetUndoLevel() > 0;
    CFrameLayer* layer = doc && fnHasCurrentFrame() ? doc->fnGetLayer(m_nCurFrame) : nullptr;
    switch (id) {
    case 33101:
    case 33102: {
        const bool redo = id == 33102;
        pCmdUI->Enable(levels && (redo ? doc->m_undo.fnGetRedoCount() : doc->m_undo.fnGetUndoCount()) > 0);
        // Only a menu item gets the long text with the step's name; a toolbar button has no menu
        // here.
        if (pCmdUI->m_pMenu)
            pCmdUI->SetText(fnUndoText(redo, FALSE).c_str());
        break;
    }
    case 33103:
        pCmdUI->Enable(levels && (doc->m_undo.fnGetUndoCount() > 0 || doc->m_undo.fnGetRedoCount() > 0));
        break;
    case 33104:
    case 33105:
    case 33110:
    case 33114:
    case 33117:
        pCmdUI->Enable(TRUE);
        break;
    case 33106:
    case 33107:
    case 33108:
    case 33109:
        pCmdUI->Enable(layer && z32IsFX3CBFormatAvailable());
        break;
    case 33111: {
        const int prev = fnPreviousToCopy();
        pCmdUI->Enable(prev && doc->fnGetLayer(prev)->fnHasFloating());
        break;
    }
    case 33112:
        pCmdUI->Enable(fnPreviousToCopy() != 0);
        break;
    case 33113:
        pCmdUI->Enable(doc && doc->m_nLast > doc->m_nFirst);
        break;
    case 33115:
    case 33116:
    case 33118:
    case 33119:
    case 33120:
    case 33123:
        pCmdUI->Enable(layer && layer->m_pSel);
        break;
    case 33121:
        pCmdUI->Enable(layer && layer->m_pSel && layer->m_pSel->m_bFloating);
        break;
    case 33122:
        pCmdUI->Enable(layer && layer->m_pSel && !layer->m_pSel->m_bFloating);
        break;
    case 33130: {
        // Looks for a selection on any frame, not just the current one, and stops at the first
        // found.
        bool any = false;
        for (int f = doc ? doc->m_nFirst : 1; doc && f <= doc->m_nLast && !any; ++f) {
            CFrameLayer* l = doc->fnGetLayer(f);
            any = l && l->m_pSel;
        }
        pCmdUI->Enable(any);
        break;
    }
    case 33150:
    case 33151:
    case 33152:
        pCmdUI->Enable(TRUE);
        // The numbers must match those OnEditCommand passes to SetEditTarget, or the mark would
        // sit on the wrong item.
        pCmdUI->SetRadio(GetEditTarget() == (id == 33150 ? 2 : id == 33151 ? 1 : 3));
        break;
    default:
        pCmdUI->Enable(FALSE);
        break;
    }
}
