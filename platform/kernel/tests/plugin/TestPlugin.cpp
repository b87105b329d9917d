// A plug-in for the kernel's module tests: it counts the calls of its
// DllMain and can load other modules from its own folder.

#include <cstdio>

#include "platform/kernel/Modules.h"
#include "platform/kernel/tests/plugin/TestPlugin.h"

namespace {
TestPluginProbe probe{};
int* detachCounter = nullptr;
bool reportAtExit = false;
} // namespace

extern "C" KN_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ++probe.attaches;
        probe.attachedAs = instance;
        probe.attachReserved = reserved != nullptr;
    } else if (reason == DLL_PROCESS_DETACH) {
        ++probe.detaches;
        if (detachCounter)
            ++*detachCounter;
        if (reportAtExit)
            std::fprintf(stderr, "test plug-in detached, reserved %s\n", reserved ? "set" : "null");
    }
    return TRUE;
}

extern "C" KN_EXPORT int PluginAdd(int a, int b) {
    return a + b;
}

extern "C" KN_EXPORT void PluginProbe(TestPluginProbe* out) {
    *out = probe;
}

// The counter is raised by every detach; it lives in the test, so it can be
// read after the plug-in is gone.
extern "C" KN_EXPORT void PluginWatchDetach(int* counter) {
    detachCounter = counter;
}

extern "C" KN_EXPORT HMODULE PluginLoadLibrary(const char* name) {
    return LoadLibrary(name);
}

extern "C" KN_EXPORT void PluginReportExit() {
    reportAtExit = true;
}
