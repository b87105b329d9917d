#pragma once
// The paint program's private notices and the process-wide state kept
// beside the main frame: current tool, edit target, tool colours.

#include "platform/base/Color.h"
#include "platform/base/Geometry.h"
#include "platform/base/Types.h"

enum : UINT {
    WM_FRB_DOCVIEW = 0x507,
    WM_FRB_FRAME = 0x508,
    WM_FRB_PLAY = 0x509,
    WM_FRB_PLAYALT = 0x50A,
    WM_FRB_RENDER = 0x50B,
    WM_FRB_TOOL = 0x50C,
    WM_FRB_EDITTARGET = 0x50D,
    WM_FRB_FILLMODE = 0x50E,
    WM_FRB_COLOR = 0x50F,
    WM_FRB_FRAMES = 0x510,
    WM_FRB_PLAYPOS = 0x511,
    WM_FRB_UNDO = 0x512,
    WM_FRB_CUES = 0x513,
    WM_FRB_VIEWOPTION = 0x514,
    WM_FRB_ACTIVATE = 0x515,
    WM_FRB_VIEWPOST = 0x516,
};

// The suite's common notice.
constexpr UINT FRB_COMMNOTIFY = 0x607;

void SetCurrentTool(int nId);
int GetCurrentTool();
// Back to no current tool (499), before a new main frame makes its first.
void FrbResetCurrentTool();
// Brush panels 504, 508 and 509.
BOOL IsBrushPanel(int nId);
void SetEditTarget(int nTarget);
int GetEditTarget();
BOOL HasBaseFrame();
// Slots 0 working foreground, 1 foreground, 2 working background, 3 background.
void SetToolColor(int nSlot, COLORREF cr);
COLORREF GetToolColor(int nSlot);
// Sets a slot's value without notices (start-up).
void SetToolColorSilently(int nSlot, COLORREF cr);
SIZE GetToolButtonSize();
BOOL ConfirmStopMacro();
void BeginFrameSequence();
void EndFrameSequence();
// The background of new documents.
COLORREF FrbNewDocBackground();
void FrbSetNewDocBackground(COLORREF cr);
// The button colour mode, big buttons and tool tips of the settings.
extern int g_nFrbButtonColor;
extern int g_bFrbBigButton;
extern int g_bFrbToolTip;
// The paint-tool manager's remembered visibility, the macro-recording and
// paint-stroke flags.
extern int g_bFrbPaintManagerShown;
extern int g_bFrbMacroRecording;
extern int g_bFrbPaintStroke;
// The colour filter mode of the settings as passed to the colour filter
// (FilterMode 0 -> 1, 1 -> 2, 2 -> 0).
int GetColorFilterMode();
