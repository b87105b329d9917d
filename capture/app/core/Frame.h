#pragma once
// The main frame's rules and arithmetic: which command is enabled and
// checked in which state, the first view at start-up, the command line,
// marks and steps over an open file, the volume items, the saved placement,
// Center, the default bar layout and the playback window's size and rate.

#include <string>

#include "platform/base/Types.h"

namespace capdesk {

// Command ids.
enum Command : int {
    kCmdOpenFile = 42771,
    kCmdPreferences = 42772,
    kCmdStop = 42773,
    kCmdPlay = 42774,
    kCmdRewind = 42775,
    kCmdFreeze = 42776,
    kCmdForward = 42777,
    kCmdDoorClose = 42780,
    kCmdPrevFrame = 42779,
    kCmdNextFrame = 42781,
    kCmdBegin = 42782,
    kCmdEnd = 42783,
    kCmdPause = 42784,
    kCmdGoTo = 42785,
    kCmdRepeat = 42786,
    kCmdUnfreeze = 42787,
    kCmdMarkIn = 42788,
    kCmdMarkOut = 42789,
    kCmdDoorOpen = 42790,
    kCmdMute = 42791,
    kCmdVolume100 = 42801,
    kCmdPlayback = 42802,
    kCmdPreview = 42803,
    kCmdOverlay = 42804,
    kCmdCenter = 42805,
    kCmdAudioVideo = 42806,
    kCmdVideoOnly = 42807,
    kCmdAudioOnly = 42808,
    kCmdPreviewOptions = 42809,
    kCmdProperties = 42810,
    kCmdCaptureLog = 42812,
    kCmdToolbars = 42814,
    kCmdBarControl = 42844,
    kCmdBarTool = 42845,
    kCmdBarShuttle = 42846,
    kCmdBarStatus = 42847,
    kCmdToolbarsAndPanels = 42848,
    kCmdVideoFormat = 42815,
    kCmdAudioFormat = 42816,
    kCmdVideoCompression = 42817,
    kCmdVideoDisplay = 42818,
    kCmdVideoSource = 42819,
    kCmdCalibration = 42820,
    kCmdDeviceControl = 42821,
    kCmdCaptureVideo = 42822,
    kCmdBatchSettings = 42823,
    kCmdDisplayWhenCapturing = 42824,
    kCmdFrameToClipboard = 42825,
    kCmdFrameToFile = 42827,
    kCmdCapturePalette = 42830,
    kCmdLoadPalette = 42831,
    kCmdSavePalette = 42832,
    kCmdCopyPalette = 42833,
    kCmdPastePalette = 42834,
    kCmdSaveAs = 42842,
    kCmdProductsHelp = 42835,
    kCmdHelpIndex = 42836,
    kCmdHelpFinder = 42837,
    kCmdHelpOnHelp = 42838,
    kCmdContextHelp = 57670,
    kCmdWebHome = 61224,
    kCmdWebProduct = 61225,
    kCmdWebSupport = 61226,
    kCmdReelProperties = 41220,
    kCmdShuttle = 61211,
    kCmdShuttleText = 61212,
    kCmdSwitchPlugin = 61215,
    kCmdVideoProperties = 61216,
    kCmdDriverFirst = 820,
};

// ModeFlags bits.
inline constexpr unsigned kModeOverlay = 0x01;
inline constexpr unsigned kModePreview = 0x02;
inline constexpr unsigned kModeCarried = 0x08;
inline constexpr unsigned kModePlayback = 0x10;
inline constexpr unsigned kModeFileOpen = 0x20;

// The state the update rules read.
struct FrameState {
    unsigned modeFlags = 0;
    bool captureAvailable = false;
    bool driverConnected = false;
    bool driverReleased = false;  // let go for playback; Preview connects it again
    bool overlayCap = false, formatDialog = false, compressionDialog = false, displayDialog = false,
         sourceDialog = false, propertiesDialog = false, frameGrab = false, palettes = false;
    bool pluginDvFormat = false;     // the plug-in's format is a DV stream
    bool waveOut = false;            // a wave-out device exists
    bool fileHasAudio = false, fileHasVideo = false;
    int avChoice = kCmdAudioVideo;   // 42806, 42807 or 42808
    bool deviceControlInit = false;
    bool deckSelected = false, doorOpen = false, deckGone = false;
    bool deckShuttle = false, deckCanOpen = false, deckCanClose = false;
    int pluginCount = 0;
    bool displayWhenCapturing = false;
    bool repeat = false;
    bool paletteOnClipboard = false;
    int volumeLevel = 0;             // the level read back (0, 10 ... 100)
};

struct CommandUpdate {
    bool known = false;
    bool enabled = false;
    bool checked = false;
};
CommandUpdate UpdateCommand(int command, const FrameState& state);

// ---- start-up ------------------------------------------------------------------
// The file name between the first pair of double quotes, else empty.
std::string GetQuotedArgument(const std::string& commandLine);
// False when a word "-n" or "/n" (either case) turns the splash off.
bool SplashWanted(const std::string& commandLine);
// The first view's command: a named file gives 42802 (then 42771); with
// capture the saved flags choose; else 42802.
int FirstViewCommand(bool fileNamed, bool captureAvailable, unsigned savedModeFlags, bool overlayCap);
// The stream command posted after a file opened.
int StreamCommandFor(bool hasAudio, bool hasVideo);

// ---- marks and steps (frames count from 0, marks from 1) ------------------------------
struct Marks {
    long current = 0, markIn = 1, markOut = 1, frameCount = 0;
};
void MarkIn(Marks& m);
void MarkOut(Marks& m);
// The frame a seek command moves to from `current` in a file of `count` frames.
long SeekTarget(int command, long current, long count);

// ---- volume ------------------------------------------------------------------------------
// The wave-out volume word (both channels) for a level 0..100.
DWORD VolumeForLevel(int level);
// The level read back from a volume word, in tens; -1 without a device.
int LevelForVolume(DWORD volume);
// The checked item's command for a read-back level.
int VolumeCommandForLevel(int level);

// ---- placement -----------------------------------------------------------------------------
struct Placement {
    bool useDefault = false;  // the default position and size
    bool maximised = false;
    int x = 0, y = 0, width = 0, height = 0;
};
Placement PlaceMainWindow(int winX, int winY, int width, int height, bool winMax, int screenW, int screenH);

struct CenterResult {
    bool fillScreen = false;
    bool centred = false;   // the window hangs over the screen top (the centred flag)
    int x = 0, y = 0, width = 0, height = 0;
};
// frameExtraW/H: the frame's borders and bars around the video.
CenterResult CenterFrame(int videoW, int videoH, int frameExtraW, int frameExtraH, int screenW, int screenH,
                         int topOffset);

// The default bar layout for a screen width: where the control bar's left
// edge is docked, and whether the shuttle bar is docked at the top.
struct BarLayout {
    int toolbarWidth = 80;
    bool shuttleDocked = true;
    int shuttleX = 0, shuttleY = 0;
    int controlX = 0;
};
BarLayout DefaultBarLayout(int screenWidth);
// The standard tool bar's resource: 130 small colour, 131 small grey, 132
// large colour, 133 large grey.
int ToolBarResource(bool large, bool colour);

// ---- playback ----------------------------------------------------------------------------------
// The video window's size for a frame of w x h: narrower than 16 counts
// as 160, lower than 12 as 120.
void VideoWindowSize(int w, int h, int* outW, int* outH);
// Frames per second for playback: from the header's microseconds per frame,
// else the file information's rate (thousandths); 0 when neither gives one.
long PlaybackFrameRate(DWORD microSecPerFrame, DWORD infoRateThousandths);

}  // namespace capdesk
