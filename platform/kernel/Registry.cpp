/*
 * Implements the registry calls on a tree of keys and values that is held in memory and backed by
 * one hive file shared between processes. A call that reads or changes keys opens a Session, which
 * takes the process's lock and the file lock and reloads the tree if the file has changed. Resolve
 * then turns the handle into a key, and changes end with Save, which replaces the file. Handles
 * hold a root and a path, not a pointer, so each call looks its key up again. Key pointers are
 * good only while their Session lives, and a thread must not open a second Session inside the
 * first.
 */
#include "platform/kernel/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/RegistryHive.h"
#include "platform/kernel/Root.h"

namespace kn {

namespace {

using reg::Hive;
using reg::Key;
using reg::Value;

// An open key: the predefined root and the path below it.
class KeyObject : public KernelObject {
public:
    // The index into Hive::roots, as PredefinedRoot computes it.
    int root = 0;
    // Names and not pointers, because a reload replaces the whole tree. An empty path is the root
    // itself.
    std::vector<std::string> path;
};

// What identifies one state of the hive file: the file itself and the
// count of writes kept in the lock file (inode numbers are reused, and
// two writes may share a time stamp).
struct Stamp {
    // Without a file the fields from device to changed keep their zeros, so two looks at a missing
    // file compare equal as long as the write count is the same.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified = 0;
    long long changed = 0;
    unsigned long long writes = 0;

