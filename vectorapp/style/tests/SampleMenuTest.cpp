// The default-style sample on the tool panel: its right-click menu (when
// Apply to Selected Objects is offered, what it does and how it undoes),
// its Properties and a style dropped on it reaching the other panels.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/AfxMsg.h"
#include "platform/mfc/CMenu.h"
#include "platform/suite/zfccomm/Messages.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/VxBars.h"
#include "vectorapp/document/VxNotify.h"
#include "vectorapp/document/VxSettings.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/resources/VxStyleRes.h"
#include "vectorapp/style/AttributePage.h"
#include "vectorapp/style/StyleItem.h"
#include "vectorapp/style/StylePSheet.h"
#include "vectorapp/style/StylePropertiesDlg.h"
#include "vectorapp/tools/Tool.h"
#include "vectorapp/view/tests/UndoFixture.h"

namespace {

// The tests share state that outlives a single test: the default style, the bar observer hook, the
// injected memory figure and the selected tool. TearDown puts each of them back, so a test may
// change them freely.
class SampleMenuTest : public UndoTest {
public:
    void SetUp() override {
        UndoTest::SetUp();
        // A copy, taken before a test can write through the reference that VxDefaultStyle returns.
        savedStyle = VxDefaultStyle();
        frame->ShowControlBar(&frame->m_wndEditTool, TRUE, FALSE);
        driver.PumpUntilIdle();
        // Listens to the notices sent to the bars and keeps those about the default style. The
        // lambda holds this fixture's pointer, so the hook must be cleared before the fixture is
        // destroyed.
        VxBarObserverHook() = [this](const char* bar, unsigned code, WPARAM, LPARAM lParam) {
            if (code == VXN_DEFSTYLECHANGE)
                heard.push_back({bar, lParam});
        };
    }
    void TearDown() override {
        // Cleared first, so that restoring the style and switching the tool below cannot reach the
        // recorder.
        VxBarObserverHook() = nullptr;
        VxDefaultStyle() = savedStyle;
        // Ends the memory injection even when a failed assertion left the test before its own
        // reset.
        zlInjectMemAvailable(-1);
        VxTools().fnSelectTool(VXTOOL_OBJECT);
        UndoTest::TearDown();
    }
    CEditTool& Panel() { return frame->m_wndEditTool; }
    // A right click in the middle of the sample's view; the handler acts on
    // the popup menu it opens.
    void RightClickSample(std::function<void(kn::ModalLoop&)> onMenu) {
        // Set by the modal handler and checked at the end, so a click that opens no menu fails
        // here. The handler refers to this local, which works because the menu runs inside Click
        // or PumpUntilIdle, before the function returns. The onMenu callback has to end the menu,
        // by choosing an item or cancelling.
        bool shown = false;
        driver.OnModal([&, onMenu](kn::ModalLoop& loop) {
            shown = loop.kind == kn::ModalKind::PopupMenu;
            onMenu(loop);
        });
        CWnd* sampleView = Panel().m_sample.fnGetView();
        ASSERT_NE(sampleView, nullptr);
        CRect rc;
        sampleView->GetClientRect(&rc);
        driver.Click(sampleView->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y, kn::TestDriver::RightButton);
        driver.PumpUntilIdle();
        EXPECT_TRUE(shown) << "no popup menu";
    }
    // Whether each of the menu's two commands is enabled.
    static std::vector<bool> States(HMENU menu) {
        // The answers come in the order Apply, Properties. GetMenuState gives -1 for a command the
        // menu lacks; that has all bits set, so a missing command reads as disabled.
        std::vector<bool> on;
        for (UINT id : {UINT(ID_VX_SAMPLE_APPLY), UINT(ID_VX_SAMPLE_PROPERTIES)})
            on.push_back((::GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0);
        return on;
    }
    // A default style no fixture object has.
    static void DistinctDefault() {
        // Writes straight into the application's default style and sends no notice to the bars.
        // The fixture's saved copy brings the old style back.
        CzStyle& def = VxDefaultStyle();
        def.m_FillColor.m_nType = 1;
        def.m_FillColor.m_PureColor = RGB(11, 22, 33);
        def.m_dLineWidth = 4.25;
    }
    // Returns a copy of the style the object has at its current time, so a later change to the
    // document does not alter it.
    CzStyle StyleOf(int i) { return *doc->m_objs.fnGetObj(i)->fnGetStyle(doc->m_objs.fnGetObj(i)->fnGetCurTime()); }

    // One default-style notice: the bar it went to and its lParam, which the tests compare with
    // the address of the default style.
    struct Heard {
        std::string bar;
        LPARAM lParam;
    };
    // In order of arrival; the drop test checks the order as well as the names.
    std::vector<Heard> heard;
    CzStyle savedStyle;
};

TEST_F(SampleMenuTest, ApplyIsOfferedOnlyForASelectionTheStyleCanGoTo) {
    // The selection lists object indexes in the fixture's document, and the time is where the
    // document is moved first. Neighbouring rows differ in one respect: the envelope tool refuses
    // {0, 5} but accepts {5}, and object 0 is refused at 0.5 but accepted at 1.0.
    struct Case {
        const char* what;
        int tool;
        std::vector<int> selection;
        double time;
        bool apply;
    } cases[] = {
        {"nothing selected", VXTOOL_OBJECT, {}, 0.0, false},
        {"two objects at time 0", VXTOOL_OBJECT, {0, 5}, 0.0, true},
        {"a group member", VXTOOL_OBJECT, {3, 5}, 0.0, false},
        {"the tool has no selection of its own", VXTOOL_ENVELOPE, {0, 5}, 0.0, false},
        {"the tool's one object", VXTOOL_ENVELOPE, {5}, 0.0, true},
        {"between the top object's keys", VXTOOL_OBJECT, {0}, 0.5, false},
        {"at the top object's key", VXTOOL_OBJECT, {0}, 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VxTools().fnSelectTool(c.tool);
        ASSERT_TRUE(doc->m_objs.fnGoTo(c.time));
        // The selection comes last, so neither the tool change nor the move in time can act on it.
        Select(c.selection);
        EXPECT_EQ(VxCanApplyDefaultStyle() != FALSE, c.apply);
        // Stays empty if no menu opens, and then cannot equal the two-element vector expected
        // below.
        std::vector<bool> states;
        RightClickSample([&](kn::ModalLoop& loop) {
            states = States(loop.menu);
            driver.CancelMenu();
        });
        // Properties is expected to be enabled in each row; just Apply depends on the selection,
        // the tool and the time. The menu must agree with VxCanApplyDefaultStyle.
        EXPECT_EQ(states, (std::vector<bool>{c.apply, true}));
    }
    // A right click elsewhere on the panel does not open the sample's menu.
    int sampleMenus = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        // Another popup may open here, so the menu is recognised by its content: GetMenuState
        // returns -1 when it has no Apply command.
        if (loop.kind == kn::ModalKind::PopupMenu && loop.menu &&
            ::GetMenuState(loop.menu, ID_VX_SAMPLE_APPLY, MF_BYCOMMAND) != UINT(-1))
            ++sampleMenus;
        driver.CancelMenu();
    });
    driver.Click(Panel().m_hWnd, 2, 2, kn::TestDriver::RightButton);
    driver.PumpUntilIdle();
    EXPECT_EQ(sampleMenus, 0);
}

TEST_F(SampleMenuTest, TheStatusBarFollowsTheHighlightedCommand) {
    frame->m_wndStatusBar.ShowWindow(SW_SHOW);
    // Puts the idle text in the pane first, so that it can be read as the baseline for the
    // comparisons below.
    frame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
    const std::string idle(frame->m_wndStatusBar.GetPaneText(0));
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(IDR_STYLE_SAMPLE_POPUP));
    // The popup is the first submenu of the loaded menu resource. WM_MENUSELECT carries the handle
    // of the menu that holds the item, hence the submenu's handle and not the outer one.
    const LPARAM hmenu = reinterpret_cast<LPARAM>(menu.GetSubMenu(0)->GetSafeHmenu());
    // A command with a prompt shows it; one without clears the pane.
    Panel().SendMessage(WM_MENUSELECT, MAKEWPARAM(457, 0), hmenu);
    EXPECT_EQ(std::string(frame->m_wndStatusBar.GetPaneText(0)),
              "Set a path for a selection to follow and how it changes as the project progresses");
    Panel().SendMessage(WM_MENUSELECT, MAKEWPARAM(ID_VX_SAMPLE_APPLY, 0), hmenu);
    EXPECT_EQ(std::string(frame->m_wndStatusBar.GetPaneText(0)), idle);
    // Shows a prompt again, so that closing the menu has something to remove. Without it the last
    // check would pass even if the close were ignored.
    Panel().SendMessage(WM_MENUSELECT, MAKEWPARAM(457, 0), hmenu);
    // The menu closing.
    Panel().SendMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    // A flags word of 0xFFFF with a null menu handle is how Windows reports that the menu has
    // closed.
    EXPECT_EQ(std::string(frame->m_wndStatusBar.GetPaneText(0)), idle);
    menu.DestroyMenu();
}

