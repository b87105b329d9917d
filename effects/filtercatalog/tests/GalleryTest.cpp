// The filter gallery: built from the catalog, kept in step with it when
// plug-ins go, change or come, and the user's own items.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/filtercatalog/FilterCatalog.h"
#include "effects/filtercatalog/tests/CatalogTestSupport.h"
#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZGalleryDoc.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Dialogs.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

using namespace vfcattest;
namespace fs = std::filesystem;

namespace {

// The paint program's gallery callback: item notifications go to the catalog.
int ForwardItems(unsigned long code, unsigned long gallery, long param, void* data) {
    // Here the parameter is the item and the data pointer its folder. This forwarding is how the
    // catalog gets at the items of filters that vanished or changed; other codes are simply
    // answered with 1.
    if (code == HW_CODE_ENUM_ITEM)
        return vfIdentify(gallery, reinterpret_cast<CZItem*>(param), static_cast<CZFolder*>(data));
    return 1;
}

// A copy of what the gallery holds for one item. The bytes are owned here, so they can be compared
// after the gallery's storage is closed or its document destroyed.
struct Item {
    std::string name;
    std::vector<uint8_t> data, cache, film;
    DWORD attrib = 0, type = 0;
    UINT frameSize = 0;
};

struct Folder {
    std::string name;
    DWORD adopt = 0, trusty = 0;
    std::vector<Item> items;
};

std::vector<uint8_t> Bytes(const void* p, UINT n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // A null pointer gives an empty vector whatever the length says, so an item without a film
    // needs no special case.
    return b ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
}

// The folders below the root with their items, as loaded from the file.
std::vector<Folder> Contents(unsigned long g) {
    std::vector<Folder> out;
    // The gallery handle is the address of its CZGallery.
    auto* gallery = reinterpret_cast<CZGallery*>(g);
    if (!gallery || !gallery->GetFolderList())
        return out;
    for (POSITION pos = gallery->GetFolderList()->GetHeadPosition(); pos;) {
        // GetNext returns the folder at the position and moves the position on, which becomes null
        // after the last one.
        CZFolder* f = gallery->GetFolderList()->GetNext(pos);
        Folder folder{std::string(f->GetFolderName()), f->GetAdopt(), f->GetTrusty(), {}};
        if (CZItemArray* items = f->GetItemArray())
            for (INT_PTR i = 0; i < items->GetSize(); ++i) {
                CZItem* it = items->GetAt(i);
                // The data block and the film are fetched from the file on request, so both have
                // to be loaded before their pointers and sizes are read.
                it->TryLoadBB();
                it->TryLoadFilm();
                folder.items.push_back({std::string(it->GetItemName()), Bytes(it->GetBlackBox(), it->GetBlackBoxSize()),
                                        Bytes(it->GetCache(), it->GetCacheSize()),
                                        Bytes(it->GetFilm(), it->GetFilmSize()), it->GetAttrib(), it->GetItemType(),
                                        it->GetFilmFrameSize()});
            }
        out.push_back(folder);
    }
    // Closed after the copying is done, so the file is not held while a test goes on to start the
    // program again.
    gallery->CloseStorage(1);
    return out;
}

// The result points into the vector passed in. A temporary from Contents may be used within one
// expression, but a pointer that is kept needs a vector that outlives it.
const Folder* Find(const std::vector<Folder>& folders, const std::string& name) {
    for (const Folder& f : folders)
        if (f.name == name)
            return &f;
    return nullptr;
}

// A missing folder and an empty one both give an empty list. A test that must tell them apart
// checks the result of Find first, as is done for "Custom" in the first test.
std::vector<std::string> Names(const Folder* f) {
    std::vector<std::string> names;
    if (f)
        for (const Item& i : f->items)
            names.push_back(i.name);
    return names;
}

int32_t Word(const std::vector<uint8_t>& b, size_t at) {
    int32_t v = 0;
    // Copied rather than read through a cast, since offsets such as 11 and 15 in the cache are not
    // aligned. The length is not checked here; the vector must reach to at + 4.
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

CZFolder* FolderOf(unsigned long g, const char* name) {
    return reinterpret_cast<CZGallery*>(g)->GetFolderByName(CString(name));
}

// Catalog, gallery document and host callback are global to the process, so they are reset before
// and after each test. The callback must be registered before Start, because items are brought in
// step with the catalog while the gallery is opened.
class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeTree();
        unsetenv("VFCT_OPTSIZE");
        DestroyGalleryDoc();
        RegisterGlobalProc(ForwardItems);
    }
    void TearDown() override {
        vfEnd();
        DestroyGalleryDoc();
        RegisterGlobalProc(nullptr);
        unsetenv("VFCT_OPTSIZE");
    }
    // One run of the paint program: the catalog, then its gallery.
    unsigned long Start() {
        // Both are closed before the new run, so whatever it finds comes from the cache and the
        // gallery file on disk. The order of the later calls matters too: the gallery is built
        // from the open catalog.
        vfEnd();
        DestroyGalleryDoc();
        // 0 stands for a failed start; callers assert a nonzero handle before they use it.
        if (vfInit() != 1)
            return 0;
        unsigned long out = 0;
        unsigned long g = vfOpenGallery(&out);
        EXPECT_EQ(out, g);
        return g;
    }
    std::string GalleryPath() const { return kntest::RootFolder() + "/data/VDFilter.rsf"; }
    // A packed key sequence of the filter (one key, no options).
    std::vector<uint8_t> Packed(int id) {
        // A head of 44 bytes and one key of 8 whose time and options word stay 0. As the option
        // size is 0, no record follows and the block is 52 bytes.
        std::vector<uint8_t> block(44 + 8, 0);
        // The item stores the filter's number plus one, so number 0 is written as 1.
        int32_t words[2] = {id + 1, 0};
        std::memcpy(block.data(), words, 8);
        vfGetRefNameByFilterID(id, reinterpret_cast<char*>(block.data() + 8), 16);
        // The count is a 4-byte number at offset 32; setting its low byte is enough for one key.
        block[32] = 1; // key count
        return block;
    }
};

