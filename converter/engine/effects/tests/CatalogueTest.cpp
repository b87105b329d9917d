// The effect catalogue: names, the dialog data each effect's dialog is
// opened with, parameter records and their description texts, and the
// runner's choice of destination and its reading of the values.

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/effects/Impress.h"
#include "converter/engine/effects/tests/EffectsTestSupport.h"

using namespace framemill;
using namespace effectstest;

namespace {

// The stand-in dialogs record what they were opened with and which one was
// opened, and answer as the test says.
struct DialogScript {
    int calls = 0;
    std::string kind;
    QDlgData seen;
    bool accept = true;
    bool setValues = false;
    double v1 = 0, v2 = 0, v3 = 0;
};
// The dialog lambdas capture nothing, so script and record are shared through this one global. It
// has to be renewed before each use that checks the call count or the kind, or earlier dialogs
// would still show.
DialogScript gScript;

// The data is copied into the script before the answers are written, so seen holds what the
// catalogue offered and not what the dialog returned. The values are written whatever accept says,
// so a test of a cancelled dialog chooses separately whether the dialog changed them first.
bool Answer(const char* kind, QDlgData& data) {
    ++gScript.calls;
    gScript.kind = kind;
    gScript.seen = data;
    if (gScript.setValues) {
        data.Value1 = gScript.v1;
        data.Value2 = gScript.v2;
        data.Value3 = gScript.v3;
    }
    return gScript.accept;
}

// Each lambda reports its own kind, which is how a test can tell that an effect opened the right
// one of the four dialogs.
void InstallDialogs() {
    QFnDialogs dialogs;
    dialogs.DlgOne = [](QDlgData& d) { return Answer("One", d); };
    dialogs.DlgTwo = [](QDlgData& d) { return Answer("Two", d); };
    dialogs.DlgRGB = [](QDlgData& d) { return Answer("RGB", d); };
    dialogs.DlgDeint = [](QDlgData& d) { return Answer("Deint", d); };
    FnSetDialogs(dialogs);
}

class Catalogue : public EffectsTest {
protected:
    // Installing the dialogs again for each test matters because one test replaces them with an
    // empty set, and the set stays in force until the next FnSetDialogs.
    void SetUp() override {
        EffectsTest::SetUp();
        gScript = DialogScript{};
        InstallDialogs();
    }
};

TEST_F(Catalogue, CountAndNames) {
    EXPECT_EQ(FnGetCount(), 31);
    QFnDesc desc;
    // The same record is passed to each call, so the last valid name, that of effect 1, is what
    // the call with 32 finds and has to leave alone.
    FnGetDesc(14, desc);
    EXPECT_EQ(desc.Number, 14);
    EXPECT_EQ(desc.Name, "Gamma correction");
    FnGetDesc(31, desc);
    EXPECT_EQ(desc.Name, "Trace contour");
    FnGetDesc(1, desc);
    EXPECT_EQ(desc.Name, "Adjust RGB");
    // Another number keeps the name that was there.
    FnGetDesc(32, desc);
    EXPECT_EQ(desc.Number, 32);
    EXPECT_EQ(desc.Name, "Adjust RGB");
}

// Every effect at its defaults: what FnDialog makes of a new record when the
// dialog is accepted unchanged, and the text FnMakeStr builds from it.
struct DefaultRecord {
    // Numbers run from 1, as in the catalogue, and the table below has a row for each of the 31.
    LONG number;
    const char* dialog; // "" when the effect takes no values
    // The sizes in the table come to 4 bytes plus 8 for each value the effect stores: 12 for one,
    // 20 for two, 28 for three.
    LONG dataSize;
    // Stored in the record as -1 for true and 0 for false, so the test converts it before
    // comparing.
    bool inPlace;
    double v1, v2, v3;
    const char* text;
};

// Two rows break the pattern of the others. Effect 21 opens the one-value dialog but stores three
// values, hence size 28 and 1 in each value. Effect 6 opens a dialog of its own, yet has size 4
// and an empty text.
const DefaultRecord kDefaults[] = {
    {1, "RGB", 28, true, 0, 0, 0, ":  R= 0, G= 0, B= 0"},
    {2, "", 4, false, 0, 0, 0, ""},
    {3, "RGB", 28, true, 0, 0, 0, ":  R= 0, G= 0, B= 0"},
    {4, "One", 12, false, 1, 0, 0, ":  value= 1"},
    {5, "RGB", 28, true, 0, 0, 0, ":  R= 0, G= 0, B= 0"},
    {6, "Deint", 4, true, 0, 0, 0, ""},
    {7, "One", 12, false, 1, 0, 0, ":  value= 1"},
    {8, "", 4, false, 0, 0, 0, ""},
    {9, "", 4, false, 0, 0, 0, ""},
    {10, "", 4, true, 0, 0, 0, ""},
    {11, "", 4, false, 0, 0, 0, ""},
    {12, "", 4, true, 0, 0, 0, ""},
    {13, "", 4, true, 0, 0, 0, ""},
    {14, "RGB", 28, true, 1, 1, 1, ":  R= 1.00, G= 1.00, B= 1.00"},
    {15, "", 4, true, 0, 0, 0, ""},
    {16, "One", 12, true, 0, 0, 0, ":  value= 0"},
    {17, "", 4, true, 0, 0, 0, ""},
    {18, "", 4, true, 0, 0, 0, ""},
    {19, "", 4, true, 0, 0, 0, ""},
    {20, "RGB", 28, true, 1, 1, 1, ":  R= 1, G= 1, B= 1"},
    {21, "One", 28, true, 1, 1, 1, ":  value= 1"},
    {22, "RGB", 28, true, 1, 1, 1, ":  R= 1, G= 1, B= 1"},
    {23, "One", 12, false, 1, 0, 0, ":  value= 1"},
    {24, "Two", 20, true, 2, 2, 0, ":  width= 2, height= 2"},
    {25, "RGB", 28, true, 1, 1, 1, ":  R= 1, G= 1, B= 1"},
    {26, "One", 12, true, 0, 0, 0, ":  value= 0"},
    {27, "", 4, false, 0, 0, 0, ""},
    {28, "", 4, false, 0, 0, 0, ""},
    {29, "RGB", 28, true, 128, 128, 128, ":  R= 128, G= 128, B= 128"},
    {30, "", 4, true, 0, 0, 0, ""},
    {31, "", 4, false, 0, 0, 0, ""},
};

TEST_F(Catalogue, EveryEffectAtItsDefaults) {
    for (const DefaultRecord& d : kDefaults) {
        SCOPED_TRACE("effect " + std::to_string(d.number));
        // Without a fresh script, the kind and call count of the previous effect would remain and
        // a row without a dialog would fail.
        gScript = DialogScript{};
        // A null pointer asks FnDialog for a new record; a pointer to an existing one would be
        // edited instead.
        QFnParams* params = nullptr;
        ASSERT_TRUE(FnDialog(d.number, params));
        ASSERT_NE(params, nullptr);
        EXPECT_TRUE(MemIsTracked(params));
        EXPECT_EQ(gScript.kind, d.dialog);
        EXPECT_EQ(gScript.calls, *d.dialog ? 1 : 0);
        EXPECT_EQ(params->DataSize, d.dataSize);
        EXPECT_EQ(params->InPlace, d.inPlace ? -1 : 0);
        EXPECT_EQ(params->Value1, d.v1);
        EXPECT_EQ(params->Value2, d.v2);
        EXPECT_EQ(params->Value3, d.v3);
        EXPECT_EQ(FnShortText(params->Text), d.text);
        // The text rebuilt from the values alone.
        FnSetShortText(params->Text, "stale");
        // The stale text makes sure that FnMakeStr really writes: an effect without values must
        // end with an empty text, not with whatever stood there before.
        FnMakeStr(d.number, *params);
        EXPECT_EQ(FnShortText(params->Text), d.text);
        FnFree(params);
        // FnFree also clears the caller's pointer, which lets the same variable be passed to
        // FnDialog again for a new record.
        EXPECT_EQ(params, nullptr);
    }
}

// Pins the record's exact layout, so a moved or resized field fails here. The doubles are
// little-endian from offset 8, the text's length byte is at 72 and its characters start at 73.
// With up to 255 characters that ends at 73 + 255 = 328.
TEST_F(Catalogue, BrightnessRecordBytes) {
    gScript.setValues = true;
    gScript.v1 = 10;
    gScript.v2 = 20;
    gScript.v3 = 30;
    QFnParams* params = nullptr;
    ASSERT_TRUE(FnDialog(3, params));
    const char text[] = ":  R= 10, G= 20, B= 30";
    // Bytes without an initialiser are zero, so the test also requires zeros in bytes 32 to 71 and
    // after the last character: the 22 characters here fill 73 to 94, and 95 to 327 must be clear.
    BYTE expected[328] = {
        0x1C, 0,    0,    0,                            // data size 28
        0xFF, 0xFF, 0xFF, 0xFF,                         // in place
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x40, // 10.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x40, // 20.0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x40, // 30.0
    };
    // One is taken off because sizeof counts the terminating zero, which the length-prefixed text
    // does not store.
    expected[72] = static_cast<BYTE>(sizeof text - 1);
    std::memcpy(expected + 73, text, sizeof text - 1);
    BYTE actual[328];
    std::memcpy(actual, params, 328);
    EXPECT_EQ(std::vector<BYTE>(actual, actual + 328), std::vector<BYTE>(expected, expected + 328));
    FnFree(params);
}

TEST_F(Catalogue, DialogDataOfANewBrightnessEntry) {
    QFnParams* params = nullptr;
    ASSERT_TRUE(FnDialog(3, params));
    // This refers to the copy kept in the script, so it can still be read after the dialog has
    // returned.
    const QDlgData& d = gScript.seen;
    EXPECT_EQ(d.Caption, "Brightness");
    EXPECT_EQ(d.Label1, "Percent (-100..100)");
    EXPECT_EQ(d.Label2, "Value (-100..100)");
    EXPECT_EQ(d.Min, -100);
    EXPECT_EQ(d.Max, 100);
    EXPECT_EQ(d.SmallStep, 1);
    EXPECT_EQ(d.LargeStep, 10);
    EXPECT_EQ(d.Decimals, 0);
    EXPECT_EQ(d.Value1, 0);
    EXPECT_EQ(d.Value2, 0);
    EXPECT_EQ(d.Value3, 0);
    FnFree(params);
}

struct DialogLabels {
    LONG number;
    const char* label1;
    const char* label2;
    double smallStep, largeStep;
    LONG decimals;
    double v1;
};

// The range in a label is printed with the effect's own number of decimals, so gamma shows
// 0.01..5.00 and the others whole numbers. A value the effect does not use still has a label, with
// the range 0..0. The two radius effects, 4 and 23, have a large step of 1 instead of 10.
TEST_F(Catalogue, DialogLabelsRangesAndSteps) {
    const DialogLabels table[] = {
        {14, "Value (0.01..5.00)", "Value (0.01..5.00)", 0.01, 1, 2, 1},
        {29, "Value (1..255)", "Value (1..255)", 1, 10, 0, 128},
        {4, "Radius in pixels (1..10)", "Value (0..0)", 1, 1, 0, 1},
        {23, "Radius in pixels (1..7)", "Value (0..0)", 1, 1, 0, 1},
        {7, "Tolerance (1..254)", "Value (0..0)", 1, 10, 0, 1},
        {16, "Degrees (-180..180)", "Value (0..0)", 1, 10, 0, 0},
        {21, "Percent (1..100)", "Value (1..100)", 1, 10, 0, 1},
        {26, "Percent (-100..100)", "Value (0..0)", 1, 10, 0, 0},
        {24, "Block width in pixels (2..64)", "Block height in pixels (2..64)", 1, 10, 0, 2},
        {6, "Value (0..0)", "Value (0..0)", 1, 10, 0, 0},
    };
    for (const DialogLabels& t : table) {
        SCOPED_TRACE("effect " + std::to_string(t.number));
        QFnParams* params = nullptr;
        ASSERT_TRUE(FnDialog(t.number, params));
        EXPECT_EQ(gScript.seen.Label1, t.label1);
        EXPECT_EQ(gScript.seen.Label2, t.label2);
        EXPECT_EQ(gScript.seen.SmallStep, t.smallStep);
        EXPECT_EQ(gScript.seen.LargeStep, t.largeStep);
        EXPECT_EQ(gScript.seen.Decimals, t.decimals);
        EXPECT_EQ(gScript.seen.Value1, t.v1);
        FnFree(params);
    }
}

TEST_F(Catalogue, BlurNeedsNoDialog) {
    QFnParams* params = nullptr;
    ASSERT_TRUE(FnDialog(2, params));
    EXPECT_EQ(gScript.calls, 0);
    EXPECT_EQ(params->DataSize, 4);
    EXPECT_EQ(params->InPlace, 0);
    EXPECT_EQ(FnShortText(params->Text), "");
    FnFree(params);
}

TEST_F(Catalogue, EditingAnEntryStartsFromItsValuesAndCancelKeepsThem) {
    gScript.setValues = true;
    gScript.v1 = 10;
    gScript.v2 = 20;
    gScript.v3 = 30;
    QFnParams* params = nullptr;
    ASSERT_TRUE(FnDialog(3, params));
    // Kept to show that editing works on the same record: a caller's pointer to an entry stays
    // good through a cancelled edit.
    QFnParams* before = params;

    // Edited again and cancelled: the dialog saw the record's values, the
    // values stay and the text shows them.
    gScript.v1 = 50;
    gScript.accept = false;
    // The dialog now returns its data untouched. Seeing 10 and 30 proves that it was opened with
    // the record's values and not with the catalogue's default of 0.
    gScript.setValues = false;
    EXPECT_FALSE(FnDialog(3, params));
    EXPECT_EQ(params, before);
    EXPECT_EQ(gScript.seen.Value1, 10);
    EXPECT_EQ(gScript.seen.Value3, 30);
    EXPECT_EQ(params->Value1, 10);
    EXPECT_EQ(params->Value2, 20);
    EXPECT_EQ(FnShortText(params->Text), ":  R= 10, G= 20, B= 30");

    // Accepted with new values.
    gScript.accept = true;
    // Only v1 was changed in the script, so 20 and 30 go back as they were and the new text mixes
    // one new value with two old ones.
    gScript.setValues = true;
    gScript.v1 = -5;
    EXPECT_TRUE(FnDialog(3, params));
    EXPECT_EQ(params->Value1, -5);
    EXPECT_EQ(FnShortText(params->Text), ":  R= -5, G= 20, B= 30");
    FnFree(params);
}

// A false answer does not mean that nothing was allocated: the record exists and the caller must
// free it. Its values stay 0 although the default of effect 29 is 128, because defaults are stored
// only when the dialog is accepted.
TEST_F(Catalogue, ANewEntryCancelledIsLeftToTheCaller) {
    gScript.accept = false;
    QFnParams* params = nullptr;
    EXPECT_FALSE(FnDialog(29, params));
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->Value1, 0); // the defaults were not accepted
    FnFree(params);
}

