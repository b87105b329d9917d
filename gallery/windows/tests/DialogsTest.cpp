// The Add To Library, Sort and Preferences dialogs, run as the host calls
// and the item views run them.

#include "gallery/windows/tests/WindowFixture.h"

#include "gallery/windows/GalleryDialogs.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/core/tests/BroadcastListener.h"
#include "platform/kernel/Atoms.h"
#include "platform/kernel/Files.h"
#include "platform/user/CommonDialogs.h"

using namespace galwin;

namespace {

// One static wrapper is pointed at the given dialog's tree on each call, so a pointer from an
// earlier call then refers to the newest dialog's tree.
CTreeCtrl* DialogTree(HWND dlg) {
    static CTreeCtrl tree;
    tree.m_hWnd = ::GetDlgItem(dlg, IDC_HW_FOLDER_TREE);
    return &tree;
}

// Searches depth first, a folder before its subfolders and those before its next sibling, and
// returns the first match; a null `from` starts at the root items. With equal names in several
// places, the uppermost in the tree wins.
HTREEITEM FindByText(CTreeCtrl* tree, HTREEITEM from, const char* text) {
    for (HTREEITEM h = from ? tree->GetChildItem(from) : tree->GetRootItem(); h;
         h = tree->GetNextSiblingItem(h)) {
        if (tree->GetItemText(h) == text)
            return h;
        if (HTREEITEM inner = FindByText(tree, h, text))
            return inner;
    }
    return nullptr;
}

bool OkEnabled(HWND dlg) {
    return ::IsWindowEnabled(::GetDlgItem(dlg, IDOK)) != FALSE;
}

std::vector<std::string> SubFolderNames(CZFolder* f) {
    std::vector<std::string> names;
    // GetNext returns the current entry and moves `pos` on; it becomes null after the last one,
    // which ends the loop.
    if (f && f->GetFolderList())
        for (POSITION pos = f->GetFolderList()->GetHeadPosition(); pos;)
            names.emplace_back(f->GetFolderList()->GetNext(pos)->GetFolderName());
    return names;
}

std::string Text(HWND w) {
    char text[512] = {0};
    ::GetWindowTextA(w, text, sizeof(text));
    return text;
}

} // namespace

