// Values the editing routines must give on small sounds made here: the
// clipping and rounding edges of the effects, the lengths of speed, echo
// and conversion, silence stretches at their limit, and the parsing of the
// rate field.

#include <clocale>
#include <cmath>

#include "audioeditor/core/AEBuffer.h"
#include "audioeditor/core/tests/AEEditTestSupport.h"

namespace {

using aeref::Sound;
using aetest::DocOf;
using aetest::ReadDoc;

// Channels and bits stay at Sound's defaults, which the expected values here need to be mono and
// 16 bits.
Sound Mono16(std::vector<int> s, int rate = 44100) {
    Sound x;
    x.rate = rate;
    x.s = std::move(s);
    return x;
}
// Samples are interleaved, so a stereo list holds left and right of frame 0, then of frame 1, and
// so on.
Sound Of(int rate, int channels, int bits, std::vector<int> s) {
    Sound x;
    x.rate = rate;
    x.channels = channels;
    x.bits = bits;
    x.s = std::move(s);
    return x;
}

class EditValuesTest : public aetest::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        AEBuildExpTable();
    }
    void TearDown() override {
        // The undo step is dropped while the base fixture is still up.
        AESetUndo(0);
        CoreTest::TearDown();
    }
    // Runs a command on a whole sound and gives the result.
    Sound Run(const Sound& x, int command) {
        // DocOf sets no selection here, so the command works on the whole sound. The command's
        // result is not looked at: a refused edit gives back the unchanged input.
        const int slot = DocOf(x, 0);
        AEDoEdit(command);
        return ReadDoc(slot);
    }
};

