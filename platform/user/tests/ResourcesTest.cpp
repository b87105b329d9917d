// Resources compiled from TestResources.rc, found by module handle.

#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Modules.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/TestResources.h"
#include "tests/TestSupport.h"

namespace {

// The address of this function lies inside the module that holds the tests, so looking it up gives
// the instance whose resources they load.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

TEST(ResourcesTest, StringsLoadAsUtf8AndAreCutOnCharacterBoundaries) {
    char buf[128];
    // The result counts bytes without the terminator, 12 for this text.
    EXPECT_EQ(LoadString(Self(), IDS_HELLO, buf, sizeof(buf)), 12);
    EXPECT_STREQ(buf, "Hello, world");
    ASSERT_GT(LoadString(Self(), IDS_WIDE, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "Gr\xc3\xbc\xc3\x9f"
                      "e: caf\xc3\xa9 \"quoted\"\nsecond line");
    // "Gr" + the two bytes of u-umlaut fit in 5 bytes; the next character does not.
    EXPECT_EQ(LoadString(Self(), IDS_WIDE, buf, 6), 4);
    // A size of 6 leaves 5 bytes beside the terminator. The letters take 1 + 1 + 2 = 4, and the
    // sharp s, also two bytes long, would need a sixth.
    EXPECT_STREQ(buf, "Gr\xc3\xbc");
    EXPECT_GT(LoadString(Self(), IDS_SIZE, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "%d x %d pixels");
    // A missing string in an existing block and one in a missing block.
    EXPECT_EQ(LoadString(Self(), 2, buf, sizeof(buf)), 0);
    // A failed load also empties the buffer, which still held the text of IDS_SIZE.
    EXPECT_STREQ(buf, "");
    // Strings are stored in blocks of 16, numbered id / 16 + 1. Id 2 shares block 1 with string 1,
    // which exists, while 5000 asks for block 313.
    EXPECT_EQ(LoadString(Self(), 5000, buf, sizeof(buf)), 0);
    // The null instance is the program, which holds these resources too.
    EXPECT_EQ(LoadString(nullptr, IDS_HELLO, buf, sizeof(buf)), 12);
}

TEST(ResourcesTest, FindResourceReportsWhatIsMissing) {
    HRSRC r = FindResource(Self(), MAKEINTRESOURCE(IDD_SETTINGS), RT_DIALOG);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(SizeofResource(Self(), r), 100u);
    const WORD* t = static_cast<const WORD*>(LockResource(LoadResource(Self(), r)));
    EXPECT_EQ(t[0], 1);      // extended template
    EXPECT_EQ(t[1], 0xFFFF); // its signature
    // The error codes tell three failures apart: the type exists but lacks the name, the type
    // itself is absent, or the handle belongs to no module.
    EXPECT_EQ(FindResource(Self(), MAKEINTRESOURCE(12345), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResource(Self(), MAKEINTRESOURCE(1), RT_HTML), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(FindResource(reinterpret_cast<HMODULE>(0x1000), MAKEINTRESOURCE(IDD_SETTINGS), RT_DIALOG),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

// A type of the module's own holds its raw bytes, texts without their
// terminator; FindResourceEx picks the language, FindResource any.
TEST(ResourcesTest, OwnTypesKeepTheirBytesPerLanguage) {
    // Explicit lengths keep the zero bytes inside the literals, where a plain C string would end:
    // 7 + 2 + 5 + 2 + 2 = 18 here and 7 + 2 + 3 = 12 below.
    const std::string english = std::string("PLUG_IN\x05\x00hello\x01\x02\x00\x00", 18);
    // The literal is split before abc because a hex escape takes in every hex digit that follows
    // it, and a, b and c are hex digits.
    const std::string german = std::string("PLUG_IN\x03\x00" "abc", 12);
    // 1033 is 0x0409, US English, and 0x0407 is German. Both entries share type and name, so the
    // language alone decides which bytes come back.
    struct Case {
        WORD language;
        const std::string* bytes;
    } cases[] = {{1033, &english}, {0x0407, &german}};
    for (const Case& c : cases) {
        HRSRC r = FindResourceEx(Self(), "TEXT", MAKEINTRESOURCE(1408), c.language);
        ASSERT_NE(r, nullptr) << c.language;
        const char* data = static_cast<const char*>(LockResource(LoadResource(Self(), r)));
        EXPECT_EQ(std::string(data, SizeofResource(Self(), r)), *c.bytes) << c.language;
    }
    // Type names match without regard to case, so lower case finds the type looked up as "TEXT"
    // above.
    EXPECT_NE(FindResource(Self(), MAKEINTRESOURCE(1408), "text"), nullptr);
    EXPECT_EQ(FindResource(Self(), MAKEINTRESOURCE(1409), "TEXT"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(ResourcesTest, BitmapKeepsItsOrientationAndColours) {
    // Runs once for a plain bitmap and once for a DIB section, as both ways of loading must give
    // the same picture.
    for (UINT flags : {0u, static_cast<UINT>(LR_CREATEDIBSECTION)}) {
        HBITMAP bm =
            static_cast<HBITMAP>(LoadImage(Self(), MAKEINTRESOURCE(IDB_SMALL), IMAGE_BITMAP, 0, 0, flags));
        ASSERT_NE(bm, nullptr);
        BITMAP info{};
        GetObject(bm, sizeof(info), &info);
        EXPECT_EQ(info.bmWidth, 4);
        EXPECT_EQ(info.bmHeight, 3);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bm);
        // The colour of a pixel encodes its place, so a flipped image or swapped channels show up.
        // Pixel (1, 2) must be red 60, green 200, blue 64; upside down it would have green 0.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(GetPixel(dc, x, y), RGB(x * 60, y * 100, 0x40))
                    << x << "," << y << " flags " << flags;
        // The old bitmap goes back first, because a bitmap should not be deleted while it is
        // selected into a device context.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    EXPECT_EQ(LoadBitmap(Self(), MAKEINTRESOURCE(9999)), nullptr);
}

TEST(ResourcesTest, IconsAndCursorsFromResourcesDrawWithTheirMask) {
    HICON icon = LoadIcon(Self(), MAKEINTRESOURCE(IDI_SQUARE));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIcon(Self(), MAKEINTRESOURCE(IDI_SQUARE)), icon); // shared
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    EXPECT_TRUE(ii.fIcon);
    // GetIconInfo hands out copies of the two bitmaps, which the caller has to delete; the icon
    // itself stays intact and is drawn below.
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    // Drawn on grey: the square is red, the rest stays grey.
    BITMAPINFO bi{};
    // The negative height makes the rows run from top to bottom.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 20, -20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    RECT all{0, 0, 20, 20};
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    ASSERT_TRUE(DrawIconEx(dc, 2, 2, icon, 16, 16, 0, nullptr, DI_NORMAL));
    // The icon is drawn at (2, 2), so its own pixel (5, 5) is at (7, 7) on the target. Its pixel
    // (1, 1) is masked out and lets the grey through, and (0, 0) lies outside the icon.
    EXPECT_EQ(GetPixel(dc, 2 + 5, 2 + 5), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2 + 1, 2 + 1), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(128, 128, 128));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(target);

    HCURSOR cursor = LoadCursor(Self(), MAKEINTRESOURCE(IDC_SQUARE));
    ASSERT_NE(cursor, nullptr);
    ASSERT_TRUE(GetIconInfo(cursor, &ii));
    EXPECT_FALSE(ii.fIcon);
    EXPECT_EQ(ii.xHotspot, 3u);
    EXPECT_EQ(ii.yHotspot, 5u);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    // The standard shapes exist without any module.
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), nullptr);
    EXPECT_NE(LoadIcon(nullptr, IDI_QUESTION), nullptr);
    EXPECT_NE(LoadCursor(nullptr, IDC_ARROW), LoadCursor(nullptr, IDC_IBEAM));
}

TEST(ResourcesTest, IconFilesLoadAndDamagedOnesAreRefused) {
    std::string good = kntest::TestDataPath("user/square.ico");
    HICON icon = static_cast<HICON>(LoadImage(nullptr, good.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    // An icon loaded without LR_SHARED belongs to the caller, unlike the shared one LoadIcon
    // returns.
    DestroyIcon(icon);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string dir = kntest::ScratchFolder();
    // The cuts follow the layout of an icon file. The image count is at bytes 4 and 5, and the
    // first directory entry keeps the offset of its data at bytes 18 to 21. One case sets the
    // count to 0, another the offset to 0x7fffffff, far past the end of the file.
    struct Damage {
        const char* name;
        std::string data;
    } cases[] = {{"truncated", bytes.substr(0, 100)},
                 {"empty", ""},
                 {"huge offset", bytes.substr(0, 18) + std::string("\xff\xff\xff\x7f", 4) + bytes.substr(22)},
                 {"no images", bytes.substr(0, 4) + std::string("\0\0", 2) + bytes.substr(6)}};
    for (const Damage& d : cases) {
        std::string path = dir + "/bad.ico";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // LoadImage opens it.
        std::ofstream(path, std::ios::binary) << d.data;
        EXPECT_EQ(LoadImage(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr) << d.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << d.name;
    }
}

// The resource compiler refuses broken scripts with the file and line.
int RunCompiler(const std::string& script, std::string* errors) {
    std::string dir = kntest::ScratchFolder("rc");
    std::string path = dir + "/test.rc";
    std::ofstream(path) << script;
    // Standard error goes to a file because std::system gives back only a status, and the tests
    // need the text of the message as well.
    std::string cmd = std::string(KN_TEST_RC) + " -o " + dir + "/out.cpp " + path + " 2>" + dir + "/err.txt";
    int status = std::system(cmd.c_str());
    std::ifstream err(dir + "/err.txt");
    errors->assign((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    // The value from std::system is a wait status, not an exit code. A shell that did not exit
    // normally gives -1, which matches neither the 0 nor the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ResourcesTest, CompilerReportsBrokenScripts) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"STRINGTABLE\nBEGIN\n  1 \"open\n END\n", "test.rc(3): error: a text without its closing quote"},
        {"1 DIALOG 0,0,10,10\nBEGIN\n  SLIDER 1, 2, 3, 4, 5\nEND\n",
         "test.rc(3): error: unknown control statement"},
        {"1 BITMAP \"missing.bmp\"\n", "cannot find the file missing.bmp"},
        {"1 MENU\nBEGIN\n  MENUITEM \"x\", NO_SUCH_ID\nEND\n", "unknown name NO_SUCH_ID"},
        {"STRINGTABLE\nBEGIN\n 1 \"a\"\n 1 \"b\"\nEND\n", "string 1 is defined twice"},
        {"#if 1\n1 RCDATA BEGIN 1 END\n", "#if without #endif"},
        {"1 ACCELERATORS\nBEGIN\n \"ab\", 5\nEND\n", "an accelerator text must be one character"},
        {"7 TOOLBAR 16, 15\nBEGIN\n BUTTON 100\nEND\n", "TOOLBAR 7 has no BITMAP of the same id"},
        {"7 TOOLBAR 16, 15\nBEGIN\n BUTTON 0\nEND\n", "a tool bar button's command must be 1..65535"},
        {"7 TOOLBAR 16, 15\nBEGIN\n MENUITEM 5\nEND\n", "expected BUTTON or SEPARATOR"},
    };
    for (const Case& c : cases) {
        std::string errors;
        EXPECT_EQ(RunCompiler(c.script, &errors), 1) << c.script;
        // Looking for a part of the output keeps the test independent of the scratch folder's
        // path, which may precede the file name.
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
    // A bitmap file that ends early is refused, not read past its end.
    std::string dir = kntest::ScratchFolder("rc");
    std::ifstream in(kntest::TestDataPath("user/small.bmp"), std::ios::binary);
    std::string bmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The test and RunCompiler both ask for the folder "rc", so the script can name this bitmap
    // without a path. The file lacks its last 10 bytes.
    std::ofstream(dir + "/short.bmp", std::ios::binary) << bmp.substr(0, bmp.size() - 10);
    std::string errors;
    EXPECT_EQ(RunCompiler("1 BITMAP \"short.bmp\"\n", &errors), 1);
    EXPECT_NE(errors.find("truncated"), std::string::npos) << errors;
    // And a good script compiles.
    EXPECT_EQ(RunCompiler("#define X 5\nSTRINGTABLE { X, \"five\" }\n", &errors), 0) << errors;
}

} // namespace

namespace {

// Damaged resources, registered beside the compiled ones: every loader
// checks sizes and refuses them instead of reading past their end.
const BYTE kShortMenu[] = {0, 0, 0, 0, 0x10, 0x00, 'F', 0}; // a popup whose text never ends
const BYTE kShortStrings[] = {0x05, 0x00, 'a', 0};          // claims 5 characters, has 1
// Accelerator tables consist of 8-byte entries, so 3 bytes do not make up even one.
const BYTE kShortAccel[] = {0x81, 0x00, 'A'};
// These 20 bytes are half of a BITMAPINFOHEADER, which takes 40.
const BYTE kShortBitmap[] = {40, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0};
// An extended dialog template claiming one control but ending after its header.
const BYTE kShortDialog[] = {1, 0, 0xFF, 0xFF, 0, 0, 0,  0, 0,  0, 0, 0, 0xC0, 0, 0x80, 0x80,
                             1, 0, 0,    0,    0, 0, 50, 0, 20, 0, 0, 0, 0,    0, 0,    0};
// The first number is the resource type, as in the RT_ constants: 4 menu, 6 string block, 9
// accelerators, 2 bitmap, 5 dialog. The third is the id; for strings it names a block, not a
// single string.
const kn::ResourceEntry kDamaged[] = {
    {4, nullptr, 7001, nullptr, 0, kShortMenu, sizeof(kShortMenu)},
    {6, nullptr, 0x1001, nullptr, 0, kShortStrings, sizeof(kShortStrings)},
    {9, nullptr, 7003, nullptr, 0, kShortAccel, sizeof(kShortAccel)},
    {2, nullptr, 7004, nullptr, 0, kShortBitmap, sizeof(kShortBitmap)},
    {5, nullptr, 7005, nullptr, 0, kShortDialog, sizeof(kShortDialog)},
};

TEST(ResourcesTest, DamagedResourcesAreRefused) {
    // The registration needs a name to live until the end of the test; a temporary would be
    // destroyed before the first load.
    kn::ResourceRegistration damaged(kDamaged, kDamaged, sizeof(kDamaged) / sizeof(kDamaged[0]));
    EXPECT_EQ(LoadMenu(Self(), MAKEINTRESOURCE(7001)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // Starts out filled, so that the empty text below must come from LoadString.
    char buf[16] = "x";
    // Id 0x1000 * 16 = 65536 is the first string of block 65536 / 16 + 1 = 0x1001, the damaged
    // one.
    EXPECT_EQ(LoadString(Self(), 0x1000 * 16, buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(LoadAccelerators(Self(), MAKEINTRESOURCE(7003)), nullptr);
    EXPECT_EQ(LoadBitmap(Self(), MAKEINTRESOURCE(7004)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    kn::TestDriver driver;
    // A result of -1 means the dialog could not be created, as opposed to a value passed to
    // EndDialog.
    EXPECT_EQ(DialogBoxParam(Self(), MAKEINTRESOURCE(7005), nullptr, nullptr, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

} // namespace

namespace {

TEST(ResourcesTest, LoadedModuleBringsItsResourcesAndTakesThemAway) {
    HMODULE module = LoadLibrary(KN_TEST_PLUGIN);
    ASSERT_NE(module, nullptr);
    char buf[64];
    EXPECT_EQ(LoadString(module, 1, buf, sizeof(buf)), 16);
    EXPECT_STREQ(buf, "from the plug-in");
    // The program's own string 1 is another one.
    LoadString(nullptr, 1, buf, sizeof(buf));
    EXPECT_STREQ(buf, "Hello, world");
    ASSERT_TRUE(FreeLibrary(module));
    // String 1 was in block 1 of the module, so this same block must be gone after unloading. The
    // handle serves only as a value to look up here.
    EXPECT_EQ(FindResource(module, MAKEINTRESOURCE(1), RT_STRING), nullptr);
}

} // namespace
