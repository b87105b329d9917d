// capdesk driven in process over the synthetic camera and the null sound
// device: start-up and the first view, the preview and a frozen still, a
// capture filed and played back, a capture refused at its start box, and
// files that cannot be opened.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "capture/app/tests/CapDeskFixture.h"
#include "capture/app/CapDeskApp.h"
#include "capture/app/core/Frame.h"
#include "gallery/core/CZGallery.h"
#include "gallery/core/GalleryLibrary.h"
#include "platform/devices/video/MovieNumbers.h"
#include "platform/devices/firewire/TestDvFile.h"
#include "platform/devices/video/SyntheticCamera.h"
#include "platform/directshow/capture/VideoCapture.h"
#include "platform/kernel/Files.h"
#include "platform/mfc/AfxTestRun.h"
#include "platform/suite/capmgr/CapMgr.h"
#include "platform/suite/z32comm/ErrInfo.h"
#include "platform/user/PropertySheet.h"
#include "platform/user/TestDriver.h"
#include "tests/TestSupport.h"

using namespace capdesk;

using namespace capdesktest;
namespace fs = std::filesystem;

// Runs the whole program in process. A test writes saved settings with Preset, calls Start, sends
// menu commands through Command and lets time pass with driver.Advance. It then compares the
// shared state from Cap() with the caption, the files on disk and the message boxes the driver
// recorded. Dialogs are modal, so the handler that answers one is given to driver.OnModal before
// the command that opens it, and it leaves its findings in locals for the checks that follow.
TEST_F(CapDeskTest, StartsWithThePreviewOfTheSavedDriver) {
    ASSERT_TRUE(Start());
    CapDeskState& c = Cap();
    EXPECT_TRUE(c.managerStarted);
    EXPECT_TRUE(c.driverConnected);
    EXPECT_TRUE(c.captureAvailable);
    EXPECT_EQ(app->m_firstCommand, kCmdPreview) << "saved flags 9 without an overlay";
    EXPECT_EQ(c.modeFlags & (kModePreview | kModePlayback), kModePreview);
    EXPECT_EQ(Caption(), "Video Capture - Preview");
    EXPECT_EQ(c.previewW, 320);
    EXPECT_EQ(c.previewH, 240);
    ASSERT_NE(Camera(), nullptr);
    EXPECT_TRUE(Camera()->Streaming());
    driver.Advance(400);
    Snapshot("preview");
    // Playback and back.
    Command(kCmdPlayback);
    EXPECT_EQ(c.modeFlags & (kModePreview | kModePlayback), kModePlayback);
    EXPECT_FALSE(c.driverConnected) << "the driver is let go before playback";
    EXPECT_EQ(Caption(), "Video Capture - (Untitled)");
    Snapshot("playback-empty");
    Command(kCmdPreview);
    EXPECT_TRUE(c.driverConnected);
    EXPECT_EQ(c.modeFlags & kModePreview, kModePreview);
    // Freeze keeps a grab.
    Command(kCmdFreeze);
    EXPECT_TRUE(c.frozen);
    EXPECT_NE(GrabBuffer(), nullptr);
    Command(kCmdUnfreeze);
    EXPECT_FALSE(c.frozen);
    EXPECT_EQ(GrabBuffer(), nullptr);
}

