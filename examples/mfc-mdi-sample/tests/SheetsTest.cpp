// The sample's sheets: Options with Apply, a page that refuses to be left,
// a sheet that changes its buttons when it starts, and the wizard.

#include "examples/mfc-mdi-sample/MdiSampleSheets.h"
#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"

namespace {

// The handle is asked for afresh on each call, because changing pages changes the answer. Tests
// keep an old result only to compare it with a later one.
HWND CurrentPage(HWND sheet) {
    return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// IsWindowVisible also needs the parents to be visible, so this can only be asked while the sheet
// is on screen, inside the OnModal handler.
bool Shown(HWND sheet, int id) {
    return ::IsWindowVisible(::GetDlgItem(sheet, id)) != FALSE;
}

bool Enabled(HWND sheet, int id) {
    return ::IsWindowEnabled(::GetDlgItem(sheet, id)) != FALSE;
}

// A sheet that shows only OK, in the place of Help.
class COkOnlySheet : public CPropertySheet {
public:
    COkOnlySheet() : CPropertySheet("Information") {
        AddPage(&m_page);
        // The flag must be set before DoModal, since OnInitDialog below measures the Help button
        // that it brings.
        m_psh.dwFlags |= PSH_HASHELP;
    }
    BOOL OnInitDialog() override {
        // The base class goes first: the buttons must exist and have their places before Help is
        // measured.
        BOOL result = CPropertySheet::OnInitDialog();
        CRect help;
        GetDlgItem(IDHELP)->GetWindowRect(&help);
        // GetWindowRect gives screen coordinates, while MoveWindow on a child expects those of its
        // parent's client area.
        ScreenToClient(&help);
        for (int id : {IDCANCEL, IDC_PS_APPLYNOW, IDHELP})
            GetDlgItem(id)->ShowWindow(SW_HIDE);
        // Hiding a window does not disable it, so Apply and Help are disabled in a separate step.
        // Cancel is only hidden.
        GetDlgItem(IDC_PS_APPLYNOW)->EnableWindow(FALSE);
        GetDlgItem(IDHELP)->EnableWindow(FALSE);
        GetDlgItem(IDOK)->MoveWindow(&help);
        m_rectHelp = help;
        return result;
    }
    // The page is a member so that it lives as long as the sheet that holds it. Members are built
    // before the constructor's body runs, so AddPage gets a finished page.
    CPropertyPage m_page{IDD_OPTIONS_VIEW};
    CRect m_rectHelp;
};

} // namespace

class SheetsTest : public MdiSampleTest {
public:
    void SetUp() override {
        MdiSampleTest::SetUp();
        // The applied options are shared state that outlives a sheet. Without this reset, a value
        // left by an earlier test could satisfy a later check.
        AppliedOptions() = SampleOptions{};
    }
    void Press(HWND sheet, int id) { driver.Click(::GetDlgItem(sheet, id)); }
    // Types into a control of the current page, after selecting what it holds.
    void TypeInto(HWND sheet, int id, const std::string& text) {
        // The controls of a page are children of the page, not of the sheet, so the search starts
        // at the current page.
        HWND edit = ::GetDlgItem(CurrentPage(sheet), id);
        driver.Click(edit);
        ::SendMessageA(edit, EM_SETSEL, 0, -1);
        driver.Type(text);
    }
    void ClickTab(HWND sheet, int index) {
        HWND tab = reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        RECT r{};
        ::SendMessageA(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
        // The rectangle is in the tab control's own coordinates, as the click is. A tab from 10 to
        // 70 is clicked at x = 40.
        driver.Click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Answers the message box the next refusal shows.
    void AnswerNextBox(std::string* text) {
        // Call this before the click that is refused, because that click brings up the box. The
        // handler keeps the pointer, so the string must still exist when the box appears.
        driver.OnModal([this, text](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
            // One string serves several boxes in a test, so it ends up with the text of the last
            // one. The button captions are collected as well, which is why tests search for a part
            // of the text.
            text->clear();
            for (HWND h = ::GetWindow(loop.window, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
                char buffer[256] = {0};
                ::GetWindowTextA(h, buffer, sizeof buffer);
                *text += buffer;
            }
            driver.Click(::GetDlgItem(loop.window, IDOK));
        });
    }
};

TEST_F(SheetsTest, ApplyFollowsTheChangesAndStaysAppliedAfterCancel) {
    // The handler is set before the command, which runs the sheet's modal loop. The checks after
    // Command see the state once the sheet has closed.
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND sheet = loop.window;
        EXPECT_TRUE(Shown(sheet, IDC_PS_APPLYNOW));
        EXPECT_FALSE(Enabled(sheet, IDC_PS_APPLYNOW));
        TypeInto(sheet, IDC_AUTHOR, "Ann");
        EXPECT_TRUE(Enabled(sheet, IDC_PS_APPLYNOW));
        Press(sheet, IDC_PS_APPLYNOW);
        EXPECT_FALSE(Enabled(sheet, IDC_PS_APPLYNOW));
        EXPECT_EQ(std::string(AppliedOptions().author), "Ann");
        // A change after Apply is not kept by Cancel.
        TypeInto(sheet, IDC_AUTHOR, "Bob");
        EXPECT_TRUE(driver.SaveSnapshot(sheet, kntest::ScratchFolder("shots") + "/options.png"));
        Press(sheet, IDCANCEL);
    });
    Command(ID_TOOLS_OPTIONS);
    // "Ann" was stored by Apply and "Bob" was typed later, so Cancel drops only "Bob". The log
    // still ends with "options:ok", although Cancel closed the sheet.
    EXPECT_EQ(std::string(AppliedOptions().author), "Ann");
    // Only the page that was made heard the Apply.
    EXPECT_EQ(MdiLog(), (std::vector<std::string>{"general:apply", "options:ok"}));
}

TEST_F(SheetsTest, APageThatFailsItsCheckKeepsThePageAndTheFocus) {
    std::string message;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND sheet = loop.window;
        ClickTab(sheet, 1);
        HWND view = CurrentPage(sheet);
        ASSERT_NE(::GetDlgItem(view, IDC_LINE_WIDTH), nullptr);
        TypeInto(sheet, IDC_LINE_WIDTH, "99");
        // 99 is above the limit of 20, so the click on the first tab is refused with a box. Its
        // answer is set up from inside the sheet's own handler.
        AnswerNextBox(&message);
        ClickTab(sheet, 0);
        EXPECT_EQ(CurrentPage(sheet), view);
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(view, IDC_LINE_WIDTH));
        // OK checks the page too and keeps the sheet.
        AnswerNextBox(&message);
        Press(sheet, IDOK);
        EXPECT_TRUE(::IsWindowVisible(sheet));
        TypeInto(sheet, IDC_LINE_WIDTH, "7");
        Press(sheet, IDOK);
    });
    Command(ID_TOOLS_OPTIONS);
    EXPECT_NE(message.find("between 1 and 20"), std::string::npos) << message;
    EXPECT_EQ(AppliedOptions().lineWidth, 7);
    EXPECT_EQ(MdiLog().back(), "options:ok");
}

