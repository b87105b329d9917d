// Unplugging and replugging a simulated device reaches a window registered
// for capture devices as removal and arrival with the device's path.

#include <gtest/gtest.h>

#include "platform/devices/firewire/DvFileDeck.h"
#include "platform/devices/firewire/TestDvFile.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/user/DeviceNotify.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

using namespace kn::devices;

namespace {

std::vector<std::pair<WPARAM, std::string>> g_seen;

LRESULT CALLBACK Listener(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && wParam != DBT_DEVNODES_CHANGED) {
        auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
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
    HWND w = MakeListener();

    SyntheticCamera camera({}, "sim:3");
    camera.Unplug();
    camera.Unplug(); // already gone: no second notice
    camera.Replug();

    std::string file = kntest::ScratchFolder() + "/tape.dv";
    std::string error;
    ASSERT_TRUE(WriteTestDvFile(file, 1, true, &error)) << error;
    DvDeckOptions o;
    o.file = file;
    auto deck = DvFileDeck::Open(o, &error);
    ASSERT_TRUE(deck) << error;
    deck->Unplug();
    deck->Plug();

    const std::string dv = "sim1394:" + file;
    std::vector<std::pair<WPARAM, std::string>> expected = {{DBT_DEVICEREMOVECOMPLETE, "sim:3"},
                                                            {DBT_DEVICEARRIVAL, "sim:3"},
                                                            {DBT_DEVICEREMOVECOMPLETE, dv},
                                                            {DBT_DEVICEARRIVAL, dv}};
    EXPECT_EQ(g_seen, expected);
    DestroyWindow(w);
}
