// The style pages' colour and image cells and the colour box: what they tell
// their parent, when the picker and the colour menu open, what a picked
// colour becomes under each colour filter, and placeholders.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/CWinApp.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/zfccolor/ZfcColor.h"
#include "platform/suite/zfccomm/ColorFilter.h"
#include "platform/suite/zfccomm/CommNotify.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRcModule.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/view/VxCells.h"

namespace {

// One message as the parent window got it. The same type holds the expected messages, so a test
// can write them as brace lists.
struct Heard {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Heard> g_heard;

// Records only the two messages a cell sends to its parent and hands every message on to the
// default procedure. The record is a global because a window procedure has no way to reach the
// test object by itself.
LRESULT CALLBACK ParentProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ZFC_COMMNOTIFY || msg == WM_COMMAND)
        g_heard.push_back({msg, wParam, lParam});
    return DefWindowProcA(window, msg, wParam, lParam);
}

constexpr UINT kCell = 1610;
// The lParam of 0 is only a filler: ExpectHeard does not compare lParam for WM_COMMAND.
const Heard kCommand{WM_COMMAND, kCell, 0};
// The changed notification has its code in the high word of wParam and the cell's id in the low
// word. The lParam is the new colour, so tests copy this value and put the colour in.
const Heard kChanged{ZFC_COMMNOTIFY, (VXCELL_CHANGED << 16) | kCell, 0};

class CellsTest : public ::testing::Test {
protected:
    // The preferences outlive a single test, so the colour filter is saved here and put back in
    // TearDown. The result of RegisterClassA is not checked, because every test in the process
    // registers the same class name again.
    void SetUp() override {
        g_heard.clear();
        savedFilter = VxPreferences().m_nColorFilter;
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "CellsTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "CellsTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr,
                                 nullptr, nullptr, nullptr);
        c32ResetDLLErrInfo();
    }
    void TearDown() override {
        DestroyWindow(parent);
        VxPreferences().m_nColorFilter = savedFilter;
        // Undoes the amount of memory a test may have injected, which would otherwise decide
        // whether the picker opens in later tests.
        zlInjectMemAvailable(-1);
        c32ResetDLLErrInfo();
    }
    CWnd* Parent() { return CWnd::FromHandle(parent); }
    // The default rectangle gives a cell 30 wide and 20 high, so a click at 5, 5 lies well inside
    // it.
    VxBufWndCreate Record(int mode, int l = 10, int t = 10, int r = 40, int b = 30) {
        return {TRUE, Parent(), kCell, mode, l, t, r, b, WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY};
    }
    // The picker's next run: OK on the colour typed in, or Cancel.
    void AnswerPicker(bool ok, COLORREF colour, COLORREF* shown = nullptr) {
        // The handler is only queued here and runs when the next modal loop starts, so this call
        // must come before the click that opens the picker. The variable behind shown must still
        // exist at that time.
        driver.OnModal([this, ok, colour, shown](kn::ModalLoop& loop) {
            HWND dlg = loop.window;
            // Read before anything is typed, so it is the colour the picker opened with and not
            // the answer.
            if (shown)
                *shown = RGB(GetDlgItemInt(dlg, COLOR_RED, nullptr, FALSE),
                             GetDlgItemInt(dlg, COLOR_GREEN, nullptr, FALSE),
                             GetDlgItemInt(dlg, COLOR_BLUE, nullptr, FALSE));
            const std::pair<int, int> parts[] = {
                {COLOR_RED, GetRValue(colour)}, {COLOR_GREEN, GetGValue(colour)}, {COLOR_BLUE, GetBValue(colour)}};
            for (const auto& [id, value] : parts) {
                HWND edit = GetDlgItem(dlg, id);
                SetFocus(edit);
                // Selects the whole number so that typing replaces it. Without this the digits
                // would be added to those already in the box.
                SendMessage(edit, EM_SETSEL, 0, -1);
                driver.Type(std::to_string(value));
            }
            driver.Click(GetDlgItem(dlg, ok ? IDOK : IDCANCEL));
        });
    }
    // What the parent heard, hovering left out unless asked for (a click
    // moves the mouse over the cell first).
    static void ExpectHeard(const std::vector<Heard>& want, const char* what, bool withHover = false) {
        // This removes the hover messages from g_heard itself, not from a copy, so they are gone
        // for a later check too.
        if (!withHover)
            std::erase_if(g_heard, [](const Heard& h) {
                return h.msg == ZFC_COMMNOTIFY && h.wParam == VXCELL_HOVER_WPARAM;
            });
        // The assertion leaves this helper when the counts differ, which keeps the loop below from
        // reading past the end of g_heard. The calling test goes on.
        ASSERT_EQ(g_heard.size(), want.size()) << what;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(g_heard[i].msg, want[i].msg) << what << " #" << i;
            // For WM_COMMAND only the low word, the control id, is compared, so any notification
            // code in the high word is accepted. For a cell notification the whole wParam has to
            // match.
            EXPECT_EQ(g_heard[i].wParam & (want[i].msg == WM_COMMAND ? 0xFFFF : ~WPARAM(0)), want[i].wParam)
                << what << " #" << i;
            if (want[i].msg == ZFC_COMMNOTIFY)
                EXPECT_EQ(g_heard[i].lParam, want[i].lParam) << what << " #" << i;
        }
    }
    // Reads the single pixel of a cell's 1 x 1 image as three bytes in red, green, blue order. If
    // the read fails the test is marked failed and the result is black.
    COLORREF ImagePixel(const CBufWndEx& cell) {
        BYTE rgb[3] = {};
        EXPECT_TRUE(buf32GetMem(cell.fnGetBuf(), 0, 0, 1, 1, rgb));
        return RGB(rgb[0], rgb[1], rgb[2]);
    }

    kn::TestDriver driver;
    CWinApp app{"cells test"};
    HWND parent = nullptr;
    int savedFilter = 2;
};

