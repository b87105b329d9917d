// The resource library is an extension module of the class library, so that
// its menus, templates and strings are found along the resource chain.

#include "platform/suite/fbrc/Fbrc.h"

#include "platform/kernel/Modules.h"
#include "platform/mfc/CDynLinkLibrary.h"

namespace {

AFX_EXTENSION_MODULE fbrcModule;

BOOL FbrcEntry(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(fbrcModule, hInstance))
            return FALSE;
        new CDynLinkLibrary(fbrcModule);
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(FbrcEntry)

HINSTANCE Get_FBRC_InstanceHandle() {
    return fbrcModule.hModule;
}
