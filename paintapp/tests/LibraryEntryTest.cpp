// A work file saved under a new name enters the library gallery: the item
// the save dialog prepares (thumbnail, name, description, folder) and
// what the save command does with it afterwards.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "paintapp/document/FrbLibrary.h"
#include "paintapp/document/FrbStrings.h"
#include "paintapp/document/Settings.h"
#include "paintapp/document/tests/FbTestFiles.h"
#include "paintapp/tests/FbAppFixture.h"
#include "paintapp/tools/FrbView.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "platform/mfc/CommonCtrls.h"
#include "tests/TestSupport.h"

namespace {

struct Entry {
    std::string folder, name, file;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << "{" << e.folder << ", " << e.name << ", " << e.file << "}";
}

// Every item of the library gallery, by folder path.
std::vector<Entry> LibraryEntries() {
    std::vector<Entry> out;
    CZGallery read;
    if (!read.OpenFile(GetLibraryPath(), 0))
        return out;
    std::function<void(CZFolder*)> walk = [&](CZFolder* f) {
        if (CZItemArray* items = f->GetItemArray())
            for (int i = 0; i < items->GetSize(); ++i) {
                CZItem* item = items->GetAt(i);
                item->TryLoadBB(); // the texts are in the item's own streams
                out.push_back({std::string(GenerateFolderPath2(f)), std::string(item->GetItemName()),
                               std::string(item->GetFileName())});
            }
        if (CZFolderList* list = f->GetFolderList())
            for (POSITION pos = list->GetHeadPosition(); pos;)
                walk(list->GetNext(pos));
    };
    walk(&read);
    read.CloseAllStorage();
    read.SetDeleteFlag();
    return out;
}

class LibraryEntryTest : public FbAppTest {
protected:
    bool Open() {
        const std::string clip = fbtest::MakeFfv1Clip("lib.avi", 64, 48, 3);
        if (clip.empty())
            return false;
        EXPECT_TRUE(Start(clip));
        return FrbActiveView() != nullptr;
    }
    // A library with the folders \Clips and \Clips\Intro (an item in each).
    void SeedLibrary() {
        for (const char* folder : {"Clips", "Clips\\Intro"}) {
            CZItem* seed[1] = {new CZItem(CString("seed"))};
            seed[0]->SetItemType(8192);
            ASSERT_EQ(AddItemsToLibrary2(seed, 1, folder), 1);
        }
    }
    std::vector<Entry> Added() {
        std::vector<Entry> all = LibraryEntries(), added;
        for (const Entry& e : all)
            if (e.name != "seed")
                added.push_back(e);
        return added;
    }
    const std::string saved = kntest::ScratchFolder("libsave") + "/My Work.zfb";
};

// The item's thumbnail is the first frame, reduced only to fit 80 x 60
// (here 64 x 48 stays); "&f" and an empty name become the saved file's
// name without its folders, another name is kept; the description goes
// with it; without add-on-save nothing enters the library.
TEST_F(LibraryEntryTest, TheSavedFileEntersTheLibraryUnderItsName) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    SeedLibrary();
    std::strcpy(FrbLibraryDescription(), "painted");
    struct Case {
        const char* name;
        const char* entered;
    } cases[] = {{"&f", "My Work.zfb"}, {"", "My Work.zfb"}, {"Title &f", "Title &f"}};
    std::vector<Entry> want;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibrarySaveRecord rec;
        std::strcpy(rec.szName, c.name);
        std::strcpy(rec.szLibraryFolder, "Clips");
        ASSERT_EQ(PrepareLibraryItem(&rec, 0, &rec), 1);
        ASSERT_NE(rec.pItem, nullptr);
        EXPECT_EQ(rec.bAddOnSave, 1);
        EXPECT_STREQ(rec.pItem->GetDescription(), "painted");
        EXPECT_EQ(rec.pItem->GetItemType(), 8192u);
        const auto* dib = static_cast<const BITMAPINFOHEADER*>(rec.pItem->GetCache());
        ASSERT_NE(dib, nullptr);
        EXPECT_EQ(dib->biWidth, 64);
        EXPECT_EQ(dib->biHeight, 48);
        EXPECT_EQ(dib->biBitCount, 24);
        const BYTE* px = reinterpret_cast<const BYTE*>(dib + 1);
        EXPECT_EQ(px[0], 7); // blue, green, red of the first frame's (0, 255, 7)
        EXPECT_EQ(px[1], 255);
        EXPECT_EQ(px[2], 0);
        EXPECT_EQ(PrepareLibraryItem(&rec, 0, &rec), 1) << "made once";
        AddLibraryItemAfterSave(&rec, saved.c_str());
        EXPECT_EQ(rec.pItem, nullptr);
        DiscardLibraryItem(&rec);
        want.push_back({"\\Clips", c.entered, saved});
    }
    EXPECT_EQ(Added(), want);

    LibrarySaveRecord off;
    ASSERT_EQ(PrepareLibraryItem(&off, 0, &off), 1);
    off.bAddOnSave = 0;
    AddLibraryItemAfterSave(&off, saved.c_str());
    EXPECT_EQ(off.pItem, nullptr);
    LibrarySaveRecord notSaved;
    ASSERT_EQ(PrepareLibraryItem(&notSaved, 0, &notSaved), 1);
    DiscardLibraryItem(&notSaved);
    EXPECT_EQ(notSaved.pItem, nullptr);
    EXPECT_EQ(Added(), want);
}

