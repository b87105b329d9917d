#pragma once
// The audio editor's windows: start-up and the message loop, the frame
// window and its command routers, the document windows with their waveform
// and time ruler, opening and saving, the zoom and view commands, the
// dialogs, and the bars until the ribbon and status bar of their own exist.

#include <string>
#include <vector>

#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEState.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/user/User.h"

// ---- commands of the editor's own ---------------------------------------------
#define AE_CMD_OPEN_HANDED 996 // open the command lines other starts handed over
#define AE_CMD_CLOSE_SPLASH 998
#define AE_CMD_OPEN_INIT 999 // open the INI file's "INIT_OPEN" of section "AE_BUFFER"
#define AE_CMD_DESTROY_DOC 1200
#define AE_RECENT_SEPARATOR 1100 // the id of the separator in front of Exit
// WM_COPYDATA from a second start: dwData names it, the data is its command line.
#define AE_COPYDATA_COMMANDLINE 0x4145434Cu // "AECL"
// The document window's words: the slot, then the ruler and waveform windows.
#define AE_DOC_RULER_WORD 8
#define AE_DOC_WAVE_WORD 16
#define AE_DOC_EXTRA 24

// ---- start-up (AEMain.cpp) -----------------------------------------------------------
// The whole program: single instance, start-up, message loop, end.
int AEMain(HINSTANCE instance, LPCSTR commandLine, int show);
// The steps before the loop: 1 when the loop is to run; otherwise the
// program ends with *exitCode.
int AEStart(HINSTANCE instance, LPCSTR commandLine, int show, int* exitCode);
// One message of the loop before it is dispatched (tool tips, the splash,
// the MDI keys and the accelerators); true when it was handled.
bool AEPreTranslate(MSG& msg);
// After the loop: the video file library ends and the semaphore is closed.
int AEFinish(int quitCode);
int AEAppInit(LPCSTR commandLine, int show);
// Opens every file a command line names: "quoted names", or one unquoted
// name running to the end; tokens starting with '-' or '/' are skipped.
void AEOpenCommandLine(LPCSTR text);
// The names a command line opens (the same rules), for AEOpenCommandLine.
std::vector<std::string> AECommandLineFiles(LPCSTR text);
// Whether a command line asks for no splash window ("-N" or "/n" alone).
bool AENoSplashSwitch(LPCSTR text);
void AEShowSplash(LPCSTR commandLine);
void AEReleaseResources();
// The library of the menus, dialogs and texts (AERC; a test may name another).
extern HINSTANCE (*AEResourceLibrary)();
// A fixed string loaded at start (empty when the id is not one of them).
const char* AEFixedString(int id);
// The record the editor registers with the inter-program library.
struct tagZFDREGISTER;
void AEBuildRegistration(struct tagZFDREGISTER* record, DWORD pid, const char* configName,
                         const char* modulePath, HWND frame, DWORD family);

// ---- shared drawing objects and metrics ------------------------------------------
struct AEDrawing {
    HPEN greyPen, whitePen, bluePen, redPen;
    HFONT labelFont;
    HBRUSH greenBrush, tipBrush, greyBrush;
    HCURSOR waitCursor, selectCursor, cueCursor, arrowCursor;
    int labelWidth, labelHeight, rulerHeight;
    int minHeightMono, minHeightStereo;
    int borderWidth, scrollHeight, captionHeight, frameWidth, frameHeight;
    int screenWidth, screenHeight;
};
extern AEDrawing AEDraw;
void AEComputeFontMetrics();
void AEReadSystemMetrics();
extern HACCEL AEhAccel;
extern HMENU AEhMenu;            // the frame's menu
extern HMENU AEhTopMenus[7];     // File, Edit, Effects, Play, View, Window, Help
extern HMENU AEhPasteMenu;       // sub-menu 4 of Edit
extern int AECfgHelpId;          // what z32Cfg's menu entries answer help with
extern std::string AEHelpMain, AEHelpSecondary, AEHelpDetail, AEHelpContents;
extern int AEAppActive;
extern int AEMenuItem, AEMenuIsSystem; // the menu item last selected
extern int AEHelpOpened;
// The number of document windows opened by command-line hand-overs waiting.
int AEHandedOverWaiting();
// Keeps a command line handed over by a later start / opens those waiting.
void AEQueueHandedOver(const char* text);
void AEOpenHandedOver();

