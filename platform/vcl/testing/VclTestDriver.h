#pragma once
// Driving class-library forms in tests, over the window layer's test
// driver: controls are reached by name path and clicked, typed into and
// hovered as a user would; menu items are chosen by name.

#include <string>

#include "platform/user/TestDriver.h"
#include "platform/vcl/Vcl.h"

namespace kn::vcltest {

// The component at a path of names separated by '.' below `root`: each
// name is a component owned by the one before (the root first), else one
// of its child controls by name or by caption ('&' ignored). Null when a
// step is missing.
TComponent* Find(TComponent* root, const std::string& path);
template <class T> T* FindAs(TComponent* root, const std::string& path) {
    return As<T>(Find(root, path));
}

class VclTestDriver {
public:
    explicit VclTestDriver(kn::TestDriver& driver) : d_(driver) {}
    kn::TestDriver& Driver() { return d_; }

    // Where a control is: its own window, or for a graphic control its
    // parent's window and its place in it; `at` is the middle of it.
    static HWND WindowOf(TControl* control, POINT& at);

    void Click(TControl* control, kn::TestDriver::Button button = kn::TestDriver::LeftButton);
    void RightClick(TControl* control) { Click(control, kn::TestDriver::RightButton); }
    void DoubleClick(TControl* control);
    // Focuses the control, then types the text.
    void Type(TWinControl* control, const std::string& text);
    void PressKey(UINT key, UINT modifiers = 0) { d_.PressKey(key, modifiers); }
    // Chooses the form's menu item named `name` as the mouse would; false
    // when there is no such item or it cannot be chosen.
    bool ChooseMenuItem(TCustomForm* form, const std::string& name);
    // Rests the mouse on the control for `ms` of virtual time.
    void Hover(TControl* control, DWORD ms);
    // The hint shown now, or empty.
    std::string ShownHint() { return Application->ShownHint(); }
    // Moves the mouse over a control without waiting.
    void MouseTo(TControl* control);

private:
    kn::TestDriver& d_;
};

// Frees every form and component the application owns (between tests).
void FreeApplicationForms();

} // namespace kn::vcltest
