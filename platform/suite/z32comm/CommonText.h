#pragma once
// The suite's common message texts, by message code, and its data folder.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// Copies the common text of a message code into pszBuffer (nSize bytes
// with the terminator, cut to fit) and returns the number of characters
// copied; 0, with an empty buffer, for a code that has no common text.
// Texts that name a file hold one "%s" for it (4003).
KN_EXTERN_C int c32GetString(int nCode, LPSTR pszBuffer, int nSize);

// Fills pszPath (MAX_PATH bytes) with the suite's data folder, ending in a
// path separator, and makes the folder when it is missing. Returns 1, 0
// when the path does not fit or pszPath is null.
KN_EXTERN_C int z32GetQuarroTempDir(LPSTR pszPath);
