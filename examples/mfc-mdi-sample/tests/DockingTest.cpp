// Docking in the MDI sample: the layout of bars along each edge and in
// rows, dragging between docked and floating (Ctrl floats, Esc cancels),
// double clicks, a bar that only floats, delayed showing, and the
// floating frames: the sample's own and a fixed one.

#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"

class DockingTest : public MdiSampleTest {
public:
    // A window's rectangle in the frame's client coordinates.
    CRect InFrame(const CWnd* pWnd) const {
        CRect rect;
        pWnd->GetWindowRect(&rect);
        frame->ScreenToClient(&rect);
        return rect;
    }
    CDockBar* DockBar(UINT id) const { return static_cast<CDockBar*>(frame->GetControlBar(id)); }
    CRect MdiClient() const { return InFrame(CWnd::FromHandle(frame->m_hWndMDIClient)); }
    // The floating frame holding a bar, or null while it is docked.
    CMiniDockFrameWnd* FloatingFrameOf(CControlBar& bar) const {
        if (!bar.IsFloating())
            return nullptr;
        return static_cast<CMiniDockFrameWnd*>(bar.m_pDockBar->GetParent());
    }
    // A point of the tool bar beside its buttons: its gripper.
    POINT Grip() const { return {3, 8}; }
    CRect FrameClient() const {
        CRect rect;
        frame->GetClientRect(&rect);
        return rect;
    }
    static std::vector<std::vector<CControlBar*>> Rows(CDockBar* pDock) { return pDock->Rows(); }
};

TEST_F(DockingTest, BarsAlongEachEdgeLeaveTheRestToTheClient) {
    CToolBar& bar = frame->m_wndToolBar;
    struct Case {
        UINT dockBar;
        bool vertical;
    };
    for (Case c : {Case{AFX_IDW_DOCKBAR_TOP, false}, Case{AFX_IDW_DOCKBAR_BOTTOM, false},
                   Case{AFX_IDW_DOCKBAR_LEFT, true}, Case{AFX_IDW_DOCKBAR_RIGHT, true}}) {
        SCOPED_TRACE(c.dockBar);
        frame->DockControlBar(&bar, c.dockBar);
        driver.PumpUntilIdle();
        EXPECT_EQ(bar.m_pDockBar, DockBar(c.dockBar));
        EXPECT_EQ(bar.GetParent(), DockBar(c.dockBar));
        CRect client = FrameClient();
        CRect status = InFrame(&frame->m_wndStatusBar);
        CRect top = InFrame(DockBar(AFX_IDW_DOCKBAR_TOP)), bottom = InFrame(DockBar(AFX_IDW_DOCKBAR_BOTTOM));
        CRect left = InFrame(DockBar(AFX_IDW_DOCKBAR_LEFT)), right = InFrame(DockBar(AFX_IDW_DOCKBAR_RIGHT));
        // Top and bottom take the whole width; the sides what is between.
        EXPECT_EQ(status.bottom, client.bottom);
        EXPECT_EQ(top.top, 0);
        EXPECT_EQ(bottom.bottom, status.top);
        EXPECT_EQ(left.left, 0);
        EXPECT_EQ(right.right, client.right);
        CRect rest(left.right, top.bottom, right.left, bottom.top);
        EXPECT_EQ(MdiClient(), rest);
        // The bar lies along its edge, its buttons in a row or a column.
        CRect barRect = InFrame(&bar);
        CRect dock = InFrame(DockBar(c.dockBar));
        EXPECT_TRUE(dock.PtInRect(barRect.TopLeft()));
        CRect first, second;
        bar.GetItemRect(0, &first);
        bar.GetItemRect(1, &second);
        if (c.vertical) {
            EXPECT_EQ(first.left, second.left);
            EXPECT_GT(second.top, first.top);
            EXPECT_GT(barRect.Height(), barRect.Width());
        } else {
            EXPECT_EQ(first.top, second.top);
            EXPECT_GT(second.left, first.left);
            EXPECT_GT(barRect.Width(), barRect.Height());
        }
        if (c.dockBar == AFX_IDW_DOCKBAR_LEFT) {
            EXPECT_TRUE(driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder("shots") + "/bars-left.png"));
        }
    }
}

