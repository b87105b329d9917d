#pragma once
// Module states: what the class library keeps for each module that has an
// application object or resources of its own — the program's, and that of
// a library that holds its own CWinApp.
//
// Each thread has a current module state, the program's unless an
// exported call of a library made its own current for its scope:
//
//     extern "C" KN_EXPORT void LibraryEntry() {
//         AFX_MANAGE_STATE(AfxGetStaticModuleState());
//         ... // AfxGetResourceHandle() is now the library's module
//     }
//
// AfxGetApp, AfxGetAppName, AfxGetResourceHandle and the resource search
// of the class library (AfxFindResourceHandle) read the current state.

#include "platform/kernel/Modules.h"
#include "platform/mfc/AfxDefs.h"

class CWinApp;

struct KN_EXPORT AFX_MODULE_STATE {
    explicit AFX_MODULE_STATE(HINSTANCE hModule, BOOL bDLL);

    CWinApp* m_pCurrentWinApp = nullptr;
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    LPCSTR m_lpszCurrentAppName = nullptr;
    BOOL m_bDLL = FALSE;    // the state of a library, not of the program
    BOOL m_bSystem = FALSE; // the class library's own
};

// The current module state of the calling thread.
KN_EXPORT AFX_MODULE_STATE* AFXAPI AfxGetModuleState();
// The program's module state.
KN_EXPORT AFX_MODULE_STATE* AFXAPI AfxGetAppModuleState();
// Makes a state current and gives back the one that was.
KN_EXPORT AFX_MODULE_STATE* AFXAPI AfxSetModuleState(AFX_MODULE_STATE* pNewState);

namespace kn::mfc {
// The state of the module that holds an address (the program's for the
// program and for addresses outside every module).
KN_EXPORT AFX_MODULE_STATE* ModuleStateOf(const void* addressInModule);
} // namespace kn::mfc

// The state of the module whose code calls it. Defined in every module
// that includes this header (internal linkage), so it names that module.
[[maybe_unused]] static AFX_MODULE_STATE* AfxGetStaticModuleState() {
    static const char anchor = 0;
    return kn::mfc::ModuleStateOf(&anchor);
}

// Makes a module state current until the end of the scope.
struct KN_EXPORT AFX_MAINTAIN_STATE {
    explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* pModuleState);
    ~AFX_MAINTAIN_STATE();
    AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
    AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevModuleState;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE _ctlState(p)

// A library with its own application object calls this from its DllMain:
// the object's InitInstance runs at attach (FALSE fails the load) and its
// ExitInstance at detach, each under the library's module state.
KN_EXPORT BOOL AFXAPI AfxDllMain(HINSTANCE hInstance, DWORD dwReason);
