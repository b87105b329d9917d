#pragma once
// Context menus from a text: "caption|number|caption|number|...", each
// number the item's command + 100 ("-" is a separator). PopupDisplay shows
// the menu and returns the chosen command, or the unset mark when nothing
// was chosen.

#include <string>

#include "platform/base/Types.h"

namespace framemill {

// Appends an item; any "|" in the caption is dropped.
void PopupAddItem(std::string& description, const std::string& caption, LONG command);
// At (x, y) on the screen; a negative x or y is the mouse cursor's.
LONG PopupDisplay(LONG x, LONG y, const std::string& description);

} // namespace framemill
