// The gallery tool window and its thumbnail view: creation, showing and
// closing, the display modes, the cell layout, the click table, scrolling,
// renaming and the film counter.

#include "gallery/windows/tests/WindowFixture.h"

#include "gallery/windows/GalleryWindowIds.h"

using namespace galwin;

// The steps depend on each other: the window is first tested visible, then hidden by WM_CLOSE,
// then shown again with a new rectangle, and destroyed last, because the final checks need a state
// without a window.
TEST_F(WindowTest, CreateShowCloseAndToolTips) {
    unsigned long g = NewGallery("basic");
    AddItems(g, "Clips", {"one", "two"});
    SetCurrentGallery(g, "Clips");
    MakeWindow();
    CHoardWnd* first = wnd;
    EXPECT_TRUE(wnd->IsWindowVisible());
    EXPECT_EQ(GetHWState().window, wnd);
    // 120 is the tree width MakeWindow hands to CreateHW.
    EXPECT_EQ(GetTreeVwWidth(wnd), 120);

    // A second call makes no second window.
    ASSERT_EQ(CreateHW(wnd, "again", 50, 50, 300, 200, -1, nullptr, 1), 1);
    // CreateHW returns the window through its first argument, so the pointer kept beforehand shows
    // that the second call did not replace it.
    EXPECT_EQ(wnd, first);

    // On a visible window ShowHoardWindow changes nothing.
    CRect before;
    wnd->GetWindowRect(&before);
    // Differs from the creation rectangle (10, 10, 420 x 300) in both position and size, so either
    // kind of change would show in the comparison below.
    RECT other{200, 200, 500, 400};
    ShowHoardWindow(wnd, nullptr, &other, 60);
    CRect after;
    wnd->GetWindowRect(&after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(GetTreeVwWidth(wnd), 120);

    // Closing without a callback only hides.
    wnd->SendMessage(WM_CLOSE);
    // SetUp registered a null callback, so at this point there is no host to tell about the close.
    driver.PumpUntilIdle();
    EXPECT_TRUE(::IsWindow(wnd->m_hWnd));
    EXPECT_FALSE(wnd->IsWindowVisible());
    // Hidden, it takes the rectangle and the tree width when shown.
    ShowHoardWindow(wnd, nullptr, &other, 60);
    driver.PumpUntilIdle();
    wnd->GetWindowRect(&after);
    EXPECT_EQ(after, CRect(other));
    EXPECT_EQ(GetTreeVwWidth(wnd), 60);

    // With a callback, closing tells the host.
    RegisterGlobalProc(RecordingProc);
    // RecordingProc logs each call it gets, so the count of code 0x8000 also shows that the host
    // is told once and not twice.
    CloseHoardWindow(wnd);
    EXPECT_EQ(Host().Count(0x8000), 1);

    // The return value tells whether there is a window to act on: 1 here, 0 for the same call
    // after the window is destroyed.
    EXPECT_EQ(HWEnableToolTips(1), 1);
    wnd->DestroyWindow();
    driver.PumpUntilIdle();
    // TearDown reads wnd->m_hWnd unless wnd is null, so the pointer has to be dropped once the
    // window is destroyed.
    wnd = nullptr;
    EXPECT_EQ(GetHWState().window, nullptr);
    EXPECT_EQ(HWEnableToolTips(1), 0);
    CHoardWnd* none = nullptr;
    // With a null window the two getters answer -1, which cannot be mistaken for a width or a size
    // index, while the setter answers 0 for failure.
    EXPECT_EQ(GetTreeVwWidth(none), -1);
    EXPECT_EQ(GetThumbSize(none), -1);
    EXPECT_EQ(SetThumbSize(none, 2), 0);
}

// Two bits of the rights word decide the menu. With neither 0x20000 nor 0x40000 it has two
// entries, with 0x20000 alone it has three, and with both set only the list is left. Each pass
// builds its own gallery and window, so nothing carries over from the case before.
TEST_F(WindowTest, DisplayModeMenuFollowsTheRootWord) {
    struct Case {
        DWORD trusty;
        std::vector<UINT> entries;
    } cases[] = {
        {0xFFFFFFFF & ~0x60000u, {ID_HW_MODE_THUMBNAIL, ID_HW_MODE_DESCRIPTION}},
        {(0xFFFFFFFF & ~0x60000u) | 0x20000, {ID_HW_MODE_THUMBNAIL, ID_HW_MODE_DESCRIPTION, ID_HW_MODE_LIST}},
        {0xFFFFFFFF, {ID_HW_MODE_LIST}},
    };
    for (const Case& c : cases) {
        DestroyGalleryDoc();
        // The rights word becomes part of the name, which gives every case a gallery file of its
        // own.
        unsigned long g = NewGallery("modes" + std::to_string(c.trusty), c.trusty);
        AddItems(g, "F", {"a"});
        SetCurrentGallery(g, "F");
        if (!wnd)
            MakeWindow();
        else {
            Doc()->UpdateViews(0x1000);
            driver.PumpUntilIdle();
        }
        std::vector<UINT> seen;
        // The handler must be queued before the menu is opened, because OnDisplayModeMenu does not
        // return while the menu is up. It reads the entries from the live menu and then cancels,
        // which lets the call finish.
        driver.OnModal([&seen, this](kn::ModalLoop& loop) {
            HMENU menu = loop.menu;
            for (int i = 0; i < ::GetMenuItemCount(menu); ++i)
                seen.push_back(::GetMenuItemID(menu, i));
            driver.CancelMenu();
        });
        wnd->OnDisplayModeMenu();
        driver.PumpUntilIdle();
        EXPECT_EQ(seen, c.entries) << std::hex << c.trusty;
        // A list-only gallery disables the button, so its command opens nothing.
        if ((c.trusty & 0x60000) == 0x60000) {
            // This handler is queued as a probe: if the command opened a menu, the handler would
            // be used up and the pending count would drop to 0.
            driver.OnModal([this](kn::ModalLoop&) { driver.CancelMenu(); });
            wnd->SendMessage(WM_COMMAND, ID_HW_DISPLAY_MODE);
            driver.PumpUntilIdle();
            EXPECT_EQ(driver.PendingHandlers(), 1u) << "no menu opened";
            // Opens the menu directly to use up the probe, which would otherwise answer the first
            // menu of a later step.
            wnd->OnDisplayModeMenu();
            driver.PumpUntilIdle();
        }
        wnd->DestroyWindow();
        driver.PumpUntilIdle();
        // The next pass calls MakeWindow only when wnd is null.
        wnd = nullptr;
    }
}

TEST_F(WindowTest, SwitchingPanesKeepsTheSelection) {
    // Clearing 0x40000 but keeping 0x20000 gives the three-mode menu, so both the thumbnails and
    // the list can be chosen.
    unsigned long g = NewGallery("switch", (0xFFFFFFFF & ~0x40000u));
    AddItems(g, "F", {"a", "b", "c", "d"});
    SetCurrentGallery(g, "F");
    MakeWindow();
    SelectFolder(g, "F");
    wnd->SendMessage(WM_COMMAND, ID_HW_MODE_THUMBNAIL);
    driver.PumpUntilIdle();
    // The selection below is made through the thumbnail view, so that view has to be the active
    // pane first.
    ASSERT_EQ(wnd->GetItemPane(), Thumbs());
    Thumbs()->AddToSelection(1);
    Thumbs()->AddToSelection(3);
    wnd->SendMessage(WM_COMMAND, ID_HW_MODE_LIST);
    driver.PumpUntilIdle();
    ASSERT_EQ(wnd->GetItemPane(), List());
    EXPECT_EQ(wnd->m_nModeIndex, 2);
    CUIntArray listed;
    // Asks the list for its own selected rows instead of reading the shared selection, which
    // proves that the switch really carried the indices over.
    List()->GetSelectedIndices(listed);
    ASSERT_EQ(listed.GetSize(), 2);
    EXPECT_EQ(listed[0], 1u);
    EXPECT_EQ(listed[1], 3u);
    // And back: the thumbnails select what the list had.
    GetHWState().selection.RemoveAll();
    // The shared selection was emptied just before, so the {1, 3} expected after the switch can
    // only come from the list's own rows.
    wnd->SendMessage(WM_COMMAND, ID_HW_MODE_THUMBNAIL);
    driver.PumpUntilIdle();
    EXPECT_EQ(wnd->GetItemPane(), Thumbs());
    EXPECT_EQ(Selection(), (std::vector<UINT>{1, 3}));
}

TEST_F(WindowTest, TabCyclesListTreeAndItemPane) {
    unsigned long g = NewGallery("tab");
    AddItems(g, "F", {"a"});
    SetCurrentGallery(g, "F");
    MakeWindow();
    wnd->m_wndToolBar.m_wndGalleries.SetFocus();
    // The starting control comes last, so the third step proves that the cycle closes. Each
    // command moves the focus by one pane.
    HWND order[] = {Tree()->m_hWnd, wnd->GetItemPane()->m_hWnd, wnd->m_wndToolBar.m_wndGalleries.m_hWnd};
    for (HWND expected : order) {
        wnd->SendMessage(WM_COMMAND, ID_HW_NEXT_PANE);
        driver.PumpUntilIdle();
        EXPECT_EQ(::GetFocus(), expected);
    }
}

TEST_F(WindowTest, CellGeometryAndLayout) {
    unsigned long g = NewGallery("layout");
    AddItems(g, "F", {"a", "b", "c", "d", "e", "f", "g"});
    SetCurrentGallery(g, "F");
    MakeWindow();
    SelectFolder(g, "F");
    CZItemView* v = Thumbs();
    // Index 2, borders and names, a font of -11: 96 x 101.
    CzHWSetting s;
    s.m_nThumbnail = 2;
    s.m_nBorder = 1;
    s.m_nTitle = 1;
    s.m_logFont.lfHeight = -11;
    std::strcpy(s.m_logFont.lfFaceName, "Sans");
    ASSERT_EQ(SetHWSetting(&s), 1);
    driver.PumpUntilIdle();
    // The cell sizes and rectangles are read straight from the view's fields, so the layout is run
    // explicitly before they are checked.
    v->LayoutItems();
    EXPECT_EQ(v->m_nCellWidth, 96);
    EXPECT_EQ(v->m_nCellHeight, 101);

    // A view narrower than a cell still has one column.
    CRect pane;
    v->GetClientRect(&pane);
    // At 40 pixels wide the view does not hold even one 96-pixel cell. Plain division would give 0
    // columns, but the layout must keep at least 1.
    v->MoveWindow(0, 0, 40, pane.Height());
    v->LayoutItems();
    EXPECT_EQ(v->m_nColumns, 1);

    // A folder that never held an item, and one whose items all went.
    CreateFolder(g, "Empty");
    // The window already exists, so its tree has to be refreshed before SelectFolder, which looks
    // the folder up in the tree and fails if it is missing.
    Doc()->UpdateViews(0x1000);
    SelectFolder(g, "Empty");
    v->LayoutItems();
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    v->GetScrollInfo(SB_VERT, &si);
    // Minimum, maximum and position are all 0 for an empty folder, so there is nowhere to scroll.
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 0);
    EXPECT_EQ(si.nPos, 0);
    SelectFolder(g, "F");
    CZFolder* f = Doc()->GetCurrentFolder();
    // Removes the item at index 0 until none is left. The size is read again on each pass because
    // the array shrinks, and the array itself is still there with size 0 at the end.
    while (f->GetItemArray()->GetSize() > 0)
        f->RemoveItem3(f->GetItemArray()->GetAt(0), TRUE);
    v->LayoutItems();
    EXPECT_EQ(v->m_nTotalRows, 0);
    EXPECT_EQ(v->m_nTopRow, 0);
    // The point (20, 20) lay over a cell while the folder had items. With none left, a press there
    // must not select an index that no longer exists.
    v->SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 20));
    EXPECT_TRUE(Selection().empty());

    // An index outside 0..3 is 40 x 30.
    s.m_nThumbnail = 7;
    SetHWSetting(&s);
    EXPECT_EQ(GetHWState().thumbWidth, 40);
    EXPECT_EQ(GetHWState().thumbHeight, 30);
}

