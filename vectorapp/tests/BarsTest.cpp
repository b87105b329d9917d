// The main frame's own bars: the tool panel (its size for the button size,
// the tool buttons, the zoom buttons and its tips), the standard toolbar
// (entries, bitmaps, the display-mode entry), the Toolbars & Panels dialog
// and the floating frames.

#include <gtest/gtest.h>

#include "platform/mfc/CToolBar.h"
#include "platform/user/User.h"
#include "platform/mfc/CDocTemplate.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/document/VxHelpers.h"
#include "vectorapp/document/VxMessages.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/VxView.h"
#include "vector/objects/tests/ZvxTestSupport.h"

namespace {

// Starts the program with its tool panel and standard toolbar visible in a main window of fixed
// size, then checks the bars through their windows. State is changed in the way the program does
// it: a setting or a view's mode is written first and a VXN_ notice is sent to the frame, after
// which the bars are read back. The tests share the frame, the tool list and the user interface
// settings, and BarsDialogTest adds a way to run the dialog that changes those settings.
class BarsTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        // An assertion rather than an expectation, because the lines below use the frame at once.
        ASSERT_TRUE(Start());
        ASSERT_NE(frame, nullptr);
        frame->SetWindowPos(nullptr, 0, 0, 1200, 900, SWP_NOZORDER | SWP_NOACTIVATE);
        frame->ShowControlBar(&frame->m_wndEditTool, TRUE, FALSE);
        frame->ShowControlBar(&frame->m_wndStdTool, TRUE, FALSE);
        driver.PumpUntilIdle();
    }
    void TearDown() override {
        // A test may have installed a hook that refers to its own local variables. These are gone
        // by now, so the hook is cleared before the program shuts down and can send more notices.
        VxBarObserverHook() = nullptr;
        VxAppTest::TearDown();
    }
    CVxView* NewView() {
        // The size is stored before the document is made. OpenDocumentFile with a null name makes
        // a new, empty document, and its view is then the current one.
        CVxDoc::s_nNewWidth = 320;
        CVxDoc::s_nNewHeight = 240;
        app->m_pTemplate->OpenDocumentFile(nullptr);
        driver.PumpUntilIdle();
        return VxCurrentView();
    }
    void SetBigButtons(BOOL big) {
        // The setting is written before the notice goes out, so a bar that reads it while handling
        // the notice finds the new value. The layout is then recalculated, and the queue emptied,
        // before any rectangle is measured.
        VxUIConfig().m_bBigButton = big;
        VxNotifyFrame(nullptr, VXN_BUTTONSIZE, static_cast<WPARAM>(big), 0);
        frame->RecalcLayout();
        driver.PumpUntilIdle();
    }
    // A window's rectangle is given in screen coordinates. It is converted to the parent's client
    // area, so the results don't depend on where the main window stands.
    static CRect ChildRect(CWnd* parent, HWND child) {
        CRect rc;
        ::GetWindowRect(child, &rc);
        parent->ScreenToClient(&rc);
        return rc;
    }
};

TEST_F(BarsTest, ThePanelsSizeAndLayoutFollowTheButtonSize) {
    struct Case {
        // For large buttons the width is 6 + 2 * 32 + 6 = 76. The height is 8 + 150 for the tools,
        // 8 + 21 for the zoom buttons, 8 + 64 for the sample and 8 below, which makes 267. With 24
        // x 22 buttons the same sum gives 60 x 206.
        BOOL big;
        CSize fixed;
        int w, h;
    } cases[] = {{TRUE, CSize(76, 267), 32, 30}, {FALSE, CSize(60, 206), 24, 22}};
    CEditTool& panel = frame->m_wndEditTool;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.big);
        SetBigButtons(c.big);
        EXPECT_EQ(panel.CalcFixedLayout(FALSE, FALSE), c.fixed);
        CRect client;
        panel.GetClientRect(&client);
        EXPECT_EQ(client.Size(), c.fixed);
        // Three square zoom buttons share the width of the two tool columns. The division drops
        // the remainder: 64 / 3 gives 21, so one pixel stays free on the right, while 48 / 3 is
        // exactly 16.
        const int s = 2 * c.w / 3;
        EXPECT_EQ(ChildRect(&panel, panel.m_group.m_hWnd), CRect(6, 8, 6 + 2 * c.w, 8 + 5 * c.h));
        const UINT order[3] = {IDC_VX_ZOOM_IN_BTN, IDC_VX_ZOOM_OUT_BTN, IDC_VX_ACTUAL_BTN};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ChildRect(&panel, ::GetDlgItem(panel.m_hWnd, order[i])),
                      CRect(6 + i * s, 5 * c.h + 16, 6 + (i + 1) * s, 5 * c.h + 16 + s))
                << order[i];
        // The sample is a square as wide as both tool columns and starts 8 pixels below the zoom
        // buttons, at 195 for the large size and 150 for the small one.
        EXPECT_EQ(ChildRect(&panel, panel.m_sample.m_hWnd),
                  CRect(6, 5 * c.h + s + 24, 6 + 2 * c.w, 5 * c.h + s + 24 + 2 * c.w));
        // Buttons in two columns of five, each w x h.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(ChildRect(&panel.m_group, panel.m_group.m_buttons[i].m_hWnd),
                      CRect(CPoint(i < 5 ? 0 : c.w, (i % 5) * c.h), CSize(c.w, c.h)))
                << i;
        driver.SaveSnapshot(panel.m_hWnd, kntest::ScratchFolder("bars") +
                                              (c.big ? "/panel-large.png" : "/panel-small.png"));
    }
}

