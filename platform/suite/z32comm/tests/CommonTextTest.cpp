/*
 * Checks the common texts by message code, the data folder, and the message box that falls back on
 * such a text. The box test compares what the driver recorded with what c32GetString gives for the
 * same code, so it holds whatever the wording is.
 */
#include "platform/suite/z32comm/CommonText.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/suite/z32comm/MessageBox.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

TEST(CommonText, TextsByCode) {
    char text[260];
    EXPECT_GT(c32GetString(1001, text, sizeof text), 0);
    EXPECT_GT(std::strlen(text), 0u);
    // The text of 4003 serves as a printf format that takes one string, the file's path.
    ASSERT_GT(c32GetString(4003, text, sizeof text), 0);
    char formatted[400];
    std::snprintf(formatted, sizeof formatted, text, "/data/library.gal");
    EXPECT_NE(std::string(formatted).find("/data/library.gal"), std::string::npos) << "4003 names the file";

    // Filled with 'x' so that the empty text expected below must have been written by the call.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(c32GetString(123456, text, sizeof text), 0);
    EXPECT_STREQ(text, "") << "an unknown code leaves an empty text";
    char small[6];
    // Six bytes hold five characters and the terminator; the result counts the characters only.
    EXPECT_EQ(c32GetString(1001, small, sizeof small), 5);
    EXPECT_EQ(std::strlen(small), 5u) << "cut to the buffer";
}

TEST(CommonText, DataFolderEndsInASeparatorAndExists) {
    char path[260] = "";
    ASSERT_EQ(z32GetQuarroTempDir(path), 1);
    std::string folder = path;
    EXPECT_EQ(folder, kntest::RootFolder() + "/data/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(z32GetQuarroTempDir(nullptr), 0);
}

TEST(CommonText, MessageBoxShowsTheTextOfItsCode) {
    kn::TestDriver driver;
    C32MBREC request{};
    request.dwCode = 1001;
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(GetDlgItem(loop.window, IDOK)); });
    EXPECT_EQ(c32ShowMb(&request), IDOK);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    char text[260];
    c32GetString(1001, text, sizeof text);
    EXPECT_EQ(driver.MessageBoxes()[0].text, text);
}

} // namespace
