/*
 * Sends help requests through z32MyWinHelp and compares them with what the test driver recorded.
 * The pages are laid out in a scratch folder named after the help file, so each request can be
 * matched to the page it should find.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/suite/z32comm/Help.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

namespace {

TEST(Z32Help, BlanksBeforeTheWindowNameGoAndTheRequestIsRecorded) {
    kn::TestDriver driver;
    const std::string folder = kntest::ScratchFolder("help");
    std::filesystem::create_directories(folder + "/vx");
    // Empty pages are enough, since only the path of the page is compared. VX.HLP itself is not
    // created.
    for (const char* page : {"/vx/352.html", "/vx/index.html"}) {
        FILE* f = std::fopen((folder + page).c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    const std::string file = folder + "/VX.HLP";
    kntest::OpenerStub opener;

    struct Case {
        std::string given;
        std::string recorded;
        UINT command;
        ULONG_PTR data;
        std::string page;
    };
    // A blank, a tab with a blank, and no window name at all; the last must pass through
    // unchanged.
    const Case cases[] = {
        {file + " >d", file + ">d", HELP_CONTEXT, 352, "/vx/352.html"},
        {file + "\t >m", file + ">m", HELP_CONTEXTPOPUP, 352, "/vx/352.html"},
        {file, file, HELP_FINDER, 0, "/vx/index.html"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(z32MyWinHelp(nullptr, c.given.c_str(), c.command, c.data)) << c.given;
        ASSERT_FALSE(driver.HelpRequests().empty());
        const kn::HelpRequest& r = driver.HelpRequests().back();
        EXPECT_EQ(r.file, c.recorded);
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(r.data, c.data);
        EXPECT_EQ(r.page, folder + c.page) << "the page of the folder beside the file";
    }
    // Counted beforehand because the driver keeps the earlier requests.
    const size_t before = driver.HelpRequests().size();
    EXPECT_FALSE(z32MyWinHelp(nullptr, "", HELP_CONTENTS, 0));
    EXPECT_FALSE(z32MyWinHelp(nullptr, nullptr, HELP_CONTENTS, 0));
    EXPECT_EQ(driver.HelpRequests().size(), before) << "no request without a file";
}

} // namespace
