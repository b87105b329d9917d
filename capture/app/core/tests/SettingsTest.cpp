// Settings: defaults, corrections of stored values, the values written at
// exit and by the options, the audio format and the task array's growth.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "capture/app/core/Settings.h"

using namespace capdesk;

// Runs the settings loaders on Profile objects filled by each test and checks the records they
// return. A value that is absent gets its default. One outside its range is clamped, rounded or
// replaced while loading, so the writers store the corrected value. The write tests load from one
// Profile, write the record to another and compare what arrived there, either key by key or as a
// whole map. ComputeExpectedFrames then works on a loaded record, where a zero frame rate would be
// a divisor. The last test covers a separate function that derives a small number from the
// system's version word.
TEST(CapSettings, AnEmptyHiveGivesEveryDefault) {
    Profile empty;
    ProgramSettings s = LoadProgramSettings(empty);
    EXPECT_EQ(s.modeFlags, 9);
    EXPECT_EQ(s.prefs.backgroundColor, kBackCustomColour);
    EXPECT_EQ(s.prefs.fileNames, 5);
    EXPECT_EQ(s.prefs.setting, 1);
    EXPECT_EQ(s.prefs.maxFrames, 1000);
    EXPECT_EQ(s.prefs.jogControlSpeed, 2);
    EXPECT_EQ(s.reelReelName, "(Untitle)");
    EXPECT_EQ(s.reelFileName, "video");
    EXPECT_EQ(s.reelDontShow, 1);
    EXPECT_EQ(s.connectDriver, 820);
    EXPECT_EQ(s.disableDriverBeforePlayback, 1);
    EXPECT_DOUBLE_EQ(s.previewRate, 15.0);

    // The extension, library root and buffer count come from the context rather than from
    // constants. The file name is "capture" plus the extension, and 37 is a number the loader
    // could only have taken from here.
    CaptureContext c;
    c.extension = ".avi";
    c.libraryRoot = "\\Library";
    c.defaultVideoBuffers = 37;
    CaptureSettings cs;
    LoadCaptureOptions(empty, c, cs);
    EXPECT_EQ(cs.fileName, "capture.avi");
    EXPECT_EQ(cs.frameRate, 15);
    EXPECT_EQ(cs.frameRateDecimal, 0);
    EXPECT_EQ(cs.method, kMethodTimed);
    EXPECT_EQ(cs.time, 10);
    EXPECT_EQ(cs.audioSource, kAudioNone);
    EXPECT_EQ(cs.destination, 213);
    EXPECT_EQ(cs.mciMethod, 282);
    EXPECT_EQ(cs.confirmStart, 1);
    EXPECT_EQ(cs.warnDropped, 1);
    EXPECT_EQ(cs.preallocate, 1);
    EXPECT_EQ(cs.syncAudio, 1);
    EXPECT_EQ(cs.playAfterCapture, 1);
    EXPECT_EQ(cs.granularity, 2048);
    EXPECT_EQ(cs.videoBuffers, 37);
    EXPECT_EQ(cs.capTwPath, "\\Library");

    WAVEFORMATEX w;
    LoadAudioFormat(empty, w);
    EXPECT_EQ(w.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(w.nChannels, 1);
    EXPECT_EQ(w.wBitsPerSample, 8);
    EXPECT_EQ(w.nSamplesPerSec, 11025u);
    // Block alignment and byte rate follow from the three fields above: 1 channel * 8 bits / 8 = 1
    // byte, and 1 * 11025 = 11025 bytes a second.
    EXPECT_EQ(w.nBlockAlign, 1);
    EXPECT_EQ(w.nAvgBytesPerSec, 11025u);
    EXPECT_EQ(LoadAudioBuffers(empty), 2);
}

TEST(CapSettings, StoredValuesAreBroughtIntoTheirRanges) {
    // One row stores a single text under one key. The reader turns the whole loading step into a
    // long, so fields of different types and from different records fit one table.
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        std::function<long(const Profile&)> read;
        long expected;
    };
    // Takes a pointer to a member and returns a reader that loads the program settings and picks
    // that member. A new row needs only the member's name.
    auto program = [](auto member) {
        return [member](const Profile& p) { return static_cast<long>(LoadProgramSettings(p).*member); };
    };
    // Does the same for the capture options, which are loaded into a record passed by reference
    // and need a context; an empty one is enough for the fields tested here.
    auto capture = [](auto member) {
        return [member](const Profile& p) {
            CaptureSettings s;
            LoadCaptureOptions(p, CaptureContext{}, s);
            return static_cast<long>(s.*member);
        };
    };
    // Compares the rate in hundredths. Adding 0.5 before the cast rounds to nearest; without it a
    // double just below 29.97 could be cut to 2996.
    auto previewRate100 = [](const Profile& p) { return static_cast<long>(LoadProgramSettings(p).previewRate * 100 + 0.5); };
    // The rows show different kinds of correction. SafeFrames and PreviewRate are clamped, to
    // 0..99 and 1..30, and "nan" ends at the lower limit. The main Source loses bits: 53 is 0x35,
    // and without 0x20 and 0x04 it is 0x11, whether stored as decimal or hex. Granularity drops to
    // the power of two below, so 1536 gives 1024, while a negative one gives 0. Unknown codes for
    // Mathod and the capture Source become 208 and 190, and a nonzero AVMaster becomes 1.
    const Case cases[] = {
        {kSecMain, "SafeFrames", "150", program(&ProgramSettings::safeFrames), 99},
        {kSecMain, "SafeFrames", "-3", program(&ProgramSettings::safeFrames), 0},
        {kSecMain, "Source", "53", program(&ProgramSettings::modeFlags), 0x11},
        {kSecMain, "Source", "0x35", program(&ProgramSettings::modeFlags), 0x11},
        {kSecCapture, "PreviewRate", "0.5", previewRate100, 100},
        {kSecCapture, "PreviewRate", "45", previewRate100, 3000},
        {kSecCapture, "PreviewRate", "29.97", previewRate100, 2997},
        {kSecCapture, "PreviewRate", "nan", previewRate100, 100},
        {kSecCapture, "Granularity", "1536", capture(&CaptureSettings::granularity), 1024},
        {kSecCapture, "Granularity", "3000", capture(&CaptureSettings::granularity), 2048},
        {kSecCapture, "Granularity", "700", capture(&CaptureSettings::granularity), 512},
        {kSecCapture, "Granularity", "-5", capture(&CaptureSettings::granularity), 0},
        {kSecCapture, "Mathod", "300", capture(&CaptureSettings::method), 208},
        {kSecCapture, "Mathod", "210", capture(&CaptureSettings::method), 210},
        {kSecCapture, "Source", "7", capture(&CaptureSettings::audioSource), 190},
        {kSecCapture, "Source", "191", capture(&CaptureSettings::audioSource), 191},
        {kSecCapture, "AVMaster", "5", capture(&CaptureSettings::syncAudio), 1},
        {kSecCapture, "AVMaster", "0", capture(&CaptureSettings::syncAudio), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        // A new Profile for each row leaves the other keys absent, so no row can be affected by
        // the value stored before it.
        Profile p;
        p.WriteString(c.section, c.key, c.stored);
        EXPECT_EQ(c.read(p), c.expected);
    }
}

// The bitmap code is accepted only together with a file name. The stored number stays the same
// between the two checks; adding BmpFile is what changes the result from the custom colour to the
// bitmap. The test stores the name without creating a file.
TEST(CapSettings, ABitmapBackgroundNeedsAFile) {
    Profile p;
    p.WriteInt(kSecPref, "BackgroundColor", kBackBitmap);
    EXPECT_EQ(LoadProgramSettings(p).prefs.backgroundColor, kBackCustomColour);
    p.WriteString(kSecPref, "BmpFile", "/tmp/back.bmp");
    EXPECT_EQ(LoadProgramSettings(p).prefs.backgroundColor, kBackBitmap);
}

TEST(CapSettings, HostileStoredValuesNeverReachADivision) {
    // Rate 0.00 would divide by zero in the capture parameters and the
    // expected frames; rates past 30 are refused like typed ones.
    const struct {
        // Both parts are stored as text so that a row can hold something that is no number, such
        // as "x".
        const char* rate;
        const char* decimal;
        // The two parts are judged as one rate. In 30.50 each part is acceptable alone, but
        // together they pass 30, so both fall back and the result is 15.00, not 30.00. In the same
        // way 12 with 150 hundredths loses its 12 as well.
        int whole, hundredths;
    } rates[] = {{"0", "0", 15, 0}, {"-4", "0", 15, 0}, {"31", "0", 15, 0}, {"30", "50", 15, 0},
                 {"29", "97", 29, 97}, {"12", "150", 15, 0}, {"x", "0", 15, 0}};
    for (const auto& r : rates) {
        SCOPED_TRACE(std::string(r.rate) + "." + r.decimal);
        Profile p;
        p.WriteString(kSecCapture, "FrameRate", r.rate);
        p.WriteString(kSecCapture, "FrameRateDecimal", r.decimal);
        CaptureSettings s;
        LoadCaptureOptions(p, CaptureContext{}, s);
        EXPECT_EQ(s.frameRate, r.whole);
        EXPECT_EQ(s.frameRateDecimal, r.hundredths);
        // Uses the loaded rate as a divisor. The frame time must stay above 0 in whole
        // milliseconds; at 15 frames a second it is 66.
        ComputeExpectedFrames(s, 1000);
        EXPECT_GT(s.msPerFrame, 0);
    }
    // A record whose rate went bad after loading is corrected too.
    CaptureSettings s;
    // Sets the zero rate directly in the record, so the loader's correction plays no part and
    // ComputeExpectedFrames has to replace the rate itself.
    s.frameRate = 0;
    s.frameRateDecimal = 0;
    s.method = kMethodManual;
    ComputeExpectedFrames(s, 1000);
    // The replacement is 15.00, held as 1500 hundredths: 1000 frames last 1000 * 100000 / 1500 =
    // 66666 ms, cut to whole milliseconds.
    EXPECT_EQ(s.durationMs, 1000 * 100000 / 1500);

    // Each row spoils one field and leaves the others at their defaults. The last two store sizes
    // that contradict the format.
    const struct {
        const char* key;
        const char* value;
    } audio[] = {{"Channel", "0"}, {"SampleSize", "12"}, {"SamplesPerSec", "0"}, {"Channel", "-1"},
                 {"BLOCKALIGN", "-7"}, {"AVGBYTESPERSEC", "3"}};
    for (const auto& a : audio) {
        SCOPED_TRACE(std::string(a.key) + "=" + a.value);
        Profile p;
        p.WriteString(kSecAudio, a.key, a.value);
        WAVEFORMATEX w;
        LoadAudioFormat(p, w);
        // These are rules between the fields, so they hold for whichever replacement the loader
        // chooses. A stored BLOCKALIGN of -7 or byte rate of 3 cannot pass, because both must
        // equal the product of the other fields.
        EXPECT_GE(w.nChannels, 1);
        EXPECT_TRUE(w.wBitsPerSample == 8 || w.wBitsPerSample == 16);
        EXPECT_GT(w.nSamplesPerSec, 0u);
        EXPECT_EQ(w.nBlockAlign, w.nChannels * w.wBitsPerSample / 8);
        EXPECT_EQ(w.nAvgBytesPerSec, w.nBlockAlign * w.nSamplesPerSec);
    }
    Profile p;
    // A count outside the range is replaced by the default and not clamped: 11 gives 2, although
    // 10 is still accepted below. Writing the same key again replaces the earlier value, so one
    // Profile serves all the counts.
    for (const char* v : {"11", "0", "-2"}) {
        p.WriteString(kSecAudio, "AudioBuffers", v);
        EXPECT_EQ(LoadAudioBuffers(p), 2) << v;
    }
    p.WriteString(kSecAudio, "AudioBuffers", "10");
    EXPECT_EQ(LoadAudioBuffers(p), 10);
}

// Stores 0 for both derived fields, to show that they are computed from the rest: 2 channels * 16
// bits / 8 = 4 bytes a block, and 4 * 44100 = 176400 bytes a second.
TEST(CapSettings, AudioBlockAlignAndByteRateAreComputed) {
    Profile p;
    p.WriteInt(kSecAudio, "Channel", 2);
    p.WriteInt(kSecAudio, "SampleSize", 16);
    p.WriteInt(kSecAudio, "SamplesPerSec", 44100);
    p.WriteInt(kSecAudio, "BLOCKALIGN", 0);
    p.WriteInt(kSecAudio, "AVGBYTESPERSEC", 0);
    WAVEFORMATEX w;
    LoadAudioFormat(p, w);
    EXPECT_EQ(w.nBlockAlign, 4);
    EXPECT_EQ(w.nAvgBytesPerSec, 176400u);
    Profile out;
    WriteAudioFormat(w, out);
    WAVEFORMATEX back;
    LoadAudioFormat(out, back);
    // Compares whole structures, including any field the test does not name. The loader therefore
    // has to fill the complete record, since neither w nor back is initialized here.
    EXPECT_EQ(0, std::memcmp(&w, &back, sizeof w));
}

// The second argument is the count that must fit. A need of 130 gets one step of 20 more than a
// need of 100, and a need of 50 still gets 119, so a small request does not give a smaller array.
// The last check fixes the first allocation's size, records times record size.
TEST(CapSettings, TheTaskArrayGrowsInTwenties) {
    EXPECT_EQ(GrownTaskCapacity(kInitialTaskCapacity, 100), 119);
    EXPECT_EQ(GrownTaskCapacity(kInitialTaskCapacity, 130), 139);
    EXPECT_EQ(GrownTaskCapacity(kInitialTaskCapacity, 50), 119);
    EXPECT_EQ(kInitialTaskCapacity * kTaskRecordSize, 35244);
}

// Compares the complete map, so a key that is added, dropped or moved to another section fails as
// surely as a wrong value. The corrected values are the ones written: 0x3A without 0x20 is 0x1A,
// stored as 26, and SafeFrames 150 arrives as 99. Keys absent from the input are written with
// their defaults.
TEST(CapSettings, TheValuesWrittenAtExitMatchTheGoldenHive) {
    Profile in;
    in.WriteInt(kSecMain, "Source", 0x3A);  // 0x20 and 0x04 dropped at load
    in.WriteInt(kSecMain, "SafeFrames", 150);
    in.WriteString(kSecMain, "ReelReelName", "Tape A");
    in.WriteInt(kSecPref, "Display", 1);
    in.WriteInt(kSecMain, "ShowJog", 0);
    ProgramSettings s = LoadProgramSettings(in);
    // A second Profile keeps the input's keys out of the comparison; only what WriteExitSettings
    // stores can appear in it.
    Profile out;
    WriteExitSettings(s, out);
    const std::map<std::pair<std::string, std::string>, std::string> golden = {
        {{kSecMain, "Source"}, "26"},          {{kSecPref, "Display"}, "1"},
        {{kSecMain, "TVStandard"}, "0"},       {{kSecMain, "ShowStatus"}, "1"},
        {{kSecMain, "ShowCtlBar"}, "1"},       {{kSecMain, "ShowPanel"}, "1"},
        {{kSecMain, "ShowJog"}, "0"},          {{kSecMain, "LargeButton"}, "1"},
        {{kSecMain, "ColorButton"}, "1"},      {{kSecMain, "JogControlSpeed"}, "2"},
        {{kSecMain, "SaveAsMark"}, "0"},       {{kSecMain, "ReelReelName"}, "Tape A"},
        {{kSecMain, "ReelFileName"}, "video"}, {{kSecMain, "ReelDontShow"}, "1"},
        {{kSecMain, "SafeFrames"}, "99"},      {{kSecMain, "ConnectDriver"}, "820"},
    };
    EXPECT_EQ(out.Values(), golden);
}

// Loads, writes and loads again. The unknown method 300 becomes 208 at the first load and is
// stored as 208, so the correction is not repeated later.
TEST(CapSettings, TheOptionsWriteBackWhatTheyRead) {
    Profile in;
    in.WriteInt(kSecCapture, "Mathod", 300);
    in.WriteInt(kSecCapture, "FrameRate", 29);
    in.WriteInt(kSecCapture, "FrameRateDecimal", 97);
    in.WriteString(kSecCapture, "File", "/data/Takes/Shot.AVI");
    in.WriteInt(kSecCapture, "Source", 191);
    CaptureContext c;
    CaptureSettings s;
    LoadCaptureOptions(in, c, s);
    EXPECT_EQ(s.fileName, "/data/Takes/Shot.AVI") << "the folder and a matching extension keep their case";
    Profile out;
    WriteCaptureOptions(s, out);
    EXPECT_EQ(out.GetInt(kSecCapture, "Mathod", 0), 208);
    EXPECT_EQ(out.GetInt(kSecCapture, "FrameRate", 0), 29);
    EXPECT_EQ(out.GetInt(kSecCapture, "FrameRateDecimal", 0), 97);
    EXPECT_EQ(out.GetInt(kSecCapture, "Source", 0), 191);
    CaptureSettings again;
    // Uses the same context as the first load, so a difference between the two records can only
    // come from the values written in between.
    LoadCaptureOptions(out, c, again);
    EXPECT_EQ(again.fileName, s.fileName);
    EXPECT_EQ(again.videoBuffers, s.videoBuffers);
}

// The same record passes through three methods, so each call must replace the results of the one
// before. The timed capture gives 15 * 10 = 150 frames in 10000 ms, with 1000 / 15 cut to 66 ms a
// frame.
TEST(CapSettings, ExpectedFramesByMethod) {
    CaptureSettings s;
    s.frameRate = 15;
    s.method = kMethodTimed;
    s.time = 10;
    s.audioSource = kAudioCapture;
    ComputeExpectedFrames(s, 1000);
    EXPECT_EQ(s.expectedFrames, 150);
    EXPECT_EQ(s.durationMs, 10000);
    EXPECT_EQ(s.audioBuffersWanted, 150);
    EXPECT_EQ(s.msPerFrame, 66);
    s.method = kMethodDevice;
    s.frameRate = 30;
    s.deckFrameRate = 30;
    // The third argument is a length in deck frames: 60 at 30 a second last 2000 ms, which at the
    // capture rate of 30 is 60 frames. The 10 seconds still in the record do not count for this
    // method.
    ComputeExpectedFrames(s, 1000, 60);
    EXPECT_EQ(s.durationMs, 2000);
    EXPECT_EQ(s.expectedFrames, 60);
    s.method = kMethodNoLimit;
    ComputeExpectedFrames(s, 1000);
    // Without a limit no number can be expected, and the 60 of the previous call must not remain.
    EXPECT_EQ(s.expectedFrames, 0);
}

TEST(CapSettings, PaletteCaptureSettingsRoundTrip) {
    Profile p;
    PaletteCaptureSettings d = LoadPaletteCaptureSettings(p);
    EXPECT_EQ(d.seconds, 1);
    EXPECT_EQ(d.method, kMethodTimed);
    EXPECT_EQ(d.frames, 3);
    d.method = kMethodManual;
    d.frames = 7;
    // Writes into the Profile that was read as empty, so the second load returns the changed
    // method and frame count in place of the defaults.
    WritePaletteCaptureSettings(d, p);
    PaletteCaptureSettings back = LoadPaletteCaptureSettings(p);
    EXPECT_EQ(back.method, kMethodManual);
    EXPECT_EQ(back.frames, 7);
}

// OK of Preferences writes its own values, and only those: what start-up
// reads back is the block that was edited.
TEST(CapSettings, ThePreferencesWrittenAtOkAreReadBackAtStartUp) {
    // FileNames, Setting and the background get values other than their defaults, so a key that
    // was not written would show when the block is read back.
    Preferences f;
    f.autoPlay = 1;
    f.dispFrames = 0;
    f.toolTop = 0;
    f.back = 1;
    f.setting = 0;
    f.fileNames = 9;
    f.backgroundColor = kBackBitmap;
    f.bmpFile = "/data/Back Ground.bmp";
    f.customColor = 0x00123456;
    f.display = 1;  // the menu's, written at exit
    f.toolTips = 0;  // Toolbars & Panels'
    Profile p;
    WritePreferences(f, p);
    // Leaves out the section after checking it, so that the map below can be keyed by name alone.
    std::map<std::string, std::string> keys;
    for (const auto& [key, value] : p.Values()) {
        EXPECT_EQ(key.first, kSecPref);
        keys[key.second] = value;
    }
    // Display and ToolTips were set above but must be absent here. The 609 is written as a number
    // to fix the stored form of kBackBitmap: renumbering the constant would change the meaning of
    // values already stored. The colour is stored in decimal.
    const std::map<std::string, std::string> golden = {
        {"AutoPlay", "1"},  {"DispFrames", "0"}, {"ToolTop", "0"},         {"Back", "1"},
        {"Setting", "0"},   {"FileNames", "9"},  {"BmpFile", "/data/Back Ground.bmp"},
        {"BackgroundColor", "609"}, {"CustomColor", std::to_string(0x123456)},
    };
    EXPECT_EQ(keys, golden);
    // Reads through the start-up loader with its corrections. The bitmap background survives only
    // because BmpFile was written with it.
    const Preferences back = LoadProgramSettings(p).prefs;
    EXPECT_EQ(back.autoPlay, 1);
    EXPECT_EQ(back.back, 1);
    EXPECT_EQ(back.setting, 0);
    EXPECT_EQ(back.fileNames, 9);
    EXPECT_EQ(back.backgroundColor, kBackBitmap);
    EXPECT_EQ(back.bmpFile, f.bmpFile);
    EXPECT_EQ(back.customColor, 0x123456u);
}

// The system's version word chooses the file dialogs' style.
TEST(CapSettings, TheSystemsVersionGivesTheKindOfFileDialogs) {
    // The low byte holds the major version and the next byte the minor one: 0x3303 is 3 and 0x33,
    // or 3.51. The top bit is clear on NT, which is why the two 4.0 rows give different kinds. The
    // minor byte counts too: with the top bit set, 3.10 gives 3 and 3.11 gives 2.
    struct Case {
        uint32_t version;
        int kind;
    } cases[] = {
        {0x0A280105u, 2},  // 5.1, NT
        {0x05650004u, 0},  // 4.0, NT
        {0xC0000004u, 2},  // 4.0, Windows 95
        {0x04213303u, 1},  // 3.51, NT
        {0x80000A03u, 3},  // 3.10, Win32s
        {0x80000B03u, 2},  // 3.11, Win32s
        {0x00000006u, 2},  // 6.0
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowsKindOf(c.version), c.kind) << std::hex << c.version;
}
