// Forms and the application: modal loops, keys and focus, activation, menus,
// exceptions in handlers, pumping inside handlers, minimising.

#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/vcl/tests/VclTest.h"

namespace {

using Log = std::vector<std::string>;
// Posted by a test to itself, so that a check runs from the message loop and not in the middle of
// the handler that asked for it.
constexpr UINT kCheck = WM_USER + 40;

// Holds a shown main form and a dialog that is made but not shown. ShowModal does the showing, and
// it blocks, so what happens inside the dialog goes into a driver.OnModal handler set beforehand.
class ModalTest : public VclTest {
protected:
    void SetUp() override {
        main = Make<TfrmSample>();
        main->Show();
        dialog = Make<TfrmSampleDialog>();
        driver.PumpUntilIdle();
    }
    TfrmSample* main = nullptr;
    TfrmSampleDialog* dialog = nullptr;
};

// Runs the same dialog through each way of ending it, so every round after the first also proves
// that a closed dialog can be shown modally again.
TEST_F(ModalTest, ModalResults) {
    struct Case {
        const char* what;
        // Runs inside the modal loop and has to end it, or ShowModal would not return.
        std::function<void(TfrmSampleDialog*)> act;
        int result;
    } cases[] = {
        {"the OK button", [this](TfrmSampleDialog* d) { vcl.Click(d->btnOK); }, mrOk},
        {"Enter in an edit presses the Default button",
         [this](TfrmSampleDialog* d) {
             // The focus must not be on a button here, because a focused button takes Enter for
             // itself, as a later case shows.
             d->edValue->SetFocus();
             driver.PressKey(VK_RETURN);
         },
         mrOk},
        {"Esc presses the Cancel button",
         [this](TfrmSampleDialog* d) {
             d->lstItems->SetFocus();
             driver.PressKey(VK_ESCAPE);
         },
         mrCancel},
        {"a focused button presses itself with Enter",
         [this](TfrmSampleDialog* d) {
             // Cancel has the focus while OK is the Default button, so mrCancel proves that the
             // focused button goes before the default one.
             d->btnCancel->SetFocus();
             driver.PressKey(VK_RETURN);
         },
         mrCancel},
        {"the close box",
         [this](TfrmSampleDialog* d) {
             // SC_CLOSE is the command Windows itself gives for the close box, so no point on the
             // frame has to be found and clicked.
             SendMessageA(d->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
             driver.PumpUntilIdle();
         },
         mrCancel},
    };
    for (const Case& c : cases) {
        // Starts as true so that the check below fails if the handler never runs.
        bool mainEnabled = true;
        driver.OnModal([&](kn::ModalLoop& loop) {
            EXPECT_EQ(loop.kind, kn::ModalKind::Window);
            EXPECT_EQ(loop.window, dialog->Handle());
            // Must be read in here, since the main form is disabled only while the dialog is
            // modal.
            mainEnabled = IsWindowEnabled(main->Handle()) != FALSE;
            c.act(dialog);
        });
        EXPECT_EQ(dialog->ShowModal(), c.result) << c.what;
        EXPECT_FALSE(mainEnabled) << c.what;
        EXPECT_TRUE(IsWindowEnabled(main->Handle())) << c.what;
        EXPECT_FALSE(dialog->Visible()) << c.what;
    }
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

TEST_F(ModalTest, OnCloseQueryThatRefusesKeepsTheFormWithModalResultZero) {
    int queries = 0;
    // Neither mrNone nor another expected result, so a check that never ran cannot pass for a good
    // one.
    int resultAfterRefusal = -1;
    bool visibleAfterRefusal = false;
    dialog->OnCloseQuery = [&](TObject*, bool& canClose) {
        // The first query makes the count 1, and 1 > 1 refuses; the second makes it 2, which
        // allows the close.
        canClose = ++queries > 1;
        // The form is still busy closing at this point, so its state after the refusal can't be
        // read yet. A posted message is taken up by the modal loop once this handler and its
        // caller are done.
        if (!canClose)
            PostMessageA(dialog->Handle(), kCheck, 0, 0);
    };
    // Sees the posted message as the loop takes it from the queue. Setting handled keeps it from
    // going on to the dialog's window, and other messages pass untouched.
    Application->OnMessage = [&](MSG& msg, bool& handled) {
        if (msg.message != kCheck)
            return;
        handled = true;
        resultAfterRefusal = dialog->ModalResult();
        visibleAfterRefusal = IsWindowVisible(dialog->Handle()) != FALSE;
        // The second click is the one allowed to close, so it is what lets ShowModal return mrOk.
        vcl.Click(dialog->btnOK);
    };
    driver.OnModal([&](kn::ModalLoop&) { vcl.Click(dialog->btnOK); });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    // The handler refers to locals of this test, and Application lives on after it, so it must be
    // taken off before they go.
    Application->OnMessage = nullptr;
    EXPECT_EQ(queries, 2);
    EXPECT_EQ(resultAfterRefusal, mrNone);
    EXPECT_TRUE(visibleAfterRefusal);
}

TEST_F(ModalTest, AModalLoopNestsInsideProcessMessagesOfAnother) {
    auto* inner = Make<TfrmSampleDialog>();
    int innerResult = 0;
    int innerDepth = 0;
    bool outerEnabledDuringInner = true;
    // The click handler does not return until the inner dialog is closed, which puts the second
    // modal loop on top of the first.
    dialog->btnApply->OnClick = [&](TObject*) { innerResult = inner->ShowModal(); };
    driver.OnModal([&](kn::ModalLoop& outer) {
        EXPECT_EQ(outer.depth, 1);
        // Set from inside the outer handler, just before the inner dialog is opened, so that it
        // serves the inner loop.
        driver.OnModal([&](kn::ModalLoop& loop) {
            innerDepth = loop.depth;
            outerEnabledDuringInner = IsWindowEnabled(dialog->Handle()) != FALSE;
            vcl.Click(inner->btnOK);
        });
        // Posted and not sent, so the click waits in the queue until ProcessMessages takes it.
        // That is what makes the inner loop run inside ProcessMessages.
        PostMessageA(dialog->btnApply->Handle(), BM_CLICK, 0, 0);
        Application->ProcessMessages();
        // ProcessMessages comes back only after the inner dialog has closed, so the result is
        // already there, and the outer dialog must be enabled again while its own loop goes on.
        EXPECT_EQ(innerResult, mrOk);
        EXPECT_TRUE(IsWindowEnabled(dialog->Handle()));
        vcl.Click(dialog->btnCancel);
    });
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(innerDepth, 2);
    EXPECT_FALSE(outerEnabledDuringInner);
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
}

TEST_F(ModalTest, OtherFormsAreEnabledAgainAfterAnException) {
    // Set before the dialog opens. ShowModal puts the cursor back to crDefault while the dialog is
    // up and must return the hourglass even when it is left by an exception.
    Screen->SetCursor(crHourGlass);
    // Thrown while the dialog is being closed, this reaches the caller of ShowModal. An exception
    // from a button's click handler, as in the next test, ends in a box instead.
    dialog->OnCloseQuery = [](TObject*, bool&) { throw Exception("cannot close now"); };
    driver.OnModal([&](kn::ModalLoop&) {
        EXPECT_EQ(Screen->Cursor(), crDefault);
        vcl.Click(dialog->btnOK);
    });
    try {
        dialog->ShowModal();
        // Reached only if ShowModal returned normally, which would be the failure.
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "cannot close now");
    }
    EXPECT_TRUE(IsWindowEnabled(main->Handle()));
    // A flag left behind would mean the form still counts as modal; the second ShowModal below
    // proves that it is usable again.
    EXPECT_FALSE(dialog->FormState().Contains(fsModal));
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    // The form can be shown modally again.
    dialog->OnCloseQuery = nullptr;
    // A new handler for the second run, this time with no query in the way.
    driver.OnModal([&](kn::ModalLoop&) { vcl.Click(dialog->btnOK); });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
}

TEST_F(ModalTest, AnExceptionInsideAModalFormShowsOneBoxAndLeavesItUsable) {
    Application->SetTitle("Sample Title");
    dialog->btnApply->OnClick = [](TObject*) { throw Exception("The value is out of range."); };
    driver.OnModal([&](kn::ModalLoop&) {
        vcl.Click(dialog->btnApply);
        // This click can only close the dialog if the loop survived the exception from the click
        // before it.
        vcl.Click(dialog->btnOK);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text, "The value is out of range.");
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Sample Title");
    // The box belongs to the modal dialog, not to the main form, which is disabled at that time.
    EXPECT_EQ(driver.MessageBoxes()[0].owner, dialog->Handle());
}

// --- Exceptions and pumping outside modal loops ---

TEST_F(VclTest, ExceptionsInHandlersShowOneBoxAndThePumpGoesOn) {
    Application->SetTitle("Handler Errors");
    auto* form = Make<TfrmSampleDialog>();
    form->Show();
    // Counts both handlers, so that a missing box is known to come from Abort and not from a click
    // that never arrived.
    int clicks = 0;
    form->btnApply->OnClick = [&](TObject*) {
        ++clicks;
        throw Exception("Disk full");
    };
    form->btnOK->OnClick = [&](TObject*) {
        ++clicks;
        // Raises EAbort, the exception that ends a handler quietly.
        Abort();
    };
    vcl.Click(form->btnApply);
    vcl.Click(form->btnOK);
    // Clicked after both exceptions to see that messages still reach the controls.
    vcl.Click(form->chkOption);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u) << "EAbort shows nothing";
    EXPECT_EQ(driver.MessageBoxes()[0].text, "Disk full");
    EXPECT_EQ(driver.MessageBoxes()[0].caption, "Handler Errors");
    EXPECT_TRUE(form->chkOption->Checked()) << "the form goes on working";
}

TEST_F(VclTest, AHandlerLoopingOverProcessMessagesLetsAnotherButtonsClickRun) {
    auto* form = Make<TfrmSampleDialog>();
    form->Show();
    bool okClicked = false;
    int rounds = 0;
    form->btnOK->OnClick = [&](TObject*) { okClicked = true; };
    form->btnApply->OnClick = [&](TObject*) {
        // Waits in the queue until the loop below pumps, so the OK handler runs while this one is
        // still on the stack.
        PostMessageA(form->btnOK->Handle(), BM_CLICK, 0, 0);
        // The limit of 100 rounds turns a click that never comes into a failed check instead of a
        // test that hangs.
        while (!okClicked && rounds < 100) {
            ++rounds;
            Application->ProcessMessages();
        }
    };
    vcl.Click(form->btnApply);
    EXPECT_TRUE(okClicked);
    EXPECT_LT(rounds, 100);
}

TEST_F(VclTest, MinimizeMakesEveryFormIconicAndRestoreUndoesIt) {
    auto* a = Make<TfrmSample>();
    auto* b = Make<TfrmSamplePreview>();
    a->Show();
    b->Show();
    driver.PumpUntilIdle();
    Application->Minimize();
    driver.PumpUntilIdle();
    EXPECT_TRUE(IsIconic(a->Handle()));
    EXPECT_TRUE(IsIconic(b->Handle()));
    // The form's own property has to agree with what the window reports.
    EXPECT_EQ(a->WindowState(), wsMinimized);
    Application->Restore();
    driver.PumpUntilIdle();
    EXPECT_FALSE(IsIconic(a->Handle()));
    EXPECT_FALSE(IsIconic(b->Handle()));
    EXPECT_EQ(b->WindowState(), wsNormal);
}

TEST_F(VclTest, TwoFormsActivatedInTurnGiveOneChangeEach) {
    auto* a = Make<TfrmSample>();
    auto* b = Make<TfrmSamplePreview>();
    a->Show();
    b->Show();
    driver.PumpUntilIdle();
    std::vector<TCustomForm*> seen;
    // Set after both forms were shown, so their first activations are not in the list. It notes
    // the form that is active at the moment of the call, which must already be the new one.
    Screen->OnActiveFormChange = [&](TObject*) { seen.push_back(Screen->ActiveForm()); };
    SetActiveWindow(a->Handle());
    driver.PumpUntilIdle();
    SetActiveWindow(b->Handle());
    driver.PumpUntilIdle();
    // A click in a control of the inactive form has to activate that form, as a third change.
    vcl.Click(a->edName);
    // The handler holds a reference to the local list, so it comes off before the test ends.
    Screen->OnActiveFormChange = nullptr;
    // Comparing the whole list also catches a change that is reported twice.
    EXPECT_EQ(seen, (std::vector<TCustomForm*>{a, b, a}));
    EXPECT_TRUE(a->Active());
    EXPECT_FALSE(b->Active());
}

// --- Keys ---

class KeysTest : public VclTest {
protected:
    // Leaves the main form shown and pumped, so that keys pressed by a test have an active window
    // to go to.
    void SetUp() override {
        main = Make<TfrmSample>();
        main->Show();
        driver.PumpUntilIdle();
    }
    TfrmSample* main = nullptr;
};

TEST_F(KeysTest, MenuShortcutsRunEnabledItemsBeforeTheControlSeesTheKey) {
    main->edName->SetFocus();
    driver.PumpUntilIdle();
    // The expected log is empty for F9, because the item mnuRun starts out disabled.
    struct Case {
        UINT key;
        UINT modifiers;
        Log log;
    } cases[] = {
        {'O', kn::TestDriver::Control, {"mnuOpenClick"}},
        {'V', kn::TestDriver::Control, {"mnuPasteClick"}},
        {'V', kn::TestDriver::Control | kn::TestDriver::Shift, {"mnuPasteBelowClick"}},
        {VK_F9, 0, {}},
    };
    for (const Case& c : cases) {
        // The form logs from its creation on, and each case adds to the log, so it is emptied
        // before every key.
        main->log.clear();
        driver.PressKey(c.key, c.modifiers);
        EXPECT_EQ(main->log, c.log) << c.key << "/" << c.modifiers;
        EXPECT_EQ(main->edName->Text(), "Sample") << "the edit got no character";
    }
    // Enabled, the item's shortcut works.
    main->mnuRun->SetEnabled(true);
    main->log.clear();
    driver.PressKey(VK_F9);
    EXPECT_EQ(main->log, Log{"mnuRunClick"});
    // A hidden item's does nothing either.
    main->mnuOpen->SetVisible(false);
    main->log.clear();
    driver.PressKey('O', kn::TestDriver::Control);
    EXPECT_TRUE(main->log.empty());
}

TEST_F(KeysTest, AKeyPreviewFormSeesEscFirstAndMaySwallowIt) {
    auto* preview = Make<TfrmSamplePreview>();
    preview->Show();
    // The focus is in the edit, so the order of the two log entries shows whether the form really
    // comes before the control.
    preview->edInput->SetFocus();
    driver.PumpUntilIdle();
    driver.PressKey(VK_ESCAPE);
    EXPECT_EQ(preview->log, (Log{"FormKeyDown:27", "edInputKeyDown:27"}));
    preview->log.clear();
    // With this set the form's handler takes the key, and the edit's handler must not hear of it.
    preview->swallowEscape = true;
    driver.PressKey(VK_ESCAPE);
    EXPECT_EQ(preview->log, Log{"FormKeyDown:27"});
    // Closing asks OnCloseQuery, which may refuse.
    preview->log.clear();
    preview->allowClose = false;
    preview->Close();
    EXPECT_TRUE(preview->Visible());
    preview->allowClose = true;
    preview->Close();
    EXPECT_FALSE(preview->Visible());
    // One query for the refused close and one for the allowed one. The comparison is of the whole
    // log, so nothing else may have been noted.
    EXPECT_EQ(preview->log, (Log{"FormCloseQuery", "FormCloseQuery"}));
}

TEST_F(KeysTest, TabSkipsDisabledAndHiddenControls) {
    auto* d = Make<TfrmSampleDialog>();
    d->Show();
    d->chkOption->SetEnabled(false);
    d->grpChoice->SetVisible(false);
    d->edValue->SetFocus();
    driver.PumpUntilIdle();
    // A radio group is one stop for Tab: the focus enters at this button, and the next Tab leaves
    // the group for the list.
    TWinControl* good = d->radMode->Buttons(1);
    driver.PressKey(VK_TAB);
    EXPECT_EQ(d->ActiveControl(), good);
    // The form's idea of the active control and the real window focus are kept separately, so both
    // are checked.
    EXPECT_EQ(GetFocus(), good->Handle());
    driver.PressKey(VK_TAB);
    EXPECT_EQ(d->ActiveControl(), d->lstItems);
    // Twice back from the list: first to the radio group, then to the edit. The disabled and
    // hidden controls are skipped in this direction too.
    driver.PressKey(VK_TAB, kn::TestDriver::Shift);
    driver.PressKey(VK_TAB, kn::TestDriver::Shift);
    EXPECT_EQ(d->ActiveControl(), d->edValue);
    // Focusing what cannot be focused raises.
    try {
        d->chkOption->SetFocus();
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Cannot focus a disabled or invisible window");
    }
    // The test has changed neither Enabled nor Visible on radA itself; only grpChoice was hidden.
    EXPECT_THROW(d->radA->SetFocus(), EInvalidOperation);
}

TEST_F(KeysTest, ACustomControlWantingArrowsAndCharactersGetsThem) {
    main->canvas->SetFocus();
    driver.PumpUntilIdle();
    driver.PressKey(VK_RIGHT);
    driver.Type("x");
    // 39 is VK_RIGHT and 88 is the key X. Typing a character gives a key down followed by the
    // character, while the arrow gives only the key down.
    EXPECT_EQ(main->canvas->keys, (Log{"down:39", "down:88", "char:x"}));
    EXPECT_EQ(main->ActiveControl(), main->canvas);
    // It does not want Tab: the focus moves on.
    driver.PressKey(VK_TAB);
    EXPECT_NE(main->ActiveControl(), main->canvas);
}

// --- Menus ---

TEST_F(KeysTest, ASubmenusOnClickRunsBeforeItShows) {
    // The Edit menu's handler runs as the submenu opens, and this flag decides whether Undo can
    // then be chosen.
    main->undoEnabled = true;
    EXPECT_TRUE(vcl.ChooseMenuItem(main, "mnuUndo"));
    // FormCreate is still in the log because nothing has cleared it since the form was made.
    EXPECT_EQ(main->log, (Log{"FormCreate", "mnuEditClick", "mnuUndoClick"}));
    main->log.clear();
    main->undoEnabled = false;
    // False as Undo cannot be chosen, yet the log below shows that the submenu's handler ran all
    // the same.
    EXPECT_FALSE(vcl.ChooseMenuItem(main, "mnuUndo"));
    EXPECT_EQ(main->log, Log{"mnuEditClick"});
    EXPECT_TRUE(vcl.ChooseMenuItem(main, "mnuOpen"));
    // Only the last entry is compared, so what opening the menu may have logged before it does not
    // matter.
    EXPECT_EQ(main->log.back(), "mnuOpenClick");
}

TEST_F(KeysTest, ShortCutsAndTheirTexts) {
    struct Case {
        TShortCut shortCut;
        const char* text;
    } cases[] = {
        {ShortCut('O', {ssCtrl}), "Ctrl+O"}, {ShortCut('V', {ssShift, ssCtrl}), "Shift+Ctrl+V"},
        {ShortCut(VK_DELETE, {}), "Del"},    {ShortCut(VK_F9, {}), "F9"},
        {ShortCut('A', {ssAlt}), "Alt+A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutToText(c.shortCut), c.text);
        // Each text must also lead back to the same value, so the two functions are checked
        // against each other.
        EXPECT_EQ(TextToShortCut(c.text), c.shortCut) << c.text;
    }
    // A shortcut is the key code with the modifier flags added to it.
    EXPECT_EQ(ShortCut('O', {ssCtrl}), 'O' + scCtrl);
    // An unknown key name makes the whole text invalid; the Ctrl part alone is not returned.
    EXPECT_EQ(TextToShortCut("Ctrl+Nothing"), 0);
    // The menu shows them after a tab.
    char text[64] = {};
    // Found by its command number, so the test does not depend on where the item stands in the
    // menu.
    GetMenuStringA(main->mnuFile->Handle(), main->mnuPasteBelow->Command(), text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Paste &Below\tShift+Ctrl+V");
}

// --- Showing and closing ---

TEST_F(VclTest, ClosingTheMainFormEndsRun) {
    TfrmSample* main = nullptr;
    Application->CreateForm(main);
    // The first form made through CreateForm becomes the main form, and closing that one is what
    // ends Run.
    ASSERT_EQ(Application->MainForm(), main);
    // Posted before Run starts, so it is waiting in the queue for the loop. Without it Run would
    // not come back.
    PostMessageA(main->Handle(), WM_CLOSE, 0, 0);
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(main->Visible());
}

TEST_F(VclTest, CloseActions) {
    struct Case {
        TCloseAction action;
        bool visible;
        bool freed;
        bool iconic;
    } cases[] = {
        {caNone, true, false, false},
        {caHide, false, false, false},
        {caMinimize, true, false, true},
        {caFree, false, true, false},
    };
    // The form is made anew for each action, because one of them destroys it.
    for (const Case& c : cases) {
        auto* form = Make<TfrmSamplePreview>();
        form->Show();
        driver.PumpUntilIdle();
        bool destroyed = false;
        form->OnDestroy = [&](TObject*) { destroyed = true; };
        form->OnClose = [&](TObject*, TCloseAction& action) {
            // Closing offers caHide unless the handler chooses something else.
            EXPECT_EQ(action, caHide);
            action = c.action;
        };
        // Kept apart from the form, as after caFree the pointer must not be used any more and only
        // the window handle can still be asked about.
        HWND h = form->Handle();
        form->Close();
        // Gives a form that frees itself the chance to do so before the checks.
        driver.PumpUntilIdle();
        EXPECT_EQ(destroyed, c.freed) << c.action;
        if (!c.freed) {
            EXPECT_EQ(form->Visible(), c.visible) << c.action;
            EXPECT_EQ(IsIconic(h) != FALSE, c.iconic) << c.action;
            // Must happen inside this round, as OnDestroy writes to a local of the loop body.
            form->Free();
        } else {
            EXPECT_FALSE(IsWindow(h));
        }
    }
}

TEST_F(VclTest, BorderStylesAndIconsMakeTheWindowsStyles) {
    struct Case {
        TFormBorderStyle border;
        TBorderIcons icons;
        // Every bit of this mask must be set in the window's style, and none of hasNot's.
        DWORD has;
        DWORD hasNot;
    } cases[] = {
        {bsSizeable, {biSystemMenu, biMinimize, biMaximize}, WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
         WS_POPUP},
        {bsSingle, {biSystemMenu}, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME | WS_MINIMIZEBOX},
        {bsDialog, {biSystemMenu, biMinimize, biMaximize}, WS_CAPTION | WS_SYSMENU | WS_POPUP,
         WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
        {bsNone, {biSystemMenu}, WS_POPUP, WS_CAPTION | WS_SYSMENU},
    };
    for (const Case& c : cases) {
        // A plain form built in code, without a description, so that only the border, icons and
        // size set here shape the window.
        auto* form = TCustomForm::CreateNew<TForm>(Application);
        form->SetBorderStyle(c.border);
        form->SetBorderIcons(c.icons);
        form->SetClientSize(150, 80);
        form->Show();
        auto style = static_cast<DWORD>(GetWindowLongA(form->Handle(), GWL_STYLE));
        // Compared with the whole mask and not just with zero, since WS_CAPTION is made of two
        // bits and one alone would not be a caption.
        EXPECT_EQ(style & c.has, c.has) << c.border;
        EXPECT_EQ(style & c.hasNot, 0u) << c.border;
        // The client area keeps the size asked for whatever frame surrounds it, so it is the outer
        // size that differs between the styles.
        EXPECT_EQ(form->ClientWidth(), 150) << c.border;
        EXPECT_EQ(form->ClientHeight(), 80) << c.border;
        form->Free();
    }
    // A centred form is in the middle of the screen.
    auto* dialog = Make<TfrmSampleDialog>();
    dialog->Show();
    // Halving whole numbers can lose half a pixel on each side, hence the tolerance of 1.
    EXPECT_NEAR(dialog->Left() + dialog->Width() / 2, Screen->Width() / 2, 1);
    EXPECT_NEAR(dialog->Top() + dialog->Height() / 2, Screen->Height() / 2, 1);
    EXPECT_EQ(dialog->ClientWidth(), 360);
    EXPECT_EQ(dialog->ClientHeight(), 260);
}

TEST_F(VclTest, ReleaseFreesTheFormOnceItsMessagesAreHandled) {
    auto* form = Make<TfrmSamplePreview>();
    form->Show();
    bool destroyed = false;
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    // Free would destroy the edit while its own key handler is still running. Release puts the
    // destruction off until the message has been handled.
    form->edInput->OnKeyDown = [form](TObject*, WORD&, TShiftState) { form->Release(); };
    form->edInput->SetFocus();
    driver.PressKey('A');
    // The test does not pump by itself here, so the form must be gone by the time PressKey
    // returns.
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(Application->FindComponent("frmSamplePreview"), nullptr);
}

} // namespace