// ---- the frame (AEFrame.cpp) --------------------------------------------------------
LRESULT CALLBACK AEFrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND AECreateFrameWindow(int show);
void AELayoutFrame();
LRESULT AEDispatchCommand(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void AEFileCommand(int id);
void AEEditCommand(int id);
void AEPlayCommand(int id);
void AEWaitRecordStop();
void AEWaitPlayStop();
INT_PTR AEShowDialog(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM lParam = 0);
void AETileHorizontally();
INT_PTR CALLBACK AEToolPanelDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void AEOpenWebPage(int command);
int AEHelpContext(int item);
void AEMenuHelp(UINT item, UINT flags, HMENU menu);
void AEHelp();
// Answers a dialog's colour requests with light grey.
INT_PTR AEDialogColour(UINT message, WPARAM wParam);
// The reason of a refused command, for tests: 0 refused silently,
// otherwise what happened.
extern int AELastCommandRefused;
// The MDI client's size at the last layout (new document windows take theirs from it).
extern SIZE AEMdiClientSize;

// ---- menu state (AEMenus.cpp) ------------------------------------------------------
void AEUpdateTopMenus();
void AEEnableEditAndEffectsMenus(int enable);
void AEInitMenuPopup(HMENU popup);
void AEDisableEditItems(HMENU edit);
void AERebuildRecentMenu();
// Whether the clipboard holds wave data.
bool AEClipboardHasWave();
// Whether the undo copy exists and belongs to a slot (until undo is built: never).
extern int AEUndoSlot;

// ---- documents (AEDocWindow.cpp) ---------------------------------------------------
LRESULT CALLBACK AEDocWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND AECreateDocWindow(int slot);
void AEActivateDoc(int position);
int AEAskSave(int slot);
int AEAskSaveAll();
void AECloseAllDocs();
int AERevertDoc();
int AENewDocument(HWND owner, int record);
INT_PTR CALLBACK AENewDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void AEShowDocStatus(int slot);
// The slot of a document window (0 when it is none).
int AESlotOfWindow(HWND hwnd);
extern PCMWAVEFORMAT AENewFormat; // what New made last

// ---- the waveform view (AEWaveView.cpp) --------------------------------------------
LRESULT CALLBACK AEWaveWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void AELayoutDocWindow(HWND docWindow, int slot, int kind);
int AESetupScroll(int slot);
void AEScrollView(HWND docWindow, int request, int thumb);
int AEFitFramesPerPixel(int slot);
void AESetDocTitle(HWND docWindow);
// The title of a slot's window: its file name, with the zoom unless it is 0.
std::string AEDocTitleText(int slot);
void AEMinTrackSize(HWND docWindow, MINMAXINFO* info, int slot);
void AEPaintWaveform(HDC dc, int slot, const RECT* paint);
void AEEraseCaretLine(int slot, int redrawCues);
void AEDrawCaretLine(int slot, int column);
void AERedrawCaret();
void AEViewMouse(HWND wave, UINT message, WPARAM keys, POINT position, int slot);
// The four texts of the sample-information window for a column, shown.
void AESampleInfoAtColumn(int slot, int column);
void AERepaintAfterEdit(int slot);
void AEInvalidateChanged(int slot);
// The waveform and ruler windows of a slot.
HWND AEWaveWindow(int slot);
HWND AERulerWindow(int slot);
// Inverts the selection's columns between two frames in the view.
void AEInvertViewRange(int slot, LONGLONG from, LONGLONG to);
extern int AEDragging;

// ---- the time ruler (AERuler.cpp) ---------------------------------------------------
LRESULT CALLBACK AERulerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK AECueInfoWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void AEDrawCueFlags(HDC dc, int slot);
void AEDrawCueFlag(HDC dc, int slot, int column, int withLine);
void AERedrawCueFlags(HDC dc, int slot, int firstColumn, int lastColumn, int skip);
void AERepaintRuler(int slot);
int AEPrevCueOf(int index, int slot);
int AENextCueOf(int index, int slot);
void AEShowCueInfo(int slot, HWND ruler, int index, POINT screen);
// The cue whose flag lies under a ruler x, -1 none.
int AECueAtRulerX(int slot, int x);
extern HWND AEhwndCueInfo;
extern int AECueInfoIndex;

// ---- opening and saving (AEOpenSave.cpp) -----------------------------------------------
int AEOpenFile(HWND owner, LPCSTR path);
int AESaveDoc(int slot, int reload);
int AESaveDocAs(int slot);
// Save As without its dialog: the document into path in a format index.
int AESaveDocTo(int slot, LPCSTR path, int formatIndex);
int AEReloadAfterSave(HWND docWindow, int slot, LPCSTR path);
void AEDrawPreview(HWND window, HDC dc, HGLOBAL picture, const RECT* box);
// The library's file dialogs ask the editor through this: a preview picture
// the user picks for the save dialog, and help.
int CALLBACK AEFileDialogCallback(HWND dialog, void* record, int request, INT_PTR* inout);

// ---- zoom, view and properties (AEZoom.cpp) -----------------------------------------
void AEZoomCommand(HWND frame, int command);
int AESetZoomLimited(int zoom);
void AESetZoom(int zoom);
void AEZoomToSelection(int slot);
void AESwapPreviousZoom(int slot);
void AESetZoomSliderRange(int minimum, int maximum);
void AESetZoomSliderPos(int zoom);
void AEDisableZoomSlider();
void AEUpdateZoomControls(int slot);
INT_PTR CALLBACK AEPropertiesDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The common handling of a dialog's three time fields (minutes, seconds and
// the third) and their up-down control at first + 3; values[3] holds them.
INT_PTR AETimeFieldProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int* values, int first);
extern int AEZoomThumbX; // the zoom slider's thumb x on the ribbon (563 when disabled)

