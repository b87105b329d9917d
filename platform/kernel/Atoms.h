#pragma once
// Atoms: small numbers standing for texts.
//
// Global atoms are shared by all the user's programs: the table lives in
// "atoms.tbl" in the root folder, is rewritten under a lock
// ("atoms.tbl.lock") by every change and read again by a program whenever
// another has replaced it, so two programs agree on the numbers.
// Local atoms (AddAtom ...) belong to this process.
//
// As on the platform:
// - a name pointer below 0x10000 (MAKEINTATOM) and a text "#n" with n in
//   decimal are integer atoms: 1 to 0xBFFF stand for themselves and need no
//   table; their name is "#n". 0 and values from 0xC000 are refused;
// - other texts of 1 to 255 characters are string atoms, numbered from
//   0xC000, matched without regard to case and keeping their first
//   spelling; every add counts one reference and every delete takes one
//   away, the atom going when none is left.
// Global atoms added by a program that ends without deleting them stay in
// the table.
//
// Errors: a refused name gives 0 with ERROR_INVALID_PARAMETER; an atom not
// in the table gives ERROR_INVALID_HANDLE (GetAtomName, DeleteAtom) or
// ERROR_FILE_NOT_FOUND (FindAtom); a table that cannot be read or written
// gives the error of the file system.

#include "platform/base/Types.h"

#define MAXINTATOM 0xC000u
#ifndef MAKEINTATOM
#define MAKEINTATOM(i) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif

KN_EXPORT ATOM GlobalAddAtom(LPCSTR name);
KN_EXPORT ATOM GlobalFindAtom(LPCSTR name);
// Copies the name (cut to size - 1 characters when the buffer is smaller)
// and returns the number of characters copied; 0 on failure.
KN_EXPORT UINT GlobalGetAtomName(ATOM atom, LPSTR buffer, int size);
// 0 on success; the atom itself when it is not in the table.
KN_EXPORT ATOM GlobalDeleteAtom(ATOM atom);

KN_EXPORT ATOM AddAtom(LPCSTR name);
KN_EXPORT ATOM FindAtom(LPCSTR name);
KN_EXPORT UINT GetAtomName(ATOM atom, LPSTR buffer, int size);
KN_EXPORT ATOM DeleteAtom(ATOM atom);
