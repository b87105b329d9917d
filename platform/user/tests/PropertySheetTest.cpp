// Property sheets driven through their buttons and tabs: the order of the
// notifications each page gets, refusals that keep a page or the sheet, the
// Apply button's state, and the result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/tests/Recorder.h"
#include "platform/user/tests/TestResources.h"
#include "tests/TestSupport.h"

using namespace usertest;

namespace {

// Opens property sheets and wizards, operates them from inside their modal loop and checks what
// each page heard and what the call returned. A page's lParam points to a PageScript; PageProc
// keeps that pointer with the page window, appends a word to seen for each notification and
// answers from the script's fields. Since PropertySheet returns only when a modal sheet has ended,
// the clicks are handed to driver.OnModal before the call, and the checks of seen come after it.
// Answers are read afresh at each notification, so a test can refuse one click and allow the next.
HINSTANCE Self() {
    return kn::InstanceOfAddress(reinterpret_cast<const void*>(&Self));
}

// What each page was told, and how it answers.
struct PageScript {
    std::string name;
    // In the order of arrival. Tests compare the whole list, so an extra or repeated notification
    // fails as surely as a lost one.
    std::vector<std::string> seen;
    // 0 lets the page be shown, -1 refuses.
    LONG_PTR setActive = 0;
    // TRUE keeps the page current, FALSE lets it be left.
    LONG_PTR killActive = 0;
    // PSNRET_INVALID refuses the apply and keeps the sheet open.
    LONG_PTR apply = PSNRET_NOERROR;
    // TRUE refuses the cancel, and the sheet stays.
    LONG_PTR queryCancel = 0;
    // For Back and Next, 0 goes to the neighbouring page, -1 stays and a template id jumps to that
    // page. For Finish, a value other than 0 keeps the wizard open.
    LONG_PTR wizBack = 0, wizNext = 0, wizFinish = 0;
    LPARAM initParam = 0;
};

std::string CodeName(UINT code, LPARAM lParam) {
    switch (code) {
    case PSN_SETACTIVE:
        return "setactive";
    case PSN_KILLACTIVE:
        return "killactive";
    case PSN_APPLY:
        // PSN_APPLY has a nonzero lParam when the sheet is closing through OK and 0 for the Apply
        // button, so the two are told apart in seen.
        return lParam ? "apply(ok)" : "apply";
    case PSN_RESET:
        return "reset";
    case PSN_QUERYCANCEL:
        return "querycancel";
    case PSN_HELP:
        return "help";
    case PSN_WIZBACK:
        return "back";
    case PSN_WIZNEXT:
        return "next";
    case PSN_WIZFINISH:
        return "finish";
    }
    // A code not listed above still leaves a word, so an unexpected notification shows up in the
    // comparison.
    return "other";
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // For a page, the lParam of WM_INITDIALOG is its PROPSHEETPAGE, and the test's own pointer
        // is one step further, in that structure's lParam.
        const PROPSHEETPAGE* psp = reinterpret_cast<const PROPSHEETPAGE*>(lParam);
        PageScript* script = reinterpret_cast<PageScript*>(psp->lParam);
        script->initParam = psp->lParam;
        script->seen.push_back("init");
        SetWindowLongPtrA(page, DWLP_USER, psp->lParam);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG find 0 here, hence the null check on the next
    // line.
    PageScript* script = reinterpret_cast<PageScript*>(GetWindowLongPtrA(page, DWLP_USER));
    if (message == WM_NOTIFY && script) {
        const PSHNOTIFY* n = reinterpret_cast<const PSHNOTIFY*>(lParam);
        script->seen.push_back(CodeName(n->hdr.code, n->lParam));
        LONG_PTR answer = 0;
        if (n->hdr.code == PSN_SETACTIVE)
            answer = script->setActive;
        else if (n->hdr.code == PSN_KILLACTIVE)
            answer = script->killActive;
        else if (n->hdr.code == PSN_APPLY)
            answer = script->apply;
        else if (n->hdr.code == PSN_QUERYCANCEL)
            answer = script->queryCancel;
        else if (n->hdr.code == PSN_WIZBACK)
            answer = script->wizBack;
        else if (n->hdr.code == PSN_WIZNEXT)
            answer = script->wizNext;
        else if (n->hdr.code == PSN_WIZFINISH)
            answer = script->wizFinish;
        // A dialog procedure's return value says only whether the message was handled. The answer
        // to a notification has to be left in DWLP_MSGRESULT; returned directly, a -1 or a
        // template id would be lost.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    return FALSE;
}

class PropertySheetTest : public ::testing::Test {
protected:
    void SetUp() override { owner = CreateRecorder(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480); }
    void TearDown() override { DestroyAllWindows(); }

    // Shows a sheet of two pages, tied to scripts[0] and scripts[1], and returns what
    // PropertySheet returned. The script has to end by closing the sheet, because the call does
    // not come back before that. Flags given by the caller replace the default, so PSH_WIZARD
    // alone drops PSH_HASHELP.
    INT_PTR Run(std::function<void(HWND sheet)> script, DWORD flags = PSH_HASHELP) {
        PROPSHEETPAGE pages[2] = {};
        for (int i = 0; i < 2; ++i) {
            pages[i].dwSize = sizeof(PROPSHEETPAGE);
            pages[i].dwFlags = PSP_HASHELP;
            pages[i].hInstance = Self();
            pages[i].pszTemplate = MAKEINTRESOURCEA(i == 0 ? IDD_PAGE_ONE : IDD_PAGE_TWO);
            pages[i].pfnDlgProc = PageProc;
            pages[i].lParam = reinterpret_cast<LPARAM>(&scripts[i]);
        }
        PROPSHEETHEADER header{};
        header.dwSize = sizeof header;
        // PSH_PROPSHEETPAGE makes the header read ppsp, an array of structures, instead of phpage,
        // an array of handles.
        header.dwFlags = PSH_PROPSHEETPAGE | flags;
        header.hwndParent = owner;
        header.pszCaption = "Options";
        header.nPages = 2;
        header.ppsp = pages;
        // Registered before PropertySheet is called, since nothing after that call runs while the
        // sheet is open.
        driver.OnModal([script](kn::ModalLoop& loop) { script(loop.window); });
        return PropertySheet(&header);
    }
    void ClickTab(HWND sheet, int index) {
        HWND tab = PropSheet_GetTabControl(sheet);
        RECT r{};
        // The rectangle is in the tab control's client coordinates, the same ones Click takes, so
        // its middle can be used as it is.
        SendMessage(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r));
        driver.Click(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void Press(HWND sheet, int id) { driver.Click(GetDlgItem(sheet, id)); }

    kn::TestDriver driver;
    HWND owner = nullptr;
    PageScript scripts[2];
};

TEST_F(PropertySheetTest, ApplyIsOfferedOnlyAfterAChangeAndKeepsWhatWasAppliedAfterCancel) {
    const INT_PTR result = Run([&](HWND sheet) {
        HWND apply = GetDlgItem(sheet, IDC_PS_APPLYNOW);
        EXPECT_FALSE(IsWindowEnabled(apply));
        PropSheet_Changed(sheet, PropSheet_GetCurrentPageHwnd(sheet));
        EXPECT_TRUE(IsWindowEnabled(apply));
        Press(sheet, IDC_PS_APPLYNOW);
        EXPECT_FALSE(IsWindowEnabled(apply));
        Press(sheet, IDCANCEL);
    });
    // Cancel came last, yet the result is 1, because the Apply before it had already changed
    // something.
    EXPECT_EQ(result, 1);
    // Apply sends killactive before apply, without the "(ok)" since the sheet stays open. No
    // second setactive follows it.
    EXPECT_EQ(scripts[0].seen, (std::vector<std::string>{"init", "setactive", "killactive", "apply", "querycancel",
                                                         "reset"}));
    // The second page was never shown: it was not made and hears nothing.
    EXPECT_TRUE(scripts[1].seen.empty());
    EXPECT_EQ(scripts[0].initParam, reinterpret_cast<LPARAM>(&scripts[0]));
}

TEST_F(PropertySheetTest, APageThatRefusesToBeLeftKeepsTheTab) {
    scripts[0].killActive = TRUE;
    Run([&](HWND sheet) {
        HWND first = PropSheet_GetCurrentPageHwnd(sheet);
        ClickTab(sheet, 1);
        EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), first);
        EXPECT_EQ(SendMessage(PropSheet_GetTabControl(sheet), TCM_GETCURSEL, 0, 0), 0);
        // The same click now succeeds, which shows that the refusal came from the page's answer
        // and left the sheet usable.
        scripts[0].killActive = FALSE;
        ClickTab(sheet, 1);
        EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet), first);
        EXPECT_FALSE(IsWindowVisible(first));
        Press(sheet, IDCANCEL);
    });
    // One init and one setactive: the refused click did not even make the second page. The cancel
    // question goes to this page because it is the current one.
    EXPECT_EQ(scripts[1].seen, (std::vector<std::string>{"init", "setactive", "querycancel", "reset"}));
}

