// Serial ports: the names, the dispatch to the port objects and the results
// of overlapped operations.

#include "platform/kernel/Comm.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "platform/kernel/Errors.h"
#include "platform/kernel/Threads.h"

namespace kn {

namespace {

// A static inside a function is built on first use, so a layer that registers while it is being
// loaded finds the lock and the opener ready whatever the order of initialisation.
std::mutex& OpenerLock() {
    static std::mutex lock;
    return lock;
}

SerialPortOpener& Opener() {
    static SerialPortOpener opener;
    return opener;
}

// The devices layer registers the opener when it loads; a program that does
// not link it gets it loaded from beside the kernel.
void LoadDevicesLayer() {
    // Looks up the library that contains this very function and keeps its path up to and including
    // the last slash: "/a/b.so" gives "/a/". If the path is unknown or has no slash, the folder
    // stays empty and the loader's normal search applies.
    Dl_info info{};
    std::string folder;
    if (dladdr(reinterpret_cast<void*>(&LoadDevicesLayer), &info) && info.dli_fname) {
        folder = info.dli_fname;
        size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    }
    // Kept loaded for the life of the process.
    if (!dlopen((folder + "libplatform_devices.so").c_str(), RTLD_NOW | RTLD_GLOBAL))
        dlopen("libplatform_devices.so", RTLD_NOW | RTLD_GLOBAL);
}

// The shared pointer keeps the device alive for the length of the caller's operation. On failure
// the error is already set, so callers just return FALSE.
std::shared_ptr<CommDevice> LookupComm(HANDLE handle) {
    auto device = LookupHandleAs<CommDevice>(handle);
    if (!device)
        SetLastError(ERROR_INVALID_HANDLE);
    return device;
}

} // namespace

void SetSerialPortOpener(SerialPortOpener opener) {
    std::lock_guard<std::mutex> guard(OpenerLock());
    Opener() = std::move(opener);
}

int SerialPortNumber(const std::string& name) {
    std::string rest = name;
    if (rest.rfind("\\\\.\\", 0) == 0)
        rest = rest.substr(4);
    if (rest.size() < 4 || rest.size() > 6 || (rest[0] | 0x20) != 'c' || (rest[1] | 0x20) != 'o' ||
        (rest[2] | 0x20) != 'm')
        return 0;
    int number = 0;
    for (size_t i = 3; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        number = number * 10 + (rest[i] - '0');
    }
    // Refuses a leading zero, so "COM01" is not a second name for COM1; "COM256" passes the length
    // check but fails the range.
    return number >= 1 && number <= 255 && rest[3] != '0' ? number : 0;
}

// A non-empty environment variable for the port wins; otherwise ports count from 1 and devices
// from 0, so port 1 is /dev/ttyS0.
std::string SerialPortPath(int port) {
    std::string key = "KINOVIA_COM" + std::to_string(port);
    if (const char* mapped = std::getenv(key.c_str()); mapped && *mapped)
        return mapped;
    return "/dev/ttyS" + std::to_string(port - 1);
}

// Must run before the operation can complete: a later ResetEvent would wipe out the completion's
// signal and leave a waiter asleep.
void StartOverlapped(LPOVERLAPPED overlapped) {
    __atomic_store_n(&overlapped->InternalHigh, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&overlapped->Internal, static_cast<ULONG_PTR>(ERROR_IO_PENDING), __ATOMIC_RELEASE);
    if (overlapped->hEvent)
        ResetEvent(overlapped->hEvent);
}

// The byte count is stored before the status, so a reader that sees the final status also sees its
// count. The event comes last, so a woken waiter finds the operation finished.
void CompleteOverlapped(LPOVERLAPPED overlapped, DWORD error, DWORD bytes) {
    __atomic_store_n(&overlapped->InternalHigh, bytes, __ATOMIC_RELEASE);
    __atomic_store_n(&overlapped->Internal, static_cast<ULONG_PTR>(error), __ATOMIC_RELEASE);
    if (overlapped->hEvent)
        SetEvent(overlapped->hEvent);
}

HANDLE OpenSerialPort(int port, DWORD access) {
    // The opener is copied out and the lock released before loading, because the devices layer
    // registers through SetSerialPortOpener, which takes the same non-recursive lock.
    SerialPortOpener opener;
    {
        std::lock_guard<std::mutex> guard(OpenerLock());
        opener = Opener();
    }
    if (!opener) {
        LoadDevicesLayer();
        std::lock_guard<std::mutex> guard(OpenerLock());
        opener = Opener();
    }
    if (!opener) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::shared_ptr<CommDevice> device = opener(port, SerialPortPath(port), access);
    // The last error is left as the opener left it.
    if (!device)
        return INVALID_HANDLE_VALUE;
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(device);
}

} // namespace kn

// A null structure fails here without reaching the device; the next three functions follow the
// same pattern.
BOOL GetCommState(HANDLE file, LPDCB dcb) {
    auto d = kn::LookupComm(file);
    return d && dcb ? d->GetState(dcb) : FALSE;
}

BOOL SetCommState(HANDLE file, LPDCB dcb) {
    auto d = kn::LookupComm(file);
    return d && dcb ? d->SetState(dcb) : FALSE;
}

BOOL GetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts) {
    auto d = kn::LookupComm(file);
    return d && timeouts ? d->GetTimeouts(timeouts) : FALSE;
}

BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts) {
    auto d = kn::LookupComm(file);
    return d && timeouts ? d->SetTimeouts(timeouts) : FALSE;
}

BOOL ClearCommError(HANDLE file, LPDWORD errors, LPCOMSTAT stat) {
    auto d = kn::LookupComm(file);
    return d ? d->ClearError(errors, stat) : FALSE;
}

BOOL PurgeComm(HANDLE file, DWORD flags) {
    auto d = kn::LookupComm(file);
    return d ? d->Purge(flags) : FALSE;
}

BOOL EscapeCommFunction(HANDLE file, DWORD function) {
    auto d = kn::LookupComm(file);
    return d ? d->Escape(function) : FALSE;
}

// The requested queue sizes are ignored; only the handle is checked.
BOOL SetupComm(HANDLE file, DWORD, DWORD) {
    return kn::LookupComm(file) ? TRUE : FALSE;
}

// The handle is not used, since status and byte count both live in the OVERLAPPED structure.
BOOL GetOverlappedResult(HANDLE, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait) {
    if (!overlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto status = [&] { return __atomic_load_n(&overlapped->Internal, __ATOMIC_ACQUIRE); };
    if (status() == static_cast<ULONG_PTR>(ERROR_IO_PENDING)) {
        // Without an event there is nothing to wait on, so a pending operation is reported as
        // incomplete even when wait is set.
        if (!wait || !overlapped->hEvent) {
            SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE;
        }
        // The status decides, not the event: a signal that arrives while the operation is still
        // pending only leads to another wait.
        while (status() == static_cast<ULONG_PTR>(ERROR_IO_PENDING))
            WaitForSingleObject(overlapped->hEvent, 0xFFFFFFFFu);
    }
    // Filled in before the error check, so a failed operation also reports the bytes it moved.
    if (transferred)
        *transferred = static_cast<DWORD>(__atomic_load_n(&overlapped->InternalHigh, __ATOMIC_ACQUIRE));
    DWORD error = static_cast<DWORD>(status());
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
