// The frame strip bar in the program: thumbnails of the active document,
// the play range and cue points drawn and dragged with the mouse, the
// context menu, the notices it follows and the settings it keeps.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "paintapp/dialogs/FileNewDlg.h"
#include "paintapp/dialogs/strip/FrameStripBar.h"
#include "paintapp/document/FrameSource.h"
#include "paintapp/document/FrbCore.h"
#include "paintapp/document/FrbNotices.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "paintapp/tools/PaintBaseTool.h"
#include "paintapp/tools/PlayCommands.h"
#include "platform/user/Menus.h"
#include "platform/user/User.h"

namespace {

class FrameStripTest : public FbAppTest {
protected:
    void SetUp() override {
        FbAppTest::SetUp();
        keep = FrbSettingsValues();
    }
    void TearDown() override {
        FrbNewDocumentSize() = {0, 0};
        FrbSettingsValues() = keep;
        FbAppTest::TearDown();
    }
    // A new blank document of w x h and n frames in the running program.
    CFrbDoc* New(int w, int h, int n) {
        if (!frame)
            EXPECT_TRUE(Start());
        FrbNewDocumentSize() = {w, h};
        FrbSettingsValues().nFileNewFrames = n;
        FrbSettingsValues().dFileNewRate = 25.0;
        app->m_pTemplate->OpenDocumentFile(nullptr);
        driver.PumpUntilIdle();
        view = FrbActiveView();
        return view ? view->GetDocument() : nullptr;
    }
    CFrameStripBar& Bar() { return frame->m_wndFrameStrip; }
    // The program ended and started again with the settings it left.
    BOOL Restart() {
        run.reset();
        app.reset();
        app = std::make_unique<CFrbApp>();
        run = std::make_unique<kn::AppTestRun>(driver, *app);
        frame = nullptr;
        return Start();
    }
    // A point of a control at frame f (inside the frame's first pixels).
    static int X(const CStripCtrl& c, int f) { return c.m_state.xOf(f) + 1; }

    FrbSettings keep;
    CFrbView* view = nullptr;
};

TEST_F(FrameStripTest, ThumbnailsKeepTheFrameShapeAndTheBarFollowsTheUsedCells) {
    struct Case {
        int w, h, thumbW, thumbH;
    } cases[] = {{720, 576, 56, 45}, {640, 480, 60, 45}};
    for (const Case& c : cases) {
        CFrbDoc* d = New(c.w, c.h, 40);
        ASSERT_NE(d, nullptr);
        const StripState& s = Bar().m_state;
        EXPECT_EQ(s.thumbWidth, c.thumbW) << c.w;
        EXPECT_EQ(s.thumbHeight, c.thumbH) << c.w;
        EXPECT_EQ(Bar().m_strip.m_state.pitch(), c.thumbW + 2) << c.w;
        EXPECT_EQ(s.frameCount, 40);
        EXPECT_EQ(s.current, view->m_nCurFrame);
        // The strip spans its used cells.
        RECT r{};
        Bar().m_strip.GetClientRect(&r);
        EXPECT_EQ(r.right, s.widthFor(s.usedCells) - 22) << c.w;
        EXPECT_EQ(r.bottom, s.thumbHeight + 4);
    }
    // A document shorter than the strip: laid out for its frames.
    New(640, 480, 4);
    EXPECT_EQ(Bar().m_state.usedCells, 4);
    RECT r{};
    Bar().m_strip.GetClientRect(&r);
    EXPECT_EQ(r.right, 4 * 62 + 24 - 22);
}

// A clip whose frame k has the red value k: each cell shows its own frame.
TEST_F(FrameStripTest, EachCellShowsItsFramesPictureOnTheScreen) {
    const std::string clip = fbtest::MakeFfv1Clip("strip.avi", 64, 48, 40, "25");
    if (clip.empty())
        GTEST_SKIP() << "no ffmpeg";
    ASSERT_TRUE(Start(clip));
    view = FrbActiveView();
    ASSERT_NE(view, nullptr);
    CFrbDoc* d = view->GetDocument();
    d->fnAddCuePoint(4, "&p");
    d->fnAddCuePoint(9, "end");
    d->m_nPlayIn = 3;
    d->m_nPlayOut = 8;
    Bar().SendMessage(WM_FRB_DOCVIEW, 1, reinterpret_cast<LPARAM>(view));
    view->fnGoToFrame(6, FALSE);
    driver.PumpUntilIdle();
    ASSERT_TRUE(Bar().IsWindowVisible());
    const kn::Surface shot = driver.Snapshot(Bar().m_strip.m_hWnd);
    driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder("shots") + "/strip-docked.png");
    const StripState& s = Bar().m_strip.m_state;
    for (int cell : {0, 3, 7}) {
        const int x = 2 + cell * s.pitch() + s.thumbWidth / 2, y = 2 + s.thumbHeight / 2;
        const uint32_t px = shot.Pixel(x, y);
        EXPECT_EQ(int((px >> 16) & 0xFF), s.firstVisible + cell - 1) << cell;
        EXPECT_EQ(int(px & 0xFF), 7) << cell;
    }
}

