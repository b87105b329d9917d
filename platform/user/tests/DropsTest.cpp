// Files dropped on windows.

#include <cstring>

#include <gtest/gtest.h>

#include "platform/kernel/Memory.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Drops files on windows through the test driver and checks what the receiving handler reads out
// of the drop. During a test g_dropped points at the fixture's record; DropHandler fills it from
// the message and finishes the drop, and the test compares the record afterwards. Damaged blocks
// are built by hand and given straight to the query functions, with no window in between.
struct Dropped {
    std::vector<std::string> files;
    POINT pt{-1, -1};
    BOOL inClient = FALSE;
    HWND hwnd = nullptr;
};
Dropped* g_dropped = nullptr;

bool DropHandler(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_DROPFILES || !g_dropped)
        return false;
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; i++) {
        char name[MAX_PATH];
        // Without a buffer the call returns the length without the terminating zero; the copy
        // below must report the same.
        UINT len = DragQueryFile(drop, i, nullptr, 0);
        EXPECT_EQ(DragQueryFile(drop, i, name, sizeof(name)), len);
        g_dropped->files.push_back(name);
    }
    EXPECT_EQ(DragQueryFile(drop, count, nullptr, 0), 0u);
    // Four bytes hold three characters and the zero, so "/tmp/a.avi" is cut to "/tm" and 3 is
    // returned.
    char cut[4];
    if (count) {
        EXPECT_EQ(DragQueryFile(drop, 0, cut, sizeof(cut)), 3u); // cut to the buffer
    }
    g_dropped->inClient = DragQueryPoint(drop, &g_dropped->pt);
    g_dropped->hwnd = hwnd;
    // This frees the drop, so it comes after the last query.
    DragFinish(drop);
    *result = 0;
    return true;
}

class DropsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_dropped = &dropped;
        SetHandler(DropHandler);
    }
    void TearDown() override {
        DestroyAllWindows();
        g_dropped = nullptr;
    }
    kn::TestDriver driver;
    Dropped dropped;
};

TEST_F(DropsTest, FilesReachTheAcceptingWindowWithTheirPoint) {
    HWND top = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    HWND child = CreateRecorder(WS_CHILD | WS_VISIBLE, 20, 20, 100, 80, top, 5);
    EXPECT_FALSE(driver.DropFiles(child, 5, 5, {"/tmp/a.avi"})); // nobody accepts files yet
    DragAcceptFiles(top, TRUE);
    EXPECT_TRUE(driver.DropFiles(child, 5, 5, {"/tmp/a.avi", "/tmp/b c.wav"}));
    EXPECT_EQ(dropped.hwnd, top); // the child passes it to its accepting parent
    EXPECT_EQ(dropped.files, (std::vector<std::string>{"/tmp/a.avi", "/tmp/b c.wav"}));
    // The point is told in the accepting window's client coordinates: the child stands at 20,20
    // and the drop was at 5,5 in it, which makes 25,25.
    EXPECT_EQ(dropped.pt.x, 25);
    EXPECT_EQ(dropped.pt.y, 25);
    EXPECT_TRUE(dropped.inClient);
    DragAcceptFiles(top, FALSE);
    EXPECT_FALSE(driver.DropFiles(top, 5, 5, {"/tmp/a.avi"}));
}

TEST_F(DropsTest, DamagedDropBlocksAreRefused) {
    EXPECT_EQ(DragQueryFile(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
    POINT pt;
    EXPECT_FALSE(DragQueryPoint(nullptr, &pt));
    // A block whose list starts past its end, and one whose name runs off it.
    for (DWORD offset : {DWORD(200), DWORD(sizeof(DROPFILES))}) {
        // The header has 20 bytes, so the block has 24: offset 200 lies past its end, while offset
        // 20 points at the four letters that fill it to the last byte.
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, sizeof(DROPFILES) + 4);
        auto* p = static_cast<char*>(GlobalLock(mem));
        DROPFILES header{};
        header.pFiles = offset;
        memcpy(p, &header, sizeof(header));
        memcpy(p + sizeof(DROPFILES), "abcd", 4); // no terminating zero
        GlobalUnlock(mem);
        EXPECT_EQ(DragQueryFile(reinterpret_cast<HDROP>(mem), 0xFFFFFFFF, nullptr, 0), 0u) << offset;
        // A refused block still belongs to the caller and has to be freed.
        DragFinish(reinterpret_cast<HDROP>(mem));
    }
}

} // namespace
