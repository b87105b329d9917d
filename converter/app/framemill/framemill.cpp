// The converter: its engine's dialogs behind their hooks, then the main
// window, whose start-up and shutdown do the rest.

#include "converter/app/dialogs/InstallDialogs.h"
#include "converter/app/dialogs/wProgress.h"
#include "converter/app/windows/AppDialogs.h"
#include "converter/app/windows/MainUnit.h"
#include "converter/app/windows/wMain.h"
#include "converter/engine/ui/EngineDialogs.h"
#include "converter/app/framemill/ProgramSignals.h"

int main() {
    framemill::CloseMainFormOnSignals();
    framemill::TellAboutTheDisplay();
    framemill::InstallEngineDialogs();
    framemill::InstallMainHooks();
    framemill::InstallAppDialogs();
    // The main window hands the focus to a run's progress window.
    framemill::AppDialogs().ProgressWindow = []() -> HWND {
        framemill::TfrmProgress* progress = framemill::ProgressForm();
        return progress && progress->HandleAllocated() ? progress->Handle() : nullptr;
    };
    Application->Initialize();
    framemill::TfrmMain* frmMain = nullptr;
    Application->CreateForm(frmMain);
    Application->Run();
    return 0;
}