TEST_F(PropertySheetTest, OkAppliesEveryMadePageAndAnInvalidPageBecomesCurrent) {
    scripts[0].apply = PSNRET_INVALID;
    const INT_PTR result = Run([&](HWND sheet) {
        ClickTab(sheet, 1);
        Press(sheet, IDOK);
        // Page one refused: it is shown again and the sheet stays.
        EXPECT_EQ(SendMessage(PropSheet_GetTabControl(sheet), TCM_GETCURSEL, 0, 0), 0);
        EXPECT_TRUE(IsWindowVisible(sheet));
        scripts[0].apply = PSNRET_NOERROR;
        Press(sheet, IDOK);
    });
    EXPECT_EQ(result, 1);
    // The first OK asks page two, the current one, to be left and then starts applying at page
    // one, which refuses and gets setactive. The second OK leaves page one and applies it again.
    EXPECT_EQ(scripts[0].seen, (std::vector<std::string>{"init", "setactive", "killactive", "apply(ok)", "setactive",
                                                         "killactive", "apply(ok)"}));
    // A single apply(ok): the first OK stopped at page one's refusal, before page two was reached.
    EXPECT_EQ(scripts[1].seen, (std::vector<std::string>{"init", "setactive", "killactive", "apply(ok)"}));
}

TEST_F(PropertySheetTest, CancelAsksTheCurrentPageAndHelpReachesIt) {
    scripts[0].queryCancel = TRUE;
    const INT_PTR result = Run([&](HWND sheet) {
        Press(sheet, IDHELP);
        Press(sheet, IDCANCEL);
        EXPECT_TRUE(IsWindowVisible(sheet));
        scripts[0].queryCancel = FALSE;
        driver.SaveSnapshot(sheet, kntest::ScratchFolder("snapshots") + "/propertysheet.png");
        // Esc takes the same way as the Cancel button, so it accounts for the second querycancel
        // in the list below.
        driver.PressKey(VK_ESCAPE);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(scripts[0].seen,
              (std::vector<std::string>{"init", "setactive", "help", "querycancel", "querycancel", "reset"}));
}

TEST_F(PropertySheetTest, PagesMadeAheadGetTheirCallbacksAndTheLargestPageSetsTheArea) {
    // The page callback is a plain function pointer, so its lambda cannot capture, and the
    // counters have to be static. They are set to 0 separately because a static keeps its value if
    // the test is run again in the same process.
    static int created = 0, released = 0;
    created = released = 0;
    PROPSHEETPAGE psp{};
    psp.dwSize = sizeof psp;
    psp.dwFlags = PSP_USECALLBACK | PSP_USETITLE;
    psp.hInstance = Self();
    psp.pszTemplate = MAKEINTRESOURCEA(IDD_PAGE_TWO);
    psp.pszTitle = "Second";
    psp.pfnDlgProc = PageProc;
    psp.lParam = reinterpret_cast<LPARAM>(&scripts[1]);
    psp.pfnCallback = [](HWND, UINT msg, PROPSHEETPAGE*) -> UINT {
        (msg == PSPCB_CREATE ? created : released)++;
        // A result other than 0 lets the page be created; 0 for PSPCB_CREATE would refuse it.
        return 1;
    };
    // The second page is made first, and psp is then altered for the first one. This works only
    // because a handle keeps its own copy of the structure.
    HPROPSHEETPAGE handles[2] = {nullptr, CreatePropertySheetPage(&psp)};
    // Without PSP_USETITLE the title still in psp is ignored, and the tab shows the template's
    // caption, "General".
    psp.dwFlags = PSP_USECALLBACK;
    psp.pszTemplate = MAKEINTRESOURCEA(IDD_PAGE_ONE);
    psp.lParam = reinterpret_cast<LPARAM>(&scripts[0]);
    handles[0] = CreatePropertySheetPage(&psp);
    // Both creation callbacks have run by now, before there is a sheet.
    EXPECT_EQ(created, 2);
    PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_NOAPPLYNOW;
    header.hwndParent = owner;
    header.nPages = 2;
    // Counted from 0, so the sheet opens on the second page and the first is not shown in this
    // test.
    header.nStartPage = 1;
    header.phpage = handles;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND sheet = loop.window;
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDC_PS_APPLYNOW)));
        char title[32] = {0};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = title;
        item.cchTextMax = sizeof title;
        SendMessage(PropSheet_GetTabControl(sheet), TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(title, "General");
        SendMessage(PropSheet_GetTabControl(sheet), TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(title, "Second");
        // The start page is the larger template: the page area is as high
        // as it and at least as wide (the row of buttons sets a minimum).
        RECT page{}, want{0, 0, 200, 90};
        GetWindowRect(PropSheet_GetCurrentPageHwnd(sheet), &page);
        // Turns the template's 200 x 90 dialog units into pixels. Left and top are 0, so right and
        // bottom can be read as width and height.
        MapDialogRect(sheet, &want);
        EXPECT_GE(page.right - page.left, want.right);
        EXPECT_EQ(page.bottom - page.top, want.bottom);
        driver.Click(GetDlgItem(sheet, IDOK));
    });
    EXPECT_EQ(PropertySheet(&header), 1);
    // The first page never got a window, as its empty list shows, but its handle is released with
    // the sheet all the same.
    EXPECT_EQ(released, 2);
    EXPECT_TRUE(scripts[0].seen.empty());
}

