// The library gallery, the change broadcasts, the shared routines, the
// hosts' registrations and the module's own state.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryModule.h"
#include "gallery/core/ItemTypes.h"
#include "gallery/core/tests/BroadcastListener.h"
#include "gallery/core/tests/GalleryTestSupport.h"
#include "platform/kernel/Atoms.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/CDynLinkLibrary.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

using namespace galtest;

namespace {

// The path is asked for first, then the load has to make the gallery file itself and hand back a
// CZGallery as an unsigned long. Later steps build on the same file: a folder and an item are
// added, saved, released and read again, so their order matters.
TEST(Library, MadeWhenMissingWithItsRootAndRights) {
    kn::TestDriver driver;
    ListenerWindow listener;
    const CString path = GetLibraryPath();
    EXPECT_EQ(std::string(path), kntest::RootFolder() + "/data/library.gal");
    EXPECT_EQ(GetLibraryFolderName(), "\\Media Library");

    unsigned long handle = LoadLibraryGallery();
    ASSERT_NE(handle, 0u);
    auto* g = reinterpret_cast<CZGallery*>(handle);
    EXPECT_EQ(g->GetFolderName(), "Media Library");
    EXPECT_EQ(g->GetAdopt(), 0x387Fu);
    EXPECT_EQ(g->GetTrusty(), 0xBDAE2u);
    EXPECT_EQ(g->GetStorageNumber(), 1u);
    // Making the file is heard as one "will update" message with lParam 0. The save further down
    // sends the file update message instead, with the gallery's token as lParam.
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].message, GetLibraryWillUpdateMessage());
    EXPECT_EQ(g_heard[0].path, std::string(path));
    EXPECT_EQ(g_heard[0].lParam, 0);

    // The split leaves its names in the shared GalleryPathNames() list and returns a position in
    // it. GetNext takes "Clips" and moves pos on, so OpenOrCreateSubFolder gets the first name and
    // the place of the rest; another split in between would disturb both.
    POSITION pos = SplitGalleryPath("Clips");
    CString first = GalleryPathNames().GetNext(pos);
    CZItem* item = new CZItem("Intro");
    item->ChangeBlackBox(Block(Bytes(8, 1)), 8);
    ASSERT_EQ(g->OpenOrCreateSubFolder(first, pos, 0x387F, 0x9DAE7, item), 1);
    // Emptied so that the count of one below belongs to the save and not to the load.
    g_heard.clear();
    ASSERT_EQ(SaveGalleryFile(g, nullptr), 1);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].message, GetFileUpdateMessage());
    EXPECT_EQ(g_heard[0].path, std::string(path));
    EXPECT_EQ(g_heard[0].lParam, g->GetToken()) << "the writer's token";
    // The upper 32 bits of the token are the process id, so the galleries of one process have to
    // differ in the lower half.
    EXPECT_EQ(static_cast<ULONGLONG>(g->GetToken()) >> 32, static_cast<ULONGLONG>(getpid()));
    CZGallery other;
    EXPECT_NE(other.GetToken(), g->GetToken());
    // A token of 1 could not be told from the lParam 1 that SaveGalleryAndNotify sends for a
    // gallery other than the library.
    EXPECT_NE(other.GetToken(), 1);
    ASSERT_EQ(ReleaseLibraryGallery(handle), 1);
    EXPECT_EQ(ReleaseLibraryGallery(0), 0);

    Bytes tree;
    ASSERT_TRUE(ReadStream(std::string(path), "zHoardTree", &tree));
    // The library root took storage number 1, so the first folder made under it is "CZFolder 2",
    // and its first item is stream 0 inside that.
    ASSERT_TRUE(ReadStream(std::string(path), "CZFolder 2/CZItem 0", &tree)) << "Clips has storage 2";

    // Loaded again, it is the file as written.
    unsigned long again = LoadLibraryGallery();
    ASSERT_NE(again, 0u);
    auto* g2 = reinterpret_cast<CZGallery*>(again);
    ASSERT_EQ(g2->SetCurrentFolderByPath("Clips"), 1);
    CZFolder* clips = g2->GetCurrentFolder();
    EXPECT_EQ(clips->GetTrusty(), 0x9DAE7u);
    ASSERT_NE(clips->GetItemByItemNumber(0), nullptr);
    EXPECT_EQ(clips->GetItemByItemNumber(0)->GetItemName(), "Intro");
    EXPECT_EQ(LibraryRelated(clips), 1);
    char text[300];
    ASSERT_EQ(GenerateFolderPath(clips, text), 1);
    EXPECT_STREQ(text, "\\Media Library\\Clips");
    // This form leaves the top folder's name out, so the root itself gives an empty text where
    // GenerateFolderPath starts with "\Media Library".
    EXPECT_EQ(GenerateFolderPath2(clips), "\\Clips");
    EXPECT_EQ(GenerateFolderPath2(g2), "");
    clips->CloseStorage(1);
    ReleaseLibraryGallery(again);
}

