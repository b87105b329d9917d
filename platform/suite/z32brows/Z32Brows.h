#pragma once
// The suite's browse dialogs.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// Entry 4: lets the user choose a file. pszPatternPath (260 characters)
// holds a pattern on entry ("*.zis", or a folder and a pattern, or a path
// whose folder is taken); on success it receives the chosen file's full
// path. hInstance and hResource name the caller's modules (kept for the
// callers' help); nHelp is a help context, 0 for none. Above 0 when a file
// was chosen, 0 when cancelled.
KN_EXTERN_C int zbBrowseFile(HINSTANCE hInstance, HINSTANCE hResource, HWND hOwner, LPSTR pszPatternPath,
                             int nHelp);