TEST_F(PropertySheetTest, AModelessSheetEndsWithoutDestroyingItself) {
    PROPSHEETPAGE psp{};
    psp.dwSize = sizeof psp;
    psp.hInstance = Self();
    psp.pszTemplate = MAKEINTRESOURCEA(IDD_PAGE_ONE);
    psp.pfnDlgProc = PageProc;
    psp.lParam = reinterpret_cast<LPARAM>(&scripts[0]);
    PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    header.hwndParent = owner;
    header.nPages = 1;
    header.ppsp = &psp;
    // With PSH_MODELESS the call returns at once, and its result is the sheet's window, not an
    // outcome.
    HWND sheet = reinterpret_cast<HWND>(PropertySheet(&header));
    ASSERT_TRUE(IsWindow(sheet));
    EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet), nullptr);
    driver.Click(GetDlgItem(sheet, IDOK));
    // A null current page is the sign that a modeless sheet is finished. The window itself still
    // exists, and destroying it is left to the program.
    EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), nullptr);
    EXPECT_TRUE(IsWindow(sheet));
    DestroyWindow(sheet);
    EXPECT_EQ(scripts[0].seen, (std::vector<std::string>{"init", "setactive", "killactive", "apply(ok)"}));
}

} // namespace

TEST_F(PropertySheetTest, AWizardStepsWhereItsPagesSayAndFinishes) {
    // Three pages, the last with the first one's template.
    PageScript wiz[3];
    PROPSHEETPAGE pages[3] = {};
    const int templates[3] = {IDD_PAGE_ONE, IDD_PAGE_TWO, IDD_PAGE_ONE};
    // The scripts are local because the fixture has only two. They outlive the sheet, as
    // PropertySheet below returns after the wizard has closed.
    for (int i = 0; i < 3; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGE);
        pages[i].dwFlags = PSP_HASHELP;
        pages[i].hInstance = Self();
        pages[i].pszTemplate = MAKEINTRESOURCEA(templates[i]);
        pages[i].pfnDlgProc = PageProc;
        pages[i].lParam = reinterpret_cast<LPARAM>(&wiz[i]);
    }
    PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD;
    header.hwndParent = owner;
    header.pszCaption = "New document";
    header.nPages = 3;
    header.ppsp = pages;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND sheet = loop.window;
        auto shown = [&](int id) { return IsWindowVisible(GetDlgItem(sheet, id)) != FALSE; };
        auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(sheet, id)) != FALSE; };
        HWND first = PropSheet_GetCurrentPageHwnd(sheet);
        // No tabs, no OK or Apply; Back is off on the first page.
        EXPECT_FALSE(shown(IDC_PS_TABCONTROL));
        EXPECT_FALSE(shown(IDOK));
        EXPECT_FALSE(shown(IDC_PS_APPLYNOW));
        EXPECT_TRUE(shown(IDC_PS_BACK));
        EXPECT_FALSE(enabled(IDC_PS_BACK));
        EXPECT_TRUE(shown(IDC_PS_NEXT) && enabled(IDC_PS_NEXT));
        EXPECT_FALSE(shown(IDC_PS_FINISH));
        // -1 stays.
        wiz[0].wizNext = -1;
        // The refused step leaves "next" in the list with no killactive after it: the page is
        // asked about the step before it is told to go.
        Press(sheet, IDC_PS_NEXT);
        EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), first);
        wiz[0].wizNext = 0;
        Press(sheet, IDC_PS_NEXT);
        EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet), first);
        Press(sheet, IDHELP);
        // F1 does the same as the Help button, which gives the second page its two "help" entries
        // in a row.
        driver.PressKey(VK_F1);
        Press(sheet, IDC_PS_NEXT);
        // The last page: Finish in Next's place.
        EXPECT_TRUE(enabled(IDC_PS_BACK));
        EXPECT_FALSE(shown(IDC_PS_NEXT));
        EXPECT_TRUE(shown(IDC_PS_FINISH) && enabled(IDC_PS_FINISH));
        driver.SaveSnapshot(sheet, kntest::ScratchFolder("snapshots") + "/wizard.png");
        // A template id jumps: back to the first page, past the second.
        wiz[2].wizBack = IDD_PAGE_ONE;
        // The first and last pages share this template id, so the jump must settle on the first
        // match, page 0, and not stay on the page it came from.
        Press(sheet, IDC_PS_BACK);
        EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), first);
        EXPECT_FALSE(enabled(IDC_PS_BACK));
        // Two steps lead from page 0 to the last page again. The pages already exist, so they hear
        // setactive without a new init.
        Press(sheet, IDC_PS_NEXT);
        Press(sheet, IDC_PS_NEXT);
        // A page that refuses to finish keeps the wizard.
        wiz[2].wizFinish = TRUE;
        Press(sheet, IDC_PS_FINISH);
        EXPECT_TRUE(IsWindowVisible(sheet));
        // The page's own buttons and finish text.
        PropSheet_SetFinishText(sheet, "Make it");
        EXPECT_FALSE(shown(IDC_PS_BACK));
        char text[32] = {0};
        GetDlgItemTextA(sheet, IDC_PS_FINISH, text, sizeof text);
        EXPECT_STREQ(text, "Make it");
        wiz[2].wizFinish = 0;
        Press(sheet, IDC_PS_FINISH);
    });
    EXPECT_EQ(PropertySheet(&header), 1);
    // The first "next" is the refused one, the second leads on, and the setactive after it comes
    // from the jump back.
    EXPECT_EQ(wiz[0].seen, (std::vector<std::string>{"init", "setactive", "next", "next", "killactive", "setactive",
                                                     "next", "killactive"}));
    EXPECT_EQ(wiz[1].seen, (std::vector<std::string>{"init", "setactive", "help", "help", "next", "killactive",
                                                     "setactive", "next", "killactive"}));
    // "finish" stands twice, once refused and once accepted, and no killactive comes before the
    // wizard ends.
    EXPECT_EQ(wiz[2].seen, (std::vector<std::string>{"init", "setactive", "back", "killactive", "setactive",
                                                     "finish", "finish"}));
}

