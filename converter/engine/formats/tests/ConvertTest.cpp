// The conversion engine driven through its callbacks as the processing
// driver drives it: frame-rate resampling, direction, silence, sound
// interleaved into HAV, stop requests, failed reads and empty outputs.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/formats/Convert.h"
#include "converter/engine/formats/FFStill.h"
#include "converter/engine/formats/FF_HAV.h"
#include "converter/engine/formats/UniFile.h"
#include "converter/engine/formats/tests/FormatsTestSupport.h"

using namespace framemill;
using formatstest::MakePattern;

namespace {

// What the callbacks hand out and what they saw; the callbacks are plain
// procedures, so the test keeps this for them.
struct Script {
    // Both lists are handed out in order, nextVideo and nextAudio being the positions of the next
    // item. A position that stays below the list's size shows that the engine never asked for the
    // rest.
    std::vector<QConSrcRec> video;
    std::vector<QConSrcRec> audio;
    size_t nextVideo = 0;
    size_t nextAudio = 0;
    std::vector<int> framesSeen; // the seed of every frame the effect saw
    std::vector<LONG> positions;
    // While this is negative Progress makes no stop request. Otherwise the request goes out at the
    // first progress call that reports at least this many frames read.
    LONG stopAfter = -1; // progress: the stop request after this many frames read
    LONG stopRequest = 0;
    int progressCalls = 0;
    std::vector<LONG> answers; // error callback
    size_t nextAnswer = 0;
    std::vector<std::string> errorFiles;
    void (*onError)() = nullptr;
    bool emptySound = false; // the audio effect answers an empty sound
};
Script gScript;

// A frame's seed is kept in its first pixel.
int SeedOf(const Qimg& image) {
    // -1 lies outside the byte range 0 to 255, so an image without pixels can't be taken for a
    // numbered frame.
    return image.Pixels ? image.Pixels[0] : -1;
}

// Answers the engine's request for the next video item, or sets End to -1 when the list is used
// up.
void VideoSrc(QConSrcRec& item) {
    if (gScript.nextVideo >= gScript.video.size()) {
        item.End = -1;
        return;
    }
    // The assignment below overwrites the whole record, including the running item number it came
    // in with. That number is saved first and put back one higher.
    const LONG counter = item.Item;
    item = gScript.video[gScript.nextVideo++];
    item.Item = counter + 1;
}
void AudioSrc(QConSrcRec& item) {
    if (gScript.nextAudio >= gScript.audio.size()) {
        item.End = -1;
        return;
    }
    item = gScript.audio[gScript.nextAudio++];
}
// Notes which frame arrived and at which position, then passes the source image on by pointer, so
// the picture that is written is the one that was read.
void VideoFunc(QConFuncRec& func) {
    gScript.framesSeen.push_back(SeedOf(*func.SrcImg));
    gScript.positions.push_back(func.Position);
    func.ResultImg = func.SrcImg;
}
void AudioFunc(QConFuncRec& func) {
    if (gScript.emptySound) {
        // The work sound is emptied and given only the source's format. The engine thus receives a
        // valid sound record with no samples, rather than no sound at all.
        SndFree(*func.WorkSnd);
        func.WorkSnd->Format = func.SrcSnd->Format;
        func.ResultSnd = func.WorkSnd;
        return;
    }
    func.ResultSnd = func.SrcSnd;
}
void Progress(QConProgressRec& progress) {
    ++gScript.progressCalls;
    // The comparison is "at least" rather than "equal", so the request is still made if a progress
    // call doesn't fall exactly on the chosen count.
    if (gScript.stopAfter >= 0 && progress.FramesRead >= gScript.stopAfter)
        ConSetAbort(gScript.stopRequest);
}
// Plays the scripted answers in order. Once they run out the answer is 2, which stops the run and
// keeps what was written, so an unexpected failure can't lead to endless retries.
void Error(const std::string& fileName, LONG& answer) {
    gScript.errorFiles.push_back(fileName);
    answer = gScript.nextAnswer < gScript.answers.size() ? gScript.answers[gScript.nextAnswer++] : 2;
    // The hook runs before control returns to the engine, so a file it restores is in place when a
    // retry reads it again.
    if (gScript.onError)
        gScript.onError();
}

// Builds an item chosen by frame numbers: First counts from 1, and start time and duration stay
// unset. Callers change single fields afterwards, such as Repeat or Direction.
QConSrcRec VideoItem(QUniInfo* info, LONG first, LONG count, double rate = kUnsetMarkFloat) {
    QConSrcRec r;
    r.Kind = kConInfo;
    r.Source = info;
    r.First = first;
    r.Count = count;
    r.StartTime = kUnsetMarkFloat;
    r.Duration = kUnsetMarkFloat;
    r.Repeat = 1;
    r.FrameRate = rate;
    r.Direction = 1;
    return r;
}

QConSrcRec AudioItem(QUniInfo* info, LONG first, LONG count) {
    // For sound, First counts from 0 and Count is in samples. Without an info the Kind becomes 0,
    // which asks the engine for silence of that length.
    QConSrcRec r = VideoItem(info, first, count);
    if (!info)
        r.Kind = 0;
    return r;
}

class ConvertTest : public formatstest::FormatsTest {
protected:
    // Starts each test with an empty script and a cleared engine, since both are global and would
    // otherwise carry over from the test before.
    void SetUp() override {
        FormatsTest::SetUp();
        gScript = Script{};
        ConDone();
        // The codec and key interval are settings shared by the whole process. The values returned
        // here are kept so that TearDown can put them back.
        codec_ = HAVCodec(-1);
        interval_ = HAVKeyInterval(kUnsetMark);
    }
    void TearDown() override {
        ConDone();
        HAVCodec(codec_);
        HAVKeyInterval(interval_);
        FormatsTest::TearDown();
    }

