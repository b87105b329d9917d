// capdesk's single-frame captures over a capture plug-in that can take
// frames on request and build palettes (the manager's test plug-in): the
// manual capture settings on the options sheet, frames taken one at a time
// into the take by Next or on a timer, and frames fed into the palette.
// Over the DirectShow plug-in, which can do neither, the method and the
// Palette menu are not offered.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "capture/app/tests/CapDeskFixture.h"
#include "platform/kernel/Modules.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/user/Clipboard.h"
#include "platform/user/PropertySheet.h"
#include "platform/user/controls/ComboBox.h"

using namespace capdesk;
using namespace capdesktest;

// What the test plug-in lets a test see and set (its leading fields are
// the manager's test's; these follow them).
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
    int failGrabsFrom;
    int paletteFrames;
    int palettesBuilt;
};

namespace {

std::string Text(HWND window) {
    char text[256] = {0};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool Visible(HWND dlg, int id) {
    return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE;
}
bool Enabled(HWND dlg, int id) {
    return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE;
}

// The frames ffprobe counts in a take, -1 when it cannot read it.
int FramesIn(const std::string& file) {
    std::string probe;
    if (kntest::RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                         "stream=nb_read_frames", "-of", "csv=p=0", file},
                        &probe) != 0 ||
        probe.empty())
        return -1;
    return std::atoi(probe.c_str());
}

class SingleFrameTest : public CapDeskTest {
public:
    void SetUp() override {
        CapDeskTest::SetUp();
        const std::string folder = kntest::ScratchFolder("plug");
        fs::create_directories(fs::path(folder) / "capture_plug");
        fs::copy_file(KN_TESTCAP_PLUGIN, fs::path(folder) / "capture_plug" / "testcap_a.so");
        kn::SetModuleFolderForTests(Manager(), folder.c_str());
    }
    void TearDown() override {
        CapDeskTest::TearDown();
        kn::SetModuleFolderForTests(Manager(), nullptr);
    }
    static HMODULE Manager() { return kn::ModuleFromAddress(reinterpret_cast<const void*>(&zvcCaptureInit)); }
    TestCapState* Plugin() {
        HMODULE m = GetModuleHandleA("testcap_a.so");
        auto get = m ? reinterpret_cast<TestCapState* (*)()>(GetProcAddress(m, "TestCapGetState")) : nullptr;
        return get ? get() : nullptr;
    }
    // Started with method 210 in the profile and take.avi as the file, the
    // sheet and the start box off.
    std::string StartManual(int isAuto, int seconds, int frames, int openAvi = 0) {
        Preset(kSecPref, "Setting", 0);
        Preset(kSecCapture, "HitOK", 0);
        Preset(kSecCapture, "Mathod", kMethodManual);
        Preset(kSecCapture, "Manual_IsAuto", isAuto);
        Preset(kSecCapture, "Manual_Sec", seconds);
        Preset(kSecCapture, "Manual_Frame", frames);
        Preset(kSecCapture, "Manual_IsNoLimit", 0);
        Preset(kSecCapture, "OpenAvi", openAvi);
        Preset(kSecCapture, "CapSaveLib", 0);
        if (!Start())
            return {};
        const std::string file = out + "/take.avi";
        AfxGetApp()->WriteProfileString(kSecCapture, "File", file.c_str());
        return file;
    }
};

}  // namespace

// The timed box: Next and Stop hidden, Cancel focused, at the bottom-left
// corner of the screen; a frame every two seconds, Stop in place of Cancel
// after the first, and the box ends by itself after the fifth.
TEST_F(SingleFrameTest, TimedFramesEndByThemselvesAtTheLimit) {
    const std::string file = StartManual(1, 2, 5);
    ASSERT_FALSE(file.empty());
    ASSERT_NE(Plugin(), nullptr);
    EXPECT_TRUE(CaptureCaps().manualCapture);
    bool ended = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND box = loop.window;
        EXPECT_EQ(Text(box), "Manual Capture");
        RECT r{};
        GetWindowRect(box, &r);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_FALSE(Visible(box, 1));
        EXPECT_FALSE(Visible(box, 2));
        EXPECT_TRUE(Visible(box, 3));
        EXPECT_EQ(GetFocus(), GetDlgItem(box, 3));
        driver.Advance(2000);
        EXPECT_EQ(Text(GetDlgItem(box, 350)), "Frame 1");
        EXPECT_TRUE(Visible(box, 2));
        EXPECT_FALSE(Visible(box, 3));
        Snapshot("manual-auto", box);
        driver.Advance(8000);
        ended = !IsWindowVisible(box);
    });
    Command(kCmdCaptureVideo);
    EXPECT_TRUE(ended) << "the fifth frame ends the box";
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
    EXPECT_EQ(Plugin()->grabs, 5);
    EXPECT_FALSE(Cap().busy);
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    EXPECT_EQ(FramesIn(file), 5);
}

