// The V-LAN deck plug-in against the simulated deck on a pseudo-terminal,
// on the virtual clock: the bytes of every command, the replies it reads,
// the status timer's reports, the waits, and the options dialog.

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <termios.h>
#include <unistd.h>

#include "capture/plugins/deckserial/DeviceTable.h"
#include "capture/plugins/devif/DevIf.h"
#include "platform/devices/serial/VlanDeck.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Threads.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

using kn::devices::VlanDeck;
using kn::devices::VlanDeckOptions;

namespace {

// Loads the built plug-in, talks to it through its one exported procedure and compares the bytes
// that reach the simulated deck with the expected text. A test writes its settings and opens a
// deck first, then loads and initialises the plug-in, since the port is chosen and the first
// commands are sent during initialisation. The host callback records into static storage that the
// fixture clears for each test. Time moves on the test driver's clock, so waits and timer reports
// can be checked to the millisecond. The last part reads the dialog template and the description
// straight from the module's resources.
struct Call {
    int code;
    DWORD thread;
    ULONGLONG at;
};

// The host: every callback with its thread and time; what it answers and
// does on DEVCB_POLL is the test's.
struct Host {
    // Static because the plug-in is given a plain function pointer with no context argument. The
    // contents outlive a test, so SetUp has to clear them.
    static inline std::vector<Call> calls;
    static inline kn::TestDriver* driver = nullptr;
    static inline std::function<int32_t()> onPoll;
    static int32_t Callback(int32_t code) {
        // The call is recorded before onPoll runs, so a poll is counted even when its handler
        // pumps timers that call back again.
        calls.push_back({code, GetCurrentThreadId(), driver ? driver->Now() : 0});
        // Polls alone can get an answer other than 0, and just when a test has installed a
        // handler.
        if (code == DEVCB_POLL && onPoll)
            return onPoll();
        return 0;
    }
    static int Count(int code) {
        int n = 0;
        for (const Call& c : calls)
            n += c.code == code;
        return n;
    }
};

// Counts the places where the text occurs. The next search starts one character after the last
// hit, so "SE0\rSE0\r" gives 2, and overlapping hits would count too.
int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Owns the deck, the module and the clock of one test. Tests that run several cases repeat the
// cycle themselves: open, load, init, unload, then drop the deck and set mark_ back to 0.
class DeckSerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        Host::calls.clear();
        Host::onPoll = nullptr;
        Host::driver = &driver_;
    }
    // The plug-in is shut down while the host still has its clock, so a callback during uninit
    // gets a proper time. The pointer is cleared afterwards because driver_ dies with the fixture
    // and Host does not.
    void TearDown() override {
        Unload();
        Host::driver = nullptr;
        Host::onPoll = nullptr;
    }
    // Makes the deck reachable as a COM port by putting its terminal path in an environment
    // variable: port 2 becomes KINOVIA_COM2. An older value is overwritten, so a second deck on
    // the same port replaces the first.
    void OpenDeck(VlanDeckOptions options = {}, int port = 2) {
        std::string error;
        deck_ = VlanDeck::Open(options, &error);
        ASSERT_TRUE(deck_) << error;
        setenv(("KINOVIA_COM" + std::to_string(port)).c_str(), deck_->SlavePath().c_str(), 1);
    }
    // Call it before Init for settings that the start-up is to use.
    static void Setting(const char* key, const char* value) {
        WritePrivateProfileString("MainSec", key, value, "DeckserialDev.ini");
    }
    // Loading sends no message to the plug-in, so a test that needs just the resources can stop
    // here without a deck.
    void Load() {
        module_ = LoadLibrary((kntest::TreeFolder() + "/device_plug/deckserial.dev").c_str());
        ASSERT_NE(module_, nullptr);
        proc_ = reinterpret_cast<DEVPROC>(GetProcAddress(module_, "DevProc"));
        ASSERT_NE(proc_, nullptr);
    }
    // The flag is set whatever the answer was, so Unload also sends the uninit message after an
    // init that did not return 1.
    int Init() {
        DEVINITREC rec{nullptr, &Host::Callback};
        const int r = proc_(DEVMSG_INIT, &rec);
        inited_ = true;
        return r;
    }
    // Afterwards the deck's log already holds the start-up commands. Tests that compare later
    // bytes call Sent once to drop them.
    void Start(VlanDeckOptions options = {}) {
        OpenDeck(options);
        Load();
        ASSERT_EQ(Init(), 1);
    }
    // Uninit has to come before FreeLibrary, since proc_ points into the module. Everything is
    // reset on the way, so the second call from TearDown does nothing after a test has unloaded by
    // itself.
    void Unload() {
        if (proc_ && inited_)
            proc_(DEVMSG_UNINIT, nullptr);
        inited_ = false;
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
        proc_ = nullptr;
    }
    int Exec(int command, uint32_t a = 0, uint32_t b = 0) {
        DEVEXECREC e{command, a, b};
        return proc_(DEVMSG_EXECUTE, &e);
    }
    // The record goes in with marker values. The first must come back untouched, and the second,
    // 0x7777, shows up as the answer if the plug-in writes none, so it cannot pass for a real 0.
    // The message's own return value goes to result.
    int Query(int query, int* result = nullptr) {
        DEVSTATUSREC s{query, 0x5555, 0x7777};
        const int r = proc_(DEVMSG_GETSTATUS, &s);
        EXPECT_EQ(s.unused, 0x5555);
        if (result)
            *result = r;
        return s.answer;
    }
    // The bytes the deck was sent since the last call.
    std::string Sent() {
        // The deck's log keeps growing, and mark_ is the length already handed out. After a
        // start-up of "AP\rDT\rPR 00:00:01:00\r" it is 21, and the next call returns what follows
        // byte 21.
        std::string all = deck_->Received();
        // substr throws when the start lies past the end, which a new deck with a shorter log
        // would cause; the smaller of the two values gives an empty string instead.
        std::string fresh = all.substr(std::min(mark_, all.size()));
        mark_ = all.size();
        return fresh;
    }
    // Reads the file as it is on disk, so values the plug-in writes at uninit are there just after
    // that message. A file that cannot be opened gives an empty string.
    static std::string IniText() {
        std::ifstream in(kntest::RootFolder() + "/windows/DeckserialDev.ini");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Declared first so that it is destroyed last, after the deck.
    kn::TestDriver driver_;
    std::unique_ptr<VlanDeck> deck_;
    HMODULE module_ = nullptr;
    DEVPROC proc_ = nullptr;
    // Kept apart from module_, because a module can be loaded without having been initialised.
    bool inited_ = false;
    size_t mark_ = 0;
};

