// The library's own formats through zVideo... calls: AVI and WAV written
// from a host and checked by ffprobe and sox, files of ffmpeg and sox read
// as those tools see them, cue points and texts, MPEG audio, damaged files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/kernel/Memory.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/sepa/Sepa.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/suite/z32video/Z32Video.h"
#include "platform/suite/z32video/tests/HostMovie.h"
#include "tests/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using viotest::HostMovie;

// Plays the part of a host program: a HostMovie supplies pictures and sound through its callback,
// a save call writes them into a scratch folder, and the file is opened again and compared with
// what the host gave or with what an outside tool reports. The fixture starts the library before a
// test and ends it afterwards. Within a test the order matters: the save record is filled before
// the save, reads sit between a Begin and an End call, and an opened record is handed to
// zVideoFreeFileInfo at the end. Where a tool is not installed, the checks that need it are left
// out.
class BuiltinFormats : public ::testing::Test {
protected:
    void SetUp() override {
        folder = kntest::ScratchFolder("media");
        // The folder override has to stand before zVideoInit, so that the library already sees the
        // scratch folder as its own while it starts.
        kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit)),
                                    folder.c_str());
        ASSERT_EQ(zVideoInit(), 1);
    }
    // Undoes SetUp in reverse order: the library ends while the override still holds, and the
    // override is then cleared so that it does not carry over into later tests.
    void TearDown() override {
        zVideoExit();
        kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zVideoInit)),
                                    nullptr);
    }
    // Fills in dwSize and the name, which the library expects before the call. A failure is
    // reported with EXPECT, since ASSERT cannot be used in a function that returns a value; the
    // caller then gets the record as it stands and goes on. The caller owns what the record holds
    // and frees it with zVideoFreeFileInfo.
    VIOFILEINFO Open(const std::string& path) {
        VIOFILEINFO info{};
        info.dwSize = sizeof info;
        std::snprintf(info.szFileName, sizeof info.szFileName, "%s", path.c_str());
        EXPECT_EQ(zVideoGetFileInfo(&info), 1) << path;
        return info;
    }
    std::string folder;
};

// Makes a text as the save record wants it: a movable global block, passed on as its locked
// pointer. The block is zeroed and two bytes longer than the text, so the copy needs no terminator
// of its own; "A title" takes 7 bytes of a 9-byte block. The handle is not kept, because the block
// goes to the save record, which releases it.
void* LockedText(const std::string& text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 2);
    char* p = static_cast<char*>(GlobalLock(h));
    std::memcpy(p, text.data(), text.size());
    return p;
}

// Reads count sample frames from position first as interleaved 16-bit samples. It suits 16-bit
// sound, since it copies two bytes per sample: 500 stereo frames give 1000 values, or 2000 bytes.
std::vector<int16_t> ReadSamples(VIOFILEINFO& info, int first, int count) {
    void* reader = nullptr;
    EXPECT_EQ(zVideoReadAudioBegin(&info, &reader), 1);
    void* data = nullptr;
    EXPECT_EQ(zVideoReadAudio(&info, first, count, &data, reader), 1);
    std::vector<int16_t> samples(static_cast<size_t>(count) * info.wChannels);
    // The data pointer comes from the library, so the samples are copied out before the reader is
    // ended.
    std::memcpy(samples.data(), data, samples.size() * 2);
    zVideoReadAudioEnd(&info, reader);
    return samples;
}

