#pragma once
// capdesk: the program-wide state and the services every window of the
// program uses (profile, messages, the capture manager's cached facts).

#include <set>
#include <string>
#include <vector>

#include "capture/app/core/Batch.h"
#include "capture/app/core/Capture.h"
#include "capture/app/core/Deck.h"
#include "capture/app/core/Frame.h"
#include "capture/app/core/Settings.h"
#include "platform/mfc/Afx.h"
#include "platform/mfc/AfxWin.h"
#include "platform/suite/z32video/VioRecords.h"

class CVCapView;
class CMainFrame;
class CVCapMovieWnd;

// The program-wide state.
struct CapDeskState {
    unsigned modeFlags = 0;
    int transportState = 0;
    std::string commandLineFile;
    bool captureAvailable = false;
    bool driverConnected = false;
    bool driverReleased = false;  // disconnected for playback
    bool managerStarted = false;
    bool startFailed = false;
    bool frozen = false;
    bool capturing = false;
    bool busy = false;
    bool repeat = false;
    bool modal = false;
    bool playAfterOpen = false;  // the last capture asked to play its file
    int previewW = 0, previewH = 0;
    int currentDriverCmd = capdesk::kCmdDriverFirst;
    int avChoice = capdesk::kCmdAudioVideo;
    HWND captureWindow = nullptr;
    CVCapView* view = nullptr;
    CVCapMovieWnd* movie = nullptr;
    // Cached facts of the connected driver.
    bool capsValid = false;
    capdesk::CapCaps caps;
    BITMAPINFOHEADER videoFormat{};
    bool videoFormatValid = false;
    std::string extension = ".avi";
    // Settings.
    capdesk::ProgramSettings program;
    capdesk::CaptureSettings capture;
    char decimalSeparator = '.';
    std::string programFolder;
    bool waveOutVolume = false;
    int waveOutDevices = 0;
    // The open file.
    VIOFILEINFO fileInfo{};
    bool fileInfoHeld = false;
    capdesk::Marks marks;
    void* player = nullptr;
    bool fileHasAudio = false, fileHasVideo = false;
    // The deck and the batch list.
    capdesk::DeckState deck;
    std::vector<capdesk::BatchTask> tasks;
    bool cueFailed = false;  // the last range cue gave up (time or Esc)
    bool helpUsed = false;   // HELP_QUIT at closing
    int helpContext = 0;     // of the menu item last highlighted
    bool batchRunning = false;
    bool batchUserAbort = false;  // Esc ended the take of a batch run
    std::set<std::string> batchWritten;  // the takes the last batch run wrote
    bool recaptureRequest = false;  // the log's Recapture: only failed tasks, no options
    bool recaptureAllowed = false;  // the last batch run lets its log offer Recapture
    int windowsKind = 2;            // the system's kind of file dialogs (WindowsKindOf)
};
CapDeskState& Cap();

// ---- profile -------------------------------------------------------------------
// The sections of the application profile as a key/value map, and back.
capdesk::Profile ReadProfile();
void WriteProfile(const capdesk::Profile& profile);

// ---- strings and messages ------------------------------------------------------
std::string LoadText(UINT id);
// The program's message box: text, error detail, title caption; the preview
// is paused while it is up.
int ShowMessage(HWND owner, const std::string& text, UINT flags);
int ShowMessageId(HWND owner, UINT id, const std::string& extra = std::string());
int ShowErrorMessage(HWND owner, UINT id);
std::string ProgramTitle();

