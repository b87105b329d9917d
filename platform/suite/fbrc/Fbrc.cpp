#include "platform/suite/fbrc/Fbrc.h"

#include "platform/user/Resources.h"

HINSTANCE Get_FBRC_InstanceHandle() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Get_FBRC_InstanceHandle));
}
