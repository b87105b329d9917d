/*
 * Defines the sample forms that the class library's tests run on, along with a small canvas
 * control that records the keys it gets. Each form exists in two ways: Publish tells the
 * description reader which fields and handlers it may bind by name, and a Build function makes the
 * same form step by step in code. The handlers append a line to their form's log, so a test can
 * read back what fired and in which order. Names, values and tab order must agree between a
 * description and its Build function, so a change to one needs the same change in the other.
 * RegisterSampleClasses has to run before a description that mentions TSampleCanvas is read.
 */
#include "platform/vcl/tests/sample/SampleForms.h"

#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Resources.h"
#include "platform/vcl/reader/TReader.h"

// The canvas handles one message of its own, WM_GETDLGCODE, through this table; the forms add
// none.
VCL_DEFINE_CLASS(TSampleCanvas, TCustomControl, {WM_GETDLGCODE, &TSampleCanvas::WMGetDlgCode})
VCL_DEFINE_CLASS(TfrmSample, TForm)
VCL_DEFINE_CLASS(TfrmSampleDialog, TForm)
VCL_DEFINE_CLASS(TfrmSamplePreview, TForm)
VCL_DEFINE_CLASS(TfrmSampleOnTop, TForm)

void RegisterSampleClasses() {
    // A description names the canvas by its class, so the reader must be able to find it. The
    // forms need no entry here, as the tests create them through their C++ types.
    kn::vcl::RegisterClass(TSampleCanvas::StaticClass());
}

// --- TSampleCanvas ---

TSampleCanvas::TSampleCanvas(TComponent* owner) : TCustomControl(owner) {
    SetColor(clWhite);
    // The qualified call goes straight to TControl's version and not through a virtual call in a
    // constructor. The size is a default that a description or a builder replaces.
    TControl::SetBounds(0, 0, 100, 60);
}

// Tells the keyboard handling of dialogs to leave arrow keys and characters to the canvas. Without
// it the arrows would move the focus to another control instead of reaching KeyDown. Tab is not
// asked for, so it still moves on to the next control.
void TSampleCanvas::WMGetDlgCode(TMessage& m) {
    m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
}

void TSampleCanvas::KeyDown(WORD& key, TShiftState shift) {
    // Noted before the inherited call, which gets the key by reference and may change it.
    keys.push_back("down:" + std::to_string(key));
    Invalidate(); // the count it shows
    TCustomControl::KeyDown(key, shift);
}

void TSampleCanvas::KeyPress(char& key) {
    keys.push_back(std::string("char:") + key);
    Invalidate();
    TCustomControl::KeyPress(key);
}

void TSampleCanvas::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A click gives the canvas the keyboard, so that the keys typed next reach KeyDown and
    // KeyPress.
    if (CanFocus())
        SetFocus();
    TCustomControl::MouseDown(button, shift, x, y);
}

// Draws the background, a frame 4 pixels in from the edges and the number of entries in keys. A
// typed letter adds a "down:" and a "char:" entry, so it raises the number by 2.
void TSampleCanvas::Paint() {
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    c->Pen()->SetColor(clNavy);
    // Rectangle also fills its inside with the current brush, so the text has to be drawn after
    // it.
    c->Rectangle(4, 4, r.right - 4, r.bottom - 4);
    // With a clear brush the text is drawn without a box of background colour behind it.
    c->Brush()->SetStyle(bsClear);
    c->TextOut(10, 10, "Keys: " + std::to_string(keys.size()));
}

// --- TfrmSample ---

