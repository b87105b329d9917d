// Reading and saving documents through the video file library, on files
// made by sox and ffmpeg and on damaged files made by the tests.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "audioeditor/core/AEFileIO.h"
#include "audioeditor/core/AEVideoLib.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "platform/base/Bytes.h"
#include "platform/suite/z32video/Z32Video.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<BYTE> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PCM wave file with a "cue " chunk that claims `claimed` points and
// holds `held` of them.
std::vector<BYTE> WaveWithCues(int frames, DWORD claimed, int held) {
    std::vector<BYTE> data(static_cast<size_t>(frames) * 2);
    // Each 16-bit sample holds its own frame number, low byte first.
    for (int i = 0; i < frames; ++i)
        data[2 * i] = static_cast<BYTE>(i), data[2 * i + 1] = static_cast<BYTE>(i >> 8);
    std::vector<BYTE> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // The format body: PCM, one channel, 8000 Hz, 16000 bytes a second, 2 bytes a frame, 16 bits.
    kn::AppendLe32(file, 16);
    kn::AppendLe16(file, 1);
    kn::AppendLe16(file, 1);
    kn::AppendLe32(file, 8000);
    kn::AppendLe32(file, 16000);
    kn::AppendLe16(file, 2);
    kn::AppendLe16(file, 16);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    kn::AppendLe32(file, static_cast<DWORD>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), {'c', 'u', 'e', ' '});
    // The chunk size follows the 24-byte records really held plus the count field, while the count
    // itself is the claimed one. The file's structure stays sound even when the count is false.
    kn::AppendLe32(file, static_cast<DWORD>(4 + 24 * held));
    kn::AppendLe32(file, claimed);
    for (int i = 0; i < held; ++i) {
        // A record is an id from 1, a position, the chunk name, two zero offsets and the sample
        // offset. The remainder keeps positions inside the sound when there are more cues than
        // frames.
        kn::AppendLe32(file, static_cast<DWORD>(i + 1));
        kn::AppendLe32(file, static_cast<DWORD>(i % frames));
        file.insert(file.end(), {'d', 'a', 't', 'a'});
        kn::AppendLe32(file, 0);
        kn::AppendLe32(file, 0);
        kn::AppendLe32(file, static_cast<DWORD>(i % frames));
    }
    const DWORD riff = static_cast<DWORD>(file.size() - 8);
    std::memcpy(file.data() + 4, &riff, 4);
    return file;
}

// Runs the real video library around each test, with a scratch folder for its files. Documents are
// freed before the library is shut down, and AEVideo is pointed back at the real library in case a
// test replaced it.
class Files : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        ASSERT_GT(zVideoInit(), 0);
        folder = kntest::ScratchFolder("sounds");
    }
    void TearDown() override {
        AEFreeDocSlots();
        AEInitDocSlots();
        AEVideo = &AERealVideoLibrary;
        zVideoExit();
        CoreTest::TearDown();
    }
    // A document read from a file as opening does; 0 when the library
    // refuses the file or the sound cannot be read.
    int Open(const std::string& path) {
        // The order matters: the file record is filled first, because AELoadAudio takes the format
        // and length from it, and texts and cues come last, for a document that has its sound.
        // Each failure after the slot is taken frees it again, so a refused file leaves no
        // document behind.
        const int slot = AENewDocSlot(0, 0, path.c_str());
        if (!slot)
            return 0;
        AEDocSlot& d = AEDocSlots[slot];
        d.fileInfo = VIOFILEINFO{};
        // The structure carries its own size, set before the library is asked to fill it.
        d.fileInfo.dwSize = sizeof d.fileInfo;
        std::snprintf(d.fileInfo.szFileName, sizeof d.fileInfo.szFileName, "%s", path.c_str());
        if (AEVideo->GetFileInfo(&d.fileInfo) < 1 || !d.fileInfo.wHasAudio) {
            AEFreeDocSlot(slot);
            return 0;
        }
        d.fileInfoValid = 1;
        d.buffer = AELoadAudio(slot);
        if (!d.buffer) {
            AEFreeDocSlot(slot);
            return 0;
        }
        AEReadFileTexts(slot);
        AEReadCues(&d.fileInfo, slot);
        return slot;
    }
    std::string folder;
};

