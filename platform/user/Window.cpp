// Window classes, creation and destruction, window data, properties, text,
// geometry, z-order, relations and visibility.

#include <algorithm>
#include <cstring>

#include "platform/base/Strings.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Process.h"
#include "platform/user/CrossProcess.h"
#include "platform/user/Dialogs.h"
#include "platform/user/DialogState.h"
#include "platform/user/Input.h"
#include "platform/user/Menus.h"
#include "platform/user/Paint.h"
#include "platform/user/Resources.h"
#include "platform/user/SystemMetrics.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

// Flags the window layer adds to WINDOWPOS when the client area kept its
// size or its place, as the platform does.
#define SWP_NOCLIENTSIZE 0x0800
#define SWP_NOCLIENTMOVE 0x1000

namespace {

// Raises only ASCII letters, whatever the locale; null gives an empty string.
std::string UpperName(const char* s) {
    std::string r(s ? s : "");
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Looks a class up by name, ignoring case, or by atom. A class the same instance registered wins
// at once; after that come a global class, then a class of another instance, then a system class.
// So a program can put its own class in front of a system class of the same name.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance) {
    // RegisterSystemClass takes the same mutex, which is not recursive, so this must come before
    // the lock.
    RegisterSystemClasses();
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<WindowClass> any, global, system;
    for (auto& c : s.classes) {
        // A name below 65536 is an atom and must not be read as a string. Null counts as atom 0.
        bool match = IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                                          : _stricmp(c->name.c_str(), name) == 0;
        if (!match)
            continue;
        if (!c->system && c->instance == instance)
            return c;
        // The first system match is kept, while later global and other matches replace earlier
        // ones.
        if (c->system) {
            if (!system)
                system = c;
        } else if (c->style & CS_GLOBALCLASS)
            global = c;
        else
            any = c;
    }
    return global ? global : any ? any : system;
}

// The process id fills the upper 32 bits and the serial the lower: process 0x1234 and serial 5
// give 0x0000123400000005. Processes with different ids therefore never make the same handle, and
// a handle never equals HWND_TOP or HWND_BOTTOM.
HWND MakeHandle(DWORD serial) {
    return reinterpret_cast<HWND>((static_cast<ULONG_PTR>(GetCurrentProcessId()) << 32) | serial);
}

// Returns the live list itself, front window first. Callers hold the state mutex for as long as
// they use it.
std::vector<Window*>& Siblings(Window* w) {
    return w->parent ? w->parent->children : State().topLevel;
}

// Takes the state mutex, so it must not be called with the lock held. `w->parent` stays as it was,
// which lets SetWindowPos link the window again under the same parent.
void Unlink(Window* w) {
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto& list = w->parent ? w->parent->children : s.topLevel;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Sets the parent and puts the window at the front or the back of the z-order. The window must not
// be in a list already, or it would appear twice.
void LinkAt(Window* w, Window* parent, bool top) {
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    w->parent = parent;
    auto& list = parent ? parent->children : s.topLevel;
    if (top) {
        // Topmost windows stay above the others.
        auto pos = list.begin();
        // Only top-level windows have the topmost band. With T1 and T2 topmost, adding B to [T1,
        // T2, A] gives [T1, T2, B, A].
        if (!parent && !(w->exStyle & WS_EX_TOPMOST))
            while (pos != list.end() && ((*pos)->exStyle & WS_EX_TOPMOST))
                ++pos;
        list.insert(pos, w);
    } else {
        list.push_back(w);
    }
}

// Fills the limits a window is offered before WM_GETMINMAXINFO; the window may change them, and
// the caller reads the record back after the message.
void DefaultMinMax(Window* w, MINMAXINFO* mmi) {
    std::memset(mmi, 0, sizeof(*mmi));
    int cx = GetSystemMetrics(SM_CXSCREEN);
    int cy = GetSystemMetrics(SM_CYSCREEN);
    RECT in{};
    NonClientInsets(w->style, w->exStyle, false, &in);
    mmi->ptMaxSize = {cx + in.left + in.right, cy + in.top + in.bottom};
    mmi->ptMaxPosition = {-in.left, -in.top};
    mmi->ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi->ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
}

// Tells every ancestor of a child window about its creation or destruction. The climb stops above
// a window that is not a child or that has WS_EX_NOPARENTNOTIFY. Each ancestor gets the id and
// handle of the window it began with, not of the one just below.
void ParentNotify(Window* w, UINT event) {
    if (!(w->style & WS_CHILD))
        return;
    Window* child = w;
    while (child && (child->style & WS_CHILD) && !(child->exStyle & WS_EX_NOPARENTNOTIFY) && child->parent) {
        Window* p = child->parent;
        SendMessageA(p->hwnd, WM_PARENTNOTIFY, MAKEWPARAM(event, static_cast<WORD>(w->id)),
                     reinterpret_cast<LPARAM>(w->hwnd));
        child = p;
    }
}

// Sends the first WM_SIZE and WM_MOVE. WM_SIZE carries the client size and WM_MOVE the client
// origin in the parent's coordinates: a window at (10, 20) whose client area starts at (4, 23)
// reports (14, 43).
void SendSizeAndMove(Window* w) {
    // Cleared before the messages go out, so a ShowWindow called from a handler does not send the
    // pair again.
    w->needSize = false;
    WPARAM kind = (w->style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                  : (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                             : SIZE_RESTORED;
    SendMessageA(w->hwnd, WM_SIZE, kind,
                 MAKELPARAM(w->client.right - w->client.left, w->client.bottom - w->client.top));
    SendMessageA(w->hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
}

// Removes a window from everything that refers to it, without sending it WM_DESTROY or
// WM_NCDESTROY. The shared pointer is taken by value so that the object outlives its entry in the
// window map. The calls for timers, caret, input, dialogs, menus and painting come first, while
// the handle can still be looked up.
void FreeWindow(std::shared_ptr<Window> keep) {
    Window* w = keep.get();
    FreeWindowTimers(w->hwnd);
    CaretWindowDestroyed(w->hwnd);
    WindowDestroyedInput(w);
    DialogWindowDestroyed(w);
    MenuWindowDestroyed(w);
    ReleaseWindowPaintState(w);
    Unlink(w);
    UserState& s = State();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Owners are plain pointers, so windows still owned by this one must forget it before it
        // is freed.
        for (Window* t : s.topLevel)
            if (t->owner == w)
                t->owner = nullptr;
        // Whoever still holds the object can see from this that it is gone.
        w->destroyed = true;
        s.windows.erase(reinterpret_cast<ULONG_PTR>(w->hwnd));
        // Matches the increment in CreateWindowExA; UnregisterClassA refuses a class while the
        // count is above zero.
        if (w->cls)
            w->cls->liveWindows--;
    }
    bool topLevel = !(w->style & WS_CHILD);
    w->surface.reset();
    if (topLevel)
        PublishTopLevelChange();
}

// Sends WM_DESTROY from the top down: a window hears it before its children, which all still exist
// then.
void SendDestroy(Window* w) {
    SendMessageA(w->hwnd, WM_DESTROY, 0, 0);
    // Handlers may change the child list, so the walk goes over a copy of handles and looks each
    // one up again.
    std::vector<HWND> kids;
    for (Window* c : w->children)
        kids.push_back(c->hwnd);
    for (HWND k : kids)
        if (Window* c = Get(k)) {
            // Set before the child's own message, so a DestroyWindow on it from a handler returns
            // at once and leaves the freeing to SendNcDestroy.
            c->destroying = true;
            SendDestroy(c);
        }
}

// Sends WM_NCDESTROY and frees from the bottom up, so a window outlives its children. It needs
// SendDestroy to have run over the whole tree first.
void SendNcDestroy(std::shared_ptr<Window> keep) {
    // FreeWindow takes each child out of `keep->children`, so the recursion runs over a separate
    // list that also keeps the children alive.
    std::vector<std::shared_ptr<Window>> kids;
    for (Window* c : keep->children)
        if (auto k = Find(c->hwnd))
            kids.push_back(k);
    for (auto& k : kids)
        SendNcDestroy(k);
    SendMessageA(keep->hwnd, WM_NCDESTROY, 0, 0);
    FreeWindow(keep);
}

// Reads 4 or 8 bytes of a window's extra memory, and sets `ok` to tell whether they lie wholly
// inside it. With 8 extra bytes, index 4 is valid for a LONG but not for a LONG_PTR. Copying the
// bytes allows an index that is not aligned.
LONG_PTR ReadExtra(Window* w, int index, size_t size, bool* ok) {
    *ok = index >= 0 && static_cast<size_t>(index) + size <= w->extra.size();
    if (!*ok)
        return 0;
    if (size == sizeof(LONG_PTR)) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, size);
        return v;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, sizeof(v));
    return v;
}

// Only a window with dialog state treats these indices specially; in other windows they are
// ordinary extra bytes.
bool IsDialogIndex(Window* w, int index) {
    return w->dialog && (index == DWLP_MSGRESULT || index == DWLP_DLGPROC || index == DWLP_USER);
}

// Serves both widths of GetWindowLong. Negative indices name fields of the window, the others are
// offsets into its extra bytes, where `size` says how many to read. Zero is returned on failure
// but can also be a stored value.
LONG_PTR GetLongImpl(HWND hwnd, int index, size_t size) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index >= 0 && IsDialogIndex(w, index))
        return DialogGetLong(w, index);
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        // A child reports its parent, another window its owner, and null when it has neither.
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd : w->owner ? w->owner->hwnd : nullptr);
    case GWL_STYLE:
        // Going through LONG keeps the sign of a 32-bit value: a style with the top bit set, as
        // WS_POPUP has, comes back negative.
        return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    case GWLP_ID:
        return static_cast<LONG_PTR>(w->id);
    default: {
        bool ok = false;
        LONG_PTR v = ReadExtra(w, index, size, &ok);
        if (!ok)
            SetLastError(ERROR_INVALID_INDEX);
        return v;
    }
    }
}