TEST_F(CapDeskTest, ACaptureIsFiledAndPlayed) {
    // With Setting at 0 the capture command goes ahead without the options sheet, and with HitOK
    // at 0 without the start box, so nothing here has to be answered.
    Preset(kSecPref, "Setting", 0);
    Preset(kSecCapture, "HitOK", 0);
    Preset(kSecCapture, "Time", 2);
    Preset(kSecCapture, "FrameRate", 25);
    Preset(kSecCapture, "CapSaveLib", 1);
    ASSERT_TRUE(Start());
    std::string file = out + "/take.avi";
    // The path is written after Start, so the capture command has to pick it up from the profile
    // when it runs.
    AfxGetApp()->WriteProfileString(kSecCapture, "File", file.c_str());
    Command(kCmdCaptureVideo);
    driver.Advance(500);
    ASSERT_TRUE(fs::exists(file));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(driver.MessageBoxes().empty()) << driver.MessageBoxes().front().text;
    std::vector<int64_t> numbers;
    std::string error;
    ASSERT_TRUE(kn::devices::ReadMovieFrameNumbers(file, &numbers, &error)) << error;
    EXPECT_EQ(numbers.size(), 50u) << "two seconds at 25 frames a second";
    // Each number must be one above the last, so a dropped or a repeated frame fails: 0, 1, 3
    // would stop at i = 2. The first number itself is left free.
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << i;
    CapDeskState& c = Cap();
    // The finished take is opened by the program itself: no open command is sent, yet both bits
    // must be set.
    EXPECT_EQ(c.modeFlags & (kModePlayback | kModeFileOpen), kModePlayback | kModeFileOpen);
    EXPECT_EQ(Caption(), "Video Capture - take.avi");
    // Every fixed pane of the playback layout holds its widest text.
    CStatusBar& bar = static_cast<CMainFrame*>(AfxGetMainWnd())->m_wndStatusBar;
    CClientDC dc(&bar);
    // A fresh client DC holds the system font. The bar's own font has to be selected, or the
    // widths measured would not be those of the text it draws.
    HGDIOBJ old = ::SelectObject(dc.m_hDC, reinterpret_cast<HFONT>(bar.SendMessage(WM_GETFONT)));
    // The widest texts depend on the movie's length, so they are asked for with the frame count of
    // the take just opened.
    const auto texts = PaneWidthTexts(5, static_cast<long>(c.fileInfo.dwFrames));
    ASSERT_EQ(bar.GetCount(), static_cast<int>(texts.size()));
    // The last pane is left out, since only the fixed ones are measured. Writing i + 1 < size()
    // also avoids the unsigned wrap that size() - 1 would give for an empty list.
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
        CRect r;
        bar.GetItemRect(static_cast<int>(i), &r);
        for (const std::string& t : texts[i]) {
            SIZE size{};
            ::GetTextExtentPoint32A(dc.m_hDC, t.c_str(), static_cast<int>(t.size()), &size);
            EXPECT_GE(r.Width(), size.cx) << "pane " << i << " \"" << t << "\"";
        }
    }
    ::SelectObject(dc.m_hDC, old);
    Snapshot("after-capture");
}

// Refusing the box that comes before a capture leaves no file behind and
// the preview running.
TEST_F(CapDeskTest, ACaptureRefusedAtTheStartLeavesNoFile) {
    Preset(kSecPref, "Setting", 0);
    Preset(kSecCapture, "HitOK", 1);
    Preset(kSecCapture, "Time", 2);
    Preset(kSecCapture, "CapSaveLib", 1);
    ASSERT_TRUE(Start());
    const std::string file = out + "/refused.avi";
    AfxGetApp()->WriteProfileString(kSecCapture, "File", file.c_str());
    std::string asked;
    driver.OnModal([&](kn::ModalLoop& loop) {
        asked = loop.text;
        driver.Click(::GetDlgItem(loop.window, IDCANCEL));
    });
    Command(kCmdCaptureVideo);
    // Longer than the two-second take, so a capture that began in spite of the refusal would have
    // time to leave its file.
    driver.Advance(3000);
    EXPECT_NE(asked.find("Click OK to start capturing video."), std::string::npos) << asked;
    EXPECT_FALSE(fs::exists(file));
    // The one box counted is the start box itself: boxes answered by a handler are recorded too.
    EXPECT_EQ(driver.MessageBoxes().size(), 1u) << "nothing more is said";
    CapDeskState& c = Cap();
    EXPECT_FALSE(c.capturing);
    EXPECT_FALSE(c.busy);
    // Masking with both bits checks two things at once: the preview is on and no file is open.
    EXPECT_EQ(c.modeFlags & (kModePreview | kModeFileOpen), kModePreview);
    EXPECT_TRUE(Camera()->Streaming());
}

