/*
 * Ties extension modules to the module chain and answers queries for resource handles. A
 * CDynLinkLibrary links itself when built and unlinks itself when destroyed; the chain itself sits
 * behind the kn::mfc functions. AfxInitExtensionModule must fill the record before a
 * CDynLinkLibrary is built from it, because the constructor copies the handles.
 */
#include "platform/mfc/CDynLinkLibrary.h"

#include "platform/kernel/Modules.h"
#include "platform/mfc/AfxModuleState.h"
#include "platform/mfc/ModuleRegistry.h"
#include "platform/user/Resources.h"

IMPLEMENT_DYNAMIC(CDynLinkLibrary, CObject)

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem)
    : m_hModule(state.hModule), m_hResource(state.hResource), m_bSystem(bSystem) {
    Link();
}

CDynLinkLibrary::CDynLinkLibrary(HINSTANCE hModule, HINSTANCE hResource)
    : m_hModule(hModule), m_hResource(hResource), m_bSystem(FALSE) {
    Link();
}

void CDynLinkLibrary::Link() {
    kn::mfc::LinkLibrary(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
    kn::mfc::UnlinkLibrary(this);
}

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule) {
    // A second call keeps the first handles, even when hModule differs.
    if (state.bInitialized)
        return TRUE;
    state.hModule = hModule;
    state.hResource = hModule;
    state.bInitialized = TRUE;
    return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll) {
    // An unfilled record has a null hModule, the same argument that bAll passes to reach all
    // records.
    if (!bAll && !state.bInitialized)
        return;
    // The objects must come from new; their destructor unlinks them.
    for (CDynLinkLibrary* pDLL : kn::mfc::LibrariesOf(bAll ? nullptr : state.hModule))
        delete pDLL;
}

HINSTANCE AfxGetInstanceHandle() {
    return AfxGetModuleState()->m_hCurrentInstanceHandle;
}

HINSTANCE AfxFindResourceHandle(LPCSTR lpszName, LPCSTR lpszType) {
    for (HINSTANCE hInstance : kn::mfc::ResourceSearchOrder())
        if (FindResourceA(hInstance, lpszName, lpszType))
            return hInstance;
    return AfxGetResourceHandle();
}

HINSTANCE AfxGetResourceHandle() {
    return kn::mfc::GetResourceHandle();
}

void AfxSetResourceHandle(HINSTANCE hInstResource) {
    kn::mfc::SetResourceHandle(hInstResource);
}
