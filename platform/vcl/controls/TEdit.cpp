/*
 * Wraps the platform's edit control and keeps its settings in fields, so that they hold with or
 * without a window. CreateParams turns the fields into window styles, InitializeWindow sends the
 * new window what styles can't carry, and SaveWindowState reads the modified flag and the
 * selection back before the window goes. Setters send a message to a live window, or call
 * RecreateWnd where the setting is a creation style. Text changes reach Change from EN_CHANGE
 * while there is a window, and from CM_TEXTCHANGED otherwise.
 */
#include "platform/vcl/controls/TEdit.h"

#include <algorithm>

#include "platform/user/Dialogs.h"
#include "platform/user/Input.h"
#include "platform/user/Window.h"
#include "platform/user/controls/Edit.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TCustomEdit, TWinControl, {CN_COMMAND, &TCustomEdit::CNCommand},
                 {CM_TEXTCHANGED, &TCustomEdit::CMTextChanged})
VCL_DEFINE_CLASS(TEdit, TCustomEdit)

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(TControlStyle{csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight});
    TControl::SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
}

void TCustomEdit::CreateParams(TCreateParams& p) {
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_EDITA);
    // Without this style the edit control takes no more typed text than fits its width.
    p.Style |= ES_AUTOHSCROLL;
    if (readOnly_)
        p.Style |= ES_READONLY;
    if (passwordChar_)
        p.Style |= ES_PASSWORD;
    if (charCase_ == ecUpperCase)
        p.Style |= ES_UPPERCASE;
    else if (charCase_ == ecLowerCase)
        p.Style |= ES_LOWERCASE;
    // The platform hides the selection by default when focus leaves, so the style is added for the
    // opposite of the field.
    if (!hideSelection_)
        p.Style |= ES_NOHIDESEL;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::InitializeWindow() {
    HWND h = Handle();
    // A limit of 0 means the platform's own maximum, so the default maxLength_ sets no limit of
    // its own.
    SendMessageA(h, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    // ES_PASSWORD alone shows the platform's default mask; this message puts the chosen character
    // in its place. The unsigned cast keeps characters above 127 from being sign-extended.
    if (passwordChar_)
        SendMessageA(h, EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_), 0);
    SendMessageA(h, EM_SETMODIFY, modified_, 0);
    // EM_SETSEL takes a start and an end, not a length: start 3 with length 4 selects from 3 to 7.
    SendMessageA(h, EM_SETSEL, static_cast<WPARAM>(selStart_), static_cast<LPARAM>(selStart_ + selLength_));
}

// Has to run while the handle still exists. After that the getters return these same fields, and
// what the user did in the window would be lost.
void TCustomEdit::SaveWindowState() {
    modified_ = Modified();
    selStart_ = SelStart();
    selLength_ = SelLength();
}

void TCustomEdit::SetMaxLength(int length) {
    // Negative lengths become 0, the platform's maximum. The message limits later typing and
    // doesn't shorten text already there.
    maxLength_ = std::max(length, 0);
    if (HandleAllocated())
        SendMessageA(Handle(), EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
}

void TCustomEdit::SetReadOnly(bool readOnly) {
    // Read-only can be switched on a live window, so nothing is rebuilt. The field still has to be
    // set, as CreateParams reads it for the next window.
    readOnly_ = readOnly;
    if (HandleAllocated())
        SendMessageA(Handle(), EM_SETREADONLY, readOnly, 0);
}

void TCustomEdit::SetPasswordChar(char c) {
    // Leaving early for an equal value saves rebuilding the window.
    if (c == passwordChar_)
        return;
    passwordChar_ = c;
    RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase c) {
    if (c == charCase_)
        return;
    charCase_ = c;
    RecreateWnd();
}

void TCustomEdit::SetHideSelection(bool hide) {
    if (hide == hideSelection_)
        return;
    hideSelection_ = hide;
    RecreateWnd();
}

bool TCustomEdit::Modified() {
    return HandleAllocated() ? SendMessageA(Handle(), EM_GETMODIFY, 0, 0) != 0 : modified_;
}

void TCustomEdit::SetModified(bool modified) {
    modified_ = modified;
    if (HandleAllocated())
        SendMessageA(Handle(), EM_SETMODIFY, modified, 0);
}

int TCustomEdit::SelStart() {
    if (!HandleAllocated())
        return selStart_;
    // The positions come back through the pointers, since the message's return value has just 16
    // bits for each.
    DWORD a = 0, b = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return static_cast<int>(a);
}

int TCustomEdit::SelLength() {
    if (!HandleAllocated())
        return selLength_;
    DWORD a = 0, b = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return static_cast<int>(b - a);
}

// Moving the start drops the selection, so callers set the start first and the length after it.
void TCustomEdit::SetSelStart(int start) {
    selStart_ = std::max(start, 0);
    selLength_ = 0;
    if (HandleAllocated())
        SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(selStart_), static_cast<LPARAM>(selStart_));
}

