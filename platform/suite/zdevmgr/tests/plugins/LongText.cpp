// A ".dev" module whose description claims more bytes than it holds.
#include <cstdint>

#include "platform/base/Types.h"

extern "C" KN_EXPORT int32_t DevProc(uint32_t, void*) {
    return 1;
}
