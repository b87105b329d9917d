/*
 * Keeps the state that belongs to a thread or a module: the maps from platform handles to wrapper
 * objects, the nested wait cursor, the window creation hook and the current module state. Thread()
 * makes the calling thread's record on first use, and the maps and counters hang from it, so they
 * need no lock. Window creation is bracketed: HookWindowCreate names the object, the hook ties the
 * new window to it, and UnhookWindowCreate reports whether that happened. The table of library
 * module states is shared between threads and has a mutex.
 */
#include "platform/mfc/AfxState.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/kernel/Threads.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CWnd.h"

namespace kn::mfc {

// HandleMap

HandleMap::~HandleMap() {
    DeleteTemporary();
}

// Repeated calls for one handle give the same object until the temporaries are deleted. The map
// owns a wrapper made here, so callers must not delete it or keep it past DeleteTemporary.
CObject* HandleMap::FromHandle(void* handle) {
    if (!handle)
        return nullptr;
    if (CObject* p = LookupPermanent(handle))
        return p;
    if (CObject* p = LookupTemporary(handle))
        return p;
    CObject* p = make_(handle);
    if (!p)
        return nullptr;
    attach_(p, handle);
    temporary_[handle] = p;
    return p;
}

namespace {
CObject* Lookup(const std::unordered_map<void*, CObject*>& map, void* handle) {
    auto it = map.find(handle);
    return it == map.end() ? nullptr : it->second;
}
} // namespace

// The map is keyed by handle, so finding an object means walking the permanent entries.
void* HandleMap::PermanentHandleOf(const CObject* object) const {
    for (const auto& [handle, owner] : permanent_)
        if (owner == object)
            return handle;
    return nullptr;
}

CObject* HandleMap::LookupPermanent(void* handle) const {
    return Lookup(permanent_, handle);
}

CObject* HandleMap::LookupTemporary(void* handle) const {
    return Lookup(temporary_, handle);
}

void HandleMap::SetPermanent(void* handle, CObject* object) {
    // A temporary wrapper of the handle gives way to the owning object.
    auto it = temporary_.find(handle);
    if (it != temporary_.end()) {
        CObject* temp = it->second;
        // Unmapped and detached before the delete, so the wrapper's destructor runs with no map
        // entry and no handle left to act on.
        temporary_.erase(it);
        detach_(temp);
        delete temp;
    }
    permanent_[handle] = object;
}

// A permanent object is forgotten but not deleted; a temporary wrapper belongs to the map and is
// destroyed with its entry.
void HandleMap::RemoveHandle(void* handle) {
    permanent_.erase(handle);
    auto it = temporary_.find(handle);
    if (it != temporary_.end()) {
        CObject* temp = it->second;
        temporary_.erase(it);
        detach_(temp);
        delete temp;
    }
}

void HandleMap::DeleteTemporary() {
    // Deleting a wrapper may not add new ones, but take the map first in case.
    std::unordered_map<void*, CObject*> temps;
    temps.swap(temporary_);
    for (auto& [handle, object] : temps) {
        detach_(object);
        delete object;
    }
}

// Thread state

namespace {

const std::thread::id g_mainThread = std::this_thread::get_id();

struct ThreadStateHolder {
    ThreadState* state = nullptr;
    ~ThreadStateHolder() {
        // The program's own thread keeps its state to the end: static objects
        // (the application) are destroyed after thread-local ones.
        if (state && std::this_thread::get_id() != g_mainThread)
            delete state;
    }
};

thread_local ThreadStateHolder t_holder;

} // namespace

ThreadState::ThreadState() = default;
ThreadState::~ThreadState() = default;

ThreadState& Thread() {
    if (!t_holder.state)
        t_holder.state = new ThreadState;
    return *t_holder.state;
}

// Window handle map: temporary CWnd objects for windows made elsewhere.
HandleMap& WindowMap() {
    ThreadState& t = Thread();
    if (!t.windows)
        t.windows = std::make_unique<HandleMap>(
            [](void*) -> CObject* { return new CWnd; },
            [](CObject* p, void* h) { static_cast<CWnd*>(p)->m_hWnd = static_cast<HWND>(h); },
            [](CObject* p) { static_cast<CWnd*>(p)->m_hWnd = nullptr; });
    return *t.windows;
}

// A null map was not used on this thread and has nothing to delete. Pointers to temporary wrappers
// dangle after this call.
void DeleteTemporaryMaps() {
    ThreadState& t = Thread();
    if (t.windows)
        t.windows->DeleteTemporary();
    if (t.dcs)
        t.dcs->DeleteTemporary();
    if (t.gdiObjects)
        t.gdiObjects->DeleteTemporary();
    if (t.menus)
        t.menus->DeleteTemporary();
    if (t.imageLists)
        t.imageLists->DeleteTemporary();
}

// Calls nest by count, and the outermost begin saves the cursor. Two begins take the count to 2,
// the first end leaves 1 and the wait cursor stays, and the second reaches 0 and puts the saved
// cursor back. An end without a begin is ignored.
void WaitCursor(int nCode) {
    ThreadState& t = Thread();
    if (nCode > 0) {
        if (t.nWaitCursorCount++ == 0)
            t.hcurWaitCursorRestore = GetCursor();
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    } else if (nCode < 0) {
        if (t.nWaitCursorCount > 0 && --t.nWaitCursorCount == 0)
            SetCursor(t.hcurWaitCursorRestore);
    } else if (t.nWaitCursorCount > 0) {
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    }
}

// Window creation hook

namespace {

LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    ThreadState& t = Thread();
    if (code == HCBT_CREATEWND && t.pWndInit) {
        CWnd* pWnd = t.pWndInit;
        // Cleared before the setup below, so that a window created meanwhile is not attached to
        // the same object. The null also tells UnhookWindowCreate that the attach took place.
        t.pWndInit = nullptr;
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        pWnd->Attach(hWnd);
        pWnd->PreSubclassWindow();
        WNDPROC afxProc = AfxGetAfxWndProc();
        auto old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(afxProc)));
        // The procedure replaced is kept as the super procedure, unless it is already the
        // library's own, which must not be recorded as its own predecessor.
        if (old != afxProc)
            *pWnd->GetSuperWndProcAddr() = old;
    }
    return CallNextHookEx(t.hHookCbt, code, wParam, lParam);
}

} // namespace