    // Compares every field; a difference in a single one makes Session read the file again.
    bool operator==(const Stamp&) const = default;
};

// The process's copy of the hive and the lock that guards it.
struct Store {
    // Needed besides the file lock: the process's threads share lockFd, and flock does not keep
    // users of the same open file apart.
    std::mutex lock;
    std::string path; // the hive file the copy belongs to
    int lockFd = -1;
    // False makes the next Session read the file whatever the stamp says.
    bool loaded = false;
    bool damaged = false; // the file had lines that could not be read
    Stamp stamp;
    Hive hive;
};

// The object is never destroyed, so code that still runs while the process shuts down can use the
// registry.
Store& TheStore() {
    static Store* store = new Store; // lives until the process ends
    return *store;
}

// Returns 0 or the errno value; a wait interrupted by a signal is started again.
int Flock(int fd, int operation) {
    for (;;) {
        if (flock(fd, operation) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// The count is stored lowest byte first, so the loop starts with the highest: the bytes 1, 2, 0,
// 0, 0, 0, 0, 0 give 2 * 256 + 1 = 513. A new lock file is shorter than eight bytes and counts as
// 0.
unsigned long long ReadWriteCount(int fd) {
    unsigned char b[8] = {};
    if (fd < 0 || pread(fd, b, sizeof b, 0) != static_cast<ssize_t>(sizeof b))
        return 0;
    unsigned long long n = 0;
    for (int i = 7; i >= 0; --i)
        n = n << 8 | b[i];
    return n;
}

// The inverse of ReadWriteCount: 513 is stored as 1, 2 and six zeros, independent of the machine's
// byte order.
bool WriteWriteCount(int fd, unsigned long long n) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(n >> (8 * i));
    return pwrite(fd, b, sizeof b, 0) == static_cast<ssize_t>(sizeof b);
}

// Call it with the file lock held where there is one, so that the file's data and the write count
// belong to the same state.
Stamp StampOf(const std::string& path, int lockFd) {
    Stamp s;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.device = st.st_dev;
        s.inode = st.st_ino;
        s.size = st.st_size;
        // Seconds and nanoseconds are joined into one number, so that two writes within the same
        // second can still differ.
        s.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
        s.changed = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000ll + st.st_ctim.tv_nsec;
    }
    s.writes = ReadWriteCount(lockFd);
    return s;
}

// Appends to text, so the caller passes an empty string; after a failure it may hold part of the
// file.
bool ReadAll(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            close(fd);
            return false;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Goes on after a partial write from the first byte not yet written.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// One registry operation: holds the process's lock and the file lock
// (shared for reading, exclusive for writing) and brings the process's copy
// up to date with the file.
class Session {
public:
    // guard_ is set up before the body runs, so Begin already has the store to itself. Callers
    // must check Error() before they use the hive.
    explicit Session(bool write) : store_(TheStore()), guard_(store_.lock), write_(write) {
        error_ = Begin();
    }
    // The body runs before guard_ is destroyed, so the file lock is given up while no other thread
    // can be using lockFd.
    ~Session() {
        if (locked_)
            Flock(store_.lockFd, LOCK_UN);
    }

    LONG Error() const { return error_; }
    // The reference points into the shared store and must not outlive the session, whose lock
    // protects it.
    Hive& GetHive() { return store_.hive; }
    const std::string& Path() const { return store_.path; }

    // Writes the hive after a change; on failure the change is dropped (the
    // copy is read again from the file next time).
    LONG Save() {
        const std::string& path = store_.path;
        // The whole hive is turned into text and written each time, however small the change. The
        // session must have been opened for writing, since only then is the file lock exclusive.
        std::string text = reg::WriteHive(store_.hive);
        std::error_code ec;
        // The new file is made from what could be parsed, so the old one is first copied to
        // ".bad", where the unreadable lines can still be found.
        if (store_.damaged && store_.stamp.exists)
            std::filesystem::copy_file(path, path + ".bad", std::filesystem::copy_options::overwrite_existing,
                                       ec);
        // One fixed name is enough because the exclusive lock lets in one writer at a time;
        // O_TRUNC clears what an interrupted write may have left.
        std::string temporary = path + ".tmp";
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool ok = fd >= 0 && WriteAll(fd, text);
        if (fd >= 0 && close(fd) != 0)
            ok = false;
        // The rename swaps the complete file in with one step, so the hive's name does not refer
        // to a half-written file.
        if (ok && rename(temporary.c_str(), path.c_str()) != 0)
            ok = false;
        if (!ok) {
            unlink(temporary.c_str());
            // The tree in memory already has the change that did not reach the file, so it must
            // not be used again.
            store_.loaded = false;
            return ERROR_CANTWRITE;
        }
        // stamp.writes was read under this same exclusive lock, so no other writer can have
        // counted in between. The count goes up before the new stamp is taken; the other way
        // round, the next session would see a difference and reload this process's own write.
        WriteWriteCount(store_.lockFd, store_.stamp.writes + 1);
        store_.stamp = StampOf(path, store_.lockFd);
        store_.damaged = false;
        return ERROR_SUCCESS;
    }

private:
    LONG Begin() {
        std::string path = RegistryFilePath();
        // When the registry's path changes, the old lock file and the old copy belong to another
        // hive, so both are dropped.
        if (path != store_.path) {
            if (store_.lockFd >= 0)
                close(store_.lockFd);
            store_.lockFd = -1;
            store_.path = path;
            store_.loaded = false;
        }
        if (store_.lockFd < 0) {
            std::string lockPath = path + ".lock";
            store_.lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (store_.lockFd < 0 && !write_)
                store_.lockFd =
                    open(lockPath.c_str(), O_RDONLY | O_CLOEXEC); // a read-only root can still be read
        }
        // A writer must have the exclusive lock, or two processes could each overwrite the other's
        // change. A reader goes on without one, because rename still gives it a complete file.
        if (store_.lockFd < 0) {
            if (write_)
                return ERROR_CANTWRITE;
        } else if (Flock(store_.lockFd, write_ ? LOCK_EX : LOCK_SH) == 0) {
            locked_ = true;
        } else if (write_) {
            return ERROR_CANTWRITE;
        }
        // Taken before the file is read, so that a change arriving in between shows up as a
        // difference next time and not as already known.
        Stamp now = StampOf(path, store_.lockFd);
        if (store_.loaded && now == store_.stamp)
            return ERROR_SUCCESS;
        // A missing file is not an error: the store gets an empty hive, and the first Save creates
        // the file.
        Hive fresh;
        bool clean = true;
        if (now.exists) {
            std::string text;
            if (!ReadAll(path, text)) {
                // The old copy no longer matches the file, so the next session must try again
                // instead of using it.
                store_.loaded = false;
                return ERROR_CANTREAD;
            }
            clean = reg::ParseHive(text, fresh);
        }
        // The new tree takes the place of the old only after parsing. All Key pointers from
        // earlier sessions end here.
        store_.hive = std::move(fresh);
        store_.damaged = !clean;
        store_.stamp = now;
        store_.loaded = true;
        return ERROR_SUCCESS;
    }

    // The order of these members matters: they are set up from top to bottom, and guard_ needs
    // store_.
    Store& store_;
    std::lock_guard<std::mutex> guard_;
    bool write_;
    bool locked_ = false;
    LONG error_ = ERROR_SUCCESS;
};

// Predefined keys are fixed numbers and not entries of the handle table: 0x80000000 is root 0, the
// next number root 1, up to kRootCount. Other handles give -1.
int PredefinedRoot(HKEY key) {
    auto v = reinterpret_cast<ULONG_PTR>(key);
    if (v >= 0x80000000u && v < 0x80000000u + reg::kRootCount)
        return static_cast<int>(v - 0x80000000u);
    return -1;
}

// The key behind a handle, as root and path; false for a handle that is not
// a key.
bool KeyOfHandle(HKEY key, int& root, std::vector<std::string>& path) {
    root = PredefinedRoot(key);
    path.clear();
    if (root >= 0)
        return true;
    auto object = LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(key));
    if (!object)
        return false;
    // The path is copied, so the caller can extend it without changing the key that the handle
    // stands for.
    root = object->root;
    path = object->path;
    return true;
}

// The parts of a subkey text; false when a part cannot be a key name.
bool SplitSubKey(LPCSTR subKey, std::vector<std::string>& parts) {
    // A null subkey adds no parts, which callers take as the key itself.
    if (!subKey)
        return true;
    std::string s = subKey;
    size_t start = 0;
    for (;;) {
        size_t end = s.find('\\', start);
        std::string part = s.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Empty parts are skipped, so leading, doubled and trailing backslashes do not matter:
        // "\a\\b\" gives "a" and "b". When a later part is refused, parts may already hold the
        // earlier ones.
        if (!part.empty()) {
            if (!reg::IsStorableName(part))
                return false;
            parts.push_back(part);
        }
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// Goes down one name at a time and gives null at the first that is missing; an empty path gives
// the starting key.
Key* Walk(Key* key, const std::vector<std::string>& path) {
    for (const std::string& part : path) {
        key = key->FindSubkey(part);
        if (!key)
            return nullptr;
    }
    return key;
}

// The key a handle stands for in the session's hive: null with
// ERROR_INVALID_HANDLE or ERROR_KEY_DELETED in error.
Key* Resolve(Session& session, HKEY handle, int& root, std::vector<std::string>& path, LONG& error) {
    if (!KeyOfHandle(handle, root, path)) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    // The handle may be valid while its key is gone, deleted through another handle or by another
    // process. That is why a missing key is reported differently from a bad handle.
    Key* key = Walk(&session.GetHive().roots[root], path);
    if (!key)
        error = ERROR_KEY_DELETED;
    return key;
}

// Records only where the key is; nothing in the hive refers back to the handle, so deleting the
// key needs no look at open handles.
HKEY NewHandle(int root, std::vector<std::string> path) {
    auto object = std::make_shared<KeyObject>();
    object->root = root;
    object->path = std::move(path);
    return reinterpret_cast<HKEY>(RegisterHandle(object));
}

// Every key reports the time of the whole hive file, and zero when there is no file yet.
FILETIME HiveTime(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return FILETIME{0, 0};
    return UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Copies a name out with the conventions of the enumeration functions.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size) {
    if (!buffer || !size)
        return ERROR_INVALID_PARAMETER;
    // The size passed in must have room for the null, the size given back leaves it out: a
    // three-letter name needs 4 and returns 3. When the room is too small, *size stays as it was.
    if (*size <= name.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG OpenOrCreate(HKEY key, LPCSTR subKey, bool create, PHKEY result, LPDWORD disposition) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> parts;
    if (!SplitSubKey(subKey, parts))
        return ERROR_INVALID_PARAMETER;
    // Opening needs only the shared lock; creating takes the exclusive one even if the key turns
    // out to exist.
    Session session(create);
    if (session.Error())
        return session.Error();
    int root;
    std::vector<std::string> path;
    LONG error = ERROR_SUCCESS;
    Key* k = Resolve(session, key, root, path, error);
    if (!k)
        return error;
    // The depth is counted from the root, so opening in several steps cannot get below the limit.
    if (path.size() + parts.size() > reg::kMaxDepth)
        return ERROR_INVALID_PARAMETER;
    bool made = false;
    for (const std::string& part : parts) {
        Key* sub = k->FindSubkey(part);
        if (!sub) {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            auto fresh = std::make_unique<Key>();
            fresh->name = part;
            // The pointer is taken before the move; the Key stays at its address when the
            // unique_ptr that owns it goes into the map.
            sub = fresh.get();
            k->subkeys.emplace(part, std::move(fresh));
            made = true;
        }
        // Uses the stored spelling, so the handle's path has the names as they are in the hive.
        path.push_back(sub->name);
        k = sub;
    }
    // One write covers all levels made by the loop. If it fails, no handle is given out and Save
    // has marked the copy for reloading, so no partly made path remains.
    if (made)
        if (LONG e = session.Save())
            return e;
    if (disposition)
        *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(root, std::move(path));
    return ERROR_SUCCESS;
}

} // namespace

} // namespace kn

// The unnamed parameters (class, options, access rights, security) have no effect; the same goes
// for those of RegOpenKeyEx.
LSTATUS RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                       PHKEY result, LPDWORD disposition) {
    return kn::OpenOrCreate(key, subKey, true, result, disposition);
}

LSTATUS RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    return kn::OpenOrCreate(key, subKey, false, result, nullptr);
}

LSTATUS RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    // Gives back the caller's own handle without checking it, where RegOpenKeyEx would make a
    // second handle for the same key.
    if (!subKey || !*subKey) {
        *result = key;
        return ERROR_SUCCESS;
    }
    return kn::OpenOrCreate(key, subKey, false, result, nullptr);
}

LSTATUS RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    // As in RegOpenKey, an empty subkey gives the same handle back and writes nothing.
    if (!subKey || !*subKey) {
        *result = key;
        return ERROR_SUCCESS;
    }
    return kn::OpenOrCreate(key, subKey, true, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key) {
    // Predefined keys are not in the handle table, so closing them succeeds and they remain
    // usable.
    if (kn::PredefinedRoot(key) >= 0)
        return ERROR_SUCCESS;
    HANDLE h = reinterpret_cast<HANDLE>(key);
    // The type is checked before the release, so that a handle of another kind passed by mistake
    // is not closed.
    if (!kn::LookupHandleAs<kn::KeyObject>(h) || !kn::ReleaseHandle(h))
        return ERROR_INVALID_HANDLE;
    return ERROR_SUCCESS;
}

// Save renames the file into place without an fsync; this call does it, for the whole hive
// whichever key is given. The shared lock keeps writers from replacing the file meanwhile.
LSTATUS RegFlushKey(HKEY key) {
    kn::Session session(false);
    if (session.Error())
        return session.Error();
    int root;
    std::vector<std::string> path;
    LONG error = ERROR_SUCCESS;
    if (!kn::Resolve(session, key, root, path, error))
        return error;
    int fd = open(session.Path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ERROR_SUCCESS : ERROR_CANTWRITE; // nothing written yet
    int r = fsync(fd);
    close(fd);
    return r == 0 ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LSTATUS RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    kn::Session session(false);
    if (session.Error())
        return session.Error();
    int root;
    std::vector<std::string> path;
    LONG error = ERROR_SUCCESS;
    kn::reg::Key* k = kn::Resolve(session, key, root, path, error);
    if (!k)
        return error;
    // A null name and an empty name both mean the key's default value.
    kn::reg::Value* v = k->FindValue(name ? name : "");
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    // Set before the size check, so the caller learns the type even with ERROR_MORE_DATA.
    if (type)
        *type = v->type;
    DWORD needed = static_cast<DWORD>(v->data.size());
    // Without a buffer the call only reports the size. With one that is too small nothing is
    // copied, and *size tells how much is needed.
    if (data) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        // The data of an empty vector may be a null pointer, which memcpy must not be given even
        // for zero bytes.
        if (needed)
            std::memcpy(data, v->data.data(), needed);
    }
    if (size)
        *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    std::string valueName = name ? name : "";
    if (!kn::reg::IsStorableName(valueName))
        return ERROR_INVALID_PARAMETER;
    // The value is completed before the session is opened, so that the locks are not held while
    // the caller's data is copied.
    kn::reg::Value value;
    value.name = valueName;
    value.type = type;
    if (size)
        value.data.assign(data, data + size);
    // Text is stored with a final null even if the caller's size left it out: "ab" with size 2 is
    // stored as three bytes, and size 0 as a single null.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && (value.data.empty() || value.data.back() != 0))
        value.data.push_back(0);

    kn::Session session(true);
    if (session.Error())
        return session.Error();
    int root;
    std::vector<std::string> path;
    LONG error = ERROR_SUCCESS;
    kn::reg::Key* k = kn::Resolve(session, key, root, path, error);
    if (!k)
        return error;
    if (kn::reg::Value* existing = k->FindValue(valueName)) {
        existing->type = value.type;
        existing->data = std::move(value.data); // keeps its name and its place
    } else {
        // New values go to the end, so RegEnumValue lists them in the order in which they were
        // first set.
        k->values.push_back(std::move(value));
    }
    return session.Save();
}

LSTATUS RegDeleteValue(HKEY key, LPCSTR name) {
    kn::Session session(true);
    if (session.Error())
        return session.Error();
    int root;
    std::vector<std::string> path;
    LONG error = ERROR_SUCCESS;
    kn::reg::Key* k = kn::Resolve(session, key, root, path, error);
    if (!k)
        return error;
    std::string valueName = name ? name : "";
    for (auto it = k->values.begin(); it != k->values.end(); ++it)
        if (kn::reg::SameName(it->name, valueName)) {
            // The erase makes the iterator invalid, so the function returns from here and does not
            // go on with the loop.
            k->values.erase(it);
            return session.Save();
        }
    return ERROR_FILE_NOT_FOUND;
}

namespace kn {
namespace {

// Deletes subKey below key: with its whole tree (tree = true) or only when
// it has no subkeys. An empty subKey means key itself; for a tree that
// empties the key and keeps it.
LONG DeleteKey(HKEY key, LPCSTR subKey, bool tree) {
    std::vector<std::string> parts;
    if (!SplitSubKey(subKey, parts))
        return ERROR_INVALID_PARAMETER;
    Session session(true);
    if (session.Error())
        return session.Error();
    int root;
    std::vector<std::string> path;
    LONG error = ERROR_SUCCESS;
    Key* base = Resolve(session, key, root, path, error);
    if (!base)
        return error;
    // From here on path leads from the root to the key to be deleted, no longer to the handle's
    // key.
    path.insert(path.end(), parts.begin(), parts.end());
    Key* target = Walk(&session.GetHive().roots[root], path);
    if (!target)
        return ERROR_FILE_NOT_FOUND;
    if (tree && parts.empty()) {
        target->subkeys.clear();
        target->values.clear();
        return session.Save();
    }
    // The path is empty only when a predefined key was given without a subkey. The tree case has
    // returned above, after emptying it.
    if (path.empty())
        return ERROR_ACCESS_DENIED; // a predefined key cannot be deleted
    if (!tree && !target->subkeys.empty())
        return ERROR_ACCESS_DENIED;
    std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    // Needs no null check: the target was found along this same path, so its parent exists.
    Key* parent = Walk(&session.GetHive().roots[root], parentPath);
    // The map owns each Key through a unique_ptr, so erasing the entry frees the whole tree below
    // it. target must not be used afterwards.
    parent->subkeys.erase(path.back());
    return session.Save();
}

} // namespace
} // namespace kn

LSTATUS RegDeleteKey(HKEY key, LPCSTR subKey) {
    // Null is refused here, while an empty string reaches DeleteKey and means the key itself.
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    return kn::DeleteKey(key, subKey, false);
}

LSTATUS RegDeleteTree(HKEY key, LPCSTR subKey) {
    return kn::DeleteKey(key, subKey, true);
}

LSTATUS RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR className,
                     LPDWORD classSize, PFILETIME lastWriteTime) {
    kn::Session session(false);
    if (session.Error())
        return session.Error();
    int root;
    std::vector<std::string> path;
    LONG error = ERROR_SUCCESS;
    kn::reg::Key* k = kn::Resolve(session, key, root, path, error);
    if (!k)
        return error;
    // Each call is a session of its own, so keys added or deleted between two calls shift the
    // indexes. The end is reached when index equals the number of subkeys.
    if (index >= k->subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = k->subkeys.begin();
    std::advance(it, index);
    // The name is copied first; if it does not fit, the class and time are left untouched and the
    // caller can repeat the same index with a larger buffer.
    if (LONG e = kn::CopyName(it->second->name, name, nameSize))
        return e;
    // Keys have no class here, so the class is reported as an empty string of length 0.
    if (className && classSize && *classSize > 0)
        className[0] = '\0';
    if (classSize)
        *classSize = 0;
    if (lastWriteTime)
        *lastWriteTime = kn::HiveTime(session.Path());
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD nameSize) {
    // nameSize is this function's own copy, so the length written back is lost and the caller
    // relies on the null at the end of the name.
    return RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                     LPDWORD dataSize) {
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    kn::Session session(false);
    if (session.Error())
        return session.Error();
    int root;
    std::vector<std::string> path;
    LONG error = ERROR_SUCCESS;
    kn::reg::Key* k = kn::Resolve(session, key, root, path, error);
    if (!k)
        return error;
    if (index >= k->values.size())
        return ERROR_NO_MORE_ITEMS;
    const kn::reg::Value& v = k->values[index];
    // A name buffer is required even if only the data is wanted, because CopyName refuses a null
    // one. With ERROR_MORE_DATA from the data below, name and type have already been filled in.
    if (LONG e = kn::CopyName(v.name, name, nameSize))
        return e;
    if (type)
        *type = v.type;
    DWORD needed = static_cast<DWORD>(v.data.size());
    if (data) {
        if (*dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (needed)
            std::memcpy(data, v.data.data(), needed);
    }
    if (dataSize)
        *dataSize = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryInfoKey(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD, LPDWORD subKeys,
                        LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values,
                        LPDWORD maxValueNameLength, LPDWORD maxValueLength, LPDWORD securityDescriptorSize,
                        PFILETIME lastWriteTime) {
    kn::Session session(false);
    if (session.Error())
        return session.Error();
    int root;
    std::vector<std::string> path;
    LONG error = ERROR_SUCCESS;
    kn::reg::Key* k = kn::Resolve(session, key, root, path, error);
    if (!k)
        return error;
    // These stay 0 for a key without subkeys or values. Name lengths leave out the null, so a
    // buffer for the enumeration functions needs one more; data lengths are the stored bytes, with
    // the null of a text included.
    DWORD maxKey = 0, maxName = 0, maxData = 0;
    for (const auto& [n, sub] : k->subkeys)
        maxKey = std::max(maxKey, static_cast<DWORD>(sub->name.size()));
    for (const kn::reg::Value& v : k->values) {
        maxName = std::max(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (className && classSize && *classSize > 0)
        className[0] = '\0';
    if (classSize)
        *classSize = 0;
    // Each output is optional, and a null pointer just skips it.
    if (subKeys)
        *subKeys = static_cast<DWORD>(k->subkeys.size());
    if (maxSubKeyLength)
        *maxSubKeyLength = maxKey;
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = static_cast<DWORD>(k->values.size());
    if (maxValueNameLength)
        *maxValueNameLength = maxName;
    if (maxValueLength)
        *maxValueLength = maxData;
    if (securityDescriptorSize)
        *securityDescriptorSize = 0;
    if (lastWriteTime)
        *lastWriteTime = kn::HiveTime(session.Path());
    return ERROR_SUCCESS;
}

// The length parameter is ignored; the text counts up to its null, which is stored with it.
LSTATUS RegSetValue(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD) {
    if (type != REG_SZ || !data)
        return ERROR_INVALID_PARAMETER;
    HKEY target = key;
    bool opened = subKey && *subKey;
    // Creating the subkey and setting the value are two sessions, so the key remains if the second
    // step fails.
    if (opened)
        if (LONG e = RegCreateKeyEx(key, subKey, 0, nullptr, 0, KEY_WRITE, nullptr, &target, nullptr))
            return e;
    LONG e = RegSetValueEx(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                           static_cast<DWORD>(std::strlen(data) + 1));
    // Only a handle opened here is closed; otherwise target is the caller's own.
    if (opened)
        RegCloseKey(target);
    return e;
}

LSTATUS RegQueryValue(HKEY key, LPCSTR subKey, LPSTR value, PLONG size) {
    if (value && !size)
        return ERROR_INVALID_PARAMETER;
    HKEY target = key;
    bool opened = subKey && *subKey;
    if (opened)
        if (LONG e = RegOpenKeyEx(key, subKey, 0, KEY_READ, &target))
            return e;
    DWORD type = 0, needed = 0;
    std::vector<BYTE> data;
    LONG e;
    // Another program may change the value between the two calls: ask again.
    for (int tries = 0;; ++tries) {
        // The first call asks for the size, the second fetches the data. If the value grew in
        // between, the second gives ERROR_MORE_DATA and the pair is repeated, up to eight times in
        // all.
        e = RegQueryValueEx(target, nullptr, nullptr, &type, nullptr, &needed);
        if (e != ERROR_SUCCESS)
            break;
        data.resize(needed);
        e = RegQueryValueEx(target, nullptr, nullptr, &type, data.data(), &needed);
        if (e != ERROR_MORE_DATA || tries == 7)
            break;
    }
    // The value may also have become shorter between the calls, so the buffer is cut to what was
    // really copied.
    if (e == ERROR_SUCCESS)
        data.resize(needed);
    if (opened)
        RegCloseKey(target);
    if (e == ERROR_FILE_NOT_FOUND) {
        data.assign(1, 0); // no default value: an empty text
        e = ERROR_SUCCESS;
    }
    if (e != ERROR_SUCCESS)
        return e;
    // RegSetValueEx ends only text types with a null, so data of other types may lack one; it is
    // added here to give the caller a terminated string.
    if (data.empty() || data.back() != 0)
        data.push_back(0);
    LONG length = static_cast<LONG>(data.size());
    if (value) {
        // The length includes the null here: "abc" needs 4 and reports 4.
        if (*size < length) {
            *size = length;
            return ERROR_MORE_DATA;
        }
        std::memcpy(value, data.data(), data.size());
    }
    if (size)
        *size = length;
    return ERROR_SUCCESS;
}
