// Menus: menu objects and their items, templates, the menu bar, popup
// tracking as a modal loop, and accelerator tables.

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

std::mutex g_menuMutex;
std::map<ULONG_PTR, Menu> g_menus;
ULONG_PTR g_nextMenu = 0x20000;

std::map<ULONG_PTR, std::vector<ACCEL>> g_accels;
ULONG_PTR g_nextAccel = 0x30000;

HMENU NewMenu(bool popup) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    HMENU h = reinterpret_cast<HMENU>(g_nextMenu++);
    Menu m;
    m.popup = popup;
    g_menus[reinterpret_cast<ULONG_PTR>(h)] = m;
    return h;
}

// Finds an item by position or command (commands are searched in sub-menus too).
bool FindItem(HMENU menu, UINT item, UINT flags, HMENU* owner, size_t* index, int depth = 0) {
    Menu* m = GetMenuObject(menu);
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
        if (!m->items[i].sub && m->items[i].id == item && !(m->items[i].type & MFT_SEPARATOR)) {
            *owner = menu;
            *index = i;
            return true;
        }
        if (m->items[i].sub && FindItem(m->items[i].sub, item, flags, owner, index, depth + 1))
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

MenuItem MakeItem(UINT flags, UINT_PTR idNew, LPCSTR item) {
    MenuItem it;
    it.type =
        flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    if (flags & MF_POPUP)
        it.sub = reinterpret_cast<HMENU>(idNew);
    else
        it.id = static_cast<UINT>(idNew);
    if (flags & MF_BITMAP)
        it.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(item));
    else if (flags & MF_OWNERDRAW)
        it.data = reinterpret_cast<ULONG_PTR>(item);
    else if (!(flags & MF_SEPARATOR) && item)
        it.text = item;
    if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW | MF_POPUP)) && !item)
        it.type |= MFT_SEPARATOR;
    return it;
}