DEVTIMECODE Tc(int h, int m, int s, int f) {
    return devif::MakeTimeCode(h, m, s, f);
}

TEST_F(DeckSerialTest, ContractMessagesAndCapabilities) {
    Start();
    // The pre-roll of one second in the last command is the same value that DEVQ_PREROLL answers
    // below as 1000 milliseconds.
    EXPECT_EQ(Sent(), "AP\rDT\rPR 00:00:01:00\r");
    // Messages it does not act on leave the record as it was.
    for (uint32_t message : {8u, 9u, 10u, 11u, 200u}) {
        unsigned char record[300];
        // The buffer is filled with a pattern so that a single byte written by an ignored message
        // is noticed.
        std::memset(record, 0xA5, sizeof record);
        EXPECT_EQ(proc_(message, record), 1) << message;
        for (unsigned char b : record)
            ASSERT_EQ(b, 0xA5) << message;
    }
    int result = 0;
    // An unknown query answers 0, yet the message itself still returns 1.
    EXPECT_EQ(Query(7, &result), 0);
    EXPECT_EQ(result, 1);
    DEVSTATUSREC caps{};
    EXPECT_EQ(proc_(DEVMSG_GETCAPS, &caps), 1);
    // Compare the value for a random access device in the next test, 0xDEEF8000: the two differ in
    // one bit, 0x00080000, which belongs to DEVCAP_LOAD.
    EXPECT_EQ(static_cast<uint32_t>(caps.answer), 0xDEE78000u);
    DEVINFOREC info{};
    std::memset(&info, 0x11, sizeof info);
    EXPECT_EQ(proc_(DEVMSG_GETINFO, &info), 1);
    EXPECT_STREQ(info.name, "Sony D2 series");
    EXPECT_STREQ(info.description, "Support V-LAN Express devices");
    EXPECT_EQ(info.timeFormat, DEVTF_NTSC_DF);
    EXPECT_EQ(info.frameRate, 30);
    EXPECT_EQ(info.reserved[0], 0x11); // the host's block past the 392 bytes stays
    // Status answers of the deck at rest at the start of its tape.
    struct Case {
        int query, answer;
    } cases[] = {{DEVQ_TRANSPORT, DEVST_STOPPED}, {DEVQ_ENDPOSITION, -1}, {DEVQ_READY, 1}, {DEVQ_TIMECODE, 0},
                 {DEVQ_FRAMERATE, 30},           {DEVQ_TIMEFORMAT, 1},   {DEVQ_PREROLL, 1000}};
    for (const Case& c : cases) {
        EXPECT_EQ(Query(c.query, &result), c.answer) << c.query;
        EXPECT_EQ(result, 1);
    }
}

