// Window classes: registration, lookup and class data.

#include <algorithm>
#include <cstring>

#include "platform/base/Strings.h"
#include "platform/kernel/Errors.h"
#include "platform/user/CrossProcess.h"
#include "platform/user/SystemClasses.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace kn::user {

// Keeps window classes in one list guarded by the state mutex, and serves registration, lookup,
// removal and access to class data. Registration checks the request, refuses duplicates and
// appends a shared record with a new atom. Lookups by name or atom go through FindClass, and
// window creation uses the same search. Windows hold their class record, so a class value changed
// through one window is seen through the others of that class.
std::shared_ptr<WindowClass> FindClass(LPCSTR name, HINSTANCE instance) {
    // Runs before the lock is taken: RegisterSystemClass locks the same std::mutex, which a thread
    // can't lock twice.
    RegisterSystemClasses();
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::shared_ptr<WindowClass> any, global, system;
    for (auto& c : s.classes) {
        // An atom travels in the low word of the pointer, so such a name must not be read as a
        // string. Real names compare without regard to case.
        bool match = IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                                          : _stricmp(c->name.c_str(), name) == 0;
        if (!match)
            continue;
        // A class registered by the asking instance ends the search at once, so it hides a system
        // class of the same name.
        if (!c->system && c->instance == instance)
            return c;
        if (c->system) {
            if (!system)
                system = c;
        } else if (c->style & CS_GLOBALCLASS)
            global = c;
        else
            any = c;
    }
    // Without an exact instance match, a CS_GLOBALCLASS class wins, then a class of some other
    // instance, then the system class. The result is null when nothing matched.
    return global ? global : any ? any : system;
}

} // namespace kn::user

// --- Classes ---

static ATOM RegisterClassImpl(const WNDCLASSEXA& wc, bool system) {
    // The extra sizes are signed, and a negative one would turn into a huge count when cast to
    // size_t for the byte buffers. 40000 is still accepted, 40001 is not.
    if (!wc.lpszClassName || (!IS_INTRESOURCE(wc.lpszClassName) && !*wc.lpszClassName) || !wc.lpfnWndProc ||
        wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 40000 || wc.cbWndExtra > 40000) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& c : s.classes) {
        // System and application classes are compared only with their own kind, so an application
        // may register its own "Button". Two instances may also share a name, unless both classes
        // carry CS_GLOBALCLASS.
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
    // A menu is kept either as a number or as a string. Readers test menuId first, so zero there
    // means the name applies.
    if (wc.lpszMenuName) {
        if (IS_INTRESOURCE(wc.lpszMenuName))
            c->menuId = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(wc.lpszMenuName));
        else
            c->menuName = wc.lpszMenuName;
    }
    // Class extra bytes start as zero, and the buffer's size is the limit that the class long
    // functions check against.
    c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    c->system = system;
    // A system name such as "#32770" carries its own atom: atoi reads the text after '#', giving
    // 32770. Other classes draw from two separate counters, one for system and one for application
    // classes.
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
    // Positional initialisation, so the order must follow WNDCLASSEXA. The last member, the small
    // icon, has no counterpart in WNDCLASSA and stays null.
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,        wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,    wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassImpl(ex, false);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    // The size must match exactly, as it is the only sign that the caller filled in this layout of
    // the structure.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterClassImpl(*wc, false);
}

// Removes the first application class that matches in registration order. A null instance matches
// whichever instance registered it; system classes can't be removed here.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    UserState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.classes.begin(); it != s.classes.end(); ++it) {
        auto& c = *it;
        bool match = IS_INTRESOURCE(className)
                         ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                         : _stricmp(c->name.c_str(), className) == 0;
        if (match && !c->system && (c->instance == instance || !instance)) {
            // CreateWindowExA raises this count and FreeWindow lowers it, both under the same
            // mutex, so it can't change between this test and the erase.
            if (c->liveWindows > 0) {
                SetLastError(ERROR_CLASS_HAS_WINDOWS);
                return FALSE;
            }
            // Erasing invalidates both the iterator and the reference c, so the function has to
            // return right away.
            s.classes.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

// Fills the structure from the class that FindClass picks, so a global or system class can answer
// too. The name and menu strings are not copied: they point into the class record and last only as
// long as it does.
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA wc) {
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
    // A system class reports the asking instance rather than the one stored in its record.
    wc->hInstance = c->system ? instance : c->instance;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = c->menuId             ? MAKEINTRESOURCE(c->menuId)
                       : c->menuName.empty() ? nullptr
                                             : c->menuName.c_str();
    wc->lpszClassName = c->name.c_str();
    wc->hIconSm = c->iconSm;
    // The nonzero result is the class atom, not plain TRUE.
    return static_cast<BOOL>(c->atom);
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA wc) {
    WNDCLASSEXA ex{};
    // The lookup fills a local extended structure, and wc is written only after success, so a
    // failed call leaves the caller's data as it was.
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

// Returns the number of characters copied, without the terminator. With "Button" and a size of 4
// the buffer receives "But" and the result is 3.
int GetClassNameA(HWND hwnd, LPSTR name, int size) {
    std::string cls;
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
    // Tested after the window lookup, so a bad handle still sets its error when no buffer was
    // given.
    if (!name || size <= 0)
        return 0;
    lstrcpyn(name, cls.c_str(), size);
    return lstrlen(name);
}

// Negative indexes name fixed fields, and others are byte offsets into the class extra bytes. Zero
// may be a stored value as well as a failure, so only the last error tells them apart.
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WindowClass* c = w->cls.get();
    switch (index) {
    case GCLP_MENUNAME:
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
        // The whole pointer-sized value must fit. With 16 extra bytes and 8-byte pointers, offset
        // 8 passes and offset 9 fails.
        if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c->extra.size()) {
            ULONG_PTR v;
            // Copied bytewise because the offset need not be aligned for a ULONG_PTR.
            std::memcpy(&v, c->extra.data() + index, sizeof(v));
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

// Changes the shared class record and returns the former value. Fields without a case here, such
// as the atom, the menu name and the extra sizes, are refused with ERROR_INVALID_INDEX.
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WindowClass* c = w->cls.get();
    // Must be read before the switch overwrites the field.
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
        // Affects only windows created later, since CreateWindowExA copies the procedure into each
        // window.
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
    // Keeps the low 16 bits, which is enough for GCW_ATOM because an ATOM is a WORD.
    return static_cast<WORD>(GetClassLongPtrA(hwnd, index));
}