void Utf16ToUtf8(const BYTE* p, size_t units, std::string* out) {
    out->clear();
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = p[i * 2] | (p[i * 2 + 1] << 8);
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            uint32_t lo = p[i * 2 + 2] | (p[i * 2 + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (u < 0x80) {
            *out += static_cast<char>(u);
        } else if (u < 0x800) {
            *out += static_cast<char>(0xC0 | (u >> 6));
            *out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            *out += static_cast<char>(0xE0 | (u >> 12));
            *out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (u >> 18));
            *out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

// Reads a zero-terminated UTF-16 text; false past the end of the data.
bool ReadText(const BYTE* base, size_t size, size_t* pos, std::string* out) {
    size_t start = *pos;
    while (*pos + 2 <= size && (base[*pos] | base[*pos + 1]))
        *pos += 2;
    if (*pos + 2 > size)
        return false;
    Utf16ToUtf8(base + start, (*pos - start) / 2, out);
    *pos += 2;
    return true;
}

uint16_t Rd16(const BYTE* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Rd32(const BYTE* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool ParseStandard(const BYTE* base, size_t size, size_t* pos, HMENU menu, int depth) {
    if (depth > 16)
        return false;
    for (;;) {
        if (*pos + 2 > size)
            return false;
        WORD flags = Rd16(base + *pos);
        *pos += 2;
        UINT id = 0;
        if (!(flags & MF_POPUP)) {
            if (*pos + 2 > size)
                return false;
            id = Rd16(base + *pos);
            *pos += 2;
        }
        std::string text;
        if (!ReadText(base, size, pos, &text))
            return false;
        UINT itemFlags = flags & ~(MF_END | MF_POPUP);
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            if (!ParseStandard(base, size, pos, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            AppendMenuA(menu, itemFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else if (id == 0 && text.empty() && !(flags & ~MF_END)) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(menu, itemFlags | MF_STRING, id, text.c_str());
        }
        if (flags & MF_END)
            return true;
    }
}

bool ParseExtended(const BYTE* base, size_t size, size_t* pos, HMENU menu, int depth) {
    if (depth > 16)
        return false;
    for (;;) {
        if (*pos + 14 > size)
            return false;
        DWORD type = Rd32(base + *pos), state = Rd32(base + *pos + 4), id = Rd32(base + *pos + 8);
        WORD flags = Rd16(base + *pos + 12);
        *pos += 14;
        std::string text;
        if (!ReadText(base, size, pos, &text))
            return false;
        *pos = (*pos + 3) & ~static_cast<size_t>(3);
        MENUITEMINFOA mii{};
        mii.cbSize = sizeof(mii);
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        mii.fType = type;
        mii.fState = state;
        mii.wID = id;
        mii.dwTypeData = const_cast<LPSTR>(text.c_str());
        if (flags & 0x01) {
            if (*pos + 4 > size)
                return false;
            *pos += 4; // help id
            HMENU sub = CreatePopupMenu();
            if (!ParseExtended(base, size, pos, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            mii.fMask |= MIIM_SUBMENU;
            mii.hSubMenu = sub;
        }
        if (type & MFT_SEPARATOR)
            mii.fMask &= ~MIIM_STRING;
        Menu* m = GetMenuObject(menu);
        InsertMenuItemA(menu, static_cast<UINT>(m ? m->items.size() : 0), TRUE, &mii);
        if (flags & 0x80)
            return true;
    }
}

// --- Drawing ---

HFONT MenuFont() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

SIZE TextSize(HDC dc, const std::string& text) {
    RECT r{0, 0, 0, 0};
    std::string label = text.substr(0, text.find('\t'));
    DrawTextA(dc, label.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    return {r.right - r.left, r.bottom - r.top};
}

constexpr int kPopupItemHeight = 18;
constexpr int kSeparatorHeight = 8;
constexpr int kCheckWidth = 20;

void LayoutPopup(HMENU menu, SIZE* size) {
    Menu* m = GetMenuObject(menu);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int width = 0, accelWidth = 0, y = 3;
    if (m) {
        for (MenuItem& it : m->items) {
            int h = (it.type & MFT_SEPARATOR) ? kSeparatorHeight : kPopupItemHeight;
            if (!(it.type & MFT_SEPARATOR)) {
                width = std::max<int>(width, TextSize(dc, it.text).cx);
                size_t tab = it.text.find('\t');
                if (tab != std::string::npos)
                    accelWidth = std::max<int>(accelWidth, TextSize(dc, it.text.substr(tab + 1)).cx);
            }
            it.rect = {3, y, 0, y + h};
            y += h;
        }
    }
    int total = kCheckWidth + width + (accelWidth ? accelWidth + 16 : 0) + 24;
    if (m)
        for (MenuItem& it : m->items)
            it.rect.right = 3 + total;
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    *size = {total + 6, y + 3};
}

void PaintPopup(HMENU menu, HDC dc, const RECT& client, int selected) {
    Menu* m = GetMenuObject(menu);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    RECT edge = client;
    DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    if (!m)
        return;
    HGDIOBJ old = SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        RECT r = it.rect;
        if (it.type & MFT_SEPARATOR) {
            RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
            DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
            continue;
        }
        bool sel = static_cast<int>(i) == selected;
        bool grayed = (it.state & (MF_GRAYED | MF_DISABLED)) != 0;
        if (sel)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(grayed ? COLOR_GRAYTEXT : sel ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        if (it.state & MF_CHECKED) {
            RECT check{r.left + 2, r.top + 2, r.left + kCheckWidth - 2, r.bottom - 2};
            DrawFrameControl(dc, &check, DFC_MENU,
                             (it.type & MFT_RADIOCHECK) ? DFCS_MENUBULLET : DFCS_MENUCHECK);
        }
        RECT text{r.left + kCheckWidth, r.top, r.right - 16, r.bottom};
        std::string label = it.text.substr(0, it.text.find('\t'));
        DrawTextA(dc, label.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        size_t tab = it.text.find('\t');
        if (tab != std::string::npos) {
            std::string accel = it.text.substr(tab + 1);
            DrawTextA(dc, accel.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        }
        if (it.sub) {
            RECT arrow{r.right - 14, r.top + 3, r.right - 2, r.bottom - 3};
            DrawFrameControl(dc, &arrow, DFC_MENU, DFCS_MENUARROW);
        }
    }
    SelectObject(dc, old);
}

// --- Tracking ---

struct Level {
    HMENU menu = nullptr;
    HWND window = nullptr;
    int selected = -1;
};

struct Tracker {
    HWND owner = nullptr;
    UINT flags = 0;
    std::vector<Level> levels;
    HMENU bar = nullptr; // tracking from the menu bar
    int barIndex = -1;
    bool done = false;
    UINT chosen = 0;
    bool chosenSystem = false;
};

Tracker* g_tracker = nullptr;

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HMENU menu = reinterpret_cast<HMENU>(GetWindowLongPtrA(hwnd, 0));
        int selected = -1;
        if (g_tracker)
            for (const Level& l : g_tracker->levels)
                if (l.window == hwnd)
                    selected = l.selected;
        RECT rc;
        GetClientRect(hwnd, &rc);
        PaintPopup(menu, dc, rc, selected);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

void SendSelect(Tracker& t, HMENU menu, int index) {
    Menu* m = GetMenuObject(menu);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size())
        return;
    const MenuItem& it = m->items[static_cast<size_t>(index)];
    UINT flags = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED)) | MF_HILITE | (it.sub ? MF_POPUP : 0) |
                 (m->system ? MF_SYSMENU : 0);
    UINT id = it.sub ? static_cast<UINT>(index) : it.id;
    SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(id, flags), reinterpret_cast<LPARAM>(menu));
}

void OpenLevel(Tracker& t, HMENU menu, POINT at, int posInParent) {
    SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                 MAKELPARAM(posInParent, GetMenuObject(menu) && GetMenuObject(menu)->system ? 1 : 0));
    SIZE size;
    LayoutPopup(menu, &size);
    int x = at.x, y = at.y;
    if (t.levels.empty()) {
        if (t.flags & TPM_RIGHTALIGN)
            x -= size.cx;
        else if (t.flags & TPM_CENTERALIGN)
            x -= size.cx / 2;
        if (t.flags & TPM_BOTTOMALIGN)
            y -= size.cy;
        else if (t.flags & TPM_VCENTERALIGN)
            y -= size.cy / 2;
    }
    SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    x = std::max(0, std::min<int>(x, screen.cx - size.cx));
    y = std::max(0, std::min<int>(y, screen.cy - size.cy));
    HWND w = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, MAKEINTATOM(32768), "", WS_POPUP, x, y,
                             size.cx, size.cy, t.owner, nullptr, nullptr, nullptr);
    if (!w)
        return;
    SetWindowLongPtrA(w, 0, reinterpret_cast<LONG_PTR>(menu));
    SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    t.levels.push_back({menu, w, -1});
    SetCapture(w);
}

void CloseLevelsFrom(Tracker& t, size_t from) {
    while (t.levels.size() > from) {
        HWND w = t.levels.back().window;
        t.levels.pop_back();
        if (IsWindow(w))
            DestroyWindow(w);
    }
    if (!t.levels.empty())
        SetCapture(t.levels.back().window);
}

void Select(Tracker& t, size_t level, int index) {
    Level& l = t.levels[level];
    if (l.selected == index)
        return;
    CloseLevelsFrom(t, level + 1);
    t.levels[level].selected = index;
    InvalidateRect(t.levels[level].window, nullptr, FALSE);
    if (index >= 0)
        SendSelect(t, t.levels[level].menu, index);
}

bool ItemEnabled(const MenuItem& it) {
    return !(it.state & (MF_GRAYED | MF_DISABLED)) && !(it.type & MFT_SEPARATOR);
}

void OpenSubmenu(Tracker& t, size_t level) {
    Level& l = t.levels[level];
    Menu* m = GetMenuObject(l.menu);
    if (!m || l.selected < 0)
        return;
    const MenuItem& it = m->items[static_cast<size_t>(l.selected)];
    if (!it.sub || !ItemEnabled(it))
        return;
    RECT wr;
    GetWindowRect(l.window, &wr);
    OpenLevel(t, it.sub, {wr.left + it.rect.right, wr.top + it.rect.top}, l.selected);
}

// Activates an item: opens its sub-menu or chooses its command.
void Activate(Tracker& t, size_t level, int index) {
    Menu* m = GetMenuObject(t.levels[level].menu);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size())
        return;
    Select(t, level, index);
    const MenuItem& it = m->items[static_cast<size_t>(index)];
    if (!ItemEnabled(it))
        return;
    if (it.sub) {
        OpenSubmenu(t, level);
        return;
    }
    t.chosen = it.id;
    t.chosenSystem = m->system;
    t.done = true;
}

int NextSelectable(Menu* m, int from, int step) {
    int n = static_cast<int>(m->items.size());
    if (n == 0)
        return -1;
    int i = from;
    for (int k = 0; k < n; ++k) {
        i = (i + step + n) % n;
        if (!(m->items[static_cast<size_t>(i)].type & MFT_SEPARATOR))
            return i;
    }
    return -1;
}

void SwitchBarPopup(Tracker& t, int step);

void HandleKey(Tracker& t, UINT message, WPARAM key) {
    size_t level = t.levels.size() - 1;
    Level& l = t.levels[level];
    Menu* m = GetMenuObject(l.menu);
    if (!m)
        return;
    if (message == WM_CHAR || message == WM_SYSCHAR) {
        char c = static_cast<char>(key);
        for (size_t i = 0; i < m->items.size(); ++i) {
            const std::string& s = m->items[i].text;
            size_t amp = s.find('&');
            while (amp != std::string::npos && amp + 1 < s.size() && s[amp + 1] == '&')
                amp = s.find('&', amp + 2);
            if (amp != std::string::npos && amp + 1 < s.size() && (s[amp + 1] | 0x20) == (c | 0x20)) {
                Activate(t, level, static_cast<int>(i));
                return;
            }
        }
        return;
    }
    switch (key) {
    case VK_UP:
    case VK_DOWN:
        Select(t, level,
               NextSelectable(m, l.selected < 0 ? (key == VK_DOWN ? -1 : 0) : l.selected,
                              key == VK_DOWN ? 1 : -1));
        break;
    case VK_RETURN:
        if (l.selected >= 0)
            Activate(t, level, l.selected);
        break;
    case VK_ESCAPE:
        if (level > 0)
            CloseLevelsFrom(t, level);
        else
            t.done = true;
        break;
    case VK_RIGHT:
        if (l.selected >= 0 && m->items[static_cast<size_t>(l.selected)].sub)
            OpenSubmenu(t, level);
        else if (t.bar)
            SwitchBarPopup(t, 1);
        break;
    case VK_LEFT:
        if (level > 0)
            CloseLevelsFrom(t, level);
        else if (t.bar)
            SwitchBarPopup(t, -1);
        break;
    default:
        break;
    }
}

void HandleMouse(Tracker& t, const MSG& msg) {
    POINT screen = msg.pt;
    for (size_t level = t.levels.size(); level-- > 0;) {
        Level& l = t.levels[level];
        RECT wr;
        GetWindowRect(l.window, &wr);
        if (!PtInRect(&wr, screen))
            continue;
        Menu* m = GetMenuObject(l.menu);
        POINT local{screen.x - wr.left, screen.y - wr.top};
        int hit = -1;
        for (size_t i = 0; m && i < m->items.size(); ++i)
            if (PtInRect(&m->items[i].rect, local))
                hit = static_cast<int>(i);
        if (msg.message == WM_MOUSEMOVE) {
            if (hit >= 0)
                Select(t, level, hit);
        } else if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP) {
            if (hit >= 0)
                Activate(t, level, hit);
        }
        return;
    }
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN)
        t.done = true; // a click outside every level cancels
}

UINT Track(Tracker& t, POINT at) {
    Tracker* outer = g_tracker;
    g_tracker = &t;
    kn::ModalLoop loop;
    loop.kind = kn::ModalKind::PopupMenu;
    loop.owner = t.owner;
    loop.menu = t.levels.empty() ? nullptr : t.levels.front().menu;
    loop.window = t.levels.empty() ? nullptr : t.levels.front().window;
    (void)at;
    kn::BeginModalLoop(loop);
    while (!t.done && !t.levels.empty()) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!kn::ModalLoopIdle(loop)) {
                SendMessageA(t.owner, WM_ENTERIDLE, MSGF_MENU,
                             reinterpret_cast<LPARAM>(t.levels.back().window));
                if (!t.done)
                    WaitMessage();
            }
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (CallMsgFilterA(&msg, MSGF_MENU))
            continue;
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            TranslateMessage(&msg);
            HandleKey(t, msg.message, msg.wParam);
        } else if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            HandleKey(t, msg.message, msg.wParam);
        } else if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
            HandleMouse(t, msg);
        } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
            // Key releases belong to the menu.
        } else {
            DispatchMessageA(&msg);
        }
    }
    loop.ended = true;
    CloseLevelsFrom(t, 0);
    ReleaseCapture();
    kn::EndModalLoop(loop, static_cast<INT_PTR>(t.chosen));
    g_tracker = outer;
    return t.chosen;
}