TEST_F(Catalogue, WithoutItsDialogAnEffectAnswersAsCancelled) {
    FnSetDialogs(QFnDialogs{});
    QFnParams* params = nullptr;
    EXPECT_FALSE(FnDialog(3, params));
    ASSERT_NE(params, nullptr);
    // This also sets the pointer to null, so the next call makes a new record for effect 19 and
    // does not edit the one of effect 3.
    FnFree(params);
    // Effects without values need no dialog.
    EXPECT_TRUE(FnDialog(19, params));
    FnFree(params);
}

// Unlike a cancelled dialog, an unknown number makes no record at all, so the pointer stays null
// and there is nothing to free. The cases are the neighbours of both ends of 1 to 31 and a
// negative number.
TEST_F(Catalogue, NumbersOutsideTheCatalogue) {
    for (LONG number : {0L, 32L, -1L}) {
        QFnParams* params = nullptr;
        EXPECT_FALSE(FnDialog(number, params));
        EXPECT_EQ(params, nullptr);
        QFnParams record = MakeParams(1, 10, 10, 10);
        FnMakeStr(number, record);
        EXPECT_EQ(FnShortText(record.Text), "");
    }
    EXPECT_EQ(gScript.calls, 0);
}

// The number alone chooses the wording: width and height for 24, two decimals for gamma, and
// nothing for deinterlace even though its record carries values.
TEST_F(Catalogue, DescriptionTexts) {
    QFnParams record = MakeParams(24, 8, 4);
    FnMakeStr(24, record);
    EXPECT_EQ(FnShortText(record.Text), ":  width= 8, height= 4");
    record = MakeParams(6, 1, 1);
    FnMakeStr(6, record);
    EXPECT_EQ(FnShortText(record.Text), "");
    record = MakeParams(14, 2.5, 0.01, 5);
    FnMakeStr(14, record);
    EXPECT_EQ(FnShortText(record.Text), ":  R= 2.50, G= 0.01, B= 5.00");
    record = MakeParams(3, 10, 10, 10);
    FnMakeStr(3, record);
    EXPECT_EQ(FnShortText(record.Text), ":  R= 10, G= 10, B= 10");
}

