// The zoom tool and the view's zoom commands, and the colour picker.

#include <string>
#include <vector>

#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/ZoomTool.h"
#include "platform/mfc/CMenu.h"
#include "platform/user/controls/TrackBar.h"

namespace {

TEST(ZoomPositions, PositionsAndZoomsMapBothWays) {
    struct Case {
        int pos;
        FrbZoom zoom;
    } cases[] = {{0, {2, 16}}, {1, {2, 15}}, {14, {2, 2}}, {15, {0, 1}}, {16, {1, 2}}, {30, {1, 16}}};
    for (const Case& c : cases) {
        EXPECT_EQ(FrbZoomAtPosition(c.pos), c.zoom) << c.pos;
        EXPECT_EQ(FrbZoomPosition(c.zoom), c.pos) << c.pos;
    }
}

TEST(ZoomPositions, ARectangleZoomsAsFarAsItFits) {
    auto any = [](FrbZoom) { return true; };
    struct Case {
        int from, w, h, cw, ch;
        int want;
    } cases[] = {
        // 1:1, a 100 x 50 rectangle in a 400 x 300 client: 4:1 fits (400 x 200), 5:1 not.
        {15, 100, 50, 400, 300, 18},
        // 2:1, 40 x 40 client pixels are 20 x 20 image pixels: 15:1 is 300 x 300.
        {16, 40, 40, 300, 300, 29},
        // 1:4, 200 x 100 client pixels are 800 x 400: 1:2 is 400 x 200, 1:1 too wide.
        {12, 200, 100, 500, 500, 14},
        // already the whole window: nothing fits better.
        {15, 400, 300, 400, 300, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrbRectZoomPosition(c.from, c.w, c.h, c.cw, c.ch, any), c.want) << c.from << " " << c.w;
    // The view's limit stops the search.
    EXPECT_EQ(FrbRectZoomPosition(15, 10, 10, 1000, 1000, [](FrbZoom z) { return z.nFactor <= 3; }), 17);
}

class ZoomColorTest : public FbAppTest {
protected:
    CFrbView* Open(int w = 64, int h = 48) {
        const std::string clip = fbtest::MakeFfv1Clip("zoom.avi", w, h, 3);
        if (clip.empty())
            return nullptr;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        return view;
    }
    CViewZoomTool* ZoomPanel() {
        SetCurrentTool(506);
        driver.PumpUntilIdle();
        return dynamic_cast<CViewZoomTool*>(frame->m_wndOptTool.fnGetPanel(506));
    }
    POINT Centre() {
        RECT img;
        view->fnGetImageRect(&img);
        return POINT{(img.left + img.right) / 2, (img.top + img.bottom) / 2};
    }
    CFrbView* view = nullptr;
};

TEST_F(ZoomColorTest, ClicksShiftClicksAndSmallRectanglesStepTheZoom) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    CViewZoomTool* zoom = ZoomPanel();
    ASSERT_TRUE(zoom);
    view->fnSetZoom(FrbZoom{0, 1}, nullptr, FALSE);
    zoom->fnSync(view);
    POINT c = Centre();
    driver.Click(view->m_hWnd, c.x, c.y);
    EXPECT_EQ(view->m_zoom, (FrbZoom{1, 2}));
    EXPECT_EQ(zoom->fnSliderPos(), 16);
    // A drag of 6 x 6 pixels is a click at the release point.
    c = Centre();
    driver.MouseDown(view->m_hWnd, c.x, c.y);
    driver.MouseMove(view->m_hWnd, c.x + 6, c.y + 6);
    driver.MouseUp(view->m_hWnd, c.x + 6, c.y + 6);
    EXPECT_EQ(view->m_zoom, (FrbZoom{1, 3}));
    EXPECT_EQ(view->m_nOverlay & 2, 0);
    // Shift and a click steps out.
    c = Centre();
    driver.KeyDown(VK_SHIFT);
    driver.Click(view->m_hWnd, c.x, c.y);
    driver.KeyUp(VK_SHIFT);
    EXPECT_EQ(view->m_zoom, (FrbZoom{1, 2}));
    EXPECT_EQ(zoom->fnSliderPos(), 16);

    // At the ends nothing happens.
    view->fnSetZoom(FrbZoom{1, 16}, nullptr, FALSE);
    c = Centre();
    driver.Click(view->m_hWnd, c.x, c.y);
    EXPECT_EQ(view->m_zoom, (FrbZoom{1, 16}));
    view->fnSetZoom(FrbZoom{2, 16}, nullptr, FALSE);
    c = Centre();
    driver.KeyDown(VK_SHIFT);
    driver.Click(view->m_hWnd, c.x, c.y);
    driver.KeyUp(VK_SHIFT);
    EXPECT_EQ(view->m_zoom, (FrbZoom{2, 16}));
}

TEST_F(ZoomColorTest, TheSliderSnapsBackWhenTheViewRefusesAndSixteenFoldNeedsRoom) {
    if (!Open(2048, 120))
        GTEST_SKIP() << "no ffmpeg";
    CViewZoomTool* zoom = ZoomPanel();
    ASSERT_TRUE(zoom);
    HWND slider = ::GetDlgItem(zoom->m_hWnd, 903);
    ASSERT_TRUE(slider);
    const FrbZoom before = view->m_zoom;
    ::SendMessageA(zoom->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 30), LPARAM(slider));
    EXPECT_EQ(view->m_zoom, before); // 2048 x 16 is past 32767
    EXPECT_EQ(zoom->fnSliderPos(), FrbZoomPosition(before));
    EXPECT_FALSE(FbOffered(view, 33224)); // 16:1
    EXPECT_TRUE(FbOffered(view, 33210));  // 2:1
    ::SendMessageA(zoom->m_hWnd, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 17), LPARAM(slider));
    EXPECT_EQ(view->m_zoom, (FrbZoom{1, 3}));
    char text[16] = {};
    ::GetDlgItemTextA(zoom->m_hWnd, 904, text, sizeof text);
    EXPECT_STREQ(text, "3:1");
    // The fixed zoom commands.
    Command(33232);
    EXPECT_EQ(view->m_zoom, (FrbZoom{2, 4}));
    Command(33224);
    EXPECT_EQ(view->m_zoom, (FrbZoom{2, 4}));
}

