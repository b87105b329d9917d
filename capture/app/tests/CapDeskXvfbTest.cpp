// capdesk on an X server of the test's own: the Capture menu opens the
// options sheet, the file name is typed into it and Enter starts a 2-second
// capture of the synthetic camera, which is filed in the library and
// played; Alt+F4 ends the program with status 0. The take is read by
// ffprobe and its frame numbers, the hive by the program's profile, and
// screenshots are kept. A damaged file named on the command line is refused
// with the program's message and leaves it running. (Each run takes
// seconds: a server, the program and a real-time capture.)

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "capture/app/tests/CapDeskFixture.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/GalleryLibrary.h"
#include "platform/display/tests/XvfbSession.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

class CapDeskOnX : public CapDeskTest {
public:
    void SetUp() override {
        CapDeskTest::SetUp();
        std::string missing;
        if (!xtest::HaveTools(&missing))
            GTEST_SKIP() << "missing " << missing;
        std::string why;
        if (!server.Start("1024x768x24", {}, &why))
            GTEST_SKIP() << "no X server: " << why;
        folder = kntest::ScratchFolder("x");
        std::ofstream(folder + "/lsan.supp") << "leak:libfontconfig.so\n";
    }
    pid_t Spawn(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {KN_CAPDESK};
        argv.insert(argv.end(), args.begin(), args.end());
        return server.Spawn(argv,
                            {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=null", "KINOVIA_VIDEO_IN=sim:size=320x240,fps=25",
                             "LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp"},
                            folder + "/capdesk.out", folder + "/capdesk.err");
    }
    // The id of the first visible window whose title matches, waiting at
    // most `seconds`.
    std::string Window(const std::string& title, int seconds = 20) {
        std::string id;
        xtest::WaitFor(
            [&] {
                id = server.Run("xdotool search --onlyvisible --name '" + title + "' | head -1");
                return !id.empty();
            },
            seconds * 1000);
        while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
            id.pop_back();
        return id;
    }
    std::string Shot(const std::string& id, const std::string& name) {
        const std::string path = folder + "/" + name;
        server.Run("import -window " + id + " " + path, 20);
        if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
            kntest::RunTool({"cp", path, std::string(keep) + "/" + name});
        return path;
    }
    // Alt+F4 to the window (again when a loaded server lost the key) and
    // the program's exit status; -1 when it did not end.
    int Close(pid_t pid, const std::string& window) {
        int status = -1;
        for (int attempt = 0; attempt < 3; ++attempt) {
            server.Run("xdotool windowfocus --sync " + window + " key --clearmodifiers alt+F4");
            if (xtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000))
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        server.Stop(pid);
        return -1;
    }
    std::string Log() {
        std::ifstream in(folder + "/capdesk.err");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    xtest::XvfbSession server;
    std::string folder;
};

}  // namespace

TEST_F(CapDeskOnX, CapturesThroughTheSheetFilesAndPlays) {
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    Preset(kSecPref, "Setting", 1);
    Preset(kSecCapture, "HitOK", 0);
    Preset(kSecCapture, "Time", 2);
    Preset(kSecCapture, "FrameRate", 25);
    Preset(kSecCapture, "RateOrd", 2);  // "25" of the sheet's list
    Preset(kSecCapture, "CapSaveLib", 1);
    Preset(kSecCapture, "OpenAvi", 1);
    Preset(kSecCapture, "Autonaming", 0);
    const std::string take = out + "/take.avi";
    const pid_t pid = Spawn({"-n"});
    ASSERT_GT(pid, 0);
    const std::string main = Window("^Video Capture - Preview$");
    ASSERT_FALSE(main.empty()) << "the preview did not come up\n" << Log();
    server.Run("sleep 1");
    Shot(main, "capdesk-x11-preview.png");

    // Capture > Capture Video... through the menu's keys.
    // The menu bar stands under the caption; Capture is its third title and
    // Capture Video the first item of its popup.
    server.Run("xdotool mousemove --window " + main + " 108 32 click 1");
    server.Run("sleep 0.5");
    Shot(main, "capdesk-x11-menu.png");
    server.Run("xdotool mousemove --window " + main + " 140 52 click 1");
    const std::string sheet = Window("^Capture Video$");
    ASSERT_FALSE(sheet.empty()) << "the options sheet did not open\n" << Log();
    server.Run("sleep 0.5");
    Shot(sheet, "capdesk-x11-sheet.png");
    // A click into the File field, its text cleared, the name typed.
    server.Run("xdotool mousemove --window " + sheet + " 190 240 click 1 && sleep 0.2 && xdotool key End && "
               "xdotool key --repeat 40 BackSpace && xdotool type --delay 5 '" + take +
               "' && sleep 0.2 && xdotool key Return");

    // The take opens for playback once it is filed.
    const std::string playing = Window("^Video Capture - take.avi$", 40);
    ASSERT_FALSE(playing.empty()) << "the take was not opened\n" << Log();
    server.Run("sleep 2.5");
    const std::string shot = Shot(playing, "capdesk-x11.png");
    const std::string colours = server.Run("convert " + shot + " -format %k info:");
    EXPECT_GT(std::atoi(colours.c_str()), 8) << "colours in the screenshot: " << colours;
    EXPECT_EQ(Close(pid, playing), 0) << Log();

    std::string probe;
    ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                               "stream=width,height,nb_read_frames", "-of", "default=nw=1", take},
                              &probe),
              0);
    EXPECT_NE(probe.find("width=320"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=240"), std::string::npos) << probe;
    const size_t at = probe.find("nb_read_frames=");
    ASSERT_NE(at, std::string::npos) << probe;
    EXPECT_NEAR(std::atoi(probe.c_str() + at + 15), 50, 1) << probe;
    ExpectFramesInOrder(take);

    // The sheet's values are in the hive.
    CVCapApp reader;
    UseTheProgramsProfile(reader);
    EXPECT_EQ(std::string(reader.GetProfileString(kSecCapture, "File", "").GetString()), take);
    EXPECT_EQ(reader.GetProfileInt(kSecCapture, "Time", 0), 2u);
    EXPECT_EQ(reader.GetProfileInt(kSecCapture, "CapSaveLib", 0), 1u);
}

// A damaged movie named at the start: the program's message box over the
// empty playback view, and the program still runs.
TEST_F(CapDeskOnX, ADamagedMovieAtTheStartIsRefused) {
    const std::string bad = out + "/damaged.avi";
    const char head[] = {'R', 'I', 'F', 'F', 0x50, 0, 0, 0, 'A', 'V', 'I', ' ',
                         'L', 'I', 'S', 'T', '\xff', '\xff', '\xff', 0x7f};
    std::ofstream(bad, std::ios::binary).write(head, sizeof head) << std::string(64, '\x01');
    const pid_t pid = Spawn({"-n", bad});
    ASSERT_GT(pid, 0);
    const std::string box = Window("^Video Capture$");
    ASSERT_FALSE(box.empty()) << "no message\n" << Log();
    Shot(box, "capdesk-x11-damaged.png");
    // The program is still there behind its box.
    EXPECT_FALSE(Window("^Video Capture - \\(Untitled\\)$").empty()) << Log();
    EXPECT_EQ(server.Wait(pid, 500), -1) << "the program is still running";
    server.Stop(pid);
}
