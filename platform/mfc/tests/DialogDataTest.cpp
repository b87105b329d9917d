// Dialogs of the class library: the modal loop, data exchange with its
// checks, modeless child panels, and binding control objects.

#include "platform/mfc/tests/SampleFixture.h"
#include "platform/mfc/tests/sample/SampleDialogs.h"
#include "tests/TestSupport.h"

namespace {

// Plays the user's part in the sample dialogs and compares what the controls show with what the
// dialog's members hold. A callback given to the driver before the blocking call runs once the
// modal loop is up; it reads and changes controls, then has to end the loop so that the call can
// return. Members are checked after that return, when the window is already gone. The frame from
// the fixture is the owner or parent, so its enabled state and its idle notices are part of what
// is tested.
void SetText(CDialog& dlg, int id, const char* text) {
    ::SetWindowTextA(::GetDlgItem(dlg.m_hWnd, id), text);
}

// Reads at most 255 characters, as the last byte of the buffer is kept for the terminator. The
// buffer starts zeroed, so a control without text gives an empty string.
std::string Text(CDialog& dlg, int id) {
    char buf[256] = {};
    ::GetWindowTextA(::GetDlgItem(dlg.m_hWnd, id), buf, sizeof(buf));
    return buf;
}

} // namespace

class DialogDataTest : public SampleTest {};