TEST_F(GalleryTest, NewGalleryHasSortedFoldersAnEmptyCustomFolderAndAnItemPerFilter) {
    AddPlugin("vfcat_main", "a.vft");
    AddPlugin("vfcat_two", "b.vft");
    unsigned long g = Start();
    ASSERT_NE(g, 0u);
    EXPECT_TRUE(fs::exists(GalleryPath()));
    EXPECT_EQ(reinterpret_cast<CZGallery*>(g)->GetAdopt() & HW_ITEMTYPE_VIDEO_FILTER, HW_ITEMTYPE_VIDEO_FILTER);

    // Read back from the file by a fresh document.
    DestroyGalleryDoc();
    unsigned long again = LoadGallery(GalleryPath().c_str());
    ASSERT_NE(again, 0u);
    std::vector<Folder> folders = Contents(again);
    std::vector<std::string> order;
    for (const Folder& f : folders)
        order.push_back(f.name);
    // "Custom" stands between the others by name and is not put at the end.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha Tools", "Cat Tools", "Custom", "Two"}));

    const Folder* custom = Find(folders, "Custom");
    ASSERT_NE(custom, nullptr);
    EXPECT_TRUE(custom->items.empty());
    EXPECT_EQ(custom->trusty, 588007u);
    EXPECT_EQ(custom->adopt, HW_ITEMTYPE_VIDEO_FILTER);
    EXPECT_EQ(Find(folders, "Cat Tools")->trusty, 4128u);

    EXPECT_EQ(Names(Find(folders, "Cat Tools")), (std::vector<std::string>{"Cat A", "Cat B"}));
    EXPECT_EQ(Names(Find(folders, "Two")), (std::vector<std::string>{"Two New"}));
    // Numbers run on through the files: the three filters of the first plug-in are 0 to 2 and
    // "TwoNew" is 3.
    struct Expected {
        const char* folder;
        int id;
        const char* ref;
        int optionSize;
    } expected[] = {{"Alpha Tools", 2, "CatC", 0}, {"Cat Tools", 0, "CatA", 8}, {"Two", 3, "TwoNew", 4}};
    for (const Expected& x : expected) {
        const Item& item = Find(folders, x.folder)->items[0];
        EXPECT_EQ(item.type, HW_ITEMTYPE_VIDEO_FILTER);
        // 44 bytes are the head alone. A filter's own item carries no keys, unlike the 52-byte
        // items that the tests add by hand.
        ASSERT_EQ(item.data.size(), 44u) << x.ref;
        EXPECT_EQ(Word(item.data, 0), x.id + 1) << x.ref;
        EXPECT_EQ(Word(item.data, 4), x.optionSize) << x.ref;
        EXPECT_STREQ(reinterpret_cast<const char*>(item.data.data() + 8), x.ref);
        // What follows the 16-byte reference name is zero, including the end position at 28 and
        // the key count at 32.
        EXPECT_TRUE(std::all_of(item.data.begin() + 24, item.data.end(), [](uint8_t b) { return b == 0; }));
        // An 80 x 60 8-bit thumbnail and a film of 15 such frames.
        ASSERT_EQ(item.cache.size(), 5864u) << x.ref;
        auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(item.cache.data());
        EXPECT_EQ(h->biWidth, 80);
        EXPECT_EQ(h->biHeight, 60);
        EXPECT_EQ(h->biBitCount, 8);
        // The lowest attribute bit goes with the film: it is set here and clear for the photo
        // filters, which have none.
        EXPECT_EQ(item.attrib & 1u, 1u);
        // 15 frames of 5864 bytes are 87960. The last frame starts at 14 x 5864 = 82096.
        ASSERT_EQ(item.film.size(), 87960u) << x.ref;
        EXPECT_EQ(item.frameSize, 5864u);
        // The thumbnail is the film's last frame, and the frames differ.
        EXPECT_TRUE(std::equal(item.cache.begin(), item.cache.end(), item.film.begin() + 14 * 5864));
        EXPECT_FALSE(std::equal(item.film.begin(), item.film.begin() + 5864, item.film.begin() + 14 * 5864));
    }
    // Building marks every entry as taken.
    for (int i = 0; i < vfGetNumOfFilter(0, -1); ++i)
        EXPECT_EQ(VfCatalogEntries(vfGetCatalog())[i].flags & VFSTATE_NEW, 0u) << i;
}

