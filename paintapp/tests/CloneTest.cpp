// The clone brush: its source, set with Shift and a click in any view and
// frame; the three alignments; the blinking cross at the source; the
// source-pick cursor.

#include <string>
#include <vector>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/CloneTool.h"
#include "paintapp/tools/FrbView.h"
#include "platform/suite/fbrc/Fbrc.h"
#include "platform/suite/zfcpntbp/CzRetouchBase.h"

namespace {

class CloneTest : public FbAppTest {
protected:
    bool Open(int frames = 4) {
        const std::string clip = fbtest::MakeFfv1Clip("clone.avi", 64, 48, frames);
        if (clip.empty())
            return false;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        EXPECT_NE(view, nullptr);
        SetCurrentTool(504);
        driver.PumpUntilIdle();
        clone = dynamic_cast<CCloneTool*>(frame->m_wndOptTool.fnGetPanel(504));
        EXPECT_NE(clone, nullptr);
        if (!view || !clone || !clone->fnGetEngineTool())
            return false;
        SetOptions(5, 0);
        return true;
    }
    void SetOptions(int diameter, int align) {
        CzPaintBase* t = clone->fnGetEngineTool();
        PNTOPTIONS o = t->fnGetOptionsRecord();
        o.nDiameter = uint16_t(diameter);
        o.nHardness = 100;
        o.nOpacity = 100;
        o.nAlign = uint8_t(align);
        ASSERT_TRUE(t->fnSetOptionsRecord(o));
    }
    POINT Client(CFrbView* v, int x, int y) { return v->fnImageToClient(POINT{x, y}); }
    void ShiftClick(CFrbView* v, int x, int y) {
        driver.Advance(1000);
        driver.KeyDown(VK_SHIFT);
        const POINT c = Client(v, x, y);
        driver.Click(v->m_hWnd, c.x, c.y);
        driver.KeyUp(VK_SHIFT);
        driver.PumpUntilIdle();
    }
    // Strokes come a second apart, so that no press is taken for a double click.
    void Stroke(CFrbView* v, POINT from, POINT to) {
        driver.Advance(1000);
        POINT c = Client(v, from.x, from.y);
        driver.MouseDown(v->m_hWnd, c.x, c.y);
        c = Client(v, to.x, to.y);
        driver.MouseMove(v->m_hWnd, c.x, c.y);
        driver.MouseUp(v->m_hWnd, c.x, c.y);
        driver.PumpUntilIdle();
    }
    // The composed pixel (B, G, R) of a frame.
    std::vector<BYTE> Pixel(CFrbView* v, int frame, int x, int y) {
        std::vector<BYTE> p(3);
        RECT r{x, y, x + 1, y + 1};
        EXPECT_TRUE(v->GetDocument()->fnGetFrameImage(frame, &r, TRUE, p.data()));
        return p;
    }
    std::vector<COLORREF> Screen(CFrbView* v, const RECT& r) {
        std::vector<COLORREF> out;
        HDC dc = ::GetDC(v->m_hWnd);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                out.push_back(::GetPixel(dc, x, y));
        ::ReleaseDC(v->m_hWnd, dc);
        return out;
    }
    void GoTo(int n) {
        ASSERT_TRUE(view->fnGoToFrame(n, FALSE));
        driver.PumpUntilIdle();
    }

    CFrbView* view = nullptr;
    CCloneTool* clone = nullptr;
};

// Without a source a press says so and paints nothing; Shift-click sets the
// source on the current frame and starts no stroke.
TEST_F(CloneTest, AStrokeNeedsASourceFirst) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    CFrbDoc* doc = view->GetDocument();
    const auto before = FbPixels(doc->fnGetLayer(view->m_nCurFrame)->m_mask, 1);
    size_t boxes = driver.MessageBoxes().size();
    Stroke(view, {20, 20}, {24, 20});
    EXPECT_TRUE(FbShowedBox(driver, boxes, FrbString(28381)));
    EXPECT_EQ(FbPixels(doc->fnGetLayer(view->m_nCurFrame)->m_mask, 1), before);

    ShiftClick(view, 10, 12);
    EXPECT_EQ(FrbCloneSrc().pView, view);
    EXPECT_EQ(FrbCloneSrc().nFrame, view->m_nCurFrame);
    EXPECT_EQ(CzCloneBase::m_ptAlignSrc.x, 10);
    EXPECT_EQ(CzCloneBase::m_ptAlignSrc.y, 12);
    EXPECT_EQ(FbPixels(doc->fnGetLayer(view->m_nCurFrame)->m_mask, 1), before);
    EXPECT_FALSE(g_bFrbPaintStroke);
}

// Mode 0: every stroke takes its pixels from the source point on; the
// target's pixels under the dab become the source frame's pixels moved by
// the anchors' difference.
TEST_F(CloneTest, FromTheSourcePointCopiesTheSourceFramesPixels) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    const int f0 = view->m_nCurFrame;
    ShiftClick(view, 10, 10);
    GoTo(f0 + 1);
    const std::vector<POINT> targets{{40, 30}, {20, 20}};
    for (POINT t : targets) {
        Stroke(view, t, t);
        EXPECT_EQ(CzCloneBase::m_ptAlignTarget.x, t.x);
        EXPECT_EQ(CzCloneBase::m_ptAlignTarget.y, t.y);
        // A 5-pixel hard dab: the 3 x 3 around the click is a copy.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                EXPECT_EQ(Pixel(view, f0 + 1, t.x + dx, t.y + dy), Pixel(view, f0, 10 + dx, 10 + dy))
                    << t.x << "," << t.y << " +" << dx << "," << dy;
    }
    EXPECT_EQ(view->fnUndoText(FALSE, FALSE), FrbFormat(20082, "Clone Stroke"));
}

