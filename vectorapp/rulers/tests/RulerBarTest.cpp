// The rulers of a drawing view in the running program: shown and laid out
// beside the view, their scale's pixels against the walk, the cursor mark,
// the font of the suite's configuration block, refused setups, and guides
// and the origin dragged out of them.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/mfc/CDC.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/suite/zfcundo/UndoBase.h"
#include "tests/TestSupport.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/view/VxUndo.h"
#include "vectorapp/view/VxUndoRecords.h"
#include "vectorapp/view/tests/ViewFixture.h"

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

// The configuration block with another interface font at byte 288, or
// none at all.
LONG g_fontHeight = -24;
// Fills a block of 440 bytes, of which the LOGFONTA takes 60 from byte 288 on, so it ends at 348.
// The negative height asks for a character height of 24 pixels, not a cell height.
int ConfigWithFont(HINSTANCE, void* pBlock) {
    std::memset(pBlock, 0, 440);
    LOGFONTA font{};
    font.lfHeight = g_fontHeight;
    std::strcpy(font.lfFaceName, "MS Sans Serif");
    std::memcpy(static_cast<BYTE*>(pBlock) + 288, &font, sizeof font);
    return 1;
}
// Still reports success, so what the rulers meet is a readable block that lacks a font, not a
// reader that failed.
int ConfigWithoutFont(HINSTANCE, void* pBlock) {
    std::memset(pBlock, 0, 440);
    return 1;
}

// Fixture for tests that show real ruler windows. The ruler font, the digit size and the failure
// counters are static and outlive a view, so the fixture clears the font on both sides of each
// test and resets the hooks afterwards.
class RulerTest : public ViewTest {
public:
    void SetUp() override {
        CRulerBar::fnForgetFont();
        ViewTest::SetUp();
    }
    void TearDown() override {
        CVxUndo::s_nFailNewNext = 0;
        // The real reader goes back in before the font is forgotten, so a font made after this
        // point cannot come from a test's block.
        CRulerBar::s_pfnGetConfig = z32CfgGetConfig;
        CRulerBar::s_nFailGuideAdds = 0;
        CRulerBar::fnForgetFont();
        ViewTest::TearDown();
    }
    // A 720 x 480 document with a 300 x 200 view and its rulers shown.
    CVxView* ViewWithRulers(int zoom = 1) {
        // The zoom is set before the rulers appear, so their first setup already uses it. The
        // client size is set last because docked bars take room from the view. Callers must check
        // for null.
        CVxView* view = NewView(720, 480);
        if (!view)
            return nullptr;
        view->fnSetZoom(zoom);
        view->fnToggleRulers();
        SetClientSize(view, 300, 200);
        Drain();
        return view;
    }
    static CPoint ScreenOf(CWnd* wnd, CPoint pt) {
        wnd->ClientToScreen(&pt);
        return pt;
    }
    // The bar's client pixels.
    kn::Surface BarPixels(CRulerBar& bar) { return driver.Snapshot(bar.m_hWnd); }
};

struct Expected {
    std::vector<std::pair<int, int>> labels, ticks; // bar position, value or length
};
// Repeats the walk with the bar's own settings, start and origin, and moves the offsets into bar
// client pixels: offset 10 on a scale that starts at 20 becomes 30. The walk also reports one
// label past the end, so users of the result have to filter by the scale's edges.
Expected Walked(CRulerBar& bar, bool horz) {
    Expected e;
    const CRect& sc = bar.m_rcScale;
    const int start = horz ? sc.left : sc.top;
    RulerWalkScale(
        bar.m_settings, bar.m_nScaleStartPos, bar.m_nOrigin, horz ? sc.Width() : sc.Height(),
        [&](int x, int v) { e.labels.emplace_back(start + x, v); },
        [&](int x, int i) { e.ticks.emplace_back(start + x, RulerTickLength(bar.m_settings, i)); });
    return e;
}