// A numeric edit with a range, handled for its dialog: called with each
// message of the dialog's procedure. At WM_INITDIALOG the edit is limited to
// the digits of the range and shows *value; a number typed is kept in
// *value; at IDOK the number must lie in the range (result 1), else the
// custom message (when given) or 5007 with the range is shown, the edit gets
// the focus with its text selected and the result is 0. A disabled edit
// gives the minimum at IDOK.
struct RangeEditRecord {
    HWND dialog = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    long minimum = 0, maximum = 0;
    bool customMessage = false;
    UINT messageId = 0;
    int editId = 0;
    long* value = nullptr;
};
int RangeEditProc(const RangeEditRecord& record);
// While a box or a modal dialog is up: the modal flag set and the live
// picture paused (a previewing, unfrozen capture view), both put back after.
class ModalBox {
public:
    ModalBox();
    ~ModalBox();
    ModalBox(const ModalBox&) = delete;
    ModalBox& operator=(const ModalBox&) = delete;

private:
    bool wasModal_ = false;
    bool paused_ = false;
};
// ---- the workspace background --------------------------------------------------
// The picture file as a bottom-up DIB: without a buffer the bytes of its
// pixels; else `header` (room for 256 colours) and `buffer` are filled and
// the same size returned. 0 when the file cannot be read.
int ReadBackgroundBitmap(BYTE* buffer, BITMAPINFOHEADER* header, const std::string& path);
// Tiles the Preferences' picture over `client`: 0 when there is none to draw.
int DrawWorkspaceBitmap(HDC dc, const RECT& client);
void FreeWorkspaceBitmap();
// The view's and the frame's class background for the Preferences' choice.
void UpdateBackgroundBrush();

// Moves a window to placement 1 to 6 on the screen without repainting it.
void PlaceDialogWindow(HWND window, int placement);
// Moves a dialog beside the capture window (centred on its owner without one).
void PlaceDialogNearCaptureWindow(HWND window);

// ---- the capture manager ----------------------------------------------------------
// Mode 1 overlay, 2 preview, 3 off: only while the driver is connected.
int SetCaptureMode(int mode);
void SetPreviewRate(int msPerFrame);
// The capability record (read once per connect).
const capdesk::CapCaps& CaptureCaps();
// The manager's video format (read once per connect); null when none.
const BITMAPINFOHEADER* CaptureVideoFormat();
// After a format or properties dialog of the driver: the format read again
// into the preview size, the choice remembered ("IsUser") and the picture
// laid out anew.
void VideoFormatChanged();
// Empties the caches and reads the driver's capture file extension.
void ResetDriverCaches();
int ConnectCaptureDriver(int index);
int StartCaptureManager(CVCapView* view);
// The no-driver box: IDOK to go on as a player, 0 to quit.
int ShowNoCaptureDriver();
// The wave-in format and settings of the Audio Format command.
int ChooseAudioFormat(HWND owner, capdesk::CaptureSettings& record, bool show);

// ---- capture ------------------------------------------------------------------------
// What a take in a batch run came to, instead of a message.
struct TakeOutcome {
    bool mayDelete = true;  // the run created the file
    int code = 0;           // the error code (513: frames were dropped)
    std::string text;       // the error's text
};
// A streaming capture into `file` with the settings. `batch`: the outcome
// is kept there instead of shown; `range`: the deck range of a task.
bool StreamingCapture(CMainFrame* frame, capdesk::CaptureSettings& s, const std::string& file, bool preview,
                      bool* failed, TakeOutcome* batch = nullptr,
                      const capdesk::CaptureRequestInput* range = nullptr);
// Files a take in the production library.
void AddTakeToLibrary(const capdesk::CaptureSettings& s);
// The batch run of method 211 over the task list; `recapture` runs only
// the tasks the last run failed.
// A task captured frame by frame from the deck (the frames only).
struct StepOutcome {
    bool written = false;  // the movie was written
    bool aborted = false;  // Esc ended it
    long steps = 0;        // deck steps taken (the first a go-to)
    std::string text;      // what went wrong, for the log
    std::vector<std::string> notes;  // log lines of a take that went on (no sound)
};
StepOutcome StepCaptureTask(CMainFrame* frame, capdesk::CaptureSettings& s, const capdesk::BatchTask& task,
                            int safeFrames);
