// The brush panels over the paint engine: strokes from the view's mouse,
// their undo and redo, the line and polyline modes, the targets, and the
// undo protocol's hand-over slot.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbPaintCallBack.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/FrbUndo.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "platform/suite/zfcpnmgr/PnMgrIds.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/FillMerge.h"

namespace {

// An engine tool that keeps the centre of every dab it paints.
struct RecordingTool : CzPaintBase {
    std::vector<POINT> dabs;
    explicit RecordingTool(int mode) : CzPaintBase(1001, "Recorder", 0, 1, mode) {
        PNTOPTIONS o = fnGetOptionsRecord();
        o.nDiameter = 1;
        o.nSpacing = 100;
        fnSetOptionsRecord(o);
    }

protected:
    void fnPaintDab(int x, int y, int d, const BYTE* s, const BYTE* lut) override {
        dabs.push_back(POINT{x, y});
        CzPaintBase::fnPaintDab(x, y, d, s, lut);
    }
};

class PaintToolsTest : public FbAppTest {
protected:
    // A clip of `frames` frames, `width` x 48, opened, with the paint brush current.
    bool Open(int frames = 10, int width = 64) {
        const std::string clip = fbtest::MakeFfv1Clip("paint.avi", width, 48, frames);
        if (clip.empty())
            return false;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        EXPECT_NE(view, nullptr);
        doc = view->GetDocument();
        SetCurrentTool(508);
        driver.PumpUntilIdle();
        brush = dynamic_cast<CPaintBaseTool*>(frame->m_wndOptTool.fnGetPanel(508));
        EXPECT_NE(brush, nullptr);
        return view && brush;
    }
    POINT Client(int x, int y) { return view->fnImageToClient(POINT{x, y}); }
    void Drag(const std::vector<POINT>& image) {
        POINT c = Client(image[0].x, image[0].y);
        driver.MouseDown(view->m_hWnd, c.x, c.y);
        for (size_t i = 1; i < image.size(); ++i) {
            c = Client(image[i].x, image[i].y);
            driver.MouseMove(view->m_hWnd, c.x, c.y);
        }
        driver.MouseUp(view->m_hWnd, c.x, c.y);
        driver.PumpUntilIdle();
    }
    void Click(int x, int y) {
        POINT c = Client(x, y);
        driver.Click(view->m_hWnd, c.x, c.y);
        driver.PumpUntilIdle();
    }
    CFrameLayer* Layer() { return doc->fnGetLayer(view->m_nCurFrame); }
    void SetBrush(int d, COLORREF c) {
        CzPaintBase* t = brush->fnGetEngineTool();
        PNTOPTIONS o = t->fnGetOptionsRecord();
        o.nDiameter = uint16_t(d);
        o.nHardness = 100;
        o.nOpacity = 100;
        ASSERT_TRUE(t->fnSetOptionsRecord(o));
        SetToolColor(1, c);
    }

    CFrbView* view = nullptr;
    CFrbDoc* doc = nullptr;
    CPaintBaseTool* brush = nullptr;
};

// A dragged stroke changes exactly the pixels the engine paints along the
// same points; undo gives back the layer byte for byte and redo the stroke.
TEST_F(PaintToolsTest, AStrokeUndoesAndRedoesByteExact) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    SetBrush(5, RGB(250, 10, 20));
    const std::vector<POINT> points{{10, 10}, {30, 12}, {40, 30}};
    const auto image0 = FbPixels(Layer()->m_image, 3), mask0 = FbPixels(Layer()->m_mask, 1);

    // What the engine paints along those points on a copy of the layer.
    HBUF32 img = nullptr, msk = nullptr;
    ASSERT_TRUE(buf32DupBuf(Layer()->m_image, &img));
    ASSERT_TRUE(buf32DupBuf(Layer()->m_mask, &msk));
    CzPaintBase reference(1001, "Brush", 0, 0, 0);
    PNTOPTIONS o = brush->fnGetEngineTool()->fnGetOptionsRecord();
    o.crColor = RGB(250, 10, 20);
    ASSERT_TRUE(reference.fnSetOptionsRecord(o));
    ASSERT_TRUE(reference.fnDoLButtonDown(nullptr, nullptr, points[0], img, msk, -1, nullptr, 0, nullptr));
    reference.fnDoMouseMove(points[1], -1);
    reference.fnDoLButtonUp(points[2], -1);
    const auto imageWant = FbPixels(img, 3), maskWant = FbPixels(msk, 1);
    buf32Free(img);
    buf32Free(msk);
    ASSERT_NE(maskWant, mask0);

    Drag(points);
    const auto image1 = FbPixels(Layer()->m_image, 3), mask1 = FbPixels(Layer()->m_mask, 1);
    EXPECT_EQ(image1, imageWant);
    EXPECT_EQ(mask1, maskWant);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(view->fnUndoText(FALSE, FALSE), FrbFormat(20082, "Paint Stroke"));

    Command(33101);
    EXPECT_EQ(FbPixels(Layer()->m_image, 3), image0);
    EXPECT_EQ(FbPixels(Layer()->m_mask, 1), mask0);
    EXPECT_EQ(view->fnUndoText(TRUE, FALSE), FrbFormat(20083, "Paint Stroke"));
    Command(33102);
    EXPECT_EQ(FbPixels(Layer()->m_image, 3), image1);
    EXPECT_EQ(FbPixels(Layer()->m_mask, 1), mask1);
}

