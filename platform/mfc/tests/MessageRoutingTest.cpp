// Message maps and command routing through the sample program: which
// handler takes a command, notification or message, and how update
// handlers set menu items through CCmdUI.

#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/tests/SampleFixture.h"
#include "platform/mfc/tests/sample/SampleDialogs.h"

namespace {

using Strings = std::vector<std::string>;

// One stimulus and the exact log it must leave. The sample's handlers write to SampleLog(), so
// comparing the whole log shows which handler ran and also that no second one did. An empty list
// means that no handler logged anything.
struct RoutingCase {
    const char* name;
    std::function<void(SampleTest&)> act;
    Strings expected;
};

} // namespace

class RoutingTest : public SampleTest {};

TEST_F(RoutingTest, EachCommandReachesTheHandlerTheMapsGiveIt) {
    // The cases with a result check it inside the action, and the log is compared afterwards in
    // the loop. Numbers are logged in decimal, so the device event 0x8000 appears as 32768.
    const RoutingCase cases[] = {
        {"the derived map's entry wins over the base's",
         [](SampleTest& t) { t.Command(ID_CMD_BOTH); },
         {"both-derived"}},
        {"the base map takes what the derived lacks",
         [](SampleTest& t) { t.Command(ID_CMD_BASE_ONLY); },
         {"base-only"}},
        {"a command range passes the id",
         [](SampleTest& t) { t.Command(ID_CMD_RANGE_FIRST + 2); },
         {"range " + std::to_string(ID_CMD_RANGE_FIRST + 2)}},
        {"an id just past the range is nobody's",
         [](SampleTest& t) { t.Command(ID_CMD_RANGE_LAST + 1); },
         {}},
        {"a control range passes the control's id",
         [](SampleTest& t) { t.driver.Click(::GetDlgItem(t.frame->m_hWnd, IDC_OPTION_FIRST + 1)); },
         {"option " + std::to_string(IDC_OPTION_FIRST + 1)}},
        {"a reflected click reaches the button's own object, not the parent",
         [](SampleTest& t) { t.driver.Click(t.frame->m_button.m_hWnd); },
         {"reflect-button"}},
        {"a notification reaches its ON_NOTIFY entry",
         [](SampleTest& t) {
             // The header can live on the stack because SendMessage returns only after the handler
             // has finished. The result 5 shows that the handler's answer comes back to the
             // sender.
             NMHDR nm{t.frame->m_notifier.m_hWnd, IDC_NOTIFIER, NM_CLICK};
             EXPECT_EQ(t.frame->SendMessage(WM_NOTIFY, IDC_NOTIFIER, reinterpret_cast<LPARAM>(&nm)), 5);
         },
         {"notify " + std::to_string(IDC_NOTIFIER)}},
        {"a notification reflected to the control's object does not reach the parent's entry",
         [](SampleTest& t) {
             // Same control and id as in the case before; only the code differs. That is enough to
             // lead to another handler, with 6 as its answer.
             NMHDR nm{t.frame->m_notifier.m_hWnd, IDC_NOTIFIER, static_cast<UINT>(NM_DBLCLK)};
             EXPECT_EQ(t.frame->SendMessage(WM_NOTIFY, IDC_NOTIFIER, reinterpret_cast<LPARAM>(&nm)), 6);
         },
         {"reflect-notify"}},
        {"a notification range passes the control's id",
         [](SampleTest& t) {
             HWND option = ::GetDlgItem(t.frame->m_hWnd, IDC_OPTION_FIRST + 3);
             // The control's id is given twice, as wParam and in the header, and the two must
             // agree as they do in a real notification.
             NMHDR nm{option, IDC_OPTION_FIRST + 3, static_cast<UINT>(NM_RCLICK)};
             EXPECT_EQ(t.frame->SendMessage(WM_NOTIFY, IDC_OPTION_FIRST + 3, reinterpret_cast<LPARAM>(&nm)), 4);
         },
         {"notify-range " + std::to_string(IDC_OPTION_FIRST + 3) + " from " +
          std::to_string(IDC_OPTION_FIRST + 3)}},
        {"a notification of another code in that range is nobody's",
         [](SampleTest& t) {
             HWND option = ::GetDlgItem(t.frame->m_hWnd, IDC_OPTION_FIRST);
             // The control lies inside the range, but the entry answers to NM_RCLICK. With
             // NM_DBLCLK nothing is logged and the result is 0.
             NMHDR nm{option, IDC_OPTION_FIRST, static_cast<UINT>(NM_DBLCLK)};
             EXPECT_EQ(t.frame->SendMessage(WM_NOTIFY, IDC_OPTION_FIRST, reinterpret_cast<LPARAM>(&nm)), 0);
         },
         {}},
        {"ON_MESSAGE gets the parameters and gives the result",
         [](SampleTest& t) { EXPECT_EQ(t.frame->SendMessage(WM_SAMPLE_PING, 7, 0), 77); },
         {"ping 7"}},
        {"a registered message finds its entry by number",
         [](SampleTest& t) {
             // The number of a registered message is known only at run time. Registering the same
             // string again gives the same number, so the test can ask for it here.
             UINT msg = ::RegisterWindowMessageA(SAMPLE_REGISTERED_MESSAGE);
             EXPECT_EQ(t.frame->SendMessage(msg, 9, 0), 88);
         },
         {"registered 9"}},
        {"the end of the session reaches its handler with its flag",
         [](SampleTest& t) { t.frame->SendMessage(WM_ENDSESSION, TRUE, 0); },
         {"session ends"}},
        {"a device change gives its event and data and takes the answer",
         [](SampleTest& t) { EXPECT_EQ(t.frame->SendMessage(WM_DEVICECHANGE, 0x8000, 1234), TRUE); },
         {"device change 32768 1234"}},
        {"a disabled command is not carried out", [](SampleTest& t) { t.Command(ID_UPD_ENABLE); }, {}},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one frame and one log; without this, entries of an earlier case would
        // count against the next.
        SampleLog().clear();
        c.act(*this);
        EXPECT_EQ(SampleLog(), c.expected);
    }
}

