// VX on an X server of the test's own: File New from the keyboard, a second
// start that brings the first forward, the colour palette dragged off its
// dock, and Alt+F4 with the layout kept for the next start; Create Video
// File through the menu and the save dialog.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/display/tests/XvfbSession.h"
#include "tests/TestSupport.h"
#include "vectorapp/tests/VxAppFixture.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// The sections of a registry file whose name contains `part`.
std::vector<std::string> Sections(const std::string& registry, const std::string& part) {
    std::vector<std::string> found;
    for (size_t at = registry.find('['); at != std::string::npos;) {
        const size_t next = registry.find("\n[", at);
        const std::string section =
            registry.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (section.substr(0, section.find('\n')).find(part) != std::string::npos)
            found.push_back(section);
        at = next == std::string::npos ? next : next + 1;
    }
    return found;
}

// True when the saved bar state holds the bar of that id as floating.
bool SavedFloating(const std::string& registry, int barId, std::string* state) {
    char id[64];
    std::snprintf(id, sizeof id, "\"BarID\"=dword:%08x", barId);
    for (const std::string& section : Sections(registry, "VX_UI_PALPOS-Bar"))
        if (section.find(id) != std::string::npos) {
            *state = section;
            return section.find("\"Floating\"=dword:00000001") != std::string::npos;
        }
    *state = "no saved state of bar " + std::to_string(barId);
    return false;
}

class VxOnX : public VxAppTest {};

