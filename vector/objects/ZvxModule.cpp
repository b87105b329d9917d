// The object library is an extension module of the class library: it joins
// its host's module chain while it is loaded, so that any module's archive
// finds its run-time classes (CzGroupLink, CvxObj, CzKeyParam) by name.

#include "platform/kernel/Modules.h"
#include "platform/mfc/CDynLinkLibrary.h"

namespace {

AFX_EXTENSION_MODULE zvxModule;

BOOL ZvxEntry(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(zvxModule, hInstance))
            return FALSE;
        new CDynLinkLibrary(zvxModule);
    } else if (dwReason == DLL_PROCESS_DETACH) {
        AfxTermExtensionModule(zvxModule);
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(ZvxEntry)
