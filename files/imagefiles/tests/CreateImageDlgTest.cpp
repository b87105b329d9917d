// The "Create Image File" dialog driven through the test driver: the
// formats and depths it offers, what OK leaves in the block and the host
// record, the checks that keep it open, the profile value, and the written
// file added to the production library.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/imagefiles/CreateImageDlg.h"
#include "files/imagefiles/ImageFiles.h"
#include "gallery/core/CZFolder.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "gallery/core/GalleryHost.h"
#include "gallery/core/GalleryTypes.h"
#include "gallery/windows/GalleryWindowIds.h"
#include "platform/mfc/CommonCtrls.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Memory.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32base/Buf32.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/Dialogs.h"
#include "platform/user/TestDriver.h"
#include "platform/user/Window.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The values are the format numbers found in dwFormat. The dialog's type list counts from 0, so
// the tests select position value - 1: JPG is 5 and sits at position 4.
enum Format { TGA = 1, BMP = 2, PNG = 3, TIF = 4, JPG = 5 };

std::string Text(HWND w) {
    char text[512] = {};
    ::GetWindowTextA(w, text, sizeof text);
    return text;
}

// Returns the texts in list order, so that a comparison checks the order of the entries along with
// their wording.
std::vector<std::string> Items(HWND combo) {
    std::vector<std::string> out;
    const int n = static_cast<int>(::SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = {};
        ::SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

// The panel: the child of the explorer dialog that holds the data-type list.
HWND Panel(HWND explorer) {
    // Looks at direct children only and recognises the panel by a control it owns, because the
    // dialog's other children carry no data-type list.
    for (HWND child = ::GetWindow(explorer, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetDlgItem(child, IDC_IMG_DATATYPE))
            return child;
    return nullptr;
}

HTREEITEM FindByText(CTreeCtrl& tree, HTREEITEM from, const char* text) {
    // Searches depth first: a null start means the top level, and each entry's subtree is searched
    // before its next sibling. The first match wins, so the folder names in a test should be
    // unique.
    for (HTREEITEM h = from ? tree.GetChildItem(from) : tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h)) {
        if (tree.GetItemText(h) == text)
            return h;
        if (HTREEITEM inner = FindByText(tree, h, text))
            return inner;
    }
    return nullptr;
}

// Selects a folder in the library's target-folder dialog.
bool SelectFolder(HWND dlg, const char* name) {
    CTreeCtrl tree;
    // The wrapper only borrows the dialog's tree. The handle is taken out again below, before the
    // wrapper is destroyed, so that its destructor has no window to act on.
    tree.m_hWnd = ::GetDlgItem(dlg, IDC_HW_FOLDER_TREE);
    HTREEITEM h = tree.m_hWnd ? FindByText(tree, nullptr, name) : nullptr;
    if (h)
        tree.SelectItem(h);
    tree.m_hWnd = nullptr;
    return h != nullptr;
}

// The program the dialog serves: its profile is an INI file of the test.
class CTestHostApp : public CWinApp {
public:
    CTestHostApp() : CWinApp("imgtest") {}
};
// One application object serves the whole test program; the fixture points its profile name at a
// scratch file for each test and clears it afterwards.
CTestHostApp theApp;

// A packed 24-bit bitmap, the thumbnail the host hands over.
HGLOBAL ThumbnailBlock(int w, int h, int* size) {
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16.
    // The 16 pixels used by the host take 48 and need no padding, so 12 rows add 576 bytes to the
    // header.
    const int stride = (w * 3 + 3) & ~3;
    *size = static_cast<int>(sizeof(BITMAPINFOHEADER)) + stride * h;
    // GHND zeroes the block, so the header fields not set below, such as the compression, are 0,
    // which stands for an uncompressed bitmap.
    HGLOBAL block = GlobalAlloc(GHND, static_cast<SIZE_T>(*size));
    auto* bih = static_cast<BITMAPINFOHEADER*>(GlobalLock(block));
    bih->biSize = sizeof(BITMAPINFOHEADER);
    bih->biWidth = w;
    bih->biHeight = h;
    bih->biPlanes = 1;
    bih->biBitCount = 24;
    std::memset(bih + 1, 0x80, static_cast<size_t>(stride) * h);
    GlobalUnlock(block);
    return block;
}

// A host with a 64 x 48 picture that records what it is asked.
struct Host {
    IMGHOST record{};
    HBUF32 image = nullptr;
    std::vector<int> codes;
    Host() {
        buf32Alloc(&image, 24, 64, 48, 0, nullptr);
        record.pfnCallback = Callback;
        // The callback gets no pointer to its host, so the object registers itself here. Only one
        // Host may exist at a time.
        current = this;
    }
    ~Host() {
        buf32Free(image);
        current = nullptr;
    }
    static int Callback(int code, void*) {
        Host& h = *current;
        h.codes.push_back(code);
        switch (code) {
        case IMG_CB_IMAGE:
            // The buffer is lent: the host keeps it and frees it in its destructor, which is why
            // the writer must not free it.
            h.record.hSlot = h.image;
            return 1;
        case IMG_CB_THUMBNAIL: {
            int size = 0;
            // A new block is made for each request and the host keeps no handle to it. Its 16 x 12
            // size differs from the 64 x 48 picture, so a test can tell whose thumbnail ended up
            // in the library.
            h.record.hSlot = ThumbnailBlock(16, 12, &size);
            h.record.nThumbSize = size;
            return 1;
        }
        default:
            // The answer 1 lets each progress step go on. For the mask it is given with an empty
            // slot, which the writer treats as no mask.
            return 1;
        }
    }
    static Host* current;
};
Host* Host::current = nullptr;

// Gives each test a 64 x 48 block at 24 bits, a host, a scratch folder and a profile of its own. A
// test first queues a handler with driver.OnModal and then calls imgShowCreatDlg; the handler runs
// while that call is still open and has to end the dialog, so results are checked after the call
// returns.
class CreateImageDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Becomes the current folder below, so the bare names typed in the tests turn into paths
        // under it. The profile file lies outside it.
        folder = kntest::ScratchFolder("shots");
        ini = kntest::ScratchFolder() + "/imgtest.ini";
        theApp.m_pszProfileName = ini.c_str();
        // The last filter and depth outlive a dialog within the process; without this reset the
        // outcome would depend on the tests run before.
        imgfiles::ResetChoices();
        block = GlobalAlloc(GHND, sizeof(IMGDATA));
        ASSERT_EQ(imgInitImageData(block, 64, 48, 24), 1);
        ::GetCurrentDirectory(sizeof cwd, cwd);
        ::SetCurrentDirectory(folder.c_str());
        c32ResetDLLErrInfo();
    }
    void TearDown() override {
        // Has to run before the block is freed, because it still reads the path and the palette
        // from it. It also settles the backup that a confirmed dialog left behind.
        imgFreeImageFile(block, &host.record);
        z32FileFreeFileData(block);
        ::SetCurrentDirectory(cwd);
        // The name points into the fixture's string, which is destroyed after the test.
        theApp.m_pszProfileName = nullptr;
    }
    IMGDATA Block() const {
        // A copy taken under a short lock: it shows the block at this moment and does not follow
        // later changes.
        IMGDATA d = *static_cast<IMGDATA*>(GlobalLock(block));
        GlobalUnlock(block);
        return d;
    }
    void PickType(HWND explorer, int index) {
        HWND types = ::GetDlgItem(explorer, cmb1);
        ::SendMessage(types, CB_SETCURSEL, index, 0);
        ::SendMessage(explorer, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
        // Lets the dialog finish its reaction to the new type, since the depth list and the
        // buttons are looked at right after.
        driver.PumpUntilIdle();
    }
    void PickDepth(HWND panel, int index) {
        HWND depths = ::GetDlgItem(panel, IDC_IMG_DATATYPE);
        ::SendMessage(depths, CB_SETCURSEL, index, 0);
        ::SendMessage(panel, WM_COMMAND, MAKEWPARAM(IDC_IMG_DATATYPE, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(depths));
    }
    void Type(HWND dlg, int field, const std::string& text) {
        // The driver types without naming a window, so the field gets the focus first; selecting
        // its whole text makes the typed text replace the old one.
        HWND edit = ::GetDlgItem(dlg, field);
        ::SetFocus(edit);
        ::SendMessage(edit, EM_SETSEL, 0, -1);
        driver.Type(text);
    }
    void Press(HWND dlg, int button) { driver.Click(::GetDlgItem(dlg, button)); }
    bool AlphaEnabled(HWND panel) const { return ::IsWindowEnabled(::GetDlgItem(panel, IDC_IMG_ALPHA)) != FALSE; }

    kn::TestDriver driver;
    Host host;
    HGLOBAL block = nullptr;
    std::string folder, ini;
    char cwd[1024] = {};
};

TEST_F(CreateImageDialog, OffersTheWritableFormatsWithTheirDepthsAndAlpha) {
    // Expectations inside a handler that is never called would pass unnoticed; this flag shows
    // that the dialog really opened.
    bool ran = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        ran = true;
        HWND explorer = loop.window;
        HWND panel = Panel(explorer);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Text(explorer), "Create Image File");
        // The metafile format reads only: it is not offered.
        const std::vector<std::string> types = Items(::GetDlgItem(explorer, cmb1));
        ASSERT_EQ(types.size(), 5u);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(types[2].rfind("PNG (", 0), 0u) << types[2];
        for (const std::string& t : types)
            EXPECT_EQ(t.find("WMF"), std::string::npos) << t;
        // Targa: three depths, the alpha channel only with 24 bits.
        HWND depths = ::GetDlgItem(panel, IDC_IMG_DATATYPE);
        // The positions in this list are what PickDepth takes: for Targa 0, 1 and 2 stand for 8,
        // 16 and 24 bits. Formats with fewer depths have shorter lists, so the same position can
        // mean another depth.
        EXPECT_EQ(Items(depths), (std::vector<std::string>{"Indexed 256-Color (8-bit)", "RGB HiColor (16-bit)",
                                                            "RGB True Color (24-bit)"}));
        EXPECT_EQ(Text(::GetDlgItem(panel, IDC_IMG_WIDTH)), "64");
        EXPECT_EQ(Text(::GetDlgItem(panel, IDC_IMG_HEIGHT)), "48");
        EXPECT_FALSE(AlphaEnabled(panel));
        PickDepth(panel, 2);
        EXPECT_TRUE(AlphaEnabled(panel));
        PickDepth(panel, 1);
        EXPECT_FALSE(AlphaEnabled(panel));
        // JPEG: one depth and its options; BMP: no options.
        PickType(explorer, JPG - 1);
        EXPECT_EQ(Items(depths), (std::vector<std::string>{"RGB True Color (24-bit)"}));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel, IDC_IMG_OPTIONS)));
        // The depth is 24 bits here too, so the alpha box depends on the format as well as on the
        // depth.
        EXPECT_FALSE(AlphaEnabled(panel));
        PickType(explorer, BMP - 1);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, IDC_IMG_OPTIONS)));
        // The host's folder is empty in this test, and the panel then shows the library root
        // alone.
        EXPECT_EQ(Text(::GetDlgItem(panel, IDC_IMG_FOLDER)), "\\Media Library");
        EXPECT_TRUE(driver.SaveSnapshot(explorer, kntest::ScratchFolder() + "/create-image-file.png"));
        Press(explorer, IDCANCEL);
    });
    EXPECT_EQ(imgShowCreatDlg(block, &host.record), 0);
    EXPECT_TRUE(ran);
}