TEST_F(ZoomColorTest, TheFitMenuListsTheZoomsAtWhichTheWindowFits) {
    if (!Open(64, 48))
        GTEST_SKIP() << "no ffmpeg";
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    BOOL any = FALSE;
    view->fnBuildFitMenu(&menu, &any);
    ASSERT_TRUE(any);
    // A small frame in a large window lists enlargements from the largest
    // that fits down to 2, then actual size.
    FrbZoomRanges ranges;
    view->fnGetZoomRanges(ranges);
    ASSERT_TRUE(ranges.bEnlargePossible);
    ASSERT_GE(ranges.nLargestEnlarge, 2);
    EXPECT_EQ(menu.GetMenuItemID(0), UINT(33250 + ranges.nLargestEnlarge));
    const int n = int(menu.GetMenuItemCount());
    EXPECT_EQ(menu.GetMenuItemID(ranges.nLargestEnlarge - 2), 33252u);
    EXPECT_EQ(menu.GetMenuItemID(n - 1), UINT(33266 + ranges.nLargestReduce));
    // Choosing an entry fits the child frame to that zoom.
    Command(33252);
    EXPECT_EQ(view->m_zoom, (FrbZoom{1, 2}));
    Command(33204);
    EXPECT_EQ(view->m_zoom, (FrbZoom{1, ranges.nLargestEnlarge}));
}

