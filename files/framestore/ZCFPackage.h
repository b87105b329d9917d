#pragma once
// Packaging a work file and its base into one folder, and the sizes the
// package dialog shows. Failures are recorded with module 19613: 1001
// memory, 4010 a copy failed, 5200 the user refused to replace a file.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// What zcfGetFileInfo reports (three int32).
typedef struct tagZCFPACKINFO {
    int bHasBase;
    int nWorkFileSize;
    int nBaseSize;
} ZCFPACKINFO;

// The size of a file in bytes; 0 when it cannot be opened.
KN_EXTERN_C int zcfGetFileSize(LPCSTR path);
// The work file's size and its base's; 1 when the work file opens.
KN_EXTERN_C int zcfGetFileInfo(LPCSTR path, ZCFPACKINFO* info);
// Copies (copy 1) or moves (copy 0) the work file into folder (null: it
// stays) and its base beside it, under the stored base's file name (the
// replacement base, when given, is the file taken). A file already in
// place is neither copied onto itself nor deleted. newPath (260 bytes,
// optional) receives the work file's new path. 1 when all was done.
KN_EXTERN_C int zcfPackage(LPCSTR path, LPCSTR folder, int copy, char* newPath, LPCSTR replacementBase);