TEST_F(DeckSerialTest, RandomAccessDevicesAddLoad) {
    VlanDeckOptions options;
    options.deviceType = "ABK";
    Start(options);
    DEVSTATUSREC caps{};
    proc_(DEVMSG_GETCAPS, &caps);
    EXPECT_EQ(static_cast<uint32_t>(caps.answer), 0xDEEF8000u);
}

TEST_F(DeckSerialTest, BytesOfEachCommand) {
    Start();
    Sent();
    struct Case {
        int command;
        int32_t a;
        uint32_t b;
        std::string bytes;
    } cases[] = {
        {DEVCMD_STOP, 0, 0, "ST\r"},
        {DEVCMD_RECORDPAUSE, 0, 0, "ST\r"},
        {DEVCMD_PLAY, 0, 0, "PY\r"},
        {DEVCMD_PAUSE, 0, 0, "SE0\rPS\r"},
        {DEVCMD_PAUSE, 0, 0, "SE0\r"}, // already still
        {DEVCMD_FASTFORWARD, 0, 0, "FF\r"},
        {DEVCMD_REWIND, 0, 0, "RW\r"},
        {DEVCMD_GOTO, static_cast<int32_t>(Tc(1, 2, 3, 4)), 0, "GT01:02:03:04\r"},
        {DEVCMD_SHUTTLE, -20, 0, "HS-31\r"},
        {DEVCMD_SHUTTLE, 20, 0, "HS+31\r"},
        {DEVCMD_SHUTTLE, 1, 0, "HS+1\r"},
        {DEVCMD_SHUTTLE, 0, 0, "HS+0\r"},
        {DEVCMD_EJECT, 0, 0, "EJ\r"},
        {DEVCMD_RECORD, 0, 0, "RC\r"},
        {DEVCMD_LOAD, 0, 0, ""},
        {11, 0, 0, ""},
        {99, 0, 0, ""},
    };
    // The cases share one deck and depend on their order. The second pause sends no "PS" because
    // the first has already left the deck still, so moving a case can change the bytes expected of
    // its neighbours.
    for (const Case& c : cases) {
        EXPECT_EQ(Exec(c.command, static_cast<uint32_t>(c.a), c.b), 1) << c.command;
        EXPECT_EQ(Sent(), c.bytes) << c.command << " " << c.a;
    }
}