// Drives the modal dialogs from inside: a handler given to driver.OnModal works the dialog while
// the call that opened it is still waiting. Handlers must therefore be registered before the click
// or call that opens the dialog.
class DialogTest : public WindowTest {
public:
    // Types into a field of a dialog and presses one of its buttons.
    void TypeAndPress(HWND dlg, int field, const char* text, int button) {
        // The field may be an edit or a combo box, so both select-all messages are sent; the one
        // meant for the other kind has no effect, and the typed text replaces the old.
        HWND edit = ::GetDlgItem(dlg, field);
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, -1);
        ::SendMessage(edit, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        driver.Type(text);
        driver.Click(::GetDlgItem(dlg, button));
    }
    // Right-clicks a folder of the Add To Library tree: whether its menu
    // offers Delete.
    bool DeleteOffered(HWND dlg, const char* name) {
        CTreeCtrl* tree = DialogTree(dlg);
        HTREEITEM h = FindByText(tree, nullptr, name);
        EXPECT_NE(h, nullptr) << name;
        if (!h)
            return false;
        // An item that is scrolled away or inside a closed branch has no usable rectangle, so it
        // is brought into view first.
        tree->EnsureVisible(h);
        CRect r;
        // TRUE asks for the rectangle of the text alone, so its centre is on the label and not on
        // empty space beside it.
        tree->GetItemRect(h, &r, TRUE);
        bool shown = false, offered = false;
        driver.OnModal([&](kn::ModalLoop& menu) {
            shown = menu.kind == kn::ModalKind::PopupMenu;
            // For a command the menu lacks, GetMenuState returns all bits set, so a missing Delete
            // counts as not offered, just like a greyed one.
            offered = !(::GetMenuState(menu.menu, ID_HW_FOLDER_DELETE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED));
            // The right click returns only when the menu is gone, so the handler has to close it.
            driver.CancelMenu();
        });
        driver.Click(tree->m_hWnd, r.CenterPoint().x, r.CenterPoint().y, kn::TestDriver::RightButton);
        EXPECT_TRUE(shown) << name;
        return offered;
    }
    // No library file.
    std::string NoLibrary() {
        // A read-only file cannot be deleted, so the attribute is cleared first.
        std::string lib(GetLibraryPath());
        ::SetFileAttributes(lib.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFile(lib.c_str());
        return lib;
    }
};

TEST_F(DialogTest, TheFontButtonStartsFromTheLastChoiceAndCancelForgetsIt) {
    unsigned long g = NewGallery("font");
    AddItems(g, "F", {"a"});
    SetCurrentGallery(g, "F");
    MakeWindow();
    CClientDC dc(wnd);
    const int dpi = dc.GetDeviceCaps(LOGPIXELSY);
    // The live font: a face the platform lists, at 10 points.
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;
    std::string face;
    ::EnumFontFamiliesExA(
        dc.m_hDC, &all,
        [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lParam) -> int {
            *reinterpret_cast<std::string*>(lParam) = lf->lfFaceName;
            // Returning 0 stops the enumeration at the first face, which is enough here.
            return 0;
        },
        reinterpret_cast<LPARAM>(&face), 0);
    ASSERT_FALSE(face.empty());
    // A negative height means character height in pixels. At 96 dpi, 10 points give MulDiv(10, 96,
    // 72) = 13, so -13; 14 points give -19.
    const LONG tenPoints = -MulDiv(10, dpi, 72);
    // The live settings outlast this test, so they are put back at the end.
    const LOGFONTA saved = GetLiveSettings().m_logFont;
    struct Case {
        const char* second; // the size typed in the second font dialog
        int button;         // and how that dialog ends
        // The first font dialog always ends with 12 points and OK. Cancelling the second must lead
        // back to the live 10 points, not to the 12 chosen before.
        LONG height;        // the live font's height afterwards
    } cases[] = {{"14", IDOK, -MulDiv(14, dpi, 72)}, {"16", IDCANCEL, tenPoints}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        LOGFONTA& live = GetLiveSettings().m_logFont;
        live = LOGFONTA{};
        live.lfHeight = tenPoints;
        lstrcpyn(live.lfFaceName, face.c_str(), LF_FACESIZE);
        std::string firstShown, secondShown;
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND dlg = loop.window;
            // Registered while the Preferences dialog is already running, so it serves the font
            // dialog opened by the next click; the second one gets its own handler.
            driver.OnModal([&](kn::ModalLoop& font) {
                firstShown = Text(::GetDlgItem(font.window, cmb3));
                TypeAndPress(font.window, cmb3, "12", IDOK);
            });
            driver.Click(::GetDlgItem(dlg, IDC_HW_FONT));
            driver.OnModal([&](kn::ModalLoop& font) {
                secondShown = Text(::GetDlgItem(font.window, cmb3));
                TypeAndPress(font.window, cmb3, c.second, c.button);
            });
            driver.Click(::GetDlgItem(dlg, IDC_HW_FONT));
            driver.Click(::GetDlgItem(dlg, IDOK));
        });
        Thumbs()->SendMessage(WM_COMMAND, ID_HW_PREFERENCES);
        driver.PumpUntilIdle();
        // A handler left waiting would mean that one of the dialogs never opened.
        EXPECT_EQ(driver.PendingHandlers(), 0u);
        EXPECT_EQ(firstShown, "10") << "the live font";
        EXPECT_EQ(secondShown, "12") << "the first choice";
        EXPECT_EQ(live.lfHeight, c.height);
        LOGFONTA used{};
        ASSERT_TRUE(GetHWState().itemFont.GetLogFont(&used));
        if (c.button == IDOK) {
            EXPECT_EQ(used.lfHeight, c.height) << "the items' font";
        }
    }
    GetLiveSettings().m_logFont = saved;
    // The items' font is made from the settings, so restoring the settings alone would leave the
    // last case's font in use.
    HWReplaceItemFont(saved);
}

