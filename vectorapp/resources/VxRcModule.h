#pragma once
// The vector program's resource module: its menus, dialogs and strings,
// found along the class library's resource chain once it is loaded.

#include "platform/base/Export.h"
#include "platform/base/Types.h"

// The module handle of the resource module.
KN_EXTERN_C HINSTANCE VxRcGetModule();
