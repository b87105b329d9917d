// INI files: reading by sections and keys, and atomic rewriting that keeps
// every line it does not change.

#include "platform/kernel/Profile.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/kernel/FilesObject.h"
#include "platform/kernel/Root.h"

namespace {

// Only ASCII blanks and letters are looked at, so that the process locale
// can change nothing.
bool IsBlank(char c) {
    // Only space and tab count as blanks, so a stray '\r' inside a line is treated as ordinary
    // text.
    return c == ' ' || c == '\t';
}
// Bytes outside a-z come back unchanged, including those of multi-byte characters, which therefore
// match only when they are identical.
char Fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The size check comes first so that the loop can index b with a's range.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

// For text that is all blanks, the first loop brings b up to e, the second does not run, and the
// result is empty.
std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// Both ends must be the same quote and be two different characters: "" becomes empty, while a lone
// quote or a mixed pair stays as it is. Only one pair is taken off, so quotes inside survive.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

// Other is text that fits no rule, such as a line without '='. It is carried along when the file
// is rewritten but never reported as a key.
enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Other;
    std::string name;  // of the section or key
    std::string value; // of a key, blanks dropped, quotes kept
};

// The first character that is not a blank decides the kind, so an indented header or comment still
// counts as one. This is the single place where a line is interpreted; reading, editing and the
// checks on new names all have to agree with it.
Parsed Classify(const std::string& text) {
    Parsed p;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i == text.size()) {
        p.kind = Kind::Blank;
    } else if (text[i] == '[') {
        // Without a closing bracket the rest of the line is the name: "[abc" has size 4, so 4 - 0
        // - 1 = 3 characters are taken, giving "abc". Text after a closing bracket is ignored here
        // but stays in the line.
        size_t close = text.find(']', i + 1);
        p.kind = Kind::Section;
        p.name = Trim(
            std::string_view(text).substr(i + 1, (close == std::string::npos ? text.size() : close) - i - 1));
    } else if (text[i] == ';') {
        p.kind = Kind::Comment;
    } else {
        // The split is at the first '=', so " Name = a=b " gives the name "Name" and the value
        // "a=b". A line such as "=x" has an empty name and stays Other.
        size_t eq = text.find('=', i);
        if (eq != std::string::npos) {
            p.name = Trim(std::string_view(text).substr(i, eq - i));
            if (!p.name.empty()) {
                p.kind = Kind::Key;
                p.value = Trim(std::string_view(text).substr(eq + 1));
            }
        }
    }
    return p;
}

// Keeping each line's own ending lets a file with mixed endings be written back without making
// them uniform.
struct Line {
    std::string text;
    std::string end; // "\n", "\r\n", or "" for a last line without one
};

// One INI file as its lines.
class Profile {
public:
    std::vector<Line> lines;

