// The object clipboard on a real X server: this test program runs itself
// once more on an Xvfb of its own with KINOVIA_DISPLAY=x11, and that run
// copies objects and reads them back through xclip as another program
// would, then takes a damaged block from xclip and pastes it.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/display/tests/XvfbSession.h"
#include "platform/suite/z32clpbd/FX3Clip.h"
#include "platform/user/Clipboard.h"
#include "tests/TestSupport.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/view/tests/UndoFixture.h"

namespace {

// Tells the two runs of this program apart; an unset variable means the ordinary run.
bool OnX() {
    const char* d = std::getenv("KINOVIA_DISPLAY");
    return d && !std::strcmp(d, "x11");
}

// What a command prints, bytes as they come.
Bytes Output(const std::string& command) {
    // The exit status is dropped and a failed start gives no bytes, so callers notice a failing
    // command only by its output.
    Bytes out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        BYTE buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.insert(out.end(), buf, buf + n);
        ::pclose(p);
    }
    return out;
}

// The inner quotes are for the shell, since the type contains spaces.
const char* const kType = "'application/x-kinovia-Quarro VX data'";

TEST_F(UndoTest, OnAnXServerOtherProgramsReadTheCopyAndCannotPasteDamage) {
    if (!OnX())
        GTEST_SKIP() << "runs on the X server the next test starts";
    // The same time goes into the expected block and the expected picture below.
    ASSERT_TRUE(doc->fnGoTo(0.5));
    Select({0, 1});
    Command(33105);
    const Bytes expected = ArchivedBlock({0, 1}, 0.5);

    // The timeout ends xclip after ten seconds, so an unanswered request shows up as a mismatch
    // instead of a hang.
    const Bytes block = Output(std::string("timeout 10 xclip -selection clipboard -o -t ") + kType);
    EXPECT_TRUE(block == expected) << block.size() << " bytes, " << expected.size() << " expected";

    // The picture as PNG: the selection's size.
    CBuf image, mask;
    {
        CvxObjs list(0.5);
        list.Add(doc->m_objs.fnGetObj(0));
        list.Add(doc->m_objs.fnGetObj(1));
        ASSERT_TRUE(list.fnGetImage(image, mask, 0.5));
        // The list only borrows the document's objects, so it is emptied before it is destroyed.
        list.fnRemoveAll();
    }
    int w = 0, h = 0, bpp = 0;
    buf32GetWHU(image, &w, &h, &bpp);
    image.bufFree();
    mask.bufFree();
    const std::string png = kntest::ScratchFolder("x11clip") + "/copy.png";
    // The shell sends the picture into the file, so nothing comes back here.
    Output("timeout 10 xclip -selection clipboard -o -t image/png > '" + png + "'");
    const Bytes size = Output("identify -format '%w %h' '" + png + "'");
    EXPECT_EQ(std::string(size.begin(), size.end()), std::to_string(w) + " " + std::to_string(h));

    // Another program's damaged block: Ctrl+V pastes nothing.
    const std::string junk = kntest::ScratchFolder("x11clip") + "/junk.blk";
    {
        const Bytes bytes = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01};
        // The temporary stream closes at the end of the statement, so the file is complete before
        // xclip reads it.
        std::ofstream(junk, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // With -i xclip stays in the background to serve the selection, so the call returns while it
    // still owns the clipboard.
    ASSERT_EQ(std::system((std::string("xclip -selection clipboard -i -t ") + kType + " '" + junk + "'").c_str()), 0);
    bool foreign = false;
    // The change of owner arrives as an event, so messages are pumped for about five seconds at
    // most (100 waits of 50 ms). No owner window together with an available object format means
    // the data comes from outside.
    for (int i = 0; i < 100 && !foreign; ++i) {
        driver.PumpUntilIdle();
        foreign = ::GetClipboardOwner() == nullptr && IsObjectClipboardAvailable();
        if (!foreign)
            ::usleep(50000);
    }
    ASSERT_TRUE(foreign) << "xclip holds the clipboard";
    const Bytes s0 = S();
    // The key press goes to the focused window, so the view needs the focus for Ctrl+V to reach
    // it.
    view->SetFocus();
    driver.PressKey('V', kn::TestDriver::Control);
    Drain();
    EXPECT_TRUE(S() == s0);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), 0);
    // Taking the clipboard back ends xclip.
    ASSERT_TRUE(::OpenClipboard(view->m_hWnd));
    ::EmptyClipboard();
    ::CloseClipboard();
}

TEST(ClipboardOnX, TheClipboardTestRunsOnAnXServer) {
    if (OnX())
        GTEST_SKIP() << "this is the run on the server";
    std::string missing;
    // When HaveTools succeeds, missing stays empty and identify is the absent tool.
    if (!xtest::HaveTools(&missing) || !kntest::HaveTool("identify"))
        GTEST_SKIP() << "missing " << (missing.empty() ? "identify" : missing);
    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1280x1024x24", {}, &why))
        GTEST_SKIP() << why;
    char self[PATH_MAX] = {0};
    // readlink writes no terminator, so the zeroed buffer and the byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string root = kntest::RootFolder();
    std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\nleak:libX11.so\n";
    // The filter must match the test's name above exactly.
    const pid_t run =
        x.Spawn({self, "--gtest_filter=UndoTest.OnAnXServerOtherProgramsReadTheCopyAndCannotPasteDamage"},
                {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp"},
                root + "/clip-out.txt", root + "/clip-err.txt");
    const int status = x.Wait(run, 90000);
    std::ifstream out(root + "/clip-out.txt");
    const std::string text{std::istreambuf_iterator<char>(out), {}};
    EXPECT_EQ(status, 0) << text;
    // Exit status 0 is not enough: a filter that matches nothing or a skipped test also exits with
    // 0, but then the count of passed tests is 0.
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

} // namespace
