// The main frame's commands: web pages through the desktop's opener, the
// media player, window arrangement and Close All, and the full-screen
// modes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/kernel/Process.h"
#include "platform/kernel/Profile.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/user/User.h"
#include "platform/mfc/CCmdTarget.h"
#include "vectorapp/MainFrm.h"
#include "vectorapp/document/VxDoc.h"
#include "vectorapp/resources/VxRes.h"
#include "vectorapp/tests/VxAppFixture.h"
#include "vectorapp/view/VxView.h"

namespace {

// Rectangles as text, readable in failure messages.
std::string Str(const RECT& r) {
    // Four edges go into one text, so a frame placed at 50,40 with size 900 by 700 reads
    // (50,40)-(950,740), and two texts are equal exactly when the four edges are.
    std::ostringstream out;
    out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
    return out.str();
}

// PATH belongs to the whole process, so it is saved before a test and put back after it. The tests
// fill the tools folder with small recorder programs and look there for what those wrote.
class FrameCommandsTest : public VxAppTest {
public:
    void SetUp() override {
        VxAppTest::SetUp();
        // getenv gives null for an unset variable, and its storage may change with a later setenv,
        // so the value is copied into a string before a test replaces it.
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        tools = kntest::ScratchFolder("tools");
        ASSERT_TRUE(Start());
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        VxAppTest::TearDown();
    }
    // A program of the test on PATH that writes its argument count and its
    // arguments, one a line, into <name>.args.
    void PlaceRecorder(const std::string& name) {
        const std::string script = tools + "/" + name;
        std::ofstream(script) << "#!/bin/sh\nPATH=/usr/bin:/bin\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
                              << tools << "/" << name << ".args.tmp'\nmv '" << tools << "/" << name << ".args.tmp' '"
                              << tools << "/" << name << ".args'\n";
        // Without the execute permission a search along PATH would not start the script.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    // PATH is replaced, not extended, so a browser opener or player installed on the machine
    // cannot be found, and removing a recorder really makes that program missing.
    void OnlyTestTools() { setenv("PATH", tools.c_str(), 1); }
    // The recorded lines, waited for at most 5 s; empty when none came.
    std::vector<std::string> Recorded(const std::string& name) {
        const std::string file = tools + "/" + name + ".args";
        // The started program is a separate process that may still be running when the command
        // returns, hence 500 looks 10 ms apart. The final rename makes the file's existence enough
        // to know it is complete.
        for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string oldPath, tools;
};

TEST_F(FrameCommandsTest, AWebAddressReachesTheOpenerAsOneArgument) {
    PlaceRecorder("xdg-open");
    OnlyTestTools();
    // The space, quotes, percent sign, semicolon and bar would be split, expanded or run if the
    // address passed through a shell or a format string.
    const std::string address = "http://example.com/a b/\"quoted\" 100%s;echo hi|x";
    ASSERT_TRUE(WritePrivateProfileString("Addresses", "ZLHOME", address.c_str(), "QUARRO32.INI"));
    Command(ID_VX_WEB_MAKER);
    // The leading 1 is the argument count; an address split at its space would raise it.
    EXPECT_EQ(Recorded("xdg-open"), (std::vector<std::string>{"1", address}));
    EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(FrameCommandsTest, AMissingAddressDoesNothingAndAMissingOpenerIsTold) {
    PlaceRecorder("xdg-open");
    OnlyTestTools();
    // An entry that is present but empty counts as no address, and the command stays silent.
    ASSERT_TRUE(WritePrivateProfileString("Addresses", "TSURL", "", "QUARRO32.INI"));
    Command(ID_VX_WEB_SUPPORT);
    EXPECT_TRUE(driver.MessageBoxes().empty());
    // Absence cannot be waited for, so a recorder started by mistake gets 100 ms to write before
    // the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(tools + "/xdg-open.args")) << "nothing was opened";

    std::filesystem::remove(tools + "/xdg-open");
    ASSERT_TRUE(WritePrivateProfileString("Addresses", "PDHOME", "http://example.com/", "QUARRO32.INI"));
    Command(ID_VX_WEB_SUITE);
    // Asserted before back() is called, which needs a non-empty list; the count of one also shows
    // that the first command added no box.
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes().back().text, "Web browser not installed.");
}

TEST_F(FrameCommandsTest, TheMediaPlayerIsStartedFromPathWithoutAShell) {
    PlaceRecorder("mplay32");
    OnlyTestTools();
    Command(ID_VX_MEDIA_PLAYER);
    // A lone 0 means the player was started with no arguments.
    EXPECT_EQ(Recorded("mplay32"), (std::vector<std::string>{"0"})) << "the second name when the first is missing";
    EXPECT_TRUE(driver.MessageBoxes().empty());
    // With both names present mplayer must win. The mplay32 record is left from the first run, so
    // mplayer's own file is what tells.
    PlaceRecorder("mplayer");
    Command(ID_VX_MEDIA_PLAYER);
    EXPECT_EQ(Recorded("mplayer"), (std::vector<std::string>{"0"}));

    std::filesystem::remove(tools + "/mplayer");
    std::filesystem::remove(tools + "/mplay32");
    Command(ID_VX_MEDIA_PLAYER);
    ASSERT_EQ(driver.MessageBoxes().size(), 1u);
    EXPECT_EQ(driver.MessageBoxes().back().text, "Cannot find media player.");
}

TEST_F(FrameCommandsTest, WindowsAreTiledAndCloseAllAsksForEachChange) {
    CVxDoc* a = NewDoc();
    CVxDoc* b = NewDoc();
    ASSERT_TRUE(a && b);
    Command(ID_WINDOW_TILE_VERT);
    // The parent frame of a document's first view is its MDI child window, and its rectangle comes
    // in screen coordinates, so the two children can be compared directly.
    auto childOf = [](CVxDoc* doc) {
        POSITION pos = doc->GetFirstViewPosition();
        CRect rc;
        doc->GetNextView(pos)->GetParentFrame()->GetWindowRect(&rc);
        return rc;
    };
    // Each arrangement tiles the two without overlap; the two differ.
    const CRect va = childOf(a), vb = childOf(b);
    CRect overlap;
    // IntersectRect gives FALSE for an empty intersection, and rectangles that merely share an
    // edge count as apart, so adjoining tiles pass.
    EXPECT_FALSE(overlap.IntersectRect(&va, &vb)) << "tiled";
    Command(ID_WINDOW_TILE_HORZ);
    const CRect ha = childOf(a), hb = childOf(b);
    EXPECT_FALSE(overlap.IntersectRect(&ha, &hb)) << "tiled";
    // Side by side, two windows have half the width and the full height; stacked it is the
    // reverse. Equal sizes would mean the second command did nothing.
    EXPECT_NE(va.Size(), ha.Size()) << "the other direction";

    a->SetModifiedFlag(TRUE);
    // The handler is set before the command because the message box runs its own loop inside it
    // and returns only once answered. No discards the change and lets the closing go on.
    driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_EQ(loop.kind, kn::ModalKind::MessageBox);
        driver.Click(::GetDlgItem(loop.window, IDNO));
    });
    Command(ID_VX_CLOSE_ALL);
    EXPECT_EQ(driver.MessageBoxes().size(), 1u) << "asked for the changed document only";
    EXPECT_EQ(app->m_pTemplate->GetFirstDocPosition(), nullptr);
}

TEST_F(FrameCommandsTest, FullScreenModesCoverTheScreenAndComeBack) {
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    CVxView* view = VxCurrentView();
    ASSERT_NE(view, nullptr);
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    // A maximised frame is restored first, so the rectangle set next is an ordinary one that
    // leaving full screen can return to.
    frame->ShowWindow(SW_RESTORE);
    frame->SetWindowPos(nullptr, 50, 40, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
    driver.PumpUntilIdle();
    CRect before;
    frame->GetWindowRect(&before);
    for (BOOL rulers : {FALSE, TRUE}) {
        SCOPED_TRACE(rulers);
        // The call toggles, so it is made only when the rulers are not yet in the wanted state.
        if (rulers != view->m_bShowRulers)
            view->fnToggleRulers();
        driver.PumpUntilIdle();
        frame->fnFullScreenView(TRUE);
        driver.PumpUntilIdle();
        EXPECT_TRUE(frame->m_bViewFullScreen);
        CRect client;
        frame->fnGetMDIClientRect(&client);
        // With a sizing frame of 4 and a screen of 1024 by 768, the client is expected at
        // (-4,-4)-(1028,772) without rulers and at (0,-4)-(1028,772) with them.
        const int fx = ::GetSystemMetrics(SM_CXFRAME), fy = ::GetSystemMetrics(SM_CYFRAME);
        // The MDI client with the sizing frame round it (the left one only
        // without rulers) covers the screen.
        EXPECT_EQ(Str(client), Str(CRect(rulers ? 0 : -fx, -fy, cx + fx, cy + fy)));
        EXPECT_TRUE(view->GetParentFrame()->IsZoomed());
        MINMAXINFO mmi{};
        // The window is larger than the screen here, so the frame has to raise the tracking limit
        // to its own size; a smaller limit would let the system cut the window down.
        frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        CRect window;
        frame->GetWindowRect(&window);
        EXPECT_EQ(mmi.ptMaxTrackSize.x, window.Width());
        EXPECT_EQ(mmi.ptMaxTrackSize.y, window.Height());
        // A second entry must not store the full-screen rectangle as the one to return to, or the
        // comparison with the earlier rectangle below would fail.
        frame->fnFullScreenView(TRUE); // already on: nothing
        frame->fnFullScreenView(FALSE);
        driver.PumpUntilIdle();
        CRect after;
        frame->GetWindowRect(&after);
        EXPECT_EQ(Str(after), Str(before));
        EXPECT_FALSE(view->GetParentFrame()->IsZoomed());
    }
    frame->fnFullScreenFrame(TRUE);
    driver.PumpUntilIdle();
    // In this mode the frame's own client area fills the screen: its corner, turned into screen
    // coordinates, is (0,0), and caption and borders lie outside.
    CPoint origin(0, 0);
    frame->ClientToScreen(&origin);
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(origin, CPoint(0, 0));
    EXPECT_EQ(client.Size(), CSize(cx, cy));
    frame->fnFullScreenFrame(FALSE);
    driver.PumpUntilIdle();
    CRect after;
    frame->GetWindowRect(&after);
    EXPECT_EQ(Str(after), Str(before));
}

// An item's state as the update handlers leave it.
class StateCmdUI : public CCmdUI {
public:
    BOOL enabled = TRUE;
    int check = -1; // -1: not set
    void Enable(BOOL bOn) override {
        enabled = bOn;
        // DoUpdate reads this flag to learn whether a handler decided the state, so the override
        // has to set it as the base class does.
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int n) override { check = n; }
    // Radio marks and check marks land in one field, so a test reads both as 0 or 1.
    void SetRadio(BOOL bOn) override { check = bOn ? 1 : 0; }
    void SetText(LPCSTR) override {}
};

TEST_F(FrameCommandsTest, FullScreenPaletteAndBarsDialogItemsFollowTheFramesModes) {
    // The palette's commands sit in the Color Palette popups the menu
    // prompts name by position: 1 of the start menu's View menu, 11 of the
    // document's.
    HMENU startView = ::GetSubMenu(::GetMenu(frame->m_hWnd), 1);
    HMENU docView = ::GetSubMenu(app->m_pTemplate->m_hMenuShared, 2);
    ASSERT_TRUE(startView && docView);
    for (HMENU popup : {::GetSubMenu(startView, 1), ::GetSubMenu(docView, 11)}) {
        ASSERT_NE(popup, nullptr);
        // GetMenuState gives -1 for a command the popup does not hold.
        for (UINT id : {UINT(ID_VX_BAR_PALETTE), UINT(ID_VX_PALETTE_MAP), UINT(ID_VX_PALETTE_COMPACT)})
            EXPECT_NE(::GetMenuState(popup, id, MF_BYCOMMAND), UINT(-1)) << id;
    }
    ASSERT_NE(NewDoc(), nullptr);
    CVxView* view = VxCurrentView();
    ASSERT_NE(view, nullptr);
    // Offered to the frame, the item reaches the active view's update
    // handler first, as a menu's does.
    auto state = [&](UINT id) {
        StateCmdUI ui;
        ui.m_nID = id;
        // FALSE keeps DoUpdate from disabling an item without a handler, so a disabled result
        // comes from a handler's decision.
        ui.DoUpdate(frame, FALSE);
        return std::pair<BOOL, int>(ui.enabled, ui.check);
    };
    auto command = [&](UINT id) {
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
        driver.PumpUntilIdle();
    };
    struct Case {
        const char* mode;
        UINT enter;                     // the command that enters it, 0 for none
        // Each pair is enabled and check mark. A mode's own command stays enabled and checked so
        // that it can be left, while the other mode's command is disabled.
        std::pair<BOOL, int> full, bar; // 33204, 33205
        BOOL barsDialog;                // 33207 enabled
    } cases[] = {
        {"windowed", 0, {TRUE, 0}, {TRUE, 0}, TRUE},
        {"full-screen view", ID_VX_FULL_SCREEN, {TRUE, 1}, {FALSE, 0}, FALSE},
        {"menu bar removed", ID_VX_REMOVE_MENU, {FALSE, 0}, {TRUE, 1}, TRUE},
    };
    // Each row that enters a mode also leaves it, so the next one starts windowed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.enter)
            command(c.enter);
        EXPECT_EQ(state(ID_VX_FULL_SCREEN), c.full);
        EXPECT_EQ(state(ID_VX_REMOVE_MENU), c.bar);
        EXPECT_EQ(state(ID_VX_BARS_DIALOG_VIEW).first, c.barsDialog);
        if (!c.enter)
            continue;
        // The same command leaves the mode, as Esc does.
        command(c.enter);
        EXPECT_FALSE(frame->m_bViewFullScreen || frame->m_bFrameFullScreen);
        // The mode is entered a second time so that Esc has something to leave; the key goes to
        // the window with the focus, here the view.
        command(c.enter);
        ASSERT_TRUE(frame->m_bViewFullScreen || frame->m_bFrameFullScreen);
        view->SetFocus();
        driver.PressKey(VK_ESCAPE);
        driver.PumpUntilIdle();
        EXPECT_FALSE(frame->m_bViewFullScreen || frame->m_bFrameFullScreen) << "Esc in the view";
    }

    // The palette pages: disabled while the bar is hidden, else the page
    // as a radio mark and Compact as a check.
    frame->fnShowBar(VXBAR_PALETTE, FALSE);
    driver.PumpUntilIdle();
    for (UINT id = ID_VX_PALETTE_MAP; id <= ID_VX_PALETTE_COMPACT; ++id)
        EXPECT_FALSE(state(id).first) << id;
    const int page = frame->m_wndColorPal.fnGetCurPageNo();
    command(ID_VX_PALETTE_WASH);
    EXPECT_EQ(frame->m_wndColorPal.fnGetCurPageNo(), page) << "a hidden bar keeps its page";
    frame->fnShowBar(VXBAR_PALETTE, TRUE);
    driver.PumpUntilIdle();
    for (UINT want : {ID_VX_PALETTE_SWATCH, ID_VX_PALETTE_MAP}) {
        command(want);
        // The page commands have consecutive numbers, so a page is the command's distance from the
        // first; the first itself is page 0.
        EXPECT_EQ(frame->m_wndColorPal.fnGetCurPageNo(), int(want - ID_VX_PALETTE_MAP));
        for (UINT id = ID_VX_PALETTE_MAP; id <= ID_VX_PALETTE_CUSTOM; ++id)
            EXPECT_EQ(state(id), std::make_pair(TRUE, id == want ? 1 : 0)) << id;
    }
    const BOOL compact = frame->m_wndColorPal.fnIsCompacted();
    EXPECT_EQ(state(ID_VX_PALETTE_COMPACT), std::make_pair(TRUE, compact ? 1 : 0));
    command(ID_VX_PALETTE_COMPACT);
    EXPECT_NE(frame->m_wndColorPal.fnIsCompacted(), compact);
    EXPECT_EQ(state(ID_VX_PALETTE_COMPACT), std::make_pair(TRUE, compact ? 0 : 1));
}

TEST_F(FrameCommandsTest, ClosingTheLastViewLeavesFullScreen) {
    CVxDoc* doc = NewDoc();
    ASSERT_NE(doc, nullptr);
    frame->fnFullScreenView(TRUE);
    driver.PumpUntilIdle();
    ASSERT_TRUE(frame->m_bViewFullScreen);
    // An MFC document by default deletes itself on closing, so doc is not used after this call.
    doc->OnCloseDocument();
    driver.PumpUntilIdle();
    EXPECT_FALSE(frame->m_bViewFullScreen);
}

} // namespace
