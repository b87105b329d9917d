// The list display (sorting, deleting, label editing, display texts) and
// the folder tree (renaming, creating, deleting, the flag toggles).

#include "gallery/windows/tests/WindowFixture.h"
#include "gallery/windows/tests/DragData.h"

#include <sys/stat.h>

#include "gallery/core/ItemTypes.h"
#include "gallery/core/ViewSettings.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "platform/com/DragTesting.h"

using namespace galwin;

namespace {

// Drives the list and tree panes of a gallery window with commands, notifications, clicks and
// drags, then compares what the controls show with the folders behind them. List rows are read
// through their item data, a CZItem pointer, so the displayed order is checked apart from the
// folder's own order. Where a change must be saved, the tests compare the file's size and time or
// open the file again as a second gallery. Both fixtures fill the gallery and make it current
// before the window is made, and tests pump messages before reading results that arrive late.
std::vector<std::string> ListNames(CzListView* list) {
    std::vector<std::string> names;
    CListCtrl& c = list->GetListCtrl();
    for (int i = 0; i < c.GetItemCount(); ++i)
        names.emplace_back(reinterpret_cast<CZItem*>(c.GetItemData(i))->GetItemName());
    return names;
}

// Sends the notification to the list's parent, as a real list control does, so it takes the normal
// route to its handler. A column click belongs to no row, hence item -1; the column travels in
// iSubItem.
void ClickColumn(CzListView* list, int column) {
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = list->m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(list->GetDlgCtrlID());
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = column;
    list->GetParent()->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Returns a fingerprint, not the content: size plus modification time down to nanoseconds. An
// equal value before and after a step means nothing was saved, even when a save would have left
// the size the same. A missing file gives an empty string.
std::string FileBytes(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "";
    return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

} // namespace

class ListTest : public WindowTest {
public:
    // A list-only gallery whose folder F holds items with these ids (the
    // host gives each item's id as its duration).
    unsigned long Setup(std::initializer_list<std::pair<const char*, DWORD>> items, const char* other = nullptr) {
        // WhatTheListTakes gets these formats back through DropFormats::Registered to build its
        // data objects.
        RegisterDropFormat("Kinovia_Test_Hoard", "Kinovia_Test_Hoard_Header", "Quarro_Hoard_Internal");
        unsigned long g = NewGallery("list", 0xFFFFFFFF);
        if (other)
            CreateFolder(g, other, HW_ITEMTYPE_IMAGE, 0xFFFFFFFF, 0);
        // The last argument is the column's place, which ClickColumn and iSubItem use as its
        // index: 0 is the name, 1 the duration, 2 the start time.
        InsertColumn(g, HW_COLUMN_ITEM_NAME, 100, LVCFMT_LEFT, 0);
        InsertColumn(g, HW_COLUMN_DURATION, 60, LVCFMT_LEFT, 1);
        InsertColumn(g, HW_COLUMN_START_TIME, 60, LVCFMT_LEFT, 2);
        // Items go in as a batch between Begin and End. Nothing creates folder F beforehand;
        // adding the first item to it by name does.
        unsigned long h = AddItemExBegin(g);
        for (const auto& [name, id] : items)
            AddItemEx(h, "F", NewItem(name, id));
        AddItemExEnd(h, 0);
        // The host supplies the duration and start time texts, so it is set up before the window
        // is made and first asks for them.
        Host().fillRecords = true;
        RegisterGlobalProc(RecordingProc);
        SetCurrentGallery(g, "F");
        MakeWindow();
        SelectFolder(g, "F");
        return g;
    }
};

TEST_F(ListTest, HeaderClickSortsThenReverses) {
    Setup({{"b", 2}, {"c", 3}, {"a", 1}});
    ASSERT_EQ(wnd->GetItemPane(), List());
    ASSERT_EQ(List()->m_nColumns, 3);
    EXPECT_EQ(ListNames(List()), (std::vector<std::string>{"b", "c", "a"}));
    // The first click on a column sorts ascending and the second on the same column reverses it.
    // Clicking another column starts ascending again, which is why one click on the name column
    // gives a, b, c after the descending durations.
    ClickColumn(List(), 1);
    EXPECT_EQ(ListNames(List()), (std::vector<std::string>{"a", "b", "c"}));
    ClickColumn(List(), 1);
    EXPECT_EQ(ListNames(List()), (std::vector<std::string>{"c", "b", "a"}));
    ClickColumn(List(), 0);
    EXPECT_EQ(ListNames(List()), (std::vector<std::string>{"a", "b", "c"}));
    // The folder's own order is untouched.
    EXPECT_STREQ(Doc()->GetCurrentFolder()->GetItemArray()->GetAt(0)->GetItemName(), "b");
}

TEST_F(ListTest, EqualNumbersCompareEqual) {
    // A thousand items with one start time sort as a whole, nothing lost.
    unsigned long g = NewGallery("many", 0xFFFFFFFF);
    InsertColumn(g, HW_COLUMN_START_TIME, 60, LVCFMT_LEFT, 0);
    unsigned long h = AddItemExBegin(g);
    for (int i = 0; i < 1000; ++i)
        AddItemEx(h, "F", new CZItem(("item" + std::to_string(i)).c_str()));
    AddItemExEnd(h, 1);
    SetCurrentGallery(g, "F");
    MakeWindow();
    SelectFolder(g, "F");
    ASSERT_EQ(List()->GetListCtrl().GetItemCount(), 1000);
    // Equal numbers compare equal, both ways.
    Host().fillRecords = true;
    RegisterGlobalProc(RecordingProc);
    CListCtrl& c = List()->GetListCtrl();
    // Both directions are tried because a comparison that puts equal items in some order would
    // contradict itself when they are swapped, and a sort cannot rely on such a function.
    LPARAM first = static_cast<LPARAM>(c.GetItemData(0)), second = static_cast<LPARAM>(c.GetItemData(1));
    EXPECT_EQ(CzListView::CompareItems(first, second, 0), 0);
    EXPECT_EQ(CzListView::CompareItems(second, first, 0), 0);
    ClickColumn(List(), 0);
    ClickColumn(List(), 0);
    std::vector<std::string> names = ListNames(List());
    EXPECT_EQ(names.size(), 1000u);
    // Sorting brings equal names together, so unique finding none to drop, along with the count of
    // 1000, shows that no item was lost or doubled by the two sorts.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

TEST_F(ListTest, DeleteThenRepaintReadsOnlyLiveItems) {
    Setup({{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}});
    // The range includes both ends, so b and c are selected.
    List()->SelectOnlyRange(1, 2);
    ASSERT_EQ(List()->DeleteSelected(0), 1);
    // Before anyone refills: the entries of the destroyed items are gone.
    EXPECT_EQ(ListNames(List()), (std::vector<std::string>{"a", "d"}));
    // Forces the rows to be drawn again. A row that still held the pointer of a destroyed item
    // would read freed memory here.
    List()->Invalidate();
    List()->UpdateWindow();
    driver.PumpUntilIdle();
    EXPECT_EQ(Host().Count(0x20000), 1);
}

TEST_F(ListTest, LabelEditStartsAfterASecondOnlyIfStillSelected) {
    Setup({{"a", 1}, {"b", 2}});
    CListCtrl& c = List()->GetListCtrl();
    CRect r;
    c.GetItemRect(0, &r, LVIR_LABEL);
    // The entry has to be selected before the click, since it is a click on a selected label that
    // starts the wait for editing.
    List()->SelectOnlyRange(0, 0);
    driver.Click(List()->m_hWnd, r.left + 4, r.CenterPoint().y);
    // Pins the delay to exactly 1000 ms: no edit box after 999, and one after a single millisecond
    // more.
    driver.Advance(999);
    EXPECT_EQ(c.GetEditControl(), nullptr);
    driver.Advance(1);
    ASSERT_NE(c.GetEditControl(), nullptr);
    List()->EndLabelEdit();
    driver.PumpUntilIdle();

    // Deselected meanwhile: no editing.
    driver.Click(List()->m_hWnd, r.left + 4, r.CenterPoint().y);
    // The click has already started the wait, so this checks that the selection is looked at again
    // when the time is up.
    c.SetItemState(0, 0, LVIS_SELECTED);
    driver.Advance(1000);
    EXPECT_EQ(c.GetEditControl(), nullptr);
}

TEST_F(ListTest, DisplayTextsTruncatedToTheBuffer) {
    Setup({{"a long item name", 1}});
    // Filled without a terminator, so the string comparisons hold only if the handler writes one
    // within the buffer.
    char buffer[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    NMLVDISPINFOA info{};
    info.hdr.hwndFrom = List()->m_hWnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(List()->GetDlgCtrlID());
    info.hdr.code = LVN_GETDISPINFOA;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = 0;
    info.item.iSubItem = 2; // start time: "00:00:05"
    info.item.pszText = buffer;
    // Six bytes leave room for five characters and the terminator: "00:00:05" is cut to "00:00",
    // and "a long item name" to "a lon".
    info.item.cchTextMax = sizeof buffer;
    info.item.lParam = static_cast<LPARAM>(List()->GetListCtrl().GetItemData(0));
    List()->GetParent()->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(buffer, "00:00");
    info.item.iSubItem = 0;
    List()->GetParent()->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(buffer, "a lon");
}

TEST_F(ListTest, SelectedEntriesDragOntoAFolderOfTheTree) {
    unsigned long g = Setup({{"a", 1}, {"b", 2}, {"c", 3}}, "G");
    CListCtrl& c = List()->GetListCtrl();
    // Selects two entries that are not neighbours, so that b between them shows whether only
    // selected entries are dragged.
    c.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    c.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    CRect entry;
    c.GetItemRect(2, &entry, LVIR_LABEL);
    CPoint press(entry.left + 4, entry.CenterPoint().y);
    CString name("G");
    CZFolder* other = reinterpret_cast<CZGallery*>(g)->GetSubFolder(name, nullptr);
    ASSERT_NE(other, nullptr);
    CRect folder;
    // TRUE asks for the rectangle of the label text alone, so its centre is a point on the
    // folder's name.
    ASSERT_TRUE(Tree()->GetTreeCtrl().GetItemRect(Tree()->FindItem(other), &folder, TRUE));
    HWND list = List()->m_hWnd, tree = Tree()->m_hWnd;
    std::vector<bool> raised;
    // The two handlers are used in the order they are queued. This one runs while the press is
    // being tracked and moves the mouse 12 pixels each way, far enough to begin a drag; the next
    // one runs inside the drag itself.
    driver.OnModal([&](kn::ModalLoop&) { driver.MouseMove(list, press.x + 12, press.y + 12); });
    driver.OnModal([&](kn::ModalLoop&) {
        // Sampled here because the flag is back at 0 by the time the test can look at it after the
        // drag.
        raised.push_back(GetHWState().listDrag == 1);
        // Over the list itself first: it takes nothing of its own drag.
        kn::ContinueDrag(driver,
                         {{list, press.x, press.y + 20},
                          {tree, folder.CenterPoint().x - 2, folder.CenterPoint().y},
                          {tree, folder.CenterPoint().x, folder.CenterPoint().y}},
                         true);
    });
    // Lets the double-click time pass, so the press below cannot be taken as the second half of a
    // double click.
    driver.Skip(GetDoubleClickTime() + 1);
    driver.MouseDown(list, press.x, press.y);
    // MouseDown returns only after the nested loops have ended. The drag normally consumes the
    // release; if the button is still down, it is let go here so that it does not stay pressed.
    if (GetAsyncKeyState(VK_LBUTTON) < 0)
        driver.MouseUp(list, press.x, press.y);
    driver.PumpUntilIdle();
    EXPECT_EQ(raised, std::vector<bool>{true});
    EXPECT_EQ(GetHWState().listDrag, 0);
    // The tree took a copy of both, in list order; the list keeps its own.
    CZFolder* now = Doc()->GetCurrentFolder();
    // The drop also makes G the current folder, which is why F is selected again before the list's
    // own entries are compared.
    ASSERT_EQ(now, other);
    std::vector<std::string> names;
    for (INT_PTR i = 0; now->GetItemArray() && i < now->GetItemArray()->GetSize(); ++i)
        names.emplace_back(now->GetItemArray()->GetAt(i)->GetItemName());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
    SelectFolder(g, "F");
    EXPECT_EQ(ListNames(List()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ListTest, WhatTheListTakes) {
    Setup({{"old", 1}});
    CzListView* v = List();
    // A folder that takes items of every kind.
    Doc()->GetCurrentFolder()->GetTrusty() = 0xFFFFFFFF;
    Doc()->GetCurrentFolder()->GetAdopt() = 0xFFFFFFFF;
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    CZItem* a = NewItem("a", 7);
    CZItem* b = NewItem("b", 8);
    std::vector<BYTE> header = Record({a, b}, 2), full = Record({a, b}, 3);
    // Record empties its temporary folder without destroying the items, so they still belong to
    // this test. The bytes are already written, and the items are no longer needed.
    delete a;
    delete b;
    CZFolder foreign("Other Program", 0, HW_ITEMTYPE_IMAGE, 0);
    std::vector<BYTE> foreignHeader = Written(foreign, 2);
    // The first half of a good record: the header block offered with it is intact, but the items
    // end early.
    std::vector<BYTE> cut(full.begin(), full.begin() + static_cast<long>(full.size() / 2));

    // The effect is what hovering reports and dropped is what OnDrop returns. They are kept apart
    // because hovering can accept an offer that the drop then fails to read.
    struct Case {
        const char* what;
        std::vector<BYTE> header, full;
        bool listDrag;
        DROPEFFECT effect;
        bool drop; // a refused drag never drops
        BOOL dropped;
        std::vector<std::string> names;
    };
    // The list's own drag is dropped in spite of the refused hover, so OnDrop has to turn it down
    // by itself. The damaged record still hovers as a copy, because its header is good and the
    // damage shows only when the full record is read.
    const Case cases[] = {
        {"its own drag", header, full, true, DROPEFFECT_NONE, true, FALSE, {"old"}},
        {"another program's items", foreignHeader, full, false, DROPEFFECT_NONE, false, FALSE, {"old"}},
        {"a damaged record", header, cut, false, DROPEFFECT_COPY, true, FALSE, {"old"}},
        {"items", header, full, false, DROPEFFECT_COPY, true, TRUE, {"old", "a", "b"}},
    };
    // The cases share one list, so their order matters: the three refusals must leave just "old",
    // and the accepted drop comes last because it adds entries.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Offer offer{{formats.header, k.header}, {formats.full, k.full}};
        // Set before OnDragEnter, as the flag is what tells the list that the drag is its own.
        GetHWState().listDrag = k.listDrag ? 1 : 0;
        EXPECT_EQ(v->OnDragEnter(&offer.data, 0, CPoint(20, 30)), k.effect);
        EXPECT_EQ(v->OnDragOver(&offer.data, 0, CPoint(20, 40)), k.effect);
        if (!k.drop) {
            // Ends the drag that OnDragEnter began, so that the next case enters afresh.
            v->OnDragLeave();
            continue;
        }
        std::string before = FileBytes(path);
        EXPECT_EQ(v->OnDrop(&offer.data, DROPEFFECT_COPY, CPoint(20, 30)), k.dropped);
        GetHWState().listDrag = 0;
        EXPECT_EQ(ListNames(v), k.names);
        if (k.dropped) {
            // Saved, the new entries selected.
            EXPECT_NE(FileBytes(path), before);
            CListCtrl& c = v->GetListCtrl();
            EXPECT_EQ(c.GetSelectedCount(), 2u);
            // Two are selected and the first of them is at index 1, so the selection is a and b,
            // without "old" at index 0.
            EXPECT_EQ(c.GetNextItem(-1, LVNI_SELECTED), 1);
        }
    }
}

TEST_F(ListTest, SearchGoesInTheListsOrder) {
    Setup({{"xab one", 1}, {"zz", 2}, {"ab two", 3}});
    CzListView* v = List();
    // By duration (the host gives the first letter), descending.
    ClickColumn(v, 1);
    ClickColumn(v, 1);
    ASSERT_EQ(ListNames(v), (std::vector<std::string>{"zz", "xab one", "ab two"}));
    v->SendMessage(WM_COMMAND, ID_HW_SEARCH);
    driver.PumpUntilIdle();
    auto* dlg = static_cast<CFindReplaceDialog*>(GetHWState().searchDialog);
    ASSERT_NE(dlg, nullptr);
    // The search continues after the selected entry, so this makes it start from "zz".
    v->SelectOnlyRange(0, 0);
    std::strcpy(dlg->m_fr.lpstrFindWhat, "AB");
    dlg->m_fr.Flags = FR_FINDNEXT | FR_DOWN;
    // A find dialog reports to its owner with this registered message and its FINDREPLACE block in
    // lParam. Sending it directly stands for a press of Find Next.
    EXPECT_EQ(v->SendMessage(::RegisterWindowMessageA(FINDMSGSTRING), 0, reinterpret_cast<LPARAM>(&dlg->m_fr)), 1);
    CListCtrl& c = v->GetListCtrl();
    EXPECT_EQ(c.GetSelectedCount(), 1u);
    // FR_MATCHCASE is not set, so "AB" matches both other names. From "zz" the list's order
    // reaches "xab one" at index 1 first; the folder's order would have gone on to "ab two" at
    // index 2.
    EXPECT_EQ(c.GetNextItem(-1, LVNI_SELECTED), 1) << "the next entry down the list, not the folder";
    EXPECT_TRUE(driver.MessageBoxes().empty());
    // The same command closes the dialog when it is already open, and the shared pointer must be
    // cleared with it.
    v->SendMessage(WM_COMMAND, ID_HW_SEARCH);
    EXPECT_EQ(GetHWState().searchDialog, nullptr);
}

TEST_F(ListTest, ColumnsDraggedToANewPlaceStayThere) {
    Setup({{"a", 1}});
    CListCtrl& c = List()->GetListCtrl();
    ASSERT_EQ(List()->m_nColumns, 3);
    // Widths 100, 60, 60: the first header dropped on the third.
    driver.DragAlong(List()->m_hWnd, {{50, 5}, {65, 5}, {190, 5}});
    int order[3] = {-1, -1, -1};
    ASSERT_TRUE(c.GetColumnOrderArray(order, 3));
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 2, 0}));
    // The columns are made again (a change of gallery does so): the set
    // keeps each column's place and the new columns take it.
    Doc()->UpdateViews(1);
    driver.PumpUntilIdle();
    CzGalColumnInfo* set = GetLiveSettings().fnFindColumnInfo("list");
    ASSERT_NE(set, nullptr);
    std::vector<int> kept;
    for (INT_PTR k = 0; k < set->m_pColumns->GetSize(); ++k)
        kept.push_back(static_cast<CzListViewInfo*>(set->m_pColumns->GetAt(k))->m_nOrder);
    // m_nOrder is the inverse of the control's order array: it gives each column's place, not the
    // column at each place. Left to right the columns are 1, 2, 0, so column 0 is at place 2,
    // column 1 at 0 and column 2 at 1.
    EXPECT_EQ(kept, (std::vector<int>{2, 0, 1}));
    ASSERT_EQ(List()->m_nColumns, 3);
    ASSERT_TRUE(c.GetColumnOrderArray(order, 3));
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 2, 0}));
}

