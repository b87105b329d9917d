// The "RB DV Record" output plug-in: checks that a movie is a type-1 DV
// AVI and runs the wizard that records it onto a DV camcorder's tape.

#include <cstring>

#include "output/dvrecplug/DvRecCore.h"
#include "output/dvrecplug/DvRecIds.h"
#include "output/dvrecplug/DvSheet.h"
#include "output/ppp.h"
#include "platform/mfc/AfxWin.h"

namespace {

// The plug-in's application object: it only gives the library a module
// state of its own, for its dialogs, bitmaps and texts.
class CDvRecApp : public CWinApp {
public:
    CDvRecApp() : CWinApp("dvrecplug") {}
};

CDvRecApp theDvRecApp;

std::string Text(UINT id) {
    CString s;
    s.LoadString(id);
    return std::string(static_cast<LPCSTR>(s));
}

} // namespace

extern "C" KN_EXPORT BOOL DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID) {
    return AfxDllMain(hInstance, dwReason);
}

KN_EXTERN_C int zppppiProcDVR(uint32_t, uint32_t) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return 1;
}

KN_EXTERN_C int zpppClose() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    DvRec().Free();
    DvRec().ExitVideo();
    return 1;
}

KN_EXTERN_C int zpppExpress(LPPPPDESCRIPTOR descriptor) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (!descriptor)
        return 0;
    std::memset(descriptor, 0, sizeof *descriptor);
    descriptor->dwVersion = PPP_VERSION;
    PppCopyName(descriptor->szRefName, sizeof descriptor->szRefName, Text(IDS_DVR_REFNAME).c_str());
    PppCopyName(descriptor->szName, sizeof descriptor->szName, Text(IDS_DVR_NAME).c_str());
    PppCopyName(descriptor->szMenuName, sizeof descriptor->szMenuName, Text(IDS_DVR_MENUNAME).c_str());
    descriptor->dwFlags = 0;
    return 1;
}

KN_EXTERN_C int zpppOpen(HWND parent, PPPHOSTPROC host, PPPPROC* procedure, const char* source, int width,
                         int height) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    DvRecState& state = DvRec();
    state.Free();
    state.InitVideo();
    state.host = host;
    const dvrec::SourceCheck check = dvrec::CheckSource(source, state.info);
    state.held = check.held;
    if (!check.accepted) {
        if (check.message)
            ::MessageBox(parent, Text(check.message).c_str(), Text(IDS_DVR_TITLE).c_str(), MB_OK | MB_ICONWARNING);
        return 0;
    }
    if (procedure)
        *procedure = &zppppiProcDVR;
    {
        CzDVSheet sheet(source, width, height, CWnd::FromHandle(parent));
        sheet.SetWizardMode();
        sheet.DoModal();
    }
    return 1;
}
