#pragma once
// Extension modules: shared libraries whose run-time classes (and
// resources) the program that loads them finds as its own.
//
// A library joins its host's module chain once while it is loaded, either
// from a KN_MODULE_ENTRY hook (a library linked at load time) or from its
// DllMain (one loaded with LoadLibrary):
//
//     static AFX_EXTENSION_MODULE extensionDLL;
//     BOOL Entry(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
//         if (dwReason == DLL_PROCESS_ATTACH) {
//             if (!AfxInitExtensionModule(extensionDLL, hInstance))
//                 return FALSE;
//             new CDynLinkLibrary(extensionDLL);
//         } else if (dwReason == DLL_PROCESS_DETACH) {
//             AfxTermExtensionModule(extensionDLL);
//         }
//         return TRUE;
//     }
//
// Class lookup by name searches the program's classes, then the chain's
// modules newest first, then the class library's own classes. Resource
// lookups search the program's resource module, then the chain in the same
// order, and last the class library's own resources. The chain only refers to modules by handle; the classes
// of a module that is unloaded are forgotten with it.

#include "platform/mfc/CObject.h"

struct KN_EXPORT AFX_EXTENSION_MODULE {
    BOOL bInitialized = FALSE;
    HMODULE hModule = nullptr;
    HMODULE hResource = nullptr;
};

class KN_EXPORT CDynLinkLibrary : public CObject {
    DECLARE_DYNAMIC(CDynLinkLibrary)
public:
    // Joins the chain at its head. bSystem marks a module of the platform.
    explicit CDynLinkLibrary(AFX_EXTENSION_MODULE& state, BOOL bSystem = FALSE);
    CDynLinkLibrary(HINSTANCE hModule, HINSTANCE hResource);
    // Leaves the chain.
    ~CDynLinkLibrary() override;

    HMODULE m_hModule;
    HMODULE m_hResource;
    BOOL m_bSystem;

private:
    void Link();
};

// Records the module's handle (its load base) as its module and resource
// handle. TRUE, also when the record was initialised before.
KN_EXPORT BOOL AFXAPI AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE hModule);
// Deletes the module's CDynLinkLibrary records (all records with bAll).
KN_EXPORT void AFXAPI AfxTermExtensionModule(AFX_EXTENSION_MODULE& state, BOOL bAll = FALSE);

// The program's module, and the module searched first for resources (the
// program's unless set otherwise).
KN_EXPORT HINSTANCE AFXAPI AfxGetInstanceHandle();
KN_EXPORT HINSTANCE AFXAPI AfxGetResourceHandle();
KN_EXPORT void AFXAPI AfxSetResourceHandle(HINSTANCE hInstResource);
// The first module along the search (resource module, the chain newest
// first, the class library's own resources) that has the resource; the
// resource module when none has it.
KN_EXPORT HINSTANCE AFXAPI AfxFindResourceHandle(LPCSTR lpszName, LPCSTR lpszType);
