// The paint program on a real X server: this test program runs itself once
// more on an Xvfb of its own with KINOVIA_DISPLAY=x11. That run drags two
// strokes over a frame and takes the window's picture from the server
// before, after and after Ctrl+Z: the strokes change only the pixels of
// their bounding box, and the undo gives the first picture back exactly.
// It also makes a lasso selection, moves and cuts it, and asks the server's
// clipboard for the types it offers; and a second start of the program
// hands its file to the first.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "paintapp/dialogs/strip/FrameStripBar.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "platform/display/Display.h"
#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"

namespace {

bool OnX() {
    const char* d = std::getenv("KINOVIA_DISPLAY");
    return d && !std::strcmp(d, "x11");
}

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

class PaintOnXTest : public FbAppTest {
protected:
    // The main window as the server shows it.
    kn::Surface Shot(const std::string& name, const std::string& title = "^framebrush") {
        driver.Snapshot(frame->m_hWnd); // everything painted
        ::GdiFlush();                   // and shown on the server
        ::usleep(200000);
        kn::Surface image;
        const std::string id = Output("timeout 10 xdotool search --sync --name '" + title + "' | head -1");
        EXPECT_FALSE(id.empty());
        if (id.empty())
            return image;
        const std::string window = id.substr(0, id.find('\n'));
        // Where the server has the window; the picture holds only its part
        // on the screen, so its origin is the window's corner moved onto it.
        const std::string geometry = Output("xdotool getwindowgeometry --shell " + window);
        const size_t x = geometry.find("X="), y = geometry.find("Y=");
        EXPECT_TRUE(x != std::string::npos && y != std::string::npos) << geometry;
        if (x != std::string::npos && y != std::string::npos)
            at = POINT{std::max(0, std::atoi(geometry.c_str() + x + 2)),
                       std::max(0, std::atoi(geometry.c_str() + y + 2))};
        const std::string shot = kntest::ScratchFolder("x11") + "/" + name;
        EXPECT_EQ(std::system(("import -window " + window + " '" + shot + "'").c_str()), 0);
        EXPECT_TRUE(kn::LoadPng(shot, image));
        if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
            std::filesystem::copy_file(shot, std::string(keep) + "/fb-" + name,
                                       std::filesystem::copy_options::overwrite_existing);
        return image;
    }
    POINT at{0, 0}; // the pictures' origin on the screen
};

TEST_F(PaintOnXTest, OnAnXServerStrokesChangeOnlyTheirBoxAndUndoGivesItBack) {
    if (!OnX())
        GTEST_SKIP() << "runs on the X server the next test starts";
    const std::string clip = fbtest::MakeFfv1Clip("x.avi", 160, 120, 2);
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(Start(clip));
    CFrbView* view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    SetCurrentTool(508);
    driver.PumpUntilIdle();
    auto* brush = dynamic_cast<CPaintBaseTool*>(frame->m_wndOptTool.fnGetPanel(508));
    ASSERT_NE(brush, nullptr);
    CzPaintBase* tool = brush->fnGetEngineTool();
    PNTOPTIONS o = tool->fnGetOptionsRecord();
    o.nDiameter = 9;
    o.nHardness = 100;
    o.nOpacity = 100;
    ASSERT_TRUE(tool->fnSetOptionsRecord(o));
    SetToolColor(1, RGB(230, 20, 40));
    // The pointer rests at one point of the view, away from the strokes,
    // while pictures are taken: the brush outline and the pixel the status
    // bar reads out are the same in each.
    auto park = [&] {
        const POINT c = view->fnImageToClient(POINT{150, 110});
        driver.MouseMove(view->m_hWnd, c.x, c.y);
        driver.PumpUntilIdle();
    };
    park();
    const kn::Surface base = Shot("base.png");
    ASSERT_GT(base.Width(), 0);
    // The view's client origin in the pictures.
    POINT origin{0, 0};
    view->ClientToScreen(&origin);
    origin.x -= at.x;
    origin.y -= at.y;
    // Only the view is compared: the tool bar's Undo and Redo buttons
    // change with the strokes.
    RECT client{};
    view->GetClientRect(&client);
    const RECT area{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    const POINT mid = view->fnImageToClient(POINT{80, 60});
    ASSERT_EQ(base.Pixel(origin.x + mid.x, origin.y + mid.y) & 0xFFFFFF, 0x00FF07u)
        << "the frame's own colour where the view shows it";

    const std::vector<std::vector<POINT>> strokes{{{20, 20}, {60, 30}, {100, 40}}, {{30, 90}, {130, 80}}};
    RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN}; // the strokes' box in the picture, with the brush
    for (const auto& s : strokes) {
        POINT c = view->fnImageToClient(s[0]);
        driver.MouseDown(view->m_hWnd, c.x, c.y);
        for (size_t i = 1; i < s.size(); ++i) {
            c = view->fnImageToClient(s[i]);
            driver.MouseMove(view->m_hWnd, c.x, c.y);
        }
        driver.MouseUp(view->m_hWnd, c.x, c.y);
        for (POINT p : s) {
            const POINT q = view->fnImageToClient(p);
            box.left = std::min<LONG>(box.left, origin.x + q.x - 5);
            box.top = std::min<LONG>(box.top, origin.y + q.y - 5);
            box.right = std::max<LONG>(box.right, origin.x + q.x + 6);
            box.bottom = std::max<LONG>(box.bottom, origin.y + q.y + 6);
        }
    }
    park();
    const kn::Surface painted = Shot("painted.png");
    ASSERT_EQ(painted.Width(), base.Width());
    ASSERT_EQ(painted.Height(), base.Height());
    // What differs lies in the box; the painting shows there.
    int inside = 0, outside = 0;
    for (int y = 0; y < base.Height(); ++y)
        for (int x = 0; x < base.Width(); ++x) {
            const POINT p{x, y};
            if (!PtInRect(&area, p) || (base.Pixel(x, y) & 0xFFFFFF) == (painted.Pixel(x, y) & 0xFFFFFF))
                continue;
            if (PtInRect(&box, p))
                ++inside;
            else
                ++outside;
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    const POINT on = view->fnImageToClient(POINT{60, 30});
    EXPECT_EQ(painted.Pixel(origin.x + on.x, origin.y + on.y) & 0xFFFFFF, 0xE61428u);

    view->SetFocus();
    driver.PressKey('Z', kn::TestDriver::Control);
    park();
    driver.PressKey('Z', kn::TestDriver::Control);
    park();
    const kn::Surface undone = Shot("undone.png");
    int differ = 0;
    for (int y = 0; y < base.Height(); ++y)
        for (int x = 0; x < base.Width(); ++x) {
            const POINT p{x, y};
            if (PtInRect(&area, p) && (base.Pixel(x, y) & 0xFFFFFF) != (undone.Pixel(x, y) & 0xFFFFFF))
                ++differ;
        }
    EXPECT_EQ(differ, 0);
}

// The selection tools on the X server: a lasso round part of the frame, a
// drag of it, a cut; the clipboard then offers the suite's clip type to
// the server's other programs.
TEST_F(PaintOnXTest, OnAnXServerALassoMoveAndCutOfferTheClip) {
    if (!OnX())
        GTEST_SKIP() << "runs on the X server the next test starts";
    const std::string clip = fbtest::MakeFfv1Clip("x.avi", 160, 120, 2);
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(Start(clip));
    CFrbView* view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    CFrbDoc* doc = view->GetDocument();
    SetCurrentTool(501);
    driver.PumpUntilIdle();
    // The lasso: a press, moves with the button down, a double click closes.
    const std::vector<POINT> ring{{20, 20}, {70, 20}, {70, 60}, {20, 60}};
    POINT c = view->fnImageToClient(ring[0]);
    driver.MouseDown(view->m_hWnd, c.x, c.y);
    for (const POINT& p : ring) {
        c = view->fnImageToClient(p);
        driver.MouseMove(view->m_hWnd, c.x, c.y);
    }
    driver.MouseUp(view->m_hWnd, c.x, c.y);
    driver.DoubleClick(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    CFrameLayer* L = doc->fnGetLayer(view->m_nCurFrame);
    ASSERT_NE(L->m_pSel, nullptr) << "the lasso made a selection";
    RECT before{};
    L->m_pSel->fnGetRect(&before);
    // A drag from inside moves it by (30, 20).
    driver.Advance(1000);
    const POINT from = view->fnImageToClient(POINT{40, 40}), to = view->fnImageToClient(POINT{70, 60});
    driver.MouseDown(view->m_hWnd, from.x, from.y);
    driver.MouseMove(view->m_hWnd, (from.x + to.x) / 2, (from.y + to.y) / 2);
    driver.MouseMove(view->m_hWnd, to.x, to.y);
    driver.MouseUp(view->m_hWnd, to.x, to.y);
    driver.PumpUntilIdle();
    RECT moved{};
    L->m_pSel->fnGetRect(&moved);
    EXPECT_EQ(moved.left - before.left, 30);
    EXPECT_EQ(moved.top - before.top, 20);
    EXPECT_TRUE(L->m_pSel->m_bFloating);
    view->SendMessage(WM_COMMAND, 33104, 0); // cut
    driver.PumpUntilIdle();
    EXPECT_EQ(L->m_pSel, nullptr);
    // Another program asks the server what the clipboard holds; this one
    // answers while it waits.
    const std::string list = kntest::ScratchFolder("xclip") + "/targets.txt";
    const int pid = kntest::SpawnProgram(
        {"/bin/sh", "-c", "xclip -selection clipboard -t TARGETS -o > '" + list + "'"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kntest::WaitProgram(pid, [&] { driver.PumpUntilIdle(); }, 20), 0);
    std::ifstream in(list);
    const std::string targets{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(targets.find("Quarro_FX3_Clip"), std::string::npos) << targets;
}

// The frame strip on the server: a click on a cell goes to its frame, and
// each cell shows its own frame's picture, docked and floating.
TEST_F(PaintOnXTest, OnAnXServerTheStripShowsItsFramesDockedAndFloating) {
    if (!OnX())
        GTEST_SKIP() << "runs on the X server the next test starts";
    const std::string clip = fbtest::MakeFfv1Clip("strip.avi", 64, 48, 40);
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(Start(clip));
    CFrbView* view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    CFrameStripBar& bar = frame->m_wndFrameStrip;
    const StripState& s = bar.m_strip.m_state;
    driver.Click(bar.m_strip.m_hWnd, 3 * s.pitch() + 5, 10);
    EXPECT_EQ(view->m_nCurFrame, 4);
    // Frame k (from 0) has the colour (k, 255 - k, 7); cell 5 shows frame 6.
    auto cellColour = [&](const kn::Surface& shot) {
        POINT o{0, 0};
        bar.m_strip.ClientToScreen(&o);
        const int x = o.x - at.x + 2 + 5 * s.pitch() + s.thumbWidth / 2, y = o.y - at.y + 2 + s.thumbHeight / 2;
        return x >= 0 && y >= 0 && x < shot.Width() && y < shot.Height() ? shot.Pixel(x, y) & 0xFFFFFF : 0u;
    };
    const kn::Surface docked = Shot("strip-docked.png");
    ASSERT_GT(docked.Width(), 0);
    EXPECT_EQ(cellColour(docked), 0x05FA07u);
    frame->FloatControlBar(&bar, CPoint(80, 120));
    driver.PumpUntilIdle();
    ASSERT_TRUE(bar.IsFloating());
    const kn::Surface floating = Shot("strip-floating.png", "^Frame Strip$");
    ASSERT_GT(floating.Width(), 0);
    EXPECT_EQ(cellColour(floating), 0x05FA07u);
}

// A second start with a file hands it to the running program and ends: the
// first opens it as one more document when it is next idle.
TEST_F(PaintOnXTest, OnAnXServerASecondStartOpensItsFileInTheFirst) {
    if (!OnX())
        GTEST_SKIP() << "runs on the X server the next test starts";
    const std::string clip = fbtest::MakeFfv1Clip("first.avi", 64, 48, 2);
    const std::string photo = fbtest::MakeImage("photo.png", 64, 48, 10, 200, 30);
    ASSERT_FALSE(clip.empty());
    ASSERT_FALSE(photo.empty());
    ASSERT_TRUE(Start(clip));
    ASSERT_EQ(FbDocuments(*app).size(), 1u);
    const int pid = kntest::SpawnProgram({KN_FB_PROGRAM, photo});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kntest::WaitProgram(pid, [&] { driver.PumpUntilIdle(); }, 30), 0) << "the second start ends at once";
    for (int i = 0; i < 50 && FbDocuments(*app).size() < 2; ++i) {
        driver.PumpUntilIdle();
        ::usleep(20000);
    }
    const std::vector<CFrbDoc*> docs = FbDocuments(*app);
    ASSERT_EQ(docs.size(), 2u);
    const std::string second = static_cast<LPCSTR>(docs[1]->m_pBase ? docs[1]->m_pBase->m_szPath : "");
    EXPECT_NE(second.find("photo.png"), std::string::npos) << second;
}

TEST(PaintOnX, TheStrokeTestRunsOnAnXServer) {
    if (OnX())
        GTEST_SKIP() << "this is the run on the server";
    // The program moves to its default folder at start-up, which may be the
    // folder of a test that has ended and is gone: the run starts from this
    // test's own folder.
    const std::string root = kntest::RootFolder();
    ASSERT_EQ(::chdir(root.c_str()), 0);
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    if (fbtest::MakeFfv1Clip("probe.avi", 32, 32, 1).empty())
        GTEST_SKIP() << "no ffmpeg";
    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1024x768x24", {}, &why))
        GTEST_SKIP() << why;
    char self[PATH_MAX] = {0};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\nleak:libX11.so\n";
    const pid_t run = x.Spawn(
        {self, "--gtest_filter=PaintOnXTest.*"},
        {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp",
         "GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0"}, // the one test runs whatever shard this is
        root + "/out.txt", root + "/err.txt");
    const int status = x.Wait(run, 90000);
    std::ifstream out(root + "/out.txt");
    const std::string text{std::istreambuf_iterator<char>(out), {}};
    std::ifstream err(root + "/err.txt");
    const std::string errors{std::istreambuf_iterator<char>(err), {}};
    EXPECT_EQ(status, 0) << text << errors;
    EXPECT_NE(text.find("[  PASSED  ] 4 tests"), std::string::npos) << text;
}

} // namespace
