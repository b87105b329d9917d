// A module with a start-up and shut-down hook of its own (KN_MODULE_ENTRY),
// which also exports a DllMain that must therefore never be called.

#include <cstdlib>
#include <string>

#include "platform/kernel/Modules.h"
#include "platform/kernel/tests/plugin/TestPlugin.h"

namespace {

HINSTANCE attachedAs = nullptr;

void Record(const char* call) {
    const char* before = std::getenv(TEST_PLUGIN_CALLS);
    std::string calls = before ? before : "";
    setenv(TEST_PLUGIN_CALLS, (calls + call).c_str(), 1);
}

BOOL Entry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        attachedAs = instance;
        Record(reserved ? "a" : "A");
    } else if (reason == DLL_PROCESS_DETACH) {
        Record(reserved ? "d" : "D");
    }
    return TRUE;
}

} // namespace

KN_MODULE_ENTRY(Entry)

extern "C" KN_EXPORT BOOL DllMain(HINSTANCE, DWORD, LPVOID) {
    Record("M");
    return TRUE;
}

extern "C" KN_EXPORT HINSTANCE EntryInstance() {
    return attachedAs;
}