// Only 0 and 1 select a television range. Values outside the known preferences, here 3 and -1,
// have to fall back to no filter.
TEST(CellsFilterTest, ThePreferenceGivesThePickerMode) {
    const struct {
        int preference, mode;
    } cases[] = {{0, ZFC_FILTER_NTSC}, {1, ZFC_FILTER_PAL}, {2, ZFC_FILTER_NONE}, {3, ZFC_FILTER_NONE},
                 {-1, ZFC_FILTER_NONE}};
    for (const auto& c : cases)
        EXPECT_EQ(VxPickerFilterMode(c.preference), c.mode) << c.preference;
}

// A left click: the command first, then for a colour cell the picker, whose
// answer reaches the parent only when it is a new colour, filtered as the
// ColorFilter preference says.
TEST_F(CellsTest, LeftClicksSendTheCommandAndColourCellsOpenThePicker) {
    const COLORREF start = RGB(10, 20, 30);
    const COLORREF yellow = RGB(255, 255, 0); // outside both television ranges
    // The picker column says whether a picker must open, ok how it is closed, and result is the
    // cell's colour afterwards. A result equal to start also means that no change may be reported.
    const struct {
        const char* what;
        int mode;
        int filter;
        bool picker, ok;
        COLORREF typed, result;
    } cases[] = {
        {"image cell", VXCELL_GRADIENT, 2, false, false, 0, start},
        {"picture cell", VXCELL_PICTURE, 2, false, false, 0, start},
        {"colour, same colour", VXCELL_COLOR, 2, true, true, start, start},
        {"colour, cancelled", VXCELL_COLOR, 2, true, false, yellow, start},
        {"colour, filter 2 = none", VXCELL_COLOR, 2, true, true, yellow, yellow},
        {"colour, filter 0 = NTSC", VXCELL_COLOR, 0, true, true, yellow,
         zlColorFilter(yellow, ZFC_FILTER_NTSC, nullptr, FALSE)},
        {"colour, filter 1 = PAL", VXCELL_COLOR, 1, true, true, yellow,
         zlColorFilter(yellow, ZFC_FILTER_PAL, nullptr, FALSE)},
        {"colour, filter 3 = none", VXCELL_COLOR, 3, true, true, yellow, yellow},
    };
    // These three checks protect the table: if a filter left yellow alone, or both filters gave
    // the same colour, the filter rows would pass without showing which filter was used.
    ASSERT_NE(cases[5].result, yellow);
    ASSERT_NE(cases[6].result, yellow);
    ASSERT_NE(cases[5].result, cases[6].result);
    for (const auto& c : cases) {
        VxPreferences().m_nColorFilter = c.filter;
        CBufWndEx cell;
        // Created as a colour cell even for the image rows, because fnSetColor refuses any other
        // mode. The switch to the row's mode comes after the colour is in place.
        ASSERT_TRUE(cell.fnCreate(Record(VXCELL_COLOR)));
        ASSERT_TRUE(cell.fnSetColor(start));
        cell.fnSetMode(c.mode);
        COLORREF shown = 0;
        if (c.picker)
            AnswerPicker(c.ok, c.typed, &shown);
        // Drops what was heard while the cell was set up, so that only the click is judged.
        g_heard.clear();
        driver.Click(cell.m_hWnd, 5, 5);
        // The two counts cover both mistakes: a handler still pending means an expected picker did
        // not open, and an unhandled dialog means one opened that was not expected.
        EXPECT_EQ(driver.PendingHandlers(), 0u) << c.what << ": the picker opened as expected";
        EXPECT_EQ(driver.UnhandledDialogs(), 0) << c.what;
        std::vector<Heard> want{kCommand};
        // With NTSC, for example, the parent hears the command and then the changed message with
        // the filtered yellow. After a cancel, or the same colour again, it hears the command
        // alone.
        if (c.result != start)
            want.push_back({kChanged.msg, kChanged.wParam, static_cast<LPARAM>(c.result)});
        ExpectHeard(want, c.what);
        if (c.picker)
            EXPECT_EQ(shown, start) << c.what << ": the picker starts on the cell's colour";
        EXPECT_EQ(cell.fnGetColor(), c.result) << c.what;
        EXPECT_TRUE(driver.MessageBoxes().empty()) << c.what << ": a cancel is no error";
        cell.DestroyWindow();
    }
}

