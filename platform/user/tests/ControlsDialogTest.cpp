// A dialog with the list, combo and common controls from the resource
// script, driven as a user would, with the notifications in order.

#include <tuple>

#include <gtest/gtest.h>

#include "platform/display/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Threads.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "platform/user/tests/TestResources.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// Runs one modal dialog from a resource template, drives it with simulated keys and mouse, and
// checks both the controls' state and the order of their notifications. The test passes an Export
// to DialogBoxParam; ExportProc keeps its pointer in the dialog, fills the controls and appends a
// Note for command, notify and scroll messages once setup is over. The handler given to
// driver.OnModal has to be registered first, because DialogBoxParam returns only when the dialog
// ends. Its steps build on each other, since focus, selections and positions carry over. Enter
// finally makes ExportProc copy the controls into the Export, which the test then checks.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// (message, control id, notification or scroll code)
using Note = std::tuple<UINT, int, int>;

// Lives on the test's stack and is shared by pointer with ExportProc, so it must outlive the
// dialog. The starting values differ from the expected results: copiesError is TRUE and the
// indexes are -1, so a dialog closed without its IDOK branch fails the checks.
struct Export {
    // True while WM_INITDIALOG fills the controls, which keeps the notices caused by setup out of
    // notes.
    bool initialising = false;
    std::vector<Note> notes;
    int copies = 0;
    BOOL copiesError = TRUE;
    int format = -1;
    int quality = -1;
    int size = -1;
    std::string file;
    UINT loud = 0, speed = 0;
};

