// The synthetic camera: its pattern reads back, it streams on the virtual
// clock with capture times and sequence numbers, and its test hook's drops,
// refusals and unplugging show as a real device's would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/devices/tests/FrameSink.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/devices/video/TestPattern.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

using namespace kn::devices;
using devtest::Received;
using devtest::SinkInto;

namespace {

// Decodes one JPEG picture and reads the number from its luma.
int64_t ReadMjpeg(const std::vector<uint8_t>& jpeg) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // -2 stands for a decoding failure, apart from the -1 that ReadPatternNumber gives for an
    // unreadable picture.
    int64_t number = -2;
    if (avcodec_open2(c, codec, nullptr) == 0) {
        AVPacket* p = av_packet_alloc();
        AVFrame* f = av_frame_alloc();
        // The packet only borrows the vector's bytes, so av_packet_free does not release them.
        // AVPacket takes a non-const pointer, hence the cast.
        p->data = const_cast<uint8_t*>(jpeg.data());
        p->size = static_cast<int>(jpeg.size());
        if (avcodec_send_packet(c, p) == 0 && avcodec_receive_frame(c, f) == 0)
            number = ReadPatternNumber(f->data[0], f->linesize[0], f->width, f->height);
        av_frame_free(&f);
        av_packet_free(&p);
    }
    avcodec_free_context(&c);
    return number;
}

} // namespace

TEST(TestPattern, NumbersReadBackInEverySubtype) {
    // The set includes the first and last of the 32 bits together and all bits on. 0xFFFFFFFF has
    // to come back as 4294967295, not as -1, which means unreadable.
    const uint32_t numbers[] = {0, 1, 49, 0x80000001u, 0xFFFFFFFFu, 123456789};
    for (VideoSubtype s : {VideoSubtype::YUY2, VideoSubtype::RGB24, VideoSubtype::RGB32}) {
        for (auto [w, h] : {std::pair{320, 240}, std::pair{720, 576}, std::pair{64, 128}}) {
            VideoFormat f{s, w, h, 1, 25};
            // One buffer serves all the numbers, so each drawing has to cover the one before it
            // completely.
            std::vector<uint8_t> picture(f.FrameBytes());
            for (uint32_t n : numbers) {
                DrawTestPattern(f, n, picture.data());
                EXPECT_EQ(ReadPatternNumber(f, picture.data(), picture.size()), static_cast<int64_t>(n))
                    << SubtypeName(s) << " " << w << "x" << h;
            }
        }
    }
}

// Pins the row order in memory, which a round trip through the same code would not show, and the
// -1 for pictures that can't hold the number.
TEST(TestPattern, RgbIsBottomUpAndSmallPicturesAreUnreadable) {
    VideoFormat rgb{VideoSubtype::RGB24, 320, 240, 1, 25};
    std::vector<uint8_t> picture(rgb.FrameBytes());
    DrawTestPattern(rgb, 0xFFFFFFFFu, picture.data());
    // The first block (top-left, white for bit 31) is in the last rows in memory.
    const uint8_t* lastRow = picture.data() + (rgb.height - 1) * rgb.width * 3;
    EXPECT_EQ(lastRow[0], 255);
    // The first byte in memory belongs to the bottom row of the picture, which is not white here.
    EXPECT_NE(picture[0], 255);
    // Too small to hold 32 blocks, or a short buffer.
    VideoFormat tiny{VideoSubtype::YUY2, 64, 48, 1, 25};
    std::vector<uint8_t> small(tiny.FrameBytes());
    DrawTestPattern(tiny, 7, small.data());
    EXPECT_EQ(ReadPatternNumber(tiny, small.data(), small.size()), -1);
    // One byte short is enough to be refused, although the missing byte is at the very end of the
    // buffer.
    EXPECT_EQ(ReadPatternNumber(rgb, picture.data(), picture.size() - 1), -1);
}

