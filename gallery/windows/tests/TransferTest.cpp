// Items and folders on the move: reordering inside a view, what a view and
// the tree accept while data is dragged over them, dropped records and
// files (hostile ones too), the search, folder transfers in the tree and
// the clipboard gallery.

#include "gallery/windows/tests/WindowFixture.h"
#include "gallery/windows/tests/DragData.h"

#include "gallery/core/ItemTypes.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "gallery/windows/ItemTransfer.h"
#include "platform/kernel/Memory.h"
#include "platform/mfc/CSharedFile.h"
#include "platform/user/Drops.h"
#include "platform/com/DragTesting.h"
#include "platform/user/controls/ImageList.h"

using namespace galwin;

namespace {

// Lists item names in array order, calling TryLoadBB on each item before asking for its name. A
// null folder or one without an item array gives an empty list.
std::vector<std::string> Names(CZFolder* f) {
    std::vector<std::string> names;
    if (f && f->GetItemArray())
        for (INT_PTR i = 0; i < f->GetItemArray()->GetSize(); ++i) {
            CZItem* item = f->GetItemArray()->GetAt(i);
            item->TryLoadBB();
            names.emplace_back(item->GetItemName());
        }
    return names;
}

// Lists the direct sub-folders in list order, without going deeper. GetNext returns the current
// entry and moves `pos` on, and the loop ends when `pos` becomes null. A null folder gives an
// empty list, just like a folder with no children.
std::vector<std::string> SubNames(CZFolder* f) {
    std::vector<std::string> names;
    if (f && f->GetFolderList())
        for (POSITION pos = f->GetFolderList()->GetHeadPosition(); pos;)
            names.emplace_back(f->GetFolderList()->GetNext(pos)->GetFolderName());
    return names;
}

// The host that takes every file but the ones named "refused".
int FileHost(unsigned long code, unsigned long gallery, long param, void* data) {
    // The call is recorded before anything is decided, so refused files appear in the record as
    // well.
    RecordingProc(code, gallery, param, data);
    if (code != 0x400000)
        return 1;
    // With code 0x400000 the `gallery` argument is not a gallery handle but a pointer to the file
    // name.
    std::string file = reinterpret_cast<const char*>(gallery);
    if (file.find("refused") != std::string::npos)
        return 0;
    CZGalleryDoc* doc = FindGalleryDoc();
    // Accepting a file means that the host itself adds an item to the current folder and returns
    // 1. Returning 0 reports the file as refused.
    doc->GetCurrentFolder()->AddItem(NewItem(file.c_str()), 1);
    return 1;
}

} // namespace

TEST(DropFileList, HostileBlocksGiveNoNames) {
    std::u16string wide = u"C:\\a.avi";
    std::vector<BYTE> w;
    // The first added zero unit ends the name and the second is the empty name that ends the list.
    // Each unit is stored low byte first, as UTF-16 is on Windows.
    for (char16_t c : wide + std::u16string(1, 0) + std::u16string(1, 0)) {
        w.push_back(static_cast<BYTE>(c & 0xFF));
        w.push_back(static_cast<BYTE>(c >> 8));
    }
    // The lengths are given because the texts contain zero bytes: 10 + 1 + 10 + 1 + 1 = 23 for the
    // first. With the wide flag, the four bytes "ab\0\0" are just two units, a one-character name
    // and its terminator, so the closing empty name is missing. The offset 4 and the six-byte
    // block both conflict with the 20-byte DROPFILES header.
    struct Case {
        const char* name;
        std::vector<BYTE> block;
        bool ok;
        std::vector<std::string> names;
    } cases[] = {
        {"narrow",
         DropList(Narrow(std::string("/tmp/a.avi\0/tmp/b.wav\0\0", 23)), FALSE),
         true,
         {"/tmp/a.avi", "/tmp/b.wav"}},
        {"wide", DropList(w, TRUE), true, {"C:\\a.avi"}},
        {"no terminator", DropList(Narrow("/tmp/a.avi"), FALSE), false, {}},
        {"one name without the empty one",
         DropList(Narrow(std::string("/tmp/a.avi\0", 11)), FALSE),
         false,
         {}},
        {"narrow list with the wide flag", DropList(Narrow(std::string("ab\0\0", 4)), TRUE), false, {}},
        {"offset past the end", DropList(Narrow(std::string("a\0\0", 3)), FALSE, 4000), false, {}},
        {"offset inside the header", DropList(Narrow(std::string("a\0\0", 3)), FALSE, 4), false, {}},
        {"short header", std::vector<BYTE>(6, 0), false, {}},
    };
    for (const Case& c : cases) {
        // The vector starts with an entry so that a reader which fails without clearing its output
        // is noticed: a rejected block must leave no names behind.
        std::vector<std::string> names{"stale"};
        EXPECT_EQ(gallery::ReadDropFileList(c.block.data(), c.block.size(), names), c.ok) << c.name;
        EXPECT_EQ(names, c.names) << c.name;
    }
}

