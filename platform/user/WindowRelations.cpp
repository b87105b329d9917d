// Window relations: parents, owners, siblings, enumeration and search.

#include <algorithm>
#include <cstring>

#include "platform/base/Strings.h"
#include "platform/kernel/Errors.h"
#include "platform/user/CrossProcess.h"
#include "platform/user/Paint.h"
#include "platform/user/Window.h"
#include "platform/user/WindowInternal.h"
#include "platform/user/WindowManager.h"

using namespace kn::user;

namespace {

bool NameMatches(const std::string& have, LPCSTR want) {
    return !want || _stricmp(have.c_str(), want) == 0;
}

// A className below 0x10000 is an atom, not a pointer, and must not be read as text: 0xC001
// matches the class whose atom is 0xC001.
bool ClassMatches(Window* w, LPCSTR className) {
    if (!className)
        return true;
    if (IS_INTRESOURCE(className))
        return w->cls && w->cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className));
    return w->cls && _stricmp(w->cls->name.c_str(), className) == 0;
}

} // namespace

namespace kn::user {

Window* TopLevelOf(Window* w) {
    while (w && w->parent)
        w = w->parent;
    return w;
}

// Starts at w's parent, so a window is not its own descendant; SetParent therefore tests p == w
// separately.
bool IsDescendant(Window* ancestor, Window* w) {
    for (w = w ? w->parent : nullptr; w; w = w->parent)
        if (w == ancestor)
            return true;
    return false;
}

} // namespace kn::user

// --- Relations ---

HWND GetParent(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w)
        return nullptr;
    // The style, not the links, chooses which relation is reported. SetParent changes the links
    // but not the style, so a window it moved still answers by its old style.
    if (w->style & WS_CHILD)
        return w->parent ? w->parent->hwnd : nullptr;
    if ((w->style & WS_POPUP) && w->owner)
        return w->owner->hwnd;
    return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
    Window* w = Get(child);
    Window* p = newParent ? Get(newParent) : nullptr;
    // Moving a window under itself or its own descendant would close the parent chain into a loop,
    // and TopLevelOf would never return. A null newParent is valid and means top level.
    if (!w || (newParent && !p) || (p && (p == w || IsDescendant(w, p)))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HWND old = w->parent ? w->parent->hwnd : GetDesktopWindow();
    bool visible = (w->style & WS_VISIBLE) != 0;
    // Done before Unlink, while w->rect still refers to the old parent's client area, which must
    // repaint what the window covered.
    if (visible && w->parent)
        InvalidateParentArea(w, w->rect);
    Unlink(w);
    LinkAt(w, p, true);
    // A top-level window has a surface of its own; a child is drawn in its top-level window's, so
    // it gives its own up.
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
        // Uses the parent link whatever the style and does not report an owner, unlike GetParent.
        return w->parent ? w->parent->hwnd : GetDesktopWindow();
    case GA_ROOT:
        return TopLevelOf(w)->hwnd;
    // For a button in a dialog owned by a frame window, GA_ROOT gives the dialog and GA_ROOTOWNER
    // the frame.
    case GA_ROOTOWNER: {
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
    // Taken only after Get has returned, because Get locks the same mutex.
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
        auto& list = Siblings(w);
        if (list.empty())
            return nullptr;
        if (command == GW_HWNDFIRST)
            return list.front()->hwnd;
        if (command == GW_HWNDLAST)
            return list.back()->hwnd;
        // Lists run topmost first, so next means lower: with A, B, C and w = B, GW_HWNDNEXT gives
        // C and GW_HWNDPREV gives A. Past either end the result is null.
        auto it = std::find(list.begin(), list.end(), w);
        if (it == list.end())
            return nullptr;
        if (command == GW_HWNDNEXT)
            return ++it == list.end() ? nullptr : (*it)->hwnd;
        return it == list.begin() ? nullptr : (*--it)->hwnd;
    }
    case GW_ENABLEDPOPUP:
        for (Window* t : s.topLevel)
            if (t->owner == w && (t->style & WS_VISIBLE) && !(t->style & WS_DISABLED))
                return t->hwnd;
        return nullptr;
    default:
        return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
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
    // A destroyed or hidden popup is passed over, and the window itself is the answer.
    Window* popup = Get(w->lastActivePopup);
    if (popup && (popup->style & WS_VISIBLE))
        return popup->hwnd;
    return hwnd;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Window* p = Get(parent);
    Window* w = Get(hwnd);
    if (!p || !w)
        return FALSE;
    // Stops at the first window without WS_CHILD, so a popup ends the search even if it has a
    // parent link.
    for (Window* x = w; x && (x->style & WS_CHILD); x = x->parent)
        if (x->parent == p)
            return TRUE;
    return FALSE;
}

// Walks depth first: with children A (holding A1) and B the order is A, A1, B. The callback may
// destroy or reorder windows, so the handles are copied first and each is looked up again before
// and after its call. One false ends the whole walk.
static bool EnumDescendants(Window* p, WNDENUMPROC proc, LPARAM lParam) {
    std::vector<HWND> kids;
    for (Window* c : p->children)
        kids.push_back(c->hwnd);
    for (HWND k : kids) {
        Window* c = Get(k);
        if (!c)
            continue;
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
    // Handles are copied under the lock and the callbacks run after it is released, since a
    // callback that looks up a window would otherwise lock the mutex twice.
    std::vector<HWND> tops;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (Window* t : s.topLevel)
            if (!t->messageOnly)
                tops.push_back(t->hwnd);
    }
    for (HWND h : tops)
        if (IsWindow(h) && !proc(h, lParam))
            return FALSE;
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
    bool messageOnly = parent == HWND_MESSAGE;
    {
        UserState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        std::vector<Window*>* list = &s.topLevel;
        if (parent && !messageOnly) {
            // Searched directly because Get would lock the mutex already held here.
            auto it = s.windows.find(reinterpret_cast<ULONG_PTR>(parent));
            if (it == s.windows.end())
                return nullptr;
            list = &it->second->children;
        }
        // With A, B, C and childAfter = B, A and B are skipped and only C is tested. A childAfter
        // that is not in the list leaves nothing to test.
        bool after = childAfter == nullptr;
        for (Window* w : *list) {
            if (!after) {
                after = w->hwnd == childAfter;
                continue;
            }
            // Message-only windows share the top-level list, so a null parent must pass over them
            // and HWND_MESSAGE must accept nothing else.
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
            // Other programs' windows are offered only to a search from the start, so a caller
            // that passes such a result back as childAfter gets null and its loop ends.
            if (childAfter)
                continue;
            // An atom is a number from this program's own class table, so other programs' windows
            // are matched by class name only.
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
    // Looks at direct children only, and the topmost wins when ids repeat. The cast drops the
    // upper half of the stored id, so -1 is found whether it was stored as 0xFFFFFFFF or
    // sign-extended to 64 bits.
    for (Window* c : d->children)
        if (static_cast<int>(c->id) == id)
            return c->hwnd;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = Get(hwnd);
    // A result of 0 can mean a bad handle, a window without WS_CHILD or a child whose id is 0.
    if (!w || !(w->style & WS_CHILD))
        return 0;
    return static_cast<int>(w->id);
}