void SwitchBarPopup(Tracker& t, int step) {
    Menu* bar = GetMenuObject(t.bar);
    if (!bar || bar->items.empty())
        return;
    int n = static_cast<int>(bar->items.size());
    int next = (t.barIndex + step + n) % n;
    if (!bar->items[static_cast<size_t>(next)].sub)
        return;
    CloseLevelsFrom(t, 0);
    t.barIndex = next;
    Window* w = Get(t.owner);
    if (!w)
        return;
    POINT o = WindowOriginOnScreen(w);
    const MenuItem& it = bar->items[static_cast<size_t>(next)];
    OpenLevel(t, it.sub, {o.x + it.rect.left, o.y + it.rect.bottom}, next);
}

} // namespace

namespace kn::user {

Menu* GetMenuObject(HMENU menu) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    auto it = g_menus.find(reinterpret_cast<ULONG_PTR>(menu));
    return it == g_menus.end() ? nullptr : &it->second;
}

bool IsTrackingMenu() {
    return g_tracker != nullptr;
}

bool ChooseTrackedMenuItem(UINT id) {
    if (!g_tracker)
        return false;
    Tracker& t = *g_tracker;
    // Walk down from the first level, opening the popups on the way.
    for (size_t level = 0; level < t.levels.size() && level < 16; ++level) {
        Menu* m = GetMenuObject(t.levels[level].menu);
        if (!m)
            return false;
        for (size_t i = 0; i < m->items.size(); ++i) {
            const MenuItem& it = m->items[i];
            HMENU owner;
            size_t index;
            if (!it.sub && it.id == id && !(it.type & MFT_SEPARATOR)) {
                if (!ItemEnabled(it)) {
                    Select(t, level, static_cast<int>(i));
                    return false;
                }
                Activate(t, level, static_cast<int>(i));
                return t.done;
            }
            if (it.sub && FindItem(it.sub, id, MF_BYCOMMAND, &owner, &index)) {
                Activate(t, level, static_cast<int>(i));
                break;
            }
        }
    }
    return false;
}

