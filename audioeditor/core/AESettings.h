#pragma once
// The editor's preferences and recently used files. Preferences live in
// the INI file (AEIniPath) in the section of resource string 1200, each
// key a resource string; the recent files in section "Wavedit 32".

#include "audioeditor/core/AEState.h"

#define AE_TIME_MSEC 301   // minutes, seconds, milliseconds
#define AE_TIME_SMPTE 302  // minutes, seconds, frames
#define AE_TIME_SAMPLE 303 // sample frames
#define AE_MAX_RECENT 9

struct AEPreferences {
    int hidePlayPosition; // 1: the play position is not shown while playing
    int snapToCues;       // 1: a click within 5 columns of a cue lands on it
    int exactPeaks;       // 1: every frame is scanned for the peak caches
    int timeFormat;       // AE_TIME_*
    int frameRateChoice;  // 201 24, 202 25, 203 30, 204 the custom rate
    int customFrameRate;  // 1 to 30
    int toolTipsOff;
    char mixer[129];      // command line of the mixer program
};
extern AEPreferences AEPrefs;
// The SMPTE frame rate the time texts use, derived from the choice.
extern int AESmpteRate;

extern char AERecentSection[32]; // "Wavedit 32"
extern int AERecentKeep;         // 1 to 9
extern int AERecentCount;
extern char AERecentFiles[AE_MAX_RECENT][AE_MAX_PATH]; // oldest first

// The built-in values (the start of a run without an INI file).
void AEDefaultSettings();
// Reads and writes the preference keys. A stored -1 keeps the built-in value.
void AEReadSettings();
void AEWriteSettings();
void AEDeriveSmpteRate();

// The recent-file list. The number to keep is read when the frame is made.
void AEReadRecentKeep();
void AEReadRecentFiles();
void AEWriteRecentFiles();
// Adds a path as the newest entry (moving it there when it is in the list
// already, dropping the oldest when the list is full). Paths are kept as
// given and compared exactly.
void AERememberFile(LPCSTR path);
// The path of command 1101 (newest) to 1109 into text (AE_MAX_PATH); 0 and
// an empty text when there is no such entry.
int AERecentPath(int command, char* text);
// A new number to keep: only the newest entries remain when it is lower.
void AESetRecentCount(int keep);