TEST_F(DialogDataTest, TheControlsShowTheMembersAndOkTakesWhatWasTyped) {
    CSettingsDlg dlg(frame);
    // The dialog has no window yet at this point. The lambda runs only inside DoModal below, which
    // is why it can use dlg.m_hWnd, and it captures by reference because dlg outlives the call.
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_EQ(loop.window, dlg.m_hWnd);
        EXPECT_FALSE(frame->IsWindowEnabled()) << "the owner is disabled";
        EXPECT_EQ(Text(dlg, IDC_COUNT), "10");
        EXPECT_EQ(Text(dlg, IDC_NAME), "clip");
        EXPECT_EQ(Text(dlg, IDC_SCALE), "1.5");
        EXPECT_EQ(Text(dlg, IDC_FRAMES), "25");
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_LOOP), 1u);
        EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_MODE_B), 1u);
        EXPECT_EQ(dlg.SendDlgItemMessage(IDC_KIND, CB_GETCURSEL), 2);
        EXPECT_TRUE(driver.SaveSnapshot(dlg.m_hWnd, kntest::ScratchFolder() + "/mfc-settings.png"));
        // The bound control object has the dialog's edit.
        EXPECT_EQ(dlg.m_editName.m_hWnd, ::GetDlgItem(dlg.m_hWnd, IDC_NAME));
        // The permanent map holds only handles attached to lasting objects, so getting the
        // member's own address shows that the control is really bound to it and not just wrapped
        // for the moment.
        EXPECT_EQ(CWnd::FromHandlePermanent(::GetDlgItem(dlg.m_hWnd, IDC_NAME)), &dlg.m_editName);

        ::SetFocus(::GetDlgItem(dlg.m_hWnd, IDC_COUNT));
        // Ctrl+A selects the "10" already there, so the typed "42" replaces it instead of being
        // added to it.
        driver.PressKey('A', kn::TestDriver::Control);
        driver.Type("42");
        SetText(dlg, IDC_NAME, "take");
        SetText(dlg, IDC_SCALE, "-0.25");
        // Above the signed 32-bit limit of 2147483647 but below the unsigned one of 4294967295, so
        // it comes through only if the field is parsed as unsigned.
        SetText(dlg, IDC_FRAMES, "4000000000");
        driver.Click(::GetDlgItem(dlg.m_hWnd, IDC_LOOP));
        driver.Click(::GetDlgItem(dlg.m_hWnd, IDC_MODE_C));
        dlg.SendDlgItemMessage(IDC_KIND, CB_SETCURSEL, 0);
        // OK comes last because it copies the controls into the members and ends the loop; a
        // change made after it would not be taken.
        driver.Click(::GetDlgItem(dlg.m_hWnd, IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nCount, 42);
    EXPECT_STREQ(dlg.m_strName, "take");
    EXPECT_DOUBLE_EQ(dlg.m_dScale, -0.25);
    EXPECT_EQ(dlg.m_nFrames, 4000000000u);
    // The box was checked at the start, so the single click above turns 1 into 0.
    EXPECT_EQ(dlg.m_nLoop, 0);
    // A radio group is stored as a position counted from 0: IDC_MODE_B stood for 1 at the start,
    // and IDC_MODE_C gives 2.
    EXPECT_EQ(dlg.m_nMode, 2);
    EXPECT_EQ(dlg.m_nKind, 0);
    EXPECT_TRUE(frame->IsWindowEnabled()) << "the owner comes back";
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(DialogDataTest, AFailedCheckShowsItsMessageAndPutsTheFocusOnTheFieldWithTheDialogOpen) {
    // 500 and 0 miss the range 1 to 100 on either side. "12x" and "99999999999" fail earlier,
    // because they do not convert to an integer at all, so they get the message without the range.
    const struct {
        int id;
        const char* text;
        const char* message;
    } cases[] = {
        {IDC_COUNT, "500", "Please enter an integer between 1 and 100."},
        {IDC_COUNT, "0", "Please enter an integer between 1 and 100."},
        {IDC_COUNT, "12x", "Please enter an integer."},
        {IDC_COUNT, "99999999999", "Please enter an integer."},
        {IDC_NAME, "much too long", "Please enter no more than 8 characters."},
        {IDC_SCALE, "fast", "Please enter a number."},
        {IDC_FRAMES, "-1", "Please enter a positive integer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A new dialog for each row starts with valid defaults in the other fields, so only the
        // field under test can raise a message.
        CSettingsDlg dlg(frame);
        // The driver keeps its records from row to row, so the check below is made against the
        // count at this moment.
        size_t boxesBefore = driver.MessageBoxes().size();
        driver.OnModal([&](kn::ModalLoop&) {
            SetText(dlg, c.id, c.text);
            driver.PressKey(VK_RETURN);
            // The message box was answered; the dialog is still there with
            // the focus on the field and its text selected.
            ASSERT_EQ(driver.MessageBoxes().size(), boxesBefore + 1);
            EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
            EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg.m_hWnd, c.id));
            // EM_GETSEL packs the start into the low word and the end into the high word. For
            // "500" a full selection is 0 and 3.
            DWORD sel = static_cast<DWORD>(::SendMessageA(::GetFocus(), EM_GETSEL, 0, 0));
            EXPECT_EQ(LOWORD(sel), 0);
            EXPECT_EQ(HIWORD(sel), std::string(c.text).size());
            // The refused OK left the loop running, so the dialog must be cancelled for DoModal to
            // return.
            driver.PressKey(VK_ESCAPE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        const kn::MessageBoxRecord& box = driver.MessageBoxes().back();
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, "Kinovia Sample");
        EXPECT_TRUE(box.style & MB_ICONEXCLAMATION);
    }
}

TEST_F(DialogDataTest, CancelKeepsEveryMemberAsItWas) {
    CSettingsDlg dlg(frame);
    driver.OnModal([&](kn::ModalLoop&) {
        // The new values would pass the checks, so only the cancelling can keep them out of the
        // members.
        SetText(dlg, IDC_COUNT, "55");
        SetText(dlg, IDC_NAME, "other");
        SetText(dlg, IDC_SCALE, "9");
        driver.Click(::GetDlgItem(dlg.m_hWnd, IDC_LOOP));
        driver.Click(::GetDlgItem(dlg.m_hWnd, IDC_MODE_A));
        driver.Click(::GetDlgItem(dlg.m_hWnd, IDCANCEL));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(dlg.m_nCount, 10);
    EXPECT_STREQ(dlg.m_strName, "clip");
    EXPECT_DOUBLE_EQ(dlg.m_dScale, 1.5);
    EXPECT_EQ(dlg.m_nLoop, 1);
    EXPECT_EQ(dlg.m_nMode, 1);
}

TEST_F(DialogDataTest, TheOwnerHearsOfIdleTimeDuringTheDialogAndAPopupMenuButNotWithNoIdleMessages) {
    const struct {
        const char* what;
        // The fixture is passed in because the table's lambdas capture nothing. Each one starts a
        // modal loop and also ends it from its own callback.
        std::function<void(DialogDataTest&)> run;
        std::vector<UINT> expected;
    } cases[] = {
        {"modal dialog",
         [](DialogDataTest& t) {
             CSettingsDlg dlg(t.frame);
             t.driver.OnModal([&](kn::ModalLoop&) { dlg.EndDialog(IDCANCEL); });
             dlg.DoModal();
         },
         {MSGF_DIALOGBOX}},
        {"DS_NOIDLEMSG",
         [](DialogDataTest& t) {
             CSettingsDlg dlg(t.frame, IDD_SETTINGS_QUIET);
             t.driver.OnModal([&](kn::ModalLoop&) { dlg.EndDialog(IDCANCEL); });
             EXPECT_EQ(dlg.DoModal(), IDCANCEL);
         },
         {}},
        {"popup menu",
         [](DialogDataTest& t) {
             CMenu* pPopup = t.frame->GetMenu()->GetSubMenu(0);
             // A popup menu blocks in a loop of its own, so the callback is registered before
             // TrackPopupMenu here as well.
             t.driver.OnModal([&](kn::ModalLoop& loop) {
                 EXPECT_EQ(loop.kind, kn::ModalKind::PopupMenu);
                 t.driver.CancelMenu();
             });
             pPopup->TrackPopupMenu(TPM_LEFTALIGN, 100, 100, t.frame);
         },
         {MSGF_MENU}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The frame is shared by the rows. Without this the quiet dialog, which expects an empty
        // list, would still see the entry of the row before it.
        frame->m_enterIdle.clear();
        c.run(*this);
        EXPECT_EQ(frame->m_enterIdle, c.expected);
    }
}

TEST_F(DialogDataTest, AModelessChildPanelLivesInsideTheFrameAndKeepsEnterAndEscToItself) {
    CPanelDlg panel;
    ASSERT_TRUE(panel.Create(frame));
    EXPECT_TRUE(panel.GetStyle() & WS_CHILD);
    EXPECT_EQ(::GetParent(panel.m_hWnd), frame->m_hWnd);
    EXPECT_EQ(panel.GetDlgItem(IDC_PANEL_TEXT)->GetWindowTextLength(), 10) << "filled by OnInitDialog";
    EXPECT_TRUE(driver.SaveSnapshot(frame->m_hWnd, kntest::ScratchFolder() + "/mfc-sample-panel.png"));
    ::SetFocus(::GetDlgItem(panel.m_hWnd, IDC_PANEL_TEXT));
    driver.PressKey('A', kn::TestDriver::Control);
    driver.Type("new");
    driver.PressKey(VK_RETURN);
    EXPECT_STREQ(panel.m_strText, "new") << "Enter applied the text through pre-translation";
    driver.PressKey(VK_ESCAPE);
    EXPECT_TRUE(::IsWindowVisible(panel.m_hWnd)) << "Esc does not close the panel";
    // Only the window is destroyed. The panel object lives on the stack, so it remains valid and
    // its cleared handle can be read.
    panel.DestroyWindow();
    EXPECT_EQ(panel.m_hWnd, nullptr);
}

TEST_F(DialogDataTest, AMissingTemplateFailsTheDialogWithoutShowingAnything) {
    CDialog modal(12345u, frame);
    // -1 tells a dialog that could not be created from one ended with IDOK or IDCANCEL.
    EXPECT_EQ(modal.DoModal(), -1);
    CDialog modeless;
    EXPECT_FALSE(modeless.Create(12345u, frame));
    EXPECT_EQ(modeless.m_hWnd, nullptr);
    // A modal dialog disables its owner, so the failing path must not leave the frame disabled.
    EXPECT_TRUE(frame->IsWindowEnabled());
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}
