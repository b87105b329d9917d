// The simulated DV deck over a DV file: opening, the AV/C answers of its
// transport, the pictures it sends, recording onto its tape and the bus
// events of unplugging; and the readers of AV/C responses.

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <mutex>

#include "platform/devices/firewire/Avc.h"
#include "platform/devices/firewire/DvFileDeck.h"
#include "platform/devices/firewire/TestDvFile.h"
#include "platform/devices/video/MovieNumbers.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

using namespace kn::devices;
namespace avc = kn::devices::avc;

namespace {

// Reads the file through stream iterators, byte for byte. A file that cannot be opened gives an
// empty vector, not an error, so the size checks in the tests are what catch a missing file.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a numbered test movie under a fixed name for its system. A failed write is recorded as a
// test failure, but the path is returned all the same.
std::string MakeDv(int frames, bool pal) {
    std::string path = kntest::ScratchFolder("dv") + (pal ? "/pal.dv" : "/ntsc.dv");
    std::string error;
    EXPECT_TRUE(WriteTestDvFile(path, frames, pal, &error)) << error;
    return path;
}

// Runs one command through the deck and boils the answer down to its response code. Transaction's
// own result must be 0 here, so a test that expects the bus itself to fail calls Transaction
// directly. The answer is copied out for refused commands too.
uint8_t Send(DvFileDeck& deck, const avc::Frame& command, avc::Frame* answer = nullptr) {
    avc::Frame response;
    EXPECT_EQ(deck.Transaction(command, response), 0);
    if (answer)
        *answer = response;
    return avc::ResponseCode(command, response);
}

// The (opcode, operand) TRANSPORT STATE answers.
std::pair<uint8_t, uint8_t> StateOf(DvFileDeck& deck) {
    avc::Frame response;
    uint8_t opcode = 0, operand = 0;
    // The status query must be answered as stable in whatever state the deck is, including after a
    // refused command or with the tape out.
    EXPECT_EQ(Send(deck, avc::TransportStateQuery(), &response), avc::kStable);
    EXPECT_TRUE(avc::ReadTransportState(response, &opcode, &operand));
    return {opcode, operand};
}

// Gives each test a fresh 12-frame PAL file and a driver for the virtual clock. Decks are locals
// of the test bodies, so they are gone before the driver is.
class DvDeckTest : public ::testing::Test {
protected:
    void SetUp() override { file_ = MakeDv(12, true); }
    // Takes the options by value and puts the fixture's file into its own copy: a caller sets the
    // other fields, and its own `file` stays as it was. A failed open returns null after recording
    // the error.
    std::unique_ptr<DvFileDeck> OpenDeck(DvDeckOptions o = {}) {
        o.file = file_;
        std::string error;
        auto deck = DvFileDeck::Open(o, &error);
        EXPECT_TRUE(deck) << error;
        return deck;
    }
    kn::TestDriver driver_;
    std::string file_;
};

} // namespace

