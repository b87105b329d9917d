// The description view: annotation editors bound to the visible rows,
// written back when the view is resized, scrolled or left, the shared row
// height and its bar, and scrolling by rows.

#include "gallery/windows/tests/WindowFixture.h"

#include <sys/stat.h>

#include <functional>

#include "gallery/windows/GalleryWindowIds.h"

using namespace galwin;

class DescriptionTest : public WindowTest {
public:
    // Fills folder F and makes the gallery current before the window exists, then switches to
    // description mode by the menu command. The queue is pumped before the pane is read, so the
    // returned view has finished its set-up.
    CZSplitView* Open(std::initializer_list<const char*> names, int cx = 460, int cy = 300) {
        unsigned long g = NewGallery("desc");
        AddItems(g, "F", names);
        SetCurrentGallery(g, "F");
        MakeWindow(cx, cy);
        SelectFolder(g, "F");
        wnd->SendMessage(WM_COMMAND, ID_HW_MODE_DESCRIPTION);
        driver.PumpUntilIdle();
        EXPECT_EQ(wnd->GetItemPane(), Descriptions());
        return Descriptions();
    }
    CZItem* Item(int i) { return Doc()->GetCurrentFolder()->GetItemArray()->GetAt(i); }
    std::string EditorText(CZSplitView* v, int i) {
        CString text;
        v->m_editors.Editor(i).GetWindowText(text);
        return std::string(text);
    }
    long FileStamp() {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtim.tv_nsec + st.st_size) : -1;
    }
};

TEST_F(DescriptionTest, AnnotationsAreWrittenWhenTheViewMovesOn) {
    CZSplitView* v = Open({"a", "b", "c"});
    ASSERT_EQ(v->m_editors.Bound(0), Item(0));
    // Each step is a different way to leave an edited row without an explicit save.
    struct Step {
        const char* name;
        std::function<void()> act;
    } steps[] = {
        {"resize", [&] { wnd->MoveWindow(10, 10, 470, 300); }},
        {"scroll", [&] { v->SendMessage(WM_VSCROLL, SB_LINEDOWN); }},
        {"mode switch", [&] { wnd->SendMessage(WM_COMMAND, ID_HW_MODE_THUMBNAIL); }},
    };
    int n = 0;
    for (const Step& s : steps) {
        // A step that left description mode has to be undone before the next can type into an
        // editor.
        if (wnd->GetItemPane() != v) {
            wnd->SendMessage(WM_COMMAND, ID_HW_MODE_DESCRIPTION);
            driver.PumpUntilIdle();
        }
        // After the scroll step, editor 0 would stand for a later item; going to the top binds it
        // to item 0 again.
        v->SendMessage(WM_VSCROLL, SB_TOP);
        driver.PumpUntilIdle();
        ASSERT_EQ(v->m_editors.Bound(0), Item(0)) << s.name;
        // The number makes each note differ ("note 1", "note 2", "note 3"), so a step that writes
        // nothing cannot pass on the text of the step before.
        std::string text = std::string("note ") + std::to_string(++n);
        v->m_editors.Editor(0).SetWindowText(text.c_str());
        s.act();
        driver.PumpUntilIdle();
        Item(0)->TryLoadBB();
        EXPECT_STREQ(Item(0)->GetAnnotation(), text.c_str()) << s.name;
        // The folder was written: a fresh read sees the annotation.
        CZGallery again;
        ASSERT_TRUE(again.OpenFile(path.c_str(), 0));
        CZFolder* f = again.GetFolderByName(CString("F"));
        ASSERT_NE(f, nullptr);
        CZItem* stored = f->GetItemArray()->GetAt(0);
        stored->TryLoadBB();
        EXPECT_STREQ(stored->GetAnnotation(), text.c_str()) << s.name;
        // The second reader lets go of the folder's storage before the next step writes to the
        // same file.
        f->CloseStorage(1);
        again.SetDeleteFlag();
    }
    // Edited back to the old text: nothing is written.
    if (wnd->GetItemPane() != v) {
        wnd->SendMessage(WM_COMMAND, ID_HW_MODE_DESCRIPTION);
        driver.PumpUntilIdle();
    }
    v->SendMessage(WM_VSCROLL, SB_TOP);
    driver.PumpUntilIdle();
    std::string same = EditorText(v, 0);
    // Setting equal text still touches the editor, so CommitAndSave has to compare the text itself
    // to answer false.
    v->m_editors.Editor(0).SetWindowText(same.c_str());
    EXPECT_FALSE(v->CommitAndSave());
}

