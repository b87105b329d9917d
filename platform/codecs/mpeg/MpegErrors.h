#pragma once
// The error hook every MPEG library offers: a library that fails calls the
// hook with its message, from its own code and never from inside a codec,
// and returns its failure when the hook returns. The hook may leave by an
// exception; the library's state stays sound then.

#include <cstddef>

#include "platform/base/Types.h"

typedef void (*MOSLErrorFunc)(const char* message);