void TfrmSample::FormCreate(TObject*) {
    log.push_back("FormCreate");
}
void TfrmSample::mnuOpenClick(TObject*) {
    log.push_back("mnuOpenClick");
}
void TfrmSample::mnuPasteClick(TObject*) {
    log.push_back("mnuPasteClick");
}
void TfrmSample::mnuPasteBelowClick(TObject*) {
    log.push_back("mnuPasteBelowClick");
}
void TfrmSample::mnuRunClick(TObject*) {
    log.push_back("mnuRunClick");
}
void TfrmSample::mnuExitClick(TObject*) {
    // Logged before closing, so the entry is there whatever closing the form sets off.
    log.push_back("mnuExitClick");
    Close();
}
void TfrmSample::mnuEditClick(TObject*) {
    // Runs as the menu opens: the items it shows are set here.
    log.push_back("mnuEditClick");
    // mnuUndo starts out disabled; from the first opening of the menu on, it follows undoEnabled.
    mnuUndo->SetEnabled(undoEnabled);
}
void TfrmSample::mnuUndoClick(TObject*) {
    log.push_back("mnuUndoClick");
}
// Serves all three arrow buttons and tells them apart by the sender's name. The cast is unchecked,
// so the sender has to be a component.
void TfrmSample::btnArrowClick(TObject* sender) {
    log.push_back("btnArrowClick:" + static_cast<TComponent*>(sender)->Name());
}
void TfrmSample::pagesChange(TObject*) {
    // Names the page that is active when the event runs, so there must be an active page by then.
    log.push_back("pagesChange:" + pages->ActivePage()->Name());
}
void TfrmSample::trkPosChange(TObject*) {
    log.push_back("trkPosChange:" + std::to_string(trkPos->Position()));
}
void TfrmSample::scrPosChange(TObject*) {
    log.push_back("scrPosChange:" + std::to_string(scrPos->Position()));
}
void TfrmSample::edNameChange(TObject*) {
    log.push_back("edNameChange:" + edName->Text());
}

// Field ties the name of an object in the description to the member that will point to it, and the
// member's type must fit the class in the text. Handler does the same for the name of an event
// handler, and a name not listed here is refused as not found. The separator N1 has no entry
// because no member refers to it.
void TfrmSample::Publish(kn::vcl::TPublished<TfrmSample>& p) {
    p.Field("menuMain", &TfrmSample::menuMain)
        .Field("mnuFile", &TfrmSample::mnuFile)
        .Field("mnuOpen", &TfrmSample::mnuOpen)
        .Field("mnuPaste", &TfrmSample::mnuPaste)
        .Field("mnuPasteBelow", &TfrmSample::mnuPasteBelow)
        .Field("mnuRun", &TfrmSample::mnuRun)
        .Field("mnuExit", &TfrmSample::mnuExit)
        .Field("mnuEdit", &TfrmSample::mnuEdit)
        .Field("mnuUndo", &TfrmSample::mnuUndo)
        .Field("mnuView", &TfrmSample::mnuView)
        .Field("mnuSmall", &TfrmSample::mnuSmall)
        .Field("mnuLarge", &TfrmSample::mnuLarge)
        .Field("panTop", &TfrmSample::panTop)
        .Field("btnLeft", &TfrmSample::btnLeft)
        .Field("btnCenter", &TfrmSample::btnCenter)
        .Field("btnRight", &TfrmSample::btnRight)
        .Field("btnTool", &TfrmSample::btnTool)
        .Field("labLink", &TfrmSample::labLink)
        .Field("panStatus", &TfrmSample::panStatus)
        .Field("pages", &TfrmSample::pages)
        .Field("tabGeneral", &TfrmSample::tabGeneral)
        .Field("edName", &TfrmSample::edName)
        .Field("memNotes", &TfrmSample::memNotes)
        .Field("canvas", &TfrmSample::canvas)
        .Field("tabExtra", &TfrmSample::tabExtra)
        .Field("btnExtra", &TfrmSample::btnExtra)
        .Field("trkPos", &TfrmSample::trkPos)
        .Field("scrPos", &TfrmSample::scrPos)
        .Handler("FormCreate", &TfrmSample::FormCreate)
        .Handler("mnuOpenClick", &TfrmSample::mnuOpenClick)
        .Handler("mnuPasteClick", &TfrmSample::mnuPasteClick)
        .Handler("mnuPasteBelowClick", &TfrmSample::mnuPasteBelowClick)
        .Handler("mnuRunClick", &TfrmSample::mnuRunClick)
        .Handler("mnuExitClick", &TfrmSample::mnuExitClick)
        .Handler("mnuEditClick", &TfrmSample::mnuEditClick)
        .Handler("mnuUndoClick", &TfrmSample::mnuUndoClick)
        .Handler("btnArrowClick", &TfrmSample::btnArrowClick)
        .Handler("pagesChange", &TfrmSample::pagesChange)
        .Handler("trkPosChange", &TfrmSample::trkPosChange)
        .Handler("scrPosChange", &TfrmSample::scrPosChange)
        .Handler("edNameChange", &TfrmSample::edNameChange);
}

