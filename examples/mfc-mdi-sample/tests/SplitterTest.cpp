// The outline's static splitter: column widths, dragging the bar (to
// below the minimum, and cancelled), pane ids, and a view swapped out and
// back, over a tree view and a list view.

#include "examples/mfc-mdi-sample/MdiSampleOutline.h"
#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"

class SplitterTest : public MdiSampleTest {
public:
    void SetUp() override {
        MdiSampleTest::SetUp();
        Command(ID_FILE_NEW);
        Command(ID_VIEW_OUTLINE);
        outline = static_cast<COutlineFrame*>(frame->m_pOutline);
        ASSERT_NE(outline, nullptr);
        splitter = &outline->m_wndSplitter;
    }
    // A pane's rectangle in the splitter's client coordinates.
    CRect PaneRect(int col) const {
        CRect rect;
        splitter->GetPane(0, col)->GetWindowRect(&rect);
        splitter->ScreenToClient(&rect);
        return rect;
    }
    int ColumnWidth(int col) const {
        int cur = 0, min = 0;
        splitter->GetColumnInfo(col, cur, min);
        return cur;
    }
    // The middle of the bar between the two columns.
    POINT BarMiddle() const {
        CRect client;
        splitter->GetClientRect(&client);
        return {ColumnWidth(0) + splitter->m_cxSplitterGap / 2, client.Height() / 2};
    }
    COutlineFrame* outline = nullptr;
    CSplitterWnd* splitter = nullptr;
};

TEST_F(SplitterTest, ColumnsTakeTheirWidthsAndTheBarMovesThem) {
    ASSERT_TRUE(outline->IsWindowVisible());
    EXPECT_EQ(splitter->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_EQ(splitter->IdFromRowCol(0, 1), 0xE901);
    EXPECT_TRUE(splitter->GetPane(0, 0)->IsKindOf(RUNTIME_CLASS(COutlineTree)));
    EXPECT_TRUE(splitter->GetPane(0, 1)->IsKindOf(RUNTIME_CLASS(COutlineList)));
    // The tree lists the open document; the list its line.
    CTreeCtrl& tree = static_cast<COutlineTree*>(splitter->GetPane(0, 0))->GetTreeCtrl();
    EXPECT_EQ(tree.GetCount(), 2u);
    EXPECT_EQ(static_cast<COutlineList*>(splitter->GetPane(0, 1))->GetListCtrl().GetItemCount(), 1);

    // SetColumnInfo(0, 120, 40): the first column is 120 wide, the second the rest.
    CRect client;
    splitter->GetClientRect(&client);
    EXPECT_EQ(ColumnWidth(0), 120);
    EXPECT_EQ(ColumnWidth(1), client.Width() - 120 - splitter->m_cxSplitterGap);
    EXPECT_EQ(PaneRect(0).left, splitter->m_cxBorder);
    EXPECT_EQ(PaneRect(0).Width(), 120 - 2 * splitter->m_cxBorder);
    EXPECT_EQ(PaneRect(1).left, 120 + splitter->m_cxSplitterGap + splitter->m_cxBorder);
    EXPECT_EQ(splitter->HitTest(BarMiddle()), CSplitterWnd::hSplitterBar1);
    EXPECT_EQ(splitter->HitTest(CPoint(5, 5)), CSplitterWnd::noHit);
    EXPECT_TRUE(driver.SaveSnapshot(outline->m_hWnd, kntest::ScratchFolder("shots") + "/outline.png"));
    // Over the bar the mouse shows the library's cursor for a column bar.
    driver.MouseMove(splitter->m_hWnd, BarMiddle().x, BarMiddle().y);
    HINSTANCE hRes = AfxFindResourceHandle(MAKEINTRESOURCE(AFX_IDC_HSPLITBAR), RT_GROUP_CURSOR);
    EXPECT_EQ(::GetCursor(), ::LoadCursor(hRes, MAKEINTRESOURCE(AFX_IDC_HSPLITBAR)));
    EXPECT_NE(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));

    // Dragged to 200: the bar follows.
    POINT bar = BarMiddle();
    driver.DragAlong(splitter->m_hWnd, {bar, {bar.x + 40, bar.y}, {bar.x + 80, bar.y}});
    EXPECT_EQ(ColumnWidth(0), 200);
    EXPECT_EQ(PaneRect(1).left, 200 + splitter->m_cxSplitterGap + splitter->m_cxBorder);
    // Esc leaves it where it was.
    bar = BarMiddle();
    driver.DragAlong(splitter->m_hWnd, {bar, {bar.x - 50, bar.y}}, 0, true);
    EXPECT_EQ(ColumnWidth(0), 200);
    EXPECT_FALSE(splitter->m_bTracking);
    // Dragged to x = 10, below the minimum of 40: the first pane gets nothing.
    bar = BarMiddle();
    driver.DragAlong(splitter->m_hWnd, {bar, {100, bar.y}, {10, bar.y}});
    EXPECT_EQ(ColumnWidth(0), 0);
    EXPECT_EQ(PaneRect(0).Width(), 0);
    EXPECT_EQ(ColumnWidth(1), client.Width() - splitter->m_cxSplitterGap);
}

TEST_F(SplitterTest, AViewSwappedOutIsKeptAndComesBack) {
    CWnd* list = splitter->GetPane(0, 1);
    HWND hList = list->m_hWnd;
    ASSERT_TRUE(splitter->CreateView(0, 1, RUNTIME_CLASS(COutlineTree), CSize(100, 100), nullptr));
    CWnd* second = splitter->GetPane(0, 1);
    ASSERT_NE(second, list);
    EXPECT_TRUE(second->IsKindOf(RUNTIME_CLASS(COutlineTree)));
    // The list went under the spare id, hidden, and lives on.
    EXPECT_TRUE(::IsWindow(hList));
    EXPECT_EQ(::GetDlgCtrlID(hList), AFX_IDW_PANE_LAST);
    EXPECT_FALSE(::IsWindowVisible(hList));
    splitter->RecalcLayout();
    EXPECT_EQ(PaneRect(1).left, 120 + splitter->m_cxSplitterGap + splitter->m_cxBorder);

    // Ids swapped back: the list is the pane again and is laid out.
    second->SetDlgCtrlID(AFX_IDW_PANE_LAST - 1);
    second->ShowWindow(SW_HIDE);
    list->SetDlgCtrlID(splitter->IdFromRowCol(0, 1));
    list->ShowWindow(SW_SHOWNA);
    splitter->RecalcLayout();
    EXPECT_EQ(splitter->GetPane(0, 1), list);
    EXPECT_EQ(PaneRect(1).left, 120 + splitter->m_cxSplitterGap + splitter->m_cxBorder);
    EXPECT_TRUE(::IsWindow(second->m_hWnd));
    // A pane that is taken cannot be made again.
    EXPECT_FALSE(splitter->CSplitterWnd::CreateView(0, 1, RUNTIME_CLASS(COutlineList), CSize(10, 10), nullptr));
}

TEST(SplitterLookTest, TheSystemLookIsReportedAndTheLocksNest) {
    EXPECT_TRUE(afxData.bWin4);
    AfxLockGlobals(CRIT_SPLITTERWND);
    AfxLockGlobals(CRIT_SPLITTERWND);
    AfxUnlockGlobals(CRIT_SPLITTERWND);
    AfxUnlockGlobals(CRIT_SPLITTERWND);
    CSplitterWnd splitter;
    EXPECT_FALSE(splitter.CreateStatic(nullptr, 1, 2));
    EXPECT_EQ(splitter.GetPane(0, 0), nullptr);
}