// Nested creations share one hook: depth goes 0 to 1 and installs it, 1 to 2 only changes
// pWndInit. Each call needs a matching UnhookWindowCreate, which removes the hook when the depth
// is back at 0.
void HookWindowCreate(CWnd* pWnd) {
    ThreadState& t = Thread();
    if (t.hookDepth++ == 0)
        t.hHookCbt = SetWindowsHookExA(WH_CBT, CbtFilterHook, nullptr, GetCurrentThreadId());
    t.pWndInit = pWnd;
}

BOOL UnhookWindowCreate() {
    ThreadState& t = Thread();
    // Read before the reset below, because a pointer still set means the hook saw no window for
    // the object.
    BOOL attached = t.pWndInit == nullptr;
    t.pWndInit = nullptr;
    if (t.hookDepth > 0 && --t.hookDepth == 0 && t.hHookCbt) {
        UnhookWindowsHookEx(t.hHookCbt);
        t.hHookCbt = nullptr;
    }
    return attached;
}

// The list is a snapshot, so a caller can reorder or destroy windows while going through it.
std::vector<HWND> ChildWindows(HWND hWnd) {
    std::vector<HWND> children;
    for (HWND child = ::GetTopWindow(hWnd); child; child = ::GetNextWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// The address of a static member of CObject lies in the module that holds the library's code,
// which identifies that module.
HINSTANCE ClassLibraryInstance() {
    return static_cast<HINSTANCE>(ModuleFromAddress(&CObject::classCObject));
}

// Module states

namespace {

struct ModuleStates {
    std::mutex lock;
    std::map<HINSTANCE, AFX_MODULE_STATE*> libraries; // never freed: live as long as the process
};

ModuleStates& States() {
    static ModuleStates* states = new ModuleStates;
    return *states;
}

} // namespace

// Addresses in the program, in the class library or in no known module all share the application's
// state. Any other module gets one state of its own, made on first request.
AFX_MODULE_STATE* ModuleStateOf(const void* addressInModule) {
    HINSTANCE hModule = static_cast<HINSTANCE>(ModuleFromAddress(addressInModule));
    if (!hModule || hModule == GetModuleHandle(nullptr) || hModule == ClassLibraryInstance())
        return AfxGetAppModuleState();
    ModuleStates& s = States();
    std::lock_guard<std::mutex> guard(s.lock);
    // Indexing inserts a null for a module not met before, which triggers the allocation; the lock
    // keeps two threads from each making one.
    AFX_MODULE_STATE*& state = s.libraries[hModule];
    if (!state)
        state = new AFX_MODULE_STATE(hModule, TRUE);
    return state;
}

} // namespace kn::mfc

AFX_MODULE_STATE::AFX_MODULE_STATE(HINSTANCE hModule, BOOL bDLL)
    : m_hCurrentInstanceHandle(hModule), m_hCurrentResourceHandle(hModule), m_bDLL(bDLL) {}

AFX_MODULE_STATE* AfxGetAppModuleState() {
    static AFX_MODULE_STATE* state = new AFX_MODULE_STATE(GetModuleHandle(nullptr), FALSE);
    return state;
}

AFX_MODULE_STATE* AfxGetModuleState() {
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    return t.pModuleState ? t.pModuleState : AfxGetAppModuleState();
}

// Returns the state that was in effect, so a thread with none set gets the application's state
// back, not null. Passing null returns the thread to that default.
AFX_MODULE_STATE* AfxSetModuleState(AFX_MODULE_STATE* pNewState) {
    kn::mfc::ThreadState& t = kn::mfc::Thread();
    AFX_MODULE_STATE* old = AfxGetModuleState();
    t.pModuleState = pNewState;
    return old;
}

// Switches the state for the life of the object. It must be destroyed on the thread that made it,
// since the setting is per thread, and nested ones must end in reverse order.
AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE* pModuleState)
    : m_pPrevModuleState(AfxSetModuleState(pModuleState)) {}

AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE() {
    AfxSetModuleState(m_pPrevModuleState);
}