// The undo name follows the panel and the erase switch; the level drops
// the oldest stroke; an undo moves the view to the stroke's frame first.
TEST_F(PaintToolsTest, StrokeStepsAreNamedKeptAndUndoneOnTheirFrame) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    SetBrush(3, RGB(0, 0, 255));
    frame->m_wndPaintManager.fnSetPaintMode(1);
    Drag({{5, 5}, {20, 5}});
    EXPECT_EQ(view->fnUndoText(FALSE, FALSE), FrbFormat(20082, "Erase Stroke"));
    frame->m_wndPaintManager.fnSetPaintMode(0);
    SetCurrentTool(509);
    driver.PumpUntilIdle();
    brush = dynamic_cast<CPaintBaseTool*>(frame->m_wndOptTool.fnGetPanel(509));
    Drag({{5, 20}, {20, 20}});
    EXPECT_EQ(view->fnUndoText(FALSE, FALSE), FrbFormat(20082, "Retouch Stroke"));

    SetCurrentTool(508);
    driver.PumpUntilIdle();
    brush = dynamic_cast<CPaintBaseTool*>(frame->m_wndOptTool.fnGetPanel(508));
    doc->m_undo.fnClear();
    doc->m_undo.fnSetUndoLevel(2);
    const auto before = FbPixels(Layer()->m_mask, 1);
    Drag({{5, 30}, {10, 30}});
    const auto afterFirst = FbPixels(Layer()->m_mask, 1);
    Drag({{5, 35}, {10, 35}});
    Drag({{5, 40}, {10, 40}});
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 2);
    Command(33101);
    Command(33101);
    Command(33101); // nothing left: the first stroke stays
    EXPECT_EQ(FbPixels(Layer()->m_mask, 1), afterFirst);
    EXPECT_NE(afterFirst, before);

    // A stroke on frame 8, then frame 3 shown: undo goes back to 8 first.
    const int f8 = doc->m_nFirst + 7, f3 = doc->m_nFirst + 2;
    ASSERT_TRUE(view->fnGoToFrame(f8, FALSE));
    const auto mask8 = FbPixels(doc->fnGetLayer(f8)->m_mask, 1);
    Drag({{30, 30}, {40, 30}});
    ASSERT_NE(FbPixels(doc->fnGetLayer(f8)->m_mask, 1), mask8);
    ASSERT_TRUE(view->fnGoToFrame(f3, FALSE));
    Command(33101);
    EXPECT_EQ(view->m_nCurFrame, f8);
    EXPECT_EQ(FbPixels(doc->fnGetLayer(f8)->m_mask, 1), mask8);
}

// 33112 replaces the current frame's layer with a copy of the previously
// shown frame's, keeping the base index and the work-file place of the
// current one; undo puts the very layer back, redo the copy. It is offered
// only for another previous frame within the range; with undo off it keeps
// no step.
TEST_F(PaintToolsTest, ThePreviousFramesLayerIsCopiedAndUndone) {
    if (!Open(5))
        GTEST_SKIP() << "no ffmpeg";
    const int f1 = doc->m_nFirst, f2 = f1 + 1, f3 = f1 + 2;
    ASSERT_TRUE(view->fnGoToFrame(f1, FALSE));
    EXPECT_FALSE(FbOffered(view, 33112)); // the previous frame is this one
    SetBrush(5, RGB(200, 10, 10));
    Drag({{5, 5}, {30, 20}});
    const auto image1 = FbPixels(doc->fnGetLayer(f1)->m_image, 3), mask1 = FbPixels(doc->fnGetLayer(f1)->m_mask, 1);

    ASSERT_TRUE(view->fnGoToFrame(f2, FALSE));
    CFrameLayer* old2 = Layer();
    old2->m_nFrameId = 77;
    old2->m_nStoredPos = 2;
    const int base2 = old2->m_nBaseIndex;
    ASSERT_NE(base2, doc->fnGetLayer(f1)->m_nBaseIndex);
    const auto image2 = FbPixels(old2->m_image, 3), mask2 = FbPixels(old2->m_mask, 1);
    ASSERT_NE(mask2, mask1);
    doc->SetModifiedFlag(FALSE);
    EXPECT_TRUE(FbOffered(view, 33112));
    Command(33112);
    CFrameLayer* copy = Layer();
    ASSERT_NE(copy, old2);
    EXPECT_EQ(FbPixels(copy->m_image, 3), image1);
    EXPECT_EQ(FbPixels(copy->m_mask, 1), mask1);
    EXPECT_EQ(copy->m_nBaseIndex, base2);
    EXPECT_EQ(copy->m_nFrameId, 77);
    EXPECT_EQ(copy->m_nStoredPos, 2);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(view->fnUndoText(FALSE, FALSE), FrbFormat(20082, "Copy Previous Layer"));

    Command(33101);
    EXPECT_EQ(Layer(), old2);
    EXPECT_EQ(FbPixels(Layer()->m_image, 3), image2);
    EXPECT_EQ(FbPixels(Layer()->m_mask, 1), mask2);
    Command(33102);
    EXPECT_EQ(Layer(), copy);
    EXPECT_EQ(FbPixels(Layer()->m_mask, 1), mask1);

    doc->m_nPrevFrame = doc->m_nLast + 1;
    EXPECT_FALSE(FbOffered(view, 33112));
    EXPECT_EQ(doc->m_nPrevFrame, f2);

    doc->m_undo.fnSetUndoLevel(0);
    ASSERT_TRUE(view->fnGoToFrame(f3, FALSE));
    Command(33112);
    EXPECT_EQ(FbPixels(Layer()->m_mask, 1), mask1);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 0);
}