TEST_F(DescriptionTest, TwelveEditorsAtMostAndGoneItemsEmptyTheirs) {
    std::vector<std::string> names;
    for (int i = 0; i < 16; ++i)
        names.push_back("item" + std::to_string(i));
    unsigned long g = NewGallery("many");
    unsigned long h = AddItemExBegin(g);
    for (const std::string& n : names)
        AddItemEx(h, "F", NewItem(n.c_str()));
    AddItemExEnd(h, 0);
    SetCurrentGallery(g, "F");
    // Tall enough that, at the smallest row height, more rows fit than there are editors.
    MakeWindow(460, 1000);
    SelectFolder(g, "F");
    wnd->SendMessage(WM_COMMAND, ID_HW_MODE_DESCRIPTION);
    driver.PumpUntilIdle();
    CZSplitView* v = Descriptions();
    v->SetRowHeight(v->MinRowHeight());
    CRect client;
    v->GetClientRect(&client);
    // The size is unchanged, so the message is sent by hand to make the view lay out its rows for
    // the new height.
    v->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    // With fewer rows the limit on the editors would not be put to the test.
    ASSERT_GT(v->m_nRows, 12) << "more rows than editors";
    for (int i = 0; i < CAnnotationEditPool::kCount; ++i)
        EXPECT_EQ(v->m_editors.Bound(i), Item(i)) << i;

    // Removing the item an editor shows empties that editor at once.
    v->m_editors.Editor(2).SetWindowText("typed");
    CZItem* gone = Item(2);
    ASSERT_EQ(v->m_editors.Bound(2), gone);
    Doc()->GetCurrentFolder()->RemoveItem3(gone, TRUE);
    EXPECT_EQ(v->m_editors.Bound(2), nullptr);
    EXPECT_EQ(EditorText(v, 2), "");
}

TEST_F(DescriptionTest, RowBarAndPaging) {
    CZSplitView* v = Open({"a", "b", "c", "d", "e", "f", "g", "h"}, 460, 260);
    // A bar dragged far up stops at the minimum; every row takes it.
    EXPECT_EQ(v->RowHeightForDrag(-500, 0), v->MinRowHeight());
    EXPECT_EQ(v->RowHeightForDrag(-500, 3), v->MinRowHeight());
    int bigger = v->MinRowHeight() + 40;
    EXPECT_EQ(v->RowHeightForDrag(bigger, 0), bigger);
    // The distance from one row's top to the next. With rows of 100 and a gap of 6 it is 106, so a
    // bar of row 2 dragged to 212 + 140 = 352 asks for a height of 140.
    int pitch = v->GetRowHeight() + CZSplitView::kRowGap;
    EXPECT_EQ(v->RowHeightForDrag(2 * pitch + bigger, 2), bigger);
    // The same through the mouse: a press on the first bar, a release far up.
    v->LayoutItems();
    // The middle of the gap below the first row, where its bar lies.
    int barY = v->m_nTopMargin + v->m_nCellHeight + v->m_nVGap / 2;
    ASSERT_EQ(v->BarHitTest(CPoint(20, barY)), 101);
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, barY));
    // Coordinates travel as 16 bits: -300 & 0xFFFF is 65236, which reads back as -300 when taken
    // as signed, a point above the window.
    v->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, -300 & 0xFFFF));
    EXPECT_EQ(v->GetRowHeight(), v->MinRowHeight());
    // Page up from row 1 goes to row 0.
    v->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    driver.PumpUntilIdle();
    ASSERT_EQ(v->m_nTopRow, 1);
    // However many rows a page has, the top row must stop at 0.
    v->SendMessage(WM_VSCROLL, SB_PAGEUP);
    driver.PumpUntilIdle();
    EXPECT_EQ(v->m_nTopRow, 0);
}

namespace {

// The pixels of a rectangle of a window, as they are on the screen.
std::vector<COLORREF> Pixels(CWnd* w, const CRect& r) {
    std::vector<COLORREF> out;
    CClientDC dc(w);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            out.push_back(dc.GetPixel(x, y));
    return out;
}

} // namespace

