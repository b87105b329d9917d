// The selection tools: shape rectangles, combine keys, gestures on the view
// and moves with their undo steps.

#include <functional>
#include <string>
#include <vector>

#include "paintapp/document/FrbBars.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/SelectTool.h"
#include "platform/suite/z32sel/Z32Sel.h"
#include "platform/user/Input.h"

namespace {

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(SelectShapes, ShapeRectangleTable) {
    struct Case {
        const char* name;
        POINT a, p;
        FrbShapeOptions o;
        RECT want;
    } cases[] = {
        {"drag", {10, 10}, {12, 15}, {}, {10, 10, 13, 16}},
        {"drag backwards", {12, 15}, {10, 10}, {}, {10, 10, 13, 16}},
        {"no move", {5, 5}, {5, 5}, {}, {5, 5, 6, 6}},
        {"equal sides", {10, 10}, {14, 20}, {1, 0, 1}, {10, 10, 15, 15}},
        {"from the centre", {30, 20}, {34, 23}, {1, 1, 0}, {26, 17, 35, 24}},
        // dx 60 > W/2 = 32 on a 64 x 48 frame: 32, then shifted back in
        {"from the centre, clamped", {32, 24}, {92, 26}, {1, 1, 0}, {0, 22, 64, 27}},
        {"fixed size", {0, 0}, {3, 4}, {0, 0, 0, 10, 6}, {3, 4, 13, 10}},
        {"fixed size larger than the frame", {0, 0}, {3, 4}, {0, 0, 0, 100, 100}, {0, 0, 64, 48}},
        {"fixed size at the right edge", {0, 0}, {60, 45}, {0, 0, 0, 10, 6}, {54, 42, 64, 48}},
        {"fixed, centred, equal", {0, 0}, {2, 2}, {0, 1, 1, 10, 6}, {0, 0, 6, 6}},
    };
    for (const Case& c : cases) {
        const RECT r = FrbShapeRect(c.a, c.p, 64, 48, c.o);
        EXPECT_TRUE(Same(r, c.want)) << c.name << ": " << r.left << "," << r.top << "," << r.right << ","
                                     << r.bottom;
    }
}

TEST(SelectShapes, CombineKeys) {
    struct Case {
        bool a, s, ctrl;
        int mode;
    } cases[] = {
        {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
        {true, true, false, 0},   {true, false, true, 0},  {false, true, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrbCombineMode(c.a, c.s, c.ctrl), c.mode) << c.a << c.s << c.ctrl;
}

class SelectToolsTest : public FbAppTest {
protected:
    void TearDown() override {
        FrbSelectToolOptions() = FrbSelectOptions{};
        SetEditTarget(3);
        FbAppTest::TearDown();
    }
    bool Open(int tool) {
        const std::string clip = fbtest::MakeFfv1Clip("tools.avi", 64, 48, 3);
        if (clip.empty())
            return false;
        EXPECT_TRUE(Start(clip));
        view = FrbActiveView();
        doc = view ? view->GetDocument() : nullptr;
        SetCurrentTool(tool);
        driver.PumpUntilIdle();
        return doc != nullptr;
    }
    POINT Client(int x, int y) { return view->fnImageToClient(POINT{x, y}); }
    // Each gesture well after the last, so that no press makes a double click.
    void Drag(POINT from, POINT to) {
        driver.Advance(1000);
        POINT a = Client(from.x, from.y), b = Client(to.x, to.y);
        driver.MouseDown(view->m_hWnd, a.x, a.y);
        driver.MouseMove(view->m_hWnd, (a.x + b.x) / 2, (a.y + b.y) / 2);
        driver.MouseMove(view->m_hWnd, b.x, b.y);
        driver.MouseUp(view->m_hWnd, b.x, b.y);
        driver.PumpUntilIdle();
    }
    CSelection* Sel() { return doc->fnGetLayer(view->m_nCurFrame)->m_pSel; }
    RECT SelBox() {
        RECT r{};
        if (Sel())
            Sel()->fnGetRect(&r);
        return r;
    }

    CFrbView* view = nullptr;
    CFrbDoc* doc = nullptr;
};

TEST_F(SelectToolsTest, RectangleGesturesCombineAndDeselect) {
    if (!Open(500))
        GTEST_SKIP() << "no ffmpeg";
    Drag({10, 10}, {20, 15});
    ASSERT_NE(Sel(), nullptr);
    EXPECT_TRUE(Same(SelBox(), (RECT{10, 10, 21, 16})));
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 1);
    // A holds: add; the union box.
    driver.KeyDown('A');
    Drag({30, 30}, {33, 33});
    driver.KeyUp('A');
    EXPECT_TRUE(Same(SelBox(), (RECT{10, 10, 34, 34})));
    // S holds: subtract everything, silently no selection.
    const size_t boxes = driver.MessageBoxes().size();
    driver.KeyDown('S');
    Drag({0, 0}, {63, 47});
    driver.KeyUp('S');
    EXPECT_EQ(Sel(), nullptr);
    EXPECT_EQ(driver.MessageBoxes().size(), boxes);
    // Undo gives the union back.
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_TRUE(Same(SelBox(), (RECT{10, 10, 34, 34})));
    // A click outside the selection that does not move: select none (33118).
    POINT c = Client(50, 40);
    driver.Advance(1000);
    driver.Click(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    EXPECT_EQ(Sel(), nullptr);
    // Ellipse: the inscribed mask.
    auto* tool = dynamic_cast<CRectSelectTool*>(frame->m_wndOptTool.fnGetPanel(500));
    ASSERT_NE(tool, nullptr);
    tool->m_bRectangle = 0;
    Drag({0, 0}, {4, 2});
    ASSERT_NE(Sel(), nullptr);
    EXPECT_EQ(FbPixels(Sel()->m_info.hMask, 1),
              (std::vector<BYTE>{0, 255, 255, 255, 0, 255, 255, 255, 255, 255, 0, 255, 255, 255, 0}));
    tool->m_bRectangle = 1;
}

TEST_F(SelectToolsTest, APressInsideMovesAndOutsideStartsANewShape) {
    if (!Open(500))
        GTEST_SKIP() << "no ffmpeg";
    Drag({10, 10}, {19, 19});
    ASSERT_TRUE(Same(SelBox(), (RECT{10, 10, 20, 20})));
    // Inside: the selection moves with its pixels (floating), one step.
    Drag({12, 12}, {17, 14});
    ASSERT_NE(Sel(), nullptr);
    EXPECT_TRUE(Same(SelBox(), (RECT{15, 12, 25, 22})));
    EXPECT_TRUE(Sel()->m_bFloating);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), 2);
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_TRUE(Same(SelBox(), (RECT{10, 10, 20, 20})));
    EXPECT_FALSE(Sel()->m_bFloating);
    // Outside: a new shape replaces it (the old one was set aside and is in
    // the step).
    Drag({40, 30}, {45, 35});
    EXPECT_TRUE(Same(SelBox(), (RECT{40, 30, 46, 36})));
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_TRUE(Same(SelBox(), (RECT{10, 10, 20, 20})));
}

TEST_F(SelectToolsTest, OutlineMovesMergeIntoOneStepAndArrowsNudge) {
    if (!Open(500))
        GTEST_SKIP() << "no ffmpeg";
    Drag({10, 10}, {19, 19});
    FrbSelectToolOptions().bOutlineOnly = 1;
    const int steps = doc->m_undo.fnGetUndoCount();
    Drag({12, 12}, {14, 12});
    Drag({14, 12}, {16, 12});
    EXPECT_TRUE(Same(SelBox(), (RECT{14, 10, 24, 20})));
    EXPECT_FALSE(Sel()->m_bFloating);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1);
    // An undo between two moves makes the next one a step of its own.
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_TRUE(Same(SelBox(), (RECT{10, 10, 20, 20})));
    Drag({12, 12}, {13, 12});
    Drag({13, 12}, {14, 12});
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1);
    ASSERT_TRUE(doc->m_undo.fnUndo(view));
    EXPECT_TRUE(Same(SelBox(), (RECT{10, 10, 20, 20})));

    // Arrows: 1 pixel, then one more per repeat up to 10.
    FrbSelectToolOptions().bOutlineOnly = 0;
    view->SetFocus();
    view->SendMessage(WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_EQ(SelBox().left, 11);
    for (int i = 0; i < 12; ++i)
        view->SendMessage(WM_KEYDOWN, VK_RIGHT, 1 | (1 << 30));
    // 2 + 3 + ... + 10 + 10 + 10 + 10 = 84 more
    EXPECT_EQ(SelBox().left, 11 + 84);
    view->SendMessage(WM_KEYUP, VK_RIGHT, 0xC0000001);
    driver.PumpUntilIdle();
    EXPECT_TRUE(Sel()->m_bFloating);
}

