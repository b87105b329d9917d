// VX as a user drives it with its drawing tools, through an input script
// in a fresh root: a rectangle and a six-point star from the Shape tool, a
// freehand stroke, a four-node path closed by a double click; the star
// selected with a band, moved and turned by a typed 30 degrees; one corner
// of the rectangle distorted; a node of the path dragged with the Adjust
// tool; two undos and a redo; Save As. The saved file, read back, holds
// what those steps make; the same steps on an X server of the test's own
// save the same bytes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/display/Display.h"
#include "platform/display/tests/XvfbSession.h"
#include "platform/gdi/Surface.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CWinApp.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"
#include "vector/objects/CvxObj.h"
#include "vector/paths/objects/CzPath.h"
#include "vector/render/CzStyle.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

struct Doc : CVxDoc {
    Doc() { m_bAutoDelete = FALSE; }
};

int RunVx(const std::string& script, const std::string& root, std::string* output) {
    const std::string scriptPath = root + "/run.script";
    std::ofstream(scriptPath) << script;
    setenv("KINOVIA_INPUT_SCRIPT", scriptPath.c_str(), 1);
    VxChildLeakSuppressions();
    const int code = kntest::RunTool({"sh", "-c", "exec \"$0\" 2>&1", KN_VX_PROGRAM}, output);
    unsetenv("KINOVIA_INPUT_SCRIPT");
    unsetenv("LSAN_OPTIONS");
    return code;
}

// The new document is 320 x 240 at zoom 1, its frame 85 and 84 pixels in
// from the view's corner: document point (0, 0) is client pixel (245, 204).
CPointd At(int x, int y) {
    return CPointd(x - 245.0, y - 204.0);
}

// The steps up to the saved file, the view's picture taken before the save.
std::string Steps(const std::string& saved, const std::string& shot) {
    return "timeout 30\n"
           "wait Vectoria\n"
           "menu File>New...\n"
           "wait New\n"
           "click OK\n"
           "gone New\n"
           // Shapes grow from the centre: 80 x 50 and 60 x 60.
           "click #451\n"
           "click #642\n"
           "drag #59648 140 100 180 125\n"
           "click #644\n"
           "set #652 6\n"
           "set #654 30\n"
           "drag #59648 260 110 290 140\n"
           "click #452\n"
           "drag #59648 100 250 200 280 8\n"
           "click #771\n"
           "click #456\n"
           "click #59648 300 200\n"
           "click #59648 360 200\n"
           "click #59648 360 260\n"
           "click #59648 300 260\n"
           "dblclick #59648 301 201\n"
           "click #450\n"
           "drag #59648 225 75 295 150\n"
           "drag #59648 260 80 280 90\n"
           "click #612\n"
           "set #629 30\n"
           "key Enter\n"
           "click #611\n"
           "click #59648 140 75\n"
           "click #615\n"
           "drag #59648 100 75 90 65\n"
           "click #455\n"
           "click #59648 300 200\n"
           "drag #59648 300 200 290 190\n"
           "key Ctrl+Z\n"
           "key Ctrl+Z\n"
           "key Ctrl+Y\n"
           "snapshot " +
           shot +
           "\n"
           "menu File>Save As...\n"
           "wait Save As\n"
           "set #1152 " +
           saved +
           "\n"
           "click Save\n"
           "gone Save As\n";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST(ToolSessionTest, DrawSelectMoveTurnDistortEditUndoAndSave) {
    const std::string root = kntest::RootFolder();
    const std::string shots = kntest::ScratchFolder("shots");
    const std::string saved = kntest::ScratchFolder("out") + "/tools.zvx";
    const std::string script = Steps(saved, shots + "/tools.png") + "key Alt+F4\n";
    std::string output;
    ASSERT_EQ(RunVx(script, root, &output), 0) << output;
    ASSERT_TRUE(std::filesystem::exists(shots + "/tools.png"));

    kn::TestDriver driver;
    CWinApp app{"Vectoria"};
    ASSERT_NE(VxRcGetModule(), nullptr);
    Doc back;
    {
        CFile file;
        ASSERT_TRUE(file.Open(saved.c_str(), CFile::modeRead)) << saved;
        CArchive ar(&file, CArchive::load);
        ar.m_pDocument = &back;
        back.Serialize(ar);
        ar.Close();
    }
    ASSERT_EQ(back.m_objs.fnGetObjNo(), 4);
    const auto path = [&](int i) { return back.m_objs.fnGetObj(i)->fnGetGraphics()->fnGetPath(0); };
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(back.m_objs.fnGetObj(i)->fnGetGraphics()->fnGetPathNo(), 1) << i;

    // The rectangle, its top-left corner distorted (the undone distortion
    // done again): the opposite corner stays.
    CzPath* rect = path(0);
    EXPECT_TRUE(rect->fnIsClosed());
    const CRectd r = rect->fnGetBoundingRect();
    EXPECT_NEAR(r.left, At(90, 65).x, 1e-6);
    EXPECT_NEAR(r.top, At(90, 65).y, 1e-6);
    EXPECT_NEAR(r.right, At(180, 125).x, 1e-6);
    EXPECT_NEAR(r.bottom, At(180, 125).y, 1e-6);

    // The star: twelve nodes round its centre, drawn with a point towards
    // the corner dragged to (45 degrees below the right), moved by (20, 10)
    // and turned 30 degrees counter-clockwise on the screen: the first
    // point 15 degrees below the right (75 had it turned clockwise), the
    // others 60 degrees apart.
    CzPath* star = path(1);
    EXPECT_TRUE(star->fnIsClosed());
    ASSERT_EQ(star->fnGetNodeNo(), 12);
    CPointd centre(0, 0);
    for (int i = 0; i < 12; ++i) {
        centre.x += star->fnGetNode(i)->dptNode.x / 12;
        centre.y += star->fnGetNode(i)->dptNode.y / 12;
    }
    EXPECT_NEAR(centre.x, At(280, 120).x, 1e-6);
    EXPECT_NEAR(centre.y, At(280, 120).y, 1e-6);
    const double kDegree = std::atan(1.0) / 45;
    for (int i = 0; i < 12; i += 2) {
        const tagDPOINT& p = star->fnGetNode(i)->dptNode;
        const double turn = (15 + 60 * (i / 2)) * kDegree;
        const double outer = 30 * std::sqrt(2.0);
        EXPECT_NEAR(p.x, centre.x + outer * std::cos(turn), 1e-6) << i;
        EXPECT_NEAR(p.y, centre.y + outer * std::sin(turn), 1e-6) << i;
    }

    // The freehand stroke, open, from its first sample to its last.
    CzPath* stroke = path(2);
    EXPECT_FALSE(stroke->fnIsClosed());
    ASSERT_GE(stroke->fnGetNodeNo(), 2);
    EXPECT_NEAR(stroke->fnGetStartPoint().x, At(100, 250).x, 1e-6);
    EXPECT_NEAR(stroke->fnGetStartPoint().y, At(100, 250).y, 1e-6);
    EXPECT_NEAR(stroke->fnGetEndPoint().x, At(200, 280).x, 1e-6);
    EXPECT_NEAR(stroke->fnGetEndPoint().y, At(200, 280).y, 1e-6);

    // The path: four nodes, closed without a fifth on its first, the node
    // drag undone.
    CzPath* square = path(3);
    EXPECT_TRUE(square->fnIsClosed());
    ASSERT_EQ(square->fnGetNodeNo(), 4);
    const CPointd corners[] = {At(300, 200), At(360, 200), At(360, 260), At(300, 260)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(square->fnGetNode(i)->dptNode.x, corners[i].x, 1e-6) << i;
        EXPECT_NEAR(square->fnGetNode(i)->dptNode.y, corners[i].y, 1e-6) << i;
    }
    // Every object has the default style: the same style as each other.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(*back.m_objs.fnGetObj(i)->fnGetGraphics()->fnGetStyle() ==
                    *back.m_objs.fnGetObj(0)->fnGetGraphics()->fnGetStyle())
            << i;
    back.m_objs.fnDeleteAll();
}

