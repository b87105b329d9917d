#pragma once
// System colours: one classic, quiet table (light grey faces, white
// highlights, dark grey shadows, navy selection, black text).

#include "platform/gdi/GdiTypes.h"

KN_EXPORT DWORD GetSysColor(int index);
// A stock solid brush of the colour; never deleted (DeleteObject ignores it).
KN_EXPORT HBRUSH GetSysColorBrush(int index);
// Changes colours for this process; the window layer sends WM_SYSCOLORCHANGE.
KN_EXPORT BOOL SetSysColors(int count, const INT* indices, const COLORREF* colours);