TEST_F(SelectToolsTest, LassoAndMagicWand) {
    if (!Open(501))
        GTEST_SKIP() << "no ffmpeg";
    // Corners by clicks, closed by a double click.
    for (POINT p : std::vector<POINT>{{5, 5}, {15, 5}, {15, 15}}) {
        POINT c = Client(p.x, p.y);
        driver.Click(view->m_hWnd, c.x, c.y);
    }
    POINT c = Client(5, 15);
    driver.Click(view->m_hWnd, c.x, c.y);
    driver.DoubleClick(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    ASSERT_NE(Sel(), nullptr);
    EXPECT_TRUE(Same(SelBox(), (RECT{5, 5, 16, 16})));
    EXPECT_EQ(Sel()->m_info.nShape, SEL32_SHAPE_LASSO);
    // One point is not a lasso: the selection set aside comes back.
    const int steps = doc->m_undo.fnGetUndoCount();
    c = Client(30, 30);
    driver.Click(view->m_hWnd, c.x, c.y);
    driver.DoubleClick(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    EXPECT_TRUE(Same(SelBox(), (RECT{5, 5, 16, 16})));
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps);
    EXPECT_EQ(::GetCapture(), nullptr);
    delete Sel();
    doc->fnGetLayer(view->m_nCurFrame)->m_pSel = nullptr;

    // The wand on the paint layer: a two-colour picture, tolerance 0.
    SetCurrentTool(502);
    SetEditTarget(1);
    driver.PumpUntilIdle();
    CFrameLayer* L = doc->fnGetLayer(view->m_nCurFrame);
    std::vector<BYTE> img(64 * 48 * 3), msk(64 * 48, 255);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            BYTE* p = &img[size_t(y * 64 + x) * 3];
            const bool left = x < 20;
            p[0] = left ? 250 : 10;
            p[1] = left ? 5 : 200;
            p[2] = 40;
        }
    buf32MergeMem(L->m_image, 0, 0, img.data(), 64, 48);
    buf32MergeMem(L->m_mask, 0, 0, msk.data(), 64, 48);
    auto* wand = dynamic_cast<CMagicWandTool*>(frame->m_wndOptTool.fnGetPanel(502));
    ASSERT_NE(wand, nullptr);
    wand->m_nTolerance = 0;
    c = Client(3, 3);
    driver.Click(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    ASSERT_NE(Sel(), nullptr);
    EXPECT_TRUE(Same(SelBox(), (RECT{0, 0, 20, 48})));
    EXPECT_EQ(FbPixels(Sel()->m_info.hMask, 1), std::vector<BYTE>(20 * 48, 255));
    // Object mode: a painted pixel selects the painted area; an unpainted
    // one says 28201.
    delete Sel();
    L->m_pSel = nullptr;
    std::vector<BYTE> some(64 * 48, 0);
    for (int y = 10; y < 20; ++y)
        for (int x = 30; x < 40; ++x)
            some[size_t(y * 64 + x)] = 90;
    buf32MergeMem(L->m_mask, 0, 0, some.data(), 64, 48);
    wand->m_bObject = 1;
    c = Client(35, 15);
    driver.Click(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    ASSERT_NE(Sel(), nullptr);
    EXPECT_TRUE(Same(SelBox(), (RECT{30, 10, 40, 20})));
    const std::vector<BYTE> after = FbPixels(L->m_mask, 1);
    EXPECT_EQ(after, some) << "the clicked mask pixel is restored";
    const size_t boxes = driver.MessageBoxes().size();
    c = Client(5, 5);
    driver.Click(view->m_hWnd, c.x, c.y);
    driver.PumpUntilIdle();
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_NE(driver.MessageBoxes().back().text.find("painted"), std::string::npos);
    wand->m_bObject = 0;
}

// Edge strengths and Bresenham lines.
TEST(EdgeSnapTest, StrengthsAndLines) {
    struct Block {
        const char* name;
        std::function<int(int row, int col, int ch)> value;
        int strength;
    } blocks[] = {
        {"flat", [](int, int, int) { return 90; }, 0},
        {"vertical edge in one channel", [](int, int col, int ch) { return col == 2 && ch == 0 ? 255 : 0; }, 4 * 255},
        {"horizontal edge in all channels", [](int row, int, int) { return row == 0 ? 100 : 0; }, 3 * 4 * 100},
        {"one bright corner", [](int row, int col, int ch) { return row == 0 && col == 0 && ch == 1 ? 60 : 0; }, 120},
    };
    for (const Block& b : blocks) {
        BYTE block[27];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                for (int ch = 0; ch < 3; ++ch)
                    block[(r * 3 + c) * 3 + ch] = BYTE(b.value(r, c, ch));
        EXPECT_EQ(GetEdgeStrength(block), b.strength) << b.name;
    }
    struct Line {
        POINT a, b;
        std::vector<POINT> points;
    } lines[] = {
        {{0, 0}, {0, 0}, {{0, 0}}},
        {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {{3, 5}, {3, 2}, {{3, 5}, {3, 4}, {3, 3}, {3, 2}}},
        {{2, 2}, {-1, -1}, {{2, 2}, {1, 1}, {0, 0}, {-1, -1}}},
    };
    for (const Line& l : lines) {
        std::vector<POINT> got;
        ListLinePoints(l.a.x, l.a.y, l.b.x, l.b.y, got);
        ASSERT_EQ(got.size(), l.points.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].x == l.points[i].x && got[i].y == l.points[i].y) << i;
    }
}

// Snapping and following on the composed frame: the search neighbourhood
// grows with the width; a flat area keeps the straight line's every second
// point; a horizontal line follows a horizontal edge.
TEST_F(SelectToolsTest, LassoSnapsToEdges) {
    if (!Open(501))
        GTEST_SKIP() << "no ffmpeg";
    // The layer: black, white from column 10 on (rows 0..19), white from
    // row 30 on (columns 20..), opaque.
    CFrameLayer* L = doc->fnGetLayer(view->m_nCurFrame);
    std::vector<BYTE> img(64 * 48 * 3, 0), msk(64 * 48, 255);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if ((y < 20 && x >= 10) || (y >= 30 && x >= 20))
                std::fill_n(&img[size_t(y * 64 + x) * 3], 3, BYTE(255));
    buf32MergeMem(L->m_image, 0, 0, img.data(), 64, 48);
    buf32MergeMem(L->m_mask, 0, 0, msk.data(), 64, 48);
    FrbEdgeSource src;
    src.pDoc = doc;
    src.nFrame = view->m_nCurFrame;
    struct Snap {
        int width, x, want;
    } snaps[] = {{1, 12, 12}, {4, 12, 12}, {5, 12, 10}, {5, 7, 7}, {6, 7, 9}, {10, 7, 9}, {6, 12, 10}};
    for (const Snap& t : snaps) {
        POINT p{t.x, 8};
        ASSERT_TRUE(SnapToEdge(src, p, t.width));
        EXPECT_EQ(p.x, t.want) << "width " << t.width << " from " << t.x;
        EXPECT_EQ(p.y, 8);
    }
    // Flat: the line's points 0, 2, 4, ...
    std::vector<POINT> out;
    ASSERT_TRUE(FollowEdge(src, POINT{40, 5}, POINT{50, 10}, 3, out));
    std::vector<POINT> line;
    ListLinePoints(40, 5, 50, 10, line);
    ASSERT_EQ(out.size(), (line.size() + 1) / 2);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(out[i].x == line[2 * i].x && out[i].y == line[2 * i].y) << i;
    // Horizontal, two rows above the edge between rows 29 and 30: every
    // point moves onto the edge's first row.
    out.clear();
    ASSERT_TRUE(FollowEdge(src, POINT{24, 27}, POINT{34, 27}, 3, out));
    ASSERT_EQ(out.size(), 6u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].x, 24 + 2 * int(i));
        EXPECT_EQ(out[i].y, 29);
    }
    // Through the tool: corners pressed beside the vertical edge snap onto
    // it; with the paint layer as target no snapping happens.
    auto* lasso = dynamic_cast<CLassoTool*>(frame->m_wndOptTool.fnGetPanel(501));
    ASSERT_NE(lasso, nullptr);
    // The panel's check box and width.
    lasso->CheckDlgButton(701, BST_CHECKED);
    lasso->SendMessage(WM_COMMAND, MAKEWPARAM(701, BN_CLICKED), 0);
    lasso->SetDlgItemInt(702, 6, FALSE);
    lasso->SendMessage(WM_COMMAND, MAKEWPARAM(702, EN_CHANGE), 0);
    EXPECT_EQ(lasso->m_bSnap, 1);
    EXPECT_EQ(lasso->m_nSnapWidth, 6);
    lasso->SetDlgItemInt(702, 11, FALSE);
    lasso->SendMessage(WM_COMMAND, MAKEWPARAM(702, EN_CHANGE), 0);
    EXPECT_EQ(lasso->m_nSnapWidth, 6) << "11 is out of range";
    for (int target : {3, 1}) {
        SetEditTarget(target);
        for (POINT p : std::vector<POINT>{{12, 2}, {12, 15}}) {
            POINT c = Client(p.x, p.y);
            driver.Advance(1000);
            driver.Click(view->m_hWnd, c.x, c.y);
        }
        const std::vector<POINT> path = FrbSelectPath();
        ASSERT_GE(path.size(), 2u);
        // Snapping: the outline traced from (12, 2) ends on the edge, at the
        // last second point of the line to the snapped (10, 15).
        EXPECT_EQ(path.back().x, target == 3 ? 10 : 12) << target;
        EXPECT_EQ(path.back().y, target == 3 ? 14 : 15) << target;
        view->SendMessage(WM_CANCELMODE);
        driver.PumpUntilIdle();
    }
}

} // namespace

