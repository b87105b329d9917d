#pragma once
// What the kernel's test plug-in reports about the calls its DllMain got.

#include "platform/base/Types.h"

struct TestPluginProbe {
    int attaches;
    int detaches;
    HINSTANCE attachedAs; // the instance handle the last attach was given
    bool attachReserved;  // the reserved argument of the last attach was not NULL
};

// Exports of kernel_test_plugin.so.
using PluginAddProc = int (*)(int, int);
using PluginProbeProc = void (*)(TestPluginProbe*);
using PluginWatchDetachProc = void (*)(int*);
using PluginLoadLibraryProc = HMODULE (*)(const char*);
using PluginReportExitProc = void (*)();

// The modules record their entry calls in this environment variable, which
// outlives them: "A"/"D" for an attach or detach with a NULL reserved
// argument, "a"/"d" with a non-NULL one, "M" for a DllMain call that the
// entry hook should have made unnecessary.
#define TEST_PLUGIN_CALLS "KINOVIA_TEST_MODULE_CALLS"
