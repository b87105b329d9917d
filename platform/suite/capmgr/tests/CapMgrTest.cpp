// The capture manager over test plug-ins in a plug-in folder the test lays
// out: loading and choosing, the host window, calls mapped onto the plug-in
// ids, errors into the suite's error record, manual capture and palettes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/Profile.h"
#include "platform/mm/AviFile.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/Dialogs.h"
#include "platform/user/TestDriver.h"
#include "platform/user/User.h"
#include "platform/user/controls/ListBox.h"
#include "tests/TestSupport.h"

namespace fs = std::filesystem;

// These tests run the capture manager through its exported calls and compare what it reports with
// what the test plug-ins recorded. The fixture lays out a plug-in folder, makes the manager's
// module seem to live beside it and creates a parent window; a test then calls Init, usually
// connects a driver, and works from there. State fetches the plug-in's own static record, which
// this struct maps, so its members must keep the order and types of the leading members in
// TestCap.cpp. The error record is shared by the tests and is reset wherever a leftover code could
// satisfy a check.
struct TestCapState {
    HWND parent;
    HWND window;
    DWORD style;
    CAPINITREC* init;
    LONG connected;
    LONG lastMode;
    int grabs;
    std::vector<PALETTEENTRY> palette;
    LONG code;
};

namespace {

// Set to 0 before each simulated click, so that a count of 1 proves the click arrived exactly
// once.
int clicks = 0;
// The host's own procedure while HostSubclass stands in for it; HostSubclass needs it for every
// message.
WNDPROC hostOld = nullptr;

// Counts the click and still passes every message on, so the host window goes on doing its own
// work underneath.
LRESULT CALLBACK HostSubclass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN)
        ++clicks;
    return CallWindowProcA(hostOld, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Null when the module is not loaded or lacks the export. The pointer leads into the module's
// static data, so the tests can also write through it, as the palette tests do.
TestCapState* State(const char* module) {
    HMODULE m = GetModuleHandleA(module);
    if (!m)
        return nullptr;
    auto get = reinterpret_cast<TestCapState* (*)()>(GetProcAddress(m, "TestCapGetState"));
    return get ? get() : nullptr;
}

class CapMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = kntest::ScratchFolder("capmgr");
        fs::create_directories(fs::path(folder_) / "capture_plug");
        for (const char* name : {"testcap_a.so", "testcap_b.so", "noentry.so"})
            fs::copy_file(fs::path(CAPMGR_TEST_PLUG) / name, fs::path(folder_) / "capture_plug" / name);
        // A file that cannot be loaded at all, next to noentry.so, which is a real module without
        // the plug-in entry point: the two ways a file can fail to be a plug-in.
        std::ofstream(fs::path(folder_) / "capture_plug" / "broken.so") << "not a module";
        // The manager searches beside its own module, which is found here by the address of one of
        // its functions. This has to happen before the first zvcCaptureInit, and TearDown takes it
        // back with a null folder.
        kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zvcCaptureInit)),
                                    folder_.c_str());
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "CapMgrTestParent";
        RegisterClassA(&wc);
        parent_ = CreateWindowExA(0, "CapMgrTestParent", "Capture", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 340,
                                  280, nullptr, nullptr, nullptr, nullptr);
        c32ResetDLLErrInfo();
    }
    void TearDown() override {
        // Runs after every test, also those that have stopped the manager already or never started
        // it, so its result is ignored. It comes before DestroyWindow because the host window is a
        // child of parent_.
        zvcCaptureUninit();
        DestroyWindow(parent_);
        kn::SetModuleFolderForTests(kn::ModuleFromAddress(reinterpret_cast<const void*>(&zvcCaptureInit)),
                                    nullptr);
    }
    // Builds the record afresh each time, since the caller has to zero it. A name longer than 287
    // characters would be cut to fit the field; an empty one asks for the saved choice. The record
    // is a member so that a test can read hwndCapture afterwards.
    int Init(const char* plugIn = "") {
        rec_ = CAPMGRINITREC{};
        rec_.hwndParent = parent_;
        rec_.dwStyle = 0x56000000;
        std::snprintf(rec_.szPlugin, sizeof rec_.szPlugin, "%s", plugIn);
        return zvcCaptureInit("QUARRO32.INI", &rec_);
    }
    std::string CurrentName() {
        char name[128] = {};
        zvcGetCurrentPluginName(name);
        return name;
    }

    kn::TestDriver driver_;
    std::string folder_;
    HWND parent_ = nullptr;
    CAPMGRINITREC rec_{};
};

