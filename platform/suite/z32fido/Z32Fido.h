#pragma once
// The suite's inter-program library: each running program of the suite
// registers itself in a table that every program of the user shares, so
// that one program can tell whether another of its family runs.
//
// The table is the file <root>/run/fido.tbl: one 464-byte registration
// record after another, read and rewritten whole under an exclusive lock.
// Records of processes that no longer run are dropped whenever the table is
// read, so a program that crashed never counts as running.

#include <cstddef>

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// One registration. The frame window is kept as the low 32 bits of its
// handle (the upper half of a window handle is its program's process id,
// which is the record's first field).
typedef struct tagZFDREGISTER {
    DWORD dwProcessId;
    char szConfigName[32];  // the suite configuration's name
    char szClassName[32];   // the program's main window class
    char szModulePath[260]; // the program file
    BYTE bReserved328;
    BYTE bKind; // 6 for the audio editor
    BYTE bZero330;
    BYTE bReserved331;
    DWORD dwMainWindow; // low 32 bits of the main window's handle
    DWORD dwFlags;
    DWORD dwEntries[30]; // 15 pairs of words; the first word of each pair is 0
    DWORD dwFamily;      // the family identifier of the suite configuration
} ZFDREGISTER, *LPZFDREGISTER;
static_assert(sizeof(ZFDREGISTER) == 464, "ZFDREGISTER is 464 bytes");
static_assert(offsetof(ZFDREGISTER, szClassName) == 36 && offsetof(ZFDREGISTER, szModulePath) == 68 &&
                  offsetof(ZFDREGISTER, bKind) == 329 && offsetof(ZFDREGISTER, dwMainWindow) == 332 &&
                  offsetof(ZFDREGISTER, dwFlags) == 336 && offsetof(ZFDREGISTER, dwEntries) == 340 &&
                  offsetof(ZFDREGISTER, dwFamily) == 460,
              "ZFDREGISTER layout");

// The registration record of the programs with a suite user interface
// (the vector and the paint program): the 464 bytes above, then fields of
// the library's own that the programs leave zero.
typedef struct tagZFDREGISTEREX {
    DWORD dwProcessId;
    char szConfigName[32];  // the string that begins the suite's UI configuration block
    char szClassName[32];   // the program's main window class
    char szModulePath[260]; // the program file; an empty path is refused
    BYTE bReserved328;
    BYTE bKind; // 6
    BYTE bZero330;
    BYTE bReserved331;
    DWORD dwMainWindow;  // 0 from the programs
    DWORD dwFlags;       // 0x24 from the programs
    DWORD dwEntries[30]; // 15 pairs of words, zero from the programs
    DWORD dwFamily;      // the last word of the UI configuration block
    BYTE bExtension[508];
} ZFDREGISTEREX, *LPZFDREGISTEREX;
static_assert(sizeof(ZFDREGISTEREX) == 972, "ZFDREGISTEREX is 972 bytes");
static_assert(offsetof(ZFDREGISTEREX, szConfigName) == 4 && offsetof(ZFDREGISTEREX, szClassName) == 36 &&
                  offsetof(ZFDREGISTEREX, szModulePath) == 68 && offsetof(ZFDREGISTEREX, bKind) == 329 &&
                  offsetof(ZFDREGISTEREX, dwFlags) == 336 && offsetof(ZFDREGISTEREX, dwFamily) == 460 &&
                  offsetof(ZFDREGISTEREX, bExtension) == 464,
              "ZFDREGISTEREX layout");

// The name of the message the programs of the family send each other
// (registered with RegisterWindowMessage, so every program knows its number).
#define ZFD_FAMILY_MESSAGE "KinoviaFamilyMessage"
// wParam of a family message that carries new screen gamma values: three
// doubles (red, green, blue) fetched with zfdReceiveFromPeer.
#define ZFD_PEER_GAMMA 32

// Adds the record (or replaces the one of the same process). nValue is kept
// for the caller's own use and does not change the table. 1, or 0 when the
// table cannot be written.
KN_EXTERN_C int zfdRegister(const ZFDREGISTER* record, int nValue);
// The same for the long record; its first 464 bytes go into the table.
// Answers the number of the family message (ZFD_FAMILY_MESSAGE), or 0 when
// the record has no process id or module path or the table cannot be
// written.
KN_EXPORT UINT zfdRegister(const ZFDREGISTEREX* record, int nValue);
// 1 when a program of the family other than the caller (another process,
// with a main window class other than pszClassName) is registered and runs.
KN_EXTERN_C int zfdIsOtherFamilyIsFound(LPCSTR pszClassName, DWORD dwFamily);
// Removes the process's record. 1 when there was one.
KN_EXTERN_C int zfdUnregister(DWORD dwProcessId);

// Data between the programs of the family. The sender leaves the data in a
// file of the user's private run folder (mode 0600 in a folder of mode
// 0700) and posts the family message to the window with wParam = the kind
// and lParam = a token naming the file. The receiver fetches it once with
// the token: the file must be the user's own regular file, of the kind the
// token says and at most 64 KiB; it is removed when read.
//
// Sends nSize bytes of kind nKind to hwnd (a window of this or another
// program). 1, 0 when the data cannot be left or the message not posted.
KN_EXTERN_C int zfdSendToPeer(HWND hwnd, int nKind, const void* pData, int nSize);
// Fetches the data of a family message: up to nSize bytes into pData.
// Answers the bytes of the data (copied or not), or -1 for a token that
// names no data of that kind.
KN_EXTERN_C int zfdReceiveFromPeer(LPARAM lParam, int nKind, void* pData, int nSize);

// Shrinks one image row: pixel i of the target is pixel columns[i] of the
// source, for nCount pixels of nBytesPerPixel bytes (1 to 4). Returns the
// bytes written, 0 for a bad argument.
KN_EXTERN_C int zfdShrinkImage(const BYTE* pSource, BYTE* pTarget, const int* columns, int nCount,
                               int nBytesPerPixel);
