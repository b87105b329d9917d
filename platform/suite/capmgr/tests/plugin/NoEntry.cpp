// A module in the plug-in folder that is no capture plug-in.
#include "platform/base/Export.h"

KN_EXTERN_C int SomethingElse() { return 1; }
