// A library with an application object and resources of its own: its
// exported calls make its own module state current, so that it finds its
// own resources first even where the program has the same ids.

#include "platform/mfc/AfxWin.h"

namespace {

int g_inits = 0;
int* g_exitFlag = nullptr;

class CRegularApp : public CWinApp {
public:
    CRegularApp() : CWinApp("Regular Library") {}
    BOOL InitInstance() override {
        ++g_inits;
        return TRUE;
    }
    int ExitInstance() override {
        if (g_exitFlag)
            *g_exitFlag = 1;
        return CWinApp::ExitInstance();
    }
};

CRegularApp theRegularApp;

} // namespace

extern "C" KN_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    return AfxDllMain(hInstance, dwReason);
}

extern "C" KN_EXPORT int RegularInitCount() {
    return g_inits;
}

extern "C" KN_EXPORT void RegularNoteExit(int* flag) {
    g_exitFlag = flag;
}

// The caption of dialog 203 as the library finds it.
extern "C" KN_EXPORT int RegularDialogCaption(char* buffer, int size) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CDialog dlg;
    if (!dlg.Create(203u))
        return 0;
    dlg.GetWindowText(buffer, size);
    dlg.DestroyWindow();
    return 1;
}

extern "C" KN_EXPORT const char* RegularAppName() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CWinApp* pApp = AfxGetApp();
    return pApp == &theRegularApp ? AfxGetAppName() : nullptr;
}
