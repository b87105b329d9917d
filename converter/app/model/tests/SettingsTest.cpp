// Preferences, output settings and their automatic values.

#include <cmath>
#include <cstring>
#include <filesystem>

#include "converter/app/model/AppHooks.h"
#include "converter/app/model/CommonProcs.h"
#include "converter/app/model/FileAdd.h"
#include "converter/app/model/MainState.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/iniwrap.h"
#include "converter/engine/base/WinUtils.h"
#include "converter/engine/sound/SndBasic.h"
#include "platform/user/Dialogs.h"

using namespace framemill;
using apptest::AppTest;

namespace {

void WriteIni(const std::string& key, const std::string& value) {
    // PrefsPrepare picks the file and section that the next read or write uses, so it has to come
    // first.
    PrefsPrepare(Prefs().iniFile, "Local");
    PrefsWriteStr(key, value);
}

std::string ReadIni(const std::string& section, const std::string& key) {
    PrefsPrepare(section == "pelinor" ? "win.ini" : Prefs().iniFile, section);
    std::string value;
    PrefsReadStr(key, value, "<none>");
    return value;
}

using SettingsTest = AppTest;

TEST_F(SettingsTest, PreferencesAreReadWithTheirLimitsAndDefaults) {
    struct Case {
        const char* key;
        const char* value;
        std::function<void(const QPrefs&)> check;
    };
    // Numbers out of range go to the nearest limit, while text that is no number gives the default
    // of 30. An extension gets its missing dot, and an empty one or a lone dot falls back to the
    // default. A folder gets its closing slash, and one that does not exist is replaced.
    const Case cases[] = {
        {"DefaultFPS", "0", [](const QPrefs& p) { EXPECT_DOUBLE_EQ(p.defaultFPS, 0.001); }},
        {"DefaultFPS", "5000000", [](const QPrefs& p) { EXPECT_DOUBLE_EQ(p.defaultFPS, 1000000); }},
        {"DefaultFPS", "abc", [](const QPrefs& p) { EXPECT_DOUBLE_EQ(p.defaultFPS, 30); }},
        {"LastVideoExt", "avi", [](const QPrefs& p) { EXPECT_EQ(p.lastVideoExt, ".avi"); }},
        {"LastVideoExt", "", [](const QPrefs& p) { EXPECT_EQ(p.lastVideoExt, ".avi"); }},
        {"LastAudioExt", ".", [](const QPrefs& p) { EXPECT_EQ(p.lastAudioExt, ".wav"); }},
        {"LastAudioExt", "ogg", [](const QPrefs& p) { EXPECT_EQ(p.lastAudioExt, ".ogg"); }},
        {"FileOpenDir", "/data/in",
         [](const QPrefs& p) {
             EXPECT_EQ(p.fileOpenDir, "/data/in/");
             EXPECT_EQ(p.videoSaveDir, "/data/in/") << "the save folders default to the open folder";
         }},
        {"TempFolder", "/no/such/folder", [](const QPrefs& p) { EXPECT_EQ(p.tempFolder, GetTempFolder()); }},
        {"PlayOutput", "0", [](const QPrefs& p) { EXPECT_EQ(p.playOutput, 0); }},
    };
    for (const Case& c : cases) {
        // The file is removed and the preferences are reset for every case, so that a value can
        // come only from the key just written or from the defaults.
        std::filesystem::remove(Prefs().iniFile);
        WriteIni(c.key, c.value);
        Prefs() = QPrefs{};
        ReadPrefs();
        c.check(Prefs());
    }
    // Written back with the values in use, and the program's path beside
    // the player's keys.
    Prefs().defaultFPS = 29.97;
    WritePrefs();
    // Floating-point values are written with ten decimals.
    EXPECT_EQ(ReadIni("Local", "DefaultFPS"), "29.9700000000");
    // The 0 is left from the last case of the table, as the preferences were not reset after it.
    EXPECT_EQ(ReadIni("Local", "PlayOutput"), "0");
    EXPECT_EQ(ReadIni("pelinor", "Movimill-Date"), "2000-12-23");
    EXPECT_NE(ReadIni("pelinor", "Movimill-Path"), "<none>");
}

TEST_F(SettingsTest, DefaultsOfTheOutputSettings) {
    QOutSet o;
    // The filling pattern tells fields that SetOutputDefaults writes from those it leaves alone;
    // grayscale is expected to keep it.
    std::memset(&o, 0x5a, sizeof o);
    Prefs().defaultFPS = 25;
    SetOutputDefaults(o, true, true);
    // The unary plus hands the check a copy of the value, so no reference is bound to a field of
    // the record.
    EXPECT_EQ(+o.outMode, 0);
    EXPECT_EQ(+o.fps, 25);
    EXPECT_EQ(+o.colorDepth, 24);
    EXPECT_EQ(+o.divBy, 1);
    EXPECT_EQ(+o.vidFormat, kUnsetMark);
    // With no video block in the list, the size comes from the placeholder picture.
    EXPECT_EQ(+o.finalWidth, PlaceholderWidth());
    EXPECT_EQ(+o.scaleHeight, PlaceholderHeight());
    EXPECT_EQ(+o.interleave, 25);
    EXPECT_EQ(OutStr(o.vidFile), "");
    EXPECT_EQ(+o.grayscale, 0x5a5a5a5a) << "grayscale is left as it was";
    const BYTE wave[18] = {0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x40,
                           0x1F, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00};
    // Comparing the record as bytes also catches a field that still holds the 0x5a filling.
    EXPECT_EQ(std::memcmp(&o.waveFormat, wave, 18), 0);
    Qimg placeholder;
    PlaceholderPicture(placeholder);
    EXPECT_EQ(placeholder.Width, 293);
    EXPECT_EQ(placeholder.Height, 95);
    EXPECT_EQ(placeholder.BitsPerPixel, 8);
    ImgFree(placeholder);
}

TEST_F(SettingsTest, TheFinalSizeDropsMarginsThatLeaveTooLittleAndFollowsTheRotation) {
    struct Case {
        LONG left, right, top, bottom, rotation;
        BOOL resizeBack;
        LONG width, height, keptLeft;
    };
    // Margins of 200 and 200 exceed the width of 320, so they are dropped and the left one is
    // written back as 0. With 10 + 20 and 30 + 40 the size is 290 x 170, and rotation 1 or 3 swaps
    // the sides. Resizing back restores 320 x 240 but keeps the margins.
    const Case cases[] = {
        {200, 200, 0, 0, 0, 0, 320, 240, 0},   {200, 200, 0, 0, 1, 0, 240, 320, 0},
        {10, 20, 30, 40, 0, 0, 290, 170, 10},  {10, 20, 30, 40, 3, 0, 170, 290, 10},
        {10, 20, 30, 40, 0, -1, 320, 240, 10},
    };
    for (const Case& c : cases) {
        // The record is shared by all cases and CalcFinalSize changes its margins, so every field
        // it depends on is set anew.
        QOutSet& o = OutSet();
        o.scaleWidth = 320;
        o.scaleHeight = 240;
        o.cropLeft = c.left;
        o.cropRight = c.right;
        o.cropTop = c.top;
        o.cropBottom = c.bottom;
        o.rotation = c.rotation;
        o.cropResizeBack = c.resizeBack;
        CalcFinalSize(o);
        EXPECT_EQ(+o.finalWidth, c.width) << c.left << " " << c.rotation;
        EXPECT_EQ(+o.finalHeight, c.height) << c.left << " " << c.rotation;
        EXPECT_EQ(+o.cropLeft, c.keptLeft);
    }
}

TEST_F(SettingsTest, AutomaticSoundFormatTakesTheHighestOfTheAudioBlocks) {
    // 4410 samples at 44100 Hz last 0.1 s. With the 2 s of silence added below, the expected sound
    // duration is 2.1 s.
    apptest::WriteWave(dir_ + "a.wav", 4410, 44100, 2, 16);
    ASSERT_TRUE(apptest::AddFile(dir_ + "a.wav"));
    QFileAddRec ctx;
    FileAddInit(ctx, 0, 1);
    ctx.silenceSeconds = 2;
    ASSERT_TRUE(AudioSilenceAdd(ctx));
    CalcOptimalOutput(OutSet());
    EXPECT_EQ(+OutSet().waveFormat.nSamplesPerSec, 44100u);
    EXPECT_EQ(+OutSet().waveFormat.nChannels, 2);
    EXPECT_EQ(+OutSet().waveFormat.wBitsPerSample, 16);
    EXPECT_DOUBLE_EQ(+OutSet().audDuration, 2.1);
    std::string text;
    GetAudioFormatStr(OutSet().waveFormat, text);
    EXPECT_EQ(text, "44,100 Hz, stereo, 16-bit");
    // More than two channels are given as a number instead of a word.
    WAVEFORMATEX six;
    WaveMakeFormat(six, 8000, 6, 8);
    GetAudioFormatStr(six, text);
    EXPECT_EQ(text, "8,000 Hz, 6 channels, 8-bit");

    // Without the automatic rate the chosen rate stays.
    OutSet().autoRate = 0;
    WAVEFORMATEX chosen;
    WaveMakeFormat(chosen, 22050, 1, 8);
    OutSet().waveFormat = chosen;
    CalcOptimalOutput(OutSet());
    EXPECT_EQ(+OutSet().waveFormat.nSamplesPerSec, 22050u);
    // The switch holds the rate alone: one channel was chosen, yet the two channels of the wave
    // file win.
    EXPECT_EQ(+OutSet().waveFormat.nChannels, 2);
}

TEST_F(SettingsTest, SomeOutputFormatsForceTheirSoundFormat) {
    struct Case {
        LONG format, rate, channels, bits;
        LONG wantRate, wantChannels, wantBits;
    };
    // MPEG raises 22050 Hz to 32000 and keeps mono, MP2 lowers 96000 Hz to 48000, and OGG turns
    // mono at 8000 Hz into stereo at 44100. All three go to 16 bits; WAV takes the format as it
    // is.
    const Case cases[] = {
        {kFmtMPEG, 22050, 1, 8, 32000, 1, 16}, {kFmtMP2, 44100, 2, 8, 44100, 2, 16},
        {kFmtMP2, 96000, 2, 16, 48000, 2, 16}, {kFmtOGG, 8000, 1, 8, 44100, 2, 16},
        {kFmtWAV, 8000, 1, 8, 8000, 1, 8},
    };
    for (const Case& c : cases) {
        QOutSet& o = OutSet();
        o.audFormat = c.format;
        WAVEFORMATEX format;
        WaveMakeFormat(format, c.rate, c.channels, c.bits);
        o.waveFormat = format;
        AudioFormatFix(o);
        EXPECT_EQ(static_cast<LONG>(o.waveFormat.nSamplesPerSec), c.wantRate) << c.format << " " << c.rate;
        EXPECT_EQ(+o.waveFormat.nChannels, c.wantChannels);
        EXPECT_EQ(+o.waveFormat.wBitsPerSample, c.wantBits);
        // The derived block size must follow the changed format: one channel of 16 bits makes 2
        // bytes.
        EXPECT_EQ(static_cast<LONG>(o.waveFormat.nBlockAlign), c.wantChannels * c.wantBits / 8);
    }
}

TEST_F(SettingsTest, OutputChangesCompleteTheNamesAndStreams) {
    QOutSet& o = OutSet();
    OutSetStr(o.vidFile, dir_ + "clip.avi");
    o.outMode = kOutModeSameFile;
    // From the name and the mode this call works out which streams are written, the format and the
    // sound file's name, so both must be set before it.
    OutputFiles_OnChange(o, 0);
    EXPECT_EQ(+o.vidWrite, -1);
    EXPECT_EQ(+o.audWrite, -1);
    EXPECT_EQ(+o.vidFormat, kFmtAVI);
    EXPECT_EQ(OutStr(o.audFile), dir_ + "clip.avi") << "one file for both in mode 0";

    o.outMode = kOutModeVideoOnly;
    OutputFiles_OnChange(o, 0);
    // Leaving out the sound clears its name too, which the mode for one file had filled in.
    EXPECT_EQ(+o.audWrite, 0);
    EXPECT_EQ(OutStr(o.audFile), "");

    // A name that does not fit the record is refused.
    OutSetStr(o.vidFile, std::string(250, 'x') + ".avi");
    OutputFiles_OnChange(o, 0);
    // Refusing means clearing the field and showing a box, so no shortened name can be used by
    // mistake.
    EXPECT_EQ(OutStr(o.vidFile), "");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("longer than 255 characters"), std::string::npos);