TEST(SelectShapes, KeyboardMoveScrollsOnlyWhenTheOppositeEdgeLeaves) {
    const RECT visible{2, 0, 30, 20};
    struct Case {
        const char* name;
        RECT sel;
        int dx, dy;
        RECT want; // distance left, up, right, down
    } cases[] = {
        {"inside", {10, 5, 20, 10}, 1, 0, {}},
        {"cut by the right edge, its left edge stays", {25, 5, 35, 10}, 3, 0, {}},
        {"the left edge of the visible part would leave", {27, 5, 35, 10}, 3, 0, {0, 0, 3, 0}},
        {"leftwards past the visible left", {0, 5, 3, 10}, -2, 0, {2, 0, 0, 0}},
        {"leftwards, kept in the frame", {0, 5, 4, 10}, -5, 0, {5, 0, 0, 0}},
        {"downwards past the bottom", {5, 19, 9, 20}, 0, 2, {0, 0, 0, 2}},
        {"downwards from inside", {5, 15, 9, 20}, 0, 2, {}},
        {"up from inside", {5, 5, 9, 8}, 0, -3, {}},
        {"wholly outside the view: no scrolling", {40, 5, 50, 10}, 3, 0, {}},
    };
    for (const Case& c : cases) {
        const RECT r = FrbKeyMoveScroll(c.sel, visible, 64, 48, c.dx, c.dy);
        EXPECT_TRUE(Same(r, c.want)) << c.name << ": " << r.left << "," << r.top << "," << r.right << ","
                                     << r.bottom;
    }
}