// Stores a value and returns the one it replaced. The indices match those of GetLongImpl.
LONG_PTR SetLongImpl(HWND hwnd, int index, LONG_PTR value, size_t size) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index >= 0 && IsDialogIndex(w, index))
        return DialogSetLong(w, index, value);
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_HWNDPARENT: {
        old = reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd : w->owner ? w->owner->hwnd : nullptr);
        // For a window without WS_CHILD this changes the owner, raised to its top-level window; a
        // handle that names no window clears it. A child keeps its parent, which only SetParent
        // changes.
        if (!(w->style & WS_CHILD)) {
            Window* o = Get(reinterpret_cast<HWND>(value));
            w->owner = o ? TopLevelOf(o) : nullptr;
        }
        return old;
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        DWORD* field = index == GWL_STYLE ? &w->style : &w->exStyle;
        // A handler of WM_STYLECHANGING may edit `ss.styleNew`, and the edited value is stored.
        // Nothing here computes the frame again; that takes a SetWindowPos with SWP_FRAMECHANGED.
        STYLESTRUCT ss{*field, static_cast<DWORD>(value)};
        old = static_cast<LONG>(*field);
        SendMessageA(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        // `field` points into the window, so it may be written only if the window survived the
        // message.
        if (!(w = Get(hwnd)))
            return old;
        *field = ss.styleNew;
        SendMessageA(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        return old;
    }
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    case GWLP_ID:
        old = static_cast<LONG_PTR>(w->id);
        w->id = static_cast<UINT_PTR>(value);
        return old;
    default: {
        bool ok = false;
        // This one call checks the range for the write below and fetches the old value.
        old = ReadExtra(w, index, size, &ok);
        if (!ok) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        if (size == sizeof(LONG_PTR)) {
            std::memcpy(w->extra.data() + index, &value, size);
        } else {
            LONG v = static_cast<LONG>(value);
            std::memcpy(w->extra.data() + index, &v, sizeof(v));
        }
        return old;
    }
    }
}

// Makes the key a property is stored under. Names are raised to upper case, so "Icon" and "ICON"
// are one property, and the atom 49152 becomes "#49152", the same key as that text.
std::string PropKey(LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return UpperName(name);
}

// Null accepts every name, while an empty string accepts only an empty one.
bool NameMatches(const std::string& have, LPCSTR want) {
    return !want || _stricmp(have.c_str(), want) == 0;
}

// Null accepts every class; a small number is compared with the atom, anything else with the name,
// ignoring case.
bool ClassMatches(Window* w, LPCSTR className) {
    if (!className)
        return true;
    if (IS_INTRESOURCE(className))
        return w->cls && w->cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className));
    return w->cls && _stricmp(w->cls->name.c_str(), className) == 0;
}

// The windows of the default cascade for CW_USEDEFAULT positions.
int g_cascade = 0;

} // namespace

