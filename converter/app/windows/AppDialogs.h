#pragma once
// The application's dialogs as the main window reaches them: one table of
// entry functions that the dialogs' installer fills. Until it runs every
// entry answers Cancel (false) and records its call in the dialog log, so
// that a headless program or a test sees what was asked; tests install
// fakes that edit the data and answer OK.

#include <functional>
#include <string>
#include <vector>

#include "converter/app/model/Common.h"

namespace framemill {

// What the File Settings dialog edits: one video block and/or one audio
// block of the edit list, in place.
struct QInputSetData {
    QMMBlockList* videoList = nullptr;
    LONG videoBlock = kUnsetMark; // unset: no video
    QMMBlockList* audioList = nullptr;
    LONG audioBlock = kUnsetMark; // unset: no audio
    BOOL startOnVideo = -1;       // open the Video page first
    BOOL keepDuration = 0;        // in/out
    LONG firstPosition = 0;       // out: the output position where the video block starts
    LONG lengthChange = 0;        // out: new minus old frame count of the video block
};

// What the effect range dialog edits, in the video display unit (0-based
// frames or seconds).
struct QOpticRangeData {
    double start = 0;
    double end = 0;
    BOOL adjustStart = 0;
    BOOL adjustEnd = 0;
    double firstValue = 0;
    double maximumValue = 0;
    double selectionStart = 0;
    double selectionEnd = 0;
    double current = 0;
};

struct QAppDialogs {
    std::function<bool(QInputSetData& data)> DlgInputSettings;
    // position in/out (0-based frame or seconds), relative out, maximum in.
    std::function<bool(double& position, bool& relative, double maximum)> DlgGotoFrame;
    std::function<bool(double& seconds)> DlgEditSilence;
    std::function<bool(QOpticRangeData& data)> DlgOpticRange;
    std::function<bool(LONG& count, LONG maximum)> DlgDuplicate;
    std::function<bool(QOutSet& settings)> DlgOutput;
    std::function<bool(LONG page)> DlgOptions;
    std::function<void()> DlgAbout;
    std::function<void(const std::string& caption, const std::string& text, bool editable, LONG scheme)>
        DlgNotepad;
    std::function<void(const std::string& caption, bool editable, LONG scheme)> DlgNotepadInfo;
    // The progress window of a processing run while it is on the screen,
    // else null (the default).
    std::function<HWND()> ProgressWindow;
};

// The table in use.
QAppDialogs& AppDialogs();
// Puts every entry back to its Cancel default and empties the log.
void AppDialogsReset();
// One line a default call: "Name" or "Name: args".
std::vector<std::string>& DialogCalls();

} // namespace framemill
