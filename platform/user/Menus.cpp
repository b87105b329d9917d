// Menus: menu objects and their items, the window menu and the system menu.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/base/Strings.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/SysColors.h"
#include "platform/gdi/Text.h"
#include "platform/gdi/UserDraw.h"
#include "platform/kernel/Errors.h"
#include "platform/user/Input.h"
#include "platform/user/MenuState.h"
#include "platform/user/Menus.h"
#include "platform/user/Modal.h"
#include "platform/user/Paint.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

// Guards g_menus and g_nextMenu, not the items inside a menu. std::mutex is not recursive, so code
// that holds it must not call NewMenu, GetMenuObject or DestroyMenu.
std::mutex g_menuMutex;
// Menus are stored by value, keyed by handle number. std::map nodes do not move, so a Menu pointer
// survives the insertion of other menus and ends when its own entry is erased.
std::map<ULONG_PTR, Menu> g_menus;
// Not wound back on destroy, so a stale handle misses the lookup instead of reaching a newer menu.
ULONG_PTR g_nextMenu = 0x20000;

HMENU NewMenu(bool popup) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    HMENU h = reinterpret_cast<HMENU>(g_nextMenu++);
    Menu m;
    m.popup = popup;
    g_menus[reinterpret_cast<ULONG_PTR>(h)] = m;
    return h;
}

// Splits one flag word into type and state bits and reads idNew and item by what the flags say.
// MF_POPUP | MF_GRAYED (0x11), for example, gives state 1 and no type bits from the flags, with
// idNew taken as the submenu handle.
MenuItem MakeItem(UINT flags, UINT_PTR idNew, LPCSTR item) {
    MenuItem it;
    it.type =
        flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (flags & MF_POPUP)
        it.sub = reinterpret_cast<HMENU>(idNew);
    else
        it.id = static_cast<UINT>(idNew);
    // item is a string pointer only in the last case; a bitmap handle or owner-draw value must not
    // be read as text. MF_BITMAP wins when both flags are set.
    if (flags & MF_BITMAP)
        it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(item));
    else if (flags & MF_OWNERDRAW)
        it.data = reinterpret_cast<ULONG_PTR>(item);
    else if (!(flags & MF_SEPARATOR) && item)
        it.text = item;
    // A plain item without text becomes a separator; a popup without text stays a popup.
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_POPUP)) && !item)
        it.type |= MFT_SEPARATOR;
    return it;
}

} // namespace

namespace kn::user {

// Resolves an item reference to the menu that holds it and the index there. By command it searches
// depth first, so the match may lie in a submenu and callers must edit owner, not menu. Both
// outputs are written only on success.
bool FindMenuItem(HMENU menu, UINT item, UINT flags, HMENU* owner, size_t* index, int depth) {
    Menu* m = GetMenuObject(menu);
    // The depth limit ends the search when a menu contains itself, directly or through a submenu.
    if (!m || depth > 16)
        return false;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return false;
        *owner = menu;
        *index = item;
        return true;
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        // Separators are skipped: the one in the system menu has id 0 and would otherwise answer a
        // search for command 0.
        if (!m->items[i].sub && m->items[i].id == item && !(m->items[i].type & MFT_SEPARATOR)) {
            *owner = menu;
            *index = i;
            return true;
        }
        if (m->items[i].sub && FindMenuItem(m->items[i].sub, item, flags, owner, index, depth + 1))
            return true;
    }
    // A popup item may be addressed by its handle.
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].sub && reinterpret_cast<UINT_PTR>(m->items[i].sub) == item) {
            *owner = menu;
            *index = i;
            return true;
        }
    return false;
}

// Returns null for an unknown handle. The lock covers the lookup alone; do not keep the pointer
// across a DestroyMenu of the same menu.
Menu* GetMenuObject(HMENU menu) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    auto it = g_menus.find(reinterpret_cast<ULONG_PTR>(menu));
    return it == g_menus.end() ? nullptr : &it->second;
}

// Finds which top-level entry leads to a command. If entry 0 is a popup holding command 101, then
// 101 gives 0, whatever its index inside the popup. Returns -1 for an unknown bar or id.
int MenuBarIndexOf(HMENU bar, UINT id) {
    Menu* m = GetMenuObject(bar);
    if (!m)
        return -1;
    for (size_t i = 0; i < m->items.size(); ++i) {
        HMENU owner;
        size_t index;
        if ((!m->items[i].sub && m->items[i].id == id) ||
            (m->items[i].sub && FindMenuItem(m->items[i].sub, id, MF_BYCOMMAND, &owner, &index)))
            return static_cast<int>(i);
    }
    return -1;
}

