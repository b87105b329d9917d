/*
 * Turns the rows of a format table into one entry per file extension and builds shell integration
 * on that list. Fas_Create fills a sorted QFasTable owned by the caller; the other Fas_ functions
 * look entries up, keep an integer for each, move those integers to and from an INI section, and
 * add or delete registry verbs. The ShellExt_ functions walk a temporary table of the load formats
 * to do this for every entry, and for the program's own verb a desktop entry is written or deleted
 * too.
 */
#include "converter/app/files/FileAssoc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "converter/app/model/Common.h"
#include "converter/engine/base/Basic.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/miscprocs.h"
#include "converter/engine/base/regwrap.h"
#include "converter/engine/formats/conform.h"
#include "platform/user/WinHelp.h"

namespace framemill {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The extensions of a row's list (".mpg.mpeg.m1v"), in order.
std::vector<std::string> SplitExtensions(const std::string& list) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < list.size()) {
        // The search starts one past pos so that the dot opening the current piece isn't found
        // again. In ".mpg.mpeg" it finds 4, giving ".mpg", then runs to the end, giving ".mpeg".
        // Each piece has at least one character, which Fas_Create relies on when it takes
        // substr(1).
        size_t next = list.find('.', pos + 1);
        if (next == std::string::npos)
            next = list.size();
        out.push_back(list.substr(pos, next - pos));
        pos = next;
    }
    return out;
}

// Callers turn an index outside the table into a null pointer, the unset mark or no action.
bool Valid(const QFasTable& table, LONG index) {
    return index >= 0 && index < static_cast<LONG>(table.items.size());
}

// The extensions need a leading dot and lower case, because ExtensionMimeType lowers only the text
// it is given, not the rows.
struct MimeRow {
    const char* extension;
    const char* type;
};

// The media types a file manager knows these extensions by.
const MimeRow kMimeTypes[] = {
    {".avi", "video/x-msvideo"},  {".mpg", "video/mpeg"},        {".mpeg", "video/mpeg"},
    {".m1v", "video/mpeg"},       {".m2v", "video/mpeg"},        {".mpe", "video/mpeg"},
    {".mp3", "audio/mpeg"},       {".mpa", "audio/mpeg"},        {".mp2", "audio/mpeg"},
    {".flc", "video/x-flic"},     {".fli", "video/x-flic"},      {".gif", "image/gif"},
    {".giff", "image/gif"},       {".wav", "audio/x-wav"},       {".ogg", "audio/x-vorbis+ogg"},
    {".tga", "image/x-tga"},      {".pcx", "image/vnd.zbrush.pcx"}, {".bmp", "image/bmp"},
    {".dib", "image/bmp"},        {".rle", "image/bmp"},         {".ras", "image/x-sun-raster"},
    {".sun", "image/x-sun-raster"}, {".im1", "image/x-sun-raster"}, {".rgb", "image/x-rgb"},
    {".rgba", "image/x-rgb"},     {".bw", "image/x-rgb"},        {".sgi", "image/x-rgb"},
    {".pnm", "image/x-portable-anymap"}, {".ppm", "image/x-portable-pixmap"},
    {".pgm", "image/x-portable-graymap"}, {".png", "image/png"}, {".tif", "image/tiff"},
    {".tiff", "image/tiff"},      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
    {".xpm", "image/x-xpixmap"},
};

} // namespace

