// capdesk with a deck: the device manager with the V-LAN plug-in on the
// simulated deck's pseudo-terminal, driven through the program's commands
// on the virtual clock; what the deck receives is the check.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "capture/app/tests/CapDeskFixture.h"
#include "capture/plugins/devif/DevIf.h"
#include "platform/devices/serial/VlanDeck.h"
#include "platform/kernel/Profile.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/CommonDialogs.h"
#include "platform/user/DueSources.h"
#include "platform/user/controls/ListView.h"
#include "capture/app/core/Naming.h"
#include "media/projects/tests/DvpWriter.h"
#include "capture/app/core/TimeCodeFields.h"
#include "capture/plugins/capif/CapPlugin.h"

using namespace capdesktest;
using namespace capdesk;
using kn::devices::VlanDeck;

namespace {

class CapDeskDeckTest : public CapDeskTest {
public:
    void SetUp() override {
        CapDeskTest::SetUp();
        kn::devices::VlanDeckOptions options;
        options.tapeFrames = 30 * 60;
        options.reloadAfterMs = 300;
        std::string error;
        deck_ = VlanDeck::Open(options, &error);
        ASSERT_TRUE(deck_) << error;
        setenv("KINOVIA_COM2", deck_->SlavePath().c_str(), 1);
        WritePrivateProfileString("DEVICE_MANAGER", "Plugin", "deckserial.dev", "quarro32.ini");
        WritePrivateProfileString("DEVICE_MANAGER", "TimeCodeOffset", "0", "quarro32.ini");
        // NTSC non-drop frame, as the simulated deck counts.
        WritePrivateProfileString("MainSec", "TimeFormat", "0", "DeckserialDev.ini");
    }
    void TearDown() override {
        CapDeskTest::TearDown();
        WritePrivateProfileString("DEVICE_MANAGER", "Plugin", "", "quarro32.ini");
        WritePrivateProfileString("DEVICE_MANAGER", "TimeCodeOffset", "0", "quarro32.ini");
        deck_.reset();
        unsetenv("KINOVIA_COM2");
    }
    // Starts the program in Preview with the deck.
    void StartWithDeck() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Cap().deck.initialised);
        ASSERT_TRUE(Cap().deck.selected);
        if (!(Cap().modeFlags & kModePreview))
            Command(kCmdPreview);
        ASSERT_TRUE(Cap().modeFlags & kModePreview);
        Sent();
    }
    // The bytes the deck was sent since the last call.
    std::string Sent() {
        const std::string all = deck_->Received();
        std::string fresh = all.substr(std::min(mark_, all.size()));
        mark_ = all.size();
        return fresh;
    }
    // Lets virtual time pass with the program's timers running.
    void Wait(DWORD ms) {
        driver.Advance(ms);
        driver.PumpUntilIdle();
    }

    std::unique_ptr<VlanDeck> deck_;
    size_t mark_ = 0;
};

}  // namespace

TEST_F(CapDeskDeckTest, TransportCommandsBecomeTheDecksCommands) {
    StartWithDeck();
    struct Case {
        UINT command;
        const char* bytes;  // what the deck is sent for the plug-in's command
        int transport;      // the program's transport state after it; 0 not checked
    } cases[] = {
        {kCmdPlay, "PY\r", kCmdPlay},        // 2
        {kCmdPause, "PS\r", kCmdPause},      // 4
        {kCmdStop, "ST\r", kCmdStop},        // 1
        {kCmdForward, "FF\r", 0},            // 5
        {kCmdRewind, "RW\r", 0},             // 6
        {kCmdBegin, "GT00:00:00:00\r", 0},   // 8 with 0 (the deck can go to a point)
        {kCmdNextFrame, "JF\r", 0},          // 9
        {kCmdPrevFrame, "JR\r", 0},          // 10
        {kCmdEnd, "FF\r", 0},                // 5: the deck knows no end of its medium
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Command(c.command);
        EXPECT_NE(Sent().find(c.bytes), std::string::npos);
        if (c.transport) {
            EXPECT_EQ(Cap().transportState, c.transport);
        }
    }
    // With an end of medium, End goes there (8 with the end).
    Cap().deck.endOfMedia = static_cast<int32_t>(MakeTimeCode(0, 5, 0, 0));
    Command(kCmdEnd);
    EXPECT_NE(Sent().find("GT00:05:00:00\r"), std::string::npos);
    // The position pane shows the deck's time code after a refresh.
    EXPECT_EQ(Frame()->m_wndStatusBar.Layout(), 2);
    EXPECT_EQ(Frame()->m_wndStatusBar.PaneText(kPanePosition).size(), 12u);
}

TEST_F(CapDeskDeckTest, MarksComeFromTheDeckAndMarkOutWhilePlayingAddsATask) {
    StartWithDeck();
    Command(kCmdPlay);
    Wait(2000);
    Command(kCmdMarkIn);
    const uint32_t in = Cap().capture.markIn;
    // Where the deck was (it plays on while the program reads the code).
    EXPECT_NEAR(TimeCodeToFrames(in, 30, 0), deck_->Position(), 15);
    EXPECT_GT(TimeCodeToFrames(in, 30, 0), 30);
    // The mark out follows a mark in that passed it.
    EXPECT_EQ(TimeCodeToFrames(Cap().capture.markOut, 30, 0), TimeCodeToFrames(in, 30, 0) + 1);
    EXPECT_EQ(Frame()->m_wndStatusBar.PaneText(kPaneMarkIn), "In: " + FormatTimeCode(in, 0).substr(1));
    Wait(1000);
    Command(kCmdMarkOut);
    ASSERT_EQ(Cap().tasks.size(), 1u);
    const BatchTask first = Cap().tasks[0];
    EXPECT_EQ(first.markIn, in);
    EXPECT_GT(TimeCodeToFrames(first.markOut, 30, 0), TimeCodeToFrames(in, 30, 0) + 20);
    // The default name "video" numbered: its first four letters.
    EXPECT_EQ(NameOfPath(first.file), "vide0001.avi");
    EXPECT_EQ(first.reel, "(untitle)");
    // The next range starts where the task ended.
    Wait(1000);
    Command(kCmdMarkOut);
    ASSERT_EQ(Cap().tasks.size(), 2u);
    EXPECT_EQ(Cap().tasks[1].markIn, first.markOut);
    EXPECT_EQ(NameOfPath(Cap().tasks[1].file), "vide0002.avi");
    // A stopped deck marks without adding tasks.
    Command(kCmdPause);
    Command(kCmdMarkIn);
    Command(kCmdMarkOut);
    EXPECT_EQ(Cap().tasks.size(), 2u);
}

TEST_F(CapDeskDeckTest, DoorOpensAndClosesAfterItsWait) {
    StartWithDeck();
    HMENU menu = ::GetMenu(Frame()->m_hWnd);
    auto itemText = [&](UINT id) {
        char text[64] = {0};
        return GetMenuStringA(menu, id, text, sizeof text, MF_BYCOMMAND) > 0 ? std::string(text) : std::string("-");
    };
    // This deck cannot close its door: the item stays Door Open.
    Command(kCmdDoorOpen);
    const std::string sent = Sent();
    ASSERT_NE(sent.find("ST\rEJ\r"), std::string::npos) << sent;
    EXPECT_TRUE(Cap().deck.doorOpen);
    EXPECT_EQ(itemText(kCmdDoorOpen), "&Door Open\tDELETE");
    EXPECT_EQ(itemText(kCmdDoorClose), "-");

    // One that can: the same item becomes Door Close, and back.
    Cap().deck.caps |= kDeckCapLoad;
    Cap().deck.doorOpen = false;
    Command(kCmdDoorOpen);
    EXPECT_EQ(itemText(kCmdDoorClose), "&Door Close\tINSERT");
    EXPECT_EQ(itemText(kCmdDoorOpen), "-");
    const ULONGLONG before = driver.Now();
    Command(kCmdDoorClose);
    EXPECT_GE(driver.Now() - before, 400u);
    EXPECT_FALSE(Cap().deck.doorOpen);
    EXPECT_EQ(itemText(kCmdDoorOpen), "&Door Open\tDELETE");
}

