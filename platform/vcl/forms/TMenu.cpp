/*
 * Keeps a tree of menu items and mirrors it into platform menus. A setter on an item stores the
 * value and has the parent refill its popup, while adding or removing items refills the popup of
 * the item that holds them; either way a change near the root also reaches the menu's MenuChanged.
 * Clicks come back as a command number, an opening popup's handle or a shortcut, and TMenu
 * searches the tree for the item and calls its Click. Command numbers come from one table shared
 * by all items, and popups are made when first asked for.
 */
#include "platform/vcl/forms/TMenu.h"

#include <algorithm>
#include <cctype>

#include "platform/base/Strings.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/vcl/classes/Exceptions.h"
#include "platform/vcl/reader/TPublisher.h"

VCL_DEFINE_CLASS(TMenuItem, TComponent)
VCL_DEFINE_CLASS(TMenu, TComponent)
VCL_DEFINE_CLASS(TMainMenu, TMenu)

namespace {

// Command numbers in use; the lowest free one is given out.
std::vector<bool>& UsedCommands() {
    // Slot 0 starts out taken, so no item is given command 0.
    static std::vector<bool> used(1, true);
    return used;
}

// Reuses the lowest free slot before growing the table. With slots 0, 1 and 3 taken it returns 2;
// with 0 to 3 all taken it appends a slot and returns 4.
UINT NewCommand() {
    auto& used = UsedCommands();
    for (size_t i = 1; i < used.size(); ++i)
        if (!used[i]) {
            used[i] = true;
            return static_cast<UINT>(i);
        }
    // The highest number given out is 0xFFFF, because a menu command reaches a window in a 16-bit
    // field of WM_COMMAND.
    if (used.size() > 0xFFFF)
        throw EInvalidOperation("Too many menu items");
    used.push_back(true);
    return static_cast<UINT>(used.size() - 1);
}

// Command 0 and numbers beyond the table are ignored, so slot 0 stays taken.
void FreeCommand(UINT command) {
    auto& used = UsedCommands();
    if (command > 0 && command < used.size())
        used[command] = false;
}

struct KeyName {
    WORD key;
    const char* name;
};

const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},   {VK_END, "End"},      {VK_HOME, "Home"},  {VK_LEFT, "Left"},
    {VK_UP, "Up"},      {VK_RIGHT, "Right"}, {VK_DOWN, "Down"},    {VK_INSERT, "Ins"}, {VK_DELETE, "Del"},
};

// Letters and digits have key codes equal to their character codes, F1 to F12 are consecutive, and
// the rest come from the table. An empty result marks a key without a name, which both text
// conversions rely on.
std::string KeyText(WORD key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return std::string(1, static_cast<char>(key));
    if (key >= VK_F1 && key <= VK_F1 + 11)
        return "F" + std::to_string(key - VK_F1 + 1);
    for (const KeyName& k : kKeyNames)
        if (k.key == key)
            return k.name;
    return {};
}

} // namespace

std::string StripHotKey(const std::string& caption) {
    std::string out;
    for (char c : caption)
        if (c != '&')
            out += c;
    return out;
}

// The key takes the low byte and the modifiers the top three bits, so a key with high bits set
// would be read as modifiers and gives 0. Ctrl with 'O' (0x4F) gives 0x404F.
TShortCut ShortCut(WORD key, TShiftState shift) {
    if (key & 0xFF00)
        return 0;
    TShortCut s = key;
    if (shift.Contains(ssShift))
        s |= scShift;
    if (shift.Contains(ssCtrl))
        s |= scCtrl;
    if (shift.Contains(ssAlt))
        s |= scAlt;
    return s;
}

void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = {};
    if (shortCut & scShift)
        shift << ssShift;
    if (shortCut & scCtrl)
        shift << ssCtrl;
    if (shortCut & scAlt)
        shift << ssAlt;
}

// The modifiers are written in the fixed order Shift, Ctrl, Alt: 0x6056 becomes "Shift+Ctrl+V".
// Modifiers on a key without a name give an empty text, not a dangling "Ctrl+".
std::string ShortCutToText(TShortCut shortCut) {
    std::string name = KeyText(shortCut & 0xFF);
    if (name.empty())
        return {};
    std::string text;
    if (shortCut & scShift)
        text += "Shift+";
    if (shortCut & scCtrl)
        text += "Ctrl+";
    if (shortCut & scAlt)
        text += "Alt+";
    return text + name;
}

