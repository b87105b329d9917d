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

// Adds the record (or replaces the one of the same process). nValue is kept
// for the caller's own use and does not change the table. 1, or 0 when the
// table cannot be written.
KN_EXTERN_C int zfdRegister(const ZFDREGISTER* record, int nValue);
// 1 when a program of the family other than the caller (another process,
// with a main window class other than pszClassName) is registered and runs.
KN_EXTERN_C int zfdIsOtherFamilyIsFound(LPCSTR pszClassName, DWORD dwFamily);
// Removes the process's record. 1 when there was one.
KN_EXTERN_C int zfdUnregister(DWORD dwProcessId);
