#pragma once
// The editing core of the audio editor: one level of undo, silence, the
// clipboard edits, the effects, format conversion and the operations that
// make a new document out of one or two others. Every routine works on the
// active document (AECurDoc) unless it names a slot, shows its own message
// on failure and returns 0 then, 1 (or a buffer index) on success; a
// cancel (Escape during the progress) returns 0 and leaves the document as
// it was.

#include <string>

#include "audioeditor/core/AEState.h"

// ---- undo (AEUndo.cpp) ----------------------------------------------------------
struct AEUndoRec {
    int direction; // 1 undo next, -1 redo next, 0 cleared
    int buffer;    // the kept buffer: the old one (swap kind) or the copy of the changed frames
    int cueCount;
    int cueCapacity;
    int command; // 0: nothing to undo
    int doc;
    int selStart;
    int selEnd;
    int caret;
    int namesSaved;
    LONG* cuePos;
    char** cueNames;
};
extern AEUndoRec AEUndo;
// Rewrites the Edit menu's undo item (the program sets it; null in tests).
extern void (*AEUndoMenuHook)(const char* text);
// The last undo or redo text written (for tests and the menu code).
extern char AEUndoMenuText[260];

void AESetUndo(int command);
int AESaveUndoCues(int slot, int withNames);
void AESwapUndoCues(int slot, int withNames);
void AESaveUndoSelection(int command);
int AEUndoRedo();
int AEUndoSpeedRestore();
// Revert hands its old buffer and cue list to the undo record (swap kind,
// cue names too): call before the document gets the file's new buffer...
int AEUndoBeginRevert(int slot);
// ...and with the old buffer once the new one is in place.
void AEUndoEndRevert(int slot, int oldBuffer, int caret, int selStart, int selEnd);
// The undo or redo text id of a command (0 for one that records none).
int AEUndoTextId(int command);

// ---- silence (AESilence.cpp) ----------------------------------------------------
#define AE_MAX_SEGMENTS 8189
struct AESilenceSettings {
    int jumpTo;     // 100 starts, 101 ends
    int trimMode;   // 300 remove, 301 shorten
    DWORD keep;     // frames kept of each stretch in mode 301
    DWORD insert;   // frames of silence inserted
};
extern AESilenceSettings AESilence;
// The silent stretches of the last find: pairs (first silent frame, first
// frame behind it).
extern DWORD AESilenceList[2 * AE_MAX_SEGMENTS];
extern int AESilenceCount;
// The sound segments of a scan of [first, last] of a buffer: (m, r) pairs
// into segments; their count, -1 on cancel or a full list (message shown).
int AEScanSegments(int buffer, DWORD first, DWORD last, DWORD* segments, int module, int progressText);
int AEFindSilenceList(int slot); // the scan and the list of find silence; the pair count, -1 on failure
int AETrimSilenceRun(int slot);
int AEInsertSilenceRun(int slot);
int AESilenceSelection();
int AEWriteSilence(int buffer, DWORD first, DWORD count);

// ---- clipboard and edits (AEClipboard.cpp) --------------------------------------
struct AEClipInfo {
    PCMWAVEFORMAT format;
    DWORD frames;
    DWORD offset; // of the samples in the block
};
extern int AEClipboardBuffer; // the frames of the last copy
extern int AEPasteLevels[2];  // document and clipboard level of paste mix
// The largest block a copy makes is below this many bytes.
#define AE_CLIPBOARD_LIMIT 0xA00000ull
HGLOBAL AEMakeClipboardWave();
// Parses a block (size bytes); 1 and the info, or 0 after message 2029.
int AEParseClipboardWave(HGLOBAL block, AEClipInfo* info);
// The same over plain bytes (no message box): 0 or the detail code (2..7).
int AEParseWaveBytes(const BYTE* data, size_t size, AEClipInfo* info, int* detail);
// Parses and, when the format differs, converts: *converted gets a new
// buffer (0 when the samples can be taken from the block at info->offset).
int AEReadClipboardWave(HGLOBAL block, DWORD rate, WORD channels, WORD bits, AEClipInfo* info, int* converted);
int AECopyToClipboard();
int AECutSelection();
int AEDeleteSelection();
int AECropToSelection();
int AEPasteInsert();
int AEPasteOverwrite();
int AEPasteReplace();
int AEPasteMix(int withDialog);
int AEPasteAsNew();
void AEMixSamples(SHORT* destination, const SHORT* source, DWORD count, int documentLevel, int clipLevel);
// The paste-mix dialog (the program sets it): 1 OK with AEPasteLevels set, 0 cancel.
extern int (*AEPasteMixDialog)();

