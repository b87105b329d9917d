// The plug-in on a real V-LAN deck (label hw-serial): KINOVIA_HW_VLAN=<n>
// names COMn with the controller on it; skipped without one.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "capture/plugins/devif/DevIf.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "tests/TestSupport.h"

namespace {

int32_t Quiet(int32_t) {
    return 0;
}

TEST(DeckSerialHardware, ARealDeckAnswersItsStateAndStops) {
    const char* port = std::getenv("KINOVIA_HW_VLAN");
    if (!port || !*port)
        GTEST_SKIP() << "set KINOVIA_HW_VLAN=<n> for a V-LAN deck on COMn";
    WritePrivateProfileString("MainSec", "Com", port, "DeckserialDev.ini");
    HMODULE module = LoadLibrary((kntest::TreeFolder() + "/device_plug/deckserial.dev").c_str());
    ASSERT_NE(module, nullptr);
    auto proc = reinterpret_cast<DEVPROC>(GetProcAddress(module, "DevProc"));
    ASSERT_NE(proc, nullptr);
    DEVINITREC init{nullptr, &Quiet};
    ASSERT_EQ(proc(DEVMSG_INIT, &init), 1) << "no deck answered on COM" << port;
    // The state and time code of the status read at start-up.
    DEVSTATUSREC s{DEVQ_TRANSPORT, 0, 0};
    EXPECT_EQ(proc(DEVMSG_GETSTATUS, &s), 1);
    EXPECT_NE(s.answer, DEVST_NONE) << "no status from the deck";
    DEVSTATUSREC tc{DEVQ_TIMECODE, 0, 0};
    proc(DEVMSG_GETSTATUS, &tc);
    DEVEXECREC stop{DEVCMD_STOP, 0, 0};
    EXPECT_EQ(proc(DEVMSG_EXECUTE, &stop), 1);
    char text[12];
    devif::TimeCodeText(static_cast<DEVTIMECODE>(tc.answer), text);
    std::printf("deck on COM%s: transport %d at %s\n", port, s.answer, text);
    proc(DEVMSG_UNINIT, nullptr);
    FreeLibrary(module);
}

} // namespace