TEST_F(DvDeckTest, OpensGoodFilesAndRefusesBadOnes) {
    auto deck = OpenDeck();
    ASSERT_TRUE(deck);
    EXPECT_TRUE(deck->Pal());
    // A PAL DV frame is 12 sequences of 150 blocks of 80 bytes: 12 * 150 * 80 = 144000. NTSC has
    // 10 sequences, hence 120000.
    EXPECT_EQ(deck->FrameSize(), 144000u);
    EXPECT_EQ(deck->Length(), 12);
    EXPECT_EQ(ReadAll(file_).size(), 12u * 144000u);

    std::string folder = kntest::ScratchFolder("bad");
    std::vector<uint8_t> good = ReadAll(file_);
    // The temporary stream creates the file and closes it at the end of the statement, so it is on
    // disk before the deck looks at it.
    std::ofstream(folder + "/empty.dv");
    // At 200000 bytes this is longer than a PAL frame of 144000, so it has to be refused for its
    // contents and not for its size.
    std::ofstream(folder + "/text.dv") << std::string(200000, 'x');
    // The start of a real stream, so the header is right and the missing length is what refuses
    // it.
    std::ofstream(folder + "/short.dv", std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), 1000);
    // 3 * 144000 + 5000 = 437000 bytes: three whole frames and the beginning of a fourth.
    std::ofstream(folder + "/cut.dv", std::ios::binary)
        .write(reinterpret_cast<const char*>(good.data()), 3 * 144000 + 5000);
    struct Case {
        std::string file;
        // The system asked for: with 1 the PAL file is refused as not being NTSC, with 2 a PAL
        // file opens.
        int system;
        const char* message; // nullptr: it opens
    } cases[] = {
        {folder + "/missing.dv", 0, "cannot open"},
        {folder + "/empty.dv", 0, "empty"},
        {folder + "/text.dv", 0, "not a DV stream"},
        {folder + "/short.dv", 0, "shorter than one frame"},
        {file_, 1, "PAL, not NTSC"},
        {folder + "/cut.dv", 2, nullptr},
    };
    for (const Case& c : cases) {
        DvDeckOptions o;
        o.file = c.file;
        o.system = c.system;
        std::string error;
        auto opened = DvFileDeck::Open(o, &error);
        if (c.message) {
            EXPECT_FALSE(opened) << c.file;
            // The message is looked for as a part of the error, so the text around it may change
            // without breaking the test.
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        } else {
            // Reached by the cut file alone. Another case that opens would need its own expected
            // length, as the 3 below is 437000 / 144000 rounded down.
            ASSERT_TRUE(opened) << error;
            EXPECT_EQ(opened->Length(), 3); // the cut frame is not on the tape
        }
    }
}

TEST_F(DvDeckTest, NtscFromTheHeader) {
    std::string ntsc = MakeDv(2, false);
    DvDeckOptions o;
    // Opened directly, because OpenDeck would replace the path with the fixture's PAL file. No
    // system is set here, so the deck has to find 525 lines from the stream.
    o.file = ntsc;
    std::string error;
    auto deck = DvFileDeck::Open(o, &error);
    ASSERT_TRUE(deck) << error;
    EXPECT_FALSE(deck->Pal());
    EXPECT_EQ(deck->FrameSize(), 120000u);
    avc::Frame response;
    uint8_t mode = 0xFF;
    Send(*deck, avc::OutputSignalModeQuery(), &response);
    ASSERT_TRUE(avc::ReadOutputSignalMode(response, &mode));
    EXPECT_EQ(mode, avc::kSignal525);
}

