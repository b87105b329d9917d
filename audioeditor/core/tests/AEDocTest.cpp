/*
 * Checks the table of open documents: how slots are taken and freed, untitled names, the parsing
 * of custom sample rates, growing cue arrays, joined change ranges and the release of a document's
 * buffer. The tests call the core directly and then read its globals, such as AEDocSlots, AECurDoc
 * and AEDocCount, which the fixture prepares for each test. Slots count from 1, and 0 stands for
 * no document or a failure.
 */
#include <cstring>

#include "audioeditor/core/AETime.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

class Documents : public CoreTest {};

// Fills the table, making each new slot the active one, then closes slots one after another. The
// steps share one table, so a slot closed by an earlier step stays free for the later ones.
TEST_F(Documents, ClosingTheActiveDocumentActivatesTheNearestLowerSlot) {
    int slots[AE_MAX_DOCS];
    for (int i = 0; i < AE_MAX_DOCS; ++i) {
        slots[i] = AENewDocSlot(0, 1, nullptr);
        AECurDoc = slots[i];
    }
    EXPECT_EQ(slots[0], 1);
    EXPECT_EQ(slots[31], 32);
    EXPECT_EQ(AENewDocSlot(0, 1, nullptr), 0) << "every slot is taken";
    EXPECT_EQ(LastPlace(), "6004.9.14");

    struct Step {
        int active;
        int close;
        int expected;
    };
    const Step steps[] = {
        {20, 20, 19}, // the nearest lower slot
        {19, 19, 18},
        {21, 21, 18}, // 20 and 19 are free: the search goes on downwards
        {1, 1, 32},   // from slot 1 the search wraps to 32
        {32, 32, 31},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.close);
        AECurDoc = s.active;
        AEFreeDocSlot(s.close);
        EXPECT_EQ(AECurDoc, s.expected);
    }
    // Closing another document leaves the active one.
    AECurDoc = 10;
    AEFreeDocSlot(12);
    EXPECT_EQ(AECurDoc, 10);
    // Five closes in the steps and the one of slot 12 make six.
    EXPECT_EQ(AEDocCount, AE_MAX_DOCS - 6);
    // The next slot taken is searched for from the active one onwards.
    EXPECT_EQ(AENewDocSlot(0, 1, nullptr), 12);
}

// Freed slots do not give their numbers back: the third document is number 3 although no other is
// open by then.
TEST_F(Documents, UntitledDocumentsAreCountedForTheWholeRun) {
    const int first = AENewDocSlot(0, 1, nullptr);
    const int second = AENewDocSlot(0, 1, nullptr);
    AEFreeDocSlot(first);
    AEFreeDocSlot(second);
    const int third = AENewDocSlot(0, 1, nullptr);
    EXPECT_STREQ(AEDocSlots[third].path, "Untitled - 3");
    const int named = AENewDocSlot(0, 0, "/sounds/Take1.WAV");
    EXPECT_STREQ(AEDocSlots[named].path, "/sounds/Take1.WAV");
    EXPECT_EQ(AEDocSlots[named].fileInfo.dwFormat, static_cast<DWORD>(-1));
    EXPECT_EQ(AEDocSlots[named].selStart, -1);
    EXPECT_EQ(AEDocSlots[named].cueCapacity, 64);
    int position = -1;
    EXPECT_EQ(AEFindOpenDoc("/sounds/Take1.WAV", &position), 1);
    EXPECT_EQ(AEDocOrder[position], named);
    EXPECT_EQ(AEFindOpenDoc("/sounds/take1.wav", &position), 0) << "paths are compared exactly";
}