    // Reads the file; a missing file is an empty profile. False (with errno)
    // when the file exists but cannot be read.
    bool Load(const std::string& path) {
        // Starting from nothing lets the same object be loaded again without keeping lines of an
        // earlier file.
        lines.clear();
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT || errno == ENOTDIR;
        std::string data;
        char chunk[65536];
        for (;;) {
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // close may overwrite errno, and the caller reports the read error from it.
                int err = errno;
                close(fd);
                errno = err;
                return false;
            }
            if (n == 0)
                break;
            data.append(chunk, static_cast<size_t>(n));
        }
        close(fd);
        // Rewrite compares this with the edited text to tell whether anything has to be written.
        original = data;
        size_t start = 0;
        while (start < data.size()) {
            size_t nl = data.find('\n', start);
            // For example "a\r\nb" becomes the lines {"a", "\r\n"} and {"b", ""}. Text ending in a
            // line break yields no extra empty line, because the loop stops once start reaches the
            // size.
            Line line;
            if (nl == std::string::npos) {
                line.text = data.substr(start);
                start = data.size();
            } else {
                line.text = data.substr(start, nl - start);
                line.end = "\n";
                start = nl + 1;
            }
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end = "\r\n";
            }
            lines.push_back(std::move(line));
        }
        return true;
    }

    // Joins each line with its own ending; this is the exact content that Rewrite puts into the
    // file.
    std::string Text() const {
        std::string out;
        for (const Line& line : lines)
            out += line.text + line.end;
        return out;
    }

    // The line ending new lines get: the file's own, "\n" for a new file.
    std::string NewLine() const {
        // The first ending found decides, so a line added to a "\r\n" file also ends in "\r\n".
        for (const Line& line : lines)
            if (!line.end.empty())
                return line.end;
        return "\n";
    }

    // The search starts at from and includes it, which DeleteSection relies on to go on from the
    // place where it has just removed lines. The name must already be trimmed, as Classify trims
    // the one in the file.
    size_t FindSection(std::string_view name, size_t from = 0) const {
        for (size_t i = from; i < lines.size(); ++i) {
            Parsed p = Classify(lines[i].text);
            if (p.kind == Kind::Section && SameName(p.name, name))
                return i;
        }
        return std::string::npos;
    }

    // The index after the last line of the section whose header is at header.
    size_t SectionEnd(size_t header) const {
        // Comments and blank lines before the next header belong to this section, so they go away
        // with it in DeleteSection.
        for (size_t i = header + 1; i < lines.size(); ++i)
            if (Classify(lines[i].text).kind == Kind::Section)
                return i;
        return lines.size();
    }

    // Puts text in as a line of its own before index at, where at may equal the number of lines.
    // Every index from at onwards moves up by one.
    void Insert(size_t at, std::string text) {
        std::string nl = NewLine();
        // A last line without an ending would otherwise run together with the new one: "a=1"
        // followed by "b=2" would become "a=1b=2".
        if (at > 0 && lines[at - 1].end.empty())
            lines[at - 1].end = nl;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), nl});
    }

    // Appends a new section header, after a blank line when the file has text.
    size_t AppendSection(const std::string& name) {
        if (!lines.empty() && Classify(lines.back().text).kind != Kind::Blank)
            Insert(lines.size(), "");
        Insert(lines.size(), "[" + name + "]");
        // The header is the last line now, so its index is the size less one; callers insert the
        // section's keys right after it.
        return lines.size() - 1;
    }

    std::string original; // the bytes read
};

// Lists sections in file order. Names differing only in case are one section, shown in the
// spelling of its first header.
std::vector<std::string> SectionNames(const Profile& profile) {
    std::vector<std::string> names;
    for (const Line& line : profile.lines) {
        Parsed p = Classify(line.text);
        if (p.kind != Kind::Section)
            continue;
        bool known = false;
        for (const std::string& n : names)
            known = known || SameName(n, p.name);
        if (!known)
            names.push_back(p.name);
    }
    return names;
}

// The key lines of the first section of that name.
std::vector<Parsed> SectionKeys(const Profile& profile, std::string_view section) {
    // Repeated keys are all returned in file order; callers that want one value take the first
    // match, and the caller that lists names drops repeats itself.
    std::vector<Parsed> keys;
    size_t header = profile.FindSection(section);
    if (header == std::string::npos)
        return keys;
    size_t end = profile.SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        Parsed p = Classify(profile.lines[i].text);
        if (p.kind == Kind::Key)
            keys.push_back(std::move(p));
    }
    return keys;
}