TEST_F(VxOnX, NewFromTheKeyboardASecondStartAndTheFloatingPaletteKept) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;

    // Where a first start docks the palette: the same program here, without
    // a screen, on a screen of the server's size, gives the place in the
    // main window (its top left corner) where a press drags the palette.
    ASSERT_TRUE(Start());
    CRect frameRect;
    frame->GetWindowRect(&frameRect);
    CControlBar& bar = frame->m_wndColorPal;
    ASSERT_FALSE(bar.IsFloating());
    // A point of the palette where no control is (the bar or the shown
    // page's background, which hands its presses to the bar), with some
    // room around it, so that a few pixels of the window manager's placement
    // do not matter.
    CRect client;
    bar.GetClientRect(&client);
    auto own = [&](int px, int py) {
        POINT p{px, py};
        if (!client.PtInRect(p))
            return false;
        HWND at = bar.m_hWnd;
        for (;;) {
            HWND inner = ::ChildWindowFromPointEx(at, p, CWP_SKIPINVISIBLE);
            if (!inner || inner == at)
                break;
            ::MapWindowPoints(at, inner, &p, 1);
            at = inner;
        }
        char cls[16] = {0};
        ::GetClassNameA(at, cls, sizeof cls);
        return at == bar.m_hWnd || (::GetParent(at) == bar.m_hWnd && std::string(cls) == "#32770");
    };
    POINT grip{-1, -1};
    for (int room = 6; room >= 0 && grip.x < 0; --room)
        for (int y = room; y < client.Height() - room && grip.x < 0; ++y)
            for (int x = room; x < client.Width() - room && grip.x < 0; ++x)
                if (own(x, y) && own(x - room, y) && own(x + room, y) && own(x, y - room) && own(x, y + room))
                    grip = POINT{x, y};
    ASSERT_GE(grip.x, 0) << "no place of the palette's own";
    const int barId = bar.GetDlgCtrlID();
    POINT inFrame = grip;
    ::ClientToScreen(bar.m_hWnd, &inFrame);
    inFrame.x -= frameRect.left;
    inFrame.y -= frameRect.top;

    xtest::XvfbSession x;
    std::string why;
    if (!x.Start(std::to_string(::GetSystemMetrics(SM_CXSCREEN)) + "x" +
                     std::to_string(::GetSystemMetrics(SM_CYSCREEN)) + "x24",
                 {}, &why))
        GTEST_SKIP() << why;
    if (!x.StartWindowManager(&why))
        GTEST_SKIP() << why;
    // A root of the program's own on the server.
    const std::string root = kntest::ScratchFolder("x");
    std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\n";
    const std::vector<std::string> env = {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "KINOVIA_AUDIO=null",
                                          "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp"};
    const pid_t first = x.Spawn({KN_VX_PROGRAM, "/n"}, env, root + "/out.txt", root + "/err.txt");
    const std::string window =
        FirstLine(x.Run("timeout 20 xdotool search --sync --name '^Vectoria' | head -1", 25));
    ASSERT_FALSE(window.empty()) << ReadAll(root + "/err.txt");
    auto tree = [&] { return x.Run("xwininfo -root -tree", 5); };
    // Keys go to the frame once it is the active window (after a drag the
    // floating palette may have the focus).
    auto activate = [&](const std::string& id) {
        char hexId[32];
        std::snprintf(hexId, sizeof hexId, "0x%lx", std::strtoul(id.c_str(), nullptr, 10));
        EXPECT_TRUE(xtest::WaitFor(
            [&] {
                x.Run("xdotool windowactivate --sync " + id, 5);
                return x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(hexId) != std::string::npos;
            },
            10000))
            << x.Run("xprop -root _NET_ACTIVE_WINDOW", 5);
    };
    auto closeFrame = [&](const std::string& id) {
        activate(id);
        x.Run("xdotool key alt+F4", 5);
    };
    EXPECT_TRUE(
        xtest::WaitFor([&] { return tree().find("\"Production Library\"") != std::string::npos; }, 10000))
        << tree();
    // The library window and the floating style panel stand above the
    // maximised frame, which has the focus, without anybody's help.
    auto hexOf = [](const std::string& decimal) {
        char hexId[32];
        std::snprintf(hexId, sizeof hexId, "0x%lx", std::strtoul(decimal.c_str(), nullptr, 10));
        return std::string(hexId);
    };
    auto expectStacked = [&](const std::string& frameId) {
        const std::string frameHex = hexOf(frameId);
        std::vector<std::string> owned;
        for (const char* title : {"Production Library", "Object Style Panel"})
            owned.push_back(hexOf(FirstLine(
                x.Run(std::string("timeout 10 xdotool search --sync --name '^") + title + "$' | head -1", 15))));
        auto stacking = [&] {
            std::vector<std::string> ids;
            std::istringstream words(x.Run("xprop -root _NET_CLIENT_LIST_STACKING", 5));
            for (std::string w; words >> w;)
                if (w.rfind("0x", 0) == 0)
                    ids.push_back(w.back() == ',' ? w.substr(0, w.size() - 1) : w);
            return ids;
        };
        auto ready = [&] {
            const std::vector<std::string> ids = stacking();
            auto frameAt = std::find(ids.begin(), ids.end(), frameHex);
            if (frameAt == ids.end() || x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(frameHex) == std::string::npos)
                return false;
            for (const std::string& id : owned)
                if (std::find(frameAt, ids.end(), id) == ids.end())
                    return false;
            return true;
        };
        EXPECT_TRUE(xtest::WaitFor(ready, 10000))
            << "frame " << frameHex << ", library and panel " << owned[0] << " " << owned[1] << "; "
            << x.Run("xprop -root _NET_ACTIVE_WINDOW _NET_CLIENT_LIST_STACKING", 5);
        for (const std::string& id : owned)
            EXPECT_NE(x.Run("xprop -id " + id + " WM_TRANSIENT_FOR", 5).find(frameHex), std::string::npos) << id;
        // A moment later the frame still has the focus.
        x.Run("sleep 0.5", 5);
        EXPECT_NE(x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(frameHex), std::string::npos)
            << x.Run("xprop -root _NET_ACTIVE_WINDOW", 5);
    };
    expectStacked(window);

    // Ctrl+N opens the New dialog; Enter takes its defaults and the child appears.
    activate(window);
    x.Run("xdotool key ctrl+n", 10);
    const std::string dialog = FirstLine(x.Run("timeout 10 xdotool search --sync --name '^New$' | head -1", 15));
    ASSERT_FALSE(dialog.empty()) << "the New dialog";
    x.Run("xdotool windowactivate --sync " + dialog + " key Return", 10);
    EXPECT_TRUE(xtest::WaitFor(
        [&] { return x.Run("xdotool getwindowname " + window, 5).find("Vector1") != std::string::npos; }, 10000))
        << x.Run("xdotool getwindowname " + window, 5);

    // A second start ends at once and brings the minimised first forward.
    x.Run("xdotool windowminimize --sync " + window, 10);
    const pid_t second = x.Spawn({KN_VX_PROGRAM}, env, root + "/out2.txt", root + "/err2.txt");
    EXPECT_EQ(x.Wait(second, 15000), 0) << ReadAll(root + "/err2.txt");
    const unsigned long id = std::strtoul(window.c_str(), nullptr, 10);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", id);
    EXPECT_TRUE(xtest::WaitFor(
        [&] { return x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(hex) != std::string::npos; }, 10000))
        << x.Run("xprop -root _NET_ACTIVE_WINDOW", 5) << " is not " << hex;

    // The palette dragged by its own place off the dock into the frame.
    int wx = 0, wy = 0;
    std::istringstream geometry(x.Run("xdotool getwindowgeometry --shell " + window, 5));
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("X=", 0) == 0)
            wx = std::stoi(line.substr(2));
        if (line.rfind("Y=", 0) == 0)
            wy = std::stoi(line.substr(2));
    }
    const int gx = wx + inFrame.x, gy = wy + inFrame.y;
    x.Run("xdotool mousemove " + std::to_string(gx) + " " + std::to_string(gy) +
              " sleep 0.2 mousedown 1 sleep 0.2",
          5);
    for (int step = 1; step <= 5; ++step)
        x.Run("xdotool mousemove " + std::to_string(gx + 60 * step) + " " + std::to_string(gy + 40 * step) +
                  " sleep 0.1",
              5);
    x.Run("xdotool mouseup 1", 5);
    EXPECT_TRUE(xtest::WaitFor([&] { return tree().find("\"Color Palette\"") != std::string::npos; }, 10000))
        << "no floating palette at " << gx << "," << gy << "\n"
        << tree();

    // One picture of the screen is kept.
    const std::string shot = root + "/vx-on-x.png";
    x.Run("import -window root '" + shot + "'", 15);
    EXPECT_TRUE(std::filesystem::exists(shot));
    if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
        std::filesystem::copy_file(shot, std::string(keep) + "/vx-on-x.png",
                                   std::filesystem::copy_options::overwrite_existing);

    closeFrame(window);
    EXPECT_EQ(x.Wait(first, 15000), 0) << ReadAll(root + "/err.txt");
    const std::string registry = ReadAll(root + "/registry.reg");
    EXPECT_NE(registry.find("MainWindowUI"), std::string::npos);
    std::string state;
    EXPECT_TRUE(SavedFloating(registry, barId, &state)) << state;

    // The next start shows the palette floating again.
    const pid_t again = x.Spawn({KN_VX_PROGRAM, "/n"}, env, root + "/out3.txt", root + "/err3.txt");
    const std::string next =
        FirstLine(x.Run("timeout 20 xdotool search --sync --name '^Vectoria' | head -1", 25));
    ASSERT_FALSE(next.empty()) << ReadAll(root + "/err3.txt");
    expectStacked(next);
    EXPECT_TRUE(xtest::WaitFor([&] { return tree().find("\"Color Palette\"") != std::string::npos; }, 10000))
        << tree();
    closeFrame(next);
    EXPECT_EQ(x.Wait(again, 15000), 0) << ReadAll(root + "/err3.txt");
}