TEST(SyntheticCamera, OptionsParse) {
    SimCameraOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimCameraOptions("name=Deck Feed,size=720x576,fps=30000/1001,format=MJPG,"
                                      "inputs=tuner+composite+svideo,follow=/tmp/pos",
                                      &o, &error))
        << error;
    EXPECT_EQ(o.name, "Deck Feed");
    EXPECT_EQ(o.width, 720);
    EXPECT_EQ(o.height, 576);
    // The setting is a rate but the options hold an interval, so the fraction is turned over:
    // 30000/1001 frames a second is 1001/30000 of a second.
    EXPECT_EQ(o.intervalNum, 1001u);
    EXPECT_EQ(o.intervalDen, 30000u);
    EXPECT_EQ(o.subtype, VideoSubtype::MJPG);
    // Stops the test here if the list is short, since the next line indexes its third entry.
    ASSERT_EQ(o.inputs.size(), 3u);
    EXPECT_EQ(o.inputs[2].kind, InputKind::SVideo);
    EXPECT_EQ(o.follow, "/tmp/pos");
    // One setting per case: bad sizes, including an odd width, zero in either part of the rate,
    // and an unknown format, input and key.
    for (const char* bad : {"size=0x0", "size=9000x10", "size=abc", "fps=0", "fps=25/0", "format=NV12",
                            "inputs=radio", "colour=red", "size=321x240"}) {
        SimCameraOptions unchanged;
        EXPECT_FALSE(ParseSimCameraOptions(bad, &unchanged, &error)) << bad;
        EXPECT_NE(error.find("bad setting"), std::string::npos);
    }
}

TEST(SyntheticCamera, FormatsAndSetFormat) {
    SyntheticCamera camera({});
    std::vector<VideoFormat> formats = camera.Formats();
    // 320x240 and 160x120, each in the four subtypes.
    ASSERT_EQ(formats.size(), 8u);
    EXPECT_EQ(formats[0], (VideoFormat{VideoSubtype::YUY2, 320, 240, 1, 25}));
    EXPECT_EQ(formats[3].subtype, VideoSubtype::MJPG);
    EXPECT_EQ(formats[4].width, 160);
    // 1/25 of a second is 40 ms, or 400000 units of 100 ns.
    EXPECT_EQ(formats[0].IntervalUnits(), 400000);

    // A rate other than the listed 25 is accepted. Below, a size that is not listed and a rate of
    // 1000 are refused.
    EXPECT_EQ(camera.SetFormat({VideoSubtype::RGB24, 160, 120, 1, 15}), 0);
    EXPECT_EQ(camera.CurrentFormat(), (VideoFormat{VideoSubtype::RGB24, 160, 120, 1, 15}));
    EXPECT_EQ(camera.SetFormat({VideoSubtype::RGB24, 200, 100, 1, 25}), EINVAL);
    EXPECT_EQ(camera.SetFormat({VideoSubtype::RGB24, 160, 120, 1, 1000}), EINVAL);
    camera.RefuseSubtype(VideoSubtype::RGB32);
    EXPECT_EQ(camera.SetFormat({VideoSubtype::RGB32, 320, 240, 1, 25}), EINVAL);
    // The refused calls leave the last accepted format in force.
    EXPECT_EQ(camera.CurrentFormat().subtype, VideoSubtype::RGB24);
}

TEST(SyntheticCamera, TwoSecondsAt25FpsOnTheVirtualClock) {
    // Created before the camera so that streaming runs on virtual time, which moves only through
    // Advance.
    kn::TestDriver driver;
    SyntheticCamera camera({});
    Received r;
    VideoFormat f = camera.CurrentFormat();
    ASSERT_EQ(camera.Start(SinkInto(r, f)), 0);
    // The format is fixed while streaming; the last line of the test sets the same one
    // successfully after Stop.
    EXPECT_EQ(camera.SetFormat(f), EBUSY);
    // The driver counts milliseconds and the capture times nanoseconds.
    const int64_t start = static_cast<int64_t>(driver.Now()) * 1000000;
    // Frames fall due at 0, 40, ... 1960 ms, which makes 50. One more millisecond would bring the
    // frame at 2000.
    driver.Advance(1999);
    camera.Stop();
    ASSERT_EQ(r.numbers.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(r.numbers[i], i);
        EXPECT_EQ(r.sequences[i], static_cast<uint64_t>(i));
        EXPECT_EQ(r.times[i] - start, i * 40000000LL) << i;
    }
    EXPECT_EQ(camera.Dropped(), 0u);
    EXPECT_EQ(camera.Delivered(), 50u);
    EXPECT_EQ(camera.SetFormat(f), 0);
}