// A file that is not a movie is refused through the program's message, and
// the program goes on.
TEST_F(CapDeskTest, ADamagedFileIsRefusedWithAMessage) {
    ASSERT_TRUE(Start());
    const std::string bad = out + "/damaged.avi";
    // A RIFF header whose first list claims far more than the file holds.
    const char head[] = {'R', 'I', 'F', 'F', 0x50, 0, 0, 0, 'A', 'V', 'I', ' ',
                         'L', 'I', 'S', 'T', '\xff', '\xff', '\xff', 0x7f};
    // The list claims 0x7fffffff bytes, while the whole file is 20 + 64 = 84 bytes long. The
    // temporary stream closes at the end of this statement, so the file is complete before it is
    // opened.
    std::ofstream(bad, std::ios::binary).write(head, sizeof head) << std::string(64, '\x01');
    EXPECT_EQ(app->OpenDocumentFile(bad.c_str()), nullptr);
    driver.PumpUntilIdle();
    // back() below needs at least one entry, so an empty list has to end the test here.
    ASSERT_FALSE(driver.MessageBoxes().empty());
    EXPECT_NE(driver.MessageBoxes().back().text.find("Unable to"), std::string::npos)
        << driver.MessageBoxes().back().text;
    EXPECT_EQ(app->OpenDocumentFile((out + "/missing.avi").c_str()), nullptr);
    driver.PumpUntilIdle();
    // The list still holds the box from the damaged file, so the newest entry is the one to read.
    EXPECT_NE(driver.MessageBoxes().back().text.find("File does not exist."), std::string::npos)
        << driver.MessageBoxes().back().text;
    CapDeskState& c = Cap();
    EXPECT_FALSE(c.modeFlags & kModeFileOpen);
    Command(kCmdPreview);
    EXPECT_TRUE(c.modeFlags & kModePreview);
}

// File > Open lists each movie type's files (the QuickTime entry's two
// patterns both match) and keeps the folder of the file it opened.
TEST_F(CapDeskTest, TheOpenDialogListsEachTypesFilesAndKeepsTheFolder) {
    ASSERT_TRUE(Start());
    const std::string folder = out + "/Movies";
    fs::create_directories(folder + "/Sub");
    std::ofstream(folder + "/Sub/f.mov") << "not a movie";
    for (const char* name : {"a.avi", "b.mov", "c.qt", "d.fli", "e.txt"})
        std::ofstream(folder + "/" + name) << "not a movie";
    AfxGetApp()->WriteProfileString("VCAP4_OPEN", "InitDir", folder.c_str());
    std::vector<std::string> listed;
    driver.OnModal([&](kn::ModalLoop& box) {
        driver.PumpUntilIdle();
        HWND types = GetDlgItem(box.window, cmb1);
        const int count = static_cast<int>(SendMessageA(types, CB_GETCOUNT, 0, 0));
        for (int type = 0; type < count; ++type) {
            SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(type), 0);
            // CB_SETCURSEL does not notify the dialog, so the CBN_SELCHANGE a user's choice would
            // cause is sent by hand. Without it the file list would stay on the previous type.
            SendMessageA(box.window, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(types));
            driver.PumpUntilIdle();
            HWND list = GetDlgItem(box.window, lst1);
            std::string names;
            for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
                // LB_GETTEXT takes no buffer size, so the buffer has to be longer than any entry
                // listed.
                char entry[300] = {0};
                SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
                if (entry[0] != '[')  // files only, not the folders
                    names += std::string(names.empty() ? "" : " ") + entry;
            }
            listed.push_back(names);
        }
        SetDlgItemTextA(box.window, edt1, "Sub/f.mov");
        driver.Click(GetDlgItem(box.window, IDOK));
    });
    Command(ID_FILE_OPEN);
    driver.PumpUntilIdle();
    // One string for each type, in the order of the combo box. The third type matches none of the
    // five files, and e.txt turns up under no type.
    EXPECT_EQ(listed, (std::vector<std::string>{"a.avi", "d.fli", "", "b.mov c.qt"}));
    // The chosen file holds plain text, so the message refusing it is the proof that it reached
    // the opening code.
    ASSERT_FALSE(driver.MessageBoxes().empty()) << "the chosen file was opened";
    EXPECT_FALSE(Cap().modeFlags & kModeFileOpen);
    // The folder kept is that of the file, Movies/Sub, not the one the dialog started in.
    EXPECT_EQ(std::string(AfxGetApp()->GetProfileString("VCAP4_OPEN", "InitDir", "").GetString()), folder + "/Sub");
}