// Create Video File on an X server: the menu taken with the keyboard, a
// name typed into the save dialog and Enter; the video written is one that
// ffprobe reads, and one picture of the screen is kept.
TEST(VxVideoOnX, TheMenuAndTheSaveDialogWriteAVideo) {
    std::string missing;
    if (!xtest::HaveTools(&missing))
        GTEST_SKIP() << "missing " << missing;
    if (!kntest::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe not installed";
    xtest::XvfbSession x;
    std::string why;
    if (!x.Start("1024x768x24", {}, &why))
        GTEST_SKIP() << why;
    if (!x.StartWindowManager(&why))
        GTEST_SKIP() << why;
    const std::string root = kntest::ScratchFolder("x-video");
    std::ofstream(root + "/lsan.supp") << "leak:libfontconfig.so\n";
    const std::vector<std::string> env = {"KINOVIA_DISPLAY=x11", "KINOVIA_ROOT=" + root, "KINOVIA_AUDIO=null",
                                          "LSAN_OPTIONS=suppressions=" + root + "/lsan.supp"};
    const pid_t vx = x.Spawn({KN_VX_PROGRAM, "/n"}, env, root + "/out.txt", root + "/err.txt");
    const std::string window =
        FirstLine(x.Run("timeout 20 xdotool search --sync --name '^Vectoria' | head -1", 25));
    ASSERT_FALSE(window.empty()) << ReadAll(root + "/err.txt");
    auto activate = [&](const std::string& id) {
        char hexId[32];
        std::snprintf(hexId, sizeof hexId, "0x%lx", std::strtoul(id.c_str(), nullptr, 10));
        EXPECT_TRUE(xtest::WaitFor(
            [&] {
                x.Run("xdotool windowactivate --sync " + id, 5);
                return x.Run("xprop -root _NET_ACTIVE_WINDOW", 5).find(hexId) != std::string::npos;
            },
            10000))
            << x.Run("xprop -root _NET_ACTIVE_WINDOW", 5);
    };

    // A new document of the default format, then File > Create Video File.
    activate(window);
    x.Run("xdotool key ctrl+n", 10);
    const std::string dialog = FirstLine(x.Run("timeout 10 xdotool search --sync --name '^New$' | head -1", 15));
    ASSERT_FALSE(dialog.empty()) << "the New dialog";
    x.Run("xdotool windowactivate --sync " + dialog + " key Return", 10);
    ASSERT_TRUE(xtest::WaitFor(
        [&] { return x.Run("xdotool getwindowname " + window, 5).find("Vector1") != std::string::npos; }, 10000))
        << x.Run("xdotool getwindowname " + window, 5);
    activate(window);
    x.Run("xdotool key alt+f sleep 0.3 key v", 10);
    const std::string save =
        FirstLine(x.Run("timeout 10 xdotool search --sync --name '^Create Video File$' | head -1", 15));
    ASSERT_FALSE(save.empty()) << "the save dialog";
    const std::string clip = root + "/clip.avi";
    x.Run("xdotool windowactivate --sync " + save + " type --delay 20 '" + clip + "'", 15);
    x.Run("xdotool key Return", 5);

    // Written once ffprobe counts every frame of the document.
    std::string probe;
    EXPECT_TRUE(xtest::WaitFor(
        [&] {
            probe = x.Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=width,height,nb_read_frames -of csv=p=0 '" +
                              clip + "' 2>&1",
                          10);
            return probe == "320,240,30\n";
        },
        20000))
        << probe;
    EXPECT_TRUE(xtest::WaitFor([&] { return x.Run("xdotool search --name '^Create Video File$'", 5).empty(); }, 5000));

    const std::string shot = root + "/vx-video-on-x.png";
    x.Run("import -window root '" + shot + "'", 15);
    EXPECT_TRUE(std::filesystem::exists(shot));
    if (const char* keep = std::getenv("KINOVIA_SNAPSHOT_DIR"))
        std::filesystem::copy_file(shot, std::string(keep) + "/vx-video-on-x.png",
                                   std::filesystem::copy_options::overwrite_existing);
    activate(window);
    x.Run("xdotool key alt+F4", 5);
    EXPECT_EQ(x.Wait(vx, 15000), 0) << ReadAll(root + "/err.txt");
}

} // namespace
