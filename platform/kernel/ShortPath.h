#pragma once
// GetShortPathName: file systems here keep no short (8.3) names, so the
// short name of an existing file or folder is its name as given.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// The length copied (without the terminator); the size needed (with it)
// when the buffer is too small; 0 with ERROR_FILE_NOT_FOUND when nothing of
// that name exists.
KN_EXPORT DWORD GetShortPathName(LPCSTR longPath, LPSTR shortPath, DWORD size);
