#pragma once
// Small program-wide helpers of the vector program's windows.

#include "platform/base/Types.h"
#include "platform/user/UserTypes.h"

// When a view is active: hint 1 to every view of the active document, then
// to every other document of its template.
void RedrawAllDocuments();