TEST_F(GalleryTest, ADeletedPluginTakesItsItemsAndTheCacheFollows) {
    AddPlugin("vfcat_main", "a.vft");
    AddPlugin("vfcat_two", "b.vft");
    AddPlugin("vfcat_more", "c.vft"); // shares a category with the first file
    unsigned long g = Start();
    ASSERT_NE(g, 0u);
    ASSERT_EQ(Names(Find(Contents(g), "Cat Tools")), (std::vector<std::string>{"Cat A", "Cat B", "Cat Z"}));
    // The user keeps settings of a filter that is about to vanish.
    std::vector<uint8_t> mine = Packed(0);
    ASSERT_EQ(vfAddHWItem(0, "Mine", mine.data(), int(mine.size()), FolderOf(g, "Custom")), 1);
    ASSERT_EQ(ReadFile(CachePath())[11], 3);

    // The file goes between two runs; the cache still lists it, so the next start finds its
    // entries missing and the gallery then drops them.
    fs::remove(PluginFolder() + "a.vft");
    g = Start();
    ASSERT_NE(g, 0u);
    EXPECT_EQ(vfCacheRebuilt(), 0);
    // The three filters of the file are gone; the later ones moved down by 3.
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 2);
    // "TwoNew" was 3 and "CatZ" 4 before the three entries were taken out. Numbers hold for one
    // state of the catalog, while reference names stay valid from run to run.
    EXPECT_EQ(vfGetFilterIDByRefName("TwoNew"), 0);
    EXPECT_EQ(vfGetFilterIDByRefName("CatZ"), 1);
    std::vector<Folder> folders = Contents(g);
    EXPECT_EQ(Names(Find(folders, "Cat Tools")), std::vector<std::string>{"Cat Z"});
    EXPECT_TRUE(Names(Find(folders, "Alpha Tools")).empty());
    EXPECT_EQ(Names(Find(folders, "Two")), std::vector<std::string>{"Two New"});
    // The item still says 4, from number 3 plus one, although its filter is now number 0. The
    // stored number cannot be used as the current one.
    EXPECT_EQ(Word(Find(folders, "Two")->items[0].data, 0), 4) << "item data is kept as made";
    // The custom item is not touched.
    ASSERT_EQ(Names(Find(folders, "Custom")), std::vector<std::string>{"Mine"});
    EXPECT_EQ(Find(folders, "Custom")->items[0].data, mine);
    EXPECT_EQ(Find(folders, "Custom")->items[0].cache.size(), 5864u);

    // The rewritten cache: two files, two entries, and it is taken as it is.
    std::vector<uint8_t> cache = ReadFile(CachePath());
    ASSERT_GE(cache.size(), 19u);
    EXPECT_EQ(Word(cache, 11), 2);
    EXPECT_EQ(Word(cache, 15), 2);
    // Each file takes 4 bytes of name length, 5 characters, 12 bytes of size, stamp and entry
    // count, and one entry of 344. Two of them and the head make 749.
    EXPECT_EQ(cache.size(), 19u + 2 * (4 + 5 + 12 + 344));
    // Counted after the run that removed the entries, so the next one shows whether the rewritten
    // cache is good enough to start from without loading a plug-in.
    int loads = Loads();
    g = Start();
    ASSERT_NE(g, 0u);
    EXPECT_EQ(vfCacheRebuilt(), 0);
    EXPECT_EQ(Loads(), loads) << "no plug-in loaded";
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(VfCatalogEntries(vfGetCatalog())[i].flags & 0xF0000000u, 0u) << i;
    EXPECT_EQ(Names(Find(Contents(g), "Custom")), std::vector<std::string>{"Mine"});
    for (const auto& f : fs::directory_iterator(kntest::RootFolder() + "/data"))
        EXPECT_EQ(f.path().filename().string().rfind("vft", 0), std::string::npos) << "no temporary file left";
}