TEST_F(CreateImageDialog, OkFillsTheBlockWithThePathSizeDepthAndResolution) {
    struct Case {
        const char* typed;
        Format format;
        int depth; // position in the data-type list
        const char* width;
        // An extension that fits the format is kept as typed. Another one counts as part of the
        // name, so "b.png" saved as Targa becomes "b.png.TGA".
        const char* expectName;
        int bits, kind;
    } cases[] = {
        {"shot", PNG, 1, "2048", "shot.PNG", 24, 2}, // the extension is added; four digits fit
        {"A.PNG", PNG, 0, "64", "A.PNG", 8, 4},       // the extension is kept
        {"b.png", TGA, 1, "100", "b.png.TGA", 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The host record lives through all rounds, so flags set by one case have to be cleared
        // before the next.
        host.record.bResize = host.record.bConvert = 0;
        // Brings back the 64 x 48 size, which the round before replaced by its own width.
        ASSERT_EQ(imgInitImageData(block, 64, 48, 24), 1);
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND explorer = loop.window;
            HWND panel = Panel(explorer);
            PickType(explorer, c.format - 1);
            PickDepth(panel, c.depth);
            Type(panel, IDC_IMG_WIDTH, c.width);
            Type(panel, IDC_IMG_RESOLUTION, "300");
            Type(explorer, edt1, c.typed);
            Press(explorer, IDOK);
        });
        ASSERT_EQ(imgShowCreatDlg(block, &host.record), 1);
        const IMGDATA d = Block();
        EXPECT_EQ(std::string(d.szPath), folder + "/" + c.expectName);
        EXPECT_EQ(d.dwFormat, static_cast<DWORD>(c.format));
        EXPECT_EQ(d.image.lWidth, std::atoi(c.width));
        // Only the width was typed: the height stays at 48, so the two fields are independent of
        // each other.
        EXPECT_EQ(d.image.lHeight, 48);
        // The dialog stores the resolution in ten-thousandths: 300 typed gives 3000000.
        EXPECT_EQ(d.image.dwXRes, 300u * 10000u);
        EXPECT_EQ(d.image.dwYRes, 300u * 10000u);
        EXPECT_EQ(d.image.dwBits, static_cast<DWORD>(c.bits));
        EXPECT_EQ(d.image.dwDataType, static_cast<DWORD>(c.kind));
        EXPECT_EQ(d.thumb.dwBits, d.image.dwBits);
        EXPECT_EQ(host.record.bConvert, 1);
        // Resizing is asked for only when the size differs from the original: widths 2048 and 100
        // set the flag, 64 does not.
        EXPECT_EQ(host.record.bResize, std::string(c.width) != "64");
    }
    // The last type and depth are offered first the next time.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND explorer = loop.window;
        // The last round chose Targa at position 0 and depth position 1; the new dialog starts
        // from both although nothing was selected in it.
        EXPECT_EQ(::SendMessage(::GetDlgItem(explorer, cmb1), CB_GETCURSEL, 0, 0), TGA - 1);
        EXPECT_EQ(::SendMessage(::GetDlgItem(Panel(explorer), IDC_IMG_DATATYPE), CB_GETCURSEL, 0, 0), 1);
        Press(explorer, IDCANCEL);
    });
    EXPECT_EQ(imgShowCreatDlg(block, &host.record), 0);
}

