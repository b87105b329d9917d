// The DV deck plug-in on the simulated DV deck, seen through a unit that
// records every AV/C command the plug-in's property calls become: the
// contract, transport and its cached state, time code and names, bus
// changes and the watch thread, the options dialog, and transmissions to
// tape of both shapes of DV movie.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "capture/plugins/devif/DevIf.h"
#include "platform/devices/firewire/Avc.h"
#include "platform/devices/firewire/DvFileDeck.h"
#include "platform/devices/firewire/TestDvFile.h"
#include "platform/directshow/DShow.h"
#include "platform/directshow/capture/DvCapture.h"
#include "platform/directshow/filters/DvFrame.h"
#include "platform/directshow/graph/DeviceEnum.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Threads.h"
#include "platform/mm/AviFile.h"
#include "platform/suite/dswrc/Dswrc.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace avc = kn::devices::avc;
using kn::devices::DvFileDeck;

namespace {

// A DV unit that passes everything to the simulated deck and notes each
// AV/C command with the tick it came at; the time code and the maker can
// be set to answers a deck cannot be brought to give.
class RecordingUnit final : public kn::devices::DvUnit {
public:
    explicit RecordingUnit(std::shared_ptr<DvFileDeck> deck) : deck_(std::move(deck)) {}
    std::string Name() const override { return "DVcam Capture"; }
    uint32_t VendorId() const override { return vendor_; }
    std::string Path() const override { return deck_->Path(); }
    // Logs the command first, then either makes up a time code answer or lets the deck answer, so
    // the log also holds commands the deck never sees.
    int Transaction(const std::vector<uint8_t>& command, std::vector<uint8_t>& response) override {
        {
            // The lock covers the log and is released before the deck is called, so a slow
            // transaction does not hold up Log or Take on another thread.
            std::lock_guard<std::mutex> g(lock_);
            log_.push_back({Describe(command), GetTickCount64()});
        }
        // In an AV/C frame byte 2 is the opcode, after the command type and the subunit address.
        // Until SetTimeCode has been called, time code queries go to the deck like the rest.
        if (command.size() >= 3 && command[2] == avc::kTimeCode && haveTimeCode_) {
            response = command;
            // The answer is the command echoed back with a response code in byte 0 and the four
            // time bytes at offsets 4 to 7. The size test in the loop keeps a shorter command from
            // being written past its end.
            response[0] = avc::kStable;
            for (size_t i = 0; i < 4 && 4 + i < response.size(); ++i)
                response[4 + i] = timeCode_[i];
            return 0;
        }
        return deck_->Transaction(command, response);
    }
    int StartReceive(std::function<void(const uint8_t*, size_t)> frame) override {
        return deck_->StartReceive(std::move(frame));
    }
    void StopReceive() override { deck_->StopReceive(); }
    int Transmit(const uint8_t* frame, size_t size) override { return deck_->Transmit(frame, size); }
    // Keeps a copy of the handler for BusReset and passes the handler on, so that events raised by
    // the deck itself still arrive.
    void SetBusHandler(std::function<void(kn::devices::BusEvent)> handler) override {
        {
            std::lock_guard<std::mutex> g(lock_);
            // This must be a copy, since the handler is moved into the deck below.
            bus_ = handler;
        }
        deck_->SetBusHandler(std::move(handler));
    }
    // A bus reset that leaves the unit on the bus.
    void BusReset() {
        std::function<void(kn::devices::BusEvent)> bus;
        {
            // The handler is copied under the lock and called after its release. A handler that
            // sends a command comes back into Transaction, which takes the same non-recursive
            // mutex and would otherwise deadlock.
            std::lock_guard<std::mutex> g(lock_);
            bus = bus_;
        }
        if (bus)
            bus(kn::devices::BusEvent::Reset);
    }

    // One command as Describe words it, with the tick count at which it arrived.
    struct Entry {
        std::string what;
        ULONGLONG at;
    };
    // Returns a copy of the whole log since the unit was made, whatever Take has handed out, so a
    // caller can walk it while the plug-in's threads add more.
    std::vector<Entry> Log() {
        std::lock_guard<std::mutex> g(lock_);
        return log_;
    }
    // The commands since the last call, status queries left out unless asked.
    std::string Take(bool queries = false) {
        std::lock_guard<std::mutex> g(lock_);
        std::string out;
        // Entries stay in the log and just the taken_ mark moves. With "PLAY 75" and "STATE?"
        // logged, Take() gives "PLAY 75;" and a Take(true) straight after it gives "", because the
        // query was passed over for good.
        for (size_t i = taken_; i < log_.size(); ++i)
            if (queries || log_[i].what.back() != '?')
                out += log_[i].what + ";";
        taken_ = log_.size();
        return out;
    }
    // Takes at most four bytes, the size of timeCode_, in the order frames, seconds, minutes,
    // hours. From then on the unit answers time code queries itself.
    void SetTimeCode(std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), timeCode_);
        haveTimeCode_ = true;
    }
    // Public so that a test can choose the maker before Init; the plug-in's device name depends on
    // it.
    uint32_t vendor_ = 0x080046;