// A DV deck's own format fixes the options' frame rate: "25" for PAL with
// the rate and the exact-rate box off, and no sound of the program's with
// the deck's DV stream.
TEST_F(CapDeskTest, ThePreallocationIsBoundedByTheFreeSpaceWhereTheTakeGoes) {
    Preset(kSecPref, "Setting", 1);
    ASSERT_TRUE(Start());
    // A folder not made yet: the space is that of the folder above it.
    AfxGetApp()->WriteProfileString(kSecCapture, "File", (out + "/not/yet/take.avi").c_str());
    ULARGE_INTEGER free{};
    ASSERT_TRUE(GetDiskFreeSpaceEx(out.c_str(), &free, nullptr, nullptr));
    // Free bytes become whole megabytes, capped at 4090: 500 MB free gives 500, and 100 GB, which
    // is 102400 MB, gives 4090.
    const long expected = static_cast<long>(std::min<ULONGLONG>(4090, free.QuadPart / 1048576));
    bool shown = false;
    driver.OnModal([&](kn::ModalLoop& sheet) {
        shown = true;
        // The page's window is fetched after the switch, because the current page is the one
        // returned.
        PropSheet_SetCurSel(sheet.window, nullptr, 1);
        HWND page = PropSheet_GetCurrentPageHwnd(sheet.window);
        ASSERT_NE(page, nullptr);
        // Setting the text is enough to run the check, with no button pressed. This step needs at
        // least 40 MB free.
        SetDlgItemTextA(page, 258, "40");
        EXPECT_TRUE(driver.MessageBoxes().empty()) << "40 MB fit";
        SetDlgItemTextA(page, 258, "999999");
        char text[16] = {0};
        GetDlgItemTextA(page, 258, text, sizeof text);
        // Free space can change between the measurement above and the sheet's own, hence the
        // margin of 16 MB. The message below is compared with the field's text, so those two must
        // agree exactly.
        EXPECT_NEAR(std::atol(text), expected, 16) << "the limit replaces the larger size";
        ASSERT_EQ(driver.MessageBoxes().size(), 1u);
        EXPECT_EQ(driver.MessageBoxes()[0].text,
                  "The maximum space available on the specified drive is " + std::string(text) + " MB.");
        EXPECT_EQ(driver.MessageBoxes()[0].caption, "Video Capture");
        PropSheet_PressButton(sheet.window, PSBTN_CANCEL);
    });
    Command(kCmdCaptureVideo);
    // The checks in the handler count only if it ran, so a sheet that never opened has to fail
    // here.
    EXPECT_TRUE(shown);
}

TEST_F(CapDeskTest, ADvFormatFixesTheFrameRateOnTheSheet) {
    const std::string tape = out + "/pal.dv";
    std::string error;
    ASSERT_TRUE(kn::devices::WriteTestDvFile(tape, 10, true, &error)) << error;
    // Set before Start, so that the simulated deck is there when the drivers are listed.
    setenv("KINOVIA_1394", ("sim:" + tape + ",name=Kinovia Deck,transport=1").c_str(), 1);
    Preset(kSecPref, "Setting", 1);
    Preset(kSecCapture, "RateOrd", 0);
    Preset(kSecCapture, "Source", kAudioCapture);
    // The result is kept and asserted only at the end, since a failing ASSERT here would leave the
    // test before the variable is set back.
    const bool started = Start();
    int deck = -1;
    // If the start failed, the driver list is not touched and deck stays -1, which also skips the
    // sheet below.
    for (int i = 0; started && i < zvcGetTotalNumOfDrivers(); ++i) {
        CAPDRVDESC desc{};
        desc.nIndex = i;
        if (zvcGetDriverInfo(&desc) && std::string(desc.szName) == "Kinovia Deck")
            deck = i;
    }
    if (deck >= 0) {
        // Driver commands run on from kCmdDriverFirst in list order, so the driver at index 2 has
        // kCmdDriverFirst + 2.
        Command(kCmdDriverFirst + deck);
        ASSERT_EQ(Cap().currentDriverCmd, kCmdDriverFirst + deck);
        bool shown = false;
        driver.OnModal([&](kn::ModalLoop& sheet) {
            shown = true;
            HWND page = PropSheet_GetCurrentPageHwnd(sheet.window);
            ASSERT_NE(page, nullptr);
            char rate[16] = {0};
            GetDlgItemTextA(page, 225, rate, sizeof rate);
            EXPECT_STREQ(rate, "25");
            for (int id : {225, 223, 212, 220})
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, id))) << id;
            // One control that stays enabled shows that the page is not simply disabled as a
            // whole.
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 214)));
            PropSheet_PressButton(sheet.window, PSBTN_CANCEL);
        });
        Command(kCmdCaptureVideo);
        EXPECT_TRUE(shown);
    }
    // The program is torn down before the variable changes under it. The environment outlives the
    // test, so the deck is taken out again for those that follow in this process.
    run.reset();
    app.reset();
    setenv("KINOVIA_1394", "none", 1);
    ASSERT_TRUE(started);
    ASSERT_GE(deck, 0) << "the deck is not among the drivers";
}
