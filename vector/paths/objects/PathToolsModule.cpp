// The path object library is an extension module of the class library: it
// joins its host's module chain while it is loaded, so that the host finds
// its run-time classes by name and reads its archives.

#include "platform/kernel/Modules.h"
#include "platform/mfc/CDynLinkLibrary.h"

namespace {

AFX_EXTENSION_MODULE pathToolsModule;

BOOL PathToolsEntry(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(pathToolsModule, hInstance))
            return FALSE;
        new CDynLinkLibrary(pathToolsModule);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(pathToolsModule);
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(PathToolsEntry)