TEST(Library, ReadOnlyLibraryIsNeitherOpenedNorReplaced) {
    kn::TestDriver driver;
    const std::string path(GetLibraryPath());
    unsigned long made = LoadLibraryGallery();
    ASSERT_NE(made, 0u);
    // Released before the attribute is set, so the second load has to start from the file on disk
    // and not from a gallery still held here.
    ReleaseLibraryGallery(made);
    ASSERT_TRUE(SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_READONLY));
    // The bytes are taken before the refused load; comparing them afterwards shows that the file
    // was not made anew, which a return of 0 alone would not show.
    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(LoadLibraryGallery(), 0u);
    std::ifstream again(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), content);
    EXPECT_NE(GetFileAttributes(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributes(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Library, NotifyNamesOtherGalleriesWithTheirPath) {
    kn::TestDriver driver;
    ListenerWindow listener;
    std::string path = kntest::ScratchFolder() + "/other.gal";
    CZGallery g("Other", 0, 0, 0);
    ASSERT_EQ(g.CreateFileA(path.c_str()), 1);
    ASSERT_EQ(g.CreateStorage(), 1);
    ASSERT_EQ(SaveGalleryFile(&g, nullptr), 1);
    EXPECT_TRUE(g_heard.empty()) << "a plain save of another gallery is not announced";
    ASSERT_EQ(SaveGalleryAndNotify(&g, nullptr), 1);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].path, path);
    // The library's own save carries its token here; another gallery is announced with a plain 1,
    // and just when the notifying save is used.
    EXPECT_EQ(g_heard[0].lParam, 1);
}