// Takes an uncompressed movie the whole way round. Because nothing is lost in the file, pictures
// and sound are compared for equality, not for closeness.
TEST_F(BuiltinFormats, AnAviOfTheLibraryPassesFfprobeAndReadsBackExactly) {
    HostMovie host;
    host.audio = true;
    // The sound lasts as long as the pictures: 12 frames at 24 a second are half a second, and 12
    // * 44100 / 24 gives 22050 sample frames.
    host.audioFrames = 12 * 44100 / 24;
    // Saves go by a format's index, not by its id, so the index is looked up from the id first.
    VIOSAVEINFO save = host.Record(zVideoGetFormatIndex(0, VIO_ID_AVI));
    const std::string path = folder + "/movie.avi";
    std::strcpy(save.szFileName, path.c_str());
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    ASSERT_EQ(zVideoSaveVideo(nullptr, &save, host.Proc()), 1);
    zVideoFreeSaveFileInfo(&save);
    // Begin, formats, frames with their sound, then the ends.
    const std::vector<int> m = host.Messages();
    // Guards the fixed positions read below, three from the front and three from the back; a
    // shorter list would be read out of bounds.
    ASSERT_GE(m.size(), 5u);
    EXPECT_EQ(m[0], VIO_MSG_BEGIN);
    EXPECT_EQ(m[1], VIO_MSG_VIDEOFORMAT);
    EXPECT_EQ(m[2], VIO_MSG_AUDIOFORMAT);
    EXPECT_EQ(std::vector<int>(m.end() - 3, m.end()),
              (std::vector<int>{VIO_MSG_AUDIODONE, VIO_MSG_FINISHED, VIO_MSG_END}));
    // Each of the 12 pictures is asked for once and reported done once.
    EXPECT_EQ(host.Count(VIO_MSG_GETFRAME), 12);
    EXPECT_EQ(host.Count(VIO_MSG_FRAMEDONE), 12);

    VIOFILEINFO info = Open(path);
    EXPECT_EQ(info.dwFileKind, static_cast<DWORD>(VIO_ID_AVI));
    EXPECT_EQ(info.dwFrames, 12u);
    EXPECT_EQ(info.wWidth, 33);
    EXPECT_EQ(info.wHeight, 17);
    // Rates are in thousandths of a frame per second, so 24 frames a second read as 24000.
    EXPECT_EQ(info.dwRate, 24000u);
    EXPECT_EQ(info.dwAudioFrames, 22050u);
    int flags = 1;
    // No place for a reader is given here, so the reads and the End call below pass null for it as
    // well.
    ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, nullptr, 0), 1);
    for (int f = 0; f < 12; ++f) {
        LPBITMAPINFOHEADER dib = nullptr;
        ASSERT_EQ(zVideoReadVideo(&info, f, &dib, nullptr, nullptr), 1);
        for (int y = 0; y < 17; ++y)
            for (int x = 0; x < 33; ++x) {
                // The odd width puts row padding to the test: at 24 bits a row of 33 pixels takes
                // 99 bytes, and bitmap rows are padded to 100. A wrong row length would shift the
                // picture further with each row.
                BYTE want[3], got[3];
                HostMovie::Pixel(f, x, y, want);
                viotest::DibPixel(dib, x, y, got);
                ASSERT_EQ(std::memcmp(want, got, 3), 0) << f << " " << x << "," << y;
            }
    }
    EXPECT_EQ(zVideoReadVideoEnd(&info, nullptr), 1);
    // Starts in the middle of the sound, so that a reader which ignores the position is caught.
    const std::vector<int16_t> samples = ReadSamples(info, 1000, 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(samples[2 * i + 1], HostMovie::Sample(1000 + i, 1)) << i;
    zVideoFreeFileInfo(&info);

    // The skip leaves the test at once, so it comes after the library's own checks and after the
    // record is freed. Those checks count on machines without ffprobe too.
    if (!kntest::HaveTool("ffprobe")) {
        GTEST_SKIP() << "ffprobe not installed";
    }
    // The csv=p=0 form prints the bare values without a section name, which lets the whole output
    // be compared as one string.
    EXPECT_EQ(viotest::Probe({"-count_frames", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", path}),
              "rawvideo,33,17,12\n");
    EXPECT_EQ(viotest::Probe({"-select_streams", "a:0", "-show_entries",
                              "stream=codec_name,sample_rate,channels", "-of", "csv=p=0", path}),
              "pcm_s16le,44100,2\n");
}

// Writes motion JPEG, has ffmpeg decode the file, and then fetches the stored frames through
// zVideoReadCompVideo, which hands them out still compressed.
TEST_F(BuiltinFormats, ACompressedAviDecodesCleanlyAndItsFramesAreKeyFrames) {
    if (!kntest::HaveTool("ffmpeg")) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    HostMovie host;
    host.width = 64, host.height = 48, host.frames = 6;
    VIOSAVEINFO save = host.Record(zVideoGetFormatIndex(0, VIO_ID_AVI));
    // The compression is chosen in the record before zVideoGetSaveFileInfo, so that the call
    // already sees it.
    save.dwCompression = mmioFOURCC('M', 'J', 'P', 'G');
    const std::string path = folder + "/mjpg.avi";
    std::strcpy(save.szFileName, path.c_str());
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    ASSERT_EQ(zVideoSaveVideo(nullptr, &save, host.Proc()), 1);
    zVideoFreeSaveFileInfo(&save);
    std::string errors;
    // At this level ffmpeg prints errors and nothing milder, and the null output throws the
    // decoded pictures away. An exit code of 0 with no text therefore means that the file decoded
    // without complaint.
    EXPECT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "null", "-"}, &errors), 0);
    EXPECT_EQ(errors, "");
    VIOFILEINFO info = Open(path);
    EXPECT_EQ(info.dwBiCompression, mmioFOURCC('M', 'J', 'P', 'G'));
    char text[64] = {0};
    EXPECT_GT(zVideoGetMiscData(&info, VIO_MISC_COMPRESSION, text, sizeof text), 0);
    // The text is compared by its first four characters, so a description may follow the code.
    EXPECT_EQ(std::string(text).substr(0, 4), "MJPG");
    void* reader = nullptr;
    int flags = 1;
    ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
    for (int f = 0; f < 6; ++f) {
        LPBITMAPINFOHEADER frame = nullptr;
        // Starts at -1 so that a call which leaves the flag untouched fails the check. A motion
        // JPEG frame does not depend on its neighbours, which is why each one must be reported as
        // a key frame.
        int key = -1;
        ASSERT_EQ(zVideoReadCompVideo(&info, f, &frame, &key, 0, reader), 1);
        EXPECT_EQ(key, 1);
        EXPECT_EQ(frame->biCompression, mmioFOURCC('M', 'J', 'P', 'G'));
        // A loose lower bound that rules out empty frames; the exact size is up to the encoder.
        EXPECT_GT(frame->biSizeImage, 100u);
    }
    zVideoReadVideoEnd(&info, reader);
    zVideoFreeFileInfo(&info);
}