TEST_F(SampleMenuTest, ApplyGivesTheSelectionTheDefaultStyleAsOneUndoStep) {
    DistinctDefault();
    Select({0, 5});
    // The document's state before the change, used for the low-memory check and again as the undo
    // target.
    const Bytes s0 = S();
    const int records = doc->m_undoMgr.fnGetUndoCount();
    // Too little memory: nothing changes, nothing is recorded.
    zlInjectMemAvailable(0x80000 - 1);
    // The injected figure is 524287, one below 0x80000. The command can still be chosen from the
    // menu, so the memory test is made when the command runs and not when the menu is built.
    RightClickSample([&](kn::ModalLoop&) { EXPECT_TRUE(driver.ChooseMenuItem(ID_VX_SAMPLE_APPLY)); });
    EXPECT_EQ(S(), s0);
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), records);
    EXPECT_FALSE(doc->IsModified());
    zlInjectMemAvailable(-1);

    RightClickSample([&](kn::ModalLoop& loop) {
        EXPECT_TRUE(driver.SaveSnapshot(loop.window, kntest::ScratchFolder("bars") + "/sample-menu.png"));
        EXPECT_TRUE(driver.ChooseMenuItem(ID_VX_SAMPLE_APPLY));
    });
    for (int i : {0, 5}) {
        EXPECT_EQ(StyleOf(i).m_FillColor.m_PureColor.m_crColor, RGB(11, 22, 33)) << i;
        EXPECT_DOUBLE_EQ(StyleOf(i).m_dLineWidth, 4.25) << i;
    }
    // Object 1 is outside the selection. DistinctDefault picks a width that no fixture object has,
    // so finding 4.25 here would mean that the style had spread.
    EXPECT_NE(StyleOf(1).m_dLineWidth, 4.25) << "an unselected object keeps its style";
    EXPECT_TRUE(doc->IsModified());
    // Two objects change but the undo count rises by one, so a single undo takes both back.
    EXPECT_EQ(doc->m_undoMgr.fnGetUndoCount(), records + 1);
    // The second argument is evaluated before the call, so it holds the state after Apply and
    // serves as the redo target.
    ExpectUndoRedo(s0, S());
}