    // MPEG asks once about the frame rate it rounds and leaves it.
    OutSetStr(o.vidFile, dir_ + "clip.mpg");
    o.fps = 24.5;
    // The answer is queued before the call that opens the box. Yes leads to the help page checked
    // below.
    AnswerNextBox(IDYES);
    OutputFiles_OnChange(o, 0);
    // The count of 2 includes the box about the long name.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(
        Boxes()[1].find("MPEG doesn't support the frame rate you entered (24.50), it will be rounded to the "
                        "closest supported (25.00). \r\n\r\nWould you like to read more"),
        0u);
    EXPECT_EQ(apptest::Calls("Help"), std::vector<std::string>{"Help: 95"});
    EXPECT_DOUBLE_EQ(+o.fps, 24.5);
}

TEST_F(SettingsTest, LoadedOutputSettingsAreBroughtIntoRange) {
    QOutSet o = OutSet();
    EXPECT_TRUE(ClampOutSet(o)) << "the defaults are in range";
    // Filling with 0xff makes every integer field that is not set below -1, so fields without a
    // line of their own are tested out of range as well.
    std::memset(&o, 0xff, sizeof o);
    // Not-a-number compares false with both limits, so a plain range check would let it through;
    // it needs a test of its own.
    o.fps = std::nan("");
    o.divBy = 0;
    o.scaleWidth = 100000;
    o.scaleHeight = -5;
    o.cropLeft = 9999;
    o.colorDepth = 7;
    o.rotation = 9;
    o.frameOrder = 5;
    o.interleave = -3;
    o.waveFormat.nSamplesPerSec = 1;
    EXPECT_FALSE(ClampOutSet(o));
    EXPECT_TRUE(std::isfinite(+o.fps));
    EXPECT_EQ(+o.divBy, 1);
    EXPECT_EQ(+o.scaleWidth, 4096);
    EXPECT_EQ(+o.scaleHeight, 4);
    // The margin leaves 4 of the 4096 columns: 4096 - 4 = 4092.
    EXPECT_EQ(+o.cropLeft, 4092);
    EXPECT_EQ(+o.cropRight, 0);
    // A depth that does not exist becomes the default of 24, whereas the rotation of 9 goes to the
    // nearest limit, 3.
    EXPECT_EQ(+o.colorDepth, 24);
    EXPECT_EQ(+o.rotation, 3);
    EXPECT_EQ(+o.frameOrder, 1);
    EXPECT_EQ(+o.interleave, 0);
    EXPECT_EQ(+o.outMode, 0);
    // Rotation 3 swaps the sides, so the width is the clamped height of 4.
    EXPECT_EQ(+o.finalWidth, 4) << "the final size follows the clamped settings";
    EXPECT_EQ(+o.waveFormat.nSamplesPerSec, 8000u);
    EXPECT_EQ(+o.waveFormat.nBlockAlign, +o.waveFormat.nChannels * +o.waveFormat.wBitsPerSample / 8);
    const QffSaveOpts options = OutGetSaveOpts(o);
    EXPECT_GE(options.JpegQuality, 0);
    EXPECT_LE(options.MpegBitRate, 102400);
    // The result is true when nothing had to be changed, so the second call also shows that the
    // clamped values agree with each other.
    EXPECT_TRUE(ClampOutSet(o)) << "clamping twice changes nothing";
}