// Saves sound at half the host's rate, with one channel of 8 bits, so the save has to convert
// rate, channels and sample size in one go, and carries cue points and texts along.
TEST_F(BuiltinFormats, AWaveOfTheLibraryKeepsCuesAndTextsAndPassesSox) {
    HostMovie host;
    host.frames = 0;
    host.audio = true;
    host.audioFrames = 30000;
    VIOCUE a{1000, "intro"}, b{25000, "outro"};
    host.cues = {a, b};
    VIOSAVEINFO save = host.Record(zVideoGetFormatIndex(0, VIO_ID_WAVE));
    save.wOutChannels = 1, save.wOutBitsPerSample = 8, save.dwOutSamplesPerSec = 22050;
    // The host's 30000 sample frames at 44100 Hz become 15000 at 22050 Hz.
    save.dwAudioFrames = 15000; // frames of the output's rate
    const std::string path = folder + "/sound.wav";
    std::strcpy(save.szFileName, path.c_str());
    save.pText101 = LockedText("A title");
    save.pText102 = LockedText("A longer comment about the sound.");
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    ASSERT_EQ(zVideoSaveAudio(nullptr, &save, host.Proc()), 1);
    zVideoFreeSaveFileInfo(&save);
    // Freeing the save record releases the texts and clears their pointers, so a text block must
    // not be used or freed by the host afterwards.
    EXPECT_EQ(save.pText101, nullptr);
    EXPECT_EQ(host.Count(VIO_MSG_CUENAME), 2);

    VIOFILEINFO info = Open(path);
    EXPECT_EQ(info.dwFileKind, static_cast<DWORD>(VIO_ID_WAVE));
    EXPECT_EQ(info.wChannels, 1);
    EXPECT_EQ(info.wBitsPerSample, 8);
    EXPECT_EQ(info.dwSamplesPerSec, 22050u);
    EXPECT_EQ(info.dwAudioFrames, 15000u);
    char text[128] = {0};
    // The result counts the terminator: "A title" has 7 characters and gives 8.
    EXPECT_EQ(zVideoGetMiscData(&info, VIO_MISC_SUBJECT, text, sizeof text), 8);
    EXPECT_STREQ(text, "A title");
    // Without a buffer the call tells the size needed, again with the terminator: 33 characters
    // give 34.
    EXPECT_EQ(zVideoGetMiscData(&info, VIO_MISC_DESCRIPTION, nullptr, 0), 34);
    // Cues differ from the texts: without a buffer the answer is the number of cues, not a number
    // of bytes.
    ASSERT_EQ(zVideoGetMiscData(&info, VIO_MISC_CUES, nullptr, 0), 2);
    // The buffer holds four bytes ahead of the records, then the two cues. With a buffer the
    // result is the full size in bytes.
    std::vector<BYTE> cues(4 + 2 * sizeof(VIOCUE));
    ASSERT_EQ(zVideoGetMiscData(&info, VIO_MISC_CUES, cues.data(), static_cast<int>(cues.size())),
              static_cast<int>(cues.size()));
    VIOCUE c[2];
    // The records start at offset 4 of a byte buffer, so they are copied into a typed array before
    // their fields are read.
    std::memcpy(c, cues.data() + 4, sizeof c);
    // Positions come back as the host gave them; the change of sample rate does not touch them.
    EXPECT_EQ(c[0].dwPosition, 1000u);
    EXPECT_STREQ(c[0].szName, "intro");
    EXPECT_EQ(c[1].dwPosition, 25000u);
    EXPECT_STREQ(c[1].szName, "outro");
    zVideoFreeFileInfo(&info);

    if (!kntest::HaveTool("sox")) {
        GTEST_SKIP() << "sox not installed";
    }
    std::string out;
    // The three sox calls ask for one header value each: the rate, the number of sample frames and
    // the number of channels.
    ASSERT_EQ(kntest::RunTool({"sox", "--i", "-r", path}, &out), 0);
    EXPECT_EQ(out, "22050\n");
    ASSERT_EQ(kntest::RunTool({"sox", "--i", "-s", path}, &out), 0);
    EXPECT_EQ(out, "15000\n");
    ASSERT_EQ(kntest::RunTool({"sox", "--i", "-c", path}, &out), 0);
    EXPECT_EQ(out, "1\n");
}

// Shows both ends of the audio exchange: a host that knows just the older message still gets its
// sound written, and one that delivers nothing makes the save fail.
TEST_F(BuiltinFormats, AHostThatAnswersOnlyTheOlderAudioMessageIsServed) {
    HostMovie host;
    host.frames = 0;
    host.audio = true;
    host.audioFrames = 4410;
    host.onlyOldAudio = true;
    VIOSAVEINFO save = host.Record(zVideoGetFormatIndex(0, VIO_ID_WAVE));
    const std::string path = folder + "/old.wav";
    std::strcpy(save.szFileName, path.c_str());
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    ASSERT_EQ(zVideoSaveAudio(nullptr, &save, host.Proc()), 1);
    VIOFILEINFO info = Open(path);
    EXPECT_EQ(info.dwAudioFrames, 4410u);
    // Sample frame 100, first channel; an exact match means the older message's sound went into
    // the file unchanged.
    EXPECT_EQ(ReadSamples(info, 100, 1)[0], HostMovie::Sample(100, 0));
    zVideoFreeFileInfo(&info);
    // A host that answers with no samples at all fails the save, and no
    // file is left.
    HostMovie empty;
    // Promises 100 sample frames and then delivers none, so the failure arises during the save
    // itself and not from the record.
    empty.frames = 0;
    empty.audio = true;
    empty.audioFrames = 100;
    empty.audioWithoutSamples = true;
    save = empty.Record(zVideoGetFormatIndex(0, VIO_ID_WAVE));
    std::strcpy(save.szFileName, (folder + "/none.wav").c_str());
    EXPECT_EQ(zVideoSaveAudio(nullptr, &save, empty.Proc()), 0);
    EXPECT_FALSE(fs::exists(folder + "/none.wav"));
    // A failed save still closes with VIO_MSG_END, so a host may rely on that message to release
    // what it set up at the beginning.
    EXPECT_EQ(empty.Messages().back(), VIO_MSG_END);
}

