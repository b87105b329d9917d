#include "platform/com/ClassRegistry.h"

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kernel/Modules.h"
#include "platform/kernel/Registry.h"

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

std::string ClsidText(REFCLSID clsid) {
    OLECHAR wide[40];
    StringFromGUID2(clsid, wide, 40);
    std::string text;
    for (int i = 0; wide[i]; ++i)
        text += static_cast<char>(wide[i]);
    return text;
}

// The server path that the registry hive gives for the class
// (HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32, default value), or "".
std::string HiveServerPath(REFCLSID clsid) {
    std::string key = "CLSID\\" + ClsidText(clsid) + "\\InprocServer32";
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
        return {};
    char path[1024];
    DWORD type = 0, size = sizeof(path) - 1;
    LSTATUS status = RegQueryValueEx(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    RegCloseKey(k);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    path[size < sizeof(path) ? size : sizeof(path) - 1] = 0;
    return path;
}

// The list of the suite's own servers that the build writes beside this
// library ("com-classes.txt": lines "{CLSID} file", a file name relative to
// that folder; "#" starts a comment). Read once.
std::string ListedServerPath(REFCLSID clsid) {
    static std::once_flag once;
    static std::map<CLSID, std::string> listed;
    std::call_once(once, [] {
        std::string folder = kn::ModuleFolder(kn::ModuleFromAddress(reinterpret_cast<const void*>(&ClsidText)));
        std::ifstream in(folder + "/com-classes.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string id, file;
            if (!(words >> id >> file) || id[0] == '#')
                continue;
            std::u16string wide(id.begin(), id.end());
            CLSID c;
            if (FAILED(CLSIDFromString(reinterpret_cast<LPCOLESTR>(wide.c_str()), &c)))
                continue;
            listed[c] = file[0] == '/' ? file : folder + "/" + file;
        }
    });
    auto it = listed.find(clsid);
    return it == listed.end() ? std::string() : it->second;
}

// The module that serves the class: declared by kn::RegisterClassModule,
// else named by the registry hive, else by the build's list of servers.
std::string ServerPath(REFCLSID clsid) {
    {
        FactoryTable& t = Factories();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.modules.find(clsid);
        if (it != t.modules.end())
            return it->second;
    }
    std::string path = HiveServerPath(clsid);
    if (path.empty())
        path = ListedServerPath(clsid);
    return path;
}

// The module at `path`, loaded on first use; null when it cannot be loaded.
// The table is not locked while the module loads, as its start-up may
// register classes.
HMODULE LoadClassModule(const std::string& path) {
    FactoryTable& t = Factories();
    {
        std::lock_guard<std::mutex> g(t.lock);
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
    std::string path = ServerPath(rclsid);
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    HMODULE module = LoadClassModule(path);
    if (!module)
        return CO_E_DLLNOTFOUND;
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
