/*
 * Connects code that knows only two tables of callable entries with the real dialog functions. A
 * call to an entry runs a small lambda, which passes its arguments on and hands back the dialog's
 * answer where there is one. The lambdas capture nothing, so the tables hold no state of the
 * dialogs. The installation has to run before an entry is used, or the call still reaches what the
 * table held before.
 */
#include "converter/app/dialogs/InstallDialogs.h"

#include "converter/app/dialogs/wInputSet.h"
#include "converter/app/dialogs/wNotepad.h"
#include "converter/app/dialogs/wOptions.h"
#include "converter/app/dialogs/wOutput.h"
#include "converter/app/dialogs/wProgress.h"
#include "converter/app/dialogs/wRange.h"
#include "converter/app/dialogs/wSessionDialogs.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/windows/AppDialogs.h"

namespace framemill {

// Both tables are changed in place through references. Running this again merely assigns the same
// entries once more.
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
    h.DlgNotepadInfo = [](const std::string& caption, bool editable, LONG scheme) {
        DlgNotepadInfo(caption, editable, scheme);
    };
    h.DlgMatrix = [](QMatrixSettings& settings) { return DlgMatrix(settings); };
    // The four BOOLs pass through as references, so the choices made in the dialog reach the
    // caller's own variables.
    h.DlgSessionOptions = [](const std::string& title, BOOL& output, BOOL& files, BOOL& effects, BOOL& newSession,
                             bool showNewSession) {
        return DlgSessionOptions(title, output, files, effects, newSession, showNewSession);
    };

    QAppDialogs& d = AppDialogs();
    d.DlgOutput = [](QOutSet& settings) { return DlgOutput(settings); };
    d.DlgInputSettings = [](QInputSetData& data) { return DlgInputSettings(data); };
    d.DlgOpticRange = [](QOpticRangeData& data) { return DlgOpticRange(data); };
    d.DlgDuplicate = [](LONG& count, LONG maximum) { return DlgDuplicate(count, maximum); };
    d.DlgEditSilence = [](double& seconds) { return DlgEditSilence(seconds); };
    d.DlgGotoFrame = [](double& position, bool& relative, double maximum) {
        return DlgGotoFrame(position, relative, maximum);
    };
    d.DlgAbout = [] { DlgAbout(); };
    d.DlgOptions = [](LONG page) { return DlgOptions(page); };
    d.DlgNotepad = [](const std::string& caption, const std::string& text, bool editable, LONG scheme) {
        DlgNotepad(caption, text, editable, scheme);
    };
    // The same viewer is in both tables, so a change to its parameters has to be made in both
    // lambdas.
    d.DlgNotepadInfo = [](const std::string& caption, bool editable, LONG scheme) {
        DlgNotepadInfo(caption, editable, scheme);
    };
}

} // namespace framemill