// Strips modifiers from the front, in whatever order and case they come, then looks for a key
// whose KeyText equals the remainder. "shift+del" leaves 0x2000 and "del", which matches 0x2E, so
// the result is 0x202E. An unknown modifier gives 0.
TShortCut TextToShortCut(const std::string& text) {
    TShortCut mods = 0;
    std::string rest = text;
    for (;;) {
        size_t plus = rest.find('+');
        // A '+' at the very end is not a separator: "Ctrl+" stays whole, matches no key name and
        // gives 0.
        if (plus == std::string::npos || plus + 1 >= rest.size())
            break;
        std::string mod = rest.substr(0, plus);
        if (lstrcmpi(mod.c_str(), "Shift") == 0)
            mods |= scShift;
        else if (lstrcmpi(mod.c_str(), "Ctrl") == 0)
            mods |= scCtrl;
        else if (lstrcmpi(mod.c_str(), "Alt") == 0)
            mods |= scAlt;
        else
            return 0;
        rest = rest.substr(plus + 1);
    }
    // Searching through KeyText keeps both directions on the same set of names.
    for (WORD key = 1; key < 0x100; ++key) {
        std::string name = KeyText(key);
        if (!name.empty() && lstrcmpi(name.c_str(), rest.c_str()) == 0)
            return static_cast<TShortCut>(key | mods);
    }
    return 0;
}

// --- TMenuItem ---

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), command_(NewCommand()) {}

// Frees the whole subtree, then leaves the parent, then gives up the popup and the command number.
void TMenuItem::BeforeDestruction() {
    Destroying();
    while (!items_.empty()) {
        TMenuItem* item = items_.back();
        items_.pop_back();
        // With the parent link cut first, the child does not call Remove on this item while it is
        // being taken down.
        item->parent_ = nullptr;
        item->Free();
    }
    // Must come before DestroyMenu: the parent's refill detaches this popup with RemoveMenu, which
    // leaves it alive, so it is destroyed once, here.
    if (parent_)
        parent_->Remove(this);
    if (handle_) {
        DestroyMenu(handle_);
        handle_ = nullptr;
    }
    FreeCommand(command_);
    command_ = 0;
    TComponent::BeforeDestruction();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("Menu index out of range (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(Count(), item);
}

// An index equal to Count() appends, and a null item is ignored. An item has one parent at a time,
// so moving it means taking it out of the old one first. From here on, destroying this item frees
// the inserted one too.
void TMenuItem::Insert(int index, TMenuItem* item) {
    if (!item)
        return;
    if (item->parent_)
        throw EInvalidOperation("Menu inserted twice");
    if (index < 0 || index > Count())
        throw EListError("Menu index out of range (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    RebuildHandle();
}

void TMenuItem::Delete(int index) {
    // Items checks the range and throws before anything is erased.
    TMenuItem* item = Items(index);
    items_.erase(items_.begin() + index);
    item->parent_ = nullptr;
    RebuildHandle();
}

void TMenuItem::Remove(TMenuItem* item) {
    int i = IndexOf(item);
    if (i >= 0)
        Delete(i);
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Free leads to BeforeDestruction, which removes the item from items_; that is what makes the loop
// end.
void TMenuItem::Clear() {
    while (!items_.empty())
        items_.back()->Free();
}

// Looks at direct items, not at deeper levels. Both captions lose their marks first, so "open"
// finds "&Open".
TMenuItem* TMenuItem::Find(const std::string& caption) const {
    std::string want = StripHotKey(caption);
    for (TMenuItem* item : items_)
        if (lstrcmpi(StripHotKey(item->caption_).c_str(), want.c_str()) == 0)
            return item;
    return nullptr;
}

// Climbs to the top of the tree, since menu_ is set on the root item alone. The result is null for
// a tree that belongs to no menu.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* item = this;
    while (item->parent_)
        item = item->parent_;
    return item->menu_;
}

// A menu as parent means its root item, so items read under a menu land at its top level. Other
// kinds of parent are refused with false.
bool TMenuItem::SetParentComponent(TComponent* parent) {
    if (auto* menu = As<TMenu>(parent)) {
        menu->Items()->Add(this);
        return true;
    }
    if (auto* item = As<TMenuItem>(parent)) {
        item->Add(this);
        return true;
    }
    return false;
}

// The reverse of SetParentComponent: the root item stands for its menu, so a top-level item
// reports the menu and not the root.
TComponent* TMenuItem::GetParentComponent() const {
    if (parent_ && parent_->menu_)
        return parent_->menu_;
    return parent_;
}

void TMenuItem::SetCaption(const std::string& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    Changed();
}

void TMenuItem::SetChecked(bool checked) {
    if (checked == checked_)
        return;
    // The group's other items are cleared through the field and not the setter, so one Changed at
    // the end refills the shared parent popup once for all of them.
    checked_ = checked;
    // A checked radio item clears the others of its group.
    if (checked && radioItem_ && parent_)
        for (TMenuItem* other : parent_->items_)
            if (other != this && other->radioItem_ && other->groupIndex_ == groupIndex_)
                other->checked_ = false;
    Changed();
}

void TMenuItem::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Changed();
}

void TMenuItem::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    Changed();
}