    // frames TGA files seq000.tga ... whose first pixel is the frame's
    // number (from 1), identified as a sequence.
    QUniInfo Sequence(LONG frames, LONG width = 16, LONG height = 8) {
        // File numbers start at 0 and frame numbers at 1, so seq002.tga holds frame 3. The test of
        // failed reads depends on this offset.
        for (LONG i = 0; i < frames; ++i) {
            Qimg image;
            FramePicture(image, width, height, i + 1);
            char name[32];
            std::snprintf(name, sizeof(name), "seq%03d.tga", static_cast<int>(i));
            ImgSave(dir_ + name, image, kUnsetMark);
            ImgFree(image);
        }
        QUniInfo info;
        // A fatal ASSERT can't be used in a function that returns a value, so a failure is only
        // recorded here and the info is returned all the same.
        EXPECT_TRUE(UniInfo(dir_ + "seq000.tga", info, true, false));
        EXPECT_EQ(info.Kind, kUniSequence);
        return info;
    }
    static void FramePicture(Qimg& image, LONG width, LONG height, int number) {
        MakePattern(image, width, height, 24, number);
        // Overwriting the first byte lets SeedOf read the number back exactly. It is a single
        // byte, so numbers stay distinct only up to 255. The same arguments give the same picture,
        // which lets tests rebuild the expected frame for a comparison.
        image.Pixels[0] = static_cast<BYTE>(number);
    }

