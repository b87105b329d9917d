// The Preview Options lists, the aspect rule and the checks of OK.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/app/core/PreviewOptions.h"

using namespace capdesk;

namespace {

// Checks the values behind the preview options: the list of sizes, the list of rates, and what is
// done with the entries when they are confirmed. Extra sizes are added after the built-in ones. A
// rate or size out of range is not just refused but replaced by the nearest allowed value,
// together with a message number for the user.
TEST(PreviewOptions, SizeListTakesTheExtraSizesOfTheSuite) {
    const std::string builtIn = "80x60:96x72:120x90:160x120:192x144:240x180:320x200:320x240:352x240:384x288:640x480";
    const auto list = PreviewSizeList(builtIn, {"720,576", "", "800x600", "1024,768"});
    ASSERT_EQ(list.size(), 13u) << "an empty value and one without a comma are skipped";
    EXPECT_EQ(list[0], "80x60");
    EXPECT_EQ(list[10], "640x480");
    EXPECT_EQ(list[11], "720x576");
    EXPECT_EQ(list[12], "1024x76") << "entries hold at most 7 characters";
    // An entry is found only when width and height both match; otherwise the index is -1.
    EXPECT_EQ(PreviewSizeEntry(list, 720, 576), 11);
    EXPECT_EQ(PreviewSizeEntry(list, 321, 240), -1);
    int w = 0, h = 0;
    // The x may be in either case, but a number is needed on both sides of it.
    EXPECT_TRUE(ParsePreviewSize("352X240", &w, &h));
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 240);
    EXPECT_FALSE(ParsePreviewSize("x240", &w, &h));
    EXPECT_FALSE(ParsePreviewSize("352x", &w, &h));
}

TEST(PreviewOptions, RatesUseTheDecimalSeparatorAndOkKeepsThemInRange) {
    EXPECT_EQ(PreviewRateList(','), (std::vector<std::string>{"30", "29,97", "25", "24", "23,976", "15"}));
    struct Case {
        const char* typed;
        char decimal;
        const char* text;
        double rate;
        int message;
    };
    // 0.5 is raised to 1 and 45 lowered to 30, both with message 5044; text that is no number is
    // treated like a value that is too low. An accepted entry keeps its text, so 15 does not
    // become 15.0.
    const std::vector<Case> cases = {
        {"0.5", '.', "1.00", 1.0, 5044}, {"45", '.', "30.0", 30.0, 5044}, {"29,97", ',', "29,97", 29.97, 0},
        {"0,5", ',', "1,00", 1.0, 5044}, {"abc", '.', "1.00", 1.0, 5044}, {"15", '.', "15", 15.0, 0},
    };
    for (const Case& c : cases) {
        const PreviewRateCheck r = CheckPreviewRate(c.typed, c.decimal);
        EXPECT_EQ(r.text, c.text) << c.typed;
        EXPECT_DOUBLE_EQ(r.rate, c.rate) << c.typed;
        EXPECT_EQ(r.message, c.message) << c.typed;
    }
}

TEST(PreviewOptions, AspectLeadingZerosAndTheSmallestSize) {
    EXPECT_EQ(HeightForWidth(640), 480);
    // 100 x 4 / 3 is 133.3, and the fraction is dropped.
    EXPECT_EQ(WidthForHeight(100), 133);
    EXPECT_EQ(WithoutLeadingZeros("00320"), "320");
    // A zero stays when it is the only digit or stands before the decimal point.
    EXPECT_EQ(WithoutLeadingZeros("0"), "0");
    EXPECT_EQ(WithoutLeadingZeros("0.5"), "0.5");
    const PreviewSizeCheck narrow = CheckPreviewSize(10, 240);
    EXPECT_EQ(narrow.width, 20);
    EXPECT_EQ(narrow.message, 5058);
    // The field tells which entry to correct: 0 for the width, 1 for the height.
    EXPECT_EQ(narrow.field, 0);
    const PreviewSizeCheck low = CheckPreviewSize(320, 8);
    EXPECT_EQ(low.height, 15);
    EXPECT_EQ(low.field, 1);
    // The smallest size itself, 20 x 15, passes.
    EXPECT_EQ(CheckPreviewSize(20, 15).message, 0);
}

}  // namespace