TEST_F(SampleMenuTest, PropertiesOkMakesTheDefaultStyleAndCancelKeepsIt) {
    struct Case {
        int button;
        bool changes;
    } cases[] = {{IDCANCEL, false}, {IDOK, true}};
    // The check below reads a cap of 2 as "the dialog changed the default". That works only if the
    // style starts with another cap.
    ASSERT_NE(savedStyle.m_nLineCap, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Each pass starts again from the saved style and a letter sample, so what one button did
        // cannot carry over to the next.
        VxDefaultStyle() = savedStyle;
        Panel().m_sample.fnSetSampleType(VXSAMPLE_LETTER);
        Panel().m_sample.fnSetSampleChar('A');
        heard.clear();
        std::string name;
        auto onDialog = [&](kn::ModalLoop& loop) {
            char text[64] = {};
            ::GetDlgItemTextA(loop.window, IDC_SP_NAME, text, sizeof text);
            name = text;
            ::SendMessageA(::GetDlgItem(loop.window, IDC_SP_SQUARE), BM_CLICK, 0, 0);
            // A flat cap on the dialog's General page.
            auto* dlg = dynamic_cast<CStylePropertiesDlg*>(CWnd::FromHandle(loop.window));
            // FromHandle gives back the dialog's own C++ object because that object is attached to
            // the window. For a window without one it would give a plain temporary CWnd, and the
            // cast would yield null.
            ASSERT_NE(dlg, nullptr);
            CObjStylePage* general = dlg->fnGetSheet()->fnGetPage(0);
            ::SendMessageA(general->GetDlgItem(IDC_GEN_CAP_FLAT)->m_hWnd, BM_CLICK, 0, 0);
            driver.PumpUntilIdle();
            ::SendMessageA(::GetDlgItem(loop.window, c.button), BM_CLICK, 0, 0);
        };
        RightClickSample([&](kn::ModalLoop&) {
            // The dialog's handler is registered from inside the menu's handler, before the
            // command is chosen, because choosing it is what opens the dialog.
            driver.OnModal(onDialog);
            EXPECT_TRUE(driver.ChooseMenuItem(ID_VX_SAMPLE_PROPERTIES));
        });
        EXPECT_EQ(name, "Style");
        EXPECT_EQ(VxDefaultStyle().m_nLineCap == 2, c.changes);
        EXPECT_EQ(Panel().m_sample.fnGetSampleType(nullptr), c.changes ? VXSAMPLE_SQUARE : VXSAMPLE_LETTER);
        // The host and the view inside it both report a sample type, and the two must agree after
        // either button.
        EXPECT_EQ(Panel().m_sample.fnGetView()->m_nSampleType, c.changes ? VXSAMPLE_SQUARE : VXSAMPLE_LETTER);
        int toStylePanel = 0;
        for (const Heard& h : heard)
            toStylePanel += h.bar == "style" && h.lParam == reinterpret_cast<LPARAM>(&VxDefaultStyle());
        // The lParam has to be the address of the default style itself, not of a copy. OK tells
        // the style panel once; Cancel tells it nothing.
        EXPECT_EQ(toStylePanel, c.changes ? 1 : 0);
    }
}