TEST_F(RulerTest, TheScaleFollowsTheZoomAndLabelZeroSitsOnTheFramesLeftEdge) {
    // One zoom for each branch of the scale: 1 is actual size, 4 spends four bar pixels on each
    // position, and -2 halves the unit's length.
    for (int zoom : {1, 4, -2}) {
        SCOPED_TRACE(zoom);
        CVxView* view = ViewWithRulers(zoom);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->m_bShowRulers);
        CHorzRulerBar& horz = view->m_rulers.m_horz;
        CVertRulerBar& vert = view->m_rulers.m_vert;
        ASSERT_TRUE(horz.IsWindowVisible());
        ASSERT_TRUE(vert.IsWindowVisible());
        // The scales line up with the view's client area.
        CPoint viewOrigin = ScreenOf(view, CPoint(0, 0));
        EXPECT_EQ(ScreenOf(&horz, CPoint(horz.m_rcScale.left, 0)).x, viewOrigin.x);
        EXPECT_EQ(ScreenOf(&vert, CPoint(0, vert.m_rcScale.top)).y, viewOrigin.y);
        CRect client;
        view->GetClientRect(&client);
        EXPECT_EQ(horz.m_rcScale.Width(), client.Width());
        EXPECT_EQ(vert.m_rcScale.Height(), client.Height());
        // Taken ahead of the pixel checks, so a fatal assertion below still leaves a picture. The
        // same name is written again at the end of the pass.
        driver.SaveSnapshot(view->GetParentFrame()->m_hWnd,
                            kntest::ScratchFolder("rulers") + "/rulers-zoom" + std::to_string(zoom) + ".png");

        // The origin is the frame's top-left corner: label 0 on its edges.
        const CRect frameRect = view->fnGetFrameClientRect(zoom);
        const Expected h = Walked(horz, true), v = Walked(vert, false);
        // Labels carry magnitudes, so 50 can stand on both sides of the origin, but 0 occurs at
        // one place only. If it is missing, -1000 lies far outside the bar and the comparison
        // below fails.
        auto labelZero = [](const Expected& e) {
            for (auto& [pos, value] : e.labels)
                if (value == 0)
                    return pos;
            return -1000;
        };
        EXPECT_EQ(ScreenOf(&horz, CPoint(labelZero(h), 0)).x, ScreenOf(view, frameRect.TopLeft()).x);
        EXPECT_EQ(ScreenOf(&vert, CPoint(0, labelZero(v))).y, ScreenOf(view, frameRect.TopLeft()).y);

        // The pixels: a full-height black line with white beside it per
        // label, a black tick of its length rising from the bottom.
        const kn::Surface px = BarPixels(horz);
        const CRect& sc = horz.m_rcScale;
        int seen = 0;
        for (auto& [x, value] : h.labels) {
            // Drops the label past the end, and also one on the last column, whose white neighbour
            // would fall outside the scale.
            if (x < sc.left || x + 1 >= sc.right)
                continue;
            ++seen;
            for (int y = sc.top; y < sc.bottom; ++y) {
                ASSERT_EQ(px.Pixel(x, y), kBlack) << "label " << value << " at " << x << "," << y;
                ASSERT_EQ(px.Pixel(x + 1, y), kWhite) << "label " << value;
            }
        }
        // The loops around here would pass without checking anything if the walk gave no labels or
        // ticks, hence these minimum counts.
        EXPECT_GE(seen, 1);
        ASSERT_GE(h.ticks.size(), 5u);
        for (auto& [x, length] : h.ticks) {
            if (x < sc.left || x >= sc.right)
                continue;
            // With the bottom at 20, a tick of length 4 must blacken rows 16 to 19 and leave row
            // 15 not black, which catches ticks that are too long as well as too short.
            for (int y = sc.bottom - length; y < sc.bottom; ++y)
                ASSERT_EQ(px.Pixel(x, y), kBlack) << "tick at " << x;
            ASSERT_NE(px.Pixel(x, sc.bottom - length - 1), kBlack) << "tick at " << x << " is " << length << " long";
        }
        // Nothing else on the bottom row of the scale.
        for (int x = sc.left; x < sc.right; ++x) {
            // Works in both directions: a column is black on this row exactly when a label line or
            // a tick belongs there, so stray marks fail as well as missing ones.
            bool expected = false;
            for (auto& l : h.labels)
                expected |= l.first == x;
            for (auto& t : h.ticks)
                expected |= t.first == x;
            ASSERT_EQ(px.Pixel(x, sc.bottom - 1) == kBlack, expected) << "x " << x;
        }
        // The vertical ruler's ticks extend from its right edge.
        const kn::Surface pv = BarPixels(vert);
        const CRect& sv = vert.m_rcScale;
        for (auto& [y, length] : v.ticks) {
            if (y < sv.top || y >= sv.bottom)
                continue;
            // Here the length runs along x: a tick of length 6 with the right edge at 20 covers
            // columns 14 to 19.
            for (int x = sv.right - length; x < sv.right; ++x)
                ASSERT_EQ(pv.Pixel(x, y), kBlack) << "tick at " << y;
        }
        driver.SaveSnapshot(view->GetParentFrame()->m_hWnd,
                            kntest::ScratchFolder("rulers") + "/rulers-zoom" + std::to_string(zoom) + ".png");
        view->GetParentFrame()->SendMessage(WM_CLOSE);
        Drain();
    }
}