TEST_F(ZoomColorTest, TheColourPickerFillsTheSelectedBox) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    SetCurrentTool(505);
    driver.PumpUntilIdle();
    auto* picker = dynamic_cast<CColorTool*>(frame->m_wndOptTool.fnGetPanel(505));
    ASSERT_TRUE(picker);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(picker->fnCustom(i), CColorTool::fnDefaultCustom(i)) << i;
    EXPECT_EQ(CColorTool::fnDefaultCustom(0), COLORREF(0x0000FF));
    EXPECT_EQ(CColorTool::fnDefaultCustom(15), COLORREF(0xFFFF80));
    const POINT c = Centre();
    POINT ip = view->fnClientToImage(c);
    BYTE rgb[3] = {};
    ASSERT_TRUE(view->GetDocument()->fnGetPixel(view->m_nCurFrame, &ip, rgb));
    const COLORREF under = RGB(rgb[0], rgb[1], rgb[2]);

    // A custom box selected: picking changes only that box.
    const COLORREF fore = GetToolColor(1), back = GetToolColor(3);
    picker->fnSelect(855);
    driver.Click(view->m_hWnd, c.x, c.y);
    EXPECT_EQ(picker->fnCustom(2), under);
    EXPECT_EQ(GetToolColor(1), fore);
    EXPECT_EQ(GetToolColor(3), back);

    // With the foreground selected a click on a custom box gives its colour
    // to the foreground and the selection stays.
    picker->fnSelect(852);
    picker->SendMessage(WM_COMMAND, 860, 0);
    EXPECT_EQ(GetToolColor(1), picker->fnCustom(7));
    EXPECT_EQ(picker->m_nSelected, 852);
    // Picking now sets the foreground.
    driver.Click(view->m_hWnd, c.x, c.y);
    EXPECT_EQ(GetToolColor(1), under);

    // A colour from outside with another tool current: the foreground.
    picker->fnSelect(853);
    SetCurrentTool(508);
    driver.PumpUntilIdle();
    picker->SendMessage(FRB_COMMNOTIFY, MAKEWPARAM(0, 9), LPARAM(RGB(1, 2, 3)));
    EXPECT_EQ(GetToolColor(1), RGB(1, 2, 3));
    EXPECT_EQ(picker->fnCustom(0), CColorTool::fnDefaultCustom(0));
    COLORREF all[16] = {};
    EXPECT_EQ(picker->SendMessage(FRB_COMMNOTIFY, MAKEWPARAM(0, 6), LPARAM(all)), 16);
    EXPECT_EQ(all[2], under);
    // The custom colours are kept in the profile for the next start.
    frame->fnSaveLayout();
    EXPECT_EQ(COLORREF(FrbConfig().fnGetInt(FRB_SEC_TOOLS, "CustomColor2", 0)), under);
    EXPECT_EQ(COLORREF(FrbConfig().fnGetInt(FRB_SEC_TOOLS, "CustomColor15", 0)), CColorTool::fnDefaultCustom(15));
}

// A painted frame drawn at several zooms in every way the view can show it:
// a block painted fully, one painted at half strength, and the untouched
// video (frame 0 of the clip is (0, 255, 7) everywhere).
TEST_F(ZoomColorTest, TheViewDrawsThePaintInEachModeAtEachZoom) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    CFrbDoc* doc = view->GetDocument();
    CFrameLayer* layer = doc->fnGetLayer(view->m_nCurFrame);
    ASSERT_TRUE(layer && doc->fnEnsureLoaded(layer));
    const std::vector<BYTE> colour = [] {
        std::vector<BYTE> v;
        for (int i = 0; i < 64; ++i)
            v.insert(v.end(), {200, 100, 50});
        return v;
    }();
    const std::vector<BYTE> full(64, 255), half(64, 128);
    buf32MergeMem(layer->m_image, 8, 8, colour.data(), 8, 8);
    buf32MergeMem(layer->m_mask, 8, 8, full.data(), 8, 8);
    buf32MergeMem(layer->m_image, 24, 8, colour.data(), 8, 8);
    buf32MergeMem(layer->m_mask, 24, 8, half.data(), 8, 8);
    layer->fnMarkChanged(FRB_CHANGED_ALL);
    view->GetParentFrame()->MoveWindow(0, 0, 400, 300); // room for 5:1 of the points

    // Image points on both sides of each block's edges and what each shows:
    // the video (0), the full block (1) or the half block (2).
    const struct {
        POINT at;
        int what;
    } points[] = {{{4, 4}, 0},   {{7, 12}, 0},  {{8, 12}, 1},  {{15, 12}, 1}, {{16, 12}, 0},
                  {{24, 12}, 2}, {{31, 12}, 2}, {{32, 12}, 0}, {{12, 15}, 1}, {{12, 16}, 0}};
    struct Case {
        UINT mode;
        uint32_t want[3];
    } modes[] = {
        {33290, {0x00FF07, 0xC86432, 0x64B11D}}, // the frame as it is
        {33292, {0x7F8003, 0x00FF07, 0x3FC005}}, // the video, tinted red where unpainted
        {33293, {0xFFFFFF, 0xC86432, 0xE3B198}}, // the paint over white
    };
    const FrbZoom zooms[] = {{0, 1}, {1, 2}, {1, 5}, {2, 2}};
    for (const FrbZoom& z : zooms) {
        ASSERT_TRUE(view->fnSetZoom(z, nullptr, FALSE)) << z.nMode << ":" << z.nFactor;
        view->ScrollToPosition(CPoint(0, 0)); // the points near the top left in sight
        for (const Case& c : modes) {
            SCOPED_TRACE(testing::Message() << "zoom " << z.nMode << ":" << z.nFactor << " mode " << c.mode);
            Command(c.mode);
            view->Invalidate(FALSE);
            driver.PumpUntilIdle();
            const kn::Surface shot = driver.Snapshot(view->m_hWnd);
            CRect outer;
            view->GetWindowRect(&outer);
            POINT origin{0, 0};
            view->ClientToScreen(&origin);
            CRect client;
            view->GetClientRect(&client);
            for (const auto& pt : points) {
                const POINT p = view->fnImageToClient(pt.at);
                const int x = p.x + origin.x - outer.left, y = p.y + origin.y - outer.top;
                ASSERT_TRUE(client.PtInRect(p) && shot.Contains(x, y)) << pt.at.x << "," << pt.at.y;
                const uint32_t got = shot.Pixel(x, y) & 0xFFFFFF, want = c.want[pt.what];
                for (int k : {16, 8, 0})
                    EXPECT_NEAR(int((got >> k) & 0xFF), int((want >> k) & 0xFF), 2)
                        << pt.at.x << "," << pt.at.y << std::hex << " got " << got << " want " << want;
            }
        }
    }
}