TEST_F(Catalogue, CopyAndFree) {
    QFnParams source = MakeParams(25, 3, 4, 5);
    FnMakeStr(25, source);
    QFnParams* copy = nullptr;
    FnCopy(copy, source);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(MemIsTracked(copy));
    // The whole record is compared, description text and unused bytes included, so a copy made
    // from the values alone would fail.
    EXPECT_EQ(std::memcmp(copy, &source, sizeof(QFnParams)), 0);
    // The source lives on the stack, so the copy is the only tracked allocation.
    EXPECT_EQ(MemCount(), 1);
    FnFree(copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(MemCount(), 0);
}

// The caller must go on with the image that result points to, since it is the source for an
// in-place effect and the destination for the others. The blur below runs on the already inverted
// image, which is why the source still reads 245 and 235 after it.
TEST_F(Catalogue, InPlaceEffectsReportTheirSource) {
    TestImage a, b;
    MakeImage(a.img, 2, 1, 24, {Grey(10), Grey(20)});
    MakeImage(b.img, 1, 1, 24, {Grey(77)});
    Qimg* result = nullptr;
    ASSERT_TRUE(RunEffect(kFnNegative, a.img, b.img, MakeParams(kFnNegative), result));
    EXPECT_EQ(result, &a.img);
    EXPECT_EQ(ColorsText(Colors(a.img)), ColorsText({Grey(245), Grey(235)}));
    EXPECT_EQ(ColorsText(Colors(b.img)), ColorsText({Grey(77)})) << "the destination was touched";

    ASSERT_TRUE(RunEffect(kFnBlur, a.img, b.img, MakeParams(kFnBlur), result));
    EXPECT_EQ(result, &b.img);
    EXPECT_EQ(b.img.Width, 2);
    EXPECT_EQ(ColorsText(Colors(a.img)), ColorsText({Grey(245), Grey(235)}));
}

// An unknown number counts as success here, with result pointing to a destination that has no
// pixels, so a true answer alone does not promise an image.
TEST_F(Catalogue, UnknownNumbersRunNothing) {
    TestImage a, b;
    MakeImage(a.img, 1, 1, 24, {Grey(10)});
    Qimg* result = nullptr;
    ASSERT_TRUE(RunEffect(40, a.img, b.img, MakeParams(40), result));
    EXPECT_EQ(result, &b.img);
    EXPECT_EQ(b.img.Pixels, nullptr);
    EXPECT_EQ(ColorsText(Colors(a.img)), ColorsText({Grey(10)}));
}

TEST_F(Catalogue, IntegerValuesAreTruncatedTowardZero) {
    // Brightness 49 adds trunc(124.95) = 124 where 49.9 itself would add 127;
    // -10 takes 25 where -10.7 would take 27.
    struct {
        double value;
        BYTE expected;
    } table[] = {{49.9, 224}, {-10.7, 75}, {49, 224}};
    // The plain 49 is the control: it must give the same 224 as 49.9, since the fraction is
    // dropped before the percentage is taken of 255.
    for (const auto& t : table) {
        TestImage a, b;
        MakeImage(a.img, 1, 1, 24, {Grey(100)});
        Qimg* result = nullptr;
        ASSERT_TRUE(RunEffect(kFnBrightness, a.img, b.img,
                              MakeParams(kFnBrightness, t.value, t.value, t.value), result));
        EXPECT_EQ(ColorsText(Colors(*result)), ColorsText({Grey(t.expected)})) << t.value;
    }
}

TEST_F(Catalogue, GammaValuesStayReal) {
    // 2.5 would be 2 if it were truncated: 255 (64/255)^(1/2.5) = 146.69.
    TestImage a, b;
    MakeImage(a.img, 1, 1, 24, {Grey(64)});
    Qimg* result = nullptr;
    ASSERT_TRUE(RunEffect(kFnGamma, a.img, b.img, MakeParams(kFnGamma, 2.5, 2.5, 2.5), result));
    // The curve's result is rounded to the nearest value, 146.69 to 147. A gamma cut to 2 would
    // give 127.75 and so 128, well apart from it.
    EXPECT_EQ(ColorsText(Colors(*result)), ColorsText({Grey(147)}));
}

TEST_F(Catalogue, DamagedValuesReadAsZero) {
    // A record from a damaged session file: values that are no numbers or
    // lie far outside any range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Converting NaN, an infinity or 1e300 to an integer type is undefined in C++, so the values
    // have to be checked before the conversion. Each effect gets all five bad values, and a result
    // of the right width shows that it still ran.
    for (LONG number = 1; number <= 31; ++number) {
        SCOPED_TRACE("effect " + std::to_string(number));
        for (double bad : {nan, inf, -inf, 1e300, -1e300}) {
            TestImage a, b;
            MakeImage(a.img, 3, 2, 24, std::vector<Bgr>(6, Grey(100)));
            Qimg* result = nullptr;
            ASSERT_TRUE(RunEffect(number, a.img, b.img, MakeParams(number, bad, bad, bad), result));
            EXPECT_EQ(result->Width, 3);
        }
    }
    // NaN gamma reads as 0, which the range limits to 0.01: near black.
    TestImage a, b;
    MakeImage(a.img, 1, 1, 24, {Grey(200)});
    Qimg* result = nullptr;
    // Only red is damaged on purpose: three bad values would read as 0, 0, 0, for which a
    // channel-table effect just copies its source. With 1 for green and blue these keep 200, while
    // red becomes 255 (200/255)^100, which rounds to 0.
    ASSERT_TRUE(RunEffect(kFnGamma, a.img, b.img, MakeParams(kFnGamma, nan, 1, 1), result));
    EXPECT_EQ(ColorsText(Colors(*result)), ColorsText({Color(200, 200, 0)}));
}

} // namespace