TEST_F(CapDeskDeckTest, RangeCueWithTheTimeCodeOffset) {
    WritePrivateProfileString("DEVICE_MANAGER", "TimeCodeOffset", "-6", "quarro32.ini");
    StartWithDeck();
    Cap().capture.markIn = MakeTimeCode(0, 0, 10, 0);
    EXPECT_EQ(CueForRangeCapture(Cap().capture), 1);
    // Cued two frames early (the half frame is waited).
    EXPECT_NE(Sent().find("SI00:00:09:28\r"), std::string::npos);
}

TEST_F(CapDeskDeckTest, TheGoToAndPlayCueIsBoundedAndEndsAtEsc) {
    StartWithDeck();
    Cap().deck.caps &= ~kDeckCapCueRoll;
    // The deck stands at the end of its tape; a point past it is never
    // reached.
    Command(kCmdForward);
    for (int i = 0; i < 200 && deck_->State() != VlanDeck::Transport::Stop; ++i)
        Wait(500);
    ASSERT_EQ(deck_->Position(), 30 * 60 - 1);
    Cap().capture.markIn = MakeTimeCode(0, 5, 0, 0);
    const long limit = PlanCue(Cap().capture.markIn, 0, 0, 30, 0, Cap().deck.prerollMs).waitLimitMs;
    ULONGLONG before = driver.Now();
    EXPECT_EQ(CueForRangeCapture(Cap().capture), 0);
    EXPECT_TRUE(Cap().cueFailed);
    const ULONGLONG took = driver.Now() - before;
    EXPECT_GE(took, static_cast<ULONGLONG>(limit));
    EXPECT_LT(took, static_cast<ULONGLONG>(limit) + 3000u);
    EXPECT_NE(Sent().find("PY\r"), std::string::npos);

    // Esc ends the wait at once, with 5018 when it is a capture's cue.
    Frame()->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    before = driver.Now();
    EXPECT_EQ(CueForRangeCapture(Cap().capture), 0);
    EXPECT_LT(driver.Now() - before, static_cast<ULONGLONG>(limit));
    std::string text;
    driver.OnModal([&](kn::ModalLoop& loop) {
        text = loop.text;
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Frame()->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(CaptureStatusProc(CAPCB_PREROLL, nullptr), 0);
    EXPECT_NE(text.find("Unable to continue capturing."), std::string::npos) << text;
}

TEST_F(CapDeskDeckTest, TheTimerReadsTheDeckAtMostOnceASecond) {
    StartWithDeck();
    Command(kCmdPlay);
    Sent();
    auto queries = [&](DWORD ms) {
        Sent();
        Wait(ms);
        const std::string s = Sent();
        int n = 0;
        for (size_t at = s.find("SE0\r"); at != std::string::npos; at = s.find("SE0\r", at + 1))
            ++n;
        return n;
    };
    // The plug-in's own polling, with the frame's reads off.
    Cap().deck.doorOpen = true;
    const int plugin = queries(5000);
    Cap().deck.doorOpen = false;
    const std::string firstShown = Frame()->m_wndStatusBar.PaneText(kPanePosition);
    const int both = queries(5000);
    // A read a second: the state (one query) and the time code with its
    // format (three); a read on every 67 ms tick would be 15 times that.
    EXPECT_LE(both - plugin, 5 * 4 + 4) << plugin << " " << both;
    EXPECT_GT(both, plugin);
    EXPECT_NE(Frame()->m_wndStatusBar.PaneText(kPanePosition), firstShown);
}

TEST_F(CapDeskDeckTest, NotificationsKeepTheDeviceState) {
    StartWithDeck();
    DeckState& d = Cap().deck;
    const DeckState read = d;
    EXPECT_EQ(read.prerollMs, 1000);
    EXPECT_EQ(read.caps & kDeckCapGoTo, kDeckCapGoTo);
    EXPECT_EQ(DeviceNotifyProc(DEVCB_GONE), 1);
    EXPECT_TRUE(d.doorOpen);
    EXPECT_FALSE(d.gone);
    // Back: every fact read again, both flags cleared.
    d.caps = 0;
    d.prerollMs = 0;
    d.rate = 25;
    d.timeFormat = 2;
    d.endOfMedia = 5;
    d.gone = true;
    EXPECT_EQ(DeviceNotifyProc(DEVCB_BACK), 1);
    EXPECT_EQ(d.caps, read.caps);
    EXPECT_EQ(d.prerollMs, read.prerollMs);
    EXPECT_EQ(d.rate, 30);
    EXPECT_EQ(d.timeFormat, 0);
    EXPECT_EQ(d.endOfMedia, -1);
    EXPECT_FALSE(d.doorOpen || d.gone);
    EXPECT_EQ(DeviceNotifyProc(DEVCB_GONE_CAPTURE), 1);
    EXPECT_TRUE(d.doorOpen && d.gone);
    // The poll during a wait: Esc ends it, another key does not.
    Frame()->PostMessage(WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(DeviceNotifyProc(DEVCB_POLL), 0);
    Frame()->PostMessage(WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(DeviceNotifyProc(DEVCB_POLL), 1);
    // A deck at rest after a go-to is paused by the program.
    d.doorOpen = d.gone = false;
    Command(kCmdPlay);
    Sent();
    Frame()->PostMessage(WM_COMMAND, DEVCB_DONE, 0);
    driver.PumpUntilIdle();
    EXPECT_EQ(Cap().transportState, kCmdPause);
    EXPECT_NE(Sent().find("PS\r"), std::string::npos);
}

TEST_F(CapDeskDeckTest, DeviceControlPicksTheDeck) {
    WritePrivateProfileString("DEVICE_MANAGER", "Plugin", "", "quarro32.ini");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Cap().deck.initialised);
    EXPECT_FALSE(Cap().deck.selected);
    Command(kCmdPreview);
    EXPECT_EQ(Frame()->m_wndStatusBar.Layout(), 4);
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        const LRESULT at = SendDlgItemMessage(loop.window, 1001, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>("V-LAN device control"));
        ASSERT_GE(at, 0);
        SendDlgItemMessage(loop.window, 1001, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdDeviceControl);
    EXPECT_TRUE(Cap().deck.selected);
    EXPECT_EQ(Cap().deck.rate, 30);
    EXPECT_EQ(Cap().transportState, kCmdStop);
    EXPECT_EQ(Frame()->m_wndStatusBar.Layout(), 2);
    EXPECT_EQ(Frame()->m_wndStatusBar.PaneText(kPaneMarkOut), "Out: 00:00:00:01");
    Sent();
    Command(kCmdPlay);
    EXPECT_NE(Sent().find("PY\r"), std::string::npos);
}

namespace {

// A batch capture from the deck, the camera showing the deck's frames.
class CapDeskBatchTest : public CapDeskDeckTest {
public:
    void SetUp() override {
        CapDeskTest::SetUp();
        kn::devices::VlanDeckOptions options;
        options.tapeFrames = 30 * 120;
        options.reloadAfterMs = 300;
        options.positionFile = out + "/position";
        std::string error;
        deck_ = VlanDeck::Open(options, &error);
        ASSERT_TRUE(deck_) << error;
        setenv("KINOVIA_COM2", deck_->SlavePath().c_str(), 1);
        setenv("KINOVIA_VIDEO_IN", ("sim:size=160x120,fps=30000/1001,name=Deck Camera,follow=" + options.positionFile).c_str(),
               1);
        WritePrivateProfileString("DEVICE_MANAGER", "Plugin", "deckserial.dev", "quarro32.ini");
        WritePrivateProfileString("DEVICE_MANAGER", "TimeCodeOffset", "0", "quarro32.ini");
        WritePrivateProfileString("MainSec", "TimeFormat", "0", "DeckserialDev.ini");
        std::error_code ec;
        fs::remove(BatchLogPath(), ec);
        Preset(kSecPref, "Setting", 0);
        Preset(kSecCapture, "Mathod", kMethodDevice);
        Preset(kSecCapture, "MciMathod", 281);
        Preset(kSecCapture, "FrameRate", 30);
        Preset(kSecCapture, "OpenAvi", 0);
    }
    // Tasks on reels in order, each `seconds` long from second 5 + 4 i.
    void Tasks(std::initializer_list<const char*> reels, int seconds = 1) {
        int i = 0;
        for (const char* reel : reels) {
            BatchTask t;
            t.markIn = MakeTimeCode(0, 0, 5 + 4 * i, 0);
            t.markOut = MakeTimeCode(0, 0, 5 + seconds + 4 * i, 0);
            t.file = out + "/task" + std::to_string(i + 1) + ".avi";
            t.reel = reel;
            Cap().tasks.push_back(t);
            ++i;
        }
    }
    std::string Log() const {
        std::ifstream in(BatchLogPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<uint8_t> Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The log's lines of one task that captured without a drop.
    static std::string TaskLines(const std::string& file, const char* in, const char* outPoint) {
        return "Capture to file: " + file + "\r\nSettings: In: " + in + ", Out: " + outPoint +
               ", normal speed.\r\nMessage: No frames were dropped.\r\n";
    }
    std::vector<std::string> prompts_;
    std::string logShown_;
    // Answers the reel prompts (and records them) and closes the log.
    // Runs the tasks while `esc` presses Esc, answering the question about
    // the remaining tasks with `answer`; the question asked.
    std::string RunPressingEsc(const std::shared_ptr<kn::DueSource>& esc, int answer) {
        kn::AddDueSource(esc);
        std::string asked;
        driver.OnModal([&asked, answer, this](kn::ModalLoop& box) {
            asked = box.text;
            driver.Click(GetDlgItem(box.window, answer));
        });
        AnswerPromptsAndLog(0);
        Command(kCmdCaptureVideo);
        kn::RemoveDueSource(esc.get());
        return asked;
    }
    void AnswerPromptsAndLog(int prompts) {
        for (int i = 0; i < prompts; ++i)
            driver.OnModal([this](kn::ModalLoop& loop) {
                prompts_.push_back(loop.text);
                prompts_.back() += " [sent " + Sent() + "]";
                driver.Click(GetDlgItem(loop.window, IDOK));
            });
        driver.OnModal([this](kn::ModalLoop& loop) {
            driver.PumpUntilIdle();
            char text[4096] = {0};
            GetDlgItemTextA(loop.window, 2200, text, sizeof text);
            logShown_ = text;
            Snapshot("batch-log", loop.window);
            driver.Click(GetDlgItem(loop.window, IDOK));
        });
    }
};

}  // namespace

TEST_F(CapDeskBatchTest, ThreeTasksOnTwoReelsPromptOnceLogAndTagTheirFiles) {
    StartWithDeck();
    Tasks({"A", "A", "B"});
    AnswerPromptsAndLog(1);
    Command(kCmdCaptureVideo);
    ASSERT_EQ(prompts_.size(), 1u);
    // Before the third task: the deck was ejected, then the prompt.
    EXPECT_EQ(prompts_[0].substr(0, prompts_[0].find(" [")), "Please change reels:B");
    EXPECT_NE(prompts_[0].find("EJ\r"), std::string::npos);
    EXPECT_EQ(prompts_[0].find("Capture to file"), std::string::npos);
    const std::string golden = "Please click the <Recapture> button to re-capture any files with errors.\r\n" +
                               TaskLines(out + "/task1.avi", "00:00:05:00", "00:00:06:00") + "\r\n" +
                               TaskLines(out + "/task2.avi", "00:00:09:00", "00:00:10:00") + "\r\n" +
                               TaskLines(out + "/task3.avi", "00:00:13:00", "00:00:14:00");
    EXPECT_EQ(Log(), golden);
    EXPECT_EQ(logShown_, golden);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string file = out + "/task" + std::to_string(i + 1) + ".avi";
        EXPECT_FALSE(Cap().tasks[static_cast<size_t>(i)].recapture);
        // The file's last chunks: the in point and the reel.
        const std::vector<uint8_t> bytes = Bytes(file);
        ASSERT_GT(bytes.size(), 82u);
        const std::string tail(bytes.end() - 82, bytes.end());
        char ismp[12];
        std::snprintf(ismp, sizeof ismp, "00:00:%02d:00", 5 + 4 * i);
        EXPECT_EQ(tail.substr(0, 8), std::string("ISMP\x10\0\0\0", 8));
        EXPECT_EQ(tail.substr(8, 11), ismp);
        EXPECT_EQ(tail.substr(24, 8), std::string("RLNM\x32\0\0\0", 8));
        EXPECT_EQ(tail.substr(32, 2), std::string(i < 2 ? "A" : "B") + '\0');
        // The pictures are the deck's frames of the range.
        std::vector<int64_t> numbers;
        std::string error;
        ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(file, &numbers, &error)) << error;
        ASSERT_FALSE(numbers.empty());
        EXPECT_NEAR(static_cast<double>(numbers.front()), 30.0 * (5 + 4 * i), 3);
        EXPECT_NEAR(static_cast<double>(numbers.size()), 31, 2);
        EXPECT_NEAR(static_cast<double>(numbers.back() - numbers.front() + 1), 31, 2);
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    }
}

namespace {

// Does something once, when the deck's tape reaches a frame (while it plays,
// unless told otherwise).
class AtDeckFrame : public kn::DueSource {
public:
    // `also`, when given, must hold too (a deck that passes the frame
    // between two takes).
    AtDeckFrame(VlanDeck* deck, int64_t frame, std::function<void()> action, bool whilePlaying = true,
                std::function<bool()> also = nullptr)
        : deck_(deck), frame_(frame), action_(std::move(action)), also_(std::move(also)), whilePlaying_(whilePlaying) {}
    bool NextDue(ULONGLONG* due) override {
        if (done_)
            return false;
        *due = last_ + 5;
        return true;
    }
    void RunUntil(ULONGLONG now) override {
        last_ = now;
        if (!done_ && (!whilePlaying_ || deck_->State() == VlanDeck::Transport::Play) && deck_->Position() >= frame_ &&
            deck_->Position() < frame_ + 20 && (!also_ || also_())) {
            done_ = true;
            action_();
        }
    }
    bool Done() const { return done_; }

private:
    VlanDeck* deck_;
    int64_t frame_;
    std::function<void()> action_;
    std::function<bool()> also_;
    bool whilePlaying_;
    bool done_ = false;
    ULONGLONG last_ = 0;
};

}  // namespace

TEST_F(CapDeskBatchTest, DroppedFramesFlagTheTaskForRecapture) {
    StartWithDeck();
    Tasks({"A", "A"}, 3);
    // A few frames of the second take are lost, two seconds in (drops are
    // counted after a take's first second).
    auto stall = std::make_shared<AtDeckFrame>(deck_.get(), 30 * 11, [] { Camera()->DropFrames(0, 66); });
    kn::AddDueSource(stall);
    // The log offers Recapture; it runs the failed task only, without the
    // options, and shows its own log.
    std::string first;
    bool offered = false;
    fs::file_time_type firstTake;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        char text[4096] = {0};
        GetDlgItemTextA(loop.window, 2200, text, sizeof text);
        first = text;
        offered = IsWindowEnabled(GetDlgItem(loop.window, 2203));
        firstTake = fs::last_write_time(out + "/task1.avi");
        driver.Click(GetDlgItem(loop.window, 2203));
    });
    AnswerPromptsAndLog(0);
    Command(kCmdCaptureVideo);
    driver.PumpUntilIdle();  // the Recapture the log posted
    kn::RemoveDueSource(stall.get());
    ASSERT_TRUE(stall->Done());
    EXPECT_TRUE(offered);
    EXPECT_NE(first.find(TaskLines(out + "/task1.avi", "00:00:05:00", "00:00:08:00")), std::string::npos) << first;
    EXPECT_NE(first.find("Message: Dropped "), std::string::npos) << first;
    EXPECT_FALSE(Cap().tasks[0].recapture);
    const std::string second = Log();
    EXPECT_EQ(second, "Please click the <Recapture> button to re-capture any files with errors.\r\n" +
                          TaskLines(out + "/task2.avi", "00:00:09:00", "00:00:12:00"));
    EXPECT_EQ(logShown_, second);
    EXPECT_FALSE(Cap().tasks[1].recapture);
    EXPECT_EQ(fs::last_write_time(out + "/task1.avi"), firstTake);
}

TEST_F(CapDeskBatchTest, ExistingTargetsAreAskedAboutOnceAndNoTouchesNothing) {
    StartWithDeck();
    Tasks({"A", "A", "B"});
    for (int i : {1, 3})
        std::ofstream(out + "/task" + std::to_string(i) + ".avi") << "keep";
    std::vector<std::string> asked;
    driver.OnModal([&](kn::ModalLoop& loop) {
        asked.push_back(loop.text);
        driver.Click(GetDlgItem(loop.window, IDNO));
    });
    const std::string before = Sent();
    Command(kCmdCaptureVideo);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "File [" + out + "/task1.avi, " + out + "/task3.avi] already exists. Do you want to continue?");
    for (int i : {1, 3}) {
        std::ifstream in(out + "/task" + std::to_string(i) + ".avi");
        std::string text;
        in >> text;
        EXPECT_EQ(text, "keep");
    }
    EXPECT_FALSE(fs::exists(out + "/task2.avi"));
    EXPECT_FALSE(fs::exists(BatchLogPath()));
    EXPECT_EQ(Sent().find("SI"), std::string::npos) << "the deck was not cued";
}