TEST_F(FrameStripTest, OneThumbnailAPaintAndAnEditRepaintsOnlyItsCell) {
    CFrbDoc* d = New(64, 48, 30);
    ASSERT_NE(d, nullptr);
    CFrameStrip& strip = Bar().m_strip;
    const int cells = Bar().m_state.usedCells;
    ASSERT_GT(cells, 3);
    strip.Invalidate(FALSE);
    const int before = strip.m_nDrawn;
    strip.UpdateWindow();
    EXPECT_EQ(strip.m_nDrawn, before + 1);
    RECT left{};
    EXPECT_TRUE(::GetUpdateRect(strip.m_hWnd, &left, FALSE)); // the rest waits for the next paint
    driver.PumpUntilIdle();
    EXPECT_EQ(strip.m_nDrawn, before + cells);
    EXPECT_FALSE(::GetUpdateRect(strip.m_hWnd, &left, FALSE));

    // Frame 7 edited: its cell alone waits for a paint.
    FrbFramesNotice n{d, 1, 7, 1};
    Bar().SendMessage(WM_FRB_FRAMES, 0, reinterpret_cast<LPARAM>(&n));
    RECT update{};
    ASSERT_TRUE(::GetUpdateRect(strip.m_hWnd, &update, FALSE));
    const RECT cell = strip.fnCellRect(7);
    EXPECT_EQ(update.left, cell.left);
    EXPECT_EQ(update.right, cell.right);
    EXPECT_EQ(cell.right - cell.left, Bar().m_state.pitch());
    driver.PumpUntilIdle();
    EXPECT_EQ(strip.m_nDrawn, before + cells + 1);
    // Another document's notice is not this strip's.
    FrbFramesNotice other{nullptr, 1, 7, 1};
    Bar().SendMessage(WM_FRB_FRAMES, 0, reinterpret_cast<LPARAM>(&other));
    EXPECT_FALSE(::GetUpdateRect(strip.m_hWnd, &update, FALSE));
}

TEST_F(FrameStripTest, RulerLabelsNeverOverlapAndEndInside) {
    for (int mode : {0, 3}) {
        CFrbDoc* d = New(64, 48, 300);
        ASSERT_NE(d, nullptr);
        Bar().m_strip.fnCommand(UINT(35021 + mode));
        driver.PumpUntilIdle();
        CTimeRuler& ruler = Bar().m_ruler;
        ruler.Invalidate(FALSE);
        ruler.UpdateWindow();
        RECT client{};
        ruler.GetClientRect(&client);
        ASSERT_FALSE(ruler.m_labels.empty());
        for (size_t i = 0; i < ruler.m_labels.size(); ++i) {
            EXPECT_LE(ruler.m_labels[i].right, client.right) << mode << " " << i;
            if (i)
                EXPECT_LT(ruler.m_labels[i - 1].right, ruler.m_labels[i].left) << mode << " " << i;
        }
    }
}

TEST_F(FrameStripTest, ACellClickGoesToItsFrame) {
    CFrbDoc* d = New(64, 48, 60);
    ASSERT_NE(d, nullptr);
    CFrameStrip& strip = Bar().m_strip;
    strip.fnCommand(35032); // two frames a cell
    driver.PumpUntilIdle();
    const int pitch = strip.m_state.pitch();
    driver.Click(strip.m_hWnd, 3 * pitch + 5, 10);
    EXPECT_EQ(view->m_nCurFrame, 1 + 3 * 2);
    EXPECT_EQ(Bar().m_state.current, 7);
    EXPECT_EQ(Bar().m_ruler.m_state.current, 7);
    // The scroll bar's page to the right moves the strip by its used cells.
    CStripScrollBar& scroll = Bar().m_scroll;
    RECT r{};
    scroll.GetClientRect(&r);
    driver.MouseDown(scroll.m_hWnd, r.right - 4, 5);
    driver.MouseUp(scroll.m_hWnd, r.right - 4, 5);
    EXPECT_EQ(Bar().m_state.firstVisible, Bar().m_state.lastFrame - Bar().m_state.visibleSpan + 1);
    EXPECT_EQ(strip.m_state.firstVisible, Bar().m_state.firstVisible);
}

