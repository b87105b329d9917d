// The main frame's menus as they open (Edit's Paste popup, View's zoom
// popups), the prompts of the status bar, the help hit test and the help,
// About and suite commands.

#include <cstring>

#include "platform/kernel/Memory.h"
#include "platform/mfc/AfxRes.h"
#include "platform/suite/z32cfg/Z32Cfg.h"
#include "platform/user/User.h"
#include "vectorapp/document/VxCurrent.h"
#include "vectorapp/document/VxFrameSizes.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxUndo.h"
#include "vectorapp/view/VxView.h"

namespace {

// A window that answers WM_HELPHITTEST with a fixed value.
struct HelpAnswerer {
    // The answer is kept in the window's user data, so two windows of this one class can answer
    // differently at the same time. It is 0 until the constructor has stored a value.
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_HELPHITTEST)
            return static_cast<LRESULT>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        return ::DefWindowProcA(hwnd, message, w, l);
    }
    // A pop-up owned by owner (or by nobody), at screen coordinates.
    HelpAnswerer(HWND owner, RECT r, LRESULT answer) {
        // A second HelpAnswerer registers the same class name again. That call fails without harm,
        // as the first registration with the same procedure stays in force.
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "VxMenusHelpAnswerer";
        ::RegisterClassA(&wc);
        // The rectangle holds edges while the call wants a width and a height: 400 to 450 gives a
        // window 50 wide.
        hwnd = ::CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, owner, nullptr, nullptr, nullptr);
        ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, answer);
    }
    ~HelpAnswerer() { ::DestroyWindow(hwnd); }
    void Answer(LRESULT answer) const { ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, answer); }
    HWND hwnd = nullptr;
};

// The program starts without a document here, because the tests need documents of different sizes,
// and some look at the start menu first.
class MenusTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        ASSERT_TRUE(Start());
    }
    // The tests switch tools, so the shape tool is selected again before the base class shuts
    // down. The check on frame skips this when there is no main window.
    void TearDown() override {
        if (frame)
            VxTools().fnSelectTool(VXTOOL_SHAPE);
        VxAppTest::TearDown();
    }
    // Positions count the popups of the menu that documents share: 0 is File, 1 is Edit and 2 is
    // View.
    HMENU DocMenu(int position) const { return ::GetSubMenu(app->m_pTemplate->m_hMenuShared, position); }
    // Windows sends this message just before a popup shows, so sending it by hand runs the update
    // handlers without a menu on the screen.
    void Open(HMENU popup) {
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    }
    // A missing item gives a state with all bits set and so reads as disabled. Popups have no
    // command ID and must be asked for by position.
    static bool Enabled(HMENU menu, UINT item, UINT by) {
        return !(::GetMenuState(menu, item, by) & (MF_GRAYED | MF_DISABLED));
    }
    std::string Prompt() const { return static_cast<LPCSTR>(frame->m_wndStatusBar.GetPaneText(0)); }
    // Without a line break find returns npos, and substr then gives the whole string.
    static std::string FirstLine(UINT id) {
        const std::string text = VxString(id);
        return text.substr(0, text.find('\n'));
    }
    // The object format on the clipboard (or nothing there).
    void Clipboard(bool objects) {
        ASSERT_TRUE(::OpenClipboard(frame->m_hWnd));
        ::EmptyClipboard();
        // The clipboard owns the block once SetClipboardData has taken it, so the block is not
        // freed here. Its contents do not matter to these tests, only that the format is present.
        if (objects) {
            HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 16);
            ::SetClipboardData(VxObjectFormat(), block);
        }
        ::CloseClipboard();
    }
    // The size is passed through static members, which must be set before the template creates the
    // document. Pumping lets the new windows settle before a test measures them.
    CVxDoc* Doc(int width, int height) {
        CVxDoc::s_nNewWidth = width;
        CVxDoc::s_nNewHeight = height;
        auto* doc = dynamic_cast<CVxDoc*>(app->m_pTemplate->OpenDocumentFile(nullptr));
        driver.PumpUntilIdle();
        return doc;
    }
};

