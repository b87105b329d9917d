// One contract for every video device, run on the synthetic camera and on
// the V4L2 backend over the V4L2-like source: the formats table, two
// seconds of numbered frames, drops, a format change while streaming, and
// unplugging and replugging with their notices.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/devices/tests/FrameSink.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/devices/video/TestPattern.h"
#include "platform/devices/video/V4l2Device.h"
#include "platform/devices/video/V4l2LikeSource.h"
#include "platform/user/DeviceNotify.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"

using namespace kn::devices;
using devtest::Received;
using devtest::SinkInto;

namespace {

// A device under test with the camera that feeds it.
struct Rig {
    // Rigs are held and deleted through std::unique_ptr<Rig>, so the destructor must be virtual
    // for the derived members to be released.
    virtual ~Rig() = default;
    virtual VideoDevice& Device() = 0;
    // The camera behind the device, whichever backend is under test. Tests reach through it to
    // cause faults that the device then has to report.
    virtual SyntheticCamera& Camera() = 0;
    virtual void Unplug() = 0;
    virtual void Replug() = 0;
};

// Device and camera are the same object here, so this run shows the contract without a backend in
// between.
struct CameraRig : Rig {
    SyntheticCamera camera{{}, "sim:0"};
    VideoDevice& Device() override { return camera; }
    SyntheticCamera& Camera() override { return camera; }
    void Unplug() override { camera.Unplug(); }
    void Replug() override { camera.Replug(); }
};

// Puts the V4L2 backend between the test and the camera. Index 0 in the calls on the source is the
// single node made in the constructor.
struct V4l2Rig : Rig {
    std::shared_ptr<V4l2LikeSource> source;
    std::shared_ptr<VideoDevice> device;
    V4l2Rig() {
        V4l2LikeNode node;
        node.path = "/dev/video0";
        source = std::make_shared<V4l2LikeSource>(std::vector<V4l2LikeNode>{node});
        auto found = FindV4l2Devices(source);
        // A constructor cannot use ASSERT_*, which returns from the function, so a failed search
        // is recorded here and leaves `device` null.
        EXPECT_EQ(found.size(), 1u);
        if (!found.empty())
            device = found[0];
    }
    // Lets go of the device before the source it was found on.
    ~V4l2Rig() override { device.reset(); }
    VideoDevice& Device() override { return *device; }
    SyntheticCamera& Camera() override { return *source->Camera(0); }
    void Unplug() override { source->Unplug(0); }
    void Replug() override { source->Replug(0); }
};

// One row for each backend. `make` builds a fresh rig for each run, and `path` and `formats` hold
// what may differ between backends; the other expectations are shared.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
    std::string path;
    std::vector<VideoFormat> formats;
};

VideoFormat F(VideoSubtype s, int w, int h) {
    return {s, w, h, 1, 25};
}

const std::vector<Kind>& Kinds() {
    using S = VideoSubtype;
    // Built on the first call and kept until the program ends, so the tests and the name generator
    // at the bottom can hold references into it without depending on the order of static
    // initialisation.
    static const std::vector<Kind> kinds = {
        {"Camera",
         [] { return std::make_unique<CameraRig>(); },
         "sim:0",
         {F(S::YUY2, 320, 240), F(S::RGB24, 320, 240), F(S::RGB32, 320, 240), F(S::MJPG, 320, 240),
          F(S::YUY2, 160, 120), F(S::RGB24, 160, 120), F(S::RGB32, 160, 120), F(S::MJPG, 160, 120)}},
        // V4L2 lists by pixel format; the camera's RGB32 comes as XBGR32,
        // which only repeats the native YUY2 once converted.
        {"V4l2",
         [] { return std::make_unique<V4l2Rig>(); },
         "/dev/video0",
         {F(S::YUY2, 320, 240), F(S::YUY2, 160, 120), F(S::RGB24, 320, 240), F(S::RGB24, 160, 120),
          F(S::MJPG, 320, 240), F(S::MJPG, 160, 120)}},
    };
    return kinds;
}