TEST_F(DvDeckTest, CommandsByStateGiveTheNextStateAndAnswer) {
    using T = DvFileDeck::Transport;
    // How to reach each starting state from stop.
    const std::map<T, std::vector<avc::Frame>> reach = {
        {T::Stop, {}},
        {T::Play, {avc::PlayCommand(avc::kForward)}},
        {T::ForwardPause, {avc::PlayCommand(avc::kForwardPause)}},
        {T::FastForward, {avc::WindCommand(avc::kForward)}},
        {T::Record, {avc::RecordCommand(avc::kForward)}},
    };
    // One row: the state to start in, the command sent there, the response code, the state
    // afterwards and what TRANSPORT STATE then reports. For instance, play from stop is accepted,
    // leads to Play and reads back as C3 75. In the rows with a refused command `to` equals
    // `from`, since a refusal must not move the tape. A frame step is accepted in pause but
    // rejected during play.
    struct Case {
        T from;
        avc::Frame command;
        uint8_t code;
        T to;
        uint8_t opcode, operand; // property 7's bytes 1 and 0
    } cases[] = {
        {T::Stop, avc::PlayCommand(avc::kForward), avc::kAccepted, T::Play, 0xC3, 0x75},
        {T::Play, avc::PlayCommand(avc::kForwardPause), avc::kAccepted, T::ForwardPause, 0xC3, 0x7D},
        {T::Play, avc::WindCommand(avc::kWindStop), avc::kAccepted, T::Stop, 0xC4, 0x60},
        {T::Stop, avc::WindCommand(avc::kForward), avc::kAccepted, T::FastForward, 0xC4, 0x75},
        {T::Play, avc::WindCommand(avc::kReverse), avc::kAccepted, T::Rewind, 0xC4, 0x65},
        {T::ForwardPause, avc::PlayCommand(avc::kReversePause), avc::kAccepted, T::ReversePause, 0xC3, 0x6D},
        {T::ForwardPause, avc::PlayCommand(avc::kNextFrame), avc::kAccepted, T::ForwardPause, 0xC3, 0x7D},
        {T::Play, avc::PlayCommand(avc::kNextFrame), avc::kRejected, T::Play, 0xC3, 0x75},
        {T::Stop, avc::RecordCommand(avc::kForward), avc::kAccepted, T::Record, 0xC2, 0x75},
        {T::Record, avc::RecordCommand(avc::kForwardPause), avc::kAccepted, T::RecordPause, 0xC2, 0x7D},
        {T::FastForward, avc::PlayCommand(avc::kForward), avc::kAccepted, T::Play, 0xC3, 0x75},
        {T::Stop, avc::PlayCommand(0x38), avc::kNotImplemented, T::Stop, 0xC4, 0x60},
        {T::Stop, avc::Command(avc::kControl, avc::kTapeSubunit, 0xC1, {0x60}), avc::kNotImplemented, T::Stop,
         0xC4, 0x60},
    };
    for (const Case& c : cases) {
        // A new deck for each row, so no state is carried over from the row before.
        auto deck = OpenDeck();
        ASSERT_TRUE(deck);
        // Stop has an empty list and needs no steps. `at` throws for a state that is not in the
        // map, so a row that starts from, say, Rewind needs an entry in `reach` first.
        for (const avc::Frame& step : reach.at(c.from))
            ASSERT_EQ(Send(*deck, step), avc::kAccepted);
        ASSERT_EQ(deck->State(), c.from);
        // Bytes 2 and 3 of the frame are the opcode and the operand. They are cast to int because
        // a uint8_t would be printed as a character.
        EXPECT_EQ(Send(*deck, c.command), c.code) << int(c.command[2]) << " " << int(c.command[3]);
        EXPECT_EQ(deck->State(), c.to);
        // Checks the state a second time as the bus reports it, so the deck's own state and its
        // answer cannot drift apart unnoticed.
        EXPECT_EQ(StateOf(*deck), std::make_pair(c.opcode, c.operand));
    }
}

// The command log names each tape control command as it arrives, refused
// ones too; status queries are not control commands and stay out of it.
TEST_F(DvDeckTest, TheCommandLogNamesWhatTheDeckWasAsked) {
    DvDeckOptions o;
    o.log = kntest::ScratchFolder("dv") + "/avc.log";
    {
        // The inner block destroys the deck before the log is read, so the check does not hang on
        // when the lines reach the disk.
        auto deck = OpenDeck(o);
        ASSERT_TRUE(deck);
        // The last command has an operand without a name, so its line is the raw frame in hex: 00
        // for control, 20 for the tape subunit, c3 for play and 38 for the operand. The response
        // codes are ignored, as the log must not depend on them.
        for (const avc::Frame& c : {avc::RecordCommand(avc::kForwardPause), avc::RecordCommand(avc::kForward),
                                    avc::WindCommand(avc::kWindStop), avc::PlayCommand(avc::kNextFrame),
                                    avc::PlayCommand(0x38)})
            Send(*deck, c);
        // The sixth transaction, a status query; the log must still hold five lines.
        StateOf(*deck);
    }
    std::ifstream in(o.log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"record pause", "record", "stop", "next frame", "00 20 c3 38"}));
    std::string error;
    // A log that cannot be created makes the whole open fail; the deck does not go on without it.
    o.log = "/nonexistent/folder/avc.log";
    // Set here because OpenDeck filled in the path in its own copy of the options, leaving this
    // one without a file.
    o.file = file_;
    EXPECT_FALSE(DvFileDeck::Open(o, &error));
    EXPECT_NE(error.find("command log"), std::string::npos) << error;
}