// The onion skin with its first settings (two frames back, 30 per cent, the
// paint only): the first frame shows alone; on the next ones the earlier
// frames' paint lies under the current frame faded once for every frame it
// lies back, over the current frame's video.
TEST_F(ZoomColorTest, TheOnionSkinFadesThePaintOfTheFramesBefore) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    CFrbDoc* doc = view->GetDocument();
    CFrameLayer* layer = doc->fnGetLayer(doc->m_nFirst);
    ASSERT_TRUE(layer && doc->fnEnsureLoaded(layer));
    const std::vector<BYTE> colour = [] {
        std::vector<BYTE> v;
        for (int i = 0; i < 64; ++i)
            v.insert(v.end(), {200, 100, 50});
        return v;
    }();
    const std::vector<BYTE> full(64, 255), half(64, 128);
    buf32MergeMem(layer->m_image, 8, 8, colour.data(), 8, 8);
    buf32MergeMem(layer->m_mask, 8, 8, full.data(), 8, 8);
    buf32MergeMem(layer->m_image, 24, 8, colour.data(), 8, 8);
    buf32MergeMem(layer->m_mask, 24, 8, half.data(), 8, 8);
    layer->fnMarkChanged(FRB_CHANGED_ALL);
    view->GetParentFrame()->MoveWindow(0, 0, 400, 300);
    Command(33291);
    ASSERT_EQ(view->m_nBackMode, 1);

    // The video of frame k is (k, 255 - k, 7).
    const POINT at[3] = {{4, 4}, {12, 12}, {28, 12}};
    struct Case {
        int frame;
        uint32_t want[3]; // the video, under the full block, under the half block
    } cases[] = {
        {0, {0x00FF07, 0xC86432, 0x64B11D}}, // alone
        {1, {0x01FE07, 0x3CD014, 0x1FE70D}}, // masks 255 and 128 faded to 76 and 38
        {2, {0x02FD07, 0x13F00B, 0x0BF609}}, // and again, to 22 and 11
    };
    for (const FrbZoom& z : {FrbZoom{0, 1}, FrbZoom{1, 2}}) {
        ASSERT_TRUE(view->fnSetZoom(z, nullptr, FALSE));
        view->ScrollToPosition(CPoint(0, 0));
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "zoom " << z.nFactor << " frame " << c.frame);
            ASSERT_TRUE(view->fnGoToFrame(doc->m_nFirst + c.frame, FALSE));
            view->Invalidate(FALSE);
            driver.PumpUntilIdle();
            const kn::Surface shot = driver.Snapshot(view->m_hWnd);
            CRect outer;
            view->GetWindowRect(&outer);
            POINT origin{0, 0};
            view->ClientToScreen(&origin);
            for (int i = 0; i < 3; ++i) {
                const POINT p = view->fnImageToClient(at[i]);
                const uint32_t got = shot.Pixel(p.x + origin.x - outer.left, p.y + origin.y - outer.top) & 0xFFFFFF;
                for (int k : {16, 8, 0})
                    EXPECT_NEAR(int((got >> k) & 0xFF), int((c.want[i] >> k) & 0xFF), 2)
                        << "point " << i << std::hex << " got " << got << " want " << c.want[i];
            }
        }
    }
}

} // namespace
