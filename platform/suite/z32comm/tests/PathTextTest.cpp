// Path splitting, separators and blank removal, and the suite message box.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32comm/MessageBox.h"
#include "platform/suite/z32comm/PathText.h"
#include "platform/kernel/Files.h"
#include "tests/TestSupport.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

namespace {

// Covers both separators, a mix of them, a bare name and a path that ends in its separator; the
// folder part keeps that separator.
TEST(PathText, SplitAtEitherSeparator) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"/video/clip0001.png", "/video/", "clip0001.png"},
        {"C:\\video\\movie.zis", "C:\\video\\", "movie.zis"},
        {"mixed\\sub/name.avi", "mixed\\sub/", "name.avi"},
        {"bare.avi", "", "bare.avi"},
        {"/folder/", "/folder/", ""},
    };
    for (const Case& c : cases) {
        // The "x" makes sure that an expected "" was really written.
        char folder[260] = "x", name[260] = "x";
        ASSERT_EQ(zfdSplitPathname(c.path, folder, name), 1) << c.path;
        EXPECT_STREQ(folder, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    // 260 characters is the shortest length refused, as the terminator would no longer fit.
    EXPECT_EQ(zfdSplitPathname(std::string(260, 'a').c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(zfdSplitPathname(nullptr, nullptr, nullptr), 0);
}

TEST(PathText, AddSlashOnlyWhereMissingAndWithinTheLimit) {
    char a[260] = "/video";
    EXPECT_STREQ(zfdAddSlash(a), "/video/");
    // A second call finds the slash already there and adds none.
    EXPECT_STREQ(zfdAddSlash(a), "/video/");
    char b[260] = "C:\\video\\";
    EXPECT_STREQ(zfdAddSlash(b), "C:\\video\\");
    char empty[260] = "";
    EXPECT_STREQ(zfdAddSlash(empty), "");
    char full[260];
    // With 259 characters and the terminator the buffer is full, so the text must come back
    // unchanged.
    std::memset(full, 'a', 259);
    full[259] = '\0';
    EXPECT_EQ(std::strlen(zfdAddSlash(full)), 259u);
}

TEST(PathText, RemoveBlanksAtBothEnds) {
    char text[64] = " \t my movie \t";
    EXPECT_STREQ(zfdRemoveBlanks(text), "my movie");
    // When nothing but blanks is there, the leading scan reaches the end and the result is empty.
    char blanks[8] = "   ";
    EXPECT_STREQ(zfdRemoveBlanks(blanks), "");
}

TEST(PathText, FreeSpaceIsTheFileSystemsOrMinusOne) {
    const std::string folder = kntest::ScratchFolder("free");
    const double free = zfdGetDiskFreeSpace(folder.c_str());
    ULARGE_INTEGER expected{};
    ASSERT_TRUE(GetDiskFreeSpaceEx(folder.c_str(), &expected, nullptr, nullptr));
    EXPECT_GT(free, 0);
    // Other programs may write between the two queries, so 64 MiB of difference is allowed.
    EXPECT_NEAR(free, static_cast<double>(expected.QuadPart), 64.0 * 1024 * 1024)
        << "what the file system tells";
    EXPECT_EQ(zfdGetDiskFreeSpace((folder + "/none/such").c_str()), -1);
    EXPECT_EQ(zfdGetDiskFreeSpace(nullptr), -1);
}

// Shows two boxes while the same error stays recorded: the first asks for it and the second does
// not, so the missing error lines in the second come from dwShowError alone.
TEST(MessageBoxRequest, ShowsTheRecordedErrorOnlyWhenAsked) {
    kn::TestDriver driver;
    c32SetDLLErrInfo("Disk full.", 2003, 0, 17404, 6, 1);
    C32MBREC request{};
    request.pszText = "Cannot save.";
    request.uStyle = MB_YESNO;
    request.dwShowError = 1;
    // The handler has to be in place before c32ShowMb, which returns only after a button was
    // pressed.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDNO)); });
    EXPECT_EQ(c32ShowMb(&request), IDNO);
    request.dwShowError = 0;
    request.uStyle = MB_OK;
    request.pszCaption = "Owner";
    EXPECT_EQ(c32ShowMb(&request), IDOK);
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    // A blank line follows the message, then come the recorded text and the numbers, each on its
    // own line.
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Cannot save.\n\nDisk full.\nError 2003 (17404.6.1)");
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Kinovia");
    EXPECT_EQ(driver.MessageBoxes()[1].text, "Cannot save.");
    EXPECT_EQ(driver.MessageBoxes()[1].caption, "Owner");
    // The record is process-wide and would otherwise reach later tests.
    c32ResetDLLErrInfo();
}

// A program's own title replaces "Kinovia" where a request names no caption.
TEST(MessageBoxRequest, TheProgramTitleIsTheDefaultCaption) {
    // No modal handler is set in this test; it looks only at the captions recorded for the three
    // boxes.
    kn::TestDriver driver;
    C32MBREC request{};
    request.pszText = "Hello.";
    c32SetMbTitle("framebrush");
    c32ShowMb(&request);
    request.pszCaption = "Owner";
    c32ShowMb(&request);
    // Null brings the built-in title back, which the third box checks and which also leaves the
    // title as other tests expect it.
    c32SetMbTitle(nullptr);
    request.pszCaption = nullptr;
    c32ShowMb(&request);
    ASSERT_EQ(driver.MessageBoxes().size(), 3u);
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "framebrush");
    EXPECT_EQ(driver.MessageBoxes()[1].caption, "Owner");
    EXPECT_EQ(driver.MessageBoxes()[2].caption, "Kinovia");
}

} // namespace