TEST_F(CapMgrTest, LoadsTheCapturePlugInsAndSkipsOtherFiles) {
    ASSERT_TRUE(Init());
    // Four files lie in the folder; the two that are no plug-ins are left out of the count and do
    // not make the start fail.
    EXPECT_EQ(zvcGetPluginNum(), 2);
    int code = 0;
    char text[C32_ERRTEXT_SIZE];
    c32GetDLLErrorInfo(text, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, CAPMGR_ERR_PLUGIN);
    // The order in which a folder is listed is not fixed, so either refused file may be the one
    // left in the record.
    EXPECT_TRUE(std::string(text) == "noentry.so" || std::string(text) == "broken.so") << text;
    // With no saved choice the first plug-in runs.
    EXPECT_EQ(CurrentName(), "Test Capture A");
}

TEST_F(CapMgrTest, ARequestedNameMatchesByItsBaseWithoutCase) {
    // Folder and extension are dropped before comparing: the path ending in testcap_a.dll comes
    // down to testcap_a and so finds testcap_a.so. The last two fail alike, although noentry.so
    // exists, because it was never accepted as a plug-in.
    struct Case {
        const char* name;
        const char* running;  // nullptr: init fails
    } cases[] = {
        {"testcap_b", "Test Capture B"},
        {"TESTCAP_B.DLL", "Test Capture B"},
        {"C:\\Program Files\\Suite\\testcap_a.dll", "Test Capture A"},
        {"dshowcapdev_missing.dll", nullptr},
        {"noentry.dll", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c32ResetDLLErrInfo();
        int ok = Init(c.name);
        if (!c.running) {
            EXPECT_FALSE(ok);
            int code = 0;
            c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
            // The refused files of the folder record a code of their own during loading; the one
            // left at the end must be that of the missing choice.
            EXPECT_EQ(code, CAPMGR_ERR_NOPLUGIN);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(CurrentName(), c.running);
        zvcCaptureUninit();
    }
}

TEST_F(CapMgrTest, ThePlugInAndTheDriverAreRememberedAcrossARestart) {
    ASSERT_TRUE(Init("testcap_b.dll"));
    EXPECT_EQ(zvcGetCurrentDriverOrder(), -1);
    ASSERT_TRUE(zvcConnectDriver(1));
    EXPECT_EQ(zvcGetCurrentDriverOrder(), 1);
    // Driver 1 stays the remembered one, which the connect with -1 after the restart relies on.
    EXPECT_FALSE(zvcConnectDriver(5));  // a failed connect is not remembered
    zvcCaptureUninit();

    // No name is given here, so plug-in B can only come from the INI file.
    ASSERT_TRUE(Init());
    EXPECT_EQ(CurrentName(), "Test Capture B");
    ASSERT_TRUE(zvcConnectDriver(-1));
    EXPECT_EQ(zvcGetCurrentDriverOrder(), 1);
    EXPECT_EQ(State("testcap_b")->connected, 1);
    char ini[64] = {};
    GetPrivateProfileString("CAPTURE_MANAGER", "PlugIn", "", ini, sizeof ini, "QUARRO32.INI");
    // What is saved is the name of the file found, not the "testcap_b.dll" that was asked for.
    EXPECT_STREQ(ini, "testcap_b.so");
}

// The plug-ins write their word into the record they are given; the
// caller's record, whose name field that word once overlapped, is left as
// it was however long the name.
TEST_F(CapMgrTest, ALongPlugInNameIsNeitherOverwrittenNorOverrun) {
    std::string longName(300, 'x');
    // The longest path the field can hold with its terminator: one slash, 287 - 13 - 1 = 273
    // letters and the 13 characters of "/testcap_a.so" make 287.
    std::string path = "/" + longName.substr(0, 287 - std::strlen("/testcap_a.so") - 1) + "/testcap_a.so";
    ASSERT_EQ(path.size(), 287u);
    ASSERT_TRUE(Init(path.c_str()));
    EXPECT_EQ(std::string(rec_.szPlugin), path);
    TestCapState* s = State("testcap_a");
    ASSERT_NE(s, nullptr);
    // The plug-in must have been given another record than the caller's. It is read after the
    // start has returned, so that record has to outlive the call.
    EXPECT_NE(static_cast<void*>(s->init), static_cast<void*>(&rec_));
    EXPECT_EQ(s->init->dwPluginWord, static_cast<DWORD>(CAPINIT_PLUGIN_WORD));
    zvcCaptureUninit();

    // A field full to its last byte, without a terminator.
    CAPMGRINITREC full{};
    full.hwndParent = parent_;
    std::memset(full.szPlugin, 'y', sizeof full.szPlugin);
    // The name matches no plug-in, so the call fails as for an unknown one, provided that reading
    // stops at the end of the field.
    EXPECT_FALSE(zvcCaptureInit("QUARRO32.INI", &full));
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, CAPMGR_ERR_NOPLUGIN);
}

TEST_F(CapMgrTest, APlugInsErrorCodeAndTextReachTheErrorRecord) {
    ASSERT_TRUE(Init("testcap_a"));
    ASSERT_TRUE(zvcConnectDriver(0));
    EXPECT_FALSE(zvcShowDlgVideoSource());
    char text[C32_ERRTEXT_SIZE];
    int code = 0, module = 0, function = 0;
    EXPECT_EQ(c32GetDLLErrorInfo(text, &code, nullptr, &module, &function, nullptr), 2008);
    EXPECT_EQ(code, 2008);
    EXPECT_EQ(module, C32MOD_CAPMGR);
    // For a plug-in's failure the function number in the record is the id of the request that
    // failed.
    EXPECT_EQ(function, CAPFN_DLG_SOURCE);
    EXPECT_STREQ(text, "The source dialog of Test Capture A is not there.");
    // A code below 1000 has no text.
    c32ResetDLLErrInfo();
    EXPECT_FALSE(zvcConnectDriver(7));
    EXPECT_EQ(c32GetDLLErrorInfo(text, &code, nullptr, nullptr, nullptr, nullptr), 2002);
}

TEST_F(CapMgrTest, TheHostWindowCarriesThePlugInWindowThroughASwitch) {
    ASSERT_TRUE(Init("testcap_a"));
    HWND host = rec_.hwndCapture;
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(GetParent(host), parent_);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(host, GWL_STYLE)) & 0x56000000u, 0x56000000u);
    TestCapState* a = State("testcap_a");
    EXPECT_EQ(a->parent, host);
    EXPECT_EQ(GetParent(a->window), host);

    // The host window sizes the plug-in's window.
    MoveWindow(host, 0, 0, 200, 150, TRUE);
    RECT r{};
    GetClientRect(a->window, &r);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 150);

    // Clicks in the plug-in's window reach whoever subclassed the host.
    hostOld = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostSubclass)));
    clicks = 0;
    // The plug-in's window procedure only calls DefWindowProcA and forwards nothing itself.
    driver_.Click(a->window, 10, 10);
    EXPECT_EQ(clicks, 1);

    ASSERT_TRUE(zvcConnectDriver(0));
    ASSERT_TRUE(zvcSetMode(CAPMODE_PREVIEW));
    // Set up before zvcShowDlgSwitchPlugin, which is modal and returns only once this handler has
    // answered the dialog.
    driver_.OnModal([&](kn::ModalLoop& loop) {
        HWND dialog = loop.window;
        HWND list = GetDlgItem(dialog, IDC_CAPMGR_PLUGINS);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
        char name[128] = {};
        SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(name));
        EXPECT_STREQ(name, "Test Capture B");
        // LB_SETCURSEL sends the dialog no notification, so the choice has to be read from the
        // list when IDOK arrives.
        SendMessageA(list, LB_SETCURSEL, 1, 0);
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(zvcShowDlgSwitchPlugin());
    EXPECT_EQ(CurrentName(), "Test Capture B");
    TestCapState* b = State("testcap_b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetParent(b->window), host);
    EXPECT_EQ(a->window, nullptr);  // the old plug-in was stopped
    // The new plug-in shows what the old one showed.
    EXPECT_EQ(b->connected, 0);
    EXPECT_EQ(b->lastMode, CAPMODE_PREVIEW);
    GetClientRect(b->window, &r);
    EXPECT_EQ(r.right, 200);
    clicks = 0;
    // The subclass was put on the host before the switch and still counts, since the host window
    // itself was kept.
    driver_.Click(b->window, 20, 20);
    EXPECT_EQ(clicks, 1);
    // The host gets its own procedure back before TearDown destroys it.
    SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(hostOld));
}

