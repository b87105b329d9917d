// The preview on a real X server: this test program runs itself once more
// on an Xvfb of its own with KINOVIA_DISPLAY=x11; that run switches a
// document to preview at half size with Ctrl+D and Ctrl+2, takes the main
// window's picture from the server and finds the frame in it by its black
// border: inside the white ring it must be the renderer's frame exactly.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/display/Display.h"
#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

// Tells the two runs apart. The pixel test goes ahead only when this is true and the launching
// test only when it is false, so the inner run cannot start another server and another run.
bool OnX() {
    const char* d = std::getenv("KINOVIA_DISPLAY");
    return d && !std::strcmp(d, "x11");
}

// Collects what the command prints, in pieces of up to 255 characters. The exit status is dropped,
// and a failed popen looks like a command that printed nothing, so the caller has to test for an
// empty result.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

TEST_F(ViewTest, OnAnXServerThePreviewIsTheRenderersFrame) {
    if (!OnX())
        GTEST_SKIP() << "runs on the X server the next test starts";
    CVxView* view = NewView(200, 150, 1.0);
    ASSERT_NE(view, nullptr);
    AddSampleObjects(view->GetDocument());
    Drain();
    view->SetFocus();
    driver.PressKey('D', kn::TestDriver::Control);
    driver.PressKey('2', kn::TestDriver::Control);
    Drain();
    ASSERT_EQ(view->m_nDisplayMode, VXMODE_PREVIEW);
    ASSERT_EQ(view->fnGetZoom(), -2);
    driver.Snapshot(frame->m_hWnd); // everything painted
    ::GdiFlush();                    // and shown on the server
    ::usleep(200000);
    // The search waits for a matching window to appear, and timeout ends that wait after ten
    // seconds. Only the first match is kept; its trailing newline is cut off before the id goes
    // into the import command.
    const std::string id = Output("timeout 10 xdotool search --sync --name '^Vectoria' | head -1");
    ASSERT_FALSE(id.empty());
    const std::string shot = kntest::ScratchFolder("x11") + "/preview-on-x.png";
    ASSERT_EQ(std::system(("import -window " + id.substr(0, id.find('\n')) + " '" + shot + "'").c_str()), 0);
    kn::Surface image;
    ASSERT_TRUE(kn::LoadPng(shot, image));
    if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
        std::filesystem::copy_file(shot, std::string(keep) + "/vx-preview-on-x.png",
                                   std::filesystem::copy_options::overwrite_existing);
    // The frame: a black ring of the zoomed frame plus one pixel each side.
    const CSize fs = view->fnGetZoomedFrameSize(-2);
    // The mask drops the top byte, so only the colour decides.
    auto black = [&](int x, int y) { return (image.Pixel(x, y) & 0xFFFFFF) == 0; };
    // Takes the border's top left corner. With fs.cx at 100 and x0 at 10, the side columns are 10
    // and 111, leaving 11 to 110 for the frame.
    auto ringAt = [&](int x0, int y0) {
        const int x1 = x0 + fs.cx + 1, y1 = y0 + fs.cy + 1;
        for (int x = x0; x <= x1; ++x)
            if (!black(x, y0) || !black(x, y1))
                return false;
        for (int y = y0; y <= y1; ++y)
            if (!black(x0, y) || !black(x1, y))
                return false;
        return true;
    };
    int fx = -1, fy = -1;
    // The bounds keep the far border inside the picture. The break leaves only the inner loop, so
    // the fx < 0 condition is what ends the outer one.
    for (int y = 0; y + fs.cy + 1 < image.Height() && fx < 0; ++y)
        for (int x = 0; x + fs.cx + 1 < image.Width(); ++x)
            if (black(x, y) && ringAt(x, y)) {
                // One step in from the border corner is the frame's own pixel 0,0.
                fx = x + 1;
                fy = y + 1;
                break;
            }
    ASSERT_GE(fx, 0) << "no black frame border in " << shot;
    const ViewTest::Reference ref = PreviewReference(view);
    int wrong = 0;
    for (int y = 0; y < fs.cy; ++y)
        for (int x = 0; x < fs.cx; ++x) {
            const uint32_t got = image.Pixel(fx + x, fy + y) & 0xFFFFFF;
            // The frame's outermost pixels are expected white whatever the reference holds there.
            const bool ring = x == 0 || y == 0 || x == fs.cx - 1 || y == fs.cy - 1;
            const uint32_t want = ring ? 0xFFFFFF : ref.at(x, y);
            // Every mismatch is counted, but only the first four are printed.
            if (got != want && ++wrong < 5)
                ADD_FAILURE() << "frame pixel " << x << "," << y << ": " << std::hex << got << " != " << want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(ViewOnX, ThePixelTestRunsOnAnXServer) {
    if (OnX())
        GTEST_SKIP() << "this is the run on the server";
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1280x1024x24", {}, &why))
        GTEST_SKIP() << why;
    char self[PATH_MAX] = {0};
    // readlink writes no terminator; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string root = kntest::RootFolder();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // inner run reads it.
    std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\nleak:libX11.so\n";
    const pid_t run = x.Spawn({self, "--gtest_filter=ViewTest.OnAnXServerThePreviewIsTheRenderersFrame"},
                              {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root,
                               "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp"},
                              root + "/out.txt", root + "/err.txt");
    const int status = x.Wait(run, 90000);
    std::ifstream out(root + "/out.txt");
    const std::string text{std::istreambuf_iterator<char>(out), {}};
    EXPECT_EQ(status, 0) << text;
    // A skipped test also exits with 0, so the status alone would not show that the pixels were
    // compared.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

} // namespace
