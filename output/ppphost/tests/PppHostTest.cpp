// The output plug-in host: which modules it takes, the order of its calls,
// its answer to the plug-ins, and the program run end to end on the
// headless display with an input script.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/htmlexport/tests/PageReader.h"
#include "output/ppphost/PppHost.h"
#include "platform/kernel/Root.h"
#include "platform/suite/z32video/tests/DvMovies.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Menus.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks the host at two levels. The PppHostTest cases call the host class directly and load a
// recording plug-in, whose log file shows which calls arrived and in what order. The
// PppHostProgramTest cases start the built program as a child process, mostly with an input
// script, and judge it by exit status, output and the files it leaves. Settings travel through
// environment variables, so they have to be set before the plug-in or the program runs, and
// removed afterwards.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string WindowsIni() {
    char folder[1024] = {0};
    GetWindowsDirectory(folder, sizeof folder);
    return std::string(folder) + "/QUARRO32.INI";
}

class PppHostTest : public ::testing::Test {
protected:
    // The plug-in only appends to the log, so the exact comparison of its lines needs a file that
    // starts out absent or empty. The error record is reset so that an error found later comes
    // from the test's own load.
    void SetUp() override {
        log = kntest::RootFolder() + "/calls.log";
        setenv("PPP_TEST_LOG", log.c_str(), 1);
        c32ResetDLLErrInfo();
    }
    void TearDown() override { unsetenv("PPP_TEST_LOG"); }
    std::string log;
};

TEST_F(PppHostTest, SkipsAModuleWithoutAnEntryPointAndKeepsTheCallOrder) {
    PppHost host;
    // The folder holds two builds of the recording plug-in; the one without zpppOpen is refused,
    // which leaves 1.
    ASSERT_EQ(host.LoadPlugins(PPP_TEST_PLUGINS), 1);
    char text[C32_ERRTEXT_SIZE] = {0};
    int module = 0;
    EXPECT_EQ(c32GetDLLErrorInfo(text, nullptr, nullptr, &module, nullptr, nullptr), 4029);
    EXPECT_EQ(module, PPPHOST_MODULE);
    EXPECT_NE(std::string(text).find("noopenppp.ppp"), std::string::npos) << text;
    ASSERT_EQ(host.Plugins().size(), 1u);
    EXPECT_STREQ(host.Plugins()[0].descriptor.szRefName, "RECORDER");
    EXPECT_EQ(host.Plugins()[0].path, std::string(PPP_TEST_PLUGINS) + "/recordppp.ppp");
    EXPECT_EQ(host.Find("RECORDER"), 0);
    EXPECT_EQ(host.Find("recordppp"), 0);
    EXPECT_EQ(host.Find("noopenppp"), -1);

    EXPECT_EQ(host.Run(0, nullptr, "/m/clip.avi", 320, 240), 1);
    // "express" comes from LoadPlugins, the other two lines from Run. The host=1 and the path show
    // that the plug-in could call back into HostProc while its open was still running.
    EXPECT_EQ(ReadLines(log), (std::vector<std::string>{
                                  "express", "open /m/clip.avi 320 240 host=1 " + WindowsIni(), "close"}));
    // The procedure handed out in open is still stored, and can be called, after Run has closed
    // the plug-in.
    ASSERT_NE(host.Plugins()[0].procedure, nullptr);
    EXPECT_EQ(host.Plugins()[0].procedure(0, 0), 1);
    EXPECT_EQ(host.Run(5, nullptr, "/m/clip.avi", 320, 240), 0);
}

TEST_F(PppHostTest, AnswersOnlyTheSettingsFileRequest) {
    char buffer[PPP_HOST_BUFFERSIZE];
    // Filling the buffer with 'x' leaves no zero byte in it, so the comparison holds only if
    // HostProc writes the terminator itself.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(PppHost::HostProc(PPP_HOST_SETTINGSFILE, 0, buffer, 0), 1);
    EXPECT_EQ(std::string(buffer), WindowsIni());
    EXPECT_EQ(PppHost::HostProc(0x10001, 0, buffer, 0), 0);
    EXPECT_EQ(PppHost::HostProc(PPP_HOST_SETTINGSFILE, 0, nullptr, 0), 0);
}