// The terminating null always gets its place: "abcde" with size 6 is copied whole and returns 5,
// with size 4 it is cut to "abc" and returns 3.
DWORD CopyValue(const std::string& value, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    size_t n = value.size() < size ? value.size() : size - 1;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// The items "a" and "bc" become the five bytes a, 0, b, c, 0 and need size 6 with the final null;
// the result is then 5. With size 5 they are cut to a, 0, b followed by two nulls, and the result
// is 3, that is size-2.
DWORD CopyList(const std::vector<std::string>& items, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    std::string all;
    for (const std::string& item : items) {
        all += item;
        all += '\0';
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        // An empty list has no item whose null could be the first of the two, so the second is
        // written here when there is room.
        if (all.empty() && size >= 2)
            buffer[1] = '\0';
        return static_cast<DWORD>(all.size());
    }
    // One byte cannot hold two nulls, and size - 2 would wrap around for an unsigned size.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Expects a trimmed name. A ']' would end the name early when Classify reads the header back, and
// a line break would split the header into two lines.
bool StorableSection(const std::string& name) {
    return !name.empty() && !HasLineBreak(name) && name.find(']') == std::string::npos;
}

// Expects a trimmed name. Each refused form would be read back differently by Classify: '=' would
// move part of the name into the value, a leading ';' would make a comment and a leading '[' a
// section. The test for an empty name comes first, so name[0] exists.
bool StorableKey(const std::string& name) {
    return !name.empty() && !HasLineBreak(name) && name.find('=') == std::string::npos && name[0] != ';' &&
           name[0] != '[';
}

// Sets the error and gives the result in one step, so that callers can write return Refuse().
bool Refuse() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// Takes no FolderTurn: Rewrite swaps the file by rename, so a reader that has opened it keeps
// reading one whole version, old or new.
Profile Read(LPCSTR file) {
    Profile profile;
    profile.Load(kn::ProfilePath(file)); // an unreadable file reads as empty
    return profile;
}

// Holds the write turn of a folder for all processes: an exclusive lock on
// the folder itself, so that no lock file is left behind.
class FolderTurn {
public:
    explicit FolderTurn(const std::string& folder) {
        // The lock is on the folder because each write replaces the INI file; a lock on the file
        // would stay with the old one while the next writer locks the new one.
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    // Closing the descriptor also gives up the lock, so the turn lasts exactly as long as this
    // object.
    ~FolderTurn() {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor twice and end the turn too early.
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// write may take only part of the data, so the loop goes on from the first byte not yet written.
// On false, errno tells the reason.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads the file, lets change edit it and, when the text changed, replaces
// the file through a temporary file in its folder.
BOOL Rewrite(LPCSTR file, const std::function<void(Profile&)>& change) {
    std::string path = kn::ProfilePath(file);
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists) {
        // Write through a link to the file it names, leaving the link in place.
        char* real = realpath(path.c_str(), nullptr);
        if (real) {
            // Without this, the rename below would replace the link with a plain file and leave
            // the file it names unchanged. realpath allocates its result, so it is freed here.
            path = real;
            free(real);
        }
    }
    size_t slash = path.find_last_of('/');
    // "x.ini" gives ".", "/x.ini" gives "/" and "/a/x.ini" gives "/a". The temporary file must be
    // in this folder because rename works only within one file system.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    FolderTurn turn(folder);
    if (!turn.ok()) {
        kn::SetLastErrorForPath(path);
        return FALSE;
    }
    // Asked again under the lock, since another writer may have created or replaced the file while
    // this one waited for its turn.
    exists = stat(path.c_str(), &st) == 0;
    if (exists && (S_ISDIR(st.st_mode) || kn::IsReadOnlyMode(st.st_mode))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Loading has to happen after the lock is held; otherwise a change made by the previous writer
    // would be overwritten with older lines.
    Profile profile;
    if (!profile.Load(path)) {
        kn::SetLastErrorForPath(path);
        return FALSE;
    }
    change(profile);
    std::string text = profile.Text();
    // An edit that changes nothing leaves the file and its time stamp alone. Deleting from a
    // missing file ends here too, with both texts empty, so it does not create one.
    if (text == profile.original && (exists || text.empty()))
        return TRUE;

    // An existing file hands its permission bits to the new one; a new file gets 0666 less the
    // process's umask.
    mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    std::string temp;
    int fd = -1;
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // O_EXCL makes open fail when the name is taken, and the next attempt moves the number by
    // 7919: with tv_nsec 5 the suffixes are 5, 7924, 15843. Errors other than EEXIST would not go
    // away with another name, so they end the loop.
    for (unsigned attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + name + "." + std::to_string(getpid()) + "." +
               std::to_string((now.tv_nsec + attempt * 7919) % 1000000000) + ".tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        kn::SetLastErrorFromErrno();
        return FALSE;
    }
    // The umask may have taken bits away in open, so an existing file's mode is set again. fsync
    // comes before the rename so that the final name does not point to data that has not reached
    // the disk.
    bool ok = WriteAll(fd, text) && (!exists || fchmod(fd, mode) == 0) && fsync(fd) == 0;
    // Saved at once, because close and unlink below may change errno.
    int err = errno;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        // Up to the rename the old file has not been touched, so removing the temporary one undoes
        // everything.
        unlink(temp.c_str());
        SetLastError(kn::ErrorFromErrno(err ? err : EIO));
        return FALSE;
    }
    return TRUE;
}

// Changes the first matching key of the first section of that name, the same one that reading
// finds. The value goes in as given, with its blanks and quotes.
void SetKey(Profile& profile, const std::string& section, const std::string& key, const std::string& value) {
    size_t header = profile.FindSection(section);
    if (header == std::string::npos) {
        header = profile.AppendSection(section);
        profile.Insert(header + 1, key + "=" + value);
        return;
    }
    size_t end = profile.SectionEnd(header);
    // Follows the last key seen, so a new key lands before comments and blank lines that end the
    // section. With no keys it goes right below the header.
    size_t after = header + 1;
    for (size_t i = header + 1; i < end; ++i) {
        Parsed p = Classify(profile.lines[i].text);
        if (p.kind != Kind::Key)
            continue;
        if (SameName(p.name, key)) {
            // Keep the leading blanks and the spelling of the name in the file.
            std::string& text = profile.lines[i].text;
            // For "  Name = old" and the value "new" the part up to and including '=' is kept,
            // giving "  Name =new".
            text = text.substr(0, text.find('=') + 1) + value;
            return;
        }
        after = i + 1;
    }
    profile.Insert(after, key + "=" + value);
}

void DeleteKey(Profile& profile, const std::string& section, const std::string& key) {
    size_t header = profile.FindSection(section);
    if (header == std::string::npos)
        return;
    size_t end = profile.SectionEnd(header);
    // Going backwards, an erase moves only lines already looked at. Repeats of the key are removed
    // as well, otherwise the next one would become visible to readers.
    for (size_t i = end; i-- > header + 1;) {
        Parsed p = Classify(profile.lines[i].text);
        if (p.kind == Kind::Key && SameName(p.name, key))
            profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Removes every section of that name, so that no second copy shows through.
void DeleteSection(Profile& profile, const std::string& section) {
    // After the erase the index header holds the line that followed the section, so the search
    // goes on from there and not from the next index.
    for (size_t header = profile.FindSection(section); header != std::string::npos;
         header = profile.FindSection(section, header)) {
        size_t end = profile.SectionEnd(header);
        profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(header),
                            profile.lines.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

// The list ends at the first empty string: "a=1\0b=2\0\0" gives two items, and a list that starts
// with a null gives none.
std::vector<std::string> SplitList(LPCSTR list) {
    std::vector<std::string> items;
    for (const char* p = list; *p; p += std::strlen(p) + 1)
        items.emplace_back(p);
    return items;
}

} // namespace

namespace kn {

// A name with a slash is returned as it stands. Otherwise an exact match in the Windows folder
// wins, then one that differs only in case, and if there is none the exact name is returned so
// that a writer can create it.
std::string ProfilePath(LPCSTR file) {
    std::string name = file ? file : "win.ini";
    if (name.find('/') != std::string::npos)
        return name;
    std::string folder = WindowsFolder();
    std::string exact = folder + "/" + name;
    struct stat st {};
    if (name.empty() || stat(exact.c_str(), &st) == 0)
        return exact;
    // The platform's file names ignore case: "WIN.INI" is "win.ini".
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            // When several spellings exist, the smallest in byte order is chosen, so the result
            // does not depend on the order in which readdir lists them.
            std::string candidate = entry->d_name;
            if (SameName(candidate, name) && (found.empty() || candidate < found))
                found = candidate;
        }
        closedir(dir);
    }
    return found.empty() ? exact : folder + "/" + found;
}

} // namespace kn

DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR file) {
    if (!buffer || size == 0)
        return 0;
    Profile profile = Read(file);
    // The section is tested before the key, so a null section gives the section names whatever key
    // is.
    if (!section)
        return CopyList(SectionNames(profile), buffer, size);
    std::vector<Parsed> keys = SectionKeys(profile, Trim(section));
    if (!key) {
        // Keys repeated within the section are listed once, in the spelling of the first, which is
        // also the one whose value is returned.
        std::vector<std::string> names;
        for (const Parsed& p : keys) {
            bool known = false;
            for (const std::string& n : names)
                known = known || SameName(n, p.name);
            if (!known)
                names.push_back(p.name);
        }
        return CopyList(names, buffer, size);
    }
    std::string wanted = Trim(key);
    for (const Parsed& p : keys)
        if (SameName(p.name, wanted))
            return CopyValue(Unquote(p.value), buffer, size);
    // The default loses only its trailing blanks; leading blanks and quotes stay, unlike in a
    // value from the file.
    std::string fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && IsBlank(fallback.back()))
        fallback.pop_back();
    return CopyValue(fallback, buffer, size);
}

// The first matching key decides: if its value is no number, the default is returned without
// looking at later repeats.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    if (!section || !key)
        return static_cast<UINT>(defaultValue);
    std::vector<Parsed> keys = SectionKeys(Read(file), Trim(section));
    std::string wanted = Trim(key);
    for (const Parsed& p : keys) {
        if (!SameName(p.name, wanted))
            continue;
        std::string value = Unquote(p.value);
        size_t i = 0;
        bool negative = false;
        // A sign must be followed directly by a digit, so "-" and "- 5" give the default.
        if (i < value.size() && (value[i] == '+' || value[i] == '-'))
            negative = value[i++] == '-';
        if (i >= value.size() || value[i] < '0' || value[i] > '9')
            return static_cast<UINT>(defaultValue);
        // Unsigned arithmetic wraps without overflow errors: "4294967297" gives 1 and "-5" gives
        // 4294967291, which is -5 as an INT. Reading stops at the first other character, so
        // "12abc" gives 12 and "0x10" gives 0.
        UINT number = 0;
        for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
            number = number * 10u + static_cast<UINT>(value[i] - '0');
        return negative ? 0u - number : number;
    }
    return static_cast<UINT>(defaultValue);
}

DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file) {
    if (!buffer || size == 0)
        return 0;
    // Quotes stay and blanks around '=' are dropped, so " a = "x" " is listed as a="x". A null
    // section leaves the list empty.
    std::vector<std::string> lines;
    if (section)
        for (const Parsed& p : SectionKeys(Read(file), Trim(section)))
            lines.push_back(p.name + "=" + p.value);
    return CopyList(lines, buffer, size);
}

DWORD GetPrivateProfileSectionNames(LPSTR buffer, DWORD size, LPCSTR file) {
    if (!buffer || size == 0)
        return 0;
    return CopyList(SectionNames(Read(file)), buffer, size);
}

// Everything is checked before Rewrite is called, so a refused call neither takes the folder's
// lock nor touches the file.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    if (!section) {
        if (!key && !value)
            return FALSE; // the flush call: nothing is cached
        return Refuse();
    }
    std::string sectionName = Trim(section);
    if (!StorableSection(sectionName))
        return Refuse();
    if (!key)
        return Rewrite(file, [&](Profile& p) { DeleteSection(p, sectionName); });
    std::string keyName = Trim(key);
    if (!StorableKey(keyName))
        return Refuse();
    if (!value)
        return Rewrite(file, [&](Profile& p) { DeleteKey(p, sectionName, keyName); });
    std::string text = value;
    if (HasLineBreak(text))
        return Refuse();
    // Capturing by reference is enough, as Rewrite runs the function before it returns.
    return Rewrite(file, [&](Profile& p) { SetKey(p, sectionName, keyName, text); });
}

BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR lines, LPCSTR file) {
    if (!section || !lines)
        return Refuse();
    std::string sectionName = Trim(section);
    if (!StorableSection(sectionName))
        return Refuse();
    // Items may be comments or lines without '=', which are stored as they are. A header is
    // refused because it would split the section in two.
    std::vector<std::string> items = SplitList(lines);
    for (const std::string& item : items)
        if (HasLineBreak(item) || Classify(item).kind == Kind::Section)
            return Refuse();
    return Rewrite(file, [&](Profile& p) {
        size_t header = p.FindSection(sectionName);
        if (header == std::string::npos)
            header = p.AppendSection(sectionName);
        // The new keys take the place of the first old one.
        size_t at = std::string::npos;
        for (size_t i = p.SectionEnd(header); i-- > header + 1;)
            if (Classify(p.lines[i].text).kind == Kind::Key) {
                p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(i));
                at = i;
            }
        if (at == std::string::npos)
            at = header + 1;
        for (const std::string& item : items)
            p.Insert(at++, item);
    });
}

// The bare name has no slash, so ProfilePath looks for it in the Windows folder.
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size) {
    return GetPrivateProfileString(section, key, defaultValue, buffer, size, "win.ini");
}

UINT GetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue) {
    return GetPrivateProfileInt(section, key, defaultValue, "win.ini");
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileString(section, key, value, "win.ini");
}