TEST_F(MenusTest, PastePopupFollowsTheClipboardAndStaysOffWhileTextIsEdited) {
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    HMENU edit = DocMenu(1);
    // This makes sure that the popup at position 1 is the one meant, before other positions in it
    // are relied on.
    ASSERT_EQ(::GetMenuItemID(edit, 0), 33101u);
    struct Case {
        const char* name;
        bool objects, editing, paste;
    } cases[] = {
        {"other data only", false, false, false},
        {"objects", true, false, true},
        {"objects while text is edited", true, true, false},
    };
    CVxUndoMgr textManager;
    for (const Case& c : cases) {
        Clipboard(c.objects);
        // Text editing is imitated by a text undo manager on the document together with the text
        // tool, so no real edit has to be started.
        doc->m_pTextUndoMgr = c.editing ? &textManager : nullptr;
        VxTools().fnSelectTool(c.editing ? VXTOOL_TEXT : VXTOOL_SHAPE);
        // Undo starts enabled so that the handlers' own answer shows.
        ::EnableMenuItem(edit, 33101, MF_BYCOMMAND | MF_ENABLED);
        Open(edit);
        EXPECT_EQ(Enabled(edit, 6, MF_BYPOSITION), c.paste) << c.name;
        // Nothing to undo: the view's handler disables Undo, except while
        // text is edited, when nothing but the popup is prepared.
        EXPECT_EQ(Enabled(edit, 33101, MF_BYCOMMAND), c.editing) << c.name;
    }
    // The manager is a local, so the document must let go of it before the test returns.
    doc->m_pTextUndoMgr = nullptr;
}

TEST_F(MenusTest, FitInWindowByListsTheFactorsThatFitFromTheLargestDown) {
    // A small frame fits at every factor: 8x down to 1/8x.
    ASSERT_NE(Doc(40, 30), nullptr);
    HMENU view = DocMenu(2);
    ASSERT_EQ(::GetMenuItemID(view, 0), 33201u);
    Open(view);
    HMENU fitBy = ::GetSubMenu(view, 4);
    ASSERT_NE(fitBy, nullptr);
    // The range counts enlargements as positive and reductions as negative: 8 is 8x and -8 is
    // 1/8x.
    int lowest = 0, highest = 0;
    VxCurrentView()->fnGetFitZoomRange(&lowest, &highest);
    ASSERT_EQ(highest, 8);
    ASSERT_EQ(lowest, -8);
    std::vector<UINT> ids;
    for (int i = 0; i < ::GetMenuItemCount(fitBy); ++i)
        ids.push_back(::GetMenuItemID(fitBy, i));
    // 8 down to 1 gives eight entries and -2 down to -8 gives seven, 15 in all. There is no entry
    // for 0 or -1.
    ASSERT_EQ(ids.size(), 15u);
    // 8 -> 33355 first, 1 -> 33348, -2 -> 33347, -8 -> 33341 last.
    EXPECT_EQ(ids.front(), 33355u);
    // Indexes 7 and 8 are where the list passes from enlargement to reduction. The IDs run on
    // without a gap there although the factor jumps from 1 to -2.
    EXPECT_EQ(ids[7], 33348u);
    EXPECT_EQ(ids[8], 33347u);
    EXPECT_EQ(ids.back(), 33341u);
    char text[32] = {0};
    ::GetMenuStringA(fitBy, 33348, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&1x\tCtrl+1");
    EXPECT_TRUE(Enabled(view, 4, MF_BYPOSITION));
    EXPECT_TRUE(Enabled(view, 1, MF_BYPOSITION)) << "zoom in";
    EXPECT_TRUE(Enabled(view, 2, MF_BYPOSITION)) << "zoom out";
    // Opened again the list is built afresh, not doubled.
    Open(view);
    EXPECT_EQ(::GetMenuItemCount(fitBy), 15);
}

TEST_F(MenusTest, FitInWindowByIsOffWhenNoFactorFitsOrWithoutAView) {
    ASSERT_NE(Doc(720, 480), nullptr);
    HMENU view = DocMenu(2);
    // The main window so small that no child frame fits its client area.
    frame->MoveWindow(0, 0, 120, 90);
    driver.PumpUntilIdle();
    int lowest = 0, highest = 0;
    VxCurrentView()->fnGetFitZoomRange(&lowest, &highest);
    // A highest factor below the lowest is how the view reports that nothing fits.
    ASSERT_LT(highest, lowest);
    Open(view);
    EXPECT_FALSE(Enabled(view, 4, MF_BYPOSITION));
    // The list must be empty too, not just greyed at its parent item.
    EXPECT_EQ(::GetMenuItemCount(::GetSubMenu(view, 4)), 0);
    EXPECT_FALSE(Enabled(view, 33202, MF_BYCOMMAND)) << "Fit in Window";

    // The menu handle belongs to the template, so it can still be opened after the last document
    // has closed.
    Command(ID_VX_CLOSE_ALL);
    ASSERT_EQ(VxCurrentView(), nullptr);
    Open(view);
    EXPECT_FALSE(Enabled(view, 4, MF_BYPOSITION));
}

TEST_F(MenusTest, StatusPromptsOfPopupsItemsAndTheSuitesEntries) {
    // The start menu has to be fetched before a document exists, because the main frame then
    // changes to the documents' menu.
    HMENU startView = ::GetSubMenu(::GetMenu(frame->m_hWnd), 1);
    ASSERT_NE(NewDoc(), nullptr);
    HMENU edit = DocMenu(1), view = DocMenu(2);
    ASSERT_NE(startView, nullptr);
    char suite[260] = {0};
    // The expected prompt is asked of the suite itself, so the test does not depend on its
    // wording.
    ASSERT_GT(z32CfgGetMenuHelp(Z32CFG_FIRST_COMMAND, suite, sizeof suite), 0);
    struct Case {
        const char* name;
        // With MF_POPUP the item is a position in the menu, otherwise it is a command ID: 6 means
        // the seventh entry of Edit, 33120 a command. Flags of 0xFFFF with no menu tell that the
        // menu has closed.
        UINT item, flags;
        HMENU menu;
        std::string prompt;
        UINT helpId;
    } cases[] = {
        {"Paste popup", 6, MF_POPUP, edit, FirstLine(57637), 0},
        {"Zoom In popup", 1, MF_POPUP, view, FirstLine(33301), 0},
        {"Zoom Out popup", 2, MF_POPUP, view, FirstLine(33321), 0},
        {"Fit in Window By popup", 4, MF_POPUP, view, FirstLine(33340), 0},
        {"Color Palette popup", 11, MF_POPUP, view, FirstLine(33223), 0},
        {"the start menu's Color Palette popup", 1, MF_POPUP, startView, FirstLine(33223), 0},
        {"an item", 33120, 0, edit, FirstLine(33120), 33120},
        {"the suite's entry", Z32CFG_FIRST_COMMAND, 0, DocMenu(0), suite, 0},
        {"closed", 0, 0xFFFF, nullptr, "Ready", 0},
    };
    for (const Case& c : cases) {
        // No case expects this value, so a result of 0 shows that the handler cleared the ID and
        // did not just leave it alone.
        app->m_nPendingHelpId = 12345;
        frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(c.item, c.flags), reinterpret_cast<LPARAM>(c.menu));
        EXPECT_EQ(Prompt(), c.prompt) << c.name;
        EXPECT_EQ(app->m_nPendingHelpId, c.helpId) << c.name;
    }
}

