// The marching ants round a selection: drawn by the program's idle work,
// moved on by one step at each 50 ms tick, white round a pasted (floating)
// selection, and nothing without a selection or with the setting off.

#include <set>
#include <string>
#include <vector>

#include "paintapp/document/FrameModel.h"
#include "paintapp/document/FrbApp.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "platform/gdi/Surface.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/user/User.h"

namespace {

class MarqueeTest : public FbAppTest {
protected:
    void TearDown() override {
        if (CFrbApp* a = dynamic_cast<CFrbApp*>(AfxGetApp()))
            a->m_nMarquee = 1;
        FbAppTest::TearDown();
    }
    bool Open() {
        const std::string clip = fbtest::MakeFfv1Clip("ants.avi", 32, 32, 2);
        if (clip.empty())
            return false;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        return view && view->fnHasCurrentFrame();
    }
    // A rectangle selection of the current frame, lifted (floating) or not.
    void Select(RECT r, bool floating) {
        CFrameLayer* layer = view->GetDocument()->fnGetLayer(view->m_nCurFrame);
        ASSERT_NE(layer, nullptr);
        delete layer->m_pSel;
        layer->m_pSel = new CSelection;
        ASSERT_TRUE(sel32RectMakeMask(&layer->m_pSel->m_info, 1, 0, &r));
        ASSERT_TRUE(sel32CreateMarquee(&layer->m_pSel->m_info, &layer->m_pSel->m_marquee, 1, 0));
        layer->m_pSel->m_bFloating = floating ? 1 : 0;
        // The input that made the selection wakes the idle work.
        view->PostMessage(WM_NULL);
    }
    void Unselect() {
        CFrameLayer* layer = view->GetDocument()->fnGetLayer(view->m_nCurFrame);
        delete layer->m_pSel;
        layer->m_pSel = nullptr;
    }
    // The view's client pixels along the top edge of the image rectangle
    // (x0, y) - (x1, y) of image coordinates, as 0x00RRGGBB.
    std::vector<uint32_t> Row(int x0, int x1, int y) {
        const kn::Surface shot = driver.Snapshot(view->m_hWnd);
        CRect outer;
        view->GetWindowRect(&outer);
        POINT origin{0, 0};
        view->ClientToScreen(&origin);
        const POINT a = view->fnImageToClient(POINT{x0, y}), b = view->fnImageToClient(POINT{x1, y});
        std::vector<uint32_t> pixels;
        for (int x = a.x; x < b.x; ++x)
            pixels.push_back(shot.Pixel(x + origin.x - outer.left, a.y + origin.y - outer.top) & 0xFFFFFF);
        return pixels;
    }
    void Tick() {
        driver.Advance(50);
        driver.PumpUntilIdle();
    }

    CFrbView* view = nullptr;
};

TEST_F(MarqueeTest, TheAntsMarchRoundTheSelectionAtEachTick) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    const RECT r{4, 4, 20, 16};
    const std::vector<uint32_t> before = Row(4, 20, 4), inside = Row(6, 18, 10);
    struct Case {
        const char* what;
        bool floating;
        uint32_t fore; // 0x00RRGGBB of the ants' foreground
    } cases[] = {
        {"a selection", false, kn::PixelFromColorref(0xFFFF00)},
        {"a pasted selection", true, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(r, c.floating);
        driver.PumpUntilIdle();
        const std::vector<uint32_t> first = Row(4, 20, 4);
        ASSERT_EQ(first.size(), before.size());
        EXPECT_NE(first, before) << "the idle work drew the marquee";
        const std::set<uint32_t> colours(first.begin(), first.end());
        EXPECT_EQ(colours, (std::set<uint32_t>{c.fore, 0})) << "dashes of the two colours";
        EXPECT_EQ(Row(6, 18, 10), inside) << "nothing drawn inside the selection";
        // Nothing else to do: the loop waits until the next tick, which
        // moves the dashes on.
        driver.PumpUntilIdle();
        EXPECT_EQ(Row(4, 20, 4), first) << "no step without a tick";
        Tick();
        const std::vector<uint32_t> second = Row(4, 20, 4);
        EXPECT_NE(second, first);
        EXPECT_EQ(std::set<uint32_t>(second.begin(), second.end()), colours);
        // Eight steps bring the dashes back.
        for (int i = 0; i < 7; ++i)
            Tick();
        EXPECT_EQ(Row(4, 20, 4), first);
    }
}

TEST_F(MarqueeTest, NoSelectionOrTheSettingOffDrawsNothing) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    const RECT r{4, 4, 20, 16};
    Select(r, false);
    driver.PumpUntilIdle();
    Unselect();
    view->Invalidate();
    driver.PumpUntilIdle();
    const std::vector<uint32_t> plain = Row(4, 20, 4);
    Tick();
    Tick();
    EXPECT_EQ(Row(4, 20, 4), plain) << "the selection went: no more ants";
    auto* app = dynamic_cast<CFrbApp*>(AfxGetApp());
    ASSERT_NE(app, nullptr);
    app->m_nMarquee = 0;
    Select(r, false);
    Tick();
    Tick();
    EXPECT_EQ(Row(4, 20, 4), plain) << "the marquee setting is off";
}

} // namespace