// Checks both sides of the limit: one below VXCELL_MIN_MEMORY keeps the picker closed, the exact
// value opens it. The command is sent even when the picker stays closed.
TEST_F(CellsTest, LowMemoryKeepsThePickerClosed) {
    CBufWndEx cell;
    ASSERT_TRUE(cell.fnCreate(Record(VXCELL_COLOR)));
    zlInjectMemAvailable(VXCELL_MIN_MEMORY - 1);
    g_heard.clear();
    driver.Click(cell.m_hWnd, 5, 5);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
    ExpectHeard({kCommand}, "low memory");
    zlInjectMemAvailable(VXCELL_MIN_MEMORY);
    // Queued only now, so that a picker opened by the first click would have counted as an
    // unhandled dialog.
    AnswerPicker(true, RGB(1, 2, 3));
    driver.Click(cell.m_hWnd, 5, 5);
    EXPECT_EQ(driver.PendingHandlers(), 0u) << "exactly enough memory opens the picker";
    EXPECT_EQ(cell.fnGetColor(), RGB(1, 2, 3));
}

TEST_F(CellsTest, RightClicksAndHovering) {
    CBufWndEx image, colour;
    ASSERT_TRUE(image.fnCreate(Record(VXCELL_TEXTURE, 10, 10, 40, 30)));
    ASSERT_TRUE(colour.fnCreate({TRUE, Parent(), kCell + 1, VXCELL_COLOR, 50, 10, 80, 30, 0}));
    ASSERT_TRUE(colour.fnSetColor(RGB(0, 0, 128)));

    g_heard.clear();
    driver.Click(image.m_hWnd, 5, 5, kn::TestDriver::RightButton);
    ExpectHeard({kCommand}, "an image cell's right click is its command");
    g_heard.clear();
    // Moves to another point than the click before it, so that the mouse really moves over the
    // cell.
    driver.MouseMove(image.m_hWnd, 6, 6);
    ExpectHeard({}, "hovering an image cell", true);

    g_heard.clear();
    driver.MouseMove(colour.m_hWnd, 6, 6);
    // The lParam of a hover notification is the cell's present colour. Hover messages are kept in
    // this check, as they are what it is about.
    ExpectHeard({{ZFC_COMMNOTIFY, VXCELL_HOVER_WPARAM, RGB(0, 0, 128)}}, "hovering a colour cell", true);

    // The colour menu: Red is taken; a filter outside 0..2 shows no menu.
    VxPreferences().m_nColorFilter = 2;
    driver.OnModal([&](kn::ModalLoop&) { driver.ChooseMenuItem(CLR_MENU_FIRST + 5); });
    g_heard.clear();
    driver.Click(colour.m_hWnd, 5, 5, kn::TestDriver::RightButton);
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    // Unlike an image cell, a colour cell sends no command for a right click; the parent hears
    // only of the new colour.
    ExpectHeard({{ZFC_COMMNOTIFY, (VXCELL_CHANGED << 16) | (kCell + 1), RGB(255, 0, 0)}}, "menu colour");
    EXPECT_EQ(colour.fnGetColor(), RGB(255, 0, 0));
    VxPreferences().m_nColorFilter = 5;
    // This handler is a trap that must not run. It stays queued when no menu opens, which is why
    // one pending handler is expected below.
    driver.OnModal([&](kn::ModalLoop&) { driver.ChooseMenuItem(CLR_MENU_FIRST + 0); });
    g_heard.clear();
    driver.Click(colour.m_hWnd, 5, 5, kn::TestDriver::RightButton);
    EXPECT_EQ(driver.PendingHandlers(), 1u) << "no menu opened";
    ExpectHeard({}, "no menu with an unknown filter");
    EXPECT_EQ(colour.fnGetColor(), RGB(255, 0, 0));
}