TEST_F(ListTest, AFailedColumnInsertLeavesTheListStoringItsWidths) {
    Setup({{"a", 1}});
    CzHWSetting s;
    s.fnInsertColumnInfo("list", HW_COLUMN_ITEM_NAME, LVCFMT_LEFT, 100, 0);
    s.fnInsertColumnInfo("list", HW_COLUMN_DURATION, LVCFMT_LEFT, 80, 1);
    // The record's second entry cannot be inserted.
    static int inserts;
    inserts = 0;
    gallery::ColumnInsert old =
        gallery::SetColumnInsert([](CzHWSetting& live, LPCSTR g, LONG kind, LONG format, LONG width, LONG order) {
            // The first insert goes through to the live settings and the second reports failure
            // with 0, so the new settings are already partly applied when the error occurs.
            return ++inserts == 2 ? 0 : live.fnInsertColumnInfo(g, kind, format, width, order);
        });
    EXPECT_EQ(SetHWSetting(&s), 0);
    // The hook is shared by the whole process, so the old one goes back before the columns are
    // made again.
    gallery::SetColumnInsert(old);
    EXPECT_EQ(inserts, 2);
    // The flag must be cleared on the failing path as well as on success.
    EXPECT_FALSE(GetHWState().applying);
    // The list still stores its widths when its columns are made again.
    List()->GetListCtrl().SetColumnWidth(0, 150);
    Doc()->UpdateViews(1);
    driver.PumpUntilIdle();
    CzGalColumnInfo* set = GetLiveSettings().fnFindColumnInfo("list");
    ASSERT_NE(set, nullptr);
    ASSERT_GE(set->m_pColumns->GetSize(), 1);
    EXPECT_EQ(static_cast<CzListViewInfo*>(set->m_pColumns->GetAt(0))->m_nWidth, 150);
}

