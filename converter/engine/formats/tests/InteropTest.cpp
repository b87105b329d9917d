// Files other programs write, read through the universal layer as a user's
// inputs are: each case makes its file with ffmpeg (or ImageMagick), and the
// frame count, picture size and sample count the converter reports, and the
// samples it delivers, are checked against what ffprobe and ffmpeg's own
// decoding say. Lossless pictures are compared byte for byte.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"
#include "converter/engine/sound/SndBasic.h"

using namespace framemill;
using formatstest::HaveTool;
using formatstest::RunTool;

namespace {

struct Case {
    const char* name;     // the file's name, whose extension picks the reader first
    const char* tool;     // the program that makes it
    const char* make;     // its arguments; %s is the file
    bool lossless;        // pictures compared exactly
};

// Video of 64 x 48 at 10 frames a second for 1 s, sound of 2 s.
const char* const kVideo = "-f lavfi -i testsrc=size=64x48:rate=10:duration=1";
const char* const kTone22 = "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=2";
const char* const kTone44 = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2";

std::string Expand(const char* pattern, const std::string& file) {
    std::string out = pattern;
    for (size_t at; (at = out.find("%s")) != std::string::npos;)
        out.replace(at, 2, "'" + file + "'");
    for (size_t at; (at = out.find("%V")) != std::string::npos;)
        out.replace(at, 2, kVideo);
    for (size_t at; (at = out.find("%T")) != std::string::npos;)
        out.replace(at, 2, kTone22);
    for (size_t at; (at = out.find("%U")) != std::string::npos;)
        out.replace(at, 2, kTone44);
    return out;
}

const Case kCases[] = {
    {"mjpeg.avi", "ffmpeg", "%V -c:v mjpeg -q:v 3 %s", false},
    {"mpeg4.avi", "ffmpeg", "%V -c:v mpeg4 -q:v 3 %s", false},
    {"huffyuv.avi", "ffmpeg", "%V -c:v huffyuv -pix_fmt rgb24 %s", true},
    {"ffv1.avi", "ffmpeg", "%V -c:v ffv1 -pix_fmt bgr0 %s", true},
    {"raw24.avi", "ffmpeg", "%V -c:v rawvideo -pix_fmt bgr24 %s", true},
    {"pcm.avi", "ffmpeg", "%V %T -c:v mjpeg -c:a pcm_s16le %s", false},
    {"adpcm.avi", "ffmpeg", "%V %T -c:v mjpeg -c:a adpcm_ms %s", false},
    {"mp3.avi", "ffmpeg", "%V %T -c:v mjpeg -c:a libmp3lame -ac 1 -fps_mode passthrough %s", false},
    {"tone.mp3", "ffmpeg", "%U -c:a libmp3lame %s", false},
    {"tone.mp2", "ffmpeg", "%U -c:a mp2 -b:a 192k %s", false},
    {"pcm16.wav", "ffmpeg", "%U -c:a pcm_s16le %s", false},
    {"pcm8.wav", "ffmpeg", "%T -c:a pcm_u8 %s", false},
    {"tone.ogg", "ffmpeg", "%U -c:a libvorbis %s", false},
    {"system.mpg", "ffmpeg", "%V %U -c:v mpeg1video -r 25 -q:v 3 -c:a mp2 -f mpeg %s", false},
};

// The frames of the first video stream as ffprobe counts them: the count a
// container's header gives (an AVI's, with the empty chunks that repeat a
// frame), else the frames it reads.
long ProbeFrames(const std::string& file) {
    std::string out = RunTool("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                              "stream=nb_frames,nb_read_frames -of csv=p=0 '" +
                              file + "'");
    const size_t comma = out.find(',');
    if (comma == std::string::npos)
        return 0;
    const long header = std::atol(out.c_str());
    return header > 0 ? header : std::atol(out.c_str() + comma + 1);
}

// Samples of the first sound stream, as ffmpeg's decoding delivers them.
long DecodedSamples(const std::string& file, int channels) {
    std::string out =
        RunTool("ffmpeg -nostdin -v error -i '" + file + "' -map 0:a:0 -f s16le - 2>/dev/null | wc -c");
    return out.empty() || channels <= 0 ? 0 : std::atol(out.c_str()) / (2 * channels);
}

bool HaveFile(const std::string& path) {
    return RunTool("test -s '" + path + "' && echo yes") == "yes\n";
}

class InteropTest : public formatstest::FormatsTest {};

TEST_F(InteropTest, FilesOfOtherProgramsReadWhole) {
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    // The files are made at once, each by a tool of its own.
    std::string make;
    for (const Case& c : kCases)
        make += "(" + std::string(c.tool) + " -nostdin -v error -y " + Expand(c.make, dir_ + c.name) + ") & ";
    RunTool(make + "wait");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir_ + c.name;
        if (!HaveFile(file)) {
            // An encoder this ffmpeg was built without: said, not passed.
            ADD_FAILURE() << "could not make " << c.name;
            continue;
        }
        QUniInfo info;
        ASSERT_TRUE(UniInfo(file, info, false, false)) << ErrGetText();
        const long frames = ProbeFrames(file);
        if (frames > 0) {
            EXPECT_EQ(info.Image.FrameCount, frames);
            EXPECT_EQ(info.Image.Width, 64);
            EXPECT_EQ(info.Image.Height, 48);
        }
        QUniFile in;
        UniOpen(in, info);
        if (info.Sound.HasSound) {
            const long expected = DecodedSamples(file, info.Sound.PcmFormat.nChannels);
            EXPECT_EQ(info.Sound.SampleCount, expected) << "the count reported is the count ffmpeg decodes";
            Qsnd sound;
            UniSndLoad(in, sound, 0, 0, info.Sound.SampleCount + 5000);
            EXPECT_EQ(sound.Samples, info.Sound.SampleCount) << "the count reported is the count delivered";
            SndFree(sound);
        } else {
            EXPECT_EQ(DecodedSamples(file, 1), 0) << "sound ffmpeg finds was not reported";
        }
        if (c.lossless && frames > 0) {
            const std::string bgr = RunTool("ffmpeg -nostdin -v error -i '" + file +
                                            "' -frames:v 1 -f rawvideo -pix_fmt bgr24 -");
            Qimg image;
            UniImgLoad(in, image, 1, 2);
            std::vector<BYTE> ours = formatstest::AsBgr(image);
            EXPECT_TRUE(std::string(ours.begin(), ours.end()) == bgr) << "the first frame, byte for byte";
            ImgFree(image);
        }
        UniClose(&in);
        EXPECT_TRUE(ErrNone()) << ErrGetText();
        ErrClear();
    }
}

