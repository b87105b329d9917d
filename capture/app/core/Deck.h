#pragma once
// The deck side of the capture program without its windows: the device
// state, the transport commands as deck commands, the marks taken from the
// deck's time code, the cue of a range capture and how often the frame's
// timer may read the deck.

#include <cstdint>
#include <string>

#include "capture/app/core/TimeCode.h"

namespace capdesk {

// Deck commands of the device manager.
enum DeckCommandCode : int {
    kDeckStop = 1,
    kDeckPlay = 2,
    kDeckPlayRange = 3,
    kDeckPause = 4,
    kDeckForward = 5,
    kDeckRewind = 6,
    kDeckGoToWait = 7,
    kDeckGoTo = 8,
    kDeckStepForward = 9,
    kDeckStepBack = 10,
    kDeckClose = 12,
    kDeckEject = 13,
    kDeckShuttle = 14,
    kDeckCueRoll = 17,
};

// Capability bits the program acts on.
inline constexpr unsigned kDeckCapCueRoll = 0x00008000;
inline constexpr unsigned kDeckCapPlayRange = 0x00020000;
inline constexpr unsigned kDeckCapEject = 0x00040000;
inline constexpr unsigned kDeckCapLoad = 0x00080000;
inline constexpr unsigned kDeckCapShuttle = 0x00200000;
inline constexpr unsigned kDeckCapGoTo = 0x00800000;

// Transport states of status query 0.
inline constexpr int kDeckStateStopped = 1;
inline constexpr int kDeckStatePlaying = 2;
inline constexpr int kDeckStatePaused = 3;
inline constexpr int kDeckStateRecording = 6;

// The device state (one instance).
struct DeckState {
    bool initialised = false;  // the manager started with a deck plug-in
    bool selected = false;     // a deck plug-in is chosen
    std::string name;          // the information's name
    int infoTimeFormat = 0;    // governs every conversion between codes and counts
    int rate = 30;             // the deck's frame rate (DeckRate)
    int timeFormat = 0;        // governs the text form only
    int prerollMs = 0;
    int32_t endOfMedia = -1;   // time code; -1 when unknown
    unsigned caps = 0;
    bool doorOpen = false;
    bool gone = false;
    int lastTransport = 0;
    bool taskJustAdded = false;
    bool escape = false;       // Esc was read during a deck wait
    // What the timer read last, shown on ticks that do not read.
    uint32_t lastTimeCode = 0;
    bool polled = false;
    uint64_t lastPollMs = 0;
};

// A transport command (42773 ... 42784) as the deck's command.
struct DeckAction {
    bool known = false;
    int deckCommand = 0;
    uint32_t argument = 0;
    int transportState = 0;    // the program's new transport state; 0 leaves it
    bool refresh = false;      // the deck's status is shown again afterwards
    bool unlessBusy = false;   // ... but not while the program is busy
};
DeckAction DeckActionFor(int command, unsigned caps, int32_t endOfMedia);

// The marks as time code words, and Mark In / Mark Out from the deck's
// current time code.
struct DeckMarks {
    uint32_t markIn = 0;
    uint32_t markOut = 1;
};
void DeckMarkIn(DeckMarks& marks, uint32_t current, int rate, int timeFormat);
// `taskJustAdded`: the last Mark Out added a batch task, so this range
// starts where the last one ended.
void DeckMarkOut(DeckMarks& marks, uint32_t current, bool taskJustAdded, int rate, int timeFormat);

// The cue of a range capture: where the deck goes and what it waits.
struct CuePlan {
    long target = 0;          // the frame to cue to
    int quarterRemainder = 0; // quarter frames still to wait once there
    int waitMs = 0;           // that remainder in milliseconds
    long prerollFrom = 0;     // the go-to of a deck without cue: target less the pre-roll
    long waitLimitMs = 0;     // how long the go-to-and-play waits for the target at most
};
CuePlan PlanCue(uint32_t markIn, int safeFrames, int offsetQuarters, int rate, int timeFormat, int prerollMs);

// The timer's reads of the deck: at most one a second, as the plug-ins
// themselves poll; each tick still shows what was read last.
inline constexpr uint64_t kDeckPollMs = 1000;
bool DeckPollDue(const DeckState& deck, uint64_t nowMs);

// The Door menu item's text: Door Close (8113) while the door is open and
// the deck can close it, else Door Open (8112).
int DoorMenuString(bool doorOpen, bool canClose);

}  // namespace capdesk
