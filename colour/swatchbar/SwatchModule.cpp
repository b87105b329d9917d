// The colour palette bar is an extension module of the class library, so
// that its dialog templates, menu, strings, bitmaps and cursor are found.

#include "platform/kernel/Modules.h"
#include "platform/mfc/CDynLinkLibrary.h"

namespace {

AFX_EXTENSION_MODULE swatchModule;

BOOL SwatchEntry(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        if (!AfxInitExtensionModule(swatchModule, hInstance))
            return FALSE;
        new CDynLinkLibrary(swatchModule);
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(SwatchEntry)