TEST_F(CellsTest, SetColorTakesOnlyColourCells) {
    CBufWndEx cell;
    ASSERT_TRUE(cell.fnCreate(Record(VXCELL_COLOR)));
    ASSERT_NE(cell.fnGetBuf(), nullptr) << "a new cell has its 1 x 1 image";
    EXPECT_EQ(ImagePixel(cell), 0u);
    EXPECT_TRUE(cell.fnSetColor(RGB(200, 100, 50)));
    EXPECT_EQ(ImagePixel(cell), RGB(200, 100, 50));
    // fnSetMode returns the mode the cell had before the call.
    EXPECT_EQ(cell.fnSetMode(VXCELL_RAMP), VXCELL_COLOR);
    // A refused colour must leave both the stored colour and the image pixel as they were, so both
    // are checked.
    EXPECT_FALSE(cell.fnSetColor(RGB(1, 1, 1)));
    EXPECT_EQ(cell.fnGetColor(), RGB(200, 100, 50));
    EXPECT_EQ(ImagePixel(cell), RGB(200, 100, 50));
    g_heard.clear();
    cell.fnSetMode(VXCELL_COLOR);
    EXPECT_TRUE(cell.fnSetColor(RGB(9, 8, 7)));
    ExpectHeard({}, "a colour set by the program is not reported");
    // The cell is drawn from its image.
    UpdateWindow(parent);
    // The middle of the cell is sampled to stay clear of its border.
    const kn::Surface shot = driver.Snapshot(cell.m_hWnd);
    EXPECT_EQ(kn::ColorrefFromPixel(shot.Pixel(shot.Width() / 2, shot.Height() / 2)), RGB(9, 8, 7));
}