namespace kn::user {

// Follows parents only, not owners, so an owned dialog is its own top-level window. Null gives
// null.
Window* TopLevelOf(Window* w) {
    while (w && w->parent)
        w = w->parent;
    return w;
}

// A window's rectangle is relative to its parent's client area, so this climbs together with
// ClientOriginOnScreen until there is no parent. With the top window at (100, 50), its client area
// starting at (4, 23) and a child at (10, 10), the child's origin is (114, 83).
POINT WindowOriginOnScreen(Window* w) {
    POINT p{w->rect.left, w->rect.top};
    if (w->parent) {
        POINT o = ClientOriginOnScreen(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

POINT ClientOriginOnScreen(Window* w) {
    POINT p = WindowOriginOnScreen(w);
    return {p.x + w->client.left, p.y + w->client.top};
}

// The same climb, but counted from the corner of the top-level window, whose surface its
// descendants share. The child at (10, 10) in a client area that starts at (4, 23) lies at (14,
// 33).
POINT WindowOriginInSurface(Window* w) {
    if (!w->parent)
        return {0, 0};
    POINT o = ClientOriginInSurface(w->parent);
    return {o.x + w->rect.left, o.y + w->rect.top};
}

POINT ClientOriginInSurface(Window* w) {
    POINT p = WindowOriginInSurface(w);
    return {p.x + w->client.left, p.y + w->client.top};
}

// One hidden or destroyed ancestor hides the window, even if its own style has WS_VISIBLE.
bool IsReallyVisible(Window* w) {
    for (; w; w = w->parent)
        if (!(w->style & WS_VISIBLE) || w->destroyed)
            return false;
    return true;
}

// A window is not its own descendant, so callers that mean the whole tree also test for equality.
bool IsDescendant(Window* ancestor, Window* w) {
    for (w = w ? w->parent : nullptr; w; w = w->parent)
        if (w == ancestor)
            return true;
    return false;
}

// Computes how far the frame reaches in from each side of a window. Only the first matching frame
// style counts, edges are added to it, and caption and menu bar add to the top. With a frame of 4,
// a client edge of 2, and a caption and a menu of 19 each, the sides are 6 and the top is 44.
void NonClientInsets(DWORD style, DWORD exStyle, bool hasMenu, RECT* in) {
    int border = 0;
    if (style & WS_THICKFRAME)
        border = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        border = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE)
        border += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE)
        border += GetSystemMetrics(SM_CXBORDER);
    in->left = in->right = in->top = in->bottom = border;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME; either alone is a border without
    // a caption, so both are required.
    if ((style & WS_CAPTION) == WS_CAPTION)
        in->top +=
            (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    if (hasMenu)
        in->top += GetSystemMetrics(SM_CYMENU);
}

void SendShowSequence(Window* w, int command) {
    ShowWindow(w->hwnd, command);
}

} // namespace kn::user

// --- Classes ---

static ATOM RegisterClassImpl(const WNDCLASSEXA& wc, bool system) {
    // Rejects a class without a name or procedure, and extra sizes that are negative or above
    // 40000 bytes.
    if (!wc.lpszClassName || (!IS_INTRESOURCE(wc.lpszClassName) && !*wc.lpszClassName) || !wc.lpfnWndProc ||
        wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& c : s.classes) {
        // Names clash, ignoring case, among system classes, within one instance, and between two
        // global classes of different instances. A program's class may share its name with a
        // system class.
        if (c->system == system && _stricmp(c->name.c_str(), wc.lpszClassName) == 0 &&
            (system || c->instance == wc.hInstance ||
             ((c->style & CS_GLOBALCLASS) && (wc.style & CS_GLOBALCLASS)))) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc.lpszClassName;
    c->style = wc.style;
    c->proc = wc.lpfnWndProc;
    c->clsExtra = wc.cbClsExtra;
    c->wndExtra = wc.cbWndExtra;
    c->instance = wc.hInstance;
    c->icon = wc.hIcon;
    c->iconSm = wc.hIconSm;
    c->cursor = wc.hCursor;
    c->background = wc.hbrBackground;
    // The menu is kept either as a number or as a copied name; readers test the number first, and
    // 0 means there is none.
    if (wc.lpszMenuName) {
        if (IS_INTRESOURCE(wc.lpszMenuName))
            c->menuId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(wc.lpszMenuName));
        else
            c->menuName = wc.lpszMenuName;
    }
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    c->system = system;
    // A system class named "#32770" gets atom 32770, so it is found both by that name and by that
    // number. Other classes get the next number of their own counter.
    if (system && c->name[0] == '#')
        c->atom = static_cast<ATOM>(std::atoi(c->name.c_str() + 1));
    else if (system)
        c->atom = s.nextSystemAtom++;
    else
        c->atom = s.nextAtom++;
    s.classes.push_back(c);
    return c->atom;
}

namespace kn::user {
ATOM RegisterSystemClass(const WNDCLASSEXA& wc) {
    return RegisterClassImpl(wc, true);
}
} // namespace kn::user

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The values follow the field order of WNDCLASSEXA; the small icon, which the older record
    // lacks, is null.
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassImpl(ex, false);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // The size field must hold the exact size of the record, so a caller that leaves it 0 is
    // refused.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterClassImpl(*wc, false);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
        auto& c = *it;
        bool match = IS_INTRESOURCE(className)
                         ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                         : _stricmp(c->name.c_str(), className) == 0;
        // A null instance matches the class of any instance. System classes are never removed.
        if (match && !c->system && (c->instance == instance || !instance)) {
            if (c->liveWindows > 0) {
                SetLastError(ERROR_CLASS_HAS_WINDOWS);
                return FALSE;
            }
            s.classes.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA wc) {
    // Uses the same search order as window creation, so it describes the class CreateWindowExA
    // would take.
    auto c = FindClass(className, instance);
    if (!c || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wc->cbSize = sizeof(WNDCLASSEXA);
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = c->clsExtra;
    wc->cbWndExtra = c->wndExtra;
    // A system class reports the instance the caller asked with.
    wc->hInstance = c->system ? instance : c->instance;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = c->menuId             ? MAKEINTRESOURCE(c->menuId)
                       : c->menuName.empty() ? nullptr
                                             : c->menuName.c_str();
    // The class name, like a menu name, points into the class record and is not a copy; it must
    // not be used after the class is gone.
    wc->lpszClassName = c->name.c_str();
    wc->hIconSm = c->iconSm;
    // The atom serves as the true result.
    return static_cast<BOOL>(c->atom);
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc) {
    // Asks through the larger record and drops its size and small icon.
    WNDCLASSEXA ex{};
    BOOL r = GetClassInfoExA(instance, className, &ex);
    if (!r)
        return FALSE;
    wc->style = ex.style;
    wc->lpfnWndProc = ex.lpfnWndProc;
    wc->cbClsExtra = ex.cbClsExtra;
    wc->cbWndExtra = ex.cbWndExtra;
    wc->hInstance = ex.hInstance;
    wc->hIcon = ex.hIcon;
    wc->hCursor = ex.hCursor;
    wc->hbrBackground = ex.hbrBackground;
    wc->lpszMenuName = ex.lpszMenuName;
    wc->lpszClassName = ex.lpszClassName;
    return r;
}

int GetClassNameA(HWND hwnd, LPSTR name, int size) {
    std::string cls;
    // A window of another process is described by a record that must be fetched; only its class
    // name is used here.
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        if (!RemoteWindowInfo(hwnd, &info)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        cls = info.className;
    } else {
        Window* w = Get(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        cls = w->cls->name;
    }
    if (!name || size <= 0)
        return 0;
    // A short buffer cuts the name and still gets its terminator: "Button" into 4 bytes gives
    // "But" and the result 3.
    lstrcpyn(name, cls.c_str(), size);
    return lstrlen(name);
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WindowClass* c = w->cls.get();
    switch (index) {
    case GCLP_MENUNAME:
        // A menu number is returned as such, a menu name as a pointer into the class record, and
        // no menu as 0.
        return c->menuId ? c->menuId
                         : reinterpret_cast<ULONG_PTR>(c->menuName.empty() ? nullptr : c->menuName.c_str());
    case GCLP_HBRBACKGROUND:
        return reinterpret_cast<ULONG_PTR>(c->background);
    case GCLP_HCURSOR:
        return reinterpret_cast<ULONG_PTR>(c->cursor);
    case GCLP_HICON:
        return reinterpret_cast<ULONG_PTR>(c->icon);
    case GCLP_HICONSM:
        return reinterpret_cast<ULONG_PTR>(c->iconSm);
    case GCLP_HMODULE:
        return reinterpret_cast<ULONG_PTR>(c->instance);
    case GCL_CBWNDEXTRA:
        return static_cast<ULONG_PTR>(c->wndExtra);
    case GCL_CBCLSEXTRA:
        return static_cast<ULONG_PTR>(c->clsExtra);
    case GCLP_WNDPROC:
        return reinterpret_cast<ULONG_PTR>(c->proc);
    case GCL_STYLE:
        return c->style;
    case GCW_ATOM:
        return c->atom;
    default:
        // Extra class bytes are read 8 at a time in a 64-bit build, so with 8 extra bytes index 0
        // is the only valid one.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c->extra.size()) {
            ULONG_PTR v;
            std::memcpy(&v, c->extra.data() + index, sizeof(v));
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Changes the class itself, and so what its existing windows read from it. Some values
// GetClassLongPtrA can read, such as the atom, the menu and the extra sizes, cannot be set and end
// in ERROR_INVALID_INDEX.
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WindowClass* c = w->cls.get();
    ULONG_PTR old = GetClassLongPtrA(hwnd, index);
    switch (index) {
    case GCLP_HBRBACKGROUND:
        c->background = reinterpret_cast<HBRUSH>(value);
        break;
    case GCLP_HCURSOR:
        c->cursor = reinterpret_cast<HCURSOR>(value);
        break;
    case GCLP_HICON:
        c->icon = reinterpret_cast<HICON>(value);
        break;
    case GCLP_HICONSM:
        c->iconSm = reinterpret_cast<HICON>(value);
        break;
    case GCLP_WNDPROC:
        // Windows copy the procedure when they are created, so this reaches only windows made
        // later.
        c->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GCL_STYLE:
        c->style = static_cast<UINT>(value);
        break;
    default:
        if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c->extra.size()) {
            std::memcpy(c->extra.data() + index, &value, sizeof(value));
            break;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}

WORD GetClassWord(HWND hwnd, int index) {
    // Keeps the low 16 bits, which is enough for an atom.
    return static_cast<WORD>(GetClassLongPtrA(hwnd, index));
}

// --- Creation and destruction ---

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param) {
    // Creation runs in a fixed order: record and handle, hook, size limits, WM_NCCREATE,
    // WM_NCCALCSIZE, WM_CREATE, showing, and last the notice to the parent. A handler may destroy
    // the window in any of these messages, so the handle is looked up again before the window is
    // used further.
    auto cls = FindClass(className, instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parent = nullptr;
    Window* owner = nullptr;
    bool messageOnly = false;
    // A message-only window can be neither child nor visible and has no parent. Its flag is what
    // keeps it out of enumeration and hit tests.
    if (parentHandle == HWND_MESSAGE) {
        messageOnly = true;
        style &= ~(WS_CHILD | WS_VISIBLE);
        parentHandle = nullptr;
    } else if (parentHandle) {
        Window* p = Get(parentHandle);
        if (!p) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // For a child the given window is the parent; for any other window it is the owner, raised
        // to its top-level window. A dialog made with a button as its parent is thus owned by the
        // button's top-level window.
        if (style & WS_CHILD)
            parent = p;
        else
            owner = TopLevelOf(p);
    } else if (style & WS_CHILD) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }

    if (!(style & WS_CHILD)) {
        // A window that is neither child nor popup has a caption whether it asked for one or not.
        if (!(style & WS_POPUP))
            style |= WS_CLIPSIBLINGS | WS_CAPTION;
        int screenW = GetSystemMetrics(SM_CXSCREEN);
        int screenH = GetSystemMetrics(SM_CYSCREEN);
        if (x == CW_USEDEFAULT) {
            // A default x also replaces y. With a caption of 19 and a frame of 4 the windows start
            // at 0, 23, 46 and so on up to 161, and the ninth is back at 0.
            int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
            x = y = step * (g_cascade++ % 8);
        }
        // A default width also replaces the height: on a 1024 by 768 screen the window is 768 by
        // 576.
        if (width == CW_USEDEFAULT) {
            width = screenW * 3 / 4;
            height = screenH * 3 / 4;
        }
    } else {
        if (x == CW_USEDEFAULT)
            x = y = 0;
        if (width == CW_USEDEFAULT)
            width = height = 0;
    }
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;

    auto win = std::make_shared<Window>();
    Window* w = win.get();
    w->cls = cls;
    w->proc = cls->proc;
    // The window stays hidden until ShowWindow near the end. If WS_VISIBLE were set here,
    // ShowWindow would take it for shown and send no WM_SHOWWINDOW.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->owner = owner;
    w->messageOnly = messageOnly;
    // Extra bytes start as zero.
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    w->threadId = CurrentThreadId();
    w->queue = CurrentQueue();
    // For a child the menu argument is its id, not a menu. Other windows take the given menu, or
    // else load the one their class names from the instance that registered the class.
    if (style & WS_CHILD)
        w->id = reinterpret_cast<UINT_PTR>(menu);
    else if (menu)
        w->menu = menu;
    else if (cls->menuId || !cls->menuName.empty())
        w->menu =
            LoadMenuA(cls->instance, cls->menuId ? MAKEINTRESOURCE(cls->menuId) : cls->menuName.c_str());
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The handle is made and entered in the map under one lock, so no other thread gets the
        // same serial. From here on a failure must go through FreeWindow to undo both the entry
        // and the class count.
        w->hwnd = MakeHandle(s.nextSerial++);
        s.windows[reinterpret_cast<ULONG_PTR>(w->hwnd)] = win;
        cls->liveWindows++;
    }
    HWND hwnd = w->hwnd;
    // A child goes behind its siblings, so the child list keeps the order of creation; a top-level
    // window goes to the front.
    LinkAt(w, parent, !(style & WS_CHILD));

    // `style` still contains WS_VISIBLE if the caller asked for it, although the window itself
    // does not have it yet.
    CREATESTRUCTA cs{
        param,      instance,  menu,   parentHandle, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    if (HasHook(WH_CBT)) {
        // The hook may refuse the window or edit its place and size through `cs`; other fields it
        // changes are not read back into the window.
        CBT_CREATEWNDA cbt{&cs, HWND_TOP};
        LRESULT refuse = 0;
        if (CallHook(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&cbt),
                     &refuse) &&
            refuse) {
            // The window has received no message yet, so it is freed without any.
            FreeWindow(win);
            return nullptr;
        }
        x = cs.x;
        y = cs.y;
        width = cs.cx;
        height = cs.cy;
    }
    // Windows with a caption or a sizing frame are asked for their limits before WM_NCCREATE. The
    // largest size binds both kinds, the smallest only a window with a sizing frame: a width of 50
    // with a minimum of 112 becomes 112.
    if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
        MINMAXINFO mmi;
        DefaultMinMax(w, &mmi);
        SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        if (!Get(hwnd))
            return nullptr;
        width = std::min<int>(width, mmi.ptMaxTrackSize.x);
        height = std::min<int>(height, mmi.ptMaxTrackSize.y);
        if (style & WS_THICKFRAME) {
            width = std::max<int>(width, mmi.ptMinTrackSize.x);
            height = std::max<int>(height, mmi.ptMinTrackSize.y);
        }
    }
    w->rect = {x, y, x + width, y + height};
    w->normalRect = w->rect;
    // Until WM_NCCALCSIZE answers, the client area is the whole window.
    w->client = {0, 0, width, height};
    // The procedure must see the size after hook and limits, not the one the caller passed.
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    // Only a window without a parent has a surface; children draw into that of their top-level
    // window.
    if (!parent)
        EnsureSurface(w);

    // An answer of 0 to WM_NCCREATE refuses the window. It then gets WM_NCDESTROY but no
    // WM_DESTROY, since it was never fully created.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (auto keep = Find(hwnd)) {
            SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
            FreeWindow(keep);
        }
        return nullptr;
    }
    if (!(w = Get(hwnd)))
        return nullptr;
    // The procedure shrinks the window rectangle to the client area in the same coordinates, and
    // the result is stored relative to the window's corner. A window at (100, 50, 300, 200)
    // answered with (104, 73, 296, 196) has the client area (4, 23, 196, 146).
    RECT r = w->rect;
    SendMessageA(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    if (!(w = Get(hwnd)))
        return nullptr;
    w->client = {r.left - w->rect.left, r.top - w->rect.top, r.right - w->rect.left, r.bottom - w->rect.top};
    // A window smaller than its frame would get a negative client size; it is made empty instead.
    if (w->client.right < w->client.left)
        w->client.right = w->client.left;
    if (w->client.bottom < w->client.top)
        w->client.bottom = w->client.top;

    // Here the window is complete, so a refusal goes through DestroyWindow and the procedure gets
    // both WM_DESTROY and WM_NCDESTROY.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!(w = Get(hwnd)))
        return nullptr;
    // A child learns its first size and place here, even if it stays hidden.
    if (style & WS_CHILD)
        SendSizeAndMove(w);
    if ((w = Get(hwnd)) && (style & WS_VISIBLE)) {
        int cmd = SW_SHOW;
        if (!(style & WS_CHILD)) {
            // The state bits are turned into a show command and cleared, because ShowWindow
            // changes size only when the bit is not yet set. Left in place, the window would be
            // marked maximized but keep its normal rectangle.
            if (style & WS_MINIMIZE)
                cmd = SW_SHOWMINIMIZED;
            else if (style & WS_MAXIMIZE)
                cmd = SW_SHOWMAXIMIZED;
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        }
        ShowWindow(hwnd, cmd);
    }
    // The parent hears of the child only after the child has handled WM_CREATE, and may destroy it
    // in answer.
    if ((w = Get(hwnd)))
        ParentNotify(w, WM_CREATE);
    if (!(w = Get(hwnd)))
        return nullptr;
    if (!parent)
        PublishTopLevelChange();
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    // Holds the object for the whole function, so `w` stays valid through every message sent
    // below.
    std::shared_ptr<Window> keep = Find(hwnd);
    if (!keep) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Window* w = keep.get();
    // Only the thread that created a window may destroy it.
    if (w->threadId != CurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A second call from a handler, while destruction is under way, changes nothing and reports
    // success.
    if (w->destroying)
        return TRUE;
    if (HasHook(WH_CBT)) {
        LRESULT refuse = 0;
        // The hook can refuse only here, before the flag is set and any message has gone out.
        if (CallHook(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0, &refuse) && refuse)
            return FALSE;
    }
    w->destroying = true;
    ParentNotify(w, WM_DESTROY);
    // A child is hidden by SetWindowPos alone, without WM_SHOWWINDOW. A top-level window goes
    // through ShowWindow, which also passes activation on.
    if (w->style & WS_VISIBLE) {
        if (w->style & WS_CHILD)
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
        else
            ShowWindow(hwnd, SW_HIDE);
    }
    // Owned windows go first.
    std::vector<HWND> owned;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The owned windows are only collected under the lock; destroying them takes the same
        // mutex and runs handlers.
        for (Window* t : s.topLevel)
            if (t->owner == w && !t->destroying)
                owned.push_back(t->hwnd);
    }
    for (HWND o : owned)
        DestroyWindow(o);

    UserState& s = State();
    // Focus anywhere inside the window moves to its parent, or to nothing if the parent is being
    // destroyed too. This happens before WM_DESTROY, so the window losing the focus can still
    // handle the message.
    if (Window* f = Get(s.focus))
        if (f == w || IsDescendant(w, f))
            SetFocus(w->parent && !w->parent->destroying ? w->parent->hwnd : nullptr);
    // Mouse capture held anywhere in the tree is given up for the same reason.
    if (Window* c = Get(s.capture))
        if (c == w || IsDescendant(w, c))
            ReleaseCapture();
    // The first of two passes: the whole tree hears WM_DESTROY while all of it still exists, then
    // SendNcDestroy frees it.
    SendDestroy(w);
    // A menu still attached to a window that is not a child is destroyed with it; a program that
    // wants to keep its menu must detach it before.
    if (!(w->style & WS_CHILD) && w->menu) {
        DestroyMenu(w->menu);
        w->menu = nullptr;
    }
    if (s.active == hwnd) {
        // Activation moves to the owner, or to the next visible window.
        Window* next = w->owner && !w->owner->destroying ? w->owner : nullptr;
        if (!next) {
            // The front-most visible, enabled window of the same thread is chosen. The lock ends
            // with this block, before ActivateWindow runs.
            std::lock_guard<std::mutex> lock(s.mutex);
            for (Window* t : s.topLevel)
                if (t != w && !t->destroying && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) &&
                    t->threadId == w->threadId) {
                    next = t;
                    break;
                }
        }
        ActivateWindow(next, WA_ACTIVE);
        // Makes sure the active handle does not go on naming a freed window.
        if (s.active == hwnd)
            s.active = nullptr;
    }
    SendNcDestroy(keep);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        return RemoteWindowInfo(hwnd, &info) ? TRUE : FALSE;
    }
    return Find(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        if (!RemoteWindowInfo(hwnd, &info))
            return 0;
        if (processId)
            *processId = info.pid;
        // For a window of another process this is no real thread id; it only says that the window
        // exists.
        return 1;
    }
    Window* w = Get(hwnd);
    if (!w)
        return 0;
    // The process id is optional, and is left unwritten when the window does not exist.
    if (processId)
        *processId = GetCurrentProcessId();
    return w->threadId;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!proc)
        return 0;
    return proc(hwnd, message, wParam, lParam);
}