TEST_F(FrameStripTest, RangeDragStoresTheRangeAndTheMenuClearsIt) {
    CFrbDoc* d = New(64, 48, 40);
    ASSERT_NE(d, nullptr);
    CMarkRangeBar& range = Bar().m_range;
    d->fnSetChangeFlags(0);
    driver.DragAlong(range.m_hWnd, {{X(range, 5), 4}, {X(range, 9), 4}, {X(range, 12), 4}});
    EXPECT_EQ(d->m_nPlayIn, 5);
    EXPECT_EQ(d->m_nPlayOut, 12);
    EXPECT_TRUE(d->m_nChangeFlags & 32);
    // The range ends are hit within a pixel.
    const int s = range.m_state.xOf(5), e = range.m_state.xOf(12) + int(range.m_state.framePixels());
    EXPECT_EQ(range.fnHitEnd(s), 1);
    EXPECT_EQ(range.fnHitEnd(s + 1), 1);
    EXPECT_EQ(range.fnHitEnd(s - 1), 1);
    EXPECT_EQ(range.fnHitEnd(s + 2), 0);
    EXPECT_EQ(range.fnHitEnd(s - 2), 0);
    EXPECT_EQ(range.fnHitEnd(e - 1), 2);
    EXPECT_EQ(range.fnHitEnd(e + 1), 2);
    EXPECT_EQ(range.fnHitEnd(e + 2), 0);
    EXPECT_EQ(range.fnHitEnd(e - 2), 0);
    // Dragging the start end backwards past the other end: ordered again.
    driver.DragAlong(range.m_hWnd, {{s, 4}, {X(range, 14), 4}});
    EXPECT_EQ(d->m_nPlayIn, 12);
    EXPECT_EQ(d->m_nPlayOut, 14);
    // Escape ends a drag and keeps what it reached.
    driver.DragAlong(range.m_hWnd, {{X(range, 2), 4}, {X(range, 3), 4}}, 0, true);
    EXPECT_EQ(d->m_nPlayIn, 2);
    EXPECT_EQ(d->m_nPlayOut, 3);
    RECT band{};
    ASSERT_TRUE(range.fnBand(&band));
    EXPECT_EQ(band.left, range.m_state.xOf(2));
    EXPECT_EQ(band.right, range.m_state.xOf(4));

    // The context menu clears it; bit 32 only when there was a range.
    d->fnSetChangeFlags(0);
    range.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(range.m_hWnd), MAKELPARAM(10, 10));
    EXPECT_EQ(d->m_nPlayIn, -1);
    EXPECT_EQ(d->m_nPlayOut, -1);
    EXPECT_TRUE(d->m_nChangeFlags & 32);
    d->fnSetChangeFlags(0);
    range.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(range.m_hWnd), MAKELPARAM(10, 10));
    EXPECT_FALSE(d->m_nChangeFlags & 32);
    EXPECT_FALSE(range.fnBand(&band));
}

