/*
 * Checks four small building blocks: lists of rows with typed fields, bit arrays, a guard against
 * re-entry and an estimate of remaining time. Lists and bit arrays hold tracked memory, so their
 * tests use the engine fixture and free everything before it counts what is left. The guard and
 * estimate tests need only local records. A list gets its fields through a Prepare call or through
 * VList_Alloc and VList_AddField before values go in.
 */
#include <gtest/gtest.h>

#include "converter/engine/base/Basic.h"
#include "converter/engine/base/Errors.h"
#include "converter/engine/base/SafeProc.h"
#include "converter/engine/base/Structures.h"
#include "converter/engine/base/ValueList.h"
#include "converter/engine/base/predict.h"
#include "converter/engine/base/tests/EngineTestSupport.h"

using namespace framemill;
using enginetest::EngineBaseTest;

namespace {

class ValueLists : public EngineBaseTest {};

TEST_F(ValueLists, PreparedListFindsRowsByInteger) {
    QVList list;
    VList_Prepare2(list);
    // Returns the index of the new row, counted from 0. Each row takes two tracked blocks, itself
    // and its text, so three rows make the 6 counted below.
    EXPECT_EQ(VList_Add2(list, "first", 10), 0);
    EXPECT_EQ(VList_Add2(list, "second", 20), 1);
    EXPECT_EQ(VList_Add2(list, "third", 30), 2);
    EXPECT_EQ(VList_GetCount(list), 3);
    EXPECT_EQ(VList_FindInt(list, 1, 20, -1), 1);
    EXPECT_EQ(VList_FindInt(list, 1, 99, -1), -1);
    EXPECT_EQ(VList_FindInt(list, 7, 20, -1), -1); // no such field
    EXPECT_EQ(VList_GetStr(list, 1, 0, "?"), "second");
    EXPECT_EQ(VList_GetInt(list, 2, 1, 0), 30);
    // Rows and texts are tracked blocks.
    EXPECT_EQ(MemCount(), 6);
    VList_Free(list);
    EXPECT_EQ(MemCount(), 0);
}

TEST_F(ValueLists, FreshValuesAndDefaults) {
    QVList list;
    VList_Prepare4(list);
    LONG row = VList_Add4(list, "x", 1, 2, 3);
    EXPECT_EQ(VList_GetInt(list, row, 3, 0), 3);
    EXPECT_EQ(VList_GetInt(list, row + 1, 1, -5), -5); // beyond the last row
    EXPECT_EQ(VList_GetStr(list, row, 9, "none"), "none");

    // A field added later gives the existing rows its fresh value.
    VList_AddField(list, 10, kVListInt);
    VList_AddField(list, 11, kVListFloat);
    VList_AddField(list, 12, kVListStr);
    // The caller's default applies only when the row or field does not exist. The field exists
    // here, so its fresh value is returned: the unset mark for numbers and "" for text, not
    // "default".
    EXPECT_EQ(VList_GetInt(list, row, 10, 0), kUnsetMark);
    EXPECT_EQ(VList_GetFloat(list, row, 11, 0), kUnsetMarkFloat);
    EXPECT_EQ(VList_GetStr(list, row, 12, "default"), "");

    VList_SetFloat(list, row, 11, 2.5);
    EXPECT_EQ(VList_GetFloat(list, row, 11, 0), 2.5);
    VList_SetStr(list, row, 12, "one");
    // Replacing a text has to release the old one, or the count at the end of the test would not
    // be 0.
    VList_SetStr(list, row, 12, "replaced");
    EXPECT_EQ(VList_GetStr(list, row, 12, ""), "replaced");
    VList_SetInt(list, 5, 10, 1); // unknown row: nothing happens
    EXPECT_EQ(VList_GetCount(list), 1);
    VList_Free(list);
    EXPECT_EQ(MemCount(), 0);
}

TEST_F(ValueLists, SixteenFieldsAtMost) {
    QVList list;
    VList_Alloc(list);
    // Offers 17 ids, 100 to 116. Id 115 takes the last place, index 15, and 116 is dropped without
    // an error.
    for (LONG id = 100; id < 117; ++id)
        VList_AddField(list, id, kVListInt);
    EXPECT_EQ(list.fieldCount, 16);
    EXPECT_EQ(VList_FindFieldByID(list, 115), 15);
    EXPECT_EQ(VList_FindFieldByID(list, 116), kUnsetMark);
    VList_Free(list);
}

TEST_F(ValueLists, WrongTypeAndDuplicateIdAreGeneralErrorThree) {
    QVList list;
    VList_Prepare2(list);
    VList_Add2(list, "text", 1);
    bool rest = false;
    MonitoredCatch("test.Reader", [&] {
        VList_GetInt(list, 0, 0, 0); // field 0 holds text
        rest = true;
    });
    EXPECT_FALSE(rest);
    EXPECT_EQ(ErrGetFamily(), 4);
    EXPECT_EQ(ErrGetCode(), 3);
    EXPECT_EQ(ErrGetText(), "Invalid variable type.");

    MonitoredCatch("test.Writer", [&] { VList_SetStr(list, 0, 1, "into an integer"); });
    EXPECT_EQ(ErrGetCode(), 3);
    MonitoredCatch("test.Fields", [&] { VList_AddField(list, 1, kVListFloat); });
    EXPECT_EQ(ErrGetCode(), 3);
    // The refused duplicate id 1 must not have taken a place in the list.
    EXPECT_EQ(list.fieldCount, 2);
    VList_Free(list);
}

class BitArrays : public EngineBaseTest {};

TEST_F(BitArrays, ThirtyThreeBitsUseTwoWords) {
    QBitArray bits;
    // 33 bits need a second 32-bit word: bit 32 is the lowest bit of items[1], and bit 5 has the
    // value 32 in items[0].
    BitAlloc(bits, 33);
    EXPECT_EQ(bits.count, 33);
    BitFill(bits, false);
    BitSet(bits, 32, true);
    EXPECT_EQ(bits.items[0], 0u);
    EXPECT_EQ(bits.items[1], 1u);
    EXPECT_EQ(BitGet(bits, 32), 1);
    EXPECT_EQ(BitGet(bits, 31), 0);
    BitSet(bits, 5, true);
    EXPECT_EQ(bits.items[0], 32u);
    BitSet(bits, 5, false);
    EXPECT_EQ(BitGet(bits, 5), 0);
    // Filling sets whole words, so the 31 spare bits of the second word are set too.
    BitFill(bits, true);
    EXPECT_EQ(bits.items[0], 0xffffffffu);
    EXPECT_EQ(bits.items[1], 0xffffffffu);
    EXPECT_TRUE(MemIsTracked(bits.items));
    BitFree(bits);
    EXPECT_EQ(bits.count, 0);
    EXPECT_EQ(bits.items, nullptr);
}

// SafeEnter returns true when the guard is already held. Entries do not nest, so one SafeLeave
// frees it after two of them. SafeLeave returns false if a second entry was turned away meanwhile
// and true after an undisturbed run.
TEST(SafeGuard, EnterTwiceThenLeave) {
    QSafeRec guard;
    SafeInit(guard);
    EXPECT_TRUE(SafeIsFree(guard));
    EXPECT_FALSE(SafeEnter(guard));
    EXPECT_FALSE(SafeIsFree(guard));
    EXPECT_TRUE(SafeEnter(guard)); // already running
    EXPECT_FALSE(SafeLeave(guard));
    EXPECT_TRUE(SafeIsFree(guard));
    EXPECT_FALSE(SafeEnter(guard));
    EXPECT_TRUE(SafeLeave(guard));
}

TEST(Estimate, AverageOverTheLastCalls) {
    QPredict estimate;
    Predict_Start(estimate, 1000);
    // Takes the units done and the time so far: 10 s for 100 units is 0.1 s each, and the 900
    // units left need 90 s.
    EXPECT_DOUBLE_EQ(Predict_GetRemainingEx(estimate, 100, 10), 90);
    EXPECT_DOUBLE_EQ(Predict_GetRemainingEx(estimate, 200, 20), 80);
    // No work done since the last call keeps the average.
    EXPECT_DOUBLE_EQ(Predict_GetRemainingEx(estimate, 200, 20), 80);
    // A total of 0 gives 0.
    Predict_Start(estimate, 0);
    EXPECT_EQ(Predict_GetRemainingEx(estimate, 100, 10), 0);
}

TEST(Estimate, RingForgetsOldSteps) {
    QPredict estimate;
    Predict_Start(estimate, 100000);
    // 50 slow steps (1 s per unit), then 50 fast ones (0.1 s per unit): only
    // the fast ones are left in the ring.
    LONG done = 0;
    // Time and work run on across both loops, ending at 1000 units done. The 99000 left at 0.1 s
    // each give 9900; any slow step still in the ring would raise that.
    double now = 0;
    for (int i = 0; i < 50; ++i)
        Predict_GetRemainingEx(estimate, done += 10, now += 10);
    double remaining = 0;
    for (int i = 0; i < 50; ++i)
        remaining = Predict_GetRemainingEx(estimate, done += 10, now += 1);
    EXPECT_NEAR(remaining, 0.1 * (100000 - done), 1e-6);
}

TEST(Estimate, NegativeResultBecomesZero) {
    QPredict estimate;
    Predict_Start(estimate, 100);
    // More is done than the total, so 50 units too many at 10/150 s each would give about -3.3,
    // which is cut to 0.
    EXPECT_EQ(Predict_GetRemainingEx(estimate, 150, 10), 0);
}

TEST(Estimate, TimeGranulate) {
    // Times are rounded down with a grain that grows: 59.7 loses only its fraction, 1000 drops to
    // 16 full minutes, 960, and 3725 drops to 3600 and not to the full minute 3720.
    struct {
        double in, out;
    } cases[] = {{3725, 3600}, {3601, 3600}, {1000, 960}, {901, 900}, {61.5, 60}, {59.7, 59}, {0.4, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Predict_TimeGranulate(c.in), c.out) << c.in;
}

} // namespace
