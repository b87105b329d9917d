/*
 * Keeps the process-wide tool state in the variables below and tells the main frame's windows when
 * it changes. The setters for the tool, the edit target and the foreground and background colours
 * return early on an unchanged value, store the new one and only then broadcast, so a handler that
 * calls the getters sees the new state. Without a main frame the value is still stored and only
 * the broadcast is skipped.
 */
#include "paintapp/document/FrbNotices.h"

#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/MainFrm.h"
#include "paintapp/document/Settings.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"

namespace {
// No panel until the main frame makes its first tool current.
int g_nTool = 499;
int g_nEditTarget = 3;
COLORREF g_colors[4] = {0, 0, 0xFFFFFF, 0xFFFFFF};
COLORREF g_newDocBack = 0xFFFFFF;
int g_bSequence = 0;
} // namespace

int g_nFrbButtonColor = 6;
int g_bFrbBigButton = 0;
int g_bFrbToolTip = 1;
int g_bFrbPaintManagerShown = 0;
int g_bFrbMacroRecording = 0;
int g_bFrbPaintStroke = 0;

BOOL IsBrushPanel(int nId) {
    return nId == 504 || nId == 508 || nId == 509;
}

void SetCurrentTool(int nId) {
    if (nId == g_nTool)
        return;
    const bool wasBrush = IsBrushPanel(g_nTool) != FALSE, isBrush = IsBrushPanel(nId) != FALSE;
    CMainFrame* main = FrbMainFrame();
    // The bar is touched only when the switch crosses between brush and other panels: 504 to 508
    // leaves it alone, 508 to 510 hides it. The flag itself stays set, so the next brush panel
    // brings the bar back.
    if (wasBrush != isBrush && g_bFrbPaintManagerShown && main && main->m_wndPaintManager.m_hWnd)
        main->ShowControlBar(&main->m_wndPaintManager, isBrush, FALSE);
    g_nTool = nId;
    if (main)
        main->fnBroadcast(WM_FRB_TOOL, WPARAM(nId), 0, FALSE);
}

void FrbResetCurrentTool() {
    // No broadcast is sent. Choosing the tool that was current before now counts as a change and
    // is announced again.
    g_nTool = 499;
}

int GetCurrentTool() {
    return g_nTool;
}

void SetEditTarget(int nTarget) {
    if (nTarget == g_nEditTarget)
        return;
    g_nEditTarget = nTarget;
    if (CMainFrame* main = FrbMainFrame())
        main->fnBroadcast(WM_FRB_EDITTARGET, WPARAM(nTarget), HasBaseFrame(), FALSE);
}

int GetEditTarget() {
    return g_nEditTarget;
}

// No active view gives TRUE, but a view whose document or layer cannot be found gives FALSE.
BOOL HasBaseFrame() {
    CFrbView* view = FrbActiveView();
    if (!view)
        return TRUE;
    CFrbDoc* doc = view->GetDocument();
    CFrameLayer* layer = doc ? doc->fnGetLayer(view->m_nCurFrame) : nullptr;
    return layer && layer->m_nBaseIndex != FRB_NO_BASE;
}

void SetToolColorSilently(int nSlot, COLORREF cr) {
    if (nSlot >= 0 && nSlot < 4)
        g_colors[nSlot] = cr;
}

void SetToolColor(int nSlot, COLORREF cr) {
    CMainFrame* main = FrbMainFrame();
    switch (nSlot) {
    case 0:
    case 2:
        g_colors[nSlot] = cr;
        break;
    case 1:
        if (cr == g_colors[1])
            return;
        // A new foreground also replaces the working foreground in slot 0, while setting slot 0
        // alone is silent and leaves slot 1 as it was. The notice's wParam tells the colours
        // apart: 1 foreground, 0 background.
        g_colors[0] = g_colors[1] = cr;
        if (main)
            main->fnBroadcast(WM_FRB_COLOR, 1, LPARAM(cr), FALSE);
        break;
    case 3:
        if (cr == g_colors[3])
            return;
        g_colors[2] = g_colors[3] = cr;
        if (main)
            main->fnBroadcast(WM_FRB_COLOR, 0, LPARAM(cr), FALSE);
        // The background chosen while no view is active becomes that of new documents; with a view
        // open it stays a tool colour.
        if (!FrbActiveView())
            g_newDocBack = cr;
        break;
    default:
        break;
    }
}

COLORREF GetToolColor(int nSlot) {
    return nSlot >= 0 && nSlot < 4 ? g_colors[nSlot] : 0;
}

SIZE GetToolButtonSize() {
    return g_bFrbBigButton ? SIZE{32, 30} : SIZE{24, 22};
}

// TRUE lets the caller go on: either there was nothing to stop or the user agreed and the
// recording has been stopped. Any answer but OK leaves it running.
BOOL ConfirmStopMacro() {
    if (!FrbActiveView() || !g_bFrbMacroRecording)
        return TRUE;
    if (zlShowMessageText(nullptr, MB_OKCANCEL | MB_ICONQUESTION, FrbString(24059).c_str()) != IDOK)
        return FALSE;
    FrbActiveView()->fnStopMacroRecord();
    return TRUE;
}

void BeginFrameSequence() {
    g_bSequence = 1;
    FrbBeginPass();
}

void EndFrameSequence() {
    g_bSequence = 0;
    FrbEndPass();
}

COLORREF FrbNewDocBackground() {
    return g_newDocBack;
}

void FrbSetNewDocBackground(COLORREF cr) {
    g_newDocBack = cr;
}

int GetColorFilterMode() {
    switch (FrbSettingsValues().nFilterMode) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}
