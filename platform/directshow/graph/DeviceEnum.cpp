/*
 * Keeps one process-wide list of device providers and answers ICreateDevEnum from it. Registration
 * adds an entry under a mutex and returns a cookie; CreateClassEnumerator copies out the providers
 * of the category, calls them and wraps each device in a moniker backed by a DeviceSource. The
 * filter itself is made later, when such a moniker is bound.
 */
#include "platform/directshow/graph/DeviceEnum.h"

#include <mutex>

#include "platform/com/Bstr.h"
#include "platform/com/Com.h"
#include "platform/directshow/graph/FilterMapper.h"

namespace kn::dshow {

namespace {

struct Registered {
    DWORD cookie;
    CLSID category;
    DeviceProvider provider;
};

std::mutex& ProvidersLock() {
    static std::mutex lock;
    return lock;
}

// Callers hold ProvidersLock while they use the reference. The vector is allocated once and never
// deleted, so no static destructor takes it away at exit.
std::vector<Registered>& Providers() {
    static auto* providers = new std::vector<Registered>;
    return *providers;
}

// Binds a device: its own maker, or its class.
class DeviceSource final : public kn::MonikerSource {
public:
    explicit DeviceSource(DeviceDescription device) : m_device(std::move(device)) {}
    // Each bind makes a new filter. The device's own maker wins over its class id, and a maker
    // that reports success but gives no filter ends in E_FAIL.
    HRESULT Bind(REFIID riid, void** ppv) override {
        IBaseFilter* filter = nullptr;
        HRESULT hr = m_device.create ? m_device.create(&filter)
                                     : CoCreateInstance(m_device.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                        reinterpret_cast<void**>(&filter));
        if (FAILED(hr))
            return hr;
        if (!filter)
            return E_FAIL;
        hr = filter->QueryInterface(riid, ppv);
        // The caller's only reference is the one QueryInterface took; if that failed, this release
        // lets the new filter go.
        filter->Release();
        return hr;
    }
    bool HasStorage() const override { return m_device.propertyBag; }

private:
    DeviceDescription m_device;
};

// The VARIANT owns the new string, so whoever ends up with it has to clear it.
VARIANT Text(const std::u16string& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(reinterpret_cast<const OLECHAR*>(text.c_str()));
    return v;
}

// Widens char by char, which is right for ASCII only; GUID text is ASCII.
std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class SystemDeviceEnum final : public CUnknown, public ICreateDevEnum {
public:
    explicit SystemDeviceEnum(LPUNKNOWN pUnk) : CUnknown("System Device Enumerator", pUnk) {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_ICreateDevEnum))
            return GetInterface(static_cast<ICreateDevEnum*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnumMoniker, DWORD) override {
        if (!ppEnumMoniker)
            return E_POINTER;
        *ppEnumMoniker = nullptr;
        // Providers are copied so that they run outside the lock. One that registers or
        // unregisters from its callback would otherwise deadlock, since std::mutex is not
        // recursive.
        std::vector<DeviceProvider> providers;
        {
            std::lock_guard<std::mutex> guard(ProvidersLock());
            for (const Registered& r : Providers())
                if (IsEqualGUID(r.category, category))
                    providers.push_back(r.provider);
        }
        std::vector<IMoniker*> monikers;
        for (const DeviceProvider& provider : providers) {
            for (DeviceDescription& device : provider()) {
                std::vector<std::pair<std::u16string, VARIANT>> values;
                values.emplace_back(u"FriendlyName", Text(device.friendlyName));
                values.emplace_back(u"CLSID", Text(Wide(GuidText(device.clsid))));
                values.emplace_back(u"DevicePath", Text(device.devicePath));
                // Built before the device is moved from in the next call. A path of "cam0" gives
                // "@device:pnp:cam0".
                std::u16string display = u"@device:pnp:" + device.devicePath;
                IMoniker* moniker = nullptr;
                HRESULT hr = kn::CreateFunctionMoniker(std::make_shared<DeviceSource>(std::move(device)),
                                                       std::move(values), display, &moniker);
                if (SUCCEEDED(hr))
                    monikers.push_back(moniker);
            }
        }
        // S_FALSE passes SUCCEEDED while the enumerator stays null, so callers must compare with
        // S_OK.
        if (monikers.empty())
            return S_FALSE;
        return kn::CreateMonikerEnumerator(std::move(monikers), ppEnumMoniker);
    }
};

} // namespace

DWORD RegisterDeviceProvider(REFCLSID category, DeviceProvider provider) {
    static DWORD next = 1;
    std::lock_guard<std::mutex> guard(ProvidersLock());
    // Raised under the lock, so two threads cannot draw the same cookie.
    DWORD cookie = next++;
    Providers().push_back({cookie, category, std::move(provider)});
    return cookie;
}

// An unknown cookie changes nothing.
void UnregisterDeviceProvider(DWORD cookie) {
    std::lock_guard<std::mutex> guard(ProvidersLock());
    auto& list = Providers();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->cookie == cookie) {
            list.erase(it);
            return;
        }
}

CUnknown* CreateSystemDeviceEnum(LPUNKNOWN pUnk, HRESULT*) {
    return new (std::nothrow) SystemDeviceEnum(pUnk);
}

} // namespace kn::dshow
