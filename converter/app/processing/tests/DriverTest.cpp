// The processing driver: whole conversions through the edit list, the
// engine and the picture chain, and the behaviour of the special runs.

#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/Chain.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/Optic.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/app/processing/Processing.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/formats/AviCodecs.h"
#include "converter/engine/formats/FFBasic.h"
#include "converter/engine/image/ImgGeometry.h"

using namespace framemill;
using apptest::AppTest;

namespace {

namespace fs = std::filesystem;

// Fixture for whole runs of the driver. Its helpers fill the shared state the driver reads, the
// output settings and the effect list, so a test adds its input files, calls Output, changes
// single settings and then starts the run. What happened is read back from the written files, the
// message boxes and the log of hook calls.
class DriverTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The compressor options live outside the output settings and outlast a test, so they are
        // kept here and put back in TearDown.
        AviGetOptions(savedCodec_);
        Prefs().warningOverwrite = 0;
        // Playing is switched on because several tests read the PlayFile call that follows a
        // written run, or check that a failed run makes none.
        Prefs().playOutput = -1;
    }
    void TearDown() override {
        AviSetOptions(savedCodec_);
        AppTest::TearDown();
    }
    // The output settings for a file of that name: the format's options,
    // the AVI compressor and the HAV codec, then completed as after the
    // output dialog.
    void Output(const std::string& name, LONG mode = kOutModeSameFile, const char* fourcc = "DIB ") {
        QOutSet& o = OutSet();
        OutSetStr(o.vidFile, name);
        // The sound file gets a name only in the two modes that write sound to a file of its own.
        // In the others it is emptied, so that a name from an earlier call does not stay behind.
        OutSetStr(o.audFile, mode == kOutModeSeparate || mode == kOutModeAudioOnly ? name : "");
        o.outMode = mode;
        // The options are taken out as a copy, changed, and take effect when OutPutSaveOpts stores
        // them. The general set-up and the format type come before the codec choices, so that
        // these have the last word.
        QffSaveOpts options = OutGetSaveOpts(o);
        FFSaveInit(options);
        FFSaveSetType(options, FFGetType(name, kTableSave));
        options.HavCodec = 0;
        // Four characters are read from fourcc without a length check, which is why the shorter
        // name is written "DIB " with a trailing space.
        AviCodecDefaults(options.AviCodec, MakeFourCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3]));
        OutPutSaveOpts(o, options);
        // Must stay last: it completes the settings from the names, the mode and the options
        // stored above.
        OutputFiles_OnChange(o, 0);
    }
    // Appends an effect with one value in all three value fields. The default range covers the
    // whole output. The list keeps the same pointer that is returned, so a test can pass the very
    // same parameters to FnRun later.
    QOpticItem* AddEffect(LONG id, double value, LONG start = 0, LONG end = kOpticRangeEnd) {
        QOpticItem* item = OpticNewItem(id);
        // FnDialog has to come first, because the next line writes through item->params.
        FnDialog(id, item->params);
        item->params->Value1 = item->params->Value2 = item->params->Value3 = value;
        // The text is made from the parameters, so it has to follow the assignment of the values.
        FnMakeStr(id, *item->params);
        item->rangeStart = start;
        item->rangeEnd = end;
        OpticList().push_back(item);
        return item;
    }
    // Returns the bare values, one per line and without keys, so width and height of a 320 x 240
    // file come back as "320\n240\n". The -count_frames switch makes ffprobe read the stream and
    // count, instead of relying on what the header says. The file name stands in single quotes and
    // must not contain one.
    std::string Probe(const std::string& file, const std::string& stream, const std::string& entries) {
        return apptest::Run("ffprobe -v error -count_frames -select_streams " + stream + " -show_entries " +
                            entries + " -of default=noprint_wrappers=1:nokey=1 '" + file + "'");
    }
    // Frames of two colours: red, then blue (red in the low byte).
    static void RedThenBlue(Qimg& image, LONG n) { apptest::Solid(image, n == 0 ? 0x0000FF : 0xFF0000); }

    // The user asks for state (Stop, Abort) as soon as the progress window
    // shows; the first progress report of the run sees it.
    static void AskAtStart(LONG state) {
        // The former hook is copied into the lambda, so the call is still logged. Looking it up
        // again inside the lambda would find the lambda itself and never end.
        auto show = AppHooks().ProgressShow;
        AppHooks().ProgressShow = [show, state](const std::string& caption, bool video, bool audio) {
            show(caption, video, audio);
            // Set after the former hook has run, so that nothing done there can replace the
            // request.
            HeadlessProgressSetState(state);
        };
    }

    QAviCodecRec savedCodec_;
};