TEST_F(DialogTest, TheBarredFolderAndItsAncestorsAreNotOfferedForDeletion) {
    unsigned long g = NewGallery("barred");
    // Parents come before their subfolders, so each path's parent already exists.
    for (const char* f : {"A", "A\\B", "A\\B\\C", "D"})
        CreateFolder(g, f, 0xFFFFFFFF, 0x9DAE7, 0);
    CZFolder* a = reinterpret_cast<CZGallery*>(g)->GetFolderByName(CString("A"));
    CZFolder* b = a->GetFolderByName(CString("B"));
    // Written to the file now, because the reload further down reads the folders back from there.
    ASSERT_EQ(SaveGalleryFile(reinterpret_cast<CZGallery*>(g), nullptr), 1);
    // B is the barred folder, passed to AddItemToHW below; A and the root contain it. C lies
    // inside B and D beside A, so both may be deleted.
    struct Case {
        const char* folder;
        bool offered;
    } cases[] = {{"barred", false}, {"A", false}, {"B", false}, {"C", true}, {"D", true}};
    // Both start false and are checked after the call, so a handler that never ran makes the test
    // fail.
    bool deleted = false, freedAfter = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        for (const Case& c : cases)
            EXPECT_EQ(DeleteOffered(dlg, c.folder), c.offered) << c.folder;
        // A reload makes the folders anew: the bar holds on the new ones.
        ATOM atom = GlobalAddAtom(path.c_str());
        // Process number 1 in the high half and serial 5 in the low half: a write that did not
        // come from this program, so the dialog reloads.
        LPARAM token = static_cast<LPARAM>((static_cast<LONGLONG>(1) << 32) | 5);
        EXPECT_EQ(::SendMessage(dlg, GetFileUpdateMessage(), atom, token), 1);
        // SendMessage returns after the dialog has handled the message, so the atom that carries
        // the path is no longer needed.
        GlobalDeleteAtom(atom);
        for (const Case& c : cases)
            EXPECT_EQ(DeleteOffered(dlg, c.folder), c.offered) << c.folder << " after the reload";
        // The Delete key is not barred; the bar goes with the folder.
        CTreeCtrl* tree = DialogTree(dlg);
        tree->SelectItem(FindByText(tree, nullptr, "B"));
        ::SetFocus(tree->m_hWnd);
        driver.PressKey(VK_DELETE);
        deleted = FindByText(tree, nullptr, "B") == nullptr;
        // With B gone, nothing barred is left below A, so A may now be deleted.
        freedAfter = DeleteOffered(dlg, "A");
        driver.Click(::GetDlgItem(dlg, IDCANCEL));
    });
    // The reload and the Delete key inside this call do away with the folder objects, so `a` and
    // `b` must not be used afterwards.
    AddItemToHW(g, b, NewItem("x"), nullptr, 0, nullptr);
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(freedAfter);
}

