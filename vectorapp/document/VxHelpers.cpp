/*
 * Gathers helpers that the program's windows and tools share. The message functions all narrow
 * down to ShowMessageBox, which fills one request record for the suite's box. Others adjust
 * controls and bars, pass mouse messages on, open help and redraw documents. The tool timer and
 * the tool-finish hook rest on globals: one remembers the window whose timer runs, and the others
 * are function pointers that can be replaced from outside.
 */
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxFrameModes.h"

#include <cstring>

#include "platform/mfc/CControlBar.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/Help.h"
#include "platform/suite/z32comm/IconButtons.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/user/Beep.h"
#include "platform/user/User.h"
#include "vectorapp/document/ViewUpdateHint.h"
#include "vectorapp/document/VxDelayTimer.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/resources/VxRes.h"

VxSetTimerFn g_vxSetTimer = [](HWND hwnd, UINT_PTR id, UINT elapse) -> UINT_PTR {
    return ::SetTimer(hwnd, id, elapse, nullptr);
};

int ShowMessageBox(HWND hwndOwner, LPCSTR pszText, UINT uStyle, int nModule, int nFunction, int nPlace,
                   int nErrorFlag) {
    // A mouse action in progress is cancelled first, so that the view does not keep the capture
    // while the box is open.
    if (HWND view = VxCurrentViewWindow(); view && ::IsWindow(view))
        ::SendMessageA(view, WM_CANCELMODE, 0, 0);
    C32MBREC request;
    // Zeroing the record gives every field not set below a defined value.
    std::memset(&request, 0, sizeof request);
    request.hwndOwner = hwndOwner;
    request.pszCaption = AfxGetApp() ? AfxGetApp()->m_pszAppName : nullptr;
    request.uStyle = uStyle;
    request.pszText = pszText ? pszText : "";
    request.dwReserved5 = 1;
    request.dwModule = static_cast<DWORD>(nModule);
    request.dwFunction = static_cast<DWORD>(nFunction);
    request.dwPlace = static_cast<DWORD>(nPlace);
    request.dwShowError = nErrorFlag ? 1 : 0;
    return c32ShowMb(&request);
}

int ShowMessageText(HWND hwndOwner, LPCSTR pszText, UINT uStyle, int nModule, int nFunction, int nPlace) {
    return ShowMessageBox(hwndOwner, pszText, uStyle, nModule, nFunction, nPlace, 0);
}

namespace {
std::string StringOf(UINT nId) {
    std::string text = VxString(nId);
    // Longer strings are cut to 255 characters before they reach the box.
    if (text.size() > 255)
        text.resize(255);
    return text;
}
} // namespace

int ShowMessageById(HWND hwndOwner, UINT nId, UINT uStyle, int nModule, int nFunction, int nPlace) {
    // The temporary string lives until the whole call returns, so its pointer stays valid while
    // the box is open.
    return ShowMessageText(hwndOwner, StringOf(nId).c_str(), uStyle, nModule, nFunction, nPlace);
}

UINT ShowErrorById(HWND hwndOwner, UINT nId, int nModule, int nFunction, int nPlace) {
    // The button pressed is dropped; the caller gets the id back and can pass it on as its own
    // error result.
    ShowMessageBox(hwndOwner, StringOf(nId).c_str(), 0, nModule, nFunction, nPlace, 1);
    return nId;
}

SIZE GetToolButtonSize() {
    return VxUIConfig().m_bBigButton ? SIZE{32, 30} : SIZE{24, 22};
}

void SetIconButtonsMode(HWND hwnd, BOOL bColor) {
    // IButtonAction reaches every descendant, inside nested dialogs too.
    IButtonAction(hwnd, bColor ? ZIB_COLOR : ZIB_GREY);
}

void EnableBarToolTips(CControlBar* pBar, BOOL bOn) {
    if (!pBar)
        return;
    const DWORD style = pBar->GetBarStyle();
    // Only the tool-tip bit changes, since SetBarStyle replaces the whole style.
    pBar->SetBarStyle(bOn ? style | CBRS_TOOLTIPS : style & ~static_cast<DWORD>(CBRS_TOOLTIPS));
}

void ForwardMouseToParent(HWND hwnd, UINT message, WPARAM wParam, int x, int y) {
    HWND parent = ::GetParent(hwnd);
    if (!parent)
        return;
    // The point arrives in the child's client coordinates and must be mapped before posting. Being
    // posted, the message is handled only after the current one returns.
    POINT p{x, y};
    ::MapWindowPoints(hwnd, parent, &p, 1);
    ::PostMessageA(parent, message, wParam, MAKELPARAM(p.x, p.y));
}