TEST_F(DockingTest, TheRectangleGivenPicksTheRowAndThePlace) {
    CToolBar& tools = frame->m_wndToolBar;
    CDialogBar& dialog = frame->m_wndDialogBar;
    CDockBar* top = DockBar(AFX_IDW_DOCKBAR_TOP);
    // At first: the tool bar's row, then the dialog bar's.
    EXPECT_EQ(Rows(top), (std::vector<std::vector<CControlBar*>>{{&tools}, {&dialog}}));
    CRect topRect;
    top->GetWindowRect(&topRect);
    CRect toolsRect;
    tools.GetWindowRect(&toolsRect);
    // The dialog bar into the tool bar's row, to its right at x = 400.
    CRect at(topRect.left + 400, toolsRect.top, topRect.left + 400 + 50, toolsRect.bottom);
    frame->DockControlBar(&dialog, top, &at);
    driver.PumpUntilIdle();
    EXPECT_EQ(Rows(top), (std::vector<std::vector<CControlBar*>>{{&tools, &dialog}}));
    EXPECT_EQ(InFrame(&dialog).left, 400);
    // The tool bar moved to the right of it: the order follows the rectangles.
    CRect further(topRect.left + 700, toolsRect.top, topRect.left + 750, toolsRect.bottom);
    frame->DockControlBar(&tools, top, &further);
    driver.PumpUntilIdle();
    EXPECT_EQ(Rows(top), (std::vector<std::vector<CControlBar*>>{{&dialog, &tools}}));
    EXPECT_EQ(InFrame(&tools).left, 700);
    // Below the row: a row of its own; the client starts below both.
    CRect below(topRect.left, topRect.bottom + 2, topRect.left + 50, topRect.bottom + 12);
    frame->DockControlBar(&tools, top, &below);
    driver.PumpUntilIdle();
    EXPECT_EQ(Rows(top), (std::vector<std::vector<CControlBar*>>{{&dialog}, {&tools}}));
    EXPECT_EQ(MdiClient().top, InFrame(top).bottom);
    EXPECT_EQ(InFrame(top).bottom, InFrame(&tools).bottom);
}

TEST_F(DockingTest, DraggingFloatsAndDocksCtrlFloatsEscCancels) {
    CToolBar& bar = frame->m_wndToolBar;
    CRect mdi = MdiClient();
    CPoint middle = mdi.CenterPoint();
    auto toBar = [&](CPoint inFrame) {
        CPoint p = inFrame;
        frame->ClientToScreen(&p);
        bar.ScreenToClient(&p);
        return POINT{p.x, p.y};
    };
    // Esc: back where it was.
    CRect before = InFrame(&bar);
    driver.DragAlong(bar.m_hWnd, {Grip(), toBar(middle), toBar(middle + CSize(10, 10))}, 0, true);
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_EQ(InFrame(&bar), before);

    // Into the middle of the frame: it floats there, in the sample's frame.
    driver.DragAlong(bar.m_hWnd, {Grip(), toBar(middle), toBar(middle + CSize(10, 10))});
    ASSERT_TRUE(bar.IsFloating());
    CMiniDockFrameWnd* floating = FloatingFrameOf(bar);
    EXPECT_TRUE(floating->IsKindOf(RUNTIME_CLASS(CSampleFloatFrame)));
    EXPECT_TRUE(floating->IsWindowVisible());
    EXPECT_EQ(Text(floating), "Standard");
    EXPECT_EQ(Rows(DockBar(AFX_IDW_DOCKBAR_TOP)).size(), 1u); // its row went
    EXPECT_TRUE(driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder("shots") + "/bars-floating.png"));

    // Its caption dragged onto the left edge: docked there.
    CRect frameRect;
    floating->GetWindowRect(&frameRect);
    HWND hFloating = floating->m_hWnd;
    CPoint caption(frameRect.left + 20, frameRect.top + 5);
    CPoint leftEdge(InFrame(DockBar(AFX_IDW_DOCKBAR_LEFT)).left + 4, mdi.top + 40);
    frame->ClientToScreen(&leftEdge);
    auto toFloating = [&](CPoint screen) {
        floating->ScreenToClient(&screen);
        return POINT{screen.x, screen.y};
    };
    driver.DragAlong(hFloating, {toFloating(caption), toFloating(caption + CSize(-30, 0)), toFloating(leftEdge)});
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_EQ(bar.m_pDockBar, DockBar(AFX_IDW_DOCKBAR_LEFT));
    EXPECT_FALSE(::IsWindow(hFloating)); // the empty floating frame went

    // Ctrl floats even over an edge that would take it.
    CRect leftBar = InFrame(&bar);
    CPoint grip = leftBar.TopLeft() + CSize(8, 3);
    CPoint nearTop(mdi.left + 200, InFrame(DockBar(AFX_IDW_DOCKBAR_TOP)).top + 4);
    driver.DragAlong(bar.m_hWnd, {toBar(grip), toBar(grip + CSize(0, 30)), toBar(nearTop)},
                     kn::TestDriver::Control);
    EXPECT_TRUE(bar.IsFloating());
}

