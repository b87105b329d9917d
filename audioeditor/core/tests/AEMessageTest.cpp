/*
 * Checks how message texts are joined from numbered strings, how loose paths become full ones,
 * where dialogs land and how file sizes are read. The message cases look at the boxes the test
 * driver recorded, taking the newest entry after each call. The other cases call a helper and
 * compare what it wrote or returned with fixed or computed values.
 */
#include <string>

#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "platform/user/User.h"

namespace {

using namespace aetest;

class Messages : public CoreTest {};

TEST_F(Messages, TextBlankDetailWithWhereItCameFrom) {
    EXPECT_EQ(AEMessage(nullptr, 2074, 2080, nullptr, "Caption", MB_ICONEXCLAMATION, 6001, 7, 3), IDOK);
    // Fatal, because the lines below index the first box.
    ASSERT_EQ(driver->MessageBoxes().size(), 1u);
    EXPECT_EQ(driver->MessageBoxes()[0].text, AEString(2074) + " " + AEString(2080));
    EXPECT_EQ(driver->MessageBoxes()[0].caption, "Caption");
    EXPECT_EQ(driver->MessageBoxes()[0].style, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_EQ(LastPlace(), "6001.7.3");

    // With 1 at the end the path lands inside the sentence, before its period; with 0 the detail
    // follows the whole of text 2004.
    AEMessageFormat(nullptr, "c", 2001, MB_OK, 6004, 9, 3, "/x/y.wav", 1);
    EXPECT_EQ(driver->MessageBoxes().back().text, "Cannot open the file /x/y.wav.");
    AEMessageFormat(nullptr, "c", 2004, MB_OK, 1, 2, 3, " (more)", 0);
    EXPECT_EQ(driver->MessageBoxes().back().text, AEString(2004) + " (more)");
    AEMessageText(nullptr, "c", "plain", MB_OK, 1, 2, 3);
    EXPECT_EQ(driver->MessageBoxes().back().text, "plain");
    AEMessage(nullptr, 59999, 0, nullptr, "c", MB_OK, 1, 2, 3);
    EXPECT_EQ(driver->MessageBoxes().back().text, "") << "a missing text is empty";
}

TEST_F(Messages, QualifyingPaths) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // The extension is added when the last part of the path has no dot; the dot in "/abs.d"
    // belongs to a folder and does not count.
    const Case cases[] = {
        {"name", "/work/name.wav"},
        {"name.aiff", "/work/name.aiff"},
        {"sub/name", "/work/sub/name.wav"},
        {"/abs/name", "/abs/name.wav"},
        {"/abs.d/name", "/abs.d/name.wav"},
        {"/abs/name.wav", "/abs/name.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char path[AE_MAX_PATH];
        std::snprintf(path, sizeof path, "%s", c.path);
        AEQualifyPath(path, "/work", ".wav");
        EXPECT_STREQ(path, c.expected);
        // The call rewrote the buffer in place, so the second run needs the unqualified path
        // again.
        std::snprintf(path, sizeof path, "%s", c.path);
        AEQualifyPath(path, "/work/", ".wav");
        EXPECT_STREQ(path, c.expected) << "a folder ending in '/'";
    }
    // A Windows path from an old settings file goes through the kernel's mapping.
    setenv("KINOVIA_DRIVE_C", "/mnt/c", 1);
    char path[AE_MAX_PATH] = "C:\\dir\\name";
    AEQualifyPath(path, "/work", ".wav");
    EXPECT_STREQ(path, "/mnt/c/dir/name.wav");
    // The environment belongs to the whole process, so the mapping would reach later tests.
    unsetenv("KINOVIA_DRIVE_C");
}

TEST_F(Messages, DialogPlacement) {
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 100, 50, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND box = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 60, parent, nullptr, nullptr, nullptr);
    struct Case {
        int p;
        int x, y;
    };
    // Placement 1 centres the box on its parent: 100 + 200 - 50 = 250 across and 50 + 150 - 30 =
    // 170 down. Placement 2 takes the parent's corner, and 3 to 5 take screen corners.
    const Case cases[] = {
        {1, 100 + 200 - 50, 50 + 150 - 30}, {2, 100, 50},           {3, 0, sh - 60},
        {4, sw - 100, 0},                   {5, sw - 100, sh - 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        AEInitDialog(box, c.p);
        RECT r;
        GetWindowRect(box, &r);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
    }
    // Centring a box wider than the screen would give left = 300 - (sw + 200) / 2, negative on any
    // screen wider than 400; it must stop at 0.
    HWND huge = CreateWindowExA(0, "STATIC", "", WS_POPUP, 300, 300, sw + 200, sh + 100, parent, nullptr, nullptr,
                                nullptr);
    AEInitDialog(huge, 1);
    RECT r;
    GetWindowRect(huge, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    // Both boxes are popups owned by the parent, so they are destroyed with it.
    DestroyWindow(parent);
}

TEST_F(Messages, FileSizes) {
    const std::string path = AEWorkFolder + std::string("/sized.bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite("12345", 1, 5, f);
    std::fclose(f);
    // Starts at 9 so that a call which leaves it untouched fails the check for 0.
    DWORD high = 9;
    EXPECT_EQ(AEFileSize(path.c_str(), &high), 5u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(AEFileSize((path + ".missing").c_str(), &high), 0u);
    EXPECT_EQ(AEFileSize(path.c_str(), nullptr), 5u);
}

} // namespace