// The box of Next: each Next takes a frame, at most the frames the disk has
// room for; Stop ends it and the take opens for playback. With no room at
// all no box opens.
TEST_F(SingleFrameTest, NextTakesFramesUntilStop) {
    const std::string file = StartManual(0, 1, 1, 1);
    ASSERT_FALSE(file.empty());
    Cap().program.prefs.maxFrames = 2;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND box = loop.window;
        EXPECT_TRUE(Visible(box, 1));
        EXPECT_FALSE(Visible(box, 2));
        for (int i = 0; i < 3; ++i)
            driver.Click(GetDlgItem(box, 1));
        EXPECT_EQ(Text(GetDlgItem(box, 350)), "Frame 2") << "two frames fit";
        driver.Click(GetDlgItem(box, 2));
    });
    Command(kCmdCaptureVideo);
    driver.Advance(500);
    EXPECT_EQ(Plugin()->grabs, 2);
    CapDeskState& c = Cap();
    EXPECT_EQ(c.modeFlags & (kModePlayback | kModeFileOpen), kModePlayback | kModeFileOpen);
    EXPECT_EQ(c.fileInfo.dwFrames, 2u);
    EXPECT_TRUE(driver.MessageBoxes().empty());

    Command(kCmdPreview);
    c.program.prefs.maxFrames = 0;
    Command(kCmdCaptureVideo);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text.rfind("Unable to start capturing.", 0), 0u)
        << driver.MessageBoxes()[0].text;
    EXPECT_EQ(Plugin()->grabs, 2) << "no box, no frame";
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

// A frame that cannot be taken ends the box as if none had been: the take
// is not opened, and the playback view comes up empty.
TEST_F(SingleFrameTest, AFailedFrameEndsTheBoxWithNothingTaken) {
    const std::string file = StartManual(0, 1, 1, 1);
    ASSERT_FALSE(file.empty());
    Plugin()->failGrabsFrom = Plugin()->grabs + 1;
    bool ended = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        driver.Click(GetDlgItem(loop.window, 1));
        driver.Click(GetDlgItem(loop.window, 1));
        ended = !IsWindowVisible(loop.window);
    });
    Command(kCmdCaptureVideo);
    driver.Advance(500);
    EXPECT_TRUE(ended);
    EXPECT_EQ(Cap().modeFlags & (kModePlayback | kModeFileOpen), kModePlayback)
        << "the empty playback view, nothing opened";
    EXPECT_FALSE(Cap().busy);
}

