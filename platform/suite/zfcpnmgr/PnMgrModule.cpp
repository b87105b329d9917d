/*
 * Gets the module's instance from the address of this very function.
 */
#include "platform/suite/zfcpnmgr/PnMgrModule.h"

#include "platform/user/Resources.h"

HINSTANCE PnMgrModule() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&PnMgrModule));
}
