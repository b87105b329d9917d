// The deck side of the capture program without its windows.

#include "capture/app/core/Deck.h"

#include "capture/app/core/Frame.h"

namespace capdesk {

// Turns transport commands into deck commands, keeps a pair of deck marks in order, and works out
// where to cue the deck and how long to wait there. Nothing here talks to a device: capabilities,
// time codes and the clock come in as arguments, and the results go back as plain values or as
// changes to the marks passed in. Marks are compared as frame counts, so each time code word is
// first converted with the given rate and time format.
DeckAction DeckActionFor(int command, unsigned caps, int32_t endOfMedia) {
    DeckAction a;
    a.known = true;
    const bool goTo = (caps & kDeckCapGoTo) != 0;
    switch (command) {
    case kCmdStop:
        a.transportState = kCmdStop;
        a.deckCommand = kDeckStop;
        break;
    case kCmdPlay:
        a.transportState = kCmdPlay;
        a.deckCommand = kDeckPlay;
        break;
    case kCmdRewind:
        a.deckCommand = kDeckRewind;
        a.refresh = true;
        break;
    case kCmdForward:
        a.deckCommand = kDeckForward;
        a.refresh = true;
        break;
    case kCmdPrevFrame:
        a.deckCommand = kDeckStepBack;
        a.refresh = a.unlessBusy = true;
        break;
    case kCmdNextFrame:
        a.deckCommand = kDeckStepForward;
        a.refresh = a.unlessBusy = true;
        break;
    case kCmdBegin:
        a.transportState = kCmdBegin;
        a.deckCommand = goTo ? kDeckGoTo : kDeckRewind;
        a.refresh = true;
        break;
    case kCmdEnd:
        a.transportState = kCmdEnd;
        if (endOfMedia != -1 && goTo) {
            a.deckCommand = kDeckGoTo;
            a.argument = static_cast<uint32_t>(endOfMedia);
        } else {
            a.deckCommand = kDeckForward;
        }
        a.refresh = true;
        break;
    case kCmdPause:
        a.transportState = kCmdPause;
        a.deckCommand = kDeckPause;
        break;
    default:
        a.known = false;
        break;
    }
    return a;
}

namespace {

uint32_t ZeroIfInvalid(uint32_t tc) {
    return (tc & kTimeCodeInvalidBit) ? 0 : tc;
}

}  // namespace

// An out point at or before the new in point moves to one frame after it, so the range is not left
// empty or reversed.
void DeckMarkIn(DeckMarks& marks, uint32_t current, int rate, int timeFormat) {
    marks.markIn = ZeroIfInvalid(current);
    if (TimeCodeToFrames(marks.markIn, rate, timeFormat) >= TimeCodeToFrames(marks.markOut, rate, timeFormat))
        marks.markOut = AddFrames(marks.markIn, 1, 0, rate, timeFormat);
}

void DeckMarkOut(DeckMarks& marks, uint32_t current, bool taskJustAdded, int rate, int timeFormat) {
    // Must run before markOut is overwritten below, because the old out point is the start of the
    // new range.
    if (taskJustAdded)
        marks.markIn = marks.markOut;
    marks.markOut = ZeroIfInvalid(current);
    marks.markIn = ZeroIfInvalid(marks.markIn);
    // Here the in point gives way, unlike in DeckMarkIn: the position just marked becomes the
    // start, and the end goes one frame past it.
    if (TimeCodeToFrames(marks.markIn, rate, timeFormat) >= TimeCodeToFrames(marks.markOut, rate, timeFormat)) {
        marks.markIn = marks.markOut;
        marks.markOut = AddFrames(marks.markIn, 1, 0, rate, timeFormat);
    }
}

CuePlan PlanCue(uint32_t markIn, int safeFrames, int offsetQuarters, int rate, int timeFormat, int prerollMs) {
    const int r = DeckRate(rate);
    CuePlan p;
    long target = TimeCodeToFrames(markIn, r, timeFormat) - (safeFrames > 0 ? safeFrames : 0);
    if (target < 0)
        target = 0;
    const int o = offsetQuarters;
    if (o >= 0) {
        target += o / 4;
        p.quarterRemainder = o % 4;
    } else {
        // Going back rounds up to whole frames and the wait makes good the overshoot. For -5
        // quarters, back is 2 frames and the remainder 3 quarters (-8 + 3 = -5); at rate 30 waitMs
        // is 25.
        const long back = (static_cast<long>(-o) + 3) / 4;
        if (back < target) {
            target -= back;
            p.quarterRemainder = (-o) % 4 == 0 ? 0 : 4 - (-o) % 4;
        } else {
            target = 0;
            p.quarterRemainder = 0;
        }
    }
    p.target = target;
    p.waitMs = p.quarterRemainder * 1000 / r / 4;
    // At rate 30 a pre-roll of 5000 ms is 150 frames, so a target of 100 starts from frame 0.
    const long prerollFrames = static_cast<long>(r) * (prerollMs > 0 ? prerollMs : 0) / 1000;
    p.prerollFrom = target > prerollFrames ? target - prerollFrames : 0;
    // The deck is given its pre-roll and ten seconds more to reach the point.
    p.waitLimitMs = (prerollMs > 0 ? prerollMs : 0) + 10000L;
    return p;
}

bool DeckPollDue(const DeckState& deck, uint64_t nowMs) {
    return !deck.polled || nowMs - deck.lastPollMs >= kDeckPollMs;
}

int DoorMenuString(bool doorOpen, bool canClose) {
    return doorOpen && canClose ? 8113 : 8112;
}

}  // namespace capdesk