TEST_F(DvDeckTest, MediumDecidesWhatIsAllowed) {
    DvDeckOptions o;
    o.medium = 0x20; // write-protected
    auto deck = OpenDeck(o);
    // Write protection gives "rejected", not "not implemented": the deck knows the command but
    // cannot do it with this tape. Playing the same tape is still accepted.
    EXPECT_EQ(Send(*deck, avc::RecordCommand(avc::kForward)), avc::kRejected);
    EXPECT_EQ(Send(*deck, avc::PlayCommand(avc::kForward)), avc::kAccepted);
    avc::Frame response;
    // Starts at a value other than the expected one, so the comparison cannot pass on an untouched
    // variable.
    uint8_t medium = 0xFF;
    Send(*deck, avc::MediumInfoQuery(), &response);
    ASSERT_TRUE(avc::ReadMediumInfo(response, &medium));
    EXPECT_EQ(medium, 0x20);
    // The tape is taken out during play. Play is then refused, and the state query answers with
    // the load-medium opcode in place of a transport one.
    deck->SetMedium(0); // ejected
    EXPECT_EQ(Send(*deck, avc::PlayCommand(avc::kForward)), avc::kRejected);
    EXPECT_EQ(StateOf(*deck).first, avc::kLoadMedium);
}

TEST_F(DvDeckTest, PlaySendsTheTapePauseHoldsWindingSendsNothing) {
    auto deck = OpenDeck();
    std::mutex lock;
    std::vector<std::vector<uint8_t>> got;
    // Copies the bytes inside the callback, so the later comparisons do not depend on how long the
    // deck keeps its frame buffer.
    deck->StartReceive([&](const uint8_t* f, size_t n) {
        std::lock_guard<std::mutex> guard(lock);
        got.emplace_back(f, f + n);
    });
    const std::vector<uint8_t> file = ReadAll(file_);
    // Cuts frame n out of the file as it was read: frame 5 is bytes 720000 up to 864000.
    auto frameOf = [&](int n) {
        return std::vector<uint8_t>(file.begin() + n * 144000, file.begin() + (n + 1) * 144000);
    };

    // Five frame times of 40 ms pass with a receiver attached, and a stopped deck must send
    // nothing in them.
    driver_.Advance(200);
    EXPECT_TRUE(got.empty()); // stopped
    // The deck moves on its frame ticks: 240, 280, ... 400 ms.
    Send(*deck, avc::PlayCommand(avc::kForward));
    driver_.Advance(200);
    // 200 ms / 40 ms = 5 frames, which must be frames 0 to 4 in order and unchanged.
    ASSERT_EQ(got.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(got[i] == frameOf(i)) << i;

    // 00:00:00:05 after five frames.
    avc::Frame response;
    // The bytes come lowest unit first, in BCD: frames, seconds, minutes, hours. Five frames are
    // therefore 05 00 00 00.
    uint8_t tc[4] = {};
    Send(*deck, avc::TimeCodeQuery(), &response);
    ASSERT_TRUE(avc::ReadTimeCode(response, tc));
    EXPECT_EQ(std::vector<uint8_t>(tc, tc + 4), (std::vector<uint8_t>{0x05, 0, 0, 0}));

    Send(*deck, avc::PlayCommand(avc::kForwardPause));
    // Cleared before the clock moves again, so what follows was sent in pause alone.
    got.clear();
    driver_.Advance(120);
    // Pause goes on sending at the frame rate: 120 / 40 = 3 copies of frame 5, the one after the
    // last frame played.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0] == frameOf(5) && got[2] == frameOf(5));
    Send(*deck, avc::PlayCommand(avc::kPreviousFrame));
    // The step from 5 to 4 takes effect with the command itself; the clock has not moved.
    EXPECT_EQ(deck->Position(), 4);

    got.clear();
    Send(*deck, avc::WindCommand(avc::kForward));
    // One tick of winding is enough to get from frame 4 to the end. The position stops at the last
    // frame, 12 - 1 = 11, and the deck goes to Stop by itself.
    driver_.Advance(40);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(deck->State(), DvFileDeck::Transport::Stop); // at the end of the 12-frame tape
    EXPECT_EQ(deck->Position(), 11);
    Send(*deck, avc::WindCommand(avc::kReverse));
    // Two ticks take the tape from 11 back to 0, where the deck stops again and reports wind with
    // the stop operand.
    driver_.Advance(80);
    EXPECT_EQ(deck->Position(), 0);
    EXPECT_EQ(StateOf(*deck), std::make_pair(avc::kWind, avc::kWindStop));
    // The callback holds references to `got` and `lock`, which are declared after the deck and so
    // destroyed before it. Receiving has to end first.
    deck->StopReceive();
}

TEST_F(DvDeckTest, RecordingWritesTransmittedFramesOntoTheTape) {
    auto deck = OpenDeck();
    std::string other = MakeDv(6, true);
    std::vector<uint8_t> source = ReadAll(other);
    ASSERT_EQ(source.size(), 6u * 144000u);
    // Frames sent while stopped or in record pause pass by.
    EXPECT_EQ(deck->Transmit(source.data(), 144000), 0);
    Send(*deck, avc::RecordCommand(avc::kForwardPause));
    EXPECT_EQ(deck->Transmit(source.data(), 144000), 0);
    EXPECT_EQ(deck->Position(), 0);
    Send(*deck, avc::RecordCommand(avc::kForward));
    // The position moves with the frames handed over, not with the clock, which is not advanced in
    // this test.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(deck->Transmit(source.data() + i * 144000, 144000), 0);
    // Less than a whole frame is refused and leaves the position at 6, so a partial frame cannot
    // shift the ones behind it.
    EXPECT_EQ(deck->Transmit(source.data(), 1000), EINVAL);
    EXPECT_EQ(deck->Position(), 6);
    // The test sets no tape path, so it asks the deck which file it records to. That file must
    // hold exactly the six frames, 864000 bytes: nothing from the stopped or paused calls and
    // nothing of the short one.
    std::vector<uint8_t> tape = ReadAll(deck->Options().tape);
    ASSERT_EQ(tape.size(), source.size());
    EXPECT_TRUE(tape == source);
}

TEST_F(DvDeckTest, UnplugRaisesBusEventsAndFailsTransactions) {
    auto deck = OpenDeck();
    std::mutex lock;
    std::vector<BusEvent> events;
    deck->SetBusHandler([&](BusEvent e) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
    });
    deck->Unplug();
    // Both events have been raised by the time Unplug returns, the bus reset first and then the
    // loss of the unit.
    EXPECT_EQ(events, (std::vector<BusEvent>{BusEvent::Reset, BusEvent::UnitLost}));
    avc::Frame response;
    EXPECT_EQ(deck->Transaction(avc::TransportStateQuery(), response), ENODEV);
    EXPECT_EQ(deck->StartReceive([](const uint8_t*, size_t) {}), ENODEV);
    // Unplugging a deck that is already gone raises nothing, so the count stays at 2.
    deck->Unplug();
    EXPECT_EQ(events.size(), 2u);
    deck->Plug();
    // Compares just the last event; what else plugging in may raise before it is left open.
    EXPECT_EQ(events.back(), BusEvent::UnitBack);
    EXPECT_EQ(Send(*deck, avc::TransportStateQuery()), avc::kStable);

    uint32_t company = 0;
    // No vendor was set in the options, so the answer carries the deck's default 24-bit company
    // number.
    Send(*deck, avc::UnitInfoQuery(), &response);
    ASSERT_TRUE(avc::ReadUnitInfo(response, &company));
    EXPECT_EQ(company, 0x080046u);
}

