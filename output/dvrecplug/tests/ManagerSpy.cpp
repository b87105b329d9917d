/*
 * Each entry point below has the name of a library function, and a call that binds to it is judged
 * by its return address: if it came from the plug-in, a line is logged, and the call then goes on
 * to the library's own definition, looked up at run time. The log, the pending transmit action,
 * the refusal switch and the last device record share one state behind one mutex. That mutex is
 * not recursive, so it must be free whenever Add or a test's action runs.
 */
#include "output/dvrecplug/tests/ManagerSpy.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/suite/capmgr/CapMgr.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/Window.h"

namespace spy {
namespace {

struct State {
    std::mutex lock;
    std::vector<std::string> log;
    std::function<void()> beforeTransmit;
    bool refuseDeviceInit = false;
    DEVMGRINITREC deviceInit{};
};

// Built on first use, so an entry point called while other static objects are still being
// constructed already finds a ready mutex and log.
State& S() {
    static State s;
    return s;
}

// True when the code at `address` belongs to the DV recording plug-in.
bool FromPlugin(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return false;
    const std::string_view file = info.dli_fname;
    // The leading slash makes the whole file name count: "/x/dvrecplug.ppp" matches,
    // "/x/olddvrecplug.ppp" does not.
    return file.ends_with("/dvrecplug.ppp");
}

// An empty line means there is nothing to log, which lets a forwarder pass a call on silently. The
// lock is taken here, so the caller must not hold it.
void Add(const std::string& line) {
    if (line.empty())
        return;
    std::lock_guard<std::mutex> guard(S().lock);
    S().log.push_back(line);
}

// The library's own definition of `name`; the library is loaded by then,
// as the plug-in links it.
template <typename F> F Real(const char* library, const char* name) {
    // RTLD_NOLOAD yields a handle only for a library already in the process, so asking for a
    // function never loads one as a side effect.
    void* module = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    if (!module) {
        std::fprintf(stderr, "spy: %s is not loaded for %s\n", library, name);
        return nullptr;
    }
    // The search goes through the library's own handle. A search of the global scope could find
    // this program's definition first, and the forwarder would then call itself without end.
    void* entry = dlsym(module, name);
    // Gives back only the reference dlopen added; the entry stays valid because the library is
    // still held by whoever loaded it.
    dlclose(module);
    return reinterpret_cast<F>(entry);
}

constexpr const char* kCapMgr = "libcapmgr.so";
constexpr const char* kDevMgr = "libzdevmgr.so";
constexpr const char* kVideo = "libz32video.so";

// Logs `line` when the caller is the plug-in, then calls the library's own.
#define SPY_FORWARD(library, name, line, ...)                                                                \
    do {                                                                                                     \
        if (FromPlugin(__builtin_return_address(0)))                                                         \
            Add(line);                                                                                       \
        auto real = Real<decltype(&name)>(library, #name);                                                   \
        return real ? real(__VA_ARGS__) : 0;                                                                 \
    } while (0)

} // namespace

const std::vector<std::string>& Log() {
    return S().log;
}

void Clear() {
    std::lock_guard<std::mutex> guard(S().lock);
    S().log.clear();
}

void Note(const std::string& line) {
    Add(line);
}

int Find(const std::string& line, int from) {
    std::lock_guard<std::mutex> guard(S().lock);
    // A negative start counts as 0 and one past the end finds nothing. With "a", "b", "a" in the
    // log, Find("a", 1) gives 2.
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < S().log.size(); ++i)
        if (S().log[i] == line)
            return static_cast<int>(i);
    return -1;
}

std::string Text() {
    std::lock_guard<std::mutex> guard(S().lock);
    std::string text;
    for (const std::string& line : S().log)
        text += line + "\n";
    return text;
}

void BeforeTransmit(std::function<void()> action) {
    std::lock_guard<std::mutex> guard(S().lock);
    S().beforeTransmit = std::move(action);
}

void RefuseDeviceInit(bool refuse) {
    std::lock_guard<std::mutex> guard(S().lock);
    S().refuseDeviceInit = refuse;
}

const DEVMGRINITREC& LastDeviceInit() {
    return S().deviceInit;
}

} // namespace spy

using spy::Add;
using spy::FromPlugin;
using spy::Real;

// ---- capture manager ------------------------------------------------------------

KN_EXTERN_C int zvcCaptureInit(const char* iniName, CAPMGRINITREC* rec) {
    char line[400];
    std::snprintf(line, sizeof line, "zvcCaptureInit(%s, 0x%08x, %d)", rec ? rec->szPlugin : "null",
                  rec ? static_cast<unsigned>(rec->dwStyle) : 0u, rec ? GetDlgCtrlID(rec->hwndParent) : 0);
    // SPY_FORWARD has to be a macro: expanded here, the return address is that of this function's
    // caller, while in a helper function it would point back into this program. The line is added
    // before the library runs, so calls nested inside this one appear after it. When the library
    // is not loaded the result is 0.
    SPY_FORWARD(spy::kCapMgr, zvcCaptureInit, line, iniName, rec);
}

