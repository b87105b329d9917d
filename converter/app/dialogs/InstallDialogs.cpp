#include "converter/app/dialogs/InstallDialogs.h"

#include "converter/app/dialogs/wOutput.h"
#include "converter/app/dialogs/wProgress.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/windows/AppDialogs.h"

namespace framemill {

void InstallAppDialogs() {
    QAppHooks& h = AppHooks();
    h.ProgressShow = [](const std::string& caption, bool video, bool audio) { ProgressShow(caption, video, audio); };
    h.ProgressSetLabel = [](LONG index, const std::string& text) { ProgressSetLabel(index, text); };
    h.ProgressSetBar = [](LONG index, const std::string& text, double percent) {
        ProgressSetBar(index, text, percent);
    };
    h.ProgressSetTimes = [](double elapsed, double remaining) { ProgressSetTimes(elapsed, remaining); };
    h.ProgressDone = [] { ProgressDone(); };
    h.ProgressState = [] { return ProgressState(); };
    h.ProgressSetState = [](LONG state) { ProgressSetState(state); };

    QAppDialogs& d = AppDialogs();
    d.DlgOutput = [](QOutSet& settings) { return DlgOutput(settings); };
}

} // namespace framemill