void CancelTrackedMenu() {
    if (g_tracker)
        g_tracker->done = true;
}

int MenuBarIndexOf(HMENU bar, UINT id) {
    Menu* m = GetMenuObject(bar);
    if (!m)
        return -1;
    for (size_t i = 0; i < m->items.size(); ++i) {
        HMENU owner;
        size_t index;
        if ((!m->items[i].sub && m->items[i].id == id) ||
            (m->items[i].sub && FindItem(m->items[i].sub, id, MF_BYCOMMAND, &owner, &index)))
            return static_cast<int>(i);
    }
    return -1;
}

int MenuBarHeight(Window*) {
    return GetSystemMetrics(SM_CYMENU);
}

void PaintMenuBar(Window* w, HDC dc, const RECT& barRect) {
    Menu* m = GetMenuObject(w->menu);
    RECT r = barRect;
    FillRect(dc, &r, GetSysColorBrush(COLOR_MENU));
    if (!m)
        return;
    HGDIOBJ old = SelectObject(dc, MenuFont());
    SetBkMode(dc, TRANSPARENT);
    int x = barRect.left;
    int tracked = g_tracker && g_tracker->bar == w->menu ? g_tracker->barIndex : -1;
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        SIZE s = TextSize(dc, it.text);
        it.rect = {x, barRect.top, x + s.cx + 16, barRect.bottom};
        x = it.rect.right;
        bool grayed = (it.state & (MF_GRAYED | MF_DISABLED)) != 0;
        if (static_cast<int>(i) == tracked)
            FillRect(dc, &it.rect, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(grayed                           ? COLOR_GRAYTEXT
                                     : static_cast<int>(i) == tracked ? COLOR_HIGHLIGHTTEXT
                                                                      : COLOR_MENUTEXT));
        RECT text = it.rect;
        DrawTextA(dc, it.text.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, old);
}

