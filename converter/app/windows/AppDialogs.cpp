/*
 * Keeps the table of dialog functions and the log of default calls in two function-local statics,
 * each built on first use. Defaults() makes a table whose dialog entries write a line to the log
 * and leave the arguments passed by reference as they were. AppDialogs() returns the table itself,
 * so assigning an entry changes what the next caller runs.
 */
#include "converter/app/windows/AppDialogs.h"

namespace framemill {

namespace {

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

QAppDialogs Defaults() {
    QAppDialogs d;
    d.DlgInputSettings = [](QInputSetData&) {
        Log().push_back("DlgInputSettings");
        return false;
    };
    d.DlgGotoFrame = [](double&, bool&, double) {
        Log().push_back("DlgGotoFrame");
        return false;
    };
    d.DlgEditSilence = [](double&) {
        Log().push_back("DlgEditSilence");
        return false;
    };
    d.DlgOpticRange = [](QOpticRangeData&) {
        Log().push_back("DlgOpticRange");
        return false;
    };
    d.DlgDuplicate = [](LONG& count, LONG maximum) {
        // Both numbers go in one line: count 1 with maximum 166 is logged as "DlgDuplicate:
        // 1|166".
        Log().push_back("DlgDuplicate: " + std::to_string(count) + "|" + std::to_string(maximum));
        return false;
    };
    d.DlgOutput = [](QOutSet&) {
        Log().push_back("DlgOutput");
        return false;
    };
    d.DlgOptions = [](LONG page) {
        Log().push_back("DlgOptions: " + std::to_string(page));
        return false;
    };
    d.DlgAbout = [] { Log().push_back("DlgAbout"); };
    d.DlgNotepad = [](const std::string& caption, const std::string&, bool, LONG scheme) {
        Log().push_back("DlgNotepad: " + caption + "|" + std::to_string(scheme));
    };
    d.DlgNotepadInfo = [](const std::string& caption, bool, LONG scheme) {
        Log().push_back("DlgNotepadInfo: " + caption + "|" + std::to_string(scheme));
    };
    // The one default that leaves no line in the log.
    d.ProgressWindow = []() -> HWND { return nullptr; };
    return d;
}

QAppDialogs& Table() {
    static QAppDialogs table = Defaults();
    return table;
}

} // namespace

QAppDialogs& AppDialogs() {
    return Table();
}

// Assigns into the existing objects, so references obtained earlier from AppDialogs() or
// DialogCalls() stay valid.
void AppDialogsReset() {
    Table() = Defaults();
    Log().clear();
}

std::vector<std::string>& DialogCalls() {
    return Log();
}

} // namespace framemill
