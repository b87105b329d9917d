// The V4L2 backend over the V4L2-like source: which nodes count, how pixel
// formats arrive, interrupted calls, inputs, tuner and controls, and what a
// misbehaving driver hands over (dropped and counted, never read past).

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>

#include "platform/devices/video/TestPattern.h"
#include "platform/devices/video/V4l2Device.h"
#include "platform/devices/video/V4l2LikeSource.h"
#include "platform/user/TestDriver.h"

using namespace kn::devices;

namespace {

// Builds a simulated node by running the camera's own option parser over `options`. A parse error
// fails the test through EXPECT_TRUE but does not end it, so the node is still returned.
V4l2LikeNode Node(const std::string& path, const std::string& options = "") {
    V4l2LikeNode n;
    n.path = path;
    std::string error;
    EXPECT_TRUE(ParseSimCameraOptions(options, &n.camera, &error)) << error;
    return n;
}

// Expects a search that finds exactly one device. EXPECT_EQ does not stop the test, so an empty
// result comes back as nullptr, and callers check the pointer with ASSERT_TRUE before using it.
std::shared_ptr<VideoDevice> Only(const std::shared_ptr<V4l2LikeSource>& source) {
    auto found = FindV4l2Devices(source);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : found[0];
}

// Collects what a stream delivers. The sink captures `this`, so a Frames has to outlive the stream
// it feeds. The callback writes under the mutex, while the tests read the vectors without it and
// so must call Stop() first.
struct Frames {
    std::mutex lock;
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<uint64_t> sequences;
    VideoSink Sink() {
        VideoSink s;
        s.frame = [this](const VideoFrame& f) {
            std::lock_guard<std::mutex> guard(lock);
            // Copies the picture, as the checks run after the stream has stopped.
            bytes.emplace_back(f.data, f.data + f.size);
            sequences.push_back(f.sequence);
        };
        return s;
    }
};

} // namespace

TEST(V4l2, OnlyCaptureNodesCountAndNamesComeFromTheCard) {
    V4l2LikeNode a = Node("/dev/video0", "name=Cam A");
    V4l2LikeNode meta = Node("/dev/video1");
    // This node and the output node below keep V4L2_CAP_STREAMING, so streaming alone must not
    // make a node count as a camera.
    meta.caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    V4l2LikeNode out = Node("/dev/video2");
    out.caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    // Shares its name with the first node. Both must be listed, told apart by path and not merged
    // by name.
    V4l2LikeNode b = Node("/dev/video3", "name=Cam A");
    V4l2LikeNode c = Node("/dev/video4");
    c.card = "USB Grabber";
    auto source = std::make_shared<V4l2LikeSource>(std::vector<V4l2LikeNode>{a, meta, out, b, c});
    auto found = FindV4l2Devices(source);
    // Five nodes go in and the metadata and output nodes fall out, which leaves video0, video3 and
    // video4 in the order given.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0]->Path(), "/dev/video0");
    EXPECT_EQ(found[0]->Name(), "Cam A");
    EXPECT_EQ(found[1]->Path(), "/dev/video3");
    EXPECT_EQ(found[1]->Name(), "Cam A");
    EXPECT_EQ(found[2]->Name(), "USB Grabber");
}

TEST(V4l2, Bgr24ArrivesBottomUpAsTheCameraDrawsIt) {
    kn::TestDriver driver;
    auto source = std::make_shared<V4l2LikeSource>(std::vector<V4l2LikeNode>{Node("/dev/video0")});
    auto device = Only(source);
    ASSERT_TRUE(device);
    // The trailing 1, 25 is 1/25 s a frame, so one frame falls due every 40 ms of virtual time.
    const VideoFormat rgb{VideoSubtype::RGB24, 320, 240, 1, 25};
    ASSERT_EQ(device->SetFormat(rgb), 0);
    Frames got;
    ASSERT_EQ(device->Start(got.Sink()), 0);
    // Frames are due at 0, 40 and 80 ms. Stopping at 119 ms, just before the one due at 120, gives
    // exactly three.
    driver.Advance(119);
    device->Stop();
    ASSERT_EQ(got.bytes.size(), 3u);
    // The same bytes the camera makes as a bottom-up bitmap.
    SyntheticCamera reference({});
    ASSERT_EQ(reference.SetFormat(rgb), 0);
    // The reference camera makes its pictures directly, without streaming. A flipped row order or
    // swapped colour channels on the way through V4L2 would show as a difference in the bytes.
    for (uint32_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> expected;
        reference.MakeFrame(i, expected);
        EXPECT_TRUE(got.bytes[i] == expected) << i;
    }
}