// Lays out the bar items without drawing (for hit tests before any paint).
static void LayoutMenuBar(Window* w) {
    NonClientParts nc;
    ComputeNonClient(w, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top, &nc);
    Menu* m = GetMenuObject(w->menu);
    if (!m)
        return;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int x = nc.menu.left;
    for (MenuItem& it : m->items) {
        SIZE s = TextSize(dc, it.text);
        it.rect = {x, nc.menu.top, x + s.cx + 16, nc.menu.bottom};
        x = it.rect.right;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
}

bool TrackMenuBar(Window* w, POINT screen, int index, UINT key) {
    HWND hwnd = w->hwnd;
    Menu* bar = GetMenuObject(w->menu);
    if (!bar || g_tracker)
        return false;
    LayoutMenuBar(w);
    if (index < 0 && key) {
        for (size_t i = 0; i < bar->items.size() && index < 0; ++i) {
            const std::string& s = bar->items[i].text;
            size_t amp = s.find('&');
            if (amp != std::string::npos && amp + 1 < s.size() &&
                (s[amp + 1] | 0x20) == (static_cast<char>(key) | 0x20))
                index = static_cast<int>(i);
        }
    } else if (index < 0) {
        POINT o = WindowOriginOnScreen(w);
        POINT p{screen.x - o.x, screen.y - o.y};
        for (size_t i = 0; i < bar->items.size(); ++i)
            if (PtInRect(&bar->items[i].rect, p))
                index = static_cast<int>(i);
    }
    if (index < 0)
        return false;
    HMENU menuBar = w->menu;
    SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menuBar), 0);
    if (!(w = Get(hwnd)) || !(bar = GetMenuObject(menuBar)) ||
        static_cast<size_t>(index) >= bar->items.size())
        return false;
    MenuItem item = bar->items[static_cast<size_t>(index)];
    Tracker t;
    t.owner = hwnd;
    t.bar = menuBar;
    t.barIndex = index;
    UINT chosen = 0;
    bool system = false;
    if (item.sub) {
        if (ItemEnabled(item)) {
            POINT o = WindowOriginOnScreen(w);
            UINT flags = MAKEWPARAM(static_cast<WORD>(index), MF_POPUP | MF_HILITE);
            SendMessageA(hwnd, WM_MENUSELECT, flags, reinterpret_cast<LPARAM>(menuBar));
            DrawMenuBar(hwnd);
            OpenLevel(t, item.sub, {o.x + item.rect.left, o.y + item.rect.bottom}, index);
            chosen = Track(t, {o.x + item.rect.left, o.y + item.rect.bottom});
            system = t.chosenSystem;
        }
    } else if (ItemEnabled(item)) {
        chosen = item.id;
    }
    if (IsWindow(hwnd)) {
        SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);
        DrawMenuBar(hwnd);
        if (chosen)
            PostMessageA(hwnd, system ? WM_SYSCOMMAND : WM_COMMAND, chosen, 0);
    }
    return chosen != 0;
}

