/*
 * Finds the library's own module handle from a function's address.
 */
#include "platform/suite/aerc/Aerc.h"

#include "platform/user/Resources.h"

HINSTANCE Get_AERC_InstanceHandle() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Get_AERC_InstanceHandle));
}