// --- TfrmSampleDialog ---

void TfrmSampleDialog::edValueChange(TObject*) {
    log.push_back("edValueChange:" + edValue->Text());
}
void TfrmSampleDialog::edValueExit(TObject*) {
    log.push_back("edValueExit");
}
void TfrmSampleDialog::chkOptionClick(TObject*) {
    // Logs the state after the click, 1 for checked and 0 for not.
    log.push_back(std::string("chkOptionClick:") + (chkOption->Checked() ? "1" : "0"));
}
void TfrmSampleDialog::radAClick(TObject*) {
    log.push_back("radAClick");
}
void TfrmSampleDialog::radBClick(TObject*) {
    log.push_back("radBClick");
}
void TfrmSampleDialog::radModeClick(TObject*) {
    // Indexes start at 0, so a click on the middle mode logs "radModeClick:1".
    log.push_back("radModeClick:" + std::to_string(radMode->ItemIndex()));
}
void TfrmSampleDialog::lstItemsClick(TObject*) {
    log.push_back("lstItemsClick:" + std::to_string(lstItems->ItemIndex()));
}
void TfrmSampleDialog::cmbKindChange(TObject*) {
    log.push_back("cmbKindChange:" + std::to_string(cmbKind->ItemIndex()));
}
void TfrmSampleDialog::btnApplyClick(TObject*) {
    log.push_back("btnApplyClick");
}

// A control or handler added to the dialog's description and used by name in the code needs a line
// here too, spelled as in the description.
void TfrmSampleDialog::Publish(kn::vcl::TPublished<TfrmSampleDialog>& p) {
    p.Field("labValue", &TfrmSampleDialog::labValue)
        .Field("edValue", &TfrmSampleDialog::edValue)
        .Field("chkOption", &TfrmSampleDialog::chkOption)
        .Field("grpChoice", &TfrmSampleDialog::grpChoice)
        .Field("radA", &TfrmSampleDialog::radA)
        .Field("radB", &TfrmSampleDialog::radB)
        .Field("radMode", &TfrmSampleDialog::radMode)
        .Field("lstItems", &TfrmSampleDialog::lstItems)
        .Field("cmbKind", &TfrmSampleDialog::cmbKind)
        .Field("bvlLine", &TfrmSampleDialog::bvlLine)
        .Field("prgDone", &TfrmSampleDialog::prgDone)
        .Field("btnApply", &TfrmSampleDialog::btnApply)
        .Field("btnOK", &TfrmSampleDialog::btnOK)
        .Field("btnCancel", &TfrmSampleDialog::btnCancel)
        .Handler("edValueChange", &TfrmSampleDialog::edValueChange)
        .Handler("edValueExit", &TfrmSampleDialog::edValueExit)
        .Handler("chkOptionClick", &TfrmSampleDialog::chkOptionClick)
        .Handler("radAClick", &TfrmSampleDialog::radAClick)
        .Handler("radBClick", &TfrmSampleDialog::radBClick)
        .Handler("radModeClick", &TfrmSampleDialog::radModeClick)
        .Handler("lstItemsClick", &TfrmSampleDialog::lstItemsClick)
        .Handler("cmbKindChange", &TfrmSampleDialog::cmbKindChange)
        .Handler("btnApplyClick", &TfrmSampleDialog::btnApplyClick);
}