TEST_F(DvDeckTest, QuadletFramesCarryTransactionsToTheDeck) {
    // The bus backend's frames: each command packed as it goes on the bus,
    // unpacked where the unit takes it, and the answer the same way back.
    auto deck = OpenDeck();
    // Starts play so that the pause at the end of the list changes a running transport. The pause
    // must stay last, since the check after the loop expects its state.
    Send(*deck, avc::PlayCommand(avc::kForward));
    for (const avc::Frame& command : {avc::TransportStateQuery(), avc::TimeCodeQuery(), avc::MediumInfoQuery(),
                                      avc::OutputSignalModeQuery(), avc::UnitInfoQuery(),
                                      avc::PlayCommand(avc::kForwardPause)}) {
        std::vector<uint32_t> quadlets = avc::ToQuadlets(command);
        // Rounds up to whole quadlets: 4 bytes take one, 5 bytes would take two.
        ASSERT_EQ(quadlets.size(), (command.size() + 3) / 4);
        // The first byte goes into the top bits. 00 20 C3 75 becomes 0x0020C375, so a shift by 8
        // and a mask give the opcode C3.
        EXPECT_EQ(quadlets[0] >> 24, command[0]);
        EXPECT_EQ((quadlets[0] >> 8) & 0xFF, command[2]); // the opcode, third byte
        // The length is known in quadlets alone, so the unpacked frame may have padding bytes at
        // its end, and the deck has to take it like that.
        avc::Frame received = avc::FromQuadlets(quadlets.data(), quadlets.size());
        avc::Frame response;
        ASSERT_EQ(deck->Transaction(received, response), 0);
        std::vector<uint32_t> back = avc::ToQuadlets(response);
        avc::Frame answer = avc::FromQuadlets(back.data(), back.size());
        EXPECT_NE(avc::ResponseCode(command, answer), 0) << int(command[2]);
        // Compares over the response's own length and leaves out any padding behind it.
        EXPECT_TRUE(std::equal(response.begin(), response.end(), answer.begin())) << int(command[2]);
    }
    uint8_t opcode = 0, operand = 0;
    avc::Frame response;
    // Asks for the state in packed form both ways. Finding forward pause shows that the packed
    // command in the loop moved the deck and was not merely answered.
    std::vector<uint32_t> q = avc::ToQuadlets(avc::TransportStateQuery());
    ASSERT_EQ(deck->Transaction(avc::FromQuadlets(q.data(), q.size()), response), 0);
    q = avc::ToQuadlets(response);
    ASSERT_TRUE(avc::ReadTransportState(avc::FromQuadlets(q.data(), q.size()), &opcode, &operand));
    EXPECT_EQ(opcode, avc::kPlay);
    EXPECT_EQ(operand, avc::kForwardPause);
}