TEST_F(CreateImageDialog, WhatKeepsTheDialogOpen) {
    const std::string taken = folder + "/taken.PNG";
    std::ofstream(taken) << "old";
    // A second process (or this one) holding the file for writing.
    HANDLE holder = CreateFile(taken.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Opened with a share mode of 0, so other attempts to open the file fail until the handle is
    // closed.
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Collects the reason of each refused OK in order, so that one comparison shows both which
    // tries were refused and that the last one was not.
    std::vector<std::string> stayed;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND explorer = loop.window;
        HWND panel = Panel(explorer);
        PickType(explorer, PNG - 1);
        auto tryName = [&](const std::string& name, const char* why) {
            Type(explorer, edt1, name);
            Press(explorer, IDOK);
            if (::IsWindowVisible(explorer))
                stayed.push_back(why);
        };
        tryName("taken", "locked");
        CloseHandle(holder);
        holder = INVALID_HANDLE_VALUE;
        // Queued before the try because the question opens inside it. It answers one box only; the
        // last try meets the same question without it and goes through.
        driver.OnModal([](kn::ModalLoop& box) { EndDialog(box.window, IDNO); });
        tryName("taken", "not replaced");
        Type(panel, IDC_IMG_WIDTH, "20");
        tryName("small", "too narrow");
        // Each bad value is put right before the next one is tried, so that every refusal has a
        // single cause.
        Type(panel, IDC_IMG_WIDTH, "64");
        Type(panel, IDC_IMG_RESOLUTION, "481");
        tryName("small", "resolution");
        Type(panel, IDC_IMG_RESOLUTION, "72");
        tryName(std::string(252, 'n'), "long name");
        // Yes replaces: the dialog closes and the old file becomes the backup.
        tryName("taken", "closed");
    });
    ASSERT_EQ(imgShowCreatDlg(block, &host.record), 1);
    EXPECT_EQ(stayed, (std::vector<std::string>{"locked", "not replaced", "too narrow", "resolution", "long name"}))
        << "every refusal keeps the dialog open, the replaced name ends it";
    const auto& boxes = driver.MessageBoxes();
    // Five refusals show a box each, the second being the question answered with No; the sixth is
    // the same question at the last try. The indexes below follow that order.
    ASSERT_GE(boxes.size(), 6u);
    EXPECT_NE(boxes[0].text.find("4022"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[1].text.find("File [" + taken + "] already exists. Replace?"), std::string::npos) << boxes[1].text;
    EXPECT_NE(boxes[2].text.find("30"), std::string::npos) << boxes[2].text;
    EXPECT_NE(boxes[4].text.find("4015"), std::string::npos) << boxes[4].text;
    EXPECT_EQ(std::string(Block().szPath), taken);
    // OK alone moves the old file away; nothing has been written yet. As no new file comes,
    // imgFreeImageFile in TearDown renames the backup back.
    EXPECT_FALSE(fs::exists(taken));
    std::ifstream backup(folder + "/taken.$#$");
    std::string old;
    backup >> old;
    EXPECT_EQ(old, "old");
}