// ---- effects (AEEffects.cpp, AEPitchSpeed.cpp) ----------------------------------
struct AEEffectSettings {
    int amplify;     // percent, 1 to 2000
    int quantizeBits;
    int noise;       // threshold in sample units
    int dcOffset;    // sample units
    int pitchStep;   // -9 .. 9
    int speedStep;   // -9 .. 9
    int fadeLevel[4]; // L0 .. L3, percent 0 .. 200
    int fadeTime[2];  // T1, T2, percent of the range
    int fadeCurve;    // 109, 110, 111
    int fadePreset;   // 0 .. 2, 3 custom
    int pan[4];       // left start, left end, right start, right end
    int panCurve;
    int echo[3];      // custom echo: delay ms, decay %, stop level %
    DWORD speedRemoved; // frames the last speed-up removed
    int speedA;       // the routine's argument of the last speed change
};
extern AEEffectSettings AEEffects;
extern const int AEEchoPresets[5][3];
// The exponential table E and the gain curves.
extern float AEExpTable[256];
extern float AECurveW[256];
extern float AECurveW2[256];
void AEBuildExpTable();
void AEBuildCurve(float* curve, int from, int to, int shape);

int AEAmplify(int level);
int AENormalize();
int AEInvert();
int AEReverse();
int AEDCOffset(int offset);
int AEQuantize();
int AERemoveNoise(int threshold);
int AEFade();
int AEPan();
int AEEcho(const int* settings, int command);
int AESpeedUp(int a);
int AESlowDown(int a);
int AEPitchUp(int a);
int AEPitchDown(int a);
// The command of the Effects menu with its settings already chosen (the
// dialogs run before); 1 when the document changed.
int AERunEffect(int command);
// The new length of a speed change of step v over n frames at rate r.
DWORD AESpeedLength(DWORD n, DWORD rate, int v);

// ---- format conversion (AEConvert.cpp) ------------------------------------------
extern PCMWAVEFORMAT AEConvertTarget;
int AEConvertBuffer(int source, WORD channels, DWORD rate, WORD bits);
int AEResample(int destination, int source);
int AEConvertBits(int destination, int source);
int AEConvertChannels(int destination, int source);
// Command 2130 with AEConvertTarget chosen.
int AEConvertFormatRun();
// The conversion dialog's rate field (kilohertz, with the locale's decimal
// separator or a point): 0 and the rate in hertz, or message 2025 / 2026.
int AEParseConvertRate(const char* text, const std::string& decimal, DWORD* hz);

// ---- two-document operations (AEDocOps.cpp) -------------------------------------
struct AEDocOpSettings {
    int mergeActiveLeft;
    int mixLevels[2];
    DWORD crossLength;
    int crossCurve; // 107, 108, 109
};
extern AEDocOpSettings AEDocOps;
// The partners of the active document (merge: mono ones of its rate and
// bits); their count.
int AEPartnerList(int forMerge, int* slots);
int AESplitStereoRun();
int AEMergeStereoRun(int partner);
int AEMixDocsRun(int partner);
int AECrossFadeRun(int partner);
// The file-name part of a document's path.
void AEDocName(int slot, char* name, int size);
// Sets the curve W for a cross-fade curve (108, 109).
void AECrossFadeCurve(int curve);

// ---- what the core asks of the program for new documents ------------------------
// Creates the document window of a new slot (null in tests: nothing).
extern int (*AEMakeDocWindow)(int slot);
// After a change of length: the overview's re-layout (a no-op until the
// overview bar has its own).
extern void (*AEOverviewRelayout)();

// ---- the commands (AEEditCommands.cpp) -------------------------------------------
// Runs an edit, effect or conversion command on the active document with
// the settings already chosen, as the dispatcher does after its dialog:
// the selection is recorded for undo when the command recorded one, and
// after undo and redo a caret at or beyond the end goes to 0. 1 when the
// document changed.
int AEDoEdit(int command);
// Whether a command records an undo (and so gets its selection saved).
bool AERecordsUndo(int command);