// The option bar's selection panel: layer only, drags past the edge, arrow
// moves at the edge and the follow mode of a centred paste.
class SelectViewTest : public SelectToolsTest {
protected:
    CSelectTool* Panel() { return dynamic_cast<CSelectTool*>(frame->m_wndOptTool.fnGetPanel(500)); }
    void Button(int id) {
        HWND b = ::GetDlgItem(Panel()->m_hWnd, id);
        ASSERT_NE(b, nullptr);
        ::SendMessage(b, BM_CLICK, 0, 0);
        driver.PumpUntilIdle();
    }
    // Paints the layer's mask 200 over the rectangle.
    void PaintMask(const RECT& r) {
        CFrameLayer* L = doc->fnGetLayer(view->m_nCurFrame);
        std::vector<BYTE> m(size_t(r.right - r.left) * (r.bottom - r.top), 200);
        buf32MergeMem(L->m_mask, r.left, r.top, m.data(), r.right - r.left, r.bottom - r.top);
    }
    // A floating selection of a plain colour.
    void Floating(const RECT& r) {
        CFrameLayer* L = doc->fnGetLayer(view->m_nCurFrame);
        delete L->m_pSel;
        L->m_pSel = new CSelection;
        ASSERT_TRUE(sel32RectMakeMask(&L->m_pSel->m_info, 1, 0, &r));
        ASSERT_TRUE(sel32CreateMarquee(&L->m_pSel->m_info, &L->m_pSel->m_marquee, 1, 0));
        BYTE c[3] = {9, 99, 199};
        ASSERT_TRUE(L->m_pSel->m_floatImage.bufAllocCore(24, r.right - r.left, r.bottom - r.top, 1, c, nullptr, 0));
        L->m_pSel->m_bFloating = 1;
        L->m_pSel->m_nFloatX = r.left;
        L->m_pSel->m_nFloatY = r.top;
    }
    // Zoomed in so that the view scrolls.
    void ZoomIn(CRect& client) {
        ASSERT_TRUE(view->fnSetZoom(FrbZoom{1, 8}, nullptr, TRUE));
        driver.PumpUntilIdle();
        view->ScrollToPosition(CPoint(0, 0));
        view->GetClientRect(&client);
        ASSERT_GT(view->GetTotalSize().cx, client.Width() + 64);
    }
};