void TCustomEdit::SetSelLength(int length) {
    // The user may have moved the selection since the field was last set, so the start is read
    // from the window, if there is one, before the new end is worked out from it.
    int start = SelStart();
    selStart_ = start;
    selLength_ = std::max(length, 0);
    if (HandleAllocated())
        SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(start),
                     static_cast<LPARAM>(start + selLength_));
}

std::string TCustomEdit::SelText() {
    std::string t = Text();
    // Both values are cut to the text, so substr can't throw. With "hello", start 3 and length 10,
    // a is 3 and n is 2, which gives "lo".
    size_t a = std::min(static_cast<size_t>(std::max(SelStart(), 0)), t.size());
    size_t n = std::min(static_cast<size_t>(std::max(SelLength(), 0)), t.size() - a);
    return t.substr(a, n);
}

void TCustomEdit::SetSelText(const std::string& text) {
    // Replaces the selection, or inserts at the caret when nothing is selected. The 0 means the
    // edit control can't undo it.
    SendMessageA(Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void TCustomEdit::SelectAll() {
    if (HandleAllocated())
        SendMessageA(Handle(), EM_SETSEL, 0, -1);
}

void TCustomEdit::ClearSelection() {
    SendMessageA(Handle(), WM_CLEAR, 0, 0);
}

void TCustomEdit::CutToClipboard() {
    SendMessageA(Handle(), WM_CUT, 0, 0);
}

void TCustomEdit::CopyToClipboard() {
    SendMessageA(Handle(), WM_COPY, 0, 0);
}

void TCustomEdit::PasteFromClipboard() {
    SendMessageA(Handle(), WM_PASTE, 0, 0);
}

void TCustomEdit::DoEnter() {
    // A negative key state means the button is down. Entering by a click then keeps the caret
    // where the click puts it, instead of selecting everything. The multiline style is read from
    // the window because no field here holds it.
    if (autoSelect_ && !(GetKeyState(VK_LBUTTON) < 0) &&
        !(GetWindowLongA(Handle(), GWL_STYLE) & ES_MULTILINE))
        SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::Change() {
    // Values set by loading or by making the window aren't changes to report.
    if (Loading() || ControlState().Contains(csCreating))
        return;
    if (OnChange)
        OnChange(this);
}

void TCustomEdit::CNCommand(TMessage& m) {
    // The high word of WParam holds the notice code, as in WM_COMMAND; other notices are ignored.
    if (HIWORD(m.WParam) == EN_CHANGE)
        Change();
}

void TCustomEdit::CMTextChanged(TMessage& m) {
    TWinControl::CMTextChanged(m);
    // With a window, the window's own change notice tells.
    if (!HandleAllocated())
        Change();
}

void TCustomEdit::Publish(kn::vcl::TPublished<TCustomEdit>& p) {
    using kn::vcl::TNames;
    using kn::vcl::TValue;
    p.Integer("MaxLength", &TCustomEdit::SetMaxLength)
        .Boolean("ReadOnly", &TCustomEdit::SetReadOnly)
        .Custom("PasswordChar",
                [](TCustomEdit* e, const TValue& v, kn::vcl::TReadContext&) {
                    // Takes a string of at most one character. An empty one gives 0, which means
                    // no masking; longer strings and other kinds of value are refused.
                    if (v.kind == TValue::String && v.text.size() <= 1)
                        e->SetPasswordChar(v.text.empty() ? 0 : v.text[0]);
                    else
                        throw kn::vcl::EPropertyFault("Invalid property value");
                })
        .Boolean("AutoSelect", &TCustomEdit::SetAutoSelect)
        .Enum("CharCase", &TCustomEdit::SetCharCase,
              TNames<TEditCharCase>{
                  {"ecNormal", ecNormal}, {"ecUpperCase", ecUpperCase}, {"ecLowerCase", ecLowerCase}})
        .Boolean("HideSelection", &TCustomEdit::SetHideSelection)
        .Event("OnChange", &TCustomEdit::OnChange);
}