private:
    // Turns a command into the short text the tests compare. Status queries end in a question
    // mark, and Take tells them from transport commands by that last character, so a new case must
    // keep to this. The text is never empty, which Take needs for back().
    static std::string Describe(const std::vector<uint8_t>& c) {
        if (c.size() < 3)
            return "?";
        // Holds a space, two hex digits and the terminator: a play command with operand 0x75
        // becomes "PLAY 75". Without an operand it stays empty.
        char operand[8] = "";
        if (c.size() > 3)
            std::snprintf(operand, sizeof operand, " %02X", c[3]);
        switch (c[2]) {
        case avc::kPlay:
            return std::string("PLAY") + operand;
        case avc::kWind:
            return std::string("WIND") + operand;
        case avc::kRecord:
            return std::string("RECORD") + operand;
        case avc::kTransportState:
            return "STATE?";
        case avc::kTimeCode:
            return "TIMECODE?";
        case avc::kMediumInfo:
            return "MEDIUM?";
        case avc::kOutputSignalMode:
            return "SIGNAL?";
        default:
            // This ends in a question mark too, so Take() leaves out any other opcode, even a
            // control command; Take(true) shows it.
            return "OTHER?";
        }
    }
    std::shared_ptr<DvFileDeck> deck_;
    std::mutex lock_;
    std::vector<Entry> log_;
    // Index of the first log entry that Take has not yet passed.
    size_t taken_ = 0;
    uint8_t timeCode_[4] = {};
    bool haveTimeCode_ = false;
    std::function<void(kn::devices::BusEvent)> bus_;
};

// One callback from the plug-in: its code, the thread it came on and the tick count.
struct Call {
    int code;
    DWORD thread;
    ULONGLONG at;
};

// The host's side of the callback. Everything is static because the plug-in is given a plain
// function pointer with no context, so the contents outlive a test and SetUp has to clear them.
struct Host {
    static inline std::mutex lock;
    static inline std::vector<Call> calls;
    static inline std::function<int32_t(int)> answer;
    static int32_t Callback(int32_t code) {
        {
            // The lock ends before the answer function runs, because an answer may itself cause
            // another report on the watch thread, as the bus reset test does.
            std::lock_guard<std::mutex> g(lock);
            calls.push_back({code, GetCurrentThreadId(), GetTickCount64()});
        }
        // Without an answer function the host agrees to everything.
        return answer ? answer(code) : 1;
    }
    static int Count(int code) {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (const Call& c : calls)
            n += c.code == code;
        return n;
    }
};

DEVTIMECODE Tc(int h, int m, int s, int f) {
    return devif::MakeTimeCode(h, m, s, f);
}

