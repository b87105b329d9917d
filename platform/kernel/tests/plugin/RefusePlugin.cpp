// A plug-in whose DllMain refuses to attach.

#include <cstdlib>
#include <string>

#include "platform/kernel/Modules.h"
#include "platform/kernel/tests/plugin/TestPlugin.h"

// Appends "A" or "a" for an attach, "D" or "d" for a detach, to the shared variable before
// answering, so even the refused attach leaves its mark. Only the attach returns FALSE.
extern "C" KN_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    const char* before = std::getenv(TEST_PLUGIN_CALLS);
    std::string calls = before ? before : "";
    if (reason == DLL_PROCESS_ATTACH)
        calls += reserved ? "a" : "A";
    else if (reason == DLL_PROCESS_DETACH)
        calls += reserved ? "d" : "D";
    setenv(TEST_PLUGIN_CALLS, calls.c_str(), 1);
    return reason == DLL_PROCESS_ATTACH ? FALSE : TRUE;
}

extern "C" KN_EXPORT int RefuseValue() {
    return 7;
}
