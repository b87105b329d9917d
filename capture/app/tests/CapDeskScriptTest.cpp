// capdesk as a user runs it, headless, from an input script: the preview,
// a capture with sound set on the options sheet, the take filed in the
// library and played, and Alt+F4. The sound comes from a file made by sox
// through ALSA's file plug-in. The take is read by ffprobe and ffmpeg, its frame
// numbers by the camera's reader, the library by the gallery's reader and
// the settings from the hive. (One run takes several seconds of real time:
// the program, a capture and a playback.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "capture/app/tests/CapDeskFixture.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Environment variables set for the program and put back afterwards.
class Environment {
public:
    void Set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::make_pair(true, std::string(old))
                                      : std::make_pair(false, std::string()));
        setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            it->second.first ? setenv(it->first.c_str(), it->second.second.c_str(), 1)
                             : unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

} // namespace

TEST_F(CapDeskTest, TheScriptedCaptureWithSoundIsFiledAndPlayed) {
    for (const char* tool : {"ffprobe", "ffmpeg", "sox"})
        if (!kntest::HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    const std::string folder = kntest::ScratchFolder("script");
    // Six seconds of a 16-bit stereo chord at 22,050 Hz, raw, for the
    // capture's input; what the playback sends out goes to a file.
    const std::string input = folder + "/in.raw", config = folder + "/asound.conf";
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "22050", "-c", "2", "-b", "16", "-e", "signed-integer",
                               "-t", "raw", input, "synth", "6", "sine", "440", "sine", "660"}),
              0);
    std::ofstream(config) << "</usr/share/alsa/alsa.conf>\n"
                          << "pcm.kncap_in { type file slave.pcm \"null\" file \"" << folder
                          << "/unused.raw\" infile \"" << input << "\" format \"raw\" }\n"
                          << "pcm.kncap_out { type file slave.pcm \"null\" file \"" << folder
                          << "/played.raw\" format \"raw\" }\n";
    // The sheet turns sound and the library on; the rest is preset.
    Preset(kSecCapture, "Source", kAudioNone);
    Preset(kSecCapture, "CapSaveLib", 0);
    Preset(kSecCapture, "OpenAvi", 1);
    Preset(kSecCapture, "HitOK", 1);
    Preset(kSecCapture, "SetPercent", 0);
    Preset(kSecCapture, "Autonaming", 0);
    Preset(kSecAudio, "Channel", 2);
    Preset(kSecAudio, "SampleSize", 16);
    Preset(kSecAudio, "SamplesPerSec", 22050);
    const std::string take = out + "/take.avi";
    int status = -1;
    {
        Environment env;
        env.Set("OUT", out);
        env.Set("KINOVIA_INPUT_SCRIPT", KN_CAPDESK_SCRIPT);
        env.Set("KINOVIA_AUDIO", "alsa");
        env.Set("KINOVIA_AUDIO_IN", "kncap_in");
        env.Set("KINOVIA_AUDIO_OUT", "kncap_out");
        env.Set("ALSA_CONFIG_PATH", config);
        // Under the address sanitizer: what the font library keeps for the
        // process's life is no leak of ours.
        std::ofstream(folder + "/lsan.supp") << "leak:libfontconfig.so\n";
        env.Set("LSAN_OPTIONS", "suppressions=" + folder + "/lsan.supp");
        const int pid = kntest::SpawnProgram({KN_CAPDESK, "-n"});
        ASSERT_GT(pid, 0);
        status = kntest::WaitProgram(
            pid, [] {}, 120);
    }
    ASSERT_EQ(status, 0) << "the script or the program failed";

    // The preview showed the camera's pattern, not a plain window.
    if (kntest::HaveTool("convert")) {
        std::string colours;
        kntest::RunTool({"convert", out + "/preview.png", "-format", "%k", "info:"}, &colours);
        EXPECT_GT(std::atoi(colours.c_str()), 8) << "colours in the preview: " << colours;
    }

    std::string probe;
    ASSERT_EQ(
        kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                         "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,"
                         "channels",
                         "-of", "default=nw=1", take},
                        &probe),
        0);
    EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=320\nheight=240"), std::string::npos) << probe;
    // The rate of the header: the sound is the master stream, so the
    // rate is what 50 frames over its length make.
    const size_t rate = probe.find("r_frame_rate=");
    ASSERT_NE(rate, std::string::npos) << probe;
    double num = 0, den = 0;
    ASSERT_EQ(std::sscanf(probe.c_str() + rate, "r_frame_rate=%lf/%lf", &num, &den), 2) << probe;
    EXPECT_NEAR(den > 0 ? num / den : 0, 25.0, 0.4) << probe;
    const size_t at = probe.find("nb_read_frames=");
    ASSERT_NE(at, std::string::npos) << probe;
    EXPECT_NEAR(std::atoi(probe.c_str() + at + 15), 50, 1) << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=22050\nchannels=2"), std::string::npos) << probe;

    // The take's sound is the input file's as it came during the capture:
    // a run of whole frames from the point where the capture started, two
    // seconds long, nothing lost or changed within it.
    const std::string sound = folder + "/take.raw";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", take, "-map", "0:a", "-c:a", "copy", "-f",
                               "s16le", sound}),
              0);
    const std::string got = ReadAll(sound), want = ReadAll(input);
    const size_t second = 22050 * 4;
    EXPECT_NEAR(static_cast<double>(got.size()) / second, 2.0, 0.03) << "seconds of sound in the take";
    ASSERT_GE(got.size(), second / 10);
    const size_t from = want.find(got.substr(0, second / 10));
    ASSERT_NE(from, std::string::npos) << "the take's sound is not the input's";
    EXPECT_EQ(from % 4, 0u) << "whole frames";
    EXPECT_LT(from, second) << "the capture started within a second of the input";
    EXPECT_TRUE(got.size() <= want.size() - from && want.compare(from, got.size(), got) == 0)
        << "the take's sound is not one run of the input's";

    // The playback after filing sent the take's sound out, all of it.
    const std::string played = ReadAll(folder + "/played.raw");
    EXPECT_TRUE(played.size() >= got.size() && played.compare(0, got.size(), got) == 0)
        << played.size() << " bytes played of the take's " << got.size();

    ExpectFramesInOrder(take);

    // The library holds the take as a video item.
    {
        CZGallery library;
        ASSERT_EQ(library.OpenFile(std::string(GetLibraryPath()).c_str(), 0), 1);
        bool found = false;
        for (INT_PTR i = 0; library.GetItemArray() && i < library.GetItemArray()->GetSize(); ++i) {
            CZItem* item = library.GetItemArray()->GetAt(i);
            item->TryLoadBB();
            found = found || (item->GetItemType() == 8192 && std::string(item->GetFileName()) == take);
        }
        library.CloseStorage(1);
        library.SetDeleteFlag();
        EXPECT_TRUE(found) << "no item of type 8192 for " << take;
    }

    // The sheet's values are in the hive.
    CVCapApp reader;
    UseTheProgramsProfile(reader);
    EXPECT_EQ(std::string(reader.GetProfileString(kSecCapture, "File", "").GetString()), take);
    EXPECT_EQ(reader.GetProfileInt(kSecCapture, "Time", 0), 2u);
    EXPECT_EQ(reader.GetProfileInt(kSecCapture, "FrameRate", 0), 25u);
    EXPECT_EQ(reader.GetProfileInt(kSecCapture, "Source", 0), static_cast<UINT>(kAudioCapture));
    EXPECT_EQ(reader.GetProfileInt(kSecCapture, "CapSaveLib", 0), 1u);
}