// Settings... of the options sheet, offered for method 210: the mode list,
// the fields enabled in Auto mode only (the frame count only with a
// limit), numbers cut as they are typed, a zero refused with 5057, and the
// values written with the sheet's.
TEST_F(SingleFrameTest, TheManualSettingsAreEditedOnTheSheet) {
    Preset(kSecPref, "Setting", 1);
    Preset(kSecCapture, "Mathod", kMethodTimed);
    Preset(kSecCapture, "Manual_IsAuto", 0);
    ASSERT_TRUE(Start());
    AfxGetApp()->WriteProfileString(kSecCapture, "File", (out + "/take.avi").c_str());
    bool settingsRan = false;
    driver.OnModal([&](kn::ModalLoop& sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet.window);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(Enabled(page, 210)) << "the plug-in takes single frames";
        EXPECT_FALSE(Enabled(page, 270));
        driver.Click(GetDlgItem(page, 210));
        ASSERT_TRUE(Enabled(page, 270));
        EXPECT_FALSE(Enabled(page, 205)) << "no time for manual capture";
        driver.OnModal([&](kn::ModalLoop& settings) {
            settingsRan = true;
            HWND d = settings.window;
            EXPECT_EQ(SendDlgItemMessageA(d, 380, CB_GETCOUNT, 0, 0), 2);
            EXPECT_EQ(SendDlgItemMessageA(d, 380, CB_GETCURSEL, 0, 0), 0) << "Manual";
            for (int id : {381, 382, 384, 385, 387})
                EXPECT_FALSE(Enabled(d, id)) << id;
            SendDlgItemMessageA(d, 380, CB_SETCURSEL, 1, 0);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(380, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(GetDlgItem(d, 380)));
            for (int id : {381, 382, 384, 385, 387})
                EXPECT_TRUE(Enabled(d, id)) << id;
            driver.Click(GetDlgItem(d, 387));
            EXPECT_FALSE(Enabled(d, 385)) << "no limit: no frame count";
            EXPECT_TRUE(Enabled(d, 381));
            driver.Click(GetDlgItem(d, 384));
            EXPECT_TRUE(Enabled(d, 385));
            SetDlgItemTextA(d, 381, "1500");
            EXPECT_EQ(Text(GetDlgItem(d, 381)), "999");
            SetDlgItemTextA(d, 385, "40000");
            EXPECT_EQ(Text(GetDlgItem(d, 385)), "32767");
            SetDlgItemTextA(d, 381, "0");
            driver.Click(GetDlgItem(d, IDOK));
            EXPECT_TRUE(IsWindowVisible(d)) << "a zero stays to be mended";
            EXPECT_EQ(Text(GetDlgItem(d, 381)), "1");
            SetDlgItemTextA(d, 381, "3");
            SetDlgItemTextA(d, 385, "7");
            driver.Click(GetDlgItem(d, IDOK));
            EXPECT_FALSE(IsWindowVisible(d));
        });
        driver.Click(GetDlgItem(page, 270));
        // OK of the sheet: the take's box comes next and is cancelled.
        driver.OnModal([&](kn::ModalLoop& box) { driver.Click(GetDlgItem(box.window, 3)); });
        PropSheet_PressButton(sheet.window, PSBTN_OK);
    });
    Command(kCmdCaptureVideo);
    driver.Advance(500);
    EXPECT_TRUE(settingsRan);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes()[0].text,
              "Capture time or frame number too low. Video Capture will automatically reset it to 1");
    CWinApp* a = AfxGetApp();
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "Mathod", 0), 210u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "Manual_IsAuto", 0), 1u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "Manual_IsNoLimit", 1), 0u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "Manual_Sec", 0), 3u);
    EXPECT_EQ(a->GetProfileInt(kSecCapture, "Manual_Frame", 0), 7u);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

// Capture Palette: the settings first (OK as they are), then in auto mode a frame at once and then one a second
// until the count of the palette settings, then the palette is built; in
// manual mode each Next adds a frame; a box left before any frame builds
// nothing.
TEST_F(SingleFrameTest, CapturePaletteFeedsFramesAndBuildsThePalette) {
    struct Case {
        int method, frames;
        int nexts;  // manual mode: Next presses before Stop (-1: until it ends)
        int framesIn, built;
    } cases[] = {
        {kMethodTimed, 3, 0, 3, 1},
        {kMethodManual, 2, -1, 2, 1},
        {kMethodManual, 5, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.method << " " << k.frames << " " << k.nexts);
        Preset(kSecCapPal, "Mathod", k.method);
        Preset(kSecCapPal, "Time", k.frames);
        Preset(kSecCapPal, "FrameRate", 1);
        ASSERT_TRUE(Start());
        ASSERT_NE(Plugin(), nullptr);
        Plugin()->paletteFrames = Plugin()->palettesBuilt = 0;
        driver.OnModal([&](kn::ModalLoop& settings) {
            EXPECT_EQ(Text(settings.window), "Capture Palette");
            driver.Click(GetDlgItem(settings.window, IDOK));
        });
        driver.OnModal([&](kn::ModalLoop& loop) {
            HWND box = loop.window;
            EXPECT_EQ(Text(box), k.method == kMethodTimed ? "Capture Palette" : "Manual Capture");
            EXPECT_FALSE(Visible(box, 2));
            if (k.method == kMethodTimed) {
                EXPECT_EQ(Text(GetDlgItem(box, 350)), "Frame 1") << "the first frame at once";
                driver.Advance(2500);
            } else if (k.nexts < 0) {
                for (int i = 0; i < k.frames && IsWindowVisible(box); ++i) {
                    driver.Click(GetDlgItem(box, 1));
                    if (i == 0) {
                        EXPECT_TRUE(Visible(box, 2));
                        EXPECT_FALSE(Visible(box, 3));
                    }
                }
            } else {
                driver.Click(GetDlgItem(box, 3));
            }
            EXPECT_FALSE(IsWindowVisible(box));
        });
        Command(kCmdCapturePalette);
        EXPECT_EQ(driver.UnhandledDialogs(), 0);
        EXPECT_EQ(Plugin()->paletteFrames, k.framesIn);
        EXPECT_EQ(Plugin()->palettesBuilt, k.built);
        AfxGetMainWnd()->SendMessage(WM_CLOSE);
        driver.PumpUntilIdle();
        run.reset();
        app.reset();
    }
}