TEST_F(DockingTest, DoubleClicksToggleBetweenDockedAndFloating) {
    CToolBar& bar = frame->m_wndToolBar;
    CRect docked = InFrame(&bar);
    driver.DoubleClick(bar.m_hWnd, Grip().x, Grip().y);
    ASSERT_TRUE(bar.IsFloating());
    CMiniDockFrameWnd* floating = FloatingFrameOf(bar);
    CRect frameRect;
    floating->GetWindowRect(&frameRect);
    CPoint caption(frameRect.left + 20, frameRect.top + 5);
    floating->ScreenToClient(&caption);
    driver.DoubleClick(floating->m_hWnd, caption.x, caption.y);
    EXPECT_FALSE(bar.IsFloating());
    EXPECT_EQ(bar.m_pDockBar, DockBar(AFX_IDW_DOCKBAR_TOP));
    EXPECT_EQ(InFrame(&bar), docked);
    // Floated again: where it floated last.
    driver.DoubleClick(bar.m_hWnd, Grip().x, Grip().y);
    CRect again;
    FloatingFrameOf(bar)->GetWindowRect(&again);
    EXPECT_EQ(again.TopLeft(), frameRect.TopLeft());
}

TEST_F(DockingTest, ABarThatOnlyFloatsStaysFloatingAndItsDoubleClickHidesIt) {
    CDialogBar& bar = frame->m_wndFloatBar;
    EXPECT_FALSE(bar.IsVisible());
    Command(ID_VIEW_FLOATBAR);
    ASSERT_TRUE(bar.IsVisible());
    CMiniDockFrameWnd* floating = FloatingFrameOf(bar);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(Text(floating), "Float Only");
    // Dragged by its caption onto the top edge: the frame moves, the bar stays in it.
    CRect frameRect;
    floating->GetWindowRect(&frameRect);
    CPoint top(200, InFrame(DockBar(AFX_IDW_DOCKBAR_TOP)).top + 4);
    frame->ClientToScreen(&top);
    driver.DragFrame(floating->m_hWnd, 30, 5, 30 + top.x - frameRect.left, 5 + top.y - frameRect.top);
    EXPECT_TRUE(bar.IsFloating());
    CRect moved;
    floating->GetWindowRect(&moved);
    EXPECT_EQ(moved.TopLeft(), top);
    // A double click on the caption hides it (it cannot dock).
    CPoint caption(moved.left + 20, moved.top + 5);
    floating->ScreenToClient(&caption);
    driver.DoubleClick(floating->m_hWnd, caption.x, caption.y);
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_TRUE(bar.IsFloating());
}