TEST_F(SampleMenuTest, AStyleDroppedOnTheSampleReachesTheOtherPanels) {
    CObjStyleCore* pal = VxStylePanel();
    DistinctDefault();
    // With nothing selected the Object Style panel has no object to show, so it can take up the
    // new default.
    Select({});
    // A baseline for the check below, which wants exactly one further load: none would leave the
    // panel stale, two would mean that it was told twice.
    const int loads = pal->m_nLoads;
    // The sample's host hears it from its view and tells the panel.
    Panel().m_sample.SendMessage(WM_VX_STYLEDROP, kStyleSampleViewId, reinterpret_cast<LPARAM>(&VxDefaultStyle()));
    driver.PumpUntilIdle();
    std::vector<std::string> bars;
    for (const Heard& h : heard) {
        EXPECT_EQ(h.lParam, reinterpret_cast<LPARAM>(&VxDefaultStyle()));
        bars.push_back(h.bar);
    }
    EXPECT_EQ(bars, (std::vector<std::string>{"style", "edit"}));
    // The Object Style panel, not being the sender, shows the new default.
    EXPECT_EQ(pal->m_nLoads, loads + 1);
    // No object is behind what the panel shows, so the loaded pointer is null while its style
    // equals the default.
    EXPECT_EQ(pal->m_pLoaded, nullptr);
    EXPECT_EQ(pal->m_style, VxDefaultStyle());
}

} // namespace
