// The shuttle bar's speeds, rate text and moves.

#include "capture/app/core/Shuttle.h"

#include <cstdio>
#include <cstdlib>

namespace capdesk {

namespace {

// Turns a slider position into a table value, engine calls and a rate text. ShuttleTo looks the
// value up with ShuttleTableValue, drives the player or the deck, and records the position in
// ShuttleState, where a repeated position ends the call early. Over a file it returns the signed
// value that ShuttleRateText shows; over the deck it returns one only at the centre.
constexpr unsigned kPlay = 42774, kPause = 42784;

}  // namespace

int ShuttleTableValue(int jogSpeed, int position, bool deck) {
    static const int rows[4][10] = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
        {2, 4, 6, 8, 10, 15, 20, 30, 40, 50},
        {2, 4, 6, 8, 10, 20, 40, 60, 80, 100},
    };
    const int n = std::abs(position);
    if (deck)
        return n <= kShuttleDeckReach ? 2 * n : 0;
    if (n == 0 || n > kShuttlePlaybackReach)
        return 0;
    if (jogSpeed < 0 || jogSpeed > 3)
        jogSpeed = 2;
    return rows[jogSpeed][n - 1];
}

std::string ShuttleRateText(const std::string& format, long rateThousandths, int value) {
    // The product is formed in long long because long may have 32 bits. A rate of 29970 with value
    // 15 gives 44955, shown as 44 whole frames and 95 hundredths: the last digit is cut off, not
    // rounded.
    const long long x = value == 0 ? 0 : static_cast<long long>(rateThousandths) * std::abs(value) / 10;
    char text[128] = {0};
    std::snprintf(text, sizeof text, format.c_str(), static_cast<int>(x / 1000), static_cast<int>(x % 1000 / 10));
    return (value < 0 ? "-" : "") + std::string(text);
}

std::optional<int> ShuttleTo(ShuttleState& s, int position, bool deck, int jogSpeed, ShuttleEngine& engine) {
    if (position == s.last)
        return std::nullopt;
    const int value = ShuttleTableValue(jogSpeed, position, deck);
    // Thousandths of normal speed: table value 15 gives 1500, one and a half times the 1000 that
    // ShuttleRelease sets.
    const int speed = position == 0 ? 0 : 100 * value;
    s.shuttling = false;
    s.reverse = position < 0;
    if (speed != 0 && !deck) {
        engine.StopPlaying();
        engine.SetSpeed(speed);
        engine.PlayFromHere(s.reverse);
        s.shuttling = true;
    } else if (speed != 0) {
        engine.DeckPause();
        // The deck's table value is twice the position, so dividing by 200 gives the position
        // back: -6 gives speed 1200 and -6 steps.
        engine.DeckShuttle(position < 0 ? -speed / 200 : speed / 200);
    } else if (deck) {
        engine.Transport(kPlay);
        engine.Wait(100);
        engine.Transport(kPause);
    } else {
        engine.StopPlaying();
    }
    s.last = position;
    if (position == 0) {
        s.backwards = false;
        return 0;
    }
    s.backwards = position < 0;
    if (deck)
        return std::nullopt;
    return position < 0 ? -value : value;
}

std::optional<int> ShuttleRelease(ShuttleState& s, bool deck, int jogSpeed, ShuttleEngine& engine) {
    const std::optional<int> text = ShuttleTo(s, 0, deck, jogSpeed, engine);
    // Runs even when ShuttleTo returned early at the centre, so the speed is reset either way.
    engine.SetSpeed(1000);
    return text;
}

}  // namespace capdesk