TEST_F(CapDeskBatchTest, AFullDiskStopsTheLogButNotTheCaptures) {
    StartWithDeck();
    Tasks({"A", "A"});
    std::error_code ec;
    fs::remove(BatchLogPath(), ec);
    fs::create_symlink("/dev/full", BatchLogPath());
    std::string shown = "-";
    driver.OnModal([&](kn::ModalLoop& loop) {
        shown = loop.text;
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdCaptureVideo);
    fs::remove(BatchLogPath(), ec);
    // Nothing was shown (the log dialog comes only with a log), and both
    // takes are there.
    EXPECT_EQ(shown, "-");
    for (int i : {1, 2})
        EXPECT_GT(fs::file_size(out + "/task" + std::to_string(i) + ".avi"), 100000u);
}

namespace {

// Rows of the Batch Settings list as "reel|in|out|file" lines.
std::string Rows(HWND dialog) {
    HWND list = GetDlgItem(dialog, 290);
    const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    std::string rows;
    for (int i = 0; i < n; ++i) {
        for (int column = 0; column < 4; ++column) {
            char text[300] = {0};
            LVITEMA item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
            rows += std::string(column ? "|" : "") + text;
        }
        rows += "\n";
    }
    return rows;
}

}  // namespace

TEST_F(CapDeskDeckTest, BatchSettingsLoadsSavesAndKeepsTheListUntilOk) {
    StartWithDeck();
    BatchFile file;
    file.safeFrames = 3;
    for (int i = 0; i < 2; ++i) {
        BatchTask t;
        t.markIn = MakeTimeCode(0, 0, 10 + 10 * i, 0);
        t.markOut = MakeTimeCode(0, 0, 12 + 10 * i, 0);
        t.file = out + (i ? "/B.avi" : "/a.avi");
        t.reel = i ? "B" : "A";
        file.tasks.push_back(t);
    }
    const std::vector<uint8_t> bytes = WriteBatchFile(file);
    const std::string bcf = out + "/list.bcf", damaged = out + "/short.bcf", saved = out + "/saved.bcf";
    std::ofstream(bcf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size() - 10));
    std::ofstream(out + "/a.avi") << "x";  // an existing target is marked
    auto choose = [&](const std::string& path) {
        driver.OnModal([&, path](kn::ModalLoop& box) {
            driver.PumpUntilIdle();
            SetDlgItemTextA(box.window, edt1, path.c_str());
            driver.Click(GetDlgItem(box.window, IDOK));
        });
    };
    std::string rows, caption, refused;
    bool normalChecked = false;
    ASSERT_EQ(Cap().capture.mciMethod, 282) << "step by step at first";
    // Load, then Cancel: the program's list (and its method) stay.
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        choose(bcf);
        driver.Click(GetDlgItem(loop.window, 287));
        rows = Rows(loop.window);
        normalChecked = IsDlgButtonChecked(loop.window, 281) == BST_CHECKED;
        Snapshot("batch-settings", loop.window);
        char text[128] = {0};
        GetWindowTextA(loop.window, text, sizeof text);
        caption = text;
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    Command(kCmdBatchSettings);
    EXPECT_EQ(rows, "A|00:00:10:00|00:00:12:00|*" + out + "/a.avi\nB|00:00:20:00|00:00:22:00|" +
                        out + "/B.avi\n") << "the files' case is kept";
    EXPECT_EQ(caption, "Batch Settings - Total 2 task(s)");
    EXPECT_TRUE(Cap().tasks.empty());
    EXPECT_EQ(Cap().program.safeFrames, 0);
    EXPECT_TRUE(normalChecked) << "the list's method";
    EXPECT_EQ(Cap().capture.mciMethod, 282);

    // Load and OK; a damaged file is refused and leaves the list.
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        choose(bcf);
        driver.Click(GetDlgItem(loop.window, 287));
        choose(damaged);
        driver.OnModal([&](kn::ModalLoop& box) {
            refused = box.text;
            driver.Click(GetDlgItem(box.window, IDOK));
        });
        driver.Click(GetDlgItem(loop.window, 287));
        rows = Rows(loop.window);
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdBatchSettings);
    EXPECT_EQ(refused, "Unable to read file.");
    ASSERT_EQ(Cap().tasks.size(), 2u);
    EXPECT_EQ(Cap().tasks[1].file, out + "/B.avi");
    EXPECT_EQ(Cap().program.safeFrames, 3);
    EXPECT_EQ(Cap().capture.mciMethod, 281);

    // Save writes the list as it stands: the same bytes; Delete then drops
    // the selected row.
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        choose(saved);
        driver.Click(GetDlgItem(loop.window, 288));
        LVITEMA state{};
        state.stateMask = state.state = LVIS_SELECTED;
        SendDlgItemMessageA(loop.window, 290, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
        driver.Click(GetDlgItem(loop.window, 285));
        rows = Rows(loop.window);
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdBatchSettings);
    std::ifstream in(saved, std::ios::binary);
    const std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(rows, "B|00:00:20:00|00:00:22:00|" + out + "/B.avi\n");
    ASSERT_EQ(Cap().tasks.size(), 1u);
    EXPECT_EQ(Cap().tasks[0].reel, "B");
}