// Frees the system menu that GetSystemMenu made for the window; the menu bar in w->menu is not
// touched here.
void MenuWindowDestroyed(Window* w) {
    if (w->sysMenu) {
        DestroyMenu(w->sysMenu);
        w->sysMenu = nullptr;
    }
}

} // namespace kn::user

HMENU CreateMenu() {
    return NewMenu(false);
}
HMENU CreatePopupMenu() {
    return NewMenu(true);
}

// Also destroys, recursively, the popups its items refer to, even one that another menu refers to
// as well. The result tells only whether the menu itself was found.
BOOL DestroyMenu(HMENU menu) {
    std::vector<HMENU> subs;
    {
        std::lock_guard<std::mutex> lock(g_menuMutex);
        auto it = g_menus.find(reinterpret_cast<ULONG_PTR>(menu));
        if (it == g_menus.end()) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        // The handles are copied out first because the recursion locks the same mutex and because
        // erasing the menu frees its items.
        for (const MenuItem& i : it->second.items)
            if (i.sub)
                subs.push_back(i.sub);
        // Erasing before the recursion also ends a cycle: a second visit finds no entry and
        // returns FALSE.
        g_menus.erase(it);
    }
    for (HMENU s : subs)
        DestroyMenu(s);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    return GetMenuObject(menu) ? TRUE : FALSE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

// Attaches a menu bar, or detaches it when menu is null. The former menu is not destroyed, so it
// stays the caller's to destroy.
BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = Get(hwnd);
    if (!w || (w->style & WS_CHILD) || (menu && !IsMenu(menu)))
        return FALSE;
    w->menu = menu;
    // Position, size, order and activation stay as they are; SWP_FRAMECHANGED has the frame worked
    // out again, since a menu bar takes room from the client area.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || (w->style & WS_CHILD))
        return FALSE;
    // Only the frame is drawn again.
    if (IsReallyVisible(w))
        SendMessageA(hwnd, WM_NCPAINT, 1, 0);
    return TRUE;
}

// Builds the system menu on first use and returns the same handle afterwards. With revert set it
// discards the menu and returns null; the next call without revert builds the default entries
// afresh.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    Window* w = Get(hwnd);
    if (!w)
        return nullptr;
    if (revert) {
        if (w->sysMenu)
            DestroyMenu(w->sysMenu);
        w->sysMenu = nullptr;
        return nullptr;
    }
    if (!w->sysMenu) {
        HMENU m = CreatePopupMenu();
        GetMenuObject(m)->system = true;
        AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
        AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
        AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
        AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
        AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
        AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        w->sysMenu = m;
    }
    return w->sysMenu;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = GetMenuObject(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return nullptr;
    return m->items[static_cast<size_t>(position)].sub;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = GetMenuObject(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(m->items.size());
}

// -1 stands both for a bad position and for an item that opens a submenu.
UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = GetMenuObject(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return static_cast<UINT>(-1);
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    return it.sub ? static_cast<UINT>(-1) : it.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    HMENU owner;
    size_t index;
    if (!FindMenuItem(menu, item, flags, &owner, &index))
        return static_cast<UINT>(-1);
    const MenuItem& it = GetMenuObject(owner)->items[index];
    UINT state = it.state | (it.type & ~MFT_RADIOCHECK);
    if (it.sub) {
        Menu* sub = GetMenuObject(it.sub);
        // A popup packs its flags in the low byte and its item count in the high byte: grayed with
        // 3 items gives 0x01 | 0x10 = 0x11 and 3, so 0x0311. The casts drop flags above 0xFF.
        return MAKEWORD(static_cast<BYTE>(state | MF_POPUP), static_cast<BYTE>(sub ? sub->items.size() : 0));
    }
    return state;
}

// Returns the full length when there is no buffer, else the length copied. The Close entry of the
// system menu has 13 characters, counting & and the tab; a size of 6 copies 5 of them plus the
// terminator and returns 5.
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
    HMENU owner;
    size_t index;
    if (!FindMenuItem(menu, item, flags, &owner, &index))
        return 0;
    const std::string& s = GetMenuObject(owner)->items[index].text;
    if (!text || size <= 0)
        return static_cast<int>(s.size());
    lstrcpyn(text, s.c_str(), size);
    return lstrlen(text);
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR item) {
    Menu* m = GetMenuObject(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    m->items.push_back(MakeItem(flags, idNewItem, item));
    return TRUE;
}

// Inserts before the item found, which by command may be inside a submenu. A position past the
// end, or a command that is not found, appends to menu instead of failing.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR item) {
    Menu* m = GetMenuObject(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if ((flags & MF_BYPOSITION) && (position == static_cast<UINT>(-1) || position >= m->items.size()))
        return AppendMenuA(menu, flags & ~MF_BYPOSITION, idNewItem, item);
    HMENU owner;
    size_t index;
    if (!FindMenuItem(menu, position, flags, &owner, &index))
        return AppendMenuA(menu, flags & ~MF_BYPOSITION, idNewItem, item);
    Menu* o = GetMenuObject(owner);
    o->items.insert(o->items.begin() + static_cast<long>(index), MakeItem(flags, idNewItem, item));
    return TRUE;
}

// Replaces the whole item, so state bits missing from flags are cleared: a checked item modified
// without MF_CHECKED loses its mark.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR item) {
    HMENU owner;
    size_t index;
    if (!FindMenuItem(menu, position, flags, &owner, &index))
        return FALSE;
    MenuItem& it = GetMenuObject(owner)->items[index];
    HMENU oldSub = it.sub;
    // MakeItem sets no layout, so the rectangle is carried over by hand.
    RECT rect = it.rect;
    it = MakeItem(flags, idNewItem, item);
    it.rect = rect;
    // The old popup is destroyed when the new item is not a popup; with MF_POPUP it is left alive.
    if (oldSub && oldSub != it.sub && !(flags & MF_POPUP))
        DestroyMenu(oldSub);
    return TRUE;
}