TEST_F(DeckSerialTest, LineSettingsAndPortNumbers) {
    struct Case {
        const char* setting;
        int device; // the COM port whose device is opened
    } cases[] = {{"3", 3}, {"7", 1}, {"2", 2}};
    // The setting and the port opened need not agree: a setting of 7 ends up on COM1. The variable
    // is removed after each case, so a later one cannot reach the device of an earlier one.
    for (const Case& c : cases) {
        Setting("Com", c.setting);
        OpenDeck({}, c.device);
        Load();
        ASSERT_EQ(Init(), 1);
        // Init also returns 1 when the deck stays silent, so it is the arrival of these bytes that
        // proves the right port was opened.
        EXPECT_EQ(Sent().substr(0, 3), "AP\r") << c.setting;
        // The line as the port's device sees it: 9600 baud, 8N1.
        int fd = open(deck_->SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // The test opens the terminal a second time to read its settings while the plug-in is
        // still loaded. The flags keep it from becoming the controlling terminal and from
        // blocking.
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        close(fd);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        // Both flags clear means no parity and one stop bit.
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
        Unload();
        unsetenv(("KINOVIA_COM" + std::to_string(c.device)).c_str());
        deck_.reset();
        mark_ = 0;
    }
}

TEST_F(DeckSerialTest, SilentDeckLeavesThePortClosed) {
    OpenDeck();
    deck_->SetFault(VlanDeck::Fault::Silent);
    Load();
    EXPECT_EQ(Init(), 1);
    EXPECT_EQ(Sent(), "AP\r");
    // Taken after Init, so time spent there waiting for the first reply does not count.
    const ULONGLONG before = driver_.Now();
    EXPECT_EQ(Exec(DEVCMD_PLAY), 1);
    EXPECT_EQ(Exec(DEVCMD_GOTO, Tc(0, 0, 5, 0)), 1);
    for (int q = 0; q <= 6; ++q) {
        int result = 0;
        EXPECT_EQ(Query(q, &result), 0) << q;
        EXPECT_EQ(result, 1);
    }
    EXPECT_EQ(driver_.Now(), before); // nothing was waited for
    EXPECT_EQ(Sent(), "");
}

TEST_F(DeckSerialTest, ShortAndBrokenRepliesAnswerZero) {
    Start();
    struct Case {
        const char* what;
        std::string raw; // empty: the deck's short status reply
    } cases[] = {
        {"12 characters", ""},
        {"50 bytes without a carriage return",
         std::string("00:00:05:00 \x86\xFF\x00\x00\xFF", 17) + std::string(33, '\xFF')},
        {"a NUL inside", std::string("00:00:05\x00:00 \x86\r", 15)},
        {"nothing but a carriage return", "\r"},
    };
    // The raw replies that contain NUL bytes are built with explicit lengths, since a plain
    // literal would end at the first NUL. The one without a carriage return is 17 + 33 = 50 bytes.
    for (const Case& c : cases) {
        if (c.raw.empty())
            deck_->SetFault(VlanDeck::Fault::Short);
        else
            deck_->SetRawReply(c.raw);
        for (int q = 0; q <= 6; ++q) {
            int result = 0;
            EXPECT_EQ(Query(q, &result), 0) << c.what << " query " << q;
            EXPECT_EQ(result, 1);
        }
        EXPECT_EQ(Exec(DEVCMD_PAUSE), 1);
        // Both kinds of fault are cleared, or the one from this case would still shape the replies
        // of the next.
        deck_->SetFault(VlanDeck::Fault::None);
        deck_->SetRawReply("");
    }
    // An intact reply is read again afterwards.
    EXPECT_EQ(Query(DEVQ_FRAMERATE), 30);
}

TEST_F(DeckSerialTest, DeviceTypes) {
    struct Case {
        const char* reply;
        const char* name;
        bool random;
    } cases[] = {
        {"SD2", "Sony D2 series", false},
        {"SD2 and more", "Sony D2 series", false},
        {"PLX", "Panasonic  LX-150 laser disc", true},
        {"QQQ", "", false},
        {"S", "", false},
    };
    // The first three characters of the reply decide: "SD2 and more" is still SD2. A code missing
    // from the table, or a reply too short to hold one, leaves the name empty and the device
    // without the load capability.
    for (const Case& c : cases) {
        VlanDeckOptions options;
        options.deviceType = c.reply;
        OpenDeck(options);
        Load();
        ASSERT_EQ(Init(), 1);
        DEVINFOREC info{};
        proc_(DEVMSG_GETINFO, &info);
        EXPECT_STREQ(info.name, c.name) << c.reply;
        DEVSTATUSREC caps{};
        proc_(DEVMSG_GETCAPS, &caps);
        EXPECT_EQ((caps.answer & DEVCAP_LOAD) != 0, c.random) << c.reply;
        Unload();
        deck_.reset();
        mark_ = 0;
    }
}

TEST_F(DeckSerialTest, DeviceTableMatchesTheTranscription) {
    // Opened in binary so that line ends are compared as stored.
    std::ifstream in(kntest::TestDataPath("deckserial/device-types.txt"), std::ios::binary);
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(golden.empty());
    std::string table;
    for (size_t i = 0; i < deckserial::kDeviceTypeCount; ++i) {
        const deckserial::DeviceType& t = deckserial::kDeviceTypes[i];
        // One line per row, for example "AAD|Alesis A-DAT|-", so a difference in order, spelling
        // or the random access flag shows up.
        table += std::string(t.code) + "|" + t.name + "|" + (t.randomAccess ? "R" : "-") + "\n";
    }
    EXPECT_EQ(table, golden);
}

TEST_F(DeckSerialTest, MediumGoneAndBack) {
    Start();
    deck_->SetFault(VlanDeck::Fault::NoMedium);
    driver_.Advance(1000);
    EXPECT_EQ(Host::Count(DEVCB_GONE), 1);
    // Three more seconds of status polling bring no second report: the host is told of the change,
    // not of the state.
    driver_.Advance(3000);
    EXPECT_EQ(Host::Count(DEVCB_GONE), 1);
    EXPECT_EQ(Query(DEVQ_TRANSPORT), DEVST_NOMEDIUM);
    EXPECT_EQ(Query(DEVQ_READY), 0);
    EXPECT_EQ(Host::Count(DEVCB_BACK), 0);
    deck_->SetFault(VlanDeck::Fault::None);
    driver_.Advance(1000);
    EXPECT_EQ(Host::Count(DEVCB_BACK), 1);
    EXPECT_EQ(Host::Count(DEVCB_GONE), 1);
    // The reports must arrive on the thread that called the plug-in, because the host's callback
    // is not locked.
    for (const Call& c : Host::calls)
        EXPECT_EQ(c.thread, GetCurrentThreadId());
}

TEST_F(DeckSerialTest, GotoWaitEndsAtRest) {
    Start();
    Sent();
    // The seek ends paused: no "PS" follows. On the way the host is polled.
    EXPECT_EQ(Exec(DEVCMD_GOTOWAIT, Tc(0, 0, 40, 0)), 1);
    // 40 seconds at 30 frames are 1200 frames. Drop-frame counting makes no difference here, as it
    // skips no numbers before the first full minute.
    EXPECT_EQ(deck_->Position(), 1200);
    std::string sent = Sent();
    EXPECT_EQ(sent.substr(0, 14), "GT00:00:40:00\r");
    EXPECT_EQ(sent.find("PS\r"), std::string::npos) << sent;
    EXPECT_GE(Host::Count(DEVCB_POLL), 1);
    // With 12-character replies the status byte never comes: the wait ends
    // when two replies are the same, and "PS" follows.
    deck_->SetFault(VlanDeck::Fault::Short);
    Host::calls.clear();
    EXPECT_EQ(Exec(DEVCMD_GOTOWAIT, Tc(0, 0, 38, 0)), 1);
    EXPECT_EQ(deck_->Position(), 1140);
    sent = Sent();
    EXPECT_EQ(sent.substr(sent.size() - 3), "PS\r") << sent;
}

TEST_F(DeckSerialTest, CueRollSequence) {
    Start();
    Sent();
    const ULONGLONG before = driver_.Now();
    EXPECT_EQ(Exec(DEVCMD_CUEROLL, Tc(0, 0, 10, 0)), 1);
    // The pre-roll setting of 1000 milliseconds appears as one second in both PR and SC. No second
    // argument is given, and SD goes out as ten hours.
    EXPECT_EQ(Sent(), "SI00:00:10:00\rSD10:00:00:00\rCO\rPR00:00:01:00\rSC00:00:01:00\rRV\r");
    // It returned once the deck had rolled to the in point and said so.
    EXPECT_EQ(deck_->Position(), 300);
    // The call has to last for about the one second of pre-roll, so an early return would be
    // caught here.
    EXPECT_GT(driver_.Now(), before + 900);
    // A pre-roll longer than the time code is cut to it.
    EXPECT_EQ(Exec(DEVCMD_CUEROLL, Tc(0, 0, 0, 15)), 1);
    EXPECT_EQ(Sent(), "SI00:00:00:15\rSD10:00:00:00\rCO\rPR00:00:00:15\rSC00:00:00:15\rRV\r");
}

TEST_F(DeckSerialTest, RandomAccessJumpsThirtySeconds) {
    struct Case {
        int64_t start; // frames of the tape at non-drop 30 fps
        int command;
        std::string bytes;
    } cases[] = {
        {(59 * 60 + 45) * 30, DEVCMD_FASTFORWARD, "SE0\rGT01:00:15:00\r"},
        {10 * 30 + 5, DEVCMD_REWIND, "SE0\rGT00:00:00:00\r"},
        {(61 * 60 + 10) * 30 + 3, DEVCMD_REWIND, "SE0\rGT01:00:40:03\r"},
    };
    // Non-drop counting keeps the start frames easy to read: (59 * 60 + 45) * 30 is exactly
    // 00:59:45:00.
    Setting("TimeFormat", "0");
    // Thirty seconds on from 59:45 carries into the hour, thirty back from 00:00:10:05 stops at
    // zero, and thirty back from 01:01:10:03 gives 01:00:40:03 with its frames kept. The "SE0" in
    // front reads the current position.
    for (const Case& c : cases) {
        VlanDeckOptions options;
        options.deviceType = "ABK";
        options.tapeFrames = 2 * 108000;
        options.startFrame = c.start;
        OpenDeck(options);
        Load();
        ASSERT_EQ(Init(), 1);
        Sent();
        EXPECT_EQ(Exec(c.command), 1);
        EXPECT_EQ(Sent(), c.bytes);
        Unload();
        deck_.reset();
        mark_ = 0;
    }
}

TEST_F(DeckSerialTest, PlayRangeEndsOnATimerOfItsOwn) {
    Setting("TimeFormat", "0");
    Start();
    // The host's own timer keeps running while the range plays.
    static int ticks = 0;
    // Set again here because a static is initialised just once, even if the test is repeated in
    // the same process. It is static so that the timer's lambda needs no capture and can become a
    // plain function pointer.
    ticks = 0;
    UINT_PTR hostTimer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) { ++ticks; });
    Sent();
    EXPECT_EQ(Exec(DEVCMD_PLAYRANGE, Tc(0, 0, 10, 0), Tc(0, 0, 20, 0)), 1);
    std::string sent = Sent();
    EXPECT_EQ(sent.substr(sent.size() - 3), "PY\r");
    // It went to the in point, and has played the frames of the reply's wait.
    EXPECT_GE(deck_->Position(), 300);
    EXPECT_LE(deck_->Position(), 303);
    // The end is pinned to the millisecond: nothing has happened 10066 ms after the call returned,
    // and one more brings the pause and the report. The 100 ms host timer must have fired at least
    // 100 times by then.
    driver_.Advance(10066);
    EXPECT_EQ(CountOf(Sent(), "PS\r"), 0);
    EXPECT_EQ(Host::Count(DEVCB_DONE), 0);
    EXPECT_GE(ticks, 100);
    driver_.Advance(1);
    EXPECT_EQ(CountOf(Sent(), "PS\r"), 1);
    EXPECT_EQ(Host::Count(DEVCB_DONE), 1);
    // The range timer must fire once and not repeat.
    driver_.Advance(3000);
    EXPECT_EQ(Host::Count(DEVCB_DONE), 1);
    KillTimer(nullptr, hostTimer);
}

