// Native path helpers and the mapping of stored Windows paths.

#include "platform/kernel/Paths.h"

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "platform/kernel/Root.h"

namespace kn {

namespace {

// Splits and joins native paths at '/', and converts between drive-letter paths and native ones.
// MapStoredPath cuts the text into components, settles "." and ".." on the text alone, then walks
// down from the drive root and matches each component against the disk. ToStoredPath goes the
// other way by testing the drive roots from A to Z as prefixes. Both take their roots from
// DriveRoot, which reads the environment on each call, so a result depends on the variables and
// folders of that moment.
char Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    // Only ASCII letters are folded; other bytes, such as those of accented UTF-8 letters, must
    // match exactly.
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return lstat(path.c_str(), &st) == 0;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
}

// The entry of folder whose name equals name without regard to case, or an
// empty text; the first by byte order when there are several.
std::string FindWithoutCase(const std::string& folder, const std::string& name) {
    std::string found;
    // An empty folder means the current one, which opendir knows only as ".".
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return found;
    // readdir promises no order, so all entries are read and the smallest is kept: with "A.avi"
    // and "A.AVI" present, "a.avi" finds "A.AVI".
    while (struct dirent* entry = readdir(dir)) {
        std::string candidate = entry->d_name;
        if (SameName(candidate, name) && (found.empty() || candidate < found))
            found = candidate;
    }
    closedir(dir);
    return found;
}

// The start of the file name in path.
size_t NameStart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The position of the extension's dot in path, or npos.
size_t ExtensionDot(const std::string& path) {
    size_t start = NameStart(path);
    size_t dot = path.find_last_of('.');
    // A dot at or before the name's start is no extension: in "/a.b/c" the name starts at 5 and
    // the dot is at 2, in ".profile" both are 0.
    if (dot == std::string::npos || dot <= start)
        return std::string::npos;
    return dot;
}

} // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || (!name.empty() && name[0] == '/'))
        return name;
    if (name.empty())
        return folder;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string PathFolder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // A name directly in the root keeps "/" as its folder; an empty result would make it look like
    // a bare name.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string PathFileName(const std::string& path) {
    return path.substr(NameStart(path));
}

std::string PathExtension(const std::string& path) {
    size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string PathStem(const std::string& path) {
    size_t start = NameStart(path);
    size_t dot = ExtensionDot(path);
    return path.substr(start, (dot == std::string::npos ? path.size() : dot) - start);
}

std::string ChangeExtension(const std::string& path, const std::string& extension) {
    size_t dot = ExtensionDot(path);
    std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    if (extension.empty())
        return base;
    return extension[0] == '.' ? base + extension : base + "." + extension;
}

std::string DriveRoot(char letter) {
    char upper = Fold(letter);
    std::string variable = std::string("KINOVIA_DRIVE_") + upper;
    const char* configured = std::getenv(variable.c_str());
    std::string root;
    // A variable that is set but empty counts as unset.
    if (configured && *configured) {
        root = configured;
    } else {
        root = RootFolder() + "/drives/";
        root += static_cast<char>(upper - 'A' + 'a');
    }
    // ToStoredPath relies on this: it expects the separator right after the root. A lone "/"
    // stays.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

std::string MapStoredPath(const std::string& stored) {
    bool drive = HasDrive(stored);
    if (stored.empty() || (!drive && stored.find('\\') == std::string::npos) || Exists(stored))
        return stored;

    std::string rest = drive ? stored.substr(2) : stored;
    // Any drive letter makes the path rooted, so "C:a.avi" means the same as "C:\a.avi".
    bool rooted = drive || IsSeparator(rest[0]);
    std::string base = rooted ? DriveRoot(drive ? stored[0] : 'C') : std::string();
    bool trailing = !rest.empty() && IsSeparator(rest.back());

    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= rest.size()) {
        size_t j = i;
        while (j < rest.size() && !IsSeparator(rest[j]))
            ++j;
        std::string part = rest.substr(i, j - i);
        if (part == "..") {
            // In a rooted path a ".." with nothing left to remove is dropped: "C:\..\a" gives "a".
            // In a relative one it is kept: "a\..\..\b" gives "..", "b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!rooted)
                parts.push_back(part); // above the current folder is still somewhere
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }

    std::string path = base;
    bool looking = true; // while every folder so far exists
    for (const std::string& part : parts) {
        std::string candidate = JoinPath(path, part);
        // Below a missing folder nothing can exist, so the disk is no longer asked. With only
        // "video" in the root, "C:\Video\New\a.avi" becomes "<root>/video/New/a.avi".
        if (looking && !Exists(candidate)) {
            std::string found = part == ".." ? std::string() : FindWithoutCase(path, part);
            if (found.empty())
                looking = false;
            else
                candidate = JoinPath(path, found);
        }
        path = candidate;
    }
    if (path.empty())
        return "."; // a relative path that climbed back to where it started
    // Without components only the root is left, so "C:" and "C:\" both give the root with a '/'.
    if ((trailing || parts.empty()) && path.back() != '/')
        path += '/';
    return path;
}

std::string ToStoredPath(const std::string& native) {
    if (native.empty() || native[0] != '/')
        return native;
    // The first matching letter wins when several drives share a root or lie inside one another.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root = DriveRoot(letter);
        if (root == "/")
            root.clear(); // the whole file system is the drive
        else if (native.compare(0, root.size(), root) != 0 ||
                 (native.size() > root.size() && native[root.size()] != '/'))
            continue;
        std::string stored = std::string(1, letter) + ":";
        std::string rest = native.substr(root.size());
        if (rest.empty())
            rest = "/";
        for (char& c : rest)
            if (c == '/')
                c = '\\';
        return stored + rest;
    }
    return native;
}

} // namespace kn
