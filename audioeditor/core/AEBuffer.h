#pragma once
// The sample buffer store. Every block of sample frames the editor holds
// (documents, the undo and clipboard copies, working copies, recordings) is
// a buffer named by a small positive index; 0 means none and is what every
// allocating call returns on failure. A buffer keeps its frames in a
// movable memory block, or, when it is large or memory is short, in a
// temporary file of its own in the work folder; the same calls read and
// write both. The store shows its own messages (module 6031) and returns 0
// on failure, so callers only test the result.
//
// Frame counts and frame numbers are 32-bit; every byte size and offset is
// 64-bit, so a buffer may hold more than 4 GiB.

#include "audioeditor/core/AEState.h"

// Buffers of at most this many bytes live in memory (unless a file is
// asked for, or the memory cannot be had).
#define AE_MEMORY_LIMIT 0x600000ull

struct AEBufferRec {
    DWORD inUse;
    BYTE storeKind; // 1 movable memory, 2 temporary file
    char tempPath[AE_MAX_PATH];
    ULONGLONG dataOffset; // byte offset of frame 0 in the file
    HANDLE hFile;         // the open file while locked (kind 2)
    HGLOBAL hMem;         // kind 1
    BYTE* base;           // the locked block
    BYTE* cursor;         // the sequential position (kind 1)
    BYTE* end;            // base + the byte size
    DWORD frames;
    PCMWAVEFORMAT format; // its block align is the size of one frame
    DWORD locked;
};

extern AEBufferRec* AEBufferPool; // AEBufferPoolSize records; record 0 is never used
extern int AEBufferPoolSize;

// The work folder that holds the store's temporary files (determined at
// start and again whenever it is no longer a folder files can be made in).
extern char AEWorkFolder[AE_MAX_PATH];
// The free space on the work folder's file system; tests may replace it.
extern ULONGLONG (*AEFreeSpaceProbe)(const char* folder);

// frames x block align, in 64 bits.
inline ULONGLONG AEFrameBytes(DWORD frames, const PCMWAVEFORMAT& format) {
    return static_cast<ULONGLONG>(frames) * format.wf.nBlockAlign;
}

int AEInitBufferPool();
void AEFreeBufferPool();
int AEAllocBuffer(const PCMWAVEFORMAT* format, DWORD frames, int forceFile);
int AEFreeBuffer(int index);
int AELockBuffer(int index);
int AEUnlockBuffer(int index);
int AEReadNext(int index, DWORD frames, void* destination);
int AEWriteNext(int index, DWORD frames, const void* source);
int AEReadAt(int index, DWORD first, DWORD frames, void* destination);
int AEWriteAt(int index, DWORD first, DWORD frames, const void* source);
int AESeekFrame(int index, DWORD frame);
int AECopyFrames(int destination, DWORD destinationFirst, int source, DWORD sourceFirst, DWORD frames);
int AEDuplicateBuffer(int index);
int AESetFrames(int index, DWORD frames);
// The record of a buffer in use, null otherwise.
AEBufferRec* AEBuffer(int index);

// The work folder: the registry value (resource strings 1210 to 1212) when
// it names a folder files can be made in, else the temporary folder.
void AEDetermineWorkFolder();
ULONGLONG AEWorkDriveFreeBytes();
// Makes a new file of `bytes` bytes with a unique name in the work folder
// (the prefix and eight random hex digits, created exclusively, so no one
// else can have the name); its path into `path` (AE_MAX_PATH characters).
// 1, or 0 when no name can be made or the file cannot be sized.
int AECreateTempFile(char* path, ULONGLONG bytes, const char* prefix = "WBF");
