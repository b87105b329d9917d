#pragma once
// Documents and document slots. A document is one open sound: its samples
// in a buffer of the store, its cue points, its view state and, when it
// came from a file, the video file library's record of that file. At most
// 32 documents are open, each in a fixed slot 1 to 32 (slot 0 is never
// used); AEDocOrder lists them in the order they were opened.

#include "audioeditor/core/AEState.h"
#include "platform/suite/z32video/VioRecords.h"

#define AE_MAX_DOCS 32
#define AE_MAX_CUES 1024
#define AE_CUE_NAME 64

struct AEDocSlot {
    int inUse;
    int modified;
    int untitled; // 1: made by New, recording or paste as new (Save acts as Save As)
    int buffer;   // buffer index of the samples
    int caret;
    int selStart; // -1: no selection
    int selEnd;   // may lie before selStart
    char path[AE_MAX_PATH];
    int cueCount;
    LONG* cuePos;    // cueCapacity entries
    char** cueNames; // cueCapacity zero-filled 64-byte names
    int cueCapacity; // a multiple of 64
    HGLOBAL preview; // the file's preview picture (a packed bitmap), or null
    char infoText[512];
    char infoTitle[128];
    HWND hwnd; // the document window
    HGLOBAL ovPeaks;
    int ovDirty;
    int ovChangedFrom; // -1: the whole file
    int ovChangedTo;   // inclusive
    HGLOBAL viewPeaks;
    int viewDirty;
    int viewChangedFrom;
    int viewChangedTo;
    int framesPerPixel; // 0 for an empty document
    int fitFramesPerPixel;
    int halfHeight;
    int viewWidth;
    int peakColumns;
    int firstColumn;
    int lastColumn;
    int scrollUnit;
    int scrollMax;
    int scrollPos;
    int peaksWholeFile;
    int peaksFirstColumn;
    int caretColumn;
    int pageColumns;
    int prevFramesPerPixel;
    int prevFirstColumn;
    int prevScrollPos;
    int fileInfoValid; // fileInfo holds a record the library must release
    VIOFILEINFO fileInfo;
};

extern AEDocSlot* AEDocSlots; // 33 slots
extern int AEDocOrder[AE_MAX_DOCS];
extern int AEDocCount;
extern int AECurDoc;
extern int AEUntitledCounter;

// The slot table (zero-filled, locked for the program's life); 0 when it
// cannot be had.
int AEInitDocSlots();
void AEFreeDocSlots();
// The slot of a document in use, null otherwise.
AEDocSlot* AEDoc(int slot);

int AENewDocSlot(int ignored, int untitled, LPCSTR path);
void AEFreeDocSlot(int slot);
// Frees the slot's buffer and then the slot (only when documents are open).
void AEDiscardDoc(int slot);
// A zero-filled block locked for good (the cue arrays and names are such
// blocks); null when it cannot be had. Freed by AEFreeLockedBlock.
void* AELockedBlock(SIZE_T bytes);
void AEFreeLockedBlock(void* pointer);
int AEAllocCues(int slot, int capacity);
void AEFreeCues(int slot);
int AEGrowCues(int slot, int needed);
int AEFindOrder(int slot);
// 1 and the position in AEDocOrder when an open document has this path
// (compared exactly: paths are native and case counts).
int AEFindOpenDoc(LPCSTR path, int* position);
// Records a changed range for both peak caches (first -1: the whole sound).
void AEMarkChanged(int slot, int first, int last);
// The sample rate, channels and bits of the document's buffer (0 without one).
DWORD AEDocRate(int slot);
DWORD AEDocFrames(int slot);
