#pragma once
// The main window's unit: what the window's handlers call. Start-up and
// shutdown, the resize layout, the title and the status line, the three
// lists (their rows, colours and the active list), the frame slider, the
// preview panels and the output's description, the enabled state of every
// command, the execution log, and the commands of the menu, the buttons and
// the lists' context menus, each under one command guard.
//
// The model (edit list, positions, output settings, processing) is the
// application library's; this unit fills the window's entries of its hook
// table (InstallMainHooks) so that the model's changes reach the screen.

#include <functional>
#include <string>
#include <vector>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Common.h"
#include "converter/engine/base/SafeProc.h"
#include "converter/engine/ui/CtlListBox.h"
#include "converter/engine/ui/CtlPreview.h"
#include "converter/engine/ui/CtlEx.h"
#include "converter/engine/ui/Gummy.h"
#include "converter/engine/ui/mdDrop.h"

namespace framemill {

class TfrmMain;

constexpr UINT kWmOpenCommandLine = WM_USER + 21;
extern const char* const kProgramTitle; // "Movimill 2.3.4"

// What the main window keeps between its events.
struct QMainWindow {
    TfrmMain* form = nullptr;
    bool ready = false; // start-up has built everything
    QListBox2* lists[3] = {nullptr, nullptr, nullptr}; // video, audio, effects
    LONG activeList = kListVideo;
    QTrackBar2* trackBar = nullptr;
    QPreviewRec inputPreview;
    QPreviewRec outputPreview;
    Qimg outputImage; // the output preview's picture
    QGummyRec layout;
    TmdDropFiles* dropFiles = nullptr;
    QSafeRec commandGuard;
    QSafeRec videoListGuard; // the program moves the video list's current row
    QSafeRec activateGuard;  // ActivateList moves the focus
    QSafeRec trackBarGuard;
    QSafeRec outputGuard;
    bool closePending = false; // a close was asked while a command ran
    std::string savedTitle;    // the title before a run's progress title
};
QMainWindow& MainWin();

// The command line the window reads (the process's unless a test sets one).
std::string MainCommandLine();
void SetMainCommandLine(const std::string* commandLine);

// Start-up and shutdown.
void ProgramInit();
void ProgramDone();
void ScreenListsInit();
// Clears the caption of every speed button below the control.
void ClearSpeedButtonCaptions(TWinControl* parent);
void SetButtonHints();
void SetPreviewPath();
void ResetGuards();
void DropFilesInit();
void DropFilesDone();
void ApplyPanelColors();
bool UninstallSwitch();
void OpenCommandLineFiles();
// The main window's entries of the application's hook table.
void InstallMainHooks();

// Title, status and layout.
void DefaultTitle();
void ShowStatus(const std::string& message, const std::string& data);
void LayoutInit();
void LayoutResize();
void LayoutDone();

// Positions and lists.
void ShowBlockPos(const QMMBlockList& list, const QListPos& pos, LONG unit, const std::string& unitName);
void ShowCurrentPos();
void VideoListNameProviderCBF(QLB2_ItemData& item);
void AudioListNameProviderCBF(QLB2_ItemData& item);
void OpticNameProviderCBF(QLB2_ItemData& item);
void VideoListOnChange();
void AudioListOnChange();
void ActiveListOnChange(LONG list);
void ActivateList(LONG list);
void VideoListSetItem(LONG block, LONG notify);
void AudioListSetItem(LONG block);
void ListActivateItem(LONG list, LONG row);
void FileListPopup();
void EffectListPopup();
// The context menus' texts, as PopupDisplay takes them.
std::string FileListPopupText();
std::string EffectListPopupText();
void RunPopupCode(LONG list, LONG code);
void SetVideoUnit(LONG unit);
void SetAudioUnit(LONG unit);

// The slider.
void TrackBarInit();
void TrackBarSetRange();
void TrackBarSetPos(LONG frame, LONG notify);
void TrackBarOnChange(LONG refresh);
void FrameButton(LONG which); // 0 first, 1 previous, 2 next, 3 last

// Refresh.
void RefreshPreviewPanels();
void RefreshInputPreview();
void RenderOutputPreview();
void ShowOutputInfo();
void UpdateCommandStates();

// The execution log.
void StartStopLog();
void ViewLog();
void DeleteLog();
void LogProgramClosed();
void LogOutputSettings();

// Adding files and silences.
void FileAddStringList(const std::vector<std::string>& names, LONG videoIndex, LONG audioIndex);
void GUIFileAdd(const std::string& title, bool insert);
void AddDroppedFiles();
void SilenceInsert(LONG below);
bool EditSilence(LONG block);
void GUIListImport();
void GUIListExport();
// Writes the text under a temporary name in the file's folder, then puts it
// in place of the file; false (the old file untouched) on failure.
bool WriteTextReplacing(const std::string& fileName, const std::string& text);
void GUIFileInfo();
void SaveCurrentPicture();
void FileSettings();
void GUIVideoRange();
void GUIAudioRange();
void PlayInput();

// Block and effect edits.
void GUIVideoDelete();
void GUIVideoCopy();
void GUIVideoCut();
void GUIVideoPaste(LONG below);
void GUIVideoDuplicate(LONG below, LONG times);
void GUIAudioDelete();
void GUIAudioCopy();
void GUIAudioCut();
void GUIAudioPaste(LONG below);
void GUIAudioDuplicate(LONG below, LONG times);
LONG DuplicateMaximum(LONG clipboardQuants);
void DuplicateCommand(LONG below);
void GUIOpticAdd(LONG insert);
void GUIOpticSettings();
void GUIOpticRange();
void GUIOpticDelete();
void GUIOpticClear();
void GUIOpticCopy();
void GUIOpticCut();
void GUIOpticPaste(LONG below);
void GUIGoto();
void OutputSettings();
void EditSelectAll();
void EditCut();
void EditCopy();
void EditPaste(LONG below);
void EditDelete();
void OptionsCommand(LONG page);
// Chooses an effect of the catalogue (a menu at the mouse; a test may set
// another chooser): the index in the available effects, or -1.
LONG ChooseEffect();
void SetEffectChooser(std::function<LONG()> chooser);

// Runs a command under the command guard: nothing when another command
// holds it. A close asked meanwhile closes the window after it.
void GuardedCommand(const std::function<void()>& command);
// The window's answer to a close: false while a command runs (the close is
// remembered, and a processing run is asked to stop).
bool MainCanClose();

} // namespace framemill
