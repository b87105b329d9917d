// Capture parameters, the progress arithmetic, frame rates, estimates,
// buffer sizing, grab sizes and the options' OK checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/app/core/Capture.h"

using namespace capdesk;

namespace {

// The default name is there because a request without a file is refused; tests that are not about
// the name can leave it out.
CaptureRequestInput Input(const char* file = "/tmp/x.avi") {
    CaptureRequestInput in;
    in.file = file;
    return in;
}

}  // namespace

TEST(CapCapture, CapabilityBitsAreDecoded) {
    // The connected flag comes from the second argument, not from a bit. The two calls use
    // different bits and opposite connection states, so a swapped bit shows up in one of the sums.
    CapCaps c = DecodeCapCaps(CAPF_OVERLAY | CAPF_DLG_FORMAT | CAPF_GRAB | CAPF_PAL_MANUAL, true);
    EXPECT_EQ(c.overlay, 1);
    EXPECT_EQ(c.formatDialog, 1);
    EXPECT_EQ(c.frameGrab, 1);
    EXPECT_EQ(c.manualCapture, 1);
    EXPECT_EQ(c.connected, 1);
    // Each flag is 0 or 1, so a sum of 0 proves all six clear, and the 6 further down proves all
    // six set.
    EXPECT_EQ(c.sourceDialog + c.displayDialog + c.ownAudioFormat + c.propertiesDialog + c.compressionDialog +
                  c.palettes,
              0);
    CapCaps d = DecodeCapCaps(CAPF_DLG_SOURCE | CAPF_DLG_DISPLAY | CAPF_OWN_AUDIO_FORMAT | CAPF_DLG_PROPERTIES |
                                  CAPF_DLG_COMPRESSION | CAPF_PALETTE,
                              false);
    EXPECT_EQ(d.sourceDialog + d.displayDialog + d.ownAudioFormat + d.propertiesDialog + d.compressionDialog +
                  d.palettes,
              6);
    EXPECT_EQ(d.overlay + d.connected + d.frameGrab + d.manualCapture, 0);
}

