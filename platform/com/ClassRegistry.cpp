#include "platform/com/ClassRegistry.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/Modules.h"

namespace {

// The apartment of the calling thread: how often it was initialised, and with
// which model.
thread_local int t_initCount = 0;
thread_local DWORD t_model = 0;

struct Registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown* factory; // holds one reference
    DWORD context;
    DWORD flags;
    bool used = false;
};

// The process-wide tables: registered factories, and the modules that
// serve classes not registered yet.
struct FactoryTable {
    std::mutex lock;
    std::vector<Registration> entries; // newest last
    DWORD nextCookie = 1;
    std::map<CLSID, std::string> modules;
    std::map<std::string, HMODULE> loaded; // by path
};

FactoryTable& Factories() {
    static FactoryTable table;
    return table;
}

// A reference to the newest usable registration of the class, or null.
IUnknown* FindFactory(REFCLSID clsid, DWORD context) {
    FactoryTable& t = Factories();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
        if (!IsEqualCLSID(it->clsid, clsid) || !(it->context & context))
            continue;
        if (it->flags & REGCLS_SUSPENDED)
            continue;
        if ((it->flags & 3) == REGCLS_SINGLEUSE) {
            if (it->used)
                continue;
            it->used = true;
        }
        it->factory->AddRef();
        return it->factory;
    }
    return nullptr;
}

bool ModuleKnown(REFCLSID clsid) {
    FactoryTable& t = Factories();
    std::lock_guard<std::mutex> g(t.lock);
    return t.modules.count(clsid) != 0;
}

// The module that serves the class, loaded on first use; null when no module
// is declared for it or it cannot be loaded. The table is not locked while
// the module loads, as its start-up may register classes.
HMODULE LoadClassModule(REFCLSID clsid) {
    FactoryTable& t = Factories();
    std::string path;
    {
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.modules.find(clsid);
        if (it == t.modules.end())
            return nullptr;
        path = it->second;
        auto done = t.loaded.find(path);
        if (done != t.loaded.end())
            return done->second;
    }
    HMODULE module = LoadLibrary(path.c_str());
    if (!module)
        return nullptr;
    HMODULE kept;
    {
        std::lock_guard<std::mutex> g(t.lock);
        auto [it, fresh] = t.loaded.emplace(path, module);
        kept = it->second;
    }
    if (kept != module)
        FreeLibrary(module); // another thread was first
    return kept;
}

} // namespace

HRESULT CoInitializeEx(LPVOID, DWORD dwCoInit) {
    DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    if (t_initCount > 0) {
        if (model != t_model)
            return RPC_E_CHANGED_MODE;
        ++t_initCount;
        return S_FALSE;
    }
    t_model = model;
    t_initCount = 1;
    return S_OK;
}

HRESULT CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT OleInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

void OleUninitialize() {
    CoUninitialize();
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) {
    if (!pUnk || !lpdwRegister)
        return E_INVALIDARG;
    FactoryTable& t = Factories();
    std::lock_guard<std::mutex> g(t.lock);
    pUnk->AddRef();
    Registration r{t.nextCookie++, rclsid, pUnk, dwClsContext ? dwClsContext : DWORD(CLSCTX_INPROC_SERVER),
                   flags};
    t.entries.push_back(r);
    *lpdwRegister = r.cookie;
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) {
    IUnknown* factory = nullptr;
    {
        FactoryTable& t = Factories();
        std::lock_guard<std::mutex> g(t.lock);
        for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
            if (it->cookie == dwRegister) {
                factory = it->factory;
                t.entries.erase(it);
                break;
            }
        }
    }
    if (!factory)
        return CO_E_OBJNOTREG;
    factory->Release();
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO*, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (!(dwClsContext & CLSCTX_INPROC))
        return REGDB_E_CLASSNOTREG;
    if (IUnknown* factory = FindFactory(rclsid, dwClsContext & CLSCTX_INPROC)) {
        HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }
    if (!(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    HMODULE module = LoadClassModule(rclsid);
    if (!module)
        return ModuleKnown(rclsid) ? CO_E_DLLNOTFOUND : REGDB_E_CLASSNOTREG;
    // Its start-up may have registered the class; else its entry point serves it.
    if (IUnknown* factory = FindFactory(rclsid, CLSCTX_INPROC_SERVER)) {
        HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }
    auto entry = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    if (!entry)
        return CO_E_ERRORINDLL;
    return entry(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID* ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (t_initCount == 0)
        return CO_E_NOTINITIALIZED;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    factory->Release();
    return hr;
}

namespace kn {

HRESULT RegisterClassModule(REFCLSID clsid, const char* modulePath) {
    if (!modulePath || !*modulePath)
        return E_INVALIDARG;
    FactoryTable& t = Factories();
    std::lock_guard<std::mutex> g(t.lock);
    t.modules[clsid] = modulePath;
    return S_OK;
}

HRESULT UnregisterClassModule(REFCLSID clsid) {
    FactoryTable& t = Factories();
    std::lock_guard<std::mutex> g(t.lock);
    return t.modules.erase(clsid) ? S_OK : S_FALSE;
}

} // namespace kn
