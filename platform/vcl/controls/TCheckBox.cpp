/*
 * Implements check boxes and radio buttons over system button windows whose styles do not change
 * the mark by themselves. A click arrives as CN_COMMAND and goes through SetState or SetChecked,
 * which store the new value, send it to the window if there is one, and call Click unless the
 * component is loading. The field is thus the master copy, and InitializeWindow sends it to the
 * window. A radio button also clears the others under its parent.
 */
#include "platform/vcl/controls/TCheckBox.h"

#include "platform/user/Window.h"
#include "platform/user/controls/Button.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TCheckBox, TWinControl, {CN_COMMAND, &TCheckBox::CNCommand})
VCL_DEFINE_CLASS(TRadioButton, TWinControl, {CN_COMMAND, &TRadioButton::CNCommand})

namespace {
const kn::vcl::TNames<TLeftRight> kLeftRight = {{"taLeftJustify", taLeft}, {"taRightJustify", taRight}};
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks});
    TControl::SetBounds(0, 0, 97, 17);
    SetTabStop(true);
    SetParentColor(true);
}

void TCheckBox::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_BUTTONA);
    // BS_3STATE leaves the mark to the program; an automatic style would change it a second time
    // besides Toggle.
    p.Style |= BS_3STATE;
    if (alignment_ == taLeft)
        p.Style |= BS_LEFTTEXT;
}

void TCheckBox::InitializeWindow() {
    // The state is sent as a plain number, so the enumerators must match BST_UNCHECKED,
    // BST_CHECKED and BST_INDETERMINATE (0, 1, 2).
    SendMessageA(Handle(), BM_SETCHECK, static_cast<WPARAM>(state_), 0);
}

void TCheckBox::SetState(TCheckBoxState state) {
    if (state == state_)
        return;
    state_ = state;
    if (HandleAllocated())
        SendMessageA(Handle(), BM_SETCHECK, static_cast<WPARAM>(state_), 0);
    // Click runs for changes made in code as well as by the user, but not while stored properties
    // are being loaded.
    if (!Loading())
        Click();
}

void TCheckBox::SetAlignment(TLeftRight a) {
    if (a == alignment_)
        return;
    alignment_ = a;
    // The side of the text is a style chosen in CreateParams, so the window is built again.
    RecreateWnd();
}

// With allowGrayed_ the cycle is unchecked, grayed, checked, unchecked. Without it the grayed step
// is left out, though a box already grayed still moves on to checked.
void TCheckBox::Toggle() {
    switch (state_) {
    case cbUnchecked:
        SetState(allowGrayed_ ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TCheckBox::CNCommand(TMessage& m) {
    if (HIWORD(m.WParam) == BN_CLICKED)
        Toggle();
}

void TCheckBox::Publish(kn::vcl::TPublished<TCheckBox>& p) {
    using kn::vcl::TNames;
    p.Boolean("Checked", &TCheckBox::SetChecked)
        .Enum("State", &TCheckBox::SetState,
              TNames<TCheckBoxState>{
                  {"cbUnchecked", cbUnchecked}, {"cbChecked", cbChecked}, {"cbGrayed", cbGrayed}})
        .Boolean("AllowGrayed", &TCheckBox::SetAllowGrayed)
        .Enum("Alignment", &TCheckBox::SetAlignment, kLeftRight);
}

// --- TRadioButton ---

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks});
    TControl::SetBounds(0, 0, 113, 17);
    SetParentColor(true);
}

void TRadioButton::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_BUTTONA);
    p.Style |= BS_RADIOBUTTON;
    if (alignment_ == taLeft)
        p.Style |= BS_LEFTTEXT;
}

void TRadioButton::InitializeWindow() {
    SendMessageA(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool checked) {
    if (checked == checked_)
        return;
    checked_ = checked;
    // Only the checked button is a tab stop, so Tab enters the group at the current choice.
    SetTabStop(checked);
    if (HandleAllocated())
        SendMessageA(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    // Clearing stops here, without Click and without touching siblings, which keeps the calls
    // below from recursing further.
    if (!checked)
        return;
    // Its siblings are cleared; then it tells.
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* other = As<TRadioButton>(parent->Controls(i)); other && other != this)
                other->SetChecked(false);
    if (!Loading())
        Click();
}

void TRadioButton::SetAlignment(TLeftRight a) {
    if (a == alignment_)
        return;
    alignment_ = a;
    RecreateWnd();
}

void TRadioButton::CNCommand(TMessage& m) {
    // The second click of a quick pair comes as BN_DOUBLECLICKED. On a button already checked,
    // SetChecked returns at once, so Click does not run twice.
    if (HIWORD(m.WParam) == BN_CLICKED || HIWORD(m.WParam) == BN_DOUBLECLICKED)
        SetChecked(true);
}

void TRadioButton::Publish(kn::vcl::TPublished<TRadioButton>& p) {
    p.Boolean("Checked", &TRadioButton::SetChecked)
        .Enum("Alignment", &TRadioButton::SetAlignment, kLeftRight);
}