// The palette capture settings: a number above 100 becomes 100 as it is
// typed, Every is only for Auto, a number out of range is refused at OK
// (the dialog stays), OK writes the settings and the capture runs by them;
// Cancel captures nothing.
TEST_F(SingleFrameTest, ThePaletteSettingsAreCheckedKeptAndChooseTheBox) {
    Preset(kSecCapPal, "Mathod", kMethodTimed);
    Preset(kSecCapPal, "Time", 3);
    Preset(kSecCapPal, "FrameRate", 2);
    ASSERT_TRUE(Start());
    ASSERT_NE(Plugin(), nullptr);
    std::string framesShown, everyShown, refused, boxCaption;
    bool everyEnabled = true, stayed = false;
    driver.OnModal([&](kn::ModalLoop& loop) {
        HWND d = loop.window;
        driver.PumpUntilIdle();
        Snapshot("capture-palette-settings", d);
        EXPECT_EQ(GetDlgItemInt(d, 300, nullptr, FALSE), 3u);
        EXPECT_EQ(GetDlgItemInt(d, 201, nullptr, FALSE), 2u);
        EXPECT_EQ(IsDlgButtonChecked(d, 208), BST_CHECKED);
        SetDlgItemTextA(d, 300, "250");
        framesShown = Text(GetDlgItem(d, 300));
        SetDlgItemTextA(d, 201, "101");
        everyShown = Text(GetDlgItem(d, 201));
        driver.Click(GetDlgItem(d, 210));
        everyEnabled = IsWindowEnabled(GetDlgItem(d, 201)) != FALSE;
        SetDlgItemTextA(d, 300, "0");
        driver.OnModal([&](kn::ModalLoop& box) {
            refused = box.text;
            driver.Click(GetDlgItem(box.window, IDOK));
        });
        driver.Click(GetDlgItem(d, IDOK));
        stayed = IsWindowVisible(d) != FALSE;
        SetDlgItemTextA(d, 300, "4");
        driver.OnModal([&](kn::ModalLoop& box) {
            boxCaption = Text(box.window);
            driver.Click(GetDlgItem(box.window, 3));
        });
        driver.Click(GetDlgItem(d, IDOK));
    });
    Command(kCmdCapturePalette);
    EXPECT_EQ(framesShown, "100");
    EXPECT_EQ(everyShown, "100");
    EXPECT_FALSE(everyEnabled);
    EXPECT_EQ(refused, "Invalid number or outside the value range. (1..100)");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(boxCaption, "Manual Capture") << "the box of the method chosen";
    CWinApp* a = AfxGetApp();
    EXPECT_EQ(a->GetProfileInt(kSecCapPal, "Mathod", 0), static_cast<UINT>(kMethodManual));
    EXPECT_EQ(a->GetProfileInt(kSecCapPal, "Time", 0), 4u);
    EXPECT_EQ(a->GetProfileInt(kSecCapPal, "FrameRate", 0), 2u) << "a disabled Every keeps the value it had";

    // Cancel: no box, nothing written.
    Plugin()->paletteFrames = 0;
    driver.OnModal([&](kn::ModalLoop& loop) {
        SetDlgItemTextA(loop.window, 300, "9");
        driver.Click(GetDlgItem(loop.window, IDCANCEL));
    });
    Command(kCmdCapturePalette);
    EXPECT_EQ(driver.UnhandledDialogs(), 0) << "no palette box after Cancel";
    EXPECT_EQ(a->GetProfileInt(kSecCapPal, "Time", 0), 4u);
    EXPECT_EQ(Plugin()->paletteFrames, 0);
}

