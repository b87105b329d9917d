#pragma once
// The audio editor's resource library: its menu, dialogs and every text
// it shows, in plain English. The editor loads each of them by the
// module handle this library hands out.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// The module handle of the resource library.
KN_EXTERN_C HINSTANCE Get_AERC_InstanceHandle();