// The chain by hand: resample to 320 x 240, Brightness on frames 10 to 20,
// Hue on every frame.
void ChainByHand(Qimg& frame, LONG n, const QOpticItem& brightness, const QOpticItem& hue) {
    // Two buffers take turns. FnRun leaves its picture in one of the two it is given and points
    // result at it; when that is the spare one, the pointers are swapped, so that current is the
    // picture to go on with.
    Qimg scaled, spare;
    ImgResample(frame, scaled, 320, 240);
    Qimg* current = &scaled;
    Qimg* other = &spare;
    Qimg* result = nullptr;
    // Both ends belong to the range, so Brightness runs on eleven frames.
    if (n >= 10 && n <= 20) {
        FnRun(kFnBrightness, *current, *other, *brightness.params, result);
        if (result == other)
            std::swap(current, other);
    }
    FnRun(kFnHue, *current, *other, *hue.params, result);
    if (result == other)
        std::swap(current, other);
    // The copy has to come before the two calls that free the buffers, since current points into
    // one of them.
    ImgCopy(*current, frame);
    ImgFree(scaled);
    ImgFree(spare);
}

TEST_F(DriverTest, ConvertsAnEditListOfOutsideFilesIntoAviAndHav) {
    if (!apptest::HaveTool("ffmpeg") || !apptest::HaveTool("sox") || !apptest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg, ffprobe and sox are needed";
    const std::string movie = dir_ + "in.avi", tone = dir_ + "tone.wav";
    int status = 0;
    apptest::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -f lavfi -i "
                 "sine=frequency=440:sample_rate=22050 -t 2 -c:v mjpeg -q:v 3 -c:a pcm_s16le '" +
                     movie + "'",
                 &status);
    ASSERT_EQ(status, 0);
    apptest::Run("sox -n -r 22050 -c 1 -b 16 '" + tone + "' synth 0.5 sine 300", &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(apptest::AddFile(movie));
    ASSERT_TRUE(apptest::AddFile(tone));
    // The movie gives a block to the picture list and one to the sound list, the tone only one to
    // the sound list, hence one and two.
    ASSERT_EQ(MMBlock_GetCount(*EditList().video), 1);
    ASSERT_EQ(MMBlock_GetCount(*EditList().audio), 2);
    // The unary plus hands the macro a value rather than a reference to the field, which matters
    // if the structure is packed.
    ASSERT_EQ(+OutSet().vidFrames, 50);
    const LONG samples = OutSet().audSamples; // 2 s and 0.5 s at 22,050 Hz
    EXPECT_EQ(samples, 44100 + 11025);

    QOutSet& o = OutSet();
    // With automatic resolution off, the size set here counts; CalcFinalSize then has to work out
    // the final size from it.
    o.autoRes = 0;
    o.scaleWidth = 320;
    o.scaleHeight = 240;
    o.scaleMethod = 1;
    CalcFinalSize(o);
    // The order of the two calls is the order in the effect list, and ChainByHand repeats it:
    // Brightness first, then Hue.
    const QOpticItem& brightness = *AddEffect(kFnBrightness, 40, 10, 20);
    const QOpticItem& hue = *AddEffect(kFnHue, 90);

    for (const char* fourcc : {"DIB ", "MJPG"}) {
        // Three characters of the code drop the trailing space of "DIB ", giving out-DIB.avi and
        // out-MJP.avi.
        const std::string out = dir_ + "out-" + std::string(fourcc, 3) + ".avi";
        Output(out, kOutModeSameFile, fourcc);
        ASSERT_EQ(ProcessingStart(), kRunWritten) << fourcc;
        EXPECT_EQ(Probe(out, "v:0", "stream=nb_read_frames"), "50\n") << fourcc;
        EXPECT_EQ(Probe(out, "v:0", "stream=width,height"), "320\n240\n") << fourcc;
        EXPECT_EQ(Probe(out, "v:0", "stream=codec_name"),
                  std::string(fourcc[0] == 'D' ? "rawvideo" : "mjpeg") + "\n");
        EXPECT_EQ(Probe(out, "a:0", "stream=codec_name"), "pcm_s16le\n") << "the inputs' format";
        QUniInfo info;
        ASSERT_TRUE(UniInfo(out, info, false, false));
        // The sound is 55,125 samples or 2.5 s, while 50 frames last 2 s. The full count shows
        // that the sound is not cut at the end of the pictures.
        EXPECT_EQ(info.Sound.SampleCount, samples) << fourcc;
        EXPECT_EQ(apptest::Calls("PlayFile").back(), "PlayFile: " + out);
    }

    const std::string hav = dir_ + "out.hav";
    Output(hav);
    ASSERT_EQ(ProcessingStart(), kRunWritten);
    LONG width = 0, height = 0;
    const std::vector<std::vector<BYTE>> written = apptest::ReadFrames(hav, width, height);
    ASSERT_EQ(written.size(), 50u);
    EXPECT_EQ(width, 320);
    QUniInfo in;
    ASSERT_TRUE(UniInfo(movie, in, false, false));
    QUniFile input;
    UniOpen(input, in);
    Qimg frame;
    for (LONG n = 0; n < 50; ++n) {
        // Frames are loaded counting from one, while n and the effect ranges count from zero: n =
        // 10, the first frame with Brightness, is loaded as frame 11.
        UniImgLoad(input, frame, n + 1, 2);
        ChainByHand(frame, n, brightness, hue);
        // Compared byte for byte with no tolerance, so a change of rounding or of order in the
        // chain shows up at the first frame it touches.
        ASSERT_EQ(std::vector<BYTE>(frame.Pixels, frame.Pixels + frame.Size), written[static_cast<size_t>(n)])
            << "frame " << n;
    }
    ImgFree(frame);
    UniClose(&input);
    QUniInfo out;
    ASSERT_TRUE(UniInfo(hav, out, false, false));
    EXPECT_EQ(out.Sound.SampleCount, samples);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DriverTest, ProgressTextsAndTheTitle) {
    apptest::WriteMovie(dir_ + "in.hav", 20, 16, 12, 25, apptest::Gradient, 8000, 8000, 1, 8);
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    Output(dir_ + "out.hav");
    ASSERT_EQ(ProcessingStart(), kRunWritten);
    EXPECT_EQ(apptest::Calls("ProgressShow"),
              std::vector<std::string>{"ProgressShow: Creating Output File|1|1"});
    const std::vector<std::string> bars = apptest::Calls("ProgressSetBar");
    ASSERT_FALSE(bars.empty());
    const std::regex video(
        R"(ProgressSetBar: 0\|Video: reading frame \d+ of 20  \(\d+\.\d% done\)\|\d+\.\d)");
    const std::regex audio(
        R"(ProgressSetBar: 1\|Audio: reading sample [\d,]+ of 8,000  \(\d+\.\d% done\)\|\d+\.\d)");
    // Picture and sound reports may come in any order, so a line has to match one of the two
    // patterns; the number after the colon tells the bars apart.
    for (const std::string& bar : bars)
        EXPECT_TRUE(std::regex_match(bar, video) || std::regex_match(bar, audio)) << bar;
    EXPECT_EQ(bars[0], "ProgressSetBar: 0|Video: reading frame 1 of 20  (5.0% done)|5.0")
        << "the first report after the first frame";
    const std::vector<std::string> titles = apptest::Calls("SetTitle");
    ASSERT_FALSE(titles.empty());
    EXPECT_TRUE(std::regex_match(titles[0], std::regex(R"(SetTitle: \d+\.\d% done)"))) << titles[0];
    EXPECT_EQ(apptest::Calls("DefaultTitle").size(), 1u) << "the title is restored after the run";
    EXPECT_EQ(apptest::Calls("PlayerRelease").size(), 1u);
    EXPECT_EQ(apptest::Calls("ShowStatus: Processing time: ").size(), 1u);
    EXPECT_EQ(OutStr(OutSet().vidFileDone), dir_ + "out.hav");
}

TEST_F(DriverTest, ASinglePaletteRunsTwoPassesAndReadsSoundInTheSecond) {
    apptest::WriteMovie(dir_ + "in.hav", 6, 16, 12, 25, apptest::Gradient, 2400, 8000, 1, 8);
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    Output(dir_ + "out.hav");
    // A depth of 8 bits together with the single palette is what asks for the two passes.
    OutSet().colorDepth = 8;
    OutSet().singlePalette = -1;
    ASSERT_EQ(ProcessingStart(), kRunWritten);
    std::vector<std::string> shown;
    // rfind with position 0 tests for a prefix. The log is reduced to window calls and sound
    // reports, kept in order, so that the place of the first sound report among the windows can be
    // checked. Cutting at 40 characters ends the window text right after "(step".
    for (const std::string& call : HeadlessCalls())
        if (call.rfind("ProgressShow", 0) == 0 || call.rfind("ProgressSetBar: 1", 0) == 0)
            shown.push_back(call.substr(0, 40));
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "ProgressShow: Creating Output File (step");
    EXPECT_EQ(apptest::Calls("ProgressShow")[0],
              "ProgressShow: Creating Output File (step 1: computing optimal palette)|1|0");
    // The two last figures are the picture and sound flags: 1|0 in the first pass, 1|1 here.
    EXPECT_EQ(apptest::Calls("ProgressShow")[1],
              "ProgressShow: Creating Output File (step 2: saving to file)|1|1");
    EXPECT_EQ(shown[1].rfind("ProgressShow", 0), 0u) << "no sound is read in the first pass";
    LONG width = 0, height = 0;
    EXPECT_EQ(apptest::ReadFrames(dir_ + "out.hav", width, height).size(), 6u);

    // Stop in the first pass: no second pass, nothing written.
    HeadlessCalls().clear();
    AskAtStart(kProgressStop);
    // The file of the first run is still on disk, so its existence would prove nothing; the result
    // and the single window are checked instead.
    EXPECT_EQ(ProcessingStart(), kRunNothing);
    EXPECT_EQ(apptest::Calls("ProgressShow").size(), 1u);
}