void Fas_Create(QFasTable& table, LONG formatTable, LONG mask) {
    table.items.clear();
    QffDesc row;
    for (LONG r = 0; FFGetDesc(row, r, formatTable) && table.items.size() <= 999; ++r) {
        if (mask != 0 && !(row.Caps & mask))
            continue;
        const std::vector<std::string> extensions = SplitExtensions(row.Extensions);
        // A row is taken whole or not at all. The first one that would pass the limit ends the
        // table, so later rows are left out even if they would fit.
        if (table.items.size() + extensions.size() > kFasMaxItems)
            break;
        const std::string key = Lower(row.LongDescription.substr(0, 128));
        // The table is in order after each row, so the first entry whose key isn't smaller is the
        // insertion point. A row with the same key as an earlier one lands in front of it, never
        // between its extensions.
        auto at = std::find_if(table.items.begin(), table.items.end(),
                               [&](const QFasItem& item) { return Lower(item.sortKey) >= key; });
        std::vector<QFasItem> fresh;
        for (const std::string& extension : extensions) {
            QFasItem item;
            item.extension = extension.substr(0, 8);
            item.formatId = row.Id;
            item.description = (Upper(extension.substr(1)) + ", " + row.Description).substr(0, 128);
            item.sortKey = row.LongDescription.substr(0, 128);
            item.typeId = FFGetType("a" + extension, formatTable);
            item.association = kUnsetMark;
            fresh.push_back(item);
        }
        table.items.insert(at, fresh.begin(), fresh.end());
    }
}

void Fas_Free(QFasTable& table) {
    table.items.clear();
}

LONG Fas_GetIndexByExt(const QFasTable& table, const std::string& extension) {
    if (extension.empty())
        return kUnsetMark;
    const std::string wanted = Lower(extension[0] == '.' ? extension : "." + extension);
    // Rows that share an extension each keep their own entry; the first in sorted order wins here.
    for (size_t i = 0; i < table.items.size(); ++i)
        if (Lower(table.items[i].extension) == wanted)
            return static_cast<LONG>(i);
    return kUnsetMark;
}

// The pointer goes into the table's vector, so Fas_Create or Fas_Free on that table leaves it
// dangling.
QFasItem* Fas_GetItemPtr(QFasTable& table, LONG index) {
    return Valid(table, index) ? &table.items[index] : nullptr;
}

void Fas_SetAssoc(QFasTable& table, LONG index, LONG value) {
    if (Valid(table, index))
        table.items[index].association = value;
}

LONG Fas_GetAssoc(const QFasTable& table, LONG index) {
    return Valid(table, index) ? table.items[index].association : kUnsetMark;
}

// An unset entry is written as an empty value, which counts as no number when read, so it stays
// unset in a freshly created table. An exception ends the writing quietly; the caller gets no sign
// of it.
void Fas_IniWriteAssoc(const QFasTable& table, const std::string& iniFile, const std::string& section) {
    try {
        PrefsPrepare(iniFile, section);
        for (const QFasItem& item : table.items)
            PrefsWriteStr(item.extension,
                          item.association == kUnsetMark ? std::string() : std::to_string(item.association));
        PrefsFlushCache();
    } catch (...) {
    }
}

void Fas_IniReadAssoc(QFasTable& table, const std::string& iniFile, const std::string& section) {
    try {
        PrefsPrepare(iniFile, section);
        for (QFasItem& item : table.items)
            PrefsReadInt(item.extension, item.association, item.association);
    } catch (...) {
    }
}

std::string Fas_FileType(const std::string& extension) {
    const std::string type = RegFileTypeGet(extension);
    // A name starting with a dot is taken for an extension rather than a type, so the verb goes
    // under the extension itself.
    return type.empty() || type[0] == '.' ? extension : type;
}

void Fas_RegAddCommand(QFasTable& table, LONG index, const std::string& verb, const std::string& commandLine,
                       const std::string& caption) {
    if (!Valid(table, index))
        return;
    RegFileCmdCreate(Fas_FileType(table.items[index].extension), verb, caption, commandLine);
}

void Fas_RegDeleteCommand(QFasTable& table, LONG index, const std::string& verb) {
    if (!Valid(table, index))
        return;
    RegFileCmdDelete(Fas_FileType(table.items[index].extension), verb);
}

// The leading dot is required: ".AVI" gives video/x-msvideo, while "avi" matches nothing and gives
// an empty string.
std::string ExtensionMimeType(const std::string& extension) {
    const std::string wanted = Lower(extension);
    for (const MimeRow& row : kMimeTypes)
        if (wanted == row.extension)
            return row.type;
    return std::string();
}

