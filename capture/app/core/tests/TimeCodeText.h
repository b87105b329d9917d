#pragma once
// Short forms for the time code tests.

#include <cstdint>
#include <string>

#include "capture/app/core/TimeCode.h"

namespace capdesk {

inline uint32_t Tc(int h, int m, int s, int f) {
    return MakeTimeCode(h, m, s, f);
}

// The non-drop text of a time code.
inline std::string Text(uint32_t tc) {
    return FormatTimeCode(tc, kTimeFormatNonDrop);
}

}  // namespace capdesk