TEST_F(RulerTest, VerticalLabelsStackTheirDigitsAboveTheLine) {
    CVxView* view = ViewWithRulers();
    ASSERT_NE(view, nullptr);
    CVertRulerBar& vert = view->m_rulers.m_vert;
    CRect client;
    vert.GetClientRect(&client);
    const int cy = CRulerBar::s_digit.cy;
    ASSERT_GT(cy, 0);
    // "1" alone and "17": the 1 of 17 is one digit higher, the 7 where the
    // lone 1 was. Drawn off screen, in the ruler font.
    auto draw = [&](int value) {
        HDC screen = ::GetDC(nullptr);
        HDC mem = ::CreateCompatibleDC(screen);
        // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and a
        // bitmap compatible with it would lose the grey.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.Width(), client.Height());
        ::ReleaseDC(nullptr, screen);
        HGDIOBJ oldBitmap = ::SelectObject(mem, bitmap);
        CDC dc;
        dc.Attach(mem);
        // Mid-grey differs from the black digits and line and from the white line beside it, so
        // each of them can be told from untouched background.
        dc.FillSolidRect(&client, RGB(128, 128, 128));
        HGDIOBJ oldFont = ::SelectObject(mem, CRulerBar::fnGetRulerFont());
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(0, 0, 0));
        vert.fnDrawLabel(&dc, 60, value);
        kn::Surface out(client.Width(), client.Height());
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x)
                out.SetPixel(x, y, kn::PixelFromColorref(::GetPixel(mem, x, y)));
        ::SelectObject(mem, oldFont);
        ::SelectObject(mem, oldBitmap);
        // The wrapper has to let go of the handle first, or its destructor would delete a DC that
        // is already gone. The old bitmap is selected back before this because a bitmap still
        // selected into a DC cannot be deleted.
        dc.Detach();
        ::DeleteDC(mem);
        ::DeleteObject(bitmap);
        return out;
    };
    const kn::Surface one = draw(1), seventeen = draw(17), seven = draw(7);
    int inked = 0;
    // Looks at the one digit's height directly above the line at 60. With a height of 10, rows 50
    // to 59 of the lone 1 are compared with rows 40 to 49 of 17. Counting the inked pixels keeps
    // blank drawings from passing as equal.
    for (int y = 60 - cy; y < 60; ++y)
        for (int x = vert.m_rcScale.left; x < client.right; ++x) {
            ASSERT_EQ(one.Pixel(x, y), seventeen.Pixel(x, y - cy)) << x << "," << y;
            ASSERT_EQ(seven.Pixel(x, y), seventeen.Pixel(x, y)) << x << "," << y;
            inked += one.Pixel(x, y) != 0x808080;
        }
    EXPECT_GT(inked, 0) << "the digit is drawn";
    for (int x = vert.m_rcScale.left; x < client.right; ++x) {
        EXPECT_EQ(seventeen.Pixel(x, 60), kBlack);
        EXPECT_EQ(seventeen.Pixel(x, 61), kWhite);
    }
}