TEST_F(Files, SoundsFromSoxAreReadSampleForSample) {
    if (!kntest::HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    struct Case {
        int rate, channels, bits;
    };
    const Case cases[] = {{8000, 1, 8}, {11025, 2, 8}, {22050, 1, 16}, {44100, 2, 16}, {48000, 2, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels, " << c.bits << " bits");
        const std::string path = folder + "/tone" + std::to_string(c.rate) + ".wav";
        ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", std::to_string(c.rate), "-c", std::to_string(c.channels), "-b",
                                   std::to_string(c.bits), path, "synth", "0.7", "sine", "300-2000", "sine", "440"}),
                  0);
        std::string raw;
        // sox writes the same samples without a header, which gives the expected bytes
        // independently of the library under test.
        ASSERT_EQ(kntest::RunTool({"sox", path, "-t", "raw", "-"}, &raw), 0);
        const int slot = Open(path);
        ASSERT_GT(slot, 0);
        const AEBufferRec* b = AEBuffer(AEDocSlots[slot].buffer);
        EXPECT_EQ(b->format.wf.nSamplesPerSec, static_cast<DWORD>(c.rate));
        EXPECT_EQ(b->format.wf.nChannels, c.channels);
        EXPECT_EQ(b->format.wBitsPerSample, c.bits);
        const std::vector<BYTE> samples = BufferBytes(AEDocSlots[slot].buffer);
        // This has to be an ASSERT: memcmp below reads raw.size() bytes from both blocks.
        ASSERT_EQ(samples.size(), raw.size());
        EXPECT_TRUE(std::memcmp(samples.data(), raw.data(), raw.size()) == 0);
    }
}

TEST_F(Files, TheSoundOfMoviesAndMpegAudio) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string avi = folder + "/clip.avi", mp2 = folder + "/clip.mp2";
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=s=64x48:d=1:r=10", "-f",
                               "lavfi", "-i", "sine=f=440:sample_rate=22050:d=1", "-c:v", "mjpeg", "-c:a",
                               "pcm_s16le", "-ac", "2", "-shortest", avi}),
              0);
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=f=440:sample_rate=32000:d=1",
                               "-c:a", "mp2", "-b:a", "128k", mp2}),
              0);
    for (const std::string& path : {avi, mp2}) {
        SCOPED_TRACE(path);
        std::string raw;
        // ffmpeg decodes the same file to 16-bit little-endian samples as the reference.
        ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-"}, &raw), 0);
        const int slot = Open(path);
        ASSERT_GT(slot, 0);
        const std::vector<BYTE> samples = BufferBytes(AEDocSlots[slot].buffer);
        ASSERT_EQ(samples.size(), raw.size());
        // PCM is copied; the MPEG decoders may differ by one step.
        int worst = 0;
        for (size_t i = 0; i + 1 < raw.size(); i += 2) {
            const int ours = static_cast<SHORT>(samples[i] | (samples[i + 1] << 8));
            // The characters of raw may be signed, so each goes through BYTE first. Without that,
            // a low byte of 0x80 or more would extend its sign over the high byte.
            const int theirs = static_cast<SHORT>(static_cast<BYTE>(raw[i]) | (static_cast<BYTE>(raw[i + 1]) << 8));
            worst = std::max(worst, std::abs(ours - theirs));
        }
        EXPECT_LE(worst, path == avi ? 0 : 1);
    }
}

TEST_F(Files, ASavedWaveIsReadBySoxAndKeepsItsCuePoints) {
    if (!kntest::HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string source = folder + "/source.wav", target = folder + "/saved.wav";
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "22050", "-c", "2", "-b", "16", source, "synth", "0.5", "pinknoise"}),
              0);
    const int slot = Open(source);
    ASSERT_GT(slot, 0);
    AEDocSlot& d = AEDocSlots[slot];
    ASSERT_EQ(AEGrowCues(slot, 100), 1);
    for (int i = 0; i < 100; ++i) {
        // The last cue is at 9900, inside the 11025 frames that half a second at 22050 Hz gives.
        d.cuePos[i] = i * 100;
        std::snprintf(d.cueNames[i], AE_CUE_NAME, "cue number %d", i);
    }
    d.cueCount = 100;
    VIOSAVEINFO info{};
    // The record is filled twice: once so the library can be asked about the chosen format, and
    // again with 1 after it has answered. File name and wHasVideo are set after the second fill,
    // so that it cannot overwrite them.
    AEFillSaveRecord(slot, &info, 0);
    info.dwFormat = static_cast<DWORD>(zVideoGetFormatIndex(0, AE_FORMAT_WAVE));
    ASSERT_GT(zVideoGetSaveFileInfo(&info), 0);
    AEFillSaveRecord(slot, &info, 1);
    std::snprintf(info.szFileName, sizeof info.szFileName, "%s", target.c_str());
    info.wHasVideo = 0;
    AESetSaveSlot(slot);
    ASSERT_EQ(AERunSave(&info), 1);
    zVideoFreeSaveFileInfo(&info);

    std::string described;
    ASSERT_EQ(kntest::RunTool({"sox", "--i", target}, &described), 0);
    EXPECT_NE(described.find("Sample Rate    : 22050"), std::string::npos) << described;
    EXPECT_NE(described.find("Channels       : 2"), std::string::npos);
    std::string before, after;
    ASSERT_EQ(kntest::RunTool({"sox", source, "-t", "raw", "-"}, &before), 0);
    ASSERT_EQ(kntest::RunTool({"sox", target, "-t", "raw", "-"}, &after), 0);
    // Comparing what sox reads from both files checks the samples without using the editor's own
    // reader.
    EXPECT_EQ(before, after);

    const int back = Open(target);
    ASSERT_GT(back, 0);
    ASSERT_EQ(AEDocSlots[back].cueCount, 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(AEDocSlots[back].cuePos[i], i * 100);
        EXPECT_EQ(std::string(AEDocSlots[back].cueNames[i]), "cue number " + std::to_string(i));
    }
}

