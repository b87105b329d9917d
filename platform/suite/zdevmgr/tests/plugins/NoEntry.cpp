// A ".dev" module with a description but no DevProc: not a deck plug-in.
#include "platform/base/Types.h"

extern "C" KN_EXPORT int DevProcedure(unsigned, void*) {
    return 1;
}