// Drives the plug-in as a host would, through DevProc alone. MakeDeck registers a device provider
// whose filter sits on the recording unit, the plug-in finds it by enumerating devices, and the
// tests read the commands from unit_ and the reports from Host. The order is MakeDeck, Load, Init.
class DvDeviceCtlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Calls left by the test before would upset Count and WaitForCalls.
        Host::calls.clear();
        Host::answer = nullptr;
        // The hardware test sets this variable to "real"; here the simulated deck is wanted.
        unsetenv("KINOVIA_1394");
        owner_ = CreateWindowEx(0, "STATIC", "host", WS_OVERLAPPED, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                                nullptr);
    }
    void TearDown() override {
        // The plug-in goes first, since it was given owner_ at Init and uses a filter that came
        // from one of the providers.
        Unload();
        for (DWORD cookie : cookies_)
            kn::dshow::UnregisterDeviceProvider(cookie);
        DestroyWindow(owner_);
        Host::answer = nullptr;
    }
    // A deck over a DV tape of its own, listed as the 1394 DV filter.
    void MakeDeck(bool pal = true, int frames = 20, uint8_t medium = 0x30) {
        dvFile_ = kntest::ScratchFolder("dv") + "/tape.dv";
        std::string error;
        ASSERT_TRUE(kn::devices::WriteTestDvFile(dvFile_, frames, pal, &error)) << error;
        kn::devices::DvDeckOptions o;
        o.file = dvFile_;
        // The medium byte decides whether a transmission may record: MediumAndShapeChecks has 0x30
        // and 0x40 accepted and 0x20 refused.
        o.medium = medium;
        deck_ = DvFileDeck::Open(o, &error);
        ASSERT_TRUE(deck_) << error;
        unit_ = std::make_shared<RecordingUnit>(deck_);
        // The provider captures this local pointer by value. It thus keeps its own unit alive and
        // stays tied to it when a later MakeDeck replaces unit_.
        std::shared_ptr<RecordingUnit> unit = unit_;
        cookies_.push_back(kn::dshow::RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, [unit] {
            kn::dshow::DeviceDescription d;
            // This has to be the exact name the plug-in looks for;
            // OnlyTheDeviceOfTheExactNameIsBound shows that "DVcam Capture 2" is passed over.
            d.friendlyName = u"DVcam Capture";
            d.clsid = kn::dshow::CLSID_KinoviaDvCapture;
            d.devicePath = u"test-dv";
            // Each call makes a new filter over the same unit, so the log runs on when the plug-in
            // binds again after a transmission.
            d.create = [unit](IBaseFilter** f) { return kn::dshow::CreateDvCaptureFilter(unit, f); };
            return std::vector<kn::dshow::DeviceDescription>{d};
        }));
    }
    void Load() {
        module_ = LoadLibrary((kntest::TreeFolder() + "/device_plug/dvdevicectl.dev").c_str());
        ASSERT_NE(module_, nullptr);
        proc_ = reinterpret_cast<DEVPROC>(GetProcAddress(module_, "DevProc"));
        ASSERT_NE(proc_, nullptr);
    }
    int Init() {
        DEVINITREC rec{owner_, &Host::Callback};
        // Set before the call and whatever it returns, so that Unload sends uninit after a failed
        // init as well.
        inited_ = true;
        return proc_(DEVMSG_INIT, &rec);
    }
    // The usual start of a test. Take(true) drops the commands that Init caused, so the test
    // counts from an empty log.
    void Start(bool pal = true) {
        MakeDeck(pal);
        Load();
        ASSERT_EQ(Init(), 1);
        unit_->Take(true);
    }
    void Unload() {
        // Uninit is sent while the module is still loaded and only if Init was tried. The members
        // are cleared afterwards, so the second Unload, from TearDown after a test that unloaded
        // for itself, does nothing.
        if (proc_ && inited_)
            proc_(DEVMSG_UNINIT, nullptr);
        inited_ = false;
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
        proc_ = nullptr;
    }
    int Exec(int command, uint32_t a = 0) {
        DEVEXECREC e{command, a, 0x1234};
        return proc_(DEVMSG_EXECUTE, &e);
    }
    int Query(int query, int* result = nullptr) {
        // The answer field starts at 0x7777, so a 0 must have been written by the plug-in.
        // Contract relies on this for the unknown query 7, which returns 1 with the answer 0.
        DEVSTATUSREC s{query, 0, 0x7777};
        const int r = proc_(DEVMSG_GETSTATUS, &s);
        if (result)
            *result = r;
        // Returns the answer field; the message's own return value goes out through result.
        return s.answer;
    }
    // Waits (really) for the watch thread's reports.
    void WaitForCalls(size_t n) {
        // Waits for n calls of any code, not n of one kind, for at most 400 times 5 ms, or two
        // seconds. Running out of time is not reported here, so the caller has to check the count.
        // The sleep is real because the watch thread does not run on the simulated clock.
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard<std::mutex> g(Host::lock);
                if (Host::calls.size() >= n)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Made with the fixture, so it is in place before SetUp creates the window. Its clock moves by
    // Advance, and the exact tick differences in these tests rest on it.
    kn::TestDriver driver_;
    HWND owner_ = nullptr;
    std::string dvFile_;
    std::shared_ptr<DvFileDeck> deck_;
    std::shared_ptr<RecordingUnit> unit_;
    std::vector<DWORD> cookies_;
    HMODULE module_ = nullptr;
    DEVPROC proc_ = nullptr;
    bool inited_ = false;
};

TEST_F(DvDeviceCtlTest, Contract) {
    MakeDeck();
    Load();
    // Init needs the host's window and callback.
    DEVINITREC noWindow{nullptr, &Host::Callback}, noCallback{owner_, nullptr};
    EXPECT_EQ(proc_(DEVMSG_INIT, &noWindow), 0);
    EXPECT_EQ(proc_(DEVMSG_INIT, &noCallback), 0);
    ASSERT_EQ(Init(), 1);
    unit_->Take(true);
    // These messages must answer 1 and leave the record alone. The record is filled with 0x5A, so
    // that a single byte written anywhere in its 300 would show.
    for (uint32_t message : {10u, 11u, 77u}) {
        unsigned char record[300];
        std::memset(record, 0x5A, sizeof record);
        EXPECT_EQ(proc_(message, record), 1);
        for (unsigned char b : record)
            ASSERT_EQ(b, 0x5A) << message;
    }
    EXPECT_EQ(proc_(DEVMSG_APPLY, nullptr), 1);
    int result = 0;
    EXPECT_EQ(Query(7, &result), 0);
    EXPECT_EQ(result, 1);
    DEVSTATUSREC caps{};
    EXPECT_EQ(proc_(DEVMSG_GETCAPS, &caps), 1);
    // The top bit is set, which makes the signed answer negative; the cast lets it be compared as
    // bits.
    EXPECT_EQ(static_cast<uint32_t>(caps.answer), 0xD6016000u);
    // An empty path touches nothing.
    DEVTRANSMITREC empty{};
    // With record set, a transmission that got past the path check would at least ask for the
    // medium. Take(true) includes queries, so the empty log shows that not even that was sent.
    empty.record = 1;
    EXPECT_EQ(proc_(DEVMSG_TRANSMIT, &empty), 0);
    EXPECT_EQ(unit_->Take(true), "");
    // Commands it does not support.
    for (int c : {DEVCMD_PLAYRANGE, DEVCMD_GOTO, DEVCMD_GOTOWAIT, DEVCMD_SHUTTLE, DEVCMD_EJECT, DEVCMD_CUEROLL})
        EXPECT_EQ(Exec(c), 0) << c;
    // Status queries may have gone out here, so they are left out; no transport command may have.
    EXPECT_EQ(unit_->Take(), "");
    EXPECT_EQ(Query(DEVQ_ENDPOSITION), -1);
    EXPECT_EQ(Query(DEVQ_READY), 1);
    EXPECT_EQ(Query(DEVQ_PREROLL), 300);
}

