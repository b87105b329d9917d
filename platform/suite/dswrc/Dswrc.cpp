/*
 * Finds its own module's handle from a function address inside it.
 */
#include "platform/suite/dswrc/Dswrc.h"

#include "platform/user/Resources.h"

HINSTANCE GetRCInstanceHandle() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&GetRCInstanceHandle));
}