    // A HAV file of sound only: frames sample frames of 16-bit stereo at
    // 44100 per second; byte i of the data is a function of i.
    QUniInfo Tone(LONG frames, std::vector<BYTE>& data) {
        QHavFile file;
        HAVCreate(file, dir_ + "tone.hav", 25);
        WAVEFORMATEX format;
        WaveMakeFormat(format, 44100, 2, 16);
        Qsnd sound;
        SndMakeSilence(sound, frames, format);
        // One sample frame takes 4 bytes, 2 channels of 2 bytes each. With i * 13 alone the bytes
        // would repeat every 256; the shifted term changes the pattern every 512 bytes, so
        // misplaced data shows up in a comparison.
        for (LONG i = 0; i < frames * 4; ++i)
            sound.Data[i] = static_cast<BYTE>((i * 13) ^ (i >> 9));
        // The bytes are copied out before SndFree gives up the buffer; the caller compares the
        // converted sound with this copy.
        data.assign(sound.Data, sound.Data + frames * 4);
        HAVSndSave(file, sound);
        SndFree(sound);
        HAVClose(file);
        QUniInfo info;
        EXPECT_TRUE(UniInfo(dir_ + "tone.hav", info, false, false));
        EXPECT_TRUE(info.Sound.Supported);
        return info;
    }

    QffSaveOpts Options(LONG formatId) {
        QffSaveOpts options;
        options.FormatId = formatId;
        // The format has to be set before this call, which receives the record to fill. The fields
        // assigned after it replace whatever it chose.
        FFSaveInit(options);
        options.HavCodec = kHavCodecBest;
        options.HavKeyFrames = 25;
        options.TgaRle = 0;
        FFSavePrepare(options, 16, 8, 24);
        return options;
    }

    // Runs the engine; false with the error kept when the run failed.
    bool Run(const std::string& video, const std::string& audio, LONG formatId, QConReport& report) {
        MonCatchNext();
        Monitored("ConvertTest.Run", [&] { ConStart(video, audio, Options(formatId), report); });
        return ErrNone();
    }

    // The seeds of the frames of an output sequence out000.tga ...
    std::vector<int> OutputSeeds(const std::string& first) {
        // Reads the frames back in file order. If the name can't be identified the list stays
        // empty, and the caller's comparison with the expected seeds fails.
        std::vector<int> seeds;
        QUniInfo info;
        if (!UniInfo(first, info, true, false))
            return seeds;
        QUniFile in;
        UniOpen(in, info);
        Qimg image;
        for (LONG n = 1; n <= info.Image.FrameCount; ++n) {
            UniImgLoad(in, image, n, 2);
            seeds.push_back(SeedOf(image));
        }
        UniClose(&in);
        ImgFree(image);
        return seeds;
    }

