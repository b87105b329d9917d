// Device-change notices: only windows registered for the class get arrival
// and removal, every top-level window gets DBT_DEVNODES_CHANGED, the
// messages run on the window's thread, and nothing comes after
// unregistering; the functions are found by name in "user32.dll".

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/Modules.h"
#include "platform/kernel/Threads.h"
#include "platform/user/DeviceNotify.h"
#include "platform/user/tests/Recorder.h"

using namespace usertest;

namespace {

// Checks which windows hear of a device change, in what order and on which thread. The fixture
// installs Handle in the recorder windows, and Handle copies each WM_DEVICECHANGE into g_notices,
// which the tests read after kn::NotifyDeviceChange has run. RegisterFor ties a window to one
// device class; the GUID here is a class that no test announces, so a window registered for it
// must get no arrival or removal. The last test covers refused registrations and finding the
// functions by name.
constexpr GUID kOtherClass = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

// One WM_DEVICECHANGE as received. The class, path and type keep their empty values when the
// message carried no record.
struct Notice {
    HWND window;
    WPARAM event;
    GUID cls;
    std::string path;
    DWORD type;
    DWORD thread;
};
// There is no lock: it relies on the handler running on the window's thread, which is also the
// thread that reads the list.
std::vector<Notice> g_notices;

// Returning false leaves a message to the recorder's own handling; true means that *r holds the
// answer.
bool Handle(HWND hwnd, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
    if (m != WM_DEVICECHANGE)
        return false;
    Notice n{hwnd, w, {}, "", 0, GetCurrentThreadId()};
    // DBT_DEVNODES_CHANGED comes with a null lParam. The path is copied into a string, so the
    // notice does not depend on the record after the message returns.
    if (l) {
        auto* rec = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(l);
        n.cls = rec->dbcc_classguid;
        n.path = rec->dbcc_name;
        n.type = rec->dbcc_devicetype;
    }
    g_notices.push_back(n);
    *r = TRUE;
    return true;
}

// Gives back the registration handle, or null when the window or filter is refused.
HDEVNOTIFY RegisterFor(HWND window, const GUID& cls) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = cls;
    return RegisterDeviceNotification(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

class DeviceNotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRecorderClass();
        Log().clear();
        g_notices.clear();
        SetHandler(Handle);
    }
    // The handler goes first, so messages sent while the windows are being destroyed no longer
    // reach Handle.
    void TearDown() override {
        SetHandler(nullptr);
        DestroyAllWindows();
    }
};

} // namespace

TEST_F(DeviceNotifyTest, OnlyCaptureRegistrationsGetArrivalAndRemoval) {
    HWND capture = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    HWND other = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    HWND plain = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    // A child of the registered window, to show that neither its parent's registration nor the
    // general notice reaches it.
    HWND child = CreateRecorder(WS_CHILD, 0, 0, 5, 5, capture, 1);
    HDEVNOTIFY a = RegisterFor(capture, KSCATEGORY_CAPTURE);
    HDEVNOTIFY b = RegisterFor(other, kOtherClass);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);

    kn::NotifyDeviceChange(true, KSCATEGORY_CAPTURE, "/dev/video3");
    kn::NotifyDeviceChange(false, KSCATEGORY_CAPTURE, "/dev/video3");
    // capture: arrival, 7, removal, 7; other and plain: 7 twice; the child nothing.
    std::vector<std::pair<HWND, WPARAM>> got;
    for (const Notice& n : g_notices)
        got.push_back({n.window, n.event});
    auto count = [&](HWND w, WPARAM e) { return std::count(got.begin(), got.end(), std::make_pair(w, e)); };
    EXPECT_EQ(count(capture, DBT_DEVICEARRIVAL), 1);
    EXPECT_EQ(count(capture, DBT_DEVICEREMOVECOMPLETE), 1);
    EXPECT_EQ(count(other, DBT_DEVICEARRIVAL) + count(other, DBT_DEVICEREMOVECOMPLETE), 0);
    // One per call, arrival and removal, whether or not the window is registered. That makes 8
    // notices in all: 4 for capture, 2 each for other and plain.
    for (HWND w : {capture, other, plain})
        EXPECT_EQ(count(w, DBT_DEVNODES_CHANGED), 2);
    EXPECT_EQ(count(child, DBT_DEVNODES_CHANGED), 0);
    // The arrival comes before the change of the device nodes.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(capture, static_cast<WPARAM>(DBT_DEVICEARRIVAL)));
    for (const Notice& n : g_notices)
        if (n.event == DBT_DEVICEARRIVAL) {
            // 5 is DBT_DEVTYP_DEVICEINTERFACE, the type the registration asked for.
            EXPECT_EQ(n.type, 5u);
            EXPECT_TRUE(IsEqualGUID(n.cls, KSCATEGORY_CAPTURE));
            EXPECT_EQ(n.path, "/dev/video3");
        }

    // Forgets the first round, so the loop below judges only what comes after unregistering.
    g_notices.clear();
    EXPECT_TRUE(UnregisterDeviceNotification(a));
    // The handle is spent after the first call, so a second one must fail.
    EXPECT_FALSE(UnregisterDeviceNotification(a));
    kn::NotifyDeviceChange(true, KSCATEGORY_CAPTURE, "/dev/video3");
    for (const Notice& n : g_notices)
        EXPECT_EQ(n.event, static_cast<WPARAM>(DBT_DEVNODES_CHANGED));
    UnregisterDeviceNotification(b);
}

TEST_F(DeviceNotifyTest, NoticesRunOnTheWindowsThread) {
    HWND capture = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    HDEVNOTIFY h = RegisterFor(capture, KSCATEGORY_CAPTURE);
    std::atomic<bool> done{false};
    std::thread device([&] {
        // Called from a thread that does not own the window, so the loop below has to be running
        // for the notices to be handled.
        kn::NotifyDeviceChange(true, KSCATEGORY_CAPTURE, "sim:0");
        done = true;
        // Posted only after the notification has returned, so it ends the loop behind the notices.
        PostMessage(capture, WM_USER + 1, 0, 0);
    });
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) {
        if (m.message == WM_USER + 1)
            break;
        DispatchMessage(&m);
    }
    // After the join the device thread can add nothing more, and the list can be read.
    device.join();
    EXPECT_TRUE(done);
    ASSERT_FALSE(g_notices.empty());
    for (const Notice& n : g_notices)
        EXPECT_EQ(n.thread, GetCurrentThreadId());
    UnregisterDeviceNotification(h);
}

TEST_F(DeviceNotifyTest, BadRegistrationsAndTheLibraryName) {
    HWND w = CreateRecorder(WS_POPUP, 0, 0, 10, 10);
    // 6 is DBT_DEVTYP_HANDLE, a filter for a device handle rather than a device class.
    DEV_BROADCAST_HDR handleFilter{sizeof(DEV_BROADCAST_HDR), 6, 0};
    EXPECT_EQ(RegisterDeviceNotification(w, &handleFilter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    EXPECT_EQ(RegisterDeviceNotification(w, nullptr, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);
    EXPECT_EQ(RegisterFor(reinterpret_cast<HWND>(0x7777), KSCATEGORY_CAPTURE), nullptr);

    HMODULE user = LoadLibrary("user32.dll");
    ASSERT_NE(user, nullptr);
    // The address must be the very function this program links to, not a second copy or a wrapper.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(user, "RegisterDeviceNotificationA")),
              reinterpret_cast<void*>(&RegisterDeviceNotificationA));
    EXPECT_NE(GetProcAddress(user, "UnregisterDeviceNotification"), nullptr);
    FreeLibrary(user);
}