void RunBatchCapture(CMainFrame* frame, capdesk::CaptureSettings& s, bool preview, bool recapture);
// The Batch Settings dialog (MCISETTING): 1 on OK.
int OpenBatchSettings(HWND owner);
// The BATCH_LOG dialog.
void ShowBatchLog(HWND owner);
// The path of the batch log.
std::string BatchLogPath();
// 4 seconds of a flashing status text.
void FlashStatus(const std::string& text);
// Reads a batch file into the task list: false (list unchanged) for one
// that cannot be read.
bool LoadBatchList(const std::string& path);
bool SaveBatchList(const std::string& path, const std::string& subject, const std::string& description);
// The Capture Video command.
void CaptureVideoCommand(CMainFrame* frame);
LONG CALLBACK CaptureStatusProc(LONG kind, void* data);
// The options sheet: 1 to go on, 0 to stop.
int OpenCaptureOptions(capdesk::CaptureSettings& settings, bool show);
// The manual capture settings on the options sheet's record: nonzero on OK.
int OpenManualCaptureSettings(HWND owner, capdesk::CaptureSettings& record);
// Frames taken one at a time into `file`, at most `maxFrames`: nonzero when
// at least one was taken.
int RunManualCapture(HWND owner, const capdesk::CaptureSettings& settings, const char* file, int maxFrames);
// The Capture Palette command: frames into the driver's palette, which is
// built when at least one went in.
void CapturePaletteCommand(CMainFrame* frame);
// Load (42831), Save (42832), Copy (42833) and Paste (42834) Palette.
void PaletteCommand(CMainFrame* frame, UINT id);
// Grabs a frame into the grab buffer; the manager's result.
int GrabFrame(int freeze);
void FreeGrab();
HGLOBAL GrabBuffer();
// Frame to the clipboard (42825).
void FrameToClipboard(CWnd* owner);
// The modeless colour calibration dialog fed with frames of the live
// picture; closed before playback and before a capture.
void OpenCalibration(CWnd* frame);
void CloseCalibration();
HWND CalibrationWindow();
LONG CALLBACK CalibrationFrameProc(int code, void* pointer, void* extra);

