// Device-change notices to the windows that asked for them.

#include "platform/user/DeviceNotify.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

namespace {

// Keeps a process-wide list of window registrations and turns a device change into window
// messages. Registering adds an entry and unregistering erases it by id. NotifyDeviceChange picks
// the matching windows from the list, sends them the device record, then sends the general notice
// to the top-level windows. The list is shared between threads, so each access holds its mutex,
// while messages go out after the mutex is released.
struct Registration {
    uintptr_t id;
    HWND window;
    GUID interfaceClass;
    bool allClasses;
};

// The lock guards both the entries and the id counter. Ids start at 1 because the id becomes the
// handle, and a null handle means failure.
struct Registry {
    std::mutex lock;
    std::vector<Registration> entries;
    uintptr_t nextId = 1;
};

Registry& Registrations() {
    static Registry registry;
    return registry;
}

BOOL CALLBACK CollectTopLevel(HWND hwnd, LPARAM lParam) {
    reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
    return TRUE;
}

} // namespace

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags) {
    // The filter must reach up to dbcc_name, 12 bytes of DWORDs plus a 16-byte GUID, so a size of
    // 28 passes and 27 fails.
    auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
    HWND window = static_cast<HWND>(recipient);
    // Only window recipients and device-interface filters are known here.
    if (!header || !IsWindow(window) ||
        (flags & ~DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != DEVICE_NOTIFY_WINDOW_HANDLE ||
        header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* record = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(filter);
    Registry& r = Registrations();
    std::lock_guard<std::mutex> guard(r.lock);
    // Duplicates are not merged: a window registered twice for a class holds two handles and gets
    // two messages per change.
    Registration entry{r.nextId++, window, record->dbcc_classguid,
                       (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0};
    r.entries.push_back(entry);
    return reinterpret_cast<HDEVNOTIFY>(entry.id);
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
    Registry& r = Registrations();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
        if (it->id == reinterpret_cast<uintptr_t>(handle)) {
            // Erasing invalidates the iterator, so the loop must end here.
            r.entries.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

namespace kn {

void NotifyDeviceChange(bool arrival, const GUID& interfaceClass, const std::string& devicePath) {
    // Windows are copied out first because a window procedure may register or unregister while
    // handling the message, which would deadlock on the held mutex.
    std::vector<HWND> targets;
    {
        Registry& r = Registrations();
        std::lock_guard<std::mutex> guard(r.lock);
        for (const Registration& e : r.entries)
            if (e.allClasses || IsEqualGUID(e.interfaceClass, interfaceClass))
                targets.push_back(e.window);
    }
    // The record with the whole path and its terminating zero.
    const size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + devicePath.size() + 1;
    // An empty path gives size 29, yet the buffer still holds the full 32-byte struct; a
    // 10-character path gives 39.
    std::vector<uint8_t> bytes(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)), 0);
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(bytes.data());
    record->dbcc_size = static_cast<DWORD>(size);
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    record->dbcc_classguid = interfaceClass;
    std::memcpy(record->dbcc_name, devicePath.c_str(), devicePath.size() + 1);
    const WPARAM event = arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
    // SendMessage runs each window's procedure on its own thread.
    for (HWND window : targets)
        if (IsWindow(window))
            SendMessage(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record));
    // Handles are gathered before sending, since a handler may destroy windows; hence the IsWindow
    // check before each send.
    std::vector<HWND> topLevel;
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&topLevel));
    for (HWND window : topLevel)
        if (IsWindow(window))
            SendMessage(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

} // namespace kn
