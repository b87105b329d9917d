/*
 * Checks the registry, program start, temporary folder and desktop link routines by their outward
 * effects. Registry tests read keys back, and several write the raw values themselves through
 * SetString, so that the readers are tested on data they did not create. Program tests run
 * ordinary commands such as touch and judge by the files these leave in a scratch folder. Desktop
 * tests redirect two environment variables before the calls and restore them afterwards.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/WinUtils.h"
#include "converter/engine/base/regwrap.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Registry.h"
#include "platform/kernel/Root.h"
#include "tests/TestSupport.h"

using namespace framemill;
using enginetest::Exists;
using enginetest::ReadFile;
using enginetest::WriteFile;

namespace {

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void SetString(HKEY root, const std::string& path, const std::string& name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value counts the closing zero, hence the + 1.
    ASSERT_EQ(RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class Registry : public enginetest::EngineBaseTest {};

TEST_F(Registry, FileCommandRoundTrip) {
    const std::string command = "/usr/bin/framemill /Open:\"%1\"";
    // Leading blanks and trailing backslashes of the type are dropped, so this writes below plain
    // "avifile". The caption becomes the default value of the verb's key, and the command that of
    // its Command subkey.
    RegFileCmdCreate("  avifile\\\\", "MovimOpen", "Open with Movimill", command);
    EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, "\\avifile\\shell\\MovimOpen", ""), "Open with Movimill");
    EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, "\\avifile\\shell\\MovimOpen\\Command", ""), command);

    SetString(HKEY_CLASSES_ROOT, "avifile\\shell\\open", "", "Play");
    RegFileCmdDelete(" avifile\\", "MovimOpen");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "avifile\\shell\\MovimOpen"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "avifile\\shell\\MovimOpen\\Command"));
    // The type's other verbs stay.
    EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, "\\avifile\\shell\\open", ""), "Play");
}

TEST_F(Registry, EmptyTypeOrVerbChangesNothing) {
    RegFileCmdCreate("avifile", "", "Caption", "cmd");
    // Trimming leaves nothing of this type. Going on would create a key named "shell" at the root,
    // which the check below looks for.
    RegFileCmdCreate("  \\", "Verb", "Caption", "cmd");
    // Needs a registry without an avifile key at the start of the test, although other tests here
    // write one.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "avifile"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "shell"));
    SetString(HKEY_CLASSES_ROOT, "avifile\\shell\\open", "", "Play");
    // Without a verb the path would stop at the shell key, the parent of all the type's verbs, so
    // the call must do nothing.
    RegFileCmdDelete("avifile", "");
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "avifile\\shell\\open"));
}

TEST_F(Registry, Strings) {
    SetString(HKEY_CLASSES_ROOT, ".avi", "", "avifile");
    EXPECT_EQ(RegFileTypeGet(".avi"), "avifile");
    EXPECT_EQ(RegFileTypeGet(".xyz"), "");
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, "\\Software\\None", "Value"), "");

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr),
              ERROR_SUCCESS);
    DWORD number = 7;
    RegSetValueEx(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    SetString(HKEY_CURRENT_USER, "Software\\Test", "Text", "hello");
    EXPECT_EQ(RegReadStr(key, "Text", "x"), "hello");
    // A value that exists with another type counts like a missing one: the caller's default comes
    // back, not the number as text.
    EXPECT_EQ(RegReadStr(key, "Number", "not a text"), "not a text");
    EXPECT_EQ(RegReadStr(key, "Missing", "default"), "default");
    RegCloseKey(key);
}

TEST_F(Registry, FoldersFromTheRegistry) {
    const std::string shellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    // Repeated slashes shrink to one and a single slash is added at the end. A missing value stays
    // "" and does not turn into "/", which would name the root folder.
    SetString(HKEY_CURRENT_USER, shellFolders, "Personal", "/home//user///Documents");
    EXPECT_EQ(GetShellFolder("Personal"), "/home/user/Documents/");
    EXPECT_EQ(_GetRegistryFolder(HKEY_CURRENT_USER, "\\" + shellFolders, "Personal"),
              "/home/user/Documents/");
    EXPECT_EQ(GetShellFolder("Missing"), "");
}

class Programs : public enginetest::EngineBaseTest {
protected:
    std::string folder_ = kntest::ScratchFolder();
};

TEST_F(Programs, WaitingRunsExactlyTheProgramWithItsArguments) {
    // One argument with blanks and quotes, one with characters a shell would
    // act on: each reaches the program as one name, and nothing else runs.
    std::string name = folder_ + "/a \"b\" c";
    // Quotes group an argument and a backslash keeps a quote literal, so touch receives exactly
    // two names. The second is relative and therefore appears in folder_, the working folder; a
    // shell would have split it at the semicolon and made "y" too.
    EXPECT_TRUE(
        ExecuteProgram("/usr/bin/touch", "\"" + folder_ + "/a \\\"b\\\" c\" \"x; touch y\"", folder_, true));
    EXPECT_TRUE(Exists(name));
    EXPECT_TRUE(Exists(folder_ + "/x; touch y"));
    EXPECT_FALSE(Exists(folder_ + "/y"));
}

TEST_F(Programs, WaitingWaitsForTheEnd) {
    // The delay makes a call that returns too early visible: the file would not exist yet and
    // would read as "".
    EXPECT_TRUE(ExecuteProgram("/bin/sh", "-c \"sleep 0.2; echo done > done.txt\"", folder_, true));
    EXPECT_EQ(ReadFile(folder_ + "/done.txt"), "done\n");
}

TEST_F(Programs, AProgramPathWithBlanksIsNotSplit) {
    std::filesystem::create_directories(folder_ + "/my tools");
    // The link gives a real program a path with a blank in it, so cutting the path at the blank
    // would fail to find it.
    std::filesystem::create_symlink("/usr/bin/touch", folder_ + "/my tools/touch");
    EXPECT_TRUE(ExecuteProgram(folder_ + "/my tools/touch", "made", folder_, true));
    EXPECT_TRUE(Exists(folder_ + "/made"));
}

TEST_F(Programs, MissingProgramsAndFiles) {
    EXPECT_FALSE(ExecuteProgram(folder_ + "/no-such-program", "", "", true));
    EXPECT_FALSE(_ExecNoWait(folder_ + "/no-such-document.avi", "", ""));
}

TEST_F(Programs, NotWaitingStartsTheProgram) {
    EXPECT_TRUE(ExecuteProgram("/usr/bin/touch", "\"later file\"", folder_, false));
    // The call returns without waiting, so the file is polled for 200 times 10 ms, about two
    // seconds, before the check counts as failed.
    for (int i = 0; i < 200 && !Exists(folder_ + "/later file"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(Exists(folder_ + "/later file"));
}

TEST(Machine, TempFolderAndMemory) {
    EXPECT_EQ(GetTempFolder(), kn::TempFolder() + "/");
    EXPECT_GT(GetWinPhysicalMemory(), 1024ull * 1024);
}

// Points HOME and XDG_CONFIG_HOME at the test's own folders.
class Desktop : public enginetest::EngineBaseTest {
protected:
    void SetUp() override {
        EngineBaseTest::SetUp();
        home_ = kntest::ScratchFolder("home");
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            // An unset variable is stored as nullopt and not as "", so that TearDown can remove it
            // again instead of leaving it set but empty.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        SetEnvironmentVariable("HOME", home_.c_str());
        // Removing the variable makes the settings lookup fall back to .config below HOME, which
        // now lies in the test's own folder.
        SetEnvironmentVariable("XDG_CONFIG_HOME", nullptr);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_)
            SetEnvironmentVariable(name.c_str(), value ? value->c_str() : nullptr);
        EngineBaseTest::TearDown();
    }
    std::string home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Desktop, LinkIsADesktopEntry) {
    std::string link = home_ + "/Movimill link";
    // Exec is escaped in two steps. Quoting turns C:\x$y into C:\\x\$y, and the entry's own string
    // rule then doubles each backslash, giving C:\\\\x\\$y. A percent sign is doubled because a
    // single one starts a field code. The arguments 3, 1 and 0 leave no line in the entry.
    CreateLink("/opt/my apps/prog", link, "Converts\nmovies", "/opt/my apps", "--open \"a b\" 100% C:\\x$y",
               "/opt/my apps/prog.png", 3, 1, 0);
    EXPECT_EQ(ReadFile(link + ".desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Movimill link\n"
              "Comment=Converts\\nmovies\n"
              "Exec=\"/opt/my apps/prog\" --open \"a b\" 100%% \"C:\\\\\\\\x\\\\$y\"\n"
              "Path=/opt/my apps\n"
              "Icon=/opt/my apps/prog.png\n"
              "Terminal=false\n");
    EXPECT_FALSE(Exists(link + ".desktop.tmp"));
}

TEST_F(Desktop, DesktopFolderFromTheUserFolderSettings) {
    // No settings file exists yet, so the folder is Desktop below HOME, without being created
    // first.
    EXPECT_EQ(GetDesktopFolder(), home_ + "/Desktop/");
    std::filesystem::create_directories(home_ + "/.config");
    WriteFile(home_ + "/.config/user-dirs.dirs", "# written by the desktop\n"
                                                 "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                 "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(GetDesktopFolder(), home_ + "/Schreibtisch/");

    std::string config = kntest::ScratchFolder("config");
    WriteFile(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"/srv/desk\"\n");
    // From here the named folder wins over .config below HOME, where the earlier file still gives
    // the other answer.
    SetEnvironmentVariable("XDG_CONFIG_HOME", config.c_str());
    EXPECT_EQ(GetDesktopFolder(), "/srv/desk/");
}

TEST_F(Desktop, DesktopLink) {
    std::filesystem::create_directories(home_ + "/Desktop");
    // With only a program and a name given, the working folder is the program's own, the icon is
    // the program itself and the Comment line is left out. The path has no blanks, so Exec needs
    // no quotes.
    CreateDesktopLink("/usr/local/bin/framemill", "Movimill");
    EXPECT_EQ(ReadFile(home_ + "/Desktop/Movimill.desktop"), "[Desktop Entry]\n"
                                                             "Type=Application\n"
                                                             "Name=Movimill\n"
                                                             "Exec=/usr/local/bin/framemill\n"
                                                             "Path=/usr/local/bin\n"
                                                             "Icon=/usr/local/bin/framemill\n"
                                                             "Terminal=false\n");
}

} // namespace