TEST_F(DriverTest, StopKeepsWhatWasWrittenAndAbortDeletesIt) {
    apptest::WriteMovie(dir_ + "in.hav", 30, 16, 12, 25);
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    struct Case {
        LONG state;
        bool kept;
    };
    for (const Case& c : {Case{kProgressStop, true}, Case{kProgressAbort, false}}) {
        // The state is part of the name, so the file kept by the Stop round cannot answer for the
        // Abort round.
        const std::string out = dir_ + "out" + std::to_string(c.state) + ".hav";
        Output(out);
        // Takes off the hook of the previous round, which AskAtStart would otherwise wrap a second
        // time.
        AppHooksReset();
        AskAtStart(c.state);
        const LONG result = ProcessingStart();
        EXPECT_EQ(fs::exists(out), c.kept) << c.state;
        if (c.kept) {
            EXPECT_EQ(result, kRunWritten);
            LONG width = 0, height = 0;
            const size_t frames = apptest::ReadFrames(out, width, height).size();
            // More than none and fewer than 30: the run really ended early, and what it had
            // written by then can still be read.
            EXPECT_GT(frames, 0u);
            EXPECT_LT(frames, 30u);
        }
    }
}

TEST_F(DriverTest, BackwardsReadsTheLastBlockFirstFromItsOutPoint) {
    apptest::WriteMovie(dir_ + "a.hav", 5, 8, 6, 25);
    // Shifted by 100, the frames of the second file look like numbers 100 to 104 and cannot be
    // mistaken for 0 to 4 of the first.
    apptest::WriteMovie(dir_ + "b.hav", 5, 8, 6, 25,
                        [](Qimg& image, LONG n) { apptest::Gradient(image, n + 100); });
    ASSERT_TRUE(apptest::AddFile(dir_ + "a.hav"));
    ASSERT_TRUE(apptest::AddFile(dir_ + "b.hav"));
    Output(dir_ + "out.hav");
    // Backwards turns round both the blocks and the frames within them: the output reads 104 down
    // to 100, then 4 down to 0.
    OutSet().frameOrder = -1;
    ASSERT_EQ(ProcessingStart(), kRunWritten);
    LONG width = 0, height = 0;
    const auto frames = apptest::ReadFrames(dir_ + "out.hav", width, height);
    ASSERT_EQ(frames.size(), 10u);
    auto expected = [](LONG n) {
        Qimg image;
        // Size and depth must match the movies above, or the byte vectors would differ in length.
        ImgAlloc(image, 8, 6, 24);
        apptest::Gradient(image, n);
        std::vector<BYTE> bytes(image.Pixels, image.Pixels + image.Size);
        ImgFree(image);
        return bytes;
    };
    EXPECT_EQ(frames[0], expected(104)) << "the last frame of the last block";
    EXPECT_EQ(frames[4], expected(100));
    EXPECT_EQ(frames[5], expected(4));
    EXPECT_EQ(frames[9], expected(0));
}