TEST_F(CapMgrTest, ManualCaptureWritesTheGrabbedFramesToAnAvi) {
    ASSERT_TRUE(Init("testcap_a"));
    ASSERT_TRUE(zvcConnectDriver(0));
    std::string file = kntest::ScratchFolder("manual") + "/manual.avi";
    ASSERT_TRUE(zvcCaptureVideoManualBegin(file.c_str()));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(zvcCaptureVideoManual());
    ASSERT_TRUE(zvcCaptureVideoManualEnd());
    EXPECT_FALSE(zvcCaptureVideoManual());  // ended

    PAVIFILE avi = nullptr;
    ASSERT_EQ(AVIFileOpen(&avi, file.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileGetStream(avi, &video, streamtypeVIDEO, 0), AVIERR_OK);
    // The plug-in numbers its grabs from 0 and never resets the count, so the comparisons below
    // need a plug-in that has not grabbed before in this process.
    EXPECT_EQ(AVIStreamLength(video), 3);
    for (LONG n = 0; n < 3; ++n) {
        BYTE bits[24] = {};
        LONG bytes = 0;
        ASSERT_EQ(AVIStreamRead(video, n, 1, bits, sizeof bits, &bytes, nullptr), AVIERR_OK);
        EXPECT_EQ(bytes, 24);
        EXPECT_EQ(bits[0], n);
        // Rows are 12 bytes, 9 of pixels and 3 of padding, so 12 + 8 is the last pixel byte of the
        // second row.
        EXPECT_EQ(bits[12 + 8], n);
    }
    AVIStreamRelease(video);
    AVIFileRelease(avi);
    if (kntest::HaveTool("ffprobe")) {
        std::string out;
        ASSERT_EQ(kntest::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                   "-show_entries", "stream=nb_read_frames,width,height", "-of", "csv=p=0", file},
                                  &out),
                  0);
        // ffprobe prints the fields in its own order, not the requested one: width 3, height 2,
        // then 3 frames.
        EXPECT_EQ(out.substr(0, out.find_first_of("\r\n")), "3,2,3");
    }
}