TEST_F(GalleryTest, AChangedPluginRedrawsItsItemsAndANewOneIsAdded) {
    AddPlugin("vfcat_two", "b.vft");
    // This first run takes "b.vft" into the cache and the gallery, so that the next one sees it as
    // changed and not as new.
    ASSERT_NE(Start(), 0u);
    // A touched file and a new one.
    SetTime(PluginFolder() + "b.vft", 1700000000);
    AddPlugin("vfcat_main", "a.vft");
    unsigned long g = Start();
    ASSERT_NE(g, 0u);
    EXPECT_EQ(vfCacheRebuilt(), 0);
    std::vector<Folder> folders = Contents(g);
    EXPECT_EQ(Names(Find(folders, "Cat Tools")), (std::vector<std::string>{"Cat A", "Cat B"}));
    EXPECT_EQ(Names(Find(folders, "Alpha Tools")), std::vector<std::string>{"Cat C"});
    EXPECT_EQ(Names(Find(folders, "Two")), std::vector<std::string>{"Two New"}) << "updated, not doubled";
    ASSERT_EQ(Find(folders, "Two")->items[0].cache.size(), 5864u);
    // Opening the gallery clears the marks once the items are made or redrawn. If they stayed,
    // later work on the same catalog would treat the filters as unhandled.
    for (int i = 0; i < vfGetNumOfFilter(0, -1); ++i)
        EXPECT_EQ(VfCatalogEntries(vfGetCatalog())[i].flags & (VFSTATE_NEW | VFSTATE_CHANGED), 0u) << i;

    // The plug-in now describes other option sizes: its items follow.
    setenv("VFCT_OPTSIZE", "12", 1);
    // The file gets a new time because the catalog asks a plug-in again only when its size or
    // stamp differs from the cache.
    SetTime(PluginFolder() + "a.vft", 1700000000);
    g = Start();
    ASSERT_NE(g, 0u);
    // Looked up by name, since "a.vft" came second and its entries stand behind the one of
    // "b.vft".
    int catA = vfGetFilterIDByRefName("CatA");
    ASSERT_EQ(vfGetOptionSize(catA), 12);
    folders = Contents(g);
    const Folder* tools = Find(folders, "Cat Tools");
    ASSERT_EQ(Names(tools), (std::vector<std::string>{"Cat A", "Cat B"}));
    EXPECT_EQ(Word(tools->items[0].data, 0), catA + 1);
    EXPECT_EQ(Word(tools->items[0].data, 4), 12);
    EXPECT_EQ(Word(tools->items[1].data, 4), 12);
    // This filter has no options, so the variable does not affect it and its size remains 0.
    EXPECT_EQ(Word(Find(folders, "Alpha Tools")->items[0].data, 4), 0);
    for (const Item& item : tools->items) {
        EXPECT_EQ(item.cache.size(), 5864u);
        EXPECT_EQ(item.film.size(), 87960u);
    }
}