TEST_F(WindowTest, MoveSelectionTable) {
    // The moved items stay in their own order. Drop 3 puts A and C behind D, at indices 2 and 3;
    // drop 0 puts them at 0 and 1. Drop 2 lands on C, itself selected, and the pair ends up at 1
    // and 2. Moving the whole folder changes nothing.
    struct Case {
        std::vector<UINT> selected;
        int drop;
        std::vector<std::string> after;
    } cases[] = {
        {{0, 2}, 3, {"B", "D", "A", "C"}},
        {{0, 2}, 0, {"A", "C", "B", "D"}},
        {{0, 2}, 2, {"B", "A", "C", "D"}},
        {{0, 1, 2, 3}, 1, {"A", "B", "C", "D"}},
    };
    unsigned long g = NewGallery("move");
    AddItems(g, "F", {"A", "B", "C", "D"});
    SetCurrentGallery(g, "F");
    MakeWindow();
    SelectFolder(g, "F");
    CZFolder* f = Doc()->GetCurrentFolder();
    for (const Case& c : cases) {
        // Back to A, B, C, D.
        for (const char* name : {"A", "B", "C", "D"})
            for (INT_PTR i = 0; i < f->GetItemArray()->GetSize(); ++i)
                if (f->GetItemArray()->GetAt(i)->GetItemName() == name) {
                    // Each name in turn is taken out and put at the end, so four rounds sort the
                    // array. From B,D,A,C it goes to B,D,C,A, then D,C,A,B, then D,A,B,C and
                    // finally A,B,C,D. The pointer is fetched before RemoveAt because the slot
                    // holds another item afterwards.
                    CZItem* item = f->GetItemArray()->GetAt(i);
                    f->GetItemArray()->RemoveAt(i);
                    f->GetItemArray()->Add(item);
                    break;
                }
        // An item carries its own index besides its place in the array, and the rebuild above
        // touched the array alone. The two have to agree before the next move, and the loop after
        // the move checks that they still do.
        for (INT_PTR i = 0; i < f->GetItemArray()->GetSize(); ++i)
            CZFolderAccess::SetIndex(f->GetItemArray()->GetAt(i), static_cast<int>(i));
        Thumbs()->ClearSelection();
        for (UINT i : c.selected)
            Thumbs()->AddToSelection(static_cast<int>(i));
        EXPECT_EQ(Thumbs()->MoveSelectionTo(c.drop), 1);
        EXPECT_EQ(Names(f), c.after) << c.drop;
        for (INT_PTR i = 0; i < f->GetItemArray()->GetSize(); ++i)
            EXPECT_EQ(f->GetItemArray()->GetAt(i)->GetIndex(), i);
    }
}

