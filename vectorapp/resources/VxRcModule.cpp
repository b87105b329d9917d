// The resource module is an extension module of the class library, so that
// its templates and strings are found along the resource chain.

#include "vectorapp/resources/VxRcModule.h"

#include "platform/kernel/Modules.h"
#include "platform/mfc/CDynLinkLibrary.h"

namespace {

AFX_EXTENSION_MODULE vxrcModule;

BOOL VxRcEntry(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(vxrcModule, hInstance))
            return FALSE;
        new CDynLinkLibrary(vxrcModule);
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(VxRcEntry)

HINSTANCE VxRcGetModule() {
    return vxrcModule.hModule;
}
