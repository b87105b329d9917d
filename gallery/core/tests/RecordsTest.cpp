// Archive records of the gallery: the tree stream's bytes, the item record
// in each format tag, and the list-view setting records.

#include <gtest/gtest.h>

#include "gallery/core/ViewSettings.h"
#include "gallery/core/tests/GalleryTestSupport.h"

using namespace galtest;

namespace {

// The tree of a gallery with no items of its own and one sub-folder that
// holds one item.
struct ExampleTree {
    CZGallery root{"Root", 0x11, 0x22, 3};
    CZFolder* clips = new CZFolder("Clips", 0x40, 0, 0);
    CZItem* item = new CZItem("Intro");
    ExampleTree() {
        item->SetItemType(HW_ITEMTYPE_IMAGE);
        root.AddFolder(clips, 0);
        clips->SetStorageNumber(1);
        clips->AddItem(item, 1);
    }
};

TEST(Records, TreeStreamOfTheExampleGallery) {
    ExampleTree tree;
    Bytes bytes = Store([&](CArchive& ar) { tree.root.FirstSerialize(ar); });
    const std::string expected =
        // root: name, subject, description, adopt, trusty, extra, 0 items,
        // 1 sub-folder, its path (empty), next item number, folder number
        "04526f6f74" "00" "00" "22000000" "11000000" "03000000" "00000000" "01000000" "00" "00000000" "00000000"
        // the sub-folder list: one object of a new class
        "0100" "ffff" "0100" "0800" "435a466f6c646572"
        // the sub-folder: name, adopt (the item's type), trusty, extra, 1
        // item, 0 sub-folders, empty path, next item number, folder number
        "05436c697073" "04000000" "40000000" "00000000" "01000000" "00000000" "00" "01000000" "01000000"
        // its item array: one object of a new class, the item's number
        "0100" "ffff" "0100" "0600" "435a4974656d" "00000000";
    EXPECT_EQ(Hex(bytes), expected);

    // Read back, the tree is the same.
    CZGallery again;
    ASSERT_TRUE(Load(bytes, [&](CArchive& ar) { again.FirstSerialize(ar); }));
    ASSERT_NE(again.GetFirstSubFolder(), nullptr);
    CZFolder* clips = again.GetFirstSubFolder();
    EXPECT_EQ(clips->GetFolderName(), "Clips");
    EXPECT_EQ(clips->GetStorageNumber(), 1u);
    ASSERT_NE(clips->GetItemArray(), nullptr);
    ASSERT_EQ(clips->GetItemArray()->GetSize(), 1);
    EXPECT_EQ(clips->GetItemArray()->GetAt(0)->GetIndex(), 0);
}

TEST(Records, SecondSiblingRefersToTheClassWritten) {
    ExampleTree tree;
    tree.root.AddFolder(new CZFolder("Music", 0, 0, 0), 0);
    Bytes bytes = Store([&](CArchive& ar) { tree.root.FirstSerialize(ar); });
    // After the first sub-folder's record, the second starts with the
    // class reference 0x8001 and its name.
    const std::string tail = "0180" "054d75736963";
    EXPECT_NE(Hex(bytes).find(tail), std::string::npos) << Hex(bytes);
    EXPECT_EQ(Hex(bytes).find("435a466f6c646572"), Hex(bytes).rfind("435a466f6c646572")) << "one class name";
}

TEST(Records, LinkedFileRecordEndsAfterItsFolderNumber) {
    CZGallery root("Root", 0, 0, 0);
    CZFolder* linked = new CZFolder("Linked", 0, 0, 0);
    linked->GetFilePath() = "/nowhere/linked.gal";
    linked->AddItem(new CZItem("kept in its own file"), 1);
    root.AddFolder(linked, 0);
    linked->SetStorageNumber(7);
    Bytes bytes = Store([&](CArchive& ar) { root.FirstSerialize(ar); });
    ByteWriter record;
    record.str("Linked").u32(0).u32(0).u32(0).u32(1).u32(0).str("/nowhere/linked.gal").u32(1).u32(7);
    std::string hex = Hex(bytes);
    ASSERT_GE(hex.size(), Hex(record.out).size());
    EXPECT_EQ(hex.substr(hex.size() - Hex(record.out).size()), Hex(record.out)) << "nothing after the folder number";
    linked->GetFilePath().Empty(); // nothing to write at the end of the test
}

TEST(Records, ListViewSettingRecords) {
    CzListViewInfo column;
    EXPECT_EQ(Hex(Store([&](CArchive& ar) { column.Serialize(ar); })), std::string(32, 'f'));

    // A column set without columns is its name and a count of 0, read back
    // with no array.
    CzGalColumnInfo none;
    none.fnSetGalleryName("Clips");
    Bytes empty = Store([&](CArchive& ar) { none.Serialize(ar); });
    EXPECT_EQ(Hex(empty), "05436c697073" "00000000");
    CzGalColumnInfo readEmpty;
    ASSERT_TRUE(Load(empty, [&](CArchive& ar) { readEmpty.Serialize(ar); }));
    EXPECT_EQ(readEmpty.m_pColumns, nullptr);
    EXPECT_EQ(readEmpty.fnGetGalleryName(), "Clips");

    CzGalColumnInfo set;
    set.fnSetGalleryName("Media Library");
    set.m_pColumns = new CObArray;
    set.m_pColumns->Add(new CzListViewInfo(HW_COLUMN_ITEM_NAME, 120, 0, 0));
    set.m_pColumns->Add(new CzListViewInfo(HW_COLUMN_DURATION, 60, 1, 1));
    Bytes two = Store([&](CArchive& ar) { set.Serialize(ar); });
    CzGalColumnInfo readTwo;
    ASSERT_TRUE(Load(two, [&](CArchive& ar) { readTwo.Serialize(ar); }));
    ASSERT_NE(readTwo.m_pColumns, nullptr);
    ASSERT_EQ(readTwo.m_pColumns->GetSize(), 2);
    auto* second = static_cast<CzListViewInfo*>(readTwo.m_pColumns->GetAt(1));
    EXPECT_EQ(second->m_nKind, HW_COLUMN_DURATION);
    EXPECT_EQ(second->m_nWidth, 60);
    EXPECT_EQ(second->m_nOrder, 1);

    // Damaged sets: a count with no array behind it, a foreign class.
    ByteWriter cut;
    cut.str("x").u32(3);
    CzGalColumnInfo bad;
    EXPECT_FALSE(Load(cut.out, [&](CArchive& ar) { bad.Serialize(ar); }));
    ByteWriter foreign;
    foreign.str("x").u32(1).u16(1).newClass("CZItem").u32(0);
    EXPECT_FALSE(Load(foreign.out, [&](CArchive& ar) { bad.Serialize(ar); }));
    EXPECT_EQ(bad.m_pColumns, nullptr);

    CzHWGetInfo info;
    info.m_strDuration = "00:00:10:00";
    info.m_nDuration = 300;
    info.m_nProperties1 = 7;
    info.m_nProperties2 = -2;
    info.m_strFileName = "a.avi";
    CzHWGetInfo& alias = info;
    info = alias;
    EXPECT_EQ(info.m_strDuration, "00:00:10:00") << "assigned to itself, unchanged";
    Bytes infoBytes = Store([&](CArchive& ar) { info.Serialize(ar); });
    CzHWGetInfo back;
    ASSERT_TRUE(Load(infoBytes, [&](CArchive& ar) { back.Serialize(ar); }));
    EXPECT_EQ(back.m_nDuration, 300);
    EXPECT_EQ(back.m_nProperties1, 7);
    EXPECT_EQ(back.m_nProperties2, -2);
    EXPECT_EQ(back.m_strFileName, "a.avi");
}

// An item with host data, a cache and a film, as transfer archives carry it.
CZItem* FullItem() {
    CZItem* item = new CZItem("Clip");
    item->GetAttrib() = 1;
    item->GetDescription() = "a description";
    item->ChangeBlackBox(Block(RandomBytes(100, 1)), 100);
    item->ChangeCache(Block(Bytes(300, 7)), 300);
    item->ChangeFilm(Block(Bytes(600, 9)), 600, 200);
    return item;
}

TEST(Records, FormatTagDecidesWhatAnItemRecordHolds) {
    struct Case {
        BOOL tag;
        bool cache, film;
    } cases[] = {{1, false, false}, {3, true, true}, {2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<CZItem> item(FullItem());
        Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(item.get()); }, c.tag);
        CObject* read = nullptr;
        ASSERT_TRUE(Load(bytes, [&](CArchive& ar) { read = ar.ReadObject(RUNTIME_CLASS(CZItem)); }, c.tag));
        std::unique_ptr<CZItem> back(static_cast<CZItem*>(read));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetItemName(), "Clip");
        EXPECT_EQ(back->GetDescription(), "a description");
        ASSERT_EQ(back->GetBlackBoxSize(), 100u);
        EXPECT_EQ(std::memcmp(back->GetBlackBox(), item->GetBlackBox(), 100), 0);
        EXPECT_EQ(back->GetCacheSize(), c.cache ? 300u : 0u);
        EXPECT_EQ(back->GetFilmSize(), c.film ? 600u : 0u);
        EXPECT_EQ(back->GetFilmFrameSize(), c.film ? 200u : 0u);
    }

    // Attribute bit 0 with an empty film: the film record is its two zero
    // sizes, and a reader finds the record it expects.
    std::unique_ptr<CZItem> noFilm(new CZItem("Still"));
    noFilm->GetAttrib() = 1;
    CZItem follower("Next");
    Bytes bytes = Store([&](CArchive& ar) {
        ar.WriteObject(noFilm.get());
        ar.WriteObject(&follower);
    }, 3);
    CObject* first = nullptr;
    CObject* second = nullptr;
    ASSERT_TRUE(Load(bytes, [&](CArchive& ar) {
        first = ar.ReadObject(RUNTIME_CLASS(CZItem));
        second = ar.ReadObject(RUNTIME_CLASS(CZItem));
    }, 3));
    std::unique_ptr<CZItem> a(static_cast<CZItem*>(first)), b(static_cast<CZItem*>(second));
    EXPECT_EQ(a->GetAttrib() & 1, 0u) << "no film";
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetItemName(), "Next") << "the record after it is read where it is";
}

TEST(Records, DefaultArchiveCarriesTheItemWithoutItsCache) {
    std::unique_ptr<CZItem> item(FullItem());
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store); // format tag left at the default
        ar.WriteObject(item.get());
        ar.Close();
    }
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CZItem> back(static_cast<CZItem*>(ar.ReadObject(RUNTIME_CLASS(CZItem))));
    EXPECT_EQ(back->GetBlackBoxSize(), 100u);
    EXPECT_EQ(back->GetCacheSize(), 0u);
}

} // namespace