// Key flags, sizes and offsets of the frames of an ffmpeg movie, as
// ffprobe lists its packets.
TEST_F(BuiltinFormats, AnFfmpegMovieReadsAsFfprobeSeesIt) {
    if (!kntest::HaveTool("ffmpeg") || !kntest::HaveTool("ffprobe")) {
        GTEST_SKIP() << "ffmpeg not installed";
    }
    const std::string path = folder + "/ffmpeg.avi";
    // One second of picture and tone. The options -g 5 and -bf 0 put a key frame at least every
    // five frames and leave out B-frames, so packets are stored in the order they are shown and
    // can be matched to frames by their index.
    ASSERT_EQ(kntest::RunTool({"ffmpeg",
                               "-v",
                               "error",
                               "-f",
                               "lavfi",
                               "-i",
                               "testsrc=size=96x64:rate=25:duration=1",
                               "-f",
                               "lavfi",
                               "-i",
                               "sine=frequency=440:sample_rate=22050:duration=1",
                               "-c:v",
                               "mpeg4",
                               "-g",
                               "5",
                               "-bf",
                               "0",
                               "-c:a",
                               "pcm_s16le",
                               "-shortest",
                               "-y",
                               path}),
              0);
    const std::string packets = viotest::Probe(
        {"-select_streams", "v:0", "-show_entries", "packet=size,flags", "-of", "csv=p=0", path});
    std::vector<std::pair<int, bool>> expected;
    std::istringstream lines(packets);
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        // Takes a line apart into size and key flag: "1234,K__" gives 1234 and true, "310,___"
        // gives 310 and false.
        expected.push_back({std::stoi(line.substr(0, comma)), line.find('K', comma) != std::string::npos});
    }
    VIOFILEINFO info = Open(path);
    // Has to stop the test on a mismatch, because the loop below uses the same index for the
    // movie's frames and for this list.
    ASSERT_EQ(info.dwFrames, expected.size());
    EXPECT_EQ(info.wWidth, 96);
    EXPECT_EQ(info.dwRate, 25000u);
    EXPECT_EQ(info.dwSamplesPerSec, 22050u);
    EXPECT_EQ(info.dwAudioFrames, 22050u);
    // 108: the stream's bitmap header; 109: its wave format.
    BITMAPINFOHEADER h{};
    // At least a bitmap header must come back. More is allowed, since a codec's own data may
    // follow the header.
    ASSERT_GE(zVideoGetMiscData(&info, VIO_MISC_VIDEOFORMAT, &h, sizeof h), 40);
    EXPECT_EQ(h.biWidth, 96);
    EXPECT_EQ(h.biHeight, 64);
    EXPECT_EQ(h.biCompression, mmioFOURCC('F', 'M', 'P', '4'));
    WAVEFORMATEX w{};
    // Sixteen bytes reach up to the bits per sample; a PCM format may leave out the extra size
    // field that ends WAVEFORMATEX.
    ASSERT_GE(zVideoGetMiscData(&info, VIO_MISC_AUDIOFORMAT, &w, sizeof w), 16);
    EXPECT_EQ(w.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(w.nSamplesPerSec, 22050u);
    // 121: the frame index from the first frame asked for.
    const int bytes = zVideoGetMiscData(&info, VIO_MISC_FRAMEINDEX, nullptr, 0);
    // Eight bytes lead the index and each frame takes sixteen: 25 frames make 8 + 16 * 25 = 408
    // bytes.
    ASSERT_EQ(bytes, 8 + 16 * static_cast<int>(expected.size()));
    std::vector<BYTE> index(bytes);
    // The buffer carries the question in and the answer out. Starting from frame 2 leaves out two
    // entries, so with 25 frames 23 come back, 8 + 16 * 23 = 376 bytes.
    const DWORD request[2] = {2, 100};
    std::memcpy(index.data(), request, 8);
    ASSERT_EQ(zVideoGetMiscData(&info, VIO_MISC_FRAMEINDEX, index.data(), bytes),
              8 + 16 * static_cast<int>(expected.size() - 2));
    void* reader = nullptr;
    int flags = 1;
    ASSERT_EQ(zVideoReadVideoBegin(&info, &flags, &reader, 0), 1);
    // Compares three views of each frame: the packet ffprobe listed, the frame as stored and the
    // entry in the index.
    for (size_t f = 0; f < expected.size(); ++f) {
        LPBITMAPINFOHEADER frame = nullptr;
        int key = -1;
        ASSERT_EQ(zVideoReadCompVideo(&info, static_cast<int>(f), &frame, &key, 0, reader), 1);
        EXPECT_EQ(static_cast<int>(frame->biSizeImage), expected[f].first) << f;
        EXPECT_EQ(key == 1, expected[f].second) << f;
        if (f >= 2) {
            VIOINDEXENTRY e{};
            // The entries begin with frame 2, so frame f sits at 8 + 16 * (f - 2): frame 2 at
            // offset 8, frame 5 at offset 56.
            std::memcpy(&e, index.data() + 8 + 16 * (f - 2), sizeof e);
            EXPECT_EQ(static_cast<int>(e.dwSize), expected[f].first);
            EXPECT_EQ(e.dwKeyFrame == 1, expected[f].second);
        }
        LPBITMAPINFOHEADER decoded = nullptr;
        // The same reader gives the stored frame and the decoded picture in turn, so neither kind
        // of read may upset the other.
        ASSERT_EQ(zVideoReadVideo(&info, static_cast<int>(f), &decoded, nullptr, reader), 1);
        EXPECT_EQ(decoded->biWidth, 96);
    }
    zVideoReadVideoEnd(&info, reader);
    // More than the eight leading bytes means that the audio index has entries.
    ASSERT_GT(zVideoGetMiscData(&info, VIO_MISC_AUDIOINDEX, nullptr, 0), 8);
    zVideoFreeFileInfo(&info);
}

