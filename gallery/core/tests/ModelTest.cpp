// The folder and item model: numbering, ids, indexes, sorting, walks,
// paths and rights.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gallery/core/GalleryModule.h"
#include "gallery/core/tests/GalleryTestSupport.h"

using namespace galtest;

namespace {

// A folder whose protected operations the tests call.
class TestFolder : public CZFolder {
public:
    using CZFolder::CZFolder;
    using CZFolder::CopyItems;
    using CZFolder::GetNewItemStreamNumber;
    using CZFolder::Sorting;
    // Returned by reference so that a test can set the counter back behind numbers already in use.
    DWORD& NextItemNumber() { return m_dwNextItemNumber; }
};

// Puts the global callback in place for a test and takes it away after.
struct GlobalProc {
    explicit GlobalProc(GalleryProc proc) { RegisterGlobalProc(proc); }
    // Sets no callback rather than the one before it, so two of these must not overlap.
    ~GlobalProc() { RegisterGlobalProc(nullptr); }
};

// Puts a callback in place that decides nothing, for tests where its mere presence matters.
int AnswerNothing(unsigned long, unsigned long, long, void*) {
    return 0;
}

// Made with new because the folder it is added to takes it over. A removal with a second argument
// of 0 hands it back to the caller.
CZItem* Item(const char* name, DWORD type = HW_ITEMTYPE_IMAGE, DWORD id = 0) {
    CZItem* item = new CZItem(name);
    item->SetItemType(type);
    item->GetItemId() = id;
    return item;
}

// Reads the names in array order, so it shows both removals and sorting. The folder must have had
// an item added, since a new one has no item array.
std::vector<std::string> Names(CZFolder& f) {
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < f.GetItemArray()->GetSize(); ++i)
        names.push_back(std::string(f.GetItemArray()->GetAt(i)->GetItemName()));
    return names;
}

TEST(Model, FolderNumbersSkipThoseInUse) {
    CZGallery fresh("G", 0, 0, 0);
    EXPECT_EQ(fresh.GetNewFolderStorageNumber(), 1u);
    EXPECT_EQ(fresh.GetNewFolderStorageNumber(), 2u);

    // As after a load: folders 1 and 3 present, the counter back at 1.
    CZGallery loaded("G", 0, 0, 0);
    CZFolder* a = new CZFolder("a", 0, 0, 0);
    CZFolder* b = new CZFolder("b", 0, 0, 0);
    loaded.AddFolder(a, 0);
    a->AddFolder(b, 0);
    a->SetStorageNumber(1);
    b->SetStorageNumber(3);
    CZFolder* linked = new CZFolder("linked", 0, 0, 0);
    linked->GetFilePath() = "/nowhere/other.gal";
    linked->SetStorageNumber(2); // numbered in its own file
    loaded.AddFolder(linked, 0);
    // From 1 the counter passes folder "a" and stops at 2, as the linked folder's 2 does not count
    // here. The next call passes 3, held by "b", and gives 4.
    EXPECT_EQ(loaded.GetNewFolderStorageNumber(), 2u) << "2 is in use in the linked file only";
    EXPECT_EQ(loaded.GetNewFolderStorageNumber(), 4u);
    // The path leads to no real file, so it is emptied before the tree is destroyed and the folder
    // is no longer taken for a linked one.
    linked->GetFilePath().Empty();
}