// Expects an empty form, as CreateNew gives. The constructor argument makes the form the owner of
// every component, so all are freed with it, while SetParent decides separately where a control
// appears and what its position is measured from.
void BuildSampleDialog(TfrmSampleDialog* f) {
    // Turns a method of the form into an event handler. The handler keeps a plain pointer to the
    // form, which holds because the controls that carry it belong to the form.
    auto bind = [f](void (TfrmSampleDialog::*method)(TObject*)) {
        return [f, method](TObject* sender) { (f->*method)(sender); };
    };
    f->SetName("frmSampleDialog");
    f->SetBorderStyle(bsDialog);
    f->SetPosition(poScreenCenter);
    f->SetCaption("Sample Dialog");
    // Sets the area inside the frame and caption, so the positions below do not depend on how
    // thick the border is.
    f->SetClientSize(360, 260);

    // Made before the label because the label's focus control must exist when it is set.
    f->edValue = new TEdit(f);
    f->labValue = new TLabel(f);
    f->labValue->SetName("labValue");
    f->labValue->SetParent(f);
    // Passing the label's own width and height back changes nothing but its position. The same is
    // done below wherever the default size should stay.
    f->labValue->SetBounds(8, 12, f->labValue->Width(), f->labValue->Height());
    f->labValue->SetCaption("&Value:");
    // The & makes V the access key of the label, and the focus then goes to the edit, as a label
    // cannot take it.
    f->labValue->SetFocusControl(f->edValue);

    f->edValue->SetName("edValue");
    // Controls take their tab order from the order in which they get their parent. Describe
    // compares that order, so these calls must follow the order of the description.
    f->edValue->SetParent(f);
    f->edValue->SetBounds(60, 8, 120, f->edValue->Height());
    f->edValue->SetText("42");
    // Set after the text, so that filling in "42" does not log a change. radA, radMode and cmbKind
    // get their starting state before their handlers for the same reason.
    f->edValue->OnChange = bind(&TfrmSampleDialog::edValueChange);
    f->edValue->OnExit = bind(&TfrmSampleDialog::edValueExit);

    f->chkOption = new TCheckBox(f);
    f->chkOption->SetName("chkOption");
    f->chkOption->SetParent(f);
    f->chkOption->SetBounds(196, 10, 150, f->chkOption->Height());
    f->chkOption->SetCaption("Use the &option");
    f->chkOption->OnClick = bind(&TfrmSampleDialog::chkOptionClick);

    f->grpChoice = new TGroupBox(f);
    f->grpChoice->SetName("grpChoice");
    f->grpChoice->SetParent(f);
    f->grpChoice->SetBounds(8, 38, 170, 64);
    f->grpChoice->SetCaption("Choice");

    f->radA = new TRadioButton(f);
    f->radA->SetName("radA");
    // Radio buttons with the same parent switch each other off. Placing both in the group box
    // makes them one choice, and their positions are measured from that box.
    f->radA->SetParent(f->grpChoice);
    f->radA->SetBounds(10, 18, 140, f->radA->Height());
    f->radA->SetCaption("Choice &A");
    f->radA->SetChecked(true);
    f->radA->OnClick = bind(&TfrmSampleDialog::radAClick);

    f->radB = new TRadioButton(f);
    f->radB->SetName("radB");
    f->radB->SetParent(f->grpChoice);
    f->radB->SetBounds(10, 38, 140, f->radB->Height());
    f->radB->SetCaption("Choice &B");
    f->radB->OnClick = bind(&TfrmSampleDialog::radBClick);

    f->radMode = new TRadioGroup(f);
    f->radMode->SetName("radMode");
    f->radMode->SetParent(f);
    f->radMode->SetBounds(190, 38, 160, 84);
    f->radMode->SetCaption("Mode");
    f->radMode->Items()->Add("Fast");
    f->radMode->Items()->Add("Good");
    f->radMode->Items()->Add("Best");
    // Set after the items are added, as the index must refer to an existing one. Counting from 0,
    // it selects "Good".
    f->radMode->SetItemIndex(1);
    f->radMode->OnClick = bind(&TfrmSampleDialog::radModeClick);

    f->lstItems = new TListBox(f);
    f->lstItems->SetName("lstItems");
    f->lstItems->SetParent(f);
    f->lstItems->SetBounds(8, 110, 170, 70);
    f->lstItems->Items()->Add("One");
    f->lstItems->Items()->Add("Two");
    f->lstItems->Items()->Add("Three");
    f->lstItems->OnClick = bind(&TfrmSampleDialog::lstItemsClick);

    f->cmbKind = new TComboBox(f);
    f->cmbKind->SetName("cmbKind");
    f->cmbKind->SetParent(f);
    f->cmbKind->SetBounds(190, 130, 160, f->cmbKind->Height());
    // This style lets the user pick from the list but not type a text of their own.
    f->cmbKind->SetStyle(csDropDownList);
    f->cmbKind->Items()->Add("Video");
    f->cmbKind->Items()->Add("Audio");
    f->cmbKind->SetItemIndex(0);
    f->cmbKind->OnChange = bind(&TfrmSampleDialog::cmbKindChange);

    f->bvlLine = new TBevel(f);
    f->bvlLine->SetName("bvlLine");
    f->bvlLine->SetParent(f);
    f->bvlLine->SetBounds(8, 190, 344, 2);
    f->bvlLine->SetShape(bsTopLine);

    f->prgDone = new TProgressBar(f);
    f->prgDone->SetName("prgDone");
    f->prgDone->SetParent(f);
    f->prgDone->SetBounds(8, 200, 344, 14);
    // The maximum must come before the position: with a smaller maximum 2500 would be cut off. The
    // bar then stands at a quarter, 2500 of 10000.
    f->prgDone->SetMax(10000);
    f->prgDone->SetPosition(2500);

    f->btnApply = new TBitBtn(f);
    f->btnApply->SetName("btnApply");
    f->btnApply->SetParent(f);
    f->btnApply->SetBounds(8, 226, 90, f->btnApply->Height());
    f->btnApply->SetCaption("&Apply");
    // The address of the form's class tells which module to load the picture from, namely the one
    // that contains this form.
    f->btnApply->Glyph()->LoadFromResourceName(kn::InstanceOfAddress(TfrmSampleDialog::StaticClass()),
                                               "TICK");
    // The picture is a strip with two images side by side, for the normal and the disabled button.
    f->btnApply->SetNumGlyphs(2);
    f->btnApply->OnClick = bind(&TfrmSampleDialog::btnApplyClick);

    f->btnOK = new TButton(f);
    f->btnOK->SetName("btnOK");
    f->btnOK->SetParent(f);
    f->btnOK->SetBounds(196, 226, f->btnOK->Width(), f->btnOK->Height());
    f->btnOK->SetCaption("OK");
    // Enter presses the default button, and its modal result closes a dialog shown modally with
    // mrOk.
    f->btnOK->SetDefault(true);
    f->btnOK->SetModalResult(mrOk);

    f->btnCancel = new TButton(f);
    f->btnCancel->SetName("btnCancel");
    f->btnCancel->SetParent(f);
    f->btnCancel->SetBounds(278, 226, f->btnCancel->Width(), f->btnCancel->Height());
    f->btnCancel->SetCaption("Cancel");
    // Esc presses this button, and the dialog then ends with mrCancel.
    f->btnCancel->SetCancel(true);
    f->btnCancel->SetModalResult(mrCancel);
}

