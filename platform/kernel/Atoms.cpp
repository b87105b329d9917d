#include "platform/kernel/Atoms.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Root.h"

namespace kn {

namespace {

constexpr unsigned kFirstStringAtom = 0xC000;
constexpr unsigned kAtomCount = 0x10000 - kFirstStringAtom;
constexpr size_t kMaxName = 255;
const char kHeader[] = "KNATOMS1";

inline int Upper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// What a name argument means: an integer atom, a string, or nothing valid.
struct Name {
    bool valid = false;
    ATOM integer = 0; // non-zero for an integer atom
    std::string text;
};

Name ReadName(LPCSTR name) {
    Name n;
    auto value = reinterpret_cast<ULONG_PTR>(name);
    if (value < 0x10000) { // MAKEINTATOM
        n.valid = value != 0 && value < kFirstStringAtom;
        n.integer = static_cast<ATOM>(value);
        return n;
    }
    n.text = name;
    if (n.text.size() > 1 && n.text[0] == '#' &&
        n.text.find_first_not_of("0123456789", 1) == std::string::npos) {
        unsigned long v = 0;
        for (size_t i = 1; i < n.text.size() && v < kFirstStringAtom; ++i)
            v = v * 10 + static_cast<unsigned long>(n.text[i] - '0');
        n.valid = v != 0 && v < kFirstStringAtom;
        n.integer = static_cast<ATOM>(v);
        return n;
    }
    n.valid = !n.text.empty() && n.text.size() <= kMaxName;
    return n;
}

struct Entry {
    std::string name;
    unsigned long count = 0; // 0: a free slot
};

// A table of string atoms; slot i is atom 0xC000 + i.
class AtomTable {
public:
    ATOM Find(const std::string& name) const {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].count && SameName(entries_[i].name, name))
                return static_cast<ATOM>(kFirstStringAtom + i);
        return 0;
    }
    // 0 when the table is full.
    ATOM Add(const std::string& name) {
        if (ATOM a = Find(name)) {
            Entry& e = entries_[a - kFirstStringAtom];
            if (e.count < 0xFFFFFFFFul)
                ++e.count;
            return a;
        }
        size_t slot = 0;
        while (slot < entries_.size() && entries_[slot].count)
            ++slot;
        if (slot >= kAtomCount)
            return 0;
        if (slot == entries_.size())
            entries_.emplace_back();
        entries_[slot] = Entry{name, 1};
        return static_cast<ATOM>(kFirstStringAtom + slot);
    }
    const Entry* Get(ATOM atom) const {
        if (atom < kFirstStringAtom || atom - kFirstStringAtom >= entries_.size())
            return nullptr;
        const Entry& e = entries_[atom - kFirstStringAtom];
        return e.count ? &e : nullptr;
    }
    bool Delete(ATOM atom) {
        if (!Get(atom))
            return false;
        Entry& e = entries_[atom - kFirstStringAtom];
        if (--e.count == 0)
            e.name.clear();
        while (!entries_.empty() && !entries_.back().count)
            entries_.pop_back();
        return true;
    }

    // The stored form: a header line, then one line per atom:
    // "<atom in hex> <count> <name>" with \, newline and carriage return
    // in the name written as \\, \n and \r.
    std::string Write() const {
        std::string out = std::string(kHeader) + "\n";
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!entries_[i].count)
                continue;
            char head[32];
            std::snprintf(head, sizeof head, "%04x %lu ", static_cast<unsigned>(kFirstStringAtom + i),
                          entries_[i].count);
            out += head;
            for (char c : entries_[i].name) {
                if (c == '\\')
                    out += "\\\\";
                else if (c == '\n')
                    out += "\\n";
                else if (c == '\r')
                    out += "\\r";
                else
                    out += c;
            }
            out += '\n';
        }
        return out;
    }

    // Reads the stored form; lines that do not hold a sound entry are
    // skipped, as is a second entry for a number or a name.
    void Read(const std::string& text) {
        entries_.clear();
        size_t start = 0;
        bool first = true;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (first) {
                first = false;
                if (line == kHeader)
                    continue;
            }
            unsigned atom = 0;
            unsigned long count = 0;
            int used = 0;
            if (std::sscanf(line.c_str(), "%4x %lu %n", &atom, &count, &used) != 2 || used == 0)
                continue;
            std::string name;
            bool ok = true;
            for (size_t i = static_cast<size_t>(used); i < line.size(); ++i) {
                char c = line[i];
                if (c == '\\') {
                    char next = i + 1 < line.size() ? line[++i] : '\0';
                    c = next == '\\' ? '\\' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\0';
                    if (!c)
                        ok = false;
                }
                name += c;
            }
            if (!ok || atom < kFirstStringAtom || atom > 0xFFFF || count == 0 || count > 0xFFFFFFFFul ||
                name.empty() || name.size() > kMaxName || Find(name))
                continue;
            size_t slot = atom - kFirstStringAtom;
            if (slot >= entries_.size())
                entries_.resize(slot + 1);
            if (entries_[slot].count)
                continue;
            entries_[slot] = Entry{name, count};
        }
    }