// ---- preferences (AEPrefsDialog.cpp) ------------------------------------------------
void AEPreferencesDialog();
INT_PTR CALLBACK AEPrefsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- edits and effects (AEEditDialogs.cpp, AEFadeDialog.cpp) -----------------------------
// Hooks the editing core to the windows and fills the curve table (at start).
void AEInitEditing();
// The Edit commands from undo to convert format (2010 to 2130): the
// dialog, the routine, the view brought up to date.
void AEAppEditCommand(int id);
// The Effects menu: the dialog, the routine, the view; non-zero when the
// document changed.
int AEApplyEffect(HWND owner, int command);
INT_PTR CALLBACK AEFadeDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
POINT AEFadeGraphPoint(int k);
RECT AEFadeGraphArea();
// The caret moved to a frame (pending painting done first) and shown when
// the slot is the active document; showing draws the caret line and the
// status, and never scrolls.
void AESetCaret(int slot, int frame);
void AEShowCaret(int slot);
// What the last edit command returned (for tests).
extern int AELastEditResult;

// ---- playback and recording (AEPlayback.cpp) ------------------------------------------
// The state machine's hooks into the windows (at start).
void AEInitPlayback();
// The device and timer messages of the frame; true when handled.
bool AEPlaybackMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The level meter before recording (1 = OK) and its state, for tests.
struct AELevelMeter {
    HWAVEIN device;
    WAVEHDR* header;
    BYTE* data;
    int monitorChannels;
    DWORD blockBytes;
    int stereoDoc;
    int bars[2];
    int result;
    int blocksSeen;
    DWORD lastBlockBytes;
};
extern AELevelMeter AEMeter;
int AELevelMeterDialog(int stereo);
// The recording format chooser of New with the record flag: 1 and the
// PCM format chosen.
int AEChooseRecordingFormat(HWND owner, PCMWAVEFORMAT* chosen);
// Starts the preference's mixer program without a shell; 1 when started.
int AEStartMixer();

// ---- cue commands (AECueDialogs.cpp) --------------------------------------------------
// Commands 4007 to 4011 on the active document.
void AECueCommand(int id);
// Renames a cue of the active document in its dialog.
void AERenameCue(int index);

