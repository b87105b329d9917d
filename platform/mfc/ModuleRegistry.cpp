/*
 * Keeps two tables under one lock, the registered classes with the module each lies in and the
 * chain of library records, and answers class, library and resource lookups from them. A class's
 * module is derived from the address of its record, which lets FindClass search module by module.
 * The tables hold bare pointers, so a record has to be taken out before it is destroyed. The
 * current resource handle lives in the module state, outside this lock.
 */
#include "platform/mfc/ModuleRegistry.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/kernel/Modules.h"
#include "platform/mfc/AfxModuleState.h"
#include "platform/mfc/AfxState.h"
#include "platform/mfc/CDynLinkLibrary.h"

namespace kn::mfc {
namespace {

struct ClassEntry {
    const CRuntimeClass* pClass;
    HMODULE hModule;
};

// The lock covers both vectors; functions that use either one take it first.
struct Registry {
    std::mutex lock;
    std::vector<ClassEntry> classes;
    std::vector<CDynLinkLibrary*> chain; // newest first
};

// Never destroyed: classes of modules unloaded at program end unregister
// themselves after other static objects are gone.
Registry& TheRegistry() {
    // Built on the first call, so classes can register from static constructors in any order.
    static Registry* registry = new Registry;
    return *registry;
}

HMODULE ClassLibraryModule() {
    // The module holding CObject's own class record is taken as the class library, so this also
    // works when the library is linked into the program.
    return kn::ModuleFromAddress(&CObject::classCObject);
}

} // namespace

void RegisterClass(const CRuntimeClass* pClass) {
    if (!pClass)
        return;
    HMODULE hModule = kn::ModuleFromAddress(pClass);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.classes.push_back({pClass, hModule});
}

void UnregisterClass(const CRuntimeClass* pClass) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Removes one entry per call and does nothing for a class that is not registered.
    auto it = std::find_if(r.classes.begin(), r.classes.end(),
                           [pClass](const ClassEntry& e) { return e.pClass == pClass; });
    if (it != r.classes.end())
        r.classes.erase(it);
}

CRuntimeClass* FindClass(LPCSTR lpszClassName) {
    if (!lpszClassName)
        return nullptr;
    std::vector<HMODULE> order;
    order.push_back(GetModuleHandle(nullptr));
    Registry& r = TheRegistry();
    // Held for the whole search, since both the chain and the class table are read.
    std::lock_guard<std::mutex> guard(r.lock);
    for (CDynLinkLibrary* pDLL : r.chain)
        order.push_back(pDLL->m_hModule);
    order.push_back(ClassLibraryModule());
    for (size_t i = 0; i < order.size(); ++i) {
        // Skips a module already searched: with the order A, B, A the third step finds A at index
        // 0 and moves on.
        if (std::find(order.begin(), order.begin() + static_cast<ptrdiff_t>(i), order[i]) !=
            order.begin() + static_cast<ptrdiff_t>(i))
            continue;
        // Within one module the class registered first wins.
        for (const ClassEntry& e : r.classes)
            if (e.hModule == order[i] && std::strcmp(e.pClass->m_lpszClassName, lpszClassName) == 0)
                return const_cast<CRuntimeClass*>(e.pClass);
    }
    return nullptr;
}

void LinkLibrary(CDynLinkLibrary* pDLL) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.chain.insert(r.chain.begin(), pDLL);
}

void UnlinkLibrary(CDynLinkLibrary* pDLL) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Takes out every occurrence of the record; an unlinked one is no error.
    r.chain.erase(std::remove(r.chain.begin(), r.chain.end(), pDLL), r.chain.end());
}

std::vector<CDynLinkLibrary*> LibrariesOf(HMODULE hModule) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The caller gets a copy of the list and can walk it without the lock, but the records
    // themselves stay valid only as long as their owners keep them.
    std::vector<CDynLinkLibrary*> found;
    for (CDynLinkLibrary* pDLL : r.chain)
        if (!hModule || pDLL->m_hModule == hModule)
            found.push_back(pDLL);
    return found;
}

std::vector<HINSTANCE> ResourceSearchOrder() {
    std::vector<HINSTANCE> order;
    AFX_MODULE_STATE* state = AfxGetModuleState();
    order.push_back(GetResourceHandle());
    // The chain belongs to the program: a library's own module state looks
    // in its resources and then in the class library's.
    if (!state->m_bDLL) {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        // Records without a resource module are passed over, and the search through order keeps a
        // handle from being listed twice.
        for (CDynLinkLibrary* pDLL : r.chain)
            if (pDLL->m_hResource && std::find(order.begin(), order.end(), pDLL->m_hResource) == order.end())
                order.push_back(pDLL->m_hResource);
    }
    HINSTANCE own = ClassLibraryInstance();
    if (own && std::find(order.begin(), order.end(), own) == order.end())
        order.push_back(own);
    return order;
}

HINSTANCE GetResourceHandle() {
    AFX_MODULE_STATE* state = AfxGetModuleState();
    // A null handle in the module state means the program's own module, so SetResourceHandle with
    // null restores that default.
    return state->m_hCurrentResourceHandle ? state->m_hCurrentResourceHandle : GetModuleHandle(nullptr);
}

void SetResourceHandle(HINSTANCE hInstance) {
    AfxGetModuleState()->m_hCurrentResourceHandle = hInstance;
}

} // namespace kn::mfc
