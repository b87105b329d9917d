#pragma once
// Internal: the class library's per-thread state and the handle maps that
// tie platform handles to the objects that wrap them.
//
// Each thread keeps, for windows, device contexts, GDI objects, menus and
// image lists, a permanent map (objects that own their handle: made by
// Create or Attach) and a temporary map (wrappers FromHandle made for
// handles made elsewhere). Temporary wrappers live until the thread's next
// idle time (OnIdle(1)), when they are detached and deleted.

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/mfc/AfxModuleState.h"
#include "platform/user/User.h"

class CObject;
class CWnd;
class CWinThread;

namespace kn::mfc {

class HandleMap {
public:
    // Makes an empty wrapper for a handle; sets its handle members;
    // clears them.
    using Make = CObject* (*)(void* handle);
    using Attach = void (*)(CObject* object, void* handle);
    using Detach = void (*)(CObject* object);

    HandleMap(Make make, Attach attach, Detach detach) : make_(make), attach_(attach), detach_(detach) {}
    ~HandleMap();
    HandleMap(const HandleMap&) = delete;
    HandleMap& operator=(const HandleMap&) = delete;

    // The permanent object of the handle, else its temporary wrapper (made
    // when there is none); null for a null handle.
    CObject* FromHandle(void* handle);
    CObject* LookupPermanent(void* handle) const;
    // The handle an object is the permanent owner of; null when it owns
    // none (the object is only compared, never read).
    void* PermanentHandleOf(const CObject* object) const;
    CObject* LookupTemporary(void* handle) const;
    void SetPermanent(void* handle, CObject* object);
    // Forgets the handle in both maps (a temporary wrapper is deleted).
    void RemoveHandle(void* handle);
    void DeleteTemporary();

private:
    Make make_;
    Attach attach_;
    Detach detach_;
    std::unordered_map<void*, CObject*> permanent_;
    std::unordered_map<void*, CObject*> temporary_;
};

struct ThreadState {
    ThreadState();
    ~ThreadState();

    AFX_MODULE_STATE* pModuleState = nullptr;
    CWinThread* pCurrentThread = nullptr;

    // The message being handled by the innermost window procedure.
    MSG lastSentMsg{};
    // The window being created: the creation hook attaches it.
    CWnd* pWndInit = nullptr;
    // The common dialog object that the next common dialog's hook attaches.
    CWnd* pAlternateWndInit = nullptr;
    HHOOK hHookCbt = nullptr;
    int hookDepth = 0;

    // The window whose control notifications UpdateData keeps away.
    HWND hLockoutNotifyWindow = nullptr;

    // OLE started by AfxOleInit on this thread.
    BOOL bOleInit = FALSE;

    // Wait cursor.
    int nWaitCursorCount = 0;
    HCURSOR hcurWaitCursorRestore = nullptr;

    // Tool tips of windows with EnableToolTips.
    HWND hToolTip = nullptr; // the thread's tool tip window
    HWND hToolTipOwner = nullptr;
    CWnd* pLastHit = nullptr;
    INT_PTR nLastHit = -1;
    TOOLINFO lastInfo{};
    BOOL bInToolTipFilter = FALSE;

    std::unique_ptr<HandleMap> windows;
    std::unique_ptr<HandleMap> dcs;
    std::unique_ptr<HandleMap> gdiObjects;
    std::unique_ptr<HandleMap> menus;
    std::unique_ptr<HandleMap> imageLists;
};

ThreadState& Thread();

// Ties a handle to an object that owns it (FALSE for a null handle or an
// object that has one already), and unties it again.
template <class H> BOOL AttachHandle(HandleMap& map, CObject* object, H& member, H handle) {
    if (!handle || member)
        return FALSE;
    map.SetPermanent(handle, object);
    member = handle;
    return TRUE;
}
template <class H> H DetachHandle(HandleMap& map, CObject* object, H& member) {
    H handle = member;
    if (handle && map.LookupPermanent(handle) == object)
        map.RemoveHandle(handle);
    member = nullptr;
    return handle;
}

HandleMap& WindowMap();
HandleMap& DcMap();
HandleMap& GdiMap();
HandleMap& MenuMap();
HandleMap& ImageListMap();
// Deletes the thread's temporary wrappers.
void DeleteTemporaryMaps();

// +1 begins, -1 ends, 0 restores the wait cursor.
void WaitCursor(int nCode);

// Sets up the thread's window creation hook for pWnd (until the window
// is created and attached); Unhook ends it.
void HookWindowCreate(CWnd* pWnd);
BOOL UnhookWindowCreate();
// Makes a window with the creation hook on, so that it is pWnd's from its
// first message; TRUE when pWnd has the new window.
BOOL CreateHooked(CWnd* pWnd, const std::function<HWND()>& make);
// The child windows of a window, topmost first.
std::vector<HWND> ChildWindows(HWND hWnd);

// The class library's own module (its resources).
HINSTANCE ClassLibraryInstance();

} // namespace kn::mfc
