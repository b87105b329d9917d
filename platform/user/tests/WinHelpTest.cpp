// Help requests: the page each command opens through the shell, the box
// when there are no pages, and the record the test driver keeps.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// Calls WinHelp with files and commands from a table and checks three results: the return value,
// the page handed to the opener, and the entry in the driver's list of requests. Each test writes
// its own pages into a scratch folder first, since which pages exist decides between a page, the
// index and a message box.
class HelpPages : public ::testing::Test {
protected:
    void SetUp() override {
        owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 200);
        folder = kntest::ScratchFolder("app");
    }
    void TearDown() override { DestroyAllWindows(); }
    std::string OpenedPage(const std::string& page) { return opener.Opened(page); }
    kn::TestDriver driver;
    kntest::OpenerStub opener;
    HWND owner = nullptr;
    std::string folder;
};

TEST_F(HelpPages, EachCommandOpensItsPage) {
    // No help.hlp is written, only the folder of pages beside it, so the calls below have to work
    // without the file itself.
    std::filesystem::create_directory(folder + "/help");
    std::ofstream(folder + "/help/index.html") << "<p>Contents</p>";
    std::ofstream(folder + "/help/95.html") << "<p>Frame rates</p>";
    std::string file = folder + "/help.hlp";
    // The last field is the page that should open. Context 95 has one, while 56 falls back to the
    // index. The ">d" tail, which names a help window, must not disturb the search for the folder.
    struct Case {
        std::string file;
        UINT command;
        ULONG_PTR data;
        std::string page;
    } cases[] = {
        {file, HELP_CONTEXT, 95, "95.html"},
        {file, HELP_CONTEXT, 56, "index.html"}, // no page of its own
        {file, HELP_FINDER, 0, "index.html"},
        {file, HELP_CONTENTS, 0, "index.html"},
        {file + ">d", HELP_CONTEXT, 95, "95.html"},
        {folder + "/HELP.HLP", HELP_CONTEXTPOPUP, 95, "95.html"}, // found without regard to case
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(WinHelp(owner, c.file.c_str(), c.command, c.data)) << c.file << " " << c.command;
        EXPECT_EQ(OpenedPage(c.page), folder + "/help/" + c.page) << c.file << " " << c.command;
    }
    // Quitting opens nothing but is recorded too, so the six cases leave seven requests.
    EXPECT_TRUE(WinHelp(owner, file.c_str(), HELP_QUIT, 0));
    EXPECT_TRUE(driver.MessageBoxes().empty());

    const std::vector<kn::HelpRequest>& requests = driver.HelpRequests();
    ASSERT_EQ(requests.size(), std::size(cases) + 1);
    EXPECT_EQ(requests[0].window, owner);
    EXPECT_EQ(requests[0].file, file);
    EXPECT_EQ(requests[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(requests[0].data, 95u);
    EXPECT_EQ(requests[0].page, folder + "/help/95.html");
    // The record keeps the file as the caller gave it, tail included.
    EXPECT_EQ(requests[4].file, file + ">d");
    EXPECT_EQ(requests.back().command, static_cast<UINT>(HELP_QUIT));
    EXPECT_TRUE(requests.back().page.empty());
    EXPECT_TRUE(requests.back().result);
}

TEST_F(HelpPages, WithoutPagesABoxSaysSoAndTheCallFails) {
    std::string file = folder + "/help.hlp";
    std::filesystem::create_directory(folder + "/help"); // a folder without an index
    std::ofstream(folder + "/help/12.html") << "<p>Only a topic</p>";
    // Context 12 has a page, but under help.hlp. The call for other.hlp fails all the same, so the
    // folder goes by the name of the help file.
    struct Case {
        std::string file;
        UINT command;
        ULONG_PTR data;
    } cases[] = {
        {file, HELP_FINDER, 0},
        {file, HELP_CONTEXT, 95},
        {folder + "/other.hlp", HELP_CONTEXT, 12},
        {"", HELP_CONTENTS, 0},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(WinHelp(owner, c.file.c_str(), c.command, c.data)) << c.file;
    // Each failed call shows a box of its own, so the index of a box is the index of its case.
    ASSERT_EQ(driver.MessageBoxes().size(), std::size(cases));
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Cannot find the help file \"" + file + "\".");
    EXPECT_EQ(driver.MessageBoxes()[0].owner, owner);
    EXPECT_EQ(driver.MessageBoxes()[2].text, "Cannot find the help file \"" + folder + "/other.hlp\".");
    ASSERT_EQ(driver.HelpRequests().size(), std::size(cases));
    // Failed requests are recorded as well, with no page and a false result.
    for (const kn::HelpRequest& r : driver.HelpRequests()) {
        EXPECT_FALSE(r.result);
        EXPECT_TRUE(r.page.empty());
    }
    // Context 12 of the first file has a page, so the folder is not empty of them.
    EXPECT_TRUE(WinHelp(owner, file.c_str(), HELP_CONTEXT, 12));
    EXPECT_EQ(OpenedPage("12.html"), folder + "/help/12.html");
}

} // namespace