TEST_F(MenusTest, TheSuitesEntriesAreInBothMenusAndItsCommandsGoToTheSuite) {
    HMENU start = ::GetMenu(frame->m_hWnd);
    ASSERT_NE(NewDoc(), nullptr);
    ASSERT_NE(::GetMenu(frame->m_hWnd), start);
    // The main frame shows one menu or the other, so the suite's popup has to be in both.
    for (HMENU menu : {start, app->m_pTemplate->m_hMenuShared}) {
        HMENU file = ::GetSubMenu(menu, 0);
        bool found = false;
        // The popup is known by its first command and not by its place. GetSubMenu gives null for
        // plain items, which ends the condition early.
        for (int i = 0; i < ::GetMenuItemCount(file); ++i)
            if (HMENU sub = ::GetSubMenu(file, i); sub && ::GetMenuItemID(sub, 0) == Z32CFG_FIRST_COMMAND)
                found = true;
        EXPECT_TRUE(found);
    }
    Command(Z32CFG_FIRST_COMMAND);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_NE(driver.MessageBoxes().back().text.find("suite"), std::string::npos);
    Command(ID_APP_ABOUT);
    ASSERT_EQ(driver.MessageBoxes().size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(driver.MessageBoxes().back().caption.rfind("About ", 0), 0u);
    EXPECT_EQ(driver.MessageBoxes().back().owner, frame->m_hWnd);
}

TEST_F(MenusTest, HelpContentsAndContextHelpMode) {
    const size_t before = driver.HelpRequests().size();
    Command(ID_VX_HELP_CONTENTS);
    ASSERT_EQ(driver.HelpRequests().size(), before + 1);
    EXPECT_EQ(driver.HelpRequests().back().command, static_cast<UINT>(HELP_FINDER));
    EXPECT_EQ(driver.HelpRequests().back().data, 0u);
    EXPECT_EQ(driver.HelpRequests().back().file, app->fnHelpFile());

    // Context help: the mode runs until a pick (here Esc).
    bool tracking = false;
    // The handler must be waiting before the command, which returns only when the mode has ended.
    // The flag stays false if no loop runs or if it is of another kind.
    driver.OnModal([&](kn::ModalLoop& loop) {
        tracking = loop.kind == kn::ModalKind::Tracking;
        driver.PressKey(VK_ESCAPE);
    });
    Command(ID_CONTEXT_HELP);
    EXPECT_TRUE(tracking);
    // The count is still the one from Help Contents, so leaving the mode with Esc asks for no
    // help.
    EXPECT_EQ(driver.HelpRequests().size(), before + 1);
}

TEST_F(MenusTest, HelpHitTestAnswersAnotherContextOrAsksTheCurrentTool) {
    RECT window{};
    frame->GetWindowRect(&window);
    // Being owned by the main frame keeps this window above it, so the mouse finds it there.
    HelpAnswerer under(frame->m_hWnd, RECT{window.left + 10, window.top + 10, window.left + 60, window.top + 60}, 0);
    // The current tool's option window answers for a tool's button.
    HelpAnswerer options(nullptr, RECT{400, 400, 450, 450}, 0);
    CTool tool(VXTOOL_FREEHAND);
    tool.Attach(options.hwnd);
    // The tool that was registered is kept, so that it can be put back and no pointer to the local
    // one remains.
    CTool* saved = VxTools().fnSetTool(VXTOOL_FREEHAND, &tool);
    VxTools().fnSelectTool(VXTOOL_FREEHAND);
    struct Case {
        const char* name;
        // A tool button's answer is not the result but sends the question on to the current tool:
        // HID_BASE_COMMAND + VXTOOL_SHAPE below leads to the tool's own HID_BASE_CONTROL + 1234. A
        // result of 0 means there is nothing new to show, as when 700 is asked and answered, or
        // when 101 and 102 meet.
        LRESULT answer, toolAnswer;
        UINT requested, result;
    } cases[] = {
        {"another context", HID_BASE_RESOURCE + 700, 0, 101, HID_BASE_RESOURCE + 700},
        {"the context asked for", HID_BASE_RESOURCE + 700, 0, 700, 0},
        {"101 asked, 102 answered", HID_BASE_RESOURCE + 102, 0, 101, 0},
        {"102 asked, 101 answered", HID_BASE_RESOURCE + 101, 0, 102, 0},
        {"102 asked for 700", HID_BASE_RESOURCE + 102, 0, 700, HID_BASE_RESOURCE + 102},
        {"no answer", -1, 0, 101, 0},
        {"a tool's button", HID_BASE_COMMAND + VXTOOL_SHAPE, HID_BASE_CONTROL + 1234, 101,
         HID_BASE_CONTROL + 1234},
        {"a tool's button, the tool silent", HID_BASE_COMMAND + VXTOOL_SHAPE, 0, 101, 0},
    };
    for (const Case& c : cases) {
        under.Answer(c.answer);
        options.Answer(c.toolAnswer);
        // The hit test is given no point, so the pointer has to be over the window beforehand.
        driver.MouseMove(under.hwnd, 20, 20);
        EXPECT_EQ(frame->fnHelpHitTest(c.requested), c.result) << c.name;
    }
    // A window that is not the program's: nothing.
    driver.MouseMove(options.hwnd, 20, 20);
    EXPECT_EQ(frame->fnHelpHitTest(101), 0u);
    // The local tool is deselected first, so it is not the current one when it is replaced.
    VxTools().fnSelectTool(VXTOOL_SHAPE);
    VxTools().fnSetTool(VXTOOL_FREEHAND, saved);
    // The window belongs to options, which destroys it, so the tool has to give up the handle
    // before it goes.
    tool.Detach();
}

} // namespace
