/*
 * Keeps the preferences and the recent-file list in globals and moves both to and from the INI
 * file. AEDefaultSettings has to run before AEReadSettings, because a missing key leaves the
 * current value in place. Likewise AEReadRecentKeep belongs before AEReadRecentFiles, whose
 * entries pass through AERememberFile and are trimmed to AERecentKeep. Changes to the list made
 * through AERememberFile or AESetRecentCount are reported to the File menu by a hook.
 */
#include "audioeditor/core/AESettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audioeditor/core/AEMessage.h"
#include "platform/kernel/Profile.h"

AEPreferences AEPrefs = {};
int AESmpteRate = 30;
char AERecentSection[32] = "Wavedit 32";
int AERecentKeep = 5;
int AERecentCount = 0;
char AERecentFiles[AE_MAX_RECENT][AE_MAX_PATH] = {};

namespace {

// The integer preferences, by the resource string of their key.
struct IntKey {
    int key;
    int* value;
};
// Reading and writing both walk this table, so a preference added here is loaded and stored
// without further code. Range checks still have to be added to AEReadSettings by hand.
const IntKey kIntKeys[] = {
    {1201, &AEPrefs.hidePlayPosition}, {1206, &AEPrefs.snapToCues},      {1207, &AEPrefs.exactPeaks},
    {1202, &AEPrefs.timeFormat},       {1203, &AEPrefs.frameRateChoice}, {1204, &AEPrefs.customFrameRate},
    {1209, &AEPrefs.toolTipsOff},
};

std::string Section() {
    return AEString(1200);
}

void NotifyMenu() {
    if (AEHooks.rememberFileMenu)
        AEHooks.rememberFileMenu();
}

} // namespace

void AEDefaultSettings() {
    AEPrefs = AEPreferences{};
    AEPrefs.snapToCues = 1;
    AEPrefs.timeFormat = AE_TIME_MSEC;
    AEPrefs.frameRateChoice = 203;
    AEPrefs.customFrameRate = 30;
    std::snprintf(AEPrefs.mixer, sizeof AEPrefs.mixer, "%s", AEString(1070).c_str());
    AEDeriveSmpteRate();
}

// Has to run after every change of frameRateChoice or customFrameRate, since the time texts read
// only AESmpteRate. Choice 204 with custom rate 12 gives 12; with 31 it gives 30.
void AEDeriveSmpteRate() {
    switch (AEPrefs.frameRateChoice) {
    case 201:
        AESmpteRate = 24;
        break;
    case 202:
        AESmpteRate = 25;
        break;
    case 204:
        AESmpteRate = AEPrefs.customFrameRate >= 1 && AEPrefs.customFrameRate <= 30 ? AEPrefs.customFrameRate : 30;
        break;
    default:
        AESmpteRate = 30;
        break;
    }
}

void AEReadSettings() {
    const std::string section = Section();
    for (const IntKey& k : kIntKeys) {
        // The default -1 stands for a missing key. The function returns an unsigned value, and the
        // cast turns it back into -1 for the test.
        const int value = static_cast<int>(
            GetPrivateProfileInt(section.c_str(), AEString(k.key).c_str(), -1, AEIniPath));
        if (value != -1)
            *k.value = value;
    }
    // Values a hand-edited file may spoil fall back to the built-in ones.
    if (AEPrefs.timeFormat < AE_TIME_MSEC || AEPrefs.timeFormat > AE_TIME_SAMPLE)
        AEPrefs.timeFormat = AE_TIME_MSEC;
    if (AEPrefs.frameRateChoice < 201 || AEPrefs.frameRateChoice > 204)
        AEPrefs.frameRateChoice = 203;
    if (AEPrefs.customFrameRate < 1 || AEPrefs.customFrameRate > 30)
        AEPrefs.customFrameRate = 30;
    // AEPrefs.mixer is the default text of this call, so the result goes into a separate buffer
    // rather than over its own source.
    char mixer[sizeof AEPrefs.mixer];
    GetPrivateProfileString(section.c_str(), AEString(1208).c_str(), AEPrefs.mixer, mixer, sizeof mixer,
                            AEIniPath);
    std::snprintf(AEPrefs.mixer, sizeof AEPrefs.mixer, "%s", mixer);
    AEDeriveSmpteRate();
}

void AEWriteSettings() {
    const std::string section = Section();
    for (const IntKey& k : kIntKeys) {
        const std::string value = std::to_string(*k.value);
        WritePrivateProfileString(section.c_str(), AEString(k.key).c_str(), value.c_str(), AEIniPath);
    }
    WritePrivateProfileString(section.c_str(), AEString(1208).c_str(), AEPrefs.mixer, AEIniPath);
}

