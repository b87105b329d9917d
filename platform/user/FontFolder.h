#pragma once
// Fonts installed while the program runs: a folder of font files joins the
// fonts in force and every top-level window hears WM_FONTCHANGE, as when a
// font is installed on the system. Tests use it to change the fonts under
// a running program.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// FALSE (nothing broadcast) when the folder cannot be added.
KN_EXTERN_C KN_EXPORT BOOL KnAddFontFolder(const char* pszFolder);
