#pragma once
// Internal: menu objects and the menu being tracked.

#include <string>
#include <vector>

#include "platform/user/Menus.h"

namespace kn::user {

struct MenuItem {
    UINT type = MFT_STRING;
    UINT state = 0;
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
    ULONG_PTR data = 0;
    HBITMAP bitmap = nullptr;
    RECT rect{}; // where it was last laid out (bar: window coordinates; popup: client)
};

struct Menu {
    bool popup = false;
    bool system = false;
    std::vector<MenuItem> items;
    UINT defaultItem = static_cast<UINT>(-1);
};

Menu* GetMenuObject(HMENU menu);
// Finds an item by position or command (commands are searched in sub-menus
// too): the menu that holds it and its index there.
bool FindMenuItem(HMENU menu, UINT item, UINT flags, HMENU* owner, size_t* index, int depth = 0);
// The tracked popup's choice of an item by command, as a click would make
// it; false when no menu is being tracked, the item is not there or it is
// disabled.
bool ChooseTrackedMenuItem(UINT id);
// Closes the tracked menu without a choice.
void CancelTrackedMenu();
bool IsTrackingMenu();
// Index of the menu bar item whose popup holds `id` (or which is `id`).
int MenuBarIndexOf(HMENU bar, UINT id);

} // namespace kn::user