// The same steps on an X server of the test's own, the program showing its
// windows there: the saved file is byte for byte the one of the run without
// a screen, and one picture of the screen is taken while VX is up.
TEST(ToolSessionTest, OnAnXServerTheSameStepsSaveTheSameFile) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    const std::string root = kntest::RootFolder();
    const std::string plain = kntest::ScratchFolder("plain") + "/tools.zvx";
    std::string output;
    ASSERT_EQ(
        RunVx(Steps(plain, kntest::ScratchFolder("plain") + "/tools.png") + "key Alt+F4\n", root, &output), 0)
        << output;
    const std::string want = ReadAll(plain);
    ASSERT_FALSE(want.empty());

    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1280x1024x24", {}, &why))
        GTEST_SKIP() << why;
    const std::string home = kntest::ScratchFolder("x11");
    const std::string saved = home + "/tools.zvx";
    // A pause after the save, for the picture of the screen.
    std::ofstream(home + "/run.script") << Steps(saved, home + "/view.png") << "sleep 3000\nkey Alt+F4\n";
    std::ofstream(home + "/lsan.supp") << "leak:libfontconfig.so\nleak:libX11.so\n";
    const pid_t vx = x.Spawn({KN_VX_PROGRAM},
                             {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + home,
                              "KINOVIA_INPUT_SCRIPT=" + home + "/run.script",
                              "LSAN_OPTIONS=suppressions=" + home + "/lsan.supp"},
                             home + "/out.txt", home + "/err.txt");
    ASSERT_TRUE(xtest::WaitFor(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(saved, ec) == want.size();
        },
        60000))
        << ReadAll(home + "/err.txt");
    ::usleep(300000);
    const std::string shot = home + "/screen.png";
    x.Run("import -window root '" + shot + "'", 15);
    EXPECT_EQ(x.Wait(vx, 30000), 0) << ReadAll(home + "/err.txt");
    EXPECT_TRUE(ReadAll(saved) == want) << "the file saved on the X server differs";

    kn::Surface screen;
    ASSERT_TRUE(kn::LoadPng(shot, screen)) << shot;
    if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
        std::filesystem::copy_file(shot, std::string(keep) + "/vx-tools-on-x.png",
                                   std::filesystem::copy_options::overwrite_existing);
    // VX's window is on the screen: not one colour all over.
    bool varied = false;
    for (int y = 0; y < screen.Height() && !varied; y += 7)
        for (int xx = 0; xx < screen.Width() && !varied; xx += 7)
            varied = screen.Pixel(xx, y) != screen.Pixel(0, 0);
    EXPECT_TRUE(varied);
}