TEST_F(WindowTest, ThumbnailToolTipsNameTheItemUnderThePointer) {
    unsigned long g = NewGallery("tips");
    // Longer than the 80-byte text buffer of a tooltip request, so the name has to be cut.
    std::string longName(100, 'x');
    AddItems(g, "F", {"short", longName.c_str()});
    SetCurrentGallery(g, "F");
    MakeWindow();
    SelectFolder(g, "F");
    CZItemView* v = Thumbs();
    v->LayoutItems();
    TOOLINFO tool{};
    tool.cbSize = sizeof tool;
    // The return value and uId both carry the item's index: 1 for the second cell, and -1 as the
    // return value when the point is on no cell.
    ASSERT_EQ(v->OnToolHitTest(CellCentre(v, 1), &tool), 1);
    EXPECT_EQ(tool.hwnd, v->m_hWnd);
    EXPECT_EQ(tool.uId, 1u);
    EXPECT_EQ(CRect(tool.rect), v->m_rects[1]);
    // LPSTR_TEXTCALLBACK makes the tooltip control ask for the text when it is about to show, so
    // the name is not stored in the hit-test record.
    EXPECT_EQ(tool.lpszText, LPSTR_TEXTCALLBACK);
    CRect client;
    v->GetClientRect(&client);
    EXPECT_EQ(v->OnToolHitTest(CPoint(client.right - 2, client.bottom - 2), &tool), -1);
    // Resting the pointer on a cell shows its item's name, cut to the
    // request's 80 bytes; off the cells no tip shows. The messages go
    // through the windows' pre-translation as in a program's loop.
    driver.SetMessageFilter([](MSG& m) { return CWnd::WalkPreTranslateTree(nullptr, &m) != FALSE; });
    // Moves the pointer twice, one pixel apart, then lets virtual time run past the usual tooltip
    // delay, which equals the double-click time, with 100 ms to spare. Returns an empty string
    // when no tip is visible.
    auto restAt = [&](CPoint at) {
        driver.MouseMove(v->m_hWnd, at.x, at.y);
        driver.MouseMove(v->m_hWnd, at.x + 1, at.y + 1);
        driver.Advance(::GetDoubleClickTime() + 100);
        HWND tip = ::FindWindowA(TOOLTIPS_CLASS, nullptr);
        // Larger than the 80-byte request, so any cut in the result comes from the window's code
        // and not from this buffer.
        char text[128] = {0};
        if (tip && ::IsWindowVisible(tip))
            ::GetWindowTextA(tip, text, sizeof(text));
        return std::string(text);
    };
    EXPECT_EQ(restAt(CellCentre(v, 0)), "short");
    // 79 characters and the terminating zero fill the 80 bytes exactly.
    EXPECT_EQ(restAt(CellCentre(v, 1)), std::string(79, 'x'));
    EXPECT_EQ(restAt(CPoint(client.right - 4, client.bottom - 4)), "");
    driver.SetMessageFilter({});
}

