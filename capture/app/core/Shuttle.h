#pragma once
// The shuttle bar's arithmetic: the speed of each slider position, the rate
// text, and what a move of the slider asks of the player or the deck.

#include <optional>
#include <string>

namespace capdesk {

// The slider's reach: ±10 over a file, ±20 over the deck.
inline constexpr int kShuttlePlaybackReach = 10;
inline constexpr int kShuttleDeckReach = 20;

// The table value of slider position `position` (its sign ignored): the
// "JogControlSpeed" row (0 to 3; others as the default 2) over a file, two
// per step over the deck; 0 at the centre and beyond the reach.
int ShuttleTableValue(int jogSpeed, int position, bool deck);

// The rate text for the signed table value `value`: over a file the file's
// rate (thousandths of frames a second) × |value| / 10 through `format`
// ("%d.%.2d Frame(s)/Sec": whole frames, hundredths), "-" in front when
// backwards; 0 shows 0.00.
std::string ShuttleRateText(const std::string& format, long rateThousandths, int value);

// What the shuttle asks of the player and the deck.
class ShuttleEngine {
public:
    virtual ~ShuttleEngine() = default;
    virtual void StopPlaying() = 0;
    virtual void SetSpeed(int thousandths) = 0;
    // Plays the whole file from the current frame, backwards when asked.
    virtual void PlayFromHere(bool backwards) = 0;
    // A transport command of the main window (Play 42774 or Pause 42784).
    virtual void Transport(unsigned command) = 0;
    // The deck's own transport command Pause.
    virtual void DeckPause() = 0;
    // The deck's shuttle: steps, negative backwards.
    virtual void DeckShuttle(int steps) = 0;
    virtual void Wait(int ms) = 0;
};

struct ShuttleState {
    int last = 0;           // the last position
    bool shuttling = false; // a shuttle play runs
    bool reverse = false;   // it runs backwards
    bool backwards = false; // Repeat goes to the end instead of the beginning
};

// Moves the shuttle to `position` (nothing when it is there already). The
// signed table value the rate text is to show, or none when it stays.
std::optional<int> ShuttleTo(ShuttleState& s, int position, bool deck, int jogSpeed, ShuttleEngine& engine);

// The end of a drag: back to the centre, then normal speed.
std::optional<int> ShuttleRelease(ShuttleState& s, bool deck, int jogSpeed, ShuttleEngine& engine);

}  // namespace capdesk