TEST_F(Files, AtMost1024CuePointsAreTaken) {
    const std::string many = folder + "/many.wav", lying = folder + "/lying.wav";
    // One cue more than the limit is really held. Position equals index here because 1025 is below
    // the 2000 frames, so the last one kept is 1023.
    WriteAll(many, WaveWithCues(2000, 1025, 1025));
    // 2^30 records of 24 bytes would wrap to 0 in 32 bits, so a size worked out from the claimed
    // count would be useless.
    WriteAll(lying, WaveWithCues(2000, 1u << 30, 3));
    int slot = Open(many);
    ASSERT_GT(slot, 0);
    EXPECT_EQ(AEDocSlots[slot].cueCount, 1024);
    EXPECT_EQ(AEDocSlots[slot].cuePos[1023], 1023);
    slot = Open(lying);
    ASSERT_GT(slot, 0) << "the sound is good; the cue list is not";
    EXPECT_LE(AEDocSlots[slot].cueCount, 3);
}

// A library whose files claim cue counts no real file holds.
int gClaimed = 0;
// Answers in two steps: a null buffer asks for the count, a second call has the buffer filled.
// Items other than 111 have no data.
int ClaimingMiscData(LPVIOFILEINFO, int item, void* buffer, int size) {
    if (item != 111)
        return 0;
    if (!buffer)
        return gClaimed;
    // Fills what it was given, as a library that believes its count would.
    std::memset(buffer, 0, static_cast<size_t>(size));
    BYTE* records = static_cast<BYTE*>(buffer) + 4;
    // Records of 68 bytes, a 4-byte position and a 64-byte name, follow 4 leading bytes that stay
    // 0. The bound admits whole records: 344 bytes hold 4 + 5 x 68, so five.
    for (int i = 0; (i + 1) * 68 + 4 <= size; ++i) {
        records[i * 68] = static_cast<BYTE>(i);
        std::memset(records + i * 68 + 4, 'n', 64); // no terminator
    }
    return size;
}

TEST_F(Files, ACueCountClaimedByTheLibraryIsCappedBeforeItSizesAnything) {
    AEVideoLibrary library = AERealVideoLibrary;
    library.GetMiscData = ClaimingMiscData;
    AEVideo = &library;
    const int slot = AENewDocSlot(0, 0, "/x.wav");
    // 0x7FFFFFFF x 68 does not fit in an int, so the cap has to come before the multiplication;
    // 1024 cues need 4 + 1024 x 68 = 69636 bytes. The negative count must end as 0 cues.
    for (int claimed : {1 << 30, 0x7FFFFFFF, 1025, 5, -3}) {
        SCOPED_TRACE(claimed);
        gClaimed = claimed;
        AEReadCues(&AEDocSlots[slot].fileInfo, slot);
        EXPECT_EQ(AEDocSlots[slot].cueCount, std::clamp(claimed, 0, 1024));
        if (claimed > 0) {
            EXPECT_EQ(std::strlen(AEDocSlots[slot].cueNames[0]), 63u) << "a name is ended in its 64 bytes";
        }
    }
    // The replacement is a local, so the pointer has to leave it before the test returns; TearDown
    // would come too late.
    AEVideo = &AERealVideoLibrary;
}