TEST_F(CapMgrTest, APaletteIsSavedAndLoadedAsARiffFile) {
    ASSERT_TRUE(Init("testcap_a"));
    ASSERT_TRUE(zvcConnectDriver(0));
    TestCapState* s = State("testcap_a");
    s->palette = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {255, 0, 1, 0}};
    std::string path = kntest::ScratchFolder("pal") + "/colours.pal";
    ASSERT_TRUE(zvcSavePalette(path.c_str()));

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The outer size 32 is the 40 bytes of the file less the first 8. The data chunk's 20 are 4
    // bytes of version and count plus four colours of 4 bytes; 0, 3 is version 0x0300 with the low
    // byte first.
    const unsigned char golden[] = {'R', 'I', 'F', 'F', 32, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a',
                                    20, 0, 0, 0, 0, 3, 4, 0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0,
                                    255, 0, 1, 0};
    ASSERT_EQ(bytes.size(), sizeof golden);
    EXPECT_EQ(std::memcmp(bytes.data(), golden, sizeof golden), 0);

    // Loaded into a driver with other colours.
    s->palette = {{1, 1, 1, 0}};
    ASSERT_TRUE(zvcOpenPalette(path.c_str()));
    ASSERT_EQ(s->palette.size(), 4u);
    EXPECT_EQ(s->palette[3].peRed, 255);
    EXPECT_EQ(s->palette[3].peBlue, 1);

    // The colours go behind an 8-bit video format.
    BITMAPINFOHEADER* header = nullptr;
    // The plug-in's format is a bare header, so the colours behind this one were added by the
    // manager from the palette. RGBQUAD stores blue first, hence the checks by member name.
    ASSERT_TRUE(zvcGetVideoFormat(&header));
    EXPECT_EQ(header->biBitCount, 8);
    const auto* table = reinterpret_cast<const RGBQUAD*>(header + 1);
    EXPECT_EQ(table[1].rgbRed, 40);
    EXPECT_EQ(table[1].rgbBlue, 60);

    // Through the clipboard.
    ASSERT_TRUE(zvcCopyPalette());
    // Emptied after the copy, so the four colours can only come back from the clipboard.
    s->palette.clear();
    ASSERT_TRUE(zvcPastePalette());
    EXPECT_EQ(s->palette.size(), 4u);
}