// Global because a window procedure is a plain function with no test object to write to. The
// unplug test clears it first, as it runs once for each backend.
std::vector<std::pair<WPARAM, std::string>> g_notices;

LRESULT CALLBACK Listener(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // DBT_DEVNODES_CHANGED is left to DefWindowProc: it carries no device record, so its lParam
    // must not be read as one.
    if (message == WM_DEVICECHANGE && wParam != DBT_DEVNODES_CHANGED) {
        auto* record = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(lParam);
        // The name is copied into a std::string, so nothing keeps a pointer into the message.
        g_notices.push_back({wParam, record->dbcc_name});
        return TRUE;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The parameter is an index into Kinds().
class VideoContract : public testing::TestWithParam<size_t> {
protected:
    const Kind& kind() const { return Kinds()[GetParam()]; }
};

} // namespace

TEST_P(VideoContract, FormatsTable) {
    auto rig = kind().make();
    // Compares order as well as content. The next check needs this, since the first entry must be
    // the format a new device starts with.
    EXPECT_EQ(rig->Device().Formats(), kind().formats);
    EXPECT_EQ(rig->Device().CurrentFormat(), kind().formats[0]);
    EXPECT_EQ(rig->Device().Name(), "Kinovia Test Camera");
    EXPECT_EQ(rig->Device().Path(), kind().path);
}

TEST_P(VideoContract, TwoSecondsAt25FpsReadBack) {
    for (VideoSubtype subtype : {VideoSubtype::YUY2, VideoSubtype::RGB24}) {
        // A new driver and rig for each subtype, so no frame count carries over. The driver is
        // declared first and so outlives the rig.
        kn::TestDriver driver;
        auto rig = kind().make();
        VideoDevice& d = rig->Device();
        ASSERT_EQ(d.SetFormat(F(subtype, 320, 240)), 0);
        Received r;
        // Milliseconds to nanoseconds, the unit of the frame times. The cast comes before the
        // multiplication because the product would overflow 32 bits after about 4.3 s. Read before
        // Start, as frame 0 is due at that very moment.
        const int64_t start = static_cast<int64_t>(driver.Now()) * 1000000;
        ASSERT_EQ(d.Start(SinkInto(r, d.CurrentFormat())), 0);
        EXPECT_TRUE(d.Streaming());
        // Frame 49 is due at 1960 ms and frame 50 at 2000, so stopping at 1999 gives exactly 50.
        driver.Advance(1999);
        d.Stop();
        ASSERT_EQ(r.numbers.size(), 50u) << SubtypeName(subtype);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(r.numbers[i], i) << SubtypeName(subtype);
            EXPECT_EQ(r.sequences[i], static_cast<uint64_t>(i));
            // Times must lie on an exact 40 ms grid with no drift: frame 25, for example, comes
            // 1,000,000,000 ns after the start.
            EXPECT_EQ(r.times[i] - start, i * 40000000LL) << i;
        }
        EXPECT_EQ(d.Dropped(), 0u);
        EXPECT_EQ(d.Delivered(), 50u);
        EXPECT_FALSE(d.Streaming());
    }
}

TEST_P(VideoContract, DropsShowAsAGap) {
    kn::TestDriver driver;
    auto rig = kind().make();
    // Loses three frames from number 10 on, that is 10, 11 and 12. Of the 20 frames due, 17
    // arrive, and the sequence steps from 9 to 13 instead of closing the gap.
    rig->Camera().DropFrames(10, 3);
    Received r;
    ASSERT_EQ(rig->Device().Start(SinkInto(r, rig->Device().CurrentFormat())), 0);
    driver.Advance(799); // frames 0 .. 19
    rig->Device().Stop();
    ASSERT_EQ(r.sequences.size(), 17u);
    EXPECT_EQ(r.sequences[9], 9u);
    EXPECT_EQ(r.sequences[10], 13u);
    EXPECT_EQ(r.numbers[10], 13);
    EXPECT_EQ(rig->Device().Dropped(), 3u);
    EXPECT_EQ(rig->Device().Delivered(), 17u);
}