namespace {

// The host puts a command of its own into every item menu.
int HostMenuProc(unsigned long code, unsigned long gallery, long param, void* data) {
    // For this code the gallery argument carries a pointer to the menu, not a gallery. The command
    // is appended while the menu is still being built, and the call is then passed on so that the
    // recorder counts it.
    if (code == HW_CODE_ITEM_MENU)
        reinterpret_cast<CMenu*>(gallery)->AppendMenu(MF_STRING, ID_HW_HOST_FIRST, "Host command");
    return RecordingProc(code, gallery, param, data);
}

} // namespace

TEST_F(WindowTest, ItemMenusFollowTheFolderAndTheSelection) {
    const UINT host = ID_HW_HOST_FIRST;
    const std::vector<UINT> full = {ID_HW_PROPERTIES,   ID_HW_ITEM_EDIT,    ID_HW_PREFERENCES,
                                    ID_HW_DELETE,       ID_HW_RENAME,       ID_HW_IMPORT_VIDEO,
                                    ID_HW_IMPORT_AUDIO, ID_HW_IMPORT_IMAGE, ID_HW_SEARCH,
                                    ID_HW_SORT,         host};
    // The full menu without the three import commands.
    const std::vector<UINT> brief = {ID_HW_PROPERTIES, ID_HW_ITEM_EDIT, ID_HW_PREFERENCES, ID_HW_DELETE,
                                     ID_HW_RENAME,     ID_HW_SEARCH,    ID_HW_SORT,        host};
    // What the cases show: Properties and Edit need exactly one selected item. Rename needs that
    // and its right, Delete needs a selection and its right. An import command needs both the
    // right to add and its type among those the folder adopts, so "One", which adopts video and
    // image, leaves audio import grey. Preferences, Search, Sort and the host's command stay
    // enabled throughout.
    struct Case {
        const char* folder;
        DWORD adopt, trusty;
        int first, last; // the selected cells, none for -1
        bool full;       // the right click's menu; else the Menu button's
        std::vector<UINT> enabled;
    } cases[] = {
        {"One",
         HW_ITEMTYPE_VIDEO | HW_ITEMTYPE_IMAGE,
         0xFFFFFFFF,
         0,
         0,
         true,
         {ID_HW_PROPERTIES, ID_HW_ITEM_EDIT, ID_HW_PREFERENCES, ID_HW_DELETE, ID_HW_RENAME, ID_HW_IMPORT_VIDEO,
          ID_HW_IMPORT_IMAGE, ID_HW_SEARCH, ID_HW_SORT, host}},
        {"Two",
         0xFFFFFFFF,
         0xFFFFFFFF,
         0,
         1,
         true,
         {ID_HW_PREFERENCES, ID_HW_DELETE, ID_HW_IMPORT_VIDEO, ID_HW_IMPORT_AUDIO, ID_HW_IMPORT_IMAGE,
          ID_HW_SEARCH, ID_HW_SORT, host}},
        {"AddOnly",
         HW_ITEMTYPE_AUDIO,
         HW_TRUSTY_ADD_ITEM,
         1,
         1,
         true,
         {ID_HW_PROPERTIES, ID_HW_ITEM_EDIT, ID_HW_PREFERENCES, ID_HW_IMPORT_AUDIO, ID_HW_SEARCH, ID_HW_SORT,
          host}},
        {"NoAdding",
         0xFFFFFFFF,
         HW_TRUSTY_DELETE_ITEM | HW_TRUSTY_RENAME_ITEM,
         0,
         0,
         true,
         {ID_HW_PROPERTIES, ID_HW_ITEM_EDIT, ID_HW_PREFERENCES, ID_HW_DELETE, ID_HW_RENAME, ID_HW_SEARCH,
          ID_HW_SORT, host}},
        {"Button", 0xFFFFFFFF, 0xFFFFFFFF, -1, -1, false, {ID_HW_PREFERENCES, ID_HW_SEARCH, ID_HW_SORT, host}},
    };
    unsigned long g = NewGallery("menus");
    for (const Case& c : cases) {
        CreateFolder(g, c.folder, c.adopt, c.trusty, 0);
        AddItems(g, c.folder, {"a", "b"});
        // Adding widened the types to the items'.
        reinterpret_cast<CZGallery*>(g)->GetFolderByName(CString(c.folder))->SetAdopt(c.adopt);
    }
    // Registered after the folders are filled, so the host is not called for the setup.
    RegisterGlobalProc(HostMenuProc);
    SetCurrentGallery(g, cases[0].folder);
    MakeWindow();
    auto open = [&](const Case& c) {
        CZItemView* v = Thumbs();
        if (c.full) {
            // A point in the view's client area, converted because the menu is placed in screen
            // coordinates. The menu is opened by a direct call and not by a simulated click, so
            // the selection prepared for the case stays as it is.
            CPoint at(20, 20);
            v->ClientToScreen(&at);
            v->ShowContextMenu(IDR_HW_ITEM_MENU, &at, TRUE);
        } else {
            v->SendMessage(WM_COMMAND, ID_HW_MENU);
        }
        driver.PumpUntilIdle();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        SelectFolder(g, c.folder);
        CZItemView* v = Thumbs();
        v->ClearSelection();
        if (c.first >= 0)
            v->SelectRange(c.first, c.last, TRUE);
        // Reset after the folder and the cells are selected, so the log holds just the calls made
        // while the menu opens.
        Host() = Recorder{};
        std::vector<UINT> shown, enabled;
        // Entries and their state are read inside the handler, while the menu is still open. The
        // full list proves which commands are present, the second list which of them are usable.
        driver.OnModal([&](kn::ModalLoop& loop) {
            for (int i = 0; i < ::GetMenuItemCount(loop.menu); ++i) {
                UINT id = ::GetMenuItemID(loop.menu, i);
                if (id == 0 || id == static_cast<UINT>(-1))
                    continue; // separators
                shown.push_back(id);
                // MF_BYPOSITION makes the state lookup use the loop index and not the command
                // number.
                if (!(::GetMenuState(loop.menu, static_cast<UINT>(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)))
                    enabled.push_back(id);
            }
            driver.CancelMenu();
        });
        open(c);
        EXPECT_EQ(shown, c.full ? full : brief);
        EXPECT_EQ(enabled, c.enabled);
        // The host saw the menu with the folder and the one selected item.
        ASSERT_EQ(Host().Count(HW_CODE_ITEM_MENU), 1);
        CZFolder* folder = Doc()->GetCurrentFolder();
        // The menu call is expected to be the last one recorded. The reference points into the
        // recorder's vector, so it must not be used after another call is logged or the recorder
        // is reset.
        const Call& seen = Host().calls.back();
        EXPECT_EQ(seen.code, HW_CODE_ITEM_MENU);
        EXPECT_EQ(seen.param, reinterpret_cast<long>(folder));
        // The item is passed only when exactly one is selected: case "Two" (0 to 1) gives null.
        // The Menu button case has first and last both -1, which are equal, so the test for first
        // >= 0 is what keeps it from indexing the array.
        EXPECT_EQ(seen.data, c.first >= 0 && c.first == c.last ? folder->GetItemArray()->GetAt(c.first) : nullptr);
    }
    // The host's command goes to the host with the folder and the item.
    SelectFolder(g, "One");
    // The second item is chosen so that a host call carrying the first item by default would be
    // noticed.
    Thumbs()->SelectRange(1, 1, TRUE);
    Host() = Recorder{};
    driver.OnModal([&](kn::ModalLoop&) { EXPECT_TRUE(driver.ChooseMenuItem(host)); });
    open(cases[0]);
    // The choice reaches the host as code 0x100000, with the command number in the gallery
    // argument, the folder in param and the selected item in data.
    ASSERT_EQ(Host().Count(0x100000), 1);
    const Call& chosen = Host().calls.back();
    EXPECT_EQ(chosen.gallery, host);
    EXPECT_EQ(chosen.param, reinterpret_cast<long>(Doc()->GetCurrentFolder()));
    EXPECT_EQ(chosen.data, Doc()->GetCurrentFolder()->GetItemArray()->GetAt(1));
}

TEST_F(WindowTest, ClickTable) {
    // A click is described by the selection and anchor before it, the cell hit and the keys held.
    // Shift selects from the anchor to the cell, so anchor 1 and cell 3 give {1, 2, 3}; Ctrl
    // toggles the one cell. Without the multi-select right both keys are ignored and the cell
    // alone is selected.
    struct Case {
        const char* name;
        bool multi;
        std::vector<UINT> before;
        int anchor;
        int index;
        UINT keys;
        std::vector<UINT> after;
    } cases[] = {
        {"plain on unselected", true, {1, 2}, -1, 3, 0, {3}},
        {"plain on one of several keeps all", true, {1, 2}, 1, 2, 0, {1, 2}},
        {"shift without anchor", true, {}, -1, 2, MK_SHIFT, {2}},
        {"shift from anchor", true, {1}, 1, 3, MK_SHIFT, {1, 2, 3}},
        {"ctrl adds", true, {1}, 1, 3, MK_CONTROL, {1, 3}},
        {"ctrl removes", true, {1, 3}, 1, 3, MK_CONTROL, {1}},
        {"single-select ignores shift", false, {1}, 1, 3, MK_SHIFT, {3}},
        {"single-select ignores ctrl", false, {1}, 1, 2, MK_CONTROL, {2}},
    };
    for (const Case& c : cases) {
        DestroyGalleryDoc();
        DWORD trusty = c.multi ? 0xFFFFFFFF : (0xFFFFFFFF & ~HW_TRUSTY_MULTISELECTED_ITEM);
        // Clearing 0x20000 keeps the word from having both display bits set, the combination that
        // leaves only the list mode and no thumbnails to click.
        unsigned long g = NewGallery(std::string("click") + (c.multi ? "m" : "s"), trusty & ~0x20000u);
        // The folder has a rights word of its own, so it is created explicitly with the case's
        // rights before AddItems fills it.
        CreateFolder(g, "F", 0xFFFFFFFF, trusty & ~0x20000u, 0);
        AddItems(g, "F", {"a", "b", "c", "d"});
        SetCurrentGallery(g, "F");
        if (wnd) {
            // CreateHW makes no second window while one exists, so the one from the previous case
            // has to go first.
            wnd->DestroyWindow();
            driver.PumpUntilIdle();
            wnd = nullptr;
        }
        MakeWindow();
        SelectFolder(g, "F");
        CZItemView* v = Thumbs();
        v->LayoutItems();
        v->ClearSelection();
        for (UINT i : c.before)
            v->AddToSelection(static_cast<int>(i));
        // Set after the selection is built, so that the case's own anchor is the one ClickAt sees.
        v->m_nAnchor = c.anchor;
        CPoint at = CellCentre(v, c.index);
        // Aims at the middle of the picture, since the centre of the whole cell also depends on
        // the room the name takes.
        at.y = v->GetThumbRect(v->m_rects[c.index]).CenterPoint().y;
        v->ClickAt(c.keys, at);
        EXPECT_EQ(Selection(), c.after) << c.name;
    }
}

TEST_F(WindowTest, RenameScrollWheelAndFilm) {
    unsigned long g = NewGallery("rename");
    AddItems(g, "F", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p"});
    SetCurrentGallery(g, "F");
    RegisterGlobalProc(RecordingProc);
    MakeWindow(260, 200);
    SelectFolder(g, "F");
    CZItemView* v = Thumbs();
    v->LayoutItems();

    // Renaming to the same text calls nothing; another text renames.
    v->ClearSelection();
    v->AddToSelection(0);
    CZItem* item = Doc()->GetCurrentFolder()->GetItemArray()->GetAt(0);
    v->BeginRename(item, v->GetNameRect(v->m_rects[0]));
    // Clears what was logged while the folder was selected and the edit opened, so the count below
    // covers only the end of the rename.
    Host().calls.clear();
    v->EndRename();
    EXPECT_EQ(Host().Count(0x10000008), 0);
    v->BeginRename(item, v->GetNameRect(v->m_rects[0]));
    v->m_nameEdit.SetWindowText("renamed");
    // Ends the rename with the text now in the edit: the item takes the new name, the host is
    // called once with 0x10000008 and the edit is hidden.
    v->SendMessage(HW_MSG_NAME_ENTER);
    EXPECT_STREQ(item->GetItemName(), "renamed");
    EXPECT_EQ(Host().Count(0x10000008), 1);
    EXPECT_FALSE(v->m_nameEdit.IsWindowVisible());

    // Every wheel message scrolls one row, either way.
    ASSERT_GT(v->m_nTotalRows, 3);
    int top = v->m_nTopRow;
    for (int step = 1; step <= 2; ++step) {
        // One wheel notch is 120, and a negative value scrolls down, which raises the top row.
        driver.Wheel(v->m_hWnd, 20, 20, -120);
        EXPECT_EQ(v->m_nTopRow, top + step);
    }
    driver.Wheel(v->m_hWnd, 20, 20, 120);
    EXPECT_EQ(v->m_nTopRow, top + 1);
    // Page up from row 1 stops at row 0.
    v->SendMessage(WM_VSCROLL, SB_PAGEUP);
    v->LayoutItems();
    EXPECT_EQ(v->m_nTopRow, 0);

    // The film counter runs 0..14, one step per 200 ms of virtual time.
    wnd->SetActiveWindow();
    v->EnableAnimation(1);
    driver.PumpUntilIdle();
    ASSERT_NE(v->m_nTimer, 0u);
    // Zeroed after the pump, so the count starts from a known value whatever ran while the
    // animation was switched on.
    GetHWState().frameCounter = 0;
    std::vector<int> counts;
    // Sixteen steps go one past the wrap: the counter reads 1 to 14, then 0 at the fifteenth step
    // and 1 at the sixteenth, which is i % 15.
    for (int i = 0; i < 16; ++i) {
        driver.Advance(200);
        counts.push_back(GetHWState().frameCounter);
    }
    std::vector<int> expected;
    for (int i = 1; i <= 16; ++i)
        expected.push_back(i % 15);
    EXPECT_EQ(counts, expected);
}

TEST_F(WindowTest, Snapshots) {
    // Three display modes (root bit 0x20000), so the list shows columns.
    unsigned long g = NewGallery("Look", 0xFFFFFFFF & ~0x40000u);
    AddItems(g, "Clips", {"Intro", "Sunset", "Credits", "Title"});
    CreateFolder(g, "Clips\\Outtakes");
    CreateFolder(g, "Stills");
    // The last argument is the column's position, so the list shows item name, start time and file
    // name in that order.
    InsertColumn(g, HW_COLUMN_ITEM_NAME, 90, LVCFMT_LEFT, 0);
    InsertColumn(g, HW_COLUMN_START_TIME, 70, LVCFMT_LEFT, 1);
    InsertColumn(g, HW_COLUMN_FILE_NAME, 90, LVCFMT_LEFT, 2);
    // Makes RecordingProc fill the display record of each item, which gives the list its texts.
    // SetUp replaces the recorder, so the flag does not reach the next test.
    Host().fillRecords = true;
    RegisterGlobalProc(RecordingProc);
    SetCurrentGallery(g, "Clips");
    MakeWindow(460, 260);
    SelectFolder(g, "Clips");
    std::string dir = kntest::ScratchFolder("snapshots");
    // The command number goes into the file name, so the three modes do not overwrite each other's
    // image. Only the saving is checked; the pictures are not compared with anything.
    for (UINT mode : {ID_HW_MODE_THUMBNAIL, ID_HW_MODE_DESCRIPTION, ID_HW_MODE_LIST}) {
        wnd->SendMessage(WM_COMMAND, mode);
        driver.PumpUntilIdle();
        std::string file = dir + "/gallery-window-" + std::to_string(mode) + ".png";
        EXPECT_TRUE(driver.SaveSnapshot(wnd->m_hWnd, file));
    }
}

TEST_F(WindowTest, GalleryListEscapeKeepsTheGallery) {
    unsigned long a = NewGallery("A");
    AddItems(a, "F", {"in A"});
    unsigned long b = NewGallery("B");
    AddItems(b, "G", {"in B"});
    SetCurrentGallery(a, "F");
    MakeWindow();
    CComboBox& list = wnd->m_wndToolBar.m_wndGalleries;
    // The list holds the galleries in the order they were made: index 0 is A and index 1 is B.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetCurSel(), 0);
    // Sends the notification as the combo box itself would, with the code in the high word and the
    // control's handle in lParam. This is needed because SetCurSel changes the selection without
    // notifying the parent.
    auto notify = [&](UINT code) {
        wnd->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HW_GALLERY_LIST, code),
                         reinterpret_cast<LPARAM>(list.m_hWnd));
        driver.PumpUntilIdle();
    };
    // Escape on B: the list goes back to A, which stays current.
    list.SetCurSel(1);
    notify(CBN_SELENDCANCEL);
    // A SELENDOK that follows the cancel must not count as a choice, although the list stood on B
    // when the cancel arrived.
    notify(CBN_SELENDOK);
    EXPECT_EQ(Doc()->GetCurrentGallery(), reinterpret_cast<CZGallery*>(a));
    EXPECT_EQ(list.GetCurSel(), 0);
    // Closing the list ends the cancelled round, so the next SELENDOK is taken as a real choice.
    notify(CBN_CLOSEUP);
    // Choosing B makes it current and the tree shows it.
    list.SetCurSel(1);
    notify(CBN_SELENDOK);
    EXPECT_EQ(Doc()->GetCurrentGallery(), reinterpret_cast<CZGallery*>(b));
    // The gallery itself is the root of the tree, so the root's text tells which gallery is shown.
    HTREEITEM root = Tree()->GetTreeCtrl().GetRootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(Tree()->GetTreeCtrl().GetItemText(root), "B");
}