// Holding C shows the colour picker panel and releasing it, even with the
// focus in another window, brings the brush back; Ctrl+C is no switch; a
// held Z reaches the view once; a key-up that never arrives is caught when
// the program is idle.
TEST_F(PaintToolsTest, HoldingCOrZSwitchesTheToolWhileTheKeyIsDown) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    int zDowns = 0;
    bool loseKeyUps = false;
    // The program's own filter (as the test run installs it), which also
    // counts the view's Z key-downs and can lose key-ups.
    CFrbApp* program = app.get();
    driver.SetMessageFilter([&, program](MSG& m) {
        if (m.message == WM_KEYDOWN && m.hwnd == view->m_hWnd && m.wParam == 'Z')
            ++zDowns;
        program->m_msgCur = m;
        const bool eaten = (loseKeyUps && m.message == WM_KEYUP) || m.message == WM_KICKIDLE ||
                           program->PreTranslateMessage(&m);
        program->NoteMessage(&m);
        return eaten;
    });
    view->SetFocus();
    driver.KeyDown('C');
    driver.PumpUntilIdle();
    EXPECT_EQ(GetCurrentTool(), 505);
    EXPECT_EQ(FrbRememberedTool(), 508);
    frame->SetFocus();
    driver.KeyUp('C');
    driver.PumpUntilIdle();
    EXPECT_EQ(GetCurrentTool(), 508);
    EXPECT_EQ(FrbRememberedTool(), 0);

    view->SetFocus();
    driver.PressKey('C', kn::TestDriver::Control);
    driver.PumpUntilIdle();
    EXPECT_EQ(GetCurrentTool(), 508);

    for (int i = 0; i < 4; ++i)
        driver.KeyDown('Z');
    driver.PumpUntilIdle();
    EXPECT_EQ(GetCurrentTool(), 506);
    EXPECT_EQ(zDowns, 1);
    driver.KeyUp('Z');
    driver.PumpUntilIdle();
    EXPECT_EQ(GetCurrentTool(), 508);

    driver.KeyDown('C');
    driver.PumpUntilIdle();
    ASSERT_EQ(GetCurrentTool(), 505);
    loseKeyUps = true;
    driver.KeyUp('C');
    driver.PumpUntilIdle();
    EXPECT_EQ(GetCurrentTool(), 508);
    loseKeyUps = false;
}

// Fill over modes 1, 2 and 9 on the paint layer (target 1) and the
// composed frame (target 3), over the whole frame and through a selection:
// the area takes the documented blend, the rest stays, and undo and redo
// give the layer back and the fill again byte for byte. A whole-frame fill
// that writes the image alone leaves the mask, also through its undo.
TEST_F(PaintToolsTest, FillBlendsByModeAndTargetAndUndoesExactly) {
    if (!Open(3))
        GTEST_SKIP() << "no ffmpeg";
    const int W = 64, H = 48;
    CFrameLayer* L = Layer();
    std::vector<BYTE> img(W * H * 3), msk(W * H);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = BYTE(i * 7 + 3);
    for (size_t i = 0; i < msk.size(); ++i)
        msk[i] = BYTE(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : 90);
    const COLORREF colour = RGB(40, 160, 220);
    FrbFillRequest request;
    FrbFillHook() = [&](CFrbView&, FrbFillRequest& r) {
        r = request;
        return TRUE;
    };
    struct Case {
        int mode, target;
        bool selection;
    } cases[] = {
        {1, 1, false}, {2, 1, false}, {9, 1, false}, {1, 3, false}, {2, 3, false}, {9, 3, false},
        {1, 1, true},  {2, 1, true},  {9, 3, true},
    };
    const RECT sr{10, 5, 30, 25};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " target " << c.target << " selection "
                                          << c.selection);
        buf32MergeMem(L->m_image, 0, 0, img.data(), W, H);
        buf32MergeMem(L->m_mask, 0, 0, msk.data(), W, H);
        delete L->m_pSel;
        L->m_pSel = nullptr;
        if (c.selection) {
            L->m_pSel = new CSelection;
            ASSERT_TRUE(sel32RectMakeMask(&L->m_pSel->m_info, 0, 0, &sr));
        }
        SetEditTarget(c.target);
        std::vector<BYTE> composed(W * H * 3);
        ASSERT_TRUE(doc->fnGetFrameImage(view->m_nCurFrame, nullptr, TRUE, composed.data()));
        request = FrbFillRequest{4, colour, c.mode, 0};
        Command(33114);
        const auto image = FbPixels(L->m_image, 3), mask = FbPixels(L->m_mask, 1);
        const BYTE s[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t p = size_t(y) * W + x;
                const bool inside = !c.selection || (x >= sr.left && x < sr.right && y >= sr.top && y < sr.bottom);
                const bool writesMask = c.mode == 1 || c.target != 1;
                ASSERT_EQ(mask[p], inside && writesMask ? 255 : msk[p]) << x << "," << y;
                for (int k = 0; k < 3; ++k) {
                    const int d = img[p * 3 + k];
                    // The layer's own colours blend on target 1, the shown ones on 3.
                    const int under = c.mode == 1 || c.target == 1 ? d : composed[p * 3 + k];
                    ASSERT_EQ(image[p * 3 + k], inside ? zlMergeValue(c.mode, under, s[k]) : d) << x << "," << y;
                }
            }
        EXPECT_EQ(view->fnUndoText(FALSE, FALSE), FrbFormat(20082, "Fill"));
        Command(33101);
        EXPECT_EQ(FbPixels(L->m_image, 3), img);
        EXPECT_EQ(FbPixels(L->m_mask, 1), msk);
        Command(33102);
        EXPECT_EQ(FbPixels(L->m_image, 3), image);
        EXPECT_EQ(FbPixels(L->m_mask, 1), mask);
    }
    delete L->m_pSel;
    L->m_pSel = nullptr;
    SetEditTarget(1);

    // A floating image fills on its own; undo gives it back.
    L->m_pSel = new CSelection;
    ASSERT_TRUE(sel32RectMakeMask(&L->m_pSel->m_info, 0, 0, &sr));
    const BYTE grey[3] = {9, 8, 7};
    ASSERT_TRUE(L->m_pSel->m_floatImage.bufAllocCore(24, 20, 20, 1, grey, nullptr, 0));
    L->m_pSel->m_bFloating = 1;
    L->m_pSel->m_nFloatX = sr.left;
    L->m_pSel->m_nFloatY = sr.top;
    const auto before = FbPixels(L->m_image, 3);
    const auto floatBefore = FbPixels(L->m_pSel->m_floatImage, 3);
    request = FrbFillRequest{3, 0, 1, 0};
    Command(33114);
    EXPECT_EQ(FbPixels(L->m_pSel->m_floatImage, 3), std::vector<BYTE>(20 * 20 * 3, 255));
    EXPECT_EQ(FbPixels(L->m_image, 3), before);
    Command(33101);
    EXPECT_EQ(FbPixels(L->m_pSel->m_floatImage, 3), floatBefore);
    delete L->m_pSel;
    L->m_pSel = nullptr;

    // A foreground colour the colour filter changes is set in its slot.
    const int oldFilter = FrbSettingsValues().nFilterMode;
    FrbSettingsValues().nFilterMode = 1;
    const COLORREF strong = RGB(0, 0, 255);
    ASSERT_FALSE(zlIsColorLegal(strong, GetColorFilterMode()));
    SetToolColor(1, strong);
    request = FrbFillRequest{1, 0, 1, 0};
    Command(33114);
    EXPECT_EQ(GetToolColor(1), zlColorFilter(strong, GetColorFilterMode(), nullptr, FALSE));
    EXPECT_NE(GetToolColor(1), strong);
    FrbSettingsValues().nFilterMode = oldFilter;
    FrbFillHook() = nullptr;
}

