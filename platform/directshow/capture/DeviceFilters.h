#pragma once
// Inside the capture filters: making a device's filter, and the devices a
// setting of the environment names, made once per value of the setting and
// kept (filters may still use them when the setting changes).

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/directshow/core/Streams.h"

namespace kn::dshow {

// A filter of class `Filter` over `device`, with a reference for the caller.
template <class Filter, class Device>
HRESULT MakeDeviceFilter(std::shared_ptr<Device> device, IBaseFilter** filter) {
    if (!filter || !device)
        return E_POINTER;
    HRESULT hr = S_OK;
    auto* made = new Filter(std::move(device), &hr);
    if (FAILED(hr)) {
        delete made;
        return hr;
    }
    made->NonDelegatingAddRef();
    *filter = static_cast<IBaseFilter*>(made);
    return S_OK;
}

// The devices of the setting's value now, made by `make` the first time.
template <class Device>
std::vector<std::shared_ptr<Device>> DevicesOfSetting(const char* variable,
                                                      const std::function<std::vector<std::shared_ptr<Device>>(
                                                          const std::string& value)>& make) {
    static std::mutex lock;
    static std::map<std::string, std::vector<std::shared_ptr<Device>>> made;
    std::lock_guard<std::mutex> guard(lock);
    const char* setting = std::getenv(variable);
    const std::string key = setting ? setting : "";
    auto it = made.find(key);
    if (it == made.end())
        it = made.emplace(key, make(key)).first;
    return it->second;
}

} // namespace kn::dshow
