/*
 * Turns controls and name paths into window handles and points, then hands them to the window
 * layer's test driver. Find walks from a root component one name at a time. The mouse methods all
 * get their target from WindowOf, while Type goes through the keyboard focus. FreeApplicationForms
 * clears what a test left in the global Application and Screen.
 */
#include "platform/vcl/testing/VclTestDriver.h"

#include "platform/base/Strings.h"
#include "platform/user/Window.h"
#include "platform/vcl/forms/ScriptNames.h"
#include "platform/vcl/forms/TMenu.h"

namespace kn::vcltest {

TComponent* Find(TComponent* root, const std::string& path) {
    TComponent* current = root;
    size_t start = 0;
    // The <= lets a path ending in '.' take one more step with an empty name; substr at size() is
    // still valid.
    while (current && start <= path.size()) {
        size_t dot = path.find('.', start);
        std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        TComponent* next = current->FindComponent(name);
        if (!next)
            if (auto* w = As<TWinControl>(current))
                for (int i = 0; i < w->ControlCount() && !next; ++i) {
                    TControl* c = w->Controls(i);
                    // Names match without regard to case, captions only exactly once the hot key
                    // marks are gone.
                    if (lstrcmpi(c->Name().c_str(), name.c_str()) == 0 ||
                        StripHotKey(c->Caption()) == StripHotKey(name))
                        next = c;
                }
        current = next;
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return current;
}

HWND VclTestDriver::WindowOf(TControl* control, POINT& at) {
    return kn::vcl::ClickPointOf(control, at);
}

void VclTestDriver::Click(TControl* control, kn::TestDriver::Button button) {
    POINT at{};
    HWND h = WindowOf(control, at);
    d_.Click(h, at.x, at.y, button);
}

void VclTestDriver::DoubleClick(TControl* control) {
    POINT at{};
    HWND h = WindowOf(control, at);
    d_.DoubleClick(h, at.x, at.y);
}

void VclTestDriver::Type(TWinControl* control, const std::string& text) {
    control->SetFocus();
    // Lets the focus change settle before the first key is sent.
    d_.PumpUntilIdle();
    d_.Type(text);
}

bool VclTestDriver::ChooseMenuItem(TCustomForm* form, const std::string& name) {
    auto* item = As<TMenuItem>(form->FindComponent(name));
    if (!item || !form->Menu())
        return false;
    return d_.ChooseMenu(form->Handle(), item->Command());
}

void VclTestDriver::MouseTo(TControl* control) {
    POINT at{};
    HWND h = WindowOf(control, at);
    d_.MouseMove(h, at.x, at.y);
}

void VclTestDriver::Hover(TControl* control, DWORD ms) {
    MouseTo(control);
    d_.Advance(ms);
}

void FreeApplicationForms() {
    // The count is read again each round, since freeing one component can take others with it.
    while (Application->ComponentCount() > 0)
        Application->Components(Application->ComponentCount() - 1)->Free();
    Application->ResetTerminated();
    Screen->SetCursor(crDefault);
}

} // namespace kn::vcltest
