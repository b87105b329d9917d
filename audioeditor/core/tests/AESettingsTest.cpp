/*
 * Tests the list of recently used files and the stored preferences, both in memory and through the
 * settings file. Each test changes the global state, writes it, overwrites the values in memory
 * and reads them back, so that a match must come from the file.
 */
#include <cstring>
#include <string>

#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "platform/kernel/Profile.h"

namespace {

using namespace aetest;

class Settings : public CoreTest {
protected:
    // Asks for ids from 1101, the newest file, upwards until AERecentPath returns 0 at the end of
    // the list.
    std::vector<std::string> Newest() {
        std::vector<std::string> paths;
        char path[AE_MAX_PATH];
        for (int id = 1101; AERecentPath(id, path); ++id)
            paths.push_back(path);
        return paths;
    }
};

TEST_F(Settings, RecentFilesKeepTheNewestFirst) {
    AERecentCount = 0;
    AESetRecentCount(5);
    for (const char* p : {"/a/One.wav", "/a/two.wav", "/a/three.wav"})
        AERememberFile(p);
    EXPECT_EQ(Newest(), (std::vector<std::string>{"/a/three.wav", "/a/two.wav", "/a/One.wav"}));
    AERememberFile("/a/One.wav");
    EXPECT_EQ(Newest(), (std::vector<std::string>{"/a/One.wav", "/a/three.wav", "/a/two.wav"}))
        << "reopening moves a file to &1 without a second entry";
    AERememberFile("/a/one.wav");
    EXPECT_EQ(Newest().size(), 4u) << "paths differing in case are two files";

    AESetRecentCount(3);
    EXPECT_EQ(Newest(), (std::vector<std::string>{"/a/one.wav", "/a/One.wav", "/a/three.wav"}));
    AERememberFile("/a/four.wav");
    EXPECT_EQ(Newest(), (std::vector<std::string>{"/a/four.wav", "/a/one.wav", "/a/One.wav"}))
        << "keeping 3, the oldest is dropped";
    // Raising the limit brings nothing back: three entries remain, and the next two files fill the
    // list to five before it is cut to two.
    AESetRecentCount(5);
    AERememberFile("/a/five.wav");
    AERememberFile("/a/six.wav");
    AESetRecentCount(2);
    EXPECT_EQ(Newest(), (std::vector<std::string>{"/a/six.wav", "/a/five.wav"}));
    // The "x" shows that a failed lookup empties the buffer. With two entries 1103 is just past
    // the end, and 1100 lies before the first id.
    char path[AE_MAX_PATH] = "x";
    EXPECT_EQ(AERecentPath(1103, path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(AERecentPath(1100, path), 0);

    // Written and read back as a later run does.
    AEWriteRecentFiles();
    AERecentCount = 0;
    // Differs from the stored 2, so a read that did nothing would be noticed.
    AERecentKeep = 9;
    AEReadRecentKeep();
    EXPECT_EQ(AERecentKeep, 2);
    AEReadRecentFiles();
    EXPECT_EQ(Newest(), (std::vector<std::string>{"/a/six.wav", "/a/five.wav"}));
    char stale[16];
    GetPrivateProfileString(AERecentSection, "FileKept3", "", stale, sizeof stale, AEIniPath);
    EXPECT_STREQ(stale, "") << "no stale entry behind the list";
}

TEST_F(Settings, MinusOneKeepsTheBuiltInValue) {
    const std::string section = AEString(1200);
    // Two entries are stored as -1 and two with real values, so a single read shows both the
    // fallback and the override.
    WritePrivateProfileString(section.c_str(), AEString(1206).c_str(), "-1", AEIniPath);
    WritePrivateProfileString(section.c_str(), AEString(1202).c_str(), "303", AEIniPath);
    WritePrivateProfileString(section.c_str(), AEString(1203).c_str(), "202", AEIniPath);
    WritePrivateProfileString(section.c_str(), AEString(1204).c_str(), "-1", AEIniPath);
    AEReadSettings();
    EXPECT_EQ(AEPrefs.snapToCues, 1);
    EXPECT_EQ(AEPrefs.timeFormat, 303);
    EXPECT_EQ(AEPrefs.customFrameRate, 30);
    EXPECT_EQ(AESmpteRate, 25) << "a settings file that chooses 25 frames per second";
    EXPECT_STREQ(AEPrefs.mixer, AEString(1070).c_str());

    AEPrefs.exactPeaks = 1;
    std::strcpy(AEPrefs.mixer, "mixer --card 1");
    AEWriteSettings();
    // Resets the values in memory between writing and reading; without it the checks would pass
    // even if nothing had been stored.
    AEDefaultSettings();
    AEReadSettings();
    EXPECT_EQ(AEPrefs.exactPeaks, 1);
    EXPECT_STREQ(AEPrefs.mixer, "mixer --card 1");
}

} // namespace