class TreeTest : public WindowTest {
public:
    // The tree then shows three entries: the root, A and B. A holds one item and is the current
    // folder.
    unsigned long Setup(DWORD rootTrusty = kTwoModes) {
        unsigned long g = NewGallery("tree", rootTrusty);
        CreateFolder(g, "A", 0xFFFFFFFF, 0x9DAE7, 0);
        CreateFolder(g, "B", 0xFFFFFFFF, 0x9DAE7, 0);
        AddItems(g, "A", {"x"});
        SetCurrentGallery(g, "A");
        MakeWindow();
        return g;
    }
    // Edits the label of the folder's item: types the text, then Return
    // or Escape.
    void EditLabel(CZFolder* f, const char* text, bool escape) {
        // A failed ASSERT leaves only this helper, not the test that called it. The key press goes
        // to the edit box, which has the focus once label editing has begun.
        HTREEITEM item = Tree()->FindItem(f);
        ASSERT_NE(item, nullptr);
        CEdit* edit = Tree()->GetTreeCtrl().EditLabel(item);
        ASSERT_NE(edit, nullptr);
        edit->SetWindowText(text);
        driver.PressKey(escape ? VK_ESCAPE : VK_RETURN);
        driver.PumpUntilIdle();
    }
    // Null when the gallery has no folder of that name, which the deletion test relies on.
    CZFolder* Folder(unsigned long g, const char* name) {
        return reinterpret_cast<CZGallery*>(g)->GetFolderByName(CString(name));
    }
};

