// File associations, the program's verb and desktop entry, and the player
// link: the message protocol, the per-extension choice, starting the player
// with its play command and the settings errors.

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "converter/app/files/FileAssoc.h"
#include "converter/app/files/PlayerLink.h"
#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/regwrap.h"
#include "converter/engine/base/tests/EngineTestSupport.h"
#include "converter/engine/formats/conform.h"
#include "platform/kernel/Registry.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the started
// process gets the test's environment.
extern char** environ;

using namespace framemill;

namespace {

class AssocTest : public apptest::AppTest {};

TEST_F(AssocTest, LoadTableOrderTypesAndLookups) {
    QFasTable table;
    Fas_Create(table, kTableLoad, 0);
    const LONG avi = Fas_GetIndexByExt(table, ".avi"), bay = Fas_GetIndexByExt(table, ".bay");
    // Checked first because the mark for "not found" is also a number, and comparing it or using
    // it as an index would mislead.
    ASSERT_NE(avi, kUnsetMark);
    ASSERT_NE(bay, kUnsetMark);
    EXPECT_LT(avi, bay);
    const LONG mpg = Fas_GetIndexByExt(table, ".mpg");
    // These types stand next to each other in the table in just this order, so they are read by
    // counting on from ".mpg".
    const char* mpegs[] = {".mpg", ".mpeg", ".m1v", ".m2v", ".mpe"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Fas_GetItemPtr(table, mpg + i)->extension, mpegs[i]);
    // A lookup takes the extension in either case and with or without its dot.
    EXPECT_EQ(Fas_GetIndexByExt(table, "HAV"), Fas_GetIndexByExt(table, ".hav"));
    EXPECT_EQ(Fas_GetItemPtr(table, Fas_GetIndexByExt(table, "HAV"))->description, "HAV, High quality Audio Video");
    EXPECT_EQ(Fas_GetItemPtr(table, Fas_GetIndexByExt(table, ".mp2"))->typeId, 11);
    EXPECT_EQ(Fas_GetIndexByExt(table, ""), kUnsetMark);
    EXPECT_EQ(Fas_GetIndexByExt(table, ".xyz"), kUnsetMark);
    // Indexes outside the table are answered with a null item or the unset mark.
    EXPECT_EQ(Fas_GetItemPtr(table, -1), nullptr);
    EXPECT_EQ(Fas_GetAssoc(table, 100000), kUnsetMark);
    Fas_Free(table);
}

TEST_F(AssocTest, IniValuesRoundTripAndHostileValuesKeepDefaults) {
    QFasTable table;
    Fas_Create(table, kTableLoad, 0);
    const LONG hav = Fas_GetIndexByExt(table, ".hav"), tga = Fas_GetIndexByExt(table, ".tga");
    Fas_SetAssoc(table, hav, 2);
    const std::string ini = dir_ + "assoc.ini";
    Fas_IniWriteAssoc(table, ini, "FileFmtAssoc");
    // An extension without a choice is still written, with an empty value.
    EXPECT_NE(apptest::ReadBytes(ini).find("\n.tga=\n"), std::string::npos) << apptest::ReadBytes(ini);

    QFasTable back;
    Fas_Create(back, kTableLoad, 0);
    // Gives the second table a choice of its own, so that reading the empty value can be seen to
    // leave it alone.
    Fas_SetAssoc(back, tga, 1);
    Fas_IniReadAssoc(back, ini, "FileFmtAssoc");
    EXPECT_EQ(Fas_GetAssoc(back, hav), 2);
    EXPECT_EQ(Fas_GetAssoc(back, tga), 1); // written empty: the default stays

    PrefsPrepare(ini, "FileFmtAssoc");
    // A word, a number too large for the field and 2000 digits. None of them may replace the
    // choice a table already has.
    PrefsWriteStr(".hav", "two");
    PrefsWriteStr(".tga", "99999999999999999999");
    PrefsWriteStr(".avi", std::string(2000, '9'));
    // The values go through a cache and must reach the file before Fas_IniReadAssoc reads it.
    PrefsFlushCache();
    Fas_SetAssoc(back, Fas_GetIndexByExt(back, ".avi"), 2);
    Fas_IniReadAssoc(back, ini, "FileFmtAssoc");
    EXPECT_EQ(Fas_GetAssoc(back, hav), 2);
    EXPECT_EQ(Fas_GetAssoc(back, Fas_GetIndexByExt(back, ".avi")), 2);
    Fas_Free(table);
    Fas_Free(back);
}

TEST_F(AssocTest, VerbUnderTheTypeAndDesktopEntry) {
    // Sends the desktop entry into the test's folder, away from the user's own data. The test
    // removes the variable again at its end.
    setenv("XDG_DATA_HOME", (dir_ + "data").c_str(), 1);
    // ".avi" names a type; ".hav" has no key of its own.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, ".avi", &key), ERROR_SUCCESS);
    // The default value of an extension's key names its type; 7 is the length of "avifile".
    RegSetValue(key, nullptr, REG_SZ, "avifile", 7);
    RegCloseKey(key);
    const std::string program = "/opt/kinovia/framemill";
    // Where the extension names a type the verb goes under that type, otherwise under the
    // extension's own key, as the checks for ".avi" and ".hav" show.
    ShellExt_CreateProgramVerb(program);
    EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, "avifile\\shell\\MovimOpen", ""), "Open with Movimill");
    EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, "avifile\\shell\\MovimOpen\\Command", ""),
              "\"/opt/kinovia/framemill\" /Open:\"%1\"");
    EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, ".hav\\shell\\MovimOpen", ""), "Open with Movimill");
    const std::string entry = DesktopEntryPath();
    EXPECT_EQ(entry, dir_ + "data/applications/movimill-open.desktop");
    const std::string text = apptest::ReadBytes(entry);
    EXPECT_NE(text.find("Name=Open with Movimill\n"), std::string::npos);
    EXPECT_NE(text.find("Exec=\"/opt/kinovia/framemill\" %F\n"), std::string::npos);
    EXPECT_NE(text.find("video/x-msvideo;"), std::string::npos);
    EXPECT_EQ(ExtensionMimeType(".hav"), "");
    EXPECT_EQ(ExtensionMimeType(".bay"), "");
    if (apptest::HaveTool("desktop-file-validate")) {
        int status = -1;
        // Error output is joined to the normal output, so that a failed check prints the
        // validator's own words.
        const std::string said = apptest::Run("desktop-file-validate '" + entry + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said.find("error"), std::string::npos) << said;
    }
    // One call takes back both the registry verbs and the desktop entry.
    ShellExt_Delete("MovimOpen");
    EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, "avifile\\shell\\MovimOpen", ""), "");
    EXPECT_EQ(RegGetString(HKEY_CLASSES_ROOT, ".hav\\shell\\MovimOpen", ""), "");
    EXPECT_FALSE(std::filesystem::exists(entry));
    unsetenv("XDG_DATA_HOME");
    // Left to the end, so the checks that need no validator have run by the time the test is
    // marked as skipped.
    if (!apptest::HaveTool("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed";
}

TEST_F(AssocTest, DesktopEntryQuotesAnAwkwardPath) {
    // The path is escaped twice. Inside the quoted argument a backslash goes before a quote, a
    // dollar sign and a backslash; the entry's string rules then double each backslash. One
    // backslash in the path therefore becomes four and a dollar sign gets two before it. A percent
    // sign is doubled, since a single one begins a field code such as %F.
    const std::string text = DesktopEntryText("/o p t/a\"b$c\\d%e/framemill");
    EXPECT_NE(text.find("Exec=\"/o p t/a\\\\\"b\\\\$c\\\\\\\\d%%e/framemill\" %F\n"), std::string::npos) << text;
}

class PlayerTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The settings are shared by the whole program, so they are reset before and after each
        // test.
        PlayerPrefs() = QPlayerPrefs{};
        AssocInit();
        InstallPlayerHooks();
        bin_ = dir_ + "bin/";
        std::filesystem::create_directories(bin_);
        path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // With the test's folder first in the search path, a stub named "xdg-open" is found before
        // the real one. TearDown puts the old path back.
        setenv("PATH", (bin_ + ":" + path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        Fas_Free(PlayerTable());
        PlayerPrefs() = QPlayerPrefs{};
        AppTest::TearDown();
    }
    // A program that writes each of its arguments on a line of `out`.
    std::string Stub(const std::string& name, const std::string& out) {
        const std::string path = bin_ + name;
        // The output is written under another name and then moved into place, so a reader that
        // waits for the file never finds it half written.
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".part'\nmv '"
                            << out << ".part' '" << out << "'\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }
    // Waits (five seconds at most) for a file a started program writes.
    static std::string WaitFor(const std::string& path, int milliseconds = 5000) {
        // Looks every 10 ms. If the time runs out the file is read anyway, and the caller's
        // comparison reports the failure.
        for (int i = 0; i < milliseconds / 10 && !std::filesystem::exists(path); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return apptest::ReadBytes(path);
    }
    std::string File(const std::string& name) {
        // The content does not matter, because the stubs write down the name they are given and do
        // not open the file.
        const std::string path = dir_ + name;
        apptest::WriteBytes(path, "x");
        return path;
    }
    std::string bin_, path_;
};

TEST_F(PlayerTest, MessagesInFourBytePiecesToThePlayerWindow) {
    EXPECT_FALSE(IPC_SendStr("KnTestPlayer", 1, "x/y.hav")); // no player: nothing posted
    HWND player = enginetest::MakeTopWindow("KnTestPlayer");
    ASSERT_TRUE(IPC_SendStr("KnTestPlayer", 1, "x/y.hav"));
    PlayerPrefs().windowClass = "KnTestPlayer";
    PlayerRelease();
    // "x/y.hav" and its closing zero are 8 bytes, announced by 257 (256 + command 1) and sent in
    // two messages 513 (512 + command 1). The first piece, 0x2E792F78, holds "x/y." with its first
    // character in the lowest byte. PlayerRelease then sends the number -1 as command 2: 258 with
    // 4 bytes, and 514.
    const std::pair<WPARAM, LPARAM> expected[] = {
        {257, 8}, {513, 0x2E792F78}, {513, 0x00766168}, {258, 4}, {514, static_cast<LPARAM>(0xFFFFFFFFu)}};
    for (const auto& [w, l] : expected) {
        MSG msg{};
        ASSERT_TRUE(PeekMessage(&msg, player, kWmPlayerCommand, kWmPlayerCommand, PM_REMOVE));
        EXPECT_EQ(msg.wParam, w);
        // Only the low 32 bits are compared, as a 64-bit LPARAM may hold -1 with or without its
        // sign extended.
        EXPECT_EQ(static_cast<DWORD>(msg.lParam), static_cast<DWORD>(l));
    }
    MSG msg{};
    EXPECT_FALSE(PeekMessage(&msg, player, kWmPlayerCommand, kWmPlayerCommand, PM_REMOVE));
    EXPECT_FALSE(IPC_SendInt("", 2, -1)); // an empty class finds no window
    DestroyWindow(player);
}

TEST_F(PlayerTest, APlayerInAnotherProcessReceivesTheMessagesInOrder) {
    const std::string log = dir_ + "peer.log";
    std::vector<char*> argv = {const_cast<char*>(KN_PLAYER_PEER), const_cast<char*>("KnTestRemotePlayer"),
                               const_cast<char*>(log.c_str()), const_cast<char*>("5"), nullptr};
    pid_t peer = 0;
    ASSERT_EQ(posix_spawn(&peer, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    // Its window exists once it says so.
    WaitFor(log + ".ready", 10000);
    if (!std::filesystem::exists(log + ".ready")) {
        // The process is ended and waited for before FAIL leaves the test, so it neither lives on
        // nor remains as a zombie.
        kill(peer, SIGKILL);
        waitpid(peer, nullptr, 0);
        FAIL() << "the player's stand-in made no window";
    }
    EXPECT_TRUE(IPC_SendStr("KnTestRemotePlayer", 1, "x/y.hav"));
    PlayerPrefs().windowClass = "KnTestRemotePlayer";
    PlayerRelease();
    int status = -1;
    // Polls for up to 20 s. waitpid returns 0 while the process runs and fills in the status when
    // it has ended.
    for (int i = 0; i < 2000 && waitpid(peer, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!std::filesystem::exists(log)) {
        kill(peer, SIGKILL);
        waitpid(peer, &status, 0);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The log is in hexadecimal: 101 is the 257 of the test above, 201 is 513, 102 is 258 and 202
    // is 514.
    EXPECT_EQ(apptest::ReadBytes(log), "101 8\n201 2e792f78\n201 766168\n102 4\n202 ffffffff\n");
}

TEST_F(PlayerTest, DefaultChoicesDesktopAndPlayer) {
    // The two stubs write to different files, so the file that appears shows which program was
    // started. By default ".avi" goes to the desktop and ".hav" to the player.
    Stub("xdg-open", dir_ + "opened");
    const std::string player = Stub("tessaro", dir_ + "played");
    PlayerPrefs().path = player;
    PlayerPrefs().date = "2020-01-01";
    PlayerPrefs().cmdPlay = "/play \"%s\"";
    // The second name has spaces, an apostrophe and quotes. It must still reach the player as one
    // argument, hence exactly one line after "/play".
    const std::string avi = File("clip.avi"), hav = File("it's a \"clip\".hav");
    PlayFile(avi);
    EXPECT_EQ(WaitFor(dir_ + "opened"), avi + "\n");
    PlayFile(hav);
    EXPECT_EQ(WaitFor(dir_ + "played"), "/play\n" + hav + "\n");
}

TEST_F(PlayerTest, SettingsErrorsAndTheDownloadOffer) {
    const std::string hav = File("a.hav");
    struct Case {
        const char* command;
        bool playerThere;
        const char* box; // the start of the box shown
    };
    // The command must have exactly one %s: none, another conversion and two are each refused. The
    // last case has a good command but no player, which leads to the download question.
    const Case cases[] = {
        {"", true, "Error in Tessaro settings."},
        {"%n", true, "Error in Tessaro settings."},
        {"%s %s", true, "Error in Tessaro settings."},
        {"%s", false, "Movimill requires Tessaro to play preview."},
    };
    for (const Case& c : cases) {
        PlayerPrefs().cmdPlay = c.command;
        PlayerPrefs().path = c.playerThere ? Stub("tessaro", dir_ + "never") : dir_ + "missing";
        const size_t before = Boxes().size();
        // The answer is set beforehand because PlayFile shows its box before it returns.
        AnswerNextBox(IDNO);
        PlayFile(hav);
        ASSERT_EQ(Boxes().size(), before + 1) << c.command;
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for a prefix.
        EXPECT_EQ(Boxes().back().rfind(c.box, 0), 0u) << Boxes().back();
    }
    // Yes to the download question opens the address.
    Stub("xdg-open", dir_ + "address");
    AnswerNextBox(IDYES);
    // The settings of the last case still hold, a good command and a missing player, so the same
    // question comes up again.
    PlayFile(hav);
    EXPECT_EQ(WaitFor(dir_ + "address"), std::string(kPlayerDownloadAddress) + "\n");
    // The player stub would have written this file, so its absence shows that no refused command
    // was run.
    EXPECT_FALSE(std::filesystem::exists(dir_ + "never"));

    // An extension without a valid choice.
    Fas_SetAssoc(PlayerTable(), Fas_GetIndexByExt(PlayerTable(), ".tga"), kUnsetMark);
    PlayFile(File("b.tga"));
    // The box names the extension in capitals, although the file has it in small letters.
    EXPECT_EQ(Boxes().back(), "Internal player association for .TGA is invalid. Please change this in the "
                              "Tools/Options/Playing dialog.");
}

TEST_F(PlayerTest, ArgumentsKeepTheNameWhole) {
    std::vector<std::string> args;
    // Quotes in the command group an argument and are dropped, and %% becomes one percent sign.
    // The file name goes in as it is, so its own spaces and quotes neither split the argument nor
    // disappear.
    ASSERT_TRUE(PlayerArguments("-x \"--file=%s\" 100%%", "a b \"c\".hav", args));
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], "-x");
    EXPECT_EQ(args[1], "--file=a b \"c\".hav");
    EXPECT_EQ(args[2], "100%");
    EXPECT_FALSE(PlayerArguments("%d", "a", args));
    EXPECT_FALSE(PlayerArguments("%s%s", "a", args));
    // A percent sign with nothing after it is refused, not taken literally.
    EXPECT_FALSE(PlayerArguments("%", "a", args));
}

} // namespace