// Lets ffmpeg decode each file to raw 16-bit samples and holds the library's reading against that,
// so the expected length comes from a real decode and not from the half second asked for.
TEST_F(BuiltinFormats, SoundFilesOfSoxAndFfmpegReadAsTheyDecode) {
    if (!kntest::HaveTool("sox") || !kntest::HaveTool("ffmpeg")) {
        GTEST_SKIP() << "sox or ffmpeg not installed";
    }
    struct Case {
        std::string name;
        std::vector<std::string> make;
        int tolerance; // sample frames the length may differ by
    };
    // OUT stands for the path, which is known when the test runs. A tolerance of 0 also turns on
    // the comparison of the samples; the MPEG file may be off by 1152 sample frames, the length of
    // one Layer II frame.
    const std::vector<Case> cases = {
        {"sox.wav",
         {"sox", "-n", "-r", "32000", "-c", "2", "-b", "16", "OUT", "synth", "0.5", "sine", "300"},
         0},
        {"adpcm.wav",
         {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=300:sample_rate=22050:duration=0.5",
          "-c:a", "adpcm_ima_wav", "-y", "OUT"},
         0},
        {"layer2.mp2",
         {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=0.5",
          "-c:a", "mp2", "-y", "OUT"},
         1152},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/" + c.name;
        std::vector<std::string> make = c.make;
        for (std::string& a : make)
            if (a == "OUT")
                a = path;
        ASSERT_EQ(kntest::RunTool(make), 0) << c.name;
        std::string raw;
        ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"}, &raw), 0);
        VIOFILEINFO info = Open(path);
        ASSERT_EQ(info.wHasAudio, 1) << c.name;
        // Two bytes per sample, then one sample per channel: half a second of stereo at 32000 Hz
        // is 64000 bytes, and 64000 / 2 / 2 gives 16000 sample frames.
        const int frames = static_cast<int>(raw.size() / 2 / info.wChannels);
        EXPECT_NEAR(static_cast<int>(info.dwAudioFrames), frames, c.tolerance) << c.name;
        // MPEG decoders may round differently, so that file is compared by its length alone.
        if (c.tolerance == 0) {
            const std::vector<int16_t> ours = ReadSamples(info, 0, frames);
            EXPECT_EQ(std::memcmp(ours.data(), raw.data(), raw.size()), 0) << c.name;
        }
        zVideoFreeFileInfo(&info);
    }
}

// The frame of the host movie that a decoded picture is closest to.
int NearestHostFrame(const BITMAPINFOHEADER* dib, int width, int height, int frames) {
    int best = -1;
    // Larger than any sum that can arise here, so the first frame replaces it; with no frames at
    // all the result stays -1. A 64 x 48 picture gives at most 768 * 3 * 255 = 587520.
    double bestDiff = 1e18;
    for (int f = 0; f < frames; ++f) {
        double diff = 0;
        // Every second row and column is enough to tell the frames apart and costs a quarter of
        // the work.
        for (int y = 0; y < height; y += 2)
            for (int x = 0; x < width; x += 2) {
                BYTE want[3], got[3];
                HostMovie::Pixel(f, x, y, want);
                viotest::DibPixel(dib, x, y, got);
                for (int c = 0; c < 3; ++c)
                    diff += std::abs(want[c] - got[c]);
            }
        // Strictly smaller, so on a tie the earlier frame stays.
        if (diff < bestDiff) {
            bestDiff = diff;
            best = f;
        }
    }
    return best;
}

