#pragma once
// The installed error and warning hooks, for the library's own units.

#include "platform/codecs/image/ImgLib.h"

namespace libimg {

// Calls the installed hook with the message, when there is one.
void CallErrorHook(const char* message);
void CallWarningHook(const char* message);

} // namespace libimg