TEST(Model, ItemNumbersAndIds) {
    TestFolder f("f", 0, 0, 0);
    EXPECT_EQ(f.GetNewItemStreamNumber(), 0u) << "no item array yet";
    for (int i = 0; i < 3; ++i)
        f.AddItem(Item("x"), 1);
    // The three items hold numbers 0, 1 and 2. From 1 the search passes 1 and 2, gives 3 and
    // leaves the counter at 4.
    f.NextItemNumber() = 1;
    EXPECT_EQ(f.GetNewItemStreamNumber(), 3u);
    EXPECT_EQ(f.NextItemNumber(), 4u);
    EXPECT_EQ(f.GetNewItemStreamNumber(), 4u);

    // An id of 7 goes in with each item. It survives in a one-to-one folder or with the FRB2 type;
    // an image in an ordinary folder has it set to 0.
    struct Case {
        DWORD trusty, type, keptId;
    } cases[] = {
        {0, HW_ITEMTYPE_FRB2, 7},
        {0, HW_ITEMTYPE_IMAGE, 0},
        {HW_TRUSTY_ONE2ONE, HW_ITEMTYPE_FRB2, 7},
        {HW_TRUSTY_ONE2ONE, HW_ITEMTYPE_IMAGE, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trusty << "/" << c.type);
        CZFolder folder("f", c.trusty, 0, 0);
        CZItem* item = Item("x", c.type, 7);
        ASSERT_EQ(folder.AddItem(item, 1), 1);
        EXPECT_EQ(item->GetItemId(), c.keptId);
        // The folder was made with adopt 0, so the type bit can have come from the added item
        // alone.
        EXPECT_EQ(folder.GetAdopt() & c.type, c.type) << "the folder takes the item's type";
        EXPECT_EQ(item->GetParentFolder(), &folder);
        EXPECT_TRUE(item->IsModified());
        EXPECT_TRUE(folder.IsModified());
    }

    // Copies keep the id only for the id-keeping types, and the host hears
    // of each copy out of a one-to-one folder.
    static int copies = 0;
    // A lambda passed as a plain function pointer cannot capture, hence the static counter. The
    // comparison adds 1 for the copy code and 0 for other codes.
    GlobalProc proc([](unsigned long code, unsigned long, long, void*) {
        copies += code == HW_CODE_COPY_ONE2ONE;
        return 1;
    });
    // The one-to-one right lets both items keep their ids, 5 and 6, when they are added here. The
    // 0 found in the target is therefore the work of CopyItems and not of AddItem.
    CZFolder source("s", HW_TRUSTY_ONE2ONE, 0, 0);
    source.AddItem(Item("keep", HW_ITEMTYPE_FRB1, 5), 1);
    source.AddItem(Item("lose", HW_ITEMTYPE_VIDEO, 6), 1);
    TestFolder target("t", 0, 0, 0);
    ASSERT_EQ(target.CopyItems(&source), 1);
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(target.GetItemArray()->GetAt(0)->GetItemId(), 5u);
    EXPECT_EQ(target.GetItemArray()->GetAt(1)->GetItemId(), 0u);
}