TEST_F(CreateImageDialog, BrowseWritesTheFolderWithTheFormatsPattern) {
    fs::create_directories(kn::DriveRoot('C') + "/stills");
    std::string typed;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND explorer = loop.window;
        // Chosen before browsing, since the pattern written into the name field uses the extension
        // of the current format.
        PickType(explorer, JPG - 1);
        driver.OnModal([&](kn::ModalLoop& browse) {
            ::SetDlgItemTextA(browse.window, 100, "C:\\stills");
            driver.Click(::GetDlgItem(browse.window, IDOK));
        });
        // Returns only after the inner folder dialog is closed, so the name field can be read in
        // the next line.
        Press(Panel(explorer), IDC_IMG_BROWSE);
        typed = Text(::GetDlgItem(explorer, edt1));
        // OK with the pattern moves the dialog into the folder.
        Press(explorer, IDOK);
        // A pattern is no file name: OK changes the folder and the dialog stays, so the name typed
        // next lands in the new folder.
        EXPECT_TRUE(::IsWindowVisible(explorer));
        Type(explorer, edt1, "x");
        Press(explorer, IDOK);
    });
    ASSERT_EQ(imgShowCreatDlg(block, &host.record), 1);
    EXPECT_EQ(typed, kn::DriveRoot('C') + "/stills/*.JPG");
    EXPECT_EQ(std::string(Block().szPath), kn::DriveRoot('C') + "/stills/x.JPG");
}