// A page that answers -1 to PSN_SETACTIVE is not shown: the page that was
// stays, with its buttons, and hears that it is active again.
TEST_F(PropertySheetTest, AWizardPageThatRefusesToShowKeepsThePageBefore) {
    scripts[1].setActive = -1;
    const INT_PTR result = Run(
        [&](HWND sheet) {
            HWND first = PropSheet_GetCurrentPageHwnd(sheet);
            Press(sheet, IDC_PS_NEXT);
            EXPECT_EQ(PropSheet_GetCurrentPageHwnd(sheet), first);
            EXPECT_TRUE(IsWindowVisible(first));
            // The second page would have Back enabled; still disabled, it shows that the buttons
            // were set for the first page again.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDC_PS_BACK)));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet, IDC_PS_NEXT)));
            scripts[1].setActive = 0;
            Press(sheet, IDC_PS_NEXT);
            EXPECT_NE(PropSheet_GetCurrentPageHwnd(sheet), first);
            EXPECT_FALSE(IsWindowVisible(first));
            Press(sheet, IDCANCEL);
        },
        PSH_WIZARD);
    EXPECT_EQ(result, 0);
    // The first page is left before the second is asked, so the refusal gives it a setactive of
    // its own. On cancel it hears only reset, as the question goes to the current page.
    EXPECT_EQ(scripts[0].seen, (std::vector<std::string>{"init", "setactive", "next", "killactive", "setactive",
                                                         "next", "killactive", "reset"}));
    // One init but two setactives: the page was made at the refused attempt and kept for the next.
    EXPECT_EQ(scripts[1].seen, (std::vector<std::string>{"init", "setactive", "setactive", "querycancel", "reset"}));
}

