/*
 * Exercises the kernel's file calls against real files: sharing, creation, reading, seeking,
 * times, attributes, moves, folders, searches and path building. The tests work mostly on files in
 * a scratch folder, often prepared with plain C++ streams, then call the API and compare its
 * result, the last error and what is left on disk. The last error is overwritten by later calls,
 * so it has to be read straight after the call it belongs to. One static object acts before main:
 * when an environment variable is set, it turns the program into a child that only tries one open,
 * which is how sharing between processes is probed.
 */
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Root.h"
#include "platform/kernel/ShortPath.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// An ofstream opened this way empties an existing file first, so the text replaces old contents.
// The stream is flushed and closed on return, so the data is in place before the next call looks
// at the file.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Uses a stream instead of a HANDLE, so contents can be checked while a test still holds the file
// open. A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// With the default disposition the file must already exist. The caller owns the returned handle
// and has to close it, since a handle left open would take part in the sharing checks of later
// opens on that path.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING) {
    return CreateFile(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;

// One pair of opens on the same file. The first has to succeed in every row; allowed tells only
// about the second.
struct ShareCase {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool allowed;
};

// Sharing has to agree in both directions: the first handle's share mode must cover the second's
// access, and the second's share mode must cover the first's access. In the row {R, SR | SW, W,
// SW} the first half holds, but the second handle does not share the reading already going on, so
// it is refused.
TEST(Files, SharingModesBetweenHandles) {
    const ShareCase cases[] = {
        {R, SR, R, SR, true},           // readers that share reading
        {R, SR, W, SR | SW, false},     // the first reader does not share writing
        {R, SR | SW, W, SR | SW, true}, // it does
        {R, SR | SW, W, SW, false},     // the writer denies reading to the reader already there
        {R, SR, R, 0, false},           // an exclusive reader after a reader
        {W, 0, R, SR | SW, false},      // anything after an exclusive writer
        {R | W, SR | SW, R | W, SR | SW, true},
        {0, 0, R | W, SR | SW, true}, // a handle without access conflicts with nobody...
        {R, SR | SW, 0, 0, true},     // ...and is refused by nobody
    };
    // The opens below use OPEN_EXISTING, so the file is made once here and serves every row.
    std::string path = kntest::ScratchFolder() + "/shared.bin";
    WriteText(path, "data");
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                        << c.secondAccess << "/" << c.secondShare);
        HANDLE first = Open(path, c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        // Clears what an earlier row left, so an old sharing violation cannot satisfy the check
        // below.
        SetLastError(0);
        HANDLE second = Open(path, c.secondAccess, c.secondShare);
        if (c.allowed) {
            EXPECT_NE(second, INVALID_HANDLE_VALUE);
            CloseHandle(second);
        } else {
            EXPECT_EQ(second, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
        // Both handles must be gone before the next row, or they would count as further parties in
        // its sharing check.
        CloseHandle(first);
    }
    // Once the first handle is closed the file is free again.
    HANDLE exclusive = Open(path, R | W, 0);
    // A share mode of 0 conflicts with any open handle that has access, so success here also shows
    // that no row left a claim behind.
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    CloseHandle(exclusive);
}

// CREATE_ALWAYS empties an existing file, so the sharing check has to come before the truncation.
// If the order were turned round, the open would still be refused but the contents would already
// be lost.
TEST(Files, RefusedCreateAlwaysLeavesTheFileAlone) {
    std::string path = kntest::ScratchFolder() + "/keep.bin";
    WriteText(path, "precious");
    HANDLE reader = Open(path, R, SR);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(path, W, SR | SW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadText(path), "precious");
    CloseHandle(reader);
}

// Run as a child of the test below: this test program started again with
// KNTEST_OPEN_FOR_READING naming a file tries to read it and reports what
// it saw in its exit code, before any test runs.
struct ChildOpensForReading {
    // Runs during static initialisation, before main hands over to the test framework. In a normal
    // run the variable is unset and the constructor returns without effect.
    ChildOpensForReading() {
        const char* path = std::getenv("KNTEST_OPEN_FOR_READING");
        if (!path)
            return;
        // Asks for reading and shares both ways, so a sharing refusal can only come from the mode
        // chosen by the process that already has the file.
        HANDLE h = Open(path, R, SR | SW);
        // Exit code 0 means opened, 1 a sharing violation and 2 another error. _exit ends the
        // process at once, without running static destructors or any test.
        _exit(h != INVALID_HANDLE_VALUE ? 0 : GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 2);
    }
} childOpensForReading;

// A forked copy would inherit the parent's memory, including whatever it records about open
// handles. Starting the program afresh drops that, so the child's answer must rest on something
// both processes can see.
TEST(Files, SharingHoldsBetweenProcesses) {
    std::string path = kntest::ScratchFolder() + "/between.bin";
    WriteText(path, "data");
    auto childOpens = [&]() {
        pid_t pid = fork();
        // The variable is set in the child's copy of the environment only, so the parent never
        // takes the child's path itself.
        if (pid == 0) {
            setenv("KNTEST_OPEN_FOR_READING", path.c_str(), 1);
            // On Linux /proc/self/exe leads to the running program, and "files-child" is merely
            // its argv[0]. execl returns only on failure, so exit code 3 stands for a program that
            // could not be started.
            execl("/proc/self/exe", "files-child", static_cast<char*>(nullptr));
            _exit(3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit code; -1 keeps that apart from the codes 0 to 3.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    HANDLE exclusive = Open(path, R | W, 0);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(childOpens(), 1) << "refused while another process holds the file exclusively";
    CloseHandle(exclusive);
    // Same access as before, but now the share mode covers the child's reading, and the child's
    // own mode covers the parent's reading and writing, so neither side objects.
    HANDLE shared = Open(path, R | W, SR | SW);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    EXPECT_EQ(childOpens(), 0) << "admitted when sharing allows it";
    CloseHandle(shared);
}

// Deleting and renaming count as a kind of access that an open handle must share. The handle with
// only FILE_SHARE_READ blocks both, and the file stays in place for the last part of the test.
TEST(Files, DeleteAndMoveNeedShareDelete) {
    std::string folder = kntest::ScratchFolder();
    std::string path = folder + "/open.bin";
    WriteText(path, "x");
    HANDLE h = Open(path, R, SR);
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFile(path.c_str(), (folder + "/moved.bin").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(h);
    h = Open(path, R, SR | FILE_SHARE_DELETE);
    EXPECT_TRUE(DeleteFile(path.c_str()));
    // The name disappears at once, not when the handle is closed: the handle is still open here.
    EXPECT_FALSE(fs::exists(path));
    CloseHandle(h);
}

struct DispositionCase {
    DWORD disposition;
    bool exists;    // the file is there before, holding "abc"
    bool opens;     // a handle comes back
    DWORD error;    // the last error afterwards
    long sizeAfter; // -1: the file does not exist afterwards
};

// The last error carries news even on success. CREATE_ALWAYS and OPEN_ALWAYS return a handle with
// ERROR_ALREADY_EXISTS when the file was there, and 0 when they made it; the size then tells them
// apart, 0 against the 3 bytes of "abc".
TEST(Files, CreationDispositions) {
    const DispositionCase cases[] = {
        {CREATE_NEW, false, true, 0, 0},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 3},
        {CREATE_ALWAYS, false, true, 0, 0},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 0},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
        {OPEN_EXISTING, true, true, 0, 3},
        {OPEN_ALWAYS, false, true, 0, 0},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, 3},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, -1},
        {TRUNCATE_EXISTING, true, true, 0, 0},
    };
    std::string folder = kntest::ScratchFolder();
    int n = 0;
    for (const DispositionCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "disposition " << c.disposition << (c.exists ? " on a file" : " on nothing"));
        // A fresh name for each row, f0 to f9, keeps the outcome of one row from becoming the
        // starting state of the next.
        std::string path = folder + "/f" + std::to_string(n++);
        if (c.exists)
            WriteText(path, "abc");
        // A marker value: rows that expect 0 pass only if a successful open resets the last error
        // itself.
        SetLastError(12345);
        HANDLE h = Open(path, R | W, 0, c.disposition);
        // Saved before the checks and CloseHandle, which may change it.
        DWORD error = GetLastError();
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(error, c.error);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        if (c.sizeAfter < 0)
            EXPECT_FALSE(fs::exists(path));
        else
            EXPECT_EQ(static_cast<long>(fs::file_size(path)), c.sizeAfter);
    }
    // A missing folder on the way is ERROR_PATH_NOT_FOUND, while a missing last part, as in the
    // OPEN_EXISTING row, is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(Open(folder + "/no/such/file", R, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // The first row created f0, so the file exists and the refusal is due to the read-only access
    // alone.
    EXPECT_EQ(Open(folder + "/f0", R, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE)
        << "truncating needs write access";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(Open(folder, R, SR), INVALID_HANDLE_VALUE) << "a folder is not a file";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Each handle allows just the access it was opened with, and the file pointer moves on with every
// read. One handle writes the file, is closed, and a second one reads it back in pieces.
TEST(Files, ReadWriteAndAccessChecks) {
    std::string path = kntest::ScratchFolder() + "/rw.bin";
    HANDLE w = Open(path, W, 0, CREATE_NEW);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(w, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    char buf[32] = {};
    EXPECT_FALSE(ReadFile(w, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "a write-only handle cannot read";
    // The handle was opened without FILE_FLAG_OVERLAPPED, and an OVERLAPPED passed with it is
    // refused instead of being ignored.
    OVERLAPPED ov{};
    EXPECT_FALSE(WriteFile(w, "x", 1, &n, &ov));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(w);

    HANDLE r = Open(path, R, SR);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    // Of the 11 bytes the first read takes 5. The next asks for 32 and gets the remaining 6, so a
    // short count is a success, and the count, not the buffer size, bounds the string.
    ASSERT_TRUE(ReadFile(r, buf, 5, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "hello");
    ASSERT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), " world");
    ASSERT_TRUE(ReadFile(r, buf, sizeof buf, &n, nullptr)) << "reading at the end succeeds";
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(r);
    // Uses the closed handle on purpose: its old value must be refused, not reach the file again.
    EXPECT_FALSE(ReadFile(r, buf, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Follows one file pointer across the 4 GiB line, where 32-bit halves, signs and the error value
// become easy to mix up. Later steps depend on where earlier ones left the pointer.
TEST(Files, SeekPastFourGigabytesOnASparseFile) {
    std::string path = kntest::ScratchFolder() + "/sparse.bin";
    HANDLE h = Open(path, R | W, 0, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Goes in as the upper half of the distance and comes back as the upper half of the new
    // position. With a low part of 16 the target is 0x100000010.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    DWORD n = 0;
    // Writing beyond the end leaves a hole before the data, which file systems with sparse files
    // need not store.
    ASSERT_TRUE(WriteFile(h, "xyz", 3, &n, nullptr));
    DWORD sizeHigh = 0;
    // The size is 0x100000010 plus 3 bytes, 0x100000013: a low half of 19 and a high half of 1.
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 19u);
    EXPECT_EQ(sizeHigh, 1u);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 0x100000013ll);

    // Back by a negative 64-bit distance from the end, then read what was written.
    high = -1;
    // The halves -1 and -3 join to the 64-bit distance -3, and 0x100000013 - 3 is 0x100000010, low
    // 16 and high 1. With a high half of 0 the low half would count as a large positive number.
    EXPECT_EQ(SetFilePointer(h, -3, &high, FILE_END), 16u);
    EXPECT_EQ(high, 1);
    char buf[4] = {};
    // Reading the three bytes puts the pointer back at the end, the position the next checks
    // expect to find unchanged.
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "xyz");

    // A 32-bit caller cannot be given a position beyond 4 GiB; the pointer stays.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // Moving by zero from the current position reports the pointer without changing it.
    LARGE_INTEGER zero{}, where{};
    ASSERT_TRUE(SetFilePointerEx(h, zero, &where, FILE_CURRENT));
    EXPECT_EQ(where.QuadPart, 0x100000013ll);

    // Before the start: refused, pointer unchanged.
    LARGE_INTEGER back;
    // From 0x100000013 this distance would lead to -0xFFFFFFED, a position before the first byte.
    back.QuadPart = -0x200000000ll;
    EXPECT_FALSE(SetFilePointerEx(h, back, &where, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    ASSERT_TRUE(SetFilePointerEx(h, zero, &where, FILE_CURRENT));
    EXPECT_EQ(where.QuadPart, 0x100000013ll);

    // A low part of 0xFFFFFFFF is a success told apart by the last error.
    SetLastError(ERROR_GEN_FAILURE);
    // The error planted above must be cleared by the call. Position 0xFFFFFFFF looks just like
    // INVALID_SET_FILE_POINTER, so NO_ERROR is the caller's only sign of success.
    high = 0;
    EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), 0xFFFFFFFFu);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));

    // Cut the file back below 4 GiB.
    EXPECT_EQ(SetFilePointer(h, 10, nullptr, FILE_BEGIN), 10u);
    // The cut is made at the current pointer, which is why the seek to 10 has to come first.
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 10u);
    EXPECT_EQ(sizeHigh, 0u);
    CloseHandle(h);
}

TEST(Files, FileTimesRoundTrip) {
    std::string path = kntest::ScratchFolder() + "/times.bin";
    HANDLE h = Open(path, R | W, 0, CREATE_NEW);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The third field is the day of the week, so the day of the month is 3 and the time is
    // 04:05:06.700.
    SYSTEMTIME st{2001, 2, 0, 3, 4, 5, 6, 700};
    FILETIME when{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &when));
    // A null pointer leaves that time as it is; only the write time is set.
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    FILETIME write{}, access{};
    ASSERT_TRUE(GetFileTime(h, nullptr, &access, &write));
    EXPECT_EQ(FileTimeToUInt64(write), FileTimeToUInt64(when));
    // The file was created a moment ago, so its untouched access time lies well after the 2001
    // value.
    EXPECT_GT(FileTimeToUInt64(access), FileTimeToUInt64(when)) << "the access time was left alone";
    ASSERT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);

    // Asks again by path once the handle is closed, to show that the time is kept with the file
    // and does not depend on the handle.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesEx(path.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(FileTimeToUInt64(data.ftLastWriteTime), FileTimeToUInt64(when));
}

TEST(Files, DeleteOnClose) {
    std::string path = kntest::ScratchFolder() + "/gone.bin";
    // Calls CreateFile directly because the Open helper has no parameter for flags. The name stays
    // visible while the handle is open and goes with CloseHandle.
    HANDLE h = CreateFile(path.c_str(), R | W, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fs::exists(path));
    CloseHandle(h);
    EXPECT_FALSE(fs::exists(path));
}

TEST(Files, ReadOnlyAttributeRoundTrip) {
    std::string path = kntest::ScratchFolder() + "/locked.txt";
    WriteText(path, "keep");
    // An ordinary file reports the archive attribute, not FILE_ATTRIBUTE_NORMAL. The attribute
    // also stays when only read-only is set below.
    EXPECT_EQ(GetFileAttributes(path.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes(path.c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    // Read-only is kept as file permissions: the write bits of owner, group and others must all be
    // off.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all &
                  (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    // Refused for writing and deleting, whoever runs the test.
    EXPECT_EQ(Open(path, W, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFile(path.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HANDLE r = Open(path, R, SR);
    EXPECT_NE(r, INVALID_HANDLE_VALUE) << "reading is still allowed";
    CloseHandle(r);

    // FILE_ATTRIBUTE_NORMAL takes read-only away again. Without this step the open for writing and
    // the deletion below would be refused as before.
    ASSERT_TRUE(SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(path.c_str()), FILE_ATTRIBUTE_ARCHIVE);
    HANDLE w = Open(path, W, 0);
    EXPECT_NE(w, INVALID_HANDLE_VALUE);
    CloseHandle(w);
    EXPECT_TRUE(DeleteFile(path.c_str()));
    EXPECT_EQ(GetFileAttributes(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Files, AttributesOfFoldersAndDotFiles) {
    std::string folder = kntest::ScratchFolder();
    WriteText(folder + "/.settings", "");
    // Hidden follows from the leading dot in the name; the test never sets it. Files carry the
    // archive attribute besides, folders do not.
    EXPECT_EQ(GetFileAttributes((folder + "/.settings").c_str()),
              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes(folder.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes((folder + "/missing/x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, MoveAndCopy) {
    std::string folder = kntest::ScratchFolder();
    std::string a = folder + "/a.txt", b = folder + "/b.txt", c = folder + "/c.txt";
    WriteText(a, "alpha");
    WriteText(b, "beta");
    // Without MOVEFILE_REPLACE_EXISTING an existing target is left alone, contents included.
    EXPECT_FALSE(MoveFile(a.c_str(), b.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(ReadText(b), "beta");
    ASSERT_TRUE(MoveFileEx(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(ReadText(b), "alpha");
    EXPECT_FALSE(fs::exists(a));

    // TRUE as the last argument forbids replacing a file. It succeeds here because c does not
    // exist yet, and fails below once it does.
    ASSERT_TRUE(CopyFile(b.c_str(), c.c_str(), TRUE));
    EXPECT_EQ(ReadText(c), "alpha");
    EXPECT_EQ(fs::last_write_time(c), fs::last_write_time(b)) << "the copy keeps the write time";
    // The move took a away, so it is made again, with new text that shows whether a later copy
    // really reached c.
    WriteText(a, "again");
    EXPECT_FALSE(CopyFile(a.c_str(), c.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadText(c), "alpha");
    ASSERT_TRUE(CopyFile(a.c_str(), c.c_str(), FALSE));
    EXPECT_EQ(ReadText(c), "again");

    // Emptying the target before reading the source would destroy the file here, so the contents
    // are checked as well as the refusal.
    EXPECT_FALSE(CopyFile(c.c_str(), c.c_str(), FALSE)) << "never onto itself";
    EXPECT_EQ(ReadText(c), "again");
    EXPECT_FALSE(CopyFile((folder + "/none").c_str(), c.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // CopyFile carries the read-only attribute over to d, and that attribute then protects d even
    // from a move that may replace files.
    ASSERT_TRUE(SetFileAttributes(a.c_str(), FILE_ATTRIBUTE_READONLY));
    std::string d = folder + "/d.txt";
    ASSERT_TRUE(CopyFile(a.c_str(), d.c_str(), TRUE));
    EXPECT_TRUE(GetFileAttributes(d.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(MoveFileEx(b.c_str(), d.c_str(), MOVEFILE_REPLACE_EXISTING))
        << "a read-only file is not replaced";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadText(d), "again");
}

TEST(Files, Folders) {
    std::string folder = kntest::ScratchFolder();
    std::string sub = folder + "/sub";
    ASSERT_TRUE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectory((folder + "/no/sub").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // A single entry is enough to make RemoveDirectory refuse. It must be deleted before the
    // folder can go.
    WriteText(sub + "/x", "");
    EXPECT_FALSE(RemoveDirectory(sub.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(DeleteFile(sub.c_str())) << "DeleteFile does not remove folders";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(DeleteFile((sub + "/x").c_str()));
    EXPECT_TRUE(RemoveDirectory(sub.c_str()));
    EXPECT_FALSE(fs::exists(sub));
}

// Every name a search returns, in order.
std::vector<std::string> Find(const std::string& pattern, DWORD* error = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATA data;
    HANDLE h = FindFirstFile(pattern.c_str(), &data);
    // A search without a match fails at the first call, so the list stays empty and the error
    // tells why.
    if (h == INVALID_HANDLE_VALUE) {
        if (error)
            *error = GetLastError();
        return names;
    }
    // FindFirstFile has already filled in the first entry, so it is stored before FindNextFile
    // overwrites data.
    do
        names.push_back(data.cFileName);
    while (FindNextFile(h, &data));
    // Taken before FindClose, which may change it. After a complete search it is
    // ERROR_NO_MORE_FILES, the normal end.
    if (error)
        *error = GetLastError();
    FindClose(h);
    return names;
}

TEST(Files, FindPatternsAndOrder) {
    std::string folder = kntest::ScratchFolder();
    // The names mix upper and lower case, with and without a dot; the five bytes in each file are
    // checked as a size further down.
    for (const char* name : {"b.AVI", "a.avi", "C.txt", "readme", ".hidden", "ab.avi.bak", "a1.avi"})
        WriteText(folder + "/" + name, "12345");
    fs::create_directory(folder + "/Sub");
    using Names = std::vector<std::string>;
    // Case counts neither for matching nor for order, so b.AVI comes before C.txt. The pattern
    // must cover the whole name: *.avi leaves out ab.avi.bak, and ?.avi takes exactly one
    // character, leaving out a1.avi. The ending .* also accepts names without a dot, so read*.*
    // finds readme.
    const struct {
        const char* pattern;
        Names names;
    } cases[] = {
        {"*.avi", {"a.avi", "a1.avi", "b.AVI"}},
        {"?.avi", {"a.avi", "b.AVI"}},
        {"A?.AVI", {"a1.avi"}},
        {"*", {".", "..", ".hidden", "a.avi", "a1.avi", "ab.avi.bak", "b.AVI", "C.txt", "readme", "Sub"}},
        {"*.*", {".", "..", ".hidden", "a.avi", "a1.avi", "ab.avi.bak", "b.AVI", "C.txt", "readme", "Sub"}},
        {"read*.*", {"readme"}},
        {"*.avi*", {"a.avi", "a1.avi", "ab.avi.bak", "b.AVI"}},
        {"README", {"readme"}},
        {"sub", {"Sub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        DWORD error = 0;
        EXPECT_EQ(Find(folder + "/" + c.pattern, &error), c.names);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
    }
    // Nothing found in an existing folder and a folder that does not exist are told apart only by
    // the error.
    DWORD error = 0;
    EXPECT_TRUE(Find(folder + "/*.wav", &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Find(folder + "/nowhere/*", &error).empty());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // What each entry carries.
    WIN32_FIND_DATA data;
    HANDLE h = FindFirstFile((folder + "/*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do {
        std::string name = data.cFileName;
        if (name == "." || name == ".." || name == "Sub")
            EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) << name;
        else if (name == ".hidden")
            EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
        else
            EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE) << name;
        if (name == "a.avi") {
            EXPECT_EQ(data.nFileSizeLow, 5u);
            EXPECT_EQ(data.nFileSizeHigh, 0u);
        }
    } while (FindNextFile(h, &data));
    EXPECT_TRUE(FindClose(h));
    // The first FindClose ended the search, so the same handle is no longer valid.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Files, TempFileNamesAreUniqueAndCreated) {
    std::string folder = kntest::ScratchFolder();
    std::set<std::string> names;
    for (int i = 0; i < 300; ++i) {
        char buffer[MAX_PATH];
        // The number 0 asks the call to choose one itself and to create the file, which reserves
        // the name. The files stay in place during the loop, so every round has to find another
        // name. Only the first three letters of the prefix are used, GAL.
        UINT number = GetTempFileName(folder.c_str(), "GALLERY", 0, buffer);
        ASSERT_NE(number, 0u);
        std::string name = buffer;
        char expected[32];
        std::snprintf(expected, sizeof expected, "/GAL%X.tmp", number);
        EXPECT_EQ(name, folder + expected);
        EXPECT_TRUE(names.insert(name).second) << "given twice: " << name;
        EXPECT_TRUE(fs::is_regular_file(name));
        EXPECT_EQ(fs::file_size(name), 0u);
    }
    // With a number of its own, the name is made and no file is created.
    char buffer[MAX_PATH];
    // 13107 is 0x3333, so the prefix VC3 gives VC33333.tmp. The slash at the end of the folder is
    // not doubled.
    EXPECT_EQ(GetTempFileName((folder + "/").c_str(), "VC3", 13107, buffer), 13107u);
    EXPECT_EQ(std::string(buffer), folder + "/VC33333.tmp");
    EXPECT_FALSE(fs::exists(buffer));
    EXPECT_EQ(GetTempFileName((folder + "/missing").c_str(), "X", 0, buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(Files, FullPathTempPathAndCurrentFolder) {
    std::string folder = kntest::ScratchFolder();
    // The current folder belongs to the whole process, so it is saved here and put back near the
    // end; other tests would otherwise run inside the scratch folder.
    char saved[4096];
    ASSERT_GT(GetCurrentDirectory(sizeof saved, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectory(folder.c_str()));
    char here[4096];
    DWORD n = GetCurrentDirectory(sizeof here, here);
    // The system reports the current folder with symbolic links resolved, so the scratch path is
    // resolved too before comparing.
    std::string real = fs::canonical(folder).string();
    EXPECT_EQ(std::string(here, n), real);

    // Paths are worked out from their text: the test creates neither a nor b, yet b/.. cancels
    // out. Going above the root stays at the root, and a closing slash is kept and means there is
    // no file part.
    const struct {
        const char* name;
        std::string full;
        const char* filePart; // null: none
    } cases[] = {
        {"a/./b/../c.txt", real + "/a/c.txt", "c.txt"},
        {"/x//y/../z", "/x/z", "z"},
        {"/../..", "/", nullptr},
        {"dir/", real + "/dir/", nullptr},
        {"name with blanks.avi", real + "/name with blanks.avi", "name with blanks.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[4096];
        // Starts as a non-null marker, so a null afterwards proves that the call set it.
        LPSTR part = reinterpret_cast<LPSTR>(1);
        n = GetFullPathName(c.name, sizeof buffer, buffer, &part);
        EXPECT_EQ(std::string(buffer, n), c.full);
        if (c.filePart)
            EXPECT_STREQ(part, c.filePart);
        else
            EXPECT_EQ(part, nullptr);
    }
    char tiny[4];
    // The full name is the folder plus "/abc", 4 characters, and the terminator makes it 5.
    EXPECT_EQ(GetFullPathName("abc", sizeof tiny, tiny, nullptr), real.size() + 5)
        << "size needed, with terminator";
    EXPECT_TRUE(SetCurrentDirectory(saved));
    EXPECT_FALSE(SetCurrentDirectory((folder + "/none").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    char temp[MAX_PATH];
    n = GetTempPath(sizeof temp, temp);
    EXPECT_EQ(std::string(temp, n), kn::TempFolder() + "/");
    // On success the count leaves out the terminator; when the buffer is too small the result is
    // the size needed, one more.
    EXPECT_EQ(GetTempPath(3, temp), n + 1);
}

TEST(Files, DiskFreeSpace) {
    ULARGE_INTEGER caller{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceEx(kntest::RootFolder().c_str(), &caller, &total, &free));
    EXPECT_GT(total.QuadPart, 0u);
    // File systems may keep some free blocks back from ordinary users, so the caller's share can
    // be smaller than all free space.
    EXPECT_LE(caller.QuadPart, free.QuadPart);
    EXPECT_LE(free.QuadPart, total.QuadPart);
    EXPECT_FALSE(GetDiskFreeSpaceEx((kntest::RootFolder() + "/none").c_str(), &caller, &total, &free));
}

} // namespace

TEST(Files, TheShortNameOfAFileIsItsNameAsGiven) {
    const std::string folder = kntest::ScratchFolder() + "/Long Folder Name";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/a capture file.avi";
    std::ofstream(path) << "x";
    char out[512] = {0};
    // The result counts characters without the terminator, for files and folders alike.
    EXPECT_EQ(GetShortPathName(path.c_str(), out, sizeof out), path.size());
    EXPECT_EQ(std::string(out), path);
    EXPECT_EQ(GetShortPathName(folder.c_str(), out, sizeof out), folder.size());
    // A buffer without room for the terminator gets the size it needs.
    char small[8] = "keep";
    EXPECT_EQ(GetShortPathName(path.c_str(), small, static_cast<DWORD>(path.size())), path.size() + 1);
    EXPECT_STREQ(small, "keep");
    // A null buffer of size 0 is the usual way to ask for the size first.
    EXPECT_EQ(GetShortPathName(path.c_str(), nullptr, 0), path.size() + 1);
    // In place, as callers do with one buffer.
    std::strcpy(out, path.c_str());
    // Source and destination are the same memory, so the call must not clear or overwrite the
    // output before it is done with the input.
    EXPECT_EQ(GetShortPathName(out, out, sizeof out), path.size());
    EXPECT_EQ(std::string(out), path);
    SetLastError(0);
    // The name would come back as given, yet a missing file still fails, so existence is part of
    // the answer.
    EXPECT_EQ(GetShortPathName((folder + "/missing.avi").c_str(), out, sizeof out), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