TEST_F(DriverTest, ARunThatWritesNothingGivesOneAndNoBox) {
    apptest::WriteMovie(dir_ + "in.hav", 3, 8, 6, 25);
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    Output(dir_ + "out.hav");
    // Set after Output, whose last step completes the settings. The engine run is then called
    // directly, without the Start command around it.
    OutSet().vidFrames = 0; // nothing to read
    ProcessingPrepare("Creating Output File");
    EXPECT_EQ(ProcessingExec(), kRunNothing);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(fs::exists(dir_ + "out.hav"));
}

TEST_F(DriverTest, AWriteErrorAfterSomeFramesFailsTheRunOnce) {
    apptest::WriteMovie(dir_ + "in.hav", 20, 160, 120, 25);
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    const std::string out = dir_ + "out.avi";
    Output(out);
    // The file system takes five and a half frames.
    signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond the limit returns an error the engine can report,
    // instead of ending the process.
    rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit is lowered. An ordinary process could not raise the hard limit again
    // afterwards.
    rlimit limit = previous;
    // One frame is 160 * 120 * 3 = 57,600 bytes, so five and a half are 316,800, and with the
    // 12,000 on top the limit is 328,800 bytes. It falls in the middle of a frame, after some were
    // written.
    limit.rlim_cur = 12000 + 160 * 120 * 3 * 11 / 2;
    setrlimit(RLIMIT_FSIZE, &limit);
    const LONG result = ProcessingStart();
    // The limit holds for the whole process, so it is lifted before anything else may write a
    // file.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ(result, kRunFailed);
    EXPECT_EQ(Boxes().size(), 1u) << "the error is shown once";
    EXPECT_EQ(OutStr(OutSet().vidFileDone), "") << "a failed run leaves no last-written name";
    EXPECT_TRUE(apptest::Calls("PlayFile").empty());
}