TEST_F(FrameStripTest, CuesAreAddedDraggedAndRemovedAndStayInFrameOrder) {
    CFrbDoc* d = New(64, 48, 40);
    ASSERT_NE(d, nullptr);
    Bar().m_strip.fnCommand(35032); // 30 frames in view
    driver.PumpUntilIdle();
    CCueMarkBar& cues = Bar().m_cues;
    // A click on a frame without a cue adds "&p" there.
    driver.Click(cues.m_hWnd, X(cues, 7), 3);
    ASSERT_EQ(d->m_cues.size(), 1u);
    EXPECT_EQ(d->m_cues[0].nFrame, 7);
    EXPECT_STREQ(d->m_cues[0].szName, "&p");
    // Dragged off the bar it goes.
    driver.DragAlong(cues.m_hWnd, {{X(cues, 7), 3}, {X(cues, 9), 3}, {X(cues, 9), 40}});
    EXPECT_TRUE(d->m_cues.empty());

    // The cue at 5 dragged past the one at 20: the list stays in frame order,
    // also in the saved work file.
    d->fnAddCuePoint(5, "a");
    d->fnAddCuePoint(20, "b");
    d->fnSetChangeFlags(0);
    driver.DragAlong(cues.m_hWnd, {{X(cues, 5), 3}, {X(cues, 15), 3}, {X(cues, 25), 3}});
    ASSERT_EQ(d->m_cues.size(), 2u);
    EXPECT_EQ(d->m_cues[0].nFrame, 20);
    EXPECT_STREQ(d->m_cues[0].szName, "b");
    EXPECT_EQ(d->m_cues[1].nFrame, 25);
    EXPECT_STREQ(d->m_cues[1].szName, "a");
    EXPECT_TRUE(d->m_nChangeFlags & 64);
    // Dropped where a cue of its name is: it goes back.
    d->fnAddCuePoint(30, "b");
    driver.DragAlong(cues.m_hWnd, {{X(cues, 20), 3}, {X(cues, 30), 3}});
    ASSERT_EQ(d->m_cues.size(), 3u);
    EXPECT_EQ(d->m_cues[0].nFrame, 20);

    const std::string path = kntest::ScratchFolder("strip") + "/cues.zfb";
    ASSERT_TRUE(d->fnSaveNewWorkFile(path.c_str()));
    CFrbDoc back;
    ASSERT_TRUE(back.fnLoadWorkFile(path.c_str(), 0, 0));
    ASSERT_EQ(back.m_cues.size(), 3u);
    EXPECT_EQ(back.m_cues[0].nFrame, 20);
    EXPECT_EQ(back.m_cues[1].nFrame, 25);
    EXPECT_STREQ(back.m_cues[1].szName, "a");
    EXPECT_EQ(back.m_cues[2].nFrame, 30);
}

TEST_F(FrameStripTest, ContextMenuChecksSizeAndStepAndItsCommandsAct) {
    CFrbDoc* d = New(640, 480, 100);
    ASSERT_NE(d, nullptr);
    CFrameStrip& strip = Bar().m_strip;
    // Without cue points the cue sub-menu is off; the checks show the modes.
    UINT cueState = 0, sizeCheck = 0, stepCheck = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HMENU popup = loop.menu;
        cueState = ::GetMenuState(popup, 1, MF_BYPOSITION);
        sizeCheck = ::GetMenuState(::GetSubMenu(popup, 2), 1, MF_BYPOSITION);
        stepCheck = ::GetMenuState(::GetSubMenu(popup, 3), 0, MF_BYPOSITION);
        EXPECT_TRUE(driver.ChooseMenuItem(35023));
    });
    POINT at{20, 20};
    strip.ClientToScreen(&at);
    strip.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(strip.m_hWnd), MAKELPARAM(at.x, at.y));
    driver.PumpUntilIdle();
    EXPECT_TRUE(cueState & MF_GRAYED);
    EXPECT_TRUE(sizeCheck & MF_CHECKED);
    EXPECT_TRUE(stepCheck & MF_CHECKED);
    EXPECT_EQ(strip.m_nSizeMode, 2);
    EXPECT_EQ(Bar().m_state.thumbWidth, 80);
    EXPECT_EQ(Bar().m_state.thumbHeight, 60);

    // Every size and step command.
    for (UINT id = 35021; id <= 35024; ++id) {
        strip.fnCommand(id);
        const SIZE box = StripBoxForMode(int(id - 35021));
        EXPECT_EQ(Bar().m_state.cellWidth, box.cx) << id;
        EXPECT_EQ(Bar().m_state.thumbHeight, box.cy) << id;
    }
    for (UINT id = 35031; id <= 35040; ++id) {
        strip.fnCommand(id);
        EXPECT_EQ(Bar().m_state.step, StripStepForMode(int(id - 35031))) << id;
        EXPECT_EQ(Bar().m_ruler.m_state.step, Bar().m_state.step) << id;
        EXPECT_EQ(Bar().m_state.cellSpan, Bar().m_state.cellCount * Bar().m_state.step) << id;
    }
    strip.fnCommand(35031);

    // The cue commands walk the sorted list.
    for (int f : {30, 10, 60})
        d->fnAddCuePoint(f, "c");
    struct Step {
        int from;
        UINT id;
        int to;
    } steps[] = {{50, 35011, 10}, {50, 35012, 30}, {30, 35012, 10}, {10, 35013, 30}, {45, 35013, 60},
                 {1, 35014, 60},  {60, 35013, 60}, {5, 35012, 5}};
    for (const Step& s : steps) {
        view->fnGoToFrame(s.from, FALSE);
        strip.fnCommand(s.id);
        EXPECT_EQ(view->m_nCurFrame, s.to) << s.from << " " << s.id;
    }
    // Navigation goes to the view's commands.
    view->fnGoToFrame(50, FALSE);
    strip.fnCommand(35001);
    EXPECT_EQ(view->m_nCurFrame, 1);
    strip.fnCommand(35003);
    EXPECT_EQ(view->m_nCurFrame, 2);
    strip.fnCommand(35004);
    EXPECT_EQ(view->m_nCurFrame, 100);
    strip.fnCommand(35002);
    EXPECT_EQ(view->m_nCurFrame, 99);
}