void TMenuItem::SetRadioItem(bool radio) {
    if (radio == radioItem_)
        return;
    radioItem_ = radio;
    Changed();
}

// The group number is not part of what the platform menu shows, so no refill is needed.
void TMenuItem::SetGroupIndex(int index) {
    groupIndex_ = index;
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
    if (shortCut == shortCut_)
        return;
    shortCut_ = shortCut;
    Changed();
}

void TMenuItem::SetDefault(bool d) {
    if (d == default_)
        return;
    default_ = d;
    Changed();
}

// An item's text and state live in its parent's popup, so the parent is what gets refilled. The
// root item has no parent and nothing to show.
void TMenuItem::Changed() {
    if (parent_)
        parent_->RebuildHandle();
}

// Makes the popup on first use and fills it. handle_ has to be set before RebuildHandle, which
// adds no entries without one. The kind of menu is fixed here, so bar_ must be set before the
// first call.
HMENU TMenuItem::Handle() {
    if (!handle_) {
        handle_ = bar_ ? CreateMenu() : CreatePopupMenu();
        RebuildHandle();
    }
    return handle_;
}

// Empties the platform menu and fills it again from items_, keeping the same handle, so an open
// popup or an attached bar stays valid. Without a handle the request passes up: the parent's
// refill calls Handle() on an item that has just gained items and so creates its popup.
void TMenuItem::RebuildHandle() {
    if (!handle_) {
        // A new popup appears in its parent's menu.
        if (!items_.empty() && parent_)
            parent_->RebuildHandle();
        else if (menu_)
            menu_->MenuChanged();
        return;
    }
    // RemoveMenu detaches submenus without destroying them, so the handles kept by the items can
    // be inserted again below.
    while (GetMenuItemCount(handle_) > 0)
        RemoveMenu(handle_, 0, MF_BYPOSITION);
    // Counts inserted entries, not indexes: with the second of three items hidden, the third has
    // index 2 but position 1.
    UINT position = 0;
    for (TMenuItem* item : items_) {
        if (!item->visible_)
            continue;
        std::string text = item->caption_;
        // Text after a tab is shown in the menu's shortcut column.
        if (item->shortCut_) {
            std::string keys = ShortCutToText(item->shortCut_);
            if (!keys.empty())
                text += "\t" + keys;
        }
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_TYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
        info.fType = item->IsLine() ? MFT_SEPARATOR : MFT_STRING;
        if (item->radioItem_)
            info.fType |= MFT_RADIOCHECK;
        info.fState = (item->checked_ ? MFS_CHECKED : 0) | (item->enabled_ ? 0 : MFS_GRAYED) |
                      (item->default_ ? MFS_DEFAULT : 0);
        // The number the platform sends back on a click, which FindCommand looks up.
        info.wID = item->command_;
        // For an item with items of its own, Handle() may create and fill its popup, so one refill
        // can build a whole subtree.
        info.hSubMenu = item->items_.empty() ? nullptr : item->Handle();
        info.dwTypeData = text.data();
        info.cch = static_cast<UINT>(text.size());
        InsertMenuItemA(handle_, position++, TRUE, &info);
    }
    // The menu is told about changes in the root's entries and in the popups directly below it;
    // deeper popups do not affect the bar.
    if (menu_)
        menu_->MenuChanged();
    else if (parent_ && !parent_->parent_ && parent_->menu_)
        parent_->menu_->MenuChanged();
}

void TMenuItem::Click() {
    if (OnClick)
        OnClick(this);
}