TEST_F(DvDeviceCtlTest, SignalFormatNamesAndDescription) {
    // The first three vendor ids have a name string of their own, and the unknown 0x123456 falls
    // back to string 150. The PAL flag of the tape decides format and rate.
    struct Case {
        bool pal;
        uint32_t vendor;
        UINT string;
        int format, rate;
    } cases[] = {
        {true, 0x080046, 151, DEVTF_PAL, 25},
        {false, 0x000085, 152, DEVTF_NTSC_DF, 30},
        {true, 0x008088, 153, DEVTF_PAL, 25},
        {true, 0x123456, 150, DEVTF_PAL, 25},
    };
    for (const Case& c : cases) {
        MakeDeck(c.pal);
        unit_->vendor_ = c.vendor;
        Load();
        ASSERT_EQ(Init(), 1);
        DEVINFOREC info{};
        EXPECT_EQ(proc_(DEVMSG_GETINFO, &info), 1);
        char expected[128] = {};
        LoadString(GetRCInstanceHandle(), c.string, expected, sizeof expected);
        // An empty expected string would match an empty name, so the resource must be there for
        // the comparison below to mean anything.
        EXPECT_NE(expected[0], '\0');
        EXPECT_STREQ(info.name, expected) << std::hex << c.vendor;
        char description[256] = {};
        LoadString(GetRCInstanceHandle(), 105, description, sizeof description);
        EXPECT_STREQ(info.description, description);
        EXPECT_EQ(info.timeFormat, c.format);
        EXPECT_EQ(info.frameRate, c.rate);
        EXPECT_EQ(Query(DEVQ_TIMEFORMAT), c.format);
        EXPECT_EQ(Query(DEVQ_FRAMERATE), c.rate);
        Unload();
        // The next round lists its deck under the same name, so this round's provider has to go,
        // or the plug-in could bind the old deck.
        for (DWORD cookie : cookies_)
            kn::dshow::UnregisterDeviceProvider(cookie);
        // Cleared so that TearDown does not unregister the same cookies again.
        cookies_.clear();
    }
}

TEST_F(DvDeviceCtlTest, TransportCommandsAndTheirPropertyCalls) {
    Start();
    // The steps build on each other: what a command sends depends on the transport state the step
    // before it left. Stepping, for example, works after pause but is refused with nothing sent
    // while winding or playing, so a step cannot be moved or removed alone.
    struct Step {
        int command;
        int result;
        std::string sent; // AV/C commands, status queries left out
    } steps[] = {
        {DEVCMD_STOP, 1, "WIND 60;"},
        {DEVCMD_PAUSE, 1, "PLAY 75;PLAY 7D;"}, // from stop it plays first
        {DEVCMD_STEPFORWARD, 1, "PLAY 30;"},   // paused: one frame
        {DEVCMD_STEPBACK, 1, "PLAY 40;"},
        {DEVCMD_FASTFORWARD, 1, "PLAY 75;WIND 75;"},
        {DEVCMD_STEPFORWARD, 0, ""},
        {DEVCMD_PLAY, 1, "PLAY 75;"},
        {DEVCMD_STEPBACK, 0, ""},
        {DEVCMD_PAUSE, 1, "PLAY 7D;"},
        {DEVCMD_REWIND, 1, "PLAY 75;WIND 65;"},
        {DEVCMD_RECORDPAUSE, 1, "RECORD 7D;"},
        {DEVCMD_RECORD, 1, "RECORD 75;"},
        {DEVCMD_STOP, 1, "WIND 60;"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Exec(s.command), s.result) << s.command;
        EXPECT_EQ(unit_->Take(), s.sent) << s.command;
    }
    // Pause after stop: play, a tenth of a second, then pause.
    Exec(DEVCMD_STOP);
    // Log keeps what Take has already handed out, so the size before the pause marks where its
    // commands start.
    const size_t from = unit_->Log().size();
    Exec(DEVCMD_PAUSE);
    std::vector<RecordingUnit::Entry> sets;
    // Queries sent between the two transport commands are skipped, leaving just the pair whose
    // distance is measured.
    for (size_t i = from; i < unit_->Log().size(); ++i)
        if (unit_->Log()[i].what.back() != '?')
            sets.push_back(unit_->Log()[i]);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].what, "PLAY 75");
    EXPECT_EQ(sets[1].what, "PLAY 7D");
    EXPECT_EQ(sets[1].at - sets[0].at, 100u);
}