TEST_F(DialogTest, GetTargetPathNamesTheChosenFolderAndAddsNothing) {
    unsigned long g = NewGallery("target");
    CreateFolder(g, "Clips", 0xFFFFFFFF, 0x9DAE7, 0);
    CreateFolder(g, "Clips\\Intro", 0xFFFFFFFF, 0x9DAE7, 0);
    struct Case {
        const char* preselect;
        const char* choose; // a folder the user selects, or none
        int button;
        int result;
        const char* path;
        const char* name; // the item's name afterwards
    } cases[] = {
        {"Clips\\Intro", nullptr, IDOK, 1, "\\Clips\\Intro", "typed"},
        {"", "target", IDOK, 1, "", "typed"}, // the root: chosen, with an empty path
        {"Clips", nullptr, IDCANCEL, 0, "", "item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preselect);
        // The item lives on the stack, so the test also relies on GetTargetPath neither destroying
        // nor keeping it.
        CZItem item("item");
        // Without a type OK would stay disabled even on a folder that takes items.
        item.GetItemType() = HW_ITEMTYPE_IMAGE;
        bool okAtFirst = false;
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND dlg = loop.window;
            okAtFirst = OkEnabled(dlg);
            if (c.choose) {
                CTreeCtrl* tree = DialogTree(dlg);
                tree->SelectItem(FindByText(tree, nullptr, c.choose));
            }
            ::SetDlgItemTextA(dlg, IDC_HW_NAME, "typed");
            driver.Click(::GetDlgItem(dlg, c.button));
        });
        // A value that no case expects, so a path left unwritten shows up, on Cancel as well.
        CString out = "stale";
        EXPECT_EQ(GetTargetPath(g, &item, const_cast<char*>(c.preselect), out), c.result);
        EXPECT_EQ(std::string(out), c.path);
        EXPECT_STREQ(item.GetItemName(), c.name);
        // Only the second case picks its folder by hand; its empty preselection leaves OK disabled
        // until the root is selected.
        EXPECT_EQ(okAtFirst, c.choose == nullptr) << "the root is never preselected";
        CZFolder* root = reinterpret_cast<CZGallery*>(g);
        CZFolder* clips = root->GetFolderByName(CString("Clips"));
        // A folder that never held an item may have no array at all, which counts as empty too.
        for (CZFolder* f : {root, clips, clips->GetFolderByName(CString("Intro"))})
            EXPECT_TRUE(!f->GetItemArray() || f->GetItemArray()->GetSize() == 0) << "nothing added";
    }

    // On the library (handle 0): cancelled, an empty path and the name
    // kept; chosen, the folder's path.
    NoLibrary();
    CZItem* seed[1] = {NewItem("seed")};
    // With no library file left, this call makes one that holds the folder Clips for the two
    // dialogs below.
    ASSERT_EQ(AddItemsToLibrary2(seed, 1, "Clips"), 1);
    CZItem item("item");
    item.GetItemType() = HW_ITEMTYPE_IMAGE;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ::SetDlgItemTextA(loop.window, IDC_HW_NAME, "typed");
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(std::string(GetTargetPath(0, &item, nullptr)), "");
    EXPECT_STREQ(item.GetItemName(), "item");
    // Nothing is selected in the handler: "Clips" is preselected by the argument, so OK works at
    // once.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDOK)); });
    EXPECT_EQ(std::string(GetTargetPath(0, &item, const_cast<char*>("Clips"))), "\\Clips");
}