TEST(Avc, ReadersRefuseShortWrongAndUndecodableResponses) {
    uint8_t tc[4], opcode, operand, medium;
    // A stable answer of the tape subunit, then the opcode, its operand and the time 23:59:59:24
    // from frames to hours. Each of the three refused variants below changes one thing in it.
    EXPECT_TRUE(avc::ReadTimeCode({0x0C, 0x20, 0x51, 0x71, 0x24, 0x59, 0x59, 0x23}, tc));
    EXPECT_EQ(tc[0], 0x24);
    EXPECT_EQ(tc[3], 0x23);
    EXPECT_FALSE(avc::ReadTimeCode({0x0C, 0x20, 0x51, 0x71, 0x24, 0x59, 0x59}, tc));       // short
    EXPECT_FALSE(avc::ReadTimeCode({0x0C, 0x20, 0x52, 0x71, 0x24, 0x59, 0x59, 0x23}, tc)); // another opcode
    EXPECT_FALSE(avc::ReadTimeCode({0x0A, 0x20, 0x51, 0x71, 0x24, 0x59, 0x59, 0x23}, tc)); // rejected
    // Without the operand there is nothing to report; in the next line the length is right but the
    // opcode is not a transport one.
    EXPECT_FALSE(avc::ReadTransportState({0x0C, 0x20, 0xC3}, &opcode, &operand));
    EXPECT_FALSE(avc::ReadTransportState({0x0C, 0x20, 0x51, 0x75}, &opcode, &operand));
    EXPECT_FALSE(avc::ReadMediumInfo({0x0C, 0x20, 0xDA}, &medium));
    // An empty frame must be refused before a byte of it is looked at.
    EXPECT_FALSE(avc::ReadMediumInfo({}, &medium));
    // Code 0 means that this is no answer to the command: here the frame ends before the opcode,
    // and in the next line it answers a wind command (C4) and not play (C3).
    EXPECT_EQ(avc::ResponseCode(avc::PlayCommand(0x75), {0x09, 0x20}), 0);
    EXPECT_EQ(avc::ResponseCode(avc::PlayCommand(0x75), {0x09, 0x20, 0xC4, 0x75}), 0);
    EXPECT_EQ(avc::ResponseCode(avc::PlayCommand(0x75), {0x09, 0x20, 0xC3, 0x75}), avc::kAccepted);

    // Each half of the byte is a decimal digit: 0x59 is 5 * 10 + 9 = 59. In 0x2A the low digit is
    // above 9, in 0xA0 the high one. 0x99 passes, because the limits of hours or minutes are not
    // checked at this level.
    struct {
        uint8_t byte;
        bool ok;
        int value;
    } bcd[] = {{0x00, true, 0},  {0x23, true, 23}, {0x59, true, 59}, {0x99, true, 99},
               {0x2A, false, 0}, {0xA0, false, 0}, {0xFF, false, 0}};
    for (auto c : bcd) {
        int value = -1;
        EXPECT_EQ(avc::FromBcd(c.byte, &value), c.ok) << int(c.byte);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(avc::ToBcd(c.value), c.byte);
        }
    }
}