// Searches depth first, testing an item before its own items. FindPopup and FindShortCut walk the
// tree in the same order.
TMenuItem* TMenuItem::FindCommand(UINT command) {
    for (TMenuItem* item : items_) {
        if (item->command_ == command)
            return item;
        if (TMenuItem* found = item->FindCommand(command))
            return found;
    }
    return nullptr;
}

TMenuItem* TMenuItem::FindPopup(HMENU popup) {
    for (TMenuItem* item : items_) {
        // Items without a popup are passed over, so a null handle matches none of them.
        if (item->handle_ && item->handle_ == popup)
            return item;
        if (TMenuItem* found = item->FindPopup(popup))
            return found;
    }
    return nullptr;
}

// A value of 0 matches the first item without a shortcut, which is why IsShortCut turns 0 away
// first.
TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
    for (TMenuItem* item : items_) {
        if (item->shortCut_ == shortCut)
            return item;
        if (TMenuItem* found = item->FindShortCut(shortCut))
            return found;
    }
    return nullptr;
}

// --- TMenu ---

TMenu::TMenu(TComponent* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) {
    items_->menu_ = this;
}

// Takes the bar off its window before the root item destroys the handle, and only if the window
// still shows this menu. window_ and items_ are cleared before the root is freed, so dispatch
// calls made meanwhile return false.
void TMenu::BeforeDestruction() {
    Destroying();
    if (window_ && GetMenu(window_) == items_->handle_)
        SetMenu(window_, nullptr);
    window_ = nullptr;
    TMenuItem* root = items_;
    items_ = nullptr;
    root->Free();
    TComponent::BeforeDestruction();
}

// The former window loses its bar only if it still shows this one. Handle() then builds the menu
// if this is its first use; a null window just detaches.
void TMenu::SetWindowHandle(HWND window) {
    if (window_ && window_ != window && items_ && GetMenu(window_) == items_->handle_)
        SetMenu(window_, nullptr);
    window_ = window;
    if (window_)
        SetMenu(window_, Handle());
}

void TMenu::MenuChanged() {}

bool TMenu::IsShortCut(TShortCut shortCut) {
    if (!shortCut || !items_)
        return false;
    TMenuItem* item = items_->FindShortCut(shortCut);
    if (!item)
        return false;
    // Walks up to the root, so an item inside a disabled or hidden submenu does not run either.
    for (TMenuItem* i = item; i && i != items_; i = i->parent_)
        if (!i->Enabled() || !i->Visible())
            return false;
    item->Click();
    return true;
}

bool TMenu::DispatchCommand(UINT command) {
    if (!items_)
        return false;
    TMenuItem* item = items_->FindCommand(command);
    if (!item)
        return false;
    item->Click();
    return true;
}

// Click runs while the popup opens, so its OnClick can change the items; RebuildHandle refills the
// same handle.
bool TMenu::DispatchPopup(HMENU popup) {
    if (!items_)
        return false;
    TMenuItem* item = items_->FindPopup(popup);
    if (!item)
        return false;
    item->Click();
    return true;
}

// --- TMainMenu ---

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {
    // Set before any Handle() call, so that the root is made with CreateMenu as a bar and not as a
    // popup.
    Items()->bar_ = true;
}

// The platform does not repaint a window's bar by itself when its entries change.
void TMainMenu::MenuChanged() {
    if (WindowHandle())
        DrawMenuBar(WindowHandle());
}

// Ties property names to the setters, so a value set by name goes through the same comparison and
// refill as one set in code. OnClick is tied to the field itself.
void TMenuItem::Publish(kn::vcl::TPublished<TMenuItem>& p) {
    p.String("Caption", &TMenuItem::SetCaption)
        .Boolean("Checked", &TMenuItem::SetChecked)
        .Boolean("Enabled", &TMenuItem::SetEnabled)
        .Boolean("Visible", &TMenuItem::SetVisible)
        .Boolean("RadioItem", &TMenuItem::SetRadioItem)
        .Integer("GroupIndex", &TMenuItem::SetGroupIndex)
        .ShortCut("ShortCut", &TMenuItem::SetShortCut)
        .Boolean("Default", &TMenuItem::SetDefault)
        .String("Hint", &TMenuItem::SetHint)
        .Integer("Tag", &TMenuItem::SetTag)
        .Event("OnClick", &TMenuItem::OnClick);
}