TEST_F(CapDeskDeckTest, ASortedListIsSavedInItsRowsOrderAndOkSortsByReel) {
    StartWithDeck();
    BatchFile file;
    const char* reels[] = {"b", "A", "a"};
    const char* names[] = {"/c.avi", "/B.avi", "/a.avi"};
    for (int i = 0; i < 3; ++i) {
        BatchTask t;
        t.markIn = MakeTimeCode(0, 0, 10 + 10 * i, 0);
        t.markOut = MakeTimeCode(0, 0, 12 + 10 * i, 0);
        t.file = out + names[i];
        t.reel = reels[i];
        file.tasks.push_back(t);
    }
    const std::vector<uint8_t> bytes = WriteBatchFile(file);
    const std::string bcf = out + "/list.bcf", saved = out + "/sorted.bcf";
    std::ofstream(bcf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    auto choose = [&](const std::string& path) {
        driver.OnModal([&, path](kn::ModalLoop& box) {
            driver.PumpUntilIdle();
            SetDlgItemTextA(box.window, edt1, path.c_str());
            driver.Click(GetDlgItem(box.window, IDOK));
        });
    };
    auto clickColumn = [](HWND dialog, int column) {
        NMLISTVIEW n{};
        n.hdr.hwndFrom = GetDlgItem(dialog, 290);
        n.hdr.idFrom = 290;
        n.hdr.code = LVN_COLUMNCLICK;
        n.iItem = -1;
        n.iSubItem = column;
        SendMessageA(dialog, WM_NOTIFY, 290, reinterpret_cast<LPARAM>(&n));
    };
    std::string byFile;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        choose(bcf);
        driver.Click(GetDlgItem(loop.window, 287));
        clickColumn(loop.window, 3);
        byFile = Rows(loop.window);
        choose(saved);
        driver.Click(GetDlgItem(loop.window, 288));
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdBatchSettings);
    EXPECT_EQ(byFile, "a|00:00:30:00|00:00:32:00|" + out + "/a.avi\nA|00:00:20:00|00:00:22:00|" + out +
                          "/B.avi\nb|00:00:10:00|00:00:12:00|" + out + "/c.avi\n");
    // The saved file holds the rows' order.
    std::ifstream in(saved, std::ios::binary);
    const std::vector<uint8_t> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BatchFile read;
    ASSERT_TRUE(ReadBatchFile(back, 30, 0, &read));
    ASSERT_EQ(read.tasks.size(), 3u);
    EXPECT_EQ(read.tasks[0].file, out + "/a.avi");
    EXPECT_EQ(read.tasks[1].file, out + "/B.avi");
    EXPECT_EQ(read.tasks[2].file, out + "/c.avi");
    // OK keeps the list sorted by reel (then mark in): A 20, a 30, b 10.
    ASSERT_EQ(Cap().tasks.size(), 3u);
    EXPECT_EQ(Cap().tasks[0].reel, "A");
    EXPECT_EQ(Cap().tasks[1].reel, "a");
    EXPECT_EQ(Cap().tasks[2].reel, "b");
}

