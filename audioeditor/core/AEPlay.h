#pragma once
// Playback and recording: the state machine over the default wave output
// and input devices. The devices report through window messages that the
// frame window hands to AEOnWaveOutMessage / AEOnWaveInMessage; a timer of
// the owner window (1000) moves the caret while playing. Everything runs on
// the window thread. What is drawn goes through AEPlayUi.

#include "audioeditor/core/AEDoc.h"

#define AE_PLAY_TIMER 1000

extern HWAVEOUT AEWaveOut;
extern HWAVEIN AEWaveIn;
// Playback: bytes of the sound not yet read into a block. Recording: bytes
// written to the file so far. 64-bit: a recording may pass 4 GiB.
extern ULONGLONG AEBytesToQueue;
extern int AEBlocksInFlight;
extern int AEPlayBuffer;
extern LONG AEPlayStartFrame;
extern LONG AEPlaySelStart; // -1 unless a selection plays
extern DWORD AEPlayStartTick;
extern int AEStoppedByUser;
extern int AEMarking;
extern int AEStopRequested;
extern int AEWriteErrorShown;
extern int AERecordDoc;
extern int AERecordBuffer;
extern HANDLE AERecordFile;
extern int AERecordIntoEmpty;
// The slot that plays (the active document when playback started).
extern int AEPlayDoc;

// What the state machine asks of the windows; every entry may be null.
struct AEPlayUi {
    void (*setCaret)(int slot, int frame); // pending paints done, caret set, shown
    void (*showCaret)(int slot);
    void (*enableMenus)(int enable);       // the Edit and Effects menus
    void (*playEnded)();                   // the ribbon's mark button released
    void (*extendMark)(int slot, LONG from, LONG to); // invert view and overview between two frames
    void (*caretMoved)(int slot, LONG position);      // the timer moved the caret: lines and panes
    void (*markPanes)(int slot);                      // selection panes while marking
    void (*recordingButton)(int recording);
    void (*recordingClosed)();                        // the recording dialog is told to close
    void (*recordingInserted)(int slot);              // re-layout, zoom to fit, panes
};
extern AEPlayUi AEPlayHooks;
// How a temporary-file buffer is read into a transfer block (tests make it fail).
extern int (*AEPlayReadFrames)(int buffer, DWORD frames, void* destination);
// How a returned input block goes to the file: 1 when all bytes were written.
extern int (*AEWriteRecordedBytes)(HANDLE file, const void* data, DWORD bytes);

// Opens the output for a format, notifying `owner`; 0 after message 2007/2010.
int AEOpenWaveOut(HWND owner, const PCMWAVEFORMAT* format);
// Starts playing the buffer of the active document from its caret (a caret
// on the last frame starts at 0). 1 when started.
int AEPlayFromCaret(HWND owner, int buffer);
// Plays selStart .. selEnd of the active document; a selection that is
// empty or reversed is removed and nothing plays.
int AEPlaySelection(HWND owner, int buffer);
// Command 4003 while playing: stops with the caret where playback was.
void AEStopPlayback();
// The frames a device position stands for, in the buffer's format.
LONGLONG AEPositionFrames(const MMTIME& time, const PCMWAVEFORMAT& format);
// The play position as a frame of the document: the smaller of the
// device's and the clock's count, plus the start. false when the device
// does not answer.
bool AEPlayPosition(LONG* frame);
// The timer interval for a data rate: 66, 100 or 200 ms.
UINT AEPlayTimerInterval(DWORD bytesPerSecond);
void AEOnWaveOutMessage(HWND window, UINT message, HWAVEOUT device, WAVEHDR* header);
void AEOnPlayTimer(HWND window);
// Commands 4005 / 4006 and the ribbon's mark button.
void AEMarkWhilePlaying(int slot);

// Recording into the active document: 1 when the input runs.
int AEStartRecording(HWND owner);
// Command 4020.
void AEStopRecording();
void AEOnWaveInMessage(HWND window, UINT message, HWAVEIN device, WAVEHDR* header);
// Puts `frames` recorded frames of the recording buffer into the slot at its
// caret (undoable as 4002; later cues move). 1 on success; on failure the
// document stays as it was and the recording is lost.
int AEInsertRecording(int slot, int recording, DWORD frames);
// Whether every transfer block is unlocked (nothing left from a run).
bool AETransferBlocksUnlocked();
