// wavedit on an X server of the test's own: it opens a sound in its
// window, a drag with the pointer selects, keypad + zooms in, Ctrl+Q ends
// it with exit status 0. The screen is kept as a picture.

#include <sys/wait.h>

#include <fstream>

#include <gtest/gtest.h>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace {

TEST(WaveditOnX, OpensSelectsZoomsAndQuits) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    const std::string wav = aetest::SoxSound("on x.wav", 22050, 2, 16, 3.0, "sine 300 sine 500");
    if (wav.empty())
        GTEST_SKIP() << "sox is not installed";
    xtest::XvfbSession server;
    std::string why;
    if (!server.Start("1024x768x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    const std::string folder = kntest::ScratchFolder("x");
    std::ofstream(folder + "/lsan.supp") << "leak:libfontconfig.so\n";
    const pid_t pid = server.Spawn({kntest::TreeFolder() + "/wavedit", wav, "-n"},
                                   {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=none",
                                    "LSAN_OPTIONS=suppressions=" + folder + "/lsan.supp"},
                                   folder + "/wavedit.out", folder + "/wavedit.err");
    ASSERT_GT(pid, 0);
    const std::string frame = server.Run("xdotool search --sync --onlyvisible --name \"^Wavedit$\" | head -1", 20);
    ASSERT_FALSE(frame.empty()) << "the frame is not on the screen";
    auto shot = [&](const std::string& name) {
        const std::string path = folder + "/" + name;
        server.Run("import -window root " + path, 10);
        return path;
    };
    auto digest = [&](const std::string& path) {
        std::string sum;
        kntest::RunTool({"md5sum", path}, &sum);
        return sum.substr(0, 32);
    };
    // A screenshot taken once the screen differs from the one given: a
    // loaded machine repaints late. After 15 s it is taken as it is.
    auto shotAfterChange = [&](const std::string& name, const std::string& from) {
        std::string path = shot(name);
        for (int i = 0; i < 75 && digest(path) == digest(from); ++i) {
            server.Run("sleep 0.2");
            path = shot(name);
        }
        return path;
    };
    const std::string before = shot("before.png");
    // A drag across the waveform of the document window.
    // The frame stands at the screen's top-left corner.
    server.Run("xdotool mousemove 150 200 mousedown 1 && sleep 0.1 && xdotool mousemove 260 200 && sleep 0.1 && "
               "xdotool mousemove 400 210 && sleep 0.1 && xdotool mouseup 1");
    const std::string selected = shotAfterChange("selected.png", before);
    server.Run("xdotool key KP_Add");
    const std::string zoomed = shotAfterChange("wavedit.png", selected);
    const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR");
    if (keep) {
        kntest::RunTool({"cp", zoomed, std::string(keep) + "/wavedit-x11.png"});
        kntest::RunTool({"cp", selected, std::string(keep) + "/wavedit-x11-selected.png"});
    }
    EXPECT_NE(digest(before), digest(selected)) << "the drag changed nothing on the screen";
    EXPECT_NE(digest(selected), digest(zoomed)) << "keypad + changed nothing on the screen";
    server.Run("xdotool key ctrl+q");
    int status = -1;
    EXPECT_TRUE(xtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