// A saving host's time code and reel end the file it writes (the AVI's
// "ISMP" and "RLNM" chunks, the MPEG file's private packet) and come back
// as misc data 114 and 115; a host that gives none leaves the file as it
// was.
TEST_F(BuiltinFormats, AHostsTimeCodeAndReelAreWrittenAndReadBackAsMiscData) {
    // The lengths are given because the records contain zero bytes, where a plain string would
    // end. Four bytes hold the hours, lowest first, followed by minutes, seconds and frames: 0A,
    // 00, 3B, 1C read as 10:00:59 and frame 28. The eighth byte, 1, marks drop frame, which the
    // text shows by a dot before the frames.
    const std::string ndf("\x01\0\0\0\x02\x03\x04", 7), df("\x0A\0\0\0\x00\x3B\x1C\x01", 8);
    struct Case {
        const char* name;
        DWORD format;
        const char* file;
        std::string timeCode, reel;
        const char* text; // what the file holds for the time code
    } cases[] = {
        {"avi, a 7-byte record", VIO_ID_AVI, "tags.avi", ndf, "Reel A", "01:02:03:04"},
        {"avi, drop frame", VIO_ID_AVI, "df.avi", df, std::string(60, 'r'), "10:00:59.28"},
        {"avi, reel only", VIO_ID_AVI, "reel.avi", "", "B", ""},
        {"avi, none", VIO_ID_AVI, "none.avi", "", "", ""},
        {"mpeg", VIO_ID_MPEG, "tags.m1v", ndf, "Reel A", "01:02:03:04"},
        {"mpeg, none", VIO_ID_MPEG, "none.m1v", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostMovie host;
        // A size and a rate that the MPEG encoder accepts as well, so one host serves both
        // formats.
        host.width = 32, host.height = 16, host.frames = 3, host.rate = 25000;
        host.timeCode = c.timeCode, host.reel = c.reel;
        VIOSAVEINFO save = host.Record(zVideoGetFormatIndex(0, c.format));
        const std::string path = folder + "/" + c.file;
        std::strcpy(save.szFileName, path.c_str());
        ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
        ASSERT_EQ(zVideoSaveVideo(nullptr, &save, host.Proc()), 1);
        zVideoFreeSaveFileInfo(&save);
        // The host is asked once for each, also in the cases where it has nothing to give.
        EXPECT_EQ(host.Count(VIO_MSG_TIMECODE), 1);
        EXPECT_EQ(host.Count(VIO_MSG_REELNAME), 1);

        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A reel name is cut to the 50 bytes of its field, so the name of 60 letters is expected
        // back as 50.
        std::string reel = c.reel.substr(0, 50);
        if (c.format == VIO_ID_AVI) {
            // The chunks close the only RIFF, whose size covers them.
            std::string tail;
            // The chunk's length is 16, stored lowest byte first. The 11 characters of
            // "01:02:03:04" are filled up with five zeros.
            if (*c.text)
                tail += std::string("ISMP\x10\0\0\0", 8) + c.text + std::string(16 - std::strlen(c.text), '\0');
            // A fixed field of 50 bytes: "Reel A" is followed by 44 zeros, while a name of 50
            // letters fills it without a terminator.
            if (!reel.empty())
                tail += std::string("RLNM\x32\0\0\0", 8) + reel + std::string(50 - reel.size(), '\0');
            // Keeps the subtraction below from wrapping round, as both sizes are unsigned.
            ASSERT_GT(bytes.size(), tail.size());
            EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
            DWORD riff = 0;
            // The size at offset 4 does not count the tag and itself, hence the 8 added below. If
            // the chunks were appended without raising it, the sum would fall short of the file's
            // length.
            std::memcpy(&riff, bytes.data() + 4, 4);
            EXPECT_EQ(riff + 8, bytes.size());
        } else {
            // Compares two yes-or-no answers: the packet must be there with a time code and absent
            // without one.
            EXPECT_EQ(bytes.find("SEPA") != std::string::npos, *c.text != 0);
        }

        VIOFILEINFO info = Open(path);
        BYTE record[8] = {}, name[50] = {};
        if (*c.text) {
            ASSERT_EQ(zVideoGetMiscData(&info, VIO_MISC_TIMECODE, record, sizeof record), 8);
            std::string want = c.timeCode;
            // A record given with 7 bytes comes back with 8, the missing drop-frame byte being
            // zero.
            want.resize(8, '\0');
            EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 8), want);
        } else {
            EXPECT_EQ(zVideoGetMiscData(&info, VIO_MISC_TIMECODE, record, sizeof record), 0);
        }
        if (!reel.empty()) {
            ASSERT_EQ(zVideoGetMiscData(&info, VIO_MISC_REELNAME, name, sizeof name), 50);
            // The name may fill its field without a terminator, so its length is looked for within
            // the 50 bytes.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(name), strnlen(reinterpret_cast<char*>(name), 50)), reel);
        } else {
            EXPECT_EQ(zVideoGetMiscData(&info, VIO_MISC_REELNAME, name, sizeof name), 0);
        }
        // The pictures are all there still.
        EXPECT_EQ(info.dwFrames, 3u);
        zVideoFreeFileInfo(&info);
    }
    // Another reader must still count three frames in the file that has both chunks, with the
    // longest reel name.
    if (kntest::HaveTool("ffprobe"))
        EXPECT_EQ(viotest::Probe({"-count_frames", "-select_streams", "v:0", "-show_entries",
                                  "stream=nb_read_frames", "-of", "csv=p=0", folder + "/df.avi"}),
                  "3\n");
}

