// ppphost on an X server of the test's own, in X windows: the web page
// written through the Output menu, and the DV recording wizard's Next and
// Cancel. An input script plays the user; xdotool finds the windows on the
// X screen, where a screenshot of each page is taken.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/display/tests/XvfbSession.h"
#include "platform/suite/z32video/tests/DvMovies.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

class PppHostOnX : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing;
        if (!xtest::HaveTools(&missing))
            GTEST_SKIP() << "missing " << missing;
        std::string why;
        if (!server.Start("1024x768x24", {}, &why))
            GTEST_SKIP() << "no X server: " << why;
        folder = kntest::ScratchFolder("x");
        std::ofstream(folder + "/lsan.supp") << "leak:libfontconfig.so\n";
    }
    pid_t Start(const std::vector<std::string>& arguments, std::vector<std::string> env, const std::string& script) {
        std::ofstream(folder + "/run.script") << script;
        env.push_back("KINOVIA_INPUT_SCRIPT=" + folder + "/run.script");
        env.push_back("OUT=" + folder);
        std::vector<std::string> argv = {KN_PPPHOST};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<std::string> all = {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=null",
                                        "LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp"};
        all.insert(all.end(), env.begin(), env.end());
        return server.Spawn(argv, all, folder + "/ppphost.out", folder + "/ppphost.err");
    }
    // The id of the first visible window of that title, waiting for it at
    // most 20 seconds. A search ends early, with nothing, when a window it
    // looks at goes away meanwhile (an X error), so it is asked again.
    std::string Window(const std::string& title) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string id;
        while (id.empty() && std::chrono::steady_clock::now() < end) {
            id = server.Run("xdotool search --sync --onlyvisible --name \"" + title + "\" | head -1", 20);
            while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
                id.pop_back();
        }
        return id;
    }
    void Shot(const std::string& name) {
        server.Run("sleep 0.5; import -window root " + folder + "/" + name, 10);
        if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
            kntest::RunTool({"cp", folder + "/" + name, std::string(keep) + "/" + name});
    }
    xtest::XvfbSession server;
    std::string folder;
};

TEST_F(PppHostOnX, WebPageThroughTheOutputMenu) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const std::string movie = folder + "/on x.avi";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=320x240:rate=25", "-t", "0.4", "-c:v", "mjpeg", movie}),
              0);
    kntest::OpenerStub opener;
    const pid_t pid = Start({movie}, {}, R"(timeout 30
wait ppphost - *
menu Output>Web Page
answer Yes
wait Save As
sleep 1500
set #1152 $OUT/page.htm
click #1
gone Save As
key Alt+F4
)");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(Window("^Save As$").empty()) << "the save dialog is not on the X screen";
    Shot("ppphost-x11-save.png");
    EXPECT_EQ(server.Wait(pid, 30000), 0);
    EXPECT_TRUE(fs::exists(folder + "/page.htm"));
    EXPECT_EQ(opener.Opened("page.htm"), folder + "/page.htm");
}

TEST_F(PppHostOnX, DvWizardNextAndCancel) {
    std::string error;
    ASSERT_TRUE(viotest::MakeRawDv(folder + "/clip.dv", 25, true, &error)) << error;
    ASSERT_TRUE(viotest::WrapType1Avi(folder + "/clip.dv", folder + "/clip.avi", true, &error)) << error;
    ASSERT_TRUE(viotest::MakeRawDv(folder + "/tape.dv", 25, true, &error)) << error;
    const pid_t pid = Start({"--plugin", "dvrecplug", folder + "/clip.avi"},
                            {"KINOVIA_1394=sim:" + folder + "/tape.dv,pal", "KINOVIA_VIDEO_IN=none"}, R"(timeout 30
wait DV Recording - Preview Window
sleep 1500
click #12324
wait DV Recording - Record Window
sleep 1500
click Cancel
gone DV Recording*
)");
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(Window("^DV Recording - Preview Window$").empty()) << "the wizard is not on the X screen";
    Shot("dvrec-x11-page1.png");
    ASSERT_FALSE(Window("^DV Recording - Record Window$").empty()) << "page 2 did not come";
    Shot("dvrec-x11-page2.png");
    // Cancel ends the wizard; the plug-in has run, so the host ends with 0.
    EXPECT_EQ(server.Wait(pid, 30000), 0);
}

} // namespace