TEST_F(WindowTest, WhatTheThumbnailViewAccepts) {
    RegisterDropFormat("Kinovia_Test_Hoard", "Kinovia_Test_Hoard_Header", "Quarro_Hoard_Internal");
    // The format ids are fetched after the names are registered, so the offers below use the ids
    // that belong to these names.
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    unsigned long g = NewGallery("accept");
    // Images is the folder selected below, and its types lack HW_ITEMTYPE_FILEPATH, which Files
    // has. The file drag therefore starts over a folder that does not take files itself.
    CreateFolder(g, "Images", HW_ITEMTYPE_IMAGE, 0xFFFFFFFF & ~0x60000u, 0);
    CreateFolder(g, "Files", HW_ITEMTYPE_FILEPATH | HW_ITEMTYPE_IMAGE, 0xFFFFFFFF & ~0x60000u, 0);
    SetCurrentGallery(g, "Images");
    MakeWindow();
    SelectFolder(g, "Images");
    CZItemView* v = Thumbs();
    CPoint at(20, 20);

    CZItem* image = NewItem("pic");
    std::vector<BYTE> header = Record({image}, 2);
    // Another program's name in the header.
    CZFolder foreign("Other Program", 0, HW_ITEMTYPE_IMAGE, 0);
    std::vector<BYTE> foreignHeader = Written(foreign, 2);

    Offer own{{formats.header, header}};
    Offer other{{formats.header, foreignHeader}};
    Offer files{{CF_HDROP, DropList(Narrow(std::string("/tmp/x.png\0\0", 12)), FALSE)}};
    EXPECT_EQ(v->OnDragEnter(&own.data, 0, at), DROPEFFECT_COPY);
    EXPECT_EQ(v->OnDragEnter(&other.data, 0, at), DROPEFFECT_NONE);
    // Files over a folder without file items: copy only because another
    // gallery's root takes items (the drop switches to it).
    EXPECT_EQ(v->OnDragEnter(&files.data, 0, at), DROPEFFECT_COPY);
    // Format 2 alone shows copy, but its drop adds nothing.
    v->OnDragEnter(&own.data, 0, at);
    EXPECT_FALSE(v->OnDrop(&own.data, DROPEFFECT_COPY, at));
    EXPECT_TRUE(Names(Doc()->GetCurrentFolder()).empty());
    v->OnDragLeave();
    // Writing the record did not take the item over, so it still belongs to the test and is
    // deleted here.
    delete image;
}

TEST_F(WindowTest, DroppedRecordsAndDamagedOnes) {
    RegisterDropFormat("Kinovia_Test_Hoard", "Kinovia_Test_Hoard_Header", "Quarro_Hoard_Internal");
    gallery::DropFormats formats = gallery::DropFormats::Registered();
    unsigned long g = NewGallery("records");
    AddItems(g, "F", {"old"});
    SetCurrentGallery(g, "F");
    MakeWindow();
    SelectFolder(g, "F");
    CZItemView* v = Thumbs();
    CPoint at(20, 20);
    CZItem* a = NewItem("a", 7);
    CZItem* b = NewItem("b", 8);
    // Form 3 goes out as the full record and form 2 as the header. Both are plain bytes, so the
    // items can be deleted before the offers are built.
    std::vector<BYTE> full = Record({a, b}, 3);
    std::vector<BYTE> header = Record({a, b}, 2);
    delete a;
    delete b;

    // A damaged record: cut short, and garbage.
    std::vector<BYTE> cut(full.begin(), full.begin() + static_cast<long>(full.size() / 2));
    std::vector<BYTE> garbage(64, 0xEE);
    // The header stays intact in both rounds, so the damage lies in the full record alone. The
    // drop must return false and leave the folder with "old": even if the first half of the cut
    // record holds a readable item, it may not be added.
    for (const auto& bad : {cut, garbage}) {
        Offer offer{{formats.header, header}, {formats.full, bad}};
        v->OnDragEnter(&offer.data, 0, at);
        EXPECT_FALSE(v->OnDrop(&offer.data, DROPEFFECT_COPY, at));
        EXPECT_EQ(Names(Doc()->GetCurrentFolder()), std::vector<std::string>{"old"});
    }
    Offer good{{formats.header, header}, {formats.full, full}};
    v->OnDragEnter(&good.data, 0, at);
    EXPECT_TRUE(v->OnDrop(&good.data, DROPEFFECT_COPY, at));
    // Dropped items go behind the existing one, at indices 1 and 2, and the selection moves to
    // exactly those two.
    EXPECT_EQ(Names(Doc()->GetCurrentFolder()), (std::vector<std::string>{"old", "a", "b"}));
    EXPECT_EQ(Selection(), (std::vector<UINT>{1, 2}));
    CZItem* dropped = Doc()->GetCurrentFolder()->GetItemArray()->GetAt(1);
    EXPECT_EQ(dropped->GetCacheSize(), SolidDib(40, 30, 0).size()) << "the thumbnail came along";
}

