// capdesk's main job from an input script, as scripts/run-capdesk runs it
// without a display: the simulated deck on its pseudo-terminal (in this
// process, on the real clock) with the camera showing its tape, the deck
// picked and set in Device Control, a capture with sound to AVI and one to
// MPEG, a batch list loaded from a file and captured with a reel change.
// ffprobe, the camera's frame numbers, the files' last chunks and the batch
// log are the checks. (One run takes some 30 s of real time.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/app/core/Batch.h"
#include "capture/app/core/TimeCode.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/CZItem.h"
#include "gallery/core/GalleryLibrary.h"
#include "platform/devices/serial/VlanDeck.h"
#include "platform/devices/video/MovieNumbers.h"
#include "tests/TestSupport.h"

using namespace capdesk;

namespace {

// Binary mode keeps the CRLFs and NUL bytes that the checks below compare. A file that can't be
// opened gives an empty string, so the caller's size or text check is what fails.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// -count_frames makes ffprobe read the streams through and count, so the numbers don't rest on a
// header. compact=p=0 prints one line per stream, its fields joined by "|" and without a section
// name, which is the form Frames searches.
std::string Probe(const std::string& file) {
    std::string out;
    kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                     "stream=codec_name,nb_read_frames,sample_rate", "-of", "compact=p=0", file},
                    &out);
    return out;
}

// Gives -1 when the codec or its count is absent, which no expected count comes near. The "|"
// after the name keeps a codec from matching a longer name that starts the same, and 15 is the
// length of "nb_read_frames=".
int Frames(const std::string& probe, const std::string& codec) {
    const size_t at = probe.find("codec_name=" + codec + "|");
    if (at == std::string::npos)
        return -1;
    const size_t n = probe.find("nb_read_frames=", at);
    return n == std::string::npos ? -1 : std::atoi(probe.c_str() + n + 15);
}

}  // namespace