TEST_F(EditValuesTest, SampleTransformsAtTheirEdges) {
    struct Row {
        const char* what;
        Sound in;
        std::function<void()> settings;
        int command;
        std::vector<int> out;
    };
    // Amplify doubles 16383 to 32766, which is expected as full scale 32767, while 16382 gives a
    // plain 32764. Normalize scales by 32760 / peak: -8000 x 3.276 = -26208, and with the positive
    // peak 100, -101 lands past the range and clips. 8-bit inversion is 256 - v, so 0 would be 256
    // and clips to 255. The offset gives -20000 + 16383 = -3617. One-bit quantizing leaves the
    // levels 64 and 192 and switches between 191 and 192, not at the middle 128.
    const Row rows[] = {
        {"amplify 200 %", Mono16({16383, 16382, -16383, -16382, 100}), [] { AEEffects.amplify = 200; }, 3001,
         {32767, 32764, -32768, -32764, 200}},
        {"amplify 50 % truncates", Mono16({-3, 3, -32768}), [] { AEEffects.amplify = 50; }, 3001, {-1, 1, -16384}},
        {"normalize 10000 / -8000", Mono16({10000, -8000, 5}), [] {}, 3002, {32760, -26208, 16}},
        {"normalize 100 / -101 takes the positive peak", Mono16({100, -101}), [] {}, 3002, {32760, -32768}},
        {"invert 8-bit", Of(8000, 1, 8, {128, 0, 255, 1}), [] {}, 3006, {128, 255, 1, 255}},
        {"invert 16-bit", Mono16({-32768, 32767, 0, -5}), [] {}, 3006, {32767, -32767, 0, 5}},
        {"dc offset +50 %", Mono16({20000, -20000, 32767}), [] { AEEffects.dcOffset = 16383; }, 3007,
         {32767, -3617, 32767}},
        {"dc offset 8-bit -100 %", Of(8000, 1, 8, {200, 128, 127}), [] { AEEffects.dcOffset = -128; }, 3007,
         {72, 0, 0}},
        {"quantize 15 bits", Mono16({0, 1, 2, 32767, -32768}), [] { AEEffects.quantizeBits = 15; }, 3003,
         {-1, 1, 1, 32767, -32767}},
        {"quantize 8-bit to 1 bit", Of(8000, 1, 8, {0, 191, 192, 255}), [] { AEEffects.quantizeBits = 1; }, 3003,
         {64, 64, 192, 192}},
        {"reverse stereo keeps channels", Of(8000, 2, 16, {1, 2, 3, 4, 5, 6}), [] {}, 3005, {5, 6, 3, 4, 1, 2}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // AEEffects keeps its values from row to row, so a row whose command reads a setting has
        // to set it itself.
        r.settings();
        EXPECT_EQ(Run(r.in, r.command).s, r.out);
        // The undo step goes first, then the slots, so each row starts without documents from the
        // row before.
        AESetUndo(0);
        AEFreeDocSlots();
        AEInitDocSlots();
    }
}

// Silence has no peak to scale from, and 32767 or 8-bit 255 is already at the top. The command
// then returns 0, leaves no undo step and requests a message.
TEST_F(EditValuesTest, NormalizeOfSilenceOrFullScaleChangesNothing) {
    for (const Sound& x : {Mono16({0, 0, 0}), Mono16({32767, -5}), Of(8000, 1, 8, {255, 128})}) {
        const int slot = DocOf(x, 0);
        EXPECT_EQ(AEDoEdit(3002), 0);
        EXPECT_EQ(ReadDoc(slot).s, x.s);
        EXPECT_EQ(AEUndo.command, 0);
        EXPECT_EQ(AEMessageRequest.dwModule, 6010u);
    }
}

// The first run fills frames 0 to 99, exactly a tenth of a second, and stays. The second fills 101
// to 201, one frame more, and becomes 0. The loud frames 100 and 202 keep the runs apart; the
// threshold 10 takes in both 5 and -5.
TEST_F(EditValuesTest, NoiseRunOfATenthOfASecondStaysAndOneLongerGoes) {
    const int rate = 1000; // runs longer than 100 frames are silenced
    std::vector<int> s;
    for (int i = 0; i < 100; ++i)
        s.push_back(5);
    s.push_back(9000);
    for (int i = 0; i < 101; ++i)
        s.push_back(-5);
    s.push_back(9000);
    AEEffects.noise = 10;
    const Sound out = Run(Mono16(s, rate), 3004);
    EXPECT_EQ(out.s[0], 5);
    EXPECT_EQ(out.s[99], 5);
    EXPECT_EQ(out.s[101], 0);
    EXPECT_EQ(out.s[201], 0);
    EXPECT_EQ(out.s[202], 9000);
    EXPECT_EQ(out.s[100], 9000);
}

// The left channel is a 150-frame run of 3, longer than the 100 frames allowed at 1000 Hz, while
// the right one is loud throughout. A gate that judged whole frames would leave the left channel
// alone.
TEST_F(EditValuesTest, StereoNoiseGateWorksPerChannel) {
    std::vector<int> s;
    for (int i = 0; i < 150; ++i) {
        s.push_back(3);
        s.push_back(i % 2 ? 20000 : -20000);
    }
    AEEffects.noise = 10;
    const Sound out = Run(Of(1000, 2, 16, s), 3004);
    for (int i = 0; i < 150; ++i) {
        EXPECT_EQ(out.s[2 * i], 0);
        EXPECT_EQ(out.s[2 * i + 1], s[2 * i + 1]);
    }
}

TEST_F(EditValuesTest, FadeFloatRuleAndTheEndLevelOfThePresets) {
    // x1 = trunc(1000 x 50 x 0.01f) = 499.
    EXPECT_EQ(static_cast<long long>(1000.0L * 50 * static_cast<long double>(0.01f)), 499);
    Sound ones = Mono16(std::vector<int>(1000, 10000));
    struct Preset {
        int L[4], T1, T2;
        int last; // the last frame
    };
    for (Preset p : {Preset{{0, 0, 100, 100}, 0, 100, 10000}, Preset{{100, 100, 0, 0}, 0, 100, 0}}) {
        std::copy(p.L, p.L + 4, AEEffects.fadeLevel);
        AEEffects.fadeTime[0] = p.T1;
        AEEffects.fadeTime[1] = p.T2;
        AEEffects.fadeCurve = 109;
        const Sound out = Run(ones, 3010);
        // Segment 2 covers frames 0 to 998 (m = 999): frame k at 100 k / 999 %.
        const long long k = 500;
        // For k = 500 the integer division gives 100 x 500 / 999 = 50, so both presets expect 5000
        // here, one on the way up and one on the way down. Frame 999 lies after the segment and
        // takes the end level itself.
        const long long level = p.L[1] + (p.L[2] - p.L[1]) * k / 999;
        EXPECT_EQ(out.s[static_cast<size_t>(k)], 10000 * level / 100);
        EXPECT_EQ(out.s[999], p.last);
        AESetUndo(0);
    }
}

TEST_F(EditValuesTest, CurvesAndPanEnds) {
    AEBuildCurve(AECurveW, 100, 0, 110);
    EXPECT_FLOAT_EQ(AECurveW[0], 1.0f);
    // The curve runs over indexes 0 to 250. Halfway it is already down to 0.082, where a straight
    // line would be at 0.5.
    EXPECT_NEAR(AECurveW[125], 0.082f, 0.001f);
    EXPECT_FLOAT_EQ(AECurveW[250], 0.0f);
    const int p[4] = {0, 100, 0, 100};
    std::copy(p, p + 4, AEEffects.pan);
    AEEffects.panCurve = 109;
    const Sound out = Run(Of(8000, 2, 16, std::vector<int>(2 * 200, 10000)), 3011);
    // The level is a whole percentage: 100 x 199 / 200 truncates to 99, so the last left sample is
    // 9900 and full level is not quite reached.
    EXPECT_EQ(out.s[2 * 199], 10000 * (100 * 199 / 200) / 100);
    EXPECT_EQ(out.s[0], 0);
}

TEST_F(EditValuesTest, EchoLengthsLevelsAndClipping) {
    // Each level is the one before times the first percentage, truncated: 77 x 0.77 = 59, then 45,
    // 34 and 26. The list ends with the first level below the second argument, and that level is
    // still included.
    EXPECT_EQ(aeref::EchoLevels(77, 30), (std::vector<int>{77, 59, 45, 34, 26}));
    EXPECT_EQ(aeref::EchoLevels(39, 6), (std::vector<int>{39, 15, 5}));
    const Sound row3 = Run(Mono16(std::vector<int>(44100, 1000)), 3015);
    // Five echoes at 882 frames each make the tail of 4410 frames.
    EXPECT_EQ(row3.Frames(), 44100 + 4410); // g = 882, K = 5
    AESetUndo(0);
    AEEffects.echo[0] = 0;
    AEEffects.echo[1] = 75;
    AEEffects.echo[2] = 80;
    // The sum with the echo passes the 16-bit range and has to clamp, not wrap to a negative
    // value.
    EXPECT_EQ(Run(Mono16({20000}), 3012).s[0], 32767);
    AESetUndo(0);
    // An echo of a selection near the start does not lengthen the sound.
    const int slot = DocOf(Mono16(std::vector<int>(100000, 50)), 0, 0, 99);
    EXPECT_EQ(AEDoEdit(3013), 1);
    EXPECT_EQ(ReadDoc(slot).Frames(), 100000);
}

TEST_F(EditValuesTest, SpeedLengthsAndLabels) {
    const DWORD n = 44100;
    // A cycle is 367 frames at 44100 Hz. Step -9 drops one cycle of every two: 44100 / 734 = 60
    // cycles, leaving 22080 frames. Step 9 adds one for each whole cycle: 120 x 367 = 44040 more,
    // 88140 in all.
    EXPECT_EQ(AESpeedLength(n, 44100, -9), n - 367 * (n / (367 * 2)));
    EXPECT_EQ(AESpeedLength(n, 44100, 9), n + 367 * (n / 367));
    EXPECT_EQ(AESpeedLength(n, 44100, 0), n);
    AEEffects.speedStep = -9;
    const Sound half = Run(Mono16(std::vector<int>(n, 7)), 3009);
    EXPECT_NEAR(static_cast<double>(half.Frames()) / n, 0.5, 0.01);
    AESetUndo(0);
    // A range shorter than one cycle is not lengthened.
    AEEffects.speedStep = 1;
    EXPECT_EQ(Run(Mono16(std::vector<int>(1000, 7)), 3009).Frames(), 1000);
}

// Both steps are set for both commands so that one loop body serves pitch and speed. At 100 Hz
// each has to return 0, leave the 500 frames and show its box.
TEST_F(EditValuesTest, ATooLowRateIsRefusedByPitchAndSpeed) {
    for (int command : {3008, 3009}) {
        AEEffects.pitchStep = 3;
        AEEffects.speedStep = -3;
        const int slot = DocOf(Mono16(std::vector<int>(500, 7), 100), 0);
        EXPECT_EQ(AEDoEdit(command), 0);
        EXPECT_EQ(ReadDoc(slot).Frames(), 500);
        EXPECT_EQ(Boxes().back(), AEString(2140));
    }
}

TEST_F(EditValuesTest, HighRateStereoSpeedUpEnds) {
    // At 16-bit stereo above about 196 kHz a chunk of whole cycles would be
    // empty: the walk reads at least one cycle.
    AEEffects.speedStep = -1;
    const int slot = DocOf(Of(200000, 2, 16, std::vector<int>(2 * 20000, 3)), 0);
    EXPECT_EQ(AEDoEdit(3009), 1);
    // Step -1 drops cycles, so the result must be shorter. Reaching this line at all shows that
    // the walk came to an end.
    EXPECT_LT(ReadDoc(slot).Frames(), 20000);
}

TEST_F(EditValuesTest, ConversionValues) {
    AEConvertTarget = aetest::Pcm(44100, 1, 8);
    // The 8-bit value is (v >> 8) + 128, which rounds down: -1 gives 127 while 255 still gives
    // 128, and 256 is the first to give 129.
    EXPECT_EQ(Run(Mono16({-32768, 0, 32767, -1, 255, 256}), 2130).s, (std::vector<int>{0, 128, 255, 127, 128, 129}));
    AESetUndo(0);
    AEConvertTarget = aetest::Pcm(44100, 1, 16);
    // Each channel is halved and truncated before the sum: 1 and 1 give 0 + 0, and 3 and 2 give 1
    // + 1 = 2. Adding first would give 1 for the first frame.
    EXPECT_EQ(Run(Of(44100, 2, 16, {1, 1, -1, -1, 3, 2}), 2130).s, (std::vector<int>{0, 0, 2}));
    AESetUndo(0);
    Sound x = Mono16(std::vector<int>(1001, 0));
    x.cues = {0, 500, 1000};
    AEConvertTarget = aetest::Pcm(22050, 1, 16);
    const int slot = DocOf(x, 0);
    ASSERT_EQ(AEDoEdit(2130), 1);
    EXPECT_EQ(ReadDoc(slot).Frames(), 500);
    // 1001 frames at half the rate leave 500. Cue 1000 would map to 500, one past the end, and is
    // held at the last frame, 499.
    EXPECT_EQ(ReadDoc(slot).cues, (std::vector<long long>{0, 250, 499}));
    AESetUndo(0);
    // Upsampling repeats the last frame.
    AEConvertTarget = aetest::Pcm(88200, 1, 16);
    EXPECT_EQ(Run(Mono16({0, 100}), 2130).s, (std::vector<int>{0, 50, 100, 100}));
}

TEST_F(EditValuesTest, RateFieldInBothDecimalSeparators) {
    struct Row {
        const char* text;
        const char* decimal;
        int result;
        DWORD hz;
    };
    // The text is in kHz and the accepted range is 5125 to 48000 Hz. 2026 answers a number outside
    // it, 2025 a text that is no number. A point is read even where the comma is the separator,
    // but a comma fails where the point is.
    const Row rows[] = {{"5.125", ".", 0, 5125},  {"5,125", ",", 0, 5125}, {"5.125", ",", 0, 5125},
                        {"5.124", ".", 2026, 0},  {"48.001", ",", 2026, 0}, {"48,001", ",", 2026, 0},
                        {"48", ".", 0, 48000},    {" 044.1", ".", 0, 44100}, {"", ".", 2025, 0},
                        {"4x", ".", 2025, 0},     {"22,05", ".", 2025, 0},  {"22,05", ",", 0, 22050}};
    for (const Row& r : rows) {
        DWORD hz = 0;
        EXPECT_EQ(AEParseConvertRate(r.text, r.decimal, &hz), r.result) << r.text << " with " << r.decimal;
        if (r.result == 0) {
            EXPECT_EQ(hz, r.hz) << r.text;
        }
    }
}

TEST_F(EditValuesTest, SilenceStretchesAtTheirLimit) {
    const int rate = 1000; // T = 10
    auto sound = [&](int gap) {
        std::vector<int> s(20, 500);
        s.insert(s.end(), static_cast<size_t>(gap), 0);
        s.insert(s.end(), 20, 500);
        return Mono16(s, rate);
    };
    // A gap of exactly T frames is not listed; T + 1 is. The 11 silent frames are 20 to 30 and the
    // list holds 20 and 31, so the end is the first frame of sound after the gap.
    DocOf(sound(10), 0);
    EXPECT_EQ(AEFindSilenceList(AECurDoc), 0);
    DocOf(sound(11), 0);
    ASSERT_EQ(AEFindSilenceList(AECurDoc), 1);
    EXPECT_EQ(AESilenceList[0], 20u);
    EXPECT_EQ(AESilenceList[1], 31u);
    // When silence runs to the end of the sound, the end in the list is the last frame, 49, and
    // not 50.
    DocOf(Mono16(std::vector<int>(50, 0), rate), 0);
    ASSERT_EQ(AEFindSilenceList(AECurDoc), 1);
    EXPECT_EQ(AESilenceList[0], 0u);
    EXPECT_EQ(AESilenceList[1], 49u);
    // 8-bit stereo frames are silent only when both bytes are 128.
    std::vector<int> s;
    // The left byte is 128 throughout, so the right one decides: frames 10 to 29 are the stretch.
    for (int i = 0; i < 40; ++i) {
        s.push_back(128);
        s.push_back(i >= 10 && i < 30 ? 128 : 129);
    }
    DocOf(Of(rate, 2, 8, s), 0);
    ASSERT_EQ(AEFindSilenceList(AECurDoc), 1);
    EXPECT_EQ(AESilenceList[0], 10u);
}

TEST_F(EditValuesTest, TrimModesOnLeadingInnerAndTrailingSilence) {
    const int rate = 1000;
    std::vector<int> s(30, 0);                 // leading 0..29
    s.insert(s.end(), 20, 700);                // sound 30..49
    s.insert(s.end(), 40, 0);                  // inner 50..89
    s.insert(s.end(), 20, 700);                // sound 90..109
    s.insert(s.end(), 25, 0);                  // trailing 110..134
    Sound x = Mono16(s, rate);
    x.cues = {5, 40, 70, 100, 120};
    // In mode 300 the second sound starts at 20 + 1 = 21. Cue 5 falls to 0, cue 40 moves to 40 -
    // 30 = 10, cue 70 in the inner gap goes to the start of the sound after it, 21, and cue 100 to
    // 31. In mode 301 the sounds start at 5 and 31, so the same cues land on 5, 15, 31 and 41, and
    // the trailing one on the last of 57 frames, 56.
    struct Row {
        int mode;
        DWORD keep;
        long long frames;
        std::vector<long long> cues;
    };
    // 300: the leading stretch goes, each other keeps one frame. A cue in
    // the trailing stretch goes to the last frame.
    // 301 keep 5: leading keeps 5, the others 1 + 5.
    for (Row r : {Row{300, 0, 20 + 1 + 20 + 1, {0, 10, 21, 31, 41}},
                  Row{301, 5, 5 + 20 + 6 + 20 + 6, {5, 15, 31, 41, 56}}}) {
        SCOPED_TRACE(r.mode);
        AESilence.trimMode = r.mode;
        AESilence.keep = r.keep;
        const int slot = DocOf(x, 0);
        ASSERT_EQ(AEDoEdit(2075), 1);
        const Sound out = ReadDoc(slot);
        EXPECT_EQ(out.Frames(), r.frames);
        EXPECT_EQ(out.cues, r.cues);
        EXPECT_EQ(AEDoc(slot)->caret, 0);
        AESetUndo(0);
    }
}

// Three silent frames are over the limit of 2, so every one of the gaps counts. The refusal has to
// come before anything is written: samples and undo state are as they were.
TEST_F(EditValuesTest, TooManySegmentsChangeNothing) {
    // 8,190 segments of sound, each followed by a long silence.
    std::vector<int> s;
    for (int i = 0; i < 8190; ++i) {
        s.push_back(100);
        s.insert(s.end(), 3, 0);
    }
    const Sound x = Mono16(s, 200); // T = 2
    const int slot = DocOf(x, 0);
    EXPECT_EQ(AEDoEdit(2075), 0);
    EXPECT_EQ(ReadDoc(slot).s, x.s);
    EXPECT_EQ(Boxes().back(), AEString(2032));
    EXPECT_EQ(AEUndo.command, 0);
}

TEST_F(EditValuesTest, InsertSilenceAtTheEndAndIntoAnEmptyDocument) {
    AESilence.insert = 3;
    // The caret stands on the last of two frames, and the silence goes behind that frame, not in
    // front of it.
    int slot = DocOf(Mono16({1, 2}), 0, -1, 0, 1);
    ASSERT_EQ(AEDoEdit(2080), 1);
    EXPECT_EQ(ReadDoc(slot).s, (std::vector<int>{1, 2, 0, 0, 0}));
    slot = DocOf(Of(8000, 2, 8, {}), 0);
    ASSERT_EQ(AEDoEdit(2080), 1);
    // Three frames of two channels make six samples, filled with 128, the 8-bit middle, because 0
    // would be full negative.
    EXPECT_EQ(ReadDoc(slot).s, (std::vector<int>(6, 128)));
}

TEST_F(EditValuesTest, TwoDocumentValues) {
    // Mix of 8-bit full scale clips; 0 and 0 stay 0.
    const int a = DocOf(Of(8000, 1, 8, {255, 0, 128}), 0);
    const int p = DocOf(Of(8000, 1, 8, {255, 0, 128, 200}), 0);
    // DocOf makes the newest document the active one, so the first is selected again. The run then
    // leaves its result as the active document, which is why results are read through AECurDoc.
    AECurDoc = a;
    ASSERT_EQ(AEMixDocsRun(p), 1);
    // 255 and 255 clip at 255. The partner is one frame longer, and its 200 passes unchanged
    // because nothing is mixed with it.
    EXPECT_EQ(ReadDoc(AECurDoc).s, (std::vector<int>{255, 0, 128, 200}));
    // Merge of 10 and 4 frames: the shorter side silent at the end.
    const int m1 = DocOf(Mono16(std::vector<int>(10, 5)), 0);
    const int m2 = DocOf(Mono16(std::vector<int>(4, 9)), 0);
    AECurDoc = m1;
    AEDocOps.mergeActiveLeft = 1;
    ASSERT_EQ(AEMergeStereoRun(m2), 1);
    const Sound merged = ReadDoc(AECurDoc);
    EXPECT_EQ(merged.channels, 2);
    EXPECT_EQ(merged.Frames(), 10);
    // With the active document on the left, the partner sits at the odd indexes: its frame 3 is
    // the last 9, and frame 4 is already padding.
    EXPECT_EQ(merged.s[2 * 3 + 1], 9);
    EXPECT_EQ(merged.s[2 * 4 + 1], 0);
    // A cross-fade longer than both is cut to the shorter; 0 joins.
    const int c1 = DocOf(Mono16({1, 2, 3}), 0);
    const int c2 = DocOf(Mono16({4, 5}), 0);
    AECurDoc = c1;
    AEDocOps.crossCurve = 107;
    AEDocOps.crossLength = 100;
    ASSERT_EQ(AECrossFadeRun(c2), 1);
    // The length 100 is cut to 2, the shorter document, so 3 + 2 - 2 = 3 frames remain.
    EXPECT_EQ(ReadDoc(AECurDoc).Frames(), 3);
    // The run above made a new document, so c1 and c2 still hold their own samples and can be
    // joined again.
    AECurDoc = c1;
    AEDocOps.crossLength = 0;
    ASSERT_EQ(AECrossFadeRun(c2), 1);
    EXPECT_EQ(ReadDoc(AECurDoc).s, (std::vector<int>{1, 2, 3, 4, 5}));
    // Curve 108 makes the middle quieter, 109 louder.
    for (int curve : {108, 109}) {
        const int d1 = DocOf(Mono16(std::vector<int>(1000, 10000)), 0);
        const int d2 = DocOf(Mono16(std::vector<int>(1000, 10000)), 0);
        AECurDoc = d1;
        AEDocOps.crossCurve = curve;
        AEDocOps.crossLength = 1000;
        ASSERT_EQ(AECrossFadeRun(d2), 1);
        // At the middle both sides have the same level: about 8.2 % for curve 108, 820 from each,
        // and 91.8 % for 109, 9180 from each. A straight fade would add up to 10000.
        const int mid = ReadDoc(AECurDoc).s[500];
        if (curve == 108)
            EXPECT_NEAR(mid, 2 * 820, 40);
        else
            EXPECT_NEAR(mid, 2 * 9180, 40);
    }
}

TEST_F(EditValuesTest, PartnerListsLeaveOutTheActiveAndReach31) {
    for (int i = 0; i < 32; ++i)
        DocOf(Mono16({1}), 0);
    int slots[AE_MAX_DOCS];
    AECurDoc = 5;
    const int n = AEPartnerList(0, slots);
    EXPECT_EQ(n, 31);
    for (int i = 0; i < n; ++i)
        EXPECT_NE(slots[i], 5);
    EXPECT_EQ(AEPartnerList(1, slots), 31);
}

TEST_F(EditValuesTest, MergedCuesAreDeduplicatedAndCappedAt1024) {
    Sound a = Mono16(std::vector<int>(3000, 1));
    Sound b = a;
    // The lists overlap from 500 to 999, so together they hold 1100 distinct positions, 0 to 1099.
    // The first 1024 in rising order are kept, and a box tells that the rest were left out.
    for (int i = 0; i < 1000; ++i)
        a.cues.push_back(i);
    for (int i = 500; i < 1100; ++i)
        b.cues.push_back(i);
    const int sa = DocOf(a, 0);
    const int sb = DocOf(b, 0);
    AECurDoc = sa;
    ASSERT_EQ(AEMergeStereoRun(sb), 1);
    const Sound m = ReadDoc(AECurDoc);
    ASSERT_EQ(m.cues.size(), 1024u);
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ(m.cues[static_cast<size_t>(i)], i);
    EXPECT_NE(std::find(Boxes().begin(), Boxes().end(), AEString(2081) + " " + AEString(2082)), Boxes().end());
}

} // namespace
