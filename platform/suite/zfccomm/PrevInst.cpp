// One running copy of a program per user: a lock all the user's programs
// see, then the holder's window.

#include "platform/suite/zfccomm/PrevInst.h"

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/kernel/Instance.h"
#include "platform/user/Window.h"

namespace {

constexpr auto kWaitForWindow = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(20);

std::map<std::string, std::unique_ptr<kn::SingleInstanceLock>>& Locks() {
    static std::map<std::string, std::unique_ptr<kn::SingleInstanceLock>> locks;
    return locks;
}

std::string LockName(LPCSTR tag) {
    return std::string("zlprevinst-") + (tag ? tag : "");
}

// True when this process holds (or now took) the lock of the tag.
bool TakeLock(LPCSTR tag) {
    auto& locks = Locks();
    auto& lock = locks[tag ? tag : ""];
    if (lock && lock->IsHeld())
        return true;
    if (!lock)
        lock = std::make_unique<kn::SingleInstanceLock>();
    return lock->TryAcquire(LockName(tag));
}

} // namespace

HWND zlCheckPrevInst(LPCSTR pszClass, LPCSTR pszTag) {
    const auto until = std::chrono::steady_clock::now() + kWaitForWindow;
    for (;;) {
        if (TakeLock(pszTag))
            return nullptr;
        if (HWND first = FindWindowA(pszClass, nullptr))
            return first;
        if (std::chrono::steady_clock::now() >= until)
            return ZL_PREVINST_NOWINDOW;
        std::this_thread::sleep_for(kPoll);
    }
}

void zlExitInstance(LPCSTR pszTag) {
    auto& locks = Locks();
    const auto it = locks.find(pszTag ? pszTag : "");
    if (it != locks.end())
        locks.erase(it);
}