TEST(DvDeckOptions, Parse) {
    DvDeckOptions o;
    std::string error;
    // The first item is the file and the rest may follow in this form, separated by commas, so a
    // name can contain spaces.
    ASSERT_TRUE(ParseDvDeckOptions(
        "/t/a.dv,ntsc,medium=0x20,vendor=0x000085,name=Sony DV Camcorder,transport=1,log=/t/avc.log", &o, &error))
        << error;
    EXPECT_EQ(o.file, "/t/a.dv");
    EXPECT_EQ(o.system, 1);
    EXPECT_EQ(o.medium, 0x20);
    EXPECT_EQ(o.vendor, 0x85u);
    EXPECT_EQ(o.name, "Sony DV Camcorder");
    EXPECT_TRUE(o.transport);
    EXPECT_EQ(o.log, "/t/avc.log");
    // In order: no file, an unknown word, an empty log path, a vendor above the 24-bit limit of
    // 0xFFFFFF, a medium that is not a number and a switch that is neither 0 nor 1.
    for (const char* bad :
         {"", "/t/a.dv,secam", "/t/a.dv,log=", "/t/a.dv,vendor=0x1000000", "/t/a.dv,medium=x", "/t/a.dv,transport=2"}) {
        DvDeckOptions u;
        EXPECT_FALSE(ParseDvDeckOptions(bad, &u, &error)) << bad;
    }
}

TEST(TestDvFile, NumbersSurviveDvCompressionInBothSystems) {
    for (bool pal : {true, false}) {
        std::string path = MakeDv(8, pal);
        std::vector<int64_t> numbers;
        std::string error;
        // The numbers are read back from the pictures, so they must stay legible after lossy
        // compression. Eight frames have to give 0 to 7 in order, without a gap or a repeat.
        ASSERT_TRUE(ReadMovieFrameNumbers(path, &numbers, &error)) << error;
        EXPECT_EQ(numbers, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7})) << (pal ? "PAL" : "NTSC");
        EXPECT_EQ(ReadAll(path).size(), 8u * (pal ? 144000u : 120000u));
    }
    std::string junk = kntest::ScratchFolder("junk") + "/junk.avi";
    // Begins like an AVI file but has no movie in it. The reader must fail and name the file in
    // its error.
    std::ofstream(junk) << "RIFF nothing";
    std::vector<int64_t> numbers;
    std::string error;
    EXPECT_FALSE(ReadMovieFrameNumbers(junk, &numbers, &error));
    EXPECT_NE(error.find("junk.avi"), std::string::npos);
}