TEST_F(SelectViewTest, LayerOnlyClipsTheSelectionOrWarns) {
    if (!Open(500))
        GTEST_SKIP() << "no ffmpeg";
    SetEditTarget(1);
    driver.PumpUntilIdle();
    PaintMask({20, 10, 40, 30});
    Drag({10, 5}, {30, 25});
    ASSERT_TRUE(Same(SelBox(), (RECT{10, 5, 31, 26})));
    const int steps = doc->m_undo.fnGetUndoCount();
    Button(632);
    EXPECT_TRUE(FrbSelectToolOptions().bLayerOnly);
    EXPECT_TRUE(Same(SelBox(), (RECT{20, 10, 31, 26}))) << "clipped at once";
    EXPECT_EQ(Sel()->m_info.nShape, 5);
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps + 1);
    Command(33101);
    EXPECT_TRUE(Same(SelBox(), (RECT{10, 5, 31, 26})));
    // While on, a new selection is clipped too.
    Drag({0, 0}, {25, 12});
    EXPECT_TRUE(Same(SelBox(), (RECT{20, 10, 26, 13})));
    // Over no painted pixel: 28202 and the selection stays.
    Button(632);
    EXPECT_FALSE(FrbSelectToolOptions().bLayerOnly);
    Drag({0, 0}, {5, 5});
    const int before = doc->m_undo.fnGetUndoCount();
    const size_t boxes = driver.MessageBoxes().size();
    Button(632);
    EXPECT_TRUE(FbShowedBox(driver, boxes, FrbString(28202)));
    EXPECT_TRUE(Same(SelBox(), (RECT{0, 0, 6, 6})));
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), before);
    // Another edit target switches it off and disables it.
    SetEditTarget(3);
    driver.PumpUntilIdle();
    EXPECT_FALSE(FrbSelectToolOptions().bLayerOnly);
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(Panel()->m_hWnd, 632)));
}

