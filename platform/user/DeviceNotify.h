#pragma once
// Device-change notices: windows register for a device interface class and
// get WM_DEVICECHANGE with DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE and
// a DEV_BROADCAST_DEVICEINTERFACE record when a device of that class comes
// or goes; then every top-level window gets DBT_DEVNODES_CHANGED. The
// devices layer reports the changes (its udev monitor and its simulators'
// plug hooks) through kn::NotifyDeviceChange; the message reaches each
// window on the window's own thread.
//
// RegisterDeviceNotificationA and UnregisterDeviceNotification are also
// found by name with GetProcAddress(LoadLibrary("user32.dll"), ...).

#include <string>

#include "platform/base/Types.h"
#include "platform/com/Guid.h"
#include "platform/user/UserTypes.h"

#define DBT_DEVNODES_CHANGED 0x0007
#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005
#define DEVICE_NOTIFY_WINDOW_HANDLE 0x00000000
#define DEVICE_NOTIFY_ALL_INTERFACE_CLASSES 0x00000004

typedef void* HDEVNOTIFY;

typedef struct _DEV_BROADCAST_HDR {
    DWORD dbch_size;
    DWORD dbch_devicetype;
    DWORD dbch_reserved;
} DEV_BROADCAST_HDR, *PDEV_BROADCAST_HDR;

typedef struct _DEV_BROADCAST_DEVICEINTERFACE_A {
    DWORD dbcc_size;
    DWORD dbcc_devicetype;
    DWORD dbcc_reserved;
    GUID dbcc_classguid;
    char dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_A, *PDEV_BROADCAST_DEVICEINTERFACE_A;
typedef DEV_BROADCAST_DEVICEINTERFACE_A DEV_BROADCAST_DEVICEINTERFACE;
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_A) == 32, "the record with a one-character name");

// KSCATEGORY_CAPTURE: capture devices.
inline constexpr GUID KSCATEGORY_CAPTURE = {
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

KN_EXTERN_C HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags);
KN_EXTERN_C BOOL UnregisterDeviceNotification(HDEVNOTIFY handle);
inline HDEVNOTIFY RegisterDeviceNotification(HANDLE recipient, LPVOID filter, DWORD flags) {
    return RegisterDeviceNotificationA(recipient, filter, flags);
}

namespace kn {

// A device of the interface class came (arrival) or went. Sends the notices
// to the registered windows and DBT_DEVNODES_CHANGED to every top-level
// window, each on its window's thread; returns when they have had them.
KN_EXPORT void NotifyDeviceChange(bool arrival, const GUID& interfaceClass, const std::string& devicePath);

} // namespace kn
