#pragma once
// The application's hooks: every place where the converter's document and
// processing road reach a window or a dialog goes through this one table,
// which the main window and the dialogs fill when they exist. Without them
// the table holds its headless defaults: message boxes go to the platform's
// MessageBox (so a test driver records and answers them), dialogs answer
// Cancel, and everything else is recorded in a call log. The default
// progress window keeps a state that a test can set while a run goes on
// (HeadlessProgressSetState, usually from the ProcessMessages hook, which
// every progress report calls).

#include <functional>
#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace framemill {

struct QMatrixSettings;

// The lists of the main window.
constexpr LONG kListVideo = 0;
constexpr LONG kListAudio = 1;
constexpr LONG kListOptic = 2;

// Progress window states.
constexpr LONG kProgressIdle = 0;
constexpr LONG kProgressRunning = 1;
constexpr LONG kProgressStop = 2;
constexpr LONG kProgressAbort = 3;

struct QAppHooks {
    // Main window.
    std::function<void(const std::string& message, const std::string& data)> ShowStatus;
    std::function<void(const std::string& title)> SetTitle; // the application's title
    std::function<void()> DefaultTitle;
    std::function<void()> UpdateCommandStates;
    std::function<void()> RenderOutputPreview;
    std::function<void(bool wait)> Cursor; // hourglass on and off
    // Rows of one of the three lists were inserted (the first new row
    // becomes current; with activate the list becomes the active one first)
    // or the list was emptied.
    std::function<void(LONG list, LONG index, LONG count, bool activate)> RowsInserted;
    std::function<void(LONG list)> RowsCleared;
    // The current row of the audio list (the unset mark when none).
    std::function<LONG()> AudioCurrentRow;
    // The window's part of a change of the input lists (the output text, the
    // status line, the slider and the current row; the input preview when
    // refresh is set) and of a fresh session.
    std::function<void(LONG refresh)> InputsChanged;
    std::function<void()> SessionReset;

    // Boxes; YesNo answers 'Y' or 'N' (default 1 makes Yes the default).
    std::function<void(const std::string& message)> InfoBox;
    std::function<void(const std::string& message)> WarningBox;
    std::function<void(const std::string& message)> ErrorBox;
    std::function<char(const std::string& message, LONG defaultButton)> YesNo;
    // The box of a recorded error that an operation leaves behind
    // (ShowPendingError); an error box by default.
    std::function<void(const std::string& message)> PendingErrorBox;

    // The progress window.
    std::function<void(const std::string& caption, bool video, bool audio)> ProgressShow;
    std::function<void(LONG index, const std::string& text)> ProgressSetLabel;
    std::function<void(LONG index, const std::string& text, double percent)> ProgressSetBar;
    std::function<void(double elapsed, double remaining)> ProgressSetTimes;
    std::function<void()> ProgressDone;
    std::function<LONG()> ProgressState;
    // A stop or abort asked for by the program itself (a close during a run).
    std::function<void(LONG state)> ProgressSetState;

    // Dialogs; true on OK.
    std::function<bool(QMatrixSettings& settings)> DlgMatrix;
    std::function<bool(const std::string& title, BOOL& output, BOOL& files, BOOL& effects, BOOL& newSession,
                       bool showNewSession)>
        DlgSessionOptions;
    // File dialogs: the chosen name, or empty on Cancel; the folder and the
    // filter index are updated on OK.
    std::function<std::string(const std::string& title, std::string& folder, const std::string& filter,
                              LONG& filterIndex)>
        FileOpenDlg;
    std::function<std::string(const std::string& title, std::string& folder, const std::string& proposed,
                              const std::string& filter, LONG& filterIndex)>
        FileSaveDlg;
    // The text viewer over the information list (Informer.h).
    std::function<void(const std::string& caption, bool editable, LONG scheme)> DlgNotepadInfo;
    std::function<void(LONG context)> Help;

    // Log, player, sound and the message pump.
    std::function<void()> LogOutputSettings;
    std::function<void()> PlayerRelease;
    std::function<void(const std::string& fileName)> PlayFile;
    std::function<void(const std::string& fileName)> PlayWave;
    std::function<void()> ProcessMessages;
    // The player link's preferences, read and written with the others.
    std::function<void()> ReadPlayerPrefs;
    std::function<void()> WritePlayerPrefs;
};

// The table in use.
QAppHooks& AppHooks();
// Puts every entry back to its headless default and empties the call log.
void AppHooksReset();
// The headless defaults' call log: one line a call, "Name" or "Name: args".
std::vector<std::string>& HeadlessCalls();
// The headless progress window's state.
void HeadlessProgressSetState(LONG state);
LONG HeadlessProgressGetState();

// The title of the message boxes ("Movimill" once DefaultTitle ran).
void SetBoxTitle(const std::string& title);
const std::string& BoxTitle();

} // namespace framemill