TEST_F(SelectViewTest, DragsPastTheEdgeScrollAndArrowsScrollAtTheEdge) {
    if (!Open(500))
        GTEST_SKIP() << "no ffmpeg";
    CRect client;
    ZoomIn(client);
    Floating({1, 1, 5, 5});
    // A drag beyond the right edge scrolls and keeps going on the timer.
    const POINT in = Client(2, 2);
    driver.Advance(1000);
    driver.MouseDown(view->m_hWnd, in.x, in.y);
    driver.MouseMove(view->m_hWnd, client.right + 30, in.y);
    driver.PumpUntilIdle();
    const LONG first = view->GetDeviceScrollPosition().x;
    EXPECT_GT(first, 0);
    EXPECT_TRUE(SetRepeatTimer(nullptr, FALSE)) << "the timer runs while the mouse rests outside";
    driver.Advance(250);
    driver.PumpUntilIdle();
    const LONG second = view->GetDeviceScrollPosition().x;
    EXPECT_GT(second, first);
    driver.MouseUp(view->m_hWnd, client.right + 30, in.y);
    driver.PumpUntilIdle();
    EXPECT_FALSE(SetRepeatTimer(nullptr, FALSE));
    // The selection went with the pointer: its right edge at the client's
    // last image column.
    const POINT lastColumn = view->fnClientToImage(POINT{client.right - 1, in.y});
    EXPECT_EQ(SelBox().left, lastColumn.x - 1) << "the grip point follows the clamped pointer";

    // An arrow key at the visible right edge scrolls by the move.
    view->ScrollToPosition(CPoint(0, 0));
    driver.PumpUntilIdle();
    const POINT right = view->fnClientToImage(POINT{client.right - 1, 0});
    Floating({right.x, 1, right.x + 1, 3});
    view->SetFocus();
    driver.KeyDown(VK_RIGHT);
    driver.KeyUp(VK_RIGHT);
    driver.PumpUntilIdle();
    EXPECT_EQ(SelBox().left, right.x + 1);
    EXPECT_EQ(view->GetDeviceScrollPosition().x, 8) << "one image pixel at zoom 8";
    // Inside the view it does not.
    Floating({2, 1, 4, 3});
    driver.KeyDown(VK_RIGHT);
    driver.KeyUp(VK_RIGHT);
    driver.PumpUntilIdle();
    EXPECT_EQ(SelBox().left, 3);
    EXPECT_EQ(view->GetDeviceScrollPosition().x, 8);
}

