// The simulated V-LAN deck, spoken to over its pseudo-terminal on the
// virtual clock: its replies to every command, its fault modes, the cue
// roll's '$', drop-frame time code and the position file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <termios.h>
#include <unistd.h>

#include "platform/devices/serial/VlanDeck.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

using namespace kn::devices;

namespace {

// The test plays the host at the slave end of the deck's pseudo-terminal. Members are destroyed in
// reverse order, so the deck goes before the driver whose clock it runs on.
class VlanDeckTest : public ::testing::Test {
protected:
    // Called by each test rather than from SetUp, because the deck's options differ.
    void Open(VlanDeckOptions options = {}) {
        std::string error;
        deck_ = VlanDeck::Open(options, &error);
        ASSERT_TRUE(deck_) << error;
        // Non-blocking, because a read that waited would hang: the deck can answer only when the
        // test itself advances the clock. O_NOCTTY keeps the port from becoming the process's
        // controlling terminal.
        port_ = open(deck_->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(port_, 0);
        termios t{};
        tcgetattr(port_, &t);
        // Without raw mode the terminal would hold input back until a newline and translate the
        // carriage returns that end each reply.
        cfmakeraw(&t);
        tcsetattr(port_, TCSANOW, &t);
    }
    // The port is still -1 if Open failed early.
    void TearDown() override {
        if (port_ >= 0)
            close(port_);
    }
    std::string ReadAvailable() {
        std::string got;
        char buffer[256];
        ssize_t n;
        // Ends when the port has nothing more to give, which for a non-blocking read shows as -1.
        while ((n = read(port_, buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<size_t>(n));
        return got;
    }
    // Sends a command and its carriage return apart, as the plug-in does,
    // and returns what came back within `ms`.
    std::string Exchange(const std::string& command, DWORD ms = 10) {
        EXPECT_EQ(write(port_, command.data(), command.size()), static_cast<ssize_t>(command.size()));
        // Gives the deck time to take in the command by itself, so it has to keep the part it has
        // until the carriage return comes.
        driver_.Advance(1);
        EXPECT_EQ(write(port_, "\r", 1), 1);
        driver_.Advance(ms);
        return ReadAvailable();
    }
    kn::TestDriver driver_;
    std::unique_ptr<VlanDeck> deck_;
    int port_ = -1;
};

} // namespace

TEST(VlanTimecode, NonDropAndDropFrame) {
    struct Case {
        int64_t frames;
        bool drop;
        const char* text;
    } cases[] = {
        {0, false, "00:00:00:00"},      {1799, false, "00:00:59:29"},   {1800, false, "00:01:00:00"},
        {107999, false, "00:59:59:29"}, {108000, false, "01:00:00:00"}, {1800, true, "00:01:00:02"},
        {1799, true, "00:00:59:29"},    {17982, true, "00:10:00:00"},   {107892, true, "01:00:00:00"},
        {3598, true, "00:02:00:02"},
    };
    // Checked in both directions. Drop frame skips numbers :00 and :01 in each minute except every
    // tenth: frame 1800 reads 00:01:00:02, and ten minutes hold 18000 - 9 * 2 = 17982 frames.
    for (const Case& c : cases) {
        EXPECT_EQ(VlanTimecode(c.frames, c.drop), c.text) << c.frames << (c.drop ? " drop" : "");
        EXPECT_EQ(VlanFrames(c.text, c.drop), c.frames) << c.text;
    }
    // Malformed text gives -1, since 0 is a valid position.
    for (const char* bad : {"", "1:00:00:00", "00:60:00:00", "00:00:00:30", "aa:00:00:00", "00-00-00-00"})
        EXPECT_EQ(VlanFrames(bad, false), -1) << bad;
}

TEST_F(VlanDeckTest, RepliesToEveryCommand) {
    Open();
    struct Case {
        const char* command;
        std::string reply;
        uint8_t status; // after the command
    } cases[] = {
        {"AP", "AP\r", 0x82},    {"DT", "SD2\r", 0x82},     {"SE0", std::string("00:00:00:00 \x82\r"), 0x82},
        {"PY", "OK\r", 0x86},    {"PS", "OK\r", 0x87},      {"JF", "OK\r", 0x87},
        {"JR", "OK\r", 0x87},    {"RC", "OK\r", 0x8C},      {"ST", "OK\r", 0x82},
        {"FF", "OK\r", 0x8D},    {"RW", "OK\r", 0x8E},      {"GT00:00:10:00", "OK\r", 0x8D},
        {"HS+31", "OK\r", 0x86}, {"HS-62", "OK\r", 0x8E},   {"HS+0", "OK\r", 0x87},
        {"CD1", "OK\r", 0x87},   {"CD0", "OK\r", 0x87},     {"PR 00:00:01:00", "OK\r", 0x87},
        {"XX", "ER\r", 0x87},    {"GT99:99", "ER\r", 0x87}, {"HS31", "ER\r", 0x87},
        {"EJ", "OK\r", 0x92},    {"PY", "NM\r", 0x92},
    };
    // The rows share one deck and depend on their order. Refused commands such as XX leave the
    // status as it was, and PY, accepted earlier, gets NM once EJ has run.
    for (const Case& c : cases) {
        EXPECT_EQ(Exchange(c.command), c.reply) << c.command;
        EXPECT_EQ(deck_->StatusByte(), c.status) << c.command;
    }
    // Set by the PR row: 00:00:01:00 is one second, 30 frames.
    EXPECT_EQ(deck_->PrerollFrames(), 30);
    // The deck kept every byte, carriage returns included.
    std::string received = deck_->Received();
    EXPECT_EQ(received.substr(0, 10), "AP\rDT\rSE0\r");
}

TEST_F(VlanDeckTest, TransportMovesTheTimecode) {
    VlanDeckOptions o;
    o.positionFile = kntest::ScratchFolder() + "/position";
    Open(o);
    Exchange("PY");
    driver_.Advance(1001); // 30 frames at 30000/1001
    std::string status = Exchange("SE0");
    // Eleven characters of time code, a space, the status byte and a carriage return. The checks
    // below index into this layout.
    ASSERT_EQ(status.size(), 14u);
    EXPECT_EQ(status.substr(0, 11), "00:00:01:00");
    EXPECT_EQ(static_cast<uint8_t>(status[12]), 0x86);
    Exchange("PS");
    int64_t held = deck_->Position();
    driver_.Advance(500);
    // Half a second passes without movement, so PS really stops the tape. The position file must
    // hold the same number as text.
    EXPECT_EQ(deck_->Position(), held);
    std::ifstream in(o.positionFile);
    int64_t written = -1;
    in >> written;
    EXPECT_EQ(written, held);

    // GT winds at ten frames a frame time, then pauses at the target.
    Exchange("GT00:00:20:00");
    // The target is frame 600 and the tape stands near 30. 570 frames at ten a frame time take 57
    // frame times, about 1.9 s.
    driver_.Advance(2000);
    EXPECT_EQ(deck_->Position(), 600);
    EXPECT_EQ(deck_->StatusByte(), 0x87);
}

TEST_F(VlanDeckTest, FaultModes) {
    Open();
    struct Case {
        VlanDeck::Fault fault;
        // The silent deck gets 2 s, so a late reply would be caught; the others answer within the
        // usual 10 ms.
        DWORD wait;
        std::string reply;
    } cases[] = {
        {VlanDeck::Fault::Silent, 2000, ""},
        {VlanDeck::Fault::Short, 10, "00:00:00:00 \r"},
        {VlanDeck::Fault::NoMedium, 10, std::string("00:00:00:00 \x92\r")},
    };
    for (const Case& c : cases) {
        deck_->SetFault(c.fault);
        EXPECT_EQ(Exchange("SE0", c.wait), c.reply);
    }
    // The slow reply arrives after 1100 ms.
    deck_->SetFault(VlanDeck::Fault::Slow);
    // Still nothing at 1050 ms. The next 100 ms pass the 1100 ms mark, and the whole reply is
    // there.
    EXPECT_EQ(Exchange("SE0", 1050), "");
    driver_.Advance(100);
    EXPECT_EQ(ReadAvailable().size(), 14u);
    deck_->SetFault(VlanDeck::Fault::Garbled);
    std::string garbled = Exchange("DT");
    // Garbling changes the content but keeps the length and the closing carriage return, so a host
    // cannot detect it by framing.
    ASSERT_EQ(garbled.size(), 4u);
    EXPECT_NE(garbled.substr(0, 3), "SD2");
    EXPECT_EQ(garbled[3], '\r');
    // A raw reply goes out as it is, for every command, until it is cleared.
    deck_->SetFault(VlanDeck::Fault::None);
    // The length is given because the bytes include zeros, at which a plain C string would end.
    // The literal is split so that \x00 does not take the A and B after it as further hex digits.
    const std::string raw("\xFF\x00" "AB\x00\xFF", 6);
    deck_->SetRawReply(raw);
    EXPECT_EQ(Exchange("SE0"), raw);
    EXPECT_EQ(Exchange("DT"), raw);
    deck_->SetRawReply("");
    EXPECT_EQ(Exchange("DT"), "SD2\r");
}

TEST_F(VlanDeckTest, TheTapeStartsWhereAsked) {
    VlanDeckOptions options;
    // 300 frames at 30 to the second read as 00:00:10:00.
    options.startFrame = 300;
    Open(options);
    EXPECT_EQ(deck_->Position(), 300);
    EXPECT_EQ(Exchange("SE0"), "00:00:10:00 \x82\r");
}

TEST_F(VlanDeckTest, CueRollEndsWithDollarAtTheTarget) {
    Open();
    for (const char* c : {"SI00:00:05:00", "SD10:00:00:00", "CO", "PR00:00:01:00", "SC00:00:01:00"})
        EXPECT_EQ(Exchange(c), "OK\r") << c;
    EXPECT_EQ(Exchange("RV"), "OK\r");
    // 15 frame times are about 501 ms. The test sends nothing more, so the deck reports the end by
    // itself, with '$' where the status byte would stand.
    driver_.Advance(600); // 150 frames at ten a frame time
    std::string done = ReadAvailable();
    EXPECT_EQ(done, "00:00:05:00 $\r");
    EXPECT_EQ(deck_->Position(), 150);
}

TEST_F(VlanDeckTest, DropFrameCountsAsARealDeck) {
    Open();
    Exchange("CD1");
    Exchange("GT00:01:00:02"); // the first number of minute 1 in drop frame
    // 1800 frames at ten a frame time need 180 frame times, about 6006 ms.
    driver_.Advance(6100);
    EXPECT_EQ(deck_->Position(), 1800);
    EXPECT_EQ(Exchange("SE0").substr(0, 11), "00:01:00:02");
    // Changes only how the position is written: the tape stays at frame 1800, which reads
    // 00:01:00:00 without drop frame.
    Exchange("CD0");
    EXPECT_EQ(Exchange("SE0").substr(0, 11), "00:01:00:00");
}

TEST_F(VlanDeckTest, ReloadAfterEject) {
    VlanDeckOptions o;
    o.reloadAfterMs = 3000;
    Open(o);
    Exchange("EJ");
    EXPECT_EQ(deck_->StatusByte(), 0x92);
    // With the 10 ms spent in Exchange this is about 2910 ms after the eject, just short of the
    // 3000. The next 200 ms go past it.
    driver_.Advance(2900);
    EXPECT_EQ(deck_->StatusByte(), 0x92);
    driver_.Advance(200);
    EXPECT_EQ(deck_->StatusByte(), 0x82);
}