// Four two-digit time code edits (ids first to first + 3: hours, minutes,
// seconds, frames) and an up-down (first + 7) of a dialog: the drop-frame
// correction and the limits as the user types, and the focus moving on
// after two digits.
class TimeCodeFieldGroup {
public:
    explicit TimeCodeFieldGroup(int first) : first_(first) {}
    void Start(HWND dialog, uint32_t tc, int rate, bool dropFrame);
    // A message of the dialog; true when it was the group's.
    bool Handle(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    // The time code of the four fields; false (with the field's id) when
    // they give none.
    bool Read(HWND dialog, uint32_t* tc, int* badField) const;

private:
    void Write(HWND dialog, int field);
    void WriteChanged(HWND dialog, unsigned changed);
    void TellUpDown(HWND dialog) const;
    int first_;
    int values_[4] = {0, 0, 0, 0};
    int current_ = 3;
    int rate_ = 30;
    bool dropFrame_ = false;
    bool writing_ = false;
};

// The Go To dialog: moves the deck to a typed time code; 1 on OK.
int OpenGoTo(CMainFrame* frame);

// The Reel Properties dialog: IDOK when the defaults were changed.
int ShowReelProperties(HWND owner);

// The file-OK notice of an Explorer-style file dialog's hook: the dialog and
// the full path typed (empty when none could be read); false for any other
// message.
bool FileOkNotice(HWND child, UINT message, LPARAM lParam, HWND* dialog, std::string* path);
// Whether the file dialogs are the Explorer style (else the old style).
bool ExplorerStyleDialogs();
// A file dialog hook's answer that keeps the dialog open after its OK.
UINT_PTR KeepFileDialog(HWND child);
// The question "File [%s] already exists. Do you want to continue?" for
// an existing file: true to go on (also when there is no such file).
bool ConfirmReplace(HWND owner, const std::string& path);
// A file dialog's hook (Explorer style) that asks ConfirmReplace at its
// file-OK notification; the chosen path, with `extension` appended when the
// name has none, goes to *lastChosenPath.
UINT_PTR CALLBACK ReplaceQuestionHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
extern std::string* g_replaceChosen;
extern const char* g_replaceExtension;

// ---- the View menu's dialogs ------------------------------------------------------------
// Preview Options (42809): 1 when the preview's size and rate changed.
int OpenPreviewOptions(CMainFrame* frame);
// Toolbars & Panels (42814, 42848): each check box applies at once.
void OpenToolbarsAndPanels(CMainFrame* frame);
// The bars' tool tips on or off as the preferences say.
void ApplyBarTips(CMainFrame* frame);

// Preferences (42772): IDOK when the block was changed (its values are then
// written and the workspace background rebuilt).
int OpenPreferences(HWND owner);
// The palette capture settings: nonzero on OK (they are then written).
int OpenPaletteCaptureSettings(HWND owner, capdesk::PaletteCaptureSettings& settings);
// A 3-D frame: the inside filled with the face colour, white above and left
// when raised (below and right when sunken), the shadow colour opposite.
void DrawFrame3D(HDC dc, const RECT& rect, bool raised);

// ---- Save As and thumbnails -------------------------------------------------------------
// Save As (42842): the open file into a new one; 1 when it was written
// (it is then opened).
int SaveAsCommand(CMainFrame* frame);
// An 80 x 60 8-bit thumbnail block (header, 256 colours, 4,800 pixels) of
// a packed bitmap, resized with vcResample `mode`; std::free it. Null when
// the bitmap cannot be read.
BYTE* ThumbnailOfDib(const BITMAPINFOHEADER* dib, int mode, size_t* size);
// Files `path` in the production library under `folder` (a full path
// below the library root) with a thumbnail block the item takes over.
bool FileInLibrary(const std::string& path, BYTE* thumbnail, size_t thumbSize, const std::string& name,
                   const std::string& annotation, const std::string& folder);
// The thumbnail of a video file's first frame, and the program's default
// picture: 1 with the block in *block.
int ThumbnailOfFile(BYTE** block, const std::string& path, size_t* size);
int DefaultThumbnail(BYTE** block, size_t* size);
class CZItem;
// The thumbnail of a take (its first frame, else the default picture).
void AddTakeThumbnail(CZItem* item, const std::string& path);

// One frame to save as an image: bottom-up rows of 8 (with its colours),
// 16 or 24 bits.
struct FrameImage {
    const BYTE* bits = nullptr;
    int bitCount = 0, width = 0, height = 0;
    std::vector<RGBQUAD> colours;
};
// A packed uncompressed bitmap as a frame (pointing into it); false for a
// depth or kind no image is written of.
bool FrameImageOfDib(const BITMAPINFOHEADER* dib, FrameImage* out);
// The save dialog of the image formats that write the frame's depth, then
// the write: 1 when the file was written.
int SaveFrameToFile(HWND owner, const FrameImage& frame);
// Writes the frame in image format `format` (1-based): 1, or 0 with the
// error code set (-326 the format does not write the depth, -315 the write
// failed).
int WriteFrameImage(const FrameImage& frame, int format, const std::string& path);
// Capture Single Frame To File (42827): the live picture's frame or the
// playback's current frame.
void FrameToFileCommand(CMainFrame* frame);
void FreeFormatTables();

// ---- help ------------------------------------------------------------------------------
// F1 inside a running menu (a message filter of the thread).
void InstallMenuHelpKey();
void RemoveMenuHelpKey();
void OpenHelpContext(HWND owner, int context);
int HelpContextUnderCursor(CMainFrame* frame);
// 42835, 42836 and F1 (57670).
void HelpCommand(CMainFrame* frame, UINT id);
// The Help menu's web links (61224 to 61226).
void WebLinkCommand(CMainFrame* frame, UINT id);

// ---- the deck ---------------------------------------------------------------------------
// Starts the device manager with the chosen deck plug-in; 1 when it runs.
int InitDeviceControl(CMainFrame* frame);
void EndDeviceControl();
// A transport command (42773 ... 42784) to the deck; the manager's result.
int DeckCommand(UINT command);
// Mark In (42788) or Mark Out (42789) at the deck's time code.
void DeckMarkCommand(UINT command);
// Door Open (42790) or Door Close (42780).
void DoorCommand(UINT command);
// Reads the deck's time code and shows it (and the marks) in the status bar.
void RefreshDeckStatus(bool marks);
void PlayRange(uint32_t in, uint32_t out);
// The deck's time code now.
uint32_t DeckTimeCodeNow();
int GoToTimeCode(uint32_t tc);
// Cues the deck for a range capture from the settings' mark in: 1 when it
// got there, 0 when the wait ran out or Esc ended it.
int CueForRangeCapture(const capdesk::CaptureSettings& settings);
int32_t DeviceNotifyProc(int32_t code);
void DeviceControlCommand(CMainFrame* frame);
// The frame timer's deck display in a capture view.
void DeckTimerTick(CMainFrame* frame);