TEST_F(DriverTest, AnOutputThatWouldOverwriteAnInputIsRefused) {
    apptest::WriteMovie(dir_ + "in.hav", 3, 8, 6, 25);
    for (LONG n = 1; n <= 3; ++n)
        apptest::WriteImage(dir_ + "f00" + std::to_string(n) + ".tga", 8, 6);
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    QFileAddRec ctx;
    FileAddInit(ctx, 1, 0);
    ctx.fileName = dir_ + "f001.tga";
    ASSERT_TRUE(FileAdd(ctx, true));
    // Index 1 is the second file added. The check makes sure that f001.tga came in as a numbered
    // sequence, since only then are its neighbours inputs as well.
    ASSERT_EQ(MMFile_GetPtrByIndex(*EditList().files, 1)->info.Kind, kUniSequence);
    FileAddFinish(ctx);
    fs::create_directory(dir_ + "sub");
    // Both links reach the input under another name, so comparing names alone would let them
    // through.
    ASSERT_EQ(symlink((dir_ + "in.hav").c_str(), (dir_ + "link.hav").c_str()), 0);
    ASSERT_EQ(link((dir_ + "in.hav").c_str(), (dir_ + "hard.hav").c_str()), 0);
    const std::string refusal = "Please select another output file, this one is used as the input file.";
    struct Case {
        std::string name;
        bool refused;
    };
    // f000.tga does not exist, yet it is refused: a sequence written under that pattern runs into
    // the inputs f001 to f003. The pattern of g001.tga meets none of them.
    const Case cases[] = {
        {dir_ + "in.hav", true},        {dir_ + "link.hav", true},  {dir_ + "hard.hav", true},
        {dir_ + "sub/../in.hav", true}, {dir_ + "f002.tga", true},  {dir_ + "f000.tga", true},
        {dir_ + "other.hav", false},    {dir_ + "g001.tga", false},
    };
    for (const Case& c : cases) {
        Output(c.name);
        const size_t before = Boxes().size();
        EXPECT_EQ(CheckOutput(), !c.refused) << c.name;
        // The same text may still be the last box from an earlier case, so the number of boxes has
        // to have grown as well.
        const bool shown = Boxes().size() > before && Boxes().back() == refusal;
        EXPECT_EQ(shown, c.refused) << c.name;
    }
    EXPECT_EQ(apptest::ReadBytes(dir_ + "f002.tga").size(), fs::file_size(dir_ + "f001.tga"));
}

