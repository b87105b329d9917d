#pragma once
// capdesk's resource library: its menus, dialog templates, bars and every
// text it shows. The program loads each of them by the module handle this
// library hands out.

#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"

// The module handle of the resource library.
KN_EXTERN_C HINSTANCE CapDeskResModule();