// A child of the parent with the cell's id is replaced and destroyed. Its rectangle is used only
// when the given one is empty: the placeholder at 20, 30 with size 50 x 20 gives 20, 30, 70, 50.
// Without a matching child an empty rectangle becomes 1 x 1.
TEST_F(CellsTest, CellsTakeThePlaceOfTheirPlaceholder) {
    const struct {
        const char* what;
        UINT placeholderId;
        CRect given;
        bool placeholderStays;
        CRect expected;
    } cases[] = {
        {"same id, empty rectangle", kCell, CRect(0, 0, 0, 0), false, CRect(20, 30, 70, 50)},
        {"same id, own rectangle", kCell, CRect(5, 6, 15, 16), false, CRect(5, 6, 15, 16)},
        {"other id, empty rectangle", kCell + 9, CRect(0, 0, 0, 0), true, CRect(0, 0, 1, 1)},
        {"other id, own rectangle", kCell + 9, CRect(5, 6, 15, 16), true, CRect(5, 6, 15, 16)},
    };
    for (const auto& c : cases) {
        HWND placeholder = CreateWindowExA(0, "STATIC", "", WS_CHILD, 20, 30, 50, 20, parent,
                                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(c.placeholderId)),
                                           nullptr, nullptr);
        ASSERT_NE(placeholder, nullptr);
        CBufWndEx cell;
        ASSERT_TRUE(cell.fnCreate(Record(VXCELL_PICTURE, c.given.left, c.given.top, c.given.right,
                                         c.given.bottom)));
        EXPECT_EQ(IsWindow(placeholder) != FALSE, c.placeholderStays) << c.what;
        CRect rc;
        cell.GetWindowRect(&rc);
        // GetWindowRect gives screen coordinates, while the expected rectangles are relative to
        // the parent.
        Parent()->ScreenToClient(&rc);
        EXPECT_EQ(rc, c.expected) << c.what;
        EXPECT_EQ(cell.GetDlgCtrlID(), static_cast<int>(kCell)) << c.what;
        EXPECT_EQ(cell.fnGetMode(), VXCELL_PICTURE) << c.what;
        cell.DestroyWindow();
        // Placeholders with another id survive the cell and are removed here, so that each row
        // starts with a single child.
        if (IsWindow(placeholder))
            DestroyWindow(placeholder);
    }
}

TEST_F(CellsTest, ActivationAndCursorFlags) {
    CBufWndEx cell;
    ASSERT_TRUE(cell.fnCreate(Record(VXCELL_COLOR)));
    // The low word is the hit test result and the high word the mouse message, as Windows sends
    // them with WM_MOUSEACTIVATE.
    const LPARAM hit = MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN);
    EXPECT_NE(cell.SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(parent), hit), MA_NOACTIVATE);
    EXPECT_TRUE(cell.fnSetActivateOnClick(FALSE));
    EXPECT_EQ(cell.SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(parent), hit), MA_NOACTIVATE);
    const LPARAM over = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    const HCURSOR own = LoadCursorA(VxRcGetModule(), MAKEINTRESOURCEA(IDC_VX_CELL));
    ASSERT_NE(own, nullptr);
    // Clears the cursor first, so that the cell's cursor found afterwards must have been set by
    // the message.
    SetCursor(nullptr);
    EXPECT_TRUE(cell.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(cell.m_hWnd), over));
    EXPECT_EQ(GetCursor(), own);
    EXPECT_FALSE(cell.fnSetHandCursor(FALSE));
    cell.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(cell.m_hWnd), over);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW)) << "the platform gives the class cursor";
}

// The last field of the create record chooses the behaviour: FALSE passes a click on as a command,
// TRUE opens the picker. A picking box reports just the new colour, without the command a colour
// cell sends first.
TEST_F(CellsTest, ColourBoxPassesPressesOrPicks) {
    CColorBoxEx commands(RGB(1, 2, 3)), picking;
    ASSERT_TRUE(commands.fnCreate({TRUE, Parent(), kCell, 10, 10, 40, 30, FALSE}));
    ASSERT_TRUE(picking.fnCreate({TRUE, Parent(), kCell + 1, 50, 10, 80, 30, TRUE}));
    EXPECT_EQ(commands.fnGetColor(), RGB(1, 2, 3));
    EXPECT_TRUE(commands.GetExStyle() & WS_EX_CLIENTEDGE);

    g_heard.clear();
    driver.Click(commands.m_hWnd, 5, 5);
    ExpectHeard({kCommand}, "command mode");
    // The box keeps the mouse flags of the press, so the parent can ask which button it was when
    // it handles the command.
    EXPECT_TRUE(commands.fnGetClickFlags() & MK_LBUTTON);

    VxPreferences().m_nColorFilter = 2;
    AnswerPicker(true, RGB(40, 50, 60));
    g_heard.clear();
    driver.Click(picking.m_hWnd, 5, 5);
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    ExpectHeard({{ZFC_COMMNOTIFY, (VXCELL_CHANGED << 16) | (kCell + 1), RGB(40, 50, 60)}}, "picking mode");
    EXPECT_EQ(picking.fnGetColor(), RGB(40, 50, 60));
}

} // namespace