TEST_F(RulerTest, TheCursorMarkFollowsTheMouseAndDrawnTwiceIsGone) {
    CVxView* view = ViewWithRulers();
    ASSERT_NE(view, nullptr);
    CHorzRulerBar& horz = view->m_rulers.m_horz;
    CVertRulerBar& vert = view->m_rulers.m_vert;
    const kn::Surface before = BarPixels(horz);
    driver.MouseMove(view->m_hWnd, 103, 50);
    const int x = horz.m_nMark;
    EXPECT_EQ(ScreenOf(&horz, CPoint(x, 0)).x, ScreenOf(view, CPoint(103, 0)).x);
    EXPECT_EQ(ScreenOf(&vert, CPoint(0, vert.m_nMark)).y, ScreenOf(view, CPoint(0, 50)).y);
    const kn::Surface marked = BarPixels(horz);
    for (int y = 0; y < before.Height(); ++y)
        for (int px = 0; px < before.Width(); ++px) {
            // The mark is a dotted line: every second row, counted from the scale's top, is XORed
            // with 0xC0C0C0. White 0xFFFFFF turns into 0x3F3F3F and black into 0xC0C0C0, so it
            // shows on both, and a second XOR restores either.
            const bool onMark = px == x && y >= horz.m_rcScale.top && y < horz.m_rcScale.bottom &&
                                (y - horz.m_rcScale.top) % 2 == 0;
            ASSERT_EQ(marked.Pixel(px, y), onMark ? before.Pixel(px, y) ^ 0xC0C0C0 : before.Pixel(px, y))
                << px << "," << y;
        }
    // Drawn again (erased) the pixels are as before.
    {
        // The inner scope releases the client DC before the next snapshot is taken.
        CClientDC dc(&horz);
        horz.fnEraseMark(x, &dc);
    }
    const kn::Surface erased = BarPixels(horz);
    EXPECT_EQ(std::memcmp(erased.Pixels(), before.Pixels(), before.Width() * before.Height() * 4), 0);
    {
        // m_nMark still names x, so the next mouse move will XOR there to erase. Unless the mark
        // is put back first, that erase would draw one instead.
        CClientDC dc(&horz);
        horz.fnDrawMark(x, &dc);
    }
    // Moving on erases the old mark and draws the new one.
    driver.MouseMove(view->m_hWnd, 153, 50);
    const kn::Surface moved = BarPixels(horz);
    for (int y = 0; y < before.Height(); ++y)
        ASSERT_EQ(moved.Pixel(x, y), before.Pixel(x, y)) << y;
    // The mouse went from 103 to 153, so the mark moves by 50. The top row is compared because the
    // dots start there; the row below it carries none.
    EXPECT_NE(moved.Pixel(x + 50, horz.m_rcScale.top), before.Pixel(x + 50, horz.m_rcScale.top));
    EXPECT_EQ(horz.m_nMark, x + 50);
}

TEST_F(RulerTest, TheRulerFontIsTheConfigurationBlocksAtByte288) {
    // The font is made on first use and then kept, so the reader has to be replaced and the font
    // forgotten before the rulers are shown.
    CRulerBar::s_pfnGetConfig = ConfigWithFont;
    CRulerBar::fnForgetFont();
    CVxView* view = ViewWithRulers();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->m_bShowRulers);
    // The digit measured in the block's 24-pixel font.
    LOGFONTA lf{};
    BYTE block[440];
    ConfigWithFont(nullptr, block);
    std::memcpy(&lf, block + 288, sizeof lf);
    HFONT font = CreateFontIndirectA(&lf);
    // Measures independently, in the same way as fnSetup: the text height less the descent, on a
    // DC of the view.
    HDC dc = GetDC(view->m_hWnd);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    TEXTMETRICA tm{};
    GetTextExtentPoint32A(dc, "5", 1, &size);
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(view->m_hWnd, dc);
    DeleteObject(font);
    EXPECT_EQ(CRulerBar::s_digit.cx, size.cx);
    EXPECT_EQ(CRulerBar::s_digit.cy, size.cy - tm.tmDescent);
    EXPECT_GT(CRulerBar::s_digit.cy, 12) << "not the 11-pixel interface font";
}

TEST_F(RulerTest, RefusedSetupsShowTheOriginMessageAndSwitchTheRulersOff) {
    CVxView* view = ViewWithRulers();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->m_bShowRulers);
    tagRULERSET set;
    // Starts from the view's own valid settings and changes the zoom alone, so the zoom is what
    // causes the refusals.
    view->fnBuildRulerSettings(&set);
    set.nZoom = -1;
    EXPECT_FALSE(view->m_rulers.fnSetup(view, set));
    set.nZoom = 0;
    EXPECT_FALSE(view->m_rulers.fnSetup(view, set));

    // A block without a font: the next synchronisation refuses.
    view->fnToggleRulers();
    ASSERT_FALSE(view->m_bShowRulers);
    // The font is taken away while the rulers are hidden. The next toggle therefore gets past
    // fnShow's check for an unchanged state, shows the bars, and only then meets a setup that
    // returns FALSE.
    CRulerBar::s_pfnGetConfig = ConfigWithoutFont;
    CRulerBar::fnForgetFont();
    const size_t boxes = driver.MessageBoxes().size();
    view->fnToggleRulers();
    Drain();
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_NE(driver.MessageBoxes().back().text.find("Cannot change the location of the ruler origin."),
              std::string::npos);
    EXPECT_FALSE(view->m_bShowRulers);
    EXPECT_FALSE(view->m_rulers.fnIsShown());
    EXPECT_FALSE(view->m_rulers.m_horz.IsWindowVisible());
}

