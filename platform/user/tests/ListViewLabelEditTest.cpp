// Renaming list view items in place (LVS_EDITLABELS).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Renames items of a report-mode list view by mouse, key and message, and checks both what the
// parent is told and what text the item ends up with. The Parent handler turns each begin and end
// notification into an Edited record in g_edits and answers the end one from g_accept. Both are
// globals that outlive a fixture, so SetUp resets them before it builds the windows. Most steps
// then act through the driver and compare the newest records, the item text and the edit control's
// handle.
struct Edited {
    UINT code;
    int item;
    LPARAM data;
    std::string text;
    bool operator==(const Edited& o) const {
        return code == o.code && item == o.item && data == o.data && text == o.text;
    }
};
// Lets gtest print a failed comparison. LVN_ codes are small negative numbers kept in a UINT, so
// the cast shows them as such instead of as values above four billion.
std::ostream& operator<<(std::ostream& os, const Edited& e) {
    return os << "{" << static_cast<int>(e.code) << " item " << e.item << " data " << e.data << " '" << e.text
              << "'}";
}

std::vector<Edited> g_edits;
bool g_accept = true;

bool Parent(HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY)
        return false;
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    *result = 0;
    // The zero result set above lets an edit begin; for the end notification a nonzero result
    // accepts the new text and zero refuses it.
    if (nm->code == LVN_BEGINLABELEDIT || nm->code == LVN_ENDLABELEDIT) {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(lParam);
        // The text is copied into the record because the pointer belongs to the notification. A
        // cancelled edit passes a null pointer, recorded as "(null)" to tell it from an emptied
        // label.
        g_edits.push_back(
            {nm->code, di->item.iItem, di->item.lParam, di->item.pszText ? di->item.pszText : "(null)"});
        *result = nm->code == LVN_ENDLABELEDIT && g_accept;
    }
    return true;
}

class ListViewLabelEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_edits.clear();
        g_accept = true;
        parent = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
        SetHandler(Parent);
        lv = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS, 10, 10,
                            300, 200, parent, reinterpret_cast<HMENU>(70), nullptr, nullptr);
        LVCOLUMN col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 150;
        col.pszText = const_cast<char*>("Name");
        SendMessage(lv, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
        const char* names[] = {"intro.avi", "title.avi", "outro.avi"};
        for (int i = 0; i < 3; ++i) {
            LVITEM item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = i;
            item.pszText = const_cast<char*>(names[i]);
            // Data differs from the index, so item 1 must report 501; a notification carrying the
            // index instead would show.
            item.lParam = 500 + i;
            SendMessage(lv, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        }
    }
    void TearDown() override { DestroyAllWindows(); }
    std::string Text(int i) {
        char buffer[64] = {0};
        LVITEM item{};
        item.pszText = buffer;
        item.cchTextMax = sizeof(buffer);
        SendMessage(lv, LVM_GETITEMTEXT, i, reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    POINT Label(int i) {
        // LVM_GETITEMRECT reads the wanted part from the left field, then overwrites the whole
        // rectangle with the answer.
        RECT r{LVIR_LABEL, 0, 0, 0};
        SendMessage(lv, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        return {r.left + 10, (r.top + r.bottom) / 2};
    }
    HWND Editor() { return reinterpret_cast<HWND>(SendMessage(lv, LVM_GETEDITCONTROL, 0, 0)); }
    kn::TestDriver driver;
    HWND parent = nullptr;
    HWND lv = nullptr;
};

TEST_F(ListViewLabelEditTest, SecondClickOnTheSelectedLabelRenamesIt) {
    POINT p = Label(1);
    driver.Click(lv, p.x, p.y); // selects
    // Without this wait the next click would pair with the first as a double click.
    driver.Advance(GetDoubleClickTime());
    EXPECT_EQ(Editor(), nullptr);
    driver.Click(lv, p.x, p.y); // on the selected item: edits once no double click follows
    EXPECT_EQ(Editor(), nullptr);
    driver.Advance(GetDoubleClickTime());
    HWND edit = Editor();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetFocus(), edit);
    driver.Type("trailer.avi");
    driver.PressKey(VK_RETURN);
    EXPECT_EQ(g_edits, (std::vector<Edited>{{LVN_BEGINLABELEDIT, 1, 501, "title.avi"},
                                            {LVN_ENDLABELEDIT, 1, 501, "trailer.avi"}}));
    EXPECT_EQ(Text(1), "trailer.avi");
    EXPECT_EQ(Editor(), nullptr);
    // The handle was kept so that the window itself can be seen to be gone, not just forgotten by
    // the list view.
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(GetFocus(), lv);
    // A double click on it is no rename.
    g_edits.clear();
    driver.DoubleClick(lv, p.x, p.y);
    driver.Advance(GetDoubleClickTime() * 2);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_TRUE(g_edits.empty());
}

TEST_F(ListViewLabelEditTest, EscapeRefusalAndProgramEditing) {
    HWND edit = reinterpret_cast<HWND>(SendMessage(lv, LVM_EDITLABEL, 2, 0));
    ASSERT_NE(edit, nullptr);
    driver.Type("gone");
    driver.PressKey(VK_ESCAPE);
    // Escape still sends an end notification, but with null text, so the item keeps its name even
    // though g_accept is true.
    EXPECT_EQ(g_edits.back(), (Edited{LVN_ENDLABELEDIT, 2, 502, "(null)"}));
    EXPECT_EQ(Text(2), "outro.avi");
    // The parent refuses the new name.
    g_accept = false;
    SendMessage(lv, LVM_EDITLABEL, 0, 0);
    driver.Type("refused");
    driver.PressKey(VK_RETURN);
    EXPECT_EQ(g_edits.back(), (Edited{LVN_ENDLABELEDIT, 0, 500, "refused"}));
    EXPECT_EQ(Text(0), "intro.avi");
    // F2 edits the focused item; deleting items while editing ends it unsaved.
    g_accept = true;
    SetFocus(lv);
    driver.PressKey(VK_DOWN);
    driver.PressKey(VK_F2);
    ASSERT_NE(Editor(), nullptr);
    // The index that F2 edits depends on where the focus was before the Down key, so it is asked
    // for instead of assumed.
    int focused = static_cast<int>(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    EXPECT_EQ(g_edits.back().code, static_cast<UINT>(LVN_BEGINLABELEDIT));
    EXPECT_EQ(g_edits.back().item, focused);
    // Index 2 is fixed while the edited item is whichever had the focus; the edit is expected to
    // end either way.
    SendMessage(lv, LVM_DELETEITEM, 2, 0);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(g_edits.back().text, "(null)");
    // Without the style no click edits.
    SetWindowLong(lv, GWL_STYLE, GetWindowLong(lv, GWL_STYLE) & ~LVS_EDITLABELS);
    g_edits.clear();
    POINT p = Label(0);
    driver.Click(lv, p.x, p.y);
    driver.Click(lv, p.x, p.y);
    driver.Advance(GetDoubleClickTime());
    EXPECT_TRUE(g_edits.empty());
}

} // namespace