std::string DesktopEntryPath() {
    std::string data;
    // A relative XDG_DATA_HOME is ignored and HOME is tried instead. With neither usable the
    // result is empty, and the callers skip the desktop entry.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        data = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        data = std::string(home) + "/.local/share";
    else
        return std::string();
    return data + "/applications/movimill-open.desktop";
}

std::string DesktopEntryText(const std::string& programPath) {
    QFasTable table;
    Fas_Create(table, kTableLoad, 0);
    std::vector<std::string> types;
    for (const QFasItem& item : table.items) {
        const std::string type = ExtensionMimeType(item.extension);
        // Several extensions share a type (.mpg, .mpeg and .m1v are all video/mpeg), and the
        // MimeType list names it once.
        if (!type.empty() && std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(type);
    }
    Fas_Free(table);
    // The program's path is quoted for the desktop entry's Exec line:
    // inside the quotes ", `, $ and \ are escaped with a backslash, and every
    // backslash of the resulting value is doubled once more.
    std::string quoted = "\"";
    // A path of /opt/a$b gets two backslashes before the dollar sign. A percent sign is doubled
    // because a single one would start a field code, like the %F added after the closing quote.
    for (char c : programPath) {
        if (c == '\\')
            quoted += "\\\\\\\\"; // the backslash escaped, then doubled
        else if (c == '"' || c == '`' || c == '$')
            quoted += std::string("\\\\") + c;
        else if (c == '%')
            quoted += "%%";
        else
            quoted += c;
    }
    quoted += "\"";
    std::string text = "[Desktop Entry]\nType=Application\nName=Open with Movimill\nExec=" + quoted +
                       " %F\nNoDisplay=true\nTerminal=false\nMimeType=";
    for (const std::string& type : types)
        text += type + ";";
    text += "\n";
    return text;
}

void ShellExt_Create(const std::string& verb, const std::string& caption, const std::string& commandLine) {
    QFasTable table;
    Fas_Create(table, kTableLoad, 0);
    for (LONG i = 0; i < static_cast<LONG>(table.items.size()); ++i)
        Fas_RegAddCommand(table, i, verb, commandLine, caption);
    Fas_Free(table);
}

void ShellExt_Delete(const std::string& verb) {
    QFasTable table;
    Fas_Create(table, kTableLoad, 0);
    for (LONG i = 0; i < static_cast<LONG>(table.items.size()); ++i)
        Fas_RegDeleteCommand(table, i, verb);
    Fas_Free(table);
    // The desktop entry belongs to the verb made by ShellExt_CreateProgramVerb, so this name must
    // stay equal to the one there. Removing another verb leaves the entry alone.
    if (verb == "MovimOpen") {
        const std::string path = DesktopEntryPath();
        if (!path.empty())
            std::remove(path.c_str());
    }
}

void ShellExt_CreateProgramVerb(const std::string& programPath) {
    ShellExt_Create("MovimOpen", "Open with Movimill", "\"" + programPath + "\" /Open:\"%1\"");
    const std::string path = DesktopEntryPath();
    if (path.empty())
        return;
    std::error_code error;
    // The error is not examined: without the folder the stream below fails to open, and the
    // function returns before the rename.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // Written beside the entry and put in its place, so that a file manager
    // never reads half an entry.
    const std::string temp = path + ".part";
    {
        // The inner block closes the stream before the rename, so that buffered text has been
        // handed to the temporary file by then.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << DesktopEntryText(programPath);
        if (!out)
            return;
    }
    std::rename(temp.c_str(), path.c_str());
}

void HelpContents() {
    WinHelp(nullptr, Prefs().helpFile.c_str(), HELP_FINDER, 0);
}

void HelpTopic(LONG context) {
    WinHelp(nullptr, Prefs().helpFile.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

} // namespace framemill