TEST_F(WindowTest, ShellFilesThroughTheHost) {
    unsigned long g = NewGallery("files");
    CreateFolder(g, "F", HW_ITEMTYPE_FILEPATH | HW_ITEMTYPE_IMAGE, 0xFFFFFFFF & ~0x60000u, 0);
    AddItems(g, "F", {"old"});
    SetCurrentGallery(g, "F");
    // FileHost passes each call on to RecordingProc, so calls are still recorded while it decides
    // which files are taken.
    RegisterGlobalProc(FileHost);
    MakeWindow();
    SelectFolder(g, "F");
    CZItemView* v = Thumbs();
    ASSERT_TRUE(driver.DropFiles(v->m_hWnd, 20, 20, {"/tmp/one.png", "/tmp/refused.png", "/tmp/two.png"}));
    driver.PumpUntilIdle();
    // A refusal in the middle of the list does not stop the rest: two.png is added after
    // refused.png was turned down, and the one message box names just the refused file.
    EXPECT_EQ(Names(Doc()->GetCurrentFolder()),
              (std::vector<std::string>{"old", "/tmp/one.png", "/tmp/two.png"}));
    EXPECT_EQ(Selection(), (std::vector<UINT>{1, 2}));
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text,
              "Cannot accept /tmp/refused.png. It may be corrupt or an invalid format.");
    ASSERT_TRUE(driver.DropFiles(v->m_hWnd, 20, 20, {"/tmp/refused2.png"}));
    driver.PumpUntilIdle();
    // The selection of 1 and 2 from the first drop is gone although nothing was added: after a
    // drop the selection holds the new items, and here there are none.
    EXPECT_TRUE(Selection().empty());
}

TEST_F(WindowTest, Search) {
    unsigned long g = NewGallery("search");
    AddItems(g, "F", {"one", "xAByz", "three"});
    AddItems(g, "G", {"ab in G"});
    SetCurrentGallery(g, "F");
    MakeWindow();
    SelectFolder(g, "F");
    CZItemView* v = Thumbs();
    // The command works as a switch. The first one opens the dialog and stores it in the window
    // state, from where the test fetches it; the same command at the end closes it.
    v->SendMessage(WM_COMMAND, ID_HW_SEARCH);
    driver.PumpUntilIdle();
    auto* dlg = static_cast<CFindReplaceDialog*>(GetHWState().searchDialog);
    ASSERT_NE(dlg, nullptr);
    // Plays the part of the find dialog, which reports to its owner with the registered
    // FINDMSGSTRING message and its FINDREPLACE structure in lParam. Without FR_DOWN the search
    // goes up. The text is copied into the dialog's own buffer and must fit there.
    auto find = [&](const char* text, bool down) {
        std::strcpy(dlg->m_fr.lpstrFindWhat, text);
        dlg->m_fr.Flags = FR_FINDNEXT | (down ? FR_DOWN : 0);
        return v->SendMessage(::RegisterWindowMessageA(FINDMSGSTRING), 0,
                              reinterpret_cast<LPARAM>(&dlg->m_fr));
    };
    // Up with nothing selected starts at the last item.
    v->ClearSelection();
    // "one" at index 0 contains an "e" as well, so the hit at index 2 shows that the search began
    // at the end and not at the top.
    EXPECT_EQ(find("e", false), 1);
    EXPECT_EQ(Selection(), std::vector<UINT>{2});
    // Other letter case is found.
    v->ClearSelection();
    EXPECT_EQ(find("ab", true), 1);
    EXPECT_EQ(Selection(), std::vector<UINT>{1});
    // The next hit is in another folder, which becomes current first.
    EXPECT_EQ(find("ab", true), 1);
    EXPECT_STREQ(Doc()->GetCurrentFolder()->GetFolderName(), "G");
    EXPECT_EQ(Selection(), std::vector<UINT>{0});
    EXPECT_TRUE(driver.MessageBoxes().empty());
    // The command again closes the dialog.
    v->SendMessage(WM_COMMAND, ID_HW_SEARCH);
    EXPECT_EQ(GetHWState().searchDialog, nullptr);
}