TEST_F(DescriptionTest, BarCursorsAndTheInvertedTracker) {
    CZSplitView* v = Open({"a", "b", "c", "d"});
    v->LayoutItems();
    int barY = v->m_nTopMargin + v->m_nCellHeight + v->m_nVGap / 2;
    int columnX = v->GetLeftWidth() + 1;
    int cellY = v->m_nTopMargin + 5;
    // Expected hit codes: 101 for the first row's bar, 201 for the column bar, 301 where they
    // cross, 0 for neither.
    struct Spot {
        int x, y, hit;
        LPCSTR cursor;
    } spots[] = {
        {20, barY, 101, IDC_SIZENS},
        {columnX, cellY, 201, IDC_SIZEWE},
        {columnX, barY, 301, IDC_SIZEALL},
        {20, cellY, 0, IDC_ARROW},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.hit);
        EXPECT_EQ(v->BarHitTest(CPoint(s.x, s.y)), s.hit);
        driver.MouseMove(v->m_hWnd, s.x, s.y);
        // System cursors are shared, so loading one again gives the same handle and the handles
        // can be compared.
        EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, s.cursor));
    }

    // Pressing on the column bar shows an inverted line there; it follows
    // the pointer and leaves nothing behind; cancelled, nothing changes.
    driver.PumpUntilIdle();
    CRect client;
    v->GetClientRect(&client);
    // Two strips 4 pixels wide, 40 apart like the pointer move below, so they do not overlap and
    // each shows only its own line.
    CRect at(columnX - 2, 0, columnX + 2, client.bottom), later(columnX + 38, 0, columnX + 42, client.bottom);
    std::vector<COLORREF> before = Pixels(v, at), beforeLater = Pixels(v, later);
    int width = v->GetLeftWidth();
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(columnX, cellY));
    EXPECT_FALSE(v->m_rectColumnTracker.IsRectEmpty());
    EXPECT_NE(Pixels(v, at), before);
    v->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(columnX + 40, cellY));
    // Inverting the same pixels twice restores them, so exact equality shows that the old line was
    // fully taken away.
    EXPECT_EQ(Pixels(v, at), before);
    EXPECT_NE(Pixels(v, later), beforeLater);
    // Ends the drag without a release, so the width must stay although the line had moved 40
    // pixels.
    v->SendMessage(WM_CANCELMODE);
    EXPECT_EQ(Pixels(v, later), beforeLater);
    EXPECT_TRUE(v->m_rectColumnTracker.IsRectEmpty());
    EXPECT_EQ(v->GetLeftWidth(), width);
}

TEST_F(DescriptionTest, ColumnAndCrossingDrags) {
    CZSplitView* v = Open({"a", "b", "c", "d"});
    v->LayoutItems();
    int barY = v->m_nTopMargin + v->m_nCellHeight + v->m_nVGap / 2;
    int cellY = v->m_nTopMargin + 5;
    int left = v->GetLeftWidth(), height = v->GetRowHeight();
    // The column bar 60 pixels right: the description widens, the editors
    // move over.
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(left, cellY));
    v->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(left + 60, cellY));
    v->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(left + 60, cellY));
    EXPECT_EQ(v->GetLeftWidth(), left + 60);
    // The stored width counts from the smallest left width, plus the gap: from the minimum, a drag
    // of 60 would store 60 + kRowGap.
    EXPECT_EQ(v->m_nDescriptionWidth, left + 60 - v->MinLeftWidth() + CZSplitView::kRowGap);
    CRect editor;
    v->m_editors.Editor(0).GetWindowRect(&editor);
    // GetWindowRect answers in screen coordinates, while the expected edge is counted from the
    // view's left side.
    v->ScreenToClient(&editor);
    EXPECT_EQ(editor.left, left + 60 + CZSplitView::kRowGap + 4 + 1);
    EXPECT_EQ(v->GetRowHeight(), height) << "the rows stay";
    // Far left: the column keeps its smallest width.
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(v->GetLeftWidth(), cellY));
    v->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(-200 & 0xFFFF, cellY));
    EXPECT_EQ(v->GetLeftWidth(), v->MinLeftWidth());
    // Where the bars cross, both move.
    int crossX = v->GetLeftWidth();
    ASSERT_EQ(v->BarHitTest(CPoint(crossX, barY)), 301);
    // Worked out before the drag, while the layout is still the one the press will meet.
    int taller = v->RowHeightForDrag(barY + 25, 0);
    v->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(crossX, barY));
    v->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(crossX + 30, barY + 25));
    EXPECT_EQ(v->GetLeftWidth(), crossX + 30);
    EXPECT_EQ(v->GetRowHeight(), taller);
    // Guards against a drag that was merely held at the minimum, where the equality above would
    // prove nothing.
    EXPECT_GT(taller, height);
}