TEST(V4l2, OtherPixelFormatsBecomeYuy2) {
    kn::TestDriver driver;
    V4l2LikeNode n = Node("/dev/video0");
    // The driver offers nothing but XBGR32, so the device has to convert. Its list then holds YUY2
    // once for each of the camera's two sizes.
    n.pixelFormats = {V4L2_PIX_FMT_XBGR32};
    auto source = std::make_shared<V4l2LikeSource>(std::vector<V4l2LikeNode>{n});
    auto device = Only(source);
    ASSERT_TRUE(device);
    std::vector<VideoFormat> formats = device->Formats();
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0], (VideoFormat{VideoSubtype::YUY2, 320, 240, 1, 25}));
    Frames got;
    // No SetFormat comes first, so the stream runs in the default format. The loop below relies on
    // that being formats[0] when it reads the pictures.
    ASSERT_EQ(device->Start(got.Sink()), 0);
    driver.Advance(159);
    device->Stop();
    ASSERT_EQ(got.bytes.size(), 4u);
    // The frame number is drawn into the picture itself, so reading it back shows that the
    // conversion kept the layout and that no frame was lost or repeated.
    for (size_t i = 0; i < got.bytes.size(); ++i)
        EXPECT_EQ(ReadPatternNumber(formats[0], got.bytes[i].data(), got.bytes[i].size()),
                  static_cast<int64_t>(i));
}

TEST(V4l2, InterruptedCallsAreRetried) {
    kn::TestDriver driver;
    auto source = std::make_shared<V4l2LikeSource>(std::vector<V4l2LikeNode>{Node("/dev/video0")});
    // Set before the search, so that finding the device and listing its formats already meet
    // EINTR. The list must still hold its six entries, three subtypes in two sizes.
    source->FailIoctl(VIDIOC_QUERYCAP, EINTR);
    source->FailIoctl(VIDIOC_ENUM_FMT, EINTR);
    auto device = Only(source);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Formats().size(), 6u);
    // Set after the search, so these failures wait for Start, the running stream and SetControl.
    // Two in a row for each request show that a single retry is not enough.
    for (unsigned long request : {VIDIOC_S_FMT, VIDIOC_S_PARM, VIDIOC_REQBUFS, VIDIOC_QUERYBUF, VIDIOC_QBUF,
                                  VIDIOC_STREAMON, VIDIOC_DQBUF, VIDIOC_S_CTRL})
        source->FailIoctl(request, EINTR, 2);
    source->FailPoll(EINTR, 3);
    Frames got;
    ASSERT_EQ(device->Start(got.Sink()), 0);
    EXPECT_EQ(device->SetControl(VideoControl::Contrast, 90), 0);
    // Frames at 0, 40 and so on to 360 ms make ten. None may be lost or counted as dropped because
    // of an interrupted call.
    driver.Advance(399);
    device->Stop();
    EXPECT_EQ(got.bytes.size(), 10u);
    EXPECT_EQ(device->Dropped(), 0u);
    // One failure each for QUERYCAP and ENUM_FMT and two for each of the eight requests in the
    // loop: 2 + 8 * 2 = 18. The interrupted polls are not part of that sum.
    EXPECT_EQ(source->Interrupted(), 18);
    long contrast = 0;
    EXPECT_EQ(device->GetControl(VideoControl::Contrast, &contrast), 0);
    EXPECT_EQ(contrast, 90);
}

TEST(V4l2, HostileBuffersAreDroppedAndCounted) {
    struct Case {
        const char* name;
        V4l2Fault fault;
        // In each row dropped and delivered add up to 10, so no frame may vanish uncounted.
        uint64_t dropped;   // of the 10 frames of 400 ms
        uint64_t delivered;
        bool beforeStart = false; // a fault of the stream's set-up
    };
    const Case cases[] = {
        {"bytesused past the buffer", V4l2Fault::BytesUsedPastBuffer, 1, 9},
        {"index out of range", V4l2Fault::IndexOutOfRange, 1, 9},
        {"sizeimage below the picture", V4l2Fault::ShortImage, 10, 0, true},
        {"sequence backwards", V4l2Fault::SequenceBack, 0, 10},
        {"sequence over the wrap", V4l2Fault::SequenceWrap, 0, 10},
    };
    for (const Case& c : cases) {
        kn::TestDriver driver;
        auto source = std::make_shared<V4l2LikeSource>(std::vector<V4l2LikeNode>{Node("/dev/video0")});
        auto device = Only(source);
        ASSERT_TRUE(device);
        Frames got;
        if (c.beforeStart)
            source->Inject(c.fault);
        ASSERT_EQ(device->Start(got.Sink()), 0) << c.name;
        // Frames 0 to 3 (0 to 120 ms) pass before the fault is set, so it strikes a running
        // stream. The further 249 ms end at 399 ms, after the tenth frame and before the eleventh.
        driver.Advance(150);
        if (!c.beforeStart)
            source->Inject(c.fault);
        driver.Advance(249);
        device->Stop();
        EXPECT_EQ(device->Dropped(), c.dropped) << c.name;
        EXPECT_EQ(device->Delivered(), c.delivered) << c.name;
        // What was delivered is whole pictures with their numbers.
        const VideoFormat f = device->CurrentFormat();
        for (const auto& bytes : got.bytes)
            EXPECT_GE(ReadPatternNumber(f, bytes.data(), bytes.size()), 0) << c.name;
        // Holds for the two sequence faults as well: when the driver's counter jumps back or
        // wraps, the sink must still see strictly rising numbers.
        for (size_t i = 1; i < got.sequences.size(); ++i)
            EXPECT_GT(got.sequences[i], got.sequences[i - 1]) << c.name;
    }
}