// With destroySub false the popup outlives its item, and the caller must keep or destroy it.
static BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroySub) {
    HMENU owner;
    size_t index;
    if (!FindMenuItem(menu, position, flags, &owner, &index))
        return FALSE;
    Menu* o = GetMenuObject(owner);
    // Read before the erase, which moves later items down into this index.
    HMENU sub = o->items[index].sub;
    o->items.erase(o->items.begin() + static_cast<long>(index));
    if (destroySub && sub)
        DestroyMenu(sub);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return RemoveItem(menu, position, flags, true);
}
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return RemoveItem(menu, position, flags, false);
}

// enable carries both the lookup mode and the new state. An item that was grayed (1) and gets
// MF_DISABLED (2) ends as 2 and returns 1, its former bits.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    HMENU owner;
    size_t index;
    if (!FindMenuItem(menu, item, enable, &owner, &index))
        return -1;
    MenuItem& it = GetMenuObject(owner)->items[index];
    UINT old = it.state & (MF_GRAYED | MF_DISABLED);
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    HMENU owner;
    size_t index;
    if (!FindMenuItem(menu, item, check, &owner, &index))
        return static_cast<DWORD>(-1);
    MenuItem& it = GetMenuObject(owner)->items[index];
    DWORD old = it.state & MF_CHECKED;
    it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

// Checks one item of a range and unchecks the rest. All three references must resolve to the same
// menu, or nothing changes. If check lies outside the range, the range ends up with no check.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    HMENU owner = nullptr;
    size_t firstIndex, lastIndex, checkIndex;
    HMENU o2, o3;
    if (!FindMenuItem(menu, first, flags, &owner, &firstIndex) ||
        !FindMenuItem(menu, last, flags, &o2, &lastIndex) ||
        !FindMenuItem(menu, check, flags, &o3, &checkIndex) || owner != o2 || owner != o3)
        return FALSE;
    if (firstIndex > lastIndex)
        std::swap(firstIndex, lastIndex);
    Menu* m = GetMenuObject(owner);
    for (size_t i = firstIndex; i <= lastIndex; ++i) {
        MenuItem& it = m->items[i];
        if (i == checkIndex) {
            it.state |= MF_CHECKED;
            // The radio type stays on an item when another is chosen later; only the check moves.
            it.type |= MFT_RADIOCHECK;
        } else {
            it.state &= ~MF_CHECKED;
        }
    }
    return TRUE;
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite) {
    HMENU owner;
    size_t index;
    if (!FindMenuItem(menu, item, hilite, &owner, &index))
        return FALSE;
    MenuItem& it = GetMenuObject(owner)->items[index];
    it.state = (it.state & ~MF_HILITE) | (hilite & MF_HILITE);
    DrawMenuBar(hwnd);
    return TRUE;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
    Menu* m = GetMenuObject(menu);
    if (!m)
        return FALSE;
    // GetMenuDefaultItem returns the first flagged item, so an old flag left on an earlier item
    // would hide the new default.
    for (MenuItem& it : m->items)
        it.state &= ~MF_DEFAULT;
    if (item == static_cast<UINT>(-1)) {
        m->defaultItem = item;
        return TRUE;
    }
    HMENU owner;
    size_t index;
    if (!FindMenuItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index) || owner != menu)
        return FALSE;
    m->items[index].state |= MF_DEFAULT;
    m->defaultItem = static_cast<UINT>(index);
    return TRUE;
}

