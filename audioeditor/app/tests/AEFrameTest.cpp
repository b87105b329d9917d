// The frame window: its layout, the commands it refuses, help contexts and
// menu help, web pages and tiling.

#include <filesystem>

#include "audioeditor/app/tests/AEAppTestEnv.h"
#include "audioeditor/core/AEDoc.h"
#include "audioeditor/core/AEMessage.h"
#include "audioeditor/core/AESettings.h"
#include "platform/kernel/Profile.h"
#include "platform/user/Mdi.h"
#include "tests/TestSupport.h"

namespace {

using namespace aetest;

// Sends commands and messages to the running frame window and reads back where its child windows
// stand, which commands it refused, and what went to the help system, the status bar or the
// opener. A test starts the editor itself, sets shared globals such as AEPlaying, AERecentCount or
// the bar switches, and then triggers the code that reads them. AELastCommandRefused carries the
// outcome of a command, so it is read straight after that command. NewDoc relies on the frame
// accepting command 1000, so it has to run while nothing is playing or recording and there is
// still room for a document.
class FrameTest : public EditorTest {
protected:
    RECT ChildRect(HWND child) {
        RECT r{};
        GetWindowRect(child, &r);
        // GetWindowRect gives screen coordinates. Mapping both corners as two points makes them
        // relative to the frame's client area, where the expected positions are counted.
        MapWindowPoints(nullptr, AEhwndFrame, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    // An empty untitled document (New without its dialog).
    int NewDoc() {
        // Registered first, because the dialog of New runs inside the SendMessageA below. OK takes
        // its settings as they stand.
        driver->OnModal([](kn::ModalLoop& loop) { SendMessageA(loop.window, WM_COMMAND, IDOK, 0); });
        SendMessageA(AEhwndFrame, WM_COMMAND, 1000, 0);
        driver->PumpUntilIdle();
        return AECurDoc;
    }
};

TEST_F(FrameTest, TheBarsAndTheClientAreLaidOutFromTheTop) {
    ASSERT_TRUE(Start("/n"));
    RECT client{};
    GetClientRect(AEhwndFrame, &client);
    const int status = AEStatusBarHeight();
    struct Case {
        int ribbon, overview, statusBar;
        int ribbonY, overviewY, statusY, clientY, clientH;
    } cases[] = {
        {1, 1, 1, 0, 36, client.bottom - status, 70, client.bottom - status - 70},
        {0, 1, 1, -100, 0, client.bottom - status, 34, client.bottom - status - 34},
        {1, 0, 1, 0, -100, client.bottom - status, 36, client.bottom - status - 36},
        {1, 1, 0, 0, 36, -100, 70, client.bottom - 70},
        {0, 0, 0, -100, -100, -100, 0, client.bottom},
    };
    for (const Case& c : cases) {
        AERibbonShown = c.ribbon;
        AEOverviewShown = c.overview;
        AEStatusShown = c.statusBar;
        AELayoutFrame();
        EXPECT_EQ(ChildRect(AEhwndRibbon).top, c.ribbonY);
        EXPECT_EQ(ChildRect(AEhwndOverview).top, c.overviewY);
        EXPECT_EQ(ChildRect(AEhwndStatus).top, c.statusY);
        const RECT mdi = ChildRect(AEhwndMDIClient);
        EXPECT_EQ(mdi.top, c.clientY);
        EXPECT_EQ(mdi.bottom - mdi.top, c.clientH);
        EXPECT_EQ(mdi.right - mdi.left, client.right);
    }
    // The frame may not be sized below half the screen in either direction.
    MINMAXINFO info{};
    SendMessageA(AEhwndFrame, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, AEDraw.screenWidth / 2);
    EXPECT_EQ(info.ptMinTrackSize.y, AEDraw.screenHeight / 2);
}

TEST_F(FrameTest, CommandsRefusedWhilePlayingRecordingOrFull) {
    ASSERT_TRUE(Start("/n"));
    // No document: edits do nothing, files work.
    struct Case {
        int playing, recording, documents;
        int command;
        int refusal; // -1 carried out, 0 refused silently, else the message
        int code;    // of message 2024
    } cases[] = {
        {0, 0, 0, 2150, 0, 0},    {0, 0, 1, 2150, -1, 0},   {1, 0, 1, 2150, 0, 0},   {0, 1, 1, 2160, 0, 0},
        {1, 0, 1, 1000, 0, 0},    {0, 1, 1, 1001, 0, 0},    {1, 0, 1, 1101, 0, 0},   {0, 0, 32, 1000, 2024, 1},
        {0, 0, 32, 1001, 2024, 2}, {0, 0, 32, 1101, 2024, 4}, {0, 0, 32, 2045, 2024, 5}, {0, 0, 1, 1101, 2001, 0},
    };
    for (const Case& c : cases) {
        // Brings the number of open documents to what the row asks for, closing or creating as
        // needed. This has to come before the playing and recording flags are set, since New is
        // itself refused while they are on.
        while (AEDocCount > c.documents)
            SendMessageA(AEhwndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(AEDoc(AECurDoc)->hwnd), 0);
        while (AEDocCount < c.documents)
            ASSERT_NE(NewDoc(), 0);
        // Emptying the list makes the remembered file its first entry, the one command 1101 opens.
        // The file does not exist, so with room for a document the command ends in message 2001,
        // and with 32 open in 2024 before that.
        AERecentCount = 0;
        AERememberFile("/no/such/file.wav");
        AEPlaying = c.playing;
        AERecording = c.recording;
        const size_t boxes = Boxes().size();
        SendMessageA(AEhwndFrame, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
        driver->PumpUntilIdle();
        // Cleared at once, so that the next row can create its documents.
        AEPlaying = AERecording = 0;
        EXPECT_EQ(AELastCommandRefused, c.refusal) << c.command << " with " << c.documents;
        if (c.refusal > 0) {
            ASSERT_EQ(Boxes().size(), boxes + 1) << c.command;
            // Compares only the first ten characters, so anything that follows in the box does not
            // matter here.
            EXPECT_EQ(Boxes().back().find(AEString(c.refusal).substr(0, 10)), 0u) << Boxes().back();
            if (c.refusal == 2024)
                EXPECT_EQ(LastPlace(), "6004.9." + std::to_string(c.code));
        } else {
            EXPECT_EQ(Boxes().size(), boxes) << c.command;
        }
    }
    // The configuration library's range ends at 60030.
    SendMessageA(AEhwndFrame, WM_COMMAND, 60015, 0);
    EXPECT_EQ(AELastCommandRefused, -2);
    // 7 is a marker none of the rows uses. It survives only if the frame's own command handling
    // leaves 60031 alone.
    AELastCommandRefused = 7;
    SendMessageA(AEhwndFrame, WM_COMMAND, 60031, 0);
    EXPECT_EQ(AELastCommandRefused, 7) << "60031 goes to the default frame procedure";
}

TEST_F(FrameTest, HelpContextsOfMenuItems) {
    // Neighbouring items can share a context: recent files 1101 and 1109 both give 1010. Items
    // without help, such as 1006 and the unknown 9999, give 0. The lookup needs no running editor,
    // so Start is not called.
    struct Case {
        int item, context;
    } cases[] = {
        {1000, 1001}, {1005, 1006}, {1007, 1008}, {1101, 1010}, {1109, 1010}, {2045, 1210}, {2081, 1401},
        {3001, 1033}, {3016, 1048}, {4004, 1054}, {4011, 1061}, {5001, 1063}, {5008, 1070}, {5105, 15009},
        {5205, 15009}, {5300, 1081}, {5303, 1084}, {60000, 900}, {1006, 0},    {9999, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AEHelpContext(c.item), c.context) << c.item;
}

TEST_F(FrameTest, F1OnMenusAndMenuHelpTexts) {
    ASSERT_TRUE(Start("/n"));
    // The window list and the paste sub-menu.
    AEMenuHelp(5106, 0, AEhTopMenus[5]);
    {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        // The high bit marks a key as held down. The other keys keep the state just read.
        keys[VK_F1] = 0x80;
        SetKeyboardState(keys);
    }
    // AEMenuHelp notes the highlighted item, and the idle message of an open menu is where F1 is
    // noticed. Each pair of calls therefore yields one help request, in this order.
    SendMessageA(AEhwndFrame, WM_ENTERIDLE, MSGF_MENU, 0);
    AEMenuHelp(2041, 0, AEhPasteMenu);
    SendMessageA(AEhwndFrame, WM_ENTERIDLE, MSGF_MENU, 0);
    AEMenuHelp(2045, 0, AEhTopMenus[1]);
    SendMessageA(AEhwndFrame, WM_ENTERIDLE, MSGF_MENU, 0);
    {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_F1] = 0;
        SetKeyboardState(keys);
    }
    const auto& help = driver->HelpRequests();
    ASSERT_EQ(help.size(), 3u);
    EXPECT_EQ(help[0].data, 15009u);
    EXPECT_EQ(help[1].data, 1015u);
    EXPECT_EQ(help[2].data, 1210u);
    // The item of the paste sub-menu is looked up in the secondary help file.
    EXPECT_EQ(help[1].file, AEHelpSecondary);

    // Menu help: the command's text at id + 5000, a recent file with its path.
    AEMenuHelp(1004, 0, AEhTopMenus[0]);
    EXPECT_EQ(AEStatusHint, AEString(6004));
    // With the list emptied the file becomes entry 1101, whose hint is built from the path and not
    // from a string at id + 5000.
    AERecentCount = 0;
    AERememberFile("/home/user/take 1.wav");
    AEMenuHelp(1101, 0, AEhTopMenus[0]);
    EXPECT_EQ(AEStatusHint, "Open /home/user/take 1.wav");
    // Flags of 0xFFFF with no menu are how Windows reports that the menu has closed, which must
    // end the hint.
    AEMenuHelp(0, 0xFFFF, nullptr);
    EXPECT_EQ(AEStatusInHintMode(), 0);
}

TEST_F(FrameTest, WebPagesGoToTheOpenerAsOneArgument) {
    // Created before Start, so the stub is in place by the time the editor opens a page.
    kntest::OpenerStub opener;
    ASSERT_TRUE(Start("/n"));
    // An address with characters a shell or a format would act on.
    const std::string hostile = "https://example.invalid/page?a=1&b=%s;$(touch pwned)";
    WritePrivateProfileString("Addresses", "TSURL", hostile.c_str(), "QUARRO32.INI");
    SendMessageA(AEhwndFrame, WM_COMMAND, 5307, 0);
    EXPECT_EQ(opener.Opened("page?a=1&b=%s;$(touch pwned)"), hostile);
    // Had a shell run the address, the touch in it would have left this file in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(FrameTest, TilingOneAboveTheOtherSkipsMinimisedWindows) {
    ASSERT_TRUE(Start("/n"));
    const int a = NewDoc(), b = NewDoc(), c = NewDoc();
    ASSERT_TRUE(a && b && c);
    ShowWindow(AEDoc(b)->hwnd, SW_MINIMIZE);
    driver->PumpUntilIdle();
    SendMessageA(AEhwndFrame, WM_COMMAND, 5101, 0);
    driver->PumpUntilIdle();
    RECT client{};
    GetClientRect(AEhwndMDIClient, &client);
    // Two windows share the height left above one row of icons, kept free for the minimised one.
    // With a client height of 475 and a spacing of 75 each gets 200, so their tops are at 0 and
    // 200.
    const int height = (client.bottom - GetSystemMetrics(SM_CYICONSPACING)) / 2;
    std::vector<RECT> placed;
    for (int slot : {a, c}) {
        RECT r{};
        GetWindowRect(AEDoc(slot)->hwnd, &r);
        MapWindowPoints(nullptr, AEhwndMDIClient, reinterpret_cast<POINT*>(&r), 2);
        placed.push_back(r);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.right, client.right);
        EXPECT_EQ(r.bottom - r.top, height);
    }
    // Which of the two windows goes on top is left open; only the pair of positions counts.
    EXPECT_EQ(std::min(placed[0].top, placed[1].top), 0);
    EXPECT_EQ(std::max(placed[0].top, placed[1].top), height);
    EXPECT_TRUE(IsIconic(AEDoc(b)->hwnd));
}

} // namespace
