// The program on an X server of the test's own: it opens a solid-red movie
// named on its command line, shows it in the input preview, and ends with
// Alt+F4 with its geometry written.

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "converter/app/model/tests/AppTestSupport.h"
#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace {

TEST(FramemillOnX, OpensAMovieShowsItAndEndsWithAltF4) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    if (!apptest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string root = kntest::RootFolder();
    const std::string movie = root + "/red.avi";
    int status = -1;
    apptest::Run("ffmpeg -v error -y -f lavfi -i color=c=red:s=160x120:d=1:r=10 -c:v rawvideo -pix_fmt bgr24 '" +
                     movie + "'",
                 &status);
    ASSERT_EQ(status, 0);
    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1280x1024x24", {}, &why))
        GTEST_SKIP() << why;
    // In sanitizer builds the program's leak check passes over fontconfig, as
    // the test programs' does.
    apptest::WriteBytes(root + "/lsan.supp", "leak:libfontconfig.so\n");
    const pid_t program = x.Spawn({KN_FRAMEMILL, "/Open:" + movie},
                                  {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "KINOVIA_AUDIO=null",
                                   "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp"},
                                  root + "/out.txt", root + "/err.txt");
    const std::string id = x.Run("timeout 20 xdotool search --sync --name 'Movimill 2.3.4' | head -1", 25);
    ASSERT_FALSE(id.empty()) << apptest::ReadBytes(root + "/err.txt");
    const std::string window = id.substr(0, id.find_first_of("\r\n"));
    // The preview shows once the command line's file is in.
    const std::string shot = root + "/shot.png";
    bool red = false;
    for (int attempt = 0; attempt < 50 && !red; ++attempt) {
        x.Run("import -window " + window + " '" + shot + "'", 10);
        LONG width = 0, height = 0;
        const auto frames = apptest::ReadFrames(shot, width, height);
        if (frames.empty())
            continue;
        // The bounds of the red pixels and how many there are.
        LONG left = width, right = -1, top = height, bottom = -1, count = 0;
        for (LONG y = 0; y < height; ++y)
            for (LONG yx = 0; yx < width; ++yx) {
                const BYTE* p = frames[0].data() + (static_cast<size_t>(y) * width + yx) * 3;
                if (p[2] > 200 && p[1] < 60 && p[0] < 60) {
                    ++count;
                    left = std::min(left, yx);
                    right = std::max(right, yx);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        red = count >= 100 * 100 && right - left + 1 >= 100 && bottom - top + 1 >= 100;
        if (!red)
            x.Run("sleep 0.2", 5);
    }
    EXPECT_TRUE(red) << "no red area of 100 x 100 in " << shot;
    x.Run("xdotool windowfocus --sync " + window + " key alt+F4", 10);
    EXPECT_EQ(x.Wait(program, 10000), 0) << apptest::ReadBytes(root + "/err.txt");
    const std::string ini = apptest::ReadBytes(root + "/windows/Movimill.ini");
    EXPECT_NE(ini.find("frmMainW="), std::string::npos) << ini;
}

} // namespace
