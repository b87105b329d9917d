// Views of the MDI sample: the scroll view's bars, positions and origin,
// activation by a click, the first update, and views without a document
// or with a document of no template.

#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"

class ViewsTest : public MdiSampleTest {
public:
    // The view's window made w x h (its client before any scroll bar).
    void SizeView(CTextView* view, int w, int h) {
        view->SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        driver.PumpUntilIdle();
    }
    static CSize Client(CWnd* pWnd) {
        CRect rect;
        pWnd->GetClientRect(&rect);
        return rect.Size();
    }
};

TEST_F(ViewsTest, AScrollViewShowsTheBarsItNeedsAndClampsItsPosition) {
    Command(ID_FILE_NEW);
    CTextView* view = ActiveView();
    SizeView(view, 300, 200);
    EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
    EXPECT_TRUE(view->GetStyle() & WS_VSCROLL);
    int mode = 0;
    SIZE total, page, line;
    view->GetDeviceScrollSizes(mode, total, page, line);
    EXPECT_EQ(mode, MM_TEXT);
    EXPECT_EQ(CSize(total), CSize(1000, 800));
    EXPECT_EQ(CSize(page), CSize(100, 80));
    EXPECT_EQ(CSize(line), CSize(10, 8));

    CSize client = Client(view);
    view->ScrollToPosition(CPoint(5000, 5000));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(1000 - client.cx, 800 - client.cy));
    view->ScrollToPosition(CPoint(-20, 30));
    EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(0, 30));
    EXPECT_EQ(view->GetScrollPos(SB_VERT), 30);

    // The bars' own requests: a line, a page, the ends.
    struct Step {
        UINT message;
        UINT code;
        CPoint want;
    };
    const Step steps[] = {
        {WM_VSCROLL, SB_LINEDOWN, {0, 38}},
        {WM_VSCROLL, SB_PAGEDOWN, {0, 118}},
        {WM_HSCROLL, SB_LINEDOWN, {10, 118}},
        {WM_VSCROLL, SB_LINEUP, {10, 110}},
        {WM_HSCROLL, SB_BOTTOM, {1000 - client.cx, 110}},
        {WM_VSCROLL, SB_TOP, {1000 - client.cx, 0}},
        {WM_HSCROLL, SB_PAGEUP, {1000 - client.cx - 100, 0}},
    };
    for (const Step& s : steps) {
        view->SendMessage(s.message, s.code);
        EXPECT_EQ(view->GetDeviceScrollPosition(), s.want) << s.message << " " << s.code;
    }

    // Drawing starts from the scrolled origin.
    view->ScrollToPosition(CPoint(40, 60));
    {
        CClientDC dc(view);
        view->OnPrepareDC(&dc);
        EXPECT_EQ(dc.GetViewportOrg(), CPoint(-40, -60));
    }
    view->Invalidate();
    view->UpdateWindow();
    EXPECT_EQ(view->m_ptOriginSeen, CPoint(-40, -60));

    // A client larger than the document needs no bars and shows it from the start.
    SizeView(view, 1200, 1000);
    EXPECT_FALSE(view->GetStyle() & (WS_HSCROLL | WS_VSCROLL));
    EXPECT_EQ(view->GetDeviceScrollPosition(), CPoint(0, 0));
    // Only one way too small: one bar.
    SizeView(view, 600, 1000);
    EXPECT_TRUE(view->GetStyle() & WS_HSCROLL);
    EXPECT_FALSE(view->GetStyle() & WS_VSCROLL);

    // Sizes beyond the bars' range are clamped to it.
    view->SetScrollSizes(MM_TEXT, CSize(40000, 800));
    EXPECT_EQ(view->GetTotalSize(), CSize(32767, 800));
}

TEST_F(ViewsTest, AClickActivatesTheViewAndItsChild) {
    Command(ID_FILE_NEW);
    CTextView* first = ActiveView();
    EXPECT_EQ(first->m_nUpdates, 1); // the first update, at the first showing
    Command(ID_FILE_NEW);
    CTextView* second = ActiveView();
    ASSERT_NE(first, second);
    frame->MDITile(MDITILE_VERTICAL);
    driver.PumpUntilIdle();
    driver.Click(first->m_hWnd, 20, 20);
    EXPECT_EQ(ActiveView(), first);
    EXPECT_EQ(::GetFocus(), first->m_hWnd);
    EXPECT_EQ(frame->GetActiveFrame()->GetActiveDocument(), first->GetDocument());
    MdiLog().clear();
    Command(ID_TEST_DOC);
    driver.Click(second->m_hWnd, 20, 20);
    EXPECT_EQ(ActiveView(), second);
    EXPECT_TRUE(driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder("shots") + "/mdi-tiled.png"));
}

TEST_F(ViewsTest, ViewsWithoutADocumentAndDocumentsWithoutATemplate) {
    // A frame of its own with a view and no document.
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(CTextView);
    auto* plain = new CFrameWnd;
    ASSERT_TRUE(plain->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW, nullptr, &context));
    plain->InitialUpdateFrame(nullptr, TRUE);
    driver.PumpUntilIdle();
    auto* lone = static_cast<CTextView*>(plain->GetActiveView());
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->GetDocument(), nullptr);
    EXPECT_EQ(lone->m_nUpdates, 1);
    // Commands reach the view, and the application after the frame.
    MdiLog().clear();
    plain->SendMessage(WM_COMMAND, ID_TEST_VIEW);
    plain->SendMessage(WM_COMMAND, ID_TEST_APP);
    EXPECT_EQ(MdiLog(), (std::vector<std::string>{"view:view", "app:app"}));

    // A document made by the program itself, shown in a second frame.
    auto* doc = new CTextDoc;
    doc->OnNewDocument();
    doc->SetTitle("Loose");
    CCreateContext withDoc;
    withDoc.m_pNewViewClass = RUNTIME_CLASS(CTextView);
    withDoc.m_pCurrentDoc = doc;
    auto* other = new CFrameWnd;
    ASSERT_TRUE(other->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &withDoc));
    other->InitialUpdateFrame(doc, TRUE);
    driver.PumpUntilIdle();
    EXPECT_EQ(doc->GetDocTemplate(), nullptr);
    EXPECT_EQ(Text(other), "Loose - MDI Sample");
    MdiLog().clear();
    other->SendMessage(WM_COMMAND, ID_TEST_DOC);
    EXPECT_EQ(MdiLog(), std::vector<std::string>{"doc:doc"});
    // The frames go with their views; the document with its last view.
    plain->DestroyWindow();
    other->DestroyWindow();
    driver.PumpUntilIdle();
}
