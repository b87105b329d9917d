/*
 * Checks that the kn folder functions and GetWindowsDirectory give the same paths below the test
 * root, and that the windows and temp folders exist on disk.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/kernel/Root.h"
#include "tests/TestSupport.h"

namespace {

TEST(Root, FoldersLiveUnderTheTestRootAndAreCreated) {
    std::string root = kntest::RootFolder();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(kn::RootFolder(), root);
    EXPECT_EQ(kn::WindowsFolder(), root + "/windows");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/windows"));
    EXPECT_EQ(kn::TempFolder(), root + "/temp");
    EXPECT_TRUE(std::filesystem::is_directory(root + "/temp"));
    EXPECT_EQ(kn::RegistryFilePath(), root + "/registry.reg");

    char buf[MAX_PATH];
    UINT n = GetWindowsDirectory(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), root + "/windows");
    char tiny[4];
    // A successful call returns the length without the terminator, while a refused one counts it,
    // hence the + 1.
    EXPECT_EQ(GetWindowsDirectory(tiny, sizeof tiny), (root + "/windows").size() + 1)
        << "a short buffer gets the size it needs";
}

} // namespace
