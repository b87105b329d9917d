// The shuttle: its speed tables, the rate text, and the moves it asks of the
// player and the deck (a recording engine).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/app/core/Shuttle.h"

using namespace capdesk;

namespace {

// Records each request the shuttle makes as a short text, so that a test can compare both the
// calls and their order. ShuttleTo turns a position into a table value, then into a speed and
// direction for the player or steps for the deck, and returns the value to display, if there is
// one. ShuttleState carries the last position and direction from one call to the next, so the
// tests clear the recorded calls between moves but keep the state. ShuttleRelease takes the
// shuttle back to the centre.
class RecordingEngine : public ShuttleEngine {
public:
    void StopPlaying() override { calls.push_back("stop"); }
    void SetSpeed(int thousandths) override { calls.push_back("speed " + std::to_string(thousandths)); }
    void PlayFromHere(bool backwards) override { calls.push_back(backwards ? "play back" : "play"); }
    void Transport(unsigned command) override { calls.push_back("transport " + std::to_string(command)); }
    void DeckPause() override { calls.push_back("deck pause"); }
    void DeckShuttle(int steps) override { calls.push_back("deck " + std::to_string(steps)); }
    void Wait(int ms) override { calls.push_back("wait " + std::to_string(ms)); }
    std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

}  // namespace

// Table values are tenths of normal speed: 10 is normal and 50 is five times as fast. The sign of
// the position does not reach the table, so -p must give the same value as p.
TEST(CapShuttle, SpeedTablesOfEachMaximum) {
    const std::vector<int> rows[] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20},
        {0, 2, 4, 6, 8, 10, 15, 20, 30, 40, 50},
        {0, 2, 4, 6, 8, 10, 20, 40, 60, 80, 100},
    };
    for (int jog = 0; jog < 4; ++jog)
        for (int p = 0; p <= 10; ++p) {
            EXPECT_EQ(ShuttleTableValue(jog, p, false), rows[jog][static_cast<size_t>(p)]) << jog << " " << p;
            EXPECT_EQ(ShuttleTableValue(jog, -p, false), rows[jog][static_cast<size_t>(p)]) << jog << " " << -p;
        }
    EXPECT_EQ(ShuttleTableValue(7, 10, false), 50) << "an unknown maximum is the default";
    // A position past the end of a table gives 0 instead of reading beyond it. With the last
    // argument true the range reaches 20 and the value is twice the position whatever the maximum:
    // 20 gives 40, -7 gives 14, and 21 is outside again.
    EXPECT_EQ(ShuttleTableValue(2, 11, false), 0);
    EXPECT_EQ(ShuttleTableValue(0, 20, true), 40);
    EXPECT_EQ(ShuttleTableValue(3, -7, true), 14);
    EXPECT_EQ(ShuttleTableValue(0, 21, true), 0);
}

// The rate is in thousandths of a frame and the value in tenths, and the result is cut to
// hundredths: 29970 * 1 / 10 is 2.997, shown as 2.99. Backwards values keep their minus sign.
TEST(CapShuttle, RateText) {
    const std::string format = "%d.%.2d Frame(s)/Sec";
    struct Case {
        long rate;
        int value;
        const char* text;
    } cases[] = {
        {29970, 10, "29.97 Frame(s)/Sec"},  {29970, 1, "2.99 Frame(s)/Sec"},   {29970, -10, "-29.97 Frame(s)/Sec"},
        {25000, 50, "125.00 Frame(s)/Sec"}, {25000, 0, "0.00 Frame(s)/Sec"},  {15000, -2, "-3.00 Frame(s)/Sec"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShuttleRateText(format, c.rate, c.value), c.text) << c.rate << " " << c.value;
}

TEST(CapShuttle, MovesOverAFileAndOverTheDeck) {
    struct Step {
        int position;
        Calls calls;
        // Empty when the display is to stay as it is, which differs from a value of 0.
        std::optional<int> text;
        bool backwards;
    };
    struct Case {
        const char* name;
        bool deck;
        int jog;
        std::vector<Step> steps;
    } cases[] = {
        {"a file, slowest first step", false, 0,
         {{1, {"stop", "speed 100", "play"}, 1, false},
          {1, {}, std::nullopt, false},
          {-10, {"stop", "speed 1000", "play back"}, -10, true},
          {0, {"stop"}, 0, false}}},
        {"a file at the default maximum", false, 2, {{10, {"stop", "speed 5000", "play"}, 50, false}}},
        {"the deck", true, 2,
         {{20, {"deck pause", "deck 20"}, std::nullopt, false},
          {-3, {"deck pause", "deck -3"}, std::nullopt, true},
          {0, {"transport 42774", "wait 100", "transport 42784"}, 0, false}}},
    };
    for (const Case& c : cases) {
        // One state serves all steps of a case; the repeated position and the return to 0 depend
        // on the step before.
        ShuttleState s;
        RecordingEngine e;
        for (const Step& step : c.steps) {
            e.calls.clear();
            const std::optional<int> text = ShuttleTo(s, step.position, c.deck, c.jog, e);
            EXPECT_EQ(e.calls, step.calls) << c.name << " at " << step.position;
            EXPECT_EQ(text, step.text) << c.name << " at " << step.position;
            EXPECT_EQ(s.backwards, step.backwards) << c.name << " at " << step.position;
            EXPECT_EQ(s.last, step.position);
        }
    }
}

TEST(CapShuttle, ReleaseReturnsToTheCentreAtNormalSpeed) {
    ShuttleState s;
    RecordingEngine e;
    ShuttleTo(s, -4, false, 2, e);
    EXPECT_TRUE(s.shuttling);
    EXPECT_TRUE(s.reverse);
    e.calls.clear();
    EXPECT_EQ(ShuttleRelease(s, false, 2, e), 0);
    EXPECT_EQ(e.calls, (Calls{"stop", "speed 1000"})) << "back at the centre without playing";
    EXPECT_FALSE(s.shuttling);
    EXPECT_FALSE(s.backwards);
    // The second release finds the shuttle at the centre, so there is nothing to stop, but normal
    // speed is still set again.
    e.calls.clear();
    ShuttleRelease(s, false, 2, e);
    EXPECT_EQ(e.calls, (Calls{"speed 1000"})) << "already at the centre";
}
