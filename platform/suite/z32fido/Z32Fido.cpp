/*
 * Keeps a shared file of running programs and passes small blocks of data between processes
 * through files that are read once. Each table operation creates a Table, whose exclusive lock
 * lasts as long as the object, so reading, changing and rewriting form one step towards other
 * processes. For peer data the sender writes a file, then posts a window message with a token; the
 * receiver rebuilds the same path from token and kind, so both need the same root folder. The
 * row-shrinking function stands apart and shares no state.
 */
#include "platform/suite/z32fido/Z32Fido.h"

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Root.h"
#include "platform/user/Messages.h"

namespace {

// Both sides apply this limit; exactly 65536 bytes still pass.
constexpr off_t kMaxPeerData = 64 * 1024;

// The result of mkdir is ignored because the folder normally exists already; if it cannot be made,
// the open that follows fails.
std::string RunFolder() {
    const std::string folder = kn::RootFolder() + "/run";
    mkdir(folder.c_str(), 0700);
    return folder;
}

// The file of a token's data; the token is the sender's process id in the
// upper half and a number of the sender's in the lower.
std::string PeerFile(LPARAM token, int kind) {
    // Unsigned, so the shift cannot bring in sign bits. Process 1234 with number 5 and kind 32
    // gives peer-1234-5-32.dat.
    const unsigned long long t = static_cast<unsigned long long>(token);
    return RunFolder() + "/peer-" + std::to_string(t >> 32) + "-" + std::to_string(t & 0xFFFFFFFFu) + "-" +
           std::to_string(kind) + ".dat";
}

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it exists but
// may not be signalled. Id 0 is excluded because kill would take it as the caller's own process
// group.
bool Running(DWORD pid) {
    return pid != 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The table, open and locked for the life of the object.
class Table {
public:
    // Waits until any other holder lets go. The lock belongs to this opening of the file, so a
    // second Table in the same process would wait on the first: never call a table function while
    // one is alive.
    Table() {
        fd_ = open((RunFolder() + "/fido.tbl").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Table() {
        if (fd_ >= 0)
            close(fd_); // also drops the lock
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    bool Ok() const { return fd_ >= 0; }

    // The records of programs that still run; a torn tail is ignored.
    std::vector<ZFDREGISTER> Read() {
        std::vector<ZFDREGISTER> records;
        struct stat st {};
        if (fstat(fd_, &st) != 0)
            return records;
        const size_t count = static_cast<size_t>(st.st_size) / sizeof(ZFDREGISTER);
        std::vector<ZFDREGISTER> all(count);
        const ssize_t want = static_cast<ssize_t>(count * sizeof(ZFDREGISTER));
        if (count == 0 || pread(fd_, all.data(), static_cast<size_t>(want), 0) != want)
            return records;
        for (const ZFDREGISTER& r : all)
            if (Running(r.dwProcessId))
                records.push_back(r);
        return records;
    }

    // Truncating first keeps a shorter list from leaving old records behind it. Other users of
    // Table never see the emptied file because they wait for the lock.
    bool Write(const std::vector<ZFDREGISTER>& records) {
        const size_t bytes = records.size() * sizeof(ZFDREGISTER);
        if (ftruncate(fd_, 0) != 0)
            return false;
        return bytes == 0 || pwrite(fd_, records.data(), bytes, 0) == static_cast<ssize_t>(bytes);
    }

private:
    int fd_ = -1;
};

} // namespace

int zfdRegister(const ZFDREGISTER* record, int) {
    if (!record || record->dwProcessId == 0)
        return 0;
    Table table;
    if (!table.Ok())
        return 0;
    std::vector<ZFDREGISTER> records = table.Read();
    // Removing the old record before adding the new one keeps one record per process.
    std::erase_if(records, [&](const ZFDREGISTER& r) { return r.dwProcessId == record->dwProcessId; });
    records.push_back(*record);
    return table.Write(records) ? 1 : 0;
}

UINT zfdRegister(const ZFDREGISTEREX* record, int nValue) {
    if (!record || record->szModulePath[0] == '\0')
        return 0;
    // Both record types share their layout up to dwFamily, so the leading bytes can be copied as
    // they are. The short overload then checks the process id.
    ZFDREGISTER head;
    static_assert(sizeof head <= sizeof *record);
    std::memcpy(&head, record, sizeof head);
    if (zfdRegister(&head, nValue) != 1)
        return 0;
    return RegisterWindowMessageA(ZFD_FAMILY_MESSAGE);
}

int zfdIsOtherFamilyIsFound(LPCSTR pszClassName, DWORD dwFamily) {
    Table table;
    if (!table.Ok())
        return 0;
    const DWORD self = static_cast<DWORD>(getpid());
    for (const ZFDREGISTER& r : table.Read()) {
        // One byte longer than the field and zeroed, because a stored name may fill all 32
        // characters without a terminator.
        char name[sizeof r.szClassName + 1] = {0};
        std::memcpy(name, r.szClassName, sizeof r.szClassName);
        // A null class name skips the class test, so any other process of the family counts.
        if (r.dwProcessId != self && r.dwFamily == dwFamily && (!pszClassName || std::strcmp(name, pszClassName) != 0))
            return 1;
    }
    return 0;
}

int zfdUnregister(DWORD dwProcessId) {
    Table table;
    if (!table.Ok())
        return 0;
    std::vector<ZFDREGISTER> records = table.Read();
    const size_t before = records.size();
    std::erase_if(records, [&](const ZFDREGISTER& r) { return r.dwProcessId == dwProcessId; });
    // The table is rewritten also when nothing matched, dropping dead entries.
    table.Write(records);
    // Read has already left out ended processes, so removing one of those answers 0.
    return records.size() != before ? 1 : 0;
}

int zfdSendToPeer(HWND hwnd, int nKind, const void* pData, int nSize) {
    if (!hwnd || nSize < 0 || nSize > kMaxPeerData || (nSize > 0 && !pData))
        return 0;
    static std::atomic<unsigned> next{1};
    // The process id separates senders and the atomic counter separates calls within one,
    // including calls from several threads.
    const LPARAM token = static_cast<LPARAM>((static_cast<unsigned long long>(getpid()) << 32) | next++);
    const std::string path = PeerFile(token, nKind);
    // O_EXCL makes the call fail when the name is already taken, so existing data is not
    // overwritten.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const bool written = nSize == 0 || write(fd, pData, static_cast<size_t>(nSize)) == nSize;
    // The file must be complete and closed before the message goes out, as the receiver may open
    // it at once. If writing or closing failed nothing is posted, and the file is removed since
    // nobody will fetch it.
    if (close(fd) != 0 || !written ||
        !PostMessageA(hwnd, RegisterWindowMessageA(ZFD_FAMILY_MESSAGE), static_cast<WPARAM>(nKind), token)) {
        unlink(path.c_str());
        return 0;
    }
    return 1;
}

int zfdReceiveFromPeer(LPARAM lParam, int nKind, void* pData, int nSize) {
    const std::string path = PeerFile(lParam, nKind);
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // The checks use the open descriptor, so they apply to the very file that is read below.
    const bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                        st.st_size <= kMaxPeerData;
    // Removed even when refused, so a token works once. The open descriptor keeps the contents
    // readable.
    unlink(path.c_str());
    if (!usable) {
        close(fd);
        return -1;
    }
    const int size = static_cast<int>(st.st_size);
    std::vector<unsigned char> data(static_cast<size_t>(size));
    const bool read = size == 0 || pread(fd, data.data(), data.size(), 0) == size;
    close(fd);
    if (!read)
        return -1;
    // A short buffer gets only the beginning: 24 bytes fetched with nSize 16 copy 16 and return
    // 24. The file is gone by then, so the rest cannot be fetched again.
    if (pData && nSize > 0)
        std::memcpy(pData, data.data(), static_cast<size_t>(std::min(nSize, size)));
    return size;
}

int zfdShrinkImage(const BYTE* pSource, BYTE* pTarget, const int* columns, int nCount, int nBytesPerPixel) {
    if (!pSource || !pTarget || !columns || nCount <= 0 || nBytesPerPixel < 1 || nBytesPerPixel > 4)
        return 0;
    for (int i = 0; i < nCount; ++i) {
        // Columns are checked one at a time, so pixels before a negative one are already written
        // when 0 is returned. There is no upper check: the caller must keep each column inside the
        // source row.
        if (columns[i] < 0)
            return 0;
        // With columns 0, 2, 4 and 3 bytes a pixel, source offsets 0, 6 and 12 go to target
        // offsets 0, 3 and 6, and 9 is returned.
        std::memcpy(pTarget + static_cast<size_t>(i) * nBytesPerPixel,
                    pSource + static_cast<size_t>(columns[i]) * nBytesPerPixel, static_cast<size_t>(nBytesPerPixel));
    }
    return nCount * nBytesPerPixel;
}