// --- Window data ---

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    // The size passed on decides how many extra bytes are read; named fields come back the same
    // for both widths.
    return GetLongImpl(hwnd, index, sizeof(LONG_PTR));
}
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    return SetLongImpl(hwnd, index, value, sizeof(LONG_PTR));
}
LONG GetWindowLongA(HWND hwnd, int index) {
    // The 32-bit form cuts the result to a LONG, so in a 64-bit build a pointer such as the window
    // procedure loses its upper half. Pointers need the LONG_PTR form.
    return static_cast<LONG>(GetLongImpl(hwnd, index, sizeof(LONG)));
}
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetLongImpl(hwnd, index, value, sizeof(LONG)));
}
WORD GetWindowWord(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    // Words come only from the extra bytes; a negative index or one whose two bytes do not fit
    // gives 0 without setting an error.
    if (!w || index < 0 || static_cast<size_t>(index) + 2 > w->extra.size())
        return 0;
    WORD v;
    std::memcpy(&v, w->extra.data() + index, 2);
    return v;
}
WORD SetWindowWord(HWND hwnd, int index, WORD value) {
    Window* w = Get(hwnd);
    if (!w || index < 0 || static_cast<size_t>(index) + 2 > w->extra.size())
        return 0;
    WORD old;
    std::memcpy(&old, w->extra.data() + index, 2);
    std::memcpy(w->extra.data() + index, &value, 2);
    return old;
}

