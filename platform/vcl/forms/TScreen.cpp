/*
 * Holds program-wide state about forms: the list of them, the active form and control, and a
 * cursor that overrides the controls' own. Forms report themselves through the add, remove and
 * activate calls; the pointers are kept but not owned, so they must be withdrawn before their
 * objects go away. Activation setters store the new value before raising their event, so a handler
 * reads the new state.
 */
#include "platform/vcl/forms/TScreen.h"

#include <algorithm>

#include "platform/user/Icons.h"
#include "platform/user/Input.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/forms/TForm.h"

VCL_DEFINE_CLASS(TScreen, TComponent)

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

// Indexes follow the order in which forms were added.
TCustomForm* TScreen::Forms(int index) const {
    if (index < 0 || index >= FormCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return forms_[static_cast<size_t>(index)];
}

// The size is that of the primary monitor, asked for afresh on each call.
int TScreen::Width() const {
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::Height() const {
    return GetSystemMetrics(SM_CYSCREEN);
}

void TScreen::AddForm(TCustomForm* form) {
    forms_.push_back(form);
}

// A form that is not in the list is ignored. If it was the active one, the field is cleared before
// the event, so the handler sees no active form.
void TScreen::RemoveForm(TCustomForm* form) {
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    if (activeForm_ == form) {
        activeForm_ = nullptr;
        if (OnActiveFormChange)
            OnActiveFormChange(this);
    }
}

// Drops the pointer without raising OnActiveControlChange. The control is compared by address and
// not used otherwise.
void TScreen::ControlDestroyed(TControl* control) {
    if (control == activeControl_)
        activeControl_ = nullptr;
}

void TScreen::SetActiveForm(TCustomForm* form) {
    if (form == activeForm_)
        return;
    activeForm_ = form;
    if (OnActiveFormChange)
        OnActiveFormChange(this);
}

void TScreen::SetActiveControl(TWinControl* control) {
    if (control == activeControl_)
        return;
    activeControl_ = control;
    if (OnActiveControlChange)
        OnActiveControlChange(this);
}

// crNone gives null, which hides the pointer when passed to ::SetCursor. Numbers without a case,
// crDefault among them, give the arrow. These are shared system cursors, so callers must not
// destroy them.
HCURSOR TScreen::Cursors(TCursor cursor) const {
    LPCSTR id = IDC_ARROW;
    switch (cursor) {
    case crNone:
        return nullptr;
    case crCross:
        id = IDC_CROSS;
        break;
    case crIBeam:
        id = IDC_IBEAM;
        break;
    case crSizeNESW:
        id = IDC_SIZENESW;
        break;
    case crSizeNS:
        id = IDC_SIZENS;
        break;
    case crSizeNWSE:
        id = IDC_SIZENWSE;
        break;
    case crSizeWE:
        id = IDC_SIZEWE;
        break;
    case crUpArrow:
        id = IDC_UPARROW;
        break;
    case crHourGlass:
        id = IDC_WAIT;
        break;
    case crNo:
        id = IDC_NO;
        break;
    case crAppStart:
        id = IDC_APPSTARTING;
        break;
    case crHelp:
        id = IDC_HELP;
        break;
    case crHandPoint:
        id = IDC_HAND;
        break;
    case crSizeAll:
        id = IDC_SIZEALL;
        break;
    default:
        break;
    }
    return LoadCursorA(nullptr, id);
}

void TScreen::SetCursor(TCursor cursor) {
    if (cursor == cursor_)
        return;
    // Stored before the message below is sent, so a control that reads Cursor() while answering it
    // finds the override gone.
    cursor_ = cursor;
    if (cursor != crDefault) {
        ::SetCursor(Cursors(cursor));
        return;
    }
    // Back to each control's own: the window under the mouse says which.
    POINT p{};
    GetCursorPos(&p);
    HWND w = WindowFromPoint(p);
    // The same message the platform sends on a mouse move over the client area, so the window sets
    // its cursor now and not at the next real move.
    if (w)
        SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    else
        ::SetCursor(Cursors(crArrow));
}