private:
    std::vector<Entry> entries_;
};

UINT CopyName(const std::string& name, LPSTR buffer, int size) {
    if (!buffer || size <= 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    size_t n = name.size() < static_cast<size_t>(size - 1) ? name.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

std::string IntegerName(ATOM atom) {
    return "#" + std::to_string(atom);
}

// The process's copy of the user's global table, with the table file it
// was read from held open: while the file's path still names that file
// (writers always replace the table with a new file, and the open file's
// number cannot go to another) and its size and times are unchanged, the
// copy is the table and the file need not be read again.
struct TableCopy {
    std::mutex lock;
    std::string path;     // the table file the copy is of; empty when there is no copy
    bool present = false; // false: the copy is of a table without a file
    int fd = -1;
    struct stat st {};
    AtomTable table;

    void Forget() {
        if (fd >= 0)
            close(fd);
        fd = -1;
        present = false;
        path.clear();
    }
};

TableCopy& Copy() {
    static TableCopy* copy = new TableCopy; // lives until the process ends
    return *copy;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The user's global table for one call. A change locks the lock file for
// the whole call and writes the table back through a temporary file; a
// look-up reads the file (under a shared lock) only when it changed since
// this process last read or wrote it.
class GlobalTable {
public:
    explicit GlobalTable(bool write) : guard_(Copy().lock), path_(RootFolder() + "/atoms.tbl") {
        if (write && !LockFile(LOCK_EX))
            return;
        if (Current())
            return;
        if (!write && !LockFile(LOCK_SH))
            return;
        Reload();
    }
    ~GlobalTable() {
        if (lockFd_ >= 0)
            close(lockFd_); // drops the lock
    }
    GlobalTable(const GlobalTable&) = delete;
    GlobalTable& operator=(const GlobalTable&) = delete;

    DWORD Error() const { return error_; }
    AtomTable& Table() { return Copy().table; }

    // Writes the (changed) table; the copy follows the new file.
    bool Save() {
        TableCopy& copy = Copy();
        std::string temporary = path_ + ".tmp";
        std::string text = copy.table.Write();
        copy.Forget();
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool ok = fd >= 0;
        for (size_t done = 0; ok && done < text.size();) {
            ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                done += static_cast<size_t>(n);
        }
        if (fd >= 0 && close(fd) != 0)
            ok = false;
        if (ok && rename(temporary.c_str(), path_.c_str()) != 0)
            ok = false;
        if (!ok) {
            SetLastErrorFromErrno();
            unlink(temporary.c_str());
            return false;
        }
        // Still under the lock: the file is the table just written.
        copy.fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (copy.fd >= 0 && fstat(copy.fd, &copy.st) == 0) {
            copy.path = path_;
            copy.present = true;
        } else {
            copy.Forget();
        }
        return true;
    }

private:
    bool LockFile(int how) {
        lockFd_ = open((path_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lockFd_ < 0) {
            error_ = ErrorFromErrno(errno);
            return false;
        }
        int r;
        while ((r = flock(lockFd_, how)) != 0 && errno == EINTR) {
        }
        if (r != 0) {
            error_ = ErrorFromErrno(errno);
            return false;
        }
        return true;
    }

    // True when the copy is of the file the path names now.
    bool Current() const {
        const TableCopy& copy = Copy();
        if (copy.path != path_)
            return false;
        struct stat now;
        if (stat(path_.c_str(), &now) != 0)
            return errno == ENOENT && !copy.present;
        return copy.present && SameFile(now, copy.st);
    }

    void Reload() {
        TableCopy& copy = Copy();
        copy.Forget();
        copy.table.Read("");
        int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT)
                error_ = ErrorFromErrno(errno);
            else
                copy.path = path_; // no file: an empty table
            return;
        }
        std::string text;
        char buf[65536];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error_ = ErrorFromErrno(errno);
                close(fd);
                return;
            }
            text.append(buf, static_cast<size_t>(n));
        }
        if (fstat(fd, &copy.st) != 0) {
            error_ = ErrorFromErrno(errno);
            close(fd);
            return;
        }
        copy.table.Read(text);
        copy.fd = fd;
        copy.present = true;
        copy.path = path_;
    }

    std::lock_guard<std::mutex> guard_;
    std::string path_;
    int lockFd_ = -1;
    DWORD error_ = ERROR_SUCCESS;
};