TEST(SyntheticCamera, DropsStallsAndUnplug) {
    kn::TestDriver driver;
    SyntheticCamera camera({});
    Received r;
    // Drops frames 10, 11 and 12, set before the start.
    camera.DropFrames(10, 3);
    ASSERT_EQ(camera.Start(SinkInto(r, camera.CurrentFormat())), 0);
    driver.Advance(1000); // frames 0 .. 25
    // Twenty-six frames fall due from 0 to 1000 ms and three are dropped. Sequence and picture
    // numbers still count the lost ones, so 13 follows 9.
    ASSERT_EQ(r.sequences.size(), 23u);
    EXPECT_EQ(r.sequences[9], 9u);
    EXPECT_EQ(r.sequences[10], 13u);
    EXPECT_EQ(r.numbers[10], 13);
    EXPECT_EQ(camera.Dropped(), 3u);

    // A stall of 200 ms loses the five frames it covers.
    camera.Stall(200);
    driver.Advance(400);
    // The stall starts at 1000 ms and covers the frames due at 1040, 1080, 1120, 1160 and 1200, on
    // top of the three dropped before.
    EXPECT_EQ(camera.Dropped(), 8u);

    camera.Unplug();
    driver.Advance(100);
    // The sink is told of the end once, with the reason, and the camera no longer counts as
    // streaming.
    EXPECT_EQ(r.ended, 1);
    EXPECT_EQ(r.endError, ENODEV);
    EXPECT_FALSE(camera.Streaming());
    // Frame times keep passing after the unplug, but none may reach the sink.
    size_t before = r.numbers.size();
    driver.Advance(200);
    EXPECT_EQ(r.numbers.size(), before);
    EXPECT_EQ(camera.Start(SinkInto(r, camera.CurrentFormat())), ENODEV);
    EXPECT_EQ(camera.SetFormat(camera.CurrentFormat()), ENODEV);

    camera.Replug();
    EXPECT_EQ(camera.Name(), "Kinovia Test Camera");
    // A fresh record, so that the frames of the second run can be checked alone: they are numbered
    // from 0 again.
    Received again;
    ASSERT_EQ(camera.Start(SinkInto(again, camera.CurrentFormat())), 0);
    // Just short of the third frame at 80 ms, so only those at 0 and 40 arrive.
    driver.Advance(79);
    camera.Stop();
    EXPECT_EQ(again.numbers, (std::vector<int64_t>{0, 1}));
}

TEST(SyntheticCamera, MjpegFramesDecodeToTheirNumbers) {
    kn::TestDriver driver;
    SyntheticCamera camera({});
    ASSERT_EQ(camera.SetFormat({VideoSubtype::MJPG, 320, 240, 1, 25}), 0);
    std::vector<std::vector<uint8_t>> frames;
    VideoSink sink;
    // The bytes are copied inside the callback, so the test does not depend on the frame's memory
    // after it returns.
    sink.frame = [&](const VideoFrame& f) { frames.emplace_back(f.data, f.data + f.size); };
    ASSERT_EQ(camera.Start(sink), 0);
    driver.Advance(200);
    camera.Stop();
    // Frames at 0, 40, 80, 120, 160 and 200 ms: the one due exactly at the end of the advance is
    // included.
    ASSERT_EQ(frames.size(), 6u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Guards the two header bytes read next.
        ASSERT_GT(frames[i].size(), 2u);
        EXPECT_EQ(frames[i][0], 0xFF);
        EXPECT_EQ(frames[i][1], 0xD8); // a JPEG start of image
        EXPECT_EQ(ReadMjpeg(frames[i]), static_cast<int64_t>(i));
    }
}

