#pragma once
// Small program-wide helpers of the vector program: its messages through
// the suite's box, help topics, button sizes and modes, bar tool tips,
// layout and the tools' repeat timer.

#include "platform/base/Types.h"
#include "platform/user/UserTypes.h"

class CControlBar;

// Module numbers the messages name.
enum VxModule : int {
    VXMOD_DOCUMENT = 16002,
    VXMOD_DOCFILE = 16003,
    VXMOD_APP = 16011,
    VXMOD_VIDEOCB = 16040,
    VXMOD_START = 16065,
};

// Cancels the active view's mouse mode, then shows the text through the
// suite's box with the program's name as caption; the button pressed.
// Style 0 is the suite's default (OK).
int ShowMessageBox(HWND hwndOwner, LPCSTR pszText, UINT uStyle, int nModule, int nFunction, int nPlace,
                   int nErrorFlag);
int ShowMessageText(HWND hwndOwner, LPCSTR pszText, UINT uStyle, int nModule, int nFunction, int nPlace);
// The string of the id (at most 255 characters) as a message.
int ShowMessageById(HWND hwndOwner, UINT nId, UINT uStyle, int nModule, int nFunction, int nPlace);
// The string of the id with the recorded error below it; answers the id.
UINT ShowErrorById(HWND hwndOwner, UINT nId, int nModule, int nFunction, int nPlace);

// (32, 30) with big buttons, else (24, 22).
SIZE GetToolButtonSize();
// Every icon button among the window's descendants to colour (TRUE) or
// grey.
void SetIconButtonsMode(HWND hwnd, BOOL bColor);
// Sets or clears the bar's tool-tip style, keeping its other bits.
void EnableBarToolTips(CControlBar* pBar, BOOL bOn);
// Posts the mouse message to the parent with the point in its client
// coordinates.
void ForwardMouseToParent(HWND hwnd, UINT message, WPARAM wParam, int x, int y);
// Gives the right control exactly nWidth at the right end of the pair and
// the rest to the left one; FALSE when a control is missing or the left one
// is not wider than nWidth.
BOOL FitDlgItemWidth(HWND hDlg, int nLeftId, int nRightId, int nWidth);
// Starts (timer 280, 250 ms) or kills a tool's repeat timer; with no tool,
// whether it runs. FALSE when the system gives another timer id.
BOOL SetToolTimer(HWND hwndTool, BOOL bOn);
constexpr UINT_PTR VX_TOOL_TIMER = 280;
// The timer call the helpers use; tests replace it.
using VxSetTimerFn = UINT_PTR (*)(HWND, UINT_PTR, UINT);
extern VxSetTimerFn g_vxSetTimer;

// Beeps and asks whether to go on with objects outside the document.
int AskObjectsOutside();
// A topic in the help file's secondary window "d".
void ShowHelpTopic(UINT nTopic);
// When a view is active: hint 1 to every view of the active document, then
// to every other document of its template.
void RedrawAllDocuments();
// Applies a pending delayed update and lets the current tool finish; called
// with FALSE before dialogs and commands.
void EndToolAction(BOOL bCommit);
// The current tool's finish operation, installed by the tool set; none
// before the tools exist.
using VxFinishToolFn = BOOL (*)(BOOL bCommit);
extern VxFinishToolFn g_vxFinishTool;
