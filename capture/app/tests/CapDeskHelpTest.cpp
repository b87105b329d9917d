// capdesk's help: F1 at a highlighted menu item and over the bars opens the
// matching help context, the help is told to quit at closing, and the web
// links hand only web addresses to the desktop's opener, as one argument.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/app/core/Help.h"
#include "capture/app/tests/CapDeskFixture.h"
#include "platform/kernel/Profile.h"
#include "platform/user/WinHelp.h"

using namespace capdesk;
using namespace capdesktest;

namespace {

// The centre of a window's rectangle in screen coordinates.
POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The position of `command` among the selectable items of `menu` (its
// number of Down presses from no selection), -1 when it is not there.
int DownPresses(HMENU menu, UINT command) {
    int presses = 0;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)
            continue;
        ++presses;
        if (GetMenuItemID(menu, i) == command)
            return presses;
    }
    return -1;
}

}  // namespace

class CapDeskHelpTest : public CapDeskTest {
protected:
    // The help request F1 made at the cursor's place (the last one made).
    kn::HelpRequest F1At(POINT p) {
        SetCursorPos(p.x, p.y);
        const size_t before = driver.HelpRequests().size();
        driver.PressKey(VK_F1);
        driver.PumpUntilIdle();
        EXPECT_EQ(driver.HelpRequests().size(), before + 1);
        return driver.HelpRequests().empty() ? kn::HelpRequest{} : driver.HelpRequests().back();
    }
    std::string HelpFile() const { return Cap().programFolder + "/help.hlp"; }