TEST_F(DialogTest, AddItemsToLibraryMakesAMissingLibraryThatTakesEveryType) {
    const std::string lib = NoLibrary();
    galtest::ListenerWindow listener;
    CZItem* items[2] = {NewItem("a", 1), NewItem("b", 2)};
    // Starts as the opposite of the expected answer, so a handler that never ran cannot pass.
    bool okAtFirst = true;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        okAtFirst = OkEnabled(dlg);
        CTreeCtrl* tree = DialogTree(dlg);
        // Nothing is preselected in the new library, so the root is chosen by hand to enable OK.
        tree->SelectItem(tree->GetRootItem());
        ::SetDlgItemTextA(dlg, IDC_HW_NAME, "clip");
        driver.Click(::GetDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(AddItemsToLibrary(items, 2, nullptr), 1);
    EXPECT_FALSE(okAtFirst) << "a new library has no folder to preselect";
    ASSERT_FALSE(galtest::g_heard.empty());
    // The first message heard has to be the announcement of the update, with the library's path.
    EXPECT_EQ(galtest::g_heard[0].message, GetLibraryWillUpdateMessage());
    EXPECT_EQ(galtest::g_heard[0].path, lib);
    {
        // This reader lives in its own block and closes its storage, so it does not hold the
        // library open during the part below.
        CZGallery read;
        ASSERT_TRUE(read.OpenFile(lib.c_str(), 0));
        EXPECT_EQ(read.GetAdopt(), 0xFFFFFFFFu);
        EXPECT_EQ(read.GetTrusty(), 0x9DAE2u);
        ASSERT_NE(read.GetItemArray(), nullptr);
        ASSERT_EQ(read.GetItemArray()->GetSize(), 2);
        for (int i = 0; i < 2; ++i) {
            CZItem* item = read.GetItemArray()->GetAt(i);
            item->TryLoadBB();
            ASSERT_EQ(item->GetBlackBoxSize(), 8u);
            // NewItem's number marks the data: item 1 starts with byte 16 and item 2 with 32, so a
            // swapped order is noticed although both now share the name "clip".
            EXPECT_EQ(static_cast<const BYTE*>(item->GetBlackBox())[0], (i + 1) * 16) << "in order";
            EXPECT_STREQ(item->GetItemName(), "clip");
        }
        read.CloseAllStorage();
        read.SetDeleteFlag();
    }
    // A library that cannot be opened: no dialog, the items destroyed, 0.
    ASSERT_TRUE(::SetFileAttributes(lib.c_str(), FILE_ATTRIBUTE_READONLY));
    // No handler is registered for the next call, so a dialog that did appear would raise this
    // count.
    int unhandled = driver.UnhandledDialogs();
    CZItem* more[1] = {NewItem("c", 3)};
    EXPECT_EQ(AddItemsToLibrary(more, 1, nullptr), 0);
    EXPECT_EQ(driver.UnhandledDialogs(), unhandled);
    ::SetFileAttributes(lib.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(DialogTest, AddToLibraryCreatesUniqueNamesAndKeepsNamesOnEscape) {
    unsigned long g = NewGallery("add");
    CreateFolder(g, "Clips", 0xFFFFFFFF, 0x9DAE7, 0);
    CZItem* item = NewItem("clip", 1);
    // A failed ASSERT leaves only the handler, not the test; this flag shows that the handler
    // reached its end.
    bool ran = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        CTreeCtrl* tree = DialogTree(dlg);
        HTREEITEM clips = FindByText(tree, nullptr, "Clips");
        ASSERT_NE(clips, nullptr);
        for (int i = 0; i < 3; ++i) {
            // Clips is selected anew each time, so that the folders become siblings and their
            // names collide: NewFolder, NewFolder1, NewFolder2.
            tree->SelectItem(clips);
            ::SendMessage(dlg, WM_COMMAND, ID_HW_FOLDER_CREATE, 0);
            // The new folder's name is being edited: Cancel ends only that.
            ::SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
            driver.PumpUntilIdle();
        }
        // Escape during a rename keeps the old name.
        HTREEITEM first = FindByText(tree, clips, "NewFolder");
        ASSERT_NE(first, nullptr);
        CEdit* edit = tree->EditLabel(first);
        ASSERT_NE(edit, nullptr);
        edit->SetWindowText("Typed");
        // Escape goes through the keyboard, while the second rename is ended by the dialog's
        // Cancel command; both must end the edit alone.
        driver.PressKey(VK_ESCAPE);
        driver.PumpUntilIdle();
        EXPECT_EQ(tree->GetItemText(first), "NewFolder");
        // Cancel during a rename keeps it as well, and the dialog open.
        edit = tree->EditLabel(first);
        ASSERT_NE(edit, nullptr);
        edit->SetWindowText("Typed");
        ::SendMessage(dlg, WM_COMMAND, IDCANCEL, 0);
        driver.PumpUntilIdle();
        EXPECT_EQ(tree->GetItemText(first), "NewFolder");
        EXPECT_TRUE(::IsWindow(dlg));
        // The item goes into the selected folder, so the selection returns to Clips before OK.
        tree->SelectItem(clips);
        ran = true;
        driver.Click(::GetDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(AddItemToHW(g, nullptr, item, nullptr, 0, nullptr), 1);
    EXPECT_TRUE(ran);
    CZFolder* clips = reinterpret_cast<CZGallery*>(g)->GetFolderByName(CString("Clips"));
    EXPECT_EQ(SubFolderNames(clips), (std::vector<std::string>{"NewFolder", "NewFolder1", "NewFolder2"}));
    ASSERT_NE(clips->GetItemArray(), nullptr);
    EXPECT_EQ(clips->GetItemArray()->GetSize(), 1);
}

TEST_F(DialogTest, OkNeedsAFolderThatTakesTheItem) {
    // A gallery whose only folder that takes items is the root.
    unsigned long g = NewGallery("rootonly");
    // Accepts every item type but has no rights at all, so it cannot take the item.
    CreateFolder(g, "Locked", 0xFFFFFFFF, 0, 0);
    // An item without a type is refused even by the root; an image needs the root to be selected,
    // since nothing is preselected.
    struct Case {
        DWORD type;
        bool selectRoot;
        bool ok;
    } cases[] = {{0, true, false}, {HW_ITEMTYPE_IMAGE, false, false}, {HW_ITEMTYPE_IMAGE, true, true}};
    for (const Case& c : cases) {
        CZItem* item = NewItem("x");
        item->GetItemType() = c.type;
        // Starts as the opposite of what the case expects, so the handler must really have set it.
        bool enabled = !c.ok;
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND dlg = loop.window;
            CTreeCtrl* tree = DialogTree(dlg);
            EXPECT_FALSE(OkEnabled(dlg));
            if (c.selectRoot)
                tree->SelectItem(tree->GetRootItem());
            enabled = OkEnabled(dlg);
            driver.Click(::GetDlgItem(dlg, IDCANCEL));
        });
        // Clears the current folder before each case, so the dialog opens without a preselected
        // folder and OK starts disabled.
        reinterpret_cast<CZGallery*>(g)->SetCurrentFolderNull();
        // Cancel comes back as IDCANCEL, where a finished add answers 1.
        EXPECT_EQ(AddItemToHW(g, nullptr, item, nullptr, 0, nullptr), IDCANCEL);
        EXPECT_EQ(enabled, c.ok) << c.type << " " << c.selectRoot;
    }
}

TEST_F(DialogTest, ManyItemsTakeOneNameAndAnnotationInOrder) {
    unsigned long g = NewGallery("many");
    CreateFolder(g, "Clips", 0xFFFFFFFF, 0x9DAE7, 0);
    CZItem* items[3] = {NewItem("a", 1), NewItem("b", 2), NewItem("c", 3)};
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        CTreeCtrl* tree = DialogTree(dlg);
        tree->SelectItem(FindByText(tree, nullptr, "Clips"));
        ::SetDlgItemTextA(dlg, IDC_HW_NAME, "Shared");
        ::SetDlgItemTextA(dlg, IDC_HW_ANNOTATION, "note");
        driver.Click(::GetDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(AddItemToHW(g, nullptr, items, 3, nullptr, 0, nullptr), 1);
    CZFolder* clips = reinterpret_cast<CZGallery*>(g)->GetFolderByName(CString("Clips"));
    ASSERT_NE(clips->GetItemArray(), nullptr);
    ASSERT_EQ(clips->GetItemArray()->GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        CZItem* item = clips->GetItemArray()->GetAt(i);
        item->TryLoadBB();
        ASSERT_EQ(item->GetBlackBoxSize(), 8u);
        // The data still tells the items apart once the names are equal: first bytes 16, 32 and 48
        // in the order they were passed.
        EXPECT_EQ(static_cast<const BYTE*>(item->GetBlackBox())[0], (i + 1) * 16) << "in order";
        EXPECT_STREQ(item->GetItemName(), "Shared");
        EXPECT_STREQ(item->GetAnnotation(), "note");
    }
    // Loading the items' data opened the folder's storage, so it is closed again.
    clips->CloseStorage(1);
}

TEST_F(DialogTest, AnotherProgramsWriteRefillsTheTree) {
    unsigned long g = NewGallery("shared");
    CreateFolder(g, "Clips", 0xFFFFFFFF, 0x9DAE7, 0);
    CZItem* item = NewItem("x");
    bool refilled = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        // Another gallery object over the same file adds a folder.
        {
            CZGallery other;
            ASSERT_TRUE(other.OpenFile(path.c_str(), 1));
            other.AddFolder(new CZFolder("FromElsewhere", 0x9DAE7, 0xFFFFFFFF, 0), 1);
            other.SetModified(1);
            SaveGalleryFile(&other, nullptr);
            // Closed before the message is sent, so the dialog reads a finished file.
            other.CloseAllStorage();
            other.SetDeleteFlag();
        }
        ATOM atom = GlobalAddAtom(path.c_str());
        // The token of another program (pid high, serial low).
        LPARAM token = static_cast<LPARAM>((static_cast<LONGLONG>(1) << 32) | 5);
        // The send is synchronous, so the tree can be searched for the new folder right
        // afterwards.
        EXPECT_EQ(::SendMessage(dlg, GetFileUpdateMessage(), atom, token), 1);
        GlobalDeleteAtom(atom);
        refilled = FindByText(DialogTree(dlg), nullptr, "FromElsewhere") != nullptr;
        driver.Click(::GetDlgItem(dlg, IDCANCEL));
    });
    AddItemToHW(g, nullptr, item, nullptr, 0, nullptr);
    EXPECT_TRUE(refilled);
}

TEST_F(DialogTest, SortWritesTheOrderOnlyOnOk) {
    unsigned long g = NewGallery("sort");
    AddItems(g, "F", {"b", "a"});
    SetCurrentGallery(g, "F");
    CZGalleryDoc* doc = Doc();
    // Cancel runs first and must leave the order alone; the second round then starts from the same
    // kind of list.
    for (bool ok : {false, true}) {
        HWState& s = GetHWState();
        s.sortOrder.RemoveAll();
        // Empty key slots are skipped, so the order holds the indexes of the named keys and may
        // have gaps.
        for (INT_PTR i = 0; i < doc->GetKeys().GetSize(); ++i)
            if (!doc->GetKeys()[i].IsEmpty())
                s.sortOrder.Add(static_cast<UINT>(i));
        ASSERT_GE(s.sortOrder.GetSize(), 2);
        std::vector<UINT> order(static_cast<size_t>(s.sortOrder.GetSize()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = s.sortOrder[static_cast<INT_PTR>(i)];
        std::vector<UINT> before = order;
        CSortDlg dlg(nullptr);
        // The dialog works on the vector's own memory, so the vector must outlive DoModal and must
        // not be resized meanwhile.
        dlg.m_pOrder = order.data();
        dlg.m_nOrder = static_cast<int>(order.size());
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND list = ::GetDlgItem(loop.window, IDC_HW_SORT_LIST);
            // Move the first key to the end, as a drag would.
            char text[64] = {0};
            ::SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
            ::SendMessage(list, LB_DELETESTRING, 0, 0);
            ::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
            driver.Click(::GetDlgItem(loop.window, ok ? IDOK : IDCANCEL));
        });
        {
            HINSTANCE old = AfxGetResourceHandle();
            // DoModal is called directly here, so the dialog's template has to be looked up in the
            // gallery module; the old handle is restored afterwards.
            AfxSetResourceHandle(GetGalleryModule());
            dlg.DoModal();
            AfxSetResourceHandle(old);
        }
        if (!ok) {
            EXPECT_EQ(order, before) << "Cancel leaves the order";
        } else {
            // The expected order is the old one with its first key moved to the end: {0, 1, 2}
            // becomes {1, 2, 0}.
            std::vector<UINT> moved(before.begin() + 1, before.end());
            moved.push_back(before[0]);
            EXPECT_EQ(order, moved);
        }
    }
}

TEST_F(DialogTest, Snapshots) {
    unsigned long g = NewGallery("Media");
    CreateFolder(g, "Clips", 0xFFFFFFFF, 0x9DAE7, 0);
    CreateFolder(g, "Clips\\Intro", 0xFFFFFFFF, 0x9DAE7, 0);
    CreateFolder(g, "Stills", 0xFFFFFFFF, 0x9DAE7, 0);
    // Only the saving of the pictures is checked; what they show is not compared with anything.
    std::string dir = kntest::ScratchFolder("snapshots");
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_TRUE(driver.SaveSnapshot(loop.window, dir + "/add-to-library.png"));
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    AddItemToHW(g, nullptr, NewItem("Sunset"), nullptr, 0, nullptr);
    CPreferencesDlg prefs(nullptr);
    // The fields are set before DoModal, so the dialog opens with these choices already shown.
    prefs.m_nSizeIndex = 2;
    prefs.m_bShowName = 1;
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_TRUE(driver.SaveSnapshot(loop.window, dir + "/preferences.png"));
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    HINSTANCE old = AfxGetResourceHandle();
    AfxSetResourceHandle(GetGalleryModule());
    prefs.DoModal();
    AfxSetResourceHandle(old);
}