TEST_F(PppHostTest, OutputMenuListsTheInstalledPlugins) {
    PppHost host;
    ASSERT_GE(host.LoadPlugins(kntest::TreeFolder() + "/ppp_plug"), 1);
    // The folder may hold several plug-ins, so the index is looked up and not assumed; with index
    // 2 the menu command would be 102.
    const int web = host.Find("QUARRO3PHTML");
    ASSERT_GE(web, 0);
    EXPECT_EQ(host.Find("htmlexport"), web);
    HMENU menu = host.OutputMenu();
    char text[80] = {0};
    GetMenuString(menu, PPPHOST_FIRSTCOMMAND + web, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Web Page");
    // The menu was never attached to a window, which would have destroyed it, so the test does.
    DestroyMenu(menu);
}

// ppphost as a user runs it, on the headless display with a script: the
// Output menu, Web Page, Yes, a name in the save dialog; the page lands in
// $OUT and names the movie as text.
class PppHostProgramTest : public ::testing::Test {
protected:
    // The shell is there to merge stderr into the captured output; the second "sh" is its $0, so
    // "$@" starts at env and each argument stays whole, spaces and quotes included. A run that
    // hangs is ended by timeout after 60 seconds.
    int Run(const std::vector<std::string>& arguments, const std::string& script, std::string* output) {
        const std::string root = kntest::RootFolder();
        // Leaks reported inside fontconfig would otherwise change the exit status that the tests
        // compare.
        std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\n";
        std::vector<std::string> command = {"sh", "-c", "exec \"$@\" 2>&1", "sh", "env", "-u", "KINOVIA_DISPLAY", "KINOVIA_ROOT=" + root,
                                            "KINOVIA_AUDIO=null", "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp",
                                            "OUT=" + out};
        // The variable has to be added before timeout and the program, because env takes what
        // follows the program name as arguments.
        if (!script.empty()) {
            std::ofstream(root + "/run.script") << script;
            command.push_back("KINOVIA_INPUT_SCRIPT=" + root + "/run.script");
        }
        command.insert(command.end(), {"timeout", "60", KN_PPPHOST});
        command.insert(command.end(), arguments.begin(), arguments.end());
        return kntest::RunTool(command, output);
    }
    void SetUp() override { out = kntest::ScratchFolder("out"); }
    std::string out;
};

TEST_F(PppHostProgramTest, WebPageThroughTheOutputMenu) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is missing";
    const std::string movies = kntest::ScratchFolder("movies");
    // Spaces, angle brackets, an ampersand and quotes make the name one that HTML has to escape.
    const std::string movie = movies + "/my <clip> & \"friends\".avi";
    // 0.4 seconds at 25 frames a second give a movie of 10 frames.
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=320x240:rate=25", "-t", "0.4", "-c:v", "mjpeg", movie}),
              0);
    kntest::OpenerStub opener;
    std::string output;
    const int status = Run({movie}, R"(timeout 30
wait ppphost - *
snapshot $OUT/host.png
menu Output>Web Page
answer Yes
wait Save As
set #1152 $OUT/page.htm
click #1
gone Save As
key Alt+F4
)",
                           &output);
    EXPECT_EQ(status, 0) << output;
    const std::string page = out + "/page.htm";
    ASSERT_TRUE(fs::exists(page)) << output;
    EXPECT_EQ(opener.Opened("page.htm"), page);
    std::ifstream in(page, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The page's numbers are larger than the movie's 320x240: 320 + 4 and 240 + 81.
    EXPECT_NE(text.str().find("WIDTH=\"324\" HEIGHT=\"321\""), std::string::npos) << "the size is the movie's";
    if (!pagetest::HaveParser())
        GTEST_SKIP() << "python3 with html5lib is missing";
    const pagetest::ReadPage read = pagetest::ParsePage(page);
    ASSERT_TRUE(read.ok) << read.error;
    // The parser has undone the escaping, so the plain name is expected, relative to the page's
    // folder.
    EXPECT_EQ(read.fileName, "../movies/my <clip> & \"friends\".avi");
}

