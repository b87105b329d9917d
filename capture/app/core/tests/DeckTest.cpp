// The deck's arithmetic: marks from its time code, the cue of a range
// capture with the time code offset, the bounded wait, the timer's reads.

#include <gtest/gtest.h>

#include "capture/app/core/Deck.h"
#include "capture/app/core/Frame.h"
#include "capture/app/core/tests/TimeCodeText.h"

using namespace capdesk;

// Checks the tape deck's arithmetic on plain values, with no device behind it. A menu command is
// turned into a deck command from the deck's capabilities and the tape's end position; marks are
// moved from the current time code; a range capture gets its cue frame, wait and preroll; and the
// clock decides when the deck may be read again. Time codes are built with Tc and counted non-drop
// at 30 frames a second. Each test builds its own state, so they can run in any order.
TEST(CapDeck, EndAndBeginUseTheGoToWhenTheDeckHasIt) {
    const DeckAction withGoTo = DeckActionFor(kCmdEnd, kDeckCapGoTo, static_cast<int32_t>(Tc(0, 30, 0, 0)));
    EXPECT_EQ(withGoTo.deckCommand, kDeckGoTo);
    EXPECT_EQ(withGoTo.argument, Tc(0, 30, 0, 0));
    // Going to the end needs both the capability and a known end position. With -1 as the end, or
    // without the capability, the deck winds forward instead.
    EXPECT_EQ(DeckActionFor(kCmdEnd, kDeckCapGoTo, -1).deckCommand, kDeckForward);
    EXPECT_EQ(DeckActionFor(kCmdEnd, 0, static_cast<int32_t>(Tc(0, 30, 0, 0))).deckCommand, kDeckForward);
    EXPECT_EQ(DeckActionFor(kCmdBegin, 0, -1).deckCommand, kDeckRewind);
    const DeckAction begin = DeckActionFor(kCmdBegin, kDeckCapGoTo, -1);
    EXPECT_EQ(begin.deckCommand, kDeckGoTo);
    // The beginning is always 0, so the unknown end position of -1 does not prevent the go-to
    // here.
    EXPECT_EQ(begin.argument, 0u);
    EXPECT_FALSE(DeckActionFor(kCmdMarkIn, kDeckCapGoTo, -1).known);
}

TEST(CapDeck, Marks) {
    struct Case {
        const char* name;
        DeckMarks before;
        bool markIn;
        uint32_t current;
        // Matters for mark out only: with it set, the old out at 4 s becomes the new in and the
        // current code at 8 s the new out.
        bool justAdded;
        uint32_t in, out;
    } cases[] = {
        {"mark in before mark out", {Tc(0, 0, 1, 0), Tc(0, 0, 5, 0)}, true, Tc(0, 0, 2, 0), false, Tc(0, 0, 2, 0),
         Tc(0, 0, 5, 0)},
        {"mark in at mark out moves the out a frame on", {0, Tc(0, 0, 5, 0)}, true, Tc(0, 0, 5, 0), false,
         Tc(0, 0, 5, 0), Tc(0, 0, 5, 1)},
        {"an invalid current code counts as 0", {Tc(0, 0, 1, 0), Tc(0, 0, 5, 0)}, true, 0xFFFFFFFFu, false, 0,
         Tc(0, 0, 5, 0)},
        {"mark out after mark in", {Tc(0, 0, 1, 0), Tc(0, 0, 2, 0)}, false, Tc(0, 0, 9, 0), false, Tc(0, 0, 1, 0),
         Tc(0, 0, 9, 0)},
        {"mark out before mark in takes both there", {Tc(0, 0, 9, 0), Tc(0, 0, 9, 1)}, false, Tc(0, 0, 3, 0), false,
         Tc(0, 0, 3, 0), Tc(0, 0, 3, 1)},
        {"after an added task the range starts at the last out", {Tc(0, 0, 1, 0), Tc(0, 0, 4, 0)}, false,
         Tc(0, 0, 8, 0), true, Tc(0, 0, 4, 0), Tc(0, 0, 8, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mark functions change the marks in place, so each case works on a copy.
        DeckMarks m = c.before;
        if (c.markIn)
            DeckMarkIn(m, c.current, 30, kTimeFormatNonDrop);
        else
            DeckMarkOut(m, c.current, c.justAdded, 30, kTimeFormatNonDrop);
        EXPECT_EQ(Text(m.markIn), Text(c.in));
        EXPECT_EQ(Text(m.markOut), Text(c.out));
    }
}

TEST(CapDeck, CueTargetOffsetAndRemainder) {
    struct Case {
        // The offset counts quarter frames. 9 is 2 frames and 1 quarter, so 300 becomes 302; -6 is
        // rounded down to -2 frames, which leaves 2 quarters to wait.
        int safe, offset;
        long target;
        // A frame lasts about 33 ms at 30 a second, so one quarter gives 8 ms and two give 16,
        // fractions dropped. A target cut to 0 drops the remainder and the wait too.
        int quarters, waitMs;
    } cases[] = {
        {0, 0, 300, 0, 0},
        {5, 0, 295, 0, 0},
        {0, 9, 302, 1, 8},    // 2 frames and a quarter later
        {0, -6, 298, 2, 16},  // 2 frames earlier, then half a frame's wait
        {0, -8, 298, 0, 0},
        {400, -6, 0, 0, 0},   // not before the tape's start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.safe) + " safe, offset " + std::to_string(c.offset));
        const CuePlan p = PlanCue(Tc(0, 0, 10, 0), c.safe, c.offset, 30, kTimeFormatNonDrop, 3000);
        EXPECT_EQ(p.target, c.target);
        EXPECT_EQ(p.quarterRemainder, c.quarters);
        EXPECT_EQ(p.waitMs, c.waitMs);
    }
    const CuePlan p = PlanCue(Tc(0, 0, 10, 0), 0, 0, 30, kTimeFormatNonDrop, 3000);
    // 3000 ms of preroll are 90 frames: 300 - 90 = 210. From frame 30 the result would be -60, and
    // it is held at 0.
    EXPECT_EQ(p.prerollFrom, 210);
    EXPECT_EQ(p.waitLimitMs, 13000);
    EXPECT_EQ(PlanCue(Tc(0, 0, 1, 0), 0, 0, 30, kTimeFormatNonDrop, 3000).prerollFrom, 0);
}

TEST(CapDeck, TheTimerReadsTheDeckAtMostOnceASecond) {
    DeckState d;
    EXPECT_TRUE(DeckPollDue(d, 5));
    // The last read time counts only once this is set; before that a read is due at once, even at
    // 5 ms.
    d.polled = true;
    d.lastPollMs = 5000;
    EXPECT_FALSE(DeckPollDue(d, 5067));
    EXPECT_FALSE(DeckPollDue(d, 5999));
    // The limit is inclusive: 999 ms after the last read is too early, 1000 ms is due.
    EXPECT_TRUE(DeckPollDue(d, 6000));
}

TEST(CapDeck, DoorItemText) {
    EXPECT_EQ(DoorMenuString(false, true), 8112);
    EXPECT_EQ(DoorMenuString(true, true), 8113);
    EXPECT_EQ(DoorMenuString(true, false), 8112);
}
