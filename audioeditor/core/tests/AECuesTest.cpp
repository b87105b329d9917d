// Cue points without windows: the 1024 limit and growing capacity, the
// time-token name rules, the nearest cue before and after, the silence test
// at both ends of a sound, delete all with its undo, and the go-to list's
// filter and search.

#include <cstring>

#include "audioeditor/core/AECues.h"
#include "audioeditor/core/AEEdit.h"
#include "audioeditor/core/tests/AECoreTestEnv.h"

namespace {

using aetest::DocWith;
using aetest::Pcm;

class CueTest : public aetest::CoreTest {
protected:
    void TearDown() override {
        AESetUndo(0);
        CoreTest::TearDown();
    }
    // A 16-bit mono document of `frames` frames at 8,000 Hz: silent unless `loud`.
    int Doc(size_t frames, bool loud = false, WORD bits = 16) {
        std::vector<BYTE> bytes(frames * (bits / 8), bits == 8 ? 128 : 0);
        if (loud)
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<BYTE>(i * 7 + 3);
        const int slot = DocWith(Pcm(8000, 1, bits), bytes);
        AEDoc(slot)->framesPerPixel = 1;
        return slot;
    }
    void AddCue(int slot, LONG at, const char* name) {
        AEDoc(slot)->caret = at;
        gName = name;
        ASSERT_EQ(AECreateCueAt(slot, false, [](char* n) {
                      std::snprintf(n, AE_CUE_NAME, "%s", gName);
                      return 1;
                  }),
                  1);
    }
    static const char* gName;
};
const char* CueTest::gName = "";

TEST_F(CueTest, CapacityGrowsBy64AndTheLimitIs1024) {
    const int slot = Doc(2000);
    AEDocSlot* d = AEDoc(slot);
    struct Row {
        int count;    // cues after the step
        int capacity; // the capacity then
    } rows[] = {{64, 64}, {65, 128}, {128, 128}, {129, 192}, {1024, 1024}};
    for (const Row& r : rows) {
        while (d->cueCount < r.count) {
            d->caret = d->cueCount;
            ASSERT_EQ(AECreateCueAt(slot, true, nullptr), 1) << d->cueCount;
        }
        EXPECT_EQ(d->cueCapacity, r.capacity) << r.count;
    }
    EXPECT_STREQ(d->cueNames[1023], AECueTimeToken) << "while playing the name is the token";
    EXPECT_EQ(d->cuePos[1023], 1023);
    const size_t boxes = Boxes().size();
    d->modified = 0;
    EXPECT_EQ(AECreateCueAt(slot, false, nullptr), 0);
    EXPECT_EQ(d->cueCount, 1024);
    EXPECT_EQ(d->modified, 0);
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(LastPlace(), "6049.1.1");
}

TEST_F(CueTest, EmptySoundsAndCancelMakeNoCue) {
    const int empty = DocWith(Pcm(8000, 1, 16), {});
    EXPECT_EQ(AECreateCueAt(empty, false, nullptr), 0);
    EXPECT_EQ(LastPlace(), "6049.1.2");
    const int slot = Doc(100);
    AEUndo.command = 2050; // a pending undo survives a cancelled dialog
    EXPECT_EQ(AECreateCueAt(slot, false, [](char*) { return 0; }), 0);
    EXPECT_EQ(AEDoc(slot)->cueCount, 0);
    EXPECT_EQ(AEUndo.command, 2050);
    AEUndo.command = 0;
}

TEST_F(CueTest, RepeatedNamesWarnButStayAndTheTokenNeverWarns) {
    const int slot = Doc(100);
    AddCue(slot, 10, "intro");
    AddCue(slot, 20, AECueTimeToken);
    AddCue(slot, 30, AECueTimeToken);
    EXPECT_TRUE(Boxes().empty());
    AddCue(slot, 40, "intro");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(LastPlace(), "6049.1.3");
    EXPECT_EQ(AEDoc(slot)->cueCount, 4);
    // Renaming to another cue's name warns from its own site.
    std::snprintf(AEDoc(slot)->cueNames[1], AE_CUE_NAME, "intro");
    AECueRenamed(slot, 1);
    EXPECT_EQ(LastPlace(), "6049.12.1");
}

TEST_F(CueTest, NamesWithTheTokenLeaveRoomForTheTime) {
    const std::string token = AECueTimeToken;
    struct Row {
        std::string name;
        bool tooLong;
    } rows[] = {
        {token + std::string(53 - token.size(), 'a'), false},
        {token + std::string(54 - token.size(), 'a'), true},
        {std::string(54, 'a'), false},
        {std::string(63, 'a'), false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(AECueNameTooLong(r.name.c_str()), r.tooLong) << r.name.size();
}

TEST_F(CueTest, NearestCueSkipsTheCaretsOwnAndPrefersTheHigherIndex) {
    const int slot = Doc(1000);
    AEDocSlot* d = AEDoc(slot);
    const LONG cues[] = {100, 300, 300, 500, 700};
    for (LONG c : cues)
        AddCue(slot, c, "x");
    struct Row {
        LONG caret;
        int before, after;
    } rows[] = {
        {300, 0, 3},  // on a cue: that position is skipped both ways
        {400, 2, 3},  // two at 300: the higher index
        {200, 0, 2},
        {50, -1, 0},
        {700, 3, -1},
        {900, 4, -1},
    };
    for (const Row& r : rows) {
        d->caret = r.caret;
        EXPECT_EQ(AENearestCueBefore(slot, r.caret), r.before) << r.caret;
        EXPECT_EQ(AENearestCueAfter(slot, r.caret), r.after) << r.caret;
    }
}

TEST_F(CueTest, SilenceIsTestedAfterTheCueAndElseBeforeIt) {
    // 8,000 Hz: 10 ms is 80 frames. Sound 0..399, silence 400..799, sound 800..999.
    const size_t frames = 1000;
    std::vector<BYTE> bytes(frames * 2, 0);
    for (size_t f = 0; f < frames; ++f)
        if (f < 400 || f >= 800)
            bytes[2 * f] = 9;
    const int slot = DocWith(Pcm(8000, 1, 16), bytes);
    // The last 100 frames are silent: a cue in the last 10 ms is tested only
    // against the frames before it.
    std::vector<BYTE> tail(frames * 2, 0);
    for (size_t f = 0; f < 900; ++f)
        tail[2 * f] = 9;
    const int tailSlot = DocWith(Pcm(8000, 1, 16), tail);
    std::vector<BYTE> eightBit(frames, 128);
    eightBit[0] = 127;
    const int eight = DocWith(Pcm(8000, 1, 8), eightBit);
    struct Row {
        int slot;
        LONG at;
        int silent;
    } rows[] = {
        {slot, 400, 1},     // 400..479 silent
        {slot, 720, 1},     // 720..799 silent
        {slot, 721, 1},     // after it sound, before it (642..721) silent
        {slot, 399, 0},     // sound on both sides
        {slot, 799, 1},     // before: 720..799
        {slot, 800, 0},
        {slot, 0, 0},       // no frames before
        {tailSlot, 990, 1}, // 911..990 silent
        {tailSlot, 930, 0}, // 930..999 is silent but short of 10 ms; 851..930 holds sound
        {tailSlot, 920, 1}, // 920..999 is a whole 10 ms
        {eight, 1, 1},      // 8-bit silence is 128
        {eight, 0, 0},
    };
    for (const Row& r : rows) {
        AEDocSlot* d = AEDoc(r.slot);
        d->cueCount = 0;
        d->cuePos[0] = r.at;
        d->cueCount = 1;
        EXPECT_EQ(AECueAtSilence(r.slot, 0), r.silent) << r.slot << " at " << r.at;
    }
}

TEST_F(CueTest, DeleteAllUndoesAndARenameInBetweenMakesItFinal) {
    const int slot = Doc(1000);
    AEDocSlot* d = AEDoc(slot);
    AddCue(slot, 10, "one");
    AddCue(slot, 20, "two");
    // No: nothing changes.
    driver->OnModal([](kn::ModalLoop& box) { SendMessageA(box.window, WM_COMMAND, IDNO, 0); });
    EXPECT_EQ(AEDeleteAllCuesRun(slot), 0);
    EXPECT_EQ(d->cueCount, 2);
    driver->OnModal([](kn::ModalLoop& box) { SendMessageA(box.window, WM_COMMAND, IDYES, 0); });
    ASSERT_EQ(AEDeleteAllCuesRun(slot), 1);
    EXPECT_EQ(d->cueCount, 0);
    EXPECT_EQ(d->cueCapacity, 64);
    EXPECT_EQ(AEUndo.command, 4011);
    ASSERT_EQ(AEUndoRedo(), 1);
    ASSERT_EQ(d->cueCount, 2);
    EXPECT_EQ(d->cuePos[1], 20);
    EXPECT_STREQ(d->cueNames[1], "two");
    // Redo deletes again; a rename between clears the record.
    ASSERT_EQ(AEUndoRedo(), 1);
    EXPECT_EQ(d->cueCount, 0);
    AddCue(slot, 30, "three"); // creating clears the undo too
    EXPECT_EQ(AEUndo.command, 0);
    driver->OnModal([](kn::ModalLoop& box) { SendMessageA(box.window, WM_COMMAND, IDYES, 0); });
    ASSERT_EQ(AEDeleteAllCuesRun(slot), 1);
    ASSERT_EQ(AEUndoRedo(), 1);
    ASSERT_EQ(AEUndo.command, 4011);
    std::snprintf(d->cueNames[0], AE_CUE_NAME, "renamed");
    d->modified = 0;
    AECueRenamed(slot, 0);
    EXPECT_EQ(AEUndo.command, 0);
    EXPECT_EQ(d->modified, 1);
}

TEST_F(CueTest, TheListFiltersBySilenceAndTheSearchWraps) {
    const size_t frames = 2000;
    std::vector<BYTE> bytes(frames * 2, 0);
    for (size_t f = 0; f < 1000; ++f)
        bytes[2 * f] = 5;
    const int slot = DocWith(Pcm(8000, 1, 16), bytes);
    AEDoc(slot)->framesPerPixel = 1;
    AddCue(slot, 100, "Drum A");
    AddCue(slot, 1500, "drum b");
    AddCue(slot, 200, "Bass");
    AECueList list;
    AECueListInit(list, slot);
    AECueListFill(list, false);
    EXPECT_EQ(list.entries, (std::vector<int>{0, 1, 2}));
    struct Step {
        const char* search;
        int hit;
    } steps[] = {{"DRUM", 0}, {"drum", 1}, {"drum", 0}, {"zzz", -1}, {"bass", 2}};
    for (const Step& s : steps)
        EXPECT_EQ(AECueListFind(list, s.search), s.hit) << s.search;
    AECueListFill(list, true);
    EXPECT_EQ(list.entries, (std::vector<int>{1}));
    EXPECT_EQ(AECueListFind(list, "drum"), 0);
    // No cue at a silence: an empty list, and the search finds nothing.
    const int loud = Doc(500, true);
    AddCue(loud, 100, "x");
    AECueListInit(list, loud);
    AECueListFill(list, true);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(AECueListFind(list, "x"), -1);
}

} // namespace