// --- TfrmSamplePreview ---

void TfrmSamplePreview::FormKeyDown(TObject*, WORD& key, TShiftState) {
    // With key preview on, this runs before the handler of the focused edit. Setting the key to 0
    // stops it there, so after a swallowed Esc the log has "FormKeyDown:27" and no entry from the
    // edit. The key is logged first, while it still has its value.
    log.push_back("FormKeyDown:" + std::to_string(key));
    if (key == VK_ESCAPE && swallowEscape)
        key = 0;
}
void TfrmSamplePreview::FormCloseQuery(TObject*, bool& canClose) {
    log.push_back("FormCloseQuery");
    // The answer goes back by reference; false keeps the form open.
    canClose = allowClose;
}
// Logs what the form has let through and leaves the key unchanged.
void TfrmSamplePreview::edInputKeyDown(TObject*, WORD& key, TShiftState) {
    log.push_back("edInputKeyDown:" + std::to_string(key));
}

// These handlers take more than a sender, and Handler accepts their signatures too.
void TfrmSamplePreview::Publish(kn::vcl::TPublished<TfrmSamplePreview>& p) {
    p.Field("edInput", &TfrmSamplePreview::edInput)
        .Handler("FormKeyDown", &TfrmSamplePreview::FormKeyDown)
        .Handler("FormCloseQuery", &TfrmSamplePreview::FormCloseQuery)
        .Handler("edInputKeyDown", &TfrmSamplePreview::edInputKeyDown);
}

// One field and no handlers. The tests of broken texts rely on that: they expect labNote to be a
// TLabel, and any handler name to be unknown.
void TfrmSampleOnTop::Publish(kn::vcl::TPublished<TfrmSampleOnTop>& p) {
    p.Field("labNote", &TfrmSampleOnTop::labNote);
}

// --- The other forms in code ---