// The colour bar: its layout for both button sizes (in the window as well
// after a change of size), the tool buttons' hit test, the pressed button
// following the current tool (pressing the current tool's button sends no
// activation) and 33207 swapping the two colours.
TEST_F(PaintToolsTest, TheColourBarLaysOutItsButtonsAndSwapsTheColours) {
    if (!Open(3))
        GTEST_SKIP() << "no ffmpeg";
    struct Case {
        SIZE button;
        CEditToolLayout want;
    } cases[] = {
        {{24, 22},
         {{4, 4, 52, 114}, {4, 118, 20, 134}, {20, 118, 36, 134}, {36, 118, 52, 134}, {4, 138, 36, 160},
          {20, 149, 52, 171}, {37, 138, 51, 149}, {56, 175}}},
        {{32, 30},
         {{4, 4, 68, 154}, {4, 158, 25, 179}, {25, 158, 46, 179}, {46, 158, 67, 179}, {4, 183, 46, 213},
          {26, 198, 68, 228}, {47, 183, 67, 198}, {72, 232}}},
    };
    CEditTool& bar = frame->m_wndEditTool;
    auto placed = [&](HWND w) {
        RECT r;
        ::GetWindowRect(w, &r);
        ::MapWindowPoints(nullptr, bar.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.cx);
        const CEditToolLayout got = CEditTool::fnLayoutFor(c.button);
        const std::pair<RECT, RECT> rects[] = {{got.group, c.want.group},   {got.zoomIn, c.want.zoomIn},
                                               {got.zoomOut, c.want.zoomOut}, {got.actual, c.want.actual},
                                               {got.back, c.want.back},     {got.fore, c.want.fore},
                                               {got.swap, c.want.swap}};
        for (const auto& [g, w] : rects)
            EXPECT_TRUE(EqualRect(&g, &w)) << g.left << "," << g.top << "," << g.right << "," << g.bottom;
        EXPECT_EQ(got.fixed.cx, c.want.fixed.cx);
        EXPECT_EQ(got.fixed.cy, c.want.fixed.cy);
        g_bFrbBigButton = c.button.cx == 32;
        frame->fnBroadcast(FRB_COMMNOTIFY, 0x10000, g_bFrbBigButton, FALSE);
        driver.PumpUntilIdle();
        for (const auto& [w, want] : {std::pair{bar.m_fore.m_hWnd, c.want.fore}, std::pair{bar.m_back.m_hWnd, c.want.back},
                                     std::pair{bar.m_viewButtons[3], c.want.swap}, std::pair{bar.m_group.m_hWnd, c.want.group}}) {
            const RECT r = placed(w);
            EXPECT_TRUE(EqualRect(&r, &want)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        }
    }
    g_bFrbBigButton = 0;
    frame->fnBroadcast(FRB_COMMNOTIFY, 0x10000, 0, FALSE);
    driver.PumpUntilIdle();

    const struct {
        POINT pt;
        int tool;
    } hits[] = {{{0, 0}, 500}, {{23, 21}, 500}, {{0, 22}, 501}, {{24, 0}, 505}, {{47, 109}, 509}, {{48, 0}, 0},
                {{0, 110}, 0}};
    for (const auto& h : hits)
        EXPECT_EQ(bar.m_group.fnHitTest(h.pt), h.tool) << h.pt.x << "," << h.pt.y;

    int activations = 0;
    FrbNoticeHook() = [&](const char* who, UINT msg, WPARAM, LPARAM) {
        if (msg == WM_FRB_TOOL && std::strcmp(who, "color") == 0)
            ++activations;
    };
    auto checked = [&](int tool) { return ::SendMessage(bar.m_group.m_buttons[tool - 500], BM_GETCHECK, 0, 0); };
    EXPECT_EQ(checked(508), 1);
    driver.Click(bar.m_group.m_buttons[8]);
    driver.PumpUntilIdle();
    EXPECT_EQ(activations, 0);
    driver.Click(bar.m_group.m_buttons[6]);
    driver.PumpUntilIdle();
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(GetCurrentTool(), 506);
    EXPECT_EQ(checked(506), 1);
    EXPECT_EQ(checked(508), 0);
    SetCurrentTool(508);
    driver.PumpUntilIdle();
    EXPECT_EQ(checked(508), 1);
    EXPECT_EQ(checked(506), 0);
    FrbNoticeHook() = nullptr;

    SetToolColor(1, RGB(1, 2, 3));
    SetToolColor(3, RGB(4, 5, 6));
    driver.Click(bar.m_viewButtons[3]);
    driver.PumpUntilIdle();
    EXPECT_EQ(GetToolColor(1), RGB(4, 5, 6));
    EXPECT_EQ(GetToolColor(3), RGB(1, 2, 3));
    EXPECT_EQ(bar.m_fore.fnGetColor(), RGB(4, 5, 6));
    EXPECT_EQ(bar.m_back.fnGetColor(), RGB(1, 2, 3));
}

// A stroke held past the right edge scrolls by 1, 2, 4 ... up to 100
// sixteenths of the shown image per tick of the repeat timer, never more
// than a client width at once, until the view shows the image's right
// end; then that direction is blocked. An image that fits never scrolls.
TEST_F(PaintToolsTest, AStrokeHeldPastTheEdgeScrollsFasterUntilTheEnd) {
    if (!Open(2, 2048))
        GTEST_SKIP() << "no ffmpeg";
    SetBrush(3, RGB(0, 0, 0));
    view->GetParentFrame()->ShowWindow(SW_MAXIMIZE);
    driver.PumpUntilIdle();
    CRect client;
    view->GetClientRect(&client);
    LONG start = 0; // where the view stood at the press
    auto hold = [&](std::vector<int>& steps, std::vector<LONG>& at) {
        const POINT c{10, 10}; // a point of the client, wherever the view has scrolled
        driver.MouseDown(view->m_hWnd, c.x, c.y);
        driver.PumpUntilIdle();
        start = view->GetDeviceScrollPosition().x;
        driver.MouseMove(view->m_hWnd, client.right + 20, c.y);
        driver.PumpUntilIdle();
        for (int tick = 0; tick < 40; ++tick) {
            steps.push_back(FrbGetAutoScrollStep());
            at.push_back(view->GetDeviceScrollPosition().x);
            if (FrbGetAutoScrollBlocked() & 4)
                break;
            driver.Advance(250);
            driver.PumpUntilIdle();
        }
        driver.MouseUp(view->m_hWnd, client.right + 20, c.y);
        driver.PumpUntilIdle();
    };
    ASSERT_TRUE(view->fnSetZoom(FrbZoom{2, 2}, nullptr, TRUE));
    driver.PumpUntilIdle();
    ASSERT_LE(view->GetTotalSize().cx, client.Width());
    {
        std::vector<int> steps;
        std::vector<LONG> at;
        hold(steps, at);
        EXPECT_EQ(view->GetDeviceScrollPosition().x, 0);
        EXPECT_FALSE(SetRepeatTimer(nullptr, FALSE)); // no timer left running
    }

    ASSERT_TRUE(view->fnSetZoom(FrbZoom{1, 8}, nullptr, TRUE));
    driver.PumpUntilIdle();
    view->GetClientRect(&client); // with the scroll bars now
    view->ScrollToPosition(CPoint(0, 0));
    const LONG end = view->GetTotalSize().cx - client.Width();
    ASSERT_GT(end, 10 * client.Width()) << "the view must be able to scroll for many ticks";
    const int sixteenth = std::max(8, client.Width() / 16 / 8 * 8);
    std::vector<int> steps;
    std::vector<LONG> at;
    hold(steps, at);
    ASSERT_GE(steps.size(), 9u);
    const std::vector<int> first(steps.begin(), steps.begin() + 9);
    EXPECT_EQ(first, (std::vector<int>{1, 2, 4, 8, 16, 32, 64, 100, 100}));
    LONG expected = start;
    for (size_t i = 0; i < at.size(); ++i) {
        expected = std::min<LONG>(end, expected + std::min<LONG>(LONG(steps[i]) * sixteenth, client.Width()));
        EXPECT_EQ(at[i], expected) << "tick " << i;
    }
    EXPECT_EQ(at.back(), end);
    EXPECT_TRUE(FrbGetAutoScrollBlocked() & 4);
}

// The brush outline is drawn by XOR: hiding it gives the view back pixel
// for pixel, also when the view was repainted while it showed (the paint
// draws it again over what it redraws).
TEST_F(PaintToolsTest, TheOutlineXorErasesItselfAlsoAfterARepaint) {
    if (!Open(3))
        GTEST_SKIP() << "no ffmpeg";
    SetBrush(21, RGB(0, 0, 0));
    driver.PumpUntilIdle();
    auto pixels = [&] {
        RECT r;
        view->fnGetImageRect(&r);
        HDC dc = ::GetDC(view->m_hWnd);
        std::vector<COLORREF> v;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                v.push_back(::GetPixel(dc, x, y));
        ::ReleaseDC(view->m_hWnd, dc);
        return v;
    };
    const auto clean = pixels();
    brush->fnShowOutline(view, POINT{30, 20});
    const auto shown = pixels();
    EXPECT_NE(shown, clean);
    brush->fnHideOutline(view);
    EXPECT_EQ(pixels(), clean);

    brush->fnShowOutline(view, POINT{30, 20});
    RECT part{0, 0, 40, 30}; // half of the outline
    view->InvalidateRect(&part, FALSE);
    view->UpdateWindow();
    driver.PumpUntilIdle();
    EXPECT_EQ(pixels(), shown);
    brush->fnHideOutline(view);
    EXPECT_EQ(pixels(), clean);
}

// Line mode: the first press only sets the anchor, the second paints the
// line from it; polyline: a double click closes to the first point and Esc
// ends at the last vertex.
TEST_F(PaintToolsTest, LineAndPolylineStrokesReachTheEngineAtTheirClicks) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    RecordingTool line(1);
    brush->fnSetEngineTool(&line);
    Click(10, 10);
    EXPECT_TRUE(line.dabs.empty());
    EXPECT_EQ(brush->fnGetClickCount(), 1);
    Click(20, 10);
    ASSERT_FALSE(line.dabs.empty());
    EXPECT_EQ(line.dabs.front().x, 10);
    EXPECT_EQ(line.dabs.back().x, 20);
    EXPECT_FALSE(line.fnIsStroking());
    EXPECT_EQ(brush->fnGetClickCount(), 0);
    EXPECT_EQ(g_bFrbPaintStroke, 0) << "line";

    RecordingTool poly(2);
    brush->fnSetEngineTool(&poly);
    Click(10, 10);
    Click(30, 10);
    Click(30, 30);
    POINT c = Client(10, 30);
    driver.DoubleClick(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    ASSERT_FALSE(poly.dabs.empty());
    EXPECT_EQ(poly.dabs.back().x, 10);
    EXPECT_EQ(poly.dabs.back().y, 10) << "closed to the first point";
    EXPECT_FALSE(poly.fnIsStroking());
    EXPECT_EQ(g_bFrbPaintStroke, 0) << "poly";

    RecordingTool esc(2);
    brush->fnSetEngineTool(&esc);
    Click(5, 5);
    Click(25, 5);
    Click(25, 25);
    driver.KeyDown(VK_ESCAPE);
    driver.KeyUp(VK_ESCAPE);
    driver.PumpUntilIdle();
    // The Esc is remembered as pressed since asked; a later open would stop on it.
    ::GetAsyncKeyState(VK_ESCAPE);
    ASSERT_FALSE(esc.dabs.empty());
    EXPECT_EQ(esc.dabs.back().x, 25);
    EXPECT_EQ(esc.dabs.back().y, 25) << "ended at the last vertex";
    EXPECT_FALSE(esc.fnIsStroking());
    EXPECT_EQ(g_bFrbPaintStroke, 0) << "esc";
    brush->fnSetEngineTool(nullptr);
}

// Shift in freehand mode leaves the points alone.
TEST_F(PaintToolsTest, ShiftDoesNotBendAFreehandStroke) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    RecordingTool free(0);
    brush->fnSetEngineTool(&free);
    driver.KeyDown(VK_SHIFT);
    Drag({{10, 10}, {30, 17}});
    driver.KeyUp(VK_SHIFT);
    ASSERT_FALSE(free.dabs.empty());
    EXPECT_EQ(free.dabs.back().x, 30);
    EXPECT_EQ(free.dabs.back().y, 17);
    brush->fnSetEngineTool(nullptr);
}