TEST(Library, SizesAndFileDescriptions) {
    // Up to 101,376 bytes, which is 99 * 1024, the size is given in bytes; one byte more gives KB.
    // KB are rounded to the nearest: 101377 / 1024 is 99.001 and gives 99, 1234567890 / 1024 is
    // 1205632.7 and gives 1,205,633.
    struct Case {
        ULONGLONG size;
        const char* text;
    } cases[] = {{0, "0 Bytes"},           {999, "999 Bytes"},        {101376, "101,376 Bytes"},
                 {101377, "99 KB"},        {1048576, "1,024 KB"},     {1234567890, "1,205,633 KB"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatFileSize(c.size), c.text) << c.size;
    // The new separator stays in force for the rest of the test, which is why the 2048-byte file
    // below is described as "2.048 Bytes".
    WriteProfileString("intl", "sThousand", ".");
    EXPECT_EQ(FormatFileSize(1048576), "1.024 KB") << "the system's separator";

    std::string file = kntest::ScratchFolder() + "/clip.avi";
    std::ofstream(file) << std::string(2048, 'x');
    std::string text(BuildFileDescription(file.c_str()));
    // A reverse search from position 0 can match at the very start or not at all, so 0 means that
    // the text begins with these words.
    EXPECT_EQ(text.rfind("Full Path: " + file + "\nCreate Time: ", 0), 0u) << text;
    EXPECT_NE(text.find(", 20"), std::string::npos) << "the year ends the time";
    const std::string size = "\nFile Size: 2.048 Bytes";
    EXPECT_EQ(text.substr(text.size() - size.size()), size);
    EXPECT_EQ(BuildFileDescription((file + ".missing").c_str()), "");
}

TEST(Library, RightsAndFilters) {
    CZFolder f("f", 0, 0, 0);
    EXPECT_EQ(IsLockedFolder(&f), 1);
    f.SetTrusty(HW_TRUSTY_DELETE_ITEM);
    EXPECT_EQ(IsLockedFolder(&f), 0);
    // The grant sets both words: trusty, which held one right, and adopt, which was 0. They become
    // the values the Clips folder was given in the library test.
    GrantDefaultRights(&f, 3);
    EXPECT_EQ(f.GetTrusty(), 0x9DAE7u);
    EXPECT_EQ(f.GetAdopt(), 0x387Fu);

    CZFolder typed("t", 0, HW_ITEMTYPE_VIDEO | HW_ITEMTYPE_IMAGE, 0);
    RegisterFileType(HW_ITEMTYPE_VIDEO, "Video|*.avi|");
    // Starts with text in it to show that a failed build empties the filter. One adopted type
    // without a registered text is enough to fail, although the video text is there.
    CString filter = "start|";
    EXPECT_EQ(BuildAdoptFileFilter(&typed, filter), 0) << "images have no text yet";
    EXPECT_EQ(filter, "");
    RegisterFileType(HW_ITEMTYPE_IMAGE, "Image|*.png|");
    EXPECT_EQ(BuildAdoptFileFilter(&typed, filter), 2);
    EXPECT_EQ(filter, "Video|*.avi|Image|*.png|");
    // The texts are registered outside the folder, so they are set back to empty here to keep them
    // from reaching later tests in the process.
    RegisterFileType(HW_ITEMTYPE_VIDEO, "");
    RegisterFileType(HW_ITEMTYPE_IMAGE, "");

    CZFolder target("target", 0, HW_ITEMTYPE_VIDEO, 0);
    EXPECT_EQ(CanPasteClipboardFolder(&target), 0) << "no paste right";
    target.SetTrusty(HW_TRUSTY_PASTE_FOLDER);
    EXPECT_EQ(CanPasteClipboardFolder(&target), 0) << "no clipboard gallery";
    std::string clipboard(GetClipboardGalleryPath());
    // 11 is the length of "/zlcopy.gal".
    EXPECT_EQ(clipboard.substr(clipboard.size() - 11), "/zlcopy.gal");
    {
        // The inner block destroys this gallery before the paste check, so the check has to work
        // from the saved file.
        CZGallery copy("Copied", 0, HW_ITEMTYPE_VIDEO, 0);
        ASSERT_EQ(copy.CreateFileA(clipboard.c_str()), 1);
        ASSERT_EQ(SaveGalleryFile(&copy, nullptr), 1);
    }
    EXPECT_EQ(CanPasteClipboardFolder(&target), 1);
    target.SetAdopt(HW_ITEMTYPE_AUDIO);
    EXPECT_EQ(CanPasteClipboardFolder(&target), 0) << "other types";
}

TEST(ItemTypes, RegistrationsAndFitting) {
    auto p = [](unsigned long, unsigned long, long, void*) { return 1; };
    auto q = [](unsigned long, unsigned long, long, void*) { return 2; };
    struct Case {
        // The index is that of the highest bit set: 6 is binary 110 and gives 2, 0x00300000 has
        // bits 20 and 21 and gives 21. A word of 0 gives 0, the same as a word of 1.
        DWORD word;
        int index;
    } indexes[] = {{0, 0}, {1, 0}, {4, 2}, {6, 2}, {0x80000000u, 31}, {0x00300000u, 21}};
    for (const Case& c : indexes)
        EXPECT_EQ(ItemTypeBitIndex(c.word), c.index) << c.word;

    // Type 0 has to be refused by its own check, because its index 0 is also that of type 1.
    EXPECT_EQ(RegisterItemProc(0, p), 0);
    EXPECT_EQ(RegisterItemProc(HW_ITEMTYPE_IMAGE, p), 1);
    EXPECT_EQ(RegisterItemProc(HW_ITEMTYPE_IMAGE, q), 0) << "taken";
    EXPECT_EQ(GetItemProc(6), GalleryProc(p)) << "6 uses its highest bit, index 2";
    // Type 6 shares slot 2 with the image type, and a taken slot is not overwritten. The slot has
    // to be unregistered before q can go in.
    EXPECT_EQ(RegisterItemProc(6, q), 0);
    EXPECT_EQ(UnregisterItemProc(0), 0);
    EXPECT_EQ(UnregisterItemProc(HW_ITEMTYPE_IMAGE), 1);
    EXPECT_EQ(GetItemProc(HW_ITEMTYPE_IMAGE), nullptr);
    EXPECT_EQ(RegisterItemProc(HW_ITEMTYPE_IMAGE, q), 1);
    UnregisterItemProc(HW_ITEMTYPE_IMAGE);

    EXPECT_EQ(RegisterDropFormat("One", "Two", "Three"), 1);
    EXPECT_EQ(GetDropFormatName(2), "Three");

    // The image keeps its proportions and is centred. 100 x 50 in 60 x 60 scales by 0.6 to 60 x
    // 30, and the 30 left over give 15 above and below. In 120 x 40 it scales by 0.8 to 80 x 40,
    // with 20 at each side. A width of 0 leaves the rectangle as it was.
    struct Fit {
        RECT rect;
        LONG w, h;
        RECT fitted;
    } fits[] = {{{0, 0, 60, 60}, 100, 50, {0, 15, 60, 45}},
                {{0, 0, 120, 40}, 100, 50, {20, 0, 100, 40}},
                {{10, 10, 110, 60}, 100, 50, {10, 10, 110, 60}},
                {{0, 0, 60, 60}, 0, 50, {0, 0, 60, 60}}};
    for (const Fit& f : fits) {
        RECT r = f.rect;
        FitImageRect(r, f.w, f.h);
        EXPECT_EQ(r.left, f.fitted.left);
        EXPECT_EQ(r.top, f.fitted.top);
        EXPECT_EQ(r.right, f.fitted.right);
        EXPECT_EQ(r.bottom, f.fitted.bottom);
    }
}

int g_calls = 0;
DWORD g_code = 0;
// The item arrives as its address in param, so the procedure changes the caller's own item; the
// annotation getter returns a reference that can be assigned to.
int EditProc(unsigned long code, unsigned long, long param, void*) {
    ++g_calls;
    g_code = static_cast<DWORD>(code);
    reinterpret_cast<CZItem*>(param)->GetAnnotation() = "edited";
    reinterpret_cast<CZItem*>(param)->SetModified(1);
    return 1;
}

TEST(ItemTypes, ItemProceduresAreCalledForTheirType) {
    CZItem item("x");
    item.SetItemType(HW_ITEMTYPE_TITLE);
    EXPECT_EQ(item.OnItemEdit(nullptr, nullptr), 0) << "no procedure";
    ASSERT_EQ(RegisterItemProc(HW_ITEMTYPE_TITLE, EditProc), 1);
    item.SetModified(0);
    EXPECT_EQ(item.OnItemEdit(nullptr, nullptr), 1);
    EXPECT_EQ(g_code, HW_CODE_ITEM_EDIT);
    EXPECT_EQ(item.GetAnnotation(), "edited");
    item.SetModified(0);
    item.OnItemDbClick(nullptr, nullptr);
    EXPECT_EQ(g_code, HW_CODE_ITEM_DBCLICK);
    item.OnItemFind(nullptr, nullptr);
    EXPECT_EQ(g_code, HW_CODE_ITEM_FIND);
    // The first edit, made before the registration, reached no procedure and is not counted. The
    // counter is not reset, so 3 holds for one run of this test in a process.
    EXPECT_EQ(g_calls, 3);
    UnregisterItemProc(HW_ITEMTYPE_TITLE);
}

TEST(Module, StartKeepsTheHostsResourcesAndFindsItsHelp) {
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle()) << "the host's resources stay first";
    ASSERT_NE(GetGalleryModule(), nullptr);
    EXPECT_NE(GetGalleryWorkBuffer(), nullptr);
    // A negative lfHeight asks for a character height of 11 units, not a cell height.
    EXPECT_EQ(GetGalleryDefaultFont().lfHeight, -11);
    EXPECT_STRNE(GetGalleryDefaultFont().lfFaceName, "");
    std::string help(GetGalleryHelpPath());
    std::string folder = kn::ModuleFolder(GetGalleryModule());
    // In a WinHelp path the part after ">" names the help window to use, so it is not part of the
    // file name.
    EXPECT_EQ(help, folder + "/VuvaDir.hlp>d");
    EXPECT_EQ(GalleryString(41987), "Media Library");
    EXPECT_NE(GetFileUpdateMessage(), GetLibraryWillUpdateMessage());
    // Windows gives the same number for the same text to whoever registers it, so a listener needs
    // just this text to recognise the message.
    EXPECT_EQ(GetFileUpdateMessage(), RegisterWindowMessageA("Hoard Window File Update"));
    // The archive finds the gallery's classes by name.
    EXPECT_EQ(CRuntimeClass::FromName("CZFolder"), RUNTIME_CLASS(CZFolder));
    EXPECT_EQ(CRuntimeClass::FromName("CZItem"), RUNTIME_CLASS(CZItem));
}

} // namespace
