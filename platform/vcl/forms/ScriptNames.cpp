/*
 * Lets input scripts find a control by a text and tells them which window and point to click.
 * InstallScriptNames registers a callback that asks FindShownControl for the control, then
 * ClickPointOf for its place, and then works out whether it is enabled. The search covers shown
 * forms only and drops controls the user couldn't reach. Nothing is kept between calls, so each
 * answer reflects the controls as they are at that moment.
 */
#include "platform/vcl/forms/ScriptNames.h"

#include "platform/base/Strings.h"
#include "platform/user/controls/TabControl.h"
#include "platform/user/Window.h"
#include "platform/vcl/controls/TPageControl.h"
#include "platform/vcl/forms/TForm.h"
#include "platform/vcl/forms/TMenu.h"
#include "platform/vcl/forms/TScreen.h"

namespace kn::vcl {

namespace {

// A control the user can see: it and every parent shown.
bool Showing(TControl* c) {
    // For a control with a window, IsWindowVisible already takes in the parent windows. One
    // without a window checks its own flag and climbs until it meets a windowed parent; with no
    // parent it counts as hidden.
    if (auto* w = As<TWinControl>(c))
        return w->HandleAllocated() && IsWindowVisible(w->Handle());
    return c->Visible() && c->Parent() && Showing(c->Parent());
}

// A page of a shown page control: its tab can be clicked while another
// page is in front.
bool TabShowing(TControl* c) {
    auto* sheet = As<TTabSheet>(c);
    return sheet && sheet->TabVisible() && sheet->PageControl() && Showing(sheet->PageControl());
}

// Only the sheet itself gets through by its tab. A button on a hidden page passes neither test.
bool Reachable(TControl* c) {
    return Showing(c) || TabShowing(c);
}

// Follows ownership, not parentage, depth first and ignoring case. Components that aren't controls
// can't match, but what they own is searched. The match may be hidden, so the caller has to check
// it.
TControl* ByName(TComponent* owner, const std::string& name) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* c = owner->Components(i);
        if (auto* control = As<TControl>(c); control && lstrcmpi(c->Name().c_str(), name.c_str()) == 0)
            return control;
        if (TControl* inner = ByName(c, name))
            return inner;
    }
    return nullptr;
}

// Checks all direct children before going deeper, so a match near the top wins over one nested in
// an earlier sibling. `caption` must already be through StripHotKey, as only the control's side is
// stripped here.
TControl* ByCaption(TWinControl* parent, const std::string& caption) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (Reachable(c) && lstrcmpi(StripHotKey(c->Caption()).c_str(), caption.c_str()) == 0)
            return c;
    }
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* w = As<TWinControl>(parent->Controls(i)); w && Showing(w))
            if (TControl* found = ByCaption(w, caption))
                return found;
    return nullptr;
}

std::vector<TCustomForm*> ShownForms() {
    std::vector<TCustomForm*> forms;
    if (TCustomForm* active = Screen->ActiveForm(); active && Showing(active))
        forms.push_back(active);
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* f = Screen->Forms(i);
        // The active form was dealt with above; skipping it here keeps it from being listed twice.
        if (f != Screen->ActiveForm() && Showing(f))
            forms.push_back(f);
    }
    return forms;
}

} // namespace

TControl* FindShownControl(const std::string& name) {
    std::vector<TCustomForm*> forms = ShownForms();
    // Names are tried on all the forms before any caption, so a name on a form in the back beats
    // an equal caption on the active one.
    for (TCustomForm* f : forms)
        if (TControl* c = ByName(f, name); c && Reachable(c))
            return c;
    std::string caption = StripHotKey(name);
    for (TCustomForm* f : forms)
        if (TControl* c = ByCaption(f, caption))
            return c;
    return nullptr;
}

HWND ClickPointOf(TControl* control, POINT& at) {
    // A page behind another has no visible area of its own, so the click goes to its tab. The
    // tab's rectangle is in the page control's client coordinates: 60 to 120 across gives x = 90.
    if (auto* sheet = As<TTabSheet>(control); sheet && !Showing(sheet) && TabShowing(sheet)) {
        RECT r{};
        HWND tabs = sheet->PageControl()->Handle();
        SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(sheet->TabIndex()), reinterpret_cast<LPARAM>(&r));
        at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        return tabs;
    }
    if (auto* w = As<TWinControl>(control)) {
        RECT r = w->ClientRect();
        at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        return w->Handle();
    }
    TWinControl* parent = control->Parent();
    // Left and Top are relative to the parent, so the sum is already in the parent's client
    // coordinates: Left 10 and Width 75 give x = 47.
    at = {control->Left() + control->Width() / 2, control->Top() + control->Height() / 2};
    return parent ? parent->Handle() : nullptr;
}

void InstallScriptNames() {
    SetScriptControlFinder([](const std::string& name, ScriptControl& found) {
        TControl* c = FindShownControl(name);
        if (!c)
            return false;
        found.window = ClickPointOf(c, found.at);
        bool enabled = true;
        // A disabled parent blocks its children too, so a single disabled control on the way up
        // makes the target disabled.
        for (TControl* p = c; p; p = p->Parent())
            enabled = enabled && p->Enabled();
        found.enabled = enabled;
        return found.window != nullptr;
    });
}

} // namespace kn::vcl
