// Commands of the MDI sample: the route through view, document, template,
// child frame, main frame and application; the menus and accelerators that
// follow the active child; update handlers for menus and bars; prompts,
// tool tips and context help.

#include "examples/mfc-mdi-sample/tests/MdiSampleFixture.h"
#include "platform/user/controls/ToolTip.h"

namespace {

// The popup of a menu bar that holds a command, and its index.
HMENU PopupWith(HMENU bar, UINT id, int* index) {
    for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
        HMENU popup = ::GetSubMenu(bar, i);
        if (popup && ::GetMenuState(popup, id, MF_BYCOMMAND) != static_cast<UINT>(-1)) {
            *index = i;
            return popup;
        }
    }
    return nullptr;
}

std::vector<std::string> PopupNames(HMENU bar) {
    std::vector<std::string> names;
    for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
        char text[64] = {0};
        ::GetMenuStringA(bar, i, text, sizeof text, MF_BYPOSITION);
        if (::GetSubMenu(bar, i))
            names.push_back(text);
    }
    return names;
}

HWND VisibleToolTip() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND h, LPARAM lParam) -> BOOL {
            char cls[64] = {0};
            ::GetClassNameA(h, cls, sizeof cls);
            if (std::string(cls) == TOOLTIPS_CLASS && ::IsWindowVisible(h)) {
                *reinterpret_cast<HWND*>(lParam) = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace

class RoutingTest : public MdiSampleTest {
public:
    // The state of a command's menu item as its popup opens (MF_GRAYED,
    // MF_CHECKED bits), or -1 when the frame's menu lacks it.
    UINT MenuState(UINT id) {
        int index = 0;
        HMENU popup = PopupWith(::GetMenu(frame->m_hWnd), id, &index);
        if (!popup)
            return static_cast<UINT>(-1);
        frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(index, FALSE));
        return ::GetMenuState(popup, id, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED);
    }
    CString Pane0() const { return frame->m_wndStatusBar.GetPaneText(0); }
    // The middle of a tool bar button, in the bar's client coordinates.
    CPoint ButtonMiddle(UINT id) const {
        CRect rect;
        frame->m_wndToolBar.GetItemRect(frame->m_wndToolBar.CommandToIndex(id), &rect);
        return rect.CenterPoint();
    }
};

TEST_F(RoutingTest, TheSharedCommandReachesTheFirstHandlerOnTheRoute) {
    struct Case {
        std::set<std::string> on;
        bool withChild;
        std::string taken; // empty: nobody
    };
    const Case cases[] = {
        {{"view", "doc", "template", "child", "frame", "app"}, true, "view"},
        {{"doc", "template", "child", "frame", "app"}, true, "doc"},
        {{"template", "child", "frame", "app"}, true, "template"},
        {{"child", "frame", "app"}, true, "child"},
        {{"frame", "app"}, true, "frame"},
        {{"app"}, true, "app"},
        {{}, true, ""},
        {{"view", "doc", "template", "child", "frame", "app"}, false, "frame"},
        {{"view", "doc", "template", "child", "app"}, false, "app"},
        {{"view", "doc", "template", "child"}, false, ""},
    };
    Command(ID_FILE_NEW);
    CChildFrame* child = ActiveChild();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken + (c.withChild ? " with a child" : " without"));
        if (!c.withChild && child) {
            ActiveDoc()->SetModifiedFlag(FALSE);
            child->SendMessage(WM_CLOSE);
            driver.PumpUntilIdle();
            child = nullptr;
        }
        SharedHandlers() = c.on;
        MdiLog().clear();
        Command(ID_TEST_SHARED);
        EXPECT_EQ(MdiLog(), c.taken.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{c.taken + ":shared"});
    }
}

