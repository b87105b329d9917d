/*
 * Checks read-only file mappings: what views show at different offsets, how long they live, and
 * which requests fail with which error. MakeFile writes a file whose bytes follow from their
 * offsets, OpenForReading opens it, and Matches recomputes the same formula over a view. A view
 * that starts at the wrong place therefore shows up as wrong bytes. The second test goes through
 * refusals when creating a mapping, when mapping a view, and after the mapping is closed.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/Errors.h"
#include "platform/kernel/FileMapping.h"
#include "platform/kernel/Handles.h"
#include "tests/TestSupport.h"

namespace {

// A file whose byte i is i * 7 mod 251, so that every offset shows.
std::string MakeFile(size_t size) {
    std::string path = kntest::ScratchFolder() + "/mapped.bin";
    std::string data(size, '\0');
    // 251 does not divide 65536, so the pattern differs between the view offsets: byte 0 is 0,
    // byte 65536 is 175 and byte 131072 is 99.
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i * 7 % 251);
    // The temporary stream closes at the end of this statement, so the file is complete when the
    // path is returned.
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

bool Matches(const void* view, size_t offset, size_t length) {
    // Values reach 250, and a signed char would read those above 127 as negative.
    auto* p = static_cast<const unsigned char*>(view);
    for (size_t i = 0; i < length; ++i)
        if (p[i] != (offset + i) * 7 % 251)
            return false;
    return true;
}

HANDLE OpenForReading(const std::string& path) {
    return CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

TEST(FileMapping, ViewsAtOffsetsOutliveTheirHandles) {
    const size_t size = 3 * 65536 + 100;
    std::string path = MakeFile(size);
    HANDLE file = OpenForReading(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    void* whole = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(whole, nullptr);
    void* part = MapViewOfFile(mapping, FILE_MAP_READ, 0, 2 * 65536, 1000);
    ASSERT_NE(part, nullptr);
    // A length of 0 means up to the end of the file, here the 100 bytes after the third block of
    // 65536.
    void* tail = MapViewOfFile(mapping, FILE_MAP_READ, 0, 3 * 65536, 0);
    ASSERT_NE(tail, nullptr);
    // Both handles are closed before any view is read, so the views alone must keep the file's
    // contents reachable.
    CloseHandle(mapping);
    CloseHandle(file);

    EXPECT_TRUE(Matches(whole, 0, size));
    EXPECT_TRUE(Matches(part, 2 * 65536, 1000));
    EXPECT_TRUE(Matches(tail, 3 * 65536, 100));
    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_TRUE(UnmapViewOfFile(part));
    EXPECT_TRUE(UnmapViewOfFile(tail));
    EXPECT_FALSE(UnmapViewOfFile(whole));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
}

TEST(FileMapping, RefusedRequests) {
    std::string path = MakeFile(65536 + 10);
    HANDLE file = OpenForReading(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 65536 + 11, nullptr), nullptr)
        << "larger than the file";
    EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    HANDLE mapping = CreateFileMapping(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    // Offsets must be multiples of 65536, so 4096 fails although it is a common page size. The
    // file has 65546 bytes: 11 bytes from 65536 end one byte too far, and an offset of 131072
    // fails even with length 0. Write access is refused because the mapping is read-only.
    const struct {
        DWORD access;
        DWORD offset;
        SIZE_T bytes;
        DWORD error;
    } cases[] = {
        {FILE_MAP_READ, 4096, 10, ERROR_MAPPED_ALIGNMENT},
        {FILE_MAP_READ, 65536, 11, ERROR_ACCESS_DENIED}, // past the end
        {FILE_MAP_READ, 2 * 65536, 0, ERROR_ACCESS_DENIED},
        {FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {FILE_MAP_ALL_ACCESS, 0, 0, ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        // Neighbouring cases expect the same error, so a stale value would hide a call that sets
        // none.
        SetLastError(0);
        EXPECT_EQ(MapViewOfFile(mapping, c.access, 0, c.offset, c.bytes), nullptr)
            << c.offset << " " << c.bytes;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
    CloseHandle(mapping);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr) << "a closed mapping";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(file);

    // Even a read-only mapping needs a file handle with read access, which this one lacks.
    HANDLE writeOnly = CreateFile(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileMapping(writeOnly, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(writeOnly);

    std::string empty = kntest::ScratchFolder("empty") + "/empty.bin";
    { std::ofstream created(empty); }
    // With size 0 the mapping takes the file's length, and an empty file leaves nothing to map.
    HANDLE nothing = OpenForReading(empty);
    EXPECT_EQ(CreateFileMapping(nothing, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_INVALID));
    CloseHandle(nothing);
}

} // namespace