    LONG codec_ = 1;
    LONG interval_ = 25;
};

// Both ends are included and a negative step counts down: Range(14, 10, -1) gives 14, 13, 12, 11,
// 10. The step must not be 0, since the loop would then not end when from is at or above to.
std::vector<int> Range(int from, int to, int step = 1) {
    std::vector<int> v;
    for (int i = from; step > 0 ? i <= to : i >= to; i += step)
        v.push_back(i);
    return v;
}

TEST_F(ConvertTest, FrameRatesDirectionAndRepeatAsATable) {
    // All cases share this input of 30 frames, which lasts one second at the 30 frames per second
    // given to each item.
    QUniInfo input = Sequence(30);
    struct Case {
        const char* what;
        double outRate;
        BOOL keepDuration;
        LONG first, count, repeat, direction;
        std::vector<int> written;
    };
    std::vector<int> twice;
    for (int i = 1; i <= 30; ++i)
        twice.insert(twice.end(), {i, i});
    // With the duration kept, the one second of input becomes as many frames as the output rate:
    // 15 takes every second frame, 60 writes each twice, and 1 leaves just frame 1. Without it,
    // all 30 frames are written whatever the rate.
    const std::vector<Case> cases = {
        {"30 to 15 keeping duration", 15, -1, 1, 30, 1, 1, Range(1, 29, 2)},
        {"30 to 60 keeping duration", 60, -1, 1, 30, 1, 1, twice},
        {"30 to 1 keeping duration: the first frame is never lost", 1, -1, 1, 30, 1, 1, {1}},
        {"30 to 15 without keeping duration", 15, 0, 1, 30, 1, 1, Range(1, 30)},
        {"backwards", 30, -1, 10, 5, 1, -1, {14, 13, 12, 11, 10}},
        {"repeat", 30, -1, 3, 2, 2, 1, {3, 3, 4, 4}},
        {"count beyond the end is cut", 30, -1, 28, 100, 1, 1, {28, 29, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gScript = Script{};
        QConSrcRec item = VideoItem(&input, c.first, c.count, 30.0);
        item.Repeat = c.repeat;
        item.Direction = c.direction;
        gScript.video = {item};
        ConSetVideoSrcCBF(VideoSrc);
        ConSetVideoFuncCBF(VideoFunc);
        ConSetFrameRate(c.keepDuration, c.outRate);
        ConSetFrameCount(100);
        QConReport report;
        // The case's index picks a letter, giving outa, outb and so on. Each sequence has its own
        // name, so files of a longer one before it aren't read back as part of this one. The index
        // comes from the address of c, which therefore has to be a reference into the vector.
        const std::string out =
            dir_ + "out" + std::string(1, static_cast<char>('a' + (&c - cases.data()))) + ".tga";
        ASSERT_TRUE(Run(out, "", kFmtTGA, report)) << ErrGetText();
        EXPECT_EQ(report.FramesWritten, static_cast<LONG>(c.written.size()));
        // For a sequence the report names a file from which the whole output can be identified
        // again.
        EXPECT_EQ(OutputSeeds(report.VideoName), c.written);
        // The effect sees each source frame once, however often it is written: 30 to 60 still
        // shows 30 frames, and the repeated item shows just 3 and 4. Backwards from 10 with count
        // 5 reads 14 down to 10, and 28 with count 100 would end at 127 but is cut to 30.
        const std::vector<int> read = c.direction == -1
                                          ? Range(c.first + c.count - 1, c.first, -1)
                                          : Range(c.first, std::min<LONG>(c.first + c.count - 1, 30));
        EXPECT_EQ(gScript.framesSeen, read);
        EXPECT_EQ(gScript.positions.front(), 0);
        ConDone();
    }
}

TEST_F(ConvertTest, SequenceAndSoundIntoHav) {
    HAVKeyInterval(kUnsetMark);
    // 60 frames at 25 per second last 2.4 seconds while the sound lasts 3, so some sound is left
    // over when the pictures end.
    QUniInfo video = Sequence(60, 24, 12);
    std::vector<BYTE> tone;
    QUniInfo audio = Tone(44100 * 3, tone);
    gScript.video = {VideoItem(&video, 1, 60, 25.0)};
    gScript.audio = {AudioItem(&audio, 0, 44100 * 3)};
    ConSetVideoSrcCBF(VideoSrc);
    ConSetAudioSrcCBF(AudioSrc);
    ConSetProgressCBF(Progress, Error);
    ConSetFrameRate(-1, 25);
    ConSetFrameCount(60);
    // A chunk covers 25 frames, which is one second at this rate and so 44100 samples.
    ConSetInterleave(25);
    QConReport report;
    const std::string out = dir_ + "movie.hav";
    // Giving the same name for both outputs puts pictures and sound into one file, and both names
    // in the report are then equal.
    ASSERT_TRUE(Run(out, out, kFmtHAV, report)) << ErrGetText();
    EXPECT_EQ(report.FramesWritten, 60);
    EXPECT_EQ(report.SamplesWritten, 44100 * 3);
    EXPECT_EQ(report.VideoName, out);
    EXPECT_EQ(report.AudioName, out);
    EXPECT_GT(gScript.progressCalls, 0);

    // Key frames every 25 frames, BEST; a chunk of 44100 samples follows
    // frames 25 and 50, the rest goes out when the video has ended.
    QHavFile file;
    HAVOpen(file, out);
    EXPECT_EQ(file.Header.KeyInterval, 25);
    EXPECT_EQ(file.Header.CodecFlags & 1, 0);
    std::vector<LONG> chunks;
    // Follows the chain of sound chunks through the raw bytes: FirstAudio is the file offset of
    // the first chunk, and each chunk holds the offset of the next at byte 8 and its sample count
    // at byte 12. An offset of 0 ends the chain.
    for (DWORD at = file.Header.FirstAudio; at != 0;) {
        const std::string bytes = enginetest::ReadFile(out);
        const BYTE* b = reinterpret_cast<const BYTE*>(bytes.data()) + at;
        chunks.push_back(static_cast<LONG>(GetLE32(b + 12)));
        at = GetLE32(b + 8);
    }
    EXPECT_EQ(chunks, (std::vector<LONG>{44100, 44100, 44100}));
    Qimg image, expected;
    for (LONG n = 1; n <= 60; ++n) {
        // Frame number 0 asks for the next frame in order, so the loop reads 1 to 60 without
        // seeking.
        HAVImgLoad(file, image, 0, 2);
        FramePicture(expected, 24, 12, n);
        ASSERT_EQ(0, std::memcmp(image.Pixels, expected.Pixels, static_cast<size_t>(expected.Size))) << n;
    }
    // Goes back from frame 60 to one that isn't on the 25-frame key interval, so the reader has to
    // rebuild it and not just load a whole picture. NextFrame then stands at 30, not 31, although
    // frames are asked for from 1.
    HAVImgLoad(file, image, 30, 2);
    EXPECT_EQ(file.NextFrame, 30);
    FramePicture(expected, 24, 12, 30);
    EXPECT_EQ(0, std::memcmp(image.Pixels, expected.Pixels, static_cast<size_t>(expected.Size)));
    Qsnd sound;
    // A single load of the full length crosses both chunk borders, so the comparison also proves
    // that the chunks join in order without a gap.
    HAVSndLoad(file, sound, 0, 0, 44100 * 3);
    ASSERT_EQ(sound.Samples, 44100 * 3);
    EXPECT_EQ(0, std::memcmp(sound.Data, tone.data(), tone.size()));
    HAVClose(file);
    SndFree(sound);
    ImgFree(image);
    ImgFree(expected);
}

TEST_F(ConvertTest, SoundBeforeTheFirstFrameSurvives) {
    // The video item gives no frame at first (its effect answers nothing for
    // the first two frames), so the first sound chunk is written before the
    // first frame.
    QUniInfo video = Sequence(4);
    std::vector<BYTE> tone;
    QUniInfo audio = Tone(8000, tone);
    gScript.video = {VideoItem(&video, 1, 4, 25.0)};
    gScript.audio = {AudioItem(&audio, 0, 8000)};
    ConSetVideoSrcCBF(VideoSrc);
    ConSetAudioSrcCBF(AudioSrc);
    // A frame that writes nothing leaves its share of the frame rate to the
    // next one written: frame 3 is written three times.
    ConSetVideoFuncCBF([](QConFuncRec& func) { func.ResultImg = func.Position < 2 ? nullptr : func.SrcImg; });
    ConSetFrameRate(-1, 25);
    ConSetFrameCount(4);
    // At one frame per chunk a chunk is due every 44100 / 25 = 1764 samples, early enough to fall
    // within the two frames that write nothing.
    ConSetInterleave(1);
    QConReport report;
    const std::string out = dir_ + "early.hav";
    ASSERT_TRUE(Run(out, out, kFmtHAV, report)) << ErrGetText();
    // Positions count from 0, so the effect holds back frames 1 and 2. Picture 3 fills output
    // frames 1 to 3 and picture 4 follows, which is why output frames 3 and 4 are compared with
    // pictures 3 and 4.
    EXPECT_EQ(report.FramesWritten, 4);
    QHavFile file;
    HAVOpen(file, out);
    EXPECT_GE(file.Header.FirstAudio, 4160u);
    EXPECT_LT(file.Header.FirstAudio, file.Page[0].Offset) << "the sound came first";
    Qsnd sound;
    HAVSndLoad(file, sound, 0, 0, 8000);
    ASSERT_EQ(sound.Samples, 8000);
    EXPECT_EQ(0, std::memcmp(sound.Data, tone.data(), tone.size()));
    Qimg image, expected;
    HAVImgLoad(file, image, 3, 2);
    FramePicture(expected, 16, 8, 3);
    EXPECT_EQ(0, std::memcmp(image.Pixels, expected.Pixels, static_cast<size_t>(expected.Size)));
    HAVImgLoad(file, image, 4, 2);
    FramePicture(expected, 16, 8, 4);
    EXPECT_EQ(0, std::memcmp(image.Pixels, expected.Pixels, static_cast<size_t>(expected.Size)));
    HAVClose(file);
    SndFree(sound);
    ImgFree(image);
    ImgFree(expected);
}

TEST_F(ConvertTest, SilenceIsEightBitMonoAt8000) {
    // No source supplies a sound format here, so the one found in the file is the engine's own
    // choice. 12000 samples at 8000 per second are 1.5 seconds.
    gScript.audio = {AudioItem(nullptr, 0, 12000)};
    ConSetAudioSrcCBF(AudioSrc);
    ConSetFrameRate(-1, 25);
    QConReport report;
    ASSERT_TRUE(Run("", dir_ + "quiet.hav", kFmtHAV, report)) << ErrGetText();
    EXPECT_EQ(report.SamplesWritten, 12000);
    QffInfo info;
    FFInfo(dir_ + "quiet.hav", kUnsetMark, info);
    EXPECT_EQ(info.Sound.SampleCount, 12000);
    const DWORD rate = info.Sound.PcmFormat.nSamplesPerSec; // a field of a packed record: by value
    EXPECT_EQ(rate, 8000u);
    EXPECT_EQ(info.Sound.PcmFormat.nChannels, 1);
    EXPECT_EQ(info.Sound.PcmFormat.wBitsPerSample, 8);
    EXPECT_FALSE(info.Image.HasImage);
}

TEST_F(ConvertTest, EmptyOutputsAreDeletedOnlyWhenThisRunCreatedThem) {
    // An output that existed before and received nothing stays as it was.
    enginetest::WriteFile(dir_ + "keep.hav", "an older file");
    ConSetVideoSrcCBF(VideoSrc); // no items
    ConSetFrameRate(-1, 25);
    QConReport report;
    ASSERT_TRUE(Run(dir_ + "keep.hav", "", kFmtHAV, report));
    EXPECT_EQ(report.FramesWritten, 0);
    EXPECT_EQ(enginetest::ReadFile(dir_ + "keep.hav"), "an older file");

    // An output this run created and left empty is deleted.
    ConDone();
    gScript = Script{};
    gScript.audio = {AudioItem(nullptr, 0, 100)};
    // The item does offer 100 samples, but the effect replaces them with an empty sound. The
    // output is therefore empty because of the effect and not for want of input.
    gScript.emptySound = true;
    ConSetAudioSrcCBF(AudioSrc);
    ConSetAudioFuncCBF(AudioFunc);
    ConSetFrameRate(-1, 25);
    ASSERT_TRUE(Run("", dir_ + "made.hav", kFmtHAV, report)) << ErrGetText();
    EXPECT_EQ(report.SamplesWritten, 0);
    EXPECT_FALSE(enginetest::Exists(dir_ + "made.hav"));
}

TEST_F(ConvertTest, StopRequests) {
    QUniInfo input = Sequence(10);
    struct Case {
        LONG request;
        bool kept;
    };
    for (const Case c : {Case{kConStop, true}, Case{kConAbort, false}}) {
        SCOPED_TRACE(c.request);
        gScript = Script{};
        // Two items of 10 frames leave plenty to do after the stop, so ending at 4 frames can come
        // only from the request.
        gScript.video = {VideoItem(&input, 1, 10, 25.0), VideoItem(&input, 1, 10, 25.0)};
        gScript.stopAfter = 4;
        gScript.stopRequest = c.request;
        ConSetVideoSrcCBF(VideoSrc);
        ConSetProgressCBF(Progress, Error);
        ConSetFrameRate(-1, 25);
        ConSetFrameCount(20);
        QConReport report;
        const std::string name = c.request == kConStop ? "stop" : "abort";
        const std::string out = dir_ + name + ".tga";
        ASSERT_TRUE(Run(out, "", kFmtTGA, report));
        // The report counts the frames written during the run, even when an abort deletes their
        // files afterwards.
        EXPECT_EQ(report.FramesWritten, 4);
        // The first and the last of the four files are checked, so an abort that removed only some
        // of them would be noticed.
        EXPECT_EQ(enginetest::Exists(dir_ + name + "00.tga"), c.kept);
        EXPECT_EQ(enginetest::Exists(dir_ + name + "03.tga"), c.kept);
        EXPECT_EQ(gScript.nextVideo, 1u) << "the second item is never asked for";
        // The request holds until ConDone.
        EXPECT_EQ(ConGetAbort(), c.request);
        ConDone();
        EXPECT_EQ(ConGetAbort(), 0);
    }
}

TEST_F(ConvertTest, FailedReadsFollowTheErrorCallbacksAnswer) {
    struct Case {
        const char* what;
        std::vector<LONG> answers;
        std::vector<int> written;
        bool fix; // the callback restores the file before answering
    };
    // Frame 3 of the first item can't be read, so 1 and 2 are written before the callback is
    // asked. A retry then finishes the item and goes on to the second, 5 + 2 = 7 frames; a skip
    // goes straight to the second, 2 + 2 = 4.
    const std::vector<Case> cases = {
        {"abort: what was written is deleted", {1}, {1, 2}, false},
        {"stop keeps what was written", {2}, {1, 2}, false},
        {"retry after the file is back", {3}, {1, 2, 3, 4, 5, 1, 2}, true},
        {"skip the rest of the item", {4}, {1, 2, 1, 2}, false},
        {"any other answer stops the run and writes no stale frame", {7}, {1, 2}, false},
        {"answer 0 as well", {0}, {1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sequence is written again for each case because the last one removed a file. It has
        // to be identified before the removal, or it wouldn't be known as five frames long.
        QUniInfo input = Sequence(5);
        enginetest::WriteFile(dir_ + "seq002.tga.save", enginetest::ReadFile(dir_ + "seq002.tga"));
        std::remove((dir_ + "seq002.tga").c_str());
        gScript = Script{};
        gScript.video = {VideoItem(&input, 1, 5, 25.0), VideoItem(&input, 1, 2, 25.0)};
        gScript.answers = c.answers;
        // onError is a plain function pointer, so the lambda can't capture anything and reaches
        // the directory through a static. It is assigned separately because a static's initialiser
        // would run for the first case only. The plus sign turns the lambda into a pointer, which
        // the conditional expression needs.
        static std::string restore;
        restore = dir_;
        gScript.onError = c.fix ? +[] {
            enginetest::WriteFile(restore + "seq002.tga", enginetest::ReadFile(restore + "seq002.tga.save"));
        }
                                : nullptr;
        ConSetVideoSrcCBF(VideoSrc);
        ConSetProgressCBF(Progress, Error);
        ConSetFrameRate(-1, 25);
        ConSetFrameCount(20);
        QConReport report;
        const std::string out = dir_ + "err_.tga";
        ASSERT_TRUE(Run(out, "", kFmtTGA, report));
        // Exactly one failure is reported in every case: a retry succeeds at once, and the second
        // item reads only frames 1 and 2, which are present.
        EXPECT_EQ(gScript.errorFiles.size(), 1u);
        EXPECT_EQ(report.FramesWritten, static_cast<LONG>(c.written.size())) << c.what;
        if (c.answers[0] != kConAnswerAbort) {
            EXPECT_EQ(OutputSeeds(dir_ + "err_00.tga"), c.written);
        } else {
            EXPECT_FALSE(enginetest::Exists(dir_ + "err_00.tga"));
            EXPECT_FALSE(enginetest::Exists(dir_ + "err_01.tga"));
        }
        // A failed read that the callback has answered leaves no error behind, whichever answer
        // was given.
        EXPECT_TRUE(ErrNone());
        ConDone();
        // All cases write to the same names. Without this, the seven files of the retry case would
        // outlast the four of the skip case and be read back as part of its sequence.
        for (int i = 0; i < 8; ++i)
            std::remove((dir_ + "err_0" + std::to_string(i) + ".tga").c_str());
    }
}

TEST_F(ConvertTest, RangeErrors) {
    // Sound interleaved into a video output needs a frame rate.
    QUniInfo input = Sequence(2);
    gScript.video = {VideoItem(&input, 1, 2, 25.0)};
    gScript.audio = {AudioItem(nullptr, 0, 100)};
    ConSetVideoSrcCBF(VideoSrc);
    ConSetAudioSrcCBF(AudioSrc);
    // Only the output rate is 0; the video item keeps its own 25. With no output rate there is no
    // way to tell how many samples belong to a frame.
    ConSetFrameRate(-1, 0);
    QConReport report;
    EXPECT_FALSE(Run(dir_ + "zero.hav", dir_ + "zero.hav", kFmtHAV, report));
    EXPECT_EQ(ErrGetFamily(), kErrFamilyGeneral);
    EXPECT_EQ(ErrGetCode(), 1);
    // Run keeps the error for these checks, so it has to be cleared by hand before the engine is
    // used again.
    ErrClear();
    EXPECT_FALSE(enginetest::Exists(dir_ + "zero.hav"));
    // The failed run cleared the engine.
    EXPECT_EQ(ConGetAbort(), 0);

    // An analysis pass: no outputs, every frame through the effect.
    gScript = Script{};
    gScript.video = {VideoItem(&input, 1, 2, 25.0)};
    ConSetVideoSrcCBF(VideoSrc);
    ConSetVideoFuncCBF(VideoFunc);
    ConSetFrameRate(-1, 25);
    ASSERT_TRUE(Run("", "", kFmtHAV, report));
    EXPECT_EQ(gScript.framesSeen, (std::vector<int>{1, 2}));
    EXPECT_EQ(report.FramesWritten, 0);
}

TEST_F(ConvertTest, ItemsThatCannotBeUsedAreSkipped) {
    QUniInfo input = Sequence(3);
    QConSrcRec byName;
    byName.Kind = kConFileName;
    static std::string missing;
    missing = dir_ + "missing.tga";
    // For this Kind, Source points at the characters of the name and not at a QUniInfo. The string
    // mustn't be changed until the run has ended, or the pointer would go stale.
    byName.Source = missing.data();
    byName.First = 1;
    byName.Count = 1;
    // The first item names a file that doesn't exist, the second starts at frame 5 of 3, and the
    // third has a count of 0. The last leaves First and Count unset, so its start time decides
    // where it begins.
    gScript.video = {byName, VideoItem(&input, 5, 2, 25.0), VideoItem(&input, 2, 0, 25.0),
                     VideoItem(&input, kUnsetMark, kUnsetMark, 25.0)};
    // Start time 0.04 s at the input's own rate (0: none) gives frame 1.
    gScript.video[3].StartTime = 0.0;
    ConSetVideoSrcCBF(VideoSrc);
    ConSetVideoFuncCBF(VideoFunc);
    ConSetFrameRate(-1, 25);
    ConSetFrameCount(3);
    QConReport report;
    ASSERT_TRUE(Run(dir_ + "skip_.tga", "", kFmtTGA, report)) << ErrGetText();
    // The last item, without a count, runs to the end of the input and gives all three frames. The
    // items before it add no frames and don't make the run fail.
    EXPECT_EQ(gScript.framesSeen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(report.FramesWritten, 3);
}

} // namespace