TEST(Model, IndexesFollowRemovals) {
    TestFolder f("f", 0, 0, 0);
    for (const char* name : {"a", "b", "c", "d", "e"})
        f.AddItem(Item(name), 1);
    // Read before the removal, because RemoveItem2 looks for the item's number and not its
    // position. That is why the second try finds nothing, although "c" has moved up to position 1.
    DWORD second = f.GetItemArray()->GetAt(1)->GetNumber();
    ASSERT_EQ(f.RemoveItem2(second, 1), 1);
    EXPECT_EQ(Names(f), (std::vector<std::string>{"a", "c", "d", "e"}));
    for (INT_PTR i = 0; i < f.GetItemArray()->GetSize(); ++i)
        EXPECT_EQ(f.GetItemArray()->GetAt(i)->GetIndex(), i);
    CZItem* atThree = f.GetItemArray()->GetAt(3);
    // Takes the item by pointer. With 1 as the second argument the item is destroyed, so atThree
    // must not be used after this.
    ASSERT_EQ(f.RemoveItem3(atThree, 1), 1);
    EXPECT_EQ(Names(f), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(f.RemoveItem2(second, 1), 0) << "gone already";

    // Taken out without being destroyed: the caller holds it.
    CZItem* kept = f.GetItemArray()->GetAt(0);
    ASSERT_EQ(f.RemoveItem3(kept, 0), 1);
    EXPECT_EQ(Names(f), (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(f.GetItemArray()->GetAt(1)->GetIndex(), 1);
    delete kept;
}

TEST(Model, SortingByNameIgnoresCaseAndNeedsTheCallback) {
    TestFolder f("f", 0, 0, 0);
    for (const char* name : {"cherry", "apple", "Banana"})
        f.AddItem(Item(name), 1);
    int keys[] = {0};
    // Key 0 sorts by name. The arguments are the keys, their count, and the first and last index
    // with the last one included: 0 to 2 covers three items, 2 to 2 just one.
    EXPECT_EQ(f.Sorting(keys, 1, 0, 2), 1);
    EXPECT_EQ(Names(f), (std::vector<std::string>{"cherry", "apple", "Banana"})) << "no callback, no order";

    GlobalProc proc(AnswerNothing);
    EXPECT_EQ(f.Sorting(keys, 1, 0, 2), 1);
    // By plain character codes "Banana" would come first, as capitals sort before small letters.
    EXPECT_EQ(Names(f), (std::vector<std::string>{"apple", "Banana", "cherry"}));
    for (INT_PTR i = 0; i < 3; ++i)
        EXPECT_EQ(f.GetItemArray()->GetAt(i)->GetIndex(), i);
    EXPECT_EQ(f.Sorting(keys, 1, 2, 2), 0) << "a range of one";

    // A host key: the callback compares (here by the ids, descending).
    for (INT_PTR i = 0; i < 3; ++i)
        f.GetItemArray()->GetAt(i)->GetItemId() = static_cast<DWORD>(i + 1);
    // Replaces AnswerNothing, and proc's destructor takes this one away too. The two items come as
    // a, an address in a long, and b, a pointer. The result is b's id less a's: for apple (1)
    // against cherry (3) it is 2, so apple goes after cherry.
    RegisterGlobalProc([](unsigned long code, unsigned long key, long a, void* b) {
        if (code != HW_CODE_COMPARE || key != 9)
            return 0;
        return int(static_cast<CZItem*>(b)->GetItemId()) - int(reinterpret_cast<CZItem*>(a)->GetItemId());
    });
    int hostKey[] = {9};
    f.Sorting(hostKey, 1, 0, 2);
    EXPECT_EQ(Names(f), (std::vector<std::string>{"cherry", "Banana", "apple"}));
}

TEST(Model, PreOrderWalkEndsAtTheTop) {
    CZGallery g("top", 0, 0, 0);
    CZFolder* a = new CZFolder("a", 0, 0, 0);
    CZFolder* b = new CZFolder("b", 0, 0, 0);
    CZFolder* c = new CZFolder("c", 0, 0, 0);
    CZFolder* d = new CZFolder("d", 0, 0, 0);
    g.AddFolder(a, 0);
    a->AddFolder(b, 0);
    a->AddFolder(c, 0);
    g.AddFolder(d, 0);
    std::vector<std::string> visited;
    CZFolder* f = &g;
    // The walk does not stop by itself: after "d" it returns to the top, and a further step starts
    // again at "a". A caller has to stop when it is back where it began.
    for (int i = 0; i < 6; ++i) {
        f = f->NextFolder(0);
        visited.push_back(std::string(f->GetFolderName()));
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b", "c", "d", "top", "a"}));
    EXPECT_EQ(g.GetRoot(), &g);
    EXPECT_EQ(c->GetRoot(), &g);
    EXPECT_EQ(c->GetFileRoot(), &g);
    CZFolder plain("plain", 0, 0, 0);
    EXPECT_EQ(plain.GetRoot(), nullptr) << "a top folder that is not a gallery";
}

TEST(Model, CurrentFolderByPath) {
    CZGallery g("top", 0, 0, 0);
    CZFolder* a = new CZFolder("A", 0, 0, 0);
    CZFolder* b = new CZFolder("B", 0, 0, 0);
    g.AddFolder(a, 0);
    a->AddFolder(b, 0);
    EXPECT_EQ(g.GetCurrentFolder(), a) << "none remembered: the first sub-folder";
    // The leading and the doubled separator are skipped; the active path is built anew from the
    // folder names with single ones.
    const char* path = "\\A\\\\B";
    EXPECT_EQ(g.SetCurrentFolderByPath(path), 1);
    EXPECT_EQ(g.GetCurrentFolder(), b);
    EXPECT_STREQ(path, "\\A\\\\B") << "the caller's text is not changed";
    EXPECT_EQ(g.GetActiveFolderPath(), "\\A\\B");
    // "A" is found and "C" is not. The path fails as a whole, so the current folder stays at B
    // instead of moving part of the way.
    EXPECT_EQ(g.SetCurrentFolderByPath("\\A\\C"), 0);
    EXPECT_EQ(g.GetCurrentFolder(), b) << "kept";
    EXPECT_EQ(g.SetCurrentFolderByPath("\\\\"), 0);
    EXPECT_EQ(g.SetCurrentFolderByPath("a\\b"), 0) << "names match with their case";

    // A current folder that left the tree is not used any more.
    a->RemoveSubFolder();
    // With B out of the tree the gallery falls back to its first sub-folder, as it did before a
    // folder was chosen.
    EXPECT_EQ(g.GetCurrentFolder(), a);
}

TEST(Model, RightsNamesAndTargets) {
    CZFolder f("f", 0, 0, 0);
    // The two checks differ for an empty request: adopting no type is refused, while needing no
    // right is granted. With several bits asked for, the folder must have them all.
    EXPECT_EQ(f.CanMatchAdopt(0), 0);
    EXPECT_EQ(f.CanMatchTrusty(0), 1);
    f.SetAdopt(HW_ITEMTYPE_VIDEO | HW_ITEMTYPE_AUDIO);
    EXPECT_EQ(f.CanMatchAdopt(HW_ITEMTYPE_VIDEO), 1);
    EXPECT_EQ(f.CanMatchAdopt(HW_ITEMTYPE_VIDEO | HW_ITEMTYPE_IMAGE), 0);

    CZGallery g("top", 0, 0, 0);
    EXPECT_EQ(g.IsFolderNameValid(""), 1) << "a top folder may have an empty name";
    CZFolder* a = new CZFolder("Clips", HW_TRUSTY_ADD_FOLDER, 0, 0);
    CZFolder* b = new CZFolder("Later", HW_TRUSTY_ADD_FOLDER | HW_TRUSTY_ADD_ITEM, 0, 0);
    g.AddFolder(new CZFolder("Locked", 0, 0, 0), 0);
    g.AddFolder(a, 0);
    g.AddFolder(b, 0);
    EXPECT_EQ(b->IsFolderNameValid(""), 0);
    EXPECT_EQ(b->IsFolderNameValid("Clips"), 0);
    EXPECT_EQ(b->IsFolderNameValid("clips"), 1);
    // "Locked" is passed over because it takes no folders. The search then stays with "Clips",
    // which has nothing inside that takes items, and does not go on to "Later", which would. Once
    // "Inner" is put into "Clips" it is found.
    EXPECT_EQ(g.GetFirstCanAddItemFolder(), nullptr) << "only the first folder that takes folders is looked at";
    a->AddFolder(new CZFolder("Inner", HW_TRUSTY_ADD_ITEM, 0, 0), 0);
    EXPECT_EQ(g.GetFirstCanAddItemFolder()->GetFolderName(), "Inner");
}

TEST(Model, ItemSearchAndBlocks) {
    CZItem item("Sunset Beach");
    item.GetAnnotation() = "golden HOUR";
    item.GetDescription() = "shot in June";
    // The name is searched with the four switches off. The first switch adds the description and
    // the second the annotation, and case is ignored throughout.
    EXPECT_EQ(item.FindSomeThing("beach", 0, 0, 0, 0), 1);
    EXPECT_EQ(item.FindSomeThing("hour", 0, 0, 0, 0), 0);
    EXPECT_EQ(item.FindSomeThing("hour", 0, 1, 0, 0), 1);
    EXPECT_EQ(item.FindSomeThing("june", 1, 0, 0, 0), 1);

    item.ChangeBlackBox(Block(Bytes(5, 1)), 5);
    int total = -1, frame = -1;
    item.ChangeFilm(Block(Bytes(8, 2)), 8, 4);
    // The block passes to the caller, who has to release it with free; the item is left with a
    // film size of 0.
    void* film = item.DetachFilm(&total, &frame);
    EXPECT_EQ(total, 8);
    EXPECT_EQ(frame, 4);
    EXPECT_EQ(item.GetFilmSize(), 0u);
    std::free(film);
    CZItem copy(item);
    ASSERT_EQ(copy.GetBlackBoxSize(), 5u);
    EXPECT_NE(copy.GetBlackBox(), item.GetBlackBox()) << "a copy has blocks of its own";
    // The copy belongs to no folder yet, so it takes over neither a number nor a parent.
    EXPECT_EQ(copy.GetNumber(), 0u);
    EXPECT_EQ(copy.GetParentFolder(), nullptr);
}

} // namespace