TEST_F(CreateImageDialog, TheLibraryBoxIsRememberedOnOkAndCancel) {
    for (bool check : {true, false}) {
        SCOPED_TRACE(check);
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND panel = Panel(loop.window);
            ::CheckDlgButton(panel, IDC_IMG_SAVELIB, check ? BST_CHECKED : BST_UNCHECKED);
            // Cancel still writes the box's state.
            Press(loop.window, IDCANCEL);
        });
        // Set to 1 beforehand so that the 0 expected after Cancel proves that the dialog cleared
        // it.
        host.record.bAddToLibrary = 1;
        EXPECT_EQ(imgShowCreatDlg(block, &host.record), 0);
        EXPECT_EQ(host.record.bAddToLibrary, 0);
        // The default of -1 tells a missing entry from a stored 0.
        EXPECT_EQ(GetPrivateProfileInt("UI", "Img_SaveLib", -1, ini.c_str()), check ? 1 : 0);
        // Starts as the opposite of the expected state, so the check below fails if the handler
        // never runs.
        bool checked = !check;
        driver.OnModal([&](kn::ModalLoop& loop) {
            checked = ::IsDlgButtonChecked(Panel(loop.window), IDC_IMG_SAVELIB) == BST_CHECKED;
            Press(loop.window, IDCANCEL);
        });
        imgShowCreatDlg(block, &host.record);
        EXPECT_EQ(checked, check) << "the next dialog starts from the profile";
    }
}