TEST(CapDeskEndToEnd, DeckCapturesAndABatchFromAListHeadless) {
    for (const char* tool : {"ffprobe", "sox"})
        if (!kntest::HaveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    const std::string out = kntest::ScratchFolder("endtoend");
    const std::string root = out + "/root";
    std::filesystem::create_directories(root);
    kn::devices::VlanDeckOptions options;
    // 3600 frames are two minutes at 30 a second; the last frame the batch needs, 00:00:21:15, is
    // number 645.
    options.tapeFrames = 30 * 120;
    options.reloadAfterMs = 500;
    // The camera is given this same path in its follow= setting below, which ties its picture to
    // the deck's tape.
    options.positionFile = out + "/position";
    std::string error;
    // The deck has to stay open while the program runs, since the program gets its SlavePath as
    // the serial port, and Received is read at the very end.
    auto deck = kn::devices::VlanDeck::Open(options, &error);
    ASSERT_TRUE(deck) << error;

    // The sound: a tone through ALSA's file plug-in.
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "22050", "-c", "2", "-b", "16", "-e", "signed-integer", "-t", "raw",
                               out + "/in.raw", "synth", "30", "sine", "440"}),
              0);
    // ALSA_CONFIG_PATH replaces ALSA's usual configuration, so the file first includes the system
    // one, where the "null" slave is defined. The raw tone has no header: its rate, channels and
    // sample size are only what sox was told.
    std::ofstream(out + "/asound.conf") << "</usr/share/alsa/alsa.conf>\n"
                                        << "pcm.kncap_in { type file slave.pcm \"null\" file \"" << out
                                        << "/unused.raw\" infile \"" << out << "/in.raw\" format \"raw\" }\n";
    // The list: reel A 00:00:10:00-00:00:12:00, reel B 00:00:20:00-00:00:21:15.
    BatchFile list;
    list.tasks = {{MakeTimeCode(0, 0, 10, 0), MakeTimeCode(0, 0, 12, 0), out + "/a.avi", "A", false},
                  {MakeTimeCode(0, 0, 20, 0), MakeTimeCode(0, 0, 21, 15), out + "/b.avi", "B", false}};
    const std::vector<uint8_t> bcf = WriteBatchFile(list);
    std::ofstream(out + "/list.bcf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bcf.data()), static_cast<std::streamsize>(bcf.size()));

    const std::vector<std::pair<const char*, std::string>> env = {
        {"OUT", out},
        {"BCF", out + "/list.bcf"},
        {"KINOVIA_ROOT", root},
        {"KINOVIA_COM2", deck->SlavePath()},
        {"KINOVIA_VIDEO_IN", "sim:fps=30000/1001,follow=" + options.positionFile},
        {"KINOVIA_AUDIO", "alsa"},
        {"KINOVIA_AUDIO_IN", "kncap_in"},
        {"ALSA_CONFIG_PATH", out + "/asound.conf"},
        {"KINOVIA_INPUT_SCRIPT", KN_CAPDESK_DECK_SCRIPT},
        {"LSAN_OPTIONS", "suppressions=" + out + "/lsan.supp"},
    };
    // In a build with LeakSanitizer, a leak reported in fontconfig would turn the program's exit
    // status nonzero and fail the wait below.
    std::ofstream(out + "/lsan.supp") << "leak:libfontconfig.so\n";
    // "\x01" marks a variable that was not set, so that restoring can tell it from one set to an
    // empty string.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const auto& [name, value] : env) {
        const char* old = std::getenv(name);
        saved.emplace_back(name, old ? old : "\x01");
        setenv(name, value.c_str(), 1);
    }
    const int pid = kntest::SpawnProgram({KN_CAPDESK, "-n"});
    // Restored before the assertion on pid, which would leave the test at once with the changed
    // variables still in place.
    for (const auto& [name, value] : saved)
        value == "\x01" ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    ASSERT_GT(pid, 0);
    // The checks below read files the program writes, so it must have ended first.
    ASSERT_EQ(kntest::WaitProgram(pid, [] {}, 240), 0) << "the script or the program failed";

    const std::string avi = Probe(out + "/one.avi");
    EXPECT_NEAR(Frames(avi, "rawvideo"), 60, 1) << avi;
    EXPECT_NE(avi.find("codec_name=pcm_s16le|"), std::string::npos) << avi;
    const std::string mpg = Probe(out + "/one.mpg");
    EXPECT_NE(mpg.find("codec_name=mpeg2video|"), std::string::npos) << mpg;
    EXPECT_NE(mpg.find("codec_name=mp2|"), std::string::npos) << mpg;

    // Frame numbers count 30 to the second, and the out point is captured too: 10 s is frame 300
    // and 12 s is 360, giving 61 frames; 600 to 645 gives 46.
    struct Take {
        const char* file;
        const char* in;
        const char* reel;
        int first, frames;
    } takes[] = {{"a.avi", "00:00:10:00", "A", 300, 61}, {"b.avi", "00:00:20:00", "B", 600, 46}};
    for (const Take& t : takes) {
        SCOPED_TRACE(t.file);
        const std::string bytes = ReadAll(out + "/" + t.file);
        // The two chunks at the end take 8 + 16 and 8 + 50 bytes, 82 in all. A shorter file would
        // make the subtraction below wrap and substr throw.
        ASSERT_GT(bytes.size(), 82u);
        const std::string tail = bytes.substr(bytes.size() - 82);
        // The length 8 is passed because the literal holds NULs, at the first of which a plain
        // conversion would stop. The chunk size is little-endian, here 16.
        EXPECT_EQ(tail.substr(0, 8), std::string("ISMP\x10\0\0\0", 8));
        // Eleven characters and a NUL; the last 4 of the 16 data bytes are not compared.
        EXPECT_EQ(tail.substr(8, 12), std::string(t.in) + '\0');
        EXPECT_EQ(tail.substr(24, 8), std::string("RLNM\x32\0\0\0", 8));
        EXPECT_EQ(tail.substr(32, 2), std::string(t.reel) + '\0');
        std::vector<int64_t> numbers;
        ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(out + "/" + t.file, &numbers, &error)) << error;
        ASSERT_FALSE(numbers.empty());
        EXPECT_NEAR(static_cast<double>(numbers.front()), t.first, 3);
        EXPECT_NEAR(static_cast<double>(numbers.size()), t.frames, 2);
        // The count above shows lost frames, while this span also shows numbers that jump: 300 to
        // 360 gives 61.
        EXPECT_NEAR(static_cast<double>(numbers.back() - numbers.front() + 1), t.frames, 2);
    }
    // The whole log is compared, so an extra entry, a changed order or a bare newline fails as
    // well.
    EXPECT_EQ(ReadAll(root + "/windows/batchlog.txt"),
              "Please click the <Recapture> button to re-capture any files with errors.\r\n"
              "Capture to file: " + out + "/a.avi\r\n"
              "Settings: In: 00:00:10:00, Out: 00:00:12:00, normal speed.\r\n"
              "Message: No frames were dropped.\r\n"
              "\r\n"
              "Capture to file: " + out + "/b.avi\r\n"
              "Settings: In: 00:00:20:00, Out: 00:00:21:15, normal speed.\r\n"
              "Message: No frames were dropped.\r\n");
    // Save As wrote the first take at 15 frames a second: 61 frames at
    // 29.97 are 31 at 15.
    std::string a15;
    kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                     "stream=r_frame_rate,nb_read_frames", "-of", "compact=p=0", out + "/a15.avi"},
                    &a15);
    EXPECT_NE(a15.find("r_frame_rate=15/1"), std::string::npos) << a15;
    const size_t n = a15.find("nb_read_frames=");
    // 61 x 15 / 29.97 is about 30.5, so 30 to 32 are accepted. A missing count becomes 0 and
    // fails.
    EXPECT_NEAR(n == std::string::npos ? 0 : std::atoi(a15.c_str() + n + 15), 31, 1) << a15;
    // The library holds each capture with its 80 x 60 thumbnail.
    {
        // The variable was put back after the program started, so it is set again for this process
        // to open the library under the test's root.
        setenv("KINOVIA_ROOT", root.c_str(), 1);
        CZGallery library;
        ASSERT_EQ(library.OpenFile(std::string(GetLibraryPath()).c_str(), 0), 1);
        std::vector<std::string> filed;
        for (INT_PTR i = 0; library.GetItemArray() && i < library.GetItemArray()->GetSize(); ++i) {
            CZItem* item = library.GetItemArray()->GetAt(i);
            item->TryLoadBB();
            if (item->GetItemType() != 8192)
                continue;
            // Cuts off the scratch folder and its slash, leaving the bare file name.
            filed.push_back(std::string(item->GetFileName()).substr(out.size() + 1));
            // 4800 is 80 x 60, one byte a pixel.
            EXPECT_EQ(item->GetCacheSize(), 1064u + 4800u) << filed.back();
        }
        library.CloseStorage(1);
        library.SetDeleteFlag();
        // Order counts here: the two single captures come first, then the batch in list order, and
        // a duplicate would fail.
        EXPECT_EQ(filed, (std::vector<std::string>{"one.avi", "one.mpg", "a.avi", "b.avi"}));
        for (const auto& [name, value] : saved)
            if (name == "KINOVIA_ROOT")
                value == "\x01" ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    }
    // The reel change ejected the tape once.
    EXPECT_EQ(deck->Received().find("EJ\r"), deck->Received().rfind("EJ\r"));
    // The comparison above also holds when no eject was sent, as both searches then give npos;
    // this one requires that there was one.
    EXPECT_NE(deck->Received().find("EJ\r"), std::string::npos);
}
