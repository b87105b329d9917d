// File searches: FindFirstFile, FindNextFile and FindClose over one reading
// of a folder, matched and sorted as the header describes.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/FilesObject.h"

namespace {

// Reads a folder once, keeps the names that match a pattern, sorts them and stores them as
// ready-made find records. FindFirstFile does all the file system work and hands out the first
// record; FindNextFile copies the following ones from memory, so changes made to the folder during
// a search are not seen. The records and the read position live in one kernel object, which the
// handle refers to from FindFirstFile until FindClose.
class FindObject : public kn::KernelObject {
public:
    std::vector<WIN32_FIND_DATA> entries;
    // Index of the record FindNextFile returns next; equal to entries.size() once the search has
    // ended.
    size_t next = 0;
};

// Folds ASCII letters only: bytes of multi-byte characters pass unchanged and so must match
// exactly.
char Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// '*' matches any run, '?' exactly one character; letters without regard to
// case. Backtracks to the last '*' only, which is enough for these patterns.
bool Match(const std::string& pattern, const std::string& name) {
    // starP is the last '*' seen and starN the place in the name where its run currently ends.
    // "*.txt" on "a.b.txt" first pairs '.' with the first dot, fails on 'b', and lets the '*' take
    // more characters until ".txt" lines up with the end.
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, as '*' is a legal character in native file names
        // and would otherwise be used up as an ordinary match.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over stand for empty runs, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// A pattern ending in ".*" also matches a name without an extension.
bool MatchName(const std::string& pattern, const std::string& name) {
    if (Match(pattern, name))
        return true;
    // "read*.*" is tried again as "read*" and so finds "readme"; a name with a dot anywhere gets
    // no second try.
    if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return Match(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

// "." and ".." first, then by name without regard to case, then by bytes.
bool NameBefore(const std::string& a, const std::string& b) {
    auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b);
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes above 0x7F sort after ASCII. Folding to upper case puts '_'
        // (0x5F) after the letters: "ab" comes before "a_b".
        unsigned char x = static_cast<unsigned char>(Fold(a[i]));
        unsigned char y = static_cast<unsigned char>(Fold(b[i]));
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Names that differ in case only, such as "A" and "a", still get a fixed order that does not
    // depend on how the folder was read.
    return a < b;
}

// The name must be shorter than MAX_PATH, since it is copied with its terminator unchecked;
// FindFirstFile drops longer ones beforehand.
void Fill(WIN32_FIND_DATA& data, const std::string& name, const struct statx& st) {
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = kn::AttributesFor(name, st.stx_mode);
    if (!S_ISDIR(st.stx_mode)) {
        data.nFileSizeHigh = static_cast<DWORD>(st.stx_size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(st.stx_size & 0xFFFFFFFFu);
    }
    // The mask tells whether the file system supplied a birth time; without it the field holds
    // nothing usable.
    const auto& born = (st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime;
    data.ftCreationTime = UnixTimeToFileTime(born.tv_sec, born.tv_nsec);
    data.ftLastAccessTime = UnixTimeToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    data.ftLastWriteTime = UnixTimeToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
}

} // namespace

HANDLE FindFirstFile(LPCSTR patternText, LPWIN32_FIND_DATA data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!patternText || !*patternText) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string text = patternText;
    size_t slash = text.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    std::string pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    if (pattern.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = dirFd >= 0 ? fdopendir(dirFd) : nullptr;
    if (!dir) {
        // Saved first, because close may overwrite errno.
        int err = errno;
        if (dirFd >= 0)
            close(dirFd);
        SetLastError(err == ENOENT || err == ENOTDIR ? ERROR_PATH_NOT_FOUND : kn::ErrorFromErrno(err));
        return INVALID_HANDLE_VALUE;
    }
    // The file system's root has no "." and ".." entries to report.
    struct stat self {
    }, parent{};
    // In the root, ".." leads back to the same folder, so device and inode agree.
    bool isRoot = fstatat(dirFd, ".", &self, 0) == 0 && fstatat(dirFd, "..", &parent, 0) == 0 &&
                  self.st_dev == parent.st_dev && self.st_ino == parent.st_ino;

    std::vector<std::pair<std::string, struct statx>> found;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (isRoot && (name == "." || name == ".."))
            continue;
        if (name.size() >= MAX_PATH || !MatchName(pattern, name))
            continue;
        struct statx st {};
        const unsigned want = STATX_BASIC_STATS | STATX_BTIME;
        // Follows a symbolic link to report its target; a dangling link fails that and is reported
        // as itself.
        if (statx(dirFd, name.c_str(), 0, want, &st) != 0 &&
            statx(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, want, &st) != 0)
            continue; // gone since the folder was read
        found.emplace_back(std::move(name), st);
    }
    // Closes dirFd too, which the stream took over in fdopendir; the statx calls above need it
    // open.
    closedir(dir);
    if (found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return NameBefore(a.first, b.first); });

    auto search = std::make_shared<FindObject>();
    search->entries.resize(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        Fill(search->entries[i], found[i].first, found[i].second);
    *data = search->entries[0];
    search->next = 1;
    SetLastError(ERROR_SUCCESS);
    return kn::RegisterHandle(search);
}

BOOL FindNextFile(HANDLE handle, LPWIN32_FIND_DATA data) {
    auto search = kn::LookupHandleAs<FindObject>(handle);
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (search->next >= search->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = search->entries[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    // The type is checked before releasing, so a handle of another kind is refused here and stays
    // open.
    if (!kn::LookupHandleAs<FindObject>(handle) || !kn::ReleaseHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
