/*
 * Plays a file through the Tessaro player or the desktop's default program, as chosen for its
 * extension. PlayFile looks up the choice in the shared association table; on the player's side
 * PlayerOpenFile posts the name to a running player, or else builds arguments from the play
 * command and has StartPlayer launch the program. Path, window class and commands come from one
 * shared preferences record, so ReadPlayerPrefs has to run before a player can be found, and
 * AssocInit before PlayFile can look up an extension.
 */
#include "converter/app/files/PlayerLink.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Common.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/WinUtils.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/formats/conform.h"
#include "platform/kernel/Process.h"
#include "platform/user/Window.h"

namespace framemill {

const char* const kPlayerDownloadAddress = "https://www.kinovia.org/tessaro/download";

namespace {

// Created on first use and then shared, so the start, the lookup, the options and the final write
// all work on the same table.
QFasTable& Table() {
    static QFasTable table;
    return table;
}

std::string Upper(std::string text) {
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char of a non-ASCII name can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // Directories carry the execute permission too, so the test for a regular file is needed
    // beside access.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SettingsError() {
    AppHooks().ErrorBox("Error in Tessaro settings. Please start Tessaro manually to fix this error.");
}

} // namespace

QPlayerPrefs& PlayerPrefs() {
    static QPlayerPrefs prefs;
    return prefs;
}

void ReadPlayerPrefs() {
    QPlayerPrefs& p = PlayerPrefs();
    // A failure ends the reading quietly: keys read before it keep their new values and the player
    // simply counts as less well known.
    try {
        PrefsPrepare("win.ini", "pelinor");
        PrefsReadStr("Movimill-Path", p.movimillPath, "");
        PrefsReadStr("Movimill-Date", p.movimillDate, "");
        PrefsReadStr("Tessaro-Path", p.path, "");
        PrefsReadStr("Tessaro-Date", p.date, "");
        PrefsReadStr("Tessaro-WndClass", p.windowClass, "");
        PrefsReadStr("Tessaro-CmdOpen", p.cmdOpen, "");
        PrefsReadStr("Tessaro-CmdPlay", p.cmdPlay, "");
        PrefsReadStr("Tessaro-CmdPlayClose", p.cmdPlayClose, "");
    } catch (...) {
    }
}

void WritePlayerPrefs() {
    // During an uninstall the keys must not be written again.
    if (Prefs().uninstall)
        return;
    try {
        PrefsPrepare("win.ini", "pelinor");
        PrefsWriteStr("Movimill-Path", GetAppDir() + "framemill");
        PrefsWriteStr("Movimill-Date", "2000-12-23");
        PrefsFlushCache();
    } catch (...) {
    }
}

QFasTable& PlayerTable() {
    return Table();
}

void AssocInit() {
    QFasTable& table = Table();
    Fas_Create(table, kTableLoad, 0);
    for (QFasItem& item : table.items) {
        const LONG id = item.typeId;
        // Type 4 gets 2 and type 5 gets 1; the defaults have to be in place before the INI file is
        // read over them.
        item.association = id == 4 || id == 6 || id == 11 || id == 12 || id == 18 ? 2 : 1;
    }
    Fas_IniReadAssoc(table, Prefs().iniFile, "FileFmtAssoc");
}

void AssocDone() {
    Fas_IniWriteAssoc(Table(), Prefs().iniFile, "FileFmtAssoc");
    Fas_Free(Table());
}

bool IPC_DataSend(const std::string& windowClass, BYTE command, const void* data, DWORD count) {
    if (windowClass.empty())
        return false;
    HWND window = FindWindow(windowClass.c_str(), nullptr);
    if (!window)
        return false;
    // The byte count goes first with command + 256, then each piece with command + 512. Six bytes
    // under command 1 make one message 257 with the value 6 and two messages 513. The data travels
    // inside the message values, so no pointer has to be valid in the other process.
    PostMessage(window, kWmPlayerCommand, command + 256, static_cast<LPARAM>(count));
    const BYTE* bytes = static_cast<const BYTE*>(data);
    for (DWORD at = 0; at < count; at += 4) {
        DWORD piece = 0;
        // The lowest byte comes first and a short last piece is filled with zeros: the bytes 0x41
        // 0x42 alone give 0x4241. The count sent before tells where the data ends.
        for (DWORD i = 0; i < 4 && at + i < count; ++i)
            piece |= static_cast<DWORD>(bytes[at + i]) << (8 * i);
        PostMessage(window, kWmPlayerCommand, command + 512, static_cast<LPARAM>(piece));
    }
    return true;
}

bool IPC_SendInt(const std::string& windowClass, BYTE command, LONG value) {
    BYTE bytes[4];
    const DWORD v = static_cast<DWORD>(value);
    // Split in the same order in which IPC_DataSend joins, so the value arrives whole in one piece
    // on any byte order; -1 becomes 0xFFFFFFFF.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(v >> (8 * i));
    return IPC_DataSend(windowClass, command, bytes, 4);
}

bool IPC_SendStr(const std::string& windowClass, BYTE command, const std::string& text) {
    // The closing zero is sent as well, so "abc" counts 4 bytes and an empty text still sends one.
    return IPC_DataSend(windowClass, command, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

bool PlayerArguments(const std::string& command, const std::string& fileName,
                     std::vector<std::string>& arguments) {
    arguments.clear();
    // The program's own name comes first for the splitter's rules; a
    // leading blank word stands in for it.
    std::vector<std::string> words = kn::SplitCommandLine("player " + command);
    // Counted over all words, so a second "%s" is refused even in another argument. The name is
    // put in after the splitting, which keeps its blanks inside one argument: "-p %s" with "/v/a
    // b.avi" gives "-p" and "/v/a b.avi".
    int placeholders = 0;
    for (size_t w = 1; w < words.size(); ++w) {
        std::string out;
        const std::string& word = words[w];
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] != '%') {
                out += word[i];
                continue;
            }
            if (i + 1 < word.size() && word[i + 1] == '%') {
                out += '%';
                ++i;
            } else if (i + 1 < word.size() && word[i + 1] == 's') {
                if (++placeholders > 1) {
                    arguments.clear();
                    return false;
                }
                out += fileName;
                ++i;
            } else {
                // A "%" at the end of a word or before another letter lands here.
                arguments.clear();
                return false;
            }
        }
        arguments.push_back(out);
    }
    return true;
}