KN_EXTERN_C int zvcConnectDriver(int index) {
    SPY_FORWARD(spy::kCapMgr, zvcConnectDriver, "zvcConnectDriver(" + std::to_string(index) + ")", index);
}

KN_EXTERN_C int zvcSetMode(int mode) {
    SPY_FORWARD(spy::kCapMgr, zvcSetMode, "zvcSetMode(" + std::to_string(mode) + ")", mode);
}

KN_EXTERN_C int zvcDisconnectDriver() {
    SPY_FORWARD(spy::kCapMgr, zvcDisconnectDriver, "zvcDisconnectDriver()");
}

KN_EXTERN_C int zvcCaptureUninit() {
    SPY_FORWARD(spy::kCapMgr, zvcCaptureUninit, "zvcCaptureUninit()");
}

KN_EXTERN_C int zvcDeviceChange(int* arrived) {
    SPY_FORWARD(spy::kCapMgr, zvcDeviceChange, "zvcDeviceChange()", arrived);
}

// ---- device manager -------------------------------------------------------------

KN_EXTERN_C int zdevInit(DEVMGRINITREC* rec) {
    if (rec && FromPlugin(__builtin_return_address(0))) {
        // The record is copied before the refusal is tested, so LastDeviceInit also shows a
        // refused one. The refusal line is pushed directly, since Add would lock the same mutex
        // again; the block ends before SPY_FORWARD, which does use Add.
        std::lock_guard<std::mutex> guard(spy::S().lock);
        spy::S().deviceInit = *rec;
        if (spy::S().refuseDeviceInit) {
            spy::S().log.push_back(std::string("zdevInit(") + rec->plugin + ") refused");
            return 0;
        }
    }
    SPY_FORWARD(spy::kDevMgr, zdevInit, std::string("zdevInit(") + (rec ? rec->plugin : "null") + ")", rec);
}

KN_EXTERN_C int zdevUninit() {
    SPY_FORWARD(spy::kDevMgr, zdevUninit, "zdevUninit()");
}

KN_EXTERN_C int zdevIsPluginSelected() {
    SPY_FORWARD(spy::kDevMgr, zdevIsPluginSelected, "zdevIsPluginSelected()");
}

KN_EXTERN_C int zdevGetInfo(DEVINFOREC* info) {
    SPY_FORWARD(spy::kDevMgr, zdevGetInfo, "zdevGetInfo()", info);
}

KN_EXTERN_C int zdevExecute(int command, int a, int b) {
    SPY_FORWARD(spy::kDevMgr, zdevExecute, "zdevExecute(" + std::to_string(command) + ")", command, a, b);
}

KN_EXTERN_C int zdevDeviceChange(int* arrived) {
    SPY_FORWARD(spy::kDevMgr, zdevDeviceChange, "zdevDeviceChange()", arrived);
}

KN_EXTERN_C int zdevTransmit(DEVTRANSMITREC* rec) {
    // Written out instead of using SPY_FORWARD because the plug-in's call needs steps between the
    // log line and the library, and a second line with the result.
    const bool logged = FromPlugin(__builtin_return_address(0));
    auto real = Real<decltype(&zdevTransmit)>(spy::kDevMgr, "zdevTransmit");
    if (!logged)
        return real ? real(rec) : 0;
    char line[400];
    std::snprintf(line, sizeof line, "zdevTransmit(%s, record=%d, type1=%d)", rec ? rec->path : "null",
                  rec ? rec->record : -1, rec ? rec->type1 : -1);
    Add(line);
    std::function<void()> action;
    {
        // Swapping with an empty function takes the action out, so it runs for one transmission
        // only. It is run after the lock is released, as it may call Note or BeforeTransmit, which
        // lock too.
        std::lock_guard<std::mutex> guard(spy::S().lock);
        action.swap(spy::S().beforeTransmit);
    }
    if (action)
        action();
    const int result = real ? real(rec) : 0;
    // Lines the action noted, and plug-in calls made during the transmission, stand between the
    // opening line and this one.
    Add("zdevTransmit returned " + std::to_string(result));
    return result;
}

// ---- video file library ---------------------------------------------------------

KN_EXTERN_C int zVideoFreeFileInfo(LPVIOFILEINFO info) {
    SPY_FORWARD(spy::kVideo, zVideoFreeFileInfo, "zVideoFreeFileInfo()", info);
}

// Only the frames the plug-in shows (action 4) are logged; the timer asks
// for the position many times a second.
KN_EXTERN_C int zVideoPlayAction(LPVIOFILEINFO info, int nAction, INT_PTR a, INT_PTR b, INT_PTR c,
                                 void* player) {
    SPY_FORWARD(spy::kVideo, zVideoPlayAction,
                nAction == ZVPLAY_SHOW ? "zVideoPlayAction(4, " + std::to_string(a) + ")" : std::string(),
                info, nAction, a, b, c, player);
}