TEST_F(RulerTest, AGuideDraggedOntoTheViewIsAddedWithItsRecord) {
    CVxView* view = ViewWithRulers();
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    CHorzRulerBar& horz = view->m_rulers.m_horz;
    CVertRulerBar& vert = view->m_rulers.m_vert;
    // A clean flag and the starting count let the checks below credit the change to the drag
    // alone.
    doc->SetModifiedFlag(FALSE);
    const int undos = doc->fnGetUndoMgr()->fnGetUndoCount();

    // From the horizontal ruler down to view y 80.
    const CPoint start(horz.m_rcScale.left + 40, 10);
    const CPoint drop = ScreenOf(view, CPoint(120, 80));
    CPoint inBar = drop;
    // The drop is chosen in view pixels but sent to the ruler's window, so it goes through screen
    // coordinates into the bar's own, where it lies below the bar's bottom edge.
    horz.ScreenToClient(&inBar);
    driver.DragAlong(horz.m_hWnd, {start, {start.x, 30}, inBar});
    Drain();
    ASSERT_EQ(doc->m_guides.fnGetHorzCount(), 1);
    EXPECT_EQ(doc->m_guides.fnGetVertCount(), 0);
    // Only y counts for a horizontal guide, so the x of 0 is arbitrary; the drop was at x 120.
    EXPECT_DOUBLE_EQ(doc->m_guides.fnGetHorz(0).dPos, view->fnClientToDoc(CPoint(0, 80)).y);
    ASSERT_EQ(doc->fnGetUndoMgr()->fnGetUndoCount(), undos + 1);
    auto* record = dynamic_cast<CAddGuideUndo*>(doc->fnGetUndoMgr()->fnGetLatestUndo(FALSE));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_nNameId, 20245u);
    // Direction 2 is horizontal and goes with a y position; the vertical guide below takes its
    // position from x.
    EXPECT_EQ(record->m_nDir, 2);
    EXPECT_DOUBLE_EQ(record->m_dPos, doc->m_guides.fnGetHorz(0).dPos);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(horz.m_bDragging);
    EXPECT_EQ(::GetCapture(), nullptr);

    // From the vertical ruler right to view x 200.
    const CPoint vstart(10, vert.m_rcScale.top + 30);
    CPoint vdrop = ScreenOf(view, CPoint(200, 100));
    vert.ScreenToClient(&vdrop);
    driver.DragAlong(vert.m_hWnd, {vstart, {30, vstart.y}, vdrop});
    Drain();
    ASSERT_EQ(doc->m_guides.fnGetVertCount(), 1);
    EXPECT_DOUBLE_EQ(doc->m_guides.fnGetVert(0).dPos, view->fnClientToDoc(CPoint(200, 0)).x);
    ASSERT_EQ(doc->fnGetUndoMgr()->fnGetUndoCount(), undos + 2);

    // Undo takes the vertical guide away, then the horizontal one; redo
    // brings the first back.
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    EXPECT_EQ(doc->m_guides.fnGetVertCount(), 0);
    EXPECT_EQ(doc->m_guides.fnGetHorzCount(), 1);
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoUndo(view));
    EXPECT_EQ(doc->m_guides.fnGetHorzCount(), 0);
    ASSERT_TRUE(doc->fnGetUndoMgr()->fnDoRedo(view));
    ASSERT_EQ(doc->m_guides.fnGetHorzCount(), 1);
    EXPECT_DOUBLE_EQ(doc->m_guides.fnGetHorz(0).dPos, view->fnClientToDoc(CPoint(0, 80)).y);
}