void PlayFile(const std::string& fileName) {
    if (!FileExists(fileName))
        return;
    const size_t dot = fileName.find_last_of('.');
    const size_t slash = fileName.find_last_of('/');
    // A dot before the last slash belongs to a directory: "/a.b/clip" has no extension, while
    // "/v/clip.avi" gives ".AVI".
    const std::string extension =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : Upper(fileName.substr(dot));
    const LONG choice = Fas_GetAssoc(Table(), Fas_GetIndexByExt(Table(), extension));
    if (choice == 1) {
        PlayerOpenFile(fileName);
    } else if (choice == 2) {
        ExecuteProgram(fileName, "", "", false);
    } else {
        AppHooks().WarningBox("Internal player association for " + extension + " is invalid. " +
                              "Please change this in the Tools/Options/Playing dialog.");
    }
}

void PlayerOpenFile(const std::string& fileName) {
    const QPlayerPrefs& p = PlayerPrefs();
    if (!p.windowClass.empty() && FindWindow(p.windowClass.c_str(), nullptr)) {
        MakeActiveWindow(p.windowClass);
        IPC_SendStr(p.windowClass, 1, fileName);
        return;
    }
    std::vector<std::string> arguments;
    // The empty command is refused here because PlayerArguments fails only on wrong directives.
    if (p.cmdPlay.empty() || !PlayerArguments(p.cmdPlay, fileName, arguments)) {
        SettingsError();
        return;
    }
    StartPlayer(arguments, false);
}

void StartPlayer(const std::vector<std::string>& arguments, bool always) {
    const QPlayerPrefs& p = PlayerPrefs();
    // Without always, bringing a running player to the front is enough and the arguments are
    // dropped.
    if (!always && !p.windowClass.empty() && MakeActiveWindow(p.windowClass))
        return;
    if (IsExecutableFile(p.path)) {
        std::mt19937 random(static_cast<unsigned>(GetTickCount()));
        // About one start in five asks. Dates in year-month-day form compare correctly as text,
        // and an empty date counts as old. The player is started whatever the answer.
        if (random() % 5 == 0 && p.date < "2000-06-01")
            OfferPlayerDownload("This version of Tessaro is pretty old. Would you like to dowload the latest one?");
        // Each argument reaches the player as it is: the join quotes it so
        // that the platform's splitting gives it back unchanged.
        std::vector<std::string> line{"x"};
        line.insert(line.end(), arguments.begin(), arguments.end());
        const std::string joined = kn::JoinCommandLine(line);
        ExecuteProgram(p.path, joined.size() > 2 ? joined.substr(2) : std::string(), "", false);
        return;
    }
    OfferPlayerDownload("Movimill requires Tessaro to play preview. Tessaro is either not installed on your "
                        "system or cannot be found. If it is installed then please run it manually and leave it "
                        "on. \r\n\r\nWould you like to download the latest version of Tessaro now?");
}

void OfferPlayerDownload(const std::string& question) {
    if (AppHooks().YesNo(question, 1) == 'Y')
        OpenURL(kPlayerDownloadAddress);
}

void PlayerRelease() {
    // Does nothing when no window of the player's class exists.
    IPC_SendInt(PlayerPrefs().windowClass, 2, -1);
}

void InstallPlayerHooks() {
    QAppHooks& h = AppHooks();
    h.PlayFile = [](const std::string& fileName) { PlayFile(fileName); };
    h.PlayerRelease = [] { PlayerRelease(); };
    h.ReadPlayerPrefs = [] { ReadPlayerPrefs(); };
    h.WritePlayerPrefs = [] { WritePlayerPrefs(); };
}

} // namespace framemill