// Mode 1 clones the same place of the source frame and refuses the source
// frame itself; mode 2 keeps the first stroke's offset on that frame and
// takes a new one on another frame.
TEST_F(CloneTest, AlignmentsPlaceTheTargetAnchor) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    const int f0 = view->m_nCurFrame;
    SetOptions(5, 1);
    EXPECT_EQ(CzCloneBase::m_nAlignMode, 1);
    ShiftClick(view, 30, 30);
    EXPECT_EQ(CzCloneBase::m_ptAlignSrc.x, 0);
    size_t boxes = driver.MessageBoxes().size();
    Stroke(view, {20, 20}, {22, 20});
    EXPECT_TRUE(FbShowedBox(driver, boxes, FrbString(28382)));
    GoTo(f0 + 1);
    Stroke(view, {20, 20}, {22, 20});
    EXPECT_EQ(CzCloneBase::m_ptAlignTarget.x, 0);
    EXPECT_EQ(Pixel(view, f0 + 1, 21, 20), Pixel(view, f0, 21, 20));

    SetOptions(5, 2);
    ShiftClick(view, 8, 8);
    GoTo(f0 + 2);
    struct Step {
        int frame;
        POINT press;
        POINT anchor;
    } steps[] = {
        {f0 + 2, {30, 20}, {30, 20}}, // the first stroke fixes the offset
        {f0 + 2, {40, 30}, {30, 20}}, // kept on the same frame
        {f0 + 3, {50, 40}, {50, 40}}, // another frame fixes a new one
    };
    for (const Step& s : steps) {
        GoTo(s.frame);
        Stroke(view, s.press, s.press);
        EXPECT_EQ(CzCloneBase::m_ptAlignTarget.x, s.anchor.x) << s.press.x;
        EXPECT_EQ(CzCloneBase::m_ptAlignTarget.y, s.anchor.y) << s.press.x;
        const POINT src{8 + s.press.x - s.anchor.x, 8 + s.press.y - s.anchor.y};
        EXPECT_EQ(Pixel(view, s.frame, s.press.x, s.press.y), Pixel(view, f0 + 1, src.x, src.y)) << s.press.x;
    }
}

// The source may be another document: its frame is copied into this one.
TEST_F(CloneTest, TheSourceMayBeAnotherDocument) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    CFrbView* first = view;
    const int f0 = first->m_nCurFrame;
    ShiftClick(first, 12, 14);
    const std::string other = fbtest::MakeMjpegClip("other.avi", 64, 48, 2);
    ASSERT_FALSE(other.empty());
    ASSERT_TRUE(driver.DropFiles(frame->m_hWnd, 300, 300, {other}));
    driver.PumpUntilIdle();
    CFrbView* second = FrbActiveView();
    ASSERT_NE(second, first);
    view = second;
    Stroke(second, {40, 20}, {40, 20});
    EXPECT_EQ(Pixel(second, second->m_nCurFrame, 40, 20), Pixel(first, f0, 12, 14));
    EXPECT_NE(Pixel(second, second->m_nCurFrame, 40, 20), Pixel(second, second->m_nCurFrame, 12, 14));
}

// The cross at the source blinks black and white on timer 282; switching to
// another panel stops it and the view's pixels come back.
TEST_F(CloneTest, TheSourceCrossBlinksAndErasesToThePicture) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    const POINT c = Client(view, 30, 24);
    const RECT area{c.x - 12, c.y - 12, c.x + 14, c.y + 14};
    const RECT arm{c.x, c.y - 8, c.x + 1, c.y - 7}; // a pixel of the upper arm
    const auto clean = Screen(view, area);
    ShiftClick(view, 30, 24);
    std::vector<COLORREF> ticks;
    for (int i = 0; i < 3; ++i) {
        driver.Advance(500);
        ticks.push_back(Screen(view, arm)[0]);
    }
    EXPECT_EQ(ticks, (std::vector<COLORREF>{RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0)}));
    SetCurrentTool(508);
    driver.PumpUntilIdle();
    EXPECT_EQ(Screen(view, area), clean);
    driver.Advance(1000);
    EXPECT_EQ(Screen(view, area), clean);
    // Back on the clone panel the cross comes again.
    SetCurrentTool(504);
    driver.PumpUntilIdle();
    driver.Advance(500);
    EXPECT_NE(Screen(view, area), clean);
}

// Hovering without a source shows the source-pick cursor and no outline.
TEST_F(CloneTest, WithoutASourceTheCursorPicksOne) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    HCURSOR pick = ::LoadCursor(Get_FBRC_InstanceHandle(), MAKEINTRESOURCE(209));
    ASSERT_NE(pick, nullptr);
    const POINT c = Client(view, 20, 20);
    driver.MouseMove(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    EXPECT_EQ(clone->fnOnSetCursor(view, view, HTCLIENT, WM_MOUSEMOVE), 1);
    EXPECT_EQ(::GetCursor(), pick);
    EXPECT_EQ(view->m_nOverlay & 128, 0);
    ShiftClick(view, 10, 10);
    EXPECT_EQ(clone->fnOnSetCursor(view, view, HTCLIENT, WM_MOUSEMOVE), 1);
    EXPECT_NE(::GetCursor(), pick);
}

} // namespace