TEST_F(FrameStripTest, NoticesWithoutAViewAndAfterFramesWentAway) {
    CFrbDoc* d = New(64, 48, 40);
    ASSERT_NE(d, nullptr);
    // Frames removed: the bar reads the frame table again.
    ASSERT_TRUE(d->fnDeleteFrames(31, 10, nullptr));
    FrbFramesNotice n{d, 4, 31, 10};
    Bar().SendMessage(WM_FRB_FRAMES, 0, reinterpret_cast<LPARAM>(&n));
    EXPECT_EQ(Bar().m_state.frameCount, 30);
    EXPECT_EQ(Bar().m_scroll.m_state.lastFrame, 30);
    // Frames duplicated: read again as well.
    ASSERT_TRUE(d->fnDuplicateFrame(5, 2));
    FrbFramesNotice dup{d, 3, 6, 2};
    Bar().SendMessage(WM_FRB_FRAMES, 0, reinterpret_cast<LPARAM>(&dup));
    EXPECT_EQ(Bar().m_state.frameCount, 32);
    EXPECT_EQ(Bar().m_strip.m_state.lastFrame, 32);
    // No view: laid out for the largest document.
    Bar().SendMessage(WM_FRB_DOCVIEW, 0, 0);
    EXPECT_EQ(Bar().m_state.frameCount, FrbMaxFrames());
    EXPECT_EQ(Bar().m_state.firstVisible, 1);
    RECT bar{}, strip{};
    Bar().GetClientRect(&bar);
    Bar().m_strip.GetClientRect(&strip);
    EXPECT_EQ(strip.right, bar.right - 4 - 22);
}

TEST_F(FrameStripTest, CellsSizeAndStepSurviveARestart) {
    EXPECT_EQ(StripDefaultCells(640), 9);
    EXPECT_EQ(StripDefaultCells(800), 11);
    EXPECT_EQ(StripDefaultCells(1024), 15);
    ASSERT_NE(New(64, 48, 40), nullptr);
    EXPECT_EQ(Bar().m_state.cellCount,
              std::min(StripDefaultCells(::GetSystemMetrics(SM_CXSCREEN)),
                       Bar().m_state.cellsFor(::GetSystemMetrics(SM_CXSCREEN) - 2 * ::GetSystemMetrics(SM_CXFRAME))));
    Bar().m_strip.fnCommand(35024);
    Bar().m_strip.fnCommand(35035);
    Bar().fnFitWidth(5);
    frame->SendMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    ASSERT_TRUE(Restart());
    EXPECT_EQ(Bar().m_strip.m_nSizeMode, 3);
    EXPECT_EQ(Bar().m_strip.m_nStepMode, 4);
    EXPECT_EQ(Bar().m_state.step, 10);
    EXPECT_EQ(Bar().m_state.cellCount, 5);
    EXPECT_EQ(Bar().m_state.cellHeight, 75);

    // Stored values out of range come back within it.
    CConfig& c = FrbConfig();
    c.fnWriteInt(FRB_SEC_FRAMESTRIP, "PreviewCell", -5);
    c.fnWriteInt(FRB_SEC_FRAMESTRIP, "SizeMode", 9);
    c.fnWriteInt(FRB_SEC_FRAMESTRIP, "ZoomMode", -1);
    ASSERT_TRUE(Restart());
    EXPECT_EQ(Bar().m_state.cellCount, 1);
    EXPECT_EQ(Bar().m_strip.m_nSizeMode, 3);
    EXPECT_EQ(Bar().m_strip.m_nStepMode, 0);
    EXPECT_EQ(Bar().m_state.step, 1);
}