// The list view passes the lParam values of two rows, not their indexes or texts. Params 30, 10,
// 20 for a, b, c therefore sort to b, c, a. Comparing instead of subtracting avoids squeezing a
// pointer-sized difference into an int.
int CALLBACK ByParam(LPARAM a, LPARAM b, LPARAM) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// Fills one row of a list that already has both columns: the insert sets the name and the sort
// key, and a second message sets the text of column 1.
void AddFile(HWND list, int index, const char* name, const char* size, LPARAM param) {
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = const_cast<char*>(name);
    item.lParam = param;
    // The text message below needs the index the list reports, which need not be the one asked for
    // if the list sorts itself.
    int at = static_cast<int>(SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
    item.iSubItem = 1;
    item.pszText = const_cast<char*>(size);
    SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
}

INT_PTR CALLBACK ExportProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the pointer. Messages can reach the procedure before that,
    // hence the tests of s further down.
    auto* s = reinterpret_cast<Export*>(GetWindowLongPtr(dlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<Export*>(lParam);
        SetWindowLongPtr(dlg, DWLP_USER, lParam);
        // Must be set before the first control message: setting the up-down's position also writes
        // its buddy edit, and that edit then sends change notices.
        s->initialising = true;
        SendDlgItemMessage(dlg, IDC_COPIES_SPIN, UDM_SETRANGE32, 1, 99);
        SendDlgItemMessage(dlg, IDC_COPIES_SPIN, UDM_SETPOS32, 0, 3);
        for (const char* f : {"AVI", "BMP", "PNG"})
            SendDlgItemMessage(dlg, IDC_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
        SendDlgItemMessage(dlg, IDC_FORMAT, CB_SETCURSEL, 0, 0);
        // Clears the whole id range A to C and checks B, so the three ids have to be consecutive.
        // The loop in the IDOK branch relies on the same order.
        CheckRadioButton(dlg, IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_B);
        // The range is packed into one value, minimum 0 in the low word and maximum 10 in the high
        // word.
        SendDlgItemMessage(dlg, IDC_QUALITY, TBM_SETRANGE, TRUE, MAKELONG(0, 10));
        SendDlgItemMessage(dlg, IDC_QUALITY, TBM_SETPOS, TRUE, 5);
        for (const char* z : {"640 x 480", "320 x 240", "160 x 120"})
            SendDlgItemMessage(dlg, IDC_SIZES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(z));
        SendDlgItemMessage(dlg, IDC_SIZES, LB_SETCURSEL, 0, 0);
        HWND files = GetDlgItem(dlg, IDC_FILES);
        LVCOLUMN col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 120;
        col.pszText = const_cast<char*>("Name");
        SendMessage(files, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&col));
        col.cx = 80;
        col.pszText = const_cast<char*>("Size");
        SendMessage(files, LVM_INSERTCOLUMN, 1, reinterpret_cast<LPARAM>(&col));
        AddFile(files, 0, "a.avi", "30 KB", 30);
        AddFile(files, 1, "b.avi", "10 KB", 10);
        AddFile(files, 2, "c.avi", "20 KB", 20);
        s->initialising = false;
        // TRUE leaves the initial focus to the dialog manager. The test counts on it landing in
        // the copies edit with the text selected, so that the first typed digit replaces the 3.
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (s && !s->initialising)
            s->notes.emplace_back(WM_COMMAND, id, code);
        if (id == IDOK && code == BN_CLICKED) {
            // The last argument receives the error flag, which turns FALSE only if the buddy's
            // text could be read as a position in range.
            s->copies = static_cast<int>(SendDlgItemMessage(dlg, IDC_COPIES_SPIN, UDM_GETPOS32, 0,
                                                            reinterpret_cast<LPARAM>(&s->copiesError)));
            s->format = static_cast<int>(SendDlgItemMessage(dlg, IDC_FORMAT, CB_GETCURSEL, 0, 0));
            s->quality = static_cast<int>(SendDlgItemMessage(dlg, IDC_QUALITY, TBM_GETPOS, 0, 0));
            s->size = static_cast<int>(SendDlgItemMessage(dlg, IDC_SIZES, LB_GETCURSEL, 0, 0));
            HWND files = GetDlgItem(dlg, IDC_FILES);
            // Starting from -1 searches from the first row. The result is -1 when nothing is
            // selected; the buffer then stays zeroed and file ends up empty.
            int sel =
                static_cast<int>(SendMessage(files, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
            char buf[64] = {0};
            LVITEM item{};
            item.pszText = buf;
            item.cchTextMax = sizeof(buf);
            if (sel >= 0)
                SendMessage(files, LVM_GETITEMTEXT, static_cast<WPARAM>(sel),
                            reinterpret_cast<LPARAM>(&item));
            s->file = buf;
            s->loud = IsDlgButtonChecked(dlg, IDC_LOUD);
            for (int r = IDC_RADIO_A; r <= IDC_RADIO_C; ++r)
                if (IsDlgButtonChecked(dlg, r))
                    s->speed = static_cast<UINT>(r);
            // The values are copied before this because the controls are gone once DialogBoxParam
            // returns.
            EndDialog(dlg, IDOK);
        } else if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
        }
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* nm = reinterpret_cast<NMHDR*>(lParam);
        // Common control codes are unsigned numbers counted down from zero, so the cast makes them
        // negative. N applies the same cast to the expected values.
        if (s && !s->initialising)
            s->notes.emplace_back(WM_NOTIFY, static_cast<int>(nm->idFrom), static_cast<int>(nm->code));
        // Only column 1, the size, sorts; a click on the name header is recorded but leaves the
        // order alone.
        if (nm->code == LVN_COLUMNCLICK && reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem == 1)
            SendMessage(nm->hwndFrom, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(ByParam));
        // In a dialog procedure TRUE means handled, and the control gets its answer from
        // DWLP_MSGRESULT. That is left at zero, which permits the changes announced by
        // UDN_DELTAPOS and LVN_ITEMCHANGING.
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        // For scroll messages sent by a control, lParam is its window and the low word of wParam
        // the scroll code. The position in the high word is not recorded.
        if (s && !s->initialising)
            s->notes.emplace_back(message, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), LOWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

class ControlsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480); }
    void TearDown() override { DestroyAllWindows(); }
    kn::TestDriver driver;
    HWND owner = nullptr;
};

// The notes from `from` on, keeping the list view's item changes, clicks and
// column clicks and dropping the rest of its notices.
std::vector<Note> Since(const Export& s, size_t from) {
    // Copies the whole tail, whichever control sent it. The mark must not exceed the current size;
    // a mark equal to it gives an empty result.
    return std::vector<Note>(s.notes.begin() + static_cast<long>(from), s.notes.end());
}

std::string Text(HWND w) {
    char buf[128];
    GetWindowText(w, buf, sizeof(buf));
    return buf;
}

RECT ChildRect(HWND dlg, HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    // A null source window means screen coordinates. The RECT is converted as two points, its top
    // left and bottom right corners.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

constexpr int N(UINT code) {
    return static_cast<int>(code);
}

TEST_F(ControlsDialogTest, ExportDialogDrivenAsAUserWould) {
    Export s;
    std::string snapshot = kntest::ScratchFolder() + "/export.png";
    bool snapshotSaved = false;
    // Runs inside the dialog's modal loop, after WM_INITDIALOG. Capturing locals by reference
    // works because the loop ends before the test function does.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        HWND copies = GetDlgItem(dlg, IDC_COPIES), spin = GetDlgItem(dlg, IDC_COPIES_SPIN);
        HWND format = GetDlgItem(dlg, IDC_FORMAT), quality = GetDlgItem(dlg, IDC_QUALITY);
        HWND sizes = GetDlgItem(dlg, IDC_SIZES), files = GetDlgItem(dlg, IDC_FILES);
        // The up-down found its buddy, sits at its right and shows the position there.
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(spin, UDM_GETBUDDY, 0, 0)), copies);
        EXPECT_EQ(ChildRect(dlg, spin).left, ChildRect(dlg, copies).right);
        EXPECT_EQ(Text(copies), "3");
        EXPECT_EQ(GetFocus(), copies);

        // Typing replaces the selected number; the up arrow steps it.
        driver.Type("7");
        EXPECT_EQ(Text(copies), "7");
        size_t mark = s.notes.size();
        RECT sr;
        GetClientRect(spin, &sr);
        // Two pixels from the top lies in the upper arrow, so the position goes from 7 to 8.
        driver.Click(spin, sr.right / 2, 2);
        EXPECT_EQ(Text(copies), "8");
        // The up-down asks first with UDN_DELTAPOS, then the buddy's text changes, and the scroll
        // messages follow. An owner reading the edit on WM_VSCROLL thus sees the new number.
        EXPECT_EQ(Since(s, mark), (std::vector<Note>{{WM_NOTIFY, IDC_COPIES_SPIN, N(UDN_DELTAPOS)},
                                                     {WM_COMMAND, IDC_COPIES, EN_UPDATE},
                                                     {WM_COMMAND, IDC_COPIES, EN_CHANGE},
                                                     {WM_VSCROLL, IDC_COPIES_SPIN, SB_THUMBPOSITION},
                                                     {WM_VSCROLL, IDC_COPIES_SPIN, SB_ENDSCROLL}}));
        EXPECT_EQ(GetFocus(), copies);
        driver.PressKey(VK_UP); // the buddy's arrow keys step too
        EXPECT_EQ(Text(copies), "9");

        // Tab to the combo box: arrows step its items, the mouse opens its list.
        mark = s.notes.size();
        driver.PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), format);
        driver.PressKey(VK_DOWN);
        EXPECT_EQ(SendMessage(format, CB_GETCURSEL, 0, 0), 1);
        // The edit loses the focus before the combo box reports gaining it. Stepping with the list
        // closed gives a selection change without any drop-down or close-up note.
        EXPECT_EQ(Since(s, mark), (std::vector<Note>{{WM_COMMAND, IDC_COPIES, EN_KILLFOCUS},
                                                     {WM_COMMAND, IDC_FORMAT, CBN_SETFOCUS},
                                                     {WM_COMMAND, IDC_FORMAT, CBN_SELCHANGE}}));
        mark = s.notes.size();
        driver.Click(format);
        EXPECT_TRUE(SendMessage(format, CB_GETDROPPEDSTATE, 0, 0));
        // The open list is a popup list box.
        std::pair<HWND, HWND> search{format, nullptr};
        // Enumerates top-level windows only, so the dialog's own list box, a child, cannot be
        // mistaken for the popup. The callback has no captures and returns its find through
        // lParam.
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM lp) -> BOOL {
                auto* p = reinterpret_cast<std::pair<HWND, HWND>*>(lp);
                char cls[32];
                GetClassName(w, cls, sizeof(cls));
                if (IsWindowVisible(w) && std::string(cls) == "ListBox")
                    p->second = w;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        HWND dropped = search.second;
        ASSERT_NE(dropped, nullptr);
        RECT ir{};
        SendMessage(dropped, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&ir));
        // Item rectangles are in the list's client coordinates, as Click expects. Item 2 is "PNG".
        driver.Click(dropped, ir.left + 5, (ir.top + ir.bottom) / 2);
        EXPECT_FALSE(SendMessage(format, CB_GETDROPPEDSTATE, 0, 0));
        EXPECT_FALSE(IsWindowVisible(dropped));
        EXPECT_EQ(SendMessage(format, CB_GETCURSEL, 0, 0), 2);
        EXPECT_EQ(Text(format), "PNG");
        EXPECT_EQ(GetFocus(), format);
        // With the mouse the list closes before CBN_SELCHANGE arrives, so the change is reported
        // last.
        EXPECT_EQ(Since(s, mark), (std::vector<Note>{{WM_COMMAND, IDC_FORMAT, CBN_DROPDOWN},
                                                     {WM_COMMAND, IDC_FORMAT, CBN_SELENDOK},
                                                     {WM_COMMAND, IDC_FORMAT, CBN_CLOSEUP},
                                                     {WM_COMMAND, IDC_FORMAT, CBN_SELCHANGE}}));

        // Check box and radio group by keyboard.
        driver.PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_LOUD));
        driver.PressKey(VK_SPACE);
        driver.PressKey(VK_TAB);
        driver.PressKey(VK_TAB);
        // Tab enters the group at its checked button, which WM_INITDIALOG made B. The arrow key
        // then moves the check to C, the value later expected in speed.
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_RADIO_B));
        driver.PressKey(VK_RIGHT);
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RADIO_C), static_cast<UINT>(BST_CHECKED));

        // The track bar: keys, then dragging the thumb.
        driver.PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), quality);
        mark = s.notes.size();
        driver.PressKey(VK_RIGHT);
        driver.PressKey(VK_END);
        // Right steps from 5 to 6 and End jumps to the maximum.
        EXPECT_EQ(SendMessage(quality, TBM_GETPOS, 0, 0), 10);
        RECT thumb{}, channel{};
        SendMessage(quality, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        SendMessage(quality, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        int cy = (thumb.top + thumb.bottom) / 2;
        // Pressing on the thumb itself starts a drag; a press elsewhere in the channel would page
        // instead. The middle of the channel stands for 5 in the range 0 to 10.
        driver.MouseDown(quality, (thumb.left + thumb.right) / 2, cy);
        driver.MouseMove(quality, (channel.left + channel.right) / 2, cy);
        driver.MouseUp(quality, (channel.left + channel.right) / 2, cy);
        EXPECT_EQ(SendMessage(quality, TBM_GETPOS, 0, 0), 5);
        // Each key gives its own code followed by TB_ENDTRACK, while the drag gives a track note,
        // a final position and one TB_ENDTRACK.
        EXPECT_EQ(Since(s, mark), (std::vector<Note>{{WM_HSCROLL, IDC_QUALITY, TB_LINEDOWN},
                                                     {WM_HSCROLL, IDC_QUALITY, TB_ENDTRACK},
                                                     {WM_HSCROLL, IDC_QUALITY, TB_BOTTOM},
                                                     {WM_HSCROLL, IDC_QUALITY, TB_ENDTRACK},
                                                     {WM_HSCROLL, IDC_QUALITY, TB_THUMBTRACK},
                                                     {WM_HSCROLL, IDC_QUALITY, TB_THUMBPOSITION},
                                                     {WM_HSCROLL, IDC_QUALITY, TB_ENDTRACK}}));

        // The list box: keyboard, click, double click.
        driver.PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), sizes);
        mark = s.notes.size();
        driver.PressKey(VK_DOWN);
        EXPECT_EQ(SendMessage(sizes, LB_GETCURSEL, 0, 0), 1);
        SendMessage(sizes, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&ir));
        driver.Click(sizes, ir.left + 5, ir.top + 2);
        EXPECT_EQ(SendMessage(sizes, LB_GETCURSEL, 0, 0), 2);
        driver.DoubleClick(sizes, ir.left + 5, ir.top + 2);
        std::vector<Note> listNotes;
        for (const Note& n : Since(s, mark))
            if (std::get<1>(n) == IDC_SIZES)
                listNotes.push_back(n);
        // Down selects row 1 and the click row 2. The double click lands on the row already
        // selected, so it adds LBN_DBLCLK but no third selection change.
        EXPECT_EQ(listNotes, (std::vector<Note>{{WM_COMMAND, IDC_SIZES, LBN_SELCHANGE},
                                                {WM_COMMAND, IDC_SIZES, LBN_SELCHANGE},
                                                {WM_COMMAND, IDC_SIZES, LBN_DBLCLK}}));

        // The list view: a click selects a row, a column click sorts by the callback.
        driver.PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), files);
        mark = s.notes.size();
        RECT row{};
        // This message reads left as an input saying which part of the row is wanted, then
        // overwrites the rectangle with the answer.
        row.left = LVIR_BOUNDS;
        SendMessage(files, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
        driver.Click(files, 10, (row.top + row.bottom) / 2);
        EXPECT_EQ(SendMessage(files, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
        // The first column is 120 wide, so x 130 falls in the second, which spans 120 to 200.
        driver.Click(files, 130, 4); // the "Size" header
        // The sort runs while LVN_COLUMNCLICK is being handled and adds no item notes of its own.
        EXPECT_EQ(Since(s, mark), (std::vector<Note>{{WM_NOTIFY, IDC_FILES, N(LVN_ITEMCHANGING)},
                                                     {WM_NOTIFY, IDC_FILES, N(LVN_ITEMCHANGED)},
                                                     {WM_NOTIFY, IDC_FILES, N(NM_CLICK)},
                                                     {WM_NOTIFY, IDC_FILES, N(LVN_COLUMNCLICK)}}));
        char first[32] = {0};
        LVITEM item{};
        item.pszText = first;
        item.cchTextMax = sizeof(first);
        SendMessage(files, LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(first, "b.avi");
        // The selection moved with its item.
        EXPECT_EQ(SendMessage(files, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);

        // Has to come before Enter, which ends the dialog.
        snapshotSaved = driver.SaveSnapshot(dlg, snapshot);
        // Enter in the list view presses the default button.
        driver.PressKey(VK_RETURN);
    });
    INT_PTR result = DialogBoxParam(Self(), MAKEINTRESOURCE(IDD_CONTROLS), owner, ExportProc,
                                    reinterpret_cast<LPARAM>(&s));
    EXPECT_EQ(result, IDOK);
    // Zero shows that the handler really ran; otherwise its checks would have been skipped
    // silently.
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    // Set to 3, typed over with 7, then stepped twice: 8 by the mouse and 9 by the arrow key.
    EXPECT_EQ(s.copies, 9);
    EXPECT_FALSE(s.copiesError);
    EXPECT_EQ(s.format, 2);
    EXPECT_EQ(s.quality, 5);
    EXPECT_EQ(s.size, 2);
    EXPECT_EQ(s.file, "b.avi");
    EXPECT_EQ(s.loud, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(s.speed, static_cast<UINT>(IDC_RADIO_C));
    EXPECT_TRUE(snapshotSaved);
    kn::Surface png;
    ASSERT_TRUE(kn::LoadPng(snapshot, png));
    EXPECT_GT(png.Width(), 300);
}

} // namespace