TEST_F(WindowTest, SearchDownFromTheLastItemOfTheOnlyFolder) {
    unsigned long g = NewGallery("only");
    AddItems(g, "F", {"one", "two ab"});
    SetCurrentGallery(g, "F");
    MakeWindow();
    SelectFolder(g, "F");
    CZItemView* v = Thumbs();
    v->SendMessage(WM_COMMAND, ID_HW_SEARCH);
    driver.PumpUntilIdle();
    auto* dlg = static_cast<CFindReplaceDialog*>(GetHWState().searchDialog);
    ASSERT_NE(dlg, nullptr);
    // The selected item "two ab" matches the text itself, but the search starts behind it. Nothing
    // follows and there is no other folder, so it ends with a message instead of wrapping round to
    // the same item.
    v->SelectRange(1, 1, FALSE);
    std::strcpy(dlg->m_fr.lpstrFindWhat, "ab");
    dlg->m_fr.Flags = FR_FINDNEXT | FR_DOWN;
    // The result is 1 even though nothing was found, so it does not tell a hit from a miss; the
    // selection and the message box do.
    EXPECT_EQ(
        v->SendMessage(::RegisterWindowMessageA(FINDMSGSTRING), 0, reinterpret_cast<LPARAM>(&dlg->m_fr)), 1);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "The search has reach the last thumbnail in the folder.");
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Search");
    EXPECT_EQ(Selection(), std::vector<UINT>{1});
    // Closing the dialog forgets it.
    dlg->m_fr.Flags = FR_DIALOGTERM;
    EXPECT_EQ(
        v->SendMessage(::RegisterWindowMessageA(FINDMSGSTRING), 0, reinterpret_cast<LPARAM>(&dlg->m_fr)), 1);
    EXPECT_EQ(GetHWState().searchDialog, nullptr);
    // The message above merely told the view that the dialog is closing, and the window still
    // exists, so the test destroys it. CFindReplaceDialog deletes itself when its window goes, so
    // `dlg` must not be used afterwards.
    dlg->DestroyWindow();
}

// Setup builds the folder tree and the window, At turns a path into a folder, and Run carries out
// one transfer between two paths. Paths are looked up again for each step, since a transfer
// changes where folders are.
class TransferTest : public WindowTest {
public:
    // Parent P with children A, B (and A with a child A1), each folder with
    // every folder right.
    unsigned long Setup(const std::string& file, DWORD trusty = 0x9DAE7) {
        unsigned long g = NewGallery(file);
        CreateFolder(g, "P", 0xFFFFFFFF, trusty, 0);
        CreateFolder(g, "P\\A", 0xFFFFFFFF, trusty, 0);
        CreateFolder(g, "P\\A\\A1", 0xFFFFFFFF, trusty, 0);
        CreateFolder(g, "P\\B", 0xFFFFFFFF, trusty, 0);
        // T has the same rights as the others except HW_TRUSTY_SAVE, so its permission word
        // differs from that of the folders copied into it, and a copy shows which of the two words
        // it took.
        CreateFolder(g, "T", 0xFFFFFFFF, 0x9DAE7 & ~HW_TRUSTY_SAVE, 0);
        AddItems(g, "P\\A", {"clip"});
        SetCurrentGallery(g, "P");
        MakeWindow();
        return g;
    }
    // SplitGalleryPath leaves the parts in the shared list GalleryPathNames and returns the
    // position of the first. For "P\A", GetNext takes "P" and moves `pos` to "A", which
    // GetSubFolder then follows. A path that does not exist gives null.
    CZFolder* At(unsigned long g, const char* path) {
        POSITION pos = SplitGalleryPath(path);
        CString first = GalleryPathNames().GetNext(pos);
        return reinterpret_cast<CZGallery*>(g)->GetSubFolder(first, pos);
    }
    // Puts the tree into the state it has after a drop, with source, target and selection set, and
    // then sends the menu command as if it had been chosen. Both folders must already be shown in
    // the tree, since FindItem supplies their handles.
    void Run(unsigned long g, const char* source, const char* target, UINT command) {
        Tree()->m_hDragSource = Tree()->FindItem(At(g, source));
        Tree()->m_hDropTarget = Tree()->FindItem(At(g, target));
        Tree()->GetTreeCtrl().SelectItem(Tree()->m_hDropTarget);
        Tree()->SendMessage(WM_COMMAND, command);
        driver.PumpUntilIdle();
    }
};