TEST_F(DvDeviceCtlTest, TransportStateIsReadOnceASecond) {
    Start();
    Exec(DEVCMD_PLAY);
    // Drops the play command and any query it made, so that the next Take shows what the transport
    // query alone sends.
    unit_->Take(true);
    int result = 0;
    EXPECT_EQ(Query(DEVQ_TRANSPORT, &result), DEVST_PLAYING);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(unit_->Take(true), "STATE?;");
    // Half a second later: the state last read, and nothing sent.
    Exec(DEVCMD_PAUSE);
    unit_->Take(true);
    // The deck is paused by now, but the last reading is 500 ms old, so the query still answers
    // playing. Another 500 ms makes it a full second, and the state is read again.
    driver_.Advance(500);
    EXPECT_EQ(Query(DEVQ_TRANSPORT, &result), DEVST_PLAYING);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(unit_->Take(true), "");
    driver_.Advance(500);
    EXPECT_EQ(Query(DEVQ_TRANSPORT, &result), DEVST_PAUSED);
    EXPECT_EQ(unit_->Take(true), "STATE?;");
}

TEST_F(DvDeviceCtlTest, TimeCodeBytes) {
    Start();
    // Each byte counts as two decimal digits read up to the first one that is not decimal: 0x29
    // gives 29, 0x2A gives 2, 0x3F gives 3, and 0xA0 and 0xFF give 0. So FF 2A 05 01 becomes 1
    // hour, 5 minutes, 2 seconds, 0 frames.
    struct Case {
        std::initializer_list<uint8_t> bytes; // frames, seconds, minutes, hours
        DEVTIMECODE tc;
    } cases[] = {
        {{0x29, 0x59, 0x59, 0x23}, Tc(23, 59, 59, 29)},
        {{0xFF, 0x2A, 0x05, 0x01}, Tc(1, 5, 2, 0)},
        {{0x00, 0x00, 0x00, 0x00}, 0},
        {{0x14, 0xA0, 0x3F, 0x10}, Tc(10, 3, 0, 14)},
    };
    for (const Case& c : cases) {
        unit_->SetTimeCode(c.bytes);
        EXPECT_EQ(static_cast<DEVTIMECODE>(Query(DEVQ_TIMECODE)), c.tc);
    }
}

TEST_F(DvDeviceCtlTest, OnlyTheDeviceOfTheExactNameIsBound) {
    // A device before it whose property bag cannot be opened, and one of
    // another name: neither is ever made.
    static int made = 0;
    // Being static, the counter can be used by the lambdas without a capture, but it also keeps
    // its value when the test is repeated in one process.
    made = 0;
    // Registered before Start adds the real deck, so that both decoys are there when the plug-in
    // searches.
    cookies_.push_back(kn::dshow::RegisterDeviceProvider(CLSID_VideoInputDeviceCategory, [] {
        kn::dshow::DeviceDescription bagless, other;
        bagless.friendlyName = u"DVcam Capture";
        bagless.propertyBag = false;
        bagless.create = [](IBaseFilter**) {
            ++made;
            return E_FAIL;
        };
        // The copy takes the create function along, so both decoys count in the same variable.
        other = bagless;
        other.friendlyName = u"DVcam Capture 2";
        other.propertyBag = true;
        return std::vector<kn::dshow::DeviceDescription>{bagless, other};
    }));
    Start();
    EXPECT_EQ(made, 0);
    EXPECT_EQ(Exec(DEVCMD_PLAY), 1);
    EXPECT_EQ(unit_->Take(), "PLAY 75;");
}

TEST_F(DvDeviceCtlTest, UnplugAndReplug) {
    Start();
    deck_->Unplug();
    // The report comes from another thread, so the test has to wait for it before it counts.
    WaitForCalls(1);
    ASSERT_EQ(Host::Count(DEVCB_GONE), 1);
    // Without a manager the report comes on the watch thread.
    EXPECT_NE(Host::calls[0].thread, GetCurrentThreadId());
    int result = 0;
    EXPECT_EQ(Query(DEVQ_READY), 0);
    Query(DEVQ_TRANSPORT, &result);
    // The transport query itself fails while the deck is gone, unlike the readiness query, which
    // is checked by its answer.
    EXPECT_EQ(result, 0);
    // A removal while gone reports nothing more.
    DEVCHANGEREC removed{0};
    EXPECT_EQ(proc_(DEVMSG_DEVICECHANGE, &removed), 1);
    EXPECT_EQ(Host::Count(DEVCB_GONE), 1);
    // Back: reported, and the event handed over again, so that the next
    // loss is heard too.
    deck_->Plug();
    DEVCHANGEREC arrived{1};
    EXPECT_EQ(proc_(DEVMSG_DEVICECHANGE, &arrived), 1);
    EXPECT_EQ(Host::Count(DEVCB_BACK), 1);
    EXPECT_EQ(Query(DEVQ_READY), 1);
    EXPECT_EQ(Exec(DEVCMD_PLAY), 1);
    EXPECT_EQ(unit_->Take(), "PLAY 75;");
    deck_->Unplug();
    // The three calls so far are gone, back and gone again.
    WaitForCalls(3);
    EXPECT_EQ(Host::Count(DEVCB_GONE), 2);
    // A removal message while present reports the loss itself.
    deck_->Plug();
    EXPECT_EQ(proc_(DEVMSG_DEVICECHANGE, &arrived), 1);
    // Nothing is unplugged this time: the message alone makes the report, and it does so before
    // the call returns, so no wait is needed.
    EXPECT_EQ(proc_(DEVMSG_DEVICECHANGE, &removed), 1);
    EXPECT_EQ(Host::Count(DEVCB_GONE), 3);
}