TEST_F(GalleryTest, WithoutTheHostsCallbackNothingIsRemoved) {
    AddPlugin("vfcat_main", "a.vft");
    AddPlugin("vfcat_two", "b.vft");
    ASSERT_NE(Start(), 0u);
    fs::remove(PluginFolder() + "a.vft");
    // Unregistered before Start, which leaves the registration alone, so the whole run goes
    // without item notifications.
    RegisterGlobalProc(nullptr);
    unsigned long g = Start();
    ASSERT_NE(g, 0u);
    // The entries of the missing file stay until a gallery with the callback
    // is opened, and so do their items and the cache.
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 4);
    EXPECT_EQ(Names(Find(Contents(g), "Cat Tools")), (std::vector<std::string>{"Cat A", "Cat B"}));
    EXPECT_EQ(ReadFile(CachePath())[11], 2);
    RegisterGlobalProc(ForwardItems);
    g = Start();
    // The same files with the callback in place: the three missing entries go, and their items
    // with them.
    EXPECT_EQ(vfGetNumOfFilter(0, -1), 1);
    EXPECT_TRUE(Names(Find(Contents(g), "Cat Tools")).empty());
}

TEST_F(GalleryTest, ARebuiltCacheGivesANewGallery) {
    AddPlugin("vfcat_two", "b.vft");
    unsigned long g = Start();
    ASSERT_NE(g, 0u);
    std::vector<uint8_t> mine = Packed(0);
    ASSERT_EQ(vfAddHWItem(0, "Mine", mine.data(), int(mine.size()), FolderOf(g, "Custom")), 1);
    // Opened again in the same run, the gallery is loaded, not made anew.
    unsigned long same = vfOpenGallery(nullptr);
    // The first start had to scan, as there was no cache. That result must not cause a second
    // opening in the same run to make the gallery anew, or the user's item would be lost.
    EXPECT_EQ(Names(Find(Contents(same), "Custom")), std::vector<std::string>{"Mine"});

    std::vector<uint8_t> cache = ReadFile(CachePath());
    // A wrong signature makes the next start scan everything again.
    cache[0] = 'X';
    WriteFile(CachePath(), cache);
    g = Start();
    ASSERT_NE(g, 0u);
    EXPECT_EQ(vfCacheRebuilt(), 1);
    std::vector<Folder> folders = Contents(g);
    // A new gallery replaces the old file as a whole, so the user's own items go with it.
    EXPECT_TRUE(Names(Find(folders, "Custom")).empty());
    EXPECT_EQ(Names(Find(folders, "Two")), std::vector<std::string>{"Two New"});
}