TEST_F(TransferTest, TransferTable) {
    // The steps build on each other: each one starts from the folder order that the one before
    // left, so they cannot be rearranged.
    unsigned long g = Setup("transfer");
    // Copy Here into the own parent: a unique name and message 41989.
    Run(g, "P\\A", "P", ID_HW_DROP_COPY);
    EXPECT_EQ(SubNames(At(g, "P")), (std::vector<std::string>{"A", "B", "A1"}));
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Renaming the folder A (on the Clipboard) as A1.");
    EXPECT_EQ(Names(At(g, "P\\A1")), std::vector<std::string>{"clip"}) << "items came along";
    // Just the copied folder itself is renamed; its child keeps the name A1, which now also
    // belongs to its parent.
    EXPECT_EQ(SubNames(At(g, "P\\A1")), std::vector<std::string>{"A1"}) << "and sub-folders";
    // Move Here into the own parent keeps the name and goes last.
    Run(g, "P\\A", "P", ID_HW_DROP_MOVE);
    EXPECT_EQ(SubNames(At(g, "P")), (std::vector<std::string>{"B", "A1", "A"}));
    // The count is still 1 from the copy, so the move showed no renaming message: a folder moved
    // within its own parent does not clash with itself.
    EXPECT_EQ(driver.MessageBoxes().size(), 1u);
    // Move Before onto the first child goes first.
    Run(g, "P\\A", "P\\B", ID_HW_DROP_MOVE_BEFORE);
    EXPECT_EQ(SubNames(At(g, "P")), (std::vector<std::string>{"A", "B", "A1"}));
    // Onto a descendant: nothing.
    Run(g, "P", "P\\A\\A1", ID_HW_DROP_MOVE);
    EXPECT_EQ(SubNames(At(g, "P")), (std::vector<std::string>{"A", "B", "A1"}));
    // A copy into an ordinary folder takes the target's permission word in
    // every folder.
    Run(g, "P\\A", "T", ID_HW_DROP_COPY);
    EXPECT_EQ(At(g, "T\\A")->GetTrusty(), At(g, "T")->GetTrusty());
    EXPECT_EQ(At(g, "T\\A\\A1")->GetTrusty(), At(g, "T")->GetTrusty());
    // All of it is in the file.
    CZGallery again;
    // A second gallery object opens the file, so the folder it finds was read from disk and not
    // from the gallery held in memory.
    ASSERT_TRUE(again.OpenFile(path.c_str(), 0));
    POSITION pos = SplitGalleryPath("T\\A\\A1");
    CString first = GalleryPathNames().GetNext(pos);
    EXPECT_NE(again.GetSubFolder(first, pos), nullptr);
    again.SetDeleteFlag();
}

TEST_F(TransferTest, CopyIntoTheLibraryTakesItsRights) {
    // The library file is the gallery the window shows.
    path = std::string(GetLibraryPath());
    unsigned long g = CreateGallery("Media Library", path.c_str(), 0xFFFFFFFF, 0x9DAE2, 0);
    // Folders gain the library's rights and types.
    CreateFolder(g, "Src", 0x4, HW_TRUSTY_COPY_FOLDER, 0);
    CreateFolder(g, "Src\\Inner", 0x4, 0, 0);
    CreateFolder(g, "Lib", 0xFFFFFFFF, 0x9DAE7, 0);
    SetCurrentGallery(g, "Lib");
    MakeWindow();
    Run(g, "Src", "Lib", ID_HW_DROP_COPY);
    for (const char* p : {"Lib\\Src", "Lib\\Src\\Inner"}) {
        // This has to stop the test when the folder is missing, because the next lines call
        // methods on it.
        ASSERT_NE(At(g, p), nullptr) << p;
        EXPECT_EQ(At(g, p)->GetTrusty(), 0x9DAE7u) << p;
        EXPECT_EQ(At(g, p)->GetAdopt(), 0x387Fu) << p;
    }
}