struct LocalTable {
    std::mutex lock;
    AtomTable table;
};

LocalTable& Local() {
    static LocalTable* table = new LocalTable; // lives until the process ends
    return *table;
}

ATOM Refuse() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

} // namespace

} // namespace kn

ATOM GlobalAddAtom(LPCSTR name) {
    kn::Name n = kn::ReadName(name);
    if (!n.valid)
        return kn::Refuse();
    if (n.integer)
        return n.integer;
    kn::GlobalTable t(true);
    if (t.Error()) {
        SetLastError(t.Error());
        return 0;
    }
    ATOM a = t.Table().Add(n.text);
    if (!a) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return t.Save() ? a : 0;
}

ATOM GlobalFindAtom(LPCSTR name) {
    kn::Name n = kn::ReadName(name);
    if (!n.valid)
        return kn::Refuse();
    if (n.integer)
        return n.integer;
    kn::GlobalTable t(false);
    if (t.Error()) {
        SetLastError(t.Error());
        return 0;
    }
    ATOM a = t.Table().Find(n.text);
    if (!a)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return a;
}

UINT GlobalGetAtomName(ATOM atom, LPSTR buffer, int size) {
    if (atom == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (atom < kn::kFirstStringAtom)
        return kn::CopyName(kn::IntegerName(atom), buffer, size);
    kn::GlobalTable t(false);
    if (t.Error()) {
        SetLastError(t.Error());
        return 0;
    }
    const kn::Entry* e = t.Table().Get(atom);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return kn::CopyName(e->name, buffer, size);
}

ATOM GlobalDeleteAtom(ATOM atom) {
    if (atom < kn::kFirstStringAtom)
        return 0;
    kn::GlobalTable t(true);
    if (t.Error()) {
        SetLastError(t.Error());
        return atom;
    }
    if (!t.Table().Delete(atom)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    return t.Save() ? 0 : atom;
}

ATOM AddAtom(LPCSTR name) {
    kn::Name n = kn::ReadName(name);
    if (!n.valid)
        return kn::Refuse();
    if (n.integer)
        return n.integer;
    std::lock_guard<std::mutex> guard(kn::Local().lock);
    ATOM a = kn::Local().table.Add(n.text);
    if (!a)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return a;
}

ATOM FindAtom(LPCSTR name) {
    kn::Name n = kn::ReadName(name);
    if (!n.valid)
        return kn::Refuse();
    if (n.integer)
        return n.integer;
    std::lock_guard<std::mutex> guard(kn::Local().lock);
    ATOM a = kn::Local().table.Find(n.text);
    if (!a)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return a;
}

UINT GetAtomName(ATOM atom, LPSTR buffer, int size) {
    if (atom == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (atom < kn::kFirstStringAtom)
        return kn::CopyName(kn::IntegerName(atom), buffer, size);
    std::lock_guard<std::mutex> guard(kn::Local().lock);
    const kn::Entry* e = kn::Local().table.Get(atom);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return kn::CopyName(e->name, buffer, size);
}

ATOM DeleteAtom(ATOM atom) {
    if (atom < kn::kFirstStringAtom)
        return 0;
    std::lock_guard<std::mutex> guard(kn::Local().lock);
    if (!kn::Local().table.Delete(atom)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    return 0;
}