TEST_F(SelectViewTest, ACentredPasteFollowsTheMouseUntilAClick) {
    if (!Open(500))
        GTEST_SKIP() << "no ffmpeg";
    Floating({4, 4, 10, 8});
    Command(33105); // copy
    Command(33107); // paste centred
    ASSERT_NE(Sel(), nullptr);
    EXPECT_EQ(view->m_nMouseMode, 1);
    EXPECT_EQ(::GetCapture(), view->m_hWnd);
    const RECT pasted = SelBox();
    POINT cursor;
    ::GetCursorPos(&cursor);
    ::ScreenToClient(view->m_hWnd, &cursor);
    const POINT centre = view->fnImageToClient(POINT{(pasted.left + pasted.right) / 2, (pasted.top + pasted.bottom) / 2});
    EXPECT_TRUE(cursor.x == centre.x && cursor.y == centre.y) << "the pointer sits on the clip's centre";
    // Without a button the clip follows.
    const POINT to = view->fnImageToClient(POINT{(pasted.left + pasted.right) / 2 + 5, (pasted.top + pasted.bottom) / 2 + 3});
    driver.MouseMove(view->m_hWnd, to.x, to.y);
    driver.PumpUntilIdle();
    EXPECT_TRUE(Same(SelBox(), (RECT{pasted.left + 5, pasted.top + 3, pasted.right + 5, pasted.bottom + 3})));
    // A click ends it where it is.
    const int steps = doc->m_undo.fnGetUndoCount();
    driver.Click(view->m_hWnd, to.x, to.y);
    driver.PumpUntilIdle();
    EXPECT_EQ(view->m_nMouseMode, 0);
    EXPECT_NE(::GetCapture(), view->m_hWnd);
    EXPECT_TRUE(Same(SelBox(), (RECT{pasted.left + 5, pasted.top + 3, pasted.right + 5, pasted.bottom + 3})));
    EXPECT_EQ(doc->m_undo.fnGetUndoCount(), steps) << "the click starts nothing";
    driver.MouseMove(view->m_hWnd, to.x + 10, to.y);
    driver.PumpUntilIdle();
    EXPECT_EQ(SelBox().left, pasted.left + 5);
}
