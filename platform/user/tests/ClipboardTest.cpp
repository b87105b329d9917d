// The clipboard and the edit control's clipboard keys.

#include <cstring>

#include <gtest/gtest.h>

#include "platform/kernel/Memory.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// The block is unlocked before it is handed on, and its size counts the closing NUL. Once
// SetClipboardData accepts it, the block belongs to the clipboard and the test must not free it.
HGLOBAL Block(const char* text) {
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    memcpy(GlobalLock(mem), text, strlen(text) + 1);
    GlobalUnlock(mem);
    return mem;
}

// Opens and closes the clipboard itself, so call it with the clipboard closed. "<not open>" tells
// a failed opening from a clipboard without text, which gives an empty string.
std::string ClipText() {
    std::string out;
    if (!OpenClipboard(nullptr))
        return "<not open>";
    if (HANDLE h = GetClipboardData(CF_TEXT)) {
        // The text is copied while the clipboard is open; the handle stays the clipboard's, so it
        // is unlocked but not freed.
        out = static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(h)));
        GlobalUnlock(static_cast<HGLOBAL>(h));
    }
    CloseClipboard();
    return out;
}

// A failed ASSERT leaves just this helper, not the test that called it.
void Put(const char* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Block(text));
    CloseClipboard();
}

class ClipboardTest : public ::testing::Test {
protected:
    // The clipboard outlives a test, so it is emptied here, while a window that owns it still
    // exists to be told.
    void TearDown() override {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        DestroyAllWindows();
    }
    kn::TestDriver driver;
};

TEST_F(ClipboardTest, DataNeedsTheClipboardOpenAndEmptyingTellsTheOwner) {
    HWND owner = CreateRecorder(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    EXPECT_EQ(SetClipboardData(CF_TEXT, Block("x")), nullptr); // not open: refused
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    ASSERT_TRUE(OpenClipboard(owner));
    // Emptying is what makes the window that opened the clipboard its owner, so it has to come
    // before the check of the owner.
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), owner);
    HGLOBAL text = Block("hello");
    EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
    UINT mine = RegisterClipboardFormat("Kinovia Test Format");
    // Registered formats are numbered from 0xC000 up, apart from the predefined ones.
    EXPECT_GE(mine, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("kinovia test format"), mine); // names ignore case
    SetClipboardData(mine, Block("private"));
    // Enumeration starts with 0, goes on from the format last returned and ends with 0. The
    // formats come in the order they were put in.
    EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_TEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), mine);
    EXPECT_EQ(EnumClipboardFormats(mine), 0u);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(mine));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(CountClipboardFormats(), 2);
    char name[64];
    // The length leaves out the NUL. The spelling of the first registration stays, though the name
    // was registered again in small letters.
    EXPECT_EQ(GetClipboardFormatName(mine, name, sizeof(name)), 19);
    EXPECT_STREQ(name, "Kinovia Test Format");
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof(name)), 0);
    EXPECT_EQ(ClipText(), "hello");

    // Drops what the owner heard so far, so that the count below covers this one emptying.
    Log().clear();
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(Messages(owner, {WM_DESTROYCLIPBOARD}).size(), 1u);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
}

TEST_F(ClipboardTest, EditCopiesCutsAndPastesWithTheKeys) {
    HWND parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    HWND edit = CreateWindowEx(0, "Edit", "hello world", WS_CHILD | WS_VISIBLE, 5, 5, 200, 20, parent,
                               reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND secret = CreateWindowEx(0, "Edit", "pw", WS_CHILD | WS_VISIBLE | ES_PASSWORD, 5, 30, 200, 20, parent,
                                 reinterpret_cast<HMENU>(2), nullptr, nullptr);
    SetFocus(edit);
    // The end of a selection is exclusive: 0 to 5 is "hello", and 5 to 11 below is " world" with
    // its space.
    SendMessage(edit, EM_SETSEL, 0, 5);
    driver.PressKey('C', kn::TestDriver::Control);
    EXPECT_EQ(ClipText(), "hello");
    SendMessage(edit, EM_SETSEL, 5, 11);
    driver.PressKey('X', kn::TestDriver::Control);
    EXPECT_EQ(ClipText(), " world");
    char text[64];
    GetWindowText(edit, text, sizeof(text));
    EXPECT_STREQ(text, "hello");
    // An empty selection at the start: the paste goes in front of "hello" and replaces nothing.
    SendMessage(edit, EM_SETSEL, 0, 0);
    driver.PressKey('V', kn::TestDriver::Control);
    GetWindowText(edit, text, sizeof(text));
    EXPECT_STREQ(text, " worldhello");
    // A single line takes the first line of a pasted text.
    Put("one\r\ntwo");
    // From 0 to -1 selects the whole text, so the paste replaces it.
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, WM_PASTE, 0, 0);
    GetWindowText(edit, text, sizeof(text));
    EXPECT_STREQ(text, "one");
    // A password is not copied out.
    SetFocus(secret);
    SendMessage(secret, EM_SETSEL, 0, -1);
    driver.PressKey('C', kn::TestDriver::Control);
    // The text from Put is still there, so the key neither copied "pw" nor emptied the clipboard.
    EXPECT_EQ(ClipText(), "one\r\ntwo");
}

} // namespace