TEST_F(GalleryTest, CustomItemsNeedAFilterAndAFolderOfTheGallery) {
    AddPlugin("vfcat_two", "b.vft");
    std::vector<uint8_t> mine(52, 0);
    // No gallery yet.
    ASSERT_EQ(vfInit(), 1);
    c32ResetDLLErrInfo();
    // Without an open gallery there is no place for the item, and the call is refused before a
    // dialog for the missing folder is shown.
    EXPECT_EQ(vfAddHWItem(0, "Mine", mine.data(), int(mine.size()), nullptr), 0);
    EXPECT_EQ(ErrorCode(), 3200);

    unsigned long g = vfOpenGallery(nullptr);
    ASSERT_NE(g, 0u);
    unsigned long other = CreateGallery("Other", (kntest::ScratchFolder() + "/other.gal").c_str(), 0xFFFFFFFF,
                                        0xFFFFFFFF, 0);
    // This folder takes every kind of item, so only its belonging to another gallery can be the
    // reason for the refusal.
    CreateFolder(other, "Elsewhere", 0xFFFFFFFF, 0xFFFFFFFF, 0);
    CreateFolder(g, "Images", HW_ITEMTYPE_IMAGE, 0xFFFFFFFF, 0);
    // Each case differs from an acceptable call in one argument. With a single plug-in loaded,
    // number 0 is the one filter, which makes 7 unknown.
    struct Case {
        const char* what;
        int id;
        const char* name;
        int size;
        CZFolder* folder;
    } cases[] = {
        {"unknown filter", 7, "x", 52, FolderOf(g, "Custom")},
        {"no name", 0, nullptr, 52, FolderOf(g, "Custom")},
        {"empty data", 0, "x", 0, FolderOf(g, "Custom")},
        {"folder of another gallery", 0, "x", 52, FolderOf(other, "Elsewhere")},
        {"folder that takes no filters", 0, "x", 52, FolderOf(g, "Images")},
    };
    for (const Case& c : cases) {
        // A null folder is a request to let the user choose, so a folder that was not found would
        // test something else.
        ASSERT_NE(c.folder, nullptr) << c.what;
        c32ResetDLLErrInfo();
        EXPECT_EQ(vfAddHWItem(c.id, c.name, mine.data(), c.size, c.folder), 0) << c.what;
        EXPECT_EQ(ErrorCode(), 3200) << c.what;
    }
    // A refused call must leave nothing behind, in particular no half-made item.
    EXPECT_TRUE(Names(Find(Contents(g), "Custom")).empty());
}

