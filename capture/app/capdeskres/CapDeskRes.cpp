/*
 * Returns the handle of the module this function's own code lies in.
 */
#include "capture/app/capdeskres/CapDeskRes.h"

#include "platform/user/Resources.h"

HINSTANCE CapDeskResModule() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&CapDeskResModule));
}
