// The gallery window on an X server of the test's own: it comes up as a
// window of the server with its title, and a screenshot is kept; a
// thumbnail dragged from one program's window onto another program's
// folder tree arrives there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"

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

namespace {

// The "x y" lines another program wrote, once the file is there.
bool ReadPoints(const std::string& file, std::vector<POINT>* points) {
    points->clear();
    FILE* f = std::fopen(file.c_str(), "r");
    if (!f)
        return false;
    long x = 0, y = 0;
    while (std::fscanf(f, "%ld %ld", &x, &y) == 2)
        points->push_back(POINT{static_cast<LONG>(x), static_cast<LONG>(y)});
    std::fclose(f);
    return points->size() == 2;
}

// The names of the items in the gallery file's folder, read afresh.
std::vector<std::string> ItemsOf(const std::string& path, const char* folder) {
    std::vector<std::string> names;
    CZGallery g;
    if (g.OpenFile(path.c_str(), 0) != 1)
        return names;
    CString name(folder);
    CZFolder* f = g.GetSubFolder(name, nullptr);
    if (f && f->GetItemArray())
        for (INT_PTR i = 0; i < f->GetItemArray()->GetSize(); ++i) {
            CZItem* item = f->GetItemArray()->GetAt(i);
            item->TryLoadBB();
            names.emplace_back(item->GetItemName());
        }
    if (f)
        f->CloseStorage(1);
    return names;
}

} // namespace

TEST(GalleryWindowXvfb, AThumbnailDraggedOntoAnotherProgramsTreeArrives) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    xtest::XvfbSession server;
    std::string why;
    if (!server.Start("1280x800x24", {}, &why))
        GTEST_SKIP() << "no X server: " << why;
    std::string folder = kntest::ScratchFolder();
    const std::vector<std::string> env = {"KINOVIA_DISPLAY=x11", "KINOVIA_AUDIO=none"};
    const std::string helper = kntest::TestBinFolder() + "/gallery_window_helper";
    // The target on the left, the source on the right.
    pid_t target = server.Spawn({helper, "show-window", folder + "/b.gal", folder + "/b.points", "40", "40"}, env,
                                folder + "/b.out");
    pid_t source = server.Spawn({helper, "show-window", folder + "/a.gal", folder + "/a.points", "640", "40"},
                                env, folder + "/a.out");
    ASSERT_TRUE(xtest::WaitForLine(folder + "/b.out", "ready", 20000));
    ASSERT_TRUE(xtest::WaitForLine(folder + "/a.out", "ready", 20000));
    std::vector<POINT> a, b;
    ASSERT_TRUE(ReadPoints(folder + "/a.points", &a));
    ASSERT_TRUE(ReadPoints(folder + "/b.points", &b));
    // Both windows must be on the screen before the pointer goes to them.
    ASSERT_TRUE(xtest::WaitFor(
        [&] {
            std::string ids = server.Run("xdotool search --name 'Production Library'");
            return std::count(ids.begin(), ids.end(), '\n') >= 2;
        },
        10000));

    // Press on A's first thumbnail, leave the start rectangle, cross to B's
    // "Stills" folder in steps and let go there.
    POINT from = a[1], to = b[0];
    std::string moves = "xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) +
                        " sleep 0.2 mousedown 1 sleep 0.2";
    for (int i = 1; i <= 10; ++i) {
        long x = from.x + (to.x - from.x) * i / 10, y = from.y + (to.y - from.y) * i / 10;
        moves += " mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1";
    }
    moves += " mousemove " + std::to_string(to.x + 1) + " " + std::to_string(to.y) + " sleep 0.5 mouseup 1";
    int status = -1;
    server.Run(moves, 20, &status);
    EXPECT_EQ(status, 0);

    // B saves the folder as it takes the drop (a read while it writes may
    // see the item before its name).
    const std::vector<std::string> expected{"Intro"};
    std::vector<std::string> arrived;
    xtest::WaitFor(
        [&] {
            arrived = ItemsOf(folder + "/b.gal", "Stills");
            return arrived == expected;
        },
        10000);
    EXPECT_EQ(arrived, expected);
    // A copy: the source keeps its item.
    EXPECT_EQ(ItemsOf(folder + "/a.gal", "Clips").size(), 3u);
    server.Stop(source);
    server.Stop(target);
}