TEST_P(VideoContract, FormatChangeWhileStreamingIsBusy) {
    kn::TestDriver driver;
    auto rig = kind().make();
    VideoDevice& d = rig->Device();
    Received r;
    ASSERT_EQ(d.Start(SinkInto(r, d.CurrentFormat())), 0);
    // This format is in the table, and the same call succeeds after Stop(), so EBUSY comes from
    // the running stream alone.
    EXPECT_EQ(d.SetFormat(F(VideoSubtype::YUY2, 160, 120)), EBUSY);
    EXPECT_EQ(d.Start(SinkInto(r, d.CurrentFormat())), EBUSY);
    d.Stop();
    EXPECT_EQ(d.SetFormat(F(VideoSubtype::YUY2, 160, 120)), 0);
    EXPECT_EQ(d.CurrentFormat(), F(VideoSubtype::YUY2, 160, 120));
    // A size that is not in the table gives EINVAL once the device is idle.
    EXPECT_EQ(d.SetFormat(F(VideoSubtype::YUY2, 200, 100)), EINVAL);
}

TEST_P(VideoContract, UnplugEndsTheStreamAndReplugKeepsTheName) {
    kn::TestDriver driver;
    g_notices.clear();
    WNDCLASS wc{};
    wc.lpfnWndProc = Listener;
    wc.lpszClassName = "KnContractListener";
    RegisterClass(&wc);
    HWND w = CreateWindow("KnContractListener", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = KSCATEGORY_CAPTURE;
    // Registered before the rig exists, so the exact list compared at the end also shows that
    // making the device sends no notice of its own.
    HDEVNOTIFY registration = RegisterDeviceNotification(w, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_TRUE(registration);

    auto rig = kind().make();
    VideoDevice& d = rig->Device();
    Received r;
    ASSERT_EQ(d.Start(SinkInto(r, d.CurrentFormat())), 0);
    driver.Advance(100);
    rig->Unplug();
    driver.Advance(100);
    // The sink hears of the end once, with the reason.
    EXPECT_EQ(r.ended, 1);
    EXPECT_EQ(r.endError, ENODEV);
    EXPECT_FALSE(d.Streaming());
    const size_t before = r.numbers.size();
    // Five more frame times pass, and nothing may arrive after the end was announced.
    driver.Advance(200);
    EXPECT_EQ(r.numbers.size(), before);
    EXPECT_EQ(d.Start(SinkInto(r, d.CurrentFormat())), ENODEV);

    rig->Replug();
    driver.PumpUntilIdle();
    EXPECT_EQ(d.Name(), "Kinovia Test Camera");
    // A fresh record, because the new stream must number its frames from 0 again. The device
    // object is still the one from before the unplugging.
    Received again;
    ASSERT_EQ(d.Start(SinkInto(again, d.CurrentFormat())), 0);
    driver.Advance(79);
    d.Stop();
    EXPECT_EQ(again.numbers, (std::vector<int64_t>{0, 1}));
    std::vector<std::pair<WPARAM, std::string>> expected = {{DBT_DEVICEREMOVECOMPLETE, kind().path},
                                                            {DBT_DEVICEARRIVAL, kind().path}};
    // Exactly one removal and then one arrival, both with the device's path, so a listener can
    // recognise the returning device.
    EXPECT_EQ(g_notices, expected);
    UnregisterDeviceNotification(registration);
    DestroyWindow(w);
}

// The end of the range is exclusive, so this runs rows 0 and 1. A third row in Kinds() needs a 3
// here or it will not run. The row names become part of the test names and must stay distinct and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Devices, VideoContract, testing::Range<size_t>(0, 2),
                         [](const testing::TestParamInfo<size_t>& info) { return Kinds()[info.param].name; });
