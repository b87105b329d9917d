// The Add To Library, Sort and Preferences dialogs, run as the host calls
// and the item views run them.

#include "gallery/windows/tests/WindowFixture.h"

#include "gallery/windows/GalleryDialogs.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "platform/kernel/Atoms.h"

using namespace galwin;

namespace {

CTreeCtrl* DialogTree(HWND dlg) {
    static CTreeCtrl tree;
    tree.m_hWnd = ::GetDlgItem(dlg, IDC_HW_FOLDER_TREE);
    return &tree;
}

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
    if (f && f->GetFolderList())
        for (POSITION pos = f->GetFolderList()->GetHeadPosition(); pos;)
            names.emplace_back(f->GetFolderList()->GetNext(pos)->GetFolderName());
    return names;
}

} // namespace

class DialogTest : public WindowTest {};

TEST_F(DialogTest, AddToLibraryCreatesUniqueNamesAndKeepsNamesOnEscape) {
    unsigned long g = NewGallery("add");
    CreateFolder(g, "Clips", 0xFFFFFFFF, 0x9DAE7, 0);
    CZItem* item = NewItem("clip", 1);
    bool ran = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        CTreeCtrl* tree = DialogTree(dlg);
        HTREEITEM clips = FindByText(tree, nullptr, "Clips");
        ASSERT_NE(clips, nullptr);
        for (int i = 0; i < 3; ++i) {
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
    CreateFolder(g, "Locked", 0xFFFFFFFF, 0, 0);
    struct Case {
        DWORD type;
        bool selectRoot;
        bool ok;
    } cases[] = {{0, true, false}, {HW_ITEMTYPE_IMAGE, false, false}, {HW_ITEMTYPE_IMAGE, true, true}};
    for (const Case& c : cases) {
        CZItem* item = NewItem("x");
        item->GetItemType() = c.type;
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
        reinterpret_cast<CZGallery*>(g)->SetCurrentFolderNull();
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
        EXPECT_EQ(static_cast<const BYTE*>(item->GetBlackBox())[0], (i + 1) * 16) << "in order";
        EXPECT_STREQ(item->GetItemName(), "Shared");
        EXPECT_STREQ(item->GetAnnotation(), "note");
    }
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
            other.CloseAllStorage();
            other.SetDeleteFlag();
        }
        ATOM atom = GlobalAddAtom(path.c_str());
        // The token of another program (pid high, serial low).
        LPARAM token = static_cast<LPARAM>((static_cast<LONGLONG>(1) << 32) | 5);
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
    for (bool ok : {false, true}) {
        HWState& s = GetHWState();
        s.sortOrder.RemoveAll();
        for (INT_PTR i = 0; i < doc->GetKeys().GetSize(); ++i)
            if (!doc->GetKeys()[i].IsEmpty())
                s.sortOrder.Add(static_cast<UINT>(i));
        ASSERT_GE(s.sortOrder.GetSize(), 2);
        std::vector<UINT> order(static_cast<size_t>(s.sortOrder.GetSize()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = s.sortOrder[static_cast<INT_PTR>(i)];
        std::vector<UINT> before = order;
        CSortDlg dlg(nullptr);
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
            AfxSetResourceHandle(GetGalleryModule());
            dlg.DoModal();
            AfxSetResourceHandle(old);
        }
        if (!ok) {
            EXPECT_EQ(order, before) << "Cancel leaves the order";
        } else {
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
    std::string dir = kntest::ScratchFolder("snapshots");
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_TRUE(driver.SaveSnapshot(loop.window, dir + "/add-to-library.png"));
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    AddItemToHW(g, nullptr, NewItem("Sunset"), nullptr, 0, nullptr);
    CPreferencesDlg prefs(nullptr);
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