TEST_F(SettingsTest, SmallTexts) {
    std::string text;
    // Of several extensions written in a row, the first one is taken, with its dot.
    _GetFirstExtension(".jpg.jpeg", text);
    EXPECT_EQ(text, ".jpg");
    _GetFirstExtension(".avi", text);
    EXPECT_EQ(text, ".avi");
    ResolutionToText(640, 480, text);
    EXPECT_EQ(text, "640 x 480");
    UnitText(0, false, text);
    EXPECT_EQ(text, "in samples");
    UnitText(1, true, text);
    EXPECT_EQ(text, "in time [hh:mm:ss.msec]");
    QVList rates;
    VListPopulateRates(rates);
    EXPECT_EQ(VList_GetCount(rates), 8);
    EXPECT_EQ(VList_GetInt(rates, 6, 1, 0), 44100);
    VList_Free(rates);
    QVList formats;
    VListPopulateFormats(formats, kTableSave, kCapAudio);
    EXPECT_EQ(VList_GetStr(formats, 0, 1, ""), ".avi");
    VList_Free(formats);
}

TEST_F(SettingsTest, TheOverwriteQuestionIsAskedForAnExistingFile) {
    apptest::WriteBytes(dir_ + "old.avi", "x");
    // A name that does not exist yet passes without a box.
    EXPECT_TRUE(ConfirmOverwrite(dir_ + "new.avi"));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(ConfirmOverwrite(dir_ + "old.avi")) << "No is the default";
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "File \"" + dir_ + "old.avi\" already exists. Overwrite?");
    // With the warning switched off an existing file passes without being asked about.
    Prefs().warningOverwrite = 0;
    EXPECT_TRUE(ConfirmOverwrite(dir_ + "old.avi"));
}

} // namespace
