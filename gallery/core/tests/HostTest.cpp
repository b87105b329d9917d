// The host interface and the gallery document: paths, batches, walks,
// the document's galleries and keys, reloading after another writer, and
// two programs sharing the library.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/tests/BroadcastListener.h"
#include "gallery/core/tests/GalleryTestSupport.h"
#include "platform/kernel/Atoms.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/tests/helpers/RunHelper.h"
#include "platform/mfc/CView.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

using namespace galtest;

namespace {

std::string Scratch(const std::string& name) {
    return kntest::ScratchFolder() + "/" + name;
}

// A gallery handle is the address of its CZGallery, so the tests can look inside a gallery through
// the handle the host calls use. The object belongs to the document; don't delete it through this
// pointer.
CZGallery* G(unsigned long h) {
    return reinterpret_cast<CZGallery*>(h);
}

// Of a type that keeps its id in any folder.
CZItem* NewItem(const char* name, DWORD id = 0, size_t hostBytes = 8) {
    // The caller owns the new item until an add call accepts it. Type and id are set through the
    // references the getters return. The host data is one repeated byte, id + 1 cut to 8 bits:
    // NewItem("one", 1, 100) carries 100 bytes of value 2.
    CZItem* item = new CZItem(name);
    item->GetItemType() = HW_ITEMTYPE_FRB2;
    item->GetItemId() = id;
    item->ChangeBlackBox(Block(Bytes(hostBytes, static_cast<uint8_t>(id + 1))), static_cast<UINT>(hostBytes));
    return item;
}

// The names of a folder's items, read from their data.
std::vector<std::string> ItemNames(CZFolder* f) {
    // A null folder and a folder without an item array both give an empty list, so a FolderAt
    // result can be passed in unchecked. An empty result therefore doesn't prove that the folder
    // exists.
    std::vector<std::string> names;
    if (f && f->GetItemArray())
        for (INT_PTR i = 0; i < f->GetItemArray()->GetSize(); ++i) {
            CZItem* item = f->GetItemArray()->GetAt(i);
            // The name is read after this call because a gallery opened from its file has not
            // loaded its items' data yet.
            item->TryLoadBB();
            names.emplace_back(item->GetItemName());
        }
    if (f)
        f->CloseStorage(1); // loading items opened the file
    return names;
}

// Finds a folder by its backslash path, or returns null when the path holds no names.
CZFolder* FolderAt(CZGallery* g, const char* path) {
    POSITION pos = SplitGalleryPath(path);
    if (!pos)
        return nullptr;
    // GetNext also moves pos on, so it must run before pos is passed along. For "A\B" it yields
    // "A" and leaves pos at "B", and GetSubFolder follows the rest. The position belongs to the
    // list behind GalleryPathNames, so use it up before splitting another path.
    CString first = GalleryPathNames().GetNext(pos);
    return g->GetSubFolder(first, pos);
}

// A gallery read afresh from its file, owned by the test.
struct Reread {
    // Checks made through a Reread see what reached the disk, not what the document's gallery
    // holds in memory. Test loaded first: a failed open still leaves an object.
    CZGallery g;
    explicit Reread(const std::string& path) { loaded = g.OpenFile(path.c_str(), 0); }
    // The body of the destructor runs before the member g is destroyed, so the flag is already set
    // when the gallery goes.
    ~Reread() { g.SetDeleteFlag(); }
    int loaded;
};

// Each test starts and ends without a gallery document or callback.
class Host : public ::testing::Test {
protected:
    // The document and the callback are shared by the whole process. A document left over from
    // another test would shift the gallery indexes and counts checked here.
    void SetUp() override {
        DestroyGalleryDoc();
        RegisterGlobalProc(nullptr);
    }
    // Runs after a failed ASSERT too, so a test that stops early still gives up its document and
    // callback. Handles from NewGallery are dead from here on.
    void TearDown() override {
        DestroyGalleryDoc();
        RegisterGlobalProc(nullptr);
    }
    // A gallery of the document in a new file "<name>.gal", with every
    // right, holding these items (folders made as needed) as written.
    struct Placed {
        // Backslash path from the root; "" places the item in the root itself.
        const char* folder;
        CZItem* item;
    };
    unsigned long NewGallery(const std::string& name, std::initializer_list<Placed> items = {}) {
        // The two 0xFFFFFFFF words are the root's adopt and trusty words, and the last argument is
        // the version.
        unsigned long g = CreateGallery(name.c_str(), Scratch(name + ".gal").c_str(), 0xFFFFFFFF, 0xFFFFFFFF, 0);
        unsigned long h = AddItemExBegin(g);
        for (const Placed& p : items)
            AddItemEx(h, p.folder, p.item);
        // The 0 asks for the save; a nonzero second argument would end the batch with the items in
        // memory alone. The call is made for an empty item list as well.
        AddItemExEnd(h, 0);
        return g;
    }
};

TEST_F(Host, PathsWithoutNamesAndMissingFolders) {
    unsigned long g = NewGallery("paths");
    ASSERT_NE(g, 0u);
    // Three backslashes once the escapes are read: a path of separators with no name in it.
    const char* slashes = "\\\\\\";

    // Success here means there was nothing to do, so a return of 1 is no proof that a folder was
    // made.
    EXPECT_EQ(CreateFolder(g, slashes), 1);
    EXPECT_EQ(G(g)->GetFirstSubFolder(), nullptr) << "nothing made";

    // Both refused calls can use the same item because a refusal leaves it with the caller, which
    // has to delete it afterwards.
    CZItem* refused = NewItem("refused");
    EXPECT_EQ(AddItem(g, slashes, refused), 0);
    EXPECT_EQ(AddItemEx(g, slashes, 0x387F, 0x9DAE7, refused), 0);
    EXPECT_TRUE(ItemNames(G(g)).empty());
    delete refused;

    // This overload, without the two words, takes a path without names to mean the root, while
    // AddItem and the five-argument AddItemEx above refuse the same path.
    EXPECT_EQ(AddItemEx(g, slashes, NewItem("at root")), 1);
    EXPECT_EQ(ItemNames(G(g)), std::vector<std::string>{"at root"});

    EXPECT_EQ(DeleteItemEx(g, "Missing", 0), 0);
    EXPECT_EQ(DeleteItemEx(g, slashes, 0), 0);
    EXPECT_EQ(DeleteItemEx2(g, "Missing\\Deeper", 0), 0);
    EXPECT_EQ(UpdateItemEx(g, "Missing", 0), nullptr);
    EXPECT_EQ(DeleteAllItems(g, "Missing"), 0);
    EXPECT_EQ(ItemNames(G(g)), std::vector<std::string>{"at root"}) << "nothing removed";

    // Doubled and outer backslashes are skipped; the words reach new folders.
    EXPECT_EQ(CreateFolder(g, "\\A\\\\B\\", 0x4, 0x40, 9), 1);
    CZFolder* b = FolderAt(G(g), "A\\B");
    ASSERT_NE(b, nullptr);
    // The three words passed to CreateFolder land in this order: adopt, trusty, extra.
    EXPECT_EQ(b->GetAdopt(), 0x4u);
    EXPECT_EQ(b->GetTrusty(), 0x40u);
    EXPECT_EQ(b->GetExtra(), 9u);

    // A null handle, path or item does nothing.
    CZItem* item = NewItem("x");
    // One item serves every call because none of them takes it; it is still the test's to delete
    // at the end.
    EXPECT_EQ(AddItem(0, "A", item), 0);
    EXPECT_EQ(AddItem(g, nullptr, item), 0);
    EXPECT_EQ(AddItem(g, "A", nullptr), 0);
    EXPECT_EQ(AddItemEx(0, "A", item), 0);
    EXPECT_EQ(CreateFolder(0, "A"), 0);
    EXPECT_EQ(GetFirstFolder(0), nullptr);
    EXPECT_EQ(SetCurrentGallery(0, "A"), 0);
    EXPECT_EQ(DeleteAllItem(0), 0);
    delete item;
}

TEST_F(Host, BatchWritesOnlyAtItsEnd) {
    const std::string path = Scratch("batch.gal");
    unsigned long g = CreateGallery("Batch", path.c_str(), 0xFFFFFFFF, 0xFFFFFFFF, 0);
    ASSERT_NE(g, 0u);
    // Saves the empty gallery first, so that there is a tree stream to compare with after the
    // batch.
    ASSERT_EQ(UpdateGallery(g), 1);
    Bytes before;
    ASSERT_TRUE(ReadStream(path, "zHoardTree", &before));

    unsigned long h = AddItemExBegin(g);
    // The batch handle is the gallery handle itself, which is why other calls can pass either of
    // them.
    EXPECT_EQ(h, g);
    ASSERT_EQ(AddItemEx(h, "A\\B", NewItem("one", 1, 100)), 1);
    CZFolder* a = FolderAt(G(g), "A");
    CZFolder* b = FolderAt(G(g), "A\\B");
    ASSERT_NE(b, nullptr);
    // Folders made on the way to an item differ: A, which is just passed through, gets no adopt
    // word, while B, which receives the item, gets that item's type. Neither gets a trusty word.
    EXPECT_EQ(a->GetAdopt(), 0u);
    EXPECT_EQ(b->GetAdopt(), HW_ITEMTYPE_FRB2) << "the types of its items";
    EXPECT_EQ(a->GetTrusty(), 0u);
    EXPECT_EQ(b->GetTrusty(), 0u);
    EXPECT_EQ(ItemNames(b), std::vector<std::string>{"one"});

    Bytes now;
    // Ends the batch without a save, yet the added item stays in memory. The second end below, on
    // the same handle, is what writes it.
    AddItemExEnd(h, 1);
    ASSERT_TRUE(ReadStream(path, "zHoardTree", &now));
    EXPECT_EQ(now, before) << "no-save end writes nothing";

    AddItemExEnd(h, 0);
    // A separate gallery object reads the file, so the checks that follow can't be satisfied by
    // the tree in memory.
    Reread after(path);
    ASSERT_EQ(after.loaded, 1);
    CZFolder* stored = FolderAt(&after.g, "A\\B");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(ItemNames(stored), std::vector<std::string>{"one"});
    CZItem* one = stored->GetItemArray()->GetAt(0);
    // The 100 bytes given to NewItem are compared after a load, because the tree alone does not
    // bring in the host data.
    ASSERT_EQ(one->TryLoadBB(), 1);
    EXPECT_EQ(one->GetBlackBoxSize(), 100u);

    // Found again by id and number; removed by id in a batch.
    EXPECT_EQ(UpdateItemEx(g, "A\\B", 1), b->GetItemArray()->GetAt(0));
    // No item in the folder has id 7, and a failed lookup gives null.
    EXPECT_EQ(GetItemEx(g, "A\\B", 7), nullptr);
    // UpdateItemEx looks for an id and UpdateItemEx2 for a position: id 1 and position 0 are the
    // same item here.
    EXPECT_EQ(UpdateItemEx2(g, "A\\B", 0), b->GetItemArray()->GetAt(0));
    // The removal happens in memory at once; the file follows when DeleteItemExEnd is called with
    // 0.
    EXPECT_EQ(DeleteItemEx(DeleteItemExBegin(g), "A\\B", 1), 1);
    EXPECT_TRUE(ItemNames(b).empty());
    DeleteItemExEnd(g, 0);
    Reread removed(path);
    EXPECT_TRUE(ItemNames(FolderAt(&removed.g, "A\\B")).empty());
}

TEST_F(Host, GalleriesMadeAndOpened) {
    // No path: a new temporary file "GAL..." in the temporary folder.
    unsigned long temp = CreateGallery("Temp", nullptr, 1, 2, 3);
    ASSERT_NE(temp, 0u);
    char folder[MAX_PATH] = "";
    GetTempPath(sizeof folder, folder);
    std::string file(G(temp)->GetFilePath());
    // rfind with start position 0 can match at the very beginning alone, so a result of 0 means
    // that the path starts with the temporary folder followed by "GAL".
    EXPECT_EQ(file.rfind(std::string(folder) + "GAL", 0), 0u) << file;
    EXPECT_NE(GetFileAttributes(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(G(temp)->GetFolderName(), "Temp");
    EXPECT_EQ(G(temp)->GetAdopt(), 1u);
    EXPECT_EQ(G(temp)->GetTrusty(), 2u);
    // The fifth argument of CreateGallery comes back as the gallery's version.
    EXPECT_EQ(GetGalleryVersion(temp), 3u);
    EXPECT_EQ(GetGalleryDoc()->IndexOf(G(temp)), 0);
    EXPECT_EQ(CreateGalleryFile("Only", Scratch("only.gal").c_str(), 0, 0, 0), 1);
    EXPECT_EQ(GetGalleryDoc()->GetGalleries().GetCount(), 1) << "the file alone";

    // Failures leave the host's record: the 4003 text with the path,
    // message 5000, severity 0, module 19663, function 1, place 2.
    struct Case {
        const char* what;
        std::string path;
        // Chooses the call under test: true for CreateGallery, false for LoadGallery.
        bool create;
    };
    const std::string readOnly = Scratch("readonly.gal");
    // A complete, saved gallery, so that the attribute set below is the one thing that stops it
    // from loading. The load near the end of the test, with the attribute cleared, confirms this.
    CZGallery made("RO", 0, 0, 0);
    ASSERT_EQ(made.CreateFileA(readOnly.c_str()), 1);
    ASSERT_EQ(made.CreateStorage(), 1);
    ASSERT_EQ(SaveGalleryFile(&made, nullptr), 1);
    ASSERT_TRUE(SetFileAttributes(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string junk = Scratch("junk.gal");
    std::ofstream(junk) << "not a compound file";
    const Case cases[] = {
        {"read-only file", readOnly, false},
        {"missing file", Scratch("missing.gal"), false},
        {"not a gallery", junk, false},
        {"folder that does not exist", Scratch("no/such/folder.gal"), true},
    };
    for (const Case& c : cases) {
        // Clears the record before each case, so that the values read below can't be left over
        // from the case before.
        c32ResetDLLErrInfo();
        unsigned long h = c.create ? CreateGallery("X", c.path.c_str(), 0, 0, 0) : LoadGallery(c.path.c_str());
        EXPECT_EQ(h, 0u) << c.what;
        char text[C32_ERRTEXT_SIZE] = "";
        // Each start value differs from the one expected, so an output that is never filled in
        // fails its check.
        int severity = -1, module = 0, function = 0, place = 0;
        // The host records 5000 for every case, including the missing and the read-only file, for
        // which CZGallery::OpenFile by itself records nothing.
        EXPECT_EQ(c32GetDLLErrorInfo(text, nullptr, &severity, &module, &function, &place), 5000) << c.what;
        EXPECT_EQ(severity, 0);
        EXPECT_EQ(module, 19663);
        EXPECT_EQ(function, 1);
        EXPECT_EQ(place, 2);
        EXPECT_NE(std::string(text).find(c.path), std::string::npos) << text;
    }
    EXPECT_EQ(GetGalleryDoc()->GetGalleries().GetCount(), 1) << "failures add nothing";
    SetFileAttributes(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

    unsigned long opened = LoadGallery(readOnly.c_str());
    ASSERT_NE(opened, 0u);
    EXPECT_EQ(G(opened)->GetFolderName(), "RO");
    // The temporary gallery holds index 0, and neither the file-only creation nor the failures
    // took a place, so this one gets index 1.
    EXPECT_EQ(GetGalleryDoc()->IndexOf(G(opened)), 1);
}

TEST_F(Host, WalksHandedToTheCallback) {
    const std::string path = Scratch("Walk.gal");
    NewGallery("Walk", {{"", NewItem("r1", 1)},
                        {"A", NewItem("a1", 2)},
                        {"A\\B", NewItem("b1", 3)},
                        {"A", NewItem("a2", 4)},
                        {"C", NewItem("c1", 5)}});
    // The items just made still hold their host data in memory. Dropping the document and loading
    // the file again gives items whose data is not loaded, which the walk below must then load
    // itself.
    DestroyGalleryDoc();
    unsigned long g = LoadGallery(path.c_str());
    ASSERT_NE(g, 0u);
    CZItem* r1 = G(g)->GetItemArray()->GetAt(0);
    EXPECT_EQ(r1->GetBlackBox(), nullptr) << "not loaded yet";
    EXPECT_EQ(EnumerateAllItems(g), 0) << "no callback";
    EXPECT_EQ(r1->GetBlackBox(), nullptr) << "nothing loaded without a callback";

    struct Call {
        unsigned long code, gallery;
        long param;
        void* data;
        // Noted during the call, since a look at the item after the walk would not tell whether
        // its data was there in time.
        bool loaded;
    };
    // Static, so that the callback needs no captures and can be passed as a plain function.
    // Statics outlive the test body, hence the resets that follow.
    static std::vector<Call> calls;
    static int stopAt;
    calls.clear();
    stopAt = -1;
    RegisterGlobalProc([](unsigned long code, unsigned long gallery, long param, void* data) -> int {
        // The code is tested first because param is an item pointer for this code alone; in the
        // folder walk it is a folder, and in the begin call a count.
        bool loaded = code == HW_CODE_ENUM_ITEM && reinterpret_cast<CZItem*>(param)->GetBlackBox() != nullptr;
        calls.push_back({code, gallery, param, data, loaded});
        // The call just recorded is already counted: with stopAt 2, the first call returns 1 and
        // the second returns 0. With -1 no count ever matches and the walk runs to its end.
        return static_cast<int>(calls.size()) == stopAt ? 0 : 1;
    });
    ASSERT_EQ(EnumerateAllItems(g), 1);
    std::vector<std::string> order;
    for (const Call& c : calls) {
        EXPECT_EQ(c.code, HW_CODE_ENUM_ITEM);
        EXPECT_EQ(c.gallery, g);
        EXPECT_TRUE(c.loaded) << "host data loaded before the call";
        auto* item = reinterpret_cast<CZItem*>(c.param);
        // For an item call, data carries the folder that holds the item.
        EXPECT_EQ(c.data, item->GetParentFolder());
        order.emplace_back(item->GetItemName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"r1", "a1", "a2", "b1", "c1"}))
        << "a folder's items before its sub-folders";

    calls.clear();
    stopAt = 2;
    EXPECT_EQ(EnumerateAllItems(g), 0);
    EXPECT_EQ(calls.size(), 2u) << "0 from the callback stops the walk";

    calls.clear();
    stopAt = -1;
    ASSERT_EQ(EnumerateAllFolders(g), 1);
    std::vector<std::string> folders;
    for (const Call& c : calls)
        folders.emplace_back(reinterpret_cast<CZFolder*>(c.param)->GetFolderName());
    // Depth first, with the root itself as the first entry: B comes right after its parent A and
    // before A's sibling C.
    EXPECT_EQ(folders, (std::vector<std::string>{"Walk", "A", "B", "C"}));

    calls.clear();
    int marker = 0;
    EXPECT_EQ(EnumerateAllItemsBegin(g, &marker), 1);
    EXPECT_EQ(EnumerateAllItemsEnd(g), 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, HW_CODE_ENUM_BEGIN);
    // The begin call hands over the number of items in the whole gallery in param and passes the
    // host's own pointer through in data.
    EXPECT_EQ(calls[0].param, 5);
    EXPECT_EQ(calls[0].data, &marker);
    EXPECT_EQ(calls[1].code, HW_CODE_ENUM_END);
    // B holds one item, yet the count is that of the gallery: starting from a sub-folder does not
    // limit the walk to it.
    EXPECT_EQ(GetItemsNumIncludeSubFolder(FolderAt(G(g), "A\\B")), 5u) << "the walk wraps to the root";

    // The folder walk ends at the root.
    std::vector<std::string> walk;
    // GetNextFolder returns the gallery itself after the last folder, so a loop that tests for
    // null alone would not stop there. Unlike EnumerateAllFolders, this walk starts below the
    // root.
    for (CZFolder* f = GetFirstFolder(g); f && f != G(g); f = GetNextFolder(g, f))
        walk.emplace_back(f->GetFolderName());
    EXPECT_EQ(walk, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(Host, DocumentGalleriesCurrentAndKeys) {
    CZGalleryDoc* doc = GetGalleryDoc();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(GetGalleryDoc(), doc) << "one document";
    // Asking again while the document exists succeeds.
    EXPECT_EQ(CreateGalleryDoc(), 1);
    CZGallery* one = doc->OpenOrCreateGallery("One");
    CZGallery* two = doc->OpenOrCreateGallery("Two");
    CZGallery* three = doc->OpenOrCreateGallery("Three");
    EXPECT_EQ(doc->OpenOrCreateGallery("Two"), two);
    EXPECT_EQ(two->GetTrusty(), 0xFFFFFFFFu);
    EXPECT_EQ(two->GetAdopt(), 0xFFFFFFFFu);
    EXPECT_EQ(doc->GetGalleries().GetCount(), 3);
    EXPECT_EQ(doc->fnHasAddItemGallery(), 1);

    // Indexes follow the order in which the galleries were added: 0 is One, 1 is Two, 2 is Three.
    // An index outside 0 to 2 is refused and changes nothing.
    EXPECT_EQ(doc->ChangeGallery(1, 0), 1);
    EXPECT_EQ(doc->GetCurrentGallery(), two);
    EXPECT_EQ(doc->GetCurrentFolder(), two) << "a gallery without folders shows its root";
    EXPECT_EQ(doc->ChangeGallery(5, 0), 0);
    EXPECT_EQ(doc->ChangeGallery(-1, 0), 0);
    EXPECT_EQ(doc->GetCurrentGallery(), two) << "unchanged";
    EXPECT_EQ(IsOpenAndCurrent(two), 1);
    EXPECT_EQ(IsOpenAndCurrent(three), 0);
    CZGallery outside("Outside", 0, 0, 0);
    EXPECT_EQ(IsOpenAndCurrent(&outside), 0);
    // Adds a gallery to the document, so it has to come after the count of 3 and the index checks.
    EXPECT_NE(doc->OpenOrCreateGallery("one"), one) << "names match exactly";

    // The sort keys: the three of the document, then new ones.
    CString itemName = "ItemName", rating = "Rating", empty, other = "Other";
    // AddKey returns the new key's index, or -1 for an empty or a known name. With three keys to
    // begin with, "Rating" gets index 3.
    EXPECT_EQ(doc->GetKeys().GetSize(), 3);
    EXPECT_EQ(doc->AddKey(itemName), -1);
    EXPECT_EQ(doc->AddKey(empty), -1);
    EXPECT_EQ(doc->AddKey(rating), 3);
    EXPECT_EQ(doc->AddKey(rating), -1);
    // Deleting blanks the slot and does not close the gap, so the indexes of other keys stay
    // valid: slot 3 becomes "" and "Other" goes to 4.
    doc->DeleteKey(3);
    EXPECT_EQ(doc->AddKey(other), 4);
    EXPECT_EQ(doc->GetKeys()[3], "");

    CString temp = doc->GeneratePath();
    EXPECT_NE(temp.Find("GAL"), -1);
    EXPECT_NE(GetFileAttributes(temp), INVALID_FILE_ATTRIBUTES);
    // GeneratePath has created the file as well as named it, so the test removes it.
    DeleteFile(temp);
}

TEST_F(Host, CurrentFolderAndItemsShown) {
    unsigned long g = NewGallery("shown", {{"Clips\\Intro", NewItem("a", 5)}, {"Clips\\Intro", NewItem("b", 7)}});
    CZGalleryDoc* doc = GetGalleryDoc();

    EXPECT_EQ(SetCurrentGallery(g, "Clips\\Intro"), 1);
    EXPECT_EQ(GetCurrentGallery(), g);
    EXPECT_EQ(doc->GetCurrentFolder(), FolderAt(G(g), "Clips\\Intro"));
    EXPECT_EQ(GetCurrentFolder(g), doc->GetCurrentFolder());
    // A path that can't be followed to its end leaves the current folder alone, even though its
    // first part exists.
    EXPECT_EQ(SetCurrentGallery(g, "Clips\\Nowhere"), 0);
    EXPECT_EQ(doc->GetCurrentFolder(), FolderAt(G(g), "Clips\\Intro")) << "kept";

    // The folder is changed before the item is looked for, so a return of 0 does not mean that the
    // view stayed where it was.
    EXPECT_EQ(EnsureItemVisible(g, "Clips", 7), 0) << "Clips holds no items";
    EXPECT_EQ(doc->GetCurrentFolder(), FolderAt(G(g), "Clips"));
    EXPECT_EQ(EnsureItemVisible(g, "Clips\\Intro", 7), 1);
    EXPECT_EQ(G(g)->GetActiveFolderPath(), "\\Clips\\Intro");
    EXPECT_EQ(EnsureItemVisible(g, nullptr, 99), 0);
    // With a null path the item is looked for without a change of folder; position 1 of
    // Clips\Intro is the item with id 7.
    EXPECT_EQ(EnsureItemVisibleEx(g, nullptr, doc->GetCurrentFolder()->GetItemArray()->GetAt(1)), 1);
    EXPECT_EQ(EnsureItemVisibleEx(g, "Clips", nullptr), 0);
    EXPECT_EQ(ReloadGallery(g), 1);
    EXPECT_EQ(ReloadGallery(0), 0);
    CString name = "Renamed";
    EXPECT_EQ(SetGalleryName(g, name), 1);
    EXPECT_EQ(G(g)->GetFolderName(), "Renamed");
    EXPECT_EQ(SetGalleryVersion(g, 0x600), 1);
    EXPECT_EQ(GetGalleryVersion(g), 0x600u);
}

// Emptying a gallery makes its file anew; what is added at the root
// afterwards reaches the new file with its data.
TEST_F(Host, DeleteAllItemEmptiesTheGalleryAndItsFile) {
    const std::string path = Scratch("empty.gal");
    unsigned long g = NewGallery("empty", {{"Clips", NewItem("old", 1)}, {"", NewItem("old root", 2)}});
    // The batch is opened before the gallery is emptied and used after it: the handle stays good
    // because the gallery object is kept and just its contents and file are replaced.
    unsigned long h = AddItemExBegin(g);
    // Makes a folder current that is about to be destroyed, to check that the document falls back
    // to the root and keeps no pointer to it.
    ASSERT_EQ(SetCurrentGallery(g, "Clips"), 1);

    ASSERT_EQ(DeleteAllItem(g), 1);
    EXPECT_EQ(G(g)->GetFirstSubFolder(), nullptr);
    EXPECT_TRUE(ItemNames(G(g)).empty());
    EXPECT_EQ(GetGalleryDoc()->GetCurrentFolder(), G(g));
    Bytes stream;
    EXPECT_FALSE(ReadStream(path, "CZFolder 2/CZItem 0", &stream)) << "the old file is gone";

    AddItemEx(h, "", NewItem("new root", 3, 5000));
    AddItemExEnd(h, 0);
    Reread after(path);
    ASSERT_EQ(after.loaded, 1);
    ASSERT_EQ(ItemNames(&after.g), std::vector<std::string>{"new root"});
    CZItem* item = after.g.GetItemArray()->GetAt(0);
    ASSERT_EQ(item->TryLoadBB(), 1);
    EXPECT_EQ(item->GetBlackBoxSize(), 5000u);
}

// Another gallery object (here in the same program) writes the file the
// document's gallery shows.
TEST_F(Host, ReloadAfterAnotherWriterKeepsTheCurrentFolder) {
    const std::string path = Scratch("shared.gal");
    unsigned long g = NewGallery("shared", {{"Clips\\Intro", NewItem("first", 1)}, {"Other", NewItem("other", 2)}});
    ASSERT_EQ(SetCurrentGallery(g, "Clips\\Intro"), 1);
    CZGalleryDoc* doc = GetGalleryDoc();

    // Changes the file through a gallery object the document knows nothing of. Despite its name,
    // removeOther takes out the folder Clips\Intro, not the folder Other.
    auto writeFromElsewhere = [&](const char* folder, bool removeOther) {
        CZGallery writer;
        ASSERT_EQ(writer.OpenFile(path.c_str(), 0), 1);
        POSITION pos = SplitGalleryPath(folder);
        CString first = GalleryPathNames().GetNext(pos);
        ASSERT_EQ(writer.OpenOrCreateSubFolder(first, pos, 0, 0, NewItem("second", 3)), 1);
        if (removeOther) {
            CZFolder* intro = FolderAt(&writer, "Clips\\Intro");
            // The folder is detached first, so that its parent no longer lists it when it is
            // deleted.
            ASSERT_EQ(intro->DetachParent(), 1);
            delete intro;
        }
        ASSERT_EQ(SaveGalleryFile(&writer, nullptr), 1);
    };
    writeFromElsewhere("Clips\\Intro", false);

    CString file = path.c_str();
    const LPARAM own = G(g)->GetToken();
    // The second argument names the sender of the change. The value 1 and the gallery's own token
    // both leave the tree as it is, so "second" must not show up yet.
    doc->TryReloadGallery(file, 1);
    EXPECT_EQ(ItemNames(doc->GetCurrentFolder()), std::vector<std::string>{"first"}) << "sender 1 reloads nothing";
    doc->TryReloadGallery(file, own);
    EXPECT_EQ(ItemNames(doc->GetCurrentFolder()), std::vector<std::string>{"first"}) << "the writer itself";

    // Another program's gallery that happens to have this gallery's serial.
    const LPARAM elsewhere = static_cast<LPARAM>((static_cast<ULONGLONG>(getpid() + 1) << 32) | (own & 0xFFFFFFFF));
    // The whole token counts, not just its low half. If this program had id 100 and the gallery
    // serial 7, elsewhere would hold 101 in the upper 32 bits and 7 in the lower, and that must
    // lead to a reload.
    doc->TryReloadGallery(file, elsewhere);
    EXPECT_EQ(GenerateFolderPath2(doc->GetCurrentFolder()), "\\Clips\\Intro");
    EXPECT_EQ(doc->GetCurrentFolder(), G(g)->GetCurrentFolder());
    EXPECT_EQ(ItemNames(doc->GetCurrentFolder()), (std::vector<std::string>{"first", "second"}));

    // The current folder is gone from the file: there is none.
    writeFromElsewhere("Other", true);
    doc->TryReloadGallery(file, elsewhere);
    // Code that uses the current folder after a reload has to expect null.
    EXPECT_EQ(doc->GetCurrentFolder(), nullptr);
    EXPECT_EQ(FolderAt(G(g), "Clips\\Intro"), nullptr);
    EXPECT_EQ(ItemNames(FolderAt(G(g), "Other")), (std::vector<std::string>{"other", "second"}));
}

// Before another program changes the file, the document writes what it
// has not saved, items at the root included.
TEST_F(Host, LibraryWillUpdateWritesUnsavedChanges) {
    const std::string path = Scratch("unsaved.gal");
    unsigned long g = NewGallery("unsaved", {{"Clips", NewItem("kept", 1)}});
    CZItem* kept = UpdateItemEx(g, "Clips", 1);
    ASSERT_NE(kept, nullptr);
    kept->GetAnnotation() = "noted";
    // The annotation was assigned through a reference, so the item is marked as modified by hand.
    kept->SetModified(1);
    // No AddItemExEnd follows, so at this point the item and the new annotation exist in memory
    // alone. The update call below has to write both.
    AddItemEx(g, "", NewItem("root item", 2, 300));

    CString file = path.c_str();
    GetGalleryDoc()->UpdateRelatedGallery(file);
    Reread after(path);
    ASSERT_EQ(after.loaded, 1);
    CZFolder* clips = FolderAt(&after.g, "Clips");
    ASSERT_EQ(ItemNames(clips), std::vector<std::string>{"kept"});
    EXPECT_EQ(clips->GetItemArray()->GetAt(0)->GetAnnotation(), "noted");
    ASSERT_EQ(ItemNames(&after.g), std::vector<std::string>{"root item"});
    ASSERT_EQ(after.g.GetItemArray()->GetAt(0)->TryLoadBB(), 1);
    EXPECT_EQ(after.g.GetItemArray()->GetAt(0)->GetBlackBoxSize(), 300u);
}

TEST_F(Host, AddItemsToLibraryMakesTheLibraryAndItsFolder) {
    // Created before the first write, so that both file updates are counted.
    ListenerWindow listener;
    const std::string path(GetLibraryPath());
    ASSERT_EQ(GetFileAttributes(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // 70000 bytes don't fit in one 65536-byte chunk: the data is stored as 65536 and 4464 bytes,
    // so the size check further down covers joined chunks.
    CZItem* items[] = {NewItem("first", 1, 40), NewItem("second", 2, 70000)};
    for (CZItem* item : items)
        item->GetItemType() = HW_ITEMTYPE_VIDEO; // a type the library's folders take
    ASSERT_EQ(AddItemsToLibrary2(items, 2, "Clips"), 1);
    EXPECT_EQ(listener.FileUpdates(), 2) << "written at the batch end and at the release";

    {
        Reread library(path);
        ASSERT_EQ(library.loaded, 1);
        EXPECT_EQ(library.g.GetFolderName(), "Media Library");
        EXPECT_EQ(library.g.GetAdopt(), 0x387Fu);
        EXPECT_EQ(library.g.GetTrusty(), 0xBDAE2u);
        CZFolder* clips = FolderAt(&library.g, "Clips");
        ASSERT_NE(clips, nullptr);
        EXPECT_EQ(clips->GetAdopt(), 0x387Fu);
        EXPECT_EQ(clips->GetTrusty(), 0x9DAE7u);
        ASSERT_EQ(ItemNames(clips), (std::vector<std::string>{"first", "second"}));
        CZItem* second = clips->GetItemArray()->GetAt(1);
        ASSERT_EQ(second->TryLoadBB(), 1);
        EXPECT_EQ(second->GetBlackBoxSize(), 70000u);
        clips->CloseStorage(1);
    }

    // A file-path item gets its file's description; an empty path adds at the root.
    const std::string media = Scratch("clip.avi");
    std::ofstream(media) << std::string(2000, 'x');
    CZItem* fileItem = NewItem("clip", 3);
    fileItem->GetItemType() = HW_ITEMTYPE_FILEPATH;
    fileItem->GetFileName() = media.c_str();
    CZItem* more[] = {fileItem};
    ASSERT_EQ(AddItemsToLibrary2(more, 1, ""), 1);
    CString description;
    {
        Reread again(path);
        ASSERT_EQ(ItemNames(&again.g), std::vector<std::string>{"clip"});
        // Copied out inside the block because the item goes away with its gallery.
        description = again.g.GetItemArray()->GetAt(0)->GetDescription();
    }
    EXPECT_EQ(description.Find("Full Path: "), 0) << description;
    EXPECT_NE(description.Find("File Size: 2,000 Bytes"), -1) << description;

    // A trailing space does not keep the folder from being found, and the name comes back as it
    // was given. A missing folder and an empty name both give "".
    EXPECT_EQ(GetValidFolderName(0, "Clips "), "Clips ");
    EXPECT_EQ(GetValidFolderName(0, "Clips\\Missing"), "");
    EXPECT_EQ(GetValidFolderName(0, ""), "");
}

TEST_F(Host, ReadOnlyLibraryIsNeitherOpenedNorReplaced) {
    CZItem* seed[] = {NewItem("seed", 1)};
    ASSERT_EQ(AddItemsToLibrary2(seed, 1, "Clips"), 1);
    const std::string path(GetLibraryPath());
    std::ifstream in(path, std::ios::binary);
    // The whole file is kept for a byte comparison, which would also show a library that had been
    // replaced by a new, valid one.
    const std::string content((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // The items handed over are destroyed (a leak check sees it under asan).
    CZItem* items[] = {NewItem("lost", 2), NewItem("lost too", 3)};
    // Unlike a refused AddItem, this call takes the items even when it fails, so they must not be
    // deleted here.
    EXPECT_EQ(AddItemsToLibrary2(items, 2, "Clips"), 0);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), content);
    EXPECT_EQ(GetValidFolderName(0, "Clips"), "") << "the library cannot be read either";
    SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Program B shows Clips\Intro of the library with an annotation it has not
// saved; this program adds an item there. B writes its annotation when
// told the library will change, reloads when told it has, and keeps its
// folder; the file ends with both changes.
TEST_F(Host, TwoProgramsShareTheLibrary) {
    CZItem* seed[] = {NewItem("Old", 1)};
    ASSERT_EQ(AddItemsToLibrary2(seed, 1, "Clips\\Intro"), 1);
    // Drops the document the seeding call worked with, so this program starts the shared part
    // without one.
    DestroyGalleryDoc();

    const std::string folder = kntest::ScratchFolder("holder");
    const std::string ready = folder + "/ready", stop = folder + "/stop";
    const std::string helper = kntest::TestBinFolder() + "/gallery_test_helper";
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(kn::StartProcess(helper, {helper, "library-holder", ready, stop}, "", &info));
    CloseHandle(info.hThread);
    // Waits until B reports that it is ready; adding earlier would race with B's own opening of
    // the library.
    ASSERT_TRUE(kntest::WaitForFile(ready));

    CZItem* items[] = {NewItem("New", 2)};
    EXPECT_EQ(AddItemsToLibrary2(items, 1, "Clips\\Intro"), 1);
    std::ofstream(stop) << "stop";
    ASSERT_EQ(WaitForSingleObject(info.hProcess, 10000), WAIT_OBJECT_0);
    // A start value other than 0, so that a failed exit code query is not taken for success.
    DWORD code = 1000;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    EXPECT_EQ(code, 0u) << "B's failed step (see the helper)";

    // Braces are needed: with round brackets this line would declare a function instead of an
    // object.
    Reread library{std::string(GetLibraryPath())};
    ASSERT_EQ(library.loaded, 1);
    CZFolder* intro = FolderAt(&library.g, "Clips\\Intro");
    // Both changes in one file show that neither program wrote over the other: "New" comes from
    // this one, the annotation on "Old" from B.
    ASSERT_EQ(ItemNames(intro), (std::vector<std::string>{"Old", "New"}));
    EXPECT_EQ(intro->GetItemArray()->GetAt(0)->GetAnnotation(), "from B");
}

// A view that writes down what the document tells it.
class HintView : public CView {
public:
    std::vector<LPARAM> hints;
    // Kept for comparison and not to be followed: for some hints the pointer is a number in
    // disguise.
    std::vector<CObject*> objects;
    int selections = 0; // update hints that carried an array of positions
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM hint, CObject* object) override {
        hints.push_back(hint);
        objects.push_back(object);
        // The hint must be tested before the cast. With hint 0x200 the object is an item position
        // cast to a pointer, and a dynamic_cast on that would read invalid memory.
        if (hint == 0x2000 && dynamic_cast<CUIntArray*>(object))
            ++selections;
    }
};

TEST_F(Host, ViewsAreToldOfChanges) {
    unsigned long g = NewGallery("told", {{"Clips", NewItem("a", 4)}, {"Clips", NewItem("b", 5)}});
    unsigned long other = NewGallery("other");
    CZGalleryDoc* doc = GetGalleryDoc();
    HintView view;
    // Attached after both galleries are made, so the hints of their creation are not recorded.
    doc->AddView(&view);
    // The flag is shared state, and NewGallery has just made the folder Clips. It decides whether
    // an add batch reports 0x400 or 4, so it has to start cleared.
    FolderAddedFlag() = FALSE;

    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<LPARAM> hints;
    };
    // The order matters, since each case starts from the state the earlier ones left. The first
    // makes "told" current, the batch that adds "New" provides the folder emptied later, and the
    // choice of index 1 makes the return to index 0 a real change.
    const Case cases[] = {
        {"gallery and folder chosen", [&] { SetCurrentGallery(g, "Clips"); }, {1}},
        {"add batch that made a folder",
         [&] {
             AddItemEx(g, "New", NewItem("c"));
             // Ending with 1 skips the save but still tells the views.
             AddItemExEnd(g, 1);
         },
         {0x400}},
        {"add batch into folders there were",
         [&] {
             AddItemEx(g, "Clips", NewItem("d"));
             AddItemExEnd(g, 1);
         },
         {4}},
        {"add batch of a gallery not shown",
         [&] {
             AddItemEx(other, "", NewItem("e"));
             AddItemExEnd(other, 1);
         },
         {}},
        {"single add", [&] { AddItem(g, "Clips", NewItem("f")); }, {4}},
        {"whole save", [&] { UpdateGallery(g); }, {0x100, 4}},
        {"whole save of a gallery not shown", [&] { UpdateGallery(other); }, {0x100}},
        {"reload", [&] { ReloadGallery(g); }, {0x1000}},
        {"reload of a gallery not shown", [&] { ReloadGallery(other); }, {}},
        {"delete batch", [&] { DeleteItemExEnd(g, 1); }, {4}},
        {"update batch", [&] { UpdateItemExEnd(g, "Clips", 1); }, {0x2000}},
        {"emptied folder", [&] { DeleteAllItems(g, "New"); }, {4}},
        {"chosen from the window's list", [&] { doc->ChangeGallery(1, 1); }, {0x40}},
        {"chosen again", [&] { doc->ChangeGallery(0, 0); }, {1}},
        {"item shown", [&] { EnsureItemVisible(g, "Clips", 5); }, {0x200}},
        {"emptied gallery", [&] { DeleteAllItem(other); }, {0x1000}},
    };
    for (const Case& c : cases) {
        view.hints.clear();
        view.objects.clear();
        c.act();
        // Compares the complete list, so an extra hint or a different order fails as well.
        EXPECT_EQ(view.hints, c.hints) << c.what;
    }
    // The item shown is named by its position; the update batch hands the
    // positions to select again.
    view.objects.clear();
    EnsureItemVisible(g, "Clips", 5);
    ASSERT_EQ(view.objects.size(), 1u);
    // Item "b" with id 5 is the second in Clips, so the pointer value itself is 1.
    EXPECT_EQ(reinterpret_cast<INT_PTR>(view.objects[0]), 1);
    view.selections = 0;
    UpdateItemExEnd(g, "Clips", 1);
    EXPECT_EQ(view.selections, 1);
    // The view is a local and is destroyed before TearDown drops the document, so the document
    // must forget it first.
    doc->RemoveView(&view);
}

} // namespace