TEST_F(DriverTest, EightBitAviFramesKeepTheirOwnColours) {
    apptest::WriteMovie(dir_ + "in.hav", 2, 16, 12, 25, RedThenBlue);
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    Output(dir_ + "out.avi");
    OutSet().colorDepth = 8;
    // Two frames without a colour in common: if the second were shown with the palette of the
    // first, blue could not come out.
    OutSet().singlePalette = 0;
    OutSet().dithering = 0;
    ASSERT_EQ(ProcessingStart(), kRunWritten);
    LONG width = 0, height = 0;
    const auto frames = apptest::ReadFrames(dir_ + "out.avi", width, height);
    ASSERT_EQ(frames.size(), 2u);
    // The bytes of a pixel lie in the order blue, green, red, so red is {0, 0, 255}. The tolerance
    // of 8 allows for palette entries that are not quite exact.
    const BYTE red[3] = {0, 0, 255}, blue[3] = {255, 0, 0};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(frames[0][c], red[c], 8) << c;
        EXPECT_NEAR(frames[1][c], blue[c], 8) << c;
    }
}

TEST_F(DriverTest, CountColorsAndTemporalAverage) {
    apptest::WriteMovie(dir_ + "in.hav", 3, 8, 6, 25, [](Qimg& image, LONG n) {
        const BYTE grey[3] = {10, 11, 13};
        const BYTE v = grey[n];
        // The same value goes into all three bytes: 10 becomes 0x0A0A0A.
        apptest::Solid(image, v | (v << 8) | (v << 16));
    });
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    OutSet().vidWrite = 0; // no output at all
    // One colour per frame makes three only when the count runs on over the whole input instead of
    // starting afresh with each frame.
    EXPECT_EQ(CountColors(), 3);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Number of unique colors: 3"});

    Output(dir_ + "mean.bmp");
    ASSERT_EQ(TemporalAverage(), kRunWritten);
    LONG width = 0, height = 0;
    const auto frames = apptest::ReadFrames(dir_ + "mean.bmp", width, height);
    ASSERT_EQ(frames.size(), 1u);
    // The mean of 10, 11 and 13 is 34 / 3 = 11.33, stored as 11.
    EXPECT_EQ(frames[0][0], 11);
    EXPECT_EQ(frames[0][5 * 3 + 2], 11);
}

