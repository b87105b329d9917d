#pragma once
// Path and text helpers of the suite, and a folder's free space. Both separators, '/' and '\', end a
// folder; buffers hold MAX_PATH (260) characters with the terminator.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// Splits a path after its last separator: pszFolder receives the folder
// with its separator ("" for a bare name), pszName the rest. Either may be
// null. Returns 1, 0 for a null path or one of 260 characters or more.
KN_EXTERN_C int zfdSplitPathname(LPCSTR pszPath, LPSTR pszFolder, LPSTR pszName);
// Appends '/' unless the path is empty or already ends in a separator, and
// only while the result stays below 260 characters. Returns the path.
KN_EXTERN_C LPSTR zfdAddSlash(LPSTR pszPath);
// Removes leading and trailing blanks and tabs in place. Returns the text.
KN_EXTERN_C LPSTR zfdRemoveBlanks(LPSTR pszText);
// The bytes free to the caller on the file system that holds the folder,
// or -1 when it cannot be told.
KN_EXTERN_C double zfdGetDiskFreeSpace(LPCSTR pszFolder);