TEST_F(DeckSerialTest, StepsWaitForTheTimeCodeToMove) {
    Start();
    // The deck is paused first, so that a change of the time code can come from the step alone.
    Exec(DEVCMD_PAUSE);
    ULONGLONG before = driver_.Now();
    EXPECT_EQ(Exec(DEVCMD_STEPFORWARD), 1);
    EXPECT_EQ(deck_->Position(), 1);
    // Far below the four seconds of the limit, which shows that the wait ended because the time
    // code moved.
    EXPECT_LT(driver_.Now() - before, 1000u);
    // At the start of the tape a step back never moves: four seconds.
    EXPECT_EQ(Exec(DEVCMD_STEPBACK), 1);
    EXPECT_EQ(deck_->Position(), 0);
    before = driver_.Now();
    EXPECT_EQ(Exec(DEVCMD_STEPBACK), 1);
    EXPECT_GE(driver_.Now() - before, 4000u);
    EXPECT_LT(driver_.Now() - before, 4200u);
}

TEST_F(DeckSerialTest, MotionWatchReportsRest) {
    VlanDeckOptions options;
    // 600 frames are 20 seconds of tape. Sixty frame times last two seconds, so the wind is still
    // running at the first check and over at the second.
    options.tapeFrames = 600;
    Start(options);
    EXPECT_EQ(Exec(DEVCMD_FASTFORWARD), 1);
    driver_.Advance(1000);
    EXPECT_EQ(Host::Count(DEVCB_DONE), 0);
    // Sixty frame times take the wind to the end, where the deck stops.
    driver_.Advance(3000);
    EXPECT_EQ(Host::Count(DEVCB_DONE), 1);
    driver_.Advance(3000);
    EXPECT_EQ(Host::Count(DEVCB_DONE), 1);
}

