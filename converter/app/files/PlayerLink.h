#pragma once
// The link to the outside player program: it is found through the section
// "pelinor" of win.ini that the player keeps, started with its play command
// when it is not running, and commanded by posted window messages that
// carry a command and its data in 4-byte pieces. Which files go to the
// player and which to the desktop's default program is chosen per
// extension in the player table (an association table over the load
// table: 1 the player, 2 the desktop, anything else none).

#include <string>

#include "converter/app/files/FileAssoc.h"
#include "platform/base/Types.h"
#include "platform/user/Messages.h"

namespace framemill {

constexpr UINT kWmPlayerCommand = WM_USER + 51;
// Where the player's latest version is offered.
extern const char* const kPlayerDownloadAddress;

// The keys of the section "pelinor".
struct QPlayerPrefs {
    std::string movimillPath;
    std::string movimillDate;
    std::string path;
    std::string date;
    std::string windowClass;
    std::string cmdOpen;
    std::string cmdPlay;
    std::string cmdPlayClose;
};
QPlayerPrefs& PlayerPrefs();
void ReadPlayerPrefs();
// Writes the converter's two keys (its path and date).
void WritePlayerPrefs();

// The per-extension choice, made with the defaults (GIF, AVI, MPEG, WAV and
// MP2 to the desktop, the rest to the player) and then read from
// "FileFmtAssoc" of the program's INI file.
QFasTable& PlayerTable();
void AssocInit();
void AssocDone(); // writes the table back and frees it

// Posts command c with its data to the first window of the class: false
// (nothing posted) when there is none or the class is empty.
bool IPC_DataSend(const std::string& windowClass, BYTE command, const void* data, DWORD count);
bool IPC_SendInt(const std::string& windowClass, BYTE command, LONG value);
bool IPC_SendStr(const std::string& windowClass, BYTE command, const std::string& text);

// The player's arguments for a file: the play command split into arguments,
// "%s" replaced by the name as it is; false (no arguments) when the command
// holds another directive than "%s" and "%%", or "%s" twice.
bool PlayerArguments(const std::string& command, const std::string& fileName, std::vector<std::string>& arguments);

void PlayFile(const std::string& fileName);
void PlayerOpenFile(const std::string& fileName);
void StartPlayer(const std::vector<std::string>& arguments, bool always);
void OfferPlayerDownload(const std::string& question);
void PlayerRelease();
// Puts PlayFile, PlayerRelease and the player keys behind the application's hooks.
void InstallPlayerHooks();

} // namespace framemill