namespace {
// Does for any form class what bind does in BuildSampleDialog: it takes a form and returns a
// function that turns its methods into event handlers. The handlers keep the plain pointer, so
// they must not be called once the form is gone.
template <class F> auto Binder(F* f) {
    return
        [f](void (F::*method)(TObject*)) { return [f, method](TObject* sender) { (f->*method)(sender); }; };
}

// Add puts the item at the end of its parent, so the order of the calls is the order in the menu.
// The owner frees the item, and the name must be new among that owner's components.
TMenuItem* Item(TComponent* owner, const char* name, const char* caption, TMenuItem* parent) {
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// Makes one of the flat arrow buttons on the top panel, so panTop must exist before the call. The
// buttons are 26 wide and stand at 4, 30 and 56, side by side without a gap.
TSpeedButton* Arrow(TfrmSample* f, const char* name, int left, const char* glyph, const char* hint) {
    auto* b = new TSpeedButton(f);
    b->SetName(name);
    b->SetParent(f->panTop);
    b->SetBounds(left, 4, 26, 26);
    b->SetFlat(true);
    // Buttons of one group on the same parent release each other, so one alignment at a time is
    // down.
    b->SetGroupIndex(1);
    b->Glyph()->LoadFromResourceName(kn::InstanceOfAddress(TfrmSample::StaticClass()), glyph);
    // The strip holds four images side by side, one for each state of the button.
    b->SetNumGlyphs(4);
    b->SetHint(hint);
    b->OnClick = Binder(f)(&TfrmSample::btnArrowClick);
    return b;
}
} // namespace

// Builds the main form from an empty one: first the menu, then the top and bottom panels, the
// pages with their controls, and the two bars on the right. Parents are made before the controls
// placed on them.
void BuildSampleMain(TfrmSample* f) {
    auto bind = Binder(f);
    f->SetName("frmSample");
    f->SetBounds(40, 30, f->Width(), f->Height());
    f->SetCaption("Sample");
    f->menuMain = new TMainMenu(f);
    f->menuMain->SetName("menuMain");
    // The menu's root item is not shown itself; its children are the entries of the menu bar.
    TMenuItem* root = f->menuMain->Items();
    f->mnuFile = Item(f, "mnuFile", "&File", root);
    f->mnuOpen = Item(f, "mnuOpen", "&Open...", f->mnuFile);
    f->mnuOpen->SetShortCut(ShortCut('O', {ssCtrl}));
    f->mnuOpen->OnClick = bind(&TfrmSample::mnuOpenClick);
    f->mnuPaste = Item(f, "mnuPaste", "&Paste", f->mnuFile);
    f->mnuPaste->SetShortCut(ShortCut('V', {ssCtrl}));
    f->mnuPaste->OnClick = bind(&TfrmSample::mnuPasteClick);
    f->mnuPasteBelow = Item(f, "mnuPasteBelow", "Paste &Below", f->mnuFile);
    // Shares the V with Paste; the added Shift is what keeps the two shortcuts apart.
    f->mnuPasteBelow->SetShortCut(ShortCut('V', {ssShift, ssCtrl}));
    f->mnuPasteBelow->OnClick = bind(&TfrmSample::mnuPasteBelowClick);
    f->mnuRun = Item(f, "mnuRun", "&Run", f->mnuFile);
    // An empty set means F9 without Shift, Ctrl or Alt. The item is disabled, so the shortcut has
    // an item that must not run.
    f->mnuRun->SetShortCut(ShortCut(VK_F9, {}));
    f->mnuRun->SetEnabled(false);
    f->mnuRun->OnClick = bind(&TfrmSample::mnuRunClick);
    // A caption of "-" makes a separator. It still gets a name, because ExpectSameHandlers looks
    // up every component by name.
    Item(f, "N1", "-", f->mnuFile);
    f->mnuExit = Item(f, "mnuExit", "E&xit", f->mnuFile);
    f->mnuExit->OnClick = bind(&TfrmSample::mnuExitClick);
    f->mnuEdit = Item(f, "mnuEdit", "&Edit", root);
    // An item with a submenu fires OnClick as that submenu opens, which lets mnuEditClick set the
    // state of mnuUndo in time.
    f->mnuEdit->OnClick = bind(&TfrmSample::mnuEditClick);
    f->mnuUndo = Item(f, "mnuUndo", "&Undo", f->mnuEdit);
    f->mnuUndo->SetEnabled(false);
    f->mnuUndo->OnClick = bind(&TfrmSample::mnuUndoClick);
    f->mnuView = Item(f, "mnuView", "&View", root);
    f->mnuSmall = Item(f, "mnuSmall", "&Small", f->mnuView);
    // The two view items are radio items of the same group, so checking one unchecks the other.
    // Small is the one checked at the start.
    f->mnuSmall->SetRadioItem(true);
    f->mnuSmall->SetGroupIndex(1);
    f->mnuSmall->SetChecked(true);
    f->mnuLarge = Item(f, "mnuLarge", "&Large", f->mnuView);
    f->mnuLarge->SetRadioItem(true);
    f->mnuLarge->SetGroupIndex(1);
    f->SetMenu(f->menuMain);
    // Follows SetMenu because the menu bar takes its height from the window: the 360 is what must
    // be left below it.
    f->SetClientSize(480, 360);
    // The controls on the form take this setting from it, so the hints of the buttons appear
    // without setting each one.
    f->SetShowHint(true);

    f->panTop = new TPanel(f);
    f->panTop->SetName("panTop");
    f->panTop->SetParent(f);
    // An aligned panel takes its width from the form, so the height is all that needs setting.
    f->panTop->SetAlign(alTop);
    f->panTop->SetHeight(34);
    f->panTop->SetBevelOuter(bvNone);
    f->panTop->SetBorderWidth(2);
    f->btnLeft = Arrow(f, "btnLeft", 4, "ARROWLEFT", "Align left");
    // Works because Arrow has already put the button in a group; a button without a group does not
    // stay down.
    f->btnLeft->SetDown(true);
    f->btnCenter = Arrow(f, "btnCenter", 30, "ARROWCENTER", "Centre");
    f->btnRight = Arrow(f, "btnRight", 56, "ARROWRIGHT", "Align right");
    f->btnTool = new TSpeedButton(f);
    f->btnTool->SetName("btnTool");
    f->btnTool->SetParent(f->panTop);
    f->btnTool->SetBounds(90, 4, 60, 26);
    f->btnTool->SetCaption("Tool");
    // The part before the bar is the short hint shown at the button, and the part after it is the
    // long one, meant for a place such as a status line.
    f->btnTool->SetHint("A tool|Runs the tool");
    f->labLink = new TLabel(f);
    f->labLink->SetName("labLink");
    f->labLink->SetParent(f->panTop);
    f->labLink->SetBounds(170, 10, f->labLink->Width(), f->labLink->Height());
    f->labLink->SetCaption("Visit the home page");
    // The cursor, colour and underline make the label look like a link; it has no click handler.
    f->labLink->SetCursor(crHandPoint);
    f->labLink->Font()->SetColor(clBlue);
    f->labLink->Font()->SetStyle({fsUnderline});

    f->panStatus = new TPanel(f);
    f->panStatus->SetName("panStatus");
    f->panStatus->SetParent(f);
    f->panStatus->SetAlign(alBottom);
    f->panStatus->SetHeight(22);
    f->panStatus->SetAlignment(taLeftJustify);
    f->panStatus->SetBevelOuter(bvLowered);
    // The leading space keeps the text off the lowered edge.
    f->panStatus->SetCaption(" Ready");

    f->pages = new TPageControl(f);
    f->pages->SetName("pages");
    f->pages->SetParent(f);
    f->pages->SetBounds(8, 42, 300, 280);
    f->pages->OnChange = bind(&TfrmSample::pagesChange);
    f->tabGeneral = new TTabSheet(f);
    f->tabGeneral->SetName("tabGeneral");
    // A page joins through SetPageControl and not SetParent. The calls fix the page order:
    // tabGeneral gets index 0 and tabExtra index 1.
    f->tabGeneral->SetPageControl(f->pages);
    f->tabGeneral->SetCaption("General");
    f->edName = new TEdit(f);
    f->edName->SetName("edName");
    f->edName->SetParent(f->tabGeneral);
    f->edName->SetBounds(8, 8, 150, f->edName->Height());
    f->edName->SetText("Sample");
    f->edName->OnChange = bind(&TfrmSample::edNameChange);
    f->memNotes = new TMemo(f);
    f->memNotes->SetName("memNotes");
    f->memNotes->SetParent(f->tabGeneral);
    f->memNotes->SetBounds(8, 36, 276, 100);
    f->memNotes->SetScrollBars(ssBoth);
    // Without wrapping, long lines run on past the edge, which gives the horizontal scroll bar
    // something to do.
    f->memNotes->SetWordWrap(false);
    // CR LF separates the two lines, while the tab stays inside the second.
    f->memNotes->Lines()->SetText("First line\r\nSecond\tline");
    f->canvas = new TSampleCanvas(f);
    f->canvas->SetName("canvas");
    f->canvas->SetParent(f->tabGeneral);
    f->canvas->SetBounds(8, 144, 276, 96);
    // Lets the Tab key stop at the canvas, which a custom control does not do by default.
    f->canvas->SetTabStop(true);
    f->tabExtra = new TTabSheet(f);
    f->tabExtra->SetName("tabExtra");
    f->tabExtra->SetPageControl(f->pages);
    f->tabExtra->SetCaption("Extra");
    // Disabling the page also puts btnExtra out of reach, though the button itself stays enabled.
    f->tabExtra->SetEnabled(false);
    f->btnExtra = new TButton(f);
    f->btnExtra->SetName("btnExtra");
    f->btnExtra->SetParent(f->tabExtra);
    f->btnExtra->SetBounds(8, 8, f->btnExtra->Width(), f->btnExtra->Height());
    f->btnExtra->SetCaption("Extra");

    f->trkPos = new TTrackBar(f);
    f->trkPos->SetName("trkPos");
    f->trkPos->SetParent(f);
    f->trkPos->SetBounds(320, 50, 150, 30);
    f->trkPos->SetMax(100);
    f->trkPos->SetPosition(10);
    f->trkPos->SetTickStyle(tsNone);
    // Set after the maximum and the position, so that setting up the bar logs nothing; the scroll
    // bar below keeps the same order.
    f->trkPos->OnChange = bind(&TfrmSample::trkPosChange);
    f->scrPos = new TScrollBar(f);
    f->scrPos->SetName("scrPos");
    f->scrPos->SetParent(f);
    f->scrPos->SetBounds(320, 100, 150, f->scrPos->Height());
    f->scrPos->SetMax(200);
    f->scrPos->SetPosition(20);
    f->scrPos->SetLargeChange(10);
    f->scrPos->OnChange = bind(&TfrmSample::scrPosChange);
    // A form made with CreateNew does not run the FormCreate handler, so its entry is added by
    // hand to start the log like that of a form read from its description.
    f->log.push_back("FormCreate");
}

void BuildSamplePreview(TfrmSamplePreview* f) {
    f->SetName("frmSamplePreview");
    f->SetBounds(200, 120, f->Width(), f->Height());
    f->SetCaption("Preview keys");
    f->SetClientSize(240, 80);
    // Without key preview the form's OnKeyDown would not see the keys typed in the edit.
    f->SetKeyPreview(true);
    // Written out because Binder fits only handlers that take just a sender. The key and canClose
    // pass by reference, so what the method sets gets back to the caller.
    f->OnKeyDown = [f](TObject* s, WORD& k, TShiftState sh) { f->FormKeyDown(s, k, sh); };
    f->OnCloseQuery = [f](TObject* s, bool& c) { f->FormCloseQuery(s, c); };
    f->edInput = new TEdit(f);
    f->edInput->SetName("edInput");
    f->edInput->SetParent(f);
    f->edInput->SetBounds(8, 8, 220, f->edInput->Height());
    f->edInput->OnKeyDown = [f](TObject* s, WORD& k, TShiftState sh) { f->edInputKeyDown(s, k, sh); };
}

void BuildSampleOnTop(TfrmSampleOnTop* f) {
    f->SetName("frmSampleOnTop");
    f->SetBounds(300, 60, f->Width(), f->Height());
    f->SetBorderStyle(bsToolWindow);
    // Shows as the topmost style on the window, which the snapshot test checks.
    f->SetFormStyle(fsStayOnTop);
    f->SetCaption("On top");
    f->SetClientSize(160, 40);
    f->labNote = new TLabel(f);
    f->labNote->SetName("labNote");
    f->labNote->SetParent(f);
    f->labNote->SetBounds(8, 12, f->labNote->Width(), f->labNote->Height());
    f->labNote->SetCaption("Always on top");
}
