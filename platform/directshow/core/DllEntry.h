#pragma once
// The entry points of a filter server over the base classes' templates.
// Include in exactly one source file of the server, after its g_Templates
// and g_cTemplates are declared.

#include "platform/directshow/core/Registration.h"

KN_EXTERN_C HRESULT DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) {
    return kn::dshow::ServerGetClassObject(g_Templates, g_cTemplates, rClsID, riid, pv);
}

KN_EXTERN_C HRESULT DllCanUnloadNow() {
    return kn::dshow::ServerCanUnloadNow();
}