TEST_F(BuiltinFormats, MpegVideoIsWrittenWithItsGopLengthAndReadBackFrameByFrame) {
    HostMovie host;
    host.width = 64, host.height = 48, host.frames = 12, host.rate = 25000;
    const int format = zVideoGetFormatIndex(0, VIO_ID_MPEG);
    ASSERT_GE(format, 0);
    VIOSAVEINFO save = host.Record(format);
    const std::string path = folder + "/movie.m1v";
    std::strcpy(save.szFileName, path.c_str());
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    // The encoder's options appear in the record through zVideoGetSaveFileInfo, so they can be
    // changed between that call and the save, and not earlier.
    auto* options = static_cast<VIOMPEGVIDEOOPTIONS*>(save.pPrivate);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->dwSize, sizeof *options);
    options->dwGopLength = 5;
    ASSERT_EQ(zVideoSaveVideo(nullptr, &save, host.Proc()), 1);
    EXPECT_EQ(host.Count(VIO_MSG_GETFRAME), 12);
    EXPECT_EQ(host.Count(VIO_MSG_FRAMEDONE), 12);
    const std::vector<int> m = host.Messages();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m.front(), VIO_MSG_BEGIN);
    EXPECT_EQ(std::vector<int>(m.end() - 2, m.end()), (std::vector<int>{VIO_MSG_FINISHED, VIO_MSG_END}));

    // Groups of pictures of the length asked for.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    sepa::VideoScan scan;
    ASSERT_TRUE(sepa::ScanVideo(bytes.data(), bytes.size(), scan));
    EXPECT_EQ(scan.frames, 12);
    // Twelve frames in groups of five make three groups, which start at frames 0, 5 and 10; the
    // last one is short.
    ASSERT_EQ(scan.gops.size(), 3u);
    for (size_t g = 0; g < scan.gops.size(); ++g)
        EXPECT_EQ(scan.gops[g].firstFrame, static_cast<int>(g) * 5);

    VIOFILEINFO info = Open(path);
    EXPECT_EQ(info.dwFileKind, static_cast<DWORD>(VIO_ID_MPEG));
    EXPECT_EQ(info.wHasVideo, 1);
    EXPECT_EQ(info.wHasAudio, 0);
    EXPECT_EQ(info.dwFrames, 12u);
    EXPECT_EQ(info.wWidth, 64);
    EXPECT_EQ(info.wHeight, 48);
    EXPECT_EQ(info.dwRate, 25000u);
    ASSERT_EQ(zVideoReadVideoBegin(&info, nullptr, nullptr, 0), 1);
    // In order, then back and forth across the groups.
    for (int f : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 7, 2, 11, 5, 4}) {
        LPBITMAPINFOHEADER dib = nullptr;
        ASSERT_EQ(zVideoReadVideo(&info, f, &dib, nullptr, nullptr), 1) << f;
        ASSERT_EQ(dib->biWidth, 64);
        ASSERT_EQ(dib->biHeight, 48);
        ASSERT_EQ(dib->biBitCount, 24);
        // The encoding loses detail, so the picture is not compared exactly. It must be closer to
        // its own host frame than to the other eleven, which shows a read that lands on a
        // neighbour.
        EXPECT_EQ(NearestHostFrame(dib, 64, 48, 12), f);
    }
    LPBITMAPINFOHEADER dib = nullptr;
    // Frames count from 0, so 12 is the first one past the end and must be refused.
    EXPECT_EQ(zVideoReadVideo(&info, 12, &dib, nullptr, nullptr), 0) << "past the end";
    EXPECT_EQ(zVideoReadVideoEnd(&info, nullptr), 1);
    void* reader = nullptr;
    EXPECT_EQ(zVideoReadAudioBegin(&info, &reader), 0) << "no sound in a video stream";
    zVideoFreeFileInfo(&info);
    zVideoFreeSaveFileInfo(&save);

    // Sizes the encoder cannot take and rates MPEG-1 has no code for are refused.
    for (auto [w, h, rate] : {std::tuple{33, 17, 25000u}, std::tuple{64, 48, 12000u}}) {
        // Each pair breaks one rule and keeps the other: 33 x 17 comes with a good rate, 12 frames
        // a second with a good size.
        HostMovie other;
        other.width = w, other.height = h, other.rate = rate;
        VIOSAVEINFO bad = other.Record(format);
        std::strcpy(bad.szFileName, (folder + "/refused.m1v").c_str());
        // Filling in the record still succeeds; the refusal comes from the save.
        ASSERT_EQ(zVideoGetSaveFileInfo(&bad), 1);
        EXPECT_EQ(zVideoSaveVideo(nullptr, &bad, other.Proc()), 0);
        // The code starts at 0 and the places for the other details are null, as the number alone
        // is wanted.
        int code = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(code, 3200);
        EXPECT_FALSE(fs::exists(folder + "/refused.m1v"));
        zVideoFreeSaveFileInfo(&bad);
    }
    // A stream without sound does not take a save with sound.
    HostMovie sound;
    // Size and rate are ones the encoder takes, so the sound is the one thing left to refuse, and
    // it has an error code of its own.
    sound.width = 64, sound.height = 48, sound.rate = 25000;
    sound.audio = true;
    sound.audioFrames = 12 * 44100 / 25;
    VIOSAVEINFO withSound = sound.Record(format);
    std::strcpy(withSound.szFileName, (folder + "/refused.m1v").c_str());
    ASSERT_EQ(zVideoGetSaveFileInfo(&withSound), 1);
    EXPECT_EQ(zVideoSaveVideo(nullptr, &withSound, sound.Proc()), 0);
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, 4030);
    zVideoFreeSaveFileInfo(&withSound);
    if (kntest::HaveTool("ffprobe"))
        EXPECT_EQ(viotest::Probe({"-count_frames", "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                                  "-of", "csv=p=0", path}),
                  "mpeg1video,64,48,12\n");
}

// Writes one good file of each kind, spoils it in twelve ways and reads what is left. A spoiled
// file may open or not; what counts is that a refusal leaves an error code and that reading does
// not crash.
TEST_F(BuiltinFormats, DamagedMoviesAndSoundsGiveErrors) {
    HostMovie host;
    host.width = 16, host.height = 8, host.frames = 4;
    host.audio = true;
    host.audioFrames = 4 * 44100 / 24;
    VIOSAVEINFO save = host.Record(zVideoGetFormatIndex(0, VIO_ID_AVI));
    const std::string good = folder + "/good.avi";
    std::strcpy(save.szFileName, good.c_str());
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    ASSERT_EQ(zVideoSaveVideo(nullptr, &save, host.Proc()), 1);
    zVideoFreeSaveFileInfo(&save);
    HostMovie sound;
    sound.frames = 0;
    sound.audio = true;
    sound.audioFrames = 5000;
    save = sound.Record(zVideoGetFormatIndex(0, VIO_ID_WAVE));
    std::strcpy(save.szFileName, (folder + "/good.wav").c_str());
    ASSERT_EQ(zVideoSaveAudio(nullptr, &save, sound.Proc()), 1);
    HostMovie mpeg;
    mpeg.width = 32, mpeg.height = 16, mpeg.frames = 6;
    save = mpeg.Record(zVideoGetFormatIndex(0, VIO_ID_MPEG));
    std::strcpy(save.szFileName, (folder + "/good.m1v").c_str());
    ASSERT_EQ(zVideoGetSaveFileInfo(&save), 1);
    ASSERT_EQ(zVideoSaveVideo(nullptr, &save, mpeg.Proc()), 1);
    zVideoFreeSaveFileInfo(&save);
    for (const std::string name : {"good.avi", "good.wav", "good.m1v"}) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        // Variants 0 to 5 cut the file short: of 6000 bytes, variant 0 keeps 10 and variant 5
        // keeps 5010. Variants 6 to 11 overwrite every 37th byte within the first 400, variant 6
        // at 46, 83, 120 and so on. These leave the first 46 bytes alone, so the file is still
        // recognised and the damage reaches the fields behind.
        for (int variant = 0; variant < 12; ++variant) {
            std::vector<char> bad = bytes;
            if (variant < 6)
                bad.resize(bad.size() * variant / 6 + 10);
            else // flipped sizes and counts
                for (size_t i = 4 + variant * 7; i < std::min<size_t>(bad.size(), 400); i += 37)
                    bad[i] = static_cast<char>(0xFF);
            const std::string path = folder + "/bad_" + name;
            std::ofstream(path, std::ios::binary).write(bad.data(), bad.size());
            // Filled in by hand instead of through Open, which would count a refused file as a
            // failure.
            VIOFILEINFO info{};
            info.dwSize = sizeof info;
            std::strcpy(info.szFileName, path.c_str());
            if (zVideoGetFileInfo(&info) <= 0) {
                int code = 0;
                c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
                EXPECT_NE(code, 0);
                continue;
            }
            // What is left reads without harm: every frame and the sound.
            if (info.wHasVideo && zVideoReadVideoBegin(&info, nullptr, nullptr, 0) > 0) {
                // A damaged header may claim a huge number of frames, so the loop is capped at 50.
                for (int f = 0; f < static_cast<int>(std::min<DWORD>(info.dwFrames, 50)); ++f) {
                    LPBITMAPINFOHEADER dib = nullptr;
                    // The result is ignored on purpose: a spoiled frame may fail to read.
                    zVideoReadVideo(&info, f, &dib, nullptr, nullptr);
                }
                zVideoReadVideoEnd(&info, nullptr);
            }
            void* reader = nullptr;
            // The End call belongs to a Begin that succeeded, so both stay inside this condition.
            if (info.wHasAudio && zVideoReadAudioBegin(&info, &reader) > 0) {
                void* data = nullptr;
                zVideoReadAudio(&info, 0, static_cast<int>(std::min<DWORD>(info.dwAudioFrames, 10000)), &data,
                                reader);
                zVideoReadAudioEnd(&info, reader);
            }
            zVideoFreeFileInfo(&info);
        }
    }
    VIOFILEINFO missing{};
    missing.dwSize = sizeof missing;
    std::strcpy(missing.szFileName, (folder + "/nothing.avi").c_str());
    // A file that is not there gives the plain result 0.
    EXPECT_EQ(zVideoGetFileInfo(&missing), 0);
}

} // namespace
