// The device manager with the two deck plug-ins (and two broken ones) in a
// program folder of the test's own: the scan, loading by name and by the
// saved choice, the selection dialog, the calls it passes on, and the
// callbacks a plug-in makes on a thread of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/devices/firewire/DvFileDeck.h"
#include "platform/devices/firewire/TestDvFile.h"
#include "platform/devices/serial/VlanDeck.h"
#include "platform/directshow/capture/DvCapture.h"
#include "platform/kernel/Profile.h"
#include "platform/kernel/Threads.h"
#include "platform/suite/zdevmgr/ZDevMgr.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The thread id is kept beside the code so a test can tell on which thread the manager delivered
// the callback, not just that it did.
struct Call {
    int code;
    DWORD thread;
};

// The host callback is a plain function pointer with no context argument, so its calls are
// collected in a global that SetUp empties before each test. There is no lock: that relies on the
// manager delivering on the thread that called zdevInit, which is the test's thread.
std::vector<Call> g_calls;

int32_t HostCallback(int32_t code) {
    g_calls.push_back({code, GetCurrentThreadId()});
    return 0;
}

class ZDevMgrTest : public ::testing::Test {
protected:
    // Builds a fresh program folder with four modules in device_plug, two real and two broken, so
    // the scan has something to reject. The simulated deck is opened and its path put into
    // KINOVIA_COM2 before a test calls zdevInit.
    void SetUp() override {
        g_calls.clear();
        program_ = kntest::ScratchFolder("program");
        const fs::path plugins = fs::path(program_) / "device_plug";
        fs::create_directories(plugins);
        for (const char* name : {"deckserial.dev", "dvdevicectl.dev"})
            fs::copy_file(fs::path(kntest::TreeFolder()) / "device_plug" / name, plugins / name);
        for (const char* name : {"zdev_noentry.dev", "zdev_longtext.dev"})
            fs::copy_file(fs::path(kntest::TestBinFolder()) / "zdevmgr_plugins" / name, plugins / name);
        std::string error;
        deck_ = kn::devices::VlanDeck::Open({}, &error);
        ASSERT_TRUE(deck_) << error;
        setenv("KINOVIA_COM2", deck_->SlavePath().c_str(), 1);
    }
    // Runs after each test, also after those that stopped the manager themselves, so a second
    // zdevUninit has to be harmless. The fixture's members are destroyed later, which means the
    // deck still exists while the plug-in shuts down.
    void TearDown() override { zdevUninit(); }
    // An empty plugin name makes zdevInit fall back on the choice saved in quarro32.ini; a name
    // given here takes its place. The program folder is passed with a trailing backslash, and
    // snprintf cuts texts to the size of the record's fields.
    DEVMGRINITREC Rec(const char* plugin = "") {
        DEVMGRINITREC rec{};
        rec.owner = nullptr;
        std::snprintf(rec.programFolder, sizeof rec.programFolder, "%s\\", program_.c_str());
        std::snprintf(rec.iniFile, sizeof rec.iniFile, "quarro32.ini");
        std::snprintf(rec.plugin, sizeof rec.plugin, "%s", plugin);
        rec.callback = &HostCallback;
        return rec;
    }
    // The list entry of the selection dialog with this text.
    static int Entry(HWND dialog, const char* text) {
        // A start index of -1 searches the whole list from the top. The result is LB_ERR (-1) when
        // no entry has the text, and passing that on to LB_SETCURSEL would clear the selection.
        return static_cast<int>(SendDlgItemMessage(dialog, 1001, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(text)));
    }

    kn::TestDriver driver_;
    std::string program_;
    std::unique_ptr<kn::devices::VlanDeck> deck_;
};

TEST_F(ZDevMgrTest, ScanListsTheDeckPluginsByTheirDescriptions) {
    std::string listed;
    for (const zdev::PluginEntry& e : zdev::ScanPlugins(program_ + "/device_plug"))
        listed += e.file + "|" + e.description + "\n";
    // Four modules lie in the folder but two are listed: zdev_noentry.dev lacks DevProc, and the
    // description of zdev_longtext.dev claims more bytes than it holds.
    EXPECT_EQ(listed, "deckserial.dev|V-LAN device control\n"
                      "dvdevicectl.dev|TI 1394 Device Control\n");
}

