// The identity of open files.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "tests/TestSupport.h"

namespace {

// Fills info for the file at path through a handle that lives only for this call. False means that
// either the open or the query failed; after a failed open, info is unchanged.
bool Identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file =
        CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return ok != 0;
}

// A file index is unique only within its volume, so the serial number and both halves of the index
// must agree.
bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

TEST(FilesIdentity, EverySpellingAndLinkOfAFileHasItsIdentity) {
    const std::string dir = kntest::ScratchFolder("identity");
    std::ofstream(dir + "/a.bin") << "twelve bytes";
    std::ofstream(dir + "/b.bin") << "other";
    // The folder must exist because the spelling "/sub/../a.bin" passes through it.
    std::filesystem::create_directory(dir + "/sub");
    ASSERT_EQ(symlink((dir + "/a.bin").c_str(), (dir + "/sym.bin").c_str()), 0);
    ASSERT_EQ(link((dir + "/a.bin").c_str(), (dir + "/hard.bin").c_str()), 0);

    BY_HANDLE_FILE_INFORMATION a{}, other{};
    ASSERT_TRUE(Identity(dir + "/a.bin", a));
    EXPECT_EQ(a.nFileSizeLow, 12u);
    EXPECT_EQ(a.nFileSizeHigh, 0u);
    // The two links are a.bin and hard.bin; a symbolic link is a file of its own and adds none.
    EXPECT_EQ(a.nNumberOfLinks, 2u);
    EXPECT_EQ(a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    for (const char* name : {"/./a.bin", "/sub/../a.bin", "//a.bin", "/sym.bin", "/hard.bin"}) {
        ASSERT_TRUE(Identity(dir + name, other)) << name;
        EXPECT_TRUE(SameFile(a, other)) << name;
    }
    // The counter-check: without a second file, an identity that was the same for everything would
    // pass.
    ASSERT_TRUE(Identity(dir + "/b.bin", other));
    EXPECT_FALSE(SameFile(a, other));

    BY_HANDLE_FILE_INFORMATION untouched{};
    EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &untouched));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

} // namespace