// F3 and F4 mark from the running deck inside Batch Settings: F3, F4, F4,
// F4 gives three ranges, each starting where the one before ended, with
// numbered files; Add checks the fields, Update rewrites a row, Cancel
// brings back the list and the counter.
TEST_F(CapDeskDeckTest, BatchSettingsMarksFromTheDeckWithF3AndF4AndChecksWhatIsAdded) {
    StartWithDeck();
    Cap().capture.frameRate = 30;
    Command(kCmdPlay);
    Wait(2000);
    const int counter = GetNameCounter();
    std::string rows, afterAdd, afterUpdate, refused;
    std::vector<BatchTask> marked;
    auto field = [](HWND d, int id, const char* text) { SetDlgItemTextA(d, id, text); };
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        SetFocus(GetDlgItem(loop.window, 290));
        driver.KeyDown(VK_F3);
        driver.KeyUp(VK_F3);
        driver.PumpUntilIdle();
        for (int i = 0; i < 3; ++i) {
            Wait(1000);
            driver.KeyDown(VK_F4);
            driver.KeyUp(VK_F4);
            driver.PumpUntilIdle();
        }
        rows = Rows(loop.window);
        // A task whose mark in is not before its mark out is refused.
        for (int id : {5000, 5001, 5002, 5003})
            field(loop.window, id, "00");
        for (int id : {5011, 5012, 5013, 5014})
            field(loop.window, id, "00");
        field(loop.window, 6620, "extra");
        driver.OnModal([&](kn::ModalLoop& box) {
            refused = box.text;
            driver.Click(GetDlgItem(box.window, IDOK));
        });
        driver.Click(GetDlgItem(loop.window, 283));
        // A good one is added at the end.
        field(loop.window, 5012, "05");
        field(loop.window, 6624, "Extra reel");
        driver.Click(GetDlgItem(loop.window, 283));
        afterAdd = Rows(loop.window);
        // Update: the selected row takes the fields.
        LVITEMA state{};
        state.stateMask = state.state = LVIS_SELECTED;
        SendDlgItemMessageA(loop.window, 290, LVM_SETITEMSTATE, 3, reinterpret_cast<LPARAM>(&state));
        driver.PumpUntilIdle();
        field(loop.window, 6624, "Changed");
        driver.Click(GetDlgItem(loop.window, 284));
        afterUpdate = Rows(loop.window);
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    Command(kCmdBatchSettings);
    EXPECT_EQ(refused, "The Mark In value must be smaller than the Mark Out value.");
    // Three ranges end to end, about a second each.
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = rows.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(rows.substr(at, next - at));
    ASSERT_EQ(lines.size(), 3u) << rows;
    auto cell = [](const std::string& line, int n) {
        size_t at = 0;
        for (int i = 0; i < n; ++i)
            at = line.find('|', at) + 1;
        return line.substr(at, line.find('|', at) - at);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(cell(lines[i], 0), Cap().program.reelReelName);
        if (i)
            EXPECT_EQ(cell(lines[i], 1), cell(lines[i - 1], 2)) << "each range starts where the last ended";
        // Numbered names, one after another.
        const std::string name = cell(lines[i], 3);
        ASSERT_GE(name.size(), 13u);
        EXPECT_EQ(name.substr(name.size() - 13, 5), "/vide") << name;
        EXPECT_EQ(std::stoi(name.substr(name.size() - 8, 4)),
                  std::stoi(cell(lines[0], 3).substr(cell(lines[0], 3).size() - 8, 4)) + static_cast<int>(i));
    }
    EXPECT_NE(cell(lines[0], 1), cell(lines[0], 2));
    EXPECT_EQ(std::count(afterAdd.begin(), afterAdd.end(), '\n'), 4);
    EXPECT_NE(afterAdd.find("Extra reel|00:00:00:00|00:05:00:00|"), std::string::npos) << afterAdd;
    EXPECT_NE(afterUpdate.find("Changed|00:00:00:00|00:05:00:00|"), std::string::npos) << afterUpdate;
    EXPECT_EQ(afterUpdate.find("Extra reel"), std::string::npos) << "the row was replaced";
    // Cancel: nothing of it stays, and the counter is as it was.
    EXPECT_TRUE(Cap().tasks.empty());
    EXPECT_EQ(GetNameCounter(), counter);
    // Outside the dialog F3 is not taken by it.
    const uint32_t before = Cap().capture.markIn;
    driver.KeyDown(VK_F3);
    driver.KeyUp(VK_F3);
    driver.PumpUntilIdle();
    EXPECT_EQ(Cap().capture.markIn, before);
}