// MJPG pictures decode strictly (any coding error fails) to the drawn
// picture, whether coded in strips (sizes of whole 16 x 16 blocks) or whole.
TEST(SyntheticCamera, MjpegPicturesDecodeStrictlyToTheDrawnPicture) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    ASSERT_NE(codec, nullptr);
    // 720 x 576 and 320 x 240 divide evenly into 16 x 16 blocks. 328 x 244 does so in neither
    // direction (20.5 by 15.25) and takes the other way of coding.
    for (auto [w, h] : {std::pair{720, 576}, std::pair{320, 240}, std::pair{328, 244}}) {
        SimCameraOptions o;
        o.width = w;
        o.height = h;
        o.subtype = VideoSubtype::MJPG;
        SyntheticCamera camera(o);
        const VideoFormat yuy2{VideoSubtype::YUY2, w, h, 1, 25};
        std::vector<uint8_t> drawn(yuy2.FrameBytes()), jpeg;
        for (uint32_t number : {0u, 1u, 181u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " frame " + std::to_string(number));
            // Makes the picture directly, with no streaming and no clock, so any frame number can
            // be asked for.
            ASSERT_GT(camera.MakeFrame(number, jpeg), 0u);
            DrawTestPattern(yuy2, number, drawn.data());
            AVCodecContext* c = avcodec_alloc_context3(codec);
            // Has to be set before avcodec_open2. Without it the decoder may conceal damage and
            // still return a picture, and a coding error would pass.
            c->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK | AV_EF_BITSTREAM;
            ASSERT_EQ(avcodec_open2(c, codec, nullptr), 0);
            AVPacket* p = av_packet_alloc();
            AVFrame* f = av_frame_alloc();
            p->data = jpeg.data();
            p->size = static_cast<int>(jpeg.size());
            ASSERT_EQ(avcodec_send_packet(c, p), 0);
            ASSERT_EQ(avcodec_receive_frame(c, f), 0);
            ASSERT_EQ(f->width, w);
            ASSERT_EQ(f->height, h);
            EXPECT_EQ(ReadPatternNumber(f->data[0], f->linesize[0], w, h), static_cast<int64_t>(number));
            // The coder takes the drawn YUY2 values as they are.
            double total = 0;
            int worst = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // YUY2 has two bytes a pixel with luma in the even ones, so pixel x of a row
                    // is at byte 2 * x.
                    const int want = drawn[(static_cast<size_t>(y) * w + x) * 2];
                    const int got = f->data[0][y * f->linesize[0] + x];
                    total += std::abs(got - want);
                    worst = std::max(worst, std::abs(got - want));
                }
            // JPEG is lossy, so the values can't match exactly. The mean catches a picture that is
            // off as a whole, the worst case a single misplaced or broken block.
            EXPECT_LT(total / (w * h), 3.0);
            EXPECT_LT(worst, 64);
            av_frame_free(&f);
            av_packet_free(&p);
            avcodec_free_context(&c);
        }
    }
}

TEST(SyntheticCamera, FollowShowsTheDeckPosition) {
    kn::TestDriver driver;
    std::string position = kntest::ScratchFolder() + "/position";
    // The temporary stream closes at the end of the statement, so the number is in the file before
    // the clock moves. The form, a number and a line feed, is what the simulated deck writes to
    // its position file.
    std::ofstream(position) << "1234\n";
    SimCameraOptions o;
    o.follow = position;
    SyntheticCamera camera(o);
    Received r;
    ASSERT_EQ(camera.Start(SinkInto(r, camera.CurrentFormat())), 0);
    // Takes in the frames at 0 and 40 ms; the file changes at 50, and the next advance to 90 adds
    // the frame at 80.
    driver.Advance(50);
    std::ofstream(position) << "1300\n";
    driver.Advance(40);
    camera.Stop();
    ASSERT_EQ(r.numbers.size(), 3u);
    EXPECT_EQ(r.numbers[0], 1234);
    EXPECT_EQ(r.numbers[1], 1234);
    // The file is read again while streaming, so the new position shows in the next frame.
    EXPECT_EQ(r.numbers[2], 1300);
}

TEST(SyntheticCamera, InputsTunerAndControls) {
    SimCameraOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimCameraOptions("inputs=tuner+svideo", &o, &error));
    SyntheticCamera camera(o);
    EXPECT_TRUE(camera.HasTuner());
    EXPECT_EQ(camera.SelectInput(1), 0);
    EXPECT_EQ(camera.CurrentInput(), 1);
    // Inputs are numbered from 0, so with two of them 2 is the first index out of range.
    EXPECT_EQ(camera.SelectInput(2), EINVAL);
    EXPECT_FALSE(camera.SignalPresent());
    // The signal appears once a frequency has been set, here with input 1 selected.
    EXPECT_EQ(camera.SetFrequency(583250), 0);
    EXPECT_TRUE(camera.SignalPresent());
    EXPECT_EQ(camera.Frequency(), 583250u);

    // Starts at a value other than the expected 200, so the check proves that GetControl filled it
    // in.
    long value = 0;
    EXPECT_EQ(camera.SetControl(VideoControl::Brightness, 200), 0);
    EXPECT_EQ(camera.GetControl(VideoControl::Brightness, &value), 0);
    EXPECT_EQ(value, 200);
    // One step outside the range, reported as ERANGE where an unknown input gives EINVAL.
    EXPECT_EQ(camera.SetControl(VideoControl::Hue, 181), ERANGE);
    EXPECT_EQ(camera.QueryControl(VideoControl::Hue).minimum, -180);

    // The default options have no tuner input, so setting a frequency is refused.
    SyntheticCamera plain({});
    EXPECT_FALSE(plain.HasTuner());
    EXPECT_EQ(plain.SetFrequency(583250), EINVAL);
}