TEST_F(PropertySheetTest, AWizardPageSetsTheButtons) {
    const INT_PTR result = Run(
        [&](HWND sheet) {
            // The flags describe the whole row. Back is enabled although this is the first page,
            // and a disabled Finish takes Next's place.
            SendMessage(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDC_PS_BACK)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDC_PS_NEXT)));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet, IDC_PS_FINISH)));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDC_PS_FINISH)));
            // Nothing carries over from the message before: Back is not named, so it is disabled,
            // and Next returns in place of Finish.
            SendMessage(sheet, PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDC_PS_BACK)));
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(sheet, IDC_PS_NEXT)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDC_PS_FINISH)));
            Press(sheet, IDCANCEL);
        },
        PSH_WIZARD);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(scripts[0].seen, (std::vector<std::string>{"init", "setactive", "querycancel", "reset"}));
}

TEST_F(PropertySheetTest, APageOfAnotherModuleComesFromItsResources) {
    HMODULE module = LoadLibrary(KN_TEST_PLUGIN);
    ASSERT_NE(module, nullptr);
    PROPSHEETPAGE pages[2] = {};
    for (int i = 0; i < 2; ++i) {
        pages[i].dwSize = sizeof(PROPSHEETPAGE);
        pages[i].pfnDlgProc = PageProc;
        pages[i].lParam = reinterpret_cast<LPARAM>(&scripts[i]);
    }
    // A page's template is looked up in the module its own hInstance names, so one sheet can mix
    // pages of several modules.
    pages[0].hInstance = module;
    pages[0].pszTemplate = MAKEINTRESOURCEA(100);
    pages[1].hInstance = Self();
    pages[1].pszTemplate = MAKEINTRESOURCEA(IDD_PAGE_ONE);
    PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.hwndParent = owner;
    header.nPages = 2;
    header.ppsp = pages;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND sheet = loop.window;
        char text[64] = {0};
        GetDlgItemTextA(PropSheet_GetCurrentPageHwnd(sheet), 1000, text, sizeof text);
        EXPECT_STREQ(text, "A page of another module");
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        // No PSP_USETITLE here, so the tab text is the caption in the plug-in's template.
        SendMessage(PropSheet_GetTabControl(sheet), TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(text, "From the plug-in");
        // The page is a plain child, not a captioned window.
        EXPECT_FALSE(GetWindowLongA(PropSheet_GetCurrentPageHwnd(sheet), GWL_STYLE) & WS_CAPTION);
        Press(sheet, IDCANCEL);
    });
    EXPECT_EQ(PropertySheet(&header), 0);
    // A template the module does not have: the sheet cannot be made.
    pages[0].pszTemplate = MAKEINTRESOURCEA(999);
    // No modal handler is set for this call: it fails before there is a sheet to operate. The -1
    // differs from the 0 of a cancelled sheet.
    EXPECT_EQ(PropertySheet(&header), -1);
    // Unloaded last, because both calls read the first page's template from this module.
    FreeLibrary(module);
}