TEST_F(RulerTest, AGuideReleasedOutsideThePartnersScaleAddsNothing) {
    CVxView* view = ViewWithRulers();
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    CHorzRulerBar& horz = view->m_rulers.m_horz;
    doc->SetModifiedFlag(FALSE);
    const CPoint start(horz.m_rcScale.left + 40, 10);
    // Back up onto the ruler, and below the view.
    for (CPoint to : {CPoint(start.x + 10, 5), ScreenOf(view, CPoint(100, 260))}) {
        // The first target is already in bar pixels, the second in screen pixels. The test on y
        // tells them apart, since the first has y 5. View y 260 is 60 pixels below a client area
        // 200 high.
        CPoint inBar = to;
        if (to.y > 100)
            horz.ScreenToClient(&inBar);
        driver.DragAlong(horz.m_hWnd, {start, {start.x, 30}, inBar});
        Drain();
    }
    EXPECT_EQ(doc->m_guides.fnGetHorzCount(), 0);
    EXPECT_EQ(doc->fnGetUndoMgr()->fnGetUndoCount(), 0);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(RulerTest, AGuideThatCannotBeAddedShowsTheMemoryErrorAndStillMarksTheDocument) {
    CVxView* view = ViewWithRulers();
    ASSERT_NE(view, nullptr);
    CVxDoc* doc = view->GetDocument();
    CHorzRulerBar& horz = view->m_rulers.m_horz;
    doc->SetModifiedFlag(FALSE);
    // Lets one addition fail, which the first drag uses up; the second drag below then adds its
    // guide normally.
    CRulerBar::s_nFailGuideAdds = 1;
    const size_t boxes = driver.MessageBoxes().size();
    const CPoint start(horz.m_rcScale.left + 40, 10);
    CPoint inBar = ScreenOf(view, CPoint(100, 60));
    horz.ScreenToClient(&inBar);
    driver.DragAlong(horz.m_hWnd, {start, {start.x, 30}, inBar});
    Drain();
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_NE(driver.MessageBoxes().back().text.find("Not enough memory."), std::string::npos)
        << driver.MessageBoxes().back().text;
    EXPECT_EQ(doc->m_guides.fnGetHorzCount(), 0);
    EXPECT_EQ(doc->fnGetUndoMgr()->fnGetUndoCount(), 0);
    EXPECT_TRUE(doc->IsModified());

    // A record that cannot be made: the guide stays, the memory error is
    // shown, the document is marked.
    doc->SetModifiedFlag(FALSE);
    // Now the guide goes in but its undo record fails, which is why the guide count becomes 1
    // while the undo count stays 0.
    CVxUndo::s_nFailNewNext = 1;
    driver.DragAlong(horz.m_hWnd, {start, {start.x, 30}, inBar});
    Drain();
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 2);
    EXPECT_NE(driver.MessageBoxes().back().text.find("Not enough memory."), std::string::npos);
    EXPECT_EQ(doc->m_guides.fnGetHorzCount(), 1);
    EXPECT_EQ(doc->fnGetUndoMgr()->fnGetUndoCount(), 0);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(RulerTest, TheOriginIsDraggedFromTheBoxAndADoubleClickPutsItBack) {
    CVxView* view = ViewWithRulers();
    ASSERT_NE(view, nullptr);
    CHorzRulerBar& horz = view->m_rulers.m_horz;
    const CRect box = horz.m_rcOriginBox;
    // The box's centre is where both the drag and the double click land, so an empty box would
    // make the rest meaningless.
    ASSERT_FALSE(box.IsRectEmpty());
    CPoint inBar = ScreenOf(view, CPoint(150, 120));
    horz.ScreenToClient(&inBar);
    driver.DragAlong(horz.m_hWnd, {box.CenterPoint(), {box.CenterPoint().x + 5, 30}, inBar});
    Drain();
    const CPointd at = view->fnClientToDoc(CPoint(150, 120));
    // The origin is placed on a whole frame pixel, so it is compared within half a document unit
    // and not exactly.
    EXPECT_NEAR(view->m_rulers.m_origin.x, at.x, 0.5);
    EXPECT_NEAR(view->m_rulers.m_origin.y, at.y, 0.5);
    // The bars keep the origin in zoomed frame pixels, so the document position is converted at
    // the view's zoom of 1.
    EXPECT_EQ(horz.m_nOrigin, view->fnDocToFrameX(view->m_rulers.m_origin.x, 1));
    EXPECT_EQ(view->m_rulers.m_vert.m_nOrigin, view->fnDocToFrameY(view->m_rulers.m_origin.y, 1));

    // Scrolled away, the double click still resets it to the frame's corner.
    view->fnScrollBy(40, 30);
    Drain();
    driver.DoubleClick(horz.m_hWnd, box.CenterPoint().x, box.CenterPoint().y);
    Drain();
    // The frame's top-left corner is minus half the 720 x 480 canvas in document units. In frame
    // pixels it is 0 however far the view is scrolled.
    EXPECT_DOUBLE_EQ(view->m_rulers.m_origin.x, -360);
    EXPECT_DOUBLE_EQ(view->m_rulers.m_origin.y, -240);
    EXPECT_EQ(horz.m_nOrigin, 0);
    EXPECT_EQ(view->m_rulers.m_vert.m_nOrigin, 0);
}

} // namespace