// Damaged files, one after another: each is refused or read as far as it
// goes, never a crash; with leak detection on (the asan preset) each open
// that fails has released what it took.
TEST_F(InteropTest, DamagedFilesAreRefusedOrReadAsFarAsTheyGo) {
    const char* root = std::getenv("KINOVIA_TEST_DATA");
    ASSERT_TRUE(root) << "KINOVIA_TEST_DATA is not set";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(root) + "/damaged"))
        if (entry.path().extension() != ".md")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    int refused = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        QUniInfo info;
        if (!UniInfo(file, info, false, false)) {
            ++refused;
            ErrClear();
            WarnClear();
            continue;
        }
        QUniFile in;
        MonCatchNext();
        Monitored("InteropTest.Damaged", [&] {
            UniOpen(in, info);
            Qimg image;
            for (LONG n = 1; n <= std::min<LONG>(info.Image.FrameCount, 4) && info.Image.Supported; ++n) {
                MonCatchNext();
                MonitoredCatch("InteropTest.DamagedFrame", [&] { UniImgLoad(in, image, n, 2); });
            }
            ImgFree(image);
            if (info.Sound.HasSound && info.Sound.Supported) {
                Qsnd sound;
                MonCatchNext();
                MonitoredCatch("InteropTest.DamagedSound",
                               [&] { UniSndLoad(in, sound, 0, 0, std::min<LONG>(info.Sound.SampleCount, 100000)); });
                SndFree(sound);
            }
        });
        UniClose(&in);
        ErrClear();
        WarnClear();
    }
    // Most are refused outright; none may pass for whole.
    EXPECT_GT(refused, 0);
}

} // namespace
