#pragma once
// The audio editor's program-wide state: the handles, names and flags that
// every part of the editor reads, the transfer sets, and the hooks through
// which the window-free core reaches the editor's windows.

#include <climits>

#include "platform/base/Types.h"
#include "platform/kernel/Memory.h"
#include "platform/mm/MmSystem.h"
#include "platform/mm/Wave.h"
#include "platform/user/UserTypes.h"

// Paths are full native paths.
#define AE_MAX_PATH PATH_MAX

// The program and its resource library.
extern HINSTANCE AEhInstance;
extern HINSTANCE AEhResources; // AERC: every menu, dialog and text

// Names from the suite's configuration block.
extern char AECaption[64];     // the frame's title and every message box's caption
extern char AEProductName[64]; // shown in the About item
extern DWORD AEFamilyId;

// The INI file of every setting: the Windows folder and resource string 1035.
extern char AEIniPath[AE_MAX_PATH];

// The frame window and its children; null while not made.
extern HWND AEhwndFrame;
extern HWND AEhwndMDIClient;
extern HWND AEhwndRibbon;
extern HWND AEhwndOverview;
extern HWND AEhwndStatus;
extern HWND AEhwndSampleInfo;
extern HWND AEhwndToolTip;
extern HWND AEhwndSplash;
extern HWND AEhwndActiveChild; // the document window most recently activated

// Playback and recording run (the dispatcher refuses most commands then).
extern int AEPlaying;
extern int AERecording;
// A modal dialog of the editor runs (the tool-tip logic stays quiet).
extern int AEDialogOpen;
// The frame is closing: document windows stop recording or playback first.
extern int AEClosing;

// The bars shown (only the tool-tip flag is stored, in the settings).
extern int AERibbonShown;
extern int AEOverviewShown;
extern int AEStatusShown;
extern int AESampleInfoShown;

// The time token of cue names (resource text 1068).
extern char AECueTimeToken[8];

// The four transfer sets of playback and recording. Their data blocks are
// also the work areas of edits and effects, and data block 0 the work block
// of the peak caches; they are used so only while nothing plays or records.
#define AE_TRANSFER_BYTES 65520
#define AE_TRANSFER_SETS 4
struct AETransferSet {
    HGLOBAL hData;   // AE_TRANSFER_BYTES
    HGLOBAL hHeader; // a WAVEHDR
    HGLOBAL hUser;   // the three handles of the set, so that a returned header leads to all of them
};
extern AETransferSet AETransfer[AE_TRANSFER_SETS];
// Every block the editor keeps (transfer sets, the buffer pool and its
// sample blocks, the slot table, cue arrays) is allocated through this
// pointer, GlobalAlloc unless a test makes allocations fail.
extern HGLOBAL (*AEGlobalAlloc)(UINT flags, SIZE_T bytes);

// Allocates the four sets (movable and shareable); 0 when one cannot be had,
// with every block made so far freed again.
int AEAllocTransferSets();
void AEFreeTransferSets();

// What the window-free core asks of the editor's windows. Every entry may be
// null (nothing happens); the program fills them at start.
struct AEUiHooks {
    void (*showDocStatus)(int slot);       // the status bar's panes for a slot, -1 blank
    void (*updateMenus)();                 // the top-level menu state
    void (*refreshOverview)();             // the overview bar for the active document
    void (*stopPlayAndRecord)();           // stop and wait until the devices report it
    void (*rememberFileMenu)();            // the recent-file items of the File menu changed
    void (*docCountChanged)(int count);    // after a slot was taken or freed
};
extern AEUiHooks AEHooks;