// --- Properties ---

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
    Window* w = Get(hwnd);
    if (!w || !name)
        return FALSE;
    std::string key = PropKey(name);
    // A name is stored once; setting it again replaces the handle. The old handle is not freed,
    // since the window does not own it.
    for (auto& p : w->props)
        if (p.first == key) {
            p.second = data;
            return TRUE;
        }
    w->props.emplace_back(key, data);
    return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
    Window* w = Get(hwnd);
    if (!w || !name)
        return nullptr;
    std::string key = PropKey(name);
    for (auto& p : w->props)
        if (p.first == key)
            return p.second;
    // A missing property and one stored as null look the same to the caller.
    return nullptr;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
    Window* w = Get(hwnd);
    if (!w || !name)
        return nullptr;
    std::string key = PropKey(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == key) {
            // The handle goes back to the caller, who is responsible for whatever it refers to.
            HANDLE h = it->second;
            w->props.erase(it);
            return h;
        }
    return nullptr;
}

int EnumPropsA(HWND hwnd, PROPENUMPROCA proc) {
    Window* w = Get(hwnd);
    if (!w || !proc)
        return -1;
    // The callback may add or remove properties, so it runs over a copy. It receives the stored
    // keys, in upper case or as "#" and a number.
    auto props = w->props;
    // The result is that of the last callback, so -1 means there was nothing to list or the call
    // was invalid.
    int last = -1;
    for (auto& p : props) {
        last = proc(hwnd, p.first.c_str(), p.second);
        if (!last)
            break;
    }
    return last;
}

// --- Text ---

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    if (!Get(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The text goes through a message so that a control can store and draw it its own way. Null is
    // sent as an empty string.
    return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowTextA(HWND hwnd, LPSTR text, int size) {
    if (!text || size <= 0)
        return 0;
    // Emptied first, so the buffer is a valid string on every failure below.
    text[0] = 0;
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        if (!RemoteWindowInfo(hwnd, &info))
            return 0;
        lstrcpyn(text, info.title.c_str(), size);
        return lstrlen(text);
    }
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // For a window of another thread the stored text is copied directly, without waiting for that
    // thread to handle a message. A text that the window only makes up in its WM_GETTEXT handler
    // is not seen this way.
    if (w->threadId != CurrentThreadId()) {
        lstrcpyn(text, w->text.c_str(), size);
        return lstrlen(text);
    }
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND hwnd) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        return RemoteWindowInfo(hwnd, &info) ? static_cast<int>(info.title.size()) : 0;
    }
    if (!Get(hwnd))
        return 0;
    // Asks the window itself, so the answer fits what WM_GETTEXT gives on the window's own thread.
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// --- Geometry ---

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Window* w = Get(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The stored rectangle of a child is relative to its parent, so the corner is converted to the
    // screen and the size added to it.
    POINT o = WindowOriginOnScreen(w);
    *rect = {o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Window* w = Get(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = {0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

BOOL GetWindowInfo(HWND hwnd, PWINDOWINFO info) {
    Window* w = Get(hwnd);
    if (!w || !info)
        return FALSE;
    // Both rectangles are in screen coordinates, unlike the ones stored in the window.
    GetWindowRect(hwnd, &info->rcWindow);
    POINT c = ClientOriginOnScreen(w);
    info->rcClient = {c.x, c.y, c.x + w->client.right - w->client.left,
                      c.y + w->client.bottom - w->client.top};
    info->dwStyle = w->style;
    info->dwExStyle = w->exStyle;
    info->dwWindowStatus = State().active == hwnd ? 1 : 0;
    info->cxWindowBorders = static_cast<UINT>(w->client.left);
    info->cyWindowBorders = static_cast<UINT>(w->rect.right - w->rect.left - w->client.right);
    info->atomWindowType = w->cls->atom;
    info->wCreatorVersion = 0x0400;
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // Keeps z-order and activation; with `repaint` false nothing is invalidated.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// The one path for moving, sizing, ordering, showing and hiding. In turn it lets the window edit
// the request, stores the rectangle, computes the client area, changes z-order and visibility,
// invalidates, activates, draws the frame and reports what happened. After each step that runs
// handlers the window is looked up again, and the call ends with FALSE if it is gone.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    WINDOWPOS wp{hwnd, insertAfter, x, y, width, height, flags};
    // Values the caller told us to ignore are filled with the current ones, so handlers see real
    // numbers and the code below can use `wp` without asking the flags.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->rect.right - w->rect.left;
        wp.cy = w->rect.bottom - w->rect.top;
    }
    bool visible = (w->style & WS_VISIBLE) != 0;
    // Showing a visible window or hiding a hidden one is no change; the flag is dropped so that it
    // causes no repaint.
    if ((flags & SWP_SHOWWINDOW) && visible)
        wp.flags &= ~SWP_SHOWWINDOW;
    if ((flags & SWP_HIDEWINDOW) && !visible)
        wp.flags &= ~SWP_HIDEWINDOW;
    if (!(flags & SWP_NOSENDCHANGING)) {
        // The handler may edit every field of `wp`; place, size, insert position and the flags
        // read from `wp` follow the edited record.
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        if (!(w = Get(hwnd)))
            return FALSE;
    }
    if (wp.cx < 0)
        wp.cx = 0;
    if (wp.cy < 0)
        wp.cy = 0;
    RECT oldRect = w->rect;
    RECT oldClient = w->client;
    RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                 (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    // Records what really happened, so WM_WINDOWPOSCHANGED does not claim a move or a new size
    // when the values are equal.
    if (!moved)
        wp.flags |= SWP_NOMOVE;
    if (!sized)
        wp.flags |= SWP_NOSIZE;
    w->rect = newRect;
    // A plain move asks as well, because the rectangles are in the parent's coordinates and the
    // answer belongs to the new place.
    if (sized || (wp.flags & SWP_FRAMECHANGED) || moved) {
        NCCALCSIZE_PARAMS params{};
        params.rgrc[0] = newRect;
        params.rgrc[1] = oldRect;
        // The stored client area is relative to the window, so the old window corner is added to
        // it.
        params.rgrc[2] = {oldRect.left + oldClient.left, oldRect.top + oldClient.top,
                          oldRect.left + oldClient.right, oldRect.top + oldClient.bottom};
        params.lppos = &wp;
        SendMessageA(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        if (!(w = Get(hwnd)))
            return FALSE;
        // The first rectangle is now the client area; taking away the window's corner makes it
        // relative again, as CreateWindowExA does.
        RECT c = params.rgrc[0];
        w->client = {c.left - newRect.left, c.top - newRect.top, c.right - newRect.left,
                     c.bottom - newRect.top};
        if (w->client.right < w->client.left)
            w->client.right = w->client.left;
        if (w->client.bottom < w->client.top)
            w->client.bottom = w->client.top;
    }
    // The size is compared apart from the place: a window moved by (5, 0) keeps its client size
    // but not its client origin.
    if (w->client.right - w->client.left == oldClient.right - oldClient.left &&
        w->client.bottom - w->client.top == oldClient.bottom - oldClient.top)
        wp.flags |= SWP_NOCLIENTSIZE;
    if (newRect.left + w->client.left == oldRect.left + oldClient.left &&
        newRect.top + w->client.top == oldRect.top + oldClient.top)
        wp.flags |= SWP_NOCLIENTMOVE;
    if (!(wp.flags & SWP_NOZORDER) && !w->messageOnly) {
        HWND after = wp.hwndInsertAfter;
        // The style bit must change before the window is linked again, because LinkAt reads it to
        // choose the place.
        if (after == HWND_TOPMOST)
            w->exStyle |= WS_EX_TOPMOST;
        else if (after == HWND_NOTOPMOST)
            w->exStyle &= ~WS_EX_TOPMOST;
        // The special values are places, not windows, and are not looked up.
        Window* afterWin =
            (after == HWND_TOP || after == HWND_BOTTOM || after == HWND_TOPMOST || after == HWND_NOTOPMOST)
                ? nullptr
                : Get(after);
        // The window is taken out and put back under one lock, so other threads that use the lock
        // never miss it. Moving A behind C in [A, B, C] gives [B, C, A]. If the given window is
        // not a sibling, the search ends at the back and the window goes there.
        if (after == HWND_BOTTOM || afterWin) {
            UserState& s = State();
            std::lock_guard<std::mutex> lock(s.mutex);
            auto& list = Siblings(w);
            list.erase(std::remove(list.begin(), list.end(), w), list.end());
            auto pos = afterWin ? std::find(list.begin(), list.end(), afterWin) : list.end();
            if (pos != list.end())
                ++pos;
            list.insert(pos, w);
        } else if (after != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-4))) {
            // Everything else goes to the top, including HWND_NOTOPMOST and a handle that no
            // longer names a window; LinkAt keeps the topmost windows in front.
            Unlink(w);
            LinkAt(w, w->parent, true);
        }
    }
    if (wp.flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW)
        w->style &= ~WS_VISIBLE;
    // A top-level window's surface must follow its size; a child has none.
    if (!w->parent && sized)
        EnsureSurface(w);

    bool redraw = !(flags & SWP_NOREDRAW);
    // The parent must draw again what the child covered before, hence the old rectangle. A child
    // that was hidden all along uncovers nothing.
    if (redraw && w->parent && (visible || (wp.flags & SWP_HIDEWINDOW)) &&
        (moved || sized || (wp.flags & SWP_HIDEWINDOW)))
        InvalidateParentArea(w, oldRect);
    // Becoming visible, moving, sizing and a changed frame each require the whole window to be
    // drawn again, unless the caller forbade redrawing.
    bool repaint = redraw && (w->style & WS_VISIBLE) &&
                   ((wp.flags & SWP_SHOWWINDOW) || moved || sized || (wp.flags & SWP_FRAMECHANGED));
    if (repaint)
        InvalidateWholeWindow(w, true, true);
    else if ((wp.flags & SWP_FRAMECHANGED) && (w->style & WS_VISIBLE))
        w->ncPaint = true;

    // Only a visible, enabled top-level window can be activated here; children and message-only
    // windows are left out.
    if (!(flags & SWP_NOACTIVATE) && !w->parent && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) &&
        !(w->exStyle & WS_EX_NOACTIVATE) && !w->messageOnly) {
        ActivateWindow(w, WA_ACTIVE);
        if (!(w = Get(hwnd)))
            return FALSE;
    }

    // The frame and the background are drawn before the change is told;
    // the client area follows with WM_PAINT.
    if (repaint && !(flags & SWP_DEFERERASE) && IsReallyVisible(w)) {
        RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_ALLCHILDREN);
        if (!(w = Get(hwnd)))
            return FALSE;
    }
    // Activation and drawing ran handlers that may have moved the window again, so the report
    // takes the values as they are now.
    wp.x = w->rect.left;
    wp.y = w->rect.top;
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    if ((w = Get(hwnd)) && !w->parent)
        PublishTopLevelChange();
    return TRUE;
}

namespace {
// A batch of position requests. The handle programs hold is a pointer to it, made by
// BeginDeferWindowPos and deleted by EndDeferWindowPos, so it must not be used after the end.
struct DeferredPositions {
    std::vector<WINDOWPOS> positions;
};
} // namespace

HDWP BeginDeferWindowPos(int count) {
    auto* d = new DeferredPositions;
    // The count is only a hint: more windows may follow, and a huge number reserves no more than
    // 1024 entries.
    if (count > 0)
        d->positions.reserve(static_cast<size_t>(std::min(count, 1024)));
    return d;
}

HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    auto* d = static_cast<DeferredPositions*>(info);
    if (!d || !Get(hwnd))
        return nullptr;
    // Only records the request; no window changes and no message is sent before EndDeferWindowPos.
    d->positions.push_back({hwnd, insertAfter, x, y, width, height, flags});
    return info;
}

