// Drive letters are folders under the root (or configured): they exist while
// the folder does, and local file systems are fixed disks.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/kernel/Drives.h"
#include "platform/kernel/Paths.h"
#include "tests/TestSupport.h"

namespace {

TEST(Drives, LettersExistWhileTheirFolderDoesAndLocalOnesAreFixed) {
    namespace fs = std::filesystem;
    fs::create_directories(kn::DriveRoot('C'));
    fs::create_directories(kn::DriveRoot('E'));
    std::string d = kntest::ScratchFolder("elsewhere");
    setenv("KINOVIA_DRIVE_D", d.c_str(), 1);
    DWORD drives = GetLogicalDrives();
    EXPECT_EQ(drives & 0x1Fu, (1u << 2) | (1u << 3) | (1u << 4)); // C, D, E; not A, B
    EXPECT_EQ(GetDriveType("C:\\"), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveType("d:"), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveType("e:/"), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveType("F:\\"), UINT(DRIVE_NO_ROOT_DIR));
    EXPECT_EQ(GetDriveType(d.c_str()), UINT(DRIVE_FIXED)); // a native folder
    EXPECT_EQ(GetDriveType(nullptr), UINT(DRIVE_FIXED));
    EXPECT_EQ(GetDriveType("\\\\server\\share\\"), UINT(DRIVE_NO_ROOT_DIR));
    EXPECT_EQ(GetDriveType("C:\\video"), UINT(DRIVE_NO_ROOT_DIR)); // not a root
    fs::remove(kn::DriveRoot('E'));
    EXPECT_EQ(GetLogicalDrives() & (1u << 4), 0u);
    unsetenv("KINOVIA_DRIVE_D");
}

} // namespace