TEST(PaintTools, ShiftConstrainsALineToEightDirections) {
    const POINT a{50, 50};
    struct Case {
        POINT p, want;
    } cases[] = {
        {{90, 55}, {90, 50}}, // mostly horizontal
        {{45, 10}, {50, 10}}, // mostly vertical
        {{70, 65}, {65, 65}}, // diagonal, same signs, |dx| >= |dy|: x follows y
        {{62, 70}, {62, 62}}, // diagonal, same signs, |dx| < |dy|: y follows x
        {{30, 65}, {35, 65}}, // opposite signs
        {{62, 30}, {62, 38}}, // opposite signs, |dx| < |dy|
        {{50, 50}, {50, 50}}, // no difference
        {{50, 51}, {50, 51}}, // dx 0 counts as positive: vertical
        {{60, 50}, {60, 50}},
    };
    for (const Case& c : cases) {
        const POINT got = FrbConstrainPoint(a, c.p);
        EXPECT_EQ(got.x, c.want.x) << c.p.x << "," << c.p.y;
        EXPECT_EQ(got.y, c.want.y) << c.p.x << "," << c.p.y;
    }
}

// The part of a source rectangle outside the frame takes the mean of the
// inner rectangle, byte by byte.
TEST(PaintTools, TheSourceOutsideTheFrameIsTheMeanOfTheInside) {
    // A 4 x 4 request at (-2, -1) over a 3 x 3 frame; margin 1.
    const RECT req{-2, -1, 2, 3};
    std::vector<BYTE> rows(4 * 4 * 3, 0);
    // Inside the frame (x 0..1, y 0..2) values 10 * (x + 1) + y.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 3; ++k)
                rows[(size_t(y + 1) * 4 + size_t(x + 2)) * 3 + k] = BYTE(10 * (x + 1) + y + k);
    FrbFillOutsideWithMean(rows.data(), req, 1, 3, 3);
    // Inner rectangle: (-1, 0, 1, 2) clipped to (0, 0, 1, 2): pixels (0,0), (0,1):
    // values 10 and 11 (+k), mean 10 (+k) by integer division.
    for (int y = -1; y < 3; ++y)
        for (int x = -2; x < 2; ++x) {
            const BYTE* p = &rows[(size_t(y + 1) * 4 + size_t(x + 2)) * 3];
            const bool outside = x < 0 || y < 0;
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(p[k], outside ? 10 + k : 10 * (x + 1) + y + k) << x << "," << y;
        }
    // A request wholly inside changes nothing.
    std::vector<BYTE> inside(2 * 2 * 3, 7);
    FrbFillOutsideWithMean(inside.data(), RECT{0, 0, 2, 2}, 1, 3, 3);
    EXPECT_EQ(inside, std::vector<BYTE>(12, 7));
}

