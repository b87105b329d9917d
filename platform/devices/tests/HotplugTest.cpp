// Unplugging and replugging a simulated device reaches a window registered
// for capture devices as removal and arrival with the device's path.

#include <gtest/gtest.h>

#include "platform/devices/firewire/DvFileDeck.h"
#include "platform/devices/firewire/TestDvFile.h"
#include "platform/devices/hotplug/UdevMonitor.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/user/DeviceNotify.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

using namespace kn::devices;

namespace {

// What Listener was told, as pairs of event and device path. It is global because a window
// procedure gets no pointer to the test, so each test that uses it clears it first.
std::vector<std::pair<WPARAM, std::string>> g_seen;

LRESULT CALLBACK Listener(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // DBT_DEVNODES_CHANGED comes without a record, so lParam must not be read as one. The other
    // events here are interface records, as that is what the window registers for.
    if (message == WM_DEVICECHANGE && wParam != DBT_DEVNODES_CHANGED) {
        auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
        // Stores the name as a std::string of its own, since the record belongs to the sender of
        // the message.
        g_seen.push_back({wParam, record->dbcc_name});
        return TRUE;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND MakeListener() {
    WNDCLASS wc{};
    wc.lpfnWndProc = Listener;
    wc.lpszClassName = "KnDeviceListener";
    RegisterClass(&wc);
    HWND w = CreateWindow("KnDeviceListener", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    // The size and the device type tell the call which structure it was given; the class GUID then
    // limits the notices to capture devices.
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = KSCATEGORY_CAPTURE;
    EXPECT_TRUE(RegisterDeviceNotification(w, &filter, DEVICE_NOTIFY_WINDOW_HANDLE));
    return w;
}

} // namespace

TEST(Hotplug, SimulatorsReportUnplugAndReplug) {
    kn::TestDriver driver;
    g_seen.clear();
    // The window has to be registered before the devices change, as it is told of changes and not
    // of what was there before.
    HWND w = MakeListener();

    SyntheticCamera camera({}, "sim:3");
    camera.Unplug();
    camera.Unplug(); // already gone: no second notice
    camera.Replug();

    std::string file = kntest::ScratchFolder() + "/tape.dv";
    std::string error;
    // One PAL frame is enough, because the tape is never played here.
    ASSERT_TRUE(WriteTestDvFile(file, 1, true, &error)) << error;
    DvDeckOptions o;
    o.file = file;
    auto deck = DvFileDeck::Open(o, &error);
    ASSERT_TRUE(deck) << error;
    deck->Unplug();
    deck->Plug();

    // The deck's device path is a prefix and its file, which keeps it apart from the camera's
    // "sim:3".
    const std::string dv = "sim1394:" + file;
    std::vector<std::pair<WPARAM, std::string>> expected = {{DBT_DEVICEREMOVECOMPLETE, "sim:3"},
                                                            {DBT_DEVICEARRIVAL, "sim:3"},
                                                            {DBT_DEVICEREMOVECOMPLETE, dv},
                                                            {DBT_DEVICEARRIVAL, dv}};
    // Compared without pumping messages, so the simulators' notices must have reached the window
    // by the time their calls return.
    EXPECT_EQ(g_seen, expected);
    DestroyWindow(w);
}

TEST(Hotplug, UdevEventsBecomeNotices) {
    kn::TestDriver driver;
    g_seen.clear();
    HWND w = MakeListener();
    struct Case {
        const char* action;
        const char* subsystem;
        const char* node;
        // Whether ReportUdevEvent should say that it passed the event on.
        bool told;
    };
    // Adding and removing count, a change does not, and neither does a sound device. The last row
    // has a known subsystem but no node, so there is no path to report.
    const Case cases[] = {
        {"add", "video4linux", "/dev/video5", true},   {"change", "video4linux", "/dev/video5", false},
        {"remove", "video4linux", "/dev/video5", true}, {"add", "sound", "/dev/snd/pcmC0D0c", false},
        {"add", "firewire", "/dev/fw1", true},         {"remove", "firewire", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportUdevEvent(c.action, c.subsystem, c.node), c.told) << c.action << " " << c.subsystem;
    // Notices made from udev events are compared after the message queue has been emptied. Three
    // of the six rows must have arrived, in order.
    driver.PumpUntilIdle();
    std::vector<std::pair<WPARAM, std::string>> expected = {{DBT_DEVICEARRIVAL, "/dev/video5"},
                                                            {DBT_DEVICEREMOVECOMPLETE, "/dev/video5"},
                                                            {DBT_DEVICEARRIVAL, "/dev/fw1"}};
    EXPECT_EQ(g_seen, expected);
    DestroyWindow(w);
}

TEST(Hotplug, UdevMonitorOpensAndClosesCleanly) {
    std::string error;
    auto monitor = UdevMonitor::Start(&error);
    if (!monitor)
        GTEST_SKIP() << error << " (no udev netlink here)";
    EXPECT_GE(monitor->Descriptor(), 0);
    monitor.reset(); // the thread ends at once
    // A second start must work after the first monitor is gone, which shows that closing left
    // nothing behind that blocks a new one.
    auto again = UdevMonitor::Start(&error);
    ASSERT_TRUE(again) << error;
}