void MenuWindowDestroyed(Window* w) {
    if (w->sysMenu) {
        DestroyMenu(w->sysMenu);
        w->sysMenu = nullptr;
    }
}

void RegisterMenuClass() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = MenuWindowProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = "#32768";
    RegisterSystemClass(wc);
}

} // namespace kn::user

HMENU CreateMenu() {
    return NewMenu(false);
}
HMENU CreatePopupMenu() {
    return NewMenu(true);
}

BOOL DestroyMenu(HMENU menu) {
    std::vector<HMENU> subs;
    {
        std::lock_guard<std::mutex> lock(g_menuMutex);
        auto it = g_menus.find(reinterpret_cast<ULONG_PTR>(menu));
        if (it == g_menus.end()) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        for (const MenuItem& i : it->second.items)
            if (i.sub)
                subs.push_back(i.sub);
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

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = Get(hwnd);
    if (!w || (w->style & WS_CHILD) || (menu && !IsMenu(menu)))
        return FALSE;
    w->menu = menu;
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
    if (!FindItem(menu, item, flags, &owner, &index))
        return static_cast<UINT>(-1);
    const MenuItem& it = GetMenuObject(owner)->items[index];
    UINT state = it.state | (it.type & ~MFT_RADIOCHECK);
    if (it.sub) {
        Menu* sub = GetMenuObject(it.sub);
        return MAKEWORD(static_cast<BYTE>(state | MF_POPUP), static_cast<BYTE>(sub ? sub->items.size() : 0));
    }
    return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags) {
    HMENU owner;
    size_t index;
    if (!FindItem(menu, item, flags, &owner, &index))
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
    if (!FindItem(menu, position, flags, &owner, &index))
        return AppendMenuA(menu, flags & ~MF_BYPOSITION, idNewItem, item);
    Menu* o = GetMenuObject(owner);
    o->items.insert(o->items.begin() + static_cast<long>(index), MakeItem(flags, idNewItem, item));
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR item) {
    HMENU owner;
    size_t index;
    if (!FindItem(menu, position, flags, &owner, &index))
        return FALSE;
    MenuItem& it = GetMenuObject(owner)->items[index];
    HMENU oldSub = it.sub;
    RECT rect = it.rect;
    it = MakeItem(flags, idNewItem, item);
    it.rect = rect;
    if (oldSub && oldSub != it.sub && !(flags & MF_POPUP))
        DestroyMenu(oldSub);
    return TRUE;
}

static BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroySub) {
    HMENU owner;
    size_t index;
    if (!FindItem(menu, position, flags, &owner, &index))
        return FALSE;
    Menu* o = GetMenuObject(owner);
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

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    HMENU owner;
    size_t index;
    if (!FindItem(menu, item, enable, &owner, &index))
        return -1;
    MenuItem& it = GetMenuObject(owner)->items[index];
    UINT old = it.state & (MF_GRAYED | MF_DISABLED);
    it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    HMENU owner;
    size_t index;
    if (!FindItem(menu, item, check, &owner, &index))
        return static_cast<DWORD>(-1);
    MenuItem& it = GetMenuObject(owner)->items[index];
    DWORD old = it.state & MF_CHECKED;
    it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
    HMENU owner = nullptr;
    size_t firstIndex, lastIndex, checkIndex;
    HMENU o2, o3;
    if (!FindItem(menu, first, flags, &owner, &firstIndex) || !FindItem(menu, last, flags, &o2, &lastIndex) ||
        !FindItem(menu, check, flags, &o3, &checkIndex) || owner != o2 || owner != o3)
        return FALSE;
    if (firstIndex > lastIndex)
        std::swap(firstIndex, lastIndex);
    Menu* m = GetMenuObject(owner);
    for (size_t i = firstIndex; i <= lastIndex; ++i) {
        MenuItem& it = m->items[i];
        if (i == checkIndex) {
            it.state |= MF_CHECKED;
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
    if (!FindItem(menu, item, hilite, &owner, &index))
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
    for (MenuItem& it : m->items)
        it.state &= ~MF_DEFAULT;
    if (item == static_cast<UINT>(-1)) {
        m->defaultItem = item;
        return TRUE;
    }
    HMENU owner;
    size_t index;
    if (!FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index) || owner != menu)
        return FALSE;
    m->items[index].state |= MF_DEFAULT;
    m->defaultItem = static_cast<UINT>(index);
    return TRUE;
}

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
    if (!info || !FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index))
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
    if ((info->fMask & MIIM_STRING) ||
        ((info->fMask & MIIM_TYPE) && !(info->fType & (MFT_SEPARATOR | MFT_BITMAP))))
        it.text = info->dwTypeData ? info->dwTypeData : "";
}