// Kind 0 without a selection, 2 inside a selection that does not float
// (nothing painted outside it), 1 on a floating image at its position.
TEST_F(PaintToolsTest, TheTargetFollowsTheSelection) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    SetBrush(9, RGB(255, 255, 255));
    Drag({{20, 20}, {20, 20}});
    EXPECT_EQ(FrbPaintCallBack().m_nKind, 0);

    CFrameLayer* layer = Layer();
    layer->m_pSel = new CSelection;
    const RECT sr{30, 10, 40, 20};
    ASSERT_TRUE(sel32RectMakeMask(&layer->m_pSel->m_info, 0, 0, &sr));
    const auto before = FbPixels(layer->m_mask, 1);
    Drag({{35, 15}, {35, 15}});
    EXPECT_EQ(FrbPaintCallBack().m_nKind, 2);
    const auto after = FbPixels(layer->m_mask, 1);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool in = x >= 30 && x < 40 && y >= 10 && y < 20;
            if (!in) {
                ASSERT_EQ(after[size_t(y) * 64 + x], before[size_t(y) * 64 + x]) << x << "," << y;
            }
        }
    EXPECT_EQ(after[15 * 64 + 35], 255);
    EXPECT_EQ(after[15 * 64 + 31], 255);

    // Floating: the selection's own image, painted at its frame position.
    CSelection* s = layer->m_pSel;
    BYTE zero[3] = {0, 0, 0};
    ASSERT_TRUE(s->m_floatImage.bufAllocCore(24, 10, 10, 1, zero, nullptr, 0));
    s->m_bFloating = 1;
    s->m_nFloatX = 30;
    s->m_nFloatY = 10;
    const auto layerBefore = FbPixels(layer->m_image, 3);
    SetBrush(1, RGB(200, 100, 0));
    Drag({{32, 13}, {32, 13}});
    EXPECT_EQ(FrbPaintCallBack().m_nKind, 1);
    const auto fl = FbPixels(s->m_floatImage, 3);
    EXPECT_EQ(fl[(3 * 10 + 2) * 3], 200);
    EXPECT_EQ(FbPixels(layer->m_image, 3), layerBefore);
}

