#pragma once
// capdesk's settings: the profile values of every section with their
// defaults and corrections, read from and written to a key/value map that
// the program fills from (and writes back to) its registry profile.
// Stored values are untrusted: every count, rate and format that a later
// division or allocation depends on is brought back into its range here.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/mm/MmSystem.h"

namespace capdesk {

// Section names of the profile.
inline constexpr const char* kSecMain = "VCAP4_MAIN";
inline constexpr const char* kSecPref = "VCAP4_PREF";
inline constexpr const char* kSecCapture = "VCAP4_CAPTURE";
inline constexpr const char* kSecAudio = "VCAP4_AUDIO";
inline constexpr const char* kSecCapPal = "VCAP4_CAPPAL";

// Capture methods.
inline constexpr int kMethodTimed = 208;
inline constexpr int kMethodNoLimit = 209;
inline constexpr int kMethodManual = 210;
inline constexpr int kMethodDevice = 211;
// Audio source.
inline constexpr int kAudioNone = 190;
inline constexpr int kAudioCapture = 191;
// Workspace background.
inline constexpr int kBackCustomColour = 608;
inline constexpr int kBackBitmap = 609;

// A profile as section/value pairs; integers are kept as decimal text.
class Profile {
public:
    int GetInt(const std::string& section, const std::string& key, int def) const;
    std::string GetString(const std::string& section, const std::string& key, const std::string& def) const;
    bool Has(const std::string& section, const std::string& key) const;
    // Whether the value was written as an integer (a REG_DWORD).
    bool IsInt(const std::string& section, const std::string& key) const;
    void WriteInt(const std::string& section, const std::string& key, long value);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    const std::map<std::pair<std::string, std::string>, std::string>& Values() const { return values_; }
    std::map<std::pair<std::string, std::string>, std::string>& Values() { return values_; }

private:
    std::map<std::pair<std::string, std::string>, std::string> values_;
    std::set<std::pair<std::string, std::string>> ints_;
};

// The Preferences block.
struct Preferences {
    int autoPlay = 0;
    int display = 0;
    int dispFrames = 1;
    int toolTips = 1;
    int toolTop = 1;
    int back = 0;
    int setting = 1;
    int maxFrames = 1000;  // maximum frame count of manual and timed capture
    int fileNames = 5;
    uint16_t backgroundColor = kBackCustomColour;
    std::string bmpFile;
    uint32_t customColor = 0;
    int jogControlSpeed = 2;
};

// Program-wide values read at start-up and (most of them) written at exit.
struct ProgramSettings {
    uint16_t modeFlags = 9;
    int tvStandard = 0;
    int showStatus = 1, showCtlBar = 1, showPanel = 1, showJog = 1;
    int largeButton = 1, colorButton = 1;
    int saveAsMark = 0;
    std::string reelReelName = "(Untitle)";
    std::string reelFileName = "video";
    int reelDontShow = 1;
    int safeFrames = 0;
    int connectDriver = 820;
    uint16_t mciSelect = 0;
    int disableDriverBeforePlayback = 1;
    double previewRate = 15.0;
    Preferences prefs;
};

// The capture settings record (the parts capdesk fills and reads).
struct CaptureSettings {
    std::string fileName;
    std::string reelName;
    WAVEFORMATEX waveFormat{};
    uint8_t waveExtra[128]{};
    int waveFormatSize = sizeof(WAVEFORMATEX);
    int msPerFrame = 0;
    int expectedFrames = 0;
    int audioBuffersWanted = 0;
    int durationMs = 0;
    int frameRate = 15;
    int frameRateDecimal = 0;
    int method = kMethodTimed;
    int time = 10;
    int audioSource = kAudioNone;
    int destination = 213;
    int conform = 0;
    int autoNaming = 0;
    int confirmStart = 1;
    int warnDropped = 1;
    int dropPercent = 0;
    int preallocate = 1;
    int playAfterCapture = 1;
    int syncAudio = 1;
    int preallocMB = 0;
    int granularity = 2048;
    int videoBuffers = 0;
    int manualAuto = 0;
    int manualNoLimit = 0;
    int manualSeconds = 1;
    int manualFrames = 1;
    // Values of the options sheet kept beside the record.
    int capSaveLib = 0;
    std::string capTwPath;
    int mciMethod = 282;
    int rateOrd = 0;
    std::string rateExtra;
    // Deck block.
    uint32_t markIn = 0, markOut = 0;
    int deckFrameRate = 30;
};

// What the capture options need from their surroundings.
struct CaptureContext {
    std::string extension = ".avi";  // capture file extension of the driver, with its dot
    std::string programFolder;       // without a trailing separator
    std::string libraryRoot;         // the library gallery's top folder path
    int defaultVideoBuffers = 5;
    int maxFrames = 1000;            // the Preferences' maximum frame count
};

// Start-up: the VCAP4_MAIN, VCAP4_PREF and preview-rate values.
ProgramSettings LoadProgramSettings(const Profile& profile);
// Exit: the program-wide values written back.
void WriteExitSettings(const ProgramSettings& settings, Profile& profile);
// The kind of system from its version word (GetVersion): 0 Windows NT 4,
// 1 Windows NT 3, 2 Windows 95 and every later system, 3 Win32s (2 above
// its version 3.10). The file dialogs are the Explorer style for 0 and 2.
int WindowsKindOf(uint32_t version);
// The values the Preferences dialog writes when it closes with OK.
void WritePreferences(const Preferences& prefs, Profile& profile);

// The capture options of VCAP4_CAPTURE with their corrections. With
// autonaming on, the file name becomes the next free numbered name.
void LoadCaptureOptions(const Profile& profile, const CaptureContext& context, CaptureSettings& settings);
// The values the options sheet writes back when it closes with OK.
void WriteCaptureOptions(const CaptureSettings& settings, Profile& profile);
// The expected frames, duration, audio buffers and milliseconds per frame
// of OpenCaptureOptions' last steps. markFrames: frames between the deck's
// marks (method 211 only).
void ComputeExpectedFrames(CaptureSettings& settings, int maxFrames, long markFrames = 0);

// A stored whole/hundredths frame rate is taken only when it is a rate of
// 1 to 30 frames per second; anything else gives 15.00.
void CorrectFrameRate(int& whole, int& hundredths);
// Granularity: into 0..2048, down to a multiple of 512, 1536 as 1024.
int CorrectGranularity(int value);

// VCAP4_AUDIO into a wave format. Hostile values (no channels, a sample size
// other than 8 or 16, no rate, a block align or byte rate that does not
// match) give the defaults, never a zero divisor.
void LoadAudioFormat(const Profile& profile, WAVEFORMATEX& format);
void WriteAudioFormat(const WAVEFORMATEX& format, Profile& profile);
// VCAP4_AUDIO AudioBuffers: 11 or more reads as 2; below 1 as 2.
int LoadAudioBuffers(const Profile& profile);

// The palette capture settings of VCAP4_CAPPAL.
struct PaletteCaptureSettings {
    int seconds = 1;
    int method = kMethodTimed;
    int frames = 3;
};
PaletteCaptureSettings LoadPaletteCaptureSettings(const Profile& profile);
void WritePaletteCaptureSettings(const PaletteCaptureSettings& settings, Profile& profile);

// The batch task array's capacity after growing it for `needed` tasks.
int GrownTaskCapacity(int capacity, int needed);
inline constexpr int kTaskRecordSize = 356;
inline constexpr int kInitialTaskCapacity = 99;

}  // namespace capdesk