BOOL FitDlgItemWidth(HWND hDlg, int nLeftId, int nRightId, int nWidth) {
    HWND left = ::GetDlgItem(hDlg, nLeftId), right = ::GetDlgItem(hDlg, nRightId);
    if (!left || !right)
        return FALSE;
    RECT l{}, r{};
    ::GetWindowRect(left, &l);
    ::GetWindowRect(right, &r);
    ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&l), 2);
    ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&r), 2);
    const int rightWidth = r.right - r.left;
    // A right control that already has the width counts as success, whatever the size of the left
    // one.
    if (rightWidth == nWidth)
        return TRUE;
    // A left control wider than nWidth is sure to keep a positive width after the change.
    if (::IsRectEmpty(&l) || l.right - l.left <= nWidth)
        return FALSE;
    // The gap and the right end stay where they are. With left 10 to 110, right 114 to 174 and
    // nWidth 40, the left one grows by 60 - 40 = 20 to end at 130, and the right one starts at 174
    // - 40 = 134. The right control also takes the left one's top.
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    ::SetWindowPos(left, nullptr, l.left, l.top, (l.right - l.left) + (rightWidth - nWidth), l.bottom - l.top, flags);
    ::SetWindowPos(right, nullptr, r.right - nWidth, l.top, nWidth, r.bottom - r.top, flags);
    return TRUE;
}

namespace {
// The window whose tool timer was started last; null when none is recorded.
HWND g_toolTimerWindow = nullptr;
} // namespace

BOOL SetToolTimer(HWND hwndTool, BOOL bOn) {
    if (!hwndTool)
        return g_toolTimerWindow && ::IsWindow(g_toolTimerWindow);
    if (bOn) {
        const UINT_PTR id = g_vxSetTimer(hwndTool, VX_TOOL_TIMER, 250);
        // A timer under another id would not be recognised as VX_TOOL_TIMER, so it is killed and
        // the start reported as failed.
        if (id != VX_TOOL_TIMER) {
            if (id)
                ::KillTimer(hwndTool, id);
            return FALSE;
        }
        g_toolTimerWindow = hwndTool;
        return TRUE;
    }
    if (g_toolTimerWindow != hwndTool)
        return TRUE; // not running for this tool
    // The record is cleared before the timer is killed, so a later query says "not running" even
    // if KillTimer fails.
    g_toolTimerWindow = nullptr;
    return ::KillTimer(hwndTool, VX_TOOL_TIMER);
}

int AskObjectsOutside() {
    ::MessageBeep(MB_ICONASTERISK);
    return ShowMessageById(nullptr, IDS_OBJECTS_OUTSIDE, MB_YESNO | MB_ICONQUESTION, VXMOD_DOCUMENT, 0, 0);
}

void ShowHelpTopic(UINT nTopic) {
    CWinApp* app = AfxGetApp();
    // Without an application object or a help path the request is silently ignored.
    if (!app || !app->m_pszHelpFilePath)
        return;
    const std::string file = std::string(app->m_pszHelpFilePath) + ">d";
    z32MyWinHelp(app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr, file.c_str(), HELP_CONTEXT, nTopic);
}

void RedrawAllDocuments() {
    CDocument* active = VxCurrentDoc();
    if (!active)
        return;
    active->UpdateAllViews(nullptr, VUH_REDRAW);
    CDocTemplate* docTemplate = active->GetDocTemplate();
    // A document without a template has no siblings to reach, so only its own views are redrawn.
    if (!docTemplate)
        return;
    // GetNextDoc moves the position on and makes it null after the last document, which ends the
    // loop. The active document is skipped because its views were updated above.
    for (POSITION at = docTemplate->GetFirstDocPosition(); at;)
        if (CDocument* doc = docTemplate->GetNextDoc(at); doc && doc != active)
            doc->UpdateAllViews(nullptr, VUH_REDRAW);
}

VxFinishToolFn g_vxFinishTool = nullptr;

void EndToolAction(BOOL bCommit) {
    // The delay timer is dealt with before the tool finishes. While no finish operation is
    // installed, this is the only step.
    VxDelayTimer().fnStopNotify();
    if (g_vxFinishTool)
        g_vxFinishTool(bCommit);
}

IVxFrameModes* VxFrameModes() {
    CWinApp* app = AfxGetApp();
    // The cast gives null both when there is no main window and when its class does not implement
    // the interface, so callers must test the result.
    return app ? dynamic_cast<IVxFrameModes*>(app->m_pMainWnd) : nullptr;
}