// The callback collects painted rectangles until one comes with the show
// flag, then repaints their union once.
TEST_F(PaintToolsTest, PaintedRectanglesAreCollectedUntilShown) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    CFrbPaintCallBack& cb = FrbPaintCallBack();
    cb.m_rcDirty = RECT{};
    const int shown = cb.m_nShown;
    cb.fnUpdateRect(RECT{1, 2, 5, 6}, view, 0);
    cb.fnUpdateRect(RECT{10, 12, 11, 13}, view, 0);
    EXPECT_EQ(cb.m_nShown, shown);
    EXPECT_EQ(cb.m_rcDirty.left, 1);
    EXPECT_EQ(cb.m_rcDirty.bottom, 13);
    cb.fnUpdateRect(RECT{3, 3, 4, 4}, view, 1);
    EXPECT_EQ(cb.m_nShown, shown + 1);
    EXPECT_EQ(cb.m_rcDirty.right, 0);
}

// A record of another class lying in the hand-over slot is dropped (the
// leak check sees it freed), one of the asked class is taken.
TEST(PaintTools, TheHandOverSlotGivesOnlyTheAskedClass) {
    FrbSetUndoRecord(new CFrameLayer);
    EXPECT_EQ(FrbTakeUndoRecord(RUNTIME_CLASS(CFrbUndo)), nullptr);
    EXPECT_EQ(FrbTakeUndoRecord(RUNTIME_CLASS(CFrbUndo)), nullptr);
    auto* entry = new CFrbUndo(29100, nullptr, nullptr, 1);
    FrbSetUndoRecord(entry);
    EXPECT_EQ(FrbTakeUndoRecord(RUNTIME_CLASS(CFrbUndo)), entry);
    delete entry;
}

// The option bar: the first tool notice shows its panel without a
// deactivation, Enter and Esc never close a panel, and big buttons size
// the bar by the largest of all ten panels.
TEST_F(PaintToolsTest, TheOptionBarShowsOnePanelAndSizesByTheLargest) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    COptTool& bar = frame->m_wndOptTool;
    EXPECT_EQ(bar.fnGetActiveId(), 508);
    for (int id = 500; id <= 509; ++id)
        EXPECT_EQ(bar.fnGetPanel(id)->IsWindowVisible() != FALSE, id == 508) << id;
    CTool* panel = bar.fnGetPanel(508);
    panel->SendMessage(WM_COMMAND, IDOK, 0);
    panel->SendMessage(WM_COMMAND, IDCANCEL, 0);
    driver.PumpUntilIdle();
    EXPECT_TRUE(::IsWindow(panel->m_hWnd));
    EXPECT_TRUE(panel->IsWindowVisible());

    bar.SendMessage(FRB_COMMNOTIFY, MAKEWPARAM(0, 1), 1);
    int widest = 0;
    for (int id = 500; id <= 509; ++id) {
        RECT r;
        bar.fnGetPanel(id)->GetWindowRect(&r);
        widest = std::max<int>(widest, r.right - r.left);
    }
    RECT r508;
    bar.fnGetPanel(508)->GetWindowRect(&r508);
    EXPECT_EQ(bar.m_sizeDefault.cx, widest + 4 * ::GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(r508.bottom - r508.top, 30 + 8);
}