TEST_F(TransferTest, FolderDragEffects) {
    CZFolder target("t", 0xFFFFFFFF, 0xFFFFFFFF, 0), source("s", 0, 0x4, 0);
    // A copy needs HW_TRUSTY_COPY_FOLDER on the source, and the target must have
    // HW_TRUSTY_ADD_ITEM. If the source may also be deleted, Ctrl copies, Shift moves, Shift wins
    // over Ctrl, and no key gives no effect. Without the delete right a move is impossible, so the
    // effect is a copy even with Shift held.
    struct Case {
        DWORD sourceTrusty, targetTrusty, keys;
        DROPEFFECT effect;
    } cases[] = {
        {HW_TRUSTY_DELETE_ITEM | HW_TRUSTY_COPY_FOLDER, HW_TRUSTY_ADD_ITEM, 0, DROPEFFECT_NONE},
        {HW_TRUSTY_DELETE_ITEM | HW_TRUSTY_COPY_FOLDER, HW_TRUSTY_ADD_ITEM, MK_CONTROL, DROPEFFECT_COPY},
        {HW_TRUSTY_DELETE_ITEM | HW_TRUSTY_COPY_FOLDER, HW_TRUSTY_ADD_ITEM, MK_SHIFT, DROPEFFECT_MOVE},
        {HW_TRUSTY_DELETE_ITEM | HW_TRUSTY_COPY_FOLDER, HW_TRUSTY_ADD_ITEM, MK_SHIFT | MK_CONTROL,
         DROPEFFECT_MOVE},
        {HW_TRUSTY_COPY_FOLDER, HW_TRUSTY_ADD_ITEM, 0, DROPEFFECT_COPY},
        {HW_TRUSTY_COPY_FOLDER, HW_TRUSTY_ADD_ITEM, MK_SHIFT, DROPEFFECT_COPY},
        {HW_TRUSTY_DELETE_ITEM | HW_TRUSTY_COPY_FOLDER, 0, MK_CONTROL, DROPEFFECT_NONE},
        {HW_TRUSTY_DELETE_ITEM, HW_TRUSTY_ADD_ITEM, MK_CONTROL, DROPEFFECT_NONE},
    };
    for (const Case& c : cases) {
        // GetTrusty returns a reference, so assigning to it changes the folder itself; GetAdopt is
        // used the same way further down.
        source.GetTrusty() = c.sourceTrusty;
        target.GetTrusty() = c.targetTrusty;
        EXPECT_EQ(CZTreeView::FolderDragEffect(&source, &target, c.keys, FALSE), c.effect)
            << std::hex << c.sourceTrusty << " " << c.targetTrusty << " " << c.keys;
    }
    // Types the target does not take are refused; a right drag moves.
    source.GetTrusty() = HW_TRUSTY_COPY_FOLDER;
    // The source has type 0x4 and the target now takes just 0x2. They share no bit, so the copy is
    // refused despite the right to copy. The right drag after it gives a move with the same types
    // and without a delete right on the source.
    target.GetAdopt() = 0x2;
    EXPECT_EQ(CZTreeView::FolderDragEffect(&source, &target, MK_CONTROL, FALSE), DROPEFFECT_NONE);
    EXPECT_EQ(CZTreeView::FolderDragEffect(&source, &target, 0, TRUE), DROPEFFECT_MOVE);
}

