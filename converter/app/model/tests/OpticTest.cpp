// The effect list: ranges that follow edits of the video list, deep copies.

#include "converter/app/model/Optic.h"
#include "converter/app/model/tests/AppTestSupport.h"
#include "converter/engine/base/Basic.h"

using namespace framemill;
using apptest::AppTest;

namespace {

// The flex flags are stored as -1 for true. The item is not freed here; the tests put it in a list
// and release it with EffectListDelete.
QOpticItem* Effect(LONG start, LONG end, bool flexStart, bool flexEnd) {
    QOpticItem* item = OpticNewItem(kFnBrightness);
    item->rangeStart = start;
    item->rangeEnd = end;
    item->flexStart = flexStart ? -1 : 0;
    item->flexEnd = flexEnd ? -1 : 0;
    return item;
}

// The defaulted comparison lets whole vectors of ranges be compared in one check.
struct Range {
    LONG start, end;
    bool operator==(const Range&) const = default;
};

std::vector<Range> Ranges(const QOpticList& list) {
    std::vector<Range> ranges;
    for (const QOpticItem* item : list)
        ranges.push_back({item->rangeStart, item->rangeEnd});
    return ranges;
}

using OpticTest = AppTest;

TEST_F(OpticTest, RangesFollowDeletionsAndInsertions) {
    struct Case {
        const char* what;
        std::vector<Range> before;
        bool flex;
        LONG quant, count; // count < 0: removed
        std::vector<Range> after;
    };
    // Removing 100 to 199 pulls a start of 150 back to 100 and an end of 400 to 300. Removing 30
    // from 12 swallows the end 20, which drops to 11, the last frame before the gap. When the gap
    // from 5 covers the whole effect, the end stops at the start and {5, 5} is left.
    const Case cases[] = {
        {"frames 100..199 removed inside and before effects",
         {{150, 400}, {300, 400}, {500, 600}},
         true,
         100,
         -100,
         {{100, 300}, {200, 300}, {400, 500}}},
        {"50 frames inserted at the start", {{10, 20}}, true, 0, 50, {{60, 70}}},
        {"without flex flags nothing moves", {{10, 20}}, false, 0, 50, {{10, 20}}},
        {"an insertion inside moves the end only", {{10, 20}}, true, 15, 5, {{10, 25}}},
        {"a removal covering the end stops at the start", {{10, 20}}, true, 12, -30, {{10, 11}}},
        {"a removal covering the whole effect", {{10, 20}}, true, 5, -30, {{5, 5}}},
        {"zero does nothing", {{10, 20}}, true, 0, 0, {{10, 20}}},
    };
    for (const Case& c : cases) {
        for (const Range& r : c.before)
            OpticList().push_back(Effect(r.start, r.end, c.flex, c.flex));
        ShiftEffectRanges(c.quant, c.count);
        EXPECT_EQ(Ranges(OpticList()), c.after) << c.what;
        // ShiftEffectRanges works on the program's one effect list, so each case has to empty it
        // or the next one would compare leftover items too.
        EffectListDelete(OpticList(), 0, static_cast<LONG>(OpticList().size()));
    }
}

TEST_F(OpticTest, CopiesOwnTheirParametersAndKeepTheSourceOrder) {
    QOpticList source;
    for (LONG id : {kFnBlur, kFnHue, kFnNegative}) {
        QOpticItem* item = OpticNewItem(id);
        FnDialog(id, item->params); // without dialogs: the defaults
        ASSERT_NE(item->params, nullptr);
        // A value made from the id gives each record its own content, so a mixed-up or overwritten
        // record shows at the end.
        item->params->Value1 = id * 10;
        source.push_back(item);
    }
    QOpticList destination;
    destination.push_back(OpticNewItem(kFnSharpen));
    destination.push_back(OpticNewItem(kFnSoften));
    // Three items go in at index 1, between Sharpen and Soften, in the order they have in the
    // source.
    EffectListCopy(destination, 1, source, 3, 0);
    ASSERT_EQ(destination.size(), 5u);
    const LONG expected[] = {kFnSharpen, kFnBlur, kFnHue, kFnNegative, kFnSoften};
    for (size_t i = 0; i < destination.size(); ++i)
        EXPECT_EQ(destination[i]->id, expected[i]);
    // Different addresses prove that the record itself was copied; Hue is item 1 in the source and
    // item 2 in the destination.
    EXPECT_NE(destination[2]->params, source[1]->params);
    EXPECT_EQ(destination[2]->name, "Hue");

    // Freeing the copies leaves the originals' records alive and intact.
    EffectListDelete(destination, 0, 99);
    // A count of 99 for five items is cut to what the list holds.
    EXPECT_TRUE(destination.empty());
    for (const QOpticItem* item : source) {
        EXPECT_TRUE(MemIsTracked(item->params));
        EXPECT_DOUBLE_EQ(item->params->Value1, item->id * 10);
    }
    EffectListDelete(source, 0, 3);
    EXPECT_EQ(MemCount(), 0) << "every parameter record is freed with its item";
}

TEST_F(OpticTest, TheAvailableEffectsAreTheCatalogue) {
    ASSERT_EQ(OpticAvailable().size(), static_cast<size_t>(FnGetCount()));
    // Effect ids start at 1 and the catalogue is in id order, so an effect sits at its id minus
    // one.
    EXPECT_EQ(OpticAvailable()[kFnBrightness - 1]->name, "Brightness");
    for (const QOpticItem* item : OpticAvailable()) {
        EXPECT_EQ(item->rangeStart, 0);
        EXPECT_EQ(item->rangeEnd, kOpticRangeEnd);
        EXPECT_EQ(item->params, nullptr);
    }
}

} // namespace
