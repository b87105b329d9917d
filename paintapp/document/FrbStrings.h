#pragma once
// Texts of the paint program's resource library.

#include <string>

#include "platform/base/Types.h"

// String id of the resource library; empty when there is none.
std::string FrbString(UINT nId);
// The string formatted with printf arguments.
std::string FrbFormat(UINT nId, ...);