TEST_F(RoutingTest, EachPlaceTakesItsOwnCommand) {
    Command(ID_FILE_NEW);
    for (UINT id : {ID_TEST_VIEW, ID_TEST_DOC, ID_TEST_CHILD, ID_TEST_FRAME, ID_TEST_APP})
        Command(id);
    EXPECT_EQ(MdiLog(),
              (std::vector<std::string>{"view:view", "doc:doc", "child:child", "frame:frame", "app:app"}));
    EXPECT_EQ(MenuState(ID_TEST_NOBODY), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(MenuState(ID_TEST_VIEW), 0u);
}

TEST_F(RoutingTest, TheActiveChildBringsItsTemplatesMenuAndAccelerators) {
    const std::vector<std::string> frameMenu{"&File", "&View", "&Tools", "&Help"};
    const std::vector<std::string> textMenu{"&File", "&Edit", "&View", "&Tools", "&Window", "&Help"};
    EXPECT_EQ(PopupNames(::GetMenu(frame->m_hWnd)), frameMenu);
    Command(ID_FILE_NEW);
    EXPECT_EQ(PopupNames(::GetMenu(frame->m_hWnd)), textMenu);
    EXPECT_EQ(frame->GetWindowMenuPopup(::GetMenu(frame->m_hWnd)), ::GetSubMenu(::GetMenu(frame->m_hWnd), 4));

    // Ctrl+L is only in the template's table; Ctrl+N in both.
    ActiveView()->SetFocus();
    driver.PressKey('L', kn::TestDriver::Control);
    EXPECT_EQ(ActiveDoc()->m_lines.size(), 2u);
    driver.PressKey('N', kn::TestDriver::Control);
    EXPECT_EQ(ChildCount(), 2);

    for (int i = 0; i < 2; ++i) {
        ActiveDoc()->SetModifiedFlag(FALSE);
        ActiveChild()->SendMessage(WM_CLOSE);
        driver.PumpUntilIdle();
    }
    EXPECT_EQ(PopupNames(::GetMenu(frame->m_hWnd)), frameMenu);
    frame->SetFocus();
    driver.PressKey('L', kn::TestDriver::Control);
    EXPECT_EQ(ChildCount(), 0);
    EXPECT_EQ(MenuState(ID_FILE_SAVE), static_cast<UINT>(-1));
}

TEST_F(RoutingTest, BarsAndMenusAreUpdatedByTheSameHandlers) {
    CToolBar& bar = frame->m_wndToolBar;
    auto buttonStyle = [&](UINT id) { return bar.GetButtonStyle(bar.CommandToIndex(id)); };
    // No document: nobody saves, nobody checks.
    EXPECT_TRUE(buttonStyle(ID_FILE_SAVE) & TBBS_DISABLED);
    EXPECT_TRUE(buttonStyle(ID_TEST_CHECK) & TBBS_DISABLED);
    EXPECT_FALSE(buttonStyle(ID_FILE_NEW) & TBBS_DISABLED);
    // A check box that checks itself stays enabled without a handler.
    // (Handles: the objects of controls without one go at idle time.)
    HWND checkBox = ::GetDlgItem(frame->m_wndDialogBar.m_hWnd, ID_TEST_CHECK);
    ASSERT_NE(checkBox, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(checkBox));

    Command(ID_FILE_NEW);
    EXPECT_FALSE(buttonStyle(ID_FILE_SAVE) & TBBS_DISABLED);
    EXPECT_FALSE(buttonStyle(ID_TEST_CHECK) & (TBBS_DISABLED | TBBS_CHECKED));
    EXPECT_TRUE(::IsWindowEnabled(checkBox));
    EXPECT_EQ(MenuState(ID_TEST_CHECK), 0u);
    Command(ID_TEST_CHECK);
    EXPECT_TRUE(buttonStyle(ID_TEST_CHECK) & TBBS_CHECKED);
    EXPECT_EQ(::SendMessageA(checkBox, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(MenuState(ID_TEST_CHECK), static_cast<UINT>(MF_CHECKED));

    // The child's own dialog bar: the view's and the document's buttons.
    CDialogBar& childBar = ActiveChild()->m_wndChildBar;
    EXPECT_TRUE(childBar.GetDlgItem(ID_TEST_VIEW)->IsWindowEnabled());
    EXPECT_TRUE(childBar.GetDlgItem(ID_TEST_DOC)->IsWindowEnabled());
    MdiLog().clear();
    driver.Click(childBar.GetDlgItem(ID_TEST_DOC)->m_hWnd);
    driver.Click(frame->m_wndDialogBar.GetDlgItem(ID_TEST_FRAME)->m_hWnd);
    driver.Click(bar.m_hWnd, ButtonMiddle(ID_TEST_VIEW).x, ButtonMiddle(ID_TEST_VIEW).y);
    EXPECT_EQ(MdiLog(), (std::vector<std::string>{"doc:doc", "frame:frame", "view:view"}));
}

TEST_F(RoutingTest, PromptsShowInTheFirstPaneAndTipsAfterTheNewline) {
    Command(ID_FILE_NEW);
    EXPECT_EQ(Pane0(), "Ready");
    // A highlighted menu item.
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_TEST_VIEW, MF_HILITE),
                       reinterpret_cast<LPARAM>(::GetMenu(frame->m_hWnd)));
    EXPECT_EQ(Pane0(), "Runs the view's command");
    frame->SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    driver.PumpUntilIdle();
    EXPECT_EQ(Pane0(), "Ready");
    // A string id and a text.
    frame->SendMessage(WM_SETMESSAGESTRING, ID_TEST_DOC);
    EXPECT_EQ(Pane0(), "Runs the document's command");
    frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>("Own text"));
    EXPECT_EQ(Pane0(), "Own text");
    frame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);

    // The mouse resting on a button: its prompt (fly-by) and its tip.
    CPoint at = ButtonMiddle(ID_TEST_VIEW);
    driver.MouseMove(frame->m_wndToolBar.m_hWnd, at.x, at.y);
    driver.Advance(1000);
    EXPECT_EQ(Pane0(), "Runs the view's command");
    HWND tip = VisibleToolTip();
    ASSERT_NE(tip, nullptr);
    char text[64] = {0};
    ::GetWindowTextA(tip, text, sizeof text);
    EXPECT_STREQ(text, "View command");
    // Away from the bars: "Ready" and no tip.
    driver.MouseMove(ActiveView()->m_hWnd, 50, 50);
    driver.Advance(1000);
    EXPECT_EQ(Pane0(), "Ready");
    EXPECT_EQ(VisibleToolTip(), nullptr);
}

TEST_F(RoutingTest, ContextHelpAsksForTheCommandOfTheButtonPicked) {
    Command(ID_FILE_NEW);
    ActiveView()->SetFocus();
    // Context help mode runs until a pick; the pick is a click.
    CPoint at = ButtonMiddle(ID_TEST_VIEW);
    bool tracking = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        tracking = loop.kind == kn::ModalKind::Tracking;
        driver.Click(frame->m_wndToolBar.m_hWnd, at.x, at.y);
    });
    driver.PressKey(VK_F1, kn::TestDriver::Shift);
    EXPECT_TRUE(tracking);
    ASSERT_FALSE(driver.HelpRequests().empty());
    EXPECT_EQ(driver.HelpRequests().back().data, 0x10000u + ID_TEST_VIEW);
    EXPECT_EQ(driver.HelpRequests().back().command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(MdiLog(), std::vector<std::string>{});

    // F1 asks for the help of the window with the focus: the frame's.
    size_t before = driver.HelpRequests().size();
    ActiveView()->SetFocus();
    driver.PressKey(VK_F1);
    ASSERT_EQ(driver.HelpRequests().size(), before + 1);
    EXPECT_EQ(driver.HelpRequests().back().data, 0x20000u + IDR_TEXTTYPE);
}
