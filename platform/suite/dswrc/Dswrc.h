#pragma once
// The resource library of the DirectShow capture plug-ins and the DV deck
// plug-in: their names, error texts, the capture properties and video
// compression dialogs and the MPEG settings dialogs, in plain English.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// The module handle that holds the texts and dialogs.
KN_EXTERN_C HINSTANCE GetRCInstanceHandle();
