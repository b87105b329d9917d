/*
 * Keeps the one table of application hooks and the state its headless defaults work on: the call
 * log, the progress state and the box title. AppHooks() fills the table on its first call and
 * afterwards hands out the same object, so that a window or dialog replaces single entries by
 * assigning to them. The defaults reach the shared state through H(), which is also what the
 * Headless functions read and write. AppHooksReset() puts table and state back together.
 */
#include "converter/app/model/AppHooks.h"

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/WinUtils.h"
#include "platform/user/Dialogs.h"

namespace framemill {

namespace {

struct HookState {
    QAppHooks hooks;
    std::vector<std::string> calls;
    LONG progressState = kProgressIdle;
    std::string boxTitle = "Movimill";
};

// Built on first use, so it also works when called while another file's statics are still being
// set up.
HookState& H() {
    static HookState state;
    return state;
}

void Record(const std::string& line) {
    H().calls.push_back(line);
}

std::string Flag(bool value) {
    return value ? "1" : "0";
}

// The title is read at the time of the call, so a SetBoxTitle takes effect from the next box on.
int Box(const std::string& message, UINT style) {
    return MessageBox(GetWindowHandle(), message.c_str(), H().boxTitle.c_str(), style);
}

// Gives every entry a function, so callers can call a hook without testing whether it is empty. An
// entry added to QAppHooks needs a default here too, because calling an empty std::function
// throws.
QAppHooks Defaults() {
    QAppHooks h;
    h.ShowStatus = [](const std::string& message, const std::string& data) {
        Record("ShowStatus: " + message + "|" + data);
    };
    h.SetTitle = [](const std::string& title) { Record("SetTitle: " + title); };
    h.DefaultTitle = [] {
        SetBoxTitle("Movimill");
        Record("DefaultTitle");
    };
    h.UpdateCommandStates = [] { Record("UpdateCommandStates"); };
    h.RenderOutputPreview = [] { Record("RenderOutputPreview"); };
    h.Cursor = [](bool) {};
    h.RowsInserted = [](LONG list, LONG index, LONG count, bool activate) {
        Record("RowsInserted: " + std::to_string(list) + "|" + std::to_string(index) + "|" +
               std::to_string(count) + "|" + Flag(activate));
    };
    h.RowsCleared = [](LONG list) { Record("RowsCleared: " + std::to_string(list)); };
    // There is no list window behind the defaults, hence no current row.
    h.AudioCurrentRow = [] { return kUnsetMark; };
    h.InputsChanged = [](LONG refresh) { Record("InputsChanged: " + std::to_string(refresh)); };
    h.SessionReset = [] { Record("SessionReset"); };

    h.InfoBox = [](const std::string& message) { Box(message, MB_OK | MB_ICONINFORMATION); };
    h.WarningBox = [](const std::string& message) { Box(message, MB_OK | MB_ICONWARNING); };
    h.ErrorBox = [](const std::string& message) { Box(message, MB_OK | MB_ICONERROR); };
    // Looks ErrorBox up in the table when it is called, so a replaced ErrorBox serves pending
    // errors as well.
    h.PendingErrorBox = [](const std::string& message) { AppHooks().ErrorBox(message); };
    h.YesNo = [](const std::string& message, LONG defaultButton) {
        // Only 1 makes Yes the default; 0, 2 or another value selects No. Likewise, a result other
        // than IDYES is answered as 'N'.
        const UINT style = MB_YESNO | MB_ICONQUESTION | (defaultButton == 1 ? MB_DEFBUTTON1 : MB_DEFBUTTON2);
        return Box(message, style) == IDYES ? 'Y' : 'N';
    };

    h.ProgressShow = [](const std::string& caption, bool video, bool audio) {
        // A new run starts as running whatever was left before, so a stop set ahead of
        // ProgressShow is lost.
        H().progressState = kProgressRunning;
        Record("ProgressShow: " + caption + "|" + Flag(video) + "|" + Flag(audio));
    };
    h.ProgressSetLabel = [](LONG index, const std::string& text) {
        Record("ProgressSetLabel: " + std::to_string(index) + "|" + text);
    };
    h.ProgressSetBar = [](LONG index, const std::string& text, double percent) {
        Record("ProgressSetBar: " + std::to_string(index) + "|" + text + "|" + FloatToStrEx(0, 1, percent));
    };
    h.ProgressSetTimes = [](double, double) {};
    h.ProgressDone = [] {
        H().progressState = kProgressIdle;
        Record("ProgressDone");
    };
    h.ProgressState = [] { return H().progressState; };
    h.ProgressSetState = [](LONG state) { H().progressState = state; };

    h.DlgMatrix = [](QMatrixSettings&) {
        // The settings are left untouched, as after a Cancel.
        Record("DlgMatrix");
        return false;
    };
    h.DlgSessionOptions = [](const std::string& title, BOOL&, BOOL&, BOOL&, BOOL&, bool) {
        Record("DlgSessionOptions: " + title);
        return false;
    };
    h.FileOpenDlg = [](const std::string& title, std::string&, const std::string&, LONG&) {
        Record("FileOpenDlg: " + title);
        // The empty name stands for Cancel; folder and filter index keep their values.
        return std::string();
    };
    h.FileSaveDlg = [](const std::string& title, std::string&, const std::string&, const std::string&,
                       LONG&) {
        Record("FileSaveDlg: " + title);
        return std::string();
    };
    h.DlgNotepadInfo = [](const std::string& caption, bool, LONG) { Record("DlgNotepadInfo: " + caption); };
    h.Help = [](LONG context) { Record("Help: " + std::to_string(context)); };

    h.LogOutputSettings = [] { Record("LogOutputSettings"); };
    h.PlayerRelease = [] { Record("PlayerRelease"); };
    h.PlayFile = [](const std::string& fileName) { Record("PlayFile: " + fileName); };
    h.PlayWave = [](const std::string& fileName) { Record("PlayWave: " + fileName); };
    h.ProcessMessages = [] {};
    h.ReadPlayerPrefs = [] {};
    h.WritePlayerPrefs = [] {};
    return h;
}

bool& Initialised() {
    static bool initialised = false;
    return initialised;
}

} // namespace

QAppHooks& AppHooks() {
    if (!Initialised()) {
        // Assigned in place, so references handed out by AppHooks() stay valid across a reset,
        // though they then see the defaults again.
        H().hooks = Defaults();
        Initialised() = true;
    }
    return H().hooks;
}

void AppHooksReset() {
    H().hooks = Defaults();
    // Marks the table as filled, so that the next AppHooks() does not build the defaults a second
    // time.
    Initialised() = true;
    H().calls.clear();
    H().progressState = kProgressIdle;
    H().boxTitle = "Movimill";
}

std::vector<std::string>& HeadlessCalls() {
    return H().calls;
}

// Sets the state directly. A run sees it through the ProgressState hook only as long as that entry
// is still the default.
void HeadlessProgressSetState(LONG state) {
    H().progressState = state;
}

LONG HeadlessProgressGetState() {
    return H().progressState;
}

void SetBoxTitle(const std::string& title) {
    H().boxTitle = title;
}

// The reference is to the live string, whose text changes with the next SetBoxTitle or reset.
const std::string& BoxTitle() {
    return H().boxTitle;
}

} // namespace framemill