TEST_F(Files, TakingCueRecordsNeverReadsPastTheBlock) {
    const int slot = AENewDocSlot(0, 0, "/x.wav");
    // The block has room for three whole records and 10 bytes of a fourth, which must not be
    // taken. A block of 3 bytes is too short even for the leading 4 and gives 0, and a count below
    // what the block holds is the limit. With all bytes equal, the position reads the same in
    // either byte order.
    std::vector<BYTE> block(4 + 68 * 3 + 10, 0x41);
    EXPECT_EQ(AETakeCueRecords(slot, block.data(), block.size(), 1000), 3);
    EXPECT_EQ(AETakeCueRecords(slot, block.data(), 3, 1000), 0);
    EXPECT_EQ(AETakeCueRecords(slot, block.data(), block.size(), 2), 2);
    EXPECT_EQ(AEDocSlots[slot].cuePos[0], 0x41414141);
}

TEST_F(Files, DamagedWavesGiveTheirMessageNeverACrash) {
    if (!kntest::HaveTool("sox"))
        GTEST_SKIP() << "sox is not installed";
    const std::string good = folder + "/good.wav";
    ASSERT_EQ(kntest::RunTool({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", good, "synth", "0.2", "sine", "500"}),
              0);
    const std::vector<BYTE> bytes = ReadAll(good);
    // The fixed seed damages the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(3);
    int opened = 0, refused = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<BYTE> damaged = bytes;
        if (round < 20) {
            // The first 20 rounds cut the file to 0, 3, 6 and up to 57 bytes, so the end falls in
            // the header or shortly after it.
            damaged.resize(static_cast<size_t>(round) * 3); // cut
        } else {
            // The other rounds overwrite one to seven bytes among the first 80, where the header
            // fields are. A new byte may equal the old one or not matter, so such a file may still
            // open.
            for (int flips = 0; flips < 1 + round % 7; ++flips)
                damaged[random() % std::min<size_t>(damaged.size(), 80)] = static_cast<BYTE>(random());
        }
        const std::string path = folder + "/damaged" + std::to_string(round) + ".wav";
        WriteAll(path, damaged);
        const int slot = Open(path);
        if (slot) {
            ++opened;
            const AEBufferRec* b = AEBuffer(AEDocSlots[slot].buffer);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->format.wBitsPerSample == 8 || b->format.wBitsPerSample == 16);
            AEDiscardDoc(slot);
        } else {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
    // Opened documents are discarded and refused ones freed by Open, so a slot lost on either way
    // would show here.
    EXPECT_EQ(AEDocCount, 0);
}

TEST_F(Files, ARecordOfAWidthTheEditorCannotHoldIsRefused) {
    const int slot = AENewDocSlot(0, 0, "/x.wav");
    AEDocSlot& d = AEDocSlots[slot];
    // The record is filled by hand, as no file exists. First the channel count is out of range,
    // then with two channels the width of 24 bits; each refusal shows one box.
    d.fileInfo.wChannels = 6;
    d.fileInfo.wBitsPerSample = 16;
    d.fileInfo.dwSamplesPerSec = 8000;
    d.fileInfo.dwAudioFrames = 100;
    EXPECT_EQ(AELoadAudio(slot), 0);
    d.fileInfo.wChannels = 2;
    d.fileInfo.wBitsPerSample = 24;
    EXPECT_EQ(AELoadAudio(slot), 0);
    EXPECT_EQ(Boxes().size(), 2u);
}

TEST_F(Files, LyingPreviewPicturesAreRefused) {
    // A good 8-bit picture of 4 x 2 pixels with a 2-colour table.
    std::vector<BYTE> good(40 + 2 * 4 + 4 * 2, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 4;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biClrUsed = 2;
    std::memcpy(good.data(), &h, sizeof h);
    EXPECT_EQ(AECheckPreviewBitmap(good.data(), good.size()), 0);
    struct Case {
        const char* what;
        void (*spoil)(BITMAPINFOHEADER&);
        int code;
    };
    // Code 7 is for the header size, 8 for planes, depth or compression, 9 for the colour count
    // and 10 for a picture larger than its bytes. Height 3000 would need 12000 bytes of pixels
    // where 8 are held. A colour count of 0 means a full table, 256 x 4 = 1024 bytes, which is
    // also more than there is.
    const Case cases[] = {
        {"small header", [](BITMAPINFOHEADER& b) { b.biSize = 12; }, 7},
        {"header past the file", [](BITMAPINFOHEADER& b) { b.biSize = 4000; }, 7},
        {"two planes", [](BITMAPINFOHEADER& b) { b.biPlanes = 2; }, 8},
        {"32 bits", [](BITMAPINFOHEADER& b) { b.biBitCount = 32; }, 8},
        {"3 bits", [](BITMAPINFOHEADER& b) { b.biBitCount = 3; }, 8},
        {"more colours than 8 bits hold", [](BITMAPINFOHEADER& b) { b.biClrUsed = 257; }, 9},
        {"tall", [](BITMAPINFOHEADER& b) { b.biHeight = 3000; }, 10},
        {"wide", [](BITMAPINFOHEADER& b) { b.biWidth = 30000; }, 10},
        {"a full table it does not hold", [](BITMAPINFOHEADER& b) { b.biClrUsed = 0; }, 10},
        {"compressed", [](BITMAPINFOHEADER& b) { b.biCompression = 1; }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bad = good;
        // Each case spoils a fresh copy of the header, so one fault at a time is tested.
        BITMAPINFOHEADER spoilt = h;
        c.spoil(spoilt);
        std::memcpy(bad.data(), &spoilt, sizeof spoilt);
        EXPECT_EQ(AECheckPreviewBitmap(bad.data(), bad.size()), c.code);
        // The same bytes as a file give message 2113.
        std::vector<BYTE> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
        file.insert(file.end(), bad.begin(), bad.end());
        const std::string path = folder + "/bad.bmp";
        WriteAll(path, file);
        HGLOBAL picture = nullptr;
        EXPECT_EQ(AEReadPreviewFile(path.c_str(), &picture), 0);
        EXPECT_EQ(picture, nullptr);
        // The place ends in the same code that the check returned for the bare bytes, so the file
        // reader passes it on unchanged.
        EXPECT_EQ(LastPlace(), "6023.2." + std::to_string(c.code));
    }
    // Long enough for a file header but without the "BM" mark, which gives code 5; a file that
    // cannot be opened gives 4.
    WriteAll(folder + "/not.bmp", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2});
    HGLOBAL picture = nullptr;
    EXPECT_EQ(AEReadPreviewFile((folder + "/not.bmp").c_str(), &picture), 0);
    EXPECT_EQ(LastPlace(), "6023.2.5");
    EXPECT_EQ(AEReadPreviewFile((folder + "/missing.bmp").c_str(), &picture), 0);
    EXPECT_EQ(LastPlace(), "6023.2.4");
}

TEST_F(Files, APictureIsScaledToFitThePreview) {
    // 24 bits, 320 x 60: 160 x 30 after scaling.
    const int w = 320, height = 60, stride = w * 3;
    std::vector<BYTE> file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0};
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = w;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    file.insert(file.end(), reinterpret_cast<BYTE*>(&h), reinterpret_cast<BYTE*>(&h) + 40);
    file.resize(file.size() + static_cast<size_t>(stride) * height, 0x7F);
    WriteAll(folder + "/wide.bmp", file);
    HGLOBAL picture = nullptr;
    ASSERT_EQ(AEReadPreviewFile((folder + "/wide.bmp").c_str(), &picture), 1);
    const auto* out = static_cast<const BITMAPINFOHEADER*>(GlobalLock(picture));
    // Both sides are halved, which keeps the proportions. The scaled rows of 480 bytes need no
    // padding either, so the block is exactly 40 + 480 x 30 = 14440 bytes.
    EXPECT_EQ(out->biWidth, 160);
    EXPECT_EQ(out->biHeight, 30);
    EXPECT_EQ(GlobalSize(picture), 40u + 160 * 3 * 30);
    GlobalUnlock(picture);
    // A successful read hands the block to the caller, who has to free it.
    GlobalFree(picture);
}

TEST_F(Files, Layer3FilesAreKnownByTheirFirstBytes) {
    struct Case {
        std::vector<BYTE> head;
        int layer3;
    };
    // FF FB and FF FA start an MPEG-1 Layer III frame without and with a checksum, and two bytes
    // are enough to tell. FF FD is Layer II and FF F3 is MPEG-2, so both give 0, as do a leading
    // ID3 tag and an empty file.
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90}, 1}, {{0xFF, 0xFA}, 1}, {{0xFF, 0xFD}, 0}, {{0xFF, 0xF3}, 0}, {{'I', 'D', '3'}, 0}, {{}, 0},
    };
    for (const Case& c : cases) {
        WriteAll(folder + "/head.mp3", c.head);
        EXPECT_EQ(AEIsLayer3File((folder + "/head.mp3").c_str()), c.layer3);
    }
}

} // namespace
