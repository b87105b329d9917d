// The plug-in on a real camcorder (label hw-1394): the first AV/C tape unit
// of the machine's IEEE 1394 buses; skipped without one.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "capture/plugins/devif/DevIf.h"
#include "platform/devices/firewire/Raw1394Unit.h"
#include "platform/kernel/Modules.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace {

// Loads the built plug-in through its exported DevProc and takes it once through init, info, stop,
// a transport query and uninit on a real deck. KINOVIA_1394 is set to "real" before the module is
// loaded and removed at the end. The host callback just answers 1, so reports from the plug-in are
// accepted and not checked.
int32_t Quiet(int32_t) {
    return 1;
}

TEST(DvDeviceCtlHardware, ARealCamcorderAnswersItsStateAndStops) {
    std::string message;
    if (kn::devices::FindRaw1394Units(&message).empty())
        GTEST_SKIP() << message;
    setenv("KINOVIA_1394", "real", 1);
    HWND owner = CreateWindowEx(0, "STATIC", "host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HMODULE module = LoadLibrary((kntest::TreeFolder() + "/device_plug/dvdevicectl.dev").c_str());
    ASSERT_NE(module, nullptr);
    auto proc = reinterpret_cast<DEVPROC>(GetProcAddress(module, "DevProc"));
    ASSERT_NE(proc, nullptr);
    DEVINITREC init{owner, &Quiet};
    ASSERT_EQ(proc(DEVMSG_INIT, &init), 1) << "the camcorder's DV filter did not bind";
    DEVINFOREC info{};
    EXPECT_EQ(proc(DEVMSG_GETINFO, &info), 1);
    // The rate depends on the camcorder's system, 25 for PAL and 30 for NTSC, so the test accepts
    // either.
    EXPECT_TRUE(info.frameRate == 25 || info.frameRate == 30) << info.frameRate;
    DEVEXECREC stop{DEVCMD_STOP, 0, 0};
    EXPECT_EQ(proc(DEVMSG_EXECUTE, &stop), 1);
    DEVSTATUSREC s{DEVQ_TRANSPORT, 0, 0};
    proc(DEVMSG_GETSTATUS, &s);
    std::printf("camcorder \"%s\": %d frames a second, transport %d\n", info.name, info.frameRate, s.answer);
    // Uninit comes before FreeLibrary because proc points into the module.
    proc(DEVMSG_UNINIT, nullptr);
    FreeLibrary(module);
    DestroyWindow(owner);
    unsetenv("KINOVIA_1394");
}

} // namespace