TEST(V4l2, ImpossibleSizesAreRefused) {
    kn::TestDriver driver;
    V4l2LikeNode n = Node("/dev/video0");
    // One empty size, one too wide and one too high, so both dimensions are tested against the
    // 8192 limit separately.
    n.extraSizes = {{0, 0}, {9000, 100}, {320, 9000}};
    auto source = std::make_shared<V4l2LikeSource>(std::vector<V4l2LikeNode>{n});
    auto device = Only(source);
    ASSERT_TRUE(device);
    for (const VideoFormat& f : device->Formats()) {
        EXPECT_GT(f.width, 0);
        EXPECT_LE(f.width, 8192);
        EXPECT_LE(f.height, 8192);
    }
    // Here the bad size turns up when the stream starts and not in the list. Start must refuse it
    // and leave the device stopped.
    for (V4l2Fault fault : {V4l2Fault::ZeroSize, V4l2Fault::HugeSize}) {
        source->Inject(fault);
        Frames got;
        EXPECT_EQ(device->Start(got.Sink()), EINVAL);
        EXPECT_FALSE(device->Streaming());
    }
    Frames got;
    // The same device starts normally afterwards, so a refused start leaves nothing behind that
    // blocks the next one.
    ASSERT_EQ(device->Start(got.Sink()), 0);
    driver.Advance(79);
    device->Stop();
    EXPECT_EQ(got.bytes.size(), 2u);
}

TEST(V4l2, InputsTunerAndControls) {
    auto source = std::make_shared<V4l2LikeSource>(
        std::vector<V4l2LikeNode>{Node("/dev/video0", "inputs=tuner+composite+svideo")});
    auto device = Only(source);
    ASSERT_TRUE(device);
    std::vector<VideoInput> inputs = device->Inputs();
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].kind, InputKind::Tuner);
    EXPECT_EQ(inputs[1].kind, InputKind::Composite);
    EXPECT_EQ(inputs[2].kind, InputKind::SVideo);
    EXPECT_EQ(inputs[2].name, "S-Video");
    EXPECT_EQ(device->SelectInput(2), 0);
    EXPECT_EQ(device->CurrentInput(), 2);
    // Asks the camera behind the source as well, so a device that merely remembered the choice
    // would fail.
    EXPECT_EQ(source->Camera(0)->CurrentInput(), 2);
    EXPECT_EQ(device->SelectInput(3), EINVAL);

    ASSERT_TRUE(device->HasTuner());
    EXPECT_FALSE(device->SignalPresent());
    // 583250 / 62.5 is exactly 9332, so the frequency survives the conversion to tuner steps and
    // back without rounding.
    EXPECT_EQ(device->SetFrequency(583250), 0); // 9332 steps of 62.5 kHz
    EXPECT_EQ(source->Camera(0)->Frequency(), 583250u);
    EXPECT_EQ(device->Frequency(), 583250u);
    EXPECT_TRUE(device->SignalPresent());

    EXPECT_EQ(device->QueryControl(VideoControl::Hue).minimum, -180);
    EXPECT_TRUE(device->QueryControl(VideoControl::Gain).supported);
    EXPECT_EQ(device->SetControl(VideoControl::Brightness, 200), 0);
    long value = 0;
    // Reads the value from the camera itself, to show that it went through the driver.
    EXPECT_EQ(source->Camera(0)->GetControl(VideoControl::Brightness, &value), 0);
    EXPECT_EQ(value, 200);
    EXPECT_EQ(device->SetControl(VideoControl::Hue, 181), ERANGE);

    // Input 0 exists, yet selecting it now gives ENODEV: a missing device is reported differently
    // from a bad index, which gave EINVAL above.
    source->Unplug(0);
    EXPECT_EQ(device->SetControl(VideoControl::Brightness, 10), ENODEV);
    EXPECT_EQ(device->SelectInput(0), ENODEV);
}