TEST_F(CapMgrTest, ADamagedPaletteFileIsRefused) {
    ASSERT_TRUE(Init("testcap_a"));
    State("testcap_a")->palette = {{7, 7, 7, 0}};
    std::string folder = kntest::ScratchFolder("badpal");
    // Each file breaks one rule. In the third the chunk has 8 bytes, room for one colour, but
    // claims 200; the last announces four colours and ends 2 bytes into the first.
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"not a palette", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"more colours than the chunk holds",
         {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 3, 200, 0, 1, 2, 3,
          0}},
        {"no colours", {'R', 'I', 'F', 'F', 16, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 3, 0, 0}},
        {"truncated", {'R', 'I', 'F', 'F', 28, 0, 0, 0, 'P', 'A', 'L', ' ', 'd', 'a', 't', 'a', 20, 0, 0, 0, 0, 3, 4, 0,
                       1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder + "/bad.pal";
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before it is opened below.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    static_cast<std::streamsize>(c.bytes.size()));
        c32ResetDLLErrInfo();
        EXPECT_FALSE(zvcOpenPalette(path.c_str()));
        int code = 0;
        c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(code, CAPMGR_ERR_PALETTEFILE);
        // Still the single colour set at the start: a refused file must not reach the driver.
        EXPECT_EQ(State("testcap_a")->palette.size(), 1u);
    }
}

TEST_F(CapMgrTest, CallsBeforeInitFailWithTheirCode) {
    // Here 0 is both an empty count and the sign of failure; the recorded code tells them apart.
    EXPECT_EQ(zvcGetTotalNumOfDrivers(), 0);
    EXPECT_FALSE(zvcConnectDriver(0));
    int code = 0;
    c32GetDLLErrorInfo(nullptr, &code, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(code, CAPMGR_ERR_NOTSTARTED);
    EXPECT_FALSE(zvcIsVFWPlugin());
}

} // namespace
