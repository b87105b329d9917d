#include "platform/suite/z32fido/Z32Fido.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/kernel/Root.h"

namespace {

bool Running(DWORD pid) {
    return pid != 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The table, open and locked for the life of the object.
class Table {
public:
    Table() {
        const std::string folder = kn::RootFolder() + "/run";
        mkdir(folder.c_str(), 0700);
        fd_ = open((folder + "/fido.tbl").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
    std::erase_if(records, [&](const ZFDREGISTER& r) { return r.dwProcessId == record->dwProcessId; });
    records.push_back(*record);
    return table.Write(records) ? 1 : 0;
}

int zfdIsOtherFamilyIsFound(LPCSTR pszClassName, DWORD dwFamily) {
    Table table;
    if (!table.Ok())
        return 0;
    const DWORD self = static_cast<DWORD>(getpid());
    for (const ZFDREGISTER& r : table.Read()) {
        char name[sizeof r.szClassName + 1] = {0};
        std::memcpy(name, r.szClassName, sizeof r.szClassName);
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
    return records.size() != before ? 1 : 0;
}