BOOL SetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    HMENU owner;
    size_t index;
    if (!info || !FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index))
        return FALSE;
    ApplyInfo(GetMenuObject(owner)->items[index], info);
    return TRUE;
}

BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
    Menu* m = GetMenuObject(menu);
    if (!m || !info)
        return FALSE;
    MenuItem it;
    ApplyInfo(it, info);
    HMENU owner = menu;
    size_t index = m->items.size();
    if (!(byPosition && item >= m->items.size()))
        if (!FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner, &index))
            index = m->items.size(), owner = menu;
    Menu* o = GetMenuObject(owner);
    o->items.insert(o->items.begin() + static_cast<long>(index), it);
    return TRUE;
}

LONG GetMenuCheckMarkDimensions() {
    return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect) {
    Menu* m = GetMenuObject(menu);
    if (!m || !rect || item >= m->items.size())
        return FALSE;
    Window* w = Get(hwnd);
    if (w && w->menu == menu) {
        LayoutMenuBar(w);
        POINT o = WindowOriginOnScreen(w);
        *rect = m->items[item].rect;
        OffsetRect(rect, o.x, o.y);
        return TRUE;
    }
    if (g_tracker)
        for (const Level& l : g_tracker->levels)
            if (l.menu == menu) {
                RECT wr;
                GetWindowRect(l.window, &wr);
                *rect = m->items[item].rect;
                OffsetRect(rect, wr.left, wr.top);
                return TRUE;
            }
    return FALSE;
}

int MenuItemFromPoint(HWND hwnd, HMENU menu, POINT point) {
    Menu* m = GetMenuObject(menu);
    if (!m)
        return -1;
    for (UINT i = 0; i < m->items.size(); ++i) {
        RECT r;
        if (GetMenuItemRect(hwnd, menu, i, &r) && PtInRect(&r, point))
            return static_cast<int>(i);
    }
    return -1;
}