TEST_F(FrameStripTest, TheRulerMarkerAndTheScrollThumbAreDragged) {
    CFrbDoc* d = New(64, 48, 100);
    ASSERT_NE(d, nullptr);
    CTimeRuler& ruler = Bar().m_ruler;
    const StripState& s = ruler.m_state;
    // A click beside the marker goes to the frame there.
    driver.Click(ruler.m_hWnd, s.xOf(6) + 8 + 1, 4);
    EXPECT_EQ(view->m_nCurFrame, 6);
    // The marker dragged: the view follows on the timer and at the release.
    const int x = s.xOf(6) + 8;
    ASSERT_TRUE(ruler.fnOnMarker(POINT{x, 12}));
    driver.MouseDown(ruler.m_hWnd, x, 12);
    driver.MouseMove(ruler.m_hWnd, s.xOf(9) + 8 + 1, 12);
    EXPECT_EQ(ruler.m_nDragged, 9);
    driver.Advance(200);
    EXPECT_EQ(view->m_nCurFrame, 9);
    driver.MouseMove(ruler.m_hWnd, s.xOf(11) + 8 + 1, 12);
    driver.MouseUp(ruler.m_hWnd, s.xOf(11) + 8 + 1, 12);
    EXPECT_EQ(view->m_nCurFrame, 11);
    EXPECT_FALSE(ruler.m_bDragging);
    // Past the right end the strip scrolls on while the mouse rests there.
    RECT client{};
    ruler.GetClientRect(&client);
    const int marker = s.xOf(11) + 8;
    driver.MouseDown(ruler.m_hWnd, marker, 12);
    driver.MouseMove(ruler.m_hWnd, client.right + 30, 12);
    const int first = Bar().m_state.firstVisible;
    EXPECT_GT(first, 1);
    driver.Advance(250);
    driver.Advance(250);
    EXPECT_GT(Bar().m_state.firstVisible, first);
    driver.MouseUp(ruler.m_hWnd, client.right + 30, 12);
    EXPECT_FALSE(SetRepeatTimer(nullptr, FALSE)) << "the repeat timer stops with the drag";

    // The scroll bar's thumb dragged to the right end shows the last frames.
    CStripScrollBar& scroll = Bar().m_scroll;
    scroll.Invalidate(FALSE);
    driver.PumpUntilIdle();
    const RECT thumb = scroll.m_rcThumb;
    RECT bar{};
    scroll.GetClientRect(&bar);
    driver.DragAlong(scroll.m_hWnd, {{thumb.left + 2, 5}, {bar.right - 10, 5}, {bar.right + 40, 5}});
    EXPECT_EQ(Bar().m_state.firstVisible, Bar().m_state.lastFrame - Bar().m_state.visibleSpan + 1);
    EXPECT_EQ(Bar().m_strip.m_state.firstVisible, Bar().m_state.firstVisible);
    EXPECT_EQ(scroll.m_rcThumb.right, bar.right - 2);
}

TEST_F(FrameStripTest, ACueIsRenamedByADoubleClickAndWithoutAViewNothingIsTaken) {
    CFrbDoc* d = New(64, 48, 40);
    ASSERT_NE(d, nullptr);
    d->fnAddCuePoint(3, "first");
    d->fnAddCuePoint(6, "zz");
    CCueMarkBar& cues = Bar().m_cues;
    FrbPlayDialogHooks().addCue = [](CFrbView&, int& f, std::string& name) {
        EXPECT_EQ(f, 6);
        EXPECT_EQ(name, "zz");
        name = "aa";
        return TRUE;
    };
    d->fnSetChangeFlags(0);
    driver.DoubleClick(cues.m_hWnd, X(cues, 6), 3);
    FrbPlayDialogHooks().addCue = nullptr;
    ASSERT_EQ(d->m_cues.size(), 2u);
    EXPECT_STREQ(d->m_cues[1].szName, "aa");
    EXPECT_EQ(d->m_cues[1].nFrame, 6);
    EXPECT_TRUE(d->m_nChangeFlags & 64);

    // The document closed: the controls take no input.
    d->OnCloseDocument();
    driver.PumpUntilIdle();
    ASSERT_EQ(FrbActiveView(), nullptr);
    EXPECT_EQ(Bar().m_state.frameCount, FrbMaxFrames());
    for (CStripCtrl* c : std::initializer_list<CStripCtrl*>{&Bar().m_ruler, &Bar().m_range, &Bar().m_cues,
                                                           &Bar().m_strip, &Bar().m_scroll})
        driver.Click(c->m_hWnd, 20, 3);
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(Bar().m_range.m_nStart, -1);
}