// Microseconds per frame are cut, not rounded: 1,000,000 / 29.97 is 33,366.7 and gives 33366.
// Sound doubles the index of a timed capture (2800 to 5600, 4000 to 8000), while the index without
// a limit is the same with and without sound.
TEST(CapCapture, ParametersFromTheSettings) {
    struct Case {
        const char* name;
        int rate, decimal, method, time, expected, audio;
        DWORD usPerFrame, indexSize;
    } cases[] = {
        {"29.97", 29, 97, kMethodTimed, 10, 300, 0, 33366, 2800},
        {"15", 15, 0, kMethodTimed, 10, 150, 0, 66666, 2800},
        {"10 s at 30 with sound", 30, 0, kMethodTimed, 10, 300, 1, 33333, 5600},
        {"100 s", 30, 0, kMethodTimed, 100, 3000, 0, 33333, 4000},
        {"100 s with sound", 30, 0, kMethodTimed, 100, 3000, 1, 33333, 8000},
        {"no limit", 30, 0, kMethodNoLimit, 10, 0, 0, 33333, 324000},
        {"no limit with sound", 30, 0, kMethodNoLimit, 10, 0, 1, 33333, 324000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureSettings s;
        s.frameRate = c.rate;
        s.frameRateDecimal = c.decimal;
        s.method = c.method;
        s.time = c.time;
        s.expectedFrames = c.expected;
        s.audioSource = c.audio ? kAudioCapture : kAudioNone;
        s.videoBuffers = 12;
        // Not a power of two on purpose: the parameters must come out with 1024, the next power of
        // two below.
        s.granularity = 1536;
        CaptureParms p;
        CAPFILEREQ r;
        ASSERT_TRUE(BuildCaptureParams(s, Input(), &p, &r));
        EXPECT_EQ(p.dwRequestMicroSecPerFrame, c.usPerFrame);
        EXPECT_EQ(p.dwIndexSize, c.indexSize);
        EXPECT_EQ(p.wChunkGranularity, 1024u);
        EXPECT_EQ(p.wNumVideoRequested, 12u);
        EXPECT_EQ(p.fCaptureAudio, c.audio);
        // Two audio buffers are the default when the input names no count, and none are requested
        // without sound.
        EXPECT_EQ(p.wNumAudioRequested, c.audio ? 2u : 0u);
        // 27 is the virtual key code of Escape.
        EXPECT_EQ(p.vKeyAbort, 27u);
        EXPECT_EQ(p.fDisableWriteCache, 1);
        EXPECT_EQ(r.dwMicroSecPerFrame, c.usPerFrame);
        EXPECT_EQ(r.fCaptureAudio, static_cast<DWORD>(c.audio));
        // Without a time limit, the limit is off, its milliseconds are zero and the mouse may end
        // the capture; with one, all three are the other way round.
        const bool noLimit = c.method == kMethodNoLimit;
        EXPECT_EQ(p.fLimitEnabled, noLimit ? 0 : 1);
        EXPECT_EQ(r.fMouseStops, noLimit ? 1u : 0u);
        EXPECT_EQ(r.dwTimeLimitMs, noLimit ? 0u : c.time * 1000u);
        EXPECT_EQ(r.dwPreallocMB, 0u);
    }
}

TEST(CapCapture, AudioBuffersPreallocationAndMaster) {
    CaptureSettings s;
    s.audioSource = kAudioCapture;
    s.preallocate = 1;
    s.preallocMB = 40;
    s.syncAudio = 0;
    CaptureParms p;
    CAPFILEREQ r;
    // Counts up to 10 are used as stored, while 11 falls back to the default of 2 and is not cut
    // to 10.
    for (auto [stored, used] : {std::pair{11, 2u}, {10, 10u}, {1, 1u}}) {
        CaptureRequestInput in = Input();
        in.audioBuffers = stored;
        ASSERT_TRUE(BuildCaptureParams(s, in, &p, &r));
        EXPECT_EQ(p.wNumAudioRequested, used) << stored;
    }
    // The request still holds the loop's last result; the settings for preallocation and master
    // were the same on each pass.
    EXPECT_EQ(r.dwPreallocMB, 40u);
    // With audio sync off, the capture has no master stream, which Video for Windows writes as 1.
    EXPECT_EQ(p.AVStreamMaster, 1u);
    s.method = kMethodDevice;
    // Preallocation is still switched on in the settings, so the zero comes from the method alone.
    ASSERT_TRUE(BuildCaptureParams(s, Input(), &p, &r));
    EXPECT_EQ(r.dwPreallocMB, 0u) << "never for a deck capture";
    // No file, no request.
    EXPECT_FALSE(BuildCaptureParams(s, Input(""), &p, &r));
    // A rate of zero in the record cannot divide by zero.
    s.method = kMethodTimed;
    s.frameRate = 0;
    s.frameRateDecimal = 0;
    ASSERT_TRUE(BuildCaptureParams(s, Input(), &p, &r));
    // The same value as for 15 frames a second, the rate used in its place.
    EXPECT_EQ(p.dwRequestMicroSecPerFrame, 66666u);
}

// The marks are hours, minutes, seconds and frames, turned into milliseconds at the deck's rate.
// The call also writes the range's length back into the settings, so the record passed in does not
// stay unchanged.
TEST(CapCapture, ADeckRangeGivesStartStopAndLimit) {
    CaptureSettings s;
    s.method = kMethodDevice;
    s.frameRate = 30;
    CaptureRequestInput in = Input();
    in.in = {0, 0, 10, 0};
    in.out = {0, 0, 12, 0};
    in.deckRate = 30;
    in.reelName = "Reel";
    in.timeCode = "00:00:10:00";
    CaptureParms p;
    CAPFILEREQ r;
    ASSERT_TRUE(BuildCaptureParams(s, in, &p, &r));
    EXPECT_EQ(p.dwMCIStartTime, 10000u);
    // 34 ms past the mark out: one frame at 30 a second is 33.3 ms, rounded up, so the frame at
    // the mark is still inside the range.
    EXPECT_EQ(p.dwMCIStopTime, 12034u);
    // The range of 2.034 s is rounded up to whole seconds; the limit below is one second more, so
    // it does not cut the deck's range short.
    EXPECT_EQ(s.time, 3);
    EXPECT_EQ(p.wTimeLimit, 4u);
    EXPECT_EQ(r.dwInPointMs, 10000u);
    EXPECT_EQ(r.dwOutPointMs, 12034u);
    EXPECT_STREQ(r.pszReelName, "Reel");
    in.safeFrames = 15;  // half a second each side
    ASSERT_TRUE(BuildCaptureParams(s, in, &p, &r));
    // 15 frames at 30 are 500 ms, taken off the start and added to the stop: 10,000 becomes 9,500
    // and 12,034 becomes 12,534.
    EXPECT_EQ(p.dwMCIStartTime, 9500u);
    EXPECT_EQ(p.dwMCIStopTime, 12534u);
}

TEST(CapCapture, ProgressAndTheDroppedFrameReport) {
    const std::string drop = "Dropped %ld of %ld frames (%d.%02d%%) during capture.";
    CaptureProgress p;
    // A timed capture of 10 seconds with a drop limit of 2 percent. The last two arguments are the
    // formats for the drop report and the status line.
    p.Start(kMethodTimed, 10, true, 2, drop, "");
    // The first second moves the bar by the elapsed time only.
    CAPSTATREC st{};
    st.dwFramesCaptured = 10;
    st.dwElapsedMs = 400;
    auto u = p.OnProgress(st);
    EXPECT_TRUE(u.setPosition);
    EXPECT_EQ(u.position, 400);
    EXPECT_FALSE(u.dropped);
    // Later seconds: once per second; a second before the forced-full one
    // the bar shows full.
    st.dwElapsedMs = 2100;
    st.dwFramesCaptured = 52;
    u = p.OnProgress(st);
    EXPECT_EQ(u.position, 2100);
    st.dwElapsedMs = 9050;
    u = p.OnProgress(st);
    // Nine of ten seconds are over. The position is far beyond the ten seconds in milliseconds,
    // which pushes the bar to its end.
    EXPECT_EQ(u.position, 9050L * 1000);
    // 3 drops in 100 with a 2 % limit: the text, and the warning.
    st.dwFramesCaptured = 97;
    st.dwFramesDropped = 3;
    st.dwElapsedMs = 4000;
    u = p.OnProgress(st);
    EXPECT_TRUE(u.dropped);
    // The percentage is taken of the captured frames, not of captured and dropped together: 3 / 97
    // is 3.09, where 3 / 100 would give 3.00.
    EXPECT_EQ(u.dropText, "Dropped 3 of 97 frames (3.09%) during capture.");
    EXPECT_TRUE(p.WarningFlag());

    // Below the limit no warning; nothing captured means nothing dropped.
    p.Start(kMethodTimed, 10, true, 5, drop, "");
    // Still 97 frames and 3 drops, now against a limit of 5 percent. The flag was set before, so
    // it reads false here only because Start cleared it.
    st.dwElapsedMs = 3000;
    u = p.OnProgress(st);
    EXPECT_TRUE(u.dropped);
    EXPECT_FALSE(p.WarningFlag());
    // No captured frames means there is nothing to divide by, so the 4 drops must produce no
    // report.
    st = CAPSTATREC{};
    st.dwFramesDropped = 4;
    u = p.OnProgress(st);
    EXPECT_FALSE(u.dropped);
    EXPECT_FALSE(u.setPosition);

    // Without a limit the status line counts.
    p.Start(kMethodNoLimit, 10, false, 0, drop, "Captured %d frames (%d dropped) %5.3f/sec  Press Esc");
    // Now the status text is built from the second format, with captured frames first and dropped
    // frames after them.
    st.dwFramesCaptured = 25;
    st.dwFramesDropped = 0;
    st.dwElapsedMs = 1000;
    u = p.OnProgress(st);
    EXPECT_TRUE(u.statusText);
    EXPECT_EQ(u.text, "Captured 25 frames (0 dropped) 1.000/sec  Press Esc");
}

// Digits after the second decimal are cut, not rounded, so 23.976 gives 97 and 29.005 gives 0, and
// a single digit counts as tenths, so 7.5 gives 50. The highest rate is exactly 30. The long row
// of nines must fail and not wrap round to some valid number.
TEST(CapCapture, FrameRateTexts) {
    struct Case {
        const char* text;
        bool ok, strictOk;
        int whole, hundredths;
    } cases[] = {
        {"29.97", true, true, 29, 97},  {"7.5", true, true, 7, 50},     {"23.976", true, true, 23, 97},
        {"30", true, true, 30, 0},      {"30.00", true, true, 30, 0},   {"29.100", true, true, 29, 10},
        {"29.005", true, true, 29, 0},  {"0.5", true, false, 0, 50},    {"30.5", false, false, 0, 0},
        {"31", false, false, 0, 0},     {"0", false, false, 0, 0},      {"", false, false, 0, 0},
        {"1.2.3", false, false, 0, 0},  {"-5", false, false, 0, 0},     {"12a", false, false, 0, 0},
        {"99999999999999999999", false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int w = -1, h = -1;
        EXPECT_EQ(ParseFrameRate(c.text, '.', &w, &h), c.ok);
        if (c.ok) {
            EXPECT_EQ(w, c.whole);
            EXPECT_EQ(h, c.hundredths);
        }
        // The strict form also wants a whole part of at least 1, which among these texts turns
        // down just 0.5.
        EXPECT_EQ(ParseFrameRate(c.text, '.', &w, &h, true), c.strictOk);
    }
    int w = 0, h = 0;
    // The separator is passed in, so a text with a comma parses when the comma is named.
    EXPECT_TRUE(ParseFrameRate("25,5", ',', &w, &h));
    EXPECT_EQ(h, 50);
    EXPECT_EQ(FormatFrameRate(29, 97, ','), "29,97");
    EXPECT_EQ(FormatFrameRate(15, 0, '.'), "15.00");
    // The position matters, since a saved rate is an index into this list.
    EXPECT_STREQ(kFrameRateList[4], "23.976");
}

// The rate list's entry at opening: the saved one, the DV rates of a fixed
// format, else the saved typed rate when it is one, else the first entry.
TEST(CapCapture, TheFrameRateEntryAtOpening) {
    // An entry of -1 stands for the typed text. The fixed heights 480, 576 and 720 win over
    // whatever was saved. An index past the list, 6 or 9, is treated like no index: "7" is a
    // usable rate and gives -1, an empty text gives entry 0. Typed rates of 0.5 and 45 are out of
    // range and also end at 0.
    struct Case {
        int rateOrd;
        const char* extra;
        long fixedHeight;
        int entry;
    } cases[] = {
        {2, "", 0, 2},     {0, "", 0, 0},    {5, "12", 0, 5},    {-1, "12.5", 0, -1},
        {-1, "0.5", 0, 0}, {-1, "45", 0, 0}, {-1, "", 0, 0},     {6, "", 0, 0},
        {9, "7", 0, -1},   {0, "", 480, 1},  {-1, "12", 576, 2}, {3, "", 720, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rateOrd << " \"" << c.extra << "\" " << c.fixedHeight);
        EXPECT_EQ(FrameRateEntry(c.rateOrd, c.extra, '.', c.fixedHeight), c.entry);
    }
}

TEST(CapCapture, DiskAndMemoryEstimates) {
    // 1,240 bytes are set aside first, and what remains has to reach 65,536; one byte less gives
    // -2, the answer for no space.
    EXPECT_EQ(EstimateFramesOnDisk(65536 + 1240 - 1, 0, 100), -2);
    // The second argument is taken off as well: 90,000 - 30,000 leaves 60,000, which is under the
    // minimum.
    EXPECT_EQ(EstimateFramesOnDisk(90000 + 1240, 30000, 100), -2);
    // Each frame costs 24 bytes on top of its data, so 100 byte frames take 124.
    EXPECT_EQ(EstimateFramesOnDisk(100000 + 1240, 30000, 100), 70000 / 124);
    EXPECT_EQ(EstimateFramesOnDisk(1240 + 1240000, 0, 100), 10000);
    // A frame size of zero still costs the 24 bytes, so nothing divides by zero, and the terabyte
    // of space needs 64-bit arithmetic.
    EXPECT_EQ(EstimateFramesOnDisk(1LL << 40, 0, 0), (static_cast<long>((1LL << 40) - 1240) / 24));

    EXPECT_EQ(AudioRingBufferBytes(176400), 88200);
    // Far fewer than the 1,000 asked for: 6 * 88,200 is 529,200 bytes, and the 48 smaller buffers
    // below come to 529,152, so the ring's total size is what limits both.
    EXPECT_EQ(AudioRingBufferCount(1000, 100000000, 88200), 6);
    EXPECT_EQ(AudioRingBufferBytes(11025), 11024);
    EXPECT_EQ(AudioRingBufferCount(1000, 100000000, 11024), 48);
    EXPECT_EQ(AudioRingBufferCount(3, 100000000, 11024), 3);
    // The memory is one byte short of a single buffer.
    EXPECT_EQ(AudioRingBufferCount(1000, 11023, 11024), 0) << "no memory, no ring";

    // The chooser's 146-byte buffer: a largest format of 147 bytes, or no
    // answer, keeps it closed.
    EXPECT_TRUE(AudioChooserFits(0, 146));
    EXPECT_FALSE(AudioChooserFits(0, 147));
    // The first argument is the error code of the size query, so even a small size does not count
    // when it is not zero.
    EXPECT_FALSE(AudioChooserFits(11, 20));

    BITMAPINFOHEADER f{40, 320, 240, 1, 24, 0, 0, 0, 0, 0, 0};
    const unsigned long long MB = 1 << 20;
    // Five is the answer whenever no count can be worked out: no format, too little memory or,
    // further down, a frame without a size that would otherwise be a divisor of zero.
    EXPECT_EQ(DefaultVideoBuffers(nullptr, 0, 0, 0, 0), 5);
    EXPECT_EQ(DefaultVideoBuffers(&f, 1 * MB, 1 * MB, 0, 4096 * MB), 5) << "too little memory";
    // A frame takes 320 * 240 * 3 = 230,400 bytes and 1,300,000 are held back, which makes 285
    // buffers of 64 MB.
    EXPECT_EQ(DefaultVideoBuffers(&f, 64 * MB, 64 * MB, 0, 4096 * MB), static_cast<int>((64 * MB - 1300000) / 230400));
    // Memory would allow tens of thousands here, so this is the upper bound.
    EXPECT_EQ(DefaultVideoBuffers(&f, 8192 * MB, 8192 * MB, 0, 8192 * MB), 999);
    BITMAPINFOHEADER empty{40, 0, 0, 1, 24, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(DefaultVideoBuffers(&empty, 64 * MB, 64 * MB, 0, 4096 * MB), 5);
    // 1,400,000 bytes are held back, and the rest has to exceed 65,500 to count at all; exactly
    // 65,500 still gives 0.
    EXPECT_EQ(MemoryBudget(1400000 + 65500), 0);
    EXPECT_EQ(MemoryBudget(1400000 + 65501), 65501);
}

TEST(CapCapture, GrabSizes) {
    BITMAPINFOHEADER h8{40, 320, 240, 1, 8, 0, 0, 0, 0, 0, 0};
    // Header, 256 palette entries of four bytes, then the pixels. The call changes the header it
    // is given, as the next check shows.
    EXPECT_EQ(GrabDibSize(h8), 40u + 1024 + 320 * 240);
    EXPECT_EQ(h8.biClrUsed, 256u) << "0 colours is written back as 256";
    BITMAPINFOHEADER h24{40, 3, 2, 1, 24, 0, 0, 0, 0, 0, 0};
    // Rows are padded to four bytes: 3 pixels take 9 bytes and occupy 12. Below, 5 pixels of 16
    // bits take 10 and also occupy 12.
    EXPECT_EQ(GrabDibSize(h24), 40u + 12 * 2);
    BITMAPINFOHEADER h16{40, 5, 3, 1, 16, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GrabDibSize(h16), 40u + 12 * 3);
    BITMAPINFOHEADER mjpg{40, 320, 240, 1, 24, 0x47504A4D, 0, 0, 0, 0, 0};
    // The size of a compressed image does not follow from its dimensions, so the answer is 0.
    EXPECT_EQ(GrabDibSize(mjpg), 0u);
    BITMAPINFOHEADER huge{40, 1 << 30, 1 << 30, 1, 32, 0, 0, 0, 0, 0, 0};
    // One row alone is 2^30 * 4 = 2^32 bytes, more than 32 bits can hold; a size that wrapped
    // round would lead to a buffer that is too small.
    EXPECT_EQ(GrabDibSize(huge), 0u);
}

namespace {

// Settings and callbacks that pass every check, so each case changes just what it is about. The
// callbacks hold a pointer to this object, so it must not be copied or moved after construction.
struct OkHarness {
    CaptureSettings s;
    OptionsCheck c;
    std::vector<int> asked;
    std::vector<std::string> deleted;
    // What the file check answers: 1 for a usable name, 0 for a bad one (with message 9685) and 3
    // for a file that already exists.
    int fileAnswer = 1;
    bool yes = true;
    // In frames, and well above the 150 that 10 seconds at 15 a second need, so no question is
    // asked by default.
    long estimate = 100000;
    OkHarness() {
        s.method = kMethodTimed;
        s.time = 10;
        c.rateText = "15";
        c.fileText = "/tmp/take.avi";
        c.checkFile = [this](std::string&, int* id) {
            if (fileAnswer == 0)
                *id = 9685;
            return fileAnswer;
        };
        // Reads the member at the time of the call, so a case can still change the estimate after
        // construction.
        c.estimate = [this](CaptureSettings&) { return estimate; };
        c.askYesNo = [this](int id, const std::string&) {
            asked.push_back(id);
            return yes;
        };
        c.deleteFile = [this](const std::string& p) {
            deleted.push_back(p);
            return true;
        };
    }
};

}  // namespace

// A refusal without a message is one the user already knows about: a No to a question, or a second
// call while the first is applying. The disk question comes when the estimate of 100 is below the
// 150 expected frames; Yes carries on, No returns to the time field. The existing file is deleted
// only after a Yes.
TEST(CapCapture, TheOptionsOkChecksInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(OkHarness&)> setup;
        bool ok;
        int message, focus;
        std::vector<int> asked;
        size_t deleted;
    } cases[] = {
        {"no capture view", [](OkHarness& h) { h.c.captureViewShowing = false; }, false, 5054, 0, {}, 0},
        {"already applying", [](OkHarness& h) { h.c.applying = true; }, false, 0, 0, {}, 0},
        {"deck without tasks", [](OkHarness& h) { h.s.method = kMethodDevice; }, false, 6505, 0, {}, 0},
        {"time 0", [](OkHarness& h) { h.s.time = 0; }, false, 5045, 205, {}, 0},
        {"time 10000", [](OkHarness& h) { h.s.time = 10000; }, false, 5045, 205, {}, 0},
        {"rate 0.5", [](OkHarness& h) { h.c.rateText = "0.5"; }, false, 5044, 225, {}, 0},
        {"rate 31", [](OkHarness& h) { h.c.rateText = "31"; }, false, 5044, 225, {}, 0},
        {"bad file name", [](OkHarness& h) { h.fileAnswer = 0; }, false, 9685, 214, {}, 0},
        {"file exists, Yes deletes", [](OkHarness& h) { h.fileAnswer = 3; }, true, 0, 0, {6000}, 1},
        {"file exists, No stops", [](OkHarness& h) { h.fileAnswer = 3; h.yes = false; }, false, 0, 214, {6000}, 0},
        {"no disk space", [](OkHarness& h) { h.estimate = -2; }, false, 5053, 214, {}, 0},
        {"larger than the disk, Yes", [](OkHarness& h) { h.estimate = 100; }, true, 0, 0, {5052}, 0},
        {"larger than the disk, No", [](OkHarness& h) { h.estimate = 100; h.yes = false; }, false, 0, 205, {5052}, 0},
        {"no limit never asks", [](OkHarness& h) { h.estimate = 100; h.s.method = kMethodNoLimit; }, true, 0, 0, {}, 0},
        {"deck range of zero", [](OkHarness& h) { h.s.method = kMethodDevice; h.c.taskCount = 1; }, false, 5045, 205, {}, 0},
        {"manual without room", [](OkHarness& h) { h.s.method = kMethodManual; h.estimate = 0; }, false, 5045, 225, {}, 0},
        {"all good", [](OkHarness&) {}, true, 0, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, because the check writes into the settings and the recorded
        // questions add up.
        OkHarness h;
        c.setup(h);
        OptionsCheckResult r = CheckCaptureOptions(h.s, h.c, 1000);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.messageId, c.message);
        EXPECT_EQ(r.focus, c.focus);
        EXPECT_EQ(h.asked, c.asked);
        EXPECT_EQ(h.deleted.size(), c.deleted);
        // In that case the flag was set before the call, so it belongs to the call already running
        // and is left out of this check.
        if (std::string(c.name) != "already applying") {
            EXPECT_FALSE(h.c.applying) << "the flag is cleared on every way out";
        }
        if (c.ok && h.s.method == kMethodTimed) {
            EXPECT_EQ(h.s.fileName, "/tmp/take.avi");
            EXPECT_EQ(h.s.expectedFrames, 150);
            // The estimate caps the result even after a Yes: with room for 100 frames the maximum
            // is 100, while the expected count stays at 150.
            EXPECT_EQ(r.maxFrames, static_cast<int>(std::min(300000L, h.estimate)));
        }
    }
    // The time out of range is brought to the nearest bound.
    OkHarness h;
    h.s.time = 12000;
    // The result is not looked at here: a time above 9999 is refused, as in the table, but the
    // setting is corrected all the same.
    CheckCaptureOptions(h.s, h.c, 1000);
    EXPECT_EQ(h.s.time, 9999);
    // A large disk is limited to 300,000 frames.
    OkHarness big;
    big.estimate = 400000;
    EXPECT_EQ(CheckCaptureOptions(big.s, big.c, 1000).maxFrames, 300000);
}