namespace kn::user {
// A menu template of `size` bytes; every record is checked inside it.
HMENU LoadMenuFromTemplate(const void* menuTemplate, size_t size) {
    if (!menuTemplate || size < 4) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const BYTE* base = static_cast<const BYTE*>(menuTemplate);
    WORD version = Rd16(base), offset = Rd16(base + 2);
    HMENU menu = CreateMenu();
    size_t pos = 4 + offset;
    bool ok = version == 0 ? (offset == 0 && ParseStandard(base, size, &pos, menu, 0))
                           : version == 1 && ParseExtended(base, size, &pos, menu, 0);
    if (!ok) {
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return menu;
}
} // namespace kn::user

HMENU LoadMenuIndirectA(const void* menuTemplate) {
    // Templates built in memory by the program come without their size.
    return kn::user::LoadMenuFromTemplate(menuTemplate, 1u << 20);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS) {
    if (!GetMenuObject(menu) || !IsWindow(owner) || g_tracker) {
        SetLastError(g_tracker ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    bool notify = !(flags & TPM_NONOTIFY);
    if (notify)
        SendMessageA(owner, WM_ENTERMENULOOP, TRUE, 0);
    Tracker t;
    t.owner = owner;
    t.flags = flags;
    OpenLevel(t, menu, {x, y}, 0);
    UINT chosen = Track(t, {x, y});
    if (IsWindow(owner) && notify) {
        SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        SendMessageA(owner, WM_EXITMENULOOP, TRUE, 0);
    }
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen && notify && IsWindow(owner))
        PostMessageA(owner, t.chosenSystem ? WM_SYSCOMMAND : WM_COMMAND, chosen, 0);
    return chosen ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() {
    CancelTrackedMenu();
    return TRUE;
}

// --- Accelerators ---

HACCEL CreateAcceleratorTableA(LPACCEL entries, int count) {
    if (!entries || count <= 0 || count > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_menuMutex);
    HACCEL h = reinterpret_cast<HACCEL>(g_nextAccel++);
    g_accels[reinterpret_cast<ULONG_PTR>(h)].assign(entries, entries + count);
    return h;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    return g_accels.erase(reinterpret_cast<ULONG_PTR>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count) {
    std::lock_guard<std::mutex> lock(g_menuMutex);
    auto it = g_accels.find(reinterpret_cast<ULONG_PTR>(table));
    if (it == g_accels.end())
        return 0;
    if (!entries)
        return static_cast<int>(it->second.size());
    int n = std::min<int>(count, static_cast<int>(it->second.size()));
    std::copy(it->second.begin(), it->second.begin() + n, entries);
    return n;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, LPMSG msg) {
    if (!msg || !hwnd)
        return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character)
        return 0;
    std::vector<ACCEL> entries;
    {
        std::lock_guard<std::mutex> lock(g_menuMutex);
        auto it = g_accels.find(reinterpret_cast<ULONG_PTR>(table));
        if (it == g_accels.end())
            return 0;
        entries = it->second;
    }
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0,
         alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : entries) {
        bool match = false;
        if (a.fVirt & FVIRTKEY) {
            match = keyDown && a.key == msg->wParam && ((a.fVirt & FSHIFT) != 0) == shift &&
                    ((a.fVirt & FCONTROL) != 0) == ctrl && ((a.fVirt & FALT) != 0) == alt;
        } else {
            match =
                character && a.key == msg->wParam && ((a.fVirt & FALT) != 0) == (msg->message == WM_SYSCHAR);
        }
        if (!match)
            continue;
        // A command that is a disabled item of the window's menu is not sent.
        Window* w = Get(hwnd);
        HMENU bar = w ? w->menu : nullptr;
        HMENU owner;
        size_t index;
        bool sys = false;
        if (bar && FindItem(bar, a.cmd, MF_BYCOMMAND, &owner, &index) && !(w->style & WS_MINIMIZE) &&
            !GetCapture()) {
            SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
            int pos = MenuBarIndexOf(bar, a.cmd);
            HMENU popup = pos >= 0 ? GetSubMenu(bar, pos) : nullptr;
            if (popup)
                SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(pos, 0));
            if (FindItem(bar, a.cmd, MF_BYCOMMAND, &owner, &index) &&
                (GetMenuObject(owner)->items[index].state & (MF_GRAYED | MF_DISABLED)))
                return 1;
        } else if (w && w->sysMenu && FindItem(w->sysMenu, a.cmd, MF_BYCOMMAND, &owner, &index)) {
            sys = true;
        }
        SendMessageA(hwnd, sys ? WM_SYSCOMMAND : WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
