// The standard controls: which changes raise events when code makes them
// and when the user does; edits, memos, speed buttons, bars and pages.

#include "platform/kernel/Memory.h"
#include "platform/user/Clipboard.h"
#include "platform/user/Input.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/controls/ComboBox.h"
#include "platform/user/controls/ListBox.h"
#include "platform/user/controls/TabControl.h"
#include "platform/user/controls/TrackBar.h"
#include "platform/vcl/tests/VclTest.h"

namespace {

using Log = std::vector<std::string>;

class ControlsTest : public VclTest {
protected:
    void SetUp() override {
        main = Make<TfrmSample>();
        dialog = Make<TfrmSampleDialog>();
        main->Show();
        dialog->Show();
        driver.PumpUntilIdle();
        // Showing the forms can raise events of its own, so the logs are emptied only after the
        // queue has run dry.
        main->log.clear();
        dialog->log.clear();
    }
    // Swapping with an empty log hands over the entries and clears the log in one step, so the
    // next check sees only what came later.
    Log Taken(Log& log) {
        Log out;
        out.swap(log);
        return out;
    }
    TfrmSample* main = nullptr;
    TfrmSampleDialog* dialog = nullptr;
};

// Each row changes a control first by code, then as the user, and compares the events of both. The
// rows share the two forms and build on each other: "x" typed into the edit holding "7" gives
// "x7", because the caret is at the start, and the click on the check box also logs edValueExit,
// because the edit still had the focus.
TEST_F(ControlsTest, EventsRaisedByCodeAndByTheUser) {
    struct Case {
        const char* what;
        std::function<void()> byCode;
        std::function<void()> byUser;
        // The log of the form that owns the control; events on the other form are not looked at in
        // that row.
        Log* log;
        Log code;
        Log user;
    } cases[] = {
        {"TEdit.Text",
         [&] { dialog->edValue->SetText("7"); },
         [&] { vcl.Type(dialog->edValue, "x"); },
         &dialog->log,
         {"edValueChange:7"},
         {"edValueChange:x7"}},
        {"TMemo.Lines",
         [&] { main->memNotes->Lines()->Add("Third"); },
         [&] {
             // Both lists of this row are empty because the memo's changes go to a counter, which
             // is checked after the loop.
             main->memNotes->SetFocus();
             driver.Type("q");
         },
         &main->log,
         {},
         {}},
        {"TCheckBox.Checked",
         [&] { dialog->chkOption->SetChecked(true); },
         [&] { vcl.Click(dialog->chkOption); },
         &dialog->log,
         {"chkOptionClick:1"},
         {"edValueExit", "chkOptionClick:0"}},
        {"TRadioButton.Checked",
         [&] { dialog->radB->SetChecked(true); },
         [&] { vcl.Click(dialog->radA); },
         &dialog->log,
         {"radBClick"},
         {"radAClick"}},
        {"TRadioGroup.ItemIndex",
         [&] { dialog->radMode->SetItemIndex(2); },
         [&] { vcl.Click(dialog->radMode->Buttons(0)); },
         &dialog->log,
         {"radModeClick:2"},
         {"radModeClick:0"}},
        {"TScrollBar.Position",
         [&] { main->scrPos->SetPosition(30); },
         [&] {
             RECT r = main->scrPos->ClientRect();
             // Four pixels from the right end is inside the arrow button, so the position goes one
             // step, from 30 to 31.
             driver.Click(main->scrPos->Handle(), r.right - 4, r.bottom / 2);
         },
         &main->log,
         {"scrPosChange:30"},
         {"scrPosChange:31"}},
        {"TTrackBar.Position",
         [&] { main->trkPos->SetPosition(40); },
         [&] {
             main->trkPos->SetFocus();
             // One key press is expected to report the new position twice, as the two equal
             // entries show.
             driver.PressKey(VK_RIGHT);
         },
         &main->log,
         {},
         {"trkPosChange:41", "trkPosChange:41"}},
        {"TComboBox.ItemIndex",
         [&] { dialog->cmbKind->SetItemIndex(1); },
         [&] {
             dialog->cmbKind->SetFocus();
             driver.PressKey(VK_UP);
         },
         &dialog->log,
         {},
         {"cmbKindChange:0"}},
        {"TListBox.ItemIndex",
         [&] { dialog->lstItems->SetItemIndex(2); },
         [&] {
             // Item 1 is clicked because code has just chosen item 2; the user's choice must be a
             // different one to count as a change.
             RECT item{};
             SendMessageA(dialog->lstItems->Handle(), LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item));
             driver.Click(dialog->lstItems->Handle(), item.left + 4, (item.top + item.bottom) / 2);
         },
         &dialog->log,
         {},
         {"lstItemsClick:1"}},
        {"TPageControl.ActivePage",
         [&] { main->pages->SetActivePage(main->tabExtra); },
         [&] {
             // Code has just moved to tabExtra, so a click in the middle of the first tab brings
             // tabGeneral back.
             RECT tab{};
             SendMessageA(main->pages->Handle(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
             driver.Click(main->pages->Handle(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
         },
         &main->log,
         {},
         {"pagesChange:tabGeneral"}},
    };
    // The memo's change event is noted by the test itself.
    int memoChanges = 0;
    main->memNotes->OnChange = [&](TObject*) { ++memoChanges; };
    for (const Case& c : cases) {
        c.log->clear();
        c.byCode();
        // Messages still queued from the change by code must arrive now, or they would be counted
        // as the user's.
        driver.PumpUntilIdle();
        EXPECT_EQ(Taken(*c.log), c.code) << c.what << " by code";
        c.byUser();
        EXPECT_EQ(Taken(*c.log), c.user) << c.what << " by the user";
    }
    EXPECT_EQ(memoChanges, 2) << "once by Lines, once by typing";
    EXPECT_EQ(main->memNotes->Lines()->Get(2), "Third");
    // Setting what is already there fires nothing.
    dialog->edValue->SetText(dialog->edValue->Text());
    dialog->chkOption->SetChecked(dialog->chkOption->Checked());
    main->scrPos->SetPosition(main->scrPos->Position());
    // Nothing clears the logs between the loop and this point, so stray events from the last rows
    // would show up here too.
    EXPECT_TRUE(dialog->log.empty());
    EXPECT_TRUE(main->log.empty());
}

TEST_F(ControlsTest, EditsChangePerKeyAndTellWhenLeft) {
    dialog->edValue->SetText("");
    // SetText may log a change of its own, which must not be mixed with the three from the keys.
    dialog->log.clear();
    vcl.Type(dialog->edValue, "abc");
    EXPECT_EQ(dialog->log, (Log{"edValueChange:a", "edValueChange:ab", "edValueChange:abc"}));
    dialog->log.clear();
    driver.PressKey(VK_TAB);
    // Leaving the edit reports the exit alone, with no further change event.
    EXPECT_EQ(dialog->log, Log{"edValueExit"});
    EXPECT_NE(dialog->ActiveControl(), dialog->edValue);
}

// A memo's lines rebuilt inside one update hold only what was added after
// the clear (an output description refreshed again and again must not grow).
TEST_F(ControlsTest, MemoLinesClearedAndReplacedWithinAnUpdate) {
    TStrings* lines = main->memNotes->Lines();
    lines->SetText("old one\r\nold two");
    for (int round = 0; round < 3; ++round) {
        lines->BeginUpdate();
        lines->Clear();
        // The count must drop at once, although the update is still open. If the old lines were
        // still seen here, the next Add would put its line after them.
        EXPECT_EQ(lines->Count(), 0);
        lines->Add("first");
        lines->Add("second");
        lines->EndUpdate();
        EXPECT_EQ(main->memNotes->Text(), "first\r\nsecond") << "round " << round;
    }
    lines->BeginUpdate();
    lines->SetText("a\r\nb");
    // "b" has no line break after it, so Add has to supply one. The text is read before EndUpdate
    // and must already hold all three lines.
    lines->Add("c");
    EXPECT_EQ(lines->Text(), "a\r\nb\r\nc");
    lines->EndUpdate();
    EXPECT_EQ(main->memNotes->Text(), "a\r\nb\r\nc");
}

TEST_F(ControlsTest, MemoSelectionWrappingAndClipboard) {
    TMemo* memo = main->memNotes;
    memo->SetFocus();
    memo->Lines()->SetText("alpha beta\r\ngamma");
    // Offset 6 is the "b" of "beta", just after "alpha" and the space; four characters take in the
    // whole word.
    memo->SetSelStart(6);
    memo->SetSelLength(4);
    EXPECT_EQ(memo->SelStart(), 6);
    EXPECT_EQ(memo->SelText(), "beta");
    memo->CutToClipboard();
    EXPECT_EQ(memo->Lines()->Get(0), "alpha ");
    // The caret goes to the end of what is left: 6 characters, 2 for the line break and 5 of
    // "gamma" make 13. The paste therefore extends the second line.
    memo->SetSelStart(memo->Text().size());
    memo->PasteFromClipboard();
    EXPECT_EQ(memo->Lines()->Get(1), "gammabeta");
    memo->SelectAll();
    memo->CopyToClipboard();
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The handle belongs to the clipboard, so it is unlocked after reading but not freed. Without
    // text it is null, and the comparison below fails on an empty string.
    auto text = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT));
    std::string copied = text ? static_cast<const char*>(GlobalLock(text)) : "";
    if (text)
        GlobalUnlock(text);
    CloseClipboard();
    EXPECT_EQ(copied, "alpha \r\ngammabeta");

    // Both scroll bars without wrapping; wrapping drops the horizontal one.
    auto style = [&] { return GetWindowLongA(memo->Handle(), GWL_STYLE); };
    EXPECT_TRUE(style() & WS_HSCROLL);
    EXPECT_TRUE(style() & WS_VSCROLL);
    // An edit window cannot change its wrapping once made, so a new one is expected. The style
    // lambda asks for Handle() on each call and thus reads the new window afterwards.
    HWND before = memo->Handle();
    memo->SetWordWrap(true);
    EXPECT_NE(memo->Handle(), before) << "a new window";
    EXPECT_FALSE(style() & WS_HSCROLL);
    EXPECT_TRUE(style() & WS_VSCROLL);
    EXPECT_EQ(memo->Lines()->Count(), 2) << "the text outlives the window";
}

// The chosen item follows inserts and deletes above it, with and without a
// window, and survives the window being made again.
TEST_F(ControlsTest, ListsKeepTheirChosenItemThroughEdits) {
    // One view of both controls, so that the list box and the combo box go through exactly the
    // same steps.
    struct List {
        const char* name;
        TWinControl* control;
        TStrings* items;
        std::function<int()> index;
        std::function<void(int)> choose;
    };
    // Neither control has a parent yet, so the first steps work on the items without a window. The
    // dialog owns both.
    auto* list = new TListBox(dialog);
    auto* combo = new TComboBox(dialog);
    combo->SetStyle(csDropDownList);
    const List lists[] = {
        {"list box", list, list->Items(), [=] { return list->ItemIndex(); },
         [=](int i) { list->SetItemIndex(i); }},
        {"combo box", combo, combo->Items(), [=] { return combo->ItemIndex(); },
         [=](int i) { combo->SetItemIndex(i); }},
    };
    for (const List& l : lists) {
        SCOPED_TRACE(l.name);
        // Item "b" is followed through the edits: it starts at 1, moves to 2 when "first" goes in
        // above it, stays there when "c" at 3 is deleted, and returns to 1 when "first" goes.
        l.items->SetText("a\nb\nc\n");
        l.choose(1);
        l.items->Insert(0, "first");
        EXPECT_EQ(l.index(), 2) << "shifted down without a window";
        l.items->Delete(3);
        EXPECT_EQ(l.index(), 2) << "an item below leaves the choice";
        // The dialog is already showing, so getting a parent creates the window, which must take
        // over both the items and the choice.
        l.control->SetParent(dialog);
        EXPECT_TRUE(l.control->HandleAllocated());
        EXPECT_EQ(l.index(), 2) << "the new window shows the choice";
        l.items->Delete(0);
        EXPECT_EQ(l.index(), 1) << "shifted up in the window";
        l.choose(7);
        EXPECT_EQ(l.index(), -1) << "an index past the end chooses none";
        // Only "a" and "b" are left. The choice is now "a", which first has to survive the new
        // window and is then deleted itself.
        l.choose(0);
        l.control->RecreateWnd();
        EXPECT_EQ(l.index(), 0) << "kept while the window is made again";
        l.items->Delete(0);
        EXPECT_EQ(l.index(), -1) << "the chosen item deleted";
    }
    EXPECT_EQ(combo->Text(), "") << "a drop-down list without a choice has no text";
}

// The open list of a combo box is as tall as its items, DropDownCount rows
// at the most, however tall the box was made.
TEST_F(ControlsTest, AComboBoxListFitsItsItems) {
    TComboBox* combo = dialog->cmbKind;
    combo->SetHeight(120);
    int itemHeight = static_cast<int>(SendMessageA(combo->Handle(), CB_GETITEMHEIGHT, 0, 0));
    struct Case {
        // The rows expected are the smaller of the items and DropDownCount, but at least one: 20
        // items with a limit of 8 show 8 rows, and an empty list still shows 1.
        int items, dropDownCount, rows;
    };
    for (Case c : {Case{2, 8, 2}, Case{20, 8, 8}, Case{0, 8, 1}, Case{5, 3, 3}}) {
        SCOPED_TRACE(std::to_string(c.items) + " items");
        combo->Items()->Clear();
        for (int i = 0; i < c.items; ++i)
            combo->Items()->Add("item " + std::to_string(i));
        combo->SetDropDownCount(c.dropDownCount);
        combo->SetDroppedDown(true);
        EXPECT_TRUE(combo->DroppedDown());
        RECT field{}, dropped{};
        GetWindowRect(combo->Handle(), &field);
        SendMessageA(combo->Handle(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        // The height of 120 set above must not show in the closed box.
        EXPECT_LT(field.bottom - field.top, 40) << "the box stays a field";
        // The dropped rectangle includes the field, so the field's height is taken off. What
        // remains is the rows plus 2 pixels: with items 13 high, 8 rows make 106.
        EXPECT_EQ(dropped.bottom - dropped.top - (field.bottom - field.top), c.rows * itemHeight + 2);
        // Closed again so that the next case opens the list anew with its own items and limit.
        combo->SetDroppedDown(false);
    }
}

// The test relies on the left button being down at the start. The click on the center one raises a
// single event, with none for the button that comes up.
TEST_F(ControlsTest, SpeedButtonGroupsAreExclusive) {
    TSpeedButton *left = main->btnLeft, *center = main->btnCenter, *right = main->btnRight;
    EXPECT_TRUE(left->Down());
    vcl.Click(center);
    EXPECT_FALSE(left->Down());
    EXPECT_TRUE(center->Down());
    EXPECT_EQ(main->log, Log{"btnArrowClick:btnCenter"});
    // The last one down stays down...
    vcl.Click(center);
    // The second click on the same button leaves it down, because the group would otherwise have
    // none down.
    EXPECT_TRUE(center->Down());
    // ...unless all may be up.
    center->SetAllowAllUp(true);
    EXPECT_TRUE(left->AllowAllUp()) << "the group shares it";
    vcl.Click(center);
    EXPECT_FALSE(center->Down());
    vcl.Click(right);
    EXPECT_TRUE(right->Down());
    // Code may also raise the only button that is down, now that the group allows all to be up.
    right->SetDown(false);
    EXPECT_FALSE(right->Down());
    // A button without a group never stays down.
    vcl.Click(main->btnTool);
    EXPECT_FALSE(main->btnTool->Down());
}

TEST_F(ControlsTest, ADisabledSpeedButtonShowsItsDisabledGlyph) {
    TSpeedButton* b = main->btnRight;
    POINT at{};
    // A speed button has no window of its own, so h is its parent's window, and the glyph is found
    // by adding the button's Left and Top.
    HWND h = kn::vcltest::VclTestDriver::WindowOf(b, at);
    // Takes a new snapshot on each call, so it shows the button's state at that moment. The glyph
    // is 16 pixels square and centred: in a button 24 wide it starts at 4, and the pixel read is
    // at 8.
    auto glyphPixel = [&] {
        kn::Surface shot = driver.Snapshot(h);
        RECT wr, cr;
        GetWindowRect(h, &wr);
        POINT origin{0, 0};
        ClientToScreen(h, &origin);
        // The glyph's middle row, at its arrow's widest column.
        int gx = b->Left() + (b->Width() - 16) / 2 + 4, gy = b->Top() + (b->Height() - 16) / 2 + 7;
        uint32_t px = shot.Row(origin.y - wr.top + gy)[origin.x - wr.left + gx];
        (void)cr;
        return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
    };
    // Each image of the glyph has its own colour at this pixel, so the colour alone tells which
    // one was drawn.
    EXPECT_EQ(glyphPixel(), RGB(0, 0, 128)) << "the up image";
    b->SetEnabled(false);
    EXPECT_EQ(b->State(), bsDisabled);
    EXPECT_EQ(glyphPixel(), RGB(128, 128, 128)) << "the disabled image";
    vcl.Click(b);
    EXPECT_FALSE(b->Down()) << "a disabled button takes no clicks";
    b->SetEnabled(true);
    // The press and the release are sent apart, because the down image shows only while the mouse
    // button is held. The release completes the click, and the group then keeps the button down.
    driver.MouseDown(h, at.x, at.y);
    EXPECT_EQ(b->State(), bsDown);
    EXPECT_EQ(glyphPixel(), RGB(128, 0, 0)) << "the down image";
    driver.MouseUp(h, at.x, at.y);
    EXPECT_EQ(b->State(), bsExclusive);
    EXPECT_EQ(glyphPixel(), RGB(0, 128, 0)) << "the held-down image";
}

// The bars tell of a drag in order: the press, the changes, the release.
class BarDragTest : public ControlsTest {
protected:
    // The change event is passed by address so that one method serves both kinds of bar. The
    // position is asked for when the event fires, so each entry holds the value of that moment.
    void Watch(TControl* bar, TNotifyEvent* onChange, std::function<int()> position) {
        bar->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
            events.push_back("down");
        };
        bar->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("up"); };
        *onChange = [this, position](TObject*) { events.push_back("change " + std::to_string(position())); };
    }
    // Presses at (x, y), moves right by `step` twice and lets go there; the
    // events must be the press, changes only, then the release.
    void Drag(HWND h, int x, int y, int step) {
        driver.MouseDown(h, x, y);
        driver.MouseMove(h, x + step, y);
        driver.MouseMove(h, x + 2 * step, y);
        driver.MouseUp(h, x + 2 * step, y);
        // At least the press, two changes and the release. A failure here leaves only Drag, not
        // the test that called it.
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events.front(), "down");
        EXPECT_EQ(events.back(), "up");
        // Skips the first and last entries; rfind from position 0 tests whether the entry begins
        // with "change ".
        for (size_t i = 1; i + 1 < events.size(); ++i)
            EXPECT_EQ(events[i].rfind("change ", 0), 0u) << events[i];
    }
    Log events;
};

TEST_F(BarDragTest, ScrollBarDrag) {
    TScrollBar* bar = main->scrPos;
    Watch(bar, &bar->OnChange, [bar] { return bar->Position(); });
    int arrow = GetSystemMetrics(SM_CXHSCROLL), thumb = GetSystemMetrics(SM_CXHTHUMB);
    int track = bar->ClientWidth() - 2 * arrow;
    // The middle of the thumb, which travels over the track less its own length. With arrows and
    // thumb of 16, a track of 200 and position 50 of 100, x is 16 + 92 + 8 = 116.
    int x = arrow + bar->Position() * (track - thumb) / bar->Max() + thumb / 2, y = bar->ClientHeight() / 2;
    Drag(bar->Handle(), x, y, 20);
    EXPECT_GT(bar->Position(), 20);
}

TEST_F(BarDragTest, TrackBarDrag) {
    TTrackBar* bar = main->trkPos;
    Watch(bar, &bar->OnChange, [bar] { return bar->Position(); });
    RECT thumb{};
    // The track bar reports its thumb's rectangle itself, so no place has to be worked out from
    // the position.
    SendMessageA(bar->Handle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    int x = (thumb.left + thumb.right) / 2, y = (thumb.top + thumb.bottom) / 2;
    Drag(bar->Handle(), x, y, 30);
    // Checked again because a failure inside Drag does not stop this test, and the next line
    // indexes from the end.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[events.size() - 2], "change " + std::to_string(bar->Position()))
        << "the last change comes with the release, before MouseUp";
    EXPECT_GT(bar->Position(), 10);
}

// A track bar class that leaves the selection range out of its window.
class TPlainTrackBar : public TTrackBar {
    VCL_CLASS(TPlainTrackBar, TTrackBar)

    explicit TPlainTrackBar(TComponent* owner) : TTrackBar(owner) {}

protected:
    void CreateParams(TCreateParams& params) override {
        TTrackBar::CreateParams(params);
        // The flag is cleared after the base class has filled in the style; done before, the base
        // class could set it again.
        params.Style &= ~TBS_ENABLESELRANGE;
    }
};
VCL_DEFINE_CLASS(TPlainTrackBar, TTrackBar)

TEST_F(ControlsTest, ATrackBarMadeWithoutTheSelectionRangeStyle) {
    // The ordinary track bar must have the style, or its absence below would not show that the
    // override works.
    EXPECT_TRUE(GetWindowLongA(main->trkPos->Handle(), GWL_STYLE) & TBS_ENABLESELRANGE);
    auto* plain = new TPlainTrackBar(main);
    plain->SetParent(main);
    plain->SetBounds(320, 200, 150, 30);
    EXPECT_FALSE(GetWindowLongA(plain->Handle(), GWL_STYLE) & TBS_ENABLESELRANGE);
    EXPECT_EQ(plain->ClassName(), "TPlainTrackBar");
}

// Starts from a sheet that is disabled on the sample form. The button's own Enabled is never
// touched, so the sheet alone decides whether the click counts and whether the button can take the
// focus.
TEST_F(ControlsTest, ADisabledSheetDisablesItsControls) {
    main->pages->SetActivePage(main->tabExtra);
    driver.PumpUntilIdle();
    int clicks = 0;
    main->btnExtra->OnClick = [&](TObject*) { ++clicks; };
    vcl.Click(main->btnExtra);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(main->btnExtra->CanFocus());
    main->tabExtra->SetEnabled(true);
    vcl.Click(main->btnExtra);
    EXPECT_EQ(clicks, 1);
}

} // namespace