TEST_F(BarsTest, AToolButtonSelectsItsToolAndTheCurrentOneChangesNothing) {
    CToolBtnGroup& group = frame->m_wndEditTool.m_group;
    ASSERT_TRUE(group.fnSelectTool(VXTOOL_OBJECT));
    // Remembers the number of tool switches so far. A click on the current tool's button must
    // leave it unchanged, which the current tool's id alone could not show.
    const int switches = VxTools().m_nSwitches;
    // Asks the button windows themselves for their state, so a check mark that differs from the
    // group's m_nCurrent would be noticed.
    auto checked = [&](int i) { return ::SendMessageA(group.m_buttons[i].m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED; };
    // A click on the current tool's button: no check change, no switch.
    driver.Click(group.m_buttons[0].m_hWnd);
    driver.PumpUntilIdle();
    EXPECT_EQ(VxTools().m_nSwitches, switches);
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_OBJECT);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(checked(i), i == 0) << i;
    // Another button: checked alone, its tool current, one switch.
    driver.Click(group.m_buttons[8].m_hWnd);
    driver.PumpUntilIdle();
    // The tool ids follow the order of the buttons, so button 8 stands for the first tool's id
    // plus 8.
    EXPECT_EQ(VxTools().fnGetCurToolId(), VXTOOL_OBJECT + 8);
    EXPECT_EQ(VxTools().m_nSwitches, switches + 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(checked(i), i == 8) << i;
    EXPECT_EQ(group.m_nCurrent, 8);
    // Selected by tool id (the view's keys do this); an id without a button fails.
    EXPECT_TRUE(group.fnSelectTool(VXTOOL_OBJECT + 4));
    EXPECT_TRUE(checked(4));
    EXPECT_FALSE(checked(8));
    EXPECT_FALSE(group.fnSelectTool(510));
    EXPECT_FALSE(group.fnSelectTool(499));
}

TEST_F(BarsTest, ZoomButtonsStepOverTheMissingZoomsAndBeepWithoutAView) {
    struct Case {
        UINT button;
        // Negative zooms are reductions and positive ones enlargements, with nothing at -1 and 0.
        // Zooming in from -2 therefore goes straight to 1 and zooming out from 1 goes to -2, while
        // the button for the actual size leads to 1 from either side.
        int from, to;
    } cases[] = {{IDC_VX_ZOOM_IN_BTN, -2, 1},  {IDC_VX_ZOOM_IN_BTN, 1, 2},   {IDC_VX_ZOOM_IN_BTN, -4, -3},
                 {IDC_VX_ZOOM_OUT_BTN, 1, -2}, {IDC_VX_ZOOM_OUT_BTN, 3, 2},  {IDC_VX_ZOOM_OUT_BTN, -2, -3},
                 {IDC_VX_ACTUAL_BTN, 4, 1},    {IDC_VX_ACTUAL_BTN, -5, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(VxNextZoom(c.button, c.from), c.to) << c.button << " from " << c.from;

    // This part must come before NewView, since the beep is the answer to a click without a view.
    const size_t beeps = driver.Beeps().size();
    driver.Click(::GetDlgItem(frame->m_wndEditTool.m_hWnd, IDC_VX_ZOOM_IN_BTN));
    driver.PumpUntilIdle();
    ASSERT_EQ(driver.Beeps().size(), beeps + 1);
    EXPECT_EQ(driver.Beeps().back(), UINT(MB_ICONASTERISK));

    CVxView* view = NewView();
    ASSERT_NE(view, nullptr);
    // Starts at the edge of the gap, so the two clicks cross it in both directions: -2 to 1, then
    // back to -2.
    view->fnSetZoom(-2);
    driver.Click(::GetDlgItem(frame->m_wndEditTool.m_hWnd, IDC_VX_ZOOM_IN_BTN));
    driver.PumpUntilIdle();
    EXPECT_EQ(view->fnGetZoom(), 1);
    driver.Click(::GetDlgItem(frame->m_wndEditTool.m_hWnd, IDC_VX_ZOOM_OUT_BTN));
    driver.PumpUntilIdle();
    EXPECT_EQ(view->fnGetZoom(), -2);
}

TEST_F(BarsTest, WithoutAViewTheSampleMenuOffersOnlyProperties) {
    ASSERT_EQ(VxCurrentView(), nullptr);
    EXPECT_FALSE(VxCanApplyDefaultStyle());
    CEditTool& panel = frame->m_wndEditTool;
    UINT apply = 0, properties = 0;
    bool shown = false;
    // Set before the click because the popup menu runs its own loop until it closes. The item
    // states are read inside, while the menu still exists, and CancelMenu ends the loop.
    driver.OnModal([&](kn::ModalLoop& loop) {
        shown = loop.kind == kn::ModalKind::PopupMenu;
        apply = ::GetMenuState(loop.menu, ID_VX_SAMPLE_APPLY, MF_BYCOMMAND);
        properties = ::GetMenuState(loop.menu, ID_VX_SAMPLE_PROPERTIES, MF_BYCOMMAND);
        driver.CancelMenu();
    });
    const CRect sample = ChildRect(&panel, panel.m_sample.m_hWnd);
    driver.Click(panel.m_sample.m_hWnd, sample.Width() / 2, sample.Height() / 2, kn::TestDriver::RightButton);
    driver.PumpUntilIdle();
    // Without this check, a menu that never opened would leave properties at 0 and the last
    // expectation would pass for the wrong reason.
    ASSERT_TRUE(shown);
    EXPECT_NE(apply & MF_GRAYED, 0u);
    // GetMenuState answers -1 for an item it can't find, and these bits are set in that value, so
    // this also proves that the item is in the menu.
    EXPECT_EQ(properties & (MF_GRAYED | MF_DISABLED), 0u);
}

TEST_F(BarsTest, ThePanelsTipsComeFromTheButtonGroup) {
    CEditTool& panel = frame->m_wndEditTool;
    const CRect group = ChildRect(&panel, panel.m_group.m_hWnd);
    const SIZE b = GetToolButtonSize();
    TOOLINFO ti{};
    // Button 7 (second column, third row).
    const CPoint over(group.left + b.cx + 3, group.top + 2 * b.cy + 3);
    EXPECT_EQ(panel.OnToolHitTest(over, &ti), 457);
    // The tip belongs to the panel's window and not to the group or the button, although the point
    // lies on one of the group's buttons.
    EXPECT_EQ(ti.hwnd, panel.m_hWnd);
    EXPECT_EQ(ti.uId, 457u);
    EXPECT_STREQ(VxString(457), "Set a path for a selection to follow and how it changes as the project progresses\nMoving Path Tool");
}

TEST_F(BarsTest, TheStandardToolbarsEntriesBitmapsAndModeButton) {
    CStdTool& bar = frame->m_wndStdTool;
    ASSERT_EQ(bar.SendMessage(TB_BUTTONCOUNT), CStdTool::kEntries);
    // A 0 stands for a separator. Entry 11, the display mode button, holds 33206 here and changes
    // its id later in the test, so this comparison has to come first.
    const UINT ids[CStdTool::kEntries] = {57600, 57601, 57603, 0, 33104, 33105, 33106, 0, 33101, 33102, 0, 33206,
                                          0, 33112, 33113, 33115, 33114, 0, 35180, 35181, 35182, 0, 57669};
    for (int i = 0; i < CStdTool::kEntries; ++i)
        EXPECT_EQ(bar.GetItemID(i), ids[i]) << i;
    auto entry11 = [&] {
        UINT id = 0, style = 0;
        int image = 0;
        bar.GetButtonInfo(CStdTool::kModeEntry, id, style, image);
        return std::make_pair(id, image);
    };
    EXPECT_EQ(entry11(), std::make_pair(33206u, 8)) << "without a view";

    // Bitmaps 4..7 follow the size and colour.
    struct Look {
        BOOL big, colour;
        // The number is 4, plus 1 for small buttons, plus 2 without colour. Small buttons without
        // colour thus give 4 + 1 + 2 = 7.
        int bitmap;
    } looks[] = {{TRUE, TRUE, 4}, {FALSE, TRUE, 5}, {TRUE, FALSE, 6}, {FALSE, FALSE, 7}};
    for (const Look& l : looks) {
        VxUIConfig().m_bBigButton = l.big;
        VxUIConfig().m_bColorButton = l.colour;
        // Both settings are already stored, so the size notice alone must lead to the final
        // bitmap. The colour notice that follows has to leave it as it is.
        VxNotifyFrame(nullptr, VXN_BUTTONSIZE, static_cast<WPARAM>(l.big), 0);
        EXPECT_EQ(bar.m_nBitmap, l.bitmap);
        EXPECT_EQ(bar.m_sizeButton, l.big ? CSize(32, 30) : CSize(24, 22));
        VxNotifyFrame(nullptr, VXN_BUTTONCOLOR, static_cast<WPARAM>(l.colour), 0);
        EXPECT_EQ(bar.m_nBitmap, l.bitmap);
        frame->RecalcLayout();
        driver.PumpUntilIdle();
        driver.SaveSnapshot(bar.m_hWnd, kntest::ScratchFolder("bars") + "/std-" + std::to_string(l.bitmap) + ".png");
    }

    // A view in preview: 93 from the current view and 70 with wParam set
    // follow its mode; from another sender nothing.
    CVxView* view = NewView();
    ASSERT_NE(view, nullptr);
    view->m_nDisplayMode = VXMODE_PREVIEW;
    // The view is in preview already, but this notice comes from the frame and not from the
    // current view, so the entry must still show the old mode.
    VxNotifyFrame(frame, VXN_VIEWMODE, 0, 0);
    EXPECT_EQ(entry11(), std::make_pair(33206u, 8));
    VxNotifyFrame(view, VXN_VIEWMODE, 0, 0);
    EXPECT_EQ(entry11(), std::make_pair(33214u, 17));
    view->m_nDisplayMode = VXMODE_WIREFRAME;
    // The view is back in wireframe, yet a wParam of 0 must not refresh the button. It keeps the
    // preview's id and image until the same notice comes with 1.
    VxNotifyFrame(view, VXN_VIEWACTIVATE, 0, 0);
    EXPECT_EQ(entry11(), std::make_pair(33214u, 17)) << "70 without wParam";
    VxNotifyFrame(view, VXN_VIEWACTIVATE, 1, 0);
    EXPECT_EQ(entry11(), std::make_pair(33206u, 8));
    // 30: the buttons follow the selection (Cut and Copy need one).
    ASSERT_TRUE(view->GetDocument()->m_objs.fnAddObj(
        zvxtest::MakeObj(zvxtest::Obj({zvxtest::Square(0, 0, 20)}, zvxtest::Filled(0xFF0000))).release(), nullptr));
    ASSERT_TRUE(VxTools().fnSelectTool(VXTOOL_OBJECT));
    // This message takes a command id, not a position in the bar, so separators and the order of
    // entries don't matter here.
    auto enabled = [&](UINT id) { return bar.SendMessage(TB_ISBUTTONENABLED, id) != 0; };
    VxNotifyFrame(view, VXN_SELCHANGE, 0, 0);
    EXPECT_FALSE(enabled(33104));
    EXPECT_FALSE(enabled(33105));
    // Selecting through the object list doesn't refresh the toolbar in this test. The notice on
    // the next line is what makes it look at the selection again.
    view->GetDocument()->m_objs.fnSelectAll();
    VxNotifyFrame(view, VXN_SELCHANGE, 0, 0);
    EXPECT_TRUE(enabled(33104));
    EXPECT_TRUE(enabled(33105));
    view->GetDocument()->m_objs.fnDeselectAll();
    VxNotifyFrame(view, VXN_SELCHANGE, 0, 0);
    EXPECT_FALSE(enabled(33104));
    // 20 switches the tips.
    VxNotifyFrame(nullptr, VXN_TOOLTIPS, 0, 0);
    EXPECT_FALSE(bar.GetBarStyle() & CBRS_TOOLTIPS);
    VxNotifyFrame(nullptr, VXN_TOOLTIPS, 1, 0);
    EXPECT_TRUE(bar.GetBarStyle() & CBRS_TOOLTIPS);
}

// Runs the Toolbars & Panels dialog with a script, then closes it with the
// button (IDOK, "Close") or the caption's close (IDCANCEL).
class BarsDialogTest : public BarsTest {
public:
    void RunDialog(const std::function<void(HWND)>& script, UINT close) {
        // The script has to be in place before the command is sent, because Command returns after
        // the dialog has closed. For the same reason the references it captures stay valid while
        // it runs.
        driver.OnModal([&](kn::ModalLoop& loop) {
            script(loop.window);
            // The button gets a real click. The caption's close is posted instead of sent, so this
            // function returns to the dialog's loop before the dialog ends.
            if (close == IDOK)
                driver.Click(::GetDlgItem(loop.window, IDOK));
            else
                ::PostMessageA(loop.window, WM_COMMAND, IDCANCEL, 0);
        });
        Command(ID_VX_BAR_DIALOG);
        EXPECT_EQ(driver.UnhandledDialogs(), 0);
    }
};

TEST_F(BarsDialogTest, BarsSwitchAtOnceAndToolTipsOnlyOnClose) {
    std::vector<std::pair<unsigned, WPARAM>> heard;
    // Keeps the code together with its wParam, so the test can check both the order of the notices
    // and the new value each one carries.
    VxBarObserverHook() = [&](const char* bar, unsigned code, WPARAM wParam, LPARAM) {
        if (std::string(bar) == "std")
            heard.emplace_back(code, wParam);
    };
    // The starting values are copied and later results are compared with their opposites, so the
    // test works whatever the settings were at the start.
    const BOOL big = VxUIConfig().m_bBigButton, colour = VxUIConfig().m_bColorButton, tips = VxUIConfig().m_bToolTip;
    RunDialog(
        [&](HWND dlg) {
            EXPECT_EQ(::IsDlgButtonChecked(dlg, 1521), BST_CHECKED);
            EXPECT_EQ(::IsDlgButtonChecked(dlg, 1525), BST_CHECKED);
            driver.Click(::GetDlgItem(dlg, 1525)); // the tool panel, hidden at once
            EXPECT_FALSE(frame->m_wndEditTool.IsWindowVisible());
            driver.Click(::GetDlgItem(dlg, 1521));
            EXPECT_FALSE(frame->m_wndStdTool.IsWindowVisible());
            driver.Click(::GetDlgItem(dlg, 1521));
            EXPECT_TRUE(frame->m_wndStdTool.IsWindowVisible());
            driver.Click(::GetDlgItem(dlg, 1528)); // large buttons at once
            EXPECT_EQ(VxUIConfig().m_bBigButton, !big);
            driver.Click(::GetDlgItem(dlg, 1530)); // colour at once
            EXPECT_EQ(VxUIConfig().m_bColorButton, !colour);
            driver.Click(::GetDlgItem(dlg, 1529)); // tool tips: not yet
            // The tick is held by the dialog until it closes. Here it is closed by the caption, so
            // the tick is lost and the setting keeps its old value.
            EXPECT_EQ(VxUIConfig().m_bToolTip, tips);
            driver.SaveSnapshot(dlg, kntest::ScratchFolder("bars") + "/dialog-306.png");
        },
        IDCANCEL);
    EXPECT_EQ(VxUIConfig().m_bToolTip, tips) << "the caption's close leaves the tips";
    // The list has to match exactly. It shows that hiding and showing the bars sent the toolbar
    // none of these notices, and that the tips box, ticked but not confirmed, sent none either.
    const std::vector<std::pair<unsigned, WPARAM>> expected = {{VXN_BUTTONSIZE, WPARAM(!big)},
                                                               {VXN_BUTTONCOLOR, WPARAM(!colour)}};
    EXPECT_EQ(heard, expected);

    heard.clear();
    RunDialog([&](HWND dlg) { driver.Click(::GetDlgItem(dlg, 1529)); }, IDOK);
    // The same tick, this time closed with the button: the setting changes and a single notice
    // tells the toolbar.
    EXPECT_EQ(VxUIConfig().m_bToolTip, !tips);
    EXPECT_EQ(heard, (std::vector<std::pair<unsigned, WPARAM>>{{VXN_TOOLTIPS, WPARAM(!tips)}}));
}

TEST_F(BarsDialogTest, TheSeparatorIsAnEtchedLine) {
    RunDialog(
        [&](HWND dlg) {
            const kn::Surface px = driver.Snapshot(dlg);
            RECT rc;
            ::GetWindowRect(::GetDlgItem(dlg, 1621), &rc);
            RECT outer;
            ::GetWindowRect(dlg, &outer);
            // The snapshot starts at the dialog's outer corner, so both rectangles stay in screen
            // coordinates and are simply subtracted. The point is the middle of the separator's
            // top row, which must be the dark line, with the light line one pixel below.
            const int x = (rc.left + rc.right) / 2 - outer.left, y = rc.top - outer.top;
            EXPECT_EQ(px.Pixel(x, y), kn::PixelFromColorref(::GetSysColor(COLOR_BTNSHADOW)));
            EXPECT_EQ(px.Pixel(x, y + 1), kn::PixelFromColorref(::GetSysColor(COLOR_BTNHIGHLIGHT)));
        },
        IDOK);
}

TEST_F(BarsTest, FloatingFramesStayOnScreenAndGiveTheFocusBack) {
    CEditTool& panel = frame->m_wndEditTool;
    frame->FloatControlBar(&panel, CPoint(300, 200));
    driver.PumpUntilIdle();
    CFrameWnd* floating = panel.GetParentFrame();
    ASSERT_NE(floating, nullptr);
    // While the panel floats, its parent frame is the small window around it. The cast checks that
    // this is the program's own class, whose behaviour the rest of the test depends on.
    auto* mini = dynamic_cast<CVxMiniDockFrameWnd*>(floating);
    ASSERT_NE(mini, nullptr) << "the program's floating frame";
    // Far off screen: the next layout brings an icon's worth back.
    mini->SetWindowPos(nullptr, -2000, -2000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The position is corrected during the layout and not during the move. If an icon is 32 pixels
    // wide, the right edge must come back from far left of the screen to at least 32.
    mini->RecalcLayout();
    CRect rc;
    mini->GetWindowRect(&rc);
    EXPECT_GE(rc.right, ::GetSystemMetrics(SM_CXICON));
    EXPECT_GE(rc.bottom, ::GetSystemMetrics(SM_CYICON));
    // Dragging, it stays where it is.
    mini->m_bDragging = TRUE;
    mini->SetWindowPos(nullptr, -2000, -2000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    mini->RecalcLayout();
    mini->GetWindowRect(&rc);
    EXPECT_EQ(rc.left, -2000);
    mini->m_bDragging = FALSE;
    mini->RecalcLayout();

    // The structure starts with zeros, so the limits of 2048 read below have been filled in by the
    // answer to the message.
    MINMAXINFO mmi{};
    mini->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    EXPECT_EQ(mmi.ptMaxSize.x, 2048);
    EXPECT_EQ(mmi.ptMaxTrackSize.y, 2048);

    // A double click on the caption docks the panel again.
    mini->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    driver.PumpUntilIdle();
    EXPECT_FALSE(panel.IsFloating());
    // One that cannot dock hides.
    frame->FloatControlBar(&frame->m_wndObjStyle, CPoint(400, 300));
    frame->ShowControlBar(&frame->m_wndObjStyle, TRUE, FALSE);
    driver.PumpUntilIdle();
    CFrameWnd* styleFrame = frame->m_wndObjStyle.GetParentFrame();
    // Makes sure the style panel really floats. If its parent were still the main frame, the
    // double click would go to the program's own caption.
    ASSERT_NE(styleFrame, frame);
    styleFrame->SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    driver.PumpUntilIdle();
    EXPECT_FALSE(frame->m_wndObjStyle.IsWindowVisible());
}

} // namespace
