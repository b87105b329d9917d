#pragma once
// The system device enumerator: the devices of a category (video input,
// audio input, ...) as monikers, each binding to the device's filter and
// opening a property bag with "FriendlyName", "CLSID" and "DevicePath".
//
// The devices come from providers registered per category: the capture
// device filters register theirs, and tests theirs. Each enumeration asks
// every provider of the category afresh, so a device that comes or goes is
// seen at the next one. The compressor categories have no provider.

#include <functional>
#include <string>
#include <vector>

#include "platform/directshow/core/Streams.h"

namespace kn::dshow {

struct DeviceDescription {
    std::u16string friendlyName;
    CLSID clsid = GUID_NULL; // the class of the device's filter
    std::u16string devicePath;
    // Makes the device's filter; without it, the class is created.
    std::function<HRESULT(IBaseFilter**)> create;
    // False for a device whose property bag cannot be opened.
    bool propertyBag = true;
};

// The devices a provider has now, in its order.
using DeviceProvider = std::function<std::vector<DeviceDescription>()>;

// Adds a provider to the category; its devices follow those of the
// providers added before it. The cookie removes it again.
KN_EXPORT DWORD RegisterDeviceProvider(REFCLSID category, DeviceProvider provider);
KN_EXPORT void UnregisterDeviceProvider(DWORD cookie);

CUnknown* CreateSystemDeviceEnum(LPUNKNOWN pUnk, HRESULT* phr);

} // namespace kn::dshow