// A PAL project of two clips on two tapes, written by the project files'
// test writer: the list takes each clip's start on its tape and its length,
// counted at the project's 25 frames a second (the deck runs at 30). The
// open dialog shows the subject and description of a batch file or a
// project selected in it.
TEST_F(CapDeskDeckTest, BatchSettingsImportsAProjectsClipsAtTheProjectsRate) {
    using namespace dvptest;
    StartWithDeck();
    ASSERT_EQ(Cap().deck.rate, 30);
    const std::string one = out + "/Clip One.avi", two = out + "/clip2.avi";
    auto video = [](const std::string& path) {
        return Cat({Record(452).Text(4, path).U32(268, 1).U32(332, 40).U32(376, 1),
                    Record(40).U32(0, 40).U32(4, 32).U32(8, 24).U16(12, 1).U16(14, 24)});
    };
    auto name = [](const std::string& text) {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        return b;
    };
    const Item first{ItemRecord(196, 6, 1).Time(8, 0, 0, 0, 0).Time(16, 0, 0, 4, 0).Time(68, 0, 0, 10, 0)};
    const Item second{ItemRecord(196, 6, 2).Time(8, 0, 0, 1, 0).Time(16, 0, 0, 2, 12).Time(68, 0, 1, 0, 5)};
    const Item title{ItemRecord(196, 11).Time(16, 0, 0, 3, 0)};
    const Node project = Form({
        Header(0x50000),
        Info(std::string("PAL clips"), std::string("Two tapes")),
        List("veds", {Chunk("proj", ProjectRecord(40, {{0, 3}}, 25).Text(0, "pal"))}),
        Tracks({{first, title, second}}),
        List("sfil", {Chunk("vioh", Record(28).U32(0, 28).U16(4, 64).U16(6, 2)),
                      Chunk("idav", Cat({Le16(1), Le16(2)})), Chunk("szav", Cat({Le16(492), Le16(492)})),
                      Chunk("dtav", video(one)), Chunk("reel", name("Tape A")), Chunk("dtav", video(two)),
                      Chunk("reel", name("Tape B"))}),
    });
    const std::string dvp = out + "/my.clip.dvp";
    WriteFile(dvp, Serialize(project));
    const std::string damaged = out + "/short.dvp";
    Bytes cut = Serialize(project);
    cut.resize(cut.size() / 2);
    WriteFile(damaged, cut);
    WriteFile(out + "/junk.dvp", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'j', 'e', 'c', 't'});
    // A list whose name has ".dvp" inside it is still a list.
    BatchFile list;
    BatchTask t;
    t.markIn = MakeTimeCode(0, 0, 1, 0);
    t.markOut = MakeTimeCode(0, 0, 2, 0);
    t.file = out + "/listed.avi";
    t.reel = "L";
    list.tasks.push_back(t);
    const std::vector<uint8_t> bytes = WriteBatchFile(list);
    const std::string bcf = out + "/a.dvp.bcf";
    std::ofstream(bcf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    auto choose = [&](const std::string& path) {
        driver.OnModal([&, path](kn::ModalLoop& box) {
            driver.PumpUntilIdle();
            SetDlgItemTextA(box.window, edt1, path.c_str());
            driver.Click(GetDlgItem(box.window, IDOK));
        });
    };
    // The open dialog shows the subject and description of the file
    // selected in its list.
    auto control = [](HWND dialog, int id) {
        HWND found = nullptr;
        std::pair<int, HWND*> want{id, &found};
        EnumChildWindows(
            dialog,
            [](HWND w, LPARAM p) -> BOOL {
                auto* want = reinterpret_cast<std::pair<int, HWND*>*>(p);
                if (GetDlgCtrlID(w) != want->first)
                    return TRUE;
                *want->second = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&want));
        return found;
    };
    auto text = [](HWND w) {
        char t[600] = {0};
        GetWindowTextA(w, t, sizeof t);
        return std::string(t);
    };
    std::vector<std::string> previews;
    auto preview = [&](const std::vector<std::string>& names, int type) {
        driver.OnModal([&, names, type](kn::ModalLoop& box) {
            driver.PumpUntilIdle();
            HWND types = GetDlgItem(box.window, cmb1);
            SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
            SendMessageA(box.window, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
            driver.PumpUntilIdle();
            HWND list = GetDlgItem(box.window, lst1);
            for (const std::string& name : names) {
                LRESULT at = -1;
                const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
                std::string seen;
                for (LRESULT i = 0; i < count; ++i) {
                    char entry[300] = {0};
                    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
                    seen += std::string(entry) + ",";
                    if (name == entry)
                        at = i;
                }
                ASSERT_GE(at, 0) << name << " not among " << seen;
                SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
                SendMessageA(box.window, WM_COMMAND, MAKEWPARAM(lst1, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
                previews.push_back(text(control(box.window, 1153)) + "|" + text(control(box.window, 1154)));
            }
            driver.Click(GetDlgItem(box.window, IDCANCEL));
        });
    };
    const std::string subject(129, 's');
    std::string imported, afterDamaged, listed, refused;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        choose(bcf);
        driver.Click(GetDlgItem(loop.window, 287));
        listed = Rows(loop.window);
        // Saved with a subject of 129 characters (one more is not taken)
        // and a description.
        driver.OnModal([&](kn::ModalLoop& box) {
            driver.PumpUntilIdle();
            SetWindowTextA(control(box.window, 1153), (subject + "x").c_str());
            SetWindowTextA(control(box.window, 1154), "About the list");
            SetDlgItemTextA(box.window, edt1, (out + "/described").c_str());
            driver.Click(GetDlgItem(box.window, IDOK));
        });
        driver.Click(GetDlgItem(loop.window, 288));
        preview({"described.bcf"}, 0);
        driver.Click(GetDlgItem(loop.window, 287));
        preview({"my.clip.dvp", "junk.dvp"}, 1);
        driver.Click(GetDlgItem(loop.window, 287));
        choose(dvp);
        driver.Click(GetDlgItem(loop.window, 287));
        imported = Rows(loop.window);
        choose(damaged);
        driver.OnModal([&](kn::ModalLoop& box) {
            refused = box.text;
            driver.Click(GetDlgItem(box.window, IDOK));
        });
        driver.Click(GetDlgItem(loop.window, 287));
        afterDamaged = Rows(loop.window);
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    Command(kCmdBatchSettings);
    EXPECT_EQ(imported, "Tape A|00:00:10:00|00:00:14:00|" + one + "\nTape B|00:01:00:05|00:01:01:17|" + two + "\n")
        << "4 s and 37 frames at 25 a second; the title is no clip";
    EXPECT_EQ(refused, "Unable to read file.");
    EXPECT_EQ(afterDamaged, imported) << "a damaged project leaves the list";
    EXPECT_EQ(listed, "L|00:00:01:00|00:00:02:00|" + out + "/listed.avi\n");
    EXPECT_EQ(previews, (std::vector<std::string>{subject + "|About the list", "PAL clips|Two tapes", "|"}));
}

// Over the deck the shuttle reaches ±20: position 20 pauses the deck and
// shuttles it at speed 20 (the plug-in's "HS+31"); letting go plays and
// pauses it, so that it rests where it got to. It is playing at first.
TEST_F(CapDeskDeckTest, TheShuttleDrivesTheDeck) {
    StartWithDeck();
    CVCapShuttleBar& bar = Frame()->m_wndShuttleBar;
    HWND slider = GetDlgItem(bar.m_hWnd, kCmdShuttle);
    EXPECT_EQ(SendMessage(slider, TBM_GETRANGEMIN, 0, 0), -20);
    EXPECT_EQ(SendMessage(slider, TBM_GETRANGEMAX, 0, 0), 20);
    EXPECT_TRUE(IsWindowEnabled(slider)) << "the deck can shuttle";
    Command(kCmdPlay);
    Sent();
    struct Case {
        UINT code;
        int position;
        const char* first;  // sent first
        const char* then;   // and after it
    } cases[] = {
        {TB_THUMBTRACK, 20, "PS\r", "HS+31\r"},
        {TB_THUMBTRACK, -10, "PS\r", "HS-15\r"},
        {TB_ENDTRACK, 0, "PY\r", "PS\r"},
    };
    for (const Case& c : cases) {
        bar.SendMessage(WM_HSCROLL, MAKEWPARAM(c.code, static_cast<WORD>(c.position)), reinterpret_cast<LPARAM>(slider));
        driver.PumpUntilIdle();
        const std::string sent = Sent();
        const size_t first = sent.find(c.first);
        ASSERT_NE(first, std::string::npos) << c.position << ": " << sent;
        EXPECT_NE(sent.find(c.then, first + 1), std::string::npos) << c.position << ": " << sent;
    }
    EXPECT_EQ(SendMessage(slider, TBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(Cap().transportState, kCmdPause);
}

// With ReelDontShow 0, Mark Out while the deck plays asks for the defaults
// first: a reel name over 50 characters is cut with a message when its edit
// is left, an empty file name is refused, and a file of the chosen name is
// left as it is. Ticking "do not show" ends the asking.
TEST_F(CapDeskDeckTest, MarkOutWhilePlayingAsksForTheReelFirst) {
    Preset(kSecMain, "ReelDontShow", 0);
    StartWithDeck();
    const std::string keep = out + "/keep" + Cap().extension;  // the driver's extension
    std::ofstream(keep) << "mine";
    Command(kCmdPlay);
    Wait(1000);
    Command(kCmdMarkIn);
    Wait(1000);
    auto text = [](HWND d, int id) {
        char t[512] = {0};
        GetDlgItemTextA(d, id, t, sizeof t);
        return std::string(t);
    };
    int shown = 0;
    const size_t boxes = driver.MessageBoxes().size();
    driver.OnModal([&](kn::ModalLoop& loop) {
        ++shown;
        HWND d = loop.window;
        EXPECT_EQ(text(d, 292), "(Untitle)");
        EXPECT_EQ(text(d, 293), "video");
        EXPECT_EQ(IsDlgButtonChecked(d, 295), static_cast<UINT>(BST_UNCHECKED));
        SetDlgItemTextA(d, 292, std::string(60, 'R').c_str());
        SetFocus(GetDlgItem(d, 293));  // leaves the reel edit
        driver.PumpUntilIdle();
        EXPECT_EQ(text(d, 292), std::string(50, 'R'));
        SetDlgItemTextA(d, 293, "");
        driver.Click(GetDlgItem(d, IDOK));
        EXPECT_TRUE(IsWindow(d)) << "a bad name keeps the dialog";
        SetDlgItemTextA(d, 293, (out + "/keep").c_str());
        CheckDlgButton(d, 295, BST_CHECKED);
        driver.Click(GetDlgItem(d, IDOK));
    });
    Command(kCmdMarkOut);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 2);
    EXPECT_EQ(driver.MessageBoxes()[boxes].text, "The specified file name or reel name length is too long.");
    EXPECT_EQ(driver.MessageBoxes()[boxes + 1].text, "Invalid file path.");
    ASSERT_EQ(Cap().tasks.size(), 1u);
    EXPECT_EQ(Cap().tasks[0].reel, std::string(49, 'r'));
    EXPECT_EQ(FolderOfPath(Cap().tasks[0].file), out);
    EXPECT_EQ(NameOfPath(Cap().tasks[0].file).substr(0, 4), "keep");
    std::ifstream in(keep);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine") << "the existing file is kept";
    EXPECT_EQ(Cap().program.reelDontShow, 1);
    Wait(500);
    Command(kCmdMarkOut);
    EXPECT_EQ(shown, 1) << "not asked again";
    EXPECT_EQ(Cap().tasks.size(), 2u);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

// Go To shows the deck's time code in four fields; typing corrects each
// field (the old value back for a negative number, "00" for other text,
// the field's limit, the deck's rate for frames) and moves on after two
// digits; the up-down sets the field with the focus; OK moves the deck
// there and plays.
TEST_F(CapDeskDeckTest, GoToMovesTheDeckToATypedTimeCode) {
    StartWithDeck();
    Command(kCmdPlay);
    Wait(2000);
    Command(kCmdPause);
    const long at = deck_->Position();
    Sent();
    auto text = [](HWND d, int id) {
        char t[16] = {0};
        GetDlgItemTextA(d, id, t, sizeof t);
        return std::string(t);
    };
    bool shown = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        shown = true;
        HWND d = loop.window;
        const TimeCodeFields now = SplitTimeCode(FramesToTimeCode(at, 30, 0));
        EXPECT_EQ(text(d, 5002), TwoDigits(now.seconds));
        EXPECT_NEAR(std::stoi(text(d, 5003)), now.frames, 3);
        EXPECT_EQ(GetFocus(), GetDlgItem(d, 5000));
        struct Step {
            int id;
            const char* typed;
            const char* shows;
            int focus;  // the field with the focus after it
        } steps[] = {
            {5000, "1", "1", 5000},  {5000, "01", "01", 5001}, {5001, "75", "59", 5002}, {5001, "-3", "59", 5001},
            {5002, "ab", "00", 5003}, {5003, "45", "29", 5000}, {5003, "5x", "5x", 5000},
        };
        for (const Step& s : steps) {
            SetFocus(GetDlgItem(d, s.id));
            SetDlgItemTextA(d, s.id, s.typed);
            driver.PumpUntilIdle();
            EXPECT_EQ(text(d, s.id), s.shows) << s.typed;
            EXPECT_EQ(GetFocus(), GetDlgItem(d, s.focus)) << s.typed;
        }
        // The up-down moves the field with the focus.
        SetFocus(GetDlgItem(d, 5002));
        SendMessageA(d, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 70), reinterpret_cast<LPARAM>(GetDlgItem(d, 5007)));
        EXPECT_EQ(text(d, 5002), "59") << "within its limit";
        for (int id : {5000, 5001, 5002, 5003})
            SetDlgItemTextA(d, id, "00");
        SetDlgItemTextA(d, 5002, "05");
        driver.Click(GetDlgItem(d, IDOK));
    });
    Command(kCmdGoTo);
    ASSERT_TRUE(shown);
    const std::string sent = Sent();
    const size_t go = sent.find("GT00:00:05:00\r");
    ASSERT_NE(go, std::string::npos) << sent;
    EXPECT_NE(sent.find("PY\r", go), std::string::npos) << sent;
    EXPECT_EQ(Cap().transportState, kCmdPlay);
    EXPECT_EQ(Cap().capture.markIn, MakeTimeCode(0, 0, 5, 0));
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

// Frame by frame at 30 from a 30-frame deck: the deck goes to the task's
// start less the safe frames and is stepped once a frame, the first step a
// go-to; the movie holds the deck's frames stepped to, in order, the task's
// length plus twice the safe frames (one-frame tasks too); popups 0 to 4
// and 6 and the main window are locked while it runs.
TEST_F(CapDeskBatchTest, StepByStepStepsTheDeckOnceAFrame) {
    Preset(kSecCapture, "MciMathod", 282);
    StartWithDeck();
    Cap().program.safeFrames = 2;
    Tasks({"A", "A"});
    Cap().tasks[1].markOut = Cap().tasks[1].markIn;  // a one-frame task
    bool mainEnabled = true;
    std::vector<int> greyed;
    auto watch = std::make_shared<AtDeckFrame>(deck_.get(), 30 * 5, [&] {
        HWND main = AfxGetMainWnd()->m_hWnd;
        mainEnabled = IsWindowEnabled(main) != FALSE;
        HMENU bar = GetMenu(main);
        for (int i = 0; i < GetMenuItemCount(bar); ++i)
            if (GetMenuState(bar, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED)
                greyed.push_back(i);
    }, false);
    kn::AddDueSource(watch);
    AnswerPromptsAndLog(0);
    Command(kCmdCaptureVideo);
    kn::RemoveDueSource(watch.get());
    const std::string sent = Sent();
    EXPECT_EQ(Count(sent, "JF\r"), 34u + 4u) << "the first step of each task is a go-to\n" << Log();
    EXPECT_NE(sent.find("GT00:00:04:28\r"), std::string::npos) << sent.substr(0, 200);
    EXPECT_NE(sent.find("GT00:00:08:28\r"), std::string::npos);
    EXPECT_NE(Log().find("Settings: In: 00:00:05:00, Out: 00:00:06:00, step by step.\r\n"), std::string::npos) << Log();
    struct Case {
        const char* file;
        size_t task;
        size_t frames;
        int64_t first;
    } cases[] = {{"task1.avi", 0, 31 + 4, 30 * 5 - 2}, {"task2.avi", 1, 1 + 4, 30 * 9 - 2}};
    for (const Case& c : cases) {
        std::vector<int64_t> numbers;
        std::string error;
        ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(out + "/" + c.file, &numbers, &error)) << error;
        ASSERT_EQ(numbers.size(), c.frames) << c.file;
        EXPECT_EQ(numbers.front(), c.first) << c.file;
        for (size_t i = 1; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << c.file << " at " << i;
        // The file ends with the task's mark in and reel.
        const std::vector<uint8_t> bytes = Bytes(out + "/" + c.file);
        ASSERT_GT(bytes.size(), 82u);
        const std::string tail(bytes.end() - 82, bytes.end());
        EXPECT_EQ(tail.substr(0, 19), std::string("ISMP\x10\0\0\0", 8) + (c.task ? "00:00:09:00" : "00:00:05:00"));
        EXPECT_EQ(tail.substr(24, 10), std::string("RLNM\x32\0\0\0" "A\0", 10));
        if (kntest::HaveTool("ffprobe")) {
            std::string counted;
            kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=nb_read_frames", "-of", "csv=p=0", out + "/" + c.file},
                            &counted);
            EXPECT_EQ(std::stoul(counted), c.frames) << c.file;
        }
        EXPECT_FALSE(Cap().tasks[c.task].recapture) << c.file;
    }
    ASSERT_TRUE(watch->Done());
    EXPECT_FALSE(mainEnabled);
    EXPECT_EQ(greyed, (std::vector<int>{0, 1, 2, 3, 4, 6}));
    HMENU bar = GetMenu(AfxGetMainWnd()->m_hWnd);
    for (int i : {0, 1, 2, 3, 4, 6})
        EXPECT_FALSE(GetMenuState(bar, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) << i;
    EXPECT_TRUE(IsWindowEnabled(AfxGetMainWnd()->m_hWnd));
}

// Esc while the frames of task 2 of 3 are stepped ends that task (no movie,
// the 5018 line and the user's stop in the log, the task flagged) and asks
// whether to cancel the rest: No goes on with task 3, Yes ends the run.
TEST_F(CapDeskBatchTest, EscInAStepByStepTaskAsksAboutTheRest) {
    Preset(kSecCapture, "MciMathod", 282);
    StartWithDeck();
    struct Case {
        int answer;
        bool third;  // task 3 captured
    } cases[] = {{IDNO, true}, {IDYES, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == IDNO ? "No" : "Yes");
        // The deck starts before the tasks, so that it reaches task 2 only in task 2.
        Command(kCmdBegin);
        Wait(5000);
        ASSERT_LT(deck_->Position(), 30 * 5);
        Cap().tasks.clear();
        Tasks({"A", "A", "A"});
        std::error_code ec;
        for (int i = 1; i <= 3; ++i)
            fs::remove(out + "/task" + std::to_string(i) + ".avi", ec);
        auto esc = std::make_shared<AtDeckFrame>(deck_.get(), 30 * 9 + 5, [] {
            PostMessageA(AfxGetMainWnd()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
        }, false);
        const std::string asked = RunPressingEsc(esc, c.answer);
        ASSERT_TRUE(esc->Done());
        EXPECT_EQ(asked, "The current task has been suspended. Do you want to cancel all the remaining tasks?");
        EXPECT_TRUE(fs::exists(out + "/task1.avi"));
        EXPECT_FALSE(fs::exists(out + "/task2.avi"));
        EXPECT_EQ(fs::exists(out + "/task3.avi"), c.third);
        EXPECT_TRUE(Cap().tasks[1].recapture);
        const std::string log = Log();
        EXPECT_NE(log.find("Message: Unable to continue capturing.\r\nMessage: Stopped by the user.\r\n"),
                  std::string::npos) << log;
        EXPECT_EQ(log.find("task3.avi") != std::string::npos, c.third) << log;
    }
}

// Esc while task 2 of 3 is captured at normal speed ends its take early
// (what was taken is kept) and asks whether to cancel the rest: No goes
// on with task 3, Yes ends the run; the log says the user stopped it.
TEST_F(CapDeskBatchTest, EscInANormalSpeedTaskEndsItsTakeAndAsksAboutTheRest) {
    StartWithDeck();
    struct Case {
        int answer;
        bool third;  // task 3 captured
    } cases[] = {{IDNO, true}, {IDYES, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == IDNO ? "No" : "Yes");
        Cap().tasks.clear();
        Tasks({"A", "A", "A"}, 2);
        std::error_code ec;
        for (int i = 1; i <= 3; ++i)
            fs::remove(out + "/task" + std::to_string(i) + ".avi", ec);
        // Task 2 runs from 9 s to 11 s: Esc a second into its take (the
        // deck passes there before the take too).
        auto esc = std::make_shared<AtDeckFrame>(
            deck_.get(), 30 * 10, [] { PostMessageA(AfxGetMainWnd()->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0); }, true,
            [] { return Cap().capturing; });
        const std::string asked = RunPressingEsc(esc, c.answer);
        ASSERT_TRUE(esc->Done());
        EXPECT_EQ(asked, "The current task has been suspended. Do you want to cancel all the remaining tasks?")
            << Log();
        std::vector<int64_t> first, second;
        std::string error;
        ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(out + "/task1.avi", &first, &error)) << error;
        ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(out + "/task2.avi", &second, &error)) << error;
        EXPECT_LT(second.size() * 2, first.size()) << "task 2 ended early, its frames kept";
        EXPECT_EQ(fs::exists(out + "/task3.avi"), c.third);
        const std::string log = Log();
        EXPECT_NE(log.find("task2.avi"), std::string::npos) << log;
        EXPECT_NE(log.find("Message: Stopped by the user.\r\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("task3.avi") != std::string::npos, c.third) << log;
    }
}

// Step by step with sound: the deck plays the task's range once while the
// sound is recorded, then its frames are stepped; the movie holds both, of
// the same length. With no sound system the movie is video only and the
// log says why.
TEST_F(CapDeskBatchTest, StepByStepRecordsTheTasksSoundFirst) {
    Preset(kSecCapture, "MciMathod", 282);
    Preset(kSecCapture, "Source", kAudioCapture);
    StartWithDeck();
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    const char* was = std::getenv("KINOVIA_AUDIO");
    const std::string audioWas = was ? was : "";
    struct Case {
        const char* audio;
        bool sound;
    } cases[] = {{"null", true}, {"none", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audio);
        setenv("KINOVIA_AUDIO", c.audio, 1);
        Cap().tasks.clear();
        Tasks({"A"});
        std::error_code ec;
        fs::remove(out + "/task1.avi", ec);
        Sent();
        AnswerPromptsAndLog(0);
        Command(kCmdCaptureVideo);
        const std::string sent = Sent();
        std::string streams;
        kntest::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration,sample_rate", "-of",
                         "csv=p=0", out + "/task1.avi"},
                        &streams);
        std::vector<int64_t> numbers;
        std::string error;
        ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(out + "/task1.avi", &numbers, &error)) << error;
        EXPECT_EQ(numbers.size(), 31u + 2u * static_cast<unsigned>(Cap().program.safeFrames));
        const size_t play = sent.find("PY\r"), step = sent.find("JF\r");
        const std::string log = Log();
        if (c.sound) {
            // "video,<seconds>" and "audio,<sample rate>"; the sound decoded
            // to 8-bit mono, a byte a sample.
            double video = 0, rate = 0;
            std::istringstream lines(streams);
            for (std::string line; std::getline(lines, line);) {
                const size_t comma = line.find(',');
                const double value = comma == std::string::npos ? 0 : std::atof(line.c_str() + comma + 1);
                (line.rfind("video", 0) == 0 ? video : rate) = value;
            }
            std::string samples;
            kntest::RunTool({"ffmpeg", "-v", "error", "-i", out + "/task1.avi", "-map", "0:a", "-ac", "1", "-f", "u8",
                             "-"},
                            &samples);
            ASSERT_GT(rate, 0.0) << streams;
            EXPECT_NEAR(static_cast<double>(samples.size()), rate * video, rate * 0.01) << streams;
            const size_t sounding = static_cast<size_t>(
                std::count_if(samples.begin(), samples.end(), [](char b) { return static_cast<uint8_t>(b) != 0x80; }));
            EXPECT_GT(sounding * 2, samples.size()) << "the device's tone, not silence";
            ASSERT_NE(play, std::string::npos) << "the range is played for its sound";
            EXPECT_LT(play, step) << "before its frames are stepped";
            EXPECT_EQ(log.find("Unable to capture audio data."), std::string::npos) << log;
        } else {
            EXPECT_EQ(streams.find("audio"), std::string::npos) << streams;
            EXPECT_EQ(play, std::string::npos);
            EXPECT_NE(log.find("Message: Unable to capture audio data.\r\n"), std::string::npos) << log;
        }
        EXPECT_FALSE(Cap().tasks[0].recapture) << log;
    }
    if (was)
        setenv("KINOVIA_AUDIO", audioWas.c_str(), 1);
    else
        unsetenv("KINOVIA_AUDIO");
}

// With tool tips on, a Batch Settings button shows its tip just below the
// cursor; it stays while the cursor is on the button and goes at the first
// check after the cursor has left it.
TEST_F(CapDeskDeckTest, BatchSettingsButtonsShowTheirTips) {
    StartWithDeck();
    std::string text;
    POINT cursor{};
    RECT placed{};
    bool stayed = false, gone = false;
    driver.OnModal([&](kn::ModalLoop& box) {
        driver.PumpUntilIdle();
        HWND add = GetDlgItem(box.window, 283);
        RECT r{};
        GetClientRect(add, &r);
        driver.MouseMove(add, r.right / 2, r.bottom / 2);
        driver.PumpUntilIdle();
        HWND tip = FindWindowExA(box.window, nullptr, "CVCapTipWnd", nullptr);
        if (tip && IsWindowVisible(tip)) {
            char t[64] = {0};
            GetWindowTextA(tip, t, sizeof t);
            text = t;
            GetCursorPos(&cursor);
            GetWindowRect(tip, &placed);
            Snapshot("batch-settings-tip", box.window);
            driver.Advance(600);
            stayed = IsWindowVisible(tip) != FALSE;
            driver.MouseMove(box.window, 4, 4);
            driver.Advance(600);
            gone = !IsWindowVisible(tip);
        }
        driver.Click(GetDlgItem(box.window, IDCANCEL));
    });
    Command(kCmdBatchSettings);
    EXPECT_EQ(text, "Add a Task");
    EXPECT_EQ(placed.left, cursor.x);
    EXPECT_GT(placed.top, cursor.y) << "below the cursor";
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(gone);
}

// The safe frames field takes two digits and, at OK, a number from 0 to 99:
// anything else names the range and keeps the dialog open on the field.
TEST_F(CapDeskDeckTest, BatchSettingsRefusesSafeFramesOutsideTheirRange) {
    StartWithDeck();
    Cap().program.safeFrames = 4;
    int limit = 0;
    bool stayed = false, focused = false;
    const size_t boxes = driver.MessageBoxes().size();
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.PumpUntilIdle();
        HWND safe = GetDlgItem(loop.window, 296);
        limit = static_cast<int>(SendMessageA(safe, EM_GETLIMITTEXT, 0, 0));
        SetWindowTextA(safe, "-1");
        driver.Click(GetDlgItem(loop.window, IDOK));
        stayed = IsWindow(loop.window) && IsWindowVisible(loop.window);
        focused = GetFocus() == safe;
        SetWindowTextA(safe, "12");
        driver.Click(GetDlgItem(loop.window, IDOK));
    });
    Command(kCmdBatchSettings);
    EXPECT_EQ(limit, 2);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(focused);
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(driver.MessageBoxes().back().text, "Invalid number or outside the value range. (0..99)");
    EXPECT_EQ(Cap().program.safeFrames, 12);
}