TEST_F(DeckSerialTest, StatusTimerNeverRunsInsideACall) {
    Start();
    Sent();
    // The host pumps its messages, timers included, from inside the poll.
    std::string during;
    Host::onPoll = [&] {
        const std::string before = deck_->Received();
        // Long enough for the status timer to come due: after the call, an advance of 1000 is
        // enough to see it poll.
        driver_.Advance(2500);
        // Added up over the polls, so bytes sent during an early one are not lost when a later one
        // is quiet.
        during += deck_->Received().substr(before.size());
        return 0;
    };
    EXPECT_EQ(Exec(DEVCMD_GOTOWAIT, Tc(0, 0, 40, 0)), 1);
    EXPECT_GE(Host::Count(DEVCB_POLL), 1);
    EXPECT_EQ(during, "");
    // Outside a call the timer polls again.
    Host::onPoll = nullptr;
    // Drops the bytes of the seek, so the count below sees just what the timer sends.
    Sent();
    driver_.Advance(1000);
    EXPECT_GE(CountOf(Sent(), "SE0\r"), 1);
}

TEST_F(DeckSerialTest, TimeFormatChangesAtApply) {
    struct Case {
        const char* ini;    // TimeFormat in the INI file
        int chosen;         // the selection made in the dialog
        const char* bytes;  // what apply sends
    } cases[] = {
        {"1", 0, "CD0\rPR 00:00:01:00\r"},
        {"0", 1, "CD1\rPR 00:00:01:00\r"},
        {"1", 2, "PR 00:00:01:00\r"},
        {"1", 1, "PR 00:00:01:00\r"},
    };
    // A CD command is expected where the choice moves between 0 and 1. Choosing 2, or keeping the
    // old value, sends the pre-roll alone.
    for (const Case& c : cases) {
        Setting("TimeFormat", c.ini);
        OpenDeck();
        Load();
        ASSERT_EQ(Init(), 1);
        Sent();
        // The handler must be in place before the options message, which runs the dialog and does
        // not return until it is closed.
        driver_.OnModal([&](kn::ModalLoop& loop) {
            driver_.PumpUntilIdle();
            // Setting the selection this way sends the dialog no change notification, so the
            // choice has to be picked up when OK is pressed.
            SendDlgItemMessage(loop.window, 505, CB_SETCURSEL, static_cast<WPARAM>(c.chosen), 0);
            driver_.Click(GetDlgItem(loop.window, IDOK));
        });
        DEVOPTIONSREC options{nullptr};
        EXPECT_EQ(proc_(DEVMSG_OPTIONS, &options), 1);
        EXPECT_EQ(Sent(), ""); // the dialog never touches the port
        EXPECT_EQ(proc_(DEVMSG_APPLY, nullptr), 1);
        EXPECT_EQ(Sent(), c.bytes) << c.ini << " to " << c.chosen;
        Unload();
        deck_.reset();
        mark_ = 0;
    }
}