TEST_F(RoutingTest, ADialogsUnhandledCommandGoesToItsParentThenToTheApplication) {
    // Each row stops one step further along the route from the dialog to its parent to the
    // application. The last row shows that the parent's derived map is searched before its base
    // map.
    const struct {
        UINT id;
        Strings expected;
    } cases[] = {
        {ID_CMD_DIALOG, {"dialog-cmd"}}, // the dialog's own
        {ID_CMD_PARENT, {"parent-cmd"}}, // its parent's
        {ID_CMD_APP, {"app-cmd"}},       // the application's
        {ID_CMD_BOTH, {"both-derived"}}, // the parent's own map before its base's
    };
    CSettingsDlg dlg(frame);
    for (const auto& c : cases) {
        // DoModal does not return until the dialog ends, so the work to do inside it has to be
        // queued first. The callback runs once the modal loop has started and the dialog window
        // exists.
        driver.OnModal([&](kn::ModalLoop&) {
            SampleLog().clear();
            // A zero high word and a zero lParam are the form of a menu command, with no control
            // behind it. The routing is finished when SendMessage returns, so the log can be read
            // at once.
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
            EXPECT_EQ(SampleLog(), c.expected) << c.id;
            // This ends the modal loop; its argument becomes the result of DoModal checked below.
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

TEST_F(RoutingTest, UpdateHandlersSetTheMenuItemsAndAnItemNobodyHandlesIsDisabled) {
    CMenu* pPopup = frame->GetMenu()->GetSubMenu(0);
    ASSERT_NE(pPopup, nullptr);
    // Update handlers run when a popup is about to open. Sending the message by hand runs them
    // without showing the menu, and every state read below is what they left.
    frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(pPopup->m_hMenu), 0);
    auto state = [&](UINT id) { return pPopup->GetMenuState(id, MF_BYCOMMAND); };
    EXPECT_TRUE(state(ID_UPD_ENABLE) & MF_GRAYED);
    EXPECT_TRUE(state(ID_UPD_CHECK) & MF_CHECKED);
    EXPECT_TRUE(state(ID_UPD_RADIO) & MF_CHECKED);
    MENUITEMINFO info{};
    // The structure's size must be set before the call, and the mask limits the request to the
    // item's type.
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    pPopup->GetMenuItemInfo(ID_UPD_RADIO, &info);
    // A radio item is a checked item whose type also has MFT_RADIOCHECK, so the checked state
    // alone would not tell it from an ordinary check mark.
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);
    CString text;
    pPopup->GetMenuString(ID_UPD_TEXT, text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Renamed");
    // Nobody carries out these commands: the items are disabled unless their
    // update handler enables them.
    EXPECT_TRUE(state(ID_UPD_NOHANDLER) & MF_GRAYED);
    // Checking and enabling are independent: this item carries its check mark from above and is
    // still grayed.
    EXPECT_TRUE(state(ID_UPD_CHECK) & MF_GRAYED);
    // Commands with a handler stay enabled, with or without an update handler.
    EXPECT_FALSE(state(ID_CMD_BOTH) & MF_GRAYED);
    EXPECT_FALSE(state(ID_CMD_BASE_ONLY) & MF_GRAYED);
    EXPECT_FALSE(state(ID_CMD_RANGE_FIRST) & MF_GRAYED);
    // One update handler for a range of ids sees each item's own id.
    EXPECT_FALSE(state(ID_CMD_RANGE_FIRST) & MF_CHECKED);
    // The range's first item stays unchecked while the second is checked, so the handler must have
    // told the two ids apart.
    EXPECT_TRUE(state(ID_CMD_RANGE_SECOND) & MF_CHECKED);
}

TEST_F(RoutingTest, DialogControlsFollowTheirUpdateHandlers) {
    // A dialog's controls are offered as CCmdUI objects of their own ids.
    CSettingsDlg dlg(frame);
    driver.OnModal([&](kn::ModalLoop&) {
        // Each window is looked up by its original id before it gets a new one, because GetDlgItem
        // would no longer find it afterwards. The new ids connect existing controls to the frame's
        // command entries, or to none.
        HWND loop = ::GetDlgItem(dlg.m_hWnd, IDC_LOOP);
        ::SetWindowLongA(loop, GWL_ID, ID_UPD_ENABLE);
        HWND cancel = ::GetDlgItem(dlg.m_hWnd, IDCANCEL);
        ::SetWindowLongA(cancel, GWL_ID, ID_UPD_NOHANDLER);
        HWND kind = ::GetDlgItem(dlg.m_hWnd, IDC_KIND);
        ::SetWindowLongA(kind, GWL_ID, ID_UPD_NOHANDLER + 1);
        // The frame is the target asked for update handlers. TRUE also disables controls without a
        // handler, which affects the push button but not the list.
        dlg.UpdateDialogControls(frame, TRUE);
        EXPECT_FALSE(::IsWindowEnabled(loop)) << "its handler disables it";
        EXPECT_FALSE(::IsWindowEnabled(cancel)) << "a push button nobody handles";
        EXPECT_TRUE(::IsWindowEnabled(kind)) << "a list without a handler is left alone";
        ::SetWindowLongA(cancel, GWL_ID, IDCANCEL);
        dlg.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
}