TEST_F(DvDeviceCtlTest, OptionsAreLimitedAndSaved) {
    Start();
    // The handler has to be set before the options message, because the dialog runs its modal loop
    // inside that call, which returns after a button has closed it.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        // Lets the dialog work off its pending messages before its fields are read.
        driver_.PumpUntilIdle();
        char text[16];
        GetDlgItemText(loop.window, 234, text, sizeof text);
        EXPECT_STREQ(text, "300");
        GetDlgItemText(loop.window, 241, text, sizeof text);
        EXPECT_STREQ(text, "2500");
        // 12000 is cut to 9999. The -5 also ends up as 9999, as a negative number read as unsigned
        // would, while 0 is accepted as it is.
        SetDlgItemText(loop.window, 234, "12000");
        SetDlgItemText(loop.window, 241, "-5");
        SetDlgItemText(loop.window, 243, "0");
        driver_.Click(GetDlgItem(loop.window, IDOK));
    });
    DEVOPTIONSREC options{owner_};
    EXPECT_EQ(proc_(DEVMSG_OPTIONS, &options), 1);
    EXPECT_EQ(Query(DEVQ_PREROLL), 9999);
    std::ifstream in(kntest::RootFolder() + "/windows/dvdevicectl.ini");
    const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The three edited fields hold their limited values, and RecordDelay, which was not touched,
    // is saved with its 300.
    for (const char* line : {"Preroll=9999", "XmitPause=9999", "RecordPause=0", "RecordDelay=300"})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    // Cancel keeps them.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        driver_.PumpUntilIdle();
        SetDlgItemText(loop.window, 234, "5");
        driver_.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    EXPECT_EQ(proc_(DEVMSG_OPTIONS, &options), 0);
    EXPECT_EQ(Query(DEVQ_PREROLL), 9999);
}

// ---- transmission ----------------------------------------------------------

std::vector<uint8_t> ReadAll(const std::string& path) {
    // A file that cannot be opened gives an empty vector, so callers check the size or the frame
    // count before they compare.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The DV tape's frames as one interleaved stream, written by the AVI file
// library.
std::string Type1Avi(const std::string& dv, bool pal) {
    // Builds a type-1 movie beside the tape file and returns its path, or an empty string when it
    // cannot be created, which StartTransmit turns into a failure.
    const std::string path = dv + ".type1.avi";
    std::vector<uint8_t> bytes = ReadAll(dv);
    const size_t frame = pal ? kn::dshow::dv::kFrame625 : kn::dshow::dv::kFrame525;
    PAVIFILE file = nullptr;
    if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK)
        return "";
    AVISTREAMINFOW info{};
    info.fccType = streamtypeINTERLEAVED;
    info.fccHandler = mmioFOURCC('d', 'v', 's', 'd');
    // Rate over scale is the frame rate: 25 / 1 for PAL, and 30000 / 1001, about 29.97, for NTSC.
    info.dwScale = pal ? 1 : 1001;
    info.dwRate = pal ? 25 : 30000;
    PAVISTREAM stream = nullptr;
    AVIFileCreateStream(file, &stream, &info);
    // The format comes from the packs in the tape's own data, so the stream header agrees with the
    // frames written below.
    DVINFO dvinfo = kn::dshow::dv::ToDvInfo(kn::dshow::dv::ReadPacks(bytes.data(), bytes.size()));
    AVIStreamSetFormat(stream, 0, &dvinfo, sizeof(dvinfo));
    // The condition leaves out a last frame that is not complete. Each DV frame is coded by
    // itself, so each is written as a key frame.
    for (size_t at = 0; at + frame <= bytes.size(); at += frame)
        AVIStreamWrite(stream, -1, 1, bytes.data() + at, static_cast<LONG>(frame), AVIIF_KEYFRAME, nullptr, nullptr);
    // The stream is let go before the file it belongs to; the movie is complete once the file's
    // last reference is released.
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    return path;
}