TEST_F(TreeTest, RenameTable) {
    unsigned long g = Setup();
    struct Case {
        const char* text;
        bool escape;
        const char* result;
    } cases[] = {
        {"", false, "A"},    // empty: refused
        {"B", false, "A"},   // a sibling's exact name: refused
        {"b", false, "b"},   // other case: accepted
        {"Kept", true, "b"}, // Escape keeps the name
        {"Clips", false, "Clips"},
    };
    CZFolder* a = Folder(g, "A");
    // The cases run in order on one folder, and each starts from the name the last one left.
    // "Kept" expects "b" because the row before it renamed A to "b". Folder and tree label are
    // both checked, as a refused text must vanish from the label too.
    for (const Case& c : cases) {
        EditLabel(a, c.text, c.escape);
        EXPECT_STREQ(a->GetFolderName(), c.result) << c.text;
        EXPECT_STREQ(Tree()->GetTreeCtrl().GetItemText(Tree()->FindItem(a)), c.result) << c.text;
    }
    // The name was written to the file.
    CZGallery again;
    ASSERT_TRUE(again.OpenFile(path.c_str(), 0));
    EXPECT_NE(again.GetFolderByName(CString("Clips")), nullptr);
    again.SetDeleteFlag();
}

TEST_F(TreeTest, RootIsNeverDeleted) {
    unsigned long g = Setup();
    SelectFolder(g, "");
    std::string before = FileBytes(path);
    // No dialog answer is queued, because the command must do nothing on the root, not even ask.
    Tree()->SendMessage(WM_COMMAND, ID_HW_FOLDER_DELETE);
    driver.PumpUntilIdle();
    EXPECT_TRUE(driver.MessageBoxes().empty());
    EXPECT_EQ(FileBytes(path), before) << "nothing saved";
    EXPECT_EQ(Tree()->GetTreeCtrl().GetCount(), 3u);

    // A folder is deleted after OK, and the file no longer has it.
    SelectFolder(g, "B");
    // Queued before the command, since the confirmation runs its own modal loop inside
    // SendMessage.
    driver.OnModal([this](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    Tree()->SendMessage(WM_COMMAND, ID_HW_FOLDER_DELETE);
    driver.PumpUntilIdle();
    // One box in the whole test, so the attempt on the root added none.
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Do you really want to delete this folder?");
    EXPECT_EQ(Folder(g, "B"), nullptr);
    CZGallery again;
    ASSERT_TRUE(again.OpenFile(path.c_str(), 0));
    EXPECT_EQ(again.GetFolderByName(CString("B")), nullptr);
    again.SetDeleteFlag();
}

TEST_F(TreeTest, NewFoldersAreNamedAndGetTheirRights) {
    // Runs once with a parent that lacks the bit 0x20000 and once with one that has it.
    for (DWORD parentTrusty : {0x9DAE7u, 0x9DAE7u | 0x20000u}) {
        // Clears away the previous round, first the gallery and then its window. The window
        // pointer is reset so that Setup starts without one.
        DestroyGalleryDoc();
        if (wnd) {
            wnd->DestroyWindow();
            driver.PumpUntilIdle();
            wnd = nullptr;
        }
        unsigned long g = Setup();
        CZFolder* a = Folder(g, "A");
        // Written through the reference, in place of the rights that Setup gave the folder.
        a->GetTrusty() = parentTrusty;
        SelectFolder(g, "A");
        for (int i = 0; i < 3; ++i) {
            // Selected again each time, so that the three new folders become siblings under A and
            // not children of one another.
            SelectFolder(g, "A");
            Tree()->SendMessage(WM_COMMAND, ID_HW_FOLDER_CREATE);
            driver.PumpUntilIdle();
            // A new folder opens with its label being edited, and Escape ends that before the next
            // command.
            driver.PressKey(VK_ESCAPE); // leave the name as made
            driver.PumpUntilIdle();
        }
        std::vector<std::string> names;
        for (POSITION pos = a->GetFolderList()->GetHeadPosition(); pos;) {
            CZFolder* f = a->GetFolderList()->GetNext(pos);
            names.emplace_back(f->GetFolderName());
            // 0x9DAE7 with 0x20000 added is 0xBDAE7, so in both rounds the children end up with
            // the same value as their parent.
            EXPECT_EQ(f->GetTrusty(), (parentTrusty & 0x20000) ? 0xBDAE7u : 0x9DAE7u);
        }
        // The plain name is used while it is free among the siblings; after that a number is
        // appended, counting from 1.
        EXPECT_EQ(names, (std::vector<std::string>{"NewFolder", "NewFolder1", "NewFolder2"}));
    }
}

TEST_F(TreeTest, FlagToggleSurvivesAReload) {
    unsigned long g = Setup();
    SelectFolder(g, "A");
    CZFolder* a = Folder(g, "A");
    // The command toggles, so the bit has to be set beforehand for the check below to see it
    // cleared.
    ASSERT_TRUE(a->GetTrusty() & HW_TRUSTY_RENAME_FOLDER);
    // Entry 0 of the permission menu is "rename folder", of the type menu
    // the first item type.
    Tree()->SendMessage(WM_COMMAND, ID_HW_TRUSTY_FIRST + 0);
    Tree()->SendMessage(WM_COMMAND, ID_HW_ADOPT_FIRST + 0);
    driver.PumpUntilIdle();
    EXPECT_FALSE(a->GetTrusty() & g_hwTrustyBits[0].bit);
    // A second gallery read from disk, so the comparisons below are between saved and live values
    // and not between one object and itself.
    CZGallery again;
    ASSERT_TRUE(again.OpenFile(path.c_str(), 0));
    CZFolder* back = again.GetFolderByName(CString("A"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTrusty(), a->GetTrusty());
    EXPECT_EQ(back->GetAdopt(), a->GetAdopt());
    EXPECT_FALSE(back->GetAdopt() & g_hwItemTypes[0].bit);
    again.SetDeleteFlag();
}
