// The gallery window on an X server of the test's own: it comes up as a
// window of the server with its title, and a screenshot is kept.

#include <gtest/gtest.h>

#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

TEST(GalleryWindowXvfb, ShowsOnAnXServer) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    xtest::XvfbSession server;
    std::string why;
    if (!server.Start("800x600x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    std::string folder = kntest::ScratchFolder();
    std::string out = folder + "/helper.out";
    pid_t pid =
        server.Spawn({kntest::TestBinFolder() + "/gallery_window_helper", "show-window", folder + "/x.gal"},
                     {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=none"}, out);
    ASSERT_TRUE(xtest::WaitForLine(out, "ready", 20000)) << "the window did not come up";
    std::string search;
    ASSERT_TRUE(xtest::WaitFor(
        [&] {
            search = server.Run("xdotool search --name 'Production Library'");
            return !search.empty();
        },
        10000))
        << "no window of that name on the server";
    std::string shot = folder + "/gallery-xvfb.png";
    // Painting may come a moment after the window is mapped: take the
    // picture once the window reports itself viewable.
    std::string id = search.substr(0, search.find('\n'));
    ASSERT_TRUE(xtest::WaitFor(
        [&] { return server.Run("xwininfo -id " + id).find("IsViewable") != std::string::npos; }, 10000));
    int status = -1;
    server.Run("import -window " + id + " " + shot, 20, &status);
    EXPECT_EQ(status, 0);
    if (const char* dir = std::getenv("KINOVIA_SNAPSHOT_DIR"))
        server.Run("cp " + shot + " " + dir + "/");
    std::printf("snapshot: %s\n", shot.c_str());
    server.Stop(pid);
}