// Adds a type-1 movie made from the same tape, so the deck's recording can be compared with
// dvFile_ byte for byte.
class DvTransmitTest : public DvDeviceCtlTest {
protected:
    // The 50 PAL frames of the default run for two seconds, long enough for a row of polls.
    void StartTransmit(int frames = 50, uint8_t medium = 0x30) {
        MakeDeck(true, frames, medium);
        Load();
        ASSERT_EQ(Init(), 1);
        unit_->Take(true);
        avi_ = Type1Avi(dvFile_, true);
        ASSERT_FALSE(avi_.empty());
        // Answering 1 to a poll keeps the plug-in waiting for the movie to end; a test that wants
        // to stop early answers 0.
        Host::answer = [](int) { return 1; };
    }
    int Transmit(const std::string& path, bool record, bool type1) {
        DEVTRANSMITREC t{};
        std::snprintf(t.path, sizeof t.path, "%s", path.c_str());
        t.record = record;
        t.type1 = type1;
        return proc_(DEVMSG_TRANSMIT, &t);
    }
    std::string Tape() const {
        // Has to follow the deck's own rule for the recording's place: the tape option if set,
        // else the DV file's name with ".tape" added.
        return deck_->Options().tape.empty() ? dvFile_ + ".tape" : deck_->Options().tape;
    }
    std::vector<ULONGLONG> Polls() {
        std::lock_guard<std::mutex> g(Host::lock);
        std::vector<ULONGLONG> at;
        for (const Call& c : Host::calls)
            if (c.code == DEVCB_POLL)
                at.push_back(c.at);
        return at;
    }
    // Searches the whole log, not just what Take has left, and gives the tick of the first match,
    // or 0 if there is none. After several transmissions it would still name the first one.
    ULONGLONG When(const std::string& what) {
        for (const RecordingUnit::Entry& e : unit_->Log())
            if (e.what == what)
                return e.at;
        return 0;
    }
    std::string avi_;
};

TEST_F(DvTransmitTest, TypeOneMovieIsRecordedOnTapeInOrder) {
    StartTransmit();
    const ULONGLONG start = GetTickCount64();
    ASSERT_EQ(Transmit(avi_, true, true), 1);
    // The tape holds the movie's frames as they were.
    const std::vector<uint8_t> source = ReadAll(dvFile_);
    const std::vector<uint8_t> tape = ReadAll(Tape());
    // The recording may be longer than the source, so the sizes need not match and the source is
    // compared with the start of the tape.
    ASSERT_GE(tape.size(), source.size());
    EXPECT_TRUE(std::equal(source.begin(), source.end(), tape.begin()));
    EXPECT_EQ(deck_->Position(), 50);
    // Paused 2500 ms, record pause, 2500 ms, record, the run, 300 ms later
    // the first poll, one every 200 ms while the movie goes out (two
    // seconds of it), then stop.
    EXPECT_EQ(unit_->Take(), "RECORD 7D;RECORD 75;WIND 60;");
    // Counted from the start, record pause comes at 2500 ms, record at 5000, the first poll at
    // 5300 and the next at 5500.
    const ULONGLONG pause = When("RECORD 7D"), record = When("RECORD 75"), stop = When("WIND 60");
    EXPECT_EQ(pause - start, 2500u);
    EXPECT_EQ(record - pause, 2500u);
    const std::vector<ULONGLONG> polls = Polls();
    // Two seconds at one poll every 200 ms make about ten; eight leaves some room at the ends.
    ASSERT_GE(polls.size(), 8u);
    EXPECT_EQ(polls[0] - record, 300u);
    for (size_t i = 1; i < polls.size(); ++i)
        EXPECT_EQ(polls[i] - polls[i - 1], 200u);
    EXPECT_EQ(stop - polls.back(), 200u);
    // The next device call binds the device again.
    EXPECT_EQ(Exec(DEVCMD_PLAY), 1);
    EXPECT_EQ(unit_->Take(), "PLAY 75;");
}

TEST_F(DvTransmitTest, NoPauseSettingAndTheHostEndingTheWait) {
    // Written before StartTransmit, so that the setting is in the file whenever the plug-in reads
    // it.
    WritePrivateProfileString("MainSec", "XmitPause", "0", "dvdevicectl.ini");
    StartTransmit();
    // Refusing the first poll ends the wait at once, which is why a single poll is expected. The
    // transmission still answers 1 and still sends its stop.
    Host::answer = [](int code) { return code == DEVCB_POLL ? 0 : 1; };
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(Transmit(avi_, true, true), 1);
    // With the pause at 0, record pause goes out on the very tick the transmission was asked for.
    EXPECT_EQ(When("RECORD 7D"), start);
    EXPECT_EQ(Polls().size(), 1u);
    EXPECT_EQ(unit_->Take(), "RECORD 7D;RECORD 75;WIND 60;");
    EXPECT_GE(When("WIND 60"), Polls()[0]);
}