BOOL EndDeferWindowPos(HDWP info) {
    auto* d = static_cast<DeferredPositions*>(info);
    if (!d)
        return FALSE;
    // The requests are applied one after another in the order given, each with its own messages. A
    // window that was destroyed meanwhile fails alone; the rest still move and the result stays
    // TRUE.
    for (const WINDOWPOS& p : d->positions)
        SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags);
    delete d;
    return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
    // Without SWP_NOACTIVATE this also activates a visible top-level window.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    Window* w = Get(hwnd);
    if (!w || !point)
        return FALSE;
    POINT o = ClientOriginOnScreen(w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    Window* w = Get(hwnd);
    if (!w || !point)
        return FALSE;
    POINT o = ClientOriginOnScreen(w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

// Moves points between the client areas of two windows; null stands for the screen. With origins
// (104, 73) and (14, 43) the shift is (90, 30), so (5, 5) becomes (95, 35).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    POINT a{0, 0}, b{0, 0};
    if (from) {
        Window* w = Get(from);
        if (!w)
            return 0;
        a = ClientOriginOnScreen(w);
    }
    if (to) {
        Window* w = Get(to);
        if (!w)
            return 0;
        b = ClientOriginOnScreen(w);
    }
    int dx = a.x - b.x, dy = a.y - b.y;
    // Null points are allowed; the caller then gets only the shift.
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The shift is packed with x in the low and y in the high word. A result of 0 can mean a bad
    // window as well as no shift.
    return MAKELONG(dx, dy);
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect)
        return FALSE;
    // Grows a client rectangle to the window rectangle around it. With a frame of 4 and a caption
    // of 19, (0, 0, 200, 100) becomes (-4, -23, 204, 104).
    RECT in{};
    NonClientInsets(style, exStyle, menu != FALSE, &in);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    Window* w = Get(hwnd);
    if (!w || !placement)
        return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                         : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                    : SW_SHOWNORMAL;
    // No separate minimized or maximized positions are stored; (-1, -1) says that none is set.
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    // `normalRect` is kept up to date only when a window leaves the normal state, so a window in
    // that state reports its present rectangle.
    placement->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    Window* w = Get(hwnd);
    if (!w || !placement)
        return FALSE;
    const RECT& r = placement->rcNormalPosition;
    // While minimized or maximized only the rectangle to return to is recorded; otherwise the
    // window moves at once. The show command follows, so a restore already uses the new rectangle.
    if (w->style & (WS_MINIMIZE | WS_MAXIMIZE))
        w->normalRect = r;
    else
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(placement->showCmd));
    return TRUE;
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
    Window* p = Get(parent);
    if (!p)
        return nullptr;
    // The point is in the parent's client coordinates; outside the client area there is no answer,
    // not even the parent.
    if (point.x < 0 || point.y < 0 || point.x >= p->client.right - p->client.left ||
        point.y >= p->client.bottom - p->client.top)
        return nullptr;
    // Only direct children are tried, front to back, so the upper of two overlapping ones wins. If
    // none is hit, the parent itself is the result.
    for (Window* c : p->children) {
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE))
            continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED))
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (c->exStyle & WS_EX_TRANSPARENT))
            continue;
        if (PtInRect(&c->rect, point))
            return c->hwnd;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
    return ChildWindowFromPointEx(parent, point, CWP_ALL);
}