TEST_F(DockingTest, ADelayedShowingLandsAtTheNextLayout) {
    CDialogBar& bar = frame->m_wndDialogBar;
    CRect clientBefore = MdiClient();
    frame->ShowControlBar(&bar, FALSE, TRUE);
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(MdiClient(), clientBefore);
    frame->RecalcLayout();
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_LT(MdiClient().top, clientBefore.top);
    frame->ShowControlBar(&bar, TRUE, TRUE);
    EXPECT_FALSE(bar.IsWindowVisible());
    // The idle layout, after the next message (as after the command that
    // asked for the showing).
    frame->PostMessage(WM_NULL);
    driver.PumpUntilIdle();
    EXPECT_TRUE(bar.IsWindowVisible());
    EXPECT_EQ(MdiClient(), clientBefore);
    // The View menu follows it.
    frame->ShowControlBar(&bar, FALSE, FALSE);
    EXPECT_FALSE(bar.IsWindowVisible());
    Command(ID_VIEW_DIALOGBAR);
    EXPECT_TRUE(bar.IsWindowVisible());
}

TEST_F(DockingTest, TheSampleFloatingFrameDragsByItsCaptionAndGrowsTo2048) {
    CToolBar& bar = frame->m_wndToolBar;
    frame->FloatControlBar(&bar, CPoint(300, 300));
    CMiniDockFrameWnd* floating = FloatingFrameOf(bar);
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(CWnd::FromHandle(floating->GetOwner()->m_hWnd), &bar);
    CRect before;
    floating->GetWindowRect(&before);
    EXPECT_EQ(before.TopLeft(), CPoint(300, 300));
    // The caption drags the bar, which floats where it is let go.
    CPoint caption(before.left + 20, before.top + 5);
    floating->ScreenToClient(&caption);
    driver.DragAlong(floating->m_hWnd, {{caption.x, caption.y}, {caption.x + 50, caption.y + 20}, {caption.x + 100, caption.y + 40}});
    CRect after;
    floating->GetWindowRect(&after);
    EXPECT_EQ(after.TopLeft(), CPoint(400, 340));
    EXPECT_EQ(after.Size(), before.Size());
    MINMAXINFO mmi{};
    floating->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(CPoint(mmi.ptMaxTrackSize), CPoint(2048, 2048));
    EXPECT_EQ(CPoint(mmi.ptMaxSize), CPoint(2048, 2048));
    // Close hides the bar and the frame; the View menu shows both again.
    floating->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    driver.PumpUntilIdle();
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_FALSE(floating->IsWindowVisible());
    Command(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(bar.IsVisible());
    EXPECT_TRUE(floating->IsWindowVisible());
}

TEST_F(DockingTest, TheFixedFloatingFrameCannotBeSized) {
    CToolBar& bar = frame->m_wndToolBar;
    frame->m_pFloatingFrameClass = RUNTIME_CLASS(CFixedFloatFrame);
    frame->FloatControlBar(&bar, CPoint(300, 300));
    CMiniDockFrameWnd* floating = FloatingFrameOf(bar);
    ASSERT_NE(floating, nullptr);
    ASSERT_TRUE(floating->IsKindOf(RUNTIME_CLASS(CFixedFloatFrame)));
    EXPECT_EQ(floating->GetStyle() & CFixedFloatFrame::kStyle, CFixedFloatFrame::kStyle);
    EXPECT_EQ(floating->GetOwner(), &bar);
    CRect rect;
    floating->GetWindowRect(&rect);
    // Every edge and corner answers nowhere.
    const CPoint edges[] = {{rect.left + 1, rect.CenterPoint().y},  {rect.right - 2, rect.CenterPoint().y},
                            {rect.CenterPoint().x, rect.top + 1},   {rect.CenterPoint().x, rect.bottom - 2},
                            {rect.left + 1, rect.top + 1},          {rect.right - 2, rect.bottom - 2}};
    for (CPoint p : edges)
        EXPECT_EQ(floating->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTNOWHERE) << p.x << "," << p.y;
    // A drag at the right edge leaves the size.
    driver.DragFrame(floating->m_hWnd, rect.Width() - 2, rect.Height() / 2, rect.Width() + 200, rect.Height() / 2);
    CRect after;
    floating->GetWindowRect(&after);
    EXPECT_EQ(after, rect);
    // The system menu: no Size, and Close says Hide.
    CMenu* sys = floating->GetSystemMenu(FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->GetMenuState(SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
    CString close;
    sys->GetMenuString(SC_CLOSE, close, MF_BYCOMMAND);
    EXPECT_EQ(close, "&Hide");
}