// The manager bar's sliders and switches set the active tool's options
// (the next stroke paints with them), show the retouch tool's own options
// under "Strength", and are disabled on the page without tools.
TEST_F(PaintToolsTest, TheManagerBarsControlsSetTheActiveToolsOptions) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    CzPaintManager& mgr = frame->m_wndPaintManager;
    frame->ShowControlBar(&mgr, TRUE, FALSE);
    SetBrush(1, RGB(0, 0, 255));
    mgr.fnRefreshDialogs();
    driver.PumpUntilIdle();
    CzPaintBase* tool = brush->fnGetEngineTool();
    auto slider = [&](int id) { return ::GetDlgItem(mgr.m_hWnd, id); };
    auto text = [&](int id) {
        char s[64] = "";
        ::GetWindowTextA(::GetDlgItem(mgr.m_hWnd, id), s, sizeof s);
        return std::string(s);
    };
    auto keys = [&](int id, UINT key, int times) {
        ::SetFocus(slider(id));
        for (int i = 0; i < times; ++i)
            driver.PressKey(key);
        driver.PumpUntilIdle();
    };
    EXPECT_EQ(::SendMessageA(slider(IDC_ZPM_SIZE), TBM_GETPOS, 0, 0), 1);
    EXPECT_EQ(text(IDC_ZPM_TOOL), "Brush");
    keys(IDC_ZPM_SIZE, VK_RIGHT, 8);
    EXPECT_EQ(tool->fnGetOptionsRecord().nDiameter, 9);
    EXPECT_EQ(text(IDC_ZPM_SIZE_VALUE), "9");
    keys(IDC_ZPM_SIZE, VK_END, 1);
    EXPECT_EQ(tool->fnGetOptionsRecord().nDiameter, PNT_MAX_DIAMETER);
    keys(IDC_ZPM_SIZE, VK_HOME, 1);
    EXPECT_EQ(tool->fnGetOptionsRecord().nDiameter, PNT_MIN_DIAMETER);
    keys(IDC_ZPM_SIZE, VK_RIGHT, 8);
    keys(IDC_ZPM_OPACITY, VK_LEFT, 50);
    EXPECT_EQ(tool->fnGetOptionsRecord().nOpacity, 50);
    EXPECT_EQ(text(IDC_ZPM_OPACITY_VALUE), "50%");
    EXPECT_EQ(text(IDC_ZPM_OPACITY_LABEL), "Opacity");

    // A click of 9 pixels across at half opacity.
    const auto before = FbPixels(Layer()->m_mask, 1);
    Click(30, 20);
    const auto after = FbPixels(Layer()->m_mask, 1);
    int left = 64, right = -1, top = 48, bottom = -1;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (after[size_t(y) * 64 + size_t(x)] != before[size_t(y) * 64 + size_t(x)]) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_NEAR(right - left + 1, 9, 1);
    EXPECT_NEAR(bottom - top + 1, 9, 1);
    EXPECT_NEAR(after[20 * 64 + 30], 128, 2);

    for (int id : {IDC_ZPM_PRESSURE_SIZE, IDC_ZPM_PRESSURE_OPACITY}) {
        driver.Click(::GetDlgItem(mgr.m_hWnd, id));
        driver.PumpUntilIdle();
    }
    EXPECT_EQ(tool->fnGetOptionsRecord().bPressureSize, 1);
    EXPECT_EQ(tool->fnGetOptionsRecord().bPressureOpacity, 1);
    driver.Click(::GetDlgItem(mgr.m_hWnd, IDC_ZPM_PRESSURE_SIZE));
    driver.PumpUntilIdle();
    EXPECT_EQ(tool->fnGetOptionsRecord().bPressureSize, 0);

    // The retouch page's tool has options of its own.
    SetCurrentTool(509);
    driver.PumpUntilIdle();
    CzPaintBase* retouch = dynamic_cast<CPaintBaseTool*>(frame->m_wndOptTool.fnGetPanel(509))->fnGetEngineTool();
    ASSERT_NE(retouch, tool);
    EXPECT_EQ(text(IDC_ZPM_OPACITY_LABEL), "Strength");
    EXPECT_EQ(::SendMessageA(slider(IDC_ZPM_SIZE), TBM_GETPOS, 0, 0), retouch->fnGetOptionsRecord().nDiameter);
    keys(IDC_ZPM_HARDNESS, VK_HOME, 1);
    EXPECT_EQ(retouch->fnGetOptionsRecord().nHardness, 0);
    EXPECT_EQ(tool->fnGetOptionsRecord().nDiameter, 9);

    // Only the clone page offers the alignment; choosing one sets the clone tool's.
    EXPECT_FALSE(::IsWindowEnabled(slider(IDC_ZPM_ALIGN)));
    ASSERT_TRUE(mgr.fnSetCurPageNo(2));
    EXPECT_EQ(text(IDC_ZPM_TOOL), "Clone");
    for (int id : {IDC_ZPM_SIZE, IDC_ZPM_HARDNESS, IDC_ZPM_OPACITY, IDC_ZPM_SPACING, IDC_ZPM_PRESSURE_SIZE, IDC_ZPM_ALIGN})
        EXPECT_TRUE(::IsWindowEnabled(slider(id))) << id;
    CzPaintBase* clone = nullptr;
    ASSERT_TRUE(mgr.fnGetToolClass(ZPM_TOOL_CLONE, &clone));
    ::SendMessageA(slider(IDC_ZPM_ALIGN), CB_SETCURSEL, 2, 0);
    ::SendMessageA(mgr.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ZPM_ALIGN, CBN_SELCHANGE), LPARAM(slider(IDC_ZPM_ALIGN)));
    EXPECT_EQ(clone->fnGetOptionsRecord().nAlign, 2);
    EXPECT_EQ(CzCloneBase::m_nAlignMode, 2);
}

// A click on the view after a colour-bar button took the keyboard gives the
// keyboard back to the view, so that holding C there switches to the picker.
TEST_F(PaintToolsTest, AClickOnTheViewTakesTheKeyboardBackFromTheColourBar) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    HWND button = nullptr;
    ::EnumChildWindows(
        frame->m_wndEditTool.m_hWnd,
        [](HWND w, LPARAM found) {
            if (::GetDlgCtrlID(w) == 508)
                *reinterpret_cast<HWND*>(found) = w;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&button));
    ASSERT_NE(button, nullptr);
    driver.Click(button);
    driver.PumpUntilIdle();
    ::SetFocus(button);
    ASSERT_NE(::GetFocus(), view->m_hWnd);
    Click(30, 20);
    EXPECT_EQ(::GetFocus(), view->m_hWnd);
    driver.KeyDown('C');
    driver.PumpUntilIdle();
    EXPECT_EQ(GetCurrentTool(), 505);
    driver.KeyUp('C');
    driver.PumpUntilIdle();
    EXPECT_EQ(GetCurrentTool(), 508);
}

} // namespace
