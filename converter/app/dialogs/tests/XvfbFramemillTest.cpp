// The program on an X server of the test's own, as a user drives it: a
// click on the Define Output button where it is laid out, the output name
// typed and Enter, F9, and Alt+F4 once the run is over.

#include <filesystem>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "converter/app/model/tests/AppTestSupport.h"
#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace {

// The main window's client size and the Define Output button's middle in it.
constexpr int kClientWidth = 792, kClientHeight = 504;
constexpr int kButtonX = 266 + 16, kButtonY = 282 + 16;

TEST(FramemillOnXvfb, DefineOutputByMouseAndKeysThenConvert) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    if (!apptest::HaveTool("ffmpeg") || !apptest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    const std::string root = kntest::RootFolder() + "/xvfb";
    std::filesystem::create_directories(root + "/windows");
    apptest::WriteBytes(root + "/windows/Movimill.ini", "[Local]\r\nPlayOutput=0\r\n");
    const std::string movie = root + "/clip.avi", out = root + "/out.avi";
    int status = -1;
    apptest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=10 -t 1 -c:v mjpeg '" + movie + "'",
                 &status);
    ASSERT_EQ(status, 0);
    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1280x1024x24", {}, &why))
        GTEST_SKIP() << why;
    apptest::WriteBytes(root + "/lsan.supp", "leak:libfontconfig.so\n");
    const pid_t program = x.Spawn({KN_FRAMEMILL, "/Open:" + movie},
                                  {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "KINOVIA_AUDIO=null",
                                   "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp"},
                                  root + "/out.txt", root + "/err.txt");
    auto err = [&] { return apptest::ReadBytes(root + "/err.txt"); };
    const std::string id = x.Run("timeout 20 xdotool search --sync --name '^Movimill 2.3.4$' | head -1", 25);
    ASSERT_FALSE(id.empty()) << err();
    const std::string window = id.substr(0, id.find_first_of("\r\n"));
    // Our own frame is inside the X window: the client area is its bottom
    // part, with the same border left, right and below.
    std::istringstream geometry(x.Run("xdotool getwindowgeometry --shell " + window, 10));
    int width = 0, height = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("WIDTH=", 0) == 0)
            width = std::stoi(line.substr(6));
        if (line.rfind("HEIGHT=", 0) == 0)
            height = std::stoi(line.substr(7));
    }
    ASSERT_GT(width, kClientWidth) << "window " << width << " x " << height;
    const int border = (width - kClientWidth) / 2;
    const int top = height - kClientHeight - border;
    x.Run("xdotool mousemove --sync --window " + window + " " + std::to_string(border + kButtonX) + " " +
              std::to_string(top + kButtonY) + " click 1",
          10);
    const std::string dialog = x.Run("timeout 20 xdotool search --sync --name '^Define Output$' | head -1", 25);
    ASSERT_FALSE(dialog.empty()) << err();
    x.Run("xdotool windowfocus --sync " + dialog.substr(0, dialog.find_first_of("\r\n")) + " type --delay 5 '" +
              out + "'",
          20);
    x.Run("xdotool key Return", 10);
    ASSERT_TRUE(xtest::WaitFor([&] { return x.Run("xdotool search --name '^Define Output$'", 5).empty(); }, 20000))
        << err();
    x.Run("xdotool windowfocus --sync " + window + " key F9", 10);
    // The run's window comes and goes; then the output is complete.
    ASSERT_TRUE(xtest::WaitFor([&] { return std::filesystem::exists(out); }, 30000)) << err();
    ASSERT_TRUE(xtest::WaitFor([&] { return x.Run("xdotool search --name '^Creating Output File$'", 5).empty(); },
                               60000))
        << err();
    const std::string shot = root + "/framemill-x11.png";
    x.Run("import -window " + window + " '" + shot + "'", 10);
    if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"); keep && *keep) {
        std::error_code ec;
        std::filesystem::create_directories(keep, ec);
        std::filesystem::copy_file(shot, std::string(keep) + "/framemill-x11.png",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
    x.Run("xdotool windowfocus --sync " + window + " key alt+F4", 10);
    EXPECT_EQ(x.Wait(program, 20000), 0) << err();
    const std::string probe =
        apptest::Run("ffprobe -v error -show_entries stream=codec_type,nb_frames -of default=nw=1 '" + out + "'");
    EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_frames=10"), std::string::npos) << probe;
}

} // namespace
