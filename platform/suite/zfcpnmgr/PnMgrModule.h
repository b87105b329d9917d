#pragma once
#include "platform/base/Export.h"
#include "platform/user/UserTypes.h"
// The module of the paint engine's bar (its template).
HINSTANCE PnMgrModule();