void AEReadRecentKeep() {
    char text[8];
    GetPrivateProfileString(AERecentSection, "nPrefFileKept", "5", text, sizeof text, AEIniPath);
    // Only the first character counts: "7" gives 7, "12" gives 1, and "0" or an empty text gives
    // 5.
    const int keep = text[0] >= '1' && text[0] <= '9' ? text[0] - '0' : 5;
    AERecentKeep = keep;
}

void AEReadRecentFiles() {
    char text[AE_MAX_PATH];
    GetPrivateProfileString(AERecentSection, "nFileKept", "0", text, sizeof text, AEIniPath);
    AERecentCount = 0;
    // FileKept1 is the oldest entry, so adding the keys in ascending order rebuilds the order of
    // the list. The first missing or empty key ends it. With nine stored paths and AERecentKeep 5,
    // the last five remain.
    for (int n = 1; n <= AE_MAX_RECENT; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "FileKept%d", n);
        GetPrivateProfileString(AERecentSection, key, "", text, sizeof text, AEIniPath);
        if (!text[0])
            break;
        AERememberFile(text);
    }
}

void AEWriteRecentFiles() {
    // One character is enough because neither the count nor the number to keep exceeds
    // AE_MAX_RECENT, which is 9. A larger limit would need a longer text here.
    char digit[2] = {static_cast<char>('0' + AERecentCount), 0};
    if (!WritePrivateProfileString(AERecentSection, "nFileKept", digit, AEIniPath))
        return;
    digit[0] = static_cast<char>('0' + AERecentKeep);
    if (!WritePrivateProfileString(AERecentSection, "nPrefFileKept", digit, AEIniPath))
        return;
    for (int n = 1; n <= AE_MAX_RECENT; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "FileKept%d", n);
        // Entries beyond the count are removed, so that a shorter list stays short.
        if (!WritePrivateProfileString(AERecentSection, key, n <= AERecentCount ? AERecentFiles[n - 1] : nullptr,
                                       AEIniPath) &&
            n <= AERecentCount)
            return;
    }
}

void AERememberFile(LPCSTR path) {
    if (!path || !path[0])
        return;
    char entry[AE_MAX_PATH];
    // The copy is taken before any row moves, so path may point into AERecentFiles itself. It also
    // cuts the path to the row size, so that the comparison sees the same form that is stored.
    std::snprintf(entry, sizeof entry, "%s", path);
    for (int i = 0; i < AERecentCount; ++i)
        if (std::strcmp(AERecentFiles[i], entry) == 0) {
            for (int j = i; j + 1 < AERecentCount; ++j)
                std::memcpy(AERecentFiles[j], AERecentFiles[j + 1], AE_MAX_PATH);
            --AERecentCount;
            break;
        }
    if (AERecentCount >= AERecentKeep && AERecentCount > 0) {
        // Makes room for one more entry. Five entries with 5 to keep drop one; five with 3 to keep
        // drop three, leaving two and the new one.
        const int drop = AERecentCount - AERecentKeep + 1;
        for (int j = 0; j + drop < AERecentCount; ++j)
            std::memcpy(AERecentFiles[j], AERecentFiles[j + drop], AE_MAX_PATH);
        AERecentCount -= drop;
    }
    // With 0 to keep, nothing is stored.
    if (AERecentKeep > 0 && AERecentCount < AE_MAX_RECENT)
        std::memcpy(AERecentFiles[AERecentCount++], entry, AE_MAX_PATH);
    NotifyMenu();
}

int AERecentPath(int command, char* text) {
    if (text)
        text[0] = 0;
    // The newest entry is the last row. With three entries, command 1101 gives index 2 and 1103
    // gives 0, while 1104 gives -1 and is refused, as is 1100 with index 3.
    const int index = AERecentCount - (command - 1100);
    if (index < 0 || index >= AERecentCount || !text)
        return 0;
    std::memcpy(text, AERecentFiles[index], AE_MAX_PATH);
    return 1;
}

void AESetRecentCount(int keep) {
    if (keep < 0)
        keep = 0;
    if (keep > AE_MAX_RECENT)
        keep = AE_MAX_RECENT;
    AERecentKeep = keep;
    if (AERecentCount > keep) {
        // The oldest entries stand first, so the rows to keep move down to the front. Five entries
        // with 3 to keep move rows 2 to 4 to 0 to 2.
        const int drop = AERecentCount - keep;
        for (int j = 0; j + drop < AERecentCount; ++j)
            std::memcpy(AERecentFiles[j], AERecentFiles[j + drop], AE_MAX_PATH);
        AERecentCount = keep;
    }
    NotifyMenu();
}
