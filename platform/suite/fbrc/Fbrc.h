#pragma once
// The paint program's resource library: its menus, accelerators, dialog
// templates and every text it shows, in plain English. The program loads
// each by the module handle this library hands out.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// The module handle of the resource library.
KN_EXTERN_C HINSTANCE Get_FBRC_InstanceHandle();