TEST_F(PppHostProgramTest, CommandLineErrors) {
    std::string output;
    EXPECT_EQ(Run({}, "", &output), 2);
    EXPECT_EQ(Run({"/nowhere/missing.avi"}, "", &output), 2);
    EXPECT_NE(output.find("give WIDTH HEIGHT"), std::string::npos) << output;
    // With the size given the movie is not read, so the run gets as far as looking up the plug-in.
    EXPECT_EQ(Run({"--plugin", "NOSUCH", "/nowhere/missing.avi", "320", "240"}, "", &output), 2);
    EXPECT_NE(output.find("no output plug-in NOSUCH"), std::string::npos) << output;
    EXPECT_EQ(Run({"/nowhere/missing.avi", "320", "x"}, "", &output), 2);
}

// The plug-in opened at once, by its file name: a refused movie ends with 1.
TEST_F(PppHostProgramTest, DirectOpenReportsTheResult) {
    std::string output;
    // The given size keeps the host from opening the movie itself, so the refusal is the
    // plug-in's: Run returns 0, which main turns into 1.
    EXPECT_EQ(Run({"--plugin", "htmlexport", "/m/intro.zis", "320", "240"}, "answer OK\n", &output), 1)
        << output;
    EXPECT_NE(output.find("The source file [/m/intro.zis] is not supported."), std::string::npos) << output;
}

// DV Record through ppphost on the simulated camcorder: Next, RECORD,
// Finish; the tape then holds the movie's 50 frames.
TEST_F(PppHostProgramTest, DvRecordOntoTheSimulatedCamcorder) {
    const std::string movies = kntest::ScratchFolder("dv");
    std::string error;
    // The clip has 50 frames and the first tape 60, so the tape's former content cannot pass for a
    // recording of the clip.
    ASSERT_TRUE(viotest::MakeRawDv(movies + "/clip.dv", 50, true, &error)) << error;
    ASSERT_TRUE(viotest::WrapType1Avi(movies + "/clip.dv", movies + "/clip.avi", true, &error)) << error;
    ASSERT_TRUE(viotest::MakeRawDv(movies + "/tape.dv", 60, true, &error)) << error;
    // No pauses before the transmission and the recording.
    const std::string windows = kntest::RootFolder() + "/windows";
    fs::create_directories(windows);
    std::ofstream(windows + "/dvdevicectl.ini") << "[MainSec]\r\nXmitPause=0\r\nRecordPause=0\r\n";
    // The child inherits these from the test process, as env removes only KINOVIA_DISPLAY; they
    // are unset after the run so that later tests do not see them.
    setenv("KINOVIA_1394", ("sim:" + movies + "/tape.dv,pal").c_str(), 1);
    setenv("KINOVIA_VIDEO_IN", "none", 1);
    std::string output;
    const int status = Run({"--plugin", "dvrecplug", movies + "/clip.avi"}, R"(timeout 60
wait DV Recording - Preview Window
snapshot $OUT/page1.png
click #12324
wait DV Recording - Record Window
snapshot $OUT/page2.png
click #1024
sleep 300
click #12325
gone DV Recording*
)",
                           &output);
    unsetenv("KINOVIA_1394");
    unsetenv("KINOVIA_VIDEO_IN");
    EXPECT_EQ(status, 0) << output;
    std::ifstream tapeFile(movies + "/tape.dv.tape", std::ios::binary), clipFile(movies + "/clip.dv", std::ios::binary);
    std::stringstream tape, clip;
    tape << tapeFile.rdbuf();
    clip << clipFile.rdbuf();
    // A plain true or false comparison follows the size check, so that a difference does not print
    // the whole binary content.
    ASSERT_EQ(tape.str().size(), clip.str().size()) << output;
    EXPECT_TRUE(tape.str() == clip.str());
    if (kntest::HaveTool("ffprobe")) {
        std::string frames;
        kntest::RunTool({"ffprobe", "-v", "error", "-f", "dv", "-count_frames", "-select_streams", "v:0",
                         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", movies + "/tape.dv.tape"},
                        &frames);
        EXPECT_EQ(frames, "50\n");
    }
}

} // namespace