TEST_F(CreateImageDialog, AWrittenFileGoesIntoTheLibraryWithItsThumbnail) {
    // The folder is given below the library root; the panel puts the name of the root in front
    // when it shows it.
    std::snprintf(host.record.szFolder, sizeof host.record.szFolder, "\\Stills");
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND explorer = loop.window;
        HWND panel = Panel(explorer);
        EXPECT_EQ(Text(::GetDlgItem(panel, IDC_IMG_FOLDER)), "\\Media Library\\Stills");
        PickType(explorer, PNG - 1);
        // Position 1 is 24 bits for PNG, as the table in the earlier test shows, so the host's
        // picture can be written without a change of depth.
        PickDepth(panel, 1);
        ::CheckDlgButton(panel, IDC_IMG_SAVELIB, BST_CHECKED);
        Type(explorer, edt1, "still");
        Press(explorer, IDOK);
    });
    ASSERT_EQ(imgShowCreatDlg(block, &host.record), 1);
    EXPECT_EQ(host.record.bAddToLibrary, 1);
    ASSERT_NE(host.record.pItem, nullptr) << "OK prepared the item";
    // No writer was set for the tests, so this goes through the real file library and leaves a
    // real file.
    ASSERT_GT(imgWriteImageFile(block, &host.record), 0);
    EXPECT_EQ(host.record.pItem, nullptr) << "the library took it";
    const std::string path = folder + "/still.PNG";
    EXPECT_TRUE(fs::exists(path));

    unsigned long g = LoadLibraryGallery();
    ASSERT_NE(g, 0u);
    auto* library = reinterpret_cast<CZGallery*>(g);
    CZFolder* stills = library->GetFolderByName(CString("Stills"));
    ASSERT_NE(stills, nullptr);
    ASSERT_NE(stills->GetItemArray(), nullptr);
    ASSERT_EQ(stills->GetItemArray()->GetSize(), 1);
    CZItem* item = stills->GetItemArray()->GetAt(0);
    item->TryLoadBB();
    EXPECT_EQ(item->GetItemType(), HW_ITEMTYPE_FILEPATH);
    EXPECT_EQ(std::string(item->GetFileName()), path);
    EXPECT_EQ(std::string(item->GetItemName()), "still.PNG");
    ASSERT_NE(item->GetCache(), nullptr);
    // 16 is the width of the host's own thumbnail block. The writer's thumbnail of a 64 x 48
    // picture would be 64 wide, so this shows that the library asked the host for it.
    EXPECT_EQ(static_cast<const BITMAPINFOHEADER*>(item->GetCache())->biWidth, 16);
    ReleaseLibraryGallery(g);
}

TEST_F(CreateImageDialog, TheLibraryButtonChoosesTheFolder) {
    unsigned long g = LoadLibraryGallery();
    ASSERT_NE(g, 0u);
    // The folder must exist before the dialog opens, so that the target-folder tree can offer it;
    // the gallery is released again first.
    CreateFolder(g, "Frames", 0xFFFFFFFF, HW_LIBRARY_FOLDER_TRUSTY, 0);
    ReleaseLibraryGallery(g);
    // Carries the result out of the inner handler, where a folder that was not found would
    // otherwise go unnoticed.
    bool chose = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND explorer = loop.window;
        HWND panel = Panel(explorer);
        // The profile is new for this test, so the box starts empty and the tick seen later comes
        // from choosing a folder.
        EXPECT_EQ(::IsDlgButtonChecked(panel, IDC_IMG_SAVELIB), BST_UNCHECKED);
        driver.OnModal([&](kn::ModalLoop& target) {
            // The library's target-folder dialog: pick "Frames".
            chose = SelectFolder(target.window, "Frames");
            driver.Click(::GetDlgItem(target.window, IDOK));
        });
        Press(panel, IDC_IMG_LIBRARY);
        EXPECT_EQ(::IsDlgButtonChecked(panel, IDC_IMG_SAVELIB), BST_CHECKED);
        EXPECT_EQ(Text(::GetDlgItem(panel, IDC_IMG_FOLDER)), "\\Media Library\\Frames");
        Type(explorer, edt1, "f1");
        Press(explorer, IDOK);
    });
    ASSERT_EQ(imgShowCreatDlg(block, &host.record), 1);
    EXPECT_TRUE(chose);
    // The host record keeps the path below the root, while the panel shows the same folder with
    // the name of the root in front.
    EXPECT_STREQ(host.record.szFolder, "\\Frames");
    EXPECT_EQ(host.record.nThumbSize, 1);
    EXPECT_EQ(host.record.bAddToLibrary, 1);
}

} // namespace