// Save Palette writes the driver's colours to the name typed (".pal"
// added) and asks before replacing a file; Load Palette reads them back into
// the driver, and refuses a name that does not exist (the dialog stays) or a
// file that holds no palette; Copy and Paste go through the clipboard.
TEST_F(SingleFrameTest, ThePaletteGoesToAFileAndTheClipboardAndBack) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Plugin(), nullptr);
    Plugin()->palette = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    std::string title;
    LONG modeUnderDialog = 0;  // the plug-in's mode while the dialog is up
    // The file dialog: `typed` and OK; with `inBox` a box comes up over the
    // dialog, which then stays and is cancelled.
    auto chooseFile = [&](const std::string& typed, std::function<void(kn::ModalLoop&)> inBox = nullptr) {
        driver.OnModal([&, typed, inBox](kn::ModalLoop& loop) {
            title = Text(loop.window);
            modeUnderDialog = Plugin()->lastMode;
            SetDlgItemTextA(loop.window, 1152, typed.c_str());
            if (inBox)
                driver.OnModal(inBox);
            driver.Click(GetDlgItem(loop.window, IDOK));
            if (inBox) {
                EXPECT_TRUE(IsWindowVisible(loop.window)) << "the dialog stays";
                driver.Click(GetDlgItem(loop.window, IDCANCEL));
            }
        });
    };
    chooseFile(out + "/Colours");
    Command(kCmdSavePalette);
    EXPECT_EQ(title, "Save Palette");
    EXPECT_EQ(modeUnderDialog, CAPMODE_OFF) << "the picture is paused under the dialog";
    EXPECT_EQ(Plugin()->lastMode, CAPMODE_PREVIEW);
    const std::string file = out + "/Colours.pal";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 32u) << "RIFF PAL with two colours";
    EXPECT_EQ(std::string(AfxGetApp()->GetProfileString("VCAP4_OPEN", "SavePalInitDir", "").GetString()), out);

    std::string asked;
    chooseFile(file, [&](kn::ModalLoop& box) {
        asked = box.text;
        driver.Click(GetDlgItem(box.window, IDNO));
    });
    Command(kCmdSavePalette);
    EXPECT_EQ(asked, "File [" + file + "] already exists. Do you want to continue?");

    Plugin()->palette = {{1, 1, 1, 0}};
    chooseFile(out + "/missing.pal", [&](kn::ModalLoop& box) {
        asked = box.text;
        driver.Click(GetDlgItem(box.window, IDOK));
    });
    Command(kCmdLoadPalette);
    EXPECT_EQ(asked, "Unable to load the palette from a file.File does not exist.");
    EXPECT_EQ(Plugin()->palette.size(), 1u);

    chooseFile(file);
    Command(kCmdLoadPalette);
    EXPECT_EQ(title, "Load Palette");
    ASSERT_EQ(Plugin()->palette.size(), 2u);
    EXPECT_EQ(Plugin()->palette[1].peRed, 40);
    EXPECT_EQ(Plugin()->palette[1].peBlue, 60);

    const std::string damaged = out + "/damaged.pal";
    std::ofstream(damaged, std::ios::binary) << "not a palette";
    const size_t boxes = driver.MessageBoxes().size();
    chooseFile(damaged);
    Command(kCmdLoadPalette);
    ASSERT_EQ(driver.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(driver.MessageBoxes().back().text, "Unable to load the palette from a file.");
    EXPECT_EQ(Plugin()->palette.size(), 2u);

    Command(kCmdCopyPalette);
    ASSERT_TRUE(IsClipboardFormatAvailable(CF_PALETTE));
    Plugin()->palette.clear();
    Command(kCmdPastePalette);
    ASSERT_EQ(Plugin()->palette.size(), 2u);
    EXPECT_EQ(Plugin()->palette[0].peGreen, 20);
    EXPECT_EQ(driver.UnhandledDialogs(), 0);
}

// The DirectShow plug-in takes no single frames on request and builds no
// palettes: method 210 cannot be chosen on the sheet (a stored 210 is
// shown as 208) and Capture Palette does nothing.
TEST_F(CapDeskTest, WithoutSingleFramesTheMethodAndThePaletteAreNotOffered) {
    Preset(kSecPref, "Setting", 1);
    Preset(kSecCapture, "Mathod", kMethodManual);
    ASSERT_TRUE(Start());
    EXPECT_FALSE(CaptureCaps().manualCapture);
    EXPECT_FALSE(CaptureCaps().palettes);
    driver.OnModal([&](kn::ModalLoop& sheet) {
        HWND page = PropSheet_GetCurrentPageHwnd(sheet.window);
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(Enabled(page, 210));
        EXPECT_FALSE(Enabled(page, 270));
        EXPECT_EQ(IsDlgButtonChecked(page, 208), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(page, 210), BST_UNCHECKED);
        PropSheet_PressButton(sheet.window, PSBTN_CANCEL);
    });
    Command(kCmdCaptureVideo);
    EXPECT_EQ(driver.PendingHandlers(), 0u);
    Command(kCmdCapturePalette);
    EXPECT_EQ(driver.UnhandledDialogs(), 0) << "no palette box";
}
