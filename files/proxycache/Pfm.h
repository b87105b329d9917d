#pragma once
// The preview-file manager: preview files of the suite's projects (paint
// work files, render projects) kept in up to four cache folders, owned by
// projects across program runs through an index file, freed least recently
// used first when a disk limit or the free space asks for it, and orphans
// deleted at start.
//
// Functions return 1 (or the value named) on success and 0 on failure;
// failures are recorded in the suite's error record with module 19601.
// Every function but pfmInit, pfmUninit and pfmGetDiskFreeSpaceKB needs the
// manager made by pfmInit. Project ids carry the project's slot in the high
// 16 bits and its check word in the low 16 bits; an id that no longer
// matches its slot gives 0 everywhere. Preview-file indexes are 1-based.
//
// One manager holds the index at a time: the index is locked beside itself
// for the manager's life. A second manager on the same index (another
// process) keeps its projects in memory only: it reads and writes no index,
// deletes no orphans and never deletes a file it did not name itself.

#include "platform/base/Export.h"
#include "platform/base/Time.h"
#include "platform/base/Types.h"
#include "platform/user/UserTypes.h"

// The host's callback: (1, 0) when the user asks for help on the Preview page.
typedef void (*PfmNotifyProc)(int nCode, void* pData);

// indexPath names the index file (a compound file, made when missing);
// prefix starts every preview file's name (at most 3 characters, "~1z" when
// empty or null). 1, or 0 when the manager cannot be made (1001).
KN_EXTERN_C int pfmInit(const char* pszIndexPath, const char* pszPrefix);
KN_EXTERN_C int pfmUninit();

KN_EXTERN_C int pfmRegProject(const char* pszFileName, int* pnID, int bTemporary);
KN_EXTERN_C int pfmUnregProject(int nID, int bDeleteFiles);
KN_EXTERN_C int pfmRenameProject(int nID, const char* pszNewFileName);
KN_EXTERN_C int pfmSetActiveProject(int nID);
KN_EXTERN_C int pfmCheckProjectID(int nID, const char* pszFileName);
KN_EXTERN_C int pfmSaveProject(int nID);
KN_EXTERN_C int pfmChangeProjectID(int nID, int* pnNewID);

// nSizeKB: room to make first (0 none, negative as its absolute value);
// pszExtension "" or null gives "AVI".
KN_EXTERN_C int pfmAllocPrvFile(int nID, int nSizeKB, int* pnIndex, const char* pszExtension);
// nIndex: n >= 1 one file, -2 (or 0) every record cleared, -1 every record removed.
KN_EXTERN_C int pfmFreePrvFile(int nID, int nIndex, int bDeleteFiles);
// pszPath holds 260 bytes; a path that does not fit fails.
KN_EXTERN_C int pfmLockPrvFile(int nID, int nIndex, char* pszPath);
KN_EXTERN_C int pfmUnlockPrvFile(int nID, int nIndex);
KN_EXTERN_C int pfmQueryPrvFile(int nID, int* pnCount);
// pszPrefix holds at least 4 bytes.
KN_EXTERN_C int pfmGetPrefixOfPrvFile(char* pszPrefix);
KN_EXTERN_C int pfmDoCacheOut(int nSizeKB, int* pnResult);

// The Preview page for a host's preferences sheet: the library's module,
// template 5751, its title (260 bytes) and its dialog procedure.
KN_EXTERN_C int pfmGetFoldersTemplate(HINSTANCE* phModule, int* pnTemplate, char* pszTitle, DLGPROC* pfnProc);
KN_EXTERN_C int pfmSetCallBack(PfmNotifyProc pfnNotify);
// The Preview Files Manager dialog; 1 when the user deleted preview files.
KN_EXTERN_C int pfmShowFreePFDialog(HWND hParent);

// Free space of the drive of pszPath (null: the current folder's) for the
// caller in KB, 0xFFFFFFFF when it is that much or more; 0 when it cannot be
// asked (2009).
KN_EXTERN_C DWORD pfmGetDiskFreeSpaceKB(const char* pszPath);

// Seams for tests: the free bytes of a drive root as pfmGetDiskFreeSpaceKB
// takes it apart ("d:\", "\\server\share\", a native folder; 0 when the
// query fails), and the clock (UTC). Null restores the platform's.
typedef int (*PfmFreeSpaceProbe)(const char* pszRoot, ULONGLONG* pBytes);
typedef void (*PfmClockProbe)(SYSTEMTIME* pUtc);
KN_EXTERN_C void pfmSetProbes(PfmFreeSpaceProbe pfnFreeSpace, PfmClockProbe pfnClock);