// Goes by the MF_DEFAULT bits, not by defaultItem, so a default set through item flags counts as
// well. Submenus are not searched.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT) {
    Menu* m = GetMenuObject(menu);
    if (!m)
        return static_cast<UINT>(-1);
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].state & MF_DEFAULT)
            return byPosition ? static_cast<UINT>(i) : m->items[i].id;
    return static_cast<UINT>(-1);
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
    HMENU owner;
    size_t index;
    if (!info || !FindMenuItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index))
        return FALSE;
    const MenuItem& it = GetMenuObject(owner)->items[index];
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
        info->fType = it.type;
    if (info->fMask & MIIM_STATE)
        info->fState = it.state;
    if (info->fMask & MIIM_ID)
        info->wID = it.id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = it.sub;
    if (info->fMask & MIIM_DATA)
        info->dwItemData = it.data;
    if (info->fMask & MIIM_BITMAP)
        info->hbmpItem = it.bitmap;
    // cch is the buffer size going in and the text length coming out. A 13-character text with cch
    // 6 gives 5 characters and cch 5; without a buffer cch becomes 13, and the caller must add 1
    // for the terminator.
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        if (info->dwTypeData && info->cch > 0) {
            lstrcpyn(info->dwTypeData, it.text.c_str(), static_cast<int>(info->cch));
            info->cch = static_cast<UINT>(lstrlen(info->dwTypeData));
        } else {
            info->cch = static_cast<UINT>(it.text.size());
        }
    }
    return TRUE;
}

// Only masked fields change, so SetMenuItemInfoA can edit a single field. Replacing sub changes
// the link alone; the former popup is not destroyed.
static void ApplyInfo(MenuItem& it, LPCMENUITEMINFOA info) {
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
        it.type = info->fType;
    if (info->fMask & MIIM_STATE)
        it.state = info->fState;
    if (info->fMask & MIIM_ID)
        it.id = info->wID;
    if (info->fMask & MIIM_SUBMENU)
        it.sub = info->hSubMenu;
    if (info->fMask & MIIM_DATA)
        it.data = info->dwItemData;
    if (info->fMask & MIIM_BITMAP)
        it.bitmap = info->hbmpItem;
    // With MIIM_TYPE, a separator or bitmap leaves the text alone, since dwTypeData need not be a
    // string then. A null dwTypeData empties the text; otherwise it must be null-terminated, as
    // cch is not consulted.
    if ((info->fMask & MIIM_STRING) ||
        ((info->fMask & MIIM_TYPE) && !(info->fType & (MFT_SEPARATOR | MFT_BITMAP))))
        it.text = info->dwTypeData ? info->dwTypeData : "";
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    HMENU owner;
    size_t index;
    if (!info || !FindMenuItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index))
        return FALSE;
    ApplyInfo(GetMenuObject(owner)->items[index], info);
    return TRUE;
}

// Unlike in SetMenuItemInfoA, an unknown item is no failure: the new one goes to the end of menu.
// In a menu of 3, position 7 skips the lookup and keeps index 3, the append slot.
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    Menu* m = GetMenuObject(menu);
    if (!m || !info)
        return FALSE;
    MenuItem it;
    ApplyInfo(it, info);
    HMENU owner = menu;
    size_t index = m->items.size();
    if (!(byPosition && item >= m->items.size()))
        if (!FindMenuItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index))
            index = m->items.size(), owner = menu;
    Menu* o = GetMenuObject(owner);
    o->items.insert(o->items.begin() + static_cast<long>(index), it);
    return TRUE;
}

// Packs the width in the low word and the height in the high word.
LONG GetMenuCheckMarkDimensions() {
    return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}