TEST_F(DeckSerialTest, OptionsDialog) {
    Setting("Com", "3");
    Setting("Preroll", "700");
    OpenDeck({}, 3);
    Load();
    ASSERT_EQ(Init(), 1);
    // Cancel changes nothing; the file is written at uninit all the same.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        driver_.PumpUntilIdle();
        SetDlgItemText(loop.window, 503, "55");
        driver_.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    DEVOPTIONSREC options{nullptr};
    proc_(DEVMSG_OPTIONS, &options);
    // Port 3 has no entry: nothing is selected, and OK stores port 0.
    int portSelection = 0, formatSelection = -5;
    std::string prerollText;
    driver_.OnModal([&](kn::ModalLoop& loop) {
        driver_.PumpUntilIdle();
        // The combo box answers -1 when nothing is selected. The variables start at other values,
        // so a handler that never ran would fail the checks too.
        portSelection = static_cast<int>(SendDlgItemMessage(loop.window, 501, CB_GETCURSEL, 0, 0));
        formatSelection = static_cast<int>(SendDlgItemMessage(loop.window, 505, CB_GETCURSEL, 0, 0));
        char text[32] = {};
        GetDlgItemText(loop.window, 503, text, sizeof text);
        prerollText = text;
        EXPECT_EQ(SendDlgItemMessage(loop.window, 501, CB_GETCOUNT, 0, 0), 2);
        SetDlgItemText(loop.window, 503, "12000");
        driver_.Click(GetDlgItem(loop.window, IDOK));
    });
    proc_(DEVMSG_OPTIONS, &options);
    EXPECT_EQ(portSelection, -1);
    EXPECT_EQ(formatSelection, 1);
    // The 55 typed before Cancel has not survived.
    EXPECT_EQ(prerollText, "700");
    proc_(DEVMSG_UNINIT, nullptr);
    // Uninit was sent by hand to get the file written, so the flag is cleared to keep TearDown
    // from sending it again.
    inited_ = false;
    const std::string ini = IniText();
    EXPECT_NE(ini.find("Com=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Preroll=12000"), std::string::npos) << ini;
    EXPECT_NE(ini.find("TimeFormat=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FrameRate=30"), std::string::npos) << ini;
}