TEST_F(TransferTest, AFolderDraggedWithItsPictureCopiesWithCtrl) {
    unsigned long g = Setup("image");
    CTreeCtrl& tree = Tree()->GetTreeCtrl();
    // The children have no rectangle while P is collapsed, so it is expanded before their
    // positions are asked for.
    tree.Expand(Tree()->FindItem(At(g, "P")), TVE_EXPAND);
    driver.PumpUntilIdle();
    CRect a, b;
    ASSERT_TRUE(tree.GetItemRect(Tree()->FindItem(At(g, "P\\A")), &a, TRUE));
    ASSERT_TRUE(tree.GetItemRect(Tree()->FindItem(At(g, "P\\B")), &b, TRUE));
    HWND h = Tree()->m_hWnd;
    CPoint from = a.CenterPoint(), to = b.CenterPoint();
    bool pictured = false;
    // The handlers are queued before the button goes down, because the modal loops they serve run
    // inside the mouse calls below. The first moves the pointer 12 pixels away from the start; the
    // second looks for the drag picture and then takes the drag to B with Ctrl held.
    driver.OnModal([&](kn::ModalLoop&) { driver.MouseMove(h, from.x + 12, from.y + 12); });
    driver.OnModal([&](kn::ModalLoop&) {
        pictured = ImageList_GetDragImage(nullptr, nullptr) != nullptr;
        kn::ContinueDrag(driver,
                         {{h, to.x - 2, to.y, kn::TestDriver::Control}, {h, to.x, to.y, kn::TestDriver::Control}},
                         true);
    });
    // Waiting longer than the double-click time keeps the press from being paired with an earlier
    // click.
    driver.Skip(GetDoubleClickTime() + 1);
    driver.MouseDown(h, from.x, from.y);
    driver.MouseMove(h, from.x + 8, from.y + 8); // the tree's drag begins
    // A negative value means the button is still down. It is released here just in that case,
    // since the drag may already have ended with its own release.
    if (GetAsyncKeyState(VK_LBUTTON) < 0)
        driver.MouseUp(h, from.x, from.y);
    driver.PumpUntilIdle();
    EXPECT_TRUE(pictured) << "the folder's picture follows the drag";
    EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr) << "and is gone after it";
    EXPECT_EQ(Tree()->m_pDragImage, nullptr);
    EXPECT_EQ(SubNames(At(g, "P\\B")), std::vector<std::string>{"A"});
    EXPECT_EQ(SubNames(At(g, "P")), (std::vector<std::string>{"A", "B"})) << "a copy";
}

TEST_F(TransferTest, ClipboardGalleryCopyAndPaste) {
    unsigned long g = Setup("first");
    Tree()->GetTreeCtrl().SelectItem(Tree()->FindItem(At(g, "P\\A")));
    driver.PumpUntilIdle();
    Tree()->SendMessage(WM_COMMAND, ID_HW_FOLDER_COPY);
    std::string clip = std::string(GetClipboardGalleryPath());
    EXPECT_NE(clip.find("zlcopy.gal"), std::string::npos);
    // The look inside the file needs an outside tool, so it is left out where that tool is not
    // installed; the paste below checks the contents in either case.
    if (kntest::HaveTool("gsf")) {
        std::string out;
        EXPECT_EQ(kntest::RunTool({"gsf", "list", clip}, &out), 0);
        EXPECT_NE(out.find("zHoardTree"), std::string::npos) << out;
    }
    // Paste into another gallery.
    std::string firstPath = path;
    unsigned long second = NewGallery("second");
    // Pasting needs HW_TRUSTY_PASTE_FOLDER, which is added to the usual rights for this folder.
    CreateFolder(second, "Into", 0xFFFFFFFF, 0x9DAE7 | HW_TRUSTY_PASTE_FOLDER, 0);
    SetCurrentGallery(second, "Into");
    // The tree still shows the first gallery, so it is refreshed and the messages are processed
    // before FindItem looks for Into.
    Doc()->UpdateViews(0x1000);
    driver.PumpUntilIdle();
    Tree()->GetTreeCtrl().SelectItem(Tree()->FindItem(At(second, "Into")));
    driver.PumpUntilIdle();
    Tree()->SendMessage(WM_COMMAND, ID_HW_FOLDER_PASTE);
    driver.PumpUntilIdle();
    CZFolder* pasted = At(second, "Into\\A");
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(Names(pasted), std::vector<std::string>{"clip"});
    CZItem* item = pasted->GetItemArray()->GetAt(0);
    // The cached data has the size of a 40 by 30 picture, so the thumbnail came through the
    // clipboard gallery together with the item's name.
    EXPECT_EQ(item->GetCacheSize(), SolidDib(40, 30, 0).size());
    (void)firstPath;
}
