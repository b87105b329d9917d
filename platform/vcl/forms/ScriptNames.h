#pragma once
// Input scripts reach the program's controls by their component names: a
// control of a shown form (the active form first) by Name, else by caption.

#include <string>

#include "platform/user/InputScript.h"

class TControl;

namespace kn::vcl {

// The control of a shown form that `name` names, or null.
KN_EXPORT TControl* FindShownControl(const std::string& name);
// Where a click on the control lands: its own window, or for a control
// without one its parent's, with the middle of it in client coordinates.
KN_EXPORT HWND ClickPointOf(TControl* control, POINT& at);
// Tells the window layer's input scripts about these names.
void InstallScriptNames();

} // namespace kn::vcl