TEST_F(FrameStripTest, AControlThatCannotBeMadeStopsTheStart) {
    for (UINT id : {1651u, 1653u, 1654u, 1655u, 1656u}) {
        CFrameStripBar::s_nFailControl = id;
        EXPECT_FALSE(Restart()) << id;
        CFrameStripBar::s_nFailControl = 0;
        driver.PumpUntilIdle();
        EXPECT_EQ(::FindWindowA(CFrbApp::kClass, nullptr), nullptr) << id;
        EXPECT_EQ(FrbFrameStrip(), nullptr) << id;
    }
    ASSERT_TRUE(Restart());
    EXPECT_EQ(FrbFrameStrip(), &frame->m_wndFrameStrip);
}

// Centring the strip (View command 33283) puts the current frame in the
// middle of the frames the cells show, kept inside the document, and the
// document remembers where the strip starts.
TEST_F(FrameStripTest, CentringTheStripOnTheCurrentFrame) {
    struct Case {
        int frames, current, stepCommand, first;
    } cases[] = {
        {100, 50, 35031, 43}, // 15 cells: seven frames on each side
        {100, 3, 35031, 1},   // near the start: from the first frame
        {100, 98, 35031, 86}, // near the end: the last cell shows the last frame
        {10, 8, 35031, 1},    // fewer frames than cells
        {100, 50, 35032, 35}, // two frames a cell: 30 frames shown
        {100, 95, 35032, 71},
    };
    for (const Case& c : cases) {
        CFrbDoc* d = New(64, 48, c.frames);
        ASSERT_NE(d, nullptr);
        Bar().m_strip.fnCommand(UINT(c.stepCommand));
        driver.PumpUntilIdle();
        ASSERT_EQ(Bar().m_state.cellCount, 15);
        view->fnGoToFrame(c.current, FALSE);
        driver.PumpUntilIdle();
        if (&c == cases)
            EXPECT_NE(::GetMenuState(::GetMenu(frame->m_hWnd), 33283, MF_BYCOMMAND), UINT(-1))
                << "the document's View menu offers it";
        Command(33283);
        EXPECT_EQ(d->m_nStripPos, c.first) << c.frames << " " << c.current;
        EXPECT_EQ(Bar().m_state.firstVisible, c.first) << c.frames << " " << c.current;
        // Every control follows.
        EXPECT_EQ(Bar().m_strip.m_state.firstVisible, c.first);
        EXPECT_EQ(Bar().m_ruler.m_state.firstVisible, c.first);
        EXPECT_EQ(Bar().m_scroll.m_state.firstVisible, c.first);
        EXPECT_EQ(view->m_nCurFrame, c.current) << "the command moves the strip, not the view";
        // Leaving the view and coming back keeps the position.
        Bar().SendMessage(WM_FRB_DOCVIEW, 1, reinterpret_cast<LPARAM>(view));
        EXPECT_EQ(Bar().m_state.firstVisible, c.first);
        app->m_pTemplate->CloseAllDocuments(FALSE);
        driver.PumpUntilIdle();
    }
}