HWND WindowFromPoint(POINT point) {
    std::vector<Window*> tops;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The list is copied so that the lock is not held during the hit test.
        tops = s.topLevel;
    }
    for (Window* t : tops) {
        if (!(t->style & WS_VISIBLE) || t->destroyed || t->messageOnly)
            continue;
        if (!PtInRect(&t->rect, point))
            continue;
        Window* w = t;
        // Goes down one level at a time, each time with the point in the client coordinates of the
        // window reached. Hidden and disabled children are passed over, so a point over a disabled
        // button finds the window behind it. A disabled top-level window is still found.
        for (;;) {
            POINT c = ClientOriginOnScreen(w);
            POINT local{point.x - c.x, point.y - c.y};
            Window* hit = nullptr;
            for (Window* k : w->children)
                if ((k->style & WS_VISIBLE) && !(k->style & WS_DISABLED) && PtInRect(&k->rect, local)) {
                    hit = k;
                    break;
                }
            if (!hit)
                break;
            w = hit;
        }
        return w->hwnd;
    }
    return nullptr;
}

// --- Relations ---

HWND GetParent(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w)
        return nullptr;
    // A child reports its parent and a popup its owner. A plain overlapped window reports null
    // even if it has an owner; GetWindow with GW_OWNER tells that one.
    if (w->style & WS_CHILD)
        return w->parent ? w->parent->hwnd : nullptr;
    if ((w->style & WS_POPUP) && w->owner)
        return w->owner->hwnd;
    return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
    Window* w = Get(child);
    Window* p = newParent ? Get(newParent) : nullptr;
    // A window must not become a child of itself or of a window inside it; the parent chain would
    // form a ring, and loops that climb it would never end.
    if (!w || (newParent && !p) || (p && (p == w || IsDescendant(w, p)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A top-level window had no parent, so null is returned on success too.
    HWND old = w->parent ? w->parent->hwnd : GetDesktopWindow();
    bool visible = (w->style & WS_VISIBLE) != 0;
    // Must happen while the old parent is still linked, as that is where the uncovered area lies.
    if (visible && w->parent)
        InvalidateParentArea(w, w->rect);
    Unlink(w);
    LinkAt(w, p, true);
    // The surface follows the role: a window without a parent needs its own, and one with a parent
    // gives it up and draws into its top-level window's. The style bits are not changed; setting
    // or clearing WS_CHILD is up to the caller.
    if (!p) {
        w->owner = nullptr;
        EnsureSurface(w);
    } else {
        w->surface.reset();
    }
    if (visible)
        InvalidateWholeWindow(w, true, true);
    PublishTopLevelChange();
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Window* w = Get(hwnd);
    if (!w)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        return w->parent ? w->parent->hwnd : GetDesktopWindow();
    case GA_ROOT:
        return TopLevelOf(w)->hwnd;
    case GA_ROOTOWNER: {
        // Climbs the parents first and then the owners. A dialog owned by another dialog of the
        // main window ends at the main window, where GA_ROOT would stop at the dialog.
        Window* r = TopLevelOf(w);
        while (r->owner)
            r = r->owner;
        return r->hwnd;
    }
    default:
        return nullptr;
    }
}

HWND GetWindow(HWND hwnd, UINT command) {
    Window* w = Get(hwnd);
    if (!w)
        return nullptr;
    UserState& s = State();
    // Held to the end of the function, since the lists are read in place; nothing below may call a
    // function that takes the mutex.
    std::lock_guard<std::mutex> lock(s.mutex);
    switch (command) {
    case GW_CHILD:
        return w->children.empty() ? nullptr : w->children.front()->hwnd;
    case GW_OWNER:
        return w->owner ? w->owner->hwnd : nullptr;
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
        // The front of the list is the top of the z-order, so GW_HWNDNEXT goes toward the back: in
        // [A, B, C] the next of A is B, and C has none.
        auto& list = Siblings(w);
        if (list.empty())
            return nullptr;
        if (command == GW_HWNDFIRST)
            return list.front()->hwnd;
        if (command == GW_HWNDLAST)
            return list.back()->hwnd;
        auto it = std::find(list.begin(), list.end(), w);
        if (it == list.end())
            return nullptr;
        if (command == GW_HWNDNEXT)
            return ++it == list.end() ? nullptr : (*it)->hwnd;
        return it == list.begin() ? nullptr : (*--it)->hwnd;
    }
    case GW_ENABLEDPOPUP:
        // The first visible, enabled window owned by this one, from the front; null when there is
        // none.
        for (Window* t : s.topLevel)
            if (t->owner == w && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED))
                return t->hwnd;
        return nullptr;
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    // Without a window the front-most top-level window is meant.
    if (!hwnd) {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        return s.topLevel.empty() ? nullptr : s.topLevel.front()->hwnd;
    }
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetNextWindow(HWND hwnd, UINT command) {
    return GetWindow(hwnd, command);
}

HWND GetDesktopWindow() {
    // The desktop is not a window of ours; callers only compare against it or
    // pass it on as "no parent".
    return nullptr;
}

HWND GetLastActivePopup(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w)
        return nullptr;
    if (w->lastActivePopup && Get(w->lastActivePopup->hwnd) && (w->lastActivePopup->style & WS_VISIBLE))
        return w->lastActivePopup->hwnd;
    return hwnd;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Window* p = Get(parent);
    Window* w = Get(hwnd);
    if (!p || !w)
        return FALSE;
    // The climb ends at the first window without WS_CHILD, so a popup does not count as a child of
    // the window above it. A window is not its own child.
    for (Window* x = w; x && (x->style & WS_CHILD); x = x->parent)
        if (x->parent == p)
            return TRUE;
    return FALSE;
}

static bool EnumDescendants(Window* p, WNDENUMPROC proc, LPARAM lParam) {
    // The callback may create or destroy windows, so handles are collected first and looked up
    // before and after each call.
    std::vector<HWND> kids;
    for (Window* c : p->children)
        kids.push_back(c->hwnd);
    for (HWND k : kids) {
        Window* c = Get(k);
        if (!c)
            continue;
        // A window is reported before its own children. A false answer stops the whole
        // enumeration, not just this level.
        if (!proc(k, lParam))
            return false;
        if ((c = Get(k)) && !EnumDescendants(c, proc, lParam))
            return false;
    }
    return true;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc)
        return FALSE;
    if (!parent)
        return EnumWindows(proc, lParam);
    Window* p = Get(parent);
    if (!p)
        return FALSE;
    return EnumDescendants(p, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc)
        return FALSE;
    std::vector<HWND> tops;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Message-only windows are not listed. Callbacks run after the lock is released, so they
        // may create and destroy windows.
        for (Window* t : s.topLevel)
            if (!t->messageOnly)
                tops.push_back(t->hwnd);
    }
    // An earlier callback may have destroyed a window further on; such handles are skipped.
    for (HWND h : tops)
        if (IsWindow(h) && !proc(h, lParam))
            return FALSE;
    // Windows of other processes come after all of this process's own.
    for (const RemoteWindow& r : RemoteTopLevelWindows())
        if (!proc(r.hwnd, lParam))
            return FALSE;
    return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc)
        return FALSE;
    std::vector<HWND> tops;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Covers only windows of this process, since thread ids are compared with those stored
        // here.
        for (Window* t : s.topLevel)
            if (t->threadId == threadId && !t->messageOnly)
                tops.push_back(t->hwnd);
    }
    for (HWND h : tops)
        if (IsWindow(h) && !proc(h, lParam))
            return FALSE;
    return TRUE;
}

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    std::vector<HWND> candidates;
    // HWND_MESSAGE searches only message-only windows, while a null parent leaves them out.
    bool messageOnly = parent == HWND_MESSAGE;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        std::vector<Window*>* list = &s.topLevel;
        if (parent && !messageOnly) {
            // The lock is already held, so the parent is looked up in the map directly.
            auto it = s.windows.find(reinterpret_cast<ULONG_PTR>(parent));
            if (it == s.windows.end())
                return nullptr;
            list = &it->second->children;
        }
        // The search starts behind `childAfter`: in [A, B, C] with A given, B is the first one
        // tested. A handle that is not in the list finds nothing.
        bool after = childAfter == nullptr;
        for (Window* w : *list) {
            if (!after) {
                after = w->hwnd == childAfter;
                continue;
            }
            if (w->destroyed || (!parent && w->messageOnly) || (messageOnly && !w->messageOnly))
                continue;
            if (ClassMatches(w, className) && NameMatches(w->text, windowName))
                candidates.push_back(w->hwnd);
        }
    }
    if (!candidates.empty())
        return candidates.front();
    if (!parent) {
        for (const RemoteWindow& r : RemoteTopLevelWindows()) {
            // A search that continues behind one of our windows does not go on to other processes.
            if (childAfter)
                continue;
            // Atoms are numbered in each process on its own, so a class given as an atom cannot
            // match a window of another process.
            bool classOk =
                !className || (!IS_INTRESOURCE(className) && _stricmp(r.className.c_str(), className) == 0);
            if (classOk && NameMatches(r.title, windowName))
                return r.hwnd;
        }
    }
    return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    return FindWindowExA(nullptr, nullptr, className, windowName);
}

