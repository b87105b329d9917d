/*
 * Turns the file associations in the registry's classes root into text files that a
 * freedesktop-style desktop reads. Export makes the folders, then takes the list from
 * RegisteredTypes and writes two files per type, a desktop entry and a MIME package, under one
 * base name. Both texts get their type name from MimeTypeOf, and that shared name is what links
 * the program to the extension. The helpers at the top serve different output syntaxes, so a value
 * has to go through the one that fits the place it lands in.
 */
#include "tools/shell-export/ShellExport.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "platform/kernel/Process.h"
#include "platform/kernel/Registry.h"

namespace kn::shellexport {

namespace {

// A failed query gives the same empty string as an empty value, so callers need test only for
// that.
std::string Value(HKEY root, const std::string& key) {
    char text[1024] = {0};
    LONG size = sizeof text;
    if (RegQueryValue(root, key.c_str(), text, &size) != ERROR_SUCCESS)
        return "";
    return text;
}

// A name fit for a file and a MIME subtype: letters, digits, '.', '-' and
// '_' kept (letters in lower case), anything else a '-'.
std::string Token(const std::string& s) {
    std::string out;
    // Bytes are taken as unsigned because std::isalnum and std::tolower are undefined for most
    // negative values. "My Type.1" becomes "my-type.1".
    for (unsigned char c : s)
        out += (std::isalnum(c) || c == '-' || c == '_') ? static_cast<char>(std::tolower(c)) : c == '.' ? '.' : '-';
    return out;
}

// One pass over the input, so the ampersand of an entity just added is not escaped again. Both
// quote marks are covered because the result also goes inside an attribute.
std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

// A desktop entry's string value: no line breaks, backslashes doubled.
std::string EntryString(const std::string& s) {
    // An Exec line comes here after ExecArgument, so its backslashes are doubled once more: the
    // argument a$b leaves ExecArgument as "a\$b" and stands in the file as "a\\$b".
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// One argument of an Exec line: quoted when it holds a reserved character,
// '%' doubled so that it is no field code.
std::string ExecArgument(const std::string& arg) {
    std::string escaped;
    for (char c : arg)
        escaped += c == '%' ? std::string("%%") : std::string(1, c);
    // An empty argument is quoted too, since a bare one would vanish from the line.
    if (!escaped.empty() && escaped.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos)
        return escaped;
    std::string quoted = "\"";
    for (char c : escaped) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::vector<FileType> RegisteredTypes() {
    std::vector<FileType> types;
    for (DWORD i = 0;; ++i) {
        char name[256] = {0};
        if (RegEnumKey(HKEY_CLASSES_ROOT, i, name, sizeof name) != ERROR_SUCCESS)
            break;
        // The classes root holds type ids beside the extensions; a leading dot marks an extension.
        if (name[0] != '.')
            continue;
        FileType t;
        t.extension = name;
        t.typeId = Value(HKEY_CLASSES_ROOT, t.extension);
        if (t.typeId.empty())
            continue;
        t.command = Value(HKEY_CLASSES_ROOT, t.typeId + "\\shell\\open\\command");
        if (t.command.empty())
            continue;
        t.typeName = Value(HKEY_CLASSES_ROOT, t.typeId);
        if (t.typeName.empty())
            t.typeName = t.typeId;
        types.push_back(t);
    }
    return types;
}

std::string MimeTypeOf(const FileType& type) {
    return "application/x-kinovia-" + Token(type.typeId);
}

std::string DesktopEntry(const FileType& type) {
    std::vector<std::string> args = kn::SplitCommandLine(type.command);
    if (args.empty() || args[0].empty())
        return "";
    // The file opened is "%1" in the command, "%f" on the desktop.
    std::string exec;
    bool file = false;
    for (const std::string& a : args) {
        if (!exec.empty())
            exec += ' ';
        // Just a whole argument of %1 becomes the field code; inside a longer argument the percent
        // sign is doubled and stays text. The arguments /opt/edit, -r and %1 give /opt/edit -r %f.
        if (a == "%1") {
            exec += "%f";
            file = true;
        } else {
            exec += ExecArgument(a);
        }
    }
    if (!file)
        exec += " %f";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           EntryString(type.typeName) +
           "\n"
           "Exec=" +
           EntryString(exec) +
           "\n"
           "MimeType=" +
           MimeTypeOf(type) +
           ";\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

std::string MimePackage(const FileType& type) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           MimeTypeOf(type) +
           "\">\n"
           "    <comment>" +
           XmlEscape(type.typeName) +
           "</comment>\n"
           "    <glob pattern=\"*" +
           XmlEscape(type.extension) +
           "\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

bool Export(const std::string& dataHome, std::vector<std::string>* written, std::string* error) {
    namespace fs = std::filesystem;
    if (dataHome.empty()) {
        if (error)
            *error = "no data folder";
        return false;
    }
    // With an error code the calls report file system failures instead of throwing, and the second
    // is skipped after a failure so that ec keeps the first reason.
    std::error_code ec;
    fs::create_directories(fs::path(dataHome) / "applications", ec);
    if (!ec)
        fs::create_directories(fs::path(dataHome) / "mime" / "packages", ec);
    if (ec) {
        if (error)
            *error = "cannot make the folders under " + dataHome + ": " + ec.message();
        return false;
    }
    for (const FileType& t : RegisteredTypes()) {
        std::string entry = DesktopEntry(t);
        if (entry.empty())
            continue;
        std::string base = "kinovia-" + Token(t.typeId);
        std::string desktop = (fs::path(dataHome) / "applications" / (base + ".desktop")).string();
        std::string mime = (fs::path(dataHome) / "mime" / "packages" / (base + ".xml")).string();
        for (const auto& [path, text] : {std::pair{desktop, entry}, std::pair{mime, MimePackage(t)}}) {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out) {
                if (error)
                    *error = "cannot write " + path;
                return false;
            }
            // Paths are added as the files are finished, so after a failure the list still names
            // those written before it.
            if (written)
                written->push_back(path);
        }
    }
    return true;
}

} // namespace kn::shellexport
