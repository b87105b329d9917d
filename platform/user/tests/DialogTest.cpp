// Dialogs from the resource script driven as a user would: typing,
// clicking, tabbing and Enter, with the notifications in order, the
// dialog manager's tab order and default button, and the modal hook.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/display/Display.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "platform/user/tests/TestResources.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// Drives dialogs from resource templates through kn::TestDriver and checks both what the controls
// show and what the dialog procedure was told. SettingsProc reaches its Settings through
// DWLP_USER, records notifications there and copies the control values out when OK is clicked. For
// a modal dialog the handler is queued with OnModal before DialogBoxParam, since that call returns
// only when the dialog is over; modeless dialogs are created, driven directly and destroyed. Self
// passes its own address to get the instance of the module holding this code, where the templates
// are looked up.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// The name and initFocusResult go into the dialog; the rest comes out of it. The dialog keeps only
// a pointer, so the object must outlive the window.
struct Settings {
    std::string name = "Bob";
    bool initialising = false;
    std::vector<std::pair<int, int>> notes; // (control id, notification)
    std::string readName, readCount, readSecret;
    UINT loud = 0, repeat = 0, speed = 0;
    int applyAnswer = 0;
    BOOL initFocusResult = TRUE;
};

// Until WM_INITDIALOG has stored the pointer, s is null, so code reached by earlier messages must
// check it.
INT_PTR CALLBACK SettingsProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<Settings*>(GetWindowLongPtr(dlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        s = reinterpret_cast<Settings*>(lParam);
        // Stored before the controls are filled, because setting text sends WM_COMMAND back into
        // this procedure, which fetches the pointer afresh.
        SetWindowLongPtr(dlg, DWLP_USER, lParam);
        // Keeps the notifications caused by the prefilled values out of notes, so that only the
        // user's actions are recorded.
        s->initialising = true;
        SetDlgItemText(dlg, IDC_NAME, s->name.c_str());
        // Checks B and clears the others from A to C. This and the reading loop below need the
        // three ids to be consecutive.
        CheckRadioButton(dlg, IDC_RADIO_A, IDC_RADIO_C, IDC_RADIO_B);
        s->initialising = false;
        if (!s->initFocusResult)
            SetFocus(GetDlgItem(dlg, IDCANCEL));
        // TRUE lets the dialog manager put the focus on the first tab stop; FALSE keeps the focus
        // set just above.
        return s->initFocusResult;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (s && !s->initialising)
            s->notes.push_back({id, code});
        char buf[64];
        // The values are copied before EndDialog because the controls are gone once DialogBoxParam
        // returns.
        if (id == IDOK && code == BN_CLICKED) {
            GetDlgItemText(dlg, IDC_NAME, buf, sizeof(buf));
            s->readName = buf;
            GetDlgItemText(dlg, IDC_COUNT, buf, sizeof(buf));
            s->readCount = buf;
            GetDlgItemText(dlg, IDC_SECRET, buf, sizeof(buf));
            s->readSecret = buf;
            s->loud = IsDlgButtonChecked(dlg, IDC_LOUD);
            s->repeat = IsDlgButtonChecked(dlg, IDC_REPEAT);
            for (int r = IDC_RADIO_A; r <= IDC_RADIO_C; ++r)
                if (IsDlgButtonChecked(dlg, r))
                    s->speed = static_cast<UINT>(r);
            // 42 is neither IDOK nor IDCANCEL, so the caller can tell that this branch ended the
            // dialog.
            EndDialog(dlg, 42);
        } else if (id == IDCANCEL) {
            // The notification code is not checked, so both a click on Cancel and the Escape key
            // end here.
            EndDialog(dlg, IDCANCEL);
        } else if (id == IDC_APPLY && code == BN_CLICKED) {
            // Runs a modal loop of its own inside this message, so the answer is stored by the
            // time the click on Apply returns.
            s->applyAnswer = MessageBox(dlg, "Apply now?", "Settings", MB_YESNO | MB_ICONQUESTION);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override { owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480); }
    void TearDown() override { DestroyAllWindows(); }
    // A member, so each test starts with no queued handlers and with its counters fresh.
    kn::TestDriver driver;
    HWND owner = nullptr;
};

// The text notifications of one control.
std::vector<std::pair<int, int>> Only(const std::vector<std::pair<int, int>>& notes, int id) {
    std::vector<std::pair<int, int>> out;
    for (auto& n : notes)
        if (n.first == id && (n.second == EN_UPDATE || n.second == EN_CHANGE))
            out.push_back(n);
    return out;
}

TEST_F(DialogTest, SettingsDialogDrivenAsAUserWould) {
    Settings s;
    std::string snapshot = kntest::ScratchFolder() + "/settings.png";
    bool snapshotSaved = false;
    // Runs inside the DialogBoxParam call below. What it captures by reference is still alive
    // then, and a failed ASSERT leaves only this handler, not the test.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND dlg = loop.window;
        ASSERT_EQ(loop.kind, kn::ModalKind::Dialog);
        EXPECT_TRUE(IsWindowVisible(dlg));
        EXPECT_FALSE(IsWindowEnabled(owner)); // the owner waits
        HWND name = GetDlgItem(dlg, IDC_NAME);
        // WM_INITDIALOG gave the focus to the first tab stop, all selected.
        EXPECT_EQ(GetFocus(), name);
        DWORD a = 0, b = 0;
        SendMessage(name, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        EXPECT_EQ(a, 0u);
        // The selection from 0 to 3 covers "Bob", so the first letter typed replaces the whole
        // name.
        EXPECT_EQ(b, 3u);
        driver.Type("Alice");
        // Five letters, each giving EN_UPDATE and then EN_CHANGE, make 10. Replacing the selection
        // adds no pair of its own.
        EXPECT_EQ(Only(s.notes, IDC_NAME).size(), 10u);
        EXPECT_EQ(Only(s.notes, IDC_NAME)[0], std::make_pair(IDC_NAME, EN_UPDATE));
        EXPECT_EQ(Only(s.notes, IDC_NAME)[1], std::make_pair(IDC_NAME, EN_CHANGE));

        driver.PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_LOUD));
        driver.PressKey(VK_SPACE);
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_LOUD), static_cast<UINT>(BST_CHECKED));
        driver.PressKey(VK_TAB);
        driver.PressKey(VK_TAB);
        // The checked radio button is the group's tab stop.
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_RADIO_B));
        // An arrow key moves the focus and the check mark together, and each move also counts as a
        // click in the list checked at the end.
        driver.PressKey(VK_DOWN);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_RADIO_C));
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RADIO_C), static_cast<UINT>(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RADIO_B), static_cast<UINT>(BST_UNCHECKED));
        driver.PressKey(VK_DOWN); // wraps inside the group
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_RADIO_A));
        // From A, Up wraps the other way to C, which is the button finally read into speed.
        driver.PressKey(VK_UP);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_RADIO_C));

        driver.Click(GetDlgItem(dlg, IDC_REPEAT));
        EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_REPEAT), static_cast<UINT>(BST_CHECKED));
        driver.Click(GetDlgItem(dlg, IDC_COUNT));
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_COUNT));
        // The count field takes digits only: the letter is dropped and "123" is read back.
        driver.Type("12a3");
        // Going backwards into the group lands on the checked button C, not on its nearest or
        // first button.
        driver.PressKey(VK_TAB, kn::TestDriver::Shift);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_RADIO_C));
        driver.PressKey(VK_TAB);
        driver.PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_SECRET));
        driver.Type("pw");
        EXPECT_EQ(SendDlgItemMessage(dlg, IDC_SECRET, EM_GETPASSWORDCHAR, 0, 0), '*');

        // The default button follows the focus among push buttons.
        HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
        // With the focus in an edit, OK holds the default role; when Cancel gets the focus it
        // takes the role over, and OK has it again once the focus is back in the edit.
        EXPECT_TRUE(SendMessage(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
        driver.PressKey(VK_TAB);
        driver.PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), cancel);
        EXPECT_TRUE(SendMessage(cancel, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);
        EXPECT_TRUE(SendMessage(ok, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON);
        driver.PressKey(VK_TAB, kn::TestDriver::Shift);
        driver.PressKey(VK_TAB, kn::TestDriver::Shift);
        EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_SECRET));
        EXPECT_TRUE(SendMessage(ok, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON);

        // A message box inside the dialog, answered by clicking Yes.
        driver.OnModal([&](kn::ModalLoop& box) {
            EXPECT_EQ(box.kind, kn::ModalKind::MessageBox);
            EXPECT_EQ(box.text, "Apply now?");
            driver.Click(GetDlgItem(box.window, IDYES));
        });
        // Does not return until the message box is closed, so its handler had to be queued first.
        driver.Click(GetDlgItem(dlg, IDC_APPLY));
        EXPECT_EQ(s.applyAnswer, IDYES);
        // The click left the focus away from the edit. On a push button, Enter would press that
        // button instead of the default one.
        SetFocus(GetDlgItem(dlg, IDC_SECRET));

        // Taken before Enter, which ends the dialog.
        snapshotSaved = driver.SaveSnapshot(dlg, snapshot);
        // Enter in an edit presses the default button.
        driver.PressKey(VK_RETURN);
    });
    INT_PTR result = DialogBoxParam(Self(), MAKEINTRESOURCE(IDD_SETTINGS), owner, SettingsProc,
                                    reinterpret_cast<LPARAM>(&s));
    EXPECT_EQ(result, 42);
    // Both queued handlers, for the dialog and for the message box, were used up.
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
    EXPECT_EQ(s.readName, "Alice");
    EXPECT_EQ(s.readCount, "123");
    EXPECT_EQ(s.readSecret, "pw");
    EXPECT_EQ(s.loud, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(s.repeat, static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(s.speed, static_cast<UINT>(IDC_RADIO_C));
    // Clicks: Loud (space), C (arrow), A (arrow), C (arrow), Repeat (mouse).
    std::vector<int> clicked;
    for (auto& n : s.notes)
        if (n.second == BN_CLICKED)
            clicked.push_back(n.first);
    EXPECT_EQ(clicked, (std::vector<int>{IDC_LOUD, IDC_RADIO_C, IDC_RADIO_A, IDC_RADIO_C, IDC_REPEAT,
                                         IDC_APPLY, IDOK}));
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Apply now?");
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Settings");
    EXPECT_EQ(driver.MessageBoxes()[0].answer, IDYES);
    EXPECT_EQ(driver.MessageBoxes()[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(snapshotSaved);
    kn::Surface png;
    ASSERT_TRUE(kn::LoadPng(snapshot, png));
    // Only lower bounds, because the size in pixels follows from the font.
    EXPECT_GT(png.Width(), 300);
    EXPECT_GT(png.Height(), 200);
}

TEST_F(DialogTest, ControlsArePlacedInDialogUnitsOfTheDialogFont) {
    Settings s;
    HWND dlg = CreateDialogParam(Self(), MAKEINTRESOURCE(IDD_SETTINGS), owner, SettingsProc,
                                 reinterpret_cast<LPARAM>(&s));
    ASSERT_NE(dlg, nullptr);
    HFONT font = reinterpret_cast<HFONT>(SendMessage(dlg, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    char face[64];
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextFace(dc, sizeof(face), face);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SIZE size{};
    GetTextExtentPoint32(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size);
    // The old font goes back in before the DC is released, so the dialog's font is no longer
    // selected there.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_STREQ(face, "MS Sans Serif");
    // The average width of the 52 letters, rounded to the nearest pixel: an extent of 338 gives
    // 338 / 26 = 13, then (13 + 1) / 2 = 7 for a true average of 6.5.
    int baseX = (size.cx / 26 + 1) / 2, baseY = tm.tmHeight;
    RECT r{};
    GetWindowRect(GetDlgItem(dlg, IDC_NAME), &r);
    // Turns both corners from screen into client coordinates of the dialog, which is what the
    // template's positions refer to.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
    // A quarter of the base width is one horizontal unit and an eighth of the height one vertical
    // unit. With a base of 6 by 13, x = 40 becomes 60 and y = 7 becomes 11, since MulDiv rounds
    // 11.375.
    EXPECT_EQ(r.left, MulDiv(40, baseX, 4));
    EXPECT_EQ(r.top, MulDiv(7, baseY, 8));
    EXPECT_EQ(r.right - r.left, MulDiv(120, baseX, 4));
    EXPECT_EQ(r.bottom - r.top, MulDiv(14, baseY, 8));
    RECT client{};
    GetClientRect(dlg, &client);
    // The template's size is that of the client area; caption and border come on top of it.
    EXPECT_EQ(client.right, MulDiv(220, baseX, 4));
    EXPECT_EQ(client.bottom, MulDiv(140, baseY, 8));
    // The template's caption and the default button.
    char caption[32];
    GetWindowText(dlg, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Settings");
    // The low word is the id and the high word DC_HASDEFID, which says that there is a default
    // button.
    EXPECT_EQ(SendMessage(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    DestroyWindow(dlg);
}

TEST_F(DialogTest, InitDialogReturningFalseKeepsTheFocusItSet) {
    Settings s;
    s.initFocusResult = FALSE;
    HWND dlg = CreateDialogParam(Self(), MAKEINTRESOURCE(IDD_SETTINGS), owner, SettingsProc,
                                 reinterpret_cast<LPARAM>(&s));
    ASSERT_NE(dlg, nullptr);
    // CreateDialogParam returns after WM_INITDIALOG, so the focus can be checked at once.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDCANCEL));
    DestroyWindow(dlg);
}

TEST_F(DialogTest, EscapeCancelsAndSetDefIdMovesEnter) {
    Settings s;
    driver.OnModal([&](kn::ModalLoop&) { driver.PressKey(VK_ESCAPE); });
    EXPECT_EQ(DialogBoxParam(Self(), MAKEINTRESOURCE(IDD_SETTINGS), owner, SettingsProc,
                             reinterpret_cast<LPARAM>(&s)),
              IDCANCEL);
    // Drops what the Escape run recorded, so the clicks counted below belong to the second dialog
    // alone.
    s.notes.clear();
    driver.OnModal([&](kn::ModalLoop& loop) {
        // Changes which button Enter presses without moving the focus.
        SendMessage(loop.window, DM_SETDEFID, IDCANCEL, 0);
        EXPECT_EQ(SendMessage(loop.window, DM_GETDEFID, 0, 0), MAKELONG(IDCANCEL, DC_HASDEFID));
        driver.PressKey(VK_RETURN); // focus is in the name edit
    });
    EXPECT_EQ(DialogBoxParam(Self(), MAKEINTRESOURCE(IDD_SETTINGS), owner, SettingsProc,
                             reinterpret_cast<LPARAM>(&s)),
              IDCANCEL);
    std::vector<int> clicked;
    for (auto& n : s.notes)
        if (n.second == BN_CLICKED)
            clicked.push_back(n.first);
    // IDCANCEL as a result would not show how it came about; the single BN_CLICKED shows that
    // Enter pressed the button.
    EXPECT_EQ(clicked, std::vector<int>{IDCANCEL});
}

TEST_F(DialogTest, ModelessDialogTabsAroundAndKnowsMnemonics) {
    Settings s;
    HWND dlg = CreateDialogParam(Self(), MAKEINTRESOURCE(IDD_SETTINGS), owner, SettingsProc,
                                 reinterpret_cast<LPARAM>(&s));
    // Creating the dialog does not run a message loop, so it is shown and its pending messages
    // handled before keys are sent.
    ShowWindow(dlg, SW_SHOW);
    driver.PumpUntilIdle();
    SetFocus(GetDlgItem(dlg, IDC_APPLY));
    driver.PressKey(VK_TAB); // wraps to the first tab stop
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
    // In the edit, letters are text; on a button they are mnemonics.
    driver.Type("l");
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_LOUD), static_cast<UINT>(BST_UNCHECKED));
    // A push button does not want characters, so the same letter works as a mnemonic here even
    // without Alt.
    SetFocus(GetDlgItem(dlg, IDCANCEL));
    driver.Type("l");
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_LOUD), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_LOUD));
    // The label's mnemonic gives the focus to the control after it.
    driver.PressKey('N', kn::TestDriver::Alt);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDC_NAME));
    // The static and the group box let clicks through to the dialog.
    EXPECT_EQ(SendMessage(GetDlgItem(dlg, IDC_NAME_LABEL), WM_NCHITTEST, 0, 0), HTTRANSPARENT);
    DestroyWindow(dlg);
}

TEST_F(DialogTest, DialogLeftOpenByItsHandlerIsClosedAndCounted) {
    Settings s;
    // Does nothing, so the dialog is still open when the handler returns. The driver then has to
    // close it, or DialogBoxParam would never return.
    driver.OnModal([&](kn::ModalLoop&) {});
    EXPECT_EQ(DialogBoxParam(Self(), MAKEINTRESOURCE(IDD_SETTINGS), owner, SettingsProc,
                             reinterpret_cast<LPARAM>(&s)),
              IDCANCEL);
    EXPECT_EQ(driver.UnhandledDialogs(), 1);
    // Even a dialog closed by force must give the owner back.
    EXPECT_TRUE(IsWindowEnabled(owner));
    // A missing template gives -1.
    EXPECT_EQ(DialogBoxParam(Self(), MAKEINTRESOURCE(31999), owner, SettingsProc, 0), -1);
}

TEST_F(DialogTest, DialogItemNumbersAreReadStrictly) {
    Settings s;
    HWND dlg = CreateDialogParam(Self(), MAKEINTRESOURCE(IDD_SETTINGS), owner, SettingsProc,
                                 reinterpret_cast<LPARAM>(&s));
    ASSERT_NE(dlg, nullptr);
    // The value travels as unsigned bits; the last argument decides that they are written with a
    // sign.
    EXPECT_TRUE(SetDlgItemInt(dlg, IDC_NAME, static_cast<UINT>(-17), TRUE));
    char buf[32];
    GetDlgItemText(dlg, IDC_NAME, buf, sizeof(buf));
    EXPECT_STREQ(buf, "-17");
    // Above 2147483647, so reading it as signed would print a negative number.
    SetDlgItemInt(dlg, IDC_NAME, 4000000000u, FALSE);
    GetDlgItemText(dlg, IDC_NAME, buf, sizeof(buf));
    EXPECT_STREQ(buf, "4000000000");
    // Spaces around a number are accepted, but a trailing letter, an empty text, a minus in an
    // unsigned read or a value out of range gives 0 and FALSE. The long numbers sit right at the
    // limits: 4294967295 fits unsigned and one more does not; signed, -2147483648 fits and
    // 2147483648 does not.
    struct Case {
        const char* text;
        BOOL isSigned;
        BOOL translated;
        UINT value;
    } cases[] = {{" 42 ", FALSE, TRUE, 42},
                 {"-5", TRUE, TRUE, static_cast<UINT>(-5)},
                 {"-5", FALSE, FALSE, 0},
                 {"12a", FALSE, FALSE, 0},
                 {"", FALSE, FALSE, 0},
                 {"4294967295", FALSE, TRUE, 4294967295u},
                 {"4294967296", FALSE, FALSE, 0},
                 {"2147483648", TRUE, FALSE, 0},
                 {"-2147483648", TRUE, TRUE, 0x80000000u}};
    for (const Case& c : cases) {
        SetDlgItemText(dlg, IDC_NAME, c.text);
        // 2 is neither TRUE nor FALSE, so a call that leaves the flag unwritten is noticed.
        BOOL ok = 2;
        UINT v = GetDlgItemInt(dlg, IDC_NAME, &ok, c.isSigned);
        EXPECT_EQ(ok, c.translated) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Starts as TRUE, so the check passes only if the missing item really sets it to FALSE.
    BOOL ok = TRUE;
    EXPECT_EQ(GetDlgItemInt(dlg, 9999, &ok, FALSE), 0u); // no such item
    EXPECT_FALSE(ok);
    DestroyWindow(dlg);
}

TEST_F(DialogTest, CtlColorBrushOfTheDialogPaintsItsControls) {
    // Static because the lambda below must capture nothing to be usable as a plain dialog
    // procedure. It is assigned separately so that every run gets a new brush.
    static HBRUSH yellow = nullptr;
    yellow = CreateSolidBrush(RGB(255, 255, 0));
    HWND dlg = CreateDialogParam(
        Self(), MAKEINTRESOURCE(IDD_SETTINGS), owner,
        [](HWND, UINT m, WPARAM w, LPARAM) -> INT_PTR {
            // WM_CTLCOLORDLG asks for the dialog's own ground and WM_CTLCOLORSTATIC for that of a
            // label; the returned brush paints it.
            if (m == WM_CTLCOLORSTATIC || m == WM_CTLCOLORDLG) {
                // Without this the text would be drawn on a box in the DC's background colour,
                // over the yellow.
                SetBkMode(reinterpret_cast<HDC>(w), TRANSPARENT);
                return reinterpret_cast<INT_PTR>(yellow);
            }
            return m == WM_INITDIALOG;
        },
        0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    driver.PumpUntilIdle();
    kn::Surface shot = driver.Snapshot(GetDlgItem(dlg, IDC_NAME_LABEL));
    ASSERT_GT(shot.Width(), 0);
    // The label's background (its last column) and the dialog's own ground are yellow.
    EXPECT_EQ(shot.Pixel(shot.Width() - 1, shot.Height() - 1), 0xFFFF00u);
    kn::Surface whole = driver.Snapshot(dlg);
    POINT c{2, 2};
    // The snapshot covers the whole window with its frame, so a client point goes by way of the
    // screen. With the window at (100, 100) and its client area at (104, 130), the point (2, 2) is
    // pixel (6, 32).
    ClientToScreen(dlg, &c);
    RECT wr;
    GetWindowRect(dlg, &wr);
    // Surface pixels have red in the high byte, so yellow is 0xFFFF00 here, while RGB(255, 255, 0)
    // is 0x00FFFF as a COLORREF.
    EXPECT_EQ(whole.Pixel(c.x - wr.left, c.y - wr.top), 0xFFFF00u);
    DestroyWindow(dlg);
    // The dialog paints with the brush as long as it exists, so the brush goes last.
    DeleteObject(yellow);
}

TEST_F(DialogTest, PlainDialogTemplateWithoutFontUsesTheSystemUnits) {
    static int clicks = 0;
    // The static outlives a run, so it is reset in case the test is repeated in the same process.
    clicks = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        LONG units = GetDialogBaseUnits();
        RECT r{};
        GetWindowRect(GetDlgItem(loop.window, IDOK), &r);
        // Without a font in the template, the low word of the system base units is the width of 4
        // dialog units: a base of 8 makes the button 40 * 8 / 4 = 80 pixels wide.
        EXPECT_EQ(r.right - r.left, MulDiv(40, LOWORD(units), 4));
        driver.Click(GetDlgItem(loop.window, IDC_LOUD));
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    INT_PTR r = DialogBoxParam(
        Self(), MAKEINTRESOURCE(IDD_SMALL), owner,
        [](HWND dlg, UINT m, WPARAM w, LPARAM) -> INT_PTR {
            if (m == WM_COMMAND && LOWORD(w) == IDC_LOUD)
                ++clicks;
            if (m == WM_COMMAND && LOWORD(w) == IDOK) {
                // The check box is read while it still exists; 7 shows that the click before OK
                // had checked it.
                EndDialog(dlg, IsDlgButtonChecked(dlg, IDC_LOUD) ? 7 : 8);
                return TRUE;
            }
            return m == WM_INITDIALOG;
        },
        0);
    EXPECT_EQ(r, 7);
    EXPECT_EQ(clicks, 1);
}

} // namespace