TEST(ZDevDescription, BlocksAreCheckedAgainstTheirSize) {
    // A good block is 7 bytes of tag, 2 of length and the text, so "abc" gives 12. Bytes after the
    // stated length are ignored (15 bytes, length 3), while a length of 4 with 3 bytes left or
    // half a length field fails. The explicit counts keep the zero bytes in the strings, and the
    // literals are split so that the hex escape does not swallow the letters of "abc".
    struct Case {
        std::string bytes;
        bool ok;
        std::string text;
    } cases[] = {
        {std::string("PLUG_IN\x03\x00" "abc", 12), true, "abc"},
        {std::string("PLUG_IN\x03\x00" "abcdef", 15), true, "abc"},
        {std::string("PLUG_IN\x00\x00", 9), true, ""},
        {std::string("PLUG_IN\x04\x00" "abc", 12), false, ""},
        {std::string("PLUG_IN\xFF\xFF" "abc", 12), false, ""},
        {std::string("PLUG_IN\x03", 8), false, ""},
        {std::string("PLUG_OUT\x03\x00" "abc", 13), false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string text = "unchanged";
        EXPECT_EQ(zdev::ReadDescription(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &text),
                  c.ok)
            << c.bytes.size();
        // The text is compared only on success; what a refused block leaves in it is not laid down
        // here.
        if (c.ok) {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST_F(ZDevMgrTest, NoChoiceRunsWithoutAPlugin) {
    DEVMGRINITREC rec = Rec();
    EXPECT_EQ(zdevInit(&rec), 1);
    EXPECT_EQ(zdevIsPluginSelected(), 0);
    EXPECT_EQ(zdevExecute(DEVCMD_PLAY, 0, 0), 0);
    // A name that is no plug-in fails.
    DEVMGRINITREC missing = Rec("nosuch.dev");
    // zdevInit is called again here without a zdevUninit in between, and a failed start must leave
    // no plug-in selected.
    EXPECT_EQ(zdevInit(&missing), 0);
    DEVMGRINITREC broken = Rec("zdev_noentry.dev");
    EXPECT_EQ(zdevInit(&broken), 0);
    EXPECT_EQ(zdevIsPluginSelected(), 0);
}

// Runs the whole set of calls twice, with two frame rates. The INI values are written before
// zdevInit so that the plug-in starts with them.
TEST_F(ZDevMgrTest, CallsReachThePlugin) {
    WritePrivateProfileString("MainSec", "TimeFormat", "0", "DeckserialDev.ini");
    WritePrivateProfileString("DEVICE_MANAGER", "TimeCodeOffset", "-5", "quarro32.ini");
    for (const char* rate : {"0", "45"}) {
        WritePrivateProfileString("MainSec", "FrameRate", rate, "DeckserialDev.ini");
        // The spelling differs from the file deckserial.dev on purpose: the name is matched
        // without regard to case.
        DEVMGRINITREC rec = Rec("DeckSerial.DEV");
        ASSERT_EQ(zdevInit(&rec), 1);
        EXPECT_EQ(zdevIsPluginSelected(), 1);
        // The rate goes through as the plug-in gave it.
        DEVINFOREC info{};
        EXPECT_EQ(zdevGetInfo(&info), 1);
        EXPECT_EQ(info.frameRate, std::atoi(rate));
        EXPECT_STREQ(info.name, "Sony D2 series");
        // The capability word has its top bit set and is negative as an int, hence the cast before
        // comparing it with the unsigned constant.
        EXPECT_EQ(static_cast<uint32_t>(zdevGetCapability(0)), 0xDEE78000u);
        // Starting at -7 proves that the query wrote the value: the 0 found afterwards is the
        // TimeFormat stored in the INI file above.
        int format = -7;
        EXPECT_EQ(zdevGetStatus(DEVQ_TIMECODE, &format), 0);
        EXPECT_EQ(format, 0);
        EXPECT_EQ(zdevGetStatus(DEVQ_TRANSPORT, nullptr), DEVST_STOPPED);
        EXPECT_EQ(zdevGetTimeCodeOffset(), -5);
        // The deck's log keeps growing, so its length is noted first and only what the shuttle
        // command adds is compared. The speed -20 goes out as "HS-31" and a carriage return, so
        // the plug-in converts the figure rather than passing it on.
        const size_t before = deck_->Received().size();
        EXPECT_EQ(zdevExecute(DEVCMD_SHUTTLE, -20, 0), 1);
        EXPECT_EQ(deck_->Received().substr(before), "HS-31\r");
        EXPECT_EQ(zdevExecute(DEVCMD_STOP, 0, 0), 1);
        int arrived = 1;
        EXPECT_EQ(zdevDeviceChange(&arrived), 1);
        DEVTRANSMITREC t{};
        EXPECT_EQ(zdevTransmit(&t), 1); // not a transmitting plug-in: nothing to do
        // Stopping in each round makes the next zdevInit load the plug-in afresh with the other
        // frame rate.
        zdevUninit();
        EXPECT_EQ(zdevIsPluginSelected(), 0);
    }
}

TEST_F(ZDevMgrTest, SelectionDialogOptionsApplyAndTheSavedChoice) {
    DEVMGRINITREC rec = Rec();
    ASSERT_EQ(zdevInit(&rec), 1);
    // The list: "(none)" and the two plug-ins; OK starts the chosen one.
    int entries = 0;
    // The handler has to be registered before zdevShowDlgSelectPlugin, because that call does not
    // return until the modal dialog is closed. The handler runs inside its loop and closes it with
    // a click.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        driver_.PumpUntilIdle();
        entries = static_cast<int>(SendDlgItemMessage(loop.window, 1001, LB_GETCOUNT, 0, 0));
        EXPECT_EQ(SendDlgItemMessage(loop.window, 1001, LB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(Entry(loop.window, "(none)"), 0);
        SendDlgItemMessage(loop.window, 1001, LB_SETCURSEL,
                           static_cast<WPARAM>(Entry(loop.window, "V-LAN device control")), 0);
        driver_.Click(GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(zdevShowDlgSelectPlugin(), 1);
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(zdevIsPluginSelected(), 1);
    char saved[64] = {};
    GetPrivateProfileString("DEVICE_MANAGER", "Plugin", "", saved, sizeof saved, "quarro32.ini");
    EXPECT_STREQ(saved, "deckserial.dev");

    // Options and Apply reach the highlighted plug-in; Cancel keeps it.
    const size_t before = deck_->Received().size();
    // Two handlers are queued: the first serves the selection dialog, the second the options
    // dialog that its click on Options opens. The second therefore runs in the middle of the
    // first, and Apply and Cancel are clicked after the options have been confirmed.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        driver_.PumpUntilIdle();
        EXPECT_EQ(SendDlgItemMessage(loop.window, 1001, LB_GETCURSEL, 0, 0), Entry(loop.window, "V-LAN device control"));
        driver_.Click(GetDlgItem(loop.window, 1002));
        driver_.Click(GetDlgItem(loop.window, 1003));
        driver_.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    driver_.OnModal([&](kn::ModalLoop& loop) {
        driver_.PumpUntilIdle();
        SetDlgItemText(loop.window, 503, "2000");
        driver_.Click(GetDlgItem(loop.window, IDOK));
    });
    // Cancel gives 0, yet the options were already applied: the 2000 entered in the options dialog
    // reached the deck as 00:00:02:00, two seconds.
    EXPECT_EQ(zdevShowDlgSelectPlugin(), 0);
    // (The plug-in's status timer may poll while the dialog is up.)
    EXPECT_NE(deck_->Received().substr(before).find("PR 00:00:02:00\r"), std::string::npos);
    EXPECT_EQ(zdevIsPluginSelected(), 1);

    // A restart loads the saved choice.
    zdevUninit();
    // With no name in the record the plug-in can only come from the Plugin key that OK wrote
    // earlier.
    DEVMGRINITREC again = Rec();
    ASSERT_EQ(zdevInit(&again), 1);
    EXPECT_EQ(zdevIsPluginSelected(), 1);
    EXPECT_EQ(static_cast<uint32_t>(zdevGetCapability(0)), 0xDEE78000u);

    // "(none)" unloads it and is saved too.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        driver_.PumpUntilIdle();
        SendDlgItemMessage(loop.window, 1001, LB_SETCURSEL, 0, 0);
        driver_.Click(GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(zdevShowDlgSelectPlugin(), 1);
    EXPECT_EQ(zdevIsPluginSelected(), 0);
    // The default "x" tells an empty saved value from a missing key: a missing key would return
    // "x", so "" shows that the choice of no plug-in was really written.
    GetPrivateProfileString("DEVICE_MANAGER", "Plugin", "x", saved, sizeof saved, "quarro32.ini");
    EXPECT_STREQ(saved, "");
}

// Options set on a plug-in that is not running yet (chosen in the same
// dialog) are the ones it starts with.
TEST_F(ZDevMgrTest, OptionsOfANewlyChosenPluginAreKept) {
    // The stored format is 1 and no plug-in is running, so the 0 expected at the end can only come
    // from the options dialog.
    WritePrivateProfileString("MainSec", "TimeFormat", "1", "DeckserialDev.ini");
    WritePrivateProfileString("DEVICE_MANAGER", "Plugin", "", "quarro32.ini");
    DEVMGRINITREC rec = Rec();
    ASSERT_EQ(zdevInit(&rec), 1);
    ASSERT_EQ(zdevIsPluginSelected(), 0);
    driver_.OnModal([&](kn::ModalLoop& loop) {
        driver_.PumpUntilIdle();
        SendDlgItemMessage(loop.window, 1001, LB_SETCURSEL,
                           static_cast<WPARAM>(Entry(loop.window, "V-LAN device control")), 0);
        // Options is clicked before OK, while the highlighted plug-in has not been started. OK
        // then has to start it without falling back on the old setting.
        driver_.Click(GetDlgItem(loop.window, 1002));
        driver_.Click(GetDlgItem(loop.window, IDOK));
    });
    driver_.OnModal([&](kn::ModalLoop& loop) {
        driver_.PumpUntilIdle();
        SendDlgItemMessage(loop.window, 505, CB_SETCURSEL, DEVTF_NTSC_NDF, 0);
        driver_.Click(GetDlgItem(loop.window, IDOK));
    });
    EXPECT_EQ(zdevShowDlgSelectPlugin(), 1);
    ASSERT_EQ(zdevIsPluginSelected(), 1);
    DEVINFOREC info{};
    ASSERT_NE(zdevGetInfo(&info), 0);
    EXPECT_EQ(info.timeFormat, DEVTF_NTSC_NDF);
    // The file is read after the manager has stopped, so the check covers what remains for the
    // next start, not just the running plug-in's state.
    zdevUninit();
    char saved[8] = {0};
    GetPrivateProfileString("MainSec", "TimeFormat", "", saved, sizeof saved, "DeckserialDev.ini");
    EXPECT_STREQ(saved, "0");
}

// Adds a simulated 1394 unit, backed by a DV file written for the test, to the serial fixture, and
// gives the tests a pointer to it for pulling and restoring the plug.
class ZDevMgrDvTest : public ZDevMgrTest {
protected:
    void SetUp() override {
        ZDevMgrTest::SetUp();
        const std::string dv = kntest::ScratchFolder("dv") + "/tape.dv";
        std::string error;
        ASSERT_TRUE(kn::devices::WriteTestDvFile(dv, 10, true, &error)) << error;
        // The variable must be set before DvUnits is called, since the simulated unit is looked up
        // in the list it returns. The pointer kept from that list is borrowed: the fixture does
        // not delete it.
        setenv("KINOVIA_1394", ("sim:" + dv).c_str(), 1);
        for (const auto& unit : kn::dshow::DvUnits())
            if (auto* d = dynamic_cast<kn::devices::DvFileDeck*>(unit.get()))
                dvDeck_ = d;
        ASSERT_NE(dvDeck_, nullptr);
    }
    void TearDown() override {
        // The manager is stopped first, while the variable still names the simulated unit the
        // plug-in was started with.
        ZDevMgrTest::TearDown();
        unsetenv("KINOVIA_1394");
    }
    kn::devices::DvFileDeck* dvDeck_ = nullptr;
};

TEST_F(ZDevMgrDvTest, OldNameLoadsTheDvPluginAndItsWatchThreadReportsOnTheOwnersThread) {
    HWND owner = CreateWindowEx(0, "STATIC", "owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                                nullptr);
    // No file of this name is in the folder. The start succeeds and the capability word differs
    // from the serial plug-in's, so the manager has put the DV plug-in in place of the old name.
    DEVMGRINITREC rec = Rec("rbdevctl.dev");
    rec.owner = owner;
    ASSERT_EQ(zdevInit(&rec), 1);
    EXPECT_EQ(static_cast<uint32_t>(zdevGetCapability(0)), 0xD6016000u);
    EXPECT_EQ(zdevGetStatus(DEVQ_TIMEFORMAT, nullptr), DEVTF_PAL);

    dvDeck_->Unplug();
    // The watch thread posts its report; it arrives when the owner's
    // thread handles its messages.
    for (int i = 0; i < 400 && g_calls.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        driver_.PumpUntilIdle();
    }
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].code, DEVCB_GONE);
    EXPECT_EQ(g_calls[0].thread, GetCurrentThreadId());
    dvDeck_->Plug();
    int arrived = 1;
    // No messages are pumped between this call and the check, so the callback for the returned
    // unit is made before zdevDeviceChange returns.
    EXPECT_EQ(zdevDeviceChange(&arrived), 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[1].code, DEVCB_BACK);
    // The manager goes before the window, so the plug-in does not outlive the owner it was given.
    zdevUninit();
    DestroyWindow(owner);
}

} // namespace