TEST_F(SheetsTest, ASheetCanLeaveItselfOneButton) {
    // The sheet is a local object, so the handler can compare the window it is given with m_hWnd
    // and read m_rectHelp.
    COkOnlySheet sheet;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND hSheet = loop.window;
        EXPECT_EQ(hSheet, sheet.m_hWnd);
        std::vector<int> shown;
        for (int id : {IDOK, IDCANCEL, IDC_PS_APPLYNOW, IDHELP, IDC_PS_BACK, IDC_PS_NEXT, IDC_PS_FINISH})
            if (Shown(hSheet, id))
                shown.push_back(id);
        EXPECT_EQ(shown, std::vector<int>{IDOK});
        CRect ok;
        ::GetWindowRect(::GetDlgItem(hSheet, IDOK), &ok);
        // m_rectHelp was kept in client coordinates, so the OK button's rectangle is converted
        // before the two are compared.
        sheet.ScreenToClient(&ok);
        EXPECT_EQ(ok, sheet.m_rectHelp);
        Press(hSheet, IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(sheet.m_hWnd, nullptr);
}

TEST_F(SheetsTest, TheWizardStaysWithoutANameAndMakesTheDocument) {
    std::string message;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND sheet = loop.window;
        HWND first = CurrentPage(sheet);
        EXPECT_FALSE(Shown(sheet, IDC_PS_TABCONTROL));
        EXPECT_FALSE(Enabled(sheet, IDC_PS_BACK));
        EXPECT_TRUE(Enabled(sheet, IDC_PS_NEXT));
        Press(sheet, IDC_PS_NEXT); // no name yet: -1 stays
        EXPECT_EQ(CurrentPage(sheet), first);
        TypeInto(sheet, IDC_WIZ_NAME, "Letters");
        Press(sheet, IDC_PS_NEXT);
        HWND second = CurrentPage(sheet);
        ASSERT_NE(::GetDlgItem(second, IDC_WIZ_LINES), nullptr);
        // The second page is the last one: Back becomes usable, and Finish is shown in place of
        // Next.
        EXPECT_TRUE(Enabled(sheet, IDC_PS_BACK));
        EXPECT_TRUE(Shown(sheet, IDC_PS_FINISH));
        EXPECT_FALSE(Shown(sheet, IDC_PS_NEXT));
        // Help is asked for twice, by the button and by F1, and each adds the same line to the log
        // checked at the end.
        Press(sheet, IDHELP);
        driver.PressKey(VK_F1);

        EXPECT_TRUE(driver.SaveSnapshot(sheet, kntest::ScratchFolder("shots") + "/wizard.png"));
        // A number out of range keeps the wizard open.
        TypeInto(sheet, IDC_WIZ_LINES, "0");
        AnswerNextBox(&message);
        Press(sheet, IDC_PS_FINISH);
        EXPECT_TRUE(::IsWindowVisible(sheet));
        // 0 was below the minimum of 1. With 3 the wizard closes, and the new document has three
        // lines.
        TypeInto(sheet, IDC_WIZ_LINES, "3");
        Press(sheet, IDC_PS_FINISH);
    });
    Command(ID_TOOLS_WIZARD);
    EXPECT_NE(message.find("between 1 and 1000"), std::string::npos) << message;
    EXPECT_EQ(MdiLog(), (std::vector<std::string>{"wizard:help size", "wizard:help size"}));
    ASSERT_NE(ActiveDoc(), nullptr);
    EXPECT_EQ(std::string(ActiveDoc()->GetTitle()), "Letters");
    EXPECT_EQ(ActiveDoc()->m_lines.size(), 3u);
}