TEST_F(GalleryTest, WithoutAFolderTheUserPicksOne) {
    AddPlugin("vfcat_two", "b.vft");
    unsigned long g = Start();
    ASSERT_NE(g, 0u);
    std::vector<uint8_t> mine = Packed(0);
    kn::TestDriver driver;
    std::string shown;
    // The handler is set before the call because vfAddHWItem returns only when the dialog has
    // closed. The handler runs inside the dialog's loop and has to end it with a click.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        char text[64] = {};
        ::GetDlgItemTextA(dlg, IDC_HW_NAME, text, sizeof text);
        shown = text;
        ::SetDlgItemTextA(dlg, IDC_HW_NAME, "Chosen");
        // "Custom" is preselected.
        driver.Click(::GetDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(vfAddHWItem(0, "Mine", mine.data(), int(mine.size()), nullptr), 1);
    // The name passed in is only a proposal shown in the dialog; what the user leaves in the field
    // becomes the item's name.
    EXPECT_EQ(shown, "Mine");
    std::vector<Folder> folders = Contents(g);
    ASSERT_EQ(Names(Find(folders, "Custom")), std::vector<std::string>{"Chosen"});
    EXPECT_EQ(Find(folders, "Custom")->items[0].data, mine);

    // Cancelled: nothing is added.
    driver.OnModal([&](kn::ModalLoop& loop) { driver.Click(::GetDlgItem(loop.window, IDCANCEL)); });
    // Cancelling is reported as 0, the same result as a refused call.
    EXPECT_EQ(vfAddHWItem(0, "Other", mine.data(), int(mine.size()), nullptr), 0);
    EXPECT_EQ(Names(Find(Contents(g), "Custom")), std::vector<std::string>{"Chosen"});
}

// Adds photo plug-ins to the tree. They are found through an entry in an ini file and do not lie
// in "vft_plug".
class PhotoGalleryTest : public GalleryTest {
protected:
    void SetUp() override {
        // The base must run first, since it prepares the root in which the folders below are made.
        GalleryTest::SetUp();
        std::string root = kntest::RootFolder();
        fs::create_directories(root + "/photo");
        fs::create_directories(root + "/windows");
        for (const char* p : {"apst_main", "apst_names"})
            fs::copy_file(kntest::TestBinFolder() + "/" + p + ".8bf", root + "/photo/" + p + ".8bf");
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before Start can read it.
        std::ofstream(root + "/windows/quarro32.ini") << "[PLUG IN]\nPLUGINDIR1=" << root << "/photo\n";
    }
};

TEST_F(PhotoGalleryTest, PhotoFiltersHaveThumbnailsAndVanishWithTheirPlugin) {
    unsigned long g = Start();
    ASSERT_NE(g, 0u);
    std::vector<Folder> folders = Contents(g);
    ASSERT_EQ(Names(Find(folders, "Test8BF")), std::vector<std::string>{"Invert Planes"});
    ASSERT_EQ(Names(Find(folders, "Artistic")), std::vector<std::string>{"Colored Pencil..."});
    const Item& run = Find(folders, "Test8BF")->items[0];
    const Item& plain = Find(folders, "Artistic")->items[0];
    for (const Item* item : {&run, &plain}) {
        ASSERT_EQ(item->cache.size(), 5864u);
        // These filters get a still picture of 5864 bytes, the same size as a video filter's
        // thumbnail, but no film.
        EXPECT_TRUE(item->film.empty());
        EXPECT_EQ(item->attrib & 1u, 0u);
    }
    // One is the filtered sample, the other the plain one.
    EXPECT_NE(run.cache, plain.cache);
    // Found by name, as the photo filters' numbers depend on what else the catalog holds.
    int pencil = vfGetFilterIDByRefName("Artistic_CPenci");
    std::vector<uint8_t> mine = Packed(pencil);
    ASSERT_EQ(vfAddHWItem(pencil, "My Pencil", mine.data(), int(mine.size()), FolderOf(g, "Custom")), 1);

    // Photo filters are new at every start: their items are kept, not doubled.
    g = Start();
    folders = Contents(g);
    EXPECT_EQ(Names(Find(folders, "Test8BF")), std::vector<std::string>{"Invert Planes"});
    EXPECT_EQ(Names(Find(folders, "Artistic")), std::vector<std::string>{"Colored Pencil..."});

    // One of the two files goes, so the folders filled from it must empty while "Test8BF" keeps
    // its item.
    fs::remove(kntest::RootFolder() + "/photo/apst_names.8bf");
    g = Start();
    folders = Contents(g);
    EXPECT_TRUE(Names(Find(folders, "Artistic")).empty());
    EXPECT_TRUE(Names(Find(folders, "Soft Focus")).empty());
    EXPECT_EQ(Names(Find(folders, "Test8BF")), std::vector<std::string>{"Invert Planes"});
    // The user's item outlives its filter: removal applies to the items the catalog made itself.
    EXPECT_EQ(Names(Find(folders, "Custom")), std::vector<std::string>{"My Pencil"});
}

} // namespace