HWND GetDlgItem(HWND dialog, int id) {
    Window* d = Get(dialog);
    if (!d)
        return nullptr;
    // Only direct children are searched, and the first with the id wins. Comparing as int lets an
    // id of -1 match although it is stored in a wider unsigned field.
    for (Window* c : d->children)
        if (static_cast<int>(c->id) == id)
            return c->hwnd;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = Get(hwnd);
    // Only children have an id; for other windows that argument of CreateWindowExA was a menu.
    if (!w || !(w->style & WS_CHILD))
        return 0;
    return static_cast<int>(w->id);
}

// --- State ---

BOOL ShowWindow(HWND hwnd, int command) {
    // A window of another process is only asked to change.
    if (IsForeign(hwnd))
        return RemoteShow(hwnd, command) ? TRUE : FALSE;
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The result tells whether the window was visible before, not whether the call worked.
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    bool child = (w->style & WS_CHILD) != 0;
    if (command == SW_HIDE) {
        if (!wasVisible)
            return FALSE;
        SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (!(w = Get(hwnd)))
            return TRUE;
        // Hiding leaves place, order and activation alone; focus and activation are moved on
        // below.
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        UserState& s = State();
        // A hidden window must not keep the focus, nor may anything inside it. It goes to a
        // child's parent, or to nothing for a top-level window.
        if (Window* f = Get(s.focus))
            if (f == w || IsDescendant(w, f))
                SetFocus(child && w->parent ? w->parent->hwnd : nullptr);
        if (!child && s.active == hwnd) {
            // Activation goes to the owner if that is visible, otherwise to the front-most
            // visible, enabled window.
            Window* next = w->owner && (w->owner->style & WS_VISIBLE) ? w->owner : nullptr;
            if (!next) {
                std::vector<Window*> tops;
                {
                    std::lock_guard<std::mutex> lock(s.mutex);
                    tops = s.topLevel;
                }
                for (Window* t : tops)
                    if (t != w && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && !t->messageOnly) {
                        next = t;
                        break;
                    }
            }
            ActivateWindow(next, WA_ACTIVE);
        }
        return TRUE;
    }

    RECT target = w->rect;
    DWORD newStyle = w->style;
    bool changeSize = false;
    // Children are never activated, and neither are windows shown by the commands that say so or
    // by the plain minimize commands.
    bool activate = !child && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                    command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE && command != SW_FORCEMINIMIZE;
    switch (command) {
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
        if (!(w->style & WS_MINIMIZE)) {
            // The rectangle to return to is saved only from the normal state. A maximized window
            // that is minimized keeps the one saved earlier, not the full-screen one.
            if (!(w->style & WS_MAXIMIZE))
                w->normalRect = w->rect;
            newStyle = (newStyle | WS_MINIMIZE) & ~WS_MAXIMIZE;
            int cw = GetSystemMetrics(SM_CXMINIMIZED), ch = GetSystemMetrics(SM_CYMINIMIZED);
            // A minimized child sits at the lower left of its parent's client area. A top-level
            // window is parked far off the screen: with a minimized size of 160 by 28 it covers
            // (-32000, -32000) to (-31840, -31972).
            if (child && w->parent)
                target = {0, w->parent->client.bottom - w->parent->client.top - ch, cw,
                          w->parent->client.bottom - w->parent->client.top};
            else
                target = {-32000, -32000, -32000 + cw, -32000 + ch};
            changeSize = true;
        }
        break;
    case SW_MAXIMIZE:
        if (!(w->style & WS_MAXIMIZE)) {
            if (!(w->style & WS_MINIMIZE))
                w->normalRect = w->rect;
            newStyle = (newStyle | WS_MAXIMIZE) & ~WS_MINIMIZE;
            if (child && w->parent) {
                // The child reaches past the parent's client area by its own frame. With a parent
                // area of 400 by 300, sides of 4 and a top of 23 it covers (-4, -23, 404, 304).
                RECT in{};
                NonClientInsets(w->style, w->exStyle, false, &in);
                target = {-in.left, -in.top, w->parent->client.right - w->parent->client.left + in.right,
                          w->parent->client.bottom - w->parent->client.top + in.bottom};
            } else {
                MINMAXINFO mmi;
                DefaultMinMax(w, &mmi);
                // A top-level window may choose its own maximized place and size in this message.
                SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
                if (!(w = Get(hwnd)))
                    return FALSE;
                target = {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                          mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
            }
            changeSize = true;
        }
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
        // A window in the normal state has nothing to restore; it is only shown and activated.
        if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
            newStyle &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            target = w->normalRect;
            changeSize = true;
        }
        break;
    default:
        break;
    }
    // WM_SHOWWINDOW goes out before the window becomes visible, and only if it was hidden.
    if (!wasVisible) {
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = Get(hwnd)))
            return FALSE;
    }
    // The state bits are stored before the window is sized, so handlers that run during the change
    // already find it minimized or maximized.
    w->style = newStyle;
    UINT flags = SWP_SHOWWINDOW;
    // Without a change of state the target is ignored. With one, the frame is computed again even
    // if the rectangle happens to stay the same.
    if (!changeSize)
        flags |= SWP_NOMOVE | SWP_NOSIZE;
    else
        flags |= SWP_FRAMECHANGED;
    // A window shown without activation also keeps its place in the z-order.
    if (!activate)
        flags |= SWP_NOACTIVATE | SWP_NOZORDER;
    SetWindowPos(hwnd, HWND_TOP, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, flags);
    if (!(w = Get(hwnd)))
        return wasVisible;
    // A minimized window does not stay active.
    if (!child && (newStyle & WS_MINIMIZE) && State().active == hwnd)
        ActivateWindow(nullptr, WA_ACTIVE);
    // Sends the first WM_SIZE and WM_MOVE if they are still outstanding.
    if ((w = Get(hwnd)) && w->needSize)
        SendSizeAndMove(w);
    return wasVisible ? TRUE : FALSE;
}

BOOL ShowOwnedPopups(HWND hwnd, BOOL show) {
    Window* w = Get(hwnd);
    if (!w)
        return FALSE;
    std::vector<HWND> owned;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Handles are collected under the lock, and the windows shown or hidden after it, because
        // ShowWindow runs handlers and takes the mutex itself.
        for (Window* t : s.topLevel)
            if (t->owner == w && (t->style & WS_POPUP))
                owned.push_back(t->hwnd);
    }
    for (HWND o : owned)
        ShowWindow(o, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    return TRUE;
}

BOOL IsWindowVisible(HWND hwnd) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        return RemoteWindowInfo(hwnd, &info) && (info.style & WS_VISIBLE) ? TRUE : FALSE;
    }
    Window* w = Get(hwnd);
    // For our own window every ancestor must be visible too.
    return w && IsReallyVisible(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        return RemoteWindowInfo(hwnd, &info) && (info.style & WS_MINIMIZE) ? TRUE : FALSE;
    }
    Window* w = Get(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL OpenIcon(HWND hwnd) {
    // The comma expression restores the window and yields TRUE; a window that is not minimized is
    // left alone.
    return IsIconic(hwnd) ? ShowWindow(hwnd, SW_RESTORE), TRUE : FALSE;
}

BOOL CloseWindow(HWND hwnd) {
    if (!Get(hwnd))
        return FALSE;
    // Only minimizes; despite the name the window is neither closed nor destroyed.
    ShowWindow(hwnd, SW_MINIMIZE);
    return TRUE;
}

// Returns whether the window was disabled before. Asking for the state it already has sends no
// message.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        SendMessageA(hwnd, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        // The window is told to end a capture, menu or drag while it is still enabled. It may be
        // destroyed in answer, so it is looked up again.
        SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
        if (!(w = Get(hwnd)))
            return wasDisabled;
        w->style |= WS_DISABLED;
        UserState& s = State();
        // A disabled window must not keep the keyboard, nor may anything inside it.
        if (Window* f = Get(s.focus))
            if (f == w || IsDescendant(w, f))
                SetFocus(nullptr);
        if (s.capture == hwnd)
            ReleaseCapture();
        // The news comes last, when the style already says disabled and the focus has moved.
        SendMessageA(hwnd, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    // Looks only at the window's own bit; a disabled parent does not make its children report
    // disabled.
    Window* w = Get(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsWindowUnicode(HWND) {
    // Text in this layer is ANSI for every window.
    return FALSE;
}