// ---- the status bar (AEStatusBar.cpp) ---------------------------------------------------
struct AEStatusState {
    int mode = 1; // 0 progress, 1 panes, 2 hint
    int percent = 0;
    char progressText[160] = {0};
    HFONT font = nullptr;
    int digitWidth = 0, textHeight = 0, leading = 0, height = 0, textTop = 0, textRow = 0;
    RECT panes[8] = {};  // x extents of the eight texts
    RECT groups[3] = {}; // x extents of the three boxes
    int restLeft = 0;    // the empty box from here to the right edge
};
extern AEStatusState AEStatus;
// Creates the font and computes the metrics; the bar height, 0 on failure.
int AEMeasureStatusBar(HINSTANCE instance);
// The metrics and pane positions for the font selected into dc.
void AEStatusLayout(HDC dc);
void AESetStatusMode(int mode);
void AEArmHintTimer(HWND window);
void AEDisarmHintTimer();
int AEStatusHelpId(int x);
LRESULT CALLBACK AEStatusBarWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the ribbon and its tool tips (AERibbon.cpp) ----------------------------------------
struct AERibbonButton {
    const char* bitmap;
    int x;
    int command; // 0: the file drag
    int hint;
};
extern const AERibbonButton AERibbonButtons[12];
struct AERibbonState {
    int pressed = -1;
    bool drawnPressed = false;
    int dragOffset = 0;
    bool sliderDrag = false;
    bool fileDrag = false;
    std::string dragPath;
    bool markStarts = true;
    bool recordingPicture = false;
};
extern AERibbonState AERibbon;
// The button (0..11) or the slider (12) under a ribbon point, -1 none.
int AERibbonHitTest(POINT p);
int AELoadRibbonBitmaps();
INT_PTR CALLBACK AEDdDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK AERibbonWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
struct AEToolTipState {
    int index = -1;
    int shownIndex = -1;
    int group = 0;
    int textId = 0;
    std::string text;
    bool shown = false;
    UINT delay = 0; // the last show delay set
};
extern AEToolTipState AETip;
// Every message of the loop while tool tips are on.
void AEToolTipRelay(const MSG& msg);
LRESULT CALLBACK AEToolTipWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the overview bar (AEOverviewBar.cpp) -----------------------------------------------
extern HWND AEhwndViewFrame;
void AEPlaceViewFrame(int repaint);
void AEOverviewRelayoutNow();
int AEOverviewLineX();
LRESULT CALLBACK AEOverviewWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK AEViewFrameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the bars (AEBars.cpp) -------------------------------------------------------------
int AERegisterBarClasses();
HWND AECreateBars();
int AEStatusBarHeight();
// The eight panes' texts of the status bar (AEStatusBar.cpp).
extern std::string AEStatusPanes[8];
extern std::string AEStatusHint;
void AESetStatusHint(const std::string& text);
void AESetStatusPanesMode();
int AEStatusInHintMode();
void AEHideToolTip(int reset);
void AERefreshOverview();
// Inverts the overview bar between two frames.
void AEInvertOverviewRange(LONG from, LONG to);
// The ribbon's mark button back to "start marking" and drawn released.
void AERibbonMarkReleased();
// Button 3 drawn with the recording picture (1) or the normal one (0).
void AEShowRecordingButton(int recording);

// ---- the small caption (AESmallCaption.cpp) ---------------------------------------------
// Class-private style bits: the caption strip at the left side (its text
// turned by 90 degrees) or on top.
#define AE_SC_LEFT 0x8000
#define AE_SC_TOP 0x4000
LRESULT CALLBACK AESmallCaptionWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The strip's thickness becomes size - 1 and the frame is recomputed; 0 for a size of 0.
int AESetCaptionSize(HWND window, int size);
// The strip and its boxes in screen coordinates; empty (and 0) when absent.
int AECaptionRect(HWND window, RECT* out);
int AECaptionMenuRect(HWND window, RECT* out);
int AECaptionMinRect(HWND window, RECT* out);
int AECaptionMaxRect(HWND window, RECT* out);
// Tracks the window's system menu below its menu box; 0 without a system menu.
int AEShowCaptionMenu(HWND window);

// ---- the sample-information window (AESampleInfo.cpp) -------------------------------------
struct AESampleInfoTexts {
    char text[4][16]; // first and last frame's time, left levels, right levels ("" for mono)
};
struct AESampleInfoState {
    AESampleInfoTexts texts{};
    bool split = false;      // the bottom row shows two level texts
    RECT drawn[4] = {};      // where the texts were drawn last
    POINT position{-9999, -9999}; // frame client coordinates; -9999 not yet placed
    int digitWidth = 0, line = 0, width = 0, height = 0;
};
extern AESampleInfoState AESample;
int AEMeasureSampleInfo();
int AECreateSampleInfo();
void AEDestroySampleInfo();
void AEShowSampleInfo(const AESampleInfoTexts* texts);
// A box of the window's client area: 0 the top row, 1 the whole bottom
// row, 2 and 3 its halves when split.
RECT AESampleInfoBox(int which);
LRESULT CALLBACK AESampleInfoWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
