// The numeric edit with a range shared by capdesk's dialogs: the text
// limit and the value shown at opening, numbers kept while typing, and the
// check at OK with its message, focus and selection.

#include <gtest/gtest.h>

#include <string>

#include "capture/app/tests/CapDeskFixture.h"
#include "capture/app/capdeskres/CapDeskRes.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

constexpr int kEdit = 381;  // a numeric edit of the manual capture settings

RangeEditRecord g_record;

INT_PTR CALLBACK HostProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG && message != WM_COMMAND)
        return FALSE;
    RangeEditRecord r = g_record;
    r.dialog = dialog;
    r.message = message;
    r.wParam = wParam;
    r.lParam = lParam;
    RangeEditProc(r);
    return message == WM_INITDIALOG;
}

class RangeEditTest : public CapDeskTest {
public:
    HWND Open(long minimum, long maximum, long* value) {
        g_record = RangeEditRecord{};
        g_record.minimum = minimum;
        g_record.maximum = maximum;
        g_record.editId = kEdit;
        g_record.value = value;
        return CreateDialogParamA(CapDeskResModule(), "CAPTURE_MANUAL_SET", AfxGetMainWnd()->m_hWnd, HostProc, 0);
    }
    int Ok(HWND dialog) {
        RangeEditRecord r = g_record;
        r.dialog = dialog;
        r.message = WM_COMMAND;
        r.wParam = IDOK;
        return RangeEditProc(r);
    }
    static std::string Text(HWND window) {
        char text[64] = {0};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
};

}  // namespace

// At opening the edit takes as many characters as the longer bound has
// (a minus sign counted) and shows the value.
TEST_F(RangeEditTest, TheEditIsLimitedToTheRangesDigitsAndShowsTheValue) {
    ASSERT_TRUE(Start());
    struct Case {
        long minimum, maximum, value;
        int limit;
    };
    const Case cases[] = {{0, 99, 7, 2}, {1, 9999, 250, 4}, {-500, 9, -3, 4}, {1, 100, 100, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum));
        long value = c.value;
        HWND dialog = Open(c.minimum, c.maximum, &value);
        ASSERT_NE(dialog, nullptr);
        HWND edit = GetDlgItem(dialog, kEdit);
        EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), c.limit);
        EXPECT_EQ(Text(edit), std::to_string(c.value));
        DestroyWindow(dialog);
    }
}

// Typing keeps each number as it stands, out of range too; an empty field
// or a text that is no number leaves the last one.
TEST_F(RangeEditTest, ANumberTypedIsKeptAsItIsTyped) {
    ASSERT_TRUE(Start());
    long value = 5;
    HWND dialog = Open(0, 99, &value);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, kEdit);
    const struct {
        const char* typed;
        long kept;
    } steps[] = {{"12", 12}, {"", 12}, {"88", 88}, {"4x", 88}, {"-", 88}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.typed);
        SetWindowTextA(edit, s.typed);  // the edit tells its dialog of the change
        driver.PumpUntilIdle();
        EXPECT_EQ(value, s.kept);
    }
    DestroyWindow(dialog);
}

// At OK a number within the bounds is taken; anything else shows the range
// message (or the dialog's own), gives the edit the focus with its whole
// text selected and keeps the value; a disabled edit gives the minimum.
TEST_F(RangeEditTest, OkTakesANumberInRangeAndRefusesTheRest) {
    ASSERT_TRUE(Start());
    const std::string range = "Invalid number or outside the value range. (0..99)";
    struct Case {
        const char* name;
        const char* typed;
        bool enabled;
        UINT custom;  // the dialog's own message, or 0
        int result;
        long value;
        std::string box;  // "" for none
    };
    const Case cases[] = {
        {"in range", "42", true, 0, 1, 42, ""},
        {"the lower bound", "0", true, 0, 1, 0, ""},
        {"the upper bound", "99", true, 0, 1, 99, ""},
        {"above", "150", true, 0, 0, 7, range},
        {"empty", "", true, 0, 0, 7, range},
        {"no number", "1a", true, 0, 0, 7, range},
        {"the dialog's own message", "150", true, 5045, 0, 7, "Capture time or frame rate too low."},
        {"disabled", "150", false, 0, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long value = 7;
        HWND dialog = Open(0, 99, &value);
        ASSERT_NE(dialog, nullptr);
        g_record.customMessage = c.custom != 0;
        g_record.messageId = c.custom;
        HWND edit = GetDlgItem(dialog, kEdit);
        SetWindowTextA(edit, c.typed);
        value = 7;  // what typing kept does not matter here
        EnableWindow(edit, c.enabled);
        SetFocus(GetDlgItem(dialog, IDOK));
        const size_t boxes = driver.MessageBoxes().size();
        EXPECT_EQ(Ok(dialog), c.result);
        EXPECT_EQ(value, c.value);
        if (c.box.empty()) {
            EXPECT_EQ(driver.MessageBoxes().size(), boxes);
        } else {
            ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
            EXPECT_EQ(driver.MessageBoxes().back().text, c.box);
            EXPECT_EQ(GetFocus(), edit);
            DWORD start = 1, end = 0;
            SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(end, std::string(c.typed).size());
        }
        DestroyWindow(dialog);
    }
}