TEST_F(DriverTest, MatricesOfFramesAndOfFiles) {
    // The frames are greys 0x10, 0x20 and so on up to 0xA0, so the value of a cell tells which
    // frame fills it.
    apptest::WriteMovie(dir_ + "in.hav", 10, 8, 6, 25,
                        [](Qimg& image, LONG n) { apptest::Solid(image, 0x101010 * (n + 1)); });
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    Output(dir_ + "m.hav");
    QMatrixSettings offered;
    AppHooks().DlgMatrix = [&](QMatrixSettings& s) {
        // Keeps what the dialog was offered before the test's own choice replaces it.
        offered = s;
        s.columns = 2;
        s.rows = 2;
        s.parallel = 0;
        return true;
    };
    PrefsPrepare(Prefs().iniFile, "Matrix");
    PrefsWriteInt("NumCols", 40);
    ASSERT_EQ(MatrixCreate(), kRunWritten);
    EXPECT_EQ(offered.columns, 32) << "40 columns in the INI file run as 32";
    LONG width = 0, height = 0;
    const auto pictures = apptest::ReadFrames(dir_ + "m.hav", width, height);
    // Ten frames in pictures of four cells fill two pictures and leave two frames for a third. Two
    // cells of 8 x 6 each way make 16 x 12.
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 12);
    // Reads the first byte of the pixel one to the right and one down from the cell's corner. For
    // column 1, row 1 this is ((6 + 1) * 16 + 8 + 1) * 3 = 363.
    auto cell = [&](const std::vector<BYTE>& p, LONG column, LONG row) {
        return p[(static_cast<size_t>(row * 6 + 1) * 16 + column * 8 + 1) * 3];
    };
    // Cells are filled along the row first, so column 1, row 1 holds the fourth frame, 0x40. The
    // third picture starts with the ninth, 0x90.
    EXPECT_EQ(cell(pictures[0], 1, 1), 0x40);
    EXPECT_EQ(cell(pictures[2], 0, 0), 0x90);
    EXPECT_EQ(cell(pictures[2], 1, 0), 0xA0);
    EXPECT_EQ(cell(pictures[2], 0, 1), 0) << "the empty cells of the last picture stay black";
    EXPECT_EQ(cell(pictures[2], 1, 1), 0);

    // Parallel: each cell another file, and enough files are needed.
    AppHooks().DlgMatrix = [](QMatrixSettings& s) {
        s.columns = 2;
        s.rows = 2;
        s.parallel = -1;
        return true;
    };
    // Adding the same movie again counts as another source file. With these two there are three
    // for four cells, one too few.
    apptest::AddFile(dir_ + "in.hav");
    apptest::AddFile(dir_ + "in.hav");
    EXPECT_EQ(MatrixCreate(), kRunNotStarted);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(),
              "The number of squares in matrix is 4. You need to add one more source file to fill "
              "the matrix. This is only necessary in parallel mode.");
    apptest::AddFile(dir_ + "in.hav");
    ASSERT_EQ(MatrixCreate(), kRunWritten);
    // In parallel mode a picture takes one frame from each of the four files, so ten frames per
    // file give ten pictures, not three.
    EXPECT_EQ(apptest::ReadFrames(dir_ + "m.hav", width, height).size(), 10u);
}

TEST_F(DriverTest, APreviewRenderLeavesTheOutputSettingsAsTheyWere) {
    apptest::WriteMovie(dir_ + "in.hav", 4, 64, 48, 25, apptest::Gradient, 800, 8000, 1, 8);
    ASSERT_TRUE(apptest::AddFile(dir_ + "in.hav"));
    Output(dir_ + "out.avi");
    const QOutSet before = OutSet();
    ASSERT_EQ(PreviewRender(), kRunWritten);
    // Comparing the raw bytes catches whichever field the preview fails to put back. It relies on
    // the settings being plain data without pointers to owned memory.
    EXPECT_EQ(std::memcmp(&before, &OutSet(), sizeof before), 0);
    // Read after the render, because the name is made on first use, and kept as a copy for the
    // check after PreviewDelete.
    const std::string preview = PreviewData().path;
    EXPECT_EQ(preview.rfind(Prefs().tempFolder + "$movimill-preview-", 0), 0u) << preview;
    EXPECT_NE(preview, Prefs().tempFolder + "$movimill-preview.hav") << "a name of its own";
    QUniInfo info;
    ASSERT_TRUE(UniInfo(preview, info, false, false));
    EXPECT_EQ(info.FormatId, kFmtHAV);
    EXPECT_EQ(info.Image.Width, 64) << "fits the 200 x 200 box of the default preset";
    EXPECT_EQ(info.Image.BitsPerPixel, 8);
    EXPECT_TRUE(info.Sound.HasSound);
    EXPECT_EQ(apptest::Calls("PlayFile").back(), "PlayFile: " + preview);
    // The render went to the preview file alone; the output named in the settings was not created.
    EXPECT_FALSE(fs::exists(dir_ + "out.avi"));
    PreviewDelete();
    EXPECT_FALSE(fs::exists(preview));
}

} // namespace