TEST_F(DvTransmitTest, MediumAndShapeChecks) {
    StartTransmit(10, 0x20);
    // A protected medium is refused before anything is built.
    EXPECT_EQ(Transmit(avi_, true, true), 0);
    // Queries are included, so this shows that the medium was asked for once and nothing followed.
    EXPECT_EQ(unit_->Take(true), "MEDIUM?;");
    for (uint8_t medium : {0x30, 0x40}) {
        // Changes the deck in place; the plug-in is not initialised again, so each transmission
        // must ask for the medium afresh.
        deck_->SetMedium(medium);
        EXPECT_EQ(Transmit(avi_, true, true), 1) << int(medium);
        EXPECT_EQ(unit_->Take(), "RECORD 7D;RECORD 75;WIND 60;");
    }
    // A type-1 file taken as separate streams has no second output.
    EXPECT_EQ(Transmit(avi_, false, false), 0);
    EXPECT_EQ(Transmit(dvFile_ + ".missing.avi", false, true), 0);
    // Playing out without recording sends no record commands.
    EXPECT_EQ(Transmit(avi_, false, true), 1);
    EXPECT_EQ(unit_->Take(), "");
}

TEST_F(DvTransmitTest, BusChangesAroundATransmission) {
    StartTransmit(10);
    // A reset while the movie goes out is the transmission's own.
    bool reset = false;
    Host::answer = [&](int code) {
        // One reset is enough; without the flag each later poll would cause another.
        if (code == DEVCB_POLL && !reset) {
            reset = true;
            unit_->BusReset();
            // A real pause, which gives the watch thread the chance to react while the
            // transmission is still running.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 1;
    };
    EXPECT_EQ(Transmit(avi_, false, true), 1);
    // Without this check the test would pass even if no poll, and so no reset, had ever happened.
    EXPECT_TRUE(reset);
    // Bind again (the filter is a new one, with the event handed over).
    EXPECT_EQ(Query(DEVQ_READY), 1);
    EXPECT_EQ(Exec(DEVCMD_STOP), 1);
    // A reset 1500 ms after the new binding is not reported as a loss; after another 1000 ms the
    // same reset is. Changing either step may move the reset to the other side of that limit.
    driver_.Advance(1500);
    unit_->BusReset();
    // There is no event to wait for when nothing should happen, so the thread is given 100 real ms
    // in which a wrong report would arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Host::Count(DEVCB_GONE), 0);
    driver_.Advance(1000);
    EXPECT_EQ(Exec(DEVCMD_STOP), 1);
    unit_->BusReset();
    // The earlier polls are in Host::calls too, so the wait is for one call more than there are
    // now.
    WaitForCalls(Host::calls.size() + 1);
    EXPECT_EQ(Host::Count(DEVCB_GONE), 1);
}

TEST_F(DvTransmitTest, SeparateStreamsCarryPicturesAndSound) {
    if (!kntest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    StartTransmit(10);
    const std::string type2 = dvFile_ + ".type2.avi";
    // Makes a type-2 movie: DV pictures in one stream and 16-bit PCM sound in another, which the
    // plug-in has to join into DV frames again.
    ASSERT_EQ(kntest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dvFile_, "-c:v", "dvvideo", "-c:a",
                               "pcm_s16le", "-f", "avi", type2}),
              0);
    ASSERT_EQ(Transmit(type2, true, false), 1);
    // The tape's frames, cut out as a DV file, decode to the movie's
    // pictures and sound.
    const std::vector<uint8_t> tape = ReadAll(Tape());
    // The deck's position counts recorded frames and so gives the length of the part to cut out.
    const size_t frames = static_cast<size_t>(deck_->Position());
    ASSERT_GT(frames, 0u);
    const std::string recorded = dvFile_ + ".recorded.dv";
    {
        std::ofstream out(recorded, std::ios::binary);
        // Writes 10 frames of the 625-line size if the position is 10; whatever else the tape file
        // holds is left out.
        out.write(reinterpret_cast<const char*>(tape.data()),
                  static_cast<std::streamsize>(frames * kn::dshow::dv::kFrame625));
    }
    // Hashes decoded output rather than file bytes, because frames joined again may differ in
    // their bytes and still carry the same pictures and sound. The hash goes to standard output,
    // from where RunTool fetches it.
    auto md5 = [](const std::string& file, const std::vector<std::string>& what) {
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-i", file};
        args.insert(args.end(), what.begin(), what.end());
        args.insert(args.end(), {"-f", "md5", "-"});
        std::string out;
        kntest::RunTool(args, &out);
        return out;
    };
    EXPECT_EQ(frames, 10u);
    // Both sides are converted to one pixel format, so the hashes differ only if the pictures do.
    EXPECT_EQ(md5(recorded, {"-map", "0:v", "-pix_fmt", "yuv420p"}),
              md5(type2, {"-map", "0:v", "-pix_fmt", "yuv420p"}));
    EXPECT_EQ(md5(recorded, {"-map", "0:a"}), md5(type2, {"-map", "0:a"}));
}

} // namespace
