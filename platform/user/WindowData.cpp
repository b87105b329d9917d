// Window data, properties and text.

#include <algorithm>
#include <cstring>

#include "platform/base/Strings.h"
#include "platform/kernel/Errors.h"
#include "platform/user/CrossProcess.h"
#include "platform/user/DialogState.h"
#include "platform/user/Dialogs.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

// Gives access to the values attached to a window: its numbered fields and extra bytes, its named
// properties and its text. The long functions in both widths share one reader and one writer,
// which take the value size as a parameter. Properties live in a list on the window under
// normalised keys. Text normally travels through window messages, so a window procedure can answer
// for itself, while windows of other processes are read from their remote description.
std::string UpperName(const char* s) {
    std::string r(s ? s : "");
    // Only a to z are changed, so the result doesn't depend on the locale.
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

// Reads 8 or 4 bytes at an offset and reports through ok whether they lie inside the buffer. With
// 8 extra bytes, offset 4 works for a LONG but not for a LONG_PTR.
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
    // A LONG is widened with its sign, so stored bytes FF FF FF FF come back as -1.
    return v;
}

// The dialog slots are non-negative numbers and would collide with plain extra byte offsets. Only
// a window with dialog state treats them as slots.
bool IsDialogIndex(Window* w, int index) {
    return w->dialog && (index == DWLP_MSGRESULT || index == DWLP_DLGPROC || index == DWLP_USER);
}

// Shared reader: dialog slots first, then the negative field indexes, then extra bytes. A zero
// result can be a real value, so failures are told by the last error.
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
        // A child reports its parent; a window without one reports its owner, or null.
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd : w->owner ? w->owner->hwnd : nullptr);
    case GWL_STYLE:
        // Passing through LONG extends the sign, so a style with the top bit set, as WS_POPUP has,
        // reads as a negative number in both widths.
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

// Shared writer, returning the value held before. The index is resolved in the same order as in
// GetLongImpl.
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
        // Only the owner of a non-child window is changed. It is raised to its top-level window,
        // and a handle that Get doesn't find clears the owner.
        if (!(w->style & WS_CHILD)) {
            Window* o = Get(reinterpret_cast<HWND>(value));
            w->owner = o ? TopLevelOf(o) : nullptr;
        }
        return old;
    }
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        DWORD* field = index == GWL_STYLE ? &w->style : &w->exStyle;
        // Handlers of WM_STYLECHANGING may edit styleNew, so the structure's value is what gets
        // stored, not the argument.
        STYLESTRUCT ss{*field, static_cast<DWORD>(value)};
        old = static_cast<LONG>(*field);
        SendMessageA(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        // The handler may have destroyed the window, and field points into that object, so it must
        // not be written unless the handle is still found.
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
        // Also serves as the bounds check for the writes below.
        old = ReadExtra(w, index, size, &ok);
        if (!ok) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        if (size == sizeof(LONG_PTR)) {
            std::memcpy(w->extra.data() + index, &value, size);
        } else {
            // Only four bytes are written, so a neighbouring LONG in the extra bytes keeps its
            // value.
            LONG v = static_cast<LONG>(value);
            std::memcpy(w->extra.data() + index, &v, sizeof(v));
        }
        return old;
    }
    }
}

// Builds the key under which a property is kept. The number 42 becomes "#42", the same key as the
// string "#42", and names in different case meet in one upper-case key.
std::string PropKey(LPCSTR name) {
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return UpperName(name);
}

} // namespace

// --- Window data ---

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    return GetLongImpl(hwnd, index, sizeof(LONG_PTR));
}
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    return SetLongImpl(hwnd, index, value, sizeof(LONG_PTR));
}
LONG GetWindowLongA(HWND hwnd, int index) {
    // Only the low 32 bits survive, so a pointer or handle wider than that needs the LONG_PTR
    // variant.
    return static_cast<LONG>(GetLongImpl(hwnd, index, sizeof(LONG)));
}
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetLongImpl(hwnd, index, value, sizeof(LONG)));
}
WORD GetWindowWord(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    // Words exist only in the extra bytes; named field indexes are negative and return 0. The two
    // bytes must fit, so a 4-byte buffer allows offsets 0 to 2. No error code is set.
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
    // The old word is saved before the new one overwrites it, and both copies go bytewise because
    // the offset may be odd.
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
    // An existing key is overwritten in place, so a key occurs once in the list and keeps its
    // position.
    for (auto& p : w->props)
        if (p.first == key) {
            p.second = data;
            return TRUE;
        }
    w->props.emplace_back(key, data);
    return TRUE;
}

// Null means that the property is absent or that null was stored under it; the result doesn't tell
// which.
HANDLE GetPropA(HWND hwnd, LPCSTR name) {
    Window* w = Get(hwnd);
    if (!w || !name)
        return nullptr;
    std::string key = PropKey(name);
    for (auto& p : w->props)
        if (p.first == key)
            return p.second;
    return nullptr;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
    Window* w = Get(hwnd);
    if (!w || !name)
        return nullptr;
    std::string key = PropKey(name);
    for (auto it = w->props.begin(); it != w->props.end(); ++it)
        if (it->first == key) {
            // The handle is copied out first because erase invalidates the iterator. The entry
            // goes, but the data behind the handle is left to the caller.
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
    // Works on a copy, so the callback may set or remove properties without upsetting the loop.
    // Such changes don't show up in this run.
    auto props = w->props;
    // Stays -1 for a window without properties, the same answer as for a bad window or callback.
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
    // The text is set by the window's own WM_SETTEXT handling; a null text is sent as an empty
    // string.
    return static_cast<BOOL>(SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowTextA(HWND hwnd, LPSTR text, int size) {
    if (!text || size <= 0)
        return 0;
    // Cleared first, so that the failures below leave an empty string instead of old buffer
    // contents.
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
    // For a window of another thread the stored text is read directly rather than asking its
    // procedure through WM_GETTEXT, so custom text answers don't apply there.
    if (w->threadId != CurrentThreadId()) {
        lstrcpyn(text, w->text.c_str(), size);
        return lstrlen(text);
    }
    return static_cast<int>(
        SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
}

// Returns the full length without the terminator. It asks the window through WM_GETTEXTLENGTH,
// except for another process's window, whose remote title is measured.
int GetWindowTextLengthA(HWND hwnd) {
    if (IsForeign(hwnd)) {
        RemoteWindow info;
        return RemoteWindowInfo(hwnd, &info) ? static_cast<int>(info.title.size()) : 0;
    }
    if (!Get(hwnd))
        return 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
