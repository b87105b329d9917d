#pragma once
// File associations: one entry per file extension of a format table, each
// with its format, description, the format id a file of that extension gets
// and one integer of the program's own (the player choice of each
// extension, kept in an INI section). Over the same table the Explorer verb
// that opens media files in the converter is added to or removed from every
// readable file type; on this desktop a desktop entry offers the same
// command to the file manager.

#include <string>
#include <vector>

#include "platform/base/Types.h"

namespace framemill {

constexpr LONG kFasMaxItems = 1024;

struct QFasItem {
    std::string extension;   // ".hav" (at most 8 characters)
    LONG formatId = 0;       // of the row that gave the extension
    std::string description; // "HAV, High quality Audio Video"
    std::string sortKey;     // the row's long description
    LONG typeId = 0;         // the format id of a file named "a" + extension
    LONG association = 0;    // the unset mark until set
};

struct QFasTable {
    std::vector<QFasItem> items;
};

// The extensions of the load table (1) or the save table (2) whose rows
// share a capability bit with the mask (0: every row), sorted by the rows'
// long descriptions (without case), a row's extensions together in order.
void Fas_Create(QFasTable& table, LONG formatTable, LONG capabilityMask);
void Fas_Free(QFasTable& table);
// The index of the extension ("hav" or ".hav", without case), or the unset mark.
LONG Fas_GetIndexByExt(const QFasTable& table, const std::string& extension);
QFasItem* Fas_GetItemPtr(QFasTable& table, LONG index);
void Fas_SetAssoc(QFasTable& table, LONG index, LONG value);
LONG Fas_GetAssoc(const QFasTable& table, LONG index);
// Key = extension, value = association (empty when unset).
void Fas_IniWriteAssoc(const QFasTable& table, const std::string& iniFile, const std::string& section);
// Each item's integer, its current value when the key is missing or holds
// no number.
void Fas_IniReadAssoc(QFasTable& table, const std::string& iniFile, const std::string& section);
// The file type the extension's verbs live under: the type named by the
// extension's key, or the extension itself.
std::string Fas_FileType(const std::string& extension);
void Fas_RegAddCommand(QFasTable& table, LONG index, const std::string& verb, const std::string& commandLine,
                       const std::string& caption);
void Fas_RegDeleteCommand(QFasTable& table, LONG index, const std::string& verb);

// The verb on every readable type, and the desktop entry beside it.
void ShellExt_Create(const std::string& verb, const std::string& caption, const std::string& commandLine);
void ShellExt_Delete(const std::string& verb);
// The program's verb: "MovimOpen", "Open with Movimill", "<program>" /Open:"%1".
void ShellExt_CreateProgramVerb(const std::string& programPath);

// The desktop entry: "movimill-open.desktop" in $XDG_DATA_HOME/applications
// (~/.local/share/applications without it), and its text for a program.
std::string DesktopEntryPath();
std::string DesktopEntryText(const std::string& programPath);
// The media type of a readable extension, or "" (HAV and BAY have none).
std::string ExtensionMimeType(const std::string& extension);

// The help file: contents and search, or one topic.
void HelpContents();
void HelpTopic(LONG context);

} // namespace framemill