// The thumbnail strip's tool tip shows over the strip while a document is
// open, and nowhere else on the bar.
TEST_F(FrameStripTest, TheStripsToolTip) {
    ASSERT_NE(New(64, 48, 30), nullptr);
    ASSERT_TRUE(Bar().IsWindowVisible());
    auto restAt = [&](CWnd& w, int x, int y) {
        driver.MouseMove(w.m_hWnd, x, y);
        driver.MouseMove(w.m_hWnd, x + 1, y + 1);
        driver.Advance(::GetDoubleClickTime() + 100);
        HWND tip = ::FindWindowA(TOOLTIPS_CLASS, nullptr);
        char text[128] = {0};
        if (tip && ::IsWindowVisible(tip))
            ::GetWindowTextA(tip, text, sizeof(text));
        return std::string(text);
    };
    const std::string expected = FrbString(IDC_STRIP_THUMBS);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(restAt(Bar().m_strip, 20, 10), expected);
    EXPECT_EQ(restAt(Bar().m_strip, 3 * Bar().m_state.pitch() + 5, 20), expected)
        << "the whole strip is one tool";
    EXPECT_EQ(restAt(Bar().m_ruler, 20, 5), "");
    EXPECT_EQ(restAt(Bar().m_strip, 20, 10), expected);

    // The hit test names the strip and its client rectangle.
    RECT strip{};
    Bar().m_strip.GetWindowRect(&strip);
    POINT inside{strip.left + 4, strip.top + 4};
    Bar().ScreenToClient(&inside);
    TOOLINFO ti{};
    EXPECT_EQ(Bar().OnToolHitTest(CPoint(inside.x, inside.y), &ti), INT_PTR(IDC_STRIP_THUMBS));
    EXPECT_EQ(ti.hwnd, Bar().m_strip.m_hWnd);
    RECT client{};
    Bar().m_strip.GetClientRect(&client);
    EXPECT_TRUE(::EqualRect(&ti.rect, &client));

    // No document, no tip.
    app->m_pTemplate->CloseAllDocuments(FALSE);
    driver.PumpUntilIdle();
    ASSERT_EQ(FrbActiveView(), nullptr);
    EXPECT_EQ(Bar().OnToolHitTest(CPoint(inside.x, inside.y), nullptr), -1);
    EXPECT_EQ(restAt(Bar().m_strip, 20, 10), "");
}

// A thumbnail that cannot be made (its frame fails to decode): the cells
// before it show their pictures, from it on the strip shows the face colour
// and the error is shown once, with no further paint asked for; the next
// paint makes it.
TEST_F(FrameStripTest, AThumbnailThatCannotBeMade) {
    view = OpenClip("fails.avi", 64, 48, 40);
    if (!view)
        GTEST_SKIP() << "no ffmpeg";
    CFrbDoc* d = view->GetDocument();
    driver.PumpUntilIdle();
    // Frames 21 on were never decoded: the strip starts there and the
    // fourth decode fails.
    d->m_nStripPos = 21;
    CFrameStrip& strip = Bar().m_strip;
    const StripState& s = strip.m_state;
    const size_t boxes = driver.MessageBoxes().size();
    const int drawn = strip.m_nDrawn;
    CFrameSource::fnFailDecodeAfter(3);
    Bar().SendMessage(WM_FRB_DOCVIEW, 1, reinterpret_cast<LPARAM>(view));
    driver.PumpUntilIdle();
    CFrameSource::fnFailDecodeAfter(-1);
    ASSERT_EQ(s.firstVisible, 21);
    ASSERT_GT(s.usedCells, 6);
    EXPECT_EQ(strip.m_nDrawn, drawn + 3);
    RECT left{};
    EXPECT_FALSE(::GetUpdateRect(strip.m_hWnd, &left, FALSE));
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_FALSE(driver.MessageBoxes().back().text.empty());
    const uint32_t face = ::GetSysColor(COLOR_BTNFACE);
    const uint32_t faceRgb = (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
    auto red = [&](const kn::Surface& shot, int cell) {
        return shot.Pixel(2 + cell * s.pitch() + s.thumbWidth / 2, 2 + s.thumbHeight / 2) & 0xFFFFFF;
    };
    const kn::Surface shot = driver.Snapshot(strip.m_hWnd);
    for (int cell = 0; cell < s.usedCells; ++cell) {
        if (cell < 3)
            EXPECT_EQ(int(red(shot, cell) >> 16), s.firstVisible + cell - 1) << cell;
        else
            EXPECT_EQ(red(shot, cell), faceRgb) << cell;
    }
    // Painted again, every cell shows its frame.
    strip.Invalidate(FALSE);
    driver.PumpUntilIdle();
    EXPECT_EQ(driver.MessageBoxes().size(), boxes + 1);
    const kn::Surface again = driver.Snapshot(strip.m_hWnd);
    for (int cell = 0; cell < s.usedCells; ++cell)
        EXPECT_EQ(int(red(again, cell) >> 16), s.firstVisible + cell - 1) << cell;
}

} // namespace
