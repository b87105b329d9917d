// The palette bar and both calibration dialogs on an X server of the test's
// own: each comes up as a real window with its title and a screenshot is
// kept (KINOVIA_SNAPSHOT_DIR collects them).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace {

struct Case {
    const char* mode;
    const char* title;
};

class ColourToolsXvfb : public ::testing::TestWithParam<Case> {};

TEST_P(ColourToolsXvfb, ShowsAsAWindowOfTheServer) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    xtest::XvfbSession server;
    std::string why;
    if (!server.Start("800x600x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    const Case c = GetParam();
    const std::string folder = kntest::ScratchFolder();
    const std::string out = folder + "/helper.out";
    const pid_t pid = server.Spawn({kntest::TestBinFolder() + "/colourtools_xhelper", c.mode},
                                   {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=none"}, out);
    ASSERT_TRUE(xtest::WaitForLine(out, "ready", 20000)) << c.mode << " did not come up";
    std::string search;
    ASSERT_TRUE(xtest::WaitFor(
        [&] {
            search = server.Run(std::string("xdotool search --onlyvisible --name '") + c.title + "'");
            return !search.empty();
        },
        10000))
        << "no visible window named " << c.title;
    const std::string id = search.substr(0, search.find('\n'));
    const std::string info = server.Run("xwininfo -id " + id);
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
    const std::string shot = folder + "/colour-" + c.mode + "-xvfb.png";
    int status = -1;
    server.Run("import -window " + id + " " + shot, 20, &status);
    EXPECT_EQ(status, 0);
    // The window is painted, not left blank: a picture of one colour would
    // say the bar or the scopes never drew.
    const std::string colours = server.Run("convert " + shot + " -format %k info:");
    EXPECT_GT(std::atoi(colours.c_str()), 8) << "colours in the screenshot: " << colours;
    if (const char* dir = std::getenv("KINOVIA_SNAPSHOT_DIR"))
        server.Run("cp " + shot + " " + dir + "/");
    server.Stop(pid);
}

INSTANTIATE_TEST_SUITE_P(Tools, ColourToolsXvfb,
                         ::testing::Values(Case{"bar", "Palette Host"}, Case{"calibrate", "Color Calibration"},
                                           Case{"adjust", "Color Calibration"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.mode); });

// The picking cursor is asked once per process, so a host that gives none
// is tried in a process of its own (headless).
TEST(PaletteCursor, WithoutAnAnswerItIsTheLibrarysOwnAskedOnce) {
    const std::string out = kntest::ScratchFolder() + "/cursor.out";
    const std::string command = "env -u KINOVIA_DISPLAY " + kntest::TestBinFolder() + "/colourtools_xhelper cursor > " + out;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::string> lines = xtest::ReadLines(out);
    EXPECT_EQ(lines, (std::vector<std::string>{"asked 1", "own cursor"}));
}

} // namespace
