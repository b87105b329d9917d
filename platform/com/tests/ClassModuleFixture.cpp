// A module loaded on demand by the class-registry tests. It serves one
// class through its exported DllGetClassObject, and registers a second one
// from its start-up hook.

#include <atomic>

#include "platform/com/ClassRegistry.h"
#include "platform/com/tests/ClassModuleFixture.h"
#include "platform/kernel/Modules.h"

namespace {

// Serves both classes of the module; kind_ tells the test which factory made it. The count starts
// at 1 for the creator, and the private destructor leaves Release as the way to destroy it.
class Thing final : public IModuleThing {
public:
    explicit Thing(int kind) : kind_(kind) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IModuleThing)) {
            *ppv = static_cast<IModuleThing*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    STDMETHODIMP_(int) Kind() override { return kind_; }

private:
    ~Thing() = default;
    int kind_;
    std::atomic<ULONG> refs_{1};
};

// Factories live as long as the module.
class Factory final : public IClassFactory {
public:
    explicit Factory(int kind) : kind_(kind) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the factories are globals: no Release may delete them, and
    // unbalanced calls do no harm.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Thing* t = new Thing(kind_);
        HRESULT hr = t->QueryInterface(riid, ppv);
        // Gives back the creator's reference. After a successful query the caller holds the one
        // that remains; after a failed one the count drops to 0 and the object is deleted here.
        t->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    int kind_;
};

Factory g_moduleFactory(1);
Factory g_startupFactory(2);
// Set when the module is attached and needed again at detach to revoke the same registration.
DWORD g_cookie = 0;

// Registering on attach makes the second class known as a side effect of loading the module for
// the first.
BOOL Entry(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        CoRegisterClassObject(CLSID_StartupThing, &g_startupFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                              &g_cookie);
    else if (reason == DLL_PROCESS_DETACH)
        CoRevokeClassObject(g_cookie);
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(Entry)

extern "C" KN_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    *ppv = nullptr;
    // CLSID_StartupThing is refused here too, so it can be reached through its registration but
    // not through this entry point.
    if (!IsEqualCLSID(rclsid, CLSID_ModuleThing))
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_moduleFactory.QueryInterface(riid, ppv);
}