    // A stand-in for the desktop's opener in a folder of its own (returned)
    // that logs each run: the number of its arguments, then each argument
    // after \037, a line a run.
    std::string FakeOpener() {
        const std::string bin = kntest::ScratchFolder("bin");
        log = kntest::ScratchFolder("runs") + "/argv.log";
        const std::string opener = bin + "/xdg-open";
        FILE* f = std::fopen(opener.c_str(), "w");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fprintf(f, "#!/bin/sh\n{ printf '%%s' \"$#\"; for a; do printf '\\037%%s' \"$a\"; done; printf '\\n'; } >> '%s'\n",
                         log.c_str());
            std::fclose(f);
        }
        ::chmod(opener.c_str(), 0755);
        return bin;
    }
    std::vector<std::string> Runs() const {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Waits a little for the opener's `n`th run to be logged.
    void WaitForRuns(size_t n) const {
        for (int i = 0; i < 2000 && Runs().size() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        CapDeskTest::TearDown();
    }

    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string log;  // the opener's
};

// F1 while a menu item is highlighted opens that item's topic in the small
// window, the menu staying open; after the menu, F1 opens what lies under
// the cursor: a tool bar button's topic, the bars' own pages, or the
// contents away from the bars. Closing tells the help to quit.
TEST_F(CapDeskHelpTest, F1OpensTheTopicOfTheItemOrTheBarUnderTheCursor) {
    ::setenv("PATH", (FakeOpener() + ":" + oldPath).c_str(), 1);
    ASSERT_TRUE(Start());
    // The help's pages: its contents and Preview's topic.
    Cap().programFolder = kntest::ScratchFolder("program");
    const std::string pages = Cap().programFolder + "/help";
    std::filesystem::create_directories(pages);
    for (const char* page : {"index.html", "2302.html"})
        std::ofstream(pages + "/" + page) << "<p>help</p>\n";
    HWND main = AfxGetMainWnd()->m_hWnd;
    HMENU bar = GetMenu(main);
    HMENU capture = nullptr;
    int presses = -1;
    for (int i = 0; i < GetMenuItemCount(bar) && presses < 0; ++i)
        if ((presses = DownPresses(GetSubMenu(bar, i), kCmdPreview)) > 0)
            capture = GetSubMenu(bar, i);
    ASSERT_NE(capture, nullptr);
        driver.OnModal([&](kn::ModalLoop& loop) {
        EXPECT_EQ(loop.kind, kn::ModalKind::PopupMenu);
        for (int i = 0; i < presses; ++i)
            driver.PressKey(VK_DOWN);
        driver.PressKey(VK_F1);
        driver.PressKey(VK_DOWN);  // the menu is still up: Overlay next
        driver.PressKey(VK_F1);
        driver.PressKey(VK_ESCAPE);
    });
    RECT wr{};
    GetWindowRect(main, &wr);
    const size_t before = driver.HelpRequests().size();
    TrackPopupMenu(capture, 0, wr.left + 40, wr.top + 60, 0, main, nullptr);
    driver.PumpUntilIdle();
    const size_t requestsInMenu = driver.HelpRequests().size() - before;
    ASSERT_EQ(requestsInMenu, 2u);
    const kn::HelpRequest& item = driver.HelpRequests()[before];
    EXPECT_EQ(item.file, HelpFile() + ">m");
    EXPECT_EQ(item.command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(item.data, 2302u) << "Preview's topic 302";
    EXPECT_EQ(item.page, pages + "/2302.html");
    WaitForRuns(1);
    ASSERT_FALSE(Runs().empty());
    EXPECT_EQ(Runs().front(), "1\037" + pages + "/2302.html");
    EXPECT_EQ(driver.HelpRequests()[before + 1].data, 2303u) << "Overlay's topic 303";
    EXPECT_EQ(Cap().helpContext, 0) << "the closed menu leaves no topic behind";

    CMainFrame* f = Frame();
    RECT r{};
    struct Case {
        const char* where;
        POINT at;
        const char* window;
        UINT command;
        ULONG_PTR context;
    };
    f->m_wndToolBar.GetItemRect(4, &r);  // Preview
    ::MapWindowPoints(f->m_wndToolBar.m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const POINT preview = Centre(r);
    f->m_wndToolBar.GetItemRect(2, &r);  // a separator
    ::MapWindowPoints(f->m_wndToolBar.m_hWnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    const POINT gap = Centre(r);
    GetWindowRect(GetDlgItem(f->m_wndControlBar.m_hWnd, kCmdMarkIn), &r);
    const POINT markIn = Centre(r);
    GetWindowRect(f->m_wndControlBar.m_hWnd, &r);
    const POINT controlBarEnd{r.right - 2, (r.top + r.bottom) / 2};
    GetWindowRect(GetDlgItem(f->m_wndShuttleBar.m_hWnd, kCmdShuttle), &r);
    const POINT shuttle = Centre(r);
    GetWindowRect(Cap().view->m_hWnd, &r);
    const POINT view = Centre(r);
    const Case cases[] = {
        {"the Preview button", preview, ">m", HELP_CONTEXT, 2302},
        {"a gap of the tool bar", gap, ">main", HELP_CONTEXT, kHelpToolBarGap},
        {"the Mark In button", markIn, ">m", HELP_CONTEXT, 2211},
        {"the control bar beside its buttons", controlBarEnd, ">main", HELP_CONTEXT, kHelpControlBarGap},
        {"the shuttle", shuttle, ">main", HELP_CONTEXT, kHelpShuttle},
        {"the picture", view, "", HELP_FINDER, 0},
    };
    for (const Case& c : cases) {
        const kn::HelpRequest h = F1At(c.at);
        EXPECT_EQ(h.file, HelpFile() + c.window) << c.where;
        EXPECT_EQ(h.command, c.command) << c.where;
        EXPECT_EQ(h.data, c.context) << c.where;
    }

    AfxGetMainWnd()->SendMessage(WM_CLOSE);
    driver.PumpUntilIdle();
    ASSERT_FALSE(driver.HelpRequests().empty());
    EXPECT_EQ(driver.HelpRequests().back().command, static_cast<UINT>(HELP_QUIT));
    EXPECT_EQ(driver.HelpRequests().back().file, HelpFile());
}

// The web links run the desktop's opener with the address as its one
// argument (quotes, '$' and '%' as they are, no shell); an address that is
// not http or https opens nothing, and without an opener a box says so.
TEST_F(CapDeskHelpTest, WebLinksGiveOnlyWebAddressesToTheOpener) {
    const std::string bin = FakeOpener();
    const std::string empty = kntest::ScratchFolder("nobin");
    ASSERT_TRUE(Start());
    const std::string pwned = kntest::ScratchFolder("pwn") + "/pwned";
    const std::string hostile = "https://example.org/a?q=\"x\"&v='$HOME'%s%1;touch${IFS}" + pwned;
    ::WritePrivateProfileString("Addresses", "ZLHOME", hostile.c_str(), "QUARRO32.INI");
    ::WritePrivateProfileString("Addresses", "PDHOME", "file:///etc/passwd", "QUARRO32.INI");
    ::WritePrivateProfileString("Addresses", "TSURL", "http://support.example.org/", "QUARRO32.INI");
    struct Case {
        const char* name;
        UINT command;
        const std::string* path;  // PATH while it runs
        std::string run;          // the opener's log line; empty: it did not run
        bool box;                 // "No web browser was found."
    } cases[] = {
        {"quotes, $, % and ;", kCmdWebHome, &bin, "1\037" + hostile, false},
        {"a file address", kCmdWebProduct, &bin, "", false},
        {"no opener", kCmdWebSupport, &empty, "", true},
        {"the support address", kCmdWebSupport, &bin, "1\037http://support.example.org/", false},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        ::setenv("PATH", c.path->c_str(), 1);
        const size_t boxes = driver.MessageBoxes().size();
        Command(c.command);
        ::setenv("PATH", oldPath.c_str(), 1);
        if (!c.run.empty()) {
            ++expected;
            WaitForRuns(expected);
            ASSERT_EQ(Runs().size(), expected) << c.name;
            EXPECT_EQ(Runs().back(), c.run) << c.name;
        }
        ASSERT_EQ(driver.MessageBoxes().size(), boxes + (c.box ? 1 : 0)) << c.name;
        if (c.box) {
            EXPECT_EQ(driver.MessageBoxes().back().text, "No web browser was found.") << c.name;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Runs().size(), expected) << "only the web addresses ran the opener";
    EXPECT_FALSE(std::filesystem::exists(pwned)) << "nothing went through a shell";
}