// Choosing the folder: cancelled, the item still goes to the remembered
// folder; chosen, the folder and the name typed there are kept; a name of
// 260 characters or more is refused with 26206 and nothing is added.
TEST_F(LibraryEntryTest, TheFolderPickedInTheLibraryIsUsed) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    SeedLibrary();
    const std::string tooLong(260, 'n');
    struct Case {
        const char* name; // typed in the library dialog, null: cancelled
        int result, addOnSave, pick;
        const char* folder; // the record's folder afterwards
        bool added;
    } cases[] = {
        {nullptr, 1, 1, 0, "Clips", true},
        {"typed", 1, 1, 1, "\\Clips\\Intro", true},
        {tooLong.c_str(), 0, 0, 1, "\\Clips", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? std::string(c.name).substr(0, 8) : "cancel");
        LibrarySaveRecord rec;
        std::strcpy(rec.szName, "&f");
        std::strcpy(rec.szLibraryFolder, "Clips");
        rec.bPickFolder = 1;
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND dlg = loop.window;
            if (!c.name) {
                driver.Click(::GetDlgItem(dlg, IDCANCEL));
                return;
            }
            if (c.result && c.pick) {
                CTreeCtrl tree;
                tree.m_hWnd = ::GetDlgItem(dlg, IDC_HW_FOLDER_TREE);
                HTREEITEM intro = nullptr;
                std::function<void(HTREEITEM)> find = [&](HTREEITEM from) {
                    for (HTREEITEM h = from ? tree.GetChildItem(from) : tree.GetRootItem(); h && !intro;
                         h = tree.GetNextSiblingItem(h)) {
                        if (tree.GetItemText(h) == "Intro")
                            intro = h;
                        find(h);
                    }
                };
                find(nullptr);
                EXPECT_NE(intro, nullptr);
                tree.SelectItem(intro);
                tree.m_hWnd = nullptr;
            }
            ::SetDlgItemTextA(dlg, IDC_HW_NAME, c.name);
            driver.Click(::GetDlgItem(dlg, IDOK));
        });
        const size_t boxes = driver.MessageBoxes().size();
        EXPECT_EQ(PrepareLibraryItem(&rec, 0, &rec), c.result);
        EXPECT_EQ(rec.bAddOnSave, c.addOnSave);
        EXPECT_EQ(rec.bPickFolder, c.pick);
        EXPECT_STREQ(rec.szLibraryFolder, c.folder);
        EXPECT_TRUE(FbShowedBox(driver, boxes, c.added ? "" : FrbString(26206)));
        AddLibraryItemAfterSave(&rec, saved.c_str());
        DiscardLibraryItem(&rec);
    }
    EXPECT_EQ(Added(), (std::vector<Entry>{{"\\Clips", "My Work.zfb", saved}, {"\\Clips\\Intro", "typed", saved}}));
}

// Save As with the library offer taken: the dialog prepares the item
// through the record, the saved work file enters the library, and the
// choice and the folder are remembered; a save that fails adds nothing.
TEST_F(LibraryEntryTest, SaveAsAddsTheWorkFileOnceItIsSaved) {
    if (!Open())
        GTEST_SKIP() << "no ffmpeg";
    SeedLibrary();
    CFrbDoc* doc = FrbActiveView()->GetDocument();
    std::string target = saved;
    FrbSaveAsHook() = [&](CFrbDoc&, std::string& path) {
        LibrarySaveRecord* rec = FrbLibrarySaveRecord();
        EXPECT_NE(rec, nullptr);
        if (!rec)
            return FALSE;
        rec->bSaveToLibrary = 1;
        std::strcpy(rec->szLibraryFolder, "Clips");
        std::strcpy(rec->szName, "&f");
        EXPECT_EQ(rec->pfnCallback(rec, 0, rec), 1);
        path = target;
        return TRUE;
    };
    target = kntest::ScratchFolder("libsave") + "/missing/x.zfb";
    EXPECT_FALSE(doc->fnSaveAs(1));
    EXPECT_TRUE(Added().empty());
    target = saved;
    ASSERT_TRUE(doc->fnSaveAs(1));
    EXPECT_EQ(Added(), (std::vector<Entry>{{"\\Clips", "My Work.zfb", saved}}));
    EXPECT_EQ(FrbConfig().fnGetInt(FRB_SEC_TOOLS, "SaveAs_SaveLib", 0), 1);
    EXPECT_EQ(FrbConfig().fnGetString(FRB_SEC_TOOLS, "SaveAs_HW_Path", ""), "Clips");
    EXPECT_EQ(FrbLibrarySaveRecord(), nullptr);
    FrbSaveAsHook() = nullptr;
}

TEST(LibraryEntry, StripFoldersLeavesTheFileName) {
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {{"/a/b.c/clip.zfb", "clip.zfb"}, {"clip", "clip"}, {"/a/b/", ""}, {"", ""}};
    for (const Case& c : cases) {
        char buf[64];
        std::strcpy(buf, c.path);
        EXPECT_EQ(StripFolders(buf), int(std::strlen(c.name)) + 1) << c.path;
        EXPECT_STREQ(buf, c.name) << c.path;
    }
}

} // namespace