// The template as the resource holds it: every control's id, class and
// rectangle in dialog units.
std::string DumpTemplate(HMODULE module, const char* name) {
    // Walks the extended dialog template from front to back with one moving pointer. Fields that
    // are not printed still have to be read, or everything after them would be taken from the
    // wrong place.
    HRSRC r = FindResource(module, name, RT_DIALOG);
    if (!r)
        return "missing";
    const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
    const uint8_t* end = p + SizeofResource(module, r);
    const uint8_t* at = p;
    // Puts the value together from single bytes, low byte first, so the pointer needs no
    // alignment.
    auto u16 = [&] {
        uint16_t v = static_cast<uint16_t>(at[0] | (at[1] << 8));
        at += 2;
        return v;
    };
    auto u32 = [&] {
        // The low word is read in a statement of its own, which fixes the order of the two reads.
        uint32_t v = u16();
        return v | (static_cast<uint32_t>(u16()) << 16);
    };
    auto text = [&] {
        std::string s;
        for (uint16_t c = u16(); c; c = u16())
            s += static_cast<char>(c);
        return s;
    };
    // A first word of 0xFFFF means that a number follows instead of text. It is printed with a
    // "#", so the predefined edit class shows as "#129".
    auto nameOrId = [&] {
        if (at[0] == 0xFF && at[1] == 0xFF) {
            at += 2;
            return "#" + std::to_string(u16());
        }
        return text();
    };
    std::ostringstream out;
    u16();
    u16(); // version and signature
    u32();
    u32();
    const uint32_t style = u32();
    const int count = u16();
    const int x = static_cast<int16_t>(u16()), y = static_cast<int16_t>(u16());
    const int cx = static_cast<int16_t>(u16()), cy = static_cast<int16_t>(u16());
    // The menu and the window class are skipped.
    nameOrId();
    nameOrId();
    out << "dialog " << x << "," << y << "," << cx << "," << cy << " \"" << text() << "\"";
    // The font fields exist just when this style bit is set. Weight, italic and character set are
    // passed over between the size and the face name.
    if (style & DS_SETFONT) {
        out << " font " << u16();
        u16();
        at += 2;
        out << " " << text();
    }
    out << "\n";
    for (int i = 0; i < count && at < end; ++i) {
        // Each control starts on a four-byte boundary counted from the start of the template,
        // whatever the length of the texts before it.
        while ((at - p) % 4)
            ++at;
        u32();
        u32();
        u32();
        const int ix = static_cast<int16_t>(u16()), iy = static_cast<int16_t>(u16());
        const int icx = static_cast<int16_t>(u16()), icy = static_cast<int16_t>(u16());
        // The id takes 32 bits in this form of the template. Read as signed, the labels' id prints
        // as -1.
        const int id = static_cast<int32_t>(u32());
        const std::string cls = nameOrId();
        const std::string title = nameOrId();
        const uint16_t extra = u16();
        // Steps over the creation data, whose length in bytes was just read.
        at += extra;
        out << id << " " << cls << " \"" << title << "\" " << ix << "," << iy << "," << icx << "," << icy << "\n";
    }
    return out.str();
}

TEST_F(DeckSerialTest, OptionsTemplateLayout) {
    // Resources can be read from a module that was never initialised, so no deck is opened.
    Load();
    EXPECT_EQ(DumpTemplate(module_, "DECKSERIAL_DEVICE_OPTION"),
              "dialog 0,0,178,95 \"V-LAN Device Options\" font 8 MS Sans Serif\n"
              "-1 #130 \"&Com port:\" 7,8,37,8\n"
              "501 #133 \"\" 50,7,60,66\n"
              "-1 #130 \"&Timecode:\" 7,27,36,8\n"
              "505 #133 \"\" 49,26,121,66\n"
              "-1 #130 \"&Preroll time:\" 7,52,37,8\n"
              "503 #129 \"\" 49,51,30,12\n"
              "506 msctls_updown32 \"\" 77,51,8,12\n"
              "-1 #130 \"msec\" 90,52,18,8\n"
              "1 #128 \"OK\" 63,74,50,14\n"
              "2 #128 \"Cancel\" 122,74,50,14\n");
    // The description the device manager lists it by.
    HRSRC r = FindResourceEx(module_, "TEXT", MAKEINTRESOURCE(1408), 1033);
    ASSERT_NE(r, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_, r)));
    // The length is given because the text holds a NUL: 7 bytes of tag, 2 bytes, and 20 of
    // description make 29.
    EXPECT_EQ(std::string(data, SizeofResource(module_, r)), std::string("PLUG_IN\x14\x00V-LAN device control", 29));
}

} // namespace