TEST_F(Documents, CustomRatesInKilohertzWithTheLocalesDecimalSymbol) {
    struct Case {
        const char* text;
        int result;
        DWORD hz;
    };
    // '#' stands for the decimal symbol under test. The text is read as kilohertz: 5#125 is 5125
    // Hz and accepted, 5#124 is one hertz too low and 48#001 one too high, and both give 2026.
    // Text that is no usable number gives 2025, and 8#0004 loses its 0.4 Hz.
    const Case cases[] = {
        {"5#124", 2026, 0}, {"5#125", 0, 5125}, {"48", 0, 48000},      {"48#001", 2026, 0},
        {"  044#1", 0, 44100}, {"22#05", 0, 22050}, {"8#0004", 0, 8000}, {"", 2025, 0},
        {"0", 2025, 0},     {"#", 2025, 0},     {"4x", 2025, 0},       {"-44", 2026, 0},
        {"44#1#0", 2025, 0}, {"99999999999", 2026, 0},
    };
    for (const char* symbol : {".", ","}) {
        kntest::NumericLocale locale(symbol, std::string(symbol) == "." ? "," : ".");
        if (!locale.Ready())
            GTEST_SKIP() << "localedef cannot make a test locale";
        ASSERT_EQ(AEDecimalSymbol(), symbol);
        EXPECT_EQ(AERateText(44100), std::string("44") + symbol + "100");
        EXPECT_EQ(AERateText(8000), std::string("8") + symbol + "000");
        for (const Case& c : cases) {
            std::string text = c.text;
            for (char& ch : text)
                if (ch == '#')
                    ch = symbol[0];
            SCOPED_TRACE(text);
            DWORD hz = 0;
            EXPECT_EQ(AEParseRateText(text.c_str(), AEDecimalSymbol(), &hz), c.result);
            if (c.result == 0) {
                EXPECT_EQ(hz, c.hz);
            }
        }
    }
}

TEST_F(Documents, CueArraysGrowByWholeSixtyFours) {
    const int slot = AENewDocSlot(0, 1, nullptr);
    AEDocSlot& d = AEDocSlots[slot];
    for (int i = 0; i < 64; ++i) {
        d.cuePos[i] = i;
        std::snprintf(d.cueNames[i], AE_CUE_NAME, "cue %d", i);
    }
    d.cueCount = 64;
    ASSERT_EQ(AEGrowCues(slot, 64), 1);
    EXPECT_EQ(d.cueCapacity, 64) << "enough already";
    // One cue above 64 takes the next multiple, 128, and 1000 cues take 16 * 64 = 1024. The arrays
    // are read through the slot again after each growth, since it may have moved them.
    ASSERT_EQ(AEGrowCues(slot, 65), 1);
    EXPECT_EQ(d.cueCapacity, 128);
    EXPECT_EQ(d.cuePos[63], 63);
    EXPECT_STREQ(d.cueNames[63], "cue 63");
    EXPECT_EQ(d.cueNames[127][0], 0) << "new names are empty";
    ASSERT_EQ(AEGrowCues(slot, 1000), 1);
    EXPECT_EQ(d.cueCapacity, 1024);

    // A growth that cannot be had leaves both arrays as they were.
    AEGlobalAlloc = [](UINT, SIZE_T) -> HGLOBAL { return nullptr; };
    EXPECT_EQ(AEGrowCues(slot, 1025), 0);
    AEGlobalAlloc = GlobalAlloc;
    EXPECT_EQ(d.cueCapacity, 1024);
    EXPECT_STREQ(d.cueNames[10], "cue 10");
    EXPECT_EQ(LastPlace(), "6004.9.18");
}

TEST_F(Documents, ChangedRangesWaitingForARebuildAreWidened) {
    const int slot = DocWith(Pcm(8000, 1, 8), Noise(1000, 4));
    AEDocSlot& d = AEDocSlots[slot];
    d.viewDirty = d.ovDirty = 0;
    // 100..200 joined with 50..120 gives 50..200. A start of -1 stands for the whole sound and
    // swallows later ranges, so 5..6 must not narrow it.
    AEMarkChanged(slot, 100, 200);
    EXPECT_EQ(d.viewChangedFrom, 100);
    AEMarkChanged(slot, 50, 120);
    EXPECT_EQ(d.viewChangedFrom, 50);
    EXPECT_EQ(d.viewChangedTo, 200);
    EXPECT_EQ(d.ovChangedFrom, 50);
    AEMarkChanged(slot, -1, 0);
    EXPECT_EQ(d.viewChangedFrom, -1) << "the whole sound";
    AEMarkChanged(slot, 5, 6);
    EXPECT_EQ(d.viewChangedFrom, -1) << "still the whole sound";
}

TEST_F(Documents, DiscardingADocumentFreesItsBuffer) {
    // The last argument asks for a buffer kept in a file, so the final check can look for a WBF
    // file left in the work folder.
    const int slot = DocWith(Pcm(8000, 1, 8), Noise(100, 4), 1);
    const int buffer = AEDocSlots[slot].buffer;
    ASSERT_NE(AEBuffer(buffer), nullptr);
    AEDiscardDoc(slot);
    EXPECT_EQ(AEBuffer(buffer), nullptr);
    EXPECT_EQ(AEDocCount, 0);
    EXPECT_EQ(AECurDoc, 0);
    EXPECT_TRUE(FilesWithPrefix(AEWorkFolder, "WBF").empty());
}

} // namespace
